// Canvas items drawn over a page: pictures in their pass and tiles, lines with arrowheads,
// fills, texts and shapes as the items before them leave them; damaged and unknown items; and
// photographs placed on paper as their own JPEG bytes.
#include "engine/view/CanvasDrawing.h"
#include "engine/view/XlsView.h"

#include "platform/bytes/LittleEndian.h"
#include "platform/imaging/imaging.h"
#include "tests/engine/view/renderer_support.h"
#include "tests/support/CommandOutput.h"
#include "tests/support/MakeJpeg.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <set>
#include <sstream>

namespace KESMAR_UNITY_ID
{
namespace
{

using view::CanvasItem;

// Chains served from memory: chain c's item i sits at position c x 1000 + i. An item of code 0
// stands for a damaged record.
class Chains final : public view::CanvasItemReader
{
  public:
    // Returns the position of the chain's first item, its index times 1000: the first chain added
    // starts at 0, the third at 2000.
    int Add(std::vector<CanvasItem> items)
    {
        chains_.push_back(std::move(items));
        return int(chains_.size() - 1) * 1000;
    }
    // The position splits into a chain index and an item index. A code-0 item returns false and
    // leaves both item and position untouched. Otherwise the item is copied out and the position
    // moves on, or becomes -1 after the last item. A chain of three added second reads 1000, 1001,
    // 1002 and then gives -1.
    bool ReadCanvasItem(wb::FileStream &, std::int32_t &position, CanvasItem &item) override
    {
        // at() throws std::out_of_range for a chain index past those stored, so a bad position
        // fails loudly instead of reading stray memory.
        const auto &chain = chains_.at(std::size_t(position / 1000));
        const std::size_t i = std::size_t(position % 1000);
        if (chain.at(i).code == 0)
            return false;
        item = chain[i];
        // -1 is what this reader hands back once the chain has no more items.
        position = i + 1 < chain.size() ? position + 1 : -1;
        return true;
    }

