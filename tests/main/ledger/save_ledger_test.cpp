// Saving the ledger in its three modes, what the database holds afterwards (read back by the
// sqlite3 tool), refusals and failures; END and the title bar; deleting a work folder.
#include "EditorFixture.h"

#include "main/ledger/EditorKeys.h"

#include "platform/text/text.h"

#include <QCloseEvent>
#include <QProcess>

#include <fcntl.h>
#include <unistd.h>

namespace
{

// Every test starts with the editor open on A'工事, whose stored ledger holds P01, P02 and P05 in
// slots 1, 2 and 5. Both the constructor and work names carry apostrophes.
class SaveLedger : public EditorTest
{
  protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        // The fixed clock makes 20260304 the update date a save writes.
        text::setFixedNow(text::DateTime{{2026, 3, 4}, 10, 0, 0});
        AddConstructorRow(1, "O'Brien's 建設", "おぶらいえん");
        AddWorkRow(1, 1, "O'Brien's 建設", "A'工事");
        AddWorkRow(1, 2, "O'Brien's 建設", "B工事");
        MakePhotos("O'Brien's 建設/A'工事", 8);
        MakePhotos("O'Brien's 建設/B工事", 2);
        AddLedgerSlot(1, 1, 1, "P01.jpg");
        AddLedgerSlot(1, 1, 2, "P02.jpg");
        AddLedgerSlot(1, 1, 5, "P05.jpg");
        Open("O'Brien's 建設");
        Click("O'Brien's 建設\\A'工事");
    }
    void TearDown() override
    {
        text::setFixedNow(std::nullopt);
        EditorTest::TearDown();
    }
    // The ledger rows as the sqlite3 tool reads them from Photo.mdb.
    std::vector<std::string> LedgerBySqlite3(long sno, long kno)
    {
        // A separate process reads only what has been committed to the file, not what the editor's
        // own connection still holds. Rows come back as "pno:file", ordered by pno.
        QProcess tool;
        tool.start("sqlite3",
                   {QString::fromStdString(common.AppDir + "/Photo.mdb"),
                    QString("select pno || ':' || ファイル名 from アルバムDT where sno = %1 and kno = %2"
                            " order by pno, ファイル名")
                        .arg(sno)
                        .arg(kno)});
        // If the tool is missing or does not finish within ten seconds, the list comes back short
        // or empty and the comparisons fail.
        tool.waitForFinished(10000);
        std::vector<std::string> rows;
        // Empty lines are skipped, so a work with no rows gives an empty vector rather than one
        // empty string.
        for (const QString &line :
             QString::fromUtf8(tool.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts))
            rows.push_back(line.toStdString());
        return rows;
    }
    std::string Updated(long sno, long kno)
    {
        auto rs = common.PhotoDb->OpenRecordset("select 更新日付 from 管理情報MS where sno = ? and kno = ?",
                                                {sno, kno});
        return rs->Fields("更新日付").AsText();
    }
};

TEST_F(SaveLedger, TheStoredLedgerIsTheWorkingCopyAPhotographInTwoSlotsStayingInTheLaterOne)
{
    frmKesmarDat &editor = *editor_;
    // No photograph here has a detail row: each still shows, with its items empty.
    EXPECT_TRUE(editor.Pages().PicDaichou[1]->HasPicture());
    EXPECT_EQ(Text(editor.Pages().Label1[10]), "");
    Drag(2, 1);                                    // P03 replaces P01
    editor.Pages().LedgerSlotFiles[2].clear();     // slot 2 emptied
    editor.Pages().LedgerSlotFiles[7] = "P05.jpg"; // P05 moved from 5 to 7 ...
    editor.Pages().LedgerSlotFiles[5].clear();
    editor.Pages().LedgerSlotFiles[9] = "P03.jpg"; // ... and P03 placed again, in slot 9
    // Slot 1 holds P03 from the drag and slot 9 holds P03 again. Only the later slot survives the
    // save, as the expected rows show.
    editor.Toolbar1->Click("Hozon");
    // Slots 1, 2 and 5 are gone: slot 1 because P03 kept only slot 9, and slots 2 and 5 because
    // they were emptied.
    const std::vector<std::string> expected{"7:P05.jpg", "9:P03.jpg"};
    EXPECT_EQ(LedgerBySqlite3(1, 1), expected);
    // A successful save clears the dirty flag.
    EXPECT_EQ(editor.Pages().LedgerDirty, 0);
    // Mode 0 shows the ledger again as stored: P03 has left slot 1.
    EXPECT_EQ(editor.Pages().LedgerSlotFiles[1], "");
    EXPECT_EQ(editor.Pages().LedgerSlotFiles[9], "P03.jpg");
    EXPECT_FALSE(editor.Pages().PicDaichou[0]->HasPicture());
    // Strip entry 2, the one dragged in, stays marked and coloured as placed in the ledger, since
    // it still sits in slot 9.
    EXPECT_EQ(editor_->Strip().StripMarks[2], 1);
    EXPECT_EQ(Mask(2), editor::LedgerColour);
    // The save stamps the constructor row (kno 0) and the saved work. B工事 keeps its older date.
    EXPECT_EQ(Updated(1, 0), "20260304");
    EXPECT_EQ(Updated(1, 1), "20260304");
    EXPECT_EQ(Updated(1, 2), "20240101");

    // Everything emptied: the work's ledger is gone, other works keep theirs.
    AddLedgerSlot(1, 2, 1, "P01.jpg");
    // Emptying every slot makes the save remove all of this work's rows.
    editor.Pages().LedgerSlotFiles.fill("");
    editor.Toolbar1->Click("Hozon");
    EXPECT_TRUE(LedgerBySqlite3(1, 1).empty());
    EXPECT_EQ(LedgerBySqlite3(1, 2), std::vector<std::string>{"1:P01.jpg"});
}

