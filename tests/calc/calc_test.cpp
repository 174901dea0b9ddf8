// The lathe calculator object: run start and end with the run's worker, letters in diameter and
// radius programming with mirrors and offsets, the work queue's order and its failures, the error
// messages with file and line.
#include <gtest/gtest.h>

#include <stdexcept>

#include "calc/calc_messages.h"
#include "include/xexec.h"
#include "platform/keystate.h"
#include "tests/calc/calc_rig.h"

namespace {

using Lines = std::vector<std::string>;

// A start reads the plane from P115 and the start point from P117 and P119, and changes some of
// the parameters it is given: P115 comes back one higher (17 becomes 18) and P118 is reset to
// INVALID_VALUE. Both cases expect the same three worker calls in the same order.
TEST(LatheCalcRun, StartWritesPlaneAndStartPointAndAsksTheWorker)
{
    // P125 decides how the start X in P117 is read. With P125 at 1 it is a diameter, so 40 becomes
    // 20; with P125 at 0 it is already a radius, stays 40, and XRadius answers 1. Z is the same in
    // both cases.
    struct Case {
        double p125;
        double startX;
    } cases[] = {{1.0, 20.0}, {0.0, 40.0}};
    for (const Case& c : cases) {
        CalcRig rig;
        rig.P[115] = 17;
        rig.P[118] = 3;
        rig.P[117] = 40;
        rig.P[119] = -2;
        rig.P[125] = c.p125;
        rig.calc.StartProgram(rig.P, CalcRig::kParamCount, "prog.kp", 0);
        EXPECT_EQ(rig.P[115], 18.0);
        EXPECT_EQ(rig.P[118], INVALID_VALUE);
        EXPECT_EQ(rig.calc.LastMove().m_rawEnd[CMD_PARAMS::X], c.startX);
        EXPECT_EQ(rig.calc.LastMove().m_end[CMD_PARAMS::Z], -2.0);
        EXPECT_EQ(rig.calc.XRadius(), c.p125 == 0.0 ? 1 : 0);
        // TakeLines hands over the recorded calls and empties the record, which is why the check
        // after End sees the end call alone. The 0 after BeginProgram is the last argument of
        // StartProgram.
        EXPECT_EQ(rig.worker.TakeLines(), (Lines{"SetGCodeParameters", "BeginProgram 0", "GetMachineState"}));
        rig.End(9);
        EXPECT_EQ(rig.worker.TakeLines(), (Lines{"EndProgram 9"}));
    }
}

// The refusal comes as an xexec whose text is the bare message, without the "file(line): " prefix
// that errors raised inside a running program carry.
TEST(LatheCalcRun, StartWithoutAWorkerIsRefused)
{
    TestLatheCalc calc;
    double P[150] = {};
    try {
        calc.StartProgram(P, 150, "prog.kp", 0);
        FAIL() << "no error";
    } catch (const xexec& error) {
        EXPECT_EQ(error.m_code, kMsgNoWorker);
        EXPECT_EQ(error.m_text, CalcMessageText(kMsgNoWorker));
    }
    // Without a worker the forwarding operations answer nothing.
    EXPECT_EQ(calc.GetFunctionInfo(nullptr), nullptr);
    const GCODE_PARAMS params = GCODE_PARAMS::Default();
    EXPECT_EQ(calc.SetGCodeParameters(&params), 0);
}

// A help run reads the machine state on the tester alone: beginning or ending the default worker
// would reset the machine side and tell the host of a program end. The executor ends a help run
// twice (its end record, then once the run is over); neither end reaches the default worker, on a
// calculator of its own or on one that hands help runs to its help calculator.
TEST(LatheCalcRun, HelpRunBeginsAndEndsOnlyTheTester)
{
    for (const bool withHelpCalc : {false, true}) {
        SCOPED_TRACE(withHelpCalc ? "with a help calculator" : "alone");
        std::ostringstream out;
        // Both workers write into one stream, each line prefixed with the worker's name. A single
        // comparison therefore checks the order of calls across the two, and a stray call to the
        // default worker would show up in it.
        CRecordingWorker main(&out, false);
        CRecordingWorker tester(&out, false);
        main.name = "main";
        tester.name = "tester";
        main.tester = &tester;
        TestLatheCalc help(nullptr, false);
        TestLatheCalc calc(withHelpCalc ? &help : nullptr);
        // The worker is looked up on the calculator that actually runs the help program: the help
        // calculator where there is one, otherwise the calculator itself.
        const TestLatheCalc& runner = withHelpCalc ? help : calc;
        calc.Init(nullptr, &main);
        double P[150] = {};
        // The -20 makes this a help run, so the default worker's tester is taken in place of the
        // worker given to Init. The later start with 0 stays with the default worker.
        calc.StartProgram(P, 150, "prog.kp", -20);
        EXPECT_EQ(runner.CurrentWorker(), &tester);
        const OPCODE end = Op(5, OP_END);
        // The first end closes the tester's run and puts the default worker back. The second end,
        // below, finds no help run open and must add nothing to the stream, although the default
        // worker is the current one by then.
        calc.EndProgram(&end);
        EXPECT_EQ(runner.CurrentWorker(), &main);
        const OPCODE afterRun = Op(-1, OP_END, -2);
        calc.EndProgram(&afterRun);
        EXPECT_EQ(out.str(), "tester: SetGCodeParameters\ntester: BeginProgram -20\ntester: GetMachineState\n"
                             "tester: EndProgram 5\n");

        // The next run is the default worker's again, begun and ended as ever.
        const size_t runStart = out.str().size();
        calc.StartProgram(P, 150, "prog.kp", 0);
        calc.EndProgram(&end);
        const std::string run = out.str().substr(runStart);
        // rfind with position 0 matches at the start of the text alone, so this is a prefix test:
        // nothing may come before the two opening calls of the new run.
        EXPECT_EQ(run.rfind("main: SetGCodeParameters\nmain: BeginProgram 0\n", 0), 0u) << run;
        EXPECT_NE(run.find("main: EndProgram 5\n"), std::string::npos) << run;
    }
}

// An exception from the tester leaves the help run without an EndProgram, so the calculator still
// has that run open. Binding a worker afterwards has to drop the tester, or later requests would
// go to a worker whose run is over.
TEST(LatheCalcRun, HelpRunEndedByAWorkerErrorDoesNotCaptureLaterRequests)
{
    CRecordingWorker main;
    CRecordingWorker tester;
    CRecordingWorker other;
    main.tester = &tester;
    // The tester fails on the first straight move, after its three start calls have gone through,
    // so the run breaks off in the middle and not at its start.
    tester.onCall = [](const std::string& line) {
        if (line.rfind("LinearMove", 0) == 0)
            throw std::runtime_error("tester failed");
    };
    TestLatheCalc help(nullptr, false);
    TestLatheCalc calc(&help);
    calc.Init(nullptr, &main);
    double P[150] = {};
    calc.StartProgram(P, 150, "prog.kp", -20);
    const OPCODE r = Op(3);
    const CALC_BLOCK move = Block(1, {{'X', 5}});
    // The executor's help run swallows the error and ends nothing.
    EXPECT_THROW(calc.MotionBlock(&r, &move), std::runtime_error);

    // The next request binds its worker; what it asks reaches that worker, not the old tester.
    calc.SetWorker(&other);
    GCODE_PARAMS params{};
    calc.SetGCodeParameters(&params);
    EXPECT_EQ(other.LinesStartingWith("SetGCodeParameters").size(), 1u);
    EXPECT_EQ(tester.LinesStartingWith("SetGCodeParameters").size(), 1u);  // the help run's own
}

// Changing the worker in the middle of a run would split the begin, the moves and the end between
// two workers. The new one is kept aside and takes over at the next start.
TEST(LatheCalcRun, WorkerBoundDuringARunWaitsForTheNextRun)
{
    CalcRig rig;
    CRecordingWorker other;
    rig.Start();
    rig.calc.SetWorker(&other);
    rig.G(2, 1, {{'X', 5}});
    // Start clears the record, so the one line here is the move, and it went to the worker the run
    // began with.
    EXPECT_EQ(rig.worker.Lines().size(), 1u);
    rig.End(3);
    rig.Start();
    EXPECT_EQ(rig.calc.CurrentWorker(), &other);
}

TEST(LatheCalcLetters, DiameterRadiusMirrorAndBase)
{
    struct Case {
        int xRadius;
        char letter;
        float value;
        int mirror;
        double base;
        double letterValue;  // ReadLetter
        double axisValue;    // ReadAxisLetter
    } cases[] = {
        {0, 'X', 30, 1, 5, 15, -10}, {0, 'X', 30, 0, 5, 15, 20}, {1, 'X', 30, 1, 5, 30, -25},
        {1, 'X', 30, 0, 0, 30, 30},  {0, 'Z', -8, 1, 2, -8, 10}, {0, 'I', 5, 0, 1, 5, 6},
        {0, 'K', 4, 1, 0, 4, -4},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        TestLatheCalc calc;
        calc.SetXRadius(c.xRadius);
        const CALC_BLOCK b = Block(1, {{c.letter, c.value}});
        double out = 99;
        calc.ReadLetter(&out, &b, c.letter);
        EXPECT_EQ(out, c.letterValue) << i;
        calc.ReadAxisLetter(&out, &b, c.letter, c.mirror, c.base);
        EXPECT_EQ(out, c.axisValue) << i;
        float outF = 99;
        calc.ReadLetterF(&outF, &b, c.letter);
        EXPECT_EQ(outF, static_cast<float>(c.letterValue)) << i;
        calc.ReadAxisLetterF(&outF, &b, c.letter, c.mirror, c.base);
        EXPECT_EQ(outF, static_cast<float>(c.axisValue)) << i;
        // A letter that is not given leaves the value alone.
        calc.ReadAxisLetter(&out, &b, 'Y', 1, 7);
        calc.ReadLetterF(&outF, &b, 'Y');
        EXPECT_EQ(out, c.axisValue) << i;
        EXPECT_EQ(outF, static_cast<float>(c.axisValue)) << i;
    }
}

// The run is in diameter programming. X40 is halved to 20 and the offset 1 makes it 21; Z5 is
// mirrored to -5 and the offset -3 makes it -8, so the offset itself is not mirrored. G54 also
// copies the offset into P140 to P142.
TEST(LatheCalcLetters, MovesReadDiameterMirrorAndZeroOffset)
{
    CalcRig rig;
    rig.Start(true);
    rig.worker.zeroOffsets[54] = {1, 0, -3};
    const OPCODE r = Op(2, OP_G_BLOCK, rig.file);
    const CALC_BLOCK g54 = Block(54);
    rig.calc.SpecialFunction(&r, &g54, rig.P, CalcRig::kParamCount);
    EXPECT_EQ(rig.P[140], 1);
    EXPECT_EQ(rig.P[142], -3);
    rig.M(3, 83);  // Z mirrored
    rig.G(4, 1, {{'X', 40}, {'Z', 5}});
    // M83 leaves no call of its own here; it shows in the sign of Z alone. A dash marks an axis
    // the block does not give.
    EXPECT_EQ(rig.worker.TakeLines(),
              (Lines{"QueryZeroOffset 54", "GFunction 54 0.000000 0.000000 0.000000 0.000000 0.000000 1",
                     "SetParameters 150 P140=1.000000 P141=0.000000 P142=-3.000000",
                     "LinearMove 1 21.000000 - -8.000000 - 0.000000 1"}));
}

TEST(LatheCalcQueue, CompensatedContourKeepsProgramOrderAndFullParameterValues)
{
    CalcRig rig;
    rig.OpenContour(41, 1, 30, 5, 10, 5);
    const OPCODE assign = Op(3, OP_EXPRESSION, rig.file);
    // Moves are recorded with six decimals, so the assignment uses eight to show that the queue
    // holds the parameter at full precision and does not round it the way coordinates are printed.
    rig.calc.SetParameter(&assign, 5, 1.23456789);
    rig.M(4, 8);
    rig.G(5, 1, {{'Z', -5}});
    // The contour is held until it is decided: nothing of it is sent before G40.
    EXPECT_EQ(rig.worker.LinesStartingWith("LinearMove").size(), 0u);
    // G40 closes the contour, and with it everything held goes out. The assignment and M8 must
    // come between the two moves they were written between, since a worker acting on them would
    // otherwise do so at the wrong place.
    rig.G(6, 40);
    const Lines lines = rig.worker.TakeLines();
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[0], "GFunction 41 0.000000 0.000000 0.000000 - - 1");
    // G41 travelling towards -Z keeps the tool on the -X side: the approach ends at the offset start.
    EXPECT_EQ(lines[1], "LinearMove 1 9.000000 - 5.000000 - 0.000000 1");
    EXPECT_EQ(lines[2], "SetParameter 3 2 P5 1.23456789");
    EXPECT_EQ(lines[3].rfind("MFunction 8 ", 0), 0u);
    EXPECT_EQ(lines[4], "LinearMove 1 9.000000 - -5.000000 - 0.000000 1");
    EXPECT_EQ(lines[5], "GFunction 40 0.000000 0.000000 0.000000 - - 1");
    EXPECT_EQ(rig.calc.QueueMode(), 0);
}

