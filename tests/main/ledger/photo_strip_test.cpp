// The photo strip: pages and labels, selection by click, Shift, Ctrl, double click, Ctrl+A and
// the select-all button across pages, the enlarged view.
#include "EditorFixture.h"

#include "main/ledger/EditorKeys.h"
#include "main/ledger/frmBig.h"

#include <QDialog>
#include <QPushButton>
#include <QScreen>

namespace
{

// Twenty-five photographs, P01 to P25, fill three strip pages of ten, the last with five, and P02
// is in slot 1 of the stored ledger.
class PhotoStrip : public EditorTest
{
  protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        AddConstructorRow(1, "山田建設", "やまだ");
        AddWorkRow(1, 1, "山田建設", "A工事");
        MakePhotos("山田建設/A工事", 25);
        AddLedgerSlot(1, 1, 1, "P02.jpg");
        Open("山田建設");
        Click("山田建設\\A工事");
    }
    std::vector<int> SelectedEntries() const
    {
        // Returns positions in the whole list, across pages, whose flag is 1; entry n is the
        // photograph numbered n+1.
        std::vector<int> on;
        for (std::size_t i = 0; i < editor_->Selection().SelectFlags.size(); ++i)
            if (editor_->Selection().SelectFlags[i] == 1)
                on.push_back(static_cast<int>(i));
        return on;
    }
};

TEST_F(PhotoStrip, PagesStopAtBothEndsAndEachButtonWritesItsOwnLabel)
{
    frmKesmarDat &editor = *editor_;
    // Down on page 1 stays on page 1, and Up on page 3 stays on page 3.
    editor.Strip().CmdGazouDown->click();
    EXPECT_EQ(editor_->Strip().StripPage, 1);
    EXPECT_EQ(Text(editor.Strip().imGazou), "写真  1/3ﾍﾟｰｼﾞ");
    editor.Strip().CmdGazouUp->click();
    editor.Strip().CmdGazouUp->click();
    // The labels written by Up and by Down differ in their spacing, and each is checked as
    // written.
    EXPECT_EQ(Text(editor.Strip().imGazou), "写真　3/3ﾍﾟｰｼﾞ");
    // Page 3 holds entries 20 to 24, so cell 4 is P25 and cell 5 is hidden with a white mask.
    EXPECT_EQ(editor_->Strip().StripFiles[4], "P25.jpg");
    EXPECT_FALSE(editor.Strip().PicGazou[5]->isVisible());
    EXPECT_EQ(Mask(5), editor::White);
    editor.Strip().CmdGazouUp->click();
    EXPECT_EQ(editor_->Strip().StripPage, 3);
    editor.Strip().CmdGazouDown->click();
    EXPECT_EQ(Text(editor.Strip().imGazou), "写真  2/3ﾍﾟｰｼﾞ");
    EXPECT_EQ(editor_->Strip().StripFiles[0], "P11.jpg");
}

