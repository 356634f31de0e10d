/*
 * Applies XF requests to cells and rectangles of a writable sheet, keeps one XF per distinct
 * attribute set, and reads XF records, record counts and the palette back from a stored book. A
 * request is merged into the XF a cell's record already names. For a cell without a record it is
 * merged into the row's or column's default instead. MergeXfRequest then finds an equal attribute
 * set in the book's attribute list or appends it there, and appends its packed XF record to the XF
 * list, so entry k of the attribute list stays XF 21 + k. Cells without a record get BLANK or
 * MULBLANK records, and merge requests on BIFF8 books also collect MERGEDCELLS ranges. The border
 * calls build a request with only border fields set and go through ApplyXfToRange; each public
 * entry runs its unguarded body inside GuardEntry.
 */
#include "engine/workbook/api/CellFormats.h"
#include "engine/workbook/EntryGuard.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <utility>
#include <vector>

#include "engine/workbook/BookTable.h"
#include "engine/workbook/CellRecords.h"
#include "engine/workbook/ColumnsRowsParts.h"
#include "engine/workbook/CompoundBookFile.h"
#include "engine/workbook/EngineTypes.h"
#include "engine/workbook/XfTable.h"
#include "engine/workbook/api/CellValues.h"
#include "engine/workbook/api/ColumnsRows.h"
#include "engine/workbook/api/EngineErrors.h"

using namespace wb;

