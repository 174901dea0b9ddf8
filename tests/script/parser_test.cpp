// The parser: instruction lists of expression texts, labels of calls and conditionals, and the
// refusals with their message ids.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "core/script/script_messages.h"
#include "tests/script/script_test_util.h"

namespace {

using scripttest::Dump;

// In the dump, " | " parts the instructions, and a label, if there is one, stands before the tab.
struct ParseCase {
    const char* text;
    const char* dump;
};

// Operands come before their operator, and a NOOP closes each list. A comparison right before "?"
// is folded into the branch, so "P1 > 2 ?" becomes Branch_FALSE GT, which jumps to the else part
// when the test fails. An outer conditional draws both its labels before an inner one, hence 1?
// and 2? outside, 3? and 4? inside. A stray ")" or a ";" ends the expression without an error, and
// what follows emits nothing. Parameter names take their leading digits only: "p007" is P7 and
// "P1X" is P1.
const ParseCase kParseCases[] = {
    {"P1 + P2 * 2", "\tLOAD P1 | \tLOAD P2 | \tCONSTINT 2 | \tMUL | \tADD | \tNOOP"},
    {"P3 = sin(30)", "\tCONSTINT 30 | 1\tCALL sin | \tSAVE P3 | \tNOOP"},
    {"P1 > 2 ? 10 : 20", "\tLOAD P1 | \tCONSTINT 2 | \tBranch_FALSE GT 1? | \tCONSTINT 10 | \tJUMP 2? | 1?\tNOOP | "
                         "\tCONSTINT 20 | 2?\tNOOP | \tNOOP"},
    {"P1 ? 2 : 3",
     "\tLOAD P1 | \tBranch_FALSE NOOP 1? | \tCONSTINT 2 | \tJUMP 2? | 1?\tNOOP | \tCONSTINT 3 | 2?\tNOOP | \tNOOP"},
    {"P1 >= 1 ? (P2 == 2 ? 1 : 2) : 3",
     "\tLOAD P1 | \tCONSTINT 1 | \tBranch_FALSE GE 1? | \tLOAD P2 | \tCONSTINT 2 | \tBranch_FALSE EQ 3? | "
     "\tCONSTINT 1 | \tJUMP 4? | 3?\tNOOP | \tCONSTINT 2 | 4?\tNOOP | \tJUMP 2? | 1?\tNOOP | \tCONSTINT 3 | "
     "2?\tNOOP | \tNOOP"},
    {"P1 - P2 - P3", "\tLOAD P1 | \tLOAD P2 | \tSUB | \tLOAD P3 | \tSUB | \tNOOP"},
    {"P1 = P2 = 3", "\tLOAD P2 | \tSAVE P1 | \tCONSTINT 3 | \tSAVE P1 | \tCLEAN | \tNOOP"},
    {"P1 /= 2", "\tLOAD P1 | \tCONSTINT 2 | \tDIV | \tSAVE P1 | \tNOOP"},
    {"5 = 3", "\tCONSTINT 5 | \tCONSTINT 3 | \tSAVE P5 | \tCLEAN | \tNOOP"},
    {"-P1 + !P2 + ~3 + +4",
     "\tLOAD P1 | \tNEG | \tLOAD P2 | \tNOT | \tADD | \tCONSTINT 3 | \tBITWISE_NOT | \tADD | \tCONSTINT 4 | "
     "\tADD | \tNOOP"},
    {"P1 AND P2 OR P3 && P4 || !P5",
     "\tLOAD P1 | \tLOAD P2 | \tAND | \tLOAD P3 | \tLOAD P4 | \tAND | \tOR | \tLOAD P5 | \tNOT | \tOR | \tNOOP"},
    {"P1 | P2 ^ P3 & P4", "\tLOAD P1 | \tLOAD P2 | \tLOAD P3 | \tLOAD P4 | \tBITWISE_AND | \tBITWISE_XOR | "
                          "\tBITWISE_OR | \tNOOP"},
    {"P1 == P2 != P3 < P4", "\tLOAD P1 | \tLOAD P2 | \tEQ | \tLOAD P3 | \tLOAD P4 | \tLT | \tNE | \tNOOP"},
    {"P1 % 3 <= P2 / 4", "\tLOAD P1 | \tCONSTINT 3 | \tMOD | \tLOAD P2 | \tCONSTINT 4 | \tDIV | \tLE | \tNOOP"},
    {"P1 + 2 ) + 5", "\tLOAD P1 | \tCONSTINT 2 | \tADD | \tNOOP"},
    {"P1 ; P2", "\tLOAD P1 | \tNOOP"},
    {"1,5 + 2.25", "\tCONSTDBL 1.5 | \tCONSTDBL 2.25 | \tADD | \tNOOP"},
    {"0x1F + 010 + 09", "\tCONSTINT 31 | \tCONSTINT 8 | \tADD | \tCONSTINT 0 | \tADD | \tNOOP"},
    {"0xFFFFFFFFF + 99999999999", "\tCONSTINT 2147483647 | \tCONSTINT 2147483647 | \tADD | \tNOOP"},
    {"1e-5", "\tCONSTDBL 1 | \tCONSTINT 5 | \tSUB | \tNOOP"},
    {"'a' + \"txt\"", "\tCONSTCHAR a | \tCONSTSTR txt | \tADD | \tNOOP"},
    {"p007 + P1X", "\tLOAD P7 | \tLOAD P1 | \tADD | \tNOOP"},
    {"SQRT(16) + pi()", "\tCONSTINT 16 | 1\tCALL SQRT | 2\tCALL pi | \tADD | \tNOOP"},
    {"P150", "\tLOAD P150 | \tNOOP"},
    {"(((P1)))", "\tLOAD P1 | \tNOOP"},
    {"#line 7 \"x.kp\"\nP1", "\tLOAD P1 | \tNOOP"},
};

class ParserEmits : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParserEmits, InstructionList)
{
    CInterpreter interpreter;
    // A failed parse ends the case here, so a half-built list is never compared, and the last
    // error text shows why it failed.
    ASSERT_EQ(interpreter.ParseExpression(GetParam().text, 1), 0) << GetParam().text << ": " << ScriptLastErrorText();
    EXPECT_EQ(Dump(interpreter), GetParam().dump) << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(Table, ParserEmits, ::testing::ValuesIn(kParseCases));

// Calls and conditionals draw from one counter. The conditional has taken 1 and 2 before its
// branches are parsed, so sin gets 3 and cos gets 4. Only conditional labels carry the "?".
TEST(Parser, CallLabelsFollowTheLabelCounter)
{
    CInterpreter interpreter;
    ASSERT_EQ(interpreter.ParseExpression("P1 ? sin(1) : cos(2)", 0), 0);
    EXPECT_EQ(Dump(interpreter),
              "\tLOAD P1 | \tBranch_FALSE NOOP 1? | \tCONSTINT 1 | 3\tCALL sin | \tJUMP 2? | 1?\tNOOP | "
              "\tCONSTINT 2 | 4\tCALL cos | 2?\tNOOP | \tNOOP");
}

// The second argument of ParseExpression is the line given to the first token. The assigned P1
// leaves no load of its own, so the list starts with LOAD P2 and ends its real work with SAVE P1.
// The closing NOOP belongs to no token and carries -1, a value that anything mapping instructions
// to source lines must expect.
TEST(Parser, InstructionsCarryTheirTokensLine)
{
    CInterpreter interpreter;
    ASSERT_EQ(interpreter.ParseExpression("P1 = sin(P2)", 17), 0);
    const auto* node = interpreter.GetList().GetHead();
    EXPECT_EQ(node->value->m_line, 17);        // LOAD P2
    EXPECT_EQ(node->next->value->m_line, 17);  // CALL sin
    EXPECT_STREQ(node->next->value->m_name, "sin");
    EXPECT_EQ(node->next->next->value->m_line, 17);                 // SAVE P1
    EXPECT_EQ(interpreter.GetList().GetTail()->value->m_line, -1);  // the closing NOOP
}

// Neither parsing nor evaluating empties the list, so a second text ends up behind the first one's
// closing NOOP. A caller that wants one expression alone needs a fresh interpreter.
TEST(Parser, SecondParseAppendsBehindTheFirst)
{
    CInterpreter interpreter;
    ASSERT_EQ(interpreter.ParseExpression("P1", 0), 0);
    double p[150] = {};
    double result = 0;
    ASSERT_EQ(interpreter.Evaluate(p, 150, &result), 0);
    ASSERT_EQ(interpreter.ParseExpression("2", 0), 0);
    EXPECT_EQ(Dump(interpreter), "\tLOAD P1 | \tNOOP | \tCONSTINT 2 | \tNOOP");
}

// The trailing blank is part of most of these names, since the operand is simply put behind it:
// "LOAD " and "P12" make "LOAD P12". Opcode numbers without a name, even -1, give a single blank
// and not a null pointer. Constants print with six significant digits, so 1234567 becomes
// 1.23457e+06 and the text can't be used to restore the value.
TEST(Parser, InstructionTextKeepsMnemonicBlanks)
{
    EXPECT_STREQ(CInstruction::GetOpName(LOAD), "LOAD ");
    EXPECT_STREQ(CInstruction::GetOpName(FUNC_PARAMS_BEGIN), "FUNC_PARAMS_BEGIN");
    EXPECT_STREQ(CInstruction::GetOpName(42), " ");
    EXPECT_STREQ(CInstruction::GetOpName(53), " ");
    EXPECT_STREQ(CInstruction::GetOpName(57), " ");
    EXPECT_STREQ(CInstruction::GetOpName(-1), " ");
    CInstruction branch(Branch_FALSE);
    branch.m_subOpcode = GE;
    branch.SetString(CInstruction::DupString("1?"));
    EXPECT_EQ(branch.Format(), "Branch_FALSE GE 1?");
    CInstruction constant(CONSTDBL);
    constant.m_double = 0.1;
    EXPECT_EQ(constant.Format(), "CONSTDBL 0.1");
    constant.m_double = 1234567.0;
    EXPECT_EQ(constant.Format(), "CONSTDBL 1.23457e+06");
    CInstruction load(LOAD);
    load.m_intValue = 12;
    EXPECT_EQ(load.Format(), "LOAD P12");
}

// The closing NOOP has no label and is left out, while the labelled ones stay because the jumps
// land on them. The listing also puts a tab before the label, which the dump doesn't.
TEST(Parser, ListingSkipsUnlabelledNoops)
{
    CInterpreter interpreter;
    ASSERT_EQ(interpreter.ParseExpression("P1 > 2 ? 10 : 20", 0), 0);
    std::ostringstream listing;
    interpreter.WriteListing(listing);
    EXPECT_EQ(listing.str(), "\t\tLOAD P1\n\t\tCONSTINT 2\n\t\tBranch_FALSE GT 1?\n\t\tCONSTINT 10\n\t\tJUMP 2?\n"
                             "\t1?\tNOOP \n\t\tCONSTINT 20\n\t2?\tNOOP \n");
}

// The id tells which operand was missing or which rule was broken, so the same stray ")" gives 55
// after "+" but 57 after "*".
struct RefusalCase {
    const char* text;
    int messageId;
};

// Every message id an expression text can reach.
const RefusalCase kRefusals[] = {
    {")", 27},  // an expression can't start with ")"
    {"", 27},
    {"'ab'", 27},              // a malformed character constant
    {"P1 ? (2 : 3) : 4", 30},  // a colon inside parentheses closes no conditional
    {"P1 ? )", 31},
    {"P1 = )", 31},
    {"P1 || )", 34},
    {"P1 && )", 43},
    {"P1 | )", 43},
    {"P1 == )", 46},
    {"P1 > )", 49},
    {"P1 + )", 55},
    {"P1 + 'ab'", 55},
    {"P1 * )", 57},
    {"-)", 57},
    {"sin 30", 59},  // a constant can't follow an operand
    {"P1 P2", 59},
    {"P1 : 2", 59},
    {"P1[2]", 59},
    {"P1 . 2", 59},
    {"sin(;)", 60},
    {"sin()", 60},       // fewer arguments than the function takes
    {"atan2(1,2)", 60},  // the comma is a decimal point: one argument
    {"pi(1)", 61},       // more arguments than the function takes
    {"P0000000000000000000000000000001", 62},
    {"1e999", 63},
    {"(P1 + 2", 70},
    {"sin(30", 70},
    {"foo(1)", 72},
    {"P1(2)", 72},
    {"$", 75},
    {"P1 + \"abc", 75},
    {"P1 ? 2", 89},
    {"P1 ? 2 ; 3", 89},
    {"P100 = 1", 95},
    {"P2 + (P120 = 2)", 95},
    {"X + 1", 96},
    {"pi", 96},
    {"(P1 + 1) = 3", 96},
};

class ParserRefuses : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(ParserRefuses, WithMessage)
{
    CInterpreter interpreter;
    EXPECT_EQ(interpreter.ParseExpression(GetParam().text, 4), kScriptFailure) << GetParam().text;
    EXPECT_EQ(ScriptLastMessageId(), GetParam().messageId) << GetParam().text;
    EXPECT_EQ(ScriptLastErrorText(), ScriptMessageText(GetParam().messageId));
}

INSTANTIATE_TEST_SUITE_P(Table, ParserRefuses, ::testing::ValuesIn(kRefusals));

// Without a "?" behind them the comparisons stay plain GT and LT, whose results AND combines. A
// text that ends after ">" is refused with the same id as "P1 > )" in the table.
TEST(Parser, ConditionUsesTheExpressionGrammar)
{
    CInterpreter interpreter;
    ASSERT_EQ(interpreter.ParseCondition("P1 > 2 AND P2 < 3", 0), 0);
    EXPECT_EQ(Dump(interpreter), "\tLOAD P1 | \tCONSTINT 2 | \tGT | \tLOAD P2 | \tCONSTINT 3 | \tLT | \tAND | \tNOOP");
    CInterpreter bad;
    EXPECT_EQ(bad.ParseCondition("P1 >", 0), kScriptFailure);
    EXPECT_EQ(ScriptLastMessageId(), 49);
}

// Parentheses and unary minus both nest, so both must count towards the limit; with 100000 levels
// an uncounted one could exhaust the stack. The deep text never closes its parentheses, so the
// refusal has to come on the way in, before the missing ")" could be reported as 70. The expected
// message has 100 written out while the accepted text is built from kMaxNesting, so a change of
// the limit touches both.
TEST(Parser, DeepNestingIsRefusedNotOverflowed)
{
    const std::string ok =
        std::string(CParser::kMaxNesting - 2, '(') + "1" + std::string(CParser::kMaxNesting - 2, ')');
    CInterpreter fine;
    EXPECT_EQ(fine.ParseExpression(ok.c_str(), 0), 0);
    const std::string deep = std::string(100000, '(') + "1";
    CInterpreter interpreter;
    EXPECT_EQ(interpreter.ParseExpression(deep.c_str(), 0), kScriptFailure);
    EXPECT_EQ(ScriptLastMessageId(), kMsgNestedTooDeeply);
    EXPECT_EQ(ScriptLastErrorText(), "Expression nested too deeply (more than 100 levels)");
    const std::string minus = std::string(100000, '-') + "1";
    CInterpreter negations;
    EXPECT_EQ(negations.ParseExpression(minus.c_str(), 0), kScriptFailure);
    EXPECT_EQ(ScriptLastMessageId(), kMsgNestedTooDeeply);
}

TEST(Parser, HostFunctionsAreFoundWithoutRegardToCase)
{
    // The function goes into the shared library, where an interpreter finds it without being
    // handed a registry. It isn't taken out again, so the name must not clash with one used by
    // other tests in the same process.
    CFunctionRegistry::Library().Register(
        std::make_unique<CFunctionPrototypeREAL>("Twice_Test", [](double x) { return 2 * x; }));
    CInterpreter interpreter;
    ASSERT_EQ(interpreter.ParseExpression("TWICE_test(21)", 0), 0);
    double result = 0;
    ASSERT_EQ(interpreter.Evaluate(nullptr, 0, &result), 0);
    EXPECT_EQ(result, 42);
}

}  // namespace

