// The label edit the program starts on a tree node, and the popup menu answered by a test.
#include "platform/ui/KeyedTree.h"
#include "platform/ui/PopupMenu.h"
#include "platform/ui/TreeLabelEdit.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace
{

// Fixture with a tree holding root and its child "a", expanded and with "a" selected, and a label
// edit on that tree; each end of an edit is recorded as its text or as "<cancelled>".
struct LabelEdit : ::testing::Test {
    ui::KeyedTree tree;
    // Made at member initialisation, so edit already exists when SetUp assigns onEnd.
    ui::TreeLabelEdit *edit = new ui::TreeLabelEdit(&tree);
    std::vector<std::string> ends;
    void SetUp() override
    {
        tree.resize(300, 300);
        tree.AddNode("", "root", "root");
        tree.AddNode("root", "a", "old name");
        tree.ExpandNode("root");
        tree.SelectNode("a");
        tree.show();
        edit->onEnd = [this](bool cancelled, const std::string &text) {
            ends.push_back(cancelled ? "<cancelled>" : text);
        };
    }
    // Types text into the editor found in the viewport and presses key, then processes events and
    // flushes deferred deletes so the editor is gone before the next findChild or Editing check.
    void End(const std::string &text, Qt::Key key)
    {
        QLineEdit *line = tree.viewport()->findChild<QLineEdit *>();
        // A failing ASSERT here leaves only End, not the whole test.
        ASSERT_NE(line, nullptr);
        line->setText(QString::fromStdString(text));
        QTest::keyClick(line, key);
        QApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

TEST_F(LabelEdit, StartsOnlyWhenAskedEndsWithTheTextOrCancelledAndMayBeRefusedAtTheStart)
{
    bool refuse = true;
    // onStart receives cancel by reference; setting it true refuses the edit before any editor is
    // made.
    edit->onStart = [&](bool &cancel) { cancel = refuse; };
    edit->StartLabelEdit();
    EXPECT_FALSE(edit->Editing());
    EXPECT_EQ(tree.viewport()->findChild<QLineEdit *>(), nullptr);
    refuse = false;
    edit->StartLabelEdit();
    EXPECT_TRUE(edit->Editing());
    // The surrounding spaces must come back unchanged in the recorded text.
    End(" new name ", Qt::Key_Return);
    edit->StartLabelEdit();
    // Escape ends as cancelled whatever text was typed.
    End("ignored", Qt::Key_Escape);
    EXPECT_EQ(ends, (std::vector<std::string>{" new name ", "<cancelled>"}));
    EXPECT_FALSE(edit->Editing());
    // After an edit the node is still not edited by a double click or F2.
    QTest::mouseDClick(tree.viewport(), Qt::LeftButton, {}, tree.visualItemRect(tree.currentItem()).center());
    QTest::keyClick(&tree, Qt::Key_F2);
    EXPECT_EQ(tree.viewport()->findChild<QLineEdit *>(), nullptr);
}

TEST(Popup, TheResponderSeesEveryItemWithItsEnablingAndADisabledChoiceIsNone)
{
    ui::PopupMenu menu;
    menu.AddItem("open", "開く");
    menu.AddItem("take", "現場読込");
    menu.SetItemEnabled("take", false);
    std::string choose = "take";
    // Answers each Popup in this test in place of a user by returning the key held in choose.
    ui::ScopedPopupResponder responder([&](const std::vector<ui::PopupItem> &) { return choose; });
    // take is disabled, so choosing it yields an empty answer, as an unknown key does below.
    EXPECT_EQ(menu.Popup(nullptr, {}), "");
    choose = "open";
    EXPECT_EQ(menu.Popup(nullptr, {}), "open");
    choose = "unknown";
    EXPECT_EQ(menu.Popup(nullptr, {}), "");
    // All three popups are recorded, including those whose choice was refused, each with its full
    // item list.
    ASSERT_EQ(ui::PopupCalls().size(), 3u);
    EXPECT_EQ(ui::PopupCalls()[0][1].caption, "現場読込");
    EXPECT_FALSE(ui::PopupCalls()[0][1].enabled);
    EXPECT_TRUE(ui::PopupCalls()[0][0].enabled);
}

} // namespace