namespace
{

// Byte size of an XfAttr as stored raw in an attribute list entry. Entries of any other length are
// never matched by MergeXfRequest and read as the default in GetXfAttrOf.
constexpr int kAttrLength = static_cast<int>(sizeof(XfAttr));
// How many 8-byte ranges fit behind the 2-byte count in one record body; the merge buffer never
// holds more than this.
constexpr int kMaxHeldRanges = (wb::kMaxRecordBody - 2) / 8;

struct Rect {
    int column1, row1, column2, row2;
};

// Any corner outside the book's rows or columns 0..255 gives errLocate. Otherwise the corners are
// ordered so that column1 <= column2 and row1 <= row2; for example (5,9)-(2,3) becomes
// (2,3)-(5,9). Callers loop from the first corner up to the second, so they rely on this order.
int checkRect(BookData &book, Rect &r)
{
    const int limit = book.RowLimit();
    if (r.row1 < 0 || r.row1 >= limit || r.row2 < 0 || r.row2 >= limit || r.column1 < 0 || r.column1 > 255 ||
        r.column2 < 0 || r.column2 > 255)
        return EngineCode::errLocate;
    if (r.column1 > r.column2)
        std::swap(r.column1, r.column2);
    if (r.row1 > r.row2)
        std::swap(r.row1, r.row2);
    return 0;
}

// A failing LookupSheet code passes through unchanged; a book marked readOnly is refused with
// errAction.
int lookupWritable(int index, int sheet, BookData *&book)
{
    if (const int code = LookupSheet(index, sheet, book))
        return code;
    if (book->readOnly)
        return EngineCode::errAction;
    return 0;
}

void widenUsedRange(SheetData &sheet, int column, int row)
{
    // The key is row-major: column 3 of row 2 gives 3 + 512 = 515. Only the smallest and largest
    // key are kept.
    const int32_t key = column + 256 * row;
    sheet.usedMin = std::min(sheet.usedMin, key);
    sheet.usedMax = std::max(sheet.usedMax, key);
}

void flushMergedRanges(SheetData &sheet)
{
    // With nothing held there is no record to write, so an empty MERGEDCELLS record is never
    // appended.
    if (sheet.mergeCount <= 0)
        return;
    // Two bytes of count plus 8 per range, so 3 ranges make 26 bytes.
    const int length = 2 + 8 * sheet.mergeCount;
    wb::PutU16(sheet.mergeBuffer.data(), static_cast<uint16_t>(sheet.mergeCount));
    // The count and the buffer are cleared only after a successful append; on failure the held
    // ranges stay in the buffer.
    if (sheet.MergeList.Append(wb::op::kMergedCells, length, sheet.mergeBuffer.data()) != wb::Result::Ok)
        return;
    sheet.mergeCount = 0;
    std::fill(sheet.mergeBuffer.begin(), sheet.mergeBuffer.end(), 0);
}

// Collects a merged range; a full set of 1024 goes out as one MERGEDCELLS record. The same
// rectangle asked twice in a row (a merge request applied again) is kept once.
void addMergedRange(SheetData &sheet, const Rect &r)
{
    // Stored in MERGEDCELLS order: first row, last row, first column, last column.
    const std::array<uint16_t, 4> range = {static_cast<uint16_t>(r.row1), static_cast<uint16_t>(r.row2),
                                           static_cast<uint16_t>(r.column1),
                                           static_cast<uint16_t>(r.column2)};
    // Only the last range added is compared, and only while ranges are held; once a flush empties
    // the buffer, the same rectangle is stored again.
    if (sheet.mergeCount > 0 && sheet.lastMergedRange == range)
        return;
    // The buffer grows to a full record body on first use, so every write below stays within it.
    if (sheet.mergeBuffer.size() < static_cast<size_t>(wb::kMaxRecordBody))
        sheet.mergeBuffer.resize(wb::kMaxRecordBody, 0);
    // The min covers a record body that holds fewer than 1024 ranges. A range that still finds the
    // buffer full after this is not added.
    if (sheet.mergeCount >= std::min(kMergedRangesPerRecord, kMaxHeldRanges))
        flushMergedRanges(sheet);
    if (sheet.mergeCount >= kMaxHeldRanges)
        return;
    uint8_t *at = sheet.mergeBuffer.data() + 2 + 8 * sheet.mergeCount;
    for (int i = 0; i < 4; ++i)
        wb::PutU16(at + 2 * i, range[i]);
    ++sheet.mergeCount;
    // The count is rewritten after each range, so the buffer is always a complete body that can be
    // flushed as it stands.
    wb::PutU16(sheet.mergeBuffer.data(), static_cast<uint16_t>(sheet.mergeCount));
    sheet.lastMergedRange = range;
    // Flushing at exactly 1024 means a later call always starts on an emptied buffer.
    if (sheet.mergeCount == kMergedRangesPerRecord)
        flushMergedRanges(sheet);
}

// Merges one request into many XFs within one operation, each distinct base merged once.
class MergeCache
{
  public:
    MergeCache(BookData &book, const XfRequest &request) : book_(book), request_(request) {}
    // Results are keyed by (base XF, mode). A negative answer is not stored, so a failed merge is
    // tried again on the next cell. MergeDefault uses mode 0 only for the book default 15, so the
    // request is completed with defaults first; any other row or column default is merged in as a
    // base with mode 1.
    int Merge(int baseXf, int mode)
    {
        const auto key = std::make_pair(baseXf, mode);
        if (auto it = done_.find(key); it != done_.end())
            return it->second;
        const int xf = MergeXfRequest(book_, GetXfAttrOf(book_, baseXf), request_, mode);
        if (xf >= 0)
            done_.emplace(key, xf);
        return xf;
    }
    // The format a cell without a record gets: the request merged into its row's or column's.
    int MergeDefault(int defaultXf) { return Merge(defaultXf, defaultXf == kDefaultCellXf ? 0 : 1); }

