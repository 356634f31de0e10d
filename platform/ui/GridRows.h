// What lists of selectable rows need of the grid beyond Grid.h: a click on a cell or a column
// heading, rows selected by the program, borders around a row's cells and the alignment of a cell.
#pragma once

#include "platform/ui/Grid.h"

#include <cstdint>
#include <functional>

namespace ui
{

// Calls `handler`(column, row) on a click on a cell, and with row 0 on a click on a column
// heading.
void OnGridClick(Grid &grid, std::function<void(int col, int row)> handler);

// Adds row `row` to the selection of a grid in multi-row mode.
void SelectGridRow(Grid &grid, int row);

// Borders on all four sides of every cell of a row, solid, in `color` (0x00BBGGRR).
void SetGridRowBorder(Grid &grid, int row, std::uint32_t color);
// The border colour of a row's cells; -1 when the row has none.
std::int64_t GridRowBorder(Grid &grid, int row);

enum class CellAlign { Left, Center, Right };
void SetGridCellAlign(Grid &grid, int col, int row, CellAlign align);
CellAlign GridCellAlign(Grid &grid, int col, int row);

} // namespace ui
