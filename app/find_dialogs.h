// The find and replace dialogs, modeless beside the active program editor, and the modal go-to-line
// dialog. Find and replace share one history of search texts for the whole process and remember
// where the user left them; the searching itself is the editor's (FindNext, FindPrevious,
// ReplaceSelection, ReplaceAll) with the flags the dialog stores into it. The main frame opens them.
#pragma once

#include <QDialog>
#include <QPoint>
#include <QPointer>
#include <QStringList>

class CScintillaWnd;
class COXCalculatorEdit;
class QCheckBox;
class QComboBox;
class QPushButton;

namespace find_replace {

// Search flags of the editing control.
inline constexpr unsigned kWholeWord = 2;
inline constexpr unsigned kMatchCase = 4;
inline constexpr unsigned kRegExp = 0x00200000;

// Process-wide: the search texts of both dialogs and the replacements, oldest first.
QStringList& FindHistory();
QStringList& ReplaceHistory();
// Appends a text its history does not hold yet (exact comparison); false when it was there or empty.
bool AddToHistory(QStringList& history, const QString& text);

// The text of the last search of either dialog (find next repeats it); empty before the first.
QString& LastSearch();

// Where each dialog opens: where the user last left it, else the frame's default; (-1, -1) while
// neither is known.
enum Kind { kFind = 0, kReplace = 1 };
QPoint& DefaultPosition(Kind kind);
QPoint& UserPosition(Kind kind);
QPoint OpeningPosition(Kind kind);

}  // namespace find_replace

// What the two modeless dialogs share: the editor searched, the search combo and the check boxes.
class CFindReplaceBase : public QDialog {
    Q_OBJECT

public:
    ~CFindReplaceBase() override;

    CScintillaWnd* Editor() const { return m_editor; }
    void SetEditor(CScintillaWnd* editor) { m_editor = editor; }
    // Refills the combos from the histories, takes a one-line selection of the editor as the search
    // text (without one the last text stays) and moves the dialog to its position.
    virtual void Refresh();
    // The search field takes the focus with its whole text selected, so that typing replaces it.
    void FocusSearchText();

    QComboBox* SearchCombo() const { return m_search; }
    QCheckBox* MatchCaseBox() const { return m_matchCase; }
    QCheckBox* WholeWordBox() const { return m_wholeWord; }
    QCheckBox* RegExpBox() const { return m_regExp; }
    QPushButton* FindNextButton() const { return m_findNext; }
    QPushButton* FindPreviousButton() const { return m_findPrevious; }
    QPushButton* CloseButton() const { return m_close; }

    // The buttons' actions (also for tests). A search started by Enter in a text field leaves the
    // keyboard there with the text selected; one started by a button gives the focus back to it.
    void OnFindNext();
    void OnFindPrevious();

signals:
    // A search for the text found nothing (the beep has sounded), or found it.
    void nothingFound(const QString& text);
    void found(const QString& text);
    // The dialog window is going away (closed from its title bar or deleted with its owner).
    void closed(int kind);

protected:
    CFindReplaceBase(find_replace::Kind kind, QWidget* parent);

    // The flags of the check boxes, stored into the editor.
    unsigned ReadFlags();
    // The search text into its history and the search, forward or back; beeps when nothing is found.
    void Search(bool forward);
    void RememberPosition();
    // After a search: a text field that has the keyboard (Enter searched from it) keeps it with its
    // whole text selected, so that a corrected text can be typed at once; else the button takes it.
    void FocusAfterSearch(QPushButton* button);
    void reject() override;
    void closeEvent(QCloseEvent* event) override;

    const find_replace::Kind m_kind;
    QPointer<CScintillaWnd> m_editor;
    QComboBox* m_search = nullptr;
    QCheckBox* m_matchCase = nullptr;
    QCheckBox* m_regExp = nullptr;
    QCheckBox* m_wholeWord = nullptr;
    QPushButton* m_findNext = nullptr;
    QPushButton* m_findPrevious = nullptr;
    QPushButton* m_close = nullptr;
};

class CFindDlg : public CFindReplaceBase {
    Q_OBJECT

public:
    explicit CFindDlg(QWidget* parent = nullptr);
};

class CReplaceDlg : public CFindReplaceBase {
    Q_OBJECT

public:
    explicit CReplaceDlg(QWidget* parent = nullptr);

    void Refresh() override;

    QComboBox* ReplaceCombo() const { return m_replace; }
    QCheckBox* SelectionOnlyBox() const { return m_selectionOnly; }
    QPushButton* ReplaceButton() const { return m_replaceOne; }
    QPushButton* ReplaceAllButton() const { return m_replaceAll; }

    void OnReplace();
    void OnReplaceAll();
    void OnSelectionOnly();
    int LastReplaceCount() const { return m_lastCount; }

private:
    bool m_lastForward = true;
    QComboBox* m_replace = nullptr;
    QCheckBox* m_selectionOnly = nullptr;
    QPushButton* m_replaceOne = nullptr;
    QPushButton* m_replaceAll = nullptr;
    int m_lastCount = 0;
};

class CGotoLineDlg : public QDialog {
    Q_OBJECT

public:
    explicit CGotoLineDlg(QWidget* parent = nullptr);

    // Shows m_line in the field, selected and focused.
    void OnInitDialog();
    // The field's value (a number or an expression), truncated toward zero.
    void accept() override;

    COXCalculatorEdit* LineField() const { return m_field; }
    int m_line = 1;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    COXCalculatorEdit* m_field = nullptr;
};

// The go-to-line command of a program editor: the dialog over the caret line, then the caret to
// the line chosen.
void GotoLineCommand(CScintillaWnd& editor);

// Find next without a dialog: the last search text again, forward from the caret with the flags the
// editor keeps. False, after the beep, when there is no search text yet or nothing is found.
bool FindAgain(CScintillaWnd& editor);
