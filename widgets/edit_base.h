// COXEdit: the line edit that the calculator edit is built on. It adds to QLineEdit what the system's
// numeric fields need: overtype mode toggled by Insert (typing at the end of the text in overtype mode
// beeps and adds nothing), a caret that collapses to the start when focus arrives with the whole text
// selected, and its own text and background colours (grey on button face when read-only).
#pragma once

#include <QColor>
#include <QLineEdit>

class COXEdit : public QLineEdit {
    Q_OBJECT

public:
    explicit COXEdit(QWidget* parent = nullptr);

    QString GetInputData() const { return text(); }
    // Puts the text in at the position (inserting, or writing over in overtype mode, growing the text
    // at its end) without moving the caret. False for a position outside the text; a result longer
    // than the length limit leaves the text as it was.
    bool SetInputData(const QString& input, int position);
    void EmptyData() { clear(); }

    bool IsInsertMode() const { return m_insert; }
    void SetInsertMode(bool insert) { m_insert = insert; }

    void SetBkColor(const QColor& color, bool redraw = true);
    QColor GetBkColor() const { return m_bkColor; }
    void SetTextColor(const QColor& color, bool redraw = true);
    QColor GetTextColor() const { return m_textColor; }

    virtual void Beep();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void ApplyColours();

    QColor m_textColor;
    QColor m_bkColor;
    QColor m_readOnlyBkColor;
    QColor m_readOnlyTextColor;
    bool m_insert = true;
    bool m_applyingColours = false;
};
