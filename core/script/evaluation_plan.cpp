// The evaluation plan: an interpreter's list, once proved sound, turned into a flat array of steps
// that run without checks. Made on the first evaluation; Evaluate runs it whenever the parameter
// block is large enough, and Run's checked steps otherwise.
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <utility>
#include <vector>

#include "core/script/evaluation_ops.h"
#include "core/script/functions.h"
#include "core/script/interpreter.h"
#include "core/script/script_messages.h"

using evalops::kZeroDivisor;
using evalops::TruncateToInt32;

namespace {

// The two-value operations: step name, opcode, result of a (the value below) and b, and whether b is
// a divisor that must not be zero. Each has a step for each operand form (see OperandForm).
#define ZELVO_PLAN_BINARY(X, Y)                                                                                        \
    X(Y, Mul, MUL, a* b, false, false)                                                                                 \
    X(Y, Div, DIV, a / b, true, false)                                                                                 \
    X(Y, Mod, MOD, std::fmod(a, b), true, true)                                                                        \
    X(Y, Add, ADD, a + b, false, false)                                                                                \
    X(Y, Sub, SUB, a - b, false, false)                                                                                \
    X(Y, Ge, GE, a >= b ? 1.0 : 0.0, false, false)                                                                     \
    X(Y, Le, LE, a <= b ? 1.0 : 0.0, false, false)                                                                     \
    X(Y, Lt, LT, a < b ? 1.0 : 0.0, false, false)                                                                      \
    X(Y, Gt, GT, a > b ? 1.0 : 0.0, false, false)                                                                      \
    X(Y, Eq, EQ, a == b ? 1.0 : 0.0, false, false)                                                                     \
    X(Y, Ne, NE, a != b ? 1.0 : 0.0, false, false)                                                                     \
    X(Y, Or, OR, a != 0 || b != 0 ? 1.0 : 0.0, false, false)                                                           \
    X(Y, And, AND, a != 0 && b != 0 ? 1.0 : 0.0, false, false)                                                         \
    X(Y, BitwiseOr, BITWISE_OR, static_cast<double>(TruncateToInt32(a) | TruncateToInt32(b)), false, false)            \
    X(Y, BitwiseXor, BITWISE_XOR, static_cast<double>(TruncateToInt32(a) ^ TruncateToInt32(b)), false, false)          \
    X(Y, BitwiseAnd, BITWISE_AND, static_cast<double>(TruncateToInt32(a) & TruncateToInt32(b)), false, false)

// The comparisons a branch can test: step name, opcode, test of a (the value below) and b.
#define ZELVO_PLAN_COMPARISON(X, Y)                                                                                    \
    X(Y, Ge, GE, a >= b)                                                                                               \
    X(Y, Le, LE, a <= b)                                                                                               \
    X(Y, Lt, LT, a < b)                                                                                                \
    X(Y, Gt, GT, a > b)                                                                                                \
    X(Y, Eq, EQ, a == b)                                                                                               \
    X(Y, Ne, NE, a != b)

// Where a fused step finds its operands a and b: S both on the stack; K: a on the stack, b a
// constant; P: a on the stack, b a parameter; then a value pushed from PK: a parameter and a
// constant, KP: a constant and a parameter, PP: two parameters. The step codes of one operation
// follow each other in this order.
enum OperandForm : int { kFormS, kFormK, kFormP, kFormPK, kFormKP, kFormPP, kFormCount };

// The steps without operand forms, before and after the two-value operations.
#define ZELVO_PLAN_SIMPLE(X)                                                                                           \
    X(End) /* the run ends here; arg: the stack depth, the result on top when nonzero */                               \
    X(Load)                                                                                                            \
    X(Save)                                                                                                            \
    X(Const)                                                                                                           \
    X(Call)     /* a host's function, through the stack */                                                             \
    X(CallNone) /* the built-in functions, called directly */                                                          \
    X(CallOne)                                                                                                         \
    X(CallTwo)                                                                                                         \
    X(Sqrt) /* sqrt and abs computed in place */                                                                       \
    X(Abs)                                                                                                             \
    X(Inc)                                                                                                             \
    X(Dec)                                                                                                             \
    X(Neg)                                                                                                             \
    X(Not)                                                                                                             \
    X(BitwiseNot)                                                                                                      \
    X(CheckArg)                                                                                                        \
    X(Drop)                                                                                                            \
    X(Error)
// Steps that go on at step arg: jumps, then the branches.
#define ZELVO_PLAN_JUMPS(X)                                                                                            \
    X(Jump)                                                                                                            \
    X(DropJump) /* a branch whose test is always false */                                                              \
    X(IfNotValue)                                                                                                      \
    X(IfValue)
#define ZELVO_BINARY_FORMS(X, name) X(name##S) X(name##K) X(name##P) X(name##PK) X(name##KP) X(name##PP)
#define ZELVO_BRANCH_FORMS(X, name)                                                                                    \
    X(IfNot##name##S)                                                                                                  \
    X(If##name##S)                                                                                                     \
    X(IfNot##name##K)                                                                                                  \
    X(If##name##K)                                                                                                     \
    X(IfNot##name##P)                                                                                                  \
    X(If##name##P)                                                                                                     \
    X(IfNot##name##PK) X(If##name##PK) X(IfNot##name##KP) X(If##name##KP) X(IfNot##name##PP) X(If##name##PP)
#define ZELVO_BINARY_FORMS_OF(X, name, opcode, expr, divides, library) ZELVO_BINARY_FORMS(X, name)
#define ZELVO_BRANCH_FORMS_OF(X, name, opcode, test) ZELVO_BRANCH_FORMS(X, name)
// Every step in code order, for the enumeration and for the dispatch table.
#define ZELVO_PLAN_STEPS(X)                                                                                            \
    ZELVO_PLAN_SIMPLE(X)                                                                                               \
    ZELVO_PLAN_BINARY(ZELVO_BINARY_FORMS_OF, X)                                                                        \
    ZELVO_PLAN_JUMPS(X)                                                                                                \
    ZELVO_PLAN_COMPARISON(ZELVO_BRANCH_FORMS_OF, X)

// Operations of a plan step. A plan exists only for a list whose every step is proved to find its
// operands on the stack, so the steps take them without looking.
#define ZELVO_STEP_CODE(name) kStep##name,
enum StepCode : uint16_t { ZELVO_PLAN_STEPS(ZELVO_STEP_CODE) kStepCodeCount };
#undef ZELVO_STEP_CODE

bool Jumps(int code)
{
    return code >= kStepJump && code < kStepCodeCount;
}

// The first step code of an operation's forms, 0 for an opcode that has none; and the step of an
// instruction that needs nothing but its own argument (the step's arg), kStepCodeCount for none.
struct FusedCodes {
    uint16_t binary[OBJECT_SYMBOL + 1] = {};
    uint16_t branch[OBJECT_SYMBOL + 1] = {};
    bool divides[OBJECT_SYMBOL + 1] = {};
    uint16_t plain[OBJECT_SYMBOL + 1] = {};
};
constexpr FusedCodes MakeFusedCodes()
{
    FusedCodes codes;
    for (uint16_t& code : codes.plain)
        code = kStepCodeCount;
    const std::pair<int, StepCode> plain[] = {{LOAD, kStepLoad},
                                              {SAVE, kStepSave},
                                              {INC, kStepInc},
                                              {DEC, kStepDec},
                                              {NEG, kStepNeg},
                                              {NOT, kStepNot},
                                              {BITWISE_NOT, kStepBitwiseNot},
                                              {CHECKARG, kStepCheckArg},
                                              {CLEAN, kStepDrop},
                                              {ERR_OP, kStepError},
                                              {JUMP, kStepJump}};
    for (const auto& [opcode, code] : plain)
        codes.plain[opcode] = code;
#define ZELVO_BINARY_ENTRY(unused, name, opcode, expr, divisor, library)                                               \
    codes.binary[opcode] = kStep##name##S;                                                                             \
    codes.divides[opcode] = divisor;
#define ZELVO_BRANCH_ENTRY(unused, name, opcode, test) codes.branch[opcode] = kStepIfNot##name##S;
    ZELVO_PLAN_BINARY(ZELVO_BINARY_ENTRY, _)
    ZELVO_PLAN_COMPARISON(ZELVO_BRANCH_ENTRY, _)
#undef ZELVO_BINARY_ENTRY
#undef ZELVO_BRANCH_ENTRY
    return codes;
}
constexpr FusedCodes kFused = MakeFusedCodes();

// A function's answer: its value, or the code it refused with. The plan's calls go through these
// so that no exception crosses the dispatch loop: with a handler there, the compiler keeps the
// stack's top value in memory instead of a register on every step.
struct Answer {
    double value;
    int32_t code;
    bool refused;
};
[[gnu::noinline]] Answer CallNone(CFunctionPrototypeVOID::Function function) noexcept
{
    try {
        return {function(), 0, false};
    } catch (int32_t code) {
        return {0, code, true};
    }
}
[[gnu::noinline]] Answer CallOne(CFunctionPrototypeREAL::Function function, double x) noexcept
{
    try {
        return {function(x), 0, false};
    } catch (int32_t code) {
        return {0, code, true};
    }
}
[[gnu::noinline]] Answer CallTwo(CFunctionPrototypeREALREAL::Function function, double x, double y) noexcept
{
    try {
        return {function(x, y), 0, false};
    } catch (int32_t code) {
        return {0, code, true};
    }
}
// A host's function, which may throw what it likes: only its refusals (an int32_t) are answers.
[[gnu::noinline]] Answer CallHost(CFunctionPrototype* function, CFixedStack& stack)
{
    try {
        return {function->Call(stack), 0, false};
    } catch (int32_t code) {
        return {0, code, true};
    }
}

// The highest parameter index a fused step holds in its 16-bit field.
constexpr int kMaxFusedParameter = 0xFFFF;

}  // namespace

struct CInterpreter::Plan {
    struct Step {
        uint16_t code;
        uint16_t index;  // the parameter a fused step loads (its only one, or its first)
        int32_t arg;     // step to go on at, plain parameter index, argument count, CHECKARG's value
        union {
            double value;  // constant
            CFunctionPrototype* function;
            CFunctionPrototypeVOID::Function none;
            CFunctionPrototypeREAL::Function one;
            CFunctionPrototypeREALREAL::Function two;
            int32_t second;  // the second parameter of a fused branch
        };
    };
    static_assert(sizeof(Step) == 16);

    alignas(Step) int count;
    // Followed in the same block by count steps, then by the node number each step reports a
    // failure at (its last instruction).
    Step* Steps() { return reinterpret_cast<Step*>(this + 1); }
    int32_t* Nodes() { return reinterpret_cast<int32_t*>(Steps() + count); }
};

void CInterpreter::ForgetPlan()
{
    RtBlockAllocator::Free(std::exchange(m_plan, nullptr));
    m_planNeeds = INT_MAX;
    m_planTried = false;
}

bool CInterpreter::MakePlan()
{
    using Step = Plan::Step;
    m_planTried = true;
    const int count = m_list.GetItemsInContainer();
    // A list of one node runs that node (it is head and tail at once): left to Run.
    if (count < 2)
        return false;
    // Run's own room: the plan never holds more values than the checked steps could.
    if (2 * count > m_stack.GetCapacity() && m_stack.Reserve(2 * count) != 0)
        return false;
    std::vector<InstructionList::Node*> nodes;
    nodes.reserve(static_cast<size_t>(count));
    for (auto* node = m_list.GetHead(); node; node = node->next)
        nodes.push_back(node);
    const int tail = count - 1;
    auto indexOf = [&](const InstructionList::Node* target) {
        for (int i = 0; i < count; ++i)
            if (nodes[static_cast<size_t>(i)] == target)
                return i;
        return -1;
    };

    // First each instruction as it stands: opcodes with the constants folded into CONSTDBL, the
    // no-effect ones into NOOP, the last node as -1 (the end); a jump's target as a node number.
    struct Raw {
        int op = NOOP;
        int sub = NOOP;  // a branch's test
        int32_t arg = 0;
        double value = 0;
        CFunctionPrototype* function = nullptr;
        int depth = -1;  // stack depth before it, -1 while not reached
        bool target = false;
    };
    constexpr int kEnd = -1;
    std::vector<Raw> raw(static_cast<size_t>(count));
    int loads = -1;
    int saves = -1;
    bool sound = true;
    for (int i = 0; i < count && sound; ++i) {
        Raw& r = raw[static_cast<size_t>(i)];
        if (i == tail) {
            r.op = kEnd;
            continue;
        }
        CInstruction& in = *nodes[static_cast<size_t>(i)]->value;
        r.op = in.m_opcode;
        r.sub = in.m_subOpcode;
        switch (in.m_opcode) {
        case LOAD:
        case SAVE:
            if (in.m_intValue < 0)
                sound = false;
            r.arg = in.m_intValue;
            (in.m_opcode == LOAD ? loads : saves) = std::max(in.m_opcode == LOAD ? loads : saves, in.m_intValue);
            break;
        case CONSTDBL:
            r.value = in.m_double;
            break;
        case CONSTINT:
            r.op = CONSTDBL;
            r.value = static_cast<double>(in.m_intValue);
            break;
        case CONSTCHAR:
            r.op = CONSTDBL;
            r.value = static_cast<double>(static_cast<signed char>(in.m_name[0]));
            break;
        case CALL:
            if (!in.m_function)
                sound = false;
            r.function = in.m_function;
            r.arg = in.m_function ? in.m_function->ArgumentCount() : 0;
            break;
        case JUMP:
        case Branch_FALSE:
        case Branch_TRUE: {
            // A jump lands on its label's node and goes on after it; the last node ends the run.
            InstructionList::Node* node = in.m_string ? ResolveJump(nodes[static_cast<size_t>(i)], in) : nullptr;
            const int at = node ? indexOf(node) : -1;
            if (at < 0)
                sound = false;
            r.arg = at == tail ? tail : at + 1;
            break;
        }
        case CHECKARG:
            r.arg = in.m_intValue;
            break;
        case INC:
        case DEC:
        case NEG:
        case NOT:
        case BITWISE_NOT:
        case CLEAN:
        case ERR_OP:
            break;
        default:
            if (evalops::HasNoEffect(in.m_opcode))
                r.op = NOOP;
            else if (!kFused.binary[in.m_opcode < 0 || in.m_opcode > OBJECT_SYMBOL ? NOOP : in.m_opcode])
                sound = false;  // refused when run
            break;
        }
    }
    // SAVE writes only below P100: a plan storing above could never run. Nor could one loading a
    // parameter whose number is the largest int: no block holds it, and its size would overflow.
    if (!sound || saves >= kWritableParameterCount || loads == std::numeric_limits<int>::max())
        return false;

    // Then the depths along every path: every instruction finds its operands, and paths that meet
    // agree on the depth.
    std::vector<int> pending{0};
    raw[0].depth = 0;
    auto reach = [&](int i, int d) {
        Raw& r = raw[static_cast<size_t>(i)];
        if (r.depth == -1) {
            r.depth = d;
            pending.push_back(i);
        } else if (r.depth != d) {
            sound = false;
        }
    };
    while (sound && !pending.empty()) {
        const int i = pending.back();
        pending.pop_back();
        Raw& r = raw[static_cast<size_t>(i)];
        const int d = r.depth;
        int takes = 0;
        int gives = 0;
        bool next = true;
        bool jumps = false;
        switch (r.op) {
        case kEnd:
        case ERR_OP:
            next = false;
            break;
        case LOAD:
        case CONSTDBL:
            gives = 1;
            break;
        case SAVE:
        case CHECKARG:
            takes = 1;
            break;
        case Branch_FALSE:
        case Branch_TRUE:
            takes = evalops::IsComparison(r.sub) ? 2 : 1;
            jumps = true;
            break;
        case CALL:
            takes = r.arg;
            gives = 1;
            break;
        case INC:
        case DEC:
        case NEG:
        case NOT:
        case BITWISE_NOT:
            takes = 1;
            gives = 1;
            break;
        case JUMP:
            next = false;
            jumps = true;
            break;
        case CLEAN:
            takes = d > 0 ? 1 : 0;  // an empty stack stays empty
            break;
        case NOOP:
            break;
        default:  // the two-value operations
            takes = 2;
            gives = 1;
            break;
        }
        if (d < takes) {
            sound = false;
            break;
        }
        const int after = d - takes + gives;
        if (next)
            reach(i + 1, after);
        if (jumps) {
            reach(r.arg, after);
            raw[static_cast<size_t>(r.arg)].target = true;
        }
    }
    if (!sound)
        return false;

    // Then the steps: unreached instructions and those without an effect left out, and a value
    // loaded or constant followed by an operation or a comparing branch fused into one step. Nothing
    // is fused across a jump's landing place.
    std::vector<Step> steps;
    std::vector<int32_t> stepNodes;
    std::vector<int32_t> stepOf(static_cast<size_t>(count) + 1, 0);
    steps.reserve(static_cast<size_t>(count));
    stepNodes.reserve(static_cast<size_t>(count));
    auto at = [&](int i) -> const Raw& { return raw[static_cast<size_t>(i)]; };
    // 'P' for a parameter that fits a fused step, 'K' for a constant, 0 for anything else. Only the
    // first instruction of a fused step may be a landing place.
    auto operand = [&](int i, bool first) -> char {
        if (i >= count || (at(i).target && !first))
            return 0;
        if (at(i).op == LOAD && at(i).arg <= kMaxFusedParameter)
            return 'P';
        return at(i).op == CONSTDBL ? 'K' : 0;
    };
    auto fusable = [&](int i) -> const Raw* {
        if (i >= count || at(i).target || at(i).op < 0 || at(i).op > OBJECT_SYMBOL)
            return nullptr;
        const Raw& r = at(i);
        if (kFused.binary[r.op])
            return &r;
        if ((r.op == Branch_FALSE || r.op == Branch_TRUE) && evalops::IsComparison(r.sub))
            return &r;
        return nullptr;
    };
    // The step of an operation or branch in the given form, with its operands filled in; false when
    // the form can't hold them (a zero constant divisor stays a checked step).
    auto fuse = [&](const Raw& op, OperandForm form, const Raw* left, const Raw* right, Step& step) {
        const double constant = form == kFormKP ? left->value : right ? right->value : 0;
        const bool constantDivisor = form == kFormK || form == kFormPK;
        if (op.op == Branch_FALSE || op.op == Branch_TRUE) {
            step.code = static_cast<uint16_t>(kFused.branch[op.sub] + 2 * form + (op.op == Branch_TRUE ? 1 : 0));
            step.arg = op.arg;
        } else {
            if (constantDivisor && kFused.divides[op.op] && std::fabs(right->value) < kZeroDivisor)
                return false;
            step.code = static_cast<uint16_t>(kFused.binary[op.op] + form);
        }
        step.value = constant;
        switch (form) {
        case kFormP:
            step.index = static_cast<uint16_t>(right->arg);
            break;
        case kFormPK:
            step.index = static_cast<uint16_t>(left->arg);
            break;
        case kFormKP:
            step.index = static_cast<uint16_t>(right->arg);
            break;
        case kFormPP:
            step.index = static_cast<uint16_t>(left->arg);
            if (op.op == Branch_FALSE || op.op == Branch_TRUE)
                step.second = right->arg;
            else
                step.arg = right->arg;
            break;
        default:
            break;
        }
        return true;
    };

    for (int i = 0; i < count;) {
        stepOf[static_cast<size_t>(i)] = static_cast<int32_t>(steps.size());
        const Raw& r = at(i);
        if (r.depth < 0 || r.op == NOOP || (r.op == CLEAN && r.depth == 0)) {
            ++i;
            continue;
        }
        Step step{};
        int used = 1;
        const char first = operand(i, true);
        const char second = operand(i + 1, false);
        bool fused = false;
        if (first && second) {
            if (const Raw* op = fusable(i + 2)) {
                const OperandForm form =
                    first == 'P' ? (second == 'P' ? kFormPP : kFormPK) : (second == 'P' ? kFormKP : kFormCount);
                if (form != kFormCount && fuse(*op, form, &r, &at(i + 1), step)) {
                    used = 3;
                    fused = true;
                }
            }
        }
        // Else an operand fused with the operation after it, the value below it on the stack.
        if (!fused && first) {
            if (const Raw* op = fusable(i + 1)) {
                if (fuse(*op, first == 'P' ? kFormP : kFormK, nullptr, &r, step)) {
                    used = 2;
                    fused = true;
                }
            }
        }
        if (!fused) {
            switch (r.op) {
            case kEnd:
                step.code = kStepEnd;
                step.arg = r.depth;
                break;
            case CONSTDBL:
                step.code = kStepConst;
                step.value = r.value;
                break;
            case CALL:
                step.arg = r.arg;
                if (auto* none = dynamic_cast<CFunctionPrototypeVOID*>(r.function)) {
                    step.code = kStepCallNone;
                    step.none = none->GetFunction();
                } else if (auto* one = dynamic_cast<CFunctionPrototypeREAL*>(r.function)) {
                    const InlineFunction inlined = InlineFunctionOf(one);
                    step.code = inlined == InlineFunction::kSqrt  ? kStepSqrt
                                : inlined == InlineFunction::kAbs ? kStepAbs
                                                                  : kStepCallOne;
                    step.one = one->GetFunction();
                } else if (auto* two = dynamic_cast<CFunctionPrototypeREALREAL*>(r.function)) {
                    step.code = kStepCallTwo;
                    step.two = two->GetFunction();
                } else {
                    step.code = kStepCall;
                    step.function = r.function;
                }
                break;
            case Branch_FALSE:
            case Branch_TRUE: {
                const bool when = r.op == Branch_TRUE;
                if (r.sub == NOOP)
                    step.code = when ? kStepIfValue : kStepIfNotValue;
                else if (evalops::IsComparison(r.sub))
                    step.code = static_cast<uint16_t>(kFused.branch[r.sub] + 2 * kFormS + (when ? 1 : 0));
                else  // an unknown test counts as false
                    step.code = when ? kStepDrop : kStepDropJump;
                step.arg = r.arg;
                break;
            }
            default:
                if (kFused.plain[r.op] != kStepCodeCount) {
                    step.code = kFused.plain[r.op];
                    step.arg = r.arg;
                } else {
                    step.code = static_cast<uint16_t>(kFused.binary[r.op] + kFormS);
                }
                break;
            }
        }
        steps.push_back(step);
        stepNodes.push_back(i + used - 1);
        i += used;
    }
    stepOf[static_cast<size_t>(count)] = static_cast<int32_t>(steps.size());

    // Jumps go to step numbers now; one that lands on the end ends the run itself.
    for (Step& step : steps) {
        if (Jumps(step.code))
            step.arg = stepOf[static_cast<size_t>(step.arg)];
    }
    for (Step& step : steps) {
        if (step.code == kStepJump && steps[static_cast<size_t>(step.arg)].code == kStepEnd)
            step = steps[static_cast<size_t>(step.arg)];
    }

    const size_t stepCount = steps.size();
    void* block = RtBlockAllocator::Alloc(sizeof(Plan) + stepCount * (sizeof(Step) + sizeof(int32_t)));
    if (!block)
        return false;
    auto* plan = ::new (block) Plan{static_cast<int>(stepCount)};
    std::memcpy(plan->Steps(), steps.data(), stepCount * sizeof(Step));
    std::memcpy(plan->Nodes(), stepNodes.data(), stepCount * sizeof(int32_t));
    m_plan = plan;
    m_planNeeds = std::max(loads, saves) + 1;
    return true;
}

int32_t CInterpreter::FailAtNode(int node, int code, int32_t result)
{
    InstructionList::Node* at = m_list.GetHead();
    for (int i = 0; i < node && at; ++i)
        at = at->next;
    return Fail(at, code, result);
}

// Threaded dispatch (each step jumps straight to the next one's code through a table of label
// addresses) where the compiler has it; a switch in a loop elsewhere, or when built with
// ZELVO_SWITCH_DISPATCH.
#if defined(__GNUC__) && !defined(ZELVO_SWITCH_DISPATCH)
#define ZELVO_THREADED_DISPATCH 1
#else
#define ZELVO_THREADED_DISPATCH 0
#endif

// The steps from the given one on. The value on top of the stack stays in a register (top); the
// slots below hold the rest, one slot per value of the depth: slot 0 takes whatever top held while
// the stack was empty, and the value under top is always sp[-1]. A pop at depth 1 so reads slot 0,
// never below it.
//
// Run as a leaf (kLeaf), the steps call nothing: a step that would call a function, or that fails,
// hands its state on to the full run instead (a tail call), which does it. Without a call of its own
// the leaf needs no registers saved and restored around the run, which is much of the cost of a short
// expression.
template <bool kLeaf>
int32_t CInterpreter::RunSteps(int from, double* sp, double top, double* parameters, double* result)
{
    using Step = Plan::Step;
    double* const p = parameters;
    const Step* const steps = m_plan->Steps();
    const Step* step = steps + from;

#if ZELVO_THREADED_DISPATCH
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpedantic"
#define ZELVO_STEP_LABEL(name) &&step##name,
    static const void* const kDispatch[] = {ZELVO_PLAN_STEPS(ZELVO_STEP_LABEL)};
#undef ZELVO_STEP_LABEL
    static_assert(sizeof kDispatch / sizeof kDispatch[0] == kStepCodeCount);
#define ZELVO_CASE(name) step##name:
#define ZELVO_DISPATCH() goto* kDispatch[step->code]
#else
#define ZELVO_CASE(name) case kStep##name:
#define ZELVO_DISPATCH() continue
#endif
#define ZELVO_NEXT()                                                                                                   \
    {                                                                                                                  \
        ++step;                                                                                                        \
        ZELVO_DISPATCH();                                                                                              \
    }
#define ZELVO_GO_TO(n)                                                                                                 \
    {                                                                                                                  \
        step = steps + (n);                                                                                            \
        ZELVO_DISPATCH();                                                                                              \
    }
#define ZELVO_PUSH(value)                                                                                              \
    {                                                                                                                  \
        const double pushed = (value);                                                                                 \
        *sp++ = top;                                                                                                   \
        top = pushed;                                                                                                  \
    }
// The failing step's instruction is the last one it stands for.
#define ZELVO_FAIL(code, result) return FailAtNode(m_plan->Nodes()[step - steps], code, result)
#define ZELVO_LEAVE_LEAF()                                                                                             \
    if constexpr (kLeaf)                                                                                               \
    return RunSteps<false>(static_cast<int>(step - steps), sp, top, p, result)
#define ZELVO_CHECK_DIVISOR(divides)                                                                                   \
    if (divides && std::fabs(b) < kZeroDivisor) {                                                                      \
        ZELVO_LEAVE_LEAF();                                                                                            \
        ZELVO_FAIL(kCodeDivisionByZero, kScriptFailure);                                                               \
    }
// A two-value operation in one operand form: fetch a and b, refuse a zero divisor b (a constant
// one is proved nonzero when the plan is made), store the result; the C library's operations run
// in the full run only.
#define ZELVO_BINARY_FORM(label, library, divides, fetch, store)                                                       \
    ZELVO_CASE(label)                                                                                                  \
    {                                                                                                                  \
        if (library)                                                                                                   \
            ZELVO_LEAVE_LEAF();                                                                                        \
        fetch;                                                                                                         \
        ZELVO_CHECK_DIVISOR(divides);                                                                                  \
        store;                                                                                                         \
        ZELVO_NEXT();                                                                                                  \
    }
#define ZELVO_BINARY_CASES(unused, name, opcode, expr, divides, library)                                               \
    ZELVO_BINARY_FORM(name##S, library, divides, const double a = sp[-1]; const double b = top, --sp; top = (expr))    \
    ZELVO_BINARY_FORM(name##K, library, false, const double a = top; const double b = step->value, top = (expr))       \
    ZELVO_BINARY_FORM(name##P, library, divides, const double a = top; const double b = p[step->index], top = (expr))  \
    ZELVO_BINARY_FORM(name##PK, library, false, const double a = p[step->index];                                       \
                      const double b = step->value, ZELVO_PUSH(expr))                                                  \
    ZELVO_BINARY_FORM(name##KP, library, divides, const double a = step->value;                                        \
                      const double b = p[step->index], ZELVO_PUSH(expr))                                               \
    ZELVO_BINARY_FORM(name##PP, library, divides, const double a = p[step->index];                                     \
                      const double b = p[step->arg], ZELVO_PUSH(expr))
#define ZELVO_BRANCH_CASE(name, fetch, test)                                                                           \
    ZELVO_CASE(name)                                                                                                   \
    {                                                                                                                  \
        fetch;                                                                                                         \
        if (test)                                                                                                      \
            ZELVO_GO_TO(step->arg);                                                                                    \
        ZELVO_NEXT();                                                                                                  \
    }
#define ZELVO_BRANCH_FORM(name, form, fetch, test)                                                                     \
    ZELVO_BRANCH_CASE(IfNot##name##form, fetch, !(test))                                                               \
    ZELVO_BRANCH_CASE(If##name##form, fetch, (test))
#define ZELVO_BRANCH_CASES(unused, name, opcode, test)                                                                 \
    ZELVO_BRANCH_FORM(name, S, const double a = *--sp; const double b = top; top = *--sp, test)                        \
    ZELVO_BRANCH_FORM(name, K, const double a = top; const double b = step->value; top = *--sp, test)                  \
    ZELVO_BRANCH_FORM(name, P, const double a = top; const double b = p[step->index]; top = *--sp, test)               \
    ZELVO_BRANCH_FORM(name, PK, const double a = p[step->index]; const double b = step->value, test)                   \
    ZELVO_BRANCH_FORM(name, KP, const double a = step->value; const double b = p[step->index], test)                   \
    ZELVO_BRANCH_FORM(name, PP, const double a = p[step->index]; const double b = p[step->second], test)

    {
#if ZELVO_THREADED_DISPATCH
        ZELVO_DISPATCH();
#else
        for (;;) {
            switch (static_cast<StepCode>(step->code)) {
            case kStepCodeCount:
                return kScriptFailure;
#endif
        ZELVO_CASE(End)
        {
            if (step->arg > 0 && result)
                *result = top;
            return 0;
        }
        ZELVO_CASE(Load) ZELVO_PUSH(p[step->arg]) ZELVO_NEXT();
        ZELVO_CASE(Save)
        {
            p[step->arg] = top;
            top = *--sp;
            ZELVO_NEXT();
        }
        ZELVO_CASE(Const) ZELVO_PUSH(step->value) ZELVO_NEXT();
        ZELVO_CASE(Call)
        {
            ZELVO_LEAVE_LEAF();
            // A host's function takes its arguments from the stack object, which must hold just the
            // values of this depth: they move down over slot 0 for the call, and back up after it.
            double* const base = m_stack.Data();
            *sp++ = top;
            const int depth = static_cast<int>(sp - base) - 1;
            std::memmove(base, base + 1, sizeof(double) * static_cast<size_t>(depth));
            m_stack.SetCount(depth);
            const Answer r = CallHost(step->function, m_stack);
            if (r.refused)
                ZELVO_FAIL(kCodeInvalidMethodCall, r.code);
            // The proof holds only for a function that takes just its arguments.
            const int left = depth - step->arg;
            if (m_stack.GetCount() != left)
                ZELVO_FAIL(kCodeStackCorruption, kScriptFailure);
            std::memmove(base + 1, base, sizeof(double) * static_cast<size_t>(left));
            sp = base + left + 1;
            top = r.value;
            ZELVO_NEXT();
        }
        ZELVO_CASE(CallNone)
        {
            ZELVO_LEAVE_LEAF();
            const Answer r = CallNone(step->none);
            if (r.refused)
                ZELVO_FAIL(kCodeInvalidMethodCall, r.code);
            ZELVO_PUSH(r.value);
            ZELVO_NEXT();
        }
        ZELVO_CASE(CallOne)
    callOne : {
        ZELVO_LEAVE_LEAF();
        const Answer r = CallOne(step->one, top);
        if (r.refused)
            ZELVO_FAIL(kCodeInvalidMethodCall, r.code);
        top = r.value;
        ZELVO_NEXT();
    }
        ZELVO_CASE(Sqrt)
        {
            if (SqrtAccepts(top)) {
                top = std::sqrt(top);
                ZELVO_NEXT();
            }
            goto callOne;  // the function itself refuses the rest
        }
        ZELVO_CASE(Abs)
        {
            top = std::fabs(top);
            ZELVO_NEXT();
        }
        ZELVO_CASE(CallTwo)
        {
            ZELVO_LEAVE_LEAF();
            const Answer r = CallTwo(step->two, sp[-1], top);
            if (r.refused)
                ZELVO_FAIL(kCodeInvalidMethodCall, r.code);
            --sp;
            top = r.value;
            ZELVO_NEXT();
        }
        ZELVO_CASE(Inc)
        {
            top += 1;
            ZELVO_NEXT();
        }
        ZELVO_CASE(Dec)
        {
            top -= 1;
            ZELVO_NEXT();
        }
        ZELVO_CASE(Neg)
        {
            top = -top;
            ZELVO_NEXT();
        }
        ZELVO_CASE(Not)
        {
            top = TruncateToInt32(top) == 0 ? 1.0 : 0.0;
            ZELVO_NEXT();
        }
        ZELVO_CASE(BitwiseNot)
        {
            top = static_cast<double>(~TruncateToInt32(top));
            ZELVO_NEXT();
        }
        ZELVO_CASE(CheckArg)
        {
            const double a = top;
            top = *--sp;
            if (a != static_cast<double>(step->arg))
                return kScriptFailure;
            ZELVO_NEXT();
        }
        ZELVO_CASE(Drop)
        {
            top = *--sp;
            ZELVO_NEXT();
        }
        ZELVO_CASE(Error) return kScriptFailure;
        ZELVO_PLAN_BINARY(ZELVO_BINARY_CASES, _)
        ZELVO_CASE(Jump) ZELVO_GO_TO(step->arg);
        ZELVO_CASE(DropJump)
        {
            top = *--sp;
            ZELVO_GO_TO(step->arg);
        }
        ZELVO_BRANCH_CASE(IfNotValue, const double a = top; top = *--sp, a == 0)
        ZELVO_BRANCH_CASE(IfValue, const double a = top; top = *--sp, a != 0)
        ZELVO_PLAN_COMPARISON(ZELVO_BRANCH_CASES, _)
#if !ZELVO_THREADED_DISPATCH
    }
}
#endif
}
#if ZELVO_THREADED_DISPATCH
#pragma GCC diagnostic pop
#endif
#undef ZELVO_CASE
#undef ZELVO_DISPATCH
#undef ZELVO_NEXT
#undef ZELVO_GO_TO
#undef ZELVO_PUSH
#undef ZELVO_FAIL
#undef ZELVO_LEAVE_LEAF
#undef ZELVO_CHECK_DIVISOR
#undef ZELVO_BINARY_FORM
#undef ZELVO_BINARY_CASES
#undef ZELVO_BRANCH_CASE
#undef ZELVO_BRANCH_FORM
#undef ZELVO_BRANCH_CASES
}

template int32_t CInterpreter::RunSteps<true>(int, double*, double, double*, double*);
