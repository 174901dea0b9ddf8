// The recording worker of the calculator's tool and tests.
#include "calc/tools/recording_worker.h"

#include <charconv>
#include <cstring>
#include <iterator>
#include <utility>

#include "calc/tool_state.h"
#include "core/script/number_text.h"

namespace {

// Turns worker calls into text lines and answers the calculator's queries from tables set
// beforehand. Record is the one way a line gets out: it adds the name, calls the hook, then writes
// and keeps the line. Machine commands go through RecordCommand, which also keeps a copy of the
// whole command. The tool in the spindle is a raw byte record, filled by SetCurrentTool or
// ToolChange and handed out by GetMachineState.
std::string SourceText(const SourceRef* source)
{
    return source != nullptr ? std::to_string(source->m_line) : std::string("-");
}

// Index 0 stands for A, so a value of 10 at index 23 gives " X10.000000". Each entry brings its
// own leading space, which lets callers append the result directly; letters not given leave no
// trace.
std::string LettersText(const float* letters, int count)
{
    std::string text;
    for (int i = 0; i < count && i < 26; ++i) {
        if (IsGiven(letters[i])) {
            text += ' ';
            text += static_cast<char>('A' + i);
            text += CRecordingWorker::Number(letters[i]);
        }
    }
    return text;
}

// A view, not a copy: writing through the reference changes the caller's bytes, which must span a
// whole tool record.
ToolState& ToolView(unsigned char* bytes)
{
    return *reinterpret_cast<ToolState*>(bytes);
}

}  // namespace

// ToolView lays a ToolState over a plain buffer, so the class may hold nothing besides the
// record's bytes.
static_assert(sizeof(ToolState) == tool_record::kSize);

CRecordingWorker::CRecordingWorker(std::ostream* out, bool keepLines) : m_out(out), m_keepLines(keepLines) {}

std::string CRecordingWorker::Number(double value)
{
    // Both signs are tested because a negated "not given" value must also print as "-" rather than
    // as a number.
    return IsGiven(value) && IsGiven(-value) ? numtext::FormatFixed(value, 6) : std::string("-");
}

// The hook runs before the line is stored anywhere, so if it throws, the line reaches neither the
// stream nor the list. The name becomes part of the line, and a prefix given to LinesStartingWith
// has to include it.
void CRecordingWorker::Record(std::string line)
{
    if (!name.empty())
        line = name + ": " + line;
    if (onCall)
        onCall(line);
    if (m_out != nullptr)
        *m_out << line << '\n';
    if (m_keepLines)
        m_lines.push_back(std::move(line));
}

// The tail is appended as it is, so it must bring its own leading space. The command is copied
// after Record has returned; a throwing hook therefore leaves lines and commands in step.
void CRecordingWorker::RecordCommand(const char* operation, const CMD_PARAMS* command, std::string tail)
{
    std::string line = operation;
    line += ' ' + std::to_string(command->m_function);
    for (int axis : {CMD_PARAMS::X, CMD_PARAMS::Y, CMD_PARAMS::Z})
        line += ' ' + Number(command->m_end[axis]);
    line += ' ' + Number(command->Letter('F'));
    line += ' ' + Number(command->Letter('S'));
    line += ' ' + std::to_string(command->m_feedMode);
    Record(line + tail);
    if (m_keepLines)
        m_commands.push_back(*command);
}

// Empties both lists, though only the lines are returned. Read Commands() first if they are still
// needed.
std::vector<std::string> CRecordingWorker::TakeLines()
{
    m_commands.clear();
    return std::exchange(m_lines, {});
}

std::vector<std::string> CRecordingWorker::LinesStartingWith(const std::string& prefix) const
{
    std::vector<std::string> found;
    for (const std::string& line : m_lines)
        if (line.compare(0, prefix.size(), prefix) == 0)
            found.push_back(line);
    return found;
}

// The record is cleared first so that no field of the previous tool survives. The kind is copied
// in by offset, as ToolState has no setter for it.
void CRecordingWorker::SetCurrentTool(int number, double radius, int32_t kind)
{
    ToolState& tool = ToolView(m_currentTool);
    tool.Clear();
    tool.SetNumber(number);
    tool.SetRadius(radius);
    std::memcpy(m_currentTool + tool_record::kKind, &kind, sizeof kind);
}

// Keeps its own copy of the program text, since GetProgramName hands out a pointer into it. Writes
// outside the array are skipped: with count 100, an entry for 99 is written and one for 100 is
// not. P is changed before the call is recorded, so a throwing hook does not undo it.
int CRecordingWorker::BeginProgram(double* P, int count, const char* program, int mode)
{
    m_program = program != nullptr ? program : "";
    for (const auto& [index, value] : beginWrites)
        if (index >= 0 && index < count)
            P[index] = value;
    Record("BeginProgram " + std::to_string(mode));
    return 0;
}

void CRecordingWorker::EndProgram(const SourceRef* source)
{
    Record("EndProgram " + SourceText(source));
}

void CRecordingWorker::GFunction(CMD_PARAMS* command)
{
    RecordCommand("GFunction", command);
}

void CRecordingWorker::MFunction(CMD_PARAMS* command, int immediate)
{
    RecordCommand("MFunction", command, immediate != 0 ? " immediate" : "");
}

int CRecordingWorker::LinearMove(CMD_PARAMS* command)
{
    RecordCommand("LinearMove", command);
    return 0;
}

