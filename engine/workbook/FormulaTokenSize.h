// The byte size of each formula token as stored in a record, for BIFF5/7 and BIFF8. Every walk
// over stored tokens (shared-formula expansion, the compiler's checks, tests) sizes tokens here,
// so that no walk can take an unlisted token for one byte and misread the rest.
#pragma once

#include <cstdint>

namespace wb
{

// Bytes taken by the token at `tokens[0]`, `available` bytes being left in the formula; 0 when
// the token is unknown or runs past `available` (the walk must stop there).
int FormulaTokenSize(const uint8_t *tokens, int available, bool biff8);

} // namespace wb
