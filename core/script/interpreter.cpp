// Parsing into and evaluating an instruction list on the stack of doubles. Every refusal goes
// through OnError and ends the run with a negative code; nothing here throws for a bad value.
#include "core/script/interpreter.h"

#include <fcntl.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <new>
#include <ostream>

#include "core/foundation/thread_lock.h"
#include "core/script/evaluation_ops.h"
#include "core/script/functions.h"
#include "core/script/parser.h"
#include "core/script/script_messages.h"
#include "platform/access_list.h"
#include "platform/file_write.h"

using evalops::Compare;
using evalops::HasNoEffect;
using evalops::kZeroDivisor;
using evalops::TruncateToInt32;

namespace {

// Opens "<line>.<n>.<extension>" in the current folder for the first n no file has yet, its name
// in name. The name is taken by creating the file exclusively, so two threads dumping the same
// line at once never write into one file, and a link under the name is never followed. A dump
// holds the program's expressions, and the folder need not be the program's: it is its owner's
// alone, whatever the file-creation mask or an access list the folder hands down would grant. Null
// when no file can be made, with the cause in error (a folder that takes no new file named as the
// other outputs' refusals name it).
std::FILE* OpenNewDumpFile(int line, const char* extension, std::string& name, std::error_code& error)
{
    for (int n = 0; n < INT_MAX; ++n) {
        name = std::to_string(line) + "." + std::to_string(n) + "." + extension;
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            error = platform::NewFileError(errno);
            return nullptr;
        }
        // An inherited list's named users are masked off by the mode, but the list would let a
        // later chmod hand them the file.
        const bool narrowed =
            ::fremovexattr(fd, platform::kAccessListAttribute) == 0 || errno == ENODATA || errno == ENOTSUP;
        std::FILE* file = narrowed ? ::fdopen(fd, "w") : nullptr;
        if (!file) {
            error = platform::LastWriteError();
            ::close(fd);
            ::unlink(name.c_str());
        }
        return file;
    }
    error = std::make_error_code(std::errc::file_exists);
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

int32_t CInterpreter::ParseExpression(char* text, int line, bool dump, ScriptDump* dumped)
{
    return Parse(text, line, dump, false, dumped);
}

int32_t CInterpreter::ParseExpression(const char* text, int line, bool dump, ScriptDump* dumped)
{
    std::string copy(text ? text : "");
    return Parse(copy.data(), line, dump, false, dumped);
}

int32_t CInterpreter::ParseCondition(char* text, int line, bool dump, ScriptDump* dumped)
{
    return Parse(text, line, dump, true, dumped);
}

int32_t CInterpreter::ParseCondition(const char* text, int line, bool dump, ScriptDump* dumped)
{
    std::string copy(text ? text : "");
    return Parse(copy.data(), line, dump, true, dumped);
}

int32_t CInterpreter::Parse(char* text, int line, bool dump, bool condition, ScriptDump* dumped)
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
        std::string name;
        std::error_code error;
        if (std::FILE* file = OpenNewDumpFile(line, condition ? "cond" : "expr", name, error)) {
            error = WriteDump(file);
            // A dump cut short (a full disk) would pass for the whole list.
            if (error)
                ::unlink(name.c_str());
        }
        if (dumped) {
            std::error_code unknown;
            const std::filesystem::path absolute = std::filesystem::absolute(name, unknown);
            dumped->path = unknown ? name : absolute.string();
            dumped->error = error;
        }
    }
    return 0;
}

int32_t CInterpreter::Evaluate(double* parameters, int count, double* result)
{
    if (result)
        *result = 0;
    if (m_lastError && m_lastError->id != -1) {
        m_lastError->id = -1;
        m_lastError->text.clear();
    }
    // The plan's parameter accesses were proved against the block size they need, so a block at
    // least that large runs it without further checks.
    if ((parameters ? count : 0) >= m_planNeeds)
        return RunPlan(parameters, result);
    return EvaluateUnplanned(parameters, count, result);
}

[[gnu::noinline]] int32_t CInterpreter::EvaluateUnplanned(double* parameters, int count, double* result)
{
    if (!m_planTried && MakePlan() && (parameters ? count : 0) >= m_planNeeds)
        return RunPlan(parameters, result);
    double value = 0;
    m_parameters = parameters;
    m_parameterCount = parameters ? count : 0;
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
                    return Fail(node,
                                in.m_intValue >= kRunParameterCount ? kCodeNoSuchParameter : kCodeExpectedParameter,
                                kScriptInvalidArg);
                PUSH(m_parameters[in.m_intValue]);
            }
            break;
        case SAVE: {
            POP1(a);
            const int limit = m_parameterCount < kWritableParameterCount ? m_parameterCount : kWritableParameterCount;
            if (!m_parameters || in.m_intValue < 0 || in.m_intValue >= limit)
                return Fail(node, ReadOnlyParameterCode(in.m_intValue), kScriptInvalidArg);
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
    return file && !WriteDump(file);
}

std::error_code CInterpreter::WriteDump(std::FILE* file)
{
    // Dumps are rare (debug compiles): one lock serves them all.
    static CThreadLock lock;
    CThreadLock::Guard guard(lock);
    std::error_code error;
    for (const auto* node = m_list.GetHead(); node; node = node->next) {
        const std::string text = node->value->Format();
        errno = 0;
        if (std::fprintf(file, "%s\t%s\n", node->label ? node->label : "", text.c_str()) < 0 && !error)
            error = platform::LastWriteError();
    }
    // A full disk shows when the buffer goes out.
    errno = 0;
    if (std::fclose(file) != 0 && !error)
        error = platform::LastWriteError();
    return error;
}
