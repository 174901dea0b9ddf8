// Starting runs: the editor's Execute, the outside controller's StartCNC, ResetCNC and the G-code
// parameter block; progress, the end report and the run loop's stop position and break.
#include <clocale>
#include <cstring>

#include "executor/executor_messages.h"
#include "tests/executor/executor_fixture.h"

namespace {

using Lines = std::vector<std::string>;
using W = TestWord;

}  // namespace

TEST_F(ExecutorTest, StartLineStartsAtTheFirstRecordOfThatLineInTheMainFile)
{
    program.Assign(1, 1, "P1=1");
    program.SetFileIndex(FileIndex() + 1000);
    program.Assign(3, 3, "P3=1");  // a record of another file with a later line
    program.SetFileIndex(FileIndex());
    program.Assign(5, 2, "P2=1");
    program.Assign(6, 4, "P4=1");
    program.End(7);

    exec->Execute(&program.Program(), 4, 0, nullptr, 0);
    EXPECT_EQ(P(1), 0);
    EXPECT_EQ(P(3), 0);
    EXPECT_EQ(P(2), 1);
    EXPECT_EQ(P(4), 1);

    exec->Init(&host, &calc);
    exec->Execute(&program.Program(), 99, 0, nullptr, 0);
    EXPECT_EQ(P(1), 1) << "a start line behind the program leaves the start at record 0";
}

TEST_F(ExecutorTest, ExecuteCopiesAtMost150ParametersAndKeepsThemWithoutAny)
{
    // Each parameter's value is its own number, so a shifted copy would show as well as a short
    // one. P149 is the last parameter there is, and the 50 values beyond it have no place to go.
    program.End(1);
    std::vector<double> params(200);
    for (int i = 0; i < 200; ++i)
        params[i] = i;
    exec->Execute(&program.Program(), 0, 0, params.data(), 200);
    EXPECT_EQ(P(149), 149);
    EXPECT_EQ(P(42), 42);

    // A null array means keep what is there, not clear it.
    exec->Execute(&program.Program(), 0, 0, nullptr, 0);
    EXPECT_EQ(P(42), 42);
}

TEST_F(ExecutorTest, ExecuteStartsTheCalculatorAndTakesTheModalStateFromItsParameters)
{
    // The keys are parameter numbers, written as the calculator starts: 117 to 119 and 123 become
    // the four positions and 124 the feed. The plane comes from 115 and is rounded, since 18.6
    // gives 19 where cutting off the decimals would give 18.
    calc.startWrites = {{115, 18.6}, {117, 40}, {118, 3}, {119, -7}, {123, 90}, {124, 250}};
    program.End(1);
    const Lines lines = Run(10);
    // Run mode 10 reaches the calculator as 20.
    EXPECT_EQ(lines.front(), "StartProgram " + SourceName() + " 20");
    const CExecute::ModalState state = exec->GetModalState();
    EXPECT_EQ(state.plane, 19);
    EXPECT_EQ(state.pos[0], 40);
    EXPECT_EQ(state.pos[1], 3);
    EXPECT_EQ(state.pos[2], -7);
    EXPECT_EQ(state.pos[3], 90);
    EXPECT_EQ(state.lastFeed, 250);
    EXPECT_EQ(state.compensation, 40);
    EXPECT_EQ(state.feedPerMinute, 1);
}

TEST_F(ExecutorTest, NonZeroModeAnnouncesTheTestRunAndReportsProgress)
{
    program.Assign(1, 1, "P1=1");
    program.End(2);

    Run(20);
    const std::string shown = messages.str();
    EXPECT_NE(shown.find(ExecutorMessageText(kMsgTestRunning)), std::string::npos) << shown;

    // Empties the captured text, so that the second check sees only what the run in mode 0 wrote.
    messages.str("");
    exec->Init(&host, &calc);
    Run(0);
    EXPECT_EQ(messages.str().find(ExecutorMessageText(kMsgTestRunning)), std::string::npos);
}

