// Drawing-object fills: the 48 patterns beside their table, the textures' form and colours,
// polygon fills through clips, gradient stops and bands, on the recorder and on images.
#include "engine/view/PageRenderer.h"
#include "engine/view/RendererResources.h"

#include "platform/bytes/LittleEndian.h"
#include "tests/engine/view/renderer_support.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <sstream>

namespace
{

using renderer_test::Drawn;
using renderer_test::Recorded;
using view::IntPoint;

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
    const std::regex entry(R"re(^\{(\d+), \{((?:"[.#]{8}"(?:, )?){8})\}\},$)re");
    const std::regex row(R"re("([.#]{8})")re");
    std::map<int, std::vector<std::string>> file;
    for (std::string line; std::getline(in, line);) {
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
        ASSERT_EQ(p.kind, view::PatternObject::Kind::Brush) << n;
        const auto rows = ExpandedRows(kPatternTable[n - 1]);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                EXPECT_EQ((p.brush.rows[y] >> (7 - x)) & 1, rows[y][x] == '#' ? 1 : 0)
                    << n << ": " << x << "," << y;
        EXPECT_EQ(p.brush.fore, gdi::RgbColour(1, 2, 3));
        EXPECT_EQ(p.brush.back, gdi::RgbColour(4, 5, 6));
    }
    EXPECT_FALSE(r.MakePatternObject(4448, 1, 0, 0));
}

TEST(Textures, SixteenImagesOf128By128In256ColoursAndTheirAverageColours)
{
    const std::uint32_t averages[16] = {0xBF895C, 0x422E1F, 0xC58E5D, 0x83562F, 0xADE0EA, 0xA6825D,
                                        0xDFBE98, 0xA49286, 0x225230, 0xD9DADC, 0x523824, 0xA7A7AB,
                                        0xE8E8E6, 0xDFD6C9, 0xFBEFD7, 0xEAD7B4};
    view::PageRenderer r;
    std::vector<const void *> images;
    for (int n = 1; n <= 24; ++n) {
        const auto dib = wb::LoadResourceCopy(view::RendererResources(), 4499 + n, "BITMAP");
        ASSERT_TRUE(dib) << n;
        ASSERT_GE(dib->size(), 40u + 1024 + 128 * 128);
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
        const int image = n <= 16 ? n : n <= 20 ? n - 12 : n - 20;
        if (n > 16) {
            const view::PatternObject same = r.MakePatternObject(4499 + image, 1, 0, 0);
            EXPECT_TRUE(std::equal(p.bitmap.Pixels(), p.bitmap.Pixels() + 128 * 128, same.bitmap.Pixels()))
                << n << " repeats " << image;
            continue;
        }
        double sum[3] = {};
        for (int i = 0; i < 128 * 128; ++i) {
            const std::uint32_t px = p.bitmap.Pixels()[i];
            sum[0] += (px >> 16) & 255;
            sum[1] += (px >> 8) & 255;
            sum[2] += px & 255;
        }
        for (int c = 0; c < 3; ++c) {
            const double expected = (averages[n - 1] >> (16 - 8 * c)) & 255;
            EXPECT_NEAR(sum[c] / (128 * 128), expected, 1.0) << "texture " << n << ", channel " << c;
        }
        images.push_back(p.bitmap.Pixels());
    }
    // Sixteen distinct images.
    view::PageRenderer other;
    for (int a = 1; a <= 16; ++a)
        for (int b = a + 1; b <= 16; ++b) {
            const auto pa = other.MakePatternObject(4499 + a, 1, 0, 0),
                       pb = other.MakePatternObject(4499 + b, 1, 0, 0);
            EXPECT_FALSE(std::equal(pa.bitmap.Pixels(), pa.bitmap.Pixels() + 128 * 128, pb.bitmap.Pixels()))
                << a << " and " << b;
        }
    EXPECT_FALSE(r.MakePatternObject(4524, 1, 0, 0));
}

} // namespace
