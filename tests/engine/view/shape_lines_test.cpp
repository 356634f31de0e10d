// The lines of drawing objects on the recorder: thin and wide pieces, dash rhythms over
// vertices, mitred corners, compound lines, round dots and patterned lines.
#include "engine/view/PageRenderer.h"

#include "tests/engine/view/renderer_support.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace KESMAR_UNITY_ID
{
namespace
{

using renderer_test::Drawn;
using renderer_test::Recorded;
using view::IntPoint;

constexpr gdi::Colour kRed = gdi::RgbColour(255, 0, 0);
constexpr gdi::Colour kBlue = gdi::RgbColour(0, 0, 255);
constexpr int kPoint = 12700; // EMU

// Line styles: the dash kind, the compound type, a pattern number.
int Style(int dash, int compound = 0, int pattern = 0)
{
    return dash | compound | pattern << 8;
}

TEST(ShapeLines, ThinLinesArePenLinesInTheirDashRhythm)
{
    struct Case {
        std::vector<IntPoint> points;
        int style;
        std::vector<std::string> lines;
    } cases[] = {
        // One point at 96 dpi is a pixel wide: thin, one pen line per segment.
        {{{10, 10}, {50, 10}, {50, 40}},
         Style(1),
         {"line 2: 10,10 50,10 #FF0000", "line 2: 50,10 50,40 #FF0000"}},
        // Broken: 4 points on (5 pixels), 3 off (3 pixels), from the start.
        {{{0, 0}, {20, 0}},
         Style(4),
         {"line 2: 0,0 5,0 #FF0000", "line 2: 8,0 13,0 #FF0000", "line 2: 16,0 20,0 #FF0000"}},
        // The rhythm runs on over a vertex: the gap ends 2 pixels into the next segment.
        {{{0, 0}, {6, 0}, {6, 20}},
         Style(4),
         {"line 2: 0,0 5,0 #FF0000", "line 2: 6,2 6,7 #FF0000", "line 2: 6,10 6,15 #FF0000",
          "line 2: 6,18 6,20 #FF0000"}},
        // A dash that reaches past a vertex goes on from it.
        {{{0, 0}, {3, 0}, {3, 20}},
         Style(4),
         {"line 2: 0,0 3,0 #FF0000", "line 2: 3,0 3,2 #FF0000", "line 2: 3,5 3,10 #FF0000",
          "line 2: 3,13 3,18 #FF0000"}},
        // Dash kind 0 is continuous here too (the outline of a shape with a line).
        {{{0, 0}, {9, 0}}, Style(0), {"line 2: 0,0 9,0 #FF0000"}},
    };
    for (const Case &c : cases) {
        Recorded scene;
        scene.r.DrawShapeLine(c.points, kPoint, c.style, kRed, kBlue);
        EXPECT_EQ(scene.Lines(), c.lines) << c.style;
    }
}

TEST(ShapeLines, WideLinesMitreTheirCornersClosedOrOpen)
{
    // 6 pixels wide at 96 dpi: a half width of 3 on each side.
    Recorded scene;
    const int width = 6 * kPoint * 3 / 4 + 100;
    ASSERT_EQ(scene.r.EmuToPixels(width), 6u);
    const std::vector<IntPoint> square = {{10, 10}, {50, 10}, {50, 40}, {10, 40}, {10, 10}};
    scene.r.DrawShapeLine(square, width, Style(1), kRed, kBlue);
    EXPECT_EQ(scene.Lines(), (std::vector<std::string>{
                                 "fill-polygon 4: 13,13 47,13 53,7 7,7 solid #FF0000",
                                 "fill-polygon 4: 47,13 47,37 53,43 53,7 solid #FF0000",
                                 "fill-polygon 4: 47,37 13,37 7,43 53,43 solid #FF0000",
                                 "fill-polygon 4: 13,37 13,13 7,7 7,43 solid #FF0000",
                             }));
    // Open: square ends, mitred inside.
    const std::vector<IntPoint> corner = {{10, 10}, {50, 10}, {50, 40}};
    scene.r.DrawShapeLine(corner, width, Style(1), kRed, kBlue);
    EXPECT_EQ(scene.Lines(), (std::vector<std::string>{
                                 "fill-polygon 4: 10,13 47,13 53,7 10,7 solid #FF0000",
                                 "fill-polygon 4: 47,13 47,40 53,40 53,7 solid #FF0000",
                             }));
}

TEST(ShapeLines, ASharpOuterCornerIsNotMitred)
{
    Recorded scene;
    const int width = 6 * kPoint * 3 / 4 + 100;
    scene.r.DrawShapeLine(std::vector<IntPoint>{{0, 0}, {100, 0}, {0, 20}}, width, Style(1), kRed, kBlue);
    // The first piece ends square at the vertex, the second begins square there.
    const auto fills = scene.Lines();
    ASSERT_EQ(fills.size(), 2u);
    EXPECT_EQ(fills[0], "fill-polygon 4: 0,3 100,3 100,-3 0,-3 solid #FF0000");
}

TEST(ShapeLines, CompoundLinesAreOffsetToBothSides)
{
    // altDouble of 6 points at 96 dpi: two lines of 2 points (2 pixels: thin), offset by
    // 2 points (2 pixels) to either side.
    Recorded scene;
    scene.r.DrawShapeLine(std::vector<IntPoint>{{0, 10}, {100, 10}}, 6 * kPoint, Style(1, 32), kRed, kBlue);
    EXPECT_EQ(scene.Lines(),
              (std::vector<std::string>{"line 2: 0,12 100,12 #FF0000", "line 2: 0,8 100,8 #FF0000"}));
    // altTriple: the middle line on the points themselves, last; 4 points (5 pixels) is wide.
    scene.r.DrawShapeLine(std::vector<IntPoint>{{0, 10}, {100, 10}}, 12 * kPoint, Style(1, 80), kRed, kBlue);
    const auto lines = scene.Lines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "line 2: 0,4 100,4 #FF0000");
    EXPECT_EQ(lines[1], "line 2: 0,16 100,16 #FF0000");
    EXPECT_EQ(lines[2], "fill-polygon 4: 0,12 100,12 100,8 0,8 solid #FF0000");
}

TEST(ShapeLines, RoundDotsAreSpacedByTheLineWidth)
{
    // At 600 dpi: half a point wide spaces the dots a point (8 pixels) apart, a point wide two
    // points (16 pixels).
    struct Case {
        int width;
        int spacing;
    } cases[] = {{kPoint / 2, 8}, {kPoint, 16}, {kPoint / 4, 8}};
    for (const Case &c : cases) {
        Recorded scene(600);
        scene.r.DrawShapeLine(std::vector<IntPoint>{{0, 0}, {50, 0}}, c.width, Style(3), kRed, kBlue);
        std::vector<int> centres;
        for (const std::string &line : scene.Lines()) {
            int x = 0, y = 0;
            // The dot's first point lies its radius right of the centre.
            if (std::sscanf(line.c_str(), "fill-polygon %*d: %d,%d", &x, &y) == 2)
                centres.push_back(x);
            else if (std::sscanf(line.c_str(), "fill-rect %d,%d", &x, &y) == 2)
                centres.push_back(x);
        }
        const int radius = int(scene.r.EmuToPixels(std::max(c.width, 3175))) / 2;
        std::vector<int> expected;
        for (int x = 0; x <= 50; x += c.spacing)
            expected.push_back(x + (radius > 1 ? radius : 0));
        EXPECT_EQ(centres, expected) << c.width;
    }
}

TEST(ShapeLines, RoundKindDrawsDotsAtTheVerticesAndEachSegment)
{
    Recorded scene;
    const int width = 6 * kPoint * 3 / 4 + 100; // 6 pixels: dots of radius 3
    scene.r.DrawShapeLine(std::vector<IntPoint>{{10, 10}, {50, 10}, {50, 40}}, width, Style(9), kRed, kBlue);
    const auto lines = scene.Lines();
    // Dots at both ends of both segments (polygons of four points about each), then the two
    // segments on their own, square.
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[0], "fill-polygon 4: 13,10 10,13 7,10 10,7 solid #FF0000");
    EXPECT_EQ(lines[1], "fill-polygon 4: 53,10 50,13 47,10 50,7 solid #FF0000");
    EXPECT_EQ(lines[2], "fill-polygon 4: 53,10 50,13 47,10 50,7 solid #FF0000");
    EXPECT_EQ(lines[3], "fill-polygon 4: 53,40 50,43 47,40 50,37 solid #FF0000");
    EXPECT_EQ(lines[4], "fill-polygon 4: 10,13 50,13 50,7 10,7 solid #FF0000");
    EXPECT_EQ(lines[5], "fill-polygon 4: 47,10 47,40 53,40 53,10 solid #FF0000");
}

