// Parsing into and evaluating an instruction list on the stack of doubles. Every refusal goes
// through OnError and ends the run with a negative code; nothing here throws for a bad value.
#include "core/script/interpreter.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <ostream>
#include <utility>
#include <vector>

#include "core/foundation/thread_lock.h"
#include "core/script/functions.h"
#include "core/script/parser.h"
#include "core/script/script_messages.h"

namespace {

// Divisors below this magnitude count as zero.
constexpr double kZeroDivisor = 1e-10;

// A double truncated to a 32-bit integer as the processor's conversion does it: NaN and values
// outside the range give INT32_MIN (the "integer indefinite" value) instead of undefined behaviour.
int32_t TruncateToInt32(double value)
{
    if (!(value > -2147483649.0 && value < 2147483648.0))
        return INT32_MIN;
    return static_cast<int32_t>(value);
}

// The test of a branch whose comparison (GE to NE) was fused into it: a is the value below b.
bool Compare(int comparison, double a, double b)
{
    switch (comparison) {
    case GE:
        return a >= b;
    case LE:
        return a <= b;
    case LT:
        return a < b;
    case GT:
        return a > b;
    case EQ:
        return a == b;
    default:
        return a != b;
    }
}

// Operations the evaluator runs through without an effect.
bool HasNoEffect(int opcode)
{
    switch (opcode) {
    case LEFT_SHIFT:
    case RIGHT_SHIFT:
    case POS:
    case RET:
    case NOOP:
    case PUSH:
    case POP:
    case IMMEDIATE:
    case DEFERRED:
    case LAST_EXECUTABLE_OP:
        return true;
    default:
        return false;
    }
}

// Opens "<line>.<n>.<extension>" in the current folder for the first n no file has yet. The name
// is taken by creating the file exclusively, so two threads dumping the same line at once never
// write into one file. Null when no file can be made.
std::FILE* OpenNewDumpFile(int line, const char* extension)
{
    for (int n = 0; n < INT_MAX; ++n) {
        const std::string name = std::to_string(line) + "." + std::to_string(n) + "." + extension;
        if (std::FILE* file = std::fopen(name.c_str(), "wx"))
            return file;
        if (errno != EEXIST)
            return nullptr;
    }
    return nullptr;
}

}  // namespace

CInterpreter::CInterpreter() : m_ownArena(std::make_unique<CArena>(1024, 64u << 10))
{
    m_list.UseArena(m_ownArena.get());
}

CInterpreter::CInterpreter(CArena& arena)
{
    m_list.UseArena(&arena);
}

CInterpreter::~CInterpreter()
{
    ForgetPlan();
    // The parser's instructions and labels are in the arena; a derived interpreter may have added
    // some of its own from the heap.
    if (m_ownArena && m_list.Arena() == m_ownArena.get()) {
        for (auto* node = m_list.GetHead(); node; node = node->next) {
            if (!m_ownArena->Owns(node->label))
                CInstruction::FreeString(node->label);
            if (!m_ownArena->Owns(node->value) && node->value != CInstruction::SharedEnd())
                delete node->value;
        }
    }
    m_list.Clear();
}

CInterpreter* CInterpreter::Create(CArena* arena)
{
    if (!arena)
        return new CInterpreter();
    void* raw = arena->Allocate(sizeof(CInterpreter), alignof(CInterpreter));
    if (!raw)
        throw std::bad_alloc();
    auto* interpreter = ::new (raw) CInterpreter(*arena);
    interpreter->m_inArena = true;
    return interpreter;
}

void CInterpreter::Destroy(CInterpreter* interpreter)
{
    if (!interpreter)
        return;
    if (interpreter->m_inArena)
        interpreter->~CInterpreter();  // its storage goes with the arena
    else
        delete interpreter;
}

int32_t CInterpreter::ParseExpression(char* text, int line, bool dump)
{
    return Parse(text, line, dump, false);
}

int32_t CInterpreter::ParseExpression(const char* text, int line, bool dump)
{
    std::string copy(text ? text : "");
    return Parse(copy.data(), line, dump, false);
}

int32_t CInterpreter::ParseCondition(char* text, int line, bool dump)
{
    return Parse(text, line, dump, true);
}

