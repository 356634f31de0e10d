// GDI's drawing state for the metafile readers: mapping, objects, paths and clips, drawn through
// the painter.
#include "platform/gdi/metafiledevice.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

namespace gdi::mf
{

namespace
{

constexpr double kPi = std::numbers::pi;
// Coordinates handed to the painter stay far inside 32 bits, so its own sums cannot overflow.
constexpr double kCoordinateLimit = double(1 << 28);
// Beyond this, a font is larger than any page; its glyphs are not worth building.
constexpr double kLargestEm = 4000;
constexpr int kMostSavedStates = 1024;
// Far beyond any drawing, small enough to draw in seconds.
constexpr std::uint64_t kMostPoints = std::uint64_t(1) << 26;

// Non-finite input gives 0; anything else is clamped to ±2^28 and rounded to the nearest whole
// pixel, with halves going away from zero. For example, 2.5 gives 3, -2.5 gives -3, and 1e20 gives
// 268435456.
std::int32_t ToPixel(double v)
{
    if (!std::isfinite(v))
        return 0;
    return std::int32_t(std::lround(std::clamp(v, -kCoordinateLimit, kCoordinateLimit)));
}

// Only rounds and clamps each coordinate through ToPixel; the point must already be in the
// painter's coordinates.
Point ToPoint(DPoint p)
{
    return {ToPixel(p.x), ToPixel(p.y)};
}

// Rejects NaN, the infinities and any magnitude from 1e12 up. Extents, pen widths, sizes and em
// heights are checked with it before they are divided by or turned into step counts.
bool Finite(double v)
{
    return std::isfinite(v) && std::fabs(v) < 1e12;
}

// 8 x 8 hatch rows, a set bit being background (the brush's clear bits paint the hatch).
std::array<std::uint8_t, 8> HatchRows(int hatch)
{
    std::array<std::uint8_t, 8> rows{};
    for (int y = 0; y < 8; ++y) {
        std::uint8_t line = 0; // bits of the hatch's pixels
        // Hatches 0 to 4 are the named ones; any other value, negative ones included, falls to the
        // diagonal cross.
        switch (hatch) {
        case 0:
            // Only the bottom row is solid, so the 8 x 8 tile repeats as one horizontal line every
            // 8 pixels.
            line = y == 7 ? 0xFF : 0;
            break; // horizontal
        case 1:
            line = 0x01;
            break; // vertical
        case 2:
            // The set bit moves one column right per row, from bit 7 on row 0 to bit 0 on row 7;
            // upward (209) mirrors it.
            line = std::uint8_t(0x80 >> y);
            break; // \ downward
        case 3:
            line = std::uint8_t(0x01 << y);
            break; // / upward
        case 4:
            line = y == 7 ? 0xFF : 0x01;
            break; // cross
        default:
            line = std::uint8_t((0x80 >> y) | (0x01 << y));
            break; // diagonal cross
        }
        // Inverted so that a set bit is background, as the brush expects.
        rows[std::size_t(y)] = std::uint8_t(~line);
    }
    return rows;
}

} // namespace

// Row-vector convention, the same one ToTarget uses: the product applies `a` first, then `b`.
XForm Multiply(const XForm &a, const XForm &b)
{
    return {a.m11 * b.m11 + a.m12 * b.m21,      a.m11 * b.m12 + a.m12 * b.m22,
            a.m21 * b.m11 + a.m22 * b.m21,      a.m21 * b.m12 + a.m22 * b.m22,
            a.dx * b.m11 + a.dy * b.m21 + b.dx, a.dx * b.m12 + a.dy * b.m22 + b.dy};
}

std::optional<GdiObject> StockObject(std::uint32_t index)
{
    // The top bit is masked off, so an index carried with its stock-object flag still matches. Any
    // index not listed here, 9 among them, gives nothing.
    switch (index & 0x7FFFFFFF) {
    case 0:
        return LogBrush{0, RgbColour(255, 255, 255)};
    case 1:
        return LogBrush{0, RgbColour(192, 192, 192)};
    case 2:
        return LogBrush{0, RgbColour(128, 128, 128)};
    case 3:
        return LogBrush{0, RgbColour(64, 64, 64)};
    case 4:
        return LogBrush{0, RgbColour(0, 0, 0)};
    case 5:
        // Style 1 has no case in BrushFor, so this brush paints nothing.
        return LogBrush{1};
    case 6:
        return LogPen{0, 0, RgbColour(255, 255, 255)};
    case 7:
        return LogPen{0, 0, 0};
    case 8:
        // Pen style 5 makes Stroke and Rectangle draw no outline.
        return LogPen{5, 0, 0};
    case 10:
    case 11:
    case 12:
    case 13:
    case 14:
    case 16:
    case 17:
        // Every stock font index gives the same font: 12 units high, weight 400, no face name. The
        // face name is filled in by Text.
        return LogFont{-12, 0, 400, false, false, false, 1, {}};
    case 15:
        // Selecting this changes no state: SelectGiven passes over it.
        return OtherObject{};
    default:
        return std::nullopt;
    }
}

Device::Device(Painter &painter, const Rect &target, PlayReport &report)
    : painter_(painter), target_(target), report_(report)
{
    // There are two saves. The outer one carries the clip to the target. The inner one is the
    // baseline that ApplyClip restores to each time it re-applies the picture's clips. Both are
    // restored by the destructor, so the painter ends as it began.
    painter_.Save();
    painter_.IntersectClipRect(target_);
    painter_.Save();
    // Until SetFrame is called, the device origin lands on the target's top-left corner.
    frameOffsetX_ = target.left;
    frameOffsetY_ = target.top;
}

Device::~Device()
{
    painter_.Restore();
    painter_.Restore();
}

void Device::SetFrame(double left, double top, double right, double bottom)
{
    // Maps the frame onto the target along each axis. For example, a frame from 0 to 1000 on a
    // target from 100 to 300 gives a scale of 0.2 and an offset of 100, so x = 500 lands at 200.
    frameScaleX_ = (target_.right - target_.left) / (right - left);
    frameScaleY_ = (target_.bottom - target_.top) / (bottom - top);
    frameOffsetX_ = target_.left - left * frameScaleX_;
    frameOffsetY_ = target_.top - top * frameScaleY_;
}

void Device::SetPixelsPerMm(double x, double y)
{
    // Non-positive or non-finite values are ignored and the previous density is kept. The metric
    // mapping modes in PageScale are built from this density.
    if (Finite(x) && Finite(y) && x > 0 && y > 0) {
        pixelsPerMmX_ = x;
        pixelsPerMmY_ = y;
    }
}

void Device::FixViewportToTarget()
{
    // The viewport is set to the target's size and the window extent to match, so one unit is one
    // pixel until a window extent arrives. After that, the window's extent stretches onto the
    // whole target. viewportFixed_ makes the later map-mode and viewport records do nothing,
    // scaled viewport extents included.
    viewportFixed_ = true;
    state_.mapMode = MM_ANISOTROPIC;
    state_.viewportOrg = {0, 0};
    state_.viewportExt = {double(target_.right - target_.left), double(target_.bottom - target_.top)};
    state_.windowExt = state_.viewportExt;
}

// ------------------------------------------------------------------------------------ mapping

void Device::SetMapMode(int mode)
{
    // A mode outside the range is dropped silently and is not counted as skipped.
    if (!viewportFixed_ && mode >= MM_TEXT && mode <= MM_ANISOTROPIC)
        state_.mapMode = mode;
}

void Device::SetWindowOrg(DPoint p)
{
    state_.windowOrg = p;
}

void Device::SetWindowExt(DPoint e)
{
    // Zero and non-finite extents are refused, because PageScale divides by them.
    if (e.x != 0 && e.y != 0 && Finite(e.x) && Finite(e.y)) {
        state_.windowExt = e;
        state_.windowExtSet = true;
    }
}

void Device::SetViewportOrg(DPoint p)
{
    if (!viewportFixed_)
        state_.viewportOrg = p;
}

void Device::SetViewportExt(DPoint e)
{
    if (!viewportFixed_ && e.x != 0 && e.y != 0 && Finite(e.x) && Finite(e.y))
        state_.viewportExt = e;
}

void Device::ScaleWindowExt(double xNum, double xDen, double yNum, double yDen)
{
    // Each axis becomes extent × num / den; for example, 1000 × 1 / 2 gives 500. Zero denominators
    // are ignored. The result still passes SetWindowExt's checks, so a zero numerator changes
    // nothing.
    if (xDen != 0 && yDen != 0)
        SetWindowExt({state_.windowExt.x * xNum / xDen, state_.windowExt.y * yNum / yDen});
}

void Device::ScaleViewportExt(double xNum, double xDen, double yNum, double yDen)
{
    if (xDen != 0 && yDen != 0)
        SetViewportExt({state_.viewportExt.x * xNum / xDen, state_.viewportExt.y * yNum / yDen});
}

void Device::OffsetWindowOrg(DPoint d)
{
    state_.windowOrg = {state_.windowOrg.x + d.x, state_.windowOrg.y + d.y};
}

void Device::ModifyWorldTransform(const XForm &x, int mode)
{
    // Mode 1 resets the transform to identity. Mode 2 applies `x` before the current transform,
    // mode 3 after it, and mode 4 replaces it. Any other mode is counted as skipped.
    switch (mode) {
    case 1:
        state_.world = XForm{};
        break;
    case 2:
        state_.world = Multiply(x, state_.world);
        break;
    case 3:
        state_.world = Multiply(state_.world, x);
        break;
    case 4:
        state_.world = x;
        break;
    default:
        ++report_.skipped;
        break;
    }
}

// Device pixels per logical unit of the page (after the world transform).
DPoint Device::PageScale() const
{
    const State &s = state_;
    auto metric = [&](double mmPerUnit) {
        // The y scale is negated because the metric modes count y upward. For example, MM_LOMETRIC
        // at 4 px/mm gives 0.4 px per unit across and -0.4 down.
        return DPoint{mmPerUnit * pixelsPerMmX_, -mmPerUnit * pixelsPerMmY_};
    };
    switch (s.mapMode) {
    case MM_LOMETRIC:
        return metric(0.1);
    case MM_HIMETRIC:
        return metric(0.01);
    case MM_LOENGLISH:
        return metric(0.254);
    case MM_HIENGLISH:
        return metric(0.0254);
    case MM_TWIPS:
        return metric(25.4 / 1440);
    case MM_ISOTROPIC: {
        // The viewport shrinks along one axis so that a unit is as long both ways.
        const double sx = s.viewportExt.x / s.windowExt.x, sy = s.viewportExt.y / s.windowExt.y;
        const double m = std::min(std::fabs(sx), std::fabs(sy));
        return {std::copysign(m, sx), std::copysign(m, sy)};
    }
    case MM_ANISOTROPIC:
        return {s.viewportExt.x / s.windowExt.x, s.viewportExt.y / s.windowExt.y};
    // MM_TEXT, and any mode never set, gives one pixel per unit; the window and viewport extents
    // are ignored.
    default:
        return {1, 1};
    }
}

DPoint Device::ToTarget(DPoint p) const
{
    const XForm &w = state_.world;
    // The order is: world transform, then window origin, page scale and viewport origin, then the
    // frame onto the target. For example, with an identity world, window origin x 10, frame scale
    // 0.5 and offset 100, logical x = 30 maps to (30 - 10) × 0.5 + 100 = 110.
    const double wx = w.m11 * p.x + w.m21 * p.y + w.dx, wy = w.m12 * p.x + w.m22 * p.y + w.dy;
    const DPoint s = PageScale();
    const double dx = (wx - state_.windowOrg.x) * s.x + state_.viewportOrg.x;
    const double dy = (wy - state_.windowOrg.y) * s.y + state_.viewportOrg.y;
    return {dx * frameScaleX_ + frameOffsetX_, dy * frameScaleY_ + frameOffsetY_};
}

double Device::UnitX() const
{
    // Gives the length in target pixels of one logical unit along x, rotation and shear included.
    // Pen widths, the stroke test in Rectangle and text advances are all scaled by it.
    const DPoint o = ToTarget({0, 0}), x = ToTarget({1, 0});
    return std::hypot(x.x - o.x, x.y - o.y);
}

double Device::UnitY() const
{
    // Gives the same length along y; font heights are scaled by it.
    const DPoint o = ToTarget({0, 0}), y = ToTarget({0, 1});
    return std::hypot(y.x - o.x, y.y - o.y);
}

bool Device::Mirrors() const
{
    const DPoint o = ToTarget({0, 0}), x = ToTarget({1, 0}), y = ToTarget({0, 1});
    // Tests the sign of the determinant of the mapped unit vectors: a negative sign means the
    // mapping flips orientation. For example, any metric mode with the default extents flips,
    // since its y scale is negative.
    return (x.x - o.x) * (y.y - o.y) - (x.y - o.y) * (y.x - o.x) < 0;
}

std::vector<DPoint> Device::Mapped(std::span<const DPoint> points) const
{
    std::vector<DPoint> out;
    out.reserve(points.size());
    for (const DPoint &p : points)
        out.push_back(ToTarget(p));
    return out;
}

// ------------------------------------------------------------------------------------- states

void Device::SaveDC()
{
    // Only the drawing state is saved. The object table and any path under construction stay
    // outside it.
    if (saved_.size() < kMostSavedStates)
        saved_.push_back(state_);
    else
        ++report_.skipped;
}

void Device::RestoreDC(int which)
{
    // Negative: that many states back; positive: the state that SaveDC numbered so (from 1).
    const long long count = std::ssize(saved_);
    // For example, with 3 states saved, which = -1 gives keep = 2 and restores the latest. which =
    // 1 gives keep = 0, restores the first and drops every later one. which = 0, or any index
    // outside the stack, is counted as skipped.
    const long long keep = which < 0 ? count + which : which - 1;
    if (which == 0 || keep < 0 || keep >= count) {
        ++report_.skipped;
        return;
    }
    state_ = std::move(saved_[std::size_t(keep)]);
    saved_.resize(std::size_t(keep));
    // The restored state's clip list may differ, so the painter's clip is rebuilt before the next
    // drawing.
    clipDirty_ = true;
}

// ------------------------------------------------------------------------------------ objects

void Device::SetObjectCount(std::size_t count)
{
    // Every slot becomes empty, and any objects held before are dropped.
    objects_.assign(count, std::monostate{});
}

bool Device::PutObject(std::size_t index, GdiObject object)
{
    // A slot in range is overwritten whatever it held.
    if (index >= objects_.size())
        return false;
    objects_[index] = std::move(object);
    return true;
}

bool Device::PutObjectInFirstFree(GdiObject object)
{
    // Fills the lowest-numbered empty slot; returns false when none is empty.
    for (auto &slot : objects_) {
        if (std::holds_alternative<std::monostate>(slot)) {
            slot = std::move(object);
            return true;
        }
    }
    return false;
}

bool Device::SelectObject(std::size_t index)
{
    // An empty or out-of-range slot changes nothing and is reported as false.
    if (index >= objects_.size() || std::holds_alternative<std::monostate>(objects_[index]))
        return false;
    SelectGiven(objects_[index]);
    return true;
}

void Device::SelectGiven(const GdiObject &object)
{
    // The object is copied into the state, so deleting its slot later leaves the selection in
    // force. A region replaces the clip, and other kinds are ignored.
    if (const auto *pen = std::get_if<LogPen>(&object))
        state_.pen = *pen;
    else if (const auto *brush = std::get_if<LogBrush>(&object))
        state_.brush = *brush;
    else if (const auto *font = std::get_if<LogFont>(&object))
        state_.font = *font;
    else if (const auto *region = std::get_if<RegionBox>(&object))
        SelectClipLogicalBox(region);
}

bool Device::DeleteObject(std::size_t index)
{
    // Clears only the slot; a copy already selected into the state stays.
    if (index >= objects_.size())
        return false;
    objects_[index] = std::monostate{};
    return true;
}

// ------------------------------------------------------------------------------------ drawing

gdi::Brush Device::BrushFor(const LogBrush &brush) const
{
    // Style 0 is solid, 2 hatched and 3 a monochrome pattern with its own rows and background. Any
    // other style, hollow (1) among them, returns a default-constructed brush.
    switch (brush.style) {
    case 0:
        return gdi::Brush::Solid(brush.colour);
    case 2:
        // A transparent background shows through a hatch's gaps; the canvas has no such brush,
        // so the gaps take the background colour either way.
        return gdi::Brush::Pattern(HatchRows(brush.hatch), brush.colour, state_.bkColour);
    case 3:
        return gdi::Brush::Pattern(brush.rows, brush.colour, brush.back);
    default:
        return {};
    }
}

void Device::Emit(std::vector<Figure> figures, bool fill, bool stroke)
{
    // pointsDrawn_ adds up over the whole picture and counts path points too. Once it passes 2^26,
    // every later call is counted as skipped and draws nothing.
    for (const Figure &f : figures)
        pointsDrawn_ += f.points.size();
    if (pointsDrawn_ > kMostPoints) {
        ++report_.skipped;
        return;
    }
    // Inside a path, figures only accumulate; they are drawn when the path is filled or stroked.
    if (inPath_) {
        for (auto &f : figures)
            path_.push_back(std::move(f));
        return;
    }
    // The clip is brought up to date first. The fill comes before the stroke, so the outline lies
    // on top of it.
    ApplyClip();
    if (fill)
        Fill(figures, state_.brush);
    if (stroke)
        Stroke(figures);
}

void Device::Fill(const std::vector<Figure> &figures, const LogBrush &logBrush)
{
    const gdi::Brush brush = BrushFor(logBrush);
    if (brush.kind == gdi::Brush::Kind::Null)
        return;
    // One polygon for all figures, each joined to the first point and back: the joins cancel
    // under the winding rule.
    std::vector<Point> points;
    for (const Figure &f : figures) {
        // A figure of fewer than three points encloses nothing and is dropped.
        if (f.points.size() < 3)
            continue;
        // Each figure ends by returning to its own first point and then to the first figure's
        // first point. For example, squares A and B give A0..A3, A0, A0 and then B0..B3, B0, A0.
        // The bridge A0 to B0 is traversed both ways and cancels out.
        const Point start = points.empty() ? ToPoint(f.points.front()) : points.front();
        for (const DPoint &p : f.points)
            points.push_back(ToPoint(p));
        points.push_back(ToPoint(f.points.front()));
        points.push_back(start);
    }
    if (points.size() < 3)
        return;
    // The null pen keeps the fill free of an outline; the previous pen and brush are put back
    // afterwards.
    const gdi::Brush oldBrush = painter_.SelectBrush(brush);
    const Pen oldPen = painter_.SelectPen({});
    painter_.Polygon(points);
    painter_.SelectPen(oldPen);
    painter_.SelectBrush(oldBrush);
}

void Device::Stroke(const std::vector<Figure> &figures)
{
    const LogPen &pen = state_.pen;
    // Style 5 in the low nibble is a null pen and draws nothing.
    if ((pen.style & 0x0F) == 5)
        return;
    const double width = pen.width * UnitX();
    // A width under 1.5 pixels, zero included, draws one-pixel solid polylines with the dash style
    // ignored. A closed figure repeats its first point.
    if (width < 1.5 || !Finite(width)) {
        const Pen old = painter_.SelectPen(Pen::Solid(pen.colour));
        for (const Figure &f : figures) {
            std::vector<Point> points;
            for (const DPoint &p : f.points)
                points.push_back(ToPoint(p));
            if (f.closed && !points.empty())
                points.push_back(points.front());
            if (points.size() >= 2)
                painter_.Polyline(points);
        }
        painter_.SelectPen(old);
        return;
    }
    // A wide pen: a strip a segment and a disc at each point, as GDI's round caps and joins.
    const double half = std::min(width, kCoordinateLimit) / 2;
    const gdi::Brush oldBrush = painter_.SelectBrush(gdi::Brush::Solid(pen.colour));
    const Pen oldPen = painter_.SelectPen({});
    // The disc's side count follows its radius in pixels within 8 to 32. For example, radius 5
    // gives 8 sides, 20 gives 20 and 100 gives 32.
    const int sides = std::clamp(int(half), 8, 32);
    auto disc = [&](DPoint c) {
        std::vector<Point> d;
        for (int i = 0; i < sides; ++i) {
            const double a = 2 * kPi * i / sides;
            d.push_back(ToPoint({c.x + half * std::cos(a), c.y + half * std::sin(a)}));
        }
        painter_.Polygon(d);
    };
    for (const Figure &f : figures) {
        std::vector<DPoint> pts = f.points;
        if (f.closed && !pts.empty())
            pts.push_back(pts.front());
        for (std::size_t i = 0; i + 1 < pts.size(); ++i) {
            const DPoint a = pts[i], b = pts[i + 1];
            const double len = std::hypot(b.x - a.x, b.y - a.y);
            if (len > 0) {
                // The segment's unit normal is scaled to half the width. For example, a segment
                // from (0,0) to (10,0) with half = 2 gives a quad spanning y = -2 to 2. A
                // zero-length segment has no quad, but its points still get discs.
                const double nx = -(b.y - a.y) / len * half, ny = (b.x - a.x) / len * half;
                const Point quad[] = {ToPoint({a.x + nx, a.y + ny}), ToPoint({b.x + nx, b.y + ny}),
                                      ToPoint({b.x - nx, b.y - ny}), ToPoint({a.x - nx, a.y - ny})};
                painter_.Polygon(quad);
            }
        }
        for (const DPoint &p : pts)
            disc(p);
    }
    painter_.SelectPen(oldPen);
    painter_.SelectBrush(oldBrush);
}

void Device::SetPixel(DPoint p, Colour c)
{
    // Ignored inside a path. Otherwise it fills the one pixel at the rounded mapped point with the
    // given colour.
    if (inPath_)
        return;
    ApplyClip();
    const Point d = ToPoint(ToTarget(p));
    painter_.FillRect({d.x, d.y, d.x + 1, d.y + 1}, gdi::Brush::Solid(c));
}

void Device::MoveTo(DPoint p)
{
    // The current position is kept in logical units. Inside a path, a new open figure starts at
    // the mapped point.
    state_.position = p;
    if (inPath_)
        path_.push_back({{ToTarget(p)}, false});
}

void Device::LineTo(DPoint p)
{
    const DPoint points[] = {p};
    PolylineTo(points);
}

// Inside a path, the points extend the open figure, or start one at the current position after a
// closed one. Outside a path, the current position is drawn as the first point. Either way, the
// position ends at the last point.
void Device::PolylineTo(std::span<const DPoint> points)
{
    if (points.empty())
        return;
    if (inPath_) {
        if (path_.empty() || path_.back().closed)
            path_.push_back({{ToTarget(state_.position)}, false});
        for (const DPoint &p : points)
            path_.back().points.push_back(ToTarget(p));
    } else {
        std::vector<DPoint> all{state_.position};
        all.insert(all.end(), points.begin(), points.end());
        Emit({{Mapped(all), false}}, false, true);
    }
    state_.position = points.back();
}

void Device::Polyline(std::span<const DPoint> points)
{
    // Fewer than two points draws nothing, and the current position is never moved.
    if (points.size() >= 2)
        Emit({{Mapped(points), false}}, false, true);
}

void Device::PolyBezier(std::span<const DPoint> points, bool to)
{
    std::vector<DPoint> controls;
    // For the "to" form, the current position is the first control point.
    if (to)
        controls.push_back(state_.position);
    controls.insert(controls.end(), points.begin(), points.end());
    // Each segment takes three more points after the first. Leftover points are ignored: 7 points
    // give 2 segments, and 8 points also give 2.
    if (controls.size() < 4)
        return;
    std::vector<DPoint> flat{controls.front()};
    for (std::size_t i = 0; i + 3 < controls.size(); i += 3) {
        const DPoint a = ToTarget(controls[i]), b = ToTarget(controls[i + 1]), c = ToTarget(controls[i + 2]),
                     d = ToTarget(controls[i + 3]);
        // Enough steps that each is a few pixels long, within bounds whatever the size.
        const double length = std::hypot(b.x - a.x, b.y - a.y) + std::hypot(c.x - b.x, c.y - b.y) +
                              std::hypot(d.x - c.x, d.y - c.y);
        // The step count comes from the mapped control polygon's length divided by 4, within 4 to
        // 64. For example, 100 pixels gives 25 steps. The curve itself is evaluated in logical
        // units.
        const int steps = Finite(length) ? int(std::clamp(length / 4, 4.0, 64.0)) : 4;
        for (int s = 1; s <= steps; ++s) {
            const double t = double(s) / steps, u = 1 - t;
            const DPoint &p0 = controls[i], &p1 = controls[i + 1], &p2 = controls[i + 2],
                         &p3 = controls[i + 3];
            flat.push_back(
                {u * u * u * p0.x + 3 * u * u * t * p1.x + 3 * u * t * t * p2.x + t * t * t * p3.x,
                 u * u * u * p0.y + 3 * u * u * t * p1.y + 3 * u * t * t * p2.y + t * t * t * p3.y});
        }
    }
    if (to) {
        // The start point is dropped because PolylineTo puts the current position in front itself.
        flat.erase(flat.begin());
        PolylineTo(flat);
    } else {
        Polyline(flat);
    }
}

std::vector<Device::Figure> Device::Figures(std::span<const DPoint> points,
                                            std::span<const std::uint32_t> counts, bool closed) const
{
    std::vector<Figure> figures;
    std::size_t at = 0;
    for (std::uint32_t n : counts) {
        // The counts are taken in order, and the first one that runs past the points that remain
        // ends the list. For example, 5 points with counts {3, 4} give one figure of 3. `at` never
        // exceeds the size, so the subtraction cannot wrap.
        if (n > points.size() - at)
            break;
        figures.push_back({Mapped(points.subspan(at, n)), closed});
        at += n;
    }
    return figures;
}

void Device::PolyPolyline(std::span<const DPoint> points, std::span<const std::uint32_t> counts)
{
    Emit(Figures(points, counts, false), false, true);
}

void Device::PolyPolygon(std::span<const DPoint> points, std::span<const std::uint32_t> counts)
{
    Emit(Figures(points, counts, true), true, true);
}

void Device::Polygon(std::span<const DPoint> points)
{
    // Two points are accepted, but Fill drops a figure that small, so only its stroke is drawn.
    if (points.size() >= 2)
        Emit({{Mapped(points), true}}, true, true);
}

void Device::Rectangle(double left, double top, double right, double bottom)
{
    const DPoint corners[] = {{left, top}, {right, top}, {right, bottom}, {left, bottom}};
    auto mapped = Mapped(corners);
    // Upright means the top edge stays horizontal and the left edge vertical after mapping; any
    // rotation or shear fails the test.
    const bool upright = mapped[0].y == mapped[1].y && mapped[0].x == mapped[3].x;
    // The fast path is only for a null pen or one thinner than 1.5 pixels. Wider pens go through
    // Emit, as polygons with strips and discs.
    const bool thinPen = (state_.pen.style & 0x0F) == 5 || state_.pen.width * UnitX() < 1.5;
    if (upright && thinPen && !inPath_) {
        // GDI's own pixel rules for the common case: the outline on the edge pixels.
        ApplyClip();
        const gdi::Brush oldBrush = painter_.SelectBrush(BrushFor(state_.brush));
        const Pen oldPen =
            painter_.SelectPen((state_.pen.style & 0x0F) == 5 ? Pen{} : Pen::Solid(state_.pen.colour));
        const Point a = ToPoint(mapped[0]), c = ToPoint(mapped[2]);
        // The corners are sorted so that a mirrored mapping still gives a normal rectangle.
        painter_.Rectangle({std::min(a.x, c.x), std::min(a.y, c.y), std::max(a.x, c.x), std::max(a.y, c.y)});
        painter_.SelectPen(oldPen);
        painter_.SelectBrush(oldBrush);
        return;
    }
    Emit({{std::move(mapped), true}}, true, true);
}

// Points of the ellipse in the box, from angle `from` (radians, in logical space) over `sweep`,
// in the painter's coordinates.
std::vector<DPoint> Device::EllipsePoints(double left, double top, double right, double bottom, double from,
                                          double sweep, bool whole) const
{
    // The step count follows the arc's approximate length in pixels divided by 3, within 8 to 256.
    // For example, a full circle of radius 100 pixels gives 256 steps, and a quarter arc of radius
    // 10 gives 10 steps. `whole` leaves out the end point, which would repeat the start.
    const double cx = (left + right) / 2, cy = (top + bottom) / 2;
    const double rx = std::fabs(right - left) / 2, ry = std::fabs(bottom - top) / 2;
    const double size = (rx * UnitX() + ry * UnitY()) * std::fabs(sweep);
    const int steps = Finite(size) ? int(std::clamp(size / 3, 8.0, 256.0)) : 8;
    std::vector<DPoint> out;
    for (int i = 0; i <= steps - (whole ? 1 : 0); ++i) {
        const double a = from + sweep * i / steps;
        out.push_back(ToTarget({cx + rx * std::cos(a), cy + ry * std::sin(a)}));
    }
    return out;
}

void Device::Ellipse(double left, double top, double right, double bottom)
{
    Emit({{EllipsePoints(left, top, right, bottom, 0, 2 * kPi, true), true}}, true, true);
}

void Device::RoundRect(double left, double top, double right, double bottom, double width, double height)
{
    // `width` and `height` are the corner ellipse's full size. They are halved into radii and
    // capped at half the box.
    if (left > right)
        std::swap(left, right);
    if (top > bottom)
        std::swap(top, bottom);
    const double rx = std::min(std::fabs(width), right - left) / 2,
                 ry = std::min(std::fabs(height), bottom - top) / 2;
    std::vector<DPoint> points;
    auto corner = [&](double cx, double cy, double from) {
        auto arc = EllipsePoints(cx - rx, cy - ry, cx + rx, cy + ry, from, kPi / 2, false);
        points.insert(points.end(), arc.begin(), arc.end());
    };
    // The corners are traced by increasing angle, which runs clockwise when y points down:
    // bottom-right, bottom-left, top-left, top-right. Straight sides join the end of each quarter
    // arc to the start of the next. For example, on a 0..100 box with width 20, the first arc goes
    // from (100, 90) to (90, 100).
    corner(right - rx, bottom - ry, 0);
    corner(left + rx, bottom - ry, kPi / 2);
    corner(left + rx, top + ry, kPi);
    corner(right - rx, top + ry, 3 * kPi / 2);
    Emit({{std::move(points), true}}, true, true);
}

void Device::Arc(ArcKind kind, double left, double top, double right, double bottom, DPoint start, DPoint end,
                 bool to)
{
    const double cx = (left + right) / 2, cy = (top + bottom) / 2;
    const double rx = std::fabs(right - left) / 2, ry = std::fabs(bottom - top) / 2;
    // The angles of the rays through the points, as parameters of the ellipse.
    const double a0 = std::atan2((start.y - cy) * rx, (start.x - cx) * ry);
    const double a1 = std::atan2((end.y - cy) * rx, (end.x - cx) * ry);
    // GDI goes counter-clockwise as the picture is seen; in logical space with y down that is
    // the decreasing angle, unless the mapping mirrors.
    const bool decreasing = Mirrors() == state_.clockwise;
    double sweep = a1 - a0;
    if (decreasing) {
        // The sweep is brought into one full turn in the chosen direction. Equal start and end
        // angles give a sweep of ±2π, so the whole ellipse is drawn.
        while (sweep >= 0)
            sweep -= 2 * kPi;
    } else {
        while (sweep <= 0)
            sweep += 2 * kPi;
    }
    auto points = EllipsePoints(left, top, right, bottom, a0, sweep, false);
    // The arc-to form draws a line from the current position to the arc's start, then the arc. The
    // position moves to the arc's end, in logical units. Inside a path, these points join the open
    // figure.
    if (to) {
        std::vector<DPoint> all{ToTarget(state_.position)};
        all.insert(all.end(), points.begin(), points.end());
        state_.position = {cx + rx * std::cos(a0 + sweep), cy + ry * std::sin(a0 + sweep)};
        if (inPath_) {
            if (path_.empty() || path_.back().closed)
                path_.push_back({{}, false});
            path_.back().points.insert(path_.back().points.end(), all.begin(), all.end());
            return;
        }
        Emit({{std::move(all), false}}, false, true);
        return;
    }
    // A pie adds the centre before closing. A chord closes on its straight side, and a plain arc
    // stays open and is only stroked.
    if (kind == ArcKind::Pie)
        points.push_back(ToTarget({cx, cy}));
    Emit({{std::move(points), kind != ArcKind::Arc}}, kind != ArcKind::Arc, true);
}

void Device::Text(DPoint p, std::u32string_view text, std::span<const double> advances,
                  const RegionBox *opaqueRect, const RegionBox *clipRect)
{
    // Text adds nothing to a path, and an empty string draws nothing.
    if (inPath_ || text.empty())
        return;
    ApplyClip();
    const LogFont &lf = state_.font;
    FontRequest request;
    // An empty face name falls back to a fixed face.
    request.faceName = lf.face.empty() ? "ＭＳ Ｐゴシック" : lf.face;
    request.bold = lf.weight >= 600;
    request.italic = lf.italic;
    request.underline = lf.underline;
    request.strikeOut = lf.strikeOut;
    // The escapement is in tenths of a degree; the remainder keeps its sign.
    request.escapement = lf.escapement % 3600;
    const double unitY = UnitY();
    // A height of zero means 12 units. An em under half a pixel draws nothing.
    double em = std::fabs(double(lf.height)) * unitY;
    if (lf.height == 0)
        em = 12 * unitY;
    if (!Finite(em) || em < 0.5)
        return;
    request.emPixels = std::min(em, kLargestEm);
    FontHandle font = Font::Get(request);
    // A positive height is the cell height, so the em shrinks by em / (ascent + descent). For
    // example, height 20 on a font whose cell is 24 gives an em of about 16.7.
    if (lf.height > 0 && font->Ascent() + font->Descent() > 0) {
        // A positive height is the character cell's: the em is that much smaller.
        request.emPixels = std::min(em * em / (font->Ascent() + font->Descent()), kLargestEm);
        font = Font::Get(request);
    }
    // The opaque rectangle is filled before the text's own clip is pushed, so that clip does not
    // cut it.
    if (opaqueRect) {
        const DPoint a = ToTarget({opaqueRect->left, opaqueRect->top});
        const DPoint b = ToTarget({opaqueRect->right, opaqueRect->bottom});
        painter_.FillRect({ToPixel(std::min(a.x, b.x)), ToPixel(std::min(a.y, b.y)),
                           ToPixel(std::max(a.x, b.x)), ToPixel(std::max(a.y, b.y))},
                          gdi::Brush::Solid(state_.bkColour));
    }
    const bool clipped = clipRect != nullptr;
    // This clip gets its own save, restored after the glyphs, so it never enters the state's clip
    // list.
    if (clipped) {
        painter_.Save();
        const DPoint a = ToTarget({clipRect->left, clipRect->top});
        const DPoint b = ToTarget({clipRect->right, clipRect->bottom});
        painter_.IntersectClipRect({ToPixel(std::min(a.x, b.x)), ToPixel(std::min(a.y, b.y)),
                                    ToPixel(std::max(a.x, b.x)), ToPixel(std::max(a.y, b.y))});
    }
    const double unitX = UnitX();
    std::vector<Font::Glyph> glyphs;
    std::vector<double> offsets; // along the baseline, from the first glyph
    double total = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const Font::Glyph g = font->GlyphOf(text[i]);
        glyphs.push_back(g);
        offsets.push_back(total);
        // Supplied advances are in logical units and scaled to pixels. Past the end of the
        // supplied list, the font's own advances are used.
        total += i < advances.size() ? advances[i] * unitX : g.advance;
    }
    // For example, an escapement of 900 gives u = (0, -1), running up the page, and v = (1, 0).
    const double turn = request.escapement * kPi / 1800;
    const double ux = std::cos(turn), uy = -std::sin(turn); // along the baseline
    const double vx = -uy, vy = ux;                         // down, across it
    double along = 0, across = 0;
    // Bits 6 select the horizontal alignment: 2 puts the text's end at p and 6 its middle. Bits 24
    // select the vertical one: 24 lifts the cell by the ascent (baseline), 8 by the full height
    // (bottom), and 0 leaves the top at p. (ox, oy) ends as the cell's top corner at the text's
    // start.
    const int horizontal = state_.textAlign & 6, vertical = state_.textAlign & 24;
    if (horizontal == 2)
        along = -total;
    else if (horizontal == 6)
        along = -total / 2;
    if (vertical == 24)
        across = -font->Ascent();
    else if (vertical == 8)
        across = -(font->Ascent() + font->Descent());
    const DPoint origin = ToTarget(p);
    const double ox = origin.x + ux * along + vx * across, oy = origin.y + uy * along + vy * across;
    // In opaque mode (2) without a given rectangle, the text's cell is filled with the background
    // colour, turned with the escapement.
    if (state_.bkMode == 2 && !opaqueRect) {
        const double h = font->Ascent() + font->Descent();
        const Point cell[] = {ToPoint({ox, oy}), ToPoint({ox + ux * total, oy + uy * total}),
                              ToPoint({ox + ux * total + vx * h, oy + uy * total + vy * h}),
                              ToPoint({ox + vx * h, oy + vy * h})};
        const gdi::Brush old = painter_.SelectBrush(gdi::Brush::Solid(state_.bkColour));
        const Pen oldPen = painter_.SelectPen({});
        painter_.Polygon(cell);
        painter_.SelectPen(oldPen);
        painter_.SelectBrush(old);
    }
    std::vector<GlyphPosition> run;
    for (std::size_t i = 0; i < glyphs.size(); ++i)
        run.push_back({glyphs[i].index, ToPixel(ox + ux * offsets[i]), ToPixel(oy + uy * offsets[i])});
    painter_.DrawGlyphs(font, state_.textColour, run);
    if (clipped)
        painter_.Restore();
    // The position advances by the run's pixel length converted back to logical x units; y is
    // unchanged.
    if (state_.textAlign & 1) // TA_UPDATECP
        state_.position = {p.x + (unitX > 0 ? total / unitX : 0), p.y};
}

