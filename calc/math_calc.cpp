// The general machining calculator: public operations with their dump lines, run start and end,
// parameters, traces and messages, the work queue's entry points and the error routine.
#include "calc/math_calc.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <locale>
#include <utility>

#include "calc/calc_messages.h"
#include "include/CVirtualScriptApp.h"
#include "include/opcode.h"
#include "include/xexec.h"
#include "platform/clock.h"
#include "platform/file_write.h"
#include "platform/keystate.h"
#include "toolchain/message_format.h"

namespace {

// The calculator whose help run this thread is in: every operation this thread makes on that
// calculator goes to its help calculator until the thread starts another run.
thread_local const CMathCalc* t_helpRunOf = nullptr;

constexpr int kP140ZeroOffset = 140;
constexpr uint64_t kPollIntervalMs = 500;
constexpr int kPumpMessage = 15;

}  // namespace

CMathCalc::CMathCalc(CMathCalc* help, bool writesDump) : m_help(help), m_dumps(writesDump)
{
    m_last.Init();
    m_held.Init();
}

CMathCalc::~CMathCalc()
{
    CloseDump(false);
    ClearWorkQueue();
}

CMathCalc* CMathCalc::HelpRoute() const
{
    return m_help != nullptr && t_helpRunOf == this ? m_help : nullptr;
}

SourceRef CMathCalc::SourceOf(const OPCODE* r)
{
    return r != nullptr ? SourceRef{r->m_line, r->m_fileIndex} : SourceRef{0, kFileIndexEnd};
}

CALC_BLOCK CMathCalc::MakeBlock(int number)
{
    CALC_BLOCK block;
    block.Init();
    block.m_number = number;
    return block;
}

CVirtualWorker& CMathCalc::Worker()
{
    CVirtualWorker* worker = m_worker.load();
    if (worker == nullptr)
        throw xexec(kMsgNoWorker, CalcMessageText(kMsgNoWorker), 0, kFileIndexUnknown, 0);
    return *worker;
}

void CMathCalc::Init(CVirtualScriptApp* host, CVirtualWorker* worker)
{
    // Binding a chain happens between runs; whatever run an error or a stop left open is over, and
    // its worker may be gone with the chain it belonged to.
    m_host = host;
    m_runOpen = false;
    m_defaultWorker = worker;
    m_worker = worker;
    if (m_help != nullptr)
        m_help->Init(host, worker);
}

void CMathCalc::SetWorker(CVirtualWorker* worker)
{
    // A new tool-tip or help request: whatever help run this thread had is over, also one that a
    // worker's error ended without its EndProgram.
    if (t_helpRunOf == this)
        t_helpRunOf = nullptr;
    m_defaultWorker = worker;
    if (!m_runOpen.load())
        m_worker = worker;
    if (m_help != nullptr)
        m_help->SetWorker(worker);
}

void CMathCalc::StartProgram(double* P, int count, const char* programName, int mode)
{
    if (m_help != nullptr) {
        if (mode == kHelpRunMode) {
            t_helpRunOf = this;
            {
                std::scoped_lock lock(m_paramsMutex, m_help->m_paramsMutex);
                m_help->m_gcodeParams = m_gcodeParams;
            }
            m_help->StartProgram(P, count, programName, mode);
            return;
        }
        if (t_helpRunOf == this)
            t_helpRunOf = nullptr;
    }

    // A dump that an aborted run left open is closed before a new one begins.
    CloseDump();
    CVirtualWorker* defaultWorker = m_defaultWorker.load();
    if (defaultWorker == nullptr)
        throw xexec(kMsgNoWorker, CalcMessageText(kMsgNoWorker), 0, kFileIndexUnknown, 0);
    if (m_dumps && m_host != nullptr && m_host->IsDebugMode())
        OpenDump(programName);

    m_worker = defaultWorker;
    m_startMode = mode;
    CVirtualWorker* runWorker = defaultWorker;
    switch (mode) {
    case kHelpRunMode:
        runWorker = defaultWorker->GetTesterWorker();
        break;
    case 1:
        runWorker = defaultWorker->WorkerForMode1();
        break;
    case 10:
        runWorker = defaultWorker->WorkerForMode10();
        break;
    case 20:
        runWorker = defaultWorker->WorkerForMode20();
        break;
    default:
        break;
    }
    if (runWorker == nullptr)
        runWorker = defaultWorker;
    m_worker = runWorker;
    m_runOpen = true;

    // A help run only reads the machine state on the tester. Beginning and ending the default
    // worker for it would start and end a run on the machine side: the driver and the panel would
    // reset what the last run left (or the run in progress), and the host would be told of a
    // program end that no run made.
    m_spareDefault = mode == kHelpRunMode;
    if (runWorker != defaultWorker && !m_spareDefault)
        defaultWorker->BeginProgram(P, count, programName, mode);
    GCODE_PARAMS params;
    {
        std::lock_guard lock(m_paramsMutex);
        params = m_gcodeParams;
    }
    runWorker->SetGCodeParameters(&params);
    runWorker->BeginProgram(P, count, programName, mode);
    DoStartProgram(P, count);
}

