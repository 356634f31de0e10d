// The autoshapes' outlines in their own frames, their faces, and the line shape's arrow heads.
#include "engine/view/AutoShapes.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace view
{
namespace
{

// Bits of the `parts` argument of DrawShapePath and Frame::Path; kFillAndOutline asks for both
// steps.
constexpr int kFill = 1;
constexpr int kOutline = 2;
constexpr int kFillAndOutline = kFill | kOutline;
// Compared with the line style's bits 4 to 7. When they equal this value, DrawShapePath fills the
// shape's own outline without reaching out under the line.
constexpr int kAltNormal = 16;
constexpr int kPatternBits = 0x3F00;
constexpr int kHeadFillBits = 0x7FF00; // style bits 8 to 18: the heads' fill code
// Put into the low four style bits of an open arrow head's stroke, keeping only the pattern bits
// of the shape's style.
constexpr int kRoundKind = 9;

// Values of the line's startArrowType and endArrowType. DrawLineShape treats 0 as no head, and
// DrawArrowHead draws nothing for any value not listed here.
enum ArrowType : int {
    kTriangleHead = 1,
    kEdgeHead = 2,
    kRhombicHead = 3,
    kCircleHead = 4,
    kLineHead = 5,
};

// Keeps the low three bytes, so the top byte of a stored colour never reaches the painter.
gdi::Colour ColourOf(int value)
{
    return gdi::Colour(value) & 0xFFFFFF;
}

// Frame arithmetic runs in 64 bits and only narrows to pixels here, through PixelOf.
IntPoint At(std::int64_t x, std::int64_t y)
{
    return {PixelOf(double(x)), PixelOf(double(y))};
}

// An arc of the ellipse in `box`, moved, optionally from its end back to its start.
void AppendArc(PointList &points, const IntRect &box, int from, int to, std::int64_t dx, std::int64_t dy,
               bool backwards = false)
{
    // The arc is built in the box's own coordinates and then shifted point by point. Reversing it
    // lets the next arc carry on from where this one ended.
    PointList arc = EllipseArcPoints(box, from, to);
    if (backwards)
        std::reverse(arc.begin(), arc.end());
    for (const IntPoint &p : arc)
        points.push_back(At(p.x + dx, p.y + dy));
}

// A zero adjust makes some vertices coincide, as in a cube with e = 0. This drops the repeated
// points before the polygon is drawn.
PointList Cleaned(PointList points)
{
    RemoveRepeatedPoints(points);
    return points;
}

// The shape's drawing in its frame, with the frame's position and size.
struct Frame {
    PageRenderer &r;
    const ViewShape &shape;
    int x, y, w, h;
    // With the defaults the path is filled and outlined at the fill's own brightness.
    void Path(const PointList &points, int parts = kFillAndOutline, int brightness = 100) const
    {
        DrawShapePath(r, x, y, w, h, points, shape, parts, brightness);
    }
};

// Draws the shapes that DrawAutoShape's own switch leaves over; any other code draws nothing.
// Adjust values are in 1/21600 of a side, so a1 = 5400 with least = 100 gives e = 25.
void DrawComposite(const Frame &f)
{
    const std::int64_t w = f.w, h = f.h, a1 = f.shape.firstAdjust, a2 = f.shape.secondAdjust;
    const std::int64_t least = std::min(w, h);
    switch (f.shape.typeCode) {
    case kShapeCube: {
        const std::int64_t e = least * a1 / 21600;
        const PointList front = Cleaned({At(0, e), At(w - e, e), At(w - e, h), At(0, h), At(0, e)});
        // All faces are filled first and outlined afterwards, so a later, lighter or darker face
        // never paints over an edge. Here the top face is 120 percent and the side face 80
        // percent.
        f.Path(front, kFill, 100);
        f.Path(Cleaned({At(e, 0), At(w, 0), At(w - e, e), At(0, e), At(e, 0)}), kFill, 120);
        f.Path(Cleaned({At(w, 0), At(w - e, e), At(w - e, h), At(w, h - e), At(w, 0)}), kFill, 80);
        f.Path(front, kOutline);
        // Open paths stroke only the edges that the front face's outline has not drawn already.
        f.Path({At(0, e), At(e, 0), At(w, 0), At(w - e, e)}, kOutline);
        f.Path({At(w, 0), At(w, h - e), At(w - e, h)}, kOutline);
        break;
    }
    case kShapeBevel: {
        const std::int64_t e = least * a1 / 21600;
        const PointList centre = Cleaned({At(e, e), At(w - e, e), At(w - e, h - e), At(e, h - e), At(e, e)});
        // Faces go centre 100, top 120, left 140, bottom 80 and right 60 percent. The outlines
        // follow: the outer box, the centre, and the four diagonals that join their corners.
        f.Path(centre, kFill, 100);
        f.Path(Cleaned({At(e, e), At(0, 0), At(w, 0), At(w - e, e), At(e, e)}), kFill, 120);
        f.Path(Cleaned({At(0, 0), At(e, e), At(e, h - e), At(0, h), At(0, 0)}), kFill, 140);
        f.Path(Cleaned({At(0, h), At(e, h - e), At(w - e, h - e), At(w, h), At(0, h)}), kFill, 80);
        f.Path(Cleaned({At(w, 0), At(w, h), At(w - e, h - e), At(w - e, e), At(w, 0)}), kFill, 60);
        f.Path({At(0, 0), At(w, 0), At(w, h), At(0, h), At(0, 0)}, kOutline);
        f.Path(centre, kOutline);
        f.Path({At(0, 0), At(e, e)}, kOutline);
        f.Path({At(0, h), At(e, h - e)}, kOutline);
        f.Path({At(w, h), At(w - e, h - e)}, kOutline);
        f.Path({At(w, 0), At(w - e, e)}, kOutline);
        break;
    }
    case kShapeCan: {
        // eh is the height of the lid's ellipse; its box spans the full width at the top of the
        // frame.
        const std::int64_t eh = h * a1 / 21600;
        const IntRect top{0, 0, PixelOf(double(w)), PixelOf(double(eh))};
        PointList body = {At(w, eh / 2)};
        // The same ellipse's 0 to 180 degree arc, moved down by h - eh so that its box ends at the
        // frame's bottom. It closes the body between the right and left sides at half the lid's
        // height.
        AppendArc(body, top, 0, 180, 0, h - eh);
        body.push_back(At(0, eh / 2));
        body = Cleaned(body);
        const PointList lid = Cleaned(EllipseArcPoints(top, 0, 360));
        f.Path(body, kFill, 100);
        // The whole lid ellipse is a lighter face over the body.
        f.Path(lid, kFill, 120);
        f.Path(body, kOutline);
        f.Path(lid, kOutline);
        break;
    }
    case kShapeFoldedCorner: {
        // The corner is cut from (w, g) to (e, h); with w = 200 and a1 = 16200, e = 150.
        const std::int64_t e = w * a1 / 21600, g = h * a1 / 21600;
        const PointList body = Cleaned({At(0, 0), At(w, 0), At(w, g), At(e, h), At(0, h), At(0, 0)});
        f.Path(body, kFill, 100);
        // The fold's curve, in 1/756 of the corner's width and height.
        static constexpr int kCurve[21][2] = {
            {704, 26},  {646, 51},  {599, 68},  {565, 79},  {544, 85},  {518, 92},  {491, 98},
            {482, 100}, {453, 105}, {440, 107}, {418, 109}, {405, 111}, {359, 110}, {338, 108},
            {320, 105}, {302, 101}, {284, 95},  {266, 87},  {235, 68},  {211, 45},  {197, 27}};
        PointList fold = {At(w, g)};
        // Each curve point is scaled into the corner's box from (e, g) to (w, h). With the numbers
        // above, k = 704 gives x = 150 + 50 * 704 / 756 = 196.
        for (const auto &[k, m] : kCurve)
            fold.push_back(At(e + (w - e) * k / 756, g + (h - g) * m / 756));
        fold.push_back(At(e, h));
        fold.push_back(At(w, g));
        fold = Cleaned(fold);
        f.Path(fold, kFill, 80);
        // The last point is dropped, so the closing edge back to (w, g) is left to the body's
        // outline, which runs along the same cut.
        f.Path(PointList(fold.begin(), fold.end() - 1), kOutline);
        f.Path(body, kOutline);
        break;
    }
    case kShapePlaque: {
        const std::int64_t e = least * a1 / 21600;
        // Shifting this 2e square by (-e, -e) and similar offsets centres each quarter circle on a
        // frame corner, so the corners curve inward.
        const IntRect circle{0, 0, PixelOf(double(2 * e)), PixelOf(double(2 * e))};
        PointList points;
        AppendArc(points, circle, 0, 90, -e, -e);
        AppendArc(points, circle, 270, 360, -e, h - e);
        AppendArc(points, circle, 180, 270, w - e, h - e);
        AppendArc(points, circle, 90, 180, w - e, -e);
        // Closed, so that the outline has its top edge too.
        points.push_back(points.front());
        f.Path(Cleaned(points));
        break;
    }
    case kShapeLeftBracket:
    case kShapeRightBracket: {
        // Halving before doubling keeps e even. With h = 100 and a1 = 1800 this gives 2 * 8 = 16,
        // the height of the box of the two corner arcs.
        const std::int64_t e = 2 * (h * a1 / 21600);
        // The box is 2w wide, so each arc's horizontal radius is the whole frame width. A zero
        // shift centres a left bracket's arcs at x = w, and -w centres a right bracket's arcs at x
        // = 0.
        const IntRect box{0, 0, PixelOf(double(2 * w)), PixelOf(double(e))};
        PointList points;
        if (f.shape.typeCode == kShapeLeftBracket) {
            AppendArc(points, box, 90, 180, 0, h - e);
            AppendArc(points, box, 180, 270, 0, 0);
        } else {
            AppendArc(points, box, 270, 360, -w, 0);
            AppendArc(points, box, 0, 90, -w, h - e);
        }
        f.Path(Cleaned(points));
        break;
    }
    case kShapeLeftBrace:
    case kShapeRightBrace: {
        // m, from the second adjust, is where the brace's point sits. g shifts the outer arcs to
        // centre at x = w for a left brace and the middle arcs to x = 0.
        const std::int64_t e = 2 * (h * a1 / 21600), g = w / 2, m = h * a2 / 21600;
        const IntRect box{0, 0, PixelOf(double(w)), PixelOf(double(e))};
        PointList points;
        if (f.shape.typeCode == kShapeLeftBrace) {
            AppendArc(points, box, 90, 180, g, h - e);
            // The middle arcs run backwards so that the path climbs steadily from the bottom
            // corner to the top.
            AppendArc(points, box, 270, 360, -g, m, true);
            AppendArc(points, box, 0, 90, -g, m - e, true);
            AppendArc(points, box, 180, 270, g, 0);
        } else {
            AppendArc(points, box, 270, 360, -g, 0);
            AppendArc(points, box, 90, 180, g, m - e, true);
            AppendArc(points, box, 180, 270, g, m, true);
            AppendArc(points, box, 0, 90, -g, h - e);
        }
        f.Path(Cleaned(points));
        break;
    }
    case kShapeBracketPair:
    case kShapeBracePair: {
        // Both sides share one square box whose size comes from the smaller side. The brace pair's
        // point is fixed at half the height.
        const std::int64_t e = 2 * (least * a1 / 21600);
        const IntRect box{0, 0, PixelOf(double(e)), PixelOf(double(e))};
        PointList left, right;
        if (f.shape.typeCode == kShapeBracketPair) {
            AppendArc(left, box, 90, 180, 0, h - e);
            AppendArc(left, box, 180, 270, 0, 0);
            AppendArc(right, box, 270, 360, w - e, 0);
            AppendArc(right, box, 0, 90, w - e, h - e);
        } else {
            const std::int64_t m = h / 2;
            AppendArc(left, box, 90, 180, e, h - e);
            AppendArc(left, box, 270, 360, 0, m, true);
            AppendArc(left, box, 0, 90, 0, m - e, true);
            AppendArc(left, box, 180, 270, e, 0);
            AppendArc(right, box, 270, 360, w - e, 0);
            AppendArc(right, box, 90, 180, w, m - e, true);
            AppendArc(right, box, 180, 270, w, m, true);
            AppendArc(right, box, 0, 90, w - e, h - e);
        }
        PointList both = left;
        both.insert(both.end(), right.begin(), right.end());
        // Both sides fill as one polygon, but each is outlined on its own, so no line joins them
        // across the gap.
        f.Path(Cleaned(both), kFill);
        f.Path(Cleaned(left), kOutline);
        f.Path(Cleaned(right), kOutline);
        break;
    }
    default:
        break;
    }
}

} // namespace

void DrawAutoShape(gdi::Painter &dc, PageRenderer &renderer, const IntRect &rect, const ViewShape &shape,
                   int keepFrame)
{
    // The renderer draws on `dc` for the call and gets its own painter back however it ends.
    struct HandBack {
        PageRenderer &r;
        gdi::Painter *previous;
        // Runs when the function returns by any path, restoring the painter that was current
        // before SetDC.
        ~HandBack() { r.HandBackDC(previous); }
    } handBack{renderer, renderer.CurrentDC()};
    renderer.SetDC(dc);
    std::int64_t x = rect.left, y = rect.top;
    // The differences are taken in 64 bits so that widely spread int edges cannot overflow.
    std::int64_t w = std::int64_t(rect.right) - rect.left, h = std::int64_t(rect.bottom) - rect.top;
    const int rotation = shape.rotation;
    if (keepFrame == 0 && ((rotation >= 45 && rotation <= 134) || (rotation >= 225 && rotation <= 314))) {
        // Turns the frame about its centre: a 200 x 100 rect at (0, 0) becomes 100 x 200 at (50,
        // -50), and the centre stays at (100, 50).
        x += w / 2 - h / 2;
        y += h / 2 - w / 2;
        std::swap(w, h);
    }
    const Frame f{renderer,          shape, PixelOf(double(x)), PixelOf(double(y)), PixelOf(double(w)),
                  PixelOf(double(h))};
    // Sizes from here on are the frame's, within 32 bits, so every product below fits 64.
    const std::int64_t fw = f.w, fh = f.h, a1 = shape.firstAdjust;
    const std::int64_t least = std::min(fw, fh);
    switch (shape.typeCode) {
    // These codes share a plain closed rectangle.
    case kShapeRectangle:
    case kShapePictureFrame:
    case kShapeTextBox:
        f.Path({At(0, 0), At(fw, 0), At(fw, fh), At(0, fh), At(0, 0)});
        break;
    case kShapeRoundRectangle:
        // Corner radius least / 2 * a1 / 10800. For example, least = 100 and a1 = 3600 give 50 *
        // 3600 / 10800 = 16.
        f.Path(RoundRectPoints({0, 0, f.w, f.h}, PixelOf(double(least / 2 * a1 / 10800))));
        break;
    case kShapeEllipse:
        f.Path(EllipseArcPoints({0, 0, f.w, f.h}, 0, 360));
        break;
    case kShapeDiamond:
        f.Path({At(fw / 2, 0), At(fw, fh / 2), At(fw / 2, fh), At(0, fh / 2), At(fw / 2, 0)});
        break;
    case kShapeTriangle: {
        // The apex lies e along the top edge.
        const std::int64_t e = fw * a1 / 21600;
        f.Path({At(0, fh), At(e, 0), At(fw, fh), At(0, fh)});
        break;
    }
    case kShapeRightTriangle:
        f.Path({At(0, 0), At(fw, fh), At(0, fh), At(0, 0)});
        break;
    case kShapeParallelogram: {
        const std::int64_t e = fw * a1 / 21600;
        f.Path(Cleaned({At(0, fh), At(e, 0), At(fw, 0), At(fw - e, fh), At(0, fh)}));
        break;
    }
    case kShapeTrapezoid: {
        // The top spans the full width, and the bottom is inset by e on each side.
        const std::int64_t e = fw * a1 / 21600;
        f.Path(Cleaned({At(0, 0), At(fw, 0), At(fw - e, fh), At(e, fh), At(0, 0)}));
        break;
    }
    case kShapeHexagon: {
        const std::int64_t e = fw * a1 / 21600;
        f.Path(Cleaned({At(0, fh / 2), At(e, 0), At(fw - e, 0), At(fw, fh / 2), At(fw - e, fh), At(e, fh),
                        At(0, fh / 2)}));
        break;
    }
    case kShapeOctagon: {
        // e is cut from every corner. This is the same scale as the round rectangle's radius,
        // taken from the smaller side.
        const std::int64_t e = least / 2 * a1 / 10800;
        f.Path(Cleaned({At(0, e), At(e, 0), At(fw - e, 0), At(fw, e), At(fw, fh - e), At(fw - e, fh),
                        At(e, fh), At(0, fh - e), At(0, e)}));
        break;
    }
    case kShapePlus: {
        const std::int64_t e = least / 2 * a1 / 10800;
        f.Path(
            Cleaned({At(0, e), At(e, e), At(e, 0), At(fw - e, 0), At(fw - e, e), At(fw, e), At(fw, fh - e),
                     At(fw - e, fh - e), At(fw - e, fh), At(e, fh), At(e, fh - e), At(0, fh - e), At(0, e)}));
        break;
    }
    case kShapePentagon:
        // The vertices use fixed ratios of the frame. A 460 x 182 frame puts the side vertices at
        // y = 69 and the bottom ones at x = 90 and 370.
        f.Path({At(fw / 2, 0), At(fw, fh * 69 / 182), At(fw - fw * 9 / 46, fh), At(fw * 9 / 46, fh),
                At(0, fh * 69 / 182), At(fw / 2, 0)});
        break;
    case kShapeLine:
        // The frame's origin is the line's start and its size is the delta to the end, after any
        // quarter-turn swap above.
        DrawLineShape(renderer, f.x, f.y, f.w, f.h, shape);
        break;
    default:
        DrawComposite(f);
    }
}

void DrawShapePath(PageRenderer &renderer, int x, int y, int w, int h, const PointList &points,
                   const ViewShape &shape, int parts, int brightness)
{
    PointList turned = points;
    // Works on a copy, turned about the origin that TurnedOrigin gives for this frame and
    // rotation.
    const IntPoint origin = TurnedOrigin(x, y, w, h, shape.rotation);
    RotatePoints(origin.x, origin.y, shape.rotation, turned);
    if ((parts & kFill) && shape.fill) {
        const gdi::Colour first = ColourOf(shape.fill->firstColour);
        gdi::Colour colour = 0;
        // Scales each of the low three channels by brightness percent, clamped to 255. A channel
        // of 200 gives 160 at 80 percent and 280, clamped to 255, at 140 percent.
        for (int i = 0; i < 3; ++i) {
            const std::int64_t channel = first >> (8 * i) & 0xFF;
            colour |= gdi::Colour(std::clamp<std::int64_t>(channel * brightness / 100, 0, 255)) << (8 * i);
        }
        // Under a compound line the fill reaches out to the line's outer edge, so the gap
        // between its lines shows the fill.
        PointList area = turned;
        // The offset is half the line weight in EMU, with a negative weight taken as 0, converted
        // to pixels and capped at INT32_MAX.
        if (shape.line && (shape.line->style & 0xF0) != kAltNormal)
            area = OffsetPolyline(
                turned, 0,
                int(std::min<unsigned>(renderer.EmuToPixels(unsigned(std::max(shape.line->weight / 2, 0))),
                                       INT32_MAX)));
        renderer.FillPolygon(area, std::uint32_t(shape.fill->kind), colour,
                             std::uint32_t(shape.fill->secondColour));
    }
    // The outline follows the turned points, not the widened fill area.
    if ((parts & kOutline) && shape.line)
        renderer.DrawShapeLine(turned, shape.line->weight, shape.line->style,
                               ColourOf(shape.line->firstColour), ColourOf(shape.line->secondColour));
}

double ArrowHeadSize(int sizeBits, int lineWidth)
{
    // p is the line width in points, at 12700 EMU to the point.
    const double p = lineWidth / 12700.0;
    switch (sizeBits) {
    // The caller passes the width bits (16 or 32) or length bits (64 or 128) in place. Any other
    // value, including 0, takes the smallest size.
    case 16: // aasMedium
    case 64: // aasHalf
        // For a 2 pt line this gives 10.41 * 2 + 23.88 = 44.7. A hairline stays at the floor of
        // 31.
        return std::max(31.0, 10.41 * p + 23.88);
    case 32:  // aasBig
    case 128: // aasLong
        return std::max(46.0, 18.74 * p + 32.55);
    default:
        return std::max(19.0, 6.24 * p + 15.6);
    }
}

void DrawArrowHead(PageRenderer &renderer, const ViewShape &shape, IntPoint base, IntPoint tip, int length,
                   int width, double angle, bool isEnd)
{
    if (!shape.line)
        return;
    const ShapeLine &line = *shape.line;
    // phi always points from base toward tip. For a start head the tip lies behind the line's
    // direction, so the angle is turned by half a turn.
    const double phi = isEnd ? angle : angle + kShapePi;
    const double side1 = phi - kShapePi / 2, side2 = phi + kShapePi / 2;
    const int halfWidth = width / 2, halfLength = length / 2;
    auto from = [](const IntPoint &p, double distance, double direction) {
        return IntPoint{PixelOf(p.x, distance * std::cos(direction)),
                        PixelOf(p.y, distance * std::sin(direction))};
    };
    PointList head;
    switch (isEnd ? line.endArrowType : line.startArrowType) {
    case kTriangleHead:
        head = {from(base, halfWidth, side1), tip, from(base, halfWidth, side2), base};
        break;
    case kEdgeHead:
        // The fourth point is a notch length / 3 from the base toward the tip. DrawLineShape stops
        // the line exactly there.
        head = {from(base, halfWidth, side1), tip, from(base, halfWidth, side2), from(base, length / 3, phi)};
        break;
    case kRhombicHead:
        // The rhombus is centred on the tip, half the length each way along the line and half the
        // width across it.
        head = {from(tip, halfWidth, side1), from(tip, halfLength, phi), from(tip, halfWidth, side2),
                from(tip, -halfLength, phi)};
        break;
    case kCircleHead:
        // An axis-aligned box around the tip, halfLength across x and halfWidth across y.
        head = Cleaned(EllipseArcPoints({PixelOf(tip.x, -halfLength), PixelOf(tip.y, -halfWidth),
                                         PixelOf(tip.x, halfLength), PixelOf(tip.y, halfWidth)},
                                        0, 360));
        break;
    case kLineHead: {
        const PointList open = {from(base, halfWidth, side1), tip, from(base, halfWidth, side2)};
        // An open head is stroked with the line's weight and pattern and is never filled. That is
        // why it returns before FillPolygon.
        renderer.DrawShapeLine(open, line.weight, (line.style & kPatternBits) | kRoundKind,
                               ColourOf(line.firstColour), ColourOf(line.secondColour));
        return;
    }
    default:
        return;
    }
    // The heads' fill kind comes from style bits 8 to 18.
    renderer.FillPolygon(head, std::uint32_t(line.style & kHeadFillBits), ColourOf(line.firstColour),
                         ColourOf(line.secondColour));
}

void DrawLineShape(PageRenderer &renderer, int x, int y, int dx, int dy, const ViewShape &shape)
{
    if (!shape.line)
        return;
    const ShapeLine &line = *shape.line;
    // The end goes through 64-bit sums and At, so that x + dx cannot overflow int.
    const IntPoint start{x, y}, end = At(std::int64_t(x) + dx, std::int64_t(y) + dy);
    const double theta = PageRenderer::SegmentAngle(start.x, start.y, end.x, end.y);
    const double ex = double(end.x) - start.x, ey = double(end.y) - start.y;
    const double length = std::trunc(std::sqrt(ex * ex + ey * ey));
    const double ux = std::cos(theta), uy = std::sin(theta);
    // along(d) is the pixel point d along the line from its start.
    auto along = [&](double d) { return IntPoint{PixelOf(start.x, d * ux), PixelOf(start.y, d * uy)}; };
    // A head's size in pixels: 1/300 inch in EMU (12700 to the point, 72 points to the inch).
    auto pixels = [&](double size) {
        // Converts 1/300 inch to EMU as size * 12700 / 300 * 72. For example, 31 becomes 94488
        // EMU, clamped to the unsigned range before EmuToPixels.
        const double emu = std::clamp(std::trunc(size * 12700 / 300 * 72), 0.0, 4294967295.0);
        return int(std::min<unsigned>(renderer.EmuToPixels(unsigned(emu)), INT32_MAX));
    };
    IntPoint from = start, to = end;
    if (line.startArrowType != 0) {
        // l is the head's length, from bits 6 and 7 of the size byte, and b its width, from bits 4
        // and 5.
        const int l = pixels(ArrowHeadSize(line.startArrowSize & 0xC0, line.weight));
        const int b = pixels(ArrowHeadSize(line.startArrowSize & 0x30, line.weight));
        DrawArrowHead(renderer, shape, along(l), start, l, b, theta, false);
        // The line starts 3 pixels inside a triangle head's base, or at an edge head's notch at 2l
        // / 3. For other heads it runs to the very start.
        if (line.startArrowType == kTriangleHead)
            from = along(l - 3);
        else if (line.startArrowType == kEdgeHead)
            from = along(2 * l / 3);
    }
    if (line.endArrowType != 0) {
        const int l = pixels(ArrowHeadSize(line.endArrowSize & 0xC0, line.weight));
        const int b = pixels(ArrowHeadSize(line.endArrowSize & 0x30, line.weight));
        // The base sits l before the end. With length = 200 and l = 30 it is at 170, a triangle
        // head's line ends at 173 and an edge head's at 180.
        DrawArrowHead(renderer, shape, along(length - l), end, l, b, theta, true);
        if (line.endArrowType == kTriangleHead)
            to = along(length - l + 3);
        else if (line.endArrowType == kEdgeHead)
            to = along(length - 2 * l / 3);
    }
    // The line body is stroked only when the low four style bits are not zero. The heads above are
    // drawn either way.
    if (line.style & 15)
        renderer.DrawShapeLine(std::vector<IntPoint>{from, to}, line.weight, line.style,
                               ColourOf(line.firstColour), ColourOf(line.secondColour));
}

} // namespace view
