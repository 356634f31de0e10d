// The formula compiler against a real book: sheet names, NAME records and the one EXTERNSHEET
// list the book writes back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/workbook/BookData.h"
#include "engine/workbook/EngineTypes.h"
#include "engine/workbook/FormulaBookContext.h"
#include "engine/workbook/FormulaCompiler.h"

namespace KESMAR_UNITY_ID
{
using namespace wb;

namespace
{

// "台帳" in CP932; its second byte pair 0x92 0xA0 has no ASCII look-alike, 表 (0x95 0x5C) has.
const std::string kDaicho = "\x91\xe4\x92\xa0";
const std::string kHyo = "\x95\x5c";

void AddSheets(BookData &book, std::vector<std::string> names)
{
    book.sheets.resize(names.size());
    for (std::size_t i = 0; i < names.size(); ++i)
        book.sheets[i].name = names[i];
    book.sheetCount = int(names.size());
}

std::vector<uint8_t> NameRecord(const std::string &name, bool biff8, uint8_t options = 0)
{
    std::vector<uint8_t> r(14, 0);
    r[0] = options;
    r[3] = uint8_t(name.size());
    if (biff8)
        r.push_back(0);
    r.insert(r.end(), name.begin(), name.end());
    return r;
}

void AddRecord(RecordList &list, uint16_t opcode, const std::vector<uint8_t> &body)
{
    ASSERT_EQ(list.Append(opcode, int(body.size()), body.data()), wb::Result::Ok);
}

std::vector<uint16_t> Entries(const BookData &book)
{
    std::vector<uint16_t> words;
    for (int i = 0; i < book.externSheetCount; ++i)
        for (int k = 0; k < 3; ++k)
            words.push_back(wb::GetU16(book.externSheet.data() + 2 + 6 * i + 2 * k));
    return words;
}

int Compile(FormulaBookContext &context, const std::string &text, std::vector<uint8_t> &out)
{
    out.assign(10240, 0);
    FormulaCompiler c;
    int n = c.CompileFormula(text.c_str(), out.data(), int(out.size()), true, &context);
    out.resize(n > 0 ? std::size_t(n) : 0);
    return n > 0 ? 0 : c.Status();
}

TEST(FormulaBookContext, FindsSheetsWithoutRegardToAsciiCaseOnly)
{
    BookData book;
    AddSheets(book, {"Sheet1", kDaicho, "Data"});
    BookFormulaContext context(book, true);
    EXPECT_EQ(context.FindSheet("sheet1"), 0);
    EXPECT_EQ(context.FindSheet(kDaicho), 1);
    EXPECT_EQ(context.FindSheet("DATA"), 2);
    EXPECT_EQ(context.FindSheet("Data2"), -1);
    // The trail byte 0x5C must not be folded or matched as a letter.
    AddSheets(book, {kHyo});
    EXPECT_EQ(context.FindSheet(kHyo), 0);
    EXPECT_EQ(context.FindSheet("\x95\x7c"), -1);
}

TEST(FormulaBookContext, AddsEntriesToTheKeptListOnceAndKeepsTheTemplates)
{
    BookData book;
    AddSheets(book, {"Sheet1", "Sheet2", "Sheet3"});
    // A template with a self SUPBOOK second (after an external one) and one entry of its own.
    AddRecord(book.NameList, wb::op::kSupBook, {1, 0, 'x', 'y'});
    AddRecord(book.NameList, wb::op::kSupBook, {3, 0, 0x01, 0x04});
    book.externSheet = {1, 0, 1, 0, 0, 0, 2, 0};
    book.externSheetCount = 1;
    BookFormulaContext context(book, true);

    std::vector<uint8_t> out;
    ASSERT_EQ(Compile(context, "=Sheet3!A1+SUM(Sheet1:Sheet2!B1:B3)", out), 0);
    ASSERT_EQ(Compile(context, "=sheet3!C1", out), 0);
    EXPECT_EQ(Entries(book), (std::vector<uint16_t>{1, 0, 2, 1, 2, 2, 1, 0, 1}));
    EXPECT_EQ(wb::GetU16(book.externSheet.data()), 3);
    // The second formula found the entry the first one added.
    EXPECT_EQ(out[0], 0x5A);
    EXPECT_EQ(wb::GetU16(out.data() + 1), 1);

    EXPECT_EQ(Compile(context, "=Sheet2!A1+", out), kFormulaSyntax);
    EXPECT_EQ(book.externSheetCount, 3);
}

TEST(FormulaBookContext, ABookWithoutSupBookGetsItsOwnInFrontOfItsNames)
{
    BookData book;
    AddSheets(book, {"Sheet1", "Sheet2"});
    AddRecord(book.NameList, wb::op::kName, NameRecord("Total", true));
    const int sizeBefore = book.NameList.TotalSize();
    BookFormulaContext context(book, true);
    EXPECT_EQ(context.ExternSheetEntry(1, 1), 0);
    EXPECT_EQ(context.ExternSheetEntry(0, 1), 1);
    EXPECT_EQ(context.ExternSheetEntry(1, 1), 0);
    EXPECT_EQ(Entries(book), (std::vector<uint16_t>{0, 1, 1, 0, 0, 1}));
    const RecordEntry *first = book.NameList.First();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->opcode, wb::op::kSupBook);
    EXPECT_EQ(std::vector<uint8_t>(first->Data(), first->Data() + first->RecordLength()),
              (std::vector<uint8_t>{2, 0, 1, 4}));
    EXPECT_EQ(book.NameList.Count(), 2);
    EXPECT_EQ(book.NameList.TotalSize(), sizeBefore + 8);
    // The defined name keeps its position among the NAME records.
    EXPECT_EQ(context.FindDefinedName("Total"), 1);
}

TEST(FormulaBookContext, RefusesWhatTheListCannotHold)
{
    BookData book;
    AddSheets(book, {"Sheet1"});
    BookFormulaContext context(book, true);
    // Only external SUPBOOKs: no entry can stand for the book itself.
    AddRecord(book.NameList, wb::op::kSupBook, {1, 0, 'x', 'y'});
    EXPECT_EQ(context.ExternSheetEntry(0, 0), -1);

    BookData full;
    AddSheets(full, {"Sheet1"});
    full.externSheetCount = 256;
    full.externSheet.assign(wb::kExternSheetCopySize, 0xFF);
    BookFormulaContext fullContext(full, true);
    EXPECT_EQ(fullContext.ExternSheetEntry(0, 0), -1);
    EXPECT_EQ(full.externSheet.size(), std::size_t(wb::kExternSheetCopySize));
    EXPECT_TRUE(full.NameList.Empty());

    // A count that the kept body does not hold is not trusted.
    BookData broken;
    AddSheets(broken, {"Sheet1"});
    broken.externSheetCount = 5;
    broken.externSheet.assign(8, 0);
    BookFormulaContext brokenContext(broken, true);
    EXPECT_EQ(brokenContext.ExternSheetEntry(0, 0), -1);
}

TEST(FormulaBookContext, FindsDefinedNamesByTheirPositionAmongNameRecords)
{
    for (bool biff8 : {true, false}) {
        BookData book;
        AddSheets(book, {"Sheet1"});
        AddRecord(book.NameList, wb::op::kName, NameRecord("\x06", biff8, 0x20)); // print area
        AddRecord(book.NameList, wb::op::kExternSheet, {0, 0});
        AddRecord(book.NameList, wb::op::kName, NameRecord("Total", biff8));
        std::vector<uint8_t> shortRecord = NameRecord("Price", biff8);
        shortRecord[3] = 40; // claims more characters than the record holds
        AddRecord(book.NameList, wb::op::kName, shortRecord);
        BookFormulaContext context(book, biff8);
        EXPECT_EQ(context.FindDefinedName("TOTAL"), 2) << biff8;
        EXPECT_EQ(context.FindDefinedName("Price"), 0) << biff8;
        EXPECT_EQ(context.FindDefinedName("\x06"), 0) << biff8;
    }
}

TEST(FormulaBookContext, FindsUtf16DefinedNames)
{
    BookData book;
    AddSheets(book, {"Sheet1"});
    // 台帳 stored as UTF-16: U+53F0 U+5E33
    std::vector<uint8_t> r(14, 0);
    r[3] = 2;
    r.insert(r.end(), {1, 0xF0, 0x53, 0x33, 0x5E});
    AddRecord(book.NameList, wb::op::kName, r);
    BookFormulaContext context(book, true);
    EXPECT_EQ(context.FindDefinedName(kDaicho), 1);
}

} // namespace
} // namespace KESMAR_UNITY_ID
