// Read-back of a book opened by ReadBookEntry: its cells one per call, column and row layout,
// breaks, merged ranges, page setup, and the small queries about a book (version, used range,
// sheet numbers, defined names, cell fonts). Every getter takes the book index and, where it
// reads a sheet, the sheet number; answers follow the engine's codes.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// A rectangle of cells or millimetres, laid out as a Windows RECT.
typedef struct EngineRect {
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
} EngineRect;

// What reading a book passes over because the file holds it damaged (a cell beyond the sheet's
// last column or row) is said in a note: a line of UTF-8 text naming the book, handed to the sink
// installed here with its context. Reading goes on without it. No sink (the default, or null)
// drops the notes.
typedef void (*ReadNoteSink)(const char *note, void *context);
void SetReadNoteSinkEngine(ReadNoteSink sink, void *context);

// Cell types answered by GetReadBinEngine.
enum { kCellBlank = 0, kCellText = 1, kCellNumber = 2 };

// The next cell of a sheet from `position` (0 starts the sheet; a position below the sheet's
// start counts from it): column, row, XF, type, text (cut to `size` - 1 bytes on a character
// boundary) and number. Answers the position for the next call, 0 at the sheet's end, -1 when
// a record cannot be read, 1 when the sheet number is not below the sheet count; -2, -3, -6.
int GetReadBinEngine(int book, int sheet, int32_t *column, int32_t *row, int32_t *xf, char *text, int size,
                     int32_t *type, double *number, int32_t position);
double DecodeRk(uint32_t rk);

// Column and row layout. A sheet of -1 clears the caches (answering 0).
int GetColWidthEngine(int book, int sheet, int column);
int GetColXfNoEngine(int book, int sheet, int column);
double GetRowHeightEngine(int book, int sheet, int row);
int GetBreakCntEngine(int book, int sheet, int32_t *vertical, int32_t *horizontal);
int GetVBreakEngine(int book, int sheet, int32_t *breaks, int count);
int GetHBreakEngine(int book, int sheet, int32_t *breaks, int count);
int GetfMCellCntEngine(int book, int sheet);
int GetfMCellScopeEngine(int book, int sheet, EngineRect *ranges, int count);

// Page setup. Margins in millimetres.
int GetPageModeEngine(int book, int sheet, int32_t *paperSize, int32_t *scale, int32_t *options,
                      EngineRect *margins);
int GetPageMode2Engine(int book, int sheet, int32_t *orientation, int32_t *scale, int32_t *fitWidth,
                       int32_t *fitHeight, int32_t *paperSize, int32_t *quality, int32_t *firstPage,
                       int32_t *fitToPage);
int GetMarginEngine(int book, int sheet, EngineRect *margins, int16_t *header, int16_t *footer);
int GetSheetModeEngine(int book, int sheet, int32_t *gridLine, int32_t *blackWhite, int32_t *draft,
                       int32_t *headNo, int32_t *comment, int32_t *order, int32_t *center);
// Paper length and width in 0.1 mm from the printer settings; the form name (at least 65
// bytes) when `formName` is not null.
int GetPaperSizeEngine(int book, int sheet, int16_t *length, int16_t *width, char *formName);
// Header and footer texts into buffers of 513 bytes.
int GetHeadFootEngine(int book, int sheet, char *header, char *footer);

// Queries.
int GetVersionEngine(int book);
// The book's date system from its DATEMODE record: 1 when its serial dates count from
// 1904-01-01, 0 when they count from 1900 (also without the record); below 0 when there is no
// such book.
int GetDateModeEngine(int book);
int GetMaxDataEngine(int book, int sheet, int32_t *column, int32_t *row);
int SheetStreamOffset(int book, int sheet);
int GetSheetNoEngine(int book, const char *name);
int FindDefinedName(int book, int sheet, const char *name, EngineRect *range);
int GetCellFont(int book, int sheet, int column, int row, char *name, int size, double *height,
                int32_t *colour, int32_t *style, int32_t *underline);

#ifdef __cplusplus
}
#endif
