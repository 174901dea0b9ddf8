// Material removal by turning moves. Everything here runs on the simulation thread, except
// CheckCollision, which the move intake also calls on the worker's thread while no move runs.
#include "panel/sim/material_removal.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include "panel/sim/clip.h"
#include "panel/sim/stock_report.h"
#include "panel/sim/view_mapping.h"
#include "panel/sim/workpiece.h"

namespace sim {
namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kTwoPi = 2.0 * std::numbers::pi;
// Chords of a cutter arc: at most this long a sagitta-like span (asin(0.1 / r)), at least 16 of them.
constexpr double kCutterChordSpan = 0.1;
constexpr int kCutterChords = 16;
// The most chords of an arc clipped as one area: the cost of a clip and of the check of its result
// grows with the product of the area's edges and the stock's elements near it (about as many), so
// that a few runs of this many cost less than one of the whole nose or its chords one by one.
constexpr int kMostChordsInRun = 16;
// Chords of a circular step: at most asin(0.5 / R), at least 32 of them, never below pi / 100.
constexpr double kPathChordSpan = 0.5;
constexpr int kPathChords = 32;
constexpr double kMinPathChord = kPi / 100.0;
// Material (mm^2) a tool may remove from the copy of the stock and still only touch it.
constexpr double kCollisionArea = 1e-6;
// How far from a sweep's box the stock is taken as within reach: beyond every tolerance of the clip.
constexpr double kCollisionReach = 1e-6;
// How far above the axis (mm) a step down onto it first stops, the piece beyond it still held:
// well beyond the clip's tolerances, far below any step the pacing makes.
constexpr double kPartOffClearance = 1e-3;

// Raises (counter-clockwise) or lowers (clockwise) a1 by whole turns until it lies beyond a0.
double UnwrapEnd(int kind, double a0, double a1)
{
    if (kind == E2_CCW) {
        while (a1 < a0)
            a1 += kTwoPi;
    } else {
        while (a1 > a0)
            a1 -= kTwoPi;
    }
    return a1;
}

double DirectionFrom(const Point2& centre, const Point2& p)
{
    return SafeAtan2(p.y - centre.y, p.x - centre.x);
}

// Where the areas a tool sweeps are clipped out: the stock, or for the collision check a copy of
// the stretch of it the tool can reach. The sweeps below make the same areas in the same order
// whatever the material, except that the stock may take a run of an arc's chords at once.
class Material {
public:
    virtual ~Material() = default;
    // Clips one swept area (a scratch contour the clip may split) out of the material; a piece cut
    // off goes to partedOff.
    virtual int Clip(Contour& area, Contour& partedOff) = 0;
    // After each edge of the tool (all the chords of an arc edge).
    virtual void EdgeDone() {}
    // Clips the areas a run of chords sweeps (`band`, convex, their union with `inner`) at once,
    // where that removes what their clips one by one remove: `inner`, the part of the band no chord
    // sweeps, holds no material. kNotGrouped where the material does not take runs or `inner` may
    // hold material; the chords are then clipped one by one.
    virtual int ClipRun(Contour& /*band*/, const Contour& /*inner*/, Contour& /*partedOff*/)
    {
        return kNotGrouped;
    }
    // Clips the area the cutter's front sweeps (`front`, convex) at once, where that removes what
    // the clips of all its edges and chords remove: the cutter (`corners`, its polygon of lines and
    // chords, counter-clockwise) holds no material where the step starts. kNotGrouped where the
    // material does not take that or the cutter may hold material; the edges are then clipped as
    // before.
    virtual int ClipFront(Contour& /*front*/, const std::vector<Point2>& /*corners*/, const Point2& /*step*/,
                          Contour& /*partedOff*/)
    {
        return kNotGrouped;
    }
    // Whether ClipRun may take runs: the sweep then also joins the arcs of one circle.
    virtual bool GroupsChords() const { return false; }
    // No element of the material comes within the clip's reach of the box: no area within the box
    // clips anything. False where that is not known.
    virtual bool NothingNear(const Box2& /*box*/) { return false; }

