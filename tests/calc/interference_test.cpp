// The compensated tool path against the contour it follows: along a finished path the nose never
// comes nearer to a programmed element than its radius, or the run ends with the interference
// error before any of the element that would reaches the worker; blocks on one line or one circle
// are compensated as one element. Distances are worked out here from the program's own geometry.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "calc/calc_messages.h"
#include "include/xexec.h"
#include "tests/calc/calc_rig.h"
#include "tests/calc/contour_run.h"
#include "tests/calc/least_along.h"

namespace {

// Declared here, so that in a batched build they overload the file-local helpers of the other
// calculator tests (geometry_test.cpp's Arc), and Block is the contour block, not the rig's
// builder.
using contour_run::kTwoPi;
using contour_run::Pt;
using contour_run::Dist;
using contour_run::Angle;
using contour_run::Piece;
using contour_run::SweepBetween;
using contour_run::Straight;
using contour_run::Arc;
using contour_run::LeastDistance;
using contour_run::AsRead;
using contour_run::Block;
using contour_run::ContourCase;
using contour_run::kFirstBlockLine;
using contour_run::Element;
using contour_run::Elements;
using contour_run::Sent;
using contour_run::ContourMoves;
using contour_run::Outcome;
using contour_run::RunContour;
using contour_run::ExpectClear;

// A diameter of 30 from Z0 to Z-12 in n blocks, the last of them `last` long, then a shoulder.
std::vector<Block> DiameterThenShoulder(int n, double last)
{
    std::vector<Block> blocks;
    for (int i = 1; i < n; ++i)
        blocks.push_back({1, 15, -(12 - last) * i / (n - 1)});
    blocks.push_back({1, 15, -12});
    for (const Block& b : std::vector<Block>{{1, 18, -12}, {1, 18, -20}, {1, 22.5, -20}})
        blocks.push_back(b);
    return blocks;
}

// A diameter of 26, a face up to 32, a round of 1.25 over the corner to 34.5 in two blocks of
// one centre (split at Z-10.5 X17), then a face up to 50: its corner with the round trims the
// round's tool path back past the split for a nose above 1.875. Every value is exact as a float.
std::vector<Block> RoundInTwoBlocks(bool oneBlock = false)
{
    std::vector<Block> blocks{{1, 13, -10}, {1, 16, -10}};
    if (oneBlock) {
        blocks.push_back({3, 17.25, -11.25, 0, -1.25});
    } else {
        blocks.push_back({3, 17, -10.5, 0, -1.25});
        blocks.push_back({3, 17.25, -11.25, -1, -0.75});
    }
    for (const Block& b : std::vector<Block>{{1, 25, -11.25}, {1, 25, -20}, {1, 30, -20}})
        blocks.push_back(b);
    return blocks;
}

// The contours: G42 outside turning from X15 Z0 (radius programming), G41 facing and boring. Each
// ends with a face high enough for every nose of the test.
std::vector<ContourCase> Contours()
{
    std::vector<ContourCase> cases;
    const Pt from{3, 18}, start{0, 15};
    for (int n = 1; n <= 5; ++n)
        for (double last : {0.05, 0.1, 1.0})
            cases.push_back({"diameter in blocks, shoulder", 42, from, start, DiameterThenShoulder(n, last), 2.4});
    // Into a groove 4 wide and 2 deep; the bottom with a short first block, or in two halves.
    for (const auto& bottom : std::vector<std::vector<double>>{{-14}, {-10.1, -14}, {-12, -14}}) {
        std::vector<Block> blocks{{1, 15, -6}, {1, 15, -9.9}, {1, 15, -10}, {1, 13, -10}};
        for (double z : bottom)
            blocks.push_back({1, 13, z});
        for (const Block& b : std::vector<Block>{{1, 15, -14}, {1, 15, -20}, {1, 20, -20}})
            blocks.push_back(b);
        cases.push_back({"groove", 42, from, start, blocks, 2.0});
    }
    // Grooves written as wide as a nose's diameter, at places where the letters read as floats make
    // them a fraction of a micrometre narrower (0.79999924, 1.5999994, 3.1999998): that nose plunges
    // into them.
    for (const auto& [at, width] : std::vector<std::pair<double, double>>{{11.1, 0.8}, {7.3, 1.6}, {10, 3.2}})
        cases.push_back(
            {"groove as wide as the nose",
             42,
             from,
             start,
             {{1, 15, -at}, {1, 12, -at}, {1, 12, -at - width}, {1, 15, -at - width}, {1, 15, -30}, {1, 20, -30}},
             width / 2});
    cases.push_back({"chamfers",
                     42,
                     from,
                     {0, 13},
                     {{1, 15, -2}, {1, 15, -10}, {1, 17, -12}, {1, 17, -20}, {1, 16, -21}, {1, 16, -25}, {1, 20, -25}},
                     2.4});
    cases.push_back({"small chamfer in a corner",
                     42,
                     from,
                     start,
                     {{1, 15, -10}, {1, 15.25, -10.25}, {1, 15.25, -20}, {1, 20, -20}},
                     2.4});
    // A notch whose flanks meet at 14 degrees: a nose fits its chamfer up to a radius of 0.25.
    cases.push_back({"steep chamfer into a face",
                     42,
                     from,
                     start,
                     {{1, 15, -10}, {1, 13, -10.5}, {1, 15, -10.5}, {1, 15, -20}, {1, 20, -20}},
                     0.2});
    // A groove whose far flank leans back over it (a dovetail, 1 wide at the top): the nose in its
    // bottom corner climbs that flank clear of the near one only up to a radius of 0.35.
    cases.push_back({"dovetail groove",
                     42,
                     from,
                     start,
                     {{1, 15, -10}, {1, 13, -10}, {1, 13, -13}, {1, 15, -11}, {1, 15, -20}, {1, 20, -20}},
                     0.35});
    // A V of two steep flanks with a shallow round of 2 at its bottom: a nose the flanks meet over
    // before it reaches the round would run the round backwards.
    // A groove whose far flank leans back at 45 degrees over it, the gap at the top 1.1229 wide: the
    // nose climbing that flank keeps its radius from the near face's top corner, which lies gap / sqrt 2
    // from the flank, only up to gap / (2 sqrt 2), 0.397005; a nose of 0.4 would come 6 micrometres
    // too near.
    const double gap = 1.1229;
    cases.push_back({"flank leaning over a groove by a hair too much",
                     42,
                     from,
                     start,
                     {{1, 15, -10}, {1, 13, -10}, {1, 13, -12 - gap}, {1, 15, -10 - gap}, {1, 15, -20}, {1, 20, -20}},
                     gap / (2 * std::numbers::sqrt2)});
    // A diameter 0.3 long between a convex round it leaves tangentially and a small chamfer up at 45
    // degrees: the corner with the chamfer takes r tan 22.5 degrees off the diameter's end, so from a
    // nose of 0.3 / tan 22.5 = 0.724 its tool path would run back towards the round, staying on its
    // offset line clear of the round and of the chamfer, which is too short to come near.
    cases.push_back(
        {"short diameter after a round, a small chamfer",
         42,
         {3, 10},
         {0, 10},
         {{1, 14, 0}, {3, 15, -1, 0, -1}, {1, 15, -1.3}, {1, 15.01, -1.31}, {1, 20, -1.31}, {1, 20, -20}, {1, 25, -20}},
         0});
    // A round of 0.4528 hollowed into the diameter between a straight falling into it and a steep
    // chamfer out of it, both at a kink. A nose of 0.4 follows the round on a circle of 0.0528 about
    // its centre, and there the corner with the chamfer lies behind the corner with the straight
    // (about half a radian): the round would be run the long way round, a loop that keeps the nose
    // its radius from the round's circle and clear of its neighbours, but against the round's sense.
    cases.push_back({"hollow round a little larger than the nose between kinks",
                     42,
                     from,
                     start,
                     {{1, 15, -2},
                      {1, 14.969235, -3.444334},
                      {2, 15.146025, -3.912337, 0.441474, -0.100625},
                      {1, 15.524249, -4.334153},
                      {1, 25, -4.334153},
                      {1, 25, -30},
                      {1, 30, -30}},
                     0.2});
    cases.push_back({"rounded V",
                     42,
                     from,
                     start,
                     {{1, 15, -1}, {1, 12, -2}, {2, 12, -3, 1.9364917, -0.5}, {1, 15, -4}, {1, 15, -20}, {1, 20, -20}},
                     0.4});
    cases.push_back({"steps lower than the nose",
                     42,
                     from,
                     start,
                     {{1, 15, -8}, {1, 15.5, -8}, {1, 15.5, -14}, {1, 15.25, -14}, {1, 15.25, -20}, {1, 20, -20}},
                     2.4});
    // A convex round of 0.25, 1 or 2 on a shoulder 3 high: the face below it is 3 - R long.
    for (double round : {0.25, 1.0, 2.0})
        cases.push_back(
            {"round on a shoulder",
             42,
             from,
             start,
             {{1, 15, -10}, {1, 18 - round, -10}, {3, 18, -10 - round, 0, -round}, {1, 18, -20}, {1, 25, -20}},
             3 - round});
    // The same on a step 0.5 high, the diameter before it in three blocks.
    cases.push_back({"round on a low step",
                     42,
                     from,
                     start,
                     {{1, 15, -6},
                      {1, 15, -9.5},
                      {1, 15, -10},
                      {1, 15.5, -10},
                      {3, 15.75, -10.25, 0, -0.25},
                      {1, 15.75, -20},
                      {1, 20, -20}},
                     0.5});
    // A fillet in the corner of a shoulder: its tool path needs a radius above the nose's.
    for (double fillet : {0.5, 2.0})
        cases.push_back(
            {"fillet",
             42,
             from,
             start,
             {{1, 15, -10 + fillet}, {2, 15 + fillet, -10, fillet, 0}, {1, 18, -10}, {1, 18, -20}, {1, 25, -20}},
             fillet - 0.05});
    // A round of 1.25 about Z-11.25 X16 in two blocks, split at 53 degrees (Z-10.5 X17), before a
    // face that trims its tool path back past the split for every nose above 1.875.
    cases.push_back({"round in two blocks", 42, {3, 16}, {0, 13}, RoundInTwoBlocks(), 2.4});
    // Facing down the end of a tube and boring it: the tool left of the contour.
    cases.push_back(
        {"face down, bore",
         41,
         {3, 25},
         {0, 22},
         {{1, 16, 0}, {1, 10, 0}, {1, 10, -10}, {1, 8, -10}, {1, 8, -15}, {1, 8, -19.9}, {1, 8, -20}, {1, 5, -20}},
         2.4});
    // A recess 1.5 wide in a bore.
    cases.push_back({"bore with a recess",
                     41,
                     {3, 5},
                     {0, 10},
                     {{1, 10, -10}, {1, 11, -10}, {1, 11, -11.5}, {1, 10, -11.5}, {1, 10, -20}, {1, 5, -20}},
                     0.75});
    // Facing up from the axis in two blocks, then along +Z round a boss.
    cases.push_back({"face up into a boss",
                     42,
                     {3, -3},
                     {0, 0},
                     {{1, 9.9, 0}, {1, 10, 0}, {1, 10, 2}, {1, 14, 2}, {1, 14, -5}, {1, 18, -5}},
                     2.4});
    return cases;
}

constexpr double kRadii[] = {0.1, 0.2, 0.4, 0.8, 1.2, 1.6, 2.0, 2.4};

// Each contour with each nose either ends with the interference error (4510 for a fillet smaller
// than the nose) or runs to its end, and contours that fit the nose finish. Whatever reached the
// worker keeps the nose its radius (less 1e-6 mm) from every programmed element, or, before a
// refusal, nothing of the contour was sent: it is held until it is decided.
TEST(CompensationClearance, EveryContourFinishesClearOfItsElementsOrIsRefused)
{
    for (const ContourCase& c : Contours()) {
        const std::vector<Element> elements = Elements(c);
        for (const double radius : kRadii) {
            const std::string where = std::string(c.name) + " (" + std::to_string(c.blocks.size()) + " blocks), nose " +
                                      std::to_string(radius);
            const Outcome outcome = RunContour(c, radius);
            if (outcome.error != 0) {
                EXPECT_TRUE(outcome.error == kMsgToolDoesNotFit || outcome.error == kMsgArcSmallerThanTool)
                    << where << ": " << outcome.error;
                EXPECT_GT(radius, c.fitsUpTo) << where << ": refused at line " << outcome.errorLine;
                // The contour is decided before any of it is sent: a refused one sends no move.
                EXPECT_TRUE(outcome.moves.empty()) << where;
            }
            // The first move is the approach, from wherever the tool stood.
            for (std::size_t m = 1; m < outcome.moves.size(); ++m) {
                // A move of a block goes its element's way: along a straight, never back; round an arc's
                // centre in its sense, no further than the block sweeps (a move back would run the
                // rest of the circle).
                const Sent& move = outcome.moves[m];
                for (const Element& e : elements) {
                    if (e.line != move.line)
                        continue;
                    const Piece& p = move.piece;
                    if (!e.piece.arc && !p.arc) {
                        const double along = (p.end.z - p.start.z) * (e.piece.end.z - e.piece.start.z) +
                                             (p.end.x - p.start.x) * (e.piece.end.x - e.piece.start.x);
                        EXPECT_GE(along / Dist(e.piece.start, e.piece.end), -1e-6)
                            << where << ": move " << m << " runs back along line " << e.line;
                    } else if (e.piece.arc && p.arc && p.sense == e.piece.sense &&
                               Dist(p.centre, e.piece.centre) < 1e-6) {
                        EXPECT_LE(p.sweep, e.piece.sweep + 1e-6)
                            << where << ": move " << m << " runs back round the arc of line " << e.line;
                    }
                }

                for (const Element& e : elements) {
                    EXPECT_GE(LeastDistance(outcome.moves[m].piece, e.piece), radius - 1e-6)
                        << where << ": move " << m << " (line " << outcome.moves[m].line << ") to the element of line "
                        << e.line;
                }
            }
            if (HasFailure())
                return;
        }
    }
}

// The tool path as its turning points: where each move of some length ends, a move that goes on
// along the line or the circle of the one before it merged into it.
std::vector<Pt> TurningPoints(const std::vector<Sent>& moves)
{
    std::vector<Pt> points;
    const Piece* before = nullptr;
    for (const Sent& move : moves) {
        const Piece& p = move.piece;
        if (!p.arc && Dist(p.start, p.end) < 1e-12)
            continue;
        bool goesOn = false;
        if (before != nullptr && before->arc && p.arc)
            goesOn = before->sense == p.sense && Dist(before->centre, p.centre) < 1e-9 &&
                     std::fabs(before->radius - p.radius) < 1e-9;
        else if (before != nullptr && !before->arc && !p.arc)
            goesOn = std::fabs((before->end.z - before->start.z) * (p.end.x - p.start.x) -
                               (before->end.x - before->start.x) * (p.end.z - p.start.z)) < 1e-9 &&
                     (before->end.z - before->start.z) * (p.end.z - p.start.z) +
                             (before->end.x - before->start.x) * (p.end.x - p.start.x) >
                         0;
        if (goesOn)
            points.back() = p.end;
        else
            points.push_back(p.end);
        before = &p;
    }
    return points;
}

// A line or a round written in several blocks (a zero-length block among them) gives the tool path
// of the same element in one block, with every nose; each of its blocks still reaches the worker,
// a block the corner trims away as a move of no length where the trim leaves the tool.
TEST(CompensationClearance, AnElementInSeveralBlocksRunsAsInOne)
{
    struct Split {
        const char* name;
        ContourCase several;
        ContourCase one;
    };
    const Pt from{3, 18}, start{0, 15};
    std::vector<Split> splits;
    for (int n = 2; n <= 5; ++n)
        for (double last : {0.05, 0.1, 1.0})
            splits.push_back({"diameter",
                              {"", 42, from, start, DiameterThenShoulder(n, last)},
                              {"", 42, from, start, DiameterThenShoulder(1, last)}});
    splits.push_back({"diameter with a block to where it is",
                      {"", 42, from, start, {{1, 15, -8}, {1, 15, -11.9}, {1, 15, -11.9}, {1, 15, -12}, {1, 18, -12}}},
                      {"", 42, from, start, {{1, 15, -12}, {1, 18, -12}}}});
    splits.push_back(
        {"groove bottom",
         {"",
          42,
          from,
          start,
          {{1, 15, -10},
           {1, 13, -10},
           {1, 13, -10.1},
           {1, 13, -10.2},
           {1, 13, -15},
           {1, 15, -15},
           {1, 15, -20},
           {1, 20, -20}}},
         {"", 42, from, start, {{1, 15, -10}, {1, 13, -10}, {1, 13, -15}, {1, 15, -15}, {1, 15, -20}, {1, 20, -20}}}});
    splits.push_back({"face down and bore",
                      {"", 41, {3, 25}, {0, 22}, {{1, 16, 0}, {1, 10.1, 0}, {1, 10, 0}, {1, 10, -10}, {1, 5, -10}}},
                      {"", 41, {3, 25}, {0, 22}, {{1, 10, 0}, {1, 10, -10}, {1, 5, -10}}}});
    splits.push_back(
        {"round", {"", 42, {3, 16}, {0, 13}, RoundInTwoBlocks()}, {"", 42, {3, 16}, {0, 13}, RoundInTwoBlocks(true)}});

    for (const Split& split : splits) {
        for (const double radius : kRadii) {
            const std::string where = std::string(split.name) + " in " + std::to_string(split.several.blocks.size()) +
                                      " blocks, nose " + std::to_string(radius);
            const Outcome several = RunContour(split.several, radius);
            const Outcome one = RunContour(split.one, radius);
            ASSERT_EQ(several.error, one.error) << where;
            if (one.error != 0)
                continue;
            const std::vector<Pt> expected = TurningPoints(one.moves);
            const std::vector<Pt> got = TurningPoints(several.moves);
            ASSERT_EQ(got.size(), expected.size()) << where;
            for (std::size_t i = 0; i < got.size(); ++i) {
                EXPECT_NEAR(got[i].z, expected[i].z, 1e-9) << where << ", point " << i;
                EXPECT_NEAR(got[i].x, expected[i].x, 1e-9) << where << ", point " << i;
            }
            // Every block that goes somewhere reaches the worker under its own line.
            const std::vector<Element> elements = Elements(split.several);
            for (const Element& e : elements)
                EXPECT_TRUE(std::any_of(several.moves.begin(), several.moves.end(),
                                        [&](const Sent& m) { return m.line == e.line; }))
                    << where << ", line " << e.line;
        }
    }
}

// A chamfer near the axis split at a point rounded to four places, 1.6e-5 off its line: more than
// the float rounding of such small coordinates, within the rounding of four places. Its blocks are
// one element: with a nose of 1.2 the corner with the diameter after it trims the element back past
// the split, and the short block reaches the worker as a move of no length at the trim, the nose
// clear of the contour. (Taken as an element of its own, the short block would be left out.)
TEST(CompensationClearance, AChamferSplitAtARoundedPointIsOneElement)
{
    const ContourCase c{
        "chamfer", 42, {3, 3}, {0, 1.3}, {{1, 1.3, -1}, {1, 1.2111, -1.5333}, {1, 1.2, -1.6}, {1, 1.2, -5}, {1, 6, -5}}};
    const Outcome outcome = RunContour(c, 1.2);
    ASSERT_EQ(outcome.error, 0) << outcome.errorLine;
    for (const int line : {4, 5, 6, 7, 8})
        EXPECT_TRUE(std::any_of(outcome.moves.begin(), outcome.moves.end(), [&](const Sent& m) { return m.line == line; }))
            << line;
    ExpectClear(outcome, Elements(c), 1.2, "chamfer split at a rounded point");
}

// A run of the blocks of one program, as the executor hands them: line, G number, letters.
struct ProgramBlock {
    int line;
    int g;
    std::vector<std::pair<char, float>> letters;
};

struct ProgramRun {
    CalcRig rig;
    int error = 0;
    int errorLine = 0;
    std::string text;

