// The check of a clip's result: chain, crossings, where its new corners lie, and the area it lost.
// Only elements near the removal area can have changed, so only they are tested against the rest.
#include "panel/sim/clip_check.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include "panel/sim/contour_index.h"
#include "panel/sim/exact_clip.h"
#include "panel/sim/stock_report.h"

namespace sim {
namespace {

// Elements this short round a corner are slivers the clip leaves, not the corner's sides.
constexpr double kSliverReach = 1e-7;
// What the check takes as one point: ten element tolerances. The clip leaves slivers and corners
// of a nanometre (a crossing found once on each of two elements, a corner of the area met a
// nanometre off); they are no fault.
constexpr double kSlack = 1e-8;
// How far the area a clip took may lie from what of the stock lies in the removal area (mm^2), plus
// a billionth of the stock's area: the rounding of the grid and of the sums.
constexpr double kAreaAgreement = 1e-6;

double Cross(const Point2& u, const Point2& v)
{
    return u.x * v.y - u.y * v.x;
}

// By the root of the sum of squares, which the check's many distances take far faster than the
// library's hypot; hypot only where the squares overflow.
double Distance(const Point2& a, const Point2& b)
{
    const double dx = a.x - b.x, dy = a.y - b.y;
    const double d = std::sqrt(dx * dx + dy * dy);
    return std::isfinite(d) ? d : std::hypot(dx, dy);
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

// The area is convex, counter-clockwise, and made of lines.
bool ConvexLines(const Contour& area)
{
    const int n = area.GetItemsInContainer();
    if (n < 3)
        return false;
    for (int i = 0; i < n; ++i) {
        const E2& a = area[i];
        const E2& b = area[(i + 1) % n];
        if (!a.IsLine() || Cross(a.end - a.start, b.end - b.start) < 0.0)
            return false;
    }
    return true;
}

// The area of the stock in `area`, by the exact clip: -1 where that cannot be told from the stretch
// (an open stretch whose closing chord comes near the area, or an arc the area reaches, whose
// chords on the grid would be off by more than the agreement asked).
// The winding number of the closed polygon round p (p on none of its sides).
int Winding(const std::vector<Point2>& polygon, const Point2& p)
{
    int winding = 0;
    for (size_t i = 0; i < polygon.size(); ++i) {
        const Point2& a = polygon[i];
        const Point2& b = polygon[(i + 1) % polygon.size()];
        if (CrossesRayFrom(p, a, b))
            winding += b.y > a.y ? 1 : -1;
    }
    return winding;
}

// Whether p lies in the material of the whole stock: the stock's elements the ray from p towards
// +x meets, found by the index. -1 where p lies too near the stock to tell.
int InWhole(const Contour& whole, const ContourIndex& index, const Point2& p)
{
    const double far = std::max(p.x, 0.0) + 2.0 * kUndefinedCoordinate;
    thread_local Contour ray(2, 2);
    ray.Flush(Contour::FlushKeepBlock);
    ray.Add(E2(p.x, p.y, far, p.y));
    ray.Add(E2(far, p.y, p.x, p.y));
    thread_local std::vector<int> met;
    met.clear();
    index.Query(whole, ConvexArea(ray, kClipReach), met);
    bool inside = false;
    for (const int i : met) {
        const E2& e = whole[i];
        if (ElementDistance(p, e) <= kClipReach)
            return -1;
        if (ElementCrossesRayFrom(p, e))
            inside = !inside;
    }
    return inside ? 1 : 0;
}

// How far within a convex area a point must lie for its segment to another such point to lie within
// the area whatever the rounding (mm): far beyond the rounding of the sums on a lathe's coordinates.
constexpr double kSurelyWithin = 1e-9;

// A quarter turn for one: rises with the angle of (x, y) from the x axis over [0, 4).
double PseudoAngle(const Point2& d)
{
    const double p = d.y / (std::fabs(d.x) + std::fabs(d.y));
    if (d.x < 0.0)
        return 2.0 - p;
    return d.y < 0.0 ? 4.0 + p : p;
}

// A convex area (lines, counter-clockwise) seen from the mean of its corners: the fan of triangles
// from there to each edge, their areas summed in order, so that the area between two rays from the
// centre is told by a binary search over the corners' directions.
class AreaFan {
public:
    // False where the area has no such fan (too few edges, a corner at the centre, directions that
    // do not rise once round, an edge of no length).
    bool Make(const Contour& area)
    {
        m_corners.clear();
        const int n = area.GetItemsInContainer();
        if (n < 3)
            return false;
        Point2 centre;
        for (const E2& e : area)
            centre = centre + e.start * (1.0 / n);
        m_centre = centre;
        int least = 0;
        thread_local std::vector<double> angles;
        angles.clear();
        for (int i = 0; i < n; ++i) {
            const Point2 d = area[i].start - centre;
            if (!(std::fabs(d.x) + std::fabs(d.y) > 0.0))
                return false;
            angles.push_back(PseudoAngle(d));
            if (angles.back() < angles[size_t(least)])
                least = i;
        }
        m_angles.clear();
        m_sums.clear();
        m_lines.clear();
        double sum = 0.0;
        for (int k = 0; k < n; ++k) {
            const int i = (least + k) % n;
            const Point2 a = area[i].start - centre, b = area[(i + 1) % n].start - centre;
            const double twice = Cross(a, b);
            if (!(twice > 0.0) || (k > 0 && !(angles[size_t(i)] > m_angles.back())))
                return false;
            m_corners.push_back(area[i].start);
            m_angles.push_back(angles[size_t(i)]);
            m_sums.push_back(sum);
            sum += 0.5 * twice;
        }
        m_whole = sum;
        for (const E2& e : area)
            m_lines.push_back({e.start, e.end - e.start});
        return std::isfinite(m_whole);
    }

    // The point lies within the area, farther than kSurelyWithin from its outline: within the fan
    // triangle whose directions hold it by that much from its outer side.
    bool SurelyWithin(const Point2& p) const
    {
        const Point2 d = p - m_centre;
        if (!(std::fabs(d.x) + std::fabs(d.y) > 0.0))
            return true;  // the centre: within a convex area of no zero-width triangle
        const size_t k = Triangle(PseudoAngle(d));
        const Point2& a = m_corners[k];
        const Point2& b = m_corners[(k + 1) % m_corners.size()];
        const Point2 side = b - a;
        const double length = std::sqrt(side.x * side.x + side.y * side.y);
        return Cross(side, p - a) > kSurelyWithin * length;
    }

    // Twice the integral over the area of the winding number of the triangle (centre, a, b).
    double TwiceTriangleWithin(const Point2& a, const Point2& b, bool aWithin, bool bWithin) const
    {
        const double twice = Cross(a - m_centre, b - m_centre);
        if (twice == 0.0)
            return 0.0;
        if (twice < 0.0)
            return -TwiceTriangleWithin(b, a, bWithin, aWithin);
        if (aWithin && bWithin)
            return twice;
        // The part of the segment within the area, [t0, t1] of it; beyond it the area's outline
        // bounds the triangle.
        double t0 = 0.0, t1 = 1.0;
        for (const auto& [from, along] : m_lines) {
            const double sa = Cross(along, a - from), sb = Cross(along, b - from);
            if (sa >= 0.0 && sb >= 0.0)
                continue;
            if (sa < 0.0 && sb < 0.0) {
                t0 = 1.0;
                t1 = 0.0;
                break;
            }
            const double t = sa / (sa - sb);
            if (sa < 0.0)
                t0 = std::max(t0, t);
            else
                t1 = std::min(t1, t);
        }
        if (!(t0 < t1))
            return TwiceFan(a, b);
        const Point2 from = t0 > 0.0 ? a + (b - a) * t0 : a;
        const Point2 to = t1 < 1.0 ? a + (b - a) * t1 : b;
        double result = Cross(from - m_centre, to - m_centre);
        if (t0 > 0.0)
            result += TwiceFan(a, from);
        if (t1 < 1.0)
            result += TwiceFan(to, b);
        return result;
    }

private:
    // The fan triangle whose directions hold the pseudo-angle.
    size_t Triangle(double angle) const
    {
        const auto above = std::upper_bound(m_angles.begin(), m_angles.end(), angle);
        return above == m_angles.begin() ? m_angles.size() - 1 : size_t(above - m_angles.begin()) - 1;
    }
    // Twice the area of the fan from the first least direction up to the ray through p, and that
    // ray's pseudo-angle counted from the least corner's.
    double TwiceUpTo(const Point2& p, double& turned) const
    {
        const Point2 d = p - m_centre;
        const double angle = PseudoAngle(d);
        const size_t k = Triangle(angle);
        turned = angle < m_angles[0] ? angle + 4.0 - m_angles[0] : angle - m_angles[0];
        const Point2& a = m_corners[k];
        const Point2 edge = m_corners[(k + 1) % m_corners.size()] - a;
        const double across = Cross(d, edge);
        // The ray meets the triangle's outer side at centre + s d.
        double part = 0.0;
        if (across != 0.0) {
            const double s = Cross(a - m_centre, edge) / across;
            part = Cross(a - m_centre, d * s);
        }
        return 2.0 * m_sums[k] + part;
    }
    // Twice the area of the fan from the ray through a round to that through b (counter-clockwise,
    // less than half a turn).
    double TwiceFan(const Point2& a, const Point2& b) const
    {
        double turnedA = 0.0, turnedB = 0.0;
        const double fa = TwiceUpTo(a, turnedA), fb = TwiceUpTo(b, turnedB);
        // Round past the least corner's direction when b's lies well behind a's; a little behind is
        // the rounding of two near directions.
        return turnedB < turnedA - 2.0 ? fb + 2.0 * m_whole - fa : fb - fa;
    }

    Point2 m_centre;
    std::vector<Point2> m_corners;
    std::vector<double> m_angles, m_sums;
    std::vector<std::pair<Point2, Point2>> m_lines;
    double m_whole = 0.0;
};

// The fan of an area of many edges made in `fan`; null where it has too few (cuts or tests by a few
// edges cost less than the fan's searches) or no fan. A check makes it once for its area.
const AreaFan* FanOf(const Contour& area, AreaFan& fan)
{
    constexpr int kFanFrom = 12;
    return area.GetItemsInContainer() >= kFanFrom && fan.Make(area) ? &fan : nullptr;
}

// The integral over a convex area of the outline's winding number, as the sum over the outline's
// edges of their triangles from the area's centre, each taken within the area: whole where both
// ends lie surely within it, else by the part of the edge within the area and the fan of the area
// beside it. False where the area has few edges or no fan.
bool AreaWithinByFan(const std::vector<Point2>& outline, const AreaFan* fan, double& within)
{
    if (!fan)
        return false;
    thread_local std::vector<char> inside;
    const size_t n = outline.size();
    inside.resize(n);
    for (size_t i = 0; i < n; ++i) {
        if (!std::isfinite(outline[i].x) || !std::isfinite(outline[i].y))
            return false;
        inside[i] = fan->SurelyWithin(outline[i]);
    }
    double twice = 0.0;
    for (size_t i = 0; i < n; ++i) {
        const size_t j = i + 1 == n ? 0 : i + 1;
        twice += fan->TwiceTriangleWithin(outline[i], outline[j], inside[i], inside[j]);
    }
    within = 0.5 * twice;
    return std::isfinite(within);
}

// The convex area (lines, counter-clockwise) less what lies off it: the polygon cut by the half
// plane left of each of its edges in turn. Its signed area is the area's integral of the polygon's
// winding number, whatever the pieces it leaves touch.
// A corner that every cut keeps stays as it is, and so does an edge between two such corners: a run
// of three or more of them (most of a stretch the area reaches lies within it) is cut as the chord
// between its ends, its own loop (the run closed by that chord) added whole. The cuts leave the same
// corners but the run's inner ones, and the sums hold the same terms (the chord's two crossings
// cancel), so that the cuts pass over a few corners instead of the whole stretch.
double AreaWithin(const std::vector<Point2>& outline, const Contour& area, const AreaFan* fan)
{
    double byFan = 0.0;
    if (AreaWithinByFan(outline, fan, byFan))
        return byFan;
    thread_local std::vector<Point2> polygon, kept;
    thread_local std::vector<double> sides;
    thread_local std::vector<char> keptByAll;
    // The cuts' lines, each from its edge's start along the edge, side by side.
    thread_local std::vector<std::pair<Point2, Point2>> lines;
    lines.clear();
    for (const E2& edge : area)
        lines.push_back({edge.start, edge.end - edge.start});
    const size_t corners = outline.size();
    // Each corner against every cut, by the same sum the cut takes, until one would drop it.
    keptByAll.assign(corners, 1);
    size_t keptCount = 0;
    for (size_t i = 0; i < corners; ++i) {
        const Point2& v = outline[i];
        for (const auto& [from, along] : lines) {
            if (!(Cross(along, v - from) >= 0.0)) {
                keptByAll[i] = 0;
                break;
            }
        }
        keptCount += size_t(keptByAll[i]);
    }
    const auto twiceArea = [](const std::vector<Point2>& p) {
        double twice = 0.0;
        for (size_t i = 0; i < p.size(); ++i)
            twice += Cross(p[i], p[i + 1 == p.size() ? 0 : i + 1]);
        return twice;
    };
    if (corners > 0 && keptCount == corners) {
        polygon.assign(outline.begin(), outline.end());
        return 0.5 * twiceArea(polygon);
    }
    double runsTwice = 0.0;
    polygon.clear();
    if (keptCount >= 3) {
        // From a corner some cut drops, so that no run passes the outline's closing point.
        size_t start = 0;
        while (keptByAll[start])
            ++start;
        for (size_t k = 0; k < corners;) {
            const size_t i = (start + k) % corners;
            if (!keptByAll[i]) {
                polygon.push_back(outline[i]);
                ++k;
                continue;
            }
            size_t length = 1;
            while (k + length < corners && keptByAll[(start + k + length) % corners])
                ++length;
            polygon.push_back(outline[i]);
            if (length >= 3) {
                for (size_t r = 0; r + 1 < length; ++r)
                    runsTwice += Cross(outline[(i + r) % corners], outline[(i + r + 1) % corners]);
                const Point2& last = outline[(i + length - 1) % corners];
                runsTwice += Cross(last, outline[i]);
                polygon.push_back(last);
            } else {
                for (size_t r = 1; r < length; ++r)
                    polygon.push_back(outline[(i + r) % corners]);
            }
            k += length;
        }
    } else {
        polygon.assign(outline.begin(), outline.end());
    }
    // The polygon less what lies right of the line from `from` along `along`; false when nothing
    // is left. The sides of all corners first, then the corners kept and the crossings, each edge
    // from the last corner round to the first.
    const auto cut = [&](const Point2& from, const Point2& along) {
        const size_t n = polygon.size();
        sides.resize(n);
        const Point2* p = polygon.data();
        bool allKept = true;
        for (size_t i = 0; i < n; ++i) {
            sides[i] = Cross(along, p[i] - from);
            allKept = allKept && sides[i] >= 0.0;
        }
        if (allKept)
            return true;
        kept.clear();
        for (size_t i = 0; i < n; ++i) {
            const size_t j = i + 1 == n ? 0 : i + 1;
            const double sa = sides[i], sb = sides[j];
            if (sa >= 0.0)
                kept.push_back(p[i]);
            if ((sa >= 0.0) != (sb >= 0.0)) {
                const double t = sa / (sa - sb);
                kept.push_back(p[i] + (p[j] - p[i]) * t);
            }
        }
        polygon.swap(kept);
        return !polygon.empty();
    };
    for (const auto& [from, along] : lines) {
        if (!cut(from, along))
            return 0.0;
    }
    return 0.5 * (twiceArea(polygon) + runsTwice);
}

// A path from `from` to `to` that keeps off the area: straight, or round the corners of the area's
// box widened by a millimetre. False when none is found.
bool PathRound(const ConvexArea& reach, const Point2& from, const Point2& to, std::vector<Point2>& path)
{
    const auto apart = [&](const Point2& a, const Point2& b) { return reach.Apart(E2(a.x, a.y, b.x, b.y)); };
    if (apart(from, to))
        return true;
    const Box2 box = reach.Bounds().Widened(1.0);
    const Point2 corners[4] = {box.lo, {box.hi.x, box.lo.y}, box.hi, {box.lo.x, box.hi.y}};
    int out = -1, in = -1;
    for (int i = 0; i < 4 && out < 0; ++i)
        out = apart(from, corners[i]) ? i : -1;
    for (int i = 0; i < 4 && in < 0; ++i)
        in = apart(corners[i], to) ? i : -1;
    if (out < 0 || in < 0)
        return false;
    for (int i = out;; i = (i + 1) % 4) {
        path.push_back(corners[i]);
        if (i == in)
            return true;
    }
}

enum class Place { Inside, Outside, Unknown };
Place PlaceWithinArea(const Contour& chain, const Contour& area, const Point2& v);

// How far the chords an arc the area reaches is taken by lie from it (mm): the area between them
// and the arc, two thirds of this per millimetre of arc, stays well within the agreement.
constexpr double kFineSagitta = 1e-8;
// The most halvings of one arc: a piece of 2^-24 of a turn has a sagitta far below the above for
// any radius a lathe turns.
constexpr int kMostHalvings = 24;

// The points of the arc from angle a0 to a1 (its start included, its end not): halved until a
// piece lies beyond the area's reach (its chord, within the piece's box, then keeps off the area
// too) or lies within kFineSagitta of its chord, so that the chords stand for the arc in the area.
void ArcPoints(const E2& e, const ConvexArea& reach, double a0, double a1, int depth, std::vector<Point2>& out)
{
    const Point2 c = e.Centre();
    const double r = e.Radius();
    const Point2 from{c.x + r * std::cos(a0), c.y + r * std::sin(a0)};
    const Point2 to{c.x + r * std::cos(a1), c.y + r * std::sin(a1)};
    const double sagitta = r * (1.0 - std::cos(0.5 * (a1 - a0)));
    const bool fine = sagitta <= kFineSagitta || depth >= kMostHalvings;
    if (fine || reach.Apart(E2::Arc(e.kind, from, to, c, r))) {
        out.push_back(from);
        return;
    }
    const double middle = 0.5 * (a0 + a1);
    ArcPoints(e, reach, a0, middle, depth + 1, out);
    ArcPoints(e, reach, middle, a1, depth + 1, out);
}

// The stretch's corners, each arc's start standing for it where it keeps off the area, and the
// points of its fine chords where it comes near. False for an arc of no usable circle.
bool StretchPoints(const Contour& before, const ConvexArea& reach, std::vector<Point2>& polygon)
{
    for (const E2& e : before) {
        if (!e.IsArc() || reach.Apart(e)) {
            polygon.push_back(e.start);
            continue;
        }
        const Point2 c = e.Centre();
        const double r = e.Radius();
        if (!(r > 0.0) || !std::isfinite(r) || !std::isfinite(c.x) || !std::isfinite(c.y))
            return false;
        double a0 = 0.0, a1 = 0.0;
        ArcAngles(e, a0, a1);
        const size_t first = polygon.size();
        ArcPoints(e, reach, a0, a1, 0, polygon);
        polygon[first] = e.start;  // the arc's own ends, not as its angles give them back
    }
    return true;
}

// Every element of the contour lies farther than `distance` from p (ContourDistance, sparing the
// distance of the elements whose boxes lie that far).
bool FartherThan(const Contour& c, const Point2& p, double distance)
{
    for (const E2& e : c) {
        if (ElementBox(e).Widened(distance).Meets(Box2{p, p}) && ElementDistance(p, e) <= distance)
            return false;
    }
    return true;
}

// What of the stock lies in the area, from the stretch: -1 where that cannot be told here (an open
// stretch with no path round the area to close it, or with no point of the area clear of it whose
// side can be told, and an area of no usable outline). A closed stretch is the stock. An open one
// is closed by a path that keeps off the area; the rest of the stock keeps off it too, so the two
// windings differ by one whole number over the area, taken at a point of it clear of the stretch
// (by the stretch seen from within the area, else by the whole stock where it is given), or, where
// no such point tells, the one number that leaves the stock's part of the area between none and
// all of it. Arcs the area reaches are taken by fine chords.
double StockInArea(const ClippedStretch& s, const Contour& area, const AreaFan* fan)
{
    const Contour& before = s.before;
    const ConvexArea reach(area, kClipReach);
    const int n = before.GetItemsInContainer();
    if (n == 0)
        return -1.0;
    if (!ConvexLines(area)) {
        if (!s.closed)
            return -1.0;
        return ExactOverlapArea(before, area);
    }
    thread_local std::vector<Point2> polygon;
    polygon.clear();
    if (!StretchPoints(before, reach, polygon))
        return -1.0;
    // The sums may leave a part of nothing a little below zero: that is no "not told".
    if (s.closed)
        return std::max(0.0, AreaWithin(polygon, area, fan));
    polygon.push_back(before[n - 1].end);
    if (!PathRound(reach, before[n - 1].end, before[0].start, polygon))
        return -1.0;
    const double within = AreaWithin(polygon, area, fan);
    const double whole = ContourArea(area);
    if (!(whole > kAreaAgreement))
        return whole > 0.0 ? std::max(0.0, within - std::floor(within / whole) * whole) : 0.0;  // all agree
    // A point of the area clear of the stretch: its centre, or one between it and a corner.
    Point2 centre;
    for (const E2& e : area)
        centre = centre + e.start * (1.0 / area.GetItemsInContainer());
    for (int k = -1; k < area.GetItemsInContainer(); ++k) {
        const Point2 p = k < 0 ? centre : (centre + area[k].start) * 0.5;
        if (!FartherThan(before, p, kClipReach))
            continue;
        // Seen from the stretch first: its cost follows the stretch; the whole stock's index is
        // asked only where the stretch cannot tell (its rays may pass many elements of a long stock).
        const Place place = PlaceWithinArea(before, area, p);
        int inStock = place == Place::Unknown ? -1 : place == Place::Inside ? 1 : 0;
        if (inStock < 0 && s.whole && s.index)
            inStock = InWhole(*s.whole, *s.index, p);
        if (inStock < 0)
            continue;
        const int offset = Winding(polygon, p) - inStock;
        return std::max(0.0, within - offset * whole);
    }
    // The stock's part lies between none of the area and all of it: one offset leaves it there
    // unless it is near none or all, where two do.
    const double offset = std::floor(within / whole);
    const double part = within - offset * whole;
    const double margin = 4.0 * kAreaAgreement;
    if (part > margin && part < whole - margin)
        return part;
    return -1.0;
}

// The most the chords the grid's clip takes an arc by (kExactSagitta from it) change an area: two
// thirds of the sagitta times the arcs' length, and the rounding of their corners to the grid.
double ChordsArea(const Contour& c)
{
    double length = 0.0;
    for (const E2& e : c) {
        if (!e.IsArc())
            continue;
        double a0 = 0.0, a1 = 0.0;
        ArcAngles(e, a0, a1);
        length += e.Radius() * std::fabs(a1 - a0);
    }
    return 2.0 / 3.0 * kExactSagitta * length;
}

// How far the area a clip took may lie from what of the stock lies in the removal area: the
// agreement and a billionth of the stock's area; for an open stretch the agreement alone (the whole
// stock is not summed at every clip).
double Agreement(const Contour& before, bool closed)
{
    return closed ? kAreaAgreement + 1e-9 * std::fabs(ContourArea(before)) : kAreaAgreement;
}

// The stretch lost at least nothing and at most the area, within what joining neighbours on one
// carrier moves (a slope within the element tolerance over the stretch's extent) and the rounding
// of the areas' sums (a few units of the last place of each product of coordinates).
bool AreaKept(const ClippedStretch& s, const Contour& area, const AreaFan* fan)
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
    if (!s.parted && !(lost <= std::fabs(ContourArea(area)) + slack))
        return false;
    // Two-sided: no less than what of the stock lies in the area, and unless a piece went with the
    // cut, no more, by the grid's clip, independent of the walk.
    const double inArea = StockInArea(s, area, fan);
    if (inArea < 0.0)
        return s.closed;  // not told: an open stretch goes to the whole stock's clip, which tells
    const double exact = Agreement(s.before, s.closed);
    if (!(lost >= inArea - exact))
        return false;
    if (!s.parted)
        return lost <= inArea + exact;
    if (lost <= inArea + exact)
        return true;
    // More went than the area holds: a piece the walk took as cut off. What stays must be what the
    // grid's clip leaves. An open stretch cannot tell the pieces apart: the whole stock's clip does,
    // where the stretch has it; the collision check's copy (no whole stock) asks only whether the
    // holder met material, which the piece's size does not change.
    if (!s.closed)
        return s.whole == nullptr;
    const double left = ExactAreaLeft(s.before, area);
    return left >= 0.0 && std::fabs(ContourArea(s.after) - left) <= exact + ChordsArea(s.before);
}

// Two lines cross: no end of either lies within half the element tolerance of the other, and the
// ends of each lie on both sides of the other's carrier. A loop of a few nanometres round a corner
// the area met just outside the stock is one: the test below, which takes points within kSlack of
// an end as that end, leaves it.
bool LinesCross(const E2& a, const E2& b)
{
    constexpr double kTouch = 0.5 * kElementTolerance;
    if (SegmentDistance(a.start, b.start, b.end) <= kTouch || SegmentDistance(a.end, b.start, b.end) <= kTouch ||
        SegmentDistance(b.start, a.start, a.end) <= kTouch || SegmentDistance(b.end, a.start, a.end) <= kTouch)
        return false;
    const auto orient = [](const Point2& p, const Point2& q, const Point2& r) {
        const long double v = ((long double)q.x - p.x) * ((long double)r.y - p.y) -
                              ((long double)q.y - p.y) * ((long double)r.x - p.x);
        return v > 0 ? 1 : v < 0 ? -1 : 0;
    };
    const int d1 = orient(a.start, a.end, b.start), d2 = orient(a.start, a.end, b.end);
    const int d3 = orient(b.start, b.end, a.start), d4 = orient(b.start, b.end, a.end);
    return d1 * d2 < 0 && d3 * d4 < 0;
}

// Two elements that are no neighbours cross away from their ends, or run along each other (the
// chain goes round twice there, or goes out and back along a slit of no width: to a hole, or round a
// spike of no material) farther than the element tolerance.
bool Meet(const E2& a, const E2& b)
{
    if (!ElementBox(a).Widened(kSlack).Meets(ElementBox(b)))
        return false;
    if (a.IsLine() && b.IsLine() && LinesCross(a, b))
        return true;
    Point2 p1, p2;
    // Lines by their distances: elements a few micrometres long pass the plain test for parallel
    // lines at any angle.
    const int n = a.IsLine() && b.IsLine() ? IntersectSegmentsByDistance(a.start, a.end, b.start, b.end, p1, p2)
                                           : IntersectElements(a, b, p1, p2);
    if (n == OVERLAP) {
        const Point2 u = a.end - a.start, w = b.end - b.start;
        if (!a.IsLine() || !b.IsLine())
            return false;
        return u.x * w.x + u.y * w.y > 0.0 ? !p1.Equals(p2, kSlack) : !p1.Equals(p2, kElementTolerance);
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

// The line b runs back along the line a it follows, farther than the element tolerance: a spike of
// no width.
bool FoldsBack(const E2& a, const E2& b)
{
    if (!a.IsLine() || !b.IsLine())
        return false;
    const Point2 u = a.end - a.start, w = b.end - b.start;
    if (!(u.x * w.x + u.y * w.y < 0.0))
        return false;
    const double la = std::hypot(u.x, u.y), lb = std::hypot(w.x, w.y);
    if (!(std::min(la, lb) > kElementTolerance))
        return false;
    // The shorter one's far end lies on the other's carrier.
    return la >= lb ? std::fabs(Cross(u, b.end - a.start)) / la <= kElementTolerance
                    : std::fabs(Cross(w, a.start - b.start)) / lb <= kElementTolerance;
}

// Calls meet(a, b) once for every pair of the boxes that meet (a < b not promised), until it answers
// true; true then. The boxes are swept in the order of their left sides, so that a long stretch
// of short elements (a dense run of chords) costs about its length, not its square.
template <class Meet>
bool AnyMeetingPair(const std::vector<Box2>& boxes, Meet meet)
{
    thread_local std::vector<int> order;
    order.resize(boxes.size());
    for (size_t k = 0; k < boxes.size(); ++k)
        order[k] = int(k);
    // A box of no numbers meets nothing; it goes last, so that the order stays one.
    const auto left = [&](int k) {
        const double x = boxes[k].lo.x;
        return std::isnan(x) ? std::numeric_limits<double>::infinity() : x;
    };
    std::sort(order.begin(), order.end(), [&](int a, int b) { return left(a) < left(b); });
    for (size_t p = 0; p < order.size(); ++p) {
        const Box2& first = boxes[order[p]];
        for (size_t q = p + 1; q < order.size() && boxes[order[q]].lo.x <= first.hi.x; ++q) {
            if (first.Meets(boxes[order[q]]) && meet(order[p], order[q]))
                return true;
        }
    }
    return false;
}

// Only pairs of elements near the area are tested: the elements the clip made (the area's edges,
// the stock's elements cut short at crossings) lie within the area's reach, and any element one of
// them meets has its box meet the area's box too; the stock's own elements met no other before.
bool NoCrossing(const ClippedStretch& s, const Box2& near)
{
    const Contour& c = s.after;
    const int n = c.GetItemsInContainer();
    thread_local std::vector<int> close;
    thread_local std::vector<Box2> boxes;
    close.clear();
    boxes.clear();
    const Box2 reach = near.Widened(kSlack);
    for (int i = 0; i < n; ++i) {
        const Box2 box = ElementBox(c[i]);
        if (box.Meets(reach)) {
            close.push_back(i);
            boxes.push_back(box.Widened(kSlack));
        }
    }
    for (const int i : close) {
        if ((i + 1 < n || s.closed) && FoldsBack(c[i], c[(i + 1) % n]))
            return false;
    }
    return !AnyMeetingPair(boxes, [&](int a, int b) {
        const int i = close[a], j = close[b];
        return !Neighbours(i, j, n, s.closed) && Meet(c[i], c[j]);
    });
}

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
    if (!std::all_of(area.begin(), area.end(), [](const E2& edge) { return edge.IsLine(); }))
        return false;
    double nearest = std::numeric_limits<double>::infinity();
    const int n = chain.GetItemsInContainer();
    // The square of the distance from v to the line's box: no point of the line, within the area
    // or not, lies nearer.
    const auto boxSquared = [&](const E2& e) {
        const double ox = std::max({std::min(e.start.x, e.end.x) - v.x, v.x - std::max(e.start.x, e.end.x), 0.0});
        const double oy = std::max({std::min(e.start.y, e.end.y) - v.y, v.y - std::max(e.start.y, e.end.y), 0.0});
        return ox * ox + oy * oy;
    };
    // Line i's point nearest to v within the area, taken where it is nearer than the nearest yet
    // (or as near and earlier in the chain).
    const auto take = [&](int i) {
        const E2& e = chain[i];
        if (boxSquared(e) > nearest * nearest * (1.0 + 1e-9))
            return;
        const Point2 d = e.end - e.start;
        double t0 = 0.0, t1 = 1.0;
        for (const E2& edge : area) {
            const Point2 along = edge.end - edge.start;
            const double at = Cross(along, e.start - edge.start), rate = Cross(along, d);
            if (rate > 0.0)
                t0 = std::max(t0, -at / rate);
            else if (rate < 0.0)
                t1 = std::min(t1, -at / rate);
            else if (at < 0.0)
                t1 = -1.0;  // parallel to the edge, beyond it
            if (!(t0 <= t1))
                return;  // no part of the line is left within the area
        }
        const Point2 from = e.start + d * t0, to = e.start + d * t1;
        const Point2 q = NearestPointOn(E2(from.x, from.y, to.x, to.y), v);
        const double distance = Distance(q, v);
        if (distance < nearest || (distance == nearest && i < k)) {
            nearest = distance;
            k = i;
            b = q;
        }
    };
    // The line whose box lies nearest first: the scan in the chain's order then passes over most
    // lines by their boxes. It finds the same line as a scan without it: the first of the nearest.
    int seed = -1;
    double seedSquared = std::numeric_limits<double>::infinity();
    for (int i = 0; i < n; ++i) {
        if (chain[i].IsLine()) {
            const double squared = boxSquared(chain[i]);
            if (squared < seedSquared) {
                seedSquared = squared;
                seed = i;
            }
        }
    }
    if (seed >= 0)
        take(seed);
    for (int i = 0; i < n; ++i) {
        if (chain[i].IsLine() && i != seed)
            take(i);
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
    // Lines whose boxes lie farther apart than the clip's reach neither cross nor run along each
    // other: only the elements near the segment are taken.
    const Box2 segmentReach = ElementBox(segment).Widened(kClipReach);
    bool flipped = false;
    for (int i = 0; i < chain.GetItemsInContainer(); ++i) {
        if (chain[i].IsLine() && !segmentReach.Meets(ElementBox(chain[i])))
            continue;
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

// An edge of a convex area of lines: its start and its direction of unit length.
struct HalfPlane {
    Point2 from, unit;
};

// The half planes of a convex area of lines, none for any other area.
void HalfPlanesOf(const Contour& area, std::vector<HalfPlane>& out)
{
    out.clear();
    if (!ConvexLines(area))
        return;
    for (const E2& e : area) {
        const Point2 along = e.end - e.start;
        const double length = std::hypot(along.x, along.y);
        if (!(length > 0.0)) {
            out.clear();
            return;
        }
        out.push_back({e.start, along * (1.0 / length)});
    }
}

// The point lies within the area or within the clip's reach of it. A convex area's half planes
// decide at once where the point lies clearly inside all of them, or clearly beyond one (no nearer
// to the area than to that edge's carrier); elsewhere, and for other areas, the outline does.
bool WithinOrNear(const Contour& area, const std::vector<HalfPlane>& halfPlanes, const Point2& p)
{
    if (!halfPlanes.empty()) {
        double deepest = std::numeric_limits<double>::infinity(), beyond = -deepest;
        for (const HalfPlane& h : halfPlanes) {
            const double inside = h.unit.x * (p.y - h.from.y) - h.unit.y * (p.x - h.from.x);
            if (-inside > 2.0 * kClipReach)
                return false;  // beyond this one, whatever the others say
            deepest = std::min(deepest, inside);
            beyond = std::max(beyond, -inside);
        }
        if (deepest > kSlack)
            return true;
    }
    return WithinContour(area, p) || ContourDistance(area, p) <= kClipReach;
}

// The elements of a stretch by the left sides of their boxes, made when first asked for (and only
// for a long stretch): Visit passes the elements whose boxes may reach into [lo, hi] in x, those of
// no more than the common width in the order of their left sides, then the wide ones (and any
// box of no numbers), until the visitor answers false.
class ByLeftSide {
public:
    void Reset(const std::vector<Box2>& boxes)
    {
        m_boxes = &boxes;
        m_made = false;
    }
    // Worth it for a stretch of this many elements; made at the first call.
    bool Ready(int elements)
    {
        constexpr int kSortedFrom = 24;
        if (elements < kSortedFrom)
            return false;
        if (!m_made)
            Make();
        return true;
    }
    template <class Visitor>
    void Visit(double lo, double hi, Visitor visit) const
    {
        const auto from = std::lower_bound(m_left.begin(), m_left.end(), lo - m_width);
        for (auto at = from; at != m_left.end() && *at <= hi; ++at) {
            if (!visit(m_order[size_t(at - m_left.begin())]))
                return;
        }
        for (const int i : m_wide) {
            if (!visit(i))
                return;
        }
    }

private:
    void Make()
    {
        const std::vector<Box2>& boxes = *m_boxes;
        const size_t m = boxes.size();
        // Wider than sixteen times the median: visited always, so that the others' width bounds the
        // search (as the clip's own search of the stretch).
        m_left.clear();
        for (const Box2& box : boxes) {
            const double w = box.hi.x - box.lo.x;
            if (std::isfinite(w) && std::isfinite(box.lo.x))
                m_left.push_back(w);
        }
        double wide = 0.0;
        if (!m_left.empty()) {
            std::nth_element(m_left.begin(), m_left.begin() + ptrdiff_t(m_left.size() / 2), m_left.end());
            wide = 16.0 * m_left[m_left.size() / 2];
        }
        m_order.clear();
        m_wide.clear();
        m_width = 0.0;
        for (size_t i = 0; i < m; ++i) {
            const Box2& box = boxes[i];
            const double w = box.hi.x - box.lo.x;
            if (!(std::isfinite(w) && std::isfinite(box.lo.x) && w <= wide)) {
                m_wide.push_back(int(i));
                continue;
            }
            m_order.push_back(int(i));
            m_width = std::max(m_width, w);
        }
        // Sorted as (left side, element) pairs side by side: the same order as by the left sides
        // with ties kept in the stretch's order, without a look into the boxes at each comparison.
        m_sorted.resize(m_order.size());
        for (size_t k = 0; k < m_order.size(); ++k)
            m_sorted[k] = {boxes[size_t(m_order[k])].lo.x, m_order[k]};
        std::sort(m_sorted.begin(), m_sorted.end());
        m_left.resize(m_order.size());
        for (size_t k = 0; k < m_order.size(); ++k) {
            m_left[k] = m_sorted[k].first;
            m_order[k] = m_sorted[k].second;
        }
        m_made = true;
    }

    const std::vector<Box2>* m_boxes = nullptr;
    bool m_made = false;
    std::vector<int> m_order, m_wide;
    std::vector<double> m_left;
    std::vector<std::pair<double, int>> m_sorted;
    double m_width = 0.0;
};

// Every corner of the result near the area lies on the stretch as it was or within its material.
// The segment from a corner to the nearest point of a closed stretch crosses no element of it; to
// that of an open one, none of the rest of the stock either when the point lies within the clip's
// reach of the area (all of the stock the area reaches is in the stretch); elsewhere the corner is
// seen from the stretch where it lies in the area. `fan`: the area's, where it has one.
bool CornersInMaterial(const ClippedStretch& s, const Contour& area, const AreaFan* fan, const Box2& near)
{
    const Contour& before = s.before;
    const int m = before.GetItemsInContainer();
    thread_local std::vector<Box2> beforeBoxes;
    beforeBoxes.resize(size_t(m));
    for (int i = 0; i < m; ++i)
        beforeBoxes[size_t(i)] = ElementBox(before[i]);
    const std::vector<Box2>& boxes = beforeBoxes;
    // The area's half planes, made when first asked for: a fan decides most points at once.
    thread_local std::vector<HalfPlane> halfPlanes;
    bool halfPlanesMade = false;
    const auto halfPlanesOf = [&]() -> const std::vector<HalfPlane>& {
        if (!halfPlanesMade)
            HalfPlanesOf(area, halfPlanes);
        halfPlanesMade = true;
        return halfPlanes;
    };
    if (s.closed || !ConvexLines(area))
        fan = nullptr;
    const int n = s.after.GetItemsInContainer();
    // Where a corner the clip kept stood in the stretch before: at its own index ahead of the cut,
    // shifted by the count the cut added behind it. Also the least square of the distances found
    // there, widened past its rounding.
    const auto onStretchAsItWas = [&](int j, const Point2& v, double& leastSquared) {
        for (const int at : {j, j - 1, j - (n - m), j - (n - m) - 1}) {
            if (at < 0 || at >= m)
                continue;
            const Point2 q = NearestPointOn(before[at], v);
            const double dx = q.x - v.x, dy = q.y - v.y;
            const double squared = dx * dx + dy * dy;
            // The root only where the square lies near the slack's: it decides as Distance does.
            if (!(squared > kSlack * kSlack * (1.0 + 1e-6)) && Distance(q, v) <= kSlack)
                return true;
            leastSquared = std::min(leastSquared, squared * (1.0 + 1e-6));
        }
        return false;
    };
    // The element of the stretch nearest to the last corner scanned: the next corner's nearest
    // lies beside it, as the corners of a cut follow the stretch.
    int previousNearest = -1;
    thread_local ByLeftSide sorted;
    sorted.Reset(boxes);
    for (int j = 0; j < n; ++j) {
        const Point2 v = s.after[j].start;
        if (!near.Widened(kSlack).Meets(Box2{v, v}))
            continue;
        // Found there, it is on the stretch as it was, as the scan below would find: most corners
        // of a long stretch are, and the scan passes the whole stretch for each.
        // d^2 widened past its rounding: no element d would keep is pruned. It starts from the
        // elements the corner most likely lies beside, so that the scan below takes the distance
        // of few others; the scan still finds the first nearest in the stretch's order.
        double pruneSquared = std::numeric_limits<double>::infinity();
        if (onStretchAsItWas(j, v, pruneSquared))
            continue;
        int k = -1;
        Point2 b;
        double d = std::numeric_limits<double>::infinity();
        for (const int at : {previousNearest, previousNearest + 1}) {
            if (at >= 0 && at < m) {
                const Point2 q = NearestPointOn(before[at], v);
                const double dx = q.x - v.x, dy = q.y - v.y;
                pruneSquared = std::min(pruneSquared, (dx * dx + dy * dy) * (1.0 + 1e-6));
            }
        }
        // The first nearest in the stretch's order: an element nearer, or as near and earlier.
        const auto take = [&](int i) {
            const Box2& box = boxes[size_t(i)];
            // Squared, sparing a root for each element of a long stretch (a dense run of chords
            // puts hundreds of them near every corner).
            const double ox = std::max({box.lo.x - v.x, v.x - box.hi.x, 0.0});
            const double oy = std::max({box.lo.y - v.y, v.y - box.hi.y, 0.0});
            if (ox * ox + oy * oy > pruneSquared)
                return;  // no point of it nearer than the nearest yet
            const Point2 q = NearestPointOn(before[i], v);
            const double qx = q.x - v.x, qy = q.y - v.y;
            if (qx * qx + qy * qy > pruneSquared)
                return;  // farther than the nearest yet, past the root's rounding
            const double di = Distance(q, v);
            if (di < d || (di == d && i < k)) {
                d = di;
                pruneSquared = std::min(pruneSquared, di * di * (1.0 + 1e-9));
                k = i;
                b = q;
            }
        };
        // Pruned elements are never the nearest, so the order of the visits does not change which
        // is found: only the elements whose left sides lie within reach of the corner are visited,
        // and the wide ones.
        if (sorted.Ready(m) && pruneSquared < std::numeric_limits<double>::infinity()) {
            const double reach = std::sqrt(pruneSquared) * (1.0 + 1e-9) + kSlack;  // past the sums' rounding
            sorted.Visit(v.x - reach, v.x + reach, [&](int i) {
                take(i);
                return d > kSlack;
            });
        } else {
            for (int i = 0; i < m && d > kSlack; ++i)
                take(i);
        }
        previousNearest = k;
        if (k < 0 || !(d > kSlack))
            continue;  // on the stretch as it was (or no number to tell)
        // Surely within the area's fan is within it: the fan's one binary search spares the test
        // of every half plane.
        const bool seen = s.closed || (fan && fan->SurelyWithin(b)) || WithinOrNear(area, halfPlanesOf(), b);
        const Place place = seen ? PlaceFrom(before, s.closed, k, b, v, d) : PlaceWithinArea(before, area, v);
        if (place == Place::Outside)
            return false;
    }
    return true;
}

// Less material than this (mm^2) on one side of a neck is a sliver or spike the clip leaves, not a
// piece held by the neck.
constexpr double kNeckPiece = 1e-12;

// The area of the loop that runs from corner i of the chain along its elements up to element j, along
// j (as a line) to the point p on it, and back to corner i; i and j counted round a closed chain.
double LoopArea(const Contour& c, int i, int j, const Point2& p)
{
    const int n = c.GetItemsInContainer();
    thread_local Contour loop(16, 16);
    loop.Flush(Contour::FlushKeepBlock);
    for (int k = i; k != j; k = (k + 1) % n)
        loop.Add(c[k]);
    const Point2 from = c[j].start, to = c[i].start;
    loop.Add(E2(from.x, from.y, p.x, p.y));
    loop.Add(E2(p.x, p.y, to.x, to.y));
    return ContourArea(loop);
}

// No piece of the result is held to the rest only by a neck thinner than the element tolerance: a
// corner near the area within that of an element that is no neighbour of it, with material on both
// sides. The clip's walk leaves such a neck where the area passes that near a corner of the stock;
// the grid's clip parts the piece (and the part-off question or the drop decides its fate).
bool NoNeck(const ClippedStretch& s, const Box2& near)
{
    const Contour& c = s.after;
    const int n = c.GetItemsInContainer();
    const double whole = s.closed ? ContourArea(c) : 0.0;
    // The corners and elements near the area: a neck the clip made lies there.
    const Box2 reach = near.Widened(kSlack);
    thread_local std::vector<int> close;
    thread_local std::vector<Box2> boxes;
    close.clear();
    boxes.clear();
    for (int j = 0; j < n; ++j) {
        const Box2 box = ElementBox(c[j]);
        if (box.Meets(reach)) {
            close.push_back(j);
            boxes.push_back(box.Widened(kElementTolerance));
        }
    }
    // Corner i of the chain on element j: a neck when material lies on both sides.
    const auto neck = [&](int a, int b) {
        const int i = close[a], j = close[b];
        const Point2 v = c[i].start;
        if ((!s.closed && i == 0) || !reach.Meets(Box2{v, v}))
            return false;
        if (j == i || j == (i + n - 1) % n || !boxes[b].Meets(Box2{v, v}))
            return false;
        if (!(ElementDistance(v, c[j]) < kElementTolerance))
            return false;
        const Point2 p = NearestPointOn(c[j], v);
        if (s.closed) {
            const double one = LoopArea(c, i, j, p);
            return one > kNeckPiece && whole - one > kNeckPiece;
        }
        // The side that holds neither end of the stretch.
        const double piece = i < j ? LoopArea(c, i, j, p) : LoopArea(c, j, i, v);
        return piece > kNeckPiece;
    };
    // A corner starts its element, so an element whose box holds the corner meets that one's box.
    return !AnyMeetingPair(boxes, [&](int a, int b) { return neck(a, b) || neck(b, a); });
}

}  // namespace

bool AreaTakesMaterial(const ClippedStretch& stretch, const Contour& area)
{
    thread_local AreaFan fan;
    const double inArea = StockInArea(stretch, area, FanOf(area, fan));
    if (inArea < 0.0)
        return !stretch.closed;  // not told: an open stretch goes to the whole stock's clip
    return inArea > Agreement(stretch.before, stretch.closed);
}

double WindingAreaWithin(const std::vector<Point2>& outline, const Contour& area)
{
    thread_local AreaFan fan;
    return AreaWithin(outline, area, FanOf(area, fan));
}

bool ClipResultSound(const ClippedStretch& stretch, const Contour& area)
{
    if (!Chained(stretch))
        return false;
    thread_local AreaFan fan;
    const AreaFan* fanned = FanOf(area, fan);
    if (!AreaKept(stretch, area, fanned))
        return false;
    const Box2 near = ContourBox(area).Widened(kClipReach);
    return NoCrossing(stretch, near) && CornersInMaterial(stretch, area, fanned, near) && NoNeck(stretch, near);
}

}  // namespace sim
