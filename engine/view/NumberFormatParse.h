// The parsed form of a number-format text: its sections, and for each the tokens and what the
// formatter needs to know of them before it sees a value. Kept per format text, so that a sheet
// parses each of its formats once.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace view
{

struct ParsedFormat;

enum class Kind { Unknown, Numeric, DateTime };
enum class Condition { None, Less, LessEqual, Greater, GreaterEqual, Equal };

// What a token does, decided once with its section.
enum class TokenKind : unsigned char {
    Zero,             // "0"
    Question,         // "?"
    Hash,             // "#"
    Comma,            // "," of a number (grouping and scaling, writes nothing)
    Dot,              // "."
    Slash,            // the "/" of a fraction
    At,               // "@"
    Exponent,         // "E+", "e-" ...
    Literal,          // quoted text, escapes, hidden and fill characters, "[$...]": `literal`
    Colour,           // "[Red]" ...: palette index in `value`
    Elapsed,          // "[h]", "[mm]", "[ss]": unit in `code`, width in `value`
    Bracket,          // any other bracketed token: writes nothing
    DateCode,         // y m d h n s e g (upper-case `code`), length in `value`
    AmPm,             // "AM/PM" as written
    AP,               // "A/P" as written
    JapaneseWeekday,  // "aaa" and longer, length in `value`
    FixedDenominator, // "16" after a fraction's "/"
    Copy,             // anything else, shown as written
};

struct TokenInfo {
    TokenKind kind = TokenKind::Copy;
    char code = 0;
    int value = 0;
    std::string literal;
};

// A section laid out as sign, digits, point and decimals between two fixed texts: "#,##0.00",
// "0.0%", "\"$\"#,##0", or one digit and an exponent: "0.000E+00". No "?", no conditions,
// colours, scaling or fractions. Its cells are written straight from this plan
// (NumberFormatFast.h).
struct FixedPlan {
    bool usable = false;
    bool dot = false;
    char exponentLetter = 0; // "E" or "e" as written; 0 for no exponent
    int exponentDigits = 0;
    std::string prefix, suffix;
    std::string integerPlaceholders; // "0" and "#", left to right
};

struct Section {
    std::string text;
    // Each token keeps its case as written: "AM/PM" and "am/pm" show as written.
    std::vector<std::string> tokens;
    std::vector<TokenInfo> info; // one per token
    Kind kind = Kind::Unknown;
    // Token indexes of ".", "/" and "E" (-1 when absent; all -1 for dates and times).
    int dot = -1, slash = -1, exp = -1;
    bool at = false, grouping = false, percent = false, ampm = false;
    int integers = 0, decimals = 0, exponentDigits = 0;
    // Each trailing "," divides by 1000.
    int thousandsDivisions = 0;
    // Tokens 0 .. integerEnd - 1 form the part written right to left.
    int integerEnd = 0;
    int leftmostIntegerPlaceholder = -1;
    // Fractions.
    std::string numeratorFormat;
    std::shared_ptr<const ParsedFormat> numeratorParsed;
    bool numeratorHasZeroOrQuestion = false;
    int fixedDenominator = 0;
    int denominatorWidth = 0;
    bool denominatorStartsWithQuestion = false;
    // "[<0]" and the like.
    Condition condition = Condition::None;
    double conditionValue = 0;
    FixedPlan fixed;
};

struct ParsedFormat {
    // At least one section; the General format is one empty section.
    std::vector<Section> sections;
    // 1-based number of the section holding the last "@" outside quotes; 0 when none.
    int atSection = 0;
};

// The parse of a format text, from a per-thread cache. The reference holds until the next call;
// a fraction's numerator format is parsed with its section, so formatting never asks again.
const ParsedFormat &ParseFormat(std::string_view formatText);

bool ConditionHolds(const Section &s, double value);
// Palette index of a colour token ("[Red]" 10 ...), any case; 0 when it is none.
int ColourIndex(std::string_view token);

inline bool IsPlaceholder(const std::string &tok)
{
    return tok.size() == 1 && (tok[0] == '0' || tok[0] == '?' || tok[0] == '#');
}

} // namespace view
