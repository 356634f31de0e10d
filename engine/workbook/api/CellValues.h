// Values put into the cells of a book being built: texts, integers, doubles, formulas and
// blanks, each one BIFF cell record in the sheet's cell list. A value never changes a cell's
// format: XF 15 keeps the cell's own XF, and a new cell takes its row's or column's format.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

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

#ifdef __cplusplus
}
#endif