    static constexpr int kNotGrouped = -1;
};

// The contour run the other way round.
void ReverseContour(Contour& c)
{
    std::reverse(c.begin(), c.end());
    for (E2& e : c)
        e.Reverse();
}

// The half planes of a convex counter-clockwise polygon of lines, each moved `depth` into it: a
// line that stays out of one of them comes no deeper than that into the polygon.
class DeepWithin {
public:
    DeepWithin(const Contour& polygon, double depth)
    {
        m_edges.reserve(size_t(polygon.GetItemsInContainer()));
        for (const E2& edge : polygon) {
            const Point2 along = edge.end - edge.start;
            const double length = std::hypot(along.x, along.y);
            if (length > 0.0)
                m_edges.push_back({edge.start, along * (1.0 / length), depth});
        }
    }
    // Some part of the line a-b lies within every half plane.
    bool Entered(const Point2& a, const Point2& b) const
    {
        const Point2 d = b - a;
        double t0 = 0.0, t1 = 1.0;
        for (const Edge& edge : m_edges) {
            // The signed distance into the polygon beyond the depth at a, and its rate along the line.
            const double at = edge.unit.x * (a.y - edge.from.y) - edge.unit.y * (a.x - edge.from.x) - edge.depth;
            const double rate = edge.unit.x * d.y - edge.unit.y * d.x;
            if (rate > 0.0)
                t0 = std::max(t0, -at / rate);
            else if (rate < 0.0)
                t1 = std::min(t1, -at / rate);
            else if (!(at > 0.0))
                return false;
            if (!(t0 < t1))
                return false;
        }
        return true;
    }

private:
    struct Edge {
        Point2 from, unit;
        double depth;
    };
    std::vector<Edge> m_edges;
};

// The stock itself. The whole clip leaves split the neighbours it did not cut, which are joined
// after every edge; the indexed clip never splits them.
class WholeStock final : public Material {
public:
    WholeStock(Contour& stock, ContourIndex* index, ChordClips chordClips)
        : m_stock(stock), m_index(index), m_grouped(chordClips == ChordClips::Grouped)
    {
    }
    int Clip(Contour& area, Contour& partedOff) override
    {
        return m_index ? ClipContour(m_stock, area, partedOff, kCutOwner, *m_index)
                       : ClipContour(m_stock, area, partedOff, kCutOwner);
    }
    void EdgeDone() override
    {
        if (!m_index)
            MergeContour(m_stock);
    }
    bool GroupsChords() const override { return m_grouped && m_index; }
    bool NothingNear(const Box2& box) override
    {
        if (!GroupsChords())
            return false;
        m_index->Sync(m_stock);
        thread_local std::vector<int> near;
        near.clear();
        m_index->Query(m_stock, box.Widened(kClipReach), near);
        return near.empty();
    }
    int ClipRun(Contour& band, const Contour& inner, Contour& partedOff) override
    {
        if (!GroupsChords() || !InnerHoldsNoMaterial(inner))
            return kNotGrouped;
        return ClipContour(m_stock, band, partedOff, kCutOwner, *m_index);
    }
    // The test that the cutter holds no material is made once for a run of steps: a cutter that
    // held none, its front's sweep clipped out, holds none where the step leaves it (it lies within
    // the cutter as it stood and the front's area), as long as nothing else changed the stock (its
    // index's serial tells) and the cutter is the one moved by the step.
    int ClipFront(Contour& front, const std::vector<Point2>& corners, const Point2& step, Contour& partedOff) override
    {
        if (!GroupsChords())
            return kNotGrouped;
        m_index->Sync(m_stock);
        thread_local ClearCutter clear;
        const bool known = clear.index == m_index && clear.serial == m_index->Serial() &&
                           clear.corners.size() == corners.size() &&
                           std::equal(corners.begin(), corners.end(), clear.corners.begin(),
                                      [](const Point2& a, const Point2& b) { return a.Equals(b, kPointTolerance); });
        clear.index = nullptr;
        if (!known) {
            thread_local Contour cutter(64, 64);
            cutter.Flush(Contour::FlushKeepBlock);
            for (size_t i = 0; i < corners.size(); ++i) {
                const Point2& a = corners[i];
                const Point2& b = corners[(i + 1) % corners.size()];
                cutter.Add(E2(a.x, a.y, b.x, b.y));
            }
            if (!InnerHoldsNoMaterial(cutter))
                return kNotGrouped;
        }
        const int r = ClipContour(m_stock, front, partedOff, kCutOwner, *m_index);
        if (r == CLIP_DONE) {
            clear.index = m_index;
            clear.serial = m_index->Serial();
            clear.corners.resize(corners.size());
            for (size_t i = 0; i < corners.size(); ++i)
                clear.corners[i] = corners[i] + step;
        }
        return r;
    }

private:
    // No element of the stock comes deeper than the element tolerance into `inner` (convex, lines,
    // counter-clockwise), and a point within it lies outside the material: the clips of the chords
    // leave nothing there that the band's clip takes. The stock's outline runs along the chords
    // where their last step cut it.
    bool InnerHoldsNoMaterial(const Contour& inner)
    {
        m_index->Sync(m_stock);
        thread_local std::vector<int> near;
        near.clear();
        m_index->Query(m_stock, ConvexArea(inner, kClipReach), near);
        const DeepWithin deep(inner, kElementTolerance);
        for (const int i : near) {
            const E2& e = m_stock[i];
            if (!e.IsLine() || deep.Entered(e.start, e.end))
                return false;
        }
        // Seen along the ray towards +Z from the middle of the inner part.
        Point2 middle;
        for (const E2& e : inner)
            middle = middle + e.start * (1.0 / inner.GetItemsInContainer());
        Box2 ray;
        ray.Add(middle);
        ray.Add(Point2(std::max(middle.x, 0.0) + 2.0 * kUndefinedCoordinate, middle.y));
        near.clear();
        m_index->Query(m_stock, ray, near);
        bool inside = false;
        for (const int i : near) {
            const E2& e = m_stock[i];
            if (ElementDistance(middle, e) <= kElementTolerance)
                return false;
            if (ElementCrossesRayFrom(middle, e))
                inside = !inside;
        }
        return !inside;
    }

    // Where a cutter known to hold no material stands: the index of the stock and its serial then.
    struct ClearCutter {
        const ContourIndex* index = nullptr;
        uint64_t serial = 0;
        std::vector<Point2> corners;
    };

    Contour& m_stock;
    ContourIndex* m_index;
    bool m_grouped;
};

// Sweeps one straight edge from a to b along (dz, dx) and clips the area out of the material.
int SweepChord(double dz, double dx, const Point2& a, const Point2& b, Contour& scratch, const double* pathData,
               const double* edgeData, int pathOrigin, int edgeOrigin, int move, Material& material,
               Contour& partedOff)
{
    scratch.Flush(Contour::FlushKeepBlock);
    if (SweepEdge(dz, dx, a, b, scratch, pathData, edgeData, pathOrigin, edgeOrigin, move) != 1)
        return CUT_OK;
    return material.Clip(scratch, partedOff);
}

void MoveTools(CTurnCalculator& model, double dz, double dx)
{
    const double radial = model.toolOnAxis ? 0.0 : dx;
    TranslateContour(model.toolHolder, dz, radial);
    TranslateContour(model.cutter, dz, radial);
}

// The drawing after a step that moved the tool by (dz, dx); stockChanged may be cleared by the
// pixel test (a step that moves no pixel redraws nothing). Answers whether to present.
bool DrawStep(CTurnCalculator& model, double dz, double dx, bool stockChanged, bool pixelTestAlways)
{
    bool present = stockChanged;
    if (!model.cutter.IsEmpty() && (pixelTestAlways || stockChanged)) {
        const Point2 p = model.cutter[0].start;
        const double radial = model.toolOnAxis ? 0.0 : dx;
        const double s = model.scale;
        const bool samePixel =
            NearestInt(s * p.x) == NearestInt(s * (p.x + dz)) && NearestInt(s * p.y) == NearestInt(s * (p.y + radial));
        if (samePixel)
            stockChanged = false;
        else
            present = true;
    }
    if (!stockChanged)
        model.EraseTools();
    MoveTools(model, dz, dx);
    if (stockChanged)
        model.RedrawScene();
    model.DrawTools();
    return present;
}

// The piece lies within the Z range the cutter spans over the step (from (0, 0) to the step's end):
// it is material under the tool, between its edges and the axis. The edges, clipped one by one,
// cut such a piece off the stock where a rounded nose comes onto the axis or crosses it, and the
// rest of the step or the next one sweeps it away; a workpiece parted off lies beside the tool.
bool LiesUnderTheCutter(const Contour& piece, const Contour& cutter, double dz)
{
    constexpr double kReach = 1e-9;
    if (cutter.IsEmpty())
        return false;
    const Box2 box = ContourBox(cutter);  // an arc's box holds its whole circle
    const double low = std::min(box.lo.x, box.lo.x + dz) - kReach;
    const double high = std::max(box.hi.x, box.hi.x + dz) + kReach;
    return std::all_of(piece.begin(), piece.end(), [&](const E2& e) {
        return e.start.x >= low && e.start.x <= high && e.end.x >= low && e.end.x <= high;
    });
}

}  // namespace

E2 LineStep(double dz, double dx)
{
    E2 step(0.0, 0.0, dz, dx);
    step.index = -1;
    return step;
}