TEST(LatheCalcQueue, InsertAfterKeyAndUpdateByKey)
{
    CalcRig rig;
    rig.Start();
    CMD_PARAMS move;
    move.Init();
    move.m_function = 1;
    move.m_end[CMD_PARAMS::X] = 1;
    rig.calc.QueueRecord(move, 1);
    move.m_end[CMD_PARAMS::X] = 2;
    rig.calc.QueueRecord(move, 2);
    move.m_function = 8;
    rig.calc.QueueMFunction(move);
    CMD_PARAMS corner = move;
    corner.m_function = 2;
    corner.m_end[CMD_PARAMS::X] = 9;
    rig.calc.InsertAfterKey(corner, 1);
    rig.calc.InsertAfterKey(corner, 77);  // no such key: nothing
    // This copy carries function 8 as well, yet the updated record is still replayed as a straight
    // move with function 1: an update changes the coordinates of a queued call and not its kind.
    CMD_PARAMS moved = move;
    moved.m_start[CMD_PARAMS::X] = 5;
    moved.m_end[CMD_PARAMS::X] = 6;
    moved.m_end[CMD_PARAMS::Z] = 7;
    moved.m_end[CMD_PARAMS::Y] = 8;  // only X and Z are taken over
    rig.calc.UpdateQueued(moved, 2);
    rig.calc.UpdateQueued(moved, 2);  // its key is 0 now: nothing more
    rig.calc.UpdateQueued(moved, 55);
    EXPECT_EQ(rig.calc.Queue().Count(), 4u);
    // At counts records in the order they were added, not in replay order. Index 1 is still the
    // move queued second, although the corner inserted after key 1 is replayed ahead of it.
    EXPECT_EQ(rig.calc.Queue().At(1).m_key, 0);
    EXPECT_EQ(rig.calc.Queue().At(1).m_record.m_start[CMD_PARAMS::X], 5);
    rig.calc.FlushWorkQueue();
    EXPECT_EQ(rig.worker.TakeLines(), (Lines{"LinearMove 1 1.000000 0.000000 0.000000 0.000000 0.000000 1",
                                             "CircularMove 2 9.000000 0.000000 0.000000 0.000000 0.000000 1",
                                             "LinearMove 1 6.000000 0.000000 7.000000 0.000000 0.000000 1",
                                             "MFunction 8 2.000000 0.000000 0.000000 0.000000 0.000000 1"}));
}

