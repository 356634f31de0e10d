// The photo detail window driven like a user: what it shows for a ledger slot and a strip
// photograph, what each kind of edit saves, the answers to its questions, the item master, and
// what it refuses.
#include "main/intake/frmInDat.h"

#include "main/core/CurrentWork.h"
#include "main/core/frmMS.h"
#include "main/intake/DetailPicturePanel.h"
#include "platform/drive/drive.h"
#include "platform/fs/fs.h"
#include "platform/imaging/imaging.h"
#include "tests/main/core/TestInstallation.h"
#include "tests/main/intake/DetailTestSupport.h"
#include "tests/support/ClickThrough.h"

#include <QDateEdit>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>

#include <algorithm>
#include <fstream>
#include <memory>

namespace
{

// kTaken is the stamp Photo gives every file. kMidnight is the same day at 00:00, which a
// completed save leaves on the file.
const text::DateTime kTaken{{2004, 5, 6}, 17, 45, 0};
const text::DateTime kMidnight{{2004, 5, 6}, 0, 0, 0};

// P11.jpg has ledger slot 11 and a detail row of old texts. P2.jpg has only a row and sits in the
// editor's strip. FakeEditor supplies the current work and strip, and message boxes return answer_
// only for the save question.
class DetailWindowTest : public TestInstallation
{
  protected:
    void SetUp() override
    {
        TestInstallation::SetUp();
        AddConstructorRow(7, "山田建設", "やまだ");
        AddWorkRow(7, 3, "山田建設", "橋梁工事");
        work_ = MakeFolder("山田建設/橋梁工事");
        Photo(work_ / "P11.jpg", Qt::red);
        Photo(work_ / "P2.jpg", Qt::blue);
        // Items 1, 2 and 8 are shown as the work name, the era date and nothing (表示項目MS).
        common.PhotoDb->Execute("insert into 写真詳細DT values(7,3,'P11.jpg','旧工事','旧日付','基礎','',"
                                "'','','','旧名')");
        common.PhotoDb->Execute("insert into 写真詳細DT values(7,3,'P2.jpg','','','杭','','','','','')");
        // Slot 11 is the slot LedgerName() reads back.
        AddLedgerSlot(7, 3, 11, "P11.jpg");
        editor_.caption = "山田建設";
        editor_.key = "山田建設\\橋梁工事";
        editor_.strip = {"P11.jpg", "P2.jpg"};
        // Registered so the window can find the current work and the strip. TearDown clears it
        // before editor_ is destroyed.
        SetCurrentWorkSource(&editor_);
        ui::SetMsgBoxResponder([this](const ui::MsgBoxCall &call) {
            said_.push_back(call.text);
            // Only the box titled "写真詳細情報の保存" gets answer_. Setting vbCancel therefore cancels the
            // save question while every other message still gets OK.
            return call.title == "写真詳細情報の保存" ? answer_ : ui::vbOK;
        });
        // Slot 2 of page 4.
        selection_.CurrentPage = 4;
        // Across these tests, 1 is the slot holding P11.jpg, 0 a slot with no ledger row, and 3
        // and 4 the first and second strip photographs.
        selection_.DetailPhotoNo = 1;
    }
    void TearDown() override
    {
        // The window is destroyed first, while the editor source and the responder it may call
        // still exist.
        window_.reset();
        SetCurrentWorkSource(nullptr);
        ui::SetMsgBoxResponder({});
        TestInstallation::TearDown();
    }
    static void Photo(const std::filesystem::path &file, QColor colour)
    {
        QImage image(640, 480, QImage::Format_RGB888);
        image.fill(colour);
        std::string error;
        ASSERT_TRUE(imaging::SaveJpeg(image, file.string(), error));
        files::setLastWriteTime(file, kTaken);
    }
    // Each call replaces any earlier window. show() is needed for the visibility checks and clicks
    // that follow.
    frmInDat &Open()
    {
        window_ = std::make_unique<frmInDat>(selection_);
        window_->show();
        return *window_;
    }
    // Moves the grid's current cell as a side effect. Column 1 holds item names, column 2 values,
    // and row 0 the headers.
    std::string Cell(int col, int row)
    {
        window_->SS->SetCol(col);
        window_->SS->SetRow(row);
        return window_->SS->Text();
    }
    // Presses F2 on the value cell and returns the editor Qt placed there. Grid rows count from 1
    // below the header row, while model rows count from 0, hence row - 1 and column 1.
    QWidget *StartEdit(int row)
    {
        ui::Grid &grid = *window_->SS;
        grid.SetCol(2);
        grid.SetRow(row);
        grid.SetActiveCell();
        QTest::keyClick(&grid.table(), Qt::Key_F2);
        return grid.table().indexWidget(grid.table().model()->index(row - 1, 1));
    }
    static void EndEdit(QWidget *editor)
    {
        QTest::keyClick(editor, Qt::Key_Return);
        QCoreApplication::processEvents(); // the commit on Return is a queued call
    }
    // Typing goes through a real cell editor, so the window's checks on accepted edits run exactly
    // as they would for a user.
    void Type(int row, const std::string &value)
    {
        auto *editor = qobject_cast<QLineEdit *>(StartEdit(row));
        ASSERT_NE(editor, nullptr) << row;
        editor->setText(QString::fromStdString(value));
        EndEdit(editor);
    }
    // The file date row is edited with a QDateEdit, not a line edit.
    void TypeDate(QDate date)
    {
        auto *editor = qobject_cast<QDateEdit *>(StartEdit(frmInDat::RowFileDate));
        ASSERT_NE(editor, nullptr);
        editor->setDate(date);
        EndEdit(editor);
    }
    static std::string Row(const std::string &name) { return StoredItems(name); }
    static std::string LedgerName() { return LedgerNameAt(11); }
    text::DateTime Stamp(const std::string &name) { return files::lastWriteTime(work_ / name); }

