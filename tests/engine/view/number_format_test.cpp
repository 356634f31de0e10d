// The number formatter against the format language's worked examples.
#include "engine/view/DateParts.h"
#include "engine/view/DisplayText.h"
#include "engine/view/NumberFormat.h"
#include "engine/view/NumberFormatFast.h"

#include "platform/text/text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace KESMAR_UNITY_ID
{
namespace
{

using view::FormatCellText;

// Format text and expectations are written in UTF-8 here and handed over in CP932.
std::string Number(std::string_view format, double value, int doubleMode = 0)
{
    std::string cell(1, '\x01');
    FormatCellText(cell, value, text::toCp932(format), doubleMode);
    return text::fromCp932(cell);
}

std::string Text(std::string_view format, std::string_view cellText)
{
    std::string cell = text::toCp932(cellText);
    FormatCellText(cell, 0, text::toCp932(format), 0);
    return text::fromCp932(cell);
}

struct Case {
    const char *format;
    double value;
    const char *shown; // after the number mark
};

TEST(FormatCellText, WorkedExamplesOfNumbers)
{
    const Case cases[] = {
        {"", 1234.5, "1234.5"},
        {"", 1.0 / 3, "0.333333333333"},
        {"", 2.0 / 3, "0.666666666666"},
        {"", 123456789012, "1.23457E+11"},
        {"", 0.0000001, "1.000E-07"},
        {"", 0.000001, "0.000001"},
        {"", 12345678901, "12345678901"},
        {"", -7, "-7"},
        {"#,##0.00", 1234.567, "1,234.57"},
        {"#,##0.00", -1234.567, "-1,234.57"},
        {"#,##0", 1234567890, "1,234,567,890"},
        {"0.00%", 0.1234, "12.34%"},
        {"#%", 0.5, "50%"},
        {"000", 5, "005"},
        {"000", -5, "-005"},
        {"0,", 1234567, "1,235"},
        {"0.00E+00", 12345, "1.23E+04"},
        {"0.00E+00", 9996, "1.00E+04"},
        {"0.00E+00", 0.00012345, "1.23E-04"},
        {"0.00E+00", 0, "0.00E+00"},
        {"##0.0E+0", 12345, "12.3E+3"},
        {"0.0E+0", 1.5e12, "1.5E+12"},
        {"0E+00", 12345, "1E+04"},
        {"# ?/?", 2.5, "2 1/2"},
        {"# ?/?", 3, "3    "},
        {"# ?/?", 2.3, "2 3/9"},
        {"# ?\?/16", 2.5, "2  8/16"},
        {"0;(0)", -5, "(5)"},
        {"0.00", 0.001, "0.00"},
        {"#.00", 0.5, ".50"},
        {"[$USD]#,##0", 5, "USD5"},
        {"[$\\-411]#,##0", 5, "\\5"},
        {"0円", 12, "12円"},
        {"0\"個\"", 3, "3個"},
        {"[DBNum1]0", 7, "7"},
        {"0.0", -0.01, "-0.0"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Number(c.format, c.value), std::string("\x01") + c.shown) << c.format << " of " << c.value;
    EXPECT_EQ(Number("", 1.0 / 3, 1), "\x01"
                                      "0.333333333333333");
}

TEST(FormatCellText, WorkedExamplesOfDatesAndTimes)
{
    const Case cases[] = {
        {"yyyy/m/d", 37819, "2003/7/17"},
        {"ggge\"年\"m\"月\"d\"日\"", 37819, "平成15年7月17日"},
        {"ge.m.d", 37819, "H15.7.17"},
        {"[$-411]ggge\"年\"", 37819, "平成15年"},
        {"aaaa", 37819, "木曜日"},
        {"aaa", 37819, "木"},
        {"ddd", 37819, "Thu"},
        {"dddd", 37819, "Thursday"},
        {"mmm mmmm mmmmm", 37819, "Jul July J"},
        {"mmmm d, yyyy", 37819, "July 17, 2003"},
        {"yy-mm-dd", 37819, "03-07-17"},
        {"h:mm AM/PM", 0.75, "6:00 PM"},
        {"h:mm AM/PM", 0, "12:00 AM"},
        {"hh:mm a/p", 0.25, "06:00 a"},
        {"[h]:mm:ss", 2.5, "60:00:00"},
        {"[h]", 2.5, "60"},
        {"[ss]", 0.5, "43200"},
        {"[mm]:ss", 0.0123, "17:43"},
        {"mm:ss", 0.0123, "17:43"},
        {"m/d", 37819, "7/17"},
        {"yyyy/m/d", 59, "1900/2/28"},
        {"yyyy/m/d", 60, "1900/2/28"},
        {"yyyy/m/d", 61, "1900/3/1"},
        {"yyyy/m/d", 1, "1900/1/1"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Number(c.format, c.value), std::string("\x01") + c.shown) << c.format << " of " << c.value;
}

TEST(FormatCellText, EraChangesOnItsFirstDay)
{
    // 1989-01-07 / 1989-01-08 and 2019-04-30 / 2019-05-01.
    EXPECT_EQ(Number("gggee", 32515), "\x01昭和64");
    EXPECT_EQ(Number("gggee", 32516), "\x01平成01");
    EXPECT_EQ(Number("ggge", 43585), "\x01平成31");
    EXPECT_EQ(Number("ggge", 43586), "\x01令和1");
    EXPECT_EQ(Number("gge", 43586), "\x01令1");
    EXPECT_EQ(Number("ge", 43586), "\x01R1");
}

// A book of the 1904 date system counts its serials from 1904-01-01: the same serial is 1462 days
// later than in the 1900 system, with its own weekday and era; an elapsed time is a duration, the
// same in both, and so is a number shown through a number format.
TEST(FormatCellText, DatesOfThe1904SystemCountFrom1904)
{
    auto in1904 = [](std::string_view format, double value) {
        std::string cell(1, '\x01');
        FormatCellText(cell, value, text::toCp932(format), 0, 1);
        return text::fromCp932(cell);
    };
    const Case cases[] = {
        {"m/d/yy", 35064, "1/1/00"}, {"yyyy/m/d h:mm", 0.5, "1904/1/1 12:00"},
        {"yyyy/m/d", 1, "1904/1/2"}, {"ddd aaa", 35064, "Sat 土"},
        {"ggge", 31054, "平成1"}, // 1989-01-08
        {"[h]:mm", 2.5, "60:00"},    {"0.00", 35064, "35064.00"},
        {"", 35064, "35064"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(in1904(c.format, c.value), std::string("\x01") + c.shown) << c.format << " of " << c.value;
    EXPECT_EQ(Number("m/d/yy", 35064), "\x01"
                                       "12/31/95")
        << "the 1900 system is the default";
}

TEST(FormatCellText, NegativeSerialsAndTimesKeepTheirSign)
{
    // -1 is 1899-12-29, a Friday; a plain modulo would index before the table.
    EXPECT_EQ(Number("ddd aaa", -1), "\x01"
                                     "Fri 金");
    EXPECT_EQ(Number("ddd", -9), "\x01"
                                 "Thu");
    EXPECT_EQ(Number("[h]:mm", -0.25), "\x01-6:00");
    EXPECT_EQ(Number("[h]:mm", 0), "\x01"
                                   "0:00");
}

TEST(FormatCellText, SectionsAndConditions)
{
    EXPECT_EQ(Number("0;-0;", 0), "");
    EXPECT_EQ(Number("0;-0;\"zero\"", 0), "\x01zero");
    EXPECT_EQ(Number("[Red][<0]0.0;[Blue]0", -5), "\x01\x0b\x0a-5.0");
    EXPECT_EQ(Number("[Red][<0]0.0;[Blue]0", 5), "\x01\x0b\x0c"
                                                 "5");
    EXPECT_EQ(Number("[>=100]\"big\";[<10]\"small\";0", 50), "\x01"
                                                             "50");
    EXPECT_EQ(Number("[>=100]\"big\";[<10]\"small\";0", 500), "\x01"
                                                              "big");
    EXPECT_EQ(Number("0;[RED]0", -3), "\x01\x0b\x0a"
                                      "3");
    EXPECT_EQ(Number("0_)", -0.0001), std::string("\x01"
                                                  "0\x03 ",
                                                  4));
    EXPECT_EQ(Number("0_);(0)", 5), std::string("\x01"
                                                "5\x03)",
                                                4));
    EXPECT_EQ(Number("*-0", 5), std::string("\x01\x04-5", 4));
    EXPECT_EQ(Number("@", 1.5), "\x02"
                                "1.5");
}

// A format record whose code is the word General, as LibreOffice writes its default format, is
// General in any case and in any section; the word among other codes is not.
TEST(FormatCellText, TheWordGeneralIsTheGeneralFormat)
{
    const Case cases[] = {
        {"General", 6, "6"},          {"GENERAL", 1234.5, "1234.5"}, {"general", 1.0 / 3, "0.333333333333"},
        {"General;-General", 7, "7"}, {"0.00;General", -2.5, "2.5"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Number(c.format, c.value), std::string("\x01") + c.shown) << c.format << " " << c.value;
    EXPECT_EQ(Text("General", "abc"), "abc");
    EXPECT_NE(Number("0 General", 6), "\x01"
                                      "6");
}

TEST(FormatCellText, TextCells)
{
    EXPECT_EQ(Text("\"x\"@", "abc"), "\x02xabc");
    EXPECT_EQ(Text("0.00", "abc"), "abc");
    EXPECT_EQ(Text("0;0;0;\"-\"", "abc"), "\x02-");
    EXPECT_EQ(Text("", "abc"), "abc");
    EXPECT_EQ(Text("@\"様\"", "山田"), "\x02山田様");
}

TEST(FormatCellText, EmptyCellIsLeftAlone)
{
    std::string cell;
    FormatCellText(cell, 5, "0", 0);
    EXPECT_TRUE(cell.empty());
    cell.assign(1, '\0');
    FormatCellText(cell, 5, "0", 0);
    EXPECT_EQ(cell, std::string(1, '\0'));
}

TEST(FormatCellText, ResultGrowsWithTheFormat)
{
    // Far beyond the 32767-byte work area of a fixed buffer.
    const std::string longLiteral(40000, 'x');
    const std::string format = "0\"" + longLiteral + "\"";
    std::string cell(1, '\x01');
    FormatCellText(cell, 7, format, 0);
    EXPECT_EQ(cell, "\x01"
                    "7" +
                        longLiteral);

    std::string longText(50000, 'y');
    std::string textCell = longText;
    FormatCellText(textCell, 0, "@@", 0);
    EXPECT_EQ(textCell, "\x02" + longText + longText);
    EXPECT_EQ(Number("0", 1e150).size(), 152u);
}

TEST(DateParts, SerialsAndParts)
{
    view::DateParts p(37819.75);
    EXPECT_EQ(p.year, 2003);
    EXPECT_EQ(p.month, 7);
    EXPECT_EQ(p.day, 17);
    EXPECT_EQ(p.hour, 18);
    EXPECT_EQ(p.Weekday(), 5); // Thursday, counting from Saturday
    EXPECT_EQ(view::PartsToSerial(2003, 7, 17, 18, 0, 0), 37819.75);
    EXPECT_EQ(view::PartsToSerial(1899, 12, 29, 6, 0, 0), -1.25);
    EXPECT_FALSE(view::PartsToSerial(2003, 2, 29, 0, 0, 0));
    EXPECT_TRUE(view::PartsToSerial(2000, 2, 29, 0, 0, 0));
    EXPECT_FALSE(view::PartsToSerial(1900, 2, 29, 0, 0, 0));
    EXPECT_FALSE(view::PartsToSerial(10000, 1, 1, 0, 0, 0));
    EXPECT_FALSE(view::PartsToSerial(2003, 13, 1, 0, 0, 0));
    EXPECT_FALSE(view::PartsToSerial(2003, 1, 1, 24, 0, 0));

    view::DateParts parts;
    EXPECT_TRUE(view::SerialToParts(-1.25, parts));
    EXPECT_EQ(parts.day, 29);
    EXPECT_EQ(parts.hour, 6);
    EXPECT_TRUE(view::SerialToParts(0.99999999, parts)); // half a second rounds into the next day
    EXPECT_EQ(parts.day, 31);
    EXPECT_EQ(parts.hour, 0);
    EXPECT_FALSE(view::SerialToParts(2958466, parts));
    EXPECT_FALSE(view::SerialToParts(-657435, parts));
    EXPECT_EQ(parts.day, 31); // a refused serial leaves the parts
}

} // namespace

namespace
{

// General's digits are the value printed to 13 significant digits with the last one dropped;
// the formatter finds them from the shortest digits that read back as the value. Checked here
// against a full-length print for many values, rounding halves and carries among them.
TEST(FormatCellText, GeneralDigitsMatchAFullLengthPrint)
{
    std::uint64_t seed = 12345;
    auto next = [&] {
        seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
        return seed >> 11;
    };
    std::vector<double> values = {1.2345678901235, 9.9999999999995, 0.99999999999950, 2.0000000000005};
    for (int i = 0; i < 20000; ++i)
        values.push_back(double(next() % 10000000000ULL) / double(1 + next() % 100000) + 1);
    for (double v : values) {
        char full[64];
        std::snprintf(full, sizeof full, "%.12e", v);
        std::string digits;
        for (const char *p = full; *p != 'e'; ++p)
            if (*p != '.')
                digits += *p;
        digits.pop_back();
        const int exponent = std::atoi(std::strchr(full, 'e') + 1);
        if (exponent < 0 || exponent > 10)
            continue;
        std::string want = digits.substr(0, exponent + 1);
        std::string fraction = digits.substr(exponent + 1);
        while (!fraction.empty() && fraction.back() == '0')
            fraction.pop_back();
        if (!fraction.empty())
            want += "." + fraction;
        EXPECT_EQ(Number("", v), "\x01" + want) << full;
    }
}

} // namespace

namespace
{

// What is wrong with a display text after its first byte (the cell's mark): a marker whose
// payload runs past the end, a double-byte character cut in two, or a mark that belongs only at
// the start. Empty when the drawer can read it to the end.
std::string DisplayTextFault(const std::string &shown)
{
    const auto characterAt = [&](std::size_t i) -> std::size_t {
        return i < shown.size() && text::isCp932LeadByte(static_cast<unsigned char>(shown[i])) ? 2 : 1;
    };
    for (std::size_t i = 1; i < shown.size();) {
        std::size_t length = 1;
        switch (static_cast<unsigned char>(shown[i])) {
        case view::kNumberMark:
        case view::kTextMark:
            return "a cell mark at " + std::to_string(i);
        case view::kHiddenChar:
        case view::kFillChar:
            length = 1 + characterAt(i + 1);
            break;
        case view::kColourValue:
            length = 5;
            break;
        case view::kFontStyle:
        case view::kUnderline:
        case view::kPaletteColour:
            length = 2;
            break;
        case view::kFontName: {
            const std::size_t end = shown.find('\0', i);
            length = end == std::string::npos ? shown.size() + 1 - i : end + 1 - i;
            break;
        }
        case view::kFontSize:
            length = 9;
            break;
        default:
            length = characterAt(i);
        }
        if (i + length > shown.size())
            return "cut at " + std::to_string(i);
        i += length;
    }
    return "";
}

// The sanitizers watch the formatter's reading and writing; what comes out is a display text the
// drawer reads to its end, marked as the cell's kind says, and the short way shows it as the
// general way does.
TEST(FormatCellText, OddFormatsAndValuesStillGiveText)
{
    const char *formats[] = {"",
                             "/",
                             "0/",
                             "?/",
                             "#,##0.00",
                             "0.0E+0",
                             "0E",
                             "E+0",
                             "[h]",
                             "[hhhhhhhhhh]",
                             "# 0/99999999999999999999",
                             "\"",
                             "[",
                             "\\",
                             "*",
                             "_",
                             "@;@;@;@;@",
                             "0;;;",
                             ";;;",
                             "[<]0",
                             "[=x]0",
                             "yyyy ggg e aaaa ddd",
                             "AM/PM",
                             "a/p",
                             "?????????\?/?????????\?",
                             "000000000000000000000000000000.000000000000000000000000000"};
    const double values[] = {0,       -0.0,         1e308,        -1e308,        1e-308,
                             5e-324,  std::nan(""), 1e300 * 1e10, -1e300 * 1e10, 2958466,
                             -657435, 0.5,          -12345.678};
    for (const char *format : formats)
        for (double value : values) {
            std::string cell(1, '\x01');
            view::FormatCellText(cell, value, format, 0);
            EXPECT_TRUE(cell.empty() || cell[0] == view::kNumberMark || cell[0] == view::kTextMark)
                << format << " " << value;
            EXPECT_EQ(DisplayTextFault(cell), "") << format << " " << value;
            std::string general(1, '\x01');
            view::FormatCellTextGeneral(general, value, format, 0);
            EXPECT_EQ(cell, general) << format << " " << value;

            std::string textCell = "t";
            view::FormatCellText(textCell, value, format, 1);
            EXPECT_TRUE(textCell == "t" || (!textCell.empty() && textCell[0] == view::kTextMark))
                << format << " " << value;
            EXPECT_EQ(DisplayTextFault(textCell), "") << format << " " << value;
        }
}

} // namespace
} // namespace KESMAR_UNITY_ID