bool Device::Blit(const Bitmap &source, double x, double y, double width, double height, int srcX, int srcY,
                  int srcWidth, int srcHeight, std::uint32_t rop)
{
    const DPoint corners[] = {{x, y}, {x + width, y}, {x + width, y + height}, {x, y + height}};
    const auto mapped = Mapped(corners);
    // The destination is the bounding box of the four mapped corners, so a turned bitmap fills its
    // upright box.
    double l = mapped[0].x, r = l, t = mapped[0].y, b = t;
    for (const DPoint &c : mapped) {
        l = std::min(l, c.x), r = std::max(r, c.x), t = std::min(t, c.y), b = std::max(b, c.y);
    }
    const Rect dest{ToPixel(l), ToPixel(t), ToPixel(r), ToPixel(b)};
    // Returns false inside a path, for an operation it does not draw, or for a null source. It
    // returns true otherwise, including when no source pixels remain.
    if (inPath_)
        return false;
    // This is the third byte of the raster-operation code. PATCOPY with a hollow brush paints
    // nothing; BLACKNESS fills with colour 0.
    const std::uint32_t op = rop >> 16 & 0xFF;
    if (op == 0x00 || op == 0xFF || op == 0xF0) { // BLACKNESS, WHITENESS, PATCOPY
        ApplyClip();
        const gdi::Brush brush = op == 0xF0   ? BrushFor(state_.brush)
                                 : op == 0xFF ? gdi::Brush::Solid(RgbColour(255, 255, 255))
                                              : gdi::Brush::Solid(0);
        if (brush.kind != gdi::Brush::Kind::Null)
            painter_.FillRect(dest, brush);
        return true;
    }
    if (op == 0xAA) // the destination kept
        return true;
    // Every operation that uses the source is drawn as a copy: a picture that mixes a mask with
    // its image shows the image.
    if (source.IsNull() || (op != 0xCC && op != 0xEE && op != 0x88 && op != 0x66 && op != 0xC0))
        return false;
    Bitmap shown = source;
    // The part of the source asked for, mirrored when the destination runs backwards.
    const bool mirrorX = (mapped[1].x < mapped[0].x), mirrorY = (mapped[3].y < mapped[0].y);
    // The source rectangle is clamped to the bitmap. For example, srcX 90 and width 20 on a bitmap
    // 100 wide gives 10 columns.
    const int sx = std::clamp(srcX, 0, source.Width()), sy = std::clamp(srcY, 0, source.Height());
    const int sw = std::clamp(srcWidth, 0, source.Width() - sx),
              sh = std::clamp(srcHeight, 0, source.Height() - sy);
    if (sw <= 0 || sh <= 0)
        return true;
    // The pixels are copied only when cropping or mirroring is needed; the copy is row-major with
    // Width() pixels per row.
    if (sx != 0 || sy != 0 || sw != source.Width() || sh != source.Height() || mirrorX || mirrorY) {
        std::vector<std::uint32_t> pixels(std::size_t(sw) * std::size_t(sh));
        const std::uint32_t *from = source.Pixels();
        for (int row = 0; row < sh; ++row) {
            for (int col = 0; col < sw; ++col) {
                const int fx = sx + (mirrorX ? sw - 1 - col : col), fy = sy + (mirrorY ? sh - 1 - row : row);
                pixels[std::size_t(row) * std::size_t(sw) + std::size_t(col)] =
                    from[std::size_t(fy) * std::size_t(source.Width()) + std::size_t(fx)];
            }
        }
        shown = Bitmap(sw, sh, std::move(pixels));
    }
    ApplyClip();
    painter_.StretchBitmap(shown, dest, Scaling::Smooth);
    return true;
}

