// The keyed tree: nodes by key, selection and expansion in code without the click handler, the
// click of the user, no label edit, hit test and drop highlight.
#include "platform/ui/KeyedTree.h"

#include "platform/RunTimeError.h"

#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace
{

// Builds Morlake with the children 未整理BOX and 山田建設, plus 山田建設\A工事 under 山田建設; the last test reads
// the two numbers as a node's picture and its selected picture. The nodes are expanded after show
// so that every row has a visible rectangle.
struct Tree : ::testing::Test {
    ui::KeyedTree tree;
    int clicks = 0;
    void SetUp() override
    {
        tree.resize(300, 300);
        // An empty parent key adds the node at the root.
        tree.AddNode("", "Morlake", "Morlake", 18, 18);
        tree.AddNode("Morlake", "未整理BOX", "未整理BOX", 19, 16);
        tree.AddNode("Morlake", "山田建設", "山田建設", 15, 16);
        tree.AddNode("山田建設", "山田建設\\A工事", "A工事", 15, 16);
        tree.onNodeClick = [this] { ++clicks; };
        tree.show();
        tree.ExpandNode("Morlake");
        tree.ExpandNode("山田建設");
    }
    // Finds the item whose key is stored under Qt::UserRole in column 0 and returns the centre of
    // its row; an unknown key gives the null point (0, 0).
    QPoint Centre(const std::string &key)
    {
        for (QTreeWidgetItemIterator it(&tree); *it; ++it)
            if ((*it)->data(0, Qt::UserRole).toByteArray().toStdString() == key)
                return tree.visualItemRect(*it).center();
        return {};
    }
};

TEST_F(Tree, KeysAreUniqueAndChildrenKeepTheirOrder)
{
    EXPECT_EQ(tree.ChildKeys("Morlake"), (std::vector<std::string>{"未整理BOX", "山田建設"}));
    EXPECT_EQ(tree.NodeText("山田建設\\A工事"), "A工事");
    // A key already in the tree is rejected with error number 35602, whatever parent is given;
    // FAIL is reached only if no exception is thrown.
    try {
        tree.AddNode("Morlake", "山田建設", "again");
        FAIL();
    } catch (const RunTimeError &e) {
        EXPECT_EQ(e.number, 35602);
    }
    EXPECT_THROW(tree.SelectNode("nowhere"), RunTimeError);
}

TEST_F(Tree, CodeSelectsAndExpandsWithoutAClickButTheUserClickRaisesIt)
{
    // Selecting from code changes the selection but leaves onNodeClick unraised.
    tree.SelectNode("山田建設\\A工事");
    EXPECT_EQ(tree.SelectedKey(), "山田建設\\A工事");
    EXPECT_EQ(tree.SelectedText(), "A工事");
    EXPECT_EQ(clicks, 0);

    // A real click on a row both selects it and raises onNodeClick once.
    QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, Centre("未整理BOX"));
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(tree.SelectedKey(), "未整理BOX");
    // A second click on the selected node opens no label edit.
    QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, Centre("未整理BOX"));
    // The wait gives any delayed label editor time to open before the test checks that none is
    // visible.
    QTest::qWait(600);
    for (const QLineEdit *editor : tree.findChildren<QLineEdit *>())
        EXPECT_FALSE(editor->isVisible());
}

TEST_F(Tree, HitTestAndDropHighlightFollowThePointer)
{
    EXPECT_EQ(tree.HitTest(Centre("山田建設")), "山田建設");
    // The point (150, 290) lies below the four rows, so no key is hit and the result is empty.
    EXPECT_EQ(tree.HitTest(QPoint(150, 290)), "");
    tree.SetDropHighlight("山田建設");
    EXPECT_EQ(tree.DropHighlight(), "山田建設");
    // An empty key clears the drop highlight.
    tree.SetDropHighlight("");
    EXPECT_EQ(tree.DropHighlight(), "");
    tree.RemoveAll();
    EXPECT_FALSE(tree.HasNode("Morlake"));
}

} // namespace

namespace
{

TEST_F(Tree, NodesShowTheirPictureAndTheSelectedOneItsSelectedPicture)
{
    QPixmap red(8, 8), blue(8, 8);
    red.fill(Qt::red);
    blue.fill(Qt::blue);
    std::vector<int> asked;
    // The provider turns a picture number into an icon and records every number requested; 16 is
    // drawn blue and every other number red.
    tree.SetPictures([&](int picture) {
        asked.push_back(picture);
        return QIcon(picture == 16 ? blue : red);
    });
    tree.SelectNode("山田建設");
    // Selecting 山田建設 asks for 16, its selected picture.
    EXPECT_EQ(asked.back(), 16);
    tree.SelectNode("未整理BOX");
    // 未整理BOX is selected and shows 16 instead of its picture 19, while 山田建設, no longer selected,
    // is back to 15.
    EXPECT_EQ(tree.NodePicture("未整理BOX"), 16);
    EXPECT_EQ(tree.NodePicture("山田建設"), 15);
    EXPECT_EQ(clicks, 0);
}

} // namespace
