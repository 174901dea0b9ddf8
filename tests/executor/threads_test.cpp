// Runs stopped and broken from another thread, and help requests answered while a run goes on:
// the run and help instances share nothing but the calculator interface they are given.
#include <functional>
#include <thread>

#include "tests/executor/executor_fixture.h"
#include "tests/support/wait_until.h"

namespace {

using W = TestWord;

// Waits until the calculator has heard at least `calls` calls, so that a request from this thread
// reaches a run in progress (the run is endless until stopped; the bound only guards a hang).
void WaitForCalls(const CRecordingCalc& calc, long calls)
{
    EXPECT_TRUE(testsupport::WaitUntil([&] { return calc.Calls() >= calls; }, [] { std::this_thread::yield(); }));
}

// WHILE 1: P1 = P1 + 1, PUSH, P2 = P1, POP, and an ERROR when the POP did not restore what this
// run pushed; END (endless).
void EndlessLoop(ProgramBuilder& p, int firstLine)
{
    const int head = p.If(firstLine, "1");
    p.Assign(firstLine + 1, 1, "P1=P1+1");
    p.Push(firstLine + 2);
    p.Assign(firstLine + 3, 2, "P2=P1");
    p.Pop(firstLine + 4);
    const int check = p.If(firstLine + 5, "P2!=0||P1<1");
    p.Error(firstLine + 6, "\"disturbed\"");
    p.SetLink(check, p.Jump(firstLine + 7, head));
    p.SetLink(head, p.End(firstLine + 8));
}

// Runs the program on a thread of its own until stop, called from this thread once the run is
// under way, ends it; true when it ended by xbreak {0, 0}, as the operator's stop ends a run.
bool EndsByTheStop(CExecute& exec, CompiledProgram& program, const CRecordingCalc& calc,
                   const std::function<void()>& stop)
{
    bool stopped = false;
    std::thread run([&] {
        try {
            exec.Execute(&program, 0, 0, nullptr, 0);
        } catch (const xbreak& end) {
            stopped = end.m_first == 0 && end.m_second == 0;
        } catch (const xexec& error) {
            ADD_FAILURE() << error.m_text;
        }
    });
    WaitForCalls(calc, 5000);
    stop();
    run.join();
    return stopped;
}

}  // namespace

TEST_F(ExecutorTest, StopFromAnotherThreadEndsTheRunMidway)
{
    CRecordingCalc quiet(nullptr, false);
    exec->Init(&host, &quiet);
    EndlessLoop(program, 1);
    EXPECT_TRUE(EndsByTheStop(*exec, program.Program(), quiet, [&] { quiet.Break(); }));
    EXPECT_GT(P(1), 0);
}

// The operator's stop of a program that never waits on the worker, where a stop is otherwise taken:
// a loop of assignments ends at its next record by xbreak {0, 0}; a stop that no run took is
// forgotten when the next run starts, which runs to its end.
TEST_F(ExecutorTest, AStopRequestEndsALoopThatNeverWaitsAndTheNextRunStartsAfresh)
{
    CRecordingCalc quiet(nullptr, false);
    exec->Init(&host, &quiet);
    EndlessLoop(program, 1);
    EXPECT_TRUE(EndsByTheStop(*exec, program.Program(), quiet, [&] { exec->RequestStop(); }));
    EXPECT_GT(P(1), 0);

    // Asked while no run goes on: the next run is not ended by it.
    ProgramBuilder once(FileIndex());
    once.Assign(1, 3, "P3=7");
    once.End(2);
    exec->RequestStop();
    exec->Init(&host, &calc);
    exec->RequestStop();  // Init clears a break; a stop asked after it is still before the run
    EXPECT_NO_THROW(exec->Execute(&once.Program(), 0, 0, nullptr, 0));
    EXPECT_EQ(P(3), 7);

    // The same for a start through the outside controller's interface.
    exec->ResetCNC(0, nullptr);
    exec->RequestStop();
    EXPECT_NO_THROW(exec->StartCNC(&once.Program(), 0));
}

TEST_F(ExecutorTest, BreakExecuteEndsAHelpRunMidwayAndThePageIsStillGiven)
{
    CRecordingCalc quiet(nullptr, false);
    EndlessLoop(program, 1);
    program.G(20, 1, {W::Const('X', 5)});

    const char* page = nullptr;
    double letters[26];
    double params[CExecute::kParamCount] = {};
    std::thread help([&] {
        exec->Init(&host, &quiet);
        page = exec->GetHTMLHelp(FileIndex(), 19, &program.Program(), letters, 26, params, CExecute::kParamCount);
    });
    WaitForCalls(quiet, 5000);
    exec->RequestBreak();
    help.join();
    ASSERT_NE(page, nullptr);
    EXPECT_STREQ(page, "G01.htm");
    EXPECT_EQ(letters['X' - 'A'], 5);
}

TEST_F(ExecutorTest, HelpRequestsAreAnsweredWhileARunGoesOn)
{
    CRecordingCalc runCalc(nullptr, false);
    exec->Init(&host, &runCalc);
    EndlessLoop(program, 1);

    // The help program: PUSH/POP around a library cycle, then blocks on lines 5 to 7.
    ProgramBuilder helpProgram(FileIndex());
    helpProgram.Assign(1, 5, "P5=2");
    helpProgram.Push(2);
    helpProgram.Store(2);
    helpProgram.LibG(2, 81, {W::Expr('R', "P5*3")});
    helpProgram.Pop(2);
    helpProgram.Assign(3, 6, "P6=P5+1");
    helpProgram.G(5, 0, {W::Expr('X', "P6")});
    helpProgram.M(6, 8);
    helpProgram.G(7, 2, {W::Const('Z', 1)});
    helpProgram.End(8);

    bool stopped = false;
    std::thread run([&] {
        try {
            exec->Execute(&program.Program(), 0, 0, nullptr, 0);
        } catch (const xbreak&) {
            stopped = true;
        } catch (const xexec& error) {
            ADD_FAILURE() << error.m_text;
        }
    });
    WaitForCalls(runCalc, 1000);

    auto help = std::make_unique<CExecute>();
    CRecordingCalc helpCalc;
    struct Ask {
        int line;
        const char* page;
        char letter;
        double value;
    } asks[] = {{1, "G81.htm", 'R', 6}, {4, "G00.htm", 'X', 3}, {5, "M08.htm", 'M', 8}, {6, "G02.htm", 'Z', 1}};
    for (int round = 0; round < 20; ++round) {
        for (const Ask& ask : asks) {
            double letters[26];
            double params[CExecute::kParamCount] = {};
            help->Init(&host, &helpCalc);
            const char* page = help->GetHTMLHelp(FileIndex(), ask.line, &helpProgram.Program(), letters, 26, params,
                                                 CExecute::kParamCount);
            ASSERT_NE(page, nullptr) << "line " << ask.line;
            EXPECT_STREQ(page, ask.page);
            EXPECT_EQ(letters[ask.letter - 'A'], ask.value) << ask.page;
            EXPECT_EQ(help->GetSnapshotCount(), 0);
            helpCalc.TakeLines();
        }
    }
    runCalc.Break();
    run.join();
    EXPECT_TRUE(stopped) << "the run's PUSH store was not disturbed by the help runs";
}
