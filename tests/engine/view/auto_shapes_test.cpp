// Autoshapes on the recorder: each shape code's outline in its frame, the faces of the solid
// looking shapes, the frame taken crosswise for turned sheet shapes, the fill under a compound
// line, the line shape's arrow heads, and the renderer's painter handed back.
#include "engine/view/AutoShapes.h"

#include "tests/engine/view/renderer_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace KESMAR_UNITY_ID
{
namespace
{

using renderer_test::Recorded;
using view::IntRect;
using view::ShapeFill;
using view::ShapeLine;
using view::ViewShape;

constexpr int kPoint = 12700;    // EMU
constexpr int kBrown = 0x204080; // a Windows colour value: red 0x80, green 0x40, blue 0x20
constexpr int kRedLine = 0x0000FF;

struct ShapeSpec {
    int code;
    int firstAdjust = 5400;
    int secondAdjust = 10800;
    int rotation = 0;
    bool fill = true;
    bool line = false;
    int lineWeight = kPoint;
    int lineStyle = 1;
    int fillColour = kBrown;
};

ViewShape MakeShape(const ShapeSpec &spec)
{
    ViewShape shape;
    shape.typeCode = spec.code;
    shape.firstAdjust = spec.firstAdjust;
    shape.secondAdjust = spec.secondAdjust;
    shape.rotation = spec.rotation;
    if (spec.fill)
        shape.fill = std::make_unique<ShapeFill>(ShapeFill{0, spec.fillColour, 0});
    if (spec.line)
        shape.line = std::make_unique<ShapeLine>(ShapeLine{spec.lineWeight, spec.lineStyle, kRedLine, 0});
    return shape;
}

// The listing of one shape drawn through a renderer at 96 dpi and 100 %.
std::vector<std::string> Draw(const ViewShape &shape, const IntRect &rect, int keepFrame = 1,
                              const std::string &word = "")
{
    Recorded scene;
    view::DrawAutoShape(scene.dc, scene.r, rect, shape, keepFrame);
    return scene.Lines(word);
}

std::vector<std::string> Draw(const ShapeSpec &spec, const IntRect &rect = {10, 20, 110, 80})
{
    return Draw(MakeShape(spec), rect);
}

std::vector<std::pair<int, int>> PointsOf(const std::string &line)
{
    std::istringstream in(line.substr(line.find(':') + 1));
    std::vector<std::pair<int, int>> points;
    for (std::string word; in >> word;) {
        const auto comma = word.find(',');
        if (comma == std::string::npos)
            break;
        points.push_back({std::stoi(word.substr(0, comma)), std::stoi(word.substr(comma + 1))});
    }
    return points;
}

TEST(AutoShapes, ClosedShapesAreTheirPolygonsInTheFrame)
{
    // The frame (10, 20) 100 x 60; with a1 = 5400, e = w x a1 / 21600 = 25 for the slanted shapes
    // and min(w, h) / 2 x a1 / 10800 = 15 for the octagon and plus.
    struct Case {
        int code;
        int firstAdjust;
        std::string polygon;
    } cases[] = {
        {18, 5400, "fill-polygon 5: 10,20 110,20 110,80 10,80 10,20 solid #804020"},
        {1202, 5400, "fill-polygon 5: 10,20 110,20 110,80 10,80 10,20 solid #804020"},
        {3234, 5400, "fill-polygon 5: 10,20 110,20 110,80 10,80 10,20 solid #804020"},
        {66, 5400, "fill-polygon 5: 60,20 110,50 60,80 10,50 60,20 solid #804020"},
        {82, 5400, "fill-polygon 4: 10,80 35,20 110,80 10,80 solid #804020"},
        {98, 5400, "fill-polygon 4: 10,20 110,80 10,80 10,20 solid #804020"},
        {114, 5400, "fill-polygon 5: 10,80 35,20 110,20 85,80 10,80 solid #804020"},
        {130, 5400, "fill-polygon 5: 10,20 110,20 85,80 35,80 10,20 solid #804020"},
        {146, 5400, "fill-polygon 7: 10,50 35,20 85,20 110,50 85,80 35,80 10,50 solid #804020"},
        {162, 5400, "fill-polygon 9: 10,35 25,20 95,20 110,35 110,65 95,80 25,80 10,65 10,35 solid #804020"},
        {178, 5400,
         "fill-polygon 13: 10,35 25,35 25,20 95,20 95,35 110,35 110,65 95,65 95,80 25,80 25,65 10,65 10,35 "
         "solid #804020"},
        // h x 69 / 182 = 22, w x 9 / 46 = 19.
        {898, 5400, "fill-polygon 6: 60,20 110,42 91,80 29,80 10,42 60,20 solid #804020"},
        // A hexagon at its widest adjust loses its repeated top and bottom corners...
        {146, 10800, "fill-polygon 5: 10,50 60,20 110,50 60,80 10,50 solid #804020"},
        // ...while the triangle keeps its points as built.
        {82, 0, "fill-polygon 4: 10,80 10,20 110,80 10,80 solid #804020"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Draw({.code = c.code, .firstAdjust = c.firstAdjust}), std::vector<std::string>{c.polygon})
            << c.code;
    // Curved outlines: a rounded rectangle of radius 30 x 5400 / 10800 = 15, an ellipse every
    // 10 degrees, closed.
    for (const int code : {34, 50}) {
        const auto lines = Draw({.code = code});
        ASSERT_EQ(lines.size(), 1u) << code;
        const auto points = PointsOf(lines[0]);
        EXPECT_EQ(points.front(), points.back()) << code;
        EXPECT_EQ(points.size(), code == 50 ? 37u : 41u) << code;
        EXPECT_EQ(points.front(), code == 50 ? std::make_pair(110, 50) : std::make_pair(10, 35)) << code;
    }
}

TEST(AutoShapes, OutlinesFollowTheFillOrStandAlone)
{
    // A rectangle with both: the fill, then the outline in the line's colour.
    EXPECT_EQ(Draw({.code = 18, .line = true}),
              (std::vector<std::string>{"fill-polygon 5: 10,20 110,20 110,80 10,80 10,20 solid #804020",
                                        "line 2: 10,20 110,20 #FF0000", "line 2: 110,20 110,80 #FF0000",
                                        "line 2: 110,80 10,80 #FF0000", "line 2: 10,80 10,20 #FF0000"}));
    // Without a fill only the outline; with neither nothing at all.
    EXPECT_EQ(Draw({.code = 18, .fill = false, .line = true}).size(), 4u);
    EXPECT_TRUE(Draw({.code = 18, .fill = false}).empty());
    // Codes outside the table draw nothing, the circle arc among them.
    for (const int code : {306, 0, -1, 2, 19, 17, 3250, INT_MAX})
        EXPECT_TRUE(Draw({.code = code, .line = true}).empty()) << code;
}

TEST(AutoShapes, SolidLookingShapesFillTheirFacesInTones)
{
    // Cube: e = min(100, 60) x 5400 / 21600 = 15; front at 100 %, top at 120 %, side at 80 %.
    EXPECT_EQ(Draw({.code = 258}), (std::vector<std::string>{
                                       "fill-polygon 5: 10,35 95,35 95,80 10,80 10,35 solid #804020",
                                       "fill-polygon 5: 25,20 110,20 95,35 10,35 25,20 solid #994C26",
                                       "fill-polygon 5: 110,20 95,35 95,80 110,65 110,20 solid #663319",
                                   }));
    // Bevel: centre 100 %, top 120 %, left 140 %, bottom 80 %, right 60 %.
    EXPECT_EQ(Draw({.code = 1346}), (std::vector<std::string>{
                                        "fill-polygon 5: 25,35 95,35 95,65 25,65 25,35 solid #804020",
                                        "fill-polygon 5: 25,35 10,20 110,20 95,35 25,35 solid #994C26",
                                        "fill-polygon 5: 10,20 25,35 25,65 10,80 10,20 solid #B3592C",
                                        "fill-polygon 5: 10,80 25,65 95,65 110,80 10,80 solid #663319",
                                        "fill-polygon 5: 110,20 110,80 95,65 95,35 110,20 solid #4C2613",
                                    }));
    // A light colour made lighter stops at 255.
    EXPECT_EQ(Draw({.code = 258, .fillColour = 0xF0F0F0})[1],
              "fill-polygon 5: 25,20 110,20 95,35 10,35 25,20 solid #FFFFFF");
    // The can's body and lid, the folded corner's body and fold (at 80 %).
    const auto can = Draw({.code = 354});
    ASSERT_EQ(can.size(), 2u);
    EXPECT_EQ(can[0].substr(can[0].size() - 6), "804020");
    EXPECT_EQ(can[1].substr(can[1].size() - 6), "994C26");
    // Lid box (0, 0, 100, 15): the body starts at its middle height and ends at the bottom edge.
    EXPECT_EQ(PointsOf(can[0]).front(), std::make_pair(110, 27));
    EXPECT_EQ(PointsOf(can[0])[10], std::make_pair(60, 80));
    const auto folded = Draw({.code = 1042});
    ASSERT_EQ(folded.size(), 2u);
    EXPECT_EQ(folded[0], "fill-polygon 6: 10,20 110,20 110,35 35,80 10,80 10,20 solid #804020");
    const auto fold = PointsOf(folded[1]);
    ASSERT_EQ(fold.size(), 24u); // the corner, 21 curve points, the fold's end and the corner again
    EXPECT_EQ(fold[1], std::make_pair(35 + 75 * 704 / 756, 35 + 45 * 26 / 756));
    EXPECT_EQ(fold[22], std::make_pair(35, 80));
    EXPECT_EQ(folded[1].substr(folded[1].size() - 6), "663319");
}

TEST(AutoShapes, CompositeOutlinesAreDrawnPieceByPiece)
{
    // Thin outlines are pen lines, one per segment: the cube's front (4), the top as an open
    // line (3) and the side as one (2); the bevel's two rectangles and four corner lines. A
    // slanted piece ends at its start plus its rounded length along it, truncated.
    struct Case {
        int code;
        std::size_t segments;
        std::string first;
    } cases[] = {
        {258, 4 + 3 + 2, "line 2: 10,35 95,35 #FF0000"},
        {1346, 4 + 4 + 4, "line 2: 10,20 110,20 #FF0000"},
        // The fold without its closing point (22 segments), then the body (5).
        {1042, 22 + 5, "line 2: 110,35 105,35 #FF0000"},
        // Brackets and braces outline their open curves.
        {2962, 2 * 19, "line 2: 25,80 24,80 #FF0000"},
    };
    for (const Case &c : cases) {
        const auto lines =
            Draw(MakeShape({.code = c.code, .fill = false, .line = true}), {10, 20, 110, 80}, 1);
        ASSERT_EQ(lines.size(), c.segments) << c.code;
        EXPECT_EQ(lines[0], c.first) << c.code;
    }
    // The plaque's outline is closed: its top edge between the upper corners is drawn too (a
    // thin line goes on from where its last piece ended).
    const auto plaque = Draw(MakeShape({.code = 338, .fill = false, .line = true}), {10, 20, 110, 80});
    EXPECT_EQ(plaque.back(), "line 2: 96,21 25,20 #FF0000");
}

TEST(AutoShapes, BracesAndBracketsReachAsTheirAdjustSays)
{
    // Brace pair: e = 2 x (60 x 5400 / 21600) = 30; the right brace's tip is e / 2 beyond the
    // frame's right edge, the left brace's e / 2 inside its left edge, both at half height.
    auto extremes = [](const std::string &line) {
        auto points = PointsOf(line);
        auto [least, most] = std::minmax_element(points.begin(), points.end());
        return std::make_pair(*least, *most);
    };
    const auto pair = Draw({.code = 2978});
    ASSERT_EQ(pair.size(), 1u);
    EXPECT_EQ(extremes(pair[0]), std::make_pair(std::make_pair(25, 50), std::make_pair(125, 50)));
    // The single braces put their tip at the second adjust's height: 60 x 5400 / 21600 = 15.
    const auto left = Draw({.code = 1394, .secondAdjust = 5400});
    EXPECT_EQ(extremes(left[0]).first, std::make_pair(10, 35));
    const auto right = Draw({.code = 1410, .secondAdjust = 5400});
    EXPECT_EQ(extremes(right[0]).second, std::make_pair(110, 35));
    // The brackets span the frame from corner to corner.
    const auto bracket = PointsOf(Draw({.code = 1362})[0]);
    EXPECT_EQ(bracket.front(), std::make_pair(110, 80));
    EXPECT_EQ(bracket.back(), std::make_pair(110, 20));
}

TEST(AutoShapes, TurnedSheetShapesTakeTheirFrameCrosswise)
{
    // A sheet rectangle turned by a quarter in a 200 x 100 anchor is a 100 x 200 frame on the
    // same centre, turned: it covers its anchor again (the turned corner truncated to 99).
    EXPECT_EQ(Draw(MakeShape({.code = 18, .rotation = 90}), {0, 0, 200, 100}, 0),
              std::vector<std::string>{"fill-polygon 5: 200,0 200,100 0,99 0,0 200,0 solid #804020"});
    struct Case {
        int rotation;
        bool crosswise;
    } cases[] = {{44, false},  {45, true},  {90, true},  {134, true}, {135, false}, {180, false},
                 {224, false}, {225, true}, {270, true}, {314, true}, {315, false}};
    for (const Case &c : cases) {
        const ViewShape shape = MakeShape({.code = 130, .rotation = c.rotation, .line = true});
        const auto sheet = Draw(shape, {0, 0, 200, 100}, 0);
        // The same shape as a canvas item, which never exchanges, in either frame.
        EXPECT_EQ(sheet, Draw(shape, c.crosswise ? IntRect{50, -50, 150, 150} : IntRect{0, 0, 200, 100}, 1))
            << c.rotation;
        EXPECT_NE(sheet, Draw(shape, c.crosswise ? IntRect{0, 0, 200, 100} : IntRect{50, -50, 150, 150}, 1))
            << c.rotation;
    }
}

TEST(AutoShapes, ACompoundOutlineWidensTheFillUnderIt)
{
    // A 6-point double line at 96 dpi: the fill reaches out by 3 points (3 pixels) so the gap
    // between the two lines shows it; under a plain line it keeps the frame.
    const auto first = [](int style) {
        return Draw(MakeShape({.code = 18, .line = true, .lineWeight = 6 * kPoint, .lineStyle = style}),
                    {10, 10, 50, 40}, 1, "fill-polygon")
            .front();
    };
    EXPECT_EQ(first(1 | 32), "fill-polygon 5: 7,7 53,7 53,43 7,43 7,7 solid #804020");
    EXPECT_EQ(first(1 | 16), "fill-polygon 5: 10,10 50,10 50,40 10,40 10,10 solid #804020");
}

TEST(AutoShapes, ArrowHeadSizesByTheirBits)
{
    struct Case {
        int bits;
        int lineWidth;
        double size;
    } cases[] = {
        {0, kPoint, 6.24 + 15.6},    {0, 0, 19},  {48, 0, 19}, {192, 10 * kPoint, 62.4 + 15.6},
        {16, kPoint, 10.41 + 23.88}, {64, 0, 31}, {32, 0, 46}, {128, 10 * kPoint, 187.4 + 32.55},
    };
    for (const Case &c : cases)
        EXPECT_NEAR(view::ArrowHeadSize(c.bits, c.lineWidth), c.size, 1e-9) << c.bits << " " << c.lineWidth;
}

TEST(AutoShapes, LineShapesStopInsideTheirHeads)
{
    // A 1-point line from (10, 50) to (110, 50): a small head is 21.84 / 300 inch, 6 pixels at
    // 96 dpi, long and wide; its base 6 pixels before the end.
    struct Case {
        int type;
        std::vector<std::string> lines;
    } cases[] = {
        // The line stops 3 pixels beyond the base, inside the triangle.
        {1, {"fill-polygon 4: 104,47 110,50 104,53 104,50 solid #FF0000", "line 2: 10,50 107,50 #FF0000"}},
        // The back of an edge head is notched by a third of its length; the line stops there.
        {2, {"fill-polygon 4: 104,47 110,50 104,53 106,50 solid #FF0000", "line 2: 10,50 106,50 #FF0000"}},
        // A diamond on the tip; the line runs to the end.
        {3, {"fill-polygon 4: 110,47 113,50 110,53 107,50 solid #FF0000", "line 2: 10,50 110,50 #FF0000"}},
        // Kinds outside the table draw no head.
        {6, {"line 2: 10,50 110,50 #FF0000"}},
    };
    for (const Case &c : cases) {
        ViewShape shape = MakeShape({.code = 322, .fill = false, .line = true});
        shape.line->endArrowType = std::uint8_t(c.type);
        EXPECT_EQ(Draw(shape, {10, 50, 110, 50}), c.lines) << c.type;
    }
    // A circle head is the ellipse of its box about the tip; an open head is drawn as a line.
    ViewShape circle = MakeShape({.code = 322, .fill = false, .line = true});
    circle.line->endArrowType = 4;
    const auto round = Draw(circle, {10, 50, 110, 50});
    ASSERT_EQ(round.size(), 2u);
    EXPECT_EQ(PointsOf(round[0]).front(), std::make_pair(113, 50));
    ViewShape open = MakeShape({.code = 322, .fill = false, .line = true});
    open.line->endArrowType = 5;
    const auto lines = Draw(open, {10, 50, 110, 50}, 1, "fill-polygon");
    EXPECT_TRUE(lines.empty());
    EXPECT_EQ(Draw(open, {10, 50, 110, 50}).back(), "line 2: 10,50 110,50 #FF0000");
    // A start head points back: its tip at the start, the line beginning 3 pixels into it.
    ViewShape start = MakeShape({.code = 322, .fill = false, .line = true});
    start.line->startArrowType = 1;
    EXPECT_EQ(Draw(start, {10, 50, 110, 50}),
              (std::vector<std::string>{"fill-polygon 4: 16,53 10,50 16,47 16,50 solid #FF0000",
                                        "line 2: 13,50 110,50 #FF0000"}));
    // Without a dash kind only the heads; without a line nothing, heads included.
    start.line->style = 0;
    EXPECT_EQ(Draw(start, {10, 50, 110, 50}).size(), 1u);
    start.line.reset();
    EXPECT_TRUE(Draw(start, {10, 50, 110, 50}).empty());
}

TEST(AutoShapes, TheRendererGetsItsPainterBack)
{
    Recorded scene;
    gdi::Recorder other;
    gdi::Painter dc{other};
    view::DrawAutoShape(dc, scene.r, {0, 0, 20, 20}, MakeShape({.code = 18, .line = true}), 1);
    EXPECT_EQ(scene.r.CurrentDC(), &scene.dc);
    EXPECT_TRUE(scene.Lines().empty());
    EXPECT_EQ(other.Take().Listing().empty(), false);
    // A renderer without a painter is left without one.
    view::PageRenderer bare;
    bare.SetResolution(96, 96);
    view::DrawAutoShape(dc, bare, {0, 0, 20, 20}, MakeShape({.code = 18, .line = true}), 1);
    EXPECT_EQ(bare.CurrentDC(), nullptr);
}

TEST(AutoShapes, ExtremeFramesAndAdjustsStayDefined)
{
    // Every code with frames and adjusts at the ends of their ranges: every point is drawn near
    // its frame, as far out as the adjust reaches. A shape's points lie within its frame widened
    // by the adjusts (at most twice the adjust's share of the frame each, a brace adds two), turned
    // about the frame's centre; the heads and the line's own width add a few pixels. A product
    // that overflowed or a coordinate made from NaN lands far outside that.
    const int codes[] = {18,  34,  50,  66,   82,   98,   114,  130,  146,  162,  178,  258,  322,
                         338, 354, 898, 1042, 1202, 1346, 1362, 1378, 1394, 1410, 2962, 2978, 3234};
    const IntRect rects[] = {{INT_MIN, INT_MIN, INT_MAX, INT_MAX}, {0, 0, 0, 0}, {5, 5, -5, -5}};
    constexpr double kHeadsAndLine = 64;
    for (const int code : codes)
        for (const IntRect &rect : rects)
            for (const int adjust : {INT_MIN, -21600, 21600 * 3, INT_MAX}) {
                ViewShape shape = MakeShape({.code = code,
                                             .firstAdjust = adjust,
                                             .secondAdjust = adjust,
                                             .rotation = 100,
                                             .line = true});
                shape.line->endArrowType = 4;
                shape.line->startArrowType = 1;
                Recorded scene;
                view::DrawAutoShape(scene.dc, scene.r, rect, shape, 0);
                const std::vector<std::string> lines = scene.Lines();
                const double width = std::abs(double(rect.right) - rect.left),
                             height = std::abs(double(rect.bottom) - rect.top);
                const double centreX = (double(rect.left) + rect.right) / 2,
                             centreY = (double(rect.top) + rect.bottom) / 2;
                const double reach = std::abs(double(adjust)) / 21600;
                const double bound = 4 * (1 + 2 * reach) * (width + height) + kHeadsAndLine;
                int points = 0;
                for (const std::string &line : lines)
                    for (const auto &[x, y] : PointsOf(line)) {
                        ++points;
                        ASSERT_LE(std::abs(x - centreX), bound)
                            << code << " adjust " << adjust << " frame " << rect.left << ": " << line;
                        ASSERT_LE(std::abs(y - centreY), bound)
                            << code << " adjust " << adjust << " frame " << rect.left << ": " << line;
                    }
                // A frame of some size always shows something: its outline, or the line and its heads.
                if (width > 0) {
                    EXPECT_GT(points, 0) << code << " adjust " << adjust << " frame " << rect.left;
                }
            }
}

TEST(AutoShapes, OnTheImageAPlayedRecordingGivesTheDirectPixels)
{
    auto draw = [](gdi::Painter &dc, view::PageRenderer &r) {
        view::DrawAutoShape(
            dc, r, {5, 5, 60, 45},
            MakeShape({.code = 258, .line = true, .lineWeight = 3 * kPoint, .lineStyle = 4 | 32}), 1);
        view::DrawAutoShape(dc, r, {70, 5, 130, 55}, MakeShape({.code = 354, .rotation = 30, .line = true}),
                            0);
        view::DrawAutoShape(dc, r, {10, 60, 90, 110},
                            MakeShape({.code = 2978, .line = true, .lineWeight = 4 * kPoint, .lineStyle = 3}),
                            1);
        ViewShape arrow = MakeShape({.code = 322, .fill = false, .line = true, .lineWeight = 2 * kPoint});
        arrow.line->startArrowType = 4;
        arrow.line->endArrowType = 2;
        arrow.line->endArrowSize = 32 | 128;
        view::DrawAutoShape(dc, r, {100, 110, 140, 65}, arrow, 1);
    };
    renderer_test::Drawn direct(150, 120);
    draw(direct.dc, direct.r);
    Recorded recorded;
    draw(recorded.dc, recorded.r);
    renderer_test::Drawn played(150, 120);
    recorded.recorder.Take().Play(played.image.Target());
    EXPECT_GT(direct.Inked().size(), 3000u);
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 150; ++x)
            ASSERT_EQ(direct.image.PixelAt(x, y), played.image.PixelAt(x, y)) << x << "," << y;
}

} // namespace
} // namespace KESMAR_UNITY_ID
