// Pages and slots inserted and deleted in the working copy, at both ends of the 300 slots, and
// strip photographs deleted with their detail rows.
#include "EditorFixture.h"

#include "main/ledger/EditorKeys.h"

#include "platform/fs/FaultPlan.h"

#include <QProcess>

namespace
{

// Each test has one work, 山田建設\\A工事, open in the editor. It holds six photographs, P01 to P06, all
// with detail rows, and P01 to P04 fill slots 1 to 4 of its stored ledger.
class PageEdits : public EditorTest
{
  protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        AddConstructorRow(1, "山田建設", "やまだ");
        AddWorkRow(1, 1, "山田建設", "A工事");
        dir_ = MakePhotos("山田建設/A工事", 6);
        for (int i = 1; i <= 4; ++i)
            AddLedgerSlot(1, 1, i, "P0" + std::to_string(i) + ".jpg");
        for (int i = 1; i <= 6; ++i)
            AddDetail(1, 1, "P0" + std::to_string(i) + ".jpg", "item");
        Open("山田建設");
        Click("山田建設\\A工事");
    }
    // Entries pno..pno+n-1 of the working copy.
    std::vector<std::string> Slots(long pno, long n) const
    {
        // LedgerSlotFiles is indexed by slot number up to 300, so pno+n-1 must stay within it;
        // Slots(297, 4) reads slots 297 to 300.
        return {editor_->Pages().LedgerSlotFiles.begin() + pno,
                editor_->Pages().LedgerSlotFiles.begin() + pno + n};
    }
    void Fill(long from, long to)
    {
        // Each slot gets a name carrying its own number, such as F7.jpg in slot 7, so after a
        // shift the name tells where an entry came from.
        for (long i = from; i <= to; ++i)
            editor_->Pages().LedgerSlotFiles[i] = "F" + std::to_string(i) + ".jpg";
    }
    std::vector<std::string> DetailRows()
    {
        QProcess tool;
        // A separate sqlite3 process lists every detail row's file name in sorted order, as
        // written to the database file.
        tool.start("sqlite3", {QString::fromStdString(common.AppDir + "/Photo.mdb"),
                               "select ファイル名 from 写真詳細DT order by ファイル名"});
        tool.waitForFinished(10000);
        std::vector<std::string> rows;
        for (const QString &line :
             QString::fromUtf8(tool.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts))
            rows.push_back(line.toStdString());
        return rows;
    }
    std::filesystem::path dir_;
};

TEST_F(PageEdits, PageInsertionShiftsByAPageAndRefusesToPushAPhotographPastTheLastSlot)
{
    // A page is three slots: inserting a page on page 1 leaves slots 1 to 3 empty and moves P01 to
    // P04 from slots 1–4 into 4–7.
    PressKey("PageIns");
    EXPECT_EQ(Slots(1, 7),
              (std::vector<std::string>{"", "", "", "P01.jpg", "P02.jpg", "P03.jpg", "P04.jpg"}));
    EXPECT_EQ(editor_->Pages().LedgerDirty, 1);
    // After the shift, the first slot frame on screen shows no picture.
    EXPECT_FALSE(editor_->Pages().PicDaichou[0]->HasPicture());
    // Page 100 with its last slots empty: emptied, nothing moved.
    editor_->Selection().CurrentPage = 100;
    editor_->Pages().LedgerSlotFiles[297] = "X.jpg";
    PressKey("PageIns");
    EXPECT_EQ(Slots(297, 4), (std::vector<std::string>{"X.jpg", "", "", ""}));
    // An occupied slot 298..300 would be pushed out: refused, nothing changes.
    editor_->Pages().LedgerSlotFiles[299] = "Y.jpg";
    const auto before = editor_->Pages().LedgerSlotFiles;
    ui::ScopedMsgBoxResponder answers([](const ui::MsgBoxCall &) { return ui::vbOK; });
    editor_->Selection().CurrentPage = 1;
    // Inserting on page 1 would push Y.jpg in slot 299 past 300, so one message is shown and the
    // working copy keeps every entry.
    PressKey("PageIns");
    EXPECT_EQ(editor_->Pages().LedgerSlotFiles, before);
    EXPECT_EQ(ui::MsgBoxCalls().size(), 1u);
}

TEST_F(PageEdits, SlotInsertionNeedsASelectedSlotAndKeepsSlot300)
{
    ui::ScopedMsgBoxResponder answers([](const ui::MsgBoxCall &) { return ui::vbOK; });
    Press(4); // a strip photograph is no slot
    // With no slot selected, the insertion is refused with a message and the ledger stays
    // unchanged.
    PressKey("GazouIns");
    EXPECT_EQ(ui::MsgBoxCalls().back().text, "挿入する台帳画像を選択してください。");
    EXPECT_EQ(editor_->Pages().LedgerDirty, 0);
    editor_->Pages().SelectSlot(2);
    // An empty slot is inserted at slot 2, and every later entry shifts by one.
    PressKey("GazouIns");
    EXPECT_EQ(Slots(1, 5), (std::vector<std::string>{"P01.jpg", "", "P02.jpg", "P03.jpg", "P04.jpg"}));
    EXPECT_EQ(editor_->Pages().LedgerDirty, 1);
    editor_->Pages().LedgerSlotFiles[300] = "Z.jpg";
    editor_->Pages().SelectSlot(1);
    const auto before = editor_->Pages().LedgerSlotFiles;
    // Slot 300 is occupied, so a single-slot insertion would push it out, and nothing changes.
    PressKey("GazouIns");
    EXPECT_EQ(editor_->Pages().LedgerSlotFiles, before);
}

