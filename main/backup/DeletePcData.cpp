// The deletion of the rows selected on the computer side: constructor and work folders go with
// everything in them, the unsorted box is emptied of its photographs. The database keeps the
// rows of what is deleted (a restore finds them), except the unsorted box's photograph rows,
// each of which goes only once its file is gone.
#include "main/backup/BackupOperations.h"
#include "main/backup/OperationRows.h"
#include "main/backup/frmProgress.h"
#include "main/core/InstallationLock.h"
#include "main/core/PhotoTables.h"
#include "main/core/Register.h"
#include "main/core/RegisterChanges.h"
#include "main/core/common.h"

#include "platform/RunTimeError.h"
#include "platform/fs/fs.h"
#include "platform/text/text.h"
#include "platform/ui/ui.h"

namespace
{

std::string errorText(const RunTimeError &e)
{
    return "実行時エラー " + std::to_string(e.number) + ": " + e.description;
}

void emptyUnsortedBox(OperationFailures &failures)
{
    const BackupPath box = PhotoRootPath() / "未整理BOX";
    for (const std::string &name : files::listFiles(box, "*.jpg")) {
        try {
            files::deleteFile(box / name, true);
        } catch (const RunTimeError &e) {
            failures.Add("未整理BOX\\" + name, errorText(e));
            continue;
        }
        photos::DeletePhotoRow(*common.PhotoDb, -1, 0, name);
    }
}

void deleteRow(const OperationRequest &request, const GridRowCells &row, OperationFailures &failures)
{
    const std::string kno = text::trim(row.kno);
    if (kno.empty())
        return;
    if (text::trim(row.sno) == "-1") {
        emptyUnsortedBox(failures);
        return;
    }
    BackupPath path;
    const auto name = SafeName(row.name);
    if (!name) {
        failures.Add(row.name, "フォルダ名として使えません");
        return;
    }
    if (kno == "0") {
        path = PhotoRootPath() / *name;
    } else {
        auto rs = reg::RowOfNumbers(*common.PhotoDb, NumberOf(row.sno).value_or(0), 0);
        if (rs->Eof())
            return;
        const auto constructor = SafeName(rs->Fields("施工者フォルダ名").AsText());
        if (!constructor) {
            failures.Add(row.name, "フォルダ名として使えません");
            return;
        }
        path = PhotoRootPath() / *constructor / *name;
    }
    if (!Folder_Exists(path))
        return;
    // The rows stay, so no statement tells the lists of constructors; a failed deletion may
    // have taken part of the folder.
    NoteRegisterChange();
    if (const FolderResult r = Folder_Delete_PC(path, request.showPcSide); !r)
        failures.Add(*name, r.description);
}

} // namespace

OperationOutcome DeletePcData(const OperationRequest &request)
{
    const InstallationLock lock;
    if (!lock.Held())
        return OperationOutcome::Refused;
    const std::vector<GridRowCells> &rows = request.rows;
    frmProgress &progress = ProgressWindow();
    progress.Start("本体データ削除中です。しばらくお待ちください。", static_cast<int>(request.selectedCount));
    OperationFailures failures;
    int done = 1;
    for (const GridRowCells &row : rows) {
        try {
            deleteRow(request, row, failures);
        } catch (const RunTimeError &e) {
            failures.Add(text::trim(row.name), errorText(e));
        }
        progress.Step(done++);
    }
    progress.Finish("本体データの削除が完了しました。");
    progress.hide();
    // The deletion has no message of its own when everything went; what could not be deleted
    // is named.
    if (!failures.Empty())
        failures.Show({}, "削除できなかったものがあります。");
    return OperationOutcome::Finished;
}
