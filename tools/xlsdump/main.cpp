// xlsdump FILE: everything the view reads back from a workbook, through the engine's entry points
// alone and in the view's order, one tagged line per item (texts as UTF-8), for tests and for
// comparing with other readers. Exit status 0; the engine's code (as a positive number) when the
// file cannot be read, with the engine's words for why on stderr; 64 for a wrong command line.
#include <cinttypes>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/workbook/api/Workbook.h"
#include "platform/text/text.h"
#include "tools/common/BookCause.h"

namespace
{

// Returned for a wrong command line; a read failure returns the engine's code negated instead.
constexpr int kUsageStatus = 64;

// Converts a text the engine gives in CP932 to UTF-8 for printing.
std::string Utf8(const char *ansi)
{
    return text::fromCp932(ansi, true);
}

// A text on one line: backslash, newline and carriage return escaped.
std::string OneLine(const std::string &text)
{
    std::string out;
    // The backslash is escaped too, so a literal backslash followed by n in the text prints as \\n
    // and stays distinct from an escaped newline.
    for (char c : text) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else
            out += c;
    }
    return out;
}

// GetReadBinEngine takes a position and returns the next one. A return below 1 ends the walk, and
// a negative return is first printed as cells-end with that code.
void DumpCells(int book, int sheet)
{
    std::vector<char> text(32768);
    int32_t position = 0;
    for (;;) {
        int32_t column = 0, row = 0, xf = 0, type = 0;
        double number = 0;
        const int next = GetReadBinEngine(book, sheet, &column, &row, &xf, text.data(), int(text.size()),
                                          &type, &number, position);
        if (next < 1) {
            if (next < 0)
                std::printf("cells-end %d\n", next);
            return;
        }
        // Any type other than number and text prints as blank with only its xf. Numbers use %.17g
        // so a double prints with full precision.
        if (type == kCellNumber)
            std::printf("cell %d %d number %d %.17g\n", row, column, xf, number);
        else if (type == kCellText)
            std::printf("cell %d %d text %d %s\n", row, column, xf, OneLine(Utf8(text.data())).c_str());
        else
            std::printf("cell %d %d blank %d\n", row, column, xf);
        position = next;
    }
}

void DumpLayout(int book, int sheet, int columns, int rows)
{
    // All 256 columns are walked whatever the data range; a negative xf from the engine counts as
    // none and is not printed.
    for (int c = 0; c < 256; ++c) {
        const int xf = GetColXfNoEngine(book, sheet, c);
        if (xf >= 0)
            std::printf("colxf %d %d\n", c, xf);
    }
    for (int c = 0; c < 256; ++c)
        std::printf("colwidth %d %d\n", c, GetColWidthEngine(book, sheet, c));
    for (int r = 0; r < rows; ++r)
        std::printf("rowheight %d %.2f\n", r, GetRowHeightEngine(book, sheet, r));
    GetColWidthEngine(book, -1, 0);
    GetRowHeightEngine(book, -1, 0);
    (void)columns;

    int32_t vertical = 0, horizontal = 0;
    GetBreakCntEngine(book, sheet, &vertical, &horizontal);
    // One buffer serves both break lists, sized for the longer one plus one, so it is never empty
    // even with no breaks.
    std::vector<int32_t> breaks(size_t(std::max(vertical, horizontal)) + 1);
    // Each list prints only when its count is positive and the engine's read returns 0.
    if (vertical > 0 && GetVBreakEngine(book, sheet, breaks.data(), vertical) == 0)
        for (int i = 0; i < vertical; ++i)
            std::printf("vbreak %d\n", breaks[size_t(i)]);
    if (horizontal > 0 && GetHBreakEngine(book, sheet, breaks.data(), horizontal) == 0)
        for (int i = 0; i < horizontal; ++i)
            std::printf("hbreak %d\n", breaks[size_t(i)]);
    const int merged = GetfMCellCntEngine(book, sheet);
    if (merged > 0) {
        std::vector<EngineRect> ranges(static_cast<size_t>(merged));
        GetfMCellScopeEngine(book, sheet, ranges.data(), merged);
        for (const EngineRect &r : ranges)
            std::printf("merge %d %d %d %d\n", r.top, r.bottom, r.left, r.right);
    }
}

