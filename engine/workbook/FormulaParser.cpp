/*
 * Turns formula text into a token list in reverse Polish order. LexFormula splits the text into
 * lexemes, and Parser walks them once by recursive descent, with one method per precedence level
 * from Comparison down to Primary. Each level pushes its operands into the shared FormulaProgram
 * before it pushes their operator. Numbers, booleans, references, defined names and sheet names
 * all arrive as Word lexemes, and WordOperand tells them apart using ParseFormulaCorner and the
 * book context. Array constants are stored in program.arrays, and their token holds the index.
 */
#include "engine/workbook/FormulaParser.h"

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/workbook/FormulaBookContext.h"
#include "engine/workbook/FormulaCompiler.h"
#include "engine/workbook/FormulaFunctions.h"
#include "engine/workbook/FormulaLexer.h"

using namespace wb;

namespace
{

// Going past either limit fails with kFormulaMemory, not with a syntax code.
constexpr int kMaxNesting = 128;       // parentheses, calls and signs inside each other
constexpr int kMaxArrayElements = 256; // elements of one array constant

using Lex = FormulaLex;
using Lexeme = FormulaLexeme;

// A number as Excel writes it: digits with an optional point and exponent.
bool ReadNumber(const std::string &w, double &value, bool &integral)
{
    std::size_t i = 0, n = w.size();
    std::size_t digits = 0;
    integral = true;
    while (i < n && w[i] >= '0' && w[i] <= '9') {
        ++i;
        ++digits;
    }
    if (i < n && w[i] == '.') {
        integral = false;
        ++i;
        while (i < n && w[i] >= '0' && w[i] <= '9') {
            ++i;
            ++digits;
        }
    }
    // A point with no digits on either side, as in ".", is refused, while ".5" and "5." are
    // accepted.
    if (digits == 0)
        return false;
    // An exponent needs at least one digit, so "1E" and "1E+" are refused.
    if (i < n && FormulaUpper(w[i]) == 'E') {
        integral = false;
        ++i;
        if (i < n && (w[i] == '+' || w[i] == '-'))
            ++i;
        std::size_t expDigits = 0;
        while (i < n && w[i] >= '0' && w[i] <= '9') {
            ++i;
            ++expDigits;
        }
        if (expDigits == 0)
            return false;
    }
    // Any leftover character, as in "1A", makes the word something other than a number, so
    // WordOperand goes on to try a boolean, a reference or a name.
    if (i != n)
        return false;
    // The checked form is one strtod reads whole; "1E999" overflows to infinity there and is
    // refused by isfinite.
    value = std::strtod(w.c_str(), nullptr);
    return std::isfinite(value);
}

// Reads the lexemes left to right exactly once, appending tokens to p_ as each construct
// completes.
class Parser
{
  public:
    Parser(std::vector<Lexeme> &lx, bool biff8, const FormulaBookContext *book, FormulaProgram &p)
        : lx_(lx), biff8_(biff8), book_(book), p_(p)
    {
    }

    int Run()
    {
        // Only the End lexeme is present, which means the text was empty or all blanks.
        if (Peek().kind == Lex::End)
            return kFormulaSyntax; // an empty formula
        int rc = Expression();
        if (rc != 0)
            return rc;
        // After a complete expression, the lexeme left over picks the failure code, so a stray ")"
        // or "," is reported as such.
        switch (Peek().kind) {
        case Lex::End:
            break;
        case Lex::Close:
            return kFormulaParens;
        case Lex::Comma:
            return kFormulaComma;
        default:
            return kFormulaSyntax;
        }
        // Returned last, so any syntax failure takes priority over a wrong argument count.
        return argCountStatus_;
    }

  private:
    const Lexeme &Peek(int ahead = 0) const
    {
        std::size_t k = pos_ + std::size_t(ahead);
        // Looking past the end yields the last lexeme, which is the End that LexFormula appends.
        return k < lx_.size() ? lx_[k] : lx_.back();
    }
    // Never moves past the final End, so repeated calls at the end keep answering End.
    const Lexeme &Take() { return lx_[pos_ < lx_.size() - 1 ? pos_++ : pos_]; }
    bool PeekOp(std::initializer_list<uint8_t> codes) const
    {
        if (Peek().kind != Lex::Op)
            return false;
        for (uint8_t c : codes)
            if (Peek().code == c)
                return true;
        return false;
    }

