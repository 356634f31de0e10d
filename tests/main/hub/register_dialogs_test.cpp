// Registering a new constructor and renaming one: the checks, the folder, and the register rows.
#include "main/hub/frmInEditCo.h"
#include "main/hub/frmInNewCo.h"
#include "main/hub/frmSelectCo.h"

#include "tests/main/core/TestInstallation.h"

#include "platform/fs/fs.h"
#include "platform/text/text.h"
#include "platform/ui/ui.h"

#include <QApplication>
#include <QInputMethodEvent>

namespace
{

constexpr const char *kForbidden = "'\\''?''!'';'':''>''<''*''/''|'','を含んだ業者名は登録できません。";

// Fixture for the new and rename dialogs on top of TestInstallation, adding a helper that fills
// and submits a dialog and one that reads the register rows stored under a folder.
class RegisterDialogs : public TestInstallation
{
  protected:
    void TearDown() override
    {
        // The selection window is unloaded before the base teardown runs, so a window one test
        // opened through SelectCoWindow() does not carry into the next test.
        UnloadSelectCoWindow();
        TestInstallation::TearDown();
    }
    // Types the name and reading into a dialog, presses its first button, and returns the
    // messages shown.
    template <class Dialog>
    std::vector<std::string> Press(Dialog &dialog, const std::string &name, const std::string &reading)
    {
        dialog.imSekou->SetText(name);
        dialog.imFurigana->SetText(reading);
        // While this responder is in scope, every message box is answered with OK, so a refusal's
        // box cannot hold up the click; MsgBoxCalls() then lists each box shown, in order.
        ui::ScopedMsgBoxResponder answer([](const ui::MsgBoxCall &) { return ui::vbOK; });
        dialog.Toolbar1->Click("OK");
        std::vector<std::string> texts;
        for (const auto &call : ui::MsgBoxCalls())
            texts.push_back(call.text);
        return texts;
    }
    // The compared columns of one register row; the defaulted == lets a whole row, or a vector of
    // rows, be checked in a single EXPECT_EQ.
    struct Row {
        long sno;
        std::string folder, created, updated, reading;
        bool operator==(const Row &) const = default;
    };
    // Reads every row stored under the folder, ordered by kno, which in the rename tests puts the
    // constructor's own row ahead of its works' rows.
    std::vector<Row> Rows(const std::string &folder)
    {
        std::vector<Row> rows;
        auto rs = common.PhotoDb->OpenRecordset(
            "select * from 管理情報MS where 施工者フォルダ名 = ? order by kno", {folder});
        for (; !rs->Eof(); rs->MoveNext())
            rows.push_back({rs->Fields("sno").AsLong(), rs->Fields("施工者フォルダ名").AsText(),
                            rs->Fields("作成日付").AsText(), rs->Fields("更新日付").AsText(),
                            rs->Fields("ふりがな").AsText()});
        return rows;
    }
    // Today's date in the text form the created and updated columns hold, used for rows the
    // dialogs write.
    const std::string today = text::formatYyyymmdd(text::today());
};

TEST_F(RegisterDialogs, ANewConstructorGetsItsFolderAndRow)
{
    frmInNewCo dialog;
    dialog.show();
    EXPECT_EQ(dialog.windowTitle().toStdString(), "新規業者名入力");
    // The name is typed with spaces at both ends and the reading in half-width katakana: no
    // message is shown, the folder and row use the trimmed name, and the reading is stored as
    // hiragana.
    EXPECT_TRUE(Press(dialog, "  O'Brien's 工事 ", "ｵﾌﾞﾗｲｴﾝ").empty());
    EXPECT_TRUE(std::filesystem::is_directory(photoRoot() / "O'Brien's 工事"));
    // Only the unsorted box (sno -1) was registered, so the first constructor gets 0.
    EXPECT_EQ(Rows("O'Brien's 工事"),
              (std::vector<Row>{{0, "O'Brien's 工事", today, today, "おぶらいえん"}}));
    EXPECT_FALSE(dialog.isVisible());
    // The selection window's folder list is refreshed with the new folder beside the unsorted box.
    EXPECT_EQ(SelectCoWindow().Folders.CoFolders, (std::vector<std::string>{"O'Brien's 工事", "未整理BOX"}));

    frmInNewCo second;
    second.show();
    // Only names made wholly of a number are refused, so "12a" passes and gets the next register
    // number, one past the 0 given above.
    EXPECT_TRUE(Press(second, "12a", "いちにえー").empty()) << "a name that is not only a number";
    EXPECT_EQ(Rows("12a").at(0).sno, 1);
}

TEST_F(RegisterDialogs, RefusalsChangeNothing)
{
    AddConstructorRow(0, "山田建設", "やまだ");
    MakeFolder("山田建設");
    // This row has no folder, yet its name still counts as taken.
    AddConstructorRow(1, "消えた組", "きえた"); // rows whose folder alone was deleted
    struct {
        const char *name, *reading, *message;
    } cases[] = {
        {"", "あ", "新規施工者名を入力してください。"},
        {"   ", "あ", "新規施工者名を入力してください。"},
        {"鈴木組", "", "新規施工者名のﾌﾘｶﾞﾅを入力してください"},
        {"鈴木/組", "あ", kForbidden},
        {"鈴木\\組", "あ", kForbidden},
        {"鈴木?", "あ", kForbidden},
        {"..", "あ", kForbidden},
        {".鈴木組", "あ", kForbidden},
        {"123", "あ", "数字のみのフォルダ名は作成できません。"},
        {"-1.5", "あ", "数字のみのフォルダ名は作成できません。"},
        {"山田建設", "あ", "同じフォルダ名が存在します。"},
        {"未整理box", "あ", "同じフォルダ名が存在します。"},
        {"消えた組", "あ", "消えた組は存在します。別の名前で登録してください。"},
    };
    // The cases are: an empty name and a blank one both count as missing; "..", a leading dot and
    // the listed characters are forbidden; "-1.5" counts as a number; "未整理box" clashes with 未整理BOX
    // despite its letter case.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        frmInNewCo dialog;
        dialog.show();
        // Each refusal shows exactly one message and keeps the dialog open for mending.
        EXPECT_EQ(Press(dialog, c.name, c.reading), std::vector<std::string>{c.message});
        EXPECT_TRUE(dialog.isVisible());
    }
    EXPECT_EQ(files::listFolders(photoRoot()), (std::vector<std::string>{"山田建設", "未整理BOX"}));
    // Three rows: the unsorted box and the two added above, so no refusal wrote a row.
    EXPECT_EQ(common.PhotoDb->OpenRecordset("select * from 管理情報MS")->RecordCount(), 3);
}

