// Paper takes a hatched cell as one fill of its hatching's tile: inside the cells it shows the
// lines the screen draws, continued from cell to cell, and a page of hatched cells stays small.
#include "engine/view/PageRenderer.h"
#include "tests/engine/view/renderer_support.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace KESMAR_UNITY_ID
{
namespace
{

constexpr int kHatched[] = {5, 6, 7, 8, 10, 11, 12, 13, 14, 15, 16};

// The screen's image, answering as paper does, and counting what reaches it.
class TilingImage final : public gdi::Canvas
{
  public:
    TilingImage(int width, int height) : image_(width, height) {}
    const gdi::ImageSurface &Image() const { return image_; }
    int tiles = 0, others = 0;

    bool PrefersTiles() const override { return true; }
    gdi::Rect Extent() const override { return target_.Extent(); }
    void FillRect(const gdi::Rect &rect, const gdi::Brush &brush, gdi::Point origin) override
    {
        ++others;
        target().FillRect(rect, brush, origin);
    }
    void FillRects(std::span<const gdi::Rect> rects, const gdi::Brush &brush, gdi::Point origin) override
    {
        ++others;
        target().FillRects(rects, brush, origin);
    }
    void FillDashes(const gdi::Rect &bar, bool alongX, std::span<const std::int32_t> rhythm,
                    std::int64_t anchor, const gdi::Brush &brush, gdi::Point origin) override
    {
        ++others;
        target().FillDashes(bar, alongX, rhythm, anchor, brush, origin);
    }
    void FillPolygon(std::span<const gdi::Point> points, const gdi::Brush &brush, gdi::Point origin) override
    {
        ++others;
        target().FillPolygon(points, brush, origin);
    }
    void FillPolygons(std::span<const gdi::Point> points, std::span<const std::uint32_t> counts,
                      const gdi::Brush &brush, gdi::Point origin) override
    {
        ++others;
        target().FillPolygons(points, counts, brush, origin);
    }
    void Polyline(std::span<const gdi::Point> points, gdi::Colour colour) override
    {
        ++others;
        target().Polyline(points, colour);
    }
    void Polylines(std::span<const gdi::Point> points, std::span<const std::uint32_t> counts,
                   gdi::Colour colour) override
    {
        ++others;
        target().Polylines(points, counts, colour);
    }
    void DrawBitmap(const gdi::Bitmap &bitmap, const gdi::Rect &dest, gdi::Scaling scaling) override
    {
        ++others;
        target().DrawBitmap(bitmap, dest, scaling);
    }
    void TileBitmap(const gdi::Bitmap &bitmap, const gdi::Rect &area, gdi::Point anchor, int tileWidth,
                    int tileHeight) override
    {
        ++tiles;
        target().TileBitmap(bitmap, area, anchor, tileWidth, tileHeight);
    }
    void DrawGlyphs(const gdi::FontHandle &font, gdi::Colour colour,
                    std::span<const gdi::GlyphPosition> glyphs) override
    {
        ++others;
        target().DrawGlyphs(font, colour, glyphs);
    }
    void PushClip() override { target().PushClip(); }
    void PopClip() override { target().PopClip(); }
    void ClipRect(const gdi::Rect &rect) override { target().ClipRect(rect); }
    void ClipPolygon(std::span<const gdi::Point> points) override { target().ClipPolygon(points); }

  private:
    gdi::Canvas &target() { return target_; }
    gdi::ImageSurface image_;
    gdi::Canvas &target_ = image_.Target();
};

// Three cells side by side and one below, both passes, under a window origin of their own.
void DrawCells(view::PageRenderer &r, gdi::Painter &dc, int pattern, const gdi::Rect (&cells)[4])
{
    dc.SetWindowOrigin({-7, -5});
    for (const gdi::Rect &cell : cells)
        r.FillCellPattern(cell, pattern, 10, 13, true);
    for (const gdi::Rect &cell : cells)
        r.FillCellPattern(cell, pattern, 10, 13, false);
}

TEST(PaperHatching, InsideItsCellsTheTileShowsTheScreensLines)
{
    struct Setting {
        int dpi, scale, logicalDpi;
    };
    // The screen, a 600 dpi printer, and 300 dpi at a print scale of 250 % (lines wider than
    // their spacing's half).
    const Setting settings[] = {{96, 100, 96}, {600, 100, 96}, {300, 250, 240}};
    for (const Setting &s : settings)
        for (int pattern : kHatched) {
            const int w = s.dpi / 2, h = s.dpi / 4;
            const gdi::Rect cells[4] = {
                {0, 0, w, h}, {w, 0, 2 * w + 3, h}, {2 * w + 3, 0, 3 * w, h}, {0, h, 3 * w, 2 * h + 1}};
            gdi::ImageSurface screen(3 * w + 20, 2 * h + 20);
            {
                gdi::Painter dc(screen.Target());
                view::PageRenderer r;
                renderer_test::Setup(r, dc, s.dpi, s.scale, s.logicalDpi);
                DrawCells(r, dc, pattern, cells);
            }
            TilingImage paper(3 * w + 20, 2 * h + 20);
            {
                gdi::Painter dc(paper);
                view::PageRenderer r;
                renderer_test::Setup(r, dc, s.dpi, s.scale, s.logicalDpi);
                DrawCells(r, dc, pattern, cells);
            }
            const std::string where = std::to_string(s.dpi) + " dpi, scale " + std::to_string(s.scale) +
                                      ", pattern " + std::to_string(pattern);
            EXPECT_EQ(paper.tiles, 4) << where;
            EXPECT_EQ(paper.others, 0) << where;
            // Away from the cells' edges by more than a line's width, where the screen's lines
            // end with their own caps.
            const int inset = 3 * s.dpi * s.scale / 57600 + 2;
            for (const gdi::Rect &cell : cells)
                for (int y = cell.top + inset; y < cell.bottom - inset; ++y)
                    for (int x = cell.left + inset; x < cell.right - inset; ++x)
                        ASSERT_EQ(paper.Image().PixelAt(x + 7, y + 5), screen.PixelAt(x + 7, y + 5))
                            << where << " at " << x << "," << y;
        }
}

} // namespace

namespace
{

std::size_t Count(const std::string &text, const std::string &word)
{
    std::size_t n = 0;
    for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1))
        ++n;
    return n;
}