    // Diameter programming from X100 Z50, the tool's nose of that radius.
    ProgramRun(double radius, const std::vector<ProgramBlock>& blocks, int endLine)
    {
        rig.worker.SetCurrentTool(1, radius);
        rig.Start(true, 100, 50);
        try {
            for (const ProgramBlock& b : blocks) {
                const OPCODE r = Op(b.line, OP_G_BLOCK, rig.file);
                CALC_BLOCK block = ::Block(b.g);
                for (const auto& [letter, value] : b.letters)
                    block.Letter(letter) = value;
                rig.calc.MotionBlock(&r, &block);
            }
            rig.End(endLine);
        } catch (const xexec& e) {
            error = e.m_code;
            errorLine = e.m_line;
            text = e.m_text;
        }
    }
    std::vector<Sent> Moves() const { return ContourMoves(rig.worker); }
};

// The programs of a G42 contour on the examples' 40 mm bar: X32 Z2, then G42 and X30 Z0 at lines
// 6 and 7, the diameter from line 8 on.
std::vector<ProgramBlock> DiameterProgram(std::initializer_list<float> diameterEnds, float step)
{
    std::vector<ProgramBlock> blocks{{5, 0, {{'X', 32}, {'Z', 2}}}, {6, 42, {}}, {7, 1, {{'X', 30}, {'Z', 0}}}};
    int line = 8;
    for (const float z : diameterEnds)
        blocks.push_back({line++, 1, {{'Z', z}}});
    blocks.push_back({line++, 1, {{'X', step}}});
    blocks.push_back({line++, 1, {{'Z', -20}}});
    blocks.push_back({line++, 1, {{'X', 45}}});
    blocks.push_back({line++, 40, {}});
    return blocks;
}

// The diameter of 30 in three blocks, the last 0.1 long, before a shoulder, nose 0.8: the tool
// runs to Z-11.2 once, where the nose meets the shoulder, and the block behind it waits there.
// In five blocks, the last 0.069, before a step of 1, nose 0.4: the path of one block.
TEST(CompensationClearance, ADiameterEndingInAShortBlockStopsAtTheShoulder)
{
    const ProgramRun three(0.8, DiameterProgram({-8, -11.9f, -12}, 36), 15);
    ASSERT_EQ(three.error, 0);
    const std::vector<Sent> moves = three.Moves();
    struct Expected {
        int line;
        double z, x;
    } expected[] = {{7, 0, 15.8},      {8, -8, 15.8},     {9, -11.2, 15.8}, {10, -11.2, 15.8},
                    {11, -11.2, 18.8}, {12, -19.2, 18.8}, {13, -19.2, 22.5}};
    ASSERT_EQ(moves.size(), std::size(expected));
    for (std::size_t i = 0; i < moves.size(); ++i) {
        EXPECT_EQ(moves[i].line, expected[i].line) << i;
        EXPECT_NEAR(moves[i].piece.end.z, expected[i].z, 1e-9) << i;
        EXPECT_NEAR(moves[i].piece.end.x, expected[i].x, 1e-9) << i;
    }

    const ProgramRun five(0.4, DiameterProgram({-3, -6, -9, -9.931f, -10}, 32), 17);
    const ProgramRun one(0.4, DiameterProgram({-10}, 32), 13);
    ASSERT_EQ(five.error, 0);
    ASSERT_EQ(one.error, 0);
    const std::vector<Pt> got = TurningPoints(five.Moves());
    const std::vector<Pt> want = TurningPoints(one.Moves());
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_NEAR(got[i].z, want[i].z, 1e-9) << i;
        EXPECT_NEAR(got[i].x, want[i].x, 1e-9) << i;
    }
}

