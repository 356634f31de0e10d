// Single-cell behaviour of the grid: locked cells, date cells, the changed flag with the cells
// the user edited, and refusing an edit where it ends.
#include "platform/ui/ui.h"

#include <QDateEdit>
#include <QLineEdit>
#include <QTableWidget>
#include <QTest>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

class GridCells : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        grid.SetEditableColumn(2);
        grid.SetText(1, 1, "工種");
        grid.SetText(2, 1, "基礎");
        grid.resize(500, 300);
        grid.show();
    }
    QWidget *editorAt(int col, int row)
    {
        return grid.table().indexWidget(grid.table().model()->index(row - 1, col - 1));
    }
    QWidget *startEdit(int col, int row)
    {
        grid.SetCol(col);
        grid.SetRow(row);
        grid.SetActiveCell();
        QTest::keyClick(&grid.table(), Qt::Key_F2);
        return editorAt(col, row);
    }
    // Types `text` over the cell's text and ends the edit with Return.
    void type(int col, int row, const QString &text)
    {
        auto *editor = qobject_cast<QLineEdit *>(startEdit(col, row));
        ASSERT_NE(editor, nullptr) << col << "," << row;
        editor->setText(text);
        QTest::keyClick(editor, Qt::Key_Return);
        QCoreApplication::processEvents(); // the commit on Return is a queued call
    }
    std::string at(int col, int row)
    {
        grid.SetCol(col);
        grid.SetRow(row);
        return grid.Text();
    }
    ui::Grid grid{2, 4};
};

TEST_F(GridCells, ALockedCellTakesNoTypingInAnEditableColumn)
{
    grid.SetCol(2);
    grid.SetRow(3);
    grid.SetLock(true);
    EXPECT_TRUE(grid.Lock());
    grid.SetRow(2);
    EXPECT_FALSE(grid.Lock());

    EXPECT_EQ(startEdit(2, 3), nullptr);
    QWidget *open = startEdit(2, 2);
    ASSERT_NE(open, nullptr);
    QTest::keyClick(open, Qt::Key_Escape);

    // A whole column locked in block mode, as the windows lock their caption column.
    grid.SetEditableColumn(1);
    grid.SetBlockMode(true);
    grid.SetCol(1);
    grid.SetCol2(1);
    grid.SetRow(1);
    grid.SetRow2(-1);
    grid.SetLock(true);
    grid.SetBlockMode(false);
    for (int row = 1; row <= 4; ++row)
        EXPECT_EQ(startEdit(1, row), nullptr) << row;
}

TEST_F(GridCells, ADateCellShowsAndTakesYearMonthDay)
{
    grid.SetCol(2);
    grid.SetRow(4);
    grid.SetDateCell();
    struct Case {
        const char *written, *shown;
    };
    const Case cases[] = {{"2004/5/6", "2004/05/06"},
                          {"2004-12-31", "2004/12/31"},
                          {"2004/02/30", "2004/02/30"},
                          {"不明", "不明"},
                          {"", ""}};
    for (const Case &c : cases) {
        grid.SetText(2, 4, c.written);
        EXPECT_EQ(at(2, 4), c.shown) << c.written;
    }

    grid.SetText(2, 4, "2004/05/06");
    auto *editor = qobject_cast<QDateEdit *>(startEdit(2, 4));
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->date(), QDate(2004, 5, 6));
    editor->setDate(QDate(2010, 1, 2));
    QTest::keyClick(editor, Qt::Key_Return);
    QCoreApplication::processEvents();
    EXPECT_EQ(at(2, 4), "2010/01/02");
    EXPECT_TRUE(grid.CellEdited(2, 4));

    // The other cells of the column stay plain text cells.
    EXPECT_NE(qobject_cast<QLineEdit *>(startEdit(2, 3)), nullptr);
}

TEST_F(GridCells, OnlyTheUsersChangesCountAndClearingForgetsThem)
{
    grid.SetText(2, 2, "written by the program");
    EXPECT_FALSE(grid.ChangeMade());

    type(2, 1, "基礎"); // the same text again: no change
    EXPECT_FALSE(grid.ChangeMade());

    type(2, 3, "杭打ち");
    EXPECT_TRUE(grid.ChangeMade());
    EXPECT_TRUE(grid.CellEdited(2, 3));
    EXPECT_FALSE(grid.CellEdited(2, 1));
    EXPECT_FALSE(grid.CellEdited(2, 2));
    EXPECT_EQ(at(2, 3), "杭打ち");

    grid.SetChangeMade(false);
    EXPECT_FALSE(grid.ChangeMade());
    EXPECT_FALSE(grid.CellEdited(2, 3));
}

TEST_F(GridCells, ARefusedEditKeepsTheCellsFormerText)
{
    std::vector<std::string> offered;
    grid.onEditEnd = [&](int col, int row, const std::string &text) {
        offered.push_back(std::to_string(col) + "," + std::to_string(row) + ":" + text);
        return text.find('!') == std::string::npos;
    };
    type(2, 1, "基礎!");
    EXPECT_EQ(at(2, 1), "基礎");
    EXPECT_FALSE(grid.ChangeMade());
    EXPECT_FALSE(grid.CellEdited(2, 1));

    type(2, 1, "擁壁");
    EXPECT_EQ(at(2, 1), "擁壁");
    EXPECT_TRUE(grid.CellEdited(2, 1));
    EXPECT_EQ(offered, (std::vector<std::string>{"2,1:基礎!", "2,1:擁壁"}));
}

// What is typed counts before the program reads the grid, even while the editor is still open.
TEST_F(GridCells, CommitEditEndsTheEditInProgress)
{
    grid.onEditEnd = [](int, int, const std::string &text) { return text != "拒否"; };
    for (const char *typed : {"拒否", "擁壁"}) {
        auto *editor = qobject_cast<QLineEdit *>(startEdit(2, 1));
        ASSERT_NE(editor, nullptr);
        editor->setText(QString::fromUtf8(typed));
        grid.CommitEdit();
        EXPECT_EQ(editorAt(2, 1), nullptr) << typed;
    }
    EXPECT_EQ(at(2, 1), "擁壁");
    EXPECT_TRUE(grid.CellEdited(2, 1));
    grid.CommitEdit(); // nothing open: nothing happens
    EXPECT_EQ(at(2, 1), "擁壁");
}

} // namespace
