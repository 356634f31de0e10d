/*
 * Work take-over window for the constructor open in the editor. FillWorkList finds that
 * constructor's code in the quality-management database through a taken-over register row, lists
 * its M現場 rows joined with M得意先, and shows the photo-side sno in column 2 of every row.
 * ImportWorks walks the selected rows and calls ImportWork with that sno and the work code.
 * ImportWork chooses one of three cases by whether the work folder exists and whether the work
 * code is registered, doing the folder steps before the register changes in one transaction.
 * QcImportMode tells the editor whether to build its tree again.
 */
#include "main/takeover/frmInputGe.h"

#include "main/core/ConstructorNames.h"
#include "main/core/ListGrid.h"
#include "main/core/PhotoTables.h"
#include "main/core/Register.h"
#include "main/core/common.h"
#include "main/takeover/TakeOver.h"

#include "platform/fs/fs.h"
#include "platform/text/text.h"

namespace
{

constexpr const char *kErrorLabel = "frmInputCo_Folder_Delete";

std::string Trimmed(const db::Recordset &rs, const char *field)
{
    return text::trim(rs.Fields(field).AsText());
}

// A work folder: always directly in its constructor's folder, itself directly under the photo
// root. Empty when either name could lead anywhere else.
std::filesystem::path WorkFolderPath(const std::string &coFolder, const std::string &work)
{
    const auto co = ConstructorFolderPath(coFolder);
    // Both names are checked, so the path stays two levels under the photo root.
    if (co.empty() || !files::isSafeName(work))
        return {};
    return co / work;
}

} // namespace

frmInputGe::frmInputGe(const std::string &openConstructor, QWidget *parent)
    : TakeOverWindow(parent, "frmInputGe", "現場外部読込画面",
                     {{"現場名", 300}, {"施工者コード", 100}, {"工事名コード", 100}}),
      openConstructor_(text::trim(openConstructor))
{
    lblGenba = new QLabel(this);
    // Index 1 puts the constructor's name between the toolbar and the grid.
    layout_->insertWidget(1, lblGenba);

    Toolbar1->onButtonClick = [this](const std::string &key) {
        RunEventHandler([&] { Toolbar1_ButtonClick(key); });
    };
    SS->onDblClick = [this](int col, int row) { RunEventHandler([&] { SS_DblClick(col, row); }); };
}

void frmInputGe::SS_DblClick(int col, int row)
{
    ui::Hourglass();
    // A header double click on column 1 only turns the order, leaving QcImportMode as it is.
    if (row == 0 && col == 1)
        return TurnOrder(ListSortDesc);
    // Set before the import, so the editor builds its tree again even when some entries are left.
    QcImportMode = 1;
    ImportWorks();
    ui::Arrow();
    close();
}

void frmInputGe::Toolbar1_ButtonClick(const std::string &key)
{
    if (key == "INPUT") {
        QcImportMode = 1;
        ImportWorks();
        close();
    } else if (key == "END") {
        // END closes with 0, so the editor leaves its tree as it is.
        QcImportMode = 0;
        close();
    }
}

void frmInputGe::FillWorkList()
{
    // The name is shown even when the list stays empty.
    lblGenba->setText(QString::fromStdString(openConstructor_));
    // The constructor's code in the other database, from a row of it that was taken over.
    auto l = reg::TakenOverRows(*common.PhotoDb, openConstructor_);
    // Without a taken-over row of the constructor, nothing is listed.
    if (l->Eof())
        return;
    std::string sql = "select * from "
                      "(select 品管施工者コード,品管施工者1,品管施工者2,品管読み仮名 from M得意先) sekou, "
                      "(select 品管施工者コード,品管工事名コード,品管工事名1,品管工事名2 from M現場) genba"
                      " where sekou.品管施工者コード = genba.品管施工者コード and sekou.品管施工者コード = ?";
    // The order follows the two name parts joined, as the name column shows them.
    sql += ListSortDesc == 1 ? " order by 品管工事名1 + 品管工事名2 desc"
                             : " order by 品管工事名1 + 品管工事名2 asc";
    auto j = common.QualityDb->OpenRecordset(sql, {l->Fields("品管施工者コード").Val});
    if (j->Eof())
        return;
    // Code 0 marks the rows made here: it never names a taken-over constructor.
    auto l2 = reg::RowsTakenOverFrom(*common.PhotoDb, j->Fields("genba.品管施工者コード").Val);
    if (l2->Eof()) {
        ui::MsgBox("選択施工者データが写真管理データに存在しません");
        return;
    }
    const std::string sno = l2->Fields("sno").AsText();
    int row = 1;
    for (; !j->Eof(); j->MoveNext(), ++row)
        WriteRow(row, {Trimmed(*j, "品管工事名1") + Trimmed(*j, "品管工事名2"), sno,
                       j->Fields("品管工事名コード").AsText()});
}

void frmInputGe::ImportWorks()
{
    try {
        ui::Hourglass();
        OverwriteAnswer = 0;
        if (SS->SelCount() == 0) {
            ui::MsgBox("読込を行う現場を選択してください");
            // An empty selection counts as no take-over, so the editor keeps its tree.
            QcImportMode = 0;
            ui::Arrow();
            return;
        }
        int count = 0;
        CollectSelectedRows(count);
        for (const int row : SelectedRowList) {
            const std::string name = Cell(1, row), sno = Cell(2, row), wcode = Cell(3, row);
            // Rows with an empty name or sno, such as unused design rows, are passed over.
            if (name.empty() || sno.empty())
                continue;
            ImportWork(db::Value(sno).AsLong(), db::Value(wcode).AsLong());
        }
        OverwriteAnswer = 0;
        ui::Arrow();
    } catch (const ui::ProgramEnded &) {
        throw;
    } catch (...) {
        HandleRunTimeError(kErrorLabel);
    }
}

