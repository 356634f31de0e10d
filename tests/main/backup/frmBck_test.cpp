// The backup window: opened from the hub, its two listings in both views and orders, the rows of
// the backup side, the keys with their questions, the backup drive and the progress window.
#include "main/backup/frmBck.h"

#include "main/backup/BackupCsvFile.h"
#include "main/backup/frmProgress.h"
#include "main/hub/frmSelectCo.h"

#include "BackupInstallation.h"
#include "tests/support/ClickThrough.h"

#include "platform/fs/FaultPlan.h"
#include "platform/text/text.h"
#include "platform/ui/GridRows.h"
#include "platform/ui/ToolbarButtons.h"
#include "platform/ui/ui.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHeaderView>
#include <QScreen>

#include <cstdlib>

namespace
{

// Drives the backup window frmBck as a user would. It is opened by clicking "Bck" on the hub's
// toolbar, then read through Listing()'s two grids: SS1 holds the computer's constructors and
// works, SS2 holds the backup folder's. SetUp resets the window state that is kept across openings
// and moves the current folder to root_/app, so that the relative "Morlake.ini" is read and
// written there. It also makes sure Morbeck exists and removes any 未整理BOX. TearDown deletes the
// window, flushes deferred deletes and unloads the progress and hub windows before the current
// folder is restored. The helpers read data cells in columns 1 to 4 and the heading in row 0, and
// BackupKanri writes the kanri.csv the backup side is listed from.
class BackupWindowTest : public BackupInstallation
{
  protected:
    void SetUp() override
    {
        BackupInstallation::SetUp();
        // The sort orders and list mode outlive a window, so each test starts from a fresh state.
        BackupWindowState() = BckWindowState{};
        previous_ = std::filesystem::current_path();
        std::filesystem::current_path(root_ / "app");
        std::filesystem::create_directories(morbeck());
        std::filesystem::remove_all(photoRoot() / "未整理BOX");
    }
    void TearDown() override
    {
        delete BackupWindow();
        // Windows closed by END go at the next turn of the event loop.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        UnloadProgressWindow();
        UnloadSelectCoWindow();
        std::filesystem::current_path(previous_);
        BackupInstallation::TearDown();
    }

    frmBck &Open()
    {
        // Open throws when the click made no window, so a failed opening stops the test instead of
        // dereferencing null.
        SelectCoWindow().Toolbar1->Click("Bck");
        frmBck *w = BackupWindow();
        if (!w)
            throw std::runtime_error("the backup window did not open");
        return *w;
    }

    static std::vector<std::string> Row(ui::Grid &grid, int row)
    {
        std::vector<std::string> cells;
        for (int col = 1; col <= 4; ++col) {
            // The column is set before the row for each cell, and Text() reads the cell at both.
            grid.SetCol(col);
            grid.SetRow(row);
            cells.push_back(grid.Text());
        }
        return cells;
    }
    static std::vector<std::string> Names(ui::Grid &grid)
    {
        std::vector<std::string> names;
        // Data rows run from 1 to DataRowCnt(); row 0 is the heading.
        for (int row = 1; row <= grid.DataRowCnt(); ++row)
            names.push_back(Row(grid, row)[0]);
        return names;
    }
    static std::string Heading(ui::Grid &grid)
    {
        grid.SetCol(1);
        grid.SetRow(0);
        return grid.Text();
    }

    // A kanri.csv in the backup folder of `constructor` with the given lines (sno, kno, work, date).
    void BackupKanri(const std::string &constructor,
                     const std::vector<std::tuple<long, long, std::string, std::string>> &lines)
    {
        std::filesystem::create_directories(morbeck() / constructor);
        // The file is the table's header bytes followed by one line per tuple; bad is only passed
        // for AppendCsvLine to fill and is not checked.
        std::string bytes = backup::CsvHeaderBytes(backup::CsvTable::Kanri);
        for (const auto &[sno, kno, work, date] : lines) {
            int bad = -1;
            backup::AppendCsvLine(bytes, backup::CsvTable::Kanri,
                                  {sno, kno, 0, constructor, 0, work, "20200101", date, 0, ""}, bad);
        }
        // Opened in binary so that the bytes go to disk exactly as built.
        std::ofstream(morbeck() / constructor / "kanri.csv", std::ios::binary) << bytes;
    }

    // Alpha (sno 1, work w1 kno 1) and Beta (sno 2) on the computer; Alpha in the backup.
    void TwoConstructors()
    {
        AddConstructorRow(1, "Alpha", "", "20240101", "20240105");
        AddConstructorRow(2, "Beta", "", "20240101", "20240106");
        AddWorkRow(1, 1, "Alpha", "w1");
        MakeFolder("Alpha/w1");
        MakeFolder("Beta");
        // Alpha's backup has its constructor line (kno 0) and its w1 line (kno 1), so the backup
        // side shows Alpha dated 2023/03/03.
        BackupKanri("Alpha", {{1, 0, "", "20230303"}, {1, 1, "w1", "20230304"}});
        std::filesystem::create_directories(morbeck() / "Alpha" / "w1");
    }