TEST_F(SaveLedger, ModesOneAndTwoSaveTheOpenWorkAndKeepOrResetTheSelection)
{
    frmKesmarDat &editor = *editor_;
    // Drag(3, 3) puts P04 into slot 3, as the expected rows after the save show, and leaves the
    // ledger changed.
    Drag(3, 3);
    // The tree selection moves to B工事, yet both modes save A'工事, the work that was opened.
    editor.Tree().TreeView1->SelectNode("O'Brien's 建設\\B工事");
    editor_->Selection().SelectFlags[6] = 1;
    long mode = 2;
    // SaveLedger takes the mode by reference. After mode 2 the strip's selection flag survives,
    // and after mode 1 it is cleared.
    ASSERT_TRUE(editor.Pages().SaveLedger(mode));
    EXPECT_EQ(LedgerBySqlite3(1, 1),
              (std::vector<std::string>{"1:P01.jpg", "2:P02.jpg", "3:P04.jpg", "5:P05.jpg"}));
    EXPECT_EQ(editor_->Selection().SelectFlags[6], 1);
    EXPECT_EQ(editor.Pages().SaveOpenWork, 2);
    mode = 1;
    ASSERT_TRUE(editor.Pages().SaveLedger(mode));
    EXPECT_EQ(editor_->Selection().SelectFlags[6], 0);
}

TEST_F(SaveLedger, AMissingRegisterRowOrAFailingDatabaseSavesNothingAndKeepsTheChanges)
{
    frmKesmarDat &editor = *editor_;
    Drag(3, 3);
    // Every message box is answered with OK, so the error reports do not wait for input.
    ui::ScopedMsgBoxResponder answers([](const ui::MsgBoxCall &) { return ui::vbOK; });

    // The trigger aborts the insert of P02's row partway through the rows the save writes.
    // Afterwards the old three rows are still stored, so nothing of the partial save remains.
    common.PhotoDb->Execute(
        "create trigger refuse before insert on アルバムDT when new.ファイル名 = 'P02.jpg'"
        " begin select raise(abort, 'refused'); end");
    editor.Toolbar1->Click("Hozon");
    ASSERT_EQ(ui::MsgBoxCalls().size(), 1u);
    // rfind at position 0 checks only that the message begins with this text; whatever follows it
    // is not checked.
    EXPECT_EQ(ui::MsgBoxCalls()[0].text.rfind("台帳を保存できませんでした。", 0), 0u);
    EXPECT_EQ(LedgerBySqlite3(1, 1), (std::vector<std::string>{"1:P01.jpg", "2:P02.jpg", "5:P05.jpg"}));
    EXPECT_EQ(editor.Pages().LedgerDirty, 1);
    EXPECT_EQ(editor.Pages().LedgerSlotFiles[3], "P04.jpg");
    // The editor stays open after the failed save.
    EXPECT_TRUE(editor.isVisible());
    common.PhotoDb->Execute("drop trigger refuse");

    // Removing every kno 1 register row leaves A'工事 without numbers, so the save refuses with the
    // message below and again keeps the changes.
    common.PhotoDb->Execute("delete from 管理情報MS where kno = 1");
    editor.Toolbar1->Click("Hozon");
    EXPECT_EQ(ui::MsgBoxCalls().back().text,
              "管理情報MSに該当施工者、現場名がありませんので保存できません。");
    EXPECT_EQ(editor.Pages().LedgerDirty, 1);
    // The refusal also restores the normal cursor.
    EXPECT_FALSE(ui::IsHourglass());
}

