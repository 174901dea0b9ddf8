// Word blocks: what the calculator receives for G and M blocks and library calls, and how the
// modal state (position, feed, plane, compensation, incremental words, zero offset) follows them.
#include <map>

#include "executor/executor_messages.h"
#include "tests/executor/executor_fixture.h"

namespace {

using Lines = std::vector<std::string>;
using W = TestWord;

}  // namespace

// Programs are assembled in the inherited builder and run directly, without a compiler. What the
// executor sent is compared as text lines, and what it remembered is read afterwards through
// GetModalState and P.
class MachineBlockTest : public ExecutorTest {
protected:
    // Runs the program with the given start parameters and answers the block lines only.
    Lines RunBlocks(const std::map<int, double>& start = {}, int mode = 0)
    {
        // Start parameters that a test does not name are 0, which is why blocks without words for
        // them still show values such as X0.000000 or F0.000000.
        double params[CExecute::kParamCount] = {};
        for (const auto& [index, value] : start)
            params[index] = value;
        // Drops the lines recorded before this run, so that blocks[0] belongs to the program under
        // test.
        calc.TakeLines();
        exec->Execute(&program.Program(), 0, mode, params, CExecute::kParamCount);
        Lines blocks;
        // The blank in "Block " follows an operation name, so MotionBlock and MFunctionBlock both
        // pass. Start, end, parameter and trace lines are left out, and the rest keeps the order
        // of the calls.
        for (const std::string& line : calc.TakeLines())
            if (line.find("Block ") != std::string::npos || line.rfind("SpecialFunction", 0) == 0 ||
                line.rfind("GFunction", 0) == 0 || line.rfind("QueryZeroOffset", 0) == 0)
                blocks.push_back(line);
        return blocks;
    }
};

TEST_F(MachineBlockTest, IncrementalAxisWordsAddToTheCurrentPosition)
{
    // G91 without words is sent as a MotionBlock too, so it takes blocks[0] and the moves start at
    // blocks[1].
    program.G(1, 91);
    program.G(2, 1, {W::Const('X', 5)});
    program.G(3, 1, {W::Const('X', 5)});
    program.End(4);

    const Lines blocks = RunBlocks({{117, 10}, {119, 2}, {124, 100}});
    ASSERT_EQ(blocks.size(), 3u);
    // X starts at P117 = 10: 10 + 5 = 15, then 15 + 5 = 20. Axes without a word repeat the current
    // point (Z2 from P119), and the feed 100 comes from P124.
    EXPECT_EQ(blocks[1], "MotionBlock 2 1 C0.000000 F100.000000 G1.000000 X15.000000 Y0.000000 Z2.000000");
    EXPECT_EQ(blocks[2], "MotionBlock 3 1 C0.000000 F100.000000 G1.000000 X20.000000 Y0.000000 Z2.000000");
}

TEST_F(MachineBlockTest, G90WordsAreNotAxisWords)
{
    program.G(1, 91);
    // The X5 goes out as written, not as 10 + 5, and does not move the current point: the G01 on
    // the next line still sends X10.
    program.G(2, 90, {W::Const('X', 5)});
    program.G(3, 1);
    program.End(4);

    const Lines blocks = RunBlocks({{117, 10}});
    EXPECT_EQ(blocks[1], "MotionBlock 2 90 F0.000000 G90.000000 X5.000000");
    EXPECT_EQ(blocks[2], "MotionBlock 3 1 C0.000000 F0.000000 G1.000000 X10.000000 Y0.000000 Z0.000000");
    EXPECT_EQ(exec->GetModalState().incremental, 0);
}

