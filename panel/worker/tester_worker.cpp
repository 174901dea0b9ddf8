// The tester worker: a run's machine state without a machine, the ".work" trace file and the
// workers' error routine.
#include "panel/worker/tester_worker.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstring>
#include <iterator>
#include <optional>

#include "core/script/number_text.h"
#include "include/CVirtualScriptApp.h"
#include "include/xexec.h"
#include "panel/worker/worker_messages.h"
#include "platform/clock.h"
#include "platform/file_write.h"
#include "platform/keystate.h"
#include "platform/profile.h"
#include "toolchain/message_format.h"

namespace {

constexpr const char* kLineEnd = "\r\n";
// A letter at or above this counts as not given; the feed of such a move is the rapid default.
constexpr double kFeedNotGiven = 8.5070586659632215e37;  // 2^126
constexpr double kDefaultFeed = 1000.0;

// Run parameters BeginProgram fills, by index into the caller's P0.. array.
constexpr int kP112 = 112, kP113 = 113, kP114 = 114, kP115 = 115, kP117 = 117, kP118 = 118, kP119 = 119, kP123 = 123,
              kP124 = 124, kP125 = 125, kP129 = 129;

// Texts of the instruction line by instruction kind; null: "Unknown opCode".
const char* InstructionWord(int kind)
{
    // Kinds 5 and 6 are not listed because TraceInstructionLine handles them first, their text
    // needing the argument. Kind 2 is held back earlier, by TraceInstruction and SetParameter.
    switch (kind) {
    case 0:
        return "!!! NONE !!!";
    case 7:
        return "return";
    case 8:
        return "FOR";
    case 9:
        return "IF";
    case 12:
        return "CALL";
    case 13:
        return "RETURN";
    case 14:
        return "JUMP";
    case 15:
        return "LOOP";
    case 16:
        return "BREAK";
    case 18:
        return "PUSH";
    case 19:
        return "POP";
    case 21:
        return "Label";
    case 22:
        return "ERROR";
    default:
        return nullptr;
    }
}

constexpr int kKindLibraryG = 5;    // a G word served by a library subprogram
constexpr int kKindStoreXyz = 6;    // "L " and the index
constexpr int kKindExpression = 2;  // parameter assignments have their own line

}  // namespace

// Starts with a usable tool, so a run works before any tool change: with radius 10, BeginProgram
// reports 20 as the diameter in P114.
CZelvoTesterWorker::CZelvoTesterWorker() : m_activeTool(SIMPLE_TOOL_TYPE::Zero()), m_limits(SOFT_LIMITS::Default())
{
    m_activeTool.R = 10.0;
    m_activeTool.RAux = 10.0;
    m_activeTool.Kind = 20;
    m_activeTool.Number = 1;
    m_clock = [] { return platform::TickCountMs(); };
}

// Closes the file without reporting a failure, so no message goes to the host from the destructor.
CZelvoTesterWorker::~CZelvoTesterWorker()
{
    CloseTrace(false);
}

// An empty function brings back the system tick count, so m_clock stays callable and its users
// need no test.
void CZelvoTesterWorker::SetClock(std::function<uint64_t()> clock)
{
    m_clock = clock ? std::move(clock) : std::function<uint64_t()>([] { return platform::TickCountMs(); });
}

// ---- source and trace ---------------------------------------------------------------------------

void CZelvoTesterWorker::TakeSource(int32_t line, int32_t file)
{
    // Zero means not known and leaves the last known value. Line and file are taken separately, so
    // a source with just a line keeps the current file.
    if (line != 0)
        m_currentLine = line;
    if (file != 0)
        m_currentFile = file;
}

void CZelvoTesterWorker::TakeSource(const SourceRef* source)
{
    if (source)
        TakeSource(source->m_line, source->m_file);
}

void CZelvoTesterWorker::WriteToTrace(const std::string& text)
{
    // Line breaks inside a message's text end their lines with CR LF like every other line.
    std::string lines;
    // The text is converted before the lock is taken, so the lock covers no more than the file
    // access.
    lines.reserve(text.size() + 8);
    for (size_t i = 0; i < text.size(); ++i) {
        // "a\nb" becomes "a\r\nb", while "a\r\nb" stays as it is, because a line feed that already
        // follows a carriage return gets no second one.
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r'))
            lines += '\r';
        lines += text[i];
    }
    std::lock_guard<std::mutex> lock(m_traceLock);
    // m_trace is tested under the lock, since CloseTrace clears it under the same lock.
    // m_traceOpen alone is not enough: the file may be closed after a caller has read that flag.
    if (!m_trace)
        return;
    // Every line end reaches the file at once, so the trace can be followed while the run goes.
    if (std::fwrite(lines.data(), 1, lines.size(), m_trace) != lines.size() || std::fflush(m_trace) != 0) {
        // The first error is kept, as later ones are often its consequence. The run goes on and
        // CloseTrace reports it.
        if (!m_traceError)
            m_traceError = platform::LastWriteError();
    }
}