TEST(ShapeLines, PatternedLinesClipThePatternToTheirPieces)
{
    Recorded scene;
    scene.r.DrawShapeLine(std::vector<IntPoint>{{0, 10}, {40, 10}}, kPoint, Style(1, 0, 2), kRed, kBlue);
    // A pixel wide with no width: widened a pixel to the right of the way along (down).
    EXPECT_EQ(scene.Lines(), (std::vector<std::string>{
                                 "push",
                                 "clip-polygon 5: 0,10 40,10 40,11 0,11 0,10",
                                 "fill-rect 0,10 40,11 pattern #FF0000 #0000FF 55AA55AA55AA55AA @7,7",
                                 "pop",
                             }));
}

TEST(ShapeLines, DashesFarOutsideTheClipAreSteppedOver)
{
    // A dotted line far longer than the clip draws the dots near the clip, in the rhythm from
    // the line's start.
    const std::vector<IntPoint> line = {{0, 5}, {2000000, 5}};
    Recorded clipped;
    clipped.dc.IntersectClipRect({1000, 0, 1100, 20});
    clipped.r.DrawShapeLine(line, kPoint, Style(4), kRed, kBlue);
    const auto near = clipped.Lines("line");
    EXPECT_LT(near.size(), 30u);
    Recorded whole;
    whole.r.DrawShapeLine(std::vector<IntPoint>{{0, 5}, {1200, 5}}, kPoint, Style(4), kRed, kBlue);
    std::vector<std::string> seen;
    for (const std::string &l : whole.Lines("line")) {
        int x1 = 0, x2 = 0;
        std::sscanf(l.c_str(), "line 2: %d,5 %d,5", &x1, &x2);
        if (x2 > 1000 && x1 < 1100)
            seen.push_back(l);
    }
    std::vector<std::string> nearInside;
    for (const std::string &l : near) {
        int x1 = 0, x2 = 0;
        std::sscanf(l.c_str(), "line 2: %d,5 %d,5", &x1, &x2);
        if (x2 > 1000 && x1 < 1100)
            nearInside.push_back(l);
    }
    EXPECT_EQ(nearInside, seen);
}

