/*
 * Constructor take-over window: lists M得意先 of the quality-management database, filtered by the
 * reading typed in imYomigana, and takes each selected constructor over into the photo database
 * and the photo root. ImportConstructors walks the selected rows and calls ImportConstructor with
 * each code. ImportConstructor chooses one of three cases by whether a folder of the new name
 * exists and whether the code is already registered, and does its folder steps before the register
 * changes in one transaction. TakeOverDone becomes 1 only when the whole loop ends without an
 * error.
 */
#include "main/takeover/frmInputCo.h"

#include "main/core/ConstructorNames.h"
#include "main/core/ListGrid.h"
#include "main/core/PhotoTables.h"
#include "main/core/Register.h"
#include "main/core/common.h"
#include "main/takeover/TakeOver.h"

#include "platform/text/text.h"

#include <QHBoxLayout>

namespace
{

constexpr const char *kErrorLabel = "frmInputCo_Folder_Delete";

std::string Trimmed(const db::Recordset &rs, const char *field)
{
    return text::trim(rs.Fields(field).AsText());
}

} // namespace

frmInputCo::frmInputCo(QWidget *parent)
    : TakeOverWindow(parent, "frmInputCo", "業者外部読込画面", {{"業者名", 300}, {"施工者コード", 110}})
{
    Label1 = new QLabel(QString::fromUtf8("読み仮名"), this);
    imYomigana = new ui::TextBox(this);
    auto *filter = new QHBoxLayout;
    filter->addWidget(Label1);
    filter->addWidget(imYomigana, 1);
    // Index 1 puts the reading filter between the toolbar and the grid.
    layout_->insertLayout(1, filter);

    Toolbar1->onButtonClick = [this](const std::string &key) {
        // key is captured by reference, which holds because RunEventHandler runs the handler
        // within this call.
        RunEventHandler([&] { Toolbar1_ButtonClick(key); });
    };
    imYomigana->onChange = [this] { RunEventHandler([this] { imYomigana_Change(); }); };
    SS->onDblClick = [this](int col, int row) { RunEventHandler([&] { SS_DblClick(col, row); }); };
}

void frmInputCo::Opening()
{
    // Each first showing starts with no take-over done.
    TakeOverDone = 0;
}

void frmInputCo::imYomigana_Change()
{
    // Typing starts again from ascending order and a fresh list.
    ListSortDesc = 0;
    ClearGrid(*SS);
    FillConstructorList();
}

void frmInputCo::SS_DblClick(int col, int row)
{
    ui::Hourglass();
    // A double click on the header of column 1 only turns the order: no import and no closing.
    if (row == 0 && col == 1)
        return TurnOrder(ListSortDesc);
    // A double click on any other cell imports the selection and closes the window.
    ImportConstructors();
    ui::Arrow();
    close();
}

void frmInputCo::Toolbar1_ButtonClick(const std::string &key)
{
    if (key == "INPUT")
        ImportConstructors();
    // INPUT closes after the import even when nothing was selected; END closes without one.
    if (key == "INPUT" || key == "END")
        close();
}

void frmInputCo::FillConstructorList()
{
    std::string sql = "select 品管施工者コード,品管施工者1,品管施工者2,品管読み仮名 from M得意先";
    db::Params params;
    // The typed beginning is a value, never SQL: a quote in it lists, and * ? keep their
    // meaning as wildcards. It finds a reading in any kana and width it was typed or kept in.
    if (!imYomigana->Text().empty()) {
        // ReadingKey is applied to the column and readingKey to the typed text, so both are
        // compared in one form; typed "やま" gives readingKey("やま") + "*", a prefix match.
        sql += " where ReadingKey(品管読み仮名) like ?";
        params.push_back(text::readingKey(text::trim(imYomigana->Text())) + "*");
    }
    // 1 lists descending; any other value ascending.
    sql += ListSortDesc == 1 ? " order by 品管読み仮名 desc" : " order by 品管読み仮名 asc";
    auto rs = common.QualityDb->OpenRecordset(sql, params);
    int row = 1;
    // Rows start at 1 under the header; column 2 holds the code that the import reads back with
    // Cell.
    for (; !rs->Eof(); rs->MoveNext(), ++row)
        WriteRow(row, {Trimmed(*rs, "品管施工者1") + Trimmed(*rs, "品管施工者2"),
                       rs->Fields("品管施工者コード").AsText()});
    SS->SetCol(1);
    SS->SetRow(1);
    SS->SetActiveCell();
}

void frmInputCo::ImportConstructors()
{
    try {
        ui::Hourglass();
        // Each import starts without an "overwrite all" from an earlier one, and the answer is
        // cleared again at its end.
        OverwriteAnswer = 0;
        if (SS->SelCount() == 0) {
            ui::MsgBox("読込を行う業者を選択してください");
            ui::Arrow();
            return;
        }
        int count = 0;
        CollectSelectedRows(count);
        for (const int row : SelectedRowList) {
            const std::string nameCell = Cell(1, row), codeCell = Cell(2, row);
            // Rows with an empty name or code, such as unused design rows, are passed over.
            if (nameCell.empty() || codeCell.empty())
                continue;
            ImportConstructor(db::Value(codeCell).AsLong());
        }
        OverwriteAnswer = 0;
        TakeOverDone = 1;
        ui::Arrow();
    } catch (const ui::ProgramEnded &) {
        throw;
    } catch (...) {
        HandleRunTimeError(kErrorLabel);
    }
}

