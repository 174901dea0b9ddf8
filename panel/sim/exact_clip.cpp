// The exact clip: stock and removal area as polygons on an integer grid, subtracted by the Clipper
// library, and the result's edges mapped back to the elements they came from.
#include "panel/sim/exact_clip.h"

#include <polyclipping/clipper.hpp>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <limits>
#include <numbers>
#include <unordered_map>
#include <vector>

#include "core/script/script_messages.h"
#include "panel/sim/clip.h"

namespace sim {
namespace {

using ClipperLib::cInt;
using ClipperLib::IntPoint;
using ClipperLib::Path;
using ClipperLib::Paths;

// Beyond this (mm) a coordinate is no position on a lathe; the grid would not hold it either.
constexpr double kLargestCoordinate = 1e7;
// The most chords one arc is flattened into.
constexpr int kMostChords = 4096;
// A neck thinner than this (grid units: the element tolerance) holds no material together.
constexpr double kNeck = kElementTolerance / kExactGrid;
// An area whose corner comes this near the stock's outline (mm) reaches it: ten element tolerances,
// the most the crossings the library makes on the grid lie off where the doubles put them.
constexpr double kNearTouch = 10.0 * kElementTolerance;
// How far (mm) the hole such an area leaves may lie from the outline as the library gives it: its
// crossings with a long edge nearly along an axis of the grid lie up to a few hundredths of a
// micrometre off.
constexpr double kTouchedHoleReach = 1e-7;

cInt ToGrid(double v)
{
    return cInt(std::llround(v / kExactGrid));
}

IntPoint ToGrid(const Point2& p)
{
    return IntPoint(ToGrid(p.x), ToGrid(p.y));
}

Point2 FromGrid(const IntPoint& p)
{
    return {double(p.X) * kExactGrid, double(p.Y) * kExactGrid};
}

struct GridKey {
    size_t operator()(const IntPoint& p) const { return std::hash<cInt>()(p.X) * 31u ^ std::hash<cInt>()(p.Y); }
};

// Where a vertex of the polygons came from: a point of the stock's element (sub 0 its start, 1 ..
// the points an arc is flattened through), or a corner of the area.
struct Source {
    bool area = false;
    int element = -1;
    int sub = 0;
};

// The stock as a polygon, with the points each element runs through (a line: its start; an arc:
// its start and the points it is flattened through) and where every vertex came from.
struct StockPolygon {
    Path path;
    std::vector<std::vector<Point2>> points;  // per element; the end is the next element's start
    std::unordered_map<IntPoint, Source, GridKey> from;
};

void Trace(const char* cause)
{
    char text[200];
    std::snprintf(text, sizeof text, "Exact clip: the stock is broken (%s); it stays as it was\n", cause);
    ScriptDebugOutput(text);
}

bool Finite(const Point2& p)
{
    return std::isfinite(p.x) && std::isfinite(p.y) && std::fabs(p.x) <= kLargestCoordinate &&
           std::fabs(p.y) <= kLargestCoordinate;
}

// The points an arc is flattened through, from its start up to (not including) its end: its chords
// lie within kExactSagitta of it.
void FlattenArc(const E2& e, std::vector<Point2>& out)
{
    out.push_back(e.start);
    const Point2 c = e.Centre();
    const double r = e.Radius();
    if (!(r > 0.0) || !std::isfinite(r))
        return;
    double a0 = 0.0, a1 = 0.0;
    ArcAngles(e, a0, a1);
    const double sweep = std::fabs(a1 - a0);
    const double step = r <= kExactSagitta ? std::numbers::pi / 2 : 2.0 * std::acos(1.0 - kExactSagitta / r);
    const int chords = std::clamp(int(std::ceil(sweep / std::max(step, 1e-12))), 1, kMostChords);
    for (int k = 1; k < chords; ++k) {
        const double a = a0 + (a1 - a0) * k / chords;
        out.push_back({c.x + r * std::cos(a), c.y + r * std::sin(a)});
    }
}

// The stock as a polygon; false (the cause traced) when it is no closed chain of finite elements.
bool BuildStock(const Contour& A, StockPolygon& s)
{
    const int n = A.GetItemsInContainer();
    if (n < 2) {
        Trace("fewer than two elements");
        return false;
    }
    s.points.resize(n);
    for (int i = 0; i < n; ++i) {
        const E2& e = A[i];
        if (!Finite(e.start) || !Finite(e.end)) {
            Trace("a coordinate that is no number");
            return false;
        }
        if (!e.end.Equals(A[(i + 1) % n].start, kElementTolerance)) {
            Trace("its elements are no closed chain");
            return false;
        }
        if (e.IsArc())
            FlattenArc(e, s.points[i]);
        else
            s.points[i].push_back(e.start);
        for (int k = 0; k < int(s.points[i].size()); ++k) {
            const IntPoint g = ToGrid(s.points[i][k]);
            if (!s.path.empty() && s.path.back() == g)
                continue;
            s.path.push_back(g);
            s.from.emplace(g, Source{false, i, k});
        }
    }
    while (s.path.size() > 1 && s.path.back() == s.path.front())
        s.path.pop_back();
    return s.path.size() >= 3;
}

// The area as a polygon, and where each of its corners lay before the grid.
struct AreaPolygon {
    Path path;
    std::unordered_map<IntPoint, Point2, GridKey> exact;
};

bool BuildArea(const Contour& B, AreaPolygon& area)
{
    std::vector<Point2> points;
    for (const E2& e : B) {
        if (!Finite(e.start) || !Finite(e.end))
            return false;
        if (e.IsArc())
            FlattenArc(e, points);
        else
            points.push_back(e.start);
    }
    for (const Point2& p : points) {
        area.path.push_back(ToGrid(p));
        area.exact.emplace(area.path.back(), p);
    }
    return area.path.size() >= 3;
}

double SegmentDistanceSquared(const IntPoint& p, const IntPoint& a, const IntPoint& b)
{
    const long double dx = b.X - a.X, dy = b.Y - a.Y;
    const long double px = p.X - a.X, py = p.Y - a.Y;
    const long double len = dx * dx + dy * dy;
    long double t = len > 0 ? (px * dx + py * dy) / len : 0;
    t = std::clamp<long double>(t, 0, 1);
    const long double ex = px - t * dx, ey = py - t * dy;
    return double(ex * ex + ey * ey);
}

IntPoint Projection(const IntPoint& p, const IntPoint& a, const IntPoint& b)
{
    const long double dx = b.X - a.X, dy = b.Y - a.Y;
    const long double len = dx * dx + dy * dy;
    long double t = len > 0 ? ((p.X - a.X) * dx + (p.Y - a.Y) * dy) / len : 0;
    t = std::clamp<long double>(t, 0, 1);
    return IntPoint(cInt(std::llround(a.X + t * dx)), cInt(std::llround(a.Y + t * dy)));
}

// Splits a ring where a vertex comes within the neck width of an edge that is not its own: the two
// sides are pieces of their own. Only vertices within `near` (the area's box) are looked at.
void SplitNecks(const Path& ring, const ClipperLib::IntRect& near, Paths& out, int depth = 0)
{
    const int n = int(ring.size());
    if (depth < 16 && n >= 6) {
        for (int i = 0; i < n; ++i) {
            const IntPoint& v = ring[i];
            if (v.X < near.left || v.X > near.right || v.Y < near.bottom || v.Y > near.top)
                continue;
            for (int j = 0; j < n; ++j) {
                const int j1 = (j + 1) % n;
                if (j == i || j1 == i || j == (i + n - 1) % n)
                    continue;
                if (!(SegmentDistanceSquared(v, ring[j], ring[j1]) < kNeck * kNeck))
                    continue;
                // Two loops: from v to the edge and back across the neck, and the rest.
                const IntPoint p = Projection(v, ring[j], ring[j1]);
                Path one, two;
                for (int k = i; k != j1; k = (k + 1) % n)
                    one.push_back(ring[k]);
                if (p != one.back() && p != v)
                    one.push_back(p);
                if (p != ring[j1])
                    two.push_back(p);
                for (int k = j1; k != i; k = (k + 1) % n)
                    two.push_back(ring[k]);
                two.push_back(v);
                const double a1 = ClipperLib::Area(one), a2 = ClipperLib::Area(two);
                // A neck parts two lumps of material; a vertex beside an edge of its own lump (a
                // slot or a spike thinner than the neck) leaves one side with no area.
                if (one.size() < 3 || two.size() < 3 || !(a1 > kNeck * kNeck) || !(a2 > kNeck * kNeck))
                    continue;
                SplitNecks(one, near, out, depth + 1);
                SplitNecks(two, near, out, depth + 1);
                return;
            }
        }
    }
    out.push_back(ring);
}

// Where a grid point came from: a point of the stock's elements or a corner of the area, as they
// were before the grid rounded them; else the grid point itself (a crossing the library made).
struct ExactPoints {
    const std::unordered_map<IntPoint, Source, GridKey>& stock;
    const std::vector<std::vector<Point2>>& stockPoints;
    const std::unordered_map<IntPoint, Point2, GridKey>& area;