// A step of 0.5 under a round of 0.2 with a nose of 1.6 (the examples' bar of 80): the step's tool
// path would turn back down 1.1 under the diameter before it. A disc of 1.6 rolls over the step
// (its one concave corner is left to the nose's fillet): the step is left out, the diameter's path
// meets the round's, nothing of the step's line is sent, and the nose clears the step, the round,
// the diameter after it and the shoulder.
TEST(CompensationClearance, AStepLowerThanTheNoseUnderARoundIsLeftOut)
{
    const std::vector<ProgramBlock> blocks{
        {4, 0, {{'X', 85}, {'Z', 5}}},
        {5, 42, {}},
        {6, 1, {{'X', 74}, {'Z', 2}, {'F', 600}}},
        {7, 1, {{'Z', -2.4310379f}}},
        {8, 1, {{'Z', -2.4321379f}}},
        {9, 1, {{'Z', -9.7283785f}}},
        {10, 2, {{'X', 74}, {'Z', -15.7283785f}, {'I', 29.925f}, {'K', -3}}},
        {11, 1, {{'Z', -16.1283718f}}},
        {12, 1, {{'Z', -16.1383718f}}},
        {13, 1, {{'Z', -16.1435967f}}},
        {14, 1, {{'Z', -18.1589036f}}},
        {15, 1, {{'Z', -18.4514231f}}},
        {16, 1, {{'Z', -18.5416945f}}},
        {17, 1, {{'X', 75}}},
        {18, 3, {{'X', 75.4f}, {'Z', -18.7416945f}, {'I', 0}, {'K', -0.2f}}},
        {19, 1, {{'Z', -20.1007f}}},
        {20, 1, {{'X', 85}}},
        {21, 40, {}},
    };
    const ProgramRun run(1.6, blocks, 24);
    EXPECT_EQ(run.error, 0) << run.text;
    const double zStep = AsRead(-18.5416945), zRound = AsRead(-18.7416945), zFace = AsRead(-20.1007);
    const std::vector<Piece> part{
        Straight({zStep + 2, 37}, {zStep, 37}),
        Straight({zStep, 37}, {zStep, 37.5}),
        Arc({zRound, 37.5}, {zStep, 37.5}, {zRound, 37.7}, 1),
        Straight({zRound, 37.7}, {zFace, 37.7}),
        Straight({zFace, 37.7}, {zFace, 42.5}),
    };
    const std::vector<Sent> moves = run.Moves();
    ASSERT_FALSE(moves.empty());
    for (std::size_t m = 1; m < moves.size(); ++m) {
        EXPECT_NE(moves[m].line, 17);
        for (std::size_t e = 0; e < part.size(); ++e)
            EXPECT_GE(LeastDistance(moves[m].piece, part[e]), 1.6 - 0.002) << "move " << m << ", piece " << e;
    }
    EXPECT_EQ(run.rig.worker.Lines().back(), "EndProgram 24");
}

// T1 M6 D200 for D2.00: the first move of the contour would go 83 mm away from the chuck where the
// program goes 17 towards it. The run ends at that move, before it is sent.
TEST(CompensationClearance, AnApproachThatWouldTurnBackIsRefused)
{
    const std::vector<ProgramBlock> blocks{{4, 0, {{'X', 30}, {'Z', 2}}},
                                           {5, 42, {}},
                                           {6, 1, {{'Z', -15}, {'F', 0.2f}}},
                                           {7, 1, {{'X', 45}}},
                                           {8, 40, {}}};
    const ProgramRun mistyped(100, blocks, 10);
    EXPECT_EQ(mistyped.error, kMsgToolDoesNotFit);
    EXPECT_EQ(mistyped.errorLine, 6);
    EXPECT_TRUE(mistyped.Moves().empty());
    const ProgramRun meant(1, blocks, 10);
    EXPECT_EQ(meant.error, 0);
    EXPECT_EQ(meant.Moves().size(), 2u);
}

// What the contour holds when it ends is settled there: at G40, at the program's end without
// G40, and at a break. A groove bottom in two short blocks behind the corner with its flank, nose
// 0.8, would run back: G40 and the end refuse it at its first block, a break drops it unsent. In
// two blocks that reach past the corner its first block waits at the corner.
TEST(CompensationClearance, TheHeldElementIsCheckedWhereTheContourEnds)
{
    const auto run = [](std::initializer_list<float> bottom, const char* end, int* errorLine) {
        CalcRig rig;
        rig.OpenContour(42, 0.8, 20, 5, 15, 0);
        rig.G(3, 1, {{'Z', -10}});
        rig.G(4, 1, {{'X', 13}});
        int line = 5;
        for (const float z : bottom)
            rig.G(line++, 1, {{'Z', z}});
        *errorLine = 0;
        try {
            if (std::string(end) == "G40") {
                rig.G(line, 40);
                rig.End(line + 1);
            } else if (std::string(end) == "end") {
                rig.End(line);
            } else {
                const OPCODE brk = Op(-1, OP_END, kFileIndexEnd);
                rig.calc.EndProgram(&brk);
            }
        } catch (const xexec& e) {
            EXPECT_EQ(e.m_code, kMsgToolDoesNotFit);
            *errorLine = e.m_line;
        }
        return ContourMoves(rig.worker);
    };
    for (const char* end : {"G40", "end", "break"}) {
        int errorLine = 0;
        const std::vector<Sent> moves = run({-10.1f, -10.2f}, end, &errorLine);
        EXPECT_EQ(errorLine, std::string(end) == "break" ? 0 : 5) << end;
        for (const Sent& move : moves)
            EXPECT_LT(move.line, 5) << end;
    }
    int errorLine = 0;
    const std::vector<Sent> moves = run({-10.1f, -15}, "G40", &errorLine);
    EXPECT_EQ(errorLine, 0);
    ASSERT_EQ(moves.size(), 5u);  // approach, diameter, flank, bottom in two
    EXPECT_EQ(moves[3].line, 5);
    EXPECT_NEAR(moves[3].piece.start.z, -10.8, 1e-9);
    EXPECT_NEAR(moves[3].piece.end.z, -10.8, 1e-9);
    EXPECT_NEAR(moves[4].piece.end.z, -15, 1e-9);
}

// A contour whose approach is its only move (G41 or G42, one move, then G40, the program's end or a
// break) is that move: it ends where the nose of radius 0.8 touches the programmed end on the
// contour's side, never with the nose's centre on it (the nose 0.8 past the contour). Faces towards
// the axis (travel -X: G41 left is +Z) and a diameter towards the chuck (travel -Z: G42 right is
// +X), in radius programming. The move after G40 starts where the tool stands.
TEST(CompensationClearance, AContourOfItsApproachAloneEndsWithTheNoseOnItsSide)
{
    const struct {
        int side;
        float x, z;      // the move's end, from X20 Z0 (a face) or X20 Z5 (a diameter)
        double startZ;
        Pt nose;         // where the move must end: the nose centre's Z and X
    } cases[] = {
        {41, -0.5f, 0, 0, {0.8, -0.5}},   // a face past the axis, nose on the air side
        {42, -0.5f, 0, 0, {-0.8, -0.5}},  // the same face, the nose on the part's side
        {41, 0.5f, -1, -1, {-0.2, 0.5}},  // a face ending short of the axis
        {42, 20, -10, 5, {-10, 20.8}},    // a diameter
        {41, 20, -10, 5, {-10, 19.2}},
    };
    for (const auto& c : cases) {
        for (const char* end : {"G40", "end", "break"}) {
            CalcRig rig;
            rig.OpenContour(c.side, 0.8, 20, c.startZ, c.x, c.z);
            if (std::string(end) == "G40") {
                rig.G(3, 40);
                rig.G(4, 1, {{'Z', 10}});
                rig.End(5);
            } else if (std::string(end) == "end") {
                rig.End(3);
            } else {
                const OPCODE brk = Op(-1, OP_END, kFileIndexEnd);
                rig.calc.EndProgram(&brk);
            }
            const std::vector<Sent> moves = ContourMoves(rig.worker);
            ASSERT_EQ(moves.size(), 1u) << c.side << " " << end;
            EXPECT_NEAR(moves[0].piece.end.z, c.nose.z, 1e-6) << c.side << " " << c.x << " " << end;
            EXPECT_NEAR(moves[0].piece.end.x, c.nose.x, 1e-6) << c.side << " " << c.x << " " << end;
            if (std::string(end) != "G40")
                continue;
            const CMD_PARAMS& after = rig.worker.Commands().back();
            ASSERT_EQ(after.m_line, 4);
            EXPECT_NEAR(after.m_start[CMD_PARAMS::Z], c.nose.z, 1e-6) << c.side << " " << c.x;
            EXPECT_NEAR(after.m_start[CMD_PARAMS::X], c.nose.x, 1e-6) << c.side << " " << c.x;
        }
    }
}

// An error at the element after the held one ends the run there: the held element goes to the
// worker with the end it would have at a G40, unless from there the nose would cut into the element
// that ended the run. A fillet of 0.5 in the corner of a shoulder, nose 0.8: run to its own end,
// the diameter before it would cut 0.3 into the fillet; the contour is refused, and none of its
// moves is sent.
TEST(CompensationClearance, AnErrorAtTheNextElementLeavesTheHeldOneOutWhereItWouldCut)
{
    CalcRig rig;
    rig.OpenContour(42, 0.8, 20, 5, 15, 0);
    rig.G(3, 1, {{'Z', -9.5f}});
    try {
        rig.G(4, 2, {{'X', 15.5f}, {'Z', -10}, {'I', 0.5f}, {'K', 0}});
        ADD_FAILURE() << "no error";
    } catch (const xexec& e) {
        EXPECT_EQ(e.m_code, kMsgArcSmallerThanTool);
    }
    EXPECT_TRUE(ContourMoves(rig.worker).empty());
    EXPECT_EQ(rig.worker.Lines().back(), "EndProgram 4");
}

// Elements that meet at a point within the meeting tolerance go on from one another: a diameter
// and a taper of 0.005 rad up or down from it, nose 0.1, whose offsets meet 0.0005 apart, run as
// programmed, the nose a micrometre nearer than its radius to the other at their joint.
TEST(CompensationClearance, ElementsThatMeetAtAPointAreNotRefusedForTheirJoint)
{
    for (const float taperEnd : {15.05f, 14.95f}) {
        CalcRig rig;
        rig.OpenContour(42, 0.1, 20, 5, 15, 0);
        rig.G(3, 1, {{'Z', -10}});
        rig.G(4, 1, {{'X', taperEnd}, {'Z', -20}});
        rig.G(5, 1, {{'X', 20}});
        EXPECT_NO_THROW(rig.G(6, 40)) << taperEnd;
        EXPECT_EQ(ContourMoves(rig.worker).size(), 4u) << taperEnd;
    }
}