int32_t CInterpreter::ParseCondition(const char* text, int line, bool dump)
{
    std::string copy(text ? text : "");
    return Parse(copy.data(), line, dump, true);
}

int32_t CInterpreter::Parse(char* text, int line, bool dump, bool condition)
{
    ForgetPlan();
    try {
        CParser parser(CFunctionRegistry::Library());
        if (condition)
            parser.StartCondition(m_list, text, line, 0);
        else
            parser.StartExpression(m_list, text, line, 0);
    } catch (const CParseFailure& failure) {
        char message[96];
        std::snprintf(message, sizeof message, "CInterpreter::%s exception %i\n",
                      condition ? "ParseCondition" : "ParseExpression", failure.code);
        ScriptDebugOutput(message);
        return kScriptFailure;
    }
    if (dump) {
        if (std::FILE* file = OpenNewDumpFile(line, condition ? "cond" : "expr"))
            WriteDump(file);
    }
    return 0;
}

int32_t CInterpreter::Evaluate(double* parameters, int count, double* result)
{
    double value = 0;
    if (result)
        *result = 0;
    m_parameters = parameters;
    m_parameterCount = parameters ? count : 0;
    if (m_lastError && m_lastError->id != -1) {
        m_lastError->id = -1;
        m_lastError->text.clear();
    }
    const int32_t code = Run();
    if (code == 0 && m_stack.Pop(value) && result)
        *result = value;
    m_parameters = nullptr;
    m_parameterCount = 0;
    return code;
}

int32_t CInterpreter::EvaluateCondition(double* parameters, int count, int* result)
{
    double value = 0;
    const int32_t code = Evaluate(parameters, count, &value);
    if (result)
        *result = value != 0 ? 1 : 0;
    return code;
}

int32_t CInterpreter::Execute(double* parameters, int count)
{
    return Evaluate(parameters, count, nullptr);
}

int32_t CInterpreter::OnError(InstructionList* list, int code, int32_t result)
{
    if (result >= 0)
        result = kScriptFailure;
    CallInterpreterErrorHook(list, code, result);
    if (!m_lastError)
        m_lastError = std::make_unique<ErrorRecord>();
    m_lastError->id = ScriptLastMessageId();
    m_lastError->text = ScriptLastErrorText();
    return result;
}

const std::string& CInterpreter::GetLastErrorText() const
{
    static const std::string none;
    return m_lastError ? m_lastError->text : none;
}

int32_t CInterpreter::Fail(InstructionList::Node* node, int code, int32_t result)
{
    m_list.SetCursor(node);  // the hook finds the failing instruction at the cursor
    return OnError(&m_list, code, result);
}

CInterpreter::InstructionList::Node* CInterpreter::ResolveJump(InstructionList::Node* from, CInstruction& jump)
{
    if (jump.m_target)
        return static_cast<InstructionList::Node*>(jump.m_target);
    // Each parse numbers its labels from 1, so a list holding two parsed expressions has every
    // label twice: the jump's own target is the first one after it. Only then is the whole list
    // searched (a hand-made list may jump back).
    auto find = [&](InstructionList::Node* node, InstructionList::Node* end) -> InstructionList::Node* {
        for (; node != end; node = node->next)
            if (node->label && std::strcmp(node->label, jump.m_string) == 0)
                return node;
        return nullptr;
    };
    InstructionList::Node* target = find(from->next, nullptr);
    if (!target)
        target = find(m_list.GetHead(), from->next);
    jump.m_target = target;  // searched once, remembered for every later run
    return target;
}

