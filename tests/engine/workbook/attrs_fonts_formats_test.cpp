/*
 * Tests font and number-format lookup and creation, the BIFF bodies they produce, the default
 * records of a new book, and reading fonts, formats and XF records back from real workbooks.
 * FindOrAddFont and FindOrAddFormat search the book's lists first and append only when no equal
 * record exists; the tests then inspect the raw records through ListRecords. The read-back test
 * runs xlrd in a child Python process as a second reader and compares each of its output lines
 * against GetFontEngine, GetFormatEngine and GetAttrEngine. Most tests run once for a BIFF8 and
 * once for a BIFF5 book.
 */
#include "engine/workbook/api/FontsFormats.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "engine/workbook/FontsFormatsParts.h"
#include "engine/workbook/api/CellFormats.h"
#include "engine/workbook/api/EngineErrors.h"
#include "engine/workbook/api/Workbook.h"
#include "tests/engine/workbook/attrs_scratch_book.h"

namespace KESMAR_UNITY_ID
{
using namespace wb;

namespace
{

using wb::GetU16;

const char kRed[] = "\x90\xd4";      // 赤
const char kColour[] = "\x90\x46";   // 色
const char kLongMark[] = "\x81\x5b"; // ー: its second byte is "["

std::string storedFormat(ScratchBook &b, int index)
{
    for (const ListedRecord &r : ListRecords(b.Book().FormatList)) {
        if (GetU16(r.data.data()) != index)
            continue;
        if (b.Book().Biff8())
            return std::string(r.data.begin() + 5, r.data.end());
        return std::string(r.data.begin() + 3, r.data.end());
    }
    return "<none>";
}

// A new book's default fonts leave number 4 unused, so the first added font is 6 and the sixth is
// 11. Asking again for Arial at 12 points returns the existing 8, while "ARIAL" becomes a new font
// 12, leaving 12 records in the list.
TEST(FontsFormats, NewFontsAreNumberedAfterTheDefaultsSkippingFour)
{
    for (bool biff8 : {true, false}) {
        ScratchBook b(biff8);
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(FindOrAddFont(b.Index(), "Arial", 10 + i, 0, 0, 0), 6 + i);
        EXPECT_EQ(FindOrAddFont(b.Index(), "Arial", 12, 0, 0, 0), 8) << "an equal font is shared";
        EXPECT_EQ(FindOrAddFont(b.Index(), "ARIAL", 12, 0, 0, 0), 12) << "names compare with case";
        EXPECT_EQ(b.Book().FontList.Count(), 12);
    }
}

// Each row maps a request to FONT fields. Height 0 and NaN fall back to 220 twips, 500 is capped
// at 8180 and 0.5 becomes 20. A colour of 0 or below becomes 0x7FFF. Style bit 1 gives weight 700
// and options 0x0001, bits 2|4 give options 0x000A, bit 8 gives escapement 1 and 8|16 escapement
// 2. Underline -1 becomes 0. Bytes 12 and 13 are the same in every case.
TEST(FontsFormats, FontRequestsBecomeRecordFields)
{
    struct Case {
        double height;
        int colour, style, underline;
        uint16_t twips, options, colourField, weight, escapement;
        uint8_t underlineField;
    };
    const Case cases[] = {
        {0.0, 0, 0, 0, 220, 0, 0x7FFF, 400, 0, 0},
        {500, 10, 1, 1, 8180, 0x0001, 10, 700, 0, 1},
        {0.5, -3, 2 | 4, -1, 20, 0x000A, 0x7FFF, 400, 0, 0},
        {10.53, 0, 8, 2, 210, 0, 0x7FFF, 400, 1, 2},
        {std::numeric_limits<double>::quiet_NaN(), 0, 8 | 16, 0, 220, 0, 0x7FFF, 400, 2, 0},
    };
    for (bool biff8 : {true, false}) {
        for (const Case &c : cases) {
            uint8_t body[100];
            const int length = BuildFontBody("Font", c.height, c.colour, c.style, c.underline, biff8, body);
            // The four-character name "Font" follows a 16-byte header in BIFF8; the BIFF5 body is
            // one byte shorter.
            EXPECT_EQ(length, biff8 ? 20 : 19);
            EXPECT_EQ(GetU16(body), c.twips) << c.height;
            EXPECT_EQ(GetU16(body + 2), c.options);
            EXPECT_EQ(GetU16(body + 4), c.colourField);
            EXPECT_EQ(GetU16(body + 6), c.weight);
            EXPECT_EQ(GetU16(body + 8), c.escapement);
            EXPECT_EQ(body[10], c.underlineField);
            EXPECT_EQ(body[12], 128);
            EXPECT_EQ(body[13], 0xA2);
        }
    }
    uint8_t body[100];
    // Names are limited to 32 bytes: 33 gives errLength and 32 gives a 48-byte body. The four-byte
    // name is stored with a character count of 2 at byte 14 and flag 1 at byte 15.
    EXPECT_EQ(BuildFontBody(std::string(33, 'n').c_str(), 11, 0, 0, 0, true, body), EngineCode::errLength);
    EXPECT_EQ(BuildFontBody(std::string(32, 'n').c_str(), 11, 0, 0, 0, true, body), 16 + 32);
    ASSERT_EQ(BuildFontBody("\x82\x6c\x82\x72", 11, 0, 0, 0, true, body), 16 + 4);
    EXPECT_EQ(body[14], 2);
    EXPECT_EQ(body[15], 1) << "a Japanese name is stored as UTF-16";
}

// An empty name and a negative height take the book's defaults: 9.5 points is written as 190
// twips, and the name length at offset 14 is 8. The new font is number 6 and the sixth record in
// the list, since number 4 is skipped. A handle of -4 gives errNotOpen.
TEST(FontsFormats, DefaultNameAndHeightOfTheBook)
{
    ScratchBook b(true);
    b.Book().defaultFontHeight = 9.5;
    const int n = FindOrAddFont(b.Index(), "", -1.0, 0, 0, 0);
    ASSERT_EQ(n, 6);
    const auto fonts = ListRecords(b.Book().FontList);
    EXPECT_EQ(GetU16(fonts[5].data.data()), 190u);
    EXPECT_EQ(fonts[5].data[14], 8) << "the book's default name, eight characters";
    EXPECT_EQ(FindOrAddFont(-4, "x", 1, 0, 0, 0), EngineCode::errNotOpen);
}

// TranslateFormatCode replaces the colour word in square brackets with its English name and keeps
// the digits after it, as in Color10. Text between double quotes is left alone, and the kLongMark
// case shows that a trail byte equal to '[' does not open a bracket.
TEST(FontsFormats, ColourWordsAreTranslatedOutsideQuotes)
{
    struct Case {
        std::string code, translated;
    };
    const Case cases[] = {
        {std::string("[") + kRed + "]0.0", "[Red]0.0"},
        {std::string("\"[") + kRed + "]\"0", std::string("\"[") + kRed + "]\"0"},
        {std::string("[") + kColour + "10]#", "[Color10]#"},
        {std::string(kLongMark) + kRed + "]0", std::string(kLongMark) + kRed + "]0"},
        {"0.00", "0.00"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TranslateFormatCode(c.code), c.translated);
}

// The search runs on the translated code, so both spellings of the red format share index 176.
// Custom codes start at 176, and a default record's code, such as index 5, is found rather than
// added. Empty, null and 256-byte codes give errLength; the longest accepted code is 255 bytes in
// BIFF8 and 254 in BIFF5. The 12 default records plus three added ones make 15.
TEST(FontsFormats, FormatCodesAreFoundBeforeTheyAreAdded)
{
    for (bool biff8 : {true, false}) {
        ScratchBook b(biff8);
        const std::string red = std::string("[") + kRed + "]0.0";
        EXPECT_EQ(FindOrAddFormat(b.Index(), red.c_str()), 176);
        EXPECT_EQ(FindOrAddFormat(b.Index(), "0.000"), 177);
        EXPECT_EQ(FindOrAddFormat(b.Index(), "[Red]0.0"), 176) << "the stored code is the translated one";
        EXPECT_EQ(storedFormat(b, 176), "[Red]0.0");
        EXPECT_EQ(FindOrAddFormat(b.Index(), R"x("\"#,##0;"\"\-#,##0)x"), 5) << "a default record is found";
        EXPECT_EQ(FindOrAddFormat(b.Index(), ""), EngineCode::errLength);
        EXPECT_EQ(FindOrAddFormat(b.Index(), nullptr), EngineCode::errLength);
        EXPECT_EQ(FindOrAddFormat(b.Index(), std::string(256, '0').c_str()), EngineCode::errLength);
        EXPECT_EQ(FindOrAddFormat(b.Index(), std::string(biff8 ? 255 : 254, '0').c_str()), 178);
        EXPECT_EQ(b.Book().FormatList.Count(), 15);
    }
}

// BuiltInFormatCode returns the text of a built-in index, an empty string for index 0 and nullptr
// for indexes it does not define, such as 50 and 176. GetFormatEngine answers built-in indexes
// from that table; on the scratch book, format 176 gives -1, as does font number 4.
TEST(FontsFormats, BuiltInCodes)
{
    EXPECT_STREQ(BuiltInFormatCode(14), "yyyy/m/d");
    EXPECT_STREQ(BuiltInFormatCode(0), "");
    EXPECT_STREQ(BuiltInFormatCode(41), "_ * #,##0_ ;_ * -#,##0_ ;_ * \"-\"_ ;_ @_ ");
    EXPECT_STREQ(BuiltInFormatCode(31), "yyyy\"\x94\x4e\"m\"\x8c\x8e\"d\"\x93\xfa\"");
    EXPECT_EQ(BuiltInFormatCode(50), nullptr);
    EXPECT_EQ(BuiltInFormatCode(176), nullptr);

    ScratchBook b(true);
    char buf[16];
    EXPECT_EQ(GetFormatEngine(b.Index(), 14, buf, sizeof buf), 0);
    EXPECT_STREQ(buf, "yyyy/m/d");
    EXPECT_EQ(GetFormatEngine(b.Index(), 176, buf, sizeof buf), -1) << "no stored workbook";
    EXPECT_EQ(GetFontEngine(b.Index(), 4, buf, sizeof buf, nullptr, nullptr, nullptr, nullptr), -1);
}

// The first BIFF8 default font body is 32 bytes with byte 11 equal to 3, and the fifth is 120
// twips high. The second BIFF5 font body is 19 bytes, and the fourth has weight 700. A new BIFF5
// book has 12 FORMAT records, the fifth with index 42.
TEST(FontsFormats, DefaultRecordsOfANewBook)
{
    ScratchBook b8(true);
    const auto fonts8 = ListRecords(b8.Book().FontList);
    ASSERT_EQ(fonts8.size(), 5u);
    EXPECT_EQ(fonts8[0].data.size(), 32u);
    EXPECT_EQ(fonts8[0].data[11], 3);
    EXPECT_EQ(GetU16(fonts8[4].data.data()), 120u);
    ScratchBook b5(false);
    const auto fonts5 = ListRecords(b5.Book().FontList);
    EXPECT_EQ(fonts5[1].data.size(), 19u);
    EXPECT_EQ(GetU16(fonts5[3].data.data() + 6), 700u);
    const auto formats = ListRecords(b5.Book().FormatList);
    ASSERT_EQ(formats.size(), 12u);
    EXPECT_EQ(GetU16(formats[4].data.data()), 42u);
    EXPECT_EQ(storedFormat(b5, 23), R"x(\$#,##0_);\(\$#,##0\))x");
}

// What xlrd reads from a workbook: fonts (number, twips, bold, italic, CP932 name in hex),
// stored number formats (index, CP932 code in hex) and XF records (font, format, alignment,
// lock), one per line.
std::string oracle(const std::string &path)
{
    // Returns an empty string when python3 is missing or the pipe cannot be opened; the caller
    // takes that to mean xlrd is unavailable. Because stderr is discarded, a failing script also
    // yields an empty result.
    const char *python = "/usr/bin/python3";
    if (!std::filesystem::exists(python))
        return "";
    // The script leaves out font 4 so that its numbering matches the engine's, prints heights in
    // twips, and writes '-' for an empty name or code, as hex does.
    const std::string script =
        "import sys,xlrd\n"
        "b=xlrd.open_workbook(sys.argv[1],formatting_info=True)\n"
        "h=lambda s:s.encode('cp932','replace').hex() or '-'\n"
        "for i,f in enumerate(b.font_list):\n"
        "  if i!=4: print('font',i,f.height,f.bold,f.italic,h(f.name))\n"
        "for f in b.format_list: print('format',f.format_key,h(f.format_str))\n"
        "for i,x in enumerate(b.xf_list):\n"
        "  d=x.border;g=x.background;a=x.alignment\n"
        "  print('xf',i,x.font_index,x.format_key,a.hor_align,a.vert_align,x.protection.cell_locked,"
        "a.text_wrapped,d.top_line_style,d.bottom_line_style,d.left_line_style,d.right_line_style,"
        "d.top_colour_index,d.bottom_colour_index,d.left_colour_index,d.right_colour_index,"
        "g.fill_pattern,g.pattern_colour_index,g.background_colour_index)\n";
    const std::string command = std::string(python) + " -c \"" + script + "\" '" + path + "' 2>/dev/null";
    FILE *pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return "";
    std::string out;
    char buf[4096];
    // Reads until fread returns 0, appending each chunk, then closes the pipe.
    while (size_t n = fread(buf, 1, sizeof buf, pipe))
        out.append(buf, n);
    pclose(pipe);
    return out;
}

// Lower-case hex of each byte, with '-' for empty input, so names and codes compare directly with
// the oracle's hex fields.
std::string hex(const std::string &s)
{
    static const char *digits = "0123456789abcdef";
    std::string out;
    for (unsigned char c : s) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out.empty() ? "-" : out;
}

// Missing corpus files are passed over one by one, and the test is skipped at the end if none was
// read. An empty oracle result skips the whole test at once.
TEST(FontsFormats, ReadBackAgreesWithXlrdOnRealWorkbooks)
{
    const std::vector<std::string> files = {"libxls/types.xls", "libxls/style-only-cells.xls",
                                            "poi/15228.xls", "libxls/biff5-label-records.xls",
                                            "poi/12843-1.xls"};
    int compared = 0;
    for (const std::string &name : files) {
        const std::string path = std::string(KESMAR_CORPUS_DIR) + "/xls/" + name;
        if (!std::filesystem::exists(path))
            continue;
        const std::string expected = oracle(path);
        if (expected.empty())
            GTEST_SKIP() << "xlrd is not available";
        const int book = ReadBookEntry(path.c_str());
        ASSERT_GE(book, 0) << name;
        int xfCount = 0, formatCount = 0, fontCount = 0;
        // The counts from GetAttrCntEngine must equal the number of lines of each kind xlrd
        // printed; they are checked after the loop.
        ASSERT_EQ(GetAttrCntEngine(book, &xfCount, &formatCount, &fontCount), 0);
        std::istringstream lines(expected);
        std::string kind;
        int xfs = 0, formats = 0, fonts = 0;
        // Each line starts with its kind word, and the remaining fields are read in the order the
        // script prints them; any kind other than font or format is an xf line.
        while (lines >> kind) {
            if (kind == "font") {
                int n, twips, bold, italic;
                std::string nameHex;
                lines >> n >> twips >> bold >> italic >> nameHex;
                char fontName[64];
                double height = 0;
                int colour = 0, style = 0, underline = 0;
                ASSERT_EQ(
                    GetFontEngine(book, n, fontName, sizeof fontName, &height, &colour, &style, &underline),
                    0)
                    << name << " font " << n;
                // The engine's height in points must equal xlrd's twips divided by 20 exactly, for
                // example 200 twips is 10.0.
                EXPECT_EQ(height, twips / 20.0) << name << " font " << n;
                EXPECT_EQ((style & kFontBold) != 0, bold != 0) << name << " font " << n;
                EXPECT_EQ((style & kFontItalic) != 0, italic != 0) << name << " font " << n;
                EXPECT_EQ(hex(fontName), nameHex) << name << " font " << n;
                ++fonts;
            } else if (kind == "format") {
                int index;
                std::string codeHex;
                lines >> index >> codeHex;
                // Built-in indexes are counted but not compared, since the engine gives their text
                // from its own table.
                ++formats;
                if (BuiltInFormatCode(index) != nullptr)
                    continue;
                char code[600];
                ASSERT_EQ(GetFormatEngine(book, index, code, sizeof code), 0) << name << " format " << index;
                EXPECT_EQ(hex(code), codeHex) << name << " format " << index;
            } else {
                int n, font, format, hAlign, vAlign, locked;
                lines >> n >> font >> format >> hAlign >> vAlign >> locked;
                int wrap, styles[4], colours[4], pattern, foreground, background;
                lines >> wrap >> styles[0] >> styles[1] >> styles[2] >> styles[3] >> colours[0] >>
                    colours[1] >> colours[2] >> colours[3] >> pattern >> foreground >> background;
                XfAttr attr;
                ResetXfRequest(&attr);
                ASSERT_EQ(GetAttrEngine(book, n, &attr), 0) << name << " xf " << n;
                EXPECT_EQ(attr.wrap, wrap) << name << " xf " << n;
                const int16_t gotStyles[4] = {attr.topStyle, attr.bottomStyle, attr.leftStyle,
                                              attr.rightStyle};
                const int16_t gotColours[4] = {attr.topColor, attr.bottomColor, attr.leftColor,
                                               attr.rightColor};
                // The sides are compared in the order top, bottom, left, right, the order in which
                // the script prints its border fields.
                for (int k = 0; k < 4; ++k) {
                    EXPECT_EQ(gotStyles[k], styles[k]) << name << " xf " << n << " side " << k;
                    EXPECT_EQ(gotColours[k], colours[k]) << name << " xf " << n << " side " << k;
                }
                EXPECT_EQ(attr.pattern, pattern) << name << " xf " << n;
                // A solid fill shows its foreground, which the engine calls the back colour.
                EXPECT_EQ(attr.backColor, pattern == 1 ? foreground : background) << name << " xf " << n;
                EXPECT_EQ(attr.patternColor, pattern == 1 ? background : foreground) << name << " xf " << n;
                EXPECT_EQ(attr.font, font) << name << " xf " << n;
                EXPECT_EQ(attr.format, format) << name << " xf " << n;
                EXPECT_EQ(attr.hAlign, hAlign) << name << " xf " << n;
                EXPECT_EQ(attr.vAlign, vAlign) << name << " xf " << n;
                EXPECT_EQ(attr.locked, locked) << name << " xf " << n;
                ++xfs;
            }
        }
        EXPECT_EQ(xfCount, xfs) << name;
        EXPECT_EQ(formatCount, formats) << name;
        EXPECT_EQ(fontCount, fonts) << name;
        // Each book is freed before the next one is read, and compared counts only the books
        // actually read.
        FreeBook(book);
        ++compared;
    }
    if (compared == 0)
        GTEST_SKIP() << "the corpus workbooks are not available";
}

} // namespace
} // namespace KESMAR_UNITY_ID
