// The frame both take-over windows share: a toolbar with "読込" and "終了" above a list grid in
// which several rows can be selected, the list order turned by a double click on the header of
// column 1, and the collection of the selected rows.
#pragma once

#include "platform/ui/ui.h"

#include <QDialog>
#include <QVBoxLayout>

#include <string>
#include <vector>

class TakeOverWindow : public QDialog
{
  public:
    struct Column {
        const char *header;
        int width;
    };

    ui::Grid *SS;
    ui::Toolbar *Toolbar1;
    std::vector<int> SelectedRowList; // the selected grid rows, ascending
    // The last answer to the overwrite question in a take-over under way (AskOverwrite); 0
    // before the first and after the take-over.
    long OverwriteAnswer = 0;

    // Fills SelectedRowList with the selected rows and `count` with their number.
    void CollectSelectedRows(int &count);

  protected:
    TakeOverWindow(QWidget *parent, const char *objectName, const char *caption, std::vector<Column> columns);

    void showEvent(QShowEvent *event) override;
    // The opening, once, when the window is first shown: the grid cleared, striped and filled.
    void Form_Load();
    // What a window does first on opening.
    virtual void Opening() {}
    // Lists the rows of the other database in the grid, in the order `sortDescending` gives.
    virtual void FillList() = 0;

    // The double click on the header of column 1: turns the order and lists again.
    void TurnOrder(long &sortDescending);
    // Writes one list row, growing the grid when the list is longer than its design.
    void WriteRow(int row, const std::vector<std::string> &cells);
    // The trimmed text of a cell.
    std::string Cell(int col, int row);

    QVBoxLayout *layout_; // the toolbar, then what the window adds, then the grid

  private:
    bool loaded_ = false;
};
