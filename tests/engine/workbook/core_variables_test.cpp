// Template variables: the place table, fills at every place, walks, and text boxes.
#include "tests/engine/workbook/core_test_support.h"

#include "engine/workbook/VariableTable.h"
#include "engine/workbook/WorkbookWriter.h"
#include "engine/workbook/api/CellValues.h"
#include "engine/workbook/api/Workbook.h"

namespace KESMAR_UNITY_ID
{
using namespace wb;

using namespace coretest;
using wb::GetU16;
using wb::PutU16;

namespace
{

// The same search by row and first column as in the template reader tests; it answers null when no
// cell starts there.
RecordEntry *CellAt(SheetData &sheet, int row, int column)
{
    for (RecordEntry *e = sheet.CellList.First(); e; e = e->next)
        if (e->Row() == row && e->FirstColumn() == column)
            return e;
    return nullptr;
}

} // namespace

TEST(CoreVariableTable, BackwardSearchAndEarlierPlaces)
{
    VariableTable table;
    // The table holds three entries, at indexes 0, 1 and 2. A 256-character name is refused with
    // -1 and leaves the count at three.
    ASSERT_EQ(table.Add("**a", 1, 1, 0, 15), 0);
    ASSERT_EQ(table.Add("**B", 2, 2, 0, 15), 0);
    ASSERT_EQ(table.Add("**A", 3, 3, 1, 15), 0);
    EXPECT_EQ(table.Add(std::string(256, '*'), 0, 0, 0, 15), -1);
    EXPECT_EQ(table.Count(), 3);
    VariablePlace place{};
    int cursor = -1;
    // From cursor -1 the search starts at the last index. "**A" at index 2 matches "**a"
    // regardless of case, and the answer 1 says index 0 still matches further back.
    EXPECT_EQ(table.FindPlace("**a", cursor, place), 1) << "an earlier place lies ahead";
    EXPECT_EQ(cursor, 2);
    EXPECT_EQ(place.row, 3);
    // Stepping the cursor back to 1 skips "**B". The hit at index 0 answers 0 because nothing
    // earlier remains.
    --cursor;
    EXPECT_EQ(table.FindPlace("**a", cursor, place), 0) << "the first place";
    EXPECT_EQ(cursor, 0);
    cursor = -1;
    EXPECT_EQ(table.FindPlace("**ab", cursor, place), -1) << "lengths must match";
    EXPECT_TRUE(IsVariableText("**x"));
    // Only the first two characters being asterisks counts.
    EXPECT_FALSE(IsVariableText("*x*"));
}

class CoreVariables : public BookTest
{
  protected:
    // Sheet 0: "**a" at (3, 5) and (7, 5), "**b" at (1, 1); sheet 1: "**a" at (0, 0).
    int OpenTemplate()
    {
        // PutCellString takes the column before the row here, so "**a" lands at column 3, row 5.
        // CellAt below looks up by row first.
        const std::string tpl = Path("t.xls");
        const int t = CreateBookEntry(tpl.c_str(), 2, 97);
        EXPECT_EQ(PutCellString(t, 0, 3, 5, "**a"), 0);
        EXPECT_EQ(PutCellString(t, 0, 1, 1, "**b"), 0);
        EXPECT_EQ(PutCellString(t, 0, 7, 5, "**A"), 0);
        EXPECT_EQ(PutCellString(t, 1, 0, 0, "**a"), 0);
        EXPECT_EQ(WriteBook(t), 0);
        return OpenBookEngine(tpl.c_str(), Path("out.xls").c_str());
    }
};

TEST_F(CoreVariables, FillWritesEveryPlaceOfTheSheetWithOffsets)
{
    const int b = OpenTemplate();
    ASSERT_GE(b, 0);
    struct Case {
        int sheet;
        const char *name;
        int result;
    } cases[] = {{0, "**a", 0}, {1, "**A", 0}, {0, "**zz", -37}, {0, "*a", -37}};
    // An unknown name and a name with a single asterisk both answer -37.
    for (const auto &c : cases)
        EXPECT_EQ(PutVariableLong(b, c.sheet, c.name, 1, 2, 9), c.result) << c.name << " " << c.sheet;
    SheetData &s0 = BookAt(b)->sheets[0];
    // Offsets 1 and 2 move the column and then the row. The markers at columns 3 and 7 of row 5
    // get cells at columns 4 and 8 of row 7, and sheet 1's marker at (0, 0) gets row 2, column 1.
    for (int column : {4, 8}) {
        RecordEntry *e = CellAt(s0, 7, column);
        ASSERT_NE(e, nullptr) << column;
        EXPECT_NE(e->opcode, 0x201) << column;
    }
    EXPECT_NE(CellAt(BookAt(b)->sheets[1], 2, 1), nullptr);
    EXPECT_EQ(CellAt(s0, 5, 3)->opcode, 0x201) << "the marker cell itself stays blank";
    // Row 5 plus an offset of 80000 lies off the sheet and answers -32.
    EXPECT_EQ(PutVariableLong(b, 0, "**a", 0, 20000 * 4, 1), -32) << "a place shifted off the sheet";
    EXPECT_EQ(CloseBookEngine(b), 0);
}

TEST_F(CoreVariables, FindAndWalkThePlacesOfASheet)
{
    const int b = OpenTemplate();
    ASSERT_GE(b, 0);
    CellPosition at{};
    ASSERT_EQ(FindVariableCell(b, 0, "**a", &at), 0);
    EXPECT_EQ(at.column, 7) << "the place read last";
    // "**b" exists only on sheet 0, so sheet 1 answers -1, while a name not in the table answers
    // -37.
    EXPECT_EQ(FindVariableCell(b, 1, "**b", &at), -1);
    EXPECT_EQ(FindVariableCell(b, 0, "**none", &at), -37);

    std::vector<int> columns;
    int cursor = -1, found = 0;
    for (;;) {
        // The caller steps the cursor back after each place and stops on 0 or a negative cursor.
        // On sheet 0 this walks column 7, then column 3.
        const int r = NextVariableCell(b, 0, "**a", &at, &cursor, &found);
        ASSERT_GE(r, 0);
        columns.push_back(at.column);
        --cursor;
        if (r == 0 || cursor < 0)
            break;
    }
    EXPECT_EQ(columns, (std::vector<int>{7, 3}));
    // Sheet 1's only place has earlier places (on sheet 0): the walk goes on and then says that
    // the sheet's places are used up, which differs from a place at A1.
    cursor = -1;
    found = 0;
    // Answers 1 because "**a" still has places on sheet 0 before this one. The next call finds no
    // place of sheet 1 left and answers errNoData.
    EXPECT_EQ(NextVariableCell(b, 1, "**a", &at, &cursor, &found), 1);
    --cursor;
    EXPECT_EQ(NextVariableCell(b, 1, "**a", &at, &cursor, &found), EngineCode::errNoData);
    cursor = -1;
    found = 0;
    EXPECT_EQ(NextVariableCell(b, 1, "**b", &at, &cursor, &found), -34);
    // Pointers from a C caller: no place to answer into is allowed, a walk without its state is not.
    EXPECT_EQ(FindVariableCell(b, 0, "**a", nullptr), 0);
    cursor = -1;
    EXPECT_EQ(NextVariableCell(b, 0, "**a", nullptr, &cursor, &found), 1);
    EXPECT_EQ(NextVariableCell(b, 0, "**a", &at, nullptr, &found), -34);
    EXPECT_EQ(NextVariableCell(b, 0, "**a", &at, &cursor, nullptr), -34);
    EXPECT_EQ(CloseBookEngine(b), 0);
}

TEST_F(CoreVariables, TextBoxesAreFilledOrWrittenEmpty)
{
    const std::string path = Path("box.xls");
    const int b = CreateBookEntry(path.c_str(), 1, 97);
    SheetData &sheet = BookAt(b)->sheets[0];
    // Two text boxes: "  **Box " (a variable) and "**other" (a variable no fill reaches).
    auto addBox = [&](int first, const std::string &text) {
        // The TXO body holds the text length at offset 10 and 16 bytes of formatting runs at
        // offset 12, matching the runs record below.
        std::vector<uint8_t> txo(18, 0);
        PutU16(txo.data() + 10, uint16_t(text.size()));
        PutU16(txo.data() + 12, 16);
        // The text record is option byte 0 followed by the 8-bit characters.
        std::vector<uint8_t> chars = {0};
        chars.insert(chars.end(), text.begin(), text.end());
        // Two 8-byte runs: the first starts at character 0 with font 5, and the second starts at
        // the end of the text.
        std::vector<uint8_t> runs(16, 0);
        PutU16(runs.data() + 2, 5);
        PutU16(runs.data() + 8, uint16_t(text.size()));
        // Four drawing records go in under consecutive keys first to first+3: an 0xEC record, the
        // TXO, the text and the runs.
        EXPECT_EQ(
            sheet.DrawingList.PutKeyedRecord(0xEC, 8, std::vector<uint8_t>(8, 0).data(), first, 0, 0, 1, 8),
            wb::Result::Ok);
        EXPECT_EQ(sheet.DrawingList.PutKeyedRecord(0x1B6, 18, txo.data(), first + 1, 1, 0, 1, 18),
                  wb::Result::Ok);
        EXPECT_EQ(sheet.DrawingList.PutKeyedRecord(0x3C, int(chars.size()), chars.data(), first + 2, 1, 0, 1,
                                                   int(chars.size())),
                  wb::Result::Ok);
        EXPECT_EQ(sheet.DrawingList.PutKeyedRecord(0x3C, 16, runs.data(), first + 3, 1, 0, 1, 16),
                  wb::Result::Ok);
        // The flag is taken from the characters past the option byte. Spaces around "**Box" still
        // count as a variable.
        sheet.textBoxVariable.push_back(IsVariableTextBox(chars.data(), int(chars.size()) - 1));
    };
    addBox(1, "  **Box ");
    addBox(5, "**other");
    EXPECT_EQ(sheet.textBoxVariable, (std::vector<int32_t>{1, 1}));
    EXPECT_EQ(PutVariableTextBox(b, 0, "**nobox", "x"), -34);
    // "**box" reaches "  **Box " despite the case and the spaces. An empty fill answers 0 and
    // leaves the box marked as a variable.
    EXPECT_EQ(PutVariableTextBox(b, 0, "**box", ""), 0) << "an empty text changes nothing";
    EXPECT_EQ(sheet.textBoxVariable[0], 1);
    ASSERT_EQ(PutVariableTextBox(b, 0, "**BOX", "Filled"), 0);
    EXPECT_EQ(sheet.textBoxVariable, (std::vector<int32_t>{0, 1}));
    // The unfilled box's text (4-byte header plus option byte and 7 characters, 12 bytes) and its
    // runs (4 + 16) are left out of the size to write.
    const int32_t expected = sheet.DrawingList.TotalSize() - (4 + 8) - (4 + 16);
    EXPECT_EQ(DrawingSizeForWrite(sheet, sheet.DrawingList), expected);
    ASSERT_EQ(WriteBook(b), 0);

    const auto records = Records(ReadStream(path, "Workbook"));
    std::vector<std::vector<uint8_t>> txos, continues;
    for (const auto &r : records) {
        if (r.opcode == 0x1B6)
            txos.push_back(r.body);
        if (r.opcode == 0x3C)
            continues.push_back(r.body);
    }
    ASSERT_EQ(txos.size(), 2u);
    EXPECT_EQ(GetU16(txos[0].data() + 10), 6);
    // The box no fill reached comes out with no text and no runs, so only the filled box writes
    // CONTINUE records.
    EXPECT_EQ(GetU16(txos[1].data() + 10), 0) << "the unfilled box is written empty";
    EXPECT_EQ(GetU16(txos[1].data() + 12), 0);
    ASSERT_EQ(continues.size(), 2u);
    EXPECT_EQ(std::string(continues[0].begin() + 1, continues[0].end()), "Filled");
    EXPECT_EQ(GetU16(continues[1].data() + 2), 5) << "the first run keeps its font";
    // The second run now starts at 6, the length of "Filled".
    EXPECT_EQ(GetU16(continues[1].data() + 8), 6);
}
} // namespace KESMAR_UNITY_ID
