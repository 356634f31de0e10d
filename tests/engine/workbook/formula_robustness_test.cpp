// Whatever text a host puts into a cell, the compiler answers a well-formed token string or a
// failure code, and never writes beyond what it answers.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "engine/workbook/FormulaCompiler.h"
#include "engine/workbook/FormulaFunctions.h"

namespace KESMAR_UNITY_ID
{
using namespace wb;

namespace
{

// A linear search of the function table by number; the entry's maxArgs is taken as the count a
// fixed-argument call pops, and -1 means the number is not in the table.
int FixedArgumentCount(uint16_t number)
{
    for (int i = 0; i < FormulaFunctionCount(); ++i)
        if (FormulaFunctionAt(i).number == number)
            return FormulaFunctionAt(i).maxArgs;
    return -1;
}

// Walks a BIFF8 token string as a reader evaluates it; answers the values left on the stack,
// or -1 when a token is unknown, cut short or takes more values than there are.
int EvaluationDepth(const uint8_t *p, int n)
{
    // Every token pushes one value after popping take values, so an operand counts +1 and a
    // two-operand operator nets -1.
    int depth = 0;
    int i = 0;
    // pop answers false once the stack would go below zero, which the caller turns into -1.
    auto pop = [&](int k) {
        depth -= k;
        return depth >= 0;
    };
    while (i < n) {
        uint8_t t = p[i];
        int size = 0;
        int take = 0;
        switch (t) {
        // These pop two values and push one: A1+B1 as reference, reference, operator goes to depth
        // 1, then 2, then back to 1.
        case 0x03:
        case 0x04:
        case 0x05:
        case 0x06:
        case 0x07:
        case 0x08:
        case 0x09:
        case 0x0A:
        case 0x0B:
        case 0x0C:
        case 0x0D:
        case 0x0E:
            size = 1;
            take = 2;
            break;
        // One-byte tokens that replace the top value: pop 1, push 1.
        case 0x12:
        case 0x13:
        case 0x14:
        case 0x15:
            size = 1;
            take = 1;
            break;
        // A one-byte token that only pushes.
        case 0x16:
            size = 1;
            break;
        case 0x17:
            // The count and flag bytes must exist before they are read; the length is 3 plus the
            // count, doubled when the flag's low bit is set.
            if (i + 2 >= n)
                return -1;
            size = 3 + p[i + 1] * ((p[i + 2] & 1) ? 2 : 1);
            break;
        case 0x1C:
        case 0x1D:
            size = 2;
            break;
        case 0x1E:
            size = 3;
            break;
        case 0x1F:
            size = 9;
            break;
        case 0x60:
            size = 8;
            break;
        case 0x41:
            // The two bytes after the token hold the function number, low byte first; the pop
            // count comes from the table, so an unknown number fails the walk.
            if (i + 2 >= n)
                return -1;
            size = 3;
            take = FixedArgumentCount(uint16_t(p[i + 1] | (p[i + 2] << 8)));
            if (take < 0)
                return -1;
            break;
        case 0x42:
            // The byte after the token gives how many values this call pops; the token is four
            // bytes long.
            if (i + 1 >= n)
                return -1;
            size = 4;
            take = p[i + 1];
            break;
        // This group and the three below differ only in length; each pushes one value and pops
        // none.
        case 0x23:
        case 0x43:
        case 0x63:
        case 0x24:
        case 0x44:
        case 0x64:
        case 0x4A:
            size = 5;
            break;
        case 0x25:
        case 0x45:
        case 0x65:
            size = 9;
            break;
        case 0x3A:
        case 0x5A:
        case 0x7A:
            size = 7;
            break;
        case 0x3B:
        case 0x5B:
        case 0x7B:
            size = 11;
            break;
        // Any token not listed fails the walk, so the compiler passes only if it emits these kinds
        // alone.
        default:
            return -1;
        }
        // A token that runs past n or pops more than the stack holds ends the walk with -1.
        if (i + size > n || !pop(take))
            return -1;
        ++depth;
        i += size;
    }
    // A well-formed formula leaves exactly one value, which the test requires.
    return depth;
}

TEST(FormulaRobustness, RandomTextsGiveWellFormedTokensOrAFailureCode)
{
    // Fragments that join into valid and invalid formulas, including stray non-ASCII bytes and
    // unbalanced quotes and brackets.
    const std::vector<std::string> pieces = {
        "A1",   "$B$2",  "C",       "7",    "1.5",    "E+",    "IV65536", ":",        "!",    ",",
        ";",    "(",     ")",       "{",    "}",      "+",     "-",       "*",        "/",    "^",
        "&",    "=",     "<",       ">",    "%",      "\"",    "\"x\"",   "'",        " ",    "#",
        "#N/A", "#REF!", "SUM(",    "IF(",  "PI(",    "NOW()", "TRUE",    "\x93\xfa", "\x95", "\x5c",
        "@",    "$",     "Sheet1!", "ROW(", "MMULT(", "\x81",
    };
    // A fixed seed gives the same 20000 texts on every run, so any failure repeats.
    std::mt19937 random(20241212);
    // The only failure statuses the compiler may report for these texts.
    const int kAccepted[] = {kFormulaMemory, kFormulaSyntax, kFormulaParens,    kFormulaArgCount,
                             kFormulaComma,  kFormulaOutput, kFormulaLongString};
    int compiled = 0;
    FormulaCompiler compiler;
    for (int round = 0; round < 20000; ++round) {
        std::string text = "=";
        int count = 1 + int(random() % 12);
        for (int k = 0; k < count; ++k)
            text += pieces[random() % pieces.size()];
        // 0xA5 fills the buffer, so any byte written beyond the compiler's answer shows up.
        std::vector<uint8_t> out(2048, 0xA5);
        // The compiler is told of 1500 bytes while all 2048 are checked, so a write past the
        // stated room is also caught.
        int room = 1500;
        int n = compiler.CompileFormula(text.c_str(), out.data(), room, true);
        if (n == -1) {
            bool known = false;
            for (int code : kAccepted)
                known = known || compiler.Status() == code;
            ASSERT_TRUE(known) << text << " status " << compiler.Status();
            // On failure not even the first byte may have been written.
            ASSERT_EQ(out[0], 0xA5) << text;
            continue;
        }
        ++compiled;
        ASSERT_GT(n, 0) << text;
        // Any success stays within kFormulaMaxBytes, whatever room was given.
        ASSERT_LE(n, kFormulaMaxBytes) << text;
        ASSERT_EQ(compiler.Status(), 0) << text;
        ASSERT_LE(compiler.TokenLength(), n) << text;
        // Every byte from n to the end of the 2048 still holds 0xA5.
        for (std::size_t i = std::size_t(n); i < out.size(); ++i)
            ASSERT_EQ(out[i], 0xA5) << text;
        // Only the first TokenLength() bytes are tokens; the bytes after them up to n are not
        // walked.
        ASSERT_EQ(EvaluationDepth(out.data(), compiler.TokenLength()), 1) << text;
    }
    EXPECT_GT(compiled, 300); // the pieces make enough valid formulas to mean something
}

TEST(FormulaRobustness, TextCutInsideACharacterOrQuoteEndsCleanly)
{
    // Each text ends right after a non-ASCII byte or inside a quoted name, an error constant, an
    // exponent, an array or a range.
    const char *texts[] = {"=\"\x93", "=A\x93", "=\x93", "='Sheet",  "='\x93", "=#", "=#DIV/", "=1E",
                           "=1E+",    "={",     "={-",   "=SUM(A1:", "=A1:",   "=$", "=-",     "=("};
    for (const char *t : texts) {
        FormulaCompiler c;
        uint8_t out[64];
        // Each must answer -1 with a nonzero status, even though the 64-byte buffer is far larger
        // than any of them needs.
        EXPECT_EQ(c.CompileFormula(t, out, sizeof out, true), -1) << t;
        EXPECT_NE(c.Status(), 0) << t;
    }
}

} // namespace
} // namespace KESMAR_UNITY_ID
