// Pagination and the printer layout on printers the tests describe: pixels from the stored
// units, bands cut by the paper and by manual breaks, pages in both orders and within their
// ranges, OverFit, and the device's resolution and unprintable margins.
#include "engine/view/PageRange.h"
#include "engine/view/RowFactors.h"
#include "engine/view/XlsView.h"
#include "tests/engine/view/fake_printer.h"
#include "tests/engine/view/renderer_support.h"
#include "tests/engine/view/view_pages.h"

#include <gtest/gtest.h>

#include <numeric>

namespace KESMAR_UNITY_ID
{
namespace
{

using view::PageRef;
using view::PageSpan;
using view::ViewSheet;
using view::XlsView;

// Answers OverFit from a field the tests set, so one view can be laid out both ways; with it true,
// LayoutForPrinter shrinks an overwide band's columns instead of starting a new page.
class Owner final : public view::ViewOwner
{
  public:
    bool overFit = false;
    bool OverFit() override { return overFit; }
};

// Lays out a view on the display until UsePrinter hooks in the fake printer; until then, A4
// portrait is 793 by 1122 pixels.
struct Fixture : ::testing::Test {
    TenPixelDigits digits;
    FakePrinter printer;
    Owner owner;
    XlsView view;

    Fixture()
    {
        // With these metrics a column of 10 characters becomes 100 pixels at scale 100, which the
        // pixel counts in the tests rest on.
        view.fontMetrics = &digits;
        view.owner = &owner;
    }

    // A sheet of columns and rows in pixels (rows through the row factor at 96 dpi are only
    // approximate, so row tests use breaks or check the band rule itself).
    ViewSheet &AddSheet(std::vector<int> columnCharacters, int rows, int rawRowHeight = 1500)
    {
        auto sheet = std::make_unique<ViewSheet>();
        sheet->defaultFontName =
            "\x82\x6c\x82\x72 \x82\x6f\x83\x53\x83\x56\x83\x62\x83\x4e"; // ＭＳ Ｐゴシック
        // Raw widths are 256 per character, so {10, 3} stores 2560 and 768.
        for (int n : columnCharacters)
            sheet->rawColumnWidths.push_back(n * 256);
        // Raw heights are hundredths of a point, so the default 1500 is a row of 15 points.
        sheet->rawRowHeights.assign(rows, rawRowHeight);
        view.sheets.push_back(std::move(sheet));
        // The layout runs over sheetCount sheets, so it is kept equal to the number of sheets
        // after each add.
        view.sheetCount = int(view.sheets.size());
        return *view.sheets.back();
    }

    void DropSheets()
    {
        // currentSheet is cleared with the sheets so that it never points at a sheet that has been
        // freed.
        view.sheets.clear();
        view.currentSheet = nullptr;
    }

    void UsePrinter()
    {
        view.printers = &printer;
        // The ApplySheetSettings tests below pass the same "Test" name given here.
        view.hasPrinterSettings = true;
        view.printerName = "Test";
    }

