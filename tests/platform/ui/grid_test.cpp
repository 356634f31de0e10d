// The grid's addressing, block clearing, colours, selection, notifications and cell kinds.
#include "platform/ui/ui.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QTableWidget>
#include <QTest>
#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace
{

// Colours are held as 0xBBGGRR, so white is the same in either order.
constexpr std::uint32_t kWhite = 0xFFFFFF;
constexpr std::uint32_t kDesign = 0xC0FFFF; // a light yellow, as 0xBBGGRR

// Colours the rows as the windows do when they load: odd rows the design colour, even white.
void stripe(ui::Grid &grid)
{
    // Redrawing is held off while every row is coloured and turned back on at the end.
    grid.SetReDraw(false);
    // Column -1 addresses the whole row, so each SetBackColor colours every cell of the current
    // row.
    grid.SetCol(-1);
    for (int row = 1; row <= grid.MaxRows(); ++row) {
        grid.SetRow(row);
        // Rows 1, 3, 5 and so on get the design colour, and even rows get white.
        grid.SetBackColor(row % 2 ? kDesign : kWhite);
    }
    grid.SetReDraw(true);
}

void fill(ui::Grid &grid, int rows)
{
    // Each cell gets col * 100 + row, so column 3 row 4 holds "304", and a cell's text names its
    // own address.
    for (int row = 1; row <= rows; ++row)
        for (int col = 1; col <= grid.MaxCols(); ++col)
            grid.SetText(col, row, std::to_string(col * 100 + row));
}

TEST(Grid, AddressingReadsAndWritesTheAddressedCell)
{
    // Seven columns and twenty rows. Row 0 is the heading row, so writing there sets the column's
    // heading, as the check at the end of this test reads back.
    ui::Grid grid(7, 20);
    grid.SetCol(1);
    grid.SetRow(0);
    grid.SetText("業者");
    // The three-argument SetText writes a cell without changing the addressed column and row.
    grid.SetText(7, 3, "42");
    grid.SetCol(2);
    grid.SetRow(3);
    grid.SetText("未整理");

    struct Case {
        int col, row;
        std::string text;
    };
    const Case cases[] = {
        {1, 0, "業者"},                            // header row
        {7, 3, "42"},                              // written without addressing
        {2, 3, "未整理"}, {1, 3, ""},  {8, 3, ""}, // outside the grid
        {1, 21, ""},      {-1, 3, ""},             // whole row reads its first cell
    };
    for (const auto &c : cases) {
        grid.SetCol(c.col);
        grid.SetRow(c.row);
        EXPECT_EQ(grid.Text(), c.text) << c.col << "," << c.row;
    }
    EXPECT_EQ(grid.table().horizontalHeaderItem(0)->text().toStdString(), "業者");

    // Writes outside the grid change nothing and do not fail.
    grid.SetText(0, 25, "x");
    // Column 9 lies beyond the 7 columns.
    grid.SetCol(9);
    grid.SetText("x");
    // Row 3 is still the last row with text: the heading at row 0 does not count, and the writes
    // outside the grid left nothing.
    EXPECT_EQ(grid.DataRowCnt(), 3);
}

TEST(Grid, DataRowCountIsTheLastRowHoldingText)
{
    // DataRowCnt is the number of the last row that holds text, not a count of such rows. Text in
    // rows 2 and 6 gives 6, and emptying row 6 gives 2.
    ui::Grid grid(3, 10);
    EXPECT_EQ(grid.DataRowCnt(), 0);
    grid.SetText(3, 6, "x");
    grid.SetText(1, 2, "y");
    EXPECT_EQ(grid.DataRowCnt(), 6);
    grid.SetText(3, 6, "");
    EXPECT_EQ(grid.DataRowCnt(), 2);
}

TEST(Grid, BlockClearRemovesTextAndKeepsColours)
{
    ui::Grid grid(7, 12);
    stripe(grid);
    fill(grid, 12);
    // A cell coloured on its own keeps its colour too.
    grid.SetCol(3);
    grid.SetRow(4);
    // This cell's own colour must survive both clears below.
    grid.SetBackColor(0x80FF80);

    // A partial block first: only cells inside it lose their text.
    grid.SetCol(2);
    // Col and Row give one corner of the block and Col2 and Row2 the other, both inclusive. Here
    // that is columns 2-4 and rows 3-5, so (1,3), (5,4), (2,2) and (4,6) lie outside it.
    grid.SetRow(3);
    grid.SetCol2(4);
    grid.SetRow2(5);
    grid.SetBlockMode(true);
    grid.ClearText();
    // Block mode is turned off again so that later addressing reads single cells.
    grid.SetBlockMode(false);
    for (const auto &[col, row, empty] : std::vector<std::tuple<int, int, bool>>{{2, 3, true},
                                                                                 {4, 5, true},
                                                                                 {3, 4, true},
                                                                                 {1, 3, false},
                                                                                 {5, 4, false},
                                                                                 {2, 2, false},
                                                                                 {4, 6, false}}) {
        grid.SetCol(col);
        grid.SetRow(row);
        EXPECT_EQ(grid.Text().empty(), empty) << col << "," << row;
    }

    // Then the whole grid, as every listing does before it writes again from row 1.
    grid.SetReDraw(false);
    grid.SetCol(1);
    grid.SetRow(1);
    // MaxCols and MaxRows as the far corner make the block the whole grid.
    grid.SetCol2(grid.MaxCols());
    grid.SetRow2(grid.MaxRows());
    grid.SetBlockMode(true);
    grid.ClearText();
    grid.SetBlockMode(false);
    grid.SetReDraw(true);
    EXPECT_EQ(grid.DataRowCnt(), 0);

    for (int row = 1; row <= grid.MaxRows(); ++row)
        for (int col = 1; col <= grid.MaxCols(); ++col) {
            grid.SetCol(col);
            grid.SetRow(row);
            // Clearing text leaves every colour as it was: the stripe everywhere except the cell
            // coloured on its own.
            const std::uint32_t want = (col == 3 && row == 4) ? 0x80FF80 : row % 2 ? kDesign : kWhite;
            EXPECT_EQ(grid.BackColor(), want) << col << "," << row;
        }
    // The colour reaches the table as the colour it stands for.
    const QColor shown = grid.table().item(0, 0)->background().color();
    // 0xC0FFFF read as 0xBBGGRR is red FF, green FF, blue C0. Cell (1,1) is in an odd row, so it
    // carries the design colour.
    EXPECT_EQ(shown, QColor(0xFF, 0xFF, 0xC0));
}

TEST(Grid, WholeRowAddressWritesEveryCellOfTheRow)
{
    ui::Grid grid(4, 5);
    // Column -1 addresses the whole row 2, so the text and the colour go to all four cells.
    grid.SetCol(-1);
    grid.SetRow(2);
    grid.SetText("-");
    grid.SetBackColor(0x0000FF);
    for (int col = 1; col <= 4; ++col) {
        grid.SetCol(col);
        EXPECT_EQ(grid.Text(), "-");
        EXPECT_EQ(grid.BackColor(), 0x0000FFu);
    }
    grid.SetRow(1);
    // A row never coloured reads white.
    EXPECT_EQ(grid.BackColor(), kWhite);
}

TEST(Grid, ActiveCellAndLeavingARow)
{
    ui::Grid grid(7, 10);
    // A new grid starts with (1,1) as its active cell.
    EXPECT_EQ(std::pair(grid.ActiveCol(), grid.ActiveRow()), std::pair(1, 1));

    std::vector<std::pair<int, int>> left;
    grid.onLeaveRow = [&](int row, int newRow) { left.emplace_back(row, newRow); };
    // (7,1) stays in row 1 and raises nothing, and (7,4) leaves row 1 for row 4. (2,4) stays in
    // row 4, and (-1,9) leaves row 4 for row 9 in column 1. (8,2) is outside the grid, so it
    // neither moves nor raises.
    const std::pair<int, int> moves[] = {{7, 1}, {7, 4}, {2, 4}, {-1, 9}, {8, 2}};
    for (const auto &[col, row] : moves) {
        grid.SetCol(col);
        grid.SetRow(row);
        grid.SetActiveCell();
    }
    // (8, 2) is outside the grid and is ignored; column -1 activates column 1.
    EXPECT_EQ(std::pair(grid.ActiveCol(), grid.ActiveRow()), std::pair(1, 9));
    EXPECT_EQ(left, (std::vector<std::pair<int, int>>{{1, 4}, {4, 9}}));
}

TEST(Grid, SelectedRowsComeInAscendingOrder)
{
    ui::Grid grid(2, 12);
    grid.SetMultiRowSelect(true);
    grid.SetCol(1);
    grid.SetRow(1);
    grid.SetActiveCell();
    EXPECT_EQ(grid.SelCount(), 0) << "making a cell active selects nothing in row mode";
    EXPECT_EQ(grid.NextSelectedRow(0), -1);

    // Rows are selected through the table's own selection model, out of order, with the 1-based
    // rows turned into 0-based model indexes.
    auto *model = grid.table().selectionModel();
    for (int row : {9, 2, 5})
        model->select(grid.table().model()->index(row - 1, 0),
                      QItemSelectionModel::Select | QItemSelectionModel::Rows);
    EXPECT_EQ(grid.SelCount(), 3);

    std::vector<int> rows;
    // NextSelectedRow(after) gives the first selected row above `after`, or -1 when there is none.
    // Starting from 0 therefore walks the selection in ascending order.
    for (int row = grid.NextSelectedRow(0); row != -1; row = grid.NextSelectedRow(row))
        rows.push_back(row);
    EXPECT_EQ(rows, (std::vector<int>{2, 5, 9}));
    EXPECT_EQ(grid.NextSelectedRow(9), -1);
}

class GridEvents : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        grid.resize(600, 400);
        grid.show();
        fill(grid, 6);
    }
    QPoint cellCentre(int col, int row)
    {
        // Grid addresses count from 1 and table items from 0, hence the minus ones.
        return grid.table().visualItemRect(grid.table().item(row - 1, col - 1)).center();
    }
    // Four columns and eight rows, with text in rows 1 to 6 only.
    ui::Grid grid{4, 8};
};

