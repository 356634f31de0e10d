// Cell formats of a book: XF requests merged into the formats cells already have, equal
// attribute sets sharing one XF record, borders, and the read-back of stored XF records.
#pragma once

#include <cstdint>

#include "engine/workbook/CellFormatRecord.h"
#include "engine/workbook/XfAttr.h"

struct BookData;
class RecordList;

XfFlavour FlavourOf(const BookData &book);

// Merges a request into `base` (mode 1), or completes it with defaults first (mode 0), and finds
// or adds the XF with exactly that result: the XF index (21 or above); -40 when the attribute
// list cannot grow, -41 when the XF record cannot be appended.
int MergeXfRequest(BookData &book, const XfAttr &base, const XfRequest &request, int mode);
int MergeXfRequest(int book, const XfAttr *base, const XfRequest *request, int mode);
// 0, or -3 when there is no book.
int NormalizeXfAttr(XfAttr *attr, int book);
// Attributes of an XF: the shared default for 0..20 and for an XF the book does not describe.
XfAttr GetXfAttrOf(const BookData &book, int xf);
// Appends the XF record of the attributes to the book's XF list: 0 or -41.
int BuildXfRecord(BookData &book, const XfAttr &attr);

// The 21 XF records and 6 STYLE records of a new book: 0, or -40 when memory is short.
[[nodiscard]] int WriteDefaultXfs(bool biff8, RecordList &xfList, int version);
[[nodiscard]] int WriteDefaultStyles(RecordList &styleList);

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
int GetAttrCntEngine(int book, int *xfCount, int *formatCount, int *fontCount);

// The merged ranges a sheet collects: 1024 to a MERGEDCELLS record.
inline constexpr int kMergedRangesPerRecord = 1024;
