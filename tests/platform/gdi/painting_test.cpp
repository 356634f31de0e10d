// Painting in device pixels: GDI's fill and line pixels, pattern brushes from their origin,
// clips that come back exactly, origins, bitmaps and glyph runs, on the cairo image surface.
#include "platform/gdi/gdi.h"

#include <gtest/gtest.h>

#include <limits>
#include <set>
#include <utility>
#include <vector>

namespace KESMAR_UNITY_ID
{
namespace
{

using gdi::Point;
using gdi::Rect;

constexpr gdi::Colour kWhite = gdi::RgbColour(255, 255, 255);
constexpr gdi::Colour kRed = gdi::RgbColour(255, 0, 0);
constexpr gdi::Colour kBlue = gdi::RgbColour(0, 0, 255);

// The pixels of the image that are not white.
std::set<std::pair<int, int>> Inked(const gdi::ImageSurface &image)
{
    std::set<std::pair<int, int>> inked;
    for (int y = 0; y < image.Height(); ++y)
        for (int x = 0; x < image.Width(); ++x)
            if (image.PixelAt(x, y) != kWhite)
                inked.insert({x, y});
    return inked;
}

std::set<std::pair<int, int>> Pixels(const Rect &r)
{
    std::set<std::pair<int, int>> pixels;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x)
            pixels.insert({x, y});
    return pixels;
}

TEST(Painting, RectanglesCoverLeftAndTopButNotRightAndBottom)
{
    gdi::ImageSurface image(12, 12);
    gdi::Painter dc(image.Target());
    dc.FillRect({2, 3, 5, 7}, gdi::Brush::Solid(kRed));
    EXPECT_EQ(Inked(image), Pixels({2, 3, 5, 7}));
    EXPECT_EQ(image.PixelAt(2, 3), kRed);

    // GDI's Rectangle: with a pen the outline lies on the edge pixels; without, one pixel less.
    gdi::ImageSurface framed(12, 12);
    gdi::Painter f(framed.Target());
    f.SelectBrush(gdi::Brush::Solid(kBlue));
    f.SelectPen(gdi::Pen::Solid(kRed));
    f.Rectangle({1, 1, 6, 5});
    EXPECT_EQ(Inked(framed), Pixels({1, 1, 6, 5}));
    EXPECT_EQ(framed.PixelAt(1, 1), kRed);
    EXPECT_EQ(framed.PixelAt(5, 4), kRed);
    EXPECT_EQ(framed.PixelAt(3, 2), kBlue);
    f.SelectPen({});
    f.Rectangle({7, 7, 10, 10});
    EXPECT_EQ(framed.PixelAt(8, 8), kBlue);
    EXPECT_EQ(framed.PixelAt(9, 9), kWhite);
}

// Rectangles at the ends of the coordinates (shapes of huge frames reach them): drawn within the
// surface, never by arithmetic past the integers (the sanitizer build checks that part).
TEST(Painting, RectanglesAtTheEndsOfTheCoordinatesStayDefined)
{
    constexpr int lo = std::numeric_limits<int>::min(), hi = std::numeric_limits<int>::max();
    const Rect cases[] = {
        {lo, lo, lo, lo}, {hi, hi, lo, lo}, {lo, 2, hi, 9}, {2, lo, 9, hi}, {lo, lo, hi, hi}};
    for (const bool pen : {true, false}) {
        gdi::ImageSurface image(12, 12);
        gdi::Painter dc(image.Target());
        dc.SelectBrush(gdi::Brush::Solid(kBlue));
        if (pen)
            dc.SelectPen(gdi::Pen::Solid(kRed));
        for (const Rect &r : cases)
            dc.Rectangle(r);
        // The surface lies inside every non-empty case: filled, its own edges never the frame's.
        EXPECT_EQ(image.PixelAt(0, 5), kBlue) << pen;
        EXPECT_EQ(image.PixelAt(11, 11), kBlue) << pen;
    }
}

TEST(Painting, PolygonsFillByWindingAndOutlineWithThePen)
{
    gdi::ImageSurface image(20, 20);
    gdi::Painter dc(image.Target());
    dc.SelectBrush(gdi::Brush::Solid(kBlue));
    // A square drawn twice over itself still fills (winding, not alternate).
    const Point twice[] = {{2, 2}, {10, 2}, {10, 10}, {2, 10}, {2, 2}, {10, 2}, {10, 10}, {2, 10}};
    dc.Polygon(twice);
    EXPECT_EQ(Inked(image), Pixels({2, 2, 10, 10}));

    // A pen adds the outline, right and bottom edges included.
    gdi::ImageSurface outlined(20, 20);
    gdi::Painter o(outlined.Target());
    o.SelectBrush(gdi::Brush::Solid(kBlue));
    o.SelectPen(gdi::Pen::Solid(kRed));
    const Point square[] = {{2, 2}, {10, 2}, {10, 10}, {2, 10}};
    o.Polygon(square);
    EXPECT_EQ(Inked(outlined), Pixels({2, 2, 11, 11}));
    EXPECT_EQ(outlined.PixelAt(10, 10), kRed);
    EXPECT_EQ(outlined.PixelAt(5, 5), kBlue);
    // A polygon of no area under a pen is its outline: a line with both ends.
    gdi::ImageSurface flat(20, 20);
    gdi::Painter p(flat.Target());
    p.SelectPen(gdi::Pen::Solid(kRed));
    const Point line[] = {{1, 1}, {6, 6}, {6, 6}, {1, 1}};
    p.Polygon(line);
    EXPECT_EQ(Inked(flat), (std::set<std::pair<int, int>>{{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}}));
}

TEST(Painting, DashesAndPolygonGroupsDrawWhatTheirPiecesDraw)
{
    // A dashed bar is a stroke on the image: the same pixels as its dashes filled one by one,
    // whatever the rhythm's anchor, the direction and the window origin.
    struct Case {
        Rect bar;
        bool alongX;
        std::vector<std::int32_t> rhythm;
        std::int64_t anchor;
    } cases[] = {
        {{3, 4, 57, 7}, true, {3, 1}, 0},      {{3, 4, 57, 5}, true, {4, 2, 9, 3}, 5},
        {{10, 0, 13, 60}, false, {7, 2}, -13}, {{0, 20, 60, 28}, true, {1, 1, 25, 24}, -1000000001},
        {{-40, 2, 30, 4}, true, {5, 5}, 2},
    };
    for (const Case &c : cases) {
        for (Point origin : {Point{0, 0}, Point{-7, 3}}) {
            gdi::ImageSurface stroked(64, 64), filled(64, 64);
            gdi::Painter dc(stroked.Target());
            dc.SetWindowOrigin(origin);
            dc.FillDashes(c.bar, c.alongX, c.rhythm, c.anchor, gdi::Brush::Solid(kRed));
            // The canvas's own walk, through the device coordinates the painter gives it.
            const Rect d{c.bar.left - origin.x, c.bar.top - origin.y, c.bar.right - origin.x,
                         c.bar.bottom - origin.y};
            const std::int64_t shift = c.alongX ? -origin.x : -origin.y;
            filled.Target().Canvas::FillDashes(d, c.alongX, c.rhythm, c.anchor + shift,
                                               gdi::Brush::Solid(kRed), {});
            EXPECT_FALSE(Inked(filled).empty());
            EXPECT_EQ(Inked(stroked), Inked(filled))
                << c.bar.left << "," << c.bar.top << " anchor " << c.anchor;
        }
    }

    // Polygons drawn as one group: the pixels of each drawn alone, fill and outline.
    const Point corners[] = {{2, 2}, {9, 2}, {12, 8}, {5, 8}, {20, 3}, {30, 3}, {25, 15}, {1, 20}, {6, 20}};
    const std::uint32_t counts[] = {4, 3, 2};
    gdi::ImageSurface grouped(40, 30), single(40, 30);
    gdi::Painter g(grouped.Target()), s(single.Target());
    for (gdi::Painter *dc : {&g, &s}) {
        dc->SelectBrush(gdi::Brush::Solid(kBlue));
        dc->SelectPen(gdi::Pen::Solid(kRed));
    }
    g.PolyPolygon(corners, counts);
    s.Polygon(std::span(corners).subspan(0, 4));
    s.Polygon(std::span(corners).subspan(4, 3));
    s.Polygon(std::span(corners).subspan(7, 2));
    EXPECT_EQ(Inked(grouped), Inked(single));
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x)
            ASSERT_EQ(grouped.PixelAt(x, y), single.PixelAt(x, y)) << x << "," << y;
}

