// Read-back of written books: the engine's setters round-trip through the getters, and the cell
// iterator copes with records other writers leave (runs, drawings, texts split across records).
#include "tests/engine/workbook/core_test_support.h"

#include "engine/workbook/TextConversion.h"
#include "engine/workbook/XfAttr.h"
#include "engine/workbook/api/Workbook.h"

namespace KESMAR_UNITY_ID
{
using namespace wb;

using namespace coretest;
using wb::PutU16;
using wb::PutU32;

namespace
{

// Six bytes of cell head: row, column, then format index, each 16 bits.
std::vector<uint8_t> CellHead(int row, int column, int xf)
{
    std::vector<uint8_t> b(6);
    PutU16(b.data(), uint16_t(row));
    PutU16(b.data() + 2, uint16_t(column));
    PutU16(b.data() + 4, uint16_t(xf));
    return b;
}

} // namespace

class ReadBack : public BookTest
{
  protected:
    // A book of two sheets with the engine's setters applied on sheet 0.
    std::string MakeBook(int version)
    {
        // The cell setters take sheet, column, row, in that order: the text goes to column 1 and
        // the formula to column 4, both in row 0.
        const std::string path = Path(version == 95 ? "b5.xls" : "b8.xls");
        const int b = CreateBookEntry(path.c_str(), 2, version);
        EXPECT_GE(b, 0);
        EXPECT_EQ(PutCellLong(b, 0, 0, 0, 1), 0);
        // The text is converted to the ANSI code page first; the test reads it back through
        // AnsiToUtf8.
        EXPECT_EQ(PutCellString(b, 0, 1, 0, Utf8ToAnsi("写真台帳").c_str()), 0);
        EXPECT_EQ(PutCellDouble(b, 0, 2, 0, 2.5), 0);
        EXPECT_EQ(PutCellString(b, 0, 3, 0, ""), 0);
        EXPECT_EQ(PutCellFormula(b, 0, 4, 0, "=1+1"), 0);
        XfRequest request;
        ResetXfRequest(&request);
        request.hAlign = 2;
        // Formats column 5, row 1, the last of the six columns the read-back counts.
        EXPECT_EQ(ApplyXfToCell(b, 0, 5, 1, &request), 0);
        EXPECT_EQ(PutColWidthEngine(b, 0, 2, 4, 1500), 0);
        // Width 0 hides column 6 and height 0 hides row 4; the read-back returns 0 for both.
        EXPECT_EQ(PutColWidthEngine(b, 0, 6, 6, 0), 0);
        EXPECT_EQ(PutRowHeightEngine(b, 0, 3, 30), 0);
        EXPECT_EQ(PutRowHeightEngine(b, 0, 4, 0), 0);
        // Together these two calls leave one vertical break at 3 and horizontal breaks at 10 and
        // 20.
        EXPECT_EQ(PutBreakEngine(b, 0, 2, 3, 10, 1), 0);
        EXPECT_EQ(PutBreakEngine(b, 0, 1, 0, 20, 1), 0);
        EXPECT_EQ(SetMargin2Engine(b, 0, 13, 20, 30, 25, 13, 9), 0);
        // Orientation 0, scale 80, paper 13 and first page 3 are the values read back below.
        EXPECT_EQ(SetPageMode2Engine(b, 0, 0, 80, -2, -2, 13, -2, 3), 0);
        EXPECT_EQ(SetSheetModeEngine(b, 0, 1, 1, -2, -2, 2, 1), 0);
        EXPECT_EQ(SetPrintCenterEngine(b, 0, 3), 0);
        // The first call sets the header's left and centre sections; the second, ending in 1, sets
        // the footer's right section.
        EXPECT_EQ(SetHeaderFooterEngine(b, 0, "L", Utf8ToAnsi("中央").c_str(), nullptr, 0), 0);
        EXPECT_EQ(SetHeaderFooterEngine(b, 0, nullptr, nullptr, "&P", 1), 0);
        // Merged ranges are set only in BIFF8 books: columns 0 to 2 of rows 5 and 6.
        if (version != 95) {
            request.hAlign = -1;
            request.merge = 1;
            EXPECT_EQ(ApplyXfToRange(b, 0, 0, 5, 2, 6, &request), 0);
        }
        EXPECT_EQ(PutCellLong(b, 1, 0, 0, 7), 0);
        EXPECT_EQ(WriteBook(b), 0);
        return path;
    }
};

TEST_F(ReadBack, SettersComeBackThroughTheGetters)
{
    for (int version : {97, 95}) {
        SCOPED_TRACE(version);
        const bool biff8 = version != 95;
        const int b = ReadBookEntry(MakeBook(version).c_str());
        ASSERT_GE(b, 0);
        // 1 for a BIFF8 book, 0 for BIFF5.
        EXPECT_EQ(GetVersionEngine(b), biff8 ? 1 : 0);

        const auto cells = AllCells(b, 0);
        ASSERT_GE(cells.size(), 5u);
        EXPECT_EQ(cells[0].type, kCellNumber);
        EXPECT_EQ(cells[0].number, 1.0);
        EXPECT_EQ(cells[1].type, kCellText);
        EXPECT_EQ(AnsiToUtf8(cells[1].text), "写真台帳");
        EXPECT_EQ(cells[2].number, 2.5);
        EXPECT_EQ(cells[3].type, kCellBlank) << "an empty text is a blank cell";
        EXPECT_EQ(cells[4].column, 4);
        EXPECT_EQ(cells[4].type, kCellNumber) << "a formula's cached number";
        // Reading sheet 2 of a two-sheet book returns 1.
        EXPECT_EQ(GetReadBinEngine(b, 2, nullptr, nullptr, nullptr, nullptr, 0, nullptr, nullptr, 0), 1);

        int32_t columns = 0, rows = 0;
        EXPECT_EQ(GetMaxDataEngine(b, 0, &columns, &rows), 0);
        // Columns 0 to 5 are used, the last one by the formatted cell at column 5.
        EXPECT_EQ(columns, 6);
        // BIFF8 counts rows 0 to 6 because the merged range reaches row 6; BIFF5 has no merge and
        // counts rows 0 to 4, with row 4 counted by its set height alone.
        EXPECT_EQ(rows, biff8 ? 7 : 5) << "rows of set height count";

        // Columns and rows, in the view's order: formats, widths, heights.
        EXPECT_EQ(GetColXfNoEngine(b, 0, 0), -1);
        EXPECT_GE(GetColXfNoEngine(b, 0, 3), 15);
        // The width of 1500 set on columns 2 to 4 reads back in 256ths of a character: 15 * 256 +
        // 159.
        EXPECT_EQ(GetColWidthEngine(b, 0, 3), int(15 * 256 + 159)) << "15 characters at 11 points";
        EXPECT_EQ(GetColWidthEngine(b, 0, 6), 0) << "hidden";
        // Column 7 was never set, so it reads 2208.
        EXPECT_EQ(GetColWidthEngine(b, 0, 7), 2208);
        EXPECT_EQ(GetRowHeightEngine(b, 0, 3), 30.0);
        EXPECT_EQ(GetRowHeightEngine(b, 0, 4), 0.0) << "hidden";
        EXPECT_EQ(GetRowHeightEngine(b, 0, 9), 13.5);
        // A sheet past the two gives 1.0 and a negative sheet gives 0.0.
        EXPECT_EQ(GetRowHeightEngine(b, 5, 0), 1.0);
        EXPECT_EQ(GetRowHeightEngine(b, -1, 0), 0.0);

        int32_t vertical = 0, horizontal = 0;
        EXPECT_EQ(GetBreakCntEngine(b, 0, &vertical, &horizontal), 0);
        EXPECT_EQ(vertical, 1);
        EXPECT_EQ(horizontal, 2);
        std::vector<int32_t> hb(2);
        EXPECT_EQ(GetHBreakEngine(b, 0, hb.data(), 2), 0);
        EXPECT_EQ(hb, (std::vector<int32_t>{10, 20}));
        int32_t vb = 0;
        EXPECT_EQ(GetVBreakEngine(b, 0, &vb, 1), 0);
        EXPECT_EQ(vb, 3);
        // Asking for zero breaks returns errNoData even though one break exists.
        EXPECT_EQ(GetVBreakEngine(b, 0, &vb, 0), EngineCode::errNoData);
        if (biff8) {
            EXPECT_EQ(GetfMCellCntEngine(b, 0), 1);
            EngineRect merged{};
            EXPECT_EQ(GetfMCellScopeEngine(b, 0, &merged, 1), 0);
            EXPECT_EQ(merged.left, 0);
            EXPECT_EQ(merged.top, 5);
            EXPECT_EQ(merged.right, 2);
            EXPECT_EQ(merged.bottom, 6);
        }

        EngineRect margins{};
        int16_t header = 0, footer = 0;
        EXPECT_EQ(GetMarginEngine(b, 0, &margins, &header, &footer), 0);
        EXPECT_EQ(margins.left, 13) << "rounded, not truncated to 12";
        EXPECT_EQ(margins.right, 20);
        EXPECT_EQ(margins.top, 30);
        EXPECT_EQ(margins.bottom, 25);
        EXPECT_EQ(header, 13);
        EXPECT_EQ(footer, 9);
        int32_t paper = 0, scale = 0, options = -1;
        EXPECT_EQ(GetPageModeEngine(b, 0, &paper, &scale, &options, &margins), 0);
        EXPECT_EQ(paper, 13);
        EXPECT_EQ(scale, 80);
        // Orientation 0 shows here as options 0; the portrait book in the paper test shows 2.
        EXPECT_EQ(options, 0) << "landscape";
        int32_t orientation = -1, fitWidth = 0, fitHeight = 0, quality = -1, first = 0, fit = -1;
        EXPECT_EQ(GetPageMode2Engine(b, 0, &orientation, &scale, &fitWidth, &fitHeight, &paper, &quality,
                                     &first, &fit),
                  0);
        EXPECT_EQ(orientation, 0);
        EXPECT_EQ(first, 3);
        EXPECT_EQ(fit, 0);
        int32_t grid = -1, bw = -1, draft = -1, head = -1, comment = -1, order = -1, center = -1;
        EXPECT_EQ(GetSheetModeEngine(b, 0, &grid, &bw, &draft, &head, &comment, &order, &center), 0);
        EXPECT_EQ(grid, 1);
        EXPECT_EQ(bw, 1);
        EXPECT_EQ(draft, 0);
        EXPECT_EQ(head, 0);
        // The comment setting reads back as 2 in BIFF8 and 1 in BIFF5.
        EXPECT_EQ(comment, biff8 ? 2 : 1);
        EXPECT_EQ(order, 1);
        EXPECT_EQ(center, 3);
        char headerText[513], footerText[513];
        EXPECT_EQ(GetHeadFootEngine(b, 0, headerText, footerText), 0);
        // Each section comes back behind its code: &L for left, &C for centre, and &R for the
        // footer's right.
        EXPECT_EQ(AnsiToUtf8(headerText), "&LL&C中央");
        EXPECT_EQ(std::string(footerText), "&R&P");
        int16_t length = -1, width = -1;
        char form[65] = {};
        EXPECT_EQ(GetPaperSizeEngine(b, 0, &length, &width, form), 0);
        EXPECT_EQ(length, 0) << "no printer settings";

        // Sheet names match regardless of case but only in full: "SHEET2" finds Sheet2, while
        // "Sheet" finds nothing.
        EXPECT_EQ(GetSheetNoEngine(b, "SHEET2"), 1);
        EXPECT_EQ(GetSheetNoEngine(b, "Sheet"), EngineCode::errNoData);
        // Sheet 1's stream offset lies after sheet 0's; a sheet that does not exist gives -1.
        EXPECT_GT(SheetStreamOffset(b, 1), SheetStreamOffset(b, 0));
        EXPECT_EQ(SheetStreamOffset(b, 2), -1);
        EXPECT_EQ(FreeBook(b), 0);
    }
}

// Other writers store a sheet's page setup after its column widths, or after DIMENSIONS: it is
// read wherever it stands before the sheet's first row. A book that stores it before DEFCOLWIDTH
// reads as it always has, and one without SETUP there or before its rows has none.
TEST_F(ReadBack, PageSetupIsReadWhereverItStandsBeforeTheRows)
{
    enum Place { kAsWritten, kAfterDefColWidth, kAfterDimensions, kAfterFirstRow, kNowhere };
    struct Case {
        const char *what;
        Place place;
        bool found;
        bool laterMargin = false; // a LEFTMARGIN of 40 mm after DEFCOLWIDTH besides
    } cases[] = {
        {"as written", kAsWritten, true},
        {"as written, a margin after the column widths", kAsWritten, true, true},
        {"after DEFCOLWIDTH", kAfterDefColWidth, true},
        {"after DIMENSIONS", kAfterDimensions, true},
        {"after the first row", kAfterFirstRow, false},
        {"nowhere", kNowhere, false},
    };
    const std::string path = MakeBook(97);
    const auto written = Records(ReadStream(path, "Workbook"));
    // The opcodes this test treats as a sheet's page setup; 0x26 is also the LEFTMARGIN written
    // below.
    auto isSetup = [](uint16_t opcode) {
        return (opcode >= 0x26 && opcode <= 0x2B) || opcode == 0x83 || opcode == 0x84 || opcode == 0xA1;
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Sheet 0's page-setup records, taken out and put back at the place.
        std::vector<Record> records, taken;
        int sheetBofs = 0;
        for (const Record &r : written) {
            // A BOF with 0x10 at +2 starts a worksheet. Records taken while the count is 1 belong
            // to sheet 0 alone, since the globals come before the first one and sheet 1 raises the
            // count to 2.
            if (r.opcode == 0x809 && GetU16(r.body.data() + 2) == 0x10)
                ++sheetBofs;
            if (sheetBofs == 1 && isSetup(r.opcode) && c.place != kAsWritten)
                taken.push_back(r);
            else
                records.push_back(r);
        }
        // Only the as-written cases keep the records in place; every other case must have found
        // some to move.
        ASSERT_EQ(taken.empty(), c.place == kAsWritten);
        // The anchor is DEFCOLWIDTH (0x55) for the after-DEFCOLWIDTH and later-margin cases,
        // DIMENSIONS (0x200) for after-DIMENSIONS, and the first ROW (0x208) otherwise; kNowhere
        // only needs the anchor to exist.
        const uint16_t after = c.place == kAfterDefColWidth || c.laterMargin ? 0x55
                               : c.place == kAfterDimensions                 ? 0x200
                                                                             : 0x208;
        // find_if takes the first such record in the stream.
        auto at =
            std::find_if(records.begin(), records.end(), [&](const Record &r) { return r.opcode == after; });
        ASSERT_NE(at, records.end());
        if (c.laterMargin) {
            std::vector<uint8_t> inches(8);
            // 40 mm written in inches, as a double.
            PutDouble(inches.data(), 40 / 25.4);
            records.insert(at + 1, Make(0x26, inches));
        } else if (c.place != kNowhere) {
            records.insert(at + 1, taken.begin(), taken.end());
        }
        ASSERT_TRUE(ReplaceStream(path, "Workbook", Serialise(records)));

        const int b = ReadBookEntry(path.c_str());
        ASSERT_GE(b, 0);
        int32_t orientation = -1, scale = -1, fitWidth = 0, fitHeight = 0, paper = -1, quality = -1,
                first = 0, fit = -1;
        // Without a setup read before the rows, the getters return -1 and leave every output at
        // -1.
        EXPECT_EQ(GetPageMode2Engine(b, 0, &orientation, &scale, &fitWidth, &fitHeight, &paper, &quality,
                                     &first, &fit),
                  c.found ? 0 : -1);
        EXPECT_EQ(orientation, c.found ? 0 : -1) << "landscape";
        EXPECT_EQ(paper, c.found ? 13 : -1);
        EXPECT_EQ(scale, c.found ? 80 : -1);
        EngineRect margins{-1, -1, -1, -1};
        int16_t header = -1, footer = -1;
        EXPECT_EQ(GetMarginEngine(b, 0, &margins, &header, &footer), c.found ? 0 : -1);
        EXPECT_EQ(margins.left, c.found ? 13 : -1);
        EXPECT_EQ(margins.top, c.found ? 30 : -1);
        EXPECT_EQ(footer, c.found ? 9 : -1);
        int32_t options = -1;
        EXPECT_EQ(GetPageModeEngine(b, 0, &paper, &scale, &options, &margins), c.found ? 0 : -1);
        int32_t grid = -1, bw = -1, draft = -1, head = -1, comment = -1, order = -1, center = -1;
        // GetSheetModeEngine succeeds either way, but without the setup its outputs stay -1.
        EXPECT_EQ(GetSheetModeEngine(b, 0, &grid, &bw, &draft, &head, &comment, &order, &center), 0);
        EXPECT_EQ(grid, c.found ? 1 : -1);
        EXPECT_EQ(order, c.found ? 1 : -1);
        EXPECT_EQ(center, c.found ? 3 : -1);
        EXPECT_EQ(FreeBook(b), 0);
    }
}

TEST_F(ReadBack, IteratorReadsRunsTextsAndCellsAfterDrawings)
{
    const std::string path = MakeBook(97);
    auto records = Records(ReadStream(path, "Workbook"));
    // Sheet 1 gets: a MULRK of three, a one-column MULBLANK, a formula with a text result split
    // across a CONTINUE, an error cell, a drawing, and a cell after the drawing.
    std::vector<uint8_t> mulrk = CellHead(2, 1, 0);
    // Dropping the format word leaves row and first column. Each of the three cells then adds a
    // format of 15 and a 32-bit value, and the last column, 3, closes the run.
    mulrk.resize(4);
    // These three values read back as 1, 1 and 0.01.
    for (uint32_t v : {0x3FF00000u, 6u, 7u}) {
        mulrk.insert(mulrk.end(), {15, 0});
        mulrk.insert(mulrk.end(), {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)});
    }
    mulrk.insert(mulrk.end(), {3, 0});
    // Row 3, columns 4 to 4, format 20: a run of a single blank cell.
    std::vector<uint8_t> mulblank = {3, 0, 4, 0, 20, 0, 4, 0};
    auto formula = CellHead(4, 0, 15);
    // The top two bytes of the formula's result are 0xFFFF, and its text comes from the string
    // record after it: a length of 5, a flag byte and "ab", then a CONTINUE with its own flag byte
    // and "cde".
    formula.insert(formula.end(), {0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 3, 0, 0x1E, 1, 0});
    auto error = CellHead(5, 0, 15);
    // The error cell's value 23 with flag 1 reads back as the text "#REF!" followed by two spaces.
    error.insert(error.end(), {23, 1});
    auto after = CellHead(9, 0, 15);
    after.insert(after.end(), {0, 0, 0, 0, 0, 0, 0x24, 0x40});
    // After the drawing and an object record comes a second BOF, with 0x20 at +2, whose cell is
    // skipped up to its EOF; the same cell after the EOF is read.
    std::vector<Record> added = {
        Make(0xBD, mulrk),
        Make(0xBE, mulblank),
        Make(0x06, formula),
        Make(0x207, {5, 0, 0, 'a', 'b'}),
        Make(0x3C, {0, 'c', 'd', 'e'}),
        Make(0x205, error),
        Make(0xEC, std::vector<uint8_t>(8, 0)),
        Make(0x5D, {0x15, 0, 0x12, 0, 0x05, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}),
        Make(0x809, {0, 6, 0x20, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}),
        Make(0x203, after),
        Make(0x0A, {}),
        Make(0x203, after)};
    // New records go where CellPlace says sheet 1's cells go; sheet 1's own cell, 7 at row 0,
    // reads last, so cells come in stream order, not row order.
    records.insert(records.begin() + long(CellPlace(records, 1)), added.begin(), added.end());
    ASSERT_TRUE(ReplaceStream(path, "Workbook", Serialise(records)));
    const int b = ReadBookEntry(path.c_str());
    ASSERT_GE(b, 0);
    const auto cells = AllCells(b, 1);
    std::vector<std::string> got;
    for (const auto &c : cells)
        got.push_back(std::to_string(c.row) + ":" + std::to_string(c.column) + ":" + std::to_string(c.type) +
                      ":" + std::to_string(c.xf) + ":" + c.text + ":" + std::to_string(c.number));
    EXPECT_EQ(got, (std::vector<std::string>{"2:1:2:15::1.000000", "2:2:2:15::1.000000", "2:3:2:15::0.010000",
                                             "3:4:0:20::0.000000", "4:0:1:15:abcde:0.000000",
                                             "5:0:1:15:#REF!  :0.000000", "9:0:2:15::10.000000",
                                             "0:0:2:15::7.000000"}))
        << "the chart's own cell is passed over; the cell after the drawing is read";
    // The run repeats its record's position until its last cell.
    int32_t position = 0, column = 0;
    std::vector<int32_t> positions;
    for (int i = 0; i < 3; ++i) {
        // Each call starts from the position the previous one returned.
        position = GetReadBinEngine(b, 1, &column, nullptr, nullptr, nullptr, 0, nullptr, nullptr, position);
        positions.push_back(position);
    }
    // The first two cells of the run report the same position; the third, the run's last, moves
    // on.
    EXPECT_EQ(positions[0], positions[1]);
    EXPECT_NE(positions[1], positions[2]);
    EXPECT_EQ(FreeBook(b), 0);
}

