// The executor object: its state, the run loop with its dispatch by record kind, and the error
// reports that end a run (file, line, message and the active calls).
#include "executor/execute.h"

#include <cstring>
#include <exception>
#include <utility>

#include "core/foundation/source_message.h"
#include "core/script/script_messages.h"
#include "include/CVirtualMathCalc.h"
#include "include/CVirtualScriptApp.h"
#include "include/xexec.h"
#include "platform/clock.h"

// A call that reaches the depth limit has written its entry first.
static_assert(CExecute::kCallDepthLimit <= CExecute::kCallStackSize);

// The PUSH store is allocated once at full size, so DoPush and DoPop only move m_snapshotCount and
// copy to or from slots that already exist.
CExecute::CExecute()
    : m_gcodeParams(GCODE_PARAMS::Default()), m_snapshots(std::make_unique<PARAM_SNAPSHOT[]>(kSnapshotStoreSize))
{}

CExecute::~CExecute() = default;

// Modal values such as m_incremental and m_lastFeed keep their values across this call. Dispatch
// uses m_calc without a test, so a calculator must be set before records run; RunLoop allows for a
// null host.
void CExecute::Init(CVirtualScriptApp* host, CVirtualMathCalc* calc)
{
    m_host = host;
    m_calc = calc;
    m_IP = 0;
    m_stopIP = -1;
    m_stopFile = -1;
    m_depth = 0;
    m_loopBack = false;
    m_break.store(0, std::memory_order_relaxed);
    std::memset(m_params, 0, sizeof(m_params));
}

CExecute::ModalState CExecute::GetModalState() const
{
    ModalState state{};
    state.incremental = m_incremental;
    state.defaultG = m_defaultG;
    std::memcpy(state.pos, m_pos, sizeof(m_pos));
    state.lastFeed = m_lastFeed;
    state.plane = m_plane;
    state.compensation = m_compensation;
    state.feedPerMinute = m_feedPerMinute;
    state.constSpeed = m_constSpeed;
    std::memcpy(state.zeroOffset, m_zeroOffset, sizeof(m_zeroOffset));
    return state;
}

void CExecute::RunWithProgress(CompiledProgram& program)
{
    RunLoop(program, LoopKind::Progress);
}

void CExecute::RunSilent(CompiledProgram& program)
{
    // The replay's stop position is its own: later runs report progress again.
    struct RestoreStop {
        // Restored in a destructor, so the old stop position also comes back when the replay ends
        // in an exception.
        int& stopIP;
        int saved;
        ~RestoreStop() { stopIP = saved; }
    } restore{m_stopIP, m_stopIP};
    RunLoop(program, LoopKind::Silent);
}

void CExecute::RunLoop(CompiledProgram& program, LoopKind loop)
{
    const bool silent = loop == LoopKind::Silent;
    // m_IP must be saved as the stop position before it is set to 0. The stop test also compares
    // m_stopFile, which is not set here; if the file differs at that record, the replay runs on
    // past it.
    if (silent) {
        // Replays the program from its start up to the record the last run stopped at.
        m_stopIP = static_cast<int>(m_IP);
        m_IP = 0;
    }
    const uint64_t startMs = platform::TickCountMs();
    uint64_t lastReportMs = startMs;
    long executed = 0;
    const unsigned count = static_cast<unsigned>(program.GetItemsInContainer());
    const OPCODE* records = program.GetData();

    // The break flag is polled before every record; a silent replay tests it once at its end.
    while (m_IP < count && (silent || m_break.load(std::memory_order_relaxed) == 0)) {
        ++executed;
        const OPCODE& r = records[m_IP];
        if (!silent && m_stopIP == -1 && m_progress != 0 && m_host != nullptr) {
            const uint64_t nowMs = platform::TickCountMs();
            if (nowMs - lastReportMs > 500) {
                // A 32-bit product would wrap from record 42,949,673 on. Record 150 of 600 reports
                // 25; the value can fall again when a jump moves m_IP back.
                m_host->SetProgress(static_cast<int>(uint64_t{m_IP} * 100 / count));
                lastReportMs = nowMs;
            }
        }
        // Tested before Dispatch, so the stop record itself is not run and m_IP stays on it.
        if (m_stopIP != -1 && m_IP == static_cast<unsigned>(m_stopIP) && r.m_fileIndex == m_stopFile)
            break;
        Dispatch(program, r, loop);
    }

    // A request that arrives during the last record or during a replay still ends in an exception,
    // not in a normal return.
    if (m_break.load(std::memory_order_relaxed) != 0)
        ThrowBreak();
    if (silent || m_host == nullptr)
        return;

    const uint64_t endMs = platform::TickCountMs();
    if (m_progress != 0) {
        m_host->SetProgress(0);
        const MESSAGE_RECORD cleared{-1, 0, 0, -1};
        m_host->Message(&cleared, 0, "%s", "");
    }
    // The count includes a record the loop stopped at without running it, so stopping at the very
    // first record gives 1 and no report. 3000 records in 1500 ms report a mean of 0.5 ms.
    if (executed < 2)
        return;
    const long elapsedMs = static_cast<long>(endMs - startMs);
    const std::string report = FormatExecutorMessage(
        kMsgEndReport, {executed, elapsedMs, static_cast<double>(elapsedMs) / static_cast<double>(executed)});
    if (m_host->IsDebugMode()) {
        const MESSAGE_RECORD record{kMsgEndReport, static_cast<int32_t>(executed), static_cast<int32_t>(elapsedMs), -1};
        m_host->Trace(&record, kMsgKindError, "%s", report.c_str());
    } else {
        ScriptDebugOutput((report + "\n").c_str());
    }
}

