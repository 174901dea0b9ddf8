// The chords of a cutter's nose clipped out of the stock in runs leave the stock that their clips
// one by one leave: the same moves cut a bar both ways, and after every thousand moves and at the
// end the two stocks hold the same area and every corner of each lies on the other's outline.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "panel/sim/clip.h"
#include "panel/sim/material_removal.h"
#include "panel/sim/stock_report.h"
#include "panel/sim/workpiece.h"
#include "tests/sim/roughing_insert.h"

namespace {

using sim::E2;
using sim::Point2;

// How far apart the two ways may leave the stock: its area (mm^2) and any corner from the other
// stock's outline (mm).
constexpr double kAreaApart = 1e-6;
constexpr double kCornerApart = 1e-6;
constexpr int kMovesBetweenComparisons = 1000;

// The insert of the examples' roughing tool, its tip rounded to the nose; sharp for a nose of 0.
sim::Contour Cutter(double nose)
{
    sim::CTurnCalculator model;
    sim::ToolPath path;
    sim::CWorkpieceShapes shapes(model, path);
    simtest::DrawRoughingInsert(model.cutter);
    if (nose > 0.0) {
        EXPECT_TRUE(shapes.RoundToolNose(nose).has_value());
    }
    return model.cutter;
}

// A move of the tool's point to (z, x): straight, or circular about a centre; a rapid one moves
// the tool without cutting (into the material, say, as a program may).
struct Move {
    Point2 to;
    bool rapid = false;
    bool arc = false;
    Point2 centre;
    int kind = sim::E2_CW;
    bool compareAfter = false;  // the stocks are compared after this move too
};

Move Straight(const Point2& to)
{
    Move m;
    m.to = to;
    return m;
}

// The finishing pass over the first `count` of the 28,000 chords of a dome of radius 25 on the end
// of a bar of radius 25 (its end at Z 100), a diagonal plunge into the bar in steps of 0.05 mm, a
// pass back out along Z and an arc; then a rapid move that buries the nose in the bar, and a pass
// from there, where the material round the nose stays as the chords leave it. Then, from outside
// the bar, a pass towards the chuck and back the other way over what it cut, a long cut in one
// step (its back edges sweep across where the tool stood), and a plunge to the axis in one step
// that parts the end of the bar off.
std::vector<Move> Moves(int count)
{
    std::vector<Move> moves;
    constexpr int kDomeChords = 28000;
    for (int i = 1; i <= count; ++i) {
        const double a = std::numbers::pi / 4.0 * i / kDomeChords;
        moves.push_back(Straight({100.0 - 25.0 * std::sin(a), 25.0 * std::cos(a)}));
    }
    Point2 at = moves.back().to;
    for (int i = 0; i < 40; ++i) {
        at = at + Point2(-0.05, -0.05);
        moves.push_back(Straight(at));
    }
    for (int i = 0; i < 20; ++i) {
        at = at + Point2(0.5, 0.0);
        moves.push_back(Straight(at));
    }
    // A quarter circle down and towards the chuck, counter-clockwise about a centre below the tool.
    Move arc;
    arc.centre = at + Point2(0.0, -3.0);
    arc.to = arc.centre + Point2(-3.0, 0.0);
    arc.arc = true;
    arc.kind = sim::E2_CCW;
    moves.push_back(arc);
    Move buried = Straight({60.0, 20.0});
    buried.rapid = true;
    moves.push_back(buried);
    for (int i = 1; i <= 40; ++i)
        moves.push_back(Straight({60.0 - 0.05 * i, 20.0 - 0.01 * i}));
    moves.back().compareAfter = true;
    Move clear = Straight({56.0, 30.0});
    clear.rapid = true;
    moves.push_back(clear);
    clear.to = {50.0, 23.5};
    moves.push_back(clear);
    for (int i = 1; i <= 20; ++i)
        moves.push_back(Straight({50.0 - 0.3 * i, 23.5 - 0.002 * i}));
    moves.back().compareAfter = true;
    for (int i = 1; i <= 20; ++i)
        moves.push_back(Straight({44.0 + 0.4 * i, 23.46 - 0.02 * i}));
    moves.back().compareAfter = true;
    clear.to = {40.0, 30.0};
    moves.push_back(clear);
    clear.to = {40.0, 22.0};
    moves.push_back(clear);
    moves.push_back(Straight({20.0, 16.0}));
    moves.back().compareAfter = true;
    clear.to = {75.0, 30.0};
    moves.push_back(clear);
    moves.push_back(Straight({75.0, -1.0}));
    return moves;
}

// A stock cut by the moves one way, its tool and index.
struct Cut {
    Cut(double nose, sim::ChordClips how) : cutter(Cutter(nose)), chordClips(how)
    {
        sim::BuildNewStock(stock, 50.0, 0.0, 100.0, 0.0);
        sim::TranslateContour(cutter, at.x, at.y);
    }
    void Make(const Move& m)
    {
        partedOff.Flush(sim::Contour::FlushKeepBlock);
        if (m.rapid) {
        } else if (m.arc) {
            E2 step = E2::Arc(m.kind, at, m.to, m.centre, std::hypot(at.x - m.centre.x, at.y - m.centre.y));
            ASSERT_EQ(sim::SweepToolAlongArc(step, cutter, stock, partedOff, 1, &index, chordClips), sim::CUT_OK);
        } else {
            ASSERT_EQ(sim::SweepToolAlongLine(sim::LineStep(m.to.x - at.x, m.to.y - at.y), cutter, stock, partedOff,
                                              sim::ORIGIN_PLAIN, &index, chordClips),
                      sim::CUT_OK);
        }
        sim::TranslateContour(cutter, m.to.x - at.x, m.to.y - at.y);
        at = m.to;
    }

