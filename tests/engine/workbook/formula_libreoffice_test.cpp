// Compiled formulas as a real spreadsheet program computes them: a small workbook made here
// (BIFF8 and BIFF5) holds the values A1=1, B1=2, A2=3, B2=4, Sheet2!A1=42 and one formula per
// row below; LibreOffice recalculates it and writes the first sheet as CSV. Skipped when
// LibreOffice is not installed.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/workbook/CompoundFile.h"
#include "engine/workbook/FormulaBookContext.h"
#include "engine/workbook/FormulaCompiler.h"
#include "tests/support/LibreOffice.h"
#include "tests/support/TempFolder.h"

namespace KESMAR_UNITY_ID
{
using namespace wb;

namespace
{

namespace fs = std::filesystem;

// One entry of the check table: the formula text to compile and the text LibreOffice shows after
// recalculating it.
struct Check {
    const char *formula;    // CP932
    const char *shown;      // UTF-8, as LibreOffice writes the value
    bool biff8Only = false; // sheet references compile only for BIFF8 books
};

// Booleans go through IF, as a general-format cell shows them as 0 and 1. Of the error
// constants LibreOffice reads only #N/A and #REF! (others give its Err:520).
const Check kChecks[] = {
    {"=1+2*3", "7"},
    {"=2^3^2", "64"},
    {"=-2^2", "4"},
    {"=10-4-3", "3"},
    {"=IF(\"a\"&1=1,\"T\",\"F\")", "F"}, // & binds tighter than =: ("a"&1)=1
    {"=IF(1=1&\"\",\"T\",\"F\")", "F"},  // 1=(1&"") compares a number with a text
    {"=SUM(A1:B2)", "10"},
    {"=SUM(B2:A1)*2", "20"},
    {"=SUM(A:A)", "4"},
    {"=SUM($1:$1)", "3"},
    // An area over every row of the file's version is a whole column to LibreOffice.
    {"=ROWS(A:A)", "1048576"},
    {"=-A1+B$2", "3"},
    {"=A2%", "0.03"},
    {"=IF(A1>0,\"pos\",\"neg\")", "pos"},
    {"=IF(A1,,2)", "0"},
    {"=ROUND(2.345,1)", "2.3"},
    {"=SUM({1,2;3,4})", "10"},
    {"=INDEX({1,2;3,4},2,1)", "3"},
    {"=COUNT(A1:B2,1)", "5"},
    {"=SUM(A1*2,B1)", "4"},
    {"=LEN(\"\x93\xfa\x96\x7b\")", "2"},
    {"=\"\x93\xfa\x96\x7b\"&\"x\"", "日本x"},
    {"=ISNA(#N/A)*5", "5"},
    {"=IF(ISERROR(#REF!),7,8)", "7"},
    {"=Sheet2!A1*2", "84", true},
    {"=SUM(Sheet2!A:A,A1)", "43", true},
};

// Appends the low byte first, giving the little-endian 16-bit fields the records use; bits above
// 16 are dropped.
void Put16(std::string &s, unsigned v)
{
    s += char(v & 0xFF);
    s += char((v >> 8) & 0xFF);
}
// Low 16-bit half first, so Put32(s, 0x00010002) appends 02 00 01 00.
void Put32(std::string &s, unsigned v)
{
    Put16(s, v & 0xFFFF);
    Put16(s, v >> 16);
}
// A four-byte header, the opcode and then the body length, followed by the body.
void Record(std::string &s, unsigned opcode, const std::string &body)
{
    Put16(s, opcode);
    Put16(s, unsigned(body.size()));
    s += body;
}
// Version word 0x0600 for BIFF8 and 0x0500 for BIFF5, then the kind, for which Workbook passes
// 0x05 for the globals and 0x10 for each sheet; BIFF8 adds two more 32-bit fields.
std::string Bof(bool biff8, unsigned kind)
{
    std::string b;
    Put16(b, biff8 ? 0x0600 : 0x0500);
    Put16(b, kind);
    Put16(b, 0x0DBB);
    Put16(b, 0x07CC);
    if (biff8) {
        Put32(b, 0);
        Put32(b, 0x0006);
    }
    return b;
}
// LibreOffice loses the first cell of a BIFF8 sheet that has no DIMENSIONS.
std::string Dimensions(bool biff8, unsigned rows, unsigned columns)
{
    // Row bounds are 32-bit in BIFF8 and 16-bit in BIFF5; the column bounds and the trailing word
    // are 16-bit in both. Workbook passes one past the last used row and column: with 26 formulas
    // in rows 3 to 28, that is 29 rows and 4 columns.
    std::string b;
    if (biff8) {
        Put32(b, 0);
        Put32(b, rows);
    } else {
        Put16(b, 0);
        Put16(b, rows);
    }
    Put16(b, 0);
    Put16(b, columns);
    Put16(b, 0);
    return b;
}
std::string Number(unsigned row, unsigned col, double v)
{
    std::string b;
    Put16(b, row);
    Put16(b, col);
    // Cell format index 15, which exists because Formats writes 21 of them.
    Put16(b, 15);
    uint64_t bits;
    // memcpy takes the double's bit pattern, and the shifts below emit it lowest byte first
    // whatever the host's byte order.
    std::memcpy(&bits, &v, 8);
    for (int i = 0; i < 8; ++i)
        b += char((bits >> (8 * i)) & 0xFF);
    return b;
}
std::string Formula(unsigned row, unsigned col, const uint8_t *bytes, int total, int tokens)
{
    std::string b;
    Put16(b, row);
    Put16(b, col);
    Put16(b, 15);
    // Eight zero bytes stand where a stored result would go, so the values checked come from
    // LibreOffice's recalculation and not from the file.
    b.append(8, '\0');
    Put16(b, 3);
    Put32(b, 0);
    // The token count covers only the token string; the rest of the total compiled bytes follows
    // it in the same record.
    Put16(b, unsigned(tokens));
    b.append(reinterpret_cast<const char *>(bytes), std::size_t(total));
    return b;
}

// The records every reader needs: 21 XF records (15 is the default cell format) and one font.
std::string Formats(bool biff8)
{
    std::string s;
    std::string font;
    Put16(font, 200);
    Put16(font, 0);
    Put16(font, 0x7FFF);
    Put16(font, 400);
    Put16(font, 0);
    font += std::string(3, '\0');
    font += char(5);
    // BIFF8 strings carry one more byte after the character count, zero here; BIFF5 strings go
    // straight from the count to the text.
    if (biff8)
        font += '\0';
    font += "Arial";
    // The same font body is written five times over.
    for (int i = 0; i < 5; ++i)
        Record(s, 0x0031, font);
    for (int i = 0; i < 21; ++i) {
        std::string xf;
        Put16(xf, 0);
        Put16(xf, 0);
        // The first 15 XF records get one value in this word and the other six another, so index
        // 15, used by every cell, is the first of the second kind.
        Put16(xf, i < 15 ? 0xFFF5 : 0x0001);
        // Counting the three words above, a BIFF8 XF body is 20 bytes and a BIFF5 one 16.
        if (biff8) {
            Put16(xf, 0x20);
            Put16(xf, 0);
            Put32(xf, 0);
            Put32(xf, 0);
            Put16(xf, 0x20C0);
        } else {
            Put16(xf, 0x20);
            Put32(xf, 0x20C0);
            Put32(xf, 0);
        }
        Record(s, 0x00E0, xf);
    }
    return s;
}

// A two-sheet workbook stream whose first sheet holds the values and the compiled formulas.
std::string Workbook(bool biff8, const std::vector<std::string> &formulaRecords)
{
    std::string sheet1, sheet2;
    Record(sheet1, 0x0809, Bof(biff8, 0x10));
    // 3 + count rows: the two value rows, one empty row, then one formula per row from index 3.
    Record(sheet1, 0x0200, Dimensions(biff8, unsigned(3 + formulaRecords.size()), 4));
    Record(sheet1, 0x0203, Number(0, 0, 1));
    Record(sheet1, 0x0203, Number(0, 1, 2));
    Record(sheet1, 0x0203, Number(1, 0, 3));
    Record(sheet1, 0x0203, Number(1, 1, 4));
    for (const std::string &f : formulaRecords)
        Record(sheet1, 0x0006, f);
    // Each substream, both sheets and the globals, ends with this empty record.
    Record(sheet1, 0x000A, "");
    Record(sheet2, 0x0809, Bof(biff8, 0x10));
    Record(sheet2, 0x0200, Dimensions(biff8, 1, 1));
    Record(sheet2, 0x0203, Number(0, 0, 42));
    Record(sheet2, 0x000A, "");

    // The globals hold each sheet's absolute offset in the stream, which depends on the globals'
    // own length, so they are built from a given first-sheet offset.
    auto globals = [&](unsigned firstSheetAt) {
        std::string g;
        Record(g, 0x0809, Bof(biff8, 0x05));
        std::string cp;
        Put16(cp, biff8 ? 1200 : 932);
        Record(g, 0x0042, cp);
        g += Formats(biff8);
        // Sheet2 follows Sheet1 directly, so its offset is Sheet1's offset plus Sheet1's length.
        const unsigned offsets[] = {firstSheetAt, firstSheetAt + unsigned(sheet1.size())};
        const char *names[] = {"Sheet1", "Sheet2"};
        for (int i = 0; i < 2; ++i) {
            std::string bs;
            Put32(bs, offsets[i]);
            Put16(bs, 0);
            // Name length 6, which fits both Sheet1 and Sheet2.
            bs += char(6);
            if (biff8)
                bs += '\0';
            bs += names[i];
            Record(g, 0x0085, bs);
        }
        // Only BIFF8 books get the cross-sheet records, as only BIFF8 checks reference Sheet2.
        if (biff8) {
            std::string supbook;
            // The first word, 2, equals the number of sheets in this book.
            Put16(supbook, 2);
            Put16(supbook, 0x0401);
            Record(g, 0x01AE, supbook);
            std::string extern_;
            // One entry, with 0 in its first field and sheet index 1 (Sheet2) as both first and
            // last sheet; this is the entry TwoSheets::ExternSheetEntry(1, 1) answers as 0.
            Put16(extern_, 1);
            Put16(extern_, 0);
            Put16(extern_, 1);
            Put16(extern_, 1);
            Record(g, 0x0017, extern_);
        }
        Record(g, 0x000A, "");
        return g;
    };
    // Offsets are fixed-width, so the globals built with 0 are as long as the final ones, and that
    // length is where Sheet1 begins: globals of G bytes put Sheet1 at G and Sheet2 at G +
    // sheet1.size().
    std::string sized = globals(0);
    return globals(unsigned(sized.size())) + sheet1 + sheet2;
}

// A book context for the compiler that knows only the two sheets written by Workbook.
class TwoSheets : public FormulaBookContext
{
  public:
    int FindSheet(const std::string &name) const override
    {
        // Names match exactly and case-sensitively; any other sheet name answers -1.
        return name == "Sheet1" ? 0 : name == "Sheet2" ? 1 : -1;
    }
    // Only a reference to Sheet2 alone (index 1 to 1) has an entry, number 0, matching the single
    // entry in Workbook's ExternSheet record; any other range answers -1.
    int ExternSheetEntry(int first, int last) override { return first == 1 && last == 1 ? 0 : -1; }
    int FindDefinedName(const std::string &) const override { return 0; }
};

std::string ReadAll(const fs::path &p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::vector<std::string> CsvFirstFieldFromColumnD(const std::string &csv)
{
    std::vector<std::string> out;
    std::istringstream in(csv);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // Columns A..C are empty below row 2; the value is the fourth field.
        std::vector<std::string> fields;
        std::string field;
        bool quoted = false;
        for (char c : line) {
            if (c == '"')
                quoted = !quoted;
            else if (c == ',' && !quoted) {
                fields.push_back(field);
                field.clear();
            } else
                field += c;
        }
        // The field after the last comma is pushed here, so a line with n commas outside quotes
        // gives n + 1 fields.
        fields.push_back(field);
        // A line with fewer than four fields gives an empty string, so each line still yields one
        // entry and indexes stay aligned with rows.
        out.push_back(fields.size() > 3 ? fields[3] : "");
    }
    return out;
}

class FormulaLibreOffice : public ::testing::TestWithParam<bool>
{
};

TEST_P(FormulaLibreOffice, ComputesWhatTheFormulasSay)
{
    if (std::system("command -v soffice >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "no LibreOffice";
    bool biff8 = GetParam();
    const TempFolder tmp;
    const fs::path &dir = tmp.path();

    TwoSheets book;
    std::vector<std::string> records;
    std::vector<std::string> expected;
    // Formulas start at row index 3, below the value rows 0 and 1 and the empty row 2.
    unsigned row = 3;
    for (const Check &c : kChecks) {
        // Sheet-reference checks are left out of BIFF5 books, which get no ExternSheet; rows stay
        // consecutive because row advances only for written checks.
        if (c.biff8Only && !biff8)
            continue;
        uint8_t out[2048];
        FormulaCompiler compiler;
        // The context lets the compiler resolve Sheet2 to ExternSheet entry 0; the answer is the
        // number of bytes written into out.
        int n = compiler.CompileFormula(c.formula, out, sizeof out, biff8, &book);
        ASSERT_GT(n, 0) << c.formula << " status " << compiler.Status();
        // Each formula goes in column D, the fourth field that CsvFirstFieldFromColumnD picks out.
        records.push_back(Formula(row, 3, out, n, compiler.TokenLength()));
        expected.push_back(c.shown);
        ++row;
    }

    fs::path xls = dir / "formulas.xls";
    {
        CompoundFile file;
        ASSERT_EQ(file.Create(xls.string()), CfbStatus::Ok);
        std::unique_ptr<CompoundStream> stream;
        ASSERT_EQ(file.Root()->CreateStream(biff8 ? "Workbook" : "Book", stream), CfbStatus::Ok);
        std::string bytes = Workbook(biff8, records);
        ASSERT_EQ(stream->Write(bytes.data(), uint32_t(bytes.size())), bytes.size());
        // The stream is released before the file is committed and closed.
        stream.reset();
        ASSERT_EQ(file.Commit(), CfbStatus::Ok);
        file.Close();
    }

    ASSERT_TRUE(ConvertWithLibreOffice(dir, {"formulas.xls"}, "csv:Text - txt - csv (StarCalc):44,34,76",
                                       {.ipaFaces = false}));
    std::vector<std::string> lines = CsvFirstFieldFromColumnD(ReadAll(dir / "formulas.csv"));
    // At least the three rows above the formulas plus one line per formula; lines[3 + i] is sheet
    // row 4 + i.
    ASSERT_GE(lines.size(), 3 + expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(lines[3 + i], expected[i]) << "row " << 4 + i;
}

INSTANTIATE_TEST_SUITE_P(Versions, FormulaLibreOffice, ::testing::Values(true, false),
                         [](const auto &info) { return info.param ? "Biff8" : "Biff5"; });

} // namespace
} // namespace KESMAR_UNITY_ID
