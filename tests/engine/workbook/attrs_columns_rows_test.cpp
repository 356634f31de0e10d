/*
 * Tests the column-width, row-height and page-break entry points on a scratch workbook, checking
 * the raw COLINFO and ROW record bytes and the sheet's break lists after each call. The column
 * helpers read and write COLINFO bodies as five 16-bit fields (first, last, width, xf, options),
 * so expectations can be compared as plain structs. Each case builds a fresh ScratchBook, seeds
 * records directly into the sheet lists, calls the engine, then reads the lists back. Refused
 * calls are checked to leave the lists untouched.
 */
#include "engine/workbook/api/ColumnsRows.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/workbook/ColumnsRowsParts.h"
#include "engine/workbook/api/EngineErrors.h"
#include "tests/engine/workbook/attrs_scratch_book.h"

namespace KESMAR_UNITY_ID
{
using namespace wb;

namespace
{

using wb::GetU16;

// Decoded form of one COLINFO record; operator== and operator<< let gtest compare whole vectors
// and print the differing records.
struct Col {
    int first, last, width, xf, options;
    bool operator==(const Col &o) const
    {
        return first == o.first && last == o.last && width == o.width && xf == o.xf && options == o.options;
    }
};

std::ostream &operator<<(std::ostream &os, const Col &c)
{
    return os << "{" << c.first << ".." << c.last << " w" << c.width << " xf" << c.xf << " o" << c.options
              << "}";
}

// Reads every record in the sheet's column list in list order, taking the five fields from byte
// offsets 0, 2, 4, 6 and 8 of each body.
std::vector<Col> colInfos(ScratchBook &b)
{
    std::vector<Col> out;
    for (const ListedRecord &r : ListRecords(b.Sheet().ColInfoList)) {
        const uint8_t *d = r.data.data();
        out.push_back({GetU16(d), GetU16(d + 2), GetU16(d + 4), GetU16(d + 6), GetU16(d + 8)});
    }
    return out;
}

// Seeds a COLINFO record directly, without the engine, so a case can start from any layout,
// including neighbours the engine would merge; the 12-byte body leaves bytes 10 and 11 zero.
void addColInfo(ScratchBook &b, const Col &c)
{
    uint8_t body[12] = {};
    wb::PutU16(body, c.first);
    wb::PutU16(body + 2, c.last);
    wb::PutU16(body + 4, c.width);
    wb::PutU16(body + 6, c.xf);
    wb::PutU16(body + 8, c.options);
    EXPECT_EQ(b.Sheet().ColInfoList.PutCellRecord(wb::op::kColInfo, 12, body, 0, c.first, c.last, 1, 12),
              wb::Result::Ok);
}

// 838 hundredths with the 11-point default font.
constexpr int kW = 2304;

TEST(ColumnsRows, ColumnWidthsNeverLeaveOverlappingRecords)
{
    struct Step {
        int first, last, width;
    };
    struct Case {
        const char *what;
        std::vector<Col> before;
        std::vector<Step> steps;
        std::vector<Col> after;
    };
    // Each case lists the records before, the width calls, and the exact records after. Columns
    // with no record get xf 15 and options 2, split pieces keep their record's xf and options, and
    // neighbours with equal width, xf and options merge. In the join case 843 and 842 both round
    // to 838 hundredths, so 0..1 and 2..3 become one 0..3 record.
    const std::vector<Case> cases = {
        {"inside one record",
         {{0, 9, 1000, 20, 2}},
         {{2, 4, 843}},
         {{0, 1, 1000, 20, 2}, {2, 4, kW, 20, 2}, {5, 9, 1000, 20, 2}}},
        {"over two records and a gap",
         {{0, 3, 1000, 15, 2}, {6, 9, 1200, 21, 2}},
         {{2, 7, 843}},
         {{0, 1, 1000, 15, 2}, {2, 5, kW, 15, 2}, {6, 7, kW, 21, 2}, {8, 9, 1200, 21, 2}}},
        {"the same range", {{3, 5, 1000, 22, 6}}, {{5, 3, 843}}, {{3, 5, kW, 22, 6}}},
        {"a record inside the range", {{4, 4, 1000, 15, 2}}, {{2, 6, 843}}, {{2, 6, kW, 15, 2}}},
        {"neighbours of one look join", {}, {{0, 1, 843}, {2, 3, 842}}, {{0, 3, kW, 15, 2}}},
        {"width 0 hides",
         {{0, 9, 1000, 15, 2}},
         {{4, 4, 0}, {12, 12, 0}},
         {{0, 3, 1000, 15, 2}, {4, 4, 1000, 15, 3}, {5, 9, 1000, 15, 2}, {12, 12, 0, 15, 1}}},
    };
    // In the width 0 case, a column under an existing record keeps its stored width 1000 while
    // options go from 2 to 3; a column with no record gets width 0 and options 1.
    for (const Case &c : cases) {
        ScratchBook b(true);
        for (const Col &col : c.before)
            addColInfo(b, col);
        for (const Step &s : c.steps)
            ASSERT_EQ(PutColWidthEngine(b.Index(), 0, s.first, s.last, s.width), 0) << c.what;
        EXPECT_EQ(colInfos(b), c.after) << c.what;
    }
}

// RoundColumnWidth rounds a width in hundredths, and ColumnWidthUnits turns the rounded value into
// the stored 16-bit width for a font of the given point size. Traced from the table: 97 gives 100
// and then 415 at 11 points, 1994 gives 2000 and 5279, and -5 becomes 25500, stored as 65439.
TEST(ColumnsRows, ColumnWidthArithmetic)
{
    struct Case {
        int hundredths, rounded;
        uint16_t stored;
    };
    const Case cases[] = {
        {843, 838, 2304}, {842, 838, 2304}, {-5, 25500, 65439}, {0, 0, 0}, {97, 100, 415}, {1994, 2000, 5279},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(RoundColumnWidth(c.hundredths), c.rounded) << c.hundredths;
        EXPECT_EQ(ColumnWidthUnits(c.rounded, 11.0), c.stored) << c.hundredths;
    }
    EXPECT_EQ(ColumnWidthUnits(838, 3.0), ColumnWidthUnits(838, 6.0)) << "small fonts count as 6 points";
}

// Each refused call has its own code: last column 256 or first column -1 is errLocate, sheet 5
// errSheetNo, handle 40 errFileHandle, and a read-only book errAction for both widths and heights.
// The list is still empty at the end, so none of them wrote a record.
TEST(ColumnsRows, ColumnWidthErrors)
{
    ScratchBook b(true);
    EXPECT_EQ(PutColWidthEngine(b.Index(), 0, 0, 256, 100), EngineCode::errLocate);
    EXPECT_EQ(PutColWidthEngine(b.Index(), 0, -1, 3, 100), EngineCode::errLocate);
    EXPECT_EQ(PutColWidthEngine(b.Index(), 5, 0, 3, 100), EngineCode::errSheetNo);
    EXPECT_EQ(PutColWidthEngine(40, 0, 0, 3, 100), EngineCode::errFileHandle);
    b.Book().readOnly = 1;
    EXPECT_EQ(PutColWidthEngine(b.Index(), 0, 0, 3, 100), EngineCode::errAction);
    EXPECT_EQ(PutRowHeightEngine(b.Index(), 0, 0, 12.0), EngineCode::errAction);
    EXPECT_TRUE(b.Sheet().ColInfoList.Empty());
}

// Heights in points become twips at offset 6 of the ROW record and option bits at offset 12, with
// the row number 7 at offset 0. From the table, 13.5 points is 270 twips, 500 is capped at 8180,
// and 0 or -3 give 0 twips with options 0x0120 instead of 0x0140.
TEST(ColumnsRows, RowHeights)
{
    struct Case {
        double points;
        uint16_t twips, options;
    };
    const Case cases[] = {
        {12.6, 250, 0x0140}, {12.9, 260, 0x0140}, {13.5, 270, 0x0140},  {0, 0, 0x0120},
        {-3, 0, 0x0120},     {500, 8180, 0x0140}, {10.03, 205, 0x0140},
    };
    for (const Case &c : cases) {
        ScratchBook b(true);
        ASSERT_EQ(PutRowHeightEngine(b.Index(), 0, 7, c.points), 0);
        const auto rows = ListRecords(b.Sheet().RowList);
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(GetU16(rows[0].data.data()), 7u);
        EXPECT_EQ(GetU16(rows[0].data.data() + 6), c.twips) << c.points;
        EXPECT_EQ(GetU16(rows[0].data.data() + 12), c.options) << c.points;
    }
    // The last row depends on the format: a BIFF5 book refuses row 16384, a BIFF8 book refuses
    // 65536 and accepts 65535.
    ScratchBook b5(false);
    EXPECT_EQ(PutRowHeightEngine(b5.Index(), 0, 16384, 12), EngineCode::errLocate);
    ScratchBook b8(true);
    EXPECT_EQ(PutRowHeightEngine(b8.Index(), 0, 65536, 12), EngineCode::errLocate);
    EXPECT_EQ(PutRowHeightEngine(b8.Index(), 0, 65535, 12), 0);
}

// Starts from a ROW record that already holds values at offsets 4, 12 and 14; setting 20 points
// must write only the height, 400 twips, and keep the rest.
TEST(ColumnsRows, ARowHeightKeepsTheRowsOwnFormat)
{
    ScratchBook b(true);
    uint8_t row[16] = {};
    wb::PutU16(row, 2);
    wb::PutU16(row + 4, 6);
    wb::PutU16(row + 12, 0x01C1);
    wb::PutU16(row + 14, 33);
    EXPECT_EQ(b.Sheet().RowList.PutCellRecord(wb::op::kRow, 16, row, 2, 0, 0, 0, 16), wb::Result::Ok);
    ASSERT_EQ(PutRowHeightEngine(b.Index(), 0, 2, 20.0), 0);
    const auto rows = ListRecords(b.Sheet().RowList);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(GetU16(rows[0].data.data() + 4), 6u);
    EXPECT_EQ(GetU16(rows[0].data.data() + 6), 400u);
    EXPECT_EQ(GetU16(rows[0].data.data() + 12), 0x01C1u);
    EXPECT_EQ(GetU16(rows[0].data.data() + 14), 33u);
    // DefaultCellXf takes the row's xf 33 in place of the default 15, but leaves an explicit 20 as
    // it is.
    EXPECT_EQ(DefaultCellXf(b.Sheet(), 15, 0, 2), 33);
    EXPECT_EQ(DefaultCellXf(b.Sheet(), 20, 0, 2), 20) << "only the default format is replaced";
}

// PutBreakEngine's kind picks the axis: 0 a column break, 1 a row break and 2 both, while the last
// argument adds (1) or removes (0). Row breaks stay sorted with duplicates dropped, removing an
// absent break changes nothing, and with kind 2 a column of -1 touches only the row axis.
TEST(ColumnsRows, PageBreaks)
{
    ScratchBook b(true);
    const int i = b.Index();
    SheetData &s = b.Sheet();
    EXPECT_EQ(PutBreakEngine(i, 0, 1, 0, 30, 1), 0);
    EXPECT_EQ(PutBreakEngine(i, 0, 1, 0, 10, 1), 0);
    EXPECT_EQ(PutBreakEngine(i, 0, 1, 0, 30, 1), 0);
    EXPECT_EQ(s.horizontalBreaks, (std::vector<int32_t>{10, 30}));
    EXPECT_EQ(PutBreakEngine(i, 0, 1, 0, 99, 0), 0);
    EXPECT_EQ(s.horizontalBreaks.size(), 2u);
    EXPECT_EQ(PutBreakEngine(i, 0, 2, 4, 50, 1), 0);
    EXPECT_EQ(s.verticalBreaks, (std::vector<int32_t>{4}));
    EXPECT_EQ(PutBreakEngine(i, 0, 2, 4, 10, 0), 0);
    EXPECT_TRUE(s.verticalBreaks.empty());
    EXPECT_EQ(s.horizontalBreaks, (std::vector<int32_t>{30, 50}));
    EXPECT_EQ(PutBreakEngine(i, 0, 2, -1, 60, 1), 0) << "-1 is no break on that axis";
    EXPECT_TRUE(s.verticalBreaks.empty());

    // Sheet 1 takes a column break at each of the 256 columns, then row breaks up to
    // kMaxRowBreaksBiff8; one more gives errParam and the count stays at the limit.
    for (int c = 0; c < 256; ++c)
        ASSERT_EQ(PutBreakEngine(i, 1, 0, c, 0, 1), 0);
    EXPECT_EQ(b.Sheet(1).verticalBreaks.size(), 256u);
    for (int r = 0; r < kMaxRowBreaksBiff8; ++r)
        ASSERT_EQ(PutBreakEngine(i, 1, 1, 0, r + 1, 1), 0);
    EXPECT_EQ(PutBreakEngine(i, 1, 1, 0, 5000, 1), EngineCode::errParam);
    EXPECT_EQ(b.Sheet(1).horizontalBreaks.size(), static_cast<size_t>(kMaxRowBreaksBiff8));

    struct Bad {
        int sheet, kind, column, row, code;
    };
    // An unknown kind, a column of -2 or 256, or row 65536 gives errParam; sheet 2 gives
    // errSheetNo.
    const Bad bad[] = {
        {0, 3, 0, 0, EngineCode::errParam},   {0, 0, -2, 0, EngineCode::errParam},
        {0, 0, 256, 0, EngineCode::errParam}, {0, 1, 0, 65536, EngineCode::errParam},
        {2, 0, 1, 1, EngineCode::errSheetNo},
    };
    for (const Bad &c : bad)
        EXPECT_EQ(PutBreakEngine(i, c.sheet, c.kind, c.column, c.row, 1), c.code);

    // A BIFF5 book has its own, lower kMaxRowBreaksBiff5 limit.
    ScratchBook b5(false);
    for (int r = 0; r < kMaxRowBreaksBiff5; ++r)
        ASSERT_EQ(PutBreakEngine(b5.Index(), 0, 1, 0, r + 1, 1), 0);
    EXPECT_EQ(PutBreakEngine(b5.Index(), 0, 1, 0, 9000, 1), EngineCode::errParam);
}

} // namespace
} // namespace KESMAR_UNITY_ID
