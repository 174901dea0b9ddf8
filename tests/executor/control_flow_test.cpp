// Control records run by the executor: loops, calls, PUSH and POP, print lists and ERROR, on
// programs written record by record.
#include <algorithm>

#include "executor/executor_messages.h"
#include "tests/executor/executor_fixture.h"

namespace {

using Lines = std::vector<std::string>;

Lines SetParameterLines(const Lines& lines, int index)
{
    Lines found;
    // The spaces on both sides keep 5 from matching 15 or 5.000000. The line number field stands
    // between spaces too, so a program checked this way must not use the parameter's index as a
    // line number.
    const std::string marker = " " + std::to_string(index) + " ";
    for (const std::string& line : lines)
        if (line.rfind("SetParameter ", 0) == 0 && line.find(marker) != std::string::npos)
            found.push_back(line.substr(line.rfind(' ') + 1));
    return found;
}

}  // namespace

// The body adds 1 + 2 + 3 = 6. The header runs a fourth time to find the loop finished, and the
// second 3.000000 comes from that pass: the counter is reported at its last value within the
// range, not at 4.
TEST_F(ExecutorTest, ForLoopRunsBodyWithEveryCounterValueAndKeepsTheLast)
{
    const int head = program.For(1, 5, "1", "3");
    program.Assign(2, 6, "P6=P6+P5");
    program.Jump(3, head);
    // The link of a FOR header is its way out, taken when the counter has passed the end value. It
    // can be set only once the record behind the loop exists.
    program.SetLink(head, program.End(4));

    const Lines lines = Run();
    EXPECT_EQ(P(5), 3);
    EXPECT_EQ(P(6), 6);
    EXPECT_EQ(SetParameterLines(lines, 5), (Lines{"1.000000", "2.000000", "3.000000", "3.000000"}));
}

// Each pass appends the counter as a digit, so the result shows the order as well as the number of
// passes: 3, then 32, then 321.
TEST_F(ExecutorTest, ForLoopWithNegativeStepRunsWhileCounterNotBelowEnd)
{
    const int head = program.For(1, 1, "3", "1", "-1");
    program.Assign(2, 2, "P2=P2*10+P1");
    program.Jump(3, head);
    program.SetLink(head, program.End(4));

    Run();
    EXPECT_EQ(P(2), 321);
    EXPECT_EQ(P(1), 1);
}

TEST_F(ExecutorTest, NestedForLoopsRunTheInnerBodyForEveryOuterPass)
{
    const int outer = program.For(1, 1, "1", "3");
    const int inner = program.For(2, 2, "1", "2");
    program.Assign(3, 3, "P3=P3+1");
    program.Jump(4, inner);
    // The inner loop leaves to the jump back to the outer header, so the inner header is entered
    // anew on each outer pass and must count from 1 again: 3 × 2 = 6.
    program.SetLink(inner, program.Jump(5, outer));
    program.SetLink(outer, program.End(6));

    Run();
    EXPECT_EQ(P(3), 6);
}

// A FOR left by BREAK starts from its start value when it is entered again, in the same run and
// in the next run of the same compiled program.
TEST_F(ExecutorTest, ForLoopRestartsAfterBreak)
{
    const int outer = program.For(1, 3, "1", "2");
    const int head = program.For(2, 1, "1", "10");
    program.Assign(3, 2, "P2=P2+1");
    // A true condition goes on to the next record, here the BREAK; a false one follows the link to
    // the jump back. BREAK is given the header of the loop it leaves and goes on where that
    // header's link points.
    const int test = program.If(4, "P1==2");
    program.Break(5, head);
    program.SetLink(test, program.Jump(6, head));
    program.SetLink(head, program.Jump(7, outer));
    program.SetLink(outer, program.End(8));

    // If BREAK left the inner loop open, the second outer pass would go on from P1 = 3 up to 10
    // and P2 would end at 10 instead of 4.
    Run();
    EXPECT_EQ(P(2), 4) << "each pass of the outer loop runs the inner body for P1 = 1 and 2";
    exec->Init(&host, &calc);
    Run();
    EXPECT_EQ(P(2), 4) << "a second run starts the loop afresh";
}

// An error inside a FOR body leaves the loop open; the next run still starts it from its start.
TEST_F(ExecutorTest, ForLoopRestartsInTheRunAfterAnError)
{
    const int head = program.For(1, 1, "1", "3");
    program.Assign(2, 2, "P2=P2+P1");
    // P9 chooses the path: 0 in the first run leads to ERROR during the first pass, 1 in the
    // second run skips it and lets the loop finish.
    const int test = program.If(3, "P9==0");
    program.Error(4, "\"stop\"");
    program.SetLink(test, program.Jump(5, head));
    program.SetLink(head, program.End(6));

    RunExpectingError();
    EXPECT_EQ(P(1), 1);
    exec->Init(&host, &calc);
    double params[CExecute::kParamCount] = {};
    params[9] = 1;
    // The start values are handed in so that P9 is 1 from the beginning. A fresh loop gives 1 + 2
    // + 3 = 6; one continued from the failed run's P1 = 1 would give 2 + 3 = 5.
    exec->Execute(&program.Program(), 0, 0, params, CExecute::kParamCount);
    EXPECT_EQ(P(2), 6);
}

