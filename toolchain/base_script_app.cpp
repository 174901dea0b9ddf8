// The default host services: formatting and output of messages and traces, the file table, source
// reads, INI reads through the platform's profile API, and the message pump through the prompt seam.
#include "toolchain/base_script_app.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <system_error>

#include "platform/file_descriptor.h"
#include "platform/file_read.h"
#include "platform/module.h"
#include "platform/paths.h"
#include "platform/profile.h"
#include "platform/prompt.h"
#include "platform/text.h"
#include "toolchain/file_to_buffer.h"
#include "toolchain/message_format.h"

namespace fs = std::filesystem;

namespace {

constexpr int kMaxLineBytes = 2047;  // GetFileLine's longest line
constexpr int kPumpWaitSteps = 100;  // 1 ms sleeps while another pump runs

// The key under which the file table keeps a path: the file it names, absolute, "." and ".."
// resolved.
std::string NormalisedPath(std::string_view path)
{
    const std::string named = platform::NamedFile(path);
    std::error_code error;
    const fs::path absolute = fs::absolute(fs::path(named), error);
    if (error)
        return named;
    return absolute.lexically_normal().generic_string();
}

// True when the path names an existing regular file (a folder, a FIFO or a device is no source file).
// A path longer than the system takes whole is looked at folder by folder.
bool IsRegularFile(const std::string& path)
{
    const platform::FileDescriptor file(platform::OpenPath(path, O_PATH));
    struct stat info {};
    return file && ::fstat(file.get(), &info) == 0 && S_ISREG(info.st_mode);
}

// Answer of a box when nobody can be asked: its default button.
int DefaultAnswer(unsigned type)
{
    using namespace platform;
    static constexpr int kButtons[][3] = {
        {answer::Ok, answer::Ok, answer::Ok},           {answer::Ok, answer::Cancel, answer::Cancel},
        {answer::Abort, answer::Retry, answer::Ignore}, {answer::Yes, answer::No, answer::Cancel},
        {answer::Yes, answer::No, answer::No},          {answer::Retry, answer::Cancel, answer::Cancel},
    };
    const unsigned buttons = type & box::ButtonsMask;
    if (buttons >= std::size(kButtons))
        return answer::Ok;
    const int which = (type & box::DefaultButton3) ? 2 : (type & box::DefaultButton2) ? 1 : 0;
    return kButtons[buttons][which];
}

}  // namespace

std::string CBaseScriptApp::ProgramFolder()
{
    return platform::ProgramFolder().string();
}

CBaseScriptApp::CBaseScriptApp() : CBaseScriptApp(FindIniFile()) {}

CBaseScriptApp::CBaseScriptApp(std::string iniPath)
    : m_reservedNames{kReservedFileNames[0], kReservedFileNames[1], kReservedFileNames[2], kReservedFileNames[3]},
      m_iniPath(std::move(iniPath)), m_ownerThread(std::this_thread::get_id())
{}

CBaseScriptApp::~CBaseScriptApp() = default;

std::string CBaseScriptApp::FindIniFile()
{
    static const std::vector<std::string> kNames = {"Movara.INI",    "Zelvo.INI",  "../Zelvo.INI", "ZelvoA.INI",
                                                    "../ZelvoA.INI", "ZelvoB.INI", "../ZelvoB.INI"};
    std::string found = SearchFirstOf(kNames, SearchFolders()).path;
    return found.empty() ? "Zelvo.INI" : found;
}

CBaseScriptApp::FoundFile CBaseScriptApp::SearchFirstOf(const std::vector<std::string>& names,
                                                        const std::vector<fs::path>& folders)
{
    // One search for all the names: each folder is read once, not once a name.
    platform::FileNoCaseSearch search;
    for (size_t folder = 0; folder < folders.size(); ++folder) {
        for (const std::string& name : names) {
            if (std::string found = SearchFileIn(name, {folders[folder]}, search); !found.empty())
                return {std::move(found), folder};
        }
    }
    return {};
}

std::vector<fs::path> CBaseScriptApp::SearchFolders()
{
    std::vector<fs::path> folders;
    if (std::string program = ProgramFolder(); !program.empty())
        folders.emplace_back(program);
    std::error_code error;
    if (fs::path current = fs::current_path(error); !error)
        folders.push_back(current);
    if (const char* searchPath = std::getenv("PATH")) {
        std::string_view rest(searchPath);
        while (!rest.empty()) {
            const size_t colon = rest.find(':');
            const std::string_view folder = rest.substr(0, colon);
            if (!folder.empty())
                folders.emplace_back(std::string(folder));
            rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
        }
    }
    return folders;
}

std::string CBaseScriptApp::SearchFile(std::string_view name)
{
    platform::FileNoCaseSearch search;
    return SearchFileIn(name, SearchFolders(), search);
}

