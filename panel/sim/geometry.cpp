// Element-level geometry of the lathe simulator: intersections, arc membership and side tests.
// These run for every element pair of every simulated step, so they avoid trigonometry: arc
// membership compares coordinates within half planes, side tests compare slopes or squared distances.
#include "panel/sim/geometry.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace sim {
namespace {

// Positive when v points to the left of u, that is, counter-clockwise from it: u = (1, 0), v = (0,
// 1) gives 1. The side tests and the signed distances below rest on this sign.
double Cross(const Point2& u, const Point2& v)
{
    return u.x * v.y - u.y * v.x;
}

double Dot(const Point2& u, const Point2& v)
{
    return u.x * v.x + u.y * v.y;
}

bool Within(double a, double b, double tolerance)
{
    return std::fabs(a - b) <= tolerance;
}

// Angle key of a vector for InSweepCCW: half 0 (upper) before half 1 (lower); inside the upper half
// a larger angle has a smaller x, inside the lower half a larger x.
struct SweepKey {
    int half;
    // Stands in for the angle only between vectors of one length: on a unit circle 60 degrees
    // gives -0.5 and 120 degrees gives 0.5, in the right order, but a longer vector would shift
    // its key.
    double along;
};

// A vector on the x axis belongs to both halves, so it takes the half of the point being tested.
// For q in the lower half, (1, 0) gets {1, 1}, the last key of the turn; for q in the upper half
// it gets {0, -1}, the first.
SweepKey KeyOf(const Point2& v, bool qUpper)
{
    bool upper;
    if (qUpper)
        upper = !(v.y < 0.0);  // y exactly 0 lies in q's half
    else
        upper = v.y > 0.0;
    return upper ? SweepKey{0, -v.x} : SweepKey{1, v.x};
}

bool KeyLess(const SweepKey& a, const SweepKey& b)
{
    return a.half < b.half || (a.half == b.half && a.along < b.along);
}

bool KeyLessEq(const SweepKey& a, const SweepKey& b)
{
    return !KeyLess(b, a);
}

}  // namespace

// The radius is taken as given and not checked against the distance of the ends from the centre.
// Side, tool, move and the other attributes keep their defaults, so a caller that needs them sets
// them afterwards.
E2 E2::Arc(int32_t arcKind, const Point2& from, const Point2& to, const Point2& centre, double radius)
{
    E2 e;
    e.kind = arcKind;
    e.start = from;
    e.end = to;
    e.data[0] = centre.x;
    e.data[1] = centre.y;
    e.data[2] = radius;
    return e;
}

void E2::Translate(double dx, double dy)
{
    start.x += dx;
    start.y += dy;
    end.x += dx;
    end.y += dy;
    // The centre is stored as an absolute point, so it has to move with the ends: the arc tests
    // subtract it from them.
    if (IsArc()) {
        data[0] += dx;
        data[1] += dy;
    }
}

// The side attribute stays, so left and right of the element change places in SideOfPoint, for
// arcs through the changed kind. Two calls restore the element.
void E2::Reverse()
{
    std::swap(start, end);
    if (kind == E2_CW)
        kind = E2_CCW;
    else if (kind == E2_CCW)
        kind = E2_CW;
    else if (kind == E2_LINE && origin == ORIGIN_THREAD) {
        std::swap(data[0], data[2]);
        std::swap(data[1], data[3]);
    }
}

double SafeHypot(double x, double y)
{
    if (x > kUndefinedCoordinate || y > kUndefinedCoordinate)
        return 0.0;
    return std::hypot(x, y);
}

double SafeAtan2(double y, double x)
{
    // Both signs of zero skip std::atan2 here; for x = -0.0 and y = 0 it would return pi instead
    // of 0.
    if (x != 0.0)
        return std::atan2(y, x);
    if (y == 0.0)
        return 0.0;
    return y < 0.0 ? -1.5707963267948966 : 1.5707963267948966;
}

double SegmentDistance(const Point2& p, const Point2& a, const Point2& b)
{
    const Point2 d = b - a, v = p - a;
    const double length2 = Dot(d, d);
    // The clamp turns the foot of the perpendicular into the nearer end when it falls outside the
    // segment. For p = (5, 4), a = (0, 0), b = (2, 0), t is 10 / 4 = 2.5, clamped to 1, so q = (2,
    // 0) and the distance is 5.
    const double t = length2 > 0.0 ? std::clamp(Dot(v, d) / length2, 0.0, 1.0) : 0.0;
    const Point2 q = a + d * t;
    return std::hypot(p.x - q.x, p.y - q.y);
}