void CMathCalc::EndProgram(const OPCODE* r)
{
    // The routing outlives the help run's end: the executor ends a help run twice (at its end
    // record and once the run is over), and neither end belongs to this calculator's run.
    if (CMathCalc* help = HelpRoute())
        return help->EndProgram(r);
    // Only the first end of a help run is its own; a later one finds the default worker current.
    if (m_spareDefault && !m_runOpen.load())
        return;
    if (m_runOpen.load())
        EndOpenContour(r);
    if (m_dumpOpen != 0) {
        DumpPrefix(r);
        m_dump << "END\n";
        CloseDump();
    }
    m_runOpen = false;
    DoEndProgram(r);
    CVirtualWorker* defaultWorker = m_defaultWorker.load();
    if (m_worker.load() != defaultWorker) {
        m_worker = defaultWorker;
        if (!m_spareDefault)
            DoEndProgram(r);
    }
}

void CMathCalc::UpdateParams(double* P, int count)
{
    if (CMathCalc* help = HelpRoute())
        return help->UpdateParams(P, count);
    if (m_dumpOpen != 0)
        m_dump << "UpdateParams\n";
    DoUpdateParams(P, count);
}

void CMathCalc::RefreshAllParams(double* P, int count)
{
    if (CMathCalc* help = HelpRoute())
        return help->RefreshAllParams(P, count);
    if (m_dumpOpen != 0 && m_dumpDetailed != 0)
        m_dump << " *** Refresh all params\n";
    DoRefreshAllParams(P, count);
}

void CMathCalc::MotionBlock(const OPCODE* r, const CALC_BLOCK* b)
{
    if (CMathCalc* help = HelpRoute())
        return help->MotionBlock(r, b);
    if (m_dumpOpen != 0)
        DumpLetters(r, b, 'G', ' ');
    DoMotionBlock(r, b);
}

void CMathCalc::MFunctionBlock(const OPCODE* r, const CALC_BLOCK* b)
{
    if (CMathCalc* help = HelpRoute())
        return help->MFunctionBlock(r, b);
    if (m_dumpOpen != 0)
        DumpLetters(r, b, 'M', ' ');
    DoMFunction(r, b);
}

void CMathCalc::GFunction(const OPCODE* r, const CALC_BLOCK* b)
{
    if (CMathCalc* help = HelpRoute())
        return help->GFunction(r, b);
    if (m_dumpOpen != 0)
        DumpLetters(r, b, 'g', ' ');
    DoGFunction(r, b);
}

void CMathCalc::SpecialFunction(const OPCODE* r, const CALC_BLOCK* b, double* P, int count)
{
    if (CMathCalc* help = HelpRoute())
        return help->SpecialFunction(r, b, P, count);
    if (m_dumpOpen != 0)
        DumpLetters(r, b, 'g', '\t');
    DoSpecialFunction(r, b, P, count);
}

