// Cell text layout on the recorder with metrics worked out by hand: a single-byte character is
// one unit wide, a double-byte one two, a unit being the font's em, and every character is one
// unit high. At 75 dpi, a logical resolution of 96 and 100 %, a font of n points is n pixels.
#include "engine/view/CellTextMeasure.h"
#include "engine/view/DisplayText.h"
#include "engine/view/PageRenderer.h"

#include "platform/bytes/LittleEndian.h"
#include "platform/text/text.h"
#include "tests/engine/view/renderer_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <sstream>

namespace KESMAR_UNITY_ID
{
namespace
{

using view::CellTextRequest;

struct FakeMeasure final : view::TextMeasure {
    static int Unit(const gdi::Font &font) { return int(font.Request().emPixels); }
    view::TextExtent CharExtent(const gdi::Font &font, char32_t, int bytes) override
    {
        return {Unit(font) * bytes, Unit(font)};
    }
    view::TextExtent DigitsExtent(const gdi::Font &font) override { return {10 * Unit(font), Unit(font)}; }
    std::uint32_t GlyphIndex(const gdi::Font &, char32_t code) override { return code; }
};

// A drawn glyph as the recording lists it: the character (the fake's glyph number), where, the
// font's size and turn, the colour.
struct Drawn {
    char32_t code;
    int x, y;
    double em;
    int escapement;
    std::string colour;
};

struct Listing {
    std::vector<Drawn> glyphs;
    std::vector<std::string> others; // every other primitive, as listed
    std::string text;

    std::u32string Codes() const
    {
        std::u32string s;
        for (const Drawn &g : glyphs)
            s += g.code;
        return s;
    }
    const Drawn *Find(char32_t code) const
    {
        for (const Drawn &g : glyphs)
            if (g.code == code)
                return &g;
        return nullptr;
    }
};

Listing Parse(const std::string &text)
{
    Listing out;
    out.text = text;
    std::map<int, std::pair<double, int>> fonts;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::string word;
        words >> word;
        if (word == "font") {
            int index;
            words >> index;
            // The face name has a blank in it: the size is the first number after it.
            std::vector<std::string> rest;
            for (std::string w; words >> w;)
                rest.push_back(w);
            double em = 0;
            int escapement = 0;
            for (std::size_t i = 0; i < rest.size(); ++i) {
                if (rest[i] == "turned" && i + 1 < rest.size())
                    escapement = std::stoi(rest[i + 1]);
                else if (em == 0 && !rest[i].empty() && std::isdigit(static_cast<unsigned char>(rest[i][0])))
                    em = std::stod(rest[i]);
            }
            fonts[index] = {em, escapement};
        } else if (word == "glyphs") {
            int font, n;
            std::string colour, count;
            words >> font >> colour >> count;
            n = std::stoi(count);
            for (int i = 0; i < n; ++i) {
                std::string g;
                words >> g;
                Drawn d{};
                std::sscanf(g.c_str(), "%u@%d,%d", reinterpret_cast<unsigned *>(&d.code), &d.x, &d.y);
                d.em = fonts[font].first;
                d.escapement = fonts[font].second;
                d.colour = colour;
                out.glyphs.push_back(d);
            }
        } else if (word != "picture") {
            out.others.push_back(line);
        }
    }
    return out;
}

std::string Cp(const char *utf8)
{
    return text::toCp932(utf8);
}

std::string SizeMarker(double points)
{
    std::uint8_t bytes[8];
    le::PutDouble(bytes, points);
    return std::string(1, char(view::kFontSize)) + std::string(reinterpret_cast<const char *>(bytes), 8);
}

std::string Style(int bits)
{
    return {char(view::kFontStyle), char(bits)};
}

struct Fixture {
    renderer_test::Recorded rec;

    explicit Fixture(int dpi = 75) : rec(dpi, 100, 96)
    {
        rec.r.defaultFont.faceName = Cp("ＭＳ ゴシック");
        rec.r.defaultFont.size = 10;
        rec.r.SetTextMeasure(std::make_shared<FakeMeasure>());
    }