TEST_F(ExecutorTest, WhileLoopLeftByBreakGoesBehindTheLoop)
{
    // WHILE P1 < 100: P1 += 1; IF P1 == 4 BREAK; END; P2 = P1
    const int head = program.If(1, "P1<100");
    program.Assign(2, 1, "P1=P1+1");
    const int test = program.If(3, "P1==4");
    program.Break(4, head);
    program.SetLink(test, program.Jump(5, head));
    program.SetLink(head, program.Assign(6, 2, "P2=P1"));
    program.End(7);

    Run();
    EXPECT_EQ(P(2), 4);
}

TEST_F(ExecutorTest, CallRunsTheSubprogramAndReturnsBehindTheCall)
{
    // The target -1 is a placeholder until the subprogram's record exists; SetLink fills it in
    // below. The subprogram stands behind END, so it is reached by the call alone.
    const int call = program.Call(1, -1);
    program.Assign(2, 1, "P1=P2+1");
    program.End(3);
    const int sub = program.Label(10, "SUB");
    program.Assign(11, 2, "P2=7");
    program.Return(12);
    program.SetLink(call, sub);

    const Lines lines = Run();
    EXPECT_EQ(P(1), 8);
    EXPECT_EQ(exec->GetDepth(), 0);
    EXPECT_EQ(lines, (Lines{"StartProgram " + SourceName() + " 0", "TraceInstruction 1 12", "TraceInstruction 10 21",
                            "TraceInstruction 11 2", "SetParameter 11 2 7.000000", "TraceInstruction 12 13",
                            "TraceInstruction 2 2", "SetParameter 2 1 8.000000", "EndProgram 3"}));
}

TEST_F(ExecutorTest, LoopCallsTheSubprogramTheRoundedNumberOfTimes)
{
    struct Case {
        int kind;
        float constant;
        const char* expression;
        double expectedRuns;
    } cases[] = {
        {LETTER_CONSTANT, 0.4f, nullptr, 1}, {LETTER_CONSTANT, -2.0f, nullptr, 1},
        {LETTER_CONSTANT, 2.5f, nullptr, 3}, {LETTER_CONSTANT, 4.0f, nullptr, 4},
        {LETTER_ABSENT, 0, nullptr, 1},      {LETTER_INCREMENTAL_CONSTANT, 2.0f, nullptr, 2},
        {LETTER_EXPRESSION, 0, "P9*2", 6},
    };
    for (const Case& c : cases) {
        ProgramBuilder built(FileIndex());
        built.Assign(1, 9, "P9=3");
        const int loop = built.Loop(2, -1, c.kind, c.constant, c.expression);
        built.Assign(3, 2, "P2=P1");
        built.End(4);
        built.SetLink(loop, built.Label(10, "SUB"));
        built.Assign(11, 1, "P1=P1+1");
        built.Return(12);

        exec->Init(&host, &calc);
        exec->Execute(&built.Program(), 0, 0, nullptr, 0);
        EXPECT_EQ(P(2), c.expectedRuns) << "count kind " << c.kind << " value " << c.constant;
    }
}

TEST_F(ExecutorTest, CallsNestTo998AndThe999thFailsWithHistory)
{
    for (int limit : {998, 999}) {
        ProgramBuilder built(FileIndex());
        built.Assign(1, 1, "P1=0");
        const int call = built.Call(2, -1);
        built.End(3);
        const int sub = built.Assign(4, 1, "P1=P1+1");
        const int test = built.If(5, ("P1<" + std::to_string(limit)).c_str());
        built.Call(6, sub);
        built.SetLink(test, built.Return(7));
        built.SetLink(call, sub);

        exec->Init(&host, &calc);
        if (limit == 998) {
            exec->Execute(&built.Program(), 0, 0, nullptr, 0);
            EXPECT_EQ(P(1), 998);
            continue;
        }
        try {
            exec->Execute(&built.Program(), 0, 0, nullptr, 0);
            ADD_FAILURE() << "999 nested calls must fail";
        } catch (const xexec& error) {
            EXPECT_EQ(error.m_code, kMsgCallOverflow);
            EXPECT_EQ(error.m_line, 6);
            const std::string header = "\nHistorie volání:";
            const size_t at = error.m_text.find(header);
            ASSERT_NE(at, std::string::npos) << error.m_text;
            const std::string history = error.m_text.substr(at + header.size());
            // Each history entry starts with a line break, so counting the breaks behind the
            // header counts the entries. The list is cut to kHistoryLines although 998 calls are
            // open.
            EXPECT_EQ(std::count(history.begin(), history.end(), '\n'), CExecute::kHistoryLines);
            EXPECT_NE(history.find("\n   " + SourceName() + "(6): line 6"), std::string::npos) << history;
        }
    }
}