void CMathCalc::TraceInstruction(const OPCODE* r)
{
    if (CMathCalc* help = HelpRoute())
        return help->TraceInstruction(r);
    if (m_dumpOpen != 0 && m_dumpDetailed != 0)
        DumpInstruction(r);
    DoTraceInstruction(r);
}

void CMathCalc::SetParameter(const OPCODE* r, int index, double value)
{
    if (CMathCalc* help = HelpRoute())
        return help->SetParameter(r, index, value);
    if (m_dumpOpen != 0) {
        if (r->m_kind != OP_EXPRESSION && m_dumpDetailed != 0)
            DumpInstruction(r);
        if (m_dumpOpen != 0) {
            DumpPrefix(r);
            m_dump << 'P' << index << " = " << value << '\n';
        }
    }
    DoSetParameter(r, index, value);
}

void CMathCalc::Message(const OPCODE* r, const char* text)
{
    if (CMathCalc* help = HelpRoute())
        return help->Message(r, text);
    if (m_dumpOpen != 0 && m_dumpDetailed != 0) {
        DumpPrefix(r);
        m_dump << (text != nullptr ? text : "") << '\n';
        ++m_dumpLines;
        NoteDumpFailure();
    }
    DoMessage(r, text);
}

void CMathCalc::QueryZeroOffset(int g, double* out)
{
    if (CMathCalc* help = HelpRoute())
        return help->QueryZeroOffset(g, out);
    CVirtualMathCalc::QueryZeroOffset(g, out);
}

const char* CMathCalc::GetFunctionInfo(const OPCODE* r)
{
    if (CMathCalc* help = HelpRoute())
        return help->GetFunctionInfo(r);
    return CVirtualMathCalc::GetFunctionInfo(r);
}

void CMathCalc::GetSystemParameters(double* P100, int count)
{
    if (CMathCalc* help = HelpRoute())
        return help->GetSystemParameters(P100, count);
    CVirtualMathCalc::GetSystemParameters(P100, count);
}

void CMathCalc::HelpStopReached()
{
    if (CMathCalc* help = HelpRoute())
        return help->HelpStopReached();
    CVirtualMathCalc::HelpStopReached();
}

int CMathCalc::SetGCodeParameters(const GCODE_PARAMS* params)
{
    if (params != nullptr) {
        std::lock_guard lock(m_paramsMutex);
        m_gcodeParams = *params;
    }
    if (CMathCalc* help = HelpRoute())
        return help->SetGCodeParameters(params);
    CVirtualWorker* worker = m_worker.load();
    return worker != nullptr ? worker->SetGCodeParameters(params) : 0;
}

void CMathCalc::DoGFunction(const OPCODE* r, const CALC_BLOCK* b)
{
    const SourceRef source = SourceOf(r);
    if (Holding()) {
        QueueCall(WORK_DATA::kGCycle, source).m_block = *b;
        return;
    }
    Worker().GFunctionWithParams(&source, b->m_number, b->m_letters, CALC_BLOCK::kLetterCount);
}

void CMathCalc::DoRefreshAllParams(double* P, int count)
{
    // Within a compensated contour the refresh (the return from a library call) waits in the queue
    // like every other call: sent now, it would send the held element before its corner is known.
    if (Holding()) {
        QueueCall(WORK_DATA::kParameters, SourceRef{0, kFileIndexUnknown}).m_params.assign(P, P + std::max(count, 0));
        return;
    }
    FlushWorkQueue();
    if (CVirtualWorker* worker = m_worker.load())
        worker->SetParameters(P, count);
}

void CMathCalc::DoTraceInstruction(const OPCODE* r)
{
    const SourceRef source = SourceOf(r);
    if (Holding()) {
        QueueCall(WORK_DATA::kTrace, source).m_instruction = r;
        return;
    }
    Worker().TraceInstruction(&source, r->m_kind, r->m_index);
}

