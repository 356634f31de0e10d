/*
 * Splits CP932 formula text into lexemes for the parser. Names, references, numbers and function
 * names all come out as words; string constants, error literals, punctuation and operators with
 * their ptg codes come out as their own kinds. Run reads lexemes until the text is used up and
 * then appends a default lexeme. Every reader keeps a CP932 lead byte together with the byte after
 * it, so a trail byte is never taken for a quote, a delimiter or a letter to change case.
 * LexFormula, FormulaUpper and FormulaUpperAscii expose the lexer and its case helpers outside
 * this file.
 */
#include "engine/workbook/FormulaLexer.h"

#include "engine/workbook/FormulaCompiler.h"
#include "engine/workbook/FormulaToken.h"
#include "platform/text/text.h"

using namespace wb;

namespace
{

// Longest string constant in CP932 bytes, counted after doubled quotes are reduced to one; a
// longer one fails with kFormulaLongString.
constexpr int kMaxStringBytes = 255;

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Characters that end a name; everything else (letters, digits, "$", ".", "_", "@", "?",
// double-byte characters ...) belongs to it.
bool IsNameChar(char c)
{
    switch (c) {
    case '"':
    case '\'':
    case '!':
    case '#':
    case '%':
    case '&':
    case '(':
    case ')':
    case '*':
    case '+':
    case ',':
    case '-':
    case '/':
    case ':':
    case ';':
    case '<':
    case '=':
    case '>':
    case '^':
    case '{':
    case '}':
        return false;
    default:
        // Digits and "." are name characters, so a number such as 1.5 is read as a word like any
        // name. Blanks end a word here; ReadWord decides separately whether a blank run inside a
        // word is dropped.
        return !IsBlank(c);
    }
}

char Upper(char c)
{
    return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
}

// Upper-cases ASCII letters only. A lead byte at the very end of the text is passed through Upper,
// which leaves it unchanged.
std::string UpperAscii(std::string_view s)
{
    std::string r;
    r.reserve(s.size());
    // Trail bytes of double-byte characters may be ASCII letters; they stay as they are.
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (text::isCp932LeadByte(uint8_t(s[i])) && i + 1 < s.size()) {
            r += s[i];
            r += s[++i];
        } else {
            r += Upper(s[i]);
        }
    }
    return r;
}

struct ErrorLiteral {
    const char *text;
    uint8_t value;
};
// Longest first, so that a literal is never taken for a shorter one that begins it.
constexpr ErrorLiteral kErrorLiterals[] = {
    {"#DIV/0!", 7}, {"#VALUE!", 15},           {"#NAME?", 29}, {"#NULL!", 0},
    {"#NUM!", 36},  {"#REF!", kRefErrorValue}, {"#N/A", 42},
};

bool IsNumberWordPrefixForExponent(const std::string &w)
{
    // "1E", "2.5e": a number whose exponent sign follows.
    if (w.size() < 2 || Upper(w.back()) != 'E')
        return false;
    // Example: "2.5e" passes, with only digits and a dot before the E. "A1E" fails because of its
    // letter, and "..E" fails because it has no digit.
    bool digit = false;
    for (std::size_t i = 0; i + 1 < w.size(); ++i) {
        if (w[i] >= '0' && w[i] <= '9')
            digit = true;
        else if (w[i] != '.')
            return false;
    }
    return digit;
}

class Lexer
{
  public:
    explicit Lexer(std::string_view s) : s_(s) {}

    // Splits the whole text; answers 0 or a failure code.
    int Run(std::vector<FormulaLexeme> &out)
    {
        // Blanks between lexemes are skipped here, so Next always starts on a non-blank character.
        while (true) {
            SkipBlanks();
            if (i_ >= s_.size())
                break;
            FormulaLexeme lx;
            int rc = Next(lx);
            if (rc != 0)
                return rc;
            out.push_back(std::move(lx));
        }
        // A default-constructed lexeme closes the list, even for empty or all-blank text.
        out.push_back(FormulaLexeme{});
        return 0;
    }

