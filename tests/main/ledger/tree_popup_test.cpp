// The tree's right-button popup: where it shows, its items and their enabling, the node it acts
// on, and the take-over entry.
#include "EditorFixture.h"

#include "main/hub/Wiring.h"
#include "main/ledger/EditorKeys.h"

#include "platform/ui/PopupMenu.h"

#include <QLineEdit>

namespace
{

// Every test starts with 山田建設 open and A工事 clicked. B工事 is a folder with no photographs.
class TreePopup : public EditorTest
{
  protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        AddConstructorRow(1, "山田建設", "やまだ");
        AddWorkRow(1, 1, "山田建設", "A工事");
        AddWorkRow(1, 2, "山田建設", "B工事");
        MakePhotos("山田建設/A工事", 2);
        MakeFolder("山田建設/B工事");
        Open("山田建設");
        Click("山田建設\\A工事");
    }
    QPoint At(const std::string &key)
    {
        // Finds the item whose key is stored under Qt::UserRole and returns the centre of its
        // visible rectangle. A missing key records a failure and returns the origin point.
        ui::KeyedTree *tree = editor_->Tree().TreeView1;
        for (QTreeWidgetItemIterator it(tree); *it; ++it)
            if ((*it)->data(0, Qt::UserRole).toByteArray().toStdString() == key)
                return tree->visualItemRect(*it).center();
        ADD_FAILURE() << key;
        return {};
    }
    void RightClick(const std::string &key, bool press = true)
    {
        QWidget *viewport = editor_->Tree().TreeView1->viewport();
        // With press false only the release is sent, as when a button pressed elsewhere is let go
        // over the tree.
        if (press)
            Mouse(viewport, QEvent::MouseButtonPress, At(key), Qt::RightButton, Qt::RightButton);
        Mouse(viewport, QEvent::MouseButtonRelease, At(key), Qt::RightButton, Qt::NoButton);
    }
};

TEST_F(TreePopup, TheMenuShowsOnWorksAndConstructorsOnlyWithItsSixItems)
{
    // The responder chooses nothing, so each popup shown is only recorded.
    ui::ScopedPopupResponder menu([](const std::vector<ui::PopupItem> &) { return std::string(); });
    // The root, the unsorted box and a release with no press must all show no menu.
    RightClick(editor::RootKey);
    RightClick("未整理BOX");
    RightClick("山田建設", false); // a release without a press on the tree
    EXPECT_TRUE(ui::PopupCalls().empty());
    EXPECT_EQ(editor_->Tree().RightButtonDown, 0);
    RightClick("山田建設");
    RightClick("山田建設\\B工事");
    // Only the constructor and the work give a popup, one each.
    ASSERT_EQ(ui::PopupCalls().size(), 2u);
    std::vector<std::string> captions;
    for (const ui::PopupItem &item : ui::PopupCalls()[0])
        captions.push_back(item.caption);
    EXPECT_EQ(captions, (std::vector<std::string>{"開く", "新規現場作成", "現場削除", "現場名変更",
                                                  "現場読込", "キャンセル"}));
    // With NKdbH empty only the take-over is disabled.
    for (const ui::PopupItem &item : ui::PopupCalls()[0])
        EXPECT_EQ(item.enabled, item.key != "opGenbaInput") << item.key;
    // A non-empty NKdbH turns on the take-over item as well, so every item is enabled.
    common.NKdbH = "/data/qm.mdb";
    RightClick("山田建設");
    for (const ui::PopupItem &item : ui::PopupCalls().back())
        EXPECT_TRUE(item.enabled) << item.key;
    // The right press selected the node pointed at and opened nothing.
    EXPECT_EQ(editor_->Tree().TreeView1->SelectedKey(), "山田建設");
    // The opened node is still A工事, the work clicked in SetUp.
    EXPECT_EQ(editor_->OpenedNodeKey(), "山田建設\\A工事");
    // With ImportStripMode set, the right click still shows the menu, making a third popup. The
    // mode is reset afterwards.
    editor_->Strip().ImportStripMode = 1;
    RightClick("山田建設");
    EXPECT_EQ(ui::PopupCalls().size(), 3u);
    editor_->Strip().ImportStripMode = 0;
    EXPECT_FALSE(ui::IsHourglass());
}

