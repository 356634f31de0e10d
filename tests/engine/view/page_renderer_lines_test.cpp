// Cell borders, hatch lines and dots of the page renderer: widths, the dash rhythm from device 0
// across cells, double and hair lines, the hatching's diagonals, on the recorder and on images.
#include "engine/view/PageRenderer.h"

#include "tests/engine/view/renderer_support.h"

#include <gtest/gtest.h>

#include <cmath>

namespace KESMAR_UNITY_ID
{
namespace
{

using renderer_test::Drawn;
using renderer_test::Recorded;

int Style(int n)
{
    return n << 24;
}

TEST(Lines, SegmentAngleCoversTheCircle)
{
    struct Case {
        int x2, y2;
        double angle;
    } cases[] = {
        {10, 0, 0},
        {0, 10, 1.570796327},
        {-10, 0, 3.141592654},
        {0, -10, 4.712388981},
        {10, 10, M_PI / 4},
        {-10, 10, 3 * M_PI / 4},
        {-10, -10, 5 * M_PI / 4},
        {10, -10, 7 * M_PI / 4},
        {10, -1, 2 * M_PI - std::atan(0.1)},
    };
    for (const Case &c : cases)
        EXPECT_NEAR(view::PageRenderer::SegmentAngle(0, 0, c.x2, c.y2), c.angle, 1e-8) << c.x2 << "," << c.y2;
}

TEST(Borders, WidthsAndCornersByStyle)
{
    struct Case {
        int dpi, style;
        int x1, y1, x2, y2;
        std::vector<std::string> fills;
    } cases[] = {
        // A hair line is one pixel wide at any resolution; horizontal borders reach w / 2 left
        // and w - w / 2 right of their ends, vertical ones do not.
        {96, 7, 0, 5, 30, 5, {"fill-rect 0,5 31,6 solid #000000"}},
        {600, 7, 0, 5, 30, 5, {"fill-rect 0,5 31,6 solid #000000"}},
        {96, 2, 0, 10, 30, 10, {"fill-rect -1,9 32,12 solid #000000"}},
        {96, 2, 10, 0, 10, 30, {"fill-rect 9,0 12,31 solid #000000"}},
        {600, 1, 100, 10, 200, 10, {"fill-rect 97,6 205,14 solid #000000"}}, // w = 7: 3 below, 4 above
        // A double line: the table's own width twice, u = max(3, 2) apart at 96 dpi.
        {96,
         6,
         10,
         20,
         50,
         20,
         {"fill-rect 10,20 52,22 solid #000000", "fill-rect 10,17 52,19 solid #000000"}},
        {96,
         6,
         20,
         10,
         20,
         40,
         {"fill-rect 19,10 21,41 solid #000000", "fill-rect 22,10 24,41 solid #000000"}},
        {96, 0, 0, 0, 30, 0, {}},
        {96, 14, 0, 0, 30, 0, {}},
    };
    for (const Case &c : cases) {
        Recorded scene(c.dpi);
        scene.r.DrawBorderLine(c.x1, c.y1, c.x2, c.y2, Style(c.style) | 8, 8);
        EXPECT_EQ(scene.Lines(), c.fills) << c.dpi << " dpi, style " << c.style;
    }
}

TEST(Borders, DashesKeepOneRhythmFromDeviceZeroAcrossCells)
{
    for (int style : {3, 4, 8, 9, 11}) {
        for (int dpi : {96, 600}) {
            // One border along a row of cells of uneven widths, and the same edge drawn whole.
            Drawn cells(1200, 40, dpi), whole(1200, 40, dpi);
            const int edges[] = {3, 40, 41, 97, 250, 611, 1000};
            for (int i = 0; i + 1 < int(std::size(edges)); ++i)
                cells.r.DrawBorderLine(edges[i], 20, edges[i + 1], 20, Style(style), 8);
            whole.r.DrawBorderLine(3, 20, 1000, 20, Style(style), 8);
            EXPECT_EQ(cells.Inked(), whole.Inked()) << "style " << style << " at " << dpi;
            // And down a column.
            Drawn down(40, 1200, dpi), column(40, 1200, dpi);
            for (int i = 0; i + 1 < int(std::size(edges)); ++i)
                down.r.DrawBorderLine(20, edges[i], 20, edges[i + 1], Style(style), 8);
            column.r.DrawBorderLine(20, 3, 20, 1000, Style(style), 8);
            EXPECT_EQ(down.Inked(), column.Inked()) << "style " << style << " at " << dpi;
        }
    }
}

TEST(Borders, DottedBordersDrawTheirRhythm)
{
    // Style 4 at 96 dpi: dots and gaps of max(2, 8 x 96 / 576 = 1) pixels, each dash filled to
    // one past its end, so three pixels on and one off, from x = 0.
    Drawn d(40, 4);
    d.r.DrawBorderLine(5, 1, 30, 1, Style(4), 8);
    std::set<std::pair<int, int>> expected;
    for (int x = 5; x <= 31; ++x)
        if (x % 4 != 3)
            for (int y : {0, 1}) // w = 1: the centre row and the one above
                expected.insert({x, y});
    EXPECT_EQ(d.Inked(), expected);
}

TEST(Borders, ABorderFarLongerThanTheClipWalksOnlyTheVisibleDashes)
{
    for (int style : {3, 9, 13}) {
        Recorded scene(600);
        scene.dc.IntersectClipRect({5000, 0, 5400, 100});
        scene.r.DrawBorderLine(0, 50, 50000000, 50, Style(style), 8);
        const auto fills = scene.Lines();
        EXPECT_LT(fills.size(), 60u) << style;
        // The same pixels as a border that ends just past the clip.
        Drawn far(400, 100, 600), near(400, 100, 600);
        for (Drawn *d : {&far, &near}) {
            d->dc.SetWindowOrigin({5000, 0});
            d->dc.IntersectClipRect({5000, 0, 5400, 100});
        }
        far.r.DrawBorderLine(0, 50, 50000000, 50, Style(style), 8);
        near.r.DrawBorderLine(0, 50, 5600, 50, Style(style), 8);
        EXPECT_FALSE(near.Inked().empty());
        EXPECT_EQ(far.Inked(), near.Inked()) << style;
        // Vertical likewise.
        Drawn tall(100, 400, 600), shortOne(100, 400, 600);
        for (Drawn *d : {&tall, &shortOne}) {
            d->dc.SetWindowOrigin({0, 7000});
            d->dc.IntersectClipRect({0, 7000, 100, 7400});
        }
        tall.r.DrawBorderLine(50, 10, 50, 2000000000, Style(style), 8);
        shortOne.r.DrawBorderLine(50, 10, 50, 7500, Style(style), 8);
        EXPECT_EQ(tall.Inked(), shortOne.Inked()) << style;
    }
}

TEST(Borders, DiagonalsAndSlantedDashesArePolygonsWithThePen)
{
    Recorded diagonal;
    diagonal.r.DrawBorderLine(0, 0, 30, 30, Style(1), 10);
    const auto lines = diagonal.Lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].rfind("fill-polygon 4:", 0), 0u) << lines[0];
    EXPECT_EQ(lines[1].rfind("line 5:", 0), 0u) << lines[1];
    EXPECT_NE(lines[0].find("solid #FF0000"), std::string::npos);

