// The device context: logical coordinates, the selected pen and brush, the clip and its saves,
// turned into primitives in device pixels for whatever canvas is underneath.
#include "platform/gdi/gdi.h"
#include "platform/gdi/internal.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <utility>

namespace gdi
{
namespace
{

// Orders each pair of edges so left <= right and top <= bottom; for example {5, 0, 2, 3} becomes
// {2, 0, 5, 3}.
Rect Normalized(const Rect &r)
{
    return {std::min(r.left, r.right), std::min(r.top, r.bottom), std::max(r.left, r.right),
            std::max(r.top, r.bottom)};
}

} // namespace

// Any empty overlap comes back as a default Rect rather than as the inverted box the max/min
// produce, so callers never see negative extents.
Rect Intersection(const Rect &a, const Rect &b)
{
    const Rect r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                 std::min(a.bottom, b.bottom)};
    return r.IsEmpty() ? Rect{} : r;
}

// Walks the line one pixel per step along its longer axis for n steps, from `from` up to but not
// including `to`. The other coordinate is i * minorSpan / n rounded half up. Steps that share that
// coordinate are merged into one rectangle one pixel thick, and `run` gets only pixels inside
// `within`. For example, (0,0) to (4,2) gives minor values 0, 1, 1, 2, so the runs are {0,0,1,1},
// {1,1,3,2} and {3,2,4,3}.
void LinePixelRuns(Point from, Point to, const Rect &within, const std::function<void(const Rect &)> &run)
{
    const std::int64_t dx = std::int64_t(to.x) - from.x, dy = std::int64_t(to.y) - from.y;
    const bool xMajor = std::llabs(dx) >= std::llabs(dy);
    const std::int64_t n = xMajor ? std::llabs(dx) : std::llabs(dy);
    // A line of zero length sets no pixel, because the end point is never drawn.
    if (n == 0 || within.IsEmpty())
        return;
    const std::int64_t minorSpan = xMajor ? std::llabs(dy) : std::llabs(dx);
    const std::int64_t majorStart = xMajor ? from.x : from.y, minorStart = xMajor ? from.y : from.x;
    const int majorStep = (xMajor ? dx : dy) > 0 ? 1 : -1;
    const int minorStep = (xMajor ? dy : dx) > 0 ? 1 : -1;
    const std::int64_t lo = xMajor ? within.left : within.top, hi = xMajor ? within.right : within.bottom;
    const std::int64_t minorLo = xMajor ? within.top : within.left;
    const std::int64_t minorHi = xMajor ? within.bottom : within.right;

    // Only the steps whose pixel lies within the rectangle's span of the long axis.
    std::int64_t first = 0, last = n; // steps [first, last)
    // Going forward, step i is at majorStart + i, which must lie in [lo, hi). Going backward, it
    // is at majorStart - i, which gives i in [majorStart - hi + 1, majorStart - lo + 1).
    if (majorStep > 0) {
        first = std::max<std::int64_t>(first, lo - majorStart);
        last = std::min<std::int64_t>(last, hi - majorStart);
    } else {
        first = std::max<std::int64_t>(first, majorStart - hi + 1);
        last = std::min<std::int64_t>(last, majorStart - lo + 1);
    }
    // Products of two 33-bit spans need more than 64 bits.
    auto minorAt = [&](std::int64_t i) {
        // The expression (2 i span + n) / (2 n) is round-half-up of i span / n. Every operand is
        // non-negative here, so the integer division cannot round toward zero on a negative value.
        return minorStart + minorStep * std::int64_t((__int128(2) * i * minorSpan + n) / (__int128(2) * n));
    };
    auto emit = [&](std::int64_t runFirst, std::int64_t runLast, std::int64_t minor) {
        // Pixels outside the short axis's span are dropped one run at a time; the walk still
        // splits runs at them.
        if (minor < minorLo || minor >= minorHi)
            return;
        const std::int64_t a = majorStart + majorStep * runFirst, b = majorStart + majorStep * runLast;
        // The run can go either way along the axis, so its ends are ordered and the far end gets
        // +1 to make it exclusive.
        const std::int32_t m0 = std::int32_t(std::min(a, b)), m1 = std::int32_t(std::max(a, b) + 1);
        const std::int32_t c = std::int32_t(minor);
        run(xMajor ? Rect{m0, c, m1, c + 1} : Rect{c, m0, c + 1, m1});
    };
    std::int64_t runFirst = first;
    // When the window leaves no steps (first >= last), nothing is emitted, and the placeholder
    // minor value is never read.
    std::int64_t runMinor = first < last ? minorAt(first) : 0;
    for (std::int64_t i = first + 1; i < last; ++i) {
        const std::int64_t m = minorAt(i);
        if (m != runMinor) {
            emit(runFirst, i - 1, runMinor);
            runFirst = i;
            runMinor = m;
        }
    }
    if (first < last)
        emit(runFirst, last - 1, runMinor);
}

