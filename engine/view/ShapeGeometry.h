// The integer geometry of autoshapes and their lines: arcs and rounded corners as point lists,
// the turning of a shape's frame, and a polyline offset to one side with mitred corners. Points
// are device pixels; angles grow clockwise on the page (y downward), in degrees where a
// function takes degrees. Every coordinate is computed wide and truncated towards zero into
// 32 bits, so shapes of any size give defined points.
#pragma once

#include "engine/view/IntGeometry.h"

#include <cstdint>
#include <span>
#include <vector>

namespace view
{

using PointList = std::vector<IntPoint>;

// Pi as the engine has always turned degrees into radians with (degrees x kShapePi / 180), so
// that turned shapes land on the same pixels.
constexpr double kShapePi = 3.141592654;

// A coordinate truncated towards zero and kept within 32 bits (NaN counts as 0).
std::int32_t PixelOf(double v);
// The sum of a coordinate and a truncated offset, kept within 32 bits.
std::int32_t PixelOf(std::int64_t base, double offset);

// Where the top-left corner of a w x h frame at (x, y) lands when the frame turns `degrees`
// clockwise about its centre; (x, y) itself without a turn.
IntPoint TurnedOrigin(int x, int y, int w, int h, int degrees);

// Turns points of a shape's own frame `degrees` about the frame's corner (0, 0), then moves them
// to the origin. The frame's points lie right of and below its corner.
void RotatePoints(int originX, int originY, int degrees, PointList &points);

// The points of the ellipse inside `box` from one angle to another, both included: every 10
// degrees, every 5 when the larger half axis exceeds 90 pixels; multiples of 90 degrees on the
// box's edges.
PointList EllipseArcPoints(const IntRect &box, int fromDegrees, int toDegrees);

// The outline of a rectangle with rounded corners, clockwise from the top of its left edge,
// closed.
PointList RoundRectPoints(const IntRect &box, int radius);

// Removes each point equal to the one after it, except that the last two are never merged, so a
// closing point stays.
void RemoveRepeatedPoints(PointList &points);

// A polyline `distance` pixels beside the given one: side 1 on the right of the direction of
// travel as seen on the page, side 0 on the left. A polyline whose first and last points are
// equal is closed and mitred there too; an open one ends square. A sharp outer corner becomes
// two points (the neighbouring segments extended by the distance), so the result holds at most
// twice as many points.
PointList OffsetPolyline(std::span<const IntPoint> points, int side, int distance);

} // namespace view
