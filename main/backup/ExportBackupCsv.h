// The CSV export: the three CSV files of one constructor, written from the database rows of the
// works whose folders lie in its backup folder.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

enum class ExportStatus {
    Written,          // all three files replaced
    NoConstructor,    // no register row for sno ("エラー" shown); nothing touched
    NoConstructorRow, // no register row with kno 0 ("エラー" shown); nothing touched
    NotCp932,         // a text CP932 cannot hold (named in a message); nothing touched
    Failed,           // the disk, the database or this installation's identity failed; the
                      // former files are as they were
    FormerUnreadable, // a former file holding lines to keep cannot be read; nothing touched
};

struct ExportResult {
    ExportStatus status = ExportStatus::Written;
    // JPEG files lying in the constructor folder without a photograph row of kno 0: named in a
    // message and given no line; the files after them keep theirs.
    std::vector<std::string> unmatchedJpegs;
    std::string failure; // the error of a Failed export, or what refused the former file
};

// Writes kanri.csv, album.csv and Detail.csv of constructor `sno` into `folder`, or, when it is
// empty, into the constructor's folder of the backup tree, with the record of this installation
// as the folder's writer (BackupWriter.h). The three files are built in memory and checked
// before any file is touched, then written beside the old ones and put in their place together
// with the record under a journal only when all are complete, so a failure leaves the former
// files as they were and a crash leaves the former files or the new ones.
// All three are always written (the header lines alone when a table has no row), so a restore
// cannot bring back rows deleted since. A work folder that the register no longer names keeps
// the lines the former files had for it; when a former file is there but cannot be read, those
// lines cannot be kept, and nothing is written (FormerUnreadable) rather than lose them.
ExportResult ExportBackupCsv(long sno, const std::filesystem::path &folder = {});
