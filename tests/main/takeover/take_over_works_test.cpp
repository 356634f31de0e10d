// Taking works over into the constructor open in the editor: the list and its order, each case
// with each answer, QcImportMode for the editor, and the checks that keep photographs safe.
#include "main/takeover/TakeWorksOver.h"
#include "main/takeover/frmInputGe.h"
#include "main/takeover/frmUpdate.h"

#include "TakeOverTesting.h"
#include "tests/support/ClickThrough.h"

#include "platform/text/text.h"
#include "platform/ui/ui.h"

#include <algorithm>

using dbtest::QualityKind;

namespace
{

// Each test starts with constructor ①建設本社 (sno 0) marked as taken over and holding one work made
// in the editor at kno 3, whose folder has one photograph. TakeOver runs a whole take-over through
// the window and leaves what it saw in asked, qcImportMode and overwriteAnswer.
class TakeOverWorks : public TakeOverInstallation
{
  protected:
    void SetUp() override
    {
        TakeOverInstallation::SetUp();
        // ListSortDesc is static, so a sort reversed in one window carries into the next, as
        // TheListOfTheOpenConstructor shows; resetting it gives every test the order of the first
        // listing.
        frmInputGe::ListSortDesc = 0;
        // ①建設本社 was taken over (code 1) and has a work made in the editor (code 0, kno 3).
        AddConstructorRow(0, "①建設本社", "いちけんせつ");
        AddWorkRow(0, 3, "①建設本社", "手作業の工事");
        common.PhotoDb->Execute(
            "update 管理情報MS set 品管施工者コード = 1, 連動FLG = 1 where sno = 0 and kno = 0");
        // The 1 puts one photograph, P1.jpg, in the folder; several tests check it is still there,
        // so no take-over touches the editor's own work.
        MakeFolder("①建設本社/手作業の工事", 1);
    }

    // A work taken over before: code `wcode`, folder `work` (made with one photograph and its
    // rows when `withFolder`).
    void AddTakenOverWork(long kno, long wcode, const std::string &work, bool withFolder)
    {
        // Columns three and nine are 1 here, as in rows a take-over writes, while the editor's
        // work at kno 3 has 0 there. Both dates are fixed, so an update shows up as the second
        // date turning into today.
        common.PhotoDb->Execute(
            "insert into 管理情報MS values(0,?,1,'①建設本社',?,?,'20240101','20240101',1,'')",
            {kno, wcode, work});
        // One photograph row and one ledger slot per work; an overwrite must remove both, and the
        // overwrite tests count them.
        common.PhotoDb->Execute("insert into 写真詳細DT values(0,?,'P1.jpg','','','','','','','','')", {kno});
        AddLedgerSlot(0, kno, 1, "P1.jpg");
        if (withFolder)
            MakeFolder("①建設本社/" + work, 1);
    }

    // `answer` is the index of the button clicked on every overwrite question: the tests use 0 to
    // overwrite that work, 1 to overwrite the rest without asking again, and 2 to keep it. Each
    // question's constructor/work labels are recorded in asked.
    std::vector<std::string> TakeOver(const std::vector<int> &workCodes, int answer = 0,
                                      const std::string &constructor = "①建設本社")
    {
        frmInputGe w(constructor);
        w.show();
        // Column 3 holds the work code, the last field of each Listed entry, so rows are picked by
        // code, which stays the same when the sort changes their positions.
        Select(*w.SS, 3, workCodes);
        ui::ScopedMsgBoxResponder ok([](const ui::MsgBoxCall &) { return ui::vbOK; });
        ui::ScopedModalResponder questions([&](QDialog &d) {
            auto &question = dynamic_cast<frmUpdate &>(d);
            asked.push_back(question.lblSekou->text().toStdString() + "/" +
                            question.lblGenba->text().toStdString());
            question.cmdUpdate[static_cast<size_t>(answer)]->click();
        });
        w.Toolbar1->Click("INPUT");
        // INPUT closes the window even when some works failed; those failures come back as
        // messages.
        EXPECT_FALSE(w.isVisible());
        qcImportMode = w.QcImportMode;
        overwriteAnswer = w.OverwriteAnswer;
        return Messages();
    }

