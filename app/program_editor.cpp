// The program editor window: file, titles and save question, mouse marks, edit commands and the
// context menu, status indicators, and the caret's help requests.
#include "app/program_editor.h"

#include <QAction>
#include <QKeyEvent>
#include <QMenu>
#include <QTimerEvent>
#include <chrono>
#include <filesystem>
#include <system_error>
#include <utility>

#include "app/editor_pane.h"
#include "app/editor_texts.h"
#include "app/find_dialogs.h"
#include "app/main_frame.h"
#include "app/ribbon.h"
#include "app/text_operations.h"
#include "app/zelvo_app.h"
#include "platform/file_read.h"
#include "platform/file_write.h"
#include "platform/prompt.h"
#include "platform/text.h"
#include "toolchain/message_format.h"

namespace fs = std::filesystem;

namespace {

// Loads and saves a program's text, publishes snapshots of it to a shared store, and turns
// Scintilla's notifications into marks, help requests and status texts. The constructor connects
// the notifications; an edit reaches OnModified, which publishes the text and restarts an idle
// count. When the count reaches the caret pause, OnCaretIdle asks the application for help on the
// caret's line; after a longer quiet time the timer stops until RestartIdleCount starts it again.
// m_loading keeps a load from counting as an edit, and m_lastHelpLine holds back repeated requests
// for one line.
int64_t NowSeconds()
{
    using namespace std::chrono;
    return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

constexpr const char* kAskSaveText = "Soubor %s byl modifikován. Uložit ?";
// A program that cannot be read or written: its path and the cause.
constexpr const char* kOpenFailedText = "Soubor %s nelze otevřít: %s";
constexpr const char* kSaveFailedText = "Soubor %s nelze uložit: %s";
constexpr const char* kBackupFailedText = "Záložní soubor %s nelze vytvořit: %s";
constexpr const char* kOvertypeText = " OVR";
constexpr const char* kInsertText = " INS";
// Beyond this line OnCaretIdle also checks the length of the text before it asks for help.
constexpr int kLexLineLimit = 100000;

// The context menu: label, command (0: separator); a submenu starts with a label and command -1
// and ends with command -2.
struct MenuItem {
    // Null in separators and at the end of a submenu; otherwise UTF-8, with the shortcut shown
    // after the tab.
    const char* label;
    int command;
};
// Read in order by CreateContextMenu: without its -2 entry a submenu would swallow the items that
// follow it.
constexpr MenuItem kContextMenu[] = {
    {"&Zpět\tCtrl+Z", edit_cmd::kUndo},
    {"Znov&u\tCtrl+Y", edit_cmd::kRedo},
    {nullptr, 0},
    {"&Vyjmout\tCtrl+X", edit_cmd::kCut},
    {"&Kopírovat\tCtrl+C", edit_cmd::kCopy},
    {"V&ložit\tCtrl+V", edit_cmd::kPaste},
    {nullptr, 0},
    {"Vybr&at vše\tCtrl+A", edit_cmd::kSelectAll},
    {nullptr, 0},
    {"&Najít...\tCtrl+F", edit_cmd::kFind},
    {"Na&hradit...\tCtrl+H", edit_cmd::kReplace},
    {"&Přejít na...", edit_cmd::kGotoLine},
    {"Př&ečíslovat...", edit_cmd::kRenumber},
    {nullptr, 0},
    {"Ko&mentář", edit_cmd::kComment},
    {"Odstran&it komentář", edit_cmd::kUncomment},
    {nullptr, 0},
    {"Zál&ožky", -1},
    {"Na&stavit\tCtrl+F2", edit_cmd::kBookmark},
    {"&Další\tF2", edit_cmd::kNextBookmark},
    {"Před&chozí\tShift+F2", edit_cmd::kPreviousBookmark},
    {nullptr, 0},
    {"Odstrani&t vše\tCtrl+Shift+F2", edit_cmd::kClearBookmarks},
    {nullptr, -2},
};

}  // namespace

// texts may be null; the editor then works without publishing its text.
CScintillaMFCWnd::CScintillaMFCWnd(CEditorTexts* texts, QWidget* parent) : CScintillaWnd(parent), m_texts(texts)
{
    connect(this, &QsciScintillaBase::SCN_UPDATEUI, this, [this](int) { OnUpdateUi(); });
    connect(this, &QsciScintillaBase::SCN_MODIFIED, this,
            [this](int, int type, const char*, int, int, int, int, int, int, int) {
                // SCN_MODIFIED also reports styling and marker changes. Without this test,
                // colouring the text would publish it again and restart the idle count.
                if (type & (SC_MOD_INSERTTEXT | SC_MOD_DELETETEXT))
                    OnModified();
            });
    connect(this, &QsciScintillaBase::SCN_DWELLSTART, this, [this](int position, int, int) { OnDwellStart(position); });
    connect(this, &QsciScintillaBase::SCN_DWELLEND, this, [this](int, int, int) {
        SendScintilla(SCI_CALLTIPCANCEL);
        // A tip text that arrives after this finds -1 in ShowToolTip and is dropped.
        m_toolTipPos = -1;
    });
    connect(this, &QsciScintillaBase::SCN_SAVEPOINTREACHED, this, [this] {
        // Undone back to the text last saved: a kept copy's text the editor took is gone from it,
        // so no later save stands for that copy (it stays, and is offered again at the next start).
        m_keptCopy.clear();
        emit titleChanged();
    });
    connect(this, &QsciScintillaBase::SCN_SAVEPOINTLEFT, this, [this] { emit titleChanged(); });
    connect(this, &CScintillaWnd::marginClicked, this,
            [this](long position, int margin, int button, Qt::KeyboardModifiers) {
                OnMarginClicked(position, margin, button);
            });
    connect(this, &CScintillaWnd::rightPressed, this, &CScintillaMFCWnd::OnRightPressed);
    m_timerId = startTimer(kIdleTimerMs);
    // The program's accelerators win over the control's own keys (Ctrl+L must not cut a line).
    ReleaseKeys(AcceleratorKeyCodes());
}

CScintillaMFCWnd::~CScintillaMFCWnd()
{
    // The id is 0 while the quiet editor has its timer stopped.
    if (m_timerId)
        killTimer(m_timerId);
    if (m_texts && !m_path.empty())
        m_texts->Remove(m_path);
}

// ---- file and titles ----

bool CScintillaMFCWnd::OpenFile(const std::string& path)
{
    // An empty path only clears the text; the path, the flags and the published snapshot stay as
    // they are.
    if (path.empty()) {
        m_loading = true;
        SelectAll();
        Clear();
        m_loading = false;
        return true;
    }
    std::string bytes;
    std::error_code error;
    // Keeps OnModified from publishing the new text under the old path, which still stands until
    // SetPath below.
    m_loading = true;
    const bool loaded = LoadFile(path, &bytes, &error);
    m_loading = false;
    if (!loaded) {
        TellFileError(kOpenFailedText, path, error);
        return false;
    }
    // Removed while m_path still holds the old key. For the same file this is not needed, as
    // Publish below writes under that key again.
    if (m_texts && !m_path.empty() && !IsSameFile(path))
        m_texts->Remove(m_path);
    SetPath(path);
    ScanUserParams(bytes);
    m_keptModified = false;
    m_keptCopy.clear();
    // Set before Publish, which puts it into the snapshot.
    m_changeTime = NowSeconds();
    Publish();
    emit titleChanged();
    return true;
}

bool CScintillaMFCWnd::Save(const std::string& newPath, bool createBackup)
{
    const std::string target = newPath.empty() ? m_path : newPath;
    if (target.empty())
        return false;
    // The backup is read from the file on disk, so it must come before the replacement. If it
    // fails, the user is told and the save still goes on.
    if (createBackup)
        WriteBackup(target);
    const std::string bytes = GetText();
    // On failure the method ends before the path, the save point and the kept copy are touched, so
    // a modified text still counts as modified.
    if (const std::error_code failure = platform::ReplaceFileContents(target, bytes)) {
        TellFileError(kSaveFailedText, target, failure);
        return false;
    }
    // Saving under another name moves the snapshot: the old key goes first, then the text is
    // published under the new one.
    if (target != m_path) {
        if (m_texts && !m_path.empty())
            m_texts->Remove(m_path);
        SetPath(target);
        Publish();
    }
    // Taken before the save point is set, which forgets it.
    const std::string savedCopy = std::exchange(m_keptCopy, std::string());
    SendScintilla(SCI_SETSAVEPOINT);
    m_keptModified = false;
    ScanUserParams(bytes);
    emit titleChanged();
    // Sent last, when the text taken from the copy is already in the program's own file.
    if (!savedCopy.empty())
        emit keptCopySaved(QString::fromStdString(savedCopy));
    return true;
}

void CScintillaMFCWnd::WriteBackup(const std::string& target)
{
    std::error_code error;
    const fs::file_status status = fs::status(target, error);
    if (!fs::is_regular_file(status))
        return;  // nothing saved there yet
    const std::string backup = target + ".bak";
    std::string bytes;
    error = platform::ReadFileBounded(target, platform::kMaxDataFileBytes, bytes);
    if (!error)
        // Put in place of whatever stands under its name, never written through a link, and readable
        // by no one who may not read the program.
        error = platform::ReplaceNameWith(backup, bytes, status.permissions() & fs::perms::all, target);
    // Holds the failure of the read or, when that went well, of the write, so one message serves
    // both.
    if (error)
        TellFileError(kBackupFailedText, backup, error);
}

void CScintillaMFCWnd::TakeKeptText(const std::string& bytes, const std::string& copy)
{
    // Grouped into one undo action, so a single Undo brings back the text that stood before the
    // copy was taken.
    SendScintilla(SCI_BEGINUNDOACTION);
    SetText(bytes);
    SendScintilla(SCI_ENDUNDOACTION);
    // Remembered until the next successful save, which announces it through keptCopySaved, or
    // until the text is back at its save point.
    m_keptCopy = copy;
    emit titleChanged();
}

// The rescan is part of Save, which scans the user parameters after writing.
bool CScintillaMFCWnd::SaveAndRescan()
{
    return Save(std::string(), false);
}

// True means the program may be given up: nothing to save, saved, or declined. Cancel and a failed
// save give false.
bool CScintillaMFCWnd::AskSave()
{
    if (!m_keptModified && !IsModifiedText())
        return true;
    const std::string text = host_text::Format(kAskSaveText, m_path.c_str());
    const int answer = platform::Prompt(
        text, std::string_view(), platform::box::YesNoCancel | platform::box::IconQuestion | platform::box::TopMost,
        platform::answer::Yes);
    if (answer == platform::answer::Yes)
        return SaveAndRescan();  // a failed save never lets the program be given up
    if (answer == platform::answer::No) {
        // Only the kept flag is dropped; Scintilla still holds the text as modified, so another
        // call asks again.
        m_keptModified = false;
        return true;
    }
    return false;
}

// The pattern needs two %s, the path first and then the cause.
void CScintillaMFCWnd::TellFileError(const char* pattern, const std::string& path, const std::error_code& error)
{
    const std::string text = host_text::Format(pattern, path.c_str(), error.message().c_str());
    platform::Prompt(text, std::string_view(), platform::box::Ok | platform::box::IconStop | platform::box::TopMost,
                     platform::answer::Ok);
}

void CScintillaMFCWnd::SetPath(const std::string& path)
{
    m_path = path;
    const fs::path file(path);
    m_fileName = file.filename().string();
    // Keeps the dot: "/nc/Part.mpf" gives the name "Part.mpf" and the extension ".MPF" once the
    // loop below has run.
    m_extension = file.extension().string();
    for (char& c : m_extension)
        c = platform::AsciiUpper(c);
}

std::string CScintillaMFCWnd::GetFolder() const
{
    // Has no separator at the end: "/nc/part.mpf" gives "/nc".
    return fs::path(m_path).parent_path().string();
}

bool CScintillaMFCWnd::IsSameFile(const std::string& path) const
{
    // Two empty paths do not count as the same file, so an editor without a path matches nothing.
    return !path.empty() && !m_path.empty() && CEditorTexts::Key(path) == CEditorTexts::Key(m_path);
}

QString CScintillaMFCWnd::WithMarks(const std::string& name) const
{
    QString title = QString::fromStdString(name);
    // The marks add up in this order: a modified, read-only "part.mpf" shows as "part.mpf * <R>".
    if (IsModifiedText())
        title += QStringLiteral(" *");
    if (IsReadOnlyText())
        title += QStringLiteral(" <R>");
    return title;
}

QString CScintillaMFCWnd::GetLongTitle() const
{
    return WithMarks(m_path);
}

QString CScintillaMFCWnd::GetShortTitle() const
{
    return WithMarks(m_fileName);
}

// Asking also stores the state, so a change is reported once and the next call gives false until
// the state flips again.
bool CScintillaMFCWnd::ModifiedStateChanged()
{
    const bool modified = IsModifiedText();
    const bool changed = modified != m_keptModified;
    m_keptModified = modified;
    return changed;
}

int CScintillaMFCWnd::GetLineCount() const
{
    return int(const_cast<CScintillaMFCWnd*>(this)->SendEditor(SCI_GETLINECOUNT));
}

bool CScintillaMFCWnd::IsModifiedText() const
{
    return SendScintilla(SCI_GETMODIFY) != 0;
}

bool CScintillaMFCWnd::IsReadOnlyText() const
{
    return SendScintilla(SCI_GETREADONLY) != 0;
}

void CScintillaMFCWnd::Publish()
{
    if (!m_texts || m_path.empty())
        return;
    // Copies the whole text. The time counts whole seconds, so two edits within one second carry
    // the same value.
    m_texts->Publish(m_path, CEditorTexts::Snapshot{GetText(), GetLineCount(), uint64_t(m_changeTime)});
}

// ---- notifications ----

void CScintillaMFCWnd::OnModified()
{
    if (m_loading)
        return;
    RestartIdleCount();
    // An edited line may need other help, so it is asked for again even if the caret has not left
    // it.
    m_lastHelpLine = -1;
    m_changeTime = NowSeconds();
    Publish();
}

void CScintillaMFCWnd::OnUpdateUi()
{
    HighlightBraces();
    // SCN_UPDATEUI also comes for caret moves, so the pause is counted from the last move as well
    // as from the last edit.
    RestartIdleCount();
    UpdateStatusPanes();
}

void CScintillaMFCWnd::OnMarginClicked(long position, int margin, int button)
{
    if (margin != 1)
        return;
    // Scintilla's line is 0-based, while the bookmark and breakpoint methods take 1-based lines.
    const int line1 = int(SendScintilla(SCI_LINEFROMPOSITION, static_cast<unsigned long>(position))) + 1;
    if (button == kButtonLeft) {
        if (HasBookmark(line1))
            DeleteBookmark(line1);
        else
            AddBookmark(line1);
    } else if (button == kButtonRight) {
        if (HasBreakpoint(line1))
            DeleteBreakpoint(line1);
        else
            AddBreakpoint(line1);
    }
}

void CScintillaMFCWnd::OnRightPressed(const QPoint& point)
{
    if (point.x() < kMenuMinX)
        return;  // the symbol margin and its border show no menu
    SendScintilla(SCI_CALLTIPCANCEL);
    m_idleMs = 1200;  // quiet until the caret or the text changes
    m_toolTipPos = -1;
    // Makes OnDwellStart skip one dwell, such as the one that begins where the mouse rests when
    // the menu closes.
    m_suppressDwell = true;
    // The editor is the menu's parent too; deleting the menu here keeps used ones from piling up
    // until the editor goes.
    std::unique_ptr<QMenu> menu(CreateContextMenu());
    menu->exec(mapToGlobal(point));
    m_toolTipPos = -1;
}

QMenu* CScintillaMFCWnd::CreateContextMenu()
{
    auto* menu = new QMenu(this);
    QMenu* current = menu;
    for (const MenuItem& item : kContextMenu) {
        if (item.command == -1) {
            // Items that follow go into this submenu until the -2 entry sets current back to the
            // main menu.
            current = menu->addMenu(QString::fromUtf8(item.label));
            continue;
        }
        if (item.command == -2) {
            current = menu;
            continue;
        }
        if (item.command == 0) {
            current->addSeparator();
            continue;
        }
        QAction* action = current->addAction(QString::fromUtf8(item.label));
        action->setData(item.command);
        // The state is taken once, while the menu is built, which is why each right click builds a
        // new one.
        action->setEnabled(IsCommandEnabled(item.command));
        const int id = item.command;
        connect(action, &QAction::triggered, this, [this, id] {
            // Commands that OnCommand does not know, such as find, replace and renumber, are
            // passed to the frame.
            if (!OnCommand(id))
                emit frameCommand(id);
        });
    }
    return menu;
}

void CScintillaMFCWnd::OnDwellStart(int position)
{
    if (position < 0)
        return;
    if (m_suppressDwell) {
        m_suppressDwell = false;
        return;
    }
    RequestToolTip(position);
}

void CScintillaMFCWnd::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == m_timerId)
        OnIdleTick();
    else
        CScintillaWnd::timerEvent(event);
}

