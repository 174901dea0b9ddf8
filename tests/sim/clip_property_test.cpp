// Randomized check of contour clipping against an independent polygon library: rectangles, swept
// parallelograms and convex quadrilaterals cut from random simple (star-shaped) stocks. The stock
// left over must be a simple closed contour whose area matches one piece of the library's
// difference, and a parted-off piece another.
#include <gtest/gtest.h>

// Without this the library rescales coordinates to an integer grid, which moves its own crossing
// points by about 1e-6 of the drawing's size.
#define BOOST_GEOMETRY_NO_ROBUSTNESS
#include <boost/geometry.hpp>
#include <boost/geometry/geometries/multi_polygon.hpp>
#include <boost/geometry/geometries/point_xy.hpp>
#include <boost/geometry/geometries/polygon.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "panel/sim/clip.h"
#include "panel/sim/workpiece.h"
#include "tests/sim/contour_checks.h"

namespace {

namespace bg = boost::geometry;
using BPoint = bg::model::d2::point_xy<double>;
using BPolygon = bg::model::polygon<BPoint, false>;  // counter-clockwise
using BMulti = bg::model::multi_polygon<BPolygon>;

using namespace sim;
using simtest::Chained;
using simtest::SignedArea;

Contour FromPoints(const std::vector<Point2>& p)
{
    Contour c;
    for (size_t i = 0; i < p.size(); ++i) {
        const Point2& q = p[(i + 1) % p.size()];
        c.Add(E2(p[i].x, p[i].y, q.x, q.y));
    }
    return c;
}

BPolygon ToPolygon(const Contour& c)
{
    BPolygon poly;
    for (const E2& e : c)
        bg::append(poly.outer(), BPoint(e.start.x, e.start.y));
    if (c.GetItemsInContainer() > 0)
        bg::append(poly.outer(), BPoint(c[0].start.x, c[0].start.y));
    return poly;
}

class ClipCases {
public:
    explicit ClipCases(unsigned seed) : m_rng(seed) {}

    double Uniform(double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(m_rng); }
    int Int(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(m_rng); }

    // A star-shaped polygon around (50, 15), counter-clockwise, with 4 to 24 vertices (or as asked).
    std::vector<Point2> Stock(int fewest = 4, int most = 24)
    {
        const int n = Int(fewest, most);
        std::vector<double> angles;
        for (int i = 0; i < n; ++i)
            angles.push_back(Uniform(0, 2 * M_PI));
        std::sort(angles.begin(), angles.end());
        std::vector<Point2> p;
        for (double a : angles) {
            const double r = Uniform(5, 30);
            p.push_back({50 + 1.6 * r * std::cos(a), 15 + 0.6 * r * std::sin(a)});
        }
        return p;
    }