void CZelvoTesterWorker::TraceBeginNoTick(int32_t line, int32_t file)
{
    // "N 0", the file index, "0", the line in five places, a blank.
    m_line = host_text::Format("N 0%u0%05u ", static_cast<unsigned>(file), static_cast<unsigned>(line));
}

// The tick may find Escape pressed and throw xexec, so a caller must have its state in order
// before it starts a line. The prefix is set first, and the error routine then writes it out ahead
// of its own text.
void CZelvoTesterWorker::TraceBegin(int32_t line, int32_t file)
{
    TraceBeginNoTick(line, file);
    ProgressTick();
}

void CZelvoTesterWorker::TraceAppend(std::string_view text)
{
    m_line.append(text);
}

void CZelvoTesterWorker::TraceAppendNumber(double value)
{
    numtext::AppendGeneral(m_line, value);
}

void CZelvoTesterWorker::TraceAppendInt(long long value)
{
    m_line += std::to_string(value);
}

void CZelvoTesterWorker::TraceEnd()
{
    // Cleared after writing, because ReportTesterError puts whatever m_line holds in front of its
    // message and would otherwise repeat this line.
    m_line += kLineEnd;
    WriteToTrace(m_line);
    m_line.clear();
}

// Builds the line in a string of its own, so a line being put together in m_line is not disturbed.
// It carries no source prefix and does not count as a progress tick.
void CZelvoTesterWorker::TraceWholeLine(std::string_view text)
{
    std::string line(text);
    line += kLineEnd;
    WriteToTrace(line);
}

// Uses the prefix without a tick, so instruction lines neither advance the progress count nor look
// at the Escape key. Kind 6 with argument 3 ends in "L 3", kind 5 with argument 81 in "G81", and a
// kind without a word shows its own number.
void CZelvoTesterWorker::TraceInstructionLine(int32_t line, int32_t file, int kind, int argument)
{
    TraceBeginNoTick(line, file);
    TraceAppend(" // *** ");
    if (kind == kKindStoreXyz) {
        TraceAppend("L ");
        TraceAppendInt(argument);
    } else if (kind == kKindLibraryG) {
        // A G word served by a library subprogram: its number, on a line of its own like the rest.
        TraceAppend("G");
        TraceAppendInt(argument);
    } else if (const char* word = InstructionWord(kind)) {
        TraceAppend(word);
    } else {
        TraceAppend("Unknown opCode ");
        TraceAppendInt(kind);
    }
    TraceEnd();
}

void CZelvoTesterWorker::OpenTrace()
{
    // A path the system cannot take whole is refused by the open and said as such.
    const std::string path = m_programName + ".work";
    {
        std::lock_guard<std::mutex> lock(m_traceLock);
        if (m_trace)
            std::fclose(m_trace);
        // A new file no more readable than the program; a FIFO, a device or a link under the
        // trace's name is refused, never waited on or written through.
        m_trace = platform::OpenOutputStream(path, m_programName, m_traceError);
        m_tracePath = path;
        // A trace needs both the file and the host. Past this block an open m_trace means m_host
        // is not null, which the IsVerbose call below relies on.
        if (!m_trace || !m_host) {
            if (m_trace)
                std::fclose(m_trace);
            m_trace = nullptr;
        }
    }
    if (!m_trace) {
        // Reported after the lock is released: m_traceLock is not recursive, so a trace write made
        // while the host handles the message would otherwise deadlock.
        ReportTraceNotWritten(m_traceError);
        return;
    }
    // Raised once the file is ready. The other methods read this flag without the lock to skip
    // formatting when there is no trace.
    m_traceOpen.store(true);
    // Taken from the host when the trace opens. Queries, timeouts and parameter assignments are
    // written just with this flag set, moves and M functions without it too.
    m_detailed.store(m_host->IsVerbose());
    // Records where the run starts, written as a comment; of the four axes, C is left out.
    std::string first = ";// G92 X ";
    numtext::AppendGeneral(first, m_position[0]);
    first += " Y ";
    numtext::AppendGeneral(first, m_position[1]);
    first += " Z ";
    numtext::AppendGeneral(first, m_position[2]);
    TraceWholeLine(first);
    // Both thresholds restart with the trace, so the first progress message needs the full number
    // of calls and the full interval.
    m_nextProgressMs = m_clock() + kProgressIntervalMs;
    m_nextProgressCount = kProgressEveryCalls;
    m_callCount = 0;
}

