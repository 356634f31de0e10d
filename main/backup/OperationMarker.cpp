#include "main/backup/OperationMarker.h"

#include "main/backup/ExportBackupCsv.h"
#include "main/backup/FolderOperations.h"
#include "main/core/common.h"

#include "platform/RunTimeError.h"
#include "platform/fs/ReplacementGroup.h"
#include "platform/fs/StagedFolder.h"
#include "platform/fs/fs.h"

namespace
{

// Beside the photo database, whose commit it is about.
std::filesystem::path markerPath()
{
    return std::filesystem::path(common.AppDir) / ".backup-operation";
}

// On the backup drive, beside the folders it is about: a drive that is not there needs no
// recovery until it is back.
std::filesystem::path exportMarkerPath()
{
    return BackupRootPath() / ".export-pending";
}

// Writes the CSV files of the constructor an interrupted backup was putting works into. A
// marker whose folder is not there (the pass died before its first change) has nothing to do.
// One whose export failed on the disk stays for the next time; any other outcome was named by
// the export's own message.
bool finishPendingExport()
{
    const std::filesystem::path marker = exportMarkerPath();
    if (!files::fileExists(marker))
        return false;
    const std::vector<std::string> lines = files::readLines(marker);
    if (lines.size() >= 2 && files::isSafeName(lines[1]) &&
        files::folderExists(BackupRootPath() / lines[1])) {
        const ExportResult exported = ExportBackupCsv(std::stol(lines[0]), BackupRootPath() / lines[1]);
        if (exported.status == ExportStatus::Failed)
            return true;
    }
    std::filesystem::remove(marker);
    return true;
}

long storedToken()
{
    auto rs = common.PhotoDb->OpenRecordset("pragma user_version");
    return rs->FieldValue(0).AsLong();
}

bool recoverBackupSide()
{
    bool found = false;
    const BackupPath root = BackupRootPath();
    if (!Folder_Exists(root))
        return false;
    // Folders on their way out go on; a crash never brings back part of one.
    const auto finishDeletions = [&found](const BackupPath &dir) {
        for (const std::string &d : files::listFolders(dir, true))
            if (d.starts_with(".") && d.ends_with(".deleting")) {
                found = true;
                files::deleteFolder(dir / d, true);
            }
    };
    finishDeletions(root);
    for (const std::string &constructor : files::listFolders(root)) {
        const BackupPath folder = root / constructor;
        finishDeletions(folder);
        // A deletion broken off while its CSV files were being replaced: their former versions
        // go back, and so does the work folder set aside for it. A deletion that got past the
        // replacement has deleted the folder set aside and only leaves former versions behind.
        std::vector<std::string> formers;
        for (const std::string &f : files::listFiles(folder, ".*.csv.former", true))
            formers.push_back(f);
        bool setAside = false;
        for (const std::string &d : files::listFolders(folder, true))
            setAside =
                setAside || (d.starts_with(".") && d.ends_with(".retired") &&
                             !files::folderExists(files::stagingPathOf(folder / d.substr(1, d.size() - 9))));
        for (const std::string &f : formers) {
            found = true;
            std::error_code ec;
            if (setAside)
                std::filesystem::rename(folder / f, folder / f.substr(1, f.size() - 8), ec);
            else
                std::filesystem::remove(folder / f, ec);
        }
        found |= files::recoverStagedFolders(folder);
        // The three CSV files of an export that got as far as its journal are all put in place.
        found |= files::recoverReplacementGroup(folder);
        // Temporaries of an export or a pruning broken off (the former program's "*temp.csv",
        // ".Detail.csv.new", a file being replaced ".kanri.csv.Ab12Cd" or ".kanri.csv.123.tmp",
        // a journal being written).
        for (const std::string &f : files::listFiles(
                 folder, "*temp.csv;.*.csv.new;.*.csv.??????;.*.csv.*.tmp;..replacing.??????", true)) {
            found = true;
            std::error_code ec;
            std::filesystem::remove(folder / f, ec);
        }
    }
    found |= files::recoverStagedFolders(root);
    found |= finishPendingExport();
    return found;
}

} // namespace

OperationMarker::OperationMarker(const std::string &operation, const std::filesystem::path &target,
                                 const std::filesystem::path &previous,
                                 const std::filesystem::path &renameFrom,
                                 const std::filesystem::path &renameTo)
{
    token_ = storedToken() % 2000000000 + 1;
    files::writeLines(markerPath(), {operation, target.string(), previous.string(), std::to_string(token_),
                                     renameFrom.string(), renameTo.string()});
}

OperationMarker::~OperationMarker()
{
    std::error_code ec;
    std::filesystem::remove(markerPath(), ec);
}

void OperationMarker::Stamp() const
{
    common.PhotoDb->Execute("pragma user_version = " + std::to_string(token_), {}, db::dbFailOnError);
}

void MarkExportPending(long sno, const std::filesystem::path &folder)
{
    files::writeLines(exportMarkerPath(), {std::to_string(sno), folder.filename().string()});
}

void ClearExportPending()
{
    std::error_code ec;
    std::filesystem::remove(exportMarkerPath(), ec);
}

bool RecoverInterruptedOperations()
{
    bool found = false;
    try {
        if (files::fileExists(markerPath())) {
            found = true;
            const std::vector<std::string> lines = files::readLines(markerPath());
            if (lines.size() >= 4) {
                const bool committed = storedToken() == std::stol(lines[3]);
                const std::filesystem::path previous = lines[2];
                files::recoverSwap(lines[1], previous, !previous.empty(), committed);
                const std::filesystem::path renameFrom = lines.size() >= 6 ? lines[4] : std::string();
                if (committed && !renameFrom.empty() && files::folderExists(renameFrom) &&
                    !files::folderExists(lines[5]))
                    files::renameExact(renameFrom, std::filesystem::path(lines[5]).filename().string());
            }
            std::filesystem::remove(markerPath());
        }
        found |= files::recoverStagedFolders(PhotoRootPath());
        // A work restored alone is staged inside its constructor's folder.
        for (const std::string &constructor : files::listFolders(PhotoRootPath()))
            found |= files::recoverStagedFolders(PhotoRootPath() / constructor);
        found |= files::recoverStagedFolders(PhotoRootPath().parent_path());
    } catch (const std::exception &) {
        // Left for the next start.
    }
    try {
        found |= recoverBackupSide();
    } catch (const std::exception &) {
        // The backup drive may be gone; its leftovers are hidden and wait for the next time.
    }
    return found;
}