    std::string Row(long kno)
    {
        auto rs = common.PhotoDb->OpenRecordset("select * from 管理情報MS where sno = 0 and kno = ?", {kno});
        std::string line;
        // An empty string means no row; an empty last column leaves a trailing "|", as in
        // "0|4|1|①建設本社|11|別館|…|1|".
        for (int i = 0; !rs->Eof() && i < rs->FieldCount(); ++i)
            line += (i ? "|" : "") + rs->Fields(i).AsText();
        return line;
    }

    std::vector<std::string> asked;
    long qcImportMode = -1, overwriteAnswer = -1; // the last take-over window's, as it closed
    const std::string today = text::formatYyyymmdd(text::today());
};

TEST_F(TakeOverWorks, TheListOfTheOpenConstructor)
{
    // The label shows the name trimmed, so the window works with the name without the spaces.
    frmInputGe w("  ①建設本社 ");
    w.show();
    EXPECT_EQ(w.windowTitle().toStdString(), "現場外部読込画面");
    EXPECT_EQ(w.lblGenba->text().toStdString(), "①建設本社");
    // Ordered by the joined name; a work without its second part (Null) comes first.
    EXPECT_EQ(Listed(*w.SS),
              (std::vector<std::string>{"別館|0|11", "A棟改修～外構|0|12", "本館新築工事|0|10"}));
    // Row 0 is the header: a double click there reverses the order instead of taking works over,
    // so the window stays open.
    w.SS->onDblClick(1, 0);
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(Listed(*w.SS).front(), "本館新築工事|0|10");
    w.close();
    // The new window keeps the reversed order.
    frmInputGe again("①建設本社");
    again.show();
    EXPECT_EQ(Listed(*again.SS).front(), "本館新築工事|0|10") << "the order is kept";

    // A constructor that was not taken over lists nothing, without a message.
    AddConstructorRow(1, "自社登録", "");
    frmInputGe own("自社登録");
    own.show();
    EXPECT_TRUE(Listed(*own.SS).empty());
}

TEST_F(TakeOverWorks, EndAndAnEmptySelectionTellTheEditorNothingChanged)
{
    ui::ScopedMsgBoxResponder ok([](const ui::MsgBoxCall &) { return ui::vbOK; });
    {
        frmInputGe w("①建設本社");
        w.show();
        // END closes without taking anything over, and QcImportMode 0 gives the editor nothing to
        // reload.
        w.Toolbar1->Click("END");
        EXPECT_EQ(w.QcImportMode, 0);
    }
    frmInputGe w("①建設本社");
    w.show();
    w.SS->onDblClick(1, 2); // a data cell with nothing selected
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(Messages(), (std::vector<std::string>{"読込を行う現場を選択してください"}));
    EXPECT_EQ(w.QcImportMode, 0);
}

TEST_F(TakeOverWorks, NewWorksFollowTheLargestWorkNumber)
{
    // The largest kno under sno 0 is 3, the editor's work, so the new works get 4 and 5.
    // OverwriteAnswer stays 0 because no question was asked.
    EXPECT_TRUE(TakeOver({10, 11}).empty());
    EXPECT_EQ(qcImportMode, 1);
    EXPECT_EQ(overwriteAnswer, 0);
    // In list order: 別館 first.
    EXPECT_EQ(Row(4), "0|4|1|①建設本社|11|別館|" + today + "|" + today + "|1|");
    EXPECT_EQ(Row(5), "0|5|1|①建設本社|10|本館新築工事|" + today + "|" + today + "|1|");
    EXPECT_TRUE(std::filesystem::is_directory(photoRoot() / "①建設本社/別館"));
    EXPECT_TRUE(std::filesystem::is_directory(photoRoot() / "①建設本社/本館新築工事"));

    // A slash in a work's name becomes "%" in its folder and its row.
    AddConstructorRow(1, "髙橋工務店", "たかはし");
    common.PhotoDb->Execute("update 管理情報MS set 品管施工者コード = 2, 連動FLG = 1 where sno = 1");
    // Its constructor folder is missing: the work folder cannot be made, is said, and no row
    // is written.
    EXPECT_EQ(TakeOver({20}, 0, "髙橋工務店").size(), 1u);
    // Only the constructor's own row is there: the failed work wrote nothing.
    EXPECT_EQ(Count("select * from 管理情報MS where sno = 1"), 1);
    MakeFolder("髙橋工務店");
    // This constructor has only kno 0, so its work gets kno 1: numbering follows each
    // constructor's own largest kno.
    EXPECT_TRUE(TakeOver({20}, 0, "髙橋工務店").empty());
    EXPECT_TRUE(std::filesystem::is_directory(photoRoot() / "髙橋工務店/髙田%東①期"));
    EXPECT_EQ(
        Count("select * from 管理情報MS where sno = 1 and kno = 1 and 工事名フォルダ = ?", {"髙田%東①期"}),
        1);
}

TEST_F(TakeOverWorks, AnExistingWorkFolderIsOverwrittenOnlyWhenItWasTakenOverAndTheUserSaysSo)
{
    AddTakenOverWork(1, 10, "本館新築工事", true);
    MakeFolder("①建設本社/別館", 1); // made in the editor: no taken-over row
    const auto before = Register();

    // Answer 2 keeps the taken-over folder. The editor-made 別館 is not asked about but is named in
    // a message and skipped, so the register and both photographs stay as they were.
    auto messages = TakeOver({10, 11}, 2);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("別館"), std::string::npos);
    EXPECT_EQ(asked, (std::vector<std::string>{"①建設本社/本館新築工事"}));
    EXPECT_EQ(Register(), before);
    EXPECT_TRUE(std::filesystem::exists(photoRoot() / "①建設本社/本館新築工事/P1.jpg"));
    EXPECT_TRUE(std::filesystem::exists(photoRoot() / "①建設本社/別館/P1.jpg"));