  private:
    BookData &book_;
    // Held by reference, so the cache is valid only while the caller's request and book live.
    const XfRequest &request_;
    std::map<std::pair<int, int>, int> done_;
};

// BLANK for one cell, MULBLANK for several, with the given XFs of columns first..first+n-1.
int insertBlanks(SheetData &sheet, int row, int first, const std::vector<uint16_t> &xfs)
{
    // The body holds the row, the first column and one 2-byte XF per cell; MULBLANK adds the last
    // column at the end. For example, n = 3 from column 4 gives 6 + 6 = 12 bytes ending with 6,
    // while a single BLANK is 6 bytes. A failed insert answers errMemory1.
    const int n = static_cast<int>(xfs.size());
    std::vector<uint8_t> body(n == 1 ? 6 : 6 + 2 * n);
    wb::PutU16(body.data(), static_cast<uint16_t>(row));
    wb::PutU16(body.data() + 2, static_cast<uint16_t>(first));
    for (int i = 0; i < n; ++i)
        wb::PutU16(body.data() + 4 + 2 * i, xfs[i]);
    const uint16_t opcode = n == 1 ? wb::op::kBlank : wb::op::kMulBlank;
    if (n > 1)
        wb::PutU16(body.data() + 4 + 2 * n, static_cast<uint16_t>(first + n - 1));
    const int length = static_cast<int>(body.size());
    return sheet.CellList.PutCellRecord(opcode, length, body.data(), row, first, first + n - 1, 0, length) ==
                   wb::Result::Ok
               ? 0
               : EngineCode::errMemory1;
}

// Each row is handled in two passes. First, cells that have a record get their XF field rewritten
// in place. Then each run of record-less columns gets one BLANK or MULBLANK built from merged
// defaults. A row default other than 15 overrides the column default: with row default 15 and
// column 3 default 22, column 3's blank merges into 22 with mode 1.
int applyToRange(BookData &book, SheetData &sheet, const Rect &r, const XfRequest &request)
{
    // The merged range is collected before any cell changes, and only for BIFF8 books.
    if (request.merge == 1 && book.Biff8())
        addMergedRange(sheet, r);
    MergeCache cache(book, request);
    // Column defaults are looked up once for the whole rectangle; entries outside column1..column2
    // stay 0 and are unused.
    std::array<int, 256> columnXf{};
    for (int c = r.column1; c <= r.column2; ++c)
        columnXf[c] = DefaultCellXf(sheet, kDefaultCellXf, c, -1);

    RowXfFields fields;
    for (int row = r.row1; row <= r.row2; ++row) {
        // fields[c] points to the XF field of the record holding column c in this row, or is null
        // when the cell has no record.
        CollectRowXfFields(sheet, row, fields);
        const int rowXf = DefaultCellXf(sheet, kDefaultCellXf, -1, row);
        auto defaultOf = [&](int c) { return rowXf != kDefaultCellXf ? rowXf : columnXf[c]; };

        for (int c = r.column1; c <= r.column2; ++c) {
            if (fields[c] == nullptr)
                continue;
            // Mode 1, because the base is the cell's own XF.
            const int xf = cache.Merge(wb::GetU16(fields[c]), 1);
            if (xf < 0)
                return EngineCode::errWrite;
            wb::PutU16(fields[c], static_cast<uint16_t>(xf));
        }
        for (int c = r.column1; c <= r.column2;) {
            if (fields[c] != nullptr) {
                ++c;
                continue;
            }
            std::vector<uint16_t> xfs;
            const int first = c;
            // A run ends at the first column with a record or at the rectangle's edge. Columns
            // 0..5 with a record at column 2 give runs 0..1 and 3..5, so two records are written.
            for (; c <= r.column2 && fields[c] == nullptr; ++c) {
                const int xf = cache.MergeDefault(defaultOf(c));
                if (xf < 0)
                    return EngineCode::errWrite;
                xfs.push_back(static_cast<uint16_t>(xf));
            }
            if (insertBlanks(sheet, row, first, xfs) != 0)
                return EngineCode::errWrite;
        }
    }
    // Only the two corners are fed to the used range, which is enough because the keys are
    // row-major.
    widenUsedRange(sheet, r.column1, r.row1);
    widenUsedRange(sheet, r.column2, r.row2);
    return 0;
}

// Builds a request with one side's style and colour set after ResetXfRequest. The style comes from
// the low 4 bits and the colour from bits 8-15, so 0x0A02 gives style 2 and colour 10. The request
// goes through the public ApplyXfToRange, so the book, rectangle and writability are checked
// there.
int boxSide(int index, int sheet, Rect r, int line, int16_t XfAttr::*style, int16_t XfAttr::*colour)
{
    XfRequest request;
    ResetXfRequest(&request);
    request.*style = static_cast<int16_t>(line & 0x0F);
    request.*colour = static_cast<int16_t>((line >> 8) & 0xFF);
    return ApplyXfToRange(index, sheet, r.column1, r.row1, r.column2, r.row2, &request);
}

} // namespace

