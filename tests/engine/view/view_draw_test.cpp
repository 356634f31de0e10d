// Page drawing: a page model made by hand, drawn onto a canvas that keeps what reached it, or
// onto an image.
#include "engine/view/DisplayText.h"
#include "engine/view/XlsView.h"
#include "platform/gdi/metafile.h"
#include "tests/engine/view/renderer_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>

namespace KESMAR_UNITY_ID
{
namespace
{

using renderer_test::Inked;
using view::IntRect;
using view::XlsView;

// What reached the device: each primitive's box, and each glyph's place.
class InkCanvas final : public gdi::Canvas
{
  public:
    std::vector<IntRect> boxes;
    std::vector<gdi::Point> glyphs;
    int clips = 0;

    gdi::Rect Extent() const override { return {0, 0, 4000, 4000}; }
    void FillRect(const gdi::Rect &rect, const gdi::Brush &, gdi::Point) override { boxes.push_back(rect); }
    void FillPolygon(std::span<const gdi::Point> points, const gdi::Brush &, gdi::Point) override
    {
        Box(points);
    }
    void Polyline(std::span<const gdi::Point> points, gdi::Colour) override { Box(points); }
    void DrawBitmap(const gdi::Bitmap &, const gdi::Rect &dest, gdi::Scaling) override
    {
        boxes.push_back(dest);
    }
    void TileBitmap(const gdi::Bitmap &, const gdi::Rect &area, gdi::Point, int, int) override
    {
        boxes.push_back(area);
    }
    void DrawGlyphs(const gdi::FontHandle &, gdi::Colour, std::span<const gdi::GlyphPosition> g) override
    {
        // Glyphs starting outside the clip leave no ink.
        for (const gdi::GlyphPosition &p : g)
            if (p.x >= clip_.left && p.x < clip_.right && p.y >= clip_.top && p.y < clip_.bottom)
                glyphs.push_back({p.x, p.y});
    }
    void PushClip() override { saved_.push_back(clip_); }
    void PopClip() override
    {
        if (!saved_.empty()) {
            clip_ = saved_.back();
            saved_.pop_back();
        }
    }
    void ClipRect(const gdi::Rect &r) override
    {
        ++clips;
        clip_ = gdi::Intersection(clip_, r);
    }
    void ClipPolygon(std::span<const gdi::Point>) override { ++clips; }

    int Covering(int x, int y) const
    {
        return int(std::count_if(boxes.begin(), boxes.end(), [&](const IntRect &r) {
            return x >= r.left && x < std::max(r.right, r.left + 1) && y >= r.top &&
                   y < std::max(r.bottom, r.top + 1);
        }));
    }

  private:
    IntRect clip_{0, 0, 4000, 4000};
    std::vector<IntRect> saved_;
    void Box(std::span<const gdi::Point> points)
    {
        if (points.empty())
            return;
        IntRect r{points[0].x, points[0].y, points[0].x + 1, points[0].y + 1};
        for (const gdi::Point &p : points) {
            r.left = std::min(r.left, p.x);
            r.top = std::min(r.top, p.y);
            r.right = std::max(r.right, p.x + 1);
            r.bottom = std::max(r.bottom, p.y + 1);
        }
        boxes.push_back(r);
    }
};

// One sheet of one page, laid out by hand: 96 dpi, 1000 x 1400 pixels of paper, margins of 50.
struct HandPage {
    XlsView view;
    view::ViewSheet *sheet = nullptr;