    std::filesystem::path previous_;
};

TEST_F(BackupWindowTest, OpensFromTheHubInTheConstructorView)
{
    TwoConstructors();
    frmBck &w = Open();
    EXPECT_EQ(w.windowTitle().toStdString(), "データバックアップ");
    EXPECT_EQ(w.parentWidget(), &SelectCoWindow());
    EXPECT_FALSE(ui::IsHourglass());
    // The constructor view is the one a fresh window opens in.
    EXPECT_EQ(Heading(*w.Listing().SS1), "業者");
    // Each row shows the name, the last date reformatted with slashes, the sno and a kno of 0 for
    // a constructor.
    EXPECT_EQ(Row(*w.Listing().SS1, 1), (std::vector<std::string>{"Alpha", "2024/01/05", "1", "0"}));
    EXPECT_EQ(Row(*w.Listing().SS1, 2), (std::vector<std::string>{"Beta", "2024/01/06", "2", "0"}));
    EXPECT_EQ(w.Listing().SS1->DataRowCnt(), 2);
    EXPECT_EQ(Row(*w.Listing().SS2, 1), (std::vector<std::string>{"Alpha", "2023/03/03", "1", "0"}));
    EXPECT_EQ(w.Listing().SS2->DataRowCnt(), 1);
    EXPECT_EQ(w.Toolbar1->Keys(),
              (std::vector<std::string>{"HOZON", "INPUT", "DELETE", "DELETE2", "KIRIKAE", "END"}));
    EXPECT_EQ(w.Toolbar1->Caption("KIRIKAE"), "業者表示");
    EXPECT_EQ(w.Drive2->Drive(), "E:");
    EXPECT_EQ(w.Drive1->Drive(), "C:");
    // Both free-space labels are filled once the drives are ready.
    EXPECT_EQ(w.imSpace1->text().left(6).toStdString(), " 空き領域 ");
    EXPECT_EQ(w.imSpace2->text().left(6).toStdString(), " 空き領域 ");
    EXPECT_TRUE(Texts().empty());
    EXPECT_FALSE(std::filesystem::exists("Morlake.ini")); // opening rewrites nothing
}

TEST_F(BackupWindowTest, HeadingClickReversesTheOrderAndIsKeptOverAReopening)
{
    TwoConstructors();
    BackupKanri("Beta", {{2, 0, "", "20230101"}});
    frmBck &w = Open();
    // Arguments are column then row: the heading of column 2 and a data cell leave the order
    // alone.
    w.Grid_Click(*w.Listing().SS1, 2, 0);
    w.Grid_Click(*w.Listing().SS1, 1, 1);
    EXPECT_EQ(Names(*w.Listing().SS1), (std::vector<std::string>{"Alpha", "Beta"}));
    // Only a click on column 1's heading reverses the order.
    w.Grid_Click(*w.Listing().SS1, 1, 0);
    EXPECT_EQ(Names(*w.Listing().SS1), (std::vector<std::string>{"Beta", "Alpha"}));
    // Each grid keeps its own order; reversing SS1 did not touch SS2.
    w.Grid_Click(*w.Listing().SS2, 1, 0);
    EXPECT_EQ(Names(*w.Listing().SS2), (std::vector<std::string>{"Beta", "Alpha"}));
    w.Toolbar1->Click("END");
    EXPECT_EQ(BackupWindow(), nullptr);
    frmBck &again = Open();
    // Both reversed orders come back from the window state kept over the close.
    EXPECT_EQ(Names(*again.Listing().SS1), (std::vector<std::string>{"Beta", "Alpha"}));
    EXPECT_EQ(Names(*again.Listing().SS2), (std::vector<std::string>{"Beta", "Alpha"}));
    // In the work view the constructors are reversed, their works are not.
    MakeFolder("Beta/x1");
    MakeFolder("Beta/x2");
    AddWorkRow(2, 1, "Beta", "x1");
    AddWorkRow(2, 2, "Beta", "x2");
    again.Toolbar1->Click("KIRIKAE");
    // In the work view each constructor is followed by its works; only the constructors are
    // reordered.
    EXPECT_EQ(Names(*again.Listing().SS1), (std::vector<std::string>{"Beta", "x1", "x2", "Alpha", "w1"}));
    again.Grid_Click(*again.Listing().SS1, 1, 0);
    EXPECT_EQ(Names(*again.Listing().SS1), (std::vector<std::string>{"Alpha", "w1", "Beta", "x1", "x2"}));
}

TEST_F(BackupWindowTest, TheWorkViewAndBack)
{
    TwoConstructors();
    // A work folder with no register row is listed with empty cells and named in one message.
    MakeFolder("Alpha/w9");                                          // no register row
    // A backup folder without kanri.csv is listed with empty cells and no message of its own.
    std::filesystem::create_directories(morbeck() / "Gamma" / "g1"); // no kanri.csv
    frmBck &w = Open();
    w.Toolbar1->Click("KIRIKAE");
    EXPECT_EQ(Heading(*w.Listing().SS1), "業者・現場");
    EXPECT_EQ(Heading(*w.Listing().SS2), "業者・現場");
    EXPECT_EQ(Row(*w.Listing().SS1, 1), (std::vector<std::string>{"Alpha", "2024/01/05", "1", "0"}));
    EXPECT_EQ(Row(*w.Listing().SS1, 2), (std::vector<std::string>{"w1", "2024/01/01", "1", "1"}));
    EXPECT_EQ(Row(*w.Listing().SS1, 3), (std::vector<std::string>{"w9", "", "", ""}));
    EXPECT_EQ(Row(*w.Listing().SS1, 4)[0], "Beta");
    EXPECT_EQ(Texts(), std::vector<std::string>{"Alpha,w9は管理情報MSデータにありません"});
    w.Listing().SS1->SetRow(1);
    w.Listing().SS1->SetCol(1);
    // A constructor row gets one back colour and left alignment, and a work row gets another
    // colour and centring.
    EXPECT_EQ(w.Listing().SS1->BackColor(), 0xC0FFFFu);
    EXPECT_EQ(ui::GridCellAlign(*w.Listing().SS1, 1, 1), ui::CellAlign::Left);
    w.Listing().SS1->SetRow(2);
    EXPECT_EQ(w.Listing().SS1->BackColor(), 0xFFFFFFu);
    EXPECT_EQ(ui::GridCellAlign(*w.Listing().SS1, 1, 2), ui::CellAlign::Center);
    EXPECT_EQ(Names(*w.Listing().SS2), (std::vector<std::string>{"Alpha", "w1", "Gamma", "g1"}));
    EXPECT_EQ(Row(*w.Listing().SS2, 2), (std::vector<std::string>{"w1", "2023/03/04", "1", "1"}));
    EXPECT_EQ(Row(*w.Listing().SS2, 4), (std::vector<std::string>{"g1", "", "", ""}));
    EXPECT_EQ(w.Toolbar1->Caption("KIRIKAE"), "現場表示");
    EXPECT_EQ(w.Toolbar1->ToolTip("KIRIKAE"), "現場表示します");
    // The key's image number changes with the view, 17 here and 16 after switching back.
    EXPECT_EQ(ui::ButtonImage(*w.Toolbar1, "KIRIKAE"), 17);
    w.Toolbar1->Click("KIRIKAE");
    EXPECT_EQ(Names(*w.Listing().SS1), (std::vector<std::string>{"Alpha", "Beta"}));
    EXPECT_EQ(w.Toolbar1->Caption("KIRIKAE"), "業者表示");
    EXPECT_EQ(w.Toolbar1->ToolTip("KIRIKAE"), "業者のみを表示します");
    EXPECT_EQ(ui::ButtonImage(*w.Toolbar1, "KIRIKAE"), 16);
    // Back in the constructor view the names are centred again.
    EXPECT_EQ(ui::GridCellAlign(*w.Listing().SS1, 1, 1), ui::CellAlign::Center);
}

TEST_F(BackupWindowTest, TheUnsortedBoxAndFoldersWithoutRegisterRows)
{
    TwoConstructors();
    MakeFolder("未整理BOX");
    MakeFolder("Delta"); // made outside the program: no register row
    frmBck &w = Open();
    // Delta has no register row, so it is listed with empty cells; the box comes last.
    EXPECT_EQ(Names(*w.Listing().SS1), (std::vector<std::string>{"Alpha", "Beta", "Delta", "未整理BOX"}));
    EXPECT_EQ(Row(*w.Listing().SS1, 3), (std::vector<std::string>{"Delta", "", "", ""}));
    // The box row carries an sno of -1 and a kno of 0.
    EXPECT_EQ(Row(*w.Listing().SS1, 4)[2], "-1");
    EXPECT_EQ(Row(*w.Listing().SS1, 4)[3], "0");
    EXPECT_EQ(Texts(), std::vector<std::string>{"管理情報に施工者データがありません"});
}

TEST_F(BackupWindowTest, BackupRowsNeverShowAnotherRowsNumbers)
{
    // Two constructor lines share sno 5, and the row shows the date of the later one.
    BackupKanri("A", {{5, 0, "", "20230101"}, {5, 0, "", "20230202"}}); // the last line wins
    std::filesystem::create_directories(morbeck() / "B");               // no kanri.csv
    // C's file has only a work line, so its constructor row stays empty rather than borrowing that
    // line's numbers.
    BackupKanri("C", {{7, 1, "c1", "20230303"}});                       // no line of its own
    std::filesystem::create_directories(morbeck() / "D");
    std::ofstream(morbeck() / "D" / "kanri.csv", std::ios::binary)
        << text::toCp932("\"管理情報MS\"\r\nsno\r\n8,0,0,'D'\r\n");
    BackupKanri("E", {{9, 0, "", "20230404"}});
    frmBck &w = Open();
    EXPECT_EQ(Row(*w.Listing().SS2, 1), (std::vector<std::string>{"A", "2023/02/02", "5", "0"}));
    EXPECT_EQ(Row(*w.Listing().SS2, 2), (std::vector<std::string>{"B", "", "", ""}));
    EXPECT_EQ(Row(*w.Listing().SS2, 3), (std::vector<std::string>{"C", "", "", ""}));
    EXPECT_EQ(Row(*w.Listing().SS2, 4), (std::vector<std::string>{"D", "", "", ""}));
    EXPECT_EQ(Row(*w.Listing().SS2, 5), (std::vector<std::string>{"E", "2023/04/04", "9", "0"}));
    ASSERT_EQ(Texts().size(), 1u);
    EXPECT_NE(Texts()[0].find((morbeck() / "D" / "kanri.csv").string()), std::string::npos);
    EXPECT_NE(Texts()[0].find("line 3"), std::string::npos);
    EXPECT_TRUE(w.isVisible());
}

TEST_F(BackupWindowTest, ListsGrowPast500RowsAndTakeQuotedNames)
{
    // Apostrophes in a name must survive into the listing.
    AddConstructorRow(3, "O'Brien's 工事", "");
    MakeFolder("O'Brien's 工事");
    for (int i = 0; i < 501; ++i)
        std::filesystem::create_directories(morbeck() / ("K" + std::to_string(1000 + i)));
    frmBck &w = Open();
    EXPECT_EQ(Row(*w.Listing().SS1, 1), (std::vector<std::string>{"O'Brien's 工事", "2024/01/02", "3", "0"}));
    EXPECT_EQ(w.Listing().SS2->DataRowCnt(), 501);
    EXPECT_EQ(Row(*w.Listing().SS2, 501)[0], "K1500");
    EXPECT_TRUE(Texts().empty());
}

TEST_F(BackupWindowTest, EmptySidesAndAMissingMorbeck)
{
    std::filesystem::remove_all(morbeck());
    frmBck &w = Open();
    // A missing Morbeck is announced and made, and both sides then list nothing under the
    // constructor heading.
    EXPECT_EQ(Texts(), std::vector<std::string>{"Morbeckフォルダがありません。新規フォルダを作成します。"});
    EXPECT_TRUE(std::filesystem::is_directory(morbeck()));
    EXPECT_EQ(w.Listing().SS1->DataRowCnt(), 0);
    EXPECT_EQ(w.Listing().SS2->DataRowCnt(), 0);
    EXPECT_EQ(Heading(*w.Listing().SS1), "業者");
    EXPECT_EQ(Heading(*w.Listing().SS2), "業者");
}

TEST_F(BackupWindowTest, ABackupDriveNotReadyAtOpeningMovesNothing)
{
    TwoConstructors();
    // A removable drive counts as not ready, so the backup side cannot be read.
    WriteDriveTable("E.type=removable\n"); // a card reader with no card in it
    frmBck &w = Open();
    EXPECT_EQ(Texts(), std::vector<std::string>{"デバイスが準備されておりません"});
    // The backup drive and Morlake.ini stay as they were, the computer side is still listed, and
    // the failure is counted once.
    EXPECT_EQ(common.BackDir, "E:");
    EXPECT_EQ(w.Drive2->Drive(), "E:");
    EXPECT_FALSE(std::filesystem::exists("Morlake.ini"));
    EXPECT_EQ(w.Listing().SS1->DataRowCnt(), 2);
    EXPECT_EQ(w.Listing().SS2->DataRowCnt(), 0);
    EXPECT_TRUE(w.imSpace2->text().isEmpty());
    EXPECT_EQ(BackupWindowState().LoadErrorCount, 1);
    EXPECT_FALSE(ui::IsHourglass());
    EXPECT_TRUE(w.isVisible());
}

TEST_F(BackupWindowTest, ACardPutInAfterOpeningIsTakenUpWhenItsDriveIsChosenAgain)
{
    TwoConstructors();
    WriteDriveTable("E.type=removable\n"); // a card reader with no card in it
    frmBck &w = Open();
    ASSERT_EQ(w.Listing().SS2->DataRowCnt(), 0);
    // The card goes in: a file system is mounted at the drive's folder.
    std::ofstream(root_ / "mountinfo") << "1 0 8:1 / / rw - ext4 /dev/sda1 rw\n"
                                       << "90 1 8:33 / " << card().string() << " rw - vfat /dev/sdc1 rw\n";
    // The path is set back to empty right after the pick so later tests go back to a card-less E:.
    drive::setMountInfoPath(root_ / "mountinfo");
    ui::ClearMsgBoxCalls();
    // Picking the entry that is already current still reruns the drive change, which lists the
    // backup side.
    clickthrough::PickEntry(*w.Drive2, w.Drive2->currentIndex());
    drive::setMountInfoPath({});
    EXPECT_EQ(Texts(), std::vector<std::string>{});
    EXPECT_EQ(Names(*w.Listing().SS2), std::vector<std::string>{"Alpha"});
    EXPECT_EQ(w.imSpace2->text().left(6).toStdString(), " 空き領域 ");
    EXPECT_EQ(common.BackDir, "E:");
}

TEST_F(BackupWindowTest, ListingFailuresLeaveTheWindowOpen)
{
    TwoConstructors();
    frmBck &w = Open();
    ui::ScopedEndProgramTestMode noEnding;
    // With both roots gone, switching the view fails on each side: first the computer side's
    // message, then the backup side's.
    std::filesystem::remove_all(photoRoot());
    std::filesystem::remove_all(morbeck());
    w.Toolbar1->Click("KIRIKAE");
    EXPECT_EQ(Texts(), (std::vector<std::string>{"デバイス準備以外に原因が考えられます",
                                                 "デバイスが準備されておりません"}));
    EXPECT_EQ(w.Listing().SS1->DataRowCnt(), 0);
    EXPECT_EQ(w.Listing().SS2->DataRowCnt(), 0);
    // The mode still becomes the work view although both listings failed.
    EXPECT_EQ(BackupWindowState().BckListMode, 1);
    EXPECT_TRUE(w.isVisible());
    EXPECT_FALSE(ui::IsHourglass());
}

// A letter table that cannot be read leaves the drive lists without its drives and says which
// file and why, before the loading that needs the table fails as any other.
TEST_F(BackupWindowTest, ADriveTableThatCannotBeReadIsNamed)
{
    // The second line lacks "=", so reading the table fails; the message names drives.ini and the
    // line the reader reports.
    WriteDriveTable("E.type=fixed\nE-drive\n");
    frmBck &w = Open();
    EXPECT_EQ(Texts(), (std::vector<std::string>{"ドライブの一覧を読めないため、ドライブを選べません。\n"
                                                 "パス名が無効です。 (" +
                                                     (root_ / "drives.ini").string() +
                                                     " の 5 行目: \"=\" がありません)",
                                                 "デバイス準備以外に原因が考えられます"}));
    EXPECT_EQ(w.Drive1->count(), 0);
    // Drive2 holds only E:, the backup drive named in the settings, while Drive1 gets no drives.
    EXPECT_EQ(w.Drive2->count(), 1) << "only the backup drive of the settings";
    EXPECT_EQ(w.Drive2->Drive(), "E:");
    EXPECT_TRUE(w.isVisible());
}

TEST_F(BackupWindowTest, RepeatedFailedOpeningsNeverEndTheProgram)
{
    WriteDriveTable("E.type=removable\n");
    ui::ScopedEndProgramTestMode noEnding;
    for (int opening = 1; opening <= 5; ++opening) {
        frmBck &w = Open();
        EXPECT_TRUE(w.isVisible()) << opening;
        w.Toolbar1->Click("END");
        // END deletes the window later; flushing here removes it before the next opening.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // SetUp resets the state only once, so the failed load is counted across all five openings.
    EXPECT_EQ(BackupWindowState().LoadErrorCount, 5);
    EXPECT_EQ(Texts(), std::vector<std::string>(5, "デバイスが準備されておりません"));
}

TEST_F(BackupWindowTest, ADriveThatCannotHoldMorbeckIsRefused)
{
    std::filesystem::create_directories(root_ / "locked");
    WriteDriveTable("F=" + (root_ / "locked").string() + "\nF.type=fixed\n");
    frmBck &w = Open();
    files::FaultPlan plan;
    plan.failOperationAt = 1; // the folder cannot be made, as on a write-protected card
    {
        files::ScopedFaultPlan faults(plan);
        // The fault holds only for this drive change, because faults goes out of scope right after
        // it.
        w.Drive2->SetDrive("F:");
    }
    ASSERT_EQ(Texts().size(), 2u);
    EXPECT_EQ(Texts()[0], "バックアップ先が見つかりません。新しく作成してもよろしいですか？");
    // The second message must start with the refusal; rfind at position 0 checks the start only.
    EXPECT_EQ(Texts()[1].rfind("このドライブにはバックアップ先フォルダを作成できません", 0), 0u);
    // The refused drive is not taken, and Morbeck is not made on it.
    EXPECT_EQ(common.BackDir, "E:");
    EXPECT_EQ(w.Drive2->Drive(), "E:");
    EXPECT_FALSE(std::filesystem::exists(root_ / "locked" / "Morbeck"));
}

TEST_F(BackupWindowTest, SelectingRows)
{
    for (const char *name : {"A", "B", "C", "D", "E", "F", "G", "H", "I", "J"})
        std::filesystem::create_directories(morbeck() / name);
    frmBck &w = Open();
    // Rows are selected out of order, and the collection returns them ascending with a count of 3.
    for (int row : {9, 2, 5})
        ui::SelectGridRow(*w.Listing().SS2, row);
    long count = 0;
    w.Listing().CollectSelectedRows(*w.Listing().SS2, count);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(w.Listing().BckBackupRows, (std::vector<long>{2, 5, 9}));
    // The read-everything button selects every row of the backup side.
    w.cmdInputAllAct->click();
    EXPECT_EQ(w.Listing().SS2->SelCount(), 10);
    // No selected row follows row 10, the last one.
    EXPECT_EQ(w.Listing().SS2->NextSelectedRow(10), -1);
}

TEST_F(BackupWindowTest, EveryKeyAsksItsQuestionsAndCancelChangesNothing)
{
    TwoConstructors();
    frmBck &w = Open();
    // Each case names a key, which grid rows are selected before its click, and the questions and
    // titles it must ask in order.
    struct Case {
        const char *key;
        bool selectPc, selectBackup;
        std::vector<std::string> questions; // in order; the last is answered OK or Cancel by the case
        std::vector<std::string> titles;
    };
    const Case cases[] = {
        {"HOZON", false, false, {"保存してもよろしいですか？"}, {"データのバックアップ"}},
        {"INPUT", false, false, {"データを読みこんでもよろしいですか？"}, {"データの読込"}},
        {"DELETE",
         true,
         false,
         {"削除してもよろしいですか？", "本当によろしいですか？"},
         {"本体データの削除", "本体データの削除"}},
        {"DELETE2",
         false,
         true,
         {"削除してもよろしいですか？", "本当によろしいですか？"},
         {"バックアップ先データの削除", "バックアップ先データの削除"}},
        {"DELETE2",
         false,
         false,
         {"削除してもよろしいですか？", "バックアップ先データを全て削除してよろしいですか？",
          "本当によろしいですか？"},
         {"バックアップ先データの削除", "バックアップ先データ全削除", "バックアップ先データ全削除"}},
    };
    bool pcDeleted = false;
    for (const Case &c : cases) {
        // cancelAt runs one past the last question; at that value every question is answered OK
        // and the operation runs.
        for (size_t cancelAt = 0; cancelAt <= c.questions.size(); ++cancelAt) {
            w.Listing().SS1->table().clearSelection();
            w.Listing().SS2->table().clearSelection();
            if (c.selectPc)
                ui::SelectGridRow(*w.Listing().SS1, 2);
            if (c.selectBackup)
                ui::SelectGridRow(*w.Listing().SS2, 1);
            w.Listing().BckPcRows.clear();
            w.Listing().BckBackupRows.clear();
            ui::ClearMsgBoxCalls();
            answers_.clear();
            for (size_t q = 0; q < c.questions.size(); ++q)
                answers_.push_back(q == cancelAt ? ui::vbCancel : ui::vbOK);
            w.Toolbar1->Click(c.key);
            // Asked is the count up to and including the cancelled question; for DELETE, cancelAt
            // 0 gives 1 and cancelAt 2 gives 2.
            const size_t asked = std::min(cancelAt + 1, c.questions.size());
            // Confirmed, the operation itself runs and may say what it did.
            const size_t shown = cancelAt == c.questions.size() ? std::min(ui::MsgBoxCalls().size(), asked)
                                                                : ui::MsgBoxCalls().size();
            ASSERT_EQ(shown, asked) << c.key << " cancel at " << cancelAt;
            for (size_t q = 0; q < asked; ++q) {
                EXPECT_EQ(ui::MsgBoxCalls()[q].text, c.questions[q]) << c.key;
                EXPECT_EQ(ui::MsgBoxCalls()[q].title, c.titles[q]) << c.key;
                EXPECT_EQ(ui::MsgBoxCalls()[q].buttons, ui::vbOKCancel) << c.key;
                // Only keys starting with DELETE show the critical icon.
                EXPECT_EQ(ui::MsgBoxCalls()[q].icon,
                          std::string(c.key).rfind("DELETE", 0) == 0 ? ui::vbCritical : 0);
            }
            const bool done = cancelAt == c.questions.size();
            if (std::string(c.key) == "DELETE") {
                // The selected row is collected only once every question has been answered OK.
                EXPECT_EQ(w.Listing().BckPcRows, done ? std::vector<long>{2} : std::vector<long>{})
                    << cancelAt;
            }
            if (c.selectBackup) {
                EXPECT_EQ(w.Listing().BckBackupRows, done ? std::vector<long>{1} : std::vector<long>{})
                    << cancelAt;
            }
            // A confirmed DELETE has deleted Beta's folder, selected in row 2.
            pcDeleted = pcDeleted || (std::string(c.key) == "DELETE" && done);
            const std::vector<std::string> listed =
                pcDeleted ? std::vector<std::string>{"Alpha"} : std::vector<std::string>{"Alpha", "Beta"};
            EXPECT_EQ(Names(*w.Listing().SS1), listed);
            EXPECT_FALSE(ui::IsHourglass());
        }
    }
    ui::ClearMsgBoxCalls();
    w.Listing().SS1->table().clearSelection();
    // DELETE with nothing selected asks nothing and shows the message asking for a selection.
    w.Toolbar1->Click("DELETE");
    EXPECT_EQ(Texts(), std::vector<std::string>{"削除する施工者、現場を選択してください"});
}

TEST_F(BackupWindowTest, ShiftEnterInTheBackupTitleAsksTwice)
{
    frmBck &w = Open();
    int key = ui::vbKeyReturn, shift = 0;
    // Enter without shift, and a shift value other than vbShiftMask alone, ask nothing.
    w.imText2_KeyDown(key, shift);
    shift = 3;
    w.imText2_KeyDown(key, shift);
    EXPECT_TRUE(Texts().empty());
    shift = ui::vbShiftMask;
    // With Shift alone the first question is answered OK and the second Cancel, so both questions
    // show and nothing is replaced.
    answers_ = {ui::vbOK, ui::vbCancel};
    w.imText2_KeyDown(key, shift);
    EXPECT_EQ(
        Texts(),
        (std::vector<std::string>{
            "本体のデータが全て削除され、バックアップ先データに置き換えられます。それでもよろしいですか？",
            "本当によろしいですか？"}));
    EXPECT_EQ(ui::MsgBoxCalls()[0].title, "全データ読込");
    EXPECT_FALSE(ui::IsHourglass());
}

TEST_F(BackupWindowTest, ChoosingAnotherBackupDrive)
{
    TwoConstructors();
    std::filesystem::create_directories(root_ / "disk");
    std::filesystem::create_directories(root_ / "cdrom");
    // F is a fixed drive at disk, G a CD-ROM and H a removable drive at the same folder as F.
    WriteDriveTable("F=" + (root_ / "disk").string() + "\nF.type=fixed\nG=" + (root_ / "cdrom").string() +
                    "\nG.type=cdrom\nH=" + (root_ / "disk").string() + "\nH.type=removable\n");
    frmBck &w = Open();

    // A CD-ROM: refused; the former drive is taken again and the INI file written unchanged.
    w.Drive2->SetDrive("G:");
    // A CD-ROM is refused and E: is chosen again, which rewrites Morlake.ini with E:.
    EXPECT_EQ(Texts(), std::vector<std::string>{"このドライブには保存できません(CD-ROM)"});
    EXPECT_EQ(w.Drive2->Drive(), "E:");
    EXPECT_EQ(common.BackDir, "E:");
    EXPECT_NE(Contents("Morlake.ini").find("BackDir=E:\r\n"), std::string::npos);
    EXPECT_EQ(Names(*w.Listing().SS2), std::vector<std::string>{"Alpha"});

    // A letter with no drive, and a card reader without a card.
    ui::ClearMsgBoxCalls();
    // Q is not in the table and H has no card, so each gives its own message and E: is kept.
    w.Drive2->SetDrive("Q:");
    w.Drive2->SetDrive("H:");
    EXPECT_EQ(Texts(),
              (std::vector<std::string>{"ドライブが存在しません", "デバイスが準備されておりません"}));
    EXPECT_EQ(w.Drive2->Drive(), "E:");

    // A fixed drive without Morbeck: Cancel changes nothing, OK makes the folder and takes it.
    ui::ClearMsgBoxCalls();
    answers_ = {ui::vbCancel};
    // F has no Morbeck, so the question is asked; Cancel leaves both the folder and the backup
    // drive unchanged.
    w.Drive2->SetDrive("F:");
    EXPECT_EQ(ui::MsgBoxCalls().at(0).text,
              "バックアップ先が見つかりません。新しく作成してもよろしいですか？");
    EXPECT_EQ(ui::MsgBoxCalls().at(0).title, "バックアップ先フォルダ");
    EXPECT_FALSE(std::filesystem::exists(root_ / "disk" / "Morbeck"));
    EXPECT_EQ(common.BackDir, "E:");
    answers_ = {ui::vbOK};
    // With OK the folder is made, F: is taken and written to Morlake.ini, and the new backup side
    // lists nothing.
    w.Drive2->SetDrive("F:");
    EXPECT_TRUE(std::filesystem::is_directory(root_ / "disk" / "Morbeck"));
    EXPECT_EQ(common.BackDir, "F:");
    EXPECT_NE(Contents("Morlake.ini").find("BackDir=F:\r\n"), std::string::npos);
    EXPECT_EQ(w.Listing().SS2->DataRowCnt(), 0);
    EXPECT_FALSE(ui::IsHourglass());
}

TEST_F(BackupWindowTest, AnIniWriteThatFailsKeepsTheFormerDrive)
{
    TwoConstructors();
    std::filesystem::create_directories(root_ / "disk" / "Morbeck");
    WriteDriveTable("F=" + (root_ / "disk").string() + "\nF.type=fixed\n");
    frmBck &w = Open();
    // Morlake.ini starts with other contents, so the check below can tell the rewrite for E:.
    std::ofstream("Morlake.ini", std::ios::binary) << "AppDir=old\r\n";
    files::FaultPlan plan;
    // The first write under the plan fails, which is the INI write for F:.
    plan.failWriteAt = 1;
    {
        files::ScopedFaultPlan faults(plan);
        w.Drive2->SetDrive("F:");
    }
    EXPECT_EQ(Texts(), std::vector<std::string>{"デバイスが準備されておりません"});
    EXPECT_EQ(common.BackDir, "E:");
    EXPECT_EQ(w.Drive2->Drive(), "E:");
    // Setting the list back ran the change for E: again, which rewrote the file for E:.
    EXPECT_NE(Contents("Morlake.ini").find("BackDir=E:\r\n"), std::string::npos);
}

TEST_F(BackupWindowTest, TheProgressWindowProtocol)
{
    frmProgress &p = ProgressWindow();
    // ProgressWindow returns the same instance each time.
    EXPECT_EQ(&p, &ProgressWindow());
    // Start shows the window with the given message and sets the bar's maximum to the step count.
    p.Start("バックアップ中です。しばらくお待ちください。", 3);
    EXPECT_EQ(p.windowTitle().toStdString(), "<<処理中>>");
    EXPECT_TRUE(p.isVisible());
    EXPECT_EQ(p.ProgressBar->maximum(), 3);
    p.Step(2);
    EXPECT_EQ(p.ProgressBar->value(), 2);
    // Finish changes the title and message and moves the bar to its maximum, 3 here, whatever step
    // was last set.
    p.Finish("バックアップが完了しました。");
    EXPECT_EQ(p.windowTitle().toStdString(), "<<完了>>");
    EXPECT_EQ(p.lblProgress->text().toStdString(), "バックアップが完了しました。");
    EXPECT_EQ(p.ProgressBar->value(), 3);
    // The window is hidden here; TearDown unloads it.
    p.hide();
}

// As the user sees it: opened centred, every column as wide as what it holds (a kno of five
// digits in the work view) and all of them in sight, every button taking its click where it is
// drawn in either view. With KESMAR_BACKUP_SCREENSHOT naming a PNG file, a picture of the window is saved
// too.
TEST_F(BackupWindowTest, OpensCentredWithEveryColumnWideEnoughAndInSight)
{
    ui::ApplyProgramLook();
    AddConstructorRow(1, "山田建設", "やまだ");
    AddWorkRow(1, 12345, "山田建設", "駅前道路改良工事");
    MakeFolder("山田建設/駅前道路改良工事", 1);
    frmBck &w = Open();
    QCoreApplication::processEvents();
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // The frame's centre must be within 2 pixels of the available screen area's centre on each
    // axis.
    EXPECT_LE(std::abs(w.frameGeometry().center().x() - screen.center().x()), 2);
    EXPECT_LE(std::abs(w.frameGeometry().center().y() - screen.center().y()), 2);

    const std::vector<std::string> everyButton{"HOZON",   "INPUT", "DELETE",       "DELETE2",
                                               "KIRIKAE", "END",   "cmdBckAllAct", "cmdInputAllAct"};
    {
        SCOPED_TRACE("constructor view");
        // ClickEveryControl reports the buttons whose clicks arrived where they are drawn and
        // those that missed; all eight must arrive in this order.
        const clickthrough::Report report = clickthrough::ClickEveryControl(w);
        EXPECT_EQ(report.missed, std::vector<std::string>{});
        EXPECT_EQ(report.clicked, everyButton);
    }

    w.Toolbar1->Click("KIRIKAE");
    for (ui::Grid *grid : {w.Listing().SS1, w.Listing().SS2}) {
        QTableWidget &table = grid->table();
        const QFontMetrics metrics(table.font());
        const struct {
            int col;
            QString widest;
        } columns[] = {{2, "0000/00/00"}, {3, "SNO"}, {4, "99999"}, {4, "KNO"}};
        for (const auto &c : columns) {
            SCOPED_TRACE(c.widest.toStdString());
            EXPECT_GE(table.columnWidth(c.col - 1), metrics.horizontalAdvance(c.widest) + 8);
        }
        // The header's total length must fit within the viewport so that no column is scrolled out
        // of sight.
        EXPECT_LE(table.horizontalHeader()->length(), table.viewport()->width());
    }

    SCOPED_TRACE("work view");
    const clickthrough::Report report = clickthrough::ClickEveryControl(w);
    EXPECT_EQ(report.missed, std::vector<std::string>{});
    EXPECT_EQ(report.clicked, everyButton);

    if (const char *shot = std::getenv("KESMAR_BACKUP_SCREENSHOT")) {
        EXPECT_TRUE(w.grab().save(QString::fromLocal8Bit(shot), "PNG"));
    }
}

} // namespace
