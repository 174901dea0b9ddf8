// Operations on whole contours of the lathe simulator (a point's place, moving, merging, closing
// gaps, removing loops) and the intersection-point lists that contour clipping keeps.
#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "panel/sim/geometry.h"

namespace sim {

bool WithinContour(const Contour& contour, const Point2& p)
{
    bool inside = false;
    for (const E2& e : contour) {
        if (ElementCrossesRayFrom(p, e))
            inside = !inside;
    }
    return inside;
}

double ContourDistance(const Contour& contour, const Point2& p)
{
    double distance = std::numeric_limits<double>::infinity();
    for (const E2& e : contour)
        distance = std::min(distance, ElementDistance(p, e));
    return distance;
}

void TranslateContour(Contour& contour, double dx, double dy)
{
    for (E2& e : contour)
        e.Translate(dx, dy);
}

int MergeContour(Contour& contour)
{
    int i = 1;
    while (i < contour.GetItemsInContainer()) {
        if (SameCarrier(contour[i - 1], contour[i])) {
            // The later element takes over the earlier one's start and is compared with the next.
            contour[i].start = contour[i - 1].start;
            contour.RemoveAt(i - 1);
        } else {
            ++i;
        }
    }
    return 0;
}

int CloseContourGaps(Contour& contour)
{
    for (int i = 1; i < contour.GetItemsInContainer(); ++i) {
        const E2& before = contour[i - 1];
        const E2& after = contour[i];
        if (std::fabs(after.start.x - before.end.x) <= kElementTolerance &&
            std::fabs(after.start.y - before.end.y) <= kElementTolerance)
            continue;
        E2 bridge(before.end.x, before.end.y, after.start.x, after.start.y, before.origin);
        bridge.side = before.side;
        bridge.tool = before.tool;
        bridge.move = before.move;
        bridge.index = before.index;
        if (contour.InsertAt(i, bridge) != 0)
            return -1;
        ++i;  // the bridge closes this gap; go on after it
    }
    return 0;
}

int RemoveContourLoops(Contour& contour)
{
    const int count = contour.GetItemsInContainer();
    if (count < 2)
        return 0;
    // A loop needs two ends within the tolerance of each other; most contours have none, which a
    // sweep over the ends by x tells at the cost of a sort, not of the scan below (each end against
    // every end before it). An end of no numbers equals no other.
    thread_local std::vector<Point2> ends;
    ends.clear();
    for (const E2& e : contour) {
        if (!std::isnan(e.end.x) && !std::isnan(e.end.y))
            ends.push_back(e.end);
    }
    std::sort(ends.begin(), ends.end(), [](const Point2& a, const Point2& b) { return a.x < b.x; });
    bool near = false;
    for (size_t a = 0; a < ends.size() && !near; ++a) {
        for (size_t b = a + 1; b < ends.size() && ends[b].x - ends[a].x <= kElementTolerance && !near; ++b)
            near = ends[a].Equals(ends[b], kElementTolerance);
    }
    if (!near)
        return 0;
    // visited[j] is the end of contour element j: both shrink together when a loop goes.
    PointList visited(count, count);
    for (int i = 0; i < contour.GetItemsInContainer();) {
        const Point2 end = contour[i].end;
        int found = -1;
        for (int j = 0; j < visited.GetItemsInContainer(); ++j) {
            if (visited[j].Equals(end, kElementTolerance)) {
                found = j;
                break;
            }
        }
        if (found < 0) {
            if (visited.Add(end) != 0)
                return 0;  // without the list no further loops can be found; what is left is a chain
            ++i;
            continue;
        }
        // Elements found+1 .. i return to where element `found` ended: a closed sub-loop.
        contour.RemoveRange(found + 1, i);
        visited.RemoveRange(found + 1, i);
        i = found + 1;
    }
    return 0;
}

int AddIntersectPoint(IntersectList& list, const IntersectPoint2& ip)
{
    for (const IntersectPoint2& held : list) {
        if (held.point == ip.point)
            return 0;
    }
    return list.Add(ip);
}

int SortedAdd(SortedIntersectList& sorted, const IntersectPoint2& ip)
{
    const int count = sorted.GetItemsInContainer();
    for (int i = 0; i < count && sorted[i].order <= ip.order; ++i) {
        if (sorted[i].point == ip.point)
            return 0;
    }
    return sorted.Add(ip);
}

}  // namespace sim
