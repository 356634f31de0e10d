// Constructors and works are addressed by their folder names byte for byte: "kato" and "KATO",
// "現場A", "現場A " and "現場a" are different folders with rows of their own, on a database made
// now and on one made before whose two name columns still ignore case.
#include "EditorFixture.h"

#include "main/core/Register.h"

#include "platform/text/text.h"

#include <algorithm>

namespace
{

// Each test runs twice: with the parameter false on the register as the fixture makes it, and with
// true after MakeRegisterIgnoreCase. The same names and the same expected rows must hold on both.
class RegisterNames : public EditorTest, public ::testing::WithParamInterface<bool>
{
  protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        // Fixing the clock makes 20260304 the date every stamp writes, which the expected
        // update-date lists compare against.
        text::setFixedNow(text::DateTime{{2026, 3, 4}, 10, 0, 0});
        // This runs before any row is added, so every row below lands in the altered register.
        if (GetParam())
            MakeRegisterIgnoreCase();
        // Two constructors differ only in case, and each gets an sno of its own. kato gets three
        // works that differ only by a trailing space or by letter case, and KATO gets one work
        // named like kato's first.
        AddConstructorRow(1, "kato", "かとう");
        AddWorkRow(1, 1, "kato", "現場A");
        AddWorkRow(1, 2, "kato", "現場A ");
        AddWorkRow(1, 3, "kato", "現場a");
        AddConstructorRow(2, "KATO", "かとう");
        AddWorkRow(2, 1, "KATO", "現場A");
        // Gives each of the four work folders two photographs on disk. Folder paths join
        // constructor and work with '/', while the tree keys used below join them with '\\'.
        for (const char *work : {"kato/現場A", "kato/現場A ", "kato/現場a", "KATO/現場A"})
            MakePhotos(work, 2);
        AddLedgerSlot(1, 1, 1, "P01.jpg"); // only kato's 現場A has a ledger
    }
    void TearDown() override
    {
        // Clears the clock fixed in SetUp so the fixed time does not reach tests outside this
        // suite.
        text::setFixedNow(std::nullopt);
        EditorTest::TearDown();
    }
    // The update dates of all rows but the unsorted box's, "sno.kno:date", in key order.
    std::vector<std::string> UpdateDates()
    {
        std::vector<std::string> dates;
        // Ordering by sno and then kno gives a fixed sequence to compare. Each constructor's own
        // row, kno 0, comes before its works' rows.
        auto rs = common.PhotoDb->OpenRecordset(
            "select sno, kno, 更新日付 from 管理情報MS where sno > 0 order by sno, kno");
        for (; !rs->Eof(); rs->MoveNext())
            dates.push_back(std::to_string(rs->Fields("sno").AsLong()) + "." +
                            std::to_string(rs->Fields("kno").AsLong()) + ":" +
                            rs->Fields("更新日付").AsText());
        return dates;
    }
};

TEST_P(RegisterNames, EachNameFindsOnlyItsOwnRow)
{
    // Each case names a constructor and a work and gives the sno and kno that FindNumbers must
    // return. A -1 means FindNumbers must return false, and then the numbers are not checked.
    struct Case {
        const char *constructor, *work;
        long sno, kno; // -1: no row
    } cases[] = {
        {"kato", "", 1, 0},      {"KATO", "", 2, 0},        {"Kato", "", -1, -1},
        {"kato", "現場A", 1, 1}, {"kato", "現場A ", 1, 2},  {"kato", "現場a", 1, 3},
        {"KATO", "現場A", 2, 1}, {"KATO", "現場a", -1, -1}, {"KATO", "現場A ", -1, -1},
    };
    // Kato matches neither constructor, and KATO has no 現場a and no 現場A with a trailing space.
    // These three lookups must fail on both databases, including the one whose name columns ignore
    // case.
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string("[") + c.constructor + "][" + c.work + "]");
        // Starting both numbers at -1 means a lookup that returned true without writing them would
        // fail the pair check.
        long sno = -1, kno = -1;
        const bool found = reg::FindNumbers(*common.PhotoDb, c.constructor, c.work, sno, kno);
        EXPECT_EQ(found, c.sno >= 0);
        if (found) {
            EXPECT_EQ(std::pair(sno, kno), std::pair(c.sno, c.kno));
        }
    }
    // Stamping one work touches that work and its constructor only.
    reg::StampUpdateDate(*common.PhotoDb, "kato", "現場a", "20260304");
    // Only 1.0 and 1.3 take the fixed date. 2.0 keeps 20240102 and every other work keeps
    // 20240101, so neither the KATO rows nor the near-same 現場A rows were stamped.
    EXPECT_EQ(UpdateDates(), (std::vector<std::string>{"1.0:20260304", "1.1:20240101", "1.2:20240101",
                                                       "1.3:20260304", "2.0:20240102", "2.1:20240101"}));
}