bool CrossesRayFrom(const Point2& p, const Point2& a, const Point2& b)
{
    // The first condition must stay in front: it holds only when a.y and b.y differ, which keeps
    // the division from a zero divisor. An end exactly at the ray's height counts as below it, and
    // horizontal segments cross nothing.
    return (a.y > p.y) != (b.y > p.y) && p.x < a.x + (p.y - a.y) * (b.x - a.x) / (b.y - a.y);
}

namespace {

constexpr double kQuarterTurn = 1.5707963267948966;
constexpr double kTurn = 4.0 * kQuarterTurn;

}  // namespace

// A counter-clockwise arc from the top (pi/2) to direction 0 gets to = 2 pi, a sweep of 3/2 pi.
// The loops also run on equal angles, which is what makes the whole circle. Any kind but E2_CCW is
// treated as clockwise, so callers check IsArc first.
void ArcAngles(const E2& e, double& from, double& to)
{
    from = SafeAtan2(e.start.y - e.data[1], e.start.x - e.data[0]);
    to = SafeAtan2(e.end.y - e.data[1], e.end.x - e.data[0]);
    if (e.kind == E2_CCW) {
        while (to <= from)
            to += kTurn;
    } else {
        while (to >= from)
            to -= kTurn;
    }
}

// Counts crossings by parity. A whole counter-clockwise circle of radius 1 around p, starting at
// (1, 0), is cut at pi/2 and 3/2 pi: the first piece crosses at x = 1, the second at x = -1 behind
// p, the third lies at or below p's height. One crossing remains, so the result is true.
bool ElementCrossesRayFrom(const Point2& p, const E2& e)
{
    if (e.IsLine())
        return CrossesRayFrom(p, e.start, e.end);
    if (!e.IsArc())
        return false;
    // Pieces between the arc's ends and its top and bottom points, each in one half of the circle.
    const Point2 c = e.Centre();
    const double r = e.Radius();
    double from, to;
    ArcAngles(e, from, to);
    const double low = std::min(from, to), high = std::max(from, to);
    // A sweep of at most one turn has two top or bottom points inside it at most, rounding aside;
    // the limit on count in the loop keeps a slot free for the closing angle in any case.
    double angles[8];
    int count = 0;
    angles[count++] = low;
    // The first angle of the form pi/2 + n pi not below low: for low = 2 the quotient is about
    // 0.14, rounded up to 1, which gives 3/2 pi. One equal to low is passed over, since it would
    // make an empty piece.
    for (double a = std::ceil((low - kQuarterTurn) / (2 * kQuarterTurn)) * (2 * kQuarterTurn) + kQuarterTurn;
         a < high && count < 7; a += 2 * kQuarterTurn) {
        if (a > low)
            angles[count++] = a;
    }
    angles[count++] = high;
    bool crosses = false;
    for (int i = 0; i + 1 < count; ++i) {
        // The pieces' ends: the arc's own ends where they are one, else its top or bottom point.
        const auto at = [&](int k) {
            // The stored ends are used rather than points computed from the angles, so that
            // neighbours sharing an end compare the very same y with p.y. A rounding difference
            // could count a ray through the joint twice or not at all.
            if (k == 0)
                return from < to ? e.start : e.end;
            if (k == count - 1)
                return from < to ? e.end : e.start;
            return Point2(c.x, c.y + (std::sin(angles[k]) > 0.0 ? r : -r));
        };
        const Point2 a = at(i), b = at(i + 1);
        if ((a.y > p.y) == (b.y > p.y))
            continue;
        // Top and bottom points divide the pieces, so each lies wholly right or left of the
        // centre, and the cosine at its middle angle tells which root of the circle equation to
        // take.
        const double half = std::cos(0.5 * (angles[i] + angles[i + 1])) >= 0.0 ? 1.0 : -1.0;
        const double dy = p.y - c.y;
        // An end slightly off the circle can let dy exceed r; the maximum keeps the square root
        // from a negative argument.
        const double x = c.x + half * std::sqrt(std::max(0.0, r * r - dy * dy));
        if (p.x < x)
            crosses = !crosses;
    }
    return crosses;
}