// An outside controller may continue a run that failed on a call overflow (the failing CALL runs
// again) or start afresh after it: the stack never grows past its size, and a start has no call
// of an earlier run open.
TEST_F(ExecutorTest, CallStackStaysInItsBoundsAndEveryStartBeginsWithoutCalls)
{
    ProgramBuilder recursion(FileIndex());
    // The CALL targets record 0, which is itself, so each execution opens one more call and
    // nothing returns.
    recursion.Call(1, 0);
    for (int attempt = 0; attempt < 3; ++attempt) {
        try {
            exec->StartCNC(&recursion.Program(), 0);
            ADD_FAILURE() << "endless recursion must overflow";
        } catch (const xexec& error) {
            EXPECT_EQ(error.m_code, kMsgCallOverflow) << "attempt " << attempt;
        }
        EXPECT_LE(exec->GetDepth(), CExecute::kCallDepthLimit) << "attempt " << attempt;
    }

    program.Return(1);
    // The overflowed runs left calls open. If the new start kept them, this RETURN would find one
    // to return to instead of failing.
    exec->ResetCNC(0, nullptr);
    try {
        exec->StartCNC(&program.Program(), 0);
        ADD_FAILURE() << "a RETURN at the start of a run has no call to return from";
    } catch (const xexec& error) {
        EXPECT_EQ(error.m_code, kMsgReturnWithoutCall);
    }
}

TEST_F(ExecutorTest, ErrorInsideSubprogramNamesEveryActiveCallInnermostFirst)
{
    const int call = program.Call(1, -1);
    program.End(2);
    const int first = program.Label(10, "A");
    const int inner = program.Call(11, -1);
    program.Return(12);
    const int second = program.Label(20, "B");
    // P0 is 0, so the division fails two calls deep. The history names the lines of the CALL
    // records, 11 and 1, not those of the labels, 10 and 20.
    program.Assign(21, 1, "P1=1/P0");
    program.Return(22);
    program.SetLink(call, first);
    program.SetLink(inner, second);

    const xexec error = RunExpectingError();
    EXPECT_EQ(error.m_code, -1);
    EXPECT_EQ(error.m_text, SourceName() + "(21): Dělení nulou\nHistorie volání:\n   " + SourceName() +
                                "(11): line 11\n   " + SourceName() + "(1): line 1");
    EXPECT_EQ(calc.Lines().back(), "EndProgram 21") << "the calculator ends its program before the error leaves";
}

TEST_F(ExecutorTest, ReturnOfRepeatedCallRunsTheSubprogramAgainFromItsStart)
{
    const int loop = program.Loop(1, -1, LETTER_CONSTANT, 3);
    program.Assign(2, 3, "P3=P1*100+P2");
    program.End(3);
    const int sub = program.Assign(10, 1, "P1=P1+1");
    program.Return(11);
    program.SetLink(loop, sub);
    program.Assign(12, 2, "P2=99");  // never reached: control comes back behind the LOOP

    Run();
    EXPECT_EQ(P(3), 300);
}

// G91 is set before the PUSH and G90 after it, so incremental mode can be 1 at the end only if POP
// brings back the modal state along with P1.
TEST_F(ExecutorTest, PopRestoresParametersAndIncrementalModeOfThePush)
{
    program.Assign(1, 1, "P1=1");
    program.G(2, 91);
    program.Push(3);
    program.Assign(4, 1, "P1=2");
    program.G(5, 90);
    program.Pop(6);
    program.End(7);

    const Lines lines = Run();
    EXPECT_EQ(P(1), 1);
    EXPECT_EQ(exec->GetModalState().incremental, 1);
    EXPECT_EQ(exec->GetSnapshotCount(), 0);
    const auto refresh = std::find(lines.begin(), lines.end(), "RefreshAllParams 150");
    ASSERT_NE(refresh, lines.end());
    EXPECT_EQ(*(refresh + 1), "TraceInstruction 6 19");
}

// No POP runs in the loop, so each pass leaves one snapshot open. 998 fit, and the PUSH of the
// pass with P1 = 999 fails. No call is open, so the text carries no history.
TEST_F(ExecutorTest, PushStoreOverflowsAtThe999thOpenPush)
{
    const int head = program.For(1, 1, "1", "999");
    program.Push(2);
    program.Jump(3, head);
    program.SetLink(head, program.End(4));

    const xexec error = RunExpectingError();
    EXPECT_EQ(error.m_code, kMsgPushOverflow);
    EXPECT_EQ(P(1), 999);
    EXPECT_EQ(error.m_text, SourceName() + "(2): " + ExecutorMessageText(kMsgPushOverflow));
}