// May be called with no trace open and then changes nothing but the flag and the stored error.
// BeginProgram relies on this, calling it for every program.
void CZelvoTesterWorker::CloseTrace(bool reportFailure)
{
    m_traceOpen.store(false);
    std::error_code cause;
    {
        std::lock_guard<std::mutex> lock(m_traceLock);
        if (m_trace) {
            // Cleared first, so a value left by an earlier call is not taken for the cause of this
            // close.
            errno = 0;
            const bool closeFailed = std::fclose(m_trace) != 0;
            // A write error from earlier in the run comes before one from the close, since it is
            // where the trace first went wrong. The close can fail by itself, as fclose still
            // flushes what is buffered.
            cause = m_traceError ? m_traceError : closeFailed ? platform::LastWriteError() : std::error_code();
        }
        m_trace = nullptr;
        m_traceError.clear();
    }
    // Waits until the lock is released, for the same reason as in OpenTrace.
    if (cause && reportFailure)
        ReportTraceNotWritten(cause);
}

void CZelvoTesterWorker::ReportTraceNotWritten(const std::error_code& cause)
{
    if (!m_host)
        return;
    const MESSAGE_RECORD record{worker_messages::kTraceNotWritten, 0, 0, kFileIndexUnknown};
    m_host->Message(&record, kMsgKindError, worker_messages::Text(worker_messages::kTraceNotWritten),
                    m_tracePath.c_str(), platform::WriteErrorText(m_tracePath, cause).c_str());
}

// Arranged by cost: counting happens on every call, while the clock and the keyboard are looked at
// once per kProgressEveryCalls calls and just in a progress run. After a fatal error it does no
// more than count.
void CZelvoTesterWorker::ProgressTick()
{
    ++m_callCount;
    if (m_fatal || !m_host || m_callCount < m_nextProgressCount)
        return;
    // Moved on before the time is tested, so a check that comes too early waits for another full
    // batch of calls instead of reading the clock on each one.
    m_nextProgressCount = m_callCount + kProgressEveryCalls;
    if (!m_progressRun || m_clock() <= m_nextProgressMs)
        return;
    if (platform::IsKeyDown(platform::Key::Escape)) {
        // Has to be set before the report: ReportTesterError throws when m_fatal is set, and that
        // ends the run here, before the progress message below.
        m_fatal = true;
        ReportTesterError(m_currentLine, m_currentFile, worker_messages::kUserBreak);
    }
    const MESSAGE_RECORD record{worker_messages::kProgress, 0, m_callCount, m_currentFile};
    const std::string text = host_text::Format(worker_messages::Text(worker_messages::kProgress), m_callCount);
    m_host->Message(&record, 0, "%s", text.c_str());
    // The clock is read again after the message, so the time the host spent showing it is not
    // taken from the next interval.
    m_nextProgressMs = m_clock() + kProgressIntervalMs;
}

// ---- error routine ------------------------------------------------------------------------------

void CZelvoTesterWorker::ReportTesterError(int line, int fileIndex, int number, ...)
{
    // Builds one text for the trace, the host and the exception. Whether the call comes back
    // depends on m_fatal: when it is false the caller goes on after the report, when it is true
    // xexec is thrown. A number without a text of its own gives "Chyba" and the number.
    const char* format = worker_messages::Text(number);
    std::string message;
    if (format) {
        va_list args;
        va_start(args, number);
        message = host_text::VFormat(format, args);
        va_end(args);
    } else {
        message = host_text::Format("Chyba %i", number);
    }
    std::string text = message;
    if (line >= 1 && fileIndex >= 1) {
        const std::string file = m_host ? m_host->IndexToFile(fileIndex) : std::string("tester");
        text = host_text::Format("%s(%i): %s", file.c_str(), line, message.c_str());
    }
    if (m_traceOpen.load()) {
        // An empty line first: it also ends a line whose prefix was written before the error.
        std::string lines = m_line + kLineEnd + "G29 *** " + text + kLineEnd;
        m_line.clear();
        WriteToTrace(lines);
        // The host is told here just while a trace is open. With the trace closed, the text leaves
        // this method through the exception alone.
        if (m_host) {
            const MESSAGE_RECORD record{number, 0, line, fileIndex};
            m_host->Trace(&record, 0x101, "%s", text.c_str());
        }
    }
    // Comes last, so the trace and the host already have the message when the exception unwinds
    // the run.
    if (m_fatal)
        throw xexec(number, text, line, fileIndex);
}

