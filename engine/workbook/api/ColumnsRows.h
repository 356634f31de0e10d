// Column widths (COLINFO), row heights (ROW) and page breaks of a sheet being built, and the
// rule that gives a new cell its default format from its row and its column.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Width in hundredths of a character for columns first..last (either order): 0; -2, -3, -4,
// -6 read-only book, -32 a column outside 0..255. A width of 0 hides the columns.
int PutColWidthEngine(int book, int sheet, int firstColumn, int lastColumn, int width);
// Height in points: 0; -2, -3, -4, -6, -32 a row beyond the book's rows. 0 or less hides it.
int PutRowHeightEngine(int book, int sheet, int row, double height);
// kind 0 column break, 1 row break, 2 both; add 1 adds, anything else removes. 0; -34 a bad
// argument or a full list; -2, -3, -4.
int PutBreakEngine(int book, int sheet, int kind, int column, int row, int add);

// The XF a new cell takes: the row's own format, else the format of the column's COLINFO,
// else `defaultXf`. Only a default of 15 is replaced. A column or row of -1 is not looked at.
int DefaultCellXf(int book, int sheet, int defaultXf, int column, int row);

// Building blocks of the width and height setters.
int RoundColumnWidth(int hundredths);
// Stored COLINFO width (1/256 character) of a rounded width for a default font of `fontHeight`
// points.
uint16_t ColumnWidthUnits(int roundedHundredths, double fontHeight);
double RoundRowHeight(double points);

#ifdef __cplusplus
}
#endif
