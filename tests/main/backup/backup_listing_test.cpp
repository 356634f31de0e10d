// The backup window's two lists on their own: listed, refreshed and read for an operation with no
// window and no drive lists around them.
#include "main/backup/BackupCsvFile.h"
#include "main/backup/BackupListing.h"

#include "BackupInstallation.h"

#include "platform/ui/GridRows.h"

#include <QWidget>

namespace
{

// Sets up one registered constructor Alpha with its work w1, an unregistered folder Beta on the
// computer, and a backup of Alpha whose kanri.csv carries its own dates.
class BackupListingTest : public BackupInstallation
{
  protected:
    void SetUp() override
    {
        BackupInstallation::SetUp();
        // The window state is shared, so its sort flags are reset before each test.
        BackupWindowState() = BckWindowState{};
        // Removing this folder leaves the computer side with only the folders made here.
        std::filesystem::remove_all(photoRoot() / "未整理BOX");
        AddConstructorRow(1, "Alpha", "", "20240101", "20240105");
        AddWorkRow(1, 1, "Alpha", "w1");
        MakeFolder("Alpha/w1");
        MakeFolder("Beta"); // no register row
        std::filesystem::create_directories(morbeck() / "Alpha" / "w1");
        std::string bytes = backup::CsvHeaderBytes(backup::CsvTable::Kanri);
        int bad = -1;
        backup::AppendCsvLine(bytes, backup::CsvTable::Kanri,
                              {1, 0, 0, "Alpha", 0, "", "20200101", "20230303", 0, ""}, bad);
        backup::AppendCsvLine(bytes, backup::CsvTable::Kanri,
                              {1, 1, 0, "Alpha", 0, "w1", "20200101", "20230304", 0, ""}, bad);
        // The backup side's dates, 2023/03/03 and 2023/03/04, come from these lines' update dates,
        // not from the register.
        std::ofstream(morbeck() / "Alpha" / "kanri.csv", std::ios::binary) << bytes;
    }

    // Joins each row's name, date, sno and kno with '|' so a whole grid compares as one vector.
    static std::vector<std::string> Rows(ui::Grid &grid)
    {
        std::vector<std::string> rows;
        for (const GridRowCells &row : AllRowsOf(grid))
            rows.push_back(row.name + "|" + row.date + "|" + row.sno + "|" + row.kno);
        return rows;
    }

    // Parent widget for the listing's grids; no backup window is made.
    QWidget owner_;
};

TEST_F(BackupListingTest, ListsBothSidesInEachViewAndOrderWithoutAWindow)
{
    // Mode 0 lists constructors and mode 1 adds each work under its constructor; descending order
    // puts Beta before Alpha, and a folder with no register row shows empty date and numbers.
    const struct {
        int mode;
        bool descending;
        std::vector<std::string> pc, backup;
    } cases[] = {
        {0, false, {"Alpha|2024/01/05|1|0", "Beta|||"}, {"Alpha|2023/03/03|1|0"}},
        {0, true, {"Beta|||", "Alpha|2024/01/05|1|0"}, {"Alpha|2023/03/03|1|0"}},
        {1,
         false,
         {"Alpha|2024/01/05|1|0", "w1|2024/01/01|1|1", "Beta|||"},
         {"Alpha|2023/03/03|1|0", "w1|2023/03/04|1|1"}},
    };
    BackupListing listing(&owner_);
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.mode) + (c.descending ? " descending" : ""));
        // Both sides take their order from the shared window state, read at each refresh.
        BackupWindowState().PcSortDesc = BackupWindowState().BackupSortDesc = c.descending ? 1 : 0;
        listing.RefreshPcSide(c.mode);
        listing.RefreshBackupSide(c.mode);
        EXPECT_EQ(Rows(*listing.SS1), c.pc);
        EXPECT_EQ(Rows(*listing.SS2), c.backup);
    }
    // A refresh shows what changed since, and leaves no row of the former listing behind.
    std::filesystem::remove_all(photoRoot() / "Beta");
    listing.RefreshPcSide(0);
    EXPECT_EQ(Rows(*listing.SS1), std::vector<std::string>{"Alpha|2024/01/05|1|0"});
}

TEST_F(BackupListingTest, AnOperationsRequestCarriesTheSelectedRowsAndTheBackupSide)
{
    BackupListing listing(&owner_);
    listing.RefreshPcSide(1);
    listing.RefreshBackupSide(1);
    // Nothing selected: nothing is read of the grids.
    OperationRequest request = listing.SelectionRequest(*listing.SS1, true);
    EXPECT_EQ(request.selectedCount, 0);
    EXPECT_TRUE(request.rows.empty());
    EXPECT_TRUE(request.backupSide.empty());

    // Rows are 1-based: in the work view 2 is w1 and 3 is Beta; selected out of order, they still
    // come back in grid order.
    ui::SelectGridRow(*listing.SS1, 3);
    ui::SelectGridRow(*listing.SS1, 2);
    request = listing.SelectionRequest(*listing.SS1, true);
    EXPECT_TRUE(request.workView);
    EXPECT_EQ(request.selectedCount, 2);
    EXPECT_EQ(listing.BckPcRows, (std::vector<long>{2, 3}));
    ASSERT_EQ(request.rows.size(), 2u);
    EXPECT_EQ(request.rows[0].name, "w1");
    EXPECT_EQ(request.rows[1].name, "Beta");
    ASSERT_EQ(request.backupSide.size(), 2u);
    // The backup side carries every backup row, the second being w1 with kno 1.
    EXPECT_EQ(request.backupSide[1].kno, "1");

    listing.SelectAllRows(*listing.SS2);
    // With false the request carries no backup side, though all rows of SS2 are selected.
    const OperationRequest deletion = listing.SelectedRows(*listing.SS2, false);
    EXPECT_EQ(deletion.selectedCount, 2);
    EXPECT_EQ(listing.BckBackupRows, (std::vector<long>{1, 2}));
    EXPECT_TRUE(deletion.backupSide.empty());
}

} // namespace