TEST_F(ReadBack, TextsAreCutOnCharactersAndBooksDoNotShareTheirState)
{
    const std::string path = MakeBook(97);
    const int a = ReadBookEntry(path.c_str());
    const int b = ReadBookEntry(path.c_str());
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    // "写真台帳" is 8 bytes: a 6-byte buffer holds two characters and never half of the third.
    const auto cut = AllCells(a, 0, 6);
    ASSERT_GE(cut.size(), 2u);
    EXPECT_EQ(AnsiToUtf8(cut[1].text), "写真");
    // Reading two books in turn: each keeps its own place.
    int32_t pa = 0, pb = 0, column = 0;
    // Book a's sheet 0 and book b's sheet 1 are read in turn with other getters in between; the
    // second read of a then gives column 1, the second cell of sheet 0.
    pa = GetReadBinEngine(a, 0, &column, nullptr, nullptr, nullptr, 0, nullptr, nullptr, pa);
    pb = GetReadBinEngine(b, 1, &column, nullptr, nullptr, nullptr, 0, nullptr, nullptr, pb);
    EXPECT_EQ(GetColWidthEngine(b, 0, 3), int(15 * 256 + 159));
    EXPECT_EQ(GetColWidthEngine(a, 1, 3), 2208);
    pa = GetReadBinEngine(a, 0, &column, nullptr, nullptr, nullptr, 0, nullptr, nullptr, pa);
    EXPECT_EQ(column, 1);
    EXPECT_EQ(GetRowHeightEngine(b, 0, 3), 30.0);
    EXPECT_EQ(FreeBook(a), 0);
    EXPECT_EQ(FreeBook(b), 0);
}

