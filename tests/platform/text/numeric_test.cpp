#include "platform/text/text.h"

#include <gtest/gtest.h>

namespace
{

TEST(text_Numeric, ReadsAsANumber)
{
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
        EXPECT_EQ(text::isNumeric(c.s), c.value.has_value());
        auto v = text::parseNumber(c.s);
        ASSERT_EQ(v.has_value(), c.value.has_value());
        if (v) {
            EXPECT_DOUBLE_EQ(*v, *c.value);
        }
    }
}

} // namespace