void Device::FillRegionBox(const RegionBox &box, const LogBrush &brush)
{
    const DPoint corners[] = {
        {box.left, box.top}, {box.right, box.top}, {box.right, box.bottom}, {box.left, box.bottom}};
    // The box is in logical units and is mapped like any shape. It fills with the given brush and
    // draws no outline; inside a path, it is ignored.
    if (inPath_)
        return;
    ApplyClip();
    Fill({{Mapped(corners), true}}, brush);
}

// -------------------------------------------------------------------------------------- clips

void Device::AddClip(ClipItem item)
{
    state_.clip.push_back(std::move(item));
    // The clip takes effect lazily, at the next drawing.
    clipDirty_ = true;
}

void Device::ApplyClip()
{
    if (!clipDirty_)
        return;
    // Returning to the constructor's inner save leaves only the target's clip. Every item is then
    // intersected again, so removing items from the list also takes effect.
    painter_.Restore();
    painter_.Save();
    for (const ClipItem &c : state_.clip) {
        if (c.polygon.empty())
            painter_.IntersectClipRect(c.rect);
        else
            painter_.IntersectClipPolygon(c.polygon);
    }
    clipDirty_ = false;
}

void Device::IntersectClipRect(double left, double top, double right, double bottom)
{
    const DPoint corners[] = {{left, top}, {right, top}, {right, bottom}, {left, bottom}};
    const auto mapped = Mapped(corners);
    ClipItem item;
    // Upright after mapping becomes a pixel rectangle; under rotation or shear, the four mapped
    // corners become a polygon.
    if (mapped[0].y == mapped[1].y && mapped[0].x == mapped[3].x) {
        const Point a = ToPoint(mapped[0]), c = ToPoint(mapped[2]);
        item.rect = {std::min(a.x, c.x), std::min(a.y, c.y), std::max(a.x, c.x), std::max(a.y, c.y)};
    } else {
        for (const DPoint &p : mapped)
            item.polygon.push_back(ToPoint(p));
    }
    AddClip(std::move(item));
}