TEST_F(ExecutorTest, EndReportGoesToTheTraceInDebugMode)
{
    // Two assignments and the end record make the 3 instructions. The times differ from run to
    // run, so only the text around them is compared.
    program.Assign(1, 1, "P1=1");
    program.Assign(2, 1, "P1=2");
    program.End(3);
    host.SetDebugMode(true);

    Run();
    const std::string trace = traces.str();
    EXPECT_NE(trace.find("Konec programu. 3 instrukcí, "), std::string::npos) << trace;
    EXPECT_NE(trace.find(" ms (průměrný čas pro jednu instrukci "), std::string::npos) << trace;
}

TEST_F(ExecutorTest, OneRecordProgramWritesNoEndReport)
{
    // The end record is the whole program here, and that alone is not worth a report even in debug
    // mode.
    program.End(1);
    host.SetDebugMode(true);
    Run();
    EXPECT_EQ(traces.str().find("Konec programu"), std::string::npos);
}

TEST_F(ExecutorTest, EmptyAndNullProgramsAreRefusedWithoutACalculatorCall)
{
    // An empty program and a null one differ only in StartCNC, which answers 0 for the empty one
    // and -1 for null. Execute returns nothing, so its refusal shows in the empty call list.
    ProgramBuilder empty(FileIndex());
    exec->Execute(&empty.Program(), 0, 0, nullptr, 0);
    exec->Execute(nullptr, 0, 0, nullptr, 0);
    EXPECT_EQ(exec->StartCNC(nullptr, 0), -1);
    EXPECT_EQ(exec->StartCNC(&empty.Program(), 0), 0);
    EXPECT_EQ(exec->GetToolTip(nullptr, &calc), nullptr);
    double letters[26];
    double params[150] = {};
    EXPECT_EQ(exec->GetHTMLHelp(FileIndex(), 0, nullptr, letters, 26, params, 150), nullptr);
    EXPECT_TRUE(calc.Lines().empty());

    // An executor on which Init was never called has no calculator. Even a valid program must not
    // run then, and Execute has to return quietly.
    CExecute unbound;
    program.End(1);
    EXPECT_EQ(unbound.StartCNC(&program.Program(), 0), -1) << "no calculator bound";
    unbound.Execute(&program.Program(), 0, 0, nullptr, 0);
}

TEST_F(ExecutorTest, StopPositionEndsTheRunBeforeThatRecord)
{
    program.Assign(1, 1, "P1=1");
    program.Assign(2, 2, "P2=1");
    program.End(3);
    exec->SetStop(1, FileIndex());
    exec->RunWithProgress(program.Program());
    EXPECT_EQ(P(1), 1);
    EXPECT_EQ(P(2), 0);
    EXPECT_EQ(exec->GetIP(), 1u);

    // Init clears the P1 = 1 left by the first run; without it the 0 expected below could not
    // appear.
    exec->Init(&host, &calc);
    exec->SetStop(0, FileIndex());
    exec->RunWithProgress(program.Program());
    EXPECT_EQ(P(1), 0) << "a stop on the first record runs nothing";
}

TEST_F(ExecutorTest, BreakRequestedBeforeTheRunRunsNothing)
{
    program.Assign(1, 1, "P1=1");
    program.End(2);
    // The request is made before the run starts and must still be in force when it does, so a run
    // may not clear it on entry.
    exec->RequestBreak();
    try {
        exec->RunWithProgress(program.Program());
        ADD_FAILURE() << "a break must end the run";
    } catch (const xexec& error) {
        // A break comes as an error with a fixed text and -1 for code, line and file, as no
        // statement caused it.
        EXPECT_EQ(error.m_text, "CExecutor::BreakExecute");
        EXPECT_EQ(error.m_code, -1);
        EXPECT_EQ(error.m_line, -1);
        EXPECT_EQ(error.m_fileIndex, -1);
    }
    EXPECT_EQ(P(1), 0);
    EXPECT_EQ(calc.Lines(), Lines{"EndProgram -1"}) << "the calculator's program is ended";
}