// This is the box of the vertices themselves, so right and bottom are the largest coordinates, not
// one past them. For example, (0,0), (4,0), (0,3) gives {0,0,4,3}. Fewer than three points enclose
// nothing and give an empty Rect.
Rect PolygonPixelBox(std::span<const Point> points)
{
    if (points.size() < 3)
        return {};
    Rect box{points[0].x, points[0].y, points[0].x, points[0].y};
    for (const Point &p : points)
        box = {std::min(box.left, p.x), std::min(box.top, p.y), std::max(box.right, p.x),
               std::max(box.bottom, p.y)};
    return box;
}

// Cuts `points` into consecutive runs, `counts` long. Counts that go past the end are cut short: 5
// points with counts {3, 4, 2} give runs of 3, 2 and 0. `at` never passes points.size(), so the
// subtraction cannot wrap.
std::vector<std::span<const Point>> Split(std::span<const Point> points,
                                          std::span<const std::uint32_t> counts)
{
    std::vector<std::span<const Point>> runs;
    runs.reserve(counts.size());
    std::size_t at = 0;
    for (std::uint32_t count : counts) {
        const std::size_t n = std::min<std::size_t>(count, points.size() - at);
        runs.push_back(points.subspan(at, n));
        at += n;
    }
    return runs;
}

// Runs of fewer than three points are skipped.
void Canvas::FillPolygons(std::span<const Point> points, std::span<const std::uint32_t> counts,
                          const Brush &brush, Point brushOrigin)
{
    for (std::span<const Point> polygon : Split(points, counts))
        if (polygon.size() >= 3)
            FillPolygon(polygon, brush, brushOrigin);
}

// Runs of fewer than two points are skipped.
void Canvas::Polylines(std::span<const Point> points, std::span<const std::uint32_t> counts, Colour colour)
{
    for (std::span<const Point> line : Split(points, counts))
        if (line.size() >= 2)
            Polyline(line, colour);
}

// `rhythm` holds dash/gap pairs. An empty rhythm (period 0), an odd count or any length below 1
// draws nothing. Periods are laid from `anchor`, so the first starts at the last period start at
// or before `begin`. For example, begin 10, anchor 3 and rhythm {4, 2} give a period of 6: the
// first dash [9,13) is cut to [10,13), then [15,19) follows, and so on.
void Canvas::FillDashes(const Rect &bar, bool alongX, std::span<const std::int32_t> rhythm,
                        std::int64_t anchor, const Brush &brush, Point brushOrigin)
{
    std::int64_t period = 0;
    for (std::int32_t length : rhythm) {
        if (length < 1)
            return;
        period += length;
    }
    if (period == 0 || rhythm.size() % 2)
        return;
    const std::int64_t begin = alongX ? bar.left : bar.top, end = alongX ? bar.right : bar.bottom;
    std::vector<Rect> dashes;
    // The double modulo keeps the offset in [0, period) even when begin is below anchor.
    std::int64_t at = begin - ((begin - anchor) % period + period) % period;
    // `i` only takes even values, and the size is even, so rhythm[i + 1] is always a gap inside
    // the array.
    for (std::size_t i = 0; at < end; i = (i + 2) % rhythm.size()) {
        const auto from = std::int32_t(std::max(at, begin)), to = std::int32_t(std::min(at + rhythm[i], end));
        if (from < to)
            dashes.push_back(alongX ? Rect{from, bar.top, to, bar.bottom}
                                    : Rect{bar.left, from, bar.right, to});
        at += std::int64_t(rhythm[i]) + rhythm[i + 1];
    }
    if (!dashes.empty())
        FillRects(dashes, brush, brushOrigin);
}