// The queue holds a move, M9 and another move. The first move is sent, M9 throws, and both have
// left the queue by then, so a second flush would neither repeat the first move nor try M9 again.
TEST(LatheCalcQueue, WorkerThatThrowsMidReplayLosesNothing)
{
    CalcRig rig;
    rig.Start();
    CMD_PARAMS move;
    move.Init();
    move.m_function = 1;
    rig.calc.QueueRecord(move, 1);
    move.m_function = 9;
    rig.calc.QueueMFunction(move);
    move.m_function = 1;
    rig.calc.QueueRecord(move, 2);
    rig.worker.onCall = [](const std::string& line) {
        if (line.rfind("MFunction", 0) == 0)
            throw std::runtime_error("refused");
    };
    EXPECT_THROW(rig.calc.FlushWorkQueue(), std::runtime_error);
    EXPECT_EQ(rig.worker.LinesStartingWith("LinearMove").size(), 1u);
    EXPECT_EQ(rig.calc.Queue().Count(), 1u);  // the move behind the failing call waits
    EXPECT_EQ(rig.calc.Queue().At(0).m_key, 2);
    rig.worker.onCall = nullptr;
    rig.Start();  // a run start frees it without sending it
    EXPECT_TRUE(rig.calc.Queue().IsEmpty());
    EXPECT_TRUE(rig.worker.LinesStartingWith("LinearMove").empty());
}

