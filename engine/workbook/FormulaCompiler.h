// Turns the text of a formula, as a host puts it into a cell ("=SUM(A1:B2)*2"), into the parsed
// tokens that a BIFF5/7 or BIFF8 FORMULA record carries, followed by the data of its array
// constants.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace wb
{

class FormulaBookContext;

// Status codes of a failed compilation. The cell writer reports every one of them as -100.
constexpr int kFormulaMemory = -101;     // too many array elements or too deep nesting
constexpr int kFormulaTooLong = -102;    // the text is 4097 characters or longer
constexpr int kFormulaSyntax = -104;     // unknown name or function, misplaced operator, bad reference
constexpr int kFormulaParens = -105;     // unbalanced parentheses or an unclosed array constant
constexpr int kFormulaArgCount = -106;   // a function called with too few or too many arguments
constexpr int kFormulaComma = -107;      // "," outside a function's arguments
constexpr int kFormulaOutput = -108;     // the compiled form passes 1399 bytes or the buffer
constexpr int kFormulaLongString = -109; // a string constant longer than 255 bytes

constexpr int kFormulaMaxText = 4096;  // characters of formula text
constexpr int kFormulaMaxBytes = 1399; // compiled bytes, tokens and array data together

class FormulaCompiler
{
  public:
    FormulaCompiler();
    ~FormulaCompiler();
    FormulaCompiler(const FormulaCompiler &) = delete;
    FormulaCompiler &operator=(const FormulaCompiler &) = delete;

    // Compiles `text` (CP932; null reads as empty; one leading "=" is skipped) into `out`,
    // which has room for `outSize` bytes. Answers the number of bytes written (the token
    // string, then the data of its array constants) or -1 with Status() telling why.
    // Without a book context, references to other sheets and defined names are refused.
    int CompileFormula(const char *text, uint8_t *out, int outSize, bool biff8,
                       FormulaBookContext *book = nullptr);

    // 0, or the failure code of the last compilation.
    int Status() const { return status_; }
    // Length of the token string of the last compilation, without the array data: the token
    // size the FORMULA record stores.
    int TokenLength() const { return tokenLength_; }

  private:
    int status_ = 0;
    int tokenLength_ = 0;
};

} // namespace wb
