// CBaseScriptApp: the host-services object with a working default for every operation. The main
// program's host, the tool chain's callback host and the console host of tools and tests derive from it.
#pragma once

#include <array>
#include <atomic>
#include <filesystem>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include "include/CVirtualScriptApp.h"
#include "platform/paths.h"
#include "toolchain/host_api.h"

class HOST_API CBaseScriptApp : public CVirtualScriptApp {
public:
    // Finds the INI file on the search path (FindIniFile).
    CBaseScriptApp();
    // Uses the given INI file.
    explicit CBaseScriptApp(std::string iniPath);
    ~CBaseScriptApp() override;

    int Message(const MESSAGE_RECORD* record, int flags, const char* format, ...) override
        __attribute__((format(printf, 4, 5)));
    int SetProgress(int percent) override;
    void Trace(const MESSAGE_RECORD* record, int flags, const char* format, ...) override
        __attribute__((format(printf, 4, 5)));
    int MessageBox(const MESSAGE_RECORD* record, int flags, unsigned boxType, const char* format, ...) override
        __attribute__((format(printf, 5, 6)));
    bool IsDebugMode() override;
    bool IsVerbose() override;
    int FileToIndex(std::string_view path) override;
    std::string IndexToFile(int index) override;
    std::string GetLibraryPath() override;
    std::string GetToolsFolder() override;
    std::unique_ptr<char[]> GetFileText(std::string_view path, int* length, int* lineCount) override;
    std::unique_ptr<char[]> GetFileLine(std::string_view path, int line, int* length) override;
    uint64_t GetFileTime(int index) override;
    void PumpMessages(int message) override;
    std::string GetIniString(std::string_view section, std::string_view key, const char* defaultValue) override;
    double GetIniDouble(std::string_view section, std::string_view key, double defaultValue) override;
    int GetIniInt(std::string_view section, std::string_view key, int defaultValue) override;
    int ReportState(int line, int fileIndex, const char* text, int noBreakpoint, int stopHere, const double* params,
                    int paramCount) override;
    void ReportBlock(int line, int fileIndex, const char* text) override;
    bool IsBreakpoint(int line, int fileIndex) override;
    void ReportError(int line, int fileIndex, const char* text, const MESSAGE_RECORD* record) override;
    void EndOfRun() override;
    bool IsStepping() override;
    bool IsManualMode() override;
    void PanelModeKey(int key) override;
    void PanelActionKey(int key) override;

    // The system folder (base "./System").
    virtual std::string GetSystemFolder();
    // One finished trace line (time stamp already in front); base: the debug output.
    virtual void OutputTrace(const MESSAGE_RECORD* record, int flags, std::string_view text);
    // One finished message line (flags -1 with an empty text: progress); base: the debug output, answers 0.
    virtual int OutputMessage(const MESSAGE_RECORD* record, int flags, std::string_view text);

    // The INI file the readers use; the main program may replace it at start-up.
    std::string GetIniPath();
    void SetIniPath(std::string iniPath);

    // The INI file on the search path: the first of "Movara", "Zelvo", "../Zelvo", "ZelvoA", "../ZelvoA",
    // "ZelvoB", "../ZelvoB" with ".INI" that SearchFirstOf finds; "Zelvo.INI" when none is found.
    static std::string FindIniFile();
    // The first of names found folder by folder: every name in the first folder, in the names' order,
    // before any name in the next one, so that a file beside the program (or, named "../", in the
    // folder above it) wins over one in the current folder or on PATH. Exact name first, then without
    // regard to case. The path found (empty: none) and the index of its folder in folders.
    struct FoundFile {
        std::string path;
        size_t folder = 0;
    };
    static FoundFile SearchFirstOf(const std::vector<std::string>& names,
                                   const std::vector<std::filesystem::path>& folders);
    // A file looked up in the search folders (an absolute name only in its own folder); the path
    // found, or empty.
    static std::string SearchFile(std::string_view name);
    // The program's folder, the current folder, then the PATH folders, in this order.
    static std::vector<std::filesystem::path> SearchFolders();
    // The folder of the running program; empty when it cannot be told.
    static std::string ProgramFolder();

protected:
    // Replaces the name of a reserved index (-1 to -4), as the main program does for "__unknown__" and
    // "__exec__". Call before the host is handed out.
    void SetReservedName(int index, std::string name);
    // The file-table lock: held by the file table and the file reads, and by overrides of the reads.
    CThreadLock& FileTableLock() { return m_fileTableLock; }
    // The thread that made the object: the only one the message pump works on.
    std::thread::id OwnerThread() const { return m_ownerThread; }
    // Text to the debug output (stderr), with a line end when it has none.
    static void DebugOutput(std::string_view text);

private:
    static std::string SearchFileIn(std::string_view name, const std::vector<std::filesystem::path>& folders,
                                    platform::FileNoCaseSearch& search);

    // Hands a formatted line to OutputTrace, the time stamp first when the flags ask for it.
    void TraceLine(const MESSAGE_RECORD* record, int flags, const std::string& text);
    std::string ReadIniText(std::string_view section, std::string_view key, const std::string& defaultText);

    CThreadLock m_fileTableLock;
    // Normalised absolute path -> index; the paths as first given, by index - 1. Only grows.
    std::unordered_map<std::string, int> m_fileIndex;
    std::vector<std::string> m_givenPaths;
    std::array<std::string, 4> m_reservedNames;  // by -index - 1
    std::string m_iniPath;                       // guarded by the host lock
    std::thread::id m_ownerThread;
    std::atomic<bool> m_pumpBusy{false};
};
