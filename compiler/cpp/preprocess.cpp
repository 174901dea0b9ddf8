// Entry and driver of the preprocessor: resets a run, moves the scanner's output into the caller's
// buffers in 512-byte steps, and releases the run. Called by the DIN compiler.
#include "compiler/cpp/preprocess.h"

#include <cstring>
#include <memory>
#include <string>

#include "compiler/cpp/pp_state.h"
#include "core/foundation/thread_lock.h"

namespace zpp {

namespace {

constexpr size_t kHandOverStep = 512;

// Runs are serialised: the program name outlives a run and is shared by every caller. Made on the
// first call, closed at process exit.
CThreadLock& RunLock()
{
    static CThreadLock lock;
    return lock;
}

std::string& ProgramName()
{
    static std::string name;
    return name;
}

void HandOver(PpState& s, PpSink& output)
{
    if (!s.opts->noOutput && s.out.pos)
        output.Append(s.out.buf, s.out.pos);
    s.out.pos = 0;
}

void ResetState(PpState& s, PpSink& errors, const char* fileName)
{
    s.out.cap = kOutputAreaStart;
    s.out.buf = static_cast<char*>(s.mem.Alloc(s.out.cap));
    s.out.pos = 0;
    s.macros.buckets = static_cast<MacroNode**>(s.mem.AllocArray(kMacroBuckets, sizeof(MacroNode*)));
    s.opts = &s.options;
    ResetOptions(s);
    s.opts->noLineCommands = 0;
    s.opts->putOutComments = 0;
    s.opts->inFname = fileName;
    s.msgs.sink = &errors;
    s.msgs.firstErrorLine = -1;
    if (fileName && *fileName)
        ProgramName() = fileName;
    s.msgs.progName = ProgramName().empty() ? nullptr : s.mem.Strdup(ProgramName().c_str());
    s.mem.programName = s.msgs.progName;
}

// Pops every buffer (their cleanups restore disabled macros) and frees all the run's memory.
void ReleaseState(PpState& s)
{
    try {
        while (s.input.top)
            PopInput(s);
    } catch (...) {
        s.msgs.errors = -1;
    }
    s.mem.FreeAll();
}

// The closing NULs end the output and the message text on every way out of a run, so the
// caller can always read both as terminated texts.
void CloseTexts(PpSink& output, PpSink& errors)
{
    output.Append("", 1);
    errors.Append("", 1);
}

int RunPreprocessor(PpState& s, const char* text, PpSink& output, PpSink& errors, const char* fileName, int* outLine)
{
    if (s.msgs.errors >= kMaxErrors || s.msgs.errors < 0) {
        CloseTexts(output, errors);
        return -1;
    }
    try {
        if (!StartInput(s, text, fileName)) {
            HandOver(s, output);
            CloseTexts(output, errors);
            if (outLine && s.msgs.firstErrorLine >= 0)
                *outLine = s.msgs.firstErrorLine;
            ReleaseState(s);
            return 1;
        }
    } catch (...) {
        CloseTexts(output, errors);
        ReleaseState(s);
        return -1;
    }

    try {
        for (;;) {
            int kind = NextToken(s);
            if (s.out.pos >= kHandOverStep || kind == PT_EOF)
                HandOver(s, output);
            if (kind == PT_EOF)
                break;
        }
    } catch (const PpFatalEnd&) {
        HandOver(s, output);
        // Down to the main text, as a run that reached its end leaves the stack.
        try {
            while (s.input.top && s.input.top->prev)
                PopInput(s);
        } catch (...) {
            s.msgs.errors = -1;
        }
    } catch (...) {
        s.msgs.errors = -1;
        HandOver(s, output);
    }

    try {
        Finish(s);
    } catch (...) {
        s.msgs.errors = -1;
    }
    // The macro dump of -dM lands in the area after the output was switched off; it goes over as well.
    if (s.out.pos)
        output.Append(s.out.buf, s.out.pos);
    s.out.pos = 0;
    CloseTexts(output, errors);
    if (outLine)
        *outLine = s.msgs.firstErrorLine;
    ReleaseState(s);
    return s.msgs.errors;
}

}  // namespace

int PreprocessToSinks(const char* text, PpSink& output, PpSink& errors, const char* fileName,
                      const char* const* options, int optionCount, int* outLine)
{
    CThreadLock::Guard guard(RunLock());
    auto state = std::make_unique<PpState>();
    PpState& s = *state;
    try {
        ResetState(s, errors, fileName);
        ApplyOptions(s, optionCount, options);
    } catch (...) {
        // --help, --version and out-of-memory end the run here, before any text is read.
        CloseTexts(output, errors);
        ReleaseState(s);
        return -1;
    }
    return RunPreprocessor(s, text ? text : "", output, errors, fileName, outLine);
}

namespace {

// Appends to one of the compiler's byte arrays; remembers a failed append instead of throwing,
// since nothing may escape to the caller.
class ArraySink final : public PpSink {
public:
    explicit ArraySink(LinearArray<char>* array) : m_array(array) {}
    void Append(const char* data, size_t n) override
    {
        if (!m_array || n == 0 || m_failed)
            return;
        // Add's growth doubles its step; an exact Reserve per block would copy the text again each time.
        for (size_t i = 0; i < n; ++i)
            if (m_array->Add(data[i]) != 0) {
                m_failed = true;
                return;
            }
    }
    bool Failed() const { return m_failed; }

private:
    LinearArray<char>* m_array;
    bool m_failed = false;
};

}  // namespace

}  // namespace zpp

int Preprocess(const char* text, LinearArray<char>* output, LinearArray<char>* errors, const char* fileName,
               const char* const* options, int optionCount, int* outLine)
{
    zpp::ArraySink out(output);
    zpp::ArraySink err(errors);
    int result;
    try {
        result = zpp::PreprocessToSinks(text, out, err, fileName, options, optionCount, outLine);
    } catch (...) {
        result = -1;
    }
    if (out.Failed() || err.Failed())
        return -1;
    return result;
}
