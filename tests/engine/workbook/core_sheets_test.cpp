// Sheet operations: renaming, names read back, deleting and selecting sheets.
#include "tests/engine/workbook/core_test_support.h"

#include "engine/workbook/TextConversion.h"
#include "engine/workbook/api/Workbook.h"

namespace KESMAR_UNITY_ID
{
using namespace wb;

using namespace coretest;

class CoreSheets : public BookTest
{
};

TEST_F(CoreSheets, RenameRules)
{
    // The cases rename sheets in both books: a 97 book of three sheets and a 95 book of two.
    const int b = CreateBookEntry(Path("r.xls").c_str(), 3, 97);
    const int b5 = CreateBookEntry(Path("r5.xls").c_str(), 2, 95);
    // The name is thirty-two copies of one kanji, converted to the ANSI code page before use.
    std::string kanji32;
    for (int i = 0; i < 32; ++i)
        kanji32 += "漢";
    struct Case {
        int book, sheet;
        std::string name;
        int result;
    } cases[] = {
        {b, 0, "SHEET2", -34},
        {b, 1, "sheet2", 0},
        {b, 0, "", -31},
        {b, 0, std::string(33, 'x'), -31},
        {b, 0, std::string(32, 'x'), 0},
        {b, 0, Utf8ToAnsi(kanji32), 0},
        {b5, 0, Utf8ToAnsi(kanji32), -31},
        {b5, 0, Utf8ToAnsi("漢字"), 0},
        {b, 3, "x", -4},
        {b, -1, "x", -4},
    };
    // Cases run in order against the same books. SHEET2 clashes with sheet 1's default name in any
    // case, but sheet 1 may take its own name in other letters. Thirty-two characters pass and
    // thirty-three fail. The kanji name that the 97 book takes is refused by the 95 book, while
    // two kanji pass there.
    for (const auto &c : cases)
        EXPECT_EQ(PutSheetNameEngine(c.book, c.sheet, c.name.c_str()), c.result) << c.name;
    EXPECT_EQ(BookAt(b)->sheets[0].name, Utf8ToAnsi(kanji32));
    ASSERT_EQ(WriteBook(b), 0);

    const int r = ReadBookEntry(Path("r.xls").c_str());
    ASSERT_GE(r, 0);
    char name[80];
    EXPECT_EQ(GetSheetNameEngine(r, 0, name, sizeof name), 0);
    EXPECT_EQ(std::string(name), Utf8ToAnsi(kanji32));
    // A four-byte buffer holds three characters and the terminator, and a cut name still answers
    // 0.
    EXPECT_EQ(GetSheetNameEngine(r, 1, name, 4), 0);
    EXPECT_STREQ(name, "she") << "cut to the buffer";
    EXPECT_EQ(GetSheetNameEngine(r, 3, name, sizeof name), -1);
    EXPECT_EQ(GetSheetNameEngine(r, 4, name, sizeof name), 1);
    EXPECT_EQ(GetSheetNameEngine(r, -1, name, sizeof name), -1);
    EXPECT_EQ(GetSheetNameEngine(b5, 0, name, sizeof name), 0) << "a book being built names its sheets too";
    EXPECT_EQ(std::string(name), Utf8ToAnsi("漢字"));
    EXPECT_EQ(GetSheetNameEngine(31, 0, name, sizeof name), -3);
}

TEST_F(CoreSheets, DeleteSheets)
{
    struct Case {
        int first, count, active;
        int result, sheets, activeAfter;
    } cases[] = {
        {1, 2, 3, 0, 2, 1},   {1, 2, 2, 0, 2, 0},    {0, 4, 0, -34, 4, 0}, {2, 3, 0, 0, 2, 0},
        {2, 5, 0, -34, 4, 0}, {-1, 1, 0, -34, 4, 0}, {4, 1, 0, -34, 4, 0}, {0, 0, 0, -34, 4, 0},
    };
    // Each case gets a new four-sheet book with the given active sheet. In {1, 2, 3}, sheets 1 and
    // 2 go and active sheet 3 moves down to 1. In {1, 2, 2}, the active sheet itself goes and 0
    // becomes active. In {2, 3}, the count runs past the end and only sheets 2 and 3 are removed.
    for (const auto &c : cases) {
        const int b = CreateBookEntry(Path("d.xls").c_str(), 4, 97);
        BookAt(b)->activeSheet = uint16_t(c.active);
        EXPECT_EQ(DelSheetEngine(b, c.first, c.count), c.result) << c.first << "+" << c.count;
        EXPECT_EQ(BookAt(b)->sheetCount, c.sheets);
        EXPECT_EQ(int(BookAt(b)->sheets.size()), c.sheets);
        EXPECT_EQ(BookAt(b)->activeSheet, c.activeAfter) << c.first << "+" << c.count;
        AbandonBook(b);
    }
    const int b = CreateBookEntry(Path("c.xls").c_str(), 3, 97);
    BookAt(b)->sheets[1].sheetOptions = 0x0200;
    // With sheet 1 flagged, a range that includes it is refused whole, so the count stays 3.
    EXPECT_EQ(DelSheetEngine(b, 0, 2), -4) << "a chart sheet is not deleted";
    EXPECT_EQ(BookAt(b)->sheetCount, 3);
    BookAt(b)->projectFlag = 1;
    EXPECT_EQ(DelSheetEngine(b, 2, 1), -34) << "a book with macros";
    EXPECT_EQ(BookAt(b)->sheets[2].name, "Sheet3");
    // Selecting sets currentSheet; index 3 is past the last of three sheets.
    EXPECT_EQ(SelectSheetEngine(b, 2), 0);
    EXPECT_EQ(BookAt(b)->currentSheet, 2);
    EXPECT_EQ(SelectSheetEngine(b, 3), -4);
}

TEST_F(CoreSheets, DeletingSheetsRenumbersReferences)
{
    const int b = CreateBookEntry(Path("x.xls").c_str(), 5, 97);
    BookData *book = BookAt(b);
    // Self SUPBOOK first, an external workbook's second; entries for sheets 0, 1, 3, 4 of this
    // book and sheet 4 of the other one.
    EXPECT_EQ(book->NameList.Append(0x1AE, 4, std::vector<uint8_t>{5, 0, 1, 4}.data()), wb::Result::Ok);
    EXPECT_EQ(book->NameList.Append(0x1AE, 6, std::vector<uint8_t>{1, 0, 1, 0, 0, 'x'}.data()),
              wb::Result::Ok);
    const uint16_t entries[5][3] = {{0, 0, 0}, {0, 1, 1}, {0, 3, 3}, {0, 4, 4}, {1, 4, 4}};
    // The EXTERNSHEET body is a 16-bit count, then six bytes per entry for book index, first sheet
    // and last sheet: 2 + 6 * 5 = 32 bytes.
    book->externSheet.assign(2 + 6 * 5, 0);
    wb::PutU16(book->externSheet.data(), 5);
    for (int i = 0; i < 5; ++i)
        for (int k = 0; k < 3; ++k)
            wb::PutU16(book->externSheet.data() + 2 + 6 * i + 2 * k, entries[i][k]);
    book->externSheetCount = 5;
    std::vector<uint8_t> printArea(15, 0);
    printArea[3] = 1;
    wb::PutU16(printArea.data() + 8, 5); // the print area of sheet 4 (counted from 1)
    EXPECT_EQ(book->NameList.Append(0x18, 15, printArea.data()), wb::Result::Ok);

    // After sheets 1 and 2 of five are deleted, the entry for sheet 1 becomes 0xFFFF. Sheets 3 and
    // 4 become 1 and 2, sheet 0 stays, and the external book's entry keeps its 4.
    ASSERT_EQ(DelSheetEngine(b, 1, 2), 0);
    const uint16_t expected[5][2] = {{0, 0}, {0xFFFF, 0xFFFF}, {1, 1}, {2, 2}, {4, 4}};
    for (int i = 0; i < 5; ++i)
        for (int k = 0; k < 2; ++k)
            EXPECT_EQ(wb::GetU16(book->externSheet.data() + 2 + 6 * i + 2 + 2 * k), expected[i][k])
                << "entry " << i;
    // The print area named sheet 5, counting from 1. That is sheet 4, which becomes sheet 2 after
    // the deletion and is stored as 3.
    RecordEntry *name = book->NameList.Last();
    EXPECT_EQ(wb::GetU16(name->Data() + 8), 3);
}
} // namespace KESMAR_UNITY_ID
