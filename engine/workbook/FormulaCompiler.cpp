/*
 * Compiles formula text in three passes. ParseFormula turns the text into a postfix token program.
 * SettleOperandClasses fixes the operand class of each reference from the token that consumes it.
 * Writer then serializes the tokens, followed by the data of the array constants, into one byte
 * vector. A sheet-qualified reference is first written with a zero placeholder whose offset Writer
 * records; CompileFormula asks the book context for EXTERNSHEET entries and patches them in only
 * once the whole output is known to fit. The compiler keeps the status and token length of the
 * last call for Status() and TokenLength().
 */
#include "engine/workbook/FormulaCompiler.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "engine/workbook/EngineTypes.h"
#include "engine/workbook/FormulaBookContext.h"
#include "engine/workbook/FormulaFunctions.h"
#include "engine/workbook/FormulaParser.h"
#include "engine/workbook/TextConversion.h"
#include "platform/ThreadEnd.h"

using namespace wb;

namespace
{

// Binary operators are the codes from kAdd through kNE, and each takes two values from the
// evaluation stack.
bool IsBinaryOperator(uint8_t code)
{
    return code >= ptg::kAdd && code <= ptg::kNE;
}
bool IsUnaryOperator(uint8_t code)
{
    return code == ptg::kUplus || code == ptg::kUminus || code == ptg::kPercent;
}
// Names count as references here, so their class is settled the same way as that of a cell
// reference.
bool IsReferenceKind(FormulaTokenKind k)
{
    return k == FormulaTokenKind::Ref || k == FormulaTokenKind::Area || k == FormulaTokenKind::Name;
}

// Settles the operand class of every reference by the token that takes it: the operand of an
// operator is a value, an argument takes its function's class, and the formula's result is a
// value for a cell or name and a reference for an area.
int SettleOperandClasses(std::vector<FormulaToken> &tokens)
{
    // Tokens arrive in postfix order, so the operands of an operator or function are always the
    // top entries of this stack.
    std::vector<int> producers; // which token made each value on the evaluation stack
    // Pops `count` producers and applies `mark` to those that are references; it answers false
    // when the stack holds fewer. Example: for A1+B1:C2 the tokens Ref, Area, Add leave producers
    // [0,1] when Add arrives; both are marked as values and popped, and then Add itself is pushed.
    auto take = [&](int count, auto &&mark) {
        if (int(producers.size()) < count)
            return false;
        for (int k = 0; k < count; ++k) {
            FormulaToken &t = tokens[std::size_t(producers[producers.size() - 1 - std::size_t(k)])];
            if (IsReferenceKind(t.kind))
                mark(t);
        }
        producers.resize(producers.size() - std::size_t(count));
        return true;
    };
    auto asValue = [](FormulaToken &t) { t.operandClass = kClassValue; };
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        FormulaToken &t = tokens[i];
        bool ok = true;
        if (t.kind == FormulaTokenKind::Operator) {
            if (IsBinaryOperator(t.code))
                ok = take(2, asValue);
            else if (IsUnaryOperator(t.code))
                ok = take(1, asValue);
            else if (t.code == ptg::kParen)
                continue; // the value passes through unchanged
        } else if (t.kind == FormulaTokenKind::Function) {
            const FormulaFunction *fn = t.function;
            // Each argument takes the class the function declares: areaClass for an area, refClass
            // for a single cell or a name.
            ok = take(t.argCount, [fn](FormulaToken &arg) {
                arg.operandClass = arg.kind == FormulaTokenKind::Area ? fn->areaClass : fn->refClass;
            });
        }
        if (!ok)
            return kFormulaSyntax;
        // Every token that gets here, including an operator or function that consumed operands,
        // pushes one result of its own.
        producers.push_back(int(i));
    }
    // A well-formed program leaves exactly one value on the stack; none or several means the
    // formula is malformed.
    if (producers.size() != 1)
        return kFormulaSyntax;
    // Only a reference that is the whole formula is still unmarked at this point, because
    // references under an operator or function were marked when they were taken.
    FormulaToken &result = tokens[std::size_t(producers[0])];
    if (IsReferenceKind(result.kind))
        result.operandClass = result.kind == FormulaTokenKind::Area ? kClassRef : kClassValue;
    return 0;
}