bool ContoursDiffer(const Contour& a, const Contour& b)
{
    if (a.GetItemsInContainer() != b.GetItemsInContainer())
        return true;
    for (int i = 0; i < a.GetItemsInContainer(); ++i) {
        if (ElementsDiffer(a[i], b[i]))
            return true;
    }
    return false;
}

namespace {

// What the chords of one arc of the cutter share in a straight step.
struct ChordSweep {
    double dz = 0.0, dx = 0.0;  // the step
    Point2 centre;              // the arc's
    const double* pathData = nullptr;
    int pathOrigin = ORIGIN_PLAIN;
    int move = 0;
};

// The chords of an arc of the cutter, or of arcs of one circle that follow each other: their
// points, and for every chord the data of the arc edge it belongs to.
struct Chords {
    std::vector<Point2> points;
    std::vector<std::array<double, 4>> data;  // one fewer than points
};

// The chord a-b sweeps into what lies beyond it, away from the arc's centre: the step leaves it
// on the far side from the centre by more than a billionth of a radian.
bool SweepsOutwards(const ChordSweep& sweep, const Point2& a, const Point2& b)
{
    constexpr double kLeastAngle = 1e-9;
    const Point2 along = b - a;
    const double towardsStep = along.x * sweep.dx - along.y * sweep.dz;
    const double towardsCentre = along.x * (sweep.centre.y - a.y) - along.y * (sweep.centre.x - a.x);
    const double squares = (along.x * along.x + along.y * along.y) * (sweep.dz * sweep.dz + sweep.dx * sweep.dx);
    return towardsStep * towardsStep > kLeastAngle * kLeastAngle * squares &&
           (towardsStep > 0.0) != (towardsCentre > 0.0);
}

// The areas the chords points[from] .. points[to] sweep, taken together: the band from the chords
// to the chords moved by the step, and the part between the chords and the line from their first
// point to their last (`inner`), which no chord sweeps. With every chord sweeping outwards the
// chords' areas lie side by side, each sharing the line its common point travels with the next,
// and the band is their union. False where the band with the inner part is not convex (an end
// chord sweeps almost along itself).
bool ChordRunAreas(const ChordSweep& sweep, const Chords& chords, int from, int to, Contour& band, Contour& inner)
{
    const std::vector<Point2>& points = chords.points;
    band.Flush(Contour::FlushKeepBlock);
    inner.Flush(Contour::FlushKeepBlock);
    const Point2 step(sweep.dz, sweep.dx);
    const auto line = [&](const Point2& a, const Point2& b, int origin, const double* data) {
        E2 l(a.x, a.y, b.x, b.y, origin);
        l.move = sweep.move;
        if (origin != ORIGIN_PLAIN && data) {
            for (int i = 0; i < 4; ++i)
                l.data[i] = data[i];
        }
        return l;
    };
    band.Add(line(points[from], points[from] + step, sweep.pathOrigin, sweep.pathData));
    for (int i = from; i < to; ++i)
        band.Add(line(points[i] + step, points[i + 1] + step, ORIGIN_CHORD, chords.data[i].data()));
    band.Add(line(points[to] + step, points[to], sweep.pathOrigin, sweep.pathData));
    band.Add(line(points[to], points[from], ORIGIN_CHORD, chords.data[from].data()));
    for (int i = from; i < to; ++i)
        inner.Add(line(points[i], points[i + 1], ORIGIN_CHORD, chords.data[i].data()));
    inner.Add(line(points[to], points[from], ORIGIN_CHORD, chords.data[from].data()));
    if (ContourArea(band) < 0.0) {
        ReverseContour(band);
        ReverseContour(inner);
    }
    if (!(ContourArea(inner) > 0.0))
        return false;
    for (const Contour* c : {&band, &inner}) {
        const int n = c->GetItemsInContainer();
        for (int i = 0; i < n; ++i) {
            const E2& a = (*c)[i];
            const E2& b = (*c)[(i + 1) % n];
            const Point2 u = a.end - a.start, w = b.end - b.start;
            if (u.x * w.y - u.y * w.x < 0.0)
                return false;
        }
    }
    return true;
}

// Sweeps the chords points[0] - points[1] - ... of an arc edge along the step, one by one, except
// that the material may take a run of two or more chords that all sweep outwards at once.
int SweepChords(const ChordSweep& sweep, const Chords& chords, Contour& scratch, Material& material,
                Contour& partedOff)
{
    thread_local Contour band(16, 16), inner(16, 16);
    const std::vector<Point2>& points = chords.points;
    const int count = int(points.size()) - 1;
    for (int i = 0; i < count;) {
        int run = i;
        while (material.GroupsChords() && run < count && run - i < kMostChordsInRun &&
               SweepsOutwards(sweep, points[run], points[run + 1]))
            ++run;
        if (run - i >= 2 && ChordRunAreas(sweep, chords, i, run, band, inner)) {
            const int r = material.ClipRun(band, inner, partedOff);
            if (r != Material::kNotGrouped) {
                if (r != CUT_OK)
                    return r;
                i = run;
                continue;
            }
        }
        // Chords clipped one by one: the run's, or those up to the next that sweeps outwards. Those
        // that reach no element of the stock with their areas' box clip nothing.
        int last = std::max(run, i + 1);
        if (material.GroupsChords() && run == i) {
            while (last < count && !SweepsOutwards(sweep, points[last], points[last + 1]))
                ++last;
        }
        if (last - i >= 2) {
            Box2 box;
            for (int k = i; k <= last; ++k) {
                box.Add(points[k]);
                box.Add(points[k] + Point2(sweep.dz, sweep.dx));
            }
            if (material.NothingNear(box)) {
                i = last;
                continue;
            }
        }
        for (; i < last; ++i) {
            const int r = SweepChord(sweep.dz, sweep.dx, points[i], points[i + 1], scratch, sweep.pathData,
                                     chords.data[i].data(), sweep.pathOrigin, ORIGIN_CHORD, sweep.move, material,
                                     partedOff);
            if (r != CUT_OK)
                return r;
        }
    }
    return CUT_OK;
}

// Appends the chords of the cutter's arc e to `chords` (its first point where they are empty): a
// chord spans at most asin(kCutterChordSpan / radius) and the arc has at least kCutterChords.
void AddChords(const E2& e, Chords& chords)
{
    const Point2 c = e.Centre();
    const double radius = e.Radius();
    const double a0 = DirectionFrom(c, e.start);
    const double a1 = UnwrapEnd(e.kind, a0, DirectionFrom(c, e.end));
    double chord = std::fabs(a1 - a0) / kCutterChords;
    if (radius > kCutterChordSpan)
        chord = std::min(chord, std::fabs(std::asin(kCutterChordSpan / radius)));
    const Point2 ref = e.kind == E2_CCW ? e.end - c : e.start - c;
    const std::array<double, 4> edgeData{ref.x, ref.y, radius, e.kind == E2_CCW ? 4.0 : 5.0};
    const double sense = e.kind == E2_CCW ? 1.0 : -1.0;
    if (chords.points.empty())
        chords.points.push_back(e.start);
    if (chord > 0.0) {
        for (int k = 1;; ++k) {
            const double a = a0 + sense * chord * k;
            if (sense > 0 ? a >= a1 : a <= a1)
                break;
            chords.points.emplace_back(c.x + radius * std::cos(a), c.y + radius * std::sin(a));
            chords.data.push_back(edgeData);
        }
    }
    chords.points.push_back(e.end);
    chords.data.push_back(edgeData);
}

// The arc b goes on from the arc a, on the same circle and the same way round.
bool SameCircleFollows(const E2& a, const E2& b)
{
    return a.IsArc() && b.IsArc() && a.kind == b.kind && a.end == b.start && a.Centre() == b.Centre() &&
           std::fabs(a.Radius() - b.Radius()) <= kPointTolerance;
}

// The cutter as one polygon of lines: its line edges, and its arcs as the chords they are swept as.
// Each edge keeps the origin and data its swept copy carries.
struct CutterPolygon {
    std::vector<Point2> points;  // closed: the edge i runs from points[i] to points[i + 1] (mod size)
    std::vector<int> origins;
    std::vector<std::array<double, 4>> data;
};

// False where the cutter is no closed convex counter-clockwise chain of lines and arcs of positive
// radius whose edges are all longer than the point tolerance: its edges are then swept one by one.
bool MakeCutterPolygon(const Contour& cutter, CutterPolygon& polygon)
{
    polygon.points.clear();
    polygon.origins.clear();
    polygon.data.clear();
    const int edges = cutter.GetItemsInContainer();
    if (edges < 3)
        return false;
    thread_local Chords chords;
    for (int k = 0; k < edges; ++k) {
        const E2& e = cutter[k];
        if (!e.end.Equals(cutter[(k + 1) % edges].start, kPointTolerance))
            return false;
        if (e.IsLine()) {
            polygon.points.push_back(e.start);
            polygon.origins.push_back(ORIGIN_PLAIN);
            polygon.data.push_back({0.0, 0.0, 0.0, 0.0});
            continue;
        }
        if (!e.IsArc() || !(e.Radius() > 0.0))
            return false;
        chords.points.clear();
        chords.data.clear();
        AddChords(e, chords);
        for (size_t i = 0; i + 1 < chords.points.size(); ++i) {
            polygon.points.push_back(chords.points[i]);
            polygon.origins.push_back(ORIGIN_CHORD);
            polygon.data.push_back(chords.data[i]);
        }
    }
    const size_t n = polygon.points.size();
    double twice = 0.0;
    for (size_t i = 0; i < n; ++i) {
        const Point2& a = polygon.points[i];
        const Point2& b = polygon.points[(i + 1) % n];
        const Point2& c = polygon.points[(i + 2) % n];
        if (a.Equals(b, kPointTolerance))
            return false;
        const Point2 u = b - a, w = c - b;
        if (u.x * w.y - u.y * w.x < 0.0)
            return false;
        twice += a.x * b.y - a.y * b.x;
    }
    return twice > 0.0;
}

// The edge a-b of a counter-clockwise convex cutter sweeps outwards along the step: the step leaves
// it on the outer side by more than a billionth of a radian (as SweepsOutwards).
bool EdgeSweepsOutwards(double dz, double dx, const Point2& a, const Point2& b)
{
    constexpr double kLeastAngle = 1e-9;
    const Point2 along = b - a;
    const double towardsStep = along.x * dx - along.y * dz;
    const double squares = (along.x * along.x + along.y * along.y) * (dz * dz + dx * dx);
    return towardsStep < 0.0 && towardsStep * towardsStep > kLeastAngle * kLeastAngle * squares;
}

// The area the front of a convex cutter sweeps along the step, with the part of the cutter behind
// the front (the front: the edges that sweep outwards, one run of them round the polygon): from
// the front's first point along the step, the front moved by the step, back along the step to its
// last point and straight to its first. Every edge of the cutter sweeps within the cutter as it
// stands and this area, so that with no material in the cutter its clip takes what the clips of
// all the edges take. False where the front is not one run or the area is not convex.
bool FrontArea(const CutterPolygon& polygon, double dz, double dx, int pathOrigin, const double* pathData, int move,
               Contour& front)
{
    const std::vector<Point2>& p = polygon.points;
    const int n = int(p.size());
    int first = -1, outwards = 0;
    for (int i = 0; i < n; ++i) {
        const bool out = EdgeSweepsOutwards(dz, dx, p[i], p[(i + 1) % n]);
        outwards += out ? 1 : 0;
        if (out && !EdgeSweepsOutwards(dz, dx, p[(i + n - 1) % n], p[i]))
            first = first < 0 ? i : n;  // a second run: n marks it
    }
    if (first < 0 || first >= n || outwards == n)
        return false;
    const Point2 step(dz, dx);
    const auto line = [&](const Point2& a, const Point2& b, int origin, const double* data) {
        E2 l(a.x, a.y, b.x, b.y, origin);
        l.move = move;
        if (origin != ORIGIN_PLAIN && data) {
            for (int i = 0; i < 4; ++i)
                l.data[i] = data[i];
        }
        return l;
    };
    front.Flush(Contour::FlushKeepBlock);
    const int last = (first + outwards) % n;  // the front's last point
    front.Add(line(p[first], p[first] + step, pathOrigin, pathData));
    for (int k = 0; k < outwards; ++k) {
        const int i = (first + k) % n;
        front.Add(line(p[i] + step, p[(i + 1) % n] + step, polygon.origins[i], polygon.data[i].data()));
    }
    front.Add(line(p[last] + step, p[last], pathOrigin, pathData));
    front.Add(line(p[last], p[first], polygon.origins[first], polygon.data[first].data()));
    const int m = front.GetItemsInContainer();
    for (int i = 0; i < m; ++i) {
        const E2& a = front[i];
        const E2& b = front[(i + 1) % m];
        const Point2 u = a.end - a.start, w = b.end - b.start;
        if (u.x * w.y - u.y * w.x < 0.0)
            return false;
    }
    return ContourArea(front) > 0.0;
}

// The whole cutter's sweep as one clip of its front, where the cutter has arcs (whose chords would
// each be clipped) and holds no material: kNotGrouped where that cannot be done.
int SweepFront(const E2& step, const Contour& cutter, Material& material, Contour& partedOff, int pathOrigin)
{
    if (!material.GroupsChords() || std::none_of(cutter.begin(), cutter.end(), [](const E2& e) { return e.IsArc(); }))
        return Material::kNotGrouped;
    thread_local CutterPolygon polygon;
    thread_local Contour front(64, 64);
    if (!MakeCutterPolygon(cutter, polygon) ||
        !FrontArea(polygon, step.end.x, step.end.y, pathOrigin, step.data, step.move, front))
        return Material::kNotGrouped;
    return material.ClipFront(front, polygon.points, step.end, partedOff);
}

int SweepLine(const E2& step, const Contour& cutter, Material& material, Contour& partedOff, int pathOrigin)
{
    const double dz = step.end.x, dx = step.end.y;
    if (std::fabs(dz) < kStepEpsilon && std::fabs(dx) < kStepEpsilon)
        return CUT_OK;
    if (const int r = SweepFront(step, cutter, material, partedOff, pathOrigin); r != Material::kNotGrouped) {
        material.EdgeDone();
        if (r != CUT_OK)
            return r;
        if (!partedOff.IsEmpty() && LiesUnderTheCutter(partedOff, cutter, dz))
            partedOff.Flush(Contour::FlushKeepBlock);
        return CUT_OK;
    }
    static const double kZeros[4] = {0.0, 0.0, 0.0, 0.0};
    Contour scratch(9, 4);
    const int edges = cutter.GetItemsInContainer();
    // Grouping, the arcs of one circle that follow each other (a nose split where it crosses the
    // axes) are taken as one, from the first of them round the contour's closing point.
    const bool grouped = material.GroupsChords();
    int begin = 0;
    if (grouped && edges > 1) {
        while (begin < edges && SameCircleFollows(cutter[(begin + edges - 1) % edges], cutter[begin]))
            ++begin;
        if (begin == edges)
            begin = 0;
    }
    thread_local Chords chords;
    for (int k = 0; k < edges; ++k) {
        const E2& e = cutter[(begin + k) % edges];
        if (e.IsLine()) {
            const int r = SweepChord(dz, dx, e.start, e.end, scratch, step.data, kZeros, pathOrigin, ORIGIN_PLAIN,
                                     step.move, material, partedOff);
            material.EdgeDone();
            if (r != CUT_OK)
                return r;
            continue;
        }
        if (!e.IsArc() || e.Radius() <= 0.0)
            continue;
        chords.points.clear();
        chords.data.clear();
        AddChords(e, chords);
        while (grouped && k + 1 < edges &&
               SameCircleFollows(cutter[(begin + k) % edges], cutter[(begin + k + 1) % edges])) {
            ++k;
            AddChords(cutter[(begin + k) % edges], chords);
        }
        const ChordSweep sweep{dz, dx, e.Centre(), step.data, pathOrigin, step.move};
        const int result = SweepChords(sweep, chords, scratch, material, partedOff);
        material.EdgeDone();
        if (result != CUT_OK)
            return result;
    }
    if (!partedOff.IsEmpty() && LiesUnderTheCutter(partedOff, cutter, dz))
        partedOff.Flush(Contour::FlushKeepBlock);
    return CUT_OK;
}

int SweepArc(const E2& step, const Contour& cutter, Material& material, Contour& partedOff, int moveNumber)
{
    const Point2 c = step.Centre();
    const double R = step.Radius();
    if (!(R > 0.0))
        return CUT_OK;
    Contour moving = cutter;
    const double a0 = DirectionFrom(c, step.start);
    const double a1 = UnwrapEnd(step.kind, a0, DirectionFrom(c, step.end));
    double chord = std::fabs(a1 - a0) / kPathChords;
    if (R > kPathChordSpan)
        chord = std::min(chord, std::fabs(std::asin(kPathChordSpan / R)));
    chord = std::max(chord, kMinPathChord);
    const double sense = step.kind == E2_CCW ? 1.0 : -1.0;
    const double code = step.kind == E2_CCW ? 3.0 : 2.0;

    auto sweep = [&](const Point2& from, const Point2& to, const double* data) {
        E2 line = LineStep(to.x - from.x, to.y - from.y);
        line.move = moveNumber;
        for (int i = 0; i < 4; ++i)
            line.data[i] = data[i];
        const int r = SweepLine(line, moving, material, partedOff, ORIGIN_CHORD);
        TranslateContour(moving, line.end.x, line.end.y);
        return r;
    };

    Point2 previous = step.start;
    double data[4] = {previous.x - c.x, previous.y - c.y, R, code};
    for (int k = 1;; ++k) {
        const double a = a0 + sense * chord * k;
        if (sense > 0 ? a >= a1 : a <= a1)
            break;
        const Point2 p(c.x + R * std::cos(a), c.y + R * std::sin(a));
        data[0] = previous.x - c.x;
        data[1] = previous.y - c.y;
        if (const int r = sweep(previous, p, data); r != CUT_OK)
            return r;
        previous = p;
    }
    // The last chord ends at the step's end and keeps the data of the chord before it.
    return sweep(previous, step.end, data);
}

}  // namespace