    Point2 operator()(const IntPoint& p) const
    {
        if (const auto it = stock.find(p); it != stock.end())
            return stockPoints[it->second.element][it->second.sub];
        if (const auto it = area.find(p); it != area.end())
            return it->second;
        return FromGrid(p);
    }
};

// Joins the hole to the outer ring where the two come nearest, as the points were before the grid
// rounded them (a corner of the hole beside an edge of the ring, or a corner of the ring beside an
// edge of the hole): the ring runs from that corner round the hole and back to it, the corner passed
// twice. Only where they come within the element tolerance, or within kTouchedHoleReach when a
// corner of the area lies within kNearTouch of the stock: the library then may stand a crossing of
// its own for that corner in the hole, off by up to a few hundredths of a micrometre where an edge of
// the stock is long and nearly along the grid's axis, or part a corner that pokes a few nanometres
// out of the stock from the rest of the area. False when the hole is not joined.
bool JoinHole(Paths& outers, const Path& hole, const ExactPoints& exact, bool areaTouches)
{
    const int h = int(hole.size());
    struct Nearest {
        double distance = std::numeric_limits<double>::infinity();
        Path* outer = nullptr;
        int j = 0, k = 0;
        bool holeCorner = true;
    } nearest;
    for (Path& outer : outers) {
        const int n = int(outer.size());
        for (int j = 0; j < n; ++j) {
            const Point2 ea = exact(outer[j]), eb = exact(outer[(j + 1) % n]);
            for (int k = 0; k < h; ++k) {
                const Point2 ek = exact(hole[k]);
                const double toEdge = SegmentDistance(ek, ea, eb);
                const double toCorner = SegmentDistance(ea, ek, exact(hole[(k + 1) % h]));
                if (std::min(toEdge, toCorner) < nearest.distance)
                    nearest = {std::min(toEdge, toCorner), &outer, j, k, toEdge <= toCorner};
            }
        }
    }
    if (!(nearest.distance < (areaTouches ? kTouchedHoleReach : kElementTolerance)))
        return false;
    Path& outer = *nearest.outer;
    const int j = nearest.j, k = nearest.k;
    Path joined(outer.begin(), outer.begin() + j + 1);
    // Round the hole from corner k back to it, or from k + 1 to k and back to the ring's corner j.
    const int from = nearest.holeCorner ? k : (k + 1) % h;
    for (int m = 0; m < h; ++m)
        joined.push_back(hole[(from + m) % h]);
    joined.push_back(nearest.holeCorner ? hole[k] : outer[j]);
    joined.insert(joined.end(), outer.begin() + j + 1, outer.end());
    // Points repeated one after the other are one vertex.
    Path clean;
    for (const IntPoint& p : joined) {
        if (clean.empty() || clean.back() != p)
            clean.push_back(p);
    }
    while (clean.size() > 1 && clean.back() == clean.front())
        clean.pop_back();
    outer = std::move(clean);
    return true;
}

// A corner of the area lies within kNearTouch of the stock's outline (its elements' points before the
// grid, arcs by their chords).
bool AreaTouchesStock(const StockPolygon& s, const AreaPolygon& a)
{
    std::vector<Point2> outline;
    for (const std::vector<Point2>& points : s.points)
        outline.insert(outline.end(), points.begin(), points.end());
    for (const auto& [grid, corner] : a.exact) {
        for (size_t i = 0; i < outline.size(); ++i) {
            if (SegmentDistance(corner, outline[i], outline[(i + 1) % outline.size()]) <= kNearTouch)
                return true;
        }
    }
    return false;
}

// The elements of one ring of the result, from its vertex `begin` on.
class RingBuilder {
public:
    RingBuilder(const Contour& A, const Contour& B, const StockPolygon& s, const AreaPolygon& area, int owner)
        : m_A(A), m_B(B), m_s(s), m_exact{s.from, s.points, area.exact}, m_owner(owner)
    {}

