// Swept areas and contour clipping of the material removal.
//
// ClipContour works on the stock A and the removal area B, both closed and counter-clockwise:
// A is split at every crossing with B, its elements are classified as inside or outside B by a
// walk along A, and every stretch inside B is replaced by the part of B's boundary that lies inside
// A, walked backwards (clockwise) from the point where A enters B to the point where it leaves.
#include "panel/sim/clip.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <vector>

#include "panel/sim/clip_check.h"
#include "panel/sim/exact_clip.h"
#include "panel/sim/workpiece.h"

namespace sim {
namespace {

// How far into the material beside an element of the stock the distances look for the removal
// area: above the tolerances, so that an area a nanometre wide beside the element does not count
// as cutting it, and far below anything a cut leaves.
constexpr double kProbeDepth = 1e-8;

// How a clip tells what lies inside the removal area B; chosen once for each pass of the clip.
// The side tests are the plain steps. They compare line parameters, which for an edge of B almost
// parallel to an axis (the last step of an arc at a shoulder moves a few nanometres in Z) measure
// a point on the edge as far off it; and they take a stretch of the stock that runs along an edge
// of B, as that edge runs, as inside B also where B beside it is a sliver thinner than the
// tolerances (a nose sweeping the face it has just cut, down to the axis). Where they leave the
// clip inconsistent or its result unsound, it is made again judging by true distances.
class AreaJudge {
public:
    enum class By { SideTests, Distances };
    AreaJudge(const Contour& area, By by) : m_area(area), m_by(by) {}

    // The point lies clearly outside B: the walk along a closed stock begins at such a vertex.
    bool Outside(const Point2& p) const
    {
        if (m_by == By::Distances) {
            // Departs: farther than the element tolerance from B's edges and not within them.
            return ContourDistance(m_area, p) > kElementTolerance && !WithinContour(m_area, p);
        }
        bool right = false;
        for (const E2& b : m_area) {
            const int side = SideOfPoint(b, p);
            if (side == SIDE_ON)
                return false;
            if (side == SIDE_RIGHT)
                right = true;
        }
        return right;
    }

    // The crossings of an element b of B with an element a of the stock: for two lines the
    // crossing parameter on a, the box test on b. Departs: two lines cross by the distances of
    // their ends from each other's line, not by the cross product of their directions, and lie
    // along each other where those are within the probe depth (B's edge a nanometre above the
    // stock's, crossing it at an angle of a millionth of a radian, is along it).
    int Intersect(const E2& b, const E2& a, Point2& p1, Point2& p2) const
    {
        if (!a.IsLine() || !b.IsLine())
            return IntersectElements(b, a, p1, p2);
        if (m_by == By::Distances)
            return IntersectSegmentsByDistance(b.start, b.end, a.start, a.end, p1, p2, kProbeDepth);
        return IntersectSegments(b.start, b.end, a.start, a.end, p1, p2);
    }

    // The element of the stock, split where it crosses B, lies inside B: its material goes.
    bool Inside(const E2& e) const
    {
        if (m_by == By::Distances) {
            // Departs: by where its middle lies, and where that is on B's edge, by whether the
            // material beside the element (the probe depth into it) lies in B.
            Point2 middle, left;
            if (!ElementMiddle(e, middle, left))
                return WithinContour(m_area, e.start);
            if (ContourDistance(m_area, middle) > kElementTolerance)
                return WithinContour(m_area, middle);
            return WithinContour(m_area, middle + left * kProbeDepth);
        }
        for (const E2& b : m_area) {
            if (SideOfElement(b, e) == SIDE_RIGHT)
                return false;
        }
        return true;
    }

    // Crossing points this near each other, or an element's end, are one point. Departs: the
    // distances take the element tolerance, where the side tests take the point tolerance and
    // leave pieces of the stock shorter than the walk along it tells apart (it finds one crossing
    // point at both their ends).
    double SamePoint() const { return m_by == By::Distances ? kElementTolerance : kPointTolerance; }