Point2 NearestPointOn(const E2& e, const Point2& p)
{
    if (e.IsLine()) {
        const Point2 d = e.end - e.start;
        const double length2 = Dot(d, d);
        const double t = length2 > 0.0 ? std::clamp(Dot(p - e.start, d) / length2, 0.0, 1.0) : 0.0;
        return e.start + d * t;
    }
    if (!e.IsArc())
        return p;
    const Point2 c = e.Centre();
    const double r = e.Radius();
    const Point2 v = p - c;
    const double length = std::hypot(v.x, v.y);
    // A point at the centre has no direction to project along and goes on to the comparison of the
    // ends.
    if (length > 0.0) {
        // Scaled to the radius because InSweepCCW compares coordinates and needs vectors of equal
        // length.
        const Point2 onCircle = v * (r / length);
        // A clockwise arc covers the counter-clockwise sweep from its end to its start. Swapping
        // the ends instead of negating the result, as PointOnArc does, keeps the end points
        // included.
        const bool beside = e.kind == E2_CCW ? InSweepCCW(e.start - c, e.end - c, onCircle)
                                             : InSweepCCW(e.end - c, e.start - c, onCircle);
        if (beside)
            return c + onCircle;
    }
    const Point2 toStart = p - e.start, toEnd = p - e.end;
    return Dot(toStart, toStart) <= Dot(toEnd, toEnd) ? e.start : e.end;
}

double ElementDistance(const Point2& p, const E2& e)
{
    // Must come before the call: NearestPointOn returns p itself for other kinds, which would read
    // as distance 0.
    if (!e.IsLine() && !e.IsArc())
        return std::numeric_limits<double>::infinity();
    const Point2 q = NearestPointOn(e, p);
    return std::hypot(p.x - q.x, p.y - q.y);
}

// The outputs are written only when the result is true.
bool ElementMiddle(const E2& e, Point2& middle, Point2& left)
{
    if (e.IsLine()) {
        const Point2 d = e.end - e.start;
        const double length = std::hypot(d.x, d.y);
        if (!(length > 0.0))
            return false;
        middle = (e.start + e.end) * 0.5;
        // The direction turned by a quarter turn counter-clockwise: (2, 0) gives (0, 1).
        left = Point2(-d.y / length, d.x / length);
        return true;
    }
    if (!e.IsArc() || !(e.Radius() > 0.0))
        return false;
    double from, to;
    ArcAngles(e, from, to);
    // The plain mean works because ArcAngles has unwound the end. Counter-clockwise from 170 to
    // -170 degrees becomes 170 to 190, with the middle at 180; the raw angles would give 0, the
    // opposite side.
    const double a = 0.5 * (from + to);
    const Point2 radial(std::cos(a), std::sin(a));
    middle = e.Centre() + radial * e.Radius();
    // Left of a counter-clockwise arc is towards its centre, of a clockwise one away from it.
    left = e.kind == E2_CCW ? radial * -1.0 : radial;
    return true;
}

// Each test rejects p only when it lies beyond both corners, so a and b may come in any order.
bool PointInBox(const Point2& a, const Point2& b, const Point2& p)
{
    const double t = kPointTolerance;
    if (p.x < a.x - t && p.x < b.x - t)
        return false;
    if (p.x > a.x + t && p.x > b.x + t)
        return false;
    if (p.y < a.y - t && p.y < b.y - t)
        return false;
    if (p.y > a.y + t && p.y > b.y + t)
        return false;
    return true;
}

// Swaps when a comes after b. The tolerance applies to x alone; among equal x the y values are
// compared exactly.
void OrderPoints(Point2& a, Point2& b)
{
    const double t = kPointTolerance;
    if (a.x >= b.x - t && (std::fabs(a.x - b.x) > t || b.y < a.y))
        std::swap(a, b);
}

// Picks the earlier point in the order of OrderPoints and UpperPoint the later: of (1, 0) and (1,
// 3), this gives (1, 0), the other (1, 3).
void LowerPoint(const Point2& a, const Point2& b, Point2& out)
{
    const double t = kPointTolerance;
    out = (b.x - t <= a.x && (std::fabs(a.x - b.x) > t || b.y <= a.y)) ? b : a;
}

