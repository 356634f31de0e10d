// Canvas item drawing: each group's items read back from the picture file and drawn over the
// page, pictures behind the cells or on top, the rest on top.
#include "engine/view/AutoShapes.h"
#include "engine/view/XlsView.h"

#include <algorithm>
#include <cstdint>
#include <utility>

namespace view
{
namespace
{

// Draws the canvas items of the current page. DrawCanvasGroups walks the current sheet's canvas
// groups and hands each chain position to DrawCanvasItems, which reads the items one by one from
// the picture file through the control's reader and turns their 1/100 mm coordinates into pixels
// with a Placement anchored at the group's cell. Picture items draw at once, in the pass their
// bottom flag picks. Lines, texts and shapes draw only in pass 1: they build up as a pending
// polyline, text and shape, which are flushed when a new item begins and at the chain's end. The
// renderer is lent the given painter and gets its own back on return.
std::int32_t Clamp32(std::int64_t v)
{
    // Saturates 64-bit pixel arithmetic into the int range, so 3,000,000,000 becomes INT32_MAX and
    // a far anchor or a large zoom never wraps a coordinate.
    return std::int32_t(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX));
}

// The pixels from one column (or row) up to another, negative when it lies before; an index
// past the sheet's list counts nothing.
std::int64_t PixelsBetween(const std::vector<int> &pixels, int from, int to)
{
    // Counts indexes from max(a, 0) up to b and stops at the list's end, so negative starts and
    // indexes past the last column add nothing.
    const auto sum = [&](int a, int b) {
        std::int64_t total = 0;
        for (int i = std::max(a, 0); i < b && i < int(pixels.size()); ++i)
            total += pixels[std::size_t(i)];
        return total;
    };
    // The reversed order is negated: from 5 to 2 gives -(pixels[2] + pixels[3] + pixels[4]).
    return to >= from ? sum(from, to) : -sum(to, from);
}

// How one group's items turn into pixels: canvas lengths (1/100 mm) at the device's resolution,
// zoomed for drawing, at 100 % for laying out text.
struct Placement {
    // The anchor cell's top-left at 100 % in layout pixels; origin is the same point scaled by
    // zoom.
    IntPoint layoutOrigin;
    IntPoint origin; // zoomed
    int dpiX = 96, dpiY = 96, zoom = 100;

    // There are 2540 hundredths of a millimetre in an inch, so 2540 units at 96 dpi give 96
    // pixels; integer division truncates.
    std::int64_t LayoutX(std::int64_t v) const { return v * dpiX / 2540; }
    std::int64_t LayoutY(std::int64_t v) const { return v * dpiY / 2540; }
    // Zoom is applied after the conversion: 1000 units at 96 dpi give 37 px, and 37 × 150 / 100
    // gives 55 at 150 %.
    std::int64_t DrawX(std::int64_t v) const { return LayoutX(v) * zoom / 100; }
    std::int64_t DrawY(std::int64_t v) const { return LayoutY(v) * zoom / 100; }
    IntPoint Point(const CanvasItem &item) const
    {
        return {Clamp32(origin.x + DrawX(item.x)), Clamp32(origin.y + DrawY(item.y))};
    }
    // Right and bottom are added to the unclamped left and top, so the width stays the item's
    // width, converted.
    IntRect Rect(const CanvasItem &item) const
    {
        const std::int64_t left = origin.x + DrawX(item.x), top = origin.y + DrawY(item.y);
        return {Clamp32(left), Clamp32(top), Clamp32(left + DrawX(item.width)),
                Clamp32(top + DrawY(item.height))};
    }
    // The same rectangle at 100 % from layoutOrigin, for laying text out, while Rect gives the
    // drawn one.
    IntRect LayoutRect(const CanvasItem &item) const
    {
        const std::int64_t left = layoutOrigin.x + LayoutX(item.x), top = layoutOrigin.y + LayoutY(item.y);
        return {Clamp32(left), Clamp32(top), Clamp32(left + LayoutX(item.width)),
                Clamp32(top + LayoutY(item.height))};
    }
};

// The text of the last TextRect and the runs appended to it. The runs grow as far as they go:
// a long text is drawn whole, not cut at a buffer's end.
struct PendingText {
    // At the flush, fit turns wrapping off and shrinking on.
    IntRect layout, drawing;
    int horizontal = 0, vertical = 0, rotation = 0, angle = 0;
    bool fit = false;
    std::string runs;
};

// A shape waits for a fill item or the next flush; active marks that a kCanvasShape item has begun
// it.
struct PendingShape {
    bool active = false;
    IntRect rect;
    ViewShape shape;
};

// The run stream of a text item without its closing zero.
std::string_view Runs(const CanvasItem &item)
{
    // Dropping the closing zero lets runs from several TextOut2 items join without zeros between
    // them.
    std::string_view runs = item.runStream;
    if (!runs.empty() && runs.back() == '\0')
        runs.remove_suffix(1);
    return runs;
}

// Draws through the renderer on `dc` and gives it back its own painter afterwards.
class BorrowedRenderer
{
  public:
    // The renderer's painter is taken before SetDC, so the destructor restores whatever it had, a
    // printer's painter included.
    BorrowedRenderer(PageRenderer &renderer, gdi::Painter &dc)
        : renderer_(renderer), own_(renderer.CurrentDC())
    {
        renderer_.SetDC(dc);
    }
    ~BorrowedRenderer() { renderer_.HandBackDC(own_); }
    BorrowedRenderer(const BorrowedRenderer &) = delete;
    BorrowedRenderer &operator=(const BorrowedRenderer &) = delete;

