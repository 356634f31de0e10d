/*
 * Tests the date helpers: Japanese era names across each era change, format patterns, parsing that
 * accepts exactly what isDate accepts, a fixed clock for tests, the eight-digit yyyymmdd form,
 * digit patterns, and serial day numbers counted from 1899-12-30.
 */
#include "platform/text/text.h"

#include "platform/RunTimeError.h"

#include <gtest/gtest.h>

namespace
{

using text::Date;
using text::DateTime;

// Each era change is checked on its last day and the next era's first day, where the new era's
// year is 1.
TEST(text_Dates, EraDatesAcrossEraBoundaries)
{
    const struct {
        Date d;
        const char *era;
    } cases[] = {
        {{1868, 1, 1}, "明治1年1月1日"},     {{1912, 7, 29}, "明治45年7月29日"},
        {{1912, 7, 30}, "大正1年7月30日"},   {{1926, 12, 24}, "大正15年12月24日"},
        {{1926, 12, 25}, "昭和1年12月25日"}, {{1989, 1, 7}, "昭和64年1月7日"},
        {{1989, 1, 8}, "平成1年1月8日"},     {{2003, 5, 12}, "平成15年5月12日"},
        {{2019, 4, 30}, "平成31年4月30日"},  {{2019, 5, 1}, "令和1年5月1日"},
        {{2026, 12, 31}, "令和8年12月31日"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(text::eraDate(c.d), c.era) << text::formatSlashed(c.d);
    // Before 1868 there is no era, and eraYear falls back to the plain Gregorian year.
    EXPECT_EQ(text::eraOf({1867, 12, 31}), nullptr);
    EXPECT_EQ(text::eraYear({1867, 12, 31}), 1867);
    EXPECT_EQ(text::eras().size(), 5u);
}

TEST(text_Dates, FormatPatterns)
{
    // 2005-04-01 09:08:07 gives each field a distinct value, so a swapped field shows in the
    // output.
    const DateTime t{{2005, 4, 1}, 9, 8, 7};
    const struct {
        const char *pattern;
        const char *out;
    } cases[] = {
        {"yyyymmdd", "20050401"},
        {"yyyy/mm/dd", "2005/04/01"},
        {"yyyymmdd-hhnnss", "20050401-090807"},
        {"hhmmss", "090807"},
        {"hh:mm", "09:08"},
        {"mm:ss", "08:07"},
        {"mm/dd hh:mm", "04/01 09:08"},
        {"yy/m/d h:n:s", "05/4/1 9:8:7"},
        {"ggge年m月d日", "平成17年4月1日"},
        {"gge/ee", "平17/17"},
        {"g", "H"},
        {"aaaa", "金曜日"},
        {"ddd dddd", "Fri Friday"},
        {"mmm mmmm", "Apr April"},
        {"\"year\" yyyy", "year 2005"},
        {"\\d d", "d 1"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(text::formatDate(t, c.pattern), c.out) << c.pattern;
    EXPECT_EQ(text::formatYyyymmdd({2005, 4, 1}), "20050401");
    // Years below 1000 are padded to four digits.
    EXPECT_EQ(text::formatSlashed({987, 12, 3}), "0987/12/03");
}

TEST(text_Dates, ParseLikeIsDate)
{
    // Read before the cases so that "5/12" is expected in the current year.
    const int year = text::today().year;
    const struct {
        const char *s;
        std::optional<DateTime> t;
    } cases[] = {
        {"2003/05/12", DateTime{{2003, 5, 12}}},
        {"2003/5/2", DateTime{{2003, 5, 2}}},
        {"2003-05-12", DateTime{{2003, 5, 12}}},
        {"2003.5.12", DateTime{{2003, 5, 12}}},
        {" 2003/05/12 ", DateTime{{2003, 5, 12}}},
        {"２００３／０５／１２", DateTime{{2003, 5, 12}}},
        {"2003年5月12日", DateTime{{2003, 5, 12}}},
        {"2003年5月", DateTime{{2003, 5, 1}}},
        {"平成15年5月12日", DateTime{{2003, 5, 12}}},
        {"平成元年1月8日", DateTime{{1989, 1, 8}}},
        {"昭和64年1月7日", DateTime{{1989, 1, 7}}},
        {"令和1年5月1日", DateTime{{2019, 5, 1}}},
        {"H15.5.12", DateTime{{2003, 5, 12}}},
        {"r2/3/4", DateTime{{2020, 3, 4}}},
        {"03/05/12", DateTime{{2003, 5, 12}}},
        {"99/1/2", DateTime{{1999, 1, 2}}},
        {"5/12", DateTime{{year, 5, 12}}},
        {"2003/5", DateTime{{2003, 5, 1}}},
        {"2000/02/29", DateTime{{2000, 2, 29}}},
        {"2003/05/12 13:45", DateTime{{2003, 5, 12}, 13, 45, 0}},
        {"2003/05/12 1:02:03 PM", DateTime{{2003, 5, 12}, 13, 2, 3}},
        {"12:30:15", DateTime{{1899, 12, 30}, 12, 30, 15}},
        {"", std::nullopt},
        {"20030512", std::nullopt},
        {"2003/13/01", std::nullopt},
        {"2003/02/29", std::nullopt},
        {"1900/02/29", std::nullopt},
        {"2003/04/31", std::nullopt},
        {"2003/05/12x", std::nullopt},
        {"2003/05-12", std::nullopt},
        {"abc", std::nullopt},
        {"25:00", std::nullopt},
        {"2003/05/12 12:60", std::nullopt},
        {"12345/1/1", std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.s);
        auto t = text::parseDate(c.s);
        EXPECT_EQ(t.has_value(), c.t.has_value());
        // isDate must accept exactly the strings that parseDate turns into a value.
        EXPECT_EQ(text::isDate(c.s), c.t.has_value());
        if (t && c.t) {
            EXPECT_EQ(*t, *c.t);
        }
    }
    try {
        text::cDate("2003/02/30");
        FAIL();
    } catch (const RunTimeError &e) {
        // An invalid date in cDate is reported with error number 13.
        EXPECT_EQ(e.number, 13);
    }
}

TEST(text_Dates, FixedNowForTests)
{
    const DateTime moment{{2005, 4, 1}, 9, 8, 7};
    // The fixed moment also fixes the year taken for a date given without one, 2005 in the "5/12"
    // check.
    text::setFixedNow(moment);
    EXPECT_EQ(text::now(), moment);
    EXPECT_EQ(text::today(), (Date{2005, 4, 1}));
    EXPECT_EQ(text::parseDate("5/12"), (DateTime{{2005, 5, 12}}));
    // Clearing the fixed moment returns today() to the real clock, which the year bound checks.
    text::setFixedNow(std::nullopt);
    EXPECT_GE(text::today().year, 2024);
}

TEST(text_Dates, EightDigitForm)
{
    EXPECT_EQ(text::parseYyyymmdd("20030512"), (Date{2003, 5, 12}));
    // Exactly eight digits forming a real date are accepted; separators, letters, seven or nine
    // digits and 30 February all fail.
    for (const char *bad : {"2003051", "200305121", "2003/5/1", "20030230", "2003051a", ""})
        EXPECT_FALSE(text::parseYyyymmdd(bad).has_value()) << bad;
}

TEST(text_Dates, DigitPattern)
{
    const struct {
        const char *in;
        const char *out;
    } cases[] = {
        {"20030512", "2003/05/12"},
        {" 20030512 ", "2003/05/12"},
        {"", ""},
        {"   ", ""},
        {"123", "/1/23"},
        {"30512", "3/05/12"},
        {"00030512", "3/05/12"},
        {"120030512", "12003/05/12"},
        {"0", "//"},
        {"abc", "abc"},
        {"2003/05/12", "2003/05/12"},
    };
    // Digits are read as a number, so leading zeros drop ("00030512" gives 3/05/12), '#' places
    // with no digit vanish while the slashes stay ("123" gives /1/23), surplus digits go to the
    // first group, and text without digits comes back unchanged.
    for (const auto &c : cases)
        EXPECT_EQ(text::formatDigits(c.in, "####/##/##"), c.out) << c.in;
}

TEST(text_Dates, SerialDates)
{
    // The whole part counts days from 1899-12-30 and the fraction is the time of day, so 18:00
    // adds 0.75; before the epoch the fraction is subtracted, giving 06:00 on 1899-12-29 as -1 -
    // 0.25 = -1.25.
    const struct {
        DateTime t;
        double serial;
    } cases[] = {
        {{{1899, 12, 30}}, 0},
        {{{1900, 1, 1}}, 2},
        {{{2003, 5, 12}}, 37753},
        {{{2003, 5, 12}, 18, 0, 0}, 37753.75},
        {{{1899, 12, 29}, 6, 0, 0}, -1.25},
        {{{9999, 12, 31}}, 2958465},
        {{{100, 1, 1}}, -657434},
    };
    for (const auto &c : cases) {
        EXPECT_DOUBLE_EQ(text::toSerial(c.t), c.serial);
        EXPECT_EQ(text::fromSerial(c.serial), c.t) << c.serial;
    }
    // A hair before midnight rounds to the next day, not to 24:00:00.
    EXPECT_EQ(text::fromSerial(37753.9999999), (DateTime{{2003, 5, 13}}));
}

} // namespace