void UpperPoint(const Point2& a, const Point2& b, Point2& out)
{
    const double t = kPointTolerance;
    out = (a.x <= b.x + t && (std::fabs(a.x - b.x) > t || a.y <= b.y)) ? b : a;
}

bool InSweepCCW(const Point2& s, const Point2& e, const Point2& q)
{
    const bool qUpper = q.y >= 0.0;
    const SweepKey ks = KeyOf(s, qUpper);
    const SweepKey ke = KeyOf(e, qUpper);
    const SweepKey kq = qUpper ? SweepKey{0, -q.x} : SweepKey{1, q.x};
    // An exact comparison: with vectors of one length, the same half and the same x mean the same
    // direction.
    if (ks.half == ke.half && s.x == e.x)
        return true;  // start and end in one direction: the whole circle
    // Start before end is a plain interval of keys. Otherwise the sweep passes the positive x axis
    // and q need only lie after the start or before the end: from (0, -1) to (0, 1), q = (1, 0)
    // has key {0, -1}, which is not after the end's {0, 0}, so it is inside.
    if (KeyLessEq(ks, ke))
        return KeyLessEq(ks, kq) && KeyLessEq(kq, ke);
    // The sweep wraps through the positive x axis.
    return KeyLessEq(ks, kq) || KeyLessEq(kq, ke);
}

// Only the direction from the centre is tested, not the distance: p must already be known to lie
// on the circle, as the points from the intersection functions are.
bool PointOnArc(int kind, const Point2& start, const Point2& end, const Point2& centre, const Point2& p)
{
    const bool ccw = InSweepCCW(start - centre, end - centre, p - centre);
    if (kind == E2_CCW)
        return ccw;
    if (kind == E2_CW)
        return !ccw;  // the complement of the counter-clockwise sweep: the end points are left out
    return false;
}

// Outputs beyond the number of roots are left untouched.
int SolveQuadratic(double qa, double qb, double qc, double& t1, double& t2)
{
    if (qa == 0.0)
        return QUADRATIC_DEGENERATE;
    const double disc = qb * qb - 4.0 * qa * qc;
    if (disc < 0.0)
        return 0;
    if (disc == 0.0) {
        t1 = -qb / (2.0 * qa);
        return 1;
    }
    const double root = std::sqrt(disc);
    // With qa > 0 the larger root comes first: t^2 - 3t + 2 gives t1 = 2, t2 = 1.
    t1 = (root - qb) / (2.0 * qa);
    t2 = (-qb - root) / (2.0 * qa);
    return 2;
}

namespace {

// The stretch two parallel segments share, measured along the longer one: 0 when they are apart
// (farther than the tolerance from each other's line), 1 (p1) when they meet at a point,
// OVERLAP (p1 to p2) when they share a stretch. The points are ends of the segments.
int CollinearOverlap(const Point2& a0, const Point2& a1, const Point2& b0, const Point2& b1, Point2& p1, Point2& p2,
                     double tolerance = kPointTolerance)
{
    // The longer segment gives the direction, since the same error in an end turns it least.
    const bool alongA = Dot(a1 - a0, a1 - a0) >= Dot(b1 - b0, b1 - b0);
    const Point2 origin = alongA ? a0 : b0;
    Point2 u = alongA ? a1 - a0 : b1 - b0;
    const double length = std::sqrt(Dot(u, u));
    if (!(length > 0.0)) {
        p1 = a0;
        return 1;
    }
    // With u of unit length the cross products below are distances from the line and the dot
    // products positions along it, both in the units of the coordinates.
    u = u * (1.0 / length);
    // The test for parallel segments that meet measures against the first one's whole length: a
    // segment a micrometre long finds one 1e-4 mm away on its line. Here the distance decides.
    for (const Point2& p : {a0, a1, b0, b1}) {
        if (std::fabs(Cross(u, p - origin)) > tolerance)
            return 0;
    }
    const auto at = [&](const Point2& p) { return Dot(p - origin, u); };
    const Point2& aLow = at(a0) <= at(a1) ? a0 : a1;
    const Point2& aHigh = at(a0) <= at(a1) ? a1 : a0;
    const Point2& bLow = at(b0) <= at(b1) ? b0 : b1;
    const Point2& bHigh = at(b0) <= at(b1) ? b1 : b0;
    const Point2& low = at(aLow) >= at(bLow) ? aLow : bLow;
    const Point2& high = at(aHigh) <= at(bHigh) ? aHigh : bHigh;
    // Positions 0 to 10 and 7 to 12 share 7 to 10, a span of 3. A second segment from 10 to 12
    // gives 0, a touch at one point; from 11 to 12 it gives -1, which is apart.
    const double span = at(high) - at(low);
    if (span < -kPointTolerance)
        return 0;
    p1 = low;
    if (span <= kPointTolerance)
        return 1;
    p2 = high;
    return OVERLAP;
}

}  // namespace

