// What a page's fill leans on: cells put in any order over a template's cells land once each in
// key order, texts added by the thousand keep one index each (in a copied table too), and the
// records a list appends keep their bytes whatever their sizes, through a free and a move.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "engine/workbook/EngineTypes.h"
#include "engine/workbook/RecordList.h"
#include "engine/workbook/StringTable.h"

namespace KESMAR_UNITY_ID
{
using namespace wb;

constexpr uint16_t kFillNumberOp = 0x0203;
constexpr uint16_t kFillMulRkOp = 0x00BD;

// A NUMBER cell whose value names the step that wrote it.
void FillPutNumber(RecordList &list, int row, int column, int step, bool append = false)
{
    uint8_t body[14] = {};
    wb::PutU16(body, uint16_t(row));
    wb::PutU16(body + 2, uint16_t(column));
    wb::PutU32(body + 6, uint32_t(step));
    ASSERT_EQ(list.PutCellRecord(kFillNumberOp, 14, body, row, column, column, append ? 1 : 0, 14),
              Result::Ok);
}

// A template sheet's cells: rows 0-19 with numbers in columns 0, 2 and 4 (step -1), but row 12
// with a number in column 0 and a MULRK over columns 1-6 (RK value = column).
void FillTemplateCells(RecordList &list)
{
    for (int row = 0; row < 20; ++row) {
        for (int column : {0, 2, 4})
            if (row != 12 || column == 0)
                FillPutNumber(list, row, column, -1, true);
        if (row == 12) {
            std::vector<uint8_t> run(6 + 6 * 6);
            wb::PutU16(run.data(), 12);
            wb::PutU16(run.data() + 2, 1);
            for (int c = 1; c <= 6; ++c)
                wb::PutU32(run.data() + 4 + 6 * (c - 1) + 2, uint32_t(c));
            wb::PutU16(run.data() + run.size() - 2, 6);
            ASSERT_EQ(
                list.PutCellRecord(kFillMulRkOp, int(run.size()), run.data(), 12, 1, 6, 1, int(run.size())),
                Result::Ok);
        }
    }
}

// Every cell the list holds, by (row, column): the step of a NUMBER, 1000 + RK value of a run's
// cell; a cell held twice fails the test.
std::map<std::pair<int, int>, int> FillCellsOf(const RecordList &list)
{
    std::map<std::pair<int, int>, int> cells;
    uint32_t previousKey = 0;
    bool first = true;
    for (const RecordEntry *e = list.First(); e; e = e->next) {
        EXPECT_TRUE(first || e->key > previousKey) << "entries out of key order at row " << e->Row();
        first = false;
        previousKey = e->key;
        const uint8_t *d = e->Data();
        auto hold = [&](int column, int value) {
            EXPECT_TRUE(cells.emplace(std::make_pair(e->Row(), column), value).second)
                << "cell " << e->Row() << "," << column << " held twice";
        };
        if (e->opcode == kFillNumberOp) {
            hold(wb::GetU16(d + 2), int(wb::GetU32(d + 6)));
        } else if (e->opcode == kFillMulRkOp) {
            for (int c = e->FirstColumn(); c <= e->LastColumn(); ++c)
                hold(c, 1000 + int(wb::GetU32(d + 4 + 6 * (c - e->FirstColumn()) + 2)));
        } else if (e->opcode == 0x027E) { // a run's single cell left as RK
            hold(wb::GetU16(d + 2), 1000 + int(wb::GetU32(d + 6)));
        }
    }
    return cells;
}

TEST(FillPageRecords, CellsPutInAnyOrderLandOnceInKeyOrder)
{
    const std::vector<std::pair<const char *, std::vector<std::pair<int, int>>>> cases = {
        {"top down", {{0, 0}, {1, 2}, {3, 3}, {12, 3}, {12, 4}, {15, 9}, {19, 4}}},
        {"bottom up", {{19, 4}, {15, 9}, {12, 4}, {12, 3}, {3, 3}, {1, 2}, {0, 0}}},
        {"back and forth", {{5, 0}, {2, 4}, {17, 1}, {5, 1}, {12, 1}, {0, 5}, {12, 6}, {11, 2}, {5, 0}}},
        {"along one row", {{7, 5}, {7, 0}, {7, 3}, {7, 2}, {7, 9}, {7, 1}}},
        {"into the run", {{12, 6}, {12, 1}, {12, 3}, {13, 0}, {12, 2}, {11, 9}, {12, 5}}},
    };
    for (const auto &[label, puts] : cases) {
        SCOPED_TRACE(label);
        RecordList list;
        FillTemplateCells(list);
        std::map<std::pair<int, int>, int> expected = FillCellsOf(list);
        for (size_t step = 0; step < puts.size(); ++step) {
            const auto [row, column] = puts[step];
            FillPutNumber(list, row, column, int(step));
            expected[{row, column}] = int(step);
            ASSERT_EQ(FillCellsOf(list), expected) << "after step " << step;
        }
        int32_t sizes = 0;
        for (const RecordEntry *e = list.First(); e; e = e->next)
            sizes += e->length + 4;
        EXPECT_EQ(list.TotalSize(), sizes);
    }
}

TEST(FillPageRecords, CellsStayInOrderWhenEntriesAreTakenOutBetweenPuts)
{
    RecordList list;
    FillTemplateCells(list);
    FillPutNumber(list, 8, 2, 1);
    // The entries just before and at the last put's place go; the next puts still find theirs.
    for (int round = 0; round < 2; ++round) {
        RecordEntry *previous = nullptr, *e = list.First();
        while (e && e->Row() < 8) {
            previous = e;
            e = e->next;
        }
        RecordEntry *before = nullptr;
        for (RecordEntry *p = list.First(); p != previous; p = p->next)
            before = p;
        list.Remove(previous, before);
        FillPutNumber(list, 9, 1, 2 + round);
        FillPutNumber(list, 7, 3, 4 + round);
    }
    const auto cells = FillCellsOf(list);
    EXPECT_EQ(cells.at({8, 2}), 1);
    EXPECT_EQ(cells.at({9, 1}), 3);
    EXPECT_EQ(cells.at({7, 3}), 5);
    EXPECT_EQ(cells.count({7, 4}), 0u) << "taken out in the first round";
}

TEST(FillPageRecords, CellsWrittenAgainAndAgainKeepTheirLastValues)
{
    RecordList list;
    FillTemplateCells(list);
    std::map<std::pair<int, int>, int> expected = FillCellsOf(list);
    const int entries = list.Count();
    const std::vector<std::pair<int, int>> places = {{3, 2}, {12, 3}, {19, 9}, {0, 0}, {12, 1}};
    for (int step = 0; step < 3000; ++step) {
        const auto [row, column] = places[size_t(step) % places.size()];
        FillPutNumber(list, row, column, step);
        expected[{row, column}] = step;
    }
    EXPECT_EQ(FillCellsOf(list), expected);
    // The run of row 12 is split once into cells 1, 2, 3 and 4-6; (19, 9) is the one new cell.
    EXPECT_EQ(list.Count(), entries + 3 + 1);
}

TEST(FillPageRecords, ThousandsOfTextsKeepOneIndexEachInATableAndItsCopy)
{
    StringTable table;
    auto text = [](int i) {
        return "text " + std::to_string(i * 7919 % 3001) + std::string(size_t(i % 40), 'x');
    };
    for (int i = 0; i < 3000; ++i) {
        ASSERT_EQ(table.Add(text(i)), Result::Ok);
        ASSERT_EQ(table.LastIndex(), i);
    }
    StringTable copy;
    ASSERT_EQ(copy.CopyFrom(table), Result::Ok);
    for (StringTable *t : {&table, &copy}) {
        for (int i = 2999; i >= 0; i -= 7) {
            ASSERT_EQ(t->Add(text(i)), Result::Ok);
            EXPECT_EQ(t->LastIndex(), i);
        }
    }
    ASSERT_EQ(copy.Add("only in the copy"), Result::Ok);
    EXPECT_EQ(copy.LastIndex(), 3000);
    ASSERT_EQ(table.Add("only in the table"), Result::Ok);
    EXPECT_EQ(table.LastIndex(), 3000);
    ASSERT_EQ(table.Add("only in the copy"), Result::Ok);
    EXPECT_EQ(table.LastIndex(), 3001);
    EXPECT_EQ(table.UniqueCount(), 3002u);
    EXPECT_EQ(copy.UniqueCount(), 3001u);
}

TEST(FillPageRecords, AppendedRecordsKeepTheirBytesThroughAFreeAndAMove)
{
    // Short records stay inside their entries, longer ones do not; the longest passes any piece
    // the list would carve.
    const std::vector<int> lengths = {0, 2, 24, 25, 100, 8224, 1, 600, 8224, 3000, 16};
    auto body = [](int record, int length) {
        std::vector<uint8_t> b(static_cast<size_t>(length));
        for (int i = 0; i < length; ++i)
            b[size_t(i)] = uint8_t(record * 31 + i);
        return b;
    };
    auto check = [&](const RecordList &list, int rounds) {
        int record = 0;
        int32_t total = 0;
        for (const RecordEntry *e = list.First(); e; e = e->next, ++record) {
            const int length = lengths[size_t(record) % lengths.size()];
            EXPECT_EQ(e->opcode, uint16_t(0x100 + record));
            ASSERT_EQ(e->length, length);
            EXPECT_EQ(std::vector<uint8_t>(e->Data(), e->Data() + length), body(record, length)) << record;
            total += length + 4;
        }
        EXPECT_EQ(record, rounds * int(lengths.size()));
        EXPECT_EQ(list.TotalSize(), total);
    };
    RecordList list;
    for (int pass = 0; pass < 2; ++pass) {
        for (int round = 0; round < 30; ++round)
            for (size_t k = 0; k < lengths.size(); ++k) {
                const int record = round * int(lengths.size()) + int(k);
                const std::vector<uint8_t> b = body(record, lengths[k]);
                ASSERT_EQ(list.Append(uint16_t(0x100 + record), lengths[k], b.data()), Result::Ok);
            }
        check(list, 30);
        list.Free();
        EXPECT_TRUE(list.Empty());
    }
    for (int record = 0; record < 3 * int(lengths.size()); ++record) {
        const int length = lengths[size_t(record) % lengths.size()];
        const std::vector<uint8_t> b = body(record, length);
        ASSERT_EQ(list.Append(uint16_t(0x100 + record), length, b.data()), Result::Ok);
    }
    RecordList moved(std::move(list));
    check(moved, 3);
    RecordList assigned;
    assigned = std::move(moved);
    check(assigned, 3);
}

} // namespace KESMAR_UNITY_ID
