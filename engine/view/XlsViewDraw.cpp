// Page drawing: the current page of the view in layers (canvas pictures behind the cells, cell
// backgrounds, patterns and borders, cell texts, the sheet's drawing objects, the other canvas
// items), and its header and footer. Layout pixels v are drawn at v x effectiveZoom / 100.
#include "engine/view/AutoShapes.h"
#include "engine/view/HeadFoot.h"
#include "engine/view/XlsView.h"
#include "platform/gdi/metafile.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <vector>

namespace view
{

namespace
{

// Where the overflow of a text may reach when nothing stops it.
constexpr int kUnbounded = 0x100000;
// A header word of a cell record: the format index and the stream length.
struct CellHeader {
    // Filled from the first bytes of a cell record by ReadCell and StreamLength. `format` picks an
    // entry of the sheet's formatPositions, and `length` is the byte count of the run stream that
    // follows the header (0 for a cell with no text).
    std::int32_t format = 0;
    std::int32_t length = 0;
};

// Returns the layout pixel size of a column or row, or 0 for an index outside the vector. OnPage
// and the shared-edge test in DrawCellBorders treat 0 as a column or row that is not drawn.
int Pixel(const std::vector<int> &pixels, int index)
{
    return index >= 0 && index < int(pixels.size()) ? pixels[std::size_t(index)] : 0;
}

// Edges are exclusive, so two rectangles that only touch do not meet. A null clip stands for the
// whole page, and every rectangle meets it.
bool Meets(const IntRect &a, const IntRect *clip)
{
    return clip == nullptr ||
           (a.left < clip->right && clip->left < a.right && a.top < clip->bottom && clip->top < a.bottom);
}

// Rounds away from zero unless the fraction is below 0.1. For example, 2.5 gives int(3.4) = 3,
// 2.05 gives int(2.95) = 2, and -2.5 gives int(-3.4) = -3.
int Inset(double value)
{
    return int(value < 0 ? value - 0.9 : value + 0.9);
}

// Clamps a 64-bit value to half the int range either way. A later sum or difference of two such
// values, such as right - left or x plus a span, then still fits in an int.
int Saturate(long long v)
{
    return int(std::clamp<long long>(v, INT_MIN / 2, INT_MAX / 2));
}

// Where a cell of rectangle `cell` may put ink on a page whose printed cells lie in `printed`:
// up to the printed cells on each side where the cell (a merged area begun on an earlier page,
// or running on past this one) passes them, and without bound on the others, so that a border
// on the page's own edge keeps its whole width.
IntRect InkBounds(const IntRect &cell, const IntRect &printed)
{
    // Uses the same half range as Saturate to mark a side without bound. Example: a cell 10..200
    // on printed cells 50..300 gives left 50 (the cell passes there) and right kFar.
    constexpr int kFar = INT_MAX / 2;
    return {cell.left < printed.left ? printed.left : -kFar, cell.top < printed.top ? printed.top : -kFar,
            cell.right > printed.right ? printed.right : kFar,
            cell.bottom > printed.bottom ? printed.bottom : kFar};
}

// True when the cell sticks out of the printed cells on any side. Only then does ClipWithin save,
// narrow and restore the clip, so cells wholly on the page draw with the clip unchanged.
bool Passes(const IntRect &cell, const IntRect &printed)
{
    return cell.left < printed.left || cell.top < printed.top || cell.right > printed.right ||
           cell.bottom > printed.bottom;
}

// Keeps the painter's clip within `bounds` while it lives, when `narrow` is set.
class ClipWithin
{
  public:
    // Keeps the painter only when narrowing. Save runs before IntersectClipRect so that the
    // destructor's Restore brings back the clip as it was. Copying is deleted so that Restore runs
    // once per Save.
    ClipWithin(gdi::Painter &dc, bool narrow, const IntRect &bounds) : dc_(narrow ? &dc : nullptr)
    {
        if (dc_) {
            dc_->Save();
            dc_->IntersectClipRect(bounds);
        }
    }
    ~ClipWithin()
    {
        if (dc_)
            dc_->Restore();
    }
    ClipWithin(const ClipWithin &) = delete;
    ClipWithin &operator=(const ClipWithin &) = delete;

