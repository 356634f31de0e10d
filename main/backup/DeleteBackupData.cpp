// The deletion on the backup side: the selected constructors and works, or the whole backup.
// A work's folder is first moved out of sight, its lines are pruned from its constructor's CSV
// files, and only then is the folder deleted, so the CSV files keep describing the folders
// that the backup shows. The constructor folder and kno come from the backup itself, not from
// the computer's register, so a work renamed on the computer can still be deleted.
#include "main/backup/BackupCsvFile.h"
#include "main/backup/BackupOperations.h"
#include "main/backup/OperationRows.h"
#include "main/backup/PruneBackupCsv.h"
#include "main/backup/frmProgress.h"
#include "main/core/InstallationLock.h"
#include "main/core/common.h"

#include "platform/RunTimeError.h"
#include "platform/fs/StagedFolder.h"
#include "platform/text/text.h"
#include "platform/ui/ui.h"

#include <optional>

namespace
{

// A folder on its way out is first renamed to a hidden name that the recovery always deletes,
// so a crash midway never brings back part of it.
BackupPath doomedPathOf(const BackupPath &folder)
{
    return folder.parent_path() / ("." + folder.filename().string() + ".deleting");
}

// Deletes a folder of the backup tree as one step: renamed out of sight, then removed. A folder
// already gone shows "選択フォルダが見つかりません。" as the deletion always has.
FolderResult deleteBackupFolder(const BackupPath &folder)
{
    if (!Folder_Exists(folder))
        return Folder_Delete_BCK(folder);
    const BackupPath doomed = doomedPathOf(folder);
    try {
        files::move(folder, doomed);
    } catch (const RunTimeError &e) {
        return FolderResult{e.number, e.description};
    }
    try {
        files::deleteFolder(doomed, true);
    } catch (const RunTimeError &) {
        // Out of sight already; the recovery removes what is left.
    }
    return {};
}

std::string errorText(const RunTimeError &e)
{
    return "実行時エラー " + std::to_string(e.number) + ": " + e.description;
}

// The backup constructor folder whose kanri.csv has the line of work `work` with sno and kno.
std::optional<std::string> constructorOfWork(long sno, long kno, const std::string &work)
{
    const BackupPath root = BackupRootPath();
    for (const std::string &folder : files::listFolders(root)) {
        if (!File_Exists(root / folder / "kanri.csv"))
            continue;
        try {
            for (const backup::CsvRow &line : backup::ReadBackupCsv(backup::CsvTable::Kanri, root / folder))
                if (!line[0].IsNull() && !line[1].IsNull() && line[0].AsLong() == sno &&
                    line[1].AsLong() == kno && text::trim(line[5].AsText()) == work)
                    return folder;
        } catch (const RunTimeError &) {
            // A file that cannot be read names no work; the folders after it may.
        }
    }
    return std::nullopt;
}

void deleteWork(const GridRowCells &row, long kno, OperationFailures &failures)
{
    const auto work = SafeName(row.name);
    const auto sno = NumberOf(row.sno);
    const auto constructor = work && sno ? constructorOfWork(*sno, kno, *work) : std::nullopt;
    if (!constructor) {
        ui::MsgBox("管理情報MSに履歴がありません。");
        return;
    }
    const BackupPath folder = BackupRootPath() / *constructor;
    const BackupPath workFolder = folder / *work;
    const BackupPath aside = files::retiredPathOf(workFolder);
    const bool present = Folder_Exists(workFolder);
    try {
        if (present)
            files::move(workFolder, aside);
        try {
            // The folder set aside goes while the former CSV files still stand beside the new
            // ones: the recovery then knows which of the two a crash interrupted.
            PruneBackupCsv(folder, kno, [&] {
                if (present)
                    deleteBackupFolder(aside);
            });
        } catch (...) {
            if (present)
                files::move(aside, workFolder);
            throw;
        }
    } catch (const RunTimeError &e) {
        failures.Add(*constructor + "\\" + *work, errorText(e));
        return;
    }
    if (!present)
        ui::MsgBox("選択フォルダが見つかりません。");
}

void deleteWholeBackup(OperationFailures &failures)
{
    if (ui::MsgBox("すべての施工者を削除してもよろしいですか", ui::vbOKCancel, "施工者データの削除") !=
            ui::vbOK ||
        ui::MsgBox("本当によろしいですか？", ui::vbOKCancel | ui::vbCritical, "施工者データの削除") !=
            ui::vbOK)
        return;
    const BackupPath root = BackupRootPath();
    for (const std::string &folder : files::listFolders(root))
        if (const FolderResult r = deleteBackupFolder(root / folder); !r)
            failures.Add(folder, r.description);
    for (const std::string &folder : files::listFolders(root))
        failures.Add(folder, "削除できずに残っています");
}

} // namespace

OperationOutcome DeleteBackupData(const OperationRequest &request, bool wholeBackup)
{
    const InstallationLock lock;
    if (!lock.Held())
        return OperationOutcome::Refused;
    frmProgress &progress = ProgressWindow();
    OperationFailures failures;
    long n = 0;
    if (wholeBackup) {
        try {
            deleteWholeBackup(failures);
        } catch (const RunTimeError &e) {
            failures.Add("Morbeck", errorText(e));
        }
    } else {
        n = request.selectedCount;
        const std::vector<GridRowCells> &rows = request.rows;
        progress.Start("バックアップデータ削除中です。しばらくお待ちください。", static_cast<int>(n));
        const bool workView = request.workView;
        int done = 1;
        for (const GridRowCells &row : rows) {
            const auto kno = NumberOf(row.kno);
            try {
                if (kno && *kno == 0 && !workView) {
                    if (const auto name = SafeName(row.name)) {
                        if (const FolderResult r = deleteBackupFolder(BackupRootPath() / *name); !r)
                            failures.Add(*name, r.description);
                    } else
                        failures.Add(row.name, "フォルダ名として使えません");
                } else if (kno && *kno != 0) {
                    deleteWork(row, *kno, failures);
                }
            } catch (const RunTimeError &e) {
                failures.Add(text::trim(row.name), errorText(e));
            }
            progress.Step(done++);
        }
    }
    progress.Finish("バックアップ先データの削除が完了しました。");
    progress.ProgressBar->setValue(static_cast<int>(n));
    progress.hide();
    if (!failures.Empty())
        failures.Show({}, "削除できなかったものがあります。");
    return OperationOutcome::Finished;
}