int CRecordingWorker::ThreadMove(CMD_PARAMS* command)
{
    RecordCommand("ThreadMove", command);
    return 0;
}

int CRecordingWorker::CircularMove(CMD_PARAMS* command)
{
    RecordCommand("CircularMove", command);
    return 0;
}

void CRecordingWorker::G98Move(CMD_PARAMS* command)
{
    RecordCommand("G98Move", command);
}

void CRecordingWorker::SetPosition(CMD_PARAMS* command)
{
    RecordCommand("SetPosition", command);
}

// Copies the full record, so tool must point to all of its bytes. The line is built from the copy,
// and the new tool is already in place if the hook throws.
void CRecordingWorker::ToolChange(const SourceRef* source, const SIMPLE_TOOL_TYPE* tool)
{
    std::memcpy(m_currentTool, tool, sizeof m_currentTool);
    const ToolState& view = ToolView(m_currentTool);
    Record("ToolChange " + SourceText(source) + " T" + std::to_string(view.Number()) + " R" + Number(view.Radius()) +
           " X" + Number(view.XValue()) + " Z" + Number(view.ZValue()));
}

void CRecordingWorker::Dwell(const SourceRef* source, int ms)
{
    Record("Dwell " + SourceText(source) + " " + std::to_string(ms));
}

void CRecordingWorker::Spindle(const SourceRef* source, double rpm)
{
    Record("Spindle " + SourceText(source) + " " + Number(rpm));
}

int CRecordingWorker::GFunctionWithParams(const SourceRef* source, int g, const float* letters, int count)
{
    Record("GFunctionWithParams " + SourceText(source) + " " + std::to_string(g) + LettersText(letters, count));
    return 0;
}

double CRecordingWorker::GetTurnSpeed()
{
    Record("GetTurnSpeed");
    return turnSpeed;
}

// The copy is made after recording, so a hook that sets another tool determines what is handed
// out, and one that throws leaves out untouched.
void CRecordingWorker::GetMachineState(SIMPLE_TOOL_TYPE* out)
{
    Record("GetMachineState");
    std::memcpy(out, m_currentTool, sizeof m_currentTool);
}

// The record is both question and answer: the caller puts in the number, and only radius and kind
// are filled in. For a number missing from the table the record stays as it came.
void CRecordingWorker::QueryTool(SIMPLE_TOOL_TYPE* tool)
{
    ToolState& view = *reinterpret_cast<ToolState*>(tool);
    const int number = view.Number();
    Record("QueryTool " + std::to_string(number));
    if (auto found = tools.find(number); found != tools.end()) {
        view.SetRadius(found->second.radius);
        std::memcpy(reinterpret_cast<unsigned char*>(tool) + tool_record::kKind, &found->second.kind,
                    sizeof found->second.kind);
    }
}

// Writes at most three values and only as many as the table holds: an entry of two leaves out[2]
// alone, and an unknown g leaves all of out alone.
void CRecordingWorker::QueryZeroOffset(int g, double* out)
{
    Record("QueryZeroOffset " + std::to_string(g));
    if (auto found = zeroOffsets.find(g); found != zeroOffsets.end())
        for (size_t i = 0; i < found->second.size() && i < 3; ++i)
            out[i] = found->second[i];
}

void CRecordingWorker::SetParameter(const SourceRef* source, int kind, int index, double value)
{
    // The shortest text that reads back as the same double, so that no digit lost on the way hides.
    char exact[32];
    // to_chars adds no terminating zero, so the text is cut at the returned pointer. A value of
    // 1e-7 appears as 1e-07, where six fixed decimals would show only zeros.
    const auto written = std::to_chars(std::begin(exact), std::end(exact), value);
    Record("SetParameter " + SourceText(source) + " " + std::to_string(kind) + " P" + std::to_string(index) + " " +
           std::string(exact, written.ptr));
}

void CRecordingWorker::SetParameters(const double* P, int count)
{
    std::string line = "SetParameters " + std::to_string(count);
    // Just these three are written out, and those past the end are left off: a count of 142 shows
    // P140 and P141.
    for (int index : {140, 141, 142})
        if (index < count)
            line += " P" + std::to_string(index) + "=" + Number(P[index]);
    Record(line);
}

int CRecordingWorker::TraceInstruction(const SourceRef* source, int kind, int argument)
{
    Record("TraceInstruction " + SourceText(source) + " " + std::to_string(kind) + " " + std::to_string(argument));
    return 0;
}

void CRecordingWorker::ShowMessage(const SourceRef* source, const char* text)
{
    std::string message = text != nullptr ? text : "";
    // Trailing line breaks would add empty lines to the output; breaks inside the text are kept.
    while (!message.empty() && message.back() == '\n')
        message.pop_back();
    Record("ShowMessage " + SourceText(source) + " " + message);
}

int CRecordingWorker::SpecialFunc(const SourceRef* source, int number, const float* letters, int letterCount, double*,
                                  int count)
{
    Record("SpecialFunc " + SourceText(source) + " " + std::to_string(number) + LettersText(letters, letterCount) +
           " P" + std::to_string(count));
    return 0;
}

// Only the fact of the call is recorded, not the block's contents; the base class receives the
// block and supplies the result.
int CRecordingWorker::SetGCodeParameters(const GCODE_PARAMS* params)
{
    Record("SetGCodeParameters");
    return CVirtualWorker::SetGCodeParameters(params);
}
