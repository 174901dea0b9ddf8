// Compiling and running through the tool chain: results, the last error and break, the host's
// reports, the busy state, machine runs and help requests, with recording plug-ins.
#include <chrono>
#include <thread>

#include "include/CVirtualWorker.h"
#include "tests/support/wait_until.h"
#include "tests/toolchain/toolchain_fixture.h"

namespace {

// Puts a loaded tool chain through compiles, runs, machine starts and help requests, and checks
// each from several sides: the call's result, the error or break the chain keeps, the host's
// collected reports and the calls the plug-ins recorded. A test first picks the plug-ins'
// behaviour with FakeSet, then calls the chain, then reads these back. The parameterised suites do
// this over a table of failures, one for compiling and one for running. Runs started on the run
// thread return at once, so their outcome may be read only after WaitIdle, and a run told to wait
// has to be stopped first.
class CompileRun : public ToolChainTest {
protected:
    void SetUp() override
    {
        ToolChainTest::SetUp();
        WriteIni(Line("tc_driver", CLSID_DRIVER), FakeChain(0, ".KP"));
        LoadAll(chain);
        // Loading leaves records of its own; dropping them here lets a test's checks, above all
        // those that expect no record, see only what its own calls caused.
        FakeClear();
    }
    void TearDown() override
    {
        // Joined before the base fixture tears down, so that no run is still using the chain by
        // then.
        chain.JoinRunThread();
        ToolChainTest::TearDown();
    }
    // Not busy does not yet mean joined, hence both steps. A timeout fails the test and returns
    // from this helper before the join.
    void WaitIdle()
    {
        ASSERT_TRUE(testsupport::WaitUntil([&] { return !chain.IsBusy(); }));
        chain.JoinRunThread();
    }

    CToolChain chain;
};

// One way for the compiler to fail and what must follow. The result is 0 for a good compile, 1 for
// a compile error, 2 for a break and -1 for the other failures.
struct CompileCase {
    const char* failure;  // compile.throw
    int result;
    int reportedErrors;
    bool errorKept;
    bool breakKept;
};

class CompileResult : public CompileRun, public ::testing::WithParamInterface<CompileCase> {};

TEST_P(CompileResult, EndsInItsResultAndReports)
{
    FakeSet("compile.throw", GetParam().failure);
    EXPECT_EQ(chain.Compile("G1 X1", 5, 1, "prog.kp"), GetParam().result);
    EXPECT_EQ(host.Errors().size(), static_cast<size_t>(GetParam().reportedErrors));
    xexec error;
    EXPECT_EQ(chain.GetLastError(&error), GetParam().errorKept);
    int32_t words[2] = {};
    EXPECT_EQ(chain.GetLastBreak(words), GetParam().breakKept);
    // The flush is expected for each non-zero result, so a break (2) counts as failed too; binding
    // the worker to the host again is expected for 0 alone.
    EXPECT_EQ(Recorded("compiler.Flush"), GetParam().result != 0) << "a failed compile flushes";
    EXPECT_EQ(Recorded("a.worker.SetHost host mode=0"), GetParam().result == 0) << "a good compile binds again";
    EXPECT_FALSE(chain.IsBusy());
}

// Only "xexec" is counted among the host's errors. The three -1 rows report none there yet keep a
// last error, while "xbreak" keeps a break and no error.
INSTANTIATE_TEST_SUITE_P(Failures, CompileResult,
                         ::testing::Values(CompileCase{"", 0, 0, false, false}, CompileCase{"xexec", 1, 1, true, false},
                                           CompileCase{"xbreak", 2, 0, false, true},
                                           CompileCase{"fault", -1, 0, true, false},
                                           CompileCase{"memory", -1, 0, true, false},
                                           CompileCase{"other", -1, 0, true, false}));

TEST_F(CompileRun, CompileErrorReachesTheHostWithItsRecord)
{
    FakeSet("compile.throw", "xexec");
    // Taken before the compile: the chain has to arrive at the same index for the same name.
    const int file = host.FileToIndex("prog.kp");
    EXPECT_EQ(chain.Compile("G1", 2, 1, "prog.kp"), 1);
    ASSERT_EQ(host.errorRecords.size(), 1u);
    EXPECT_EQ(host.errorRecords[0].code, 3001);
    EXPECT_EQ(host.errorRecords[0].extent, 0);
    EXPECT_EQ(host.errorRecords[0].position, 7);
    EXPECT_EQ(host.errorRecords[0].fileIndex, file);
    EXPECT_EQ(host.errors[0].text, "prog.kp(7): chyba");
}

TEST_F(CompileRun, OutOfMemoryIsTracedWithItsText)
{
    FakeSet("compile.throw", "memory");
    EXPECT_EQ(chain.Compile("G1", 2, 1, "prog.kp"), -1);
    const std::vector<HostLine> lines = host.TracesOf(2024);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text, "!!! Nedostatek paměti !!!");
    EXPECT_EQ(lines[0].flags, 0x100);
    xexec error;
    ASSERT_TRUE(chain.GetLastError(&error));
    EXPECT_EQ(error.m_code, 2024);
}

