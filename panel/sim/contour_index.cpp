// The block index over a contour's elements: blocks of consecutive elements with their bounding box,
// rebuilt where a clip spliced the contour.
#include "panel/sim/contour_index.h"

#include <algorithm>

namespace sim {
namespace {

bool SamePoint(const Point2& a, const Point2& b)
{
    return a.x == b.x && a.y == b.y;  // exact: any change of the contour shows
}

}  // namespace

void Box2::Add(const Point2& p)
{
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
    Box2 box;
    for (const E2& e : c)
        box.Add(ElementBox(e));
    return box;
}

void ContourIndex::Build(const Contour& c, int from, int to, std::vector<Block>& out) const
{
    // Near-equal blocks of at most kBlockElements, so that repeated splices do not leave slivers.
    const int length = to - from;
    if (length <= 0)
        return;
    const int blocks = (length + kBlockElements - 1) / kBlockElements;
    int at = from;
    for (int b = 0; b < blocks; ++b) {
        const int count = length / blocks + (b < length % blocks ? 1 : 0);
        Block block;
        block.count = count;
        for (int i = at; i < at + count; ++i) {
            const E2& e = c[i];
            block.box.Add(ElementBox(e));
        }
        block.firstStart = c[at].start;
        block.lastEnd = c[at + count - 1].end;
        out.push_back(block);
        at += count;
    }
}

bool ContourIndex::Describes(const Contour& c) const
{
    if (m_count != c.GetItemsInContainer())
        return false;
    int at = 0;
    for (const Block& block : m_blocks) {
        if (!SamePoint(c[at].start, block.firstStart) || !SamePoint(c[at + block.count - 1].end, block.lastEnd))
            return false;
        at += block.count;
    }
    return true;
}

void ContourIndex::Sync(const Contour& c)
{
    if (Describes(c))
        return;
    m_blocks.clear();
    m_count = c.GetItemsInContainer();
    Build(c, 0, m_count, m_blocks);
    ++m_changes;
}

void ContourIndex::Query(const Contour& c, const Box2& box, std::vector<int>& out) const
{
    int at = 0;
    for (const Block& block : m_blocks) {
        if (block.box.Meets(box)) {
            for (int i = at; i < at + block.count; ++i) {
                if (ElementBox(c[i]).Meets(box))
                    out.push_back(i);
            }
        }
        at += block.count;
    }
}

void ContourIndex::Splice(const Contour& c, int first, int removed, int inserted)
{
    // The blocks holding the replaced elements (or the insertion point) are built anew from the
    // contour as it is now, together with a following block when they became small.
    int firstBlock = 0, blockStart = 0;
    const int nBlocks = int(m_blocks.size());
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
    if (nBlocks == 0) {
        m_blocks = std::move(rebuilt);
    } else {
        m_blocks.erase(m_blocks.begin() + firstBlock, m_blocks.begin() + lastBlock + 1);
        m_blocks.insert(m_blocks.begin() + firstBlock, rebuilt.begin(), rebuilt.end());
    }
    m_count = c.GetItemsInContainer();
    ++m_changes;
}

}  // namespace sim
