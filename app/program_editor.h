// CScintillaMFCWnd: the editor window of one part program in a tab of the editor pane: its path,
// name and extension, the time of its last change, loading and saving with its question, the titles
// with the modified and read-only marks, bookmarks and breakpoints set with the mouse, the edit
// commands and context menu, the line, column and overtype indicators, brace highlighting, and the
// caret's requests for balloon help and help tracking. The text is bytes as read from the file; a
// copy is published after every change for the host's readers on other threads.
#pragma once

#include <QString>
#include <cstdint>
#include <string>
#include <system_error>

#include "app/scintilla_wnd.h"

class CEditorTexts;
class QMenu;

// Command numbers of the edit commands and the editor's own.
namespace edit_cmd {
inline constexpr int kClear = 57632;
inline constexpr int kCopy = 57634;
inline constexpr int kCut = 57635;
inline constexpr int kFind = 57636;
inline constexpr int kPaste = 57637;
inline constexpr int kReplace = 57641;
inline constexpr int kSelectAll = 57642;
inline constexpr int kUndo = 57643;
inline constexpr int kRedo = 57644;
inline constexpr int kOvertype = 32778;
inline constexpr int kGotoLine = 256;
inline constexpr int kRenumber = 253;
inline constexpr int kBreakpoint = 60706;
inline constexpr int kBookmark = 60708;
inline constexpr int kPreviousBookmark = 60709;
inline constexpr int kNextBookmark = 60710;
inline constexpr int kClearBookmarks = 60711;
inline constexpr int kComment = 60714;
inline constexpr int kUncomment = 60715;
inline constexpr int kBalloonHelp = 60716;
}  // namespace edit_cmd

class CScintillaMFCWnd : public CScintillaWnd {
    Q_OBJECT

public:
    static constexpr int kIdleTimerMs = 100;
    static constexpr int kCaretIdleMs = 600;
    // After this long without a key, a click or a change the caret stops blinking and the idle
    // timer stops, so an untouched editor wakes nobody; the next key or click starts both again.
    static constexpr int kQuietAfterMs = 10000;
    static constexpr int kMenuMinX = 17;  // presses left of it are in the symbol margin: no menu
    static constexpr const char* kLineColumnFormat = " %05d : %d";

    // texts: where the editor publishes its text (may be null).
    explicit CScintillaMFCWnd(CEditorTexts* texts, QWidget* parent = nullptr);
    ~CScintillaMFCWnd() override;

    // ---- file and titles ----
    // Loads the program (empty path: an empty untitled program); false when the file cannot be read,
    // told to the user with the file's name and the cause, and the editor is left as it was.
    bool OpenFile(const std::string& path);
    // Saves under newPath (empty: under its own path), with a backup copy "<file>.bak" of the file it
    // replaces when createBackup is set; the file is written whole or left as it was
    // (platform::ReplaceFileContents). True when saved; a save that fails is told to the user with
    // the file's name and the cause, and so is a backup that cannot be made (the save goes on).
    bool Save(const std::string& newPath, bool createBackup);
    // Replaces the text with a kept copy's as one change the user can undo, unsaved; the editor
    // carries the copy's path until it is saved (keptCopySaved), loaded anew, or undone back to the
    // text last saved.
    void TakeKeptText(const std::string& bytes, const std::string& copy);
    const std::string& CarriedCopy() const { return m_keptCopy; }
    // Writes the program to its path and scans it for user parameters.
    virtual bool SaveAndRescan();
    // Asks to save a modified program: true when it may be given up (saved, or not to be saved).
    virtual bool AskSave();
    // Scans the text for user parameters (the run control's markers); the base keeps nothing.
    virtual void ScanUserParams(const std::string&) {}