// ---- worker interface ---------------------------------------------------------------------------

int CZelvoTesterWorker::LoadProgramInfo(const char*, const char*)
{
    return 0;
}

// Resets what belongs to one program, such as spindle speed, source place, compensation side and
// programmed values. Position, feed and active tool carry over, as on a machine that stays where
// the last program left it.
int CZelvoTesterWorker::BeginProgram(double* P, int count, const char* program, int mode)
{
    m_spindleRpm = 0.0;
    // A new program has set nothing yet: no end point or feed of an earlier one is its own.
    std::fill(std::begin(m_programmedEnd), std::end(m_programmedEnd), INVALID_VALUE);
    m_programFeed = INVALID_VALUE;
    // Ends the trace of an earlier run that did not reach EndProgram. It comes before the new name
    // is taken and before OpenTrace starts another file.
    CloseTrace();
    m_fatal = false;
    m_currentLine = 0;
    m_currentFile = 0;
    m_compensationSide = 0;
    if (P && count > 0) {
        QueryTool(&m_activeTool);
        // Only what the caller's array reaches is written.
        auto put = [&](int index, double value) {
            if (index < count)
                P[index] = value;
        };
        put(kP112, 0.0);
        put(kP113, m_activeTool.Kind);
        // Tools hold a radius while the parameter is a diameter, so radius 10 is given out as 20.
        put(kP114, 2.0 * m_activeTool.R);
        put(kP115, 17.0);
        put(kP117, m_position[0]);
        put(kP118, m_position[1]);
        put(kP119, m_position[2]);
        put(kP123, m_position[3]);
        put(kP124, m_feed);
        put(kP125, 0.0);
        put(kP129, 0.0);
        // Follows the writes above, so the worker's copy holds the filled entries along with the
        // caller's own. It is limited by the smaller of the two arrays; entries past a short count
        // keep their old values.
        const int copied = count < kParameterCount ? count : kParameterCount;
        std::memcpy(m_parameters, P, sizeof(double) * static_cast<size_t>(copied));
    }
    // A null program keeps the name from before, which then also names the trace file.
    if (program)
        m_programName = program;
    m_commandCount = 0;
    m_retiredCount = 0;
    // Mode 20 is the one in which ProgressTick sends messages and watches for Escape.
    m_progressRun = mode == 20;
    // Opened last, because OpenTrace builds its path from the program name and writes the start
    // position.
    if (m_host && m_host->IsDebugMode() && !m_programName.empty())
        OpenTrace();
    return 0;
}

void CZelvoTesterWorker::ReservedIntNotify(int) {}

void CZelvoTesterWorker::EndProgram(const SourceRef* source)
{
    TakeSource(source);
    if (!m_traceOpen.load())
        return;
    // The M30 line has to be written before CloseTrace, since WriteToTrace drops text once the
    // file is closed.
    TraceBegin(source ? source->m_line : 0, source ? source->m_file : 0);
    TraceAppend("M30");
    TraceEnd();
    CloseTrace();
}

// Points into m_programName, so the pointer holds until BeginProgram takes another name.
const char* CZelvoTesterWorker::GetProgramName()
{
    return m_programName.c_str();
}

void CZelvoTesterWorker::MFunction(CMD_PARAMS* command, int immediate)
{
    // An immediate call leaves no mark at all: not even the current source place is taken.
    if (immediate != 0)
        return;
    TakeSource(command->m_line, command->m_file);
    if (!m_traceOpen.load())
        return;
    TraceBegin(command->m_line, command->m_file);
    TraceAppend("M");
    TraceAppendInt(command->m_function);
    TraceEnd();
}

// Keeps two end points: the raw one as programmed, which GetSystemParameters gives out, and m_end
// as the position, which GetPos reports.
void CZelvoTesterWorker::TakeMoveTarget(const CMD_PARAMS* command)
{
    std::memcpy(m_programmedEnd, command->m_rawEnd, sizeof m_programmedEnd);
    std::memcpy(m_position, command->m_end, sizeof m_position);
    // After a move with F 200 both feeds are 200. A following move without F sets m_feed to 1000,
    // while m_programFeed stays 200, the last feed the program itself gave.
    const double feed = command->Letter('F');
    m_feed = feed >= kFeedNotGiven ? kDefaultFeed : feed;
    if (feed < kFeedNotGiven)
        m_programFeed = feed;
}

