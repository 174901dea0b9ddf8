// Evaluation: values of expression texts against the parameters, the refusals with their message
// ids and result codes, jumps, dumps, and lists that don't supply their operands.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/script/script_messages.h"
#include "tests/script/script_test_util.h"
#include "tests/support/access_list.h"

namespace {

// P1 = 2, P2 = 3, P3 = -1.5, P99 = 99; the rest 0.
struct Parameters {
    double p[CInterpreter::kRunParameterCount] = {};
    Parameters()
    {
        p[1] = 2;
        p[2] = 3;
        p[3] = -1.5;
        p[99] = 99;
    }
};

// The arena test walks this table too, and evaluates each row twice, so a row must parse, succeed
// and give the same value from a fresh parameter block.
struct ValueCase {
    const char* text;
    double value;
};

// Rows worth knowing before a change: "1e-5" has no exponent and reads as 1 - 5 = -4; a comma is a
// decimal point, so "7,5 % 2" is 1.5; & binds tighter than ^, so "6 & 3 ^ 1" is 2 ^ 1 = 3; "!0.5"
// is 1, so a fraction can count as zero there; and a nested conditional belongs to the part after
// the colon. The divisor 2e-10 is still accepted, and "P1 = 3" gives 0 because an assignment
// leaves no value.
const ValueCase kValues[] = {
    {"P1 + P2 * 2", 8},
    {"2 - 3 - 4", -5},
    {"-2 * -3", 6},
    {"P1 / 0.0000000002", 1e10},
    {"0 % 7", 0},
    {"-7 % 3", -1},
    {"7,5 % 2", 1.5},
    {"!0.5", 1},
    {"!P1", 0},
    {"~0", -1},
    {"5 | 2.9", 7},
    {"6 & 3 ^ 1", 3},
    {"1e-5", -4},
    {"1,5 + 1", 2.5},
    {"5 == 5.0", 1},
    {"P1 != P2", 1},
    {"P1 >= 2", 1},
    {"P1 <= 1", 0},
    {"P3 < 0", 1},
    {"P1 AND 0", 0},
    {"P1 OR 0", 1},
    {"0 || 0", 0},
    {"'A'", 65},
    {"'\\n' + '\\0'", 10},
    {"P1 > 2 ? 10 : 20", 20},
    {"P2 > 2 ? 10 : 20", 10},
    {"P1 ? P2 : 7", 3},
    {"0 ? 1 : 0 ? 2 : 3", 3},
    {"P1 == 2 ? (P2 == 3 ? 11 : 12) : 13", 11},
    {"sin(30)", 0.5},
    {"cos(60)", 0.5},
    {"atan(1)", 45},
    {"Int(-2.7)", -2},
    {"Int(2.7)", 2},
    {"floor(-2.7)", -3},
    {"ceil(-2.7)", -2},
    {"SQRT(16)", 4},
    {"abs(-3) + fabs(P3)", 4.5},
    {"asin(1)", 90},
    {"acos(0)", 90},
    {"tan(45)", 1},
    {"tan(-45)", -1},
    {"tan(0)", 0},
    {"Int(tan(180) * 1000)", 0},
    {"log(1)", 0},
    {"log10(1000)", 3},
    {"pi()", 3.141592653589793},
    {"tanh(0) + sinh(0) + cosh(0)", 1},
    {"P99", 99},
    {"P149", 0},
    {"P1 = 3", 0},
};

class InterpreterValues : public ::testing::TestWithParam<ValueCase> {};

TEST_P(InterpreterValues, Evaluate)
{
    Parameters params;
    CInterpreter interpreter;
    ASSERT_EQ(interpreter.ParseExpression(GetParam().text, 1), 0) << GetParam().text << ": " << ScriptLastErrorText();
    // A value that no row expects, so an evaluation that succeeds without writing its result is
    // noticed.
    double result = -12345;
    ASSERT_EQ(interpreter.Evaluate(params.p, CInterpreter::kRunParameterCount, &result), 0)
        << GetParam().text << ": " << ScriptLastErrorText();
    // The comparison allows a few units in the last place, which the trigonometric rows need:
    // their degrees are converted before the call.
    EXPECT_DOUBLE_EQ(result, GetParam().value) << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(Table, InterpreterValues, ::testing::ValuesIn(kValues));

// These texts must parse; it is the evaluation that fails, with this message and this result code.
struct FailureCase {
    const char* text;
    int messageId;
    int32_t result;
};

// Message 78 goes with more than one result code, because a refused call keeps the code of its
// function: sqrt(-1) and log(0) differ only there. A divisor needn't be exactly zero to be
// refused: 1e-11 is, while 2e-10 in the table above is not. "tan(-270,005)" is -270.005 degrees,
// close enough to the pole at -270 to be refused.
const FailureCase kFailures[] = {
    {"P1 / 0", 97, kScriptFailure},
    {"P1 / 0.00000000001", 97, kScriptFailure},
    {"7 % 0", 97, kScriptFailure},
    {"P1 / (P2 - 3)", 97, kScriptFailure},
    {"\"abc\"", 79, kScriptFailure},  // a string parses but can't be evaluated
    {"acos(1.5)", 78, kScriptOverflow},
    {"asin(-1.01)", 78, kScriptOverflow},
    {"sqrt(-1)", 78, kScriptDivByZero},
    {"log(0)", 78, kScriptOverflow},
    {"log10(-5)", 78, kScriptOverflow},
    {"sin(2e10)", 78, kScriptOverflow},
    {"cos(-2e10)", 78, kScriptOverflow},
    {"tan(90)", 78, kScriptOverflow},
    {"tan(-270,005)", 78, kScriptOverflow},
    {"cosh(100000)", 78, kScriptOverflow},     // would be infinite
    {"Int(3e9)", 78, kScriptOverflow},         // beyond a 32-bit integer
    {"P150", 100, kScriptInvalidArg},          // parses, but the block holds P00 to P149
    {"P2 + sin(P1 = 1)", 80, kScriptFailure},  // the call finds no argument on the stack
};

class InterpreterFailures : public ::testing::TestWithParam<FailureCase> {};

TEST_P(InterpreterFailures, RefuseWithMessageAndCode)
{
    Parameters params;
    CInterpreter interpreter;
    ASSERT_EQ(interpreter.ParseExpression(GetParam().text, 1), 0) << GetParam().text << ": " << ScriptLastErrorText();
    double result = -12345;
    EXPECT_EQ(interpreter.Evaluate(params.p, CInterpreter::kRunParameterCount, &result), GetParam().result)
        << GetParam().text;
    // A failed evaluation still overwrites the caller's result, with 0.
    EXPECT_EQ(result, 0);
    EXPECT_EQ(ScriptLastMessageId(), GetParam().messageId) << GetParam().text;
    EXPECT_EQ(ScriptLastErrorText(), ScriptMessageText(GetParam().messageId));
}

INSTANTIATE_TEST_SUITE_P(Table, InterpreterFailures, ::testing::ValuesIn(kFailures));

TEST(Interpreter, DivisionByZeroLoadsTheCzechText)
{
    CInterpreter interpreter;
    ASSERT_EQ(interpreter.ParseExpression("1 / 0", 0), 0);
    double result = 0;
    EXPECT_LT(interpreter.Evaluate(nullptr, 0, &result), 0);
    // The texts are compared byte for byte, so this literal and the message table must share one
    // encoding.
    EXPECT_EQ(ScriptLastErrorText(), "Dělení nulou");
}

TEST(Interpreter, AssignmentWritesTheParameterAndLeavesNoValue)
{
    Parameters params;
    CInterpreter interpreter;
    // Only the first target of the chain is written: P1 becomes 3 and P2 keeps its 8. Nothing is
    // left on the stack, so the evaluation succeeds with 0.
    ASSERT_EQ(interpreter.ParseExpression("P1 = P2 = 3", 0), 0);
    params.p[1] = 0;
    params.p[2] = 8;
    double result = -1;
    ASSERT_EQ(interpreter.Evaluate(params.p, 150, &result), 0);
    EXPECT_EQ(params.p[1], 3);
    EXPECT_EQ(params.p[2], 8);
    EXPECT_EQ(result, 0);

    CInterpreter compound;
    // Reads the target before writing it: 10 / 4 = 2.5.
    ASSERT_EQ(compound.ParseExpression("P4 /= 4", 0), 0);
    params.p[4] = 10;
    ASSERT_EQ(compound.Execute(params.p, 150), 0);
    EXPECT_EQ(params.p[4], 2.5);

    CInterpreter constantTarget;
    // A plain number on the left serves as a parameter number, so this writes 7 to P5.
    ASSERT_EQ(constantTarget.ParseExpression("5 = 7", 0), 0);
    ASSERT_EQ(constantTarget.Execute(params.p, 150), 0);
    EXPECT_EQ(params.p[5], 7);
}

TEST(Interpreter, SaveBeyondTheBoundParametersIsRefused)
{
    double p[10] = {};
    p[7] = 1.25;
    CInterpreter interpreter;
    ASSERT_EQ(interpreter.ParseExpression("P7 = 4", 0), 0);
    // The array has room for P7, but only five parameters are bound: the count passed in is the
    // limit, and the refusal comes before anything is written.
    EXPECT_EQ(interpreter.Execute(p, 5), kScriptInvalidArg);
    EXPECT_EQ(ScriptLastMessageId(), 95);
    EXPECT_EQ(p[7], 1.25);
    EXPECT_EQ(interpreter.Execute(nullptr, 0), kScriptInvalidArg);
    // The earlier refusals leave no trace in the interpreter: the same list runs once enough
    // parameters are bound.
    EXPECT_EQ(interpreter.Execute(p, 10), 0);
    EXPECT_EQ(p[7], 4);
}

TEST(Interpreter, LoadWithoutParametersReadsZero)
{
    CInterpreter interpreter;
    // Loads are more lenient than saves: with no block bound both parameters read as 0, giving 0 +
    // 0 + 1, where a save would be refused.
    ASSERT_EQ(interpreter.ParseExpression("P1 + P140 + 1", 0), 0);
    double result = 0;
    ASSERT_EQ(interpreter.Evaluate(nullptr, 0, &result), 0);
    EXPECT_EQ(result, 1);
}

TEST(Interpreter, ConditionGivesOneOrZero)
{
    Parameters params;
    CInterpreter interpreter;
    // P3 is -1.5 at first, so a negative, fractional value counts as true and comes out as exactly
    // 1.
    ASSERT_EQ(interpreter.ParseCondition("P3", 0), 0);
    int truth = -1;
    ASSERT_EQ(interpreter.EvaluateCondition(params.p, 150, &truth), 0);
    EXPECT_EQ(truth, 1);
    params.p[3] = 0;
    ASSERT_EQ(interpreter.EvaluateCondition(params.p, 150, &truth), 0);
    EXPECT_EQ(truth, 0);
}

TEST(Interpreter, JumpTargetsAreSearchedOnceAndRemembered)
{
    Parameters params;
    CInterpreter interpreter;
    ASSERT_EQ(interpreter.ParseExpression("P1 > 2 ? 10 : 20", 0), 0);
    // The third instruction, after LOAD and CONSTINT: the comparison has no instruction of its own
    // but is folded into the branch. If the parser stopped folding, this walk would land
    // elsewhere.
    auto* branch = interpreter.GetList().GetHead()->next->next;
    ASSERT_EQ(branch->value->m_opcode, Branch_FALSE);
    EXPECT_EQ(branch->value->m_target, nullptr);
    double first = 0;
    double second = 0;
    ASSERT_EQ(interpreter.Evaluate(params.p, 150, &first), 0);
    // The target is kept as an untyped pointer to a list node, so it holds good only while that
    // node stays in the list.
    void* remembered = branch->value->m_target;
    ASSERT_NE(remembered, nullptr);
    EXPECT_STREQ(static_cast<CInterpreter::InstructionList::Node*>(remembered)->label, "1?");
    ASSERT_EQ(interpreter.Evaluate(params.p, 150, &second), 0);
    EXPECT_EQ(first, 20);
    EXPECT_EQ(second, 20);
    EXPECT_EQ(branch->value->m_target, remembered);
    // With P1 = 5 the condition is true and the branch isn't taken: a remembered target must not
    // turn it into a fixed jump.
    params.p[1] = 5;
    ASSERT_EQ(interpreter.Evaluate(params.p, 150, &second), 0);
    EXPECT_EQ(second, 10);
}

TEST(Interpreter, AppendedConditionalsJumpWithinTheirOwnExpression)
{
    // Both parses label their jumps 1? and 2?; each branch must land in its own expression.
    struct Case {
        double p1, p2, value;
    };
    // The second expression's value lies on top, so only P2 decides the result. If its branch went
    // to the first 1?, a P2 of 0 would lead back to the same test again and again and the run
    // would never end.
    for (const Case& c : {Case{0, 0, 4}, Case{0, 5, 3}, Case{1, 0, 4}, Case{1, 5, 3}}) {
        CInterpreter interpreter;
        ASSERT_EQ(interpreter.ParseExpression("P1 ? 1 : 2", 0), 0);
        ASSERT_EQ(interpreter.ParseExpression("P2 ? 3 : 4", 0), 0);
        Parameters params;
        params.p[1] = c.p1;
        params.p[2] = c.p2;
        double result = 0;
        // The first run has to search for the labels, the second uses the remembered targets; both
        // must stay within their own expression.
        for (int run = 0; run < 2; ++run) {
            ASSERT_EQ(interpreter.Evaluate(params.p, 150, &result), 0) << ScriptLastErrorText();
            EXPECT_EQ(result, c.value) << c.p1 << " " << c.p2;
        }
    }
}

TEST(Interpreter, UnparsedInterpreterEvaluatesToZero)
{
    CInterpreter interpreter;
    double result = 5;
    EXPECT_EQ(interpreter.Evaluate(nullptr, 0, &result), 0);
    // With no instructions there is no value to hand over, so the old 5 is replaced by 0.
    EXPECT_EQ(result, 0);
}

TEST(Interpreter, TickCountIsAnUnsigned32BitNumber)
{
    CInterpreter interpreter;
    ASSERT_EQ(interpreter.ParseExpression("GetTickCount()", 0), 0);
    double result = -1;
    ASSERT_EQ(interpreter.Evaluate(nullptr, 0, &result), 0);
    EXPECT_GE(result, 0);
    EXPECT_LT(result, 4294967296.0);
    // A whole number from 0 up to, but not including, 2 to the power of 32.
    EXPECT_EQ(result, std::floor(result));
}

// Lists the parser never makes: built by hand to check the evaluator's own guards.
class HandBuilt : public CInterpreter {
public:
    // The string names the label a jump goes to, while the label names this entry itself. The
    // integer is a constant, a parameter number or an expected value, depending on the opcode.
    // Callers fill in other fields, such as m_double or m_function, through the returned pointer,
    // before the list runs.
    CInstruction* Add(int opcode, int intValue = -1, const char* string = nullptr, const char* label = nullptr)
    {
        auto* instruction = new CInstruction(opcode);
        instruction->m_intValue = intValue;
        instruction->SetString(CInstruction::DupString(string));
        // A run can leave the cursor elsewhere, so it is set to the tail first; the new entry then
        // goes to the end even when a list is extended after running.
        List().SetCursor(List().GetTail());
        List().Add(instruction, CInstruction::DupString(label));
        return instruction;
    }
    // Ends the list with a NOOP, as the parser's lists end. It may be called again after more
    // entries: the earlier NOOP then stays in the middle and does nothing.
    void Close() { Add(NOOP); }
};

TEST(Interpreter, TwoOperandOperationsOnOneValueAreRefused)
{
    for (int opcode :
         {MUL, DIV, MOD, ADD, SUB, GE, LE, LT, GT, EQ, NE, OR, AND, BITWISE_OR, BITWISE_XOR, BITWISE_AND}) {
        HandBuilt list;
        // Exactly one value is on the stack, so the operation finds its first operand but not its
        // second.
        list.Add(CONSTINT, 4);
        list.Add(opcode);
        list.Close();
        double result = 0;
        EXPECT_EQ(list.Evaluate(nullptr, 0, &result), kScriptFailure) << opcode;
        EXPECT_EQ(ScriptLastMessageId(), 80) << opcode;
    }
    for (int opcode : {INC, DEC, NEG, NOT, BITWISE_NOT, SAVE, Branch_FALSE, CHECKARG}) {
        HandBuilt list;
        // These run on an empty stack. Label 1? exists, so Branch_FALSE fails for its operand and
        // not for its target; SAVE also reports 80 although no parameters are bound, so the
        // operand is checked before the parameter number.
        list.Add(opcode, 1, "1?");
        list.Add(NOOP, -1, nullptr, "1?");
        list.Close();
        EXPECT_EQ(list.Execute(nullptr, 0), kScriptFailure) << opcode;
        EXPECT_EQ(ScriptLastMessageId(), 80) << opcode;
    }
}

TEST(Interpreter, CallWithTooFewValuesIsRefused)
{
    HandBuilt list;
    list.Add(CONSTINT, 1);
    // The function is real and declares two arguments, but only one value is there: the call must
    // be refused before the function runs.
    list.Add(CALL)->m_function = CFunctionRegistry::Library().Find("atan2");
    list.Close();
    EXPECT_EQ(list.Execute(nullptr, 0), kScriptFailure);
    EXPECT_EQ(ScriptLastMessageId(), 80);
}

TEST(Interpreter, JumpsWithoutATargetAreRefused)
{
    HandBuilt noText;
    // A jump with no label text and one whose label is nowhere in the list end alike, with message
    // 92.
    noText.Add(JUMP);
    noText.Close();
    EXPECT_EQ(noText.Execute(nullptr, 0), kScriptFailure);
    EXPECT_EQ(ScriptLastMessageId(), 92);
    EXPECT_EQ(ScriptLastErrorText(), "Invalid jump instruction - label not found");

    HandBuilt unknownLabel;
    unknownLabel.Add(JUMP, -1, "nowhere");
    unknownLabel.Close();
    EXPECT_EQ(unknownLabel.Execute(nullptr, 0), kScriptFailure);
    EXPECT_EQ(ScriptLastMessageId(), 92);
}

TEST(Interpreter, InvalidAndSilentFailures)
{
    // None of these numbers is an operation the evaluator runs. Not every number without a name is
    // refused, though: 42 passes through in the last list of this test.
    for (int opcode : {43, 45, 56, 57, -3}) {
        HandBuilt list;
        list.Add(opcode);
        list.Close();
        EXPECT_EQ(list.Execute(nullptr, 0), kScriptFailure) << opcode;
        EXPECT_EQ(ScriptLastMessageId(), 79) << opcode;
    }
    // CHECKARG and ERR_OP end the run without a message: the last error stays as it was.
    HandBuilt check;
    check.Add(CONSTINT, 3);
    // CHECKARG compares the value on top with its own integer: 3 against 4 ends the run here, and
    // 4 against 4 lets the next list succeed.
    check.Add(CHECKARG, 4);
    check.Close();
    EXPECT_EQ(check.Execute(nullptr, 0), kScriptFailure);
    // This 79 is left over from the loop above, so the order of the blocks matters: a failure with
    // another message placed between them would break the check.
    EXPECT_EQ(ScriptLastMessageId(), 79);
    HandBuilt checkOk;
    checkOk.Add(CONSTINT, 4);
    checkOk.Add(CHECKARG, 4);
    checkOk.Close();
    EXPECT_EQ(checkOk.Execute(nullptr, 0), 0);
    HandBuilt error;
    error.Add(ERR_OP);
    error.Close();
    EXPECT_EQ(error.Execute(nullptr, 0), kScriptFailure);
    EXPECT_EQ(ScriptLastMessageId(), 79);
    // The no-effect operations run through.
    HandBuilt quiet;
    quiet.Add(CONSTINT, 6);
    // The casts give the list a single element type, since 42 is a plain int.
    for (int opcode : {int(POS), int(LEFT_SHIFT), int(RIGHT_SHIFT), int(RET), int(PUSH), int(POP), int(IMMEDIATE),
                       int(DEFERRED), 42, int(NOOP)})
        quiet.Add(opcode);
    quiet.Close();
    double result = 0;
    EXPECT_EQ(quiet.Evaluate(nullptr, 0, &result), 0);
    // The 6 pushed first is still on top, so not even PUSH, POP or RET touched the stack.
    EXPECT_EQ(result, 6);
}

// Each list ends with 2 if the branch is taken and with 1 if it falls through.
TEST(Interpreter, BranchTrueAndFusedComparisons)
{
    struct Case {
        int sub;
        double a, b;
        bool jumps;
    };
    // The value pushed first is the left operand: LT with 1 and 2 jumps, GT doesn't. MUL is no
    // comparison, and a branch carrying it doesn't jump even with two nonzero operands.
    const Case cases[] = {{GE, 2, 2, true}, {LE, 3, 2, false}, {LT, 1, 2, true},  {GT, 1, 2, false},
                          {EQ, 2, 2, true}, {NE, 2, 2, false}, {MUL, 2, 2, false}};
    for (const Case& c : cases) {
        HandBuilt list;
        list.Add(CONSTDBL)->m_double = c.a;
        list.Add(CONSTDBL)->m_double = c.b;
        list.Add(Branch_TRUE, -1, "T")->m_subOpcode = c.sub;
        list.Add(CONSTINT, 1);
        list.Add(JUMP, -1, "E");
        list.Add(NOOP, -1, nullptr, "T");
        list.Add(CONSTINT, 2);
        list.Add(NOOP, -1, nullptr, "E");
        list.Close();
        double result = 0;
        ASSERT_EQ(list.Evaluate(nullptr, 0, &result), 0);
        EXPECT_EQ(result, c.jumps ? 2 : 1) << c.sub;
    }
}

TEST(Interpreter, ErrorHookSeesTheFailingInstructionAtTheCursor)
{
    // Static because the hook is a lambda without captures, which can't reach ordinary locals.
    static int seenOpcode = -1;
    static int seenCode = -1;
    static int32_t seenResult = 0;
    SetInterpreterErrorHook([](TList<CInstruction*>* list, int code, int32_t result) {
        seenOpcode = list->GetCursor()->value->m_opcode;
        seenCode = code;
        // Passing the failure on keeps the usual handling in place, and the message id checked at
        // the end shows that it still happens.
        seenResult = result;
        DefaultInterpreterErrorHook(list, code, result);
    });
    CInterpreter interpreter;
    ASSERT_EQ(interpreter.ParseExpression("1 + sqrt(-4)", 0), 0);
    // EXPECT rather than ASSERT, so that a mismatch doesn't leave the test with the hook still
    // installed for the tests after it.
    EXPECT_EQ(interpreter.Execute(nullptr, 0), kScriptDivByZero);
    SetInterpreterErrorHook(nullptr);
    EXPECT_EQ(seenOpcode, CALL);
    EXPECT_EQ(seenCode, 78);
    EXPECT_EQ(seenResult, kScriptDivByZero);
    EXPECT_EQ(ScriptLastMessageId(), 78);
}

TEST(Interpreter, ParserHookReceivesTokenTextAndLine)
{
    static std::string seenText;
    static int seenLine = -1;
    static int seenCode = -1;
    SetParserErrorHook([](const char* text, int line, int code) {
        seenText = text;
        seenLine = line;
        seenCode = code;
        DefaultParserErrorHook(text, line, code);
    });
    CInterpreter unknown;
    EXPECT_EQ(unknown.ParseExpression("P1 +\n  foo(2)", 30), kScriptFailure);
    SetParserErrorHook(nullptr);
    EXPECT_EQ(seenText, "(");
    EXPECT_EQ(seenLine, 31);
    EXPECT_EQ(seenCode, 71);
    // The recorded message differs from the code the hook last received: 72 against 71.
    EXPECT_EQ(ScriptLastMessageId(), 72);
}

class InCurrentFolder : public ::testing::Test {
protected:
    // A missing file reads as an empty string, so a dump that was never written fails the
    // comparison with its expected text.
    static std::string Read(const char* name)
    {
        std::ifstream in(name);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // Dumps go to the current folder under names made from the line number, so each test gets a
    // folder of its own, named after it; otherwise files left by one test would shift the numbers
    // in another.
    scripttest::ScopedCurrentFolder m_folder{std::string("script_dump_") +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name()};
};

TEST_F(InCurrentFolder, DumpWritesANewFileForEveryParseOfALine)
{
    CInterpreter first;
    ASSERT_EQ(first.ParseExpression("P1 > 2 ? 1 : 0", 7, true), 0);
    CInterpreter second;
    ASSERT_EQ(second.ParseExpression("sin(P2)", 7, true), 0);
    CInterpreter condition;
    ASSERT_EQ(condition.ParseCondition("P3", 7, true), 0);
    CInterpreter failed;
    ASSERT_NE(failed.ParseExpression("P1 +", 7, true), 0);
    // The listing shows how a conditional is laid out: Branch_FALSE carries GT and goes to 1? when
    // P1 > 2 does not hold, and JUMP 2? skips the other value. A label stands before the tab of
    // its entry.
    EXPECT_EQ(Read("7.0.expr"), "\tLOAD P1\n\tCONSTINT 2\n\tBranch_FALSE GT 1?\n\tCONSTINT 1\n\tJUMP 2?\n1?\tNOOP \n"
                                "\tCONSTINT 0\n2?\tNOOP \n\tNOOP \n");
    EXPECT_EQ(Read("7.1.expr"), "\tLOAD P2\n1\tCALL sin\n\tNOOP \n");
    EXPECT_EQ(Read("7.0.cond"), "\tLOAD P3\n\tNOOP \n");
    EXPECT_FALSE(std::filesystem::exists("7.2.expr"));
}

// A dump holds the program's expressions and may land in a folder others read: it is its owner's
// alone, whatever the file-creation mask and the folder's handed-down access list grant, and a
// link planted under a dump's name is passed over, never written through.
TEST_F(InCurrentFolder, DumpIsTheOwnersAloneAndNeverWrittenThroughALink)
{
    // Done before the dumps are made, as a list is handed down only to files created afterwards.
    // Where this can't be set up the result is false and the list check below is left out.
    const bool listHandedDown = testsupport::HandDownAccessTo(".", 4243);
    std::ofstream("victim") << "victim\n";
    std::filesystem::create_symlink("victim", "9.0.expr");
    // With an empty mask nothing is taken away from the mode asked for, so the 0600 checked below
    // must come from the dump itself.
    const mode_t mask = ::umask(0);
    CInterpreter expression;
    // The results are kept and checked only after the mask is restored: an ASSERT in between could
    // return early and leave the whole process with an empty mask.
    const int32_t parsedExpression = expression.ParseExpression("P1 + 2", 9, true);
    CInterpreter condition;
    const int32_t parsedCondition = condition.ParseCondition("P3", 9, true);
    ::umask(mask);
    ASSERT_EQ(parsedExpression, 0);
    ASSERT_EQ(parsedCondition, 0);
    EXPECT_EQ(Read("victim"), "victim\n");
    for (const char* dump : {"9.1.expr", "9.0.cond"}) {
        SCOPED_TRACE(dump);
        struct stat info {};
        // lstat looks at the entry itself, so a link under the dump's name would show up as a link
        // and not as its target.
        ASSERT_EQ(::lstat(dump, &info), 0);
        EXPECT_TRUE(S_ISREG(info.st_mode));
        EXPECT_EQ(info.st_mode & 07777, 0600u);
        if (listHandedDown) {
            EXPECT_FALSE(testsupport::HasAccessList(dump));
        }
    }
}

TEST(Interpreter, DumpToAnUnwritablePlaceFailsQuietly)
{
    CInterpreter interpreter;
    ASSERT_EQ(interpreter.ParseExpression("1", 0), 0);
    // The failed write is reported by the return value alone.
    EXPECT_FALSE(interpreter.DumpToFile("/nonexistent-folder/x.expr"));
}

TEST(Interpreter, ExpressionsOfOneArenaGoWithIt)
{
    Parameters params;
    CArena arena(4096);
    std::vector<CInterpreter*> parsed;
    for (const ValueCase& c : kValues) {
        CInterpreter* interpreter = CInterpreter::Create(&arena);
        ASSERT_EQ(interpreter->ParseExpression(c.text, 1), 0) << c.text;
        parsed.push_back(interpreter);
        // Both the interpreter and the instructions its parser makes must come from the arena.
        EXPECT_TRUE(arena.Owns(interpreter));
        EXPECT_TRUE(arena.Owns(interpreter->GetList().GetHead()->value));
    }
    // Each evaluates as one made alone does, and again after the others ran.
    for (int round = 0; round < 2; ++round) {
        for (size_t i = 0; i < parsed.size(); ++i) {
            // A new block for each evaluation, because "P1 = 3" writes to it and would change the
            // rows that read P1.
            Parameters fresh;
            double result = -12345;
            ASSERT_EQ(parsed[i]->Evaluate(fresh.p, CInterpreter::kRunParameterCount, &result), 0) << kValues[i].text;
            EXPECT_DOUBLE_EQ(result, kValues[i].value) << kValues[i].text;
        }
    }
    // A parse that stops halfway must also leave an interpreter that can be destroyed.
    CInterpreter* failed = CInterpreter::Create(&arena);
    EXPECT_NE(failed->ParseExpression("P1 + (", 1), 0);
    CInterpreter::Destroy(failed);
    // Destroy comes before Release, since it works on objects whose memory belongs to the arena;
    // after Release the pointers in the vector must not be used.
    for (CInterpreter* interpreter : parsed)
        CInterpreter::Destroy(interpreter);  // frees the evaluation stacks; the rest goes with the arena
    arena.Release();

    // Without an arena the interpreter stands alone, and Destroy is all it needs. Destroy also
    // accepts null.
    CInterpreter* alone = CInterpreter::Create(nullptr);
    EXPECT_FALSE(arena.Owns(alone));
    ASSERT_EQ(alone->ParseExpression("P1 * 2", 1), 0);
    double result = 0;
    ASSERT_EQ(alone->Evaluate(params.p, CInterpreter::kRunParameterCount, &result), 0);
    EXPECT_EQ(result, 4);
    CInterpreter::Destroy(alone);
    CInterpreter::Destroy(nullptr);
}

TEST(Interpreter, AListChangedAfterARunRunsAsChanged)
{
    HandBuilt list;
    list.Add(CONSTINT, 4);
    list.Close();
    double result = 0;
    ASSERT_EQ(list.Evaluate(nullptr, 0, &result), 0);
    EXPECT_EQ(result, 4);
    // The list is now 4, NOOP, NEG, NOOP. Anything prepared for the first run is out of date, and
    // reusing it would give 4 again.
    list.Add(NEG);
    list.Close();
    ASSERT_EQ(list.Evaluate(nullptr, 0, &result), 0);
    EXPECT_EQ(result, -4);

    // A second parse into one interpreter appends; its expression runs too.
    CInterpreter twice;
    ASSERT_EQ(twice.ParseExpression("P1 = 5", 0), 0);
    Parameters params;
    ASSERT_EQ(twice.Execute(params.p, 150), 0);
    ASSERT_EQ(twice.ParseExpression("P2 = P1 * 2", 0), 0);
    // Runs both expressions in order: P1 becomes 5 once more and P2 = 5 * 2 = 10.
    ASSERT_EQ(twice.Execute(params.p, 150), 0);
    EXPECT_EQ(params.p[2], 10);
}

TEST(Interpreter, LoopsRunWhetherOrNotTheirStackStaysLevel)
{
    // P1 counts down to 0: the stack is level on every pass.
    HandBuilt level;
    level.Add(NOOP, -1, nullptr, "L");
    level.Add(LOAD, 1);
    level.Add(CONSTINT, 1);
    level.Add(SUB);
    level.Add(SAVE, 1);
    level.Add(LOAD, 1);
    level.Add(CONSTINT, 0);
    // The branch compares two values and takes both, so the stack is empty again at L. From 3, P1
    // goes to 2, 1 and 0, and the third pass falls through to the 7.
    level.Add(Branch_TRUE, -1, "L")->m_subOpcode = NE;
    level.Add(CONSTINT, 7);
    level.Close();
    Parameters params;
    params.p[1] = 3;
    double result = 0;
    ASSERT_EQ(level.Evaluate(params.p, 150, &result), 0);
    EXPECT_EQ(params.p[1], 0);
    EXPECT_EQ(result, 7);

    // The same loop leaving a value behind on each pass: the values pile up and the last is on top.
    HandBuilt piling;
    piling.Add(NOOP, -1, nullptr, "L");
    // This first load is the value left behind: 3, then 2, then 1. The loop ends with the 1 on
    // top, and the stack it needs depends on the number of passes, so it can't be worked out from
    // the list alone.
    piling.Add(LOAD, 1);
    piling.Add(LOAD, 1);
    piling.Add(CONSTINT, 1);
    piling.Add(SUB);
    piling.Add(SAVE, 1);
    piling.Add(LOAD, 1);
    // With no comparison set, the branch tests a single value and jumps while P1 is not 0.
    piling.Add(Branch_TRUE, -1, "L");
    piling.Close();
    params.p[1] = 3;
    ASSERT_EQ(piling.Evaluate(params.p, 150, &result), 0);
    EXPECT_EQ(params.p[1], 0);
    EXPECT_EQ(result, 1);
}

// A host function that takes one value more than it declares.
class GreedyFunction final : public CFunctionPrototype {
public:
    GreedyFunction() : CFunctionPrototype("greedy_test") {}
    // The second Pop may find the stack empty; b then keeps its 0, which is why the call alone
    // returns 1 + 0.
    double Call(CFixedStack& stack) override
    {
        double a = 0;
        double b = 0;
        stack.Pop(a);
        stack.Pop(b);
        return a + b;
    }
    // The evaluator can rely only on this declared number before the call, so the extra value
    // taken shows up only afterwards.
    int ArgumentCount() const override { return 1; }
};

TEST(Interpreter, AFunctionTakingAnOperandBeyondItsArgumentsIsRefused)
{
    // The parser finds functions in the shared library, so this one has to go there. It stays
    // registered for later tests in the same process, under a name no built-in has.
    CFunctionRegistry::Library().Register(std::make_unique<GreedyFunction>());
    Parameters params;
    // Alone it finds nothing more to take.
    CInterpreter alone;
    ASSERT_EQ(alone.ParseExpression("greedy_test(1)", 0), 0);
    double result = -1;
    ASSERT_EQ(alone.Evaluate(params.p, 150, &result), 0);
    EXPECT_EQ(result, 1);
    // Beside an operand it takes that one, and the addition then misses it.
    CInterpreter beside;
    ASSERT_EQ(beside.ParseExpression("P1 + greedy_test(1)", 0), 0);
    // The function takes its 1 and also the 2 loaded from P1, and returns 3. That leaves one value
    // for an addition that needs two.
    EXPECT_EQ(beside.Evaluate(params.p, 150, &result), kScriptFailure);
    EXPECT_EQ(ScriptLastMessageId(), 80);
    EXPECT_EQ(result, 0);
}

}  // namespace