int32_t CInterpreter::Run()
{
    m_end = false;
    const int count = m_list.GetItemsInContainer();
    // Each instruction pushes at most one value, so twice the count is room enough.
    if (2 * count > m_stack.GetCapacity() && m_stack.Reserve(2 * count) != 0)
        return Fail(m_list.GetHead(), kCodeStackCorruption, kScriptFailure);
    m_stack.Clear();

    if (!m_planTried)
        MakePlan();
    // The plan's parameter accesses are proved against this run's block once, here.
    if (m_plan && m_planLoads < m_parameterCount && m_planSaves < std::min(m_parameterCount, kWritableParameterCount))
        return RunPlan();

    InstructionList::Node* const tail = m_list.GetTail();
    InstructionList::Node* node = m_list.GetHead();
    if (!node)
        return 0;  // nothing parsed: nothing to run
    CFixedStack& stack = m_stack;
    double a = 0;
    double b = 0;

    // Operand fetches: a list that does not supply its operands is refused, never read below the stack.
#define POP1(x)                                                                                                        \
    if (!stack.Pop(x))                                                                                                 \
    return Fail(node, kCodeStackCorruption, kScriptFailure)
#define POP2()                                                                                                         \
    if (stack.GetCount() < 2)                                                                                          \
        return Fail(node, kCodeStackCorruption, kScriptFailure);                                                       \
    stack.Pop(b);                                                                                                      \
    stack.Pop(a)
#define PUSH(x)                                                                                                        \
    if (!stack.Push(x))                                                                                                \
    return Fail(node, kCodeStackCorruption, kScriptFailure)

    while (!m_end) {
        CInstruction& in = *node->value;
        switch (in.m_opcode) {
        case LOAD:
            if (!m_parameters) {
                PUSH(0.0);
            } else {
                // P150 and up parse, but the block holds only count values.
                if (in.m_intValue < 0 || in.m_intValue >= m_parameterCount)
                    return Fail(node, kCodeExpectedParameter, kScriptInvalidArg);
                PUSH(m_parameters[in.m_intValue]);
            }
            break;
        case SAVE: {
            POP1(a);
            const int limit = m_parameterCount < kWritableParameterCount ? m_parameterCount : kWritableParameterCount;
            if (!m_parameters || in.m_intValue < 0 || in.m_intValue >= limit)
                return Fail(node, kCodeReadOnlyParameter, kScriptInvalidArg);
            m_parameters[in.m_intValue] = a;
            break;
        }
        case CONSTDBL:
            PUSH(in.m_double);
            break;
        case CONSTINT:
            PUSH(static_cast<double>(in.m_intValue));
            break;
        case CONSTCHAR:
            PUSH(static_cast<double>(static_cast<signed char>(in.m_name[0])));
            break;
        case CALL: {
            CFunctionPrototype* function = in.m_function;
            if (!function)
                return Fail(node, kCodeInvalidInstruction, kScriptFailure);
            if (stack.GetCount() < function->ArgumentCount())
                return Fail(node, kCodeStackCorruption, kScriptFailure);
            double r = 0;
            try {
                r = function->Call(stack);
            } catch (int32_t code) {
                return Fail(node, kCodeInvalidMethodCall, code);
            }
            PUSH(r);
            break;
        }
        case INC:
            POP1(a);
            PUSH(a + 1);
            break;
        case DEC:
            POP1(a);
            PUSH(a - 1);
            break;
        case NEG:
            POP1(a);
            PUSH(-a);
            break;
        case NOT:
            POP1(a);
            PUSH(TruncateToInt32(a) == 0 ? 1.0 : 0.0);
            break;
        case BITWISE_NOT:
            POP1(a);
            PUSH(static_cast<double>(~TruncateToInt32(a)));
            break;
        case MUL:
            POP2();
            PUSH(a * b);
            break;
        case DIV:
            POP2();
            if (std::fabs(b) < kZeroDivisor)
                return Fail(node, kCodeDivisionByZero, kScriptFailure);
            PUSH(a / b);
            break;
        case MOD:
            POP2();
            if (std::fabs(b) < kZeroDivisor)
                return Fail(node, kCodeDivisionByZero, kScriptFailure);
            PUSH(std::fmod(a, b));
            break;
        case ADD:
            POP2();
            PUSH(a + b);
            break;
        case SUB:
            POP2();
            PUSH(a - b);
            break;
        case GE:
            POP2();
            PUSH(a >= b ? 1.0 : 0.0);
            break;
        case LE:
            POP2();
            PUSH(a <= b ? 1.0 : 0.0);
            break;
        case LT:
            POP2();
            PUSH(a < b ? 1.0 : 0.0);
            break;
        case GT:
            POP2();
            PUSH(a > b ? 1.0 : 0.0);
            break;
        case EQ:
            POP2();
            PUSH(a == b ? 1.0 : 0.0);
            break;
        case NE:
            POP2();
            PUSH(a != b ? 1.0 : 0.0);
            break;
        case OR:
            POP2();
            PUSH(a != 0 || b != 0 ? 1.0 : 0.0);
            break;
        case AND:
            POP2();
            PUSH(a != 0 && b != 0 ? 1.0 : 0.0);
            break;
        case BITWISE_OR:
            POP2();
            PUSH(static_cast<double>(TruncateToInt32(a) | TruncateToInt32(b)));
            break;
        case BITWISE_XOR:
            POP2();
            PUSH(static_cast<double>(TruncateToInt32(a) ^ TruncateToInt32(b)));
            break;
        case BITWISE_AND:
            POP2();
            PUSH(static_cast<double>(TruncateToInt32(a) & TruncateToInt32(b)));
            break;
        case JUMP: {
            if (!in.m_string)
                return Fail(node, kCodeLabelNotFound, kScriptFailure);
            InstructionList::Node* target = ResolveJump(node, in);
            if (!target)
                return Fail(node, kCodeLabelNotFound, kScriptFailure);
            node = target;
            break;
        }
        case Branch_FALSE:
        case Branch_TRUE: {
            POP1(b);
            bool test = false;
            if (in.m_subOpcode == NOOP) {
                test = b != 0;
            } else if (in.m_subOpcode >= GE && in.m_subOpcode <= NE) {
                POP1(a);
                test = Compare(in.m_subOpcode, a, b);
            }
            if (test == (in.m_opcode == Branch_TRUE)) {
                if (!in.m_string)
                    return Fail(node, kCodeLabelNotFound, kScriptFailure);
                InstructionList::Node* target = ResolveJump(node, in);
                if (!target)
                    return Fail(node, kCodeLabelNotFound, kScriptFailure);
                node = target;
            }
            break;
        }
        case CHECKARG:
            POP1(a);
            if (a != static_cast<double>(in.m_intValue))
                return kScriptFailure;
            break;
        case CLEAN:
            stack.Pop(a);
            break;
        case ERR_OP:
            return kScriptFailure;
        default:
            if (!HasNoEffect(in.m_opcode))
                return Fail(node, kCodeInvalidInstruction, kScriptFailure);
            break;
        }
        // The last node (the parser's closing NOOP) is never executed.
        if (node == tail) {
            m_end = true;
        } else {
            node = node->next;
            m_end = node == tail;
        }
    }
#undef POP1
#undef POP2
#undef PUSH
    return 0;
}

