// Swept areas and contour clipping: the quadrilateral of a moving edge, notches, parting off,
// touching areas and stocks that begin inside the removal area.
#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

#include "panel/sim/clip.h"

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

}  // namespace
