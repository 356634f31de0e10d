// Formula text to token bytes, in both BIFF forms. Several expectations are the bytes that
// LibreOffice writes for the same formula in an .xls file.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <strings.h>
#include <vector>

#include "engine/workbook/FormulaBookContext.h"
#include "engine/workbook/FormulaCompiler.h"
#include "engine/workbook/FormulaFunctions.h"

namespace KESMAR_UNITY_ID
{
using namespace wb;

namespace
{

// Formats bytes as lowercase two-digit hex separated by single spaces, with no leading space:
// {0x1e, 0x01} gives "1e 01". The 4-byte buffer fits " xx" plus the terminator.
std::string Hex(const uint8_t *p, int n)
{
    std::string s;
    char b[4];
    for (int i = 0; i < n; ++i) {
        std::snprintf(b, sizeof b, i ? " %02x" : "%02x", p[i]);
        s += b;
    }
    return s;
}

// answer is CompileFormula's return value: the byte count, or -1 on failure. bytes is filled only
// when answer > 0, so a failed compile leaves it empty.
struct Result {
    int answer = 0;
    int status = 0;
    int tokenLength = 0;
    std::string bytes;
};

// The output buffer is pre-filled with 0xEE. room is the capacity passed to the compiler and may
// be smaller than the buffer, which lets tests hit the output limit. A null book means no sheet
// names or defined names can resolve.
Result Compile(const std::string &text, bool biff8, FormulaBookContext *book = nullptr, int room = 10240)
{
    std::vector<uint8_t> out(10240, 0xEE);
    FormulaCompiler c;
    Result r;
    r.answer = c.CompileFormula(text.c_str(), out.data(), room, biff8, book);
    r.status = c.Status();
    r.tokenLength = c.TokenLength();
    if (r.answer > 0)
        r.bytes = Hex(out.data(), r.answer);
    return r;
}

// One formula with its expected hex in the BIFF8 form and in the BIFF5 form.
struct Case {
    const char *formula;
    const char *biff8;
    const char *biff5;
};

// "日本" in CP932.
const std::string kNihon = "\x93\xfa\x96\x7b";

// Tokens come out in postfix order. "=1+2*3" gives three 3-byte integer tokens, then 05 for the
// multiply and 03 for the add. A reference puts its relative flags in the high bits of the BIFF8
// column word but in the BIFF5 row word, with a one-byte column. So "=$C4" is 03 00 02 80 in BIFF8
// but 03 80 02 in BIFF5, and whole columns span rows ff ff in BIFF8 but 3f ff in BIFF5. A BIFF8
// string has an extra 00 option byte after its length. Array sizes are stored minus one in BIFF8,
// and a missing element of "{1,2;3}" is padded with an all-zero 9-byte entry.
const Case kCases[] = {
    {"=1+2*3", "1e 01 00 1e 02 00 1e 03 00 05 03", "1e 01 00 1e 02 00 1e 03 00 05 03"},
    {"=SUM(A1:B2)", "25 00 00 01 00 00 c0 01 c0 42 01 04 00", "25 00 c0 01 c0 00 01 42 01 04 00"},
    {"=sum(b2:a1)", "25 00 00 01 00 00 c0 01 c0 42 01 04 00", "25 00 c0 01 c0 00 01 42 01 04 00"},
    {"=SIN(A1)", "44 00 00 00 c0 41 0f 00", "44 00 c0 00 41 0f 00"},
    {"=IF(A1,,2)", "44 00 00 00 c0 16 1e 02 00 42 03 01 00", "44 00 c0 00 16 1e 02 00 42 03 01 00"},
    {"=NOW()", "41 4a 00", "41 4a 00"},
    {"=PI()", "41 13 00", "41 13 00"},
    {"=TRUE()", "41 22 00", "41 22 00"},
    {"=-A1", "44 00 00 00 c0 13", "44 00 c0 00 13"},
    {"=+A1", "44 00 00 00 c0 12", "44 00 c0 00 12"},
    {"=-3", "1f 00 00 00 00 00 00 08 c0", "1f 00 00 00 00 00 00 08 c0"},
    {"=+3", "1e 03 00", "1e 03 00"},
    {"=70000", "1f 00 00 00 00 00 17 f1 40", "1f 00 00 00 00 00 17 f1 40"},
    {"=1.5", "1f 00 00 00 00 00 00 f8 3f", "1f 00 00 00 00 00 00 f8 3f"},
    {"=1E+3", "1f 00 00 00 00 00 40 8f 40", "1f 00 00 00 00 00 40 8f 40"},
    {"=$A$1", "44 00 00 00 00", "44 00 00 00"},
    {"=B$3", "44 02 00 01 40", "44 02 40 01"},
    {"=$C4", "44 03 00 02 80", "44 03 80 02"},
    {"=IV1", "44 00 00 ff c0", "44 00 c0 ff"},
    {"=A16384", "44 ff 3f 00 c0", "44 ff ff 00"},
    {"=SUM(A:A)", "25 00 00 ff ff 00 40 00 40 42 01 04 00", "25 00 40 ff 7f 00 00 42 01 04 00"},
    {"=SUM($A:$B)", "25 00 00 ff ff 00 00 01 00 42 01 04 00", "25 00 00 ff 3f 00 01 42 01 04 00"},
    {"=SUM(1:3)", "25 00 00 02 00 00 80 ff 80 42 01 04 00", "25 00 80 02 80 00 ff 42 01 04 00"},
    {"=SUM($1:$3)", "25 00 00 02 00 00 00 ff 00 42 01 04 00", "25 00 00 02 00 00 ff 42 01 04 00"},
    {"=A1:B2", "25 00 00 01 00 00 c0 01 c0", "25 00 c0 01 c0 00 01"},
    {"=#REF!", "4a 00 00 00 00", "4a 00 00 00"},
    {"=#div/0!", "1c 07", "1c 07"},
    {"=#N/A", "1c 2a", "1c 2a"},
    {"=TRUE", "1d 01", "1d 01"},
    {"=false", "1d 00", "1d 00"},
    {"=\"ab\"&\"c\"", "17 02 00 61 62 17 01 00 63 08", "17 02 61 62 17 01 63 08"},
    {"=\"a\"\"b\"", "17 03 00 61 22 62", "17 03 61 22 62"},
    {"=\"\"", "17 00 00", "17 00"},
    {"=SUM(A1*2)", "44 00 00 00 c0 1e 02 00 05 42 01 04 00", "44 00 c0 00 1e 02 00 05 42 01 04 00"},
    {"=COUNT(A1,B2)", "24 00 00 00 c0 24 01 00 01 c0 42 02 00 00", "24 00 c0 00 24 01 c0 01 42 02 00 00"},
    {"=ROW(A1)", "24 00 00 00 c0 42 01 08 00", "24 00 c0 00 42 01 08 00"},
    {"=ROUND(A1,2)", "44 00 00 00 c0 1e 02 00 42 02 1b 00", "44 00 c0 00 1e 02 00 42 02 1b 00"},
    {"=SUM((A1:B2))", "25 00 00 01 00 00 c0 01 c0 15 42 01 04 00", "25 00 c0 01 c0 00 01 15 42 01 04 00"},
    {"=MMULT(A1:B2,C3)", "65 00 00 01 00 00 c0 01 c0 64 02 00 02 c0 42 02 a5 00",
     "65 00 c0 01 c0 00 01 64 02 c0 02 42 02 a5 00"},
    {"=2^-A1", "1e 02 00 44 00 00 00 c0 13 07", "1e 02 00 44 00 c0 00 13 07"},
    {"=A1%", "44 00 00 00 c0 14", "44 00 c0 00 14"},
    {"=-(1)", "1e 01 00 15 13", "1e 01 00 15 13"},
    {"=-SUM(A1)", "24 00 00 00 c0 42 01 04 00 13", "24 00 c0 00 42 01 04 00 13"},
    {"= A 1 + 1", "44 00 00 00 c0 1e 01 00 03", "44 00 c0 00 1e 01 00 03"},
    {"SUM (1)", "1e 01 00 42 01 04 00", "1e 01 00 42 01 04 00"},
    {"=@SUM(1)", "1e 01 00 42 01 04 00", "1e 01 00 42 01 04 00"},
    {"=MAX(,)", "16 16 42 02 07 00", "16 16 42 02 07 00"},
    {"=ERROR.TYPE(#NULL!)", "1c 00 41 05 01", "1c 00 41 05 01"},
    {"={1,2;3}",
     "60 01 01 00 00 00 00 00 01 01 00 01 00 00 00 00 00 00 f0 3f 01 00 00 00 00 00 00 00 40 "
     "01 00 00 00 00 00 00 08 40 00 00 00 00 00 00 00 00 00",
     "60 02 02 00 00 00 00 00 02 02 00 01 00 00 00 00 00 00 f0 3f 01 00 00 00 00 00 00 00 40 "
     "01 00 00 00 00 00 00 08 40 00 00 00 00 00 00 00 00 00"},
    {"={\"x\",TRUE,-1}",
     "60 02 00 00 00 00 00 00 02 00 00 02 01 00 00 78 04 01 00 00 00 00 00 00 00 01 00 00 00 00 "
     "00 00 f0 bf",
     "60 03 01 00 00 00 00 00 03 01 00 02 01 78 04 01 00 00 00 00 00 00 00 01 00 00 00 00 00 00 "
     "f0 bf"},
};

// Every case is compiled in both forms and must succeed with exactly the expected bytes.
TEST(FormulaCompile, TokenBytesInBothVersions)
{
    for (const Case &c : kCases) {
        for (bool biff8 : {true, false}) {
            Result r = Compile(c.formula, biff8);
            EXPECT_EQ(r.status, 0) << c.formula << (biff8 ? " BIFF8" : " BIFF5");
            EXPECT_EQ(r.bytes, biff8 ? c.biff8 : c.biff5) << c.formula << (biff8 ? " BIFF8" : " BIFF5");
        }
    }
}

TEST(FormulaCompile, DoubleByteTextIsUtf16InBiff8AndBytesInBiff5)
{
    std::string f = "=\"" + kNihon + "\"";
    // In BIFF8 the two CP932 characters become two UTF-16 code units behind flag byte 01 and
    // length 02. In BIFF5 the four raw bytes stay as they are, with length 04.
    EXPECT_EQ(Compile(f, true).bytes, "17 02 01 e5 65 2c 67");
    EXPECT_EQ(Compile(f, false).bytes, "17 04 93 fa 96 7b");
    // A trail byte that looks like "}" or "^" stays inside the text: 表 is 0x95 0x5C, ソ 0x83 0x5C.
    std::string table = "=\"\x95\x5c\"&\"\x83\x5c\"";
    EXPECT_EQ(Compile(table, false).bytes, "17 02 95 5c 17 02 83 5c 08");
}

// The array's data is appended after all the tokens. TokenLength counts only the token part, while
// the return value counts both.
TEST(FormulaCompile, TokenLengthLeavesOutArrayData)
{
    Result r = Compile("=SUM({1,2})+1", true);
    ASSERT_GT(r.answer, 0);
    // tArray 8, tFuncVar 4, tInt 3, tAdd 1; then 3 + 2 x 9 bytes of data
    EXPECT_EQ(r.tokenLength, 16);
    // The data part is 21 bytes (3 + 2 × 9), so the whole answer is 16 + 21 = 37.
    EXPECT_EQ(r.answer, 16 + 21);
}

// Excel's order: sign, %, ^, * and /, + and -, &, comparisons; all left-associative.
TEST(FormulaCompile, OperatorPrecedence)
{
    const struct {
        const char *formula;
        const char *tokens;
    } cases[] = {
        {"=1-2-3", "1e 01 00 1e 02 00 04 1e 03 00 04"},
        {"=2^3^2", "1e 02 00 1e 03 00 07 1e 02 00 07"},
        {"=1+2*3^2", "1e 01 00 1e 02 00 1e 03 00 1e 02 00 07 05 03"},
        {"=(1+2)*3", "1e 01 00 1e 02 00 03 15 1e 03 00 05"},
        {"=1+2&3", "1e 01 00 1e 02 00 03 1e 03 00 08"},
        {"=1&2=3", "1e 01 00 1e 02 00 08 1e 03 00 0b"},
        {"=1=2&3", "1e 01 00 1e 02 00 1e 03 00 08 0b"},
        {"=1<2=TRUE", "1e 01 00 1e 02 00 09 1d 01 0b"},
        {"=1<=2", "1e 01 00 1e 02 00 0a"},
        {"=1>=2", "1e 01 00 1e 02 00 0c"},
        {"=1<>2", "1e 01 00 1e 02 00 0e"},
        {"=1>2", "1e 01 00 1e 02 00 0d"},
        {"=-2^2", "1f 00 00 00 00 00 00 00 c0 1e 02 00 07"},
        {"=-A1^2", "44 00 00 00 c0 13 1e 02 00 07"},
        {"=-A1%", "44 00 00 00 c0 13 14"},
        {"=2*50%", "1e 02 00 1e 32 00 14 05"},
        {"=1/2*3", "1e 01 00 1e 02 00 06 1e 03 00 05"},
        {"=1*-2", "1e 01 00 1f 00 00 00 00 00 00 00 c0 05"},
        {"=--1", "1f 00 00 00 00 00 00 f0 bf 13"},
    };
    // Only the BIFF8 form is checked here; operator order does not depend on the version.
    for (const auto &c : cases)
        EXPECT_EQ(Compile(c.formula, true).bytes, c.tokens) << c.formula;
}

// Every failure answers -1, and Status tells the cause apart.
TEST(FormulaCompile, FailuresAnswerMinusOneWithTheirStatus)
{
    std::string longString = "=\"" + std::string(256, 'x') + "\"";
    std::string bigArray = "={1";
    // The initial 1 plus 256 more elements give a 257-element array.
    for (int i = 1; i < 257; ++i)
        bigArray += ",1";
    bigArray += "}";
    // 200 levels of parentheses around one number.
    std::string deep = "=" + std::string(200, '(') + "1" + std::string(200, ')');
    const struct {
        std::string formula;
        int status;
    } cases[] = {
        {"=FOO(1)", kFormulaSyntax},
        {"=SUM()", kFormulaArgCount},
        {"=COUNT()", kFormulaArgCount},
        {"=IF(1)", kFormulaArgCount},
        {"=PI(1)", kFormulaArgCount},
        {"=ROUND(1,2,3)", kFormulaArgCount},
        {"=SUM(1", kFormulaParens},
        {"=(1", kFormulaParens},
        {"=1)", kFormulaParens},
        {"=SUM(", kFormulaParens},
        {"={1,2", kFormulaParens},
        {"=*1", kFormulaSyntax},
        {"=/1", kFormulaSyntax},
        {"=^1", kFormulaSyntax},
        {"==1", kFormulaSyntax},
        {"=<1", kFormulaSyntax},
        {"=>1", kFormulaSyntax},
        {"=1+", kFormulaSyntax},
        {"=1=>2", kFormulaSyntax},
        {"=()", kFormulaSyntax},
        {"=", kFormulaSyntax},
        {"", kFormulaSyntax},
        {"=Sheet2!A1", kFormulaSyntax},
        {"=A1:C", kFormulaSyntax},
        {"=A:3", kFormulaSyntax},
        {"=1:C", kFormulaSyntax},
        {"=A:C3", kFormulaSyntax},
        {"=A1:B2:C3", kFormulaSyntax},
        {"=A1:B2(1)", kFormulaSyntax},
        {"=A1B", kFormulaSyntax},
        {"=IW1", kFormulaSyntax},
        {"=A0", kFormulaSyntax},
        {"=A65537", kFormulaSyntax},
        {"=ABC1", kFormulaSyntax},
        {"=$1A", kFormulaSyntax},
        {"=Total", kFormulaSyntax},
        {"=#FOO!", kFormulaSyntax},
        {"=\"open", kFormulaSyntax},
        {"=1 \"x\"", kFormulaSyntax},
        {"=1.2.3", kFormulaSyntax},
        {"=1E999", kFormulaSyntax},
        {"={}", kFormulaSyntax},
        {"={1,{2}}", kFormulaSyntax},
        {"={1;2,3}", kFormulaSyntax},
        {"={A1}", kFormulaSyntax},
        {"={1,,2}", kFormulaSyntax},
        {"=1;2", kFormulaSyntax},
        {"=1,2", kFormulaComma},
        {"=(1,2)", kFormulaComma},
        {"=(,1)", kFormulaComma},
        {"=SUM((1,2))", kFormulaComma},
        {longString, kFormulaLongString},
        {"=" + std::string(4096, '1'), kFormulaTooLong},
        {bigArray, kFormulaMemory},
        {deep, kFormulaMemory},
    };
    for (const auto &c : cases) {
        Result r = Compile(c.formula, true);
        EXPECT_EQ(r.answer, -1) << c.formula;
        EXPECT_EQ(r.status, c.status) << c.formula;
    }
}

TEST(FormulaCompile, RowLimitDependsOnTheVersion)
{
    // BIFF8 accepts row 65536, stored zero-based as ff ff. BIFF5 stops at row 16384.
    EXPECT_EQ(Compile("=A65536", true).bytes, "44 ff ff 00 c0");
    EXPECT_EQ(Compile("=A16385", false).status, kFormulaSyntax);
    EXPECT_EQ(Compile("=A16384", false).status, 0);
}

TEST(FormulaCompile, LengthLimitIs1399BytesOrTheCallersRoom)
{
    std::string f = "=1";
    for (int i = 0; i < 349; ++i)
        f += "+1"; // 3 + 349 x 4 = 1399 bytes
    Result fits = Compile(f, true);
    EXPECT_EQ(fits.answer, 1399);
    EXPECT_EQ(fits.status, 0);
    // The % token adds one byte, making 1400, one past the limit.
    Result over = Compile(f + "%", true); // 1400 bytes
    EXPECT_EQ(over.answer, -1);
    EXPECT_EQ(over.status, kFormulaOutput);
    // "=1+2" needs 3 + 3 + 1 = 7 bytes, so a room of 6 fails with kFormulaOutput and a room of 7
    // succeeds.
    Result small = Compile("=1+2", true, nullptr, 6); // needs 7 bytes
    EXPECT_EQ(small.status, kFormulaOutput);
    EXPECT_EQ(Compile("=1+2", true, nullptr, 7).answer, 7);
}

// Status and TokenLength reflect only the latest call. A failure does not stick to the next
// compile, and null text fails as a syntax error.
TEST(FormulaCompile, OneCompilerServesManyFormulas)
{
    FormulaCompiler c;
    uint8_t out[64];
    EXPECT_EQ(c.CompileFormula("=FOO()", out, sizeof out, true), -1);
    EXPECT_EQ(c.Status(), kFormulaSyntax);
    EXPECT_EQ(c.CompileFormula("=1", out, sizeof out, true), 3);
    EXPECT_EQ(c.Status(), 0);
    EXPECT_EQ(c.TokenLength(), 3);
    EXPECT_EQ(c.CompileFormula(nullptr, out, sizeof out, true), -1);
    EXPECT_EQ(c.Status(), kFormulaSyntax);
}

// Checks that names are in strictly ascending order, that every entry's argument range holds
// (minArgs ≤ maxArgs ≤ 30) and that looking up each name finds that very entry. The lookup is
// case-sensitive: "sum" is not found, even though the compiler accepts "=sum(...)".
TEST(FormulaCompile, FunctionTableIsSortedAndConsistent)
{
    ASSERT_EQ(FormulaFunctionCount(), 231);
    for (int i = 0; i < FormulaFunctionCount(); ++i) {
        const FormulaFunction &f = FormulaFunctionAt(i);
        EXPECT_LE(f.minArgs, f.maxArgs) << f.name;
        EXPECT_LE(f.maxArgs, 30) << f.name;
        EXPECT_EQ(FindFormulaFunction(f.name), &f) << f.name;
        if (i > 0) {
            EXPECT_LT(std::string(FormulaFunctionAt(i - 1).name), f.name);
        }
    }
    EXPECT_EQ(FindFormulaFunction("COUNT")->number, 0);
    EXPECT_EQ(FindFormulaFunction("VLOOKUP")->number, 102);
    EXPECT_EQ(FindFormulaFunction("sum"), nullptr);
}

// A book of three sheets and one defined name, counting the EXTERNSHEET entries it is asked for.
class FakeBook : public FormulaBookContext
{
  public:
    // Matches the three fixed names case-insensitively with strcasecmp and returns the position,
    // or -1 when there is no match.
    int FindSheet(const std::string &name) const override
    {
        const char *names[] = {"Sheet1", "My Sheet", "SHEET3"};
        for (int i = 0; i < 3; ++i)
            if (strcasecmp(names[i], name.c_str()) == 0)
                return i;
        return -1;
    }
    // Returns the index of an already recorded (first, last) pair. Otherwise it appends the pair
    // and returns its new index, unless full, in which case it refuses with -1.
    int ExternSheetEntry(int first, int last) override
    {
        for (std::size_t i = 0; i < entries.size(); ++i)
            if (entries[i] == std::pair(first, last))
                return int(i);
        if (full)
            return -1;
        entries.emplace_back(first, last);
        return int(entries.size() - 1);
    }
    // Only "Total", in any case, resolves, to index 2. Every other name yields 0, which the
    // compiler treats as unknown ("=Other" fails).
    int FindDefinedName(const std::string &name) const override
    {
        return strcasecmp(name.c_str(), "Total") == 0 ? 2 : 0;
    }
    // Pairs in the order they were first requested; a pair's position is the entry index written
    // into the tokens.
    std::vector<std::pair<int, int>> entries;
    bool full = false;
};

// (1,1) takes entry 0, (2,2) entry 1 and (0,2) entry 2. The reversed 'Sheet3:Sheet1' is put in
// order and reuses entry 2, and 'my sheet' reuses entry 0, so only three entries result.
TEST(FormulaCompile, SheetReferencesUseTheBooksExternSheetEntries)
{
    FakeBook book;
    // B2 on 'My Sheet' becomes entry index 00 00, row 01 00 and column 01 with relative flags c0.
    EXPECT_EQ(Compile("='My Sheet'!B2", true, &book).bytes, "5a 00 00 01 00 01 c0");
    EXPECT_EQ(Compile("=SUM(sheet3!A1:B2)", true, &book).bytes,
              "3b 01 00 00 00 01 00 00 c0 01 c0 42 01 04 00");
    EXPECT_EQ(Compile("=SUM(Sheet1:Sheet3!$A$1)", true, &book).bytes, "3a 02 00 00 00 00 00 42 01 04 00");
    EXPECT_EQ(Compile("=SUM('Sheet3:Sheet1'!A:A)", true, &book).bytes,
              "3b 02 00 00 00 ff ff 00 40 00 40 42 01 04 00");
    EXPECT_EQ(Compile("='my sheet'!A1+'My Sheet'!A2", true, &book).bytes,
              "5a 00 00 00 00 00 c0 5a 00 00 01 00 00 c0 03");
    EXPECT_EQ(book.entries, (std::vector<std::pair<int, int>>{{1, 1}, {2, 2}, {0, 2}}));
}

// No entry remains after any failed compile, including one that fails only after a valid sheet
// reference. BIFF5 rejects sheet references outright, and a full entry list reports
// kFormulaMemory.
TEST(FormulaCompile, SheetReferenceFailuresAddNoEntry)
{
    FakeBook book;
    const struct {
        const char *formula;
        bool biff8;
        int status;
    } cases[] = {
        {"=Sheet1!A1+FOO()", true, kFormulaSyntax}, {"=SUM(Sheet1!A1", true, kFormulaParens},
        {"=Nowhere!A1", true, kFormulaSyntax},      {"=Sheet1!A", true, kFormulaSyntax},
        {"=Sheet1!", true, kFormulaSyntax},         {"=Sheet1!A1:B2:C3", true, kFormulaSyntax},
        {"=Sheet1!A1", false, kFormulaSyntax},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Compile(c.formula, c.biff8, &book).status, c.status) << c.formula;
    EXPECT_TRUE(book.entries.empty());
    book.full = true;
    EXPECT_EQ(Compile("=Sheet1!A1", true, &book).status, kFormulaMemory);
}

// The name index 2 is written as 02 00 followed by zeros, with more trailing zeros in BIFF5.
// Inside SUM the token's first byte is 23 rather than 43.
TEST(FormulaCompile, DefinedNamesBecomeNameTokens)
{
    FakeBook book;
    EXPECT_EQ(Compile("=total*2", true, &book).bytes, "43 02 00 00 00 1e 02 00 05");
    EXPECT_EQ(Compile("=SUM(Total)", true, &book).bytes, "23 02 00 00 00 42 01 04 00");
    EXPECT_EQ(Compile("=Total", false, &book).bytes, "43 02 00 00 00 00 00 00 00 00 00 00 00 00 00");
    EXPECT_EQ(Compile("=Other", true, &book).status, kFormulaSyntax);
}

} // namespace
} // namespace KESMAR_UNITY_ID
