// Printing a value's leading digits. A sheet is formatted cell by cell, so this is the hot path
// of every number shown: the common case (13 digits of a value between 1e-9 and 1e15) is done
// in exact double arithmetic without a print; the rest goes through std::to_chars.
#include "engine/view/NumberDigits.h"

#include <bit>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdint>

namespace view
{
namespace
{

constexpr double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                             1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

Mantissa ParseScientific(const char *p, const char *end)
{
    Mantissa m;
    if (*p == '-') {
        m.negative = true;
        ++p;
    }
    for (; p < end && *p != 'e'; ++p)
        if (*p != '.' && m.count < int(sizeof m.digits))
            m.digits[m.count++] = *p;
    if (p < end)
        std::from_chars(p + 1 + (p[1] == '+'), end, m.exponent);
    return m;
}

// The shortest digits that read back as the value are found much faster than a fixed count;
// rounding them gives the same digits, except when they end exactly on the rounding half, where
// the half may lie on either side of the value: then the digits are printed at full length.
// Padding shorter digits with zeros is right only while half a unit of the double stays below
// half a unit of the last digit asked for: up to 14 digits, and not for subnormal values, whose
// units are coarser.
Mantissa ThroughToChars(double v, int significant)
{
    char buf[64];
    std::to_chars_result r;
    if (significant > 14 || (v != 0 && std::fabs(v) < DBL_MIN)) {
        r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific, significant - 1);
        return ParseScientific(buf, r.ptr);
    }
    r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
    Mantissa m = ParseScientific(buf, r.ptr);
    if (m.count == significant + 1 && m.digits[significant] == '5') {
        r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific, significant - 1);
        return ParseScientific(buf, r.ptr);
    }
    if (m.count > significant) {
        const bool up = m.digits[significant] >= '5';
        m.count = significant;
        for (int i = significant - 1; up && i >= 0; --i) {
            if (m.digits[i] != '9') {
                ++m.digits[i];
                break;
            }
            m.digits[i] = '0';
            if (i == 0) {
                m.digits[0] = '1';
                ++m.exponent;
            }
        }
    }
    while (m.count < significant)
        m.digits[m.count++] = '0';
    return m;
}

// The exact error of a product of two doubles (Dekker): a x b = p + the result, where p is the
// rounded product. Splitting each factor into halves of 26 bits makes every partial product
// exact; no library call, unlike std::fma on processors where it is not an instruction.
double ProductError(double a, double b, double p)
{
    constexpr double kSplit = 134217729.0; // 2^27 + 1
    const double ca = kSplit * a, cb = kSplit * b;
    const double ah = ca - (ca - a), al = a - ah;
    const double bh = cb - (cb - b), bl = b - bh;
    return ((ah * bh - p) + ah * bl + al * bh) + al * bl;
}

// 13 digits of a positive value in [1e-9, 1e15): q = the value x 10^k rounded to an integer of
// 13 digits. 10^k is exact as a double, the rounded product p leaves an exact residual, and p is
// below 2^53 with a unit in the last place of at most 2^-10, so p - floor(p) is exact and the
// residual (at most half that unit) only decides when p - floor(p) is exactly a half.
bool Exact13(double v, int decimalExponent, std::uint64_t &q)
{
    const int k = 12 - decimalExponent;
    if (k < -22 || k > 22)
        return false;
    double p, residual;
    if (k >= 0) {
        p = v * kPow10[k];
        residual = ProductError(v, kPow10[k], p);
    } else {
        // The remainder of a rounded quotient is exact: v - p x 10^j.
        p = v / kPow10[-k];
        const double error = ProductError(p, kPow10[-k], p * kPow10[-k]);
        residual = (v - p * kPow10[-k]) - error;
    }
    // p is positive and below 2^53: cutting to an integer is its floor.
    const double whole = double(static_cast<std::int64_t>(p));
    const double rest = p - whole;
    bool up = rest > 0.5 || (rest == 0.5 && residual > 0);
    if (rest == 0.5 && residual == 0)
        up = (static_cast<std::int64_t>(whole) & 1) != 0;
    q = static_cast<std::uint64_t>(whole) + up;
    return true;
}

} // namespace

bool Digits13(double v, std::uint64_t &q, int &d)
{
    const double a = std::fabs(v);
    if (!(a >= 1e-9 && a < 1e15))
        return false;
    // The decimal exponent from the binary one (log10(2) = 0.30103), put right against the
    // powers of ten; a guess that is still one off is put right by the size of the digits.
    const int binaryExponent = int((std::bit_cast<std::uint64_t>(a) >> 52) & 0x7FF) - 1023;
    d = (binaryExponent * 78913) >> 18; // floor(binaryExponent x log10(2))
    if (d + 1 >= 0 && d + 1 <= 22 && a >= kPow10[d + 1])
        ++d;
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (!Exact13(a, d, q))
            return false;
        if (q < 1000000000000ULL)
            --d;
        else if (q > 10000000000000ULL)
            ++d;
        else
            break;
    }
    if (q == 10000000000000ULL) {
        q = 1000000000000ULL;
        ++d;
    }
    if (q < 1000000000000ULL || q >= 10000000000000ULL)
        return false;
    return true;
}

namespace
{

bool FastMantissa13(double v, Mantissa &m)
{
    std::uint64_t q = 0;
    int d = 0;
    if (!Digits13(v, q, d))
        return false;
    m.negative = v < 0;
    m.count = 13;
    m.exponent = d;
    // Two halves of six and seven digits, converted side by side.
    std::uint32_t high = std::uint32_t(q / 10000000), low = std::uint32_t(q % 10000000);
    for (int i = 12; i >= 6; --i, low /= 10)
        m.digits[i] = char('0' + low % 10);
    for (int i = 5; i >= 0; --i, high /= 10)
        m.digits[i] = char('0' + high % 10);
    return true;
}

} // namespace

Mantissa PrintMantissa(double v, int significant)
{
    if (!std::isfinite(v))
        v = 0;
    Mantissa m;
    if (significant == 13 && FastMantissa13(v, m))
        return m;
    return ThroughToChars(v, significant);
}

} // namespace view