// Appends tokens to `bytes` in the layout of the chosen BIFF version. CompileFormula builds one
// Writer per formula and reads `bytes` and `externFields` after the last array.
class Writer
{
  public:
    explicit Writer(bool biff8) : biff8_(biff8) {}

    std::vector<uint8_t> bytes;
    std::vector<std::size_t> externFields; // where each sheet-qualified token's entry goes

    void U8(uint8_t v) { bytes.push_back(v); }
    void U16(uint16_t v) { wb::AppendU16(bytes, v); }
    void Zeros(int n) { bytes.insert(bytes.end(), std::size_t(n), 0); }
    void Double(double d)
    {
        uint8_t b[8];
        wb::PutDouble(b, d);
        bytes.insert(bytes.end(), b, b + 8);
    }

    // BIFF8: count (u8 or u16), option byte, characters; BIFF5: length (u8 or u16), bytes.
    int Text(const std::string &s, bool wideCount)
    {
        if (!biff8_) {
            if (wideCount)
                U16(uint16_t(s.size()));
            else
                U8(uint8_t(s.size()));
            bytes.insert(bytes.end(), s.begin(), s.end());
            return 0;
        }
        // The buffer holds two bytes per source byte plus two, for the encoder's output. The BIFF8
        // limit counts encoded characters, while the lexer's own limit counts CP932 bytes.
        std::vector<uint8_t> chars(2 * s.size() + 2);
        Biff8TextInfo info;
        int n = EncodeBiff8Text(&info, chars.data(), s.data(), int(s.size()));
        // A failed encoding is reported as a long string too.
        if (n < 0 || info.count > 255)
            return kFormulaLongString;
        if (wideCount)
            U16(info.count);
        else
            U8(uint8_t(info.count));
        // info.highByte is written as the option byte between the count and the characters.
        U8(info.highByte);
        bytes.insert(bytes.end(), chars.begin(), chars.begin() + n);
        return 0;
    }

    // Writes one token and answers 0, or a failure code from string encoding. An array token
    // writes only its header; its elements follow all tokens through ArrayData.
    int Token(const FormulaToken &t, const std::vector<FormulaArrayConstant> &arrays)
    {
        switch (t.kind) {
        case FormulaTokenKind::Operator:
            U8(t.code);
            return 0;
        case FormulaTokenKind::Int:
            U8(ptg::kInt);
            U16(t.integer);
            return 0;
        case FormulaTokenKind::Number:
            U8(ptg::kNum);
            Double(t.number);
            return 0;
        case FormulaTokenKind::Bool:
            U8(ptg::kBool);
            U8(t.code);
            return 0;
        case FormulaTokenKind::Error:
            U8(ptg::kErr);
            U8(t.code);
            return 0;
        case FormulaTokenKind::RefError:
            // A #REF! reference keeps the size of a cell-reference body: 4 bytes in BIFF8 and 3 in
            // BIFF5.
            U8(ptg::kRefErrV);
            Zeros(biff8_ ? 4 : 3);
            return 0;
        case FormulaTokenKind::String:
            U8(ptg::kStr);
            return Text(t.text, false);
        case FormulaTokenKind::Function:
            Function(t);
            return 0;
        case FormulaTokenKind::Name:
            // As for references, the operand class is added to the base code; the bytes after the
            // index are left zero.
            U8(uint8_t(ptg::kName + t.operandClass));
            U16(uint16_t(t.nameIndex));
            Zeros(biff8_ ? 2 : 12);
            return 0;
        case FormulaTokenKind::Ref:
        case FormulaTokenKind::Area:
            Reference(t);
            return 0;
        case FormulaTokenKind::Array: {
            const FormulaArrayConstant &a = arrays[std::size_t(t.arrayIndex)];
            U8(ptg::kArray);
            // BIFF8 stores one less than the column and row counts, and BIFF5 stores the counts
            // themselves. Example: 3 columns and 2 rows are written as 2 and 1 in BIFF8.
            U8(uint8_t(biff8_ ? a.columns - 1 : a.columns));
            U16(uint16_t(biff8_ ? a.rows - 1 : a.rows));
            Zeros(4);
            return 0;
        }
        }
        // Reached only for a token kind the switch does not cover.
        return kFormulaSyntax;
    }

