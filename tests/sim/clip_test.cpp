// Swept areas and contour clipping: the quadrilateral of a moving edge, notches, parting off,
// touching areas and stocks that begin inside the removal area.
#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <limits>
#include <numbers>
#include <vector>

#include "panel/sim/clip.h"
#include "panel/sim/workpiece.h"

namespace {

using namespace sim;

Contour Closed(std::initializer_list<Point2> points)
{
    Contour c;
    const std::vector<Point2> p(points);
    for (size_t i = 0; i < p.size(); ++i) {
        const Point2& q = p[(i + 1) % p.size()];
        c.Add(E2(p[i].x, p[i].y, q.x, q.y));
    }
    return c;
}

std::vector<Point2> Vertices(const Contour& c)
{
    std::vector<Point2> v;
    for (const E2& e : c)
        v.push_back(e.start);
    return v;
}

void ExpectChained(const Contour& c)
{
    const int n = c.GetItemsInContainer();
    for (int i = 0; i < n; ++i)
        EXPECT_TRUE(c[i].end.Equals(c[(i + 1) % n].start, kElementTolerance)) << "gap after element " << i;
}

void ExpectVertices(const Contour& c, std::initializer_list<Point2> expected)
{
    const std::vector<Point2> got = Vertices(c);
    ASSERT_EQ(got.size(), expected.size());
    size_t i = 0;
    for (const Point2& p : expected) {
        EXPECT_TRUE(got[i].Equals(p, 1e-9)) << "vertex " << i << ": " << got[i].x << "," << got[i].y;
        ++i;
    }
    ExpectChained(c);
}

TEST(SimSweep, EdgeSweepsItsQuadrilateral)
{
    Contour out;
    ASSERT_EQ(SweepEdge(5, 0, {0, 0}, {0, 10}, out, nullptr, nullptr, 0, 0, 7), 1);
    ExpectVertices(out, {{0, 10}, {0, 0}, {5, 0}, {5, 10}});
    EXPECT_EQ(out[1].move, 7);

    struct Case {
        double dx, dy;
        Point2 a, b;
        std::initializer_list<Point2> corners;
    } cases[] = {
        {-5, 1, {0, 0}, {0, 10}, {{0, 0}, {0, 10}, {-5, 11}, {-5, 1}}},
        {1, 4, {3, 2}, {0, 2}, {{0, 2}, {3, 2}, {4, 6}, {1, 6}}},
        {1, -4, {0, 2}, {3, 2}, {{3, 2}, {0, 2}, {1, -2}, {4, -2}}},
        {3, 0, {0, 0}, {1, 2}, {{1, 2}, {0, 0}, {3, 0}, {4, 2}}},
        {-3, 0, {0, 0}, {1, 2}, {{0, 0}, {1, 2}, {-2, 2}, {-3, 0}}},
    };
    int i = 0;
    for (const Case& c : cases) {
        Contour quad;
        ASSERT_EQ(SweepEdge(c.dx, c.dy, c.a, c.b, quad, nullptr, nullptr, 0, 0, 0), 1) << "case " << i;
        ExpectVertices(quad, c.corners);
        ++i;
    }
}

TEST(SimSweep, EdgesMovingAlongThemselvesSweepNothing)
{
    Contour out;
    EXPECT_EQ(SweepEdge(4, 0, {0, 0}, {2, 0}, out, nullptr, nullptr, 0, 0, 0), 0);  // horizontal
    EXPECT_EQ(SweepEdge(0, 4, {0, 0}, {0, 2}, out, nullptr, nullptr, 0, 0, 0), 0);  // vertical
    EXPECT_EQ(SweepEdge(2, 2, {0, 0}, {1, 1}, out, nullptr, nullptr, 0, 0, 0), 0);  // slanted
    EXPECT_EQ(SweepEdge(3, 0, {1, 1}, {1, 1}, out, nullptr, nullptr, 0, 0, 0), 0);  // a point
    EXPECT_EQ(out.GetItemsInContainer(), 0);
}

TEST(SimSweep, EdgeAndPathLinesCarryTheirOwnData)
{
    const double path[4] = {1, 2, 3, 2.0};
    const double edge[4] = {5, 6, 7, 4.0};
    Contour out;
    ASSERT_EQ(SweepEdge(5, 0, {0, 0}, {0, 10}, out, path, edge, 1, 1, 3), 1);
    EXPECT_EQ(out[0].origin, 1);
    EXPECT_EQ(out[0].data[0], 5);
    EXPECT_EQ(out[1].data[3], 2.0);
    EXPECT_EQ(out[2].data[2], 7);
    Contour plain;
    ASSERT_EQ(SweepEdge(5, 0, {0, 0}, {0, 10}, plain, path, edge, 0, 0, 3), 1);
    EXPECT_EQ(plain[1].data[0], 0.0);  // origin 0 keeps zeros
}

TEST(SimClip, AreaApartFromTheStockLeavesItAsItIs)
{
    Contour A = Closed({{0, 0}, {100, 0}, {100, 20}, {0, 20}});
    Contour B = Closed({{120, 30}, {120, 25}, {130, 25}, {130, 30}});
    Contour C;
    EXPECT_EQ(ClipContour(A, B, C, -1), CLIP_DONE);
    ExpectVertices(A, {{0, 0}, {100, 0}, {100, 20}, {0, 20}});
    EXPECT_EQ(C.GetItemsInContainer(), 0);
}

TEST(SimClip, AreaTouchingAtOnePointOnlySplitsThere)
{
    Contour A = Closed({{0, 0}, {100, 0}, {100, 20}, {0, 20}});
    Contour B = Closed({{50, 20}, {60, 30}, {40, 30}});
    Contour C;
    EXPECT_EQ(ClipContour(A, B, C, -1), CLIP_DONE);
    ExpectVertices(A, {{0, 0}, {100, 0}, {100, 20}, {50, 20}, {0, 20}});
    for (const E2& e : A)
        EXPECT_EQ(e.mark, 0);
}

TEST(SimClip, NotchIsFormedByReversedPiecesOfTheArea)
{
    Contour A = Closed({{0, 0}, {100, 0}, {100, 20}, {0, 20}});
    Contour B = Closed({{40, 25}, {40, 10}, {50, 10}, {50, 25}});
    Contour C;
    ASSERT_EQ(ClipContour(A, B, C, 5), CLIP_DONE);
    ExpectVertices(A, {{0, 0}, {100, 0}, {100, 20}, {50, 20}, {50, 10}, {40, 10}, {40, 20}, {0, 20}});
    EXPECT_EQ(A[4].index, 5);  // the notch's floor comes from the area
    EXPECT_EQ(A[0].index, -1);
    EXPECT_EQ(C.GetItemsInContainer(), 0);
}

TEST(SimClip, CutDownToTheAxisPartsOffThePieceBeyond)
{
    Contour A = Closed({{0, 0}, {100, 0}, {100, 20}, {0, 20}});
    Contour B = Closed({{40, 25}, {40, -5}, {50, -5}, {50, 25}});
    Contour C;
    ASSERT_EQ(ClipContour(A, B, C, -1), CLIP_DONE);
    ExpectVertices(A, {{0, 0}, {40, 0}, {40, 20}, {0, 20}});
    ASSERT_EQ(C.GetItemsInContainer(), 4);
    ExpectVertices(C, {{50, 0}, {100, 0}, {100, 20}, {50, 20}});
}

TEST(SimClip, SeparatedRingAboveTheAxisIsDropped)
{
    Contour A = Closed({{0, 5}, {100, 5}, {100, 20}, {0, 20}});  // a tube with a bore of radius 5
    Contour B = Closed({{40, 25}, {40, -5}, {50, -5}, {50, 25}});
    Contour C;
    ASSERT_EQ(ClipContour(A, B, C, -1), CLIP_DONE);
    ExpectVertices(A, {{0, 5}, {40, 5}, {40, 20}, {0, 20}});
    EXPECT_EQ(C.GetItemsInContainer(), 0);
}

TEST(SimClip, SeparatedPieceOfThreeElementsIsDropped)
{
    Contour A = Closed({{0, 0}, {100, 0}, {100, 20}, {0, 20}});
    Contour B = Closed({{70, 40}, {70, -10}, {130, -10}});  // cuts off the corner beyond a slant
    // B runs (70,40) -> (70,-10) -> (130,-10): counter-clockwise, inside on the left.
    Contour C;
    ASSERT_EQ(ClipContour(A, B, C, -1), CLIP_DONE);
    ExpectVertices(A, {{0, 0}, {70, 0}, {70, 20}, {0, 20}});
    EXPECT_EQ(C.GetItemsInContainer(), 0);
}

TEST(SimClip, StockStartingInsideTheAreaIsCutFromAVertexOutside)
{
    // The stock's first point (45, 20) lies in the removal area.
    Contour A = Closed({{45, 20}, {0, 20}, {0, 0}, {100, 0}, {100, 20}});
    Contour B = Closed({{40, 25}, {40, 10}, {50, 10}, {50, 25}});
    Contour C;
    ASSERT_EQ(ClipContour(A, B, C, -1), CLIP_DONE);
    ExpectChained(A);
    const std::vector<Point2> v = Vertices(A);
    ASSERT_EQ(v.size(), 8u);
    double area = 0;
    for (size_t i = 0; i < v.size(); ++i) {
        const Point2& p = v[i];
        const Point2& q = v[(i + 1) % v.size()];
        area += p.x * q.y - q.x * p.y;
    }
    EXPECT_NEAR(area / 2, 2000 - 100, 1e-9);
}

TEST(SimClip, StockInsideTheAreaIsInconsistentAndLeftAlone)
{
    Contour A = Closed({{0, 0}, {10, 0}, {10, 5}, {0, 5}});
    Contour B = Closed({{-1, -1}, {11, -1}, {11, 5}, {-1, 5}});  // shares the top edge
    Contour C;
    const int r = ClipContour(A, B, C, -1);
    EXPECT_TRUE(r == CLIP_DONE || r == CLIP_INCONSISTENT);
    ExpectChained(A);
    if (r == CLIP_INCONSISTENT)
        ExpectVertices(A, {{0, 0}, {10, 0}, {10, 5}, {0, 5}});
}

// Coordinates of 1e76 and more (a fuzzer's find): every piece split off crossed again a little
// further on, and the clip ran for minutes. It now gives up as inconsistent with the stock as it was.
TEST(SimClip, CoordinatesBeyondTheTolerancesEndAsInconsistent)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    Contour A = Closed({{-2.8187612905520542e+76, -3.533694219227087e+72},
                        {-2.8776028192062518e+76, -5.486159707780359e+303},
                        {7.3036229775097636e-40, -2.8044776963222186e+76},
                        {-2.877774009475599e+76, 7.3036229885649475e-40},
                        {nan, -3.5798629898092875e+250},
                        {4.617472941891e-311, 7.291122023629691e-304}});
    const Contour original(A);
    Contour B = Closed({{251.48145249310662, -1.996022137778517e-309},
                        {-2.8774873366999198e+76, -2.8777739825156522e+76},
                        {-2.8775742750678436e+76, -6.874896962017464e-223},
                        {-3.478784398702992e+250, nan}});
    Contour C;
    EXPECT_EQ(ClipContour(A, B, C, -1), CLIP_INCONSISTENT);
    ASSERT_EQ(A.GetItemsInContainer(), original.GetItemsInContainer());
    const auto same = [](double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); };
    for (int i = 0; i < A.GetItemsInContainer(); ++i) {
        EXPECT_TRUE(same(A[i].start.x, original[i].start.x) && same(A[i].start.y, original[i].start.y) &&
                    same(A[i].end.x, original[i].end.x) && same(A[i].end.y, original[i].end.y))
            << "element " << i;
    }
    EXPECT_EQ(C.GetItemsInContainer(), 0);
}