namespace {

// A parser that appends a copy of an instruction, as a compiler deriving from it may.
class CopyingParser : public CParser {
public:
    using CParser::CParser;
    using CParser::EmitCopy;
};

// A resolved target points into the list the instruction was evaluated in, so a copy placed in
// another list must not keep it. The copy keeps the label text "1?", from which the target can be
// looked up anew, while a call keeps its function pointer because that doesn't depend on the list.
TEST(Parser, CopiesKeepTheOperationButNotTheResolvedTarget)
{
    CInterpreter source;
    ASSERT_EQ(source.ParseExpression("P1 ? 1 : 2", 0), 0);
    double result = 0;
    ASSERT_EQ(source.Evaluate(nullptr, 0, &result), 0);  // resolves the branch target
    // The head is LOAD P1 and the branch comes right behind it. The check on its target matters:
    // had evaluation left it null, the copy's null target would prove nothing.
    const CInstruction& branch = *source.GetList().GetHead()->next->value;
    ASSERT_NE(branch.m_target, nullptr);

    TList<CInstruction*> list;
    CopyingParser parser(CFunctionRegistry::Library());
    // A writable array and not a literal, because the lexer may change the text it reads.
    char text[] = "sin(30)";
    parser.StartExpression(list, text, 0, 0);
    // The constant 30 is the head, so the call is the second instruction. The pointer is taken
    // before anything is appended.
    CInstruction* call = list.GetHead()->next->value;
    CInstruction* copy = parser.EmitCopy(branch, CInstruction::DupString("L"), true);
    CInstruction* callCopy = parser.EmitCopy(*call, nullptr, false);
    EXPECT_EQ(copy->Format(), "Branch_FALSE NOOP 1?");
    EXPECT_EQ(copy->m_target, nullptr);
    EXPECT_EQ(callCopy->m_function, call->m_function);
    EXPECT_EQ(callCopy->Format(), "CALL sin");
    // This list is filled without an interpreter, so the test itself frees the labels and the
    // instructions, the copies included.
    for (auto* node = list.GetHead(); node; node = node->next) {
        CInstruction::FreeString(node->label);
        delete node->value;
    }
}

}  // namespace