    // How far off an edge of B a transition point may lie and still split it. Departs: the
    // distances take one up to the probe depth off (a corner of the stock a nanometre beside an
    // edge of B that runs almost along it), where the side tests allow the element tolerance.
    double EdgeReach() const { return m_by == By::Distances ? kProbeDepth : kElementTolerance; }

private:
    const Contour& m_area;
    By m_by;
};

E2 SweepLine(const Point2& from, const Point2& to, int origin, const double* data, int move)
{
    E2 e(from.x, from.y, to.x, to.y, origin);
    e.move = move;
    if (origin != 0 && data) {
        for (int i = 0; i < 4; ++i)
            e.data[i] = data[i];
    }
    return e;
}

Box2 LineBox(const E2& e)
{
    return {{std::min(e.start.x, e.end.x), std::min(e.start.y, e.end.y)},
            {std::max(e.start.x, e.end.x), std::max(e.start.y, e.end.y)}};
}

bool Finite(const Point2& p)
{
    return std::isfinite(p.x) && std::isfinite(p.y);
}

// Splits A[at] (which was `orig` when its pair was taken up) at the points in order along it.
// Points on the element's own ends (within `same`) cause no split. False when A could not grow.
bool SplitElement(Contour& A, int at, const E2& orig, const Point2* points, int count, double same)
{
    int piece = at;
    for (int i = 0; i < count; ++i) {
        const Point2& q = points[i];
        if (q.Equals(orig.start, same) || q.Equals(orig.end, same) || q.Equals(A[piece].start, same))
            continue;
        E2 rest = orig;
        rest.start = q;
        A[piece].end = q;
        if (A.InsertAt(piece + 1, rest) != 0)
            return false;
        ++piece;
    }
    return true;
}

thread_local bool t_allPairs = false;

// Step 1: intersect every element of B with every element of A (A grows while this runs; the new
// pieces are visited too), collect the crossing points in L and split A at them.
// An element of B meets an element of A at two points at most, so A can't grow by more than twice
// the product of their counts; coordinates too large for the tolerances to mean anything (1e70
// and up) can make each piece cross again a little further on, and would split without end.
int IntersectAndSplit(Contour& A, const Contour& B, const AreaJudge& judge, IntersectList& L)
{
    const double same = judge.SamePoint();
    const auto add = [&](const IntersectPoint2& ip) {
        for (const IntersectPoint2& held : L) {
            if (held.point.Equals(ip.point, same))
                return 0;
        }
        return L.Add(ip);
    };
    const long long original = A.GetItemsInContainer();
    const long long mostElements = original + 2 * original * B.GetItemsInContainer();
    // For an area of many edges (a nose's chords swept), the boxes of A's lines, kept beside A as
    // it is split (an arc's covers the plane: it is always tested), so that the pairs passed over
    // below cost a look at a box each; for a few edges, each box is made where it is looked at.
    constexpr int kKeptBoxesFrom = 8;
    const bool kept = B.GetItemsInContainer() > kKeptBoxesFrom;
    thread_local std::vector<Box2> boxes;
    constexpr double kAll = std::numeric_limits<double>::infinity();
    const auto boxOf = [&](const E2& e) { return e.IsLine() ? LineBox(e) : Box2{{-kAll, -kAll}, {kAll, kAll}}; };
    boxes.clear();
    if (kept) {
        for (const E2& e : A)
            boxes.push_back(boxOf(e));
    }
    // For many edges, the elements of A as they were, by the left sides of their boxes: each
    // stands for the pieces it is split into (firstPiece[i] .. firstPiece[i + 1] - 1 in A now,
    // their boxes within its own but for the rounding of the crossing points), so that the pieces
    // an edge's reach may meet are found without a look at every element.
    thread_local std::vector<Box2> wasBoxes;
    thread_local std::vector<int> firstPiece, byLeft, wide, met;
    thread_local std::vector<double> lefts;
    constexpr double kPieceSlack = 1e-9;  // far above the rounding of a crossing point
    double widest = 0.0;                  // of the elements sorted by their left sides
    if (kept) {
        const int count = int(original);
        wasBoxes.assign(boxes.begin(), boxes.end());
        firstPiece.resize(size_t(count) + 1);
        for (int i = 0; i <= count; ++i)
            firstPiece[size_t(i)] = i;
        const auto finite = [](const Box2& box) {
            return std::isfinite(box.lo.x) && std::isfinite(box.hi.x) && std::isfinite(box.lo.y) && std::isfinite(box.hi.y);
        };
        // Wider than sixteen times the median: looked at for every edge, so that the others' width
        // bounds the search. A round nose's stretch holds chords of many widths (its arc's, and the
        // short pieces the last steps left): a lower bound has most of them looked at every time.
        lefts.clear();
        for (const Box2& box : wasBoxes) {
            if (finite(box))
                lefts.push_back(box.hi.x - box.lo.x);
        }
        double wideFrom = 0.0;
        if (!lefts.empty()) {
            std::nth_element(lefts.begin(), lefts.begin() + lefts.size() / 2, lefts.end());
            wideFrom = 16.0 * lefts[lefts.size() / 2];
        }
        byLeft.clear();
        wide.clear();
        for (int i = 0; i < count; ++i) {
            const Box2& box = wasBoxes[size_t(i)];
            if (finite(box) && box.hi.x - box.lo.x <= wideFrom) {
                byLeft.push_back(i);
                widest = std::max(widest, box.hi.x - box.lo.x);
            } else {
                wide.push_back(i);
            }
        }
        std::sort(byLeft.begin(), byLeft.end(),
                  [&](int a, int b) { return wasBoxes[size_t(a)].lo.x < wasBoxes[size_t(b)].lo.x; });
        lefts.resize(byLeft.size());
        for (size_t k = 0; k < byLeft.size(); ++k)
            lefts[k] = wasBoxes[size_t(byLeft[k])].lo.x;
    }
    // The elements of A as they were whose boxes may meet `reach`, ascending.
    const auto mayMeet = [&](const Box2& reach) {
        met.clear();
        const Box2 wider = reach.Widened(kPieceSlack);
        const auto from = std::lower_bound(lefts.begin(), lefts.end(), wider.lo.x - widest - kPieceSlack);
        for (auto at = from; at != lefts.end() && *at <= wider.hi.x; ++at) {
            const int i = byLeft[size_t(at - lefts.begin())];
            if (wider.Meets(wasBoxes[size_t(i)].Widened(kPieceSlack)))
                met.push_back(i);
        }
        met.insert(met.end(), wide.begin(), wide.end());
        std::sort(met.begin(), met.end());
    };
    // A[ai], a piece of element `was` of A as it was, was split into pieces ai .. ai + (the
    // elements A gained): their boxes, and where the later elements' pieces now begin.
    const auto split = [&](int ai, int was, int before) {
        if (!kept)
            return;
        const int gained = A.GetItemsInContainer() - before;
        boxes.insert(boxes.begin() + ai + 1, size_t(gained), Box2{});
        for (int k = ai; k <= ai + gained; ++k)
            boxes[size_t(k)] = boxOf(A[k]);
        for (size_t i = size_t(was) + 1; gained > 0 && i < firstPiece.size(); ++i)
            firstPiece[i] += gained;
    };
    // The element of A as it was that A[ai] is a piece of.
    const auto pieceOf = [&](int ai) {
        return kept ? int(std::upper_bound(firstPiece.begin(), firstPiece.end(), ai) - firstPiece.begin()) - 1 : -1;
    };
    // The crossings of B[bi] with A[ai], A split at them.
    const auto cross = [&](int bi, int ai, int was) {
        const E2 b = B[bi];
        const E2 a = A[ai];
        Point2 p1, p2;
        const int n = judge.Intersect(b, a, p1, p2);
        // A stock read from a damaged file may hold values that are no numbers; a crossing
        // point made of them would split the same element without end.
        if (!Finite(p1) || ((n == 2 || n == OVERLAP) && !Finite(p2)))
            return CLIP_DONE;
        if (n == 1) {
            if (add({p1, bi, ai, -1}) != 0)
                return CLIP_NO_MEMORY;
            const int before = A.GetItemsInContainer();
            if (!SplitElement(A, ai, a, &p1, 1, same))
                return CLIP_NO_MEMORY;
            split(ai, was, before);
        } else if (n == 2 || n == OVERLAP) {
            if (add({p1, bi, ai, -1}) != 0 || add({p2, bi, ai, -1}) != 0)
                return CLIP_NO_MEMORY;
            const double d1 = p1 == a.start ? 0.0 : SafeHypot(p1.x - a.start.x, p1.y - a.start.y);
            const double d2 = p2 == a.start ? 0.0 : SafeHypot(p2.x - a.start.x, p2.y - a.start.y);
            Point2 order[2];
            int count = 2;
            if (d2 < d1) {
                order[0] = p2;
                order[1] = p1;
            } else {
                order[0] = p1;
                order[1] = p2;
                if (d2 == d1)
                    count = 1;
            }
            const int before = A.GetItemsInContainer();
            if (!SplitElement(A, ai, a, order, count, same))
                return CLIP_NO_MEMORY;
            split(ai, was, before);
        }
        return CLIP_DONE;
    };
    const auto exceeded = [&] {
        return A.GetItemsInContainer() > mostElements || L.GetItemsInContainer() > mostElements;
    };
    const int edges = B.GetItemsInContainer();
    for (int bi = 0; bi < edges; ++bi) {
        // Two lines whose boxes lie farther apart than the clip's reach meet in no point either
        // test finds: such pairs are passed over (a long area, the chords of a nose, meets each
        // element of the stretch with a few of its edges).
        const Box2 reach = ElementBox(B[bi]).Widened(kClipReach);
        const bool line = B[bi].IsLine();
        if (!kept || !line || t_allPairs) {
            for (int ai = 0; ai < A.GetItemsInContainer(); ++ai) {
                if (exceeded())
                    return CLIP_INCONSISTENT;
                if (line && !reach.Meets(kept ? boxes[size_t(ai)] : boxOf(A[ai])))
                    continue;
                if (const int r = cross(bi, ai, pieceOf(ai)); r != CLIP_DONE)
                    return r;
            }
            continue;
        }
        // The same pairs in the same order: the pieces of the elements that may meet the reach.
        mayMeet(reach);
        for (const int was : met) {
            for (int ai = firstPiece[size_t(was)]; ai < firstPiece[size_t(was) + 1]; ++ai) {
                if (!reach.Meets(boxes[size_t(ai)]))
                    continue;
                if (const int r = cross(bi, ai, was); r != CLIP_DONE)
                    return r;
                // The plain loop tests the bounds before its next pair.
                if (exceeded() && (ai + 1 < A.GetItemsInContainer() || bi + 1 < edges))
                    return CLIP_INCONSISTENT;
            }
        }
    }
    return CLIP_DONE;
}

bool NearTransition(const IntersectList& L, const Point2& p)
{
    for (const IntersectPoint2& ip : L) {
        if (ip.point.Equals(p, kElementTolerance))
            return true;
    }
    return false;
}

// The classification walk must start outside B. A stock whose first point lies inside B (or on its
// boundary) is turned to start at the first vertex clearly outside it. False when there is none.
bool StartOutside(Contour& A, const AreaJudge& judge, const IntersectList& L)
{
    const int count = A.GetItemsInContainer();
    for (int i = 0; i < count; ++i) {
        const Point2& p = A[i].start;
        if (!judge.Outside(p) || NearTransition(L, p))
            continue;
        if (i == 0)
            return true;
        Contour turned(count + 1, 16);
        for (int k = 0; k < count; ++k) {
            if (turned.Add(A[(i + k) % count]) != 0)
                return false;
        }
        A = std::move(turned);
        return true;
    }
    return false;
}

// Step 3: marks the elements of A inside B and keeps in L only the points where A enters or leaves
// B, numbered in their order along A. False when the walk does not end outside B.
bool Classify(Contour& A, const AreaJudge& judge, IntersectList& L)
{
    for (IntersectPoint2& ip : L)
        ip.order = -1;
    bool inside = false;
    int sequence = 0;
    const int last = A.GetItemsInContainer() - 1;
    for (int i = 0; i <= last; ++i) {
        // The crossing nearest to the element's end: two crossings a fraction of the element
        // tolerance apart (an edge of B and the next, met at a shallow angle on either side of a
        // corner of B lying just beyond the stock) both lie within it, and only the one A was split
        // at starts the walk along B on the stock's side of that corner.
        int found = -1;
        double nearest = std::numeric_limits<double>::infinity();
        for (int k = 0; k < L.GetItemsInContainer(); ++k) {
            const Point2& p = L[k].point;
            if (L[k].order >= 0 || !p.Equals(A[i].end, kElementTolerance))
                continue;
            const double dx = p.x - A[i].end.x, dy = p.y - A[i].end.y;
            const double d = dx * dx + dy * dy;
            if (d < nearest) {
                nearest = d;
                found = k;
            }
        }
        if (found >= 0)
            L[found].stockElement = i;
        if (inside)
            A[i].mark = -1;
        if (found < 0 || i == last)
            continue;
        const bool nextInside = judge.Inside(A[i + 1]);
        if (nextInside == inside) {
            L.RemoveAt(found);  // touches B without crossing into or out of it
        } else {
            L[found].order = sequence++;
            inside = nextInside;
        }
    }
    // Points that mark no transition along A (met at its closing point, or at no element end)
    // would break the pairing of entering and leaving points.
    for (int k = L.GetItemsInContainer() - 1; k >= 0; --k) {
        if (L[k].order < 0)
            L.RemoveAt(k);
    }
    return !inside;
}

bool SplitAreaElement(Contour& B, int bi, const Point2& p)
{
    E2 rest = B[bi];
    rest.start = p;
    B[bi].end = p;
    return B.InsertAt(bi + 1, rest) == 0;
}

// Step 4: splits B at the transition points that lie inside its elements. A point the side test
// finds on no element (an element almost parallel to an axis measures a point on it as off it) and
// that is no corner of B splits the line of B that holds it in its box and lies nearest to it,
// within `reach`: the walk along B must find every transition at an element's end.
bool SplitArea(Contour& B, const IntersectList& L, double reach)
{
    for (const IntersectPoint2& ip : L) {
        const Point2& p = ip.point;
        bool placed = false;
        for (int bi = 0; bi < B.GetItemsInContainer() && !placed; ++bi) {
            const E2 b = B[bi];
            if (p.Equals(b.start, kElementTolerance) || p.Equals(b.end, kElementTolerance)) {
                placed = true;  // a corner, or a point split at already
                continue;
            }
            if (PointInBox(b.start, b.end, p) && SideOfPoint(b, p) == SIDE_ON) {
                if (!SplitAreaElement(B, bi, p))
                    return false;
                placed = true;
            }
        }
        if (placed)
            continue;
        int nearest = -1;
        double nearestDistance = reach;
        for (int bi = 0; bi < B.GetItemsInContainer(); ++bi) {
            const E2& b = B[bi];
            if (!b.IsLine() || !PointInBox(b.start, b.end, p))
                continue;
            const double d = SegmentDistance(p, b.start, b.end);
            if (d <= nearestDistance) {
                nearestDistance = d;
                nearest = bi;
            }
        }
        if (nearest >= 0 && !SplitAreaElement(B, nearest, p))
            return false;
    }
    return true;
}

// The first element of B that ends at p; failing that, within the element tolerance, as the split
// of B takes a point that near a corner for the corner.
int AreaElementEndingAt(const Contour& B, const Point2& p)
{
    for (const double tolerance : {kPointTolerance, kElementTolerance}) {
        for (int bi = 0; bi < B.GetItemsInContainer(); ++bi) {
            if (B[bi].end.Equals(p, tolerance))
                return bi;
        }
    }
    return -1;
}

// Walks B backwards from the element that ends at `from`, appending reversed copies (index =
// owner) to `out`, until an appended element ends at one of the points S[first], S[first + 2] ...
// below `limit`. The index of that point, or -1 (also when no element of B ends at `from`).
int WalkArea(const Contour& B, const Point2& from, const SortedIntersectList& S, int first, int limit, int owner,
             Contour& out, bool& grown)
{
    grown = true;
    const int count = B.GetItemsInContainer();
    const int k = AreaElementEndingAt(B, from);
    if (k < 0)
        return -1;
    for (int step = 0; step <= count; ++step) {
        E2 piece = B[(k - step % count + count) % count];
        piece.Reverse();
        piece.index = owner;
        if (out.Add(piece) != 0) {
            grown = false;
            return -1;
        }
        for (int j = first; j < limit; j += 2) {
            if (S[j].point.Equals(piece.end, kElementTolerance))
                return j;
        }
    }
    return -1;
}

double LowestPoint(const Contour& c)
{
    double lowest = kNoValue;
    for (const E2& e : c) {
        if (e.start.y < lowest)
            lowest = e.start.y;
        if (e.end.y < lowest)
            lowest = e.end.y;
    }
    return lowest;
}

// The stretch of A from the leaving point S[lo] to the entering point S[hi] lies outside B but is
// cut off from the rest of A by the walk just made. Its elements go into closed pieces: each
// outside stretch is followed by the walk along B from its entering point to the next leaving
// point of the range. Of the pieces that can be a parted-off workpiece (at least four elements,
// reaching the axis) the one reaching lowest replaces `kept` when it reaches lower than that.
bool SeparatePiece(Contour& A, int from, const Contour& B, const SortedIntersectList& S, int lo, int hi, int owner,
                   Contour& kept)
{
    // Take the elements out of A, from the one that starts at S[lo] to the one that ends at S[hi].
    int at = -1;
    for (int i = from; i < A.GetItemsInContainer(); ++i) {
        if (A[i].start == S[lo].point) {
            at = i;
            break;
        }
    }
    if (at < 0)
        return true;
    Contour moved(16, 16);
    while (at < A.GetItemsInContainer()) {
        const E2 e = A[at];
        A.RemoveAt(at);
        if (moved.Add(e) != 0)
            return false;
        if (e.end.Equals(S[hi].point, kElementTolerance))
            break;
    }

    // Outside stretches of the range, by the leaving point they start at (lo, lo + 2, ... hi - 1).
    const int stretches = (hi - lo + 1) / 2;
    SimArray<int> firstOf(stretches, 1), lastOf(stretches, 1);
    for (int s = 0; s < stretches; ++s) {
        firstOf.Add(-1);
        lastOf.Add(-1);
    }
    int current = -1;
    for (int i = 0; i < moved.GetItemsInContainer(); ++i) {
        for (int s = 0; s < stretches; ++s) {
            if (firstOf[s] < 0 && moved[i].start == S[lo + 2 * s].point) {
                current = s;
                firstOf[s] = i;
                break;
            }
        }
        if (current >= 0)
            lastOf[current] = i;
    }

    double keptLow = kept.GetItemsInContainer() > 0 ? LowestPoint(kept) : kNoValue;
    SimArray<int> used(stretches, 1);
    for (int s = 0; s < stretches; ++s)
        used.Add(0);
    for (int s0 = 0; s0 < stretches; ++s0) {
        if (used[s0] || firstOf[s0] < 0)
            continue;
        Contour piece(16, 16);
        int s = s0;
        bool closed = false;
        for (int guard = 0; guard <= stretches && !used[s] && firstOf[s] >= 0; ++guard) {
            used[s] = 1;
            for (int i = firstOf[s]; i <= lastOf[s]; ++i) {
                if (piece.Add(moved[i]) != 0)
                    return false;
            }
            bool grown = true;
            const int j = WalkArea(B, piece[piece.GetItemsInContainer() - 1].end, S, lo, hi, owner, piece, grown);
            if (!grown)
                return false;
            if (j < 0)
                break;
            s = (j - lo) / 2;
            if (s == s0) {
                closed = true;
                break;
            }
        }
        if (!closed)
            continue;
        MergeContour(piece);
        const double low = LowestPoint(piece);
        if (piece.GetItemsInContainer() >= 4 && low <= 0.0 && low < keptLow) {
            keptLow = low;
            kept = std::move(piece);
        }
    }
    return true;
}

}  // namespace

int SweepEdge(double dx, double dy, const Point2& a, const Point2& b, Contour& out, const double* pathData,
              const double* edgeData, int pathOrigin, int edgeOrigin, int move)
{
    const double t = kPointTolerance;
    Point2 corner[4];
    if (std::fabs(a.x - b.x) <= t) {
        // A vertical edge.
        if (std::fabs(dx) <= t || std::fabs(a.y - b.y) <= t)
            return 0;
        const double ylo = a.y < b.y ? a.y : b.y;
        const double yhi = a.y < b.y ? b.y : a.y;
        const double x0 = a.x, x1 = a.x + dx;
        if (dx > 0) {
            corner[0] = {x0, yhi};
            corner[1] = {x0, ylo};
            corner[2] = {x1, ylo + dy};
            corner[3] = {x1, yhi + dy};
        } else {
            corner[0] = {x0, ylo};
            corner[1] = {x0, yhi};
            corner[2] = {x1, yhi + dy};
            corner[3] = {x1, ylo + dy};
        }
    } else if (std::fabs(a.y - b.y) <= t) {
        // A horizontal edge.
        if (std::fabs(dy) <= t)
            return 0;
        const double xlo = a.x < b.x ? a.x : b.x;
        const double xhi = a.x < b.x ? b.x : a.x;
        const double y0 = a.y, y1 = a.y + dy;
        if (dy > 0) {
            corner[0] = {xlo, y0};
            corner[1] = {xhi, y0};
            corner[2] = {xhi + dx, y1};
            corner[3] = {xlo + dx, y1};
        } else {
            corner[0] = {xhi, y0};
            corner[1] = {xlo, y0};
            corner[2] = {xlo + dx, y1};
            corner[3] = {xhi + dx, y1};
        }
    } else {
        const Point2 d{dx, dy};
        const int side = SideOfElement(E2(a.x, a.y, b.x, b.y), E2(b.x, b.y, b.x + dx, b.y + dy));
        if (side == SIDE_LEFT) {
            corner[0] = a;
            corner[1] = b;
            corner[2] = b + d;
            corner[3] = a + d;
        } else if (side == SIDE_RIGHT) {
            corner[0] = b;
            corner[1] = a;
            corner[2] = a + d;
            corner[3] = b + d;
        } else {
            return 0;  // the move runs along the edge
        }
    }
    // Lines 0 and 2 are copies of the edge, 1 and 3 the paths of its end points.
    for (int i = 0; i < 4; ++i) {
        const bool edge = i % 2 == 0;
        if (out.Add(SweepLine(corner[i], corner[(i + 1) % 4], edge ? edgeOrigin : pathOrigin,
                              edge ? edgeData : pathData, move)) != 0)
            return 0;
    }
    return 1;
}

namespace {

// What a clip did besides its result code.
struct ClipOutcome {
    bool cut = false;        // B crossed A: A was cut
    bool separated = false;  // the cut split A into pieces
};

// The clip proper, judging inside and outside B as `by` says. A closed stock starts its
// classification walk at a vertex outside B (turning A when needed); an open stretch (`open`)
// already begins outside B and ends outside it. The piece cut off, when one is kept, goes to
// `piece`. A is left as it stands when the answer is not CLIP_DONE: the caller restores it.
int ClipElements(Contour& A, Contour& B, Contour& piece, int owner, bool open, ClipOutcome& outcome, AreaJudge::By by)
{
    outcome = {};
    const auto inconsistent = [] { return CLIP_INCONSISTENT; };

    const AreaJudge judge(B, by);  // B is split only once the stock is classified
    // Kept per thread, as the lists below that only a cut needs are not: most clips of a step cut
    // nothing (a chord of the nose that only runs along the surface it cut).
    thread_local IntersectList L(4, 4);
    L.Flush(IntersectList::FlushKeepBlock);
    if (const int r = IntersectAndSplit(A, B, judge, L); r != CLIP_DONE)
        return r;
    CloseContourGaps(A);

    if (!open && L.GetItemsInContainer() >= 2 && !StartOutside(A, judge, L))
        return inconsistent();  // no vertex of the stock lies outside the area
    if (!Classify(A, judge, L))
        return inconsistent();
    if (!SplitArea(B, L, judge.EdgeReach()))
        return CLIP_NO_MEMORY;
    CloseContourGaps(B);

    if (L.GetItemsInContainer() < 2) {
        for (E2& e : A)
            e.mark = 0;
        return CLIP_DONE;
    }

    SortedIntersectList S(L.GetItemsInContainer(), 1);
    for (const IntersectPoint2& ip : L) {
        if (SortedAdd(S, ip) != 0)
            return CLIP_NO_MEMORY;
    }
    if (S.GetItemsInContainer() % 2 != 0)
        return inconsistent();
    outcome.cut = true;

    // Cut out the elements inside B.
    int cursor = S[0].stockElement;
    for (int i = A.GetItemsInContainer() - 1; i > cursor; --i) {
        if (A[i].mark == -1)
            A.RemoveAt(i);
    }
    for (E2& e : A)
        e.mark = 0;

    // Follow the boundary of B from every entering point to the leaving point it reaches.
    const int count = S.GetItemsInContainer();
    thread_local Contour walk(8, 8), partedOff(8, 8);
    partedOff.Flush(Contour::FlushKeepBlock);
    for (int n = 0; n < count;) {
        const Point2 P = S[n].point;
        int m = -1;
        for (int i = cursor < 0 ? 0 : cursor; i < A.GetItemsInContainer(); ++i) {
            if (A[i].end.Equals(P, kElementTolerance)) {
                m = i;
                break;
            }
        }
        if (m < 0) {
            n += 2;
            continue;
        }
        walk.Flush(Contour::FlushKeepBlock);
        bool grown = true;
        const int j = WalkArea(B, P, S, n + 1, count, owner, walk, grown);
        if (!grown)
            return CLIP_NO_MEMORY;
        if (j < 0) {
            if (AreaElementEndingAt(B, P) < 0) {
                n += 2;  // no element of B ends here: nothing to follow
                continue;
            }
            return inconsistent();
        }
        int insert = m + 1;
        for (const E2& e : walk) {
            if (A.InsertAt(insert, e) != 0)
                return CLIP_NO_MEMORY;
            ++insert;
        }
        if (j > n + 1) {
            outcome.separated = true;
            if (!SeparatePiece(A, insert, B, S, n + 1, j - 1, owner, partedOff))
                return CLIP_NO_MEMORY;
        }
        n = j + 1;
        cursor = insert;
    }

    // A separated piece too small or not reaching the axis (a ring) was dropped. A piece the walk
    // met the stock at a single point of goes as a closed loop of it: that too is a piece cut off.
    if (piece.Copy(partedOff) != 0)
        return CLIP_NO_MEMORY;
    const int beforeLoops = A.GetItemsInContainer();
    RemoveContourLoops(A);
    if (A.GetItemsInContainer() < beforeLoops)
        outcome.separated = true;
    MergeContour(A);
    return CLIP_DONE;
}

// C holds one closed piece at most. The clips of one step (every edge of the tool, every chord of
// its arcs) cut into the same C, and a stock divided in two places by two of them would otherwise
// leave two loops there, which a stock made of the piece could not be clipped as. A piece replaces
// the one held when it reaches lower, as SeparatePiece chooses among the pieces of one clip: the
// first of equals stays.
void KeepPiece(Contour& C, Contour& piece)
{
    if (piece.IsEmpty())
        return;
    if (!C.IsEmpty() && !(LowestPoint(piece) < LowestPoint(C)))
        return;
    C = std::move(piece);
}

// The clip by the side tests and, where they leave it inconsistent or its result unsound, once more
// from A and B as they were by true distances. When that is not sound either, A is put back as it
// was and the clip is inconsistent: a broken stock is never kept.
std::atomic<long long> g_clips{0};

int ClipJudged(Contour& A, Contour& B, Contour& piece, int owner, bool open, ClipOutcome& outcome,
               const Contour* whole = nullptr, const ContourIndex* wholeIndex = nullptr)
{
    g_clips.fetch_add(1, std::memory_order_relaxed);
    // Kept per thread: a paced run clips at every step, every edge of its cutter.
    thread_local Contour before(64, 64), area(8, 8);
    if (before.Copy(A) != 0 || area.Copy(B) != 0)
        return CLIP_NO_MEMORY;
    // A clip that cuts nothing leaves the stock split where the area meets it; an open stretch is
    // then not put back, and a whole stock split off its elements (the crossing tests take a
    // piece a few nanometres long as lying along an edge of the area) is put back as it was.
    // A clip that found no cut where the stock has material in the area is wrong too.
    const auto sound = [&] {
        if (outcome.cut)
            return ClipResultSound({before, A, !open, outcome.separated, whole, wholeIndex}, area);
        if (AreaTakesMaterial({before, A, !open, false, whole, wholeIndex}, area))
            return false;
        if (!open && !ClipResultSound({before, A, true, false}, area))
            return A.Copy(before) == 0;
        return true;
    };
    int r = ClipElements(A, B, piece, owner, open, outcome, AreaJudge::By::SideTests);
    if (r == CLIP_DONE && sound())
        return r;
    if (r != CLIP_DONE && r != CLIP_INCONSISTENT)
        return r;
    piece.Flush(Contour::FlushKeepBlock);
    if (A.Copy(before) != 0 || B.Copy(area) != 0)
        return CLIP_NO_MEMORY;
    r = ClipElements(A, B, piece, owner, open, outcome, AreaJudge::By::Distances);
    if (r == CLIP_DONE && sound())
        return r;
    piece.Flush(Contour::FlushKeepBlock);
    if (A.Copy(before) != 0)
        return CLIP_NO_MEMORY;
    if (r != CLIP_DONE && r != CLIP_INCONSISTENT)
        return r;
    // An open stretch has no area of its own to clip on the grid: its caller clips the whole stock.
    if (open)
        return CLIP_INCONSISTENT;
    ExactClipOutcome exact;
    r = ExactClip(A, area, piece, owner, exact);
    outcome.cut = exact.cut;
    outcome.separated = exact.separated;
    return r;
}

// The whole closed stock clipped at once; an inconsistent stock is given back as it was.
int ClipWhole(Contour& A, Contour& B, Contour& C, int owner)
{
    ClipOutcome outcome;
    thread_local Contour piece(8, 8);
    piece.Flush(Contour::FlushKeepBlock);
    const int r = ClipJudged(A, B, piece, owner, false, outcome);
    if (r == CLIP_DONE)
        KeepPiece(C, piece);
    return r;
}

// A[first .. first + window.count - 1] differs from `window`.
bool StretchDiffers(const Contour& A, int first, int last, const Contour& window)
{
    if (window.GetItemsInContainer() != last - first + 1)
        return true;
    for (int i = first; i <= last; ++i) {
        if (ElementsDiffer(A[i], window[i - first]))
            return true;
    }
    return false;
}

// Room for `extra` more elements; the block at least doubles when it must grow, so that a stock
// growing by a few elements a cut is not copied every time.
bool MakeRoom(Contour& A, int extra)
{
    const int count = A.GetItemsInContainer();
    if (A.GetCapacity() - count >= extra)
        return true;
    return A.Reserve(std::max(extra, count)) == 0;
}

// Replaces A[first .. last] by the elements of `with`, moving the rest of A once. False when A
// could not grow (A unchanged).
bool ReplaceStretch(Contour& A, int first, int last, const Contour& with)
{
    const int count = A.GetItemsInContainer();
    const int removed = last - first + 1;
    const int inserted = with.GetItemsInContainer();
    if (inserted > removed) {
        if (!MakeRoom(A, inserted - removed))
            return false;
        for (int i = removed; i < inserted; ++i)
            A.Add(E2());
        E2* data = A.GetData();
        std::move_backward(data + last + 1, data + count, data + count + inserted - removed);
    } else if (inserted < removed) {
        // One block move of the rest, then the surplus taken off the end.
        E2* data = A.GetData();
        std::copy(data + last + 1, data + count, data + first + inserted);
        A.RemoveRange(count - (removed - inserted), count - 1);
    }
    std::copy(with.begin(), with.end(), A.GetData() + first);
    return true;
}

// The whole contour clipped, then joined where B split it without cutting, as an indexed clip
// leaves it; the index is built anew.
int ClipWholeIndexed(Contour& A, Contour& B, Contour& C, int owner, ContourIndex& index)
{
    const int r = ClipWhole(A, B, C, owner);
    MergeContour(A);
    index.Invalidate();
    index.Sync(A);
    return r;
}

}  // namespace

int ClipContour(Contour& A, Contour& B, Contour& C, int owner)
{
    return ClipWhole(A, B, C, owner);
}

void ClipAllPairs(bool on)
{
    t_allPairs = on;
}

long long ClipsDone()
{
    return g_clips.load(std::memory_order_relaxed);
}

ReachedStretch StretchAround(const std::vector<int>& near, int count)
{
    const int m = int(near.size());
    int widest = m - 1;  // the gap after near[widest]; m - 1 is the one over the closing point
    int widestGap = near[0] + count - near[m - 1] - 1;
    for (int k = 0; k + 1 < m; ++k) {
        if (near[k + 1] - near[k] - 1 > widestGap) {
            widestGap = near[k + 1] - near[k] - 1;
            widest = k;
        }
    }
    ReachedStretch s;
    s.first = (near[(widest + 1) % m] - 1 + count) % count;
    s.last = (near[widest] + 1) % count;
    s.skipped = widestGap;
    s.length = count - widestGap + 2;
    return s;
}

int ClipStretch(Contour& stretch, Contour& B, Contour& C, int owner)
{
    const Contour original(stretch);
    ClipOutcome outcome;
    Contour piece(8, 8);
    const int r = ClipJudged(stretch, B, piece, owner, true, outcome);
    if (r != CLIP_DONE || !outcome.cut) {
        stretch = original;
        return r;
    }
    KeepPiece(C, piece);
    return CLIP_DONE;
}

int ClipContour(Contour& A, Contour& B, Contour& C, int owner, ContourIndex& index)
{
    index.Sync(A);
    const int count = A.GetItemsInContainer();
    // Only the elements near B can meet it. The stretch of A clipped runs from the element before
    // the first of them to the one after the last, the other way round the closing point when that
    // is shorter; those two lie wholly outside B, so the stretch begins and ends outside it.
    thread_local std::vector<int> near;
    near.clear();
    index.Query(A, ConvexArea(B, kClipReach), near);
    if (near.empty())
        return CLIP_DONE;
    const ReachedStretch reached = StretchAround(near, count);
    const int first = reached.first, last = reached.last, length = reached.length;
    const bool wraps = first > last;
    // A wrapped stretch is put back at the contour's first element, which must stay as it is. The
    // whole clip turns the contour to begin elsewhere when its first point is not clearly outside B
    // (on the line of one of B's edges): that case is left to it, so the stock begins where it would.
    if (reached.skipped < 2 || (wraps && near[0] == 0) || !AreaJudge(B, AreaJudge::By::SideTests).Outside(A[0].start))
        return ClipWholeIndexed(A, B, C, owner, index);

    // Kept per thread: a paced run clips at every step, every edge of its cutter.
    thread_local Contour stretch(64, 64);
    stretch.Flush(Contour::FlushKeepBlock);
    for (int k = 0; k < length; ++k) {
        if (stretch.Add(A[(first + k) % count]) != 0)
            return CLIP_NO_MEMORY;
    }
    ClipOutcome outcome;
    thread_local Contour piece(8, 8);
    piece.Flush(Contour::FlushKeepBlock);
    thread_local Contour area(8, 8);
    if (area.Copy(B) != 0)
        return CLIP_NO_MEMORY;
    const int r = ClipJudged(stretch, B, piece, owner, true, outcome, &A, &index);
    if (r == CLIP_INCONSISTENT) {
        // The stretch's own steps failed: the whole stock is clipped, on the grid where it must be.
        B = area;
        return ClipWholeIndexed(A, B, C, owner, index);
    }
    if (r != CLIP_DONE || !outcome.cut)
        return r;
    if (!wraps) {
        KeepPiece(C, piece);
        if (!StretchDiffers(A, first, last, stretch))
            return CLIP_DONE;
        if (!ReplaceStretch(A, first, last, stretch))
            return CLIP_NO_MEMORY;
        index.Splice(A, first, last - first + 1, stretch.GetItemsInContainer());
        return CLIP_DONE;
    }
    // The contour keeps beginning with its first element. Which piece of a divided contour stays the
    // stock depends on where the contour begins: a wrapped stretch that divides it is clipped whole.
    const Point2 head = A[0].start;
    int at = -1;
    for (int i = 0; i < stretch.GetItemsInContainer() && at < 0; ++i) {
        if (stretch[i].start.x == head.x && stretch[i].start.y == head.y)
            at = i;
    }
    if (outcome.separated || at < 0)
        return ClipWholeIndexed(A, B, C, owner, index);
    Contour tail(at + 1, 16), front(stretch.GetItemsInContainer() - at + 1, 16);
    for (int i = 0; i < stretch.GetItemsInContainer(); ++i) {
        if ((i < at ? tail : front).Add(stretch[i]) != 0)
            return CLIP_NO_MEMORY;
    }
    if (!MakeRoom(A, stretch.GetItemsInContainer()))
        return CLIP_NO_MEMORY;  // both replacements below then find room
    if (StretchDiffers(A, first, count - 1, tail)) {
        ReplaceStretch(A, first, count - 1, tail);
        index.Splice(A, first, count - first, tail.GetItemsInContainer());
    }
    if (StretchDiffers(A, 0, last, front)) {
        ReplaceStretch(A, 0, last, front);
        index.Splice(A, 0, last + 1, front.GetItemsInContainer());
    }
    return CLIP_DONE;
}

}  // namespace sim