void CScintillaMFCWnd::OnIdleTick()
{
    m_idleMs += kIdleTimerMs;
    // Tested for equality so that it fires once in a quiet period. The count grows in steps of
    // kIdleTimerMs from 0, so kCaretIdleMs must be a multiple of that step.
    if (m_idleMs == kCaretIdleMs)
        OnCaretIdle();
    if (m_idleMs < kQuietAfterMs || !m_timerId)
        return;
    // Quiet from here on: no timer, and a caret that stays shown instead of blinking.
    killTimer(m_timerId);
    // Zero tells RestartIdleCount that it has to start a new timer.
    m_timerId = 0;
    const int period = int(SendScintilla(SCI_GETCARETPERIOD));
    // A period of 0 stops the blinking. The old period is kept for RestartIdleCount; a caret that
    // did not blink before is left alone.
    if (period > 0) {
        m_stoppedCaretPeriod = period;
        SendScintilla(SCI_SETCARETPERIOD, 0UL);
    }
}

void CScintillaMFCWnd::RestartIdleCount()
{
    // A timer already running keeps its beat, so the pause can come out shorter by up to one
    // kIdleTimerMs.
    m_idleMs = 0;
    if (!m_timerId)
        m_timerId = startTimer(kIdleTimerMs);
    if (m_stoppedCaretPeriod > 0) {
        SendScintilla(SCI_SETCARETPERIOD, static_cast<unsigned long>(m_stoppedCaretPeriod));
        m_stoppedCaretPeriod = 0;
    }
}

