// The ledger page: slots filled by drops, hover feedback, refused drags, the page buttons and
// labels, the detail items, clearing a slot and the new page.
#include "EditorFixture.h"

#include "main/ledger/EditorKeys.h"

#include "platform/fs/fs.h"
#include "platform/text/text.h"

namespace
{

// Twelve photographs in the work, detail rows for all but P06, and slots 1 and 4 saved; each test
// starts with the work clicked and its ledger on page 1.
class LedgerSlots : public EditorTest
{
  protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        AddConstructorRow(1, "山田建設", "やまだ");
        AddWorkRow(1, 1, "山田建設", "A工事");
        MakePhotos("山田建設/A工事", 12);
        for (int i = 1; i <= 12; ++i) {
            char name[16];
            std::snprintf(name, sizeof name, "P%02d.jpg", i);
            // P06 is left without a detail row for the test of empty items.
            if (i != 6)
                AddDetail(1, 1, name, std::string("item of ") + name);
        }
        AddLedgerSlot(1, 1, 1, "P01.jpg");
        AddLedgerSlot(1, 1, 4, "P04.jpg");
        Open("山田建設");
        Click("山田建設\\A工事");
    }
};

TEST_F(LedgerSlots, ADropFillsTheSlotOfTheOpenPageInTheWorkingCopyOnly)
{
    frmKesmarDat &editor = *editor_;
    // Two clicks up from page 1 reach page 3, one past the two pages the saved slots fill.
    editor.Pages().CmdDaichouUp->click();
    editor.Pages().CmdDaichouUp->click();
    EXPECT_EQ(Text(editor.Pages().imDaichou), "台帳イメージ  3/2ﾍﾟｰｼﾞ");
    // Strip photograph 4, which is P05, goes into slot 2 of page 3; with three slots a page, that
    // is ledger slot (3 - 1) * 3 + 2 = 8.
    Drag(4, 2);
    EXPECT_EQ(editor.Pages().LedgerSlotFiles[8], "P05.jpg");
    EXPECT_EQ(editor_->Pages().SlotFile2, "P05.jpg");
    EXPECT_EQ(editor.Pages().PageSlotFiles[1], "P05.jpg");
    EXPECT_TRUE(editor.Pages().PicDaichou[1]->HasPicture());
    EXPECT_EQ(editor.Pages().LedgerDirty, 1);
    EXPECT_EQ(Text(editor.Pages().Label1[10]), "工種:item of P05.jpg");
    // The store still holds only the rows saved in SetUp.
    EXPECT_EQ(StoredLedger(1, 1), (std::vector<std::string>{"1:P01.jpg", "4:P04.jpg"}));

    // The same photograph in two slots stays in both.
    Drag(4, 3);
    EXPECT_EQ(editor.Pages().LedgerSlotFiles[8], "P05.jpg");
    EXPECT_EQ(editor.Pages().LedgerSlotFiles[9], "P05.jpg");
}

