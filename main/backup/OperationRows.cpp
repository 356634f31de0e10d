/*
 * Reads grid rows into plain cell text, turns cells into numbers or single folder names, and
 * collects each failed row's reason for one closing message box. Reading a cell moves the grid's
 * current column and row, so the grid is left on the last cell read.
 */
#include "main/backup/OperationRows.h"

#include "platform/RunTimeError.h"
#include "platform/fs/fs.h"
#include "platform/text/text.h"
#include "platform/ui/ui.h"

GridRowCells CellsOfRow(ui::Grid &grid, int row)
{
    GridRowCells cells;
    cells.row = row;
    // Column col fills out[col - 1], so column 1 is the name and column 4 the kno.
    std::string *out[] = {&cells.name, &cells.date, &cells.sno, &cells.kno};
    for (int col = 1; col <= 4; ++col) {
        grid.SetCol(col);
        grid.SetRow(row);
        *out[col - 1] = grid.Text();
    }
    return cells;
}

std::vector<GridRowCells> AllRowsOf(ui::Grid &grid)
{
    std::vector<GridRowCells> rows;
    for (int row = 1; row <= grid.DataRowCnt(); ++row)
        rows.push_back(CellsOfRow(grid, row));
    return rows;
}

std::vector<GridRowCells> RowsOf(ui::Grid &grid, const std::vector<long> &rows)
{
    std::vector<GridRowCells> cells;
    for (long row : rows)
        cells.push_back(CellsOfRow(grid, static_cast<int>(row)));
    return cells;
}

std::optional<long> NumberOf(const std::string &cell)
{
    const std::string t = text::trim(cell);
    // A cLng failure after the numeric check also gives nullopt instead of throwing.
    if (t.empty() || !text::isNumeric(t))
        return std::nullopt;
    try {
        return text::cLng(t);
    } catch (const RunTimeError &) {
        return std::nullopt;
    }
}

std::optional<std::string> SafeName(const std::string &name)
{
    std::string t = text::trim(name);
    // A backslash is refused as well, so "a\\b" never passes as one component.
    if (!files::isSafeName(t) || t.find('\\') != std::string::npos)
        return std::nullopt;
    return t;
}

void OperationFailures::Add(const std::string &what, const std::string &reason)
{
    lines_.push_back(what + ": " + reason);
}

void OperationFailures::Show(const std::string &completionText, const std::string &failedText) const
{
    // With no failures, only the completion text shows, without the exclamation icon.
    if (lines_.empty()) {
        ui::MsgBox(completionText);
        return;
    }
    std::string message = failedText;
    for (const std::string &line : lines_)
        message += "\n" + line;
    ui::MsgBox(message, ui::vbOKOnly | ui::vbExclamation);
}
