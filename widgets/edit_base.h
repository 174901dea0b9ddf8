// COXEdit: the edit that the calculator edit is built on. It keeps what the user typed in an input
// buffer of its own, applies every keystroke, cut, paste and clear to that buffer (inserting, or
// writing over in overtype mode, toggled by Insert) and writes the whole buffer back into the field;
// it also has its own text and background colours (grey on button face when read-only).
#pragma once

#include <QColor>
#include <QLineEdit>
#include <QString>

class COXEdit : public QLineEdit {
    Q_OBJECT

public:
    // Styles of the underlying field. A multi-line field takes Ctrl+Enter as a line break (a carriage
    // return and line feed pair in the buffer), and Enter too when it wants returns; a number field
    // takes only the digits.
    enum EditStyle : unsigned { kMultiLine = 1u, kWantReturn = 2u, kNumber = 4u };

    explicit COXEdit(QWidget* parent = nullptr);

    // The buffer as a string.
    virtual QString GetInputData() const { return m_buffer; }
    // Puts the text in at the position (inserting, or writing over in overtype mode, growing the buffer
    // at its end) and rewrites the field without moving the caret. False for a position below 0 or
    // beyond the buffer; a result longer than the length limit leaves the last accepted text.
    virtual bool SetInputData(const QString& input, int position);
    // Empties the buffer (through DeleteContents unless only the input goes) with the caret at 0.
    virtual void EmptyData(bool inputOnly = false);
    virtual void Beep();
    virtual bool IsReady() const { return true; }
    // Takes the field's font and text into the control; called once when the control is set up.
    virtual bool InitControl();
    virtual int GetChangeCount() const { return 0; }
    virtual void DeleteContents() { m_buffer.clear(); }
    virtual bool IsInputPosition(int position) const { return position >= 0 && position < m_buffer.size(); }
    virtual bool IsInsertPosition(int position) const { return position >= 0 && position <= m_buffer.size(); }
    // Removes the character of every input position from end - 1 down to start and keeps a carriage
    // return / line feed pair whole (start may move back by one for it). The count removed.
    virtual int DeleteRange(int& start, int& end);
    // The position used, or -1 when there is none to insert at or write over.
    virtual int InsertAt(int position, QChar character);
    virtual int ReplaceAt(int position, QChar character);
    // The first insert position at or after the position (or the length), the last at or before it
    // (or 0).
    virtual int NextInputPosition(int position) const;
    virtual int PrevInputPosition(int position) const;

    bool IsInitialized() const { return m_initialized; }
    bool IsInsertMode() const { return m_insert; }
    void SetInsertMode(bool insert) { m_insert = insert; }
    unsigned EditStyles() const { return m_styles; }
    void SetEditStyles(unsigned styles) { m_styles = styles; }

    void SetBkColor(const QColor& color, bool redraw = true);
    QColor GetBkColor() const { return m_bkColor; }
    void SetTextColor(const QColor& color, bool redraw = true);
    QColor GetTextColor() const { return m_textColor; }

signals:
    // Every rewrite of the field from the buffer announces an update; a change too, unless the text
    // came from outside (set by code), which is an update only.
    void InputUpdated();
    void InputChanged();

protected:
    // Claims the keys the edit gives a meaning of its own before the window's shortcuts see them.
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;

    // Writes the buffer into the field; a caret position collapses the selection there, without one
    // the caret stays where it was.
    void Rewrite(int caret = -1);

private:
    static constexpr QChar kCarriageReturn{u'\r'};
    static constexpr QChar kLineFeed{u'\n'};

    // Puts back the last accepted text when the buffer has grown past the field's limit.
    void CheckLength();
    // The field's text changed by a path the buffer did not see (set by code, undo, a context-menu
    // paste or cut): it becomes the buffer.
    void TakeOutsideText();
    bool DeleteKey(bool shift);
    void Backspace();
    void TypeCharacter(QChar character);
    void Paste();
    void CutOrClear(bool cut);
    void ApplyColours();

    QColor m_textColor;
    QColor m_bkColor;
    QColor m_readOnlyBkColor;
    QColor m_readOnlyTextColor;
    QString m_buffer;
    QString m_lastAccepted;
    unsigned m_styles = 0;
    bool m_insert = true;
    int m_rewriteDepth = 0;  // above 0 while the control writes its own buffer into the field
    bool m_notifyChange = true;  // false while a text set from outside is taken in
    bool m_initialized = false;
    bool m_applyingColours = false;
};
