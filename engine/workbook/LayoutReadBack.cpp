// Read-back of column widths and formats, row heights, page breaks and merged ranges. The
// column and row getters gather a sheet's layout in one pass when the sheet is first asked
// about, so that walking columns and rows costs one read of the sheet, whatever its INDEX and
// DBCELL records say (other programs write sheets without them, or with wrong offsets).
#include <algorithm>
#include <cstring>

#include "engine/workbook/ColumnsRowsParts.h"
#include "engine/workbook/EntryGuard.h"
#include "engine/workbook/ReadBackWalk.h"
#include "engine/workbook/api/ReadBack.h"

using namespace wb;

namespace
{

// Width read back for a column that no COLINFO covers, used only when the sheet's STANDARDWIDTH is
// absent or zero.
constexpr int kDefaultStandardWidth = 2208;
// Opcodes of the vertical and horizontal page-break records. WalkBreaks matches them, and
// BreakPositions takes one of them as the kind to copy.
constexpr uint16_t kVerticalBreaks = 0x001A;
constexpr uint16_t kHorizontalBreaks = 0x001B;

// Caches one sheet's layout in the book's read-back state. A call for the sheet already cached
// returns it untouched; any other sheet discards the cache and walks the whole new sheet once.
// Alternating between two sheets therefore rereads each sheet on every switch.
const SheetLayout &LayoutOf(BookData &book, int sheet)
{
    SheetLayout &layout = book.ReadBack().layout;
    if (layout.sheet == sheet)
        return layout;
    layout = SheetLayout{};
    layout.sheet = sheet;
    // -1 marks a column that no COLINFO has covered yet. The first-record rule below relies on it,
    // because a record can give a width of 0.
    layout.width.fill(-1);
    layout.xf.fill(-1);
    // The first DEFAULTROWHEIGHT wins. A flag is needed because, unlike standardWidth, there is no
    // height value that can stand for unset.
    bool defaultHeightSeen = false;
    WalkReadSheet(book, sheet, [&](uint16_t opcode, uint16_t length, const uint8_t *b, int32_t) {
        switch (opcode) {
        case op::kColInfo: {
            if (length < 10)
                break;
            const int first = GetU16(b + field::kColFirst),
                      last = std::min<int>(GetU16(b + field::kColLast), 255);
            // With bit 0 of the options word set, the column reads back as width 0 whatever width
            // is stored.
            const int width = (GetU16(b + field::kColOptions) & 1) ? 0 : GetU16(b + field::kColWidth);
            // The first record that covers a column is the one read back for it.
            for (int c = first; c <= last; ++c)
                if (layout.width[size_t(c)] < 0) {
                    layout.width[size_t(c)] = width;
                    layout.xf[size_t(c)] = GetI16(b + field::kColXf);
                }
            break;
        }
        case op::kStandardWidth:
            // A stored 0 counts as unset, so a later STANDARDWIDTH may still fill it; until then
            // the getters fall back to kDefaultStandardWidth.
            if (length >= 2 && layout.standardWidth == 0)
                layout.standardWidth = GetU16(b);
            break;
        case op::kDefaultRowHeight:
            if (length >= 4 && !defaultHeightSeen) {
                defaultHeightSeen = true;
                // The low 15 bits are twips and the top bit is masked off. A word of 0x8000 + 300
                // gives 300 / 20 = 15.0 points.
                layout.defaultRowHeight = (GetU16(b + field::kDefaultRowHeightTwips) & 0x7FFF) / 20.0;
            }
            break;
        case op::kRow:
            // emplace leaves an existing entry alone, so the first ROW record for a row number is
            // the one kept.
            if (length >= 16)
                layout.rows.emplace(GetU16(b + field::kRowNumber), RowRecordPoints(b));
            break;
        default:
            break;
        }
        // Never stopping early keeps the layout complete for every column and row of the sheet.
        return false;
    });
    return layout;
}

// The page breaks of a sheet: the count word of the last record of each kind met before the
// HEADER record, and the positions of the first one.
struct Breaks {
    int32_t vertical = 0, horizontal = 0;
};

// Calls `take` for each break record of either kind met before HEADER; records shorter than the
// count word are passed over. Each caller chooses which record it keeps: BreakPositions keeps the
// first and GetBreakCntEngine the last.
template <typename Take> void WalkBreaks(BookData &book, int sheet, Take take)
{
    WalkReadSheet(book, sheet, [&](uint16_t opcode, uint16_t length, const uint8_t *b, int32_t) {
        if (opcode == op::kHeader)
            return true;
        if ((opcode == kVerticalBreaks || opcode == kHorizontalBreaks) && length >= 2)
            take(opcode, length, b);
        return false;
    });
}

// Copies the positions of the first break record of `kind` into `breaks`, after zeroing all
// `count` slots so that unused ones read 0. Each BIFF8 entry takes 6 bytes and each earlier one 2,
// and only the first 16-bit word of each entry is kept. The copy is bounded by `count`, the stored
// count and the bytes present: a BIFF8 record of 14 bytes claiming 5 breaks yields (14 - 2) / 6 =
// 2. A sheet lookup failure is reported before the buffer is checked.
int BreakPositions(int index, int sheet, int32_t *breaks, int count, uint16_t kind)
{
    BookData *book = nullptr;
    if (const int rc = LookupReadSheet(index, sheet, book))
        return rc;
    if (count <= 0 || !breaks)
        return EngineCode::errNoData;
    std::fill(breaks, breaks + count, 0);
    const int width = book->Biff8() ? 6 : 2;
    bool filled = false;
    WalkBreaks(*book, sheet, [&](uint16_t opcode, uint16_t length, const uint8_t *b) {
        if (opcode != kind || filled)
            return;
        filled = true;
        const int n = std::min({count, int(GetU16(b)), (length - 2) / width});
        for (int i = 0; i < n; ++i)
            breaks[i] = GetU16(b + 2 + width * i);
    });
    return 0;
}

// Walks every MERGEDCELLS range of a sheet in stream order; `take` answers false to stop.
template <typename Take> int WalkMergedRanges(BookData &book, int sheet, Take take)
{
    WalkReadSheet(book, sheet, [&](uint16_t opcode, uint16_t length, const uint8_t *b, int32_t) {
        if (opcode != op::kMergedCells || length < 2)
            return false;
        // Each range takes 8 bytes after the count word, so a count larger than the record holds
        // is cut to the ranges present.
        const int n = std::min<int>(GetU16(b), (length - 2) / 8);
        for (int i = 0; i < n; ++i)
            if (!take(b + 2 + 8 * i))
                return true;
        return false;
    });
    // The result is always 0; callers get what they need through `take`.
    return 0;
}

} // namespace