TEST_F(MachineBlockTest, BlockWithoutGRunsAsG01OrAsItsRoundedGExpression)
{
    program.Assign(1, 1, "P1=1.5");
    program.G(2, kMainNumberNone, {W::Const('Z', 3)});
    program.G(3, kMainNumberNone, {W::Expr('G', "P1+1"), W::Const('Z', 4)});
    program.G(4, kMainNumberNone, {W::Expr('G', "-P1")});
    program.End(5);

    const Lines blocks = RunBlocks();
    EXPECT_EQ(blocks[0], "MotionBlock 2 1 C0.000000 F0.000000 G1.000000 X0.000000 Y0.000000 Z3.000000");
    EXPECT_EQ(blocks[1], "MotionBlock 3 3 C0.000000 F0.000000 G3.000000 X0.000000 Y0.000000 Z4.000000");
    EXPECT_EQ(blocks[2], "MotionBlock 4 -2 F0.000000 G-2.000000 X0.000000 Y0.000000 Z4.000000");
}

TEST_F(MachineBlockTest, ZeroOrNegativeFeedKeepsTheLastValidFeed)
{
    // The run starts with feed 100. F200 replaces it, while F0 and F-5 are passed over, so all
    // three blocks carry 200.
    program.G(1, 1, {W::Const('F', 200)});
    program.G(2, 1, {W::Const('F', 0)});
    program.G(3, 1, {W::Const('F', -5)});
    program.End(4);

    const Lines blocks = RunBlocks({{124, 100}});
    for (const std::string& block : blocks)
        EXPECT_NE(block.find("F200.000000"), std::string::npos) << block;
    EXPECT_EQ(exec->GetModalState().lastFeed, 200);
}

TEST_F(MachineBlockTest, ZeroOffsetFromTheCalculatorShiftsTheCurrentPoint)
{
    // The four values are offsets by axis, in the index order of pos and zeroOffset: X takes the 1
    // and Z the 3. Nothing is set for G55, whose offset comes from its own words.
    calc.zeroOffsets[54] = {1, 2, 3, 4};
    program.G(1, 54);
    program.G(2, 55, {W::Const('X', 10)});
    program.End(3);

    const Lines blocks = RunBlocks({{117, 20}, {119, 30}});
    // The calculator is asked before the G54 block itself is sent. G55 with an X word causes no
    // query: a QueryZeroOffset line for it would stand at blocks[2].
    EXPECT_EQ(blocks[0], "QueryZeroOffset 54");
    EXPECT_EQ(blocks[1], "SpecialFunction 1 54 F0.000000 G54.000000");
    EXPECT_EQ(blocks[2], "SpecialFunction 2 55 F0.000000 G55.000000 X10.000000");
    const CExecute::ModalState state = exec->GetModalState();
    // G54: 0 + 20 - 1 = 19, 0 + 30 - 3 = 27; G55 X10: 1 + 19 - 10 = 10, 3 + 27 - 0 = 30.
    EXPECT_EQ(state.pos[0], 10);
    EXPECT_EQ(state.pos[2], 30);
    EXPECT_EQ(state.zeroOffset[0], 10);
    // G54 gave 4 at this index; G55 has no word for it, so the old offset is replaced by 0 and not
    // kept.
    EXPECT_EQ(state.zeroOffset[3], 0);
}

TEST_F(MachineBlockTest, BlocksGoToMotionOrSpecialFunctionByGNumber)
{
    // The numbers sit at the edges of the ranges: 9 and 10, 16 and 17, 89 and 90, 99 and 100. A
    // negative number goes out as a motion.
    struct Case {
        int g;
        const char* operation;
    } cases[] = {{0, "MotionBlock"},       {4, "MotionBlock"},      {9, "MotionBlock"},      {10, "SpecialFunction"},
                 {16, "SpecialFunction"},  {17, "MotionBlock"},     {31, "SpecialFunction"}, {33, "MotionBlock"},
                 {53, "SpecialFunction"},  {89, "SpecialFunction"}, {90, "MotionBlock"},     {99, "MotionBlock"},
                 {100, "SpecialFunction"}, {-2, "MotionBlock"}};
    for (const Case& c : cases) {
        // A new builder and a new Init for each number keep the modal state of one case from
        // reaching the next.
        ProgramBuilder built(FileIndex());
        built.G(1, c.g, {W::Const('X', 1)});
        built.End(2);
        exec->Init(&host, &calc);
        calc.TakeLines();
        exec->Execute(&built.Program(), 0, 0, nullptr, 0);
        const Lines lines = calc.TakeLines();
        ASSERT_GE(lines.size(), 2u);
        // The block is the second recorded line, after the start of the program. The number is
        // searched with a blank on both sides, so that 90 or 99 cannot pass for 9.
        EXPECT_EQ(lines[1].substr(0, lines[1].find(' ')), c.operation) << "G" << c.g;
        EXPECT_NE(lines[1].find(" " + std::to_string(c.g) + " "), std::string::npos) << lines[1];
    }
}