int IntersectSegments(const Point2& a0, const Point2& a1, const Point2& b0, const Point2& b1, Point2& p1, Point2& p2)
{
    const Point2 d1 = a1 - a0;
    const Point2 d2 = b1 - b0;
    // b0 + t d2 lies on the carrier of a when (b0 + t d2 - a0) x d1 = 0.
    const double den = Cross(d2, d1);
    const double num = Cross(a0 - b0, d1);
    if (std::fabs(den) > kPointTolerance) {
        // For a from (0, 0) to (4, 0) and b from (1, -1) to (1, 3), den is -16 and num is -4, so t
        // = 0.25 and the crossing is (1, 0).
        const double t = num / den;
        if (t < 0.0 || t > 1.0)
            return 0;
        p1 = b0 + d2 * t;
        // The point is on the carrier of a already, so the box of a is enough to tell whether it
        // lies between its ends. It has been written to p1 even when the result is 0.
        return PointInBox(a0, a1, p1) ? 1 : 0;
    }
    if (std::fabs(num) >= kPointTolerance)
        return 0;  // parallel, apart
    // Collinear: the overlap runs from the later of the two first points to the earlier of the two
    // second points.
    Point2 as = a0, ae = a1, bs = b0, be = b1;
    // Both segments must run in the same point order before their ends are compared, as either may
    // be given backwards. From 0 to 5 and from 7 to 3 along x, the stretch becomes 3 to 5.
    OrderPoints(as, ae);
    OrderPoints(bs, be);
    UpperPoint(as, bs, p1);
    LowerPoint(ae, be, p2);
    // A second point that precedes the first means the segments are apart. Which coordinate
    // decides depends on the one in which the two points differ.
    const bool sameX = Within(p1.x, p2.x, kPointTolerance);
    const bool sameY = Within(p1.y, p2.y, kPointTolerance);
    int result;
    if (sameX && sameY)
        result = 1;
    else if (sameX)
        result = p2.y >= p1.y ? OVERLAP : 0;
    else if (sameY)
        result = p2.x >= p1.x ? OVERLAP : 0;
    else
        result = p2.x > p1.x ? OVERLAP : 0;
    // The point order compares x first, within the point tolerance: two segments almost along y
    // whose x drift by more than that over their length are ordered by x, against their run, and
    // the stretch found may reach beyond one of them; and a short segment passes the test for
    // segments on one line at a distance from the other. Such a stretch is taken along the
    // segments' own direction instead, where they are on one line.
    const auto onBoth = [&](const Point2& p) { return PointInBox(a0, a1, p) && PointInBox(b0, b1, p); };
    if (result == 0 || (onBoth(p1) && (result == 1 || onBoth(p2))))
        return result;
    return CollinearOverlap(a0, a1, b0, b1, p1, p2);
}

int IntersectSegmentsByDistance(const Point2& a0, const Point2& a1, const Point2& b0, const Point2& b1, Point2& p1,
                                Point2& p2, double along)
{
    const Point2 d1 = a1 - a0, d2 = b1 - b0;
    const double la = std::hypot(d1.x, d1.y), lb = std::hypot(d2.x, d2.y);
    // The distances below divide by both lengths, so a segment without length is left to
    // IntersectSegments.
    if (!(la > 0.0) || !(lb > 0.0))
        return IntersectSegments(a0, a1, b0, b1, p1, p2);
    const double t = kPointTolerance;
    // Signed distances of each segment's ends from the other's line.
    const double sa0 = Cross(d2, a0 - b0) / lb, sa1 = Cross(d2, a1 - b0) / lb;
    const double sb0 = Cross(d1, b0 - a0) / la, sb1 = Cross(d1, b1 - a0) / la;
    // Has to precede the crossing: for segments along each other the signed distances are all near
    // zero and their ratio would place the point arbitrarily.
    if ((std::fabs(sa0) <= along && std::fabs(sa1) <= along) || (std::fabs(sb0) <= along && std::fabs(sb1) <= along))
        return CollinearOverlap(a0, a1, b0, b1, p1, p2, along);
    // True when the two signed distances have opposite signs or one of them is within t of zero.
    const auto reaches = [t](double s0, double s1) { return (s0 <= t && s1 >= -t) || (s0 >= -t && s1 <= t); };
    if (!reaches(sa0, sa1) || !reaches(sb0, sb1))
        return 0;
    // The share of b at which its distance from a's line passes zero: -1 and 3 give 0.25. An end
    // accepted just short of the line would put the value outside 0 to 1, hence the clamp.
    const double u = sb0 != sb1 ? std::clamp(sb0 / (sb0 - sb1), 0.0, 1.0) : 0.0;
    p1 = b0 + d2 * u;
    // Guards against a crossing of the lines that lies beyond the ends of a.
    return SegmentDistance(p1, a0, a1) <= kElementTolerance ? 1 : 0;
}