    const std::string& GetPath() const { return m_path; }
    const std::string& GetFileName() const { return m_fileName; }
    const std::string& GetExtension() const { return m_extension; }
    std::string GetFolder() const;
    // The same file: both paths in their normalised form (case kept) are equal.
    bool IsSameFile(const std::string& path) const;
    QString GetLongTitle() const;
    QString GetShortTitle() const;
    // Whether the modified state changed since the last call.
    bool ModifiedStateChanged();
    std::string GetTextBytes() const { return const_cast<CScintillaMFCWnd*>(this)->GetText(); }
    int GetLineCount() const;
    int64_t ChangeTime() const { return m_changeTime; }
    bool IsModifiedText() const;
    bool IsReadOnlyText() const;

    // ---- services ----
    void FocusEditor();
    void ReplaceCaretLine(const QString& text);
    void InsertAtCaretLine(const QString& text);
    void ShowToolTip(const QString& text);
    void SetHelpTracking(bool on);
    // The caret line's help is asked for again at the next caret idle, though the caret has not
    // moved: the help pane was just shown and may show another page.
    void RequestHelpAnew();
    bool HelpTracking() const { return m_helpTracking; }
    bool BalloonHelp() const { return m_balloonHelp; }
    void SetFontName(const QString& face);
    void SetFontSize(int points);
    // An edit command (the frame hands on what it does not handle); false when not the editor's.
    bool OnCommand(int id);
    // Whether the command is enabled now.
    bool IsCommandEnabled(int id);
    // Builds the context menu (for a test or a right press).
    QMenu* CreateContextMenu();
    // Shows line, column and overtype in the status bar again (an editor that became active).
    void RefreshStatusPanes();
    // Time passing for the caret's idle count (the 100 ms timer calls it).
    void OnIdleTick();
    // True while the idle timer runs (until kQuietAfterMs after the last key, click or change).
    bool IdleTimerRunning() const { return m_timerId != 0; }
    // A key, a click or a change: the idle count starts from 0, the timer and the caret's blink again.
    void RestartIdleCount();

signals:
    void titleChanged();
    // Saved with the text of the kept copy it carried (its path).
    void keptCopySaved(const QString& copy);
    // A command of the context menu that the frame handles (find, replace, go to line ...).
    void frameCommand(int id);

protected:
    bool event(QEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    QString WithMarks(const std::string& name) const;
    void SetPath(const std::string& path);
    // Puts the bytes target holds on disk whole under "<target>.bak", in place of whatever stands
    // under that name (a link is replaced, never written through): a failed write leaves the old
    // backup as it was. A backup that cannot be made is told.
    static void WriteBackup(const std::string& target);
    // The line end of the line (counting from 0), else of the line before it, else "\n".
    std::string LineEndNear(int line);
    // Tells the user that the program file at path could not be read or written (pattern: its
    // "%s" for the path, then one for the cause).
    static void TellFileError(const char* pattern, const std::string& path, const std::error_code& error);
    void OnModified();
    void OnUpdateUi();
    void OnMarginClicked(long position, int margin, int button);
    void OnRightPressed(const QPoint& point);
    void OnDwellStart(int position);
    void OnCaretIdle();
    void RequestToolTip(long position);
    void CancelToolTip();
    void UpdateStatusPanes();
    void Publish();

    CEditorTexts* m_texts;
    std::string m_path;
    std::string m_extension;  // with its dot, upper-cased
    std::string m_fileName;   // name and extension
    int64_t m_changeTime = 0;
    bool m_keptModified = false;
    std::string m_keptCopy;  // the kept copy whose text the editor holds unsaved
    bool m_loading = false;
    long m_toolTipPos = -1;
    bool m_helpTracking = false;
    bool m_balloonHelp = false;
    int m_shownOvertype = 1;
    int m_shownLine = -1;
    int m_shownColumn = -1;
    bool m_suppressDwell = false;
    int m_idleMs = 0;
    int m_lastHelpLine = -1;
    int m_timerId = 0;
    int m_stoppedCaretPeriod = 0;  // the blink period to restore; 0 while the caret blinks
};