    Listing Draw(CellTextRequest q)
    {
        rec.r.DrawCellText(q);
        return Parse(rec.recorder.Take().Listing());
    }
};

CellTextRequest Cell(std::string_view text, int width, int height = 40)
{
    CellTextRequest q;
    q.text = text;
    q.layout = {0, 0, width, height};
    q.drawing = {0, 0, width, height};
    q.clip = {-1000, -1000, 10000, 10000};
    return q;
}

TEST(CellText, ANumberMarkAlignsAGeneralTextRight)
{
    const struct {
        std::string text;
        int horizontal;
        int firstX;
    } cases[] = {
        {"\x01"
         "12345",
         0, 50},
        {"12345", 0, 0},
        {"\x01"
         "12345",
         1, 0}, // an explicit alignment stays
        {"\x01"
         "12345",
         2, 25},
    };
    for (const auto &c : cases) {
        Fixture f;
        CellTextRequest q = Cell(c.text, 100);
        q.horizontal = c.horizontal;
        const Listing l = f.Draw(q);
        ASSERT_EQ(l.Codes(), U"12345") << c.text;
        EXPECT_EQ(l.glyphs[0].x, c.firstX) << c.text;
        EXPECT_EQ(l.glyphs[4].x, c.firstX + 40) << c.text;
    }
}

TEST(CellText, AFillRepeatsItsCharacterOverTheRoomLeft)
{
    const std::string five = "\x01"
                             "5\x04-";
    const struct {
        int width;
        std::u32string codes;
        int firstX;
        int indent = 0;
    } cases[] = {
        {110, U"5----------", 0}, // room for ten dashes
        {20, U"5-", 0},           // for one
        {15, U"5", 5},            // for none: the number alone, right-aligned
        {10, U"5", 0},
        // An indent of one step (10 pixels) leaves nine, the indent counted once.
        {110, U"5---------", 10, 1},
    };
    for (const auto &c : cases) {
        Fixture f;
        CellTextRequest q = Cell(five, c.width);
        q.indent = c.indent;
        const Listing l = f.Draw(q);
        EXPECT_EQ(l.Codes(), c.codes) << c.width << " indent " << c.indent;
        ASSERT_FALSE(l.glyphs.empty());
        EXPECT_EQ(l.glyphs[0].x, c.firstX) << c.width;
        for (std::size_t i = 1; i < l.glyphs.size(); ++i)
            EXPECT_EQ(l.glyphs[i].x, c.firstX + 10 * int(i)) << c.width;
    }
}

TEST(CellText, AFillSpansTheRoomBetweenALeftPartAndARightAlignedRest)
{
    // "\ * #,##0": the yen sign at the left edge, the number at the right one.
    Fixture f;
    const std::string text = "\x01\\\x04 1,234";
    const Listing l = f.Draw(Cell(text, 100));
    ASSERT_EQ(l.Codes(), U"¥         1,234");
    EXPECT_EQ(l.glyphs[0].x, 0);
    EXPECT_EQ(l.glyphs.back().x, 90);
    EXPECT_EQ(l.Find(U'1')->x, 50);
}

TEST(CellText, ARestAfterAFillKeepsItsColour)
{
    Fixture f;
    std::string text = {char(view::kColourValue), 0, 0, char(0xFF), 0};
    text += "ab\x04.cd";
    const Listing l = f.Draw(Cell(text, 100));
    ASSERT_EQ(l.Codes().substr(0, 3), U"ab.");
    for (const Drawn &g : l.glyphs)
        EXPECT_EQ(g.colour, "#0000FF") << char(g.code);
    EXPECT_EQ(l.Find(U'd')->x, 90);
}

struct BreakCase {
    const char *utf8;
    int width;
    std::vector<std::u32string> lines;
};

// The lines a wrapped text is drawn in, by the glyphs' rows.
std::vector<std::u32string> Lines(const Listing &l)
{
    std::map<int, std::u32string> rows;
    for (const Drawn &g : l.glyphs)
        rows[g.y] += g.code;
    std::vector<std::u32string> out;
    for (const auto &[y, s] : rows)
        out.push_back(s);
    return out;
}

TEST(CellText, WrappedLinesBreakWhereTheTextAllows)
{
    const BreakCase cases[] = {
        {"abcdefgh", 35, {U"abc", U"def", U"gh"}}, // a long word breaks between letters
        {"ab cd", 35, {U"ab ", U"cd"}},            // after the space
        {"あいうえ", 50, {U"あい", U"うえ"}},      // between any two double-byte characters
        {"abc d", 30, {U"abc ", U"d"}},            // an overflowing space stays on its line
        {"あい　う", 40, {U"あい　", U"う"}},      // so does a full-width one
        {"ab あいう", 60, {U"ab あ", U"いう"}},
        {"abあいう", 50, {U"abあ", U"いう"}},
        {"abcd", 100, {U"abcd"}},
        {"ab  ", 100, {U"ab"}}, // the last line ends at its last character that is not blank
    };
    for (const auto &c : cases) {
        Fixture f;
        const std::string text = Cp(c.utf8);
        CellTextRequest q = Cell(text, c.width, 100);
        q.wrap = true;
        const Listing l = f.Draw(q);
        EXPECT_EQ(Lines(l), c.lines) << c.utf8;
    }
}

TEST(CellText, EachLineGoesToThePainterAsOneGlyphRun)
{
    // One run a line, and a new one where the font or colour changes within it; never one run
    // over two lines (cairo would lay such a run through a mask of its whole box).
    const std::string red = std::string{char(view::kPaletteColour), 10};
    const struct {
        std::string text;
        int width;
        bool wrap;
        std::vector<std::u32string> runs;
    } cases[] = {
        {"abc", 100, false, {U"abc"}},
        {"abcdefgh", 35, true, {U"abc", U"def", U"gh"}},
        {"ab\ncd\r\n\nef", 100, false, {U"ab", U"cd", U"ef"}},
        {"ab" + red + "cd", 100, false, {U"ab", U"cd"}},
        {"ab" + red + "cdef", 35, true, {U"ab", U"c", U"def"}},
    };
    for (const auto &c : cases) {
        Fixture f;
        CellTextRequest q = Cell(c.text, c.width, 100);
        q.wrap = c.wrap;
        f.rec.r.DrawCellText(q);
        std::vector<std::u32string> runs;
        for (const std::string &line : renderer_test::ListingLines(f.rec.recorder.Take(), "glyphs")) {
            const Listing l = Parse(line);
            runs.push_back(l.Codes());
            for (const Drawn &g : l.glyphs)
                EXPECT_EQ(g.y, l.glyphs.front().y) << line;
        }
        EXPECT_EQ(runs, c.runs) << c.text;
    }
}

TEST(CellText, LineFeedsBreakAndCarriageReturnsAreNotDrawn)
{
    Fixture f;
    const Listing l = f.Draw(Cell("ab\ncd\r\n\nef", 100, 100));
    ASSERT_EQ(l.Codes(), U"abcdef");
    // Lines of 10 with gaps of 2; the empty line takes its room.
    EXPECT_EQ(l.Find(U'a')->y, 0);
    EXPECT_EQ(l.Find(U'c')->y, 12);
    EXPECT_EQ(l.Find(U'e')->y, 36);
    EXPECT_EQ(l.Find(U'd')->x, 10);
}

TEST(CellText, VerticalAlignmentPlacesTheBlock)
{
    const struct {
        int vertical;
        int height;
        int firstY;
    } cases[] = {
        {0, 100, 0},  {1, 100, 39}, // (100 - 22) / 2
        {2, 100, 78},               // 100 - 22
        {2, 13, 0},                 // the first line's 4/3 fills the cell: from the top
        {3, 100, 0},                // justify: the lines spread
        {4, 100, 0},
    };
    for (const auto &c : cases) {
        Fixture f;
        CellTextRequest q = Cell("ab\ncd", 100, c.height);
        q.vertical = c.vertical;
        const Listing l = f.Draw(q);
        EXPECT_EQ(l.Find(U'a')->y, c.firstY) << c.vertical;
        if (c.vertical >= 3)
            EXPECT_EQ(l.Find(U'c')->y, 10 + 2 + (100 - 22)) << c.vertical;
        else
            EXPECT_EQ(l.Find(U'c')->y, c.firstY + 12) << c.vertical;
    }
}

// At 300 dpi a character is 40 x 40 and lines lie 40 + 5 apart. A wrapped text of 60 lines in a
// cell of 400 ends at the cell's bottom when aligned there and reaches as far past the top as
// past the bottom when centred; a text of one line stays where it always was.
TEST(CellText, BottomAndCentredBlocksEndWhereTheirLinesDo)
{
    constexpr int kBlock = 60 * 40 + 59 * 5;
    const struct {
        std::string text;
        int vertical;
        int firstY, lastY;
    } cases[] = {
        {std::string(600, 'a'), 2, 360 - 59 * 45, 360},
        {std::string(600, 'a'), 1, (400 - kBlock) / 2, (400 - kBlock) / 2 + 59 * 45},
        {"ab\ncd", 2, 360 - 45, 360},
        {"ab", 2, 360, 360},
        {"ab", 1, 180, 180},
    };
    for (const auto &c : cases) {
        Fixture f(300);
        CellTextRequest q = Cell(c.text, 400, 400);
        q.vertical = c.vertical;
        q.wrap = true;
        const Listing l = f.Draw(q);
        ASSERT_EQ(l.glyphs.size(), c.text.size() == 5 ? 4u : c.text.size()) << c.vertical;
        EXPECT_EQ(l.glyphs.front().y, c.firstY) << c.vertical << " " << c.text.size();
        EXPECT_EQ(l.glyphs.back().y, c.lastY) << c.vertical << " " << c.text.size();
    }
}

TEST(CellText, JustifiedJapaneseLinesSpreadButLatinAndLastLinesDoNot)
{
    Fixture f;
    const std::string japanese = Cp("あいうえおか");
    CellTextRequest q = Cell(japanese, 90, 100);
    q.horizontal = 5;
    Listing l = f.Draw(q);
    ASSERT_EQ(Lines(l), (std::vector<std::u32string>{U"あいうえ", U"おか"}));
    // 10 pixels left over, three places to spread them: 3 after each character.
    EXPECT_EQ(l.glyphs[1].x, 23);
    EXPECT_EQ(l.glyphs[3].x, 69);
    EXPECT_EQ(l.Find(U'か')->x, 20); // the last line is not spread

    q.text = "abcd efgh";
    q.layout.right = q.drawing.right = 60;
    l = f.Draw(q);
    ASSERT_EQ(Lines(l), (std::vector<std::u32string>{U"abcd ", U"efgh"}));
    EXPECT_EQ(l.Find(U'd')->x, 30);

    // Distributed: every line spreads, and one without double-byte characters is centred.
    q.horizontal = 7;
    q.text = japanese;
    q.layout.right = q.drawing.right = 90;
    l = f.Draw(q);
    EXPECT_EQ(l.Find(U'か')->x, 20 + 50);
    q.text = "ab";
    l = f.Draw(q);
    EXPECT_EQ(l.glyphs[0].x, 35);
}

TEST(CellText, ShrinkHalvesATextTwiceAsWideAsItsCell)
{
    Fixture f;
    CellTextRequest q = Cell("abcdefghij", 50);
    q.shrink = true;
    const Listing l = f.Draw(q);
    ASSERT_EQ(l.glyphs.size(), 10u);
    for (std::size_t i = 0; i < 10; ++i)
        EXPECT_EQ(l.glyphs[i].x, 5 * int(i));
    EXPECT_EQ(l.glyphs[0].em, 5);
}

TEST(CellText, ShrinkKeepsItsSizeWhereThereIsNothingToShrinkBy)
{
    const struct {
        const char *text;
        int width, indent;
    } cases[] = {
        {"abcdefghij", 20, 3}, // an indent wider than the cell
        {"\n", 20, 0},         // a line of no width
        {"abc", 0, 0},         // a cell of no width
    };
    for (const auto &c : cases) {
        Fixture f;
        CellTextRequest q = Cell(c.text, c.width);
        q.shrink = true;
        q.indent = c.indent;
        const Listing l = f.Draw(q);
        for (const Drawn &g : l.glyphs)
            EXPECT_EQ(g.em, 10) << c.text;
    }
}

TEST(CellText, SuperscriptAndSubscriptSitInTheirLine)
{
    Fixture f;
    Listing l = f.Draw(Cell("a" + Style(8) + "b", 100));
    // The line: 10 high, two tenths more for the superscript.
    EXPECT_EQ(l.Find(U'b')->em, 6); // two thirds of 10 points
    EXPECT_EQ(l.Find(U'b')->y, 0);
    EXPECT_EQ(l.Find(U'a')->y, 2);
    EXPECT_EQ(l.Find(U'b')->x, 10);

    l = f.Draw(Cell("a" + Style(16) + "b", 100));
    EXPECT_EQ(l.Find(U'a')->y, 12 - 10 - 2);
    EXPECT_EQ(l.Find(U'b')->y, 12 - 6);
}

TEST(CellText, AHiddenCharacterTakesItsWidthOnly)
{
    Fixture f;
    const Listing l = f.Draw(Cell("a\x03)b", 100));
    EXPECT_EQ(l.Codes(), U"ab");
    EXPECT_EQ(l.Find(U'b')->x, 20);
}

TEST(CellText, BackslashesAreDrawnAsTheYenSign)
{
    Fixture f;
    const std::string text =
        "\\1" + Cp("ソ"); // 83 5C: a trail byte that is a backslash stays in its character
    const Listing l = f.Draw(Cell(text, 100));
    EXPECT_EQ(l.Codes(), U"¥1ソ");
    CellTextRequest q = Cell(text, 100, 100);
    q.rotation = 255;
    EXPECT_EQ(f.Draw(q).Codes(), U"¥1ソ");
}

TEST(CellText, MarkersChangeFontAndColour)
{
    Fixture f;
    std::string text = std::string(1, char(view::kFontName)) + Cp("ＭＳ 明朝") + '\0' + SizeMarker(20) + "a";
    text += std::string{char(view::kPaletteColour), 10} + "b" + Style(1) + "c";
    const Listing l = f.Draw(Cell(text, 100));
    ASSERT_EQ(l.Codes(), U"abc");
    EXPECT_EQ(l.glyphs[0].em, 20);
    EXPECT_EQ(l.glyphs[1].colour, "#FF0000");
    EXPECT_EQ(l.glyphs[1].x, 20);
    EXPECT_NE(l.text.find("ＭＳ 明朝 20 bold"), std::string::npos) << l.text;
}

TEST(CellText, MarkupIsReadWithinItsLength)
{
    const std::string cutOff[] = {
        "ab\x08"
        "Face",
        "ab\x09",
        "ab\x09\x01\x02\x03",
        "ab\x05\x01\x02",
        "ab\x0b",
        "ab\x03",
        "ab\x04",
        "ab\x06",
        "ab\x07",
        std::string("ab\x08", 3),
    };
    for (const std::string &text : cutOff) {
        Fixture f;
        EXPECT_EQ(f.Draw(Cell(text, 100)).Codes(), U"ab") << text.size();
    }
    Fixture f;
    const Listing l = f.Draw(Cell("ab\x82", 100)); // a lead byte at the end is one character
    ASSERT_EQ(l.Codes(), U"ab\uFFFD");
    EXPECT_EQ(l.glyphs[2].x, 20);
    EXPECT_EQ(f.Draw(Cell("", 100)).glyphs.size(), 0u);
}

TEST(CellText, FontSizesOutsideTheRangeAreClamped)
{
    const struct {
        double points;
        double em;
    } cases[] = {
        {std::numeric_limits<double>::quiet_NaN(), 1},  {0, 1},   {-5, 1}, {1e300, 409},
        {std::numeric_limits<double>::infinity(), 409}, {12, 12},
    };
    for (const auto &c : cases) {
        Fixture f;
        const std::string text = SizeMarker(c.points) + "a";
        const Listing l = f.Draw(Cell(text, 1000));
        ASSERT_EQ(l.glyphs.size(), 1u) << c.points;
        EXPECT_EQ(l.glyphs[0].em, c.em) << c.points;
    }
}

TEST(CellText, AFillWhoseCharacterIsTheFillMarkerSplitsOnce)
{
    // The left part's copies are plain characters: read again, each would start another fill.
    Fixture f;
    const std::string text = "\x04\x04\x04\x04 1";
    const Listing l = f.Draw(Cell(text, 100));
    EXPECT_EQ(l.glyphs.back().x, 90);
}

TEST(CellText, FillCopiesGrowPastTheSpareRoomAndStopAtAnyPage)
{
    Fixture f;
    CellTextRequest q = Cell("\x04-", 10000);
    EXPECT_EQ(f.Draw(q).glyphs.size(), 1000u); // far more than 512 bytes of fill
    q.layout.right = 2'000'000'000;
    q.horizontal = 2; // the copies stay in the line
    const Listing l = f.Draw(q);
    EXPECT_GT(l.glyphs.size(), 1000u);
    EXPECT_LE(l.glyphs.size(), 1u << 16);
}

TEST(CellText, TurnedTextRunsAlongItsBaseline)
{
    Fixture f;
    CellTextRequest q = Cell("ab", 100, 100);
    q.vertical = 2;
    q.rotation = 90; // counter-clockwise: upward from the bottom
    Listing l = f.Draw(q);
    ASSERT_EQ(l.Codes(), U"ab");
    EXPECT_EQ(l.glyphs[0].escapement, 900);
    EXPECT_EQ(l.glyphs[0].x, 0);
    EXPECT_EQ(l.glyphs[0].y, 100);
    EXPECT_EQ(l.glyphs[1].y, 90);

    q.rotation = 180; // clockwise: downward, at the right edge
    q.vertical = 0;
    l = f.Draw(q);
    EXPECT_EQ(l.glyphs[0].escapement, -900);
    EXPECT_EQ(l.glyphs[0].x, 100);
    EXPECT_EQ(l.glyphs[0].y, 0); // the bottom less the available length
    EXPECT_EQ(l.glyphs[1].y, 10);

    q.rotation = 45;
    q.vertical = 2;
    l = f.Draw(q);
    EXPECT_EQ(l.glyphs[0].escapement, 450);
    const double c = std::cos(45 * 3.141592654 / 180);
    EXPECT_EQ(l.glyphs[1].x, int(c * 10));
    EXPECT_EQ(l.glyphs[1].y, 100 - int(c * 10) - int(c * 10));
}

TEST(CellText, TextTurnedAboutItsCentreIsNotClipped)
{
    Fixture f;
    CellTextRequest q = Cell("ab", 100, 100);
    q.clip = {0, 0, 1, 1};
    q.angle = 180;
    const Listing l = f.Draw(q);
    ASSERT_EQ(l.Codes(), U"ab");
    EXPECT_EQ(l.glyphs[0].escapement, -1800);
    EXPECT_NEAR(l.glyphs[0].x, 100, 1);
    EXPECT_NEAR(l.glyphs[0].y, 100, 1);
    EXPECT_NEAR(l.glyphs[1].x, 90, 1);
    for (const std::string &line : l.others)
        EXPECT_EQ(line.rfind("clip", 0), std::string::npos) << line;
}

TEST(CellText, OneClipAndOneRunPerText)
{
    Fixture f;
    CellTextRequest q = Cell("abc", 100);
    q.clip = {0, 0, 15, 40};
    const Listing l = f.Draw(q);
    EXPECT_EQ(l.others, (std::vector<std::string>{"push", "clip-rect 0,0 15,40", "pop"})) << l.text;
    EXPECT_EQ(l.glyphs.size(), 3u);
    // A clip that misses the painter's visible area draws nothing at all.
    q.clip = {-50, -50, -10, -10};
    renderer_test::Recorded narrow{75, 100, 96};
    narrow.r.SetTextMeasure(std::make_shared<FakeMeasure>());
    narrow.dc.IntersectClipRect({0, 0, 100, 100});
    narrow.r.DrawCellText(q);
    EXPECT_EQ(narrow.Lines("glyphs").size(), 0u);
}

TEST(CellText, UnderlinesRunUnderTheLineAsOneLine)
{
    // Two characters of a 10-point font, one unit each: one drawing-object line under both, as
    // wide as the font's size in EMU (1270 a point), twice that and of the double kind for a
    // double underline. Whatever that line draws, cell text draws it once and nothing else.
    const struct {
        int underline, width, style;
    } cases[] = {{1, 12700, 1}, {2, 25400, 33}};
    for (const auto &c : cases) {
        Fixture f;
        const std::string text = std::string{char(view::kUnderline), char(c.underline)} + "ab";
        const Listing l = f.Draw(Cell(text, 100));
        EXPECT_EQ(l.Codes(), U"ab");

        Fixture expected;
        const gdi::Point points[2] = {{0, 10}, {20, 10}};
        expected.rec.r.DrawShapeLine(points, c.width, c.style, gdi::RgbColour(0, 0, 0),
                                     gdi::RgbColour(0, 0, 0));
        std::vector<std::string> line = Parse(expected.rec.recorder.Take().Listing()).others;
        ASSERT_FALSE(line.empty()) << c.underline;
        line.insert(line.begin(), {"push", "clip-rect -1000,-1000 10000,10000"});
        line.push_back("pop");
        EXPECT_EQ(l.others, line) << c.underline << "\n" << l.text;
    }
}

TEST(CellText, MeasuringFillsEachCharactersBox)
{
    Fixture f;
    f.rec.r.SetMeasuring(1);
    const Listing l = f.Draw(Cell("a" + Cp("あ"), 100));
    EXPECT_TRUE(l.glyphs.empty());
    EXPECT_EQ(l.others, (std::vector<std::string>{"push", "clip-rect -1000,-1000 10000,10000",
                                                  "fill-rect 0,0 10,10 solid #000000",
                                                  "fill-rect 10,0 30,10 solid #000000", "pop"}));
}

TEST(CellText, DrawingOnAnotherPainterComesBack)
{
    Fixture f;
    gdi::Recorder other;
    gdi::Painter otherDc(other);
    CellTextRequest q = Cell("abcdefghij", 50);
    q.shrink = true;
    f.rec.r.DrawCellTextOn(otherDc, q);
    EXPECT_EQ(f.rec.r.CurrentDC(), &f.rec.dc);
    const Listing l = Parse(other.Take().Listing());
    ASSERT_EQ(l.glyphs.size(), 10u);
    EXPECT_EQ(l.glyphs[0].em, 10); // never shrunk there
}

// ------------------------------------------------------------------------------ stacked text

TEST(VerticalText, GlyphTablesOfVerticalWriting)
{
    EXPECT_EQ(view::PageRenderer::VerticalGlyphTurn(U'（'), 90);
    EXPECT_EQ(view::PageRenderer::VerticalGlyphTurn(U'ー'), 90);
    EXPECT_EQ(view::PageRenderer::VerticalGlyphTurn(U'～'), 90);
    EXPECT_EQ(view::PageRenderer::VerticalGlyphTurn(U'あ'), 0);
    EXPECT_EQ(view::PageRenderer::VerticalGlyphTurn(U'('), 0);
    EXPECT_EQ(view::PageRenderer::VerticalGlyphShift(U'。', 21, 22), (gdi::Point{14, -11}));
    EXPECT_EQ(view::PageRenderer::VerticalGlyphShift(U'ッ', 21, 22), (gdi::Point{3, -3}));
    EXPECT_EQ(view::PageRenderer::VerticalGlyphShift(U'ツ', 21, 22), (gdi::Point{0, 0}));
}

CellTextRequest Stacked(const char *utf8, std::string &holder, int width, int height)
{
    holder = Cp(utf8);
    CellTextRequest q = Cell(holder, width, height);
    q.rotation = 255;
    return q;
}

TEST(VerticalText, ColumnsRunDownFromTheRight)
{
    Fixture f;
    std::string text;
    CellTextRequest q = Stacked("あい\nう", text, 100, 100);
    q.horizontal = 3;
    const Listing l = f.Draw(q);
    ASSERT_EQ(l.Codes(), U"あいう");
    // Columns 20 wide with a gap of 2, right-aligned: the first one on the right.
    EXPECT_EQ(l.Find(U'あ')->x, 80);
    EXPECT_EQ(l.Find(U'あ')->y, 0);
    EXPECT_EQ(l.Find(U'い')->y, 11); // heights are 11/10
    EXPECT_EQ(l.Find(U'う')->x, 58);
    EXPECT_EQ(l.Find(U'う')->escapement, 0);
}

TEST(VerticalText, BracketsTurnAndPunctuationMovesUpRight)
{
    Fixture f;
    std::string text;
    CellTextRequest q = Stacked("（ー。", text, 20, 100);
    q.horizontal = 1;
    const Listing l = f.Draw(q);
    ASSERT_EQ(l.Codes(), U"（ー。");
    EXPECT_EQ(l.glyphs[0].escapement, -900);
    EXPECT_EQ(l.glyphs[0].x, 11); // the turned cell stands left of its reference point
    EXPECT_EQ(l.glyphs[1].escapement, -900);
    EXPECT_EQ(l.glyphs[2].escapement, 0);
    EXPECT_EQ(l.glyphs[2].x, 20 * 2 / 3);
    EXPECT_EQ(l.glyphs[2].y, 22 - 11 / 2);
}

TEST(VerticalText, AColumnOfHalfWidthLettersIsAsWideAsASquare)
{
    Fixture f;
    std::string text;
    CellTextRequest q = Stacked("ab\nc", text, 100, 100);
    q.horizontal = 3;
    const Listing l = f.Draw(q);
    // Two columns 20 wide (the square), each letter centred in its column.
    EXPECT_EQ(l.Find(U'a')->x, 80 + 5);
    EXPECT_EQ(l.Find(U'c')->x, 58 + 5);
}

TEST(VerticalText, WrappedColumnsBreakAtTheHeight)
{
    Fixture f;
    std::string text;
    CellTextRequest q = Stacked("あいうえ", text, 100, 33);
    q.wrap = true;
    q.horizontal = 1;
    const Listing l = f.Draw(q);
    // 11 each: a column reaching 33 breaks.
    EXPECT_EQ(Lines(l).size(), 2u);
    EXPECT_EQ(l.Find(U'う')->y, 0);
    EXPECT_EQ(l.Find(U'あ')->x, 22);
    EXPECT_EQ(l.Find(U'う')->x, 0);
}

} // namespace
} // namespace KESMAR_UNITY_ID
