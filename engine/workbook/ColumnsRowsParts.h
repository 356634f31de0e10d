// The parts of columns and rows a sheet in hand answers: a new cell's default format and the
// room for page breaks.
#pragma once

#include "engine/workbook/api/ColumnsRows.h"

#include <cstdint>
#include <optional>

namespace wb
{

struct SheetData;

// DefaultCellXf for a sheet in hand.
int DefaultCellXf(const SheetData &sheet, int defaultXf, int column, int row);

// The height in points that the body of a ROW record (16 bytes) gives its row: 0 when the row is
// hidden, none when it has the sheet's default height (DEFAULTROWHEIGHT), else its own height.
std::optional<double> RowRecordPoints(const uint8_t *body);

inline constexpr int kMaxColumnBreaks = 256;
inline constexpr int kMaxRowBreaksBiff8 = 1365;
inline constexpr int kMaxRowBreaksBiff5 = 1039;

} // namespace wb