// ---- the plan: the proved list as the evaluator runs it ----

namespace {

// Operations of a plan step. A plan exists only for a list whose every step is proved to find its
// operands on the stack, so the steps take them without looking.
enum StepCode : int32_t {
    kStepEnd,  // the list's last node: the run ends here
    kStepLoad,
    kStepSave,
    kStepConst,
    kStepCall,
    kStepInc,
    kStepDec,
    kStepNeg,
    kStepNot,
    kStepBitwiseNot,
    kStepMul,
    kStepDiv,
    kStepMod,
    kStepAdd,
    kStepSub,
    kStepGe,
    kStepLe,
    kStepLt,
    kStepGt,
    kStepEq,
    kStepNe,
    kStepOr,
    kStepAnd,
    kStepBitwiseOr,
    kStepBitwiseXor,
    kStepBitwiseAnd,
    kStepJump,
    kStepBranch,         // tests the value popped
    kStepBranchCompare,  // tests a fused comparison of the two values popped
    kStepBranchNever,    // an unknown test: pops one value and counts as false
    kStepCheckArg,
    kStepClean,
    kStepError,
    kStepNothing,
};

}  // namespace

void CInterpreter::ForgetPlan()
{
    RtBlockAllocator::Free(std::exchange(m_plan, nullptr));
    m_planTried = false;
}

