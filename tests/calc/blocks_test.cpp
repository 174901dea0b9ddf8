// Blocks of the lathe calculator: arcs and their centres, threads, dwell, spindle words, tool
// changes and special functions; the tool-radius compensation's geometry over random step
// contours.
#include <gtest/gtest.h>

#include <algorithm>

#include <cmath>
#include <random>
#include <tuple>

#include "calc/calc_messages.h"
#include "include/xexec.h"
#include "tests/calc/calc_rig.h"

namespace {

using Lines = std::vector<std::string>;

// The moves among the commands a worker received.
std::vector<CMD_PARAMS> Moves(const CRecordingWorker& worker)
{
    std::vector<CMD_PARAMS> moves;
    for (const CMD_PARAMS& c : worker.Commands())
        if (c.m_function == 1 || c.m_function == 2 || c.m_function == 3 || c.m_function == 33)
            moves.push_back(c);
    return moves;
}

// Centre X, Z and radius of the last arc the worker received.
std::vector<double> LastArc(const CRecordingWorker& worker)
{
    const CMD_PARAMS& arc = worker.Commands().back();
    return {arc.m_aux[CMD_PARAMS::X], arc.m_aux[CMD_PARAMS::Z], arc.m_aux[3]};
}

TEST(LatheBlocks, ArcCentresFromRadiusAndFromIK)
{
    // Diameter X10 is radius 5; I5 is taken as written, 5 from the start in X.
    CalcRig rig;
    rig.Start(true, 0, 0);
    rig.G(2, 3, {{'X', 10}, {'Z', -5}, {'I', 5}});
    EXPECT_EQ(rig.worker.Lines().back(), "CircularMove 3 5.000000 - -5.000000 - 0.000000 1");
    EXPECT_EQ(LastArc(rig.worker), (std::vector<double>{5, 0, 5}));
    // Q70: the centre is absolute; a word not given (I) keeps the arc's end.
    rig.G(3, 2, {{'X', 40}, {'Z', -20}, {'K', -5}, {'Q', 70}});
    EXPECT_EQ(LastArc(rig.worker), (std::vector<double>{20, -5, 15}));
    // By radius, clockwise and counter-clockwise pick the two sides of the chord.
    rig.G(4, 2, {{'X', 40}, {'Z', -30}, {'R', 5}});
    EXPECT_EQ(LastArc(rig.worker), (std::vector<double>{20, -25, 5}));
    rig.G(5, 3, {{'X', 50}, {'Z', -35}, {'R', 5}});
    EXPECT_EQ(LastArc(rig.worker), (std::vector<double>{20, -35, 5}));
    // Towards -Z a clockwise arc bends round a centre on the +X side.
    rig.G(6, 2, {{'X', 50}, {'Z', -45}, {'R', 10}});
    EXPECT_NEAR(LastArc(rig.worker)[0], 25 + std::sqrt(75.0), 1e-12);
    rig.G(7, 3, {{'X', 50}, {'Z', -55}, {'R', 10}});
    EXPECT_NEAR(LastArc(rig.worker)[0], 25 - std::sqrt(75.0), 1e-12);
}

TEST(LatheBlocks, ArcRadiusEdgeCases)
{
    double cx = 0, cz = 0;
    // R = 0 with the start on the end: the centre is the start point.
    EXPECT_TRUE(CLatheCalc::ArcCentreFromRadius(true, 3, 4, 3, 4, 0, &cx, &cz));
    EXPECT_EQ(cx, 3);
    EXPECT_EQ(cz, 4);
    EXPECT_FALSE(CLatheCalc::ArcCentreFromRadius(true, 0, 0, 0, 0, -1, &cx, &cz));
    EXPECT_FALSE(CLatheCalc::ArcCentreFromRadius(false, 0, 0, 10, 0, 4.99, &cx, &cz));

    CalcRig rig;
    rig.Start(false, 10, 0);
    // A sweep times radius of at most 0.001 goes out as a straight move.
    rig.G(2, 2, {{'X', 10}, {'Z', -0.0005f}, {'R', 50}});
    // A full circle stays one whole turn.
    rig.G(3, 3, {{'X', 10}, {'Z', -0.0005f}, {'I', -5}});
    const Lines lines = rig.worker.TakeLines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].rfind("LinearMove 1 10.000000 - -0.000500", 0), 0u) << lines[0];
    EXPECT_EQ(lines[1], "CircularMove 3 10.000000 - -0.000500 - 0.000000 1");
}