    bool Build(const Path& ring, int begin, Contour& out)
    {
        out.Flush(Contour::FlushKeepBlock);
        const int n = int(ring.size());
        m_run = -1;
        for (int k = 0; k < n; ++k) {
            const IntPoint& u = ring[(begin + k) % n];
            const IntPoint& w = ring[(begin + k + 1) % n];
            if (!Edge(u, w, out))
                return false;
        }
        return Flush(out);
    }

private:
    const Source* SourceOf(const IntPoint& p) const
    {
        const auto it = m_s.from.find(p);
        return it == m_s.from.end() ? nullptr : &it->second;
    }

    Point2 Exact(const IntPoint& p) const { return m_exact(p); }

    int Count(int element) const { return int(m_s.points[element].size()); }

    // The edge u-w: a step along a stock element (joined into runs), or a new edge.
    bool Edge(const IntPoint& u, const IntPoint& w, Contour& out)
    {
        const Source* su = SourceOf(u);
        const Source* sw = SourceOf(w);
        const int elements = m_A.GetItemsInContainer();
        if (su && sw) {
            const int i = su->element;
            const bool along = sw->element == i && sw->sub == su->sub + 1;
            const bool toEnd = su->sub == Count(i) - 1 && sw->sub == 0 && sw->element == (i + 1) % elements;
            if (along || toEnd) {
                if (m_run == i && m_runTo == su->sub) {
                    m_runTo = toEnd ? Count(i) : sw->sub;
                    return true;
                }
                if (!Flush(out))
                    return false;
                m_run = i;
                m_runFrom = su->sub;
                m_runTo = toEnd ? Count(i) : sw->sub;
                return true;
            }
        }
        if (!Flush(out))
            return false;
        return out.Add(NewEdge(Exact(u), Exact(w))) == 0;
    }