int SweepToolAlongLine(const E2& step, const Contour& cutter, Contour& stock, Contour& partedOff, int pathOrigin,
                       ContourIndex* index, ChordClips chordClips)
{
    WholeStock material(stock, index, chordClips);
    return SweepLine(step, cutter, material, partedOff, pathOrigin);
}

int SweepToolAlongArc(const E2& step, const Contour& cutter, Contour& stock, Contour& partedOff, int moveNumber,
                      ContourIndex* index, ChordClips chordClips)
{
    WholeStock material(stock, index, chordClips);
    return SweepArc(step, cutter, material, partedOff, moveNumber);
}

namespace {

// The box a contour covers anywhere along the step: its box moved by every displacement the step
// passes (for a circular step, those within the circle's box).
Box2 SweptBox(const Contour& tool, const E2& step)
{
    const Box2 box = ContourBox(tool);
    Box2 moves;
    if (step.IsArc()) {
        const double r = step.Radius();
        moves.Add(Point2(step.data[0] - r - step.start.x, step.data[1] - r - step.start.y));
        moves.Add(Point2(step.data[0] + r - step.start.x, step.data[1] + r - step.start.y));
    } else {
        moves.Add(Point2(0.0, 0.0));
        moves.Add(step.end - step.start);
    }
    return {box.lo + moves.lo, box.hi + moves.hi};
}

// Some element of `material` lies within the box; through its index when that follows it. The
// stock changes only through its index (the clips splice it, a new stock rebuilds it), so the
// index's own check of a few blocks, whose cost does not grow with the stock, tells whether it
// may be asked; the check of every block is the tests' (ContourIndex::Describes).
bool MaterialReaches(const Contour& material, const ContourIndex* index, const Box2& box)
{
    if (index && index->Follows(material)) {
        thread_local std::vector<int> near;
        near.clear();
        index->Query(material, box, near);
        return !near.empty();
    }
    for (const E2& e : material) {
        if (ElementBox(e).Meets(box))
            return true;
    }
    return false;
}

// The tool meets the stock when its sweep removed material (more than the area the clip's rounding
// may move) or cut a piece off. A tool that only touches the stock (a retract along a face it has
// just cut) may split an element of the copy without removing anything: the removed area decides,
// not the element list. Both collision checks decide here.
int HolderVerdict(double areaBefore, double areaAfter, const Contour& parted)
{
    if (!parted.IsEmpty() || std::fabs(areaBefore - areaAfter) > kCollisionArea)
        return CUT_HOLDER_HITS;
    return CUT_OK;
}

// 0 when sweeping the given contours along the step removes nothing from a copy of `material`.
// A sweep that reaches no element of it removes nothing: the copies are made only for a tool that
// passes near the material.
int SweepHitsMaterial(const Contour& material, const ContourIndex* materialIndex, const E2& step, int moveNumber,
                      const Contour* first, const Contour* second)
{
    bool near = false;
    for (const Contour* tool : {first, second}) {
        if (tool && !tool->IsEmpty())
            near = near || MaterialReaches(material, materialIndex, SweptBox(*tool, step).Widened(kCollisionReach));
    }
    if (!near)
        return CUT_OK;
    Contour reference = material;
    MergeContour(reference);
    Contour test = reference;
    Contour parted(4, 32);
    ContourIndex index;
    for (const Contour* tool : {first, second}) {
        if (!tool)
            continue;
        // Chord by chord, as the local check's copy of a stretch is swept: both judge alike.
        const int r = step.IsArc() ? SweepToolAlongArc(step, *tool, test, parted, moveNumber, &index,
                                                       ChordClips::OneByOne)
                                   : SweepToolAlongLine(step, *tool, test, parted, ORIGIN_PLAIN, &index,
                                                        ChordClips::OneByOne);
        if (r != CUT_OK)
            return r;
    }
    return HolderVerdict(ContourArea(reference), ContourArea(test), parted);
}

// Sweeps the given contours along the step through `material`.
int SweepTools(Material& material, Contour& parted, const E2& step, int moveNumber, const Contour* first,
               const Contour* second)
{
    for (const Contour* tool : {first, second}) {
        if (!tool)
            continue;
        const int r = step.IsArc() ? SweepArc(step, *tool, material, parted, moveNumber)
                                   : SweepLine(step, *tool, material, parted, ORIGIN_PLAIN);
        if (r != CUT_OK)
            return r;
    }
    return CUT_OK;
}

// Clips nothing: collects the elements of the stock within the reach of some swept area.
class Reach final : public Material {
public:
    Reach(const Contour& stock, const ContourIndex& index) : m_stock(stock), m_index(index) {}
    int Clip(Contour& area, Contour& /*partedOff*/) override
    {
        m_index.Query(m_stock, ConvexArea(area, kClipReach), near);
        return CUT_OK;
    }

