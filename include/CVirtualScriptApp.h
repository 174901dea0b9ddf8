// The host-services interface: the one object through which every library calls back into the
// program that hosts the tool chain (messages, traces, the file table, source text, INI reads,
// run reports, the host lock). Text is UTF-8 throughout.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "core/foundation/source_message.h"
#include "core/foundation/thread_lock.h"
#include "include/xexec.h"

// Passed by pointer with every message, trace and error report (the pointer may be null).
struct MESSAGE_RECORD {
    int32_t code;       // message number in the sender's string table, or -1
    int32_t extent;     // a count the position lies within (100 for a percentage, lines being compiled), or 0
    int32_t position;   // a place within the extent (percentage, line being compiled, line of an error), or 0
    int32_t fileIndex;  // file-table index of the file concerned, -1 for none
};
static_assert(sizeof(MESSAGE_RECORD) == 16);

// The flags word that goes with a record.
inline constexpr int kMsgKindMask = 0xFF;  // low byte: kind of line
inline constexpr int kMsgKindPlain = 0;
inline constexpr int kMsgKindError = 1;
inline constexpr int kMsgKindLoading = 3;     // the "Načítá se %s..." notices while libraries load
inline constexpr int kMsgShowPane = 0x100;    // bring the host's output pane forward first
inline constexpr int kMsgTimeStamp = 0x200;   // Trace/MessageBox prefix the local time stamp, then clear the bit
inline constexpr int kMsgProgressFlags = -1;  // the flags SetProgress sends

// Reserved file indices of the pseudo files; real files get 1, 2, 3 ... in the order first named.
inline constexpr int kFileIndexUnknown = -1;
inline constexpr int kFileIndexEnd = -2;
inline constexpr int kFileIndexStop = -3;
inline constexpr int kFileIndexExec = -4;
inline constexpr const char* kReservedFileNames[4] = {"__unknown__", "__end__", "__stop__", "__exec__"};

// What ReportState answers when the host keeps no run state of its own.
inline constexpr int kRunStateNone = 11;

// Any thread of any library may call any operation unless its line says otherwise. The host object
// lives from before the tool chain is loaded until after it is freed; nobody else deletes it.
class CVirtualScriptApp {
public:
    CVirtualScriptApp() = default;
    CVirtualScriptApp(const CVirtualScriptApp&) = delete;
    CVirtualScriptApp& operator=(const CVirtualScriptApp&) = delete;