    // Writes one constant's dimensions in the same form as its token, then each element in the
    // order of a.elements as a type byte and its data.
    int ArrayData(const FormulaArrayConstant &a)
    {
        U8(uint8_t(biff8_ ? a.columns - 1 : a.columns));
        U16(uint16_t(biff8_ ? a.rows - 1 : a.rows));
        for (const FormulaArrayElement &e : a.elements) {
            U8(e.type);
            switch (e.type) {
            case 1:
                Double(e.number);
                break;
            case 2: {
                // Strings inside an array carry a two-byte count in BIFF8 and a one-byte count in
                // BIFF5.
                int rc = Text(e.text, biff8_);
                if (rc != 0)
                    return rc;
                break;
            }
            // A boolean fills the same eight bytes as a number: its value byte and seven zeros.
            case 4:
                U8(e.boolean ? 1 : 0);
                Zeros(7);
                break;
            // Any other element type is written as eight zero bytes after its type byte.
            default:
                Zeros(8);
                break;
            }
        }
        return 0;
    }

  private:
    // kFunc carries only the function number, so it fits only functions whose argument count
    // cannot vary; kFuncVar puts a count byte before the number.
    void Function(const FormulaToken &t)
    {
        const FormulaFunction *fn = t.function;
        // ROW and COLUMN also take no argument in Excel, so they are written with their count.
        bool fixed = fn->maxArgs <= 1 && fn->number != 8 && fn->number != 9 && fn->number != 77;
        // Example: a function with maxArgs 3 called with 2 arguments is written as kFuncVar, 2,
        // then its two-byte number.
        if (fixed) {
            U8(ptg::kFunc);
        } else {
            U8(ptg::kFuncVar);
            U8(uint8_t(t.argCount));
        }
        U16(fn->number);
    }

    // Relative columns and rows carry bits 14 (column) and 15 (row): in the column field in
    // BIFF8, in the row field in BIFF5.
    void Corner(int row, int column, bool columnAbsolute, bool rowAbsolute, bool putRow, bool putColumn)
    {
        uint16_t flags = uint16_t((columnAbsolute ? 0 : 0x4000) | (rowAbsolute ? 0 : 0x8000));
        // putRow and putColumn let an area write both rows first and both columns after. Example:
        // a relative B3 in BIFF8 is written as row 2, then column 1 | 0xC000 = 0xC001; in BIFF5 it
        // becomes 0xC002, then the column byte 1.
        if (biff8_) {
            if (putRow)
                U16(uint16_t(row));
            if (putColumn)
                U16(uint16_t(column | flags));
        } else {
            if (putRow)
                U16(uint16_t(row | flags));
            if (putColumn)
                U8(uint8_t(column));
        }
    }

    void Reference(const FormulaToken &t)
    {
        bool area = t.kind == FormulaTokenKind::Area;
        uint8_t base =
            t.sheetQualified ? (area ? ptg::kArea3d : ptg::kRef3d) : (area ? ptg::kArea : ptg::kRef);
        // The operand class settled earlier is added to the base code.
        U8(uint8_t(base + t.operandClass));
        if (t.sheetQualified) {
            // The EXTERNSHEET index is not known until the whole formula fits, so a zero is
            // written and its offset is kept for CompileFormula to patch.
            externFields.push_back(bytes.size());
            U16(0);
        }
        FormulaCorner a = t.first;
        if (!area) {
            Corner(a.row, a.column, a.columnAbsolute, a.rowAbsolute, true, true);
            return;
        }
        FormulaCorner b = t.last;
        if (a.column < 0) { // whole rows: every column, which no copy can shift
            a.column = 0;
            b.column = 255;
            a.columnAbsolute = b.columnAbsolute = true;
        }
        if (a.row < 0) { // whole columns: every row of the book's version
            a.row = 0;
            b.row = biff8_ ? 65535 : 16383;
            a.rowAbsolute = b.rowAbsolute = true;
        }
        // The corners are ordered so that the first is top-left, and each absolute flag moves with
        // its coordinate. Example: $C5:A$1 is written as A$1:$C5.
        if (b.column < a.column) {
            std::swap(a.column, b.column);
            std::swap(a.columnAbsolute, b.columnAbsolute);
        }
        if (b.row < a.row) {
            std::swap(a.row, b.row);
            std::swap(a.rowAbsolute, b.rowAbsolute);
        }
        // An area stores first row, last row, first column, last column, which is why each corner
        // is written in two halves.
        Corner(a.row, a.column, a.columnAbsolute, a.rowAbsolute, true, false);
        Corner(b.row, b.column, b.columnAbsolute, b.rowAbsolute, true, false);
        Corner(a.row, a.column, a.columnAbsolute, a.rowAbsolute, false, true);
        Corner(b.row, b.column, b.columnAbsolute, b.rowAbsolute, false, true);
    }