bool CScintillaMFCWnd::event(QEvent* event)
{
    // Esc is the frame's key (break after block) and never reaches the control, which would close
    // the call tip on it: the tip goes here, and the key still goes on to the frame.
    if (event->type() == QEvent::ShortcutOverride) {
        const auto* key = static_cast<const QKeyEvent*>(event);
        if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier)
            CancelToolTip();
    }
    return CScintillaWnd::event(event);
}

void CScintillaMFCWnd::CancelToolTip()
{
    SendScintilla(SCI_CALLTIPCANCEL);
    m_toolTipPos = -1;
}

void CScintillaMFCWnd::keyPressEvent(QKeyEvent* event)
{
    // Needed besides OnUpdateUi, since a key that neither edits nor moves the caret may bring no
    // update.
    RestartIdleCount();
    CScintillaWnd::keyPressEvent(event);
}

void CScintillaMFCWnd::mousePressEvent(QMouseEvent* event)
{
    RestartIdleCount();
    CScintillaWnd::mousePressEvent(event);
}

void CScintillaMFCWnd::focusInEvent(QFocusEvent* event)
{
    RestartIdleCount();
    CScintillaWnd::focusInEvent(event);
}

// Works in one of two ways. With help tracking on it requests the help page for the text through
// the caret's line; otherwise it asks for a tip, if balloon help is on. Either way an unchanged
// line is not asked for again.
void CScintillaMFCWnd::OnCaretIdle()
{
    const long caret = SendScintilla(SCI_GETCURRENTPOS);
    const int line = int(SendScintilla(SCI_LINEFROMPOSITION, static_cast<unsigned long>(caret)));
    CZelvoApp* app = CZelvoApp::Instance();
    if (m_helpTracking) {
        if (IsReadOnlyText() || !isVisible() || line == m_lastHelpLine)
            return;
        int l = line;
        if (SendScintilla(SCI_LINELENGTH, static_cast<unsigned long>(l)) == 0 && l >= 1)
            --l;
        if (SendScintilla(SCI_LINELENGTH, static_cast<unsigned long>(l)) < 1)
            return;
        // The request carries the text through line l. Past the line limit it is made only if the
        // whole text is shorter than LexLimit().
        if (l > kLexLineLimit && uint64_t(SendScintilla(SCI_GETTEXTLENGTH)) >= LexLimit())
            return;
        if (app)
            app->RequestHtmlHelp(m_path, GetTextThroughLine(l), l + 1, int(caret));
        m_lastHelpLine = l;
        return;
    }
    if (line != m_lastHelpLine) {
        // Remembered with balloon help off as well; switching it on resets this to -1, so the
        // current line still gets its tip.
        m_lastHelpLine = line;
        if (m_balloonHelp)
            RequestToolTip(caret);
    }
}

