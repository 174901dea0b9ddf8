// Records of the control language: assignments, IF, FOR, CALL, LOOP, RETURN, JUMP, BREAK, PUSH,
// POP, ERROR and print lists. Each handler moves m_IP where its kind says.
#include <climits>
#include <cstring>

#include "core/script/interpreter.h"
#include "core/script/print_interpreter.h"
#include "executor/execute.h"
#include "include/CVirtualMathCalc.h"
#include "include/CVirtualScriptApp.h"
#include "include/xexec.h"

namespace {

// Check numbers of the two run loops for the checks that differ between them.
struct LoopChecks {
    int missingExpression;
    int assignedParameter;
    int jumpTarget;
    int breakHead;
    int breakExit;
};
constexpr LoopChecks kProgressChecks{165, 169, 208, 217, 223};
constexpr LoopChecks kSilentChecks{103, 107, 146, 155, 161};

constexpr const char* kJumpCondition = "m_IP < binary.GetItemsInContainer()";

// The print list of a record: its text up to the terminating zero, never past the payload.
std::string RecordText(const OPCODE& r)
{
    return std::string(r.m_text, strnlen(r.m_text, kOpcodeTextSize));
}

}  // namespace

void CExecute::DoAssignment(const OPCODE& r, LoopKind loop)
{
    const LoopChecks& checks = loop == LoopKind::Silent ? kSilentChecks : kProgressChecks;
    if (r.m_expression == nullptr)
        RaiseCheck(r, kMsgMissingRecord, "c.m_expression", checks.missingExpression);
    m_calc->TraceInstruction(&r);
    if (r.m_expression->Execute(m_params, kParamCount) < 0)
        ThrowError(r, r.m_expression->GetLastErrorText());
    // The interpreter has already made the assignment; only P00..P99 may be targets.
    if (static_cast<unsigned>(r.m_index) >= static_cast<unsigned>(kAssignableParams))
        RaiseCheck(r, kMsgBadParameter, "c.m_index < 100", checks.assignedParameter);
    m_calc->SetParameter(&r, r.m_index, m_params[r.m_index]);
}

void CExecute::DoIf(const OPCODE& r)
{
    if (r.m_expression == nullptr)
        RaiseCheck(r, kMsgMissingRecord, "o.m_expression", 360);
    m_calc->TraceInstruction(&r);
    int condition = 0;
    if (r.m_expression->EvaluateCondition(m_params, kParamCount, &condition) < 0)
        ThrowError(r, r.m_expression->GetLastErrorText());
    if (condition != 0)
        ++m_IP;
    else
        m_IP = static_cast<unsigned>(r.m_link);
}

void CExecute::DoFor(const OPCODE& r, bool loopBack)
{
    FOR_PARS* p = r.m_forPars;
    if (p == nullptr)
        RaiseCheck(r, kMsgMissingRecord, "o.m_forPars", 298);
    if (p->assign == nullptr)
        RaiseCheck(r, kMsgMissingRecord, "o.m_forPars->assign", 299);
    const int i = p->counterParamIdx;
    if (i < 0 || i >= kAssignableParams)
        RaiseCheck(r, kMsgBadParameter, "p->counterParamIdx >= 0 && p->counterParamIdx < 100", 302);

    // The calculator hears the counter's value before the run ends on a failed expression.
    auto fail = [&](const CInterpreter* failed) {
        const std::string error = failed->GetLastErrorText();
        m_calc->SetParameter(&r, i, m_params[i]);
        ThrowError(r, error);
    };

    // A loop left without finishing (RETURN, a G27 jump out of it, BREAK) keeps its old counter
    // state; entered again it starts from its start value.
    if (!loopBack)
        p->firstEntry = 1;
    double step = 1.0;
    bool increment = true;
    if (p->firstEntry != 0) {
        if (p->assign->Execute(m_params, kParamCount) < 0)
            fail(p->assign);
        p->firstEntry = 0;
        increment = false;
    }
    if (p->to == nullptr)
        RaiseCheck(r, kMsgMissingRecord, "o.m_forPars->to", 318);
    double endValue = 0;
    if (p->to->Evaluate(m_params, kParamCount, &endValue) < 0)
        fail(p->to);
    if (p->step != nullptr && p->step->Evaluate(m_params, kParamCount, &step) < 0)
        fail(p->step);

    if (increment)
        m_params[i] += step;
    const bool done = (step > 0 && m_params[i] > endValue) || (step < 0 && m_params[i] < endValue);
    if (done) {
        m_IP = static_cast<unsigned>(r.m_link);
        p->firstEntry = 1;
        if (increment)
            m_params[i] -= step;  // the counter keeps the last value the body ran with
    } else {
        ++m_IP;
    }
    m_calc->SetParameter(&r, i, m_params[i]);
}

void CExecute::DoCall(const OPCODE& r, int repeatCount)
{
    // A stack already at its limit (a continuation that runs the overflowing call again) takes no
    // further entry.
    if (m_depth >= kCallDepthLimit)
        RaiseFault(r, kMsgCallOverflow);
    // The entry is written before the depth test, so that the call history of an overflow shows
    // the call that overflowed (the slot exists: the stack has room beyond the limit).
    m_stack[m_depth] = CALL_ENTRY{r.m_link, static_cast<int32_t>(m_IP + 1), repeatCount, r.m_line, r.m_fileIndex};
    ++m_depth;
    if (m_depth >= kCallDepthLimit)
        RaiseFault(r, kMsgCallOverflow);
    m_IP = static_cast<unsigned>(r.m_link);
}

