// The C++ side of the cell-format record: its size pinned and equality.
#pragma once

#include <cstdint>
#include <cstring>

#include "engine/workbook/api/CellFormats.h"

static_assert(sizeof(XfAttr) == 52, "XfAttr is the 52-byte record of the control's interface");

inline bool operator==(const XfAttr &a, const XfAttr &b)
{
    return std::memcmp(&a, &b, sizeof(XfAttr)) == 0;
}
