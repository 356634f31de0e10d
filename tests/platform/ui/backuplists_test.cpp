// The drive list, and what the grid and the toolbar offer beyond their own headers: clicks on
// cells and headings, rows selected by the program, row borders, cell alignment, and changing a
// toolbar button's caption, tool tip and picture.
#include "platform/ui/DriveList.h"
#include "platform/ui/GridRows.h"
#include "platform/ui/ToolbarButtons.h"
#include "tests/support/ClickThrough.h"

#include <QHeaderView>
#include <QIcon>
#include <QTest>

#include <gtest/gtest.h>

TEST(DriveList, RaisesAChangeForTheUserAndTheProgramButNotForTheSameDrive)
{
    ui::DriveList list;
    list.SetDrives({{"C:", ""}, {"e:", "CARD"}});
    int changes = 0;
    list.onChange = [&] { ++changes; };
    EXPECT_EQ(list.Drive(), "C:");
    list.SetDrive("E:");
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(list.Drive(), "E: [CARD]");
    list.SetDrive("e: [CARD]");
    EXPECT_EQ(changes, 1);
    list.setCurrentIndex(0); // as a pick by the user
    EXPECT_EQ(changes, 2);
    list.SetDriveQuietly("F:");
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(list.Drive(), "F:");
    list.SetDrives({{"C:", ""}, {"F:", ""}});
    EXPECT_EQ(list.Drive(), "F:");
    EXPECT_EQ(changes, 2);
}

// A card put in after the list was shown is taken up by picking its drive again; a pick that
// changes the drive is raised once, even when its change sets the list back to another drive.
TEST(DriveList, EveryPickOfTheUserIsRaisedOnce)
{
    ui::DriveList list;
    list.SetDrives({{"C:", ""}, {"E:", ""}, {"G:", ""}});
    list.SetDriveQuietly("E:");
    std::vector<std::string> raised;
    list.onChange = [&] {
        raised.push_back(list.Drive());
        if (list.Drive() == "G:") // refused: back to the former drive
            list.SetDrive("E:");
    };
    clickthrough::PickEntry(list, 1);
    EXPECT_EQ(raised, std::vector<std::string>{"E:"}) << "the drive shown, picked again";
    clickthrough::PickEntry(list, 0);
    EXPECT_EQ(raised, (std::vector<std::string>{"E:", "C:"}));
    raised.clear();
    clickthrough::PickEntry(list, 2);
    EXPECT_EQ(raised, (std::vector<std::string>{"G:", "E:"}));
    EXPECT_EQ(list.Drive(), "E:");
    list.SetDrive("E:");
    EXPECT_EQ(raised.size(), 2u) << "the program setting the drive shown raises nothing";
}

TEST(GridRows, ClicksSelectionBordersAndAlignment)
{
    ui::Grid grid(4, 10);
    grid.SetMultiRowSelect(true);
    std::vector<std::pair<int, int>> clicks;
    ui::OnGridClick(grid, [&](int col, int row) { clicks.emplace_back(col, row); });
    grid.show();
    QHeaderView *heading = grid.table().horizontalHeader();
    QTest::mouseClick(heading->viewport(), Qt::LeftButton, {},
                      QPoint(heading->sectionViewportPosition(0) + 5, 5));
    QTest::mouseClick(grid.table().viewport(), Qt::LeftButton, {},
                      grid.table().visualRect(grid.table().model()->index(2, 1)).center());
    EXPECT_EQ(clicks, (std::vector<std::pair<int, int>>{{1, 0}, {2, 3}}));

    grid.table().clearSelection();
    ui::SelectGridRow(grid, 4);
    ui::SelectGridRow(grid, 2);
    ui::SelectGridRow(grid, 11);
    EXPECT_EQ(grid.SelCount(), 2);
    EXPECT_EQ(grid.NextSelectedRow(0), 2);
    EXPECT_EQ(grid.NextSelectedRow(2), 4);

    EXPECT_EQ(ui::GridRowBorder(grid, 3), -1);
    ui::SetGridRowBorder(grid, 3, 0x123456);
    EXPECT_EQ(ui::GridRowBorder(grid, 3), 0x123456);
    grid.SetText(1, 3, "kept");
    EXPECT_EQ(ui::GridRowBorder(grid, 3), 0x123456);

    ui::SetGridCellAlign(grid, 1, 5, ui::CellAlign::Left);
    EXPECT_EQ(ui::GridCellAlign(grid, 1, 5), ui::CellAlign::Left);
    ui::SetGridCellAlign(grid, 1, 5, ui::CellAlign::Center);
    EXPECT_EQ(ui::GridCellAlign(grid, 1, 5), ui::CellAlign::Center);
    grid.SetText(1, 5, "x");
    EXPECT_EQ(ui::GridCellAlign(grid, 1, 5), ui::CellAlign::Center);
}

TEST(ToolbarButtons, CaptionToolTipAndPictureChange)
{
    ui::Toolbar bar;
    bar.AddButton("KIRIKAE", "業者表示", "業者のみを表示します");
    int asked = 0;
    ui::SetButtonImage(bar, "KIRIKAE", 16, [&](int n) {
        asked = n;
        return QIcon();
    });
    EXPECT_EQ(asked, 16);
    ui::SetButtonCaption(bar, "KIRIKAE", "現場表示");
    EXPECT_EQ(bar.Caption("KIRIKAE"), "現場表示");
    EXPECT_EQ(bar.ToolTip("KIRIKAE"), "業者のみを表示します");
    ui::SetButtonToolTip(bar, "KIRIKAE", "現場表示します");
    ui::SetButtonImage(bar, "KIRIKAE", 17);
    EXPECT_EQ(bar.ToolTip("KIRIKAE"), "現場表示します");
    EXPECT_EQ(ui::ButtonImage(bar, "KIRIKAE"), 17);
    EXPECT_EQ(ui::ButtonImage(bar, "NONE"), 0);
    std::vector<std::string> clicked;
    bar.onButtonClick = [&](const std::string &key) { clicked.push_back(key); };
    bar.Click("KIRIKAE");
    EXPECT_EQ(clicked, std::vector<std::string>{"KIRIKAE"});
}
