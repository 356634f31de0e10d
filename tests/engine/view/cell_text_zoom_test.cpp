// Cell text laid out at a printer's resolution and drawn at a zoom, with the installed fonts: the
// glyphs are drawn at the size the layout measured them at, so each fills the advance it was
// given, whatever the resolution and however far the zoom takes the size.
#include "engine/view/PageRenderer.h"

#include "platform/text/text.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace KESMAR_UNITY_ID
{
namespace
{

// Keeps the glyph runs; draws nothing else.
class GlyphCatcher final : public gdi::Canvas
{
  public:
    struct Run {
        gdi::FontHandle font;
        std::vector<gdi::GlyphPosition> glyphs;
    };
    std::vector<Run> runs;

    gdi::Rect Extent() const override { return {-(1 << 24), -(1 << 24), 1 << 24, 1 << 24}; }
    void FillRect(const gdi::Rect &, const gdi::Brush &, gdi::Point) override {}
    void FillPolygon(std::span<const gdi::Point>, const gdi::Brush &, gdi::Point) override {}
    void Polyline(std::span<const gdi::Point>, gdi::Colour) override {}
    void DrawBitmap(const gdi::Bitmap &, const gdi::Rect &, gdi::Scaling) override {}
    void TileBitmap(const gdi::Bitmap &, const gdi::Rect &, gdi::Point, int, int) override {}
    void DrawGlyphs(const gdi::FontHandle &font, gdi::Colour,
                    std::span<const gdi::GlyphPosition> glyphs) override
    {
        runs.push_back({font, {glyphs.begin(), glyphs.end()}});
    }
    void PushClip() override {}
    void PopClip() override {}
    void ClipRect(const gdi::Rect &) override {}
    void ClipPolygon(std::span<const gdi::Point>) override {}
};

TEST(CellTextZoom, GlyphsAreDrawnAtTheSizeTheirAdvancesWereMeasuredAt)
{
    // A page is laid out at the device's resolution and drawn at scale percent of it: the preview
    // of a page for a 300 dpi and for a 2400 dpi printer on one screen, a zoom so far out that a
    // glyph is drawn under a point, and one so far in that it is drawn past the largest size a
    // host may ask for. The em is points x (dpi x 96 / 100, whole) / 72 x scale / 100, whole
    // pixels.
    const struct {
        int dpi, scale;
        double points;
        double em;
    } cases[] = {
        {96, 100, 10, 12}, {300, 32, 10, 12}, {2400, 4, 10, 12}, {2400, 2, 9, 5}, {96, 600, 100, 766},
    };
    const std::string text = text::toCp932("施工者名山田建設");
    for (const auto &c : cases) {
        GlyphCatcher canvas;
        gdi::Painter dc(canvas);
        view::PageRenderer r;
        r.SetDC(dc);
        r.SetResolution(c.dpi, c.dpi);
        r.SetScale(c.scale);
        r.SetLogicalDpi(96);
        r.defaultFont.faceName = text::toCp932("ＭＳ Ｐゴシック");
        r.defaultFont.size = c.points;
        view::CellTextRequest q;
        q.text = text;
        q.layout = {0, 0, 1 << 24, 1 << 20};
        q.drawing = {0, 0, 1 << 20, 1 << 16};
        q.clip = q.drawing;
        r.DrawCellText(q);

        ASSERT_EQ(canvas.runs.size(), 1u) << c.dpi << " dpi at " << c.scale << " %";
        const GlyphCatcher::Run &run = canvas.runs[0];
        ASSERT_EQ(run.glyphs.size(), 8u);
        EXPECT_EQ(run.font->Request().emPixels, c.em) << c.dpi << " dpi at " << c.scale << " %";
        // Each glyph reaches its neighbour, within what whole pixels take: the em's pixel, the
        // place's pixel and the layout's half pixel, zoomed.
        const double slack = 2 + c.scale / 200.0;
        for (std::size_t i = 0; i + 1 < run.glyphs.size(); ++i) {
            const double advance = run.font->Advance(run.glyphs[i].index);
            const int step = run.glyphs[i + 1].x - run.glyphs[i].x;
            EXPECT_NEAR(step, advance, slack) << c.dpi << " dpi at " << c.scale << " %, glyph " << i;
        }
    }
}

} // namespace
} // namespace KESMAR_UNITY_ID