void CMathCalc::DoSetParameter(const OPCODE* r, int index, double value)
{
    const SourceRef source = SourceOf(r);
    if (Holding()) {
        // The value is held as the double it is: a parameter must not lose digits for having been
        // assigned inside a compensated contour.
        WORK_DATA& data = QueueCall(WORK_DATA::kParameter, source);
        data.m_record.m_argument = index;
        data.m_record.m_feedMode = m_feedMode;
        data.m_value = value;
        data.m_instruction = r;
        return;
    }
    Worker().SetParameter(&source, r->m_kind, index, value);
}

void CMathCalc::DoMessage(const OPCODE* r, const char* text)
{
    const SourceRef source = SourceOf(r);
    if (Holding()) {
        QueueCall(WORK_DATA::kMessage, source).m_text = text != nullptr ? text : "";
        return;
    }
    Worker().ShowMessage(&source, text);
}

int CMathCalc::DoSpecialFunction(const OPCODE* r, const CALC_BLOCK* b, double* P, int count)
{
    if (b->m_number < 53 || b->m_number > 57)
        return 0;
    if (b->IsGiven('T')) {
        CALC_BLOCK tool = MakeBlock(6);
        tool.Letter('T') = std::fabs(b->Letter('T'));
        DoMFunction(r, &tool);
    }
    DoBlockMFunctions(r, b);

    CMD_PARAMS record;
    record.Init();
    record.m_line = r->m_line;
    record.m_file = r->m_fileIndex;
    record.m_function = b->m_number;

    LoadZeroOffset(b);
    for (int axis = 0; axis < 3; ++axis) {
        record.m_rawAux[axis] = m_offset[axis];
        if (kP140ZeroOffset + axis < count)
            P[kP140ZeroOffset + axis] = m_offset[axis];
    }
    record.m_rawAux[3] = 0;
    SendFunctionRecord(record);
    if (Holding())
        QueueCall(WORK_DATA::kParameters, SourceOf(r)).m_params.assign(P, P + std::max(count, 0));
    else
        Worker().SetParameters(P, count);
    return 1;
}

void CMathCalc::LoadZeroOffset(const CALC_BLOCK* b)
{
    double offset[4] = {0, 0, 0, 0};  // the worker may write C too
    if (b->IsGiven('X') || b->IsGiven('Y') || b->IsGiven('Z')) {
        ReadLetter(&offset[0], b, 'X');
        ReadLetter(&offset[1], b, 'Y');
        ReadLetter(&offset[2], b, 'Z');
    } else {
        Worker().QueryZeroOffset(b->m_number, offset);
    }
    for (int axis = 0; axis < 3; ++axis)
        m_offset[axis] = offset[axis];
}

void CMathCalc::SendFunctionRecord(CMD_PARAMS& record)
{
    if (Holding())
        QueueRecord(record, 0);
    else
        Worker().GFunction(&record);
}

WORK_DATA& CMathCalc::QueueCall(int32_t kind, const SourceRef& source)
{
    auto data = std::make_unique<WORK_DATA>();
    data->m_kind = kind;
    data->m_record.m_line = source.m_line;
    data->m_record.m_file = source.m_file;
    WORK_DATA& held = *data;
    m_queue.Push(std::move(data));
    return held;
}

void CMathCalc::QueueRecord(const CMD_PARAMS& record, int32_t key)
{
    auto data = std::make_unique<WORK_DATA>();
    data->m_kind = WORK_DATA::kRecord;
    data->m_record = record;
    data->m_key = key;
    if (record.m_compSide != 0) {
        data->m_shiftZ = m_queueShift[0];
        data->m_shiftX = m_queueShift[1];
    }
    m_queue.Push(std::move(data));
}

void CMathCalc::QueueMFunction(const CMD_PARAMS& record)
{
    auto data = std::make_unique<WORK_DATA>();
    data->m_kind = WORK_DATA::kMFunction;
    data->m_record = record;
    m_queue.Push(std::move(data));
}

