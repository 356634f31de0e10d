// The workbook stream as written: positions that records carry, row blocks, closing records.
#include "tests/engine/workbook/core_test_support.h"

#include "engine/workbook/api/CellValues.h"
#include "engine/workbook/api/Workbook.h"

namespace KESMAR_UNITY_ID
{
using namespace coretest;
using wb::GetU16;
using wb::GetU32;

namespace
{

// Scans the records in order and returns the first one whose stream offset equals `offset`. It
// returns nullptr when no record starts exactly there, so a position that points into the middle
// of a record fails the caller's check.
const Record *At(const std::vector<Record> &records, uint32_t offset)
{
    for (const auto &r : records)
        if (r.offset == offset)
            return &r;
    return nullptr;
}

// Builds a 16-byte ROW body: the row number at byte 0, the height at byte 6 and the option word
// 0x140 at byte 12. It files the body in the sheet's RowList as opcode 0x208, with first and last
// column 0 and the append flag off.
void PutRow(SheetData &sheet, int row, int height)
{
    uint8_t body[16] = {};
    wb::PutU16(body, uint16_t(row));
    wb::PutU16(body + 6, uint16_t(height));
    wb::PutU16(body + 12, 0x140);
    EXPECT_EQ(sheet.RowList.PutCellRecord(0x208, 16, body, row, 0, 0, 0, 16), wb::Result::Ok);
}

} // namespace

// The parameter is the book version. Version 95 is read from the "Book" stream with the BIFF5
// layouts; 97 and 2002 are read from "Workbook".
class CoreWriter : public BookTest, public ::testing::WithParamInterface<int>
{
};

TEST_P(CoreWriter, PositionsInTheStreamPointAtTheirRecords)
{
    const int version = GetParam();
    const bool biff8 = version != 95;
    const std::string path = Path("w.xls");
    const int b = CreateBookEntry(path.c_str(), 3, version);
    ASSERT_GE(b, 0);
    // Sheet 1 gets one cell in each of rows 0 to 39, at column r % 3, so it needs 40 ROW records
    // and two row blocks.
    for (int r = 0; r < 40; ++r)
        ASSERT_EQ(PutCellLong(b, 1, r % 3, r, r), 0);
    for (int i = 0; i < 10; ++i)
        ASSERT_EQ(PutCellString(b, 0, 0, i, ("text" + std::to_string(i)).c_str()), 0);
    PutRow(BookAt(b)->sheets[1], 5, 270); // before the last cell row, default height: no ROW
    PutRow(BookAt(b)->sheets[2], 3, 270); // a sheet without cells writes its rows as they are
    BookAt(b)->activeSheet = 1;
    ASSERT_EQ(WriteBook(b), 0);

    const auto records = Records(ReadStream(path, biff8 ? "Workbook" : "Book"));
    ASSERT_FALSE(records.empty());
    // Each BOUNDSHEET (0x85) body starts with the stream position of its sheet's BOF, so the
    // book's three sheets give three positions.
    std::vector<uint32_t> bofs;
    for (const auto &r : records)
        if (r.opcode == 0x85)
            bofs.push_back(GetU32(r.body.data()));
    ASSERT_EQ(bofs.size(), 3u);
    int sheet = 0;
    // Each position must land exactly on a record start, and that record must be a BOF (0x809)
    // with type word 0x10. The loops below count sheets with the same test.
    for (uint32_t offset : bofs) {
        const Record *bof = At(records, offset);
        ASSERT_NE(bof, nullptr) << "BOUNDSHEET " << sheet;
        EXPECT_EQ(bof->opcode, 0x809);
        EXPECT_EQ(GetU16(bof->body.data() + 2), 0x10);
        ++sheet;
    }
    // Sheet 1: 40 rows make two blocks; INDEX lists each DBCELL, each DBCELL its first ROW.
    const Record *index = nullptr;
    // Records are in stream order, so the first 0x20B after sheet 1's BOF is that sheet's INDEX.
    for (const auto &r : records)
        if (r.offset > bofs[1] && r.opcode == 0x20B) {
            index = &r;
            break;
        }
    ASSERT_NE(index, nullptr);
    // The DBCELL positions follow a 16-byte head in BIFF8 and a 12-byte head in BIFF5, at 4 bytes
    // each. Two blocks give head + 8.
    const size_t head = biff8 ? 16 : 12;
    ASSERT_EQ(index->body.size(), head + 8);
    const int rowCounts[2] = {32, 8};
    for (int k = 0; k < 2; ++k) {
        const uint32_t at = GetU32(index->body.data() + head + 4 * k);
        const Record *dbcell = At(records, at);
        ASSERT_NE(dbcell, nullptr) << k;
        EXPECT_EQ(dbcell->opcode, 0xD7);
        // A DBCELL holds a 4-byte offset plus 2 bytes per row of its block: 4 + 64 = 68 for the
        // first block and 4 + 16 = 20 for the second.
        EXPECT_EQ(dbcell->body.size(), size_t(4 + 2 * rowCounts[k]));
        // The DBCELL's first word is its distance back to the block's first ROW. Subtracting it
        // must land on the ROW for row 0, then on the ROW for row 32.
        const Record *firstRow = At(records, at - GetU32(dbcell->body.data()));
        ASSERT_NE(firstRow, nullptr);
        EXPECT_EQ(firstRow->opcode, 0x208);
        EXPECT_EQ(GetU16(firstRow->body.data()), k * 32);
    }
    // Sheet 1 must keep exactly 40 ROW records, so the row put at 5 adds none. Sheet 2 has no
    // cells and writes its single put row.
    int rowsOfSheet1 = 0, rowsOfSheet2 = 0;
    for (const auto &r : records) {
        if (r.opcode != 0x208)
            continue;
        if (r.offset > bofs[1] && r.offset < bofs[2])
            ++rowsOfSheet1;
        if (r.offset > bofs[2])
            ++rowsOfSheet2;
    }
    EXPECT_EQ(rowsOfSheet1, 40);
    EXPECT_EQ(rowsOfSheet2, 1);

    // Only the active sheet is selected; its default selection is A1, the others' A2.
    sheet = -1;
    for (const auto &r : records) {
        if (r.opcode == 0x809 && GetU16(r.body.data() + 2) == 0x10)
            ++sheet;
        if (r.opcode == 0x23E) {
            EXPECT_EQ((GetU16(r.body.data()) & 0x600) != 0, sheet == 1) << sheet;
        }
    }
    // Each 0x13D body lists the three sheets' ids in order. The first id is expected to be 1 in
    // BIFF8 and 0 in BIFF5.
    const int tabFirst = biff8 ? 1 : 0;
    for (const auto &r : records)
        if (r.opcode == 0x13D) {
            for (int i = 0; i < 3; ++i)
                EXPECT_EQ(GetU16(r.body.data() + 2 * i), tabFirst + i);
        }
    if (biff8) {
        EXPECT_EQ(CountOf(records, 0xFC), 1);
        for (const auto &r : records)
            if (r.opcode == 0xFF) {
                EXPECT_EQ(r.body.size(), 330u) << "10 strings, 8 a bucket";
            }
        for (const auto &r : records)
            if (r.opcode == 0x1C1) {
                EXPECT_EQ(GetU32(r.body.data() + 4), 101716u);
            }
        // The 0x1C1 record, carrying 101716 at offset 4, appears only when the version is 2002.
        EXPECT_EQ(CountOf(records, 0x1C1), version == 2002 ? 1 : 0);
    } else {
        EXPECT_EQ(CountOf(records, 0xFC), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Versions, CoreWriter, ::testing::Values(95, 97, 2002));

class CoreWriterBook : public BookTest
{
};

// sheetOptions = 1 marks a sheet hidden. With no visible sheet from the active one onward,
// WriteBook refuses with -1. With a visible sheet after the hidden active one, the selection moves
// to that sheet.
TEST_F(CoreWriterBook, HiddenActiveSheetPassesTheRole)
{
    const int b = CreateBookEntry(Path("h.xls").c_str(), 3, 97);
    BookData *book = BookAt(b);
    book->activeSheet = 2;
    book->sheets[2].sheetOptions = 1;
    EXPECT_EQ(WriteBook(b), -1) << "the active sheet and all after it are hidden";
    ASSERT_EQ(BookAt(b), book) << "the book stays open";
    EXPECT_TRUE(book->sheets[0].LinkList.Empty()) << "nothing was added for the refused write";
    book->activeSheet = 1;
    book->sheets[1].sheetOptions = 1;
    book->sheets[2].sheetOptions = 0;
    // Here sheet 1 is active and hidden while sheet 2 is visible, so this write succeeds.
    ASSERT_EQ(WriteBook(b), 0);
    const auto records = Records(ReadStream(Path("h.xls"), "Workbook"));
    int sheet = -1;
    for (const auto &r : records) {
        if (r.opcode == 0x809 && GetU16(r.body.data() + 2) == 0x10)
            ++sheet;
        if (r.opcode == 0x23E) {
            EXPECT_EQ((GetU16(r.body.data()) & 0x600) != 0, sheet == 2) << sheet;
        }
    }
}

// A BIFF5 book with two sheets where only margins[2] of sheet 1 is changed. Exactly one 0x28
// record is expected and no 0x26, 0x27 or 0x29, so margins left at their defaults write nothing.
TEST_F(CoreWriterBook, DefaultMarginsWriteNoMarginRecords)
{
    const int b = CreateBookEntry(Path("m.xls").c_str(), 2, 95);
    BookAt(b)->sheets[1].margins[2] = 1.0;
    ASSERT_EQ(WriteBook(b), 0);
    const auto records = Records(ReadStream(Path("m.xls"), "Book"));
    EXPECT_EQ(CountOf(records, 0x26) + CountOf(records, 0x27) + CountOf(records, 0x29), 0);
    EXPECT_EQ(CountOf(records, 0x28), 1);
}
} // namespace KESMAR_UNITY_ID
