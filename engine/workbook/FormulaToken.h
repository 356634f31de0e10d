// The compiler's intermediate form: the tokens of one formula in reverse Polish order, before
// their operand classes are settled and their bytes written.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace wb
{

struct FormulaFunction;

// BIFF token numbers of the operators and simple operands.
namespace ptg
{
constexpr uint8_t kAdd = 0x03;
constexpr uint8_t kSub = 0x04;
constexpr uint8_t kMul = 0x05;
constexpr uint8_t kDiv = 0x06;
constexpr uint8_t kPower = 0x07;
constexpr uint8_t kConcat = 0x08;
constexpr uint8_t kLT = 0x09;
constexpr uint8_t kLE = 0x0A;
constexpr uint8_t kEQ = 0x0B;
constexpr uint8_t kGE = 0x0C;
constexpr uint8_t kGT = 0x0D;
constexpr uint8_t kNE = 0x0E;
constexpr uint8_t kUplus = 0x12;
constexpr uint8_t kUminus = 0x13;
constexpr uint8_t kPercent = 0x14;
constexpr uint8_t kParen = 0x15;
constexpr uint8_t kMissArg = 0x16;
constexpr uint8_t kStr = 0x17;
constexpr uint8_t kErr = 0x1C;
constexpr uint8_t kBool = 0x1D;
constexpr uint8_t kInt = 0x1E;
constexpr uint8_t kNum = 0x1F;
constexpr uint8_t kArray = 0x60;
constexpr uint8_t kFunc = 0x41;
constexpr uint8_t kFuncVar = 0x42;
constexpr uint8_t kName = 0x23;
constexpr uint8_t kRef = 0x24;
constexpr uint8_t kArea = 0x25;
constexpr uint8_t kRefErrV = 0x4A;
constexpr uint8_t kRef3d = 0x3A;
constexpr uint8_t kArea3d = 0x3B;
} // namespace ptg

// One corner of a reference. A missing column or row (whole-row or whole-column areas) is -1.
struct FormulaCorner {
    int column = -1;
    int row = -1;
    bool columnAbsolute = false;
    bool rowAbsolute = false;
};

enum class FormulaTokenKind {
    Operator, // binary or unary operator, tParen, tMissArg: one byte
    Int,
    Number,
    String,
    Error,
    RefError,
    Bool,
    Ref,
    Area,
    Name,
    Array,
    Function,
};

struct FormulaToken {
    FormulaTokenKind kind = FormulaTokenKind::Operator;
    uint8_t code = 0;          // operator byte, error value or boolean
    uint16_t integer = 0;      // Int
    double number = 0;         // Number
    std::string text;          // String: CP932 bytes
    FormulaCorner first, last; // Ref uses first only
    bool sheetQualified = false;
    int firstSheet = 0, lastSheet = 0; // sheet-qualified references
    int externIndex = 0;               // its EXTERNSHEET entry, set before writing
    int nameIndex = 0;                 // Name: 1-based NAME record
    int arrayIndex = 0;                // Array: index into the constants
    const FormulaFunction *function = nullptr;
    int argCount = 0;
    uint8_t operandClass = 0; // class byte of references, settled after parsing
};

struct FormulaArrayElement {
    uint8_t type = 0; // 0 empty, 1 number, 2 string, 4 boolean
    double number = 0;
    std::string text;
    bool boolean = false;
};

struct FormulaArrayConstant {
    int columns = 0;
    int rows = 0;
    std::vector<FormulaArrayElement> elements; // row by row, rows x columns
};

struct FormulaProgram {
    std::vector<FormulaToken> tokens;
    std::vector<FormulaArrayConstant> arrays;
};

} // namespace wb
