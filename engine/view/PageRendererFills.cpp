// Drawing-object areas: polygons filled through a clip of their outline with a colour, a
// pattern, a texture, a gradient or a translucent colour, and gradients painted band by band in
// solid colours, as the engine has always painted them (never as a smooth gradient of the
// drawing library, so the bands fall on the same pixels on screen, paper and in recordings).
#include "engine/view/ShapeFills.h"

#include "engine/view/ShapeGeometry.h"

#include <algorithm>
#include <array>
#include <functional>
#include <initializer_list>
#include <utility>

namespace view
{
namespace
{

// One stop of a preset gradient: its place in percent along the gradient, and its colour written
// 0xRRGGBB, which FromRgb turns into a Windows colour value.
struct Stop {
    std::uint8_t position;
    std::uint32_t rgb;
};

// agdAfterGlow (1) to agdSapphire (24): position and colour (RGB hex).
const std::initializer_list<Stop> kPresets[24] = {
    {{0, 0x030082}, {20, 0x45008A}, {40, 0x7F0082}, {60, 0xAE006B}, {80, 0xE40026}, {100, 0xFF7F00}},
    {{0, 0x000003}, {20, 0x010040}, {40, 0x2A0040}, {60, 0x610040}, {80, 0xB42B27}, {100, 0xFEBC00}},
    {{0, 0x000002}, {20, 0x050946}, {40, 0x0A128C}, {60, 0x1318B4}, {80, 0x4A0ECE}, {100, 0x8B3C91}},
    {{0, 0x5E9EFF}, {20, 0x72B0FF}, {40, 0x86C2FE}, {60, 0xB0CFF1}, {80, 0xD8DDF0}, {100, 0xFEFEF9}},
    {{0, 0xD2E3EF},
     {7, 0x8AACC7},
     {14, 0x768FB9},
     {20, 0x81A4C1},
     {40, 0xD0DEE8},
     {54, 0xF0E9E8},
     {56, 0xA26E6C},
     {58, 0x81302D},
     {70, 0xC15651},
     {80, 0xD28C87},
     {94, 0xEAD7D1},
     {100, 0x57281E}},
    {{0, 0xFB9FC6},
     {10, 0xFAA78D},
     {20, 0xF8AF4A},
     {40, 0xFAC997},
     {62, 0xFDE6F1},
     {63, 0xFCC2DD},
     {66, 0xF24894},
     {67, 0xC40849},
     {75, 0xBC2367},
     {80, 0xB53980},
     {90, 0xD97C64},
     {100, 0xF7AF49}},
    {{0, 0x03D4A8}, {20, 0x1BD5D6}, {40, 0x16BEE1}, {60, 0x099EE4}, {80, 0x007CDC}, {100, 0x005CBF}},
    {{0, 0xC9CCFF},
     {17, 0x99CCFF},
     {27, 0x9966FF},
     {50, 0xB885FF},
     {60, 0xCB98FF},
     {80, 0x9BC9FF},
     {100, 0xCBCCFF}},
    {{0, 0xFFF100},
     {20, 0xFFBA00},
     {40, 0xFF8400},
     {60, 0xFF3000},
     {70, 0xF70300},
     {80, 0xBE0402},
     {100, 0x4E0707}},
    {{0, 0x8488C4},
     {20, 0x979CD2},
     {40, 0xABB2E1},
     {60, 0xBEC6EE},
     {80, 0xD0DAFC},
     {90, 0xB7C6CD},
     {100, 0x97AC96}},
    {{0, 0xDBE9CC}, {20, 0xC2D5A6}, {40, 0xA8C180}, {60, 0x80A85B}, {80, 0x488835}, {100, 0x156B13}},
    {{0, 0x309BFC},
     {10, 0x0FBCDB},
     {16, 0x02CBCC},
     {30, 0x4DB2E5},
     {40, 0x78A3F4},
     {47, 0x9798FD},
     {56, 0x4F76B4},
     {60, 0x2E6792},
     {70, 0x3233CC},
     {80, 0x106FFD},
     {90, 0x0669C0},
     {100, 0x006699}},
    {{0, 0xFBE9C8},
     {18, 0xFDE6EF},
     {33, 0xFACB8E},
     {50, 0xFAB57D},
     {60, 0xFAA97D},
     {80, 0xFBD099},
     {100, 0xFDE6F1}},
    {{0, 0xFDEED1}, {40, 0xF6ECD3}, {60, 0xF0EBD4}, {100, 0xD5C9A7}},
    {{0, 0xD5B09B}, {20, 0xD4A47B}, {40, 0xC78A5A}, {60, 0xB06638}, {80, 0x8F4820}, {100, 0x663012}},
    {{0, 0xA203AD},
     {10, 0x540ED4},
     {22, 0x0923EA},
     {25, 0x0D3EC1},
     {40, 0x66B32F},
     {52, 0xFEFB00},
     {60, 0xF7AD09},
     {70, 0xEE4715},
     {80, 0xEA2940},
     {90, 0xE41569},
     {100, 0xA603AA}},
    {{0, 0xFF3495},
     {20, 0xFF5C45},
     {40, 0xFFC313},
     {50, 0xF9FD03},
     {60, 0x93D93C},
     {80, 0x0C97A9},
     {100, 0x3266FE}},
    {{0, 0xE6DBA9},
     {10, 0xE6D78D},
     {20, 0xD6C26B},
     {30, 0xC7AC4D},
     {40, 0xDDCA78},
     {45, 0xE5D689},
     {50, 0xE1D080},
     {60, 0xD8C46E},
     {70, 0xCEC05B},
     {80, 0xCAB156},
     {90, 0xD7C57E},
     {100, 0xE5DAA8}},
    {{0, 0xF8E0A8},
     {20, 0xBD932B},
     {40, 0xD9B867},
     {64, 0xF4DA9F},
     {68, 0xA17820},
     {70, 0x85611A},
     {80, 0x9E8443},
     {100, 0xF8E1B5}},
    {{0, 0x845700},
     {14, 0xFEA700},
     {28, 0x845700},
     {42, 0xFEA700},
     {56, 0x845700},
     {70, 0xFEA700},
     {84, 0x845700},
     {100, 0xFEA700}},
    {{0, 0xFFFFFF},
     {16, 0x202020},
     {18, 0xFEFEFE},
     {42, 0x646464},
     {65, 0xC9C9C9},
     {76, 0x202020},
     {80, 0xFFFFFF},
     {100, 0x838383}},
    {{0, 0xC8C8C8},
     {20, 0x5F5F5F},
     {40, 0xABABAB},
     {64, 0xF1F1F1},
     {69, 0x6F6F6F},
     {71, 0x2A2A2A},
     {80, 0x707070},
     {100, 0xE9E9E9}},
    {{0, 0xFCFCFC}, {32, 0x7D8496}, {47, 0xE5E5E5}, {85, 0x7E8596}, {100, 0xE0E0E0}},
    {{0, 0x000184},
     {14, 0x0046FD},
     {28, 0x000184},
     {42, 0x0046FD},
     {56, 0x000184},
     {70, 0x0046FD},
     {84, 0x000184},
     {100, 0x0046FD}},
};

// Passes the bytes of 0xRRGGBB from high to low as red, green and blue, so the result carries them
// in the reverse order of the 0x00BBGGRR value it returns.
constexpr gdi::Colour FromRgb(std::uint32_t rgb)
{
    return gdi::RgbColour(rgb >> 16, rgb >> 8, rgb);
}

// Byte i of a Windows colour value: 0 red, 1 green, 2 blue. For example, Channel(0x00336699, 0) is
// 0x99 and Channel(0x00336699, 2) is 0x33.
unsigned Channel(gdi::Colour c, int i)
{
    return c >> (8 * i) & 0xFF;
}

// The colour `part` of `span` of the way from one colour to another, channel by channel.
// a x b / c with the product taken wide: band positions across rectangles billions of pixels
// wide multiply two such lengths.
std::int64_t MulDiv(std::int64_t a, std::int64_t b, std::int64_t c)
{
    // The product is taken in 128 bits so that xs x i cannot overflow, and the division truncates
    // towards zero. Every caller passes a positive c.
    const __int128 q = __int128(a) * b / c;
    // The result is held within a quarter of the 64-bit range, so adding a few such values to
    // coordinates (left + x0 + Across(i), for example) stays within std::int64_t.
    return std::int64_t(std::clamp<__int128>(q, INT64_MIN / 4, INT64_MAX / 4));
}

// Which runs of a gradient's bands can reach the clip box: the shapes of bands k0 to k1 - 1 lie
// within a cover worked out from the first and the last band alone, since every band edge moves
// one way as the bands go on. Covers are generous by two pixels, so a band that shows is never
// left out. Used where the rectangle lies the right way round and the positions are within
// 0 to 200 %, which the gradients always pass; other calls draw every band.
struct BandCover {
    // type is GradientBands' band type; the other fields are that function's own locals, copied so
    // that a run of bands can be rebuilt here without drawing it.
    int type;
    std::int64_t left, top, right, bottom, x0, y0, xs, ys, step, count;
    IntRect clip;

