// Calls inside a compensated contour: M00/M01, a tool change to the same nose, G92 and G98 wait in
// the queue in program order while the contour is undecided, so that the tool path is the one the
// contour has without them. Run with the default allocator and with glibc's per-thread cache off
// (GLIBC_TUNABLES=glibc.malloc.tcache_count=0), where a freed record's address comes back at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iomanip>
#include <memory>
#include <numbers>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "calc/calc_messages.h"
#include "calc/work_queue.h"
#include "include/xexec.h"
#include "tests/calc/calc_rig.h"
#include "tests/calc/contour_run.h"

namespace {

using namespace contour_run;

// Two runs of one contour give the same tool path when their moves' ends agree this closely, mm:
// both are worked out from the same values, G92's shift added and taken off again.
constexpr double kSamePath = 1e-9;

// What comes between two blocks of a contour.
enum class Between { kNothing, kM00, kM01, kToolChange, kSetPosition, kReference };

const char* Name(Between b)
{
    switch (b) {
    case Between::kM00:
        return "M00";
    case Between::kM01:
        return "M01";
    case Between::kToolChange:
        return "M06";
    case Between::kSetPosition:
        return "G92";
    case Between::kReference:
        return "G98";
    default:
        return "nothing";
    }
}

// The line numbers of the blocks put between: apart from the contour's, so that both runs name
// the same lines.
constexpr int kBetweenLine = 1000;

// How far G92 moves the coordinates along Z and X in the runs below.
constexpr double kShiftZ = 7.5;
constexpr double kShiftX = -2.25;

struct Result {
    int error = 0;
    int errorLine = 0;
    std::vector<Sent> moves;  // in the coordinates the contour began in
    std::vector<std::string> calls;
};

// Runs the contour in radius programming with `between` after its block `after` (counted from 0):
// a tool change to the same nose and G92 and G98 followed by the contour's G41/G42, which goes on
// with it. After G92 the blocks are written in the moved coordinates.
Result RunWith(const ContourCase& c, double radius, Between between, std::size_t after,
               Pt setShift = {kShiftZ, kShiftX})
{
    CalcRig rig;
    Result run;
    try {
        Approach(rig, c, radius);
        int line = kFirstBlockLine;
        Pt shift;
        for (std::size_t i = 0; i < c.blocks.size(); ++i) {
            const contour_run::Block& b = c.blocks[i];
            const float x = float(b.x + shift.x), z = float(b.z + shift.z);
            if (b.g == 1)
                rig.G(line++, 1, {{'X', x}, {'Z', z}});
            else
                rig.G(line++, b.g, {{'X', x}, {'Z', z}, {'I', float(b.i)}, {'K', float(b.k)}});
            if (i != after)
                continue;
            switch (between) {
            case Between::kM00:
                rig.M(kBetweenLine, 0);
                break;
            case Between::kM01:
                rig.M(kBetweenLine, 1);
                break;
            case Between::kToolChange:
                rig.M(kBetweenLine, 6, {{'T', 1}, {'D', float(2 * radius)}});
                rig.G(kBetweenLine + 1, c.side);
                break;
            case Between::kSetPosition:
                shift = setShift;
                rig.G(kBetweenLine, 92, {{'X', float(b.x + shift.x)}, {'Z', float(b.z + shift.z)}});
                rig.G(kBetweenLine + 1, c.side);
                break;
            case Between::kReference:
                rig.G(kBetweenLine, 98, {{'X', 60}, {'Z', 40}});
                rig.G(kBetweenLine + 1, c.side);
                break;
            default:
                break;
            }
        }
        rig.G(line++, 40);
        rig.End(line);
    } catch (const xexec& error) {
        run.error = error.m_code;
        run.errorLine = error.m_line;
    }
    run.moves = ContourMoves(rig.worker, true);
    for (const std::string& l : rig.worker.Lines())
        run.calls.push_back(l.substr(0, l.find(' ')));
    return run;
}

// The same verdict and the same tool path, move for move.
void ExpectSamePath(const Result& run, const Result& without, const std::string& where)
{
    EXPECT_EQ(run.error, without.error) << where;
    EXPECT_EQ(run.errorLine, without.errorLine) << where;
    ASSERT_EQ(run.moves.size(), without.moves.size()) << where;
    for (std::size_t m = 0; m < run.moves.size(); ++m) {
        const Piece& a = run.moves[m].piece;
        const Piece& b = without.moves[m].piece;
        EXPECT_EQ(run.moves[m].line, without.moves[m].line) << where << ", move " << m;
        EXPECT_EQ(a.arc, b.arc) << where << ", move " << m;
        EXPECT_LE(Dist(a.end, b.end), kSamePath) << where << ", move " << m << " (line " << run.moves[m].line << ")";
        if (a.arc && b.arc) {
            EXPECT_LE(Dist(a.centre, b.centre), kSamePath) << where << ", move " << m;
        }
    }
}

// ---- the queue's ids ----

std::unique_ptr<WORK_DATA> Move(int line, int32_t key = 0)
{
    auto data = std::make_unique<WORK_DATA>();
    data->m_kind = WORK_DATA::kRecord;
    data->m_record.m_function = 1;
    data->m_record.m_line = line;
    data->m_key = key;
    return data;
}

// An id stands for its own record only: once the record is sent, dropped or freed, no record queued
// after it answers to its id, whatever address the allocator gives the new one (the same, as often
// as not, with glibc's per-thread cache off).
TEST(HeldCalls, AQueuedIdStandsForItsOwnRecordOnly)
{
    CWorkQueue queue;
    queue.Push(Move(1, 5));
    const QueuedId first = CWorkQueue::IdOf(queue.FindNewest(5));
    ASSERT_TRUE(queue.Holds(first));
    queue.Replay(nullptr);
    queue.Push(Move(2, 5));
    const QueuedId second = CWorkQueue::IdOf(queue.FindNewest(5));
    EXPECT_FALSE(queue.Holds(first));
    EXPECT_EQ(queue.Resolve(first), nullptr);
    EXPECT_FALSE(queue.Remove(first));
    ASSERT_TRUE(queue.Holds(second));
    EXPECT_EQ(queue.Resolve(second)->m_record.m_line, 2);
    // Inserted beside another, removed, dropped with the moves: each id leaves with its record.
    queue.Push(Move(3, 6));
    ASSERT_TRUE(queue.InsertAfter(5, Move(4)));
    const QueuedId inserted = CWorkQueue::IdOf(&queue.At(1));
    EXPECT_EQ(queue.Resolve(inserted)->m_record.m_line, 4);
    EXPECT_TRUE(queue.Remove(inserted));
    EXPECT_FALSE(queue.Holds(inserted));
    EXPECT_TRUE(queue.Holds(second));
    const QueuedId third = CWorkQueue::IdOf(queue.FindNewest(6));
    queue.DiscardFrom(6);
    EXPECT_FALSE(queue.Holds(third));
    EXPECT_TRUE(queue.Holds(second));
    queue.DropMoves();
    EXPECT_FALSE(queue.Holds(second));
    EXPECT_TRUE(queue.IsEmpty());
}

// An edit that throws part way through a rewrite loses no record: those it had rewritten, the one
// it held and those it had not reached stay queued in order, each answering to its id.
TEST(HeldCalls, ARewriteThatThrowsLosesNoRecord)
{
    CWorkQueue queue;
    std::vector<QueuedId> ids;
    for (int line = 1; line <= 4; ++line) {
        queue.Push(Move(line, line));
        ids.push_back(CWorkQueue::IdOf(queue.FindNewest(line)));
    }
    for (const int throwAt : {1, 3}) {
        EXPECT_THROW(queue.Rewrite([&](std::unique_ptr<WORK_DATA>& data, std::vector<std::unique_ptr<WORK_DATA>>& out) {
            if (data->m_record.m_line == throwAt)
                throw std::runtime_error("edit");
            out.push_back(std::move(data));
        }),
                     std::runtime_error)
            << throwAt;
        ASSERT_EQ(queue.Count(), 4u) << throwAt;
        for (std::size_t i = 0; i < 4; ++i) {
            EXPECT_EQ(queue.At(i).m_record.m_line, 4 - static_cast<int>(i)) << throwAt;
            EXPECT_TRUE(queue.Holds(ids[3 - i])) << throwAt;
        }
    }
}

// ---- the programs of the report, in diameter programming ----

// Runs blocks through the calculator in diameter programming from X60 Z10 with tool 1 (D in the
// tool change of the program).
// A block after an error is not run: the error ended the run.
struct Program {
    CalcRig rig;
    int error = 0;
    int errorLine = 0;
    std::string text;
    int line = 0;