void CScintillaMFCWnd::RequestToolTip(long position)
{
    if (IsReadOnlyText() || !isVisible() || m_helpTracking)
        return;
    // Kept for ShowToolTip, because the tip text comes back in a separate call.
    m_toolTipPos = position;
    const int line = int(SendScintilla(SCI_LINEFROMPOSITION, static_cast<unsigned long>(position)));
    int offset = int(position);
    const std::string text = GetLineText(line, &offset);
    if (CZelvoApp* app = CZelvoApp::Instance())
        app->RequestToolTip(text, offset);
}

void CScintillaMFCWnd::ShowToolTip(const QString& text)
{
    // The mouse has moved away or the tip was cancelled since the request, so the late answer is
    // not shown.
    if (m_toolTipPos == -1)
        return;
    SendScintilla(SCI_CALLTIPCANCEL);
    // Checked again because a run may have made the text read-only between request and answer.
    if (!IsReadOnlyText())
        SendScintilla(SCI_CALLTIPSHOW, static_cast<uintptr_t>(m_toolTipPos), text.toUtf8().constData());
}

void CScintillaMFCWnd::SetHelpTracking(bool on)
{
    m_helpTracking = on;
    if (on) {
        // The help pane now tells what the balloon told.
        CancelToolTip();
        // A count already past kCaretIdleMs would not reach it again before the next input, so the
        // count starts over and the help pane gets its request.
        RestartIdleCount();
    }
}

