// The view's page model: output pages read back into sheets, their formats, fonts and texts in
// the picture file, and what the view answers about them.
#include "engine/control/viewer/ControlView.h"
#include "engine/view/DisplayText.h"
#include "engine/workbook/api/CellFormats.h"
#include "engine/workbook/api/CellValues.h"
#include "engine/workbook/api/PageSetup.h"
#include "engine/workbook/api/Workbook.h"
#include "platform/text/text.h"
#include "tests/engine/view/renderer_support.h"
#include "tests/engine/view/view_pages.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

namespace KESMAR_UNITY_ID
{
namespace
{

using namespace viewtest;
using view::XlsView;

// A view reading the scripted book, with a fresh picture file and one page begun.
struct ScriptedView {
    // Raw pointer to the scripted book, which the view owns once it is constructed; tests use it
    // to script what is read and to check the reads and closes counters. It is declared before
    // view, so it is set before view is built from it.
    ScriptedBook *book;
    XlsView view;
    // The same book object goes into the view's unique_ptr, so book stays valid exactly as long as
    // view does and must never be deleted here.
    ScriptedView() : book(new ScriptedBook), view(std::unique_ptr<view::BookReader>(book))
    {
        // Printer fields are set before PrepareOutput runs, so the output begun below sees no
        // printer settings.
        view.hasPrinterSettings = false;
        view.printers = nullptr;
        // As NewOutputReplacesThePictureFile shows, this creates a new, empty picture file and
        // leaves the view with no sheets; every later Import writes into that file.
        view.PrepareOutput(-1);
    }
    // An empty pageRange is what the view turns into every page, "1-9999", as
    // EmptyPageRangeReadsAsEveryPage checks.
    view::ViewSheet &Import(const std::string &pageRange = "")
    {
        // Clearing first makes the sheet added next the one at index 0, so a test may call Import
        // several times on one view and always get the latest import.
        view.ClearSheets();
        // Index -1 asks for the sheet by its name, as the by-name cases of
        // SheetsAddedByNameAndByIndex show.
        view.AddViewSheet("book.xls", "Sheet1", -1, pageRange);
        return *view.sheets.at(0);
    }
    // Copies each of the sheet's first cellCount cells by value, in stored order, so a test can
    // compare spans and positions without holding the sheet's cell store.
    std::vector<view::ViewCell> Cells(view::ViewSheet &sheet)
    {
        std::vector<view::ViewCell> cells;
        for (int i = 0; i < sheet.cellCount; ++i)
            cells.push_back(*sheet.cells.At(i));
        return cells;
    }
};

// A stored header or footer always opens with a section code. Text without one gets "&C" in front:
// "abc" becomes "&Cabc", "" becomes "&C", and "&P" becomes "&C&P" because "&P" is not a section;
// "&L" and "&R…" stay as read.
TEST(ViewImport, HeaderAndFooterBeginWithASection)
{
    struct Case {
        std::string read, stored;
    } cases[] = {{"abc", "&Cabc"}, {"&Rpage &P", "&Rpage &P"}, {"", "&C"}, {"&L", "&L"}, {"&P", "&C&P"}};
    for (const Case &c : cases) {
        // A fresh view for each case, so no scripted value or picture file is carried into the
        // next case.
        ScriptedView v;
        v.book->header = c.read;
        v.book->footer = c.read;
        view::ViewSheet &sheet = v.Import();
        EXPECT_EQ(sheet.headerText, c.stored) << c.read;
        EXPECT_EQ(sheet.footerText, c.stored) << c.read;
    }
}

// Scales from 10 to 400 are kept and any other value reads as 100: 9, 5 and -3 fall below the
// range and 401 lies above it, while the edges 10 and 400 are kept.
TEST(ViewImport, PrintScaleOutsideItsRangeReadsAsWhole)
{
    const std::pair<int, int> cases[] = {{5, 100},   {9, 100},   {10, 10}, {85, 85},
                                         {400, 400}, {401, 100}, {-3, 100}};
    for (auto [read, kept] : cases) {
        ScriptedView v;
        v.book->scale = read;
        EXPECT_EQ(v.Import().scale, kept) << read;
    }
}

TEST(ViewImport, EmptyPageRangeReadsAsEveryPage)
{
    ScriptedView v;
    EXPECT_EQ(v.Import("").pageRangeText, "1-9999");
    // Reuses the same view; the second Import clears the first sheet, so an explicit range passes
    // through unchanged.
    EXPECT_EQ(v.Import("2-3").pageRangeText, "2-3");
}

TEST(ViewImport, AutomaticFontColourIsStoredAsBlack)
{
    ScriptedView v;
    // Adds font 1 to the book's font 0; only its expected colour, 10, is relied on below.
    v.book->fonts.push_back({"IPAMincho", 14, 10, 1, 1});
    view::ViewSheet &sheet = v.Import();
    ASSERT_EQ(sheet.fontPositions.size(), 3u); // one more than the book's last font
    // Font 0 must read back as 64 and font 1 as 10.
    for (auto [index, colour] : {std::pair{0, 64}, std::pair{1, 10}}) {
        std::int32_t length = 0;
        // Each font record starts with a 4-byte length; the colour is read 4 + length + 8 bytes
        // into the record, past the length, the bytes it counts and 8 more bytes.
        ASSERT_TRUE(v.view.ReadRecord(sheet.fontPositions[std::size_t(index)], &length, 4));
        std::int32_t stored = 0;
        ASSERT_TRUE(v.view.ReadRecord(sheet.fontPositions[std::size_t(index)] + 4 + length + 8, &stored, 4));
        EXPECT_EQ(stored, colour) << index;
    }
}

// With hAlign 7 or 8, trailing blanks are cut ("ab  " shows "ab"); with hAlign 1 they stay. Number
// formats shape numbers (1.5 under "0.00" shows "1.50") and dates, and the book's date system
// moves 35064 from 12/31/95 to 1/1/00.
TEST(ViewImport, CellTextsAsTheFormatShowsThem)
{
    struct Case {
        view::CellRead cell;
        int hAlign;
        std::string numberFormat, shown;
        int dateMode = 0; // the book's date system
    } cases[] = {
        {Number(0, 0, 1.5), 0, "0.00",
         "\x01"
         "1.50"},
        {Text(0, 0, "ab  "), 7, "", "ab"},
        {Text(0, 0, "ab \x81\x40"), 8, "", "ab"},
        {Text(0, 0, "ab  "), 1, "", "ab  "},
        {Text(0, 0, "ab  "), 7, "@",
         "\x02"
         "ab"},
        // The second byte of a double-byte character is not a blank's.
        {Text(0, 0, "\x82\x81\x40"), 7, "", "\x82\x81\x40"},
        {Blank(0, 0), 0, "", ""},
        // A date of a book that counts from 1904.
        {Number(0, 0, 35064), 0, "m/d/yy",
         "\x01"
         "12/31/95"},
        {Number(0, 0, 35064), 0, "m/d/yy",
         "\x01"
         "1/1/00",
         1},
    };
    for (const Case &c : cases) {
        ScriptedView v;
        v.book->dateMode = c.dateMode;
        // One format is appended after the book's format 0, so it is index 1; its format field 5
        // ties it to numberFormats[5] below.
        XfAttr format{};
        format.hAlign = std::int16_t(c.hAlign);
        format.format = 5;
        v.book->formats.push_back(format);
        v.book->numberFormats[5] = c.numberFormat;
        view::CellRead cell = c.cell;
        // Points the cell at the appended format, whatever the case's helper gave it.
        cell.xf = 1;
        v.book->cells = {cell};
        view::ViewSheet &sheet = v.Import();
        ASSERT_EQ(sheet.cellCount, 1);
        // Reads the cell's stored record back out of the picture file, so the check covers what
        // was written and not only the in-memory cell.
        const StoredCell stored = ReadStoredCell(v.view, sheet, *sheet.cells.At(0));
        EXPECT_EQ(DisplayText(stored.stream), c.shown) << c.cell.text;
        // A blank cell writes no text stream at all, not an empty one, so shown "" must pair with
        // an empty stream.
        EXPECT_EQ(stored.stream.empty(), c.shown.empty());
    }
}

// A cell's text brings no markup: a TAB is a blank, a line feed a line feed, and the other
// control characters go, so that none of them reads the bytes after it as a font or a colour.
TEST(ViewImport, ControlCharactersOfACellAreNeverReadAsMarkup)
{
    // A TAB anywhere becomes one blank, also between two double-byte characters; the other control
    // bytes are dropped; CR LF is kept. With "@" the trailing TAB becomes a blank that stays,
    // since this format's hAlign is 0.
    struct Case {
        std::string text, numberFormat, shown;
    } cases[] = {
        {"\t<-tab, tab->\t", "", " <-tab, tab-> "},
        {"\t<-tab", "", " <-tab"},
        {"tab->\t", "@", "\x02tab-> "},
        {text::toCp932("表\t示"), "", text::toCp932("表 示")},
        {"\x01"
         "12",
         "", "12"},
        {"a\x03"
         "b\x04"
         "c\x05"
         "d\x06"
         "e\x07"
         "f\x08"
         "g\x0B"
         "h\x0C"
         "i\x1F",
         "", "abcdefghi"},
        {"one\r\ntwo", "", "one\r\ntwo"},
    };
    for (const Case &c : cases) {
        ScriptedView v;
        XfAttr format{};
        format.format = 5;
        v.book->formats.push_back(format);
        v.book->numberFormats[5] = c.numberFormat;
        // The fourth argument is the cell's format index, here the appended format 1.
        v.book->cells = {Text(0, 0, c.text, 1)};
        view::ViewSheet &sheet = v.Import();
        ASSERT_EQ(sheet.cellCount, 1);
        EXPECT_EQ(DisplayText(ReadStoredCell(v.view, sheet, *sheet.cells.At(0)).stream), c.shown) << c.text;
    }
}

TEST(ViewImport, LongCellTextsAreKeptWhole)
{
    ScriptedView v;
    // 70000 bytes is more than a 16-bit length can count, so a length stored in 16 bits would cut
    // this text short.
    const std::string text(70000, 'x');
    v.book->cells = {Text(0, 0, text)};
    view::ViewSheet &sheet = v.Import();
    // A failure reports only the expression, not both 70000-byte texts.
    EXPECT_TRUE(DisplayText(ReadStoredCell(v.view, sheet, *sheet.cells.At(0)).stream) == text);
}

TEST(ViewImport, UnknownFormatAndFontIndexesTakeTheFirst)
{
    ScriptedView v;
    XfAttr badFont{};
    // Font 77 lies past the book's fonts, so the cell using this format is drawn with font 0.
    badFont.font = 77;
    badFont.topStyle = 1;
    v.book->formats.push_back(badFont);
    // Format 900 does not exist and falls back to format 0; format 1 exists and is kept even
    // though its font does not.
    v.book->cells = {Text(0, 0, "a", 900), Text(1, 0, "b", 1)};
    view::ViewSheet &sheet = v.Import();
    ASSERT_EQ(sheet.cellCount, 2);
    const StoredCell first = ReadStoredCell(v.view, sheet, *sheet.cells.At(0));
    EXPECT_EQ(first.formatIndex, 0);
    const StoredCell second = ReadStoredCell(v.view, sheet, *sheet.cells.At(1));
    EXPECT_EQ(second.formatIndex, 1);
    // The font written into the stream is font 0's, whose name the stream carries.
    EXPECT_NE(second.stream.find("IPAGothic"), std::string::npos); // font 0's header
}

// The raw column and row counts are the sheet's used extent. A1 alone gives 1 × 1; a cell at
// column 4, row 6 widens it to 5 columns and 7 rows only when it draws something.
TEST(ViewImport, UsedAreaGrowsWithWhatIsDrawn)
{
    XfAttr bordered{};
    bordered.bottomStyle = 1;
    XfAttr acrossSelection{};
    acrossSelection.hAlign = 6;
    struct Case {
        const char *what;
        view::CellRead cell;
        XfAttr format;
        std::size_t columns, rows;
    } cases[] = {
        {"plain blank", Blank(4, 6, 1), XfAttr{}, 1, 1},
        {"bordered blank", Blank(4, 6, 1), bordered, 5, 7},
        {"centred across", Blank(4, 6, 1), acrossSelection, 5, 7},
        {"text", Text(4, 6, "t", 1), XfAttr{}, 5, 7},
    };
    for (const Case &c : cases) {
        ScriptedView v;
        v.book->formats.push_back(c.format);
        v.book->cells = {Text(0, 0, "a"), c.cell};
        view::ViewSheet &sheet = v.Import();
        EXPECT_EQ(sheet.cellCount, 2) << c.what;
        EXPECT_EQ(sheet.rawColumnWidths.size(), c.columns) << c.what;
        EXPECT_EQ(sheet.rawRowHeights.size(), c.rows) << c.what;
    }
}

// The sheet's printed extent reaches the far edge of every merged area, as it reaches the cells:
// the columns and rows an area covers are laid out, though no cell of theirs is stored.
TEST(ViewImport, UsedAreaReachesTheFarEdgeOfAMergedArea)
{
    // The extent is one past the area's right and bottom: B2:E6 is {1, 1, 4, 5}, giving 5 columns
    // and 6 rows; A1:D3 gives 4 and 3; a small area inside cells reaching G9 leaves the cells' 7
    // and 9.
    struct Case {
        const char *what;
        EngineRect area;
        std::vector<view::CellRead> cells;
        std::size_t columns, rows;
    } cases[] = {
        {"text at the corner of B2:E6", {1, 1, 4, 5}, {Text(1, 1, "m")}, 5, 6},
        {"a blank inside A1:D3", {0, 0, 3, 2}, {Blank(2, 1)}, 4, 3},
        {"A1:B2 within the cells", {0, 0, 1, 1}, {Text(0, 0, "m"), Text(6, 8, "last")}, 7, 9},
    };
    for (const Case &c : cases) {
        ScriptedView v;
        v.book->merged = {c.area};
        v.book->cells = c.cells;
        view::ViewSheet &sheet = v.Import();
        EXPECT_EQ(sheet.rawColumnWidths.size(), c.columns) << c.what;
        EXPECT_EQ(sheet.rawRowHeights.size(), c.rows) << c.what;
    }
}

// A long text in the merged area B1:D1, the last of the sheet's cells: it prints over the columns
// C and D too, laid out over the whole area, and stops at the area's right edge.
TEST(ViewImport, AMergedAreasTextPrintsOverEveryColumnItCovers)
{
    ScriptedView v;
    // Columns 1 to 3 of row 0, that is B1:D1.
    v.book->merged = {{1, 0, 3, 0}};
    v.book->cells = {Text(0, 0, "a"), Text(1, 0, std::string(80, 'W'))}; // C1 and D1 have no record
    v.Import();
    // Pages exist only after FinishSheets; this sheet must fit on a single page.
    v.view.FinishSheets();
    ASSERT_EQ(v.view.totalPages, 1);
    // Pages are numbered from 1.
    v.view.SelectPage(1);
    const view::ViewSheet &sheet = *v.view.currentSheet;
    gdi::ImageSurface image(sheet.paperWidthPixels, sheet.paperHeightPixels);
    gdi::Painter dc(image.Target());
    ASSERT_TRUE(v.view.DrawPage(dc, nullptr));
    // Every column is as wide as the first.
    const int width = sheet.columnPixels.at(0);
    // bEnds is the right edge of B after A and B; dEnds is D's, two columns further.
    const int bEnds = sheet.marginLeftPixels + 2 * width, dEnds = bEnds + 2 * width;
    const int top = sheet.marginTopPixels, bottom = top + sheet.rowPixels.at(0);
    // Ink in column C, starting 2 pixels past B's edge, shows the text continued past B.
    EXPECT_FALSE(renderer_test::Inked(image, bEnds + 2, top, bEnds + width, bottom).empty());
    // Ink in D up to 2 pixels before its edge shows the text reached the area's last column.
    EXPECT_FALSE(renderer_test::Inked(image, dEnds - width, top, dEnds - 2, bottom).empty());
    // Nothing is drawn from 1 pixel past D's right edge on, so the text stops at the area.
    EXPECT_TRUE(renderer_test::Inked(image, dEnds + 1, 0).empty());
}

TEST(ViewImport, MergedAreaIsOneCellWithItsCornersBorders)
{
    ScriptedView v;
    auto format = [](int bottom, int right) {
        XfAttr f{};
        f.bottomStyle = std::int16_t(bottom);
        f.bottomColor = std::int16_t(bottom ? 10 : 0);
        f.rightStyle = std::int16_t(right);
        f.rightColor = std::int16_t(right ? 12 : 0);
        return f;
    };
    // Format 2 gives a bottom border of style 2, colour 10; format 3 a right border of style 5,
    // colour 12; format 1 has neither.
    v.book->formats = {XfAttr{}, format(0, 0), format(2, 0), format(0, 5)};
    // A1:C2, columns 0 to 2 over rows 0 and 1.
    v.book->merged = {{0, 0, 2, 1}};
    // D1 lies outside the area. Inside it, only C1 (top right) carries a right border and only A2
    // (bottom left) a bottom border; C2, the bottom right cell, has neither.
    v.book->cells = {Text(0, 0, "m", 1), Blank(1, 0, 1), Blank(2, 0, 3), Blank(3, 0, 1),
                     Blank(0, 1, 2),     Blank(1, 1, 1), Blank(2, 1, 1)};
    view::ViewSheet &sheet = v.Import();
    const auto cells = v.Cells(sheet);
    // The six cells inside A1:C2 become one cell; D1 stays as the second.
    ASSERT_EQ(cells.size(), 2u);
    EXPECT_EQ((std::array{cells[0].firstColumn, cells[0].firstRow, cells[0].lastColumn, cells[0].lastRow}),
              (std::array{0, 0, 2, 1}));
    EXPECT_EQ(cells[1].firstColumn, 3);
    const StoredCell merged = ReadStoredCell(v.view, sheet, cells[0]);
    EXPECT_EQ(merged.formatIndex, 5); // a format of its own after the book's 0 to 4
    // The bottom border comes from A2 and the right border from C1, although neither is the area's
    // bottom right cell.
    EXPECT_EQ(merged.format.bottomStyle, 2);
    EXPECT_EQ(merged.format.bottomColor, 10);
    EXPECT_EQ(merged.format.rightStyle, 5);
    EXPECT_EQ(merged.format.rightColor, 12);
    // The book's own format 1, which other cells share, is unchanged.
    XfAttr shared{};
    // Reads format 1 back from the picture file, where the merged cell's borders must not have
    // been written.
    ASSERT_TRUE(v.view.ReadRecord(*sheet.formatPositions.At(1), &shared, sizeof shared));
    EXPECT_EQ(shared.bottomStyle, 0);
    EXPECT_EQ(shared.rightStyle, 0);
}

TEST(ViewImport, MergedAreasOffTheSheetArePassedOver)
{
    // Each area either reaches past the sheet (column 256, row 65536, or left -1) or is reversed,
    // with left 2 past right 1.
    const EngineRect areas[] = {{0, 0, 256, 1}, {-1, 0, 1, 1}, {0, 0, 1, 65536}, {2, 0, 1, 1}};
    for (const EngineRect &area : areas) {
        ScriptedView v;
        v.book->merged = {area};
        v.book->cells = {Text(0, 0, "a"), Text(1, 0, "b")};
        view::ViewSheet &sheet = v.Import();
        ASSERT_EQ(sheet.cellCount, 2) << area.left << "," << area.right << "," << area.bottom;
        // No area is applied: A1 still ends at column 0 and B1 stays a cell of its own.
        EXPECT_EQ(sheet.cells.At(0)->lastColumn, 0);
    }
}

TEST(ViewImport, ColumnFormatsFillTheUsedRowsNothingCovers)
{
    ScriptedView v;
    XfAttr grey{};
    grey.pattern = 1;
    v.book->formats.push_back(grey);
    // Column B (1) takes the grey format 1 wherever no cell and no merged area covers it.
    v.book->columnFormats[1] = 1;
    // A3:B3 covers B3, so no fill goes there.
    v.book->merged = {{0, 2, 1, 2}};
    v.book->cells = {Text(0, 0, "a"), Text(1, 1, "b"), Text(0, 2, "merged"), Text(0, 3, "end")};
    view::ViewSheet &sheet = v.Import();
    std::vector<std::pair<int, int>> filled;
    // Fill cells are the ones whose stored stream is empty. Over the used rows 0 to 3, column B
    // has its own text in row 1 and the merged area in row 2, which leaves only B1 and B4.
    for (const auto &cell : v.Cells(sheet))
        if (ReadStoredCell(v.view, sheet, cell).stream.empty())
            filled.push_back({cell.firstColumn, cell.firstRow});
    EXPECT_EQ(filled, (std::vector<std::pair<int, int>>{{1, 0}, {1, 3}}));
}

TEST(ViewImport, DrawingObjectsThatAreKeptAndSkipped)
{
    // The anchor's fields are, in order, the first column, its offset, first row, its offset, last
    // column, its offset, last row, its offset.
    auto shape = [](int type, int c1, int c1o, int r1, int c2, int c2o, int r2) {
        ScriptedShape s;
        s.type = type;
        s.data.shapeType = 18 * 1;
        s.data.lineColour = -1;
        s.data.notFilled = 1;
        s.anchor = {std::uint16_t(c1), std::uint16_t(c1o), std::uint16_t(r1), 0,
                    std::uint16_t(c2), std::uint16_t(c2o), std::uint16_t(r2), 10};
        return s;
    };
    struct Case {
        const char *what;
        ScriptedShape shape;
        bool kept;
    } cases[] = {
        {"rectangle", shape(1, 1, 0, 1, 3, 0, 4), true},
        {"all in column 0 without offsets", shape(1, 0, 0, 1, 0, 0, 4), false},
        {"column 0 with an offset", shape(1, 0, 10, 1, 0, 0, 4), true},
        {"comment", shape(25, 1, 0, 1, 3, 0, 4), false},
        {"group", shape(0, 1, 0, 1, 3, 0, 4), false},
        {"button", shape(7, 1, 0, 1, 3, 0, 4), false},
        {"text box", shape(6, 1, 0, 1, 3, 0, 4), true},
        {"negative anchor", shape(1, 0xFFFF, 0, 1, 3, 0, 4), false},
    };
    for (const Case &c : cases) {
        ScriptedView v;
        v.book->shapes = {c.shape};
        EXPECT_EQ(v.Import().shapeCount, c.kept ? 1 : 0) << c.what;
    }
}

// A drawing object is filled as its record says, and not at all where the record names no colour
// or a fill the renderer does not draw: such a fill must not paint over the text box's words.
TEST(ViewImport, ShapeFillsAreTheOnesTheirRecordsGive)
{
    // Every record sets both pattern and both gradient colours, so a case changes only the fill
    // kind and the main colour.
    auto record = [](int type, int colour) {
        ShapeRecord d{};
        d.shapeType = 3234;
        d.lineColour = -1;
        d.fillType = type;
        d.fillColour = colour;
        d.patternForeColour = d.gradientColour1 = 0x01000040;
        d.patternBackColour = d.gradientColour2 = 0x01000041;
        return d;
    };
    struct Case {
        const char *what;
        ShapeRecord data;
        std::optional<int> colour; // the fill's first colour; none for no fill
    };
    // Fill kinds, as the case names give them: 0 solid, 1 pattern, 3 picture, 4 gradient, 7
    // unknown. A main colour of -1 is one the record does not name.
    std::vector<Case> cases = {
        {"solid", record(0, 0x0000FF), 0x0000FF},
        {"palette white", record(0, 0x01000041), 0xFFFFFF},
        {"palette red", record(0, 0x0100000A), 0x0000FF},
        {"colour unnamed", record(0, -1), std::nullopt},
        {"picture", record(3, 0x0000FF), std::nullopt},
        {"unknown kind", record(7, 0x0000FF), std::nullopt},
        {"gradient", record(4, 0), 0x000000},
    };
    // Cases that need a field changed after record() are added, then adjusted through back().
    cases.push_back({"not filled", record(0, 0x0000FF), std::nullopt});
    cases.back().data.notFilled = 1;
    cases.push_back({"pattern on an unnamed colour", record(1, 0), std::nullopt});
    cases.back().data.patternBackColour = -1;
    for (const Case &c : cases) {
        ScriptedView v;
        ScriptedShape s;
        s.type = 6;
        s.data = c.data;
        s.anchor = {1, 0, 1, 0, 3, 0, 4, 0};
        v.book->shapes = {s};
        view::ViewSheet &sheet = v.Import();
        ASSERT_EQ(sheet.shapeCount, 1) << c.what;
        // No fill object at all stands for no fill; otherwise firstColour holds the expected
        // colour.
        const view::ShapeFill *fill = sheet.shapes[0]->fill.get();
        EXPECT_EQ(fill != nullptr, c.colour.has_value()) << c.what;
        if (fill && c.colour) {
            EXPECT_EQ(fill->firstColour, *c.colour) << c.what;
        }
    }
}

TEST(ViewImport, SecondImportStartsWithoutTheFirstsShapes)
{
    ScriptedView v;
    ScriptedShape s;
    s.data.lineColour = -1;
    s.anchor = {1, 0, 1, 0, 3, 0, 4, 0};
    v.book->shapes = {s, s};
    EXPECT_EQ(v.Import().shapeCount, 2);
    view::ViewSheet &again = v.Import();
    // A second import of the same book must give 2 shapes again, and shapes.size() must be 2
    // rather than 4.
    EXPECT_EQ(again.shapeCount, 2);
    EXPECT_EQ(again.shapes.size(), 2u);
}

TEST(ViewImport, TextBoxRunsAreCutToTheirText)
{
    ScriptedView v;
    // Font 1, used by the second run so that its name shows up in the run stream.
    v.book->fonts.push_back({"IPAMincho", 20, 10, 0, 0});
    ScriptedShape s;
    s.type = 6;
    s.data.lineColour = -1;
    s.anchor = {1, 0, 1, 0, 3, 0, 4, 0};
    s.textBox = true;
    s.text = "abcdef";
    // The second run reaches past the text, the closing entry further still.
    s.runStarts = {0, 4, 300, 900};
    s.runFonts = {0, 1, 0, 0};
    v.book->shapes = {s};
    view::ViewSheet &sheet = v.Import();
    ASSERT_EQ(sheet.shapeCount, 1);
    ASSERT_TRUE(sheet.shapes[0]->textBox);
    std::int32_t length = 0;
    // The run stream starts with a 4-byte length, followed by that many bytes.
    ASSERT_TRUE(v.view.ReadRecord(sheet.shapes[0]->textBox->runStreamPosition, &length, 4));
    std::string stream(std::size_t(length), '\0');
    ASSERT_TRUE(v.view.ReadRecord(sheet.shapes[0]->textBox->runStreamPosition + 4, stream.data(), length));
    EXPECT_NE(stream.find("abcd"), std::string::npos);
    EXPECT_NE(stream.find("IPAMincho"), std::string::npos);
    EXPECT_NE(stream.find("ef"), std::string::npos);
    // The stream ends with a NUL byte.
    EXPECT_EQ(stream.back(), '\0');
    // Under 100 bytes shows the runs were cut at the text's end, not written out to 300 or 900.
    EXPECT_LT(stream.size(), 100u);
}

TEST(ViewModel, SheetsAddedByNameAndByIndex)
{
    struct Case {
        const char *what;
        std::vector<std::pair<std::string, int>> pages; // sheet name, index
        // Adding by name reads the book for each add and closes it before FinishSheets; a missing
        // name still reads and closes once but adds no sheet. Adding by index reads once, closes
        // nothing until FinishSheets, and FinishSheets always adds exactly one close.
        int sheets, reads, closes;                      // closes before FinishSheets
    } cases[] = {
        {"pages by name", {{"Sheet1", -1}, {"Sheet2", -1}}, 2, 2, 2},
        {"a missing sheet adds none", {{"Sheet1", -1}, {"Gone", -1}, {"Sheet2", -1}}, 2, 3, 3},
        {"one book by index", {{"Sheet1", 0}, {"Sheet2", 1}, {"Sheet3", 2}}, 3, 1, 0},
    };
    for (const Case &c : cases) {
        ScriptedView v;
        v.book->sheetNames = {"Sheet1", "Sheet2", "Sheet3"};
        v.view.ClearSheets();
        for (const auto &[name, index] : c.pages)
            v.view.AddViewSheet("book.xls", name, index, "");
        EXPECT_EQ(v.view.sheetCount, c.sheets) << c.what;
        EXPECT_EQ(v.book->reads, c.reads) << c.what;
        EXPECT_EQ(v.book->closes, c.closes) << c.what;
        // In every case Sheet2 ends up at index 1, including the one where "Gone" came between.
        EXPECT_EQ(v.view.sheets.at(1)->name, "Sheet2") << c.what;
        v.view.FinishSheets();
        EXPECT_EQ(v.book->closes, c.closes + 1) << c.what;
    }
}

TEST(ViewModel, UnreadableBookAddsNoSheet)
{
    ScriptedView v;
    v.view.AddViewSheet("missing", "Sheet1", -1, "");
    EXPECT_EQ(v.view.sheetCount, 0);
}

TEST(ViewModel, NewOutputReplacesThePictureFile)
{
    ScriptedView v;
    const std::string first = v.view.pictureFileName;
    ASSERT_TRUE(std::filesystem::exists(first));
    v.Import();
    // The import wrote into the first file, so the replacement's zero length below proves it is a
    // new file.
    EXPECT_GT(ScratchFileLength(v.view.pictureFile.get()), 0);
    // The new output removes the old file, opens one under a new name and starts again with no
    // sheets.
    v.view.PrepareOutput(-1);
    const std::string second = v.view.pictureFileName;
    EXPECT_NE(first, second);
    EXPECT_FALSE(std::filesystem::exists(first));
    EXPECT_EQ(ScratchFileLength(v.view.pictureFile.get()), 0);
    EXPECT_EQ(v.view.sheetCount, 0);
    // CleanUp removes the current picture file too.
    v.view.CleanUp();
    EXPECT_FALSE(std::filesystem::exists(second));
}

TEST(ViewModel, PictureFileThatCannotBeWrittenIsReported)
{
    ScriptedView v;
    v.book->cells = {Text(0, 0, "a")};
    v.Import();
    EXPECT_TRUE(v.view.PictureFileSound());
    // A file that refuses every write, as a full disk or a lost folder would.
    v.view.pictureFile.reset(CreateScratchFile(""));
    v.Import();
    // A failed write during the import is remembered and reported here, not at the write itself.
    EXPECT_FALSE(v.view.PictureFileSound());
    // A new output starts with a sound file again.
    v.view.PrepareOutput(-1);
    EXPECT_TRUE(v.view.PictureFileSound());
}

TEST(ViewModel, PrinterNameIsCutOnACharacter)
{
    XlsView view;
    std::string name;
    // 200 such characters make 400 bytes in code page 932, far past the 256-byte limit.
    for (int i = 0; i < 200; ++i)
        name += "\xe3\x83\x97"; // プ, two bytes in code page 932
    struct Case {
        std::string utf8;
        std::size_t bytes;
    } cases[] = {{"PDF", 3}, {name, 254}, {"a" + name, 255}};
    for (const Case &c : cases) {
        view.printerName = c.utf8;
        char buffer[300];
        // Filling with 'z' shows whether anything past index 255 was written; buffer[256] must
        // stay 'z'.
        std::memset(buffer, 'z', sizeof buffer);
        view.GetPrinterName(buffer);
        EXPECT_EQ(std::strlen(buffer), c.bytes);
        EXPECT_EQ(buffer[256], 'z');
    }
}

TEST(ViewModel, PaperDescription)
{
    XlsView view;
    // With no current sheet the description is empty.
    EXPECT_EQ(view.PaperDescription(), "");
    view::ViewSheet sheet;
    view.currentSheet = &sheet;
    // Code 256 is described by its size: 1825 and 2571 in tenths of a millimetre read as 182.5 ×
    // 257.1 mm, followed by the portrait mark, since portrait has not been cleared.
    sheet.paperCode = 256;
    sheet.paperWidth = 1825;
    sheet.paperLength = 2571;
    EXPECT_EQ(text::fromCp932(view.PaperDescription()), " User 182.5 × 257.1 mm : 縦");
    sheet.paperCode = 13;
    sheet.portrait = 0;
    // Code 13 is at index 1 of paperCodes, so its name is paperNames[1]; portrait 0 switches the
    // last word to the landscape mark.
    view.paperCodes = {9, 13};
    view.paperNames = {"A4", "B5 (JIS)"};
    EXPECT_EQ(text::fromCp932(view.PaperDescription()), " B5 (JIS) : 横");
    // Code 70 is not in paperCodes, yet a name is still shown, one that paperNames does not hold.
    sheet.paperCode = 70;
    EXPECT_EQ(text::fromCp932(view.PaperDescription()), " Ａ４ : 横");
}

// A book the engine wrote, read through the control's facade.
TEST(ViewImport, EngineBookThroughTheFacade)
{
    TempFolder folder;
    const std::string path = (folder.path() / "page.xls").string();
    // A new book written at path; a negative handle means it could not be made.
    const int b = CreateBookEntry(path.c_str(), 1, 97);
    ASSERT_GE(b, 0);
    ASSERT_EQ(PutCellString(b, 0, 0, 0, "merged"), 0);
    // Style and colour are packed as style | colour << 8: 2 | 10 << 8 is 2562 and reads back as
    // bottom style 2, colour 10; 5 | 12 << 8 gives right style 5, colour 12.
    ASSERT_EQ(PutBoxUnder(b, 0, 0, 1, 0, 1, 2 | 10 << 8), 0);
    ASSERT_EQ(PutBoxRight(b, 0, 2, 0, 2, 0, 5 | 12 << 8), 0);
    XfRequest merge;
    ResetXfRequest(&merge);
    merge.merge = 1;
    // Merges columns 0 to 2 over rows 0 and 1 into A1:C2, which the first expected span matches.
    ASSERT_EQ(ApplyXfToRange(b, 0, 0, 0, 2, 1, &merge), 0);
    ASSERT_EQ(PutCellDouble(b, 0, 3, 3, 2.25), 0);
    ASSERT_EQ(SetHeaderFooterEngine(b, 0, nullptr, "Page &P", nullptr, 0), 0);
    // The 80 reads back as the scale and the page comes back in landscape; the other arguments are
    // not checked here.
    ASSERT_EQ(SetPageMode2Engine(b, 0, 0, 80, -2, -2, 9, -2, -2), 0);
    ASSERT_EQ(WriteBook(b), 0);
    // The book is written and freed before the view opens the file, so only what reached the disk
    // is read.
    FreeBook(b);

    XlsView view(sheltra::NewFacadeBookReader());
    // The same order as ScriptedView's: a new output, cleared sheets, then an add by name.
    view.PrepareOutput(-1);
    view.ClearSheets();
    view.AddViewSheet(path, "Sheet1", -1, "");
    view.FinishSheets();
    ASSERT_EQ(view.sheetCount, 1);
    view::ViewSheet &sheet = *view.sheets[0];
    EXPECT_EQ(sheet.headerText, "&CPage &P");
    EXPECT_EQ(sheet.scale, 80);
    EXPECT_EQ(sheet.portrait, 0);
    // D4 (column 3, row 3) is the last cell, so the extent is 4 columns by 4 rows.
    EXPECT_EQ(sheet.rawColumnWidths.size(), 4u);
    EXPECT_EQ(sheet.rawRowHeights.size(), 4u);
    std::vector<std::array<int, 4>> spans;
    std::vector<std::string> texts;
    for (int i = 0; i < sheet.cellCount; ++i) {
        const view::ViewCell &cell = *sheet.cells.At(i);
        spans.push_back({cell.firstColumn, cell.firstRow, cell.lastColumn, cell.lastRow});
        texts.push_back(DisplayText(ReadStoredCell(view, sheet, cell).stream));
    }
    // The six cells of A1:C2 read as one span, with D4 after it.
    ASSERT_EQ(spans, (std::vector<std::array<int, 4>>{{0, 0, 2, 1}, {3, 3, 3, 3}}));
    EXPECT_EQ(texts[0], "merged");
    EXPECT_EQ(texts[1], "\x01"
                        "2.25");
    const StoredCell merged = ReadStoredCell(view, sheet, *sheet.cells.At(0));
    // The borders written through the engine show up on the merged cell, as in
    // MergedAreaIsOneCellWithItsCornersBorders.
    EXPECT_EQ(merged.format.bottomStyle, 2);
    EXPECT_EQ(merged.format.bottomColor, 10);
    EXPECT_EQ(merged.format.rightStyle, 5);
    EXPECT_EQ(merged.format.rightColor, 12);
    EXPECT_TRUE(view.PictureFileSound());
    EXPECT_GE(view.totalPages, 1);
}

} // namespace
} // namespace KESMAR_UNITY_ID