XfFlavour wb::FlavourOf(const BookData &book)
{
    // The BIFF form and version number decide the defaults and the XF body length.
    return XfFlavour{book.Biff8(), book.version};
}

// XFs below 21 answer the shared default. Otherwise the walk counts k down from xf - 21, so XF 23
// is the third entry. An entry shorter than an XfAttr, or a list that ends first, also gives the
// default.
XfAttr wb::GetXfAttrOf(const BookData &book, int xf)
{
    const XfAttr fallback = DefaultXfAttr(FlavourOf(book));
    if (xf < kBuiltInXfCount)
        return fallback;
    int k = xf - kBuiltInXfCount;
    for (const RecordEntry *e = book.XfAttrList.First(); e != nullptr; e = e->next, --k) {
        if (k == 0) {
            if (e->length < kAttrLength)
                return fallback;
            XfAttr attr;
            std::memcpy(&attr, e->Data(), kAttrLength);
            return attr;
        }
    }
    return fallback;
}

int wb::BuildXfRecord(BookData &book, const XfAttr &attr)
{
    // A 20-byte buffer fits both forms; BuildXfBody answers 16 or 20.
    uint8_t body[kXfBodyBiff8];
    const int length = BuildXfBody(attr, FlavourOf(book), body);
    return book.XfList.Append(kOpXf, length, body) == wb::Result::Ok ? 0 : EngineCode::errMemory2;
}

// MergeXfFields normalises the result, so equal attribute sets compare equal byte for byte. A
// match at position p answers XF 21 + p. `last` is the entry before any new one, kept so that a
// new attribute entry can be removed again.
int wb::MergeXfRequest(BookData &book, const XfAttr &base, const XfRequest &request, int mode)
{
    const XfFlavour flavour = FlavourOf(book);
    const XfAttr result = MergeXfFields(base, request, mode, flavour);
    int position = 0;
    RecordEntry *last = nullptr;
    for (RecordEntry *e = book.XfAttrList.First(); e != nullptr; e = e->next, ++position) {
        if (e->length == kAttrLength && std::memcmp(e->Data(), &result, kAttrLength) == 0)
            return kBuiltInXfCount + position;
        last = e;
    }
    // Entry k of the attribute list must describe XF 21 + k: a book whose XF list is short of
    // the built-in records gets default ones first.
    uint8_t body[kXfBodyBiff8];
    // Pads the XF list with copies of default XF 15 until it has 21 + position records. For
    // example, 18 records and an empty attribute list get 3 copies, so the new record lands at
    // index 21.
    while (book.XfList.Count() < kBuiltInXfCount + position) {
        const int length = DefaultXfBody(kDefaultCellXf, flavour, body);
        if (book.XfList.Append(kOpXf, length, body) != wb::Result::Ok)
            return EngineCode::errMemory2;
    }
    // The attribute entry is appended first. If the XF record then cannot be built, the entry is
    // removed again, so both lists keep the same count past 21.
    if (book.XfAttrList.Append(kOpXf, kAttrLength, &result) != wb::Result::Ok)
        return EngineCode::errMemory1;
    if (BuildXfRecord(book, result) != 0) {
        book.XfAttrList.Remove(book.XfAttrList.Last(), last);
        return EngineCode::errMemory2;
    }
    return kBuiltInXfCount + position;
}

static int MergeXfRequestUnguarded(int index, const XfAttr *base, const XfRequest *request, int mode)
{
    BookData *book = nullptr;
    // A missing book is reported before a null pointer.
    if (const int code = LookupBook(index, book); code != 0)
        return code;
    if (base == nullptr || request == nullptr)
        return EngineCode::errParam;
    return MergeXfRequest(*book, *base, *request, mode);
}

int MergeXfRequest(int index, const XfAttr *base, const XfRequest *request, int mode)
{
    return GuardEntry([&] { return MergeXfRequestUnguarded(index, base, request, mode); });
}

static int NormalizeXfAttrUnguarded(XfAttr *attr, int index)
{
    BookData *book = nullptr;
    // Any lookup failure answers errNotOpen. A null attr is no error and leaves nothing to change.
    if (LookupBook(index, book) != 0)
        return EngineCode::errNotOpen;
    if (attr != nullptr)
        NormalizeXfFields(*attr, FlavourOf(*book));
    return 0;
}

