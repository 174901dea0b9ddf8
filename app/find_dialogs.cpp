// The find, replace and go-to-line dialogs over a program editor.
#include "app/find_dialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCursor>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

#include "app/scintilla_wnd.h"
#include "widgets/calculator_edit.h"

namespace find_replace {

QStringList& FindHistory()
{
    // Built on the first call and kept until the process ends, so the texts outlive every dialog.
    // The caller gets the list itself, not a copy; no lock guards it, so it belongs to the GUI
    // thread.
    static QStringList history;
    return history;
}

QStringList& ReplaceHistory()
{
    static QStringList history;
    return history;
}

bool AddToHistory(QStringList& history, const QString& text)
{
    // A repeated text keeps its old place and is not moved to the newest end: "a" added again to
    // [a, b] leaves [a, b]. The comparison respects case, so "A" would be a new entry.
    if (text.isEmpty() || history.contains(text, Qt::CaseSensitive))
        return false;
    history.append(text);
    return true;
}

QString& LastSearch()
{
    static QString text;
    return text;
}

QPoint& DefaultPosition(Kind kind)
{
    // The kind is the index, so a further value of Kind needs a further element here and in
    // UserPosition.
    static QPoint positions[2] = {QPoint(-1, -1), QPoint(-1, -1)};
    return positions[kind];
}

QPoint& UserPosition(Kind kind)
{
    static QPoint positions[2] = {QPoint(-1, -1), QPoint(-1, -1)};
    return positions[kind];
}

QPoint OpeningPosition(Kind kind)
{
    const QPoint user = UserPosition(kind);
    // One negative coordinate is enough to drop the user's position: (-8, 40) gives way to the
    // default, which may itself still be (-1, -1), so the caller has to test the result.
    return user.x() >= 0 && user.y() >= 0 ? user : DefaultPosition(kind);
}

}  // namespace find_replace

namespace {

// A text of the dialog for the editor: text crosses to the editor as UTF-8 bytes.
std::string Bytes(const QString& text)
{
    // Lengths differ between the two sides: "č" is one QString unit but two bytes here, so QString
    // sizes must not be used to compute editor positions.
    return text.toUtf8().toStdString();
}

// Adds a text to a history and, when it is new, at the top of the combo's list.
void Remember(QStringList& history, QComboBox* combo, const QString& text)
{
    if (find_replace::AddToHistory(history, text)) {
        // Inserting into an empty editable combo can select the new item and change the text, so
        // the text is saved and put back.
        const QString shown = combo->currentText();
        combo->insertItem(0, text);
        combo->setCurrentText(shown);
    }
}

// The combo's list becomes the history, newest first; the editor's selection becomes its text when
// it lies on one line. Without a selection the text the user left stays.
void Refill(QComboBox* combo, const QStringList& history, CScintillaWnd& editor)
{
    // Taken before the list is cleared, because emptying and refilling an editable combo changes
    // the text in its field.
    const QString shown = combo->currentText();
    combo->clear();
    // The history is stored oldest first and walked backwards: [a, b, c] is listed as c, b, a, the
    // same order that Remember keeps by inserting at the top.
    for (auto it = history.crbegin(); it != history.crend(); ++it)
        combo->addItem(*it);
    const QString selected = QString::fromUtf8(editor.GetSelectedText());
    const bool oneLine = !selected.contains(QLatin1Char('\r')) && !selected.contains(QLatin1Char('\n'));
    combo->setCurrentText(oneLine && !selected.isEmpty() ? selected : shown);
}

QComboBox* MakeCombo(const char* name, QWidget* parent)
{
    auto* combo = new QComboBox(parent);
    combo->setObjectName(QLatin1String(name));
    combo->setEditable(true);
    combo->setInsertPolicy(QComboBox::NoInsert);  // the histories decide what the list holds
    combo->setMinimumContentsLength(24);
    return combo;
}

QPushButton* MakeButton(const QString& text, const char* name, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QLatin1String(name));
    // A button does not become the default just by taking the focus; Enter in a text field
    // therefore presses find next, which both dialogs make their default.
    button->setAutoDefault(false);
    return button;
}

}  // namespace

