// The preview window, offscreen: zoom and its fits, paging, the painted page (white without
// sheets, desk, paper, hatch, margins), scrolling, the drag cursors and a paint that arrives
// while pages print.
#include "engine/view/PreviewWindow.h"
#include "tests/engine/view/fake_printer.h"
#include "tests/engine/view/view_pages.h"
#include "tests/support/MakeJpeg.h"
#include "tests/support/TempFolder.h"

#include <QApplication>
#include <QImage>
#include <QPaintEvent>
#include <QScrollBar>
#include <gtest/gtest.h>

#include <cstdlib>

namespace KESMAR_UNITY_ID
{
namespace
{

using view::PreviewWindow;
using view::ViewSheet;
using view::XlsView;

// Canvas chains served from memory: chain c's only item sits at position c.
class Chains final : public view::CanvasItemReader
{
  public:
    std::vector<view::CanvasItem> items;
    bool ReadCanvasItem(wb::FileStream &, std::int32_t &position, view::CanvasItem &item) override
    {
        item = items.at(std::size_t(position));
        position = -1;
        return true;
    }
};

QRgb Rgb(int r, int g, int b)
{
    return qRgb(r, g, b);
}

struct Preview : ::testing::Test {
    TenPixelDigits digits;
    FakePrinter printer;
    XlsView view;

    Preview()
    {
        view.fontMetrics = &digits;
        view.printers = &printer;
        view.hasPrinterSettings = true;
        view.printerName = "Test";
        view.PrepareOutput(-1);
    }

    // A sheet of `columns` columns of 10 characters and `rows` rows, margins of 20 mm; A4 unless
    // landscape. Cells of format 1 (a black fill) where `filled` says.
    ViewSheet &AddSheet(int columns, int rows, bool portrait = true,
                        std::vector<std::pair<int, int>> filled = {})
    {
        view.PrepareOutput(0);
        ViewSheet &sheet = *view.currentSheet;
        sheet.defaultFontName = "IPAGothic";
        sheet.portrait = portrait ? 1 : 0;
        sheet.marginLeft = sheet.marginTop = sheet.marginRight = sheet.marginBottom = 20;
        sheet.rawColumnWidths.assign(std::size_t(columns), 10 * 256);
        sheet.rawRowHeights.assign(std::size_t(rows), 1500);
        sheet.pageRangeText = "1-9999";
        XfAttr plain{}, black{};
        black.pattern = 1;
        black.patternColor = black.backColor = 8;
        *sheet.formatPositions.At(0) = view.AppendRecord(&plain, sizeof plain);
        *sheet.formatPositions.At(1) = view.AppendRecord(&black, sizeof black);
        sheet.formatCount = 1;
        for (auto [column, row] : filled) {
            const std::int32_t head[2] = {1, 0};
            *sheet.cells.At(sheet.cellCount++) =
                view::ViewCell{column, row, column, row, 0, 0, 0, 0, view.AppendRecord(head, sizeof head)};
        }
        return sheet;
    }

