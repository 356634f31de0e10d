// Formulas put into cells through the engine, written as real workbooks and recalculated by
// LibreOffice (and opened by xlrd when it is installed): a created BIFF8 and BIFF5 book, and a
// book made from the ledger template with a reference to its other sheet. Skipped when
// LibreOffice is not installed.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/workbook/CompoundFile.h"
#include "engine/workbook/EngineTypes.h"
#include "engine/workbook/api/CellValues.h"
#include "engine/workbook/api/Workbook.h"
#include "tests/support/LibreOffice.h"
#include "tests/support/TempFolder.h"

namespace KESMAR_UNITY_ID
{
using namespace wb;

namespace
{

namespace fs = std::filesystem;

// Runs the shell's command -v lookup for soffice; a zero exit status means it is on the PATH, and
// both tests skip otherwise.
bool HaveLibreOffice()
{
    return std::system("command -v soffice >/dev/null 2>&1") == 0;
}

// The workbook's first sheet as CSV rows of fields, as LibreOffice computes it.
std::vector<std::vector<std::string>> FirstSheetAsCsv(const fs::path &xls)
{
    std::vector<std::vector<std::string>> rows;
    // The CSV is read back from the workbook's own path with the extension changed to .csv, so the
    // conversion is expected to write it into the same folder.
    const auto converted =
        ConvertWithLibreOffice(xls.parent_path(), {xls.filename().string()},
                               "csv:Text - txt - csv (StarCalc):44,34,76", {.ipaFaces = false});
    EXPECT_TRUE(converted);
    if (!converted)
        return rows;
    std::ifstream in(fs::path(xls).replace_extension(".csv"));
    std::string line;
    while (std::getline(in, line)) {
        // Drops a carriage return left by CRLF line ends, so the last field compares equal to the
        // expected text.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // Starts with one empty field, so an empty line still gives a row of one empty field.
        std::vector<std::string> fields(1);
        bool quoted = false;
        for (char c : line) {
            // Each double quote toggles quoting and is dropped; a comma inside quotes stays in the
            // field, so "1,5" reads as 1,5.
            if (c == '"')
                quoted = !quoted;
            else if (c == ',' && !quoted)
                fields.emplace_back();
            else
                fields.back() += c;
        }
        rows.push_back(fields);
    }
    return rows;
}

std::string Field(const std::vector<std::vector<std::string>> &rows, int row, int column)
{
    if (row >= int(rows.size()) || column >= int(rows[std::size_t(row)].size()))
        return "<none>";
    return rows[std::size_t(row)][std::size_t(column)];
}

// Opcodes of the globals of the file's workbook stream, up to their EOF.
std::vector<uint16_t> GlobalsOpcodes(const fs::path &xls, const char *streamName)
{
    std::vector<uint16_t> opcodes;
    CompoundFile file;
    // Any open or stream failure answers an empty list, so every count taken from it comes out 0.
    if (file.Open(xls.string(), false) != CfbStatus::Ok)
        return opcodes;
    std::unique_ptr<CompoundStream> stream;
    if (file.Root()->OpenStream(streamName, stream) != CfbStatus::Ok)
        return opcodes;
    std::vector<uint8_t> bytes(stream->Size());
    stream->Read(bytes.data(), uint32_t(bytes.size()));
    // Records are a 16-bit opcode, a 16-bit body length and the body; the walk stops at the first
    // EOF or when fewer than four bytes remain, so the sheets after the globals are never read.
    for (std::size_t at = 0; at + 4 <= bytes.size();) {
        uint16_t opcode = wb::GetU16(&bytes[at]);
        opcodes.push_back(opcode);
        if (opcode == wb::op::kEof)
            break;
        at += 4 + wb::GetU16(&bytes[at + 2]);
    }
    return opcodes;
}

int Count(const std::vector<uint16_t> &v, uint16_t opcode)
{
    int n = 0;
    for (uint16_t x : v)
        n += x == opcode;
    return n;
}

// A Python with xlrd, or empty.
std::string PythonWithXlrd()
{
    // Tries python3 from the PATH first, then the fixed path; the first one that can import xlrd
    // is used.
    for (const char *python : {"python3", "/usr/bin/python3"}) {
        std::string probe = std::string(python) + " -c 'import xlrd' >/dev/null 2>&1";
        if (std::system(probe.c_str()) == 0)
            return python;
    }
    return {};
}

// xlrd opens the file and finds `sheets` sheets in it.
bool XlrdOpens(const fs::path &xls, int sheets)
{
    std::string python = PythonWithXlrd();
    // Without xlrd the check passes, so the tests still run where only LibreOffice is present.
    if (python.empty())
        return true;
    std::string command = python +
                          " -c 'import sys, xlrd; b = xlrd.open_workbook(sys.argv[1]); "
                          "sys.exit(0 if b.nsheets == int(sys.argv[2]) else 1)' '" +
                          xls.string() + "' " + std::to_string(sheets) + " >/dev/null 2>&1";
    // A nonzero exit, from a failed open or a different sheet count, makes this false.
    return std::system(command.c_str()) == 0;
}

// A formula to put into a cell and the text LibreOffice is expected to show for it in the CSV.
struct Put {
    const char *formula;
    const char *shown;
};

class FormulaEngine : public ::testing::TestWithParam<int>
{
};

TEST_P(FormulaEngine, CreatedBookCarriesComputableFormulas)
{
    if (!HaveLibreOffice())
        GTEST_SKIP() << "no LibreOffice";
    const int version = GetParam();
    // Parameter 95 selects BIFF5 and any other value, here 97, BIFF8; only BIFF8 gets the
    // sheet-reference formula and the SupBook and ExternSheet checks.
    const bool biff8 = version != 95;
    const TempFolder tmp;
    const fs::path &dir = tmp.path();
    fs::path xls = dir / "made.xls";

    int book = CreateBookEntry(xls.string().c_str(), 2, version);
    ASSERT_GE(book, 0);
    // As the expected results show, the arguments are book, sheet, column, row and value: A1=1,
    // B1=2, A2=3, and below, Sheet2!A1=42.
    ASSERT_EQ(PutCellDouble(book, 0, 0, 0, 1), 0);
    ASSERT_EQ(PutCellDouble(book, 0, 1, 0, 2), 0);
    ASSERT_EQ(PutCellDouble(book, 0, 0, 1, 3), 0);
    ASSERT_EQ(PutCellDouble(book, 1, 0, 0, 42), 0);
    // Worked values: A1+B1*2 = 1+2*2 = 5; SUM(A:A) = 1+3 = 4; "x"&A1 is "x1", so IF gives yes;
    // ROUND(A2/B1,0) = ROUND(1.5,0) = 2.
    std::vector<Put> puts = {
        {"=A1+B1*2", "5"},
        {"=SUM(A:A)", "4"},
        {"=IF(\"x\"&A1=\"x1\",\"yes\",\"no\")", "yes"},
        {"=ROUND(A2/B1,0)", "2"},
    };
    if (biff8)
        puts.push_back({"=Sheet2!A1+SUM(sheet2!A1:B2)", "84"});
    for (std::size_t i = 0; i < puts.size(); ++i)
        ASSERT_EQ(PutCellFormula(book, 0, 3, int(i), puts[i].formula), 0) << puts[i].formula;
    EXPECT_EQ(PutCellFormula(book, 0, 3, 9, "=SUM(1"), -100);
    EXPECT_EQ(PutCellFormula(book, 0, 3, 9, "=Sheet9!A1"), -100);
    ASSERT_EQ(WriteBook(book), 0);

    EXPECT_TRUE(XlrdOpens(xls, 2));
    // BIFF8 books keep their globals in a stream named Workbook, BIFF5 books in one named Book.
    std::vector<uint16_t> globals = GlobalsOpcodes(xls, biff8 ? "Workbook" : "Book");
    if (biff8) {
        // Two references to Sheet2 in one formula must share a single SupBook and a single
        // ExternSheet record.
        EXPECT_EQ(Count(globals, wb::op::kExternSheet), 1);
        EXPECT_EQ(Count(globals, wb::op::kSupBook), 1);
    }
    auto rows = FirstSheetAsCsv(xls);
    for (std::size_t i = 0; i < puts.size(); ++i)
        EXPECT_EQ(Field(rows, int(i), 3), puts[i].shown) << puts[i].formula;
    EXPECT_EQ(Field(rows, 9, 3), "<none>");
}

INSTANTIATE_TEST_SUITE_P(Versions, FormulaEngine, ::testing::Values(97, 95),
                         [](const auto &info) { return info.param == 95 ? "Biff5" : "Biff8"; });

TEST(FormulaEngineTemplate, LedgerTemplateSheetReferenceGetsOneSupBookAndExternSheet)
{
    if (!HaveLibreOffice())
        GTEST_SKIP() << "no LibreOffice";
    fs::path templatePath = fs::path(KESMAR_SOURCE_DIR) / "main/printing/template/Morlake.xls";
    if (!fs::exists(templatePath))
        GTEST_SKIP() << "no ledger template";
    const TempFolder tmp;
    const fs::path &dir = tmp.path();
    fs::path xls = dir / "page.xls";

    // The template is only read; the result goes to page.xls, and CloseBookEngine below ends the
    // book before that file is checked.
    int book = OpenBookEngine(templatePath.string().c_str(), xls.string().c_str());
    ASSERT_GE(book, 0);
    // Sheet 2 is 罫線なし; the formulas go far below the template's own cells.
    ASSERT_EQ(PutCellDouble(book, 1, 0, 300, 7), 0);
    // Row index 300 is row 301: sheet 2's A301 holds 7, so this cell is 7*3 = 21, and B301 then
    // adds sheet 2's A301 and this A301, 7+21 = 28.
    ASSERT_EQ(PutCellFormula(book, 0, 0, 300, "='\x8c\x72\x90\xfc\x82\xc8\x82\xb5'!A301*3"), 0);
    // The same sheet named without quotes must map to the same single SupBook and ExternSheet
    // counted below.
    ASSERT_EQ(PutCellFormula(book, 0, 1, 300, "=\x8c\x72\x90\xfc\x82\xc8\x82\xb5!A301+A301"), 0);
    ASSERT_EQ(CloseBookEngine(book), 0);

    EXPECT_TRUE(XlrdOpens(xls, 2));
    std::vector<uint16_t> globals = GlobalsOpcodes(xls, "Workbook");
    EXPECT_EQ(Count(globals, wb::op::kExternSheet), 1);
    EXPECT_EQ(Count(globals, wb::op::kSupBook), 1);
    auto rows = FirstSheetAsCsv(xls);
    // CSV row index 300 is sheet row 301, where both formulas went.
    EXPECT_EQ(Field(rows, 300, 0), "21");
    EXPECT_EQ(Field(rows, 300, 1), "28");
}

} // namespace
} // namespace KESMAR_UNITY_ID
