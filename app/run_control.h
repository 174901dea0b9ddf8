// CRunControl: the run side of the editor pane. It compiles the active program and runs it through
// the tool chain in simulation or on the machine (continuous, block by block, step, test), receives
// the run thread's reports, marks the running block, stops at breakpoints, and switches the work
// modes with their screen layout. The editors, the host and the frame are reached through the small
// interfaces below, so that the pane, the program and tests can each provide them.
#pragma once

#include <QObject>
#include <QRect>
#include <QTimer>
#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "app/command_states.h"
#include "app/toolchain_calls.h"
#include "core/foundation/thread_lock.h"
#include "platform/sync.h"

// What the run control needs of the open program editors (the editor pane's tabs). Editors are
// numbered 0..EditorCount()-1; lines are 1-based unless named line0.
class CRunEditors {
public:
    virtual ~CRunEditors() = default;
    virtual int EditorCount() = 0;
    virtual int ActiveEditor() = 0;  // -1 without one
    virtual std::string Path(int editor) = 0;
    // The whole text (8-bit) and its number of lines.
    virtual std::string Text(int editor, int* lineCount) = 0;
    virtual bool IsModified(int editor) = 0;
    virtual bool Save(int editor, bool backup) = 0;
    virtual std::vector<int> BreakpointLines(int editor) = 0;
    // During a run an editor is read-only, its run marks are gone and (the active one) its lexer off;
    // after the run all comes back. The tab label and the pane caption are refreshed.
    virtual void SetRunning(int editor, bool running) = 0;
    virtual int FindEditor(const std::string& path) = 0;  // -1 when no editor holds the file
    virtual int OpenFile(const std::string& path) = 0;    // the editor that shows the file, or -1
    virtual void Activate(int editor) = 0;
    virtual void MarkRunLine(int editor, int line0, bool background) = 0;
    virtual void GotoLine(int editor, int line0) = 0;
    virtual void Focus(int editor) = 0;
    virtual int CaretLine(int editor) = 0;
    virtual std::string LineText(int editor, int line) = 0;
    // The user parameters of the program: whether the run asks for them, the dialog (1 save,
    // 6 run, 2 cancel), and their values over the run parameters.
    virtual bool NeedUserParamDialog(int editor) = 0;
    virtual bool HasUserParams(int editor) = 0;
    virtual int EditUserParams(int editor, bool runButton) = 0;
    virtual void GetUserParamValues(int editor, double* values, int count) = 0;
    virtual std::string Extension(int editor) = 0;  // upper case with its dot
};

// What the run control needs of the host and the frame. Every hook may be empty.
struct RunHooks {
    std::function<int(const std::string& path)> fileToIndex;
    std::function<std::string(int index)> indexToFile;
    std::function<std::string()> libraryPath;
    std::function<bool()> isDebugMode;
    std::function<void()> setInterrupt;                     // the host's interrupt flag (stops a compile too)
    std::function<void(const std::string& text)> message;   // the host's message output, any thread
    std::function<void(const std::string& text)> errorBox;  // an error message box on top of all windows
    // An error the user has seen already (the dialog that ended the run showed it): its line in the
    // output pane, no box.
    std::function<void(const std::string& text)> errorLine;
    std::function<bool(int line, const std::string& text)> askStartFromLine;  // Yes/No of string 1038
    std::function<void(double* values, int count)> readIniParameters;
    std::function<void(const double* values, int count)> setParameterValues;  // any thread
    // Before the compile of a run.
    std::function<void()> clearRunOutput;
    std::function<void()> testBreakpointReached;  // the frame passes it on to its children
    // A run ended (error: its text, empty after a normal end); the test switch ends the program here.
    std::function<void(const std::string& error)> runEnded;
    std::function<void()> emergencyStopShown;  // after the emergency stop, its message
    // A run stops for the user's Start (a breakpoint, a block, a tool change by hand); run thread.
    // True when nobody can give it (an unattended run): the hook has said so where questions go,
    // and the run goes on as after Start.
    std::function<bool(int line, int file, const std::string& text)> answerStop;
    std::function<bool()> saveBeforeRun;
    std::function<bool()> createBackup;
    std::function<void(bool)> pauseFileWatcher;
    // The debugger output (ScriptDebugOutput): each compile writes its "Compile lasts for" line here.
    std::function<void(const std::string& line)> debugOutput;
    // The frame's layout: its work area and the editor pane.
    std::function<QRect()> workArea;
    std::function<void(int height)> setEditorPaneHeight;  // 0 hides the pane
    std::function<void()> focusFrame;
    std::function<void()> helpTrackingChanged;
};

// One program's breakpoints.
struct BREAKPOINT_FILE {
    int fileIndex = 0;
    std::vector<int> lines;
};

class CRunControl : public QObject {
    Q_OBJECT

public:
    static constexpr int kTimerMs = 99;
    static constexpr int kParameterCount = 150;
    // The tool chain's numbers of the work modes 1 to 4.
    static constexpr int kToolChainMode[5] = {0, 4, 1, 2, 3};

    CRunControl(CRunEditors& editors, ToolChainCalls calls, RunHooks hooks, QObject* parent = nullptr);
    ~CRunControl() override;