    void EmitOp(uint8_t code)
    {
        FormulaToken t;
        t.code = code;
        p_.tokens.push_back(t);
    }

    // Lowest level first; every binary operator is left-associative.
    int Expression() { return Comparison(); }

    // Handles one left-associative level. "1-2-3" emits 1 2 - 3 -, because each operator is pushed
    // only after its right operand has been parsed.
    int Binary(int (Parser::*operand)(), std::initializer_list<uint8_t> ops)
    {
        int rc = (this->*operand)();
        while (rc == 0 && PeekOp(ops)) {
            uint8_t code = Take().code;
            rc = (this->*operand)();
            if (rc == 0)
                EmitOp(code);
        }
        return rc;
    }
    int Comparison()
    {
        return Binary(&Parser::Concatenation, {ptg::kEQ, ptg::kLT, ptg::kGT, ptg::kLE, ptg::kGE, ptg::kNE});
    }
    int Concatenation() { return Binary(&Parser::Additive, {ptg::kConcat}); }
    int Additive() { return Binary(&Parser::Multiplicative, {ptg::kAdd, ptg::kSub}); }
    int Multiplicative() { return Binary(&Parser::Power, {ptg::kMul, ptg::kDiv}); }
    // Sits below Percent and Signed, so signs and % bind tighter than ^: "-A1^2" gives A1 tUminus
    // 2 tPower.
    int Power() { return Binary(&Parser::Percent, {ptg::kPower}); }

    int Percent()
    {
        bool bare = false;
        int rc = Signed(bare);
        // Postfix % may repeat: "5%%" emits 5 % %.
        while (rc == 0 && PeekOp({ptg::kPercent})) {
            Take();
            EmitOp(ptg::kPercent);
        }
        return rc;
    }

    // A sign before a number literal becomes part of it ("-3" is the number -3, "+3" the
    // number 3); before anything else it follows its operand as tUminus or tUplus.
    int Signed(bool &bareNumber)
    {
        if (!PeekOp({ptg::kAdd, ptg::kSub}))
            return Primary(bareNumber);
        uint8_t sign = Take().code;
        // Each sign counts toward kMaxNesting, which bounds long chains like "----1".
        if (++depth_ > kMaxNesting)
            return kFormulaMemory;
        bool inner = false;
        int rc = Signed(inner);
        --depth_;
        if (rc != 0)
            return rc;
        bareNumber = false;
        // inner is true only when the operand was itself a bare number, so the sign folds into
        // that last token.
        if (inner) {
            FormulaToken &t = p_.tokens.back();
            // A plus sign leaves the literal unchanged, so "+3" stays Int 3.
            if (sign == ptg::kAdd)
                return 0;
            // Int holds an unsigned 16-bit value, so negating one turns it into Number: "-3"
            // becomes Number -3.0. In "--3" only the inner sign folds, and the outer one emits
            // tUminus.
            if (t.kind == FormulaTokenKind::Int) {
                t.kind = FormulaTokenKind::Number;
                t.number = t.integer;
            }
            t.number = -t.number;
            return 0;
        }
        EmitOp(sign == ptg::kAdd ? ptg::kUplus : ptg::kUminus);
        return 0;
    }