  private:
    PageRenderer &renderer_;
    gdi::Painter *own_;
};

// A picture item: its tiles from the item's place, RepeatX and RepeatY of -1 reaching past the
// printable area, and then only when the anchor cell is on this page.
void DrawPictureItem(gdi::Painter &dc, const CanvasItem &item, const Placement &at, bool anchorOnPage,
                     IntPoint available, DecodedPhotos &kept)
{
    // The first tile sits at the item's zoomed rectangle, and its size is the tile size.
    const IntRect first = at.Rect(item);
    const std::int64_t width = std::int64_t(first.right) - first.left;
    const std::int64_t height = std::int64_t(first.bottom) - first.top;
    // A picture of no width or height draws nothing (and is never divided by).
    if (width <= 0 || height <= 0)
        return;
    // Repeat -1 takes the tiles that fit in the zoomed room plus one: room 700, zoom 100, tile 300
    // gives 700 / 300 + 1 = 3. Any other repeat count is used as given.
    const auto count = [&](std::int32_t repeat, std::int64_t room, std::int64_t tile) -> std::int64_t {
        return repeat == -1 ? room * at.zoom / 100 / tile + 1 : repeat;
    };
    // A repeating picture reaches across the printable area, so it draws only on the page holding
    // its anchor cell.
    if ((item.repeatX == -1 || item.repeatY == -1) && !anchorOnPage)
        return;
    DrawCanvasPicture(dc, *item.picture, first, count(item.repeatX, available.x, width),
                      count(item.repeatY, available.y, height), &kept);
}

} // namespace

void XlsView::DrawCanvasGroups(gdi::Painter &dc, const IntRect *, int pass)
{
    // Nothing draws while printing a page not yet prepared, without a current sheet, or while
    // canvasShown is false.
    if ((printing && needsPreparing) || !currentSheet || !canvasShown)
        return;
    auto &groups = currentSheet->canvasGroups;
    for (int i = 0; i < groups.Count(); ++i) {
        const CanvasGroup group = *groups.At(i);
        DrawCanvasItems(dc, group.anchorColumn, group.anchorRow, group.chainPosition, pass);
    }
}