    asked.clear();
    // Answer 0 overwrites: the row keeps kno 1 and its first date and gets today as its second.
    // The folder is emptied and its photograph and ledger rows are deleted.
    TakeOver({10}, 0);
    EXPECT_EQ(asked.size(), 1u);
    EXPECT_EQ(Row(1), "0|1|1|①建設本社|10|本館新築工事|20240101|" + today + "|1|");
    EXPECT_TRUE(std::filesystem::is_empty(photoRoot() / "①建設本社/本館新築工事"));
    EXPECT_EQ(Count("select * from 写真詳細DT where sno = 0 and kno = 1"), 0);
    EXPECT_EQ(Count("select * from アルバムDT where sno = 0 and kno = 1"), 0);
    EXPECT_TRUE(std::filesystem::exists(photoRoot() / "①建設本社/手作業の工事/P1.jpg"));
}

TEST_F(TakeOverWorks, OverwriteAllAsksOnceAndWorkCodeZeroIsNeverAWorkMadeHere)
{
    AddTakenOverWork(1, 10, "本館新築工事", true);
    AddTakenOverWork(2, 11, "別館", true);
    // With answer 1 only the first work in list order, 別館, is asked about; 本館新築工事 is then
    // overwritten without a question.
    EXPECT_TRUE(TakeOver({10, 11}, 1).empty());
    EXPECT_EQ(asked, (std::vector<std::string>{"①建設本社/別館"}));
    EXPECT_EQ(Count("select * from 写真詳細DT where sno = 0"), 0);

    // The work made in the editor (code 0, kno 3) is not the other database's work 0.
    common.QualityDb->Execute("insert into M現場 values(1, 0, '手作業', '外')");
    asked.clear();
    // No question is asked: the editor's kno 3 also has work code 0 but is not a taken-over row,
    // so a new row at kno 4 is written beside it.
    EXPECT_TRUE(TakeOver({0}).empty());
    EXPECT_TRUE(asked.empty());
    EXPECT_EQ(Row(3), "0|3|0|①建設本社|0|手作業の工事|20240101|20240101|0|");
    EXPECT_EQ(Row(4), "0|4|1|①建設本社|0|手作業外|" + today + "|" + today + "|1|");
    EXPECT_TRUE(std::filesystem::exists(photoRoot() / "①建設本社/手作業の工事/P1.jpg"));
}