int CZelvoTesterWorker::LinearMove(CMD_PARAMS* command)
{
    TakeSource(command->m_line, command->m_file);
    // Checked before the target is taken, while m_position still holds the start of the move.
    CheckLimits(command);
    TakeMoveTarget(command);
    if (m_traceOpen.load()) {
        TraceBegin(command->m_line, command->m_file);
        // A move without F is a rapid move, so the presence of the letter alone decides between
        // G00 and G01.
        TraceAppend(IsGiven(command->Letter('F')) ? "G01" : "G00");
        WriteCoordinates(command);
    }
    return 0;
}

int CZelvoTesterWorker::ThreadMove(CMD_PARAMS* command)
{
    TakeSource(command->m_line, command->m_file);
    CheckLimits(command);
    TakeMoveTarget(command);
    if (m_traceOpen.load()) {
        TraceBegin(command->m_line, command->m_file);
        TraceAppend("G33");
        WriteCoordinates(command);
    }
    return 0;
}

// Takes its target without the limit check that LinearMove and ThreadMove make first.
void CZelvoTesterWorker::G98Move(CMD_PARAMS* command)
{
    TakeSource(command->m_line, command->m_file);
    TakeMoveTarget(command);
    if (m_traceOpen.load()) {
        TraceBegin(command->m_line, command->m_file);
        TraceAppend("G98");
        WriteCoordinates(command);
    }
}

void CZelvoTesterWorker::SetPosition(CMD_PARAMS* command)
{
    TakeSource(command->m_line, command->m_file);
    // The limit coordinate of the machine's point stays while its coordinate changes.
    for (int axis = 0; axis < SOFT_LIMITS::kAxes; ++axis) {
        // Must run before TakeMoveTarget replaces m_position. At X 50 with offset 0, a G92 X 0
        // makes the offset 50, so position plus offset is 50 before and after. Axes that are
        // switched off are passed over; SetSoftLimit works out their offset afresh.
        if (m_limits.m_enabled[axis])
            m_limits.m_offset[axis] += m_position[axis] - command->m_end[axis];
    }
    TakeMoveTarget(command);
    if (m_traceOpen.load()) {
        TraceBegin(command->m_line, command->m_file);
        TraceAppend("G92");
        WriteCoordinates(command);
    }
}

void CZelvoTesterWorker::ToolChange(const SourceRef* source, const SIMPLE_TOOL_TYPE* tool)
{
    TakeSource(source);
    // A null tool leaves the active one in place, and the trace line then shows that one. D is the
    // diameter, so radius 10 is written as 20.
    if (tool && tool != &m_activeTool)
        m_activeTool = *tool;
    if (!m_traceOpen.load())
        return;
    TraceBegin(source ? source->m_line : 0, source ? source->m_file : 0);
    TraceAppend("M06 T");
    TraceAppendInt(m_activeTool.Number);
    TraceAppend(" D ");
    TraceAppendNumber(2.0 * m_activeTool.R);
    TraceEnd();
}

// Does not wait: the dwell time is just written to the trace, so a check run takes no longer for
// it.
void CZelvoTesterWorker::Dwell(const SourceRef* source, int ms)
{
    TakeSource(source);
    if (!m_traceOpen.load())
        return;
    TraceBegin(source ? source->m_line : 0, source ? source->m_file : 0);
    TraceAppend("G04 W ");
    TraceAppendInt(ms);
    TraceEnd();
}

void CZelvoTesterWorker::Spindle(const SourceRef* source, double rpm)
{
    TakeSource(source);
    m_spindleRpm = rpm;
    if (!m_traceOpen.load())
        return;
    TraceBegin(source ? source->m_line : 0, source ? source->m_file : 0);
    if (rpm > 0) {
        TraceAppend("M03 S ");
        TraceAppendNumber(rpm);
    } else if (rpm < 0) {
        // The trace shows the direction by the M word and the speed without its sign: -800 becomes
        // "M04 S 800". m_spindleRpm keeps the sign, and GetTurnSpeed returns it.
        TraceAppend("M04 S ");
        TraceAppendNumber(-rpm);
    } else {
        TraceAppend("M05");
    }
    TraceEnd();
}

void CZelvoTesterWorker::SetTimeout(const SourceRef* source, int ms)
{
    TakeSource(source);
    if (!m_traceOpen.load() || !m_detailed.load())
        return;
    TraceBegin(source ? source->m_line : 0, source ? source->m_file : 0);
    TraceAppend(";// Timeout ");
    TraceAppendInt(ms);
    TraceEnd();
}

