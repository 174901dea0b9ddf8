// Stage 3 of the construction: the joined path cut where it crosses itself into slices, and each
// slice along which the nose would come nearer than its radius to the contour dropped. The boxes of
// the path's pieces are indexed once, so a contour's crossings cost about the logarithm of its
// length a piece.
#include <algorithm>
#include <cmath>

#include "calc/compensation/box_tree.h"
#include "calc/compensation/stages.h"
#include "calc/compensation/tolerances.h"

namespace calc_comp {

namespace {

// Whether the boxes of a path's pieces of some length (in path order) meet only their neighbours':
// true where the path runs one way in Z and one way in X (each piece's box spanned by its ends,
// the ends in turn never going back) and each box stays clear of the next but one. The boxes after
// that lie farther still on the side that parts them, so no other pair meets. Most finishing
// contours are such staircases; their crossings then cost no look-ups.
bool StaircaseApart(const std::vector<PathPiece>& path, const std::vector<Indexed>& boxes)
{
    int dz = 0, dx = 0;
    const auto along = [](int& direction, double from, double to) {
        const int step = (to > from) - (to < from);
        if (step == 0)
            return true;
        if (direction == 0)
            direction = step;
        return direction == step;
    };
    const Point* last = nullptr;
    for (const Indexed& item : boxes) {
        const Piece& piece = path[item.second].piece;
        const calc_clearance::Box box = calc_clearance::BoxOf(piece);
        if (box.zMin != std::min(piece.start.z, piece.end.z) || box.zMax != std::max(piece.start.z, piece.end.z) ||
            box.xMin != std::min(piece.start.x, piece.end.x) || box.xMax != std::max(piece.start.x, piece.end.x))
            return false;
        if (last && !(along(dz, last->z, piece.start.z) && along(dx, last->x, piece.start.x)))
            return false;
        if (!(along(dz, piece.start.z, piece.end.z) && along(dx, piece.start.x, piece.end.x)))
            return false;
        last = &piece.end;
    }
    for (std::size_t i = 0; i + 2 < boxes.size(); ++i)
        if (boost::geometry::intersects(boxes[i].first, boxes[i + 2].first))
            return false;
    return true;
}

// The boxes a box of a path running one way in Z is compared with, on average, before the tree is
// asked instead: a few neighbours each, as along a wave.
constexpr std::size_t kLooksABox = 16;

}  // namespace

Sliced SliceAndDrop(const Contour& contour, const std::vector<PathPiece>& path, const std::vector<Joint>& joints,
                    const ContourPieces& programmed, double allowance)
{
    const std::size_t n = path.size();
    // The crossings: fractions along each piece where another piece crosses it.
    std::vector<std::vector<double>> cuts(n);
    std::vector<Indexed> boxes;
    boxes.reserve(n);
    for (std::size_t k = 0; k < n; ++k)
        if (PieceLength(path[k].piece) > 0)
            boxes.push_back({BoxAround(path[k].piece, allowance), k});
    // The next piece of some length after k: the one that shares k's end.
    std::vector<std::size_t> following(n, n);
    for (std::size_t k = n, next = n; k-- > 0;) {
        following[k] = next;
        if (PieceLength(path[k].piece) > 0)
            next = k;
    }
    const auto crossings = [&](std::size_t k, std::size_t m) {
        Point p[2];
        const int count = calc_geometry::IntersectElements(PlaneOf(path[k].piece), PlaneOf(path[m].piece), p[0], p[1]);
        if (count != 1 && count != 2)
            return;  // none, or overlapping stretches: no single crossing
        for (int c = 0; c < count; ++c) {
            const double uk = FractionOf(path[k].piece, p[c]);
            const double um = FractionOf(path[m].piece, p[c]);
            // Neighbours meet at their joint: no crossing.
            if (m == following[k] && uk >= 1 - kEndFraction && um <= kEndFraction)
                continue;
            cuts[k].push_back(uk);
            cuts[m].push_back(um);
        }
    };
    if (StaircaseApart(path, boxes)) {
        // Only neighbours' boxes meet: the pairs the tree would give.
        for (std::size_t i = 0; i + 1 < boxes.size(); ++i)
            if (boost::geometry::intersects(boxes[i].first, boxes[i + 1].first))
                crossings(boxes[i].second, boxes[i + 1].second);
    } else {
        // The crossings' order counts nowhere: each piece's are sorted below.
        std::vector<BoxValue> values;
        values.reserve(boxes.size());
        for (const Indexed& item : boxes)
            values.push_back(item.first);
        BoxRuns runs;
        if (runs.Build(std::move(values), kMostBoxRuns)) {
            for (std::size_t i = 0; i < boxes.size(); ++i)
                runs.Query(runs.Box(i), [&](std::size_t j) {
                    if (j > i)
                        crossings(boxes[i].second, boxes[j].second);
                }, i);
        } else {
            // Where the boxes run one way in Z (a wave of diameters and faces), the pairs are found
            // going on from each box, while that costs few looks a box (else the tree finds the rest).
            std::size_t from = MeetingPairsOneWayInZ(runs.Boxes(), kLooksABox, [&](std::size_t i, std::size_t j) {
                crossings(boxes[i].second, boxes[j].second);
            });
            if (from < boxes.size()) {
                const BoxTree tree(boxes.begin(), boxes.end());
                std::vector<Indexed> near;
                for (; from < boxes.size(); ++from) {
                    const std::size_t k = boxes[from].second;
                    near.clear();
                    tree.query(bgi::intersects(boxes[from].first), std::back_inserter(near));
                    for (const Indexed& other : near)
                        if (other.second > k)
                            crossings(k, other.second);
                }
            }
        }
    }

    // The path cut at the crossings; a slice starts at each cut.
    Sliced out;
    std::vector<bool> startsSlice;
    out.pieces = SparePieces();
    out.pieces.reserve(n);
    startsSlice.reserve(n);
    for (std::size_t k = 0; k < n; ++k) {
        std::vector<double>& c = cuts[k];
        std::sort(c.begin(), c.end());
        bool cutBefore = !c.empty() && c.front() <= kEndFraction;
        // The approach is a slice of its own: it is sent as programmed.
        if (k > 0 && path[k - 1].role == Role::kApproach)
            cutBefore = true;
        double from = 0;
        for (double u : c) {
            if (u <= from + kEndFraction || u >= 1 - kEndFraction)
                continue;
            PathPiece part = path[k];
            part.piece = SubPiece(path[k].piece, from, u);
            out.pieces.push_back(part);
            startsSlice.push_back(cutBefore);
            cutBefore = true;
            from = u;
        }
        PathPiece part = path[k];
        if (from > 0)
            part.piece = SubPiece(path[k].piece, from, 1);
        out.pieces.push_back(part);
        startsSlice.push_back(cutBefore);
        if (!c.empty() && c.back() >= 1 - kEndFraction && k + 1 < n)
            cuts[k + 1].insert(cuts[k + 1].begin(), 0.0);
    }

    // Each slice's pieces against the contour.
    const std::size_t count = out.pieces.size();
    const auto bad = [&](const PathPiece& piece) {
        const int e = piece.element;
        const double nose = contour.elements[static_cast<std::size_t>(e)].nose;
        // Elements whose offsets met within the meeting tolerance go on from one another.
        const bool onBefore = e > 0 && static_cast<std::size_t>(e - 1) < joints.size() && joints[e - 1].onPoint;
        const bool onAfter = static_cast<std::size_t>(e) < joints.size() && joints[e].onPoint;
        const bool own = piece.role == Role::kOwn;
        // An element's own offset keeps the nose's radius from it by construction; an arc whose ends,
        // written to four places, lie up to kSameElement off its circle would read nearer.
        return programmed.NearerElement(piece.piece, nose - allowance, [&](int other) {
                   return !(own && (other == e || (onBefore && other == e - 1) || (onAfter && other == e + 1)));
               }, e) >= 0;
    };
    std::vector<std::pair<std::size_t, std::size_t>> slices;
    std::vector<bool> dropped;
    for (std::size_t begin = 0; begin < count;) {
        std::size_t end = begin + 1;
        while (end < count && !startsSlice[end])
            ++end;
        bool drop = false;
        bool approach = false;
        for (std::size_t k = begin; k < end; ++k) {
            const PathPiece& piece = out.pieces[k];
            // The approach up to its first crossing is sent as programmed.
            approach = approach || (begin == 0 && piece.role == Role::kApproach);
            if (!bad(piece))
                continue;
            drop = true;
            if (piece.role == Role::kExtension && piece.joint >= 0 && joints[static_cast<std::size_t>(piece.joint)].extended)
                out.badJoints.push_back(piece.joint);
        }
        drop = drop && !approach;
        slices.push_back({begin, end});
        dropped.push_back(drop);
        begin = end;
    }
    // A dropped slice at an open end of the path (right after the approach, or the last) closes no
    // loop: the nose keeps the part of it before it first comes too near (after it last does).
    std::vector<PathPiece> pieces = SparePieces();
    std::vector<bool> keep;
    pieces.reserve(count + 2);
    keep.reserve(count + 2);
    const auto clearUpTo = [&](const PathPiece& piece, bool fromStart) {
        // The largest stretch from the piece's start (or up to its end) that is not too near.
        double good = fromStart ? 0 : 1, badAt = fromStart ? 1 : 0;
        for (int step = 0; step < kClearSearchSteps; ++step) {
            const double mid = (good + badAt) / 2;
            PathPiece part = piece;
            part.piece = fromStart ? SubPiece(piece.piece, 0, mid) : SubPiece(piece.piece, mid, 1);
            (bad(part) ? badAt : good) = mid;
        }
        return good;
    };
    for (std::size_t s = 0; s < slices.size(); ++s) {
        const auto [begin, end] = slices[s];
        // Open at its start: the path's first slice, or the one right after an approach that crosses nothing.
        const bool first = s == 0 || (s == 1 && out.pieces[begin].role != Role::kApproach &&
                                      out.pieces[begin - 1].role == Role::kApproach);
        const bool last = s + 1 == slices.size();
        std::size_t firstBad = end, lastBad = begin;
        if (dropped[s] && (first || last)) {
            for (std::size_t k = begin; k < end; ++k) {
                if (bad(out.pieces[k])) {
                    firstBad = std::min(firstBad, k);
                    lastBad = k;
                }
            }
        }
        for (std::size_t k = begin; k < end; ++k) {
            const PathPiece& piece = out.pieces[k];
            if (!dropped[s]) {
                pieces.push_back(piece);
                keep.push_back(true);
                continue;
            }
            const bool head = first && k <= firstBad && firstBad < end;
            const bool tail = last && k >= lastBad && firstBad < end;
            if (head && k < firstBad) {
                pieces.push_back(piece);
                keep.push_back(true);
                continue;
            }
            if (tail && k > lastBad) {
                pieces.push_back(piece);
                keep.push_back(true);
                continue;
            }
            if (head && k == firstBad) {
                const double u = clearUpTo(piece, true);
                if (u > 0) {
                    PathPiece part = piece;
                    part.piece = SubPiece(piece.piece, 0, u);
                    pieces.push_back(part);
                    keep.push_back(true);
                }
            }
            pieces.push_back(piece);
            keep.push_back(false);
            if (tail && k == lastBad) {
                const double u = clearUpTo(piece, false);
                if (u < 1) {
                    PathPiece part = piece;
                    part.piece = SubPiece(piece.piece, u, 1);
                    pieces.push_back(part);
                    keep.push_back(true);
                }
            }
        }
    }
    KeepPieces(std::move(out.pieces));
    out.pieces = std::move(pieces);
    out.keep = std::move(keep);
    std::sort(out.badJoints.begin(), out.badJoints.end());
    out.badJoints.erase(std::unique(out.badJoints.begin(), out.badJoints.end()), out.badJoints.end());
    return out;
}

bool LinkKept(const Contour& contour, const Sliced& sliced, const ContourPieces& programmed, double allowance,
              std::vector<PathPiece>& kept, int& failedElement, int& intoElement)
{
    kept.clear();
    failedElement = -1;
    intoElement = -1;
    for (std::size_t k = 0; k < sliced.pieces.size(); ++k) {
        if (!sliced.keep[k])
            continue;
        const PathPiece& piece = sliced.pieces[k];
        if (!kept.empty() && Dist(kept.back().piece.end, piece.piece.start) > kMeetTolerance) {
            // A dropped slice that closed no loop: the nose goes straight across where that keeps
            // its radius from the contour.
            PathPiece link;
            link.piece = calc_clearance::Segment(kept.back().piece.end, piece.piece.start);
            link.element = kept.back().role == Role::kApproach ? piece.element : kept.back().element;
            link.role = Role::kLink;
            const double nose = contour.elements[static_cast<std::size_t>(link.element)].nose;
            // The element it would cut into: another than the one after the gap where the straight
            // comes too near one (it may pass that element's own end on its way, as a change of
            // side at a joint does, and cut its neighbour there too).
            int into = programmed.NearerElement(link.piece, nose - allowance,
                                                [&piece](int e) { return e != piece.element; }, piece.element);
            if (into < 0)
                into = programmed.NearerElement(link.piece, nose - allowance, [](int) { return true; },
                                                piece.element);
            if (into >= 0) {
                failedElement = piece.element;
                intoElement = into;
                return false;
            }
            kept.push_back(link);
        }
        kept.push_back(piece);
    }
    return true;
}

}  // namespace calc_comp