// A thread is cut along its own block: it is an element of its own, never trimmed with the
// straights on its line. The corner after it trims it as it would a straight, and one too short for
// that corner is refused at its line.
TEST(CompensationClearance, AThreadIsAnElementOfItsOwn)
{
    struct Case {
        std::vector<std::pair<int, float>> diameter;  // G01 or G33 to Z
        int errorLine;
        std::vector<std::string> threads;  // ThreadMove lines
    } cases[] = {
        {{{1, -5}, {33, -12}}, 0, {"ThreadMove 33 15.800000 - -11.200000 1.000000 0.000000 0"}},
        {{{1, -5}, {33, -9}, {1, -12}}, 0, {"ThreadMove 33 15.800000 - -9.000000 1.000000 0.000000 0"}},
        {{{1, -11.5f}, {33, -11.9f}}, 4, {}},
        {{{33, -0.5f}}, 3, {}},
    };
    for (const Case& c : cases) {
        CalcRig rig;
        rig.OpenContour(42, 0.8, 20, 5, 15, 0);
        int line = 3;
        int errorLine = 0;
        try {
            for (const auto& [g, z] : c.diameter)
                rig.G(line++, g, {{'Z', z}, {'K', 1}});
            rig.G(line++, 1, {{'X', 18}});
            rig.G(line, 40);
        } catch (const xexec& e) {
            EXPECT_EQ(e.m_code, kMsgToolDoesNotFit);
            errorLine = e.m_line;
        }
        EXPECT_EQ(errorLine, c.errorLine) << c.diameter.size();
        EXPECT_EQ(rig.worker.LinesStartingWith("ThreadMove"), c.threads) << c.diameter.size();
    }
}

// A return from a library call refreshes every parameter. Inside a contour the refresh waits in
// the queue: the element held before it is sent once its corner is known, then the refresh.
TEST(CompensationClearance, AParameterRefreshInAContourWaitsForTheCorner)
{
    CalcRig rig;
    rig.OpenContour(42, 1, 20, 5, 15, 0);
    rig.G(3, 1, {{'Z', -10}});
    rig.P[5] = 2.5;
    rig.calc.RefreshAllParams(rig.P, CalcRig::kParamCount);
    EXPECT_TRUE(rig.worker.LinesStartingWith("SetParameters").empty());
    rig.G(4, 1, {{'X', 18}});
    rig.G(5, 40);
    const std::vector<std::string> lines = rig.worker.Lines();
    const auto at = [&](const std::string& prefix) {
        return std::find_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; }) -
               lines.begin();
    };
    EXPECT_LT(at("LinearMove 1 16.000000 - -9.000000"), at("SetParameters 150"));
    EXPECT_LT(at("SetParameters 150"), at("LinearMove 1 18.000000 - -9.000000"));
}

// Whether a disc of radius r can follow the contour on the tool's side (41 left, 42 right), judged
// by sampling: a point of an element is reached where the disc touching it there (its centre r out
// along the element's normal) keeps r from every element. A point no disc reaches must lie within
// the tangent length of a concave corner, the stretch the nose's own fillet leaves there (plus
// 0.002 mm).
bool DiscFollows(const std::vector<Element>& elements, int side, double r)
{
    // The direction of travel along a piece at t.
    const auto tangent = [](const Piece& p, double t) {
        if (!p.arc) {
            const double l = Dist(p.start, p.end);
            return Pt{(p.end.z - p.start.z) / l, (p.end.x - p.start.x) / l};
        }
        const double a = Angle(p.centre, p.start) + p.sense * t * p.sweep;
        return Pt{-p.sense * std::sin(a), p.sense * std::cos(a)};
    };
    // How far along the contour from a concave corner the fillet may leave it untouched: r tan of
    // half the turn; 0 at a convex corner or none.
    const auto filletLength = [&](const Piece& in, const Piece& out) {
        const Pt a = tangent(in, 1), b = tangent(out, 0);
        const double cross = a.z * b.x - a.x * b.z;
        const bool concave = side == 42 ? cross < 0 : cross > 0;
        const double turn = std::acos(std::clamp(a.z * b.z + a.x * b.x, -1.0, 1.0));
        return concave && Dist(in.end, out.start) < 1e-6 ? r * std::tan(turn / 2) : 0.0;
    };
    constexpr int kSamples = 400;
    for (std::size_t i = 0; i < elements.size(); ++i) {
        const Piece& p = elements[i].piece;
        const double length = p.arc ? p.radius * p.sweep : Dist(p.start, p.end);
        const double freeAtStart = i > 0 ? filletLength(elements[i - 1].piece, p) : 0;
        const double freeAtEnd = i + 1 < elements.size() ? filletLength(p, elements[i + 1].piece) : 0;
        for (int k = 1; k < kSamples; ++k) {
            const double t = double(k) / kSamples;
            const Pt at = p.At(t), d = tangent(p, t);
            const Pt normal = side == 42 ? Pt{d.x, -d.z} : Pt{-d.x, d.z};
            const Pt centre{at.z + r * normal.z, at.x + r * normal.x};
            const bool reached = std::all_of(elements.begin(), elements.end(),
                                             [&](const Element& e) { return e.piece.DistanceFrom(centre) >= r - 1e-9; });
            if (!reached && t * length > freeAtStart + 0.002 && (1 - t) * length > freeAtEnd + 0.002)
                return false;
        }
    }
    return true;
}

// An undercut step down from a diameter: the step turns by 60 to 120 degrees from the diameter,
// leaning back under it beyond 90, onto a land up to a shoulder 2r + 0.05 beyond the step. Beyond
// 90 degrees the offsets of the diameter and the step meet r tan(turn / 2) past the corner, nearer
// the shoulder than r: the corner arc about the corner is cut instead, and the nose clears the
// shoulder. Every case is one a disc of the nose follows, by the judge above: each runs to its
// end, the nose clear of the part.
TEST(CompensationVerdict, UndercutStepsRunWithTheNoseClearOfTheShoulder)
{
    int cases = 0;
    for (const double turn : {60.0, 75.0, 90.0, 100.0, 110.0, 120.0}) {
        for (const double radius : {0.4, 0.8, 1.2, 1.6}) {
            const double height = 1 + radius;
            const double rad = turn * std::numbers::pi / 180;
            const double zBottom = std::round(-height * std::cos(rad) / std::sin(rad) * 1e4) / 1e4;
            const double zShoulder = std::min(0.0, zBottom) - 2 * radius - 0.05;
            const ContourCase c{"undercut step",
                                42,
                                {5, 22.5},
                                {2, 16},
                                {{1, 16, 0}, {1, 16 - height, zBottom}, {1, 16 - height, zShoulder}, {1, 22.5, zShoulder}},
                                0};
            const std::string where = "turn " + std::to_string(turn) + ", nose " + std::to_string(radius);
            const std::vector<Element> elements = Elements(c);
            ASSERT_TRUE(DiscFollows(elements, 42, radius)) << where;
            const Outcome outcome = RunContour(c, radius);
            EXPECT_EQ(outcome.error, 0) << where << ": refused at line " << outcome.errorLine;
            ExpectClear(outcome, elements, radius, where);
            ++cases;
        }
    }
    // The step: 100 degrees, 1 deep, the shoulder 1 beyond the corner, nose 0.4; and the
    // judge itself, both ways: a nose of 0.6 does not pass the neck between the corner and the
    // shoulder, 0.82 wide.
    const ContourCase step{
        "undercut step", 42, {5, 22.5}, {2, 16}, {{1, 16, 0}, {1, 15, 0.176327}, {1, 15, -0.8237}, {1, 22.5, -0.8237}}, 0};
    ASSERT_TRUE(DiscFollows(Elements(step), 42, 0.4));
    const Outcome outcome = RunContour(step, 0.4);
    EXPECT_EQ(outcome.error, 0) << outcome.errorLine;
    ExpectClear(outcome, Elements(step), 0.4, "the issue's undercut step");
    EXPECT_FALSE(DiscFollows(Elements(step), 42, 0.6));
    EXPECT_EQ(cases, 24);
}