int CZelvoTesterWorker::Stop()
{
    if (m_traceOpen.load())
        TraceWholeLine(";// STOP ");
    return 0;
}

int CZelvoTesterWorker::CentralStop()
{
    if (m_traceOpen.load())
        TraceWholeLine(";// CENTRAL STOP ");
    return 0;
}

int CZelvoTesterWorker::Break()
{
    if (m_traceOpen.load())
        TraceWholeLine(";// BREAK ");
    return 0;
}

int CZelvoTesterWorker::StartCNC()
{
    return 0;
}

void CZelvoTesterWorker::AfterStartCNC() {}

void CZelvoTesterWorker::SetG09Mode(const SourceRef* source, int on)
{
    TakeSource(source);
    if (!m_traceOpen.load())
        return;
    TraceBegin(source ? source->m_line : 0, source ? source->m_file : 0);
    TraceAppend(on ? "G09" : "G08");
    TraceEnd();
}

void CZelvoTesterWorker::SetSoftLimit(int axis, double valueMm, int enable)
{
    // An axis outside the range is ignored, as it would index past the limit arrays and the
    // letters below.
    if (axis < 0 || axis >= SOFT_LIMITS::kAxes)
        return;
    // Equal limits are limits never set. A minimum above the maximum is a setting that leaves no
    // room: checked, it refuses every move, where switching the axis off would allow any.
    const bool enabled = enable == 1 && m_limits.m_min[axis] != m_limits.m_max[axis];
    m_limits.m_enabled[axis] = enabled;
    // Chosen so that position plus offset gives the reference at this point: reference 100 and
    // value 20 give 80, and 20 + 80 is 100. SetPosition keeps that sum for an enabled axis.
    m_limits.m_offset[axis] = m_limits.m_reference[axis] - valueMm;
    if (m_traceOpen.load() && m_detailed.load()) {
        static constexpr char kLetters[] = "XYZC";
        const char letter = kLetters[axis];
        TraceWholeLine("");
        TraceWholeLine(host_text::Format("G29 *** %c limits set to %s: %c = %g (min = %g, max = %g, ref = %g, off = %g",
                                         letter, enabled ? "TRUE" : "FALSE", letter, valueMm, m_limits.m_min[axis],
                                         m_limits.m_max[axis], m_limits.m_reference[axis], m_limits.m_offset[axis]));
    }
}

void CZelvoTesterWorker::SetFactors(double feedFactor, double speedFactor)
{
    m_feedFactor = feedFactor;
    m_speedFactor = speedFactor;
}

int CZelvoTesterWorker::GFunctionWithParams(const SourceRef* source, int g, const float* letters, int count)
{
    TakeSource(source);
    if (!m_traceOpen.load())
        return 0;
    TraceBegin(source ? source->m_line : 0, source ? source->m_file : 0);
    TraceAppend(";// G");
    TraceAppendInt(g);
    TraceAppend(" ");
    if (m_detailed.load() && letters) {
        // Index 0 is A, so R is index 17. A detailed line for G81 with R 2 alone reads ";// G81 R
        // 2 ". The second bound keeps the letters within the alphabet a record holds, whatever
        // count says.
        for (int i = 0; i < count && i < static_cast<int>(CMD_PARAMS::kLetterCount); ++i) {
            if (!IsGiven(letters[i]))
                continue;
            const char letter[] = {static_cast<char>('A' + i), ' ', '\0'};
            TraceAppend(letter);
            TraceAppendNumber(letters[i]);
            TraceAppend(" ");
        }
    }
    TraceEnd();
    return 0;
}

CMD_PARAMS* CZelvoTesterWorker::GetPos(CMD_PARAMS* out)
{
    if (m_traceOpen.load() && m_detailed.load())
        TraceWholeLine(";// GetPos");
    // Raw and working coordinates, start and end, all get the one position, since the tester knows
    // no offset between them and is never between two points.
    if (out) {
        std::memcpy(out->m_rawStart, m_position, sizeof m_position);
        std::memcpy(out->m_rawEnd, m_position, sizeof m_position);
        std::memcpy(out->m_start, m_position, sizeof m_position);
        std::memcpy(out->m_end, m_position, sizeof m_position);
    }
    return out;
}

double CZelvoTesterWorker::GetTurnSpeed()
{
    if (m_traceOpen.load() && m_detailed.load())
        TraceWholeLine(";// GetTurnSpeed");
    return m_spindleRpm;
}