// ---- what find and replace share ----

CFindReplaceBase::CFindReplaceBase(find_replace::Kind kind, QWidget* parent) : QDialog(parent), m_kind(kind)
{
    setModal(false);
    m_search = MakeCombo("search", this);
    m_wholeWord = new QCheckBox(QStringLiteral("Pouze &celá slova"), this);
    m_matchCase = new QCheckBox(QStringLiteral("R&ozlišovat malá a velká písmena"), this);
    m_regExp = new QCheckBox(QStringLiteral("Použít &regulární výrazy"), this);
    m_close = MakeButton(QStringLiteral("&Zavřít"), "close", this);
    connect(m_close, &QPushButton::clicked, this, &QDialog::reject);
}

CFindReplaceBase::~CFindReplaceBase() = default;

void CFindReplaceBase::Refresh()
{
    if (m_editor) {
        Refill(m_search, find_replace::FindHistory(), *m_editor);
    }
    // The position is applied even without an editor. When neither a user nor a default position
    // is known, the dialog is not moved.
    const QPoint position = find_replace::OpeningPosition(m_kind);
    if (position.x() >= 0 && position.y() >= 0)
        move(position);
}

void CFindReplaceBase::FocusSearchText()
{
    m_search->setFocus();
    m_search->lineEdit()->selectAll();
}

// Only reads the boxes; callers hand the result to the editor with SetSearchFlags before they
// search or replace. Whole word with regular expressions gives 2 | 0x00200000 = 0x00200002.
unsigned CFindReplaceBase::ReadFlags()
{
    unsigned flags = 0;
    if (m_wholeWord->isChecked())
        flags |= find_replace::kWholeWord;
    if (m_matchCase->isChecked())
        flags |= find_replace::kMatchCase;
    if (m_regExp->isChecked())
        flags |= find_replace::kRegExp;
    return flags;
}

void CFindReplaceBase::Search(bool forward)
{
    const unsigned flags = ReadFlags();
    // The QPointer turns null when the editor is destroyed, so a dialog that outlives its editor
    // does nothing here: no history entry, no beep and no signal.
    if (!m_editor)
        return;
    const QString text = m_search->currentText();
    Remember(find_replace::FindHistory(), m_search, text);
    m_editor->SetSearchFlags(flags);
    // Stored before the result is known, so FindAgain repeats a text that was not found as well.
    // Searching for an empty text empties it, and FindAgain then only beeps.
    find_replace::LastSearch() = text;
    const bool found = forward ? m_editor->FindNext(Bytes(text)) : m_editor->FindPrevious(Bytes(text));
    if (!found) {
        QApplication::beep();
        emit nothingFound(text);
    } else {
        // The local variable hides the signal of the same name, hence the explicit this.
        emit this->found(text);
    }
}

void CFindReplaceBase::OnFindNext()
{
    Search(true);
    FocusAfterSearch(m_findNext);
}

void CFindReplaceBase::OnFindPrevious()
{
    Search(false);
    FocusAfterSearch(m_findPrevious);
}

void CFindReplaceBase::FocusAfterSearch(QPushButton* button)
{
    // Looks through all combos of the dialog, so the replacement field of the replace dialog keeps
    // the keyboard just as the search field does.
    for (QComboBox* field : findChildren<QComboBox*>()) {
        if (field->isEditable() && field->hasFocus()) {
            field->lineEdit()->selectAll();
            return;
        }
    }
    button->setFocus();
}

void CFindReplaceBase::RememberPosition()
{
    // pos() and the move() in Refresh both count from the window frame, so saving and reopening
    // does not shift the dialog.
    find_replace::UserPosition(m_kind) = pos();
}