TEST(LatheBlocks, ThreadsDwellAndSetPosition)
{
    CalcRig rig;
    rig.Start(false, 10, 0);
    rig.G(2, 33, {{'Z', -20}, {'F', 1.5f}});
    rig.G(3, 33, {{'Z', -30}, {'K', 2}, {'F', 0.1f}});
    rig.G(4, 4, {{'T', 3}});  // T of a dwell is its time, never a tool
    rig.G(5, 4, {{'W', 250}});
    rig.G(6, 4, {{'X', 0.5f}});
    rig.G(7, 4, {{'H', 2}, {'X', 9}});
    rig.G(8, 92, {{'X', 50}, {'Z', 7}});
    rig.G(9, 1, {{'Z', 5}});
    EXPECT_EQ(rig.worker.TakeLines(),
              (Lines{"ThreadMove 33 10.000000 - -20.000000 1.500000 0.000000 0",
                     "ThreadMove 33 10.000000 - -30.000000 2.000000 0.000000 0", "Dwell 4 3000", "Dwell 5 250",
                     "Dwell 6 500", "Dwell 7 2000", "GFunction 92 50.000000 - 7.000000 - - 1",
                     "LinearMove 1 50.000000 - 5.000000 - 0.000000 1"}));
    EXPECT_THROW(rig.G(10, 33, {{'Z', -40}, {'F', 0}}), xexec);  // a lead of 0 is no lead
}

TEST(LatheBlocks, HugeDwellTimesSaturateInsideAndOutsideAContour)
{
    CalcRig rig;
    rig.OpenContour(41, 1, 10, 5, 10, 0);
    rig.G(3, 4, {{'X', 1e36f}});  // held in the queue until the contour's next element
    rig.G(4, 1, {{'Z', -10}});
    rig.G(5, 40);
    rig.G(6, 4, {{'H', -1e36f}});
    EXPECT_EQ(rig.worker.LinesStartingWith("Dwell"), (Lines{"Dwell 3 2147483647", "Dwell 6 2147483647"}));
}

TEST(LatheBlocks, SpindleWordsKeepTheirDirection)
{
    CalcRig rig;
    rig.Start();
    rig.M(1, 4, {{'S', 500}});
    rig.M(2, 3);  // M03 without S turns clockwise whatever ran before
    rig.M(3, 4);
    rig.G(4, -2, {{'S', 800}});                // S alone starts the spindle in its present direction
    rig.G(5, 1, {{'X', 3}, {'S', 900}}, {5});  // with M05 in the block the S word starts nothing
    rig.M(6, 5);
    rig.G(7, 97, {{'S', 300}});
    EXPECT_EQ(rig.calc.Speed(), -300);
    EXPECT_EQ(rig.worker.TakeLines(),
              (Lines{"Spindle 1 -500.000000", "Spindle 2 500.000000", "Spindle 3 -500.000000", "Spindle 4 -800.000000",
                     "Spindle 5 0.000000", "LinearMove 1 3.000000 - 0.000000 - -800.000000 1", "Spindle 6 0.000000",
                     "GFunction 97 0.000000 0.000000 0.000000 - 300.000000 1"}));
}

TEST(LatheBlocks, ToolChangeTakesTheToolsRecordAndItsWords)
{
    CalcRig rig;
    rig.worker.tools[3] = {0.4, 2};
    rig.Start();
    rig.G(2, 1, {{'X', 1}, {'T', 3}});  // the tool change runs before the move
    rig.M(3, 6, {{'T', 4.5f}, {'D', 1.6f}, {'X', 7}, {'Z', -2}});
    const Lines lines = rig.worker.TakeLines();
    EXPECT_EQ(lines, (Lines{"QueryTool 3", "ToolChange 2 T3 R0.400000 X0.000000 Z0.000000", "GetMachineState",
                            "LinearMove 1 1.000000 - 0.000000 - 0.000000 1", "QueryTool 5",
                            "ToolChange 3 T5 R0.800000 X7.000000 Z-2.000000", "GetMachineState"}));
    double P[150] = {};
    rig.calc.UpdateParams(P, 150);
    EXPECT_EQ(P[114], 1.6f * 0.5);
}

