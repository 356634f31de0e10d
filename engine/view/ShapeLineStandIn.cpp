// STAND-IN, to be deleted when the autoshape lines (PageRendererShapes.cpp) arrive: the
// drawing-object line routine reduced to what cell text underlines need, continuous plain and
// double lines along straight segments, so that cell text links and draws before then.
#include "engine/view/PageRenderer.h"

#include <algorithm>
#include <cmath>

namespace view
{

void PageRenderer::DrawShapeLine(std::span<const gdi::Point> points, int width, int style, gdi::Colour colour,
                                 gdi::Colour)
{
    if (!dc_ || points.size() < 2)
        return;
    const int a = std::max(width, 3175);
    // One line of width a, or two of a third of it a third of it to either side.
    struct Piece {
        int width, offset;
    };
    const bool twice = (style & 0xF0) == 32;
    const Piece pieces[2] = {{twice ? a / 3 : a, twice ? -a / 3 : 0}, {a / 3, a / 3}};
    const gdi::Brush oldBrush = dc_->SelectBrush(gdi::Brush::Solid(colour));
    const gdi::Pen oldPen = dc_->SelectPen(gdi::Pen::Solid(colour));
    for (int k = 0; k < (twice ? 2 : 1); ++k) {
        const int w = std::max(1, int(EmuToPixels(unsigned(pieces[k].width))));
        const int h = w / 2;
        const int off =
            int(EmuToPixels(unsigned(std::abs(pieces[k].offset)))) * (pieces[k].offset < 0 ? -1 : 1);
        for (std::size_t i = 0; i + 1 < points.size(); ++i) {
            const double theta = SegmentAngle(points[i].x, points[i].y, points[i + 1].x, points[i + 1].y);
            const double nx = std::cos(theta + 1.570796327), ny = std::sin(theta + 1.570796327);
            auto at = [&](const gdi::Point &p, double side) {
                return gdi::Point{int(p.x + (off + side) * nx), int(p.y + (off + side) * ny)};
            };
            if (h <= 1) {
                const gdi::Point line[2] = {at(points[i], 0), at(points[i + 1], 0)};
                dc_->Polyline(line);
            } else {
                const gdi::Point quad[4] = {at(points[i], -h), at(points[i + 1], -h), at(points[i + 1], h),
                                            at(points[i], h)};
                dc_->SelectPen({});
                dc_->Polygon(quad);
                dc_->SelectPen(gdi::Pen::Solid(colour));
            }
        }
    }
    dc_->SelectBrush(oldBrush);
    dc_->SelectPen(oldPen);
}

} // namespace view