TEST_F(ReadBack, RowHeightsWithoutIndexAndDefaultsOfTheSheet)
{
    const std::string path = MakeBook(97);
    auto records = Records(ReadStream(path, "Workbook"));
    // Drop every INDEX and DBCELL, and give sheet 0 a default height of 15 points.
    std::vector<Record> kept;
    // 0x20B is INDEX and 0xD7 is DBCELL; 0x225 holds the sheet's default row height, set here to
    // 300 for 15 points.
    for (auto &r : records) {
        if (r.opcode == 0x20B || r.opcode == 0xD7)
            continue;
        if (r.opcode == 0x225)
            PutU16(r.body.data() + 2, 300);
        kept.push_back(r);
    }
    ASSERT_TRUE(ReplaceStream(path, "Workbook", Serialise(kept)));
    const int b = ReadBookEntry(path.c_str());
    ASSERT_GE(b, 0);
    // Row 3's set height still reads back with no INDEX or DBCELL left.
    EXPECT_EQ(GetRowHeightEngine(b, 0, 3), 30.0);
    EXPECT_EQ(GetRowHeightEngine(b, 0, 40), 15.0) << "the sheet's default, not 13.5";
    EXPECT_EQ(AllCells(b, 0).size(), 12u) << "six cells and the six of the merged range";
    EXPECT_EQ(FreeBook(b), 0);
}

