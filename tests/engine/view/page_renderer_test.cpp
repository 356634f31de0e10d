// The page renderer's colours, cell fill patterns, unit conversion and fonts, on the recorder.
#include "engine/view/PageRenderer.h"
#include "engine/view/RendererResources.h"

#include "platform/text/text.h"
#include "tests/engine/view/renderer_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace KESMAR_UNITY_ID
{
namespace
{

using renderer_test::Drawn;
using renderer_test::Recorded;

// Checks the page renderer's colour lookup, cell fill patterns, unit conversions and font
// creation. Each test builds a fresh renderer, or a recorded or drawn scene from the shared
// support helpers. The palette tests read PaletteColor under both book formats, and again with a
// book palette set and then cleared. The pattern tests compare brush rows with tables built by
// Rows, and compare the recorder's listings at several resolutions and zooms. The unit and font
// tests pin EmuToPixels, Zoom, face fallback, pixel heights and their bounds, and font attributes
// against hand-worked numbers.
constexpr gdi::Colour kWhite = gdi::RgbColour(255, 255, 255);

TEST(Palette, IndexesOutsideTheTablesAreBlackOrWhite)
{
    // The two out-of-range cases answer differently: 64, 0x7FFF and -1 come out black, but 65
    // comes out white. Within the table, indexes 0 to 7 are white, 8 is black and 9 is white, and
    // this holds in both formats.
    view::PageRenderer r;
    for (int format : {0, 1}) {
        r.bookFormat = format;
        EXPECT_EQ(r.PaletteColor(64), 0u);
        EXPECT_EQ(r.PaletteColor(0x7FFF), 0u);
        EXPECT_EQ(r.PaletteColor(-1), 0u);
        EXPECT_EQ(r.PaletteColor(65), kWhite);
        EXPECT_EQ(r.PaletteColor(65 + 65536), kWhite); // a 16-bit index
        EXPECT_EQ(r.PaletteColor(8), 0u);
        EXPECT_EQ(r.PaletteColor(9), kWhite);
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(r.PaletteColor(i), kWhite) << i;
    }
}

TEST(Palette, TheTwoTablesDifferWhereExcel95Did)
{
    // One entry per table is pinned where the two formats part: index 16 is 0x80,0,0 under format
    // 1 but 0x7F,0,0 under format 0. Index 63 differs the same way.
    view::PageRenderer r;
    r.bookFormat = 1;
    EXPECT_EQ(r.PaletteColor(16), gdi::RgbColour(0x80, 0, 0));
    EXPECT_EQ(r.PaletteColor(63), gdi::RgbColour(0x33, 0x33, 0x33));
    r.bookFormat = 0;
    EXPECT_EQ(r.PaletteColor(16), gdi::RgbColour(0x7F, 0, 0));
    EXPECT_EQ(r.PaletteColor(22), gdi::RgbColour(0xBF, 0xBF, 0xBF));
    EXPECT_EQ(r.PaletteColor(41), gdi::RgbColour(0x69, 0xFF, 0xFF));
    EXPECT_EQ(r.PaletteColor(63), gdi::RgbColour(0x2F, 0x30, 0x2F));
}

TEST(Palette, ABooksOwnPaletteIsDrawnInItsColours)
{
    view::PageRenderer r;
    // A book palette holds 56 entries for indexes 8 to 63, with own[i] standing for index i + 8.
    // So own[55], (55, 110, 165), is index 63, and own[1] is index 9. Indexes below 8 and from 64
    // keep their fixed answers.
    std::array<gdi::Colour, 56> own{};
    for (int i = 0; i < 56; ++i)
        own[i] = gdi::RgbColour(i, 2 * i, 3 * i);
    own[1] = gdi::RgbColour(0xF2, 0xF2, 0xF2); // entry 9: Morlake.xls's captions
    r.SetBookPalette(own);
    EXPECT_EQ(r.PaletteColor(9), gdi::RgbColour(0xF2, 0xF2, 0xF2));
    EXPECT_EQ(r.PaletteColor(63), gdi::RgbColour(55, 110, 165));
    EXPECT_EQ(r.PaletteColor(3), kWhite);
    EXPECT_EQ(r.PaletteColor(64), 0u);
    // Clearing the book palette with nullopt brings back the built-in table, where index 9 is
    // white again.
    r.SetBookPalette(std::nullopt);
    EXPECT_EQ(r.PaletteColor(9), kWhite);
}

// The cell patterns as their rows show them: "." foreground, "#" background.
std::array<std::uint8_t, 8> Rows(const std::array<const char *, 8> &rows)
{
    // Bit 7 of each byte is the leftmost column: a '#' at x sets 0x80 >> x. For example,
    // "...#...#" packs to 0x10 | 0x01 = 0x11.
    std::array<std::uint8_t, 8> bits{};
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            if (rows[y][x] == '#')
                bits[y] |= std::uint8_t(0x80 >> x);
    return bits;
}

// k4300 to k4304 are the greys the slot test expects for patterns 3, 2, 4, 17 and 18, from darkest
// to lightest. k4305 is the next lighter one, and k4308 is the checkerboard.
const std::array<std::uint8_t, 8> k4300 =
    Rows({"...#...#", ".#...#..", "...#...#", ".#...#..", "...#...#", ".#...#..", "...#...#", ".#...#.."});
const std::array<std::uint8_t, 8> k4301 =
    Rows({".#.#.#.#", "#.#.#.#.", ".#.#.#.#", "#.#.#.#.", ".#.#.#.#", "#.#.#.#.", ".#.#.#.#", "#.#.#.#."});
const std::array<std::uint8_t, 8> k4302 =
    Rows({"##.###.#", ".###.###", "##.###.#", ".###.###", "##.###.#", ".###.###", "##.###.#", ".###.###"});
const std::array<std::uint8_t, 8> k4303 =
    Rows({".###.###", "########", "##.###.#", "########", ".###.###", "########", "##.###.#", "########"});
const std::array<std::uint8_t, 8> k4304 =
    Rows({".#######", "########", "####.###", "########", ".#######", "########", "####.###", "########"});
const std::array<std::uint8_t, 8> k4305 =
    Rows({".#######", "########", "########", "########", "####.###", "########", "########", "########"});
const std::array<std::uint8_t, 8> k4308 =
    Rows({"##..##..", "##..##..", "..##..##", "..##..##", "##..##..", "##..##..", "..##..##", "..##..##"});

TEST(CellPatterns, TheResourcesHoldTheRowsOfEachPattern)
{
    view::PageRenderer r;
    const std::pair<int, std::array<std::uint8_t, 8>> resources[] = {
        {4300, k4300}, {4301, k4301}, {4302, k4302}, {4303, k4303},
        {4304, k4304}, {4305, k4305}, {4308, k4308}};
    // Each listed id must give a Brush whose rows match its table exactly, with the foreground and
    // background colours in the order they were passed.
    for (const auto &[id, rows] : resources) {
        const view::PatternObject p =
            r.MakePatternObject(id, 1, gdi::RgbColour(1, 2, 3), gdi::RgbColour(4, 5, 6));
        ASSERT_EQ(p.kind, view::PatternObject::Kind::Brush) << id;
        EXPECT_EQ(p.brush.rows, rows) << id;
        EXPECT_EQ(p.brush.fore, gdi::RgbColour(1, 2, 3));
        EXPECT_EQ(p.brush.back, gdi::RgbColour(4, 5, 6));
    }
    // The thirteen that nothing draws are not there; a missing pattern fills nothing.
    for (int id : {4306, 4307, 4309, 4319, 4448})
        EXPECT_FALSE(r.MakePatternObject(id, 1, 0, 0)) << id;
}

TEST(CellPatterns, TheSlotFollowsResolutionAndZoom)
{
    struct Case {
        // The chosen slot shows as the row bytes in the single fill-rect. Take the zoom as scale x
        // 96 / logicalDpi, as the Zoom test bears out with 150 at 72 giving 200. Then logicalDpi
        // 48 gives zoom 200: at 96 dpi that is 192, which keeps pattern 2 at k4301, while at 600
        // dpi it passes 300.
        int dpi, scale, logicalDpi, pattern;
        std::array<std::uint8_t, 8> rows;
    } cases[] = {
        // A 96 dpi screen at 100 %: 75 %, 50 %, 25 %, 12.5 % and 6.25 % grey.
        {96, 100, 96, 3, k4300},
        {96, 100, 96, 2, k4301},
        {96, 100, 96, 4, k4302},
        {96, 100, 96, 17, k4303},
        {96, 100, 96, 18, k4304},
        // Zoom x dpi / 100 reaching 300 takes the next lighter grey.
        {600, 100, 96, 2, k4302},
        {600, 100, 96, 18, k4305},
        {300, 100, 96, 3, k4301},
        {96, 300, 96, 2, k4301}, // 288
        {96, 313, 96, 2, k4302}, // 300
        // The zoom is the scale without the print scale: 200 % at a print scale of 50 % is 100 %.
        {600, 100, 48, 2, k4302},
        {96, 100, 48, 2, k4301},
        {299, 100, 96, 4, k4302},
        // The checkerboard stays itself, a brush while it is not enlarged.
        {96, 100, 96, 9, k4308},
        {120, 100, 96, 9, k4308},
    };
    for (const Case &c : cases) {
        Recorded scene(c.dpi, c.scale, c.logicalDpi);
        scene.r.FillCellPattern({0, 0, 16, 8}, c.pattern, 10, 12, true);
        const auto fills = scene.Lines("fill-rect");
        ASSERT_EQ(fills.size(), 1u) << c.dpi << " " << c.scale << " " << c.pattern;
        // Eight bytes at two hex digits each need 16 characters plus a terminator. Each snprintf
        // of size 3 writes two digits and a NUL; the next pass overwrites that NUL, and the last
        // one ends the string.
        char rows[17];
        for (int i = 0; i < 8; ++i)
            std::snprintf(rows + 2 * i, 3, "%02X", c.rows[i]);
        // Foreground red (10), background blue (12), the origin from the window's.
        EXPECT_EQ(fills[0], std::string("fill-rect 0,0 16,8 pattern #FF0000 #0000FF ") + rows + " @7,7")
            << c.dpi << " " << c.scale << " " << c.pattern;
    }
}

TEST(CellPatterns, SolidAndHatchedPatternsFillWithTheBackgroundColour)
{
    for (int pattern : {1, 5, 8, 11, 16, 19, 255}) {
        Recorded scene;
        scene.r.FillCellPattern({2, 3, 20, 10}, pattern, 10, 12, true);
        EXPECT_EQ(scene.Lines(), std::vector<std::string>{"fill-rect 2,3 20,10 solid #0000FF"}) << pattern;
    }
    // Pattern 0 draws nothing with either final argument. With the argument false, the solid
    // pattern 1 and the grey pattern 2 record nothing either.
    Recorded none;
    none.r.FillCellPattern({2, 3, 20, 10}, 0, 10, 12, true);
    none.r.FillCellPattern({2, 3, 20, 10}, 0, 10, 12, false);
    none.r.FillCellPattern({2, 3, 20, 10}, 1, 10, 12, false);
    none.r.FillCellPattern({2, 3, 20, 10}, 2, 10, 12, false);
    EXPECT_TRUE(none.Lines().empty());
}

TEST(CellPatterns, TheEnlargedCheckerboardContinuesAcrossCells)
{
    // 96 dpi at 300 %: (96 x 300 / 100) / 96 = 3, halved and rounded: enlarged twice.
    for (int scale : {300, 100}) {
        // Three cells meeting at x = 37 and y = 11 are filled, and every pixel is checked against
        // one board counted from device 0. So a seam where the cells meet would fail the test.
        Drawn d(80, 24, 96, scale);
        const gdi::Colour fore = d.r.PaletteColor(10), back = d.r.PaletteColor(12);
        d.r.FillCellPattern({0, 0, 37, 24}, 9, 10, 12, true);
        d.r.FillCellPattern({37, 0, 80, 11}, 9, 10, 12, true);
        d.r.FillCellPattern({37, 11, 80, 24}, 9, 10, 12, true);
        // At 300 % the board is enlarged twice, so each square is 4 pixels. At 100 % the squares
        // stay the 2 pixels that k4308's rows show.
        const int block = scale == 300 ? 4 : 2;
        // The board's squares from device 0, but for a brush its origin (7, 7) moves it by one.
        const int shift = scale == 300 ? 0 : 1;
        for (int y = 0; y < 24; ++y)
            for (int x = 0; x < 80; ++x) {
                const bool isBack = ((x + shift) / block + (y + shift) / block) % 2 == 0;
                ASSERT_EQ(d.image.PixelAt(x, y), isBack ? back : fore) << scale << ": " << x << "," << y;
            }
    }
    view::PageRenderer r;
    r.SetResolution(600, 600);
    const view::PatternObject p = r.CellPatternBrush(9, 8, 9);
    EXPECT_EQ(p.kind, view::PatternObject::Kind::Bitmap);
    EXPECT_EQ(p.Width(), 24); // (600 / 96 = 6) / 2 = 3
}

TEST(CellPatterns, TilesAreWholeAndLaidOnTheGrid)
{
    Recorded scene;
    // Factor 3 makes the 8-pixel checkerboard a bitmap 3 x 8 = 24 pixels wide.
    const view::PatternObject p = scene.r.MakePatternObject(4308, 3, 0, kWhite);
    ASSERT_EQ(p.kind, view::PatternObject::Kind::Bitmap);
    EXPECT_EQ(p.Width(), 24);
    // Tiles are laid from device 0 in whole steps of the tile size. So {30,-5,50,20} widens to
    // 24..72 and -24..24. Factor 2 doubles the tile to 48, and an empty PatternObject records no
    // tile.
    scene.r.TileFill(p, {30, -5, 50, 20}, 1);
    scene.r.TileFill(p, {0, 0, 10, 10}, 2);
    scene.r.TileFill({}, {0, 0, 10, 10}, 1);
    EXPECT_EQ(scene.Lines("tile"),
              (std::vector<std::string>{"tile 0 24,-24 72,24 @24,-24 24x24", "tile 0 0,0 48,48 @0,0 48x48"}));
}

TEST(Units, EmuToPixelsDividesInTheEnginesOrder)
{
    view::PageRenderer r;
    EXPECT_EQ(r.EmuToPixels(12700), 1u); // (176 x 96 / 100 = 168) x 100 / 12700
    EXPECT_EQ(r.EmuToPixels(38100), 3u);
    r.SetResolution(600, 600);
    EXPECT_EQ(r.EmuToPixels(12700), 8u);
    r.SetScale(50);
    // At 600 dpi and scale 50, 12700 EMU comes to 4 pixels. 71 EMU truncates to 0 rather than
    // becoming a pixel.
    EXPECT_EQ(r.EmuToPixels(12700), 4u);
    EXPECT_EQ(r.EmuToPixels(71), 0u);
    // Far beyond any line's width still comes out right.
    r.SetScale(100);
    EXPECT_EQ(r.EmuToPixels(4000000000u), 2624671u); // 55555555 x 600 / 100 x 100 / 12700
}

TEST(Units, ZoomIsTheScaleWithoutThePrintScale)
{
    view::PageRenderer r;
    r.SetScale(150);
    r.SetLogicalDpi(72); // a print scale of 75 %
    EXPECT_EQ(r.Zoom(), 200);
    // With a logical dpi of 0 the print scale is left out, and the zoom is the scale itself, 150.
    r.SetLogicalDpi(0);
    EXPECT_EQ(r.Zoom(), 150);
}

TEST(Fonts, AFaceThatIsNotInstalledFallsBackToMsGothic)
{
    view::PageRenderer r;
    view::LogFont lf;
    // FindFontFace returns true in both cases. Only the face name it writes tells an installed
    // face from the fallback.
    EXPECT_TRUE(r.FindFontFace(text::toCp932("ＭＳ Ｐ明朝"), lf));
    EXPECT_EQ(lf.faceName, text::toCp932("ＭＳ Ｐ明朝"));
    EXPECT_TRUE(r.FindFontFace("No Such Face", lf));
    EXPECT_EQ(lf.faceName, text::toCp932("ＭＳ ゴシック"));
}

TEST(Fonts, RenderFontsAreMadeAtTheDevicesSize)
{
    struct Case {
        int dpiY;
        double points;
        int percent;
        int height;
    } cases[] = {
        {96, 11, 100, -14},  // trunc(-96 x 11 / 72)
        {600, 11, 100, -91}, // trunc(-600 x 11 / 72)
        {600, 11, 96, -88},  // (-600 x 96 / 100 = -576) x 11 / 72
        {96, 0.5, 100, -1},  // at least one pixel
        {96, std::numeric_limits<double>::quiet_NaN(), 100, -1},
        // The size as drawn is taken as it is: under a point when a page laid out for a fine
        // printer is previewed, past the hosts' 409 points when zoomed in; only the pixels are
        // bounded.
        {2400, 0.4, 96, -12},     // (-2400 x 96 / 100 = -2304) x 0.4 / 72
        {96, 600, 100, -800},     // trunc(-96 x 600 / 72)
        {96, 1e9, 100, -1000000}, // a million pixels at most
        {96, 11, 0, -1},
    };
    // Each case uses a fresh renderer with only dpiY varying. Every case, the bounded ones
    // included, must still make a font.
    for (const Case &c : cases) {
        view::PageRenderer r;
        r.SetResolution(96, c.dpiY);
        const view::RenderFont f =
            r.CreateRenderFont(text::toCp932("ＭＳ Ｐゴシック"), c.points, 0, 0, 0, c.percent, false);
        EXPECT_EQ(f.logFont.height, c.height) << c.dpiY << " " << c.points << " " << c.percent;
        ASSERT_TRUE(f);
        // The logical height is negative, and its absolute value is the em size the font is
        // requested at.
        EXPECT_EQ(f.font->Request().emPixels, -c.height);
    }
    view::PageRenderer r;
    // Style bits 1 | 2 | 4 turn on weight 700, italic and strike-out, and underline 1 sets
    // underline. The angle 30 becomes escapement -300, and charSet is 128. The face requested is
    // the fallback gothic, because the name is not found.
    const view::RenderFont f = r.CreateRenderFont("No Such Face", 12, 1 | 2 | 4, 1, 30, 100, true);
    EXPECT_EQ(f.logFont.weight, 700);
    EXPECT_TRUE(f.logFont.italic);
    EXPECT_TRUE(f.logFont.strikeOut);
    EXPECT_TRUE(f.logFont.underline);
    EXPECT_EQ(f.logFont.escapement, -300);
    EXPECT_EQ(f.logFont.charSet, 128);
    EXPECT_EQ(f.font->Request().faceName, "ＭＳ ゴシック");
    EXPECT_TRUE(f.font->Request().bold);
    EXPECT_EQ(f.font->Request().escapement, -300);
    // With no style bits the weight is the normal 400.
    EXPECT_EQ(r.CreateRenderFont("No Such Face", 12, 0, 0, 0, 100, false).logFont.weight, 400);
    // Made once: the same font again is the same face.
    EXPECT_EQ(r.CreateRenderFont("No Such Face", 12, 1 | 2 | 4, 1, 30, 100, true).font, f.font);
}

TEST(Fonts, TheDefaultFontMeasuresItsDigitsOnTheDevice)
{
    view::PageRenderer r;
    r.SetResolution(300, 600);
    // The expected values come from the free SetDefaultFont given 600, the vertical of the two
    // resolutions set. This shows the renderer measures its digits at dpiY, not at the horizontal
    // 300.
    r.SetDefaultFont(text::toCp932("ＭＳ Ｐゴシック"), 11, 1, 2);
    view::DefaultFont expected;
    view::SetDefaultFont(expected, *gdi::NewFontMetrics(), 600, text::toCp932("ＭＳ Ｐゴシック"), 11, 1, 2);
    EXPECT_EQ(r.defaultFont.faceName, expected.faceName);
    EXPECT_EQ(r.defaultFont.size, 11);
    EXPECT_EQ(r.defaultFont.style, 1);
    EXPECT_EQ(r.defaultFont.underline, 2);
    EXPECT_EQ(r.defaultFont.digitWidth, expected.digitWidth);
    EXPECT_GT(r.defaultFont.digitWidth, 400); // tenths of a dot at 600 dpi
}

} // namespace
} // namespace KESMAR_UNITY_ID
