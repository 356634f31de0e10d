// Page-setup setters of a sheet being built: margins, paper, scale and orientation, sheet print
// modes, centring, header and footer. They change the sheet's state; the writer makes the
// records from it when the book is closed. Every one answers 0, or -2 bad book index, -3 no
// book, -4 a sheet outside the book, -34 a bad argument.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Millimetres; -1 takes the default (20, 20, 25, 25, 13, 13), another negative keeps the value.
// Any value above 1000 refuses the call and changes nothing.
int SetMargin2Engine(int book, int sheet, int left, int right, int top, int bottom, int header, int footer);
// -2 leaves a value unchanged. Orientation 0 landscape, 2 portrait; Quality 0..3.
int SetPageMode2Engine(int book, int sheet, int orientation, int scale, int fitWidth, int fitHeight,
                       int paperSize, int quality, int pageStart);
// -2 leaves a value unchanged. Comment 0 none, 1 at the end, 2 as displayed; Order 0 or 1.
int SetSheetModeEngine(int book, int sheet, int gridLine, int blackWhite, int draft, int headNo, int comment,
                       int order);
// 1 horizontal, 2 vertical, 3 both; other values change nothing.
int SetPrintCenterEngine(int book, int sheet, int center);
// Replaces the left, centre or right part of the header (mode 0) or footer (other modes); a
// null text keeps its part. Texts are CP932.
int SetHeaderFooterEngine(int book, int sheet, const char *left, const char *center, const char *right,
                          int mode);

// Stores the settings of a printer (the default printer when printerName is null) as the
// sheet's printer settings (PLS), with the paper of the given length and width (0.1 mm) and,
// when paperName is given, the printer's form of that name. 0; -2, -3, -4; -6 for a read book;
// -34 when there is no such printer; -35 when its settings are empty. A failure keeps the
// sheet's settings as they were.
int SetPaperSizeEngine(int book, int sheet, int paperLength, int paperWidth, const char *paperName,
                       const char *printerName);

#ifdef __cplusplus
}
#endif