    int Primary(bool &bareNumber)
    {
        bareNumber = false;
        const Lexeme &lx = Peek();
        switch (lx.kind) {
        case Lex::String: {
            FormulaToken t;
            t.kind = FormulaTokenKind::String;
            t.text = Take().text;
            p_.tokens.push_back(std::move(t));
            return 0;
        }
        case Lex::Error: {
            FormulaToken t;
            t.code = Take().code;
            t.kind = t.code == kRefErrorValue ? FormulaTokenKind::RefError : FormulaTokenKind::Error;
            p_.tokens.push_back(t);
            return 0;
        }
        case Lex::Open:
            return Parenthesis();
        case Lex::BraceOpen:
            return ArrayConstant();
        case Lex::Word:
            return WordOperand(bareNumber);
        case Lex::End:
            // depth_ counts open parentheses, calls and signs; text ending while any is open gives
            // kFormulaParens.
            return depth_ > 0 ? kFormulaParens : kFormulaSyntax;
        case Lex::Comma:
            // Empty arguments are caught in FunctionCall, so a comma reaching here inside a call,
            // as in "SUM(1+,2)", is a plain syntax failure.
            return functionDepth_ > 0 ? kFormulaSyntax : kFormulaComma;
        default:
            return kFormulaSyntax;
        }
    }

    int Parenthesis()
    {
        Take();
        if (Peek().kind == Lex::Close)
            return kFormulaSyntax; // "()" without a function
        if (Peek().kind == Lex::Comma)
            return kFormulaComma;
        if (++depth_ > kMaxNesting)
            return kFormulaMemory;
        int savedFunctions = functionDepth_;
        functionDepth_ = 0; // a "," inside plain parentheses separates no arguments
        int rc = Expression();
        functionDepth_ = savedFunctions;
        --depth_;
        if (rc != 0)
            return rc;
        // The inner expression must be followed by ")". tParen is pushed after the inner tokens,
        // so the parentheses stay in the token list.
        switch (Take().kind) {
        case Lex::Close:
            EmitOp(ptg::kParen);
            return 0;
        case Lex::End:
            return kFormulaParens;
        case Lex::Comma:
            return kFormulaComma;
        default:
            return kFormulaSyntax;
        }
    }

    int WordOperand(bool &bareNumber)
    {
        const Lexeme &word = Take();
        // The lexeme after the word decides what it is: "(" makes a call, "!" a single sheet
        // (first and last the same), and ":" a range or a sheet span.
        switch (Peek().kind) {
        case Lex::Open:
            return FunctionCall(word);
        case Lex::Bang:
            return SheetReference(word.text, word.text);
        case Lex::Colon:
            return Range(word);
        default:
            break;
        }
        // A quoted word is valid only as a sheet name, so on its own it falls through to the
        // syntax failure.
        if (!word.quoted) {
            double value = 0;
            bool integral = false;
            if (ReadNumber(word.text, value, integral)) {
                FormulaToken t;
                // Whole numbers up to 65535 fit tInt's 16 bits. "65536" and "1.0" become Number.
                if (integral && value <= 65535) {
                    t.kind = FormulaTokenKind::Int;
                    t.integer = uint16_t(value);
                } else {
                    t.kind = FormulaTokenKind::Number;
                    t.number = value;
                }
                p_.tokens.push_back(t);
                bareNumber = true;
                return 0;
            }
            std::string upper = FormulaUpperAscii(word.text);
            if (upper == "TRUE" || upper == "FALSE") {
                FormulaToken t;
                t.kind = FormulaTokenKind::Bool;
                t.code = upper == "TRUE" ? 1 : 0;
                p_.tokens.push_back(t);
                return 0;
            }
            FormulaToken t;
            // A lone column "C" or row "7" is accepted by ParseFormulaCorner, but a single
            // reference needs both, so such words go on to the defined-name lookup. A cell-shaped
            // name like "AB1" is always read as a cell.
            if (ParseFormulaCorner(word.text, biff8_, t.first) && t.first.column >= 0 && t.first.row >= 0) {
                t.kind = FormulaTokenKind::Ref;
                p_.tokens.push_back(t);
                return 0;
            }
            if (book_ != nullptr) {
                int index = book_->FindDefinedName(word.text);
                // Only a positive index is taken, since NAME records are numbered from 1. Without
                // a book, no name is accepted.
                if (index > 0) {
                    t.kind = FormulaTokenKind::Name;
                    t.nameIndex = index;
                    p_.tokens.push_back(t);
                    return 0;
                }
            }
        }
        return kFormulaSyntax;
    }

