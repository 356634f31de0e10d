// The cell records of a sheet being built: the common step of every value writer, and the
// XF fields of the records already there.
#pragma once

#include <array>
#include <cstdint>

#include "engine/workbook/api/CellValues.h"

namespace wb
{

struct BookData;
struct SheetData;

// Checks the position, settles the XF and puts the record in the cell list. `body` holds row,
// column and XF in its first 6 bytes; the XF is patched.
int StoreCellRecord(int book, int sheet, int column, int row, uint16_t opcode, int length, uint8_t *body,
                    bool keepFormat);

// Address of the XF field of the cell's record, or null when the cell has no record.
uint8_t *FindCellXf(SheetData &sheet, int column, int row);
uint8_t *FindCellXf(int book, int sheet, int column, int row);

// The XF field of every cell of `row` that has a record, indexed by column (null: no record).
using RowXfFields = std::array<uint8_t *, 256>;
void CollectRowXfFields(SheetData &sheet, int row, RowXfFields &fields);

// Largest integer kept as an RK value; larger magnitudes become NUMBER records.
inline constexpr int32_t kMaxRkInteger = 536870911;
inline constexpr int32_t kMinRkInteger = -536870912;

} // namespace wb
