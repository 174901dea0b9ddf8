// CMainFrame: the one main window. It holds the panels' MDI area, the editor pane docked at the
// bottom, the floating output and help panes, the mode toolbar and the status bar with its
// progress; it shows status texts and progress sent from any thread, places the panes, keeps the
// operating mode the ribbon shows, applies the application look and hands numbered commands on.
// It also is the worker thread that answers tool-tip and help requests.
#pragma once

#include <QMainWindow>
#include <QPointer>
#include <QRect>
#include <QString>
#include <array>
#include <atomic>
#include <memory>
#include <string>

#include "app/help_worker.h"

class CZelvoApp;
class CCommandRegistry;
class CFileCommands;
class CPrintCommands;
class CPaneRunEditors;
class CRibbon;
class CRunControl;
struct CommandContext;
class CEditorPane;
class CFindDlg;
class CReplaceDlg;
class COutputBar;
class CHTMLBar;
class QDockWidget;
class QLabel;
class QMdiArea;
class QProgressBar;
class QToolBar;

// Command numbers the frame itself knows.
namespace frame_cmd {
inline constexpr int kArrange = 254;
inline constexpr int kToggleOutput = 32956;
inline constexpr int kToggleHelp = 32982;
inline constexpr int kFind = 57636;
inline constexpr int kReplace = 57641;
inline constexpr int kLookFirst = 210;
inline constexpr int kLookLast = 218;
inline constexpr int kDefaultLook = 215;
}  // namespace frame_cmd

// Operating modes the ribbon shows.
namespace frame_mode {
inline constexpr int kSimulation = 1;
inline constexpr int kContinuous = 2;
inline constexpr int kBlock = 3;
inline constexpr int kManual = 4;
}  // namespace frame_mode

class CMainFrame : public QMainWindow {
    Q_OBJECT

public:
    static constexpr int kTimerPeriodMs = 200;
    static constexpr int kStatusPanes = 4;  // message, 60704, overtype, progress
    static constexpr int kSidePanePercent = 45;  // of the editor's row, for the output and help panes

    explicit CMainFrame(CZelvoApp& app);
    ~CMainFrame() override;

    // Builds bars and panes, starts the worker thread and the timer; false when a part failed.
    bool Create();
    // The second half of the start-up, queued by the application once the frame is shown.
    void OnPostInit();

    // ---- any thread ----
    // Status-bar pane text (0 the message pane); from another thread it waits until shown.
    void OutputMessage(int pane, const QString& text);
    // Progress of the status bar in percent (the caller clamps to 0..100); as OutputMessage.
    void SetProgress(int percent);
    // Output pane lines and parameter values (posted).
    void OutputTrace(int flags, const QString& text);
    // A warning of the program (of its compile or of its run): the output pane comes forward as for
    // an error, and the run's end says that it had warnings.
    void OutputWarning(int flags, const QString& text);
    // The warnings since the last run's output was cleared, until its end has said them.
    int RunWarnings() const { return m_runWarnings.load(); }
    void SetParameterValues(const double* values, int count);
    // Empties the run's histories: at once on the user-interface thread, posted from any other.
    void ClearRunOutput();
    // The worker thread's requests.
    void RequestToolTip(const std::string& word, int value, const std::string& extension);
    void RequestHelp(int fileIndex, std::string text, int line, int position, const std::string& extension);
    // Queues a numbered command on the user-interface thread.
    void PostCommand(int id);
    // Runs a numbered command on the user-interface thread and returns when it has run.
    void SendCommand(int id);
    bool IsClosing() const { return m_closing.load(); }
    bool IsReady() const { return m_ready.load(); }
    int FrameMode() const { return m_frameMode.load(); }

    // ---- user-interface thread ----
    // The command dispatch: true when the command was handled.
    bool OnCommand(int id);
    bool QuerySaveAll();
    void SetFrameMode(int mode, bool force);
    void SetEditorPaneSize(int size);
    // The client area below the bars, in the frame's client coordinates.
    QRect GetWorkArea() const;
    QRect ScreenToMdiClient(const QRect& screen) const;
    void ShowHelpMainPage();
    void ShowHelpFunctionPage();
    void ShowHelpMFunctionPage();
    void ApplyLook(int look);
    void PlaceOutputPane();
    void ShowHelpPane();
    void Arrange();
    void ComputeDialogPositions();
    // The find (57636) or replace (57641) command: opens that dialog over the active editor and
    // closes the other; without an editor, or in manual mode, the dialog of that kind goes.
    void OpenFindReplace(int command);
    // The program of the path (open already, or found on the search path) at the 1-based line.
    void GoToLocation(const QString& path, int line);
    // A search found nothing: the status bar's message pane says so, until a search finds.
    void ShowNotFound(const QString& text);
    void ClearNotFound();
    CFindDlg* FindDialog() const;
    CReplaceDlg* ReplaceDialog() const;