TEST(ShapeLines, OnTheImageAPlayedRecordingGivesTheDirectPixels)
{
    const std::vector<IntPoint> shape = {{10, 10}, {70, 12}, {40, 50}, {10, 10}};
    auto draw = [&](view::PageRenderer &r) {
        r.DrawShapeLine(shape, 3 * kPoint, Style(5, 48), kRed, kBlue);
        r.DrawShapeLine(shape, 5 * kPoint, Style(1, 0, 7), kRed, kBlue);
        r.DrawShapeLine(shape, kPoint, Style(9), kBlue, kRed);
    };
    Drawn direct(80, 60);
    draw(direct.r);
    Recorded recorded;
    draw(recorded.r);
    Drawn played(80, 60);
    recorded.recorder.Take().Play(played.image.Target());
    EXPECT_FALSE(direct.Inked().empty());
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 80; ++x)
            ASSERT_EQ(direct.image.PixelAt(x, y), played.image.PixelAt(x, y)) << x << "," << y;
}

TEST(ShapeLines, ThePenAndBrushComeBackAndNothingIsDrawnWithoutTwoPoints)
{
    Recorded scene;
    const gdi::Brush brush = gdi::Brush::Solid(kBlue);
    scene.dc.SelectBrush(brush);
    scene.dc.SelectPen(gdi::Pen::Solid(kBlue));
    scene.r.DrawShapeLine(std::vector<IntPoint>{{0, 0}, {30, 30}}, 10 * kPoint, Style(2, 32, 3), kRed, kBlue);
    EXPECT_EQ(scene.dc.CurrentBrush(), brush);
    EXPECT_EQ(scene.dc.CurrentPen(), gdi::Pen::Solid(kBlue));
    EXPECT_FALSE(scene.dc.IsClipped());
    scene.Lines();
    scene.r.DrawShapeLine(std::vector<IntPoint>{{0, 0}}, kPoint, Style(1), kRed, kBlue);
    scene.r.DrawShapeLine(std::vector<IntPoint>{}, kPoint, Style(1), kRed, kBlue);
    EXPECT_TRUE(scene.Lines().empty());
}

TEST(ShapeLines, DotsAtTheEndsOfTheCoordinatesStayThere)
{
    // A round dot of a line far off the page keeps its points at the last coordinate rather
    // than wrapping round to the other end (a one-pixel dot there has no room and goes).
    for (const int radius : {1, 3}) {
        Recorded scene;
        scene.dc.SelectBrush(gdi::Brush::Solid(kRed));
        scene.r.DrawDot(INT32_MAX, INT32_MIN, radius);
        for (const std::string &line : scene.Lines())
            EXPECT_EQ(line.find("-2147483648,2147483647"), std::string::npos) << line;
    }
    Recorded scene;
    scene.dc.SelectBrush(gdi::Brush::Solid(kRed));
    scene.r.DrawDot(INT32_MAX, INT32_MIN, 3);
    EXPECT_EQ(scene.Lines("fill-polygon"),
              std::vector<std::string>{"fill-polygon 4: 2147483647,-2147483648 2147483647,-2147483645 "
                                       "2147483644,-2147483648 2147483647,-2147483648 solid #FF0000"});
}

} // namespace
} // namespace KESMAR_UNITY_ID