void CExecute::DoLoop(const OPCODE& r)
{
    const LOOP_PARS* loop = r.m_loopPars;
    if (loop == nullptr)
        RaiseCheck(r, kMsgMissingRecord, "c.m_loopPars", 446);
    m_calc->TraceInstruction(&r);

    double count = 1;
    switch (loop->m_countKind) {
    case LETTER_CONSTANT:
    case LETTER_INCREMENTAL_CONSTANT:  // a stored float is never taken for an expression
        count = loop->m_constant;
        break;
    case LETTER_EXPRESSION:
    case LETTER_INCREMENTAL_EXPRESSION:
        if (loop->m_expression == nullptr)
            RaiseCheck(r, kMsgMissingRecord, "c.m_loopPars", 446);
        if (loop->m_expression->Evaluate(m_params, kParamCount, &count) < 0)
            ThrowError(r, loop->m_expression->GetLastErrorText());
        break;
    default:  // no count: one call
        break;
    }
    int repeat = 1;
    if (count >= 1)  // NaN and anything below 1 call once
        repeat = count + 0.5 >= static_cast<double>(INT_MAX) ? INT_MAX : static_cast<int>(count + 0.5);
    DoCall(r, repeat);
}

void CExecute::DoReturn(const OPCODE& r)
{
    m_calc->TraceInstruction(&r);
    if (m_depth == 0)
        RaiseFault(r, kMsgReturnWithoutCall);
    CALL_ENTRY& entry = m_stack[m_depth - 1];
    if (entry.repeatCount > 1) {
        --entry.repeatCount;
        m_IP = static_cast<unsigned>(entry.target);
    } else {
        --m_depth;
        m_IP = static_cast<unsigned>(entry.returnIndex);
    }
}

void CExecute::CheckJumpTarget(CompiledProgram& program, const OPCODE& r, int checkNumber)
{
    if (m_IP >= static_cast<unsigned>(program.GetItemsInContainer()))
        RaiseCheck(r, kMsgBadJump, kJumpCondition, checkNumber);
}

void CExecute::DoJump(CompiledProgram& program, const OPCODE& r, LoopKind loop)
{
    const LoopChecks& checks = loop == LoopKind::Silent ? kSilentChecks : kProgressChecks;
    m_calc->TraceInstruction(&r);
    const unsigned from = m_IP;
    m_IP = static_cast<unsigned>(r.m_link);
    CheckJumpTarget(program, r, checks.jumpTarget);
    // The jumps the compiler makes at END and CONTINUE of a FOR lead from inside the body back to
    // its head; a jump by name (G27) leads to a label record, never to a head.
    const OPCODE& target = program.GetData()[m_IP];
    m_loopBack =
        target.m_kind == OP_FOR && from > m_IP && (target.m_link < 0 || from < static_cast<unsigned>(target.m_link));
}

void CExecute::DoBreak(CompiledProgram& program, const OPCODE& r, LoopKind loop)
{
    const LoopChecks& checks = loop == LoopKind::Silent ? kSilentChecks : kProgressChecks;
    m_calc->TraceInstruction(&r);
    m_IP = static_cast<unsigned>(r.m_link);
    CheckJumpTarget(program, r, checks.breakHead);
    const OPCODE& head = program.GetData()[m_IP];
    // A FOR loop left by BREAK starts from its start value the next time it is entered.
    if (head.m_kind == OP_FOR && head.m_forPars != nullptr)
        head.m_forPars->firstEntry = 1;
    m_IP = static_cast<unsigned>(head.m_link);
    CheckJumpTarget(program, r, checks.breakExit);
}

void CExecute::DoPush(const OPCODE& r)
{
    m_calc->TraceInstruction(&r);
    // The store holds at most 998 open PUSHes; the 999th fails.
    if (m_snapshotCount >= kSnapshotStoreSize - 1)
        RaiseFault(r, kMsgPushOverflow);
    PARAM_SNAPSHOT& snapshot = m_snapshots[m_snapshotCount++];
    std::memcpy(snapshot.params, m_params, sizeof(m_params));
    snapshot.incremental = m_incremental;
}

void CExecute::DoPop(const OPCODE& r)
{
    if (m_snapshotCount == 0)
        RaiseFault(r, kMsgPopUnderflow);
    const PARAM_SNAPSHOT& snapshot = m_snapshots[--m_snapshotCount];
    std::memcpy(m_params, snapshot.params, sizeof(m_params));
    m_incremental = snapshot.incremental;
    m_calc->RefreshAllParams(m_params, kParamCount);
    m_calc->TraceInstruction(&r);
}

std::string CExecute::FormatPrintList(const OPCODE& r)
{
    try {
        CPrintInterpreter printer;
        return printer.Format(r.m_fileIndex, r.m_line, RecordText(r).c_str(), m_params, kParamCount, m_host);
    } catch (const xexec&) {
        // A failing expression of the list ends the run like every other error: the calculator
        // ends its program first.
        m_calc->EndProgram(&r);
        throw;
    }
}

void CExecute::DoErrorKeyword(const OPCODE& r)
{
    m_calc->TraceInstruction(&r);
    const std::string list = m_host != nullptr ? FormatPrintList(r) : std::string();
    ThrowError(r, FormatExecutorMessage(kMsgErrorKeyword, {std::string_view(list)}));
}

void CExecute::DoPrint(const OPCODE& r)
{
    if (m_host == nullptr)
        return;
    const std::string text = FormatPrintList(r);
    m_calc->Message(&r, text.c_str());
}