    std::filesystem::path work_;
    FakeEditor editor_;
    EditorSelection selection_;
    std::unique_ptr<frmInDat> window_;
    std::vector<std::string> said_;
    int answer_ = ui::vbOK;
    ui::ScopedEndProgramTestMode endProgram_;
};

// Row 2 shows the era date instead of the stored 旧日付, and row 8 shows nothing instead of 旧名. Row 9
// is a grey divider, and rows 10 and 11 carry the file's own name and date.
TEST_F(DetailWindowTest, ShowsTheSlotsPhotographAsTheLedgerDoes)
{
    frmInDat &w = Open();
    EXPECT_EQ(w.windowTitle().toStdString(), "写真詳細情報入力");
    EXPECT_EQ(w.Toolbar1->Keys(), (std::vector<std::string>{"HOZON", "MASTER", "END"}));
    EXPECT_EQ(w.Toolbar1->Caption("MASTER"), "項目マスタ");
    EXPECT_EQ(w.Toolbar1->ToolTip("MASTER"), "項目マスタの画面へ移動します");
    EXPECT_EQ(w.Toolbar1->ToolTip("END"), "詳細画面を閉じます");
    EXPECT_EQ(Cell(1, 0) + "/" + Cell(2, 0), "項目名/内容");

    const std::vector<std::pair<std::string, std::string>> rows = {{"工事名", "橋梁工事"},
                                                                   {"撮影日", "平成16年5月6日"},
                                                                   {"工種", "基礎"},
                                                                   {"種別", ""},
                                                                   {"撮影箇所", ""},
                                                                   {"内容", ""},
                                                                   {"備考", ""},
                                                                   {"ファイル名", ""},
                                                                   {"", ""},
                                                                   {"ファイル名", "P11.jpg"},
                                                                   {"ファイル日付", "2004/05/06"}};
    for (int row = 1; row <= 11; ++row) {
        EXPECT_EQ(Cell(1, row), rows[row - 1].first) << row;
        EXPECT_EQ(Cell(2, row), rows[row - 1].second) << row;
        // Lock() reads the current cell, which Cell just left in column 2. The column is then
        // switched to 1 to read that cell's lock.
        EXPECT_TRUE(w.SS->Lock() == false) << "column 2 stays open, row " << row;
        w.SS->SetCol(1);
        EXPECT_TRUE(w.SS->Lock()) << "column 1 is locked, row " << row;
    }
    w.SS->SetRow(9);
    for (int col : {1, 2}) {
        w.SS->SetCol(col);
        EXPECT_EQ(w.SS->BackColor(), 0x808080u);
    }
    // Encoded as column * 100 + row, 201 means column 2, row 1: editing starts at the first item's
    // value.
    EXPECT_EQ(w.SS->ActiveCol() * 100 + w.SS->ActiveRow(), 201);
    EXPECT_FALSE(w.SS->ChangeMade());
    EXPECT_EQ(w.Picture1->Picture().Shown().size(), QSize(640, 480));
    // The streamed said_.front() is only evaluated when the expectation fails, that is, when said_
    // is not empty.
    EXPECT_TRUE(said_.empty()) << said_.front();
}

// With nothing typed, the save asks once, closes accepted with DetailSaved set to 1, keeps every
// stored text including the hidden 旧名, and moves the file to midnight.
TEST_F(DetailWindowTest, NothingChangedPutsTheFileAtMidnightOfItsDayAndCloses)
{
    frmInDat &w = Open();
    w.Toolbar1->Click("HOZON");
    EXPECT_EQ(said_, std::vector<std::string>{"この状態で保存してもよろしいですか？"});
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(w.result(), QDialog::Accepted);
    EXPECT_EQ(w.DetailSaved, 1);
    EXPECT_EQ(Row("P11.jpg"), "旧工事|旧日付|基礎|||||旧名|");
    EXPECT_EQ(Stamp("P11.jpg"), kMidnight);
}

// Items shown in their display form (work name, date, hidden) keep their stored text.
TEST_F(DetailWindowTest, EditedItemsAreSavedWithQuotesAndTheOthersKeepTheirStoredText)
{
    // Row 3 gets quotes, row 5 is emptied, and row 7 keeps its surrounding spaces. Item text is
    // stored untrimmed, unlike the file name.
    Open();
    Type(3, "O'Brien's 杭");
    Type(5, "");
    Type(7, "  北側  ");
    window_->Toolbar1->Click("HOZON");
    // Grid rows 3 and 7 map to fields 3 and 7. Fields 1, 2 and 8, shown in display form, keep
    // their stored text.
    EXPECT_EQ(Row("P11.jpg"), "旧工事|旧日付|O'Brien's 杭||||  北側  |旧名|");
    EXPECT_EQ(LedgerName(), "P11.jpg");
    EXPECT_EQ(Stamp("P11.jpg"), kMidnight);
}

// The name is still being typed when the save is clicked.
TEST_F(DetailWindowTest, ANewJpgNameRenamesTheFileAndItsRows)
{
    Open();
    // The editor is left open with " 橋脚.jpg ". Clicking save must commit this pending text,
    // trimmed, before saving.
    auto *editor = qobject_cast<QLineEdit *>(StartEdit(frmInDat::RowFileName));
    ASSERT_NE(editor, nullptr);
    editor->setText(" 橋脚.jpg ");
    window_->Toolbar1->Click("HOZON");
    EXPECT_TRUE(std::filesystem::exists(work_ / "橋脚.jpg"));
    EXPECT_FALSE(std::filesystem::exists(work_ / "P11.jpg"));
    EXPECT_EQ(Row("橋脚.jpg"), "旧工事|旧日付|基礎|||||旧名|");
    EXPECT_EQ(LedgerName(), "橋脚.jpg");
    EXPECT_EQ(Stamp("橋脚.jpg"), kMidnight);
}

// Rows combine: the new name, the new date and the moved bar all reach the one file.
TEST_F(DetailWindowTest, ANewNameDateAndBrightnessReachTheRenamedFile)
{
    Open();
    Type(frmInDat::RowFileName, "橋脚.JPG");
    TypeDate(QDate(2010, 1, 2));
    EXPECT_EQ(Cell(2, frmInDat::RowFileDate), "2010/01/02");
    window_->Picture1->HScrBright->setValue(90); // brightness + 40
    window_->Toolbar1->Click("HOZON");
    ASSERT_TRUE(std::filesystem::exists(work_ / "橋脚.JPG"));
    EXPECT_EQ(Stamp("橋脚.JPG").date, (text::Date{2010, 1, 2}));
    const QImage back = imaging::LoadForDisplay((work_ / "橋脚.JPG").string()).image;
    // The photograph is plain red, so its green channel starts near zero. A value above 60 at the
    // centre shows that the brightened picture reached the renamed file.
    EXPECT_GT(back.pixelColor(320, 240).green(), 60) << "the brightened picture was written";
    EXPECT_EQ(Row("橋脚.JPG"), "旧工事|旧日付|基礎|||||旧名|");
}

// A name the file cannot take is said; the items typed with it are saved under the old name, so
// nothing typed is lost when the window closes.
TEST_F(DetailWindowTest, ANameTheFileCannotTakeKeepsTheNameAndSavesTheItems)
{
    // "橋脚.Jpg" is one of the names the file cannot take. The typed item must still be stored under
    // P11.jpg, and the window must close with DetailSaved set to 1.
    frmInDat &w = Open();
    Type(3, "変更");
    Type(frmInDat::RowFileName, "橋脚.Jpg");
    EXPECT_EQ(clickthrough::PressToolbarButton(w, *w.Toolbar1, "HOZON"), "");
    EXPECT_EQ(said_, (std::vector<std::string>{"この状態で保存してもよろしいですか？",
                                               "ファイル名の変更ができませんでした。"}));
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(w.DetailSaved, 1);
    EXPECT_EQ(Row("P11.jpg"), "旧工事|旧日付|変更|||||旧名|");
    EXPECT_EQ(LedgerName(), "P11.jpg");
    EXPECT_FALSE(std::filesystem::exists(work_ / "橋脚.Jpg"));
    EXPECT_EQ(Stamp("P11.jpg"), kMidnight);
}

// A forbidden character refuses the whole save: the window stays with its edits.
TEST_F(DetailWindowTest, ARefusedSaveKeepsTheWindowAndItsEditsAndSavesNothing)
{
    // After a refusal, the grid keeps both typed cells so the user can mend the name. The second
    // press then saves the item and the rename together.
    frmInDat &w = Open();
    Type(3, "変更");
    Type(frmInDat::RowFileName, "橋/脚.jpg");
    EXPECT_EQ(clickthrough::PressToolbarButton(w, *w.Toolbar1, "HOZON"), "");
    EXPECT_EQ(said_.back(), "'\\''?''!'';'':''>''<''*''/''|'','を含んだファイル名は登録できません。");
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(w.DetailSaved, 0);
    EXPECT_EQ(Row("P11.jpg"), "旧工事|旧日付|基礎|||||旧名|");
    EXPECT_EQ(Stamp("P11.jpg"), kTaken);
    EXPECT_EQ(Cell(2, 3), "変更");
    EXPECT_EQ(Cell(2, frmInDat::RowFileName), "橋/脚.jpg");

    // Mended, the same save goes through.
    Type(frmInDat::RowFileName, "橋脚.jpg");
    EXPECT_EQ(clickthrough::PressToolbarButton(w, *w.Toolbar1, "HOZON"), "");
    EXPECT_EQ(Row("橋脚.jpg"), "旧工事|旧日付|変更|||||旧名|");
    EXPECT_EQ(w.DetailSaved, 1);
}

// vbCancel answers the save question. For MASTER, cancelling must also keep the item master from
// opening, which the modal responder turns into a failure if it opens. END then closes rejected
// with nothing saved.
TEST_F(DetailWindowTest, CancelAndEndSaveNothing)
{
    frmInDat &w = Open();
    Type(3, "変更");
    answer_ = ui::vbCancel;
    for (const char *key : {"HOZON", "MASTER"}) {
        // Declared inside the loop, so it applies only to that key's click.
        ui::ScopedModalResponder noMaster([](QDialog &) { ADD_FAILURE() << "the item master opened"; });
        w.Toolbar1->Click(key);
        EXPECT_TRUE(w.isVisible()) << key;
        EXPECT_EQ(Cell(2, 3), "変更") << key;
    }
    w.Toolbar1->Click("END");
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(w.result(), QDialog::Rejected);
    EXPECT_EQ(w.DetailSaved, 0);
    EXPECT_EQ(Row("P11.jpg"), "旧工事|旧日付|基礎|||||旧名|");
    EXPECT_EQ(Stamp("P11.jpg"), kTaken);
}

// A strip photograph renamed by the window is found again by its new name, which the editor's
// list does not know yet.
TEST_F(DetailWindowTest, TheItemMasterSavesFirstAndTheGridIsFilledAgain)
{
    selection_.DetailPhotoNo = 4; // strip entry 1: P2.jpg
    frmInDat &w = Open();
    Type(3, "鋼管杭");
    Type(frmInDat::RowFileName, "P2b.jpg");
    // Plays the user in frmMS: renames the label of item 3 to 工種名 and confirms.
    ui::ScopedModalResponder master([](QDialog &window) {
        auto &ms = static_cast<frmMS &>(window);
        ms.SS->SetText(1, 3, "工種名");
        ms.Toolbar1->Click("KAKUTEI");
    });
    w.Toolbar1->Click("MASTER");
    // The master opens exactly once.
    EXPECT_EQ(master.Shown(), std::vector<std::string>{"frmMS"});
    EXPECT_TRUE(w.isVisible());
    // The edits were saved before the master opened. The grid was then refilled with the new
    // label, the typed value and the new file name, with no pending change.
    EXPECT_EQ(w.DetailSaved, 1);
    EXPECT_EQ(Row("P2b.jpg"), "||鋼管杭||||||");
    EXPECT_EQ(Cell(1, 3) + "=" + Cell(2, 3), "工種名=鋼管杭");
    EXPECT_EQ(Cell(2, frmInDat::RowFileName), "P2b.jpg");
    EXPECT_FALSE(w.SS->ChangeMade());
    // The refill has to find the photograph by its new name, not report that there is no data.
    EXPECT_EQ(std::count(said_.begin(), said_.end(), "データがありません"), 0);

    // A second save from the refilled grid acts on the renamed file.
    Type(4, "回転");
    w.Toolbar1->Click("HOZON");
    // The second save writes item 4 beside the earlier item 3 on the P2b.jpg row.
    EXPECT_EQ(Row("P2b.jpg"), "||鋼管杭|回転|||||");
}

TEST_F(DetailWindowTest, AStripPhotographOfTheUnsortedBoxNamedWithAQuote)
{
    // A photograph of the unsorted box is stored with sno -1 and kno 0, and the SQL literal
    // doubles its quote.
    Photo(photoRoot() / "未整理BOX" / "it's.jpg", Qt::green);
    common.PhotoDb->Execute("insert into 写真詳細DT values(-1,0,'it''s.jpg','','','','','','','','')");
    editor_.caption = editor_.key = "未整理BOX";
    editor_.strip = {"it's.jpg"};
    selection_.DetailPhotoNo = 3;
    Open();
    EXPECT_EQ(Cell(2, frmInDat::RowFileName), "it's.jpg");
    EXPECT_EQ(Cell(2, frmInDat::RowFileDate), "2004/05/06");
    Type(3, "箱の'写真'");
    window_->Toolbar1->Click("HOZON");
    EXPECT_EQ(Row("it's.jpg"), "||箱の'写真'||||||");
    // The midnight reset reaches the file in the photo root's unsorted box, not in the work
    // folder.
    EXPECT_EQ(files::lastWriteTime(photoRoot() / "未整理BOX" / "it's.jpg"), kMidnight);
}

TEST_F(DetailWindowTest, AnItemCp932CannotHoldIsRefusedWhereItIsTyped)
{
    frmInDat &w = Open();
    // Each refused text must give one message that names the character and its code point. The
    // cell must keep 基礎 and the grid must report no change.
    for (const char *typed : {"\xF0\xA0\xAE\xB7野家", "杭\xF0\x9F\x98\x80"}) { // 𠮷野家, 杭 and an emoji
        said_.clear();
        Type(3, typed);
        ASSERT_EQ(said_.size(), 1u) << typed;
        EXPECT_NE(said_[0].find(typed[0] == '\xF0' ? "」(U+20BB7)は登録できない文字です。"
                                                   : "」(U+1F600)は登録できない文字です。"),
                  std::string::npos);
        // The message starts with 「, which takes three bytes in UTF-8, so the refused character is
        // expected at byte 3.
        EXPECT_EQ(said_[0].find(typed[0] == '\xF0' ? "\xF0\xA0\xAE\xB7" : "\xF0\x9F\x98\x80"), 3u)
            << said_[0];
        EXPECT_EQ(Cell(2, 3), "基礎");
        EXPECT_FALSE(w.SS->ChangeMade());
    }
    // Characters the test expects CP932 to hold are accepted and mark the cell as edited.
    Type(3, "髙橋①～");
    EXPECT_EQ(Cell(2, 3), "髙橋①～");
    EXPECT_TRUE(w.SS->CellEdited(2, 3));
}

// A refused character leaves what was typed in the cell's editor to be corrected; the cell
// itself keeps its text until an edit is accepted, and Escape leaves it so.
TEST_F(DetailWindowTest, ARefusedItemStaysInTheEditorToBeCorrected)
{
    frmInDat &w = Open();
    Type(3, "杭\xF0\x9F\x98\x80打ち");
    ASSERT_EQ(said_, std::vector<std::string>{"「\xF0\x9F\x98\x80」(U+1F600)は登録できない文字です。"});
    EXPECT_EQ(Cell(2, 3), "基礎");
    // The editor for grid row 3 sits at model row 2 and is still open, holding the refused text.
    auto *editor = qobject_cast<QLineEdit *>(w.SS->table().indexWidget(w.SS->table().model()->index(2, 1)));
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->text().toStdString(), "杭\xF0\x9F\x98\x80打ち");
    editor->setText(QString::fromUtf8("杭打ち"));
    EndEdit(editor);
    EXPECT_EQ(Cell(2, 3), "杭打ち");
    EXPECT_TRUE(w.SS->CellEdited(2, 3));