TEST_F(PhotoStrip, ClickShiftCtrlAndDoubleClickSelectAcrossPages)
{
    frmKesmarDat &editor = *editor_;
    Press(3);
    // Shift extends from the anchor, cell 3, to cell 7; the next Shift press on cell 1 spans 1 to
    // 7 and leaves the anchor at 3.
    Press(7, Qt::ShiftModifier);
    EXPECT_EQ(SelectedEntries(), (std::vector<int>{3, 4, 5, 6, 7}));
    Press(1, Qt::ShiftModifier);
    EXPECT_EQ(SelectedEntries(), (std::vector<int>{1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(editor_->Strip().StripAnchorCell, 3);
    // Ctrl on a selected photograph of the saved ledger gives back the ledger colour.
    Press(1, Qt::ControlModifier);
    EXPECT_EQ(Mask(1), editor::LedgerColour);
    EXPECT_EQ(SelectedEntries(), (std::vector<int>{2, 3, 4, 5, 6, 7}));

    editor.Strip().CmdGazouUp->click();
    // On page 2, cell 0 is entry 10, which is not selected, so it shows white.
    EXPECT_EQ(Mask(0), editor::White);
    Press(4); // page 2: entry 14 alone
    EXPECT_EQ(SelectedEntries(), (std::vector<int>{14}));
    EXPECT_EQ(editor_->Strip().DragFile1, "P15.jpg");
    Press(6, Qt::ShiftModifier | Qt::ControlModifier); // taken as a plain press
    EXPECT_EQ(SelectedEntries(), (std::vector<int>{16}));
    // A double click replaces the selection with entry 12, P13, and recolours only that cell.
    Mouse(editor.Strip().PicGazou[2], QEvent::MouseButtonDblClick, {20, 20}, Qt::LeftButton, Qt::LeftButton);
    EXPECT_EQ(SelectedEntries(), (std::vector<int>{12}));
    EXPECT_EQ(Mask(2), editor::SelectionColour);
    EXPECT_EQ(Mask(6), editor::White);
    EXPECT_EQ(editor_->Strip().DragFile3, "P13.jpg");

    // A plain press on a selected photograph keeps the whole selection.
    Press(2, Qt::ControlModifier);
    // The two Ctrl presses on cell 2 take entry 12 off and put it back. With entry 15 added, the
    // plain press on cell 2 finds it selected.
    Press(2, Qt::ControlModifier);
    Press(5, Qt::ControlModifier);
    Press(2);
    EXPECT_EQ(SelectedEntries(), (std::vector<int>{12, 15}));
}

TEST_F(PhotoStrip, CtrlAAndTheSelectAllButtonSelectTheWholeListAndClearTheSlots)
{
    frmKesmarDat &editor = *editor_;
    // Slot 2 is frame 1, and selecting it colours the frame.
    editor.Pages().SelectSlot(2);
    EXPECT_EQ(editor.Pages().PicDai[1]->BackColor(), editor::SelectionColour);
    // Selecting all strip photographs clears the slot selection, and the last cell of page 1 shows
    // the selection colour.
    editor.Strip().cmdAllselect->click();
    EXPECT_EQ(SelectedEntries().size(), 25u);
    EXPECT_EQ(editor.Pages().PicDai[1]->BackColor(), editor::White);
    EXPECT_EQ(Mask(9), editor::SelectionColour);

    Mouse(editor.Strip().PicGazou[0], QEvent::MouseButtonDblClick, {20, 20}, Qt::LeftButton, Qt::LeftButton);
    // A alone does nothing; Ctrl+A on the tree selects all 25.
    QTest::keyClick(editor.Tree().TreeView1, Qt::Key_A);
    EXPECT_EQ(SelectedEntries().size(), 1u);
    QTest::keyClick(editor.Tree().TreeView1, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(SelectedEntries().size(), 25u);
    // Ctrl+A also works with the focus on a page button or on a photograph cell; with Shift added,
    // it selects nothing more.
    for (QWidget *w : {static_cast<QWidget *>(editor.Strip().CmdGazouUp),
                       static_cast<QWidget *>(editor.Strip().PicGazou[4])}) {
        Mouse(editor.Strip().PicGazou[0], QEvent::MouseButtonDblClick, {20, 20}, Qt::LeftButton,
              Qt::LeftButton);
        QTest::keyClick(w, Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier);
        EXPECT_EQ(SelectedEntries().size(), 1u);
        QTest::keyClick(w, Qt::Key_A, Qt::ControlModifier);
        EXPECT_EQ(SelectedEntries().size(), 25u);
    }
    editor.Strip().CmdGazouUp->click();
    // The flags cover the whole list, so page 2 opens with its cells already coloured.
    EXPECT_EQ(Mask(0), editor::SelectionColour);
}

TEST_F(PhotoStrip, TheRightButtonShowsTheStripPhotographEnlargedWithItsDate)
{
    editor_->Strip().CmdGazouUp->click();
    std::string shownDate;
    bool picture = false;
    QRect screen, frame;
    // Runs while frmBig is shown modally: holding the right button keeps it open, and releasing it
    // closes the view.
    ui::ScopedModalResponder responder([&](QDialog &window) {
        auto &view = static_cast<frmBig &>(window);
        screen = view.screen()->geometry();
        frame = view.frameGeometry();
        shownDate = view.Label1->text().toStdString();
        picture = view.Picture->HasPicture();
        view.WatchButtons(Qt::RightButton);
        EXPECT_TRUE(view.isVisible());
        view.WatchButtons(Qt::NoButton); // released: the view closes
        EXPECT_FALSE(view.isVisible());
    });
    // On page 2, cell 2 is entry 12, P13.
    Mouse(editor_->Strip().PicGazou[2], QEvent::MouseButtonPress, {20, 20}, Qt::RightButton, Qt::RightButton);
    ASSERT_EQ(responder.Shown(), (std::vector<std::string>{"frmBig"}));
    EXPECT_EQ(editor_->Selection().DetailPhotoNo, 5);
    EXPECT_TRUE(picture);
    // At the screen's left edge, centred down it.
    EXPECT_EQ(frame.left(), screen.left());
    // The frame sits at the screen's left edge, centred vertically: a screen 1080 pixels high and
    // a frame of 600 give a top 240 pixels down.
    EXPECT_EQ(frame.top(), screen.top() + (screen.height() - frame.height()) / 2);
    std::string date;
    FILE_DATE((photoRoot() / "山田建設/A工事/P13.jpg").string(), date);
    // The label shows the same text FILE_DATE gives for P13's file.
    EXPECT_EQ(shownDate, date);
}

} // namespace

namespace
{

TEST_F(PhotoStrip, TheSelectionFollowsFilesAddedOrRemovedOutside)
{
    frmKesmarDat &editor = *editor_;
    // Eight files, Z01.jpg to Z08.jpg, sort after P25, giving 33 entries and a fourth page with
    // cells 0 to 2.
    MakePhotos("山田建設/A工事", 8, "Z"); // 33 photographs now
    editor.Strip().CmdGazouUp->click();
    editor.Strip().CmdGazouUp->click();
    editor.Strip().CmdGazouUp->click();
    EXPECT_EQ(editor_->Strip().StripPage, 4);
    EXPECT_EQ(editor_->Selection().SelectFlags.size(), 33u);
    Press(0);
    Press(2, Qt::ShiftModifier);
    // Cells 0 to 2 of page 4 are entries 30 to 32.
    EXPECT_EQ(SelectedEntries(), (std::vector<int>{30, 31, 32}));
    for (int i = 1; i <= 8; ++i)
        std::filesystem::remove(photoRoot() / "山田建設/A工事" / ("Z0" + std::to_string(i) + ".jpg"));
    // Changing page reloads the folder, which has lost the eight Z files, and the flags shrink to
    // 25.
    editor.Strip().CmdGazouDown->click();
    EXPECT_EQ(editor_->Selection().SelectFlags.size(), 25u);
    Press(4, Qt::ControlModifier);
    long found = 0, index = 0;
    editor.FindSelectedPhoto(found, index);
    EXPECT_EQ(index, 27);
}

} // namespace

namespace
{

TEST_F(PhotoStrip, TheSharedModuleReachesTheOpenEditorAndTheEnlargedViewShowsTheImportList)
{
    frmKesmarDat &editor = *editor_;
    std::string work;
    long found = 0;
    // Reads from the open editor's tree key: the work text A工事, with found set to 1.
    TREE_KEY_SPLIT(work, found);
    EXPECT_EQ(work, "A工事");
    EXPECT_EQ(found, 1);
    // Hides the ledger area of the open editor.
    LEDGER_VISIBLE(0);
    EXPECT_FALSE(editor.Pages().LedgerArea->isVisible());

    const auto source = MakePhotos("camera", 3, "IMG");
    // The strip is switched to an import list over a separate folder of three files, with entry 1
    // selected, and page 1 is loaded from it.
    editor.Strip().FilGazouInput.Path = source.string();
    ASSERT_TRUE(editor.Strip().FilGazouInput.Refresh());
    editor.Strip().ImportStripMode = 1;
    editor_->Selection().SelectFlags.assign(3, 0);
    editor_->Selection().SelectFlags[1] = 1;
    editor_->Strip().StripPage = 1;
    STRIP_LOAD(0);
    // The three entries fill cells 0 to 2, and cell 3 is hidden.
    EXPECT_EQ(editor_->Strip().StripFiles[2], "IMG03.jpg");
    EXPECT_EQ(Mask(1), editor::SelectionColour);
    EXPECT_FALSE(editor.Strip().PicGazou[3]->isVisible());
    // No tree click opens anything while the import list is shown.
    Click("山田建設");
    // The strip still shows the import list.
    EXPECT_EQ(editor_->Strip().StripFiles[0], "IMG01.jpg");

    std::string shown;
    ui::ScopedModalResponder responder([&](QDialog &window) {
        shown = static_cast<frmBig &>(window).Picture->HasPicture() ? "picture" : "none";
    });
    // The enlarged view also shows the import file under cell 2.
    Mouse(editor.Strip().PicGazou[2], QEvent::MouseButtonPress, {20, 20}, Qt::RightButton, Qt::RightButton);
    EXPECT_EQ(shown, "picture");
    // The open work reports the import list's three entries and its folder.
    EXPECT_EQ(CurrentWork()->StripListEntries().size(), 3u);
    EXPECT_EQ(CurrentWork()->StripListFolder(), source.string());
}

} // namespace