// Gives the pixel bounds LinePixelRuns would cover with no clip rectangle: from the start pixel to
// the pixel of step n - 1, with exclusive right and bottom. For example, (0,0) to (4,2) ends at
// pixel (3,2) and gives {0,0,4,3}. A line of zero length gives an empty Rect.
Rect LinePixelBox(Point from, Point to)
{
    const std::int64_t dx = std::int64_t(to.x) - from.x, dy = std::int64_t(to.y) - from.y;
    const bool xMajor = std::llabs(dx) >= std::llabs(dy);
    const std::int64_t n = xMajor ? std::llabs(dx) : std::llabs(dy);
    if (n == 0)
        return {};
    // The last pixel is step n - 1, placed as LinePixelRuns places it.
    const std::int64_t minorSpan = xMajor ? std::llabs(dy) : std::llabs(dx);
    const auto minor = std::int64_t((__int128(2) * (n - 1) * minorSpan + n) / (__int128(2) * n));
    const std::int64_t lastX = from.x + (xMajor ? (dx > 0 ? n - 1 : 1 - n) : (dx > 0 ? minor : -minor));
    const std::int64_t lastY = from.y + (xMajor ? (dy > 0 ? minor : -minor) : (dy > 0 ? n - 1 : 1 - n));
    return {Clamp32(std::min<std::int64_t>(from.x, lastX)), Clamp32(std::min<std::int64_t>(from.y, lastY)),
            Clamp32(std::max<std::int64_t>(from.x, lastX) + 1),
            Clamp32(std::max<std::int64_t>(from.y, lastY) + 1)};
}

// ---------------------------------------------------------------------------------------- Bitmap

struct Bitmap::Data {
    // `pixels` is empty for a bitmap made from JPEG bytes alone; `jpeg` is empty unless the bitmap
    // came from a JPEG.
    int width = 0, height = 0;
    std::vector<std::uint32_t> pixels;
    std::vector<std::uint8_t> jpeg;
};

Bitmap::Bitmap(int width, int height, std::vector<std::uint32_t> pixels)
{
    // A size that is not positive, or a pixel count other than width * height, leaves data_ null,
    // which gives the null bitmap.
    if (width <= 0 || height <= 0 || pixels.size() != std::size_t(width) * std::size_t(height))
        return;
    auto data = std::make_shared<Data>();
    data->width = width;
    data->height = height;
    data->pixels = std::move(pixels);
    data_ = std::move(data);
}

Bitmap Bitmap::Jpeg(std::vector<std::uint8_t> jpegBytes, int width, int height,
                    std::vector<std::uint32_t> decodedPixels)
{
    // If the decoded pixels are rejected, the null bitmap is returned and the JPEG bytes are
    // dropped with it.
    Bitmap bitmap(width, height, std::move(decodedPixels));
    if (!bitmap.data_)
        return bitmap;
    auto data = std::make_shared<Data>(*bitmap.data_);
    data->jpeg = std::move(jpegBytes);
    bitmap.data_ = std::move(data);
    return bitmap;
}

// The size is recorded but no pixels are, so Pixels() returns null while Width(), Height() and
// JpegBytes() still answer.
Bitmap Bitmap::JpegWithoutPixels(std::vector<std::uint8_t> jpegBytes, int width, int height)
{
    Bitmap bitmap;
    if (width <= 0 || height <= 0 || jpegBytes.empty())
        return bitmap;
    auto data = std::make_shared<Data>();
    data->width = width;
    data->height = height;
    data->jpeg = std::move(jpegBytes);
    bitmap.data_ = std::move(data);
    return bitmap;
}

int Bitmap::Width() const
{
    return data_ ? data_->width : 0;
}

int Bitmap::Height() const
{
    return data_ ? data_->height : 0;
}

const std::uint32_t *Bitmap::Pixels() const
{
    return data_ && !data_->pixels.empty() ? data_->pixels.data() : nullptr;
}

