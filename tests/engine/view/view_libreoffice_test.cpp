// Whole pages beside LibreOffice: books the engine writes (borders, fills, merges, alignments,
// wrap, overflow, breaks, centring, scale, landscape), the report template and a template
// LibreOffice made (autoshapes, a text box), made PDF by
// LibreOffice and by tools/xlsview, both rasterised by pdftoppm at 100 dpi in grey. The page
// counts agree; each page, blurred by about a millimetre, differs from LibreOffice's in few
// pixels; headers and footers read the same. A page over the limit leaves both pictures and their
// difference in the test's output folder. And every corpus book's first sheet is read and drawn.
#include "engine/control/viewer/ControlView.h"
#include "engine/view/XlsView.h"
#include "engine/workbook/api/CellFormats.h"
#include "engine/workbook/api/CellValues.h"
#include "engine/workbook/api/ColumnsRows.h"
#include "engine/workbook/api/PageSetup.h"
#include "engine/workbook/api/Workbook.h"
#include "platform/text/text.h"
#include "tests/engine/view/renderer_support.h"
#include "tests/support/CommandOutput.h"
#include "tests/support/GreyPages.h"
#include "tests/support/LibreOffice.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace KESMAR_UNITY_ID
{
namespace
{

namespace fs = std::filesystem;

// The page is compared in bands of this many pixels, each allowed to move up or down by up to
// kDrift pixels (5 % of an A4 page at 100 dpi). The view lays rows out with the row-height
// factors of the sheet's font, as Excel prints them, where LibreOffice prints the stored points:
// lower rows drift by a few per cent of the page, which a band's shift absorbs.
constexpr int kBand = 64;
constexpr int kDrift = 60;
// The share of LibreOffice's inked pixels (after the blur) that ours may miss or add. Both sides
// draw the same cells with the same faces, but two text engines place glyphs differently within
// a cell (kerning, hinting, the baseline), draw dashes in their own rhythm, and rows that drift
// within a band do not all land on one shift; on these pages that leaves up to about an eighth of
// the ink. A blank page misses all of it, a page drawn a centimetre aside about half.
constexpr double kLimit = 0.2;

XfRequest Request()
{
    XfRequest r;
    ResetXfRequest(&r);
    return r;
}

// The engine's book of page features, one sheet each.
void WriteFeatureBook(const std::string &path)
{
    const int b = CreateBookEntry(path.c_str(), 3, 97);
    ASSERT_GE(b, 0);

    // Borders, fills, a merged title, alignments, wrap and an overflowing text.
    ASSERT_EQ(PutSheetNameEngine(b, 0, "Cells"), 0);
    ASSERT_EQ(PutColWidthEngine(b, 0, 0, 5, 1400), 0);
    ASSERT_EQ(PutCellString(b, 0, 0, 0, text::toCp932("工事写真台帳 title").c_str()), 0);
    XfRequest merge = Request();
    merge.merge = 1;
    merge.hAlign = 2;
    ASSERT_EQ(ApplyXfToRange(b, 0, 0, 0, 3, 1, &merge), 0);
    ASSERT_EQ(PutBoxOutline(b, 0, 0, 0, 3, 1, 2 | 8 << 8), 0);
    for (int r = 3; r < 30; ++r)
        for (int c = 0; c < 6; ++c)
            ASSERT_EQ(PutCellString(b, 0, c, r, ("r" + std::to_string(r) + "c" + std::to_string(c)).c_str()),
                      0);
    ASSERT_EQ(PutBoxLattice(b, 0, 0, 3, 5, 29, 1 | 8 << 8), 0);
    XfRequest fill = Request();
    fill.backColor = 22;
    ASSERT_EQ(ApplyXfToRange(b, 0, 0, 5, 5, 5, &fill), 0);
    for (int h = 1; h <= 3; ++h) {
        XfRequest align = Request();
        align.hAlign = std::int16_t(h);
        ASSERT_EQ(ApplyXfToRange(b, 0, h - 1, 7, h - 1, 7, &align), 0);
    }
    ASSERT_EQ(PutCellString(b, 0, 0, 32, "a long text that runs on over the empty cells beside it"), 0);
    ASSERT_EQ(PutCellString(b, 0, 4, 32, "stop"), 0);
    ASSERT_EQ(PutCellString(b, 0, 0, 34, "wrapped text in a cell of its own width, over lines"), 0);
    XfRequest wrap = Request();
    wrap.wrap = 1;
    ASSERT_EQ(ApplyXfToRange(b, 0, 0, 34, 0, 34, &wrap), 0);
    ASSERT_EQ(PutRowHeightEngine(b, 0, 34, 60), 0);
    ASSERT_EQ(SetHeaderFooterEngine(b, 0, "left head", "Page &P of &N", nullptr, 0), 0);
    ASSERT_EQ(SetHeaderFooterEngine(b, 0, nullptr, nullptr, "foot &A", 1), 0);

    // Landscape at 70 % with a column break.
    ASSERT_EQ(PutSheetNameEngine(b, 1, "Wide"), 0);
    for (int r = 0; r < 12; ++r)
        for (int c = 0; c < 14; ++c)
            ASSERT_EQ(PutCellDouble(b, 1, c, r, r * 100 + c + 0.5), 0);
    ASSERT_EQ(PutBoxLattice(b, 1, 0, 0, 13, 11, 1 | 8 << 8), 0);
    ASSERT_EQ(PutBreakEngine(b, 1, 0, 8, 0, 1), 0);
    ASSERT_EQ(SetPageMode2Engine(b, 1, 0, 70, -2, -2, 9, -2, -2), 0);

    // A small table centred both ways.
    ASSERT_EQ(PutSheetNameEngine(b, 2, "Centred"), 0);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 3; ++c)
            ASSERT_EQ(PutCellString(b, 2, c, r, "centre"), 0);
    ASSERT_EQ(PutBoxLattice(b, 2, 0, 0, 2, 3, 2 | 8 << 8), 0);
    ASSERT_EQ(SetPrintCenterEngine(b, 2, 3), 0);

    ASSERT_EQ(WriteBook(b), 0);
    FreeBook(b);
}

struct Book {
    std::string name;
    std::string source; // copied in, or empty for the feature book
    // A LibreOffice document from which LibreOffice makes the book; LibreOffice's PDF is then
    // the source's own. LibreOffice reads the text box insets it wrote into the book back as
    // thousands of inches and draws no text in it, so its print of its own book is no measure.
    bool madeByLibreOffice = false;
};

class ViewPagesLibreOffice : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        if (!LibreOfficeInstalled() ||
            std::system("command -v pdftoppm >/dev/null && command -v pdftotext >/dev/null") != 0)
            GTEST_SKIP() << "LibreOffice or poppler is not installed";
        ASSERT_TRUE(fs::exists(xlsview)) << xlsview;
        fs::remove_all(kept);
    }

    // One book printed by LibreOffice and by xlsview, page beside page.
    void ComparePages(const Book &book)
    {
        SCOPED_TRACE(book.name);
        const TempFolder tmp;
        const fs::path dir = tmp.path();
        const fs::path path = dir / book.name;
        if (book.source.empty()) {
            WriteFeatureBook(path.string());
        } else if (book.madeByLibreOffice) {
            const fs::path source = dir / fs::path(book.source).filename();
            fs::copy_file(book.source, source);
            ASSERT_TRUE(ConvertWithLibreOffice(dir, {source.filename().string()}, "xls"));
            ASSERT_TRUE(fs::exists(path));
        } else {
            fs::copy_file(book.source, path);
        }
        ASSERT_TRUE(ConvertWithLibreOffice(
            dir, {book.madeByLibreOffice ? fs::path(book.source).filename().string() : book.name}));
        const fs::path theirs = path.parent_path() / (path.stem().string() + ".pdf");
        ASSERT_TRUE(fs::exists(theirs));
        const fs::path ours = dir / "ours.pdf";
        ASSERT_EQ(
            std::system(("'" + xlsview + "' --pdf '" + ours.string() + "' '" + path.string() + "' >/dev/null")
                            .c_str()),
            0);

        const auto ourPages = Rasterise(ours, "ours");
        const auto theirPages = Rasterise(theirs, "theirs");
        ASSERT_FALSE(ourPages.empty());
        ASSERT_EQ(ourPages.size(), theirPages.size());
        for (std::size_t p = 0; p < ourPages.size(); ++p) {
            Grey a, b, difference;
            ASSERT_TRUE(ReadPgm(ourPages[p], a));
            ASSERT_TRUE(ReadPgm(theirPages[p], b));
            // Paper sizes in whole device pixels may round a pixel apart.
            ASSERT_LE(std::abs(a.width - b.width), 2) << "page " << p + 1;
            ASSERT_LE(std::abs(a.height - b.height), 2) << "page " << p + 1;
            Crop(a, std::min(a.width, b.width), std::min(a.height, b.height));
            Crop(b, a.width, a.height);
            const double share = CompareInk(a, b, difference, kBand, kDrift);
            // The measure must tell a page from nothing: a blank page differs from LibreOffice's
            // far beyond the limit.
            Grey blank = b, unused;
            std::fill(blank.pixels.begin(), blank.pixels.end(), 255);
            const double blankShare = CompareInk(blank, b, unused, kBand, kDrift);
            std::printf("%s page %zu: %.4f of the ink differs (a blank page: %.4f)\n", book.name.c_str(),
                        p + 1, share, blankShare);
            EXPECT_GT(blankShare, 3 * kLimit) << "page " << p + 1;
            Grey aside = a;
            for (int y = 0; y < a.height; ++y)
                for (int x = 0; x < a.width; ++x)
                    aside.pixels[std::size_t(y) * std::size_t(a.width) + std::size_t(x)] =
                        x >= 40 ? a.At(x - 40, y) : 255;
            const double asideShare = CompareInk(aside, b, unused, kBand, kDrift);
            std::printf("  drawn a centimetre aside: %.4f\n", asideShare);
            EXPECT_GT(asideShare, kLimit) << "page " << p + 1;
            EXPECT_LT(share, kLimit) << "page " << p + 1;
            if (share >= kLimit || std::getenv("KESMAR_KEEP_PAGES")) {
                fs::create_directories(kept);
                const std::string stem = path.stem().string() + "-" + std::to_string(p + 1);
                fs::copy_file(ourPages[p], kept / (stem + "-ours.pgm"), fs::copy_options::overwrite_existing);
                fs::copy_file(theirPages[p], kept / (stem + "-theirs.pgm"),
                              fs::copy_options::overwrite_existing);
                WritePgm(kept / (stem + "-difference.pgm"), difference);
            }
        }

        // Headers and footers: every line LibreOffice prints above and below the cells we print too.
        const std::string ourText = CommandOutput("pdftotext -layout '" + ours.string() + "' -");
        const std::string theirText = CommandOutput("pdftotext -layout '" + theirs.string() + "' -");
        if (book.source.empty())
            for (const char *expected : {"left head", "Page 1 of 5", "Page 2 of 5", "foot Cells"}) {
                EXPECT_NE(theirText.find(expected), std::string::npos) << expected << "\n" << theirText;
                EXPECT_NE(ourText.find(expected), std::string::npos) << expected << "\n" << ourText;
            }
        // LibreOffice's book: its header and footer, the text box's lines, and the row whose
        // number LibreOffice formats with a format record of its own named General.
        if (book.madeByLibreOffice) {
            for (const char *expected : {"Ledger", "Page 1", "Site photographs, first floor",
                                         "Checked by the site office", "Work record"}) {
                EXPECT_NE(theirText.find(expected), std::string::npos) << expected << "\n" << theirText;
                EXPECT_NE(ourText.find(expected), std::string::npos) << expected << "\n" << ourText;
            }
            const auto rowWords = [](const std::string &text) {
                std::istringstream lines(text);
                for (std::string line; std::getline(lines, line);)
                    if (line.find("North") != std::string::npos) {
                        std::istringstream words(line);
                        return std::vector<std::string>(std::istream_iterator<std::string>(words), {});
                    }
                return std::vector<std::string>{};
            };
            const std::vector<std::string> row = {"4", "May", "North", "Frame", "6"};
            EXPECT_EQ(rowWords(theirText), row) << theirText;
            EXPECT_EQ(rowWords(ourText), row) << ourText;
        }
    }

    const std::string xlsview = std::string(KESMAR_BINARY_DIR) + "/tools/xlsview/xlsview";
    const fs::path kept = fs::path(KESMAR_BINARY_DIR) / "Testing" / "view-pages" /
                          ::testing::UnitTest::GetInstance()->current_test_info()->name();
};