void Device::SelectClipRegionBox(const RegionBox *box, int mode)
{
    // RGN_COPY (5) replaces the clip, RGN_AND (1) narrows it; the others would widen it, which
    // the painter's clips cannot, and are passed over.
    if (mode != 5 && mode != 1) {
        ++report_.skipped;
        return;
    }
    // Mode 5 with no box leaves only the target's clip.
    if (mode == 5) {
        state_.clip.clear();
        clipDirty_ = true;
    }
    if (!box)
        return;
    // The box is in device units: only the frame's scale and offset apply, not the world, window
    // or viewport.
    auto px = [&](double v, bool vertical) {
        return ToPixel(vertical ? v * frameScaleY_ + frameOffsetY_ : v * frameScaleX_ + frameOffsetX_);
    };
    ClipItem item;
    const std::int32_t l = px(box->left, false), r = px(box->right, false), t = px(box->top, true),
                       b = px(box->bottom, true);
    item.rect = {std::min(l, r), std::min(t, b), std::max(l, r), std::max(t, b)};
    AddClip(std::move(item));
}

void Device::SelectClipLogicalBox(const RegionBox *box)
{
    // Always replaces the clip; the box is in logical units and gets the full mapping.
    state_.clip.clear();
    clipDirty_ = true;
    if (box)
        IntersectClipRect(box->left, box->top, box->right, box->bottom);
}