void CFindReplaceBase::reject()
{
    // Close and Esc only hide the dialog; it opens again where the user left it.
    RememberPosition();
    // The object stays alive with its texts and check boxes, and closed is not emitted; only
    // closeEvent does that.
    QDialog::reject();
}

void CFindReplaceBase::closeEvent(QCloseEvent* event)
{
    // Closed from its title bar: the window goes, and the frame gives the editor the focus back.
    RememberPosition();
    // QDialog's own closeEvent is not called, since it would go through reject.
    event->accept();
    emit closed(m_kind);
    // Deletion waits for the event loop, so this handler and the receivers of closed can finish
    // while the object still exists.
    deleteLater();
}

// ---- find ----

CFindDlg::CFindDlg(QWidget* parent) : CFindReplaceBase(find_replace::kFind, parent)
{
    setObjectName(QStringLiteral("FindDialog"));
    setWindowTitle(QStringLiteral("Najít"));
    m_findNext = MakeButton(QStringLiteral("&Další"), "findNext", this);
    m_findPrevious = MakeButton(QStringLiteral("&Předchozí"), "findPrevious", this);
    m_findNext->setDefault(true);
    connect(m_findNext, &QPushButton::clicked, this, &CFindDlg::OnFindNext);
    connect(m_findPrevious, &QPushButton::clicked, this, &CFindDlg::OnFindPrevious);

    auto* fields = new QVBoxLayout;
    auto* row = new QHBoxLayout;
    auto* searchLabel = new QLabel(QStringLiteral("&Hledat:"), this);
    // The buddy lets the label's mnemonic move the focus to the combo.
    searchLabel->setBuddy(m_search);
    row->addWidget(searchLabel);
    row->addWidget(m_search, 1);
    fields->addLayout(row);
    for (QCheckBox* box : {m_wholeWord, m_matchCase, m_regExp})
        fields->addWidget(box);
    fields->addStretch();
    auto* buttons = new QVBoxLayout;
    for (QPushButton* button : {m_findNext, m_findPrevious, m_close})
        buttons->addWidget(button);
    buttons->addStretch();
    auto* layout = new QHBoxLayout(this);
    layout->addLayout(fields, 1);
    layout->addLayout(buttons);
}

// ---- replace ----

CReplaceDlg::CReplaceDlg(QWidget* parent) : CFindReplaceBase(find_replace::kReplace, parent)
{
    setObjectName(QStringLiteral("ReplaceDialog"));
    setWindowTitle(QStringLiteral("Najít a nahradit"));
    m_replace = MakeCombo("replace", this);
    m_selectionOnly = new QCheckBox(QStringLiteral("Nahradit pouze ve vybraném &textu"), this);
    m_findNext = MakeButton(QStringLiteral("Hledat &další"), "findNext", this);
    m_findPrevious = MakeButton(QStringLiteral("&Předchozí"), "findPrevious", this);
    m_replaceOne = MakeButton(QStringLiteral("&Nahradit"), "replace", this);
    m_replaceAll = MakeButton(QStringLiteral("Nahradit &vše"), "replaceAll", this);
    m_findNext->setDefault(true);
    connect(m_findNext, &QPushButton::clicked, this, [this] {
        // The buttons here use lambdas instead of OnFindNext and OnFindPrevious, because OnReplace
        // goes on in the direction recorded by the last of them pressed. Calling the base methods
        // directly leaves that direction as it was.
        m_lastForward = true;
        if (!m_selectionOnly->isChecked())
            Search(true);
        FocusAfterSearch(m_findNext);
    });
    connect(m_findPrevious, &QPushButton::clicked, this, [this] {
        m_lastForward = false;
        Search(false);
        FocusAfterSearch(m_findPrevious);
    });
    connect(m_replaceOne, &QPushButton::clicked, this, &CReplaceDlg::OnReplace);
    connect(m_replaceAll, &QPushButton::clicked, this, &CReplaceDlg::OnReplaceAll);
    // clicked is not emitted by setChecked, so code that changes the box itself must call
    // OnSelectionOnly to bring the buttons into line.
    connect(m_selectionOnly, &QCheckBox::clicked, this, &CReplaceDlg::OnSelectionOnly);

    auto* fields = new QGridLayout;
    const std::pair<const char16_t*, QWidget*> captions[] = {{u"&Hledat:", m_search}, {u"Nahradit &čím:", m_replace}};
    for (int line = 0; line < 2; ++line) {
        auto* label = new QLabel(QString::fromUtf16(captions[line].first), this);
        label->setBuddy(captions[line].second);
        fields->addWidget(label, line, 0);
        fields->addWidget(captions[line].second, line, 1);
    }
    // Rows 0 and 1 hold the two text fields. The four boxes take rows 2 to 5 across both columns,
    // which leaves row at 6 for the stretch that absorbs spare height.
    int row = 2;
    for (QCheckBox* box : {m_wholeWord, m_matchCase, m_regExp, m_selectionOnly})
        fields->addWidget(box, row++, 0, 1, 2);
    fields->setRowStretch(row, 1);
    auto* buttons = new QVBoxLayout;
    for (QPushButton* button : {m_findNext, m_findPrevious, m_replaceOne, m_replaceAll, m_close})
        buttons->addWidget(button);
    buttons->addStretch();
    auto* layout = new QHBoxLayout(this);
    layout->addLayout(fields, 1);
    layout->addLayout(buttons);
}

