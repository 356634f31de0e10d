/*
 * Sets column widths, row heights and page breaks of a sheet being built, and finds the format a
 * new cell takes from its row or column. Widths arrive in hundredths of a character and are
 * rounded by RoundColumnWidth, turned into record units by ColumnWidthUnits and written by
 * splitting and rebuilding the sheet's COLINFO list so each column lies in at most one record. Row
 * heights are rounded by RoundRowHeight, clamped and written into the row's ROW record, keeping
 * its other fields. Breaks are sorted vectors on the sheet with a limit per axis and book version.
 */
#include "engine/workbook/api/ColumnsRows.h"
#include "engine/workbook/EntryGuard.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/workbook/BookTable.h"
#include "engine/workbook/ColumnsRowsParts.h"
#include "engine/workbook/EngineTypes.h"
#include "engine/workbook/api/EngineErrors.h"

using namespace wb;

namespace
{

constexpr int kColInfoLength = 12;
constexpr int kRowLength = 16;
constexpr int kLastColumn = 255;

// One COLINFO record as the list holds it; records too short to be one are carried as they are.
struct ColInfo {
    int first = 0;
    int last = 0;
    uint16_t width = 0;
    uint16_t xf = 15;
    uint16_t options = 0;
    // Short records keep raw as read and get first and last of -1; a record whose first column
    // exceeds its last is kept with its fields but marked not well formed.
    std::vector<uint8_t> raw; // the whole body; fields above patched into it when written
    bool wellFormed = true;
};

std::vector<ColInfo> readColInfos(const RecordList &list)
{
    std::vector<ColInfo> out;
    for (const RecordEntry *e = list.First(); e != nullptr; e = e->next) {
        ColInfo c;
        const int length = e->RecordLength();
        c.raw.assign(e->Data(), e->Data() + length);
        c.wellFormed = length >= 10;
        if (c.wellFormed) {
            c.first = wb::GetU16(e->Data());
            c.last = wb::GetU16(e->Data() + 2);
            c.width = wb::GetU16(e->Data() + 4);
            c.xf = wb::GetU16(e->Data() + 6);
            c.options = wb::GetU16(e->Data() + 8);
            // A record with first above last counts as not well formed and is never split or
            // merged.
            c.wellFormed = c.first <= c.last;
        } else {
            c.first = c.last = -1;
        }
        out.push_back(std::move(c));
    }
    return out;
}

bool sameLook(const ColInfo &a, const ColInfo &b)
{
    // The raw size is compared so a merge never joins records of different lengths; bytes past the
    // known fields are not compared, and the first record's are kept.
    return a.wellFormed && b.wellFormed && a.width == b.width && a.xf == b.xf && a.options == b.options &&
           a.raw.size() == b.raw.size();
}

int rebuildColInfos(RecordList &list, std::vector<ColInfo> &infos)
{
    // The stable sort keeps short records, which read as column -1, at the front in their old
    // order.
    std::stable_sort(infos.begin(), infos.end(),
                     [](const ColInfo &a, const ColInfo &b) { return a.first < b.first; });
    // Neighbours that look the same become one record, so ranges stay few and never overlap.
    std::vector<ColInfo> merged;
    for (ColInfo &c : infos) {
        // For example 3–5 and 6–8 with equal width, XF, options and length become one 3–8 record;
        // 3–5 and 7–8 stay apart.
        if (!merged.empty() && sameLook(merged.back(), c) && merged.back().last + 1 == c.first)
            merged.back().last = c.last;
        else
            merged.push_back(std::move(c));
    }
    // The list is emptied and refilled in column order, each record appended; a failed put leaves
    // the list holding only the records put before it.
    list.Free();
    for (ColInfo &c : merged) {
        if (c.wellFormed) {
            if (c.raw.size() < kColInfoLength)
                c.raw.resize(kColInfoLength, 0);
            wb::PutU16(c.raw.data() + wb::field::kColFirst, static_cast<uint16_t>(c.first));
            wb::PutU16(c.raw.data() + wb::field::kColLast, static_cast<uint16_t>(c.last));
            wb::PutU16(c.raw.data() + wb::field::kColWidth, c.width);
            wb::PutU16(c.raw.data() + wb::field::kColXf, c.xf);
            wb::PutU16(c.raw.data() + wb::field::kColOptions, c.options);
        }
        const int length = static_cast<int>(c.raw.size());
        if (list.PutCellRecord(wb::op::kColInfo, length, c.raw.data(), 0, c.wellFormed ? c.first : 0,
                               c.wellFormed ? c.last : 0, 1, length) != wb::Result::Ok)
            return EngineCode::errMemory1;
    }
    return 0;
}

int addBreak(std::vector<int32_t> &list, int32_t value, size_t limit)
{
    // A break already present is accepted without change, even when the list is full.
    if (std::find(list.begin(), list.end(), value) != list.end())
        return 0;
    if (list.size() >= limit)
        return EngineCode::errParam;
    list.push_back(value);
    // Kept in ascending order; the unsigned compare would put any negative value last, but callers
    // pass only columns and rows of 0 and up.
    std::sort(list.begin(), list.end(),
              [](int32_t a, int32_t b) { return static_cast<uint32_t>(a) < static_cast<uint32_t>(b); });
    return 0;
}

void removeBreak(std::vector<int32_t> &list, int32_t value)
{
    list.erase(std::remove(list.begin(), list.end(), value), list.end());
}

} // namespace