TEST(Painting, PenLinesInkTheirPixelRunsInsideTheClip)
{
    // The image writes a pen line's pixels itself while the clip is a rectangle; whatever the
    // slope, direction, overlap, clip or reach, the pixels are those of the line's runs inside
    // the clip, as cairo laid them from the runs.
    using Line = std::vector<Point>;
    std::vector<std::pair<std::vector<Line>, Rect>> cases = {
        {{{{2, 2}, {30, 30}, {58, 2}, {2, 2}}}, {}},                // diagonals every way round
        {{{{60, 3}, {3, 60}}, {{3, 3}, {60, 60}}}, {}},             // crossing
        {{{{10, 50}, {20, 40}, {21, 40}, {22, 41}, {23, 41}}}, {}}, // one and two pixels long
        {{{{-40, -30}, {90, 100}}, {{-5, 70}, {70, -5}}}, {}},      // beyond the image
        {{{{0, 0}, {63, 63}}}, {7, 9, 40, 33}},                     // clipped
        {{{{-2000000000, -2000000000}, {2000000000, 2000000000}}}, {}},
        {{{{5, 5}, {40, 6}, {41, 40}, {6, 41}, {5, 5}}}, {}}, // nearly diagonal, nearly straight
        {{{{17, 3}, {17, 3}, {17, 3}}}, {}},
    };
    // Slanted dash ends as the borders draw them, and lines of any slope, by chance.
    std::uint32_t seed = 2024;
    auto next = [&seed](int n) {
        seed = seed * 1103515245u + 12345u;
        return int((seed >> 16) % std::uint32_t(n));
    };
    for (int i = 0; i < 200; ++i) {
        std::vector<Line> lines;
        for (int k = 1 + next(3); k > 0; --k) {
            Line line{{next(80) - 8, next(80) - 8}};
            for (int n = 1 + next(4); n > 0; --n) {
                const Point last = line.back();
                const int d = next(50) - 25;
                line.push_back(next(2) ? Point{last.x + d, last.y + (next(2) ? d : -d)}
                                       : Point{next(80) - 8, next(80) - 8});
            }
            lines.push_back(line);
        }
        cases.push_back(
            {lines, i % 4 == 0 ? Rect{next(30), next(30), 30 + next(34), 30 + next(34)} : Rect{}});
    }
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const auto &[lines, clip] = cases[i];
        gdi::ImageSurface image(64, 64);
        gdi::Painter dc(image.Target());
        dc.SelectPen(gdi::Pen::Solid(kRed));
        const Rect visible = clip.IsEmpty() ? Rect{0, 0, 64, 64} : clip;
        if (!clip.IsEmpty())
            dc.IntersectClipRect(clip);
        std::set<std::pair<int, int>> expected;
        for (const Line &line : lines) {
            dc.Polyline(line);
            for (std::size_t k = 0; k + 1 < line.size(); ++k)
                gdi::LinePixelRuns(line[k], line[k + 1], visible, [&](const Rect &r) {
                    for (const auto &p : Pixels(r))
                        expected.insert(p);
                });
        }
        EXPECT_EQ(Inked(image), expected) << "case " << i;
        if (i < 5) {
            EXPECT_FALSE(expected.empty()) << "case " << i;
        }
    }
}