// Each of the calculator's errors, reached by the way a program reaches it: its id, its exact text
// after "file(line): ", the worker's run ended first.
TEST(LatheCalcErrors, EveryMessageWithFileAndLine)
{
    struct Case {
        int id;
        int line;
        std::string text;
        // Each program is a plain function pointer, so the lambdas cannot capture anything; all
        // they need has to come through the rig.
        void (*program)(CalcRig&);
    } cases[] = {
        {4501, 2, "Nelze zvolit korekci - nebyl definován průměr nástroje (M6 D... T...).",
         [](CalcRig& rig) {
             rig.Start();
             rig.G(2, 41);
         }},
        {4503, 3, "Korekci nelze začít obloukem.",
         [](CalcRig& rig) {
             // The second argument is the nose radius, not the diameter, as the 0.8 in the
             // messages of the later cases shows. The first case sets no tool at all, which is
             // what makes its G41 fail.
             rig.worker.SetCurrentTool(1, 1);
             rig.Start();
             rig.G(2, 42);
             rig.G(3, 2, {{'X', 10}, {'Z', -10}, {'R', 10}});
         }},
        {4505, 2,
         "Špatně zadaný střed kruhové interpolace XZ\nPočátek X = 0 Z = 0 | Konec X = 20 Z = -10\n"
         "Delta (22.3607) > 2*R (10)",
         [](CalcRig& rig) {
             rig.Start();
             // The chord from X0 Z0 to X20 Z-10 is the root of 400 + 100, or 22.3607. An arc of
             // radius 5 spans at most its diameter of 10, so no centre exists.
             rig.G(2, 2, {{'X', 20}, {'Z', -10}, {'R', 5}});
         }},
        {4508, 2,
         "Špatně zadaný střed kruhové interpolace XZ\nPočátek X = 0 Z = 0\nStřed CX = 0 CZ = -5\n"
         "Konec X = 0 Z = -10.02\nR1 = 5.02  !=  R2 = 5\n(Absolutní souřadnice mm)",
         [](CalcRig& rig) {
             rig.Start();
             // K-5 puts the centre at Z-5. The start is 5 away from it and the end at Z-10.02 is
             // 5.02 away; that difference of 0.02 is enough for a refusal.
             rig.G(2, 3, {{'Z', -10.02f}, {'K', -5}});
         }},
        {4510, 4,
         "Korekce: Špatně zadaný nástroj nebo kontura.\nOblouk má menší poloměr než nástroj.\n"
         "Poloměr nástroje 0.8, poloměr oblouku 0.5.",
         [](CalcRig& rig) {
             rig.worker.SetCurrentTool(1, 0.8);
             rig.Start(false, 10, 5);
             rig.G(2, 41);
             rig.G(3, 1, {{'X', 10}, {'Z', 0}});
             rig.G(4, 3, {{'X', 10}, {'Z', -1}, {'R', 0.5f}});
         }},
        {4511, 6,
         "Korekce: nástroj s poloměrem 0.8 se do kontury nevejde, dráha by zasáhla do obrobku.\n"
         "Prvek na řádku 6 je pro nástroj krátký: dráha by běžela proti jeho směru.",
         [](CalcRig& rig) {
             rig.worker.SetCurrentTool(1, 0.8);
             rig.Start(false, 20, 5);
             rig.G(2, 42);
             rig.G(3, 1, {{'X', 15}, {'Z', 0}});
             rig.G(4, 1, {{'Z', -5}});
             rig.G(5, 1, {{'X', 13}});
             rig.G(6, 1, {{'Z', -5.5f}});
             rig.G(7, 1, {{'X', 18}});
             // The contour is decided whole where it ends.
             rig.End(8);
         }},
        {5002, 3, "Kompilace zrušena uživatelem.",
         [](CalcRig& rig) {
             rig.host.SetDebugMode(true);
             rig.host.SetVerbose(true);
             rig.program = testing::TempDir() + "cancelled.kp";
             rig.Start();
             rig.calc.PollNow();
             platform::SetKeyDown(platform::Key::Escape, true);
             rig.G(3, 1, {{'X', 5}});
         }},
        {5003, 4, "Korekce G41/G42 není dovolena. Použijte G40 před voláním funkce.",
         [](CalcRig& rig) {
             rig.worker.SetCurrentTool(1, 1);
             rig.Start();
             rig.G(2, 41);
             const OPCODE r = Op(4, OP_G_BLOCK, rig.file);
             const CALC_BLOCK b = Block(60);
             rig.calc.SpecialFunction(&r, &b, rig.P, CalcRig::kParamCount);
         }},
        {5005, 6, "Chybí stoupání závitu K.",
         [](CalcRig& rig) {
             rig.Start();
             rig.G(6, 33, {{'Z', -20}});
         }},
    };
    for (const Case& c : cases) {
        CalcRig rig;
        try {
            c.program(rig);
            ADD_FAILURE() << c.id << ": no error";
        } catch (const xexec& error) {
            EXPECT_EQ(error.m_code, c.id);
            EXPECT_EQ(error.m_text, "prog.kp(" + std::to_string(c.line) + "): " + c.text);
            EXPECT_EQ(error.m_line, c.line);
            EXPECT_EQ(error.m_fileIndex, rig.file);
            // back() on an empty vector is undefined, so this check has to stop the test before
            // the next line reads the last call.
            ASSERT_FALSE(rig.worker.Lines().empty()) << c.id;
            EXPECT_EQ(rig.worker.Lines().back(), "EndProgram " + std::to_string(c.line)) << c.id;
        }
        // The key state lives outside the rig, so a new rig does not reset it. Without this the
        // Escape of the cancelled case would still be down in the cases after it.
        platform::ReleaseAllKeys();
    }
}