TEST_F(GridEvents, DoubleClickGivesColumnAndRowWithZeroForTheHeader)
{
    std::vector<std::pair<int, int>> clicks;
    grid.onDblClick = [&](int col, int row) { clicks.emplace_back(col, row); };

    // A double click is a press that makes the cell current, then the double click on it.
    QTest::mouseClick(grid.table().viewport(), Qt::LeftButton, {}, cellCentre(3, 2));
    QTest::mouseDClick(grid.table().viewport(), Qt::LeftButton, {}, cellCentre(3, 2));
    QHeaderView *header = grid.table().horizontalHeader();
    // The middle of the second heading section, which the grid reports as column 2, row 0.
    const QPoint onHeader(header->sectionViewportPosition(1) + header->sectionSize(1) / 2,
                          header->height() / 2);
    QTest::mouseDClick(header->viewport(), Qt::LeftButton, {}, onHeader);

    EXPECT_EQ(clicks, (std::vector<std::pair<int, int>>{{3, 2}, {2, 0}}));
}

TEST_F(GridEvents, KeyDownComesFirstAndMayChangeOrSwallowTheKey)
{
    struct Case {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int changeTo; // -1 leaves the key alone
        int wantCode, wantShift;
        std::pair<int, int> activeAfter; // from (2, 2)
    };
    // changeTo vbKeyRight turns Down into a move right, to (3,2). A code set to 0 swallows the
    // key, so the active cell stays at (2,2), and that also holds for Return. Shift with Up
    // reports vbShiftMask and still moves up.
    const Case cases[] = {
        {Qt::Key_Down, Qt::NoModifier, -1, ui::vbKeyDown, 0, {2, 3}},
        {Qt::Key_Down, Qt::NoModifier, ui::vbKeyRight, ui::vbKeyDown, 0, {3, 2}},
        {Qt::Key_Down, Qt::NoModifier, 0, ui::vbKeyDown, 0, {2, 2}},
        {Qt::Key_Return, Qt::NoModifier, 0, ui::vbKeyReturn, 0, {2, 2}},
        {Qt::Key_Up, Qt::ShiftModifier, -1, ui::vbKeyUp, ui::vbShiftMask, {2, 1}},
    };
    for (const auto &c : cases) {
        grid.SetCol(2);
        grid.SetRow(2);
        grid.SetActiveCell();
        int seenCode = -1, seenShift = -1;
        std::pair<int, int> activeWhenRaised;
        grid.onKeyDown = [&](int &code, int &shift) {
            seenCode = code;
            seenShift = shift;
            // The active cell is read inside the handler, so the check below shows the event comes
            // before the grid moves.
            activeWhenRaised = {grid.ActiveCol(), grid.ActiveRow()};
            if (c.changeTo >= 0)
                code = c.changeTo;
        };
        QTest::keyClick(&grid.table(), c.key, c.modifiers);
        SCOPED_TRACE(c.key);
        EXPECT_EQ(seenCode, c.wantCode);
        EXPECT_EQ(seenShift, c.wantShift);
        EXPECT_EQ(activeWhenRaised, std::pair(2, 2));
        EXPECT_EQ(std::pair(grid.ActiveCol(), grid.ActiveRow()), c.activeAfter);
    }
}

