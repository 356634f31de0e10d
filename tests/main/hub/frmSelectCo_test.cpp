// The hub: its listings with their counts, the registration of folders made outside the
// program, the syllabary tabs, deletion, and where its commands lead.
#include "main/core/RegisterChanges.h"
#include "main/hub/frmInEditCo.h"
#include "main/hub/frmSelectCo.h"

#include "tests/main/core/TestInstallation.h"

#include "platform/text/text.h"
#include "platform/ui/ui.h"

#include <QDialog>

namespace
{

// Grid helpers address cells with 1-based columns and rows, where row 1 is the first data row.
class Hub : public TestInstallation
{
  protected:
    void TearDown() override
    {
        UnloadSelectCoWindow();
        TestInstallation::TearDown();
    }
    frmSelectCo &Open()
    {
        frmSelectCo &hub = SelectCoWindow();
        hub.show();
        return hub;
    }
    // Choosing the column and row before Text is needed: Text reads whichever cell was chosen
    // last.
    static std::string Cell(frmSelectCo &hub, int col, int row)
    {
        hub.SS->SetCol(col);
        hub.SS->SetRow(row);
        return hub.SS->Text();
    }
    // All seven columns of one row, in order.
    static std::vector<std::string> Row(frmSelectCo &hub, int row)
    {
        std::vector<std::string> cells;
        for (int col = 1; col <= 7; ++col)
            cells.push_back(Cell(hub, col, row));
        return cells;
    }
    static std::vector<std::string> Names(frmSelectCo &hub)
    {
        std::vector<std::string> names;
        for (int row = 1; row <= hub.SS->DataRowCnt(); ++row)
            names.push_back(Cell(hub, 1, row));
        return names;
    }
    // Makes the chosen cell active; the Del and EditCo buttons act on the active cell.
    static void Activate(frmSelectCo &hub, int row, int col = 1)
    {
        hub.SS->SetCol(col);
        hub.SS->SetRow(row);
        hub.SS->SetActiveCell();
    }
    // The where clause is appended as given, with its ? marks filled from params.
    long CountRows(const std::string &where, const db::Params &params = {})
    {
        auto rs =
            common.PhotoDb->OpenRecordset("select count(*) as n from 管理情報MS where " + where, params);
        return rs->Fields("n").AsLong();
    }
};

TEST_F(Hub, ListsEveryConstructorFolderWithItsCounts)
{
    AddConstructorRow(0, "山田建設", "やまだけんせつ", "20240105", "20240210");
    AddWorkRow(0, 1, "山田建設", "A工事");
    AddWorkRow(0, 2, "山田建設", "B工事");
    AddWorkRow(0, 3, "山田建設", "C工事");
    AddLedgerSlot(0, 1, 1, "P1.jpg");
    AddLedgerSlot(0, 1, 2, "P2.jpg");
    AddLedgerSlot(0, 3, 1, "P1.jpg");
    // The second argument of MakeFolder is the count that column 2 lists; here 4.
    MakeFolder("山田建設", 4);
    MakeFolder("山田建設/A工事", 2);
    MakeFolder("山田建設/B工事");
    MakeFolder("山田建設/C工事");
    // The unsorted box holds 7 files but is never listed.
    MakeFolder("未整理BOX", 7);

    frmSelectCo &hub = Open();
    EXPECT_EQ(Row(hub, 1),
              (std::vector<std::string>{"山田建設", "4", "3", "2", "2024/01/05", "2024/02/10", "0"}));
    EXPECT_EQ(hub.SS->DataRowCnt(), 1) << "the unsorted box has no row";
    EXPECT_EQ(hub.TabStrip1->SelectedIndex(), 1);
    EXPECT_TRUE(hub.TabStrip1->Highlighted(1));
}

TEST_F(Hub, RegistersFoldersMadeOutsideTheProgram)
{
    // Quotes and every other character a folder may hold are stored as they are.
    MakeFolder("O'Brien's 工事", 1);
    MakeFolder("佐藤工務店");
    MakeFolder("末尾 "); // a name ending in a blank is a folder of its own here
    const std::string today = text::formatYyyymmdd(text::today());

    frmSelectCo &hub = Open();
    // Only the unsorted box (sno -1) was registered: numbering starts at 0, in listing order.
    EXPECT_EQ(Row(hub, 1), (std::vector<std::string>{"O'Brien's 工事", "1", "0", "0", "",
                                                     text::formatSlashed(text::today()), "0"}));
    // Numbering follows listing order: the second row, 佐藤工務店, is numbered 1.
    EXPECT_EQ(Cell(hub, 7, 2), "1");
    // The trailing blank of "末尾 " is shown as ␣ in the cell.
    EXPECT_EQ(Row(hub, 3), (std::vector<std::string>{"末尾␣", "0", "0", "0", "",
                                                     text::formatSlashed(text::today()), "2"}));
    // The new row has kno 0, today in yyyymmdd form as both dates, and an empty reading.
    EXPECT_EQ(
        CountRows("施工者フォルダ名 = ? and kno = 0 and 作成日付 = ? and 更新日付 = ? and ふりがな = ''",
                  {"O'Brien's 工事", today, today}),
        1);

    // The next listing shows the 登録日 and registers nothing again.
    hub.TabStrip1->ClickTab(1);
    EXPECT_EQ(Cell(hub, 5, 1), text::formatSlashed(text::today()));
    // Four rows with kno 0: the unsorted box already registered plus the three folders, none added
    // twice.
    EXPECT_EQ(CountRows("kno = 0"), 4);
}

TEST_F(Hub, AnEmptyRegisterNumbersFromOne)
{
    // With even the unsorted box's row gone, the first folder registered is numbered 1 instead of
    // 0.
    common.PhotoDb->Execute("delete from 管理情報MS");
    MakeFolder("山田建設");
    frmSelectCo &hub = Open();
    EXPECT_EQ(Cell(hub, 7, 1), "1");
}

TEST_F(Hub, EachSyllabaryTabListsTheReadingsOfItsRow)
{
    struct Constructor {
        const char *folder, *reading;
    } constructors[] = {
        {"安藤組", "あんどうぐみ"},
        {"井上建設", "いのうえけんせつ"},
        {"加藤工業", "かとうこうぎょう"},
        {"佐藤工務店", "さとうこうむてん"},
        {"田中組", "たなかぐみ"},
        {"中村建設", "なかむらけんせつ"},
        {"橋本組", "はしもとぐみ"},
        {"松本建設", "まつもとけんせつ"},
        {"山田建設", "やまだけんせつ"},
        {"竜王組", "りゅうおうぐみ"},
        {"渡辺工務店", "わたなべこうむてん"},
        {"読み無し", ""},
        // Voiced kana are listed with their plain ones, and a reading kept in katakana of
        // either width with its hiragana.
        {"ガス工事", "がすこうじ"},
        {"パン工房", "ぱんこうぼう"},
        {"丸山組", "ﾏﾙﾔﾏｸﾞﾐ"},
        {"ヴィラ建設", "ゔぃらけんせつ"},
    };
    long sno = 0;
    for (const auto &c : constructors) {
        AddConstructorRow(sno++, c.folder, c.reading);
        MakeFolder(c.folder);
    }
    // 消えた組 has a reading but no folder, so it is on no tab at all.
    AddConstructorRow(sno++, "消えた組", "あおいぐみ"); // a register row without its folder

    frmSelectCo &hub = Open();
    // Indexed by tab minus one; the empty first entry is never read, as the loop starts at tab 2.
    // 読み無し, with no reading, is on no syllabary tab.
    const std::vector<std::vector<std::string>> expected = {
        {},
        {"安藤組", "井上建設", "ヴィラ建設"},
        {"加藤工業", "ガス工事"},
        {"佐藤工務店"},
        {"田中組"},
        {"中村建設"},
        {"橋本組", "パン工房"},
        {"松本建設", "丸山組"},
        {"山田建設"},
        {"竜王組"},
        {"渡辺工務店"},
    };
    for (int tab = 2; tab <= 11; ++tab) {
        SCOPED_TRACE(hub.TabStrip1->Caption(tab));
        hub.TabStrip1->ClickTab(tab);
        EXPECT_EQ(Names(hub), expected[std::size_t(tab - 1)]);
        EXPECT_TRUE(hub.TabStrip1->Highlighted(tab));
        // Each click moves the highlight off the tab clicked before.
        EXPECT_FALSE(hub.TabStrip1->Highlighted(tab - 1));
    }
    hub.TabStrip1->ClickTab(1);
    // Tab 1 lists all 16 folders, including 読み無し; 消えた組 is still missing.
    EXPECT_EQ(Names(hub).size(), 16u) << "every folder, with or without a reading";
}

TEST_F(Hub, DeleteRemovesTheFolderAndKeepsEveryRow)
{
    AddConstructorRow(0, "O'Brien's 工事", "おぶらいえん");
    AddWorkRow(0, 1, "O'Brien's 工事", "A工事");
    AddLedgerSlot(0, 1, 1, "P1.jpg");
    MakeFolder("O'Brien's 工事/A工事", 3);
    AddConstructorRow(1, "佐藤工務店", "さとう");
    MakeFolder("佐藤工務店");
    frmSelectCo &hub = Open();

    int asked = 0;
    // The first question is answered Cancel and every later one OK, and each must be the same
    // critical 業者削除 question.
    ui::ScopedMsgBoxResponder answer([&](const ui::MsgBoxCall &call) {
        ++asked;
        EXPECT_EQ(call.text, "削除してもよろしいですか?");
        EXPECT_EQ(call.title, "業者削除");
        EXPECT_EQ(call.icon, ui::vbCritical);
        return asked == 1 ? ui::vbCancel : ui::vbOK;
    });
    // Row 1 is O'Brien's 工事, which comes before 佐藤工務店 in the listing.
    Activate(hub, 1);
    hub.Toolbar1->Click("Del");
    EXPECT_TRUE(std::filesystem::exists(photoRoot() / "O'Brien's 工事")) << "cancelled";

    hub.Toolbar1->Click("Del");
    EXPECT_FALSE(std::filesystem::exists(photoRoot() / "O'Brien's 工事"));
    EXPECT_EQ(Names(hub), std::vector<std::string>{"佐藤工務店"});
    // The constructor row and its work row both stay, and so does the one アルバムDT row.
    EXPECT_EQ(CountRows("sno = 0"), 2);
    EXPECT_EQ(common.PhotoDb->OpenRecordset("select * from アルバムDT")->RecordCount(), 1);

    // An empty row deletes nothing and asks nothing.
    Activate(hub, 5);
    hub.Toolbar1->Click("Del");
    // Still 2: the empty row raised no question.
    EXPECT_EQ(asked, 2);
}

TEST_F(Hub, DeletesOnlyDirectChildrenOfThePhotoRoot)
{
    frmSelectCo &hub = Open();
    MakeFolder("外/中");
    ui::ScopedMsgBoxResponder answer([](const ui::MsgBoxCall &) { return ui::vbOK; });
    // A nested folder, the root's parent given through "..", and the app folder beside the root:
    // none is a direct child.
    for (const std::string &path : {(photoRoot() / "外" / "中").string(), (photoRoot() / "..").string(),
                                    (photoRoot().parent_path() / "app").string()}) {
        SCOPED_TRACE(path);
        // Cleared for each path, so every path must show exactly one box of its own.
        ui::ClearMsgBoxCalls();
        hub.DelFolder(path);
        ASSERT_EQ(ui::MsgBoxCalls().size(), 1u);
        EXPECT_EQ(ui::MsgBoxCalls()[0].text,
                  "'\\''?''!'';'':''>''<''*''/''|'','を含んだ業者名は登録できません。");
    }
    EXPECT_TRUE(std::filesystem::exists(photoRoot() / "外" / "中"));
    // The photo database in the app folder is still there after the attempt on that folder.
    EXPECT_TRUE(std::filesystem::exists(root_ / "app" / "Photo.mdb"));
}

TEST_F(Hub, EditCoNeedsANameCellAndOpensTheRightDialog)
{
    AddConstructorRow(0, "山田建設", "やまだ");
    MakeFolder("山田建設");
    frmSelectCo &hub = Open();

    ui::ScopedMsgBoxResponder answer([](const ui::MsgBoxCall &) { return ui::vbOK; });
    std::string editCoName;
    ui::ScopedModalResponder windows([&](QDialog &d) {
        // Only the rename dialog's name is kept; the other windows are merely recorded by Shown.
        if (auto *rename = dynamic_cast<frmInEditCo *>(&d))
            editCoName = rename->EditCoName;
    });
    // Column 2 of a row is not a name cell, so EditCo asks for a name and opens nothing.
    Activate(hub, 1, 2);
    hub.Toolbar1->Click("EditCo");
    ASSERT_EQ(ui::MsgBoxCalls().size(), 1u);
    EXPECT_EQ(ui::MsgBoxCalls()[0].text, "業者名を選択してください");

    Activate(hub, 1);
    hub.Toolbar1->Click("EditCo");
    EXPECT_EQ(editCoName, "山田建設");
    // Row 3 is empty, and EditCo there opens frmInNewCo, as the Shown list shows.
    Activate(hub, 3);
    hub.Toolbar1->Click("EditCo");
    hub.Toolbar1->Click("MS");
    EXPECT_EQ(windows.Shown(), (std::vector<std::string>{"frmInEditCo", "frmInNewCo", "frmMS"}));
}

// Activation lists again what a change of the register made since the list, and nothing else: a
// folder made outside the program waits for the next listing.
TEST_F(Hub, ActivationListsAgainAfterARegisterChange)
{
    frmSelectCo &hub = Open();
    MakeFolder("新しい組");
    hub.Form_Activate();
    // Without a register change, activation does not list again, so the new folder is not shown.
    EXPECT_EQ(hub.SS->DataRowCnt(), 0);
    NoteRegisterChange();
    hub.Form_Activate();
    // The listing after the change also picks up the folder made outside the program.
    EXPECT_EQ(Names(hub), std::vector<std::string>{"新しい組"});
}

TEST_F(Hub, EndClosesThePhotoDatabaseAndEndsTheProgram)
{
    frmSelectCo &hub = Open();
    // In this mode ending the program throws ProgramEnded instead of ending the process.
    ui::ScopedEndProgramTestMode endMode;
    EXPECT_THROW(hub.Toolbar1->Click("END"), ui::ProgramEnded);
    EXPECT_FALSE(common.PhotoDb->IsOpen());
}

TEST_F(Hub, AnUnreadablePhotoRootEndsThroughTheListingsErrorBox)
{
    std::filesystem::remove_all(photoRoot());
    ui::ScopedMsgBoxResponder answer([](const ui::MsgBoxCall &) { return ui::vbOK; });
    ui::ScopedEndProgramTestMode endMode;
    // The listing fails on the missing root, shows one box titled SS_SET, and then ends the
    // program.
    EXPECT_THROW(Open(), ui::ProgramEnded);
    ASSERT_EQ(ui::MsgBoxCalls().size(), 1u);
    EXPECT_EQ(ui::MsgBoxCalls()[0].title, "SS_SET");
}

} // namespace