    // Style 13's dashes end slanted, horizontal or not.
    Recorded slanted;
    slanted.r.DrawBorderLine(0, 0, 100, 0, Style(13), 8);
    EXPECT_TRUE(slanted.Lines("fill-rect").empty());
}

TEST(Borders, MeasuringDrawsEveryLineAsAHairLine)
{
    Recorded scene(600);
    scene.r.SetMeasuring(1);
    scene.r.DrawBorderLine(0, 10, 100, 10, Style(5), 8);
    scene.r.DrawBorderLine(0, 10, 100, 10, Style(6), 8);
    EXPECT_EQ(scene.Lines(), (std::vector<std::string>{"fill-rect 0,10 101,11 solid #000000",
                                                       "fill-rect 0,10 101,11 solid #000000"}));
}

TEST(Borders, ThePensAndBrushesComeBack)
{
    Recorded scene;
    scene.dc.SelectBrush(gdi::Brush::Solid(0x123456));
    scene.dc.SelectPen({});
    scene.r.DrawBorderLine(0, 0, 30, 17, Style(3), 8);
    EXPECT_EQ(scene.dc.CurrentBrush(), gdi::Brush::Solid(0x123456));
    EXPECT_EQ(scene.dc.CurrentPen(), gdi::Pen{});
}