bool CInterpreter::MakePlan()
{
    m_planTried = true;
    const int count = m_list.GetItemsInContainer();
    // A list of one node runs that node (it is head and tail at once): left to Run.
    if (count < 2)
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

    auto* plan = static_cast<Step*>(RtBlockAllocator::Alloc(sizeof(Step) * static_cast<size_t>(count)));
    if (!plan)
        return false;
    // Stack depth before each step, -1 while not reached; a step reached with two depths, or with
    // fewer values than it takes, has no plan.
    std::vector<int> depth(static_cast<size_t>(count), -1);
    std::vector<int> pending{0};
    depth[0] = 0;
    int loads = -1;
    int saves = -1;
    bool sound = true;
    auto reach = [&](int step, int d) {
        int& known = depth[static_cast<size_t>(step)];
        if (known == -1) {
            known = d;
            pending.push_back(step);
        } else if (known != d) {
            sound = false;
        }
    };

    // Each step first: what it does.
    for (int i = 0; i < count && sound; ++i) {
        Step& step = plan[i];
        step.arg = 0;
        step.value = 0;
        if (i == tail) {
            step.code = kStepEnd;
            continue;
        }
        CInstruction& in = *nodes[static_cast<size_t>(i)]->value;
        auto target = [&]() {
            // A jump lands on its label's node and goes on after it; the last node ends the run.
            InstructionList::Node* node = in.m_string ? ResolveJump(nodes[static_cast<size_t>(i)], in) : nullptr;
            const int at = node ? indexOf(node) : -1;
            if (at < 0)
                sound = false;
            return at == tail ? tail : at + 1;
        };
        switch (in.m_opcode) {
        case LOAD:
        case SAVE:
            if (in.m_intValue < 0)
                sound = false;
            step.code = in.m_opcode == LOAD ? kStepLoad : kStepSave;
            step.arg = in.m_intValue;
            (in.m_opcode == LOAD ? loads : saves) = std::max(in.m_opcode == LOAD ? loads : saves, in.m_intValue);
            break;
        case CONSTDBL:
            step.code = kStepConst;
            step.value = in.m_double;
            break;
        case CONSTINT:
            step.code = kStepConst;
            step.value = static_cast<double>(in.m_intValue);
            break;
        case CONSTCHAR:
            step.code = kStepConst;
            step.value = static_cast<double>(static_cast<signed char>(in.m_name[0]));
            break;
        case CALL:
            if (!in.m_function)
                sound = false;
            step.code = kStepCall;
            step.arg = in.m_function ? in.m_function->ArgumentCount() : 0;
            step.function = in.m_function;
            break;
        case INC:
            step.code = kStepInc;
            break;
        case DEC:
            step.code = kStepDec;
            break;
        case NEG:
            step.code = kStepNeg;
            break;
        case NOT:
            step.code = kStepNot;
            break;
        case BITWISE_NOT:
            step.code = kStepBitwiseNot;
            break;
        case MUL:
            step.code = kStepMul;
            break;
        case DIV:
            step.code = kStepDiv;
            break;
        case MOD:
            step.code = kStepMod;
            break;
        case ADD:
            step.code = kStepAdd;
            break;
        case SUB:
            step.code = kStepSub;
            break;
        case GE:
            step.code = kStepGe;
            break;
        case LE:
            step.code = kStepLe;
            break;
        case LT:
            step.code = kStepLt;
            break;
        case GT:
            step.code = kStepGt;
            break;
        case EQ:
            step.code = kStepEq;
            break;
        case NE:
            step.code = kStepNe;
            break;
        case OR:
            step.code = kStepOr;
            break;
        case AND:
            step.code = kStepAnd;
            break;
        case BITWISE_OR:
            step.code = kStepBitwiseOr;
            break;
        case BITWISE_XOR:
            step.code = kStepBitwiseXor;
            break;
        case BITWISE_AND:
            step.code = kStepBitwiseAnd;
            break;
        case JUMP:
            step.code = kStepJump;
            step.arg = target();
            break;
        case Branch_FALSE:
        case Branch_TRUE:
            if (in.m_subOpcode == NOOP)
                step.code = kStepBranch;
            else if (in.m_subOpcode >= GE && in.m_subOpcode <= NE)
                step.code = kStepBranchCompare;
            else
                step.code = kStepBranchNever;
            step.arg = target();
            step.branch.when = in.m_opcode == Branch_TRUE;
            step.branch.comparison = in.m_subOpcode;
            break;
        case CHECKARG:
            step.code = kStepCheckArg;
            step.arg = in.m_intValue;
            break;
        case CLEAN:
            step.code = kStepClean;
            break;
        case ERR_OP:
            step.code = kStepError;
            break;
        default:
            if (HasNoEffect(in.m_opcode))
                step.code = kStepNothing;
            else
                sound = false;  // refused when run
            break;
        }
    }

    // Then the depths along every path.
    while (sound && !pending.empty()) {
        const int i = pending.back();
        pending.pop_back();
        const Step& step = plan[i];
        const int d = depth[static_cast<size_t>(i)];
        int takes = 0;
        int gives = 0;
        bool next = true;
        bool jumps = false;
        switch (step.code) {
        case kStepEnd:
        case kStepError:
            next = false;
            break;
        case kStepLoad:
        case kStepConst:
            gives = 1;
            break;
        case kStepSave:
        case kStepCheckArg:
        case kStepBranch:
        case kStepBranchNever:
            takes = 1;
            jumps = step.code == kStepBranch || step.code == kStepBranchNever;
            break;
        case kStepCall:
            takes = step.arg;
            gives = 1;
            break;
        case kStepInc:
        case kStepDec:
        case kStepNeg:
        case kStepNot:
        case kStepBitwiseNot:
            takes = 1;
            gives = 1;
            break;
        case kStepJump:
            next = false;
            jumps = true;
            break;
        case kStepBranchCompare:
            takes = 2;
            jumps = true;
            break;
        case kStepClean:
            takes = d > 0 ? 1 : 0;  // an empty stack stays empty
            break;
        case kStepNothing:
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
        if (jumps)
            reach(step.arg, after);
    }
    if (!sound) {
        RtBlockAllocator::Free(plan);
        return false;
    }
    m_plan = plan;
    m_planLoads = loads;
    m_planSaves = saves;
    return true;
}

int32_t CInterpreter::FailAtStep(int step, int code, int32_t result)
{
    InstructionList::Node* node = m_list.GetHead();
    for (int i = 0; i < step && node; ++i)
        node = node->next;
    return Fail(node, code, result);
}

int32_t CInterpreter::RunPlan()
{
    double* const base = m_stack.Data();
    double* sp = base;  // the next free slot
    double* const p = m_parameters;
    const Step* const plan = m_plan;
    int i = 0;
    for (;;) {
        const Step& step = plan[i];
        switch (step.code) {
        case kStepEnd:
            m_stack.SetCount(static_cast<int>(sp - base));
            return 0;
        case kStepLoad:
            *sp++ = p[step.arg];
            break;
        case kStepSave:
            p[step.arg] = *--sp;
            break;
        case kStepConst:
            *sp++ = step.value;
            break;
        case kStepCall: {
            const int left = static_cast<int>(sp - base) - step.arg;
            m_stack.SetCount(left + step.arg);
            double r = 0;
            try {
                r = step.function->Call(m_stack);
            } catch (int32_t code) {
                return FailAtStep(i, kCodeInvalidMethodCall, code);
            }
            // The proof holds only for a function that takes just its arguments.
            if (m_stack.GetCount() != left)
                return FailAtStep(i, kCodeStackCorruption, kScriptFailure);
            sp = base + left;
            *sp++ = r;
            break;
        }
        case kStepInc:
            sp[-1] += 1;
            break;
        case kStepDec:
            sp[-1] -= 1;
            break;
        case kStepNeg:
            sp[-1] = -sp[-1];
            break;
        case kStepNot:
            sp[-1] = TruncateToInt32(sp[-1]) == 0 ? 1.0 : 0.0;
            break;
        case kStepBitwiseNot:
            sp[-1] = static_cast<double>(~TruncateToInt32(sp[-1]));
            break;
        case kStepMul:
            --sp;
            sp[-1] *= sp[0];
            break;
        case kStepDiv:
            --sp;
            if (std::fabs(sp[0]) < kZeroDivisor)
                return FailAtStep(i, kCodeDivisionByZero, kScriptFailure);
            sp[-1] /= sp[0];
            break;
        case kStepMod:
            --sp;
            if (std::fabs(sp[0]) < kZeroDivisor)
                return FailAtStep(i, kCodeDivisionByZero, kScriptFailure);
            sp[-1] = std::fmod(sp[-1], sp[0]);
            break;
        case kStepAdd:
            --sp;
            sp[-1] += sp[0];
            break;
        case kStepSub:
            --sp;
            sp[-1] -= sp[0];
            break;
        case kStepGe:
            --sp;
            sp[-1] = sp[-1] >= sp[0] ? 1.0 : 0.0;
            break;
        case kStepLe:
            --sp;
            sp[-1] = sp[-1] <= sp[0] ? 1.0 : 0.0;
            break;
        case kStepLt:
            --sp;
            sp[-1] = sp[-1] < sp[0] ? 1.0 : 0.0;
            break;
        case kStepGt:
            --sp;
            sp[-1] = sp[-1] > sp[0] ? 1.0 : 0.0;
            break;
        case kStepEq:
            --sp;
            sp[-1] = sp[-1] == sp[0] ? 1.0 : 0.0;
            break;
        case kStepNe:
            --sp;
            sp[-1] = sp[-1] != sp[0] ? 1.0 : 0.0;
            break;
        case kStepOr:
            --sp;
            sp[-1] = sp[-1] != 0 || sp[0] != 0 ? 1.0 : 0.0;
            break;
        case kStepAnd:
            --sp;
            sp[-1] = sp[-1] != 0 && sp[0] != 0 ? 1.0 : 0.0;
            break;
        case kStepBitwiseOr:
            --sp;
            sp[-1] = static_cast<double>(TruncateToInt32(sp[-1]) | TruncateToInt32(sp[0]));
            break;
        case kStepBitwiseXor:
            --sp;
            sp[-1] = static_cast<double>(TruncateToInt32(sp[-1]) ^ TruncateToInt32(sp[0]));
            break;
        case kStepBitwiseAnd:
            --sp;
            sp[-1] = static_cast<double>(TruncateToInt32(sp[-1]) & TruncateToInt32(sp[0]));
            break;
        case kStepJump:
            i = step.arg;
            continue;
        case kStepBranch:
            --sp;
            if ((sp[0] != 0) == step.branch.when) {
                i = step.arg;
                continue;
            }
            break;
        case kStepBranchCompare:
            sp -= 2;
            if (Compare(step.branch.comparison, sp[0], sp[1]) == step.branch.when) {
                i = step.arg;
                continue;
            }
            break;
        case kStepBranchNever:
            --sp;
            if (!step.branch.when) {
                i = step.arg;
                continue;
            }
            break;
        case kStepCheckArg:
            --sp;
            if (sp[0] != static_cast<double>(step.arg)) {
                m_stack.SetCount(static_cast<int>(sp - base));
                return kScriptFailure;
            }
            break;
        case kStepClean:
            if (sp != base)
                --sp;
            break;
        case kStepError:
            m_stack.SetCount(static_cast<int>(sp - base));
            return kScriptFailure;
        default:
            break;
        }
        ++i;
    }
}

void CInterpreter::WriteListing(std::ostream& out) const
{
    for (const auto* node = m_list.GetHead(); node; node = node->next) {
        const CInstruction& instruction = *node->value;
        if (instruction.m_opcode == NOOP && !node->label)
            continue;
        out << '\t' << (node->label ? node->label : "") << '\t' << instruction.Format() << '\n';
    }
}

bool CInterpreter::DumpToFile(const std::string& path)
{
    std::FILE* file = std::fopen(path.c_str(), "w");
    return file && WriteDump(file);
}

bool CInterpreter::WriteDump(std::FILE* file)
{
    // Dumps are rare (debug compiles): one lock serves them all.
    static CThreadLock lock;
    CThreadLock::Guard guard(lock);
    for (const auto* node = m_list.GetHead(); node; node = node->next) {
        const std::string text = node->value->Format();
        std::fprintf(file, "%s\t%s\n", node->label ? node->label : "", text.c_str());
    }
    return std::fclose(file) == 0;
}