int IntersectSegmentCircle(const Circle& c, const Point2& p, const Point2& q, Point2& p1, Point2& p2)
{
    // The band widens the segment by a fraction of its length, not by a fixed distance: 1e-10 of a
    // segment 100 long is 1e-8.
    constexpr double bandLow = -1e-10;
    constexpr double bandHigh = 1.0000000001;
    const Point2 d = q - p;
    const Point2 f = p - Point2(c.cx, c.cy);
    double t1 = 0.0, t2 = 0.0;
    // From |f + t d|^2 = r^2, with t running from 0 at p to 1 at q. As qa is a squared length, t1
    // is the larger root, so when both points remain, p1 is the one nearer to q.
    int n = SolveQuadratic(Dot(d, d), 2.0 * Dot(f, d), Dot(f, f) - c.r * c.r, t1, t2);
    auto inside = [](double t) { return t >= bandLow && t <= bandHigh; };
    if (n == QUADRATIC_DEGENERATE)
        return 0;  // a segment of zero length
    if (n == 2) {
        // The second root is judged first, before t1 may be overwritten by it. For the unit circle
        // and a segment from (-2, 0) to (0, 0) the roots are 1.5 and 0.5: t2 stays, t1 is replaced
        // by it, and one point, (-1, 0), is left.
        if (!inside(t2))
            n = 1;
        if (!inside(t1)) {
            t1 = t2;
            --n;
        }
    } else if (n == 1 && !inside(t1)) {
        n = 0;
    }
    if (n >= 1)
        p1 = p + d * t1;
    if (n == 2)
        p2 = p + d * t2;
    return n;
}

int IntersectCircles(const Circle& c1, const Circle& c2, Point2& p1, Point2& p2)
{
    const double dx = c2.cx - c1.cx;
    const double dy = c2.cy - c1.cy;
    double m, k;
    bool alongY;
    // Subtracting the two circle equations leaves a line through the crossings, y = k - m x
    // relative to the first centre. It needs a divisor dy; centres level with each other use the
    // vertical line x = k instead.
    if (std::fabs(dy) >= kPointTolerance) {
        m = dx / dy;
        k = (dx * dx + dy * dy + c1.r * c1.r - c2.r * c2.r) / (2.0 * dy);
        alongY = false;
    } else if (std::fabs(dx) >= kPointTolerance) {
        m = 0.0;
        k = (dx * dx + c1.r * c1.r - c2.r * c2.r) / (2.0 * dx);
        alongY = true;
    } else {
        // The radii are compared exactly, unlike the centres.
        return c1.r == c2.r ? OVERLAP : 0;  // same centre
    }
    double t1 = 0.0, t2 = 0.0;
    // The leading coefficient is at least 1, so the degenerate code cannot come back. With alongY
    // the unknown is the y offset: radii 5 and centres 6 apart along x give k = 3 and offsets 4
    // and -4.
    const int n = SolveQuadratic(m * m + 1.0, -2.0 * m * k, k * k - c1.r * c1.r, t1, t2);
    auto pointAt = [&](double t) {
        return alongY ? Point2(c1.cx + k, c1.cy + t) : Point2(c1.cx + t, c1.cy + k - t * m);
    };
    if (n >= 1)
        p1 = pointAt(t1);
    if (n == 2)
        p2 = pointAt(t2);
    return n;
}