// The programs on the 40 mm bar, in radius programming (G42 from X22.5 Z5; the contour
// from its first point): the verdict, the line the error names, and the nose clear of the part
// along every sent move.
TEST(CompensationVerdict, ProgramsWithKnownVerdicts)
{
    struct Case {
        const char* name;
        double radius;
        Pt start;
        std::vector<Block> blocks;
        int error;      // 0: runs to its end
        int errorLine;  // of the block whose path cannot be made
        int side = 42;
        Pt from{5, 22.5};  // where the approach starts
    };
    const std::vector<Case> cases{
        // A slanted straight in two blocks whose joint is rounded to two places: one element.
        {"slant in two blocks", 0.8, {2, 18}, {{1, 18, -10}, {1, 17.91, -10.54}, {1, 17.9, -10.6}, {1, 17.9, -20}, {1, 22.5, -20}}, 0, 0},
        // A groove exactly as wide as the nose at Z-30, -60 and -100: the float rounding of the
        // coordinates is within the allowances.
        {"groove as wide as the nose at Z-30", 0.8, {0, 7.5}, {{1, 7.5, -30}, {1, 6.5, -30}, {1, 6.5, -31.6}, {1, 7.5, -31.6}, {1, 7.5, -40}, {1, 10, -40}}, 0, 0},
        {"groove as wide as the nose at Z-60", 0.8, {0, 7.5}, {{1, 7.5, -60}, {1, 6.5, -60}, {1, 6.5, -61.6}, {1, 7.5, -61.6}, {1, 7.5, -70}, {1, 10, -70}}, 0, 0},
        {"groove as wide as the nose at Z-100", 0.8, {0, 7.5}, {{1, 7.5, -100}, {1, 6.5, -100}, {1, 6.5, -101.6}, {1, 7.5, -101.6}, {1, 7.5, -110}, {1, 10, -110}}, 0, 0},
        // A fillet of the nose's radius in the corner of a shoulder: no error 4510.
        {"fillet as large as the nose", 0.4, {0, 10}, {{1, 10, -19.6}, {2, 10.4, -20, 0.4, 0}, {1, 15, -20}}, 0, 0},
        // A round then a land shorter than the nose before a shoulder: the land's offset would run
        // back, so it is left out and the round's path meets the shoulder's; the nose clears it.
        {"round then a short land", 0.8, {2, 16}, {{1, 16, -5}, {1, 17, -5}, {3, 18, -6, 0, -1}, {1, 18, -6.5}, {1, 22.5, -6.5}}, 0, 0},
        // An undercut step of 100 degrees: its diameter's path extended to the meeting point of the
        // offsets would go 0.053 into the shoulder; the corner arc is cut instead.
        {"undercut step", 0.4, {2, 16}, {{1, 16, 0}, {1, 15, 0.176327}, {1, 15, -0.8237}, {1, 22.5, -0.8237}}, 0, 0},
        // A first land shorter than the nose, right after the approach, before a step up: the
        // approach is no element, the land is left out within the nose's fillet, and the step's
        // path starts where the nose keeps its radius from the land.
        {"short first land", 0.8, {2, 16}, {{1, 16, -0.5}, {1, 18, -0.5}, {1, 18, -10}, {1, 22.5, -10}}, 0, 0},
        {"short first land, a low step", 1.6, {2, 16}, {{1, 16, -1.2}, {1, 16.5, -1.2}, {1, 16.5, -10}, {1, 22.5, -10}}, 0, 0},
        // A dent within the fillet's tangent length of a shoulder's corner: the nose rounding the
        // corner leaves it untouched; the diameter's path meets the shoulder's, dent left out.
        // Refused by the fillet rule: the dent's bottom lies under the diameter the nose rests on, beyond every corner's fillet.
        {"dent within the corner's fillet", 0.8, {0, 15}, {{1, 15, -5}, {1, 14.7, -5}, {1, 14.7, -5.5}, {1, 20, -5.5}, {1, 20, -10}, {1, 25, -10}}, kMsgToolDoesNotFit, 6},
        // An undercut step the disc drops past: an arc of r about the step's edge down to the land.
        {"undercut step the disc drops past", 0.8, {0, 15}, {{1, 15, -5}, {1, 14, -4.8237}, {1, 14, -6.7}, {1, 16, -6.7}, {1, 16, -10}, {1, 20, -10}}, 0, 0},
        // An undercut step shallower than the nose before a land: the nose rounds the edge onto
        // the land's path, the step left out.
        // Refused by the fillet rule: the land under the step lies below the diameter the nose rests on, beyond every fillet.
        {"shallow undercut step before a land", 1.64, {-35.981, 36.0326}, {{1, 36.0326, -38.6234}, {1, 35.6439, -38.4748}, {1, 35.6439, -41.394}, {1, 37.7197, -41.394}, {1, 37.7197, -47.0854}, {1, 41.538, -47.0854}}, kMsgToolDoesNotFit, 6},
        // A descending chamfer and a short land before a step: the diameter's path meets the
        // step's within the corner's fillet; a step down, a land shorter than the nose and a rising
        // chamfer: the nose rounds the step's edge onto the chamfer's path.
        // Refused by the fillet rule: the land lies below the diameter the nose rests on, beyond every fillet.
        {"chamfer and land within the fillet, then a back step", 0.96, {-62.888, 55.2175}, {{1, 55.2175, -67.6387}, {1, 54.9235, -68.126}, {1, 54.9235, -68.5625}, {1, 56.2329, -68.5625}, {1, 56.2329, -72.2875}, {1, 55.485, -72.2875}, {1, 55.485, -73.3938}, {1, 57.3043, -74.0853}, {1, 57.3043, -78.5801}, {1, 59.9096, -78.5801}}, kMsgToolDoesNotFit, 6},
        // A pit with slanted sides narrower than the nose at its mouth: the nose would bridge it
        // from edge to edge, its sides' paths meeting beyond their ends; refused at its bottom.
        {"pit narrower than the nose at its mouth", 0.8, {0, 15}, {{1, 15, -5}, {1, 14, -5.4663}, {1, 14, -5.8}, {1, 15, -6.2663}, {1, 15, -10}, {1, 20, -10}}, kMsgToolDoesNotFit, 6},
        // A step down, a land shorter than the nose and a step up, all three under the nose
        // rounding the first step's edge: it lands on the lower diameter past the step up, the
        // three left out within the fillet of that edge and the diameter.
        // Refused by the fillet rule: the land lies 0.05 below the lower diameter the nose rests on, beyond every fillet.
        {"back step, short land and a low step under the edge's arc", 0.8, {0, 15}, {{1, 15, -5}, {1, 14.7, -5}, {1, 14.7, -5.4}, {1, 14.8, -5.4}, {1, 14.8, -10}, {1, 20, -10}}, kMsgToolDoesNotFit, 6},
        // A shallow dent before a step up lower than the nose: the nose leaves the diameter where
        // it meets the circle of its radius about the step's top edge and rounds that edge.
        // Refused by the fillet rule: the dent lies under the nose resting on the diameter and the step's edge, beyond every fillet.
        {"dent before a step lower than the nose", 0.8, {0, 15}, {{1, 15, -5}, {1, 14.6, -5}, {1, 14.6, -5.3}, {1, 15.4, -5.3}, {1, 15.4, -10}, {1, 20, -10}}, kMsgToolDoesNotFit, 6},
        // The same 2 deep: the slot under the nose reaches beyond that fillet; refused at its bottom
        // once the element after the step shows the nose lands nowhere past it.
        {"slot before a step lower than the nose", 0.8, {0, 15}, {{1, 15, -5}, {1, 13, -5}, {1, 13, -5.5}, {1, 15.3, -5.5}, {1, 15.3, -10}, {1, 20, -10}}, kMsgToolDoesNotFit, 6},
        // A step down 1 deep, a land narrower than the nose and a step up higher than the
        // diameter: the nose rounding the first edge meets the step up's path, but the slot it
        // passes over reaches beyond the fillet of that edge and the step.
        {"slot the nose rounding an edge passes over", 0.41, {-83.9548, 65.9128}, {{1, 65.9128, -86.4962}, {1, 64.932, -86.5817}, {1, 64.932, -87.0322}, {1, 66.8268, -87.0322}, {1, 66.8268, -91.2458}, {1, 69.0713, -91.2458}}, kMsgToolDoesNotFit, 6},
        // A step down 2 deep, a land shorter than the nose, a step up: beyond the corner's fillet.
        {"deep pit shorter than the nose", 0.8, {0, 15}, {{1, 15, -5}, {1, 13, -5}, {1, 13, -5.5}, {1, 18, -5.5}}, kMsgToolDoesNotFit, 6},
        // A chamfer down at 45 degrees and a step up, each shorter than the fillet of their corner
        // (1.69 for a nose of 0.7): the nose passes over the notch from edge to edge touching
        // neither; refused at the step, nothing sent.
        {"notch the nose passes over", 0.7, {0, 19.625}, {{1, 19.625, -10.125}, {1, 18.5, -11.25}, {1, 19.875, -11.25}, {1, 19.875, -17.125}, {1, 22.5, -17.125}}, kMsgToolDoesNotFit, 6},
        // A chamfer down and a low step up after a land, a notch the nose of 1.1 cannot reach
        // into: the chamfer is left out, then the step, and the diameter's path is joined to the
        // next land's by a straight that keeps the radius from the step but would take the nose
        // 0.05 into the chamfer's top edge: the element left out first is still measured against.
        {"notch of two elements left out in turn", 1.09776, {0, 20}, {{1, 20, -1.2358}, {1, 19.0393, -2.1027}, {1, 19.725, -2.1027}, {1, 19.725, -7.1027}, {1, 30, -7.1027}}, kMsgToolDoesNotFit, 6},
        // A fin of no width: up the step and straight back down it. The nose goes round its top
        // on a half circle of its radius; a straight across would run through the fin's top.
        {"fin back along its own step", 0.8, {0, 15}, {{1, 15, -5}, {1, 17, -5}, {1, 15, -5}, {1, 15, -10}, {1, 20, -10}}, 0, 0},
        // A slit of no width right after the approach, then a diameter through the contour's first
        // point: the first element's path would run down the slit and along the diameter, the
        // element that comes back through the contour's start; refused, nothing sent.
        // Named by the slit's second block: its bottom, the farthest point, begins that block too.
        {"slit after the approach", 0.8, {0, 15}, {{1, 13, 0}, {1, 15, 0}, {1, 15, -10}, {1, 20, -10}}, kMsgToolDoesNotFit, 5},
        // A cove, a land shorter than the nose and a step up lower than the nose: the nose leaves
        // the cove's path where it meets the circle of its radius about the step's top edge,
        // rounds that edge and goes on along the land after it; the land and the step left out.
        // Refused by the fillet rule: the land lies under the nose rounding the step's edge, beyond every corner's fillet.
        {"cove, short land and a low step", 0.8, {0, 15}, {{1, 15, -5}, {1, 14, -5}, {2, 13, -6, 0, -1}, {1, 13, -6.5}, {1, 13.4, -6.5}, {1, 13.4, -10}, {1, 20, -10}}, kMsgToolDoesNotFit, 7},
        // The same with the cove's words to four places, its ends a little off the circle about
        // its centre: the nose's path along the cove is not taken for a cut into the cove.
        // Refused by the fillet rule: the land lies under the nose rounding the step's edge, beyond every fillet.
        {"cove written to four places, short land and a low step", 1.2, {-17.6981, 11.3354}, {{1, 11.3354, -20.3586}, {1, 11.0171, -20.3586}, {2, 9.0593, -22.3165, 0, -1.9579}, {1, 9.0593, -22.9926}, {1, 9.6225, -22.9926}, {1, 9.6225, -28.0455}, {1, 14.0518, -28.0455}}, kMsgToolDoesNotFit, 7},
        // A step down, a cove, a land and a step up lower than the nose, nose 2.34: the circle of
        // its radius about the step's top edge meets the cove's path 0.5 milliradians after the
        // cove's start, where the step down and the step up turn against each other by a half
        // turn; the nose leaves the cove there, the rest of it, the land and the step left out.
        // Refused by the fillet rule: the land lies under the nose rounding the step's edge, beyond every corner's fillet.
        {"cove left right after its start", 2.34, {-79.4374, 75.0751},
         {{1, 75.0751, -82.7686}, {1, 74.2549, -82.7686}, {2, 71.4916, -85.5319, 0, -2.7633},
          {1, 71.4916, -85.949}, {1, 72.0708, -85.949}, {1, 72.0708, -93.9386}, {1, 79.3821, -93.9386}},
         kMsgToolDoesNotFit, 7, 42, {-76.4374, 80.4151}},
        // Facing down (G41), a step, a cove whose offset radius is 0.017, a land shorter than the
        // nose and a step back lower than it, nose 1.66: the cove's path never comes within the
        // radius of the step's top edge; the nose goes on along the land's path from the cove's
        // end until it meets the circle about that edge, and rounds the edge, the step left out.
        // Refused by the fillet rule: the land lies under the nose rounding the step's edge, beyond every corner's fillet.
        {"face cove, then the land's path up to a low step's edge", 1.66, {-70.6907, 24.5871},
         {{1, 21.8305, -70.6907}, {1, 21.8305, -70.9335}, {3, 20.1534, -72.6106, -1.6771, 0},
          {1, 18.7051, -72.6106}, {1, 18.7051, -72.0327}, {1, 12.0923, -72.0327}, {1, 12.0923, -67.3148}},
         kMsgToolDoesNotFit, 8, 41, {-66.0307, 27.5871}},
        // In a bore (G41), a step out, a cove written to four places (its end 0.0001 farther from
        // its centre than its start), a short land and a step in lower than the nose, nose 1.34:
        // the nose leaves the cove's path for the arc about the step's top edge; that path starts
        // on the step out's path, the words' rounding apart, and is no cut into the step.
        // Refused by the fillet rule: the land lies under the nose rounding the step's edge, beyond every corner's fillet.
        {"bore cove written to four places, left for a low step's edge", 1.34, {-4.1795, 16.3915},
         {{1, 16.3915, -8.7952}, {1, 17.5608, -8.7952}, {3, 21.4527, -12.687, 0, -3.8918}, {1, 21.4527, -13.3628},
          {1, 20.3028, -13.3628}, {1, 20.3028, -20.0426}, {1, 13.7228, -20.0426}},
         kMsgToolDoesNotFit, 7, 41, {-1.1795, 12.0515}},
        // In a bore, a step out, a cove, a short land and a step in lower than the nose, nose 1.48:
        // the cove's path starts 0.013 within the nose's radius of the step's top edge, so the
        // nose leaves the step out's path 0.03 before the cove and rounds the edge. It passes the
        // cove's start within 0.002 of it: the contour it leaves begins on the cove and turns by
        // less than a half turn. The same with the step in 0.1 deeper leaves the step out 0.13
        // before the cove, the pit from there on turning by a half turn: refused at the land.
        // Refused by the fillet rule: the land lies under the nose rounding the step's edge, beyond every corner's fillet.
        {"bore cove the nose leaves before it begins", 1.48, {-35.2555, 10.0006},
         {{1, 10.0006, -38.283}, {1, 11.3038, -38.283}, {3, 13.403, -40.3822, 0, -2.0992}, {1, 13.403, -41.0803},
          {1, 11.9489, -41.0803}, {1, 11.9489, -46.5309}, {1, 6.8836, -46.5309}},
         kMsgToolDoesNotFit, 7, 41, {-32.2555, 5.5206}},
        {"bore cove the nose leaves too long before it begins", 1.48, {-35.2555, 10.0006},
         {{1, 10.0006, -38.283}, {1, 11.3038, -38.283}, {3, 13.403, -40.3822, 0, -2.0992}, {1, 13.403, -41.0803},
          {1, 11.8489, -41.0803}, {1, 11.8489, -46.5309}, {1, 6.8836, -46.5309}},
         kMsgToolDoesNotFit, 7, 41, {-32.2555, 5.5206}},
        // A staircase of two rising chamfers and a land shorter than the nose between them: the
        // offsets of the chamfers meet past the ends of both, and the nose would bridge the land
        // and the second chamfer from edge to edge, touching neither; refused at the land.
        {"staircase the nose bridges", 1.99, {-63.9094, 16.8634}, {{1, 16.8634, -68.4259}, {1, 17.5469, -69.724}, {1, 17.5469, -70.2172}, {1, 17.9634, -70.4809}, {1, 17.9634, -73.0094}, {1, 16.3385, -73.6443}, {1, 16.3385, -82.4231}, {1, 21.3284, -82.4231}}, kMsgToolDoesNotFit, 6},
        // An undercut slit of no width, down and back up along one line past the land's height:
        // over it the contour turns away from the air, so no nose's fillet leaves it; the nose
        // rounding the slit's top would leave it uncut. Refused, nothing sent.
        {"undercut slit back along itself", 2.29, {-3.2678, 14.9451}, {{1, 14.9451, -7.987}, {1, 14.4972, -7.6939}, {1, 15.1143, -8.0977}, {1, 15.1143, -17.8857}, {1, 19.2935, -17.8857}}, kMsgToolDoesNotFit, 6},
        // A V slit 0.1 deep and 0.00008 wide in a groove's bottom, 0.5 from its wall: the nose
        // cannot enter it. Its walls turn by a half turn within the margin, so no circle of the
        // nose's radius is tangent to both (one would lie 2,500 mm up) and no fillet leaves the
        // slit: refused.
        {"V slit of a half turn in a groove's bottom", 1, {0, 15}, {{1, 15, -5}, {1, 12, -5}, {1, 12, -9.49996}, {1, 11.9, -9.5}, {1, 12, -9.50004}, {1, 12, -10}, {1, 15, -10}, {1, 15, -15}, {1, 20, -15}}, kMsgToolDoesNotFit, 9},
        // A pit of a chamfer down, a short land and a chamfer up, which a nose of 2.35 bridges from
        // edge to edge, then a notch: resting on the chamfer down and rounding the land's far
        // edge would take the nose into the land; refused at the land, the element that cannot be
        // made, not at a path that would cut into it.
        {"pit of chamfers the nose bridges", 2.35, {-2.1719, 13.9453}, {{1, 13.9453, -7.1548}, {1, 13.617, -7.5974}, {1, 13.617, -8.9638}, {1, 14.1718, -9.2707}, {1, 14.1718, -10.4181}, {1, 13.7359, -11.3533}, {1, 13.7359, -11.8167}, {1, 14.3878, -12.9518}, {1, 14.3878, -22.8209}, {1, 20, -22.8209}}, kMsgToolDoesNotFit, 6},
        // A groove 1 wide for a nose of 0.8: refused at its bottom, nothing sent.
        {"narrow groove", 0.8, {2, 16}, {{1, 16, -10}, {1, 15, -10}, {1, 15, -11}, {1, 18, -11}}, kMsgToolDoesNotFit, 6},
        // Under a nose of 1.28, a step down 2.4, a land of 0.9 and a chamfer up to a diameter 1.66
        // below the first: rounding the step's edge would take the nose into the step's face, so
        // it goes down the step's path and onto the lower diameter's, the land and the chamfer
        // left out within the fillet of the step and that diameter.
        // Refused by the fillet rule: the land lies below the lower diameter the nose rests on, beyond every fillet.
        {"back step and chamfer under a nose resting on the step", 1.28, {-59.322, 63.1626},
         {{1, 63.1626, -62.3608}, {1, 60.7787, -62.3608}, {1, 60.7787, -63.2595}, {1, 61.506, -63.5709},
          {1, 61.506, -68.5893}, {1, 59.2842, -68.5893}, {1, 59.2842, -72.3556}, {1, 61.7782, -73.5551},
          {1, 61.7782, -80.0133}, {1, 65.8376, -80.0133}},
         kMsgToolDoesNotFit, 6, 42, {-56.322, 67.4426}},
        // A steep chamfer down, a land and a chamfer up to a lower diameter under a nose of 1.76:
        // the nose passes over the top of the chamfer down without resting on it and lands on
        // the lower diameter; the three are left out, within the fillet of that edge.
        // Refused by the fillet rule: the land lies below the lower diameter the nose rests on, beyond every fillet.
        {"steep chamfer, land and chamfer under the nose", 1.76, {-79.3511, 63.6572},
         {{1, 63.6572, -83.6933}, {1, 61.3698, -83.9719}, {1, 61.3698, -84.5733}, {1, 62.2716, -84.9468},
          {1, 62.2716, -91.2604}, {1, 66.5926, -91.2604}},
         kMsgToolDoesNotFit, 6, 42, {-76.3511, 68.4172}},
        // An undercut step and a short land under a nose of 2.13 before a step up higher than the
        // diameter: the nose rests on the diameter and rounds the step up's edge.
        // Refused by the fillet rule: the land lies below the diameter the nose rests on, beyond every fillet.
        {"undercut and land under the nose before a higher step", 2.13, {-110.4793, 62.9014},
         {{1, 62.9014, -114.4678}, {1, 61.4386, -114.2764}, {1, 61.4386, -114.9327}, {1, 64.4277, -114.9327},
          {1, 64.4277, -122.1891}, {1, 65.5379, -121.6277}, {1, 65.5379, -124.9434}, {1, 65.5379, -132.5144},
          {1, 69.6629, -132.5144}},
         kMsgToolDoesNotFit, 6, 42, {-107.4793, 68.0314}},
        // A step down 2.1 and a land of 0.9 before a step up lower than the diameter, nose 1.96:
        // the step's and the lower diameter's paths would meet above the step's top, the nose
        // resting on neither wall of a pit deeper than any fillet. Refused at the land.
        {"back step deeper than the fillet", 1.96, {-18.8437, 61.9351},
         {{1, 61.9351, -23.6604}, {1, 59.8205, -23.6604}, {1, 59.8205, -24.5694}, {1, 61.381, -24.5694},
          {1, 61.381, -32.3653}, {1, 65.1101, -32.3653}},
         kMsgToolDoesNotFit, 6, 42, {-15.8437, 66.8951}},
        // A V-shaped dent 0.66 deep in a diameter, then a land and a chamfer up, nose 1.94: the
        // nose bridges the dent from edge to edge and rests on the land after it; the dent is no
        // fillet of the chamfer's corner. Refused at the dent's bottom.
        {"dent bridged before a land", 1.94, {-67.0619, 50.8109},
         {{1, 50.8109, -71.0098}, {1, 50.8109, -73.6986}, {1, 50.1502, -74.0526}, {1, 50.1502, -74.1889},
          {1, 50.7837, -75.1492}, {1, 50.7837, -76.5727}, {1, 52.1761, -77.2841}, {1, 52.1761, -78.9121},
          {1, 52.376, -79.0385}, {1, 52.376, -85.7947}},
         kMsgToolDoesNotFit, 7, 42, {-64.0619, 55.7509}},
        // A step down 0.3, a land of 0.51 and a steep step up, nose 0.45: the dent's bottom corner
        // lies 0.019 beyond the fillet of the diameter and the step up. Refused at the land.
        {"dent just beyond the fillet", 0.45, {-43.8496, 61.5752},
         {{1, 61.5752, -47.0967}, {1, 61.2713, -47.0967}, {1, 61.2713, -47.6102}, {1, 63.6445, -47.7262},
          {1, 63.6445, -49.6641}, {1, 65.431, -49.6641}},
         kMsgToolDoesNotFit, 6, 42, {-40.8496, 65.0252}},
        // Boring, an undercut step up of 0.36 leaning back 60 degrees over the land before it, nose
        // 2.39: the meeting of their offsets lies past the step's end, and the nose resting on the
        // land and rounding the step's top edge leaves an acute pocket under it beyond that
        // fillet. Refused at the step, nothing sent (its path along the offsets ran, leaving 2.8
        // of the land uncut that the nose reaches).
        {"bore undercut step up lower than the nose", 2.39, {-111.851, 36.3289},
         {{1, 36.3289, -116.3187}, {1, 36.0156, -116.1395}, {1, 36.0156, -129.7123}, {1, 36.5324, -129.8402},
          {1, 36.5324, -136.1593}, {1, 33.5345, -136.1593}, {1, 33.5345, -144.3192}, {1, 30.0934, -144.3192}},
         kMsgToolDoesNotFit, 5, 41, {-108.851, 30.9389}},
        // Boring, an undercut step down, a bottom and a step up out of the pocket under the
        // overhang, nose 0.6: the step up's path run on to its extended corner with the land after
        // it would come 0.1 too near the overhang's edge; it rounds the step's top on the nose's
        // radius instead, clear by 0.1.
        {"bore pocket under an overhang, step up rounded", 0.6, {-16.6971, 25.987},
         {{1, 25.987, -21.6001}, {1, 27.4969, -20.9763}, {1, 27.4969, -22.6788}, {1, 26.7162, -22.6788},
          {1, 26.7162, -26.0252}, {1, 23.5953, -26.0252}},
         0, 0, 41, {-13.6971, 22.387}},
        // Facing down (G41), a chamfer, a step back, a face, an undercut chamfer and a land under
        // a nose of 0.91: it rests on the face and the step after it.
        // Refused by the fillet rule: the undercut's land lies under the face the nose rests on, beyond every fillet.
        {"face undercut under the nose", 0.91, {-49.6704, 65.3805},
         {{1, 60.5747, -49.6704}, {1, 60.4019, -50.1981}, {1, 58.0318, -50.1981}, {1, 58.0318, -47.7003},
          {1, 53.2729, -47.7003}, {1, 53.4836, -48.2545}, {1, 53.1116, -48.2545}, {1, 53.1116, -46.8287},
          {1, 49.573, -46.8287}, {1, 49.573, -44.2842}},
         kMsgToolDoesNotFit, 10, 41, {-45.7604, 68.3805}},
        // An undercut step leaning back under a bore's wall, a land and a step in, nose 0.73: the
        // corner arc about the wall's edge meets the land's path before the step's, where the
        // nose lands, the step under the overhang left out.
        {"bore undercut the nose rounds onto the land", 0.73, {-36.19, 35.2319},
         {{1, 35.2319, -39.3694}, {1, 36.1933, -38.8345}, {1, 36.1933, -40.8797}, {1, 33.5913, -40.8797},
          {1, 33.5913, -44.2684}, {1, 32.4251, -43.6671}, {1, 32.4251, -44.4611}, {1, 32.4251, -47.2575},
          {1, 30.6735, -47.2575}},
         0, 0, 41, {-33.19, 31.5019}},
        // Facing down, a face in two blocks, an undercut step and a land before a step back, nose
        // 0.99: the same landing, found only when the step back shows the face's extended path
        // would reach it.
        {"face undercut the nose rounds onto the land", 0.99, {-50.8957, 60.6816},
         {{1, 57.4995, -50.8957}, {1, 56.703, -49.2917}, {1, 54.2174, -49.2917}, {1, 49.0796, -49.2917},
          {1, 49.373, -50.3266}, {1, 46.9666, -50.3266}, {1, 46.9666, -48.2039}, {1, 42.2374, -48.2039},
          {1, 42.2374, -45.6807}},
         0, 0, 41, {-46.9057, 63.6816}},
        // Facing down, a chamfer down 2.3, a land of 3.7 and a step back up 0.82, nose 2.17: the
        // land's path runs back against the corners on both its sides, but the step is lower than
        // the nose: the nose rests on the chamfer and the land, leaves the land where it meets the
        // circle about the step's top edge and rounds that edge, the step left out.
        // Refused by the fillet rule: the land lies under the nose rounding the step's edge, beyond every corner's fillet.
        {"face pit with a step lower than the nose", 2.17, {-99.264, 52.5262},
         {{1, 48.5677, -99.264}, {1, 48.5677, -101.7612}, {1, 42.2432, -101.7612}, {1, 42.2432, -100.6688},
          {1, 32.9189, -100.6688}, {1, 32.4368, -102.9698}, {1, 28.7262, -102.9698}, {1, 28.7262, -102.1546},
          {1, 20.1326, -102.1546}, {1, 20.1326, -95.8163}},
         kMsgToolDoesNotFit, 10, 41, {-94.094, 55.5262}},
        // A chamfer down 1.3, a land and a step up just below the diameter's offset, nose 1.36:
        // resting on the diameter, the nose passes over the chamfer's edge and rounds the step's
        // top edge, tangent to the step there; the pit lies within the fillet of the nose
        // touching both edges.
        // Refused by the fillet rule: the land lies under the diameter the nose rests on, beyond every corner's fillet.
        {"chamfer and land under the nose rounding a step's top", 1.36, {-31.582, 55.8403},
         {{1, 55.8403, -36.2162}, {1, 54.544, -36.8627}, {1, 54.544, -37.7152}, {1, 57.1931, -37.7152},
          {1, 57.1931, -43.6507}, {1, 59.8541, -43.6507}},
         kMsgToolDoesNotFit, 6, 42, {-28.582, 60.2003}},
        // A step down 0.58, a land of 1.87 and a chamfer up higher than the diameter, nose 1.4: the
        // nose touching the diameter's end and the chamfer's top edge bridges the pit, tangent to
        // neither. Refused at the land.
        {"pit bridged from edge to edge", 1.4, {-6.8357, 22.7676},
         {{1, 22.7676, -10.2828}, {1, 22.1864, -10.2828}, {1, 22.1864, -12.1571}, {1, 23.0636, -12.4863},
          {1, 23.0636, -18.704}, {1, 22.3974, -18.7367}, {1, 22.3974, -20.7392}, {1, 23.4983, -20.7392},
          {1, 23.4983, -26.8747}, {1, 26.2473, -26.8747}},
         kMsgToolDoesNotFit, 6, 42, {-3.8357, 27.1676}},
        // In a bore (G41), a step out 1.8, a land of 0.4 and a step in 0.54 under a nose of 1.01.
        // Refused by the fillet rule: the land lies beyond the bore the nose rests on, beyond every fillet.
        {"bore back step under the nose", 1.01, {-119.6954, 15.0403},
         {{1, 15.0403, -123.7528}, {1, 16.874, -123.7528}, {1, 16.874, -124.1606}, {1, 16.3358, -124.1606},
          {1, 16.3358, -129.1546}, {1, 12.5348, -129.1546}},
         kMsgToolDoesNotFit, 6, 41, {-116.6954, 11.0303}},
        // Facing down a staircase, nose 2.07: a chamfer down of 0.36, a land of 0.96 and a chamfer
        // down of 1.9. The nose touching the first chamfer's top edge and the land's end lies
        // along the land within a micrometre for 0.04 from that end: it rests on the land there,
        // nearly tangent, and the pit lies within the fillet of the chamfer and the land. Runs.
        {"face staircase the nose grazes at the land's end", 2.07, {-59.2551, 26.8407},
         {{1, 22.5174, -59.2551}, {1, 22.3836, -59.5938}, {1, 21.4189, -59.5938}, {1, 20.0322, -60.8921},
          {1, 17.9792, -60.8921}, {1, 17.9792, -55}},
         0, 0, 41, {-54.1851, 29.8407}},
        // In a bore, nose 2.21: a chamfer into the wall of 0.85, a land of 0.68 and a chamfer into
        // the wall of 1.21; the nose touching both edges lies along the first chamfer within a
        // micrometre over 0.06 from its start. Runs.
        {"bore staircase the nose grazes at the chamfer's start", 2.21, {-29, 42.7746},
         {{1, 42.7746, -31.3143}, {1, 43.3564, -31.9398}, {1, 43.3564, -32.6188}, {1, 44.4295, -33.1881},
          {1, 44.4295, -40.3464}, {1, 39.1243, -40.3464}},
         0, 0, 41, {-26, 37.2}},
        // In a bore, nose 2.25: a recess of a chamfer into the wall of 0.48, a land of 1.95 and a
        // chamfer out of 0.84. The nose rounds the first chamfer's start, rests on the land for
        // 15 micrometres and rounds the second chamfer's end onto the bore after it; the
        // chamfers left out.
        // Refused by the fillet rule: the chamfers lie under the nose's tangents at the edges it rounds, beyond every corner's fillet.
        {"bore recess the nose rounds from edge to edge over its land", 2.25, {-40, 27.2458},
         {{1, 27.2458, -44.8386}, {1, 27.5045, -45.2372}, {1, 27.5045, -47.1895}, {1, 26.7551, -47.5777},
          {1, 26.7551, -50.2622}, {1, 23.2812, -50.2622}},
         kMsgToolDoesNotFit, 7, 41, {-37, 22}},
        // In a bore, nose 1.83: a recess of a chamfer into the wall of 1.76, a land of 0.93 and a
        // chamfer out of 1.36. The nose touching the recess's two edges lies along the first
        // chamfer within a micrometre over 0.06 from its start: it rounds the first edge until it
        // touches the second and that one onto the bore after it.
        // Refused by the fillet rule: the land lies under the nose's tangent at the edge it rounds, beyond every corner's fillet.
        {"bore recess the nose rounds from edge to edge grazing its chamfer", 1.83, {-40, 13.4102},
         {{1, 13.4102, -42.5356}, {1, 14.7529, -43.6758}, {1, 14.7529, -44.6107}, {1, 13.5343, -45.2083},
          {1, 13.5343, -48}, {1, 10, -48}},
         kMsgToolDoesNotFit, 6, 41, {-37, 8.5}},
        // The same kind of recess, nose 2.25, whose chamfers the nose touching both edges meets at
        // 11 and 5 degrees: it stays within a micrometre of them for 0.006 and 0.012 only, no
        // rest on either, a pit bridged from edge to edge. Refused at the land.
        {"bore recess bridged from edge to edge", 2.25, {-10, 17.9883},
         {{1, 17.9883, -13.0791}, {1, 19.3322, -13.5855}, {1, 19.3322, -15.3074}, {1, 18.7358, -16.1371},
          {1, 18.7358, -17.1827}, {1, 19.6436, -17.7923}, {1, 19.6436, -22}, {1, 15, -22}},
         kMsgToolDoesNotFit, 6, 41, {-7, 12.7}},
        // A slot 1.6 wide at its mouth and 1.6 deep whose first flank the nose of 1 touching both
        // edges of the mouth meets at half a degree: it rests on that flank at its top, but the
        // slot's far bottom corner lies 0.35 beyond the fillet of that flank and the nose's
        // tangent at the other edge. Refused at the slot's bottom, never left uncut.
        {"slot deeper than the fillet of a grazed flank", 1, {3, 10},
         {{1, 10, 0}, {1, 8.3904, -1.1862}, {1, 8.3904, -2.4}, {1, 10, -1.6}, {1, 10, -8}, {1, 13, -8}},
         kMsgToolDoesNotFit, 6, 42, {5, 12}},
        // Outside, nose 2.21: a chamfer up of 0.32, a land of 0.39 and a chamfer up of 0.95 to a
        // higher diameter. Both short straights run back; the nose resting on the land before
        // them meets the second chamfer's line only past its end: it rounds that chamfer's top
        // edge from the land, the three left out.
        {"chamfers up the nose rounds from the land before them", 2.21, {-58, 65.7106},
         {{1, 65.7106, -60.6612}, {1, 66.7727, -61.5462}, {1, 66.7727, -62.496}, {1, 66.9168, -62.7779},
          {1, 66.9168, -63.1694}, {1, 67.7717, -63.5766}, {1, 67.7717, -66.4184}, {1, 72, -66.4184}},
         0, 0, 42, {-55, 71}},
    };
    for (const Case& k : cases) {
        const ContourCase c{k.name, k.side, k.from, k.start, k.blocks, 0};
        const Outcome outcome = RunContour(c, k.radius);
        if (k.error >= 0) {
            EXPECT_EQ(outcome.error, k.error) << k.name;
        }
        if (outcome.error != 0) {
            EXPECT_TRUE(outcome.moves.empty()) << k.name;
        }
        if (k.error > 0) {
            EXPECT_EQ(outcome.errorLine, k.errorLine) << k.name;
            EXPECT_TRUE(outcome.moves.empty()) << k.name;
        }
        ExpectClear(outcome, Elements(c), k.radius, k.name);
    }
}

