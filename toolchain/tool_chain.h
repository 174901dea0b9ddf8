// CToolChain: the one object of the tool chain library. Reads the INI file, loads the machine
// driver and one chain of compiler, executor, calculator and panel per program extension, binds the
// active chain together, and compiles and runs programs through it on a run thread of its own.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "core/foundation/thread_lock.h"
#include "include/xexec.h"
#include "platform/module.h"
#include "toolchain/callback_script_app.h"
#include "toolchain/dll_module.h"

class CVirtualDriver;
class CVirtualMathCalc;
class CVirtualWorker;
struct GCODE_PARAMS;
struct ScreenRect;

// One registered program extension's plug-ins.
struct TOOL_CHAIN {
    std::string extension;  // upper case with its point (".KP")
    std::unique_ptr<CCompilerDllModule> compiler;
    std::unique_ptr<CExecDllModule> executor;
    std::unique_ptr<CMathDllModule> calculator;
    CVirtualScriptApp* host = nullptr;  // the host at the time of loading
    CVirtualMathCalc* calc = nullptr;   // the calculator library's object
    CVirtualWorker* worker = nullptr;   // null until the panels are opened
};

// One registered program extension's panel library and its windows.
struct PANEL_WORKER {
    std::string extension;   // upper case; also the name the panel's frames are found by
    std::string fileFilter;  // for the host's file dialogs
    std::string panelFile;
    CVirtualWorker* worker = nullptr;  // null until the panels are opened
    std::unique_ptr<CPanelDllModule> panel;
    void* cncFrame = nullptr;
    void* simulatorFrame = nullptr;
    void* simulatorBar = nullptr;
};

// A library line of the INI file, "file,{CLSID}".
struct LibraryLine {
    std::string file;
    platform::ClassId classId;
};

class CToolChain {
public:
    static constexpr int kParamCount = 150;
    static constexpr int kMaxExtensions = 100;
    static constexpr const char* kFallbackExtension = ".KP";

    CToolChain();
    virtual ~CToolChain();
    CToolChain(const CToolChain&) = delete;
    CToolChain& operator=(const CToolChain&) = delete;

    // ---- configuration and loading (host's user-interface thread) ----
    bool LoadDriver(CVirtualScriptApp* host, const char* version, const char* iniPath);
    int LoadToolChain(CVirtualScriptApp* host, const char* version, const char* iniPath);
    void LoadAllPanels(void* application);
    void OpenAllPanels(intptr_t reserved, int makeVisible, void* modelFrame);
    // Makes the chain of the extension active; false (and message 2021) when none is registered.
    bool ActivateExt(std::string_view extension, int mode);
    void ActivateChain(int mode);
    void BindChain(TOOL_CHAIN* chain, int mode);
    bool SetWorkMode(int mode, intptr_t frameValue);
    // The driver library's Exit.
    void FinishDriver();
    void FreeAll();

    // ---- compile and run ----
    int Compile(const char* text, int length, int lineCount, const char* path);
    int Run(int entryLine, int mode);
    int DoExecute(int entryLine, bool inThread, int mode, const double* params, int count);
    int CompileAndExecuteAll(const char* text, int length, int lineCount, const char* path, bool inThread);
    int CompileFromFile(const char* path);
    int NeedCompile(const char* path);
    int StartCNC(int mode);
    int ResetCNC(int count, const double* values);
    int SetGCodeParameters(const GCODE_PARAMS* block);
    const char* GetToolTip(const char* text, int cursorOffset, const char* extension);
    const char* GetHTMLHelp(int fileIndex, const char* text, int length, int lineCount, int cursorOffset,
                            const char* extension, double* letters, int letterCount, double* params, int paramCount);
    void BreakHelp();
    // Help requests (tool tips and help pages) waiting while another thread's request is answered.
    int HelpRequestsWaiting() const { return m_helpLock.GetWaiters(); }
    void FreeCompilers();
    // Break request while a run is under way: the running chain's calculator, else its worker.
    void StopCNC();
    // The operator's stop (central: the emergency stop) of the active chain's worker; a run under
    // way also ends before the executor's next record, so that a program that never waits on the
    // worker (a loop of assignments) ends by it too.
    void StopRun(bool central);
    // Joins a finished run thread; waits for one still running (the host stopped it first).
    void JoinRunThread();
    // Ends a compile or run under way on the run thread (interrupt, break and stop, asked again
    // until the thread has ended its work) and joins the thread; returns at once without one.
    void StopAndJoinRunThread();

    bool IsBusy() const { return m_activity.load() != 0; }
    bool IsRunning() const { return (m_activity.load() & kRunning) != 0; }
    bool IsCompiling() const { return (m_activity.load() & kCompiling) != 0; }
    bool HasRunThread() const { return m_threadActive.load(); }

