// A block index over the elements of a contour by their bounding boxes, so that a clip finds the few
// elements a small swept area can touch without visiting the whole stock. The turning model keeps one
// beside its stock; the clip keeps it in step with every change it makes.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "panel/sim/geometry.h"

namespace sim {

// An axis-parallel box; empty when lo > hi.
struct Box2 {
    Point2 lo{1.0, 1.0};
    Point2 hi{-1.0, -1.0};

    bool Meets(const Box2& b) const { return lo.x <= b.hi.x && b.lo.x <= hi.x && lo.y <= b.hi.y && b.lo.y <= hi.y; }
    void Add(const Point2& p);
    void Add(const Box2& b);
    Box2 Widened(double by) const { return {{lo.x - by, lo.y - by}, {hi.x + by, hi.y + by}}; }
};

// The box of an element: its ends, and for arcs the whole circle (a safe bound).
Box2 ElementBox(const E2& e);
// The box of a contour's elements.
Box2 ContourBox(const Contour& c);

// What a query looks for: the elements within `reach` of an area. A convex area of lines is tested
// by its edges too, so that a slanted thin area finds only what it comes near, not all its box
// covers; any other area by its box alone.
class ConvexArea {
public:
    ConvexArea(const Contour& area, double reach);
    const Box2& Bounds() const { return m_box; }
    // Surely farther than the reach from the area (false: maybe near).
    bool Apart(const Box2& box) const;
    bool Apart(const E2& e) const;

private:
    struct Edge {
        Point2 from;
        Point2 inward;  // unit normal towards the area
    };
    // A point lies within the area, farther than the rounding of the sums from its sides: then no
    // element through it keeps apart. Told by the fan of the area's corners round their mean: the
    // corners' directions from it rise round the area, so that the side of the one fan triangle
    // whose directions hold the point's decides. False where the area has no fan (few edges).
    bool SurelyWithin(const Point2& p) const;
    void MakeFan() const;
    Box2 m_box;
    // The fan: its centre, the corners' pseudo-angles ascending, each triangle's outer side (its
    // corner and inward unit normal, in the same order). Empty: none.
    // Made at the kFanFrom-th element asked about, where the area can have one: a query through
    // many elements pays for it, a few tests of single elements do not.
    static constexpr int kFanFrom = 16;
    bool m_fanPossible = false;
    mutable int m_elementsAsked = 0;
    mutable Point2 m_centre;
    mutable std::vector<double> m_fanAngles;
    mutable std::vector<Edge> m_fanSides;
    // Empty: the box alone decides. With more than kLongFirstFrom edges, those longer than
    // kLongSide of the box's larger side come first.
    std::vector<Edge> m_edges;
    static constexpr int kLongFirstFrom = 8;
    static constexpr double kLongSide = 0.125;
    const Contour& m_area;
    double m_reach;
};

class ContourIndex {
public:
    // Elements per block, blocks per group and groups per run: a query tests every run's box, then
    // the boxes of the groups in the runs met, of the blocks in the groups met, then their
    // elements, so that its cost follows the elements near what it looks for, not the contour's
    // length (a run covers 32,768 elements: a stock of hundreds of thousands has a few).
    static constexpr int kBlockElements = 32;
    static constexpr int kGroupBlocks = 32;
    static constexpr int kRunGroups = 32;
    // How many changes back ChangedSince can tell. A move of a round nose splices the stock once for
    // each chord of the nose's arc (16 or more), and a window drawing 10-60 frames a second at 200
    // moves a second asks for several hundred changes back: a shorter log would have it copy the
    // whole stock at every frame.
    static constexpr size_t kLogChanges = 2048;

    // A check that the index still describes the contour: the same count and, at every block's
    // borders, the same elements' end points. It sees a contour moved or turned, or changed by a
    // clip that kept no index, but not one replaced by another that keeps the count and the
    // blocks' ends: whoever replaces a contour builds its index anew (Invalidate, Sync).
    bool Describes(const Contour& c) const;
    // The same check at the borders of the first and last blocks and of one more, another after
    // every change: its cost does not grow with the contour. It sees a contour replaced, moved or
    // turned at once; the contour's owner changes it only through the index (a clip that keeps it,
    // or Invalidate and Sync), so that the check at every border is left to Describes.
    bool Follows(const Contour& c) const;
    // Rebuilds the index unless it follows the contour.
    void Sync(const Contour& c);
    void Invalidate();
    // How often the index has followed a change of its contour (a splice or a rebuild): a step that
    // leaves it unchanged changed nothing.
    unsigned Changes() const { return m_changes; }
    // The serial of the contour's last change (unique among all indexes, never 0), so that a copy
    // of the contour taken at one serial can later be brought up to date by the elements changed
    // since (ChangedSince) instead of copied whole.
    uint64_t Serial() const { return m_serial; }
    // Which elements changed since the change `since` (a Serial() taken earlier): the contour's first
    // `head` and last `tail` elements are those it had then (head + tail no more than either count).
    // False when that is not known: `since` is not of this contour's recent changes, or one of the
    // changes since rebuilt the index.
    bool ChangedSince(uint64_t since, int& head, int& tail) const;

    // Appends to `out`, ascending, the index of every element whose box meets `box`.
    void Query(const Contour& c, const Box2& box, std::vector<int>& out) const;
    // Appends to `out`, ascending, the index of every element that may come within the area's reach.
    void Query(const Contour& c, const ConvexArea& area, std::vector<int>& out) const;
    // The elements first .. first + removed - 1 of the contour were replaced by `inserted` others
    // (c is the contour afterwards): the blocks concerned are built anew, the rest stay.
    void Splice(const Contour& c, int first, int removed, int inserted);

private:
    struct Block {
        int count = 0;
        Box2 box;
        // Both ends of the block's first and last elements: what Describes checks (a closed
        // contour of one block begins where it ends, so its first element's end counts too).
        Point2 firstStart, firstEnd;
        Point2 lastStart, lastEnd;
    };
    // A run of consecutive blocks, its element count and the box of its elements.
    struct Group {
        int blocks = 0;
        int elements = 0;
        Box2 box;
    };
    // A run of consecutive groups, with what they hold and their box.
    struct Run {
        int groups = 0;
        int blocks = 0;
        int elements = 0;
        Box2 box;
    };
    void Build(const Contour& c, int from, int to, std::vector<Block>& out) const;
    // Makes the runs over the groups from .. to - 1 into `out`.
    void RunGroups(int from, int to, std::vector<Run>& out) const;
    // The groups first .. last (inclusive) were replaced by `inserted` others: the runs that held
    // them are made anew.
    void SpliceRuns(int first, int last, int inserted);
    bool BlockDescribes(const Contour& c, int block, int at) const;
    // Groups the blocks from .. to - 1 into `out`.
    void GroupBlocks(int from, int to, std::vector<Group>& out) const;
    template <class Meets>
    void Visit(const Contour& c, Meets meets, std::vector<int>& out) const;

    // The last changes of the contour, oldest first from m_logNext: a splice keeps the elements
    // before `first` and the last `tail` elements; a rebuild (first < 0) keeps none that is known.
    struct Change {
        uint64_t serial = 0;
        int first = -1;
        int tail = 0;
    };
    void Log(int first, int tail);

    std::vector<Block> m_blocks;
    std::vector<Group> m_groups;
    std::vector<Run> m_runs;
    int m_count = -1;
    unsigned m_changes = 0;
    uint64_t m_serial = 0;
    std::array<Change, kLogChanges> m_log{};
    size_t m_logNext = 0;
};

}  // namespace sim
