// CEditorPane: the dockable pane of the main frame with one program editor per tab. It opens,
// saves and closes programs with their questions, keeps the list of open programs in the user's
// settings from one run to the next and finds editors by path. It also carries the run state and
// work mode that the run control and the host services read. It watches the open programs' files
// and offers to reload a program that another program changed on disk.
#pragma once

#include <QDockWidget>
#include <QString>
#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "app/file_watcher.h"
#include "include/CVirtualScriptApp.h"

class CRunControl;
class CScintillaMFCWnd;
class CEditorTexts;
class QSettings;
class QTabWidget;

class CEditorPane : public QDockWidget, public CFileChangeEvent {
    Q_OBJECT

public:
    // Run states the pane and the host services share.
    static constexpr int kRunIdle = 0;
    static constexpr int kRunErrorShown = 9;
    static constexpr int kRunClosing = 10;
    static constexpr int kWorkModeManual = 4;
    // Program lines the pane shows at least in every work mode's layout.
    static constexpr int kMinimumLines = 12;

    CEditorPane(CEditorTexts& texts, QWidget* parent = nullptr);
    ~CEditorPane() override;

    // ---- programs ----
    // Opens a program in a new tab or activates the tab that holds it (empty path: a new untitled
    // program); always true.
    bool OpenFile(const std::string& path);
    // Saves the active program (newPath empty: under its own name); false when nothing was saved.
    bool SaveActiveFile(const std::string& newPath, bool createBackup);
    // Closes the active program after its save question.
    bool CloseActiveFile();
    // Saves the modified programs, asking once first when ask is set, and the changed settings of
    // every program unless the user cancelled; false when cancelled or something was not saved.
    bool AskSaveAll(bool ask);
    virtual bool AskSaveAllModified() { return AskSaveAll(true); }
    bool CanCloseActive() const;
    // Whether the settings of the program at path are changed and not saved; saving them when they
    // are (true when saved or nothing was to save, or when no tool chain keeps settings).
    static bool SettingsUnsaved(const std::string& path);
    static bool SaveChangedSettings(const std::string& path);
    // Whether saves of all programs keep a backup copy (the application's setting).
    void SetCreateBackup(bool on) { m_createBackup = on; }
    // The open programs and the active tab into the settings store (section "Editor"), the
    // programs' changed settings into their settings files, then every tab is closed; the frame
    // calls it when it closes.
    void StoreOpenFiles(QSettings& settings);
    // Reopens the programs the settings store names (permanent files first, then the list); the
    // command-line file is opened last, else the stored active tab is activated.
    void RestoreOpenFiles(QSettings& settings, const std::string& commandLineFile,
                          const std::function<std::string(const std::string&)>& search);
    // Idle work: titles of a changed modified state, the tool chain told of a program brought to the
    // front during a run, whether programs have unsaved changes told anew, then one question per
    // program changed on disk since the last questions, reloading it on Yes.
    void OnIdleUpdate();
    // The run's save of the modified programs: the watcher pauses, and on resuming it takes the
    // programs' new times as its own, so that the run's saves are not reported as outside changes.
    void PauseFileWatcher(bool pause);
    // Whether programs changed on disk wait for their questions.
    bool HasChangesToAsk();
    // The watcher's report (watcher thread).
    void OnFileChanged(int kind, std::string path) override;

    // The editor's tab label and, for the active one, the pane's caption follow its marks (modified,
    // read-only) again.
    void RefreshTitles(CScintillaMFCWnd* editor);

    // ---- lookups ----
    CScintillaMFCWnd* GetActiveEditor() const;
    bool HasActiveEditor() const { return GetActiveEditor() != nullptr; }
    std::string GetActivePath() const;
    CScintillaMFCWnd* FindEditor(const std::string& path) const;
    CScintillaMFCWnd* Editor(int index) const;
    int TabCount() const;
    int ActiveTab() const;
    void ActivateTab(int index);
    void CycleTab(int delta);
    QString TabLabel(int index) const;
    // The extension of the active program upper-cased with its dot, else the tool chain's default.
    std::string GetWorkModeName() const;

    // The pane's height that shows the lines of program text in the active editor (in the editors'
    // font without one): the pane's caption and tab bar, the editor's frame and a horizontal bar.
    int HeightForLines(int lines) const;

    // ---- fonts ----
    QString GetFontName() const;
    int GetFontSize() const;
    void SetFontNameAll(const QString& face);
    void SetFontSizeAll(int size);
    // The help pane's line services on the active editor (nothing without one).
    void ReplaceCaretLine(const QString& text);
    void InsertAtCaretLine(const QString& text);

    // ---- run state shared with the run control (any thread) ----
    // With a run control the pane's run state and work mode are the run control's.
    int RunState() const;
    void SetRunState(int state);
    int WorkMode() const;
    void SetWorkMode(int mode);
    // The run control that answers the run thread's reports (made by the frame; may be null).
    void SetRunControl(CRunControl* control) { m_runControl = control; }
    CRunControl* RunControl() const { return m_runControl; }
    bool IsRunning() const;
    void SetHelpTracking(bool on);

    // ---- reports of the run thread (any thread) ----
    virtual int ReportState(int line, int fileIndex, const char* text, int noBreakpoint, int stopHere,
                            const double* params, int paramCount);
    virtual void ReportBlock(int line, int fileIndex, const char* text);
    virtual bool IsBreakpoint(int line, int fileIndex);
    virtual void ReportError(int line, int fileIndex, const char* text);
    virtual void EndOfRun();

signals:
    // The active editor changed (also to none).
    void activeEditorChanged(CScintillaMFCWnd* previous, CScintillaMFCWnd* now);
    // A command of an editor's context menu for the frame (find, replace, go to line ...).
    void frameCommand(int id);
    // Whether any program has changes not saved (its text or its settings), each time that changes.
    void unsavedChangesChanged(bool unsaved);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void UpdateTitle();
    void UpdateTabLabel(CScintillaMFCWnd* editor);
    void TellUnsavedChanges();
    // SaveChangedSettings of every open program; true when none failed.
    bool SaveAllChangedSettings();
    void RemoveTab(int index, bool activateNeighbour);
    void OnTabChanged(int index);
    void TellToolChainOfActive(bool always);

    CEditorTexts& m_texts;
    QTabWidget* m_tabs = nullptr;
    CScintillaMFCWnd* m_lastActive = nullptr;
    CScintillaMFCWnd* m_toldActive = nullptr;  // the program the tool chain last took as the active one
    std::atomic<int> m_runState{kRunIdle};
    std::atomic<int> m_workMode{0};
    std::atomic<bool> m_helpTracking{false};
    CRunControl* m_runControl = nullptr;
    bool m_createBackup = true;
    bool m_toldUnsaved = false;  // what unsavedChangesChanged last said
    // Handed over from the watcher thread to the idle work.
    std::mutex m_changeLock;
    std::vector<std::string> m_changedFiles;
    bool m_askPending = false;
    bool m_asking = false;  // the questions are up (their dialogs run the event loop)
};