void CZelvoTesterWorker::GetMachineState(SIMPLE_TOOL_TYPE* out)
{
    if (out && out != &m_activeTool)
        *out = m_activeTool;
}

double CZelvoTesterWorker::GetFactor2()
{
    return m_speedFactor;
}

double CZelvoTesterWorker::GetFactor1()
{
    return m_feedFactor;
}

void CZelvoTesterWorker::QueryTool(SIMPLE_TOOL_TYPE* tool)
{
    if (m_traceOpen.load() && m_detailed.load())
        TraceWholeLine(";// QueryTool");
    // Asked about the active tool itself, it has nothing to fill in, so that record stays as it
    // is.
    if (!tool || tool == &m_activeTool)
        return;
    // Without a tool table the active tool's values stand for any tool, but a record that asks for
    // a tool by its number keeps that number: M06 T2 changes to tool 2.
    const int32_t wanted = tool->Number;
    *tool = m_activeTool;
    // A number of 0 or less counts as no request, and the record then takes the active tool's
    // number along with its other values.
    if (wanted > 0)
        tool->Number = wanted;
}

void CZelvoTesterWorker::SetMachineState(const SIMPLE_TOOL_TYPE* tool)
{
    if (tool && tool != &m_activeTool)
        m_activeTool = *tool;
}

// Reports no offset for any index asked for. The array must have room for four values.
void CZelvoTesterWorker::QueryZeroOffset(int, double* out)
{
    if (m_traceOpen.load() && m_detailed.load())
        TraceWholeLine(";// QueryZeroOffset");
    if (out) {
        for (int i = 0; i < 4; ++i)
            out[i] = 0.0;
    }
}

int* CZelvoTesterWorker::GetBreaks(int* out, int count)
{
    if (m_traceOpen.load() && m_detailed.load())
        TraceWholeLine(";// GetBreaks");
    if (out) {
        for (int i = 0; i < count; ++i)
            out[i] = 0;
    }
    return out;
}

int CZelvoTesterWorker::GetTimeout()
{
    if (m_traceOpen.load() && m_detailed.load())
        TraceWholeLine(";// GetTimeout");
    return 0;
}

int CZelvoTesterWorker::IsBusy()
{
    if (m_traceOpen.load() && m_detailed.load())
        TraceWholeLine(";// IsBusy");
    return 0;
}

// The last line that was not zero since BeginProgram, so calls without a source do not lose the
// place.
int CZelvoTesterWorker::GetCurrentLine()
{
    return m_currentLine;
}

int CZelvoTesterWorker::GetCurrentFile()
{
    return m_currentFile;
}

SOFT_LIMITS* CZelvoTesterWorker::GetLimits(SOFT_LIMITS* out)
{
    if (out)
        *out = m_limits;
    return out;
}

// Writes the assignment to the trace and does not store the value; m_parameters is filled by
// SetParameters and BeginProgram.
void CZelvoTesterWorker::SetParameter(const SourceRef* source, int kind, int index, double value)
{
    TakeSource(source);
    if (!m_traceOpen.load() || !m_detailed.load())
        return;
    const int32_t line = source ? source->m_line : 0;
    const int32_t file = source ? source->m_file : 0;
    // An assignment made by another kind of instruction, such as 8 for FOR, gets that
    // instruction's line first and then its own, like "P10 = 2".
    if (kind != kKindExpression)
        TraceInstructionLine(line, file, kind, 0);
    TraceBegin(line, file);
    TraceAppend("P");
    TraceAppendInt(index);
    TraceAppend(" = ");
    TraceAppendNumber(value);
    TraceEnd();
}

void CZelvoTesterWorker::SetParameters(const double* P, int count)
{
    // A count that does not fit is refused as a whole, unlike in BeginProgram, which copies the
    // part that fits.
    if (!P || count < 0 || count > kParameterCount)
        return;
    std::memcpy(m_parameters, P, sizeof(double) * static_cast<size_t>(count));
}

int CZelvoTesterWorker::TraceInstruction(const SourceRef* source, int kind, int argument)
{
    TakeSource(source);
    // Expressions are left out because SetParameter writes the line for them, and they would
    // appear twice.
    if (m_traceOpen.load() && m_detailed.load() && kind != kKindExpression)
        TraceInstructionLine(source ? source->m_line : 0, source ? source->m_file : 0, kind, argument);
    return 0;
}

