// The evaluator runs a list it has proved sound as a plan of fused steps, and any other list through
// its checked steps. Here every operand form of every operation and branch runs both ways: value,
// parameters, result code, message and the instruction the error hook is shown must agree.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "core/script/script_messages.h"
#include "tests/script/script_test_util.h"

namespace {

class Twin : public CInterpreter {
public:
    using CInterpreter::HasPlan;
    using CInterpreter::UseCheckedSteps;

    // Lists the parser never makes, built by hand.
    void Add(int opcode, int intValue = -1, const char* string = nullptr, const char* label = nullptr, int sub = NOOP,
             double value = 0)
    {
        auto* instruction = new CInstruction(opcode);
        instruction->m_intValue = intValue;
        instruction->m_subOpcode = sub;
        if (opcode == CONSTDBL)
            instruction->m_double = value;
        if (opcode == CALL)
            instruction->m_function = CFunctionRegistry::Library().Find(string);  // named by the string
        else
            instruction->SetString(CInstruction::DupString(string));
        List().SetCursor(List().GetTail());
        List().Add(instruction, CInstruction::DupString(label));
    }
};

struct Outcome {
    int32_t code = 0;
    double value = 0;
    int messageId = -1;
    std::string message;
    int failingNode = -1;  // position in the list of the instruction the error hook saw
    std::vector<double> parameters;
};

int g_failingNode = -1;

constexpr int kCount = CInterpreter::kRunParameterCount;

Outcome Evaluate(CInterpreter& interpreter, const std::vector<double>& start)
{
    Outcome out;
    out.parameters = start;
    g_failingNode = -1;
    SetInterpreterErrorHook([](TList<CInstruction*>* list, int code, int32_t result) {
        int at = 0;
        for (auto* node = list->GetHead(); node && node != list->GetCursor(); node = node->next)
            ++at;
        g_failingNode = at;
        DefaultInterpreterErrorHook(list, code, result);
    });
    out.code = interpreter.Evaluate(out.parameters.data(), kCount, &out.value);
    SetInterpreterErrorHook(nullptr);
    out.messageId = interpreter.GetLastMessageId();
    out.message = interpreter.GetLastErrorText();
    out.failingNode = g_failingNode;
    return out;
}

bool Same(double a, double b)
{
    return (std::isnan(a) && std::isnan(b)) || std::memcmp(&a, &b, sizeof a) == 0;
}

// Runs the planned and the checked interpreter twice each (the second run reuses the plan) on each
// parameter set and compares everything they leave behind.
void ExpectSameBothWays(Twin& planned, Twin& checked, const std::string& what)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const double sets[][4] = {{2, 3, -1.5, 0},  {0, 0, 0, 1},   {1e-11, -7, 3e9, 0},
                              {nan, 1, inf, 1}, {-4, -4, 2, 0}, {5, 5e-11, -0.0, 1}};
    checked.UseCheckedSteps();
    for (const auto& set : sets) {
        std::vector<double> start(kCount, 0.0);
        for (int i = 0; i < 4; ++i)
            start[static_cast<size_t>(i) + 1] = set[i];
        for (int round = 0; round < 2; ++round) {
            const Outcome a = Evaluate(planned, start);
            const Outcome b = Evaluate(checked, start);
            const std::string context = what + " with P1=" + std::to_string(set[0]) + " P2=" + std::to_string(set[1]) +
                                        " P3=" + std::to_string(set[2]) + " P4=" + std::to_string(set[3]);
            EXPECT_EQ(a.code, b.code) << context;
            EXPECT_TRUE(Same(a.value, b.value)) << context << ": " << a.value << " against " << b.value;
            EXPECT_EQ(a.messageId, b.messageId) << context;
            EXPECT_EQ(a.message, b.message) << context;
            EXPECT_EQ(a.failingNode, b.failingNode) << context;
            for (size_t i = 0; i < start.size(); ++i)
                EXPECT_TRUE(Same(a.parameters[i], b.parameters[i])) << context << ": P" << i;
        }
    }
    EXPECT_FALSE(checked.HasPlan()) << what;
}

void ExpectSameBothWays(const std::string& text, bool proved = true)
{
    Twin planned;
    Twin checked;
    ASSERT_EQ(planned.ParseExpression(text.c_str(), 1), 0) << text;
    ASSERT_EQ(checked.ParseExpression(text.c_str(), 1), 0) << text;
    ExpectSameBothWays(planned, checked, text);
    EXPECT_EQ(planned.HasPlan(), proved) << text;
}

std::string Fill(std::string pattern, const std::string& op)
{
    for (size_t at = pattern.find('@'); at != std::string::npos; at = pattern.find('@', at + op.size()))
        pattern.replace(at, 1, op);
    return pattern;
}