TEST_F(LedgerSlots, HoveringEmptiesTheSlotAndLeavingShowsItsPhotographAgain)
{
    frmKesmarDat &editor = *editor_;
    QWidget *from = editor.Strip().PicGazou[4];
    QWidget *slot1 = editor.Pages().PicDaichou[0];
    // The slot's centre in the strip picture's coordinates, because every mouse event below goes
    // to the strip picture.
    const QPoint over = from->mapFromGlobal(slot1->mapToGlobal(slot1->rect().center()));
    Mouse(from, QEvent::MouseButtonPress, {20, 20}, Qt::LeftButton, Qt::LeftButton);
    Mouse(from, QEvent::MouseMove, over, Qt::NoButton, Qt::LeftButton);
    // While the pointer is over it, the slot shows empty.
    EXPECT_FALSE(editor.Pages().PicDaichou[0]->HasPicture());
    EXPECT_EQ(editor.Pages().PageSlotFiles[0], "");
    Mouse(from, QEvent::MouseMove, {20, 20}, Qt::NoButton, Qt::LeftButton);
    EXPECT_TRUE(editor.Pages().PicDaichou[0]->HasPicture());
    EXPECT_EQ(editor.Pages().PageSlotFiles[0], "P01.jpg");
    // Released back at the start, nothing is dropped and the ledger stays unchanged.
    Mouse(from, QEvent::MouseButtonRelease, {20, 20}, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(editor.Pages().LedgerDirty, 0);
}

TEST_F(LedgerSlots, TheDragCarriesThePressedPhotographAndNeverOneOfTheSavedLedger)
{
    frmKesmarDat &editor = *editor_;
    Drag(0, 2); // P01 is in the saved ledger: no drag
    EXPECT_EQ(editor.Pages().LedgerSlotFiles[2], "");
    // A plain press selects strip photograph 6, which is P07; the control drag from 7 must carry
    // P08 instead.
    Press(6);
    Drag(7, 2, Qt::ControlModifier); // carries P08, not the P07 of the plain press
    EXPECT_EQ(editor.Pages().LedgerSlotFiles[2], "P08.jpg");
    Press(6);
    // Even with the control key, P04 from the saved ledger is refused.
    Drag(3, 3, Qt::ControlModifier); // P04 is in the saved ledger
    EXPECT_EQ(editor.Pages().LedgerSlotFiles[3], "");
}

TEST_F(LedgerSlots, PagesShowTheWorkingCopyWithItemsAndStayWithinTheLedger)
{
    frmKesmarDat &editor = *editor_;
    EXPECT_EQ(Text(editor.Pages().Label1[2]), "工種:item of P01.jpg");
    EXPECT_EQ(Text(editor.Pages().imDaichou), "台帳イメージ  1/2ﾍﾟｰｼﾞ");
    // Down from page 1 leaves the page at 1.
    editor.Pages().CmdDaichouDown->click();
    EXPECT_EQ(editor_->Selection().CurrentPage, 1);
    // A photograph without a detail row shows its picture with empty items.
    Drag(5, 3);
    EXPECT_TRUE(editor.Pages().PicDaichou[2]->HasPicture());
    EXPECT_EQ(Text(editor.Pages().Label1[16]), "");
    // Page 2 opens with ledger slot 4, which is P04, in its first place and nothing in its second.
    editor.Pages().CmdDaichouUp->click();
    EXPECT_EQ(editor.Pages().PageSlotFiles[0], "P04.jpg");
    EXPECT_FALSE(editor.Pages().PicDaichou[1]->HasPicture());
    // Back on page 1, the working copy still holds the P06 dropped into slot 3.
    editor.Pages().CmdDaichouDown->click();
    EXPECT_EQ(editor.Pages().PageSlotFiles[2], "P06.jpg");
    EXPECT_TRUE(editor.Pages().PicDaichou[2]->HasPicture());

    // Up stops at page 100; that page's third slot is ledger slot (100 - 1) * 3 + 3 = 300.
    for (int i = 0; i < 120; ++i)
        editor.Pages().CmdDaichouUp->click();
    EXPECT_EQ(editor_->Selection().CurrentPage, 100);
    Drag(8, 3);
    EXPECT_EQ(editor.Pages().LedgerSlotFiles[300], "P09.jpg");
    ui::ScopedMsgBoxResponder answers([](const ui::MsgBoxCall &) { return ui::vbOK; });
    // A new page past page 100 is refused with one message, and the page stays at 100.
    editor.Toolbar1->Click("NewDaichou");
    EXPECT_EQ(editor_->Selection().CurrentPage, 100);
    ASSERT_EQ(ui::MsgBoxCalls().size(), 1u);
}

TEST_F(LedgerSlots, ItemsComeThroughTheDisplayItemsWithTheEditorsWorkAndConstructor)
{
    // Rows 2 to 4 of the display items get flags 4, 5 and 1, which the expected labels show as
    // constructor, work and file date.
    common.PhotoDb->Execute(
        "update 表示項目MS set 項目名 = '施工者', タイトル表示 = 1, 内容表示 = 1, 属性FLG = 4"
        " where 行番号 = 2");
    common.PhotoDb->Execute(
        "update 表示項目MS set 項目名 = '現場', タイトル表示 = 1, 内容表示 = 1, 属性FLG = 5"
        " where 行番号 = 3");
    common.PhotoDb->Execute(
        "update 表示項目MS set 項目名 = '日付', タイトル表示 = 1, 内容表示 = 1, 属性FLG = 1"
        " where 行番号 = 4");
    files::setLastWriteDay(photoRoot() / "山田建設/A工事/P01.jpg", text::Date{2003, 8, 17});
    // The work is clicked again so the page reads the changed items and the new date.
    Click("山田建設\\A工事");
    EXPECT_EQ(Text(editor_->Pages().Label1[1]), "施工者:山田建設");
    EXPECT_EQ(Text(editor_->Pages().Label1[2]), "現場:A工事");
    EXPECT_EQ(Text(editor_->Pages().Label1[3]), "日付:2003/08/17");
}

// The new page is the last one: the label gives it as the page and as the page count.
TEST_F(LedgerSlots, ANewPageIsCountedInThePageLabel)
{
    struct Case {
        long lastSlot; // 0: an empty ledger
        long page;
        std::string label;
    };
    // The new page follows the page of the last filled slot, three slots a page: slot 7 or 9 is on
    // page 3, so the new page is 4, and an empty ledger gives page 1.
    const Case cases[] = {
        {0, 1, "台帳イメージ  1/1ﾍﾟｰｼﾞ"},
        {7, 4, "台帳イメージ  4/4ﾍﾟｰｼﾞ"},
        {9, 4, "台帳イメージ  4/4ﾍﾟｰｼﾞ"},
    };
    for (const Case &c : cases) {
        // Each case starts from an empty working copy.
        editor_->Pages().LedgerSlotFiles.fill("");
        if (c.lastSlot > 0)
            editor_->Pages().LedgerSlotFiles[c.lastSlot] = "P01.jpg";
        editor_->Pages().NewLedgerPage();
        EXPECT_EQ(editor_->Selection().CurrentPage, c.page) << c.lastSlot;
        EXPECT_EQ(Text(editor_->Pages().imDaichou), c.label) << c.lastSlot;
    }
}

TEST_F(LedgerSlots, ClearingASelectedSlotAndANewPageChangeOnlyTheWorkingCopy)
{
    frmKesmarDat &editor = *editor_;
    // Slot 1, which holds P01, is selected and cleared.
    editor.Pages().SelectSlot(1);
    editor.Pages().ClearSelectedSlot();
    EXPECT_EQ(editor.Pages().LedgerSlotFiles[1], "");
    EXPECT_FALSE(editor.Pages().PicDaichou[0]->HasPicture());
    EXPECT_EQ(Text(editor.Pages().Label1[2]), "");
    EXPECT_EQ(editor.Pages().LedgerDirty, 1);
    EXPECT_EQ(StoredLedger(1, 1).size(), 2u);

    // Slot 4, on page 2, is now the last filled slot, so the new page is 3.
    editor.Pages().NewLedgerPage();
    EXPECT_EQ(editor_->Selection().CurrentPage, 3); // after the page of slot 4
    EXPECT_EQ(Text(editor.Pages().imDaichou), "台帳イメージ  3/3ﾍﾟｰｼﾞ");

    // A strip photograph selected wins: no slot is cleared.
    editor.Pages().CmdDaichouDown->click();
    editor.Pages().CmdDaichouDown->click();
    editor.Pages().SelectSlot(1);
    // A control press selects strip photograph 2 while slot 1 is still selected.
    Press(2, Qt::ControlModifier);
    // Slot 1 is refilled so that a clear would show.
    editor.Pages().LedgerSlotFiles[1] = "P01.jpg";
    editor.Pages().ClearSelectedSlot();
    EXPECT_EQ(editor.Pages().LedgerSlotFiles[1], "P01.jpg");

    ui::ScopedMsgBoxResponder answers([](const ui::MsgBoxCall &) { return ui::vbOK; });
    // Leaving the changed work asks to save, answered OK; with the constructor open, the new page
    // is then refused.
    Click("山田建設");
    editor.Pages().NewLedgerPage();
    ASSERT_EQ(ui::MsgBoxCalls().size(), 2u); // the save question, then the refusal
    EXPECT_EQ(ui::MsgBoxCalls()[1].text, "台帳登録できません(山田建設)");
}

} // namespace

