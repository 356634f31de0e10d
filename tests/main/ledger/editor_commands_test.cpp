// The toolbar's keys: their refusals and questions, and the values they leave for the printing,
// intake, scanning and detail windows they open.
#include "EditorFixture.h"

#include "main/ledger/EditorKeys.h"

namespace
{

class EditorCommands : public EditorTest
{
  protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        AddConstructorRow(1, "山田建設", "やまだ");
        AddWorkRow(1, 1, "山田建設", "A工事");
        AddWorkRow(1, 2, "山田建設", "B工事");
        MakePhotos("山田建設/A工事", 6);
        MakePhotos("山田建設/B工事", 2);
        AddLedgerSlot(1, 1, 1, "P01.jpg");
        AddLedgerSlot(1, 1, 2, "P02.jpg");
        AddDetail(1, 1, "P01.jpg", "基礎");
        AddDetail(1, 1, "P03.jpg", "型枠");
        // The editor's services answer as the test has set `windows_` by the time a key is pressed.
        EditorServices services;
        services.showReviewWindow = [this](frmKesmarDat &editor, bool quick,
                                           const std::array<std::string, 3> &files) {
            if (windows_.showReviewWindow)
                windows_.showReviewWindow(editor, quick, files);
        };
        services.showIntakeWindow = [this](frmKesmarDat &editor) {
            if (windows_.showIntakeWindow)
                windows_.showIntakeWindow(editor);
        };
        services.twainScan = [this](frmKesmarDat &editor) {
            if (windows_.twainScan)
                windows_.twainScan(editor);
        };
        services.showScanWindow = [this](frmKesmarDat &editor) {
            if (windows_.showScanWindow)
                windows_.showScanWindow(editor);
        };
        services.showDetailWindow = [this](frmKesmarDat &editor) {
            return windows_.showDetailWindow && windows_.showDetailWindow(editor);
        };
        Open("山田建設", services);
    }
    std::vector<std::string> Texts() const
    {
        std::vector<std::string> texts;
        for (const auto &call : ui::MsgBoxCalls())
            texts.push_back(call.text);
        return texts;
    }

    EditorServices windows_;
};

TEST_F(EditorCommands, PrintRefusesWithoutAWorkOrAStoredLedgerAndOtherwiseOpensTheReview)
{
    ui::ScopedMsgBoxResponder answers([](const ui::MsgBoxCall &) { return ui::vbOK; });
    int shown = 0;
    windows_.showReviewWindow = [&](frmKesmarDat &, bool quick, const std::array<std::string, 3> &) {
        ++shown;
        EXPECT_FALSE(quick);
    };
    PressKey("PRT"); // the constructor is open
    Click("山田建設\\B工事");
    editor_->Pages().LedgerSlotFiles[1] = "P01.jpg"; // a working copy is no stored ledger
    PressKey("PRT");
    EXPECT_EQ(Texts(),
              (std::vector<std::string>{"印刷したい現場を選択してください", "台帳が登録されておりません。"}));
    EXPECT_EQ(shown, 0);
    Click("山田建設\\A工事");
    PressKey("PRT");
    EXPECT_EQ(shown, 1);
    EXPECT_FALSE(ui::IsHourglass());
}

TEST_F(EditorCommands, QuickPrintHandsTheOpenPagesThreeNames)
{
    std::vector<std::string> seen;
    windows_.showReviewWindow = [&](frmKesmarDat &, bool quick, const std::array<std::string, 3> &files) {
        EXPECT_TRUE(quick);
        seen.insert(seen.end(), files.begin(), files.end());
    };
    PressKey("KaniPRT"); // no work: three empty names, the preview still opens
    Click("山田建設\\A工事");
    PressKey("KaniPRT");
    EXPECT_EQ(seen, (std::vector<std::string>{"", "", "", "P01.jpg", "P02.jpg", ""}));
}

TEST_F(EditorCommands, NewWorkAsksFirstAndRefusesTheRootAndTheBox)
{
    ui::ScopedMsgBoxResponder answers([](const ui::MsgBoxCall &) { return ui::vbOK; });
    editor_->Tree().TreeView1->SelectNode(editor::RootKey);
    PressKey("NewCo");
    editor_->Tree().TreeView1->SelectNode("未整理BOX");
    PressKey("NewCo");
    EXPECT_EQ(Texts(), (std::vector<std::string>{"新規現場を作成してもよろしいですか？",
                                                 "選択フォルダ以下に現場フォルダは作成できません",
                                                 "新規現場を作成してもよろしいですか？",
                                                 "選択フォルダ以下に現場フォルダは作成できません"}));
    EXPECT_EQ(ui::MsgBoxCalls()[0].buttons, ui::vbOKCancel);
    ui::ScopedMsgBoxResponder cancel([](const ui::MsgBoxCall &) { return ui::vbCancel; });
    editor_->Tree().TreeView1->SelectNode("山田建設");
    PressKey("NewCo");
    EXPECT_EQ(editor_->Tree().TreeView1->ChildKeys("山田建設").size(), 2u);
}

TEST_F(EditorCommands, IntakeSetsItsTargetsAndReopensTheNodeAfterTheWindow)
{
    PressKey("Kesmar"); // no intake window yet: the values alone
    EXPECT_EQ(common.CurrentConstructor, "山田建設");
    EXPECT_EQ(editor_->Selection().TreeWorkKey, "");
    EXPECT_EQ(editor_->Selection().ImportTarget, "山田建設\\");
    Click("山田建設\\A工事");
    int shown = 0;
    windows_.showIntakeWindow = [&](frmKesmarDat &) {
        ++shown;
        MakePhotos("山田建設/A工事", 1, "N"); // what the intake brought
    };
    PressKey("Kesmar");
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(editor_->Selection().TreeWorkKey, "A工事");
    EXPECT_EQ(editor_->Selection().ImportTarget, "山田建設\\A工事");
    EXPECT_EQ(editor_->Strip().filGazou.ListCount(), 7);
}

