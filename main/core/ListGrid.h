// The two chores of every list window's grid before it is filled: clearing the data cells and
// colouring the rows alternately.
#pragma once

#include "platform/ui/ui.h"

// Clears the text of every data cell, from (column 1, row 1) to the last column and row.
void ClearGrid(ui::Grid &grid);
// Colours odd rows with the colour the grid was designed with at (column 1, row 1) and even
// rows white.
void StripeGrid(ui::Grid &grid);
