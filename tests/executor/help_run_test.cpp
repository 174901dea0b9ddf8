// Help pages and tool tips: which record of the cursor line is chosen, the page name, the letter
// values and machine parameters handed back, and the silent run up to the cursor.
#include <cstdlib>

#include "tests/executor/executor_fixture.h"

namespace {

using Lines = std::vector<std::string>;
using W = TestWord;

// The executor's debugger output reaches stderr only when asked for before its first use.
[[maybe_unused]] const bool kDebugOutputOn = (setenv("ZELVO_DEBUG_OUTPUT", "1", 1), true);

}  // namespace

class HelpRunTest : public ExecutorTest {
protected:
    HelpRunTest()
    {
        for (double& letter : letters)
            letter = -1;
        calc.systemParams = {{117, 40}, {119, 5}, {124, 80}};
    }

    // Asks for the help page of the cursor line (from 0) as the help entry point does.
    const char* Help(int cursorLine, int letterCount = 26)
    {
        exec->Init(&host, &calc);
        calc.TakeLines();
        const char* page = exec->GetHTMLHelp(FileIndex(), cursorLine, &program.Program(), letters, letterCount, params,
                                             CExecute::kParamCount);
        lines = calc.TakeLines();
        return page;
    }

    // The lines the help run sent before the calculator heard that the cursor was reached.
    Lines BeforeStop() const
    {
        Lines before;
        for (const std::string& line : lines) {
            if (line == "HelpStopReached")
                break;
            before.push_back(line);
        }
        return before;
    }

    double letters[26];
    double params[CExecute::kParamCount] = {};
    Lines lines;
};

TEST_F(HelpRunTest, MBlockOfTheCursorLineWinsOverItsGBlock)
{
    program.G(1, 0, {W::Const('X', 10)});
    program.G(2, 1, {W::Const('Z', -5), W::Const('F', 0.2f)});
    program.M(2, 3, {W::Const('S', 900)});
    program.End(3);

    EXPECT_STREQ(Help(1), "M03.htm");
    EXPECT_EQ(letters['M' - 'A'], 3);
    EXPECT_EQ(letters['S' - 'A'], 900);
    EXPECT_EQ(letters['X' - 'A'], INVALID_VALUE);
    EXPECT_EQ(params[117], INVALID_VALUE);
    EXPECT_EQ(params[119], INVALID_VALUE);
    EXPECT_EQ(params[124], INVALID_VALUE);
    // The run stops before the M block: the G block of the same line has already run.
    const Lines before = BeforeStop();
    EXPECT_EQ(Select(before, "MotionBlock ").size(), 2u);
    EXPECT_TRUE(Select(before, "MFunctionBlock ").empty());
    EXPECT_EQ(lines.back(), "EndProgram -1");
}

TEST_F(HelpRunTest, GBlockGivesItsTwoDigitPageAndLetters)
{
    program.Assign(1, 1, "P1=7");
    program.G(2, 1, {W::Const('X', 5), W::Expr('Z', "P1*2")});
    program.End(3);

    EXPECT_STREQ(Help(1), "G01.htm");
    EXPECT_EQ(letters['G' - 'A'], 1);
    EXPECT_EQ(letters['X' - 'A'], 5);
    EXPECT_EQ(letters['Z' - 'A'], 14) << "evaluated with the parameters of the run up to the cursor";
    EXPECT_EQ(letters['A' - 'A'], INVALID_VALUE);
    EXPECT_EQ(params[117], 40) << "P100 on come from the calculator at the cursor";
}

TEST_F(HelpRunTest, BlockWithoutGNumberGivesThePageOfG01)
{
    program.G(1, kMainNumberNone, {W::Const('X', 5)});
    program.End(2);
    EXPECT_STREQ(Help(0), "G01.htm");
}

TEST_F(HelpRunTest, LibraryCycleGivesItsPageWithoutLeadingZero)
{
    program.G(1, 0, {W::Const('X', 10)});
    program.Store(2);
    program.Push(2);
    program.LibG(2, 7, {W::Const('R', 2)});
    program.Pop(2);
    program.End(3);

    EXPECT_STREQ(Help(1), "G7.htm");
    EXPECT_EQ(letters['R' - 'A'], 2);
}

