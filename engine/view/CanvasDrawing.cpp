// Canvas drawing's reckoning: polyline segments, shape adjust values, fill codes, visible tiles.
#include "engine/view/CanvasDrawing.h"

#include "engine/view/AutoShapes.h"
#include "engine/view/ShapeFills.h"

#include <algorithm>

namespace view
{

// Starts a fresh polyline and drops the points and segments from before. The arrow waits for the
// first LineTo, which gives it to the first segment only.
void CanvasPolyline::MoveTo(IntPoint point, int arrow)
{
    Clear();
    points_.push_back(point);
    startArrow_ = arrow;
}

void CanvasPolyline::LineTo(IntPoint point, const CanvasItem &item)
{
    points_.push_back(point);
    if (points_.size() < 2)
        return;
    // The new line runs from the point before this one. For example, after MoveTo and one LineTo
    // there are two points, so the line starts at point 0.
    const int firstPoint = int(points_.size()) - 2;
    if (segments_.empty()) {
        segments_.push_back(
            {firstPoint, startArrow_, item.arrow, item.style, item.weight, item.foreColour, item.backColour});
        // A first line with a start arrow must stay a segment of its own, so the next LineTo is
        // made to open a new segment.
        startPending_ = startArrow_ != 0;
        return;
    }
    const CanvasSegment &current = segments_.back();
    // An arrowed line is drawn as a line shape of its own, so it never shares a segment.
    const bool newSegment = current.style != item.style || current.weight != item.weight ||
                            current.foreColour != item.foreColour || current.backColour != item.backColour ||
                            item.arrow != 0 || current.endArrow != 0 || startPending_;
    // Only the line right after the arrowed first line needs the flag, so it is cleared whatever
    // happens.
    startPending_ = false;
    // Otherwise the line joins the current segment, which runs on until the next segment's first
    // point.
    if (newSegment)
        segments_.push_back(
            {firstPoint, 0, item.arrow, item.style, item.weight, item.foreColour, item.backColour});
}

// The closing entry lets every segment end at the next entry's first point. For example, with
// points 0 to 3 and segments at 0 and 2, the closing entry at 3 makes the second segment span
// points 2 to 3. With no points its firstPoint is -1.
std::vector<CanvasSegment> CanvasPolyline::Segments() const
{
    std::vector<CanvasSegment> out = segments_;
    CanvasSegment end;
    end.firstPoint = int(points_.size()) - 1;
    out.push_back(end);
    return out;
}

void CanvasPolyline::Clear()
{
    points_.clear();
    segments_.clear();
    startArrow_ = 0;
    startPending_ = false;
}

// For example, a trapezoid 1000 wide with point 300 has limit 500 and dimension 1000: 300 * 216 /
// 1000 = 64, so the value is 6400. The division truncates before the × 100, so results are whole
// hundreds. A point of 800 is cut to 500, giving 10800. A negative point is not raised.
std::optional<int> CanvasShapeAdjust(int shapeType, int width, int height, int point)
{
    const std::int64_t smaller = std::min(width, height);
    const std::int64_t m = smaller == 0 ? 1 : smaller;
    std::int64_t limit = 0, dimension = 0;
    switch (shapeType) {
    case kShapeTriangle:
    case kShapeParallelogram:
        limit = width, dimension = width;
        break;
    case kShapeTrapezoid:
    case kShapeFoldedCorner:
        limit = width / 2, dimension = width;
        break;
    case kShapeCan:
        limit = height, dimension = height;
        break;
    case kShapeLeftBracket:
    case kShapeRightBracket:
        limit = height / 2, dimension = height;
        break;
    case kShapeCube:
        limit = m, dimension = m;
        break;
    case kShapeRoundRectangle:
    case kShapeHexagon:
    case kShapeOctagon:
    case kShapePlus:
    case kShapePlaque:
    case kShapeBevel:
    case kShapeBracketPair:
        limit = m / 2, dimension = m;
        break;
    case kShapeBracePair:
        limit = m / 4, dimension = m;
        break;
    default:
        return std::nullopt;
    }
    if (dimension == 0)
        dimension = 1;
    const std::int64_t p = std::min<std::int64_t>(point, limit);
    const std::int64_t value = p * 216 / dimension * 100;
    // A dimension of 1 with a large point can pass the int range, so the value is clamped.
    return int(std::clamp<std::int64_t>(value, INT32_MIN, INT32_MAX));
}

// Codes that are not fills give all zeros.
CanvasFill CanvasFillOf(const CanvasItem &item)
{
    switch (item.code) {
    case kCanvasFillColor:
        return {std::uint32_t(item.translucence ? FillCode::kTranslucent : FillCode::kSolid), item.colour, 0};
    case kCanvasFillPattern:
        return {std::uint32_t(item.pattern) | 1u, item.foreColour, std::uint32_t(item.backColour)};
    case kCanvasFillTexture:
        return {std::uint32_t(item.texture) | 2u, 0, 0};
    case kCanvasFillGradation: {
        const auto type = std::uint32_t(item.gradationType);
        std::uint32_t code = FillCode::kGradient;
        std::uint32_t second = std::uint32_t(item.colour2);
        // Type bits within 0x1F000000 select a preset, which takes colour2's place as the second
        // value. The bits within 0x3000E0 are carried into the code unchanged.
        if (type & 0x1F000000u) {
            code += FillCode::kPreset;
            second = type & 0x1F000000u;
        } else {
            code += FillCode::kTwoColours;
        }
        code += type & 0x3000E0u;
        if (!(type & 0xE0u))
            code += FillCode::kHorizontal;
        return {code, item.colour1, second};
    }
    default:
        return {};
    }
}

// floorDiv rounds toward minus infinity, so a clip edge before `start` lands on a negative tile.
// Truncation would be off by one there.
TileSpan VisibleTiles(std::int64_t start, std::int64_t size, std::int64_t count, std::int64_t clipFrom,
                      std::int64_t clipTo)
{
    if (size <= 0 || count <= 0 || clipTo <= clipFrom)
        return {};
    const auto floorDiv = [](std::int64_t a, std::int64_t b) {
        return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
    };
    // Tile i covers [start + i x size, start + (i + 1) x size).
    const std::int64_t first = std::max<std::int64_t>(0, floorDiv(clipFrom - start, size));
    // clipTo is exclusive, hence the -1. For example, start 100, size 50, count 10 and clip [120,
    // 260) give first 0 and end floor(159 / 50) + 1 = 4. Tile 3, [250, 300), still reaches 259.
    const std::int64_t end = std::min<std::int64_t>(count, floorDiv(clipTo - start - 1, size) + 1);
    return first < end ? TileSpan{first, end} : TileSpan{};
}

} // namespace view