TEST_F(PageEdits, PageAndSlotDeletionAskAndPullTheRestUp)
{
    Fill(1, 300);
    int answer = ui::vbCancel;
    ui::ScopedMsgBoxResponder answers([&](const ui::MsgBoxCall &) { return answer; });
    // Page 2 is slots 4 to 6; the first attempt is cancelled and slot 4 keeps F4.jpg.
    editor_->Selection().CurrentPage = 2;
    PressKey("PageDEL");
    EXPECT_EQ(ui::MsgBoxCalls().back().title, "台帳2ページ削除");
    EXPECT_EQ(editor_->Pages().LedgerSlotFiles[4], "F4.jpg");
    answer = ui::vbOK;
    PressKey("PageDEL");
    // With OK, F7.jpg moves up from slot 7 to slot 4 and F300.jpg from 300 to 297, leaving 298 to
    // 300 empty.
    EXPECT_EQ(Slots(4, 1), (std::vector<std::string>{"F7.jpg"}));
    EXPECT_EQ(Slots(297, 4), (std::vector<std::string>{"F300.jpg", "", "", ""}));
    // DEL with slot 3 of page 1 selected pulls every later slot up by one.
    editor_->Selection().CurrentPage = 1;
    Fill(1, 300);
    editor_->Pages().SelectSlot(3);
    PressKey("DEL");
    EXPECT_EQ(ui::MsgBoxCalls().back().title, "台帳画像削除");
    // Slot 3 is removed: F4.jpg is now at 3 and F300.jpg at 299, with slot 300 empty.
    EXPECT_EQ(Slots(3, 1), (std::vector<std::string>{"F4.jpg"}));
    EXPECT_EQ(Slots(299, 2), (std::vector<std::string>{"F300.jpg", ""}));
    // DEL with nothing selected is the page deletion, then the stored ledger's page count.
    for (auto *frame : editor_->Pages().PicDai)
        frame->SetBackColor(editor::White);
    // Setting every slot frame to white clears the slot selection, so DEL now means the open page.
    ui::ClearMsgBoxCalls();
    PressKey("DEL");
    EXPECT_EQ(ui::MsgBoxCalls().back().text, "開かれている台帳ページを削除してもよろしいですか？");
    // The stored ledger still has slots 1 to 4, which fill two pages of three, so the label reads
    // 1/2.
    EXPECT_EQ(Text(editor_->Pages().imDaichou), "台帳イメージ  1/2ﾍﾟｰｼﾞ");
}

TEST_F(PageEdits, PageAndSlotEditsWaitForAWork)
{
    // Clicking the constructor leaves no work open; each page and slot command then leaves the
    // working copy and its flag as they were.
    Click("山田建設");
    editor_->Pages().LedgerSlotFiles[1] = "P01.jpg";
    const auto before = editor_->Pages().LedgerSlotFiles;
    PressKey("PageIns");
    PressKey("PageDEL");
    editor_->Pages().SelectSlot(1);
    PressKey("GazouIns");
    PressKey("CLEAR");
    EXPECT_EQ(editor_->Pages().LedgerSlotFiles, before);
    EXPECT_EQ(editor_->Pages().LedgerDirty, 0);
}

// A command that changes nothing leaves the ledger unchanged: closing asks nothing.
TEST_F(PageEdits, ACancelledDeletionOrAClearOfNothingLeavesTheLedgerUnchanged)
{
    // A selectedSlot of 0 and a pressedCell of -1 mean nothing is selected or pressed before the
    // key.
    struct Case {
        const char *what, *key;
        int selectedSlot; // 0: none
        int pressedCell;  // -1: none
    } cases[] = {
        {"a cancelled page deletion", "PageDEL", 0, -1},
        {"a cancelled deletion of the open page", "DEL", 0, -1},
        {"a cancelled deletion of a slot", "DEL", 2, -1},
        {"a cancelled deletion of strip photographs", "DEL", 0, 4},
        {"a clear with nothing selected", "CLEAR", 0, -1},
        {"a clear with a strip photograph selected", "CLEAR", 0, 4},
    };
    // Every question is cancelled, so each deletion in the table stops at its question.
    ui::ScopedMsgBoxResponder answers([](const ui::MsgBoxCall &) { return ui::vbCancel; });
    const auto before = editor_->Pages().LedgerSlotFiles;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        if (c.selectedSlot)
            editor_->Pages().SelectSlot(c.selectedSlot);
        if (c.pressedCell >= 0)
            Press(c.pressedCell);
        PressKey(c.key);
        EXPECT_EQ(editor_->Pages().LedgerDirty, 0);
        EXPECT_EQ(editor_->Pages().LedgerSlotFiles, before);
        // Frames go back to white after each case, so a selected slot does not carry into the
        // next.
        for (auto *frame : editor_->Pages().PicDai)
            frame->SetBackColor(editor::White);
    }
    ui::ClearMsgBoxCalls();
    // END closes the editor without asking anything, because no case marked the ledger as changed.
    PressKey("END");
    EXPECT_TRUE(ui::MsgBoxCalls().empty());
    EXPECT_FALSE(editor_->isVisible());
}

