// The full reload: the computer's whole data set replaced by the backup. Every constructor
// folder of the backup is read and checked before anything changes; the backup tree is copied
// into a hidden sibling of the photo root, the tables are emptied and refilled in one
// transaction, and the copy takes the photo root's place by rename as that transaction
// commits. A refusal or a failure at any step leaves the computer as it was.
#include "main/backup/BackupOperations.h"
#include "main/backup/ImportBackupCsv.h"
#include "main/backup/OperationMarker.h"
#include "main/backup/OperationRows.h"
#include "main/core/InstallationLock.h"
#include "main/core/PhotoTables.h"
#include "main/core/Register.h"
#include "main/core/common.h"

#include "platform/RunTimeError.h"
#include "platform/fs/StagedFolder.h"
#include "platform/text/text.h"
#include "platform/ui/ui.h"

#include <map>

namespace
{

struct BackupConstructor {
    std::string folder;
    long sno = 0;
    ConstructorCsv csv;
};

// The constructors of the backup, each checked; the refusal names the folder.
std::vector<BackupConstructor> checkedBackup(const BackupPath &root, std::string &refusal)
{
    std::vector<BackupConstructor> constructors;
    std::map<long, std::string> folderOfSno;
    for (const std::string &folder : files::listFolders(root)) {
        BackupConstructor c;
        c.folder = folder;
        try {
            c.csv = ReadConstructorCsv(root / folder);
        } catch (const RunTimeError &e) {
            refusal = folder + ": " + e.description;
            return {};
        }
        const auto sno = ConstructorSnoOf(c.csv);
        // Without exactly one constructor line the file gives no number to check the others by.
        if (!sno && c.csv.kanri && ConstructorLineCount(c.csv) != 1) {
            refusal = folder + ": " + ConstructorLinesRefusal(ConstructorLineCount(c.csv));
            return {};
        }
        refusal = CheckConstructorCsv(c.csv, sno.value_or(0), folder, true);
        if (!refusal.empty())
            return {};
        c.sno = *sno;
        if (const auto other = folderOfSno.find(c.sno); other != folderOfSno.end()) {
            refusal =
                folder + ": 業者番号 " + std::to_string(c.sno) + " が " + other->second + " と重複しています";
            return {};
        }
        folderOfSno[c.sno] = folder;
        constructors.push_back(std::move(c));
    }
    return constructors;
}

void reload(const std::vector<BackupConstructor> &constructors)
{
    const BackupPath photoRoot = PhotoRootPath();
    files::StagedFolder staged(BackupRootPath(), photoRoot);
    // The CSV copies never enter the photo tree.
    for (const BackupConstructor &c : constructors)
        for (const std::string &csv :
             files::listFiles(staged.staging() / c.folder, "kanri.csv;album.csv;detail.csv"))
            files::deleteFile(staged.staging() / c.folder / csv, true);
    if (!files::folderExists(staged.staging() / "未整理BOX"))
        files::createFolder(staged.staging() / "未整理BOX");

    OperationMarker marker("reload", staged.target(), photoRoot);
    db::Database &photoDb = *common.PhotoDb;
    db::Transaction t(photoDb);
    photos::ClearPhotoTables(photoDb);
    reg::ClearRegister(photoDb, text::formatYyyymmdd(text::today()));
    for (const BackupConstructor &c : constructors)
        ImportBackupCsv(c.sno, c.csv);
    marker.Stamp();
    staged.swap();
    try {
        t.Commit();
    } catch (...) {
        staged.undoSwap();
        throw;
    }
    staged.finish();
}

} // namespace

OperationOutcome ReloadAllData()
{
    const InstallationLock lock;
    if (!lock.Held())
        return OperationOutcome::Refused;
    const BackupPath root = BackupRootPath();
    std::string refusal;
    try {
        const std::vector<BackupConstructor> constructors = checkedBackup(root, refusal);
        if (refusal.empty()) {
            reload(constructors);
            ui::MsgBox("データベース復元作業が完了しました");
            return OperationOutcome::Finished;
        }
    } catch (const RunTimeError &e) {
        refusal = "実行時エラー " + std::to_string(e.number) + ": " + e.description;
    }
    ui::MsgBox("全データ読込を行えませんでした。本体のデータは元のままです。\n" + refusal,
               ui::vbOKOnly | ui::vbExclamation);
    return OperationOutcome::Stopped;
}