    int FunctionCall(const Lexeme &word)
    {
        if (word.quoted)
            return kFormulaSyntax;
        std::string_view name(word.text);
        // A leading "@" is dropped before lookup, so "@SUM" finds SUM.
        if (!name.empty() && name[0] == '@')
            name.remove_prefix(1);
        const FormulaFunction *fn = FindFormulaFunction(FormulaUpperAscii(name));
        if (fn == nullptr)
            return kFormulaSyntax;
        Take(); // (
        if (++depth_ > kMaxNesting)
            return kFormulaMemory;
        ++functionDepth_;
        int count = 0;
        int rc = 0;
        // "F()" gives an argument count of 0.
        if (Peek().kind == Lex::Close) {
            Take();
        } else {
            while (true) {
                ++count;
                // Each empty position becomes tMissArg and still counts: "F(,)" has two arguments,
                // both missing.
                if (Peek().kind == Lex::Comma || Peek().kind == Lex::Close) {
                    EmitOp(ptg::kMissArg);
                } else {
                    rc = Expression();
                    if (rc != 0)
                        break;
                }
                // Each argument must be followed by "," or ")". The End lexeme here means an
                // unclosed call.
                Lex next = Take().kind;
                if (next == Lex::Comma)
                    continue;
                if (next == Lex::Close)
                    break;
                rc = next == Lex::End ? kFormulaParens : kFormulaSyntax;
                break;
            }
        }
        --functionDepth_;
        --depth_;
        if (rc != 0)
            return rc;
        // A wrong count is recorded only once and parsing continues, so a later syntax failure can
        // still take priority. The function token follows its arguments and carries their count.
        if ((count < fn->minArgs || count > fn->maxArgs) && argCountStatus_ == 0)
            argCountStatus_ = kFormulaArgCount;
        FormulaToken t;
        t.kind = FormulaTokenKind::Function;
        t.function = fn;
        t.argCount = count;
        p_.tokens.push_back(t);
        return 0;
    }

    // "A1:B2", "A:C", "1:3"; or, when a "!" follows, the sheets of a reference
    // ("Sheet1:Sheet3!A1").
    int Range(const Lexeme &firstWord)
    {
        Take(); // :
        if (Peek().kind != Lex::Word)
            return kFormulaSyntax;
        const Lexeme &secondWord = Take();
        // A "!" after the second word means both words were sheet names, as in "Sheet1:Sheet3!A1".
        if (Peek().kind == Lex::Bang)
            return SheetReference(firstWord.text, secondWord.text);
        // Quoted words are valid only as sheet names.
        if (firstWord.quoted || secondWord.quoted)
            return kFormulaSyntax;
        FormulaToken t;
        int rc = AreaCorners(firstWord.text, secondWord.text, t);
        if (rc != 0)
            return rc;
        p_.tokens.push_back(t);
        return 0;
    }

    // Cell to cell, column to column or row to row; mixed forms such as A:C3 are refused.
    int AreaCorners(const std::string &a, const std::string &b, FormulaToken &t)
    {
        if (!ParseFormulaCorner(a, biff8_, t.first) || !ParseFormulaCorner(b, biff8_, t.last))
            return kFormulaSyntax;
        bool firstCol = t.first.column >= 0, firstRow = t.first.row >= 0;
        bool lastCol = t.last.column >= 0, lastRow = t.last.row >= 0;
        // Both corners must have the same parts: "A:C" and "1:3" pass, while "A1:C" and "A:C3" are
        // refused.
        if (firstCol != lastCol || firstRow != lastRow)
            return kFormulaSyntax;
        // Chained ranges such as "A1:B2:C3", or a "!" after an area, are refused.
        if (Peek().kind == Lex::Colon || Peek().kind == Lex::Bang)
            return kFormulaSyntax;
        t.kind = FormulaTokenKind::Area;
        return 0;
    }