TEST(LatheBlocks, SpecialFunctionsMirrorAndOffsetTheirAxes)
{
    CalcRig rig;
    rig.Start(true);
    rig.M(1, 85);
    const OPCODE r = Op(2, OP_G_BLOCK, rig.file);
    const CALC_BLOCK g55 = Block(55, {{'X', 10}, {'Z', 2}});
    rig.calc.SpecialFunction(&r, &g55, rig.P, CalcRig::kParamCount);
    const CALC_BLOCK cycle = Block(71, {{'X', 30}, {'Z', -4}, {'P', 2}});
    rig.calc.SpecialFunction(&r, &cycle, rig.P, CalcRig::kParamCount);
    const Lines lines = rig.worker.TakeLines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[2], "SpecialFunc 2 71 P2.000000 X-10.000000 Z6.000000 P150");
    EXPECT_EQ(rig.P[140], 5);
}

TEST(LatheBlocks, CompensationErrorsLeaveTheModeAsItWas)
{
    CalcRig rig;
    rig.Start();
    EXPECT_THROW(rig.G(2, 42), xexec);
    EXPECT_EQ(rig.calc.QueueMode(), 0);
}

// A hollow round as large as the nose keeps the nose at its centre: it is sent as a move of no
// length there, never as an arc; a round smaller than the nose is an error.
TEST(LatheCompensation, ArcWhoseToolPathWouldHaveNoRadius)
{
    CalcRig fits;
    fits.OpenContour(41, 0.5, 10, 5, 10, 0);
    fits.G(4, 3, {{'X', 10}, {'Z', -1}, {'R', 0.5f}});
    fits.G(5, 1, {{'X', 5}});
    fits.G(6, 40);
    EXPECT_TRUE(fits.worker.LinesStartingWith("CircularMove").empty());
    const std::vector<CMD_PARAMS> moves = Moves(fits.worker);
    const auto round = std::find_if(moves.begin(), moves.end(), [](const CMD_PARAMS& m) { return m.m_line == 4; });
    ASSERT_NE(round, moves.end());
    EXPECT_EQ(round->m_function, 1);
    EXPECT_NEAR(round->m_end[CMD_PARAMS::Z], -0.5, 1e-9);
    EXPECT_NEAR(round->m_end[CMD_PARAMS::X], 10, 1e-9);

    CalcRig larger;
    larger.OpenContour(41, 0.6, 10, 5, 10, 0);
    try {
        larger.G(4, 3, {{'X', 10}, {'Z', -1}, {'R', 0.5f}});
        FAIL() << "no error";
    } catch (const xexec& error) {
        EXPECT_EQ(error.m_code, kMsgArcSmallerThanTool);
        EXPECT_NE(error.m_text.find("Poloměr nástroje 0.6, poloměr oblouku 0.5."), std::string::npos);
    }
}

// A contour whose approach goes nowhere (G42 where the tool stands on the contour's first point):
// the diameter after it is the first element, its path a nose's radius above it (radius X11) from
// the approach's end on, not the approach sent along the diameter itself (the nose 1 mm in it).
TEST(LatheCompensation, AnApproachThatGoesNowhereLeavesTheFirstElementAnElement)
{
    CalcRig rig;
    rig.OpenContour(42, 1, 10, 2, 10, 2);
    rig.G(3, 1, {{'Z', -20}});
    rig.G(4, 1, {{'X', 20}});
    rig.G(5, 40);
    const std::vector<CMD_PARAMS> moves = Moves(rig.worker);
    ASSERT_EQ(moves.size(), 3u);
    EXPECT_EQ(moves[0].m_line, 2);
    EXPECT_NEAR(moves[0].m_end[CMD_PARAMS::Z], 2, 1e-9);
    EXPECT_NEAR(moves[0].m_end[CMD_PARAMS::X], 11, 1e-9);
    EXPECT_EQ(moves[1].m_line, 3);
    EXPECT_NEAR(moves[1].m_start[CMD_PARAMS::X], 11, 1e-9);
    EXPECT_NEAR(moves[1].m_end[CMD_PARAMS::X], 11, 1e-9);
    EXPECT_NEAR(moves[1].m_end[CMD_PARAMS::Z], -19, 1e-9);
    EXPECT_EQ(moves[2].m_line, 4);
    EXPECT_NEAR(moves[2].m_end[CMD_PARAMS::Z], -19, 1e-9);
    EXPECT_NEAR(moves[2].m_end[CMD_PARAMS::X], 20, 1e-9);
}