int FilterArcPoints(int n, int kind, const Point2& start, const Point2& end, const Point2& centre, Point2& p1,
                    Point2& p2)
{
    if (n == 1)
        return PointOnArc(kind, start, end, centre, p1) ? 1 : 0;
    // OVERLAP also ends here as 0, so coincident circles must be handled before this call.
    if (n != 2)
        return 0;
    // p2 has to be tested before p1, which takes its value when p1 itself is off the arc. If both
    // are off, count goes from 1 to 0.
    int count = PointOnArc(kind, start, end, centre, p2) ? 2 : 1;
    if (!PointOnArc(kind, start, end, centre, p1)) {
        p1 = p2;
        --count;
    }
    return count;
}

// p1 to p2 must run in the sense of kind. For a counter-clockwise arc from 0 to 90 degrees and
// another from 45 to 135, the start is not on the other arc but the end is, so p2 becomes the 90
// degree point and the stretch is 45 to 90.
int ClipCoincidentArcs(int kind, const Point2& start, const Point2& end, const Point2& centre, Point2& p1, Point2& p2)
{
    if (PointOnArc(kind, p1, p2, centre, start))
        p1 = start;
    if (PointOnArc(kind, p1, p2, centre, end))
        p2 = end;
    if (!PointOnArc(kind, start, end, centre, p1) && !PointOnArc(kind, start, end, centre, p2))
        return 0;
    return (p1.x == p2.x && p1.y == p2.y) ? 1 : OVERLAP;
}

int IntersectElements(const E2& a, const E2& b, Point2& p1, Point2& p2)
{
    if (a.IsLine() && b.IsLine())
        return IntersectSegments(a.start, a.end, b.start, b.end, p1, p2);
    if (a.IsLine() && b.IsArc()) {
        const int n = IntersectSegmentCircle(b.GetCircle(), a.start, a.end, p1, p2);
        return n == 0 ? 0 : FilterArcPoints(n, b.kind, b.start, b.end, b.Centre(), p1, p2);
    }
    if (a.IsArc() && b.IsLine()) {
        const int n = IntersectSegmentCircle(a.GetCircle(), b.start, b.end, p1, p2);
        return n == 0 ? 0 : FilterArcPoints(n, a.kind, a.start, a.end, a.Centre(), p1, p2);
    }
    if (a.IsArc() && b.IsArc()) {
        int n = IntersectCircles(a.GetCircle(), b.GetCircle(), p1, p2);
        if (n == 0)
            return 0;
        if (n == OVERLAP) {
            // Arcs of opposite sense have b's ends exchanged, so that the stretch passed on runs
            // the way a does.
            if (a.kind == b.kind) {
                p1 = b.start;
                p2 = b.end;
            } else {
                p1 = b.end;
                p2 = b.start;
            }
            return ClipCoincidentArcs(a.kind, a.start, a.end, a.Centre(), p1, p2);
        }
        // The second filter takes the count left by the first, and both keep the points packed to
        // the front, so a point survives only when it lies on both arcs.
        n = FilterArcPoints(n, a.kind, a.start, a.end, a.Centre(), p1, p2);
        return FilterArcPoints(n, b.kind, b.start, b.end, b.Centre(), p1, p2);
    }
    return 0;
}

int SideOfPoint(const E2& e, const Point2& p)
{
    const double t = kElementTolerance;
    if (e.IsLine()) {
        Point2 d = e.end - e.start;
        // Turning the direction round exchanges left and right for side 2.
        if (e.side == 2)
            d = d * -1.0;
        const Point2 v = p - e.start;
        const bool slopeY = std::fabs(d.y) > t;
        const bool slopeX = std::fabs(d.x) > t;
        if (slopeY && slopeX) {
            // Both quotients are the fraction of d reached by v, and they agree on the line: d =
            // (2, 4), v = (1, 2) gives 0.5 twice. With v = (1, 3) they are 0.75 and 0.5, and the
            // cross product 2 says left. The tolerance therefore bounds a fraction, not a
            // distance. Points beyond the ends count as on it too.
            if (std::fabs(v.y / d.y - v.x / d.x) <= t)
                return SIDE_ON;
        } else if (slopeY) {
            if (std::fabs(v.x) <= t)
                return SIDE_ON;
        } else if (std::fabs(v.y) <= t) {
            return SIDE_ON;
        }
        return Cross(d, v) > 0.0 ? SIDE_LEFT : SIDE_RIGHT;
    }
    if (e.IsArc()) {
        const Point2 v = p - e.Centre();
        const double dist2 = Dot(v, v);
        const double r2 = e.Radius() * e.Radius();
        // The tolerance applies to squared distances, so the band in distance is about t / (2 r):
        // 1e-11 for a radius of 50.
        if (std::fabs(dist2 - r2) <= t)
            return SIDE_ON;
        // The inside of a clockwise arc is on its right; a counter-clockwise one with side 2 is
        // mirrored to the same answer.
        if ((e.kind == E2_CW && e.side == 1) || (e.kind == E2_CCW && e.side == 2))
            return dist2 <= r2 ? SIDE_RIGHT : SIDE_LEFT;
        if ((e.kind == E2_CW && e.side == 2) || (e.kind == E2_CCW && e.side == 1))
            return dist2 >= r2 ? SIDE_RIGHT : SIDE_LEFT;
    }
    return SIDE_RIGHT;
}

