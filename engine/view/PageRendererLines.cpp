// Cell borders and hatch lines as chains of filled dashes, and dots.
#include "engine/view/PageRenderer.h"
#include "engine/view/ShapeGeometry.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace view
{

// Widths and dashes in 1/8 point.
const std::array<DashTable, 14> BorderDashTable = {{
    {0, 0, kContinuous},                   // 0 lsNone: never drawn
    {0, 7, kContinuous},                   // 1 lsNormal
    {0, 16, kContinuous},                  // 2 lsThick
    {0, 7, 24, 8, 0},                      // 3 lsBroken
    {0, 7, 8, 8, 0},                       // 4 lsDot
    {0, 24, kContinuous},                  // 5 lsThick2
    {kDoubleLine, 6, kContinuous},         // 6 lsDouble
    {0, kHairWidth, kContinuous},          // 7 lsSlender
    {0, 16, 72, 24, 0},                    // 8 lsMidBroken
    {0, 8, 24, 24, 72, 24, 0},             // 9 lsSlnChain1
    {0, 16, 24, 24, 72, 24, 0},            // 10 lsMidChain1
    {0, 8, 24, 24, 24, 24, 72, 24, 0},     // 11 lsSlnChain2
    {0, 16, 24, 24, 24, 24, 72, 24, 0},    // 12 lsMidChain2
    {kSlantedEnds, 20, 24, 24, 72, 24, 0}, // 13 lsMidChains
}};

const std::array<DashTable, 4> HatchLineTable = {{
    {0, 6, kContinuous},
    {0, 3, kContinuous},
    {0, 2, kContinuous},
    {0, 1, kContinuous},
}};

namespace
{

// The angles as the engine has always written them, so turned lines land on the same pixels.
constexpr double kHalfPi = 1.570796327;
constexpr double kPi = 3.141592654;
constexpr double kThreeHalvesPi = 4.712388981;
constexpr double kThreeQuartersPi = 2.3561944905;

int RoundHalfUp(double v)
{
    return int(std::floor(v + 0.5));
}

// 1/8 point in device pixels at the renderer's resolution and scale.
std::int64_t EighthsToPixels(std::int64_t eighths, int dpiX, int scale)
{
    return eighths * dpiX * scale / 57600;
}

bool IsAxisRectangle(const gdi::Point (&q)[4])
{
    return (q[0].x == q[3].x && q[1].x == q[2].x && q[0].y == q[1].y && q[2].y == q[3].y) ||
           (q[0].x == q[1].x && q[2].x == q[3].x && q[0].y == q[3].y && q[1].y == q[2].y);
}

} // namespace

double PageRenderer::SegmentAngle(int x1, int y1, int x2, int y2)
{
    if (x1 == x2)
        return y2 < y1 ? kThreeHalvesPi : kHalfPi;
    if (y1 == y2)
        return x2 < x1 ? kPi : 0;
    const double dx = double(x2) - x1, dy = double(y2) - y1;
    if (dy < 0)
        return dx < 0 ? std::atan(dy / dx) + kPi : std::atan(dx / -dy) + kThreeHalvesPi;
    return dx < 0 ? std::atan(-dx / dy) + kHalfPi : std::atan(dy / dx);
}

void PageRenderer::DrawStyledLine(int x1, int y1, int x2, int y2, int colourIndex, const DashTable &table,
                                  bool isBorder)
{
    if (!dc_)
        return;
    const DashTable t = measuring ? BorderDashTable[kHairStyle] : table;
    const double theta = SegmentAngle(x1, y1, x2, y2);
    const double dx = double(x2) - x1, dy = double(y2) - y1;
    std::int64_t length = std::llround(std::sqrt(dx * dx + dy * dy));

    if (t[0] & kDoubleLine) {
        const std::int64_t u = std::max<std::int64_t>(3, std::int64_t(dpiX) * 14 * scale / 57600);
        const std::int64_t a = u / 2, b = u - a;
        DashTable single = t;
        single[0] = 0;
        const double nx = std::cos(theta + kHalfPi), ny = std::sin(theta + kHalfPi);
        DrawStyledLine(RoundHalfUp(x1 + a * nx), RoundHalfUp(y1 + a * ny), RoundHalfUp(x2 + a * nx),
                       RoundHalfUp(y2 + a * ny), colourIndex, single, true);
        DrawStyledLine(RoundHalfUp(x1 - b * nx), RoundHalfUp(y1 - b * ny), RoundHalfUp(x2 - b * nx),
                       RoundHalfUp(y2 - b * ny), colourIndex, single, true);
        return;
    }

    const double phi = (t[0] & kSlantedEnds) ? kThreeQuartersPi : kHalfPi;
    const gdi::Colour colour = PaletteColor(colourIndex);
    const gdi::Brush oldBrush = dc_->SelectBrush(gdi::Brush::Solid(colour));
    const gdi::Pen oldPen = dc_->SelectPen(gdi::Pen::Solid(colour));

    const std::int64_t w =
        std::max<std::int64_t>(0, EighthsToPixels(t[1] == kHairWidth ? 0 : t[1], dpiX, scale));
    const std::int64_t h1 = w / 2, h2 = w - h1;
    const double ux = std::cos(theta), uy = std::sin(theta);
    double sx = x1, sy = y1;
    const bool horizontal = y1 == y2, vertical = x1 == x2 && !horizontal;
    // A horizontal border covers the corners where the vertical ones meet it.
    if (isBorder && horizontal) {
        sx -= double(h1) * ux;
        length += w;
    }

    // The dashes in pixels, on and off in turn; empty for a continuous line.
    std::vector<std::int64_t> dashes;
    if (t[2] != kContinuous)
        for (int i = 2; i < 16 && t[i] != 0; ++i)
            dashes.push_back(std::max<std::int64_t>(2, EighthsToPixels(t[i], dpiX, scale)));
    if (dashes.size() % 2)
        dashes.push_back(2); // an unmatched dash has the shortest gap after it
    std::int64_t period = 0;
    for (std::int64_t d : dashes)
        period += d;

    // The walk: the dash at `index` starts `dashStart` pixels along the line (before the start
    // when the line begins inside it).
    std::size_t index = 0;
    std::int64_t dashStart = 0;
    const gdi::Point deviceStart = dc_->ToDevice(gdi::Point{RoundHalfUp(sx), RoundHalfUp(sy)});
    const std::int64_t startCoordinate = horizontal ? deviceStart.x : deviceStart.y;
    if (!dashes.empty() && (horizontal || vertical)) {
        // The rhythm is laid from device 0: find where the line's start falls in it. A start
        // left of or above 0 (a border reaching off the page) keeps the rhythm too, so that its
        // visible part matches its neighbours'.
        std::int64_t k = 0, position = (startCoordinate % period + period) % period;
        std::size_t i = 0;
        while (position >= k + dashes[i]) {
            k += dashes[i];
            ++i;
        }
        if (i % 2 == 0) {
            index = i;
            dashStart = k - position;
        } else {
            index = (i + 1) % dashes.size();
            dashStart = k + dashes[i] - position;
        }
    }

    // Only the dashes near the clip are walked: a border along thousands of rows costs what
    // its visible part costs, in the same rhythm.
    std::int64_t visibleFrom = INT64_MIN, visibleTo = INT64_MAX;
    if (!dashes.empty() && (horizontal || vertical) && (horizontal ? x2 >= x1 : y2 >= y1)) {
        const gdi::Rect clip = dc_->ClipBox();
        const std::int64_t margin = w + 2;
        visibleFrom = (horizontal ? clip.left - sx : clip.top - sy) - margin;
        visibleTo = (horizontal ? clip.right - sx : clip.bottom - sy) + margin;
        if (dashStart + period < visibleFrom)
            dashStart += (visibleFrom - dashStart) / period * period - period;
    }

    const double ex = std::cos(theta + phi), ey = std::sin(theta + phi);
    auto corner = [&](std::int64_t along, double side) {
        const int px = RoundHalfUp(sx + double(along) * ux), py = RoundHalfUp(sy + double(along) * uy);
        return gdi::Point{RoundHalfUp(px + side * ex), RoundHalfUp(py + side * ey)};
    };
    // A dashed line along an axis, drawn forwards, is one bar in one rhythm: each dash covers
    // its last pixel too, so in pixels the rhythm is one longer on and one shorter off.
    if (visibleTo != INT64_MAX && !(t[0] & kSlantedEnds) && dashStart < length && dashStart <= visibleTo) {
        std::vector<std::int32_t> &rhythm = dashRhythm_;
        rhythm.clear();
        std::int64_t before = 0; // the rhythm's length before the dash at `index`
        for (std::size_t i = 0; i < dashes.size(); i += 2) {
            rhythm.push_back(std::int32_t(dashes[i] + 1));
            rhythm.push_back(std::int32_t(dashes[i + 1] - 1));
            if (i < index)
                before += dashes[i] + dashes[i + 1];
        }
        const std::int64_t from = std::max<std::int64_t>(dashStart, 0);
        const std::int64_t to = std::min(length, visibleTo + period);
        const gdi::Point a = corner(from, double(h1)), b = corner(to, -double(h2));
        const gdi::Rect bar{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x) + 1,
                            std::max(a.y, b.y) + 1};
        const gdi::Point dashPoint = corner(dashStart, 0);
        const std::int64_t anchor = (horizontal ? dashPoint.x : dashPoint.y) - before;
        dc_->FillDashes(bar, horizontal, rhythm, anchor, dc_->CurrentBrush());
        dc_->SelectBrush(oldBrush);
        dc_->SelectPen(oldPen);
        return;
    }
    // The dashes go to the device in one call per kind: a line of hundreds of dashes is one
    // path, as a stroke of the same dashes would be.
    std::vector<gdi::Rect> &straight = dashRects_;
    std::vector<gdi::Point> &turned = dashCorners_;
    straight.clear();
    turned.clear();
    while (dashStart < length && dashStart <= visibleTo) {
        const std::int64_t on = dashes.empty() ? length : dashes[index];
        const std::int64_t from = std::max<std::int64_t>(dashStart, 0);
        const std::int64_t to = std::min(dashStart + on, length);
        const gdi::Point q[4] = {corner(from, double(h1)), corner(to, double(h1)), corner(to, -double(h2)),
                                 corner(from, -double(h2))};
        if (IsAxisRectangle(q)) {
            const int l = std::min(q[0].x, q[2].x), r = std::max(q[0].x, q[2].x);
            const int tp = std::min(q[0].y, q[2].y), b = std::max(q[0].y, q[2].y);
            straight.push_back({l, tp, r + 1, b + 1});
        } else {
            turned.insert(turned.end(), std::begin(q), std::end(q));
        }
        if (dashes.empty())
            break;
        dashStart += on + dashes[index + 1];
        index = (index + 2) % dashes.size();
    }
    dc_->FillRects(straight, dc_->CurrentBrush());
    if (!turned.empty()) {
        dashCounts_.assign(turned.size() / 4, 4);
        dc_->PolyPolygon(turned, dashCounts_);
    }
    dc_->SelectBrush(oldBrush);
    dc_->SelectPen(oldPen);
}

void PageRenderer::DrawBorderLine(int x1, int y1, int x2, int y2, int lineStyle, int colourIndex)
{
    const int style = int(unsigned(lineStyle) >> 24);
    if (style < 1 || style > 13)
        return;
    DrawStyledLine(x1, y1, x2, y2, colourIndex, BorderDashTable[style], true);
}

void PageRenderer::DrawDot(int x, int y, int radius)
{
    if (!dc_)
        return;
    if (radius <= 1) {
        // Kept within 32 bits at the coordinates' ends (a shape's line far off the page).
        dc_->Rectangle({x, y, PixelOf(x, 1.0), PixelOf(y, 1.0)});
        return;
    }
    const int step = radius <= 4    ? 90
                     : radius <= 10 ? 60
                     : radius <= 20 ? 40
                     : radius <= 40 ? 30
                     : radius <= 60 ? 20
                     : radius <= 80 ? 15
                                    : 10;
    std::vector<gdi::Point> points;
    for (int degrees = 0; degrees < 360 && points.size() < 36; degrees += step) {
        const double a = degrees * kPi / 180;
        points.push_back({PixelOf(x, radius * std::cos(a)), PixelOf(y, radius * std::sin(a))});
    }
    dc_->Polygon(points);
}

} // namespace view
