// CZelvoApp: the application object of the main program and the host-services object of the whole
// system. It starts the program (single instance, environment, INI file, tool chain, settings,
// splash, main frame), completes the start-up once the frame runs, answers the close request and
// ends the program in order; as the host it carries every plug-in's call to the frame, the editor
// pane and the output on the user-interface thread.
#pragma once

#include <QPointer>
#include <QSettings>
#include <QString>
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/editor_texts.h"
#include "toolchain/base_script_app.h"

class CMainFrame;
class CSplashScreenEx;
class COXInstanceManager;
class QApplication;

class CZelvoApp : public CBaseScriptApp {
public:
    // The one application object; made after the QApplication, before anything else of the program.
    CZelvoApp();
    ~CZelvoApp() override;

    static CZelvoApp* Instance();

    // ---- start-up and end ----
    // The first half of the start-up; false ends the program (nothing more to do).
    bool InitInstance(const std::vector<std::string>& arguments);
    // The second half, once the frame handles its post-init call.
    int CompleteStartup();
    // The close request: true lets the program close (asks to save the modified programs first).
    bool SaveAllModified();
    // A request to end from outside (a termination signal's number; 0 for none in particular): from
    // here on nobody is there to answer, so every question is answered as in an unattended run and
    // the prompt boxes open now close without an answer; a running program is stopped as the stop
    // command does, then the frame closes in order, keeping the modified programs in copies. It
    // always ends the program: a close refused meanwhile is asked again until it is made. With
    // /test the program ends with 128 + the signal's number, saying the run was interrupted.
    void RequestEnd(int signal = 0);
    // An end has been requested (RequestEnd): nobody answers questions any more.
    bool EndRequested() const { return m_endRequested; }
    static constexpr int kEndWaitMs = 5000;  // how long a stopped run may take to end
    static constexpr int kEndPollMs = 50;
    // The exit code of a /test start that found the program already running (and ran nothing).
    static constexpr int kExitOtherInstance = 3;
    // The exit code of a /test start that names no program, or more than one (and runs nothing).
    static constexpr int kExitUsage = 2;
    // The end: settings, the driver, the tool chain; answers the exit code.
    int ExitInstance();
    // Shell open (second instance, drag and drop, recent files): opens an existing file once ready.
    void OpenDocumentFile(const std::string& path);
    // The idle work of the editor pane (tab titles, reload prompts).
    void OnIdle();
    // The exit code of the program; the run control sets it for an unattended run.
    void SetExitCode(int code) { m_exitCode = code; }
    int ExitCode() const { return m_exitCode; }
    // The run that /test starts: pending from the start-up until the run control reports its end;
    // with /test the program closes once nothing is pending and nothing runs.
    void SetTestRunPending(bool pending) { m_testRunPending.store(pending); }
    bool TestRunPending() const { return m_testRunPending.load(); }

    // ---- host services (any thread) ----
    int SetProgress(int percent) override;
    bool IsDebugMode() override { return m_debug.load(); }
    bool IsVerbose() override { return m_verbose.load(); }
    int FileToIndex(std::string_view path) override;
    std::string IndexToFile(int index) override;
    std::string GetLibraryPath() override;
    std::string GetToolsFolder() override;
    std::string GetSystemFolder() override;
    std::unique_ptr<char[]> GetFileText(std::string_view path, int* length, int* lineCount) override;
    std::unique_ptr<char[]> GetFileLine(std::string_view path, int line, int* length) override;
    uint64_t GetFileTime(int index) override;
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
    // The box's text is traced to the pane; its prompt (stderr, unattended) is its only copy there.
    int MessageBox(const MESSAGE_RECORD* record, int flags, unsigned boxType, const char* format, ...) override
        __attribute__((format(printf, 5, 6)));
    void OutputTrace(const MESSAGE_RECORD* record, int flags, std::string_view text) override;
    int OutputMessage(const MESSAGE_RECORD* record, int flags, std::string_view text) override;

    // ---- services to the program's windows (user-interface thread) ----
    void RequestToolTip(const std::string& word, int value);
    void RequestHtmlHelp(const std::string& path, std::string text, int line, int position);
    void ShowEditorToolTip(const QString& text);
    void SetHelpTracking(bool on);
    bool HelpTracking() const { return m_helpTracking.load(); }
    // P00.. from the INI file ("CNC"/"P%02i"), then handed to the active editor and the watch list.
    void ReadIniParameters(double* values, int count);
    // A string-table text formatted with the arguments, to the status bar.
    void OutputResourceMessage(int flags, int stringId, ...);
    // A string-table text formatted with the arguments, traced and asked in a message box; the answer.
    int ShowResourceMessage(int flags, unsigned boxType, int stringId, ...);