void XlsView::DrawCanvasItems(gdi::Painter &dc, int column, int row, int position, int pass)
{
    if (!canvasItems || !pictureFile || position < 0)
        return;
    // Column and row both -1 leave the Placement's origins at 0, 0.
    const bool anchored = column != -1 || row != -1;
    ViewSheet *sheet = currentSheet;
    const PageSpan *span = nullptr;
    // The span is known only for a page index within the sheet's pages; an anchored group draws
    // nothing without it.
    if (sheet && pageIndexInSheet >= 0 && pageIndexInSheet < sheet->pages.Count())
        span = sheet->pages.At(pageIndexInSheet);
    if (anchored && (!sheet || !span))
        return;

    Placement at;
    at.dpiX = dpiX > 0 ? dpiX : 96;
    at.dpiY = dpiY > 0 ? dpiY : 96;
    at.zoom = effectiveZoom;
    if (anchored) {
        // Left margin plus centring plus the columns from the page's first column to the anchor,
        // negative for an earlier band. With first column 3, anchor 5, columns of 64 and a margin
        // of 48, this gives 176 layout px, and 264 at zoom 150.
        const std::int64_t x = std::int64_t(sheet->marginLeftPixels) + sheet->centringOffsetX +
                               PixelsBetween(sheet->columnPixels, span->firstColumn, column);
        const std::int64_t y = std::int64_t(sheet->marginTopPixels) + sheet->centringOffsetY +
                               PixelsBetween(sheet->rowPixels, span->firstRow, row);
        at.layoutOrigin = {Clamp32(x), Clamp32(y)};
        at.origin = {Clamp32(x * at.zoom / 100), Clamp32(y * at.zoom / 100)};
    }
    // An unanchored group counts as on every page; an anchored one reaching here always has a
    // span.
    const bool anchorOnPage = !anchored || (column >= span->firstColumn && column <= span->lastColumn &&
                                            row >= span->firstRow && row <= span->lastRow);

    // The printable area inside the margins in layout pixels, zero without a sheet;
    // DrawPictureItem zooms it.
    const IntPoint available =
        sheet ? IntPoint{sheet->paperWidthPixels - sheet->marginLeftPixels - sheet->marginRightPixels,
                         sheet->paperHeightPixels - sheet->marginTopPixels - sheet->marginBottomPixels}
              : IntPoint{};

    CanvasPolyline polyline;
    PendingText text;
    PendingShape shape;
    BorrowedRenderer borrowed(renderer, dc);

    // Draws a pending shape with its current fill and resets it, so each shape is drawn once.
    const auto drawShape = [&] {
        if (shape.active)
            DrawAutoShape(dc, renderer, shape.rect, shape.shape, 1);
        shape = PendingShape{};
    };
    // Draws what is pending in a fixed order: lines, then text, then the shape.
    const auto flush = [&] {
        if (polyline.HasLines()) {
            const auto segments = polyline.Segments();
            DrawPolyline(dc, segments, polyline.Points());
        }
        polyline.Clear();
        if (!text.runs.empty()) {
            CellTextRequest request;
            request.text = text.runs;
            request.layout = text.layout;
            request.drawing = text.drawing;
            request.rotation = text.rotation;
            request.vertical = text.vertical;
            request.wrap = !text.fit;
            request.horizontal = text.horizontal;
            request.shrink = text.fit;
            request.clip = text.drawing;
            request.angle = text.angle;
            renderer.DrawCellText(request);
            text.runs.clear();
        }
        drawShape();
    };

    // The loop ends only when next becomes -1 or a read fails.
    std::int32_t next = position;
    while (next != -1) {
        CanvasItem item;
        if (!canvasItems->ReadCanvasItem(*pictureFile, next, item))
            break; // a damaged record ends the group
        if (item.code == kCanvasDraw) {
            // Bottom pictures draw in pass 0, behind the cells, the others in pass 1; picture
            // items leave pending lines and text pending.
            if ((item.bottom ? 0 : 1) == pass && item.picture)
                DrawPictureItem(dc, item, at, anchorOnPage, available, decodedPhotos);
            continue;
        }
        // Every other item counts only in pass 1.
        if (pass != 1)
            continue;
        switch (item.code) {
        case kCanvasMoveTo:
            // A MoveTo starts a new polyline, so the pending lines, text and shape are drawn
            // first.
            flush();
            polyline.MoveTo(at.Point(item), item.arrow);
            break;
        case kCanvasLineTo:
            polyline.LineTo(at.Point(item), item);
            break;
        case kCanvasFillColor:
        case kCanvasFillPattern:
        case kCanvasFillTexture:
        case kCanvasFillGradation: {
            const CanvasFill fill = CanvasFillOf(item);
            // A fill completes the pending shape and draws it at once. Without one, it fills the
            // polygon of the pending points when there are at least three, and the lines are still
            // stroked at the flush.
            if (shape.active) {
                shape.shape.fill = std::make_unique<ShapeFill>(
                    ShapeFill{int(fill.code), fill.colour1, std::int32_t(fill.colour2)});
                drawShape();
            } else if (polyline.Points().size() >= 3) {
                renderer.FillPolygon(polyline.Points(), fill.code, gdi::Colour(fill.colour1), fill.colour2);
            }
            break;
        }
        case kCanvasTextOut: {
            flush();
            const IntPoint point = at.Point(item);
            const IntPoint layoutPoint{Clamp32(at.layoutOrigin.x + at.LayoutX(item.x)),
                                       Clamp32(at.layoutOrigin.y + at.LayoutY(item.y))};
            CellTextRequest request;
            request.text = Runs(item);
            request.layout = {layoutPoint.x, layoutPoint.y, 16384, 16384};
            request.drawing = {point.x, point.y, 16384, 16384};
            request.clip = request.drawing;
            renderer.DrawCellText(request);
            break;
        }
        case kCanvasTextRect:
            flush();
            text.layout = at.LayoutRect(item);
            text.drawing = at.Rect(item);
            // The stored alignment is offset by 20: 21 becomes 1.
            text.horizontal = item.horizontal - 20;
            text.vertical = item.vertical;
            text.fit = item.fit != 0;
            // Orientation 101 gives rotation 255, 102 and 103 give angles -90 and 90; any other
            // draws level.
            text.rotation = item.orientation == 101 ? 255 : 0;
            text.angle = item.orientation == 102 ? -90 : item.orientation == 103 ? 90 : 0;
            break;
        case kCanvasTextOut2:
            // Appends to the pending TextRect without flushing, so several items make one text.
            text.runs += Runs(item);
            break;
        case kCanvasShape: {
            flush();
            shape.active = true;
            shape.rect = at.Rect(item);
            shape.shape.typeCode = item.shapeType;
            shape.shape.rotation = item.angle;
            // Falls back to 0 when CanvasShapeAdjust gives none.
            shape.shape.firstAdjust =
                CanvasShapeAdjust(item.shapeType, item.width, item.height, item.point).value_or(0);
            shape.shape.line = std::make_unique<ShapeLine>(ShapeLine{
                item.lineWeight, item.lineStyle, item.lineForeColour, item.lineBackColour, 0, 0, 0, 0});
            // Fill kind 6 stays until a fill item replaces it.
            shape.shape.fill = std::make_unique<ShapeFill>(ShapeFill{6, 0, 0});
            break;
        }
        default:
            break; // an item this drawing does not know draws nothing
        }
    }
    // Pass 1 draws what is still pending at the chain's end; pass 0 never leaves anything pending.
    if (pass == 1)
        flush();
}