TEST_P(RegisterNames, TheHubCountsOnlyWorksWhoseOwnRowHasALedger)
{
    // The constructor's index is looked up in CoFolders below rather than taken from a fixed
    // order.
    ConstructorFolders lists;
    CO_FOLDER_LIST(lists);
    // Cleared so the final check sees only the message boxes raised while counting.
    ui::ClearMsgBoxCalls();
    for (const auto &[constructor, expected] : {std::pair("kato", 1L), std::pair("KATO", 0L)}) {
        SCOPED_TRACE(constructor);
        const auto at = std::find(lists.CoFolders.begin(), lists.CoFolders.end(), constructor);
        ASSERT_NE(at, lists.CoFolders.end());
        long count = 0;
        // The index passed is the constructor's position in CoFolders. kato counts 1 because only
        // its 現場A has ledger rows, and KATO counts 0 although its work has the same name.
        LEDGER_WORK_COUNT(lists, long(at - lists.CoFolders.begin()), count);
        EXPECT_EQ(count, expected) << "\"現場A \" and \"現場a\" are not \"現場A\"";
    }
    EXPECT_TRUE(ui::MsgBoxCalls().empty()) << "every work folder has its row";
}

TEST_P(RegisterNames, TheEditorLoadsAndSavesTheLedgerOfTheWorkItOpened)
{
    // Opening kato and clicking 現場a loads the ledger of sno 1, kno 3, which has no rows, so every
    // slot starts empty.
    frmKesmarDat &editor = Open("kato");
    Click("kato\\現場a");
    EXPECT_TRUE(std::all_of(editor.Pages().LedgerSlotFiles.begin(), editor.Pages().LedgerSlotFiles.end(),
                            [](const std::string &file) { return file.empty(); }))
        << "現場A's ledger is not 現場a's";
    // A slot and the dirty flag are set by hand, so Hozon writes this working copy.
    editor.Pages().LedgerSlotFiles[2] = "P02.jpg";
    editor.Pages().LedgerDirty = 1;
    editor.Toolbar1->Click("Hozon");
    // Stored rows read as "slot:file". Only kno 3 gains a row and kno 1 keeps its own, so the save
    // went by the opened work's numbers.
    EXPECT_EQ(StoredLedger(1, 3), std::vector<std::string>{"2:P02.jpg"});
    EXPECT_EQ(StoredLedger(1, 1), std::vector<std::string>{"1:P01.jpg"});
    // The save stamps the same two rows that StampUpdateDate stamped in the first test: the
    // constructor's and 現場a's.
    EXPECT_EQ(UpdateDates(), (std::vector<std::string>{"1.0:20260304", "1.1:20240101", "1.2:20240101",
                                                       "1.3:20260304", "2.0:20240102", "2.1:20240101"}));

    // Switching back to 現場A reloads its stored slot 1, and the slot 2 saved for 現場a is not carried
    // over.
    Click("kato\\現場A");
    EXPECT_EQ(editor.Pages().LedgerSlotFiles[1], "P01.jpg");
    EXPECT_EQ(editor.Pages().LedgerSlotFiles[2], "");

    // A name that ends in a space is its own work, not the one without it.
    Click("kato\\現場A ");
    EXPECT_EQ(editor.Pages().LedgerSlotFiles[1], "") << "現場A's ledger is not 現場A 's";
    // P01.jpg is reused here to show that the same file name in another work's ledger leaves 現場A's
    // row untouched.
    editor.Pages().LedgerSlotFiles[3] = "P01.jpg";
    editor.Pages().LedgerDirty = 1;
    editor.Toolbar1->Click("Hozon");
    EXPECT_EQ(StoredLedger(1, 2), std::vector<std::string>{"3:P01.jpg"});
    EXPECT_EQ(StoredLedger(1, 1), std::vector<std::string>{"1:P01.jpg"});
}

// Names the two instantiations after the kind of database, so a failure shows which register it
// ran on.
INSTANTIATE_TEST_SUITE_P(Databases, RegisterNames, ::testing::Values(false, true),
                         [](const auto &info) { return info.param ? "NameColumnsIgnoreCase" : "Current"; });

} // namespace