TEST(LatheCompensation, ApproachAndCornersFollowTheToolRadius)
{
    // G42 with r = 1 from X30 Z5: the approach line crosses the offset of Z0..Z-20 outside it, so the
    // approach ends at the offset element's start.
    CalcRig rig;
    rig.OpenContour(42, 1, 30, 5, 20, 0);
    rig.G(3, 1, {{'Z', -20}});
    rig.G(4, 1, {{'Z', -30}});                        // collinear: no corner
    rig.G(5, 2, {{'X', 30}, {'Z', -40}, {'R', 10}});  // on the right of a clockwise arc: inside it
    rig.G(6, 40);
    EXPECT_EQ(
        rig.worker.TakeLines(),
        (Lines{"GFunction 42 0.000000 0.000000 0.000000 - - 1", "LinearMove 1 21.000000 - 0.000000 - 0.000000 1",
               "LinearMove 1 21.000000 - -20.000000 - 0.000000 1", "LinearMove 1 21.000000 - -30.000000 - 0.000000 1",
               "CircularMove 2 30.000000 - -39.000000 - 0.000000 1", "GFunction 40 0.000000 0.000000 0.000000 - - 1"}));
}

TEST(LatheCompensation, ReversalGetsALinkAndAnArcTurnStaysJoined)
{
    // Back along the same line: the offset elements are parallel and never meet. A straight link
    // across would run through the turning point itself; the nose goes round it on its radius,
    // a half circle about it through Z-11.
    CalcRig rig;
    rig.OpenContour(42, 1, 20, 5, 20, 0);
    rig.G(3, 1, {{'Z', -10}});
    rig.G(4, 1, {{'Z', 0}});
    rig.G(5, 40);
    std::vector<CMD_PARAMS> moves = Moves(rig.worker);
    ASSERT_EQ(moves.size(), 4u);  // approach, line, half circle, line
    EXPECT_EQ(moves[2].m_function, 3);
    EXPECT_EQ(moves[2].m_start[CMD_PARAMS::X], 21);
    EXPECT_EQ(moves[2].m_end[CMD_PARAMS::X], 19);
    EXPECT_EQ(moves[2].m_end[CMD_PARAMS::Z], -10);
    EXPECT_EQ(moves[2].m_aux[CMD_PARAMS::X], 20);
    EXPECT_EQ(moves[2].m_aux[CMD_PARAMS::Z], -10);
    EXPECT_EQ(moves[2].m_aux[3], 1);

    // Turning round through a half circle: the extended arc meets the way back.
    CalcRig turn;
    turn.OpenContour(42, 1, 20, 5, 20, 0);
    turn.G(3, 1, {{'Z', -10}});
    turn.G(4, 3, {{'X', 20}, {'Z', -12}, {'R', 1}});
    turn.G(5, 1, {{'Z', 0}});
    turn.G(6, 40);
    moves = Moves(turn.worker);
    ASSERT_EQ(moves.size(), 4u);  // approach, line, arc, line
    EXPECT_EQ(moves[2].m_function, 3);
    EXPECT_EQ(moves[2].m_aux[3], 2);
    for (size_t i = 1; i < moves.size(); ++i) {
        EXPECT_NEAR(moves[i].m_start[CMD_PARAMS::X], moves[i - 1].m_end[CMD_PARAMS::X], 1e-9) << i;
        EXPECT_NEAR(moves[i].m_start[CMD_PARAMS::Z], moves[i - 1].m_end[CMD_PARAMS::Z], 1e-9) << i;
    }
    EXPECT_NEAR(moves[3].m_start[CMD_PARAMS::X], 19, 1e-9);
}

