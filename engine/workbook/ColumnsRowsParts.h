// The parts of columns and rows a sheet in hand answers: a new cell's default format and the
// room for page breaks.
#pragma once

#include "engine/workbook/api/ColumnsRows.h"

namespace wb
{

struct SheetData;

// DefaultCellXf for a sheet in hand.
int DefaultCellXf(const SheetData &sheet, int defaultXf, int column, int row);

inline constexpr int kMaxColumnBreaks = 256;
inline constexpr int kMaxRowBreaksBiff8 = 1365;
inline constexpr int kMaxRowBreaksBiff5 = 1039;

} // namespace wb