TEST_F(ExecutorTest, OpenPushesOfAFailedRunDoNotReachTheNextRun)
{
    program.Push(1);
    program.Error(2, "\"x\"");

    RunExpectingError();
    // The failed run really leaves its snapshot behind; without this check the POP below could
    // fail simply because there had been nothing to clear.
    EXPECT_EQ(exec->GetSnapshotCount(), 1);
    exec->Init(&host, &calc);
    ProgramBuilder pop(FileIndex());
    pop.Pop(1);
    pop.End(2);
    try {
        exec->Execute(&pop.Program(), 0, 0, nullptr, 0);
        ADD_FAILURE() << "a POP without a PUSH of its own run must fail";
    } catch (const xexec& error) {
        EXPECT_EQ(error.m_code, kMsgPopUnderflow);
    }
}

// The underflow is found before anything is restored: P1 keeps its 5 and no parameter refresh is
// sent.
TEST_F(ExecutorTest, PopWithoutPushFailsAndChangesNothing)
{
    program.Assign(1, 1, "P1=5");
    program.Pop(2);
    program.End(3);

    const xexec error = RunExpectingError();
    EXPECT_EQ(error.m_code, kMsgPopUnderflow);
    EXPECT_EQ(P(1), 5);
    EXPECT_TRUE(calc.LinesStartingWith("RefreshAllParams").empty());
}

// A value is printed with six decimals and a space before it. The percent sign in the second text
// must come through as written, not be taken as the start of a format.
TEST_F(ExecutorTest, PrintListReachesTheCalculatorFormatted)
{
    program.Assign(1, 1, "P1=2.5");
    program.Print(2, "\"X=\",P1");
    program.Print(3, "\"100% done\"");
    program.End(4);

    const Lines lines = Run();
    EXPECT_EQ(Select(lines, "Message "), (Lines{"Message 2 X= 2.500000", "Message 3 100% done"}));
    EXPECT_TRUE(
        std::none_of(lines.begin(), lines.end(), [](const std::string& l) { return l == "TraceInstruction 2 23"; }));
}

// Without a host the PRINT produces no message, and the program is announced as exec1 instead of
// by its source name.
TEST_F(ExecutorTest, PrintWithoutHostSendsNothing)
{
    program.Print(1, "\"hello\"");
    program.End(2);
    exec->Init(nullptr, &calc);

    const Lines lines = Run();
    EXPECT_EQ(lines, (Lines{"StartProgram exec1 0", "EndProgram 2"}));
}

TEST_F(ExecutorTest, ErrorKeywordEndsTheRunWithItsTextUnchanged)
{
    program.Assign(1, 1, "P1=3");
    // The text ends in a space of its own and the value brings another, hence the two spaces in
    // the expected message.
    program.Error(2, "\"50% of \";P1");
    program.End(3);

    const xexec error = RunExpectingError();
    EXPECT_EQ(error.m_code, -1);
    EXPECT_EQ(error.m_line, 2);
    EXPECT_EQ(error.m_fileIndex, FileIndex());
    EXPECT_EQ(error.m_text, SourceName() + "(2): Klíčové slovo ERROR: 50% of  3.000000\n");
    EXPECT_EQ(calc.Lines().back(), "EndProgram 2");
}

// With no host both the source name before the line number and the printed list are left out, but
// the run still ends with the error.
TEST_F(ExecutorTest, ErrorKeywordWithoutHostHasAnEmptyText)
{
    program.Error(1, "\"lost\"");
    exec->Init(nullptr, &calc);

    const xexec error = RunExpectingError();
    EXPECT_EQ(error.m_text, "(1): Klíčové slovo ERROR: ");
}

TEST_F(ExecutorTest, FailingConditionEndsTheRunWithTheScriptCoreText)
{
    program.If(1, "P1/0>1", 2);
    program.End(2);

    const xexec error = RunExpectingError();
    EXPECT_EQ(error.m_code, -1);
    EXPECT_EQ(error.m_text, SourceName() + "(1): Dělení nulou");
}

TEST_F(ExecutorTest, FailingForEndValueTellsTheCounterFirst)
{
    // The start value is stored and reported before the end value is evaluated, so P4 = 7 reaches
    // the calculator although the loop never begins.
    const int head = program.For(1, 4, "7", "P1/0");
    program.SetLink(head, program.End(2));

    const xexec error = RunExpectingError();
    EXPECT_EQ(error.m_code, -1);
    const Lines lines = calc.Lines();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2], "SetParameter 1 4 7.000000");
    EXPECT_EQ(lines.back(), "EndProgram 1");
}