    said_.clear();
    Type(4, "\xF0\x9F\x98\x80");
    ASSERT_EQ(said_.size(), 1u);
    editor = qobject_cast<QLineEdit *>(w.SS->table().indexWidget(w.SS->table().model()->index(3, 1)));
    ASSERT_NE(editor, nullptr);
    // Escape closes the editor without committing and without a second message, and the cell is
    // not marked as edited.
    QTest::keyClick(editor, Qt::Key_Escape);
    QCoreApplication::processEvents();
    EXPECT_EQ(said_.size(), 1u);
    EXPECT_EQ(w.SS->table().indexWidget(w.SS->table().model()->index(3, 1)), nullptr);
    EXPECT_FALSE(w.SS->CellEdited(2, 4));
}

TEST_F(DetailWindowTest, EveryToolbarButtonAnswersAClickWhereItIsDrawn)
{
    // Run once for a ledger slot and once for a strip photograph. Both must draw the same three
    // working buttons.
    for (long photoNo : {0L, 3L}) { // a ledger slot, a strip photograph
        SCOPED_TRACE(photoNo);
        selection_.DetailPhotoNo = photoNo;
        frmInDat &w = Open();
        const clickthrough::Report report = clickthrough::ClickEveryControl(w);
        EXPECT_EQ(report.missed, std::vector<std::string>{});
        EXPECT_EQ(report.clicked, (std::vector<std::string>{"HOZON", "MASTER", "END"}));
    }
}

