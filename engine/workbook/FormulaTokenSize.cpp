#include "engine/workbook/FormulaTokenSize.h"

#include "engine/workbook/EngineTypes.h"

using namespace wb;

namespace
{

// Size of a token whose size depends only on its number and the version; 0 for the variable
// ones (tStr, tAttr) and the unknown ones.
int FixedSize(uint8_t token, bool biff8)
{
    if (token >= 0x03 && token <= 0x16)
        return 1; // operators, tParen, tMissArg
    switch (token) {
    case 0x01: // tExp
    case 0x02: // tTbl
        return 5;
    case 0x1C: // tErr
    case 0x1D: // tBool
        return 2;
    case 0x1E: // tInt
        return 3;
    case 0x1F: // tNum
        return 9;
    default:
        break;
    }
    if (token < 0x20 || token > 0x7F)
        return 0;
    // Operand and function tokens come in three classes (0x20, 0x40, 0x60) of equal size.
    switch (token & 0x1F) {
    case 0x00: // tArray: seven unused bytes in the formula, the values follow the tokens
        return 8;
    case 0x01: // tFunc
        return 3;
    case 0x02: // tFuncVar
        return 4;
    case 0x03: // tName
        return biff8 ? 5 : 15;
    case 0x04: // tRef
    case 0x0A: // tRefErr
    case 0x0C: // tRefN
        return biff8 ? 5 : 4;
    case 0x05: // tArea
    case 0x0B: // tAreaErr
    case 0x0D: // tAreaN
        return biff8 ? 9 : 7;
    case 0x06: // tMemArea
    case 0x07: // tMemErr
    case 0x08: // tMemNoMem
        return 7;
    case 0x09: // tMemFunc
    case 0x0E: // tMemAreaN
    case 0x0F: // tMemNoMemN
        return 3;
    case 0x19: // tNameX
        return biff8 ? 7 : 25;
    case 0x1A: // tRef3d
    case 0x1C: // tRefErr3d
        return biff8 ? 7 : 18;
    case 0x1B: // tArea3d
    case 0x1D: // tAreaErr3d
        return biff8 ? 11 : 21;
    default:
        return 0;
    }
}

} // namespace

int wb::FormulaTokenSize(const uint8_t *tokens, int available, bool biff8)
{
    if (!tokens || available <= 0)
        return 0;
    const uint8_t token = tokens[0];
    int size = 0;
    if (token == 0x17) { // tStr
        if (available < 2)
            return 0;
        const int count = tokens[1];
        if (biff8) {
            if (available < 3)
                return 0;
            size = 3 + count * ((tokens[2] & 1) ? 2 : 1);
        } else {
            size = 2 + count;
        }
    } else if (token == 0x19) { // tAttr; tAttrChoose carries a jump table of count + 1 words
        if (available < 4)
            return 0;
        size = 4;
        if (tokens[1] & 0x04)
            size += 2 * (wb::GetU16(tokens + 2) + 1);
    } else {
        size = FixedSize(token, biff8);
    }
    return size > 0 && size <= available ? size : 0;
}