TEST(Painting, PenLinesLeaveOutTheirLastPixel)
{
    struct Case {
        Point from, to;
        std::set<std::pair<int, int>> pixels;
    } cases[] = {
        {{0, 0}, {4, 0}, {{0, 0}, {1, 0}, {2, 0}, {3, 0}}},
        {{4, 0}, {0, 0}, {{4, 0}, {3, 0}, {2, 0}, {1, 0}}},
        {{0, 0}, {0, 3}, {{0, 0}, {0, 1}, {0, 2}}},
        {{0, 0}, {3, 3}, {{0, 0}, {1, 1}, {2, 2}}},
        // Halves round away from the start.
        {{0, 0}, {4, 2}, {{0, 0}, {1, 1}, {2, 1}, {3, 2}}},
        {{4, 2}, {0, 0}, {{4, 2}, {3, 1}, {2, 1}, {1, 0}}},
        {{2, 2}, {2, 2}, {}},
    };
    for (const Case &c : cases) {
        std::set<std::pair<int, int>> got;
        gdi::LinePixelRuns(c.from, c.to, {-100, -100, 100, 100}, [&](const Rect &r) {
            for (const auto &p : Pixels(r))
                got.insert(p);
        });
        EXPECT_EQ(got, c.pixels) << c.from.x << "," << c.from.y << " -> " << c.to.x << "," << c.to.y;
        Rect box{};
        if (!c.pixels.empty()) {
            box = {1000, 1000, -1000, -1000};
            for (const auto &[x, y] : c.pixels)
                box = {std::min(box.left, x), std::min(box.top, y), std::max(box.right, x + 1),
                       std::max(box.bottom, y + 1)};
        }
        EXPECT_EQ(gdi::LinePixelBox(c.from, c.to), box);
    }
    // A line far longer than the device is walked only where the device is.
    int runs = 0;
    gdi::LinePixelRuns({-2000000000, 5}, {2000000000, 6}, {0, 0, 10, 10}, [&](const Rect &r) {
        ++runs;
        EXPECT_GE(r.left, 0);
        EXPECT_LE(r.right, 10);
    });
    EXPECT_EQ(runs, 1);

    gdi::ImageSurface image(10, 10);
    gdi::Painter dc(image.Target());
    dc.SelectPen(gdi::Pen::Solid(kRed));
    dc.MoveTo({1, 1});
    dc.LineTo({5, 1});
    dc.LineTo({5, 4});
    EXPECT_EQ(Inked(image),
              (std::set<std::pair<int, int>>{{1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}, {5, 2}, {5, 3}}));
}