  private:
    // Null when nothing was narrowed, so the destructor does nothing.
    gdi::Painter *dc_;
};

} // namespace

// Sums pixels over the half-open range [from, to), and indexes outside the vector add nothing. A
// reversed range gives the negated sum: pixels {10,20,30} with from 2 and to 0 swap to 0..2 and
// give -30. This lets a column before the page's first lie left of the margin.
long long XlsView::SpanPixels(const std::vector<int> &pixels, int from, int to)
{
    const int sign = to < from ? -1 : 1;
    if (to < from)
        std::swap(from, to);
    long long sum = 0;
    for (int i = std::max(from, 0); i < std::min(to, int(pixels.size())); ++i)
        sum += pixels[std::size_t(i)];
    return sign * sum;
}

// Left edge of a column at 100 %, measured from the page span's first column. Example: margin 50,
// no centring, columns of 64, span beginning at column 1, column 0 gives 50 - 64 = -14.
long long XlsView::ColumnLeft(const ViewSheet &sheet, const PageSpan &span, int column)
{
    return static_cast<long long>(sheet.marginLeftPixels) + sheet.centringOffsetX +
           SpanPixels(sheet.columnPixels, span.firstColumn, column);
}

// Top edge of a row, reckoned like ColumnLeft from the span's first row, so a row above the page
// gives a top above the top margin.
long long XlsView::RowTop(const ViewSheet &sheet, const PageSpan &span, int row)
{
    return static_cast<long long>(sheet.marginTopPixels) + sheet.centringOffsetY +
           SpanPixels(sheet.rowPixels, span.firstRow, row);
}

// Needs a current sheet. The logical dpi follows the sheet's print scale, and the drawing scale
// multiplies it by the zoom: zoom 150 and scale 80 give dpi 76 and scale 120. The default font is
// set again only when the sheet or dpiY differs from the last call; ImportSheet clears fontSheet_
// to force this.
void XlsView::SetUpRenderer(gdi::Painter &dc)
{
    const ViewSheet &sheet = *currentSheet;
    renderer.SetDC(dc);
    renderer.SetResolution(dpiX, dpiY);
    renderer.bookFormat = sheet.bookFormat;
    renderer.SetBookPalette(sheet.palette);
    renderer.SetLogicalDpi(96 * sheet.scale / 100);
    renderer.SetScale(effectiveZoom * sheet.scale / 100);
    if (fontSheet_ != currentSheet || fontDpi_ != dpiY) {
        renderer.SetDefaultFont(sheet.defaultFontName, sheet.defaultFontSize, sheet.defaultFontStyle,
                                sheet.defaultFontUnderline);
        fontSheet_ = currentSheet;
        fontDpi_ = dpiY;
    }
}

const PageSpan &XlsView::CurrentSpan()
{
    static const PageSpan kNone{0, 0, -1, -1};
    // With no sheet, or a page index out of range, the fixed kNone span stands in for the page.
    if (currentSheet == nullptr || pageIndexInSheet < 0 || pageIndexInSheet >= currentSheet->pages.Count())
        return kNone;
    return *currentSheet->pages.At(pageIndexInSheet);
}

// A cell, or merged area, is on the page when its rows and columns overlap the span in both
// directions. Its first column and first row must also have a nonzero size, so an area whose first
// column is hidden is never drawn.
bool XlsView::OnPage(const ViewCell &cell)
{
    const PageSpan &span = CurrentSpan();
    const ViewSheet &sheet = *currentSheet;
    return !(cell.lastColumn < span.firstColumn || cell.firstColumn > span.lastColumn ||
             cell.lastRow < span.firstRow || cell.firstRow > span.lastRow) &&
           Pixel(sheet.columnPixels, cell.firstColumn) != 0 && Pixel(sheet.rowPixels, cell.firstRow) != 0;
}

// Returns the indexes of the page's cells in ascending order, which is the order the cells were
// imported in. DrawCellBorders relies on this order when it compares each cell with the one before
// it. A row index built over all cells is cached in sheet.cellRows and rebuilt whenever the
// sheet's cell count differs from the count it was built for.
std::vector<int> XlsView::PageCells()
{
    ViewSheet &sheet = *currentSheet;
    ViewSheet::CellRows &rows = sheet.cellRows;
    constexpr int kTall = ViewSheet::CellRows::kTall;
    auto height = [](const ViewCell &cell) { return std::int64_t(cell.lastRow) - cell.firstRow; };
    auto isShort = [&](const ViewCell &cell) {
        return cell.firstRow >= 0 && height(cell) >= 0 && height(cell) < kTall;
    };
    // ImportSheet resets cellRows, so a re-imported sheet always rebuilds the index here.
    if (rows.cells != sheet.cellCount) {
        rows = {};
        int rowCount = 0;
        for (int i = 0; i < sheet.cellCount; ++i) {
            const ViewCell &cell = *sheet.cells.At(i);
            // Short cells have a valid first row and span fewer than kTall rows, and are bucketed
            // by first row. Every other cell goes to `tall` and is tested one by one on each page.
            if (isShort(cell))
                rowCount = std::max(rowCount, cell.firstRow + 1);
            else
                rows.tall.push_back(i);
        }
        // A counting sort by first row keeps each row's cells in index order.
        auto byFirstRow = [&](auto takes, std::vector<int> &cells, std::vector<int> &starts) {
            // Each starts[r + 1] first counts the cells of row r. The prefix sum then makes
            // starts[r] the offset of row r's first cell and starts.back() the total. Example:
            // first rows 0, 2, 0 give counts {0,2,0,1}, then starts {0,2,2,3} and cells {0,2,1}.
            starts.assign(std::size_t(rowCount) + 1, 0);
            for (int i = 0; i < sheet.cellCount; ++i)
                if (const ViewCell &cell = *sheet.cells.At(i); takes(cell))
                    ++starts[std::size_t(cell.firstRow) + 1];
            for (std::size_t r = 1; r < starts.size(); ++r)
                starts[r] += starts[r - 1];
            cells.resize(std::size_t(starts.back()));
            // Holds one write cursor per row, beginning at that row's start.
            std::vector<int> next(starts.begin(), starts.end() - 1);
            for (int i = 0; i < sheet.cellCount; ++i)
                if (const ViewCell &cell = *sheet.cells.At(i); takes(cell))
                    cells[std::size_t(next[std::size_t(cell.firstRow)]++)] = i;
        };
        byFirstRow(isShort, rows.byRow, rows.rowStarts);
        // Holds only short cells that cover more than one row, since only they can reach down from
        // rows above the page.
        byFirstRow([&](const ViewCell &cell) { return isShort(cell) && height(cell) > 0; }, rows.spanning,
                   rows.spanningStarts);
        // Marks the index as built for this cell count.
        rows.cells = sheet.cellCount;
    }
    const PageSpan span = CurrentSpan();
    std::vector<int> onPage;
    // Clamps the rows to those the buckets hold: starts.size() - 2 is the last bucketed row.
    auto walk = [&](const std::vector<int> &cells, const std::vector<int> &starts, int from, int to) {
        for (int r = std::max(from, 0); r <= std::min(to, int(starts.size()) - 2); ++r)
            for (int k = starts[std::size_t(r)]; k < starts[std::size_t(r) + 1]; ++k)
                if (const int i = cells[std::size_t(k)]; OnPage(*sheet.cells.At(i)))
                    onPage.push_back(i);
    };
    // The page's own rows, and the cells that begin above them and may reach down onto them.
    walk(rows.byRow, rows.rowStarts, span.firstRow, span.lastRow);
    // A short cell reaches at most kTall - 1 rows below its first row, so only rows that far above
    // the page can hold a cell reaching onto it. The min keeps the first row at 0 or above. Each
    // cell is found by one walk only, so the result has no duplicates.
    if (span.firstRow > 0)
        walk(rows.spanning, rows.spanningStarts, span.firstRow - std::min(span.firstRow, kTall - 1),
             span.firstRow - 1);
    // Tall cells, and cells with a negative first row or inverted rows, are tested on every page.
    for (int i : rows.tall)
        if (OnPage(*sheet.cells.At(i)))
            onPage.push_back(i);
    // Restores index order after the three sources have been concatenated.
    std::sort(onPage.begin(), onPage.end());
    return onPage;
}

// Returns the rectangle of the page's own columns and rows in layout pixels. It begins at the
// margin plus the centring offset and is as wide and tall as the span's columns and rows.
IntRect XlsView::PrintedArea()
{
    const ViewSheet &sheet = *currentSheet;
    const PageSpan &span = CurrentSpan();
    const long long x = sheet.marginLeftPixels + sheet.centringOffsetX;
    const long long y = sheet.marginTopPixels + sheet.centringOffsetY;
    return {Saturate(x), Saturate(y),
            Saturate(x + SpanPixels(sheet.columnPixels, span.firstColumn, span.lastColumn + 1)),
            Saturate(y + SpanPixels(sheet.rowPixels, span.firstRow, span.lastRow + 1))};
}

// Scales each edge by effectiveZoom / 100 in 64-bit arithmetic, truncating toward zero: left 33 at
// zoom 150 gives 49.
IntRect XlsView::Zoomed(const IntRect &r) const
{
    const long long z = effectiveZoom;
    return {Saturate(r.left * z / 100), Saturate(r.top * z / 100), Saturate(r.right * z / 100),
            Saturate(r.bottom * z / 100)};
}

// Called once per cell or shape in every drawing loop. It calls the callback only when
// PumpsMessages() allows it and a callback is set.
void XlsView::Pump()
{
    if (PumpsMessages() && pumpMessages)
        pumpMessages();
}

// The outputs are reset first, so any failure leaves a default format and length 0. A failed read
// returns false without marking the page. A negative length, or one longer than the picture file,
// sets drawingFailed_, so DrawPage and DrawHeadFoot report failure. With `withStream`, the run
// stream replaces the contents of workBuffer.
bool XlsView::ReadCell(const ViewCell &cell, XfAttr &format, int &streamLength, bool withStream)
{
    CellHeader header;
    format = XfAttr{};
    streamLength = 0;
    if (!ReadRecord(cell.recordPosition, &header, sizeof header))
        return false;
    const ViewSheet &sheet = *currentSheet;
    // Valid indexes run from 0 to formatCount inclusive: the import writes formats 0..xfCount and
    // appends merged-area copies at ++formatCount. Anything else falls back to format 0.
    const int index = header.format >= 0 && header.format <= sheet.formatCount ? header.format : 0;
    if (!ReadRecord(*currentSheet->formatPositions.At(index), &format, sizeof format))
        return false;
    if (header.length < 0 ||
        (pictureFile != nullptr && header.length > ScratchFileLength(pictureFile.get()))) {
        drawingFailed_ = true;
        return false;
    }
    streamLength = header.length;
    if (withStream) {
        workBuffer.resize(std::size_t(streamLength));
        if (!ReadRecord(cell.recordPosition + int(sizeof header), workBuffer.data(), streamLength))
            return false;
    }
    return true;
}

// Caches each cell's stream length in streamLengths_, where -1 means not read yet. A failed header
// read or a negative length is stored as 0, and the cell then counts as having no text.
// Out-of-range indexes give 0 without touching the cache.
int XlsView::StreamLength(int index)
{
    if (index < 0 || index >= int(streamLengths_.size()))
        return 0;
    int &length = streamLengths_[std::size_t(index)];
    if (length < 0) {
        CellHeader header;
        length = ReadRecord(currentSheet->cells.At(index)->recordPosition, &header, sizeof header)
                     ? std::max(header.length, 0)
                     : 0;
    }
    return length;
}

// Draws in layers, back to front. Canvas group pass 0 goes behind the cells and pass 1 on top of
// the shapes. drawingFailed_ is cleared here, so the result reports only this page's records. No
// sheet counts as success.
bool XlsView::DrawPage(gdi::Painter &dc, const IntRect *clip)
{
    if (sheetCount == 0 || currentSheet == nullptr)
        return true;
    drawingFailed_ = false;
    decodedPhotos.Showing(currentSheet, pageIndexInSheet, effectiveZoom);
    PrepareDraw(dc, true);
    SetUpRenderer(dc);
    DrawCanvasGroups(dc, clip, 0);
    DrawCellBackgrounds(dc, clip);
    DrawCellBorders(dc, clip);
    DrawCellTexts(dc, clip);
    DrawSheetShapes(dc, clip);
    DrawCanvasGroups(dc, clip, 1);
    renderer.HandBackDC(nullptr);
    return !drawingFailed_;
}

// Works only while needsPreparing is set. With centring on a reset, it records the page's ink at
// 100 % and offsets it to the paper's middle. Example: paper 800 wide, ink 60..460 gives (800 + 60
// - 460) / 2 - 60 = 140, so the ink moves to 200..600. A negative result is clamped to 0.
void XlsView::PrepareDraw(gdi::Painter &dc, bool reset)
{
    if (sheetCount == 0 || currentSheet == nullptr || !needsPreparing)
        return;
    // noMessagePumping is held set for the whole preparation and put back on the way out.
    const bool pumping = noMessagePumping;
    noMessagePumping = true;
    ViewSheet &sheet = *currentSheet;
    // The offsets go back to 0 before measuring, so the recording measures the ink without the
    // previous page's offset added in.
    if (reset)
        sheet.centringOffsetX = sheet.centringOffsetY = 0;
    if (sheet.centring != 0 && reset) {
        // The cell rectangles are laid out without an offset for measuring. Clearing
        // needsPreparing lets DrawSheetShapes draw during measurement, since it returns early
        // while printing and preparing.
        ComputeCellRects();
        needsPreparing = false;
        // The extent of what the page draws, measured at 100 % on a recording: lines as hair
        // lines and no fills, so the bounds are the ink's.
        gdi::Recorder recorder;
        gdi::Painter measure(recorder);
        // At 100 % the recorded bounds are in layout pixels, the same units as paperWidthPixels.
        const int zoom = std::exchange(effectiveZoom, 100);
        SetUpRenderer(measure);
        renderer.SetMeasuring(1);
        renderer.SetRecording(1);
        // Cell backgrounds and canvas pass 0 are left out of the measure.
        DrawCellBorders(measure, nullptr);
        DrawCellTexts(measure, nullptr);
        DrawSheetShapes(measure, nullptr);
        DrawCanvasGroups(measure, nullptr, 1);
        const gdi::Recording drawn = recorder.Take();
        if (drawn.HasBounds()) {
            const IntRect b = drawn.Bounds();
            if (sheet.centring & 1)
                sheet.centringOffsetX = std::max((sheet.paperWidthPixels + b.left - b.right) / 2 - b.left, 0);
            if (sheet.centring & 2)
                sheet.centringOffsetY = std::max((sheet.paperHeightPixels + b.top - b.bottom) / 2 - b.top, 0);
        }
        // Restores the zoom, the flags and the renderer's target painter before the real page is
        // drawn.
        effectiveZoom = zoom;
        renderer.SetMeasuring(0);
        renderer.SetRecording(0);
        SetUpRenderer(dc);
        needsPreparing = true;
    }
    // On a reset while printing, unprintableLeft and unprintableTop are taken off the offsets, so
    // every cell rectangle computed below moves by them.
    if (printing && reset) {
        sheet.centringOffsetX -= unprintableLeft;
        sheet.centringOffsetY -= unprintableTop;
    }
    // The final rectangles use the offsets settled above.
    ComputeCellRects();
    needsPreparing = false;
    noMessagePumping = pumping;
}

// Lays out only the page's cells. Other cells keep the rectangles an earlier page gave them, which
// is why DrawCellTexts locates cells that stop a text through ColumnLeft. A merged area begun on
// an earlier page gets a top above the top margin from RowTop.
void XlsView::ComputeCellRects()
{
    if (currentSheet == nullptr)
        return;
    ViewSheet &sheet = *currentSheet;
    const PageSpan span = CurrentSpan();
    for (int i : PageCells()) {
        ViewCell &cell = *sheet.cells.At(i);
        const long long x = ColumnLeft(sheet, span, cell.firstColumn);
        const long long y = RowTop(sheet, span, cell.firstRow);
        cell.left = Saturate(x);
        cell.top = Saturate(y);
        cell.right = Saturate(x + SpanPixels(sheet.columnPixels, cell.firstColumn, cell.lastColumn + 1));
        cell.bottom = Saturate(y + SpanPixels(sheet.rowPixels, cell.firstRow, cell.lastRow + 1));
    }
}

// Only cells with a pattern are filled. The final `true` argument separates this pass from the
// fill DrawCellBorders repeats with `false`.
void XlsView::DrawCellBackgrounds(gdi::Painter &dc, const IntRect *clip)
{
    ViewSheet &sheet = *currentSheet;
    const IntRect printed = PrintedArea();
    for (int i : PageCells()) {
        const ViewCell &cell = *sheet.cells.At(i);
        Pump();
        const IntRect laid{cell.left, cell.top, cell.right, cell.bottom};
        const IntRect rect = Zoomed(laid);
        if (!Meets(rect, clip))
            continue;
        XfAttr format;
        int length = 0;
        if (ReadCell(cell, format, length, false) && format.pattern != 0) {
            const ClipWithin within(dc, Passes(laid, printed), Zoomed(InkBounds(laid, printed)));
            renderer.FillCellPattern(rect, format.pattern, format.patternColor, format.backColor, true);
        }
    }
}

// `previous` and its format follow the cell just before in index order. They are updated for every
// cell, drawn or not, so an edge is shared only with the immediate predecessor.
void XlsView::DrawCellBorders(gdi::Painter &dc, const IntRect *clip)
{
    ViewSheet &sheet = *currentSheet;
    const IntRect printed = PrintedArea();
    const ViewCell *previous = nullptr;
    XfAttr previousFormat{};
    bool previousDrawn = false;
    for (int i : PageCells()) {
        const ViewCell &cell = *sheet.cells.At(i);
        Pump();
        const IntRect laid{cell.left, cell.top, cell.right, cell.bottom};
        const IntRect rect = Zoomed(laid);
        // The clip test uses the cell grown by 15 device pixels on each side, so a border line
        // lying just outside the cell is still drawn when the clip touches only the line.
        const IntRect grown{rect.left - 15, rect.top - 15, rect.right + 15, rect.bottom + 15};
        XfAttr format{};
        int length = 0;
        // ReadCell runs only for a cell that meets the clip. A skipped cell leaves `format` empty
        // and `drawn` false for the next cell's shared-edge test.
        const bool drawn = Meets(grown, clip) && ReadCell(cell, format, length, false);
        if (drawn) {
            const ClipWithin within(dc, Passes(laid, printed), Zoomed(InkBounds(laid, printed)));
            auto line = [&](int x1, int y1, int x2, int y2, int style, int colour) {
                // A zero style draws nothing, and the style is passed in the top byte of the
                // argument.
                if (style != 0)
                    renderer.DrawBorderLine(x1, y1, x2, y2, style << 24, colour);
            };
            if (format.pattern != 0)
                renderer.FillCellPattern(rect, format.pattern, format.patternColor, format.backColor, false);
            line(rect.left, rect.top, rect.right, rect.top, format.topStyle, format.topColor);
            line(rect.left, rect.bottom, rect.right, rect.bottom, format.bottomStyle, format.bottomColor);
            // The edge two neighbours share with the same style is drawn once, by the left one.
            const bool shared = previousDrawn && previous->firstRow == cell.firstRow &&
                                previous->lastRow == cell.lastRow &&
                                previous->lastColumn == cell.firstColumn - 1 &&
                                Pixel(sheet.columnPixels, previous->firstColumn) != 0 &&
                                previousFormat.rightStyle == format.leftStyle;
            if (!shared)
                line(rect.left, rect.top, rect.left, rect.bottom, format.leftStyle, format.leftColor);
            line(rect.right, rect.top, rect.right, rect.bottom, format.rightStyle, format.rightColor);
            // Bit 0 draws the diagonal from top left to bottom right and bit 1 the one from bottom
            // left to top right. Both may be set, and both use the same style and colour.
            if (format.diagonal & 1)
                line(rect.left, rect.top, rect.right, rect.bottom, format.diagonalStyle,
                     format.diagonalColor);
            if (format.diagonal & 2)
                line(rect.left, rect.bottom, rect.right, rect.top, format.diagonalStyle,
                     format.diagonalColor);
        }
        previous = &cell;
        previousFormat = format;
        previousDrawn = drawn;
    }
}

void XlsView::DrawCellTexts(gdi::Painter &, const IntRect *clip)
{
    ViewSheet &sheet = *currentSheet;
    const PageSpan span = CurrentSpan();
    const IntRect printed = PrintedArea();
    // `s` combines zoom and print scale for device-pixel padding, while the layout rectangle is
    // padded at the print scale alone.
    const int s = effectiveZoom * sheet.scale / 100;
    const int digit = renderer.defaultFont.digitWidth;
    // Horizontal padding is the digit width × p / 100 / 30, and vertical padding is dpiY × 3 × p /
    // 100 / 300, each rounded by Inset. Digit 7 at p 100 gives 7 / 30 → 1, and dpiY 96 gives 0.96
    // → 1.
    auto h = [&](int p) { return Inset(int(static_cast<long long>(digit) * p / 100) / 30.0); };
    auto v = [&](int p) { return Inset(int(static_cast<long long>(dpiY) * 3 * p / 100) / 300.0); };
    // A record's length stays as imported: the lengths read on one page serve the next.
    if (streamSheet_ != currentSheet || streamLengths_.size() != std::size_t(std::max(sheet.cellCount, 0))) {
        streamLengths_.assign(std::size_t(std::max(sheet.cellCount, 0)), -1);
        streamSheet_ = currentSheet;
    }

    for (int i : PageCells()) {
        const ViewCell &cell = *sheet.cells.At(i);
        Pump();
        // A cell with no stream is skipped before its format is read.
        if (StreamLength(i) == 0)
            continue;
        XfAttr format;
        int length = 0;
        if (!ReadCell(cell, format, length, true) || length == 0)
            continue;

        IntRect layout{cell.left, cell.top, cell.right, cell.bottom};
        // A cell with hAlign 6 widens its layout over the following cells of the same row while
        // each lies in the next column, also has hAlign 6 and has a stream shorter than 2 bytes.
        // Example: hAlign-6 cells at columns 2, 3 and 4 with only column 2 holding text lay it out
        // to column 4's right edge.
        if (format.hAlign == 6)
            for (int j = i + 1, column = cell.lastColumn + 1; j < sheet.cellCount; ++j, ++column) {
                const ViewCell &next = *sheet.cells.At(j);
                if (next.firstRow != cell.firstRow || next.firstColumn != column || StreamLength(j) >= 2)
                    break;
                XfAttr nextFormat;
                int nextLength = 0;
                if (!ReadCell(next, nextFormat, nextLength, false) || nextFormat.hAlign != 6)
                    break;
                layout.right = next.right;
                // With a merged neighbour, the next expected column follows its last column.
                column = next.lastColumn;
            }

        // The overflow starts from the page's left margin, plus centring, and reaches without
        // bound to the right, within the layout's rows.
        IntRect overflow{sheet.marginLeftPixels + sheet.centringOffsetX, layout.top, kUnbounded,
                         layout.bottom};
        int rotation = format.rotation;
        // A nonzero orientation overrides the rotation: 1 → 255, 2 → 90, 3 → 180.
        if (format.orientation == 1)
            rotation = 255;
        else if (format.orientation == 2)
            rotation = 90;
        else if (format.orientation == 3)
            rotation = 180;
        // hAlign 8 is drawn as hAlign 7, and the import trims trailing blanks for both.
        const int horizontal = format.hAlign == 8 ? 7 : format.hAlign;
        // Only rotation 0 or 255 is bounded by neighbours. The nearest cell of the same row with a
        // stream of at least 2 bytes stops the text: on the right at that cell's left edge, on the
        // left after its last column. The walk moves through adjacent indexes while they share the
        // first row.
        if (rotation == 0 || rotation == 255) {
            // A cell that stops the text need not be on this page (its column hidden, or its row
            // on an earlier page, where a merged area that runs on here begins): its edge is
            // where its column lies on this page, never a rectangle left from another page.
            if (i + 1 < sheet.cellCount && sheet.cells.At(i + 1)->firstRow == cell.firstRow)
                for (int j = i + 1; j < sheet.cellCount && sheet.cells.At(j)->firstRow == cell.firstRow; ++j)
                    if (StreamLength(j) >= 2) {
                        const ViewCell &stop = *sheet.cells.At(j);
                        // A stopping cell beyond the page's last column leaves the right side
                        // open, to be cut at the paper margin below.
                        if (stop.firstColumn <= span.lastColumn)
                            overflow.right = Saturate(ColumnLeft(sheet, span, stop.firstColumn));
                        break;
                    }
            if (i > 0 && sheet.cells.At(i - 1)->firstRow == cell.firstRow)
                for (int j = i - 1; j >= 0 && sheet.cells.At(j)->firstRow == cell.firstRow; --j)
                    if (StreamLength(j) >= 2) {
                        // A cell wholly in an earlier column band stops nothing here: the text
                        // may run to this page's margin.
                        const ViewCell &stop = *sheet.cells.At(j);
                        if (stop.lastColumn >= span.firstColumn)
                            overflow.left = Saturate(ColumnLeft(sheet, span, stop.lastColumn + 1));
                        break;
                    }
        }
        // A merged area's text is cut at the area's edges, whatever lies beside it.
        if (cell.lastColumn != cell.firstColumn || cell.lastRow != cell.firstRow) {
            overflow.left = std::max(overflow.left, layout.left);
            overflow.right = std::min(overflow.right, layout.right);
        }
        // The text never reaches past the paper's right margin.
        overflow.right = std::min(overflow.right, sheet.paperWidthPixels - sheet.marginRightPixels);
        // An area that runs past the page shows the part that lies on it, laid out whole.
        const IntRect laid{cell.left, cell.top, cell.right, cell.bottom};
        // Intersects the overflow with InkBounds, so only the sides where the cell passes the
        // printed cells are cut.
        if (Passes(laid, printed)) {
            const IntRect bounds = InkBounds(laid, printed);
            overflow = {std::max(overflow.left, bounds.left), std::max(overflow.top, bounds.top),
                        std::min(overflow.right, bounds.right), std::min(overflow.bottom, bounds.bottom)};
        }

        // `drawing` is zoomed before padding, so each rectangle is inset by the padding of its own
        // scale.
        IntRect drawing = Zoomed(layout);
        layout = {layout.left + h(sheet.scale), layout.top + v(sheet.scale), layout.right - h(sheet.scale),
                  layout.bottom - v(sheet.scale)};
        drawing = {drawing.left + h(s), drawing.top + v(s), drawing.right - h(s), drawing.bottom - v(s)};
        IntRect zoomedOverflow = Zoomed(overflow);
        // The clip's right edge is capped at 32767 before the clip test and the request.
        zoomedOverflow.right = std::min(zoomedOverflow.right, 32767);
        if (!Meets(zoomedOverflow, clip))
            continue;
        // The trailing NUL the import adds to every stream is not part of the text.
        const std::size_t textLength =
            workBuffer.empty() || workBuffer.back() != '\0' ? workBuffer.size() : workBuffer.size() - 1;
        CellTextRequest request;
        request.text = std::string_view(workBuffer.data(), textLength);
        request.layout = layout;
        request.drawing = drawing;
        request.rotation = rotation;
        request.vertical = format.vAlign;
        request.wrap = format.wrap != 0;
        request.horizontal = horizontal;
        request.shrink = format.shrink != 0;
        request.indent = format.indent;
        request.clip = zoomedOverflow;
        request.angle = 0;
        renderer.DrawCellText(request);
    }
}

// Does nothing while printing before preparation is done. Each shape's anchors carry the column or
// row in the low 16 bits and an offset in the high 16. The offset is in 1/1024 of the column's
// width or 1/255 of the row's height. Example: column 3 of width 64 with offset 512 gives
// ColumnLeft(3) + 32.
void XlsView::DrawSheetShapes(gdi::Painter &dc, const IntRect *)
{
    ViewSheet &sheet = *currentSheet;
    if (printing && needsPreparing)
        return;
    const PageSpan span = CurrentSpan();
    const IntRect printed = PrintedArea();
    for (const std::unique_ptr<ViewShape> &owned : sheet.shapes) {
        const ViewShape &shape = *owned;
        Pump();
        bool onCanvasCell = false;
        // A shape whose first anchor values equal a canvas group's anchor column and row is not
        // drawn here.
        for (int g = 0; g < sheet.canvasGroups.Count() && !onCanvasCell; ++g) {
            const CanvasGroup &group = *sheet.canvasGroups.At(g);
            onCanvasCell = group.anchorColumn == shape.firstAnchorX && group.anchorRow == shape.firstAnchorY;
        }
        if (onCanvasCell)
            continue;
        const int c1 = shape.firstAnchorX & 0xFFFF, r1 = shape.firstAnchorY & 0xFFFF;
        const int c2 = shape.secondAnchorX & 0xFFFF, r2 = shape.secondAnchorY & 0xFFFF;
        const int oc1 = (shape.firstAnchorX >> 16) & 0xFFFF, or1 = (shape.firstAnchorY >> 16) & 0xFFFF;
        const int oc2 = (shape.secondAnchorX >> 16) & 0xFFFF, or2 = (shape.secondAnchorY >> 16) & 0xFFFF;
        // The anchors may come in either order, so the shape counts as on the page when the range
        // between them overlaps the span.
        if (std::max(c1, c2) < span.firstColumn || std::min(c1, c2) > span.lastColumn ||
            std::max(r1, r2) < span.firstRow || std::min(r1, r2) > span.lastRow)
            continue;
        long long x = ColumnLeft(sheet, span, c1);
        long long y = RowTop(sheet, span, r1);
        // SpanPixels is signed, so a second anchor left of or above the first gives a negative
        // width or height.
        long long right = x + SpanPixels(sheet.columnPixels, c1, c2);
        long long bottom = y + SpanPixels(sheet.rowPixels, r1, r2);
        x += static_cast<long long>(oc1) * Pixel(sheet.columnPixels, c1) / 1024;
        right += static_cast<long long>(oc2) * Pixel(sheet.columnPixels, c2) / 1024;
        y += static_cast<long long>(or1) * Pixel(sheet.rowPixels, r1) / 255;
        bottom += static_cast<long long>(or2) * Pixel(sheet.rowPixels, r2) / 255;
        const IntRect rect{Saturate(x), Saturate(y), Saturate(right), Saturate(bottom)};
        const IntRect drawing = Zoomed(rect);
        // A shape that runs past the page's printed cells shows the part that lies on them, as a
        // merged area does: never over the header or footer, or off the paper.
        const IntRect frame{std::min(rect.left, rect.right), std::min(rect.top, rect.bottom),
                            std::max(rect.left, rect.right), std::max(rect.top, rect.bottom)};
        const ClipWithin within(dc, Passes(frame, printed), Zoomed(InkBounds(frame, printed)));

        DrawAutoShape(dc, renderer, drawing, shape, 0);
        // DrawAutoShape is handed the renderer, and the renderer is pointed at `dc` again before
        // the picture and text are drawn.
        renderer.SetDC(dc);

        // A picture record holds a byte length and a picture kind as two 32-bit values, then the
        // bytes. The length must be positive and no longer than the picture file.
        if (shape.picture) {
            std::int32_t head[2] = {0, 0};
            if (ReadRecord(*shape.picture, head, sizeof head) && head[0] > 0 &&
                head[0] <= ScratchFileLength(pictureFile.get())) {
                std::vector<std::uint8_t> bytes(static_cast<std::size_t>(head[0]));
                if (ReadRecord(*shape.picture + int(sizeof head), bytes.data(), head[0]))
                    gdi::PlayPicture(dc, gdi::PictureKind(head[1]), bytes, drawing);
            }
        }

        if (shape.textBox) {
            const ShapeText &box = *shape.textBox;
            // Each margin is converted as margin × dpi / 254, so 25 at 96 dpi gives 9 pixels.
            const IntRect inner{
                rect.left + box.marginLeft * dpiX / 254, rect.top + box.marginTop * dpiY / 254,
                rect.right - box.marginRight * dpiX / 254, rect.bottom - box.marginBottom * dpiY / 254};
            // A bad or unreadable run stream skips only the text; the shape and its picture are
            // already drawn.
            std::int32_t length = 0;
            if (!ReadRecord(box.runStreamPosition, &length, sizeof length) || length < 0 ||
                length > ScratchFileLength(pictureFile.get()))
                continue;
            workBuffer.resize(std::size_t(length));
            if (!ReadRecord(box.runStreamPosition + int(sizeof length), workBuffer.data(), length))
                continue;
            CellTextRequest request;
            request.text = std::string_view(workBuffer.data(), length > 0 && workBuffer.back() == '\0'
                                                                   ? std::size_t(length - 1)
                                                                   : std::size_t(length));
            request.layout = inner;
            request.drawing = Zoomed(inner);
            request.rotation = box.rotation;
            request.vertical = box.verticalAlignment;
            request.wrap = true;
            request.horizontal = box.horizontalAlignment;
            request.clip = request.drawing;
            // Unlike cell texts, the text box is drawn with DrawCellTextOn on the given painter.
            renderer.DrawCellTextOn(dc, request);
        }
    }
}

// The header and the footer are each split into sections from kSectionLeft to kSectionRight. Each
// is expanded with the shifted page number, the page total and the sheet name, and drawn aligned
// to section + 1. An empty section is skipped. drawingFailed_ is cleared first, so the result
// reports this call only.
bool XlsView::DrawHeadFoot(gdi::Painter &dc)
{
    if (sheetCount == 0 || currentSheet == nullptr)
        return true;
    drawingFailed_ = false;
    SetUpRenderer(dc);
    const ViewSheet &sheet = *currentSheet;
    // The inset is 180 × dpiX / 254, which gives 68 pixels at 96 dpi, on the left and right of
    // both boxes.
    const int inset = dpiX * 180 / 254;
    auto draw = [&](const std::string &codes, const IntRect &box, int vertical) {
        for (int section = kSectionLeft; section <= kSectionRight; ++section) {
            const std::string text =
                ExpandHeadFoot(section, currentPage + pageNumberShift, totalPages, sheet.name, codes);
            if (text.empty())
                continue;
            CellTextRequest request;
            request.text = text;
            request.layout = box;
            request.drawing = Zoomed(box);
            request.vertical = vertical;
            request.horizontal = section + 1;
            request.clip = request.drawing;
            renderer.DrawCellText(request);
        }
    };
    // The header box runs from headerDistance down to the paper height less the top margin, with
    // vertical alignment 0.
    draw(sheet.headerText,
         {inset, sheet.headerDistance, sheet.paperWidthPixels - inset,
          sheet.paperHeightPixels - sheet.marginTopPixels},
         0);
    // The footer box runs from the top margin down to the paper height less footerDistance, with
    // vertical alignment 2.
    draw(sheet.footerText,
         {inset, sheet.marginTopPixels, sheet.paperWidthPixels - inset,
          sheet.paperHeightPixels - sheet.footerDistance},
         2);
    renderer.HandBackDC(nullptr);
    return !drawingFailed_;
}

} // namespace view