void CMathCalc::UpdateQueued(const CMD_PARAMS& element, int32_t key)
{
    WORK_DATA* found = m_queue.FindNewest(key);
    if (found == nullptr)
        return;
    for (int axis : {CMD_PARAMS::X, CMD_PARAMS::Z}) {
        found->m_record.m_start[axis] = element.m_start[axis];
        found->m_record.m_end[axis] = element.m_end[axis];
    }
    found->m_key = 0;
}

WORK_DATA* CMathCalc::InsertAfterKey(const CMD_PARAMS& element, int32_t key)
{
    auto data = std::make_unique<WORK_DATA>();
    data->m_kind = WORK_DATA::kRecord;
    data->m_record = element;
    WORK_DATA* inserted = data.get();
    return m_queue.InsertAfter(key, std::move(data)) ? inserted : nullptr;
}

void CMathCalc::FlushWorkQueue()
{
    m_queue.Replay(m_worker.load());
}

void CMathCalc::ClearWorkQueue()
{
    m_queue.Clear();
}

void CMathCalc::RaiseError(const OPCODE* r, int messageId, ...)
{
    va_list args;
    va_start(args, messageId);
    const std::string message = host_text::VFormat(CalcMessageText(messageId), args);
    va_end(args);
    const SourceRef source = SourceOf(r);
    const std::string text = FormatSourceMessage(m_host, source.m_file, source.m_line, message, "math");
    if (m_dumpOpen != 0 && m_dumpDetailed != 0)
        m_dump << '\n' << "G29 *** " << text << '\n';
    // The run ends here: its dump is complete, and the next run writes its own from the start.
    CloseDump();
    m_runOpen = false;
    DoEndProgram(r);
    throw xexec(messageId, text, source.m_line, source.m_file, 0);
}

void CMathCalc::OpenDump(const char* programName)
{
    const std::string program = programName != nullptr ? programName : "";
    const std::string path = program + ".math";
    m_dumpPath = path;
    // A new file no more readable than the program; a FIFO, a device or a link under the dump's
    // name is refused, never waited on or written through.
    const std::error_code cause = platform::OpenOutputStream(m_dump, path, program);
    if (!m_dump.is_open()) {
        ReportDumpNotWritten(cause);
        return;
    }
    m_dump.imbue(std::locale::classic());
    m_dump.flags(std::ios::dec | std::ios::skipws);
    m_dump.precision(6);
    m_dump.width(0);
    m_dump.fill(' ');
    m_dumpOpen = 1;
    m_dump << "Initialize\n";
    m_nextPoll = platform::TickCountMs() + kPollIntervalMs;
    m_dumpLines = 0;
    m_dumpDetailed = m_host != nullptr && m_host->IsVerbose() ? 1 : 0;
}

void CMathCalc::CloseDump(bool reportFailure)
{
    if (m_dump.is_open()) {
        // A full disk shows only when the buffer goes out: the write, the flush or the close fails.
        // The first failure's errno is its cause.
        NoteDumpFailure();
        errno = 0;
        m_dump.flush();
        std::error_code cause = m_dumpError;
        if (m_dump.fail() && !cause)
            cause = platform::LastWriteError();
        m_dump.close();
        if (m_dump.fail() && !cause)
            cause = platform::LastWriteError();
        if (cause && reportFailure)
            ReportDumpNotWritten(cause);
    }
    m_dump.clear();
    m_dumpError.clear();
    m_dumpOpen = 0;
}

void CMathCalc::ReportDumpNotWritten(const std::error_code& cause)
{
    if (m_host == nullptr)
        return;
    const MESSAGE_RECORD record{kMsgDumpNotWritten, 0, 0, kFileIndexUnknown};
    m_host->Message(&record, kMsgKindError, CalcMessageText(kMsgDumpNotWritten), m_dumpPath.c_str(),
                    platform::WriteErrorText(m_dumpPath, cause).c_str());
}

void CMathCalc::DumpPrefix(const OPCODE* r)
{
    const SourceRef source = SourceOf(r);
    m_dump.width(3);
    m_dump << source.m_file << ' ';
    m_dump.width(5);
    m_dump << source.m_line << ' ';
}