  private:
    // One inner vector per Add call, in the order added; the outer index is position / 1000.
    std::vector<std::vector<CanvasItem>> chains_;
};

// A packed DIB of w x h pixels in one colour, 24 bits a pixel.
std::shared_ptr<gdi::Picture> Dib(int w, int h, std::uint8_t red)
{
    // The 40-byte header: header size, width, height, one plane and 24 bits a pixel. The rest
    // stays zero, which leaves compression at plain RGB. The pixels follow straight after, with no
    // colour table.
    std::vector<std::uint8_t> b(40, 0);
    le::PutU32(b.data(), 40);
    le::PutU32(b.data() + 4, std::uint32_t(w));
    le::PutU32(b.data() + 8, std::uint32_t(h));
    le::PutU16(b.data() + 12, 1);
    le::PutU16(b.data() + 14, 24);
    // Each row is padded to a multiple of four bytes: 2 pixels take 6 bytes, stored as 8.
    const int stride = (w * 3 + 3) / 4 * 4;
    // Pixels are stored blue, green, red, so every third byte is red. Bytes past w x 3 are row
    // padding and stay 0: for w = 2, bytes 2 and 5 are red and bytes 6 and 7 are zero.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < stride; ++x)
            b.push_back(x % 3 == 2 && x < w * 3 ? red : 0);
    return std::make_shared<gdi::Picture>(gdi::Picture{gdi::PictureKind::Dib, b});
}

// A kCanvasDraw item. bottom is stored as 255 or 0, and a bottom picture is drawn in pass 0,
// behind the cells. The default picture is a 2 x 2 DIB.
CanvasItem Picture(int x, int y, int w, int h, bool bottom, int repeatX = 1, int repeatY = 1,
                   std::shared_ptr<gdi::Picture> picture = Dib(2, 2, 200))
{
    CanvasItem i;
    i.code = view::kCanvasDraw, i.x = x, i.y = y, i.width = w, i.height = h;
    i.bottom = bottom ? 255 : 0, i.repeatX = repeatX, i.repeatY = repeatY;
    i.picture = std::move(picture);
    return i;
}

// Serves both MoveTo and LineTo; arrow, style and weight matter only where the code under test
// reads them.
CanvasItem Point(std::uint8_t code, int x, int y, int arrow = 0, int style = 1, int weight = 12700)
{
    CanvasItem i;
    i.code = code, i.x = x, i.y = y, i.arrow = arrow, i.style = style, i.weight = weight;
    return i;
}

// The colour is carried in the item's 32-bit colour field.
CanvasItem FillColor(gdi::Colour colour)
{
    CanvasItem i;
    i.code = view::kCanvasFillColor, i.colour = std::int32_t(colour);
    return i;
}

// The line style and weight match Point's defaults. point becomes the shape's adjust input,
// limited and scaled as the CanvasShapeAdjust cases show.
CanvasItem Shape(int type, int x, int y, int w, int h, int point = 0)
{
    CanvasItem i;
    i.code = view::kCanvasShape, i.shapeType = type, i.x = x, i.y = y, i.width = w, i.height = h;
    i.lineStyle = 1, i.lineWeight = 12700, i.point = point;
    return i;
}

// The run stream is built from tagged fields: byte 8 and a NUL-terminated face name, byte 9 and a
// little-endian double size, byte 5 and a 32-bit colour. Bytes 6, 0, 7, 0 follow, then the
// NUL-terminated text. The string is built from iterators, so its embedded NULs are kept.
std::string RunStream(const std::string &text, gdi::Colour colour, double points = 10)
{
    std::vector<std::uint8_t> b{8};
    const std::string face = "IPAGothic";
    b.insert(b.end(), face.begin(), face.end());
    b.push_back(0);
    b.push_back(9);
    le::AppendDouble(b, points);
    b.push_back(5);
    le::AppendU32(b, colour);
    b.insert(b.end(), {6, 0, 7, 0});
    b.insert(b.end(), text.begin(), text.end());
    b.push_back(0);
    return std::string(b.begin(), b.end());
}

// The code picks which text item this is, kCanvasTextOut or kCanvasTextOut2; x and y are read from
// the item as given.
CanvasItem Text(std::uint8_t code, const std::string &run, int x = 0, int y = 0)
{
    CanvasItem i;
    i.code = code, i.runStream = run, i.x = x, i.y = y;
    return i;
}

// horizontal and fit are narrowed to single bytes; orientation is always set to 100.
CanvasItem TextRect(int x, int y, int w, int h, int horizontal, int fit = 0)
{
    CanvasItem i;
    i.code = view::kCanvasTextRect, i.x = x, i.y = y, i.width = w, i.height = h;
    i.horizontal = std::uint8_t(horizontal), i.fit = std::uint8_t(fit), i.orientation = 100;
    return i;
}

// A page 1000 x 1400 pixels at 254 dpi (a canvas length of 10 is one pixel): margins 50 and 40,
// columns of 100 pixels, rows of 20; page 0 holds columns 0-4 and rows 0-9, page 1 columns 5-9.
struct Page {
    // Column c starts at 50 + 100c pixels and row r at 40 + 20r, so B1 is at (150, 40) and B2 at
    // (150, 60).
    Page()
    {
        auto sheet = std::make_unique<view::ViewSheet>();
        sheet->paperWidthPixels = 1000, sheet->paperHeightPixels = 1400;
        sheet->marginLeftPixels = 50, sheet->marginRightPixels = 50;
        sheet->marginTopPixels = 40, sheet->marginBottomPixels = 40;
        sheet->columnPixels.assign(10, 100);
        sheet->rowPixels.assign(10, 20);
        *sheet->pages.At(0) = {0, 0, 4, 9};
        *sheet->pages.At(1) = {5, 0, 9, 9};
        // The raw pointer is taken before the unique_ptr moves into the vector; moving the owner
        // does not move the sheet, so the pointer stays good.
        view.currentSheet = sheet.get();
        view.sheets.push_back(std::move(sheet));
        view.sheetCount = 1;
        view.dpiX = view.dpiY = 254;
        // The view reads every group's items through this Page's own Chains.
        view.canvasItems = &chains;
        view.pictureFile.reset(CreateScratchFile(""));
        view.renderer.SetResolution(254, 254);
    }
    // Appends one group record: the first item's code (0 for an empty group), the anchor cell and
    // the chain's start position. The record's fields are in a braced list, which is evaluated
    // left to right, so items[0].code is read before Add takes the items by move.
    void Group(int column, int row, std::vector<CanvasItem> items)
    {
        auto &groups = view.currentSheet->canvasGroups;
        *groups.At(groups.Count()) = {items.empty() ? std::uint8_t(0) : items[0].code, column, row,
                                      chains.Add(std::move(items))};
    }
    // What a pass draws, one line per primitive.
    std::vector<std::string> Draw(int pass, const std::string &word = "")
    {
        // The recorder spans the whole 1000 x 1400 page, so nothing drawn on the page is clipped
        // away.
        gdi::Recorder recorder({0, 0, 1000, 1400});
        {
            gdi::Painter dc(recorder);
            // The renderer holds the painter only for this pass and is handed back nullptr before
            // the painter's scope ends.
            view.renderer.SetDC(dc);
            view.DrawCanvasGroups(dc, nullptr, pass);
            view.renderer.HandBackDC(nullptr);
        }
        // The recording is taken only after the painter has been destroyed.
        return renderer_test::ListingLines(recorder.Take(), word);
    }
    // Declared before view, so chains is built first and destroyed last, outliving the view that
    // points at it.
    Chains chains;
    view::XlsView view;
};

// Each line ends in a newline, for readable failure messages.
std::string Join(const std::vector<std::string> &lines)
{
    std::string out;
    for (const auto &l : lines)
        out += l + "\n";
    return out;
}

TEST(CanvasPasses, PicturesBehindTheCellsComeInPassZeroEverythingElseInPassOne)
{
    Page page;
    page.Group(0, 0, {Picture(0, 0, 400, 300, true)});
    page.Group(1, 0,
               {Picture(0, 0, 400, 300, false), Point(view::kCanvasMoveTo, 0, 0),
                Point(view::kCanvasLineTo, 500, 0)});
    // Anchor A1 is at (50, 40), B1 at (150, 40); 400 x 300 is 40 x 30 pixels.
    EXPECT_EQ(page.Draw(0, "bitmap"), (std::vector<std::string>{"bitmap 0 50,40 90,70 smooth"}));
    // The same picture, not marked bottom and anchored at B1, appears only in pass 1.
    EXPECT_EQ(page.Draw(1, "bitmap"), (std::vector<std::string>{"bitmap 0 150,40 190,70 smooth"}));
    EXPECT_TRUE(page.Draw(0, "line").empty());
    // The canvas line from 0 to 500 is 50 pixels long, drawn from B1's corner at (150, 40).
    EXPECT_EQ(page.Draw(1, "line"), (std::vector<std::string>{"line 2: 150,40 200,40 #000000"}));
}

TEST(CanvasPasses, NothingIsDrawnWhilePrintingWaitsForItsPreparation)
{
    Page page;
    page.Group(0, 0, {Picture(0, 0, 400, 300, false)});
    // While printing still waits for its preparation, the whole pass is skipped; once
    // needsPreparing is cleared, the same group draws.
    page.view.printing = true;
    page.view.needsPreparing = true;
    EXPECT_TRUE(page.Draw(1).empty());
    page.view.needsPreparing = false;
    EXPECT_FALSE(page.Draw(1).empty());
}

TEST(CanvasPictures, TilesFollowRepeatAndTheAnchorsPage)
{
    struct Case {
        const char *what;
        int column, row, width, height, repeatX, repeatY;
        std::vector<std::string> tiles;
    };
    // A width of 2000 and a height of 1500 give tiles of 200 x 150 pixels. C3, the first case's
    // anchor, is at (150, 80), so tiles start at x 150, 350, 550 and y 80, 230.
    const std::vector<Case> cases{
        {"three across, two down",
         1,
         2,
         2000,
         1500,
         3,
         2,
         {"150,80 350,230", "350,80 550,230", "550,80 750,230", "150,230 350,380", "350,230 550,380",
          "550,230 750,380"}},
        // Printable width 900: 900 / 200 + 1 = 5 across.
        {"-1 reaches past the printable area",
         0,
         0,
         2000,
         1500,
         -1,
         1,
         {"50,40 250,190", "250,40 450,190", "450,40 650,190", "650,40 850,190", "850,40 1050,190"}},
        {"-1 on another page's cell", 7, 0, 2000, 1500, -1, 1, {}},
        {"a fixed count on another page's cell is drawn",
         7,
         0,
         2000,
         1500,
         2,
         1,
         {"750,40 950,190", "950,40 1150,190"}},
        {"no width", 0, 0, 0, 1500, 3, 1, {}},
        {"no height", 0, 0, 2000, 0, -1, -1, {}},
        {"a negative count", 0, 0, 2000, 1500, -5, 1, {}},
        // Only what the page shows is drawn, however many are asked for: 5 x 10 tiles.
        {"two thousand million each way", 0, 0, 2000, 1500, 0x7FFFFFFF, 0x7FFFFFFF, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Page page;
        page.Group(c.column, c.row, {Picture(0, 0, c.width, c.height, false, c.repeatX, c.repeatY)});
        std::vector<std::string> tiles;
        for (const auto &line : page.Draw(1, "bitmap"))
            tiles.push_back(line.substr(9, line.size() - 9 - 7));
        // With two thousand million each way, only the count of tiles is checked, not their
        // places.
        if (c.repeatX == 0x7FFFFFFF)
            EXPECT_EQ(tiles.size(), 5u * 10u);
        else
            EXPECT_EQ(tiles, c.tiles);
    }
}

TEST(CanvasPictures, VisibleTilesAreCountedNotWalked)
{
    struct Case {
        std::int64_t start, size, count, from, to, first, end;
    };
    const std::vector<Case> cases{
        {0, 10, 5, 0, 100, 0, 5},
        {0, 10, 100, 25, 41, 2, 5},
        {-95, 10, 100, 0, 10, 9, 11},
        {50, 10, 3, 0, 50, 0, 0},
        {0, 10, 1LL << 40, 0, 30, 0, 3},
        {0, 0, 5, 0, 100, 0, 0},
        {100, 10, 5, 0, 100, 0, 0},
        {0, 10, 0, 0, 100, 0, 0},
        {-(1LL << 40), 7, 1LL << 41, -3, 4, 0, 0},
    };
    for (const auto &c : cases) {
        // first and end are a half-open range of tile indices that meet [from, to). With start 0,
        // size 10 and from 25 to 41, tiles 2 to 4 (20-30, 30-40, 40-50) meet it, so the range is 2
        // to 5. With start -95, tile 9 covers -5 to 5 and tile 10 covers 5 to 15, giving 9 to 11.
        const view::TileSpan span = view::VisibleTiles(c.start, c.size, c.count, c.from, c.to);
        SCOPED_TRACE(std::to_string(c.start) + " " + std::to_string(c.size) + " " + std::to_string(c.from));
        // Each case expected empty must give an empty range, whatever first index it reports.
        if (c.first == c.end && c.start != -(1LL << 40)) {
            EXPECT_EQ(span.first, span.end);
        } else if (c.start == -(1LL << 40)) {
            // Tiles from -2^40 step 7: those covering [-3, 4) are found without walking there.
            EXPECT_EQ(span.end - span.first, 2);
            // The first tile found starts at or before -3.
            EXPECT_LE(c.start + span.first * c.size, -3);
            // The tile after the range starts past 3, at 4 or later in integers, so the tiles
            // found reach the end of [-3, 4).
            EXPECT_GT(c.start + (span.end) * c.size, 3);
        } else {
            EXPECT_EQ(span.first, c.first);
            EXPECT_EQ(span.end, c.end);
        }
    }
}

TEST(CanvasShapes, AdjustValuesAreLimitedThenScaled)
{
    struct Case {
        int type, width, height, point;
        std::optional<int> adjust;
    };
    const std::vector<Case> cases{
        {34, 2000, 1000, 800, 10800},  // m = 1000, limited to 500
        {34, 2000, 1000, 300, 6400},   // 300 x 216 / 1000 x 100
        {82, 1000, 500, 2000, 21600},  // limited to Width
        {130, 1000, 500, 2000, 10800}, // to Width / 2
        {354, 1000, 500, 100, 4300},   // against Height: 100 x 216 / 500 = 43
        {1378, 1000, 500, 900, 10800}, // to Height / 2
        {258, 600, 900, 900, 21600},   // to m
        {2978, 1000, 1000, 900, 5400}, // to m / 4
        {18, 1000, 1000, 500, std::nullopt},
        {82, 0, 500, 10, 0},    // no width: limited to 0, never divided by 0
        {258, 0, 0, 10, 21600}, // no size: m is 1
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.type);
        // std::optional equals nullopt only when it is empty, so type 18 checks that no adjust
        // value is returned at all.
        EXPECT_EQ(view::CanvasShapeAdjust(c.type, c.width, c.height, c.point), c.adjust);
    }
}

TEST(CanvasLines, SegmentsSplitWhereTheLinesDiffer)
{
    struct Step {
        bool move;
        int arrow, style, weight;
    };
    struct Case {
        const char *what;
        std::vector<Step> steps;
        std::vector<int> firstPoints; // the closing segment's included
    };
    // firstPoint lists where each segment starts, with the last point's index added to close the
    // list. Five points with an arrow on the LineTo to point 2 give segments 0-1, 1-2 (the arrowed
    // line on its own) and 2-4, and then the closing 4.
    const std::vector<Case> cases{
        {"MoveTo with an arrow, three lines of one style",
         {{true, 0x11, 0, 0}, {false, 0, 1, 100}, {false, 0, 1, 100}, {false, 0, 1, 100}},
         {0, 1, 3}},
        {"one style throughout",
         {{true, 0, 0, 0}, {false, 0, 1, 100}, {false, 0, 1, 100}, {false, 0, 1, 100}},
         {0, 3}},
        {"the weight changes",
         {{true, 0, 0, 0}, {false, 0, 1, 100}, {false, 0, 1, 200}, {false, 0, 1, 200}},
         {0, 1, 3}},
        {"an arrowed line stands alone",
         {{true, 0, 0, 0}, {false, 0, 1, 100}, {false, 0x22, 1, 100}, {false, 0, 1, 100}, {false, 0, 1, 100}},
         {0, 1, 2, 4}},
        {"a LineTo first only starts the polyline", {{false, 0, 1, 100}, {false, 0, 1, 100}}, {0, 1}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        view::CanvasPolyline polyline;
        int x = 0;
        for (const auto &s : c.steps) {
            // An item is built for every step, but only LineTo reads it; MoveTo takes just the
            // point and the arrow.
            CanvasItem item = Point(view::kCanvasLineTo, 0, 0, s.arrow, s.style, s.weight);
            if (s.move)
                polyline.MoveTo({x, 0}, s.arrow);
            else
                polyline.LineTo({x, 0}, item);
            // Points sit 10 apart along x; only the order and the item fields matter here.
            x += 10;
        }
        std::vector<int> firsts;
        for (const auto &s : polyline.Segments())
            firsts.push_back(s.firstPoint);
        EXPECT_EQ(firsts, c.firstPoints);
    }
}

TEST(CanvasLines, AnArrowedFirstLineIsALineShapeAndTheRestOnePolyline)
{
    Page plain, arrowed;
    const auto lines = [](int arrow) {
        return std::vector<CanvasItem>{
            Point(view::kCanvasMoveTo, 0, 0, arrow), Point(view::kCanvasLineTo, 3000, 0),
            Point(view::kCanvasLineTo, 3000, 3000), Point(view::kCanvasLineTo, 0, 3000)};
    };
    plain.Group(0, 0, lines(0));
    // The same four points with an arrow value on the MoveTo, so the two listings differ only in
    // the first line.
    arrowed.Group(0, 0, lines(0x01 | 0x50));
    // The first line stops inside its arrowhead, whose tip is the MoveTo's point; the other
    // two are drawn as before.
    const std::vector<std::string> rest{"line 2: 350,40 350,340 #000000", "line 2: 350,340 50,340 #000000"};
    auto expected = rest;
    expected.insert(expected.begin(), "line 2: 50,40 350,40 #000000");
    EXPECT_EQ(plain.Draw(1), expected);
    expected = rest;
    expected.insert(expected.begin(), {"fill-polygon 4: 79,54 50,40 79,26 79,40 solid #000000",
                                       "line 2: 76,40 350,40 #000000"});
    EXPECT_EQ(arrowed.Draw(1), expected);
}

TEST(CanvasFills, AFillGoesToThePendingShapeElseToThePolyline)
{
    constexpr gdi::Colour kRed = gdi::RgbColour(255, 0, 0);
    // Keeps only the primitives that name red, which leaves out the black strokes.
    const auto redFills = [&](Page &page) {
        std::vector<std::string> red;
        for (const auto &line : page.Draw(1))
            if (line.find("#FF0000") != std::string::npos)
                red.push_back(line);
        return red;
    };
    {
        Page page;
        page.Group(0, 0,
                   {Point(view::kCanvasMoveTo, 0, 0), Point(view::kCanvasLineTo, 1000, 0),
                    Point(view::kCanvasLineTo, 1000, 1000), Point(view::kCanvasLineTo, 0, 1000),
                    FillColor(kRed)});
        const auto red = redFills(page);
        ASSERT_EQ(red.size(), 1u) << Join(page.Draw(1));
        // The canvas square from 0 to 1000 is 100 pixels, from A1's corner (50, 40) to (150, 140).
        EXPECT_NE(red[0].find("50,40 150,40 150,140 50,140"), std::string::npos) << red[0];
    }
    {
        Page page;
        page.Group(0, 0,
                   {Shape(18, 2000, 2000, 1000, 500), FillColor(kRed), Point(view::kCanvasMoveTo, 0, 0),
                    Point(view::kCanvasLineTo, 100, 100), FillColor(kRed)});
        // The shape is filled and drawn at once; the two-point polyline has no area to fill.
        const auto red = redFills(page);
        ASSERT_EQ(red.size(), 1u) << Join(page.Draw(1));
        // The shape at (250, 240) to (350, 290), the fill reaching under half its line.
        EXPECT_NE(red[0].find("249,239 351,239 351,291 249,291"), std::string::npos) << red[0];
    }
}

TEST(CanvasTexts, RunsAfterATextRectTakeItsAlignmentAndAMoveToDrawsThemFirst)
{
    constexpr gdi::Colour kBlue = gdi::RgbColour(0, 0, 255);
    const auto firstGlyphX = [&](int horizontal) {
        Page page;
        page.Group(0, 0,
                   {TextRect(0, 0, 5000, 500, horizontal),
                    Text(view::kCanvasTextOut2, RunStream("ab", kBlue)), Point(view::kCanvasMoveTo, 0, 0),
                    Point(view::kCanvasLineTo, 1000, 0)});
        const auto all = page.Draw(1);
        // glyphs ends as the index of the first glyph run; line ends as the index of the last line
        // or fill primitive.
        std::size_t glyphs = all.size(), line = 0;
        for (std::size_t i = 0; i < all.size(); ++i) {
            if (all[i].rfind("glyphs ", 0) == 0 && glyphs == all.size())
                glyphs = i;
            if (all[i].rfind("fill-rect ", 0) == 0 || all[i].rfind("fill-polygon ", 0) == 0 ||
                all[i].rfind("line ", 0) == 0)
                line = i;
        }
        // All the text must be drawn before any line, although the text's items came before the
        // MoveTo.
        EXPECT_LT(glyphs, line) << Join(all);
        const std::string &g = all.at(glyphs);
        const auto at = g.find('@');
        // stoi stops at the comma, so "@160,80" gives 160.
        return std::stoi(g.substr(at + 1));
    };
    // The two calls differ only in the rectangle's horizontal value, 21 or 23; the text must land
    // at the left or the right end of the rectangle.
    const int left = firstGlyphX(21), right = firstGlyphX(23);
    EXPECT_GE(left, 50);
    EXPECT_LT(left, 60);
    EXPECT_GT(right, 500); // the rectangle reaches from 50 to 550
}

TEST(CanvasTexts, PendingTextGrowsPastSixtyFourKilobytes)
{
    constexpr gdi::Colour kGreen = gdi::RgbColour(0, 128, 0);
    Page page;
    // Two runs of 40000 bytes each add up to 80000, past 65536; the green Z comes last. A glyph
    // listing that names green is the sign that the pending text kept all three runs.
    page.Group(0, 0,
               {TextRect(0, 0, 160000, 160000, 21),
                Text(view::kCanvasTextOut2, RunStream(std::string(40000, 'a'), 0, 1)),
                Text(view::kCanvasTextOut2, RunStream(std::string(40000, 'a'), 0, 1)),
                Text(view::kCanvasTextOut2, RunStream("Z", kGreen, 1))});
    bool green = false;
    for (const auto &line : page.Draw(1, "glyphs"))
        green = green || line.find("008000") != std::string::npos;
    EXPECT_TRUE(green);
}

TEST(CanvasItems, UnknownCodesDrawNothingAndDamageEndsTheGroup)
{
    CanvasItem unknown;
    unknown.code = 12;
    CanvasItem damaged; // code 0: the reader reports damage
    Page page;
    // Code 12 is skipped. The code-0 item makes the reader return false, so the picture after it,
    // which would start at 150, is never drawn.
    page.Group(0, 0, {unknown, Picture(0, 0, 400, 300, false), damaged, Picture(1000, 0, 400, 300, false)});
    EXPECT_EQ(page.Draw(1, "bitmap"), (std::vector<std::string>{"bitmap 0 50,40 90,70 smooth"}));
    // Without a reader nothing is read at all.
    page.view.canvasItems = nullptr;
    EXPECT_TRUE(page.Draw(1).empty());
}

TEST(CanvasItems, ATextOutIsDrawnAtItsPoint)
{
    Page page;
    // A TextOut item carries its own point; the canvas point (100, 200) becomes 10 and 20 pixels
    // past B2's corner.
    page.Group(1, 1, {Text(view::kCanvasTextOut, RunStream("x", gdi::RgbColour(0, 0, 255)), 100, 200)});
    const auto glyphs = page.Draw(1, "glyphs");
    ASSERT_EQ(glyphs.size(), 1u);
    // B2 is at (150, 60); the point (100, 200) is 10 and 20 pixels in.
    EXPECT_NE(glyphs[0].find("@160,80"), std::string::npos) << glyphs[0];
}

TEST(CanvasPhotographs, TheScreenDecodesAtTheSizeDrawn)
{
    const auto jpeg = MakeJpeg(640, 480);
    Page page;
    page.Group(0, 0,
               {Picture(0, 0, 800, 600, false, 1, 1,
                        std::make_shared<gdi::Picture>(gdi::Picture{gdi::PictureKind::Jpeg, jpeg}))});
    // 80 x 60 pixels drawn: the decoder's 1/8 step.
    gdi::Recorder recorder({0, 0, 1000, 1400});
    {
        gdi::Painter dc(recorder);
        page.view.DrawCanvasGroups(dc, nullptr, 1);
    }
    // This draws straight to the painter without SetDC.
    const std::string listing = recorder.Take().Listing();
    EXPECT_NE(listing.find("picture 0 80x60\n"), std::string::npos) << listing;
    // A damaged photograph draws nothing.
    auto broken = jpeg;
    // Half of a JPEG is not a picture that can be decoded.
    broken.resize(broken.size() / 2);
    Page damaged;
    damaged.Group(0, 0,
                  {Picture(0, 0, 800, 600, false, 1, 1,
                           std::make_shared<gdi::Picture>(gdi::Picture{gdi::PictureKind::Jpeg, broken}))});
    EXPECT_TRUE(damaged.Draw(1).empty());
}

TEST(CanvasPhotographs, PaperPlacesTheJpegBytesAtTheSourceSize)
{
    if (std::system("command -v pdfimages >/dev/null") != 0)
        GTEST_SKIP() << "poppler-utils is not installed";
    const TempFolder tmp;
    const std::string pdf = (tmp.path() / "photo.pdf").string();
    const auto jpeg = MakeJpeg(640, 480);
    auto broken = jpeg;
    // Cut by 200 bytes, the second photograph is damaged.
    broken.resize(broken.size() - 200);
    Page page;
    page.Group(0, 0,
               {Picture(0, 0, 8000, 6000, false, 2, 1,
                        std::make_shared<gdi::Picture>(gdi::Picture{gdi::PictureKind::Jpeg, jpeg})),
                Picture(0, 7000, 8000, 6000, false, 1, 1,
                        std::make_shared<gdi::Picture>(gdi::Picture{gdi::PictureKind::Jpeg, broken}))});
    // Starts the count from zero, so only decodes made while this page is written are counted.
    imaging::ResetDecodeCount();
    {
        // The page is 1000 x 1400 device pixels at 254 dpi, the same as Page's own grid.
        gdi::PdfDocument document(pdf, 254, 254);
        gdi::Painter dc(document.StartPage(1000, 1400));
        page.view.DrawCanvasGroups(dc, nullptr, 1);
        // Finish runs inside the scope, before pdfimages reads the file.
        ASSERT_TRUE(document.Finish());
    }
    // One strict look at each photograph, at its smallest scale; nothing decoded for drawing.
    EXPECT_EQ(imaging::DecodeCount(), 2u);
    const std::string list = CommandOutput("pdfimages -list '" + pdf + "'");
    std::istringstream rows(list);
    std::set<std::string> objects;
    int placed = 0;
    // pdfimages -list prints two header rows, whose type column reads "type" and a row of dashes,
    // so only real image rows pass the check.
    for (std::string row; std::getline(rows, row);) {
        std::istringstream fields(row);
        std::string pageNo, number, type, width, height, colour, comp, bpc, encoding, interp, object,
            generation, ppi;
        fields >> pageNo >> number >> type >> width >> height >> colour >> comp >> bpc >> encoding >>
            interp >> object >> generation >> ppi;
        if (type != "image")
            continue;
        ++placed;
        objects.insert(object);
        EXPECT_EQ(width + "x" + height, "640x480") << list;
        EXPECT_EQ(encoding, "jpeg") << list;
        // 640 pixels over 800 device pixels at 254 dpi.
        EXPECT_EQ(ppi, "203") << list;
    }
    // Two tiles of one photograph share its image; the damaged one is not there.
    EXPECT_EQ(placed, 2) << list;
    EXPECT_EQ(objects.size(), 1u) << list;
    std::ifstream in(pdf, std::ios::binary);
    const std::string file((std::istreambuf_iterator<char>(in)), {});
    // The photograph's exact bytes appear in the PDF, so it was placed as it came and not encoded
    // again.
    EXPECT_NE(file.find(std::string(jpeg.begin(), jpeg.end())), std::string::npos);
}

} // namespace
} // namespace KESMAR_UNITY_ID