    std::vector<int> near;  // ascending per area, repeated across areas

private:
    const Contour& m_stock;
    const ContourIndex& m_index;
};

// A copy of a stretch of the stock that begins and ends beyond the reach of every swept area: each
// area is clipped out of the part of it the area reaches, as the indexed clip does on the stock.
class Stretch final : public Material {
public:
    explicit Stretch(Contour stretch) : elements(std::move(stretch)) {}
    int Clip(Contour& area, Contour& partedOff) override
    {
        const ConvexArea reach(area, kClipReach);
        const int count = elements.GetItemsInContainer();
        int lo = -1, hi = -1;
        for (int i = 0; i < count; ++i) {
            if (!reach.Apart(elements[i])) {
                lo = lo < 0 ? i : lo;
                hi = i;
            }
        }
        if (lo < 0)
            return CUT_OK;
        if (lo == 0 || hi == count - 1) {
            // The stretch's ends were chosen beyond every area's reach: the copy no longer stands
            // for the stock.
            lost = true;
            return CUT_OK;
        }
        thread_local Contour part(16, 16);
        part.Flush(Contour::FlushKeepBlock);
        for (int i = lo - 1; i <= hi + 1; ++i) {
            if (part.Add(elements[i]) != 0)
                return CUT_NO_MEMORY;
        }
        if (const int r = ClipStretch(part, area, partedOff, kCutOwner); r != CLIP_DONE)
            return r;
        Contour joined(count + part.GetItemsInContainer(), 16);
        for (int i = 0; i < lo - 1; ++i)
            joined.Add(elements[i]);
        for (const E2& e : part)
            joined.Add(e);
        for (int i = hi + 2; i < count; ++i)
            joined.Add(elements[i]);
        elements = std::move(joined);
        return CUT_OK;
    }

