// The lines of drawing objects: dash kinds, compound lines, patterned lines, mitred corners and
// round dots, walked in integer pixels as the engine has always walked them.
#include "engine/view/PageRenderer.h"

#include "engine/view/ShapeGeometry.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace view
{
namespace
{

constexpr double kHalfPi = kShapePi / 2;
constexpr int kPatternBits = 0x3F00;
constexpr std::int32_t kEndlessEntry = -1;
constexpr std::int64_t kEndless = INT64_MAX / 4;

// Dash kinds (style bits 0 to 3); 10 is the engine's own: a dot at each end of every segment.
enum DashKind : int {
    kDot = 2,
    kDotRound = 3,
    kBroken = 4,
    kChain1 = 5,
    kBrokenLong = 6,
    kChain1Long = 7,
    kChain2Long = 8,
    kRound = 9,
    kRoundEnds = 10,
};

// Compound types (style bits 4 to 7).
enum Compound : int {
    kDouble = 32,
    kDouble2 = 48,
    kDouble3 = 64,
    kTriple = 80,
};

// A canvas that keeps the outlines of what is filled on it: the figures of a path, which a
// patterned line becomes the clip of. Pen lines enclose nothing and are left out.
class FigureCollector final : public gdi::Canvas
{
  public:
    explicit FigureCollector(gdi::Rect extent) : extent_(extent) {}
    std::vector<PointList> figures;

    gdi::Rect Extent() const override { return extent_; }
    void FillRect(const gdi::Rect &r, const gdi::Brush &, gdi::Point) override
    {
        figures.push_back({{r.left, r.top}, {r.right, r.top}, {r.right, r.bottom}, {r.left, r.bottom}});
    }
    void FillPolygon(std::span<const gdi::Point> points, const gdi::Brush &, gdi::Point) override
    {
        figures.emplace_back(points.begin(), points.end());
    }
    void Polyline(std::span<const gdi::Point>, gdi::Colour) override {}
    void DrawBitmap(const gdi::Bitmap &, const gdi::Rect &, gdi::Scaling) override {}
    void TileBitmap(const gdi::Bitmap &, const gdi::Rect &, gdi::Point, int, int) override {}
    void DrawGlyphs(const gdi::FontHandle &, gdi::Colour, std::span<const gdi::GlyphPosition>) override {}
    void PushClip() override {}
    void PopClip() override {}
    void ClipRect(const gdi::Rect &) override {}
    void ClipPolygon(std::span<const gdi::Point>) override {}

  private:
    gdi::Rect extent_;
};

// The figures as one outline whose winding covers their union: each figure turned clockwise,
// and reached from the first figure's start and left back to it along the same edge, so the
// bridges cancel.
PointList JoinFigures(const std::vector<PointList> &figures)
{
    PointList joined;
    for (const PointList &figure : figures) {
        if (figure.size() < 3)
            continue;
        double area = 0;
        for (std::size_t i = 0; i < figure.size(); ++i) {
            const IntPoint &p = figure[i], &q = figure[(i + 1) % figure.size()];
            area += double(p.x) * q.y - double(q.x) * p.y;
        }
        PointList f = figure;
        if (area < 0)
            std::reverse(f.begin(), f.end());
        const bool first = joined.empty();
        const IntPoint anchor = first ? f.front() : joined.front();
        joined.insert(joined.end(), f.begin(), f.end());
        joined.push_back(f.front());
        if (!first)
            joined.push_back(anchor);
    }
    return joined;
}

// The m-range along the line p + m (ux, uy) that passes within `box`; empty (from > to) when it
// misses it.
std::pair<double, double> RangeWithin(const IntPoint &p, double ux, double uy, const gdi::Rect &box)
{
    double from = -1e300, to = 1e300;
    auto slab = [&](double start, double step, double lo, double hi) {
        if (std::fabs(step) < 1e-12) {
            if (start < lo || start > hi)
                from = 1, to = 0;
            return;
        }
        double a = (lo - start) / step, b = (hi - start) / step;
        if (a > b)
            std::swap(a, b);
        from = std::max(from, a);
        to = std::min(to, b);
    };
    slab(p.x, ux, box.left, box.right);
    slab(p.y, uy, box.top, box.bottom);
    return {from, to};
}

} // namespace

void PageRenderer::DrawShapeLine(std::span<const IntPoint> points, int width, int style, gdi::Colour colour,
                                 gdi::Colour colour2)
{
    if (!dc_ || points.size() < 2)
        return;
    const std::int64_t a = std::max(width, 3175);
    const int kind = style & 15;
    if (kind == kRound) {
        // Round joins and caps: a dot at every vertex, then each segment on its own.
        DrawShapeLine(points, int(a), (style & ~15) | kRoundEnds, colour, colour2);
        for (std::size_t i = 0; i + 1 < points.size(); ++i)
            DrawShapeLine(points.subspan(i, 2), int(a), (style & ~15) | 1, colour, colour2);
        return;
    }

    std::vector<std::int64_t> dashes;
    switch (kind) {
    case kDot:
        dashes = {a, a};
        break;
    case kDotRound:
        dashes = {a > 6350 ? 2 * a : 12700};
        break;
    case kBroken:
        dashes = {4 * a, 3 * a};
        break;
    case kChain1:
        dashes = {4 * a, 3 * a, a, 3 * a};
        break;
    case kBrokenLong:
        dashes = {8 * a, 3 * a};
        break;
    case kChain1Long:
        dashes = {8 * a, 3 * a, a, 3 * a};
        break;
    case kChain2Long:
        dashes = {8 * a, 3 * a, a, 3 * a, a, 3 * a};
        break;
    default:
        dashes = {kEndlessEntry};
    }

    // The lines of the compound type: side (-1 on the polyline itself), offset and width in
    // EMU, and the dashes scaled by num / den.
    struct Stroke {
        int side;
        std::int64_t offset, width;
        int num, den;
    };
    std::vector<Stroke> strokes;
    switch (style & 0xF0) {
    case kDouble:
        strokes = {{1, a / 3, a / 3, 1, 3}, {0, a / 3, a / 3, 1, 3}};
        break;
    case kDouble2:
        strokes = {{0, 2 * a / 5, a / 5, 1, 5}, {1, a / 5, 3 * a / 5, 3, 5}};
        break;
    case kDouble3:
        strokes = {{1, 2 * a / 5, a / 5, 1, 5}, {0, a / 5, 3 * a / 5, 3, 5}};
        break;
    case kTriple:
        strokes = {{0, 5 * a / 12, a / 6, 1, 6}, {1, 5 * a / 12, a / 6, 1, 6}, {-1, 0, a / 3, 1, 3}};
        break;
    default:
        strokes = {{-1, 0, a, 1, 1}};
    }

    auto toInt = [](std::int64_t v) {
        return std::int32_t(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX));
    };
    auto draw = [&] {
        for (const Stroke &s : strokes) {
            std::vector<std::int32_t> scaled;
            for (std::int64_t d : dashes)
                scaled.push_back(d == kEndlessEntry ? kEndlessEntry : toInt(d * s.num / s.den));
            const int distance = int(std::min<unsigned>(EmuToPixels(unsigned(s.offset)), INT32_MAX));
            const PointList line = s.side < 0 ? PointList(points.begin(), points.end())
                                              : OffsetPolyline(points, s.side, distance);
            DrawShapeLine(line, toInt(s.width), style, colour, colour2, scaled);
        }
    };

    const int pattern = (style & kPatternBits) >> 8;
    if (!pattern) {
        draw();
        return;
    }
    // A patterned line: its pieces become a clip, and the pattern fills what the clip lets show.
    FigureCollector collector(dc_->Target().Extent());
    {
        gdi::Painter path(collector);
        path.SetWindowOrigin(dc_->WindowOrigin());
        path.SetViewportOrigin(dc_->ViewportOrigin());
        path.IntersectClipRect(dc_->ClipBox());
        gdi::Painter *own = std::exchange(dc_, &path);
        draw();
        dc_ = own;
    }
    std::vector<PointList> logicalFigures;
    for (const PointList &figure : collector.figures) {
        PointList logical;
        logical.reserve(figure.size());
        for (const IntPoint &p : figure)
            logical.push_back(dc_->ToLogical(p));
        logicalFigures.push_back(std::move(logical));
    }
    const PointList outline = JoinFigures(logicalFigures);
    dc_->Save();
    dc_->IntersectClipPolygon(outline);
    const IntRect box = dc_->ClipBox();
    if (!box.IsEmpty() && !measuring) {
        const int factor = int(std::max<std::int64_t>(1, std::int64_t(dpiX) * Zoom() / 7500));
        TileFill(MakePatternObject(4399 + pattern, factor, colour, colour2), box, 1);
    }
    dc_->Restore();
}

