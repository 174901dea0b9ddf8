// The recording calculator of the executor's tool and tests.
#include "executor/tools/recording_calc.h"

#include <cstring>
#include <utility>

#include "core/script/number_text.h"
#include "include/opcode.h"
#include "include/xexec.h"

namespace {

// A null record gives -1, so a call without a source record still gets a line in the usual form.
int LineOf(const OPCODE* r)
{
    return r != nullptr ? r->m_line : -1;
}

// Record ends each line itself, so one final newline is dropped here. Only one goes: "a\n\n" still
// leaves a break after "a". Null becomes an empty text.
std::string TextWithoutFinalNewline(const char* text)
{
    std::string line = text != nullptr ? text : "";
    if (!line.empty() && line.back() == '\n')
        line.pop_back();
    return line;
}

}  // namespace

CRecordingCalc::CRecordingCalc(std::ostream* out, bool keepLines) : m_out(out), m_keepLines(keepLines) {}

std::string CRecordingCalc::Number(double value)
{
    return numtext::FormatFixed(value, 6);
}

// Letters come out in alphabetical order, whatever order the block was written in: index 0 is A,
// index 23 is X. Each piece brings its own leading space, so callers append the result without a
// separator, and a block with nothing given adds nothing.
std::string CRecordingCalc::Letters(const CALC_BLOCK* b)
{
    std::string text;
    for (int i = 0; i < CALC_BLOCK::kLetterCount; ++i) {
        if (IsGiven(b->m_letters[i])) {
            text += ' ';
            text += static_cast<char>('A' + i);
            text += Number(b->m_letters[i]);
        }
    }
    // Zero entries in m_extraM are passed over as empty.
    for (int m : b->m_extraM)
        if (m != 0)
            text += " +M" + std::to_string(m);
    return text;
}

// Callers do their own work before they come here, because this may throw. A call that is stopped
// is counted but leaves no line.
void CRecordingCalc::Record(std::string line)
{
    m_calls.fetch_add(1);
    // The exchange clears the request as it reads it, so one Break stops one call and a later run
    // starts unhindered. Several Breaks before that call still throw only once.
    if (m_stopRequested.exchange(false))
        throw xbreak(0, 0);
    if (m_out != nullptr)
        *m_out << line << '\n';
    if (m_keepLines)
        m_lines.push_back(std::move(line));
}

std::vector<std::string> CRecordingCalc::TakeLines()
{
    // Leaves m_lines empty for the next run; the call count goes on.
    return std::exchange(m_lines, {});
}

std::vector<std::string> CRecordingCalc::LinesStartingWith(const std::string& prefix) const
{
    std::vector<std::string> found;
    for (const std::string& line : m_lines)
        if (line.compare(0, prefix.size(), prefix) == 0)
            found.push_back(line);
    return found;
}

// Not recorded, so it neither counts as a call nor uses up a pending stop.
void CRecordingCalc::Init(CVirtualScriptApp*, CVirtualWorker* worker)
{
    SetWorker(worker);
}

void CRecordingCalc::StartProgram(double* P, int count, const char* programName, int mode)
{
    // These writes land in the executor's own parameter array. CExecute::Execute reads P117 to
    // P119, P123 and P124 only after this call, so values set here become its modal start state.
    // Indexes outside 0 to count - 1 are skipped.
    for (const auto& [index, value] : startWrites)
        if (index >= 0 && index < count)
            P[index] = value;
    Record("StartProgram " + std::string(programName != nullptr ? programName : "") + " " + std::to_string(mode));
}

void CRecordingCalc::SetStartPosition(const double position[4])
{
    Record("SetStartPosition " + Number(position[0]) + " " + Number(position[1]) + " " + Number(position[2]) + " " +
           Number(position[3]));
}

void CRecordingCalc::UpdateParams(double*, int count)
{
    Record("UpdateParams " + std::to_string(count));
}

void CRecordingCalc::RefreshAllParams(double*, int count)
{
    Record("RefreshAllParams " + std::to_string(count));
}

void CRecordingCalc::EndProgram(const OPCODE* r)
{
    Record("EndProgram " + std::to_string(LineOf(r)));
}

void CRecordingCalc::MotionBlock(const OPCODE* r, const CALC_BLOCK* b)
{
    Record("MotionBlock " + std::to_string(LineOf(r)) + " " + std::to_string(b->m_number) + Letters(b));
}

void CRecordingCalc::MFunctionBlock(const OPCODE* r, const CALC_BLOCK* b)
{
    Record("MFunctionBlock " + std::to_string(LineOf(r)) + " " + std::to_string(b->m_number) + Letters(b));
}

void CRecordingCalc::TraceInstruction(const OPCODE* r)
{
    // Unlike LineOf, this reads the record directly, so r must not be null.
    Record("TraceInstruction " + std::to_string(LineOf(r)) + " " + std::to_string(r->m_kind));
}

void CRecordingCalc::GFunction(const OPCODE* r, const CALC_BLOCK* b)
{
    Record("GFunction " + std::to_string(LineOf(r)) + " " + std::to_string(b->m_number) + Letters(b));
}

void CRecordingCalc::SetParameter(const OPCODE* r, int index, double value)
{
    Record("SetParameter " + std::to_string(LineOf(r)) + " " + std::to_string(index) + " " + Number(value));
}

void CRecordingCalc::Message(const OPCODE* r, const char* text)
{
    Record("Message " + std::to_string(LineOf(r)) + " " + TextWithoutFinalNewline(text));
}

void CRecordingCalc::SpecialFunction(const OPCODE* r, const CALC_BLOCK* b, double*, int)
{
    Record("SpecialFunction " + std::to_string(LineOf(r)) + " " + std::to_string(b->m_number) + Letters(b));
}

void CRecordingCalc::QueryZeroOffset(int g, double* out)
{
    // For a G number without an entry, out keeps what the caller put there; a list shorter than
    // four leaves the remaining axes alone.
    if (auto found = zeroOffsets.find(g); found != zeroOffsets.end())
        for (size_t i = 0; i < found->second.size() && i < 4; ++i)
            out[i] = found->second[i];
    Record("QueryZeroOffset " + std::to_string(g));
}

const char* CRecordingCalc::GetFunctionInfo(const OPCODE* r)
{
    // Kept in a member so that the returned pointer outlives the call; the next GetFunctionInfo
    // overwrites the text.
    m_info = "info " + std::to_string(LineOf(r)) + " " + std::to_string(r->m_kind);
    Record("GetFunctionInfo " + std::to_string(LineOf(r)));
    return m_info.c_str();
}

void CRecordingCalc::GetSystemParameters(double* P100, int count)
{
    // Keys are full parameter numbers while the array begins at P100: key 118 goes to P100[18],
    // and with a count of 50 the last key taken is 149.
    for (const auto& [index, value] : systemParams)
        if (index >= 100 && index - 100 < count)
            P100[index - 100] = value;
    Record("GetSystemParameters " + std::to_string(count));
}

void CRecordingCalc::HelpStopReached()
{
    Record("HelpStopReached");
}

int CRecordingCalc::SetGCodeParameters(const GCODE_PARAMS*)
{
    Record("SetGCodeParameters");
    // CExecute::SetGCodeParameters passes this result on, so a caller can tell it from the 0
    // returned without a calculator.
    return 7;
}

int CRecordingCalc::Break()
{
    // Only sets the flag; the throw comes from Record, on the thread that makes the next recorded
    // call.
    m_stopRequested.store(true);
    return 0;
}
