// The worksheet functions the formula compiler knows: BIFF function number, argument counts and
// the operand class each function wants for its reference and area arguments.
#pragma once

#include <cstdint>
#include <string_view>

namespace wb
{

// Operand classes as they are added to a reference token's base number.
constexpr uint8_t kClassRef = 0x00;
constexpr uint8_t kClassValue = 0x20;
constexpr uint8_t kClassArray = 0x40;

struct FormulaFunction {
    const char *name; // upper case
    uint16_t number;  // BIFF function index
    uint8_t minArgs;
    uint8_t maxArgs;
    uint8_t areaClass; // class byte added to area arguments
    uint8_t refClass;  // class byte added to cell-reference arguments
};

// The entry whose name equals `upperName` exactly, or null.
const FormulaFunction *FindFormulaFunction(std::string_view upperName);

// Every entry, for tests and tools.
int FormulaFunctionCount();
const FormulaFunction &FormulaFunctionAt(int index);

} // namespace wb