    // The last error: false when none is kept (or the last thing kept was a break).
    bool GetLastError(xexec* out) const;
    // The last error record as kept, its cleared state (code -1, flag 1) when none is.
    xexec LastErrorRecord() const;
    // The last break: false when none is kept.
    bool GetLastBreak(int32_t words[2]) const;

    // ---- panels by name and the active chain ----
    std::string DefaultExtension() const;
    // Extension of entry index and its filter; null (filter emptied) out of range.
    const char* GetExtAndFileFilter(int index, std::string* filter) const;
    PANEL_WORKER* FindPanel(std::string_view name);
    // The first chain of exactly that extension (upper case), or null.
    TOOL_CHAIN* FindChain(const char* extension) const;
    // The panel of the extension of a file path.
    PANEL_WORKER* PanelOfPath(std::string_view path);
    void* GetIcon(std::string_view extension);
    void GetPanelRect(const char* name, ScreenRect* rect, int which);
    void UpdateLibrary();
    void OnActivate(int a, int b, int c);

    CVirtualScriptApp* Host() const { return m_host; }
    CCallBackScriptApp& CallbackHost() { return m_callbackHost; }
    CVirtualDriver* Driver() const { return m_driver; }
    CDriverDllModule* DriverModule() const { return m_driverModule.get(); }
    TOOL_CHAIN* ActiveChain() const { return m_activeChain; }
    CVirtualWorker* ActiveWorker() const { return m_activeWorker; }
    // The worker recorded in the active chain, or null.
    CVirtualWorker* ActiveChainWorker() const { return m_activeChain ? m_activeChain->worker : nullptr; }
    const std::vector<std::unique_ptr<TOOL_CHAIN>>& Chains() const { return m_chains; }
    const std::vector<std::unique_ptr<PANEL_WORKER>>& Panels() const { return m_panels; }
    const std::string& IniPath() const { return m_iniPath; }
    const std::string& CurrentExtension() const { return m_currentExtension; }
    int WorkMode() const { return m_workMode; }
    const double* RunParameters() const { return m_runParams; }

private:
    enum Activity : int { kRunning = 1, kCompiling = 2 };

    // INI reads from the tool chain's INI file.
    std::string ReadIni(std::string_view section, std::string_view key, std::string_view defaultValue = {}) const;
    // Reads a library line; reports 2019 (missing or empty) or 2020 (bad syntax) and answers false.
    bool ReadLibraryLine(std::string_view section, std::string_view key, std::string_view extension,
                         LibraryLine* line);
    void LoadChainEntry(int number, const std::string& extension);
    bool DriverAllowsAllPanels() const;
    // Activates the default extension when no chain is active (mode 1, work mode 1).
    void ActivateDefault();

    // Claims the given activity when the tool chain is idle; false when busy.
    bool Claim(Activity activity);
    void Release() { m_activity.store(0); }
    void ClearLastError();
    void KeepError(const xexec& error);
    void KeepBreak(const xbreak& stop);
    void ReportKeptError();
    // The compile with the compiling activity held by the caller.
    int CompileClaimed(const char* text, int length, int lineCount, const char* path);
    // The run with the running activity held by the caller.
    int RunClaimed(int entryLine, int mode);
    int CNCRunClaimed(int mode);
    // Starts the run thread with body; false when a run thread exists or it cannot be started. The
    // body runs with the activity claimed before the thread starts (0: none claimed).
    template <class Body>
    int StartThread(int claim, Body body);
    template <class Body>
    int RunHandlers(Body body);

    std::string m_version;
    std::string m_currentExtension;
    std::string m_unregisteredTold;  // the extension last told as not registered, until one is
    std::string m_iniPath;
    std::string m_outOfMemoryText;
    CCallBackScriptApp m_callbackHost;
    CVirtualScriptApp* m_host = &m_callbackHost;
    CVirtualDriver* m_driver = nullptr;
    std::unique_ptr<CDriverDllModule> m_driverModule;
    std::vector<std::unique_ptr<TOOL_CHAIN>> m_chains;
    TOOL_CHAIN* m_activeChain = nullptr;
    CVirtualWorker* m_activeWorker = nullptr;

    // The last error and break: written by the thread that compiles or runs, read by the host after it.
    mutable std::mutex m_lastMutex;
    xexec m_lastError = xexec::Cleared();
    int32_t m_lastBreak[2] = {0, 0};
    bool m_errorFlag = false;
    bool m_breakFlag = false;

    // Busy state, shared by the host's thread and the run thread: bits of Activity, claimed by
    // compare-and-set so that two requests never both start.
    std::atomic<int> m_activity{0};
    std::atomic<bool> m_threadActive{false};  // a run thread exists (set before it starts)
    std::thread m_runThread;
    std::atomic<uint64_t> m_runThreadId{0};
    double m_runParams[kParamCount] = {};
    CThreadLock m_helpLock;
    int m_workMode = 0;
    std::vector<std::unique_ptr<PANEL_WORKER>> m_panels;
};
