// The parts of canvas item drawing that stand on their own: the lines gathered from MoveTo and
// LineTo into segments, the adjust value of a canvas shape, the fill code of a fill item, which
// tiles of a repeated picture can show, and drawing a picture into its tiles.
#pragma once

#include "engine/view/CanvasItem.h"
#include "engine/view/IntGeometry.h"
#include "platform/gdi/gdi.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace view
{

// Lines drawn alike, from their first point to the next segment's first point. A line that
// carries an arrowhead is a segment of its own.
struct CanvasSegment {
    int firstPoint = 0;
    int startArrow = 0; // low four bits the arrowhead's type, high four its size bits
    int endArrow = 0;
    int style = 0;
    int weight = 0; // EMU
    int foreColour = 0;
    int backColour = 0;
};

// The polyline of one MoveTo and the LineTos after it.
class CanvasPolyline
{
  public:
    void MoveTo(IntPoint point, int arrow);
    // Without a point before it, the point only starts the polyline.
    void LineTo(IntPoint point, const CanvasItem &item);
    bool HasLines() const { return !segments_.empty(); }
    const std::vector<IntPoint> &Points() const { return points_; }
    // The segments and the closing one that only marks the end of the points.
    std::vector<CanvasSegment> Segments() const;
    void Clear();

  private:
    std::vector<IntPoint> points_;
    std::vector<CanvasSegment> segments_;
    int startArrow_ = 0;
    bool startPending_ = false;
};

// The adjust value of a canvas shape from its Point (all in 1/100 mm): Point limited by the
// shape's table entry, then scaled to 21600 of the dimension it is measured against; none for
// codes that take no adjust value. A dimension of 0 counts as 1.
std::optional<int> CanvasShapeAdjust(int shapeType, int width, int height, int point);

// The fill code and its two values of a fill item (FillColor, FillPattern, FillTexture,
// FillGradation).
struct CanvasFill {
    std::uint32_t code = 0;
    std::int32_t colour1 = 0;
    std::uint32_t colour2 = 0;
};
CanvasFill CanvasFillOf(const CanvasItem &item);

// The tiles i (0 <= i < count) of a row laid from `start`, each `size` long, that reach into
// [clipFrom, clipTo): first <= i < end. Empty when size or count is not positive.
struct TileSpan {
    std::int64_t first = 0, end = 0;
};
TileSpan VisibleTiles(std::int64_t start, std::int64_t size, std::int64_t count, std::int64_t clipFrom,
                      std::int64_t clipTo);

// The picture drawn into tiles, repeatX across and repeatY down, the first at `firstTile`
// (logical); only the tiles that reach into the painter's clip box are drawn, so the count
// costs nothing. A photograph goes onto paper as its JPEG bytes after a strict check, onto other
// canvases decoded for the tile's size; metafiles and DIBs are played into each tile. A tile of
// no width or height draws nothing. False when the picture could not be drawn. Decodes are
// looked for in `kept` first and left there.
bool DrawCanvasPicture(gdi::Painter &dc, const gdi::Picture &picture, const IntRect &firstTile,
                       std::int64_t repeatX, std::int64_t repeatY, class DecodedPhotos *kept = nullptr);

} // namespace view