TEST_F(TreePopup, TheItemsActOnTheNodeUnderThePointer)
{
    ui::ScopedMsgBoxResponder answers([](const ui::MsgBoxCall &) { return ui::vbOK; });
    std::string choose = "opGenbaDel";
    ui::ScopedPopupResponder menu([&](const std::vector<ui::PopupItem> &) { return choose; });
    RightClick("山田建設\\B工事"); // A工事 stays open and selected before the press
    // The deletion takes B工事, the node under the pointer, and leaves the open A工事 in place.
    EXPECT_FALSE(std::filesystem::exists(photoRoot() / "山田建設" / "B工事"));
    EXPECT_TRUE(std::filesystem::exists(photoRoot() / "山田建設" / "A工事"));
    // "開く", "キャンセル" and the disabled take-over do nothing.
    ui::ClearMsgBoxCalls();
    // Each of these returned keys must raise no message box and remove nothing, so A工事 stays the
    // only child.
    for (const char *item : {"opOpen", "opCancel", "opGenbaInput"}) {
        choose = item;
        RightClick("山田建設\\A工事");
    }
    EXPECT_TRUE(ui::MsgBoxCalls().empty());
    EXPECT_EQ(editor_->Tree().TreeView1->ChildKeys("山田建設"),
              (std::vector<std::string>{"山田建設\\A工事"}));
}

TEST_F(TreePopup, TheExpandOfTheRootSelectsNothingAndCtrlAOnTheTreeSelectsTheStrip)
{
    // The constructor is selected, then the tree is collapsed and the top-level item expanded
    // again. The expand must not move the selection.
    editor_->Tree().TreeView1->SelectNode("山田建設");
    editor_->Tree().TreeView1->collapseAll();
    editor_->Tree().TreeView1->topLevelItem(0)->setExpanded(true);
    EXPECT_EQ(editor_->Tree().TreeView1->SelectedKey(), "山田建設");
    // No click or key starts a label edit: only the work commands do.
    QTest::mouseDClick(editor_->Tree().TreeView1->viewport(), Qt::LeftButton, {}, At("山田建設\\A工事"));
    // Neither the double click nor F2 leaves a line editor in the viewport.
    QTest::keyClick(editor_->Tree().TreeView1, Qt::Key_F2);
    EXPECT_EQ(editor_->Tree().TreeView1->viewport()->findChild<QLineEdit *>(), nullptr);
    // Ctrl+Shift+A sets no flag. Ctrl+A alone sets both strip flags.
    QTest::keyClick(editor_->Tree().TreeView1, Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(Flags(), (std::vector<int>{0, 0}));
    QTest::keyClick(editor_->Tree().TreeView1, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(Flags(), (std::vector<int>{1, 1}));
}

TEST_F(TreePopup, TheTakeOverEntryReachesTheTakeOverOfWorksForTheNodesConstructor)
{
    // The hub connects the editor's popup to the take-over of works.
    Open("山田建設", EditorWiring());
    // With NKdbH set, the take-over item is enabled and choosing it reaches the hub.
    common.NKdbH = "/data/qm.mdb";
    ui::ScopedMsgBoxResponder answers([](const ui::MsgBoxCall &) { return ui::vbOK; });
    ui::ScopedPopupResponder menu(
        [](const std::vector<ui::PopupItem> &) { return std::string("opGenbaInput"); });
    RightClick("山田建設\\B工事");
    // The one message says the constructor was not brought in from outside data, which shows the
    // take-over ran for 山田建設.
    ASSERT_EQ(ui::MsgBoxCalls().size(), 1u);
    EXPECT_EQ(ui::MsgBoxCalls()[0].text, "選択された業者は外部データから取り込まれたデータではありません");
}

} // namespace
