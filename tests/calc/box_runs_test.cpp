// Boxes looked up by runs along which they move one way: every look-up finds exactly the boxes a
// plain test of every box finds, in growing position, whatever hint it is given.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "calc/compensation/box_tree.h"
#include "calc/compensation/stages.h"

namespace {

using calc_comp::BoxRuns;
using calc_comp::BoxValue;

BoxValue Box(double z0, double z1, double x0, double x1)
{
    return {{std::min(z0, z1), std::min(x0, x1)}, {std::max(z0, z1), std::max(x0, x1)}};
}

// The positions of the boxes meeting q (sides touching count), by testing each.
std::vector<std::size_t> Meeting(const std::vector<BoxValue>& boxes, const BoxValue& q)
{
    std::vector<std::size_t> out;
    for (std::size_t k = 0; k < boxes.size(); ++k)
        if (boost::geometry::intersects(boxes[k], q))
            out.push_back(k);
    return out;
}

// The boxes of a path of straight moves from (0, 0): each a step in Z and X drawn from the given
// ranges; zero-length steps and steps along one axis only come up often.
std::vector<BoxValue> Walk(std::mt19937& random, int count, double zLow, double zHigh, double xLow, double xHigh)
{
    std::uniform_real_distribution<double> dz(zLow, zHigh), dx(xLow, xHigh);
    std::uniform_int_distribution<int> kind(0, 5);
    std::vector<BoxValue> boxes;
    double z = 0, x = 0;
    for (int k = 0; k < count; ++k) {
        const int which = kind(random);
        const double nz = which == 1 || which == 3 ? z : z + dz(random);
        const double nx = which == 2 || which == 3 ? x : x + dx(random);
        boxes.push_back(Box(z, nz, x, nx));
        z = nz;
        x = nx;
    }
    return boxes;
}

TEST(BoxRuns, FindsWhatTestingEveryBoxFindsWithAnyHint)
{
    std::mt19937 random(96);
    struct Shape {
        const char* name;
        double zLow, zHigh, xLow, xHigh;
    };
    // A staircase (one run), one that turns back now and then (a few runs), and a zigzag (many).
    const Shape shapes[] = {
        {"staircase", -4, 0, 0, 0.5},
        {"turning", -4, 0.3, -0.1, 0.5},
        {"zigzag", -1, 1, -1, 1},
    };
    for (const Shape& shape : shapes) {
        for (int trial = 0; trial < 20; ++trial) {
            const int count = 1 + static_cast<int>(random() % 300);
            const std::vector<BoxValue> boxes = Walk(random, count, shape.zLow, shape.zHigh, shape.xLow, shape.xHigh);
            BoxRuns runs;
            ASSERT_TRUE(runs.Build(boxes, boxes.size() + 1)) << shape.name;
            std::uniform_int_distribution<std::size_t> position(0, boxes.size() - 1);
            std::uniform_real_distribution<double> margin(0, 3);
            for (int query = 0; query < 60; ++query) {
                // A box of the sequence itself widened (as the slicing and the verdict ask), or one
                // touching a box's side exactly.
                const BoxValue& around = boxes[position(random)];
                const double m = query % 5 == 0 ? 0.0 : margin(random);
                const BoxValue q = query % 7 == 0
                                       ? Box(around.max_corner().get<0>(), around.max_corner().get<0>() + 1,
                                             around.min_corner().get<1>(), around.max_corner().get<1>())
                                       : Box(around.min_corner().get<0>() - m, around.max_corner().get<0>() + m,
                                             around.min_corner().get<1>() - m, around.max_corner().get<1>() + m);
                const std::vector<std::size_t> expected = Meeting(boxes, q);
                for (const std::size_t hint : {BoxRuns::kNoHint, position(random), std::size_t{0}, boxes.size() - 1,
                                               boxes.size() + 5}) {
                    std::vector<std::size_t> found;
                    runs.Query(q, [&](std::size_t k) { found.push_back(k); }, hint);
                    ASSERT_EQ(found, expected) << shape.name << " trial " << trial << " query " << query << " hint " << hint;
                }
            }
        }
    }
}

TEST(BoxRuns, LeavesManyRunsToTheTree)
{
    std::mt19937 random(7);
    BoxRuns runs;
    // A staircase of diameters and shoulders is one run however long.
    std::vector<BoxValue> stairs;
    for (int k = 0; k < 1000; ++k) {
        stairs.push_back(Box(-4.0 * k, -4.0 * (k + 1), 10 + 0.5 * k, 10 + 0.5 * k));
        stairs.push_back(Box(-4.0 * (k + 1), -4.0 * (k + 1), 10 + 0.5 * k, 10.5 + 0.5 * k));
    }
    EXPECT_TRUE(runs.Build(stairs, 2));
    // A wave of diameters between faces up and down turns every other box.
    std::vector<BoxValue> wave;
    for (int k = 0; k < 100; ++k) {
        const double x = k % 2 == 0 ? 10 : 10.2;
        wave.push_back(Box(-0.4 * k, -0.4 * (k + 1), x, x));
        wave.push_back(Box(-0.4 * (k + 1), -0.4 * (k + 1), x, k % 2 == 0 ? 10.2 : 10));
    }
    EXPECT_FALSE(runs.Build(wave, calc_comp::kMostBoxRuns));
    EXPECT_FALSE(runs.Built());
    // An empty sequence answers nothing.
    EXPECT_TRUE(runs.Build({}, 1));
    bool visited = false;
    runs.Query(Box(-1, 1, -1, 1), [&](std::size_t) { visited = true; });
    EXPECT_FALSE(visited);
}

TEST(BoxRuns, PairsAlongAPathOneWayInZAreThoseOfEveryPairTested)
{
    std::mt19937 random(1996);
    using Pairs = std::vector<std::pair<std::size_t, std::size_t>>;
    for (int trial = 0; trial < 200; ++trial) {
        // Falling or rising in Z (faces: no step in Z, often), any way in X, the boxes widened by a
        // margin now and then as the slicing widens them.
        const double way = trial % 2 == 0 ? -1 : 1;
        std::vector<BoxValue> boxes = Walk(random, 1 + static_cast<int>(random() % 120), 0, 0.4, -1, 1);
        const double margin = trial % 3 == 0 ? 1e-4 : 0.0;
        for (BoxValue& b : boxes)
            b = Box(way * b.min_corner().get<0>() - margin, way * b.max_corner().get<0>() + margin,
                    b.min_corner().get<1>() - margin, b.max_corner().get<1>() + margin);
        Pairs expected;
        for (std::size_t i = 0; i < boxes.size(); ++i)
            for (std::size_t j = i + 1; j < boxes.size(); ++j)
                if (boost::geometry::intersects(boxes[i], boxes[j]))
                    expected.push_back({i, j});
        for (const std::size_t looks : {std::size_t{1000}, std::size_t{1}}) {
            Pairs found;
            const std::size_t done = calc_comp::MeetingPairsOneWayInZ(
                boxes, looks, [&](std::size_t i, std::size_t j) { found.push_back({i, j}); });
            // Within a small budget some boxes are left to the tree: those before stand complete.
            Pairs upTo;
            for (const auto& pair : expected)
                if (pair.first < done)
                    upTo.push_back(pair);
            ASSERT_EQ(found, upTo) << "trial " << trial << " looks " << looks;
            if (looks == 1000) {
                EXPECT_EQ(done, boxes.size());
            }
        }
    }
    // A path that turns back in Z is left to the tree whole.
    const std::vector<BoxValue> back = {Box(0, -1, 0, 0), Box(-1, -1, 0, 1), Box(-1, 0.5, 1, 1)};
    bool called = false;
    EXPECT_EQ(calc_comp::MeetingPairsOneWayInZ(back, 1000, [&](std::size_t, std::size_t) { called = true; }), 0u);
    EXPECT_FALSE(called);
}

// Boxes not drawn from a walk: each side drifts on its own, mostly one way, turning back now and
// then by a hair (a few ulps) or by much, often repeating a value, at any scale up to the largest
// finite doubles. Queries anywhere: a box's own, widened, a point, one far off, one spanning all.
TEST(BoxRuns, FindsWhatTestingEveryBoxFindsForSidesDriftingApart)
{
    std::mt19937 random(4096);
    std::uniform_real_distribution<double> unit(0, 1);
    const double scales[] = {1e-3, 1, 150, 1e150, std::numeric_limits<double>::max() / 8};
    for (int trial = 0; trial < 400; ++trial) {
        const double scale = scales[trial % 5];
        const int count = 1 + static_cast<int>(random() % 200);
        double side[4] = {0, 0, 0, 0};
        int way[4];
        for (int& w : way)
            w = random() % 2 == 0 ? 1 : -1;
        std::vector<BoxValue> boxes;
        for (int k = 0; k < count; ++k) {
            for (int s = 0; s < 4; ++s) {
                const double pick = unit(random);
                if (pick < 0.3)
                    continue;  // the same value again
                if (pick < 0.4)
                    side[s] = std::nextafter(side[s], -way[s] * std::numeric_limits<double>::infinity());
                else if (pick < 0.45)
                    side[s] -= way[s] * scale * unit(random);
                else
                    side[s] += way[s] * scale * unit(random);
                if (!std::isfinite(side[s]))
                    side[s] = 0;
            }
            boxes.push_back(Box(side[0], side[1], side[2], side[3]));
        }
        BoxRuns runs;
        ASSERT_TRUE(runs.Build(boxes, boxes.size() + 1));
        std::uniform_int_distribution<std::size_t> position(0, boxes.size() - 1);
        for (int query = 0; query < 40; ++query) {
            const BoxValue& a = boxes[position(random)];
            const BoxValue& b = boxes[position(random)];
            const double m = scale * unit(random);
            BoxValue q;
            switch (query % 5) {
            case 0: q = a; break;
            case 1: q = Box(a.min_corner().get<0>() - m, a.max_corner().get<0>() + m, a.min_corner().get<1>() - m,
                            a.max_corner().get<1>() + m); break;
            case 2: q = Box(a.min_corner().get<0>(), a.min_corner().get<0>(), b.max_corner().get<1>(),
                            b.max_corner().get<1>()); break;  // a point on two boxes' sides
            case 3: q = Box(a.min_corner().get<0>(), b.max_corner().get<0>(), a.max_corner().get<1>(),
                            b.min_corner().get<1>()); break;  // spanning two runs
            default: q = Box(-std::numeric_limits<double>::max(), std::numeric_limits<double>::max(),
                             a.max_corner().get<1>(), a.max_corner().get<1>() + m); break;
            }
            const std::vector<std::size_t> expected = Meeting(boxes, q);
            for (const std::size_t hint : {BoxRuns::kNoHint, position(random), std::size_t{0}, boxes.size() - 1,
                                           boxes.size(), BoxRuns::kNoHint - 1}) {
                std::vector<std::size_t> found;
                runs.Query(q, [&](std::size_t k) { found.push_back(k); }, hint);
                ASSERT_EQ(found, expected) << "trial " << trial << " query " << query << " hint " << hint;
            }
        }
    }
}

TEST(BoxRuns, KeepsRunsUpToTheMostGivenAndNaNBoxesApart)
{
    // Four runs: down, up, down, up in Z, each of three boxes.
    std::vector<BoxValue> boxes;
    for (int run = 0; run < 4; ++run)
        for (int k = 0; k < 3; ++k) {
            const double z = run % 2 == 0 ? -k : k;
            boxes.push_back(Box(z, z, run, run));
        }
    BoxRuns runs;
    EXPECT_TRUE(runs.Build(boxes, 4));
    EXPECT_FALSE(runs.Build(boxes, 3));
    EXPECT_TRUE(runs.Build(boxes, 5));
    // A box with a NaN side meets nothing and parts the boxes around it.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<BoxValue> withNaN = {Box(0, 1, 0, 1), BoxValue{{nan, 0}, {nan, 1}}, Box(1, 2, 0, 1)};
    ASSERT_TRUE(runs.Build(withNaN, 3));
    std::vector<std::size_t> found;
    runs.Query(Box(0.5, 1.5, 0.5, 0.5), [&](std::size_t k) { found.push_back(k); }, 1);
    EXPECT_EQ(found, (std::vector<std::size_t>{0, 2}));
}

// Along a path one way in Z whose boxes overlap far in Z (wide arcs, margins), of many widths.
TEST(BoxRuns, PairsOneWayInZWhereBoxesOverlapFar)
{
    std::mt19937 random(2026);
    std::uniform_real_distribution<double> unit(0, 1);
    for (int trial = 0; trial < 200; ++trial) {
        const int count = 1 + static_cast<int>(random() % 150);
        std::vector<BoxValue> boxes;
        double low = 0, high = 0;
        for (int k = 0; k < count; ++k) {
            if (unit(random) < 0.7)
                low += unit(random) < 0.3 ? 0.0 : unit(random);
            // One trial in four lets the far sides go back now and then: no longer one way.
            const double far = low + (unit(random) < 0.2 ? 0.0 : 5 * unit(random));
            high = trial % 4 == 3 && unit(random) < 0.1 ? far : std::max(high, far);
            const double x = 4 * unit(random);
            const double z0 = trial % 2 == 0 ? low : -high, z1 = trial % 2 == 0 ? high : -low;
            boxes.push_back(Box(z0, z1, x, x + (unit(random) < 0.3 ? 0.0 : unit(random))));
        }
        std::vector<std::pair<std::size_t, std::size_t>> expected, found;
        for (std::size_t i = 0; i < boxes.size(); ++i)
            for (std::size_t j = i + 1; j < boxes.size(); ++j)
                if (boost::geometry::intersects(boxes[i], boxes[j]))
                    expected.push_back({i, j});
        bool oneWay = true;
        for (std::size_t k = 1; k < boxes.size(); ++k)
            oneWay = oneWay && (trial % 2 == 0 ? boxes[k].max_corner().get<0>() >= boxes[k - 1].max_corner().get<0>()
                                               : boxes[k].min_corner().get<0>() <= boxes[k - 1].min_corner().get<0>());
        const std::size_t done = calc_comp::MeetingPairsOneWayInZ(
            boxes, boxes.size() + 1, [&](std::size_t i, std::size_t j) { found.push_back({i, j}); });
        EXPECT_EQ(done, oneWay ? boxes.size() : 0u) << "trial " << trial;
        if (!oneWay)
            expected.clear();
        ASSERT_EQ(found, expected) << "trial " << trial;
    }
}

// The lists kept for the next contour: handed out empty, their memory reused, a few of bounded size.
TEST(SparePieces, KeepsAFewBoundedListsAndHandsThemOutEmpty)
{
    // Whatever this thread kept before is taken first.
    while (calc_comp::SparePieces().capacity() > 0) {
    }
    std::vector<calc_comp::PathPiece> one(100);
    const calc_comp::PathPiece* memory = one.data();
    calc_comp::KeepPieces(std::move(one));
    std::vector<calc_comp::PathPiece> again = calc_comp::SparePieces();
    EXPECT_TRUE(again.empty());
    EXPECT_EQ(again.data(), memory);
    EXPECT_GE(again.capacity(), 100u);
    // Far too large a list is let go; of many handed back only a few are kept.
    std::vector<calc_comp::PathPiece> huge;
    huge.reserve(std::size_t{1} << 20);
    calc_comp::KeepPieces(std::move(huge));
    EXPECT_EQ(calc_comp::SparePieces().capacity(), 0u);
    for (int k = 0; k < 100; ++k) {
        std::vector<calc_comp::PathPiece> list(10);
        calc_comp::KeepPieces(std::move(list));
    }
    int kept = 0;
    while (calc_comp::SparePieces().capacity() > 0)
        ++kept;
    EXPECT_GE(kept, 1);
    EXPECT_LE(kept, 8);
}

// The contour's look-up of the earliest element nearer than a distance to a piece, by runs (few) or
// by the tree (many), against measuring every element, with the approach left out and the element
// read after the contour counted as the one after the last.
TEST(ContourPieces, NearerElementIsTheEarliestMeasuredOneByOne)
{
    std::mt19937 random(1012);
    std::uniform_real_distribution<double> unit(0, 1);
    for (int trial = 0; trial < 120; ++trial) {
        calc_comp::Contour contour;
        contour.approach = trial % 3 != 0;
        // A staircase of diameters and shoulders (one run), or a zigzag that comes back over itself.
        const bool zigzag = trial % 2 == 1;
        calc_comp::Point at{0, 10};
        const int count = 2 + static_cast<int>(random() % 60);
        for (int k = 0; k < count; ++k) {
            calc_comp::Element e;
            e.start = at;
            if (zigzag)
                at = {at.z + (unit(random) - 0.6) * 2, at.x + (unit(random) - 0.5) * 2};
            else if (k % 2 == 0)
                at.z -= 0.05 + 2 * unit(random);
            else
                at.x += 0.05 + unit(random);
            e.end = at;
            e.line = k + 1;
            contour.elements.push_back(e);
        }
        contour.hasAfter = trial % 4 < 2;
        contour.after.start = at;
        contour.after.end = {at.z - 1, at.x + 3};
        calc_comp::ContourPieces programmed;
        calc_comp::IndexContour(contour, programmed);
        const int first = contour.approach ? 1 : 0;
        const int last = static_cast<int>(count) + (contour.hasAfter ? 1 : 0);  // one past
        const auto pieceOf = [&](int element) {
            const calc_comp::Element& e = element < count ? contour.elements[static_cast<std::size_t>(element)]
                                                          : contour.after;
            return calc_clearance::Segment(e.start, e.end);
        };
        for (int query = 0; query < 40; ++query) {
            const int around = first + static_cast<int>(random() % static_cast<unsigned>(last - first));
            const calc_clearance::Piece near = pieceOf(around);
            const double t = unit(random);
            const calc_comp::Point p{near.start.z + t * (near.end.z - near.start.z) + unit(random) - 0.5,
                                     near.start.x + t * (near.end.x - near.start.x) + unit(random) - 0.5};
            const calc_clearance::Piece piece = query % 2 == 0 ? calc_clearance::Segment(p, p)
                                                               : calc_clearance::Segment(p, {p.z - unit(random), p.x});
            const double d = 0.01 + 1.5 * unit(random);
            const int skip = query % 3 == 0 ? around : -1;  // an element left out, as its own is
            const auto counts = [&](int element) { return element != skip; };
            int expected = -1;
            for (int element = first; element < last && expected < 0; ++element)
                if (counts(element) && calc_clearance::Distance(piece, pieceOf(element)) < d)
                    expected = element;
            for (const int hint : {-1, around, first, last + 3}) {
                EXPECT_EQ(programmed.NearerElement(piece, d, counts, hint), expected)
                    << "trial " << trial << " query " << query << " hint " << hint << (zigzag ? " zigzag" : " staircase");
            }
        }
    }
}

}  // namespace
