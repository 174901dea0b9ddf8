// Plane geometry of the calculator: directions, arc angles, the quadratic, and the intersections of
// straight and circular elements with the filters that keep only points on the elements.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "calc/plane_geometry.h"

namespace {

using namespace calc_geometry;

constexpr double kPi = std::numbers::pi;

PlaneElement Line(double z1, double x1, double z2, double x2)
{
    PlaneElement e;
    e.kind = kStraight;
    e.start = {z1, x1};
    e.end = {z2, x2};
    return e;
}

PlaneElement Arc(int kind, Point start, Point end, Point centre, double radius)
{
    PlaneElement e;
    e.kind = kind;
    e.start = start;
    e.end = end;
    e.centre = centre;
    e.radius = radius;
    return e;
}

TEST(PlaneGeometry, LineAngleCoversEveryDirection)
{
    struct Case {
        Point end;
        double angle;
    } cases[] = {
        {{0, 0}, 0},    {{0, -5}, 4.71238898038469}, {{0, 5}, kPi / 2},      {{5, 0}, 0},
        {{-5, 0}, kPi}, {{1, -1}, 7 * kPi / 4},      {{-1, 1}, 3 * kPi / 4},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(LineAngle({0, 0}, c.end), c.angle, 1e-14) << c.end.z << " " << c.end.x;
}

TEST(PlaneGeometry, ArcAnglesLieInOneTurn)
{
    const AnglePair below = ArcAngles({0, -2}, {0, 0}, {2, 0});
    EXPECT_NEAR(below.a1, 3 * kPi / 2, 1e-14);
    EXPECT_NEAR(below.a2, 0, 1e-14);
    const AnglePair left = ArcAngles({-1, -1}, {0, 0}, {0, 3});
    EXPECT_NEAR(left.a1, 5 * kPi / 4, 1e-14);
    EXPECT_NEAR(left.a2, kPi / 2, 1e-14);
}

TEST(PlaneGeometry, SmallHelpers)
{
    EXPECT_EQ(SignHalfPi(0), 0);
    EXPECT_EQ(SignHalfPi(3), kPi / 2);
    EXPECT_EQ(SignHalfPi(-3), -kPi / 2);
    EXPECT_EQ(RoundHalfAway(2.5), 3);
    EXPECT_EQ(RoundHalfAway(-2.5), -3);
    EXPECT_EQ(RoundHalfAway(2.49), 2);
    // A tool word far beyond any tool number saturates instead of wrapping round.
    EXPECT_EQ(RoundHalfAway(1e36), INT32_MAX);
    EXPECT_EQ(RoundHalfAway(-1e36), INT32_MIN);
    EXPECT_EQ(RoundHalfAway(std::nan("")), 0);
    EXPECT_EQ(PointInBox({1, 1}, {0, 0}, {2, 2}), 1);
    EXPECT_EQ(PointInBox({2 + 5e-11, 1}, {0, 0}, {2, 2}), 1);
    EXPECT_EQ(PointInBox({2.001, 1}, {2, 2}, {0, 0}), 0);
    Point p{1, 5}, q{2, 0};
    OrderPoints(p, q);
    EXPECT_EQ(p.z, 2);
    Point r{1, 5}, s{1, 0};
    OrderPoints(r, s);
    EXPECT_EQ(r.x, 5);
}

TEST(PlaneGeometry, QuadraticCountsItsRoots)
{
    double r1 = 0, r2 = 0;
    EXPECT_EQ(SolveQuadratic(0, 1, 1, &r1, &r2), kNoQuadratic);
    EXPECT_EQ(SolveQuadratic(1, 2, 1, &r1, &r2), 1);
    EXPECT_EQ(r1, -1);
    EXPECT_EQ(SolveQuadratic(1, 0, 1, &r1, &r2), 0);
    EXPECT_EQ(SolveQuadratic(1, -3, 2, &r1, &r2), 2);
    EXPECT_EQ(r1, 2);
    EXPECT_EQ(r2, 1);
}

TEST(PlaneGeometry, SegmentsMeetCrossOrOverlap)
{
    struct Case {
        PlaneElement a, b;
        int count;
        Point p1, p2;
    } cases[] = {
        {Line(0, 0, 2, 0), Line(1, -1, 1, 1), 1, {1, 0}, {}},
        {Line(0, 0, 2, 0), Line(3, -1, 3, 1), 0, {}, {}},  // the crossing lies beyond A
        {Line(0, 0, 2, 0), Line(1, 1, 1, 2), 0, {}, {}},   // the crossing lies beyond B
        {Line(0, 0, 2, 0), Line(0, 1, 2, 1), 0, {}, {}},   // parallel
        {Line(0, 0, 2, 0), Line(1, 0, 3, 0), kOverlap, {1, 0}, {2, 0}},
        {Line(0, 0, 2, 0), Line(2, 0, 3, 0), 1, {2, 0}, {2, 0}},
        {Line(0, 0, 2, 0), Line(3, 0, 4, 0), 0, {}, {}},  // one line, apart
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        Point p1, p2;
        EXPECT_EQ(IntersectLineLine(c.a, c.b, p1, p2), c.count) << i;
        if (c.count >= 1) {
            EXPECT_NEAR(p1.z, c.p1.z, 1e-12) << i;
            EXPECT_NEAR(p1.x, c.p1.x, 1e-12) << i;
        }
        if (c.count == kOverlap) {
            EXPECT_NEAR(p2.z, c.p2.z, 1e-12) << i;
            EXPECT_NEAR(p2.x, c.p2.x, 1e-12) << i;
        }
    }
}

TEST(PlaneGeometry, ArcsKeepOnlyTheirOwnPoints)
{
    // A quarter arc from (1, 0) to (0, 1) about the origin: counter-clockwise it is the short way.
    const PlaneElement ccw = Arc(kCounterClockwise, {1, 0}, {0, 1}, {0, 0}, 1);
    const PlaneElement cw = Arc(kClockwise, {1, 0}, {0, 1}, {0, 0}, 1);
    const double h = std::sqrt(0.5);
    EXPECT_EQ(PointOnArc(ccw.centre, ccw.start, {h, h}, ccw.end, ccw.kind), 1);
    EXPECT_EQ(PointOnArc(cw.centre, cw.start, {h, h}, cw.end, cw.kind), 0);
    EXPECT_EQ(PointOnArc(cw.centre, cw.start, {-h, -h}, cw.end, cw.kind), 1);
    // A segment ending exactly on the arc's start point: counter-clockwise arcs keep their ends,
    // clockwise ones do not.
    const PlaneElement toStart = Line(3, 0, 1, 0);
    Point p1, p2;
    EXPECT_EQ(IntersectElements(toStart, ccw, p1, p2), 1);
    EXPECT_NEAR(p1.z, 1, 1e-12);
    EXPECT_EQ(IntersectElements(toStart, cw, p1, p2), 0);
    // A clockwise arc whose start equals its end holds no point at all.
    const PlaneElement closed = Arc(kClockwise, {1, 0}, {1, 0}, {0, 0}, 1);
    EXPECT_EQ(PointOnArc(closed.centre, closed.start, {-1, 0}, closed.end, closed.kind), 0);
    // A line through the whole circle crosses the short arc once, its circle twice.
    const PlaneElement chord = Line(-2, h, 2, h);
    EXPECT_EQ(IntersectLineCircle(ccw, chord, p1, p2), 2);
    EXPECT_EQ(IntersectElements(chord, ccw, p1, p2), 1);
    EXPECT_NEAR(p1.z, h, 1e-12);
    // A zero-length segment crosses nothing.
    EXPECT_EQ(IntersectLineCircle(ccw, Line(1, 0, 1, 0), p1, p2), 0);
}

TEST(PlaneGeometry, CirclesConcentricTangentAndCrossing)
{
    Point p1, p2;
    const PlaneElement unit = Arc(kCounterClockwise, {1, 0}, {1, 0}, {0, 0}, 1);
    EXPECT_EQ(IntersectCircles(unit, unit, p1, p2), kOverlap);
    EXPECT_EQ(IntersectCircles(unit, Arc(kCounterClockwise, {2, 0}, {2, 0}, {0, 0}, 2), p1, p2), 0);
    // Tangent from outside, centres on one X: one point between them.
    EXPECT_EQ(IntersectCircles(unit, Arc(kCounterClockwise, {3, 0}, {3, 0}, {2, 0}, 1), p1, p2), 1);
    EXPECT_NEAR(p1.z, 1, 1e-12);
    EXPECT_NEAR(p1.x, 0, 1e-12);
    // Crossing, centres on one X and on one Z: the points are symmetric about the centre line.
    EXPECT_EQ(IntersectCircles(unit, Arc(kCounterClockwise, {2, 0}, {2, 0}, {1, 0}, 1), p1, p2), 2);
    EXPECT_NEAR(p1.z, 0.5, 1e-12);
    EXPECT_NEAR(std::fabs(p1.x), std::sqrt(0.75), 1e-12);
    EXPECT_NEAR(p1.x, -p2.x, 1e-12);
    EXPECT_EQ(IntersectCircles(unit, Arc(kCounterClockwise, {0, 2}, {0, 2}, {0, 1}, 1), p1, p2), 2);
    EXPECT_NEAR(p1.x, 0.5, 1e-12);
    EXPECT_NEAR(p1.z, -p2.z, 1e-12);
    // Tangent on a slanted centre line (radii 2 and 3, centres 5 apart).
    const PlaneElement two = Arc(kCounterClockwise, {2, 0}, {2, 0}, {0, 0}, 2);
    EXPECT_EQ(IntersectCircles(two, Arc(kCounterClockwise, {3, 1}, {3, 1}, {3, 4}, 3), p1, p2), 1);
    EXPECT_NEAR(p1.z, 1.2, 1e-12);
    EXPECT_NEAR(p1.x, 1.6, 1e-12);
}

TEST(PlaneGeometry, ArcsOnOneCircleOverlapOrTouch)
{
    Point p1, p2;
    // The first and the third quarter of the unit circle have nothing in common.
    const PlaneElement first = Arc(kCounterClockwise, {1, 0}, {0, 1}, {0, 0}, 1);
    const PlaneElement third = Arc(kCounterClockwise, {-1, 0}, {0, -1}, {0, 0}, 1);
    EXPECT_EQ(IntersectElements(first, third, p1, p2), 0);
    // A half and the quarter inside it share that quarter.
    const PlaneElement half = Arc(kCounterClockwise, {1, 0}, {-1, 0}, {0, 0}, 1);
    EXPECT_EQ(IntersectElements(first, half, p1, p2), kOverlap);
    EXPECT_NEAR(p1.z, 1, 1e-12);
    EXPECT_NEAR(p2.x, 1, 1e-12);
}

TEST(PlaneGeometry, GuardedDistanceIgnoresUndefinedCoordinates)
{
    EXPECT_EQ(GuardedDistance({0, 0}, {3, 4}), 5);
    EXPECT_EQ(GuardedDistance({0, 0}, {2e7, 0}), 0);
    EXPECT_EQ(GuardedDistance({0, 1.7e38}, {0, 0}), 0);
}

TEST(PlaneGeometry, FiltersMoveKeptValuesToTheFront)
{
    double t1 = -0.5, t2 = 0.5;
    EXPECT_EQ(FilterSegmentParams(2, t1, t2), 1);
    EXPECT_EQ(t1, 0.5);
    t1 = 0.25, t2 = 1.5;
    EXPECT_EQ(FilterSegmentParams(2, t1, t2), 1);
    EXPECT_EQ(t1, 0.25);
    t1 = 1.00000000005;
    EXPECT_EQ(FilterSegmentParams(1, t1, t2), 1);
    EXPECT_EQ(FilterSegmentParams(kNoQuadratic, t1, t2), kNoQuadratic);
    const PlaneElement ccw = Arc(kCounterClockwise, {1, 0}, {0, 1}, {0, 0}, 1);
    Point p1{-1, 0}, p2{0, 1};
    EXPECT_EQ(FilterArcPoints(ccw, 2, p1, p2), 1);
    EXPECT_EQ(p1.x, 1);
    EXPECT_EQ(FilterArcPoints(ccw, 3, p1, p2), 0);
}

}  // namespace
