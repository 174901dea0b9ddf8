// Operations on whole contours and the intersection-point lists.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "panel/sim/geometry.h"
#include "panel/sim/stock_report.h"
#include "panel/sim/toolpath.h"

namespace {

using namespace sim;

Contour Polyline(std::initializer_list<Point2> points)
{
    Contour c;
    const Point2* prev = nullptr;
    for (const Point2& p : points) {
        if (prev)
            c.Add(E2(prev->x, prev->y, p.x, p.y));
        prev = &p;
    }
    return c;
}

TEST(SimContour, MergeJoinsCollinearNeighbours)
{
    Contour c = Polyline({{0, 0}, {1, 0}, {2, 0}, {5, 0}, {5, 1}});
    MergeContour(c);
    ASSERT_EQ(c.GetItemsInContainer(), 2);
    EXPECT_EQ(c[0].start, Point2(0, 0));
    EXPECT_EQ(c[0].end, Point2(5, 0));
    EXPECT_EQ(c[1].end, Point2(5, 1));
}

TEST(SimContour, MergeKeepsElementsOfDifferentMoves)
{
    Contour c = Polyline({{0, 0}, {1, 0}, {2, 0}});
    c[1].move = 7;
    MergeContour(c);
    EXPECT_EQ(c.GetItemsInContainer(), 2);
}

TEST(SimContour, MergeJoinsArcsOfOneCircle)
{
    Contour c;
    c.Add(E2::Arc(E2_CCW, {1, 0}, {0, 1}, {0, 0}, 1));
    c.Add(E2::Arc(E2_CCW, {0, 1}, {-1, 0}, {0, 0}, 1));
    c[1].tool = 3;
    c[0].tool = 3;
    MergeContour(c);
    ASSERT_EQ(c.GetItemsInContainer(), 1);
    EXPECT_EQ(c[0].start, Point2(1, 0));
    EXPECT_EQ(c[0].end, Point2(-1, 0));
}

TEST(SimContour, GapsAreBridgedByLines)
{
    Contour c = Polyline({{0, 0}, {1, 0}});
    E2 next(1, 1, 2, 1);
    c.Add(next);
    c[0].move = 5;
    c[0].index = 9;
    CloseContourGaps(c);
    ASSERT_EQ(c.GetItemsInContainer(), 3);
    EXPECT_EQ(c[1].kind, E2_LINE);
    EXPECT_EQ(c[1].start, Point2(1, 0));
    EXPECT_EQ(c[1].end, Point2(1, 1));
    EXPECT_EQ(c[1].move, 5);
    EXPECT_EQ(c[1].index, 9);
    EXPECT_EQ(c[1].mark, 0);
    // A gap within the element tolerance is no gap; the closing pair is not examined.
    Contour tight = Polyline({{0, 0}, {1, 0}});
    tight.Add(E2(1 + 5e-10, 0, 1, 1));
    CloseContourGaps(tight);
    EXPECT_EQ(tight.GetItemsInContainer(), 2);
}

TEST(SimContour, LoopsReturningToAnEarlierEndAreRemoved)
{
    // (0,0)->(2,0)->(3,1)->(2,2)->(2,0)->(4,0): the detour from (2,0) back to (2,0) goes.
    Contour c = Polyline({{0, 0}, {2, 0}, {3, 1}, {2, 2}, {2, 0}, {4, 0}});
    RemoveContourLoops(c);
    ASSERT_EQ(c.GetItemsInContainer(), 2);
    EXPECT_EQ(c[0].end, Point2(2, 0));
    EXPECT_EQ(c[1].start, Point2(2, 0));
    EXPECT_EQ(c[1].end, Point2(4, 0));
    // Two loops one after the other are both found.
    Contour twice = Polyline({{0, 0}, {1, 0}, {1, 1}, {1, 0}, {2, 0}, {2, 1}, {2, 0}, {3, 0}});
    RemoveContourLoops(twice);
    EXPECT_EQ(twice.GetItemsInContainer(), 3);
    // An end within the element tolerance of an earlier one closes a loop too, also where another
    // end lies between the two in x (within the tolerance, but not in y).
    const double e = kElementTolerance;
    Contour near = Polyline({{0, 0}, {5, 0}, {6, 3}, {5 + 0.25 * e, 2}, {1, 1}, {5 + 0.5 * e, 0}, {7, 0}});
    RemoveContourLoops(near);
    ASSERT_EQ(near.GetItemsInContainer(), 2);
    EXPECT_EQ(near[0].end, Point2(5, 0));
    EXPECT_EQ(near[1].end, Point2(7, 0));
    // A closed contour stays as it is.
    Contour square = Polyline({{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}});
    RemoveContourLoops(square);
    EXPECT_EQ(square.GetItemsInContainer(), 4);
}

// A judge apart from the removal: walking the ends in order, an end within the element tolerance
// of an end still kept drops the elements after that one up to itself.
std::vector<int> KeptByWalk(const Contour& c)
{
    std::vector<int> kept;
    for (int i = 0; i < c.GetItemsInContainer(); ++i) {
        const auto back =
            std::find_if(kept.begin(), kept.end(), [&](int k) { return c[k].end.Equals(c[i].end, kElementTolerance); });
        if (back == kept.end())
            kept.push_back(i);
        else
            kept.erase(back + 1, kept.end());
    }
    return kept;
}

// Random chains whose ends return near earlier ones (within the tolerance, exactly at it, just past
// it, in either x order, with other ends between in x), with zero-length elements and ends of no
// numbers: the removal leaves the elements the walk keeps, element for element.
TEST(SimContour, LoopRemovalKeepsWhatAWalkOverTheEndsKeeps)
{
    const double e = kElementTolerance;
    const double offsets[] = {0.0, 0.25 * e, 0.5 * e, e, -e, 1.5 * e, -0.75 * e, 3.0 * e};
    std::mt19937 rng(97u);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    int removed = 0;
    for (int round = 0; round < 400; ++round) {
        std::vector<Point2> points{{unit(rng), unit(rng)}};
        const int n = 2 + int(unit(rng) * (round % 4 == 1 ? 300 : 30));
        for (int k = 0; k < n; ++k) {
            const double kind = unit(rng);
            const Point2 last = points.back();
            if (kind < 0.25 && points.size() > 2) {
                // Back near an earlier point, off by a listed amount in x and/or y.
                const Point2 to = points[size_t(unit(rng) * double(points.size() - 1))];
                const double dx = offsets[int(unit(rng) * 8)], dy = round % 3 == 0 ? offsets[int(unit(rng) * 8)] : 0.0;
                points.emplace_back(to.x + dx, to.y + dy);
            } else if (kind < 0.3) {
                points.push_back(last);  // an element of no length
            } else if (kind < 0.33 + (round % 4 == 1 ? 0.1 : 0.0) && round % 5 < 2) {
                points.emplace_back(std::nan(""), last.y);
            } else {
                points.emplace_back(unit(rng) * 4.0, unit(rng) * 4.0);
            }
        }
        Contour c;
        for (size_t k = 1; k < points.size(); ++k)
            c.Add(E2(points[k - 1].x, points[k - 1].y, points[k].x, points[k].y));
        const Contour before = c;
        const std::vector<int> kept = KeptByWalk(before);
        RemoveContourLoops(c);
        ASSERT_EQ(c.GetItemsInContainer(), int(kept.size())) << "round " << round;
        for (size_t k = 0; k < kept.size(); ++k) {
            const E2& want = before[kept[k]];
            ASSERT_TRUE(std::memcmp(&c[int(k)].start, &want.start, sizeof(Point2)) == 0 &&
                        std::memcmp(&c[int(k)].end, &want.end, sizeof(Point2)) == 0)
                << "round " << round << " element " << k;
        }
        removed += before.GetItemsInContainer() - c.GetItemsInContainer();
    }
    EXPECT_GT(removed, 100);
    // An end exactly the tolerance away in x (no rounding in the difference) still closes a loop.
    Contour atTolerance = Polyline({{-1, 0}, {0, 0}, {0.5, 1}, {e, 0}, {1, 0}});
    RemoveContourLoops(atTolerance);
    EXPECT_EQ(atTolerance.GetItemsInContainer(), 2);
}

TEST(SimContour, TranslateMovesEveryElement)
{
    Contour c = Polyline({{0, 0}, {1, 0}});
    c.Add(E2::Arc(E2_CCW, {1, 0}, {0, 1}, {0, 0}, 1));
    TranslateContour(c, 1, 2);
    EXPECT_EQ(c[0].start, Point2(1, 2));
    EXPECT_EQ(c[1].Centre(), Point2(1, 2));
    EXPECT_EQ(c[1].end, Point2(1, 3));
}

TEST(SimContour, IntersectPointsAreKeptOnce)
{
    IntersectList list;
    IntersectPoint2 ip;
    ip.point = {1, 1};
    EXPECT_EQ(AddIntersectPoint(list, ip), 0);
    ip.point = {1 + 5e-11, 1};
    EXPECT_EQ(AddIntersectPoint(list, ip), 0);
    ip.point = {1 + 5e-10, 1};
    EXPECT_EQ(AddIntersectPoint(list, ip), 0);
    EXPECT_EQ(list.GetItemsInContainer(), 2);
}

TEST(SimContour, SortedAddIsStableAndDropsEarlierDuplicates)
{
    SortedIntersectList sorted(4, 1);
    const int orders[] = {2, 0, 1, 0};
    for (int i = 0; i < 4; ++i) {
        IntersectPoint2 ip;
        ip.point = {double(i), 0};
        ip.order = orders[i];
        ip.toolElement = i;
        ASSERT_EQ(SortedAdd(sorted, ip), 0);
    }
    ASSERT_EQ(sorted.GetItemsInContainer(), 4);
    const int expectedTool[] = {1, 3, 2, 0};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(sorted[i].toolElement, expectedTool[i]) << i;
    // The same point again is dropped when met before its place, kept when it would go before it.
    IntersectPoint2 again;
    again.point = {1, 0};  // held with order 0
    again.order = 1;
    EXPECT_EQ(SortedAdd(sorted, again), 0);
    EXPECT_EQ(sorted.GetItemsInContainer(), 4);
    again.point = {0, 0};  // held with order 2
    again.order = 0;
    EXPECT_EQ(SortedAdd(sorted, again), 0);
    EXPECT_EQ(sorted.GetItemsInContainer(), 5);
}

TEST(SimRecords, NewRecordsCarryTheirDefaults)
{
    const TURNMOVE move;
    EXPECT_EQ(move.kind, -1);
    for (double v : {move.X, move.Z, move.feed, move.centreX, move.centreZ})
        EXPECT_EQ(v, kNoValue);
    TURNMOVE copy;
    TURNMOVE source;
    source.kind = 33 | TURNMOVE_THREAD_BIT;
    source.X = 1;
    source.Z = 2;
    source.feed = 3;
    source.centreX = 4;
    source.centreZ = 5;
    copy = source;
    EXPECT_EQ(copy.kind, source.kind);
    EXPECT_EQ(copy.centreZ, 5);
    const ROUGHNESS r;
    EXPECT_EQ(r.a, -1);
    EXPECT_EQ(r.b, 0);
    EXPECT_EQ(r.c, 0.0);
    EXPECT_EQ(r.d, 0);
}

// A closed stock is listed from its chuck face, the element that starts nearest the chuck (the
// smallest Z, within the element tolerance) and there farthest from the axis, whichever element the
// contour holds first: one stock reads alike whatever order its cuts left it in (a paced run cuts
// in other pieces than a fast one, a part-off begins the piece at the axis).
TEST(StockReport, AStockIsListedFromItsChuckFaceWhicheverElementComesFirst)
{
    // A bar of radius 20 from Z 0 to 80 with a chamfer at its face; the axis starts a hair nearer
    // the chuck than the chuck face does.
    const E2 bar[] = {E2(0, 20, 0, 0), E2(-1e-12, 0, 80, 0), E2(80, 0, 80, 19), E2(80, 19, 79, 20),
                      E2(79, 20, 0, 20)};
    const std::string listed = "1 0.0000 20.0000 0.0000 0.0000\n1 0.0000 0.0000 80.0000 0.0000\n"
                               "1 80.0000 0.0000 80.0000 19.0000\n1 80.0000 19.0000 79.0000 20.0000\n"
                               "1 79.0000 20.0000 0.0000 20.0000\n";
    const int count = int(std::size(bar));
    for (int first = 0; first < count; ++first) {
        Contour c;
        for (int i = 0; i < count; ++i)
            c.Add(bar[(first + i) % count]);
        EXPECT_EQ(StockText(c), listed) << "held from element " << first;
    }
}

TEST(StockReport, NumbersOfAnySizePrintInFull)
{
    Contour c;
    c.Add(E2(0, 1e300, -0.0, -1e-9));
    c.Add(E2(1e30, NAN, INFINITY, 2.5));
    const std::string text = StockText(c);
    const std::string huge = "1" + std::string(300, '0') + ".0000";
    // 1e300 prints as the double nearest to it, digit for digit.
    const size_t first = text.find(' ', 2);
    ASSERT_NE(first, std::string::npos);
    EXPECT_EQ(text.substr(0, 2), "1 ");
    EXPECT_EQ(text.find(huge.substr(0, 17)), first + 1) << text;
    const size_t lineEnd = text.find('\n');
    EXPECT_EQ(text.substr(lineEnd - 14, 15), " 0.0000 0.0000\n");  // -0 and -1e-9 read as zero
    EXPECT_EQ(text.substr(lineEnd + 1), "1 1000000000000000019884624838656.0000 nan inf 2.5000\n");
}

}  // namespace