TEST(EvaluationPlan, EveryOperandFormOfEveryOperationAgreesWithTheCheckedSteps)
{
    // Both operands on the stack, or a constant or parameter on the right of a stack value, or a
    // value made of a parameter and a constant (either way round) or of two parameters; the
    // constants include a zero divisor, which stays a checked step.
    const char* const operations[] = {"*", "/",  "%",  "+",   "-",  ">=", "<=", "<",
                                      ">", "==", "!=", "AND", "OR", "|",  "^",  "&"};
    const char* const forms[] = {
        "(P1 + P3) @ (P2 - P4)", "(P1 + P3) @ 4", "(P1 + P3) @ P2",   "P1 @ 2,5", "2,5 @ P2", "P1 @ P2", "P1 @ 0",
        "(P2 * 2) @ 0",          "P2 @ P4",       "P4 @ P4 + P2 @ P3"};
    for (const char* op : operations)
        for (const char* form : forms)
            ExpectSameBothWays(Fill(form, op));
}

TEST(EvaluationPlan, EveryFormOfAComparingBranchAgreesWithTheCheckedSteps)
{
    const char* const comparisons[] = {">=", "<=", "<", ">", "==", "!="};
    const char* const forms[] = {"P1 @ P2 ? P3 : 4",
                                 "P1 @ 2 ? 1 : P2",
                                 "3 @ P2 ? 1 : 0",
                                 "(P1 + P2) @ P3 ? 1 : 0",
                                 "(P1 + P2) @ 5 ? 1 : 0",
                                 "(P1 + P2) @ (P3 - 1) ? 1 : 0",
                                 "P4 ? (P1 @ P3 ? P2 : 7) : 8",
                                 "P1 @ P1 ? P2 / P4 : P2"};
    for (const char* comparison : comparisons)
        for (const char* form : forms)
            ExpectSameBothWays(Fill(form, comparison));
}

TEST(EvaluationPlan, CallsStoresAndRefusalsAgreeWithTheCheckedSteps)
{
    const char* const planned[] = {
        "P5 = sqrt(P1 * P1 + P2 * P2)",
        "atan(P1 / P2) + pi()",
        "sqrt(P3)",
        "abs(P3) + fabs(P1 - P2)",
        "P6 = P1 / P2",
        "-P1 + !P2 - ~P3",
        "P1 ? P2 : P3",
        "log(P1 - P1)",
        "P150 + 1",  // a plan, but the block is too short for it
        "++P1",
        "P7 = P1 = P2",
        "Int(P3) * tan(P1)",
        "'A' + P2",
        "P1 > 2 AND P2 <= 7",
        "P99 = P149",
    };
    for (const char* text : planned)
        ExpectSameBothWays(text);
    // A call that finds no argument can't be proved, nor a load of a parameter whose number no
    // block can hold (it saturates at the largest int).
    ExpectSameBothWays("P2 + sin(P1 = 1)", false);
    ExpectSameBothWays("P6666666663 + 4", false);
}

// A host function, which refuses 0.
class HostFunction final : public CFunctionPrototype {
public:
    HostFunction() : CFunctionPrototype("plan_test_host") {}
    double Call(CFixedStack& stack) override
    {
        double a = 0;
        stack.Pop(a);
        if (a == 0)
            throw int32_t{-77};
        return 10 - a;
    }
    int ArgumentCount() const override { return 1; }
};

TEST(EvaluationPlan, HostFunctionsSeeJustTheStackBelowThem)
{
    CFunctionRegistry::Library().Register(std::make_unique<HostFunction>());
    // Called with values below its argument, with none, and refusing (P2 - P2 is 0).
    for (const char* text : {"P1 + P2 * plan_test_host(P3)", "plan_test_host(P1)", "P1 + plan_test_host(P2 - P2) * P3",
                             "P4 ? plan_test_host(P4 - 1) : P1 + plan_test_host(P1)"})
        ExpectSameBothWays(text);
}