void CMathCalc::DumpInstruction(const OPCODE* r)
{
    ++m_dumpLines;
    if (r->m_kind != OP_COMMENT && r->m_kind != OP_LABEL) {
        DumpPrefix(r);
        m_dump << " ***";
        switch (r->m_kind) {
        case OP_NONE:
            m_dump << "!!! NONE !!!";
            break;
        case OP_EXPRESSION:
            m_dump << "EXPRESSION";
            break;
        case OP_LIB_G_BLOCK:
            m_dump << 'g' << r->m_block.m_mainNumber;
            break;
        case OP_STORE_XYZ:
            m_dump << 'l' << r->m_index;
            break;
        case OP_END_EXTERNAL:
            m_dump << "return";
            break;
        case OP_FOR:
            m_dump << "FOR";
            break;
        case OP_IF:
            m_dump << "IF";
            break;
        case OP_CALL:
            m_dump << "CALL";
            break;
        case OP_RETURN:
            m_dump << "RETURN";
            break;
        case OP_JUMP:
            m_dump << "JUMP";
            break;
        case OP_LOOP:
            m_dump << "LOOP";
            break;
        case OP_BREAK:
            m_dump << "BREAK";
            break;
        case OP_PUSH:
            m_dump << "PUSH";
            break;
        case OP_POP:
            m_dump << "POP";
            break;
        case OP_ERROR:
            m_dump << "ERROR " << r->m_text;
            break;
        default:
            m_dump << "Unknown opCode " << r->m_kind;
            break;
        }
        m_dump << '\n';
    }
    PollDumpCancel(r);
}

void CMathCalc::DumpLetters(const OPCODE* r, const CALC_BLOCK* b, char tag, char separator)
{
    DumpPrefix(r);
    m_dump << tag << b->m_number << separator;
    m_dump.setf(std::ios::fixed | std::ios::showpos | std::ios::showpoint);
    m_dump.unsetf(std::ios::scientific);
    m_dump.precision(3);
    // The width pads the first item that follows, right-aligned: the first label, or the two tabs.
    m_dump.width(7);
    for (const char* label : {"X ", "Y ", "Z ", "F "})
        if (b->IsGiven(label[0]))
            m_dump << label << static_cast<double>(b->Letter(label[0])) << '\t';
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
        if (letter == 'F' || letter == 'G' || letter == 'M' || letter == 'X' || letter == 'Y' || letter == 'Z')
            continue;
        if (b->IsGiven(letter))
            m_dump << letter << ' ' << static_cast<double>(b->Letter(letter)) << '\t';
    }
    m_dump << "\t\t";
    m_dump.unsetf(std::ios::fixed | std::ios::showpos | std::ios::showpoint);
    for (int32_t m : b->m_extraM)
        if (m > 0)
            m_dump << " M" << m;
    m_dump << '\n';
    ++m_dumpLines;
    PollDumpCancel(r);
}

void CMathCalc::NoteDumpFailure()
{
    // Taken right after the write that failed, before another call can change errno.
    if (!m_dumpError && m_dump.fail())
        m_dumpError = platform::LastWriteError();
}

void CMathCalc::PollDumpCancel(const OPCODE* r)
{
    NoteDumpFailure();
    if (m_dumpDetailed == 0)
        return;
    const uint64_t now = platform::TickCountMs();
    if (now <= m_nextPoll)
        return;
    if (platform::IsKeyDown(platform::Key::Escape))
        RaiseError(r, kMsgCancelledByUser);
    if (m_host != nullptr) {
        const std::string text = host_text::Format(CalcMessageText(kMsgDumpProgress), m_dumpLines);
        const MESSAGE_RECORD record{kMsgDumpProgress, 0, m_dumpLines, r->m_fileIndex};
        m_host->Message(&record, 0, "%s", text.c_str());
        m_nextPoll = now + kPollIntervalMs;
        m_host->PumpMessages(kPumpMessage);
    }
}
