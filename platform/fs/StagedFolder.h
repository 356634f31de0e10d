// Replacing a folder tree so that a full or removed drive, or a crash, never leaves it half
// copied: the new tree is copied into a hidden sibling of the target on the target's own file
// system, flushed once and checked, and only then put in place by two renames. Until the second
// rename the former tree stands whole under its name; after it, the new one does.
#pragma once

#include "platform/fs/fs.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace files
{

// The hidden siblings a staged replace of this process uses beside `target`: the copy being
// made and the former tree on its way out. Their names carry the process (processTag()), so
// that the recovery of another copy of the program never takes a live process's work for a
// crash's leftovers.
Path stagingPathOf(const Path &target);
Path retiredPathOf(const Path &target);

// What a hidden entry named `name` is when a staged replace left it: the name of its target,
// the former tree or the copy, and its owner's tag (empty in the names of older programs).
struct StagedLeftover {
    std::string target;
    bool retired = false;
    std::string owner;
};
std::optional<StagedLeftover> stagedLeftoverOf(std::string_view name);

// The copies (or, when `retired`, the former trees) of `target` beside it that no live process
// other than this one owns: a crash's leftovers, or this process's own.
std::vector<Path> leftoversOf(const Path &target, bool retired);

class StagedFolder
{
  public:
    // Copies `source` into the staging sibling of `target` (whose parent must exist, else 76),
    // leaving out hidden entries at every depth and, directly in `source`, the files matching
    // `leaveOutPatterns` ("kanri.csv;album.csv;detail.csv"). A visible entry that is neither a
    // plain file nor a folder (a link, a pipe, a device) refuses the copy with 75 naming it. Refuses with 61
    // before copying when the drive cannot hold the copy beside the former tree. Each file's size and
    // modification time, as its copy holds them, are compared with the source's (75 on a
    // difference); after the copy one syncfs flushes the drive. A staging sibling left by an
    // earlier attempt is removed first. On failure the staging copy is removed and the target
    // is untouched.
    StagedFolder(const Path &source, const Path &target, std::string_view leaveOutPatterns = {});
    // Removes the staging copy unless it was committed. A thread that ends while it finishes a
    // swap (platform/ThreadEnd.h) ends through it, as through any other frame.
    ~StagedFolder() noexcept(false);
    StagedFolder(const StagedFolder &) = delete;
    StagedFolder &operator=(const StagedFolder &) = delete;

    // The copy, for callers that add files to it before the swap.
    const Path &staging() const { return staging_; }
    const Path &target() const { return target_; }

    // Puts the copy in place of `previous` (by default the target itself; a folder of another
    // name when the tree is being renamed at the same time): `previous`, when present, is
    // renamed to the retired sibling, the copy to the target, and the retired tree is removed
    // last. A failed second rename puts `previous` back. A retired tree that cannot be removed
    // stays hidden for the next recovery; the swap still counts as done.
    void commit(const Path &previous = {});

    // The two halves of commit, for a caller that must be able to take the swap back when
    // what it does between them (a database commit) fails: swap() makes the copy the target
    // and keeps the former tree retired; undoSwap() puts both back; finish() removes the
    // retired tree. A StagedFolder destroyed between swap() and finish() finishes.
    void swap(const Path &previous = {});
    void undoSwap();
    void finish();
    // As finish(), but the former tree stays hidden under its retired name (returned; empty
    // when there was none) for the caller to remove once it has reported: removing thousands
    // of files is most of a replace's time. A crash before then leaves it to the recovery.
    Path finishLeavingRetired();
    // Leaves the folders as they stand for a caller whose own journal settles them: the object
    // then neither finishes the swap nor removes the copy.
    void leaveAsItStands();

  private:
    Path target_;
    Path staging_;
    Path previous_;
    bool hadPrevious_ = false;
    bool swapped_ = false;
    bool committed_ = false;
};

// Finishes or undoes a staged replace of `target` that a crash or a failure broke off (the
// leftovers of a live process other than this one are left alone): a staging copy is removed; a retired tree
// is removed when the target stands, and put back under the target's name when the swap stopped between its
// two renames. Returns true when anything was left behind.
bool recoverStagedFolder(const Path &target);
// The same for every staged replace left directly in `dir`.
bool recoverStagedFolders(const Path &dir);

// Finishes or undoes a swap whose outcome is known from outside (whether the rows that went
// with it committed): committed, the retired tree and any staging copy go; not committed, a
// new tree standing at `target` goes and the retired tree is put back at `previous` (the
// target when empty); when nothing stood there before (!hadPrevious) the new tree just goes.
void recoverSwap(const Path &target, const Path &previous, bool hadPrevious, bool committed);

// Removes the former trees finishLeavingRetired() left; one that cannot be removed stays for
// the recovery.
void removeRetiredTrees(const std::vector<Path> &retired);

// Throws 75 naming the first visible entry under `dir` that is neither a plain file nor a
// folder, as the staged copy refuses it.
void refuseIrregularEntries(const Path &dir);

// Flushes the file system holding `p` (one syncfs). 75 when it fails.
void flushFileSystem(const Path &p);

// The bytes of the regular files under `dir`, hidden entries left out. 0 when missing.
std::uintmax_t treeBytes(const Path &dir);

} // namespace files