TEST_F(ViewPagesLibreOffice, PagesMatchLibreOfficesPdf)
{
    ComparePages({"features.xls", ""});
    ComparePages({"Morlake.xls", std::string(KESMAR_SOURCE_DIR) + "/main/printing/template/Morlake.xls"});
}

// Its own test: three runs of LibreOffice take their time under the sanitizers.
TEST_F(ViewPagesLibreOffice, TemplateMadeByLibreOfficeMatchesItsSource)
{
    ComparePages({"drawn_template.xls",
                  std::string(KESMAR_SOURCE_DIR) + "/tests/engine/view/data/drawn_template.fods", true});
}

// Every corpus book's first sheet read back and drawn: nothing may crash, hang or fail silently.
TEST(ViewCorpus, FirstSheetOfEveryBookIsDrawn)
{
    const fs::path corpus = fs::path(KESMAR_CORPUS_DIR) / "xls";
    if (!fs::exists(corpus))
        GTEST_SKIP() << "no corpus at " << corpus;
    int books = 0, read = 0, pages = 0, whole = 0;
    for (const auto &entry : fs::recursive_directory_iterator(corpus)) {
        if (!entry.is_regular_file() || entry.path().extension() != ".xls")
            continue;
        ++books;
        const int b = ReadBookEntry(entry.path().c_str());
        char name[256] = {};
        const bool named = b >= 0 && GetSheetNameEngine(b, 0, name, sizeof name) == 0;
        if (b >= 0)
            FreeBook(b);
        if (!named)
            continue;
        view::XlsView view(sheltra::NewFacadeBookReader());
        view.hasPrinterSettings = false;
        view.printers = nullptr;
        view.PrepareOutput(-1);
        view.ClearSheets();
        view.AddViewSheet(entry.path().string(), name, -1, "");
        view.FinishSheets();
        if (view.sheetCount == 0)
            continue;
        ++read;
        // The first page of each book, drawn small: enough to walk every cell and object on it.
        if (view.totalPages > 0) {
            view.SelectPage(1);
            view.effectiveZoom = 25;
            gdi::ImageSurface image(400, 600);
            gdi::Painter dc(image.Target());
            const bool drawn = view.DrawHeadFoot(dc) && view.DrawPage(dc, nullptr);
            ++pages;
            whole += drawn ? 1 : 0;
            EXPECT_TRUE(drawn) << entry.path();
        }
        EXPECT_TRUE(view.PictureFileSound()) << entry.path();
    }
    std::printf("corpus: %d books, %d first sheets read, %d pages drawn, %d whole\n", books, read, pages,
                whole);
    EXPECT_GT(read, 0);
}