void CScintillaMFCWnd::RequestHelpAnew()
{
    // No line is -1, so the next pause asks for help even if the caret has stayed where it was.
    m_lastHelpLine = -1;
    RestartIdleCount();
}

void CScintillaMFCWnd::RefreshStatusPanes()
{
    // No real value is -1, so both panes are written anew, provided this is the active editor.
    m_shownLine = m_shownColumn = m_shownOvertype = -1;
    UpdateStatusPanes();
}

void CScintillaMFCWnd::UpdateStatusPanes()
{
    CZelvoApp* app = CZelvoApp::Instance();
    CMainFrame* frame = app ? app->MainFrame() : nullptr;
    // The active editor's caret, also while a find dialog or go-to has the focus.
    if (!frame || !frame->EditorPane() || frame->EditorPane()->GetActiveEditor() != this)
        return;
    const int line = GetCurrentLine();
    const int column = GetCurrentColumn();
    // Updates come with every caret move and edit, so a pane is written only when its values
    // differ from those shown.
    if (line != m_shownLine || column != m_shownColumn) {
        m_shownLine = line;
        m_shownColumn = column;
        frame->OutputMessage(1, QString::fromStdString(host_text::Format(kLineColumnFormat, line, column)));
    }
    const int overtype = GetOvertype() ? 1 : 0;
    if (overtype != m_shownOvertype) {
        m_shownOvertype = overtype;
        frame->OutputMessage(2, QString::fromLatin1(overtype ? kOvertypeText : kInsertText));
    }
}