// A name typed through the input method, its reading collected on the way, and refused: both
// boxes stay as typed, so that only the name needs mending.
TEST_F(RegisterDialogs, ARefusedNameLeavesNameAndReadingAsTyped)
{
    AddConstructorRow(0, "山田建設", "やまだ");
    MakeFolder("山田建設");
    // A Japanese input method is imitated by first sending the reading as the text being composed,
    // then committing the confirmed text; the dialog gathers the reading into imFurigana from the
    // composition.
    const auto type = [](ui::TextBox *box, const char *reading, const char *confirmed) {
        QInputMethodEvent composing(QString::fromUtf8(reading), {});
        QApplication::sendEvent(box, &composing);
        QInputMethodEvent confirming;
        confirming.setCommitString(QString::fromUtf8(confirmed));
        QApplication::sendEvent(box, &confirming);
    };
    struct {
        const char *then, *reading, *message;
    } cases[] = {
        {"\xF0\x9F\x98\x80", "えがお", "'\xF0\x9F\x98\x80'を含んだ業者名は登録できません。"}, // an emoji
        {"?", "", kForbidden},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.message);
        frmInNewCo dialog;
        dialog.show();
        type(dialog.imSekou, "すずき", "鈴木");
        // The case's text is appended to "鈴木". The "?" case composes an empty reading, so the
        // reading box should stay "すずき".
        type(dialog.imSekou, c.reading, c.then);
        ui::ScopedMsgBoxResponder answer([](const ui::MsgBoxCall &) { return ui::vbOK; });
        dialog.Toolbar1->Click("OK");
        // One refusal message, and neither box is cleared or trimmed by it.
        EXPECT_EQ(ui::MsgBoxCalls().size(), 1u);
        EXPECT_EQ(dialog.imSekou->Text(), std::string("鈴木") + c.then);
        EXPECT_EQ(dialog.imFurigana->Text(), std::string("すずき") + c.reading);
    }
}

TEST_F(RegisterDialogs, ARowThatCannotBeWrittenTakesItsNewFolderAway)
{
    // The trigger makes every insert into the register fail, so the dialog's row write fails after
    // its folder is made.
    common.PhotoDb->Execute(
        "create trigger refuse before insert on 管理情報MS begin select raise(abort, 'refused'); end");
    frmInNewCo dialog;
    dialog.show();
    // In this mode, ending the program throws ProgramEnded instead of quitting, so the test can
    // check what was left behind.
    ui::ScopedEndProgramTestMode endMode;
    EXPECT_THROW(Press(dialog, "鈴木組", "すずき"), ui::ProgramEnded);
    // The folder made for the refused row has been removed again.
    EXPECT_FALSE(std::filesystem::exists(photoRoot() / "鈴木組"));
}

TEST_F(RegisterDialogs, TakeOverIsOfferedOnlyWithTheQualityDatabaseFolder)
{
    for (const std::string folder : {"", "/srv/qc"}) {
        common.NKdbH = folder;
        frmInNewCo dialog;
        dialog.show();
        // The INPUT button is enabled only when NKdbH holds a folder.
        EXPECT_EQ(dialog.Toolbar1->ButtonEnabled("INPUT"), !folder.empty());
    }
}

