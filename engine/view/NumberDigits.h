// The decimal digits of a value, as "%1.*e" prints them: the one print the number formatter
// makes of each value, all further work being done on these digits.
#pragma once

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

} // namespace view