    int SheetReference(const std::string &firstSheet, const std::string &lastSheet)
    {
        Take(); // !
        // Sheet-qualified references exist only in BIFF8 books here, and need the book.
        if (!biff8_ || book_ == nullptr)
            return kFormulaSyntax;
        FormulaToken t;
        std::string first = firstSheet, last = lastSheet;
        t.firstSheet = book_->FindSheet(first);
        // A name that fails the lookup while first equals last may be one quoted word holding both
        // sheets, so it is split at its first colon.
        if (t.firstSheet < 0 && first == last) {
            // 'Sheet1:Sheet3'!A1 quotes both sheet names together
            std::size_t colon = first.find(':');
            if (colon != std::string::npos) {
                last = first.substr(colon + 1);
                first.resize(colon);
                t.firstSheet = book_->FindSheet(first);
            }
        }
        // When the two names match, the lookup is reused instead of searching again.
        t.lastSheet = first == last ? t.firstSheet : book_->FindSheet(last);
        if (t.firstSheet < 0 || t.lastSheet < 0)
            return kFormulaSyntax;
        // Normalised, so "Sheet3:Sheet1!A1" spans the same sheets as "Sheet1:Sheet3!A1".
        if (t.lastSheet < t.firstSheet)
            std::swap(t.firstSheet, t.lastSheet);
        t.sheetQualified = true;
        // The cell part after "!" must be an unquoted word.
        if (Peek().kind != Lex::Word || Peek().quoted)
            return kFormulaSyntax;
        std::string a = Take().text;
        if (Peek().kind == Lex::Colon) {
            Take();
            if (Peek().kind != Lex::Word || Peek().quoted)
                return kFormulaSyntax;
            std::string b = Take().text;
            int rc = AreaCorners(a, b, t);
            if (rc != 0)
                return rc;
        } else {
            // A single sheet reference needs both a column and a row, so "Sheet1!C" is refused.
            if (!ParseFormulaCorner(a, biff8_, t.first) || t.first.column < 0 || t.first.row < 0)
                return kFormulaSyntax;
            t.kind = FormulaTokenKind::Ref;
        }
        p_.tokens.push_back(t);
        return 0;
    }

    int ArrayElement(FormulaArrayElement &e)
    {
        bool negative = false;
        // One leading sign is allowed. "-" negates numbers, refuses strings and booleans, and "+"
        // is simply dropped.
        if (PeekOp({ptg::kAdd, ptg::kSub}))
            negative = Take().code == ptg::kSub;
        // Text ending inside the braces counts as unbalanced.
        if (Peek().kind == Lex::End)
            return kFormulaParens;
        const Lexeme &lx = Take();
        if (lx.kind == Lex::String && !negative) {
            // The type codes follow FormulaArrayElement: 1 for a number, 2 for a string, 4 for a
            // boolean.
            e.type = 2;
            e.text = lx.text;
            return 0;
        }
        if (lx.kind != Lex::Word || lx.quoted)
            return kFormulaSyntax;
        bool integral = false;
        if (ReadNumber(lx.text, e.number, integral)) {
            e.type = 1;
            if (negative)
                e.number = -e.number;
            return 0;
        }
        std::string upper = FormulaUpperAscii(lx.text);
        if ((upper == "TRUE" || upper == "FALSE") && !negative) {
            e.type = 4;
            e.boolean = upper == "TRUE";
            return 0;
        }
        return kFormulaSyntax;
    }

