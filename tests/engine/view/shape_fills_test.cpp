// Drawing-object fills: the 48 patterns beside their table, the textures' form and colours,
// polygon fills through clips, gradient stops and bands, on the recorder and on images.
#include "engine/view/PageRenderer.h"
#include "engine/view/RendererResources.h"
#include "engine/view/ShapeFills.h"

#include "platform/bytes/LittleEndian.h"
#include "tests/engine/view/renderer_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>

namespace KESMAR_UNITY_ID
{
namespace
{

using renderer_test::Drawn;
using renderer_test::Recorded;
using view::IntPoint;
using view::IntRect;

// The 48 patterns as the engine's documentation gives them: rows from the top, "." the
// foreground, "#" the background; "(repeated)" repeats the rows given until there are eight,
// "(every row)" is one row eight times.
const char *const kPatternTable[48] = {
    ".####### ######## ######## ######## ####.### ######## ######## ########",
    ".#.#.#.# #.#.#.#. (repeated)",
    ".###.### #.###.## ##.###.# ###.###. (repeated)",
    ".###.### (every row)",
    ".###.### #.###.## ##.###.# ###.###. ######## ######## ######## ########",
    ".##.#### #..##### #####..# ####.##. (repeated)",
    ".####### #.###### .####### ######## #####.## ####.### #####.## ########",
    "........ .###.### .###.### .###.### (repeated)",
    ".####### ######## ####.### ######## (repeated)",
    "..#...#. .#.#.#.# #...#... .#.#.#.# (repeated)",
    ".###.### ###.###. ##.###.# #.###.## (repeated)",
    "........ ######## ######## ######## (repeated)",
    "###.###. ##.###.# #.###.## .###.### ######## ######## ######## ########",
    "####..## .##.##.# #..##### ######## (repeated)",
    ".#.#.#.# ######## .####### ######## .####### ######## .####### ########",
    "........ .####### .####### .####### .####### .####### .####### .#######",
    ".###.### ######## ##.###.# ######## (repeated)",
    "...#...# .#...#.. (repeated)",
    ".##..##. ..##..## #..##..# ##..##.. (repeated)",
    ".#.#.#.# (every row)",
    "....#### ######## ######## ######## ####.... ######## ######## ########",
    ".######. #.####.# ##.##.## ###..### ###.#### ##.##### #.###### .#######",
    ".####### ######## ##.###.# ######## ####.### ######## ##.###.# ########",
    "..##..## ..##..## ##..##.. ##..##.. (repeated)",
    ".###.### ##.###.# (repeated)",
    "#...#... ........ ..#...#. ........ (repeated)",
    ".##..##. ##..##.. #..##..# ..##..## (repeated)",
    "........ ######## (repeated)",
    ".####### .####### .####### .####### ####.### ####.### ####.### ####.###",
    "........ ####.### ####.### ####.### ........ .####### .####### .#######",
    "..###### ##.##### ###.#### ###.#### ##..#### #.##.### .####.## ######..",
    "....#### ....#### ....#### ....#### ####.... ####.... ####.... ####....",
    "##.###.# #.#.#.#. .###.### #.#.#.#. (repeated)",
    "#....... ........ ....#... ........ (repeated)",
    "..#####. ...##### #...#### ##...### ###...## ####...# #####... .#####..",
    "..##..## (every row)",
    ".####### ####.### #######. ##.##### #####.## #.###### ######.# ###.####",
    ".#.#.### #.###.## ##.#.#.# ###.###. .#.###.# #.###.## ####.#.# ###.###.",
    "##..##.. ........ ..##..## ........ (repeated)",
    ".####### #.#####. ##.###.# ###.#.## ####.### ###.#.## ##.###.# #.#####.",
    ".#.#.#.# #.#.###. .#.#.#.# #.#.#.#. .#.#.#.# ###.#.#. .#.#.#.# #.#.#.#.",
    "#....... ........ ........ ........ ....#... ........ ........ ........",
    ".#####.. #####... ####...# ###...## ##...### #...#### ...##### ..#####.",
    "........ ........ ######## ######## (repeated)",
    ".######. ###..### ###..#.. #..###.. #..##### #####..# ##..#..# .#..###.",
    ".#.#.#.# #.#.#.#. .#.#.#.# #.#.#.#. ....#### ....#### ....#### ....####",
    "#...#... .###.##. .###.... .###.... #...#... .##..### .....### .....###",
    "....#... ...###.. ..#####. .####### ######## .####### ..#####. ...###..",
};

// Takes the row words up to the first one beginning with "(", then repeats them in turn to make
// eight rows: four rows give rows 0 to 3 twice, one row gives eight copies, and eight rows stay as
// they are. Each entry must give at least one row.
std::vector<std::string> ExpandedRows(const std::string &entry)
{
    std::istringstream words(entry);
    std::vector<std::string> given;
    for (std::string w; words >> w && w[0] != '(';)
        given.push_back(w);
    std::vector<std::string> rows;
    for (std::size_t i = 0; i < 8; ++i)
        rows.push_back(given[i % given.size()]);
    return rows;
}

TEST(DrawingPatterns, TheDataFileHoldsTheTableRowByRow)
{
    std::ifstream in(std::string(KESMAR_SOURCE_DIR) + "/engine/view/DrawingPatterns.inc");
    ASSERT_TRUE(in) << "DrawingPatterns.inc";
    // An entry line is "{number, {" then eight quoted rows of eight "." or "#" joined by ", " and
    // closed with "}},"; group 1 is the number and group 2 the rows.
    const std::regex entry(R"re(^\{(\d+), \{((?:"[.#]{8}"(?:, )?){8})\}\},$)re");
    const std::regex row(R"re("([.#]{8})")re");
    std::map<int, std::vector<std::string>> file;
    for (std::string line; std::getline(in, line);) {
        // Comment and blank lines are skipped; any other line that does not match fails the test.
        if (line.rfind("//", 0) == 0 || line.empty())
            continue;
        std::smatch m;
        ASSERT_TRUE(std::regex_match(line, m, entry)) << line;
        const std::string rows = m[2];
        std::vector<std::string> parsed;
        for (std::sregex_iterator r(rows.begin(), rows.end(), row), end; r != end; ++r)
            parsed.push_back((*r)[1]);
        file[std::stoi(m[1])] = parsed;
    }
    // Exactly 48 entries, numbered 4400 to 4447, each equal row by row to the expanded table
    // entry.
    ASSERT_EQ(file.size(), 48u);
    for (int n = 1; n <= 48; ++n) {
        ASSERT_TRUE(file.count(4399 + n)) << n;
        const auto expected = ExpandedRows(kPatternTable[n - 1]);
        for (int y = 0; y < 8; ++y)
            EXPECT_EQ(file[4399 + n][y], expected[y]) << "pattern " << n << ", row " << y;
    }
}

TEST(DrawingPatterns, EachResourceIsItsRowsInTheTwoColours)
{
    view::PageRenderer r;
    for (int n = 1; n <= 48; ++n) {
        const view::PatternObject p =
            r.MakePatternObject(4399 + n, 1, gdi::RgbColour(1, 2, 3), gdi::RgbColour(4, 5, 6));
        // Every pattern number gives a brush, never a bitmap.
        ASSERT_EQ(p.kind, view::PatternObject::Kind::Brush) << n;
        const auto rows = ExpandedRows(kPatternTable[n - 1]);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                EXPECT_EQ((p.brush.rows[y] >> (7 - x)) & 1, rows[y][x] == '#' ? 1 : 0)
                    << n << ": " << x << "," << y;
        EXPECT_EQ(p.brush.fore, gdi::RgbColour(1, 2, 3));
        EXPECT_EQ(p.brush.back, gdi::RgbColour(4, 5, 6));
    }
    // 4448, one past the last pattern, gives an object that tests false.
    EXPECT_FALSE(r.MakePatternObject(4448, 1, 0, 0));
}

TEST(Textures, SixteenImagesOf128By128In256ColoursAndTheirAverageColours)
{
    const std::uint32_t averages[16] = {0xBF895C, 0x422E1F, 0xC58E5D, 0x83562F, 0xADE0EA, 0xA6825D,
                                        0xDFBE98, 0xA49286, 0x225230, 0xD9DADC, 0x523824, 0xA7A7AB,
                                        0xE8E8E6, 0xDFD6C9, 0xFBEFD7, 0xEAD7B4};
    view::PageRenderer r;
    std::vector<const void *> images;
    // Numbers 4500 to 4523 are read as BITMAP resources from the renderer's resources.
    for (int n = 1; n <= 24; ++n) {
        const auto dib = wb::LoadResourceCopy(view::RendererResources(), 4499 + n, "BITMAP");
        ASSERT_TRUE(dib) << n;
        // The resource must hold a 40-byte header, a 1024-byte palette of 256 four-byte entries,
        // and one byte for each of the 128 × 128 pixels.
        ASSERT_GE(dib->size(), 40u + 1024 + 128 * 128);
        // The header fields are read little-endian at offsets 0, 4, 8, 14 and 16: header size,
        // width, height, bits a pixel and compression.
        EXPECT_EQ(le::GetU32(dib->data()), 40u);
        EXPECT_EQ(le::GetU32(dib->data() + 4), 128u);
        EXPECT_EQ(le::GetU32(dib->data() + 8), 128u);
        EXPECT_EQ(le::GetU16(dib->data() + 14), 8u) << "bits a pixel";
        EXPECT_EQ(le::GetU32(dib->data() + 16), 0u) << "compression";

        // Textures keep their own colours whatever the pattern colours are.
        const view::PatternObject p = r.MakePatternObject(4499 + n, 1, 0x123456, 0x654321);
        ASSERT_EQ(p.kind, view::PatternObject::Kind::Bitmap) << n;
        ASSERT_EQ(p.bitmap.Width(), 128);
        ASSERT_EQ(p.bitmap.Height(), 128);
        // Numbers 17 to 20 reuse images 5 to 8 and 21 to 24 reuse images 1 to 4: n = 18 gives 6
        // and n = 23 gives 3.
        const int image = n <= 16 ? n : n <= 20 ? n - 12 : n - 20;
        // A reused image is compared pixel for pixel with the one it repeats and skips the average
        // check.
        if (n > 16) {
            const view::PatternObject same = r.MakePatternObject(4499 + image, 1, 0, 0);
            EXPECT_TRUE(std::equal(p.bitmap.Pixels(), p.bitmap.Pixels() + 128 * 128, same.bitmap.Pixels()))
                << n << " repeats " << image;
            continue;
        }
        // Sums each channel over the 16384 pixels; red lies in bits 16 to 23, green in 8 to 15,
        // blue in 0 to 7.
        double sum[3] = {};
        for (int i = 0; i < 128 * 128; ++i) {
            const std::uint32_t px = p.bitmap.Pixels()[i];
            sum[0] += (px >> 16) & 255;
            sum[1] += (px >> 8) & 255;
            sum[2] += px & 255;
        }
        for (int c = 0; c < 3; ++c) {
            // Takes the same channel out of the table entry, shifting by 16 for red, 8 for green
            // and 0 for blue; the average must come within one level.
            const double expected = (averages[n - 1] >> (16 - 8 * c)) & 255;
            EXPECT_NEAR(sum[c] / (128 * 128), expected, 1.0) << "texture " << n << ", channel " << c;
        }
        images.push_back(p.bitmap.Pixels());
    }
    // Sixteen distinct images.
    view::PageRenderer other;
    // Each of the 120 pairs among the first sixteen textures must differ in at least one pixel.
    for (int a = 1; a <= 16; ++a)
        for (int b = a + 1; b <= 16; ++b) {
            const auto pa = other.MakePatternObject(4499 + a, 1, 0, 0),
                       pb = other.MakePatternObject(4499 + b, 1, 0, 0);
            EXPECT_FALSE(std::equal(pa.bitmap.Pixels(), pa.bitmap.Pixels() + 128 * 128, pb.bitmap.Pixels()))
                << a << " and " << b;
        }
    // 4524, one past the last texture, gives nothing.
    EXPECT_FALSE(r.MakePatternObject(4524, 1, 0, 0));
}

constexpr gdi::Colour kRed = gdi::RgbColour(255, 0, 0);
constexpr gdi::Colour kBlue = gdi::RgbColour(0, 0, 255);
constexpr gdi::Colour kWhite = gdi::RgbColour(255, 255, 255);

std::string Hex(gdi::Colour c)
{
    // Seven characters plus the terminator: "#" and two upper-case hex digits for each channel,
    // the form in which the recording listing writes colours.
    char text[8];
    std::snprintf(text, sizeof text, "#%02X%02X%02X", gdi::RedOf(c), gdi::GreenOf(c), gdi::BlueOf(c));
    return text;
}

// Turns the stops into position and colour pairs, so a whole list can be compared in one
// expectation.
std::vector<std::pair<int, gdi::Colour>> StopsOf(const view::GradientStops &stops)
{
    std::vector<std::pair<int, gdi::Colour>> out;
    for (int i = 0; i < stops.Count(); ++i)
        out.push_back({stops.Position(i), stops.Colour(i)});
    return out;
}

TEST(GradientStops, TwoColoursMixWithoutOvershooting)
{
    // Red to blue: stop 40 is 70 % of red and 40 % of blue.
    const auto redBlue = StopsOf(view::GradientStops::For(16, kRed, kBlue));
    // Positions run from 0 to 100 in steps of 20; at 20 the colours fit 90 % of red and 10 % of
    // blue, truncated: 255 × 0.9 = 229.5 gives 229 and 255 × 0.1 = 25.5 gives 25.
    EXPECT_EQ(redBlue, (std::vector<std::pair<int, gdi::Colour>>{{0, kRed},
                                                                 {20, gdi::RgbColour(229, 0, 25)},
                                                                 {40, gdi::RgbColour(178, 0, 102)},
                                                                 {60, gdi::RgbColour(102, 0, 178)},
                                                                 {80, gdi::RgbColour(25, 0, 229)},
                                                                 {100, kBlue}}));
    // Two equal greys of 200 stay 200: the 110 % mix is held at the larger value.
    const gdi::Colour grey = gdi::RgbColour(200, 200, 200);
    // Every stop, both ends included, must stay the same grey.
    for (const auto &[position, colour] : StopsOf(view::GradientStops::For(16, grey, grey)))
        EXPECT_EQ(colour, grey) << position;
}

TEST(GradientStops, OneColourGoesTowardsWhiteOrBlackByItsBrightness)
{
    const gdi::Colour c = gdi::RgbColour(100, 200, 50);
    struct Case {
        std::uint32_t brightness;
        gdi::Colour to;
    } cases[] = {
        {500, c},       {750, gdi::RgbColour(177, 227, 152)},
        {1000, kWhite}, {250, gdi::RgbColour(50, 100, 25)},
        {0, 0},         {5000, kWhite}, // beyond the scale: white, not a colour wrapped round
    };
    // 500 keeps the colour, 1000 and above reach white, and 0 reaches black; 750 goes half way to
    // white, 100 + 155 / 2 = 177, and 250 goes half way to black, 100 / 2 = 50.
    for (const Case &k : cases) {
        const auto stops = StopsOf(view::GradientStops::For(8, c, k.brightness));
        ASSERT_EQ(stops.size(), 6u) << k.brightness;
        EXPECT_EQ(stops.front().second, c);
        EXPECT_EQ(stops.back().second, k.to) << k.brightness;
    }
}

TEST(GradientStops, PresetsAndOtherModes)
{
    // With type 24 the top byte of the third argument picks a preset, 1 to 24.
    const auto afterGlow = StopsOf(view::GradientStops::For(24, 0, 0x1000000));
    ASSERT_EQ(afterGlow.size(), 6u);
    EXPECT_EQ(afterGlow.front(), (std::pair<int, gdi::Colour>{0, gdi::RgbColour(0x03, 0x00, 0x82)}));
    EXPECT_EQ(afterGlow.back(), (std::pair<int, gdi::Colour>{100, gdi::RgbColour(0xFF, 0x7F, 0x00)}));
    // The stop counts of the 24 presets in order; every preset runs from position 0 to position
    // 100.
    const std::size_t counts[24] = {6, 6, 6, 6,  12, 12, 6, 7, 7, 7, 6, 12,
                                    7, 4, 6, 11, 7,  12, 8, 8, 8, 8, 5, 8};
    for (std::uint32_t k = 1; k <= 24; ++k) {
        const auto stops = StopsOf(view::GradientStops::For(24, 0, k * 0x1000000));
        EXPECT_EQ(stops.size(), counts[k - 1]) << k;
        EXPECT_EQ(stops.front().first, 0) << k;
        EXPECT_EQ(stops.back().first, 100) << k;
    }
    const auto sapphire = StopsOf(view::GradientStops::For(24, 0, 0x18000000));
    // Preset 24 has its second stop at position 14.
    EXPECT_EQ(sapphire[1], (std::pair<int, gdi::Colour>{14, gdi::RgbColour(0x00, 0x46, 0xFD)}));
    // A top byte of 0 or 25, or a type of 0, gives no stops.
    EXPECT_TRUE(StopsOf(view::GradientStops::For(24, 0, 0)).empty());
    EXPECT_TRUE(StopsOf(view::GradientStops::For(24, 0, 0x19000000)).empty());
    EXPECT_TRUE(StopsOf(view::GradientStops::For(0, kRed, kBlue)).empty());
    // A list keeps at most twenty stops.
    view::GradientStops many(16);
    for (int i = 0; i < 30; ++i)
        many.Add(i, kRed);
    // 30 stops are added, but only 20 are counted.
    EXPECT_EQ(many.Count(), 20);
}

TEST(GradientBands, EachLayoutBandByBand)
{
    struct Case {
        int type, from, to;
        IntRect rect;
        std::vector<std::string> bands;
    } cases[] = {
        // Top to bottom: min(10, 4) bands, a quarter of the way each (channels divided
        // towards zero: 255 - 255 / 4 = 192).
        {1,
         0,
         100,
         {0, 0, 10, 4},
         {"fill-rect 0,0 10,1 solid #FF0000", "fill-rect 0,1 10,2 solid #C0003F",
          "fill-rect 0,2 10,3 solid #80007F", "fill-rect 0,3 10,4 solid #4000BF"}},
        // Left to right over the second half.
        {2, 50, 100, {0, 0, 4, 4}, {"fill-rect 2,0 3,4 solid #FF0000", "fill-rect 3,0 4,4 solid #80007F"}},
        // Diagonal from the top-left corner: positions doubled, so 0 to 50 is the whole sweep.
        {3,
         0,
         50,
         {0, 0, 4, 4},
         {"fill-polygon 4: 0,0 0,0 2,0 0,2 solid #FF0000", "fill-polygon 4: 0,2 2,0 4,0 0,4 solid #80007F"}},
        {4,
         0,
         50,
         {0, 0, 4, 4},
         {"fill-polygon 4: 4,0 4,0 2,0 4,2 solid #FF0000", "fill-polygon 4: 4,2 2,0 0,0 4,4 solid #80007F"}},
        // About the top-left corner: an L of two rectangles per band (the first one empty).
        {5,
         0,
         100,
         {0, 0, 2, 2},
         {"fill-rect 0,0 1,1 solid #FF0000", "fill-rect 0,1 1,2 solid #80007F",
          "fill-rect 1,0 2,2 solid #80007F"}},
        // About the bottom-right corner (the first band's upright part empty).
        {7,
         0,
         100,
         {0, 0, 2, 2},
         {"fill-rect 1,1 2,2 solid #FF0000", "fill-rect 0,1 1,2 solid #80007F",
          "fill-rect 0,0 2,1 solid #80007F"}},
        // From the edges in: positions halved, so 100 is the middle.
        {9,
         0,
         100,
         {0, 0, 8, 4},
         {"fill-rect 0,0 8,4 solid #FF0000", "fill-rect 1,0 7,4 solid #C0003F",
          "fill-rect 2,1 6,3 solid #80007F", "fill-rect 3,1 5,3 solid #4000BF"}},
        // Nothing between equal positions, nor for unknown layouts.
        {1, 40, 40, {0, 0, 10, 10}, {}},
        {10, 0, 100, {0, 0, 10, 10}, {}},
        {0, 0, 100, {0, 0, 10, 10}, {}},
    };
    // Each case draws into a fresh recording and compares the whole listing band by band, with
    // colours written as Hex writes them.
    for (const Case &c : cases) {
        Recorded scene;
        scene.r.GradientBands(c.rect, c.type, c.from, c.to, kRed, kBlue);
        EXPECT_EQ(scene.Lines(), c.bands) << "type " << c.type;
        EXPECT_FALSE(scene.dc.CurrentPen().visible) << "the null pen stays";
    }
}

TEST(GradientBands, OnlyBandsThatCanShowAreDrawnAndShowAlike)
{
    // Through a small window each layout shows the pixels of the whole gradient, with fewer
    // bands drawn; outside the window nothing.
    const IntRect window{120, 70, 170, 110};
    // For each of the nine layouts, the clipped image must equal the unclipped one inside the
    // window and stay white outside it, and the clipped recording must hold some fills but fewer
    // than the unclipped one.
    for (int type = 1; type <= 9; ++type) {
        auto draw = [&](view::PageRenderer &r) {
            r.GradientBands({0, 0, 300, 200}, type, 0, 100, kRed, kBlue);
        };
        Drawn whole(300, 200), through(300, 200);
        draw(whole.r);
        through.dc.IntersectClipRect(window);
        draw(through.r);
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 300; ++x) {
                const bool inside =
                    x >= window.left && x < window.right && y >= window.top && y < window.bottom;
                ASSERT_EQ(through.image.PixelAt(x, y), inside ? whole.image.PixelAt(x, y) : kWhite)
                    << type << ": " << x << "," << y;
            }
        Recorded all, some;
        some.dc.IntersectClipRect(window);
        draw(all.r);
        draw(some.r);
        const auto drawn = some.Lines().size();
        EXPECT_GT(drawn, 0u) << type;
        EXPECT_LT(drawn, all.Lines().size()) << type;
    }
    // A gradient two billion pixels across draws only the few bands about a page: the page's
    // top-left pixel lies half way through, in the middle colour.
    for (int type = 1; type <= 9; ++type) {
        Recorded page;
        page.dc.IntersectClipRect({0, 0, 800, 600});
        // The rectangle runs from -1e9 to 1e9 both ways, yet fewer than 4000 fills may be
        // recorded.
        page.r.GradientBands({-1000000000, -1000000000, 1000000000, 1000000000}, type, 0, 100, kRed, kBlue);
        const auto lines = page.Lines();
        EXPECT_GT(lines.size(), 0u) << type;
        EXPECT_LT(lines.size(), 4000u) << type;
        // For the top-to-bottom layout y = 0 is half way down, so its band spans the whole width
        // in #80007F, the same middle colour as in the small cases.
        if (type == 1) {
            EXPECT_NE(
                std::find(lines.begin(), lines.end(), "fill-rect -1000000000,0 1000000000,1 solid #80007F"),
                lines.end());
        }
    }
}

TEST(FillGradient, DirectionsAndVariationsLayTheStopsOut)
{
    // 16 picks the two-colour stops as in GradientStops::For above; a direction and a variation in
    // bits 20 and 21 are OR-ed onto it to make the fill code.
    const std::uint32_t twoColours = 16;
    const auto stops = view::GradientStops::For(twoColours, kRed, kBlue);
    struct Case {
        std::uint32_t code;
        std::string first;
    } cases[] = {
        // Horizontal: in order from the top, mirrored from the bottom, from the middle out.
        {32, "fill-rect 0,0 100,1 solid " + Hex(kRed)},
        {32 | 0x100000, "fill-rect 0,80 100,81 solid " + Hex(stops.Colour(1))},
        {32 | 0x200000, "fill-rect 0,50 100,51 solid " + Hex(kRed)},
        {32 | 0x300000, "fill-rect 0,90 100,91 solid " + Hex(stops.Colour(1))},
        // Vertical: variations 3 and 4 the other way about.
        {64, "fill-rect 0,0 1,100 solid " + Hex(kRed)},
        {64 | 0x200000, "fill-rect 90,0 91,100 solid " + Hex(stops.Colour(1))},
        {64 | 0x300000, "fill-rect 50,0 51,100 solid " + Hex(kRed)},
        // About the corners and from the edge.
        {160, "fill-rect 0,0 1,1 solid " + Hex(kRed)},
        {192 | 0x100000, "fill-rect 0,0 100,100 solid " + Hex(kRed)},
        // Variation 1 from the last pair: the last colour outermost, the first in the middle.
        {192, "fill-rect 0,0 100,100 solid " + Hex(kBlue)},
    };
    // Only the first fill is checked in each case; it shows where the layout starts and which
    // stop's colour it starts with.
    for (const Case &c : cases) {
        Recorded scene;
        scene.r.FillGradient({0, 0, 100, 100}, twoColours | c.code, kRed, kBlue);
        const auto fills = scene.Lines();
        ASSERT_FALSE(fills.empty()) << c.code;
        EXPECT_EQ(fills.front(), c.first) << std::hex << c.code;
    }
    // From the centre, variations 3 and 4 paint nothing; nor do unknown directions.
    for (std::uint32_t code : {192u | 0x200000, 192u | 0x300000, 0u, 224u}) {
        Recorded scene;
        scene.r.FillGradient({0, 0, 100, 100}, twoColours | code, kRed, kBlue);
        EXPECT_TRUE(scene.Lines().empty()) << std::hex << code;
    }
}

TEST(FillPolygon, SolidFillsThePolygonAndLeavesTheNullPen)
{
    Recorded scene;
    const gdi::Brush brush = gdi::Brush::Solid(kBlue);
    scene.dc.SelectBrush(brush);
    scene.dc.SelectPen(gdi::Pen::Solid(kBlue));
    const std::vector<IntPoint> triangle = {{0, 0}, {10, 0}, {0, 10}};
    // Kind 0 without a pattern is solid even with texture bits.
    scene.r.FillPolygon(triangle, 3 << 14, kRed, kBlue);
    EXPECT_EQ(scene.Lines(), std::vector<std::string>{"fill-polygon 3: 0,0 10,0 0,10 solid #FF0000"});
    EXPECT_FALSE(scene.dc.CurrentPen().visible);
    // The painter's brush is put back after the fill, but its pen is left null.
    EXPECT_EQ(scene.dc.CurrentBrush(), brush);
}

TEST(FillPolygon, PatternsAndTexturesAreTiledInsideTheOutline)
{
    const std::vector<IntPoint> triangle = {{0, 0}, {40, 0}, {0, 20}};
    {
        // A pattern at 96 dpi: a brush over the clip's box.
        Recorded scene;
        // Pattern 2 from bits 8 upward: its rows ".#.#.#.#" and "#.#.#.#." give the bytes 55 and
        // AA, filled over the clip's box 0,0 to 40,20 between a push and a pop of the outline
        // clip.
        scene.r.FillPolygon(triangle, 6 | 2 << 8, kRed, kBlue);
        EXPECT_EQ(scene.Lines(),
                  (std::vector<std::string>{
                      "push", "clip-polygon 3: 0,0 40,0 0,20",
                      "fill-rect 0,0 40,20 pattern #FF0000 #0000FF 55AA55AA55AA55AA @7,7", "pop"}));
    }
    {
        // At 600 dpi enlarged 8 times and tiled from logical 0.
        Recorded scene(600);
        // The 8 × 8 pattern becomes a 64 × 64 tile placed at 0,0.
        scene.r.FillPolygon(triangle, 2 << 8, kRed, kBlue);
        EXPECT_EQ(scene.Lines("tile"), std::vector<std::string>{"tile 0 0,0 64,64 @0,0 64x64"});
    }
    {
        // A texture in its own colours, also over a gradient's kind.
        Recorded scene;
        // Texture 9 from bits 14 upward is tiled at its 128 × 128 size, even though the low bits
        // also ask for a gradient.
        scene.r.FillPolygon(triangle, 4 | 16 | 32 | 9 << 14, kRed, kBlue);
        EXPECT_EQ(scene.Lines("tile"), std::vector<std::string>{"tile 0 0,0 128,128 @0,0 128x128"});
    }
    {
        // Measuring draws no pattern, texture or gradient, and a missing pattern draws nothing.
        Recorded scene;
        // While measuring, neither the pattern, the texture nor the gradient is drawn.
        scene.r.SetMeasuring(1);
        scene.r.FillPolygon(triangle, 2 << 8, kRed, kBlue);
        scene.r.FillPolygon(triangle, 6 | 9 << 14, kRed, kBlue);
        scene.r.FillPolygon(triangle, 4 | 16 | 32, kRed, kBlue);
        scene.r.SetMeasuring(0);
        // With measuring off, texture 25, past the last texture, and kind 6 without a pattern draw
        // no fill either; only clip pushes and pops may appear.
        scene.r.FillPolygon(triangle, 6 | 25 << 14, kRed, kBlue);
        scene.r.FillPolygon(triangle, 6, kRed, kBlue);
        for (const std::string &line : scene.Lines())
            EXPECT_TRUE(line == "push" || line == "pop" || line.rfind("clip-polygon", 0) == 0) << line;
    }
}

TEST(FillPolygon, TheClipComesBackExactly)
{
    Recorded scene;
    scene.dc.IntersectClipPolygon(std::vector<IntPoint>{{5, 5}, {50, 5}, {5, 50}});
    // The clip box after the fill must equal the one before it, so the polygon clip that
    // FillPolygon adds is undone.
    const IntRect before = scene.dc.ClipBox();
    scene.r.FillPolygon(std::vector<IntPoint>{{0, 0}, {30, 0}, {30, 30}, {0, 30}}, 4 | 16 | 32, kRed, kBlue);
    EXPECT_EQ(scene.dc.ClipBox(), before);
    EXPECT_FALSE(scene.dc.CurrentPen().visible) << "the gradient's null pen stays";
    // On an image: nothing drawn outside the triangle the clip was before.
    Drawn d(60, 60);
    d.dc.IntersectClipPolygon(std::vector<IntPoint>{{5, 5}, {50, 5}, {5, 50}});
    d.r.FillPolygon(std::vector<IntPoint>{{0, 0}, {30, 0}, {30, 30}, {0, 30}}, 4 | 16 | 32, kRed, kBlue);
    // Filling the whole image black after the gradient shows which clip was left in place: every
    // inked pixel must lie in the old triangle, whose long edge is x + y = 55.
    d.dc.FillRect({0, 0, 60, 60}, gdi::Brush::Solid(0));
    for (const auto &[x, y] : d.Inked())
        EXPECT_TRUE(x >= 5 && y >= 5 && x + y < 56) << x << "," << y;
}

TEST(FillPolygon, TranslucentColourEverySecondDiagonal)
{
    Drawn d(30, 30);
    // Kind 5 inks, in the first colour, only the pixels where x + y is even, across x 1 to 19.
    d.r.FillPolygon(std::vector<IntPoint>{{0, 0}, {20, 0}, {20, 20}, {0, 20}}, 5, kRed, kBlue);
    std::set<std::pair<int, int>> expected;
    // Each line leaves out its last pixel, on the left edge.
    for (int y = 0; y < 20; ++y)
        for (int x = 1; x < 20; ++x)
            if ((x + y) % 2 == 0)
                expected.insert({x, y});
    EXPECT_EQ(d.Inked(), expected);
    EXPECT_EQ(d.image.PixelAt(2, 0), kRed);

    // A translucent area far larger than the clip draws the diagonals across the clip only,
    // the same pixels.
    Recorded big;
    big.dc.IntersectClipRect({1000, 1000, 1010, 1010});
    big.r.FillPolygon(std::vector<IntPoint>{{0, 0}, {200000, 0}, {200000, 200000}, {0, 200000}}, 5, kRed,
                      kBlue);
    // Under a 10 × 10 clip, fewer than 20 lines are drawn, although the square is 200000 across.
    EXPECT_LT(big.Lines("line").size(), 20u);

    // Measuring: the box with the painter's pen and brush.
    Recorded measuring;
    measuring.r.SetMeasuring(1);
    measuring.dc.SelectBrush(gdi::Brush::Solid(kBlue));
    measuring.r.FillPolygon(std::vector<IntPoint>{{0, 0}, {10, 0}, {0, 10}}, 5, kRed, kBlue);
    // While measuring, the polygon's box, 0,0 to 9,9, is filled with the painter's blue brush
    // rather than the first colour.
    EXPECT_EQ(measuring.Lines("fill-rect"), std::vector<std::string>{"fill-rect 0,0 9,9 solid #0000FF"});
}

TEST(FillPolygon, OnTheImageAPlayedRecordingGivesTheDirectPixels)
{
    const std::vector<IntPoint> shape = {{3, 2}, {70, 10}, {50, 55}, {10, 40}};
    auto draw = [&](view::PageRenderer &r) {
        // A gradient, a translucent fill, pattern 12, texture 4 and a preset gradient, so that
        // every kind of fill passes through the recording.
        r.FillPolygon(shape, 4 | 16 | 128 | 0x100000, kRed, kBlue);
        r.FillPolygon(shape, 5, gdi::RgbColour(0, 128, 0), 0);
        r.FillPolygon(std::vector<IntPoint>{{40, 0}, {80, 0}, {80, 30}}, 12 << 8, kRed, kWhite);
        r.FillPolygon(std::vector<IntPoint>{{0, 30}, {30, 60}, {0, 60}}, 4 << 14, 0, 0);
        r.FillPolygon(std::vector<IntPoint>{{20, 20}, {60, 20}, {60, 40}, {20, 40}}, 4 | 24 | 192, 0,
                      0x10000000);
    };
    Drawn direct(80, 60);
    draw(direct.r);
    Recorded recorded;
    draw(recorded.r);
    Drawn played(80, 60);
    // The recording is played onto a second image, which must match the directly drawn one pixel
    // for pixel.
    recorded.recorder.Take().Play(played.image.Target());
    // More than 1000 inked pixels, so the comparison is not made between two nearly blank images.
    EXPECT_GT(direct.Inked().size(), 1000u);
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 80; ++x)
            ASSERT_EQ(direct.image.PixelAt(x, y), played.image.PixelAt(x, y)) << x << "," << y;
}

} // namespace
} // namespace KESMAR_UNITY_ID
