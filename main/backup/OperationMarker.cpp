#include "main/backup/OperationMarker.h"

#include "main/backup/BackupCsvFile.h"
#include "main/backup/BackupWriter.h"
#include "main/backup/ExportBackupCsv.h"
#include "main/backup/FolderOperations.h"
#include "main/core/InstallationLock.h"
#include "main/core/common.h"

#include "platform/RunTimeError.h"
#include "platform/fs/Ownership.h"
#include "platform/fs/ReplacementGroup.h"
#include "platform/fs/StagedFolder.h"
#include "platform/fs/fs.h"
#include "platform/text/text.h"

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

bool allSafe(const PendingExport &p)
{
    const auto safeOrEmpty = [](const std::string &name) { return name.empty() || files::isSafeName(name); };
    bool safe = files::isSafeName(p.folder) && safeOrEmpty(p.renamedFrom);
    for (const auto &[work, former] : p.works)
        safe = safe && files::isSafeName(work) && safeOrEmpty(former);
    return safe;
}

// Settles what an interrupted work-view backup recorded: forward when its export got through,
// else back.
bool finishPendingExport()
{
    const std::filesystem::path marker = exportMarkerPath();
    bool found = false;
    // A record being written when the crash came: the change it was to announce never began.
    for (const std::string &f : files::listFiles(marker.parent_path(), "..export-pending.??????", true)) {
        found = true;
        std::filesystem::remove(marker.parent_path() / f);
    }
    if (!files::fileExists(marker))
        return found;
    const std::vector<std::string> lines = files::readLines(marker);
    PendingExport p;
    if (lines.size() >= 5) {
        p.sno = std::stol(lines[0]);
        p.folder = lines[1];
        p.renamedFrom = lines[2];
        p.csvDigest = lines[3];
        p.createdFolder = lines[4] == "1";
        for (size_t i = 5; i + 1 < lines.size(); i += 2)
            p.works.emplace_back(lines[i], lines[i + 1]);
    }
    const BackupPath folder = BackupRootPath() / p.folder;
    if (lines.size() < 5 || !allSafe(p) || !files::folderExists(folder)) {
        std::filesystem::remove(marker);
        return true;
    }
    const bool forward = !p.csvDigest.empty() && (files::fileExists(files::replacementJournalOf(folder)) ||
                                                  CsvDigestOf(folder) != p.csvDigest);
    SettlePendingExport(p, forward);
    return true;
}

long storedToken()
{
    auto rs = common.PhotoDb->OpenRecordset("pragma user_version");
    return rs->FieldValue(0).AsLong();
}

// A constructor's backup being replaced under the constructor's new name, broken off between
// the swap's two renames: its former tree goes back under the name its own kanri.csv gives the
// constructor, not under the new one its CSV files do not know.
bool putBackRenamedBackups(const BackupPath &root)
{
    bool found = false;
    for (const std::string &d : files::listFolders(root, true)) {
        const auto leftover = files::stagedLeftoverOf(d);
        if (!leftover || !leftover->retired || files::isLiveOtherProcess(leftover->owner))
            continue;
        const std::string &target = leftover->target;
        if (files::folderExists(root / target))
            continue;
        std::string former;
        try {
            for (const backup::CsvRow &line : backup::ReadBackupCsv(backup::CsvTable::Kanri, root / d))
                if (!line[1].IsNull() && line[1].AsLong() == 0 && !line[3].IsNull())
                    former = text::trim(line[3].AsText());
        } catch (const RunTimeError &) {
            continue;
        }
        if (former.empty() || former == target || !files::isSafeName(former) ||
            files::folderExists(root / former))
            continue;
        found = true;
        files::renameExact(root / d, former);
    }
    return found;
}

bool recoverBackupSide()
{
    const BackupPath root = BackupRootPath();
    if (!Folder_Exists(root))
        return false;
    // First, while the staging copy it may name is still there.
    bool found = finishPendingExport();
    found |= putBackRenamedBackups(root);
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
        // replacement has deleted the folder set aside, and its new files stay.
        bool setAside = false;
        for (const std::string &d : files::listFolders(folder, true)) {
            const auto leftover = files::stagedLeftoverOf(d);
            setAside =
                setAside || (leftover && leftover->retired && !files::isLiveOtherProcess(leftover->owner) &&
                             files::leftoversOf(folder / leftover->target, false).empty());
        }
        found |= files::recoverStagedFolders(folder);
        // The three CSV files of an export that got as far as its journal are all put in place,
        // whatever was set aside: an export keeps no former files to go back to.
        found |= files::recoverReplacementGroup(folder, setAside ? files::BrokenSwap::TakeBack
                                                                 : files::BrokenSwap::Finish);
        // Temporaries of an export or a pruning broken off (the former program's "*temp.csv",
        // ".Detail.csv.new", a file being replaced ".kanri.csv.Ab12Cd" or ".kanri.csv.123.tmp",
        // the writer's record being replaced, a journal being written).
        for (const std::string &f :
             files::listFiles(folder,
                              "*temp.csv;.*.csv.new;" + files::replacementLeftoversPattern("*.csv") + ";" +
                                  files::replacementLeftoversPattern(WriterRecordName),
                              true)) {
            found = true;
            std::error_code ec;
            std::filesystem::remove(folder / f, ec);
        }
    }
    found |= files::recoverStagedFolders(root);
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

void MarkExportPending(const PendingExport &p)
{
    std::vector<std::string> lines{std::to_string(p.sno), p.folder, p.renamedFrom, p.csvDigest,
                                   p.createdFolder ? "1" : ""};
    for (const auto &[work, former] : p.works) {
        lines.push_back(work);
        lines.push_back(former);
    }
    files::writeLines(exportMarkerPath(), lines);
}

void SettlePendingExport(const PendingExport &p, bool forward)
{
    const BackupPath root = BackupRootPath();
    const BackupPath folder = root / p.folder;
    if (forward) {
        files::recoverReplacementGroup(folder);
        for (const auto &[work, former] : p.works)
            files::recoverSwap(folder / work, former.empty() ? BackupPath() : folder / former,
                               !former.empty(), true);
    } else {
        for (auto it = p.works.rbegin(); it != p.works.rend(); ++it)
            files::recoverSwap(folder / it->first, it->second.empty() ? BackupPath() : folder / it->second,
                               !it->second.empty(), false);
        if (!p.renamedFrom.empty() && files::folderExists(folder) &&
            !files::folderExists(root / p.renamedFrom))
            files::renameExact(folder, p.renamedFrom);
        std::error_code ec;
        if (p.createdFolder && std::filesystem::is_empty(folder, ec))
            std::filesystem::remove(folder, ec);
    }
    std::filesystem::remove(exportMarkerPath());
}

std::string CsvDigestOf(const std::filesystem::path &folder)
{
    // FNV-1a over the three files in a fixed order, a missing file counted apart from an empty one.
    std::uint64_t hash = 1469598103934665603ull;
    const auto add = [&hash](std::string_view bytes) {
        for (const unsigned char c : bytes) {
            hash ^= c;
            hash *= 1099511628211ull;
        }
    };
    for (const char *name : {"kanri.csv", "album.csv", "detail.csv"}) {
        const files::Path p = files::resolve(folder / name);
        const bool present = files::fileExists(p);
        add(present ? files::readFile(p) : std::string());
        add(present ? "+" : "-");
    }
    return std::to_string(hash);
}

bool RecoverInterruptedOperations()
{
    // While another copy of the program works, what looks left over may be its work.
    const InstallationLock lock(InstallationLock::Mode::Quiet);
    if (!lock.Held())
        return false;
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