int RoundColumnWidth(int w)
{
    // `w` is in hundredths: 1020 gives i = 10 and f = 20.
    int i = w / 100;
    int f = w % 100;
    struct Step {
        int upTo, to;
    };
    // For widths of a whole character or more, f is moved to the first step it does not exceed,
    // e.g. 1020 becomes 1025; f of 94 or more rounds up to the next whole width.
    if (i != 0) {
        static const Step steps[] = {{6, 0},   {18, 13}, {31, 25}, {43, 38},
                                     {56, 50}, {68, 63}, {81, 75}, {93, 88}};
        if (f >= 94) {
            ++i;
            f = 0;
        } else if (f >= 0) {
            for (const Step &s : steps)
                if (f <= s.upTo) {
                    f = s.to;
                    break;
                }
        }
    } else {
        // Below one character a finer table applies, e.g. 50 becomes 54, and 97 or more becomes
        // 100.
        static const Step steps[] = {{3, 0},   {11, 8},  {19, 15}, {26, 23}, {34, 31}, {42, 38}, {49, 46},
                                     {57, 54}, {65, 62}, {73, 69}, {80, 77}, {88, 85}, {96, 92}};
        if (f >= 97) {
            i = 1;
            f = 0;
        } else if (f >= 0) {
            for (const Step &s : steps)
                if (f <= s.upTo) {
                    f = s.to;
                    break;
                }
        }
    }
    const int result = i * 100 + f;
    // A negative width skips both tables, and a negative or too-large result becomes 25500, the
    // widest the function returns.
    return (result < 0 || result > 25500) ? 25500 : result;
}

uint16_t ColumnWidthUnits(int w, double h)
{
    if (w == 0)
        return 0;
    // The formula holds for default fonts of 6 points and more; smaller fonts count as 6.
    if (!(h >= 6))
        h = 6;
    static const int T[6] = {1, 0, 1, 1, 2, 3};
    // For example w = 1025 and h = 11 give d = 8, k = 5, e = T[5] = 3, and stored = trunc(2624 +
    // 255 - 768 / 8) = 2783; the division e * 256 / d is in integers.
    const int d = static_cast<int>(std::trunc((h + 1) * 2 / 3));
    const int k = static_cast<int>(std::trunc(h - 6));
    const int e = T[k % 6] + (k / 6) * 2;
    const double stored = std::trunc(w / 100.0 * 256 + 255 - (e * 256) / d);
    return static_cast<uint16_t>(static_cast<int64_t>(stored));
}

