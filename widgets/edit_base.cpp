// COXEdit's input buffer, its keystroke, cut, paste and clear handling, and its colours.
#include "widgets/edit_base.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMouseEvent>

COXEdit::COXEdit(QWidget* parent) : QLineEdit(parent)
{
    const QPalette colours = palette();
    m_textColor = colours.color(QPalette::Text);
    m_bkColor = colours.color(QPalette::Base);
    m_readOnlyBkColor = colours.color(QPalette::Button);
    m_readOnlyTextColor = colours.color(QPalette::Disabled, QPalette::Text);
    // Whatever reaches the field past the buffer (text set by code, undo, the context menu) is taken
    // in, so the field's text is always the buffer.
    connect(this, &QLineEdit::textChanged, this, [this] {
        if (m_rewriteDepth == 0)
            TakeOutsideText();
    });
    InitControl();
}

bool COXEdit::InitControl()
{
    const QString current = text();
    EmptyData();
    SetInputData(current, 0);
    m_initialized = true;
    return true;
}

void COXEdit::TakeOutsideText()
{
    const QString outside = text();
    m_buffer.clear();
    m_notifyChange = false;
    SetInputData(outside, 0);
    m_notifyChange = true;
}

bool COXEdit::SetInputData(const QString& input, int position)
{
    if (position < 0 || position > m_buffer.size())
        return false;
    if (m_insert)
        m_buffer.insert(position, input);
    else
        m_buffer.replace(position, std::min(input.size(), m_buffer.size() - position), input);
    CheckLength();
    Rewrite();
    return true;
}

void COXEdit::EmptyData(bool inputOnly)
{
    if (inputOnly)
        m_buffer.clear();
    else
        DeleteContents();
    Rewrite(0);
}

void COXEdit::CheckLength()
{
    if (m_buffer.size() > maxLength())
        m_buffer = m_lastAccepted;
    m_lastAccepted = m_buffer;
}

void COXEdit::Rewrite(int caret)
{
    // Setting the field's text puts its caret at the end; a rewrite keeps it where it was.
    if (caret < 0)
        caret = cursorPosition();
    // A deletion is a change that passed the length check too: a later text too long for the field
    // falls back to what the field holds now, not to text the user has deleted since.
    if (m_buffer.size() <= maxLength())
        m_lastAccepted = m_buffer;
    ++m_rewriteDepth;
    setText(m_buffer);
    --m_rewriteDepth;
    setModified(true);
    setCursorPosition(std::min(caret, int(m_buffer.size())));
    emit InputUpdated();
    if (m_notifyChange)
        emit InputChanged();
}

int COXEdit::NextInputPosition(int position) const
{
    for (int at = std::max(position, 0); at <= m_buffer.size(); ++at) {
        if (IsInsertPosition(at))
            return at;
    }
    return int(m_buffer.size());
}

int COXEdit::PrevInputPosition(int position) const
{
    for (int at = std::min(position, int(m_buffer.size())); at >= 0; --at) {
        if (IsInsertPosition(at))
            return at;
    }
    return 0;
}

int COXEdit::DeleteRange(int& start, int& end)
{
    int removed = 0;
    QChar lowest, highest;
    for (int at = end - 1; at >= start; --at) {
        if (!IsInputPosition(at))
            continue;
        if (removed == 0)
            highest = m_buffer[at];
        lowest = m_buffer[at];
        m_buffer.remove(at, 1);
        ++removed;
    }
    // A carriage return / line feed pair stays whole.
    if (removed > 0 && lowest == kCarriageReturn && start < m_buffer.size() && m_buffer[start] == kLineFeed) {
        m_buffer.remove(start, 1);
        ++removed;
    }
    if (removed > 0 && highest == kLineFeed && start > 0 && start <= m_buffer.size() &&
        m_buffer[start - 1] == kCarriageReturn) {
        m_buffer.remove(start - 1, 1);
        --start;
        ++removed;
    }
    if (removed > 0)
        Rewrite();
    return removed;
}

int COXEdit::InsertAt(int position, QChar character)
{
    if (!IsInsertPosition(position))
        position = NextInputPosition(position + 1);
    if (!IsInsertPosition(position))
        return -1;
    m_buffer.insert(position, character);
    CheckLength();
    Rewrite();
    return position;
}

int COXEdit::ReplaceAt(int position, QChar character)
{
    if (!IsInputPosition(position))
        position = NextInputPosition(position + 1);
    if (!IsInputPosition(position))
        return -1;  // overtype never adds at the end of the text
    m_buffer[position] = character;
    CheckLength();
    Rewrite();
    return position;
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
    // Focus by Tab selects everything; the caret goes to the first input position instead, ready for
    // typing.
    if (hasSelectedText() && selectionStart() == 0 && selectedText().size() == text().size())
        setCursorPosition(NextInputPosition(0));
}

void COXEdit::mousePressEvent(QMouseEvent* event)
{
    QLineEdit::mousePressEvent(event);
    if (!hasSelectedText() && !IsInsertPosition(cursorPosition()))
        setCursorPosition(NextInputPosition(0));
}

bool COXEdit::DeleteKey(bool shift)
{
    if (shift)
        return false;  // Shift+Delete cuts: the default handling
    int start = hasSelectedText() ? selectionStart() : cursorPosition();
    int end = hasSelectedText() ? selectionEnd() : start + 1;
    int removed = DeleteRange(start, end);
    while (removed == 0 && end < m_buffer.size()) {
        ++start;
        ++end;
        removed = DeleteRange(start, end);
    }
    if (removed > 0)
        setCursorPosition(start);  // DeleteRange has rewritten the field
    return true;
}