TEST(Painting, PatternsAreLaidFromTheBrushOrigin)
{
    // One dot per row, moving right a pixel each row.
    const std::array<std::uint8_t, 8> diagonal = {0x7F, 0xBF, 0xDF, 0xEF, 0xF7, 0xFB, 0xFD, 0xFE};
    for (Point origin : {Point{0, 0}, Point{3, 0}, Point{0, 5}, Point{-1, -2}}) {
        gdi::ImageSurface image(16, 16);
        gdi::Painter dc(image.Target());
        dc.SetBrushOrigin(origin);
        dc.FillRect({0, 0, 16, 16}, gdi::Brush::Pattern(diagonal, kRed, kWhite));
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) {
                const int row = ((y - origin.y) % 8 + 8) % 8, column = ((x - origin.x) % 8 + 8) % 8;
                EXPECT_EQ(image.PixelAt(x, y), row == column ? kRed : kWhite) << x << "," << y;
            }
    }
}

TEST(Painting, OriginsMapLogicalToDevice)
{
    gdi::ImageSurface image(20, 20);
    gdi::Painter dc(image.Target());
    dc.SetWindowOrigin({100, 50});
    dc.SetViewportOrigin({5, 5});
    EXPECT_EQ(dc.ToDevice(Point{100, 50}), (Point{5, 5}));
    EXPECT_EQ(dc.ToLogical(Point{0, 0}), (Point{95, 45}));
    dc.FillRect({100, 50, 102, 51}, gdi::Brush::Solid(kRed));
    EXPECT_EQ(Inked(image), Pixels({5, 5, 7, 6}));
    EXPECT_EQ(dc.ClipBox(), (Rect{95, 45, 115, 65}));
    dc.IntersectClipRect({100, 50, 110, 60});
    EXPECT_EQ(dc.ClipBox(), (Rect{100, 50, 110, 60}));
    EXPECT_TRUE(dc.RectVisible({109, 59, 200, 200}));
    EXPECT_FALSE(dc.RectVisible({110, 50, 200, 200}));
}

TEST(Painting, ClipsNarrowAndComeBackExactly)
{
    gdi::ImageSurface image(20, 20);
    gdi::Painter dc(image.Target());
    EXPECT_FALSE(dc.IsClipped());
    dc.IntersectClipRect({0, 0, 15, 20});
    dc.Save();
    const Point triangle[] = {{0, 0}, {20, 0}, {0, 20}};
    dc.IntersectClipPolygon(triangle);
    EXPECT_EQ(dc.ClipBox(), (Rect{0, 0, 15, 20}));
    dc.FillRect({0, 0, 20, 20}, gdi::Brush::Solid(kRed));
    EXPECT_EQ(image.PixelAt(2, 2), kRed);
    EXPECT_EQ(image.PixelAt(14, 14), kWhite); // outside the triangle
    dc.Save();
    dc.IntersectClipRect({0, 0, 3, 3});
    dc.Restore();
    dc.Restore();
    // Back to the rectangle alone, not to a box round the triangle.
    dc.FillRect({0, 0, 20, 20}, gdi::Brush::Solid(kBlue));
    EXPECT_EQ(image.PixelAt(14, 14), kBlue);
    EXPECT_EQ(image.PixelAt(15, 14), kWhite);
    EXPECT_EQ(dc.ClipBox(), (Rect{0, 0, 15, 20}));
    dc.Restore(); // nothing saved: nothing happens
    EXPECT_TRUE(dc.IsClipped());
}

