// The in-place editors of the grid: CUGEdit, a multi-line field that grows over the empty cells to
// its right as the text grows, and CUGMaskedEdit, a one-line field that takes only characters that
// fit its input mask. Both end on the keys that leave a cell (Tab, Enter, the arrows at the text's
// edges, Esc) and on losing the focus, and put every typed character to the data source and the
// control for approval.
#pragma once

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QString>

class CUGCtrl;
class QKeyEvent;

// What both editors share: where editing goes on, how it ended, and the approval of characters.
class CUGEditBase {
public:
    explicit CUGEditBase(CUGCtrl* ctrl) : m_ctrl(ctrl) {}
    virtual ~CUGEditBase() = default;

    int m_nextCol = 0;
    int m_nextRow = 0;
    int m_cancel = 0;
    int m_continueFlag = 0;
    unsigned m_lastKey = 0;

    // The end of the edit with the focus going to newFocus (null: out of the application).
    void EndEdit(QWidget* newFocus);

protected:
    virtual QWidget* Widget() = 0;
    virtual QString Text() const = 0;
    virtual int CaretPosition() const = 0;
    virtual bool HasSelectedText() const = 0;
    virtual bool AllSelected() const = 0;
    virtual int TextLength() const = 0;
    virtual void InsertText(const QString& text) = 0;

    // Leaving keys: true when the key was taken.
    bool HandleKeyDown(QKeyEvent* event);
    // Typed characters: false when the character is refused; *key may be changed by the approvals.
    bool ApproveChar(unsigned* key);
    void ResetFlags();
    void LeaveTo(int col, int row);
    void Cancel();
    virtual bool MultiLineCell() const { return false; }

    CUGCtrl* m_ctrl;
    bool m_ending = false;
};

class CUGEdit : public QPlainTextEdit, public CUGEditBase {
    Q_OBJECT

public:
    CUGEdit(CUGCtrl* ctrl, QWidget* parent);
    void SetText(const QString& text);
    void SetAutoSize(bool on) { m_autoSize = on; }
    void AutoSize();
    // The edit's text was typed in (a key given when editing started): goes through the approvals.
    void TypeChar(unsigned key);

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

    QWidget* Widget() override { return this; }
    QString Text() const override { return toPlainText(); }
    int CaretPosition() const override;
    bool HasSelectedText() const override;
    bool AllSelected() const override;
    int TextLength() const override { return int(toPlainText().size()); }
    void InsertText(const QString& text) override { insertPlainText(text); }
    bool MultiLineCell() const override;

private:
    bool m_autoSize = true;
    bool m_autoSizeNow = false;
};

class CUGMaskedEdit : public QLineEdit, public CUGEditBase {
    Q_OBJECT

public:
    static constexpr char kNoClass = 8;  // the class of a literal, the literal of an input position

    CUGMaskedEdit(CUGCtrl* ctrl, QWidget* parent);
    int SetMask(const QString& mask);
    QString ClassString() const { return m_classes; }
    QString LiteralString() const { return m_literals; }
    bool Masking() const { return m_useMask; }
    // The text filtered through the mask: literals where they stand, input characters that fit.
    QString ApplyMask(const QString& text) const;
    // Whether the character fits the class of a mask position.
    static bool FitsClass(QChar maskChar, QChar c);
    void TypeChar(unsigned key);

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

    QWidget* Widget() override { return this; }
    QString Text() const override { return text(); }
    int CaretPosition() const override { return cursorPosition(); }
    bool HasSelectedText() const override { return hasSelectedText(); }
    bool AllSelected() const override { return hasSelectedText() && selectedText().size() == text().size(); }
    int TextLength() const override { return int(text().size()); }
    void InsertText(const QString& value) override { insert(value); }

private:
    // The mask check of a printable character typed at the caret.
    bool MaskAccepts(QChar c);

    QString m_mask;
    QString m_classes;
    QString m_literals;
    bool m_useMask = false;
    bool m_insertingLiteral = false;
};