// A bar as the simulator builds it (left face first, then the axis and the right face) with an
// outer surface of 200 short lines, so that its index holds several blocks.
Contour WavyBar()
{
    Contour c;
    c.Add(E2(0, 25, 0, 0));
    c.Add(E2(0, 0, 100, 0));
    c.Add(E2(100, 0, 100, 20));
    Point2 at{100, 20};
    for (int i = 1; i <= 200; ++i) {
        const double z = 100 - 0.5 * i;
        const Point2 next{z, i == 200 ? 25.0 : 20 + 5 * (1 - z / 100) + 0.5 * std::sin(z)};
        c.Add(E2(at.x, at.y, next.x, next.y));
        at = next;
    }
    return c;
}

// The indexed clip splices back only the stretch near the area, going round the contour's closing
// point when that is shorter, and leaves the rest to the whole clip where the result depends on where
// the contour begins; every way must leave what the whole clip leaves.
TEST(SimClip, IndexedClipLeavesWhatTheWholeClipLeaves)
{
    const struct {
        const char* what;
        Contour area;
        bool cuts;
    } cases[] = {
        {"a notch in the middle", Closed({{50, 10}, {52, 10}, {52, 30}, {50, 30}}), true},
        {"a notch over the closing point", Closed({{0.2, 20}, {3, 20}, {3, 30}, {0.2, 30}}), true},
        {"an edge on the line through the first point", Closed({{40, 15}, {45, 15}, {45, 25}, {40, 25}}), true},
        {"parting off across the axis", Closed({{30, -1}, {33, -1}, {33, 40}, {30, 40}}), true},
        {"an area away from the stock", Closed({{200, 0}, {210, 0}, {210, 10}, {200, 10}}), false},
    };
    for (const auto& c : cases) {
        Contour whole = WavyBar(), local = WavyBar();
        Contour wholeArea(c.area), localArea(c.area), wholeParted, localParted;
        ContourIndex index;
        index.Sync(local);
        const unsigned changes = index.Changes();
        ASSERT_EQ(ClipContour(whole, wholeArea, wholeParted, -1), CLIP_DONE) << c.what;
        MergeContour(whole);
        ASSERT_EQ(ClipContour(local, localArea, localParted, -1, index), CLIP_DONE) << c.what;
        ASSERT_EQ(local.GetItemsInContainer(), whole.GetItemsInContainer()) << c.what;
        for (int i = 0; i < whole.GetItemsInContainer(); ++i)
            EXPECT_FALSE(ElementsDiffer(local[i], whole[i])) << c.what << ": element " << i;
        EXPECT_EQ(Vertices(localParted).size(), Vertices(wholeParted).size()) << c.what;
        EXPECT_TRUE(index.Describes(local)) << c.what;
        EXPECT_EQ(index.Changes() != changes, c.cuts) << c.what;
        ExpectChained(local);
    }
}

