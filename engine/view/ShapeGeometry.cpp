// Arcs, rounded corners, turning and offsetting, in the engine's integer steps.
#include "engine/view/ShapeGeometry.h"

#include "engine/view/PageRenderer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace view
{
namespace
{

constexpr double kHalfPi = kShapePi / 2;

double Radians(double degrees)
{
    return degrees * kShapePi / 180;
}

double Angle(const IntPoint &from, const IntPoint &to)
{
    return PageRenderer::SegmentAngle(from.x, from.y, to.x, to.y);
}

// Farther than any page reaches: a mitre longer than this is not a corner but a line that
// turns back on itself.
constexpr double kLongestMitre = 1 << 30;

} // namespace

std::int32_t PixelOf(double v)
{
    // Only NaN compares unequal to itself. Any other value is truncated towards zero and clamped:
    // -2.7 gives -2, and 1e12 gives INT32_MAX.
    if (!(v == v))
        return 0;
    return std::int32_t(std::clamp(std::trunc(v), double(INT32_MIN), double(INT32_MAX)));
}

std::int32_t PixelOf(std::int64_t base, double offset)
{
    // The offset is truncated before it is added, so a base of 10 gives 13 with 3.9 and 7 with
    // -3.9; the wide base keeps the sum from overflowing before the clamp.
    return PixelOf(double(base) + std::trunc(offset));
}

IntPoint TurnedOrigin(int x, int y, int w, int h, int degrees)
{
    if (degrees == 0)
        return {x, y};
    const int hw = w / 2, hh = h / 2;
    // The corner's distance from the centre, rounded to whole pixels; the angle below points from
    // the centre to the top-left corner and is then turned.
    const double r = std::floor(std::hypot(double(hw), double(hh)) + 0.5);
    const double a = PageRenderer::SegmentAngle(hw, hh, 0, 0) + Radians(degrees);
    return {PixelOf(std::int64_t(x) + hw, r * std::cos(a)), PixelOf(std::int64_t(y) + hh, r * std::sin(a))};
}

void RotatePoints(int originX, int originY, int degrees, PointList &points)
{
    const double turn = Radians(degrees);
    for (IntPoint &p : points) {
        // Without a turn the points are only moved, with no trigonometry, so they stay exact.
        if (degrees == 0) {
            p = {PixelOf(std::int64_t(originX) + p.x), PixelOf(std::int64_t(originY) + p.y)};
            continue;
        }
        const double px = p.x, py = p.y;
        const double rho = std::hypot(px, py);
        // The engine's arctangent of py / px (of 10^10 on the vertical), which its frames never
        // leave the first quadrant for; points left of or above the corner keep their quadrant.
        double beta = p.x != 0 ? std::atan(py / px) : std::atan(1e10);
        // Left of the corner the arctangent is off by a half turn; straight above it, atan(1e10)
        // is negated so that it points up the page.
        if (p.x < 0)
            beta += kShapePi;
        else if (p.x == 0 && p.y < 0)
            beta = -beta;
        p = {PixelOf(originX, rho * std::cos(beta + turn)), PixelOf(originY, rho * std::sin(beta + turn))};
    }
}

PointList EllipseArcPoints(const IntRect &box, int fromDegrees, int toDegrees)
{
    const std::int64_t minX = std::min(box.left, box.right), maxX = std::max(box.left, box.right);
    const std::int64_t minY = std::min(box.top, box.bottom), maxY = std::max(box.top, box.bottom);
    // The box is first put in order, so swapped edges give the same arc; the half axes truncate,
    // so a width of 11 gives rx 5 and cx at minX + 5.
    const std::int64_t rx = (maxX - minX) / 2, ry = (maxY - minY) / 2;
    const std::int64_t cx = minX + rx, cy = minY + ry;
    const int step = std::max(rx, ry) > 90 ? 5 : 10;
    PointList points;
    // The loop runs in 64 bits so its last step cannot overflow; only angles from + k x step are
    // listed, and a from greater than to gives no points.
    for (std::int64_t a = fromDegrees; a <= toDegrees; a += step) {
        if (a % 90 == 0) {
            // Multiples of 90 snap to the box's own edges (maxX rather than cx + rx, which an odd
            // width leaves a pixel short); the index is made non-negative, so -90 gives 3, the
            // top.
            switch (((a / 90) % 4 + 4) % 4) {
            case 0:
                points.push_back({PixelOf(maxX), PixelOf(cy)});
                break;
            case 1:
                points.push_back({PixelOf(cx), PixelOf(maxY)});
                break;
            case 2:
                points.push_back({PixelOf(minX), PixelOf(cy)});
                break;
            default:
                points.push_back({PixelOf(cx), PixelOf(minY)});
            }
            continue;
        }
        const double r = Radians(double(a));
        points.push_back({PixelOf(cx, std::cos(r) * double(rx)), PixelOf(cy, std::sin(r) * double(ry))});
    }
    return points;
}

PointList RoundRectPoints(const IntRect &box, int radius)
{
    const std::int64_t x0 = box.left, y0 = box.top, x1 = box.right, y1 = box.bottom, r = radius;
    const int d = radius > 90 ? 5 : 10;
    PointList points;
    auto point = [&](std::int64_t x, std::int64_t y) { points.push_back({PixelOf(x), PixelOf(y)}); };
    auto arc = [&](std::int64_t cx, std::int64_t cy, int from, int to) {
        // Each arc leaves out its end angles, which the straight edges' points supply; radius 100
        // gives a step of 5 and 17 points from 185 to 265.
        for (int a = from; a <= to; a += d)
            points.push_back({PixelOf(cx, double(r) * std::cos(Radians(a))),
                              PixelOf(cy, double(r) * std::sin(Radians(a)))});
    };
    point(x0, y0 + r);
    arc(x0 + r, y0 + r, 180 + d, 270 - d);
    point(x0 + r, y0);
    point(x1 - r, y0);
    arc(x1 - r, y0 + r, 270 + d, 360 - d);
    point(x1, y0 + r);
    point(x1, y1 - r);
    arc(x1 - r, y1 - r, d, 90 - d);
    point(x1 - r, y1);
    point(x0 + r, y1);
    arc(x0 + r, y1 - r, 90 + d, 180 - d);
    point(x0, y1 - r);
    // The last point, (x0, y1 - r), equals the first only when the height is twice the radius;
    // otherwise the outline is closed here.
    if (points.back() != points.front())
        points.push_back(points.front());
    return points;
}

void RemoveRepeatedPoints(PointList &points)
{
    if (points.size() < 3)
        return;
    PointList kept;
    kept.reserve(points.size());
    // Point i is kept unless it equals the next one; the last two go in unconditionally, so {A, A,
    // B, B} becomes {A, B, B}.
    for (std::size_t i = 0; i + 2 < points.size(); ++i)
        if (points[i] != points[i + 1])
            kept.push_back(points[i]);
    kept.push_back(points[points.size() - 2]);
    kept.push_back(points.back());
    points = std::move(kept);
}

PointList OffsetPolyline(std::span<const IntPoint> points, int side, int distance)
{
    const std::size_t n = points.size();
    if (n < 2 || distance == 0)
        return PointList(points.begin(), points.end());
    const bool closed = n >= 3 && points.front() == points.back();
    const double d = distance;
    PointList out;
    // Room for two points per vertex, the most that a sharp corner adds.
    out.reserve(2 * n);
    for (std::size_t i = 0; i < n; ++i) {
        const IntPoint &v = points[i];
        auto single = [&](double length, double direction) {
            out.push_back(
                {PixelOf(v.x, length * std::cos(direction)), PixelOf(v.y, length * std::sin(direction))});
        };
        if (!closed && (i == 0 || i == n - 1)) {
            // An open end: square to its segment.
            const double b = i == 0 ? Angle(points[0], points[1]) : Angle(points[n - 2], points[n - 1]);
            single(std::fabs(d) + 0.5, side == 1 ? b + kHalfPi : b + kShapePi + kHalfPi);
            continue;
        }
        double a = 0, b = 0;
        // In a closed line the first and last vertices are the same point: both take the segment
        // into it from n - 2 and the one out of it to 1, so the ring closes mitred.
        if (i == 0) {
            a = Angle(points[n - 2], points[0]);
            b = Angle(points[0], points[1]);
        } else if (i == n - 1) {
            a = Angle(points[n - 2], points[n - 1]);
            b = Angle(points[n - 1], points[1]);
        } else {
            a = Angle(points[i - 1], v);
            b = Angle(v, points[i + 1]);
        }
        // gamma: the angle inside the turn; f: the side the turn's outer corner lies on.
        double gamma = 0;
        int f = 0;
        if (a <= kShapePi) {
            if (a <= b && b <= a + kShapePi) {
                gamma = a + kShapePi - b;
                f = 0;
            } else {
                gamma = (a <= b ? b : b + 2 * kShapePi) - kShapePi - a;
                f = 1;
            }
        } else if (a - kShapePi <= b && b <= a) {
            gamma = kShapePi + b - a;
            f = 1;
        } else {
            gamma = (a < b ? a + kShapePi : a - kShapePi) - b;
            f = 0;
        }
        const double half = gamma / 2;
        // The mitre's length from the vertex: a right angle at distance 10 gives 10 / sin 45
        // degrees + 0.5, about 14.6. A turn back drives the sine towards 0 and the length past
        // kLongestMitre, or to infinity.
        const double mitre = std::fabs(d / std::sin(half)) + 0.5;
        // A line that turns back on itself has no mitre point (it would lie at infinity): it
        // takes the two points of a sharp corner on either side.
        const bool turnsBack = !(mitre <= kLongestMitre);
        // The mitre point serves on the inner side of the turn, and on the outer side only while
        // the mitre is within six distances: at distance 10 that limit is about 60, passed once
        // the inner angle falls below about 19 degrees.
        if (!turnsBack && (side != f || 6 * d >= mitre)) {
            double o = 0;
            if (side == 1)
                o = f == 1 ? b + kShapePi - half : b + half;
            else
                o = f == 1 ? b - half : b + kShapePi + half;
            single(mitre, o);
            continue;
        }
        // A sharp outer corner: the incoming segment offset and carried on by d beyond the
        // vertex, the outgoing one offset and begun d before it.
        const double q = side == 1 ? kHalfPi : -kHalfPi;
        out.push_back({PixelOf(v.x, d * std::cos(a + q) + d * std::cos(a)),
                       PixelOf(v.y, d * std::sin(a + q) + d * std::sin(a))});
        out.push_back({PixelOf(v.x, d * std::cos(b + q) + d * std::cos(b + kShapePi)),
                       PixelOf(v.y, d * std::sin(b + q) + d * std::sin(b + kShapePi))});
    }
    return out;
}

} // namespace view