    // "{1,2;3,4}": "," separates the elements of a row, ";" the rows. A row shorter than the
    // first is padded with empty elements; a longer one is refused.
    int ArrayConstant()
    {
        Take(); // {
        FormulaArrayConstant array;
        int inRow = 0;
        while (true) {
            FormulaArrayElement e;
            int rc = ArrayElement(e);
            if (rc != 0)
                return rc;
            // The element limit is checked before every push, padding included.
            if (int(array.elements.size()) >= kMaxArrayElements)
                return kFormulaMemory;
            array.elements.push_back(std::move(e));
            ++inRow;
            // The first row fixes the column count, and later rows may not exceed it.
            if (array.rows > 0 && inRow > array.columns)
                return kFormulaSyntax;
            Lex next = Take().kind;
            if (next == Lex::Comma)
                continue;
            if (next != Lex::Semicolon && next != Lex::BraceClose)
                return next == Lex::End ? kFormulaParens : kFormulaSyntax;
            // "{1,2;3}" sets 2 columns from the first row and then pads the second, giving the
            // elements 1, 2, 3, empty over 2 rows.
            if (array.rows == 0)
                array.columns = inRow;
            for (; inRow < array.columns; ++inRow) {
                if (int(array.elements.size()) >= kMaxArrayElements)
                    return kFormulaMemory;
                array.elements.emplace_back();
            }
            ++array.rows;
            inRow = 0;
            if (next == Lex::BraceClose)
                break;
        }
        if (array.columns > 256 || array.rows > 65535)
            return kFormulaSyntax;
        FormulaToken t;
        t.kind = FormulaTokenKind::Array;
        // The token records the array's position in p_.arrays, which it is about to take.
        t.arrayIndex = int(p_.arrays.size());
        p_.arrays.push_back(std::move(array));
        p_.tokens.push_back(t);
        return 0;
    }

    // Borrowed from the caller, which must keep it alive for the parser's lifetime. The last
    // lexeme is End.
    std::vector<Lexeme> &lx_;
    std::size_t pos_ = 0;
    bool biff8_;
    const FormulaBookContext *book_;
    FormulaProgram &p_;
    // Counts open parentheses, calls and signs, checked against kMaxNesting.
    int depth_ = 0;
    // Above zero only directly inside a function's arguments. Parenthesis sets it to 0 for its
    // contents and restores it afterwards.
    int functionDepth_ = 0;
    // Holds the first kFormulaArgCount seen, which Run returns only if the rest of the parse
    // succeeds.
    int argCountStatus_ = 0;
};

} // namespace

bool wb::ParseFormulaCorner(std::string_view s, bool biff8, FormulaCorner &c)
{
    // Resets to the defaults, so a part that is absent stays -1.
    c = FormulaCorner{};
    std::size_t i = 0, n = s.size();
    // A "$" followed by a non-digit marks the column absolute; in "$7" the "$" belongs to the row
    // instead.
    if (i < n && s[i] == '$' && i + 1 < n && !(s[i + 1] >= '0' && s[i + 1] <= '9')) {
        c.columnAbsolute = true;
        ++i;
    }
    int letters = 0, column = 0;
    while (i < n && FormulaUpper(s[i]) >= 'A' && FormulaUpper(s[i]) <= 'Z') {
        if (++letters > 2)
            return false;
        // Letters count from A=1 in base 26: "IV" gives 9*26+22=256, which is column 255. "IW"
        // gives 257 and is refused, as is any third letter.
        column = column * 26 + (FormulaUpper(s[i]) - 'A' + 1);
        ++i;
    }
    if (letters > 0) {
        if (column - 1 > 255)
            return false;
        c.column = column - 1;
    } else if (c.columnAbsolute) {
        return false;
    }
    if (i < n && s[i] == '$') {
        c.rowAbsolute = true;
        ++i;
    }
    int digits = 0;
    long row = 0;
    while (i < n && s[i] >= '0' && s[i] <= '9') {
        // At most six digits are read. Rows run from 1 to 65536 in BIFF8 and to 16384 otherwise,
        // so "0" is refused, and the value is stored zero-based.
        if (++digits > 6)
            return false;
        row = row * 10 + (s[i] - '0');
        ++i;
    }
    if (i != n)
        return false;
    if (digits > 0) {
        if (row < 1 || row > (biff8 ? 65536 : 16384))
            return false;
        c.row = int(row - 1);
    } else if (c.rowAbsolute) {
        return false;
    }
    // At least one part must be present, so an empty text is refused.
    return c.column >= 0 || c.row >= 0;
}

int wb::ParseFormula(std::string_view text, bool biff8, const FormulaBookContext *book,
                     FormulaProgram &program)
{
    std::vector<Lexeme> lexemes;
    int rc = LexFormula(text, lexemes);
    // A lexer failure code is returned as it is. Tokens are appended to program, which is not
    // cleared here.
    if (rc != 0)
        return rc;
    return Parser(lexemes, biff8, book, program).Run();
}
