// The check of a clip's result: chain, crossings, where its new corners lie, and the area it lost.
// Only elements near the removal area can have changed, so only they are tested against the rest.
#include "panel/sim/clip_check.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "panel/sim/contour_index.h"
#include "panel/sim/stock_report.h"

namespace sim {
namespace {

// Elements this short round a corner are slivers the clip leaves, not the corner's sides.
constexpr double kSliverReach = 1e-7;
// What the check takes as one point: ten element tolerances. The clip leaves slivers and corners
// of a nanometre (a crossing found once on each of two elements, a corner of the area met a
// nanometre off); they are no fault.
constexpr double kSlack = 1e-8;

double Cross(const Point2& u, const Point2& v)
{
    return u.x * v.y - u.y * v.x;
}

double Distance(const Point2& a, const Point2& b)
{
    return std::hypot(a.x - b.x, a.y - b.y);
}

bool Chained(const ClippedStretch& s)
{
    const Contour& c = s.after;
    const int n = c.GetItemsInContainer();
    if (n == 0 || (s.closed && n < 2))
        return false;
    for (int i = 0; i + 1 < n; ++i) {
        if (!c[i].end.Equals(c[i + 1].start, kElementTolerance))
            return false;
    }
    if (s.closed)
        return c[n - 1].end.Equals(c[0].start, kElementTolerance);
    // The stretch is spliced back between the elements it began and ended beside.
    const int m = s.before.GetItemsInContainer();
    return m > 0 && c[0].start == s.before[0].start && c[n - 1].end == s.before[m - 1].end;
}

// The stretch lost at least nothing and at most the area, within what joining neighbours on one
// carrier moves (a slope within the element tolerance over the stretch's extent) and the rounding
// of the areas' sums (a few units of the last place of each product of coordinates).
bool AreaKept(const ClippedStretch& s, const Contour& area)
{
    const double lost = ContourArea(s.before) - ContourArea(s.after);
    Box2 box = ContourBox(s.before);
    box.Add(ContourBox(area));
    const double extent = std::max(box.hi.x - box.lo.x, box.hi.y - box.lo.y);
    const double magnitude = std::max({std::fabs(box.lo.x), std::fabs(box.lo.y), std::fabs(box.hi.x), std::fabs(box.hi.y)});
    const int terms = s.before.GetItemsInContainer() + s.after.GetItemsInContainer() + area.GetItemsInContainer();
    const double slack = kElementTolerance * extent * extent + 1e-15 * magnitude * magnitude * terms;
    if (!(lost >= -slack))
        return false;
    return s.parted || lost <= std::fabs(ContourArea(area)) + slack;
}

// Two elements that are no neighbours cross away from their ends, or run along each other the same
// way (the chain goes round twice there). Two that run back along each other are a spike or a slot
// thinner than the tolerances, which the clip may leave.
bool Meet(const E2& a, const E2& b)
{
    if (!ElementBox(a).Widened(kSlack).Meets(ElementBox(b)))
        return false;
    Point2 p1, p2;
    // Lines by their distances: elements a few micrometres long pass the plain test for parallel
    // lines at any angle.
    const int n = a.IsLine() && b.IsLine() ? IntersectSegmentsByDistance(a.start, a.end, b.start, b.end, p1, p2)
                                           : IntersectElements(a, b, p1, p2);
    if (n == OVERLAP) {
        const Point2 u = a.end - a.start, w = b.end - b.start;
        return !p1.Equals(p2, kSlack) && a.IsLine() && b.IsLine() && u.x * w.x + u.y * w.y > 0.0;
    }
    const auto awayFromEnds = [&](const Point2& p) {
        for (const Point2& end : {a.start, a.end, b.start, b.end}) {
            if (p.Equals(end, kSlack))
                return false;
        }
        return true;
    };
    return (n >= 1 && awayFromEnds(p1)) || (n == 2 && awayFromEnds(p2));
}

bool Neighbours(int i, int j, int n, bool closed)
{
    const int gap = std::abs(i - j);
    return gap == 1 || (closed && gap == n - 1);
}

bool NoCrossing(const ClippedStretch& s, const Box2& near)
{
    const Contour& c = s.after;
    const int n = c.GetItemsInContainer();
    for (int i = 0; i < n; ++i) {
        if (!ElementBox(c[i]).Meets(near))
            continue;
        for (int j = 0; j < n; ++j) {
            if (j == i || Neighbours(i, j, n, s.closed) || (j < i && ElementBox(c[j]).Meets(near)))
                continue;  // the pair of two near elements is tested once
            if (Meet(c[i], c[j]))
                return false;
        }
    }
    return true;
}

enum class Place { Inside, Outside, Unknown };

// The element index k wrapped round a closed chain; -1 past an open chain's ends.
int Wrap(int k, int n, bool closed)
{
    if (closed)
        return (k % n + n) % n;
    return k >= 0 && k < n ? k : -1;
}

// Where v lies with respect to the material `chain` bounds, seen from the chain's point b nearest to
// it (at distance d, on element k): nothing of the chain lies between them. Beside an element the
// element's side decides; at a corner the directions in which the chain arrives and leaves, each
// taken to the first corner beyond the slivers at the tolerances round it (or d / 2 away, nearer).
Place PlaceFrom(const Contour& chain, bool closed, int k, const Point2& b, const Point2& v, double d)
{
    const int n = chain.GetItemsInContainer();
    const E2& e = chain[k];
    const bool atStart = b.Equals(e.start, kSlack), atEnd = b.Equals(e.end, kSlack);
    if (!atStart && !atEnd) {
        if (e.IsArc()) {
            const Point2 r = v - e.Centre();
            const bool withinCircle = r.x * r.x + r.y * r.y < e.Radius() * e.Radius();
            return withinCircle == (e.kind == E2_CCW) ? Place::Inside : Place::Outside;
        }
        return Cross(e.end - e.start, v - b) > 0.0 ? Place::Inside : Place::Outside;
    }
    const int leaving = Wrap(atEnd ? k + 1 : k, n, closed);
    const int arriving = leaving < 0 ? -1 : Wrap(leaving - 1, n, closed);
    if (leaving < 0 || arriving < 0)
        return Place::Unknown;  // the open stretch's own end: the rest of the stock goes on there
    const Point2 corner = chain[leaving].start;
    const double far = std::min(0.5 * d, kSliverReach);
    Point2 out = chain[leaving].end, in = chain[arriving].start;
    for (int step = 0, i = leaving; step < n && Distance(out, corner) < far; ++step) {
        i = Wrap(i + 1, n, closed);
        if (i < 0)
            break;
        out = chain[i].end;
    }
    for (int step = 0, i = arriving; step < n && Distance(in, corner) < far; ++step) {
        i = Wrap(i - 1, n, closed);
        if (i < 0)
            break;
        in = chain[i].start;
    }
    const Point2 u = corner - in, w = out - corner, q = v - corner;
    if ((u.x == 0.0 && u.y == 0.0) || (w.x == 0.0 && w.y == 0.0))
        return Place::Unknown;
    const bool leftIn = Cross(u, q) > 0.0, leftOut = Cross(w, q) > 0.0;
    const bool convex = Cross(u, w) >= 0.0;
    return (convex ? leftIn && leftOut : leftIn || leftOut) ? Place::Inside : Place::Outside;
}

// The point nearest to v of the stretch's lines where they lie within the convex area of lines
// (each line cut to the area's half planes): on element k. False when no line lies within it.
bool NearestWithinArea(const Contour& chain, const Contour& area, const Point2& v, int& k, Point2& b)
{
    double nearest = std::numeric_limits<double>::infinity();
    for (int i = 0; i < chain.GetItemsInContainer(); ++i) {
        const E2& e = chain[i];
        if (!e.IsLine())
            continue;
        const Point2 d = e.end - e.start;
        double t0 = 0.0, t1 = 1.0;
        for (const E2& edge : area) {
            if (!edge.IsLine())
                return false;
            const Point2 along = edge.end - edge.start;
            const double at = Cross(along, e.start - edge.start), rate = Cross(along, d);
            if (rate > 0.0)
                t0 = std::max(t0, -at / rate);
            else if (rate < 0.0)
                t1 = std::min(t1, -at / rate);
            else if (at < 0.0)
                t1 = -1.0;  // parallel to the edge, beyond it
        }
        if (!(t0 <= t1))
            continue;
        const Point2 from = e.start + d * t0, to = e.start + d * t1;
        const Point2 q = NearestPointOn(E2(from.x, from.y, to.x, to.y), v);
        if (Distance(q, v) < nearest) {
            nearest = Distance(q, v);
            k = i;
            b = q;
        }
    }
    return nearest < std::numeric_limits<double>::infinity();
}

// Where v, within the area, lies with respect to an open stretch whose point nearest to it lies
// outside the area (the rest of the stock may lie between them): seen from the nearest point of the
// stretch within the area, counting the elements the segment to it crosses. Not told where an
// element runs along the segment or ends on it.
Place PlaceWithinArea(const Contour& chain, const Contour& area, const Point2& v)
{
    int k = -1;
    Point2 b;
    if (!NearestWithinArea(chain, area, v, k, b) || !(Distance(b, v) > kSlack))
        return Place::Unknown;
    const E2 segment(v.x, v.y, b.x, b.y);
    bool flipped = false;
    for (int i = 0; i < chain.GetItemsInContainer(); ++i) {
        Point2 p1, p2;
        const int n = chain[i].IsLine() ? IntersectSegmentsByDistance(segment.start, segment.end, chain[i].start, chain[i].end, p1, p2)
                                        : IntersectElements(segment, chain[i], p1, p2);
        if (n == 0)
            continue;
        if (n == OVERLAP || n == 2)
            return Place::Unknown;
        if (p1.Equals(b, kSlack))
            continue;  // where the segment arrives
        if (p1.Equals(chain[i].start, kSlack) || p1.Equals(chain[i].end, kSlack))
            return Place::Unknown;  // through a corner of the stretch
        flipped = !flipped;
    }
    const Place from = PlaceFrom(chain, false, k, b, v, Distance(b, v));
    if (from == Place::Unknown || !flipped)
        return from;
    return from == Place::Inside ? Place::Outside : Place::Inside;
}

// Every corner of the result near the area lies on the stretch as it was or within its material.
// The segment from a corner to the nearest point of a closed stretch crosses no element of it; to
// that of an open one, none of the rest of the stock either when the point lies within the clip's
// reach of the area (all of the stock the area reaches is in the stretch); elsewhere the corner is
// seen from the stretch where it lies in the area.
bool CornersInMaterial(const ClippedStretch& s, const Contour& area, const Box2& near)
{
    const Contour& before = s.before;
    const int m = before.GetItemsInContainer();
    for (const E2& e : s.after) {
        const Point2 v = e.start;
        if (!near.Widened(kSlack).Meets(Box2{v, v}))
            continue;
        int k = -1;
        Point2 b;
        double d = std::numeric_limits<double>::infinity();
        for (int i = 0; i < m && d > kSlack; ++i) {
            const Point2 q = NearestPointOn(before[i], v);
            const double di = Distance(q, v);
            if (di < d) {
                d = di;
                k = i;
                b = q;
            }
        }
        if (k < 0 || !(d > kSlack))
            continue;  // on the stretch as it was (or no number to tell)
        const bool seen = s.closed || WithinContour(area, b) || ContourDistance(area, b) <= kClipReach;
        const Place place = seen ? PlaceFrom(before, s.closed, k, b, v, d) : PlaceWithinArea(before, area, v);
        if (place == Place::Outside)
            return false;
    }
    return true;
}

}  // namespace

bool ClipResultSound(const ClippedStretch& stretch, const Contour& area)
{
    if (!Chained(stretch) || !AreaKept(stretch, area))
        return false;
    const Box2 near = ContourBox(area).Widened(kClipReach);
    return NoCrossing(stretch, near) && CornersInMaterial(stretch, area, near);
}

}  // namespace sim
