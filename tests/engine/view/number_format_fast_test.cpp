// The short way of the number formatter against the general way: the same text for every
// format and value, and the short way really taken for the sections it is meant for.
#include "engine/view/NumberFormat.h"
#include "engine/view/NumberFormatFast.h"
#include "engine/view/NumberFormatParse.h"

#include "platform/text/text.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace KESMAR_UNITY_ID
{
namespace
{

// One format together with whether the short way is expected to take it. TakenForPlainSectionsOnly
// checks the flag with 1234.5678, while ShowsWhatTheGeneralWayShows runs every entry whatever its
// flag.
struct FormatCase {
    const char *format; // UTF-8
    bool shortWay;      // whether a positive value is laid out by the short way
};

const FormatCase kFormats[] = {
    {"0", true},
    {"#,##0", true},
    {"#,##0.00", true},
    {"0.00%", true},
    {"0.0%", true},
    {"000000", true},
    {"000,000", true},
    {"0.0", true},
    {"0.", true},
    {"#", true},
    {"#.00", true},
    {"#,###", true},
    {"0#", true},
    {"#0", true},
    {"0.00000000", true},
    {"0000000000000000000000000", true},
    {"#,##0;-#,##0", true},
    {"#,##0;(#,##0)", true},
    {"#,##0_);(#,##0)", true},
    {"0_)", true},
    {"0.00;-0.00;\"zero\"", true},
    {"\"$\"#,##0.00", true},
    {"￥#,##0", true},
    {"\\$#,##0.00", true},
    {"#,##0\" 円\"", true},
    {"#,##0.00;[Red]-#,##0.00", true},
    {"0.000%\" off\"", true},
    {"0.000E+00", true},
    {"0E+0", true},
    {"0.0e-000", true},
    {"0.00000000E+00", true},
    {"\"x\"0.00E+00%;(0.00E+00)", true},
    // The general way only: the short way must leave these alone.
    {"[<0]0.00;0", false},
    {"#,##0,", false},
    {"0.0#", false},
    {"??0.00", false},
    {"##0.0E+0", false},
    {"#,##0.0E+00", false},
    {"# ?/?", false},
    {"0.000000000", false},
    {"[Red]0.00", false},
    {"@", false},
    {"General", false},
};

// Builds the value list every format is run against: fixed edges such as signed zero, denormals,
// NaN and infinities, then generated values.
std::vector<double> Values()
{
    std::vector<double> values = {0.0,
                                  -0.0,
                                  9.995,
                                  -9.995,
                                  0.005,
                                  0.004999,
                                  -0.004,
                                  -0.0049,
                                  -0.5,
                                  0.5,
                                  1.5,
                                  2.5,
                                  2.675,
                                  0.125,
                                  999.9999,
                                  999999.995,
                                  99999999999.995,
                                  999999999999.5,
                                  123456789012.345,
                                  1e14,
                                  9.99999999999999e14,
                                  1e15,
                                  -1e15,
                                  1e20,
                                  1.7976931348623157e308,
                                  1e-9,
                                  1e-10,
                                  DBL_MIN,
                                  DBL_MIN / 4,
                                  2.0 / 3,
                                  -2.0 / 3,
                                  std::numeric_limits<double>::quiet_NaN(),
                                  std::numeric_limits<double>::infinity(),
                                  -std::numeric_limits<double>::infinity()};
    // Values on and beside the rounding halves of every decimal count used.
    for (int decimals = 0; decimals <= 9; ++decimals)
        for (int k : {0, 1, 4, 9, 99, 999, 9999, 12344, 99999}) {
            // For k = 12344 and two decimals, half is 123.445. It and the neighbouring double on
            // each side are each tried, so rounding just below and just above the half is
            // compared.
            const double half = (k + 0.5) / std::pow(10.0, decimals);
            for (double x : {half, std::nextafter(half, 0.0), std::nextafter(half, 1e300)}) {
                values.push_back(x);
                values.push_back(-x);
                values.push_back(x / 100); // through "%"
            }
        }
    // Random magnitudes across the range the short way takes and beyond it.
    std::mt19937_64 random(15);
    // The floor of an exponent drawn from [-12, 17) gives whole powers 1e-12 to 1e16, times a
    // mantissa in [1, 10). Odd steps take the negative.
    std::uniform_real_distribution<double> exponent(-12, 17), mantissa(1, 10);
    for (int i = 0; i < 4000; ++i) {
        const double x = mantissa(random) * std::pow(10.0, std::floor(exponent(random)));
        values.push_back(i % 2 ? -x : x);
    }
    for (int i = 0; i < 2000; ++i) // values with few decimals, as typed into cells
        values.push_back(double(std::int64_t(random() % 200000000) - 100000000) / 1000.0);
    return values;
}

// Runs either formatter on a fresh one-byte \x01 cell with the same arguments and a last argument
// of 0, so the two ways differ only in the function passed.
std::string Through(void (*format)(std::string &, double, std::string_view, int, int), const std::string &f,
                    double value, int doubleMode)
{
    std::string cell(1, '\x01');
    format(cell, value, f, doubleMode, 0);
    return cell;
}

TEST(NumberFormatFast, ShowsWhatTheGeneralWayShows)
{
    const std::vector<double> values = Values();
    for (const FormatCase &c : kFormats) {
        const std::string format = text::toCp932(c.format);
        int mismatches = 0;
        for (double value : values)
            for (int doubleMode : {0, 1}) {
                // Both ways see the same format, value and double mode, and each format is tried
                // with modes 0 and 1.
                const std::string fast = Through(view::FormatCellText, format, value, doubleMode);
                const std::string general = Through(view::FormatCellTextGeneral, format, value, doubleMode);
                // Only the first five mismatches of a format are reported, each value printed in
                // hexfloat to show its exact bits. The count still covers all of them.
                if (fast != general && ++mismatches <= 5)
                    ADD_FAILURE() << c.format << " value " << std::hexfloat << value << std::defaultfloat
                                  << " (" << value << "): short way \"" << text::fromCp932(fast)
                                  << "\", general \"" << text::fromCp932(general) << '"';
            }
        // A format passes only with no mismatch at any value or mode.
        EXPECT_EQ(mismatches, 0) << c.format;
    }
}

TEST(NumberFormatFast, TakenForPlainSectionsOnly)
{
    for (const FormatCase &c : kFormats) {
        // The format is parsed here and handed to the short way directly, so its return value, not
        // the text, tells whether it took the section.
        const view::ParsedFormat &parsed = view::ParseFormat(text::toCp932(c.format));
        std::string cell(1, '\x01');
        EXPECT_EQ(view::FormatFixedLayout(parsed, cell, 1234.5678), c.shortWay) << c.format;
    }
}

TEST(NumberFormatFast, LeavesEdgesToTheGeneralWay)
{
    const view::ParsedFormat &parsed = view::ParseFormat("#,##0.00");
    for (double value : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                         1e15, 1e300, 1e-12 /* rounds to the half unit, still short */}) {
        std::string cell(1, '\x01');
        const bool taken = view::FormatFixedLayout(parsed, cell, value);
        // Only 1e-12 is expected to be taken. NaN, infinity, 1e15 and 1e300 are refused.
        EXPECT_EQ(taken, value == 1e-12) << value;
        if (!taken) {
            // A refused value must leave the cell exactly as it was, one \x01 byte.
            EXPECT_EQ(cell, std::string(1, '\x01'));
        }
    }
}

} // namespace
} // namespace KESMAR_UNITY_ID
