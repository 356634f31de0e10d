// Cell formats of a book: XF requests merged into the formats cells already have, equal
// attribute sets sharing one XF record, borders, and the read-back of stored XF records.
#pragma once

#include <stdint.h>
#include <string.h>

#ifdef __cplusplus
extern "C" {
#endif

// The cell-format record shared by the engine and the report control: 26 signed 16-bit fields,
// used both as a decoded XF and as a change request.
typedef struct XfAttr {
    int16_t font;        // FONT number
    int16_t format;      // number-format index
    int16_t hAlign;      // 0 general .. 8 distributed with the last line justified
    int16_t wrap;        // 0 or 1
    int16_t vAlign;      // 0 top, 1 centre, 2 bottom, 3 justify, 4 distributed
    int16_t orientation; // BIFF5/7 text orientation 0..3
    int16_t topStyle;
    int16_t bottomStyle;
    int16_t leftStyle;
    int16_t rightStyle;
    int16_t topColor;
    int16_t bottomColor;
    int16_t leftColor;
    int16_t rightColor;
    int16_t pattern;       // 0 none, 1 solid, ...
    int16_t patternColor;  // 64 = automatic
    int16_t backColor;     // 65 = none
    int16_t shrink;        // BIFF8
    int16_t merge;         // BIFF8: merge the range
    int16_t diagonal;      // BIFF8: 0 none, 1 down, 2 up, 3 both
    int16_t diagonalStyle; // BIFF8
    int16_t diagonalColor; // BIFF8
    int16_t indent;        // BIFF8, 0..15, only with left alignment
    int16_t rotation;      // BIFF8: 0..180, 255 vertical; a request may give -90..-1
    int16_t locked;
    int16_t hidden;
} XfAttr;

// A request names only what is to change: -1 everywhere, 999 in rotation, means "unchanged".
typedef XfAttr XfRequest;

enum { kRotationUnchanged = 999 };

// Sets every field of a request to "unchanged". Answers 0.
static inline int ResetXfRequest(XfRequest *request)
{
    memset(request, 0xFF, sizeof(XfRequest));
    request->rotation = kRotationUnchanged;
    return 0;
}

// Merges a request into `base` (mode 1), or completes it with defaults first (mode 0), and finds
// or adds the XF with exactly that result: the XF index (21 or above); -40 when the attribute
// list cannot grow, -41 when the XF record cannot be appended.
int MergeXfRequest(int book, const XfAttr *base, const XfRequest *request, int mode);
// 0, or -3 when there is no book.
int NormalizeXfAttr(XfAttr *attr, int book);

int ApplyXfToCell(int book, int sheet, int column, int row, const XfRequest *request);
int ApplyXfToRange(int book, int sheet, int column1, int row1, int column2, int row2,
                   const XfRequest *request);

// Borders over a rectangle; `line` holds the style in bits 0-3 and the colour in bits 8-15.
int PutBoxOutline(int book, int sheet, int column1, int row1, int column2, int row2, int line);
int PutBoxLattice(int book, int sheet, int column1, int row1, int column2, int row2, int line);
int PutBoxUnder(int book, int sheet, int column1, int row1, int column2, int row2, int line);
int PutBoxOver(int book, int sheet, int column1, int row1, int column2, int row2, int line);
int PutBoxLeft(int book, int sheet, int column1, int row1, int column2, int row2, int line);
int PutBoxRight(int book, int sheet, int column1, int row1, int column2, int row2, int line);

// XF n of a stored book decoded (n < 0 means 15): 0, -1 no XF n, -3 no book.
int GetAttrEngine(int book, int n, XfAttr *attr);
// Numbers of XF, FORMAT and FONT records of the stored book: 0, or -3.
// The colours of the book's PALETTE record (entries 8 on) as 0x00BBGGRR, at most `count`:
// how many were filled, 0 when the book has none; -3 no book.
int GetPaletteEngine(int book, uint32_t *colours, int count);
int GetAttrCntEngine(int book, int *xfCount, int *formatCount, int *fontCount);

#ifdef __cplusplus
}
#endif
