// A book's XF list: the format rules of its flavour, requests merged into a base and found or
// added, the attributes an XF stands for, and the default XF and STYLE records of a new book.
#pragma once

#include "engine/workbook/CellFormatRecord.h"
#include "engine/workbook/XfAttr.h"

namespace wb
{

struct BookData;
class RecordList;

// The merged ranges a sheet collects: 1024 to a MERGEDCELLS record.
inline constexpr int kMergedRangesPerRecord = 1024;

XfFlavour FlavourOf(const BookData &book);

// MergeXfRequest for a book in hand: the XF index (21 or above); -40 when the attribute list
// cannot grow, -41 when the XF record cannot be appended.
int MergeXfRequest(BookData &book, const XfAttr &base, const XfRequest &request, int mode);
// Attributes of an XF: the shared default for 0..20 and for an XF the book does not describe.
XfAttr GetXfAttrOf(const BookData &book, int xf);
// Appends the XF record of the attributes to the book's XF list: 0 or -41.
int BuildXfRecord(BookData &book, const XfAttr &attr);

// The 21 XF records and 6 STYLE records of a new book: 0, or -40 when memory is short.
[[nodiscard]] int WriteDefaultXfs(bool biff8, RecordList &xfList, int version);
[[nodiscard]] int WriteDefaultStyles(RecordList &styleList);

} // namespace wb
