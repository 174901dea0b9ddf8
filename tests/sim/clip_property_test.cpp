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
#include <limits>
#include <random>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "panel/sim/clip.h"
#include "panel/sim/clip_check.h"
#include "panel/sim/exact_clip.h"
#include "panel/sim/workpiece.h"
#include "tests/sim/contour_checks.h"
#include "tests/support/full_sweep.h"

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

// The closed contour c listed from its element `first` on: the same outline.
Contour ListedFrom(const Contour& c, int first)
{
    Contour out;
    const int n = c.GetItemsInContainer();
    for (int k = 0; k < n; ++k)
        out.Add(c[(first + k) % n]);
    return out;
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
// (a round number) prints that round's case. The short sweep runs the first tenth of the rounds.
TEST(SimClipProperty, RemainingStockMatchesAnIndependentPolygonDifference)
{
    ClipCases cases(std::getenv("CLIP_SEED") ? unsigned(std::atoi(std::getenv("CLIP_SEED"))) : 20261212u);
    int checked = 0, cut = 0, parted = 0;
    const int rounds = std::getenv("CLIP_ROUNDS") ? std::atoi(std::getenv("CLIP_ROUNDS")) : testsupport::SweepRounds(4000);
    for (int round = 0; round < rounds; ++round) {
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
    EXPECT_GT(checked, rounds / 2);
    EXPECT_GT(cut, rounds / 4);
    EXPECT_GT(parted, rounds / 400);
}

// The indexed clip works on the stretch of the stock near the area and splices it back; over a run
// of cuts with one index kept in step it must leave the stock the whole clip leaves (the same
// elements from the same first one, once the neighbours the whole clip split without cutting are
// joined again) and cut off the same pieces. The short sweep runs the first tenth of the rounds.
TEST(SimClipProperty, IndexedClipLeavesWhatTheWholeClipLeaves)
{
    ClipCases cases(20261213u);
    int compared = 0, changed = 0;
    std::vector<int> near;
    const int rounds = testsupport::SweepRounds(300);
    for (int round = 0; round < rounds; ++round) {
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
    EXPECT_GT(compared, rounds * 5);
    EXPECT_GT(changed, rounds * 5 / 3);
}

// The result check judges the outlines, not the order its scans meet their elements in: a clip's
// result, and that result with a corner near the area slid along the line through its neighbours
// (the area kept, the outline perhaps crossing itself, necked or standing out of the material),
// get one verdict whichever element the stock and the result are listed from.
TEST(SimClipProperty, ResultCheckVerdictIsTheSameFromAnyFirstElement)
{
    ClipCases cases(20261215u);
    int sound = 0, refused = 0;
    for (int round = 0; round < 150; ++round) {
        const Contour stock = FromPoints(cases.Stock(20, 200));
        Contour area = cases.Area();
        if (area.GetItemsInContainer() != 4)
            continue;
        Contour result(stock), B(area), C;
        if (ClipContour(result, B, C, -1) != CLIP_DONE)
            continue;
        const bool parted = !C.IsEmpty();
        const int n = result.GetItemsInContainer();
        const Box2 near = ContourBox(area);
        std::vector<int> corners;
        for (int j = 0; j < n; ++j) {
            if (near.Widened(1.0).Meets(Box2{result[j].start, result[j].start}))
                corners.push_back(j);
        }
        std::vector<Contour> results{result};
        if (!corners.empty()) {
            const int j = corners[size_t(cases.Int(0, int(corners.size()) - 1))];
            Contour slid(result);
            const Point2 along = slid[(j + 1) % n].start - slid[(j + n - 1) % n].start;
            const Point2 v = slid[j].start + along * cases.Uniform(-0.3, 0.3);
            slid[j].start = slid[(j + n - 1) % n].end = v;
            results.push_back(slid);
        }
        for (const Contour& after : results) {
            const bool verdict = ClipResultSound({stock, after, true, parted}, area);
            (verdict ? sound : refused) += 1;
            for (int t = 0; t < 3; ++t) {
                // Where a clip parts the stock, its first vertex names the piece that stays: the
                // stock is listed from another element only where nothing was parted.
                const int stockFirst = parted ? 0 : cases.Int(0, stock.GetItemsInContainer() - 1);
                const int first = cases.Int(0, n - 1);
                const Contour stockFrom = ListedFrom(stock, stockFirst);
                ASSERT_EQ(ClipResultSound({stockFrom, ListedFrom(after, first), true, parted}, area), verdict)
                    << "round " << round << (&after == &results[0] ? " (the clip's result)" : " (slid)")
                    << ", the stock from element " << stockFirst << ", the result from element " << first;
            }
        }
    }
    // Both verdicts are met, so that the scans that refuse a result are the ones compared.
    EXPECT_GT(sound, 50);
    EXPECT_GT(refused, 20);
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
// Reads a stock and an area from a file of tests/data/sim/clip: one line per element, "A" the
// stock, "B" the area, each "start-x start-y end-x end-y" in hexadecimal floating point.
void ReadFixture(const std::string& name, Contour& stock, Contour& area)
{
    std::ifstream in(std::string(ZELVO_TEST_DATA_DIR) + "/sim/clip/" + name);
    ASSERT_TRUE(in) << name;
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
}

TEST(SimClip, WalkStartsAtACornerWithinTheElementTolerance)
{
    Contour stock, area;
    ASSERT_NO_FATAL_FAILURE(ReadFixture("walk_near_corner.txt", stock, area));
    ASSERT_TRUE(Chained(stock));
    const double left = OnePieceLeft(stock, area);
    for (const bool indexed : {false, true}) {
        SCOPED_TRACE(indexed ? "indexed" : "plain");
        const Contour A = ClipDone(stock, area, indexed);
        EXPECT_NEAR(SignedArea(A), left, 1e-6);  // neighbours joined within tolerances
    }
}

// Stocks and sweeps at the tolerances' edge, as a paced run meets them: a bar turned down to a
// shoulder with a chamfer, its corners a picometre to a micrometre off, and a cutter edge placed
// within a micrometre of one of its corners and moved a hundredth of a micrometre to a tenth of a
// millimetre. Whatever the clip answers, it never keeps a broken stock: done leaves one closed
// chain of the material the stock had, less no more than boost.geometry removes from it and the
// area holds; inconsistent leaves the stock exactly as it was.
class NearDegenerateSweeps {
public:
    explicit NearDegenerateSweeps(unsigned seed) : m_rng(seed) {}

    double Uniform(double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(m_rng); }
    // A length spread evenly over the decades from lo to hi.
    double Decades(double lo, double hi) { return std::pow(10.0, Uniform(std::log10(lo), std::log10(hi))); }
    Point2 Towards(double length)
    {
        const double a = Uniform(0, 2 * M_PI);
        return {length * std::cos(a), length * std::sin(a)};
    }

    // The bar of 40 by 80 turned down to a shoulder at (z, h) with a chamfer of one to three
    // corners up to the bar's diameter; every corner but those on the axis moved a little now and then.
    std::vector<Point2> Stock()
    {
        const double z = Uniform(40, 75), h = Uniform(12, 19.5);
        std::vector<Point2> p{{0, 20}, {0, 0}, {80, 0}, {80, h}, {z, h}};
        const int corners = int(Uniform(1, 4));
        double x = z, y = h;
        for (int i = 1; i < corners; ++i) {
            x += Uniform(0.01, 0.5);
            y += (20 - y) * Uniform(0.2, 0.9);
            p.push_back({x, y});
        }
        p.push_back({x + Uniform(1e-6, 0.5), 20});
        for (size_t i = 3; i < p.size(); ++i) {
            if (Uniform(0, 1) < 0.5)
                p[i] = p[i] + Towards(Decades(1e-12, 1e-6));
        }
        return p;
    }

    // The quadrilateral a cutter edge sweeps: one end within a micrometre of a corner of the
    // stock's shoulder, running off at any angle, moved by a step of any direction.
    Contour Area(const std::vector<Point2>& stock)
    {
        const Point2 corner = stock[3 + size_t(Uniform(0, double(stock.size() - 3)))];
        const Point2 a = corner + Towards(Decades(1e-9, 1e-3));
        const Point2 b = a + Towards(Decades(1e-3, 0.5));
        const Point2 d = Towards(Decades(1e-8, 0.1));
        Contour out;
        SweepEdge(d.x, d.y, a, b, out, nullptr, nullptr, 0, 0, 1);
        return out;
    }

private:
    std::mt19937 m_rng;
};

// The area of a polygon given by its corners, counter-clockwise positive, in extended precision.
long double PolygonArea(const std::vector<Point2>& p)
{
    long double twice = 0;
    for (size_t i = 0; i < p.size(); ++i) {
        const Point2& a = p[i];
        const Point2& b = p[(i + 1) % p.size()];
        twice += (long double)a.x * b.y - (long double)b.x * a.y;
    }
    return twice / 2;
}

// The part of the polygon within the convex counter-clockwise area (Sutherland and Hodgman: the
// polygon cut by the half plane left of each edge in turn). Its area is exact however the pieces
// it leaves touch.
std::vector<Point2> WithinConvex(std::vector<Point2> polygon, const Contour& convex)
{
    for (const E2& edge : convex) {
        const auto side = [&](const Point2& p) {
            return ((long double)edge.end.x - edge.start.x) * ((long double)p.y - edge.start.y) -
                   ((long double)edge.end.y - edge.start.y) * ((long double)p.x - edge.start.x);
        };
        std::vector<Point2> kept;
        for (size_t i = 0; i < polygon.size(); ++i) {
            const Point2& a = polygon[i];
            const Point2& b = polygon[(i + 1) % polygon.size()];
            const long double sa = side(a), sb = side(b);
            if (sa >= 0)
                kept.push_back(a);
            if ((sa >= 0) != (sb >= 0)) {
                const long double t = sa / (sa - sb);
                kept.push_back({double(a.x + t * (b.x - a.x)), double(a.y + t * (b.y - a.y))});
            }
        }
        polygon = std::move(kept);
        if (polygon.empty())
            break;
    }
    return polygon;
}

// The stretch of the segment a-b within the convex counter-clockwise area, as parameters t0 < t1
// along it (Cyrus and Beck); false when none of it lies within.
bool StretchWithinConvex(const Point2& a, const Point2& b, const Contour& convex, long double& t0, long double& t1)
{
    t0 = 0;
    t1 = 1;
    for (const E2& edge : convex) {
        const long double ex = (long double)edge.end.x - edge.start.x, ey = (long double)edge.end.y - edge.start.y;
        const long double at = ex * ((long double)a.y - edge.start.y) - ey * ((long double)a.x - edge.start.x);
        const long double along = ex * ((long double)b.y - a.y) - ey * ((long double)b.x - a.x);
        if (along == 0) {
            if (at < 0)
                return false;
            continue;
        }
        const long double t = -at / along;
        if (along > 0)
            t0 = std::max(t0, t);
        else
            t1 = std::min(t1, t);
        if (t0 >= t1)
            return false;
    }
    return true;
}

// How many stretches of the polygon's outline lie outside the convex area, round the outline. One
// (or none) and the area cannot divide the polygon.
int StretchesOutside(const std::vector<Point2>& polygon, const Contour& convex)
{
    std::vector<bool> pieces;  // round the outline: outside (true) or within the area
    for (size_t i = 0; i < polygon.size(); ++i) {
        long double t0, t1;
        if (!StretchWithinConvex(polygon[i], polygon[(i + 1) % polygon.size()], convex, t0, t1)) {
            pieces.push_back(true);
            continue;
        }
        if (t0 > 0)
            pieces.push_back(true);
        pieces.push_back(false);
        if (t1 < 1)
            pieces.push_back(true);
    }
    int stretches = 0;
    for (size_t i = 0; i < pieces.size(); ++i)
        stretches += pieces[i] && !pieces[(i + pieces.size() - 1) % pieces.size()];
    if (stretches == 0 && std::find(pieces.begin(), pieces.end(), true) != pieces.end())
        stretches = 1;
    return stretches;
}

// Two segments cross, or run the same way along each other (within the element tolerance) farther
// than a tenth of a micrometre: the outline goes round twice there. Two that run back along each
// other are a spike or a slot thinner than the tolerances.
bool Cross(const E2& a, const E2& b)
{
    const auto orient = [](const Point2& p, const Point2& q, const Point2& r) {
        return ((long double)q.x - p.x) * ((long double)r.y - p.y) - ((long double)q.y - p.y) * ((long double)r.x - p.x);
    };
    const auto near = [](const Point2& p, const Point2& s, const Point2& e) {
        const Point2 d = e - s;
        const double length2 = d.x * d.x + d.y * d.y;
        const double t = length2 > 0 ? std::clamp(((p.x - s.x) * d.x + (p.y - s.y) * d.y) / length2, 0.0, 1.0) : 0.0;
        return std::hypot(p.x - s.x - t * d.x, p.y - s.y - t * d.y) <= 1e-9;
    };
    // An end of one on the other, or the two along each other: they touch, or share a stretch
    // when two ends of them lie on the other apart.
    int ends = 0;
    Point2 on[4];
    for (const auto& [p, s, e] : {std::tuple{a.start, b.start, b.end}, {a.end, b.start, b.end}, {b.start, a.start, a.end},
                                  {b.end, a.start, a.end}}) {
        if (near(p, s, e))
            on[ends++] = p;
    }
    const bool sameWay = (a.end.x - a.start.x) * (b.end.x - b.start.x) + (a.end.y - a.start.y) * (b.end.y - b.start.y) > 0;
    for (int i = 0; i < ends; ++i) {
        for (int j = i + 1; j < ends; ++j) {
            if (sameWay && std::hypot(on[i].x - on[j].x, on[i].y - on[j].y) > 1e-7)
                return true;
        }
    }
    if (ends > 0)
        return false;
    const long double d1 = orient(a.start, a.end, b.start), d2 = orient(a.start, a.end, b.end);
    const long double d3 = orient(b.start, b.end, a.start), d4 = orient(b.start, b.end, a.end);
    return ((d1 > 0) != (d2 > 0)) && ((d3 > 0) != (d4 > 0)) && d1 != 0 && d2 != 0 && d3 != 0 && d4 != 0;
}

// How far a point lies outside the polygon (0 within it).
double DistanceOutside(const std::vector<Point2>& polygon, const Point2& p)
{
    bool inside = false;
    double nearest = std::numeric_limits<double>::infinity();
    for (size_t i = 0; i < polygon.size(); ++i) {
        const Point2& a = polygon[i];
        const Point2& b = polygon[(i + 1) % polygon.size()];
        if ((a.y > p.y) != (b.y > p.y) && p.x < a.x + (p.y - a.y) * (b.x - a.x) / (b.y - a.y))
            inside = !inside;
        const Point2 d = b - a;
        const double t = std::clamp(((p.x - a.x) * d.x + (p.y - a.y) * d.y) / (d.x * d.x + d.y * d.y), 0.0, 1.0);
        nearest = std::min(nearest, std::hypot(p.x - a.x - t * d.x, p.y - a.y - t * d.y));
    }
    return inside ? 0.0 : nearest;
}

// The convex counter-clockwise area of lines grown by d: each corner moved out along the normals of
// its two edges and between them (no mitre, so that a needle-thin sweep does not grow a long one).
Contour Grown(const Contour& convex, double d)
{
    std::vector<Point2> p;
    const int n = convex.GetItemsInContainer();
    const auto outward = [&](const E2& e) {
        const Point2 u = e.end - e.start;
        const double l = std::hypot(u.x, u.y);
        return Point2{u.y / l * d, -u.x / l * d};
    };
    for (int i = 0; i < n; ++i) {
        const E2& in = convex[(i + n - 1) % n];
        const E2& out = convex[i];
        const Point2 a = outward(in), b = outward(out), middle = a + b;
        const double l = std::hypot(middle.x, middle.y);
        p.push_back(out.start + a);
        if (l > 0.0)
            p.push_back(out.start + middle * (d / l));
        p.push_back(out.start + b);
    }
    return FromPoints(p);
}

std::vector<Point2> Corners(const Contour& c);

// Why the clip's answer breaks the stock (its corners `points`), or "" when it does not; the
// first word names the kind of failure. A valid stock and area are always clipped: what of the
// stock lies in the area (by the polygon cut below, in extended precision) is lost within 1e-6 mm^2
// and a billionth of the stock's area, no more unless a piece of the stock went with the cut, and
// a piece that went and reaches the axis (as boost.geometry's difference has it) is the one cut off.
std::string Broken(const std::vector<Point2>& points, const Contour& area, const Contour& left, const Contour& parted,
                   int result)
{
    const Contour stock = FromPoints(points);
    if (result == CLIP_INCONSISTENT)
        return "inconsistent: a valid stock was not clipped";
    if (result != CLIP_DONE)
        return "answer " + std::to_string(result);
    if (left.GetItemsInContainer() < 3 || !Chained(left))
        return "chain: no closed chain";
    // A clip that cuts nothing still splits the stock where the area meets it, at points the
    // crossing tests find within their tolerances of the stock's elements: a few nanometres off.
    for (const E2& e : left) {
        if (DistanceOutside(points, e.start) > 1e-7)
            return "corner: a corner outside the stock";
    }
    for (int i = 0; i < left.GetItemsInContainer(); ++i) {
        for (int j = i + 2; j < left.GetItemsInContainer(); ++j) {
            if ((i > 0 || j + 1 < left.GetItemsInContainer()) && Cross(left[i], left[j]))
                return "crossing: elements " + std::to_string(i) + " and " + std::to_string(j) + " cross";
        }
    }
    // No more lost than what of the stock lies in the area, within the shifts of corners by the
    // element tolerance, unless the area may divide the stock and a piece went with it.
    const double inArea = double(PolygonArea(WithinConvex(points, area)));
    const double lost = double(PolygonArea(points)) - SignedArea(left);
    const double agreement = 1e-6 + 1e-9 * double(PolygonArea(points));
    if (lost < inArea - agreement)
        return "missing: lost " + std::to_string(lost) + " where the area holds " + std::to_string(inArea);
    if (lost <= inArea + agreement)
        return "";
    // A piece went: the stock left is one piece of the difference, and where another reaches the
    // axis, the one cut off is such a piece. A piece held by a neck at the tolerances' edge (up to
    // twice the element tolerance: a point within it of each of two elements) may go or stay: the
    // difference by the area grown by about that much parts it, and no more (a wider neck holds
    // real material). At that scale boost.geometry now and then loses a piece of its answer: an
    // answer whose pieces do not add up to the stock less what of it the grown area holds is not
    // taken, and the next growth is tried.
    for (const double grow : {0.0, 2 * kElementTolerance, 1.5 * kElementTolerance}) {
        const Contour cut = grow > 0.0 ? Grown(area, grow) : area;
        if (StretchesOutside(points, cut) < 2)
            continue;
        BMulti expected;
        bg::difference(ToPolygon(stock), ToPolygon(cut), expected);
        const double held = double(PolygonArea(WithinConvex(points, cut)));
        if (std::fabs(bg::area(expected) - (double(PolygonArea(points)) - held)) > agreement)
            continue;
        std::vector<bool> taken(expected.size(), false);
        if (!MatchesSomePiece(SignedArea(left), expected, agreement, taken))
            continue;
        bool reachesAxis = false;
        for (size_t i = 0; i < expected.size(); ++i) {
            if (taken[i] || bg::area(expected[i]) <= agreement)
                continue;
            for (const BPoint& q : expected[i].outer())
                reachesAxis = reachesAxis || q.y() <= 1e-9;
        }
        if (reachesAxis && !MatchesSomePiece(SignedArea(parted), expected, agreement, taken))
            return "dropped: a piece reaching the axis was not cut off";
        return "";
    }
    // Where boost.geometry gives no usable answer at all: the stock left is a piece of the
    // difference parted at such necks when all of its outline runs along the stock's or the area's
    // within five element tolerances (a corner the cut leaves at the area's tip a few of them off
    // the stock's face it nearly meets, the element up to it running within half that of the face; a
    // cut across a neck of more than ten, which drops real material, lies farther off both), it keeps the stock's
    // corners on the axis and nothing was cut off (a piece reaching the axis that went with the
    // cut, or the wrong piece kept, cannot be told from the outlines alone).
    const std::vector<Point2> areaCorners = Corners(area);
    const auto onOutline = [&](const Point2& p) {
        return ContourDistance(stock, p) <= 5 * kElementTolerance || ContourDistance(area, p) <= 5 * kElementTolerance;
    };
    const bool alongOutlines = std::all_of(left.begin(), left.end(), [&](const E2& e) {
        return onOutline(e.start) && onOutline((e.start + e.end) * 0.5);
    });
    const bool keepsTheAxis = std::all_of(points.begin(), points.end(), [&](const Point2& p) {
        return p.y > 1e-9 || DistanceOutside(areaCorners, p) == 0.0 || ContourDistance(left, p) <= kElementTolerance;
    });
    if (alongOutlines && keepsTheAxis && parted.GetItemsInContainer() == 0)
        return "";
    return "excess: lost " + std::to_string(lost) + " where the area holds " + std::to_string(inArea) +
           ", and the stock left is no piece of the difference";
}

// One seed's rounds of near-degenerate sweeps, both clips each: the first failure's reason (empty
// when none) and its round, the valid cases and the clips that cut.
struct NearRun {
    std::string failure;
    int round = -1;
    int valid = 0;
    int cut = 0;
};

NearRun RunNearDegenerate(unsigned seed, int rounds, bool dump);

// The short sweep runs the first tenth of the rounds. NEAR_SEED and NEAR_ROUNDS explore further;
// NEAR_SEEDS (a count of seeds from NEAR_SEED on) runs each to its first failure and prints the
// failures by kind (scripts/clip_seeds.sh).
TEST(SimClipProperty, NearDegenerateSweepsNeverLeaveABrokenStock)
{
    const unsigned seed = std::getenv("NEAR_SEED") ? unsigned(std::atoi(std::getenv("NEAR_SEED"))) : 20261215u;
    const int rounds = std::getenv("NEAR_ROUNDS") ? std::atoi(std::getenv("NEAR_ROUNDS")) : testsupport::SweepRounds(6000);
    if (const char* seeds = std::getenv("NEAR_SEEDS")) {
        std::vector<std::pair<std::string, int>> kinds;
        for (int k = 0; k < std::atoi(seeds); ++k) {
            const NearRun run = RunNearDegenerate(seed + unsigned(k), rounds, false);
            if (run.failure.empty())
                continue;
            std::printf("seed %u round %d: %s\n", seed + unsigned(k), run.round, run.failure.c_str());
            const std::string kind = run.failure.substr(0, run.failure.find(':'));
            auto it = std::find_if(kinds.begin(), kinds.end(), [&](const auto& p) { return p.first == kind; });
            if (it == kinds.end())
                kinds.push_back({kind, 1});
            else
                ++it->second;
        }
        std::printf("failures by kind over %s seeds:\n", seeds);
        for (const auto& [kind, count] : kinds)
            std::printf("  %s: %d\n", kind.c_str(), count);
        EXPECT_TRUE(kinds.empty());
        return;
    }
    const NearRun run = RunNearDegenerate(seed, rounds, true);
    ASSERT_EQ(run.failure, "") << "round " << run.round;
    std::printf("%d valid cases, %d clips cut, %lld decided by the exact clip\n", run.valid, run.cut,
                ExactClipsDone());
    EXPECT_GT(run.valid, rounds / 2);
    EXPECT_GT(run.cut, run.valid / 4);
}

// Each seed of a few in CI: the same judge at 2,000 rounds a seed, and a few seeds far enough to
// meet cases the result check and the exact clip must get right: a nanometre loop (seed 4), a piece
// the walk took as cut off that the area does not part (25, and 39 by the indexed clip), a hole
// joined to the outline a few hundredths of a micrometre off (12). The short sweep runs the first.
TEST(SimClipProperty, NearDegenerateSweepsOfMoreSeedsNeverLeaveABrokenStock)
{
    const struct {
        unsigned seed;
        int rounds;
    } runs[] = {{3, 2000}, {17, 2000}, {101, 2000}, {400, 2000}, {4, 6000}, {12, 7500}, {25, 4500}, {39, 3000}};
    for (const auto& r : runs) {
        if (!testsupport::FullSweep() && &r != &runs[0])
            break;
        const NearRun run = RunNearDegenerate(r.seed, r.rounds, true);
        EXPECT_EQ(run.failure, "") << "seed " << r.seed << " round " << run.round;
    }
}

NearRun RunNearDegenerate(unsigned seed, int rounds, bool dump)
{
    NearDegenerateSweeps cases(seed);
    NearRun run;
    for (int round = 0; round < rounds; ++round) {
        const std::vector<Point2> points = cases.Stock();
        const Contour stock = FromPoints(points);
        const Contour area = cases.Area(points);
        if (area.GetItemsInContainer() != 4 || !bg::is_valid(ToPolygon(stock)))
            continue;
        // An area within the stock, farther than the element tolerance from its outline, is no
        // cut: no tool comes there but through the outline.
        if (std::all_of(area.begin(), area.end(), [&](const E2& e) {
                return DistanceOutside(points, e.start) == 0.0 && ContourDistance(stock, e.start) > 1e-9;
            }))
            continue;
        ++run.valid;
        for (const bool indexed : {false, true}) {
            Contour A(stock), B(area), C;
            ContourIndex index;
            const int r = indexed ? ClipContour(A, B, C, -1, index) : ClipContour(A, B, C, -1);
            const std::string why = Broken(points, area, A, C, r);
            if (!why.empty()) {
                if (dump)
                    DumpCase(stock, area, A, C);
                run.failure = why + (indexed ? " (indexed)" : "");
                run.round = round;
                return run;
            }
            run.cut += r == CLIP_DONE && std::fabs(SignedArea(A) - SignedArea(stock)) > 1e-12;
        }
    }
    return run;
}

// The corners of a contour of lines, in order.
std::vector<Point2> Corners(const Contour& c)
{
    std::vector<Point2> p;
    for (const E2& e : c)
        p.push_back(e.start);
    return p;
}

// The exact clip on a bar of 10 by 5 whose top right corner is a quarter round of 1, and a slot
// of 2 from above: cut to 1 above the axis, the bar stays one piece and lost the slot; cut to half
// the element tolerance above the axis, the two sides are held only by a neck thinner than it and
// part: the side beyond the slot, which reaches the axis, is the piece cut off, and on a bar lifted
// off the axis it is dropped. The round the slot does not reach stays an arc of its own circle.
TEST(SimClip, ExactClipPartsPiecesHeldOnlyByANeckAndKeepsArcsTheAreaMisses)
{
    const auto bar = [](double lift) {
        Contour c;
        c.Add(E2(0, lift, 10, lift));
        c.Add(E2(10, lift, 10, lift + 4));
        c.Add(E2::Arc(E2_CCW, Point2(10, lift + 4), Point2(9, lift + 5), Point2(9, lift + 4), 1.0));
        c.Add(E2(9, lift + 5, 0, lift + 5));
        c.Add(E2(0, lift + 5, 0, lift));
        return c;
    };
    const auto hasRound = [](const Contour& c, double lift) {
        return std::any_of(c.begin(), c.end(), [&](const E2& e) {
            return e.kind == E2_CCW && e.Centre().Equals(Point2(9, lift + 4), 1e-12) &&
                   std::fabs(e.Radius() - 1.0) < 1e-12 && e.start.Equals(Point2(10, lift + 4), 1e-12) &&
                   e.end.Equals(Point2(9, lift + 5), 1e-12);
        });
    };
    // The areas by the elements' chords: the side beyond the slot is 4 by 5 less the round's corner
    // cut by its chord, when the round is kept whole.
    const double beyond = 20.0 - 0.5;
    const struct {
        const char* what;
        double lift, floor;  // the bar's bottom, and the slot's above it
        bool separated;
        double kept, parted;  // the areas of the stock left and of the piece cut off
    } cases[] = {
        {"a slot to 1 above the axis", 0.0, 1.0, false, 20.0 + 2.0 + beyond, 0.0},
        {"a neck on the axis", 0.0, 0.5 * kElementTolerance, true, 20.0, beyond},
        {"a neck off the axis", 1.0, 0.5 * kElementTolerance, true, 20.0, 0.0},
    };
    for (const auto& c : cases) {
        Contour A = bar(c.lift), piece;
        const Contour slot = FromPoints({{4, c.lift + c.floor}, {6, c.lift + c.floor}, {6, c.lift + 6}, {4, c.lift + 6}});
        ExactClipOutcome outcome;
        ASSERT_EQ(ExactClip(A, slot, piece, 7, outcome), CLIP_DONE) << c.what;
        EXPECT_TRUE(outcome.cut) << c.what;
        EXPECT_EQ(outcome.separated, c.separated) << c.what;
        EXPECT_TRUE(Chained(A)) << c.what;
        EXPECT_NEAR(SignedArea(A), c.kept, 1e-6) << c.what;
        EXPECT_NEAR(SignedArea(piece), c.parted, 1e-6) << c.what;
        EXPECT_TRUE(hasRound(c.separated ? piece : A, c.lift) || (c.separated && c.parted == 0.0)) << c.what;
        for (const E2& e : A) {
            EXPECT_GE(e.start.x, -1e-12) << c.what;
            EXPECT_TRUE(e.start.x <= 4.0 + 1e-9 || !c.separated) << c.what << ": a corner beyond the neck";
        }
    }
}

// A vee cut down to half the element tolerance above the bar's bottom leaves the side beyond it held
// only by a neck thinner than the tolerance: the clip, plain or indexed, parts it whatever path
// decides. On the axis that side is the piece cut off; on a bar lifted off the axis it is dropped.
// A vee to a micrometre above the bottom leaves the bar one piece.
TEST(SimClip, PieceHeldOnlyByANeckIsPartedByTheClip)
{
    const auto trapezoid = [](double tip) { return 2.5 * (5.0 + 5.0 - (5.0 - tip) / (6.0 - tip)); };
    const struct {
        const char* what;
        double lift, tip;
        double kept, parted;
    } cases[] = {
        {"a neck on the axis", 0.0, 0.5 * kElementTolerance, trapezoid(0.0), trapezoid(0.0)},
        {"a neck off the axis", 1.0, 0.5 * kElementTolerance, trapezoid(0.0), 0.0},
        {"a micrometre of material under the vee", 0.0, 1e-3, 50.0 - 0.5 * 2.0 * (5.0 - 1e-3) / (6.0 - 1e-3) * (5.0 - 1e-3),
         0.0},
    };
    for (const auto& c : cases) {
        const Contour bar = FromPoints({{0, c.lift}, {10, c.lift}, {10, c.lift + 5}, {0, c.lift + 5}});
        const Contour vee = FromPoints({{5, c.lift + c.tip}, {6, c.lift + 6}, {4, c.lift + 6}});
        for (const bool indexed : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (indexed ? ", indexed" : ", plain"));
            Contour A(bar), B(vee), C;
            ContourIndex index;
            ASSERT_EQ(indexed ? ClipContour(A, B, C, -1, index) : ClipContour(A, B, C, -1), CLIP_DONE);
            EXPECT_TRUE(Chained(A));
            EXPECT_NEAR(SignedArea(A), c.kept, 1e-6);
            EXPECT_NEAR(SignedArea(C), c.parted, 1e-6);
            for (const E2& e : A)
                EXPECT_TRUE(e.start.x <= 5.0 + 1e-9 || c.tip > kElementTolerance) << e.start.x;
        }
    }
}

// The check a clip's result passes before it replaces the stock, on a bar of 10 by 5 and an area:
// the notch a square of 2 standing 1 into its top cuts passes, and so do a cut of a square whose
// edge runs along the bar's face, a square on the bar's top that takes nothing, and a parting-off
// (the piece beyond the cut gone with it); an outline that crosses itself, one that lost more than
// the square holds or less, one with a corner beyond the bar, one with a gap, one with a spike of no
// width standing in the notch, one round a hole the square cuts inside the bar reached by a slit of
// no width, the bar untouched where the square cuts into it, and a vee leaving the piece beyond it
// held by a neck thinner than the element tolerance do not, each with every other check passing;
// that piece parted off passes.
TEST(SimClip, ResultCheckKeepsOnlyOneOutlineOfTheMaterialTheAreaLeaves)
{
    const Contour bar = FromPoints({{0, 0}, {10, 0}, {10, 5}, {0, 5}});
    const Contour square = FromPoints({{4, 4}, {6, 4}, {6, 6}, {4, 6}});
    const Contour atTheFace = FromPoints({{7, 4}, {10, 4}, {10, 6}, {7, 6}});
    const Contour onTop = FromPoints({{4, 5}, {6, 5}, {6, 7}, {4, 7}});
    const Contour inside = FromPoints({{4, 1}, {6, 1}, {6, 3}, {4, 3}});
    const Contour across = FromPoints({{4, -1}, {6, -1}, {6, 6}, {4, 6}});
    Contour gap = FromPoints({{0, 0}, {10, 0}, {10, 5}, {6, 5}, {6, 4}, {4, 4}, {4, 5}, {0, 5}});
    gap[3].end = gap[4].start = Point2(6, 4.5);
    gap[4].start = Point2(6, 4.4);
    const Contour notch = FromPoints({{0, 0}, {10, 0}, {10, 5}, {6, 5}, {6, 4}, {4, 4}, {4, 5}, {0, 5}});
    // A vee whose tip stands half the element tolerance above the bar's bottom.
    const double neck = 0.5 * kElementTolerance;
    const Contour vee = FromPoints({{5, neck}, {6, 6}, {4, 6}});
    const double side = (5.0 - neck) / (6.0 - neck);  // where the vee's sides cross the top, from x = 5
    const struct {
        const char* what;
        const Contour& area;
        Contour after;
        bool parted;
        bool sound;
    } cases[] = {
        {"the notch", square, notch, false, true},
        {"a cut along the face", atTheFace, FromPoints({{0, 0}, {10, 0}, {10, 4}, {7, 4}, {7, 5}, {0, 5}}), false, true},
        {"on the top, nothing taken", onTop, bar, false, true},
        {"parted off", across, FromPoints({{0, 0}, {4, 0}, {4, 5}, {0, 5}}), true, true},
        {"crossing itself", square, FromPoints({{0, 0}, {10, 0}, {10, 5}, {6, 5}, {4, 4}, {6, 4}, {4, 5}, {0, 5}}), false,
         false},
        {"cut too deep", square, FromPoints({{0, 0}, {10, 0}, {10, 5}, {6, 5}, {6, 2}, {4, 2}, {4, 5}, {0, 5}}), false,
         false},
        {"cut too shallow", square,
         FromPoints({{0, 0}, {10, 0}, {10, 5}, {6, 5}, {6, 4.5}, {4, 4.5}, {4, 5}, {0, 5}}), false, false},
        {"a corner beyond the bar", square,
         FromPoints({{0, 0}, {10, 0}, {10, 5}, {6, 5}, {5, 5.5}, {4, 5}, {4, 4.6}, {0, 5}}), false, false},
        {"a gap", square, gap, false, false},
        {"a spike of no width", square,
         FromPoints({{0, 0}, {10, 0}, {10, 5}, {6, 5}, {6, 4}, {5, 4}, {5, 4.8}, {5, 4}, {4, 4}, {4, 5}, {0, 5}}), false,
         false},
        {"a hole reached by a slit", inside,
         FromPoints({{0, 0}, {10, 0}, {10, 5}, {5, 5}, {5, 3}, {6, 3}, {6, 1}, {4, 1}, {4, 3}, {5, 3}, {5, 5}, {0, 5}}),
         false, false},
        {"untouched where the square cuts", square, bar, false, false},
        {"a piece held by a neck", vee,
         FromPoints({{0, 0}, {10, 0}, {10, 5}, {5 + side, 5}, {5, neck}, {5 - side, 5}, {0, 5}}), false, false},
        {"the piece beyond the neck parted off", vee, FromPoints({{0, 0}, {5, 0}, {5 - side, 5}, {0, 5}}), true, true},
        {"a piece cut off that the square does not part", square, FromPoints({{0, 0}, {4, 0}, {4, 5}, {0, 5}}), true,
         false},
    };
    // The verdict is the outlines', not the order their scans meet the elements in: the same
    // outlines listed from any first element (the stock's and the result's apart) are judged alike.
    for (const auto& c : cases) {
        EXPECT_EQ(ClipResultSound({bar, c.after, true, c.parted}, c.area), c.sound) << c.what;
        for (int stockFirst = 0; stockFirst < bar.GetItemsInContainer(); ++stockFirst) {
            const Contour stock = ListedFrom(bar, stockFirst);
            for (int first = 0; first < c.after.GetItemsInContainer(); ++first) {
                EXPECT_EQ(ClipResultSound({stock, ListedFrom(c.after, first), true, c.parted}, c.area), c.sound)
                    << c.what << ", the bar from element " << stockFirst << ", the result from element " << first;
            }
        }
    }
}

// The check on a bar of 10 by 5 whose top right corner is a quarter round of 1, and a square whose
// corner stands within the round: the notch it cuts, the round's two ends kept as arcs of their
// circle, passes; a notch half as deep (some 0.03 mm^2 short) and the round left uncut do not: the
// area the check sums must follow the arc, not its chord, which keeps off the square altogether.
TEST(SimClip, ResultCheckTakesAnArcTheAreaReachesByItsArea)
{
    const double h = std::sqrt(0.75);  // the round's crossings with x = 9.5 and y = 4.5, from its centre
    const auto rounded = [&](std::vector<Point2> notch) {
        Contour c;
        c.Add(E2(0, 0, 10, 0));
        c.Add(E2(10, 0, 10, 4));
        if (notch.empty()) {
            c.Add(E2::Arc(E2_CCW, Point2(10, 4), Point2(9, 5), Point2(9, 4), 1.0));
        } else {
            c.Add(E2::Arc(E2_CCW, Point2(10, 4), notch.front(), Point2(9, 4), 1.0));
            for (size_t i = 0; i + 1 < notch.size(); ++i)
                c.Add(E2(notch[i].x, notch[i].y, notch[i + 1].x, notch[i + 1].y));
            c.Add(E2::Arc(E2_CCW, notch.back(), Point2(9, 5), Point2(9, 4), 1.0));
        }
        c.Add(E2(9, 5, 0, 5));
        c.Add(E2(0, 5, 0, 0));
        return c;
    };
    const Contour bar = rounded({});
    const Contour square = FromPoints({{9.5, 4.5}, {11, 4.5}, {11, 6}, {9.5, 6}});
    const double y = 4.75, w = std::sqrt(1.0 - 0.75 * 0.75);  // the shallow notch's floor, where it meets the round
    const struct {
        const char* what;
        Contour after;
        bool sound;
    } cases[] = {
        {"the notch", rounded({{9 + h, 4.5}, {9.5, 4.5}, {9.5, 4 + h}}), true},
        {"half as deep", rounded({{9 + w, y}, {9.5, y}, {9.5, 4 + h}}), false},
        {"the round uncut", bar, false},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(Chained(c.after)) << c.what;
        EXPECT_EQ(ClipResultSound({bar, c.after, true, false}, square), c.sound) << c.what;
    }
}

// A nose sweeping on past the axis along the face it has just cut, over a corner a nanometre across
// that the step before left there: the side tests took that corner's edge, which lies on the
// swept area's edge, as inside the area, and the walk round the area went the long way, adding
// the area below the axis to the stock as a loop the wrong way round. The clip must leave the
// stock within the bar, less no more than what of it the area holds.
TEST(SimClip, NoseSweepingPastTheAxisAddsNoMaterialBelowIt)
{
    Contour stock, area;
    ASSERT_NO_FATAL_FAILURE(ReadFixture("nose_past_the_axis.txt", stock, area));
    const double inArea = double(PolygonArea(WithinConvex(Corners(stock), area)));
    ASSERT_LT(inArea, 1e-15);  // the corner, and no more
    for (const bool indexed : {false, true}) {
        SCOPED_TRACE(indexed ? "indexed" : "plain");
        const Contour A = ClipDone(stock, area, indexed);
        for (const E2& e : A)
            EXPECT_GE(e.start.y, -1e-9) << e.start.x;
        EXPECT_NEAR(SignedArea(A), SignedArea(stock), 1e-9);
    }
}

// The tool holder stands flush with the face the nose cuts and slides down along it, past a corner
// a nanometre across where the face met the bar's top: the clip of the holder's swept area (the
// collision check's) found the stock inconsistent. It meets nothing.
TEST(SimClip, HolderSlidingDownTheFaceItIsFlushWithMeetsNothing)
{
    Contour stock, area;
    ASSERT_NO_FATAL_FAILURE(ReadFixture("holder_along_the_face.txt", stock, area));
    for (const bool indexed : {false, true}) {
        SCOPED_TRACE(indexed ? "indexed" : "plain");
        const Contour A = ClipDone(stock, area, indexed);
        EXPECT_NEAR(SignedArea(A), SignedArea(stock), 1e-9);
    }
}

// A shoulder with a chamfer, and a thin area (0.00035 mm2) swept across the chamfer's foot, its
// corner 6e-7 mm along the shoulder from the chamfer's: the side tests find the clip inconsistent,
// and the retry by distances once kept a stock with a gap of 0.18 mm and 5.65 mm2 lost. The clip
// must cut what of the stock lies in the area.
TEST(SimClip, ThinAreaAcrossAChamfersFootIsCutAsItLies)
{
    const Contour stock = FromPoints({{0x0p+0, 0x1.4p+4},
                                      {0x0p+0, 0x0p+0},
                                      {0x1.4p+6, 0x0p+0},
                                      {0x1.4p+6, 0x1.1a44f1223d3a2p+4},
                                      {0x1.1088d0f2b1233p+6, 0x1.1a44f121bf93cp+4},
                                      {0x1.1270431b4fb9dp+6, 0x1.37ffffff37f8cp+4},
                                      {0x1.127043b7f3ef3p+6, 0x1.4p+4}});
    const Contour area = FromPoints({{0x1.10b699f7d6f58p+6, 0x1.1d1bfb77af77bp+4},
                                     {0x1.1088d0c8ed163p+6, 0x1.1a44f12158aaap+4},
                                     {0x1.108ad34589974p+6, 0x1.1a44f121ca72ep+4},
                                     {0x1.10b89c7473769p+6, 0x1.1d1bfb78213ffp+4}});
    // The fixture joins its corners, as the issue gives them, within the point tolerance.
    ASSERT_TRUE(Chained(stock));
    const double inArea = double(PolygonArea(WithinConvex(Corners(stock), area)));
    ASSERT_GT(inArea, 6e-5);
    for (const bool indexed : {false, true}) {
        SCOPED_TRACE(indexed ? "indexed" : "plain");
        const Contour A = ClipDone(stock, area, indexed);
        EXPECT_NEAR(SignedArea(stock) - SignedArea(A), inArea, 1e-9);
    }
}


// A compensated pass with a 0.8 mm nose (a float radius, 1.2e-8 mm over the path's) rounds a
// shoulder and runs on along the diameter: the lowest chord of the nose, at one of the steps, ends
// 1.2e-8 mm beyond the shoulder's face. The chord and the path of that end cross the face 6e-10 mm
// apart; the walk along the area began at the farther of the two and went round the corner between
// them, out beyond the face, and the result check refused the stock (the run ended "inconsistent"
// at some clocks). The clip must cut what of the stock the area holds and leave no corner beyond it.
TEST(SimClip, ChordEndingJustBeyondAShouldersFaceIsCutAsItLies)
{
    Contour stock, area;
    ASSERT_NO_FATAL_FAILURE(ReadFixture("chord_beyond_a_shoulder.txt", stock, area));
    ASSERT_TRUE(Chained(stock));
    const std::vector<Point2> corners = Corners(stock);
    const double inArea = double(PolygonArea(WithinConvex(corners, area)));
    ASSERT_GT(inArea, 9e-4);
    const auto beyond = [&](const E2& e) { return DistanceOutside(corners, e.start) > 1e-8; };
    ASSERT_TRUE(std::any_of(area.begin(), area.end(), beyond));  // the chord's end, beyond the face
    for (const bool indexed : {false, true}) {
        SCOPED_TRACE(indexed ? "indexed" : "plain");
        const Contour A = ClipDone(stock, area, indexed);
        EXPECT_NEAR(SignedArea(stock) - SignedArea(A), inArea, 1e-12);
        for (const E2& e : A)
            EXPECT_LE(DistanceOutside(corners, e.start), 1e-9) << e.start.x << " " << e.start.y;
    }
}

// The check's measure of the stock within a removal area, against the polygon cut by the area's half
// planes in extended precision: convex areas of 3 to 60 edges round an ellipse (the check takes
// those of 12 or more by the fan from the area's centre), outlines of random corners that wind
// either way and cross themselves, reach far beyond the area or pass through its corners.
TEST(SimClip, WindingAreaWithinAConvexAreaIsThePolygonsCutByItsHalfPlanes)
{
    constexpr double kAreaTolerance = 1e-9;  // mm^2, on areas of up to a few hundred
    std::mt19937 rng(97);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int round = 0; round < 400; ++round) {
        const int edges = round % 4 == 0 ? 3 + int(unit(rng) * 9) : 12 + int(unit(rng) * 49);
        const double cx = 4.0 * unit(rng) - 2.0, cy = 4.0 * unit(rng) - 2.0;
        const double rx = 0.5 + 5.0 * unit(rng), ry = round % 7 == 0 ? 0.01 : 0.5 + 5.0 * unit(rng);
        std::vector<double> angles;
        for (int i = 0; i < edges; ++i)
            angles.push_back(2.0 * M_PI * unit(rng));
        std::sort(angles.begin(), angles.end());
        std::vector<Point2> corners;
        for (const double a : angles)
            corners.push_back({cx + rx * std::cos(a), cy + ry * std::sin(a)});
        Contour area;
        for (size_t i = 0; i < corners.size(); ++i) {
            const Point2& a = corners[i];
            const Point2& b = corners[(i + 1) % corners.size()];
            area.Add(E2(a.x, a.y, b.x, b.y));
        }
        std::vector<Point2> outline;
        const int points = 3 + int(unit(rng) * 60);
        const double spread = round % 3 == 0 ? 20.0 : 8.0;
        for (int i = 0; i < points; ++i) {
            if (unit(rng) < 0.1)
                outline.push_back(corners[size_t(unit(rng) * double(corners.size())) % corners.size()]);
            else
                outline.push_back({spread * (unit(rng) - 0.5), spread * (unit(rng) - 0.5)});
        }
        SCOPED_TRACE("round " + std::to_string(round));
        const double judge = double(PolygonArea(WithinConvex(outline, area)));
        EXPECT_NEAR(WindingAreaWithin(outline, area), judge, kAreaTolerance);
        std::reverse(outline.begin(), outline.end());
        EXPECT_NEAR(WindingAreaWithin(outline, area), -judge, kAreaTolerance);
    }
}

}  // namespace

namespace {

// Every field the clip sets, compared exactly: the two searches split the same elements at the
// same points in the same order, so nothing may differ, not even in the last bit.
bool SameElement(const E2& a, const E2& b)
{
    return a.kind == b.kind && a.start.x == b.start.x && a.start.y == b.start.y && a.end.x == b.end.x &&
           a.end.y == b.end.y && std::equal(std::begin(a.data), std::end(a.data), std::begin(b.data)) &&
           a.origin == b.origin && a.index == b.index && a.mark == b.mark;
}

std::string FirstDifference(const Contour& sorted, const Contour& plain)
{
    if (sorted.GetItemsInContainer() != plain.GetItemsInContainer())
        return "elements " + std::to_string(sorted.GetItemsInContainer()) + " against " +
               std::to_string(plain.GetItemsInContainer());
    for (int i = 0; i < sorted.GetItemsInContainer(); ++i) {
        if (!SameElement(sorted[i], plain[i]))
            return "element " + std::to_string(i);
    }
    return {};
}

// A stock standing on the axis from x = 0 to `width`, its top (run right to left) one of: a dome of
// short chords; chords with a few long lines among them, each wider than the chords' median; a
// row of arcs between short chords.
Contour PairSearchStock(std::mt19937& rng, int shape)
{
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const double width = 40.0, shoulder = 10.0, rise = 6.0 + 6.0 * unit(rng);
    const int chords = 60 + int(unit(rng) * 140);
    std::vector<double> xs;  // falling from width to 0
    for (int k = 0; k <= chords; ++k)
        xs.push_back(width * (1.0 - double(k) / chords));
    if (shape == 1) {  // a few long lines: drop the chord ends inside a handful of stretches
        std::vector<double> kept;
        std::vector<bool> drop(xs.size(), false);
        for (int run = 0; run < 4; ++run) {
            const int from = 1 + int(unit(rng) * (chords - 12));
            for (int k = from; k < from + 4 + int(unit(rng) * 8) && k < chords; ++k)
                drop[size_t(k)] = true;
        }
        for (size_t k = 0; k < xs.size(); ++k) {
            if (!drop[k])
                kept.push_back(xs[k]);
        }
        xs = kept;
    }
    const auto top = [&](double x) { return shoulder + rise * std::sin(M_PI * x / width) + 0.3 * unit(rng); };
    Contour c;
    c.Add(E2(0.0, 0.0, width, 0.0));
    Point2 at(width, shoulder);
    c.Add(E2(width, 0.0, at.x, at.y));
    for (size_t k = 1; k < xs.size(); ++k) {
        const Point2 next(xs[k], k + 1 == xs.size() ? shoulder : top(xs[k]));
        if (shape == 2 && k % 7 == 3 && k + 1 < xs.size()) {
            // A half circle bulging up over the chord, run counter-clockwise from its right end.
            const Point2 centre((at.x + next.x) / 2.0, (at.y + next.y) / 2.0);
            const double radius = std::hypot(at.x - centre.x, at.y - centre.y);
            c.Add(E2::Arc(E2_CCW, at, next, centre, radius));
        } else {
            c.Add(E2(at.x, at.y, next.x, next.y));
        }
        at = next;
    }
    c.Add(E2(0.0, shoulder, 0.0, 0.0));
    return c;
}

// A star-shaped area of `edges` lines about `centre`, run counter-clockwise.
Contour PairSearchArea(std::mt19937& rng, const Point2& centre, int edges, double size)
{
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<Point2> corners;
    const double turn = 2.0 * M_PI * unit(rng);
    for (int k = 0; k < edges; ++k) {
        const double angle = turn + 2.0 * M_PI * (k + 0.8 * unit(rng)) / edges;
        const double r = size * (0.4 + 0.6 * unit(rng));
        corners.emplace_back(centre.x + r * std::cos(angle), centre.y + r * std::sin(angle));
    }
    return FromPoints(corners);
}

}  // namespace

// An area of many edges finds the stock elements its edges may cross by a sorted search over the
// elements' left sides; the clip it makes must be the one testing every pair makes, element for
// element (a pair the search misses sends the clip to its second try, which outlines the same
// area differently).
TEST(SimClipProperty, SortedPairSearchClipsAsEveryPairDoes)
{
    std::mt19937 rng(20261216u);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const int rounds = testsupport::SweepRounds(150);
    int compared = 0, cut = 0;
    for (int round = 0; round < rounds; ++round) {
        const int shape = round % 3;
        const Contour stock = PairSearchStock(rng, shape);
        for (int trial = 0; trial < 6; ++trial) {
            const int edges = 9 + int(unit(rng) * 32);
            const Point2 centre(2.0 + 36.0 * unit(rng), 8.0 + 10.0 * unit(rng));
            const double size = 0.3 + 6.0 * unit(rng) * unit(rng);
            const Contour area = PairSearchArea(rng, centre, edges, size);
            Contour sortedA = stock, sortedB = area, sortedC;
            Contour plainA = stock, plainB = area, plainC;
            ClipAllPairs(false);
            const int sortedR = ClipContour(sortedA, sortedB, sortedC, 7);
            ClipAllPairs(true);
            const int plainR = ClipContour(plainA, plainB, plainC, 7);
            ClipAllPairs(false);
            const std::string where = "round " + std::to_string(round) + " trial " + std::to_string(trial) +
                                      " shape " + std::to_string(shape) + " edges " + std::to_string(edges);
            ASSERT_EQ(sortedR, plainR) << where;
            ASSERT_EQ(FirstDifference(sortedA, plainA), "") << where << " (stock)";
            ASSERT_EQ(FirstDifference(sortedC, plainC), "") << where << " (part cut off)";
            ++compared;
            if (plainA.GetItemsInContainer() != stock.GetItemsInContainer())
                ++cut;
        }
    }
    EXPECT_GT(cut, compared / 6);
}