    // The run of steps along stock element m_run, as the element itself or a piece of it.
    bool Flush(Contour& out)
    {
        if (m_run < 0)
            return true;
        const int i = m_run;
        m_run = -1;
        const E2& e = m_A[i];
        if (m_runFrom == 0 && m_runTo == Count(i))
            return out.Add(e) == 0;
        E2 piece = e;
        piece.start = m_s.points[i][m_runFrom];
        piece.end = m_runTo == Count(i) ? e.end : m_s.points[i][m_runTo];
        return out.Add(piece) == 0;
    }

    // A new edge: along an edge of B (reversed, as the walk inserts it) or a piece of a stock
    // element it lies on; the stock's own element where it lies on both (a cut along its edge).
    E2 NewEdge(const Point2& a, const Point2& b) const
    {
        constexpr double kOn = kElementTolerance;
        const auto on = [&](const Point2& p, const Point2& q) {
            return SegmentDistance(a, p, q) <= kOn && SegmentDistance(b, p, q) <= kOn;
        };
        for (int i = 0; i < m_A.GetItemsInContainer(); ++i) {
            const E2& e = m_A[i];
            const std::vector<Point2>& pts = m_s.points[i];
            for (int k = 0; k < int(pts.size()); ++k) {
                const Point2& q = k + 1 < int(pts.size()) ? pts[k + 1] : e.end;
                if (!on(pts[k], q))
                    continue;
                E2 piece = e;
                if (e.IsArc()) {
                    piece = E2(a.x, a.y, b.x, b.y);
                    piece.side = e.side;
                    piece.tool = e.tool;
                    piece.move = e.move;
                    piece.index = e.index;
                }
                piece.start = a;
                piece.end = b;
                return piece;
            }
        }
        int nearest = -1;
        double distance = std::numeric_limits<double>::infinity();
        for (int j = 0; j < m_B.GetItemsInContainer(); ++j) {
            const E2& e = m_B[j];
            const double d = std::max(SegmentDistance(a, e.start, e.end), SegmentDistance(b, e.start, e.end));
            if (d < distance) {
                distance = d;
                nearest = j;
            }
        }
        E2 piece(a.x, a.y, b.x, b.y);
        if (nearest >= 0 && m_B[nearest].IsLine()) {
            piece = m_B[nearest];
            piece.Reverse();
            piece.start = a;
            piece.end = b;
        }
        piece.index = m_owner;
        piece.mark = 0;
        return piece;
    }