int NormalizeXfAttr(XfAttr *attr, int index)
{
    return GuardEntry([&] { return NormalizeXfAttrUnguarded(attr, index); });
}

int wb::WriteDefaultXfs(bool biff8, RecordList &xfList, int version)
{
    const XfFlavour flavour{biff8, version};
    uint8_t body[kXfBodyBiff8];
    // Appends XF 0..20 in order and stops at the first failure; records appended before it stay in
    // the list.
    for (int i = 0; i < kBuiltInXfCount; ++i) {
        const int length = DefaultXfBody(i, flavour, body);
        if (xfList.Append(kOpXf, length, body) != wb::Result::Ok)
            return EngineCode::errMemory1;
    }
    return 0;
}

int wb::WriteDefaultStyles(RecordList &styleList)
{
    uint8_t body[4];
    // Each STYLE body is a fixed 4 bytes.
    for (int i = 0; i < kDefaultStyleCount; ++i) {
        DefaultStyleBody(i, body);
        if (styleList.Append(kOpStyle, 4, body) != wb::Result::Ok)
            return EngineCode::errMemory1;
    }
    return 0;
}

static int ApplyXfToCellUnguarded(int index, int sheetNo, int column, int row, const XfRequest *request)
{
    BookData *book = nullptr;
    if (const int code = LookupBook(index, book); code != 0)
        return code;
    // The position is checked against the book before the sheet and writability; currentSheet
    // changes only once every check has passed.
    if (row < 0 || row >= book->RowLimit() || column < 0 || column > 255)
        return EngineCode::errLocate;
    if (const int code = lookupWritable(index, sheetNo, book); code != 0)
        return code;
    if (request == nullptr)
        return EngineCode::errParam;
    book->currentSheet = sheetNo;
    SheetData &sheet = book->sheets[sheetNo];

    // The used range is widened before the merge, so it also takes in a cell whose merge then
    // fails.
    widenUsedRange(sheet, column, row);
    // The cell is looked for even outside the used range: inserting a blank over a record the
    // range did not know of would lose that cell's value.
    if (uint8_t *field = FindCellXf(sheet, column, row)) {
        const int xf = MergeXfRequest(*book, GetXfAttrOf(*book, wb::GetU16(field)), *request, 1);
        if (xf < 0)
            return xf;
        wb::PutU16(field, static_cast<uint16_t>(xf));
        return 0;
    }
    // No record at the cell: its default comes from its column and row, with mode 0 only for the
    // book default 15.
    const int defaultXf = DefaultCellXf(sheet, kDefaultCellXf, column, row);
    const int xf =
        MergeXfRequest(*book, GetXfAttrOf(*book, defaultXf), *request, defaultXf == kDefaultCellXf ? 0 : 1);
    if (xf < 0)
        return xf;
    return insertBlanks(sheet, row, column, {static_cast<uint16_t>(xf)}) == 0 ? 0 : EngineCode::errMemory1;
}

int ApplyXfToCell(int index, int sheetNo, int column, int row, const XfRequest *request)
{
    return GuardEntry([&] { return ApplyXfToCellUnguarded(index, sheetNo, column, row, request); });
}

static int ApplyXfToRangeUnguarded(int index, int sheetNo, int column1, int row1, int column2, int row2,
                                   const XfRequest *request)
{
    BookData *book = nullptr;
    if (const int code = LookupBook(index, book); code != 0)
        return code;
    Rect r{column1, row1, column2, row2};
    // checkRect also orders the corners, so applyToRange always sees them ascending.
    if (const int code = checkRect(*book, r); code != 0)
        return code;
    if (const int code = lookupWritable(index, sheetNo, book); code != 0)
        return code;
    if (request == nullptr)
        return EngineCode::errParam;
    book->currentSheet = sheetNo;
    return applyToRange(*book, book->sheets[sheetNo], r, *request);
}

int ApplyXfToRange(int index, int sheetNo, int column1, int row1, int column2, int row2,
                   const XfRequest *request)
{
    return GuardEntry(
        [&] { return ApplyXfToRangeUnguarded(index, sheetNo, column1, row1, column2, row2, request); });
}