// ---- services ----

void CScintillaMFCWnd::FocusEditor()
{
    SendScintilla(SCI_SETFOCUS, 1UL);
    setFocus();
}

std::string CScintillaMFCWnd::LineEndNear(int line)
{
    // The line's own end; a last line without one takes the end of the line before it.
    for (int at = line; at >= 0 && at >= line - 1; --at) {
        const auto l = static_cast<unsigned long>(at);
        const long start = SendScintilla(SCI_POSITIONFROMLINE, l);
        const long textEnd = SendScintilla(SCI_GETLINEENDPOSITION, l);
        // What the line holds beyond its text: "G0\r\n" starting at 10 has its text end at 12 and
        // length 4, so 4 - (12 - 10) = 2.
        const long endLength = SendScintilla(SCI_LINELENGTH, l) - (textEnd - start);
        if (endLength >= 2)
            return "\r\n";
        // A single end character is read from the text itself, so a lone "\r" is kept as well as
        // "\n".
        if (endLength == 1)
            return std::string(1, char(SendScintilla(SCI_GETCHARAT, static_cast<unsigned long>(textEnd))));
    }
    // Reached when neither line has an end, as in a program of one unfinished line.
    return "\n";
}

void CScintillaMFCWnd::ReplaceCaretLine(const QString& text)
{
    const int line = GetCurrentLine() - 1;
    const long start = SendScintilla(SCI_POSITIONFROMLINE, static_cast<unsigned long>(line));
    // The start of the next line, so the old line's end is replaced along with its text.
    long end = SendScintilla(SCI_POSITIONFROMLINE, static_cast<unsigned long>(line + 1));
    if (end < 0)
        end = SendScintilla(SCI_GETLENGTH);
    // The block takes the program's line ends, whichever the help page gave it.
    const std::string bytes = textops::WithLineEnds(text.toStdString(), LineEndNear(line));
    SendScintilla(SCI_SETSELECTIONSTART, static_cast<unsigned long>(start));
    SendScintilla(SCI_SETSELECTIONEND, static_cast<unsigned long>(end));
    ReplaceSelectionBytes(bytes);
    SendScintilla(SCI_GOTOLINE, static_cast<unsigned long>(line + 1));
    // The caret may land on the line last asked about, whose text is now different; -1 lets the
    // next pause ask again.
    m_lastHelpLine = -1;
    RestartIdleCount();
    FocusEditor();
}