TEST_F(ExecutorTest, ResetCNCTakesAtMostEightStartValues)
{
    std::vector<double> values(12);
    for (int i = 0; i < 12; ++i)
        values[i] = i + 1;
    // Any value other than 0 will do; it makes the reset of the instruction pointer visible.
    exec->SetIP(5);
    EXPECT_EQ(exec->ResetCNC(12, values.data()), 0);
    EXPECT_EQ(exec->GetIP(), 0u);
    // Twelve values were offered and the first eight taken, so the last slot holds 8.
    EXPECT_EQ(exec->GetStartValues()[7], 8);

    // The pointer now leads to the values 11 and 12, which replace slots 0 and 1. Slot 2 still
    // holds 3 from the first call.
    exec->ResetCNC(2, values.data() + 10);
    EXPECT_EQ(exec->GetStartValues()[0], 11);
    EXPECT_EQ(exec->GetStartValues()[2], 3) << "values beyond the count keep theirs";
}

TEST_F(ExecutorTest, StartCNCStartsAtTheStartValuesWithTheHostsFeedAndMode)
{
    GCODE_PARAMS params = GCODE_PARAMS::Default();
    // With incremental words X1 is added to the start value 50, giving 51; an absolute word would
    // have given 1.
    params.m_absolute = 0;
    params.m_forcedFeedOn = 1;
    params.m_forcedFeed = 120;
    EXPECT_EQ(exec->SetGCodeParameters(&params), 7) << "the calculator's answer";
    const double start[4] = {50, 0, 10, 0};
    exec->ResetCNC(4, start);
    // The F word is there to lose: the forced feed of 120 must win over a feed written in the
    // program.
    program.G(1, 1, {W::Const('X', 1), W::Const('F', 999)});
    program.End(2);

    // Removes the calls made while setting up, so that index 0 below is the start of the program.
    calc.TakeLines();
    EXPECT_EQ(exec->StartCNC(&program.Program(), 20), 0);
    const Lines lines = calc.TakeLines();
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0], "StartProgram " + SourceName() + " 20");
    EXPECT_EQ(lines[1], "SetStartPosition 50.000000 0.000000 10.000000 0.000000");
    EXPECT_EQ(lines[2], "MotionBlock 1 1 C0.000000 F120.000000 G1.000000 X51.000000 Y0.000000 Z10.000000")
        << "incremental words and the forced feed";
}

TEST_F(ExecutorTest, StartCNCModeOneReplaysSilentlyWithItsFeed)
{
    GCODE_PARAMS params = GCODE_PARAMS::Default();
    // Two different feeds, so that the output shows which one a start used: mode 1 takes 33 and
    // mode 2 takes 44.
    params.m_feedRunMode1 = 33;
    params.m_feedRunMode2 = 44;
    exec->SetGCodeParameters(&params);
    program.G(1, 1, {W::Const('X', 1)});
    program.M(2, 3);
    program.End(3);
    // Debug mode would normally bring an end report, so its absence after the replay is due to the
    // mode.
    host.SetDebugMode(true);

    calc.TakeLines();
    exec->StartCNC(&program.Program(), 1);
    Lines lines = calc.TakeLines();
    EXPECT_EQ(Select(lines, "MotionBlock ").at(0),
              "MotionBlock 1 1 C0.000000 F33.000000 G1.000000 X1.000000 Y0.000000 Z0.000000");
    EXPECT_TRUE(Select(lines, "MFunctionBlock ").empty()) << "no M functions outside modes 0, 10, 20";
    EXPECT_EQ(traces.str().find("Konec programu"), std::string::npos) << "a replay writes no end report";

    // A full run after the replay, with the same program and executor, must announce itself as
    // usual.
    exec->Init(&host, &calc);
    Run(20);
    EXPECT_NE(messages.str().find(ExecutorMessageText(kMsgTestRunning)), std::string::npos)
        << "the replay's stop position does not outlive it";

    // Sets the instruction pointer back to 0 without changing the start values. Otherwise StartCNC
    // would continue from where the last run ended instead of starting at the motion block.
    exec->ResetCNC(0, nullptr);
    exec->StartCNC(&program.Program(), 2);
    lines = calc.TakeLines();
    EXPECT_NE(Select(lines, "MotionBlock ").at(0).find("F44.000000"), std::string::npos);
}