    Program() { rig.Start(true, 60, 10); }
    template <typename Block>
    void Run(const Block& block)
    {
        if (error != 0)
            return;
        try {
            block();
        } catch (const xexec& e) {
            error = e.m_code;
            errorLine = e.m_line;
            text = e.m_text;
        }
    }
    void G(int number, std::initializer_list<std::pair<char, float>> letters = {}, std::initializer_list<int> m = {})
    {
        ++line;
        Run([&] { rig.G(line, number, letters, m); });
    }
    void M(int number, std::initializer_list<std::pair<char, float>> letters = {})
    {
        ++line;
        Run([&] { rig.M(line, number, letters); });
    }
    // A block at a line of its own, apart from the program's count (the same lines with it or without).
    void MAt(int at, int number, std::initializer_list<std::pair<char, float>> letters = {})
    {
        Run([&] { rig.M(at, number, letters); });
    }
    void GAt(int at, int number, std::initializer_list<std::pair<char, float>> letters = {})
    {
        Run([&] { rig.G(at, number, letters); });
    }
    // G90 G95 S1200 M3, M6 T1 D2, G0 X60 Z5, G42 G1 X20 Z2 F0.2: a nose of radius 1 onto the
    // diameter X20.
    void OntoDiameter20()
    {
        G(90);
        G(95, {{'S', 1200}}, {3});
        M(6, {{'T', 1}, {'D', 2}});
        G(0, {{'X', 60}, {'Z', 5}});
        G(42);
        G(1, {{'X', 20}, {'Z', 2}, {'F', 0.2f}});
    }
    void End()
    {
        ++line;
        Run([&] { rig.End(line); });
    }
    // The worker's calls in order, the queries left out.
    std::vector<std::string> Calls() const
    {
        std::vector<std::string> calls;
        for (const std::string& l : rig.worker.Lines()) {
            const std::string op = l.substr(0, l.find(' '));
            if (op != "QueryTool" && op != "GetMachineState" && op != "SetGCodeParameters")
                calls.push_back(l);
        }
        return calls;
    }
};

// The report's first program: a chamfer, a land 1 mm below the diameter and 1.3 long, and a
// shoulder, nose 2.4. The nose leaves a pocket 1 mm deep beyond every fillet of the land, so the
// contour is refused at the same line with its stop (M00 or M01 after the chamfer) and without it,
// and nothing of it reaches the worker: no move, and neither the stop nor the spindle call after
// the stop. What came before the contour is sent, the same both ways.
TEST(HeldCalls, TheReportsFirstProgramIsRefusedWithOrWithoutItsStop)
{
    std::vector<std::string> without;
    int withoutLine = 0;
    for (const int stop : {-1, 0, 1}) {
        Program p;
        p.G(90);
        p.G(94);
        p.M(6, {{'T', 2}, {'D', 4.8f}});
        p.M(3, {{'S', 800}});
        p.G(0, {{'X', 25}, {'Z', 5}});
        p.G(42);
        p.G(1, {{'X', 14}, {'Z', 2}, {'F', 300}});
        p.G(1, {{'Z', 0.1089398f}});
        p.G(1, {{'X', 12}, {'Z', -0.0673871f}});
        if (stop >= 0)
            p.MAt(kBetweenLine, stop);
        p.G(1, {{'Z', -1.3726271f}});
        p.G(1, {{'X', 25}});
        p.G(40);
        p.G(0, {{'X', 40}});
        p.End();
        const std::string where = stop < 0 ? "without a stop" : "M0" + std::to_string(stop);
        EXPECT_EQ(p.error, kMsgToolDoesNotFit) << where;
        for (const CMD_PARAMS& c : p.rig.worker.Commands())
            EXPECT_EQ(c.m_compSide, 0) << where << ": a move of the contour sent, line " << c.m_line;
        const std::vector<std::string> calls = p.Calls();
        EXPECT_EQ(std::count_if(calls.begin(), calls.end(),
                                [](const std::string& c) { return c.rfind("MFunction", 0) == 0; }),
                  0)
            << where;
        ASSERT_FALSE(calls.empty());
        EXPECT_EQ(calls.back().substr(0, 10), "EndProgram") << where;
        if (stop < 0) {
            without = calls;
            withoutLine = p.errorLine;
            // The spindle started before the contour, once.
            EXPECT_EQ(std::count_if(calls.begin(), calls.end(),
                                    [](const std::string& c) { return c.rfind("Spindle", 0) == 0; }),
                      1);
        } else {
            EXPECT_EQ(calls, without) << where;
            EXPECT_EQ(p.errorLine, withoutLine) << where;
        }
    }
}

// A stop after a round and a short land before a step: the round ends where the contour without the
// stop has it (X15.936492 Z-10.5, radius X), not at the step's face (X16 Z-11); with glibc's cache
// on or off (a freed record's address given to the stop's record), the same path.
TEST(HeldCalls, AStopAfterARoundLeavesTheRoundAsWithoutIt)
{
    std::vector<std::string> withoutStop;
    for (const bool stop : {false, true}) {
        Program p;
        p.OntoDiameter20();
        p.G(1, {{'Z', -10}});
        p.G(1, {{'X', 28}});
        p.G(3, {{'X', 30}, {'Z', -11}, {'R', 1}});
        p.G(1, {{'Z', -11.5f}});
        if (stop)
            p.M(0);
        p.G(1, {{'X', 40}});
        p.G(1, {{'Z', -20}});
        p.G(40);
        p.G(0, {{'X', 60}});
        p.M(5);
        p.End();
        EXPECT_EQ(p.error, 0);
        std::vector<std::string> moves;
        bool round = false;
        for (const std::string& call : p.Calls()) {
            if (call.rfind("CircularMove", 0) == 0) {
                round = true;
                EXPECT_EQ(call.substr(0, 38), "CircularMove 3 15.936492 - -10.500000 ") << stop;
            }
            if (call.rfind("LinearMove", 0) == 0 || call.rfind("CircularMove", 0) == 0)
                moves.push_back(call);
        }
        EXPECT_TRUE(round);
        if (!stop)
            withoutStop = moves;
        else
            EXPECT_EQ(moves, withoutStop);
    }
}

// A diameter with a tool change to the same nose after it and no G41/G42 again: the diameter ends
// at its own offset end (X10 + 1 at Z-20) as at G40, not a nose's radius short of it (Z-19), and
// the tool change reaches the worker after it.
TEST(HeldCalls, AToolChangeWithoutG42AfterItEndsTheContourWhereG40Would)
{
    Program p;
    p.OntoDiameter20();
    p.G(1, {{'Z', -20}});
    p.M(6, {{'T', 1}, {'D', 2}});
    p.G(40);
    p.G(0, {{'X', 60}});
    p.End();
    EXPECT_EQ(p.error, 0);
    const std::vector<std::string> calls = p.Calls();
    std::vector<std::string> tail;
    for (std::size_t i = 0; i < calls.size(); ++i)
        if (calls[i].rfind("GFunction 42", 0) == 0)
            tail.assign(calls.begin() + static_cast<std::ptrdiff_t>(i), calls.end());
    ASSERT_EQ(tail.size(), 7u);
    EXPECT_EQ(tail[2].substr(0, 36), "LinearMove 1 11.000000 - -20.000000 ");
    EXPECT_EQ(tail[3], "ToolChange 8 T1 R1.000000 X0.000000 Z0.000000");
    EXPECT_EQ(tail[4].substr(0, 12), "GFunction 40");
    EXPECT_EQ(tail[5].substr(0, 36), "LinearMove 1 30.000000 - -20.000000 ");
}

// A tool change held in a contour to a nose within a float's rounding of its own (D read as a
// float) goes on with the contour's radius; one a little further off is another nose, and the
// contour goes on with it. Either way the worker gets the tool as given, and the next contour is
// offset by that tool's radius, not the one kept.
TEST(HeldCalls, ANoseKeptThroughAToolChangeEndsWithItsContour)
{
    struct Row {
        const char* name;
        double change;  // the new nose less the old one, mm
        bool kept;
    };
    for (const Row row : {Row{"a float's rounding off", 0.9e-6, true}, Row{"2e-6 off", 2e-6, false}}) {
        const std::string where = row.name;
        const double given = double(float(2 * (1 + row.change))) / 2;
        Program p;
        p.OntoDiameter20();
        p.G(1, {{'Z', -10}});
        p.M(6, {{'T', 1}, {'D', float(2 * given)}});
        p.G(42);
        p.G(1, {{'X', 24}, {'Z', -12}});
        p.G(1, {{'Z', -20}});
        const int held = p.line;
        p.G(40);
        p.G(0, {{'X', 60}});
        p.G(0, {{'Z', 5}});
        p.G(42);
        p.G(1, {{'X', 20}, {'Z', 2}});
        p.G(1, {{'Z', -10}});
        const int next = p.line;
        p.G(40);
        p.G(0, {{'X', 60}});
        p.End();
        ASSERT_EQ(p.error, 0) << where;
        const std::vector<std::string> changes = p.rig.worker.LinesStartingWith("ToolChange");
        ASSERT_EQ(changes.size(), 2u) << where;
        std::ostringstream asGiven;
        asGiven << std::fixed << std::setprecision(6) << "R" << given;
        EXPECT_NE(changes[1].find(asGiven.str()), std::string::npos) << where << ": " << changes[1];
        int found = 0;
        for (const Sent& m : ContourMoves(p.rig.worker)) {
            if (m.line == held) {
                EXPECT_NEAR(m.piece.end.x, 12 + (row.kept ? 1 : given), kSamePath) << where;
                ++found;
            } else if (m.line == next) {
                EXPECT_NEAR(m.piece.end.x, 10 + given, kSamePath) << where;
                ++found;
            }
        }
        EXPECT_EQ(found, 2) << where;
    }
}

// The record of a held call, found by its function among the worker's commands.
const CMD_PARAMS* CommandOf(const Program& p, int function)
{
    for (const CMD_PARAMS& c : p.rig.worker.Commands())
        if (c.m_compSide == 0 && c.m_function == function)
            return &c;
    return nullptr;
}

// A worker takes the end of G92's record as where the tool stands. Held in a contour, the record
// names the place the moves sent before it leave the tool (the nose's centre, a radius off the
// diameter), moved by what the block moves the coordinates by: the moves after it go on from
// there. Where the contour is refused and none of its moves is sent, that is where the tool stood
// before the contour; the tool change held with it still reaches the worker.
TEST(HeldCalls, G92InAContourNamesWhereTheToolStands)
{
    using X = CMD_PARAMS;
    struct Row {
        const char* name;
        bool refused;
        Pt from, to;  // the G92 record's start and end, radius X
    };
    for (const Row& row : {Row{"a diameter on after G92", false, {-20, 11}, {0, 11}},
                           Row{"a groove narrower than the nose after G92", true, {5, 30}, {25, 30}}}) {
        Program p;
        p.OntoDiameter20();
        p.G(1, {{'Z', -20}});
        if (row.refused)
            p.M(6, {{'T', 3}, {'D', 2}});
        p.G(92, {{'Z', 0}});
        p.G(42);
        if (row.refused) {
            p.G(1, {{'X', 16}});
            p.G(1, {{'Z', -1}});
            p.G(1, {{'X', 20}});
        }
        p.G(1, {{'Z', -10}});
        p.G(40);
        p.G(0, {{'X', 60}});
        p.End();
        EXPECT_EQ(p.error, row.refused ? kMsgToolDoesNotFit : 0) << row.name;
        const CMD_PARAMS* g92 = CommandOf(p, 92);
        ASSERT_NE(g92, nullptr) << row.name;
        EXPECT_NEAR(g92->m_start[X::Z], row.from.z, 1e-9) << row.name;
        EXPECT_NEAR(g92->m_start[X::X], row.from.x, 1e-9) << row.name;
        EXPECT_NEAR(g92->m_end[X::Z], row.to.z, 1e-9) << row.name;
        EXPECT_NEAR(g92->m_end[X::X], row.to.x, 1e-9) << row.name;
        const std::vector<CMD_PARAMS>& commands = p.rig.worker.Commands();
        const auto at = static_cast<std::size_t>(g92 - commands.data());
        if (row.refused) {
            for (const CMD_PARAMS& c : commands)
                EXPECT_EQ(c.m_compSide, 0) << row.name << ": a move of the refused contour sent";
            const std::vector<std::string> calls = p.Calls();
            EXPECT_EQ(std::count_if(calls.begin(), calls.end(),
                                    [](const std::string& c) { return c.rfind("ToolChange", 0) == 0 && c.find(" T3 ") != std::string::npos; }),
                      1)
                << row.name;
        } else {
            // The tool goes on from where G92 says it stands: the move after it starts there.
            ASSERT_LT(at + 2, commands.size());
            EXPECT_EQ(commands[at + 1].m_function, 42);
            EXPECT_NEAR(commands[at + 2].m_start[X::Z], row.to.z, 1e-9) << row.name;
            EXPECT_NEAR(commands[at + 2].m_start[X::X], row.to.x, 1e-9) << row.name;
            EXPECT_NEAR(commands[at + 2].m_end[X::Z], -10, 1e-9) << row.name;
            EXPECT_NEAR(commands[at + 2].m_end[X::X], 11, 1e-9) << row.name;
        }
    }
}

// A contour of its approach alone ends its move a radius short of the programmed point; a G92 or a
// stop held behind it names where that move leaves the tool, not the programmed point.
TEST(HeldCalls, CallsAfterAContourOfItsApproachAloneStandWhereTheApproachEnds)
{
    using X = CMD_PARAMS;
    for (const int function : {92, 0}) {
        Program p;
        p.OntoDiameter20();
        if (function == 92)
            p.G(92, {{'Z', 0}});
        else
            p.M(0);
        p.G(40);
        p.G(0, {{'X', 60}});
        p.End();
        ASSERT_EQ(p.error, 0) << function;
        const std::vector<CMD_PARAMS>& commands = p.rig.worker.Commands();
        const CMD_PARAMS* approach = nullptr;
        const CMD_PARAMS* call = nullptr;
        for (const CMD_PARAMS& c : commands) {
            if (c.m_compSide != 0 && c.m_function == 1 && call == nullptr)
                approach = &c;
            if (c.m_compSide == 0 && c.m_function == function && approach != nullptr && call == nullptr)
                call = &c;
        }
        ASSERT_NE(approach, nullptr) << function;
        ASSERT_NE(call, nullptr) << function;
        // The approach stops short of X20 Z2 (radius 10), where the nose touches that point.
        ASSERT_GT(std::hypot(approach->m_end[X::Z] - 2, approach->m_end[X::X] - 10), 0.5) << function;
        // G92 Z0 moves the coordinates by -2 in Z; a stop leaves them.
        const double shiftZ = function == 92 ? -2 : 0;
        EXPECT_NEAR(call->m_end[X::Z], approach->m_end[X::Z] + shiftZ, 1e-9) << function;
        EXPECT_NEAR(call->m_end[X::X], approach->m_end[X::X], 1e-9) << function;
    }
}

// P113 and P114 read while a tool change waits in a contour's queue answer for the new tool (the
// worker still has the old one); once the change is sent, for the tool the worker has.
TEST(HeldCalls, ToolQueriesAfterAHeldToolChangeAnswerForTheNewTool)
{
    Program p;
    p.rig.worker.tools[2] = {1.5, 3};
    p.OntoDiameter20();
    p.G(1, {{'Z', -10}});
    p.M(6, {{'T', 2}});
    double* P = p.rig.P;
    P[113] = P[114] = -1;
    p.rig.calc.UpdateParams(P, CalcRig::kParamCount);
    EXPECT_EQ(P[113], 3);
    EXPECT_DOUBLE_EQ(P[114], 1.5);
    p.G(42);
    p.G(1, {{'Z', -20}});
    P[113] = P[114] = -1;
    p.rig.calc.UpdateParams(P, CalcRig::kParamCount);
    EXPECT_EQ(P[113], 3);
    EXPECT_DOUBLE_EQ(P[114], 1.5);
    p.G(40);
    ASSERT_EQ(p.error, 0);
    EXPECT_EQ(p.rig.worker.LinesStartingWith("ToolChange").size(), 2u);
    // Sent: the worker's tool is the calculator's from now on, whatever it is.
    p.rig.worker.SetCurrentTool(7, 0.3, 5);
    p.rig.calc.UpdateParams(P, CalcRig::kParamCount);
    EXPECT_EQ(P[113], 5);
    EXPECT_DOUBLE_EQ(P[114], 0.3);
}

// A spindle speed given after a stop held in a contour (on the stop's block, alone, or on the next
// move) reaches the worker after the stop and the spindle call that follows it, and the moves after
// it carry it.
TEST(HeldCalls, ASpindleSpeedAfterAHeldStopReachesTheWorker)
{
    enum class Where { kOnTheStop, kAlone, kOnTheMove };
    for (const Where where : {Where::kOnTheStop, Where::kAlone, Where::kOnTheMove}) {
        Program p;
        p.OntoDiameter20();
        p.G(1, {{'Z', -10}});
        if (where == Where::kOnTheStop)
            p.M(0, {{'S', 900}});
        else
            p.M(0);
        if (where == Where::kAlone)
            p.G(-2, {{'S', 900}});
        if (where == Where::kOnTheMove)
            p.G(1, {{'Z', -20}, {'S', 900}});
        else
            p.G(1, {{'Z', -20}});
        p.G(40);
        p.End();
        const int row = static_cast<int>(where);
        EXPECT_EQ(p.error, 0) << row;
        const std::vector<std::string> calls = p.Calls();
        const auto stop = std::find_if(calls.begin(), calls.end(),
                                       [](const std::string& c) { return c.rfind("MFunction 0 ", 0) == 0; });
        ASSERT_NE(stop, calls.end()) << row;
        ASSERT_LT(stop + 2, calls.end()) << row;
        EXPECT_EQ(stop[1].substr(0, 8), "Spindle ") << row;
        // At 900: the spindle call after the stop, or the M03 the speed's block makes.
        const bool at900 = stop[1] == "Spindle 8 900.000000" ||
                           (stop[2].rfind("MFunction 3 ", 0) == 0 && stop[2].find(" 900.000000 ") != std::string::npos);
        EXPECT_TRUE(at900) << row << ": " << stop[1] << " / " << stop[2];
        const auto move = std::find_if(stop, calls.end(), [](const std::string& c) { return c.rfind("LinearMove", 0) == 0; });
        ASSERT_NE(move, calls.end()) << row;
        EXPECT_NE(move->find(" 900.000000 "), std::string::npos) << row << ": " << *move;
    }
}

// A tool change to another nose inside a contour, G42 after it: the old element ends where the
// corner rules put it with the old nose, the new one starts where they put it with the new nose, and
// a straight joins them, cut by the smaller nose (the change made where the larger one stands). A
// diameter X20 (nose 1) with a diameter or a face X30 after the change; without G42 after it the
// diameter ends at its own offset end (X11 Z-20). Radius X; the moves after the approach.
TEST(HeldCalls, AToolChangeToAnotherNoseJoinsItsCornersByTheirOwnRadii)
{
    struct Row {
        const char* name;
        float d;        // the new nose's D
        bool goesOn;    // G42 after the change
        bool face;      // a face up to X30 after it, else a diameter to Z-30
        std::vector<std::string> sent;  // moves (Z X) and the tool change, in order
    };
    const std::vector<Row> rows{
        {"larger, diameter", 4, true, false, {"Z-20 X11", "Z-20 X12", "change", "Z-30 X12"}},
        {"larger, face", 4, true, true, {"Z-19 X11", "Z-18 X12", "change", "Z-18 X15"}},
        {"smaller, diameter", 1, true, false, {"Z-20 X11", "change", "Z-20 X10.5", "Z-30 X10.5"}},
        {"smaller, face", 1, true, true, {"Z-19 X11", "change", "Z-19.5 X10.5", "Z-19.5 X15"}},
        {"larger, no G42", 4, false, false, {"Z-20 X11", "change"}},
    };
    for (const Row& row : rows) {
        Program p;
        p.OntoDiameter20();
        p.G(1, {{'Z', -20}});
        p.M(6, {{'T', 1}, {'D', row.d}});
        if (row.goesOn) {
            p.G(42);
            if (row.face)
                p.G(1, {{'X', 30}});
            else
                p.G(1, {{'Z', -30}});
        }
        p.G(40);
        p.End();
        EXPECT_EQ(p.error, 0) << row.name;
        std::vector<std::string> sent;
        bool onContour = false;
        for (const std::string& call : p.Calls()) {
            if (call.rfind("ToolChange", 0) == 0 && onContour)
                sent.push_back("change");
            if (call.rfind("LinearMove", 0) != 0)
                continue;
            const CMD_PARAMS* move = nullptr;
            (void)move;
            std::istringstream words(call);
            std::string op, function, x, y, z;
            words >> op >> function >> x >> y >> z;
            char text[64];
            std::snprintf(text, sizeof text, "Z%g X%g", std::stod(z), std::stod(x));
            if (onContour && call.find(" 1200.000000 0") != std::string::npos)
                sent.push_back(text);
            // The approach ends on the diameter's offset.
            if (std::string(text) == "Z2 X11")
                onContour = true;
        }
        EXPECT_EQ(sent, row.sent) << row.name;
        // Each nose keeps its radius from the diameter and from what follows it, along every move it
        // makes after the approach.
        const std::vector<Piece> part{Straight({2, 10}, {-20, 10}),
                                      row.face ? Straight({-20, 10}, {-20, 15}) : Straight({-20, 10}, {-30, 10})};
        double nose = 1;
        bool approached = false;
        std::size_t command = 0;
        Pt at;
        for (const std::string& l : p.rig.worker.Lines()) {
            const std::string op = l.substr(0, l.find(' '));
            if (op == "ToolChange" && approached)
                nose = row.d / 2;
            if (op != "GFunction" && op != "MFunction" && op != "LinearMove" && op != "CircularMove")
                continue;
            const CMD_PARAMS& c = p.rig.worker.Commands().at(command++);
            if (op != "LinearMove" || c.m_compSide == 0)
                continue;
            const Pt end{c.m_end[CMD_PARAMS::Z], c.m_end[CMD_PARAMS::X]};
            if (approached) {
                for (const Piece& element : part) {
                    EXPECT_GE(LeastDistance(Straight(at, end), element), nose - kAllowance)
                        << row.name << ": the move to Z" << end.z << " X" << end.x << " with the nose " << nose;
                }
            }
            approached = true;
            at = end;
        }
    }
}

// A G41 after a held call (a tool change to the same nose, G92, G98), or written inside the open
// contour, goes on with the contour on the side it names: the element before it ends and the one
// after it starts each where the corner rules put them, a straight between them, and the whole is
// decided as one contour. Begun anew from where the old side left the nose, the moves after the
// change were checked against nothing before it. After a diameter X20 to Z-20 (nose 1, G42):
// - a face up to X30 on its -Z side: the diameter's path (X11) runs into that face; refused, nothing
//   sent (begun anew: the nose 1 mm into the face);
// - a face up to X40, then on the other side a diameter to Z-30 with the nose below it, inside the
//   shoulder the face made: refused (begun anew: its first move 0.9 mm into the face);
// - back along the diameter to Z0 on the other side, the nose on the same side of the line: it runs,
//   the nose back along its own path (X11);
// - on along the diameter to Z-30 on the other side: the nose would cross the line at the joint,
//   into the element after it; refused, the second line naming that element, not the diameter twice.
// At a corner the other side takes the nose across the corner into one of its two elements: such a
// contour is refused.
// Radius X; G92 moves Z by 20, written into the blocks after it.
TEST(HeldCalls, AChangeOfSideGoesOnWithTheContour)
{
    struct Row {
        const char* name;
        std::vector<contour_run::Block> before, after;  // G01 blocks, radius X
        bool refused;
        int path = 0, into = 0;  // refused: the lines the refusal names (-1: the first block after G41)
    };
    const std::vector<Row> rows{
        {"face", {}, {{1, 15, -20}}, true, 7, -1},
        {"shoulder, then diameter", {{1, 20, -20}}, {{1, 20, -30}}, true, -1, 8},
        {"back along the diameter", {}, {{1, 10, 0}}, false},
        {"on along the diameter", {}, {{1, 10, -30}}, true, 7, -1},
    };
    for (const Row& row : rows) {
        for (const Between between : {Between::kNothing, Between::kToolChange, Between::kSetPosition, Between::kReference}) {
            const std::string where = std::string(row.name) + ", " + Name(between);
            Program p;
            p.OntoDiameter20();
            p.G(1, {{'Z', -20}});
            for (const contour_run::Block& b : row.before)
                p.G(b.g, {{'X', float(2 * b.x)}, {'Z', float(b.z)}});
            float shiftZ = 0;
            switch (between) {
            case Between::kToolChange:
                p.M(6, {{'T', 1}, {'D', 2}});
                break;
            case Between::kSetPosition:
                shiftZ = 20;
                p.G(92, {{'Z', 0}});
                break;
            case Between::kReference:
                p.G(98, {{'X', 60}, {'Z', 40}});
                break;
            default:
                break;
            }
            p.G(41);
            const int firstAfter = p.line + 1;
            for (const contour_run::Block& b : row.after)
                p.G(b.g, {{'X', float(2 * b.x)}, {'Z', float(b.z) + shiftZ}});
            p.G(40);
            p.G(0, {{'X', 80}});
            p.End();
            std::vector<Piece> part{Straight({2, 10}, {-20, 10})};
            for (const std::vector<contour_run::Block>* blocks : {&row.before, &row.after})
                for (const contour_run::Block& b : *blocks)
                    part.push_back(Straight(part.back().end, {b.z, b.x}));
            const std::vector<Sent> moves = ContourMoves(p.rig.worker, true);
            // How deep the nose comes into an element along the moves after the approach.
            double deepest = 0;
            for (std::size_t m = 1; m < moves.size(); ++m)
                for (const Piece& element : part)
                    deepest = std::max(deepest, 1 - LeastDistance(moves[m].piece, element));
            EXPECT_LE(deepest, kAllowance) << where;
            if (row.refused) {
                EXPECT_EQ(p.error, kMsgToolDoesNotFit) << where;
                EXPECT_TRUE(moves.empty()) << where;
                // The refusal names the element whose path would cut and the one it would cut into.
                const auto lineOf = [&](int l) { return l >= 0 ? l : firstAfter; };
                EXPECT_EQ(p.errorLine, lineOf(row.path)) << where;
                const std::string rule = "\nDráha řádku " + std::to_string(lineOf(row.path)) +
                                         " by zasáhla do prvku na řádku " + std::to_string(lineOf(row.into)) + ".";
                EXPECT_NE(p.text.find(rule), std::string::npos) << where << ": " << p.text;
                continue;
            }
            EXPECT_EQ(p.error, 0) << where << ": " << p.text;
            ASSERT_EQ(moves.size(), 3u) << where;
            EXPECT_NEAR(moves[1].piece.end.z, -20, 1e-9) << where;
            EXPECT_NEAR(moves[1].piece.end.x, 11, 1e-9) << where;
            EXPECT_NEAR(moves[2].piece.end.z, 0, 1e-9) << where;
            EXPECT_NEAR(moves[2].piece.end.x, 11, 1e-9) << where;
        }
    }
}

// The shapes of the report at whose joints a tool change with G42 after it (same nose) sent the
// nose into the part: a back step written in three blocks, split between two of them, with a land
// and a shoulder after it; a descending chamfer and a land before a shoulder, split after the
// chamfer; a convex round and a land, split between them. Whatever comes at the joint, the verdict
// and path are those of the contour without it, and a contour that runs keeps the nose off every
// element.
TEST(HeldCalls, TheReportsSplitShapesRunAsWithoutTheSplit)
{
    struct Shape {
        const char* name;
        std::vector<contour_run::Block> blocks;
        std::size_t after;  // the block the call comes after
        double nose = 1;    // given to the tool change as D, twice it, read as a float
        int side = 42;
        Pt from{5, 40};
        Pt start{0, 20};
        // Coordinates of 2^-12 mm, which G92's shifts keep exact as floats: written to four
        // decimals, the contour in the moved coordinates is another one, a float's rounding off.
        bool onGrid = true;
    };
    const std::vector<Shape> shapes{
        {"back step in three blocks",
         {{1, 20, -10}, {1, 21, -9.75}, {1, 22.5, -9.375}, {1, 24, -9}, {1, 24, -14}, {1, 30, -14}},
         1},
        {"descending chamfer, land, shoulder", {{1, 20, -5}, {1, 18, -7}, {1, 18, -9}, {1, 26, -9}}, 1},
        {"convex round, land", {{1, 20, -5}, {3, 18, -7, -2, 0}, {1, 18, -7.75}, {1, 26, -7.75}}, 1},
        // Generated (seed 1, contour 215): face valley.
        {"valley between a chamfer and a face",
         {{1, 15.626, -14.6292}, {1, 14.2612, -14.6292}, {1, 13.3688, -14.6292}, {1, 13.364, -14.6355}, {1, 13.3597, -14.6411}, {1, 12.2468, -16.0916}, {1, 11.5392, -16.0916}, {1, 10.9477, -16.0916}, {1, 10.3392, -16.0916}, {1, 9.9333, -16.0916}, {1, 9.9333, -11.813}, {1, 8.8465, -11.813}, {1, 8.84, -11.813}, {1, 8.8365, -11.813}, {1, 8.8282, -11.813}, {1, 4.114, -11.813}, {1, 4.114, -11.8067}, {1, 4.114, -10.5313}, {1, 4.114, -9.8251}, {1, 4.114, -9.8188}, {1, 4.114, -8.6526}},
         3, 1.23, 41, {-10.3992, 19.7088}, {-14.6292, 16.7088}, false},
        // Generated (seed 1, contour 230): bore round, land.
        {"round in blocks, land, face",
         {{1, 123.3749, -99.59}, {1, 122.6057, -99.59}, {1, 121.9908, -99.59}, {1, 121.3571, -99.59}, {2, 121.356, -99.59, 0, -1.6794}, {2, 120.441, -99.8618, 0.0011, -1.6794}, {2, 120.0305, -100.2397, 0.9161, -1.4076}, {2, 120.029, -100.2416, 1.3266, -1.0297}, {2, 119.6777, -101.2694, 1.3281, -1.0278}, {1, 119.6777, -101.8441}, {1, 119.6777, -102.2116}, {1, 119.6692, -102.2116}, {1, 118.4029, -102.2116}, {1, 118.3948, -102.2116}, {1, 117.4032, -102.2116}, {1, 117.4032, -107.4808}, {1, 116.0813, -107.4808}, {1, 115.3329, -107.4808}, {1, 113.9809, -107.4808}},
         2, 1.54, 41, {-92.3639, 118.8349}, {-95.3639, 123.3749}, false},
        // Generated (seed 2, contour 99): face short face, round, land.
        {"short face, round in blocks, land",
         {{1, 43.817, -7.4128}, {1, 43.817, -7.4036}, {1, 43.817, -7.0588}, {1, 43.817, -6.7916}, {2, 43.7379, -6.4168, -0.9275, -0}, {2, 43.4086, -6.023, -0.8484, -0.3748}, {2, 42.8895, -5.8641, -0.5191, -0.7686}, {1, 42.7251, -5.8641}, {1, 42.6057, -5.8641}, {1, 42.6057, -5.8616}, {1, 42.6057, -4.6031}, {1, 42.6057, -3.8741}, {1, 41.7152, -3.8741}, {1, 41.7058, -3.8741}, {1, 38.9769, -3.8741}, {1, 37.5332, -3.8741}, {1, 37.5332, -2.9639}, {1, 37.5332, -1.9047}},
         5, 0.78, 41, {-3.6328, 51.2243}, {-7.4128, 48.2243}, false},
        // Generated (seed 2, contour 214): face V notch; the split keeps the whole contour's verdict.
        {"two V notches in a face",
         {{1, 86.971, -117.3931}, {1, 84.6099, -117.3931}, {1, 84.4754, -117.6028}, {1, 84.3788, -117.7535}, {1, 84.2034, -118.0272}, {1, 84.093, -117.855}, {1, 84.0168, -117.736}, {1, 83.9157, -117.5784}, {1, 83.7969, -117.3931}, {1, 83.7924, -117.3931}, {1, 82.6147, -117.3931}, {1, 82.6085, -117.3931}, {1, 81.1352, -117.3931}, {1, 81.134, -117.3946}, {1, 81.0578, -117.488}, {1, 81.0111, -117.5451}, {1, 81.0095, -117.5471}, {1, 80.9469, -117.6237}, {1, 80.9122, -117.5813}, {1, 80.9104, -117.579}, {1, 80.8015, -117.4457}, {1, 80.7585, -117.3931}, {1, 80.7554, -117.3931}, {1, 78.6672, -117.3931}, {1, 77.4188, -117.3931}, {1, 77.4188, -117.1689}, {1, 77.4188, -117.16}, {1, 77.4188, -116.416}, {1, 77.4188, -116.1326}, {1, 77.4188, -115.8881}},
         9, 0.26, 41, {-114.1331, 91.8178}, {-117.3931, 88.8178}, false},
        // Generated (seed 2, contour 260): outside split line.
        {"chamfers and lands in blocks",
         {{1, 107.938, -110.3055}, {1, 107.938, -110.3126}, {1, 107.938, -111.7927}, {1, 107.938, -112.7395}, {1, 107.942, -112.7483}, {1, 107.9439, -112.7525}, {1, 109.8626, -117.0093}, {1, 109.8635, -117.0114}, {1, 110.938, -119.3953}, {1, 110.938, -119.4007}, {1, 110.938, -123.7299}, {1, 110.938, -123.7354}, {1, 110.938, -128.3465}, {1, 112.1726, -129.0992}, {1, 113.1478, -129.6939}, {1, 113.938, -130.1757}, {1, 113.938, -132.8893}, {1, 113.938, -132.8935}, {1, 113.938, -138.2028}, {1, 117.769, -138.2028}},
         14, 2.38, 42, {-106.432, 113.318}, {-109.432, 107.938}, false},
    };
    // Off the grid, G92 by half a millimetre along Z and a quarter along X moves the floats
    // exactly where every coordinate from the split on stays within its power of two.
    const Pt smallShift{-0.5, 0.25};
    const auto shiftsExactly = [&](const Shape& shape) {
        for (std::size_t i = shape.after; i < shape.blocks.size(); ++i) {
            const contour_run::Block& b = shape.blocks[i];
            if (double(float(b.x + smallShift.x)) != double(float(b.x)) + smallShift.x ||
                double(float(b.z + smallShift.z)) != double(float(b.z)) + smallShift.z)
                return false;
        }
        return true;
    };
    int shiftedOffGrid = 0;
    for (const Shape& shape : shapes) {
        const ContourCase c{shape.name, shape.side, shape.from, shape.start, shape.blocks, 0};
        const Result without = RunWith(c, shape.nose, Between::kNothing, c.blocks.size());
        if (without.error == 0)
            ExpectClear({0, 0, {}, without.moves, {}}, Elements(c), shape.nose, shape.name);
        for (const Between between : {Between::kM00, Between::kToolChange, Between::kSetPosition, Between::kReference})
            if (between != Between::kSetPosition || shape.onGrid)
                ExpectSamePath(RunWith(c, shape.nose, between, shape.after), without,
                               std::string(shape.name) + ", " + Name(between));
            else if (shiftsExactly(shape)) {
                ExpectSamePath(RunWith(c, shape.nose, between, shape.after, smallShift), without,
                               std::string(shape.name) + ", G92 by half a millimetre");
                ++shiftedOffGrid;
            }
    }
    // All but the short face, whose Z crosses 4 and 2 when shifted.
    EXPECT_EQ(shiftedOffGrid, 4);
}

// ---- generated contours ----

// Coordinates on a grid of 2^-12 mm, which G92's shifts (multiples of 2^-2) keep exact as floats:
// the contour written in the moved coordinates is the same contour.
double OnGrid(double v)
{
    return std::round(v * 4096) / 4096;
}

// A random contour of straights and rounds going on towards -Z, each element in one to three
// blocks (a straight cut at random points, an arc at its middle): diameters, faces up and down,
// chamfers both ways and convex and concave rounds.
ContourCase Generated(std::mt19937& random, int side)
{
    std::uniform_real_distribution<double> unit(0, 1);
    ContourCase c{"generated", side, {5, 40}, {0, 20}, {}, 0};
    Pt at{0, 20};
    const int elements = 3 + static_cast<int>(unit(random) * 6);
    const auto straight = [&](Pt to) {
        to = {OnGrid(to.z), OnGrid(to.x)};
        const int blocks = 1 + static_cast<int>(unit(random) * 3);
        double t0 = 0;
        for (int k = 1; k <= blocks; ++k) {
            const double t = k == blocks ? 1 : t0 + (1 - t0) * (0.2 + 0.6 * unit(random));
            c.blocks.push_back({1, OnGrid(at.x + t * (to.x - at.x)), OnGrid(at.z + t * (to.z - at.z))});
            t0 = t;
        }
        at = to;
    };
    for (int e = 0; e < elements; ++e) {
        const double kind = unit(random);
        if (kind < 0.35) {
            straight({at.z - (0.3 + 4 * unit(random)), at.x});
        } else if (kind < 0.6) {
            const double up = at.x < 8 || unit(random) < 0.5 ? 1 : -1;
            straight({at.z - (unit(random) < 0.5 ? 0 : 0.2 + unit(random)), at.x + up * (0.3 + 3 * unit(random))});
        } else if (kind < 0.75) {
            const double up = at.x < 8 || unit(random) < 0.5 ? 1 : -1;
            straight({at.z - (0.3 + 2 * unit(random)), at.x + up * (0.3 + 2 * unit(random))});
        } else {
            // A quarter round from the diameter's direction: up (G03 about a centre above) or
            // down (G02 about a centre below), in one block or two.
            const double r = OnGrid(0.5 + 3 * unit(random));
            const bool up = at.x < 8 || unit(random) < 0.5;
            const Pt centre{at.z, at.x + (up ? r : -r)};
            const Pt end{at.z - r, centre.x};
            const int g = up ? 2 : 3;
            if (unit(random) < 0.5) {
                c.blocks.push_back({g, end.x, end.z, centre.x - at.x, centre.z - at.z});
            } else {
                const double a = std::atan2(at.x - centre.x, at.z - centre.z) + (up ? -1 : 1) * std::numbers::pi / 4;
                const Pt mid{OnGrid(centre.z + r * std::cos(a)), OnGrid(centre.x + r * std::sin(a))};
                c.blocks.push_back({g, mid.x, mid.z, centre.x - at.x, centre.z - at.z});
                c.blocks.push_back({g, end.x, end.z, centre.x - mid.x, centre.z - mid.z});
            }
            at = end;
        }
    }
    straight({at.z - 1, at.x});
    straight({at.z, at.x + 6});
    return c;
}

// Whatever comes between two blocks, at any joint, the verdict and the tool path are those of the
// contour without it, and the moves of a contour that runs keep the nose's radius from every one
// of its elements (measured by geometry of the test's own, for every fourth of them). Noses 0.2 to
// 1.6, both sides.
TEST(HeldCalls, GeneratedContoursGiveOnePathWhateverComesBetweenTheirBlocks)
{
    std::mt19937 random(961);
    std::uniform_real_distribution<double> unit(0, 1);
    int runs = 0, accepted = 0;
    for (int n = 0; n < 160; ++n) {
        const int side = n % 4 == 3 ? 41 : 42;
        const ContourCase c = Generated(random, side);
        // A radius of whole 64ths: D, twice it, is the same nose as a float.
        const double radius = std::round((0.2 + 1.4 * unit(random)) * 64) / 64;
        const Result without = RunWith(c, radius, Between::kNothing, c.blocks.size());
        // The judge's distances cost most of the test's time: every fourth contour that runs.
        if (without.error == 0 && ++accepted % 4 == 1)
            ExpectClear({0, 0, {}, without.moves, {}}, Elements(c), radius, "contour " + std::to_string(n));
        for (const Between between :
             {Between::kM00, Between::kM01, Between::kToolChange, Between::kSetPosition, Between::kReference}) {
            const std::size_t after = static_cast<std::size_t>(unit(random) * static_cast<double>(c.blocks.size() - 1));
            const std::string where =
                "contour " + std::to_string(n) + ", " + Name(between) + " after block " + std::to_string(after);
            const Result run = RunWith(c, radius, between, after);
            ExpectSamePath(run, without, where);
            ++runs;
            // A stop reaches the worker once, then the spindle (at most once where the contour was
            // refused, maybe before the stop was read).
            if ((between == Between::kM00 || between == Between::kM01) && run.error != 0) {
                EXPECT_LE(std::count(run.calls.begin(), run.calls.end(), "MFunction"), 1) << where;
            } else if (between == Between::kM00 || between == Between::kM01) {
                const auto stop = std::find(run.calls.begin(), run.calls.end(), "MFunction");
                ASSERT_NE(stop, run.calls.end()) << where;
                EXPECT_EQ(std::count(run.calls.begin(), run.calls.end(), "MFunction"), 1) << where;
                ASSERT_NE(stop + 1, run.calls.end()) << where;
                EXPECT_EQ(*(stop + 1), "Spindle") << where;
            }
        }
    }
    // Most of them run: the comparison covers sent paths, not only refusals.
    EXPECT_GT(accepted, 80);
    EXPECT_EQ(runs, 800);
}

}  // namespace