TEST(LatheCompensation, OutsideCornerIntoAnArcGetsACornerArc)
{
    // Along -Z, then an arc that turns straight back: the offset elements never meet, even
    // extended, so an arc of the tool radius joins them round the programmed corner point,
    // clockwise with the tool on the left, counter-clockwise with it on the right.
    struct Case {
        int side;
        int arc;
        float arcEndX;
        int cornerFunction;
        double cornerStartX, cornerEndX;
    } cases[] = {{42, 2, 0, 3, 11, 9}, {41, 3, 20, 2, 9, 11}};
    for (const Case& c : cases) {
        CalcRig rig;
        rig.OpenContour(c.side, 1, 10, 5, 10, 0);
        rig.G(3, 1, {{'Z', -10}});
        rig.G(4, c.arc, {{'X', c.arcEndX}, {'Z', -10}, {'R', 5}});
        rig.G(5, 40);
        const std::vector<CMD_PARAMS> moves = Moves(rig.worker);
        ASSERT_EQ(moves.size(), 4u) << c.side;  // approach, line, corner arc, arc
        const CMD_PARAMS& corner = moves[2];
        EXPECT_EQ(corner.m_function, c.cornerFunction) << c.side;
        EXPECT_EQ(corner.m_aux[3], 1) << c.side;
        EXPECT_NEAR(corner.m_aux[CMD_PARAMS::X], 10, 1e-9) << c.side;
        EXPECT_NEAR(corner.m_aux[CMD_PARAMS::Z], -10, 1e-9) << c.side;
        EXPECT_NEAR(corner.m_start[CMD_PARAMS::X], c.cornerStartX, 1e-9) << c.side;
        EXPECT_NEAR(corner.m_end[CMD_PARAMS::X], c.cornerEndX, 1e-9) << c.side;
        EXPECT_EQ(corner.m_line, 3) << c.side;
    }
}

// A driver reads a move's letters as the block wrote them: G, which no move carries, stays not
// given also on the moves of a compensated contour. Those moves (approach, line, corner arc, arc)
// carry the contour's side apart from the letters; the moves before and after the contour none.
TEST(LatheCompensation, MovesOfAContourCarryTheirSideApartFromTheLetters)
{
    for (const auto& [side, arc, arcEndX] : {std::tuple{42, 2, 0.0f}, std::tuple{41, 3, 20.0f}}) {
        CalcRig rig;
        rig.worker.SetCurrentTool(1, 1);
        rig.Start(false, 10, 8);
        rig.G(1, 1, {{'Z', 5}, {'F', 0.2f}});
        rig.G(2, side);
        rig.G(3, 1, {{'X', 10}, {'Z', 0}});
        rig.G(4, 1, {{'Z', -10}});
        rig.G(5, arc, {{'X', arcEndX}, {'Z', -10}, {'R', 5}});
        rig.G(6, 40);
        rig.G(7, 1, {{'X', 30}});
        const std::vector<CMD_PARAMS> moves = Moves(rig.worker);
        ASSERT_EQ(moves.size(), 6u) << side;  // before, approach, line, corner arc, arc, after
        const int sides[] = {0, side, side, side, side, 0};
        for (std::size_t i = 0; i < moves.size(); ++i) {
            EXPECT_EQ(moves[i].m_compSide, sides[i]) << side << " move " << i;
            EXPECT_FALSE(IsGiven(moves[i].Letter('G'))) << side << " move " << i;
        }
    }
}