// With null text and length 0 the chain reads the file itself and counts its line ends: the sample
// has two and an unended M30, so lines=2.
TEST_F(CompileRun, FileIsReadFromDiskWhenNoTextIsGiven)
{
    const std::string path = m_folder.Write("prog.kp", "G1 X1\r\nG1 Z2\nM30");
    EXPECT_EQ(chain.Compile(nullptr, 0, 0, path.c_str()), 0);
    EXPECT_TRUE(
        Recorded("compiler.Compile G1 X1\r\nG1 Z2\nM30 lines=2 file=" + std::to_string(host.FileToIndex(path))));

    FakeClear();
    // The result is still 0 and the worker is bound again, just as after a good compile.
    EXPECT_EQ(chain.Compile(nullptr, 5, 0, path.c_str()), 0) << "a length without text compiles nothing";
    EXPECT_TRUE(RecordsOf({"compiler.Compile"}).empty());
    EXPECT_TRUE(Recorded("a.worker.SetHost host mode=0"));
}

TEST_F(CompileRun, MissingFileIsACompileError)
{
    const std::string path = (m_folder.path() / "missing.kp").string();
    EXPECT_EQ(chain.Compile(nullptr, 0, 0, path.c_str()), 1);
    ASSERT_EQ(host.Errors().size(), 1u);
    EXPECT_EQ(host.Errors()[0].text.rfind(path + "(0): Soubor nelze přečíst: ", 0), 0u);
    xexec error;
    EXPECT_TRUE(chain.GetLastError(&error));
    EXPECT_TRUE(RecordsOf({"compiler.Compile"}).empty());
}

// One way for a run to fail and what must follow. A break ends like a good run for the host, with
// an end of run and no worker stop, but EndProgram is recorded as for the errors.
struct RunCase {
    const char* failure;  // run.throw
    int result;
    int endsOfRun;
    int errorCode;  // reported and kept; 0: none
    bool workerStopped;
};

class RunResult : public CompileRun, public ::testing::WithParamInterface<RunCase> {};

TEST_P(RunResult, EndsInItsResultAndTellsTheHost)
{
    FakeSet("run.throw", GetParam().failure);
    EXPECT_EQ(chain.DoExecute(0, false, 0, nullptr, 0), GetParam().result);
    EXPECT_EQ(host.EndsOfRun(), GetParam().endsOfRun);
    xexec error;
    const bool kept = chain.GetLastError(&error);
    EXPECT_EQ(kept, GetParam().errorCode != 0);
    if (GetParam().errorCode != 0) {
        // Asserted, not expected, because the next line indexes the first record.
        ASSERT_EQ(host.errorRecords.size(), 1u);
        EXPECT_EQ(host.errorRecords[0].code, GetParam().errorCode);
        EXPECT_EQ(error.m_code, GetParam().errorCode);
    } else {
        EXPECT_TRUE(host.Errors().empty());
    }
    EXPECT_EQ(Recorded("a.worker.Stop"), GetParam().workerStopped);
    EXPECT_EQ(Recorded("a.worker.EndProgram 0 -2"), GetParam().result != 0);
}

INSTANTIATE_TEST_SUITE_P(Failures, RunResult,
                         ::testing::Values(RunCase{"", 0, 1, 0, false}, RunCase{"xexec", 1, 0, 4005, true},
                                           RunCase{"error", 1, 0, -1, true}, RunCase{"xbreak", 2, 1, 0, false},
                                           RunCase{"fault", -1, 0, 2024, true}, RunCase{"memory", -1, 0, 2024, true}));

