// Key handling and colours of COXEdit; the text buffer, undo and signals are QLineEdit's own.
#include "widgets/edit_base.h"

#include <QApplication>
#include <QKeyEvent>

COXEdit::COXEdit(QWidget* parent) : QLineEdit(parent)
{
    const QPalette colours = palette();
    m_textColor = colours.color(QPalette::Text);
    m_bkColor = colours.color(QPalette::Base);
    m_readOnlyBkColor = colours.color(QPalette::Button);
    m_readOnlyTextColor = colours.color(QPalette::Disabled, QPalette::Text);
}

bool COXEdit::SetInputData(const QString& input, int position)
{
    const QString current = text();
    if (position < 0 || position > current.size())
        return false;
    QString updated = current;
    if (m_insert)
        updated.insert(position, input);
    else
        updated.replace(position, input.size(), input);
    if (updated.size() > maxLength())
        return true;  // the length check keeps the last accepted text
    const int caret = cursorPosition();
    setText(updated);
    setCursorPosition(qMin(caret, int(updated.size())));
    return true;
}

void COXEdit::Beep()
{
    QApplication::beep();
}

void COXEdit::SetBkColor(const QColor& color, bool redraw)
{
    m_bkColor = color;
    ApplyColours();
    if (redraw)
        update();
}

void COXEdit::SetTextColor(const QColor& color, bool redraw)
{
    m_textColor = color;
    ApplyColours();
    if (redraw)
        update();
}

void COXEdit::ApplyColours()
{
    m_applyingColours = true;
    QPalette colours = palette();
    const bool readOnly = isReadOnly();
    colours.setColor(QPalette::Active, QPalette::Base, readOnly ? m_readOnlyBkColor : m_bkColor);
    colours.setColor(QPalette::Inactive, QPalette::Base, readOnly ? m_readOnlyBkColor : m_bkColor);
    colours.setColor(QPalette::Active, QPalette::Text, readOnly ? m_readOnlyTextColor : m_textColor);
    colours.setColor(QPalette::Inactive, QPalette::Text, readOnly ? m_readOnlyTextColor : m_textColor);
    // A disabled control shows grey text on the button face.
    colours.setColor(QPalette::Disabled, QPalette::Base, m_readOnlyBkColor);
    colours.setColor(QPalette::Disabled, QPalette::Text, m_readOnlyTextColor);
    setPalette(colours);
    m_applyingColours = false;
}

void COXEdit::changeEvent(QEvent* event)
{
    QLineEdit::changeEvent(event);
    if (event->type() == QEvent::ReadOnlyChange && !m_applyingColours)
        ApplyColours();
}

void COXEdit::focusInEvent(QFocusEvent* event)
{
    QLineEdit::focusInEvent(event);
    // Focus by Tab selects everything; the caret goes to the start instead, ready for typing.
    if (hasSelectedText() && selectedText().size() == text().size())
        setCursorPosition(0);
}

void COXEdit::keyPressEvent(QKeyEvent* event)
{
    if (isReadOnly()) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if (event->key() == Qt::Key_Insert && !(modifiers & (Qt::ShiftModifier | Qt::ControlModifier))) {
        m_insert = !m_insert;
        event->accept();
        return;
    }
    const QString typed = event->text();
    const bool printable = typed.size() == 1 && typed[0].isPrint() &&
                           !(modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    if (!m_insert && printable && !hasSelectedText()) {
        const int caret = cursorPosition();
        if (caret >= text().size()) {
            Beep();  // overtype never adds at the end of the text
            event->accept();
            return;
        }
        setSelection(caret, 1);
        insert(typed);
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}