    void Layout(int dpi, int unprintable = 0)
    {
        printer.facts = {dpi, dpi, unprintable, unprintable, unprintable, unprintable};
        view.LayoutForPrinter();
        view.SelectPage(1);
    }
};

// The window sized so that its client area is exactly width x height.
void SizeClient(PreviewWindow &window, int width, int height)
{
    window.show();
    window.resize(width + 40, height + 40);
    const QSize client = window.ClientSize();
    window.resize(window.size() + QSize(width - client.width(), height - client.height()));
    ASSERT_EQ(window.ClientSize(), QSize(width, height));
}

QImage Grab(PreviewWindow &window)
{
    return window.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

int Count(const QImage &image, QRgb colour, QRect within = {})
{
    if (within.isNull())
        within = image.rect();
    int n = 0;
    for (int y = within.top(); y <= within.bottom(); ++y)
        for (int x = within.left(); x <= within.right(); ++x)
            n += (image.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF);
    return n;
}

TEST(PreviewZoomTable, FitsAndPercents)
{
    struct Case {
        int setting, clientWidth, clientHeight, paperWidth, paperHeight, dpi, effective, displayed;
    } cases[] = {
        // A4 portrait at 600 dpi in a 600 x 800 client.
        {-1, 600, 800, 4960, 7015, 600, 11, 68},
        {-2, 600, 800, 4960, 7015, 600, 12, 75},
        {-3, 600, 800, 4960, 7015, 600, 11, 68},
        // A percent is of the paper at 96 dpi; more than 600 is shown as 600.
        {800, 600, 800, 4960, 7015, 600, 128, 600},
        {100, 600, 800, 793, 1122, 96, 100, 100},
        // Nothing below 1.
        {0, 600, 800, 4960, 7015, 600, 1, 0},
        {-1, 10, 10, 4960, 7015, 600, 1, 6},
    };
    for (const Case &c : cases) {
        const view::PreviewZoom z =
            view::ZoomFor(c.setting, c.clientWidth, c.clientHeight, c.paperWidth, c.paperHeight, c.dpi);
        EXPECT_EQ(z.effective, c.effective) << c.setting << " " << c.clientWidth;
        EXPECT_EQ(z.displayed, c.displayed) << c.setting << " " << c.clientWidth;
    }
}

TEST_F(Preview, PageFitOnA4At600DpiCentresThePage)
{
    AddSheet(5, 5);
    Layout(600);
    ASSERT_EQ(view.currentSheet->paperWidthPixels, 4960);
    ASSERT_EQ(view.currentSheet->paperHeightPixels, 7015);
    PreviewWindow window(view);
    SizeClient(window, 600, 800);
    EXPECT_EQ(window.SetZoom(view::kZoomPageFit), 11);
    EXPECT_EQ(window.DisplayedZoom(), 68);
    EXPECT_EQ(view.effectiveZoom, 11);
    // 545 x 771 pixels of paper in the middle; nothing to scroll.
    EXPECT_EQ(window.PageOrigin(), QPoint((600 - 545) / 2, (800 - 771) / 2));
    EXPECT_FALSE(window.verticalScrollBar()->isEnabled());

    EXPECT_EQ(window.SetZoom(800), 128);
    EXPECT_EQ(window.DisplayedZoom(), 600);
    EXPECT_EQ(window.PageOrigin(), QPoint(0, 0));
    EXPECT_TRUE(window.verticalScrollBar()->isEnabled());
}

TEST_F(Preview, ResizingFollowsAFitButNotBeforeALayout)
{
    AddSheet(5, 5);
    PreviewWindow window(view);
    view.effectiveZoom = 100;
    view.zoomSetting = view::kZoomPageFit;
    SizeClient(window, 300, 400);
    EXPECT_EQ(view.effectiveZoom, 100); // not laid out yet: dpiX is 0

    Layout(96);
    window.SetZoom(view::kZoomPageFit);
    const int small = view.effectiveZoom;
    SizeClient(window, 600, 800);
    EXPECT_GT(view.effectiveZoom, small);
    EXPECT_EQ(view.effectiveZoom, std::min(600 * 100 / 793, 800 * 100 / 1122));
    // A percent stays as it is.
    window.SetZoom(100);
    SizeClient(window, 500, 500);
    EXPECT_EQ(view.effectiveZoom, 100);
}

// A portrait sheet and a landscape one, a page each, fitted into a 600 x 800 window.
struct TwoPapers : Preview {
    std::unique_ptr<PreviewWindow> window;
    TwoPapers()
    {
        AddSheet(5, 5);
        AddSheet(5, 5, false);
        Layout(96);
        window = std::make_unique<PreviewWindow>(view);
        SizeClient(*window, 600, 800);
        window->SetZoom(view::kZoomPageFit);
    }
};

TEST_F(TwoPapers, ShowPageClampsAndTheFitFollowsThePapers)
{
    PreviewWindow &window = *this->window;
    const int portrait = view.effectiveZoom;
    window.ShowPage(99);
    EXPECT_EQ(view.currentPage, 2);
    EXPECT_EQ(view.currentSheet, view.sheets[1].get());
    EXPECT_EQ(view.effectiveZoom, std::min(600 * 100 / 1122, 800 * 100 / 793));
    EXPECT_NE(view.effectiveZoom, portrait);
    window.ShowPage(0);
    EXPECT_EQ(view.currentPage, 1);
    EXPECT_EQ(view.effectiveZoom, portrait);
}

TEST_F(Preview, WhiteWithoutSheets)
{
    PreviewWindow window(view);
    SizeClient(window, 200, 150);
    window.SetZoom(view::kZoomPageFit);
    const QImage image = Grab(window);
    EXPECT_EQ(Count(image, Rgb(255, 255, 255)), 200 * 150);
    EXPECT_FALSE(window.horizontalScrollBar()->isEnabled());
}

// A4 at 96 dpi is 793 x 1122 pixels; margins of 20 mm are 75 pixels; an unprintable border of 10.
struct PaintedPage : Preview {
    PaintedPage()
    {
        AddSheet(3, 3, true, {{0, 0}});
        Layout(96, 10);
    }
};

TEST_F(PaintedPage, DeskPaperHatchAndMargins)
{
    PreviewWindow window(view);
    SizeClient(window, 900, 1200);
    window.SetZoom(100);
    const QPoint o = window.PageOrigin();
    ASSERT_EQ(o, QPoint((900 - 793) / 2, (1200 - 1122) / 2));
    const QImage image = Grab(window);
    // The desk round the paper.
    EXPECT_EQ(image.pixel(o.x() - 5, o.y() + 300) & 0xFFFFFF, Rgb(128, 128, 128) & 0xFFFFFF);
    EXPECT_EQ(image.pixel(o.x() + 400, o.y() + 1122 + 5) & 0xFFFFFF, Rgb(128, 128, 128) & 0xFFFFFF);
    // The filled cell A1 at the margins' corner, inside the printable area.
    EXPECT_EQ(image.pixel(o.x() + 80, o.y() + 80) & 0xFFFFFF, 0u);
    // Inside the printable area, away from the cell: plain paper.
    EXPECT_EQ(image.pixel(o.x() + 400, o.y() + 600) & 0xFFFFFF, Rgb(255, 255, 255) & 0xFFFFFF);
    // The hatch in each unprintable band, none inside.
    const QRect top(o.x(), o.y(), 793, 10), left(o.x(), o.y() + 20, 10, 1000);
    const QRect bottom(o.x(), o.y() + 1112, 793, 10), right(o.x() + 783, o.y() + 20, 10, 1000);
    for (const QRect &band : {top, left, bottom, right})
        EXPECT_GT(Count(image, Rgb(192, 192, 192), band), band.width() * band.height() / 8);
    EXPECT_EQ(Count(image, Rgb(192, 192, 192), QRect(o.x() + 11, o.y() + 11, 770, 1100)), 0);
    // The dotted margins: about half of each side's pixels, red.
    const QRect topLine(o.x() + 75, o.y() + 75, 793 - 150, 1);
    const QRect leftLine(o.x() + 75, o.y() + 80, 1, 1122 - 160);
    for (const QRect &line : {topLine, leftLine}) {
        const int red = Count(image, Rgb(255, 0, 0), line);
        const int length = std::max(line.width(), line.height());
        EXPECT_GT(red, length * 2 / 5);
        EXPECT_LT(red, length * 3 / 5);
    }

    window.SetShowUnprintable(0);
    window.SetShowMargins(0);
    const QImage plain = Grab(window);
    EXPECT_EQ(Count(plain, Rgb(192, 192, 192)), 0);
    EXPECT_EQ(Count(plain, Rgb(255, 0, 0)), 0);
    EXPECT_EQ(view.dspInvalidArea, 0);
    EXPECT_EQ(view.dspMarginArea, 0);
}

TEST_F(Preview, TheDisplayAsLayoutDeviceHasNothingToHatch)
{
    AddSheet(3, 3);
    Layout(96, 0);
    PreviewWindow window(view);
    SizeClient(window, 900, 1200);
    window.SetZoom(100);
    window.SetShowMargins(0);
    ASSERT_EQ(view.dspInvalidArea, 1);
    EXPECT_EQ(Count(Grab(window), Rgb(192, 192, 192)), 0);
}

TEST_F(PaintedPage, HatchStaysOnThePaperWhileScrolling)
{
    PreviewWindow window(view);
    SizeClient(window, 400, 300);
    window.SetZoom(200);
    window.SetShowMargins(0);
    const QImage before = Grab(window);
    for (int step : {3, 5, 8}) {
        window.ScrollStep(Qt::Horizontal, view::kScrollThumbTrack, step);
        window.ScrollStep(Qt::Vertical, view::kScrollThumbTrack, step + 1);
        const QImage after = Grab(window);
        // The top band at 200 % is 20 pixels high: the same paper pixels, moved.
        for (int y = 0; y < 18 - step; ++y)
            for (int x = 0; x < 300; ++x)
                ASSERT_EQ(after.pixel(x, y), before.pixel(x + step, y + step + 1))
                    << step << " " << x << "," << y;
    }
}

TEST_F(PaintedPage, ScrollStepMovesByTheCodesAndAnswersTheDistance)
{
    PreviewWindow window(view);
    SizeClient(window, 600, 800);
    window.SetZoom(100);
    // 1122 pixels of paper, 800 visible: the page is 801, the last position 322.
    QScrollBar *bar = window.verticalScrollBar();
    ASSERT_EQ(bar->pageStep(), 801);
    ASSERT_EQ(bar->maximum(), 1122 - 801 + 1);
    struct Case {
        int from, code, position, expected;
    } cases[] = {
        {0, view::kScrollLineDown, 0, 80},      {100, view::kScrollLineUp, 0, 20},
        {0, view::kScrollLineUp, 0, 0},         {0, view::kScrollPageDown, 0, 322},
        {300, view::kScrollPageUp, 0, 0},       {0, view::kScrollThumbTrack, 250, 250},
        {0, view::kScrollThumbTrack, 999, 322}, {200, view::kScrollTop, 0, 0},
        {0, view::kScrollBottom, 0, 322},       {200, 4, 50, 200},
        {322, view::kScrollLineDown, 0, 322},
    };
    for (const Case &c : cases) {
        window.ScrollStep(Qt::Vertical, view::kScrollThumbTrack, c.from);
        ASSERT_EQ(bar->value(), c.from);
        EXPECT_EQ(window.ScrollStep(Qt::Vertical, c.code, c.position), c.from - c.expected)
            << c.from << " code " << c.code;
        EXPECT_EQ(bar->value(), c.expected);
    }
}

// The regions the viewport is asked to paint.
class PaintRegions final : public QObject
{
  public:
    std::vector<QRegion> seen;
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            seen.push_back(static_cast<QPaintEvent *>(event)->region());
        return false;
    }
};

TEST_F(PaintedPage, ScrollingMovesThePixelsAndPaintsTheUncoveredStrip)
{
    PreviewWindow window(view);
    SizeClient(window, 600, 800);
    window.SetZoom(100);
    PaintRegions regions;
    window.viewport()->installEventFilter(&regions);
    QApplication::processEvents();
    regions.seen.clear();
    window.Scroll(Qt::Vertical, view::kScrollLineDown, 0);
    QApplication::processEvents();
    ASSERT_FALSE(regions.seen.empty());
    EXPECT_EQ(regions.seen.back(), QRegion(0, 800 - 80, 600, 80));
    // Up again: the strip at the top.
    regions.seen.clear();
    window.Scroll(Qt::Vertical, view::kScrollLineUp, 0);
    QApplication::processEvents();
    ASSERT_FALSE(regions.seen.empty());
    EXPECT_EQ(regions.seen.back(), QRegion(0, 0, 600, 80));
    // At the top nothing moves and nothing is painted.
    regions.seen.clear();
    window.Scroll(Qt::Vertical, view::kScrollLineUp, 0);
    QApplication::processEvents();
    EXPECT_TRUE(regions.seen.empty());
}

TEST_F(PaintedPage, ZoomKeepsThePlaceScrolledTo)
{
    PreviewWindow window(view);
    SizeClient(window, 400, 300);
    window.SetZoom(100);
    window.ScrollStep(Qt::Vertical, view::kScrollThumbTrack, 300);
    window.SetZoom(200);
    EXPECT_EQ(window.ScrollPosition().y(), 600);
}

TEST(PreviewCursors, DirectionOfThePointerPicksTheArrow)
{
    struct Case {
        int dx, dy, index;
    } cases[] = {
        {0, -50, 0},   {50, -50, 1},  {50, 0, 2},    {50, 50, 3},   {0, 50, 4},
        {-50, 50, 5},  {-50, 0, 6},   {-50, -50, 7}, {-1, -100, 0}, {0, 0, 3}, // the centre counts as 1, 1
        {100, -41, 2}, {100, -42, 1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(view::DragCursorIndex(c.dx, c.dy), c.index) << c.dx << "," << c.dy;
}

TEST(PreviewCursors, EachArrowPointsItsWay)
{
    for (int k = 0; k < view::kDragCursorCount; ++k) {
        const QCursor cursor = view::DragCursor(k);
        EXPECT_EQ(cursor.hotSpot(), QPoint(15, 15));
        const QImage mask = cursor.mask().toImage();
        ASSERT_EQ(mask.size(), QSize(32, 32));
        if (k == view::kFourWayCursor)
            continue;
        // The shown pixel farthest from the hot spot is the arrow's tip.
        QPoint tip(0, 0);
        const auto far = [](QPoint p) { return p.x() * p.x() + p.y() * p.y(); };
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x)
                if (mask.pixelIndex(x, y) != 0 && far(QPoint(x - 15, y - 15)) > far(tip))
                    tip = QPoint(x - 15, y - 15);
        EXPECT_EQ(view::DragCursorIndex(tip.x(), tip.y()), k);
    }
}

TEST_F(PaintedPage, DraggingScrollsTowardThePointer)
{
    PreviewWindow window(view);
    SizeClient(window, 600, 400);
    window.SetZoom(200);
    EXPECT_EQ(window.CursorIndex(), view::kFourWayCursor);
    window.StartDrag();
    EXPECT_TRUE(window.Dragging());
    // Right of the centre, inside: a twentieth of the offset.
    window.DragTick({500, 200});
    EXPECT_EQ(window.CursorIndex(), 2);
    EXPECT_EQ(window.ScrollPosition(), QPoint(10, 0));
    // Outside the window: a tenth.
    window.DragTick({700, 200});
    EXPECT_EQ(window.ScrollPosition(), QPoint(50, 0));
    // Up and left stops at 0.
    window.DragTick({0, 0});
    EXPECT_EQ(window.CursorIndex(), 7);
    EXPECT_EQ(window.ScrollPosition(), QPoint(20, 0));
    window.EndDrag();
    EXPECT_FALSE(window.Dragging());
    EXPECT_EQ(window.CursorIndex(), view::kFourWayCursor);
    // The four-way arrow is the page's; the scroll bars keep the system's cursor.
    EXPECT_EQ(window.viewport()->cursor().shape(), Qt::BitmapCursor);
    EXPECT_EQ(window.viewport()->cursor().hotSpot(), QPoint(15, 15));
    EXPECT_EQ(window.verticalScrollBar()->cursor().shape(), Qt::ArrowCursor);
}

TEST_F(TwoPapers, RelayoutWithRepaintShowsThePageAgainAndRefits)
{
    window->ShowPage(2);
    const int landscape = view.effectiveZoom;
    // The second sheet turns portrait: the same page, fitted anew.
    view.sheets[1]->portrait = 1;
    view.LayoutForPrinter(true);
    EXPECT_EQ(view.currentPage, 2);
    EXPECT_EQ(view.currentSheet, view.sheets[1].get());
    EXPECT_NE(view.effectiveZoom, landscape);
    EXPECT_EQ(view.effectiveZoom, std::min(600 * 100 / 793, 800 * 100 / 1122));
}

// A paint while pages print: the printing sheet's page is the second (landscape) sheet's at
// 100 %, the preview shows the first sheet's page, whose cell A1 is black.
TEST_F(Preview, PaintWhilePrintingShowsThePreviewAndKeepsThePrintState)
{
    AddSheet(3, 3, true, {{0, 0}});
    AddSheet(3, 3, false);
    Layout(96);
    PreviewWindow window(view);
    SizeClient(window, 800, 800);
    window.SetZoom(50);
    window.SetShowMargins(0);

    // Printing starts: the preview's state is kept and the second page prints.
    view.SavePreviewState();
    view.printing = true;
    view.noMessagePumping = false;
    gdi::ImageSurface paper(1200, 900);
    gdi::Painter printerDC(paper.Target());
    view.printerDC = &printerDC;
    view.effectiveZoom = 100;
    view.SelectPage(2);
    view.PrepareDraw(printerDC, true);
    view.renderer.SetDC(printerDC);
    view.renderer.SetScale(100);
    ViewSheet &printingSheet = *view.currentSheet;
    const XlsView::SheetGeometry geometry = XlsView::GeometryOf(printingSheet);
    const int rendererScale = view.renderer.scale;
    // The printer's layout moved the first sheet's margins: the preview still shows its own.
    ViewSheet &previewSheet = *view.sheets[0];
    previewSheet.marginLeftPixels += 200;
    previewSheet.marginTopPixels += 200;
    const XlsView::SheetGeometry printersFirstSheet = XlsView::GeometryOf(previewSheet);

    const QImage image = Grab(window);
    const QPoint o = window.PageOrigin();
    EXPECT_EQ(o, QPoint((800 - 396) / 2, (800 - 561) / 2));
    EXPECT_EQ(image.pixel(o.x() + 40, o.y() + 40) & 0xFFFFFF, 0u); // A1 at 50 %
    EXPECT_EQ(image.pixel(o.x() + 200, o.y() + 300) & 0xFFFFFF, Rgb(255, 255, 255) & 0xFFFFFF);

    EXPECT_TRUE(view.printing);
    EXPECT_FALSE(view.noMessagePumping);
    EXPECT_EQ(view.currentPage, 2);
    EXPECT_EQ(view.currentSheet, &printingSheet);
    EXPECT_EQ(view.effectiveZoom, 100);
    EXPECT_FALSE(view.needsPreparing);
    EXPECT_EQ(view.renderer.CurrentDC(), &printerDC);
    EXPECT_EQ(view.renderer.scale, rendererScale);
    EXPECT_TRUE(geometry == XlsView::GeometryOf(printingSheet));
    EXPECT_TRUE(printersFirstSheet == XlsView::GeometryOf(previewSheet));

    // A page selected for the printer and not yet prepared stays to be prepared, centring and all.
    view.needsPreparing = true;
    printingSheet.centringOffsetX = 33;
    Grab(window);
    EXPECT_TRUE(view.needsPreparing);
    EXPECT_EQ(printingSheet.centringOffsetX, 33);

    // Zoom and page changes meanwhile land in the preview's saved state.
    window.SetZoom(100);
    EXPECT_EQ(view.effectiveZoom, 100);
    EXPECT_EQ(view.savedPreview.effectiveZoom, 100);
    window.ShowPage(2);
    EXPECT_EQ(view.savedPreview.currentPage, 2);
    EXPECT_EQ(view.currentPage, 2);
    window.ShowPage(1);
    EXPECT_EQ(view.savedPreview.currentPage, 1);
    EXPECT_EQ(view.currentSheet, &printingSheet);
    EXPECT_EQ(view.renderer.CurrentDC(), &printerDC);
    view.renderer.HandBackDC(nullptr);
    view.printerDC = nullptr;
}

TEST_F(Preview, APagesPhotographsAreDecodedOnceWhileItIsShown)
{
    // Three pages of one sheet, a photograph anchored on the first.
    ViewSheet &sheet = AddSheet(3, 150);
    Chains chains;
    view::CanvasItem photo;
    photo.code = view::kCanvasDraw;
    photo.width = 4000, photo.height = 3000; // 40 x 30 mm
    photo.picture = std::make_shared<gdi::Picture>(gdi::Picture{gdi::PictureKind::Jpeg, MakeJpeg(640, 480)});
    chains.items.push_back(photo);
    view.canvasItems = &chains;
    *sheet.canvasGroups.At(0) = view::CanvasGroup{view::kCanvasDraw, 0, 0, 0};
    Layout(96);
    ASSERT_GE(view.totalPages, 2);
    PreviewWindow window(view);
    SizeClient(window, 600, 800);
    window.SetZoom(view::kZoomPageFit);

    const QImage first = Grab(window);
    // A scrolled strip or a repaint of the same page: the decode is the one kept.
    Grab(window);
    window.viewport()->repaint(0, 0, 600, 40);
    EXPECT_EQ(view.decodedPhotos.Count(), 1u);
    // Another zoom decodes for its size, in place of the other.
    window.SetZoom(100);
    Grab(window);
    EXPECT_EQ(view.decodedPhotos.Count(), 1u);
    // Another page lets the first page's photograph go.
    window.ShowPage(2);
    Grab(window);
    EXPECT_EQ(view.decodedPhotos.Count(), 0u);
    // The photograph is on the first page.
    window.ShowPage(1);
    window.SetZoom(view::kZoomPageFit);
    EXPECT_EQ(Grab(window), first);
    const QPoint o = window.PageOrigin();
    const int z = view.effectiveZoom;
    const QRgb inside = first.pixel(o.x() + (75 + 20) * z / 100, o.y() + (75 + 20) * z / 100);
    EXPECT_NE(inside & 0xFFFFFF, 0xFFFFFFu);
    view.canvasItems = nullptr;
}

// Paper and screen drawn at the same zoom share no photograph: paper's is the JPEG bytes alone.
TEST_F(Preview, PaperAndScreenAtOneZoomKeepTheirOwnPhotographs)
{
    ViewSheet &sheet = AddSheet(3, 3);
    Chains chains;
    view::CanvasItem photo;
    photo.code = view::kCanvasDraw;
    photo.width = 4000, photo.height = 3000;
    photo.picture = std::make_shared<gdi::Picture>(gdi::Picture{gdi::PictureKind::Jpeg, MakeJpeg(640, 480)});
    chains.items.push_back(photo);
    view.canvasItems = &chains;
    *sheet.canvasGroups.At(0) = view::CanvasGroup{view::kCanvasDraw, 0, 0, 0};
    Layout(96);
    PreviewWindow window(view);
    SizeClient(window, 900, 1200);
    window.SetZoom(100);
    window.SetShowMargins(0);
    const TempFolder tmp;
    for (int round = 0; round < 2; ++round) {
        // Printed at 100 %: the same page and zoom as the preview's.
        gdi::PdfDocument pdf((tmp.path() / "page.pdf").string(), 96, 96);
        gdi::Painter paper(
            pdf.StartPage(view.currentSheet->paperWidthPixels, view.currentSheet->paperHeightPixels));
        view.needsPreparing = true;
        view.DrawPage(paper, nullptr);
        ASSERT_TRUE(pdf.Finish());
        // The photograph (40 x 30 mm at the margins' corner) is on the screen.
        const QImage shown = Grab(window);
        const QPoint o = window.PageOrigin();
        EXPECT_NE(shown.pixel(o.x() + 75 + 60, o.y() + 75 + 40) & 0xFFFFFF, 0xFFFFFFu) << round;
    }
    view.canvasItems = nullptr;
}

// The preview at page fit, hatch and margins off, beside poppler's rendering of the same page
// from the PDF our paper backend writes: the screen and the paper come from one drawing code.
// Run offscreen and, by its own test entry, under Xvfb.
TEST(PreviewAgainstPoppler, PageFitLooksLikeThePaper)
{
    if (std::system("command -v pdftoppm >/dev/null") != 0)
        GTEST_SKIP() << "poppler-utils is not installed";
    auto *book = new viewtest::ScriptedBook;
    // No borders: a border is so many device pixels wide on every device (GDI's pens), so on the
    // screen it is as dark as on paper at 600 dpi it is thin, by design.
    XfAttr ruled{};
    XfAttr shaded = ruled;
    shaded.pattern = 1;
    shaded.patternColor = shaded.backColor = 22;
    book->formats.push_back(ruled);
    book->formats.push_back(shaded);
    book->fonts[0].points = 20;
    book->columnWidth = 12 * 256;
    book->rowHeight = 30;
    book->header = "&C&\"IPAGothic\"&16Ledger &P / &N";
    for (int row = 0; row < 24; ++row)
        for (int column = 0; column < 4; ++column)
            book->cells.push_back(
                row % 6 == 0 ? viewtest::Text(column, row, "Block " + std::to_string(row / 6), 2)
                             : viewtest::Text(column, row, "Item " + std::to_string(row * 4 + column), 1));
    XlsView view{std::unique_ptr<view::BookReader>(book)};
    FakePrinter printer;
    printer.facts = {600, 600, 0, 0, 0, 0};
    view.printers = &printer;
    view.hasPrinterSettings = true;
    view.printerName = "Test";
    Chains chains;
    view::CanvasItem photo;
    photo.code = view::kCanvasDraw;
    photo.x = 500, photo.y = 500, photo.width = 6000, photo.height = 4500;
    photo.picture = std::make_shared<gdi::Picture>(gdi::Picture{gdi::PictureKind::Jpeg, MakeJpeg(800, 600)});
    chains.items.push_back(photo);
    view.canvasItems = &chains;
    view.PrepareOutput(-1);
    view.ClearSheets();
    view.AddViewSheet("book.xls", "Sheet1", -1, "");
    view.FinishSheets();
    ASSERT_GE(view.totalPages, 1);
    *view.sheets[0]->canvasGroups.At(0) = view::CanvasGroup{view::kCanvasDraw, 1, 8, 0};
    view.SelectPage(1);

    PreviewWindow window(view);
    SizeClient(window, 700, 1000);
    window.SetShowUnprintable(0);
    window.SetShowMargins(0);
    window.SetZoom(view::kZoomPageFit);
    const QPoint o = window.PageOrigin();
    const ViewSheet &sheet = *view.currentSheet;
    const int z = view.effectiveZoom;
    const QSize size(sheet.paperWidthPixels * z / 100, sheet.paperHeightPixels * z / 100);
    const QImage shown = Grab(window).copy(QRect(o, size));

    const TempFolder tmp;
    const std::string pdf = (tmp.path() / "page.pdf").string();
    {
        gdi::PdfDocument document(pdf, view.dpiX, view.dpiY);
        gdi::Painter dc(document.StartPage(sheet.paperWidthPixels, sheet.paperHeightPixels));
        // Paper is drawn at 100 %, as printing draws it.
        view.effectiveZoom = 100;
        view.needsPreparing = true;
        view.DrawHeadFoot(dc);
        view.DrawPage(dc, nullptr);
        ASSERT_TRUE(document.Finish());
    }
    const std::string png = (tmp.path() / "poppler").string();
    ASSERT_EQ(std::system(("pdftoppm -png -singlefile -scale-to-x " + std::to_string(size.width()) +
                           " -scale-to-y " + std::to_string(size.height()) + " '" + pdf + "' '" + png + "'")
                              .c_str()),
              0);
    const QImage paper = QImage(QString::fromStdString(png + ".png")).convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(paper.size(), size);

    // Mean difference per channel of the two pictures averaged over cells of 4 x 4 pixels, at the
    // best of the nine placements one pixel apart (the screen puts a line or a glyph on the
    // pixel its place rounds down to, poppler smooths it over its neighbours), and that of a
    // blank page for scale.
    const auto meanDifference = [&](const QImage &a) {
        constexpr int k = 4;
        double best = 1e9;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                double sum = 0;
                int cells = 0;
                for (int y = 1; y + k + 1 <= size.height(); y += k)
                    for (int x = 1; x + k + 1 <= size.width(); x += k) {
                        int d[3] = {0, 0, 0};
                        for (int j = 0; j < k; ++j)
                            for (int i = 0; i < k; ++i) {
                                const QRgb p = a.pixel(x + i + dx, y + j + dy), q = paper.pixel(x + i, y + j);
                                d[0] += qRed(p) - qRed(q);
                                d[1] += qGreen(p) - qGreen(q);
                                d[2] += qBlue(p) - qBlue(q);
                            }
                        sum += (std::abs(d[0]) + std::abs(d[1]) + std::abs(d[2])) / double(k * k);
                        ++cells;
                    }
                best = std::min(best, sum / (3.0 * cells));
            }
        return best;
    };
    QImage blank(size, QImage::Format_RGB32);
    blank.fill(Qt::white);
    const double ours = meanDifference(shown), none = meanDifference(blank);
    // PREVIEW_KEEP_IMAGES=folder keeps both pictures for a look.
    if (const char *keep = std::getenv("PREVIEW_KEEP_IMAGES")) {
        shown.save(QString(keep) + "/shown.png");
        paper.save(QString(keep) + "/paper.png");
    }
    EXPECT_GT(none, 8.0) << "the page should carry ink";
    EXPECT_LT(ours, 4.0) << "blank " << none;
    EXPECT_LT(ours, none / 6) << "blank " << none;
    view.canvasItems = nullptr;
}

} // namespace
} // namespace KESMAR_UNITY_ID