  private:
    void SkipBlanks()
    {
        while (i_ < s_.size() && IsBlank(s_[i_]))
            ++i_;
    }

    int Next(FormulaLexeme &lx)
    {
        // The first character chooses the reader. A single quote goes to ReadWord, so a word may
        // begin with a quoted part such as a sheet name.
        char c = s_[i_];
        if (c == '"')
            return ReadString(lx);
        if (c == '#')
            return ReadError(lx);
        if (c == '\'' || IsNameChar(c))
            return ReadWord(lx);
        // Each remaining character is consumed as a one-character lexeme or as an operator.
        ++i_;
        switch (c) {
        case '(':
            lx.kind = FormulaLex::Open;
            return 0;
        case ')':
            lx.kind = FormulaLex::Close;
            return 0;
        case ',':
            lx.kind = FormulaLex::Comma;
            return 0;
        case ';':
            lx.kind = FormulaLex::Semicolon;
            return 0;
        case ':':
            lx.kind = FormulaLex::Colon;
            return 0;
        case '!':
            lx.kind = FormulaLex::Bang;
            return 0;
        case '{':
            lx.kind = FormulaLex::BraceOpen;
            return 0;
        case '}':
            lx.kind = FormulaLex::BraceClose;
            return 0;
        default:
            break;
        }
        lx.kind = FormulaLex::Op;
        switch (c) {
        case '+':
            lx.code = ptg::kAdd;
            break;
        case '-':
            lx.code = ptg::kSub;
            break;
        case '*':
            lx.code = ptg::kMul;
            break;
        case '/':
            lx.code = ptg::kDiv;
            break;
        case '^':
            lx.code = ptg::kPower;
            break;
        case '&':
            lx.code = ptg::kConcat;
            break;
        case '%':
            lx.code = ptg::kPercent;
            break;
        // "=" is always the comparison operator here, because CompileFormula has already stripped
        // one leading "=".
        case '=':
            lx.code = ptg::kEQ;
            break;
        case '<':
            // Blanks between the two characters are allowed, so "< =" reads as kLE and "< >" as
            // kNE.
            SkipBlanks();
            if (i_ < s_.size() && s_[i_] == '=') {
                ++i_;
                lx.code = ptg::kLE;
            } else if (i_ < s_.size() && s_[i_] == '>') {
                ++i_;
                lx.code = ptg::kNE;
            } else
                lx.code = ptg::kLT;
            break;
        case '>':
            SkipBlanks();
            if (i_ < s_.size() && s_[i_] == '=') {
                ++i_;
                lx.code = ptg::kGE;
            } else
                lx.code = ptg::kGT;
            break;
        default:
            return kFormulaSyntax;
        }
        return 0;
    }

    int ReadString(FormulaLexeme &lx)
    {
        lx.kind = FormulaLex::String;
        ++i_;
        while (i_ < s_.size()) {
            char c = s_[i_];
            // A lead byte is copied together with its trail byte, so the trail byte is never
            // examined as a closing quote.
            if (text::isCp932LeadByte(uint8_t(c)) && i_ + 1 < s_.size()) {
                lx.text += c;
                lx.text += s_[i_ + 1];
                i_ += 2;
                continue;
            }
            ++i_;
            if (c == '"') {
                // A doubled quote inside the string stands for one quote character.
                if (i_ < s_.size() && s_[i_] == '"') {
                    lx.text += '"';
                    ++i_;
                    continue;
                }
                // The limit is checked only at the closing quote, on the reduced text. Example: a
                // constant of 256 bytes is read completely and then fails.
                return lx.text.size() > kMaxStringBytes ? kFormulaLongString : 0;
            }
            lx.text += c;
        }
        return kFormulaSyntax; // the closing quote is missing
    }

