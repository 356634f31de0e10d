/*
 * Tests for writing values into cells of a scratch book, checking the stored records in the
 * sheet's cell list and the shared strings. Integers become RK records within 30 signed bits and
 * 8-byte Number records beyond. -0 and NaN are stored as +0. Texts go to the shared string table
 * in BIFF8, and to Label records cut to 255 bytes in BIFF5. A value written over a formatted cell,
 * a blank run, or a row or column format takes that format. Writes in any order leave one record
 * per cell, sorted by row and then column. Bad positions, sheets and handles return error codes.
 */
#include "engine/workbook/api/CellValues.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "engine/workbook/CellRecords.h"
#include "engine/workbook/api/CellFormats.h"
#include "engine/workbook/api/EngineErrors.h"
#include "tests/engine/workbook/attrs_scratch_book.h"

namespace KESMAR_UNITY_ID
{
using namespace wb;

namespace
{

using wb::GetU16;
using wb::GetU32;

// Returns the XF index of the cell's record on `sheet`, or -1 when the cell has no record.
int xfOfCell(ScratchBook &b, int column, int row, int sheet = 0)
{
    const uint8_t *field = FindCellXf(b.Sheet(sheet), column, row);
    return field ? GetU16(field) : -1;
}

// The bold font is found or added in `b` itself, so the request is valid only in that book.
XfRequest boldRequest(ScratchBook &b)
{
    XfRequest r;
    ResetXfRequest(&r);
    r.font = static_cast<int16_t>(FindOrAddFont(b.Index(), nullptr, -1.0, 0, kFontBold, 0));
    return r;
}

// RK stores value << 2 with flag 2, so only -2^29..2^29-1 fit: 536870911 becomes 0x7FFFFFFC | 2 =
// 0x7FFFFFFE, and -2^29 becomes 0x80000002. One step past either end needs a Number record.
TEST(CellValues, IntegersBecomeRkWithinRangeAndNumbersBeyond)
{
    struct Case {
        int32_t value;
        uint16_t opcode;
        uint32_t rk;
        double number;
    };
    const Case cases[] = {
        {536870911, wb::op::kRk, 0x7FFFFFFEu, 0},
        {536870912, wb::op::kNumber, 0, 536870912.0},
        {-536870912, wb::op::kRk, 0x80000002u, 0},
        {-536870913, wb::op::kNumber, 0, -536870913.0},
        {0, wb::op::kRk, 2u, 0},
    };
    for (const Case &c : cases) {
        ScratchBook b(true);
        ASSERT_EQ(PutCellLong(b.Index(), 0, 1, 1, c.value), 0);
        const auto cells = ListRecords(b.Sheet().CellList);
        ASSERT_EQ(cells.size(), 1u);
        EXPECT_EQ(cells[0].opcode, c.opcode) << c.value;
        if (c.opcode == wb::op::kRk)
            EXPECT_EQ(GetU32(cells[0].data.data() + 6), c.rk);
        else
            EXPECT_EQ(wb::GetDouble(cells[0].data.data() + 6), c.number);
    }
}

// Both are written as a Number record whose 8 value bytes are all zero.
TEST(CellValues, NegativeZeroAndNanAreStoredAsPlusZero)
{
    for (double v : {-0.0, std::numeric_limits<double>::quiet_NaN()}) {
        ScratchBook b(true);
        ASSERT_EQ(PutCellDouble(b.Index(), 0, 0, 0, v), 0);
        const auto cells = ListRecords(b.Sheet().CellList);
        ASSERT_EQ(cells.size(), 1u);
        EXPECT_EQ(cells[0].opcode, wb::op::kNumber);
        const std::vector<uint8_t> zero(8, 0);
        EXPECT_EQ(std::vector<uint8_t>(cells[0].data.begin() + 6, cells[0].data.end()), zero);
    }
}

// A leading apostrophe is dropped. BIFF8 keeps all 300 characters in the string table. BIFF5 cuts
// at 255 bytes, one fewer when a two-byte character would span bytes 254 and 255.
TEST(CellValues, TextsGoToSharedStringsInBiff8AndLabelsInBiff5)
{
    const std::string long300(300, 'x');
    const std::string japaneseAtCut = std::string(254, 'a') + "\x82\xa0"; // あ would straddle byte 255
    struct Case {
        bool biff8;
        std::string text;
        std::string stored;
    };
    const Case cases[] = {
        {true, "'0123", "0123"},
        {false, "'0123", "0123"},
        {true, long300, long300},
        {false, long300, std::string(255, 'x')},
        {false, japaneseAtCut, std::string(254, 'a')},
    };
    for (const Case &c : cases) {
        ScratchBook b(c.biff8);
        ASSERT_EQ(PutCellString(b.Index(), 0, 2, 3, c.text.c_str()), 0);
        const auto cells = ListRecords(b.Sheet().CellList);
        ASSERT_EQ(cells.size(), 1u);
        // The record's string index must be the table's last one. The table is then finished, and
        // its SST records are decoded into a new table so the stored text can be read back.
        if (c.biff8) {
            ASSERT_EQ(cells[0].opcode, wb::op::kLabelSst);
            StringTable &strings = *b.Book().file->strings;
            EXPECT_EQ(GetU32(cells[0].data.data() + 6), static_cast<uint32_t>(strings.LastIndex()));
            StringTable reader;
            EXPECT_EQ(strings.FinishForWrite(), wb::Result::Ok);
            for (const RecordEntry *e = strings.SstList().First(); e; e = e->next)
                EXPECT_EQ(reader.AddChunk(e->Data(), e->length), wb::Result::Ok);
            ASSERT_EQ(reader.Decode(), wb::Result::Ok);
            char buf[400];
            int copied = 0;
            ASSERT_EQ(reader.GetText(0, buf, sizeof buf, copied), wb::Result::Ok);
            EXPECT_EQ(std::string(buf), c.stored);
        } else {
            ASSERT_EQ(cells[0].opcode, wb::op::kLabel);
            const int n = GetU16(cells[0].data.data() + 6);
            EXPECT_EQ(std::string(cells[0].data.begin() + 8, cells[0].data.begin() + 8 + n), c.stored);
        }
    }
}

// Only the book whose file names are marked used, with temporary 0, blanks "**" texts while
// template mode is on. The other book stores its text, and after the mode is off the filled book
// does too. The names are reset afterwards.
TEST(CellValues, MarkerTextsAreBlankedOnlyInTheBookFilledFromATemplate)
{
    ScratchBook filled(true);
    ScratchBook other(true);
    const XfRequest bold = boldRequest(filled);
    ASSERT_EQ(ApplyXfToCell(filled.Index(), 0, 4, 4, &bold), 0);
    const int formatted = xfOfCell(filled, 4, 4);
    ASSERT_GE(formatted, 21);

    FileNamesAt(filled.Index()).used = true;
    FileNamesAt(filled.Index()).temporary = 0;
    SetTemplateFillMode(true);
    EXPECT_EQ(PutCellString(filled.Index(), 0, 4, 4, "**name"), 0);
    EXPECT_EQ(PutCellString(other.Index(), 0, 4, 4, "**name"), 0);
    SetTemplateFillMode(false);
    EXPECT_EQ(PutCellString(filled.Index(), 0, 5, 5, "**kept"), 0);
    FileNamesAt(filled.Index()) = BookFileNames{};

    const auto cells = ListRecords(filled.Sheet().CellList);
    ASSERT_EQ(cells.size(), 2u);
    EXPECT_EQ(cells[0].opcode, wb::op::kBlank);
    EXPECT_EQ(GetU16(cells[0].data.data() + 4), formatted) << "the blank keeps the cell's format";
    EXPECT_EQ(cells[1].opcode, wb::op::kLabelSst);
    EXPECT_EQ(ListRecords(other.Sheet().CellList)[0].opcode, wb::op::kLabelSst)
        << "no leak into another book";
}

// Bold on columns 2..6 of row 7 makes one MulBlank. A number at column 4 splits it into 2..3, the
// RK and 5..6, and all five cells keep the XF.
TEST(CellValues, AValueInsideABlankRunReplacesOnlyItsCellAndKeepsItsFormat)
{
    ScratchBook b(true);
    const XfRequest bold = boldRequest(b);
    ASSERT_EQ(ApplyXfToRange(b.Index(), 0, 2, 7, 6, 7, &bold), 0);
    auto cells = ListRecords(b.Sheet().CellList);
    ASSERT_EQ(cells.size(), 1u);
    ASSERT_EQ(cells[0].opcode, wb::op::kMulBlank);
    const int xf = GetU16(cells[0].data.data() + 4);

    ASSERT_EQ(PutCellLong(b.Index(), 0, 4, 7, 42), 0);
    cells = ListRecords(b.Sheet().CellList);
    ASSERT_EQ(cells.size(), 3u);
    EXPECT_EQ(cells[0].opcode, wb::op::kMulBlank);
    EXPECT_EQ(cells[0].lastColumn, 3);
    EXPECT_EQ(cells[1].opcode, wb::op::kRk);
    EXPECT_EQ(GetU16(cells[1].data.data() + 4), xf);
    EXPECT_EQ(cells[2].opcode, wb::op::kMulBlank);
    EXPECT_EQ(cells[2].firstColumn, 5);
    for (int c = 2; c <= 6; ++c)
        EXPECT_EQ(xfOfCell(b, c, 7), xf) << c;
}

// A null text writes a 6-byte Blank. Over the formatted cell it keeps that cell's XF, not the 15
// passed; on an empty cell it takes 15.
TEST(CellValues, ANullTextBlanksTheCellAndKeepsItsFormat)
{
    ScratchBook b(true);
    const XfRequest bold = boldRequest(b);
    ASSERT_EQ(PutCellDouble(b.Index(), 0, 1, 1, 2.5), 0);
    ASSERT_EQ(ApplyXfToCell(b.Index(), 0, 1, 1, &bold), 0);
    const int formatted = xfOfCell(b, 1, 1);
    ASSERT_EQ(PutStringCell(b.Index(), 0, 1, 1, nullptr, 15), 0);
    ASSERT_EQ(PutCellString(b.Index(), 0, 2, 1, nullptr), 0);
    const auto cells = ListRecords(b.Sheet().CellList);
    ASSERT_EQ(cells.size(), 2u);
    EXPECT_EQ(cells[0].opcode, wb::op::kBlank);
    EXPECT_EQ(cells[0].data.size(), 6u);
    EXPECT_EQ(GetU16(cells[0].data.data() + 4), formatted);
    EXPECT_EQ(cells[1].opcode, wb::op::kBlank);
    EXPECT_EQ(GetU16(cells[1].data.data() + 4), 15u);
}

// A Row record for row 3 with XF 300, and a ColInfo record for columns 8..9 with XF 40. A new cell
// takes the row's format first, then the column's, else XF 15.
TEST(CellValues, NewCellsTakeTheFormatOfTheirRowOrColumn)
{
    ScratchBook b(true);
    SheetData &s = b.Sheet();
    uint8_t row[16] = {};
    wb::PutU16(row, 3);
    wb::PutU16(row + 12, 0x0180);
    wb::PutU16(row + 14, 300);
    EXPECT_EQ(s.RowList.PutCellRecord(wb::op::kRow, 16, row, 3, 0, 0, 0, 16), wb::Result::Ok);
    uint8_t col[12] = {};
    wb::PutU16(col, 8);
    wb::PutU16(col + 2, 9);
    wb::PutU16(col + 6, 40);
    EXPECT_EQ(s.ColInfoList.PutCellRecord(wb::op::kColInfo, 12, col, 0, 8, 9, 0, 12), wb::Result::Ok);

    ASSERT_EQ(PutCellLong(b.Index(), 0, 1, 3, 1), 0);
    ASSERT_EQ(PutCellLong(b.Index(), 0, 9, 5, 1), 0);
    ASSERT_EQ(PutCellLong(b.Index(), 0, 1, 5, 1), 0);
    EXPECT_EQ(xfOfCell(b, 1, 3), 300) << "a row format beyond XF 255 is kept whole";
    EXPECT_EQ(xfOfCell(b, 9, 5), 40);
    EXPECT_EQ(xfOfCell(b, 1, 5), 15);
}

// (5,5) is written twice, so 6 writes leave 5 records, each keyed row*256+column strictly above
// the one before.
TEST(CellValues, WritesInAnyOrderKeepOneSortedRecordPerCell)
{
    ScratchBook b(false);
    const int positions[][2] = {{5, 5}, {0, 0}, {3, 2}, {5, 5}, {200, 2}, {0, 9}};
    for (const auto &p : positions)
        ASSERT_EQ(PutCellDouble(b.Index(), 0, p[0], p[1], p[0] + 0.5), 0);
    const auto cells = ListRecords(b.Sheet().CellList);
    ASSERT_EQ(cells.size(), 5u);
    for (size_t i = 1; i < cells.size(); ++i)
        EXPECT_LT(cells[i - 1].row * 256 + cells[i - 1].firstColumn,
                  cells[i].row * 256 + cells[i].firstColumn);
}

// BIFF5 rows stop before 16384; BIFF8 allows 65535 but not 65536. Columns run 0..255, only sheets
// 0 and 1 exist, and handles 32 and -1 are refused. Each check holds for longs, texts and
// formulas.
TEST(CellValues, PositionAndBookErrors)
{
    ScratchBook b5(false);
    ScratchBook b8(true);
    struct Case {
        int book, sheet, column, row, code;
    };
    const Case cases[] = {
        {b5.Index(), 0, 0, 16384, EngineCode::errLocate},
        {b8.Index(), 0, 0, 65536, EngineCode::errLocate},
        {b8.Index(), 0, 0, 65535, 0},
        {b8.Index(), 0, 256, 0, EngineCode::errLocate},
        {b8.Index(), 0, -1, 0, EngineCode::errLocate},
        {b8.Index(), 2, 0, 0, EngineCode::errSheetNo},
        {32, 0, 0, 0, EngineCode::errFileHandle},
        {-1, 0, 0, 0, EngineCode::errFileHandle},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(PutCellLong(c.book, c.sheet, c.column, c.row, 1), c.code);
        EXPECT_EQ(PutCellString(c.book, c.sheet, c.column, c.row, "t"), c.code);
        EXPECT_EQ(PutCellFormula(c.book, c.sheet, c.column, c.row, "=1"), c.code);
    }
    // FindFreeSlot gives a handle with no book open, which is errNotOpen rather than
    // errFileHandle.
    int empty = FindFreeSlot();
    EXPECT_EQ(PutCellDouble(empty, 0, 0, 0, 1.0), EngineCode::errNotOpen);
}

// "=1+" fails to compile and writes nothing. The good formula's record is 22 fixed bytes plus the
// token length held at offset 20.
TEST(CellValues, FormulasAreCompiledIntoFormulaRecords)
{
    ScratchBook b(true);
    ASSERT_EQ(PutCellFormula(b.Index(), 0, 1, 1, "=1+2"), 0);
    EXPECT_EQ(PutCellFormula(b.Index(), 0, 2, 1, "=1+"), EngineCode::errFunction);
    const auto cells = ListRecords(b.Sheet().CellList);
    ASSERT_EQ(cells.size(), 1u);
    EXPECT_EQ(cells[0].opcode, wb::op::kFormula);
    EXPECT_EQ(GetU16(cells[0].data.data() + 14), 3u);
    const unsigned cce = GetU16(cells[0].data.data() + 20);
    EXPECT_GT(cce, 0u);
    EXPECT_EQ(cells[0].data.size(), 22u + cce);
}

} // namespace
} // namespace KESMAR_UNITY_ID