    Contour elements;
    bool lost = false;
};

// The verdict of SweepHitsMaterial on the stock, from the stretch of it the swept areas reach: the
// elements near none of them are the same in the swept copy as in the stock, and so are the area
// they bound and the pieces that fall off. The stretch's ends lie beyond every area's reach, so
// that it begins and ends outside them. kUndecided when the stretch cannot stand for the stock (the
// areas reach all round it) or its clip failed, which the whole stock's clip may not.
int SweepHitsStretch(const Contour& stock, const ContourIndex& index, const E2& step, int moveNumber,
                     const Contour* first, const Contour* second)
{
    Contour none;
    Reach reach(stock, index);
    if (const int r = SweepTools(reach, none, step, moveNumber, first, second); r != CUT_OK)
        return r;
    std::vector<int>& near = reach.near;
    if (near.empty())
        return CUT_OK;
    std::sort(near.begin(), near.end());
    near.erase(std::unique(near.begin(), near.end()), near.end());
    const int count = stock.GetItemsInContainer();
    const ReachedStretch reached = StretchAround(near, count);
    if (reached.skipped < 2)
        return kUndecided;
    Contour elements(reached.length, 16);
    for (int k = 0; k < reached.length; ++k)
        elements.Add(stock[(reached.first + k) % count]);
    const double before = ContourArea(elements);  // its part of the stock's area
    Stretch stretch(std::move(elements));
    Contour parted(4, 32);
    if (SweepTools(stretch, parted, step, moveNumber, first, second) != CUT_OK || stretch.lost)
        return kUndecided;
    return HolderVerdict(before, ContourArea(stretch.elements), parted);
}

}  // namespace

int CheckCollision(const CTurnCalculator& model, const E2& step, const Contour* first, const Contour* second)
{
    const int r = CheckCollisionLocal(model, step, first, second);
    return r != kUndecided ? r : CheckCollisionWhole(model, step, first, second);
}