    int ReadError(FormulaLexeme &lx)
    {
        for (const ErrorLiteral &e : kErrorLiterals) {
            std::string_view lit(e.text);
            // A literal longer than the rest of the text cannot match. i_ is below the size here,
            // so the subtraction does not wrap.
            if (s_.size() - i_ < lit.size())
                continue;
            // The comparison ignores ASCII case, so "#n/a" matches "#N/A".
            if (UpperAscii(s_.substr(i_, lit.size())) != lit)
                continue;
            i_ += lit.size();
            lx.kind = FormulaLex::Error;
            lx.code = e.value;
            return 0;
        }
        // A "#" that starts no known literal is a syntax error.
        return kFormulaSyntax;
    }

    // A run of name characters; blanks inside it are dropped (so "A 1" reads as A1) and a
    // part in single quotes may hold any character, a doubled quote standing for one.
    int ReadWord(FormulaLexeme &lx)
    {
        lx.kind = FormulaLex::Word;
        while (true) {
            if (i_ >= s_.size())
                return 0;
            char c = s_[i_];
            // A blank run is dropped only when a name character or a quote follows it. Otherwise
            // the word ends with i_ on the first blank, for Run to skip. Example: "SUM (A1)" gives
            // the word SUM, then Open.
            if (IsBlank(c)) {
                std::size_t j = i_;
                while (j < s_.size() && IsBlank(s_[j]))
                    ++j;
                if (j < s_.size() && (s_[j] == '\'' || IsNameChar(s_[j]))) {
                    i_ = j;
                    continue;
                }
                return 0;
            }
            // A quoted part continues the same word, so 'a'b reads as the single word ab.
            if (c == '\'') {
                int rc = ReadQuoted(lx);
                if (rc != 0)
                    return rc;
                continue;
            }
            // A "+" or "-" stays in the word only as an exponent sign: the text so far is a number
            // ending in E, and a digit follows. Example: "1E+5" is one word, while "1E+X" ends at
            // "1E".
            if ((c == '+' || c == '-') && IsNumberWordPrefixForExponent(lx.text) && i_ + 1 < s_.size() &&
                s_[i_ + 1] >= '0' && s_[i_ + 1] <= '9') {
                lx.text += c;
                ++i_;
                continue;
            }
            // Any other non-name character ends the word without being consumed.
            if (!IsNameChar(c))
                return 0;
            if (text::isCp932LeadByte(uint8_t(c)) && i_ + 1 < s_.size()) {
                lx.text += c;
                lx.text += s_[i_ + 1];
                i_ += 2;
                continue;
            }
            lx.text += c;
            ++i_;
        }
    }

    int ReadQuoted(FormulaLexeme &lx)
    {
        // The flag marks the lexeme as holding a quoted part; the quotes themselves are not kept
        // in the text.
        lx.quoted = true;
        ++i_;
        while (i_ < s_.size()) {
            char c = s_[i_];
            if (text::isCp932LeadByte(uint8_t(c)) && i_ + 1 < s_.size()) {
                lx.text += c;
                lx.text += s_[i_ + 1];
                i_ += 2;
                continue;
            }
            ++i_;
            if (c == '\'') {
                // Two single quotes in a row stand for one; a lone quote closes the part.
                if (i_ < s_.size() && s_[i_] == '\'') {
                    lx.text += '\'';
                    ++i_;
                    continue;
                }
                return 0;
            }
            lx.text += c;
        }
        return kFormulaSyntax; // the closing quote is missing
    }

    std::string_view s_;
    std::size_t i_ = 0;
};

} // namespace

// On failure, `out` keeps the lexemes read before the bad one, without the closing default lexeme.
int wb::LexFormula(std::string_view text, std::vector<FormulaLexeme> &out)
{
    return Lexer(text).Run(out);
}

char wb::FormulaUpper(char c)
{
    return Upper(c);
}

std::string wb::FormulaUpperAscii(std::string_view s)
{
    return UpperAscii(s);
}