TEST_F(MachineBlockTest, ModalGFunctionsChangeTheirState)
{
    program.G(1, 19);
    program.G(2, 42);
    program.G(3, 95);
    program.G(4, 96);
    program.End(5);
    RunBlocks();
    CExecute::ModalState state = exec->GetModalState();
    EXPECT_EQ(state.plane, 19);
    EXPECT_EQ(state.compensation, 42);
    EXPECT_EQ(state.feedPerMinute, 0);
    EXPECT_EQ(state.constSpeed, 1);

    // G42 and G96 are set again first, so that the later 40 and 0 show a real change by G92 and
    // M03 and not merely the state after Init.
    ProgramBuilder more(FileIndex());
    more.G(1, 42);
    more.G(2, 92, {W::Const('X', 7)});
    more.G(3, 96);
    more.M(4, 3);
    more.End(5);
    exec->Init(&host, &calc);
    exec->Execute(&more.Program(), 0, 0, nullptr, 0);
    state = exec->GetModalState();
    EXPECT_EQ(state.compensation, 40) << "G92 cancels compensation";
    EXPECT_EQ(state.constSpeed, 0) << "M03 ends constant cutting speed";
    EXPECT_EQ(state.pos[0], 7);
}

TEST_F(MachineBlockTest, RelativeWordWithoutABaseFails)
{
    calc.startWrites[118] = INVALID_VALUE;  // the worker gives no Y
    program.G(1, 1, {W::Rel('Y', 5)});
    program.End(2);

    const xexec error = RunExpectingError();
    EXPECT_EQ(error.m_code, kMsgUndefinedBase);
    // The text holds the source position, the message, the condition that failed and the number of
    // the check. A base has to be below INVALID_VALUE; a relative constant on an axis is checked
    // at 516, a relative expression at 512.
    EXPECT_EQ(error.m_text,
              SourceName() + "(1): Neinicializovaná adresa nebo parametr [defValue < INVALID_VALUE] @516");
}

TEST_F(MachineBlockTest, RelativePlainWordWithoutABaseFails)
{
    // R is no axis and has no earlier value in this program, so there is nothing to add 2 to.
    // Plain words have checks of their own, apart from those of the axes.
    program.G(1, 1, {W::RelExpr('R', "2")});
    program.End(2);

    const xexec error = RunExpectingError();
    EXPECT_EQ(error.m_code, kMsgUndefinedBase);
    EXPECT_NE(error.m_text.find("@543"), std::string::npos) << error.m_text;
}

TEST_F(MachineBlockTest, MBlockCarriesItsWordsButNotTheAxes)
{
    // The feed of P124 is added although the block has no F word, and the words come out in
    // alphabetical order. In the second block M2.6 is rounded to 3.
    program.M(1, 6, {W::Const('T', 3), W::Const('D', 0.4f), W::Const('X', 9)});
    program.M(2, kMainNumberNone, {W::Expr('M', "2.6")});
    program.M(3, 5);
    program.End(4);

    const Lines blocks = RunBlocks({{124, 50}});
    EXPECT_EQ(blocks[0], "MFunctionBlock 1 6 D0.400000 F50.000000 T3.000000 X9.000000");
    EXPECT_EQ(blocks[1], "MFunctionBlock 2 3 F50.000000");
    EXPECT_EQ(exec->GetModalState().pos[0], 0) << "X of an M block is no move";
}

