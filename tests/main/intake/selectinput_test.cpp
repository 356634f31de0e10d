// The import chooser: the tree from one listing, the target and flags on opening, 確定 and 中止,
// and the mends for a target naming no node and missing flags.
#include "main/intake/frmSelectInput.h"

#include "platform/ui/KeyedTree.h"
#include "platform/ui/Toolbar.h"
#include "tests/main/core/TestInstallation.h"

#include <QLineEdit>
#include <QListWidget>

#include <fstream>

namespace
{

// Each test opens the chooser on a photo root holding two works under 山田建設, a bare 佐藤組 and a
// 未整理BOX with a subfolder, with the target set to 道路工事 and the flags selecting only the second of
// the three sources.
class SelectInputTest : public TestInstallation
{
  protected:
    void SetUp() override
    {
        TestInstallation::SetUp();
        MakeFolder("山田建設/橋梁工事");
        MakeFolder("山田建設/道路工事", 2);
        MakeFolder("佐藤組");
        // The subfolder under the box checks that the box is shown with no children, as the
        // opening test expects.
        MakeFolder("未整理BOX/sub");
        // A text file in the target folder, where the opening test still expects two entries in
        // the output list.
        std::ofstream(photoRoot() / "山田建設" / "道路工事" / "note.txt") << "x";
        // Targets are tree keys: a work is its constructor's and its folder's names joined by a
        // backslash, as the child keys checked below show.
        selection_.ImportTarget = "山田建設\\道路工事";
        // Two flags for three sources: the third, C.JPG, has none and opens unselected.
        selection_.SelectFlags = {0, 1};
    }
    std::vector<std::string> Selected(QListWidget *list)
    {
        std::vector<std::string> names;
        for (int i = 0; i < list->count(); ++i)
            if (list->item(i)->isSelected())
                names.push_back(list->item(i)->text().toStdString());
        return names;
    }
    EditorSelection selection_;
    const std::vector<std::string> sources_{"A.JPG", "B.JPG", "C.JPG"};
};

TEST_F(SelectInputTest, OpensOnTheTargetWithTheFlaggedEntriesSelected)
{
    frmSelectInput window(selection_, "/media/card", sources_);
    ui::KeyedTree *tree = window.TreeView1;
    // Top-level keys are bare folder names, while the keys below them carry the parent's name,
    // e.g. 山田建設\橋梁工事.
    EXPECT_EQ(tree->ChildKeys("Morlake"), (std::vector<std::string>{"未整理BOX", "佐藤組", "山田建設"}));
    EXPECT_EQ(tree->ChildKeys("山田建設"),
              (std::vector<std::string>{"山田建設\\橋梁工事", "山田建設\\道路工事"}));
    EXPECT_TRUE(tree->ChildKeys("未整理BOX").empty());
    EXPECT_EQ(tree->SelectedKey(), "山田建設\\道路工事");
    EXPECT_TRUE(tree->IsExpanded("Morlake"));
    EXPECT_EQ(window.txtInput->text().toStdString(), "/media/card");
    // A flag missing for C.JPG counts as 0.
    EXPECT_EQ(Selected(window.listInput), std::vector<std::string>{"B.JPG"});
    EXPECT_EQ(window.txtOutput->text().toStdString(), (photoRoot() / "山田建設" / "道路工事").string());
    EXPECT_EQ(window.listOutput->count(), 2);
}

// Trace: flags {0,1} select B.JPG at opening, and selecting A.JPG adds index 0, so 確定 writes
// {1,1,0} and the clicked node's key becomes the target.
TEST_F(SelectInputTest, ConfirmTakesTheNodeAndTheSelection)
{
    frmSelectInput window(selection_, "/media/card", sources_);
    window.TreeView1->SelectNode("佐藤組");
    window.TreeView1_NodeClick();
    EXPECT_EQ(window.txtOutput->text().toStdString(), (photoRoot() / "佐藤組").string());
    EXPECT_EQ(window.listOutput->count(), 0);
    window.listInput->item(0)->setSelected(true);
    window.Toolbar1->Click("INPUT");
    EXPECT_EQ(selection_.ImportTarget, "佐藤組");
    EXPECT_EQ(selection_.SelectFlags, (std::vector<short>{1, 1, 0}));
    EXPECT_EQ(window.result(), QDialog::Accepted);
}

TEST_F(SelectInputTest, RootKeepsTheTargetAndCancelChangesNothing)
{
    {
        frmSelectInput window(selection_, "/media/card", sources_);
        window.TreeView1->SelectNode("山田建設");
        window.TreeView1_NodeClick();
        // A click on the root leaves the output path on the last folder clicked, and 確定 with the
        // root selected keeps the target from opening rather than taking 山田建設.
        window.TreeView1->SelectNode("Morlake");
        window.TreeView1_NodeClick();
        EXPECT_EQ(window.txtOutput->text().toStdString(), (photoRoot() / "山田建設").string());
        // With nothing selected, every flag is written as 0, one for each source.
        window.listInput->clearSelection();
        window.Toolbar1->Click("INPUT");
        EXPECT_EQ(selection_.ImportTarget, "山田建設\\道路工事");
        EXPECT_EQ(selection_.SelectFlags, (std::vector<short>{0, 0, 0}));
    }
    frmSelectInput window(selection_, "/media/card", sources_);
    // The node is selected without a NodeClick, and 中止 then leaves the target untouched and the
    // dialog rejected.
    window.TreeView1->SelectNode("佐藤組");
    window.Toolbar1->Click("CANCEL");
    EXPECT_EQ(selection_.ImportTarget, "山田建設\\道路工事");
    EXPECT_EQ(window.result(), QDialog::Rejected);
}

TEST_F(SelectInputTest, ATargetNamingNoNodeSelectsTheRoot)
{
    // A target with no node falls back to the root, and the output list stays empty.
    selection_.ImportTarget = "消えた建設\\工事";
    frmSelectInput window(selection_, "/media/card", sources_);
    EXPECT_EQ(window.TreeView1->SelectedKey(), "Morlake");
    EXPECT_EQ(window.listOutput->count(), 0);
}

} // namespace
