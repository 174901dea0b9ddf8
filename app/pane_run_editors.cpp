// The run control's view of the editor pane's program editors.
#include "app/pane_run_editors.h"

#include <QFileInfo>
#include <Qsci/qsciscintilla.h>

#include "app/dialogs.h"
#include "app/editor_pane.h"
#include "app/program_editor.h"

namespace {

using Sci = QsciScintillaBase;

// Serves the run control by tab index: calls look the editor up in the pane, and a missing one
// gives the simple queries an empty, false or zero answer. SetRunning makes a program read-only
// and clears old marks, then MarkRunLine moves the current-line mark through it. Two maps keyed by
// editor pointer hold the last marked line and the scanned user parameters. Lines are 0-based
// where a parameter is called line0, and 1-based for breakpoints, the caret and LineText.
std::string FolderOf(const std::string& path)
{
    const QString folder = QFileInfo(QString::fromStdString(path)).absolutePath();
    return folder.isEmpty() ? std::string() : folder.toStdString() + "/";
}

}  // namespace

CPaneRunEditors::CPaneRunEditors(CEditorPane& pane, QWidget* dialogParent) : m_pane(pane), m_dialogParent(dialogParent)
{}

CScintillaMFCWnd* CPaneRunEditors::Editor(int editor) const
{
    return m_pane.Editor(editor);
}

int CPaneRunEditors::EditorCount()
{
    return m_pane.TabCount();
}

int CPaneRunEditors::ActiveEditor()
{
    return m_pane.HasActiveEditor() ? m_pane.ActiveTab() : -1;
}

std::string CPaneRunEditors::Path(int editor)
{
    const CScintillaMFCWnd* e = Editor(editor);
    return e ? e->GetPath() : std::string();
}

std::string CPaneRunEditors::Text(int editor, int* lineCount)
{
    const CScintillaMFCWnd* e = Editor(editor);
    // lineCount may be null when only the text is wanted; when given, it is written in either
    // case.
    if (lineCount)
        *lineCount = e ? e->GetLineCount() : 0;
    return e ? e->GetTextBytes() : std::string();
}

bool CPaneRunEditors::IsModified(int editor)
{
    const CScintillaMFCWnd* e = Editor(editor);
    return e && e->IsModifiedText();
}

bool CPaneRunEditors::Save(int editor, bool backup)
{
    CScintillaMFCWnd* e = Editor(editor);
    return e && e->Save(std::string(), backup);
}

std::vector<int> CPaneRunEditors::BreakpointLines(int editor)
{
    std::vector<int> lines;
    CScintillaMFCWnd* e = Editor(editor);
    if (!e)
        return lines;
    for (long from = 0;;) {
        // SCI_MARKERNEXT searches from the given line on, that line included, and answers -1 when
        // none is left. It takes a bit mask: marker 1 is 1 << 1 = 2.
        const long found =
            e->SendScintilla(Sci::SCI_MARKERNEXT, static_cast<unsigned long>(from), 1L << kBreakpointMarker);
        if (found < 0)
            break;
        lines.push_back(int(found) + 1);
        from = found + 1;
    }
    return lines;
}

// Called at the start and at the end of a run. Colouring comes back without asking which tab is
// active, as the user may have changed tabs since it was switched off.
void CPaneRunEditors::SetRunning(int editor, bool running)
{
    CScintillaMFCWnd* e = Editor(editor);
    if (!e)
        return;
    ClearRunLineMarks(e);
    e->SetReadOnly(running);
    // The active program's colouring is off while the run moves through it, and back afterwards.
    if (!running || e == m_pane.GetActiveEditor())
        e->EnableLexing(!running);
    // Titles show a read-only mark, so they are refreshed after the state has changed.
    m_pane.RefreshTitles(e);
}

int CPaneRunEditors::FindEditor(const std::string& path)
{
    for (int i = 0; i < m_pane.TabCount(); ++i) {
        const CScintillaMFCWnd* e = Editor(i);
        // IsSameFile compares path keys, not raw strings, and an empty path matches nothing; the
        // first matching tab wins.
        if (e && e->IsSameFile(path))
            return i;
    }
    return -1;
}

int CPaneRunEditors::OpenFile(const std::string& path)
{
    m_pane.OpenFile(path);
    // The index comes from a new search, so a path that has no tab after the attempt gives -1.
    const int editor = FindEditor(path);
    // A program opened while a run goes on is read-only like the others.
    if (editor >= 0 && Editor(editor) && m_pane.RunState() != 0)
        Editor(editor)->setReadOnly(true);
    return editor;
}

void CPaneRunEditors::Activate(int editor)
{
    m_pane.ActivateTab(editor);
}

void CPaneRunEditors::MarkRunLine(int editor, int line0, bool background)
{
    CScintillaMFCWnd* e = Editor(editor);
    if (!e)
        return;
    e->DropIdleAccessibility();
    e->SendScintilla(Sci::SCI_GOTOLINE, static_cast<unsigned long>(line0));
    // Has to run before m_markedLine is overwritten below, as it needs the old line to find the
    // old mark.
    ClearRunLineMarks(e);
    e->SendScintilla(Sci::SCI_MARKERADD, static_cast<unsigned long>(line0), long(kCurrentLineMarker));
    if (background)
        e->SendScintilla(Sci::SCI_MARKERADD, static_cast<unsigned long>(line0), long(kBackgroundMarker));
    m_markedLine[e] = line0;
}

