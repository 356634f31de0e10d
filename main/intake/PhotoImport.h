// The one import pipeline of the camera-folder window's "確定" and the editor's "読込": the chosen
// files of the source folder are copied into the work folder RESIZE, converted, filed into the
// target under FileDir with their own days, and recorded with one detail row each.
//
// Where the original stopped or ended the program, this pipeline tells the user and leaves the
// window open: nothing to convert, a target without a register row. A file that does not convert,
// or whose name cannot be a photograph's, is skipped and named in one message; the rest go on.
// A name the target already holds is never replaced silently: one question lists the clashing
// names; yes replaces those files (each keeps its one row and its items), no files the new ones
// under free names. A photograph whose row cannot be written is taken back out of the target,
// so every filed photograph has its row and no row names a missing file.
#pragma once

#include <string>
#include <vector>

namespace intake
{

// The target "constructor\work" split at its last backslash (the constructor alone, or followed
// by a backslash, gives an empty work).
void SplitTargetFolder(const std::string &target, std::string &constructor, std::string &work);

struct ImportResult {
    bool filed = false;             // the pipeline reached the target (some photographs may be skipped)
    std::vector<std::string> names; // names filed, as stored in the target, in order
    std::string constructor, work;  // the target, split
};

// Runs the pipeline for `selected` files of `sourceFolder` into `importTarget` (as the editor
// sets it: "constructor", "constructor\" or "constructor\work"). Messages go through ui::MsgBox;
// the pointer is the arrow again when it returns. RESIZE is gone afterwards in every case.
ImportResult ImportPhotos(const std::string &sourceFolder, const std::vector<std::string> &selected,
                          const std::string &importTarget);

// Remembers `folder` as DatDir in Morlake.ini when the DatDir the program holds names another
// folder: the file is rewritten (SaveIniSettings) with the six settings and DatDir set. A folder
// CP932 cannot hold, or one with a line break, cannot be written there: it is said once and the
// file stays.
void RememberSourceFolder(const std::string &folder);

} // namespace intake