TEST_F(CompileRun, ErrorRecordOfARunCarriesLineAndFile)
{
    FakeSet("run.throw", "xexec");
    EXPECT_EQ(chain.Run(0, 0), 1);
    ASSERT_EQ(host.errorRecords.size(), 1u);
    EXPECT_EQ(host.errorRecords[0].position, 3);
    EXPECT_EQ(host.errorRecords[0].fileIndex, 1);
    // Filled with 9 so that the zero below proves that GetLastBreak writes its output even when it
    // returns false.
    int32_t words[2] = {9, 9};
    EXPECT_FALSE(chain.GetLastBreak(words));
    EXPECT_EQ(words[0], 0) << "a run clears the last break";
}

TEST_F(CompileRun, RunParametersAreCopiedUpTo150)
{
    double params[200];
    for (int i = 0; i < 200; ++i)
        params[i] = i + 1;
    EXPECT_EQ(chain.DoExecute(0, false, 0, params, 200), 0);
    // Values are index plus one, so the last one copied, at index 149, is 150; the remaining 50
    // are dropped.
    EXPECT_EQ(chain.RunParameters()[149], 150.0);
    EXPECT_TRUE(Recorded("executor.Execute size=0 line=0 mode=0 P0=1 count=150"));

    // A negative count still copies, as the new first value shows, unlike the count of 0 below.
    params[0] = 77;
    EXPECT_EQ(chain.DoExecute(0, false, 0, params, -1), 0);
    EXPECT_EQ(chain.RunParameters()[0], 77.0);
    params[0] = 5;
    EXPECT_EQ(chain.DoExecute(0, false, 0, params, 0), 0);
    EXPECT_EQ(chain.RunParameters()[0], 77.0) << "count 0 keeps the previous run's values";
}

TEST_F(CompileRun, CompileWhileARunIsUnderWayIsRefused)
{
    // Holds the run until it is stopped; otherwise it could end before the calls below and they
    // would not be refused.
    FakeSet("run.wait", "1");
    ASSERT_EQ(chain.DoExecute(0, true, 0, nullptr, 0), 0);
    EXPECT_TRUE(chain.IsBusy()) << "busy from before the thread starts";
    EXPECT_EQ(chain.Compile("G1", 2, 1, "prog.kp"), -1);
    xexec error;
    // A refusal is told by the return value alone and leaves no last error.
    EXPECT_FALSE(chain.GetLastError(&error));
    EXPECT_EQ(chain.DoExecute(0, true, 0, nullptr, 0), -1);
    EXPECT_EQ(chain.CompileAndExecuteAll("G1", 2, 1, "__exec__", true), -1);
    EXPECT_EQ(chain.CompileFromFile("prog.kp"), 1);
    EXPECT_FALSE(chain.ActivateExt(".KP", 1)) << "the chain never changes under a run";
    chain.StopCNC();
    WaitIdle();
    EXPECT_TRUE(Recorded("calc.Break"));
    // Non-zero at the start, so the zero expected below must have been written by the call.
    int32_t words[2] = {1, 1};
    EXPECT_TRUE(chain.GetLastBreak(words));
    EXPECT_EQ(words[0], 0);
}

TEST_F(CompileRun, CompileAndExecuteAllInAThreadRunsTheStatement)
{
    ASSERT_EQ(chain.CompileAndExecuteAll("P1 = 2", 6, 1, "__exec__", true), 0);
    WaitIdle();
    EXPECT_TRUE(Recorded("compiler.Compile P1 = 2 lines=1 file=-4"));
    EXPECT_EQ(RecordsOf({"executor.Execute"}).size(), 1u);
    EXPECT_EQ(host.EndsOfRun(), 1);

    FakeSet("compile.throw", "xexec");
    // Returns 0 although the compile will fail: in a thread the result tells only that the work
    // was started.
    ASSERT_EQ(chain.CompileAndExecuteAll("P1 = 2", 6, 1, "__exec__", true), 0);
    WaitIdle();
    // Records were not cleared in between, so the one found is the first statement's run.
    EXPECT_EQ(RecordsOf({"executor.Execute"}).size(), 1u) << "no run after a failed compile";
}

