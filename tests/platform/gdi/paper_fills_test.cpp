// Paper holds rectangle fills back and lets them go as one fill of their union: what lands on the
// page, and in what order, is what the screen's image shows.
#include "platform/gdi/gdi.h"
#include "tests/support/CommandOutput.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace KESMAR_UNITY_ID
{
namespace
{

constexpr gdi::Colour kBlack = 0;
constexpr gdi::Colour kGrey = gdi::RgbColour(128, 128, 128);
constexpr gdi::Colour kWhite = gdi::RgbColour(255, 255, 255);

// Fills as the page drawing makes them, with everything that must let a held fill go between
// them: borders that overlap and continue each other, a polygon over them, patterns and tiles on
// grids that are and are not the same, a clip that must not reach back to an earlier fill.
void DrawFills(gdi::Painter &dc)
{
    const gdi::Brush black = gdi::Brush::Solid(kBlack);
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 4; ++column) {
            const int l = 4 + 20 * column, t = 4 + 12 * row, r = l + 20, b = t + 12;
            dc.FillRect({l - 1, t, r + 1, t + 2}, black);
            dc.FillRect({l - 1, b, r + 1, b + 2}, black);
            dc.FillRect({l, t, l + 1, b}, black);
            dc.FillRect({r, t, r + 1, b}, black);
        }
    dc.SelectBrush(gdi::Brush::Solid(kGrey));
    const gdi::Point ell[] = {{30, 8}, {60, 8}, {60, 20}, {44, 20}, {44, 30}, {30, 30}};
    dc.Polygon(ell);
    dc.FillRect({34, 12, 40, 26}, black);
    dc.FillRect({62, 15, 70, 19}, black);
    const gdi::Point squares[] = {{66, 10}, {74, 10}, {74, 24}, {66, 24}, {2, 26}, {8, 26}, {8, 34}, {2, 34}};
    const std::uint32_t counts[] = {4, 4};
    dc.PolyPolygon(squares, counts);

    const gdi::Brush stripes =
        gdi::Brush::Pattern({0x0F, 0x0F, 0xF0, 0xF0, 0x0F, 0x0F, 0xF0, 0xF0}, kBlack, kWhite);
    dc.SetBrushOrigin({3, 3});
    dc.FillRect({90, 4, 100, 20}, stripes);
    dc.SetBrushOrigin({11, -5});
    dc.FillRect({100, 4, 110, 20}, stripes);
    dc.SetBrushOrigin({4, 3});
    dc.FillRect({110, 4, 120, 20}, stripes);

    const gdi::Bitmap tile(3, 2, {kBlack, kWhite, 0x808080, 0x808080, kBlack, kWhite});
    dc.TileBitmap(tile, {90, 24, 100, 40}, {0, 0}, 3, 2);
    dc.TileBitmap(tile, {100, 24, 110, 40}, {-3, 4}, 3, 2);
    dc.TileBitmap(tile, {110, 24, 120, 40}, {1, 0}, 3, 2);
    dc.TileBitmap(tile, {90, 42, 120, 50}, {0, 0}, 6, 4);

    dc.FillRect({0, 60, 120, 66}, black);
    dc.Save();
    dc.IntersectClipRect({0, 0, 30, 80});
    dc.FillRect({0, 68, 120, 74}, gdi::Brush::Solid(kGrey));
    dc.Restore();
    dc.FillRect({60, 70, 70, 80}, black);
}

TEST(PaperFills, HeldFillsLandAsTheScreenDrawsThem)
{
    if (std::system("command -v pdftoppm >/dev/null") != 0)
        GTEST_SKIP() << "poppler-utils is not installed";
    constexpr int kWidth = 124, kHeight = 80;
    gdi::ImageSurface screen(kWidth, kHeight);
    {
        gdi::Painter dc(screen.Target());
        DrawFills(dc);
    }
    const TempFolder tmp;

    const std::string pdf = (tmp.path() / "fills.pdf").string();
    {
        gdi::PdfDocument document(pdf, 72, 72);
        gdi::Painter dc(document.StartPage(kWidth, kHeight));
        DrawFills(dc);
        ASSERT_TRUE(document.Finish());
    }
    // Four times the resolution, each pixel read at its middle: clear of the viewer's smoothing of
    // edges, so a pixel of the page is exactly in or out.
    const std::string pgm = CommandOutput("pdftoppm -r 288 -gray '" + pdf + "'");
    int width = 0, height = 0, max = 0, used = 0;
    std::sscanf(pgm.c_str(), "P5 %d %d %d%n", &width, &height, &max, &used);
    ASSERT_EQ(width, 4 * kWidth);
    ASSERT_EQ(height, 4 * kHeight);
    const std::string paper = pgm.substr(std::size_t(used) + 1);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            ASSERT_EQ(int(std::uint8_t(paper.at(std::size_t((4 * y + 2) * width + 4 * x + 2)))),
                      int(gdi::RedOf(screen.PixelAt(x, y))))
                << x << "," << y;
}

} // namespace
} // namespace KESMAR_UNITY_ID