// Books whose merged areas run past their pages' last rows (29982.xls: A149:A152 and A153:A168,
// wrapped text centred in them, over the footer band) or last columns (43493.xls: "Cases" over
// I9:Q9; Basic_Expense_Template_2011.xls: D3:Q3 on its sheet EmailXpenC), every sheet: no page's
// cells ink the margins, where the header and footer are, beyond the half of a thick border (3
// pixels at 96 dpi) that lies over the edge of the printed cells, nor the paper's side margins.
TEST(ViewCorpus, CellsStayOutOfTheHeaderAndFooterBands)
{
    for (const char *name : {"29982.xls", "43493.xls", "Basic_Expense_Template_2011.xls"}) {
        SCOPED_TRACE(name);
        const fs::path book = fs::path(KESMAR_CORPUS_DIR) / "xls" / "poi" / name;
        if (!fs::exists(book))
            GTEST_SKIP() << "no corpus book " << book;
        std::vector<std::string> sheets;
        const int b = ReadBookEntry(book.c_str());
        ASSERT_GE(b, 0);
        for (char sheet[256] = {}; GetSheetNameEngine(b, int(sheets.size()), sheet, sizeof sheet) == 0;)
            sheets.push_back(sheet);
        FreeBook(b);
        ASSERT_FALSE(sheets.empty());
        view::XlsView view(sheltra::NewFacadeBookReader());
        view.hasPrinterSettings = false;
        view.printers = nullptr;
        view.PrepareOutput(-1);
        view.ClearSheets();
        for (const std::string &sheet : sheets)
            view.AddViewSheet(book.string(), sheet, -1, "");
        view.FinishSheets();
        ASSERT_GT(view.totalPages, 1);
        for (int page = 1; page <= view.totalPages; ++page) {
            view.SelectPage(page);
            const view::ViewSheet &sheet = *view.currentSheet;
            gdi::ImageSurface image(sheet.paperWidthPixels, sheet.paperHeightPixels);
            gdi::Painter dc(image.Target());
            EXPECT_TRUE(view.DrawPage(dc, nullptr)) << "page " << page;
            constexpr int kHalfBorder = 3;
            const int below = sheet.paperHeightPixels - sheet.marginBottomPixels + kHalfBorder;
            const int right = sheet.paperWidthPixels - sheet.marginRightPixels + kHalfBorder;
            EXPECT_EQ(renderer_test::Inked(image, 0, 0, -1, sheet.marginTopPixels - kHalfBorder).size(), 0u)
                << "page " << page;
            EXPECT_EQ(renderer_test::Inked(image, 0, below).size(), 0u) << "page " << page;
            EXPECT_EQ(renderer_test::Inked(image, 0, 0, sheet.marginLeftPixels - kHalfBorder).size(), 0u)
                << "page " << page;
            EXPECT_EQ(renderer_test::Inked(image, right, 0).size(), 0u) << "page " << page;
        }
    }
}

} // namespace
} // namespace KESMAR_UNITY_ID