TEST_F(CompileRun, CompileFromFileRunsOnTheRunThread)
{
    const std::string path = m_folder.Write("part.kp", "G0 X1\n");
    ASSERT_EQ(chain.CompileFromFile(path.c_str()), 0);
    WaitIdle();
    EXPECT_TRUE(Recorded("compiler.Compile G0 X1\n lines=1 file=" + std::to_string(host.FileToIndex(path))));
}

TEST_F(CompileRun, MachineRunsStartByMode)
{
    // This mode never reaches the executor, yet the host is still told of an end of run.
    ASSERT_EQ(chain.StartCNC(-20), 0);
    WaitIdle();
    EXPECT_TRUE(RecordsOf({"executor.StartCNC"}).empty());
    EXPECT_EQ(host.EndsOfRun(), 1);

    ASSERT_EQ(chain.StartCNC(1), 0);
    WaitIdle();
    EXPECT_EQ(RecordsOf({"executor.StartCNC", "a.worker.AfterStartCNC"}),
              (std::vector<std::string>{"executor.StartCNC mode=1", "a.worker.AfterStartCNC"}));

    FakeSet("run.wait", "1");
    ASSERT_EQ(chain.StartCNC(0), 0);
    EXPECT_EQ(chain.StartCNC(10), 9) << "while running, the worker answers";
    // Nothing else stops the held run: the reset has to end it, or WaitIdle would time out.
    EXPECT_EQ(chain.ResetCNC(0, nullptr), 0);
    WaitIdle();
    EXPECT_TRUE(Recorded("a.worker.Stop"));
}

TEST_F(CompileRun, ResetAndGCodeParametersReachTheExecutor)
{
    const double values[2] = {1, 2};
    EXPECT_EQ(chain.ResetCNC(2, values), 3);
    // The order matters: the worker is stopped before the executor resets.
    EXPECT_EQ(RecordsOf({"a.worker.Stop", "executor.ResetCNC"}),
              (std::vector<std::string>{"a.worker.Stop", "executor.ResetCNC 2"}));
    GCODE_PARAMS block{};
    EXPECT_EQ(chain.SetGCodeParameters(&block), 7);
}

TEST_F(CompileRun, HelpRequestsGoThroughTheHelpCompilerAndExecutor)
{
    EXPECT_STREQ(chain.GetToolTip("G1 X5", 3, ".KP"), "tip of the block");
    EXPECT_EQ(
        RecordsOf({"calc.SetWorker", "compiler.CompileForHelp", "executor.GetToolTip"}),
        (std::vector<std::string>{"calc.SetWorker worker", "compiler.CompileForHelp file=0 G1 X5 lines=1 cursor=3",
                                  "executor.GetToolTip calc"}));
    double letters[26] = {};
    double params[150] = {};
    EXPECT_STREQ(chain.GetHTMLHelp(2, "G1\nG2", 5, 2, 4, ".KP", letters, 26, params, 150), "G01.htm");
    // Lines count from 0 here: position 4 in the text lies on its second line, hence line=1.
    EXPECT_TRUE(Recorded("executor.GetHTMLHelp file=2 line=1 letters=26 params=150"));
    EXPECT_EQ(chain.GetToolTip("G1", 1, ".kp"), nullptr) << "the caller gives the extension in capitals";
    FakeSet("help.throw", "xexec");
    // An error thrown while answering help does not reach the caller; it becomes a null answer.
    EXPECT_EQ(chain.GetToolTip("G1", 1, ".KP"), nullptr);
    chain.BreakHelp();
    EXPECT_TRUE(Recorded("compiler.BreakCompile"));
    EXPECT_TRUE(Recorded("executor.BreakExecute"));
}

TEST_F(CompileRun, NeedCompileAsksTheCompilerOnlyWhenIdle)
{
    // The compiler is made to answer 0, so the 1 expected during the run can only be the chain's
    // own answer.
    FakeSet("compile.need", "0");
    EXPECT_EQ(chain.NeedCompile("prog.kp"), 0);
    EXPECT_TRUE(Recorded("compiler.NeedCompile " + std::to_string(host.FileToIndex("prog.kp"))));
    FakeSet("run.wait", "1");
    ASSERT_EQ(chain.DoExecute(0, true, 0, nullptr, 0), 0);
    EXPECT_EQ(chain.NeedCompile("prog.kp"), 1);
    // Ends the held run, without which WaitIdle would time out.
    chain.ActiveChainWorker()->Break();
    WaitIdle();
}

}  // namespace
