/*
 * The frame of both take-over windows: a toolbar and a multi-select grid with one header per
 * Column, and a one-time opening on first show. Subclasses supply Opening and FillList. The grid
 * is cleared and striped before FillList writes its rows through WriteRow, and an import reads
 * them back through CollectSelectedRows and Cell.
 */
#include "main/takeover/TakeOverWindow.h"

#include "main/core/ListGrid.h"
#include "main/core/common.h"

#include "platform/text/text.h"

namespace
{
constexpr int kDesignRows = 100;
constexpr std::uint32_t kOddRowColour = 0xF8F0E0; // pale blue (BGR), the design colour of odd rows
} // namespace

TakeOverWindow::TakeOverWindow(QWidget *parent, const char *objectName, const char *caption,
                               std::vector<Column> columns)
    : QDialog(parent)
{
    setObjectName(objectName);
    setWindowTitle(QString::fromUtf8(caption));
    Toolbar1 = new ui::Toolbar(this);
    Toolbar1->AddButton("INPUT", "読込", "外部データから読込みます");
    Toolbar1->AddButton("END", "終了", "終了します");
    // One grid column per Column, with kDesignRows rows until WriteRow grows it.
    SS = new ui::Grid(static_cast<int>(columns.size()), kDesignRows, this);
    SS->SetMultiRowSelect(true);
    SS->SetRow(0);
    // SetCol counts from 1 while setColumnWidth counts from 0, hence i + 1 and i for the same
    // column.
    for (size_t i = 0; i < columns.size(); ++i) {
        SS->SetCol(static_cast<int>(i) + 1);
        SS->SetText(columns[i].header);
        SS->table().setColumnWidth(static_cast<int>(i), columns[i].width);
    }
    SS->SetCol(1);
    SS->SetRow(1);
    SS->SetBackColor(kOddRowColour);

    layout_ = new QVBoxLayout(this);
    layout_->addWidget(Toolbar1);
    layout_->addWidget(SS, 1);
    resize(520, 520);
}

void TakeOverWindow::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Hiding and showing the window again neither clears nor relists the grid.
    if (!loaded_) {
        loaded_ = true;
        RunEventHandler([this] { Form_Load(); });
    }
}

void TakeOverWindow::Form_Load()
{
    try {
        ui::Hourglass();
        Opening();
        ui::CentreOnScreen(*this);
        ClearGrid(*SS);
        StripeGrid(*SS);
        FillList();
        ui::Arrow();
    } catch (const ui::ProgramEnded &) {
        throw;
    } catch (...) {
        HandleRunTimeError("frmInputCo_Form_load");
    }
}

void TakeOverWindow::TurnOrder(long &sortDescending)
{
    // Any value but 1 becomes 1: 0 gives 1, 1 gives 0.
    sortDescending = sortDescending == 1 ? 0 : 1;
    ClearGrid(*SS);
    FillList();
    SS->SetCol(1);
    SS->SetRow(1);
    SS->SetActiveCell();
    ui::Arrow();
}

void TakeOverWindow::WriteRow(int row, const std::vector<std::string> &cells)
{
    // Only a row past the end grows the grid, e.g. row 101 of 100, and the new rows are striped
    // too.
    if (row > SS->MaxRows()) {
        SS->EnsureRows(row);
        StripeGrid(*SS);
    }
    for (size_t i = 0; i < cells.size(); ++i)
        SS->SetText(static_cast<int>(i) + 1, row, cells[i]);
}

std::string TakeOverWindow::Cell(int col, int row)
{
    SS->SetCol(col);
    SS->SetRow(row);
    // The current cell is moved to (col, row) as a side effect.
    return text::trim(SS->Text());
}

void TakeOverWindow::CollectSelectedRows(int &count)
{
    count = SS->SelCount();
    SelectedRowList.assign(static_cast<size_t>(count), 0);
    int row = 0;
    for (int i = 0; i < count; ++i) {
        // Each search starts after the previous row found; starting from 0 passes over the header
        // row, and -1 ends the list early.
        row = SS->NextSelectedRow(row);
        if (row == -1)
            break;
        SelectedRowList[static_cast<size_t>(i)] = row;
    }
}
