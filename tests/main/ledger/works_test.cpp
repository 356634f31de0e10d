// Works made, renamed and deleted from the tree: folders and register rows together, refused
// names, the history, and the open ledger after a rename or a deletion.
#include "EditorFixture.h"

#include "main/ledger/EditorKeys.h"

#include "platform/text/text.h"

#include <QLineEdit>

namespace
{

// The name a new work takes before it is typed over: the prefix plus the fixed clock's 2026-03-04
// 10:00:00, written 20260304-100000.
const std::string proposed = "新しい現場20260304-100000";

// Constructor 1 has rows for A工事, B工事 and 古い工事 at kno 1, 2 and 5, but folders only for the first
// two. Constructor 2 has no works.
class Works : public EditorTest
{
  protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        text::setFixedNow(text::DateTime{{2026, 3, 4}, 10, 0, 0});
        AddConstructorRow(1, "O'Brien's 建設", "おぶらいえん");
        AddWorkRow(1, 1, "O'Brien's 建設", "A工事");
        AddWorkRow(1, 2, "O'Brien's 建設", "B工事");
        AddWorkRow(1, 5, "O'Brien's 建設", "古い工事"); // deleted long ago, its row kept
        AddConstructorRow(2, "鈴木組", "すずき");
        MakePhotos("O'Brien's 建設/A工事", 3);
        MakePhotos("O'Brien's 建設/B工事", 2);
        AddLedgerSlot(1, 1, 1, "P01.jpg");
        AddDetail(1, 1, "P02.jpg", "x");
        AddDetail(1, 2, "P01.jpg", "y");
        Open("O'Brien's 建設");
    }
    void TearDown() override
    {
        text::setFixedNow(std::nullopt);
        EditorTest::TearDown();
    }
    // The label edit is a QLineEdit child of the tree's viewport, and this returns null when no
    // edit is open.
    QLineEdit *LabelEditor() const { return editor_->Tree().TreeView1->viewport()->findChild<QLineEdit *>(); }
    // Types `name` into the open label edit and ends it with Return (or Escape).
    void Type(const std::string &name, bool escape = false)
    {
        QLineEdit *line = LabelEditor();
        ASSERT_NE(line, nullptr);
        line->setText(QString::fromStdString(name));
        QTest::keyClick(line, escape ? Qt::Key_Escape : Qt::Key_Return);
        QApplication::processEvents(); // Return ends the edit through a queued call
        // The closed editor goes now, so that the next edit's is the one found.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Works of constructor 1 as "kno:folder" in kno order, including the row kept for 古い工事.
    std::vector<std::string> WorkRows()
    {
        std::vector<std::string> rows;
        auto rs = common.PhotoDb->OpenRecordset(
            "select kno, 工事名フォルダ from 管理情報MS where sno = 1 and kno > 0 order by kno");
        for (; !rs->Eof(); rs->MoveNext())
            rows.push_back(std::to_string(rs->Fields("kno").AsLong()) + ":" +
                           rs->Fields("工事名フォルダ").AsText());
        return rows;
    }
    long Count(const std::string &sql)
    {
        auto rs = common.PhotoDb->OpenRecordset(sql);
        return rs->Fields(0).AsLong();
    }
    std::filesystem::path Ctor() const { return photoRoot() / "O'Brien's 建設"; }
};

TEST_F(Works, ANewWorkIsMadeUnderItsConstructorWithTheNextKnoAndTakesTheTypedName)
{
    ui::ScopedMsgBoxResponder answers([](const ui::MsgBoxCall &) { return ui::vbOK; });
    editor_->Tree().TreeView1->SelectNode("O'Brien's 建設\\A工事"); // a work selected: made beside it
    // NewCo makes the folder and the row before the edit opens. With kno 1, 2 and 5 taken, the
    // next is 6, one past the highest, not the gap at 3.
    PressKey("NewCo");
    // Created under the proposed name as the edit starts.
    EXPECT_TRUE(std::filesystem::is_directory(Ctor() / proposed));
    EXPECT_EQ(WorkRows().back(), "6:" + proposed);
    EXPECT_EQ(editor_->Tree().TreeView1->SelectedKey(), "O'Brien's 建設\\" + proposed);
    // The typed name has spaces before and after it, and the folder and the row take it trimmed to
    // O'Hara's 工事.
    Type("  O'Hara's 工事 ");
    EXPECT_FALSE(std::filesystem::exists(Ctor() / proposed));
    EXPECT_TRUE(std::filesystem::is_directory(Ctor() / "O'Hara's 工事"));
    EXPECT_EQ(WorkRows().back(), "6:O'Hara's 工事");
    EXPECT_TRUE(editor_->Tree().TreeView1->HasNode("O'Brien's 建設\\O'Hara's 工事"));
    EXPECT_EQ(ui::MsgBoxCalls().size(), 1u); // the question alone
    EXPECT_EQ(editor_->Tree().RenameMode, 0);
}

TEST_F(Works, EndingTheEditUnchangedOrWithEscapeKeepsTheProposedNameSilently)
{
    ui::ScopedMsgBoxResponder answers([](const ui::MsgBoxCall &) { return ui::vbOK; });
    editor_->Tree().TreeView1->SelectNode("O'Brien's 建設");
    PressKey("NewCo");
    // Typing the proposed name back unchanged keeps it. A second NewCo one second later proposes
    // the name ending 100001, and Escape keeps that one.
    Type(proposed);
    text::setFixedNow(text::DateTime{{2026, 3, 4}, 10, 0, 1});
    PressKey("NewCo");
    Type("whatever", true);
    EXPECT_TRUE(std::filesystem::is_directory(Ctor() / proposed));
    EXPECT_TRUE(std::filesystem::is_directory(Ctor() / "新しい現場20260304-100001"));
    // Three old rows plus two new ones make five.
    EXPECT_EQ(WorkRows().size(), 5u);
    EXPECT_EQ(ui::MsgBoxCalls().size(), 2u); // the two questions
}

TEST_F(Works, RefusedNamesLeaveNoFolderAndNoRowAndEndTheRename)
{
    struct Case {
        std::string name, message;
    };
    // Each refused name must produce exactly one message. The causes are a forbidden character, a
    // name over the length limit, a character CP932 cannot hold, a name in the register history
    // (古い工事 has a row and no folder), or a folder already on disk without a row.
    const std::vector<Case> cases{
        {"a/b", "'\\''?''!'';'':''>''<''*''/''|'','を含んだ業者名は登録できません。"},
        {"x:y", "'\\''?''!'';'':''>''<''*''/''|'','を含んだ業者名は登録できません。"},
        {"..", "'\\''?''!'';'':''>''<''*''/''|'','を含んだ業者名は登録できません。"},
        {".hidden", "'\\''?''!'';'':''>''<''*''/''|'','を含んだ業者名は登録できません。"},
        {std::string(300, 'x'), "現場名が長すぎるため、フォルダを作成できません。"},
        {"山田\xF0\x9F\x98\x80工事", "'\xF0\x9F\x98\x80'を含んだ業者名は登録できません。"}, // an emoji
        {"\xF0\xA0\xAE\xB7野家", "'\xF0\xA0\xAE\xB7'を含んだ業者名は登録できません。"},     // 𠮷
        {"古い工事", "同じ現場フォルダ名が履歴に存在します。違うフォルダ名に変更してください。"},
        {"B工事", "同じ現場フォルダ名が履歴に存在します。違うフォルダ名に変更してください。"},
        {"外で作った", "同じ現場フォルダ名が存在します"},
    };
    // A folder made outside the editor, with a file inside, shows that the refused rename neither
    // takes it over nor removes it.
    std::filesystem::create_directory(Ctor() / "外で作った");
    std::ofstream(Ctor() / "外で作った" / "keep.txt") << "k";
    ui::ScopedMsgBoxResponder answers([](const ui::MsgBoxCall &) { return ui::vbOK; });
    for (const Case &c : cases) {
        editor_->Tree().TreeView1->SelectNode("O'Brien's 建設\\A工事");
        editor_->Tree().opGenbaEdit_Click();
        // Each case opens a fresh label edit with RenameMode at 1.
        EXPECT_EQ(editor_->Tree().RenameMode, 1);
        ui::ClearMsgBoxCalls();
        Type(c.name);
        ASSERT_EQ(ui::MsgBoxCalls().size(), 1u) << c.name;
        EXPECT_EQ(ui::MsgBoxCalls()[0].text, c.message) << c.name;
        EXPECT_EQ(editor_->Tree().RenameMode, 0);
        // After each refusal A工事 keeps its folder, and the rows stay as set up.
        EXPECT_TRUE(std::filesystem::is_directory(Ctor() / "A工事"));
        EXPECT_EQ(WorkRows(), (std::vector<std::string>{"1:A工事", "2:B工事", "5:古い工事"}));
    }
    EXPECT_TRUE(std::filesystem::exists(Ctor() / "外で作った" / "keep.txt"));
    // After a refused rename a new work is made as usual.
    editor_->Tree().TreeView1->SelectNode("O'Brien's 建設");
    editor_->Tree().opNewgenba_Click();
    EXPECT_EQ(WorkRows().back(), "6:" + proposed);
}

// A name CP932 cannot hold would make every backup refuse the whole constructor later.
TEST_F(Works, ANewWorksNameCp932CannotHoldIsRefusedAndTheProposedNameStays)
{
    ui::ScopedMsgBoxResponder answers([](const ui::MsgBoxCall &) { return ui::vbOK; });
    editor_->Tree().TreeView1->SelectNode("O'Brien's 建設");
    // The new work is made under the proposed name before anything is typed.
    PressKey("NewCo");
    ui::ClearMsgBoxCalls();
    Type("現場\xF0\x9F\x98\x80");
    ASSERT_EQ(ui::MsgBoxCalls().size(), 1u);
    EXPECT_EQ(ui::MsgBoxCalls()[0].text, "'\xF0\x9F\x98\x80'を含んだ業者名は登録できません。");
    // The refusal keeps the proposed folder and its kno 6 row rather than removing the new work.
    EXPECT_TRUE(std::filesystem::is_directory(Ctor() / proposed));
    EXPECT_EQ(WorkRows().back(), "6:" + proposed);
}

TEST_F(Works, RenamingTheOpenWorkMovesTheLedgerWithItAndAnotherWorkLeavesItAlone)
{
    // A工事 is opened, so renaming B工事 must leave the opened work's name alone.
    Click("O'Brien's 建設\\A工事");
    editor_->Tree().TreeView1->SelectNode("O'Brien's 建設\\B工事");
    editor_->Tree().opGenbaEdit_Click();
    Type("B2");
    EXPECT_EQ(editor_->Pages().OpenWork, "A工事");
    EXPECT_TRUE(std::filesystem::is_directory(Ctor() / "B2"));
    editor_->Tree().TreeView1->SelectNode("O'Brien's 建設\\A工事");
    editor_->Tree().opGenbaEdit_Click();
    // Renaming the opened work updates both OpenWork and the opened node key.
    Type("A2");
    EXPECT_EQ(editor_->Pages().OpenWork, "A2");
    EXPECT_EQ(editor_->OpenedNodeKey(), "O'Brien's 建設\\A2");
    editor_->Pages().LedgerSlotFiles[2] = "P02.jpg";
    PressKey("Hozon");
    // The save lands on kno 1, the row whose folder name is now A2.
    EXPECT_EQ(StoredLedger(1, 1), (std::vector<std::string>{"1:P01.jpg", "2:P02.jpg"}));
    EXPECT_EQ(WorkRows(), (std::vector<std::string>{"1:A2", "2:B2", "5:古い工事"}));
}

TEST_F(Works, ConstructorsAndTheBoxAreNeitherRenamedNorDeleted)
{
    ui::ScopedMsgBoxResponder answers([](const ui::MsgBoxCall &) { return ui::vbOK; });
    // Each key gets both a rename and a delete. All four calls must refuse with a message and open
    // no label edit.
    for (const std::string key : {"O'Brien's 建設", "未整理BOX"}) {
        editor_->Tree().TreeView1->SelectNode(key);
        editor_->Tree().opGenbaEdit_Click();
        editor_->Tree().opGenbaDel_Click();
    }
    std::vector<std::string> texts;
    for (const auto &call : ui::MsgBoxCalls())
        texts.push_back(call.text);
    EXPECT_EQ(texts, (std::vector<std::string>{
                         "施工者フォルダは変更できません。", "施工者フォルダは削除できません",
                         "施工者フォルダは変更できません。", "施工者フォルダは削除できません"}));
    EXPECT_EQ(LabelEditor(), nullptr);
}

TEST_F(Works, DeletingAWorkAsksTwiceThenTakesFolderLedgerAndDetailsButKeepsItsRow)
{
    // Cancelling at the first question, and then at the second, must each leave A工事's files in
    // place.
    for (int cancelAt : {1, 2}) {
        int asked = 0;
        ui::ScopedMsgBoxResponder answers([&](const ui::MsgBoxCall &call) {
            EXPECT_EQ(call.title, "現場フォルダ削除");
            return ++asked == cancelAt ? ui::vbCancel : ui::vbOK;
        });
        ChooseInTreeMenu("O'Brien's 建設\\A工事", "opGenbaDel");
        EXPECT_TRUE(std::filesystem::exists(Ctor() / "A工事" / "P01.jpg"));
    }
    // A工事 is opened and a change is left unsaved before the work is deleted.
    Click("O'Brien's 建設\\A工事");
    editor_->Pages().LedgerSlotFiles[3] = "P03.jpg";
    editor_->Pages().LedgerDirty = 1;
    ui::ScopedMsgBoxResponder answers([](const ui::MsgBoxCall &) { return ui::vbOK; });
    ChooseInTreeMenu("O'Brien's 建設\\A工事", "opGenbaDel");
    EXPECT_FALSE(std::filesystem::exists(Ctor() / "A工事"));
    EXPECT_TRUE(std::filesystem::exists(Ctor() / "B工事" / "P01.jpg"));
    // The ledger and detail rows of kno 1 go, B工事's detail row (kno 2) stays, and the constructor
    // row takes the fixed date.
    EXPECT_EQ(Count("select count(*) from アルバムDT where sno = 1 and kno = 1"), 0);
    EXPECT_EQ(Count("select count(*) from 写真詳細DT where sno = 1 and kno = 1"), 0);
    EXPECT_EQ(Count("select count(*) from 写真詳細DT where sno = 1 and kno = 2"), 1);
    EXPECT_EQ(Count("select count(*) from 管理情報MS where sno = 1 and kno = 0 and 更新日付 = '20260304'"),
              1);
    // Every register row stays, A工事's among them.
    EXPECT_EQ(WorkRows(), (std::vector<std::string>{"1:A工事", "2:B工事", "5:古い工事"}));
    EXPECT_FALSE(editor_->Tree().TreeView1->HasNode("O'Brien's 建設\\A工事"));
    // The open work went: nothing of its ledger is left to save.
    EXPECT_EQ(editor_->Pages().LedgerDirty, 0);
    // Hozon after the deletion writes nothing, so the ledger table stays empty.
    PressKey("Hozon");
    EXPECT_EQ(Count("select count(*) from アルバムDT"), 0);
    // Its name stays in the history; the next work takes kno 6.
    editor_->Tree().TreeView1->SelectNode("O'Brien's 建設");
    editor_->Tree().opNewgenba_Click();
    // Typing A工事 is refused because of its history row, and the new work keeps kno 6 and the
    // proposed name.
    Type("A工事");
    EXPECT_EQ(ui::MsgBoxCalls().back().text,
              "同じ現場フォルダ名が履歴に存在します。違うフォルダ名に変更してください。");
    EXPECT_EQ(WorkRows().back(), "6:" + proposed);
}

} // namespace