TEST(EvaluationPlan, HandMadeListsAgreeWithTheCheckedSteps)
{
    struct Instruction {
        int opcode;
        int intValue;
        const char* string;
        const char* label;
        int sub;
        double value;
    };
    using Program = std::vector<Instruction>;
    std::vector<std::pair<const char*, Program>> programs;
    // Branch_TRUE in every operand form.
    for (int sub : {GE, LE, LT, GT, EQ, NE}) {
        for (int form = 0; form < 4; ++form) {
            Program p;
            const bool leftParameter = form == 0 || form == 1;
            const bool rightParameter = form == 0 || form == 2;
            p.push_back(leftParameter ? Instruction{LOAD, 1, nullptr, nullptr, NOOP, 0}
                                      : Instruction{CONSTDBL, -1, nullptr, nullptr, NOOP, 2});
            p.push_back(rightParameter ? Instruction{LOAD, 2, nullptr, nullptr, NOOP, 0}
                                       : Instruction{CONSTDBL, -1, nullptr, nullptr, NOOP, 3});
            p.push_back({Branch_TRUE, -1, "T", nullptr, sub, 0});
            p.push_back({CONSTINT, 1, nullptr, nullptr, NOOP, 0});
            p.push_back({JUMP, -1, "E", nullptr, NOOP, 0});
            p.push_back({NOOP, -1, nullptr, "T", NOOP, 0});
            p.push_back({CONSTINT, 2, nullptr, nullptr, NOOP, 0});
            p.push_back({NOOP, -1, nullptr, "E", NOOP, 0});
            programs.emplace_back("branch true", p);
        }
    }
    // A jump that lands between a load and the operation after it, which must not become one step:
    // with P4 nonzero it skips P1 + P2 and the first load of P3, leaving P2 - P3 on top of P1.
    programs.emplace_back("landing inside a fusable run", Program{
                                                              {LOAD, 1, nullptr, nullptr, NOOP, 0},
                                                              {LOAD, 2, nullptr, nullptr, NOOP, 0},
                                                              {LOAD, 4, nullptr, nullptr, NOOP, 0},
                                                              {Branch_TRUE, -1, "L", nullptr, NOOP, 0},
                                                              {ADD, -1, nullptr, nullptr, NOOP, 0},
                                                              {LOAD, 3, nullptr, "L", NOOP, 0},
                                                              {LOAD, 3, nullptr, nullptr, NOOP, 0},
                                                              {SUB, -1, nullptr, nullptr, NOOP, 0},
                                                          });
    // CLEAN on an empty and on a full stack, CHECKARG both ways, an unknown branch test, ERR_OP.
    programs.emplace_back("clean", Program{{CLEAN, -1, nullptr, nullptr, NOOP, 0},
                                           {LOAD, 1, nullptr, nullptr, NOOP, 0},
                                           {LOAD, 2, nullptr, nullptr, NOOP, 0},
                                           {CLEAN, -1, nullptr, nullptr, NOOP, 0}});
    programs.emplace_back("checkarg", Program{{LOAD, 4, nullptr, nullptr, NOOP, 0},
                                              {CHECKARG, 1, nullptr, nullptr, NOOP, 0},
                                              {LOAD, 2, nullptr, nullptr, NOOP, 0}});
    for (int opcode : {int(Branch_TRUE), int(Branch_FALSE)})
        programs.emplace_back("unknown test", Program{{LOAD, 1, nullptr, nullptr, NOOP, 0},
                                                      {LOAD, 2, nullptr, nullptr, NOOP, 0},
                                                      {opcode, -1, "X", nullptr, MUL, 0},
                                                      {NEG, -1, nullptr, nullptr, NOOP, 0},
                                                      {NOOP, -1, nullptr, "X", NOOP, 0}});
    // The built-in functions of two arguments, called directly by the plan (the lexer takes a
    // comma for a decimal one, so only a hand-made list calls them); fmod refuses P4 = 0.
    for (const char* function : {"atan2", "fmod"})
        programs.emplace_back(function, Program{{LOAD, 3, nullptr, nullptr, NOOP, 0},
                                                {LOAD, 1, nullptr, nullptr, NOOP, 0},
                                                {LOAD, 4, nullptr, nullptr, NOOP, 0},
                                                {CALL, -1, function, nullptr, NOOP, 0},
                                                {MUL, -1, nullptr, nullptr, NOOP, 0}});
    programs.emplace_back("error", Program{{LOAD, 1, nullptr, nullptr, NOOP, 0},
                                           {LOAD, 4, nullptr, nullptr, NOOP, 0},
                                           {Branch_FALSE, -1, "X", nullptr, NOOP, 0},
                                           {ERR_OP, -1, nullptr, nullptr, NOOP, 0},
                                           {NOOP, -1, nullptr, "X", NOOP, 0}});
    for (const auto& [what, program] : programs) {
        Twin planned;
        Twin checked;
        for (Twin* twin : {&planned, &checked}) {
            for (const Instruction& in : program)
                twin->Add(in.opcode, in.intValue, in.string, in.label, in.sub, in.value);
            twin->Add(NOOP);
        }
        ExpectSameBothWays(planned, checked, what);
        EXPECT_TRUE(planned.HasPlan()) << what;
    }
}

}  // namespace