// G92, a tool change to the same nose and G98 inside a contour wait in the queue with the contour
// undecided, and a G42 after them goes on with it: the diameter of line 3 and that of line 6 are one
// element, cut to the corner with the shoulder of line 7 as without the break, and the worker gets
// every call in program order (G92 Z0 moves the coordinates 20 along Z: line 6 to Z-10 is Z-30).
TEST(LatheCompensation, AContourGoesOnAfterSetPositionToolChangeOrReference)
{
    for (int breaker : {92, 6, 98}) {
        CalcRig rig;
        rig.OpenContour(42, 1, 30, 5, 20, 0);
        rig.G(3, 1, {{'Z', -20}});
        if (breaker == 6)
            rig.M(4, 6, {{'T', 1}, {'D', 2}});
        else if (breaker == 92)
            rig.G(4, 92, {{'Z', 0}});
        else
            rig.G(4, 98, {{'X', 20}, {'Z', -20}});
        // Nothing is sent at the break: the corner after line 3 is not known yet.
        EXPECT_TRUE(rig.worker.LinesStartingWith("LinearMove").empty()) << breaker;
        rig.G(5, 42);
        const float end = breaker == 92 ? -10 : -30;
        rig.G(6, 1, {{'Z', end}});
        rig.G(7, 1, {{'X', 30}});
        rig.G(8, 40);
        const std::vector<CMD_PARAMS> moves = Moves(rig.worker);
        ASSERT_EQ(moves.size(), 4u) << breaker;
        EXPECT_EQ(moves[1].m_line, 3);
        EXPECT_NEAR(moves[1].m_end[CMD_PARAMS::X], 21, 1e-9) << breaker;
        EXPECT_NEAR(moves[1].m_end[CMD_PARAMS::Z], -20, 1e-9) << breaker;
        EXPECT_EQ(moves[2].m_line, 6);
        EXPECT_NEAR(moves[2].m_start[CMD_PARAMS::Z], end + 10, 1e-9) << breaker;
        EXPECT_NEAR(moves[2].m_end[CMD_PARAMS::X], 21, 1e-9) << breaker;
        EXPECT_NEAR(moves[2].m_end[CMD_PARAMS::Z], end + 1, 1e-9) << breaker;
        EXPECT_NEAR(moves[3].m_end[CMD_PARAMS::X], 30, 1e-9) << breaker;
        // The worker's calls in program order (a command by its function, another call by its line),
        // the queries (a tool's radius) asked at once.
        Lines calls;
        for (const std::string& line : rig.worker.Lines()) {
            const std::string op = line.substr(0, line.find(' '));
            if (op != "QueryTool" && op != "GetMachineState")
                calls.push_back(line.substr(0, line.find(' ', op.size() + 1)));
        }
        const std::string at = breaker == 6 ? "ToolChange 4" : breaker == 92 ? "GFunction 92" : "G98Move 98";
        EXPECT_EQ(calls, (Lines{"GFunction 42", "LinearMove 1", "LinearMove 1", at, "GFunction 42", "LinearMove 1",
                                "LinearMove 1", "GFunction 40"}))
            << breaker;
    }
}

// A move without compensation after a tool change ends the contour: the first move after a later
// G42 is its approach, sent as programmed.
TEST(LatheCompensation, AnUncompensatedMoveEndsASuspendedContour)
{
    CalcRig rig;
    rig.OpenContour(42, 1, 30, 5, 20, 0);
    rig.G(3, 1, {{'Z', -20}});
    rig.M(4, 6, {{'T', 1}, {'D', 2}});
    rig.G(5, 0, {{'X', 40}});
    rig.G(6, 42);
    rig.worker.TakeLines();
    rig.G(7, 1, {{'X', 25}, {'Z', -20}});
    rig.G(8, 1, {{'Z', -30}});
    rig.G(9, 40);
    const std::vector<CMD_PARAMS> moves = Moves(rig.worker);
    ASSERT_FALSE(moves.empty());
    EXPECT_EQ(moves[0].m_rawEnd[CMD_PARAMS::X], 25);
    EXPECT_EQ(moves[0].m_rawEnd[CMD_PARAMS::Z], -20);
}

TEST(LatheCompensation, MovesThatGoNowhereAddNoElement)
{
    // A repeated point (exactly, or within 0.001) has no direction: the tool path is that of the
    // contour without it, and the tool never swings to the other side of the contour.
    auto path = [](bool repeats) {
        CalcRig rig;
        rig.OpenContour(41, 1, 20, 5, 20, 0);
        if (repeats) {
            rig.G(3, 1, {{'Z', 0}});
            rig.G(3, 33, {{'X', 20}, {'Z', 0.0005f}, {'K', 1}});
        }
        rig.G(4, 1, {{'Z', -10}});
        if (repeats)
            rig.G(5, 1, {{'Z', -10}});
        rig.G(6, 1, {{'X', 25}});
        rig.G(7, 40);
        std::vector<std::pair<double, double>> ends;
        for (const CMD_PARAMS& move : Moves(rig.worker))
            ends.emplace_back(move.m_end[CMD_PARAMS::X], move.m_end[CMD_PARAMS::Z]);
        return ends;
    };
    const auto plain = path(false);
    ASSERT_EQ(plain.size(), 3u);
    EXPECT_NEAR(plain[0].first, 19, 1e-12);
    const auto repeated = path(true);
    ASSERT_EQ(repeated.size(), plain.size());
    for (std::size_t i = 0; i < plain.size(); ++i) {
        EXPECT_NEAR(repeated[i].first, plain[i].first, 1e-3) << i;
        EXPECT_NEAR(repeated[i].second, plain[i].second, 1e-3) << i;
    }
}