void frmInputCo::ImportConstructor(long code)
{
    // The constructor is read again by code instead of using the grid text.
    auto q = common.QualityDb->OpenRecordset("select * from M得意先 where 品管施工者コード = ?", {code});
    if (q->Eof()) {
        ui::MsgBox("施工者コード " + std::to_string(code) + " の業者は品質管理データにありません。");
        return;
    }
    const long qcode = q->Fields("品管施工者コード").AsLong();
    const std::string name =
        TakeOverFolderName(q->Fields("品管施工者1").AsText(), q->Fields("品管施工者2").AsText());
    if (name.empty())
        return;
    // The reading is kept in the form StoredReading gives it.
    const std::string reading = StoredReading(q->Fields("品管読み仮名").AsText());
    const std::string today = TakeOverToday();
    // Code 0 marks the register rows made here, never a taken-over constructor.
    auto k = reg::TakenOverConstructor(*common.PhotoDb, qcode);
    const std::string path = ConstructorFolderPath(name).string();

    if (FolderExists(path)) {
        // Case A: a folder of that name. Its register row is found before anything is deleted.
        auto f = reg::ConstructorRows(*common.PhotoDb, name);
        // A folder without a register row is left as it is.
        if (f->Eof()) {
            ui::MsgBox("フォルダ " + name + " は登録されていないため読み込みません。");
            return;
        }
        const long fsno = f->Fields("sno").AsLong();
        // The row with sno -1 is never overwritten.
        if (fsno == -1) {
            ui::MsgBox(name + " は未整理BOXのため読み込みません。");
            return;
        }
        // The code registered under another sno stops the entry, so two rows never share one code.
        if (!k->Eof() && k->Fields("sno").AsLong() != fsno) {
            ui::MsgBox("施工者コード " + std::to_string(qcode) + " は別の業者 " +
                       k->Fields("施工者フォルダ名").AsText() + " に登録済みのため、" + name +
                       " を読み込みません。");
            return;
        }
        if (!AskOverwrite(name, "", OverwriteAnswer))
            return;
        // The folder is deleted and made again empty; if either step fails, the register is not
        // changed.
        if (!Folder_Delete(path, kErrorLabel) || !CreateImportFolder(name))
            return;
        InOneTransaction(name, [&] {
            // The row is marked as taken over and its photograph rows and slots are deleted with
            // the folder's contents.
            reg::TakeConstructorOver(*common.PhotoDb, fsno, qcode, name, reading, today);
            photos::DeleteConstructorPhotoRows(*common.PhotoDb, fsno, {}, db::dbFailOnError);
            photos::DeleteConstructorSlots(*common.PhotoDb, fsno, {}, db::dbFailOnError);
        });
    } else if (k->Eof()) {
        // Case B1: a new constructor.
        if (!CreateImportFolder(name))
            return;
        const bool stored = InOneTransaction(name, [&] {
            reg::Row added;
            // The new sno is taken inside the transaction that adds the row.
            added.sno = reg::NextConstructorNumber(*common.PhotoDb);
            added.qcConstructorCode = qcode;
            added.constructor = name;
            added.created = added.updated = today;
            added.linked = 1;
            added.reading = reading;
            reg::AddRow(*common.PhotoDb, added, db::dbFailOnError);
        });
        if (!stored) {
            // No folder without its row: it was made a moment ago and is still empty.
            std::error_code ignored;
            // The error_code overload does not throw, so a failed removal ends the entry quietly.
            std::filesystem::remove(path, ignored);
        }
    } else {
        // Case B2: the code is registered, under the folder name of K.
        const long ksno = k->Fields("sno").AsLong();
        // Since no folder named `name` exists, the registered folder has another name, e.g.
        // registered as A while the entry now reads B.
        const std::string oldName = k->Fields("施工者フォルダ名").AsText();
        const auto old = ConstructorFolderPath(oldName);
        if (old.empty()) {
            ui::MsgBox(ForbiddenNameMessage);
            return;
        }
        // When the registered folder is already gone, only the new folder is made and the row
        // renamed; no photograph rows are deleted.
        const bool oldExists = FolderExists(old.string());
        if (oldExists) {
            // Case B2b: the registered folder is deleted, and the question names it.
            if (!AskOverwrite(oldName, "", OverwriteAnswer))
                return;
            if (!Folder_Delete(old.string(), kErrorLabel))
                return;
        }
        if (!CreateImportFolder(name))
            return;
        InOneTransaction(name, [&] {
            reg::RenameTakenOverConstructor(*common.PhotoDb, qcode, name, reading, today);
            if (oldExists) {
                // The photographs of the deleted folder go with it, as when a folder is overwritten.
                photos::DeleteConstructorPhotoRows(*common.PhotoDb, ksno, {}, db::dbFailOnError);
                photos::DeleteConstructorSlots(*common.PhotoDb, ksno, {}, db::dbFailOnError);
            }
        });
    }
}