TEST_F(TakeOverWorks, ARegisteredWorkMovesToTheNewName)
{
    AddTakenOverWork(1, 12, "A棟旧", true);   // its folder is there: asked, deleted
    AddTakenOverWork(2, 11, "別館旧", false); // its folder is gone: renamed without a question
    const auto before = Register();
    EXPECT_TRUE(TakeOver({12}, 2).empty());
    EXPECT_EQ(asked, (std::vector<std::string>{"①建設本社/A棟旧"}))
        << "the question names the folder deleted";
    EXPECT_EQ(Register(), before);

    asked.clear();
    // Work 12 moves kno 1 to the new name, deletes the old folder and its photograph row, and
    // makes an empty new folder. Work 11 needs no question because its old folder is gone, and it
    // keeps its photograph row.
    EXPECT_TRUE(TakeOver({11, 12}, 0).empty());
    EXPECT_EQ(asked, (std::vector<std::string>{"①建設本社/A棟旧"}));
    EXPECT_EQ(Row(1), "0|1|1|①建設本社|12|A棟改修～外構|20240101|" + today + "|1|");
    EXPECT_EQ(Row(2), "0|2|1|①建設本社|11|別館|20240101|" + today + "|1|");
    EXPECT_FALSE(std::filesystem::exists(photoRoot() / "①建設本社/A棟旧"));
    EXPECT_TRUE(std::filesystem::is_empty(photoRoot() / "①建設本社/A棟改修～外構"));
    EXPECT_TRUE(std::filesystem::is_directory(photoRoot() / "①建設本社/別館"));
    EXPECT_EQ(Count("select * from 写真詳細DT where sno = 0 and kno = 1"), 0);
    EXPECT_EQ(Count("select * from 写真詳細DT where sno = 0 and kno = 2"), 1) << "its folder was not deleted";
}

TEST_F(TakeOverWorks, AWorkGoneFromTheOtherDatabaseIsNamedAndTheRestGoOn)
{
    frmInputGe w("①建設本社");
    w.show();
    Select(*w.SS, 3, {10, 12});
    // The work is deleted after the list is drawn, so the selection still names code 12 although
    // the other database no longer has it.
    common.QualityDb->Execute("delete from M現場 where 品管工事名コード = 12");
    ui::ScopedMsgBoxResponder ok([](const ui::MsgBoxCall &) { return ui::vbOK; });
    w.Toolbar1->Click("INPUT");
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_NE(Messages()[0].find("12"), std::string::npos);
    EXPECT_TRUE(std::filesystem::is_directory(photoRoot() / "①建設本社/本館新築工事"));
    EXPECT_EQ(w.QcImportMode, 1);
}