void CZelvoTesterWorker::ShowMessage(const SourceRef* source, const char* text)
{
    TakeSource(source);
    const int32_t line = source ? source->m_line : 0;
    const int32_t file = source ? source->m_file : 0;
    if (m_traceOpen.load() && m_detailed.load()) {
        TraceBegin(line, file);
        TraceAppend("G29 ");
        TraceAppend(text ? text : "");
        TraceEnd();
    }
    // The host gets the message with or without a trace. The text is passed as an argument to
    // "%s", so a percent sign in a program's message is not read as a format.
    if (m_host) {
        const MESSAGE_RECORD record{-2, 0, line, file};
        m_host->Trace(&record, 0x102, "%s", text ? text : "");
    }
}

// Notes the number in a detailed trace and nothing more: the letters are not read and the output
// array stays as the caller left it.
int CZelvoTesterWorker::SpecialFunc(const SourceRef* source, int number, const float*, int, double*, int)
{
    TakeSource(source);
    if (m_traceOpen.load() && m_detailed.load()) {
        TraceBegin(source ? source->m_line : 0, source ? source->m_file : 0);
        TraceAppend(";// SpecialFunc ");
        TraceAppendInt(number);
        TraceEnd();
    }
    return 0;
}

// This and the three dialog methods after it show nothing and give the same answer at once, so a
// check run does not stop to wait for a user.
int CZelvoTesterWorker::ShowToolDialog()
{
    return 2;
}
int CZelvoTesterWorker::ShowSolidDialog()
{
    return 2;
}
int CZelvoTesterWorker::ShowMachineDialog()
{
    return 2;
}
int CZelvoTesterWorker::ShowSimDialog()
{
    return 2;
}

int CZelvoTesterWorker::SetWorkMode(int mode)
{
    m_workMode = mode;
    return 1;
}

void CZelvoTesterWorker::ActivatePanelFrame(int) {}
void CZelvoTesterWorker::OnEditFileActivate(const char*) {}

int CZelvoTesterWorker::GetPanelRect(ScreenRect* out, int)
{
    // Cleared even though the result is 0, so a caller that reads the rectangle anyway finds
    // zeros.
    if (out)
        *out = ScreenRect{};
    return 0;
}

void CZelvoTesterWorker::SetPanelOption(int, int, int) {}
int CZelvoTesterWorker::IsConfigModified(const char*)
{
    return 0;
}
int CZelvoTesterWorker::SaveConfigFile(const char*)
{
    return 1;
}

// The array starts at P100, so index 12 is P112 and index 24 is P124. One with fewer than 43
// entries is left untouched.
void CZelvoTesterWorker::GetSystemParameters(double* P100, int count)
{
    if (!P100 || count <= 42)
        return;
    // Everything is first marked as not given, so an entry that is not set below cannot pass for a
    // real value.
    for (int i = 0; i < count; ++i)
        P100[i] = INVALID_VALUE;
    P100[12] = m_spindleRpm;
    P100[14] = 2.0 * m_activeTool.R;
    // The end points come from the program's own coordinates, not from m_position. Until the first
    // move of a program they are still INVALID_VALUE from BeginProgram.
    P100[17] = m_programmedEnd[0];
    P100[18] = m_programmedEnd[1];
    P100[19] = m_programmedEnd[2];
    P100[23] = m_programmedEnd[3];
    P100[24] = m_programFeed;
    P100[29] = m_activeTool.RAux;
}

// Reads four keys made of the prefix and an axis letter: "Min" gives MinX, MinY, MinZ and MinC. An
// axis whose key is missing or holds no number keeps the value the caller put in, so defaults go
// in beforehand.
void CZelvoTesterWorker::ReadAxisQuad(const char* prefix, const char* section, double values[4],
                                      std::string* noNumberKey)
{
    if (!m_host)
        return;
    // Default text no INI value holds: tells a missing key from an empty value.
    static constexpr const char* kMissing = "\x01";
    static constexpr const char* kLetters[] = {"X", "Y", "Z", "C"};
    for (int axis = 0; axis < 4; ++axis) {
        const std::string key = std::string(prefix) + kLetters[axis];
        const std::string text = m_host->GetIniString(section, key, kMissing);
        // A missing key is no error and is not named in noNumberKey; an empty value goes on to the
        // number test.
        if (text == kMissing)
            continue;
        const std::optional<platform::SettingNumber> number = platform::LeadingSettingNumber(text);
        // A value that reads as a number but is not finite is treated like text. Just the first
        // bad key is noted, so one string can serve several calls and still name the earliest.
        if (number && std::isfinite(number->value))
            values[axis] = number->value;
        else if (noNumberKey && noNumberKey->empty())
            *noNumberKey = key;
    }
}