void CScintillaMFCWnd::InsertAtCaretLine(const QString& text)
{
    const int line = GetCurrentLine() - 1;
    const long start = SendScintilla(SCI_POSITIONFROMLINE, static_cast<unsigned long>(line));
    const std::string bytes = textops::WithLineEnds(text.toStdString(), LineEndNear(line));
    // Goes in at the start of the caret's line, which moves down behind the new text instead of
    // being replaced.
    SendScintilla(SCI_INSERTTEXT, static_cast<uintptr_t>(start), bytes.c_str());
    SendScintilla(SCI_GOTOLINE, static_cast<unsigned long>(line + 1));
    m_lastHelpLine = -1;
    RestartIdleCount();
    FocusEditor();
}

void CScintillaMFCWnd::SetFontName(const QString& face)
{
    // This editor gets the monospace family nearest to the face, while the shared setting below
    // takes the face as it was asked for.
    ApplyFont(NearestMonospaceFamily(face).toUtf8().constData(), 0);
    SetSharedFont(face, 0);
}

void CScintillaMFCWnd::SetFontSize(int points)
{
    ApplyFont(nullptr, points);
    SetSharedFont(QString(), points);
}

// ---- commands ----

bool CScintillaMFCWnd::IsCommandEnabled(int id)
{
    // Programs are read-only during a run, which turns off the commands tested with this.
    const bool writable = !IsReadOnlyText();
    switch (id) {
    case edit_cmd::kCopy:
        return HasSelection();
    case edit_cmd::kCut:
        return HasSelection() && writable;
    case edit_cmd::kPaste:
        return CanPaste() && writable;
    case edit_cmd::kUndo:
        return CanUndo();
    case edit_cmd::kRedo:
        return CanRedo();
    case edit_cmd::kRenumber:
        return writable;
    case edit_cmd::kComment:
    case edit_cmd::kUncomment:
        return HasSelection() && writable;
    case edit_cmd::kBalloonHelp:
        // RequestToolTip refuses in these same two cases, so the command is offered only where a
        // tip could be asked for.
        return !m_helpTracking && writable;
    default:
        return true;
    }
}