// A ROW record may say its row has the sheet's default height (the height field's top bit)
// instead of giving a height: such a row reads at the sheet's DEFAULTROWHEIGHT, hidden or not
// as its options say. Other writers leave the rest of the field 0.
TEST_F(ReadBack, RowsOfTheDefaultHeightReadAtTheSheetsDefault)
{
    for (const int version : {95, 97}) {
        SCOPED_TRACE(version);
        const std::string path = MakeBook(version);
        auto records = Records(ReadStream(path, version == 95 ? "Book" : "Workbook"));
        for (auto &r : records) {
            // Rows 3 and 4 keep only the top bit of the height field, so they take the default of
            // 15, and row 4 stays hidden as its options say.
            if (r.opcode == 0x225)
                PutU16(r.body.data() + 2, 300);
            if (r.opcode == 0x208 && (GetU16(r.body.data()) == 3 || GetU16(r.body.data()) == 4))
                PutU16(r.body.data() + 6, 0x8000);
        }
        ASSERT_TRUE(ReplaceStream(path, version == 95 ? "Book" : "Workbook", Serialise(records)));
        const int b = ReadBookEntry(path.c_str());
        ASSERT_GE(b, 0);
        EXPECT_EQ(GetRowHeightEngine(b, 0, 3), 15.0);
        EXPECT_EQ(GetRowHeightEngine(b, 0, 4), 0.0) << "hidden";
        EXPECT_EQ(GetRowHeightEngine(b, 0, 40), 15.0);
        EXPECT_EQ(FreeBook(b), 0);
    }
}