    // Only under these conditions does every band edge move one way as i grows, which the covers
    // rely on. When they fail, GradientBands draws every band.
    bool Usable() const
    {
        return right >= left && bottom >= top && x0 >= 0 && y0 >= 0 && xs >= 0 && ys > 0 && step > 0;
    }
    // How far along the top or side edge band offset i reaches, by the same arithmetic as
    // GradientBands' `across`, so that covers and drawn bands agree.
    std::int64_t Across(std::int64_t i) const { return MulDiv(xs, i, ys); }

    // A bounding-box overlap test. The corners may come in either order and are put right first,
    // and the clip box is widened by two pixels on every side.
    static bool Meets(std::int64_t l, std::int64_t t, std::int64_t r, std::int64_t b, const IntRect &c)
    {
        if (l > r)
            std::swap(l, r);
        if (t > b)
            std::swap(t, b);
        return l <= std::int64_t(c.right) + 2 && r >= std::int64_t(c.left) - 2 &&
               t <= std::int64_t(c.bottom) + 2 && b >= std::int64_t(c.top) - 2;
    }
    // Whether the convex quadrilateral can meet the clip: no edge has the whole clip box
    // (widened) outside it.
    bool QuadMeets(const std::array<std::array<std::int64_t, 2>, 4> &q) const
    {
        // Bounding box of the four corners, used as a quick first test.
        std::int64_t l = q[0][0], t = q[0][1], r = l, b = t;
        for (const auto &p : q) {
            l = std::min(l, p[0]);
            r = std::max(r, p[0]);
            t = std::min(t, p[1]);
            b = std::max(b, p[1]);
        }
        // This rejection also covers the clip box's own two axes; the loop below then tries each
        // quadrilateral edge as a separating line.
        if (!Meets(l, t, r, b, clip))
            return false;
        // Corners of the clip box widened by two pixels, tested against each edge of the
        // quadrilateral.
        const std::int64_t box[4][2] = {{std::int64_t(clip.left) - 2, std::int64_t(clip.top) - 2},
                                        {std::int64_t(clip.right) + 2, std::int64_t(clip.top) - 2},
                                        {std::int64_t(clip.right) + 2, std::int64_t(clip.bottom) + 2},
                                        {std::int64_t(clip.left) - 2, std::int64_t(clip.bottom) + 2}};
        for (int e = 0; e < 4; ++e) {
            const auto &p = q[e], &n = q[(e + 1) % 4];
            auto side = [&](std::int64_t x, std::int64_t y) {
                // The sign of the cross product says on which side of the edge from p to n the
                // point lies. It is computed in 128 bits because coordinates can be near the
                // 64-bit quarter range.
                const __int128 c = __int128(n[0] - p[0]) * (y - p[1]) - __int128(n[1] - p[1]) * (x - p[0]);
                return c > 0 ? 1 : c < 0 ? -1 : 0;
            };
            // Takes the side on which the quadrilateral's own corners lie. If all of them are on
            // the line (a degenerate band), the sign stays 0 and the edge is skipped.
            int inside = 0;
            for (const auto &v : q)
                if (const int s = side(v[0], v[1]); s != 0)
                    inside = s;
            if (inside == 0)
                continue;
            // When every box corner lies strictly on the other side, this edge separates the
            // quadrilateral from the clip, and no band in the run can show.
            bool allOutside = true;
            for (const auto &v : box)
                allOutside = allOutside && side(v[0], v[1]) == -inside;
            if (allOutside)
                return false;
        }
        return true;
    }
    // Bands k0 to k1 - 1 (k1 > k0).
    bool MayShow(std::int64_t k0, std::int64_t k1) const
    {
        // a and b are the offsets where band k0 starts and where band k1 - 1 ends, since band i
        // covers offsets i x step to (i + 1) x step.
        const std::int64_t a = k0 * step, b = k1 * step;
        switch (type) {
        case 1:
            // Horizontal bands stacked downward from top + y0; the run is one strip across the
            // full width.
            return Meets(left, top + y0 + a, right, top + y0 + b, clip);
        case 2:
            return Meets(left + x0 + a, top, left + x0 + b, bottom, clip);
        case 3:
            // Diagonal bands run from the left edge to the top edge. The run's union is the
            // quadrilateral between band k0's first edge and band k1 - 1's last edge.
            return QuadMeets({{{left, top + y0 + a},
                               {left + x0 + Across(a), top},
                               {left + x0 + Across(b), top},
                               {left, top + y0 + b}}});
        case 4:
            return QuadMeets({{{right, top + y0 + a},
                               {right - Across(a) - x0, top},
                               {right - Across(b) - x0, top},
                               {right, top + y0 + b}}});
        case 5:
            // L-shaped bands are covered by two boxes: the horizontal arm out to the run's widest
            // reach, and the vertical arm from the top down to the run's lowest row.
            return Meets(left, top + y0 + a, left + x0 + Across(b), top + y0 + b, clip) ||
                   Meets(left + x0 + Across(a), top, left + x0 + Across(b), top + y0 + b, clip);
        case 6:
            // Cases 6 to 8 mirror case 5 into the other three corners, with the same two-box
            // covers as the band lambdas in GradientBands.
            return Meets(right - Across(b) - x0, top, right - Across(a) - x0, top + y0 + b, clip) ||
                   Meets(right - Across(b) - x0, top + y0 + a, right, top + y0 + b, clip);
        case 7:
            return Meets(right - Across(b) - x0, bottom - y0 - b, right - Across(a) - x0, bottom, clip) ||
                   Meets(right - Across(b) - x0, bottom - y0 - b, right, bottom - y0 - a, clip);
        case 8:
            return Meets(left, bottom - y0 - b, left + x0 + Across(b), bottom - y0 - a, clip) ||
                   Meets(left + x0 + Across(a), bottom - y0 - b, left + x0 + Across(b), bottom, clip);
        case 9: {
            // Each rectangle is painted over the one before: a run is hidden where the band after
            // it covers the whole clip box, and missed where its first, largest band misses it.
            auto rect = [&](std::int64_t i) {
                // The same two layouts as GradientBands' type 9: stepped along y when xs < ys,
                // otherwise stepped along x with y scaled by ys / xs.
                if (xs < ys)
                    return std::array<std::int64_t, 4>{left + x0 + Across(i), top + y0 + i,
                                                       right - (Across(i) + x0), bottom - y0 - i};
                return std::array<std::int64_t, 4>{left + x0 + i, top + y0 + MulDiv(ys, i, xs),
                                                   right - x0 - i, bottom - (MulDiv(ys, i, xs) + y0)};
            };
            const auto first = rect(a);
            if (!Meets(first[0], first[1], first[2], first[3], clip))
                return false;
            // The last run has no later band painted over it, so nothing can hide it.
            if (k1 >= count)
                return true;
            const auto next = rect(b);
            // The next band covers the whole widened clip box, so it paints over everything this
            // run left there.
            return !(next[0] <= std::int64_t(clip.left) - 2 && next[1] <= std::int64_t(clip.top) - 2 &&
                     next[2] >= std::int64_t(clip.right) + 2 && next[3] >= std::int64_t(clip.bottom) + 2);
        }
        default:
            return true;
        }
    }
};

// Linear interpolation per channel, truncated towards zero and clamped to 0 to 255. For example,
// going from 0 to 255 with part 1 of span 4 gives 63.
gdi::Colour Between(gdi::Colour from, gdi::Colour to, std::int64_t part, std::int64_t span)
{
    gdi::Colour c = 0;
    for (int i = 0; i < 3; ++i) {
        const std::int64_t a = Channel(from, i), b = Channel(to, i);
        c |= gdi::Colour(std::clamp<std::int64_t>(a + (b - a) * part / span, 0, 255)) << (8 * i);
    }
    return c;
}

// w2 % of c2 and w1 % of c1, each channel kept within the two colours' larger value.
gdi::Colour Mix(gdi::Colour c1, gdi::Colour c2, int w1, int w2)
{
    gdi::Colour c = 0;
    for (int i = 0; i < 3; ++i) {
        const unsigned a = Channel(c1, i), b = Channel(c2, i);
        c |= std::min(b * w2 / 100 + a * w1 / 100, std::max(a, b)) << (8 * i);
    }
    return c;
}

// Takes back the clip a Save took, keeping what was selected since (GDI's selections outlive
// a clip): the null pen of a solid or gradient fill stays, as does a pattern's brush origin.
void RestoreClip(gdi::Painter &dc)
{
    // Reads the current selections before Restore, since Restore brings back the ones saved
    // together with the clip.
    const gdi::Pen pen = dc.CurrentPen();
    const gdi::Brush brush = dc.CurrentBrush();
    const gdi::Point origin = dc.BrushOrigin();
    dc.Restore();
    dc.SelectPen(pen);
    dc.SelectBrush(brush);
    dc.SetBrushOrigin(origin);
}

} // namespace

// Builds the stop list of a fill code. One-colour mode first turns colour2's brightness into a
// second colour and then shares the two-colour stops; preset mode copies a table.
GradientStops GradientStops::For(std::uint32_t fillCode, gdi::Colour colour1, std::uint32_t colour2)
{
    GradientStops stops(fillCode);
    switch (stops.fillCode_.ColourMode()) {
    case FillCode::kOneColour: {
        // Towards white from a brightness of 500 up, towards black below.
        const std::int64_t v = std::min<std::uint32_t>(colour2, 1000);
        gdi::Colour to = 0;
        for (int i = 0; i < 3; ++i) {
            const std::int64_t ch = Channel(colour1, i);
            to |= gdi::Colour(v >= 500 ? ch + (255 - ch) * (v - 500) / 500 : ch * v / 500) << (8 * i);
        }
        // colour2 now holds the derived colour, which the two-colour case below uses as its far
        // end.
        colour2 = to;
    }
        [[fallthrough]];
    case FillCode::kTwoColours: {
        // Keeps only the three colour bytes of colour2.
        const gdi::Colour c2 = colour2 & 0xFFFFFF;
        // Six stops at 0, 20, 40, 60, 80 and 100 percent, moving from colour1 to the second
        // colour; Mix caps each blend at the larger of the two channels.
        stops.Add(0, colour1);
        stops.Add(20, Mix(colour1, c2, 90, 10));
        stops.Add(40, Mix(colour1, c2, 70, 40));
        stops.Add(60, Mix(colour1, c2, 40, 70));
        stops.Add(80, Mix(colour1, c2, 10, 90));
        stops.Add(100, c2);
        break;
    }
    case FillCode::kPreset: {
        // In preset mode the preset number sits in colour2's top byte.
        const std::uint32_t preset = colour2 / 0x1000000;
        // A number outside 1 to 24 adds no stops, and Paint then draws nothing.
        if (preset >= 1 && preset <= 24)
            for (const Stop &s : kPresets[preset - 1])
                stops.Add(s.position, FromRgb(s.rgb));
        break;
    }
    default:
        break;
    }
    return stops;
}

// Stops beyond kCapacity are dropped without notice, and positions are clamped into 0 to 100
// percent.
void GradientStops::Add(int position, gdi::Colour colour)
{
    if (count_ >= kCapacity)
        return;
    positions_[count_] = std::uint8_t(std::clamp(position, 0, 100));
    colours_[count_] = colour;
    ++count_;
}

void GradientStops::Paint(PageRenderer &r, const IntRect &rect) const
{
    // Each pair of neighbouring stops becomes one GradientBands call. With no stops, pairs is -1
    // and `each` draws nothing.
    const int pairs = count_ - 1;
    auto pair = [&](int j, auto &&bands) {
        bands(positions_[j], positions_[j + 1], colours_[j], colours_[j + 1]);
    };
    auto each = [&](auto &&bands) {
        for (int j = 0; j < pairs; ++j)
            pair(j, bands);
    };
    const int variation = fillCode_.Variation();
    switch (const int direction = fillCode_.Direction()) {
    case FillCode::kHorizontal:
    case FillCode::kVertical:
    case FillCode::kRightUp:
    case FillCode::kRightDown: {
        // The direction constant divided by 32 gives the band type GradientBands takes for these
        // four directions.
        const int t = direction / 32;
        enum { kInOrder, kMirrored, kCentreOut, kEdgesIn } layout = kInOrder;
        if (variation == 2)
            layout = kMirrored;
        else if (variation == 3)
            layout = direction == FillCode::kHorizontal ? kCentreOut : kEdgesIn;
        else if (variation == 4)
            layout = direction == FillCode::kHorizontal ? kEdgesIn : kCentreOut;
        switch (layout) {
        case kInOrder:
            each([&](int p0, int p1, gdi::Colour c0, gdi::Colour c1) {
                r.GradientBands(rect, t, p0, p1, c0, c1);
            });
            break;
        case kMirrored:
            each([&](int p0, int p1, gdi::Colour c0, gdi::Colour c1) {
                // Mirrored: the positions are reflected and the colours swapped. For example,
                // stops 20 and 40 become a band from 60 to 80 that runs from the 40 stop's colour
                // to the 20 stop's colour.
                r.GradientBands(rect, t, 100 - p1, 100 - p0, c1, c0);
            });
            break;
        case kCentreOut:
            each([&](int p0, int p1, gdi::Colour c0, gdi::Colour c1) {
                // Centre-out: the stops are squeezed into 50 to 100 and then mirrored into 0 to
                // 50, so the first colour sits at 50. For example, stops 0 and 20 become 50 to 60
                // and 40 to 50.
                r.GradientBands(rect, t, 50 + p0 / 2, 50 + p1 / 2, c0, c1);
            });
            each([&](int p0, int p1, gdi::Colour c0, gdi::Colour c1) {
                r.GradientBands(rect, t, 50 - p1 / 2, 50 - p0 / 2, c1, c0);
            });
            break;
        case kEdgesIn:
            each([&](int p0, int p1, gdi::Colour c0, gdi::Colour c1) {
                // Edges-in: the first colour sits at 0 and at 100, and the last colour meets in
                // the middle. For example, stops 0 and 20 become 90 to 100 and 0 to 10.
                r.GradientBands(rect, t, 100 - p1 / 2, 100 - p0 / 2, c1, c0);
            });
            each([&](int p0, int p1, gdi::Colour c0, gdi::Colour c1) {
                r.GradientBands(rect, t, p0 / 2, p1 / 2, c0, c1);
            });
            break;
        }
        break;
    }
    case FillCode::kCorner:
        each([&](int p0, int p1, gdi::Colour c0, gdi::Colour c1) {
            // Variations 1 to 4 give band types 5 to 8, one for each corner shape.
            r.GradientBands(rect, 4 + variation, p0, p1, c0, c1);
        });
        break;
    case FillCode::kCentre:
        // Variation 1 puts the first colour in the middle, variation 2 at the edge.
        if (variation == 1)
            for (int j = pairs - 1; j >= 0; --j)
                pair(j, [&](int p0, int p1, gdi::Colour c0, gdi::Colour c1) {
                    r.GradientBands(rect, 9, 100 - p1, 100 - p0, c1, c0);
                });
        else if (variation == 2)
            each([&](int p0, int p1, gdi::Colour c0, gdi::Colour c1) {
                r.GradientBands(rect, 9, p0, p1, c0, c1);
            });
        break;
    default:
        break;
    }
}

// Solid fills draw the polygon directly. Every other fill is drawn through a clip of the outline,
// over the clip box or over the points' bounding box.
void PageRenderer::FillPolygon(std::span<const IntPoint> points, std::uint32_t fillCode, gdi::Colour colour1,
                               std::uint32_t colour2)
{
    // Without a painter or points there is nothing to draw.
    if (!dc_ || points.empty())
        return;
    const FillCode code{fillCode};
    // A plain solid fill needs no clip. The null pen keeps the outline out of the fill, and it
    // stays selected afterwards, as it does after the clipped fills.
    if (code.Kind() == FillCode::kSolid && !code.Pattern()) {
        dc_->SelectPen(gdi::Pen{});
        const gdi::Brush old = dc_->SelectBrush(gdi::Brush::Solid(colour1));
        dc_->Polygon(points);
        dc_->SelectBrush(old);
        return;
    }

    // The outline clips what is drawn, and the clip comes back exactly as it was.
    dc_->Save();
    // Everything drawn until RestoreClip is trimmed to the outline.
    dc_->IntersectClipPolygon(points);
    // The points' bounding box, inclusive of the outermost points, which the gradient and the
    // translucent hatching span.
    IntRect box{points[0].x, points[0].y, points[0].x, points[0].y};
    for (const IntPoint &p : points)
        box = {std::min(box.left, p.x), std::min(box.top, p.y), std::max(box.right, p.x),
               std::max(box.bottom, p.y)};

    if (code.Pattern() || code.Texture()) {
        // A logical resolution that is not positive counts as 96, as in Zoom.
        const int logical = logicalDpi > 0 ? logicalDpi : 96;
        // Tile enlargement grows with the device resolution and the zoom, from 1 to 4096. For
        // example, 96 dpi at 100 % with logical 96 gives 96 x 100 / 7500 = 1, and 600 dpi at 100 %
        // gives 8.
        const int factor =
            int(std::clamp<std::int64_t>(std::int64_t(dpiX) * scale * 96 / logical / 7500, 1, 4096));
        // Patterns and textures each have their own run of bitmap resources: pattern 1 is resource
        // 4400 and texture 1 is resource 4500.
        const int resource = code.Pattern() ? 4399 + code.Pattern() : 4499 + code.Texture();
        // The object already carries `factor`, so TileFill gets 1. The clip box is already cut to
        // the outline, so only tiles near it are laid.
        if (!measuring)
            TileFill(MakePatternObject(resource, factor, colour1, colour2), dc_->ClipBox(), 1);
    } else if (code.Kind() == FillCode::kGradient) {
        // The gradient spans the bounding box, and the clip trims it to the outline.
        if (!measuring)
            FillGradient(box, fillCode, colour1, colour2);
    } else if (code.Kind() == FillCode::kTranslucent) {
        if (measuring) {
            // For measuring, a plain rectangle over the bounding box, drawn with the current pen
            // and brush, stands for the fill's extent.
            dc_->Rectangle(box);
        } else {
            // Lines from the top edge down to the left edge, every second diagonal; only those
            // that cross what the clip lets show are drawn (the others would draw nothing).
            const gdi::Pen old = dc_->SelectPen(gdi::Pen::Solid(colour1));
            const std::int64_t w = std::int64_t(box.right) - box.left, h = std::int64_t(box.bottom) - box.top;
            const IntRect clip = dc_->ClipBox();
            // Diagonal i runs from (left + i, top) to (left, top + i), so every point on it has x
            // + y = corner + i. The clip's smallest and largest x + y therefore bound the
            // diagonals worth drawing.
            const std::int64_t corner = std::int64_t(box.left) + box.top;
            std::int64_t from = std::max<std::int64_t>(0, std::int64_t(clip.left) + clip.top - corner);
            // Rounds up to an even offset so that the drawn diagonals stay the same ones counted
            // from the box's corner, whatever the clip. For example, an offset of 7 becomes 8.
            from += from % 2;
            // The diagonals stop at twice the larger side of the box, and earlier when the clip's
            // lower-right corner is reached.
            const std::int64_t to = std::min<std::int64_t>(2 * std::max(w, h), std::int64_t(clip.right) +
                                                                                   clip.bottom - 1 - corner);
            for (std::int64_t i = from; i < to; i += 2) {
                dc_->MoveTo({PixelOf(std::int64_t(box.left) + i), box.top});
                dc_->LineTo({box.left, PixelOf(std::int64_t(box.top) + i)});
            }
            dc_->SelectPen(old);
        }
    }
    // Brings back the clip saved before the outline clip, but keeps the pen, brush and brush
    // origin selected since.
    RestoreClip(*dc_);
}

// Draws the stretch from fromPercent to toPercent of a gradient as solid bands of one pixel step
// or more. Each band's colour is interpolated at the band's start, from colourFrom to colourTo.
void PageRenderer::GradientBands(const IntRect &rect, int bandType, int fromPercent, int toPercent,
                                 gdi::Colour colourFrom, gdi::Colour colourTo)
{
    if (!dc_)
        return;
    const std::int64_t left = rect.left, top = rect.top, right = rect.right, bottom = rect.bottom;
    const std::int64_t W = right - left, H = bottom - top;
    // The number of bands comes from the shorter side, at least one. For example, with W 400 and H
    // 200, going from 20 to 40 % gives 200 x 20 / 100 = 40 bands.
    const std::int64_t n =
        std::max<std::int64_t>(1, std::min(W, H) * (std::int64_t(toPercent) - fromPercent) / 100);
    // A null pen, so the bands' polygons get no outline; it stays selected after the call.
    dc_->SelectPen(gdi::Pen{});
    std::int64_t from = fromPercent, to = toPercent;
    // The diagonal types measure positions against twice the side, since their bands sweep across
    // both edges. The centre type halves them, since its rectangles shrink from both sides and 100
    // % reaches the middle.
    if (bandType == 3 || bandType == 4) {
        from *= 2;
        to *= 2;
    } else if (bandType == 9) {
        from /= 2;
        to /= 2;
    }
    // Offset and length of the stretch along x and along y. In the example above (W 400, H 200, 20
    // to 40 %), x0 = 80, xs = 80, y0 = 40, ys = 40, and step = max(1, 40 / 40) = 1.
    const std::int64_t x0 = from * W / 100, xs = to * W / 100 - x0;
    const std::int64_t y0 = from * H / 100, ys = to * H / 100 - y0;
    std::int64_t step = std::max<std::int64_t>(1, ys / n);

    auto fill = [&](std::int64_t l, std::int64_t t, std::int64_t r, std::int64_t b, gdi::Colour c) {
        dc_->FillRect({PixelOf(l), PixelOf(t), PixelOf(r), PixelOf(b)}, gdi::Brush::Solid(c));
    };
    auto polygon = [&](std::initializer_list<std::pair<std::int64_t, std::int64_t>> corners, gdi::Colour c) {
        PointList points;
        for (const auto &[x, y] : corners)
            points.push_back({PixelOf(x), PixelOf(y)});
        const gdi::Brush old = dc_->SelectBrush(gdi::Brush::Solid(c));
        dc_->Polygon(points);
        dc_->SelectBrush(old);
    };
    // Along the top or side edge: xs x i / ys.
    auto across = [&](std::int64_t i) { return MulDiv(xs, i, ys); };

    // Band i's shapes; `span` is the S the bands run over (ys, or xs for wide centre bands).
    std::int64_t span = ys;
    // Draws the band that starts at offset i, with its colour taken i / span of the way.
    std::function<void(std::int64_t)> band;
    switch (bandType) {
    case 1:
        band = [&](std::int64_t i) {
            fill(left, top + y0 + i, right, top + y0 + i + step, Between(colourFrom, colourTo, i, ys));
        };
        break;
    case 2:
        span = xs;
        band = [&](std::int64_t i) {
            fill(left + x0 + i, top, left + x0 + i + step, bottom, Between(colourFrom, colourTo, i, xs));
        };
        break;
    case 3:
        band = [&](std::int64_t i) {
            polygon({{left, top + y0 + i},
                     {left + x0 + across(i), top},
                     {left + x0 + across(i + step), top},
                     {left, top + y0 + i + step}},
                    Between(colourFrom, colourTo, i, ys));
        };
        break;
    case 4:
        band = [&](std::int64_t i) {
            polygon({{right, top + y0 + i},
                     {right - across(i) - x0, top},
                     {right - across(i + step) - x0, top},
                     {right, top + y0 + i + step}},
                    Between(colourFrom, colourTo, i, ys));
        };
        break;
    case 5:
        band = [&](std::int64_t i) {
            const gdi::Colour c = Between(colourFrom, colourTo, i, ys);
            fill(left, top + y0 + i, left + x0 + across(i), top + y0 + i + step, c);
            fill(left + x0 + across(i), top, left + x0 + across(i + step), top + y0 + i + step, c);
        };
        break;
    case 6:
        band = [&](std::int64_t i) {
            const gdi::Colour c = Between(colourFrom, colourTo, i, ys);
            fill(right - across(i + step) - x0, top, right - across(i) - x0, top + y0 + i, c);
            fill(right - across(i + step) - x0, top + y0 + i, right, top + y0 + i + step, c);
        };
        break;
    case 7:
        band = [&](std::int64_t i) {
            const gdi::Colour c = Between(colourFrom, colourTo, i, ys);
            fill(right - across(i + step) - x0, bottom - y0 - i, right - across(i) - x0, bottom, c);
            fill(right - across(i + step) - x0, bottom - y0 - i - step, right, bottom - y0 - i, c);
        };
        break;
    case 8:
        band = [&](std::int64_t i) {
            const gdi::Colour c = Between(colourFrom, colourTo, i, ys);
            fill(left, bottom - y0 - i - step, left + x0 + across(i + step), bottom - y0 - i, c);
            fill(left + x0 + across(i), bottom - y0 - i, left + x0 + across(i + step), bottom, c);
        };
        break;
    case 9:
        // The narrower stretch drives the steps, so that the rectangles shrink by at least one
        // pixel on their shorter axis.
        if (xs < ys) {
            band = [&](std::int64_t i) {
                fill(left + x0 + across(i), top + y0 + i, right - (across(i) + x0), bottom - y0 - i,
                     Between(colourFrom, colourTo, i, ys));
            };
        } else {
            span = xs;
            step = std::max<std::int64_t>(1, xs / n);
            band = [&](std::int64_t i) {
                fill(left + x0 + i, top + y0 + MulDiv(ys, i, xs), right - x0 - i,
                     bottom - (MulDiv(ys, i, xs) + y0), Between(colourFrom, colourTo, i, xs));
            };
        }
        break;
    default:
        return;
    }
    // An empty or reversed stretch draws nothing, which also keeps the divisions by ys and xs away
    // from zero.
    if (span <= 0)
        return;
    // Rounded up, so a step that does not divide the span still covers it. For example, span 40
    // with step 3 gives 14 bands, and the last one reaches two pixels past the span.
    const std::int64_t count = (span + step - 1) / step;
    // A rectangle far larger than what shows (a shape anchored far off the page, or huge) would
    // take as many bands as pixels across it; only the runs of bands that can reach the clip
    // are drawn, found by halving, so the bands that show are the same ones on the same pixels.
    const BandCover cover{bandType, left, top, right, bottom, x0, y0, xs, ys, step, count, dc_->ClipBox()};
    if (!cover.Usable()) {
        // Without a usable cover every band is drawn, in order.
        for (std::int64_t k = 0; k < count; ++k)
            band(k * step);
        return;
    }
    // Splits the range of bands in half until a run cannot show, or until one band is left, which
    // is drawn. The bands are still drawn in increasing order, so overpainting stays the same as
    // drawing them all.
    struct Walk {
        const BandCover &cover;
        const std::function<void(std::int64_t)> &band;
        void operator()(std::int64_t from, std::int64_t to) const
        {
            if (!cover.MayShow(from, to))
                return;
            if (to - from == 1) {
                band(from * cover.step);
                return;
            }
            const std::int64_t middle = from + (to - from) / 2;
            (*this)(from, middle);
            (*this)(middle, to);
        }
    };
    // Starts with all bands, 0 to count.
    Walk{cover, band}(0, count);
}

void PageRenderer::FillGradient(const IntRect &rect, std::uint32_t fillCode, gdi::Colour colour1,
                                std::uint32_t colour2)
{
    // Builds the stops of the fill code and paints them over `rect`; a fill code with no stops
    // draws nothing.
    GradientStops::For(fillCode, colour1, colour2).Paint(*this, rect);
}

} // namespace view
