/*
 * Shows and saves one photograph's details. On the first show Form_Load fills the grid through
 * LoadPhotoDetail (captions from 表示項目MS, the eight item values, file name and date), locks the
 * caption column, puts the cursor on item 1, then loads the picture and resets the bars. A save
 * reads the grid's texts and per-cell edit flags and the panel's shown picture into a
 * PhotoDetailEdit for intake::Detail_Preserve; the name it returns becomes photo_.storedName and,
 * for DetailPhotoNo above 2, renamedTo_, which the next FindDetailPhoto receives. "保存" closes
 * after a save, "項目マスタ" saves, opens frmMS and reloads the grid, "終了" closes without asking.
 */
#include "main/intake/frmInDat.h"

#include "main/core/common.h"
#include "main/core/frmMS.h"
#include "main/intake/DetailPicturePanel.h"
#include "main/intake/DetailPreserve.h"

#include "platform/drive/drive.h"
#include "platform/fs/fs.h"
#include "platform/text/text.h"
#include "platform/ui/ui.h"

#include <QHBoxLayout>
#include <QShowEvent>
#include <QVBoxLayout>

namespace
{

// Item rows run 1 to kItems; the grid's columns are counted from 1 here while table() counts from
// 0, hence the "- 1" in the widths.
constexpr int kItems = 8;
constexpr int colCaption = 1;
constexpr int colValue = 2;
constexpr int rowSeparator = 9;
// 0x808080 is mid grey as an RGB value, used for the separator row.
constexpr std::uint32_t kGrey = 0x808080;

constexpr const char *saveQuestion = "この状態で保存してもよろしいですか？";
constexpr const char *saveTitle = "写真詳細情報の保存";

} // namespace

// The grid has 11 rows below its header row 0: eight items, the separator, the file name and the
// file date.
frmInDat::frmInDat(const EditorSelection &selection, QWidget *parent)
    : QDialog(parent), SS(new ui::Grid(2, 11, this)), Toolbar1(new ui::Toolbar(this)),
      Picture1(new intake::DetailPicturePanel(this)), selection_(selection)
{
    setObjectName("frmInDat");
    setWindowTitle(QString::fromUtf8("写真詳細情報入力"));

    Toolbar1->AddButton("HOZON", "保存");
    Toolbar1->AddButton("MASTER", "項目マスタ", "項目マスタの画面へ移動します");
    Toolbar1->AddButton("END", "終了", "詳細画面を閉じます");
    Toolbar1->SetButtonPicture("HOZON", "document-save");
    Toolbar1->SetButtonPicture("MASTER", "preferences-system");
    Toolbar1->SetButtonPicture("END", "system-log-out");
    Toolbar1->onButtonClick = [this](const std::string &key) { Toolbar1_ButtonClick(key); };

    SS->SetRow(0);
    SS->SetCol(colCaption);
    SS->SetText("項目名");
    SS->SetCol(colValue);
    SS->SetText("内容");
    SS->table().setColumnWidth(colCaption - 1, 120);
    SS->table().setColumnWidth(colValue - 1, 240);
    // Only the value column takes typing; the captions are also locked in Form_Load once loaded.
    SS->SetEditableColumn(colValue);
    SS->SetText(colCaption, RowFileName, "ファイル名");
    SS->SetText(colCaption, RowFileDate, "ファイル日付");
    SS->SetCol(-1);
    SS->SetRow(rowSeparator);
    SS->SetBackColor(kGrey);
    SS->SetCol(colValue);
    SS->SetRow(RowFileDate);
    SS->SetDateCell();
    SS->KeepRefusedText(true);
    // The verdict of SS_EditEnd is returned to the grid: false refuses the typed text.
    SS->onEditEnd = [this](int col, int row, const std::string &text) { return SS_EditEnd(col, row, text); };

    auto *body = new QHBoxLayout;
    body->addWidget(Picture1, 1);
    body->addWidget(SS);
    SS->setFixedWidth(400);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(Toolbar1);
    layout->addLayout(body, 1);
    resize(1080, 560);
}

void frmInDat::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Loading runs on the first show only; later show events do nothing, so the grid and bars are
    // not reset.
    if (!loaded_) {
        loaded_ = true;
        RunEventHandler([this] { Form_Load(); });
    }
}

void frmInDat::Form_Load()
{
    ui::CentreOnScreen(*this);
    LoadPhotoDetail();
    SS->SetBlockMode(true);
    SS->SetCol(colCaption);
    SS->SetCol2(colCaption);
    SS->SetRow(1);
    SS->SetRow2(-1);
    SS->SetLock(true);
    SS->SetBlockMode(false);
    SS->SetCol(colValue);
    SS->SetRow(1);
    SS->SetActiveCell();
    // The picture is loaded after the grid, whose filling has already said whether the file is
    // missing.
    LoadPhotoImage();
    Picture1->ResetBars();
}

// storedName is trimmed before it is joined to the folder, so padded stored names still find their
// file.
std::filesystem::path frmInDat::PhotoFile() const
{
    return photo_.folder / text::trim(photo_.storedName);
}