// A negative sheet clears the cached layout and returns 0, so the next call rereads its sheet. A
// column outside 0..255, or one that no COLINFO covers, gets the standard width, or
// kDefaultStandardWidth when that is 0.
int GetColWidthEngine(int index, int sheet, int column)
{
    return GuardEntry([&] {
        BookData *book = nullptr;
        if (const int rc = LookupReadSheet(index, sheet, book))
            return rc;
        if (sheet < 0) {
            book->ReadBack().layout = SheetLayout{};
            return 0;
        }
        const SheetLayout &layout = LayoutOf(*book, sheet);
        if (column >= 0 && column <= 255 && layout.width[size_t(column)] >= 0)
            return layout.width[size_t(column)];
        return layout.standardWidth != 0 ? layout.standardWidth : kDefaultStandardWidth;
    });
}

// Gives the XF of the first COLINFO covering the column, read as signed, or -1 when no record
// covers it or the column lies outside 0..255. A negative sheet clears the cache, as in
// GetColWidthEngine.
int GetColXfNoEngine(int index, int sheet, int column)
{
    return GuardEntry([&] {
        BookData *book = nullptr;
        if (const int rc = LookupReadSheet(index, sheet, book))
            return rc;
        if (sheet < 0) {
            book->ReadBack().layout = SheetLayout{};
            return 0;
        }
        const SheetLayout &layout = LayoutOf(*book, sheet);
        return column >= 0 && column <= 255 ? layout.xf[size_t(column)] : -1;
    });
}

