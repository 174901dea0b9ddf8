// The compiler's bridges to the host, the platform, the C preprocessor and the file system.
#include "compiler/system_services.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "include/CVirtualScriptApp.h"
#include "platform/file_write.h"
#include "platform/keystate.h"
#include "platform/paths.h"
#include "platform/profile.h"
#include "platform/text.h"

#include "compiler/cpp/preprocess.h"
#include "core/foundation/linear_array.h"

namespace fs = std::filesystem;

namespace zelvo::compiler {

namespace {

int64_t SteadyMs()
{
    using namespace std::chrono;
    // The steady clock never jumps back when the system time is set, so deadlines such as NowMs()
    // plus an interval stay valid. Only differences between two readings mean anything.
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Read by NowMs on each call and replaced by SetProgressClock; atomic, so a swap during a reading
// yields either the old or the new function.
std::atomic<ClockFunction> g_progressClock{&SteadyMs};

}  // namespace

int64_t NowMs()
{
    return g_progressClock.load(std::memory_order_relaxed)();
}

void SetProgressClock(ClockFunction clock)
{
    // A null clock puts SteadyMs back, so the stored pointer can be called without a test.
    g_progressClock.store(clock ? clock : &SteadyMs);
}

// Gives 0 when neither source yields a figure. ReserveProgram then reports low memory, since it
// requires at least 1 KB, but still tries to reserve.
uint64_t AvailablePhysicalBytes()
{
    // MemAvailable counts the page cache the kernel would give up; free pages alone understate it.
    if (std::FILE* meminfo = std::fopen("/proc/meminfo", "r")) {
        char line[256];
        unsigned long long kb = 0;
        bool found = false;
        // sscanf returns 1 only if the label matched and a number followed, so other lines are
        // passed over and the loop ends at the first match or at the end of the file.
        while (!found && std::fgets(line, sizeof line, meminfo))
            found = std::sscanf(line, "MemAvailable: %llu kB", &kb) == 1;
        std::fclose(meminfo);
        if (found)
            return kb * 1024;
    }
    // sysconf returns -1 on failure, hence the signed types and the test of both values before
    // they are multiplied.
    const long pages = sysconf(_SC_AVPHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    return pages > 0 && pageSize > 0 ? static_cast<uint64_t>(pages) * pageSize : 0;
}

// Without a match the path comes back unchanged, so the result alone does not prove that the file
// exists; ProgramSettingsFile tests that itself.
std::string FindCompanionFile(const std::string& path)
{
    const fs::path found = platform::FindFileNoCase(path);
    return found.empty() ? path : found.string();
}

std::string ProgramSettingsFile(const std::string& programPath)
{
    // With an error code, exists does not throw: a path that cannot be examined counts as absent.
    std::error_code ec;
    // The appended name wins over the replaced extension: for "part.txt", "part.txt.SET" is tried
    // before "part.SET".
    std::string candidate = FindCompanionFile(programPath + ".SET");
    if (fs::exists(candidate, ec))
        return candidate;
    candidate = FindCompanionFile(fs::path(programPath).replace_extension().string() + ".SET");
    if (fs::exists(candidate, ec))
        return candidate;
    return {};
}

std::error_code WriteTextFile(const std::string& name, const char* suffix, const std::string& bytes)
{
    // The bytes up to the first NUL: the text, without the buffer's closing zero.
    const size_t length = bytes.find('\0');
    return platform::WriteOutputFile(
        name + suffix, std::string_view(bytes).substr(0, length == std::string::npos ? bytes.size() : length), name);
}

void DebugOutput(const std::string& text)
{
    std::fputs(text.c_str(), stderr);
}

}  // namespace zelvo::compiler

namespace zelvo::compiler {

std::string HostFileName(CVirtualScriptApp* app, int fileIndex)
{
    return app->IndexToFile(fileIndex);
}

int HostFileToIndex(CVirtualScriptApp* app, const std::string& path)
{
    return app->FileToIndex(path);
}

std::string HostLibraryPath(CVirtualScriptApp* app)
{
    return app->GetLibraryPath();
}

HostText HostFileText(CVirtualScriptApp* app, const std::string& path)
{
    HostText text;
    text.data = app->GetFileText(path, &text.length, &text.lineCount);
    return text;
}

uint64_t HostFileTime(CVirtualScriptApp* app, int fileIndex)
{
    return app->GetFileTime(fileIndex);
}

void TraceToHost(CVirtualScriptApp* app, HostRecord record, int flags, const std::string& text)
{
    const MESSAGE_RECORD message{record.code, record.extent, record.position, record.fileIndex};
    // The text goes through "%s" because it may quote program lines, where a percent sign would
    // otherwise be read as a format directive.
    app->Trace(&message, flags, "%s", text.c_str());
}

void MessageToHost(CVirtualScriptApp* app, HostRecord record, int flags, const std::string& text)
{
    const MESSAGE_RECORD message{record.code, record.extent, record.position, record.fileIndex};
    app->Message(&message, flags, "%s", text.c_str());
}

bool InterruptRequested(CVirtualScriptApp* app)
{
    return app && app->IsInterrupted();
}

void PumpHostMessages(CVirtualScriptApp* app)
{
    if (app)
        app->PumpMessages(15);
}

bool EscapePressed()
{
    return platform::IsKeyDown(platform::Key::Escape);
}

int RunCPreprocessor(const char* text, const std::string& fileName, std::string& output, std::string& errors,
                     int& errorLine)
{
    constexpr int kBufferStep = 4096;
    LinearArray<char> out(kBufferStep, kBufferStep, true);
    LinearArray<char> err(kBufferStep, kBufferStep, true);
    const size_t length = std::strlen(text);
    // The input's length is a first guess at the output's size. The upper bound keeps the cast to
    // int from overflowing.
    if (length > static_cast<size_t>(kBufferStep) && length < INT32_MAX)
        out.Reserve(static_cast<int>(length));
    // Stays -1 if no line is set, which gives errorLine 1; a line of 6 gives 7.
    int line = -1;
    const int result = Preprocess(text, &out, &err, fileName.c_str(), nullptr, 0, &line);
    output.assign(out.GetData() ? out.GetData() : "", static_cast<size_t>(out.GetItemsInContainer()));
    errors.assign(err.GetData() ? err.GetData() : "", static_cast<size_t>(err.GetItemsInContainer()));
    // RunPreprocessor takes any remaining text as warnings when the result is 0, so a lone
    // terminator or newline must not count as a message.
    while (!errors.empty() && (errors.back() == '\0' || errors.back() == '\n'))
        errors.pop_back();
    // The preprocessor counts the line of its first error from 0.
    errorLine = line < 0 ? 1 : line < INT32_MAX ? line + 1 : INT32_MAX;
    return result;
}

}  // namespace zelvo::compiler