TEST_F(SaveLedger, EndAndTheTitleBarAskBeforeChangesAreLost)
{
    frmKesmarDat &editor = *editor_;
    Drag(3, 3);
    // Cancel is answered first, so both END and the close event must leave the editor open and the
    // changes unsaved.
    int answer = ui::vbCancel;
    ui::ScopedMsgBoxResponder answers([&](const ui::MsgBoxCall &) { return answer; });
    editor.Toolbar1->Click("END");
    EXPECT_TRUE(editor.isVisible());
    EXPECT_EQ(ui::MsgBoxCalls().back().title, "台帳保存");
    EXPECT_EQ(ui::MsgBoxCalls().back().buttons, ui::vbYesNoCancel);
    // A close event sent straight to the editor is refused after Cancel. The second recorded
    // question shows that the title bar asks, just as END does.
    QCloseEvent close;
    QApplication::sendEvent(&editor, &close);
    EXPECT_FALSE(close.isAccepted());
    EXPECT_EQ(ui::MsgBoxCalls().size(), 2u);

    // With Yes, closing saves first, so the stored ledger grows from three rows to four.
    answer = ui::vbYes;
    editor.close();
    EXPECT_FALSE(editor.isVisible());
    EXPECT_EQ(LedgerBySqlite3(1, 1).size(), 4u);
}

TEST_F(SaveLedger, DeletingAWorkFolderReportsEveryFailureAndNeverEndsTheProgram)
{
    frmKesmarDat &editor = *editor_;
    const auto work = photoRoot() / "O'Brien's 建設/B工事";
    // The first deletion succeeds and reports nothing. The second, on a folder already gone,
    // returns a failure instead of ending the program.
    EXPECT_FALSE(editor.DeleteWorkFolder(work.string()).has_value());
    EXPECT_FALSE(std::filesystem::exists(work));
    const auto failure = editor.DeleteWorkFolder(work.string());
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->number, 76);
}

} // namespace

namespace
{

// A tree deeper than a path can name: deleting it fails with a path error (75) part-way.
void MakeTooDeepTree(const std::filesystem::path &base)
{
    // Twenty-five levels of 200-character names make a path of more than 5000 bytes (25 × 201).
    // Each level is made with mkdirat and openat relative to the last one, so no call ever needs
    // the full path.
    const std::string name(200, 'd');
    int fd = ::open(base.c_str(), O_DIRECTORY);
    // The loop stops early if a directory cannot be opened, which leaves a shallower tree.
    for (int level = 0; level < 25 && fd >= 0; ++level) {
        ::mkdirat(fd, name.c_str(), 0755);
        const int next = ::openat(fd, name.c_str(), O_DIRECTORY);
        ::close(fd);
        // The parent is closed only after the child is opened, so no more than two descriptors are
        // open at a time.
        fd = next;
    }
    if (fd >= 0)
        ::close(fd);
}

TEST_F(SaveLedger, APathErrorInADeletionOffersTheSaveAndReturnsInsteadOfEndingTheProgram)
{
    frmKesmarDat &editor = *editor_;
    Drag(3, 3);
    const auto work = photoRoot() / "O'Brien's 建設/B工事";
    MakeTooDeepTree(work);
    ui::ScopedEndProgramTestMode noEnd;
    ui::ScopedMsgBoxResponder answers([](const ui::MsgBoxCall &) { return ui::vbOK; });
    const auto failure = editor.DeleteWorkFolder(work.string());
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->number, 75);
    // Three boxes come in order: the path error, the offered save of the open work A'工事, and the
    // request to try again.
    ASSERT_EQ(ui::MsgBoxCalls().size(), 3u);
    EXPECT_EQ(ui::MsgBoxCalls()[0].text, "パス名が無効です。うまく現場フォルダを削除できませんでした。");
    EXPECT_EQ(ui::MsgBoxCalls()[1].title, "A'工事の保存");
    EXPECT_EQ(ui::MsgBoxCalls()[2].text, "もう一度やり直してください");
    EXPECT_EQ(LedgerBySqlite3(1, 1).size(), 4u); // the offered save was made
    // rm -rf removes the deep tree that the failed deletion left behind.
    QProcess::execute("rm", {"-rf", QString::fromStdString(work.string())});
}

} // namespace