int SideOfElement(const E2& a, const E2& b)
{
    const double t = kElementTolerance;
    const bool sameOrder = b.start.Equals(a.start, t) && b.end.Equals(a.end, t);
    const bool reverseOrder = b.start.Equals(a.end, t) && b.end.Equals(a.start, t);
    // With both ends shared, the end points would only be found on a, so the shape between them
    // has to decide.
    if (sameOrder || reverseOrder) {
        if (!b.IsArc()) {
            if (a.IsLine() && sameOrder)
                return SIDE_ON;
            return SideOfPoint(a, (b.start + b.end) * 0.5);
        }
        if (a.IsLine() && a.side == 1)
            return SIDE_LEFT;
        if ((a.kind == E2_CW && a.side == 1) || (a.kind == E2_CCW && a.side == 2))
            return b.Radius() < a.Radius() ? SIDE_LEFT : SIDE_RIGHT;
        return SIDE_RIGHT;
    }
    // The shared start would test as on the carrier and tell nothing; the other end gives the
    // side.
    if (b.start.Equals(a.start, t) || b.start.Equals(a.end, t))
        return SideOfPoint(a, b.end);
    const int s = SideOfPoint(a, b.start);
    const int e = SideOfPoint(a, b.end);
    // Left wins: an element with either end on the left is left. An end on the carrier yields to
    // the other one, and SIDE_ON remains only when both are on it.
    if (s == SIDE_RIGHT)
        return e == SIDE_LEFT ? SIDE_LEFT : SIDE_RIGHT;
    if (s == SIDE_ON)
        return e;
    return SIDE_LEFT;
}

bool SameCarrier(const E2& a, const E2& b)
{
    // A merged element has room for one set of these attributes, so a difference in any of them
    // keeps the two apart.
    if (a.kind != b.kind || a.side != b.side || a.tool != b.tool || a.move != b.move)
        return false;
    const double t = kElementTolerance;
    // Lines are compared by direction alone, not by offset: two parallel lines at a distance also
    // pass. The answer means one carrier only for lines that touch.
    if (a.IsLine()) {
        const Point2 d1 = a.end - a.start;
        const Point2 d2 = b.end - b.start;
        auto degenerate = [t](const Point2& d) { return std::fabs(d.x) <= t && std::fabs(d.y) <= t; };
        // A line this short has no usable direction and is accepted with any neighbour.
        if (degenerate(d1) || degenerate(d2))
            return true;
        if (std::fabs(d1.x) > t && std::fabs(d2.x) > t)
            return std::fabs(d1.y / d1.x - d2.y / d2.x) <= t;
        // At this point at least one line is nearly vertical, so a nearly horizontal one cannot be
        // parallel to it. Past this test both y extents are safe divisors, and the inverse slope
        // handles vertical lines.
        if (std::fabs(d1.y) <= t || std::fabs(d2.y) <= t)
            return false;
        return std::fabs(d1.x / d1.y - d2.x / d2.y) <= t;
    }
    // Centre and radius must match exactly, as they do in pieces that carry copies of the same
    // data; arcs equal only to within rounding stay separate.
    if (a.IsArc())
        return a.data[0] == b.data[0] && a.data[1] == b.data[1] && a.data[2] == b.data[2];
    return true;
}

}  // namespace sim