// The book's DATEMODE record says from which day its serial dates count.
TEST_F(ReadBack, TheDateSystemOfABook)
{
    for (const int version : {95, 97}) {
        SCOPED_TRACE(version);
        const std::string path = MakeBook(version);
        int b = ReadBookEntry(path.c_str());
        ASSERT_GE(b, 0);
        // A book as written has DATEMODE 0.
        EXPECT_EQ(GetDateModeEngine(b), 0);
        EXPECT_EQ(FreeBook(b), 0);
        const std::string stream = version == 95 ? "Book" : "Workbook";
        auto records = Records(ReadStream(path, stream));
        for (auto &r : records)
            if (r.opcode == 0x22)
                PutU16(r.body.data(), 1);
        ASSERT_TRUE(ReplaceStream(path, stream, Serialise(records)));
        b = ReadBookEntry(path.c_str());
        ASSERT_GE(b, 0);
        EXPECT_EQ(GetDateModeEngine(b), 1);
        EXPECT_EQ(FreeBook(b), 0);
    }
    // A negative handle gives a negative result.
    EXPECT_LT(GetDateModeEngine(-1), 0) << "no book";
}

TEST_F(ReadBack, BuiltBooksAnswerNamesFontsAndDefinedNames)
{
    const int b = CreateBookEntry(Path("q.xls").c_str(), 2, 97);
    ASSERT_GE(b, 0);
    char name[64] = {};
    EXPECT_EQ(GetSheetNameEngine(b, 1, name, sizeof name), 0);
    EXPECT_STREQ(name, "Sheet2");
    EXPECT_EQ(PutSheetNameEngine(b, 1, "Data"), 0);
    // The renamed sheet is found regardless of case.
    EXPECT_EQ(GetSheetNoEngine(b, "data"), 1);

    double height = 0;
    int32_t colour = 0, style = 0, underline = 0;
    EXPECT_EQ(GetCellFont(b, 0, 0, 0, name, sizeof name, &height, &colour, &style, &underline), 0);
    // An empty cell succeeds but reports a height of -1.
    EXPECT_EQ(height, -1.0) << "empty cell";
    // This font returns height 14, colour 10 and underline 1 through the cell it is applied to.
    const int font = FindOrAddFont(b, "Arial", 14, 10, 1, 1);
    ASSERT_GT(font, 0);
    XfRequest request;
    ResetXfRequest(&request);
    request.font = int16_t(font);
    ASSERT_EQ(ApplyXfToCell(b, 0, 2, 3, &request), 0);
    EXPECT_EQ(GetCellFont(b, 0, 2, 3, name, sizeof name, &height, &colour, &style, &underline), 0);
    EXPECT_STREQ(name, "Arial");
    EXPECT_EQ(height, 14.0);
    EXPECT_EQ(colour, 10);
    EXPECT_EQ(underline, 1);
    // A 3-byte buffer cannot hold "Arial" and its terminator.
    EXPECT_EQ(GetCellFont(b, 0, 2, 3, name, 3, &height, &colour, &style, &underline), -1)
        << "name does not fit";

    // A global area name and a local single-cell name of sheet 1.
    auto addName = [&](const std::string &text, int owner, std::vector<uint8_t> tokens) {
        // The name body has the text length at +3, the token length at +4 and the owning sheet at
        // +8 (0 for global, otherwise one more than the sheet index), followed by the text and the
        // tokens.
        std::vector<uint8_t> body = {
            0, 0, 0, uint8_t(text.size()), uint8_t(tokens.size()), 0, 0, 0, uint8_t(owner), 0, 0, 0, 0, 0, 0};
        body.insert(body.end(), text.begin(), text.end());
        body.insert(body.end(), tokens.begin(), tokens.end());
        // Appended directly to the book's name list with record type 0x18.
        EXPECT_EQ(BookAt(b)->NameList.Append(0x18, int(body.size()), body.data()), wb::Result::Ok);
    };
    addName("Area", 0, {0x3B, 0, 0, 2, 0, 8, 0, 1, 0, 4, 0});
    addName("Spot", 2, {0x3A, 0, 0, 5, 0, 3, 0xC0});
    EngineRect r{};
    // Lookups ignore case: "area" finds Area, covering columns 1 to 4 and rows 2 to 8.
    EXPECT_EQ(FindDefinedName(b, 0, "area", &r), 0);
    EXPECT_EQ(r.left, 1);
    EXPECT_EQ(r.top, 2);
    EXPECT_EQ(r.right, 4);
    EXPECT_EQ(r.bottom, 8);
    EXPECT_EQ(FindDefinedName(b, 0, "Spot", &r), EngineCode::errLocate) << "local to sheet 1";
    EXPECT_EQ(FindDefinedName(b, 1, "SPOT", &r), 0);
    EXPECT_EQ(r.left, 3);
    EXPECT_EQ(r.top, 5);
    // A single-cell name comes back with right and bottom at -1.
    EXPECT_EQ(r.right, -1);
    EXPECT_EQ(r.bottom, -1);
    EXPECT_EQ(GetColWidthEngine(b, 0, 0), EngineCode::errAction) << "read-back needs a read book";
    EXPECT_EQ(AbandonBook(b), 0);
}
} // namespace KESMAR_UNITY_ID