TEST_F(TakeOverWorks, TheEditorsEntryOpensTheWindowOnlyForATakenOverConstructor)
{
    int rebuilt = 0;
    ui::ScopedMsgBoxResponder ok([](const ui::MsgBoxCall &) { return ui::vbOK; });
    AddConstructorRow(1, "自社登録", "");
    {
        ui::ScopedModalResponder none(
            [](QDialog &) { ADD_FAILURE() << "no window for a constructor made here"; });
        // Of these two calls only one shows a message, as the check below expects; neither opens a
        // window.
        TakeWorksOver("自社登録", [&](const std::string &) { ++rebuilt; });
        TakeWorksOver("どこにもない", [&](const std::string &) { ++rebuilt; });
    }
    EXPECT_EQ(Messages(),
              (std::vector<std::string>{"選択された業者は外部データから取り込まれたデータではありません"}));

    // END: nothing to rebuild.
    ui::ScopedModalResponder end([](QDialog &d) { dynamic_cast<frmInputGe &>(d).Toolbar1->Click("END"); });
    TakeWorksOver(" ①建設本社 ", [&](const std::string &) { ++rebuilt; });
    EXPECT_EQ(rebuilt, 0);

    ui::ScopedModalResponder input([&](QDialog &d) {
        auto &w = dynamic_cast<frmInputGe &>(d);
        EXPECT_EQ(w.lblGenba->text().toStdString(), "①建設本社");
        Select(*w.SS, 3, {10});
        w.Toolbar1->Click("INPUT");
    });
    std::string rebuiltAt;
    // The callback receives the trimmed name of the constructor that was taken into.
    TakeWorksOver(" ①建設本社 ", [&](const std::string &constructor) {
        ++rebuilt;
        rebuiltAt = constructor;
    });
    EXPECT_EQ(rebuilt, 1);
    EXPECT_EQ(rebuiltAt, "①建設本社");
    EXPECT_TRUE(std::filesystem::is_directory(photoRoot() / "①建設本社/本館新築工事"));
}

TEST_F(TakeOverWorks, TheJetFilesGiveTheSameListAndTakeOver)
{
    std::vector<std::string> results[3];
    const QualityKind kinds[] = {QualityKind::Sqlite, QualityKind::Jet4, QualityKind::Jet3};
    for (size_t k = 0; k < 3; ++k) {
        SCOPED_TRACE(dbtest::KindName(kinds[k]));
        if (k > 0) {
            // Between runs the taken-over rows and folders are removed, leaving kno 0 and 3, so
            // each database kind starts from the same state and gets the same kno numbers.
            common.PhotoDb->Execute("delete from 管理情報MS where sno = 0 and kno not in (0, 3)");
            for (const char *work : {"別館", "A棟改修～外構", "本館新築工事"})
                std::filesystem::remove_all(photoRoot() / "①建設本社" / work);
            UseQualityDb(kinds[k]);
        }
        {
            frmInputGe w("①建設本社");
            w.show();
            results[k] = Listed(*w.SS);
        }
        TakeOver({10, 11, 12});
        EXPECT_EQ(RegisterBySqlite3(), Register());
        for (const auto &row : Register())
            results[k].push_back(row);
        std::vector<std::string> folders;
        for (const auto &entry : std::filesystem::directory_iterator(photoRoot() / "①建設本社"))
            folders.push_back(entry.path().filename().string());
        std::sort(folders.begin(), folders.end());
        results[k].insert(results[k].end(), folders.begin(), folders.end());
    }
    EXPECT_EQ(results[1], results[0]);
    EXPECT_EQ(results[2], results[0]);
    // 3 listed works, 6 register lines and 4 folders: the three taken over and the editor's own.
    EXPECT_EQ(results[0].size(), 3u + 6u + 4u);
}

TEST_F(TakeOverWorks, EveryToolbarButtonAnswersAClickWhereItIsDrawn)
{
    ui::ScopedMsgBoxResponder answers([](const ui::MsgBoxCall &) { return ui::vbOK; });
    frmInputGe w("①建設本社");
    // Only INPUT and END are expected to be clicked. The OK responder answers the message INPUT
    // shows when nothing is selected.
    const clickthrough::Report report = clickthrough::ClickEveryControl(w);
    EXPECT_EQ(report.missed, std::vector<std::string>{});
    EXPECT_EQ(report.clicked, (std::vector<std::string>{"INPUT", "END"}));
}

} // namespace