TEST(GridCellKinds, CheckBoxCellsReadAndWriteTheirStateAsOneOrZero)
{
    ui::Grid grid(3, 4);
    grid.SetText(2, 1, "1"); // text written before the column became check boxes
    // Turning the column into check boxes reads the existing "1" as ticked and hides the text in
    // the table item.
    grid.SetCheckBoxColumn(2);
    grid.SetCol(2);
    grid.SetRow(1);
    EXPECT_EQ(grid.Text(), "1");
    EXPECT_EQ(grid.table().item(0, 1)->text(), "") << "check cells show no text";

    struct Case {
        std::string written, read;
    };
    // Numeric text other than zero reads "1", including "-1" and " 2.5 " with its blanks. Zero,
    // "0.0", empty text and text that is no number, such as "はい" and "True", read "0".
    const Case cases[] = {{"1", "1"},    {"", "0"},  {"-1", "1"},  {"0", "0"},   {" 2.5 ", "1"},
                          {"はい", "0"}, {"1", "1"}, {"0.0", "0"}, {"True", "0"}};
    grid.SetRow(2);
    for (const auto &c : cases) {
        grid.SetText(c.written);
        EXPECT_EQ(grid.Text(), c.read) << "'" << c.written << "' by address";
        // The same value is also written by the three-argument SetText to row 3. Its table item,
        // 0-based (2,1), must then be checked exactly when the read value is "1".
        grid.SetText(2, 3, c.written);
        EXPECT_EQ(grid.table().item(2, 1)->checkState() == Qt::Checked, c.read == "1") << c.written;
    }
    EXPECT_EQ(grid.table().item(1, 1)->text(), "");

    grid.SetRow(4);
    EXPECT_EQ(grid.Text(), "0") << "a cell never written reads unchecked";
    grid.SetText(2, 4, "1");
    // Column -1 makes ClearText clear the whole of row 4, check box included.
    grid.SetCol(-1);
    grid.ClearText();
    grid.SetCol(2);
    EXPECT_EQ(grid.Text(), "0") << "clearing unchecks";
    // Row 1 is still ticked from the start, yet the count is 0: a check state is not text.
    EXPECT_EQ(grid.DataRowCnt(), 0) << "a ticked box is no text";
}

