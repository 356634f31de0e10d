/*
 * Checks the numeric-text helpers. isNumeric and parseNumber must agree on which whole strings are
 * numbers. val reads only a leading number and gives 0 when there is none. cLng rounds halves to
 * even and raises run-time error 13 for text that is no number and error 6 for values beyond 32
 * bits.
 */
#include "platform/text/text.h"

#include "platform/RunTimeError.h"

#include <gtest/gtest.h>

namespace
{

TEST(text_Numeric, ReadsAsANumber)
{
    // An empty value means both isNumeric and parseNumber must refuse the string. The accepted
    // forms include grouping commas, blanks around the number, a trailing or parenthesised sign, D
    // as an exponent letter, currency signs, full-width digits and the &H and &O prefixes.
    // "&HFFFF" reads -1, which is what 0xFFFF gives when taken as a signed 16-bit value (65535 -
    // 65536).
    const struct {
        const char *s;
        std::optional<double> value;
    } cases[] = {
        {"123", 123},
        {"-5", -5},
        {"1.5", 1.5},
        {"1,000", 1000},
        {" 42 ", 42},
        {"+.5", 0.5},
        {"5.", 5},
        {"1e3", 1000},
        {"2D2", 200},
        {"1.5E-1", 0.15},
        {"5-", -5},
        {"(7)", -7},
        {"\\1,200", 1200},
        {"¥300", 300},
        {"１２３", 123},
        {"－１．５", -1.5},
        {"\u3000１\u3000", 1},
        {"&H10", 16},
        {"&HFFFF", -1},
        {"&O17", 15},
        {"", std::nullopt},
        {" ", std::nullopt},
        {"-", std::nullopt},
        {".", std::nullopt},
        {",5", std::nullopt},
        {"1e", std::nullopt},
        {"12a", std::nullopt},
        {"1 2", std::nullopt},
        {"1.2.3", std::nullopt},
        {"--1", std::nullopt},
        {"-1-", std::nullopt},
        {"(1", std::nullopt},
        {"&H", std::nullopt},
        {"&HG", std::nullopt},
        {"&H123456789", std::nullopt},
        {"施工者", std::nullopt},
        {"2003/05/12", std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.s);
        // isNumeric is checked beside parseNumber on every string, so the two cannot drift apart
        // on what counts as a number.
        EXPECT_EQ(text::isNumeric(c.s), c.value.has_value());
        auto v = text::parseNumber(c.s);
        // ASSERT rather than EXPECT, so a wrong answer stops before *v is read from an empty
        // optional.
        ASSERT_EQ(v.has_value(), c.value.has_value());
        if (v) {
            // EXPECT_DOUBLE_EQ allows a few units in the last place, so 0.15 from "1.5E-1" need
            // not match bit for bit.
            EXPECT_DOUBLE_EQ(*v, *c.value);
        }
    }
}

// val stops at the first character it cannot use. So "3/10" gives 3, and "1,000" gives 1, whereas
// parseNumber reads it as 1000. Blanks between digits are skipped (" 1 2 3" gives 123), a dangling
// exponent is dropped ("1e" gives 1), and an unknown prefix such as "&Z1" gives 0.
TEST(text_Numeric, ValReadsTheLeadingNumber)
{
    const struct {
        const char *s;
        double value;
    } cases[] = {
        {"3/10", 3},    {"", 0},    {"abc", 0},   {" 1 2 3", 123}, {"-4.5kg", -4.5}, {"1,000", 1},
        {"1e3x", 1000}, {"2d", 2},  {"1e", 1},    {".5", 0.5},     {"&H1F", 31},     {"&HFFFF", -1},
        {"&O17z", 15},  {"&Z1", 0}, {"１２", 12}, {"+7", 7},       {"--1", 0},       {"\t8", 8},
    };
    for (const auto &c : cases)
        EXPECT_DOUBLE_EQ(text::val(c.s), c.value) << c.s;
}

TEST(text_Numeric, CLngRoundsHalfToEvenAndChecksRange)
{
    const struct {
        const char *s;
        // Halves go to the even neighbour: 2.5 gives 2, 3.5 gives 4, and -2.5 gives -2, while 2.51
        // is past the half and gives 3.
        std::int32_t value;
    } cases[] = {
        {"2.5", 2},
        {"3.5", 4},
        {"-2.5", -2},
        {"2.51", 3},
        {" 12 ", 12},
        {"1,000", 1000},
        {"2147483647", 2147483647},
        {"-2147483648", INT32_MIN},
        {"１", 1},
    };
    for (const auto &c : cases)
        EXPECT_EQ(text::cLng(c.s), c.value) << c.s;
    // ADD_FAILURE is reached only if cLng returns instead of throwing. Text that is no number must
    // raise error 13.
    for (const char *bad : {"", "abc", "1/2"}) {
        try {
            text::cLng(bad);
            ADD_FAILURE() << bad;
        } catch (const RunTimeError &e) {
            EXPECT_EQ(e.number, 13) << bad;
        }
    }
    // 2147483648 is one past INT32_MAX and -2147483649 is one below INT32_MIN, so both must raise
    // overflow error 6, as 1e20 does.
    for (const char *big : {"2147483648", "-2147483649", "1e20"}) {
        try {
            text::cLng(big);
            ADD_FAILURE() << big;
        } catch (const RunTimeError &e) {
            EXPECT_EQ(e.number, 6) << big;
        }
    }
}

} // namespace
