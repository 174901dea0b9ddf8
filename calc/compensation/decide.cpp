// Stage 4 of the construction: the verdict. The contour is refused (4511) when, and only when, some
// point of it stays more than kFollowTolerance from every position of the nose along the kept path,
// unless that point lies within the fillet the nose's own roundness leaves in a concave corner: a
// stretch no position reaches, between points where the nose rests on the contour (or on an edge
// it rolls over, on one side at most), that turns towards the air by less than a half turn and
// lies no farther from the corner of the nose's tangents at its two ends than their tangent length.
#include <algorithm>
#include <cmath>
#include <limits>
#include <tuple>
#include <numbers>
#include <optional>

#include <boost/iterator/function_output_iterator.hpp>

#include "calc/compensation/box_tree.h"
#include "calc/compensation/stages.h"
#include "calc/compensation/tolerances.h"

namespace calc_comp {

namespace {


constexpr double kPi = std::numbers::pi;

// The point of a piece nearest to p.
Point NearestOn(const Piece& piece, Point p)
{
    if (!piece.arc) {
        const Point d{piece.end.z - piece.start.z, piece.end.x - piece.start.x};
        const double l2 = d.z * d.z + d.x * d.x;
        if (l2 <= 0)
            return piece.start;
        const double t = std::clamp(((p.z - piece.start.z) * d.z + (p.x - piece.start.x) * d.x) / l2, 0.0, 1.0);
        return Along(piece.start, d, t);
    }
    const Point sub = SubPiece(piece, FractionOf(piece, p), 1).start;
    // FractionOf clamps to the nearer end of the arc's sweep only by angle: compare with the ends.
    Point best = sub;
    for (Point q : {piece.start, piece.end})
        if (Dist(q, p) < Dist(best, p))
            best = q;
    return best;
}

constexpr double kUnbounded = std::numeric_limits<double>::infinity();

// Closed intervals of positions along a line.
using Intervals = std::vector<std::pair<double, double>>;

// The positions t of the line origin + t d (d a unit vector) within R of q: [lo, hi]. False
// where it misses the disc.
bool ReachOfPoint(Point origin, Point d, Point q, double R, double& lo, double& hi)
{
    const Point w{origin.z - q.z, origin.x - q.x};
    const double b = d.z * w.z + d.x * w.x;
    const double c = w.z * w.z + w.x * w.x - R * R;
    const double disc = b * b - c;
    if (disc < 0)
        return false;
    const double root = std::sqrt(disc);
    lo = -b - root;
    hi = -b + root;
    return true;
}

// The positions t where a + b t >= 0: [lo, hi], unbounded on one side (or both, or empty: false).
bool AtLeastZero(double a, double b, double& lo, double& hi)
{
    lo = -kUnbounded;
    hi = kUnbounded;
    if (b > 0)
        lo = -a / b;
    else if (b < 0)
        hi = -a / b;
    else
        return a >= 0;
    return true;
}

// The positions t of the line origin + t d (d a unit vector) within R of the segment: an
// interval, the line's meeting with the segment's capsule. False where it misses it.
bool ReachOfSegment(Point origin, Point d, const Piece& segment, double R, double& lo, double& hi)
{
    lo = 1e300;
    hi = -1e300;
    const auto disk = [&](Point q) {
        double a = 0, b = 0;
        if (ReachOfPoint(origin, d, q, R, a, b)) {
            lo = std::min(lo, a);
            hi = std::max(hi, b);
        }
    };
    disk(segment.start);
    disk(segment.end);
    const double l = std::sqrt((segment.end.z - segment.start.z) * (segment.end.z - segment.start.z) +
                               (segment.end.x - segment.start.x) * (segment.end.x - segment.start.x));
    if (l > 0) {
        const Point u{(segment.end.z - segment.start.z) / l, (segment.end.x - segment.start.x) / l};
        const Point w{origin.z - segment.start.z, origin.x - segment.start.x};
        double a = -1e300, b = 1e300;
        // a0 + a1 t within [from, to]
        const auto clip = [&](double a0, double a1, double from, double to) {
            if (std::fabs(a1) < 1e-15) {
                if (a0 < from || a0 > to) {
                    a = 1;
                    b = 0;
                }
                return;
            }
            double t1 = (from - a0) / a1, t2 = (to - a0) / a1;
            if (t1 > t2)
                std::swap(t1, t2);
            a = std::max(a, t1);
            b = std::min(b, t2);
        };
        clip(w.z * u.z + w.x * u.x, d.z * u.z + d.x * u.x, 0, l);
        clip(w.z * u.x - w.x * u.z, d.z * u.x - d.x * u.z, -R, R);
        if (a <= b) {
            lo = std::min(lo, a);
            hi = std::max(hi, b);
        }
    }
    return lo <= hi;
}

// The positions t of the line origin + t d (d a unit vector) within R of the arc (as
// calc_clearance::Distance measures it: radially within its sweep, else from its nearer end),
// appended to out: the line's meeting with the ring of half-width R about the arc's circle, taken
// within the wedge of its sweep, and with the discs about its ends.
void ReachOfArc(Point origin, Point d, const Piece& arc, double R, Intervals& out)
{
    double lo = 0, hi = 0;
    for (Point q : {arc.start, arc.end})
        if (ReachOfPoint(origin, d, q, R, lo, hi))
            out.push_back({lo, hi});
    double outerLo = 0, outerHi = 0;
    if (!ReachOfPoint(origin, d, arc.centre, arc.radius + R, outerLo, outerHi))
        return;
    Intervals ring;
    double innerLo = 0, innerHi = 0;
    if (arc.radius > R && ReachOfPoint(origin, d, arc.centre, arc.radius - R, innerLo, innerHi))
        ring = {{outerLo, innerLo}, {innerHi, outerHi}};
    else
        ring = {{outerLo, outerHi}};
    Intervals wedge;
    if (arc.sweep >= 2 * kPi) {
        wedge = {{-kUnbounded, kUnbounded}};
    } else {
        // Within the sweep: on the arc's side of the radius to its start and of that to its end,
        // both for a sweep up to a half turn, either for more.
        const double endAngle = arc.startAngle + arc.sense * arc.sweep;
        const Point us{std::cos(arc.startAngle), std::sin(arc.startAngle)};
        const Point ue{std::cos(endAngle), std::sin(endAngle)};
        const Point w{origin.z - arc.centre.z, origin.x - arc.centre.x};
        const double sense = arc.sense;
        double lo1 = 0, hi1 = 0, lo2 = 0, hi2 = 0;
        const bool h1 = AtLeastZero(sense * (us.z * w.x - us.x * w.z), sense * (us.z * d.x - us.x * d.z), lo1, hi1);
        const bool h2 = AtLeastZero(sense * (w.z * ue.x - w.x * ue.z), sense * (d.z * ue.x - d.x * ue.z), lo2, hi2);
        if (arc.sweep <= kPi) {
            if (h1 && h2 && std::max(lo1, lo2) <= std::min(hi1, hi2))
                wedge.push_back({std::max(lo1, lo2), std::min(hi1, hi2)});
        } else {
            if (h1)
                wedge.push_back({lo1, hi1});
            if (h2)
                wedge.push_back({lo2, hi2});
        }
    }
    for (const auto& r : ring)
        for (const auto& w : wedge)
            if (std::max(r.first, w.first) <= std::min(r.second, w.second))
                out.push_back({std::max(r.first, w.first), std::min(r.second, w.second)});
}

// The part of the sorted, joined intervals a outside those of b (sorted, joined): the closure.
// (result: a list to work in, its memory kept from one call to the next.)
void Without(Intervals& a, const Intervals& b, Intervals& result)
{
    result.clear();
    for (auto [lo, hi] : a) {
        for (const auto& cut : b) {
            if (cut.second < lo || cut.first > hi)
                continue;
            if (cut.first > lo)
                result.push_back({lo, cut.first});
            lo = std::max(lo, cut.second);
        }
        if (lo < hi)
            result.push_back({lo, hi});
    }
    a.swap(result);
}

// One judged point of the contour, or (span) the end of a straight stretch judged whole (a contour
// of a few thousand elements with arcs judges some 10^5 of them: they are kept small).
struct Sample {
    Point at;           // (its element's direction there: tangentOf in Decide)
    double turn = 0;    // how far the contour has turned towards the air from its start, radians
    int element = 0;
    bool vertex : 1 = false;   // an end of its element
    bool atStart : 1 = false;  // its element's start, the element before it ending there (awayOf)
    bool atEnd : 1 = false;    // its element's end, the element after it starting there (awayOf)
    bool reached : 1 = false;
    bool exempt : 1 = false;  // within the fillet of a concave corner of its element
    bool filleted : 1 = false;  // the same, that corner leaving a fillet (not a corner's own point only)
    bool span : 1 = false;  // on a straight, the points between the sample before and this one are not reached either
};

// The samples' memory, kept from one contour to the next on this thread up to this many samples:
// fresh pages for every contour cost more than judging its points.
constexpr std::size_t kKeptSamples = std::size_t{1} << 18;

struct SampleMemory {
    std::vector<Sample> samples;
    static std::vector<Sample>& Spare()
    {
        thread_local std::vector<Sample> spare;
        return spare;
    }
    SampleMemory() : samples(std::move(Spare())) { samples.clear(); }
    ~SampleMemory()
    {
        if (samples.capacity() <= kKeptSamples)
            Spare() = std::move(samples);
    }
    SampleMemory(const SampleMemory&) = delete;
    SampleMemory& operator=(const SampleMemory&) = delete;
};

Point TangentOf(const Element& e, Point p)
{
    if (!e.arc) {
        const double l = Dist(e.start, e.end);
        return l > 0 ? Point{(e.end.z - e.start.z) / l, (e.end.x - e.start.x) / l} : Point{1, 0};
    }
    const double a = calc_clearance::AngleAbout(e.centre, p);
    return {-e.sense * std::sin(a), e.sense * std::cos(a)};
}

Point PointAt(const Element& e, double t)
{
    if (!e.arc) {
        const double l = Dist(e.start, e.end);
        return l > 0 ? Along(e.start, {(e.end.z - e.start.z) / l, (e.end.x - e.start.x) / l}, t) : e.start;
    }
    const double a = calc_clearance::AngleAbout(e.centre, e.start) + e.sense * t;
    return {e.centre.z + e.radius * std::cos(a), e.centre.x + e.radius * std::sin(a)};
}

// Dist(a, b) <= bound, exactly, but with the distance worked out only where the sum of squares
// lies too near the bound's square to tell (hypot is within an ulp; the squares within a few).
bool WithinOf(Point a, Point b, double bound)
{
    const double dz = a.z - b.z, dx = a.x - b.x;
    if (std::fabs(dz) > bound || std::fabs(dx) > bound)
        return false;
    if (!(bound > kSquaresFloor))
        return Dist(a, b) <= bound;
    const double squares = dz * dz + dx * dx, bound2 = bound * bound;
    if (squares < bound2 * (1 - kSquaresMargin))
        return true;
    if (squares > bound2 * (1 + kSquaresMargin))
        return false;
    return Dist(a, b) <= bound;
}

// Dist(a, b) > bound, exactly, the same way.
bool BeyondOf(Point a, Point b, double bound)
{
    const double dz = a.z - b.z, dx = a.x - b.x;
    if (std::fabs(dz) > bound || std::fabs(dx) > bound)
        return true;
    if (!(bound > kSquaresFloor))
        return Dist(a, b) > bound;
    const double squares = dz * dz + dx * dx, bound2 = bound * bound;
    if (squares < bound2 * (1 - kSquaresMargin))
        return false;
    if (squares > bound2 * (1 + kSquaresMargin))
        return true;
    return Dist(a, b) > bound;
}

// Closed intervals sorted by their starts, joined where they overlap or touch: a point lies in the
// result exactly where it lies in one of them.
void JoinSorted(std::vector<std::pair<double, double>>& intervals)
{
    std::size_t kept = 0;
    for (std::size_t k = 0; k < intervals.size(); ++k) {
        if (kept > 0 && intervals[k].first <= intervals[kept - 1].second)
            intervals[kept - 1].second = std::max(intervals[kept - 1].second, intervals[k].second);
        else
            intervals[kept++] = intervals[k];
    }
    intervals.resize(kept);
}

// Whether t lies in one of the joined intervals, asked for t in growing order: next is where the
// last look-up left off.
bool InJoined(const std::vector<std::pair<double, double>>& joined, std::size_t& next, double t)
{
    while (next < joined.size() && joined[next].second < t)
        ++next;
    return next < joined.size() && joined[next].first <= t;
}

Point AirNormal(Point t, int side)
{
    return side == 41 ? Point{-t.x, t.z} : Point{t.x, -t.z};
}

// Along the line origin + s t (t a unit vector, the air on `side`), where the disc of radius r
// tangent to the line at origin + s t passes through `edge`: the first such s along the travel
// (first) or the last. None where no disc tangent to the line reaches the edge.
std::optional<double> TangentDiscThrough(Point origin, Point t, int side, double r, Point edge, bool first)
{
    const Point normal = AirNormal(t, side);
    const Point w{origin.z + r * normal.z - edge.z, origin.x + r * normal.x - edge.x};
    const double b = w.z * t.z + w.x * t.x;
    const double disc = b * b - (w.z * w.z + w.x * w.x - r * r);
    if (disc < 0)
        return std::nullopt;
    return first ? -b - std::sqrt(disc) : -b + std::sqrt(disc);
}

// The fillet the nose leaves in the corner after element j where the contour turns towards the
// air there: how far from the corner point it reaches along either element (the longer of its
// two tangent lengths); 0 at a convex corner or none. At a tool change, the larger nose's.
// clear (where not null) gets whether a nose at the fillet's centre keeps its radius from the
// contour, where the corner is concave and has one nose (else it is left as it was).
double FilletLength(const Element& a, const Element& b, const Carrier& ca, const Carrier& cb,
                    const ContourPieces& programmed, double allowance, int element, signed char* clearOut = nullptr)
{
    const Point corner = a.end;
    const Point ta = TangentOf(a, a.end);
    const Point tb = TangentOf(b, b.start);
    const double cross = ta.z * tb.x - ta.x * tb.z;
    const bool concave = a.side == 41 ? cross > kStraightTurn : cross < -kStraightTurn;
    if (!concave)
        return 0;
    if (a.nose != b.nose) {
        // A tool change at the corner: each nose rests in it by its own radius, and what the two
        // leave there lies within the larger one's fillet.
        const double r = std::max(a.nose, b.nose);
        Element ra = a, rb = b;
        ra.nose = rb.nose = r;
        return FilletLength(ra, rb, OffsetByNose(a, r, allowance), OffsetByNose(b, r, allowance), programmed,
                            allowance, element);
    }
    // The centre of the fillet: where the two offsets, run on as far as need be, meet nearest the corner.
    const auto plane = [](const Carrier& c) {
        calc_geometry::PlaneElement e;
        if (c.arc) {
            e.kind = 3;
            e.centre = c.centre;
            e.radius = c.radius;
        } else {
            e.kind = calc_geometry::kStraight;
            const double l = ExtensionLength(c.nose) + c.length;
            e.start = Along(c.origin, c.direction, -l);
            e.end = Along(c.origin, c.direction, 2 * l);
        }
        return e;
    };
    const calc_geometry::PlaneElement pa = plane(ca), pb = plane(cb);
    Point p[2];
    int count = 0;
    if (!ca.arc && !cb.arc)
        count = calc_geometry::IntersectLineLine(pa, pb, p[0], p[1]);
    else if (ca.arc && cb.arc)
        count = calc_geometry::IntersectCircles(pa, pb, p[0], p[1]);
    else
        count = calc_geometry::IntersectLineCircle(ca.arc ? pa : pb, ca.arc ? pb : pa, p[0], p[1]);
    if (count != 1 && count != 2)
        return 0;
    const Point o = count == 2 && Dist(p[1], corner) < Dist(p[0], corner) ? p[1] : p[0];
    // The fillet touches each element where the radius from its centre stands square on it; where
    // that lies off an element (shorter than the fillet's tangent length), no circle of the
    // nose's radius touches both, and the corner leaves no fillet of its own.
    bool onBoth = true;
    const auto foot = [&](const Element& e) {
        if (!e.arc) {
            const Point t = TangentOf(e, e.start);
            const double s = (o.z - e.start.z) * t.z + (o.x - e.start.x) * t.x;
            onBoth = onBoth && s >= -kFollowTolerance && s <= Dist(e.start, e.end) + kFollowTolerance;
            return Along(e.start, t, s);
        }
        const double l = std::max(Dist(o, e.centre), 1e-12);
        const Point f{e.centre.z + (o.z - e.centre.z) * e.radius / l, e.centre.x + (o.x - e.centre.x) * e.radius / l};
        const Piece arc = calc_clearance::Arc(e.centre, e.radius, e.sense, e.start, e.end, e.sweep);
        onBoth = onBoth && calc_clearance::Distance(f, arc) <= kFollowTolerance;
        return f;
    };
    const double length = std::max(Dist(foot(a), corner), Dist(foot(b), corner));
    // The nose sits there only where it keeps its radius from the rest of the contour too.
    const bool clear = programmed.NearerElement(calc_clearance::Segment(o, o), a.nose - allowance - kFollowTolerance,
                                                [](int) { return true; }, element) < 0;
    if (clearOut != nullptr)
        *clearOut = clear ? 1 : 0;
    return onBoth && clear ? length : 0.0;
}

}  // namespace

int FarthestElement(const Contour& contour, const std::vector<PathPiece>& kept, const std::vector<int>& candidates)
{
    int best = candidates.empty() ? -1 : candidates.front();
    double bestGap = -1e300;
    for (int c : candidates) {
        const Element& e = contour.elements[static_cast<std::size_t>(c)];
        const Point points[] = {e.start, PointAt(e, (e.arc ? e.sweep : Dist(e.start, e.end)) / 2), e.end};
        double sum = 0;
        for (Point p : points) {
            double gap = 1e300;
            for (const PathPiece& piece : kept)
                gap = std::min(gap, calc_clearance::Distance(p, piece.piece) -
                                        contour.elements[static_cast<std::size_t>(piece.element)].nose);
            sum += std::min(gap, 1e6);  // nothing of the path near: far, but summed finitely
        }
        const double mean = sum / 3;
        if (mean > bestGap + kFollowTolerance) {
            bestGap = mean;
            best = c;
        }
    }
    return best;
}

Verdict Decide(const Contour& contour, const std::vector<PathPiece>& kept, const std::vector<Carrier>& carriers,
               const ContourPieces& programmed, double allowance)
{
    Verdict verdict;
    const std::size_t first = contour.approach ? 1 : 0;
    const std::size_t n = contour.elements.size();
    if (n <= first)
        return verdict;
    double largestNose = 0;
    for (const Element& e : contour.elements)
        largestNose = std::max(largestNose, e.nose);

    // The kept pieces by their boxes: by runs where the path makes few, else in a tree. What is
    // done with the pieces a box meets depends nowhere on their order.
    std::vector<BoxValue> boxes;
    boxes.reserve(kept.size());
    for (const PathPiece& piece : kept)
        boxes.push_back(BoxAround(piece.piece, 0));
    BoxRuns runs;
    std::optional<BoxTree> tree;
    if (!runs.Build(std::move(boxes), kMostBoxRuns)) {
        std::vector<Indexed> values;
        values.reserve(kept.size());
        for (std::size_t k = 0; k < kept.size(); ++k)
            values.push_back({runs.Box(k), k});
        tree.emplace(values.begin(), values.end());
    }
    // The positions in kept of the pieces whose boxes meet q.
    const auto meeting = [&](const BoxValue& q, std::vector<std::size_t>& out, std::size_t hint = BoxRuns::kNoHint) {
        out.clear();
        if (tree)
            tree->query(bgi::intersects(q), boost::iterators::make_function_output_iterator(
                                                [&](const Indexed& item) { out.push_back(item.second); }));
        else
            runs.Query(q, [&](std::size_t k) { out.push_back(k); }, hint);
    };
    const auto noseOf = [&](const PathPiece& piece) { return contour.elements[static_cast<std::size_t>(piece.element)].nose; };
    // The nose position along the kept path nearest to p, and how far beyond the nose's reach p lies.
    std::vector<std::size_t> near;
    const auto reach = [&](Point p, Point* centre) {
        const double m = largestNose + kFollowTolerance;
        meeting(BoxValue{{p.z - m, p.x - m}, {p.z + m, p.x + m}}, near);
        double best = 1e300;
        for (const std::size_t item : near) {
            const PathPiece& piece = kept[item];
            const double gap = calc_clearance::Distance(p, piece.piece) - noseOf(piece);
            if (gap < best) {
                best = gap;
                if (centre != nullptr)
                    *centre = NearestOn(piece.piece, p);
            }
        }
        return best;
    };

    // The stretches of each element its own kept path covers (positions along it).
    std::vector<std::tuple<std::size_t, double, double>> covers;  // element, from, to; by element
    for (const PathPiece& piece : kept) {
        if (piece.role != Role::kOwn)
            continue;
        const Carrier& c = carriers[static_cast<std::size_t>(piece.element)];
        double a = c.Position(piece.piece.start), b = c.Position(piece.piece.end);
        if (c.arc && c.radius <= 0) {
            a = 0;
            b = c.length;  // the nose at the centre of a fillet of its radius reaches all of it
        }
        if (b < a)
            std::swap(a, b);
        covers.emplace_back(static_cast<std::size_t>(piece.element), std::max(a, 0.0), std::min(b, c.length));
    }
    std::sort(covers.begin(), covers.end());
    std::size_t nextCover = 0;
    std::vector<std::pair<double, double>> cov;

    // The fillet circle of each concave corner (after element i) between the lines of its two
    // elements, where a nose there keeps its radius from the contour: what lies in the wedge of the
    // two lines within the tangent length of the corner is the nose's roundness to leave.
    struct CornerCircle {
        bool known = false;  // worked out (only for the corners a stretch judged reaches)
        bool fits = false;
        Point corner, n1, n2;
        double tangentLength = 0;
    };
    std::vector<CornerCircle> circles(n);
    std::vector<double> fillet(n, 0.0);  // after element i
    std::vector<signed char> filletClear(n, -1);  // after element i: its fillet's centre clear (1) or not (0)
    const auto circleAt = [&](std::size_t i) -> const CornerCircle& {
        CornerCircle& c = circles[i];
        if (c.known)
            return c;
        c.known = true;
        const Element& e1 = contour.elements[i];
        const Element& e2 = contour.elements[i + 1];
        const Point t1 = TangentOf(e1, e1.end), t2 = TangentOf(e2, e2.start);
        const double towards = e1.side == 41 ? 1 : -1;
        const double turn = towards * std::atan2(t1.z * t2.x - t1.x * t2.z, t1.z * t2.z + t1.x * t2.x);
        if (turn <= kStraightTurn || turn >= kPi - kHalfTurnMargin || e2.newNose)
            return c;
        c.corner = e2.start;
        c.n1 = AirNormal(t1, e1.side);
        c.n2 = AirNormal(t2, e1.side);
        const double f = e1.nose / (1 + c.n1.z * c.n2.z + c.n1.x * c.n2.x);
        const Point centre{c.corner.z + f * (c.n1.z + c.n2.z), c.corner.x + f * (c.n1.x + c.n2.x)};
        c.tangentLength = Dist(c.corner, Along(centre, c.n1, -e1.nose));
        // Between two straights the fillet's centre is the one FilletLength found clear or not.
        if (!e1.arc && !e2.arc && filletClear[i] >= 0) {
            c.fits = filletClear[i] == 1;
            return c;
        }
        c.fits = programmed.NearerElement(calc_clearance::Segment(centre, centre),
                                          e1.nose - allowance - kFollowTolerance, [](int) { return true; },
                                          static_cast<int>(i)) < 0;
        return c;
    };
    const auto inACornersCircle = [&](Point p, std::size_t from, std::size_t to) {
        for (std::size_t k = std::max(from, first); k <= to && k + 1 < n; ++k) {
            const CornerCircle& c = circleAt(k);
            if (!c.fits)
                continue;
            const Point v{p.z - c.corner.z, p.x - c.corner.x};
            if (v.z * c.n1.z + v.x * c.n1.x >= -kFollowTolerance && v.z * c.n2.z + v.x * c.n2.x >= -kFollowTolerance &&
                Dist(p, c.corner) <= c.tangentLength + kFollowTolerance)
                return true;
        }
        return false;
    };

    // The positions along the line origin + t d within the circles of the corners from..to.
    const auto cornersCirclesAlong = [&](Point origin, Point d, std::size_t from, std::size_t to, Intervals& out) {
        for (std::size_t k = std::max(from, first); k <= to && k + 1 < n; ++k) {
            const CornerCircle& c = circleAt(k);
            if (!c.fits)
                continue;
            const Point w{origin.z - c.corner.z, origin.x - c.corner.x};
            double lo1 = 0, hi1 = 0, lo2 = 0, hi2 = 0, lo3 = 0, hi3 = 0;
            if (AtLeastZero(w.z * c.n1.z + w.x * c.n1.x + kFollowTolerance, d.z * c.n1.z + d.x * c.n1.x, lo1, hi1) &&
                AtLeastZero(w.z * c.n2.z + w.x * c.n2.x + kFollowTolerance, d.z * c.n2.z + d.x * c.n2.x, lo2, hi2) &&
                ReachOfPoint(origin, d, c.corner, c.tangentLength + kFollowTolerance, lo3, hi3) &&
                std::max({lo1, lo2, lo3}) <= std::min({hi1, hi2, hi3}))
                out.push_back({std::max({lo1, lo2, lo3}), std::min({hi1, hi2, hi3})});
        }
    };

    for (std::size_t i = first; i + 1 < n; ++i)
        fillet[i] = FilletLength(contour.elements[i], contour.elements[i + 1], carriers[i], carriers[i + 1],
                                 programmed, allowance, static_cast<int>(i), &filletClear[i]);

    // The samples, in contour order: every element's ends; along an arc, where its own path leaves
    // it uncovered, points a step apart; along a straight, the ends of the stretches no position
    // of the nose reaches (the second a span) and of those it reaches.
    SampleMemory memory;
    std::vector<Sample>& samples = memory.samples;
    // Of a run of reached points only its first and last bound a stretch that is not reached: the
    // points between them are not kept.
    const auto keepSample = [&samples](const Sample& s) {
        const std::size_t count = samples.size();
        if (s.reached && count >= 2 && samples[count - 1].reached && samples[count - 2].reached)
            samples.back() = s;
        else
            samples.push_back(s);
    };
    std::vector<std::size_t> candidates;
    std::size_t keptOfElement = 0;
    std::vector<const PathPiece*> measured;  // of the candidates, those measured point by point
    std::vector<double> ts;
    std::vector<std::pair<double, double>> reachable;
    std::vector<std::pair<double, double>> coveredNear;
    Intervals reachAlong;
    double turned = 0;
    const double towardsAir = contour.elements[first].side == 41 ? 1 : -1;
    for (std::size_t i = first; i < n; ++i) {
        const Element& e = contour.elements[i];
        const double length = carriers[i].length;
        const double scale = e.arc ? std::max(e.radius, 1e-9) : 1.0;  // mm per position
        const double step = SampleStep(e.nose) / scale;
        cov.clear();
        for (; nextCover < covers.size() && std::get<0>(covers[nextCover]) <= i; ++nextCover)
            if (std::get<0>(covers[nextCover]) == i)
                cov.push_back({std::get<1>(covers[nextCover]), std::get<2>(covers[nextCover])});
        // The covered stretches widened by the slack, joined where they meet: the points are
        // asked in order, so a look-up goes on from where the one before ended.
        const double slack = allowance / scale;
        coveredNear.clear();
        for (const auto& s : cov)
            coveredNear.push_back({s.first - slack, s.second + slack});
        JoinSorted(coveredNear);
        std::size_t nextCovered = 0;
        const auto isCovered = [&](double t) { return InJoined(coveredNear, nextCovered, t); };
        // The kept pieces near the element, found once for all its points: of a straight, near
        // what its own path leaves uncovered (the rest is reached), none where that is nothing.
        calc_clearance::Box box = calc_clearance::BoxOf(programmed.pieces[i]);
        bool nearAny = true;
        if (!e.arc && length > 0) {
            const Point d{(e.end.z - e.start.z) / length, (e.end.x - e.start.x) / length};
            nearAny = false;
            const auto uncovered = [&](double a, double b) {
                a = std::max(a, 0.0);
                b = std::min(b, length);
                if (a > b)
                    return;
                const Point p = Along(e.start, d, a), q = Along(e.start, d, b);
                if (!nearAny)
                    box = {std::min(p.z, q.z), std::max(p.z, q.z), std::min(p.x, q.x), std::max(p.x, q.x)};
                box = {std::min({box.zMin, p.z, q.z}), std::max({box.zMax, p.z, q.z}), std::min({box.xMin, p.x, q.x}),
                       std::max({box.xMax, p.x, q.x})};
                nearAny = true;
            };
            double from = 0;
            for (const auto& c : coveredNear) {
                if (c.first > from)
                    uncovered(from, c.first);
                from = std::max(from, c.second);
            }
            if (from < length)
                uncovered(from, length);
        }
        const double m = largestNose + kFollowTolerance;
        candidates.clear();
        // The kept path's pieces of the element, or of the first after it, lie near it.
        while (keptOfElement < kept.size() && kept[keptOfElement].element < static_cast<int>(i))
            ++keptOfElement;
        if (nearAny)
            meeting(BoxValue{{box.zMin - m, box.xMin - m}, {box.zMax + m, box.xMax + m}}, candidates,
                    keptOfElement < kept.size() ? keptOfElement : BoxRuns::kNoHint);
        // Along a straight, what each straight of the path reaches is worked out whole; arcs of
        // the path are measured point by point.
        reachable.clear();
        if (!e.arc && length > 0) {
            const Point d{(e.end.z - e.start.z) / length, (e.end.x - e.start.x) / length};
            for (const std::size_t item : candidates) {
                const PathPiece& piece = kept[item];
                double lo = 0, hi = 0;
                if (!piece.piece.arc &&
                    ReachOfSegment(e.start, d, piece.piece, noseOf(piece) + kFollowTolerance, lo, hi) &&
                    hi >= 0 && lo <= length)
                    reachable.push_back({lo, hi});
            }
        }
        std::sort(reachable.begin(), reachable.end());
        JoinSorted(reachable);
        std::size_t nextReachable = 0;
        measured.clear();
        for (const std::size_t item : candidates)
            if (e.arc || kept[item].piece.arc)
                measured.push_back(&kept[item]);
        // Whether some position of the nose along the pieces near the element reaches p.
        const auto reachedNear = [&](double t, Point p) {
            if (InJoined(reachable, nextReachable, t))
                return true;
            for (const PathPiece* piece : measured)
                if (calc_clearance::Distance(p, piece->piece) - noseOf(*piece) <= kFollowTolerance)
                    return true;
            return false;
        };
        // A straight's direction, worked out once for all its points.
        const Point direction = !e.arc && length > 0 ? Point{(e.end.z - e.start.z) / length, (e.end.x - e.start.x) / length}
                                                     : Point{1, 0};
        if (i > first) {
            const Point t1 = TangentOf(contour.elements[i - 1], contour.elements[i - 1].end);
            const Point t2 = TangentOf(e, e.start);
            turned += towardsAir * std::atan2(t1.z * t2.x - t1.x * t2.z, t1.z * t2.z + t1.x * t2.x);
        }
        const double turnStart = turned;
        // The point at position t, how it lies to the fillets at the element's ends.
        const auto sampleAt = [&](double t, bool flags = true) {
            Sample s;
            s.turn = e.arc ? turnStart + towardsAir * e.sense * t : turnStart;
            s.at = t <= 0 ? e.start : (t >= length ? e.end : (e.arc ? PointAt(e, t) : Along(e.start, direction, t)));
            s.element = static_cast<int>(i);
            s.vertex = t <= 0 || t >= length;
            s.atStart = t <= 0 && i > first;
            s.atEnd = t >= length && i + 1 < n;
            if (!flags)
                return s;
            s.exempt = (i > first && WithinOf(s.at, e.start, fillet[i - 1] + kFollowTolerance)) ||
                       (i + 1 < n && WithinOf(s.at, e.end, fillet[i] + kFollowTolerance));
            s.filleted = (i > first && fillet[i - 1] > 0 && WithinOf(s.at, e.start, fillet[i - 1] + kFollowTolerance)) ||
                         (i + 1 < n && fillet[i] > 0 && WithinOf(s.at, e.end, fillet[i] + kFollowTolerance));
            return s;
        };
        if (!e.arc && length > 0) {
            // A straight: its ends are measured as points; between them, what the path reaches
            // (its own cover, and what every piece near reaches of the straight's line) is worked
            // out whole, and each stretch it leaves is kept as its two ends, the second a span.
            // (How a reached end lies to the fillets counts nowhere: it bounds no stretch judged.)
            const bool startReached = isCovered(0) || reachedNear(0, e.start);
            const bool endReached = isCovered(length) || reachedNear(length, e.end);
            Sample atStart = sampleAt(0, !startReached);
            atStart.reached = startReached;
            Sample atEnd = sampleAt(length, !endReached);
            atEnd.reached = endReached;
            keepSample(atStart);
            reachAlong.assign(coveredNear.begin(), coveredNear.end());
            reachAlong.insert(reachAlong.end(), reachable.begin(), reachable.end());
            for (const PathPiece* piece : measured)
                ReachOfArc(e.start, direction, piece->piece, noseOf(*piece) + kFollowTolerance, reachAlong);
            std::sort(reachAlong.begin(), reachAlong.end());
            JoinSorted(reachAlong);
            // The points within a concave corner's fillet are left out (as the exempt points of
            // sampleAt): the stretch judged lies between.
            const double lo = i > first ? fillet[i - 1] + kFollowTolerance : 0.0;
            const double hi = i + 1 < n ? length - fillet[i] - kFollowTolerance : length;
            const auto interior = [&](double t, bool reached, bool span) {
                Sample x;
                x.turn = turnStart;
                x.at = Along(e.start, direction, t);
                x.element = static_cast<int>(i);
                x.reached = reached;
                x.span = span;
                keepSample(x);
            };
            // A stretch no longer than the coordinates' rounding lies within it of points reached.
            // One shorter than a step between points reached is left where what the nose reaches
            // as it pivots on an end (passed over below) covers it: what lies beyond the nose's
            // reach there, by more than the rounding, is judged like any other stretch.
            const double measuredStep = SampleStep(e.nose);
            const auto reachedWhole = [&](double from, double to) {
                double cursor = from;
                for (const auto& r : reachAlong) {
                    if (r.second < cursor)
                        continue;
                    if (r.first > cursor + allowance)
                        return false;
                    cursor = r.second;
                    if (cursor >= to - allowance)
                        return true;
                }
                return cursor >= to - allowance;
            };
            const auto unreached = [&](double from, double to) {
                const bool between = (from > lo || atStart.reached) && (to < hi || atEnd.reached);
                if (to - from > allowance && !(between && to - from < measuredStep && reachedWhole(from, to))) {
                    interior(from, false, false);
                    interior(to, false, true);
                }
            };
            if (lo < hi) {
                // Where the path (not the straight's own) reaches the straight only within a step
                // of an end it reaches, the nose touches it there as it pivots on that end: the
                // stretch beyond is bounded by the end, as a point measured a step from it finds.
                const auto pivotsOnEnd = [&](double from, double to) {
                    if (!((atStart.reached && to <= measuredStep) || (atEnd.reached && from >= length - measuredStep)))
                        return false;
                    return std::none_of(coveredNear.begin(), coveredNear.end(),
                                        [&](const auto& c) { return c.first <= to && c.second >= from; });
                };
                double cursor = lo;
                for (const auto& r : reachAlong) {
                    if (r.second < lo)
                        continue;
                    if (r.first > hi)
                        break;
                    const double from = std::max(r.first, lo), to = std::min(r.second, hi);
                    if (pivotsOnEnd(from, to))
                        continue;
                    if (r.first > cursor)
                        unreached(cursor, r.first);
                    interior(from, true, false);
                    interior(to, true, false);
                    cursor = std::max(cursor, r.second);
                }
                if (cursor < hi)
                    unreached(cursor, hi);
            }
            keepSample(atEnd);
            continue;
        }
        // An arc: its ends and its points, nearly always in order already.
        ts.assign(1, 0.0);
        double from = 0;
        const auto gap = [&](double a, double b) {
            if (b <= a)
                return;
            const int count = std::min(kMostStepsMeasured, static_cast<int>(std::ceil((b - a) / step)));
            for (int k = 0; k <= count; ++k)
                ts.push_back(a + (b - a) * k / std::max(count, 1));
        };
        for (const auto& s : cov) {
            gap(from, s.first);
            ts.push_back(std::clamp(s.first, 0.0, length));
            ts.push_back(std::clamp(s.second, 0.0, length));
            from = std::max(from, s.second);
        }
        gap(from, length);
        ts.push_back(length);
        if (!std::is_sorted(ts.begin(), ts.end()))
            std::sort(ts.begin(), ts.end());
        ts.erase(std::unique(ts.begin(), ts.end()), ts.end());
        // How far beyond the nose's reach the point at t lies (at most 0 where the arc's own path
        // covers it), over the pieces near the arc; asked out of order, unlike isCovered.
        const auto gapAt = [&](double t, Point p) {
            for (const auto& c : coveredNear)
                if (c.first <= t && t <= c.second)
                    return 0.0;
            double least = kUnbounded;
            for (const PathPiece* piece : measured)
                least = std::min(least, calc_clearance::Distance(p, piece->piece) - noseOf(*piece));
            return least;
        };
        // Between two points the nose reaches, gaps g0 and g1 beyond its radius, d apart along the
        // arc, no point lies farther beyond it than (g0 + g1 + d) / 2 (the distance from the nose's
        // reach changes by no more than the way along). Where that bound does not clear the rule,
        // the point between is judged too, and so on in both halves, down to the rounding
        // allowance; a point not reached bounds a stretch that is judged like any other.
        const auto judgeBetween = [&](auto& self, double t0, double g0, double t1, double g1) -> void {
            const double d = (t1 - t0) * scale;
            if ((g0 + g1 + d) / 2 <= kFollowTolerance || d <= allowance)
                return;
            const double tm = (t0 + t1) / 2;
            Sample s = sampleAt(tm);
            const double gm = gapAt(tm, s.at);
            s.reached = gm <= kFollowTolerance;
            if (s.reached)
                self(self, t0, g0, tm, gm);
            if (!s.exempt)
                keepSample(s);
            if (s.reached)
                self(self, tm, gm, t1, g1);
        };
        bool lastReached = false;
        double lastT = 0, lastGap = 0;
        for (double t : ts) {
            Sample s = sampleAt(t);
            // A point within a concave corner's fillet is left to the nose's roundness: it is not
            // judged, nor does it bound a stretch that is.
            if (s.exempt && t > 0 && t < length)
                continue;
            const double g = isCovered(t) ? 0.0 : gapAt(t, s.at);
            s.reached = g <= kFollowTolerance;
            // Between two points of one stretch the arc's own path covers, all is reached.
            if (s.reached && lastReached &&
                std::none_of(coveredNear.begin(), coveredNear.end(),
                             [&](const auto& c) { return c.first <= lastT && t <= c.second; }))
                judgeBetween(judgeBetween, lastT, lastGap, t, g);
            keepSample(s);
            lastReached = s.reached;
            lastT = t;
            lastGap = g;
        }
        if (e.arc)
            turned = turnStart + towardsAir * e.sense * length;
    }

    // The direction of travel of a sample's element at it.
    const auto tangentOf = [&](const Sample& s) { return TangentOf(contour.elements[static_cast<std::size_t>(s.element)], s.at); };
    // At a sample that starts (ends) its element, the direction of the element before (after) it there.
    const auto awayOf = [&](const Sample& s) {
        const std::size_t e = static_cast<std::size_t>(s.element);
        if (s.atStart)
            return TangentOf(contour.elements[e - 1], contour.elements[e - 1].end);
        if (s.atEnd)
            return TangentOf(contour.elements[e + 1], contour.elements[e + 1].start);
        return tangentOf(s);
    };
    // Whether the disc tangent to element e at p on the air side keeps its radius from the contour.
    const auto tangentDiscClear = [&](const Sample& s, Point tangent) {
        const Element& e = contour.elements[static_cast<std::size_t>(s.element)];
        const Point normal = AirNormal(tangent, e.side);
        const Point c = Along(s.at, normal, e.nose);
        return programmed.NearerElement(calc_clearance::Segment(c, c), e.nose - allowance, [](int) { return true; },
                                        s.element) < 0;
    };
    // A rest on an element counts only where the disc tangent to it there keeps out of the part.
    // At a corner bounding a stretch (its start when atA, else its end) whose disc tangent to the
    // element beyond is not clear, the nose does not rest on that element's end: where no disc
    // along a straight element clears either (its far end and its middle judged: a block too short
    // to rest on), the nose pivots on its far end, which then bounds the stretch (and so on past
    // further such blocks).
    const auto pivotPast = [&](Sample x, bool atA) {
        while (x.vertex && (atA ? x.atStart : x.atEnd) && !tangentDiscClear(x, awayOf(x))) {
            const std::size_t k = static_cast<std::size_t>(x.element) + (atA ? std::size_t{0} : std::size_t{2});
            if (k < first + 1 || k > n)
                break;
            const Element& e = contour.elements[k - 1];  // the element beyond the corner
            if (e.arc)
                break;
            const Point t = TangentOf(e, e.start);
            Sample far = x;
            far.element = static_cast<int>(k - 1);
            far.at = atA ? e.start : e.end;
            Sample middle = far;
            middle.at = {(e.start.z + e.end.z) / 2, (e.start.x + e.end.x) / 2};
            if (tangentDiscClear(far, t) || tangentDiscClear(middle, t))
                break;
            far.atStart = atA && k - 1 > first;
            far.atEnd = !atA && k < n;
            x = far;
        }
        return x;
    };
    // Whether the nose may rest on the straight that starts at an edge (atA: rest is that start)
    // or ends at one (rest is that end) within its ends as it touches the other edge at `edge`,
    // its disc keeping out of the part there.
    const auto restsWithin = [&](const Sample& rest, Point edge, bool atA) {
        const Element& e = contour.elements[static_cast<std::size_t>(rest.element)];
        if (e.arc || !(atA ? rest.atStart : rest.atEnd))
            return false;
        const double length = Dist(e.start, e.end);
        const Point t = TangentOf(e, e.start);
        // The first such disc along the travel towards an edge after the rest, the last from one
        // before it.
        const std::optional<double> s = TangentDiscThrough(e.start, t, e.side, e.nose, edge, atA);
        if (!s || *s < -kFollowTolerance || *s > length + kFollowTolerance)
            return false;
        Sample foot = rest;
        foot.at = Along(e.start, t, std::clamp(*s, 0.0, length));
        return tangentDiscClear(foot, t);
    };
    const auto refuse = [&](const Sample& s, double gap) {
        // Nothing of the path near: how far the nearest of it is.
        if (gap >= 1e299)
            for (const PathPiece& piece : kept)
                gap = std::min(gap, calc_clearance::Distance(s.at, piece.piece) - noseOf(piece));
        verdict.rule = Rule::kNotReached;
        verdict.element = s.element;
        verdict.into = s.element;
        verdict.gap = gap;
        verdict.at = s.at;
        return verdict;
    };
    // Of the stretch of samples i..j, the deepest sample beyond a disc that touches two edges of
    // the contour near it and keeps out of the part, if any lies beyond it by more than
    // kFollowTolerance. The edges: the convex corners between elements from a nose's width or two
    // before the stretch to as far after it (the nose rounding an edge reaches the first of a
    // short block beyond it, and an element the nose reaches whole has no samples: the edge it
    // pivots on need not bound the stretch); of each, the next few corners (a pit spans few).
    // Corners are given by the element ending there.
    std::vector<std::size_t> corners;
    const auto convexAfter = [&](std::size_t before) {
        const Element& e1 = contour.elements[before];
        const Element& e2 = contour.elements[before + 1];
        const Point t1 = TangentOf(e1, e1.end), t2 = TangentOf(e2, e2.start);
        const double towards = e1.side == 41 ? 1 : -1;
        return towards * (t1.z * t2.x - t1.x * t2.z) < -kStraightTurn && !e2.newNose;
    };
    // Whether a disc tangent to straight element e within its ends touches the edge: the first
    // such disc along the travel where the edge lies after e's start, the last where it lies
    // before e's end.
    const auto restsOn = [&](std::size_t e, Point edge, bool atStart) {
        const Element& el = contour.elements[e];
        if (el.arc)
            return false;
        const double length = Dist(el.start, el.end);
        const std::optional<double> s = TangentDiscThrough(el.start, TangentOf(el, el.start), el.side, el.nose, edge, atStart);
        // A foot past an end by `over` leaves that end over^2 / 2r off the disc: within
        // kFollowTolerance the disc touches the end as it lies along the element.
        const double over = std::sqrt(2 * el.nose * kFollowTolerance);
        return s && *s >= -over && *s <= length + over;
    };
    // The elements a nose's window of corners steps over, each way at most.
    constexpr std::size_t kWindowElements = 256;
    const auto bridgedPit = [&](std::size_t i, std::size_t j) -> std::optional<std::size_t> {
        corners.clear();
        const std::size_t eI = static_cast<std::size_t>(samples[i].element);
        const std::size_t eJ = static_cast<std::size_t>(samples[j].element);
        const double r = contour.elements[eI].nose;
        const double window = 4 * r;
        std::size_t lo = eI, hi = eJ;
        while (lo > first && eI - lo < kWindowElements && contour.elements[lo - 1].nose == r &&
               !contour.elements[lo].newNose && Dist(contour.elements[lo - 1].end, samples[i].at) < window)
            --lo;
        while (hi + 1 < contour.elements.size() && hi - eJ < kWindowElements && contour.elements[hi + 1].nose == r &&
               !contour.elements[hi + 1].newNose && Dist(contour.elements[hi].end, samples[j].at) < window)
            ++hi;
        // At least the corners bounding the stretch.
        if (lo == eI && eI > first && contour.elements[eI - 1].nose == r && !contour.elements[eI].newNose)
            --lo;
        if (hi == eJ && eJ + 1 < contour.elements.size() && contour.elements[eJ + 1].nose == r &&
            !contour.elements[eJ + 1].newNose)
            ++hi;
        for (std::size_t e = lo; e < hi; ++e)
            corners.push_back(e);
        // The first sample past the corner after element e (its start point left out).
        const auto pastCorner = [&](std::size_t e) {
            auto k = static_cast<std::size_t>(
                std::lower_bound(samples.begin(), samples.end(), e + 1,
                                 [](const Sample& s, std::size_t el) { return static_cast<std::size_t>(s.element) < el; }) -
                samples.begin());
            if (k < samples.size() && static_cast<std::size_t>(samples[k].element) == e + 1 && samples[k].atStart)
                ++k;
            return k;
        };
        constexpr std::size_t kCornersAhead = 16;
        for (std::size_t p = 0; p + 1 < corners.size(); ++p) {
            const std::size_t ep = corners[p];
            const Point from = contour.elements[ep].end;
            const int side = contour.elements[ep].side;
            if (!convexAfter(ep))
                continue;
            const std::size_t kFrom = pastCorner(ep);
            for (std::size_t q = p + 1; q < corners.size() && q <= p + kCornersAhead; ++q) {
                const std::size_t eq = corners[q];
                const Point to = contour.elements[eq].end;
                const double chord = Dist(from, to);
                if (!(chord > 0) || chord >= 2 * r || !convexAfter(eq))
                    continue;
                const Point along{(to.z - from.z) / chord, (to.x - from.x) / chord};
                const Point up = AirNormal(along, side);
                const double h = std::sqrt(r * r - chord * chord / 4);
                const Point c{(from.z + to.z) / 2 + h * up.z, (from.x + to.x) / 2 + h * up.x};
                // (A point between the corners within the disc: it cuts the part, no edge to edge.)
                std::size_t deepest = 0;
                double depth = r + kFollowTolerance;
                bool inside = false;
                for (std::size_t k = kFrom; k < samples.size() && static_cast<std::size_t>(samples[k].element) <= eq && !inside; ++k) {
                    if (static_cast<std::size_t>(samples[k].element) == eq && samples[k].atEnd)
                        break;
                    const double d = Dist(samples[k].at, c);
                    inside = d < r - allowance - kFollowTolerance;
                    if (k >= i && k <= j && !samples[k].filleted && d > depth) {
                        depth = d;
                        deepest = k;
                    }
                }
                if (deepest == 0 || inside)
                    continue;
                // The disc bears on the two edges only where no disc rests on a straight into the
                // pit within its ends as it touches the other edge: such a disc comes lower, and
                // what it leaves is that rest's fillet, judged above.
                if (restsOn(ep + 1, to, true) || restsOn(eq, from, false))
                    continue;
                if (programmed.NearerElement(calc_clearance::Segment(c, c), r - allowance - kFollowTolerance,
                                             [](int) { return true; }, static_cast<int>(ep)) < 0)
                    return deepest;
            }
        }
        return std::nullopt;
    };
    // The lists a span is judged in, their memory kept from one span to the next.
    Intervals spanBad, spanBelow, spanCircles, spanCut, spanWork;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        if (samples[i].reached)
            continue;
        std::size_t j = i;
        while (j + 1 < samples.size() && !samples[j + 1].reached)
            ++j;
        if (std::all_of(samples.begin() + static_cast<std::ptrdiff_t>(i), samples.begin() + static_cast<std::ptrdiff_t>(j + 1),
                        [](const Sample& s) { return s.exempt; })) {
            i = j;
            continue;
        }
        // A refused stretch is named by its farthest point.
        const auto refuseStretch = [&, i, j]() -> Verdict {
            Sample worst = samples[i];
            double worstGap = -1;
            const auto measure = [&](const Sample& s) {
                const double g = reach(s.at, nullptr);
                if (g >= worstGap) {
                    worstGap = g;
                    worst = s;
                }
            };
            for (std::size_t k = i; k <= j; ++k) {
                // A span's points a step apart.
                if (samples[k].span) {
                    const Point from = samples[k - 1].at, to = samples[k].at;
                    const double l = Dist(from, to);
                    const int count = std::min(kMostStepsMeasured, static_cast<int>(std::ceil(l / SampleStep(contour.elements[static_cast<std::size_t>(samples[k].element)].nose))));
                    Sample s = samples[k];
                    for (int m = 1; m < count; ++m) {
                        s.at = Along(from, {(to.z - from.z) / l, (to.x - from.x) / l}, l * m / count);
                        measure(s);
                    }
                }
                measure(samples[k]);
            }
            return refuse(worst, worstGap);
        };
        // A stretch at an end of the contour, or bounded by its first or last point, which the nose
        // only touches: no element beyond makes a corner whose fillet it could be.
        if (j + 2 >= samples.size())
            return refuseStretch();
        // The first element before the approach joins it is the approach's to leave.
        if (i == 0 && samples[j].element == static_cast<int>(first)) {
            i = j;
            continue;
        }
        // A stretch from the contour's first point: the approach goes on along the first element's
        // line before it, where the nose may rest.
        Sample before = samples[0];
        if (i == 0) {
            before.at = Along(samples[0].at, tangentOf(samples[0]), -3 * contour.elements[first].nose);
            before.vertex = false;
            before.atStart = false;
        }
        Sample a = i == 0 ? before : pivotPast(samples[i - 1], true);
        Sample b = pivotPast(samples[j + 1], false);
        const int side = contour.elements[static_cast<std::size_t>(a.element)].side;
        const double r = contour.elements[static_cast<std::size_t>(a.element)].nose;
        // The nose rests on an element there, or pivots on an edge of the contour.
        // At a corner, the element on the side away from the stretch is the one the nose rests on
        // or pivots off: an edge where the disc tangent to it at the corner is clear.
        Point ta = a.atStart ? awayOf(a) : tangentOf(i == 0 ? samples[0] : a);
        Point tb0 = b.atEnd ? awayOf(b) : tangentOf(b);
        // At a corner the disc is tangent to the element beyond it at that element's own end:
        // where a move too short to go anywhere was dropped between them, the two ends lie up
        // to the meeting tolerance apart, and the disc at the other end would overlap it by that.
        const auto edgeAt = [&](const Sample& x, Point t) {
            if (!x.vertex)
                return false;
            Sample beyond = x;
            if (x.atStart) {
                beyond.element = x.element - 1;
                beyond.at = contour.elements[static_cast<std::size_t>(beyond.element)].end;
            } else if (x.atEnd) {
                beyond.element = x.element + 1;
                beyond.at = contour.elements[static_cast<std::size_t>(beyond.element)].start;
            }
            return tangentDiscClear(beyond, t);
        };
        bool edgeA = edgeAt(a, ta);
        bool edgeB = edgeAt(b, tb0);
        if (edgeA && edgeB) {
            // The path passes over both edges, yet the nose may rest on the straight that starts
            // at the one (or ends at the other) within its ends as it touches the other edge, its
            // disc keeping out of the part there: it then pivots on one edge only, and what it
            // leaves is judged by the fillet of that rest and its tangent at the edge. A pit no
            // such disc rests in is bridged from edge to edge.
            if (restsWithin(a, b.at, true)) {
                a.vertex = a.atStart = false;
                ta = tangentOf(a);
                edgeA = false;
            } else if (restsWithin(b, a.at, false)) {
                b.vertex = b.atEnd = false;
                tb0 = tangentOf(b);
                edgeB = false;
            } else {
                return refuseStretch();
            }
        }
        Point tb = tb0;
        const auto tangentAtEdge = [&](Point edge, Point touched, Point t) {
            const Point c = Along(touched, AirNormal(t, side), r);
            const double l = std::max(Dist(edge, c), 1e-12);
            const Point out{(c.z - edge.z) / l, (c.x - edge.x) / l};
            return side == 41 ? Point{out.x, -out.z} : Point{-out.x, out.z};
        };
        Point taEdge = ta;
        if (edgeA)
            taEdge = tangentAtEdge(a.at, b.at, tb);
        if (edgeB)
            tb = tangentAtEdge(b.at, a.at, ta);
        const Point taUsed = taEdge;
        const double cross = taUsed.z * tb.x - taUsed.x * tb.z;
        const double turn = std::atan2(side == 41 ? cross : -cross, taUsed.z * tb.z + taUsed.x * tb.x);
        // The contour turns towards the air over the stretch by less than a half turn: else it is
        // no corner (a narrowing, or a pit the nose does not fit).
        const double turnOver = samples[j].turn - (i == 0 ? 0.0 : samples[i].turn);
        if (turn <= kStraightTurn || turnOver <= kStraightTurn || turnOver >= kPi - kHalfTurnMargin)
            return refuseStretch();
        const double s = ((b.at.z - a.at.z) * tb.x - (b.at.x - a.at.x) * tb.z) / cross;
        const Point corner = Along(a.at, taUsed, s);
        const double tangentLength = std::max(Dist(a.at, corner), Dist(b.at, corner));
        // Where the nose rests on a straight, the fillet lies on the air side of it: material under
        // that straight is left, however near the corner.
        const double air = side == 41 ? 1 : -1;
        const auto straightAt = [&](const Sample& x, bool atA) {
            const int e = x.vertex && (atA ? x.atStart : x.atEnd) ? x.element + (atA ? -1 : 1) : x.element;
            return !contour.elements[static_cast<std::size_t>(e)].arc;
        };
        // The same past an edge the nose pivots on: the fillet lies on the air side of the
        // nose's tangent there.
        const bool restA = (edgeA || straightAt(a, true)) && i > 0;
        const bool restB = edgeB || straightAt(b, false);
        const Point lineA = edgeA ? taEdge : ta, lineB = edgeB ? tb : tb0;
        const auto under = [&](Point from, Point along, Point p) {
            return air * (along.z * (p.x - from.x) - along.x * (p.z - from.z)) < -kFollowTolerance;
        };
        // Where the nose rests on a straight at one end and pivots on an edge at the other, the
        // pocket it leaves is bounded by the nose resting on that straight where it first reaches
        // the edge, whether or not the path's nose leaves the straight sooner: past that rest,
        // what lies farther from the corner of its tangents than their tangent length is no
        // fillet's (an acute pocket under an overhang the nose rolls over). The straight before
        // that rest, left by the path, is the old corner rules' to leave.
        bool pivotFound = false;
        Point pivotRest, pivotLine, pivotCorner;
        double pivotLength = 0;
        if (edgeA != edgeB && (edgeB ? i > 0 : true)) {
            const Sample& rest = edgeB ? a : b;
            const Sample& edge = edgeB ? b : a;
            const Point t = edgeB ? ta : tb0;
            if (straightAt(rest, edgeB)) {
                // The centre on the rest's offset line, rest + r n + s t, r from the edge: the
                // first such along the travel towards the edge.
                const std::optional<double> touch = TangentDiscThrough(rest.at, t, side, r, edge.at, edgeB);
                // That rest lies on the straight: where the disc would first touch the edge past
                // the straight's end towards it (in the corner before the straight), the nose rests
                // on that end, and the fillet of the rest is bounded there.
                const int restElement = rest.vertex && (edgeB ? rest.atStart : rest.atEnd) ? rest.element + (edgeB ? -1 : 1)
                                                                                            : rest.element;
                const Element& onto = contour.elements[static_cast<std::size_t>(restElement)];
                const double s0 = !touch ? 0.0
                                  : edgeB ? std::min(*touch, Dist(rest.at, onto.end))
                                          : std::max(*touch, -Dist(onto.start, rest.at));
                // Only where the path's nose leaves the straight farther from the edge than that
                // rest: its tangent length, measured from the path's rest, would grow with the
                // stretch of straight the path leaves.
                if (touch && (edgeB ? s0 > kFollowTolerance : s0 < -kFollowTolerance)) {
                    pivotRest = Along(rest.at, t, s0);
                    pivotLine = t;
                    const Point tEdge = tangentAtEdge(edge.at, pivotRest, t);
                    const double c2 = t.z * tEdge.x - t.x * tEdge.z;
                    if (std::fabs(c2) > kStraightTurn) {
                        const double u = ((edge.at.z - pivotRest.z) * tEdge.x - (edge.at.x - pivotRest.x) * tEdge.z) / c2;
                        pivotCorner = Along(pivotRest, t, u);
                        pivotLength = std::max(Dist(pivotRest, pivotCorner), Dist(edge.at, pivotCorner));
                        pivotFound = true;
                    }
                }
            }
        }
        // On the rest's own line before that ideal rest (on the side of the path's rest).
        const auto beforePivotRest = [&](Point p) {
            const Point v{p.z - pivotRest.z, p.x - pivotRest.x};
            const double along = v.z * pivotLine.z + v.x * pivotLine.x;
            const double off = std::fabs(v.z * pivotLine.x - v.x * pivotLine.z);
            return off <= kFollowTolerance && (edgeB ? along <= kFollowTolerance : along >= -kFollowTolerance);
        };
        // The same for the points of a span (a straight, none of it within a fillet), worked out
        // whole along it: a stretch of them longer than the coordinates' rounding refuses.
        const auto judgeSpan = [&](std::size_t k) -> Verdict {
            const Point from = samples[k - 1].at, to = samples[k].at;
            const double l = Dist(from, to);
            if (!(l > allowance))
                return verdict;
            const Point d{(to.z - from.z) / l, (to.x - from.x) / l};
            const auto clipped = [l](double lo, double hi, Intervals& out) {
                lo = std::max(lo, 0.0);
                hi = std::min(hi, l);
                if (lo <= hi)
                    out.push_back({lo, hi});
            };
            // The span's positions farther than R from centre.
            const auto beyond = [&](Point centre, double R, Intervals& out) {
                out.assign(1, {0.0, l});
                double lo = 0, hi = 0;
                if (ReachOfPoint(from, d, centre, R, lo, hi)) {
                    spanCut.assign(1, {lo, hi});
                    Without(out, spanCut, spanWork);
                }
            };
            const auto found = [&](const Intervals& set, Point& at) {
                for (const auto& [lo, hi] : set)
                    if (hi - lo > allowance) {
                        at = Along(from, d, (lo + hi) / 2);
                        return true;
                    }
                return false;
            };
            Point at;
            if (pivotFound) {
                Intervals& bad = spanBad;
                beyond(pivotCorner, pivotLength + kFollowTolerance, bad);
                // Within the tolerance of the rest's line, on the side of the path's rest.
                const Point w{from.z - pivotRest.z, from.x - pivotRest.x};
                const double offA = w.z * pivotLine.x - w.x * pivotLine.z, offB = d.z * pivotLine.x - d.x * pivotLine.z;
                const double alongA = w.z * pivotLine.z + w.x * pivotLine.x, alongB = d.z * pivotLine.z + d.x * pivotLine.x;
                double lo1 = 0, hi1 = 0, lo2 = 0, hi2 = 0, lo3 = 0, hi3 = 0;
                if (AtLeastZero(offA + kFollowTolerance, offB, lo1, hi1) && AtLeastZero(kFollowTolerance - offA, -offB, lo2, hi2) &&
                    (edgeB ? AtLeastZero(kFollowTolerance - alongA, -alongB, lo3, hi3)
                           : AtLeastZero(alongA + kFollowTolerance, alongB, lo3, hi3)) &&
                    std::max({lo1, lo2, lo3}) <= std::min({hi1, hi2, hi3}))
                {
                    spanCut.assign(1, {std::max({lo1, lo2, lo3}), std::min({hi1, hi2, hi3})});
                    Without(bad, spanCut, spanWork);
                }
                if (found(bad, at))
                    return refuseStretch();
            }
            Intervals& bad = spanBad;
            beyond(corner, tangentLength + kFollowTolerance, bad);
            Intervals& below = spanBelow;
            below.clear();
            const auto underLine = [&](Point start, Point along) {
                const Point w{from.z - start.z, from.x - start.x};
                double lo = 0, hi = 0;
                if (AtLeastZero(-air * (along.z * w.x - along.x * w.z) - kFollowTolerance, -air * (along.z * d.x - along.x * d.z), lo, hi))
                    clipped(lo, hi, below);
            };
            if (restA)
                underLine(a.at, lineA);
            if (restB)
                underLine(b.at, lineB);
            if (!below.empty()) {
                std::sort(below.begin(), below.end());
                JoinSorted(below);
                Intervals& inCircles = spanCircles;
                inCircles.clear();
                cornersCirclesAlong(from, d, static_cast<std::size_t>(std::max(samples[i].element - 1, 0)),
                                    static_cast<std::size_t>(samples[j].element) + 1, inCircles);
                std::sort(inCircles.begin(), inCircles.end());
                JoinSorted(inCircles);
                Without(below, inCircles, spanWork);
                bad.insert(bad.end(), below.begin(), below.end());
            }
            if (found(bad, at)) {
                Sample named = samples[k];
                named.at = at;
                return refuse(named, reach(at, nullptr));
            }
            return verdict;
        };
        for (std::size_t k = i; k <= j; ++k) {
            if (samples[k].span && judgeSpan(k).refused())
                return verdict;
            const Point p = samples[k].at;
            if (pivotFound && !samples[k].filleted && !beforePivotRest(p) &&
                BeyondOf(p, pivotCorner, pivotLength + kFollowTolerance))
                return refuseStretch();
            // A corner that leaves no fillet (a convex one, or one no circle of the nose's radius
            // touches both sides of) is judged like any point: the deepest point of an acute
            // pocket under an overhang is that corner.
            if (!samples[k].filleted && (BeyondOf(p, corner, tangentLength + kFollowTolerance) ||
                                       (((restA && under(a.at, lineA, p)) || (restB && under(b.at, lineB, p))) &&
                                        !inACornersCircle(p, static_cast<std::size_t>(std::max(samples[i].element - 1, 0)),
                                                          static_cast<std::size_t>(samples[j].element) + 1))))
                return refuse(samples[k], reach(p, nullptr));
        }
        // Two convex corners bounding the stretch or within it (edges the nose may pivot on, whether
        // or not the path touches them), less than the nose's width apart: where the disc touching
        // both keeps out of the part, no position of the nose comes lower between them, and what lies
        // beyond that disc is a pit the nose bridges from edge to edge, no corner's fillet (a corner
        // circle touching neither of its elements within their ends leaves nothing to the roundness).
        if (const std::optional<std::size_t> pit = bridgedPit(i, j)) {
            refuse(samples[*pit], reach(samples[*pit].at, nullptr));
            verdict.bridged = true;
            return verdict;
        }
        i = j;
    }
    return verdict;
}

}  // namespace calc_comp