// Heights are in points; the result steps to quarter points by a table chosen by the whole part
// modulo 3.
double RoundRowHeight(double x)
{
    // Beyond these bounds the result is clipped anyway (hidden row, 409 points); clamping first
    // keeps NaN and huge heights out of the integer conversions.
    if (!(x > -1000.0))
        x = -1000.0;
    // The negated test also catches NaN, which becomes -1000.
    if (x > 1000.0)
        x = 1000.0;
    int i = static_cast<int>(std::trunc(x));
    // A tiny lift keeps 12.6 from reading as 12.59 through binary rounding.
    int f = static_cast<int>(std::trunc(x * 100 + (x >= 0 ? 1e-7 : -1e-7))) % 100;
    struct Step {
        int upTo, to;
    };
    static const Step byRemainder[3][4] = {
        {{7, 0}, {27, 25}, {67, 50}, {82, 75}},
        {{2, 0}, {42, 25}, {57, 50}, {77, 75}},
        {{17, 0}, {32, 25}, {52, 50}, {92, 75}},
    };
    // For example 12.6 gives i = 12, f = 60 and r = 0; 60 does not exceed 67, so the result is
    // 12.5. For 13.9, r = 1 and f = 90 exceeds every step, so the result is 14.0.
    const int r = i % 3;
    // A negative height skips the table and is only cut to hundredths; the caller clamps it to
    // zero.
    if (f >= 0 && r >= 0) {
        bool done = false;
        for (const Step &s : byRemainder[r])
            if (f <= s.upTo) {
                f = s.to;
                done = true;
                break;
            }
        if (!done) {
            ++i;
            f = 0;
        }
    }
    return (i * 100 + f) / 100.0;
}

int wb::DefaultCellXf(const SheetData &sheet, int defaultXf, int column, int row)
{
    // Row -1 skips the row records and column -1 the column records; a row's own XF wins over the
    // column's.
    if (row != -1) {
        for (const RecordEntry *e = sheet.RowList.First(); e != nullptr; e = e->next) {
            if (e->RecordLength() < kRowLength)
                continue;
            const int entryRow = wb::GetU16(e->Data());
            if (entryRow > row)
                break;
            // A row format counts only when its options have bit 0x80 set and the default XF 15
            // was asked for; the low 12 bits of the last word hold its XF.
            if (entryRow == row && (wb::GetU16(e->Data() + 12) & 0x80) && defaultXf == 15) {
                const int xf = wb::GetU16(e->Data() + 14) & 0x0FFF;
                if (xf != 15)
                    return xf;
            }
        }
    }
    if (column == -1)
        return defaultXf;
    for (const RecordEntry *e = sheet.ColInfoList.First(); e != nullptr; e = e->next) {
        if (e->RecordLength() < 8)
            continue;
        const int first = wb::GetU16(e->Data());
        const int last = wb::GetU16(e->Data() + 2);
        // The first COLINFO covering the column decides; its XF replaces only a default request of
        // 15.
        if (column >= first && column <= last) {
            const int xf = wb::GetU16(e->Data() + 6);
            return (defaultXf == 15 && xf != 15) ? xf : defaultXf;
        }
    }
    return defaultXf;
}

std::optional<double> wb::RowRecordPoints(const uint8_t *body)
{
    // A hidden row reads as 0 points; a row with the default-height flag reports no height;
    // otherwise the height is in twentieths of a point, e.g. 255 gives 12.75.
    if (wb::GetU16(body + wb::field::kRowOptions) & wb::field::kRowHidden)
        return 0.0;
    const uint16_t height = wb::GetU16(body + wb::field::kRowHeight);
    if (height & wb::field::kRowDefaultHeight)
        return std::nullopt;
    return height / 20.0;
}

static int DefaultCellXfUnguarded(int index, int sheet, int defaultXf, int column, int row)
{
    BookData *book = nullptr;
    // An unknown book or sheet gives back the default XF asked for.
    if (LookupSheet(index, sheet, book) != 0)
        return defaultXf;
    return DefaultCellXf(book->sheets[sheet], defaultXf, column, row);
}

int DefaultCellXf(int index, int sheet, int defaultXf, int column, int row)
{
    return GuardEntry([&] { return DefaultCellXfUnguarded(index, sheet, defaultXf, column, row); });
}