// -------------------------------------------------------------------------------------- paths

void Device::BeginPath()
{
    // Any unfinished path is discarded.
    path_.clear();
    inPath_ = true;
}

void Device::AbortPath()
{
    path_.clear();
    inPath_ = false;
}

void Device::CloseFigure()
{
    // Marks only the last figure. The next line starts a fresh figure from the current position.
    if (inPath_ && !path_.empty())
        path_.back().closed = true;
}

void Device::FillPath()
{
    // The path is moved out and emptied, so it is drawn once. Every figure is closed for the fill.
    auto figures = std::move(path_);
    path_.clear();
    for (auto &f : figures)
        f.closed = true;
    Emit(std::move(figures), true, false);
}

void Device::StrokePath()
{
    auto figures = std::move(path_);
    path_.clear();
    // Open figures stay open here; only the stroke is drawn.
    Emit(std::move(figures), false, true);
}

void Device::StrokeAndFillPath()
{
    auto figures = std::move(path_);
    path_.clear();
    for (auto &f : figures)
        f.closed = true;
    Emit(std::move(figures), true, true);
}

void Device::SelectClipPath(int mode)
{
    // The path is used up even when the mode is refused.
    auto figures = std::move(path_);
    path_.clear();
    if (mode != 5 && mode != 1) {
        ++report_.skipped;
        return;
    }
    if (mode == 5)
        state_.clip.clear();
    // Each figure narrows the clip: right for the one-figure paths clips are made of.
    for (const Figure &f : figures) {
        ClipItem item;
        for (const DPoint &p : f.points)
            item.polygon.push_back(ToPoint(p));
        // Figures of fewer than three points are dropped. Their points are already in the
        // painter's coordinates.
        if (item.polygon.size() >= 3)
            state_.clip.push_back(std::move(item));
    }
    clipDirty_ = true;
}

} // namespace gdi::mf
