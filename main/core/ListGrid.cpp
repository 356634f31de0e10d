/*
 * Both functions turn redrawing off for their work and back on at the end. ClearGrid selects the
 * whole data block and clears it in one call; StripeGrid recolours it row by row.
 */
#include "main/core/ListGrid.h"

void ClearGrid(ui::Grid &grid)
{
    grid.SetReDraw(false);
    grid.SetCol(1);
    grid.SetRow(1);
    grid.SetCol2(grid.MaxCols());
    grid.SetRow2(grid.MaxRows());
    grid.SetBlockMode(true);
    grid.ClearText();
    grid.SetBlockMode(false);
    grid.SetReDraw(true);
}

void StripeGrid(ui::Grid &grid)
{
    grid.SetReDraw(false);
    grid.SetCol(1);
    grid.SetRow(1);
    const std::uint32_t odd = grid.BackColor();
    grid.SetCol(-1);
    for (int row = 1; row <= grid.MaxRows(); ++row) {
        grid.SetRow(row);
        grid.SetBackColor(row % 2 == 0 ? 0xFFFFFF : odd);
    }
    grid.SetReDraw(true);
}