TEST(Painting, BitmapsStretchAndTileByWholePixels)
{
    const gdi::Bitmap two(2, 1, {0xFF0000, 0x0000FF});
    gdi::ImageSurface image(12, 4);
    gdi::Painter dc(image.Target());
    dc.StretchBitmap(two, {0, 0, 4, 2}, gdi::Scaling::Nearest);
    EXPECT_EQ(image.PixelAt(0, 0), kRed);
    EXPECT_EQ(image.PixelAt(1, 1), kRed);
    EXPECT_EQ(image.PixelAt(2, 0), kBlue);
    EXPECT_EQ(image.PixelAt(3, 1), kBlue);
    EXPECT_EQ(image.PixelAt(4, 0), kWhite);
    // Tiles 2 x 1 on the grid through x = 5: the area from 6 starts with the tile's right half.
    dc.TileBitmap(two, {6, 3, 11, 4}, {5, 0}, 2, 1);
    const gdi::Colour row[] = {kWhite, kBlue, kRed, kBlue, kRed, kBlue, kWhite};
    for (int x = 5; x < 12; ++x)
        EXPECT_EQ(image.PixelAt(x, 3), row[x - 5]) << x;
    // A picture with no pixels draws nothing.
    dc.StretchBitmap(gdi::Bitmap(2, 2, {1, 2, 3}), {0, 0, 12, 4}, gdi::Scaling::Nearest);
    EXPECT_EQ(image.PixelAt(4, 0), kWhite);
}

gdi::FontHandle TestFont(int escapement = 0)
{
    gdi::FontRequest request{"ＭＳ ゴシック", 40};
    request.escapement = escapement;
    return gdi::Font::Get(request);
}

Rect InkBox(const gdi::ImageSurface &image)
{
    const auto inked = Inked(image);
    Rect box{1000, 1000, -1000, -1000};
    for (const auto &[x, y] : inked) {
        box.left = std::min(box.left, x);
        box.top = std::min(box.top, y);
        box.right = std::max(box.right, x + 1);
        box.bottom = std::max(box.bottom, y + 1);
    }
    return box;
}

TEST(Painting, FontsAreSharedAndMeasureTheirGlyphs)
{
    const gdi::FontHandle font = TestFont();
    EXPECT_EQ(font, TestFont());
    EXPECT_NE(font, TestFont(900));
    const gdi::Font::Glyph a = font->GlyphOf(U'あ');
    EXPECT_NE(a.index, 0u);
    EXPECT_NEAR(a.advance, 40, 0.5); // full width in a fixed-pitch face
    EXPECT_NEAR(font->GlyphOf(U'A').advance, 20, 0.5);
    EXPECT_EQ(font->Advance(a.index), a.advance);
    // The Windows ascent and descent of the IPA faces: more than the em between them.
    EXPECT_GT(font->Ascent() + font->Descent(), 40);
    EXPECT_GT(font->Ascent(), font->Descent());
}

TEST(Painting, GlyphRunsStayInTheirCellsTurnedAndClipped)
{
    const gdi::FontHandle upright = TestFont();
    const gdi::GlyphPosition glyph{upright->GlyphOf(U'■').index, 50, 50};
    const double height = upright->Ascent() + upright->Descent();
    {
        gdi::ImageSurface image(160, 160);
        gdi::Painter dc(image.Target());
        dc.DrawGlyphs(upright, 0, std::span(&glyph, 1));
        const Rect ink = InkBox(image);
        EXPECT_GE(ink.left, 50);
        EXPECT_LE(ink.right, 91);
        EXPECT_GE(ink.top, 50);
        EXPECT_LE(ink.bottom, 50 + height + 1);
    }
    {
        // Turned a quarter counter-clockwise: the cell runs up from the reference point.
        gdi::ImageSurface image(160, 160);
        gdi::Painter dc(image.Target());
        const gdi::FontHandle turned = TestFont(900);
        dc.DrawGlyphs(turned, 0, std::span(&glyph, 1));
        const Rect ink = InkBox(image);
        EXPECT_GE(ink.left, 50);
        EXPECT_LE(ink.right, 50 + height + 1);
        EXPECT_GE(ink.top, 9);
        EXPECT_LE(ink.bottom, 51);
    }
    {
        gdi::ImageSurface image(160, 160);
        gdi::Painter dc(image.Target());
        dc.Save();
        dc.IntersectClipRect({0, 0, 60, 160});
        dc.DrawGlyphs(upright, 0, std::span(&glyph, 1));
        dc.Restore();
        const Rect ink = InkBox(image);
        EXPECT_GE(ink.left, 50);
        EXPECT_EQ(ink.right, 60);
    }
}

} // namespace
} // namespace KESMAR_UNITY_ID