void frmInDat::LoadPhotoDetail()
{
    const intake::DetailPhoto photo = intake::FindDetailPhoto(selection_, renamedTo_);
    // Without a photograph photo_ keeps its old value; on the first load that is not found, so a
    // save answers "データがありません".
    if (!photo.found)
        return;
    photo_ = photo;

    const auto itemRows = common.PhotoDb->OpenRecordset("select * from 表示項目MS");
    // An empty item table stops before any value is written, leaving the whole grid without
    // captions or values.
    if (itemRows->Eof()) {
        ui::MsgBox("エラー(表示項目MSにデータがありません)");
        return;
    }
    // At most kItems captions; a table with fewer rows leaves the later rows' captions as they
    // were.
    for (int row = 1; row <= kItems && !itemRows->Eof(); ++row, itemRows->MoveNext()) {
        const db::Field caption = itemRows->Fields("項目名");
        SS->SetText(colCaption, row, caption.IsNull() ? std::string() : text::trim(caption.AsText()));
    }

    // A file gone since the editor listed it: the stored texts are shown as they are (a date
    // or name item has nothing to show), and a save is refused until it is back.
    const std::filesystem::path file = PhotoFile();
    const bool fileThere = files::fileExists(file);
    if (!fileThere)
        ui::MsgBox("写真ファイルが見つかりません。\n" + drive::shownPath(file));
    for (int i = 1; i <= kItems; ++i) {
        // items[i - 1] holds item i; with the file present DISP_ITEM may rewrite the value before
        // it is shown.
        std::string caption, value = photo_.items[static_cast<std::size_t>(i - 1)];
        if (fileThere)
            DISP_ITEM(caption, value, file.string(), i);
        SS->SetText(colValue, i, value);
    }
    SS->SetText(colValue, RowFileName, text::trim(photo_.storedName));
    std::string date;
    if (fileThere)
        FILE_DATE(file.string(), date);
    // A missing file leaves the date cell empty.
    SS->SetText(colValue, RowFileDate, date);
    // What the user changes from here on is what a save writes.
    SS->SetChangeMade(false);
}

void frmInDat::LoadPhotoImage()
{
    // A missing row or file has been said by the grid filling.
    if (photo_.found && files::fileExists(PhotoFile()))
        Picture1->LoadPhotoImage(PhotoFile());
}

bool frmInDat::SS_EditEnd(int col, int row, const std::string &text)
{
    // Only item values are checked; the caption, name and date cells pass untouched.
    if (col != colValue || row < 1 || row > kItems)
        return true;
    // A non-empty message from UnstorableCharacterMessage refuses the text after showing it.
    if (const std::string refusal = intake::UnstorableCharacterMessage(text); !refusal.empty()) {
        ui::MsgBox(refusal);
        return false;
    }
    return true;
}

bool frmInDat::SavePhotoDetail()
{
    if (!photo_.found) {
        ui::MsgBox("データがありません");
        return false;
    }
    if (!files::fileExists(PhotoFile())) {
        ui::MsgBox("写真ファイルが見つかりません。\n" + drive::shownPath(PhotoFile()));
        return false;
    }
    intake::PhotoDetailEdit edit;
    edit.folder = photo_.folder;
    edit.sno = photo_.sno;
    edit.kno = photo_.kno;
    edit.storedName = photo_.storedName;
    SS->SetCol(colValue);
    // Each item's text goes with whether that cell was edited, read row by row from the value
    // column.
    for (int i = 1; i <= kItems; ++i) {
        SS->SetRow(i);
        edit.items[static_cast<std::size_t>(i - 1)] = SS->Text();
        edit.itemEdited[static_cast<std::size_t>(i - 1)] = SS->CellEdited(colValue, i);
    }
    SS->SetRow(RowFileName);
    edit.fileName = SS->Text();
    SS->SetRow(RowFileDate);
    edit.fileDate = SS->Text();
    edit.gridChanged = SS->ChangeMade();
    // Shown() includes the bar shifts, so what the window shows is what is saved.
    edit.picture = Picture1->Picture().Shown();
    edit.pictureChanged = Picture1->Picture().Changed();

    std::string savedName;
    if (!intake::Detail_Preserve(edit, savedName))
        return false;
    // The panel is marked saved only after Detail_Preserve succeeded, so a refused save keeps the
    // picture counted as changed.
    if (edit.pictureChanged)
        Picture1->PictureSaved();
    if (savedName != photo_.storedName) {
        photo_.storedName = savedName;
        // Only when DetailPhotoNo is above 2 is the new name kept for later lookups.
        if (selection_.DetailPhotoNo > 2)
            renamedTo_ = savedName;
    }
    return true;
}

bool frmInDat::AskAndSave()
{
    // A toolbar click leaves an item being typed open; what it holds is part of the save.
    SS->CommitEdit();
    if (ui::MsgBox(saveQuestion, ui::vbOKCancel, saveTitle) != ui::vbOK)
        return false;
    if (!SavePhotoDetail())
        return false;
    // DetailSaved stays 1 even if a later save in the same window is cancelled.
    DetailSaved = 1;
    return true;
}

void frmInDat::Toolbar1_ButtonClick(const std::string &key)
{
    RunEventHandler([this, &key] {
        if (key == "HOZON") {
            if (AskAndSave())
                accept();
        } else if (key == "MASTER") {
            // The item master opens only after a successful save; the grid is reloaded after it,
            // the picture is not.
            if (!AskAndSave())
                return;
            frmMS master(this);
            ui::ShowModal(master);
            LoadPhotoDetail();
        } else if (key == "END") {
            reject();
        }
    });
}