// Distance of p from the line through a and b, in the XZ plane.
double DistanceFromLine(const double* p, const double* a, const double* b)
{
    const double dz = b[CMD_PARAMS::Z] - a[CMD_PARAMS::Z];
    const double dx = b[CMD_PARAMS::X] - a[CMD_PARAMS::X];
    const double cross = dz * (p[CMD_PARAMS::X] - a[CMD_PARAMS::X]) - dx * (p[CMD_PARAMS::Z] - a[CMD_PARAMS::Z]);
    return std::fabs(cross) / std::hypot(dz, dx);
}

TEST(LatheCompensation, RandomStepContoursStayAtTheToolRadius)
{
    std::mt19937 random(20261212);
    std::uniform_real_distribution<double> length(0.5, 8.0);
    std::uniform_int_distribution<int> shape(0, 5);
    int refused = 0;
    for (int contour = 0; contour < 300; ++contour) {
        const double radius = 0.2 + 0.1 * (contour % 8);
        const int side = contour % 2 == 0 ? 41 : 42;
        CalcRig rig;
        rig.worker.SetCurrentTool(1, radius);
        rig.Start(false, 60, 10);
        rig.G(1, side);
        double x = 20, z = 0;
        std::vector<std::pair<float, float>> points{{static_cast<float>(x), static_cast<float>(z)}};
        bool alongZ = true;
        for (int step = 0; step < 12; ++step) {
            // Turning steps: along -Z, then up or down in X, now and then a chamfer.
            const bool chamfer = shape(random) == 0;
            if (alongZ || chamfer)
                z -= std::round(length(random) * 8) / 8;
            if (!alongZ || chamfer)
                x += (shape(random) < 3 ? 1 : -1) * std::round(length(random) * 8) / 8;
            points.emplace_back(static_cast<float>(x), static_cast<float>(z));
            alongZ = !alongZ;
        }
        // A notch narrower than the tool (a step against a steep chamfer) ends the run at the
        // element whose tool path would run back or cut into the contour; what was sent before it
        // holds as well.
        bool finished = true;
        try {
            int line = 2;
            for (const auto& [px, pz] : points)
                rig.G(line++, 1, {{'X', px}, {'Z', pz}});
            rig.G(line++, 40);
        } catch (const xexec& error) {
            ASSERT_EQ(error.m_code, kMsgToolDoesNotFit) << contour << ": " << error.m_text;
            ++refused;
            finished = false;
        }
        const std::vector<CMD_PARAMS> moves = Moves(rig.worker);
        ASSERT_TRUE(!finished || moves.size() >= 3u) << contour;
        // moves[0] the approach, then the offset elements (corner links have their programmed
        // points on the tool path and are measured only by where they meet).
        for (size_t i = 1; i < moves.size(); ++i) {
            const CMD_PARAMS& m = moves[i];
            const bool link = m.m_rawStart[CMD_PARAMS::X] == m.m_start[CMD_PARAMS::X] &&
                              m.m_rawStart[CMD_PARAMS::Z] == m.m_start[CMD_PARAMS::Z];
            if (!link) {
                EXPECT_NEAR(DistanceFromLine(m.m_start, m.m_rawStart, m.m_rawEnd), radius, 1e-9) << contour << " " << i;
                EXPECT_NEAR(DistanceFromLine(m.m_end, m.m_rawStart, m.m_rawEnd), radius, 1e-9) << contour << " " << i;
            }
            EXPECT_NEAR(m.m_start[CMD_PARAMS::X], moves[i - 1].m_end[CMD_PARAMS::X], 1e-9) << contour << " " << i;
            EXPECT_NEAR(m.m_start[CMD_PARAMS::Z], moves[i - 1].m_end[CMD_PARAMS::Z], 1e-9) << contour << " " << i;
        }
        if (HasFailure())
            return;
    }
    // Each refused contour (32 of these 300) is one a disc of the nose cannot follow, as the
    // generated-contour tests' judge finds it (one of them within that judge's slack): a notch
    // narrower than the tool, a pit the nose would bridge from edge to edge, or a pit reaching
    // beyond the fillet of its corner. Seven of them ran before, their pits left uncut.
    // (One more than before: material under the nose's tangent at an edge is no fillet's.)
    EXPECT_EQ(refused, 32);
}

}  // namespace