// A groove with a neck 1 wide (Z-10 to Z-11, X15 down to X13) over a belly: roofs at X13 out to
// Z-8 and Z-13 and a half circle of radius 2.5 below them written as 40 chords. The far flank comes
// back near the near flank more than 40 elements after it. A nose of 0.6 cannot pass the neck:
// the contour is refused and nothing of it is sent; a nose of 0.1 follows it.
TEST(CompensationVerdict, AContourComingBackNearItsFirstElementsIsCheckedAgainstThem)
{
    ContourCase c{"neck and belly", 42, {3, 18}, {0, 15}, {{1, 15, -10}, {1, 13, -10}, {1, 13, -8}}, 0};
    const double cz = -10.5, cx = 13, belly = 2.5;
    for (int i = 1; i <= 40; ++i) {
        const double a = std::numbers::pi * i / 40;
        c.blocks.push_back({1, std::round((cx - belly * std::sin(a)) * 1e4) / 1e4,
                            std::round((cz + belly * std::cos(a)) * 1e4) / 1e4});
    }
    for (const Block& b : std::vector<Block>{{1, 13, -11}, {1, 15, -11}, {1, 15, -20}, {1, 20, -20}})
        c.blocks.push_back(b);
    const Outcome wide = RunContour(c, 0.6);
    EXPECT_EQ(wide.error, kMsgToolDoesNotFit);
    EXPECT_TRUE(wide.moves.empty());
    const Outcome fits = RunContour(c, 0.1);
    EXPECT_EQ(fits.error, 0) << fits.errorLine;
    ExpectClear(fits, Elements(c), 0.1, "neck and belly, nose 0.1");
}