namespace
{

TEST_F(LedgerSlots, AClickOnAnyDetailLabelOfASlotSelectsThatSlot)
{
    // Both labels belong to the second slot; each round starts with slot 1 selected, so the press
    // must move the selection.
    for (int label : {8, 15}) {
        editor_->Pages().SelectSlot(1);
        Mouse(editor_->Pages().Label1[label], QEvent::MouseButtonPress, {3, 3}, Qt::LeftButton,
              Qt::LeftButton);
        Mouse(editor_->Pages().Label1[label], QEvent::MouseButtonRelease, {3, 3}, Qt::LeftButton,
              Qt::NoButton);
        EXPECT_EQ(editor_->Pages().PicDai[1]->BackColor(), editor::SelectionColour) << label;
        EXPECT_EQ(editor_->Pages().PicDai[0]->BackColor(), editor::White);
    }
}

} // namespace

namespace
{

TEST_F(LedgerSlots, OverTheTreeTheDropHighlightFollowsThePointer)
{
    frmKesmarDat &editor = *editor_;
    ui::KeyedTree *tree = editor.Tree().TreeView1;
    QTreeWidgetItem *node = tree->currentItem(); // the open work
    QWidget *from = editor.Strip().PicGazou[2];
    // The open work's row centre, mapped from the tree's viewport into the strip picture's
    // coordinates.
    const QPoint over =
        from->mapFromGlobal(tree->viewport()->mapToGlobal(tree->visualItemRect(node).center()));
    Mouse(from, QEvent::MouseButtonPress, {20, 20}, Qt::LeftButton, Qt::LeftButton);
    // A short move on the picture comes before the move over the tree.
    Mouse(from, QEvent::MouseMove, {30, 25}, Qt::NoButton, Qt::LeftButton);
    Mouse(from, QEvent::MouseMove, over, Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(tree->DropHighlight(), "山田建設\\A工事");
    Mouse(from, QEvent::MouseMove, {20, 20}, Qt::NoButton, Qt::LeftButton);
    // Off the tree, no node is highlighted.
    EXPECT_EQ(tree->DropHighlight(), "");
    Mouse(from, QEvent::MouseMove, over, Qt::NoButton, Qt::LeftButton);
    // The drop on the tree is a move, here declined; the target stays highlighted.
    ui::ScopedMsgBoxResponder answers([](const ui::MsgBoxCall &) { return ui::vbCancel; });
    Mouse(from, QEvent::MouseButtonRelease, over, Qt::LeftButton, Qt::NoButton);
    ASSERT_EQ(ui::MsgBoxCalls().size(), 1u);
    EXPECT_EQ(ui::MsgBoxCalls()[0].text, "A工事へ移動してもよろしいですか？");
    EXPECT_EQ(tree->DropHighlight(), "山田建設\\A工事");
    // The declined move leaves the ledger unchanged.
    EXPECT_EQ(editor.Pages().LedgerDirty, 0);
}

} // namespace
