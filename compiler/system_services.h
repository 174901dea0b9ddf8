// What the compiler needs of its surroundings, in one place: the host-services object, the
// platform (clock, memory, key state, INI reader), the C preprocessor and the file system.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <system_error>

class CVirtualScriptApp;

namespace zelvo::compiler {

// The host's message record: {message id, total, current, file index}.
struct HostRecord {
    int32_t code;
    int32_t extent;
    int32_t position;
    int32_t fileIndex;
};

struct HostText {
    std::unique_ptr<char[]> data;  // NUL-terminated
    int length = 0;
    int lineCount = 0;
};

std::string HostFileName(CVirtualScriptApp* app, int fileIndex);
int HostFileToIndex(CVirtualScriptApp* app, const std::string& path);
std::string HostLibraryPath(CVirtualScriptApp* app);
HostText HostFileText(CVirtualScriptApp* app, const std::string& path);
uint64_t HostFileTime(CVirtualScriptApp* app, int fileIndex);
void TraceToHost(CVirtualScriptApp* app, HostRecord record, int flags, const std::string& text);
void MessageToHost(CVirtualScriptApp* app, HostRecord record, int flags, const std::string& text);
bool InterruptRequested(CVirtualScriptApp* app);
void PumpHostMessages(CVirtualScriptApp* app);

// The millisecond clock that spaces progress reports and Esc polls.
int64_t NowMs();
using ClockFunction = int64_t (*)();
// Replaces that clock (tests make reports fall due at will); null restores the steady clock.
void SetProgressClock(ClockFunction clock);
uint64_t AvailablePhysicalBytes();
bool EscapePressed();

// Runs the C preprocessor over the NUL-terminated text; the output ends in NUL. Returns 0, or
// non-zero when errors were reported (text in `errors`, line in `errorLine`).
int RunCPreprocessor(const char* text, const std::string& fileName, std::string& output, std::string& errors,
                     int& errorLine);

// The file itself when it exists, else a file of the same folder whose name differs only in case,
// else the path unchanged.
std::string FindCompanionFile(const std::string& path);
// The program's settings file (its whole name + ".SET", else its name without extension +
// ".SET"), or an empty string when there is none.
std::string ProgramSettingsFile(const std::string& programPath);
// Writes name + suffix whole (never half of it under the name, never through a link) as output of
// the file name, no more readable than it; why it cannot be written, else empty.
std::error_code WriteTextFile(const std::string& name, const char* suffix, const std::string& bytes);
// A line for the developers' diagnostic channel (stderr).
void DebugOutput(const std::string& text);

}  // namespace zelvo::compiler