std::string CBaseScriptApp::SearchFileIn(std::string_view name, const std::vector<fs::path>& folders,
                                         platform::FileNoCaseSearch& search)
{
    // Which file the name stands for is decided in each folder: there, the name as given when
    // something stands under it (then no other file is taken for it), else with backslashes as
    // separators.
    const fs::path given{std::string(name)};
    if (given.is_absolute() || fs::path(platform::WithSlashes(name)).is_absolute()) {
        const fs::path found = search.Find(fs::path(platform::NamedFile(name)).lexically_normal());
        return found.empty() ? std::string() : found.string();
    }
    for (const fs::path& folder : folders) {
        const fs::path named{platform::NamedFile(name, folder)};
        if (fs::path found = search.Find(named.lexically_normal()); !found.empty())
            return found.string();
    }
    return {};
}

std::string CBaseScriptApp::GetIniPath()
{
    CThreadLock::Guard guard(*GetLock());
    return m_iniPath;
}

void CBaseScriptApp::SetIniPath(std::string iniPath)
{
    CThreadLock::Guard guard(*GetLock());
    m_iniPath = std::move(iniPath);
}

void CBaseScriptApp::SetReservedName(int index, std::string name)
{
    CThreadLock::Guard guard(m_fileTableLock);
    if (index >= kFileIndexExec && index <= kFileIndexUnknown)
        m_reservedNames[-index - 1] = std::move(name);
}

void CBaseScriptApp::DebugOutput(std::string_view text)
{
    std::string line(text);
    if (line.empty() || line.back() != '\n')
        line += '\n';
    std::fwrite(line.data(), 1, line.size(), stderr);  // one write: lines of two threads never interleave
}

// ---- messages and traces ----

int CBaseScriptApp::Message(const MESSAGE_RECORD* record, int flags, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const std::string text = host_text::VFormat(format, args);
    va_end(args);
    return OutputMessage(record, flags, text);
}

int CBaseScriptApp::SetProgress(int percent)
{
    const MESSAGE_RECORD record{-1, 100, percent, -1};
    return OutputMessage(&record, kMsgProgressFlags, std::string_view());
}

void CBaseScriptApp::Trace(const MESSAGE_RECORD* record, int flags, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const std::string text = host_text::VFormat(format, args);
    va_end(args);
    TraceLine(record, flags, text);
}

void CBaseScriptApp::TraceLine(const MESSAGE_RECORD* record, int flags, const std::string& text)
{
    if (flags & kMsgTimeStamp)
        OutputTrace(record, flags & ~kMsgTimeStamp, host_text::TimeStamp(std::time(nullptr)) + text);
    else
        OutputTrace(record, flags, text);
}

int CBaseScriptApp::MessageBox(const MESSAGE_RECORD* record, int flags, unsigned boxType, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const std::string text = host_text::VFormat(format, args);
    va_end(args);
    TraceLine(record, flags, text);
    const unsigned type = boxType | platform::box::TopMost;
    return platform::Prompt(text, std::string_view(), type, DefaultAnswer(type));
}

void CBaseScriptApp::OutputTrace(const MESSAGE_RECORD*, int, std::string_view text)
{
    DebugOutput(text);
}

int CBaseScriptApp::OutputMessage(const MESSAGE_RECORD*, int flags, std::string_view text)
{
    if (flags != kMsgProgressFlags)
        DebugOutput(text);
    return 0;
}

// ---- switches and folders ----

bool CBaseScriptApp::IsDebugMode()
{
    return false;
}
bool CBaseScriptApp::IsVerbose()
{
    return false;
}
std::string CBaseScriptApp::GetSystemFolder()
{
    return "./System";
}
std::string CBaseScriptApp::GetLibraryPath()
{
    return "./System/Lib";
}
std::string CBaseScriptApp::GetToolsFolder()
{
    return "./System/Tools";
}

// ---- the file table ----

int CBaseScriptApp::FileToIndex(std::string_view path)
{
    CThreadLock::Guard guard(m_fileTableLock);
    for (int i = 0; i < 4; ++i) {
        if (path == m_reservedNames[i])
            return -i - 1;
    }
    // An empty name is no file: it gets no index of its own.
    if (path.empty())
        return kFileIndexUnknown;
    const auto [entry, added] = m_fileIndex.try_emplace(NormalisedPath(path), 0);
    if (added) {
        m_givenPaths.emplace_back(path);
        entry->second = static_cast<int>(m_givenPaths.size());
    }
    return entry->second;
}

std::string CBaseScriptApp::IndexToFile(int index)
{
    CThreadLock::Guard guard(m_fileTableLock);
    if (index >= kFileIndexExec && index <= kFileIndexUnknown)
        return m_reservedNames[-index - 1];
    if (index >= 1 && static_cast<size_t>(index) <= m_givenPaths.size())
        return m_givenPaths[index - 1];
    return m_reservedNames[0];
}

// ---- source text ----