    // Copies only the spans the layout kept for a sheet, in page order, up to its pageCount.
    std::vector<PageSpan> Pages(int sheet)
    {
        std::vector<PageSpan> spans;
        for (int i = 0; i < view.sheets[sheet]->pageCount; ++i)
            spans.push_back(*view.sheets[sheet]->pages.At(i));
        return spans;
    }
};

// A4 portrait on the display is 793 pixels wide and 1122 high.
TEST_F(Fixture, PagesRunInTheSheetsPageOrder)
{
    // Order 1 runs across then down and 0 runs down then across; with breaks at column 2 and row
    // 3, the four bands are the same and only their order changes.
    for (int order : {1, 0}) {
        DropSheets();
        ViewSheet &sheet = AddSheet({10, 10, 10, 10}, 6);
        sheet.verticalBreaks = {2};
        sheet.horizontalBreaks = {3};
        sheet.pageOrder = order;
        view.LayoutForPrinter();
        const PageSpan a{0, 0, 1, 2}, b{2, 0, 3, 2}, c{0, 3, 1, 5}, d{2, 3, 3, 5};
        if (order == 1)
            EXPECT_EQ(Pages(0), (std::vector<PageSpan>{a, b, c, d}));
        else
            EXPECT_EQ(Pages(0), (std::vector<PageSpan>{a, c, b, d}));
        EXPECT_EQ(view.totalPages, 4);
    }
}

// Seven columns of 100 pixels fill 700 of 793 pixels. The break at 0 adds no empty page, and the
// break at 9 cuts the second band short at columns 7 to 8.
TEST_F(Fixture, ColumnsBreakWhereTheyOverrunThePaperOrAtManualBreaks)
{
    // 793 pixels hold seven columns of 100 and not eight.
    ViewSheet &sheet = AddSheet(std::vector<int>(20, 10), 1);
    sheet.verticalBreaks = {0, 9};
    view.LayoutForPrinter();
    EXPECT_EQ(sheet.columnPixels[0], 100);
    EXPECT_EQ(Pages(0), (std::vector<PageSpan>{{0, 0, 6, 0}, {7, 0, 8, 0}, {9, 0, 15, 0}, {16, 0, 19, 0}}));
}

// Checks that each row band is greedy: its rows fit between the margins, and adding the next row
// would overrun them.
TEST_F(Fixture, RowBandsFillThePaperBetweenTheMargins)
{
    ViewSheet &sheet = AddSheet({10}, 200);
    sheet.marginTop = 20;
    sheet.marginBottom = 30;
    view.LayoutForPrinter();
    const int height = sheet.paperHeightPixels - sheet.marginTopPixels - sheet.marginBottomPixels;
    ASSERT_GT(sheet.pageCount, 2);
    for (int p = 0; p < sheet.pageCount; ++p) {
        const PageSpan span = *sheet.pages.At(p);
        const int used = std::accumulate(sheet.rowPixels.begin() + span.firstRow,
                                         sheet.rowPixels.begin() + span.lastRow + 1, 0);
        EXPECT_LE(used, height);
        if (span.lastRow + 1 < 200) {
            EXPECT_GT(used + sheet.rowPixels[span.lastRow + 1], height) << "page " << p + 1;
        }
    }
}

// At scale 50 the 100 and 30 pixel columns halve to 50 and 15. A left margin of 19 counts as 190
// against the header's 130, both at 96 per 254, giving 71 and 49 pixels.
TEST_F(Fixture, StoredUnitsBecomePixels)
{
    ViewSheet &sheet = AddSheet({10, 3}, 2, 1500);
    sheet.scale = 50;
    sheet.headerMargin = 130;
    sheet.marginLeft = 19;
    view.LayoutForPrinter();
    EXPECT_EQ(sheet.columnPixels, (std::vector<int>{50, 15}));
    // The row factor is given per 300 dpi, so it is scaled to 96 dpi. A 15 point row is that
    // factor times 15 over 409, truncated, and then halved by the scale.
    const int factor = view::LookupRowFactor(sheet.defaultFontName, 110) * 96 / 300;
    EXPECT_EQ(sheet.rowPixels[0], int(factor * 15.0 / 409.0) * 50 / 100);
    EXPECT_EQ(sheet.headerDistance, 130 * 96 / 254);
    EXPECT_EQ(sheet.marginLeftPixels, 190 * 96 / 254);
}

// Sheet 0's "2-3" keeps only its second and third column bands. The view's page list then numbers
// pages 0 to 2 across both sheets, so global page 2 is sheet 1's page 0.
TEST_F(Fixture, PageRangesKeepTheirSheetsOwnPages)
{
    ViewSheet &first = AddSheet({10, 10, 10, 10}, 1);
    first.verticalBreaks = {1, 2, 3};
    first.pageRangeText = "2-3";
    AddSheet({10}, 1).pageRangeText = "1-9999";
    view.LayoutForPrinter();
    EXPECT_EQ(Pages(0), (std::vector<PageSpan>{{1, 0, 1, 0}, {2, 0, 2, 0}}));
    ASSERT_EQ(view.totalPages, 3);
    EXPECT_EQ(*view.pageList.At(1), (PageRef{0, 1}));
    EXPECT_EQ(*view.pageList.At(2), (PageRef{1, 0}));
}

// A sheet used to its last column and row (IV65536) runs far past page 9999. With no page
// text, or the every-page text a host reads back, every page is kept and each corner's text is
// drawn on its page; a range of the host's own keeps its limit.
TEST(WholeSheetPagination, EveryPageMeansEveryPage)
{
    struct Case {
        const char *pageText;
        bool everyPage;
    } cases[] = {{"", true}, {view::kAllPages, true}, {"1-10000", false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string("page text \"") + c.pageText + "\"");
        // The raw book is handed to the view's unique_ptr on the next lines, which then owns and
        // frees it.
        auto *book = new viewtest::ScriptedBook;
        book->cells = {viewtest::Text(0, 0, "A1"), viewtest::Text(255, 0, "IV1"),
                       viewtest::Text(0, 65535, "A65536"), viewtest::Text(255, 65535, "IV65536")};
        XlsView view{std::unique_ptr<view::BookReader>(book)};
        // With no printer the sheet is laid out for the display.
        view.hasPrinterSettings = false;
        view.printers = nullptr;
        view.PrepareOutput(-1);
        view.ClearSheets();
        view.AddViewSheet("book.xls", "Sheet1", -1, c.pageText);
        view.FinishSheets();
        ASSERT_EQ(view.sheetCount, 1);
        ViewSheet &sheet = *view.sheets[0];
        // runningPage counts every page of the sheet whether kept or not, so it passes 10000 here.
        ASSERT_GT(view.runningPage, 10000);
        EXPECT_EQ(view.totalPages, c.everyPage ? view.runningPage : 10000);
        if (!c.everyPage)
            continue;
        const PageSpan last = *sheet.pages.At(sheet.pageCount - 1);
        EXPECT_EQ(std::make_pair(last.lastColumn, last.lastRow), std::make_pair(255, 65535));
        int corners = 0;
        for (int p = 1; p <= view.totalPages; ++p) {
            const PageSpan span = *sheet.pages.At(p - 1);
            // Skips each page that lies on neither a column edge nor a row edge; only the four
            // corner pages, which hold the four corner texts, are drawn.
            if ((span.firstColumn != 0 && span.lastColumn != 255) ||
                (span.firstRow != 0 && span.lastRow != 65535))
                continue;
            ++corners;
            // SelectPage counts from 1, while pages.At counts from 0.
            view.SelectPage(p);
            gdi::ImageSurface image(sheet.paperWidthPixels, sheet.paperHeightPixels);
            gdi::Painter dc(image.Target());
            EXPECT_TRUE(view.DrawPage(dc, nullptr));
            EXPECT_FALSE(renderer_test::Inked(image).empty())
                << "page " << p << " holds a corner and shows no text";
        }
        EXPECT_EQ(corners, 4);
    }
}

TEST_F(Fixture, AnEmptySheetHasOnePageOfNoCells)
{
    AddSheet({}, 0);
    view.LayoutForPrinter();
    // An empty sheet still has one page, with -1 as its last column and row, and it becomes the
    // current page.
    EXPECT_EQ(Pages(0), (std::vector<PageSpan>{{0, 0, -1, -1}}));
    EXPECT_EQ(view.currentPage, 1);
}

TEST_F(Fixture, TheCurrentPageStaysWithinTheNewTotal)
{
    // With no sheets a stale page 9 drops to 0; once one page exists it becomes 1.
    view.currentPage = 9;
    view.LayoutForPrinter();
    EXPECT_EQ(view.currentPage, 0);
    AddSheet({10}, 1).verticalBreaks = {};
    view.LayoutForPrinter();
    EXPECT_EQ(view.currentPage, 1);
}

// Twelve columns of 100 make 1200 pixels against 793, so each shrinks to 100 × 793 / 1200 = 66.
// The total of 792 loses at most one pixel per column to truncation.
TEST_F(Fixture, OverFitShrinksABandInsteadOfBreakingIt)
{
    owner.overFit = true;
    ViewSheet &sheet = AddSheet(std::vector<int>(12, 10), 1);
    view.LayoutForPrinter();
    ASSERT_EQ(Pages(0), (std::vector<PageSpan>{{0, 0, 11, 0}}));
    const int width = std::accumulate(sheet.columnPixels.begin(), sheet.columnPixels.end(), 0);
    EXPECT_LE(width, 793);
    EXPECT_GE(width, 793 - 12);
    EXPECT_EQ(sheet.columnPixels[0], 100 * 793 / 1200);

    // 150 each side is 566 pixels at 96 dpi, 1132 together, so no width is left and every column
    // becomes 0.
    sheet.marginLeft = sheet.marginRight = 150; // wider than the paper together
    view.LayoutForPrinter();
    EXPECT_EQ(sheet.columnPixels, std::vector<int>(12, 0)) << "no space shrinks to nothing, not below";
}

// A band's first column alone wider than the paper ends that band, except in the first band,
// which has no first column counted.
TEST_F(Fixture, OverFitEndsALaterBandAfterAnOverwideFirstColumn)
{
    // A 900 pixel first column in the first band does not end it, and the whole band is shrunk
    // onto one page.
    owner.overFit = true;
    AddSheet({90, 10, 10}, 1);
    view.LayoutForPrinter();
    EXPECT_EQ(Pages(0), (std::vector<PageSpan>{{0, 0, 2, 0}}));

    DropSheets();
    ViewSheet &sheet = AddSheet({10, 90, 10}, 1);
    sheet.verticalBreaks = {1};
    view.LayoutForPrinter();
    EXPECT_EQ(Pages(0), (std::vector<PageSpan>{{0, 0, 0, 0}, {1, 0, 1, 0}, {2, 0, 2, 0}}));
    // The overwide column gets a band to itself, shrunk to the paper's full 793 pixels.
    EXPECT_EQ(sheet.columnPixels[1], 793);
}

TEST_F(Fixture, APrinterGivesItsResolutionPapersAndUnprintableMargins)
{
    UsePrinter();
    // Landscape A4 is 2970 by 2100 tenths of a millimetre, which at 600 dpi gives 7015 by 4960.
    printer.facts = {600, 1200, 40, 80, 40, 90};
    printer.papers = {{13, "B5 (JIS)", 1820, 2570}, {9, "A4", 2100, 2970}};
    ViewSheet &sheet = AddSheet({10}, 1);
    sheet.paperCode = 9;
    sheet.portrait = 0;
    sheet.marginTop = 5;
    sheet.marginBottom = 3;
    sheet.footerMargin = 20;
    view.currentSheet = &sheet; // as the sheet import leaves it
    view.LayoutForPrinter();
    EXPECT_EQ(view.dpiY, 600) << "the preview lays out with square pixels";
    EXPECT_EQ(sheet.paperWidthPixels, 7015);
    EXPECT_EQ(sheet.paperHeightPixels, 4960);
    // The top margin's 50 gives 118. The bottom margin and the footer would give 70 and 47, but
    // both come out at 90, a value the printer's facts supply.
    EXPECT_EQ(sheet.marginTopPixels, 118);
    EXPECT_EQ(sheet.marginBottomPixels, 90);
    EXPECT_EQ(sheet.footerDistance, 90);
    // The sheet's portrait value 0 reaches the printer's settings as orientation 2.
    EXPECT_EQ(printer.seen.orientation, 2) << "settings follow the sheet before the printer is asked";
    EXPECT_EQ(view.paperCodes, (std::vector<int>{13, 9}));

    view.printing = true;
    // When printing, the vertical resolution is the printer's own 1200, so 2100 becomes 9921.
    view.LayoutForPrinter();
    EXPECT_EQ(view.dpiY, 1200);
    EXPECT_EQ(sheet.paperHeightPixels, 2100 * 1200 / 254);
}

TEST_F(Fixture, PapersThePrinterLacksAreA4)
{
    UsePrinter();
    // At 254 dpi pixels equal tenths of a millimetre, so the wanted sizes read directly. Code 13
    // takes the printer's own size. Code 8, which the printer lacks, and a user size of 256 with
    // no width both fall back to A4.
    printer.facts = {254, 254};
    printer.papers = {{13, "B5 (JIS)", 1820, 2570}};
    struct Case {
        int code, width, length, wantWidth, wantLength;
    };
    for (const Case c : {Case{13, 0, 0, 1820, 2570}, Case{8, 2970, 4200, 2100, 2970},
                         Case{256, 1000, 1480, 1000, 1480}, Case{256, 0, 1480, 2100, 2970}}) {
        DropSheets();
        ViewSheet &sheet = AddSheet({10}, 1);
        sheet.paperCode = c.code;
        sheet.paperWidth = c.width;
        sheet.paperLength = c.length;
        view.LayoutForPrinter();
        EXPECT_EQ(sheet.paperWidthPixels, c.wantWidth) << c.code;
        EXPECT_EQ(sheet.paperHeightPixels, c.wantLength) << c.code;
    }
}

TEST_F(Fixture, APrinterThatCannotBeUsedLeavesTheDisplay)
{
    UsePrinter();
    // A printer that cannot be used leaves the view at 96 dpi with no unprintable margin.
    printer.usable = false;
    printer.facts = {600, 600, 50, 50, 50, 50};
    AddSheet({10}, 1);
    view.LayoutForPrinter();
    EXPECT_EQ(view.dpiX, 96);
    EXPECT_EQ(view.unprintableTop, 0);
}

TEST_F(Fixture, SheetSettingsTakeThePaperOrientationAndTheViewsQuality)
{
    UsePrinter();
    ViewSheet &sheet = AddSheet({10}, 1);
    view.currentSheet = &sheet;
    view.printQuality = 600;
    view.colourMode = 1;
    view.duplex = 2;
    sheet.paperCode = 9;
    sheet.portrait = 0;
    print::PrinterSettings settings;
    settings.fields = print::kFieldFormName;
    view.ApplySheetSettings("Test", settings);
    EXPECT_EQ(settings.orientation, 2);
    EXPECT_EQ(settings.paperSize, 9);
    EXPECT_EQ(settings.fields, print::kFieldFormName | 0x1C0F) << "a driver that says nothing";
    EXPECT_EQ(settings.printQuality, 600);
    EXPECT_EQ(settings.color, 1);
    EXPECT_EQ(settings.duplex, 2);

    // Once the printer names its fields, only those remain set, and the form-name field set
    // earlier is dropped.
    printer.fields = print::kFieldOrientation | print::kFieldPaperSize;
    view.ApplySheetSettings("Test", settings);
    EXPECT_EQ(settings.fields, print::kFieldOrientation | print::kFieldPaperSize);
}

TEST_F(Fixture, AUserSizeIsKeptWithinThePrintersExtentsWhenItKnowsThem)
{
    UsePrinter();
    ViewSheet &sheet = AddSheet({10}, 1);
    view.currentSheet = &sheet;
    sheet.paperCode = 256;
    sheet.paperWidth = 50;
    sheet.paperLength = 5000;
    print::PrinterSettings settings;
    view.ApplySheetSettings("Test", settings);
    EXPECT_EQ(settings.paperWidth, 50) << "no extents: left as asked";
    EXPECT_EQ(settings.paperLength, 5000);
    EXPECT_EQ(settings.paperSize, 256);

    // With extents known, 50 and 5000 are clamped to 100 and 3560. The sheet's paper name then
    // becomes the form name and the paper code changes from 256.
    printer.extentsKnown = true;
    printer.minWidth = printer.minLength = 100;
    printer.maxWidth = 2160;
    printer.maxLength = 3560;
    sheet.paperName = "Photo";
    view.ApplySheetSettings("Test", settings);
    EXPECT_EQ(settings.paperWidth, 100);
    EXPECT_EQ(settings.paperLength, 3560);
    EXPECT_EQ(settings.formName, "Photo");
    EXPECT_EQ(settings.paperSize, 130);
}

TEST(ViewSheetSettings, NoSheetLeavesTheSettings)
{
    XlsView view;
    print::PrinterSettings settings;
    settings.paperSize = 13;
    // With no current sheet, neither the paper nor the fields change.
    view.ApplySheetSettings("", settings);
    EXPECT_EQ(settings.paperSize, 13);
    EXPECT_EQ(settings.fields, 0u);
}

TEST(PrintQuality, CodesArePinnedToTheQueuesResolutions)
{
    struct Case {
        int quality;
        std::vector<int> offered;
        int dpi;
    } const cases[] = {
        {-4, {600, 300, 1200}, 1200},
        {-3, {600, 300, 1200}, 600},
        {-3, {300, 600}, 300},
        {-2, {600, 300}, 300},
        {-1, {600, 300}, 300},
        {600, {300, 600}, 600},
        {500, {300, 600}, 600},
        {450, {300, 600}, 300},
        {360, {}, 360},
        {-4, {}, 300},
        {-4, {0, -1}, 300},
    };
    // A positive quality takes the nearest offered resolution: 500 goes to 600, and 450, equally
    // far from both, goes to 300. A positive quality with nothing offered is kept as asked, while
    // negative codes fall to 300, and offers of 0 or below are passed over.
    for (const Case &c : cases)
        EXPECT_EQ(view::ResolutionForQuality(c.quality, c.offered), c.dpi) << c.quality;
}

} // namespace
} // namespace KESMAR_UNITY_ID