// A refusal drops the refused contour's moves but sends every other call it held, in program
// order, also those read after the refused element: M08 and P7 = 3 reach the worker before the
// run ends.
TEST(CompensationVerdict, ARefusalSendsTheHeldCallsButNoMoveOfTheContour)
{
    CalcRig rig;
    rig.worker.SetCurrentTool(1, 1);
    rig.Start(false, 25, 5);
    rig.G(6, 42);
    rig.G(7, 1, {{'X', 20}, {'Z', 0}, {'F', 0.2f}});
    rig.G(8, 1, {{'Z', -10}});
    rig.G(9, 1, {{'X', 15}});
    rig.G(10, 1, {{'Z', -11.5f}});
    rig.M(11, 8);
    const OPCODE assign = Op(12, OP_EXPRESSION, rig.file);
    rig.calc.SetParameter(&assign, 7, 3);
    rig.worker.TakeLines();
    int errorLine = 0;
    try {
        rig.G(13, 1, {{'X', 20}});
        rig.G(14, 40);
        rig.End(15);
    } catch (const xexec& e) {
        errorLine = e.m_line;
    }
    EXPECT_EQ(errorLine, 10);
    const std::vector<std::string> lines = rig.worker.TakeLines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].rfind("MFunction 8", 0), 0u);
    EXPECT_EQ(lines[1].rfind("SetParameter 12 ", 0), 0u);
    EXPECT_EQ(lines[2], "EndProgram 10");
}