// The reads open the file a path names the way the file table takes it (platform::NamedFile), so
// every spelling that FileToIndex takes for one file reads that file.
std::unique_ptr<char[]> CBaseScriptApp::GetFileText(std::string_view path, int* length, int* lineCount)
{
    CThreadLock::Guard guard(m_fileTableLock);
    if (length)
        *length = 0;
    if (lineCount)
        *lineCount = 0;
    const std::string file = platform::NamedFile(path);
    if (!IsRegularFile(file))
        return nullptr;
    return CFileToBuffer().Read(file, length, lineCount);
}

std::unique_ptr<char[]> CBaseScriptApp::GetFileLine(std::string_view path, int line, int* length)
{
    CThreadLock::Guard guard(m_fileTableLock);
    if (length)
        *length = 0;
    const std::string file = platform::NamedFile(path);
    if (!IsRegularFile(file))
        return nullptr;
    int size = 0;
    const std::unique_ptr<char[]> text = CFileToBuffer().Read(file, &size, nullptr);
    if (!text)
        return nullptr;
    const char* start = CFileToBuffer::FindLine(text.get(), static_cast<size_t>(size), line);
    if (!start)
        return nullptr;

    // The line runs while the bytes are tabs or printable (bytes 128 to 255 included).
    const char* const end = text.get() + size;
    int count = 0;
    while (start + count < end && count < kMaxLineBytes) {
        const auto byte = static_cast<unsigned char>(start[count]);
        if (byte != '\t' && byte < 32)
            break;
        ++count;
    }
    // A line cut at the limit is not cut inside a UTF-8 sequence.
    if (count == kMaxLineBytes && start + count < end) {
        while (count > 0 && (static_cast<unsigned char>(start[count]) & 0xC0) == 0x80)
            --count;
    }
    if (length)
        *length = count;
    if (count == 0)
        return nullptr;
    auto copy = std::make_unique<char[]>(static_cast<size_t>(count) + 1);
    std::memcpy(copy.get(), start, static_cast<size_t>(count));
    copy[count] = '\0';
    return copy;
}

uint64_t CBaseScriptApp::GetFileTime(int index)
{
    if (index < 1)
        return 0;
    const std::string path = platform::NamedFile(IndexToFile(index));
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || ::access(path.c_str(), R_OK) != 0)
        return 0;
    return static_cast<uint64_t>(info.st_mtim.tv_sec) * 1000000000ull + static_cast<uint64_t>(info.st_mtim.tv_nsec);
}

// ---- the message pump ----

void CBaseScriptApp::PumpMessages(int message)
{
    if (std::this_thread::get_id() != m_ownerThread) {
        std::this_thread::yield();
        return;
    }
    // A pump already running on this thread (a handler that calls back into a library): wait for it a
    // little, then leave it be.
    for (int step = 0; m_pumpBusy.load(); ++step) {
        if (step == kPumpWaitSteps)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    m_pumpBusy.store(true);
    struct Clear {
        std::atomic<bool>& busy;
        ~Clear() { busy.store(false); }
    } clear{m_pumpBusy};
    platform::PumpMessages(message);
}

// ---- INI reads ----

std::string CBaseScriptApp::ReadIniText(std::string_view section, std::string_view key, const std::string& defaultText)
{
    return platform::ReadProfileString(fs::path(m_iniPath), section, key, defaultText);
}

std::string CBaseScriptApp::GetIniString(std::string_view section, std::string_view key, const char* defaultValue)
{
    CThreadLock::Guard guard(*GetLock());
    return ReadIniText(section, key, defaultValue ? std::string(defaultValue) : std::string());
}

double CBaseScriptApp::GetIniDouble(std::string_view section, std::string_view key, double defaultValue)
{
    CThreadLock::Guard guard(*GetLock());
    return host_text::TextToDouble(ReadIniText(section, key, host_text::DoubleToText(defaultValue)));
}

int CBaseScriptApp::GetIniInt(std::string_view section, std::string_view key, int defaultValue)
{
    CThreadLock::Guard guard(*GetLock());
    return host_text::TextToInt(ReadIniText(section, key, std::to_string(defaultValue)));
}

// ---- run reports: a host without a user interface keeps no run state ----

int CBaseScriptApp::ReportState(int, int, const char*, int, int, const double*, int)
{
    return kRunStateNone;
}
void CBaseScriptApp::ReportBlock(int, int, const char*) {}
bool CBaseScriptApp::IsBreakpoint(int, int)
{
    return false;
}

void CBaseScriptApp::ReportError(int, int, const char* text, const MESSAGE_RECORD*)
{
    if (text && *text)
        DebugOutput(text);
}

void CBaseScriptApp::EndOfRun() {}
bool CBaseScriptApp::IsStepping()
{
    return false;
}
bool CBaseScriptApp::IsManualMode()
{
    return false;
}
void CBaseScriptApp::PanelModeKey(int) {}
void CBaseScriptApp::PanelActionKey(int) {}
