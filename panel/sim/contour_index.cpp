// The block index over a contour's elements: blocks of consecutive elements with their bounding box,
// rebuilt where a clip spliced the contour.
#include "panel/sim/contour_index.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <utility>

namespace sim {
namespace {

bool SamePoint(const Point2& a, const Point2& b)
{
    return a.x == b.x && a.y == b.y;  // exact: any change of the contour shows
}

// Calls part(first, count) for consecutive near-equal parts of at most `most` of from .. to - 1, so
// that repeated splices do not leave slivers.
template <class Part>
void NearEqualParts(int from, int to, int most, Part part)
{
    const int length = to - from;
    if (length <= 0)
        return;
    const int parts = (length + most - 1) / most;
    int at = from;
    for (int p = 0; p < parts; ++p) {
        const int count = length / parts + (p < length % parts ? 1 : 0);
        part(at, count);
        at += count;
    }
}

// Replaces v[first .. last] by `with`: in place when the count stays, so that the entries behind
// move only when the count changes (and then once), not on every splice.
template <class T>
void ReplaceEntries(std::vector<T>& v, int first, int last, const std::vector<T>& with)
{
    const auto at = v.begin() + first;
    const auto removed = static_cast<size_t>(last - first + 1);
    if (with.size() > removed) {
        std::copy(with.begin(), with.begin() + static_cast<std::ptrdiff_t>(removed), at);
        v.insert(at + static_cast<std::ptrdiff_t>(removed), with.begin() + static_cast<std::ptrdiff_t>(removed),
                 with.end());
    } else {
        std::copy(with.begin(), with.end(), at);
        v.erase(at + static_cast<std::ptrdiff_t>(with.size()), at + static_cast<std::ptrdiff_t>(removed));
    }
}

}  // namespace

void Box2::Add(const Point2& p)
{
    // A point not a number lies nowhere: taken as a box's first one it would leave every bound not
    // a number, and the box would meet nothing (the block of a broken element would hide the rest).
    if (std::isnan(p.x) || std::isnan(p.y))
        return;
    if (lo.x > hi.x) {
        lo = hi = p;
        return;
    }
    lo.x = std::min(lo.x, p.x);
    lo.y = std::min(lo.y, p.y);
    hi.x = std::max(hi.x, p.x);
    hi.y = std::max(hi.y, p.y);
}

void Box2::Add(const Box2& b)
{
    if (b.lo.x > b.hi.x)
        return;
    Add(b.lo);
    Add(b.hi);
}

Box2 ElementBox(const E2& e)
{
    Box2 box;
    box.Add(e.start);
    box.Add(e.end);
    if (e.IsArc()) {
        const double r = e.Radius();
        box.Add(Box2{{e.data[0] - r, e.data[1] - r}, {e.data[0] + r, e.data[1] + r}});
    }
    return box;
}

Box2 ContourBox(const Contour& c)
{
    // A line's box is its ends': added as points, sparing a box for each.
    Box2 box;
    for (const E2& e : c) {
        if (e.IsArc()) {
            box.Add(ElementBox(e));
        } else {
            box.Add(e.start);
            box.Add(e.end);
        }
    }
    return box;
}

ConvexArea::ConvexArea(const Contour& area, double reach)
    : m_box(ContourBox(area).Widened(reach)), m_area(area), m_reach(reach)
{
    // The edges' inward normals, when the area is convex and made of lines; its sense decides
    // which side is inward.
    const int n = area.GetItemsInContainer();
    double sense = 0.0;
    for (int i = 0; i < n; ++i) {
        const E2& a = area[i];
        const E2& b = area[(i + 1) % n];
        if (!a.IsLine())
            return;
        const Point2 u = a.end - a.start, v = b.end - b.start;
        const double turn = u.x * v.y - u.y * v.x;
        if (turn == 0.0)
            continue;
        const double s = turn > 0.0 ? 1.0 : -1.0;
        if (sense != 0.0 && s != sense)
            return;
        sense = s;
    }
    if (sense == 0.0)
        return;
    // The long edges first: a box far from a long thin area (a nose's chords swept, with the lines
    // that close it) lies beyond one of its long sides far more often than beyond a chord.
    thread_local std::vector<std::pair<double, Edge>> edges;
    edges.clear();
    for (const E2& e : area) {
        const Point2 d = e.end - e.start;
        const double squared = d.x * d.x + d.y * d.y;
        const double length = std::sqrt(squared);
        if (length > 0.0)
            edges.push_back({squared, {e.start, Point2(-d.y, d.x) * (sense / length)}});
    }
    if (edges.size() > size_t(kLongFirstFrom)) {
        const double side = std::max(m_box.hi.x - m_box.lo.x, m_box.hi.y - m_box.lo.y) * kLongSide;
        std::stable_partition(edges.begin(), edges.end(), [&](const auto& e) { return e.first > side * side; });
    }
    m_edges.reserve(edges.size());
    for (const auto& edge : edges)
        m_edges.push_back(edge.second);
    m_fanPossible = sense > 0.0 && n > kLongFirstFrom && int(m_edges.size()) == n;
}

namespace {

// A measure of the direction (x, y) that rises with its angle from +x counter-clockwise, in [0, 4).
double PseudoAngle(double x, double y)
{
    const double p = y / (std::fabs(x) + std::fabs(y));
    return x < 0.0 ? 2.0 - p : y < 0.0 ? 4.0 + p : p;
}

// How far within the fan triangle's outer side a point must lie to be surely within the area: far
// above the rounding of the sums of a lathe's coordinates, far below the reach of any query.
constexpr double kSurelyWithin = 1e-9;

}  // namespace

void ConvexArea::MakeFan() const
{
    const Contour& area = m_area;
    const int n = area.GetItemsInContainer();
    Point2 centre;
    for (const E2& e : area)
        centre = centre + e.start * (1.0 / n);
    // The corners from the one of least pseudo-angle on: counter-clockwise, the angles rise.
    thread_local std::vector<double> angles;
    angles.resize(size_t(n));
    int least = 0;
    for (int i = 0; i < n; ++i) {
        const Point2 d = area[i].start - centre;
        if (!(std::fabs(d.x) + std::fabs(d.y) > 0.0))
            return;
        angles[size_t(i)] = PseudoAngle(d.x, d.y);
        if (angles[size_t(i)] < angles[size_t(least)])
            least = i;
    }
    m_fanAngles.reserve(size_t(n));
    m_fanSides.reserve(size_t(n));
    for (int k = 0; k < n; ++k) {
        const int i = (least + k) % n;
        const E2& e = area[i];
        const Point2 d = e.end - e.start;
        const double length = std::sqrt(d.x * d.x + d.y * d.y);
        if (!(length > 0.0) || (k > 0 && !(angles[size_t(i)] >= m_fanAngles.back()))) {
            m_fanAngles.clear();
            m_fanSides.clear();
            return;  // no fan that rises round the area (a centre not within it)
        }
        m_fanAngles.push_back(angles[size_t(i)]);
        m_fanSides.push_back({e.start, Point2(-d.y, d.x) * (1.0 / length)});
    }
    m_centre = centre;
}

bool ConvexArea::SurelyWithin(const Point2& p) const
{
    if (m_fanAngles.empty())
        return false;
    const Point2 d = p - m_centre;
    if (!(std::fabs(d.x) + std::fabs(d.y) > 0.0))
        return false;
    const double angle = PseudoAngle(d.x, d.y);
    const auto above = std::upper_bound(m_fanAngles.begin(), m_fanAngles.end(), angle);
    // Below the least corner's angle: the triangle from the last corner round to the first.
    const size_t k = above == m_fanAngles.begin() ? m_fanAngles.size() - 1 : size_t(above - m_fanAngles.begin()) - 1;
    const Edge& side = m_fanSides[k];
    return (p.x - side.from.x) * side.inward.x + (p.y - side.from.y) * side.inward.y > kSurelyWithin;
}

bool ConvexArea::Apart(const Box2& box) const
{
    if (!box.Meets(m_box))
        return true;
    // Beyond an edge when the box's corner farthest towards the area is: each coordinate taken at
    // the side of the box the inward normal points to.
    const auto beyond = [&](const Edge& edge) {
        const double x = edge.inward.x > 0.0 ? box.hi.x : box.lo.x;
        const double y = edge.inward.y > 0.0 ? box.hi.y : box.lo.y;
        return (x - edge.from.x) * edge.inward.x + (y - edge.from.y) * edge.inward.y < -m_reach;
    };
    return std::any_of(m_edges.begin(), m_edges.end(), beyond);
}

bool ConvexArea::Apart(const E2& e) const
{
    // An end within the area: its box holds a point within, and the area lies on both sides of any
    // line through that point.
    if (m_fanPossible) {
        if (m_elementsAsked < kFanFrom && ++m_elementsAsked == kFanFrom)
            MakeFan();
        if (SurelyWithin(e.start) || SurelyWithin(e.end))
            return false;
    }
    if (Apart(ElementBox(e)))
        return true;
    if (!e.IsLine() || m_edges.empty())
        return false;
    // All of the area beyond the line's own carrier.
    const Point2 d = e.end - e.start;
    const double length = std::sqrt(d.x * d.x + d.y * d.y);
    if (!(length > 0.0))
        return false;
    bool left = false, right = false;
    for (const E2& a : m_area) {
        const double side = (d.x * (a.start.y - e.start.y) - d.y * (a.start.x - e.start.x)) / length;
        left = left || side > -m_reach;
        right = right || side < m_reach;
        if (left && right)
            return false;
    }
    return true;
}

void ContourIndex::Build(const Contour& c, int from, int to, std::vector<Block>& out) const
{
    NearEqualParts(from, to, kBlockElements, [&](int at, int count) {
        Block block;
        block.count = count;
        for (int i = at; i < at + count; ++i)
            block.box.Add(ElementBox(c[i]));
        block.firstStart = c[at].start;
        block.firstEnd = c[at].end;
        block.lastStart = c[at + count - 1].start;
        block.lastEnd = c[at + count - 1].end;
        out.push_back(block);
    });
}

void ContourIndex::GroupBlocks(int from, int to, std::vector<Group>& out) const
{
    NearEqualParts(from, to, kGroupBlocks, [&](int at, int count) {
        Group group;
        group.blocks = count;
        for (int b = at; b < at + count; ++b) {
            group.elements += m_blocks[size_t(b)].count;
            group.box.Add(m_blocks[size_t(b)].box);
        }
        out.push_back(group);
    });
}

void ContourIndex::RunGroups(int from, int to, std::vector<Run>& out) const
{
    NearEqualParts(from, to, kRunGroups, [&](int at, int count) {
        Run run;
        run.groups = count;
        for (int g = at; g < at + count; ++g) {
            const Group& group = m_groups[size_t(g)];
            run.blocks += group.blocks;
            run.elements += group.elements;
            run.box.Add(group.box);
        }
        out.push_back(run);
    });
}

void ContourIndex::SpliceRuns(int first, int last, int inserted)
{
    const int nRuns = int(m_runs.size());
    int firstRun = 0, runStart = 0;
    while (firstRun < nRuns - 1 && runStart + m_runs[size_t(firstRun)].groups <= first) {
        runStart += m_runs[size_t(firstRun)].groups;
        ++firstRun;
    }
    int lastRun = firstRun, runEnd = runStart + (nRuns > 0 ? m_runs[size_t(firstRun)].groups : 0);
    while (lastRun < nRuns - 1 && runEnd <= last) {
        ++lastRun;
        runEnd += m_runs[size_t(lastRun)].groups;
    }
    const int removed = last - first + 1;
    if (runEnd - runStart + inserted - removed < kRunGroups / 2 && lastRun < nRuns - 1) {
        ++lastRun;
        runEnd += m_runs[size_t(lastRun)].groups;
    }
    std::vector<Run> rebuilt;
    RunGroups(runStart, runEnd + inserted - removed, rebuilt);
    if (nRuns == 0) {
        m_runs = std::move(rebuilt);
        return;
    }
    ReplaceEntries(m_runs, firstRun, lastRun, rebuilt);
}

bool ContourIndex::BlockDescribes(const Contour& c, int block, int at) const
{
    const Block& b = m_blocks[size_t(block)];
    const E2& first = c[at];
    const E2& last = c[at + b.count - 1];
    return SamePoint(first.start, b.firstStart) && SamePoint(first.end, b.firstEnd) &&
           SamePoint(last.start, b.lastStart) && SamePoint(last.end, b.lastEnd);
}

bool ContourIndex::Describes(const Contour& c) const
{
    if (m_count != c.GetItemsInContainer())
        return false;
    int at = 0;
    for (int b = 0; b < int(m_blocks.size()); ++b) {
        if (!BlockDescribes(c, b, at))
            return false;
        at += m_blocks[size_t(b)].count;
    }
    return true;
}

bool ContourIndex::Follows(const Contour& c) const
{
    if (m_count != c.GetItemsInContainer())
        return false;
    const int blocks = int(m_blocks.size());
    if (blocks == 0)
        return true;
    if (!BlockDescribes(c, 0, 0) || !BlockDescribes(c, blocks - 1, m_count - m_blocks.back().count))
        return false;
    // The first block of one group, another after every change.
    const int probe = int(m_changes % unsigned(m_groups.size()));
    int group = 0, block = 0, at = 0;
    for (const Run& run : m_runs) {
        if (group + run.groups > probe)
            break;
        group += run.groups;
        block += run.blocks;
        at += run.elements;
    }
    for (int g = group; g < probe; ++g) {
        block += m_groups[size_t(g)].blocks;
        at += m_groups[size_t(g)].elements;
    }
    return BlockDescribes(c, block, at);
}

void ContourIndex::Sync(const Contour& c)
{
    if (Follows(c))
        return;
    m_blocks.clear();
    m_groups.clear();
    m_runs.clear();
    m_count = c.GetItemsInContainer();
    Build(c, 0, m_count, m_blocks);
    GroupBlocks(0, int(m_blocks.size()), m_groups);
    RunGroups(0, int(m_groups.size()), m_runs);
    ++m_changes;
    Log(-1, 0);
}

void ContourIndex::Invalidate()
{
    m_blocks.clear();
    m_groups.clear();
    m_runs.clear();
    m_count = -1;
    Log(-1, 0);
}

void ContourIndex::Log(int first, int tail)
{
    // Serials are drawn from one counter for every index, so a serial taken from one contour
    // never names a state of another (a copy of a model shares its history up to the copy, which
    // is the same contour up to there).
    static std::atomic<uint64_t> serials{0};
    m_serial = ++serials;
    m_log[m_logNext] = Change{m_serial, first, tail};
    m_logNext = (m_logNext + 1) % kLogChanges;
}

bool ContourIndex::ChangedSince(uint64_t since, int& head, int& tail) const
{
    head = tail = m_count;
    if (since == 0 || m_count < 0)
        return false;
    if (since == m_serial) {
        tail = 0;
        return true;
    }
    // The changes after `since`, newest first, back to `since` itself.
    for (size_t k = 1; k <= kLogChanges; ++k) {
        const Change& c = m_log[(m_logNext + kLogChanges - k) % kLogChanges];
        if (c.serial == since)
            return true;
        if (c.serial < since || c.first < 0)
            return false;  // not this contour's, or a rebuild since
        // The elements kept by every change since are kept by all of them together.
        head = std::min(head, c.first);
        tail = std::min(tail, c.tail);
    }
    return false;
}

template <class Meets>
void ContourIndex::Visit(const Contour& c, Meets meets, std::vector<int>& out) const
{
    int group = 0, block = 0, at = 0;
    for (const Run& run : m_runs) {
        if (!meets(run.box)) {
            group += run.groups;
            block += run.blocks;
            at += run.elements;
            continue;
        }
        for (int g = group; g < group + run.groups; ++g) {
            const Group& grp = m_groups[size_t(g)];
            if (!meets(grp.box)) {
                block += grp.blocks;
                at += grp.elements;
                continue;
            }
            for (int b = block; b < block + grp.blocks; ++b) {
                const Block& blk = m_blocks[size_t(b)];
                if (meets(blk.box)) {
                    for (int i = at; i < at + blk.count; ++i) {
                        if (meets(c[i]))
                            out.push_back(i);
                    }
                }
                at += blk.count;
            }
            block += grp.blocks;
        }
        group += run.groups;
    }
}

void ContourIndex::Query(const Contour& c, const Box2& box, std::vector<int>& out) const
{
    struct Meets {
        const Box2& box;
        bool operator()(const Box2& b) const { return b.Meets(box); }
        bool operator()(const E2& e) const { return ElementBox(e).Meets(box); }
    };
    Visit(c, Meets{box}, out);
}

void ContourIndex::Query(const Contour& c, const ConvexArea& area, std::vector<int>& out) const
{
    struct Meets {
        const ConvexArea& area;
        bool operator()(const Box2& b) const { return !area.Apart(b); }
        bool operator()(const E2& e) const { return !area.Apart(e); }
    };
    Visit(c, Meets{area}, out);
}

void ContourIndex::Splice(const Contour& c, int first, int removed, int inserted)
{
    // The blocks holding the replaced elements (or the insertion point) are built anew from the
    // contour as it is now, together with a following block when they became small.
    int firstBlock = 0, blockStart = 0;
    const int nBlocks = int(m_blocks.size());
    // Whole runs before the first element first, then groups, then blocks.
    size_t g = 0;
    for (size_t r = 0; r + 1 < m_runs.size() && blockStart + m_runs[r].elements <= first; ++r) {
        blockStart += m_runs[r].elements;
        firstBlock += m_runs[r].blocks;
        g += size_t(m_runs[r].groups);
    }
    for (; g + 1 < m_groups.size() && blockStart + m_groups[g].elements <= first; ++g) {
        blockStart += m_groups[g].elements;
        firstBlock += m_groups[g].blocks;
    }
    while (firstBlock < nBlocks - 1 && blockStart + m_blocks[firstBlock].count <= first) {
        blockStart += m_blocks[firstBlock].count;
        ++firstBlock;
    }
    int lastBlock = firstBlock, blockEnd = blockStart + (nBlocks > 0 ? m_blocks[firstBlock].count : 0);
    while (lastBlock < nBlocks - 1 && blockEnd < first + removed) {
        ++lastBlock;
        blockEnd += m_blocks[lastBlock].count;
    }
    if (blockEnd - blockStart + inserted - removed < kBlockElements / 2 && lastBlock < nBlocks - 1) {
        ++lastBlock;
        blockEnd += m_blocks[lastBlock].count;
    }
    std::vector<Block> rebuilt;
    Build(c, blockStart, blockEnd + inserted - removed, rebuilt);
    m_count = c.GetItemsInContainer();
    ++m_changes;
    Log(first, m_count - first - inserted);
    if (nBlocks == 0) {
        m_blocks = std::move(rebuilt);
        m_groups.clear();
        GroupBlocks(0, int(m_blocks.size()), m_groups);
        m_runs.clear();
        RunGroups(0, int(m_groups.size()), m_runs);
        return;
    }
    ReplaceEntries(m_blocks, firstBlock, lastBlock, rebuilt);

    // The groups that held the replaced blocks are made anew over the blocks now there, together
    // with a following group when they became small.
    const int nGroups = int(m_groups.size());
    int firstGroup = 0, groupStart = 0;
    for (size_t r = 0; r + 1 < m_runs.size() && groupStart + m_runs[r].blocks <= firstBlock; ++r) {
        groupStart += m_runs[r].blocks;
        firstGroup += m_runs[r].groups;
    }
    while (firstGroup < nGroups - 1 && groupStart + m_groups[size_t(firstGroup)].blocks <= firstBlock) {
        groupStart += m_groups[size_t(firstGroup)].blocks;
        ++firstGroup;
    }
    int lastGroup = firstGroup, groupEnd = groupStart + m_groups[size_t(firstGroup)].blocks;
    while (lastGroup < nGroups - 1 && groupEnd <= lastBlock) {
        ++lastGroup;
        groupEnd += m_groups[size_t(lastGroup)].blocks;
    }
    const int blocksNow = groupEnd + int(rebuilt.size()) - (lastBlock - firstBlock + 1);
    if (blocksNow - groupStart < kGroupBlocks / 2 && lastGroup < nGroups - 1) {
        ++lastGroup;
        groupEnd += m_groups[size_t(lastGroup)].blocks;
    }
    std::vector<Group> regrouped;
    GroupBlocks(groupStart, groupEnd + int(rebuilt.size()) - (lastBlock - firstBlock + 1), regrouped);
    ReplaceEntries(m_groups, firstGroup, lastGroup, regrouped);
    SpliceRuns(firstGroup, lastGroup, int(regrouped.size()));
}

}  // namespace sim
