/*
 * Tests for the cell-format calls on a scratch book, checking the results in the sheet's cell
 * list, the book's XF lists and the merge buffer. Applying a format request to a cell or range
 * merges it into the cell's current attributes. Equal results share one XF, appended after the
 * book's 21 built-in ones. Ranges create blank records where there are no cells, keep existing
 * values, and take their corners in either order. Bad positions, sheets, handles or requests
 * return an error code and leave the sheet and the XF lists unchanged.
 */
#include "engine/workbook/api/CellFormats.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/workbook/CellRecords.h"
#include "engine/workbook/XfTable.h"
#include "engine/workbook/api/CellValues.h"
#include "engine/workbook/api/EngineErrors.h"
#include "tests/engine/workbook/attrs_scratch_book.h"

namespace KESMAR_UNITY_ID
{
using namespace wb;

namespace
{

using wb::GetU16;

// A request reset by ResetXfRequest, so a test sets only the fields it means to change.
XfRequest request()
{
    XfRequest r;
    ResetXfRequest(&r);
    return r;
}

// Returns the cell's XF index read from its record, or -1 when the cell has no record.
int xfOf(ScratchBook &b, int column, int row)
{
    const uint8_t *field = FindCellXf(b.Sheet(), column, row);
    return field ? GetU16(field) : -1;
}

XfAttr attrOf(ScratchBook &b, int column, int row)
{
    return GetXfAttrOf(b.Book(), xfOf(b, column, row));
}

// A new book holds 21 XFs, so the first added one is index 21. Applying bold to a second cell, and
// again to the first, reuses it: one XfAttr and 22 XFs in all. Cell (1,1) sorts before (3,3), so
// record 1 is the number.
TEST(CellFormats, EqualRequestsShareOneXf)
{
    ScratchBook b(true);
    XfRequest bold = request();
    bold.font = static_cast<int16_t>(FindOrAddFont(b.Index(), nullptr, -1.0, 0, kFontBold, 0));
    ASSERT_EQ(ApplyXfToCell(b.Index(), 0, 1, 1, &bold), 0);
    ASSERT_EQ(PutCellLong(b.Index(), 0, 3, 3, 7), 0);
    ASSERT_EQ(ApplyXfToCell(b.Index(), 0, 3, 3, &bold), 0);
    ASSERT_EQ(ApplyXfToCell(b.Index(), 0, 1, 1, &bold), 0);
    EXPECT_EQ(xfOf(b, 1, 1), 21);
    EXPECT_EQ(xfOf(b, 3, 3), 21);
    EXPECT_EQ(b.Book().XfAttrList.Count(), 1);
    EXPECT_EQ(b.Book().XfList.Count(), 22);
    EXPECT_EQ(ListRecords(b.Sheet().CellList)[1].opcode, wb::op::kRk) << "the value stays";
}

// After unlocking, a fill request that leaves the lock field untouched keeps the cell unlocked. A
// background colour alone still yields pattern 1.
TEST(CellFormats, AnUnchangedLockKeepsTheCellsLock)
{
    ScratchBook b(true);
    XfRequest unlock = request();
    unlock.locked = 0;
    ASSERT_EQ(ApplyXfToCell(b.Index(), 0, 0, 0, &unlock), 0);
    EXPECT_EQ(attrOf(b, 0, 0).locked, 0);

    XfRequest fill = request();
    fill.backColor = 10;
    ASSERT_EQ(ApplyXfToCell(b.Index(), 0, 0, 0, &fill), 0);
    EXPECT_EQ(attrOf(b, 0, 0).locked, 0);
    EXPECT_EQ(attrOf(b, 0, 0).pattern, 1);

    XfRequest lock = request();
    lock.locked = 1;
    ASSERT_EQ(ApplyXfToCell(b.Index(), 0, 0, 0, &lock), 0);
    EXPECT_EQ(attrOf(b, 0, 0).locked, 1);
}

// The value's XF has right alignment on default attributes. Stored with a positive index it is
// merged with the cell's bold XF. Stored with a negative index, the cell ends up with rightXf
// itself, and nothing is merged.
TEST(CellFormats, ValueWithItsOwnXfIsMergedIntoTheCellsFormat)
{
    ScratchBook b(true);
    XfRequest bold = request();
    bold.font = static_cast<int16_t>(FindOrAddFont(b.Index(), nullptr, -1.0, 0, kFontBold, 0));
    ASSERT_EQ(ApplyXfToCell(b.Index(), 0, 2, 2, &bold), 0);
    XfRequest right = request();
    right.hAlign = 3;
    const int rightXf = MergeXfRequest(b.Book(), DefaultXfAttr(FlavourOf(b.Book())), right, 0);
    ASSERT_GE(rightXf, 21);
    ASSERT_EQ(PutLongCell(b.Index(), 0, 2, 2, 5, rightXf), 0);
    const XfAttr a = attrOf(b, 2, 2);
    EXPECT_EQ(a.hAlign, 3);
    EXPECT_EQ(a.font, bold.font) << "a font of 0 in the value's XF leaves the cell's font";
    ASSERT_EQ(PutLongCell(b.Index(), 0, 2, 2, 5, -rightXf), 0);
    EXPECT_EQ(xfOf(b, 2, 2), rightXf) << "a negative XF is stored as it is";
}

// Corners are given in either order. Case 1 covers rows 2..4 and columns 1..5: one MulBlank per
// row, usedMin 2*256+1 = 513 and usedMax 4*256+5 = 1029. Case 2 is the single column 3 over rows
// 7..9, so each row gets a plain Blank.
TEST(CellFormats, RangesOverEmptyRowsGetOneRecordPerRow)
{
    struct Case {
        int column1, row1, column2, row2;
        uint16_t opcode;
        size_t records;
    };
    const Case cases[] = {{5, 2, 1, 4, wb::op::kMulBlank, 3}, {3, 9, 3, 7, wb::op::kBlank, 3}};
    for (const Case &c : cases) {
        ScratchBook b(true);
        XfRequest r = request();
        r.wrap = 1;
        ASSERT_EQ(ApplyXfToRange(b.Index(), 0, c.column1, c.row1, c.column2, c.row2, &r), 0);
        const auto cells = ListRecords(b.Sheet().CellList);
        ASSERT_EQ(cells.size(), c.records);
        for (const ListedRecord &rec : cells)
            EXPECT_EQ(rec.opcode, c.opcode);
        EXPECT_EQ(b.Sheet().usedMin, std::min(c.row1, c.row2) * 256 + std::min(c.column1, c.column2));
        EXPECT_EQ(b.Sheet().usedMax, std::max(c.row1, c.row2) * 256 + std::max(c.column1, c.column2));
    }
}

// The hand-built BoolErr record sits at row 4, column 2 with value 1, and the text is at column 4.
// Formatting columns 0..5 of row 4 fills the gaps around them: MulBlank for 0..1, Blank for 3 and
// for 5.
TEST(CellFormats, RangesKeepEveryExistingCellAndFillTheGaps)
{
    ScratchBook b(true);
    uint8_t boolErr[8] = {};
    wb::PutU16(boolErr, 4);
    wb::PutU16(boolErr + 2, 2);
    wb::PutU16(boolErr + 4, 15);
    boolErr[6] = 1;
    EXPECT_EQ(b.Sheet().CellList.PutCellRecord(wb::op::kBoolErr, 8, boolErr, 4, 2, 2, 0, 8), wb::Result::Ok);
    b.Sheet().WidenUsedRange(4, 2);
    ASSERT_EQ(PutCellString(b.Index(), 0, 4, 4, "text"), 0);

    XfRequest r = request();
    r.vAlign = 0;
    ASSERT_EQ(ApplyXfToRange(b.Index(), 0, 0, 4, 5, 4, &r), 0);
    const auto cells = ListRecords(b.Sheet().CellList);
    std::vector<uint16_t> opcodes;
    for (const ListedRecord &c : cells)
        opcodes.push_back(c.opcode);
    EXPECT_EQ(opcodes, (std::vector<uint16_t>{wb::op::kMulBlank, wb::op::kBoolErr, wb::op::kBlank,
                                              wb::op::kLabelSst, wb::op::kBlank}));
    EXPECT_EQ(cells[1].data[6], 1) << "the boolean keeps its value";
    for (int c = 0; c <= 5; ++c)
        EXPECT_EQ(attrOf(b, c, 4).vAlign, 0) << c;
}

// Corners (3,3) and (1,1) give the box of columns and rows 1..3. Only edge cells get borders, each
// on its outer sides; the expectations read 0x0A02 as style 2 in colour 10.
TEST(CellFormats, BoxOutlineDrawsOnlyTheEdges)
{
    ScratchBook b(true);
    ASSERT_EQ(PutBoxOutline(b.Index(), 0, 3, 3, 1, 1, 0x0A02), 0);
    EXPECT_EQ(xfOf(b, 2, 2), -1) << "the middle cell gets nothing";
    struct Case {
        int column, row;
        bool top, bottom, left, right;
    };
    const Case cases[] = {{1, 1, true, false, true, false},
                          {2, 1, true, false, false, false},
                          {3, 3, false, true, false, true},
                          {1, 2, false, false, true, false}};
    for (const Case &c : cases) {
        const XfAttr a = attrOf(b, c.column, c.row);
        EXPECT_EQ(a.topStyle == 2, c.top) << c.column << "," << c.row;
        EXPECT_EQ(a.bottomStyle == 2, c.bottom);
        EXPECT_EQ(a.leftStyle == 2, c.left);
        EXPECT_EQ(a.rightStyle == 2, c.right);
        if (c.top) {
            EXPECT_EQ(a.topColor, 10);
        }
    }

    // A one-cell box gets all four sides at style 1. BIFF5 rows stop below 16384, so that row is
    // refused.
    ScratchBook single(false);
    ASSERT_EQ(PutBoxOutline(single.Index(), 0, 4, 4, 4, 4, 0x0001), 0);
    const XfAttr a = attrOf(single, 4, 4);
    EXPECT_EQ(a.topStyle + a.bottomStyle + a.leftStyle + a.rightStyle, 4);
    EXPECT_EQ(a.topColor, 64) << "no colour given: automatic";
    EXPECT_EQ(PutBoxOutline(single.Index(), 0, 0, 0, 0, 16384, 1), EngineCode::errLocate);
}

// 1025 ranges at rows 0, 2, ..., 2048. The repeat of 2048 adds nothing. One record is flushed with
// 1024 ranges: 2 + 8*1024 = 8194 bytes, the last starting at row 2046. The 1025th range stays in
// the buffer as count 1, first row 2048 and last column 1.
TEST(CellFormats, MergedRangesGoOutInRecordsOf1024)
{
    ScratchBook b(true);
    XfRequest merge = request();
    merge.merge = 1;
    for (int i = 0; i < 1025; ++i)
        ASSERT_EQ(ApplyXfToRange(b.Index(), 0, 0, 2 * i, 1, 2 * i, &merge), 0);
    ASSERT_EQ(ApplyXfToRange(b.Index(), 0, 0, 2048, 1, 2048, &merge), 0) << "the same range again";
    const auto flushed = ListRecords(b.Sheet().MergeList);
    ASSERT_EQ(flushed.size(), 1u);
    EXPECT_EQ(flushed[0].data.size(), 8194u);
    EXPECT_EQ(GetU16(flushed[0].data.data()), 1024u);
    EXPECT_EQ(GetU16(flushed[0].data.data() + 2 + 8 * 1023), 2046u);
    EXPECT_EQ(b.Sheet().mergeCount, 1);
    const uint8_t *held = b.Sheet().mergeBuffer.data();
    EXPECT_EQ(GetU16(held), 1u);
    EXPECT_EQ(GetU16(held + 2), 2048u);
    EXPECT_EQ(GetU16(held + 8), 1u);
}

// Both BIFF8 and BIFF5 books start with 21 XFs and 6 styles; XF 15 is 20 bytes in BIFF8 and 16 in
// BIFF5.
TEST(CellFormats, DefaultRecordsOfANewBook)
{
    for (bool biff8 : {true, false}) {
        ScratchBook b(biff8);
        EXPECT_EQ(b.Book().XfList.Count(), 21);
        EXPECT_EQ(b.Book().StyleList.Count(), 6);
        const auto xfs = ListRecords(b.Book().XfList);
        EXPECT_EQ(xfs[15].data.size(), biff8 ? 20u : 16u);
        EXPECT_EQ(GetU16(xfs[15].data.data() + 4), 1u);
    }
}

// Column 256, sheet 3, row 65536, handle 33 and a null request each fail before writing, so no
// cell record and no XfAttr is left.
TEST(CellFormats, ErrorsLeaveTheSheetAlone)
{
    ScratchBook b(true);
    XfRequest r = request();
    r.font = 5;
    EXPECT_EQ(ApplyXfToCell(b.Index(), 0, 256, 0, &r), EngineCode::errLocate);
    EXPECT_EQ(ApplyXfToCell(b.Index(), 3, 0, 0, &r), EngineCode::errSheetNo);
    EXPECT_EQ(ApplyXfToRange(b.Index(), 0, 0, 0, 3, 65536, &r), EngineCode::errLocate);
    EXPECT_EQ(ApplyXfToRange(33, 0, 0, 0, 3, 3, &r), EngineCode::errFileHandle);
    EXPECT_EQ(ApplyXfToCell(b.Index(), 0, 0, 0, nullptr), EngineCode::errParam);
    EXPECT_TRUE(b.Sheet().CellList.Empty());
    EXPECT_EQ(b.Book().XfAttrList.Count(), 0);
}

} // namespace
} // namespace KESMAR_UNITY_ID