void XlsView::DrawPolyline(gdi::Painter &dc, std::span<const CanvasSegment> segments,
                           std::span<const IntPoint> points)
{
    BorrowedRenderer borrowed(renderer, dc);
    // Each segment runs from its first point through the next segment's first point; the last
    // segment only marks the end, so the loop stops before it.
    for (std::size_t i = 0; i + 1 < segments.size(); ++i) {
        const CanvasSegment &s = segments[i];
        const int from = s.firstPoint, to = segments[i + 1].firstPoint;
        // A segment whose indexes are negative, empty or past the points is skipped.
        if (from < 0 || to <= from || std::size_t(to) >= points.size())
            continue;
        // The low nibble of an arrow gives its type and the high one its size; an arrowed segment
        // is drawn as a line shape between its first two points only.
        if (s.startArrow != 0 || s.endArrow != 0) {
            ViewShape line;
            line.typeCode = kShapeLine;
            line.line = std::make_unique<ShapeLine>(
                ShapeLine{s.weight, s.style, s.foreColour, s.backColour, std::uint8_t(s.startArrow & 0x0F),
                          std::uint8_t(s.startArrow & 0xF0), std::uint8_t(s.endArrow & 0x0F),
                          std::uint8_t(s.endArrow & 0xF0)});
            const IntPoint a = points[std::size_t(from)], b = points[std::size_t(from) + 1];
            DrawAutoShape(dc, renderer, {a.x, a.y, b.x, b.y}, line, 1);
        } else if (s.style != 0) {
            renderer.DrawShapeLine(points.subspan(std::size_t(from), std::size_t(to - from + 1)), s.weight,
                                   s.style, gdi::Colour(s.foreColour), gdi::Colour(s.backColour));
        }
    }
}

} // namespace view