    sim::Contour stock{64, 64}, partedOff, cutter;
    sim::ContourIndex index;
    sim::ChordClips chordClips;
    Point2 at{100.0, 25.0};  // the tool's point: on the bar's edge
};

// The corners of `a` that lie farther than kCornerApart from every element of `b` (found by b's
// index), as text; empty when there is none.
std::string CornersOff(const sim::Contour& a, sim::Contour b)
{
    sim::ContourIndex index;
    index.Sync(b);
    std::string off;
    std::vector<int> near;
    for (const E2& e : a) {
        near.clear();
        sim::Box2 box;
        box.Add(e.start);
        index.Query(b, box.Widened(kCornerApart), near);
        double nearest = INFINITY;
        for (const int i : near)
            nearest = std::min(nearest, sim::ElementDistance(e.start, b[i]));
        if (!(nearest <= kCornerApart) && off.size() < 2000)
            off += "(" + std::to_string(e.start.x) + ", " + std::to_string(e.start.y) + ") " +
                   std::to_string(nearest) + " mm off\n";
    }
    return off;
}

void ExpectSameStock(const Cut& one, const Cut& runs, const std::string& when)
{
    SCOPED_TRACE(when);
    EXPECT_NEAR(sim::ContourArea(runs.stock), sim::ContourArea(one.stock), kAreaApart);
    EXPECT_EQ(CornersOff(one.stock, runs.stock), "") << "corners of the chords' stock off the runs' one";
    EXPECT_EQ(CornersOff(runs.stock, one.stock), "") << "corners of the runs' stock off the chords' one";
    EXPECT_EQ(one.partedOff.IsEmpty(), runs.partedOff.IsEmpty());
}

class ChordClipsTest : public testing::TestWithParam<double> {};

TEST_P(ChordClipsTest, RunsOfChordsLeaveTheStockOfTheChordsOneByOne)
{
    const double nose = GetParam();
    const std::vector<Move> moves = Moves(3000);
    Cut one(nose, sim::ChordClips::OneByOne), runs(nose, sim::ChordClips::Grouped);
    long long clipsOne = 0, clipsRuns = 0;
    for (size_t i = 0; i < moves.size(); ++i) {
        long long before = sim::ClipsDone();
        one.Make(moves[i]);
        clipsOne += sim::ClipsDone() - before;
        before = sim::ClipsDone();
        runs.Make(moves[i]);
        clipsRuns += sim::ClipsDone() - before;
        if (HasFatalFailure())
            return;
        if ((i + 1) % kMovesBetweenComparisons == 0 || i + 1 == moves.size() || moves[i].compareAfter)
            ExpectSameStock(one, runs, "after move " + std::to_string(i + 1));
        if (HasFailure())
            return;
    }
    // The runs are what makes a nose cheap: far fewer clips than its chords. A sharp tool has no
    // chords, and its clips are the same both ways.
    if (nose > 0.0)
        EXPECT_LT(clipsRuns * 2, clipsOne);
    else
        EXPECT_EQ(clipsRuns, clipsOne);
}

INSTANTIATE_TEST_SUITE_P(Noses, ChordClipsTest, testing::Values(0.4, 0.8, 0.0), [](const auto& info) {
    return info.param == 0.0 ? std::string("Sharp") : "Nose" + std::to_string(int(info.param * 10 + 0.5)) + "Tenths";
});

}  // namespace

namespace {

// A fresh bar put in place of the cut one (a restart, a stock given anew) with the nose standing
// where the last step left it, now within the bar: the nose holds material again, so that the next
// step is not taken for one whose cutter the stock left clear, and both ways still cut alike.
TEST(ChordClipsFreshBar, ANoseStandingInAFreshBarCutsAsItsChords)
{
    Cut one(0.4, sim::ChordClips::OneByOne), runs(0.4, sim::ChordClips::Grouped);
    for (Cut* cut : {&one, &runs}) {
        for (const Point2& to : {Point2(99.0, 24.0), Point2(90.0, 24.0), Point2(80.0, 24.0)})
            cut->Make(Straight(to));
        if (HasFatalFailure())
            return;
        sim::BuildNewStock(cut->stock, 50.0, 0.0, 100.0, 0.0);
        cut->index.Invalidate();
        cut->index.Sync(cut->stock);
        cut->Make(Straight({70.0, 24.0}));
        cut->Make(Straight({60.0, 24.0}));
    }
    ExpectSameStock(one, runs, "a fresh bar under the nose");
}

}  // namespace