// The moves of a contour that leave the queue before its end (at a programmed stop, or when it
// holds its cap of decided elements) are checked against every element known then: a slit of no
// width right after the approach, the diameter after it running back through the contour's first
// point, takes the nose down the slit and along that diameter. It is refused at the slit's lines
// and nothing of the contour is sent, though no check after those moves would still see them. The
// same contour with a groove 2 wide instead runs. The cap is passed by a staircase of 2060 steps.
TEST(CompensationVerdict, MovesSentBeforeTheContourEndsAreCheckedAgainstTheWholeContour)
{
    enum class Early { kM00, kM01, kCap };
    for (const Early early : {Early::kM00, Early::kM01, Early::kCap}) {
        for (const bool slit : {true, false}) {
            const std::string where = std::string(early == Early::kM00   ? "M00"
                                                  : early == Early::kM01 ? "M01"
                                                                         : "the cap") +
                                      (slit ? ", slit" : ", groove");
            const double radius = early == Early::kCap ? 0.05 : 0.8;
            const double width = slit ? 0 : 2;
            // The contour from X15 Z0: the slit or groove, then the diameter and what follows.
            ContourCase c{"early", 42, {5, 22.5}, {0, 15}, {{1, 13, 0}}, 0};
            if (width > 0)
                c.blocks.push_back({1, 13, -width});
            c.blocks.push_back({1, 15, -width});
            int stopAfter = 0;  // the line after which M00 or M01 comes
            if (early == Early::kCap) {
                double x = 15, z = -width;
                for (int step = 0; step < 2060; ++step) {
                    z -= 0.2;
                    c.blocks.push_back({1, x, z});
                    x += 0.2;
                    c.blocks.push_back({1, x, z});
                }
                c.blocks.push_back({1, x + 5, z});
            } else {
                c.blocks.push_back({1, 15, -10});
                stopAfter = kFirstBlockLine + static_cast<int>(c.blocks.size()) - 1;
                c.blocks.push_back({1, 20, -10});
            }
            const Outcome outcome = RunContour(c, radius, [&](CalcRig& rig, int line) {
                if (line != stopAfter)
                    return 0;
                rig.M(line + 1, early == Early::kM00 ? 0 : 1);
                return 1;
            });
            if (slit) {
                EXPECT_EQ(outcome.error, kMsgToolDoesNotFit) << where;
                // The slit's second block: its bottom, the farthest point, begins it.
                EXPECT_EQ(outcome.errorLine, kFirstBlockLine + 1) << where;
                EXPECT_TRUE(outcome.moves.empty()) << where;
            } else {
                EXPECT_EQ(outcome.error, 0) << where << ": refused at line " << outcome.errorLine;
                EXPECT_GT(outcome.moves.size(), c.blocks.size() / 2) << where;
            }
            // The nose clears every element along every move but the approach, measured only where
            // their boxes (an arc's whole circle) come within the radius: the staircase's 4000
            // moves against all of its elements would take minutes.
            const auto box = [](const Piece& p) {
                if (p.arc)
                    return std::array{p.centre.z - p.radius, p.centre.z + p.radius, p.centre.x - p.radius,
                                      p.centre.x + p.radius};
                return std::array{std::min(p.start.z, p.end.z), std::max(p.start.z, p.end.z),
                                  std::min(p.start.x, p.end.x), std::max(p.start.x, p.end.x)};
            };
            const std::vector<Element> elements = Elements(c);
            std::vector<std::array<double, 4>> boxes;
            for (const Element& e : elements)
                boxes.push_back(box(e.piece));
            for (std::size_t m = 1; m < outcome.moves.size(); ++m) {
                const auto a = box(outcome.moves[m].piece);
                for (std::size_t k = 0; k < elements.size(); ++k) {
                    const Element& e = elements[k];
                    const auto& b = boxes[k];
                    if (b[0] > a[1] + radius || a[0] > b[1] + radius || b[2] > a[3] + radius || a[2] > b[3] + radius)
                        continue;
                    EXPECT_GE(LeastDistance(outcome.moves[m].piece, e.piece), radius - 0.002)
                        << where << ": move " << m << " (line " << outcome.moves[m].line << ") into the element at Z"
                        << e.piece.start.z << " X" << e.piece.start.x;
                }
            }
        }
    }
}

}  // namespace

namespace {

// A tool change to the same nose at an acute concave corner, the shoulder after it leaning back
// over the diameter: the contour waits undecided, and a G42 after the change goes on with it as if
// nothing came between. The nose passes under the overhang (X21 under X26) and fits the corner: the
// contour runs, its moves those of the contour without the change.
TEST(CompensationVerdict, AToolChangeAtAnAcuteCornerLeavesTheContourAsWithoutIt)
{
    const auto run = [](bool change) {
        CalcRig rig;
        rig.OpenContour(42, 1, 30, 5, 20, 0);
        int error = 0;
        try {
            rig.G(3, 1, {{'Z', -20}});
            if (change)
                rig.M(4, 6, {{'T', 1}, {'D', 2}});
            rig.G(5, 42);
            rig.G(6, 1, {{'X', 26}, {'Z', -19}});
            rig.G(7, 1, {{'Z', -10}});
            rig.G(8, 40);
            rig.End(9);
        } catch (const xexec& e) {
            error = e.m_code;
        }
        return std::make_pair(error, ContourMoves(rig.worker));
    };
    const auto [error, moves] = run(true);
    const auto [errorWithout, movesWithout] = run(false);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(errorWithout, 0);
    ASSERT_EQ(moves.size(), movesWithout.size());
    ASSERT_EQ(moves.size(), 4u);
    for (std::size_t m = 0; m < moves.size(); ++m) {
        EXPECT_EQ(moves[m].line, movesWithout[m].line);
        EXPECT_EQ(moves[m].piece.end.z, movesWithout[m].piece.end.z) << m;
        EXPECT_EQ(moves[m].piece.end.x, movesWithout[m].piece.end.x) << m;
    }
    const std::vector<Piece> part{Straight({0, 20}, {-20, 20}), Straight({-20, 20}, {-19, 26}),
                                  Straight({-19, 26}, {-10, 26})};
    for (std::size_t m = 1; m < moves.size(); ++m)
        for (const Piece& e : part)
            EXPECT_GE(LeastDistance(moves[m].piece, e), 1 - 0.002) << m;
}

// A tool change, a set position or a reference move inside a contour waits in the queue with the
// contour, and a G42 after it without G40 goes on with the contour: nothing is sent at the break.
// At a concave corner (a shoulder up after the diameter) or a convex one (a step down), the
// contour runs and no sent move brings the nose into either element; after a tool change to a
// smaller nose (D1.6), by that nose's radius. G92 Z0 moves the coordinates 20 along Z.
TEST(CompensationVerdict, AContourSplitAtACornerKeepsTheNoseOffBothElements)
{
    struct Split {
        int breaker;
        float d;  // the nose's diameter after the tool change
    };
    for (const Split split : {Split{6, 2}, Split{6, 1.6f}, Split{92, 2}, Split{98, 2}}) {
        for (const float faceTo : {26.0f, 14.0f}) {
            const std::string where = "breaker " + std::to_string(split.breaker) + " D" + std::to_string(split.d) +
                                      ", face to X" + std::to_string(faceTo);
            const float shift = split.breaker == 92 ? 20 : 0;
            CalcRig rig;
            rig.OpenContour(42, 1, 30, 5, 20, 0);
            int error = 0, errorLine = 0;
            std::size_t sentAtBreak = 0;
            try {
                rig.G(3, 1, {{'Z', -20}});
                if (split.breaker == 6)
                    rig.M(4, 6, {{'T', 1}, {'D', split.d}});
                else if (split.breaker == 92)
                    rig.G(4, 92, {{'Z', 0}});
                else
                    rig.G(4, 98, {{'X', 20}, {'Z', -20}});
                sentAtBreak = ContourMoves(rig.worker).size();
                rig.G(5, 42);
                rig.G(6, 1, {{'X', faceTo}});
                rig.G(7, 1, {{'Z', -30 + shift}});
                rig.G(8, 1, {{'X', 30}});
                rig.G(9, 40);
                rig.End(10);
            } catch (const xexec& e) {
                error = e.m_code;
                errorLine = e.m_line;
            }
            EXPECT_EQ(error, 0) << where << ": refused at line " << errorLine;
            const std::vector<Sent> moves = ContourMoves(rig.worker);
            // Held (another nose too), nothing is sent at the break: the moves after it are those
            // from line 6 on.
            const std::size_t before = static_cast<std::size_t>(
                std::find_if(moves.begin(), moves.end(), [](const Sent& move) { return move.line >= 6; }) -
                moves.begin());
            EXPECT_EQ(sentAtBreak, 0u) << where;
            ASSERT_GT(moves.size(), before) << where;
            const std::vector<Piece> part{Straight({0, 20}, {-20, 20}), Straight({-20, 20}, {-20, faceTo}),
                                          Straight({-20, faceTo}, {-30, faceTo})};
            for (std::size_t m = 1; m < moves.size(); ++m) {
                const double radius = m < before ? 1 : split.d / 2;
                Piece piece = moves[m].piece;
                if (m >= before) {
                    // The first move after G92 starts where the one before it ended, in the old
                    // coordinates.
                    if (m == before)
                        piece.start.z += shift;
                    for (Pt* p : {&piece.start, &piece.end, &piece.centre})
                        p->z -= shift;
                }
                for (std::size_t e = 0; e < part.size(); ++e)
                    EXPECT_GE(LeastDistance(piece, part[e]), radius - 0.002)
                        << where << ": move " << m << " (line " << moves[m].line << "), element " << e;
            }
            // The tool reaches the corner: the step's or the shoulder's path begins a nose from it.
            EXPECT_TRUE(std::any_of(moves.begin() + before, moves.end(), [&](const Sent& move) {
                return move.line == 6 && std::fabs(move.piece.end.z - shift + 20) <= split.d / 2 + 1e-9;
            })) << where;
        }
    }
}

}  // namespace