TEST_F(MachineBlockTest, M30EndsTheRun)
{
    program.M(1, 30);
    program.Assign(2, 1, "P1=1");
    program.End(3);

    const Lines lines = Run();
    EXPECT_EQ(lines.back(), "EndProgram 1");
    EXPECT_EQ(P(1), 0);
}

TEST_F(MachineBlockTest, SBlockIsAMotionBlockWithNumberMinus2)
{
    // The extra list holds M numbers that travel with the block; they appear at the end of its
    // line as +M3 +M8.
    program.G(1, kMainNumberSBlock, {W::Const('S', 800)}, {3, 8});
    program.End(2);

    const Lines blocks = RunBlocks();
    EXPECT_EQ(blocks[0], "MotionBlock 1 -2 F0.000000 G-2.000000 S800.000000 X0.000000 Y0.000000 Z0.000000 +M3 +M8");
}

TEST_F(MachineBlockTest, LibraryCallHandsItsWordsToTheSubprogramParameters)
{
    program.G(1, 91);
    // The store record has to stand before the call: it writes the incremental mode to P116 while
    // G91 is still in force, and the call then switches to absolute words.
    program.Store(2);
    program.LibG(3, 81, {W::Const('X', 2), W::Const('R', 1.5f), W::Const('W', 7), W::Const('F', 30)});
    program.End(4);

    const Lines blocks = RunBlocks({{117, 10}, {118, 1}, {119, 5}, {124, 60}, {123, 0}});
    // X is resolved before it is handed over: 10 + 2 = 12. Y and Z have no word and pass the
    // current 1 and 5, F30 replaces the start feed 60, and letters without a word arrive as
    // INVALID_VALUE.
    EXPECT_EQ(P(100), 12);
    EXPECT_EQ(P(101), 1);
    EXPECT_EQ(P(102), 5);
    EXPECT_EQ(P(103), 30);
    EXPECT_EQ(P(104), 1.5);
    EXPECT_EQ(P(132), INVALID_VALUE);
    EXPECT_EQ(P(138), 7);
    EXPECT_EQ(P(105), INVALID_VALUE);
    EXPECT_EQ(P(116), 1) << "the store keeps the incremental mode";
    EXPECT_EQ(blocks.back(), "GFunction 3 81 F30.000000 R1.500000 W7.000000 X12.000000");
    EXPECT_EQ(exec->GetModalState().pos[0], 10) << "a library call does not move the current point";
    EXPECT_EQ(exec->GetModalState().incremental, 0) << "absolute words after the cycle";
}

TEST_F(MachineBlockTest, CWordOfLibraryCallInIncrementalModeHasNoBase)
{
    program.G(1, 91);
    // The X word of a library call can be added to the current position in this mode, but C finds
    // no such value, so the run stops at check 504.
    program.LibG(2, 81, {W::Const('C', 4)});
    program.End(3);

    const xexec error = RunExpectingError();
    EXPECT_EQ(error.m_code, kMsgUndefinedBase);
    EXPECT_NE(error.m_text.find("@504"), std::string::npos) << error.m_text;
}

TEST_F(MachineBlockTest, StoreRecordWritesTheModalStateAndTracesOnlyLCalls)
{
    program.G(1, 1, {W::Const('X', 4), W::Const('F', 80)});
    program.G(2, 42);
    program.Store(3);
    program.Store(4, 17);
    program.End(5);

    const Lines lines = Run();
    // X, feed and compensation come from the two G blocks, while plane 18 comes from the
    // calculator's start writes. Both store records cause an UpdateParams, but only the one with L
    // number 17 is traced.
    EXPECT_EQ(P(117), 4);
    EXPECT_EQ(P(124), 80);
    EXPECT_EQ(P(115), 18);
    EXPECT_EQ(P(128), 42);
    EXPECT_EQ(P(126), 1);
    EXPECT_EQ(Select(lines, "UpdateParams ").size(), 2u);
    EXPECT_EQ(Select(lines, "TraceInstruction "), Lines{"TraceInstruction 4 6"});
}