// A page of 40 rows of 8 hatched cells with every border, as a dense book prints: one picture a
// kind of hatching, one fill a row of cells alike, and some tens of kilobytes (the lines took
// some hundreds).
TEST(PaperHatching, APageOfHatchedCellsIsSmall)
{
    std::string pdf;
    {
        gdi::PdfDocument document(
            [&pdf](const unsigned char *data, std::size_t size) {
                pdf.append(reinterpret_cast<const char *>(data), size);
                return true;
            },
            600, 600);
        gdi::Painter dc(document.StartPage(4961, 7016));
        view::PageRenderer r;
        renderer_test::Setup(r, dc, 600, 100, 96);
        auto cell = [](int row, int column) {
            return gdi::Rect{480 + 500 * column, 600 + 120 * row, 980 + 500 * column, 720 + 120 * row};
        };
        for (int pass = 0; pass < 2; ++pass)
            for (int row = 0; row < 40; ++row)
                for (int column = 0; column < 8; ++column)
                    r.FillCellPattern(cell(row, column), kHatched[row % 11], 8, 22, pass == 0);
        for (int row = 0; row < 40; ++row)
            for (int column = 0; column < 8; ++column) {
                const gdi::Rect c = cell(row, column);
                r.DrawBorderLine(c.left, c.top, c.right, c.top, 1 << 24, 8);
                r.DrawBorderLine(c.left, c.bottom, c.right, c.bottom, 1 << 24, 8);
                r.DrawBorderLine(c.left, c.top, c.left, c.bottom, 1 << 24, 8);
                r.DrawBorderLine(c.right, c.top, c.right, c.bottom, 1 << 24, 8);
            }
        ASSERT_TRUE(document.Finish());
    }
    EXPECT_LE(Count(pdf, "/Subtype /Image"), 11u);
    EXPECT_LE(Count(pdf, "/PatternType 1"), 40u);
    EXPECT_LT(pdf.size(), 40000u);
}

} // namespace
} // namespace KESMAR_UNITY_ID