    virtual ~CVirtualScriptApp() = default;
    // Formats a printf template (narrow %s, numbers locale-free) and hands record, flags and text to the
    // host's message output; answers the host's answer.
    virtual int Message(const MESSAGE_RECORD* record, int flags, const char* format, ...)
        __attribute__((format(printf, 4, 5))) = 0;
    // Progress in percent (the record {-1, 100, percent, -1} with flags -1 and an empty text); answers as Message.
    virtual int SetProgress(int percent) = 0;
    // Formats like Message; flag 0x200 puts the local time stamp first (the bit is cleared); to the trace output.
    virtual void Trace(const MESSAGE_RECORD* record, int flags, const char* format, ...)
        __attribute__((format(printf, 4, 5))) = 0;
    // As Trace, then asks the user the text (without time stamp) through the platform's prompt seam; box
    // type and answer are the platform::box and platform::answer numbers. The calling thread waits.
    virtual int MessageBox(const MESSAGE_RECORD* record, int flags, unsigned boxType, const char* format, ...)
        __attribute__((format(printf, 5, 6))) = 0;
    // The host's debug switch (dumps, traces).
    virtual bool IsDebugMode() = 0;
    // The host's verbose switch.
    virtual bool IsVerbose() = 0;
    // Index of a source file, given out on first use (1, 2, ...); the reserved names answer -1 to -4.
    virtual int FileToIndex(std::string_view path) = 0;
    // The path of an index as it was first given; the reserved names for -1 to -4; "__unknown__" otherwise.
    virtual std::string IndexToFile(int index) = 0;
    // Folder of the library subprograms (may lack the trailing separator).
    virtual std::string GetLibraryPath() = 0;
    // Folder of the tool shapes (may lack the trailing separator).
    virtual std::string GetToolsFolder() = 0;
    // Whole text of a source file with a NUL behind it; length in bytes and number of line breaks to the
    // outs (each may be null); null when the file does not exist. Throws std::filesystem::filesystem_error
    // when the file exists but cannot be read.
    virtual std::unique_ptr<char[]> GetFileText(std::string_view path, int* length, int* lineCount) = 0;
    // One line (1-based) of a source file without its line break, at most 2047 bytes, length to the out
    // (may be null); null when the line is empty, absent or the file does not exist.
    virtual std::unique_ptr<char[]> GetFileLine(std::string_view path, int line, int* length) = 0;
    // Last-write time of the file of an index in nanoseconds since 1970; 0 for an index below 1 or a file
    // that cannot be read. Callers compare it for equality only.
    virtual uint64_t GetFileTime(int index) = 0;
    // Lets the user interface work while a library is busy; does nothing on any thread but the one that
    // made the host. message < 0: everything; otherwise only that message.
    virtual void PumpMessages(int message) = 0;
    // The key of the host's INI file, or the default (null reads as empty).
    virtual std::string GetIniString(std::string_view section, std::string_view key, const char* defaultValue) = 0;
    // The key read as a decimal number (leading number, locale-free), or the default; no number gives 0.
    virtual double GetIniDouble(std::string_view section, std::string_view key, double defaultValue) = 0;
    // The key read as an integer with automatic base (decimal, "0x" hexadecimal, leading "0" octal), or the
    // default; no number gives 0.
    virtual int GetIniInt(std::string_view section, std::string_view key, int defaultValue) = 0;
    // Run state at a block (file index -1 or -2: end of program) with the run's parameters; may hold the
    // calling (run) thread while the user steps and throw xbreak when the run is stopped meanwhile;
    // answers the host's run state (11 when it keeps none).
    virtual int ReportState(int line, int fileIndex, const char* text, int noBreakpoint, int stopHere,
                            const double* params, int paramCount) = 0;
    // The block of that line is being executed (text may be null or empty).
    virtual void ReportBlock(int line, int fileIndex, const char* text) = 0;
    // Whether the run must stop before the block of that line.
    virtual bool IsBreakpoint(int line, int fileIndex) = 0;
    // An error of a compile or run; the text already names file and line; the record may be null.
    virtual void ReportError(int line, int fileIndex, const char* text, const MESSAGE_RECORD* record) = 0;
    // A run (or a compile on the run thread) has ended.
    virtual void EndOfRun() = 0;
    // Whether the user runs block by block or steps.
    virtual bool IsStepping() = 0;
    // Whether the host is in hand mode; the worker refuses hand requests otherwise.
    virtual bool IsManualMode() = 0;
    // A mode key of the machine panel (1011 to 1015).
    virtual void PanelModeKey(int key) = 0;
    // An action key of the machine panel (-1, 996, 1004, 1005, -1005, ...).
    virtual void PanelActionKey(int key) = 0;
    // The host lock, for any library that shares state with the host.
    virtual CThreadLock* GetLock() { return &m_hostLock; }

    // The interrupt request: set by the tool chain's interrupt entry, cleared before every compile and
    // when a chain is bound, polled by the compiler (any thread).
    void SetInterrupt(bool on) { m_interrupt.store(on ? 1 : 0, std::memory_order_relaxed); }
    bool IsInterrupted() const { return m_interrupt.load(std::memory_order_relaxed) != 0; }

private:
    std::atomic<uint8_t> m_interrupt{0};
    CThreadLock m_hostLock;
};

// "file(line): message" with the host's name for the file index; without a host the file is named
// noHostName. The form of every error text of a compile or run.
inline std::string FormatSourceMessage(CVirtualScriptApp* host, int fileIndex, int line, std::string_view message,
                                       std::string_view noHostName = {})
{
    return SourceMessage(host ? host->IndexToFile(fileIndex) : std::string(noHostName), line, message);
}

// As FormatSourceMessage when the place is known (file index and line both 1 or more, and a file name
// to show); otherwise the message alone. The form of print-list and tester errors.
inline std::string FormatPlacedMessage(CVirtualScriptApp* host, int fileIndex, int line, std::string_view message,
                                       std::string_view noHostName = {})
{
    if (fileIndex >= 1 && line >= 1) {
        const std::string name = host ? host->IndexToFile(fileIndex) : std::string(noHostName);
        if (!name.empty())
            return SourceMessage(name, line, message);
    }
    return std::string(message);
}

// The xexec of an error at a source place, its text formed as FormatSourceMessage does.
inline xexec MakeSourceError(CVirtualScriptApp* host, int code, int fileIndex, int line, std::string_view message,
                             std::string_view noHostName = {})
{
    return xexec(code, FormatSourceMessage(host, fileIndex, line, message, noHostName), line, fileIndex);
}