void frmInputGe::ImportWork(long sno, long wcode)
{
    // The constructor's own row: a work row may carry code 0 and would find nothing.
    auto k = reg::RowOfNumbers(*common.PhotoDb, sno, 0);
    if (k->Eof()) {
        ui::MsgBox("施工者番号 " + std::to_string(sno) + " の業者は写真管理データにありません。");
        return;
    }
    const long ksno = k->Fields("sno").AsLong();
    const std::string coFolder = Trimmed(*k, "施工者フォルダ名");
    auto q = common.QualityDb->OpenRecordset(
        "select * from (select * from M得意先) sekou,(select * from M現場) genba"
        " where sekou.品管施工者コード = genba.品管施工者コード"
        " and genba.品管施工者コード = ? and 品管工事名コード = ?",
        {k->Fields("品管施工者コード").Val, wcode});
    if (q->Eof()) {
        ui::MsgBox("工事名コード " + std::to_string(wcode) + " の現場は品質管理データにありません。");
        return;
    }
    // The codes are kept as read, for the register rows written below.
    const db::Value qcode = q->Fields("genba.品管施工者コード").Val;
    const db::Value qwcode = q->Fields("品管工事名コード").Val;
    // Code 0 marks the work rows made here, never a taken-over work.
    auto w = reg::TakenOverWork(*common.PhotoDb, sno, wcode);
    const std::string name =
        TakeOverFolderName(q->Fields("品管工事名1").AsText(), q->Fields("品管工事名2").AsText());
    if (name.empty())
        return;
    // Empty when the constructor folder name read from the register may not be used.
    const auto path = WorkFolderPath(coFolder, name);
    if (path.empty()) {
        ui::MsgBox(ForbiddenNameMessage);
        return;
    }
    const std::string today = TakeOverToday();

    if (FolderExists(path.string())) {
        // Case A: a work folder of that name. Its taken-over row is found before anything is
        // deleted.
        auto x = reg::TakenOverWorkNamed(*common.PhotoDb, ksno, name);
        if (x->Eof()) {
            ui::MsgBox("現場フォルダ " + coFolder + "/" + name +
                       " は読込で登録されたものではないため読み込みません。");
            return;
        }
        const long xkno = x->Fields("kno").AsLong();
        // The work code registered under another kno stops the entry, so two works never share one
        // code.
        if (!w->Eof() && w->Fields("kno").AsLong() != xkno) {
            ui::MsgBox("工事名コード " + std::to_string(wcode) + " は別の現場 " +
                       w->Fields("工事名フォルダ").AsText() + " に登録済みのため、" + name +
                       " を読み込みません。");
            return;
        }
        if (!AskOverwrite(coFolder, name, OverwriteAnswer))
            return;
        // The folder is deleted and made again empty; if either step fails, the register is not
        // changed.
        if (!Folder_Delete(path.string(), kErrorLabel) || !CreateImportFolder(name, coFolder))
            return;
        InOneTransaction(coFolder + "/" + name, [&] {
            reg::TakeWorkOver(*common.PhotoDb, ksno, xkno, qcode, qwcode, name, today);
            // The work's photograph data goes with the deleted folder's contents.
            photos::DeleteWorkData(*common.PhotoDb, ksno, xkno, db::dbFailOnError);
        });
    } else if (w->Eof()) {
        // Case B1: a new work.
        if (!CreateImportFolder(name, coFolder))
            return;
        const bool stored = InOneTransaction(coFolder + "/" + name, [&] {
            reg::Row added;
            added.sno = ksno;
            // The new kno is taken within this constructor, inside the transaction that adds the
            // row.
            added.kno = reg::NextWorkNumber(*common.PhotoDb, ksno);
            added.qcConstructorCode = qcode.AsLong();
            added.constructor = coFolder;
            added.qcWorkCode = qwcode.AsLong();
            added.work = name;
            added.created = added.updated = today;
            added.linked = 1;
            reg::AddRow(*common.PhotoDb, added, db::dbFailOnError);
        });
        if (!stored) {
            // No folder without its row: it was made a moment ago and is still empty.
            std::error_code ignored;
            // The error_code overload does not throw, so a failed removal ends the entry quietly.
            std::filesystem::remove(path, ignored);
        }
    } else {
        // Case B2: the work is registered, under the folder names of W.
        const long wsno = w->Fields("sno").AsLong(), wkno = w->Fields("kno").AsLong();
        const std::string oldCo = w->Fields("施工者フォルダ名").AsText();
        const std::string oldWork = w->Fields("工事名フォルダ").AsText();
        // The old path comes from W's own names, which can differ from the open constructor's
        // folder.
        const auto old = WorkFolderPath(oldCo, oldWork);
        if (old.empty()) {
            ui::MsgBox(ForbiddenNameMessage);
            return;
        }
        const bool oldExists = FolderExists(old.string());
        if (oldExists) {
            // Case B2a: the registered folder is deleted, and the question names it.
            if (!AskOverwrite(oldCo, oldWork, OverwriteAnswer))
                return;
            // The new folder is made in the constructor folder W names, next to the one just
            // deleted.
            if (!Folder_Delete(old.string(), kErrorLabel) || !CreateImportFolder(name, oldCo))
                return;
        } else if (!CreateImportFolder(name, coFolder)) {
            return;
        }
        InOneTransaction(coFolder + "/" + name, [&] {
            if (oldExists) {
                photos::DeleteWorkData(*common.PhotoDb, wsno, wkno, db::dbFailOnError);
            }
            // The row keeps W's sno and kno; only its work folder name and date change.
            reg::RenameWork(*common.PhotoDb, wsno, wkno, name, today);
        });
    }
}