static int PutBoxOverUnguarded(int book, int sheet, int column1, int row1, int column2, int row2, int line)
{
    // Like the other single-side calls, this sets the side on every cell of the rectangle, not
    // only on its edge; PutBoxOutline narrows the rectangle to the edge first.
    return boxSide(book, sheet, {column1, row1, column2, row2}, line, &XfAttr::topStyle, &XfAttr::topColor);
}

int PutBoxOver(int book, int sheet, int column1, int row1, int column2, int row2, int line)
{
    return GuardEntry([&] { return PutBoxOverUnguarded(book, sheet, column1, row1, column2, row2, line); });
}

static int PutBoxUnderUnguarded(int book, int sheet, int column1, int row1, int column2, int row2, int line)
{
    return boxSide(book, sheet, {column1, row1, column2, row2}, line, &XfAttr::bottomStyle,
                   &XfAttr::bottomColor);
}

int PutBoxUnder(int book, int sheet, int column1, int row1, int column2, int row2, int line)
{
    return GuardEntry([&] { return PutBoxUnderUnguarded(book, sheet, column1, row1, column2, row2, line); });
}

static int PutBoxLeftUnguarded(int book, int sheet, int column1, int row1, int column2, int row2, int line)
{
    return boxSide(book, sheet, {column1, row1, column2, row2}, line, &XfAttr::leftStyle, &XfAttr::leftColor);
}

int PutBoxLeft(int book, int sheet, int column1, int row1, int column2, int row2, int line)
{
    return GuardEntry([&] { return PutBoxLeftUnguarded(book, sheet, column1, row1, column2, row2, line); });
}

static int PutBoxRightUnguarded(int book, int sheet, int column1, int row1, int column2, int row2, int line)
{
    return boxSide(book, sheet, {column1, row1, column2, row2}, line, &XfAttr::rightStyle,
                   &XfAttr::rightColor);
}

int PutBoxRight(int book, int sheet, int column1, int row1, int column2, int row2, int line)
{
    return GuardEntry([&] { return PutBoxRightUnguarded(book, sheet, column1, row1, column2, row2, line); });
}

// All four sides of every cell are set, so each inner line is drawn both as the bottom of one cell
// and the top of the next.
static int PutBoxLatticeUnguarded(int book, int sheet, int column1, int row1, int column2, int row2, int line)
{
    XfRequest request;
    ResetXfRequest(&request);
    const int16_t style = static_cast<int16_t>(line & 0x0F);
    const int16_t colour = static_cast<int16_t>((line >> 8) & 0xFF);
    request.topStyle = request.bottomStyle = request.leftStyle = request.rightStyle = style;
    request.topColor = request.bottomColor = request.leftColor = request.rightColor = colour;
    return ApplyXfToRange(book, sheet, column1, row1, column2, row2, &request);
}

int PutBoxLattice(int book, int sheet, int column1, int row1, int column2, int row2, int line)
{
    return GuardEntry(
        [&] { return PutBoxLatticeUnguarded(book, sheet, column1, row1, column2, row2, line); });
}

static int PutBoxOutlineUnguarded(int index, int sheet, int column1, int row1, int column2, int row2,
                                  int line)
{
    BookData *book = nullptr;
    if (const int code = LookupBook(index, book); code != 0)
        return code;
    Rect r{column1, row1, column2, row2};
    // Normalising first makes r.row1 the top and r.column1 the left for the four strips below.
    if (const int code = checkRect(*book, r); code != 0)
        return code;
    // Each side is a one-row or one-column strip, and a corner cell takes two merges. The calls
    // stop at the first failure, and sides already drawn stay.
    if (const int code = PutBoxOver(index, sheet, r.column1, r.row1, r.column2, r.row1, line); code != 0)
        return code;
    if (const int code = PutBoxLeft(index, sheet, r.column1, r.row1, r.column1, r.row2, line); code != 0)
        return code;
    if (const int code = PutBoxRight(index, sheet, r.column2, r.row1, r.column2, r.row2, line); code != 0)
        return code;
    return PutBoxUnder(index, sheet, r.column1, r.row2, r.column2, r.row2, line);
}