// Fixture with 山田建設 registered with fixed dates and two works (three rows under its folder), 佐藤工務店
// beside it, and the selection window showing with a grid cell chosen.
class RenameDialog : public RegisterDialogs
{
  protected:
    void SetUp() override
    {
        RegisterDialogs::SetUp();
        AddConstructorRow(0, "山田建設", "やまだ", "20240101", "20240102");
        AddWorkRow(0, 1, "山田建設", "A工事");
        AddWorkRow(0, 2, "山田建設", "B工事");
        MakeFolder("山田建設/A工事", 2);
        AddConstructorRow(1, "佐藤工務店", "さとう");
        MakeFolder("佐藤工務店");
        hub_ = &SelectCoWindow();
        hub_->show();
        hub_->SS->SetCol(1);
        hub_->SS->SetRow(2); // 山田建設 lists after 佐藤工務店
        hub_->SS->SetActiveCell();
    }
    frmSelectCo *hub_ = nullptr;
};

TEST_F(RenameDialog, OpensWithTheNameAndReadingForEditing)
{
    frmInEditCo dialog("山田建設");
    dialog.show();
    EXPECT_EQ(dialog.windowTitle().toStdString(), "山田建設の名称変更");
    EXPECT_EQ(dialog.imSekou->Text(), "山田建設");
    // The reading is stored as hiragana but shown in half-width katakana for editing.
    EXPECT_EQ(dialog.imFurigana->Text(), "ﾔﾏﾀﾞ");
}

TEST_F(RenameDialog, RenamesTheFolderAndEveryRowOfTheConstructor)
{
    frmInEditCo dialog("山田建設");
    dialog.show();
    // Only the name changes; the reading is handed back as the dialog showed it.
    EXPECT_TRUE(Press(dialog, "O'Brien's 工事", dialog.imFurigana->Text()).empty());
    EXPECT_FALSE(std::filesystem::exists(photoRoot() / "山田建設"));
    // The files under the old folder move with it to the new name.
    EXPECT_EQ(std::filesystem::file_size(photoRoot() / "O'Brien's 工事" / "A工事" / "P1.jpg"), 1u);
    EXPECT_TRUE(Rows("山田建設").empty());
    const std::vector<Row> rows = Rows("O'Brien's 工事");
    ASSERT_EQ(rows.size(), 3u);
    // The constructor's row keeps its created date and gets today as its updated date.
    EXPECT_EQ(rows[0], (Row{0, "O'Brien's 工事", "20240101", today, "やまだ"}));
    // The works' rows keep their own dates and readings.
    EXPECT_EQ(rows[1], (Row{0, "O'Brien's 工事", "20240101", "20240101", ""}));
    EXPECT_FALSE(dialog.isVisible());
}

// The dialog's own current name is refused as well as names held by other rows.
TEST_F(RenameDialog, RefusesTheNameItHasAndNamesTheRegisterHolds)
{
    AddConstructorRow(2, "消えた組", "きえた");
    struct {
        const char *name, *message;
    } cases[] = {
        {"山田建設", "同じフォルダ名が存在します。"},
        {"佐藤工務店", "同じフォルダ名が存在します。"},
        {"456", "数字のみのフォルダ名に変更できません。"},
        {"山田/建設", kForbidden},
        {"", "施工者名を入力してください。"},
        {"消えた組", "消えた組は存在します。別の名前で登録してください。"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        frmInEditCo dialog("山田建設");
        dialog.show();
        // Each refusal gives exactly one message; after all the cases, the folder and its three
        // rows are still in place.
        EXPECT_EQ(Press(dialog, c.name, "ﾔﾏﾀﾞ"), std::vector<std::string>{c.message});
    }
    EXPECT_TRUE(std::filesystem::is_directory(photoRoot() / "山田建設"));
    EXPECT_EQ(Rows("山田建設").size(), 3u);
}

TEST_F(RenameDialog, ARowWithoutRegisterNumberOpensTheNewConstructorDialog)
{
    // Row 5 of the grid is a row without a register number, as the test's name states.
    hub_->SS->SetRow(5);
    hub_->SS->SetActiveCell();
    // A no-op responder records each modal window opened without acting on it, so the test sees
    // that the new constructor dialog was opened in place of editing.
    ui::ScopedModalResponder windows([](QDialog &) {});
    frmInEditCo dialog("山田建設");
    dialog.show();
    EXPECT_EQ(windows.Shown(), std::vector<std::string>{"frmInNewCo"});
    EXPECT_EQ(dialog.imSekou->Text(), "");
}

TEST_F(RenameDialog, ARenameTheRegisterRefusesKeepsTheOldFolderName)
{
    // The trigger makes every update of the register fail, so the rename reaches the rows after
    // the folder step.
    common.PhotoDb->Execute(
        "create trigger refuse before update on 管理情報MS begin select raise(abort, 'refused'); end");
    frmInEditCo dialog("山田建設");
    dialog.show();
    ui::ScopedEndProgramTestMode endMode;
    EXPECT_THROW(Press(dialog, "鈴木組", "すずき"), ui::ProgramEnded);
    // The folder is back under its old name with its contents, and no folder with the new name
    // remains.
    EXPECT_TRUE(std::filesystem::is_directory(photoRoot() / "山田建設" / "A工事"));
    EXPECT_FALSE(std::filesystem::exists(photoRoot() / "鈴木組"));
    EXPECT_EQ(Rows("山田建設").size(), 3u);
}

} // namespace