// The run marks one line at a time, so the mark is taken off the line it was put on: deleting a
// marker everywhere walks every line of the text, which on a long program, line after line of a
// run, costs more than drawing the simulator's frame. Where the mark is no longer on that line
// (the text was edited around it, or the editor is new), every line is cleared.
void CPaneRunEditors::ClearRunLineMarks(CScintillaMFCWnd* e)
{
    const auto marked = m_markedLine.find(e);
    if (marked != m_markedLine.end()) {
        const auto line = static_cast<unsigned long>(marked->second);
        // Erased before the check, so no outdated line stays behind whichever way the method ends.
        m_markedLine.erase(marked);
        const long onLine = e->SendScintilla(Sci::SCI_MARKERGET, line);
        // SCI_MARKERGET returns one bit per marker; marker 3 is tested as 1 << 3 = 8.
        if (onLine & (1L << kCurrentLineMarker)) {
            e->SendScintilla(Sci::SCI_MARKERDELETE, line, long(kCurrentLineMarker));
            e->SendScintilla(Sci::SCI_MARKERDELETE, line, long(kBackgroundMarker));
            return;
        }
    }
    e->SendScintilla(Sci::SCI_MARKERDELETEALL, static_cast<unsigned long>(kCurrentLineMarker));
    e->SendScintilla(Sci::SCI_MARKERDELETEALL, static_cast<unsigned long>(kBackgroundMarker));
}

void CPaneRunEditors::GotoLine(int editor, int line0)
{
    if (CScintillaMFCWnd* e = Editor(editor))
        e->SendScintilla(Sci::SCI_GOTOLINE, static_cast<unsigned long>(line0));
}

void CPaneRunEditors::Focus(int editor)
{
    if (CScintillaMFCWnd* e = Editor(editor))
        e->setFocus();
}

int CPaneRunEditors::CaretLine(int editor)
{
    CScintillaMFCWnd* e = Editor(editor);
    if (!e)
        return 0;
    int line = 0, index = 0;
    e->getCursorPosition(&line, &index);
    return line + 1;
}

std::string CPaneRunEditors::LineText(int editor, int line)
{
    CScintillaMFCWnd* e = Editor(editor);
    if (!e || line < 1)
        return std::string();
    std::string text = e->text(line - 1).toStdString();
    // text() returns the line with its end, so "G0 X1\r\n" is cut to "G0 X1".
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    return text;
}

CUserParams& CPaneRunEditors::UserParams(int editor)
{
    CScintillaMFCWnd* e = Editor(editor);
    // Creates the entry on first use; without an editor it is the unscanned one under the null
    // key. A std::map entry does not move when others are added, so the reference outlasts later
    // insertions.
    CUserParams& params = m_userParams[e];
    if (e)
        params.Scan(e->GetTextBytes(), FolderOf(e->GetPath()));
    return params;
}

bool CPaneRunEditors::NeedUserParamDialog(int editor)
{
    return UserParams(editor).NeedDialog();
}

bool CPaneRunEditors::HasUserParams(int editor)
{
    const CScintillaMFCWnd* e = Editor(editor);
    const auto it = m_userParams.find(e);
    // An existing entry answers as of its last scan; the text is scanned here only for an editor
    // that has none yet.
    return it != m_userParams.end() ? it->second.HasUserParams() : (e && UserParams(editor).HasUserParams());
}

int CPaneRunEditors::EditUserParams(int editor, bool runButton)
{
    CScintillaMFCWnd* e = Editor(editor);
    if (!e)
        return 2;
    CUserParams& params = UserParams(editor);
    const QString fileName = QString::fromStdString(e->GetFileName());
    const QString title = params.Caption().empty()
                              ? fileName + QString::fromUtf8(" - nastavení uživatelských parametrů")
                              : fileName + QStringLiteral(" - ") + QString::fromStdString(params.Caption());
    CDlgUserParams dialog(m_dialogParent, params.Params(), runButton, QString::fromStdString(params.Bitmap()), title,
                          m_userKey);
    const int result = dialog.exec();
    // After a cancel or a closed dialog the parameters stay as scanned and unconfirmed.
    if (result != CDlgUserParams::kCancel && result != QDialog::Rejected) {
        params.Set(dialog.Params());
        params.Confirmed();
    }
    // Closing the dialog is reported as a cancel, so the caller has one value to test.
    return result == QDialog::Rejected ? CDlgUserParams::kCancel : result;
}

void CPaneRunEditors::GetUserParamValues(int editor, double* values, int count)
{
    const auto it = m_userParams.find(Editor(editor));
    // Reads the stored values without a rescan. With no entry the array is left untouched, so the
    // caller must have filled it beforehand.
    if (it != m_userParams.end())
        it->second.GetValues(values, count);
}

std::string CPaneRunEditors::Extension(int editor)
{
    const CScintillaMFCWnd* e = Editor(editor);
    return e ? e->GetExtension() : std::string();
}
