// The decimal digits of a value, as "%1.*e" prints them: the one print the number formatter
// makes of each value, all further work being done on these digits.
#pragma once

#include <cstdint>

namespace view
{

struct Mantissa {
    bool negative = false;
    char digits[24]; // the first `count` are set
    int count = 0;
    int exponent = 0;
};

// The value correctly rounded to `significant` (1 to 17) digits, halves to even; infinities and
// NaN print as 0.
Mantissa PrintMantissa(double value, int significant);

// The same 13 digits as one integer, 10^12 <= `digits` < 10^13, and the decimal exponent of the
// first, for a magnitude in [1e-9, 1e15): the range whose digits come without a print. False
// outside it (zero, NaN and infinities among them).
bool Digits13(double value, std::uint64_t &digits, int &exponent);

} // namespace view
