// Plane routines of the machining calculator (see plane_geometry.h).
#include "calc/plane_geometry.h"

#include <cmath>
#include <numbers>
#include <utility>

namespace calc_geometry {

namespace {

// Finds where straight and circular elements meet, and measures angles and distances.
// IntersectElements picks a solver by the two kinds; the solvers treat arcs as whole circles, and
// FilterArcPoints then drops the points off the arc. Answers come back through p1 and p2 with a
// count that tells how many of them count; beyond it they may hold leftovers of a rejected point.
// Whether a point lies on an arc is decided by comparing ordering keys, not angles. No state is
// kept between calls.
constexpr double kTwoPi = 2.0 * std::numbers::pi;
// Upper bound of a segment parameter that still counts as on the segment.
constexpr double kSegmentParamMax = 1.0000000001;
// A coordinate difference above this stands for an undefined coordinate.
constexpr double kUndefinedSpan = 1e7;

bool SamePoint(Point p, Point q)
{
    return std::fabs(p.z - q.z) <= kEpsilon && std::fabs(p.x - q.x) <= kEpsilon;
}

// Ordering key of a vector from the centre by its angle, without trigonometry: the upper half
// (angle 0 up to pi) first, ordered by falling Z, then the lower half by rising Z. The vectors
// compared have the same length, so Z alone orders them within a half.
struct AngleKey {
    int half;
    double along;
};

AngleKey KeyOf(Point v)
{
    // Angle pi (x = 0, z < 0) opens the lower half, where its key is the smallest, so the order
    // runs on without a gap.
    if (v.x > 0 || (v.x == 0 && v.z > 0))
        return {0, -v.z};
    return {1, v.z};
}

bool KeyLess(AngleKey a, AngleKey b)
{
    return a.half != b.half ? a.half < b.half : a.along < b.along;
}

// Whether the angle of p lies in the counter-clockwise sweep from s to e about c, both ends
// included; equal s and e sweep the whole circle.
bool InSweep(Point c, Point s, Point p, Point e)
{
    const Point vs{s.z - c.z, s.x - c.x};
    const Point vp{p.z - c.z, p.x - c.x};
    const Point ve{e.z - c.z, e.x - c.x};
    // The ends are matched by tolerance first, because the strict key comparisons below would
    // leave out a point equal to an end.
    if (SamePoint(vs, ve) || SamePoint(vp, vs) || SamePoint(vp, ve))
        return true;
    const AngleKey ks = KeyOf(vs);
    const AngleKey kp = KeyOf(vp);
    const AngleKey ke = KeyOf(ve);
    if (KeyLess(ks, ke))
        return KeyLess(ks, kp) && KeyLess(kp, ke);
    // Here the sweep passes angle 0, so p may lie after s or before e. With radius 1, s at 270, p
    // at 0 and e at 90 degrees have the keys {1, 0}, {0, -1} and {0, 0}: p is not after s but is
    // before e, so it is inside.
    return KeyLess(ks, kp) || KeyLess(kp, ke);
}

bool ParamOutside(double t)
{
    return t < -kEpsilon || t > kSegmentParamMax;
}

// Corrects by one turn at most, which is enough for the range -pi to pi that AngleAbout passes in.
double AngleInTurn(double a)
{
    if (a > kTwoPi)
        a -= kTwoPi;
    if (a < 0)
        a += kTwoPi;
    return a;
}

double AngleAbout(Point centre, Point p)
{
    const double dz = p.z - centre.z;
    const double dx = p.x - centre.x;
    const double a = dz == 0 ? SignHalfPi(dx) : std::atan2(dx, dz);
    return AngleInTurn(a);
}

}  // namespace

double LineAngle(Point start, Point end)
{
    const double dz = end.z - start.z;
    const double dx = end.x - start.x;
    if (dz == 0) {
        if (dx == 0)
            return 0;
        return dx > 0 ? std::numbers::pi / 2 : 3 * std::numbers::pi / 2;
    }
    // atan2 answers in -pi to pi, so directions with falling X need a turn added: dz = -1, dx = -1
    // gives -3/4 pi, returned as 5/4 pi.
    const double a = std::atan2(dx, dz);
    return a < 0 ? a + kTwoPi : a;
}

AnglePair ArcAngles(Point start, Point centre, Point end)
{
    return {AngleAbout(centre, start), AngleAbout(centre, end)};
}

double SignHalfPi(double v)
{
    if (v == 0)
        return 0;
    return v > 0 ? std::numbers::pi / 2 : -std::numbers::pi / 2;
}

int32_t RoundHalfAway(double v)
{
    // Negative values are mirrored before the floor so that halves move away from zero: -2.5
    // becomes -floor(3.0) = -3.
    const double rounded = v < 0 ? -std::floor(-v + 0.5) : std::floor(v + 0.5);
    // Values beyond the int32 range (a tool word of 1e30) saturate instead of wrapping.
    if (!(rounded > static_cast<double>(INT32_MIN)))
        return rounded < 0 ? INT32_MIN : 0;  // NaN gives 0
    if (rounded >= static_cast<double>(INT32_MAX))
        return INT32_MAX;
    return static_cast<int32_t>(rounded);
}

// A point is rejected only when it lies beyond both corners on the same side, so the corners may
// come in any order.
int PointInBox(Point p, Point q1, Point q2)
{
    if ((p.z < q1.z - kEpsilon && p.z < q2.z - kEpsilon) || (p.z > q1.z + kEpsilon && p.z > q2.z + kEpsilon))
        return 0;
    if ((p.x < q1.x - kEpsilon && p.x < q2.x - kEpsilon) || (p.x > q1.x + kEpsilon && p.x > q2.x + kEpsilon))
        return 0;
    return 1;
}

// The roots are written only as far as the count goes; with 0 or kNoQuadratic both keep their old
// values. For 1, -3, 2 the discriminant is 1 and the roots are 2 and then 1.
int SolveQuadratic(double a, double b, double c, double* root1, double* root2)
{
    if (a == 0)
        return kNoQuadratic;
    const double d = b * b - 4 * a * c;
    if (d < 0)
        return 0;
    if (d == 0) {
        *root1 = -b / (2 * a);
        return 1;
    }
    const double root = std::sqrt(d);
    *root1 = (root - b) / (2 * a);
    *root2 = (-b - root) / (2 * a);
    return 2;
}

void OrderPoints(Point& p, Point& q)
{
    const bool pFirst = p.z > q.z + kEpsilon || (std::fabs(q.z - p.z) <= kEpsilon && p.x >= q.x);
    if (!pFirst)
        std::swap(p, q);
}

// A clockwise arc from s to e covers what the counter-clockwise sweep between the same ends leaves
// over, hence the negation. InSweep includes the ends, so negating it excludes them.
int PointOnArc(Point c, Point s, Point p, Point e, int32_t kind)
{
    const bool inside = InSweep(c, s, p, e);
    return (kind == kClockwise ? !inside : inside) ? 1 : 0;
}

int FilterArcPoints(const PlaneElement& arc, int count, Point& p1, Point& p2)
{
    auto onArc = [&arc](Point p) { return PointOnArc(arc.centre, arc.start, p, arc.end, arc.kind) != 0; };
    if (count == 1)
        return onArc(p1) ? 1 : 0;
    if (count != 2)
        return 0;
    // p2 is judged before p1 because p1 may be overwritten by it. If both are off the arc, count
    // falls to 1 here and to 0 at the end. Counts other than 1 and 2 have already given 0.
    if (!onArc(p2))
        count = 1;
    if (onArc(p1))
        return count;
    p1 = p2;
    return count - 1;
}

int FilterSegmentParams(int count, double& t1, double& t2)
{
    if (count == 2) {
        // Same scheme as for points: t1 = 1.4 and t2 = 0.3 leave t1 = 0.3 and count 1. Counts
        // other than 1 and 2 pass through unchanged.
        if (ParamOutside(t2))
            count = 1;
        if (ParamOutside(t1)) {
            t1 = t2;
            --count;
        }
        return count;
    }
    if (count == 1)
        return ParamOutside(t1) ? 0 : 1;
    return count;
}

int IntersectLineLine(const PlaneElement& a, const PlaneElement& b, Point& p1, Point& p2)
{
    const Point P1 = a.start, P2 = a.end, Q1 = b.start, Q2 = b.end;
    // Cross products: d of the two directions, n of the offset between the starts with b's
    // direction, so n / d is the parameter along a. For a from (0, 0) to (10, 0) and b from (4,
    // -1) to (4, 3), d = 40, n = 16, t = 0.4 and the point is (4, 0).
    const double d = (Q2.z - Q1.z) * (P1.x - P2.x) - (Q2.x - Q1.x) * (P1.z - P2.z);
    const double n = (Q2.x - Q1.x) * (Q1.z - P1.z) - (Q2.z - Q1.z) * (Q1.x - P1.x);
    if (std::fabs(d) > kEpsilon) {
        const double t = n / d;
        if (t < 0 || t > 1)
            return 0;
        p1 = {P1.z + t * (P2.z - P1.z), P1.x + t * (P2.x - P1.x)};
        // The point is already on b's line, so the box test is enough to tell whether it is within
        // b's segment.
        return PointInBox(p1, Q1, Q2);
    }
    if (std::fabs(n) >= kEpsilon)
        return 0;  // parallel
    // One line: the common stretch runs from the larger lower end to the smaller upper end.
    Point highA = P1, lowA = P2, highB = Q1, lowB = Q2;
    OrderPoints(highA, lowA);
    OrderPoints(highB, lowB);
    Point first = lowA, other = lowB;
    OrderPoints(first, other);  // first = the larger of the lower ends
    Point second = highA, larger = highB;
    OrderPoints(larger, second);  // second = the smaller of the upper ends
    p1 = first;
    p2 = second;
    if (SamePoint(p1, p2))
        return 1;
    Point high = p2, low = p1;
    OrderPoints(high, low);
    // The stretch exists only if the upper end is the larger one. Along Z, 0 to 10 with 6 to 15
    // gives 6 and 10, an overlap; 0 to 10 with 12 to 15 gives 12 and 10, so nothing is shared.
    if (SamePoint(high, p2) && !SamePoint(high, p1))
        return kOverlap;
    return 0;
}

int IntersectLineCircle(const PlaneElement& circle, const PlaneElement& segment, Point& p1, Point& p2)
{
    const Point v{segment.end.z - segment.start.z, segment.end.x - segment.start.x};
    const Point w{segment.start.z - circle.centre.z, segment.start.x - circle.centre.x};
    const double a = v.z * v.z + v.x * v.x;
    if (a == 0)
        return 0;
    // Coefficients of |w + t v| = radius, squared. Radius 5 about the origin with a segment from
    // (-10, 3) to (10, 3) gives 400, -400 and 84, hence t = 0.7 and 0.3 and the points (4, 3) and
    // (-4, 3).
    const double b = 2 * (v.z * w.z + v.x * w.x);
    const double c = w.z * w.z + w.x * w.x - circle.radius * circle.radius;
    double t1 = 0, t2 = 0;
    int count = SolveQuadratic(a, b, c, &t1, &t2);
    count = FilterSegmentParams(count, t1, t2);
    if (count >= 1)
        p1 = {segment.start.z + t1 * v.z, segment.start.x + t1 * v.x};
    if (count >= 2)
        p2 = {segment.start.z + t2 * v.z, segment.start.x + t2 * v.x};
    return count;
}

int IntersectCircles(const PlaneElement& a, const PlaneElement& b, Point& p1, Point& p2)
{
    const double dz = a.centre.z - b.centre.z;
    const double dx = a.centre.x - b.centre.x;
    const double ra = a.radius, rb = b.radius;
    double u1 = 0, u2 = 0;
    if (std::fabs(dz) < kEpsilon && std::fabs(dx) < kEpsilon)
        return ra == rb ? kOverlap : 0;
    if (std::fabs(dx) < kEpsilon) {
        // With the centres on one X, both crossings share one Z offset u from b's centre. Centres
        // 6 apart with both radii 5 give u = 3 and X offsets of 4 and -4. This case is split off
        // because the general one divides by dx.
        const double u = (rb * rb + dz * dz - ra * ra) / (2 * dz);
        const int count = SolveQuadratic(1, 0, u * u - rb * rb, &u1, &u2);
        if (count >= 1)
            p1 = {b.centre.z + u, b.centre.x + u1};
        if (count >= 2)
            p2 = {b.centre.z + u, b.centre.x + u2};
        return count;
    }
    // Subtracting the circle equations leaves the line x = e - k z, relative to b's centre;
    // putting it into b's circle gives the quadratic. Its leading coefficient is at least 1, so
    // kNoQuadratic does not arise.
    const double k = dz / dx;
    const double e = (dz * dz + dx * dx + rb * rb - ra * ra) / (2 * dx);
    const int count = SolveQuadratic(k * k + 1, -2 * e * k, e * e - rb * rb, &u1, &u2);
    if (count >= 1)
        p1 = {b.centre.z + u1, b.centre.x + e - u1 * k};
    if (count >= 2)
        p2 = {b.centre.z + u2, b.centre.x + e - u2 * k};
    return count;
}

// Expects e1 to e2 to run in b's own direction. Each end of b that falls within that stretch
// replaces the end it cuts off. For counter-clockwise b from 0 to 90 degrees and ends at 45 and
// 180, the second test moves e2 to 90, leaving 45 to 90.
int ArcOverlap(const PlaneElement& b, Point& e1, Point& e2)
{
    auto sweep = [&b](Point x, Point from, Point to) {
        const bool inside = InSweep(b.centre, from, x, to);
        return b.kind == kClockwise ? !inside : inside;
    };
    if (sweep(e2, b.start, e1))
        e1 = b.start;
    if (sweep(e2, b.end, e1))
        e2 = b.end;
    if (!sweep(b.end, e1, b.start) && !sweep(b.end, e2, b.start))
        return 0;
    return SamePoint(e1, e2) ? 1 : kOverlap;
}

int IntersectElements(const PlaneElement& a, const PlaneElement& b, Point& p1, Point& p2)
{
    const bool aStraight = a.kind == kStraight;
    const bool bStraight = b.kind == kStraight;
    const bool aArc = a.kind == kClockwise || a.kind == kCounterClockwise;
    const bool bArc = b.kind == kClockwise || b.kind == kCounterClockwise;
    if (aStraight && bStraight)
        return IntersectLineLine(a, b, p1, p2);
    // p1 and p2 go by reference to both calls, so the filter sees the points the inner call has
    // just written.
    if (aArc && bStraight)
        return FilterArcPoints(a, IntersectLineCircle(a, b, p1, p2), p1, p2);
    if (aStraight && bArc)
        return FilterArcPoints(b, IntersectLineCircle(b, a, p1, p2), p1, p2);
    if (aArc && bArc) {
        const int count = IntersectCircles(a, b, p1, p2);
        if (count == kOverlap) {
            // When the directions differ, a's ends are swapped so that they run the way b does, as
            // ArcOverlap needs.
            p1 = a.kind == b.kind ? a.start : a.end;
            p2 = a.kind == b.kind ? a.end : a.start;
            return ArcOverlap(b, p1, p2);
        }
        return FilterArcPoints(a, FilterArcPoints(b, count, p1, p2), p1, p2);
    }
    return 0;
}

// A result of 0 can mean coinciding points or an undefined coordinate; the caller cannot tell them
// apart from the value.
double GuardedDistance(Point p, Point q)
{
    const double dz = p.z - q.z;
    const double dx = p.x - q.x;
    if (std::fabs(dz) > kUndefinedSpan || std::fabs(dx) > kUndefinedSpan)
        return 0;
    return std::hypot(dz, dx);
}

}  // namespace calc_geometry