    CEditorPane* EditorPane() const { return m_editorPane; }
    COutputBar* OutputBar() const { return m_outputBar; }
    CHTMLBar* HelpBar() const { return m_helpBar; }
    QMdiArea* MdiArea() const { return m_mdiArea; }
    QToolBar* ModeToolBar() const { return m_modeToolBar; }
    QString StatusText(int pane) const;
    int Progress() const;
    // The worker thread that finds tool tips and help pages.
    CFrameWorker* Worker() const { return m_worker.get(); }
    // The run side of the editor pane, the command registry with its ribbon, the file commands.
    CRunControl* RunControl() const { return m_runControl.get(); }
    // Stops a running program as the stop command does.
    void StopRun();
    CCommandRegistry* Commands() const { return m_commands.get(); }
    CRibbon* Ribbon() const { return m_ribbon; }
    CFileCommands* FileCommands() const { return m_fileCommands.get(); }
    // What the command states depend on, now.
    CommandContext GatherCommandContext();
    // Confirms a function text in the exec dialog and runs it as edited.
    void ExecuteText(const QString& text);

signals:
    // The frame accepted its close: the program ends.
    void frameClosed();
    // A numbered command reaches the dispatch (on the user-interface thread).
    void commandReceived(int id);

protected:
    // Ctrl+Tab and the keypad's plus and minus for the frame's windows (installed on the application).
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    void OnTimer();
    void OnActivateApp(bool active);
    void SetStatusText(int pane, const QString& text);
    void SetStatusProgress(int percent);
    void CreateStatusBar();
    void CreatePanes();
    void CreateModeToolBar();
    // Docks the output or help pane right of the editor pane (with the other one as a tab).
    void DockBesideEditor(QDockWidget* pane);
    void AfterMoveOrSize();
    // Stops the worker: the help run is broken first, so a late answer never reaches a pane.
    void StopWorker();
    void CreateWorker();
    void OnToolTipReady();
    void InstallFrameKeys();
    bool IsFrameWidget(QObject* object) const;
    void CreateRunControl();
    void CreateCommandSurface();
    void RegisterCommands();
    void ModeCommand(int command);
    void OnRunEnded(const std::string& error);
    // A run command that cannot run now: an unattended run ends with an error.
    void RefusedRun(int command);

    CZelvoApp& m_app;
    QMdiArea* m_mdiArea = nullptr;
    QToolBar* m_modeToolBar = nullptr;
    CEditorPane* m_editorPane = nullptr;
    COutputBar* m_outputBar = nullptr;
    CHTMLBar* m_helpBar = nullptr;
    std::array<QLabel*, 3> m_statusLabels{};
    QProgressBar* m_progress = nullptr;
    int m_timerId = 0;
    bool m_placeHelp = true;
    bool m_firstHelp = true;
    std::atomic<bool> m_ready{false};
    std::atomic<bool> m_closing{false};
    std::atomic<int> m_runWarnings{0};  // counted from the start of a compile to the run's end
    std::atomic<int> m_frameMode{frame_mode::kContinuous};
    bool m_appActive = true;
    int m_helpCountdown = 0;
    QString m_filePath;
    QString m_notFoundShown;  // the message pane's not-found text while it shows one

    std::unique_ptr<CFrameWorker> m_worker;
    std::unique_ptr<CPaneRunEditors> m_runEditors;
    std::unique_ptr<CRunControl> m_runControl;
    std::unique_ptr<CCommandRegistry> m_commands;
    std::unique_ptr<CFileCommands> m_fileCommands;
    std::unique_ptr<CPrintCommands> m_printCommands;
    CRibbon* m_ribbon = nullptr;
    QPointer<CFindDlg> m_findDlg;
    QPointer<CReplaceDlg> m_replaceDlg;
    std::atomic<bool> m_helpVisible{false};  // the help pane's visibility, read by the worker thread
};