int CheckCollisionLocal(const CTurnCalculator& model, const E2& step, const Contour* first, const Contour* second)
{
    if (!model.stockIndex.Follows(model.stock))
        return kUndecided;
    return SweepHitsStretch(model.stock, model.stockIndex, step, model.circularCounter, first, second);
}

int CheckCollisionWhole(const CTurnCalculator& model, const E2& step, const Contour* first, const Contour* second)
{
    return SweepHitsMaterial(model.stock, &model.stockIndex, step, model.circularCounter, first, second);
}

namespace {

// Farther than this from the stock's outline a point is in the material, not on its surface (a
// tool that has just cut lies on the surface it cut, within the clip's tolerances).
constexpr double kInMaterialMargin = 1e-6;

// The point lies inside the closed outline of lines (arcs of a stock taken by their chords),
// farther than margin from it.
bool InsideChords(const Contour& chords, const Point2& p, double margin)
{
    bool inside = false;
    for (const E2& e : chords) {
        const Point2 &a = e.start, &b = e.end;
        if (!(SegmentDistance(p, a, b) > margin))
            return false;  // on the outline (or no number to tell)
        if (CrossesRayFrom(p, a, b))  // the ray towards +Z
            inside = !inside;
    }
    return inside;
}

}  // namespace

bool ToolInStock(const CTurnCalculator& model, const Point2& tip)
{
    Contour chords(model.stock.GetItemsInContainer() + 1, 32);
    int arcs = 0;
    ContourToLines(chords, model.stock, arcs);
    if (InsideChords(chords, tip, kInMaterialMargin))
        return true;
    for (const E2& e : model.cutter) {
        const Point2 middle = (e.start + e.end) * 0.5;
        for (const Point2& p : {e.start, e.end, middle}) {
            if (InsideChords(chords, p, kInMaterialMargin))
                return true;
        }
    }
    return false;
}

namespace {

// One step of the tool by (dz, dx): sweep cuts the stock; the holder is tested along `step` when
// the collision check is on; the tool moves and the drawing follows; PartedOff when a piece was
// cut off. Straight steps test the pixel move always, circular ones only when the stock changed.
template <class Sweep>
int CutStep(CTurnCalculator& model, const E2& step, double dz, double dx, bool pixelTestAlways, Sweep sweep)
{
    const bool fast = model.fastMode.load();
    bool changed = false;
    int r = CUT_OK;
    {
        std::lock_guard lock(model.modelMutex);
        model.partedOff.Flush(Contour::FlushKeepBlock);
        if (std::fabs(dx) >= kStepEpsilon || std::fabs(dz) >= kStepEpsilon) {
            // The index follows every change of the stock: no copy is needed to see one.
            const unsigned before = model.stockIndex.Changes();
            r = sweep();
            if (r != CUT_OK)
                return r;
            changed = model.stockIndex.Changes() != before;
            if (model.collisionCheck)
                r = CheckCollision(model, step, nullptr, &model.toolHolder);
            // A piece the step cut off was there while the holder travelled the step: a move made
            // in one step (fast mode) tests its holder against it as the paced steps did.
            if (r == CUT_OK && model.collisionCheck && !model.partedOff.IsEmpty())
                r = SweepHitsMaterial(model.partedOff, nullptr, step, model.circularCounter, nullptr,
                                      &model.toolHolder);
        }
        if (fast) {
            MoveTools(model, dz, dx);
        } else if (DrawStep(model, dz, dx, changed, pixelTestAlways)) {
            model.BlitBackBuffer();
        }
    }
    if (r == CUT_OK && !model.partedOff.IsEmpty())
        model.PartedOff();
    return r;
}

int LineCut(CTurnCalculator& model, double dx, double dz)
{
    const E2 step = LineStep(dz, dx);
    return CutStep(model, step, dz, dx, true, [&] {
        return SweepToolAlongLine(step, model.cutter, model.stock, model.partedOff, ORIGIN_PLAIN, &model.stockIndex);
    });
}

// A step that takes the cutter down onto the axis parts off what lies beyond it only at its very
// end; the holder may meet that piece on the way (a face cut to the axis with the holder above the
// cutter). Cut whole, the step would have the holder judged against a stock the piece has already
// left, and a move made in one step (fast mode, or the last step of an arc) would pass where its
// paced steps collide. So such a step, straight or circular, first stops kPartOffClearance short of
// the axis, where the piece still hangs on, and only its rest parts it off.
// Neither part may be shorter than a step that cuts (kStepEpsilon): such a part would move the tool
// without cutting, and the next step would start a fraction of a micrometre off the surface the
// tool had cut. A paced step of a micrometre that then ended as far beyond the axis lay within the
// clip's tolerances of that surface and of the axis at once; its clip left the piece joined to the
// bar by a slab a micrometre thick, which no later step parted, and the retract's collision check
// cut it off and took that for the holder hitting the bar. A step that starts or ends that close
// to kPartOffClearance is cut whole; CutStep judges the holder against a piece it parts off too.
bool StepsOntoTheAxis(const CTurnCalculator& model, double lowest, double dx)
{
    return model.collisionCheck && dx < 0.0 && lowest > kPartOffClearance + kStepEpsilon &&
           lowest + dx <= kPartOffClearance - kStepEpsilon;
}

}  // namespace

int StepCut(CTurnCalculator& model, double dx, double dz, Contour& /*scratch*/)
{
    const double lowest = ContourBox(model.cutter).lo.y;
    if (StepsOntoTheAxis(model, lowest, dx)) {
        const double t = (lowest - kPartOffClearance) / -dx;
        const int approach = LineCut(model, dx * t, dz * t);
        const int rest = LineCut(model, dx - dx * t, dz - dz * t);
        return approach != CUT_OK ? approach : rest;
    }
    return LineCut(model, dx, dz);
}