void PageRenderer::DrawShapeLine(std::span<const IntPoint> points, int width, int style, gdi::Colour colour,
                                 gdi::Colour colour2, std::span<const std::int32_t> dashes)
{
    (void)colour2;
    if (!dc_ || points.size() < 2)
        return;
    const int kind = style & 15;
    const bool patterned = (style & kPatternBits) != 0;
    const std::int64_t w = std::max<std::int64_t>(1, EmuToPixels(unsigned(std::max(width, 0))));
    const int h = int(w / 2);
    const bool wide = h > 1;
    const bool polygons = wide || patterned;

    std::vector<std::int64_t> lengths;
    for (std::int32_t e : dashes)
        lengths.push_back(
            e == kEndlessEntry ? kEndless : std::max<std::int64_t>(1, EmuToPixels(unsigned(std::max(e, 0)))));
    if (lengths.empty())
        lengths.push_back(kEndless);
    // Whole rhythms far from the clip are stepped over without drawing; they repeat when the
    // table is all finite and switches on and off in step with its entries.
    std::int64_t period = 0;
    if (kind == kDotRound || lengths.size() % 2 == 0)
        for (std::int64_t l : lengths)
            period = l >= kEndless ? 0 : period + l;
    if (std::find(lengths.begin(), lengths.end(), kEndless) != lengths.end())
        period = 0;

    const gdi::Brush oldBrush = dc_->SelectBrush(gdi::Brush::Solid(colour));
    const gdi::Pen oldPen = dc_->SelectPen(wide ? gdi::Pen{} : gdi::Pen::Solid(colour));
    const gdi::Rect clip = dc_->ClipBox();
    const int margin = h + 2;
    const gdi::Rect reach{PixelOf(std::int64_t(clip.left) - margin), PixelOf(std::int64_t(clip.top) - margin),
                          PixelOf(std::int64_t(clip.right) + margin),
                          PixelOf(std::int64_t(clip.bottom) + margin)};

    const std::size_t n = points.size();
    const bool closed = n >= 3 && points.front() == points.back();
    bool on = true;
    std::size_t index = 0;
    std::int64_t left = lengths[0];
    bool started = false;     // the piece in hand has begun (on an earlier segment, perhaps)
    bool haveCorners = false; // and where it goes on from is known
    IntPoint c1, c0;          // its corners on side 1 and side 0

    auto next = [&] {
        index = (index + 1) % lengths.size();
        left = lengths[index];
        if (kind != kDotRound)
            on = !on;
        started = false;
        haveCorners = false;
    };
    auto quad = [&](IntPoint s1, IntPoint e1, IntPoint e0, IntPoint s0, double theta) {
        if (h == 0) {
            // No width: a pixel to the right of the way along.
            const IntPoint by{int(std::lround(std::cos(theta + kHalfPi))),
                              int(std::lround(std::sin(theta + kHalfPi)))};
            s1 = {PixelOf(std::int64_t(s1.x) + by.x), PixelOf(std::int64_t(s1.y) + by.y)};
            e1 = {PixelOf(std::int64_t(e1.x) + by.x), PixelOf(std::int64_t(e1.y) + by.y)};
        }
        const IntPoint q[4] = {s1, e1, e0, s0};
        dc_->Polygon(q);
    };
    // The mitre points of the vertex between three points, side 1 then side 0; none for a bevel.
    auto mitre = [&](const IntPoint &p, const IntPoint &v, const IntPoint &q, IntPoint &m1, IntPoint &m0) {
        const IntPoint three[3] = {p, v, q};
        const PointList o1 = OffsetPolyline(three, 1, h), o0 = OffsetPolyline(three, 0, h);
        if (o1.size() != 3 || o0.size() != 3)
            return false;
        m1 = o1[1];
        m0 = o0[1];
        return true;
    };

    for (std::size_t i = 0; i + 1 < n; ++i) {
        const IntPoint &p = points[i], &q = points[i + 1];
        const double theta = SegmentAngle(p.x, p.y, q.x, q.y);
        const double ux = std::cos(theta), uy = std::sin(theta);
        const double dx = double(q.x) - p.x, dy = double(q.y) - p.y;
        const auto len = std::int64_t(std::llround(std::sqrt(dx * dx + dy * dy)));
        const bool goesOn = i + 2 < n || closed;
        auto at = [&](std::int64_t m) {
            return IntPoint{PixelOf(p.x, double(m) * ux), PixelOf(p.y, double(m) * uy)};
        };
        auto side = [&](const IntPoint &c, double angle) {
            return IntPoint{PixelOf(c.x, h * std::cos(angle)), PixelOf(c.y, h * std::sin(angle))};
        };
        const auto [seenFrom, seenTo] = RangeWithin(p, ux, uy, reach);

        if (on && started && polygons && !haveCorners) {
            c1 = side(p, theta + kHalfPi);
            c0 = side(p, theta - kHalfPi);
            haveCorners = true;
        }
        std::int64_t m = 0;
        while (true) {
            // At the start of a rhythm, step over whole rhythms that show nothing, up to the last
            // one before the segment's end (the pieces at a vertex are always drawn).
            if (period > 0 && on && !started && index == 0 && left == lengths[0] && m + 2 * period <= len) {
                double limit = double(len - period);
                if (seenFrom <= seenTo && double(m) < seenFrom)
                    limit = std::min(limit, seenFrom - double(period));
                else if (seenFrom <= seenTo && double(m) <= seenTo)
                    limit = double(m);
                if (limit > double(m))
                    m += (std::int64_t(limit) - m) / period * period;
            }
            if (!on) {
                if (m + left < len) {
                    m += left;
                    next();
                    continue;
                }
                left -= len - m;
                if (left == 0)
                    next();
                break;
            }
            if (!started) {
                const IntPoint s = at(m);
                if (kind == kDotRound || (kind == kRoundEnds && polygons))
                    DrawDot(s.x, s.y, h);
                if (polygons) {
                    if (!(closed && i == 0 && m == 0 && mitre(points[n - 2], p, points[1], c1, c0))) {
                        c1 = side(s, theta + kHalfPi);
                        c0 = side(s, theta - kHalfPi);
                    }
                    haveCorners = true;
                } else {
                    dc_->MoveTo(s);
                }
                started = true;
            }
            if (kind == kDotRound) {
                // Dots only: the next one a dash length on, carried over the vertex.
                if (m + left <= len) {
                    m += left;
                    left = lengths[0];
                    started = false;
                    continue;
                }
                left -= len - m;
                break;
            }
            if (m + left > len && goesOn && kind != kRoundEnds) {
                // The piece runs on into the next segment.
                if (polygons) {
                    const IntPoint &after = i + 2 < n ? points[i + 2] : points[1];
                    IntPoint e1, e0;
                    if (mitre(p, q, after, e1, e0)) {
                        quad(c1, e1, e0, c0, theta);
                        c1 = e1;
                        c0 = e0;
                    } else {
                        const IntPoint e = at(len);
                        quad(c1, side(e, theta + kHalfPi), side(e, theta - kHalfPi), c0, theta);
                        haveCorners = false;
                    }
                } else {
                    dc_->LineTo(at(len));
                }
                left -= len - m;
                break;
            }
            const std::int64_t end = std::min(m + left, len);
            const IntPoint e = at(end);
            if (kind == kRoundEnds)
                DrawDot(e.x, e.y, h);
            else if (polygons)
                quad(c1, side(e, theta + kHalfPi), side(e, theta - kHalfPi), c0, theta);
            else
                dc_->LineTo(e);
            if (end == len && left >= kEndless) {
                // An endless piece begins again on the next segment (the round ends' dots).
                started = false;
                haveCorners = false;
                break;
            }
            const bool atEnd = end == len;
            m = end;
            next();
            if (atEnd)
                break;
        }
    }
    dc_->SelectBrush(oldBrush);
    dc_->SelectPen(oldPen);
}

} // namespace view