// A stock replaced by another of as many elements (a new bar after a parted-off piece) must not be
// clipped through the index of the old one.
TEST(SimClip, IndexOfAReplacedStockIsBuiltAnew)
{
    Contour stock = Closed({{57, 0}, {57, 25}, {0, 25}, {0, 0}});
    ContourIndex index;
    index.Sync(stock);
    stock = Closed({{0, 25}, {0, 0}, {100, 0}, {100, 25}});
    EXPECT_FALSE(index.Describes(stock));
    Contour area = Closed({{70, 15}, {101, 15}, {101, 30}, {70, 30}});
    Contour parted;
    ASSERT_EQ(ClipContour(stock, area, parted, -1, index), CLIP_DONE);
    ExpectVertices(stock, {{0, 25}, {0, 0}, {100, 0}, {100, 15}, {70, 15}, {70, 25}});
}

}  // namespace

// A bar whose top is a run of equal short lines, cut by a round area of many edges (a nose swept)
// whose edges cross that run within its lines, not at their ends: each crossing lies on a line
// that begins left of the crossing edge's reach, which the clip must still pair with it. Judged by
// the area: the bar's less the part of the area below its top, worked out here by cutting the
// area's polygon at the top.
TEST(SimClip, AreaOfManyEdgesCutsARunOfShortLinesWhereverItsEdgesCrossThem)
{
    constexpr double kTop = 25.0, kLength = 100.0;
    constexpr double kAreaAgreement = 1e-9;
    auto shoelace = [](const std::vector<Point2>& p) {
        double twice = 0.0;
        for (size_t i = 0; i < p.size(); ++i)
            twice += p[i].x * p[(i + 1) % p.size()].y - p[(i + 1) % p.size()].x * p[i].y;
        return 0.5 * twice;
    };
    for (const int corners : {12, 24, 40}) {
        for (const double centre : {-40.5, -40.37, -13.91, -77.03}) {
            for (const bool indexed : {false, true}) {
                Contour bar;
                bar.Add(E2(-kLength, 0.0, 0.0, 0.0));
                bar.Add(E2(0.0, 0.0, 0.0, kTop));
                for (int i = 0; i < int(kLength); ++i)
                    bar.Add(E2(-double(i), kTop, -double(i + 1), kTop));
                bar.Add(E2(-kLength, kTop, -kLength, 0.0));
                std::vector<Point2> polygon;
                for (int k = 0; k < corners; ++k) {
                    const double a = 2.0 * std::numbers::pi * (k + 0.3) / corners;
                    polygon.push_back({centre + 1.3 * std::cos(a), kTop + 0.4 + 1.3 * std::sin(a)});
                }
                Contour area;
                for (size_t k = 0; k < polygon.size(); ++k) {
                    const Point2& to = polygon[(k + 1) % polygon.size()];
                    area.Add(E2(polygon[k].x, polygon[k].y, to.x, to.y, ORIGIN_CHORD));
                }
                // The polygon below the top: each edge's part there, with the crossings.
                std::vector<Point2> below;
                for (size_t k = 0; k < polygon.size(); ++k) {
                    const Point2 &p = polygon[k], &q = polygon[(k + 1) % polygon.size()];
                    if (p.y <= kTop)
                        below.push_back(p);
                    if ((p.y < kTop) != (q.y < kTop))
                        below.push_back({p.x + (q.x - p.x) * (kTop - p.y) / (q.y - p.y), kTop});
                }
                const double expected = kLength * kTop - shoelace(below);
                Contour cutOff;
                ContourIndex index;
                const int result = indexed ? ClipContour(bar, area, cutOff, 1, index) : ClipContour(bar, area, cutOff, 1);
                ASSERT_EQ(result, CLIP_DONE);
                ExpectChained(bar);
                EXPECT_NEAR(shoelace(Vertices(bar)), expected, kAreaAgreement)
                    << corners << " corners round " << centre << (indexed ? ", indexed" : "");
            }
        }
    }
}
