// The engine reaches the system's little-endian field access under its own namespace.
#pragma once

#include "platform/LittleEndian.h"

namespace wb
{

using le::AppendU16;
using le::AppendU32;
using le::GetDouble;
using le::GetI16;
using le::GetU16;
using le::GetU32;
using le::GetU64;
using le::PutDouble;
using le::PutU16;
using le::PutU32;
using le::PutU64;

} // namespace wb