void CReplaceDlg::Refresh()
{
    if (m_editor) {
        Refill(m_replace, find_replace::ReplaceHistory(), *m_editor);
    }
    // The base refills the search combo and moves the window, so it must be called even when there
    // is no editor.
    CFindReplaceBase::Refresh();
}

// Replaces the current selection, then searches on in the last direction used. Search reports the
// outcome by beep and signal; the focus ends on the replace button whatever Search found.
void CReplaceDlg::OnReplace()
{
    const unsigned flags = ReadFlags();
    if (m_editor) {
        m_editor->SetSearchFlags(flags);
        const long start = m_editor->GetSelectionStart();
        // The old end is corrected by the growth of the whole document, measured in the editor's
        // own units. Replacing 10 to 13 with five bytes takes a length of 100 to 102, so the new
        // end is 13 + 2 = 15. Both values must be read before ReplaceSelection.
        const long lengthBefore = m_editor->SendEditor(QsciScintillaBase::SCI_GETLENGTH);
        const long selectionEnd = m_editor->GetSelectionEnd();
        const QString replacement = m_replace->currentText();
        m_editor->ReplaceSelection(Bytes(replacement));
        Remember(find_replace::ReplaceHistory(), m_replace, replacement);
        // The search goes on after the text just put in, wherever its length left the old end.
        const long end = selectionEnd + (m_editor->SendEditor(QsciScintillaBase::SCI_GETLENGTH) - lengthBefore);
        if (m_lastForward) {
            m_editor->GotoPos(end);
            Search(true);
        } else {
            // Going backward, the search starts in front of the new text, so a replacement that
            // contains the search text is not matched again.
            m_editor->GotoPos(start);
            Search(false);
        }
    }
    m_replaceOne->setFocus();
}

void CReplaceDlg::OnReplaceAll()
{
    const unsigned flags = ReadFlags();
    // Override cursors are stacked, so this call needs exactly one restoreOverrideCursor; a return
    // added in between would have to restore it too.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QCursor::setPos(QCursor::pos());  // the pointer's shape changes at once, not on its next move
    if (m_editor) {
        // The editing control is given its pointer shape separately from the application's, and
        // the call with -1 after the replacing takes it back. Both calls stand in the same branch
        // and must stay paired.
        m_editor->SendEditor(QsciScintillaBase::SCI_SETCURSOR, 4);
        m_editor->SetSearchFlags(flags);
        const QString text = m_search->currentText();
        const QString replacement = m_replace->currentText();
        // Without an editor the count of the previous run remains. LastSearch is not touched, so
        // FindAgain still repeats the last text that was searched for.
        m_lastCount = m_editor->ReplaceAll(Bytes(text), Bytes(replacement), m_selectionOnly->isChecked());
        Remember(find_replace::FindHistory(), m_search, text);
        Remember(find_replace::ReplaceHistory(), m_replace, replacement);
        m_editor->SendEditor(QsciScintillaBase::SCI_SETCURSOR, static_cast<unsigned long>(-1L));
    }
    m_replaceAll->setFocus();
    QApplication::restoreOverrideCursor();
}