    HandPage(std::vector<int> columns, std::vector<int> rows)
    {
        view.PrepareOutput(-1);
        view.PrepareOutput(0);
        sheet = view.currentSheet;
        view.dpiX = view.dpiY = 96;
        sheet->defaultFontName = "IPAGothic";
        sheet->defaultFontSize = 11;
        sheet->paperWidthPixels = 1000;
        sheet->paperHeightPixels = 1400;
        sheet->marginLeftPixels = sheet->marginTopPixels = sheet->marginRightPixels =
            sheet->marginBottomPixels = 50;
        sheet->columnPixels = std::move(columns);
        sheet->rowPixels = std::move(rows);
        Page({0, 0, int(sheet->columnPixels.size()) - 1, int(sheet->rowPixels.size()) - 1});
        Format(XfAttr{});
    }
    // The sheet's pages, in place of the one of all its cells; the first is selected.
    void Pages(const std::vector<view::PageSpan> &spans)
    {
        sheet->pages.Clear();
        sheet->pageCount = 0;
        view.pageList.Clear();
        view.totalPages = 0;
        for (const view::PageSpan &span : spans)
            Page(span);
        view.SelectPage(1);
    }
    void Page(view::PageSpan span)
    {
        *sheet->pages.At(sheet->pageCount) = span;
        *view.pageList.At(view.totalPages++) = view::PageRef{0, sheet->pageCount++};
        view.SelectPage(1);
    }
    int Format(const XfAttr &format)
    {
        const int index = sheet->formatPositions.Count();
        *sheet->formatPositions.At(index) = view.AppendRecord(&format, sizeof format);
        sheet->formatCount = index;
        return index;
    }
    void Cell(int column, int row, int xf, const std::string &text = "", int lastColumn = -1,
              int lastRow = -1)
    {
        std::string record(8, '\0');
        std::int32_t head[2] = {xf, 0};
        if (!text.empty()) {
            std::string stream;
            stream += char(view::kFontName);
            stream += "IPAGothic";
            stream += '\0';
            const double points = 11;
            stream += char(view::kFontSize);
            stream.append(reinterpret_cast<const char *>(&points), 8);
            stream += text;
            stream += '\0';
            head[1] = std::int32_t(stream.size());
            record += stream;
        }
        std::memcpy(record.data(), head, sizeof head);
        *sheet->cells.At(sheet->cellCount++) =
            view::ViewCell{column,
                           row,
                           lastColumn < 0 ? column : lastColumn,
                           lastRow < 0 ? row : lastRow,
                           0,
                           0,
                           0,
                           0,
                           view.AppendRecord(record.data(), int(record.size()))};
    }
    InkCanvas Draw()
    {
        InkCanvas ink;
        gdi::Painter dc(ink);
        view.needsPreparing = true;
        EXPECT_TRUE(view.DrawPage(dc, nullptr));
        return ink;
    }
};

XfAttr Borders(int left, int right)
{
    XfAttr f{};
    f.leftStyle = std::int16_t(left);
    f.rightStyle = std::int16_t(right);
    f.leftColor = f.rightColor = 8;
    return f;
}

TEST(PageDrawing, SharedEdgeOfEqualStyleIsDrawnOnce)
{
    struct Case {
        int aRight, bLeft, strokes;
    } cases[] = {{1, 1, 1}, {2, 2, 1}, {1, 2, 2}, {0, 1, 1}, {1, 0, 1}, {0, 0, 0}};
    for (const Case &c : cases) {
        HandPage page({100, 100}, {40});
        const int a = page.Format(Borders(0, c.aRight));
        const int b = page.Format(Borders(c.bLeft, 0));
        page.Cell(0, 0, a);
        page.Cell(1, 0, b);
        const InkCanvas ink = page.Draw();
        // The shared edge lies at x = 50 + 100, halfway down the row.
        EXPECT_EQ(ink.Covering(150, 70), c.strokes) << c.aRight << " " << c.bLeft;
    }
}

TEST(PageDrawing, NeighbourOnAnotherRowDoesNotShareItsEdge)
{
    HandPage page({100, 100}, {40, 40});
    const int a = page.Format(Borders(0, 1));
    const int b = page.Format(Borders(1, 0));
    page.Cell(0, 0, a);
    page.Cell(1, 1, b);
    const InkCanvas ink = page.Draw();
    EXPECT_EQ(ink.Covering(150, 70), 1);
    EXPECT_EQ(ink.Covering(150, 110), 1);
}

// A long text in A1, B1 empty: where the text may run on to.
TEST(PageDrawing, TextOverflowStopsAtTheNextFilledCell)
{
    struct Case {
        const char *what;
        bool cOnThisPage;
        int inkBeyond; // the text reaches past this x
        int inkBefore; // and stays before this one
    } cases[] = {
        {"C1 on the page", true, 150, 250},
        {"C1 on the next page", false, 260, 951},
    };
    for (const Case &c : cases) {
        HandPage page({100, 100, 100}, {40});
        if (!c.cOnThisPage)
            page.Pages({{0, 0, 1, 0}, {2, 0, 2, 0}});
        page.Cell(0, 0, 0, std::string(200, 'W'));
        page.Cell(2, 0, 0, "\x03W"); // takes room, leaves no ink
        const InkCanvas ink = page.Draw();
        ASSERT_FALSE(ink.glyphs.empty()) << c.what;
        int reach = 0;
        for (const gdi::Point &g : ink.glyphs)
            reach = std::max(reach, g.x);
        EXPECT_GT(reach, c.inkBeyond) << c.what;
        EXPECT_LT(reach, c.inkBefore) << c.what;
    }
}

// A long text in a merged area with empty cells on both sides: it is cut at the area's edges,
// left- or right-aligned, however the area is merged.
TEST(PageDrawing, MergedAreaTextStaysInTheArea)
{
    struct Case {
        const char *what;
        int firstColumn, lastColumn, lastRow, hAlign;
        int inkFrom, inkBefore; // every glyph lies in [inkFrom, inkBefore)
    } cases[] = {
        {"B1:C1", 1, 2, 0, 1, 150, 350},
        {"B1:B2", 1, 1, 1, 1, 150, 250},
        {"B1:C1 right-aligned", 1, 2, 0, 3, 150, 350},
    };
    for (const Case &c : cases) {
        HandPage page({100, 100, 100, 100}, {40, 40});
        XfAttr aligned{};
        aligned.hAlign = std::int16_t(c.hAlign);
        page.Cell(c.firstColumn, 0, page.Format(aligned), std::string(200, 'W'), c.lastColumn, c.lastRow);
        const InkCanvas ink = page.Draw();
        ASSERT_FALSE(ink.glyphs.empty()) << c.what;
        for (const gdi::Point &g : ink.glyphs) {
            EXPECT_GE(g.x, c.inkFrom) << c.what;
            EXPECT_LT(g.x, c.inkBefore) << c.what;
        }
    }
}

// A merged area with medium borders all round and a long, wrapped text centred both ways, on
// a sheet of three columns of 100 pixels and four rows of 40 cut into two pages: it inks the
// part of it that lies on the page and nothing beyond the page's printed cells (no header or
// footer band, no margin); an area that fits keeps its borders on the page's edge.
// A merged area, or a filled and outlined text box over the same cells, that runs past the page
// prints the part on the page's printed cells, never in the header or footer band or beside
// them; one that fits keeps its outline's whole width.
TEST(PageDrawing, MergedAreasAndShapesStopAtThePagesPrintedCells)
{
    // Printed cells at 50..350 x 50..130 on either page of rows 1-2 and 3-4, at 50..250 x 50..210
    // on the page of columns A-B.
    const std::vector<view::PageSpan> byRows{{0, 0, 2, 1}, {0, 2, 2, 3}};
    const std::vector<view::PageSpan> byColumns{{0, 0, 1, 3}, {2, 0, 2, 3}};
    struct Case {
        const char *what;
        const std::vector<view::PageSpan> &pages;
        int page;
        view::PageSpan area;
        IntRect inked, blank; // some ink in the first, none in the second
    } cases[] = {
        {"A2:A3 past page 1's rows", byRows, 1, {0, 1, 0, 2}, {40, 85, 160, 130}, {0, 131, 1000, 1400}},
        {"A2:A3 on page 2, begun on 1", byRows, 2, {0, 1, 0, 2}, {40, 50, 160, 95}, {0, 0, 1000, 49}},
        {"B1:C1 past page 1's columns", byColumns, 1, {1, 0, 2, 0}, {145, 45, 250, 95}, {251, 0, 1000, 1400}},
        {"A1:A2 fits on page 1", byRows, 1, {0, 0, 0, 1}, {60, 128, 140, 132}, {0, 134, 1000, 1400}},
    };
    for (const Case &c : cases)
        for (const bool shape : {false, true}) {
            SCOPED_TRACE(shape ? "text box" : "merged area");
            HandPage page({100, 100, 100}, {40, 40, 40, 40});
            page.Pages(c.pages);
            page.view.SelectPage(c.page);
            if (shape) {
                auto box = std::make_unique<view::ViewShape>();
                box->typeCode = 3234;
                box->firstAnchorX = c.area.firstColumn;
                box->firstAnchorY = c.area.firstRow;
                box->secondAnchorX = c.area.lastColumn + 1;
                box->secondAnchorY = c.area.lastRow + 1;
                box->fill = std::make_unique<view::ShapeFill>();
                box->fill->firstColour = 0xFF;
                box->line = std::make_unique<view::ShapeLine>();
                box->line->weight = 3 * 12700;
                box->line->style = 0x11; // continuous, one line
                page.sheet->shapes.push_back(std::move(box));
            } else {
                XfAttr ruled{};
                ruled.topStyle = ruled.bottomStyle = ruled.leftStyle = ruled.rightStyle = 2;
                ruled.topColor = ruled.bottomColor = ruled.leftColor = ruled.rightColor = 8;
                ruled.wrap = 1;
                ruled.hAlign = 2;
                ruled.vAlign = 1;
                std::string words;
                for (int w = 0; w < 40; ++w)
                    words += "WWW ";
                page.Cell(c.area.firstColumn, c.area.firstRow, page.Format(ruled), words, c.area.lastColumn,
                          c.area.lastRow);
            }
            gdi::ImageSurface image(1000, 1400);
            gdi::Painter dc(image.Target());
            page.view.needsPreparing = true;
            EXPECT_TRUE(page.view.DrawPage(dc, nullptr)) << c.what;
            EXPECT_FALSE(Inked(image, c.inked.left, c.inked.top, c.inked.right, c.inked.bottom).empty())
                << c.what;
            EXPECT_EQ(Inked(image, c.blank.left, c.blank.top, c.blank.right, c.blank.bottom).size(), 0u)
                << c.what;
        }
}

// A merged area B1:B4 with two lines of text centred both ways, across the bottom edge of the
// page of rows 1-2, with texts beside its first row in A1 and C1: each page draws the line of the
// text that falls in its rows (the text laid out over the whole area), whichever pages were drawn
// before it. A1 and C1, which bound the area's text on its first row, are not on the second page.
TEST(PageDrawing, MergedAreaTextCrossingAPagesBottomEdgePrintsOnThePageItsLinesFallOn)
{
    // Page 1: rows 1-2 at 50..130; page 2: rows 3-4 at 50..130. The area's middle, between its
    // two lines, is row 3's top: the upper line on page 1 just above 130, the lower one on page
    // 2 just below 50.
    struct Case {
        const char *what;
        std::vector<int> drawn; // the pages drawn, in this order, on a fresh view
        IntRect inked;          // on the last of them
    } cases[] = {
        {"page 2 alone", {2}, {140, 50, 260, 75}},
        {"page 2 after page 1", {1, 2}, {140, 50, 260, 75}},
        {"page 1 after page 2", {2, 1}, {140, 105, 260, 130}},
    };
    for (const Case &c : cases) {
        HandPage page({100, 100, 100}, {40, 40, 40, 40});
        page.Pages({{0, 0, 2, 1}, {0, 2, 2, 3}});
        XfAttr centred{};
        centred.hAlign = 2;
        centred.vAlign = 1;
        centred.wrap = 1;
        page.Cell(0, 0, 0, "WWW");
        page.Cell(1, 0, page.Format(centred), "WWWW WWWW", 1, 3);
        page.Cell(2, 0, 0, "WWW");
        gdi::ImageSurface image(1000, 1400);
        for (int p : c.drawn) {
            gdi::ImageSurface scratch(1000, 1400);
            gdi::Painter dc(p == c.drawn.back() ? image.Target() : scratch.Target());
            page.view.SelectPage(p);
            page.view.needsPreparing = true;
            EXPECT_TRUE(page.view.DrawPage(dc, nullptr)) << c.what;
        }
        EXPECT_FALSE(Inked(image, c.inked.left, c.inked.top, c.inked.right, c.inked.bottom).empty())
            << c.what;
    }
}

// A1's text, with a text in the hidden column B beside it: it prints in A1, up to the hidden
// cell's place (A1's right edge), as corpus poi/46250.xls has it on every row of its column F.
TEST(PageDrawing, TextBesideAHiddenCellsTextPrintsInItsCell)
{
    HandPage page({100, 0, 100}, {40});
    page.Cell(0, 0, 0, std::string(20, 'W'));
    page.Cell(1, 0, 0, "hidden");
    page.Cell(2, 0, 0, "C");
    const InkCanvas ink = page.Draw();
    auto inA = [](const gdi::Point &g) { return g.x < 150; };
    EXPECT_GT(std::count_if(ink.glyphs.begin(), ink.glyphs.end(), inA), 5);
    EXPECT_EQ(std::count_if(ink.glyphs.begin(), ink.glyphs.end(), std::not_fn(inA)), 1); // C1's
}

// The first column of a later column band keeps its text when the row has text on an earlier
// band, drawn before it.
TEST(PageDrawing, TextLeftOfThePageDoesNotClipTheFirstColumn)
{
    HandPage page({100, 100}, {40});
    page.Pages({{0, 0, 0, 0}, {1, 0, 1, 0}});
    page.Cell(0, 0, 0, "WWW");
    page.Cell(1, 0, 0, "WWW");
    ASSERT_FALSE(page.Draw().glyphs.empty());
    page.view.SelectPage(2);
    const InkCanvas ink = page.Draw();
    ASSERT_FALSE(ink.glyphs.empty());
    EXPECT_LT(ink.glyphs.front().x, 150) << "from the margin";
}

TEST(PageDrawing, CentredAcrossSelectionSpansTheEmptyCellsThatFollow)
{
    HandPage page({100, 100, 100, 100}, {40});
    XfAttr across{};
    across.hAlign = 6;
    const int f = page.Format(across);
    page.Cell(0, 0, f, "\x02X");
    page.Cell(1, 0, f);
    page.Cell(2, 0, f);
    page.Cell(3, 0, 0);
    const InkCanvas ink = page.Draw();
    ASSERT_EQ(ink.glyphs.size(), 1u);
    // Three cells from 50 to 350: the middle one holds the centre.
    EXPECT_GT(ink.glyphs[0].x, 170);
    EXPECT_LT(ink.glyphs[0].x, 200);
}

TEST(PageDrawing, CentringMovesTheDrawnExtentToTheMiddle)
{
    struct Case {
        int centring;
        std::vector<int> columns;
        int offsetX, offsetY;
    } cases[] = {
        // Drawn from 200 to 600 on a 1000-pixel paper: (1000 + 200 - 600) / 2 - 200.
        {1, {150, 400}, 100, 0},
        {0, {150, 400}, 0, 0},
        {2, {150, 400}, 0, (1400 + 50 - 90) / 2 - 50},
        // Wider than the paper: never moved left.
        {1, {150, 1200}, 0, 0},
    };
    for (const Case &c : cases) {
        HandPage page(c.columns, {40});
        page.sheet->centring = c.centring;
        const int boxed = page.Format([] {
            XfAttr f = Borders(1, 1);
            f.topStyle = f.bottomStyle = 1;
            return f;
        }());
        page.Cell(1, 0, boxed);
        gdi::Recorder recorder;
        gdi::Painter dc(recorder);
        page.view.PrepareDraw(dc, true);
        EXPECT_EQ(page.sheet->centringOffsetX, c.offsetX) << c.centring;
        EXPECT_EQ(page.sheet->centringOffsetY, c.offsetY) << c.centring;
    }
}

TEST(PageDrawing, ShapeAtACanvasCellsCornerIsLeftToTheCanvas)
{
    struct Case {
        int firstColumnOffset;
        bool drawn;
    } cases[] = {{0, false}, {1, true}};
    for (const Case &c : cases) {
        HandPage page({100, 100, 100}, {40, 40, 40});
        auto shape = std::make_unique<view::ViewShape>();
        shape->typeCode = 18; // rectangle
        shape->firstAnchorX = 1 | c.firstColumnOffset << 16;
        shape->firstAnchorY = 1;
        shape->secondAnchorX = 2 | 512 << 16;
        shape->secondAnchorY = 2 | 128 << 16;
        shape->fill = std::make_unique<view::ShapeFill>();
        shape->fill->firstColour = 0xFF;
        page.sheet->shapes.push_back(std::move(shape));
        *page.sheet->canvasGroups.At(0) = view::CanvasGroup{0, 1, 1, 0};
        const InkCanvas ink = page.Draw();
        EXPECT_EQ(ink.Covering(200, 110) > 0, c.drawn) << c.firstColumnOffset;
    }
}

// A 2 x 2 DIB of 24 bits a pixel, bottom row first.
std::vector<std::uint8_t> TinyDib()
{
    std::vector<std::uint8_t> dib(40 + 16, 0);
    auto put = [&](std::size_t at, std::uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            dib[at + std::size_t(i)] = std::uint8_t(v >> (8 * i));
    };
    put(0, 40, 4);
    put(4, 2, 4);
    put(8, 2, 4);
    put(12, 1, 2);
    put(14, 24, 2);
    return dib;
}

TEST(PageDrawing, EmbeddedObjectsPictureFillsItsShape)
{
    struct Case {
        const char *what;
        bool stored;
        bool damaged;
        bool drawn;
    } cases[] = {
        {"picture", true, false, true}, {"none", false, false, false}, {"damaged", true, true, false}};
    for (const Case &c : cases) {
        HandPage page({100, 100, 100}, {40, 40, 40});
        auto shape = std::make_unique<view::ViewShape>();
        shape->typeCode = 1202; // picture frame, no line or fill of its own
        shape->firstAnchorX = 1;
        shape->firstAnchorY = 1;
        shape->secondAnchorX = 2;
        shape->secondAnchorY = 2;
        if (c.stored) {
            std::vector<std::uint8_t> dib = TinyDib();
            if (c.damaged)
                dib.resize(20);
            std::int32_t head[2] = {std::int32_t(dib.size()), std::int32_t(gdi::PictureKind::Dib)};
            const int at = page.view.AppendRecord(head, sizeof head);
            page.view.AppendRecord(dib.data(), int(dib.size()));
            shape->picture = at;
        }
        page.sheet->shapes.push_back(std::move(shape));
        const InkCanvas ink = page.Draw();
        EXPECT_EQ(ink.Covering(200, 110) > 0, c.drawn) << c.what;
    }
}

TEST(PageDrawing, RecordsThatCannotBeReadAreReportedAndNotDrawn)
{
    HandPage page({100}, {40});
    page.Cell(0, 0, 0, "\x02text");
    page.sheet->cells.At(0)->recordPosition = 1 << 30;
    InkCanvas ink;
    gdi::Painter dc(ink);
    EXPECT_FALSE(page.view.DrawPage(dc, nullptr));
    EXPECT_TRUE(ink.glyphs.empty());
}

TEST(PageDrawing, HeaderAndFooterInTheirBands)
{
    HandPage page({100}, {40});
    page.sheet->headerDistance = 20;
    page.sheet->footerDistance = 20;
    page.sheet->headerText = "&CTop";
    page.sheet->footerText = "&RBottom &P";
    InkCanvas ink;
    gdi::Painter dc(ink);
    EXPECT_TRUE(page.view.DrawHeadFoot(dc));
    ASSERT_EQ(ink.glyphs.size(), 3u + 8u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_LT(ink.glyphs[i].y, 50);
        EXPECT_GT(ink.glyphs[i].x, 400);
    }
    for (std::size_t i = 3; i < ink.glyphs.size(); ++i) {
        EXPECT_GT(ink.glyphs[i].y, 1300);
        EXPECT_GT(ink.glyphs[i].x, 700);
    }
}

TEST(PageDrawing, ZoomScalesTheCells)
{
    HandPage page({100}, {40});
    XfAttr solid{};
    solid.pattern = 1;
    solid.backColor = 10;
    page.Cell(0, 0, page.Format(solid));
    page.view.effectiveZoom = 200;
    const InkCanvas ink = page.Draw();
    EXPECT_GT(ink.Covering(120, 120), 0);
    EXPECT_GT(ink.Covering(290, 170), 0);
    EXPECT_EQ(ink.Covering(310, 120), 0);
}

} // namespace
} // namespace KESMAR_UNITY_ID
