// The editor's load, its tree, and opening the root, the unsorted box, constructors and works
// by a click.
#include "EditorFixture.h"

#include "main/ledger/EditorKeys.h"

#include "platform/text/text.h"

#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace
{

// Root reads a folder whatever its mode. For the life of this object the calling thread gives
// up the two capabilities that let it, so that a folder closed by its mode is closed to the test
// as it is to a user; they come back afterwards (they stay permitted).
class ScopedFolderModesHold
{
  public:
    ScopedFolderModesHold()
    {
        ::syscall(SYS_capget, &header_, saved_);
        __user_cap_data_struct reduced[2] = {saved_[0], saved_[1]};
        reduced[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
        ::syscall(SYS_capset, &header_, reduced);
    }
    ~ScopedFolderModesHold() { ::syscall(SYS_capset, &header_, saved_); }
    ScopedFolderModesHold(const ScopedFolderModesHold &) = delete;
    ScopedFolderModesHold &operator=(const ScopedFolderModesHold &) = delete;

  private:
    __user_cap_header_struct header_{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct saved_[2]{};
};

class EditorTree : public EditorTest
{
  protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        AddConstructorRow(1, "山田建設", "やまだ");
        AddWorkRow(1, 1, "山田建設", "A工事");
        AddWorkRow(1, 2, "山田建設", "B工事");
        AddConstructorRow(2, "鈴木組", "すずき");
        AddWorkRow(2, 1, "鈴木組", "橋");
        MakePhotos("山田建設", 3, "C");
        MakePhotos("山田建設/A工事", 25);
        MakePhotos("山田建設/B工事", 2);
        MakePhotos("鈴木組/橋", 4);
        MakePhotos("未整理BOX", 5, "U");
        MakeFolder("未整理BOX/hidden-work");
        AddLedgerSlot(1, 1, 1, "P01.jpg");
        AddLedgerSlot(1, 1, 4, "P04.jpg");
    }
};

TEST_F(EditorTree, TheLoadListsEveryConstructorWithItsWorksAndShowsTheConstructorsOwnPhotographs)
{
    frmKesmarDat &editor = Open("山田建設");
    ui::KeyedTree &tree = *editor.Tree().TreeView1;
    EXPECT_EQ(tree.ChildKeys(editor::RootKey), (std::vector<std::string>{"未整理BOX", "山田建設", "鈴木組"}));
    EXPECT_EQ(tree.ChildKeys("山田建設"), (std::vector<std::string>{"山田建設\\A工事", "山田建設\\B工事"}));
    EXPECT_EQ(tree.ChildKeys("鈴木組"), (std::vector<std::string>{"鈴木組\\橋"}));
    EXPECT_TRUE(tree.ChildKeys("未整理BOX").empty());
    EXPECT_EQ(tree.SelectedKey(), "山田建設");
    EXPECT_TRUE(tree.IsExpanded("山田建設"));
    EXPECT_EQ(editor.windowTitle().toStdString(), "山田建設");
    EXPECT_FALSE(editor.Pages().LedgerArea->isVisible());
    EXPECT_EQ(editor_->Strip().StripFiles[0], "C01.jpg");
    EXPECT_TRUE(editor.Strip().PicGazou[2]->HasPicture());
    EXPECT_FALSE(editor.Strip().PicGazou[3]->isVisible());
    EXPECT_EQ(Text(editor.Strip().imGazou), "写真  1/1ﾍﾟｰｼﾞ");
    EXPECT_EQ(Flags(), (std::vector<int>{0, 0, 0}));
}

// A constructor folder that is there but cannot be read is named with the system's reason,
// instead of showing as a constructor without works; the rest of the tree is built as ever.
TEST_F(EditorTree, AConstructorFolderThatCannotBeReadIsNamed)
{
    const auto closed = photoRoot() / "鈴木組";
    ::chmod(closed.c_str(), 0);
    std::vector<ui::MsgBoxCall> shown;
    {
        ScopedFolderModesHold modesHold;
        ui::ScopedMsgBoxResponder answers([](const ui::MsgBoxCall &) { return ui::vbOK; });
        Open("山田建設");
        shown = ui::MsgBoxCalls();
    }
    ::chmod(closed.c_str(), 0755);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text,
              "次の施工者フォルダの中を読めないため、その現場を表示できません。\r\n書き込みできません。 (" +
                  closed.string() + ")");
    ui::KeyedTree &tree = *editor_->Tree().TreeView1;
    EXPECT_EQ(tree.ChildKeys(editor::RootKey), (std::vector<std::string>{"未整理BOX", "山田建設", "鈴木組"}));
    EXPECT_EQ(tree.ChildKeys("山田建設"), (std::vector<std::string>{"山田建設\\A工事", "山田建設\\B工事"}));
    EXPECT_TRUE(tree.ChildKeys("鈴木組").empty());
}

TEST_F(EditorTree, ClicksOpenTheRootTheBoxAConstructorAndWorks)
{
    frmKesmarDat &editor = Open("山田建設");
    Click("山田建設\\A工事");
    EXPECT_TRUE(editor.Pages().LedgerArea->isVisible());
    EXPECT_EQ(Text(editor.Strip().imGazou), "写真  1/3ﾍﾟｰｼﾞ");
    EXPECT_EQ(Text(editor.Pages().imDaichou), "台帳イメージ  1/2ﾍﾟｰｼﾞ");
    EXPECT_EQ(editor.Pages().PageSlotFiles[0], "P01.jpg");
    EXPECT_TRUE(editor.Pages().PicDaichou[0]->HasPicture());
    EXPECT_EQ(editor.Pages().LedgerSlotFiles[4], "P04.jpg");
    EXPECT_EQ(editor_->Strip().StripMarks[0], 1);
    EXPECT_EQ(Mask(0), editor::LedgerColour);
    EXPECT_EQ(Mask(1), editor::White);
    EXPECT_EQ(editor.Pages().OpenWork, "A工事");

    Click(editor::RootKey);
    EXPECT_EQ(editor.windowTitle().toStdString(), "Morlake");
    EXPECT_FALSE(editor.Pages().LedgerArea->isVisible());
    EXPECT_FALSE(editor.Toolbar1->ButtonEnabled("Hozon"));
    EXPECT_TRUE(editor.Toolbar1->ButtonEnabled("END"));
    EXPECT_FALSE(editor.Strip().CmdGazouUp->isEnabled());
    EXPECT_EQ(editor_->Strip().StripFiles[0], "P01.jpg"); // the strip keeps what it showed

    Click("未整理BOX");
    EXPECT_TRUE(editor.Toolbar1->ButtonEnabled("Hozon"));
    EXPECT_EQ(editor_->Strip().StripFiles[0], "U01.jpg");
    EXPECT_EQ(Flags().size(), 5u);

    // A work of another constructor opens under that constructor's name.
    Click("鈴木組\\橋");
    EXPECT_EQ(editor.windowTitle().toStdString(), "鈴木組");
    EXPECT_EQ(common.CurrentConstructor, "山田建設");
    EXPECT_EQ(editor.Pages().OpenConstructor, "鈴木組");
    EXPECT_EQ(editor_->Strip().StripFiles[3], "P04.jpg");
    EXPECT_EQ(Text(editor.Pages().imDaichou), "台帳イメージ  1/0ﾍﾟｰｼﾞ");

    Click("山田建設");
    EXPECT_EQ(editor.windowTitle().toStdString(), "山田建設");
    EXPECT_EQ(editor_->Strip().StripFiles[0], "C01.jpg");
    EXPECT_FALSE(editor.Pages().LedgerArea->isVisible());
}

TEST_F(EditorTree, LeavingAChangedLedgerAsksAndSavesTheWorkThatWasOpen)
{
    frmKesmarDat &editor = Open("山田建設");
    Click("山田建設\\A工事");
    Drag(2, 2);
    ASSERT_EQ(editor.Pages().LedgerDirty, 1);

    {
        ui::ScopedMsgBoxResponder answers([](const ui::MsgBoxCall &) { return ui::vbOK; });
        Click("鈴木組\\橋");
        ASSERT_EQ(ui::MsgBoxCalls().size(), 1u);
        EXPECT_EQ(ui::MsgBoxCalls()[0].text, "A工事の台帳内容が変更されています。保存してもよろしいですか？");
        EXPECT_EQ(ui::MsgBoxCalls()[0].title, "A工事の保存");
    }
    EXPECT_EQ(StoredLedger(1, 1), (std::vector<std::string>{"1:P01.jpg", "2:P03.jpg", "4:P04.jpg"}));
    EXPECT_TRUE(StoredLedger(2, 1).empty());
    EXPECT_EQ(editor.Pages().LedgerDirty, 0);

    Click("山田建設\\A工事");
    Drag(3, 3);
    {
        ui::ScopedMsgBoxResponder answers([](const ui::MsgBoxCall &) { return ui::vbCancel; });
        Click("山田建設\\A工事"); // the same work, reopened without the change
    }
    EXPECT_EQ(editor.Pages().LedgerSlotFiles[3], "");
    EXPECT_EQ(editor.Pages().LedgerDirty, 0);
}

TEST_F(EditorTree, TheKeyboardAndExpandingMoveTheSelectionButTheOpenWorkKeepsItsLedger)
{
    frmKesmarDat &editor = Open("山田建設");
    Click("山田建設\\A工事");
    Drag(2, 1);
    // The selection moves without a click: the save still belongs to the work last opened.
    editor.Tree().TreeView1->SelectNode("鈴木組\\橋");
    editor.Toolbar1->Click("Hozon");
    EXPECT_EQ(StoredLedger(1, 1), (std::vector<std::string>{"1:P03.jpg", "4:P04.jpg"}));
    EXPECT_TRUE(StoredLedger(2, 1).empty());
    EXPECT_EQ(CurrentWork()->SelectedNodeKey(), "山田建設\\A工事");
    EXPECT_EQ(CurrentWork()->ConstructorCaption(), "山田建設");
}

} // namespace
