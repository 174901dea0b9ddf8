// The turning model: its built-in tool, new stocks, chords of arcs, the chuck and the tailstock
// fitted to the stock, and the element comparisons of material removal.
#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <optional>
#include <utility>
#include <vector>

#include "panel/sim/material_removal.h"
#include "panel/sim/workpiece.h"

namespace {

using namespace sim;

void ExpectChain(const Contour& c, std::initializer_list<Point2> points, double tolerance = 1e-9)
{
    const std::vector<Point2> p(points);
    ASSERT_EQ(size_t(c.GetItemsInContainer()), p.size() - 1);
    for (size_t i = 0; i + 1 < p.size(); ++i) {
        EXPECT_TRUE(c[int(i)].start.Equals(p[i], tolerance))
            << "start of " << i << ": " << c[int(i)].start.x << "," << c[int(i)].start.y;
        EXPECT_TRUE(c[int(i)].end.Equals(p[i + 1], tolerance))
            << "end of " << i << ": " << c[int(i)].end.x << "," << c[int(i)].end.y;
    }
}

TEST(SimTurnModel, NewModelHasTheBuiltInToolAtItsStartPlace)
{
    const CTurnCalculator model;
    ExpectChain(model.cutter, {{210, 60}, {215, 65}, {215, 70}, {210, 70}, {210, 60}});
    ExpectChain(model.toolHolder, {{215, 65}, {220, 70}, {220, 100}, {210, 100}, {210, 70}});
    EXPECT_EQ(model.scale, 2.0);
    EXPECT_TRUE(model.tailstockShown);
    EXPECT_TRUE(model.collisionCheck);
    EXPECT_FALSE(model.toolOnAxis);
    EXPECT_EQ(model.stock.GetItemsInContainer(), 0);
    EXPECT_EQ(model.blank.GetItemsInContainer(), 0);
    EXPECT_EQ(model.partedOff.GetItemsInContainer(), 0);
    EXPECT_EQ(model.tailstock.GetItemsInContainer(), 0);
    EXPECT_EQ(model.chuck.Type, 1);
}

TEST(SimTurnModel, NewStock)
{
    Contour bar;
    BuildNewStock(bar, 50, 0, 100, 0);
    ExpectChain(bar, {{0, 25}, {0, 0}, {100, 0}, {100, 25}, {0, 25}});

    Contour centred;
    BuildNewStock(centred, 50, 0, 100, 4);  // pilot bore 2W + 0.5 = 8.5 deep
    const double a = 4 / 3.464101615138, c = 4 / 1.154700538379;
    ExpectChain(centred, {{0, 0}, {91.5, 0}, {91.5 + a, 2}, {100 - c, 2}, {100, 4}, {100, 25}, {0, 25}, {0, 0}});

    Contour thin;
    BuildNewStock(thin, 20, 0, 100, 8);  // D - 5 < 2W: no centre hole
    EXPECT_EQ(thin.GetItemsInContainer(), 4);

    Contour tube;
    BuildNewStock(tube, 40, 10, 60, 0);
    ExpectChain(tube, {{0, 20}, {0, 5}, {60, 5}, {60, 20}, {0, 20}});
}

TEST(SimTurnModel, ArcsBecomeChords)
{
    // Radius 20 over 60 degrees: the step is pi/100, so 33 points lie inside the sweep.
    const double a = 60 * M_PI / 180;
    const E2 arc = E2::Arc(E2_CCW, {20, 0}, {20 * std::cos(a), 20 * std::sin(a)}, {0, 0}, 20);
    Contour chords;
    ArcToLines(arc, chords, 4);
    ASSERT_EQ(chords.GetItemsInContainer(), 34);
    for (const E2& e : chords) {
        EXPECT_EQ(e.origin, ORIGIN_CHORD);
        EXPECT_EQ(e.move, 4);
        EXPECT_EQ(e.data[2], 20);
        EXPECT_EQ(e.data[3], 3.0);
        EXPECT_NEAR(std::hypot(e.start.x, e.start.y), 20, 1e-9);
        EXPECT_NEAR(e.data[0], e.start.x, 1e-12);  // the vector from the centre to the chord's start
    }
    EXPECT_EQ(chords[33].end, arc.end);

    // A clockwise arc too short for a second chord.
    const E2 small = E2::Arc(E2_CW, {0, 1}, {0.01, 0.99995}, {0, 0}, 1);
    Contour one;
    ArcToLines(small, one, 1);
    ASSERT_EQ(one.GetItemsInContainer(), 1);
    EXPECT_EQ(one[0].data[3], 2.0);

    Contour mixed;
    mixed.Add(E2(0, 0, 20, 0));
    mixed.Add(arc);
    mixed.Add(arc);
    Contour lines;
    int counter = -1;
    ContourToLines(lines, mixed, counter);
    EXPECT_EQ(counter, 2);
    EXPECT_EQ(lines.GetItemsInContainer(), 1 + 34 + 34);
    EXPECT_EQ(lines[35].move, 2);
}

TEST(SimTurnModel, ChuckOutlinesSitOnTheStock)
{
    Contour bar;
    BuildNewStock(bar, 50, 0, 100, 0);
    Contour tube;
    BuildNewStock(tube, 50, 20, 100, 0);
    struct Case {
        int type;
        const Contour* stock;
        double firstY;  // the clamping radius where the outline's first element lies
        int outline, jaws;
    } cases[] = {
        {1, &bar, 25, 6, 0},  {2, &bar, 25, 6, 0}, {3, &bar, 0, 2, 0}, {4, &tube, 10, 6, 0},
        {5, &tube, 10, 6, 0}, {6, &bar, 25, 4, 5}, {7, &bar, 0, 0, 0},
    };
    for (const Case& c : cases) {
        ChuckShape chuck;
        chuck.Type = c.type;
        FitChuck(chuck, *c.stock, 160);
        ASSERT_EQ(chuck.outline.GetItemsInContainer(), c.outline) << "type " << c.type;
        EXPECT_EQ(chuck.jaws.GetItemsInContainer(), c.jaws) << "type " << c.type;
        EXPECT_EQ(chuck.jawFlag, c.type == 6 ? 1 : 0);
        if (c.outline > 0 && c.type != 3) {
            EXPECT_DOUBLE_EQ(chuck.outline[0].start.y, c.firstY) << "type " << c.type;
        }
    }
    ChuckShape one;
    FitChuck(one, bar, 160);
    ExpectChain(one.outline, {{0, 25}, {20, 25}, {20, 35}, {10, 35}, {10, 45}, {0, 45}, {0, 25}});
}

TEST(SimTurnModel, TailstockTouchesTheStockEnd)
{
    Contour bar;
    BuildNewStock(bar, 50, 0, 100, 0);
    Contour tailstock;
    const LatheFrame frame;  // centre 30 mm, 60 degrees, 50 mm long
    BuildTailstock(tailstock, true, bar, frame);
    const double cone = 15 / std::tan(M_PI / 6);
    ExpectChain(tailstock, {{100, 0}, {100 + cone, 15}, {100 + cone + 50, 15}});

    Contour centred;
    BuildNewStock(centred, 50, 0, 100, 8);  // the cone sits in the centre hole's countersink
    BuildTailstock(tailstock, true, centred, frame);
    EXPECT_LT(tailstock[0].start.x, 100);

    Contour empty;
    BuildTailstock(tailstock, true, empty, frame);
    EXPECT_EQ(tailstock[0].start.x, frame.zTravel);
    BuildTailstock(tailstock, false, bar, frame);
    EXPECT_EQ(tailstock.GetItemsInContainer(), 0);
}

TEST(SimTurnModel, NewStockFitsChuckAndTailstockAndKeepsABlank)
{
    CTurnCalculator model;
    ToolPath path;
    path.Add(TURNMOVE());
    CWorkpieceShapes shapes(model, path);
    shapes.NewStock(40, 0, 80, 0);
    EXPECT_EQ(model.stock.GetItemsInContainer(), 4);
    EXPECT_EQ(model.blank.GetItemsInContainer(), 4);
    EXPECT_EQ(path.GetItemsInContainer(), 0);
    EXPECT_EQ(model.tailstock.GetItemsInContainer(), 2);
    EXPECT_DOUBLE_EQ(model.chuck.outline[0].start.y, 20);
    EXPECT_EQ(shapes.params.L, 80);
}

TEST(SimTurnModel, ToolOnTheAxisMovesOnlyAlongZ)
{
    CTurnCalculator model;
    ToolPath path;
    CWorkpieceShapes shapes(model, path);
    shapes.LoadToolShape(nullptr);
    EXPECT_EQ(model.cutter[0].start, Point2(0, 0));
    shapes.MoveToolContours(10, 5);
    EXPECT_EQ(model.cutter[0].start, Point2(10, 5));
    model.toolOnAxis = true;
    shapes.MoveToolContours(10, 5);
    EXPECT_EQ(model.cutter[0].start, Point2(20, 5));
    EXPECT_EQ(model.toolHolder[0].start, Point2(25, 10));
}

// The built-in cutter at (10, 5): a tip of 45 degrees between its vertical edge and its slanted
// one. Rounded to a nose of radius 0.5, the nose is tangent to both edges and its centre stands at
// the tool point, holder and cutter moved alike; a point that is no corner of two lines, or a
// radius the edges cannot hold, changes nothing.
TEST(SimTurnModel, ToolNoseIsRoundedAndCentredAtTheToolPoint)
{
    CTurnCalculator model;
    ToolPath path;
    CWorkpieceShapes shapes(model, path);
    shapes.LoadToolShape(nullptr);
    shapes.MoveToolContours(10, 5);
    const Contour cutter = model.cutter, holder = model.toolHolder;
    const Point2 tip(10, 5);
    for (const auto& [at, radius] : {std::pair{Point2(12, 7), 0.5}, std::pair{tip, 6.0}, std::pair{tip, 0.0}}) {
        Contour c = cutter, h = holder;
        EXPECT_FALSE(CentreToolNose(c, h, at, radius));
        EXPECT_FALSE(ContoursDiffer(c, cutter));
        EXPECT_FALSE(ContoursDiffer(h, holder));
    }
    ASSERT_TRUE(CentreToolNose(model.cutter, model.toolHolder, tip, 0.5));
    ASSERT_EQ(model.cutter.GetItemsInContainer(), 5);
    const E2& nose = model.cutter[4];
    ASSERT_TRUE(nose.IsArc());
    EXPECT_EQ(nose.Centre(), tip);
    EXPECT_EQ(nose.Radius(), 0.5);
    // Tangent: the slanted edge ends and the vertical one starts where the nose meets them, each
    // one radius from the centre at a right angle to the edge.
    const E2& slanted = model.cutter[0];
    const E2& vertical = model.cutter[3];
    EXPECT_NEAR(std::hypot(slanted.start.x - tip.x, slanted.start.y - tip.y), 0.5, 1e-12);
    EXPECT_NEAR(std::fabs(vertical.end.x - tip.x), 0.5, 1e-12);
    EXPECT_NEAR(vertical.end.y, tip.y, 1e-12);
    const Point2 shift = model.toolHolder[0].start - holder[0].start;
    EXPECT_NEAR(shift.x, -0.5, 1e-12);  // the nose's centre lay 0.5 right of the vertical edge
    EXPECT_EQ(model.cutter[1].start, cutter[1].start + shift);
}

// The built-in tool drawn around its point at (0, 0): rounded to a nose of radius 0.5, its point
// stays at (0, 0), where the nose's tangents along Z and X meet, 0.5 left of and below the nose's
// centre. The nose's leftmost and lowest points are corners of the cutter (the cutter is swept as
// the chords of its arcs) and nothing of it lies beyond them; the holder stays as drawn. A tool
// without a radius (or one below a micrometre), or on the axis, keeps its tip, and so does a cutter
// of two edges (a thread profile).
TEST(SimTurnModel, RoundedNoseKeepsTheToolPointAndTheHolder)
{
    CTurnCalculator model;
    ToolPath path;
    CWorkpieceShapes shapes(model, path);
    shapes.LoadToolShape(nullptr);
    const Contour holder = model.toolHolder;
    EXPECT_EQ(shapes.RoundToolNose(0.5), Point2(-0.5, -0.5));
    EXPECT_FALSE(ContoursDiffer(model.toolHolder, holder));
    bool lowest = false, leftmost = false;
    for (const E2& e : model.cutter) {
        EXPECT_GE(std::min(e.start.x, e.end.x), -1e-12);
        EXPECT_GE(std::min(e.start.y, e.end.y), -1e-12);
        lowest = lowest || e.end.Equals(Point2(0.5, 0.0), 1e-12);
        leftmost = leftmost || e.end.Equals(Point2(0.0, 0.5), 1e-12);
        if (e.IsArc()) {
            EXPECT_EQ(e.Centre(), Point2(0.5, 0.5));
            EXPECT_EQ(e.Radius(), 0.5);
        }
    }
    EXPECT_TRUE(lowest);
    EXPECT_TRUE(leftmost);

    struct Rounded {
        std::optional<Point2> toolPoint;  // nothing: the tip cannot hold the nose
        bool tipKept;  // the cutter as drawn
    };
    const auto round = [&](double radius, bool onAxis, bool threadProfile) {
        shapes.LoadToolShape(nullptr);
        if (threadProfile) {
            model.cutter.Flush(Contour::FlushKeepBlock);
            model.cutter.Add(E2(-2, 4, 0, 0));
            model.cutter.Add(E2(0, 0, 2, 4));
        }
        model.toolOnAxis = onAxis;
        const Contour cutter = model.cutter;
        const std::optional<Point2> toolPoint = shapes.RoundToolNose(radius);
        model.toolOnAxis = false;
        return Rounded{toolPoint, !ContoursDiffer(model.cutter, cutter)};
    };
    const auto keepsTip = [&](double radius, bool onAxis, bool threadProfile) {
        const Rounded rounded = round(radius, onAxis, threadProfile);
        return rounded.toolPoint == Point2(0.0, 0.0) && rounded.tipKept;
    };
    EXPECT_TRUE(keepsTip(0.0, false, false));
    EXPECT_TRUE(keepsTip(0.0005, false, false));  // below a micrometre: chords too short to clip
    EXPECT_TRUE(keepsTip(0.5, true, false));
    EXPECT_FALSE(keepsTip(0.5, false, false));
    // The built-in cutter's tip, a corner of 45 degrees between edges of 10 and 7.07, holds a nose
    // up to 7.07 tan(22.5 degrees) = 2.93: a larger one leaves the tip sharp, and says so.
    EXPECT_TRUE(round(2.9, false, false).toolPoint.has_value());
    const Rounded tooLarge = round(3.0, false, false);
    EXPECT_FALSE(tooLarge.toolPoint.has_value());
    EXPECT_TRUE(tooLarge.tipKept);
    // A thread profile stays sharp, but a compensated path is that of a nose of the radius in its
    // tip, whose centre stands straight above the tip: the point is one radius below the centre.
    // Drawn with either edge the other way round, the profile is the same tip.
    const Rounded thread = round(0.5, false, true);
    EXPECT_TRUE(thread.tipKept);
    ASSERT_TRUE(thread.toolPoint.has_value());
    EXPECT_EQ(thread.toolPoint->x, 0.0);
    EXPECT_DOUBLE_EQ(thread.toolPoint->y, -0.5);
    shapes.LoadToolShape(nullptr);
    model.cutter.Flush(Contour::FlushKeepBlock);
    model.cutter.Add(E2(0, 0, -2, 4));
    model.cutter.Add(E2(2, 4, 0, 0));
    const Point2 reversed = shapes.RoundToolNose(0.5).value_or(Point2(1.0, 1.0));
    EXPECT_EQ(reversed.x, 0.0);
    EXPECT_DOUBLE_EQ(reversed.y, -0.5);
    EXPECT_TRUE(keepsTip(0.0, false, true));
}

TEST(SimTurnModel, ElementComparisons)
{
    const E2 a = E2::Arc(E2_CCW, {1, 0}, {0, 1}, {0, 0}, 1);
    E2 b = a;
    EXPECT_EQ(ElementsDiffer(a, b), 0);
    EXPECT_EQ(ElementsMatch(a, b, 1e-10), 1);
    b.data[2] = 1 + 1e-9;
    EXPECT_EQ(ElementsDiffer(a, b), 1);
    EXPECT_EQ(ElementsMatch(a, b, 1e-10), 0);
    EXPECT_EQ(ElementsMatch(a, b, 1e-8), 1);
    b = a;
    b.origin = 1;
    EXPECT_EQ(ElementsDiffer(a, b), 1);
    EXPECT_EQ(ElementsMatch(a, b, 1e-10), 1);  // the origin is not compared
    const E2 l1(0, 0, 1, 1), l2(0, 0, 1, 1 + 5e-11);
    EXPECT_EQ(ElementsDiffer(l1, l2), 0);
    const double t1[3] = {1, 2, 3}, t2[3] = {1, 2, 3.5};
    EXPECT_TRUE(TriplesDiffer(t1, t2));
    EXPECT_TRUE(TriplesWithin(t1, t2, 0.5));
    EXPECT_FALSE(TriplesWithin(t1, t2, 0.4));
}

}  // namespace
