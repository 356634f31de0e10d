// Record lists: plain appends, keyed puts that replace or insert, and splitting cell runs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/workbook/EngineTypes.h"
#include "engine/workbook/RecordList.h"

namespace KESMAR_UNITY_ID
{
using namespace wb;

using wb::GetU16;
using wb::PutU16;

namespace
{

// "opcode:first-last" for every entry, e.g. "BE:3-4 203:5-5".
std::string Layout(const RecordList &list)
{
    // Opcodes print in hex and columns in decimal; the walk goes from First along next to the end.
    std::string s;
    for (RecordEntry *e = list.First(); e; e = e->next) {
        char buf[32];
        // Only entries after the first get a leading space.
        std::snprintf(buf, sizeof buf, "%s%X:%d-%d", s.empty() ? "" : " ", e->opcode, e->FirstColumn(),
                      e->LastColumn());
        s += buf;
    }
    return s;
}

int32_t SumOfSizes(const RecordList &list)
{
    // Each entry counts as its body length plus a 4-byte header. Tests compare this sum with
    // TotalSize, which the list keeps as it goes.
    int32_t n = 0;
    for (RecordEntry *e = list.First(); e; e = e->next)
        n += e->length + 4;
    return n;
}

// A MULBLANK (XF = 100 + column) or MULRK (XF as above, RK = column) over columns first..last.
std::vector<uint8_t> MakeRun(bool rk, int row, int first, int last)
{
    // Each column takes 2 bytes in a MULBLANK (its XF) and 6 in a MULRK (XF plus a 4-byte RK). The
    // body is row and first column, the per-column entries, then the last column: columns 3..7 of
    // a MULBLANK give 6 + 5*2 = 16 bytes.
    const int width = rk ? 6 : 2;
    std::vector<uint8_t> b(size_t(6 + (last - first + 1) * width));
    PutU16(b.data(), uint16_t(row));
    PutU16(b.data() + 2, uint16_t(first));
    for (int c = first; c <= last; ++c) {
        // Per-column entries start at offset 4, after row and first column.
        uint8_t *p = b.data() + 4 + (c - first) * width;
        PutU16(p, uint16_t(100 + c));
        if (rk)
            wb::PutU32(p + 2, uint32_t(c));
    }
    // The last column fills the final two bytes.
    PutU16(b.data() + b.size() - 2, uint16_t(last));
    return b;
}

void PutNumber(RecordList &list, int row, int column)
{
    // The body carries only row and column. The PutCellRecord arguments are opcode, length, body,
    // row, first column, last column, append flag and stored length.
    uint8_t body[14] = {};
    PutU16(body, uint16_t(row));
    PutU16(body + 2, uint16_t(column));
    EXPECT_EQ(list.PutCellRecord(0x203, 14, body, row, column, column, 0, 14), wb::Result::Ok);
}

} // namespace

TEST(CoreRecordList, AppendAndWalk)
{
    RecordList list;
    const uint8_t data[3] = {1, 2, 3};
    ASSERT_EQ(list.Append(0x42, 3, data), wb::Result::Ok);
    EXPECT_EQ(list.First(), list.Last());
    EXPECT_EQ(list.Current(), list.First());
    // A 3-byte body plus the 4-byte header gives 7.
    EXPECT_EQ(list.TotalSize(), 7);
    uint16_t op = 0, len = 0;
    uint8_t *p = nullptr;
    // Next hands out the current entry and moves on; past the last entry it returns false.
    ASSERT_TRUE(list.Next(op, len, p));
    EXPECT_EQ(op, 0x42);
    EXPECT_EQ(len, 3);
    EXPECT_EQ(p[2], 3);
    EXPECT_FALSE(list.Next(op, len, p));
    // A body one byte over kMaxRecordBody is refused.
    EXPECT_EQ(list.Append(0x42, wb::kMaxRecordBody + 1, nullptr), wb::Result::BadArgument)
        << "too long for a record";
    // A stored length of 0x10000 cannot fit a 16-bit header length.
    EXPECT_EQ(list.PutCellRecord(0x201, 6, data, 0, 0, 0, 0, 0x10000), wb::Result::BadArgument)
        << "a stored length beyond the header";
    // Both refused puts leave the size where it was.
    EXPECT_EQ(list.TotalSize(), 7);
}

TEST(CoreRecordList, PuttingAtAnExistingKeyReplacesAndKeepsTheSize)
{
    RecordList list;
    PutNumber(list, 2, 1);
    PutNumber(list, 0, 4);
    PutNumber(list, 2, 0);
    // Keyed puts keep entries ordered by row, then column: (0,4), (2,0), (2,1).
    EXPECT_EQ(Layout(list), "203:4-4 203:0-0 203:1-1");
    uint8_t blank[6] = {};
    PutU16(blank, 2);
    PutU16(blank + 2, 1);
    // The blank at key (2,1) replaces the number there instead of adding an entry.
    ASSERT_EQ(list.PutCellRecord(0x201, 6, blank, 2, 1, 1, 0, 6), wb::Result::Ok);
    EXPECT_EQ(Layout(list), "203:4-4 203:0-0 201:1-1");
    EXPECT_EQ(list.TotalSize(), SumOfSizes(list));
    // Two numbers of 14 + 4 bytes each and the blank of 6 + 4 bytes.
    EXPECT_EQ(list.TotalSize(), 18 + 18 + 10);
    // With the append flag the record goes last whatever its key.
    ASSERT_EQ(list.PutCellRecord(0x201, 6, blank, 0, 0, 0, 1, 6), wb::Result::Ok);
    EXPECT_EQ(Layout(list), "203:4-4 203:0-0 201:1-1 201:0-0");
}

TEST(CoreRecordList, PutIntoARunSplitsIt)
{
    // An interior column splits a run into two runs around the single cell. At an edge, the
    // one-column remainder becomes a single-cell record: 0x201 from a MULBLANK, 0x27E from a
    // MULRK.
    struct Case {
        bool rk;
        int first, last, column;
        const char *layout;
    } cases[] = {
        {false, 3, 7, 5, "BE:3-4 203:5-5 BE:6-7"}, {false, 3, 4, 3, "203:3-3 201:4-4"},
        {false, 3, 4, 4, "201:3-3 203:4-4"},       {true, 3, 4, 3, "203:3-3 27E:4-4"},
        {true, 2, 9, 9, "BD:2-8 203:9-9"},         {true, 2, 9, 2, "203:2-2 BD:3-9"},
    };
    for (const auto &c : cases) {
        RecordList list;
        // The numbers in rows 0 and 2 bracket row 1, so the layout also shows that the pieces stay
        // between them.
        PutNumber(list, 0, 0);
        const auto run = MakeRun(c.rk, 1, c.first, c.last);
        ASSERT_EQ(list.PutCellRecord(c.rk ? 0xBD : 0xBE, int(run.size()), run.data(), 1, c.first, c.last, 0,
                                     int(run.size())),
                  wb::Result::Ok);
        PutNumber(list, 2, 0);
        PutNumber(list, 1, c.column);
        EXPECT_EQ(Layout(list), std::string("203:0-0 ") + c.layout + " 203:0-0") << c.layout;
        EXPECT_EQ(list.TotalSize(), SumOfSizes(list)) << c.layout;
        // Every piece keeps the formats (and values) of its own columns.
        for (RecordEntry *e = list.First(); e; e = e->next) {
            if (e->opcode == 0x203 || e->Row() != 1)
                continue;
            // The widths are as in MakeRun, and the single-cell records keep their XF at offset 4
            // as well.
            const int width = (e->opcode == 0xBD || e->opcode == 0x27E) ? 6 : 2;
            for (int col = e->FirstColumn(); col <= e->LastColumn(); ++col)
                EXPECT_EQ(GetU16(e->Data() + 4 + (col - e->FirstColumn()) * width), 100 + col) << c.layout;
            if (e->opcode == 0xBD || e->opcode == 0xBE) {
                // The run pieces must rewrite their trailing last-column field.
                EXPECT_EQ(GetU16(e->Data() + e->RecordLength() - 2), e->LastColumn()) << c.layout;
            }
        }
    }
}

TEST(CoreRecordList, RunPutIntoAnOverlappingRunCoversItsColumns)
{
    RecordList list;
    const auto blanks = MakeRun(false, 1, 1, 13);
    ASSERT_EQ(list.PutCellRecord(0xBE, int(blanks.size()), blanks.data(), 1, 1, 13, 0, int(blanks.size())),
              wb::Result::Ok);
    const auto numbers = MakeRun(true, 1, 12, 13);
    ASSERT_EQ(
        list.PutCellRecord(0xBD, int(numbers.size()), numbers.data(), 1, 12, 13, 0, int(numbers.size())),
        wb::Result::Ok);
    // The MULRK over 12..13 takes those columns from the blank run 1..13, which shrinks to 1..11.
    EXPECT_EQ(Layout(list), "BE:1-11 BD:12-13");
    EXPECT_EQ(list.TotalSize(), SumOfSizes(list));
}

TEST(CoreRecordList, RowRecordOfTheSameRowIsReplaced)
{
    RecordList rows;
    uint8_t row[16] = {};
    PutU16(row, 5);
    PutU16(row + 6, 300);
    ASSERT_EQ(rows.PutCellRecord(0x208, 16, row, 5, 0, 0, 0, 16), wb::Result::Ok);
    PutU16(row + 6, 400);
    // Row records are keyed by row alone, so the second put at row 5 replaces the first despite
    // its other column range.
    ASSERT_EQ(rows.PutCellRecord(0x208, 16, row, 5, 0, 3, 0, 16), wb::Result::Ok);
    ASSERT_EQ(rows.Count(), 1);
    EXPECT_EQ(GetU16(rows.First()->Data() + 6), 400);
}

TEST(CoreRecordList, StoredRecordsBehindAFormulaCountInTheSize)
{
    RecordList list;
    // The formula body is 26 bytes, followed in the same entry by a stored record with opcode
    // 0x207 and a 5-byte body: 35 stored bytes.
    std::vector<uint8_t> stored(26 + 4 + 5, 0);
    PutU16(stored.data() + 26, 0x207);
    PutU16(stored.data() + 28, 5);
    ASSERT_EQ(list.PutCellRecord(0x06, 26, stored.data(), 0, 0, 0, 0, int(stored.size())), wb::Result::Ok);
    // TotalSize counts the whole stored length, 35 + 4 = 39, while RecordLength stays the
    // formula's own 26.
    EXPECT_EQ(list.TotalSize(), int32_t(stored.size()) + 4);
    EXPECT_EQ(list.First()->RecordLength(), 26);
    // A null predecessor removes the head; the only entry going leaves size 0 and no Last.
    list.Remove(list.First(), nullptr);
    EXPECT_EQ(list.TotalSize(), 0);
    EXPECT_EQ(list.Last(), nullptr);
}

TEST(RecordListRowStart, KnowsTheFirstEntryOfTheLastRowThroughInsertsRunsAndRemovals)
{
    RecordList list;
    // A fixed linear congruential seed makes every run take the same steps.
    uint32_t seed = 12345;
    auto next = [&seed](int n) {
        seed = seed * 1103515245u + 12345u;
        return int((seed >> 16) % uint32_t(n));
    };
    for (int step = 0; step < 3000; ++step) {
        // The first 1500 steps add rows in ascending order, eight cells per row; after that rows
        // come at random.
        const int row = step < 1500 ? step / 8 : next(200);
        const int column = next(40);
        uint8_t body[16] = {};
        wb::PutU16(body, uint16_t(row));
        wb::PutU16(body + 2, uint16_t(column));
        // One put in four is a run of three blanks; its last column goes at offset 10, after three
        // 2-byte XFs.
        if (next(4) == 0) {
            // A run of three blanks.
            wb::PutU16(body + 4 + 6, uint16_t(column + 2));
            ASSERT_EQ(list.PutCellRecord(0xBE, 12, body, row, column, column + 2, 0, 12), wb::Result::Ok);
        } else {
            ASSERT_EQ(list.PutCellRecord(0x201, 6, body, row, column, column, 0, 6), wb::Result::Ok);
        }
        // One step in ten removes an entry up to 19 places from the head, passing its predecessor
        // as Remove needs.
        if (next(10) == 0 && list.First()) {
            RecordEntry *previous = nullptr, *e = list.First();
            for (int k = next(20); k > 0 && e->next; --k)
                previous = e, e = e->next;
            list.Remove(e, previous);
        }
        // The expected entry is the first one in the list with the same row as Last.
        const RecordEntry *expected = nullptr;
        for (RecordEntry *e = list.First(); e; e = e->next)
            if (e->Row() == list.Last()->Row()) {
                expected = e;
                break;
            }
        // LastRowStart may be null, and it is only checked when it is set.
        if (list.LastRowStart()) {
            ASSERT_EQ(list.LastRowStart(), expected) << "step " << step;
        }
    }
}

// A page's lists are copies of a kept template's: a copy must be a list of its own in every way,
// whatever is done to either afterwards (entries changed, split, removed, the original freed).
TEST(CoreRecordList, ACopyLivesOnItsOwn)
{
    RecordList original;
    // Columns 2..9 give 6 + 8*6 = 54 bytes.
    const std::vector<uint8_t> run = MakeRun(true, 1, 2, 9); // 54 bytes: kept outside its entry
    ASSERT_EQ(
        original.PutCellRecord(wb::op::kMulRk, int(run.size()), run.data(), 1, 2, 9, 0, int(run.size())),
        wb::Result::Ok);
    PutNumber(original, 0, 1);
    PutNumber(original, 3, 0);
    const std::vector<uint8_t> text(300, 0x41);
    RecordList plain;
    // The plain list also holds a 300-byte record, copied with the rest below.
    ASSERT_EQ(plain.Append(0x42, 3, text.data()), wb::Result::Ok);
    ASSERT_EQ(plain.Append(0x3C, int(text.size()), text.data()), wb::Result::Ok);
    const std::string before = Layout(original);
    const int32_t sizeBefore = original.TotalSize();

    RecordList copy, plainCopy, copyOfCopy;
    ASSERT_EQ(copy.CopyFrom(original), wb::Result::Ok);
    ASSERT_EQ(plainCopy.CopyFrom(plain), wb::Result::Ok);
    EXPECT_EQ(Layout(copy), before);
    EXPECT_EQ(copy.TotalSize(), sizeBefore);
    // The walk goes pair by pair: no entry is shared, and each carries the same header and body
    // bytes.
    for (const RecordEntry *a = original.First(), *b = copy.First(); a || b; a = a->next, b = b->next) {
        ASSERT_TRUE(a && b);
        EXPECT_NE(a, b);
        EXPECT_EQ(std::vector<uint8_t>(a->Stored(), a->Stored() + a->length + 4),
                  std::vector<uint8_t>(b->Stored(), b->Stored() + b->length + 4));
    }
    ASSERT_EQ(plainCopy.Last()->length, 300);
    EXPECT_EQ(std::vector<uint8_t>(plainCopy.Last()->Data(), plainCopy.Last()->Data() + 300), text);

    // The copy changes: a cell put into the run splits it, one replaced, one removed.
    PutNumber(copy, 1, 5);
    // A number at (0,1) replaces the one already there.
    PutNumber(copy, 0, 1);
    // Remove needs the predecessor, which the lambda finds by walking from the head; this drops
    // the number at (3,0).
    copy.Remove(copy.Last(), [&] {
        RecordEntry *p = copy.First();
        while (p->next != copy.Last())
            p = p->next;
        return p;
    }());
    EXPECT_EQ(Layout(copy), "203:1-1 BD:2-4 203:5-5 BD:6-9");
    EXPECT_EQ(copy.TotalSize(), SumOfSizes(copy));
    EXPECT_EQ(Layout(original), before) << "the original is untouched by its copy's changes";
    EXPECT_EQ(original.TotalSize(), sizeBefore);

    // A copy of the copy, then both earlier lists go: what is left still holds its own bytes.
    ASSERT_EQ(copyOfCopy.CopyFrom(copy), wb::Result::Ok);
    original.Free();
    copy.Free();
    plain.Free();
    EXPECT_EQ(Layout(copyOfCopy), "203:1-1 BD:2-4 203:5-5 BD:6-9");
    const RecordEntry *right = copyOfCopy.Last();
    // The right piece covers columns 6..9: 6 + 4*6 = 30 bytes.
    EXPECT_EQ(right->RecordLength(), 6 + 4 * 6);
    // XF 106 is 100 + 6, set by MakeRun for column 6.
    EXPECT_EQ(GetU16(right->Data() + 4), 106) << "the XF of column 6, from the template's run";
    EXPECT_EQ(std::vector<uint8_t>(plainCopy.Last()->Data(), plainCopy.Last()->Data() + 300), text);
    uint8_t body[40] = {};
    ASSERT_EQ(plainCopy.Append(0x42, 40, body), wb::Result::Ok) << "a copied list takes new records";
    // Two copied records plus the new one.
    EXPECT_EQ(plainCopy.Count(), 3);
}
} // namespace KESMAR_UNITY_ID