    const Contour& m_A;
    const Contour& m_B;
    const StockPolygon& m_s;
    ExactPoints m_exact;
    int m_owner;
    int m_run = -1;
    int m_runFrom = 0;
    int m_runTo = 0;
};

double LowestY(const Contour& c)
{
    double lowest = kNoValue;
    for (const E2& e : c)
        lowest = std::min({lowest, e.start.y, e.end.y});
    return lowest;
}

double GridArea(const Paths& paths)
{
    double area = 0.0;
    for (const Path& p : paths)
        area += ClipperLib::Area(p);
    return area * kExactGrid * kExactGrid;
}

std::atomic<long long> g_exactClips{0};

}  // namespace

long long ExactClipsDone()
{
    return g_exactClips.load(std::memory_order_relaxed);
}

namespace {

// A less B on the grid, as rings: holes reached from the outline joined to it, necks parted. The ring
// that stays the stock holds A's first vertex left (`stockRing`, from its vertex `begin`). False
// when B takes nothing of A (no rings then); `cut` when it does.
struct GridDifference {
    Paths rings;
    int stockRing = 0;
    int begin = 0;
};

bool Subtract(const StockPolygon& s, const AreaPolygon& a, GridDifference& out)
{
    const Path& area = a.path;
    ClipperLib::Clipper overlap;
    overlap.AddPath(s.path, ClipperLib::ptSubject, true);
    overlap.AddPath(area, ClipperLib::ptClip, true);
    Paths common;
    overlap.Execute(ClipperLib::ctIntersection, common, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
    if (!(GridArea(common) > 0.0))
        return false;

    ClipperLib::Clipper difference;
    difference.StrictlySimple(true);
    difference.AddPath(s.path, ClipperLib::ptSubject, true);
    difference.AddPath(area, ClipperLib::ptClip, true);
    Paths rest;
    difference.Execute(ClipperLib::ctDifference, rest, ClipperLib::pftNonZero, ClipperLib::pftNonZero);

    ClipperLib::IntRect near{};
    {
        cInt left = area[0].X, right = area[0].X, bottom = area[0].Y, top = area[0].Y;
        for (const IntPoint& p : area) {
            left = std::min(left, p.X);
            right = std::max(right, p.X);
            bottom = std::min(bottom, p.Y);
            top = std::max(top, p.Y);
        }
        const cInt reach = ToGrid(kClipReach);
        near = {left - reach, top + reach, right + reach, bottom - reach};
    }
    Paths outers, holes;
    for (const Path& ring : rest)
        (ClipperLib::Orientation(ring) ? outers : holes).push_back(ring);
    // A hole the area leaves within the element tolerance of the outline is reached from it (the
    // area's corner on the outline, as the grid has it a little within); one farther inside is an
    // area wholly within the stock, which no tool reaches and the walk leaves as it is too.
    const bool touches = !holes.empty() && AreaTouchesStock(s, a);
    for (const Path& hole : holes)
        JoinHole(outers, hole, ExactPoints{s.from, s.points, a.exact}, touches);
    for (const Path& ring : outers)
        SplitNecks(ring, near, out.rings);
    if (out.rings.empty())
        return true;  // all of the stock is gone

    // The ring that stays the stock: the one holding the stock's first vertex left.
    std::unordered_map<IntPoint, std::pair<int, int>, GridKey> where;
    for (int r = 0; r < int(out.rings.size()); ++r) {
        for (int k = 0; k < int(out.rings[r].size()); ++k)
            where.emplace(out.rings[r][k], std::make_pair(r, k));
    }
    for (const IntPoint& p : s.path) {
        const auto it = where.find(p);
        if (it != where.end() && s.from.count(p)) {
            out.stockRing = it->second.first;
            out.begin = it->second.second;
            break;
        }
    }
    return true;
}

}  // namespace

int ExactClip(Contour& A, const Contour& B, Contour& piece, int owner, ExactClipOutcome& outcome)
{
    outcome = {};
    piece.Flush(Contour::FlushKeepBlock);
    g_exactClips.fetch_add(1, std::memory_order_relaxed);
    StockPolygon s;
    if (!BuildStock(A, s))
        return CLIP_INCONSISTENT;
    ScriptDebugOutput("Exact clip: the clip's own steps left the stock inconsistent; clipped on the grid\n");
    AreaPolygon area;
    if (!BuildArea(B, area))
        return CLIP_DONE;  // an area of no extent takes nothing
    GridDifference d;
    if (!Subtract(s, area, d))
        return CLIP_DONE;
    outcome.cut = true;
    const Paths& rings = d.rings;
    if (rings.empty()) {
        A.Flush(Contour::FlushKeepBlock);  // all of the stock is gone
        return CLIP_DONE;
    }
    const int stockRing = d.stockRing, begin = d.begin;
    RingBuilder builder(A, B, s, area, owner);
    Contour result(int(rings[stockRing].size()) + 4, 16);
    if (!builder.Build(rings[stockRing], begin, result))
        return CLIP_NO_MEMORY;
    outcome.separated = rings.size() > 1;
    double lowest = kNoValue;
    for (int r = 0; r < int(rings.size()); ++r) {
        if (r == stockRing)
            continue;
        Contour other(int(rings[r].size()) + 4, 16);
        if (!builder.Build(rings[r], 0, other))
            return CLIP_NO_MEMORY;
        MergeContour(other);
        const double low = LowestY(other);
        if (other.GetItemsInContainer() >= 4 && low <= 0.0 && low < lowest) {
            lowest = low;
            piece = std::move(other);
        }
    }
    MergeContour(result);
    A = std::move(result);
    return CLIP_DONE;
}

double ExactAreaLeft(const Contour& A, const Contour& B)
{
    StockPolygon s;
    AreaPolygon area;
    if (!BuildStock(A, s))
        return -1.0;
    if (!BuildArea(B, area))
        return GridArea(Paths{s.path});
    GridDifference d;
    if (!Subtract(s, area, d))
        return GridArea(Paths{s.path});
    return d.rings.empty() ? 0.0 : GridArea(Paths{d.rings[d.stockRing]});
}

double ExactOverlapArea(const Contour& A, const Contour& B)
{
    StockPolygon s;
    AreaPolygon area;
    for (const E2& e : A) {
        if (!Finite(e.start) || !Finite(e.end))
            return -1.0;
    }
    if (A.GetItemsInContainer() < 2)
        return -1.0;
    for (int i = 0; i < A.GetItemsInContainer(); ++i) {
        std::vector<Point2> points;
        if (A[i].IsArc())
            FlattenArc(A[i], points);
        else
            points.push_back(A[i].start);
        for (const Point2& p : points)
            s.path.push_back(ToGrid(p));
    }
    if (!BuildArea(B, area))
        return 0.0;
    ClipperLib::Clipper overlap;
    overlap.AddPath(s.path, ClipperLib::ptSubject, true);
    overlap.AddPath(area.path, ClipperLib::ptClip, true);
    Paths common;
    overlap.Execute(ClipperLib::ctIntersection, common, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
    return GridArea(common);
}

}  // namespace sim
