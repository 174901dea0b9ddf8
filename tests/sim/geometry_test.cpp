// Element-level geometry: guards of the length and angle helpers, crossings of segments and
// circles, arc membership, side tests, distances and the even-odd test of a contour.
#include <gtest/gtest.h>

#include <cmath>

#include "panel/sim/geometry.h"

namespace {

using namespace sim;

constexpr double kPi = 3.141592653589793;

TEST(SimGeometry, HypotTreatsLargePositiveDifferencesAsUndefined)
{
    struct Case {
        double x, y, expected;
    } cases[] = {
        {3, 4, 5}, {1e7, 0, 1e7}, {1.0000001e7, 0, 0}, {0, 2e7, 0}, {-2e7, 0, 2e7}, {0, 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(SafeHypot(c.x, c.y), c.expected) << c.x << "," << c.y;
}

TEST(SimGeometry, AtanGuardsTheVerticalDirections)
{
    struct Case {
        double y, x, expected;
    } cases[] = {
        {0, 0, 0}, {-1, 0, -kPi / 2}, {1, 0, kPi / 2}, {0, -1, kPi}, {1, 1, kPi / 4},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(SafeAtan2(c.y, c.x), c.expected) << c.y << "," << c.x;
}

TEST(SimGeometry, CrossingSegmentsMeet)
{
    Point2 p1, p2;
    ASSERT_EQ(IntersectSegments({0, 0}, {2, 0}, {1, -1}, {1, 1}, p1, p2), 1);
    EXPECT_EQ(p1, Point2(1, 0));
    ASSERT_EQ(IntersectSegments({1, -1}, {1, 1}, {0, 0}, {2, 0}, p1, p2), 1);
    EXPECT_EQ(p1, Point2(1, 0));
    EXPECT_EQ(IntersectSegments({0, 0}, {2, 0}, {3, -1}, {3, 1}, p1, p2), 0);
    EXPECT_EQ(IntersectSegments({0, 0}, {2, 0}, {0, 1}, {2, 1}, p1, p2), 0);  // parallel, apart
}

TEST(SimGeometry, SegmentToleranceIsTheBoxOnTheFirstAndExactOnTheSecond)
{
    Point2 p1, p2;
    // The crossing lies 5e-11 beyond the end of the first segment: still inside its widened box.
    EXPECT_EQ(IntersectSegments({0, 0}, {1, 0}, {1 + 5e-11, -1}, {1 + 5e-11, 1}, p1, p2), 1);
    // On the second segment the parameter 1 + 1e-12 is already outside.
    EXPECT_EQ(IntersectSegments({-1, 0}, {1, 0}, {0, -1}, {0, 1e-12}, p1, p2), 1);
    EXPECT_EQ(IntersectSegments({-1, 0}, {1, 0}, {0, -1}, {0, -1e-12}, p1, p2), 0);
    EXPECT_EQ(IntersectSegments({-1, 0.5 + 5e-13}, {1, 0.5 + 5e-13}, {0, -0.5}, {0, 0.5}, p1, p2), 0);
}

TEST(SimGeometry, CollinearSegments)
{
    struct Case {
        Point2 a0, a1, b0, b1;
        int result;
        Point2 p1, p2;
    } cases[] = {
        {{0, 0}, {2, 0}, {1, 0}, {3, 0}, OVERLAP, {1, 0}, {2, 0}},
        {{2, 0}, {0, 0}, {3, 0}, {1, 0}, OVERLAP, {1, 0}, {2, 0}},
        {{0, 0}, {1, 0}, {1, 0}, {2, 0}, 1, {1, 0}, {}},
        {{0, 0}, {1, 0}, {2, 0}, {3, 0}, 0, {}, {}},
        {{0, 0}, {0, 4}, {0, 1}, {0, 2}, OVERLAP, {0, 1}, {0, 2}},
        {{0, 0}, {0, 1}, {0, 2}, {0, 3}, 0, {}, {}},
        {{0, 0}, {2, 2}, {1, 1}, {3, 3}, OVERLAP, {1, 1}, {2, 2}},
    };
    int i = 0;
    for (const Case& c : cases) {
        Point2 p1, p2;
        EXPECT_EQ(IntersectSegments(c.a0, c.a1, c.b0, c.b1, p1, p2), c.result) << "case " << i;
        if (c.result >= 1) {
            EXPECT_EQ(p1, c.p1) << "case " << i;
        }
        if (c.result == OVERLAP) {
            EXPECT_EQ(p2, c.p2) << "case " << i;
        }
        ++i;
    }
}

// Segments a few micrometres long pass the plain test for parallel lines at any angle (the cross
// product of their directions is below the point tolerance); by their ends' distances from each
// other's line they cross where they do, and lie on one line only where they do.
TEST(SimGeometry, ShortSegmentsCrossByTheDistancesOfTheirEnds)
{
    Point2 p1, p2;
    // A step of 1.5 micrometres across a face piece of 4.6: they cross 3e-6 up the face.
    const Point2 a0{1.5e-6, 3e-6}, a1{-1e-9, 3e-6}, b0{0, 0}, b1{0, 4.6e-6};
    EXPECT_NE(IntersectSegments(a0, a1, b0, b1, p1, p2), 1);
    ASSERT_EQ(IntersectSegmentsByDistance(a0, a1, b0, b1, p1, p2), 1);
    EXPECT_TRUE(p1.Equals({0, 3e-6}, 1e-15));
    EXPECT_EQ(p1.x, 0.0);  // on the second segment

    struct Case {
        Point2 a0, a1, b0, b1;
        int expected;
        Point2 p1, p2;
    } cases[] = {
        {{0, 0}, {2, 0}, {1, -1}, {1, 1}, 1, {1, 0}, {}},             // across
        {{0, 0}, {2, 0}, {3, -1}, {3, 1}, 0, {}, {}},                 // beyond an end
        {{0, 0}, {2, 0}, {1, 5e-11}, {1, 1}, 1, {1, 5e-11}, {}},      // an end on the other, within the tolerance
        {{0, 0}, {2, 0}, {1, 2e-10}, {1, 1}, 0, {}, {}},              // an end just above it
        {{0, 0}, {2, 0}, {0, 2e-9}, {2, 2e-9}, 0, {}, {}},            // parallel, two nanometres apart
        {{0, 0}, {2, 0}, {1, 5e-10}, {3, -5e-10}, OVERLAP, {1, 5e-10}, {2, 0}},  // along each other
        {{0, 0}, {2, 0}, {1, 2e-9}, {3, -2e-9}, 1, {2, 0}, {}},       // across at a small angle
        {{0, 0}, {2e-6, 0}, {1e-6, -1e-6}, {1e-6, 1e-6}, 1, {1e-6, 0}, {}},      // micrometres across
    };
    for (const Case& c : cases) {
        Point2 q1, q2;
        ASSERT_EQ(IntersectSegmentsByDistance(c.a0, c.a1, c.b0, c.b1, q1, q2), c.expected) << c.b0.x << "," << c.b0.y;
        if (c.expected >= 1) {
            EXPECT_TRUE(q1.Equals(c.p1, 1e-12)) << q1.x << "," << q1.y;
        }
        if (c.expected == OVERLAP) {
            EXPECT_TRUE(q2.Equals(c.p2, 1e-12)) << q2.x << "," << q2.y;
        }
    }
}

// Lines and arcs alike: the point of an element nearest to another, the distance, the element's
// middle with the normal towards its material side, and the even-odd step that tells a point
// within a contour of lines and arcs.
TEST(SimGeometry, DistancesMiddlesAndCrossingsOfLinesAndArcs)
{
    const E2 line(0, 0, 4, 0);
    EXPECT_EQ(NearestPointOn(line, {1, 3}), Point2(1, 0));
    EXPECT_EQ(NearestPointOn(line, {-2, 1}), Point2(0, 0));
    EXPECT_DOUBLE_EQ(ElementDistance({5, 0}, line), 1.0);

    // The quarter arc about the origin from (2, 0) to (0, 2), and the same run clockwise.
    const E2 ccw = E2::Arc(E2_CCW, {2, 0}, {0, 2}, {0, 0}, 2);
    const E2 cw = E2::Arc(E2_CW, {0, 2}, {2, 0}, {0, 0}, 2);
    for (const E2& arc : {ccw, cw}) {
        EXPECT_TRUE(NearestPointOn(arc, {3, 3}).Equals({std::sqrt(2.0), std::sqrt(2.0)}, 1e-12));
        EXPECT_DOUBLE_EQ(ElementDistance({1, 1}, arc), 2 - std::sqrt(2.0));
        EXPECT_EQ(NearestPointOn(arc, {3, -1}), Point2(2, 0));  // beside the sweep: the nearer end
        EXPECT_DOUBLE_EQ(ElementDistance({-1, 2}, arc), 1.0);
    }
    Point2 middle, left;
    ASSERT_TRUE(ElementMiddle(ccw, middle, left));
    EXPECT_TRUE(middle.Equals({std::sqrt(2.0), std::sqrt(2.0)}, 1e-12));
    EXPECT_TRUE(left.Equals({-std::sqrt(0.5), -std::sqrt(0.5)}, 1e-12));  // towards the centre
    ASSERT_TRUE(ElementMiddle(cw, middle, left));
    EXPECT_TRUE(left.Equals({std::sqrt(0.5), std::sqrt(0.5)}, 1e-12));  // away from it
    ASSERT_TRUE(ElementMiddle(line, middle, left));
    EXPECT_EQ(middle, Point2(2, 0));
    EXPECT_EQ(left, Point2(0, 1));
    EXPECT_FALSE(ElementMiddle(E2(1, 1, 1, 1), middle, left));

    // A disc of radius 2 about (5, 5) in two halves, and a half disc with a straight side: the
    // arcs pass their top and bottom, where a ray through them touches the circle.
    Contour disc, half;
    disc.Add(E2::Arc(E2_CCW, {7, 5}, {3, 5}, {5, 5}, 2));
    disc.Add(E2::Arc(E2_CCW, {3, 5}, {7, 5}, {5, 5}, 2));
    half.Add(E2::Arc(E2_CW, {5, 7}, {5, 3}, {5, 5}, 2));
    half.Add(E2(5, 3, 5, 7));
    struct Case {
        Point2 p;
        bool inDisc, inHalf;
    } cases[] = {
        {{4.9, 5}, true, false}, {{6.5, 5}, true, true},  {{6, 6.5}, true, true},  {{4, 3.5}, true, false},
        {{7.5, 5}, false, false}, {{2.5, 5}, false, false}, {{5, 7.5}, false, false}, {{6.9, 3.1}, false, false},
        {{1, 7}, false, false},  {{1, 3}, false, false},  {{6.5, 6.9}, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(WithinContour(disc, c.p), c.inDisc) << c.p.x << "," << c.p.y;
        EXPECT_EQ(WithinContour(half, c.p), c.inHalf) << c.p.x << "," << c.p.y;
    }
    EXPECT_DOUBLE_EQ(ContourDistance(disc, {5, 5}), 2.0);
    EXPECT_DOUBLE_EQ(ContourDistance(half, {4, 5}), 1.0);
}

TEST(SimGeometry, SegmentAndCircle)
{
    const Circle unit{0, 0, 1};
    Point2 p1, p2;
    ASSERT_EQ(IntersectSegmentCircle(unit, {0, 0}, {2, 0}, p1, p2), 1);
    EXPECT_EQ(p1, Point2(1, 0));
    // Ending 5e-11 short of the circle is within the parameter band.
    ASSERT_EQ(IntersectSegmentCircle(unit, {0, 0}, {1 - 5e-11, 0}, p1, p2), 1);
    EXPECT_NEAR(p1.x, 1, 1e-15);
    ASSERT_EQ(IntersectSegmentCircle(unit, {-2, 0}, {2, 0}, p1, p2), 2);
    EXPECT_EQ(p1, Point2(1, 0));
    EXPECT_EQ(p2, Point2(-1, 0));
    EXPECT_EQ(IntersectSegmentCircle(unit, {-2, 2}, {2, 2}, p1, p2), 0);
    EXPECT_EQ(IntersectSegmentCircle(unit, {1, 0}, {1, 0}, p1, p2), 0);  // zero length
    EXPECT_EQ(IntersectSegmentCircle(unit, {0, 0}, {0.5, 0}, p1, p2), 0);
}

TEST(SimGeometry, QuadraticRoots)
{
    double t1 = 0, t2 = 0;
    EXPECT_EQ(SolveQuadratic(0, 1, 1, t1, t2), QUADRATIC_DEGENERATE);
    EXPECT_EQ(SolveQuadratic(1, 0, 1, t1, t2), 0);
    ASSERT_EQ(SolveQuadratic(1, -2, 1, t1, t2), 1);
    EXPECT_DOUBLE_EQ(t1, 1);
    ASSERT_EQ(SolveQuadratic(1, -3, 2, t1, t2), 2);
    EXPECT_DOUBLE_EQ(t1, 2);
    EXPECT_DOUBLE_EQ(t2, 1);
}

TEST(SimGeometry, Circles)
{
    Point2 p1, p2;
    EXPECT_EQ(IntersectCircles({0, 0, 1}, {0, 0, 1}, p1, p2), OVERLAP);
    EXPECT_EQ(IntersectCircles({0, 0, 1}, {0, 0, 2}, p1, p2), 0);
    EXPECT_EQ(IntersectCircles({0, 0, 1}, {5, 0, 1}, p1, p2), 0);
    ASSERT_EQ(IntersectCircles({0, 0, 1}, {1, 0, 1}, p1, p2), 2);  // centres side by side
    EXPECT_NEAR(p1.x, 0.5, 1e-12);
    EXPECT_NEAR(std::fabs(p1.y), std::sqrt(0.75), 1e-12);
    EXPECT_NEAR(p1.y, -p2.y, 1e-12);
    ASSERT_EQ(IntersectCircles({0, 0, 1}, {0, 1, 1}, p1, p2), 2);  // centres one above the other
    EXPECT_NEAR(p1.y, 0.5, 1e-12);
    EXPECT_NEAR(p1.x, -p2.x, 1e-12);
    EXPECT_NEAR(std::fabs(p1.x), std::sqrt(0.75), 1e-12);
}

TEST(SimGeometry, ArcMembership)
{
    const Point2 c{0, 0};
    const double h = 0.7071;
    EXPECT_TRUE(PointOnArc(E2_CCW, {1, 0}, {0, 1}, c, {1, 0}));
    EXPECT_TRUE(PointOnArc(E2_CCW, {1, 0}, {0, 1}, c, {0, 1}));
    EXPECT_TRUE(PointOnArc(E2_CCW, {1, 0}, {0, 1}, c, {h, h}));
    EXPECT_FALSE(PointOnArc(E2_CCW, {1, 0}, {0, 1}, c, {0, -1}));
    EXPECT_FALSE(PointOnArc(E2_CCW, {1, 0}, {0, 1}, c, {-h, h}));
    EXPECT_TRUE(PointOnArc(E2_CW, {0, 1}, {1, 0}, c, {h, h}));
    EXPECT_FALSE(PointOnArc(E2_CW, {0, 1}, {1, 0}, c, {0, 1}));
    EXPECT_FALSE(PointOnArc(E2_CW, {0, 1}, {1, 0}, c, {1, 0}));
    EXPECT_FALSE(PointOnArc(E2_CW, {0, 1}, {1, 0}, c, {-h, -h}));
    // Sweeps through the negative x axis and wrapping through the positive one.
    EXPECT_TRUE(PointOnArc(E2_CCW, {0, 1}, {0, -1}, c, {-1, 0}));
    EXPECT_FALSE(PointOnArc(E2_CCW, {0, 1}, {0, -1}, c, {1, 0}));
    EXPECT_TRUE(PointOnArc(E2_CCW, {0, -1}, {0, 1}, c, {1, 0}));
    EXPECT_TRUE(PointOnArc(E2_CCW, {-h, -h}, {-h, h}, c, {1, 0}));
    EXPECT_FALSE(PointOnArc(E2_CCW, {-h, -h}, {-h, h}, c, {-1, 0}));
    // Start and end in one place: the whole circle.
    EXPECT_TRUE(InSweepCCW({1, 0}, {1, 0}, {-1, 0}));
    EXPECT_TRUE(InSweepCCW({0, -1}, {0, -1}, {0, 1}));
}

TEST(SimGeometry, ElementIntersections)
{
    Point2 p1, p2;
    const E2 quarter = E2::Arc(E2_CCW, {1, 0}, {0, 1}, {0, 0}, 1);
    const E2 diagonal(0, 0, 2, 2);
    ASSERT_EQ(IntersectElements(diagonal, quarter, p1, p2), 1);
    EXPECT_NEAR(p1.x, std::sqrt(0.5), 1e-12);
    ASSERT_EQ(IntersectElements(quarter, diagonal, p1, p2), 1);
    EXPECT_NEAR(p1.y, std::sqrt(0.5), 1e-12);
    EXPECT_EQ(IntersectElements(E2(-2, -2, 0, 0), quarter, p1, p2), 0);  // meets only the full circle
    // Both crossings of a line through the arc, only one of them on the arc's quarter.
    ASSERT_EQ(IntersectElements(E2(-2, 0.5, 2, 0.5), quarter, p1, p2), 1);
    EXPECT_NEAR(p1.x, std::sqrt(0.75), 1e-12);
    // Arcs of one circle sharing a stretch, in the same and in opposite senses.
    const E2 upper = E2::Arc(E2_CCW, {1, 0}, {-1, 0}, {0, 0}, 1);
    const E2 left = E2::Arc(E2_CCW, {0, 1}, {0, -1}, {0, 0}, 1);
    ASSERT_EQ(IntersectElements(upper, left, p1, p2), OVERLAP);
    EXPECT_EQ(p1, Point2(0, 1));
    EXPECT_EQ(p2, Point2(-1, 0));
    E2 leftCw = left;
    leftCw.Reverse();
    ASSERT_EQ(IntersectElements(upper, leftCw, p1, p2), OVERLAP);
    EXPECT_EQ(p1, Point2(0, 1));
    EXPECT_EQ(p2, Point2(-1, 0));
    // Two arcs of different circles.
    const E2 other = E2::Arc(E2_CCW, {2, 0}, {0, 0}, {1, 0}, 1);
    ASSERT_EQ(IntersectElements(upper, other, p1, p2), 1);
    EXPECT_NEAR(p1.x, 0.5, 1e-12);
    EXPECT_NEAR(p1.y, std::sqrt(0.75), 1e-12);
    EXPECT_EQ(IntersectElements(E2(), diagonal, p1, p2), 0);
}

TEST(SimGeometry, SideOfPoint)
{
    E2 line(0, 0, 1, 0);
    EXPECT_EQ(SideOfPoint(line, {0.5, 1}), SIDE_LEFT);
    EXPECT_EQ(SideOfPoint(line, {0.5, -1}), SIDE_RIGHT);
    EXPECT_EQ(SideOfPoint(line, {5, 5e-10}), SIDE_ON);
    line.side = 2;
    EXPECT_EQ(SideOfPoint(line, {0.5, 1}), SIDE_RIGHT);
    EXPECT_EQ(SideOfPoint(line, {0.5, -1}), SIDE_LEFT);
    const E2 slanted(0, 0, 1, 1);
    EXPECT_EQ(SideOfPoint(slanted, {3, 3}), SIDE_ON);
    EXPECT_EQ(SideOfPoint(slanted, {0, 1}), SIDE_LEFT);
    const E2 vertical(0, 0, 0, 1);
    EXPECT_EQ(SideOfPoint(vertical, {-1, 0.5}), SIDE_LEFT);
    EXPECT_EQ(SideOfPoint(vertical, {0, 7}), SIDE_ON);

    const E2 ccw = E2::Arc(E2_CCW, {1, 0}, {0, 1}, {0, 0}, 1);
    EXPECT_EQ(SideOfPoint(ccw, {0.1, 0.1}), SIDE_LEFT);  // inside the circle
    EXPECT_EQ(SideOfPoint(ccw, {2, 2}), SIDE_RIGHT);
    EXPECT_EQ(SideOfPoint(ccw, {-1, 0}), SIDE_ON);
    E2 cw = ccw;
    cw.Reverse();
    EXPECT_EQ(SideOfPoint(cw, {0.1, 0.1}), SIDE_RIGHT);
    EXPECT_EQ(SideOfPoint(cw, {2, 2}), SIDE_LEFT);
    EXPECT_EQ(SideOfPoint(E2(), {0, 0}), SIDE_RIGHT);
}

TEST(SimGeometry, SideOfElement)
{
    const E2 base(0, 0, 10, 0);
    EXPECT_EQ(SideOfElement(base, E2(0, 0, 10, 0)), SIDE_ON);
    EXPECT_EQ(SideOfElement(base, E2(10, 0, 0, 0)), SIDE_ON);  // midpoint on the carrier
    EXPECT_EQ(SideOfElement(base, E2(10, 0, 12, 3)), SIDE_LEFT);
    EXPECT_EQ(SideOfElement(base, E2(0, 0, 5, -1)), SIDE_RIGHT);
    EXPECT_EQ(SideOfElement(base, E2(3, -1, 4, 1)), SIDE_LEFT);   // crossing upwards
    EXPECT_EQ(SideOfElement(base, E2(3, 1, 4, -1)), SIDE_LEFT);   // starts on the left
    EXPECT_EQ(SideOfElement(base, E2(3, 0, 4, -1)), SIDE_RIGHT);  // starts on the carrier
    EXPECT_EQ(SideOfElement(base, E2::Arc(E2_CCW, {10, 0}, {0, 0}, {5, 0}, 5)), SIDE_LEFT);
}

TEST(SimGeometry, SameCarrier)
{
    EXPECT_TRUE(SameCarrier(E2(0, 0, 1, 1), E2(1, 1, 3, 3)));
    EXPECT_TRUE(SameCarrier(E2(0, 0, 0, 1), E2(0, 1, 0, 3)));
    EXPECT_TRUE(SameCarrier(E2(0, 0, 1, 1), E2(1, 1, 1, 1)));  // degenerate
    EXPECT_FALSE(SameCarrier(E2(0, 0, 1, 0), E2(1, 0, 1, 1)));
    EXPECT_FALSE(SameCarrier(E2(0, 0, 1, 1), E2(1, 1, 3, 2)));
    E2 moved(1, 1, 3, 3);
    moved.move = 4;
    EXPECT_FALSE(SameCarrier(E2(0, 0, 1, 1), moved));
    const E2 a = E2::Arc(E2_CCW, {1, 0}, {0, 1}, {0, 0}, 1);
    const E2 b = E2::Arc(E2_CCW, {0, 1}, {-1, 0}, {0, 0}, 1);
    EXPECT_TRUE(SameCarrier(a, b));
    EXPECT_FALSE(SameCarrier(a, E2::Arc(E2_CCW, {0, 1}, {-1, 0}, {0, 0}, 1 + 1e-15)));
}

TEST(SimGeometry, TranslateAndReverse)
{
    E2 arc = E2::Arc(E2_CW, {0, 1}, {1, 0}, {0, 0}, 1);
    const E2 original = arc;
    arc.Reverse();
    EXPECT_EQ(arc.kind, E2_CCW);
    EXPECT_EQ(arc.start, original.end);
    EXPECT_EQ(arc.end, original.start);
    EXPECT_EQ(arc.Centre(), original.Centre());
    EXPECT_EQ(arc.Radius(), original.Radius());
    arc.Reverse();
    EXPECT_EQ(arc.kind, original.kind);
    EXPECT_EQ(arc.start, original.start);
    EXPECT_EQ(arc.end, original.end);

    arc.Translate(2, 3);
    EXPECT_EQ(arc.Centre(), Point2(2, 3));
    EXPECT_EQ(arc.start, Point2(2, 4));

    E2 thread(0, 0, 1, 1, ORIGIN_THREAD);
    thread.data[0] = 1;
    thread.data[1] = 2;
    thread.data[2] = 3;
    thread.data[3] = 4;
    thread.Reverse();
    EXPECT_EQ(thread.data[0], 3);
    EXPECT_EQ(thread.data[1], 4);
    EXPECT_EQ(thread.data[2], 1);
    EXPECT_EQ(thread.data[3], 2);
    thread.Translate(5, 5);
    EXPECT_EQ(thread.data[0], 3);  // line data does not move
}

TEST(SimGeometry, NewRecords)
{
    const E2 e;
    EXPECT_EQ(e.kind, E2_UNDEFINED);
    EXPECT_EQ(e.side, 1);
    EXPECT_EQ(e.index, -1);
    const E2 line(1, 2, 3, 4, ORIGIN_CHORD);
    EXPECT_EQ(line.kind, E2_LINE);
    EXPECT_EQ(line.origin, ORIGIN_CHORD);
    EXPECT_EQ(line.end, Point2(3, 4));
    EXPECT_EQ(line.data[3], 0.0);
    const IntersectPoint2 ip;
    EXPECT_EQ(ip.toolElement, -1);
    EXPECT_EQ(ip.stockElement, -1);
    EXPECT_EQ(ip.order, -1);
}

}  // namespace