void CReplaceDlg::OnSelectionOnly()
{
    const bool only = m_selectionOnly->isChecked();
    // Replace all stays enabled, being the one action that passes the box's state to the editor.
    for (QPushButton* button : {m_findNext, m_findPrevious, m_replaceOne})
        button->setEnabled(!only);
}

// ---- go to line ----

CGotoLineDlg::CGotoLineDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("GotoLineDialog"));
    setWindowTitle(QStringLiteral("Přejít na"));
    m_field = new COXCalculatorEdit(this);
    m_field->setObjectName(QStringLiteral("line"));
    // Routes the field's events through eventFilter, which selects the number when the focus
    // arrives.
    m_field->installEventFilter(this);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Storno"));
    connect(buttons, &QDialogButtonBox::accepted, this, &CGotoLineDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CGotoLineDlg::reject);
    auto* layout = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("Číslo řádku:"), this));
    row->addWidget(m_field, 1);
    layout->addLayout(row);
    layout->addWidget(buttons);
}

// The constructor does not call this: the caller sets m_line first, then calls it, then runs the
// dialog.
void CGotoLineDlg::OnInitDialog()
{
    m_field->SetValue(m_line);
    m_field->SetButtonWidth(m_field->contentsRect().height());
    m_field->setFocus();
    m_field->selectAll();
}

void CGotoLineDlg::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // OnInitDialog runs before the window is visible, so focus and selection are set again once it
    // is shown.
    m_field->setFocus();
    m_field->selectAll();
}

bool CGotoLineDlg::eventFilter(QObject* watched, QEvent* event)
{
    // The whole number stays selected when the field gets the focus (the field itself puts the
    // caret at the start), so that typing replaces it.
    if (watched == m_field && event->type() == QEvent::FocusIn)
        QTimer::singleShot(0, m_field, [field = m_field] { field->selectAll(); });
    // The event is passed on, so the field still handles its own focus change; the zero timer
    // selects the text after that, and is dropped if the field is destroyed first.
    return QDialog::eventFilter(watched, event);
}

void CGotoLineDlg::accept()
{
    // 12.9 gives 12, -0.5 gives 0, 3e9 gives 2147483647, and infinity or NaN gives 0. Clamping
    // comes before the cast because converting a double outside the int range is undefined. The
    // number is not compared with the document's line count here.
    const double value = m_field->GetValue();
    // A value beyond the int range counts as the nearest end of it.
    m_line = std::isfinite(value) ? int(std::clamp(std::trunc(value), -2147483648.0, 2147483647.0)) : 0;
    QDialog::accept();
}

void GotoLineCommand(CScintillaWnd& editor)
{
    CGotoLineDlg dialog(&editor);
    // The line goes into the dialog and back to GotoLine without conversion, so GetCurrentLine and
    // GotoLine must count lines from the same base. Cancelling leaves the caret alone.
    dialog.m_line = editor.GetCurrentLine();
    dialog.OnInitDialog();
    if (dialog.exec() != QDialog::Accepted)
        return;
    editor.GotoLine(dialog.m_line);
    editor.setFocus();
}

bool FindAgain(CScintillaWnd& editor)
{
    // A reference to the shared text, so it follows the latest search of either dialog. No dialog
    // signals are emitted on this path; the caller has only the return value.
    const QString& text = find_replace::LastSearch();
    if (!text.isEmpty() && editor.FindNext(Bytes(text)))
        return true;
    QApplication::beep();
    return false;
}