    // ---- commands (GUI thread) ----
    void RunCommand(int targetState);
    void OnSimStart() { RunCommand(kRunSimContinuous); }
    void OnSimBlock() { RunCommand(kRunSimBlock); }
    void OnSimStep() { RunCommand(kRunSimStep); }
    void OnSimTest() { RunCommand(kRunSimTest); }
    void OnCncStart();
    void OnCncTest() { RunCommand(kRunCncTest); }
    void OnSimBreakAfterBlock();
    // The simulation's runs at the caret: from its line continuously or block by block, its block
    // alone (stepping), and from the start up to its line.
    void OnSimFromCursor() { RunFromCaret(kRunSimContinuous); }
    void OnSimBlockFromCursor() { RunFromCaret(kRunSimBlock); }
    void OnSimCurrentBlock() { RunFromCaret(kRunSimStep); }
    void OnSimToCursor();
    void OnStartFromCursor();
    void OnCncBreak();
    void OnStop();
    void OnCncStop();
    void OnEmergencyStop();
    bool Compile(int targetState);
    // Compiles and runs in the state from the active editor's caret line (idle only).
    void RunFromCaret(int targetState);
    void Execute(int state, int startLine);
    // The editors' breakpoints changed; the list the run thread asks is rebuilt.
    void RebuildBreakpoints();
    void Close();  // the pane goes away: state 10, every command ignored

    // ---- work modes (GUI thread) ----
    void OnSimulationMode();
    void OnContinuousMode() { SetMachineMode(kWorkContinuous); }
    void OnBlockMode() { SetMachineMode(kWorkBlock); }
    void OnManualMode();
    void OnEditorMode();
    void ReapplyWorkMode();
    void ReselectWorkMode(int editor);
    void OnMachineDialog();
    void OnToolsDialog();
    void OnSimDialog();
    void OnParamsDialog();
    void OnLoadWorkpiece();
    void OnSaveWorkpiece();
    std::string WorkModeName(bool defaultName = false);
    // The working rectangles in the work area's own coordinates.
    QRect FullRect() const;
    QRect UpperRect() const;
    QRect LowerRect() const;

    // ---- reports (run thread) ----
    int ReportState(int line, int file, const char* text, int noStop, int force, const double* values, int count);
    void ReportBlock(int line, int file, const char* text);
    bool IsBreakpoint(int line, int file);
    void ReportError(int line, int file, const char* text);
    void EndOfRun();
    bool IsStepping() const;
    bool IsManualMode() const { return m_workMode == kWorkManual; }

    // ---- GUI thread messages ----
    void OnShowLine(int file, int line);
    void OnAckRun() { m_ack.Set(); }
    void OnTimer();

    // ---- state ----
    int State() const { return m_state; }
    // True while the timer that follows a continuous run's line runs: from the start of a run
    // until its first tick after the run ended.
    bool FollowsRun() const { return m_timer.isActive(); }
    int WorkMode() const { return m_workMode; }
    bool IsWaiting() const { return m_waiting; }
    bool EditorModeOn() const { return m_editorMode; }
    bool StartFromCursor() const { return m_startFromCursor; }
    bool DialogOpen() const { return m_dialogOpen; }
    int StartLine() const { return m_startLine; }
    int ShownFile() const { return m_shownFile; }
    // Fills the run's part of a command context.
    void FillContext(CommandContext& context);
    // Puts a state or work mode in place without any of the work that goes with it (tests, and
    // hosts that restore a state).
    void SetStateValue(int state);
    void SetWorkModeValue(int mode);

private:
    // Waits for the user's command; the stop is at line of file, reported with text.
    void WaitForUser(int line, int file, const char* text);
    void NoRun();
    void ClearRunMarks();
    void PrepareRun();
    // Posts a line for the interface thread to show; the error report's own line (errorReport)
    // is the one that shows the error and ends the run that it ended.
    void PostShowLine(int file, int line, bool errorReport = false);
    void ShowLine(int file, int line, bool errorReport);
    // Waits until every line posted so far was shown by the interface thread, at most timeoutMs and
    // never after the run has ended.
    void WaitLinesShown(int timeoutMs);
    void SetMachineMode(int mode);
    bool ApplyWorkMode(int mode, const QRect& rect);
    void ShowEditorPane(int height);
    void FocusActive();
    QRect SplitPanelRect(QRect& rest, const std::string& name);
    void SetPendingText(const char* text);

    CRunEditors& m_editors;
    const ToolChainCalls m_calls;
    const RunHooks m_hooks;

    // Shared with the run thread.
    std::atomic<int> m_state{kRunIdle};
    std::atomic<int> m_workMode{kWorkModeNone};
    std::atomic<bool> m_waiting{false};
    std::atomic<int> m_lastLine{0};
    std::atomic<int> m_lastFile{0};
    std::atomic<int> m_shownFile{0};
    platform::Event m_resume{platform::EventReset::Auto};
    platform::Event m_ack{platform::EventReset::Auto};
    // Lines posted to the interface thread and lines it has shown: a late answer to an earlier line
    // is never taken for the answer to the current one.
    std::atomic<uint64_t> m_linesPosted{0};
    std::atomic<uint64_t> m_linesShown{0};
    platform::Event m_lineShown{platform::EventReset::Auto};
    mutable CThreadLock m_lock;  // the breakpoint list and the two texts
    std::vector<BREAKPOINT_FILE> m_breakpoints;
    int m_runToFile = 0;  // run to cursor: a breakpoint for one stop (line 0: none)
    int m_runToLine = 0;
    std::string m_pendingText;
    std::string m_errorText;
    bool m_errorShown = false;  // the error of m_errorText was put before the user where it arose

    // GUI thread only.
    std::atomic<bool> m_editorMode{false};
    std::atomic<bool> m_dialogOpen{false};
    std::atomic<bool> m_startFromCursor{false};
    int m_startLine = 0;
    bool m_compileFailed = false;  // the last compile failed (with or without an error report)
    int m_timerLine = -1;
    int m_timerFile = -1;
    std::string m_workModeName;
    QTimer m_timer;
};