// A row with no ROW record, or whose ROW gives no height, reads back the sheet's default height.
// Errors come back as the error code converted to double, and GuardEntry's fallback is errMemory1
// converted the same way.
double GetRowHeightEngine(int index, int sheet, int row)
{
    return GuardEntry(
        [&] {
            BookData *book = nullptr;
            if (const int rc = LookupReadSheet(index, sheet, book))
                return double(rc);
            if (sheet < 0) {
                book->ReadBack().layout = SheetLayout{};
                return 0.0;
            }
            const SheetLayout &layout = LayoutOf(*book, sheet);
            const auto found = layout.rows.find(row);
            return found != layout.rows.end() ? found->second.value_or(layout.defaultRowHeight)
                                              : layout.defaultRowHeight;
        },
        double(EngineCode::errMemory1));
}

// Each kind's count comes from the last record of that kind, cut to the entries its length holds;
// a kind that was not met reports 0. Null out-pointers are skipped.
int GetBreakCntEngine(int index, int sheet, int32_t *vertical, int32_t *horizontal)
{
    return GuardEntry([&] {
        BookData *book = nullptr;
        if (const int rc = LookupReadSheet(index, sheet, book))
            return rc;
        Breaks counts;
        const int width = book->Biff8() ? 6 : 2;
        WalkBreaks(*book, sheet, [&](uint16_t opcode, uint16_t length, const uint8_t *b) {
            const int n = std::min<int>(GetU16(b), (length - 2) / width);
            (opcode == kVerticalBreaks ? counts.vertical : counts.horizontal) = n;
        });
        if (vertical)
            *vertical = counts.vertical;
        if (horizontal)
            *horizontal = counts.horizontal;
        return 0;
    });
}

int GetVBreakEngine(int index, int sheet, int32_t *breaks, int count)
{
    return GuardEntry([&] { return BreakPositions(index, sheet, breaks, count, kVerticalBreaks); });
}

int GetHBreakEngine(int index, int sheet, int32_t *breaks, int count)
{
    return GuardEntry([&] { return BreakPositions(index, sheet, breaks, count, kHorizontalBreaks); });
}

// Counts ranges across every MERGEDCELLS record, each record adding at most the ranges it holds.
int GetfMCellCntEngine(int index, int sheet)
{
    return GuardEntry([&] {
        BookData *book = nullptr;
        if (const int rc = LookupReadSheet(index, sheet, book))
            return rc;
        int count = 0;
        WalkMergedRanges(*book, sheet, [&](const uint8_t *) {
            ++count;
            return true;
        });
        return count;
    });
}

// Zeroes all `count` slots, then copies ranges in stream order until the buffer is full, at which
// point the walk stops. Columns fill the left and right places and rows the top and bottom, the
// same order MarginRect uses. Returns 0, not the number copied.
int GetfMCellScopeEngine(int index, int sheet, EngineRect *ranges, int count)
{
    return GuardEntry([&] {
        BookData *book = nullptr;
        if (const int rc = LookupReadSheet(index, sheet, book))
            return rc;
        if (!ranges || count <= 0)
            return 0;
        std::fill(ranges, ranges + count, EngineRect{});
        int filled = 0;
        WalkMergedRanges(*book, sheet, [&](const uint8_t *r) {
            ranges[filled] = EngineRect{GetU16(r + 4), GetU16(r), GetU16(r + 6), GetU16(r + 2)};
            return ++filled < count;
        });
        return 0;
    });
}
