// Fuzz target of the workbook engine's read-back: the bytes become a file that is read as a book,
// then every sheet is walked as the view walks it (cells, column formats and widths, row
// heights, breaks, merged ranges, page setup) and the queries of the book are asked.
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/workbook/CompoundFile.h"
#include "engine/workbook/api/Workbook.h"

using namespace wb;

namespace
{

// The path is made once per process, with the process id in the folder name, so fuzzer processes
// sharing TMPDIR write separate files; each input then overwrites that one file.
const std::filesystem::path &InputFile()
{
    // scripts/fuzz points TMPDIR at a private folder that it removes afterwards.
    static const std::filesystem::path file = [] {
        const auto dir =
            std::filesystem::temp_directory_path() / ("fuzz_readback." + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        return dir / "in.xls";
    }();
    return file;
}

// Calls each read query of one sheet into fixed-size outputs; a cap on every loop keeps a hostile
// book from making the walk unbounded.
void WalkSheet(int book, int sheet)
{
    char text[64];
    int32_t position = 0, column = 0, row = 0, xf = 0, type = 0;
    double number = 0;
    // GetReadBinEngine returns the position to resume from, which the next call is given; a result
    // below 1 ends the walk, and the 200000 cap bounds it if positions never fall below 1.
    for (int i = 0; i < 200000; ++i) {
        position =
            GetReadBinEngine(book, sheet, &column, &row, &xf, text, sizeof text, &type, &number, position);
        if (position < 1)
            break;
    }
    int32_t columns = 0, rows = 0;
    GetMaxDataEngine(book, sheet, &columns, &rows);
    for (int c = 0; c < 256; ++c)
        GetColXfNoEngine(book, sheet, c);
    for (int c = 0; c < 256; ++c)
        GetColWidthEngine(book, sheet, c);
    for (int r = 0; r < 300; ++r)
        GetRowHeightEngine(book, sheet, r);
    // Sheet -1 lies outside the indices the caller's loop passes, so the width query also meets an
    // index that names no sheet.
    GetColWidthEngine(book, -1, 0);
    int32_t vertical = 0, horizontal = 0;
    GetBreakCntEngine(book, sheet, &vertical, &horizontal);
    // Sized by the larger break count and never below 1, so data() points at storage; the one
    // buffer serves both calls, each being told its size.
    std::vector<int32_t> breaks(size_t(std::max(1, std::max(vertical, horizontal))));
    GetVBreakEngine(book, sheet, breaks.data(), int(breaks.size()));
    GetHBreakEngine(book, sheet, breaks.data(), int(breaks.size()));
    const int merged = GetfMCellCntEngine(book, sheet);
    // The merged count is clamped to 1..65536: a count of 0 or -5 still gets one slot, and 70000
    // gets 65536.
    std::vector<EngineRect> ranges(static_cast<size_t>(std::max(1, std::min(merged, 65536))));
    GetfMCellScopeEngine(book, sheet, ranges.data(), int(ranges.size()));
    EngineRect rect{};
    int32_t a = 0, b = 0, c = 0, d = 0, e = 0, f = 0, g = 0, h = 0;
    int16_t s1 = 0, s2 = 0;
    // a to h, s1, s2 and rect are scratch outputs shared by these calls; their values are never
    // checked.
    GetPageModeEngine(book, sheet, &a, &b, &c, &rect);
    GetPageMode2Engine(book, sheet, &a, &b, &c, &d, &e, &f, &g, &h);
    GetMarginEngine(book, sheet, &rect, &s1, &s2);
    GetSheetModeEngine(book, sheet, &a, &b, &c, &d, &e, &f, &g);
    char form[65] = {};
    GetPaperSizeEngine(book, sheet, &s1, &s2, form);
    char header[513], footer[513];
    GetHeadFootEngine(book, sheet, header, footer);
    FindDefinedName(book, sheet, "PRINT_AREA", &rect);
    int32_t count = 0;
    int32_t shape = GetShapeCntEngine(book, sheet, &count);
    // Shapes are walked by the handle each GetShapeTypeEngine call returns, at most 1000 steps.
    for (int i = 0; shape > 0 && i < 1000; ++i) {
        int32_t type = 0;
        const int32_t next = GetShapeTypeEngine(book, sheet, &type, shape);
        ShapeRecord record;
        ShapeAnchor anchor;
        ReadSheetShapes(book, sheet, shape, &record, &anchor);
        TextBoxInfo info;
        GetTextBoxEngine(book, sheet, shape, next, &info);
        char text[64];
        uint16_t at[4], fonts[4];
        TextBoxData data{text, sizeof text, at, fonts, 4};
        GetTextDataEngine(book, sheet, shape, &data);
        // Starts null, so ReleaseObjectStorage receives null whenever GetObjectDataEngine leaves
        // it unset.
        CompoundStorage *storage = nullptr;
        GetObjectDataEngine(book, sheet, shape, &storage, 1);
        ReleaseObjectStorage(storage);
        // Only a strictly greater handle continues the walk, so a chain that repeats or points
        // back stops here.
        if (next <= shape)
            break;
        shape = next;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    {
        // The stream closes at the end of this block, so the bytes are flushed before
        // ReadBookEntry opens the file.
        std::ofstream out(InputFile(), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char *>(data), static_cast<std::streamsize>(size));
    }
    // A negative handle means the bytes were refused, and the input ends without FreeBook.
    const int book = ReadBookEntry(InputFile().c_str());
    if (book < 0)
        return 0;
    GetVersionEngine(book);
    char name[256];
    // Sheets are taken in order until GetSheetNameEngine returns nonzero or 256 are walked; each
    // name is looked up back to a number before its walk.
    for (int sheet = 0; sheet < 256 && GetSheetNameEngine(book, sheet, name, sizeof name) == 0; ++sheet) {
        GetSheetNoEngine(book, name);
        WalkSheet(book, sheet);
    }
    FreeBook(book);
    return 0;
}
