// A help run on another thread while a run is under way: it runs on the help calculator and
// leaves the run's state, worker and queue as they were.
#include <gtest/gtest.h>

#include <thread>

#include "tests/calc/calc_rig.h"

namespace {

TEST(CalcHelpRun, HelpRunOnAnotherThreadLeavesTheRunAlone)
{
    std::ostringstream trace, messages;
    CConsoleScriptApp host(std::string(), &trace, &messages);
    CRecordingWorker runWorker;
    CRecordingWorker tester;
    runWorker.tester = &tester;
    runWorker.SetCurrentTool(1, 1);
    TestLatheCalc help(nullptr, false);
    TestLatheCalc calc(&help);
    calc.Init(&host, &runWorker);

    double P[150] = {};
    calc.StartProgram(P, 150, "run.kp", 0);
    const OPCODE g41 = Op(2);
    const CALC_BLOCK comp = Block(41);
    calc.MotionBlock(&g41, &comp);
    const OPCODE move = Op(3);
    const CALC_BLOCK approach = Block(1, {{'X', 10}, {'Z', 2}});
    calc.MotionBlock(&move, &approach);
    ASSERT_EQ(calc.QueueMode(), 41);

    std::thread helper([&] {
        double helpP[150] = {};
        helpP[117] = 100;
        calc.SetWorker(&runWorker);
        calc.StartProgram(helpP, 150, "run.kp", -20);
        const OPCODE r = Op(7);
        const CALC_BLOCK b = Block(1, {{'X', 50}, {'Z', -50}});
        calc.MotionBlock(&r, &b);
        calc.EndProgram(&r);
    });
    helper.join();

    // The run goes on where it was: its worker, its open contour with the held approach.
    EXPECT_EQ(calc.CurrentWorker(), &runWorker);
    EXPECT_EQ(calc.QueueMode(), 41);
    EXPECT_EQ(calc.Queue().Count(), 1u);
    EXPECT_EQ(calc.LastMove().m_rawEnd[CMD_PARAMS::X], 10);
    EXPECT_EQ(help.LastMove().m_rawEnd[CMD_PARAMS::X], 50);
    EXPECT_EQ(tester.LinesStartingWith("LinearMove 1 50.000000").size(), 1u);
    EXPECT_TRUE(runWorker.LinesStartingWith("LinearMove").empty());
    // Nor was the run's worker begun or ended again for the help run (it would reset the run).
    EXPECT_EQ(runWorker.LinesStartingWith("BeginProgram").size(), 1u);
    EXPECT_TRUE(runWorker.LinesStartingWith("EndProgram").empty());

    const OPCODE g40 = Op(4);
    const CALC_BLOCK close = Block(40);
    calc.MotionBlock(&g40, &close);
    calc.EndProgram(&g40);
    EXPECT_EQ(runWorker.LinesStartingWith("LinearMove").size(), 1u);
    EXPECT_EQ(runWorker.Lines().back(), "EndProgram 4");
}

}  // namespace