TEST(Hatching, StraightLinesAtMultiplesOfTheSpacing)
{
    // 96 dpi at 100 %: every max(2, 96 x 16 / 600 = 2) pixels; thick lines 6/8 point (w = 1: the
    // row and the one above), thin ones hair lines.
    Recorded thick;
    thick.r.FillCellPattern({0, 1, 10, 7}, 5, 8, 9, false);
    EXPECT_EQ(thick.Lines(), (std::vector<std::string>{"fill-rect 0,1 11,3 solid #000000",
                                                       "fill-rect 0,3 11,5 solid #000000",
                                                       "fill-rect 0,5 11,7 solid #000000"}));
    Recorded thin;
    thin.r.FillCellPattern({-3, 0, 3, 4}, 12, 10, 9, false);
    EXPECT_EQ(thin.Lines(), (std::vector<std::string>{"fill-rect -2,0 -1,5 solid #FF0000",
                                                      "fill-rect 0,0 1,5 solid #FF0000",
                                                      "fill-rect 2,0 3,5 solid #FF0000"}));
    Recorded grid;
    grid.r.FillCellPattern({0, 0, 4, 4}, 15, 8, 9, false);
    EXPECT_EQ(grid.Lines().size(), 4u);
}

TEST(Hatching, DiagonalsLieWhereXMinusYOrXPlusYPlusOneIsAMultiple)
{
    // Thin diagonals are hair lines, every max(3, round(96 x 15 / 600)) = 3 pixels, from an edge
    // to an edge, both ends drawn. A corner where a diagonal would be no line at all is empty.
    const view::IntRect cell{10, 20, 41, 37};
    auto down = [&](int x, int y) {
        return ((x - y) % 3 + 3) % 3 == 0 && !(x == cell.left && y == cell.bottom) &&
               !(x == cell.right && y == cell.top);
    };
    auto up = [&](int x, int y) {
        return (x + y + 1) % 3 == 0 && !(x == cell.left && y == cell.top) &&
               !(x == cell.right && y == cell.bottom);
    };
    for (int pattern : {13, 14, 16}) {
        Drawn d(60, 60);
        d.r.FillCellPattern(cell, pattern, 8, 9, false);
        std::set<std::pair<int, int>> expected;
        for (int y = cell.top; y <= cell.bottom; ++y)
            for (int x = cell.left; x <= cell.right; ++x)
                if ((pattern != 14 && down(x, y)) || (pattern != 13 && up(x, y)))
                    expected.insert({x, y});
        EXPECT_EQ(d.Inked(), expected) << pattern;
    }
}

TEST(Hatching, ACellFarLargerThanTheClipDrawsItsVisibleLinesAlike)
{
    for (int pattern : {5, 10, 15, 16}) {
        Drawn whole(400, 400), clipped(400, 400);
        clipped.dc.IntersectClipRect({100, 120, 150, 160});
        whole.r.FillCellPattern({0, 0, 400, 400}, pattern, 8, 9, false);
        clipped.r.FillCellPattern({0, 0, 400, 400}, pattern, 8, 9, false);
        std::set<std::pair<int, int>> inside;
        for (const auto &p : whole.Inked(100, 120, 150, 160))
            inside.insert(p);
        EXPECT_EQ(clipped.Inked(), inside) << pattern;
        EXPECT_FALSE(inside.empty());
        Recorded scene;
        scene.dc.IntersectClipRect({100, 120, 150, 160});
        scene.r.FillCellPattern({0, 0, 40000, 40000}, pattern, 8, 9, false);
        EXPECT_LT(scene.Lines().size(), 200u) << pattern;
    }
}

TEST(Dots, PolygonsOfTheRadiusOrOnePixel)
{
    struct Case {
        int radius;
        std::size_t points;
    } cases[] = {{2, 4}, {4, 4}, {5, 6}, {20, 9}, {21, 12}, {50, 18}, {70, 24}, {81, 36}};
    for (const Case &c : cases) {
        Recorded scene;
        scene.dc.SelectBrush(gdi::Brush::Solid(0));
        scene.r.DrawDot(100, 100, c.radius);
        const auto fills = scene.Lines("fill-polygon");
        ASSERT_EQ(fills.size(), 1u);
        EXPECT_NE(fills[0].find(std::to_string(c.points) + ": " + std::to_string(100 + c.radius) + ",100"),
                  std::string::npos)
            << fills[0];
    }
    Drawn one(4, 4);
    one.dc.SelectPen(gdi::Pen::Solid(0));
    one.r.DrawDot(2, 1, 1);
    EXPECT_EQ(one.Inked(), (std::set<std::pair<int, int>>{{2, 1}}));
}

} // namespace
} // namespace KESMAR_UNITY_ID