std::span<const std::uint8_t> Bitmap::JpegBytes() const
{
    if (!data_)
        return {};
    return data_->jpeg;
}

// --------------------------------------------------------------------------------------- Painter

Painter::Painter(Canvas &canvas) : canvas_(&canvas)
{
    // With no clip yet, the tracked clip box is the whole canvas.
    state_.clipBox = canvas.Extent();
}

// Pops one canvas clip for each Save still waiting for its Restore, so the canvas's clip stack is
// left as it was found.
Painter::~Painter()
{
    for (std::size_t i = 0; i < saved_.size(); ++i)
        canvas_->PopClip();
}

// The mapping is a pure translation: device = logical - window origin + viewport origin, worked in
// 64 bits. For example, window (100,0) and viewport (10,10) send (150,20) to (60,30).
Point Painter::ToDevice(Point p) const
{
    return {Clamp32(std::int64_t(p.x) - state_.window.x + state_.viewport.x),
            Clamp32(std::int64_t(p.y) - state_.window.y + state_.viewport.y)};
}

// The corners are mapped as given, not reordered; callers that need ordered edges call Normalized.
Rect Painter::ToDevice(const Rect &r) const
{
    const Point a = ToDevice(Point{r.left, r.top}), b = ToDevice(Point{r.right, r.bottom});
    return {a.x, a.y, b.x, b.y};
}

// This is the exact inverse of ToDevice, apart from clamping.
Point Painter::ToLogical(Point p) const
{
    return {Clamp32(std::int64_t(p.x) + state_.window.x - state_.viewport.x),
            Clamp32(std::int64_t(p.y) + state_.window.y - state_.viewport.y)};
}

Rect Painter::ToLogical(const Rect &r) const
{
    const Point a = ToLogical(Point{r.left, r.top}), b = ToLogical(Point{r.right, r.bottom});
    return {a.x, a.y, b.x, b.y};
}

// Returns the brush it replaces, so a caller can select it again afterwards.
Brush Painter::SelectBrush(const Brush &brush)
{
    return std::exchange(state_.brush, brush);
}

Pen Painter::SelectPen(const Pen &pen)
{
    return std::exchange(state_.pen, pen);
}

void Painter::FillRect(const Rect &rect, const Brush &brush)
{
    const Rect d = ToDevice(rect);
    if (brush.kind != Brush::Kind::Null && !d.IsEmpty())
        canvas_->FillRect(d, brush, state_.brushOrigin);
}

void Painter::FillRects(std::span<const Rect> rects, const Brush &brush)
{
    if (brush.kind == Brush::Kind::Null)
        return;
    // The buffer is a member kept between calls, so repeated fills reuse its storage.
    std::vector<Rect> &device = deviceRects_;
    device.clear();
    for (const Rect &rect : rects) {
        const Rect d = ToDevice(rect);
        if (!d.IsEmpty())
            device.push_back(d);
    }
    if (!device.empty())
        canvas_->FillRects(device, brush, state_.brushOrigin);
}

void Painter::FillDashes(const Rect &bar, bool alongX, std::span<const std::int32_t> rhythm,
                         std::int64_t anchor, const Brush &brush)
{
    const Rect d = ToDevice(bar);
    if (brush.kind == Brush::Kind::Null || d.IsEmpty())
        return;
    // The dash anchor is logical, so it is moved by the same translation as the bar. This keeps
    // dashes in step with bars drawn elsewhere.
    const std::int64_t shift = alongX ? std::int64_t(d.left) - bar.left : std::int64_t(d.top) - bar.top;
    canvas_->FillDashes(d, alongX, rhythm, anchor + shift, brush, state_.brushOrigin);
}