static int PutColWidthEngineUnguarded(int index, int sheetNo, int firstColumn, int lastColumn, int width)
{
    BookData *book = nullptr;
    if (const int code = LookupSheet(index, sheetNo, book))
        return code;
    if (firstColumn < 0 || firstColumn > kLastColumn || lastColumn < 0 || lastColumn > kLastColumn)
        return EngineCode::errLocate;
    if (book->readOnly)
        return EngineCode::errAction;
    // A reversed range such as 9 to 4 is taken as 4 to 9.
    if (firstColumn > lastColumn)
        std::swap(firstColumn, lastColumn);
    SheetData &sheet = book->sheets[sheetNo];
    const int rounded = RoundColumnWidth(width);
    const uint16_t units = ColumnWidthUnits(rounded, book->defaultFontHeight);
    // Slot 256, past the last column, is nonzero once the standard-width flags have been loaded; a
    // zero width then clears those flags for the range.
    const bool flagsLoaded = sheet.standardWidthColumns[256] != 0;
    if (rounded == 0 && flagsLoaded)
        std::fill(sheet.standardWidthColumns.begin() + firstColumn,
                  sheet.standardWidthColumns.begin() + lastColumn + 1, 0);

    // Every record keeps its own columns outside the new range; the columns inside take the new
    // width with the record's format and options, so no two records ever cover one column.
    std::vector<ColInfo> infos = readColInfos(sheet.ColInfoList);
    std::vector<ColInfo> out;
    std::vector<bool> covered(kLastColumn + 1, false);
    for (ColInfo &c : infos) {
        if (!c.wellFormed || c.last < firstColumn || c.first > lastColumn) {
            out.push_back(std::move(c));
            continue;
        }
        // A record reaching outside the new range keeps those columns in a left or right copy,
        // e.g. a 2–9 record with a new range of 4–6 becomes 2–3, 7–9 and 4–6.
        if (c.first < firstColumn) {
            ColInfo left = c;
            left.last = firstColumn - 1;
            out.push_back(std::move(left));
        }
        if (c.last > lastColumn) {
            ColInfo right = c;
            right.first = lastColumn + 1;
            out.push_back(std::move(right));
        }
        ColInfo inside = std::move(c);
        inside.first = std::max(inside.first, firstColumn);
        inside.last = std::min(inside.last, lastColumn);
        // A zero width leaves the width and sets bit 0 of the options instead.
        if (rounded != 0)
            inside.width = units;
        else
            inside.options |= 1;
        // With options exactly 1 on a column still flagged as standard width, the width is stored
        // as 0.
        if (inside.options == 1 && sheet.standardWidthColumns[inside.first] == 1)
            inside.width = 0;
        for (int col = inside.first; col <= inside.last; ++col)
            covered[col] = true;
        out.push_back(std::move(inside));
    }
    // Columns of the range that no record covered get fresh records with XF 15, one per run of
    // uncovered columns; the rebuild then merges neighbours that look the same.
    for (int col = firstColumn; col <= lastColumn;) {
        if (covered[col]) {
            ++col;
            continue;
        }
        int end = col;
        while (end + 1 <= lastColumn && !covered[end + 1])
            ++end;
        ColInfo fresh;
        fresh.first = col;
        fresh.last = end;
        fresh.width = units;
        fresh.xf = 15;
        fresh.options = rounded == 0 ? 1 : 2;
        fresh.raw.assign(kColInfoLength, 0);
        out.push_back(std::move(fresh));
        col = end + 1;
    }
    return rebuildColInfos(sheet.ColInfoList, out);
}

int PutColWidthEngine(int index, int sheetNo, int firstColumn, int lastColumn, int width)
{
    return GuardEntry(
        [&] { return PutColWidthEngineUnguarded(index, sheetNo, firstColumn, lastColumn, width); });
}

