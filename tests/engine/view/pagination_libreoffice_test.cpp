// Pagination beside LibreOffice: books written by the engine with manual column and row breaks,
// both page orders, scales, landscape and several papers, laid out for the PDF print queue from
// what the engine reads back, and printed to PDF by LibreOffice (one run for all books). Each
// page of ours has a marker in its top-left cell; LibreOffice's PDF has as many pages, and its
// page n shows the marker of our page n and no other. Books without manual breaks show where
// LibreOffice breaks on its own: columns within one of ours, rows as their drawn heights differ. The ledger's
// template is a page per sheet in both.
#include "engine/view/RowFactors.h"
#include "engine/view/XlsView.h"
#include "engine/workbook/api/Workbook.h"

#include "platform/text/text.h"
#include "tests/engine/workbook/core_test_support.h"
#include "tests/support/LibreOffice.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestQueues.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <regex>
#include <set>

namespace KESMAR_UNITY_ID
{
namespace
{

struct SheetPlan {
    int orientation; // 2 portrait, 0 landscape
    int paper;
    int scale;
    int order; // 1 across then down, 0 down then across
    int columns;
    int width; // hundredths of a character
    std::vector<int> columnBreaks;
    int rows;
    double height; // points
    std::vector<int> rowBreaks;
};

struct BookPlan {
    const char *name;
    std::vector<SheetPlan> sheets;
};

// Every band fits its paper with room to spare, so the pages are the manual breaks' own and the
// fonts' differences cannot move them.
const BookPlan kBooks[] = {
    {"a",
     {{2, 9, 100, 0, 12, 1000, {4, 8}, 60, 15, {20, 40}}, {0, 9, 70, 1, 10, 1200, {3, 6}, 50, 15, {25}}}},
    {"b", {{2, 13, 150, 1, 9, 900, {3, 6}, 40, 15, {10, 20, 30}}}},
    {"c", {{0, 8, 100, 0, 16, 1000, {8}, 30, 18, {15}}, {2, 11, 50, 1, 6, 1500, {2, 4}, 30, 20, {10, 20}}}},
};

std::string Marker(const char *book, int sheet, int page)
{
    return book + std::to_string(sheet + 1) + (page < 9 ? "p0" : "p") + std::to_string(page + 1);
}

// Writes the book; markers go in the given cells (column, row, text).
void Write(const std::string &path, const BookPlan &plan,
           const std::vector<std::tuple<int, int, int, std::string>> &markers)
{
    const int b = CreateBookEntry(path.c_str(), int(plan.sheets.size()), 97);
    ASSERT_GE(b, 0);
    for (int s = 0; s < int(plan.sheets.size()); ++s) {
        const SheetPlan &sheet = plan.sheets[s];
        ASSERT_EQ(PutSheetNameEngine(b, s, ("Sheet" + std::to_string(s + 1)).c_str()), 0);
        ASSERT_EQ(PutColWidthEngine(b, s, 0, sheet.columns - 1, sheet.width), 0);
        for (int r = 0; r < sheet.rows; ++r)
            ASSERT_EQ(PutRowHeightEngine(b, s, r, sheet.height), 0);
        for (int c : sheet.columnBreaks)
            ASSERT_EQ(PutBreakEngine(b, s, 0, c, 0, 1), 0);
        for (int r : sheet.rowBreaks)
            ASSERT_EQ(PutBreakEngine(b, s, 1, 0, r, 1), 0);
        ASSERT_EQ(SetPageMode2Engine(b, s, sheet.orientation, sheet.scale, -2, -2, sheet.paper, -2, -2), 0);
        ASSERT_EQ(SetSheetModeEngine(b, s, -2, -2, -2, -2, -2, sheet.order), 0);
        // The last cell makes the used area the same with and without markers.
        ASSERT_EQ(PutCellString(b, s, sheet.columns - 1, sheet.rows - 1, "end"), 0);
        for (const auto &[ms, c, r, text] : markers) {
            if (ms == s && !(c == sheet.columns - 1 && r == sheet.rows - 1)) {
                ASSERT_EQ(PutCellString(b, s, c, r, text.c_str()), 0);
            }
        }
    }
    ASSERT_EQ(WriteBook(b), 0);
    FreeBook(b);
}

// What the sheet import will read back for layout: used area, sizes, breaks and page setup.
void ReadBack(int book, int s, view::ViewSheet &sheet)
{
    char name[65] = {};
    double size = 0;
    int colour = 0, style = 0, underline = 0;
    ASSERT_EQ(GetFontEngine(book, 0, name, sizeof name, &size, &colour, &style, &underline), 0);
    sheet.defaultFontName = name;
    sheet.defaultFontSize = size;
    int32_t orientation = 0, scale = 0, fitWidth = 0, fitHeight = 0, paper = 0, quality = 0, first = 0,
            fit = 0;
    ASSERT_EQ(GetPageMode2Engine(book, s, &orientation, &scale, &fitWidth, &fitHeight, &paper, &quality,
                                 &first, &fit),
              0);
    sheet.paperCode = paper;
    sheet.scale = scale;
    sheet.portrait = orientation;
    int16_t length = 0, width = 0;
    char form[65] = {};
    GetPaperSizeEngine(book, s, &length, &width, form);
    sheet.paperLength = length;
    sheet.paperWidth = width;
    sheet.paperName = form;
    EngineRect margins{};
    int16_t header = 0, footer = 0;
    ASSERT_EQ(GetMarginEngine(book, s, &margins, &header, &footer), 0);
    sheet.marginLeft = margins.left;
    sheet.marginTop = margins.top;
    sheet.marginRight = margins.right;
    sheet.marginBottom = margins.bottom;
    sheet.headerMargin = header * 10;
    sheet.footerMargin = footer * 10;
    int32_t columns = 0, rows = 0;
    ASSERT_EQ(GetMaxDataEngine(book, s, &columns, &rows), 0);
    for (int c = 0; c < columns; ++c)
        sheet.rawColumnWidths.push_back(GetColWidthEngine(book, s, c));
    for (int r = 0; r < rows; ++r)
        sheet.rawRowHeights.push_back(int(GetRowHeightEngine(book, s, r) * 100));
    GetColWidthEngine(book, -1, 0);
    GetRowHeightEngine(book, -1, 0);
    int32_t vertical = 0, horizontal = 0;
    ASSERT_EQ(GetBreakCntEngine(book, s, &vertical, &horizontal), 0);
    sheet.verticalBreaks.resize(std::size_t(vertical));
    sheet.horizontalBreaks.resize(std::size_t(horizontal));
    if (vertical > 0) {
        ASSERT_EQ(GetVBreakEngine(book, s, sheet.verticalBreaks.data(), vertical), 0);
    }
    if (horizontal > 0) {
        ASSERT_EQ(GetHBreakEngine(book, s, sheet.horizontalBreaks.data(), horizontal), 0);
    }
    int32_t grid = 0, bw = 0, draft = 0, headings = 0, comment = 0, order = 0, center = 0;
    ASSERT_EQ(GetSheetModeEngine(book, s, &grid, &bw, &draft, &headings, &comment, &order, &center), 0);
    sheet.pageOrder = order;
    sheet.centring = center;
}

// Books without manual breaks: a marker names every column in the first row and every row in
// the first column, so each page of the PDF tells where LibreOffice began its bands.
const BookPlan kAutomaticBooks[] = {
    {"d", {{2, 9, 100, 0, 30, 800, {}, 120, 15, {}}}},
    {"e", {{0, 13, 80, 1, 24, 1000, {}, 90, 18, {}}}},
};

// The book laid out for the PDF queue from what the engine reads back.
std::unique_ptr<view::XlsView> Layout(const std::string &path, view::PrinterAccess &printers)
{
    auto layout = std::make_unique<view::XlsView>();
    layout->printers = &printers;
    layout->printerName = "PDF";
    layout->hasPrinterSettings = print::CurrentSettings("PDF", layout->printerSettings);
    layout->printing = true;
    const int book = ReadBookEntry(path.c_str());
    EXPECT_GE(book, 0);
    char name[256];
    for (int s = 0; GetSheetNameEngine(book, s, name, sizeof name) == 0; ++s) {
        layout->sheets.push_back(std::make_unique<view::ViewSheet>());
        ReadBack(book, s, *layout->sheets.back());
        layout->currentSheet = layout->sheets.back().get();
    }
    FreeBook(book);
    layout->sheetCount = int(layout->sheets.size());
    layout->LayoutForPrinter();
    return layout;
}

// Each page's markers (pdftotext), in page order.
std::vector<std::vector<std::string>> PrintedMarkers(const std::string &pdf, const std::regex &pattern)
{
    bool ok = false;
    const std::string all = coretest::Run("pdftotext -layout '" + pdf + "' -", ok);
    std::vector<std::vector<std::string>> printed;
    for (std::size_t start = 0, ff; (ff = all.find('\f', start)) != std::string::npos; start = ff + 1) {
        const std::string page = all.substr(start, ff - start);
        printed.emplace_back();
        for (std::sregex_iterator m(page.begin(), page.end(), pattern), end; m != end; ++m)
            printed.back().push_back(m->str());
    }
    return printed;
}

struct BandStarts {
    std::vector<int> columns, rows;
    int rowFactor = 0; // of the sheet's standard font
};

std::string Both(const std::vector<int> &ours, const std::vector<int> &theirs)
{
    return ::testing::PrintToString(ours) + " and LibreOffice's " + ::testing::PrintToString(theirs);
}

// Columns are counted in digits of the standard font, which both measure alike to within a column.
void ExpectColumnsNear(const std::vector<int> &ours, const std::vector<int> &theirs, const char *book)
{
    ASSERT_EQ(ours.size(), theirs.size()) << book << ": " << Both(ours, theirs);
    for (std::size_t i = 0; i < ours.size(); ++i)
        EXPECT_LE(std::abs(ours[i] - theirs[i]), 1) << book << ": " << Both(ours, theirs);
}

// Rows differ on purpose: a row of h points is drawn rowFactor / 1704 of h high (1704 dots are
// 409 points at 300 dpi), as the original draws them, where LibreOffice draws h points. So a
// full band of ours holds LibreOffice's rows, or up to that ratio more (and one for rounding).
void ExpectRowsScaled(const std::vector<int> &ours, const std::vector<int> &theirs, int rowFactor,
                      const char *book)
{
    ASSERT_EQ(ours.size(), theirs.size()) << book << ": " << Both(ours, theirs);
    for (std::size_t i = 1; i < ours.size(); ++i) {
        const int mine = ours[i] - ours[i - 1], libre = theirs[i] - theirs[i - 1];
        EXPECT_GE(mine, libre) << book << ": " << Both(ours, theirs);
        EXPECT_LE(mine, libre * 1704 / rowFactor + 1) << book << ": " << Both(ours, theirs);
    }
}

TEST(PaginationLibreOffice, PagesAndTheirCellsMatchLibreOfficesPdf)
{
    if (std::system("command -v soffice >/dev/null 2>&1 && command -v pdftotext >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "LibreOffice or pdftotext is not installed";
    if (!QueueThere("PDF"))
        GTEST_SKIP() << "no cups-pdf queue";
    const TempFolder tmp;
    const auto &dir = tmp.path();
    const auto printers = view::NewPrintLayerAccess();
    auto pathOf = [&](const BookPlan &plan, const char *extension) {
        return (dir / (std::string(plan.name) + extension)).string();
    };

    // Markers go where our pages begin, so the books are written once more after the layout
    // (which does not look at cell contents).
    std::vector<std::vector<std::string>> expected; // per book, the marker of each page
    std::vector<std::string> files;
    for (const BookPlan &plan : kBooks) {
        Write(pathOf(plan, ".xls"), plan, {});
        const auto layout = Layout(pathOf(plan, ".xls"), *printers);
        std::vector<std::tuple<int, int, int, std::string>> markers;
        std::vector<std::string> pages;
        for (int p = 0; p < layout->totalPages; ++p) {
            const view::PageRef ref = *layout->pageList.At(p);
            const view::PageSpan span = *layout->sheets[ref.sheet]->pages.At(ref.page);
            pages.push_back(Marker(plan.name, ref.sheet, ref.page));
            markers.emplace_back(ref.sheet, span.firstColumn, span.firstRow, pages.back());
        }
        Write(pathOf(plan, ".xls"), plan, markers);
        expected.push_back(pages);
        files.push_back(std::string(plan.name) + ".xls");
    }
    std::vector<BandStarts> ourStarts;
    for (const BookPlan &plan : kAutomaticBooks) {
        std::vector<std::tuple<int, int, int, std::string>> markers;
        for (int c = 0; c < plan.sheets[0].columns; ++c)
            markers.emplace_back(0, c, 0, (c < 10 ? "c0" : "c") + std::to_string(c));
        for (int r = 1; r < plan.sheets[0].rows; ++r)
            markers.emplace_back(0, 0, r, (r < 10 ? "r00" : r < 100 ? "r0" : "r") + std::to_string(r));
        // LibreOffice leaves out empty pages.
        for (int c = 1; c < plan.sheets[0].columns; ++c)
            for (int r = 1; r < plan.sheets[0].rows; ++r)
                markers.emplace_back(0, c, r, "x");
        Write(pathOf(plan, ".xls"), plan, markers);
        const auto layout = Layout(pathOf(plan, ".xls"), *printers);
        std::set<int> columns, rows;
        for (int p = 0; p < layout->sheets[0]->pageCount; ++p) {
            columns.insert(layout->sheets[0]->pages.At(p)->firstColumn);
            rows.insert(layout->sheets[0]->pages.At(p)->firstRow);
        }
        const view::ViewSheet &sheet = *layout->sheets[0];
        ourStarts.push_back({{columns.begin(), columns.end()},
                             {rows.begin(), rows.end()},
                             view::LookupRowFactor(sheet.defaultFontName, int(sheet.defaultFontSize * 10))});
        files.push_back(std::string(plan.name) + ".xls");
    }

    // The photo ledger's template: one page per sheet.
    std::filesystem::copy_file(std::string(KESMAR_SOURCE_DIR) + "/main/printing/template/Morlake.xls",
                               dir / "ledger.xls");
    const auto ledger = Layout((dir / "ledger.xls").string(), *printers);
    ASSERT_GE(ledger->sheetCount, 2);
    for (int s = 0; s < ledger->sheetCount; ++s)
        EXPECT_EQ(ledger->sheets[s]->pageCount, 1) << "ledger sheet " << s + 1;
    files.push_back("ledger.xls");

    ASSERT_TRUE(ConvertWithLibreOffice(dir, files, "pdf", {.ipaFaces = false}));

    int agreed = 0;
    for (std::size_t b = 0; b < std::size(kBooks); ++b) {
        const auto printed = PrintedMarkers(pathOf(kBooks[b], ".pdf"), std::regex("[a-z][0-9]p[0-9][0-9]"));
        ASSERT_EQ(printed.size(), expected[b].size()) << "book " << kBooks[b].name;
        for (std::size_t p = 0; p < printed.size(); ++p) {
            const std::vector<std::string> want{expected[b][p]};
            EXPECT_EQ(printed[p], want) << "book " << kBooks[b].name << " page " << p + 1;
            agreed += printed[p] == want;
        }
    }
    int automatic = 0;
    for (std::size_t b = 0; b < std::size(kAutomaticBooks); ++b) {
        const auto printed =
            PrintedMarkers(pathOf(kAutomaticBooks[b], ".pdf"), std::regex("\\b(c[0-9]{2}|r[0-9]{3})\\b"));
        std::set<int> columns, rows;
        for (const auto &page : printed) {
            int column = -1, row = -1;
            for (const std::string &m : page) {
                const int n = std::stoi(m.substr(1));
                if (m[0] == 'c') {
                    column = column < 0 ? n : std::min(column, n);
                    row = 0; // the first row is on this page
                } else if (row != 0) {
                    row = row < 0 ? n : std::min(row, n);
                }
            }
            if (column >= 0)
                columns.insert(column);
            if (row >= 0)
                rows.insert(row);
        }
        const BandStarts theirs{{columns.begin(), columns.end()}, {rows.begin(), rows.end()}};
        EXPECT_EQ(printed.size(), ourStarts[b].columns.size() * ourStarts[b].rows.size())
            << "book " << kAutomaticBooks[b].name;
        ExpectColumnsNear(ourStarts[b].columns, theirs.columns, kAutomaticBooks[b].name);
        ExpectRowsScaled(ourStarts[b].rows, theirs.rows, ourStarts[b].rowFactor, kAutomaticBooks[b].name);
        automatic += int(printed.size());
    }
    EXPECT_EQ(PrintedMarkers((dir / "ledger.pdf").string(), std::regex("x")).size(),
              std::size_t(ledger->sheetCount))
        << "LibreOffice prints the ledger's sheets on a page each";
    std::printf(
        "pagination: %d pages of %zu books with manual breaks agree with LibreOffice; %d pages of %zu "
        "books break within one column of it, rows as their heights differ\n",
        agreed, std::size(kBooks), automatic, std::size(kAutomaticBooks));
}

} // namespace
} // namespace KESMAR_UNITY_ID