TEST_F(EditorCommands, ScanAcquiresThenShowsTheScanWindowWhateverTheAcquisitionGave)
{
    std::vector<std::string> order;
    PressKey("SCAN"); // neither is there: nothing happens
    windows_.twainScan = [&](frmKesmarDat &) { order.push_back("twain"); };
    windows_.showScanWindow = [&](frmKesmarDat &) { order.push_back("frmScan"); };
    PressKey("SCAN");
    EXPECT_EQ(order, (std::vector<std::string>{"twain", "frmScan"}));
}

TEST_F(EditorCommands, DetailChecksTheSelectionSavesFirstAndRefreshesAfterASavedDetail)
{
    Click("山田建設\\A工事");
    ui::ScopedMsgBoxResponder answers([](const ui::MsgBoxCall &) { return ui::vbOK; });
    std::vector<long> opened;
    windows_.showDetailWindow = [&](frmKesmarDat &) {
        opened.push_back(editor_->Selection().DetailPhotoNo);
        return true; // saved
    };
    PressKey("Detail");
    EXPECT_EQ(Texts(), (std::vector<std::string>{"画像を選択してください"}));
    editor_->Pages().SelectSlot(2); // P02 is saved in the ledger but has no detail row
    PressKey("Detail");
    EXPECT_EQ(Texts().back(), "台帳画像情報がありません。");
    // A slot filled but not saved: OK in the save question saves, then its rows are found.
    Drag(2, 3);
    EXPECT_EQ(editor_->Pages().LedgerDirty, 1);
    editor_->Pages().SelectSlot(3);
    ui::ClearMsgBoxCalls();
    PressKey("Detail");
    ASSERT_FALSE(ui::MsgBoxCalls().empty());
    EXPECT_EQ(ui::MsgBoxCalls()[0].text, "A工事の台帳内容が変更されています。保存してもよろしいですか？");
    EXPECT_EQ(ui::MsgBoxCalls()[0].title, "台帳保存");
    EXPECT_EQ(StoredLedger(1, 1), (std::vector<std::string>{"1:P01.jpg", "2:P02.jpg", "3:P03.jpg"}));
    EXPECT_EQ(opened, (std::vector<long>{2}));
    // Selected both in a slot and in the strip: the strip photograph wins.
    editor_->Pages().SelectSlot(1);
    Press(4);
    editor_->Pages().PicDai[0]->SetBackColor(editor::SelectionColour);
    PressKey("Detail");
    EXPECT_EQ(opened.back(), 3 + 4);
    // The refresh clears the selection.
    EXPECT_EQ(Flags(), std::vector<int>(6, 0));
}

// The window would show a photograph without its picture and items without their file's
// values, and could save nothing: it is not opened, and the photograph is named.
TEST_F(EditorCommands, DetailOfAPhotographWhoseFileIsGoneNamesItAndOpensNothing)
{
    Click("山田建設\\A工事");
    int shown = 0;
    windows_.showDetailWindow = [&](frmKesmarDat &) { return ++shown, false; };
    ui::ScopedMsgBoxResponder answers([](const ui::MsgBoxCall &) { return ui::vbOK; });
    const auto work = photoRoot() / "山田建設" / "A工事";
    // Moved away outside after the editor listed it: in a slot, and on the strip.
    std::filesystem::rename(work / "P01.jpg", root_ / "P01.jpg");
    editor_->Pages().SelectSlot(1);
    PressKey("Detail");
    Press(0);
    PressKey("Detail");
    const std::string said = "写真ファイルが見つかりません。\n" + (work / "P01.jpg").string();
    EXPECT_EQ(Texts(), (std::vector<std::string>{said, said}));
    EXPECT_EQ(shown, 0);
    // Back in its place, it opens.
    std::filesystem::rename(root_ / "P01.jpg", work / "P01.jpg");
    PressKey("Detail");
    EXPECT_EQ(shown, 1);
}

TEST_F(EditorCommands, DetailCancelledInTheSaveQuestionOpensNothingAndKeepsTheChanges)
{
    Click("山田建設\\A工事");
    int shown = 0;
    windows_.showDetailWindow = [&](frmKesmarDat &) { return ++shown, false; };
    editor_->Pages().SelectSlot(1);
    editor_->Pages().LedgerDirty = 1;
    ui::ScopedMsgBoxResponder answers([](const ui::MsgBoxCall &) { return ui::vbCancel; });
    PressKey("Detail");
    EXPECT_EQ(shown, 0);
    EXPECT_EQ(editor_->Pages().LedgerDirty, 1);
}

} // namespace

namespace
{

TEST_F(EditorCommands, DoubleClicksOnASlotItsPictureOrALabelOpenTheDetailWindow)
{
    Click("山田建設\\A工事");
    std::vector<long> opened;
    windows_.showDetailWindow = [&](frmKesmarDat &) {
        return opened.push_back(editor_->Selection().DetailPhotoNo), false;
    };
    editor_->Pages().SelectSlot(1);
    QTest::mouseDClick(editor_->Pages().PicDai[0], Qt::LeftButton, {}, {2, 2});
    QTest::mouseDClick(editor_->Pages().PicDaichou[0], Qt::LeftButton, {}, {20, 20});
    editor_->Pages().SelectSlot(2);
    QTest::mouseDClick(editor_->Pages().Label1[3], Qt::LeftButton, {}, {2, 2}); // a label of slot 1
    EXPECT_EQ(opened, (std::vector<long>{0, 0, 0}));
}

} // namespace