TEST(GridCellKinds, RowsAddedLaterGetTheColumnsKinds)
{
    ui::Grid grid(3, 2);
    grid.SetCheckBoxColumn(1);
    grid.SetEditableColumn(3);
    // EnsureRows grows the grid to 5 rows, and a smaller count afterwards leaves it at 5.
    grid.EnsureRows(5);
    grid.EnsureRows(3);
    EXPECT_EQ(grid.MaxRows(), 5) << "never shrinks";

    // Table item (4,0) is row 5 of column 1, which did not exist when the column was made a check
    // box column.
    const QTableWidgetItem *check = grid.table().item(4, 0);
    ASSERT_NE(check, nullptr) << "a new row shows its check box";
    EXPECT_EQ(check->checkState(), Qt::Unchecked);
    EXPECT_TRUE(check->flags() & Qt::ItemIsUserCheckable);

    grid.SetText(2, 5, "読取専用");
    grid.SetText(3, 5, "入力可");
    EXPECT_FALSE(grid.table().item(4, 1)->flags() & Qt::ItemIsEditable);
    EXPECT_TRUE(grid.table().item(4, 2)->flags() & Qt::ItemIsEditable);
    // Withdrawing editability reaches rows that already exist as well.
    grid.SetEditableColumn(3, false);
    EXPECT_FALSE(grid.table().item(4, 2)->flags() & Qt::ItemIsEditable);
}