TEST(LatheCalcErrors, QueuedCallsReachTheWorkerBeforeTheRunEnds)
{
    CalcRig rig;
    rig.worker.SetCurrentTool(1, 1);
    rig.Start();
    rig.G(1, 41);
    rig.G(2, 1, {{'X', 10}});
    rig.M(3, 8);
    rig.G(4, 1, {{'Z', -5}});
    // The thread is part of the held contour like the straight moves, so it also waits and keeps
    // its place behind them.
    rig.G(5, 33, {{'Z', -10}, {'K', 1.5f}});
    // Whatever has already been sent is dropped here, so the five calls checked below are the held
    // ones and the end of the run.
    rig.worker.TakeLines();
    const OPCODE r = Op(6, OP_G_BLOCK, rig.file);
    const CALC_BLOCK b = Block(60);
    // Function 60 is refused while G41 is on. The error path first sends the held contour and then
    // ends the run; the other way round, the worker would get moves after its EndProgram.
    EXPECT_THROW(rig.calc.SpecialFunction(&r, &b, rig.P, CalcRig::kParamCount), xexec);
    // The whole contour was held; the error sends it, decided, in program order.
    const Lines lines = rig.worker.TakeLines();
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0].rfind("LinearMove 1 ", 0), 0u);
    EXPECT_EQ(lines[1].rfind("MFunction 8", 0), 0u);
    EXPECT_EQ(lines[2].rfind("LinearMove 1 ", 0), 0u);
    EXPECT_EQ(lines[3].rfind("ThreadMove 33 ", 0), 0u);
    // The run is ended with the line of the refused block, 6, and not with that of the last move
    // sent.
    EXPECT_EQ(lines[4], "EndProgram 6");
}

}  // namespace