void COXEdit::Backspace()
{
    if (hasSelectedText()) {
        int start = selectionStart();
        int end = selectionEnd();
        if (DeleteRange(start, end) > 0)
            setCursorPosition(start);
        return;
    }
    int end = cursorPosition();
    int start = end - 1;
    while (start >= 0) {
        if (DeleteRange(start, end) > 0) {
            setCursorPosition(start);
            return;
        }
        --start;
        --end;
    }
}

void COXEdit::TypeCharacter(QChar character)
{
    int position = cursorPosition();
    if (hasSelectedText()) {
        int start = selectionStart();
        int end = selectionEnd();
        if (DeleteRange(start, end) == 0) {
            Beep();
            setCursorPosition(NextInputPosition(start));
        }
        position = start;
    } else {
        if ((m_styles & kNumber) && !character.isDigit()) {
            Beep();  // a number field refuses anything but digits
            return;
        }
        if (!IsInsertPosition(position)) {
            Beep();
            setCursorPosition(NextInputPosition(position));
            return;
        }
    }
    const bool lineBreak = character == kCarriageReturn;
    const auto put = [this](int at, QChar c) { return m_insert ? InsertAt(at, c) : ReplaceAt(at, c); };
    int used = put(position, character);
    if (used >= 0 && lineBreak)
        used = InsertAt(used + 1, kLineFeed);  // a line break is the pair, inserted whole
    if (used < 0) {
        Beep();
        Rewrite(position);
        return;
    }
    setCursorPosition(used + 1);  // the insertion has rewritten the field
}

void COXEdit::Paste()
{
    const int start = hasSelectedText() ? selectionStart() : cursorPosition();
    ++m_rewriteDepth;
    paste();  // the default handling, then the whole field's text becomes the buffer
    --m_rewriteDepth;
    const QString pasted = text();
    m_buffer.clear();
    SetInputData(pasted, 0);
    // The caret stays before the pasted text.
    setCursorPosition(NextInputPosition(start));
}

void COXEdit::CutOrClear(bool cut)
{
    if (!hasSelectedText())
        return;
    int start = selectionStart();
    int end = selectionEnd();
    if (cut)
        QApplication::clipboard()->setText(selectedText());
    if (DeleteRange(start, end) > 0)
        setCursorPosition(start);
}

bool COXEdit::event(QEvent* event)
{
    // Insert toggles the edit's overtype mode; a window binding the key to a command of its own would
    // otherwise take it from the focused edit. Shift+Insert and Ctrl+Insert stay paste and copy.
    if (event->type() == QEvent::ShortcutOverride && !isReadOnly()) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
        if (key->key() == Qt::Key_Insert && !(modifiers & (Qt::ShiftModifier | Qt::ControlModifier))) {
            event->accept();
            return true;
        }
    }
    return QLineEdit::event(event);
}

void COXEdit::keyPressEvent(QKeyEvent* event)
{
    if (isReadOnly()) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    const bool shift = modifiers & Qt::ShiftModifier;
    const bool ctrl = modifiers & Qt::ControlModifier;
    // A key that changed the buffer is an edit of the user's, as for any line edit.
    struct EditReport {
        COXEdit& edit;
        const QString before;
        ~EditReport()
        {
            if (edit.m_buffer != before)
                emit edit.textEdited(edit.m_buffer);
        }
    } report{*this, m_buffer};

    if (event == QKeySequence::Paste) {
        Paste();
        event->accept();
        return;
    }
    if (event == QKeySequence::Cut) {
        CutOrClear(true);
        event->accept();
        return;
    }
    switch (event->key()) {
    case Qt::Key_Delete:
        if (DeleteKey(shift)) {
            event->accept();
            return;
        }
        break;
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_Left:
    case Qt::Key_Up:
    case Qt::Key_Right:
    case Qt::Key_Down: {
        QLineEdit::keyPressEvent(event);
        if (shift)
            return;
        const int key = event->key();
        const bool forward = key == Qt::Key_Home || key == Qt::Key_Right || key == Qt::Key_Down;
        const int from = (key == Qt::Key_Home || key == Qt::Key_End) ? cursorPosition()
                         : hasSelectedText()                          ? selectionStart()
                                                                      : cursorPosition();
        if (key == Qt::Key_Home || key == Qt::Key_End) {
            if (IsInsertPosition(from))
                return;
        }
        setCursorPosition(forward ? NextInputPosition(from) : PrevInputPosition(from));
        return;
    }
    case Qt::Key_Insert:
        if (!shift && !ctrl) {
            m_insert = !m_insert;
            event->accept();
            return;
        }
        break;
    case Qt::Key_Backspace:
        Backspace();
        event->accept();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter: {
        // Ctrl+Enter is a line feed, taken as a line break by a multi-line field; Enter is taken only
        // by a multi-line field that wants returns. Otherwise the dialog gets the key.
        const bool multiLine = m_styles & kMultiLine;
        if (multiLine && (ctrl || (m_styles & kWantReturn))) {
            TypeCharacter(kCarriageReturn);
            event->accept();
            return;
        }
        break;
    }
    default: {
        const QString typed = event->text();
        const bool printable = typed.size() == 1 && typed[0].isPrint() &&
                               !(modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
        if (printable) {
            TypeCharacter(typed[0]);
            event->accept();
            return;
        }
        break;
    }
    }
    QLineEdit::keyPressEvent(event);
}