    bool biff8_;
};

} // namespace

FormulaCompiler::FormulaCompiler() = default;
FormulaCompiler::~FormulaCompiler() = default;

int FormulaCompiler::CompileFormula(const char *text, uint8_t *out, int outSize, bool biff8,
                                    FormulaBookContext *book)
{
    // Both results are cleared first, so a failure never leaves the values of an earlier
    // compilation behind.
    status_ = 0;
    tokenLength_ = 0;
    auto fail = [this](int code) {
        status_ = code;
        tokenLength_ = 0;
        return -1;
    };
    try {
        std::string_view s(text != nullptr ? text : "");
        // The limit applies to the raw text, leading spaces and the "=" included.
        if (s.size() > std::size_t(kFormulaMaxText))
            return fail(kFormulaTooLong);
        std::size_t start = 0;
        // Only spaces may stand before the optional "="; any other blank in front of it leaves the
        // "=" to the lexer.
        while (start < s.size() && s[start] == ' ')
            ++start;
        if (start < s.size() && s[start] == '=')
            ++start;

        FormulaProgram program;
        // The parser resolves sheet names and defined names through the book context.
        // SettleOperandClasses runs only on a program that parsed.
        int rc = ParseFormula(s.substr(start), biff8, book, program);
        if (rc == 0)
            rc = SettleOperandClasses(program.tokens);
        if (rc != 0)
            return fail(rc);

        Writer w(biff8);
        // The size is checked after each token, so an oversized formula stops as soon as it passes
        // the limit.
        for (const FormulaToken &t : program.tokens) {
            rc = w.Token(t, program.arrays);
            if (rc != 0)
                return fail(rc);
            if (w.bytes.size() > std::size_t(kFormulaMaxBytes))
                return fail(kFormulaOutput);
        }
        // The token string ends here. TokenLength reports this count, while the return value also
        // includes the array data.
        std::size_t tokenBytes = w.bytes.size();
        for (const FormulaArrayConstant &a : program.arrays) {
            rc = w.ArrayData(a);
            if (rc != 0)
                return fail(rc);
            if (w.bytes.size() > std::size_t(kFormulaMaxBytes))
                return fail(kFormulaOutput);
        }
        // The buffer is checked before any EXTERNSHEET entry is requested, so a formula that does
        // not fit changes nothing in the book.
        if (out == nullptr || outSize < 0 || w.bytes.size() > std::size_t(outSize))
            return fail(kFormulaOutput);

        // Only a formula that compiled completely adds entries to the book's EXTERNSHEET list.
        std::size_t field = 0;
        // Tokens are walked in the same order in which Writer recorded externFields, so the n-th
        // sheet-qualified token patches the n-th placeholder.
        for (const FormulaToken &t : program.tokens) {
            if (!t.sheetQualified)
                continue;
            int entry = book->ExternSheetEntry(t.firstSheet, t.lastSheet);
            // An entry the context cannot give, or one too large for the two-byte field, is
            // reported as kFormulaMemory.
            if (entry < 0 || entry > 0xFFFF)
                return fail(kFormulaMemory);
            wb::PutU16(w.bytes.data() + w.externFields[field++], uint16_t(entry));
        }

        std::memcpy(out, w.bytes.data(), w.bytes.size());
        tokenLength_ = int(tokenBytes);
        return int(w.bytes.size());
    } catch (const std::bad_alloc &) {
        return fail(kFormulaMemory);
    } catch (const ThreadEnd &) {
        throw;
    } catch (...) {
        return fail(kFormulaSyntax);
    }
}