static int PutRowHeightEngineUnguarded(int index, int sheetNo, int row, double height)
{
    BookData *book = nullptr;
    if (const int code = LookupBook(index, book); code != 0)
        return code;
    // The row is checked against the book's row limit before the sheet, so a bad row is reported
    // first.
    if (row < 0 || row >= book->RowLimit())
        return EngineCode::errLocate;
    if (const int code = CheckSheet(*book, sheetNo))
        return code;
    if (book->readOnly)
        return EngineCode::errAction;
    SheetData &sheet = book->sheets[sheetNo];
    double rounded = RoundRowHeight(height);
    // Rounding can give a negative height, which is clamped to 0; heights above 409 points become
    // 409.
    if (!(rounded >= 0))
        rounded = 0;
    if (rounded > 409)
        rounded = 409;

    uint8_t body[kRowLength] = {};
    uint16_t keptOptions = 0;
    // A row that already has a record keeps its cell span, its own format and outline level;
    // only its height and hidden state change.
    for (const RecordEntry *e = sheet.RowList.First(); e != nullptr; e = e->next) {
        if (e->RecordLength() >= kRowLength && wb::GetU16(e->Data() + wb::field::kRowNumber) == row) {
            std::copy(e->Data(), e->Data() + kRowLength, body);
            // The two option bits set below are cleared from the kept options first, so one of the
            // two values written replaces the old state.
            keptOptions = wb::GetU16(e->Data() + wb::field::kRowOptions) & ~0x0160;
            break;
        }
    }
    wb::PutU16(body + wb::field::kRowNumber, static_cast<uint16_t>(row));
    // The height is stored in twentieths of a point, e.g. 12.5 gives 250.
    wb::PutU16(body + wb::field::kRowHeight, static_cast<uint16_t>(std::trunc(rounded * 20)));
    wb::PutU16(body + wb::field::kRowOptions, keptOptions | (rounded == 0 ? 0x0120 : 0x0140));
    if (sheet.RowList.PutCellRecord(wb::op::kRow, kRowLength, body, row, 0, 0, 0, kRowLength) !=
        wb::Result::Ok)
        return EngineCode::errMemory1;
    return 0;
}

int PutRowHeightEngine(int index, int sheetNo, int row, double height)
{
    return GuardEntry([&] { return PutRowHeightEngineUnguarded(index, sheetNo, row, height); });
}

static int PutBreakEngineUnguarded(int index, int sheetNo, int kind, int column, int row, int add)
{
    BookData *book = nullptr;
    if (const int code = LookupBook(index, book); code != 0)
        return code;
    // Kind 0 sets a column break, 1 a row break and 2 both; -1 on an axis means no break on it.
    if (column < -1 || row < -1 || kind < 0 || kind > 2)
        return EngineCode::errParam;
    if (const int code = CheckSheet(*book, sheetNo))
        return code;
    // A break outside the sheet cannot be written into a valid record.
    if (column > kLastColumn || row >= book->RowLimit())
        return EngineCode::errParam;
    SheetData &sheet = book->sheets[sheetNo];
    const size_t rowLimit = book->Biff8() ? kMaxRowBreaksBiff8 : kMaxRowBreaksBiff5;
    // Any `add` other than 1 removes the breaks named.
    const bool adding = add == 1;
    // -1 stands for "no break on this axis".
    const bool doColumn = (kind == 0 || kind == 2) && column >= 0;
    const bool doRow = (kind == 1 || kind == 2) && row >= 0;
    if (!adding) {
        if (doColumn)
            removeBreak(sheet.verticalBreaks, column);
        if (doRow)
            removeBreak(sheet.horizontalBreaks, row);
        return 0;
    }
    // The column break is added first; a full column list returns before the row is tried, and a
    // full row list returns its error with the column break already added.
    if (doColumn) {
        if (const int code = addBreak(sheet.verticalBreaks, column, kMaxColumnBreaks); code != 0)
            return code;
    }
    if (doRow)
        return addBreak(sheet.horizontalBreaks, row, rowLimit);
    return 0;
}

int PutBreakEngine(int index, int sheetNo, int kind, int column, int row, int add)
{
    return GuardEntry([&] { return PutBreakEngineUnguarded(index, sheetNo, kind, column, row, add); });
}
