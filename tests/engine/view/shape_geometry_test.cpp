// The autoshapes' integer geometry: arcs, rounded corners, repeated points, turning and offset
// polylines with their mitres.
#include "engine/view/ShapeGeometry.h"

#include <gtest/gtest.h>

#include <cmath>

namespace gdi
{
void PrintTo(const Point &p, std::ostream *os)
{
    *os << "(" << p.x << "," << p.y << ")";
}
} // namespace gdi

namespace KESMAR_UNITY_ID
{
namespace
{

using view::IntPoint;
using view::PointList;

TEST(ShapeGeometry, EllipseArcsStepByTheirSizeAndMeetTheBoxAtRightAngles)
{
    const PointList small = view::EllipseArcPoints({0, 0, 100, 50}, 0, 360);
    ASSERT_EQ(small.size(), 37u); // every 10 degrees: the half axes 50 and 25
    EXPECT_EQ(small[0], (IntPoint{100, 25}));
    EXPECT_EQ(small[1], (IntPoint{50 + 49, 25 + 4})); // cos 10 x 50 = 49.2, sin 10 x 25 = 4.3
    EXPECT_EQ(small[9], (IntPoint{50, 50}));
    EXPECT_EQ(small[18], (IntPoint{0, 25}));
    EXPECT_EQ(small[27], (IntPoint{50, 0}));
    EXPECT_EQ(small[36], (IntPoint{100, 25}));
    // An odd width: the edges are the box's own, the centre half the even part in.
    const PointList odd = view::EllipseArcPoints({10, 20, 15, 31}, 0, 180);
    EXPECT_EQ(odd.front(), (IntPoint{15, 25}));
    EXPECT_EQ(odd[9], (IntPoint{12, 31}));
    EXPECT_EQ(odd.back(), (IntPoint{10, 25}));
    // A half axis above 90 pixels: every 5 degrees, 73 points for the whole turn.
    EXPECT_EQ(view::EllipseArcPoints({0, 0, 182, 10}, 0, 360).size(), 73u);
    EXPECT_EQ(view::EllipseArcPoints({0, 0, 180, 10}, 0, 360).size(), 37u);
    // A reversed box is the same ellipse.
    EXPECT_EQ(view::EllipseArcPoints({100, 50, 0, 0}, 0, 360), small);
    EXPECT_EQ(view::EllipseArcPoints({0, 0, 40, 40}, 90, 180).size(), 10u);
}

TEST(ShapeGeometry, RoundedRectanglesRunClockwiseAndClose)
{
    const PointList p = view::RoundRectPoints({0, 0, 100, 60}, 20);
    // Four corners of 8 arc points and 2 ends each, and the first point again.
    ASSERT_EQ(p.size(), 41u);
    EXPECT_EQ(p[0], (IntPoint{0, 20}));
    EXPECT_EQ(p[1], (IntPoint{20 - 19, 20 - 3})); // 190 degrees about (20, 20)
    EXPECT_EQ(p[9], (IntPoint{20, 0}));
    EXPECT_EQ(p[10], (IntPoint{80, 0}));
    EXPECT_EQ(p[19], (IntPoint{100, 20}));
    EXPECT_EQ(p[20], (IntPoint{100, 40}));
    EXPECT_EQ(p[29], (IntPoint{80, 60}));
    EXPECT_EQ(p[30], (IntPoint{20, 60}));
    EXPECT_EQ(p[39], (IntPoint{0, 40}));
    EXPECT_EQ(p[40], p[0]);
    // A radius above 90: every 5 degrees, 77 points at the most.
    EXPECT_EQ(view::RoundRectPoints({0, 0, 400, 400}, 91).size(), 77u);
    // A radius of 0 keeps the corners' points where they meet.
    const PointList square = view::RoundRectPoints({0, 0, 10, 10}, 0);
    EXPECT_EQ(square.front(), (IntPoint{0, 0}));
    EXPECT_EQ(square.back(), square.front());
}

TEST(ShapeGeometry, RepeatedPointsGoButTheLastTwoStay)
{
    struct Case {
        PointList in, out;
    } cases[] = {
        {{{0, 0}, {0, 0}, {5, 0}, {5, 0}, {5, 5}}, {{0, 0}, {5, 0}, {5, 5}}},
        {{{0, 0}, {5, 0}, {5, 0}}, {{0, 0}, {5, 0}, {5, 0}}},
        {{{0, 0}, {0, 0}, {0, 0}}, {{0, 0}, {0, 0}}},
        {{{1, 1}, {2, 2}, {1, 1}}, {{1, 1}, {2, 2}, {1, 1}}},
        {{{1, 1}, {1, 1}}, {{1, 1}, {1, 1}}},
        {{}, {}},
    };
    for (Case &c : cases) {
        view::RemoveRepeatedPoints(c.in);
        EXPECT_EQ(c.in, c.out);
    }
}

TEST(ShapeGeometry, OffsetPolylinesMitreTheirCornersAndEndSquare)
{
    const PointList square = {{10, 10}, {50, 10}, {50, 40}, {10, 40}, {10, 10}};
    struct Case {
        PointList in;
        int side, distance;
        PointList out;
    } cases[] = {
        // Clockwise on the page, side 1 is inside: every corner mitred, the closing one too
        // (3 / sin 45 + 0.5 = 4.74 along the diagonal: 3 pixels each way).
        {square, 1, 3, {{13, 13}, {47, 13}, {47, 37}, {13, 37}, {13, 13}}},
        {square, 0, 3, {{7, 7}, {53, 7}, {53, 43}, {7, 43}, {7, 7}}},
        // Open: square ends (2.5 pixels across, truncated).
        {{{0, 0}, {100, 0}}, 1, 2, {{0, 2}, {100, 2}}},
        {{{0, 0}, {100, 0}}, 0, 2, {{0, -2}, {100, -2}}},
        {{{0, 0}, {0, 100}}, 1, 2, {{-2, 0}, {-2, 100}}},
        // A distance of 0 is a copy.
        {{{0, 0}, {7, 3}, {1, 9}}, 1, 0, {{0, 0}, {7, 3}, {1, 9}}},
        // A sharp turn: inside one far mitre point, outside the two segments carried on.
        // (The engine truncates: 4 cos(-90) + 4 is a hair below 4.)
        {{{0, 0}, {100, 0}, {0, 20}}, 1, 4, {{0, 4}, {60, 4}, {0, 16}}},
        {{{0, 0}, {100, 0}, {0, 20}}, 0, 4, {{0, -4}, {103, -4}, {104, 3}, {0, 24}}},
        // Turning back on itself: no mitre at infinity, the two points of a sharp corner on
        // either side.
        {{{0, 0}, {100, 0}, {50, 0}}, 1, 5, {{0, 5}, {104, 5}, {105, -4}, {50, -5}}},
        {{{0, 0}, {100, 0}, {50, 0}}, 0, 5, {{0, -5}, {104, -5}, {104, 5}, {50, 5}}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(view::OffsetPolyline(c.in, c.side, c.distance), c.out) << c.side << " " << c.distance;
}

TEST(ShapeGeometry, TurningMovesTheFrameAboutItsCentre)
{
    // Without a turn only the move.
    EXPECT_EQ(view::TurnedOrigin(5, 7, 100, 50, 0), (IntPoint{5, 7}));
    PointList moved = {{0, 0}, {10, 20}};
    view::RotatePoints(5, 7, 0, moved);
    EXPECT_EQ(moved, (PointList{{5, 7}, {15, 27}}));
    // A half turn: the top-left corner lands on the bottom-right one, and the frame's points
    // run back from it.
    const IntPoint o = view::TurnedOrigin(0, 0, 100, 50, 180);
    EXPECT_EQ(o, (IntPoint{100, 50}));
    PointList frame = {{0, 0}, {100, 0}, {100, 50}, {0, 50}};
    view::RotatePoints(o.x, o.y, 180, frame);
    const PointList turned = {{100, 50}, {0, 50}, {0, 0}, {100, 0}};
    for (std::size_t i = 0; i < frame.size(); ++i) {
        EXPECT_NEAR(frame[i].x, turned[i].x, 1) << i;
        EXPECT_NEAR(frame[i].y, turned[i].y, 1) << i;
    }
    // A quarter turn: the corner goes to the top right.
    const IntPoint q = view::TurnedOrigin(0, 0, 100, 100, 90);
    EXPECT_NEAR(q.x, 100, 1);
    EXPECT_NEAR(q.y, 0, 1);
}

TEST(ShapeGeometry, HugeCoordinatesStayDefined)
{
    const PointList far = {{INT32_MAX, INT32_MAX}, {INT32_MIN, INT32_MIN}, {INT32_MAX, INT32_MIN}};
    EXPECT_EQ(view::OffsetPolyline(far, 1, 1 << 20).size() >= 3, true);
    PointList turned = far;
    view::RotatePoints(INT32_MAX, INT32_MIN, 45, turned);
    EXPECT_EQ(turned.size(), 3u);
    EXPECT_FALSE(view::EllipseArcPoints({INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}, 0, 360).empty());
    EXPECT_EQ(view::PixelOf(1e300), INT32_MAX);
    EXPECT_EQ(view::PixelOf(-1e300), INT32_MIN);
    EXPECT_EQ(view::PixelOf(std::nan("")), 0);
    EXPECT_EQ(view::PixelOf(-2.7), -2);
}

} // namespace
} // namespace KESMAR_UNITY_ID
