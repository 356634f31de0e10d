// The number formatter beside LibreOffice: a book of (format, value) cells written by the
// workbook engine, saved by LibreOffice as CSV with every cell as shown, compared with
// FormatCellText cell by cell. Where the two are meant to differ the case names LibreOffice's
// text and why; everywhere else they agree.
#include "engine/view/NumberFormat.h"
#include "engine/workbook/api/Workbook.h"

#include "platform/text/text.h"
#include "tests/support/LibreOffice.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace KESMAR_UNITY_ID
{
namespace
{

// One row of the book: a number cell holding value, or a text cell when text is set. libreOffice
// and why are set together, and only for intended differences.
struct Case {
    const char *format; // UTF-8
    double value;
    const char *text;        // a text cell when not null
    const char *libreOffice; // LibreOffice's text where it is meant to differ, with the reason
    const char *why;
};

// The display text without its markers, as a CSV of shown cells has it: number and text marks
// and colours go, a fill character goes, a hidden character leaves a blank.
std::string Plain(const std::string &display)
{
    std::string out;
    for (std::size_t i = 0; i < display.size(); ++i) {
        const unsigned char c = display[i];
        // Bytes 1 and 2 are dropped by themselves.
        if (c == 1 || c == 2)
            continue;
        // Bytes 11 and 4 are dropped with the one byte that follows them, such as the colour byte
        // after 11.
        if (c == 11 || c == 4) {
            ++i;
            continue;
        }
        // Byte 3 and the byte after it turn into a single blank.
        if (c == 3) {
            ++i;
            out += ' ';
            continue;
        }
        out += char(c);
    }
    return out;
}

std::string Ours(const Case &c)
{
    // A text case starts from its text as CP932, and a number case from a one-byte \x01 cell, as
    // in the other formatter tests.
    std::string cell = c.text ? text::toCp932(c.text) : std::string(1, '\x01');
    view::FormatCellText(cell, c.value, text::toCp932(c.format), 0);
    // Markers are stripped while the text is still CP932, and only then is it converted back to
    // UTF-8 for comparison with the CSV text.
    return text::fromCp932(Plain(cell));
}

// Takes the first field of each CSV line, one entry per line in line order, so entry i belongs to
// row i of the book.
std::vector<std::string> CsvFirstFields(const std::string &csv)
{
    std::vector<std::string> out;
    std::istringstream in(csv);
    std::string line;
    while (std::getline(in, line)) {
        std::string field;
        // A quoted field ends at the first lone quote, and a doubled quote inside it stands for
        // one quote.
        if (!line.empty() && line[0] == '"') {
            std::size_t i = 1;
            for (; i < line.size(); ++i) {
                if (line[i] == '"' && i + 1 < line.size() && line[i + 1] == '"')
                    field += '"', ++i;
                else if (line[i] == '"')
                    break;
                else
                    field += line[i];
            }
        } else {
            // An unquoted field runs to the first comma, or covers the whole line when there is
            // none, since find gives npos.
            field = line.substr(0, line.find(','));
        }
        out.push_back(field);
    }
    return out;
}

// Row i of the sheet holds case i in this order, and the CSV lines come back in the same order.
const Case kCases[] = {
    // numbers
    {"", 1234.5, nullptr, nullptr, nullptr},
    {"", 0.000001, nullptr, nullptr, nullptr},
    {"", -7.25, nullptr, nullptr, nullptr},
    {"", 2.0 / 3, nullptr, "0.666666666666667", "General keeps 12 significant digits, cut, not rounded"},
    {"", 12345678901, nullptr, nullptr, nullptr},
    {"", 123456789012, nullptr, "123456789012", "General keeps 6 digits past 11 integer digits"},
    {"", 0.0000001, nullptr, "0.0000001", "General turns to exponent form below 1E-6"},
    {"0", 2.5, nullptr, nullptr, nullptr},
    {"0.00", 3.14159, nullptr, nullptr, nullptr},
    {"#,##0", 1234567.8, nullptr, nullptr, nullptr},
    {"#,##0.00", -1234.567, nullptr, nullptr, nullptr},
    {"000", 5, nullptr, nullptr, nullptr},
    {"000", -5, nullptr, nullptr, nullptr},
    {"0,", 1234567, nullptr, "1235", "any comma turns grouping on, a trailing one too"},
    {"#,##0,", 123456789, nullptr, nullptr, nullptr},
    {"0.00%", 0.1234, nullptr, nullptr, nullptr},
    {"#%", 0.5, nullptr, nullptr, nullptr},
    {"0.0%", -0.0456, nullptr, nullptr, nullptr},
    {"0.00E+00", 12345, nullptr, nullptr, nullptr},
    {"0.00E+00", 9996, nullptr, nullptr, nullptr},
    {"0.00E+00", 0.00012345, nullptr, nullptr, nullptr},
    {"##0.0E+0", 12345, nullptr, nullptr, nullptr},
    {"# ?/?", 2.5, nullptr, nullptr, nullptr},
    {"# ?/?", 2.3, nullptr, "2 2/7", "\"?\" fractions take the nearest tenths, not the best fit"},
    {"# ?/4", 1.25, nullptr, nullptr, nullptr},
    {"0;(0)", -5, nullptr, nullptr, nullptr},
    {"0;-0;\"zero\"", 0, nullptr, nullptr, nullptr},
    {"[Red]0.0", 4, nullptr, nullptr, nullptr},
    {"0;[Red]-0", -4, nullptr, nullptr, nullptr},
    {"[<0]\"neg\";[>=100]\"big\";0", -1, nullptr, nullptr, nullptr},
    {"[<0]\"neg\";[>=100]\"big\";0", 500, nullptr, nullptr, nullptr},
    {"[Blue][>=100]0;0.00", 50, nullptr, nullptr, nullptr},
    {"0_)", 12, nullptr, nullptr, nullptr},
    {"0.0", -0.01, nullptr, "0.0", "a negative rounding to zero keeps its sign"},
    {"[$USD]#,##0", 5, nullptr, nullptr, nullptr},
    {"0\"円\"", 1200, nullptr, nullptr, nullptr},
    {"#,##0\"個\"", 35, nullptr, nullptr, nullptr},
    {"\\(0\\)", 7, nullptr, nullptr, nullptr},
    // dates and times
    {"yyyy/m/d", 37819, nullptr, nullptr, nullptr},
    {"yyyy/mm/dd hh:mm", 37819.5, nullptr, nullptr, nullptr},
    {"m/d", 37819, nullptr, nullptr, nullptr},
    {"d-mmm-yy", 37819, nullptr, nullptr, nullptr},
    {"mmmm d, yyyy", 37819, nullptr, nullptr, nullptr},
    {"dddd", 37819, nullptr, nullptr, nullptr},
    {"h:mm AM/PM", 0.75, nullptr, nullptr, nullptr},
    {"h:mm:ss", 0.5001, nullptr, "12:00:08", "seconds round to the nearest, LibreOffice cuts"},
    {"[h]:mm:ss", 2.5, nullptr, nullptr, nullptr},
    {"[h]:mm", -0.25, nullptr, nullptr, nullptr},
    {"yyyy/m/d", 59, nullptr, "1900/2/27",
     "serials below 61 count the 29 February 1900 of the workbook calendar"},
    {"mm:ss", 0.0123, nullptr, "17:42", "seconds round to the nearest, LibreOffice cuts"},
    {"[$-411]ggge\"年\"m\"月\"d\"日\"", 32515, nullptr, nullptr, nullptr},
    {"[$-411]ggge\"年\"m\"月\"d\"日\"", 32516, nullptr, nullptr, nullptr},
    {"[$-411]ggge\"年\"m\"月\"d\"日\"", 43585, nullptr, nullptr, nullptr},
    {"[$-411]ggge\"年\"m\"月\"d\"日\"", 43586, nullptr, nullptr, nullptr},
    {"[$-411]ge.m.d", 37819, nullptr, nullptr, nullptr},
    {"[$-411]aaa", 37819, nullptr, nullptr, nullptr},
    {"[$-411]aaaa", 37820, nullptr, nullptr, nullptr},
    {"yyyy\"年\"m\"月\"d\"日\"", 37819, nullptr, nullptr, nullptr},
    // texts
    {"@", 0, "abc", nullptr, nullptr},
    {"\"x\"@", 0, "abc", nullptr, nullptr},
    {"@\"様\"", 0, "山田", nullptr, nullptr},
    {"0.00", 0, "テキスト", nullptr, nullptr},
    {"0;0;0;\"-\"", 0, "abc", nullptr, nullptr},
};

TEST(NumberFormatLibreOffice, ShownCellsAgree)
{
    // The test needs the soffice command on the path. Without it the test is skipped, not failed.
    if (std::system("command -v soffice >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "LibreOffice is not installed";
    const TempFolder tmp;
    const auto &dir = tmp.path();
    const std::string book = (dir / "formats.xls").string();
    // Opens a new book to be written at the given path. A negative handle fails the test.
    const int b = CreateBookEntry(book.c_str(), 1, 97);
    ASSERT_GE(b, 0);
    int row = 0;
    for (const Case &c : kCases) {
        if (c.text)
            ASSERT_EQ(PutCellString(b, 0, 0, row, text::toCp932(c.text).c_str()), 0);
        else
            ASSERT_EQ(PutCellDouble(b, 0, 0, row, c.value), 0);
        // An empty format applies no cell format. Ours passes the empty text, which the formatter
        // takes as General.
        if (*c.format) {
            const int format = FindOrAddFormat(b, text::toCp932(c.format).c_str());
            ASSERT_GE(format, 0) << c.format;
            // The request is reset first and only its format is set, so only the format field
            // differs from the reset request.
            XfRequest request;
            ResetXfRequest(&request);
            request.format = int16_t(format);
            ASSERT_GE(ApplyXfToCell(b, 0, 0, row, &request), 0) << c.format;
        }
        ++row;
    }
    // The book is written out and its handle released before LibreOffice reads the file.
    ASSERT_EQ(WriteBook(b), 0);
    FreeBook(b);

    // Converts formats.xls in the folder to CSV through the given filter string, with ipaFaces
    // off. The output is read back as formats.csv.
    ASSERT_TRUE(ConvertWithLibreOffice(dir, {"formats.xls"},
                                       "csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,true",
                                       {.ipaFaces = false}));
    std::ifstream in(dir / "formats.csv");
    std::stringstream csv;
    csv << in.rdbuf();
    const auto shown = CsvFirstFields(csv.str());
    // One line per case is required, or every comparison after it would pair the wrong rows. The
    // whole CSV is printed on failure.
    ASSERT_EQ(shown.size(), std::size(kCases)) << csv.str();

    int agreed = 0, intended = 0;
    for (std::size_t i = 0; i < std::size(kCases); ++i) {
        const Case &c = kCases[i];
        const std::string label =
            std::string(c.format) + " of " + (c.text ? std::string(c.text) : std::to_string(c.value));
        // For an intended difference both halves are checked: LibreOffice still shows the recorded
        // text, and ours still differs from it. A case whose difference goes away therefore fails
        // too.
        if (c.libreOffice) {
            EXPECT_EQ(shown[i], c.libreOffice) << label << " (" << c.why << ")";
            EXPECT_NE(Ours(c), shown[i]) << label << " should differ: " << c.why;
            ++intended;
        } else {
            EXPECT_EQ(Ours(c), shown[i]) << label;
            // Counts agreeing rows for the summary line. A disagreeing row has already failed the
            // expectation above.
            agreed += Ours(c) == shown[i];
        }
    }
    // Prints the tallies to standard output, outside the gtest report.
    std::printf("number formats: %d cells agree with LibreOffice, %d differ as intended\n", agreed, intended);
}

} // namespace
} // namespace KESMAR_UNITY_ID