namespace {

// The shortest piece of an arc step worth cutting apart: a piece shorter than this could come back
// from its end point's direction as a whole turn.
constexpr double kShortestArcPiece = 1e-6;

// The first point of the arc step, in its own sense, at the height (X) `level`, at least
// kShortestArcPiece from both of its ends; false when there is none.
bool ArcPointAtHeight(const E2& arc, double level, Point2& at)
{
    const Point2 centre = arc.Centre();
    const double radius = arc.Radius();
    if (!(radius > 0.0))
        return false;
    const double sine = (level - centre.y) / radius;
    if (!(sine >= -1.0 && sine <= 1.0))
        return false;
    const double a0 = DirectionFrom(centre, arc.start);
    const double a1 = UnwrapEnd(arc.kind, a0, DirectionFrom(centre, arc.end));
    const double sweep = std::fabs(a1 - a0);
    double nearest = -1.0;  // the travel from a0 to the first crossing
    for (const double a : {std::asin(sine), kPi - std::asin(sine)}) {
        // The travel, in the arc's sense, from a0 to the angle a (a whole turn at most).
        const double turned = arc.kind == E2_CCW ? a - a0 : a0 - a;
        const double travel = turned - kTwoPi * std::floor(turned / kTwoPi);
        if (travel * radius >= kShortestArcPiece && (sweep - travel) * radius >= kShortestArcPiece &&
            (nearest < 0.0 || travel < nearest))
            nearest = travel;
    }
    if (nearest < 0.0)
        return false;
    const double a = arc.kind == E2_CCW ? a0 + nearest : a0 - nearest;
    at = centre + Point2(std::cos(a), std::sin(a)) * radius;
    return true;
}

int ArcCut(CTurnCalculator& model, const E2& step)
{
    const double dz = step.end.x - step.start.x, dx = step.end.y - step.start.y;
    return CutStep(model, step, dz, dx, false, [&] {
        return SweepToolAlongArc(step, model.cutter, model.stock, model.partedOff, model.circularCounter,
                                 &model.stockIndex);
    });
}

}  // namespace

int ArcStepCut(CTurnCalculator& model, const E2& step, Contour& /*scratch*/)
{
    const double lowest = ContourBox(model.cutter).lo.y;
    Point2 at;
    if (StepsOntoTheAxis(model, lowest, step.end.y - step.start.y) &&
        ArcPointAtHeight(step, step.start.y - (lowest - kPartOffClearance), at)) {
        E2 approach = step, rest = step;
        approach.end = at;
        rest.start = at;
        const int r = ArcCut(model, approach);
        const int restResult = ArcCut(model, rest);
        return r != CUT_OK ? r : restResult;
    }
    return ArcCut(model, step);
}

namespace {

// One pitch of the thread: cuts with the profile where it stands, then moves it and the tool on.
// A swept step also removes everything the profile passes over on its way (a lead too fine for
// its teeth to count).
int ThreadStep(CTurnCalculator& model, double dz, double dx, Contour& moving, Contour& profile, bool swept = false)
{
    {
        std::lock_guard lock(model.modelMutex);
        model.partedOff.Flush(Contour::FlushKeepBlock);
        if (const int r = ClipContour(model.stock, moving, model.partedOff, kCutOwner, model.stockIndex); r != CUT_OK)
            return r;
        if (swept) {
            const int r =
                SweepToolAlongLine(LineStep(dz, dx), moving, model.stock, model.partedOff, ORIGIN_PLAIN, &model.stockIndex);
            if (r != CUT_OK)
                return r;
        }
        TranslateContour(profile, dz, dx);
        moving = profile;
        MoveTools(model, dz, dx);
    }
    if (!model.fastMode.load())
        model.Refresh();
    if (!model.partedOff.IsEmpty())
        model.PartedOff();
    return CUT_OK;
}

// Passes the end along one coordinate in the direction of travel.
bool Passes(double next, double end, double direction)
{
    return direction > 0 ? next > end : direction < 0 ? next < end : false;
}

}  // namespace

int RunThreadCut(CTurnCalculator& model, const E2& path, double pitch, int moveNumber)
{
    if (model.cutter.GetItemsInContainer() != 2)
        return CUT_BAD_THREADER;
    E2 e0 = model.cutter[0], e1 = model.cutter[1];
    if (e0.end == e1.start) {
    } else if (e0.start == e1.start) {
        e0.Reverse();
    } else if (e0.end == e1.end) {
        e1.Reverse();
    } else if (e0.start == e1.end) {
        e0.Reverse();
        e1.Reverse();
    } else {
        return CUT_BAD_THREADER;
    }
    const double pathDz = path.end.x - path.start.x, pathDx = path.end.y - path.start.y;
    const int origin = std::fabs(pathDz) > kPointTolerance ? ORIGIN_THREAD : ORIGIN_PLAIN;
    if (SideOfElement(e0, e1) == SIDE_RIGHT) {
        e0.Reverse();
        e1.Reverse();
        std::swap(e0, e1);
    }
    Contour profile(4, 4);
    profile.Add(e0);
    profile.Add(e1);
    profile.Add(E2(e1.end.x, e1.end.y, e0.start.x, e0.start.y));
    for (E2& e : profile) {
        e.tool = model.toolNumber;
        e.move = moveNumber;
        if (e.IsLine())
            e.origin = origin;
        e.data[0] = path.start.x;
        e.data[1] = path.start.y;
        e.data[2] = path.end.x;
        e.data[3] = path.end.y;
    }
    Contour moving = profile;
    Contour endProfile = profile;
    TranslateContour(endProfile, pathDz, pathDx);

    const double longest = std::max(std::fabs(pathDz), std::fabs(pathDx));
    Point2 at = path.start;
    if (pitch > 0.0 && longest > kPointTolerance) {
        if (pitch >= kMinThreadPitch && longest / pitch <= kMaxThreadTeeth) {
            const double sz = pitch * pathDz / longest, sx = pitch * pathDx / longest;
            while (!Passes(at.x + sz, path.end.x, pathDz) && !Passes(at.y + sx, path.end.y, pathDx)) {
                if (const int r = ThreadStep(model, sz, sx, moving, profile); r != CUT_OK)
                    return r;
                at = Point2(at.x + sz, at.y + sx);
            }
        } else {
            // Teeth finer than a cut step, or more of them than a move may cut one by one: what
            // they leave differs from the groove the profile sweeps by less than their own depth,
            // so the groove is cut, in a bounded number of steps none shorter than a cut step.
            const int steps = static_cast<int>(
                std::clamp(std::floor(longest / kMinThreadPitch), 1.0, static_cast<double>(kMaxThreadSweepSteps)));
            const double sz = pathDz / steps, sx = pathDx / steps;
            for (int i = 1; i <= steps; ++i) {
                if (const int r = ThreadStep(model, sz, sx, moving, profile, true); r != CUT_OK)
                    return r;
                at = i == steps ? path.end : Point2(path.start.x + sz * i, path.start.y + sx * i);
            }
        }
    }
    if (const int r = ThreadStep(model, path.end.x - at.x, path.end.y - at.y, moving, profile); r != CUT_OK)
        return r;
    bool parted = false;
    {
        std::lock_guard lock(model.modelMutex);
        model.partedOff.Flush(Contour::FlushKeepBlock);
        if (const int r = ClipContour(model.stock, endProfile, model.partedOff, kCutOwner, model.stockIndex); r != CUT_OK)
            return r;
        parted = !model.partedOff.IsEmpty();
    }
    if (parted)
        model.PartedOff();
    return CUT_OK;
}

}  // namespace sim