// Cases run in order, and the second one deletes P11.jpg. Both messages appear when the window
// opens and again on save, the window stays open, and nothing is saved.
TEST_F(DetailWindowTest, NoRowOrAMissingFileIsSaidAndNothingEnds)
{
    struct Case {
        const char *what;
        long photoNo;
        bool removeFile;
        std::string said;
    };
    const Case cases[] = {
        {"no ledger row", 0, false, "データがありません"},
        {"file gone", 1, true, "写真ファイルが見つかりません。\n" + (work_ / "P11.jpg").string()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        said_.clear();
        selection_.DetailPhotoNo = c.photoNo;
        if (c.removeFile)
            std::filesystem::remove(work_ / "P11.jpg");
        frmInDat &w = Open();
        EXPECT_EQ(said_, std::vector<std::string>{c.said});
        // The file date row stays empty when there is no file to read.
        EXPECT_EQ(Cell(2, frmInDat::RowFileDate), "");
        w.Toolbar1->Click("HOZON");
        EXPECT_EQ(said_.back(), c.said);
        EXPECT_TRUE(w.isVisible());
        EXPECT_EQ(w.DetailSaved, 0);
    }
    // These checks run after the loop, against the last window, opened on the deleted file.
    EXPECT_EQ(Cell(2, 3), "基礎") << "the stored texts stand when the file is gone";
    EXPECT_EQ(Row("P11.jpg"), "旧工事|旧日付|基礎|||||旧名|");
}

// The path is named the way the user knows it: under the drive letter whose folder holds it.
TEST_F(DetailWindowTest, AMissingFileIsNamedInTheDriveForm)
{
    // The letter table maps C to root_, so the photo root under it is shown as C:\photo.
    std::ofstream(root_ / "drives.ini") << "C=" << root_.string() << "\n";
    drive::setTablePath(root_ / "drives.ini");
    std::filesystem::remove(work_ / "P11.jpg");
    Open();
    // The table is reset right after Open, because the message was already recorded while the
    // window opened.
    drive::setTablePath({});
    EXPECT_EQ(said_, std::vector<std::string>{
                         "写真ファイルが見つかりません。\nC:\\photo\\山田建設\\橋梁工事\\P11.jpg"});
}

} // namespace
