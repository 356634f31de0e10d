// Splits the text of a formula into its pieces: names (with references, numbers and sheet names
// among them), strings, error constants, operators and punctuation. Blanks outside strings and
// quoted names are dropped, also inside a name, so "A 1" reads as A1.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace wb
{

enum class FormulaLex {
    Word, // names, numbers, references, sheet names
    String,
    Error, // "#DIV/0!" and its kin: code holds the value
    Op,    // code holds the operator's token byte
    Open,  // (
    Close, // )
    Comma,
    Semicolon,
    Colon,
    Bang,
    BraceOpen,
    BraceClose,
    End,
};

struct FormulaLexeme {
    FormulaLex kind = FormulaLex::End;
    std::string text; // Word: the name without quotes; String: the characters
    bool quoted = false;
    uint8_t code = 0;
};

// Answers 0 and the pieces followed by one End piece, or a failure code of the compiler.
int LexFormula(std::string_view text, std::vector<FormulaLexeme> &out);

// ASCII letters in upper case; the second byte of a CP932 double-byte character is kept.
char FormulaUpper(char c);
std::string FormulaUpperAscii(std::string_view s);

// The error value of "#REF!", which is written as its own token.
constexpr uint8_t kRefErrorValue = 74;

} // namespace wb
