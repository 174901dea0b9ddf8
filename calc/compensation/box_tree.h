// Boxes of pieces in a tree built once from all of them (the slicing's crossings, the verdict's
// reach), or in runs along which they move one way (BoxRuns): a look-up costs about the logarithm
// of the count.
#pragma once

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

#include <boost/geometry.hpp>
#include <boost/geometry/index/rtree.hpp>

#include "calc/path_clearance.h"

namespace calc_comp {

namespace bgi = boost::geometry::index;
using BoxPoint = boost::geometry::model::point<double, 2, boost::geometry::cs::cartesian>;
using BoxValue = boost::geometry::model::box<BoxPoint>;
// A box and the position of its piece.
using Indexed = std::pair<BoxValue, std::size_t>;
using BoxTree = bgi::rtree<Indexed, bgi::quadratic<16>>;

// The box of a piece widened by margin on every side.
inline BoxValue BoxAround(const calc_clearance::Piece& piece, double margin)
{
    const calc_clearance::Box box = calc_clearance::BoxOf(piece);
    return {{box.zMin - margin, box.xMin - margin}, {box.zMax + margin, box.xMax + margin}};
}

// A sequence of more runs than this (below) is searched faster by the tree's descent.
inline constexpr std::size_t kMostBoxRuns = 8;

// Boxes in a sequence (a contour's pieces, a path's) cut into runs along which each of the four
// sides of the boxes moves one way only, as along a staircase of diameters and shoulders. Within a
// run the boxes a box meets are then one stretch of it, found by halving: a finishing contour of a
// few runs is searched without building a tree. A sequence of many runs (a wave, a groove's walls)
// is left to the tree.
class BoxRuns {
public:
    // The boxes in sequence order; false (and no runs kept) where they make more than mostRuns runs.
    bool Build(std::vector<BoxValue> boxes, std::size_t mostRuns);
    bool Built() const { return m_built; }
    // Calls visit(position) for every box meeting q (sides touching count, as the tree's intersects),
    // in growing position. hint: a position near those (faster where it is; any answers the same).
    template <class Visit>
    void Query(const BoxValue& q, Visit&& visit, std::size_t hint = kNoHint) const;
    static constexpr std::size_t kNoHint = static_cast<std::size_t>(-1);
    // The boxes given to Build (whether or not it kept runs), and one of them.
    const std::vector<BoxValue>& Boxes() const { return m_boxes; }
    const BoxValue& Box(std::size_t position) const { return m_boxes[position]; }

private:
    struct Run {
        std::size_t begin = 0, end = 0;
        // The directions of zMin, zMax, xMin, xMax along the run: +1 never falling, -1 never rising.
        signed char d[4] = {1, 1, 1, 1};
        // The box around the run's boxes: a look-up far from it (most, along a long contour) costs
        // one test instead of a halving a side.
        BoxValue around;
    };
    static double Side(const BoxValue& b, int side)
    {
        switch (side) {
        case 0: return b.min_corner().get<0>();
        case 1: return b.max_corner().get<0>();
        case 2: return b.min_corner().get<1>();
        default: return b.max_corner().get<1>();
        }
    }
    // Of a run along which holds(position) holds on a head only, the end of that head.
    template <class Holds>
    static std::size_t HeadEnd(const Run& run, std::size_t hint, bool near, const Holds& holds);
    std::vector<BoxValue> m_boxes;
    std::vector<Run> m_runs;
    bool m_built = false;
};

inline bool BoxRuns::Build(std::vector<BoxValue> given, std::size_t mostRuns)
{
    m_boxes = std::move(given);
    const std::vector<BoxValue>& boxes = m_boxes;
    m_runs.clear();
    m_built = false;
    Run run;
    bool open = false;
    for (std::size_t k = 0; k < boxes.size(); ++k) {
        if (open) {
            bool fits = true;
            signed char d[4];
            for (int side = 0; side < 4 && fits; ++side) {
                const double before = Side(boxes[k - 1], side), now = Side(boxes[k], side);
                d[side] = run.d[side];
                // A side that has only stayed (direction 0) may go either way.
                if (now > before)
                    fits = run.d[side] >= 0 ? (d[side] = 1, true) : false;
                else if (now < before)
                    fits = run.d[side] <= 0 ? (d[side] = -1, true) : false;
                else
                    fits = now == before;  // NaN: a run of its own
            }
            if (fits) {
                std::copy(d, d + 4, run.d);
                ++run.end;
                continue;
            }
            m_runs.push_back(run);
            if (m_runs.size() >= mostRuns) {
                m_runs.clear();
                return false;
            }
        }
        run = Run{k, k + 1, {0, 0, 0, 0}, {}};
        open = true;
    }
    if (open)
        m_runs.push_back(run);
    for (Run& r : m_runs) {
        for (signed char& d : r.d)
            d = d == 0 ? 1 : d;
        // Each side moves one way along the run: its ends bound it.
        const BoxValue& a = boxes[r.begin];
        const BoxValue& b = boxes[r.end - 1];
        r.around = {{std::min(a.min_corner().get<0>(), b.min_corner().get<0>()),
                     std::min(a.min_corner().get<1>(), b.min_corner().get<1>())},
                    {std::max(a.max_corner().get<0>(), b.max_corner().get<0>()),
                     std::max(a.max_corner().get<1>(), b.max_corner().get<1>())}};
    }
    m_built = true;
    return true;
}

template <class Visit>
void BoxRuns::Query(const BoxValue& q, Visit&& visit, std::size_t hint) const
{
    const double qLow[2] = {q.min_corner().get<0>(), q.min_corner().get<1>()};
    const double qHigh[2] = {q.max_corner().get<0>(), q.max_corner().get<1>()};
    const auto meets = [&](std::size_t k) {
        const BoxValue& b = m_boxes[k];
        return b.min_corner().get<0>() <= qHigh[0] && b.max_corner().get<0>() >= qLow[0] &&
               b.min_corner().get<1>() <= qHigh[1] && b.max_corner().get<1>() >= qLow[1];
    };
    for (const Run& run : m_runs) {
        if (run.around.min_corner().get<0>() > qHigh[0] || run.around.max_corner().get<0>() < qLow[0] ||
            run.around.min_corner().get<1>() > qHigh[1] || run.around.max_corner().get<1>() < qLow[1])
            continue;
        std::size_t from = run.begin, to = run.end;
        const bool near = hint >= run.begin && hint < run.end;
        if (near && meets(hint)) {
            // The stretch holds the hint: it ends where the boxes on either side stop meeting q.
            from = hint;
            to = hint + 1;
            while (from > run.begin && meets(from - 1))
                --from;
            while (to < run.end && meets(to))
                ++to;
            for (std::size_t k = from; k < to; ++k)
                visit(k);
            continue;
        }
        for (int axis = 0; axis < 2; ++axis) {
            // The box's low side at most q's high side, its high side at least q's low side: each
            // holds on a head or a tail of the run, as the side falls or rises along it.
            const int low = 2 * axis, high = 2 * axis + 1;
            const auto lowFits = [&](std::size_t k) { return Side(m_boxes[k], low) <= qHigh[axis]; };
            const auto highFits = [&](std::size_t k) { return Side(m_boxes[k], high) >= qLow[axis]; };
            const auto lowMisses = [&](std::size_t k) { return !lowFits(k); };
            const auto highMisses = [&](std::size_t k) { return !highFits(k); };
            if (run.d[low] > 0)
                to = std::min(to, HeadEnd(run, hint, near, lowFits));
            else
                from = std::max(from, HeadEnd(run, hint, near, lowMisses));
            if (run.d[high] > 0)
                from = std::max(from, HeadEnd(run, hint, near, highMisses));
            else
                to = std::min(to, HeadEnd(run, hint, near, highFits));
        }
        for (std::size_t k = from; k < to; ++k)
            visit(k);
    }
}

template <class Holds>
std::size_t BoxRuns::HeadEnd(const Run& run, std::size_t hint, bool near, const Holds& holds)
{
    // The first position in [from, to) where holds fails (to where it holds on all), by halving.
    const auto halve = [&](std::size_t from, std::size_t to) {
        while (from < to) {
            const std::size_t middle = from + (to - from) / 2;
            if (holds(middle))
                from = middle + 1;
            else
                to = middle;
        }
        return from;
    };
    if (!near)
        return halve(run.begin, run.end);
    // From the hint in growing steps, then by halving the last step: a look-up near where the one
    // before it ended costs the logarithm of the distance, not of the run.
    std::size_t known = hint;
    std::size_t step = 1;
    if (holds(hint)) {
        for (;;) {
            if (run.end - known <= step)
                return halve(known + 1, run.end);
            if (!holds(known + step))
                return halve(known + 1, known + step);
            known += step;
            step *= 2;
        }
    }
    for (;;) {
        if (known - run.begin < step)
            return halve(run.begin, known);
        if (holds(known - step))
            return halve(known - step + 1, known);
        known -= step;
        step *= 2;
    }
}

// Of boxes in a sequence whose Z sides never rise (or never fall) along it, as along a wave of
// diameters and faces: meet(i, j) for every pair i < j of boxes that meet, for i from the first on
// while the boxes compared stay within looksABox a box on average. The boxes after box i that meet
// it lie before the first one past it in Z. Returns the first i not done: the count where all are,
// 0 where the boxes do not run one way in Z.
template <class Meet>
std::size_t MeetingPairsOneWayInZ(const std::vector<BoxValue>& boxes, std::size_t looksABox, Meet&& meet)
{
    const auto zLow = [&](std::size_t k) { return boxes[k].min_corner().get<0>(); };
    const auto zHigh = [&](std::size_t k) { return boxes[k].max_corner().get<0>(); };
    bool falls = true, rises = true;
    for (std::size_t k = 1; k < boxes.size() && (falls || rises); ++k) {
        falls = falls && zLow(k) <= zLow(k - 1) && zHigh(k) <= zHigh(k - 1);
        rises = rises && zLow(k) >= zLow(k - 1) && zHigh(k) >= zHigh(k - 1);
    }
    if (!falls && !rises)
        return 0;
    const std::size_t budget = looksABox * boxes.size();
    std::size_t looks = 0;
    std::size_t i = 0;
    for (; i < boxes.size() && looks <= budget; ++i) {
        for (std::size_t j = i + 1; j < boxes.size(); ++j, ++looks) {
            if (falls ? zHigh(j) < zLow(i) : zLow(j) > zHigh(i))
                break;  // past box i in Z: so are all after it
            if (boost::geometry::intersects(boxes[i], boxes[j]))
                meet(i, j);
        }
    }
    return i;
}

}  // namespace calc_comp
