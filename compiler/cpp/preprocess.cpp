// Entry and driver of the preprocessor: resets a run, moves the scanner's output into the caller's
// buffers in 512-byte steps, and releases the run. Called by the DIN compiler.
#include "preprocess.h"

#include <cstring>
#include <memory>
#include <mutex>
#include <string>

#include "pp_state.h"

namespace zpp {

namespace {

constexpr size_t kHandOverStep = 512;

// Runs are serialised: the program name outlives a run and is shared by every caller.
std::mutex& RunLock()
{
    static std::mutex lock;
    return lock;
}

std::string& ProgramName()
{
    static std::string name;
    return name;
}

void HandOver(PpState& s, PpSink& output)
{
    if (!s.opts->noOutput && s.outPos)
        output.Append(s.outBuf, s.outPos);
    s.outPos = 0;
}

void ResetState(PpState& s, PpSink& errors, const char* fileName)
{
    s.outCap = kOutputAreaStart;
    s.outBuf = static_cast<char*>(s.mem.Alloc(s.outCap));
    s.outPos = 0;
    s.hashtab = static_cast<MacroNode**>(s.mem.AllocArray(kMacroBuckets, sizeof(MacroNode*)));
    s.opts = &s.options;
    ResetOptions(s);
    s.opts->noLineCommands = 0;
    s.opts->putOutComments = 0;
    s.opts->inFname = fileName;
    s.showColumn = false;
    s.errorSink = &errors;
    s.firstErrorLine = -1;
    if (fileName && *fileName)
        ProgramName() = fileName;
    s.progName = ProgramName().empty() ? nullptr : s.mem.Strdup(ProgramName().c_str());
    s.mem.programName = s.progName;
}

// Pops every buffer (their cleanups restore disabled macros) and frees all the run's memory.
void ReleaseState(PpState& s)
{
    try {
        while (s.top)
            PopInput(s);
    } catch (...) {
        s.errors = -1;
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

int RunPreprocessor(PpState& s, const char* text, PpSink& output, PpSink& errors, const char* fileName,
                    int* outLine)
{
    if (s.errors >= kMaxErrors || s.errors < 0) {
        CloseTexts(output, errors);
        return -1;
    }
    try {
        if (!StartInput(s, text, fileName)) {
            HandOver(s, output);
            CloseTexts(output, errors);
            if (outLine && s.firstErrorLine >= 0)
                *outLine = s.firstErrorLine;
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
            if (s.outPos >= kHandOverStep || kind == PT_EOF)
                HandOver(s, output);
            if (kind == PT_EOF)
                break;
        }
    } catch (...) {
        s.errors = -1;
        HandOver(s, output);
    }

    try {
        Finish(s);
    } catch (...) {
        s.errors = -1;
    }
    // The macro dump of -dM lands in the area after the output was switched off; it goes over as well.
    if (s.outPos)
        output.Append(s.outBuf, s.outPos);
    s.outPos = 0;
    CloseTexts(output, errors);
    if (outLine)
        *outLine = s.firstErrorLine;
    ReleaseState(s);
    return s.errors;
}

} // namespace

int PreprocessToSinks(const char* text, PpSink& output, PpSink& errors, const char* fileName,
                      const char* const* options, int optionCount, int* outLine)
{
    std::lock_guard<std::mutex> guard(RunLock());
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

} // namespace zpp