// A case that ends in break moves on through the shared increment at the bottom. A case that
// returns leaves m_IP as its handler set it; an increment after a jump or call would skip the
// target record.
void CExecute::Dispatch(CompiledProgram& program, const OPCODE& r, LoopKind loop)
{
    // Read and cleared in one step, so only the record dispatched right after a DoJump sees the
    // flag. A FOR head reached any other way starts again from its start value.
    const bool loopBack = std::exchange(m_loopBack, false);
    switch (r.m_kind) {
    case OP_END:
        m_calc->EndProgram(&r);
        m_IP = static_cast<unsigned>(program.GetItemsInContainer());
        return;
    case OP_EXPRESSION:
        DoAssignment(r, loop);
        break;
    case OP_G_BLOCK:
        DoGBlock(r);
        break;
    case OP_M_BLOCK:
        DoKind4(program, r);
        return;
    case OP_LIB_G_BLOCK:
        DoKind5(r);
        break;
    case OP_STORE_XYZ:
        DoStorePosition(r);
        break;
    case OP_END_EXTERNAL:
    case OP_LABEL:
        m_calc->TraceInstruction(&r);
        break;
    case OP_FOR:
        DoFor(r, loopBack);
        return;
    case OP_IF:
        DoIf(r);
        return;
    case OP_CALL:
        // Traced here because DoCall does not trace; DoLoop, which also uses DoCall, traces for
        // itself.
        m_calc->TraceInstruction(&r);
        DoCall(r, 1);
        return;
    case OP_RETURN:
        DoReturn(r);
        return;
    case OP_JUMP:
        DoJump(program, r, loop);
        return;
    case OP_LOOP:
        DoLoop(r);
        return;
    case OP_BREAK:
        DoBreak(program, r, loop);
        return;
    case OP_PUSH:
        DoPush(r);
        break;
    case OP_POP:
        DoPop(r);
        break;
    case OP_ERROR:
        // Always ends in a throw from ThrowError or FormatPrintList, so control does not run on
        // into the print case.
        DoErrorKeyword(r);
    case OP_PRINT:
        DoPrint(r);
        break;
    default:  // empty slots, comments and the kinds that only live on the compiler's block stack
        break;
    }
    ++m_IP;
}

void CExecute::ThrowBreak()
{
    // The calculator (and the worker behind it) must not be left inside a begun program.
    const OPCODE end = EndRecord();
    // Read before EndProgram, so a request arriving during that call cannot change which exception
    // is thrown.
    const bool stop = m_break.load(std::memory_order_relaxed) == kBreakStop;
    if (m_calc != nullptr)
        m_calc->EndProgram(&end);
    if (stop)
        throw xbreak(0, 0);
    throw xexec(-1, "CExecutor::BreakExecute", -1, -1, 0);
}

// A break has no record of its own to report, and m_IP may already lie past the last one.
OPCODE CExecute::EndRecord()
{
    OPCODE end{};
    end.m_line = -1;
    end.m_fileIndex = kFileIndexEnd;
    end.m_blockNumber = -1;
    end.m_link = -1;
    end.m_index = -1;
    end.m_kind = OP_END;
    return end;
}

// Never returns: handlers go on to use the pointer, index or stack slot they have just tested. The
// calculator's program is ended before the throw, so no caller has to do it.
void CExecute::RaiseFault(const OPCODE& r, int messageId, std::initializer_list<MessageArg> args)
{
    std::string text = FormatSourceMessage(m_host, r.m_fileIndex, r.m_line, FormatExecutorMessage(messageId, args));
    text += CallHistory();
    if (m_calc != nullptr)
        m_calc->EndProgram(&r);
    throw xexec(messageId, std::move(text), r.m_line, r.m_fileIndex, 0);
}

void CExecute::RaiseCheck(const OPCODE& r, int messageId, const char* condition, int checkNumber)
{
    RaiseFault(r, messageId, {std::string_view(condition), static_cast<long>(checkNumber)});
}

// Takes text that is already formatted, such as an expression's error, so the exception carries -1
// in place of a message id.
void CExecute::ThrowError(const OPCODE& r, const std::string& message)
{
    std::string text = FormatSourceMessage(m_host, r.m_fileIndex, r.m_line, message);
    text += CallHistory();
    if (m_calc != nullptr)
        m_calc->EndProgram(&r);
    throw xexec(-1, std::move(text), r.m_line, r.m_fileIndex, 0);
}

std::string CExecute::CallHistory()
{
    if (m_depth == 0 || m_host == nullptr)
        return {};
    std::string lines;
    // Runs from the innermost call outwards. Entries whose line cannot be read count too, so a
    // deep stack costs at most kHistoryLines lookups.
    for (int k = m_depth - 1, looked = 0; k >= 0 && looked < kHistoryLines; --k, ++looked) {
        const CALL_ENTRY& entry = m_stack[k];
        const std::string name = m_host->IndexToFile(entry.fileIndex);
        std::unique_ptr<char[]> lineText;
        try {
            lineText = m_host->GetFileLine(name, entry.line, nullptr);
        } catch (const std::exception&) {
            // An unreadable file only leaves its line out of the history of another error.
        }
        if (!lineText)
            continue;
        lines += "\n   ";
        lines += SourceMessage(name, entry.line, lineText.get());
    }
    if (lines.empty())
        return {};
    return FormatExecutorMessage(kMsgCallHistory) + lines;
}