    // A removal area: an axis-parallel rectangle, a parallelogram swept by a tool edge, or a convex
    // quadrilateral with corners on an ellipse.
    Contour Area()
    {
        const int kind = Int(0, 2);
        const Point2 c{Uniform(10, 90), Uniform(-5, 35)};
        if (kind == 0) {
            const double w = Uniform(1, 30), h = Uniform(1, 30);
            return FromPoints({{c.x, c.y}, {c.x + w, c.y}, {c.x + w, c.y + h}, {c.x, c.y + h}});
        }
        if (kind == 1) {
            Contour out;
            const Point2 a = c;
            const Point2 b{c.x + Uniform(-10, 10), c.y + Uniform(-10, 10)};
            SweepEdge(Uniform(-20, 20), Uniform(-20, 20), a, b, out, nullptr, nullptr, 0, 0, 1);
            return out;
        }
        std::vector<double> angles;
        for (int i = 0; i < 4; ++i)
            angles.push_back(Uniform(0, 2 * M_PI));
        std::sort(angles.begin(), angles.end());
        const double rx = Uniform(2, 20), ry = Uniform(2, 20);
        std::vector<Point2> p;
        for (double a : angles)
            p.push_back({c.x + rx * std::cos(a), c.y + ry * std::sin(a)});
        return FromPoints(p);
    }

private:
    std::mt19937 m_rng;
};

// Prints a case in full, to reproduce a failure.
void DumpCase(const Contour& stock, const Contour& area, const Contour& left, const Contour& parted)
{
    const struct {
        const char* name;
        const Contour& c;
    } parts[] = {{"A0", stock}, {"B", area}, {"A", left}, {"C", parted}};
    for (const auto& part : parts) {
        for (const E2& e : part.c)
            printf("%s %.17g %.17g -> %.17g %.17g\n", part.name, e.start.x, e.start.y, e.end.x, e.end.y);
    }
}

bool MatchesSomePiece(double area, const BMulti& pieces, double tolerance, std::vector<bool>& taken)
{
    for (size_t i = 0; i < pieces.size(); ++i) {
        if (!taken[i] && std::fabs(bg::area(pieces[i]) - area) <= tolerance) {
            taken[i] = true;
            return true;
        }
    }
    return false;
}

// A fixed seed keeps the run reproducible; CLIP_SEED and CLIP_ROUNDS explore further, and CLIP_DUMP
// (a round number) prints that round's case.
TEST(SimClipProperty, RemainingStockMatchesAnIndependentPolygonDifference)
{
    ClipCases cases(std::getenv("CLIP_SEED") ? unsigned(std::atoi(std::getenv("CLIP_SEED"))) : 20261212u);
    int checked = 0, cut = 0, parted = 0;
    for (int round = 0; round < (std::getenv("CLIP_ROUNDS") ? std::atoi(std::getenv("CLIP_ROUNDS")) : 4000); ++round) {
        const std::vector<Point2> stockPoints = cases.Stock();
        Contour A = FromPoints(stockPoints);
        Contour B = cases.Area();
        if (B.GetItemsInContainer() != 4)
            continue;  // a degenerate sweep

        const BPolygon stock = ToPolygon(A);
        const BPolygon area = ToPolygon(B);
        if (!bg::is_valid(stock) || !bg::is_valid(area))
            continue;
        BMulti expected;
        bg::difference(stock, area, expected);
        bool holes = false;
        for (const BPolygon& p : expected)
            holes = holes || !p.inners().empty();
        if (holes || bg::within(stock, area))
            continue;  // an area wholly inside the stock, or a stock wholly inside the area

        const double stockArea = bg::area(stock);
        const double tolerance = 1e-6 * stockArea;
        Contour scratch(B);
        Contour C;
        const int r = ClipContour(A, scratch, C, -1);
        ASSERT_EQ(r, CLIP_DONE) << "round " << round;
        ++checked;

        ASSERT_TRUE(Chained(A)) << "round " << round;
        const BPolygon left = ToPolygon(A);
        std::string why;
        ASSERT_TRUE(bg::is_valid(left, why)) << "round " << round << ": " << why;
        ASSERT_GT(SignedArea(A), 0) << "round " << round;

        std::vector<bool> taken(expected.size(), false);
        if (std::getenv("CLIP_DUMP") && std::atoi(std::getenv("CLIP_DUMP")) == round) {
            DumpCase(FromPoints(stockPoints), B, A, C);
        }
        ASSERT_TRUE(MatchesSomePiece(SignedArea(A), expected, tolerance, taken))
            << "round " << round << ": " << SignedArea(A) << " of " << stockArea << " in " << expected.size()
            << " pieces, the first " << (expected.empty() ? 0.0 : bg::area(expected[0]));
        if (std::fabs(SignedArea(A) - stockArea) > tolerance)
            ++cut;
        if (C.GetItemsInContainer() > 0) {
            ++parted;
            if (!Chained(C)) {
                DumpCase(FromPoints(stockPoints), B, A, C);
            }
            ASSERT_TRUE(Chained(C)) << "round " << round;
            ASSERT_TRUE(MatchesSomePiece(SignedArea(C), expected, tolerance, taken)) << "round " << round;
        }
    }
    // The generator must keep exercising the interesting cases.
    EXPECT_GT(checked, 2000);
    EXPECT_GT(cut, 1000);
    EXPECT_GT(parted, 10);
}

// The indexed clip works on the stretch of the stock near the area and splices it back; over a run
// of cuts with one index kept in step it must leave the stock the whole clip leaves (the same
// elements from the same first one, once the neighbours the whole clip split without cutting are
// joined again) and cut off the same pieces.
TEST(SimClipProperty, IndexedClipLeavesWhatTheWholeClipLeaves)
{
    ClipCases cases(20261213u);
    int compared = 0, changed = 0;
    std::vector<int> near;
    for (int round = 0; round < 300; ++round) {
        const std::vector<Point2> stockPoints = cases.Stock(40, 300);
        Contour whole = FromPoints(stockPoints);
        Contour local = whole;
        ContourIndex index;
        for (int cut = 0; cut < 8; ++cut) {
            Contour B = cases.Area();
            if (B.GetItemsInContainer() != 4)
                continue;
            Contour wholeB(B), localB(B), wholeC, localC;
            const double before = SignedArea(whole);
            const int r = ClipContour(whole, wholeB, wholeC, -1);
            ASSERT_EQ(ClipContour(local, localB, localC, -1, index), r) << "round " << round << " cut " << cut;
            MergeContour(whole);
            ASSERT_TRUE(index.Describes(local)) << "round " << round << " cut " << cut;
            // The spliced blocks still cover the contour: each element is found by its own box.
            for (int i = 0; i < local.GetItemsInContainer(); ++i) {
                near.clear();
                index.Query(local, ElementBox(local[i]), near);
                ASSERT_TRUE(std::find(near.begin(), near.end(), i) != near.end())
                    << "round " << round << " cut " << cut << " element " << i;
            }
            ASSERT_EQ(local.GetItemsInContainer(), whole.GetItemsInContainer()) << "round " << round << " cut " << cut;
            for (int i = 0; i < whole.GetItemsInContainer(); ++i)
                ASSERT_FALSE(ElementsDiffer(whole[i], local[i])) << "round " << round << " cut " << cut << " element " << i;
            ASSERT_EQ(localC.GetItemsInContainer(), wholeC.GetItemsInContainer()) << "round " << round;
            EXPECT_NEAR(SignedArea(localC), SignedArea(wholeC), 1e-9) << "round " << round;
            ++compared;
            if (std::fabs(SignedArea(whole) - before) > 1e-6)
                ++changed;
            if (whole.GetItemsInContainer() < 4)
                break;
        }
    }
    EXPECT_GT(compared, 1500);
    EXPECT_GT(changed, 500);
}

// Clips `area` out of a copy of `stock`, with the contour index or without, as the stock of one
// piece: the clip must end done, nothing parted off, the stock left one closed chain.
Contour ClipDone(const Contour& stock, const Contour& area, bool indexed)
{
    Contour A(stock), B(area), C;
    ContourIndex index;
    EXPECT_EQ(indexed ? ClipContour(A, B, C, -1, index) : ClipContour(A, B, C, -1), CLIP_DONE);
    EXPECT_TRUE(Chained(A));
    EXPECT_TRUE(C.IsEmpty());
    return A;
}

// What is left of `stock` where `area` is cut out of it, as boost.geometry cuts it: one piece.
double OnePieceLeft(const Contour& stock, const Contour& area)
{
    BMulti left;
    bg::difference(ToPolygon(stock), ToPolygon(area), left);
    EXPECT_EQ(left.size(), 1u);
    return left.empty() ? NAN : bg::area(left[0]);
}

// The last step of an arc at a shoulder: the cutter's edge, almost along X (it moves 3e-6 mm in Z
// over 2.5 micrometres in X), sweeps a sliver across the corner it cut the step before. The side
// tests measure the stock's points on that edge as off it (line parameters, not distances): the
// walk along the stock then found no way out of the area, and the area was not split where the
// stock leaves it. The cut must come out as the polygon library's.
TEST(SimClip, SliverAtAnEdgeAlmostAlongXIsCutAsTheAreaLies)
{
    const Point2 before{0x1.040000661b923p+6, 0x1.3ff0587c4e95fp+4};  // on the shoulder's arc
    const Point2 corner{0x1.0400046389fe8p+6, 0x1.3ffa73b91a859p+4};  // cut by the step before
    const Point2 top{0x1.04000af5de87dp+6, 20.0};                      // where that cut left X20
    const Contour stock = FromPoints({{0, 20}, {0, 0}, {80, 0}, {80, 15}, before, corner, top});
    const Contour area = FromPoints({corner,
                                     {0x1.0400105bad76cp+6, 0x1.40048e9116fbbp+4},
                                     {0x1.04000ff591db6p+6, 0x1.40143614c865cp+4},
                                     {0x1.040003fd6e632p+6, 0x1.400a1b3ccbefap+4}});
    const double left = OnePieceLeft(stock, area);
    for (const bool indexed : {false, true}) {
        SCOPED_TRACE(indexed ? "indexed" : "plain");
        const Contour A = ClipDone(stock, area, indexed);
        EXPECT_NEAR(SignedArea(A), left, 1e-12);
        EXPECT_LT(SignedArea(A), SignedArea(stock));  // the sliver is cut, not left
    }
}

// A stock cut along a shoulder's arc, and the area the next step of one chord of the nose sweeps:
// the stock crosses the area's edge 2e-10 mm from its corner, too near for the area to be split
// there and too far for the point comparison. The walk along the area must start at that corner,
// or the stretch of the stock inside it is cut out and nothing put in its place.
TEST(SimClip, WalkStartsAtACornerWithinTheElementTolerance)
{
    std::ifstream in(std::string(ZELVO_TEST_DATA_DIR) + "/sim/clip/walk_near_corner.txt");
    ASSERT_TRUE(in);
    Contour stock, area;
    for (std::string line; std::getline(in, line);) {
        char which = 0;
        char text[4][40];
        if (line.empty() || line[0] == '#')
            continue;
        ASSERT_EQ(std::sscanf(line.c_str(), "%c %39s %39s %39s %39s", &which, text[0], text[1], text[2], text[3]), 5)
            << line;
        const E2 e(std::strtod(text[0], nullptr), std::strtod(text[1], nullptr), std::strtod(text[2], nullptr),
                   std::strtod(text[3], nullptr));
        (which == 'A' ? stock : area).Add(e);
    }
    ASSERT_TRUE(Chained(stock));
    const double left = OnePieceLeft(stock, area);
    for (const bool indexed : {false, true}) {
        SCOPED_TRACE(indexed ? "indexed" : "plain");
        const Contour A = ClipDone(stock, area, indexed);
        EXPECT_NEAR(SignedArea(A), left, 1e-6);  // neighbours joined within tolerances
    }
}

}  // namespace