// False means the command is not one of the editor's own, and the caller has to pass it on.
bool CScintillaMFCWnd::OnCommand(int id)
{
    const int line = GetCurrentLine();
    switch (id) {
    case edit_cmd::kCopy:
        Copy();
        return true;
    case edit_cmd::kCut:
        Cut();
        return true;
    case edit_cmd::kPaste:
        Paste();
        return true;
    case edit_cmd::kUndo:
        if (CanUndo())
            Undo();
        return true;
    case edit_cmd::kRedo:
        if (CanRedo())
            Redo();
        return true;
    case edit_cmd::kClear:
        Clear();
        return true;
    case edit_cmd::kSelectAll:
        SelectAll();
        return true;
    case edit_cmd::kOvertype:
        SetOvertype(!GetOvertype());
        // Switching the mode moves no caret and changes no text, so the pane is brought up to date
        // here.
        UpdateStatusPanes();
        return true;
    case edit_cmd::kBookmark:
        if (HasBookmark(line))
            DeleteBookmark(line);
        else
            AddBookmark(line);
        return true;
    case edit_cmd::kNextBookmark:
        NextBookmark();
        return true;
    case edit_cmd::kPreviousBookmark:
        PreviousBookmark();
        return true;
    case edit_cmd::kClearBookmarks:
        ClearBookmarks();
        return true;
    case edit_cmd::kBreakpoint:
        if (HasBreakpoint(line))
            DeleteBreakpoint(line);
        else
            AddBreakpoint(line);
        return true;
    case edit_cmd::kGotoLine:
        GotoLineCommand(*this);
        return true;
    case edit_cmd::kBalloonHelp:
        m_balloonHelp = !m_balloonHelp;
        if (m_balloonHelp) {
            m_lastHelpLine = -1;
            // Called directly, so the tip is requested at once instead of after the idle pause;
            // the -1 above makes the caret's line count as new.
            OnCaretIdle();
        } else {
            SendScintilla(SCI_CALLTIPCANCEL);
        }
        return true;
    default:
        return false;
    }
}
