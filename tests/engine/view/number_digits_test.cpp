// A value's leading digits against the C library's print of the same count.
#include "engine/view/NumberDigits.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace KESMAR_UNITY_ID
{
namespace
{

std::string Digits(const view::Mantissa &m)
{
    // Spells a mantissa as its sign, its count digits and the exponent after e, the same shape
    // Printed makes, so the two compare as strings.
    return (m.negative ? "-" : "") + std::string(m.digits, m.count) + "e" + std::to_string(m.exponent);
}

std::string Printed(double v, int significant)
{
    char buf[64];
    // Asks for significant - 1 decimals so the digit count equals significant. 0.5 at 13 gives
    // 5.000000000000e-01, which becomes 5000000000000e-1 once the point goes and atoi drops the
    // exponent's sign and zeros.
    std::snprintf(buf, sizeof buf, "%.*e", significant - 1, v);
    std::string out;
    const char *p = buf;
    if (*p == '-')
        out += *p++;
    for (; *p != 'e'; ++p)
        if (*p != '.')
            out += *p;
    return out + "e" + std::to_string(std::atoi(p + 1));
}

TEST(PrintMantissa, AgreesWithTheLibraryPrint)
{
    std::vector<double> values = {0.5,
                                  1,
                                  9.9999999999995,
                                  9.99999999999949,
                                  1234567890123.5,
                                  1234567890122.5,
                                  1e15,
                                  999999999999999.9,
                                  1e-9,
                                  9.999999999999e-10,
                                  0.1,
                                  2.0 / 3,
                                  1e300,
                                  5e-324,
                                  123456789012345678.0};
    // A fixed-seed 64-bit linear congruential step, shifted right by 11, so every run tests the
    // same values.
    std::uint64_t seed = 99;
    auto next = [&] {
        seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
        return seed >> 11;
    };
    for (int i = 0; i < 200000; ++i) {
        // Up to 14 digits over 1e13 gives a mantissa in [0, 10), then scaled by a power from 1e-12
        // to 1e21.
        const double mantissa = double(next() % 100000000000000ULL) / 1e13;
        const int exponent = int(next() % 34) - 12;
        values.push_back(mantissa * std::pow(10.0, exponent));
        // Halves at the 14th digit, exactly representable ones among them.
        values.push_back(double(next() % 10000000000000ULL) + 0.5);
    }
    for (double v : values)
        for (int significant : {13, 16}) {
            // ASSERT stops at the first disagreement, for 13 and 16 digits and for both signs of
            // each value.
            ASSERT_EQ(Digits(view::PrintMantissa(v, significant)), Printed(v, significant))
                << v << " to " << significant;
            ASSERT_EQ(Digits(view::PrintMantissa(-v, significant)), Printed(-v, significant)) << -v;
        }
}

} // namespace
} // namespace KESMAR_UNITY_ID