TEST_F(HelpRunTest, LCallGivesThePageOfTheCalledSubprogram)
{
    program.Assign(1, 1, "P1=1");
    program.At(program.Store(2, 17)).m_blockNumber = 40;
    program.End(3);

    EXPECT_STREQ(Help(1), "L17.htm");
    for (double letter : letters)
        EXPECT_EQ(letter, INVALID_VALUE);
}

TEST_F(HelpRunTest, LineWithoutBlockGivesNoPageButRefreshesTheParameters)
{
    program.Assign(1, 2, "P2=1");
    program.Assign(2, 1, "P1=1");
    program.End(3);

    EXPECT_EQ(Help(1), nullptr);
    EXPECT_EQ(Select(lines, "GetSystemParameters ").size(), 1u);
    EXPECT_EQ(params[117], 40);
    EXPECT_EQ(P(1), 1) << "the help run ran to the end of the help compile";
}

TEST_F(HelpRunTest, FailingHelpRunStillGivesThePage)
{
    program.Error(1, "\"broken\"");
    program.G(2, 2, {W::Const('X', 5)});
    program.End(3);

    testing::internal::CaptureStderr();
    EXPECT_STREQ(Help(1), "G02.htm");
    const std::string debugOutput = testing::internal::GetCapturedStderr();
    EXPECT_NE(debugOutput.find("CExecute::GetHTMLHelp local exception:\n" + SourceName() + "(1)"), std::string::npos)
        << debugOutput;
}

TEST_F(HelpRunTest, LetterCountZeroWritesNoLetters)
{
    program.G(1, 1, {W::Const('X', 5)});
    program.End(2);
    EXPECT_STREQ(Help(0, 0), "G01.htm");
    for (double letter : letters)
        EXPECT_EQ(letter, -1);
}

// Where the worker stands after an earlier request (the calculator's system parameters, X 40 Z 5)
// is no start of this program: the help run starts from the caller's values, and the parameters
// are asked of the worker once, at the block.
TEST_F(HelpRunTest, HelpRunStartsAtTheCallersValuesNotWhereTheWorkerWasLeft)
{
    params[117] = 12;
    params[119] = 3;
    program.G(1, 1, {W::Const('X', 5)});
    program.End(2);

    Help(0);
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0], "StartProgram " + SourceName() + " -20");
    EXPECT_EQ(lines[1], "SetStartPosition 12.000000 0.000000 3.000000 0.000000");
    EXPECT_EQ(lines[2], "GetSystemParameters 50");
}

TEST_F(HelpRunTest, ToolTipPicksTheLastBlockOfTheHelpCompile)
{
    program.Assign(1, 1, "P1=1");
    EXPECT_STREQ(exec->GetToolTip(&program.Program(), &calc), "info 1 2");
    program.Store(2, 3);
    EXPECT_STREQ(exec->GetToolTip(&program.Program(), &calc), "info 2 6");
    program.M(3, 8);
    EXPECT_STREQ(exec->GetToolTip(&program.Program(), &calc), "info 3 4");
    program.G(4, 1);
    program.M(5, 9);
    EXPECT_STREQ(exec->GetToolTip(&program.Program(), &calc), "info 4 3");

    ProgramBuilder labels(FileIndex());
    labels.Label(1, "A");
    EXPECT_EQ(exec->GetToolTip(&labels.Program(), &calc), nullptr);
}

TEST_F(HelpRunTest, ShortParameterArrayIsNeitherReadNorWrittenPastItsEnd)
{
    program.G(1, 1, {W::Const('X', 5)});
    program.M(2, 3);
    program.End(3);
    for (int count : {0, 101, 118, 120}) {
        // Exactly the caller's count, so that the address sanitizer sees any access beyond it.
        std::vector<double> shortParams(static_cast<size_t>(count), 7.0);
        exec->Init(&host, &calc);
        const char* page =
            exec->GetHTMLHelp(FileIndex(), 1, &program.Program(), letters, 26, shortParams.data(), count);
        EXPECT_STREQ(page, "M03.htm") << count;
    }
}