int PutBoxOutline(int index, int sheet, int column1, int row1, int column2, int row2, int line)
{
    return GuardEntry(
        [&] { return PutBoxOutlineUnguarded(index, sheet, column1, row1, column2, row2, line); });
}

// Counts XF records from 0 in stored order. The callback answers true at the first STYLE or EOF,
// so XFs after them are not reached. For n = 3 the fourth XF is decoded. A missing XF, a null attr
// or a body that is too short leaves the answer -1.
static int GetAttrEngineUnguarded(int index, int n, XfAttr *attr)
{
    BookData *book = nullptr;
    if (LookupBook(index, book) != 0)
        return EngineCode::errNotOpen;
    // A negative n reads the default cell format 15.
    if (n < 0)
        n = kDefaultCellXf;
    const bool biff8 = book->Biff8();
    int result = -1;
    int count = 0;
    if (book->file)
        book->file->WalkRecords([&](uint16_t opcode, uint16_t length, const uint8_t *body) {
            if (opcode == kOpStyle || opcode == wb::op::kEof)
                return true;
            if (opcode != kOpXf)
                return false;
            if (count++ != n)
                return false;
            if (attr != nullptr && DecodeXfRecord(body, length, attr, biff8) == 0)
                result = 0;
            return true;
        });
    return result;
}

int GetAttrEngine(int index, int n, XfAttr *attr)
{
    return GuardEntry([&] { return GetAttrEngineUnguarded(index, n, attr); });
}

// Counts every XF, FORMAT and FONT record up to the first EOF; null output pointers are skipped.
static int GetAttrCntEngineUnguarded(int index, int *xfCount, int *formatCount, int *fontCount)
{
    BookData *book = nullptr;
    if (LookupBook(index, book) != 0)
        return EngineCode::errNotOpen;
    int xfs = 0, formats = 0, fonts = 0;
    if (book->file)
        book->file->WalkRecords([&](uint16_t opcode, uint16_t, const uint8_t *) {
            if (opcode == wb::op::kEof)
                return true;
            xfs += opcode == kOpXf;
            formats += opcode == wb::op::kFormat;
            fonts += opcode == wb::op::kFont;
            return false;
        });
    if (xfCount)
        *xfCount = xfs;
    if (formatCount)
        *formatCount = formats;
    if (fontCount)
        *fontCount = fonts;
    return 0;
}

int GetAttrCntEngine(int index, int *xfCount, int *formatCount, int *fontCount)
{
    return GuardEntry([&] { return GetAttrCntEngineUnguarded(index, xfCount, formatCount, fontCount); });
}

// Only the first PALETTE record is read. The number of colours read is the smallest of its stated
// count, the whole 4-byte entries its body holds and the caller's count. Each colour is packed
// with the first byte lowest, 0x00 b2 b1 b0, and the fourth byte ignored. The answer is the number
// filled, 0 when there is no palette or colours is null.
static int GetPaletteEngineUnguarded(int index, uint32_t *colours, int count)
{
    BookData *book = nullptr;
    if (LookupBook(index, book) != 0)
        return EngineCode::errNotOpen;
    int filled = 0;
    if (book->file && colours != nullptr)
        book->file->WalkRecords([&](uint16_t opcode, uint16_t length, const uint8_t *body) {
            if (opcode == wb::op::kEof)
                return true;
            if (opcode != wb::op::kPalette || length < 2)
                return false;
            // A count beyond the record's bytes reads only the entries it holds.
            const int entries = std::min<int>({wb::GetU16(body), (length - 2) / 4, count});
            for (int i = 0; i < entries; ++i) {
                const uint8_t *rgb = body + 2 + 4 * i;
                colours[i] = uint32_t(rgb[0]) | uint32_t(rgb[1]) << 8 | uint32_t(rgb[2]) << 16;
            }
            filled = entries;
            return true;
        });
    return filled;
}

int GetPaletteEngine(int index, uint32_t *colours, int count)
{
    return GuardEntry([&] { return GetPaletteEngineUnguarded(index, colours, count); });
}