// Each group of settings prints only when its engine call returns 0, so a missing line means that
// call failed for this sheet.
void DumpPageSetup(int book, int sheet)
{
    int32_t orientation = 0, scale = 0, fitWidth = 0, fitHeight = 0, paper = 0, quality = 0, first = 0,
            fit = 0;
    const int mode = GetPageMode2Engine(book, sheet, &orientation, &scale, &fitWidth, &fitHeight, &paper,
                                        &quality, &first, &fit);
    if (mode == 0)
        std::printf("page paper=%d scale=%d orientation=%d fit=%d,%d fitpage=%d quality=%d first=%d\n", paper,
                    scale, orientation, fitWidth, fitHeight, fit, quality, first);
    EngineRect m{};
    int16_t header = 0, footer = 0;
    if (GetMarginEngine(book, sheet, &m, &header, &footer) == 0)
        std::printf("margins %d %d %d %d %d %d\n", m.left, m.top, m.right, m.bottom, header, footer);
    int32_t grid = 0, bw = 0, draft = 0, head = 0, comment = 0, order = 0, center = 0;
    if (GetSheetModeEngine(book, sheet, &grid, &bw, &draft, &head, &comment, &order, &center) == 0)
        std::printf("sheetmode grid=%d bw=%d draft=%d headings=%d comment=%d order=%d center=%d\n", grid, bw,
                    draft, head, comment, order, center);
    int16_t length = 0, width = 0;
    // Zero-filled, so a buffer the engine leaves untouched still reads as an empty string.
    char form[65] = {};
    if (GetPaperSizeEngine(book, sheet, &length, &width, form) == 0)
        std::printf("printer length=%d width=%d form=%s\n", length, width, Utf8(form).c_str());
    char headerText[513] = {}, footerText[513] = {};
    if (GetHeadFootEngine(book, sheet, headerText, footerText) == 0) {
        std::printf("header %s\n", OneLine(Utf8(headerText)).c_str());
        std::printf("footer %s\n", OneLine(Utf8(footerText)).c_str());
    }
}

// Walks shapes by position, as the cells are walked. GetShapeCntEngine gives the count and the
// first position, and GetShapeTypeEngine gives each next one. The loop stops at a non-positive
// position, after count+1 rounds, or when the position fails to advance.
void DumpShapes(int book, int sheet)
{
    int32_t count = 0;
    int32_t position = GetShapeCntEngine(book, sheet, &count);
    for (int i = 0; position > 0 && i < count + 1; ++i) {
        int32_t type = -1;
        const int32_t next = GetShapeTypeEngine(book, sheet, &type, position);
        ShapeRecord shape;
        ShapeAnchor a;
        ReadSheetShapes(book, sheet, position, &shape, &a);
        std::printf("shape %d type=%d anchor=%d,%d,%d,%d,%d,%d,%d,%d\n", type, shape.shapeType, a.firstColumn,
                    a.firstColumnOffset, a.firstRow, a.firstRowOffset, a.lastColumn, a.lastColumnOffset,
                    a.lastRow, a.lastRowOffset);
        TextBoxInfo info;
        // A shape of type 6 is read as a text box. The text size from GetTextBoxEngine sizes a
        // buffer with one extra byte for the terminator.
        if (type == 6 && GetTextBoxEngine(book, sheet, position, next, &info) == 0) {
            std::vector<char> text(size_t(info.textSize) + 1);
            TextBoxData data{text.data(), int(text.size()), nullptr, nullptr, 0};
            GetTextDataEngine(book, sheet, position, &data);
            std::printf("textbox %s\n", OneLine(Utf8(text.data())).c_str());
        }
        // Without this guard, a position that did not advance would print the same shape again
        // until the count ran out.
        if (next <= position)
            break;
        position = next;
    }
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: xlsdump FILE\n");
        return kUsageStatus;
    }
    // A negative handle is the engine's failure code. BookCause is asked separately for the reason
    // in words, and the code is returned negated: -37 exits with 37.
    const int book = ReadBookEntry(argv[1]);
    if (book < 0) {
        const tools::BookCause cause = tools::ReadBookCause(argv[1]);
        if (cause.why.empty())
            std::fprintf(stderr, "xlsdump: cannot read %s (engine code %d)\n", argv[1], book);
        else
            std::fprintf(stderr, "xlsdump: %s: %s (engine code %d)\n", argv[1], cause.why.c_str(), book);
        return -book;
    }
    std::printf("version %d\n", GetVersionEngine(book));
    char name[256];
    // Sheets are taken from 0 upward for as long as GetSheetNameEngine returns 0.
    for (int sheet = 0; GetSheetNameEngine(book, sheet, name, sizeof name) == 0; ++sheet) {
        std::printf("sheet %d %d %s\n", sheet, SheetStreamOffset(book, sheet), OneLine(Utf8(name)).c_str());
        int32_t columns = 0, rows = 0;
        const int range = GetMaxDataEngine(book, sheet, &columns, &rows);
        if (range == 0)
            std::printf("range %d %d\n", columns, rows);
        else
            std::printf("range none %d\n", range);
        DumpCells(book, sheet);
        // Row heights are printed up to the data's row count, capped at 65536, and none are
        // printed when the range could not be read.
        DumpLayout(book, sheet, columns, range == 0 ? std::min<int32_t>(rows, 65536) : 0);
        DumpPageSetup(book, sheet);
        DumpShapes(book, sheet);
    }
    // Releases the handle only after every sheet is dumped; the failure path above never received
    // a handle.
    FreeBook(book);
    return 0;
}
