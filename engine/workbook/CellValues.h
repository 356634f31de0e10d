// Values put into the cells of a book being built: texts, integers, doubles, formulas and
// blanks, each one BIFF cell record in the sheet's cell list. A value never changes a cell's
// format: XF 15 keeps the cell's own XF, and a new cell takes its row's or column's format.
#pragma once

#include <array>
#include <cstdint>

struct BookData;
struct SheetData;

// Writers used by the report control and the template-variable fills (XF 15).
int PutCellString(int book, int sheet, int column, int row, const char *text);
int PutCellLong(int book, int sheet, int column, int row, int32_t value);
int PutCellDouble(int book, int sheet, int column, int row, double value);
int PutCellFormula(int book, int sheet, int column, int row, const char *formula);

// The same with an XF argument: 15 keeps the cell's format, another positive XF is merged into
// it, a negative -x stores XF x as it is. A null text writes a blank cell.
int PutStringCell(int book, int sheet, int column, int row, const char *text, int xf);
int PutLongCell(int book, int sheet, int column, int row, int32_t value, int xf);
int PutDoubleCell(int book, int sheet, int column, int row, double value, int xf);
int PutFormulaCell(int book, int sheet, int column, int row, const char *formula, int xf);

// The common step of every writer: checks the position, settles the XF and puts the record in
// the cell list. `body` holds row, column and XF in its first 6 bytes; the XF is patched.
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