TEST_F(ExecutorTest, StartCNCContinuesWithoutRestartingTheCalculator)
{
    program.Assign(1, 1, "P1=P1+1");
    program.End(2);
    // A pointer other than 0 means continue. Record 1 is the end record, so the assignment before
    // it is skipped and P1 stays 0.
    exec->SetIP(1);
    calc.TakeLines();
    exec->StartCNC(&program.Program(), 0);
    const Lines lines = calc.TakeLines();
    EXPECT_TRUE(Select(lines, "StartProgram ").empty());
    EXPECT_EQ(P(1), 0);
}

// An unknown mode runs nothing and keeps M functions off for later StartCNC continuations; an
// editor run hands them on again.
TEST_F(ExecutorTest, UnknownStartModeKeepsMFunctionsOffUntilAnEditorRun)
{
    program.M(1, 8);
    program.End(2);
    calc.TakeLines();
    // The answer is 0 although nothing ran, and the mode is still stored, so callers cannot tell
    // an unknown mode by the result.
    EXPECT_EQ(exec->StartCNC(&program.Program(), 5), 0);
    EXPECT_EQ(exec->GetRunMode(), 5);
    EXPECT_TRUE(Select(calc.TakeLines(), "MFunctionBlock ").empty());

    const Lines lines = Run();
    EXPECT_EQ(Select(lines, "MFunctionBlock ").size(), 1u);
    EXPECT_EQ(exec->GetRunMode(), 0);
}

TEST_F(ExecutorTest, ForcedFeedOfAStartDoesNotReachEditorRuns)
{
    GCODE_PARAMS params = GCODE_PARAMS::Default();
    params.m_feedRunMode2 = 44;
    exec->SetGCodeParameters(&params);
    // The program brings its own feed of 150, which the start in mode 2 replaces by 44. The editor
    // run afterwards must show 150 again.
    program.G(1, 1, {W::Const('F', 150)});
    program.End(2);
    exec->StartCNC(&program.Program(), 2);

    exec->Init(&host, &calc);
    const Lines lines = Run();
    EXPECT_NE(Select(lines, "MotionBlock ").at(0).find("F150.000000"), std::string::npos);
}

TEST_F(ExecutorTest, GCodeParametersAreKeptWithoutACalculator)
{
    CExecute unbound;
    GCODE_PARAMS params = GCODE_PARAMS::Default();
    params.m_forcedFeed = 12.5;
    // The answer normally comes from the calculator; with none bound it is 0, and the parameters
    // are stored all the same. Only a null pointer gives -1.
    EXPECT_EQ(unbound.SetGCodeParameters(&params), 0);
    EXPECT_EQ(unbound.GetGCodeParams().m_forcedFeed, 12.5);
    EXPECT_EQ(unbound.SetGCodeParameters(nullptr), -1);
}

TEST_F(ExecutorTest, MessageTemplatesFillLocaleFree)
{
    // A program that takes its locale from the environment must still read "2.500".
    struct LocaleGuard {
        // setlocale returns a pointer to storage that a later call may change, so the name is
        // copied before the locale is switched. The destructor restores it however the test ends.
        std::string saved = std::setlocale(LC_ALL, nullptr);
        ~LocaleGuard() { std::setlocale(LC_ALL, saved.c_str()); }
    } guard;
    // Czech writes a decimal comma, so formatting that follows the locale would give "2,500".
    // Where this locale is not installed the call changes nothing, and the checks run under the
    // current one.
    std::setlocale(LC_ALL, "cs_CZ.UTF-8");
    EXPECT_EQ(FormatExecutorMessage(kMsgEndReport, {10L, 25L, 2.5}),
              "Konec programu. 10 instrukcí, 25 ms (průměrný čas pro jednu instrukci 2.500 ms).");
    // The argument itself contains "%s". It must come out as written and not be taken for another
    // placeholder.
    EXPECT_EQ(FormatExecutorMessage(kMsgBadJump, {std::string_view("a%sb"), 208L}),
              "Chybný programový skok [a%sb] @208");
    // A doubled percent sign gives a single one, and a placeholder with no argument left is filled
    // with nothing, hence the trailing space.
    EXPECT_EQ(FillTemplate("%i%% %s", {7L}), "7% ");
    // A number without a message gives null, so callers can tell it from an empty text.
    EXPECT_EQ(ExecutorMessageText(4000), nullptr);
}