// Without a pen, the brush fills all but the last column and row. With a pen, a one-pixel frame in
// the pen's colour is drawn on the edges and the brush fills the inside. For example, {0,0,4,3}
// gives a top row {0,0,4,1}, a bottom row {0,2,4,3}, sides {0,1,1,2} and {3,1,4,2}, and an inside
// of {1,1,3,2}.
void Painter::Rectangle(const Rect &rect)
{
    const Rect r = Normalized(ToDevice(rect));
    // An empty rectangle draws nothing; past this point right > left and bottom > top, so its
    // inside is one pixel in from any edge without leaving the integers.
    if (r.IsEmpty())
        return;
    const Brush &brush = state_.brush;
    if (!state_.pen.visible) {
        const Rect inside{r.left, r.top, r.right - 1, r.bottom - 1};
        if (brush.kind != Brush::Kind::Null && !inside.IsEmpty())
            canvas_->FillRect(inside, brush, state_.brushOrigin);
        return;
    }
    const Rect inside{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
    if (brush.kind != Brush::Kind::Null && !inside.IsEmpty())
        canvas_->FillRect(inside, brush, state_.brushOrigin);
    // The pen is solid, so its fills ignore the brush origin.
    const Brush pen = Brush::Solid(state_.pen.colour);
    canvas_->FillRect({r.left, r.top, r.right, r.top + 1}, pen, {});
    const std::int64_t height = std::int64_t(r.bottom) - r.top;
    // A one-pixel-high rectangle is just its top row. Sides are added only when there is a row
    // between top and bottom.
    if (height > 1)
        canvas_->FillRect({r.left, r.bottom - 1, r.right, r.bottom}, pen, {});
    if (height > 2) {
        canvas_->FillRect({r.left, r.top + 1, r.left + 1, r.bottom - 1}, pen, {});
        if (std::int64_t(r.right) - r.left > 1)
            canvas_->FillRect({r.right - 1, r.top + 1, r.right, r.bottom - 1}, pen, {});
    }
}

void Painter::Polygon(std::span<const Point> points)
{
    // Two points still draw an outline, but the fill needs three.
    if (points.size() < 2)
        return;
    std::vector<Point> device;
    device.reserve(points.size() + 1);
    for (const Point &p : points)
        device.push_back(ToDevice(p));
    if (state_.brush.kind != Brush::Kind::Null && device.size() >= 3)
        canvas_->FillPolygon(device, state_.brush, state_.brushOrigin);
    if (state_.pen.visible) {
        // Closes the outline back to its first vertex; the reserve above left room for it.
        device.push_back(device.front());
        canvas_->Polyline(device, state_.pen.colour);
    }
}

void Painter::PolyPolygon(std::span<const Point> points, std::span<const std::uint32_t> counts)
{
    std::vector<Point> device, outlines;
    std::vector<std::uint32_t> fillCounts, outlineCounts;
    device.reserve(points.size());
    outlines.reserve(points.size() + counts.size());
    // Runs of fewer than two points are left out of both the fill and the outline. Each outline is
    // closed by repeating its first point, so its count is one larger.
    for (std::span<const Point> polygon : Split(points, counts)) {
        if (polygon.size() < 2)
            continue;
        const std::size_t first = outlines.size();
        for (const Point &p : polygon) {
            device.push_back(ToDevice(p));
            outlines.push_back(device.back());
        }
        fillCounts.push_back(std::uint32_t(polygon.size()));
        outlines.push_back(outlines[first]);
        outlineCounts.push_back(std::uint32_t(polygon.size() + 1));
    }
    if (device.empty())
        return;
    if (state_.brush.kind != Brush::Kind::Null)
        canvas_->FillPolygons(device, fillCounts, state_.brush, state_.brushOrigin);
    if (state_.pen.visible)
        canvas_->Polylines(outlines, outlineCounts, state_.pen.colour);
}

void Painter::Polyline(std::span<const Point> points)
{
    // The current position is left as it is; only LineTo moves it.
    if (points.size() < 2 || !state_.pen.visible)
        return;
    std::vector<Point> device;
    device.reserve(points.size());
    for (const Point &p : points)
        device.push_back(ToDevice(p));
    canvas_->Polyline(device, state_.pen.colour);
}

void Painter::LineTo(Point p)
{
    if (state_.pen.visible) {
        const Point line[2] = {ToDevice(state_.position), ToDevice(p)};
        canvas_->Polyline(line, state_.pen.colour);
    }
    // The position moves even when the pen draws nothing.
    state_.position = p;
}

void Painter::StretchBitmap(const Bitmap &bitmap, const Rect &dest, Scaling scaling)
{
    const Rect d = ToDevice(dest);
    if (!bitmap.IsNull() && !d.IsEmpty())
        canvas_->DrawBitmap(bitmap, d, scaling);
}

// No screen is wider than this: a photograph drawn larger is decoded no larger, and stretched.
constexpr std::int64_t kLargestDecode = 1 << 14;

// A canvas that takes JPEG bytes directly gets them unchanged, with the size that `check` reports;
// failing that check gives a null bitmap. Any other canvas gets a decode at the drawn size: each
// axis is taken without its sign and clamped to [1, 16384], so (-300, 0) decodes at 300 x 1.
Bitmap Painter::PhotoFor(const Photo &photo, Point drawnSize) const
{
    if (photo.jpeg.empty())
        return {};
    if (canvas_->PlacesJpegBytes()) {
        int width = 0, height = 0;
        if (!photo.check || !photo.check(width, height))
            return {};
        return Bitmap::JpegWithoutPixels(std::vector<std::uint8_t>(photo.jpeg.begin(), photo.jpeg.end()),
                                         width, height);
    }
    if (!photo.decode)
        return {};
    const auto along = [](std::int32_t v) {
        return int(std::clamp<std::int64_t>(std::llabs(v), 1, kLargestDecode));
    };
    return photo.decode(along(drawnSize.x), along(drawnSize.y));
}

void Painter::TileBitmap(const Bitmap &bitmap, const Rect &area, Point anchor, int tileWidth, int tileHeight)
{
    const Rect d = ToDevice(area);
    // The anchor is translated as the area is, so tiles stay in step with the logical grid.
    if (!bitmap.IsNull() && !d.IsEmpty() && tileWidth > 0 && tileHeight > 0)
        canvas_->TileBitmap(bitmap, d, ToDevice(anchor), tileWidth, tileHeight);
}

void Painter::DrawGlyphs(const FontHandle &font, Colour colour, std::span<const GlyphPosition> glyphs)
{
    if (!font || glyphs.empty())
        return;
    // The glyphs are copied into a member buffer before their positions are moved, so the caller's
    // span is never changed.
    std::vector<GlyphPosition> &device = deviceGlyphs_;
    device.assign(glyphs.begin(), glyphs.end());
    for (GlyphPosition &g : device) {
        const Point p = ToDevice(Point{g.x, g.y});
        g.x = p.x;
        g.y = p.y;
    }
    canvas_->DrawGlyphs(font, colour, device);
}

void Painter::IntersectClipRect(const Rect &rect)
{
    // The canvas does the clipping; clipBox is kept alongside it so that ClipBox and RectVisible
    // need not ask the canvas.
    const Rect d = ToDevice(rect);
    canvas_->ClipRect(d);
    state_.clipBox = Intersection(state_.clipBox, d);
    state_.clipped = true;
}

void Painter::IntersectClipPolygon(std::span<const Point> points)
{
    std::vector<Point> device;
    device.reserve(points.size());
    for (const Point &p : points)
        device.push_back(ToDevice(p));
    canvas_->ClipPolygon(device);
    // Only the polygon's vertex box narrows clipBox. A polygon under three points gives an empty
    // box, which empties clipBox.
    state_.clipBox = Intersection(state_.clipBox, PolygonPixelBox(device));
    state_.clipped = true;
}

Rect Painter::ClipBox() const
{
    return state_.clipBox.IsEmpty() ? Rect{} : ToLogical(state_.clipBox);
}

// The rectangle is put in order before the test, so one given with its corners swapped is still
// found.
bool Painter::RectVisible(const Rect &rect) const
{
    return !Intersection(Normalized(ToDevice(rect)), state_.clipBox).IsEmpty();
}

// Every pushed state is paired with one canvas clip push; Restore and the destructor rely on the
// two stacks having equal depth.
void Painter::Save()
{
    saved_.push_back(state_);
    canvas_->PushClip();
}

void Painter::Restore()
{
    // A Restore with no matching Save does nothing, not even to the canvas.
    if (saved_.empty())
        return;
    // The whole state comes back, including pen, brush, position, origins and the tracked clip
    // box.
    state_ = saved_.back();
    saved_.pop_back();
    canvas_->PopClip();
}

} // namespace gdi