TEST_F(PageEdits, PhotographsInTheLedgerSavedOrNotAreNeverDeleted)
{
    ui::ScopedMsgBoxResponder answers([](const ui::MsgBoxCall &) { return ui::vbOK; });
    // Cells 4, 0 and 5 are P05, P01 and P06. P01 is in the stored ledger, so a single message
    // refuses the whole deletion and P05 stays.
    Press(4);
    Press(0, Qt::ControlModifier); // P01 is in the stored ledger
    Press(5, Qt::ControlModifier);
    PressKey("DEL");
    EXPECT_EQ(ui::MsgBoxCalls().size(), 1u);
    EXPECT_EQ(ui::MsgBoxCalls()[0].text, "台帳に登録されている画像は削除できません。");
    EXPECT_TRUE(std::filesystem::exists(dir_ / "P05.jpg"));
    // Placed in a slot of the working copy only: refused too.
    editor_->Pages().LedgerSlotFiles[9] = "P06.jpg";
    Press(5);
    PressKey("DEL");
    EXPECT_EQ(ui::MsgBoxCalls().back().text, "台帳に登録されている画像は削除できません。");
    EXPECT_TRUE(std::filesystem::exists(dir_ / "P06.jpg"));
}

TEST_F(PageEdits, DeletedPhotographsGoWithTheirRowsAfterTwoQuestions)
{
    std::filesystem::copy_file(dir_ / "P05.jpg", dir_ / "Q.jpg"); // a file without a detail row
    // Clicking the work again reloads the strip, so Q.jpg, which sorts after P06, is cell 6.
    Click("山田建設\\A工事");
    int cancelAt = 2;
    int asked = 0;
    // Each deletion asks two questions, both titled 画像削除 with the critical icon; asked counts them
    // across both DEL presses.
    ui::ScopedMsgBoxResponder answers([&](const ui::MsgBoxCall &call) {
        ++asked;
        EXPECT_EQ(call.title, "画像削除");
        EXPECT_EQ(call.icon, ui::vbCritical);
        // A cancelAt of 2 cancels the second question of the first DEL. Set to 0, it never
        // matches, since asked is at least 1, so both questions of the second DEL are answered OK.
        return asked == cancelAt ? ui::vbCancel : ui::vbOK;
    });
    Press(4);
    Press(6, Qt::ControlModifier);
    PressKey("DEL");
    // The selection survives the cancelled deletion and is used again by the second DEL.
    EXPECT_TRUE(std::filesystem::exists(dir_ / "P05.jpg"));
    cancelAt = 0;
    PressKey("DEL");
    EXPECT_FALSE(std::filesystem::exists(dir_ / "P05.jpg"));
    // Q.jpg is deleted even though it has no row; only P05's row goes.
    EXPECT_FALSE(std::filesystem::exists(dir_ / "Q.jpg"));
    EXPECT_EQ(DetailRows(),
              (std::vector<std::string>{"P01.jpg", "P02.jpg", "P03.jpg", "P04.jpg", "P06.jpg"}));
    EXPECT_EQ(editor_->Strip().filGazou.ListCount(), 5);
    EXPECT_EQ(Flags(), std::vector<int>(5, 0));
}

TEST_F(PageEdits, AFileThatCannotBeDeletedKeepsItsRowStopsTheDeletionAndIsNamed)
{
    ui::ScopedMsgBoxResponder answers([](const ui::MsgBoxCall &) { return ui::vbOK; });
    Press(4);
    Press(5, Qt::ControlModifier);
    {
        // While this plan is in scope, the first file operation fails, which here is P05's
        // deletion.
        files::FaultPlan plan;
        plan.failOperationAt = 1;
        files::ScopedFaultPlan failing(plan);
        PressKey("DEL");
    }
    // The message starts with the name of the file that failed. P06, after it, is not deleted
    // either, and no row is removed.
    EXPECT_EQ(ui::MsgBoxCalls().back().text.rfind("P05.jpgを削除できませんでした。", 0), 0u);
    EXPECT_TRUE(std::filesystem::exists(dir_ / "P05.jpg"));
    EXPECT_TRUE(std::filesystem::exists(dir_ / "P06.jpg"));
    EXPECT_EQ(DetailRows(),
              (std::vector<std::string>{"P01.jpg", "P02.jpg", "P03.jpg", "P04.jpg", "P05.jpg", "P06.jpg"}));
    // The flags are cleared for all six entries even though nothing was deleted.
    EXPECT_EQ(Flags(), std::vector<int>(6, 0));
}

} // namespace