    // Installs the prompt handler (message boxes on the user-interface thread, or answered with their
    // defaults and logged when unattended) and the message pump; the start-up does it first.
    void InstallHandlers();

    // The driver library the INI file names ([CNC] Driver), and whether it is the driver emulator,
    // with which no machine moves (any thread).
    std::string DriverFile();
    bool DriverIsEmulator();

    // ---- state ----
    CMainFrame* MainFrame() const { return m_mainFrame.load(); }
    // Makes the main frame (also used by tests that build a frame without the whole start-up).
    CMainFrame* CreateMainFrame();
    // Destroys the main frame now (tests, and the end of a failed start-up).
    void DestroyMainFrame();
    const CCmdLine& CmdLine() const { return m_cmdLine; }
    CCmdLine& CmdLine() { return m_cmdLine; }
    const std::string& Title() const { return m_title; }
    const std::string& ProductVersion() const { return m_productVersion; }
    const std::string& SettingsSection() const { return m_settingsSection; }
    QSettings& Settings();
    // Writes the program's settings (Settings()) to their file now. The first write that fails is
    // told, naming the file and the cause, since the changes of the session are not kept then;
    // false while they are not written.
    bool SyncSettings();
    CEditorTexts& EditorTexts() { return m_editorTexts; }
    bool IsReady() const { return m_ready.load(); }
    bool IsClosing() const { return m_closing.load(); }
    int ApplicationLook() const { return m_applicationLook; }
    void SetApplicationLook(int look) { m_applicationLook = look; }
    bool CreateBackup() const { return m_createBackup; }
    bool SaveBeforeRun() const { return m_saveBeforeRun; }
    void SetCreateBackup(bool on) { m_createBackup = on; }
    void SetSaveBeforeRun(bool on) { m_saveBeforeRun = on; }
    // Prompts are answered with their defaults and logged to stderr (tests, offscreen runs); the
    // state is the process's (platform::IsUnattended), so the plug-ins' dialogs keep to it too.
    bool IsUnattended() const;
    void SetUnattended(bool on);
    void SetDebugMode(bool on) { m_debug.store(on); }
    void SetVerbose(bool on) { m_verbose.store(on); }
    // The folders of the system: set by the start-up, replaceable by tests.
    void SetSystemFolder(const std::string& folder);
    // The exec pseudo-file's name: "Režim Exec", a dot, the work-mode name of the editor pane.
    std::string ExecFileName();
    // Names the unknown and exec pseudo-files; the start-up does it last.
    void SetFileTableNames();
    // False once the program is ending: no other thread waits for the user-interface thread then.
    bool GuiAcceptsCalls() const;
    // The end begins: the user-interface thread will join the plug-ins' threads.
    void BeginExit() { m_exiting.store(true); }

private:
    bool CheckSingleInstance();
    // Closes the prompt handler's message boxes open now: the interface's own questions unanswered
    // (Cancel, else No), a run's with its default answer.
    static void EndOpenQuestions();
    // Trace lines for stderr, each behind the program's name.
    static void WriteStderrLines(std::string_view text);
    void ShowSplash();
    void CloseSplash();
    void StoreEditorFlags();
    void CloseWhenTestDone();
    void StartTestRun();

    CCmdLine m_cmdLine;
    std::string m_title;
    std::string m_productVersion;
    std::string m_settingsSection = "Settings";
    std::string m_initFormat;
    std::string m_systemFolder;
    std::string m_libraryPath;
    std::string m_toolsFolder;
    std::unique_ptr<QSettings> m_settings;
    bool m_settingsFailureTold = false;
    std::unique_ptr<COXInstanceManager> m_instances;
    std::atomic<CMainFrame*> m_mainFrame{nullptr};  // owned; read by every thread
    QPointer<CSplashScreenEx> m_splash;
    CEditorTexts m_editorTexts;
    int m_applicationLook = 215;
    bool m_createBackup = true;
    bool m_saveBeforeRun = false;
    int m_exitCode = 0;
    std::atomic<bool> m_debug{false};
    std::atomic<bool> m_verbose{false};
    std::atomic<bool> m_ready{false};
    std::atomic<bool> m_closing{false};
    bool m_endRequested = false;  // interface thread only; once set, the program ends
    int m_endSignal = 0;
    std::atomic<bool> m_helpTracking{false};
    std::atomic<bool> m_exiting{false};
    std::atomic<bool> m_testRunPending{false};
    bool m_closeRequested = false;
    bool m_iniElsewhere = false;  // the INI file is not beside the program (nor in the folder above)
};

// Writes settings to their file now: the program's own settings through CZelvoApp::SyncSettings,
// which tells a write that fails; any other settings object as it is.
void SyncSettingsFile(QSettings& settings);
