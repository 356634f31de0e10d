// The constructor search: the dialog's searches, their repeat on the hub's "検索" tab, and the
// reading collected while a name is typed.
#include "main/hub/ConstructorSearch.h"
#include "main/hub/frmSearch.h"
#include "main/hub/frmSelectCo.h"

#include "tests/main/core/TestInstallation.h"

#include "platform/ui/ui.h"

#include <QTest>

namespace
{

// Five register rows are added but only four get a folder; the second MakeFolder call on 山田建設 is
// why that name lists 2 in column 2 while the others list 0.
class ConstructorSearch : public TestInstallation
{
  protected:
    void SetUp() override
    {
        TestInstallation::SetUp();
        // Each row's date is passed as both of AddConstructorRow's date arguments, so column 5 of
        // a search shows it unchanged, e.g. 20240105.
        struct {
            long sno;
            const char *folder, *reading, *created;
        } rows[] = {
            {0, "山田建設", "やまだけんせつ", "20240105"},
            {1, "山本組", "やまもとぐみ", "20230301"},
            {2, "佐藤工務店", "さとうこうむてん", "20220707"},
            {3, "O'Brien's 工事", "おぶらいえん", "20210101"},
        };
        for (const auto &r : rows) {
            AddConstructorRow(r.sno, r.folder, r.reading, r.created, r.created);
            MakeFolder(r.folder);
        }
        // Its reading starts with やま, yet no case lists it: the "やま" search finds two rows, not
        // three, because a row is listed only when its folder exists.
        AddConstructorRow(4, "消えた組", "やまぐみ"); // its folder is gone
        MakeFolder("山田建設", 2);
    }
    void TearDown() override
    {
        // The hub window is unloaded before the installation it reads is torn down.
        UnloadSelectCoWindow();
        TestInstallation::TearDown();
    }
    // Reads columns 1, 2 and 5 of every data row, from grid row 1 up to DataRowCnt, giving rows
    // such as {"山田建設", "2", "20240105"}.
    std::vector<std::vector<std::string>> Listed()
    {
        ui::Grid &grid = *SelectCoWindow().SS;
        std::vector<std::vector<std::string>> rows;
        for (int row = 1; row <= grid.DataRowCnt(); ++row) {
            std::vector<std::string> cells;
            for (int col : {1, 2, 5})
                cells.push_back((grid.SetCol(col), grid.SetRow(row), grid.Text()));
            rows.push_back(cells);
        }
        return rows;
    }
};

using Rows = std::vector<std::vector<std::string>>;

// All cases run one after another on the same open hub, so each expected list must be the whole
// listing. The last case, with no terms, shows the reading order: おぶらいえん, さとうこうむてん, やまだけんせつ,
// やまもとぐみ.
TEST_F(ConstructorSearch, FindsByNameAndReadingInReadingOrder)
{
    SelectCoWindow().show();
    struct {
        const char *name, *reading;
        Rows listed;
    } cases[] = {
        {"山", "", {{"山田建設", "2", "20240105"}, {"山本組", "0", "20230301"}}},
        {"", "やま", {{"山田建設", "2", "20240105"}, {"山本組", "0", "20230301"}}},
        // A reading is found however it is typed: in katakana, in half-width katakana, or as
        // the rename dialog shows it.
        {"", "ヤマ", {{"山田建設", "2", "20240105"}, {"山本組", "0", "20230301"}}},
        {"", "ﾔﾏ", {{"山田建設", "2", "20240105"}, {"山本組", "0", "20230301"}}},
        {"", "ﾔﾏﾀﾞｹﾝｾﾂ", {{"山田建設", "2", "20240105"}}},
        {"", "ｸﾞﾐ", {{"山本組", "0", "20230301"}}},
        {"山", "もと", {{"山本組", "0", "20230301"}}},
        {"'Brien", "", {{"O'Brien's 工事", "0", "20210101"}}},
        {"?藤*", "", {{"佐藤工務店", "0", "20220707"}}}, // wildcards typed act as wildcards
        {"",
         "",
         {{"O'Brien's 工事", "0", "20210101"},
          {"佐藤工務店", "0", "20220707"},
          {"山田建設", "2", "20240105"},
          {"山本組", "0", "20230301"}}},
    };
    // Every message box is answered OK; the check after the loop expects none to have been shown,
    // because each case finds at least one row.
    ui::ScopedMsgBoxResponder answer([](const ui::MsgBoxCall &) { return ui::vbOK; });
    for (const auto &c : cases) {
        // The trace label joins the two terms with a slash, e.g. "/ﾔﾏ" or "山/もと".
        SCOPED_TRACE(std::string(c.name) + "/" + c.reading);
        CO_SEARCH(c.name, c.reading);
        EXPECT_EQ(Listed(), c.listed);
        // The window keeps the terms exactly as typed, half-width or wildcard included, not as
        // they were matched.
        EXPECT_EQ(SelectCoWindow().SearchName, c.name);
        EXPECT_EQ(SelectCoWindow().SearchKana, c.reading);
    }
    EXPECT_TRUE(ui::MsgBoxCalls().empty());
}

// A search that finds nothing shows one message and leaves the earlier result and terms in place.
TEST_F(ConstructorSearch, ANoFindKeepsTheListAndTheTerms)
{
    SelectCoWindow().show();
    ui::ScopedMsgBoxResponder answer([](const ui::MsgBoxCall &) { return ui::vbOK; });
    CO_SEARCH("佐藤", "");
    CO_SEARCH("鈴木", "");
    // Only the "鈴木" search finds nothing, so exactly one box is expected.
    ASSERT_EQ(ui::MsgBoxCalls().size(), 1u);
    EXPECT_EQ(ui::MsgBoxCalls()[0].text, "施工者データはありませんでした。");
    EXPECT_EQ(Listed(), (Rows{{"佐藤工務店", "0", "20220707"}}));
    // SearchName still holds "佐藤", not the "鈴木" of the search that failed.
    EXPECT_EQ(SelectCoWindow().SearchName, "佐藤");
}

TEST_F(ConstructorSearch, TheSearchTabRepeatsTheLastSearchWithDatesShown)
{
    frmSelectCo &hub = SelectCoWindow();
    hub.show();
    ui::ScopedMsgBoxResponder answer([](const ui::MsgBoxCall &) { return ui::vbOK; });
    CO_SEARCH("", "やま");
    // Tab 1 lists everything first, so the rows expected after tab 12 can only come from repeating
    // the "やま" search.
    hub.TabStrip1->ClickTab(1);
    hub.TabStrip1->ClickTab(12);
    // The same dates that CO_SEARCH lists as 20240105 show here as 2024/01/05.
    EXPECT_EQ(Listed(), (Rows{{"山田建設", "2", "2024/01/05"}, {"山本組", "0", "2023/03/01"}}));
}

TEST_F(ConstructorSearch, AWorkFolderWithoutItsRowIsNamedInEverySearch)
{
    // The folder 古い現場 has no work row in the register.
    MakeFolder("佐藤工務店/古い現場");
    SelectCoWindow().show();
    ui::ScopedMsgBoxResponder answer([](const ui::MsgBoxCall &) { return ui::vbOK; });
    CO_SEARCH("佐藤", "");
    CO_RELOAD();
    // Both the search and the reload name the missing work, one box each; index 1 is the reload's.
    ASSERT_EQ(ui::MsgBoxCalls().size(), 2u);
    EXPECT_EQ(ui::MsgBoxCalls()[1].text,
              "エラー:管理情報MSに該当施工者(佐藤工務店)、工事名(古い現場)が存在しません。");
    // The unregistered work still leaves its constructor listed.
    EXPECT_EQ(Listed().size(), 1u);
}

TEST_F(ConstructorSearch, TheDialogSearchesThroughItsToolbarAndStaysOpen)
{
    frmSelectCo &hub = SelectCoWindow();
    hub.show();
    // The responder types 山田, presses OK and checks that the dialog stays shown, then presses END,
    // which hides it; the hub's state is checked once the dialog is gone.
    ui::ScopedModalResponder windows([](QDialog &window) {
        auto &search = static_cast<frmSearch &>(window);
        EXPECT_EQ(search.windowTitle().toStdString(), "検索画面");
        search.imText1->SetText("山田");
        search.Toolbar1->Click("OK");
        EXPECT_TRUE(search.isVisible());
        search.Toolbar1->Click("END");
        EXPECT_FALSE(search.isVisible());
    });
    hub.Toolbar1->Click("Search");
    // After the dialog's search the hub is on tab 12, with tab 1 no longer highlighted.
    EXPECT_EQ(hub.TabStrip1->SelectedIndex(), 12);
    EXPECT_TRUE(hub.TabStrip1->Highlighted(12));
    EXPECT_FALSE(hub.TabStrip1->Highlighted(1));
    EXPECT_EQ(Listed(), (Rows{{"山田建設", "2", "20240105"}}));
}

TEST_F(ConstructorSearch, TheReadingFollowsTheTypedName)
{
    frmSearch search;
    search.show();
    std::string piece = "やま";
    search.imText1->SetText("山");
    // Each piece of reading is passed after the name text it belongs to: "やま" after 山, then "だ"
    // after 山田, giving "やまだ".
    search.imText1->onReadingString(piece);
    piece = "だ";
    search.imText1->SetText("山田");
    search.imText1->onReadingString(piece);
    EXPECT_EQ(search.imText2->Text(), "やまだ");

    QTest::keyClick(search.imText1, Qt::Key_Backspace, Qt::ShiftModifier);
    EXPECT_EQ(search.imText2->Text(), "やまだ") << "Shift+Backspace leaves the reading";
    // Plain Backspace takes 田 off 山田 and the reading drops back to the "やま" collected for 山.
    QTest::keyClick(search.imText1, Qt::Key_Backspace);
    EXPECT_EQ(search.imText2->Text(), "やま");
    search.imText1->SetText("");
    // With the name cleared, a typed key leaves the reading empty.
    QTest::keyClick(search.imText1, Qt::Key_A);
    EXPECT_EQ(search.imText2->Text(), "");
}

} // namespace