class GridEditing : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // Column 1 takes typed text, column 2 offers a fixed list, column 3 holds check boxes, and
        // column 4 is plain, with text only in row 1.
        grid.SetEditableColumn(1);
        grid.SetListColumn(2, {"未整理", "整理済", "保留"});
        grid.SetCheckBoxColumn(3);
        grid.SetText(4, 1, "読取専用");
        grid.resize(600, 300);
        grid.show();
    }
    QWidget *editorAt(int col, int row)
    {
        return grid.table().indexWidget(grid.table().model()->index(row - 1, col - 1));
    }
    void pressOn(int col, int row, Qt::Key key)
    {
        grid.SetCol(col);
        grid.SetRow(row);
        grid.SetActiveCell();
        QTest::keyClick(&grid.table(), key);
    }
    // Four columns and three rows.
    ui::Grid grid{4, 3};
};

TEST_F(GridEditing, OnlyEditableAndListColumnsOpenAnEditor)
{
    struct Case {
        int col, row;
        bool opens;
    };
    // Row 1 of column 4 holds text, row 2 is empty: neither is editable.
    const Case cases[] = {{1, 2, true}, {2, 2, true}, {3, 2, false}, {4, 1, false}, {4, 2, false}};
    for (const auto &c : cases)
        for (Qt::Key key : {Qt::Key_F2, Qt::Key_A}) {
            pressOn(c.col, c.row, key);
            EXPECT_EQ(editorAt(c.col, c.row) != nullptr, c.opens) << c.col << "," << c.row << " key " << key;
            // Escape closes any editor, so the next press starts with none open.
            if (QWidget *editor = editorAt(c.col, c.row))
                QTest::keyClick(editor, Qt::Key_Escape);
        }
}

TEST_F(GridEditing, TypingIntoAnEditableCellWritesItsText)
{
    pressOn(1, 2, Qt::Key_F2);
    auto *editor = qobject_cast<QLineEdit *>(editorAt(1, 2));
    ASSERT_NE(editor, nullptr);
    QTest::keyClicks(editor, "No.12");
    QTest::keyClick(editor, Qt::Key_Return);
    QCoreApplication::processEvents(); // the item view commits on Return through a queued call
    grid.SetCol(1);
    grid.SetRow(2);
    EXPECT_EQ(grid.Text(), "No.12");
}

TEST_F(GridEditing, SpaceTogglesACheckBoxCell)
{
    grid.SetCol(3);
    grid.SetRow(2);
    // The address is set before the loop, so Text reads the toggled cell: the first Space ticks it
    // and the second clears it.
    for (const char *want : {"1", "0"}) {
        pressOn(3, 2, Qt::Key_Space);
        EXPECT_EQ(grid.Text(), want);
    }
}

TEST_F(GridEditing, ListCellsOfferTheirEntriesInAFixedDropDown)
{
    grid.SetText(2, 1, "整理済");
    grid.SetText(2, 2, "旧区分"); // no entry: shown as it is
    grid.SetCol(2);

    pressOn(2, 1, Qt::Key_F2);
    auto *combo = qobject_cast<QComboBox *>(editorAt(2, 1));
    ASSERT_NE(combo, nullptr);
    EXPECT_FALSE(combo->isEditable());
    // The entries keep the order they were given in at set-up, so index 2 is "保留".
    ASSERT_EQ(combo->count(), 3);
    EXPECT_EQ(combo->itemText(2).toStdString(), "保留");
    EXPECT_EQ(combo->currentText().toStdString(), "整理済");
    QTest::keyClick(combo, Qt::Key_Down); // picks the next entry, as a choice from the list does
    EXPECT_EQ(editorAt(2, 1), nullptr) << "a pick closes the editor";
    grid.SetRow(1);
    // The pick moved from "整理済" to the next entry, "保留", and wrote it to the cell.
    EXPECT_EQ(grid.Text(), "保留");

    // Leaving the editor without a pick keeps a text that is no entry.
    pressOn(2, 2, Qt::Key_F2);
    ASSERT_NE(editorAt(2, 2), nullptr);
    QTest::keyClick(editorAt(2, 2), Qt::Key_Return);
    QCoreApplication::processEvents();
    EXPECT_EQ(editorAt(2, 2), nullptr);
    grid.SetRow(2);
    // Ending the edit with Return and no pick keeps "旧区分", although it is no entry of the list.
    EXPECT_EQ(grid.Text(), "旧区分");
}

} // namespace
