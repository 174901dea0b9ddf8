// The in-place editors: leaving keys, approval of characters, the end of an edit, the growing
// multi-line field and the masked field.
#include "panel/grid/ug_edit.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTextBlock>

#include "panel/grid/ug_ctrl.h"

namespace {

// Runs the in-place editors, which share one path for keys and one way out. HandleKeyDown first
// turns Tab, Enter, Esc and the arrows into LeaveTo or Cancel; typed characters that remain are
// put to the control through ApproveChar before they reach the text. LeaveTo, Cancel and a loss of
// focus meet in EndEdit, which hands the text, the flags and the next cell to the control. The
// control may refuse, and then the edit stays open.
bool IsLeavingChar(unsigned key)
{
    return key == 9 || key == 13 || key == 27;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Shared behaviour

void CUGEditBase::ResetFlags()
{
    m_lastKey = 0;
    m_cancel = 0;
    m_continueFlag = 0;
}

// The control gets the address of the character and can replace it, so callers must go on with
// *key. m_lastKey keeps the character as it was typed.
bool CUGEditBase::ApproveChar(unsigned* key)
{
    m_lastKey = *key;
    return m_ctrl->VerifyEditChar(Widget(), key) != 0;
}

// The target is passed on as computed: Left in column 0 asks for column -1. Naming the control's
// window as the new focus makes EndEdit put the focus on the cell area.
void CUGEditBase::LeaveTo(int col, int row)
{
    m_nextCol = col;
    m_nextRow = row;
    m_continueFlag = 1;
    EndEdit(m_ctrl->GetWindow());
}

void CUGEditBase::Cancel()
{
    m_cancel = 1;
    // An earlier LeaveTo may have left this at 1 if the control kept the edit open.
    m_continueFlag = 0;
    EndEdit(m_ctrl->GetWindow());
}

// True means the key is used up and must not reach the Qt base class.
bool CUGEditBase::HandleKeyDown(QKeyEvent* event)
{
    const int col = m_ctrl->GetEditCol();
    const int row = m_ctrl->GetEditRow();
    const bool shift = (event->modifiers() & Qt::ShiftModifier) != 0;
    switch (event->key()) {
    case Qt::Key_Backtab:
        LeaveTo(col - 1, row);
        return true;
    case Qt::Key_Tab:
        LeaveTo(shift ? col - 1 : col + 1, row);
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if ((event->modifiers() & Qt::ControlModifier) && MultiLineCell()) {
            InsertText("\n");
            return true;
        }
        LeaveTo(col, row + 1);
        return true;
    case Qt::Key_Down:
        LeaveTo(col, row + 1);
        return true;
    case Qt::Key_Up:
        LeaveTo(col, row - 1);
        return true;
    case Qt::Key_Left:
        // An arrow leaves the cell only when the caret is at the end of its way with no selection
        // to collapse; in an empty field both arrows leave at once.
        if (CaretPosition() == 0 && !HasSelectedText()) {
            LeaveTo(col - 1, row);
            return true;
        }
        return false;
    case Qt::Key_Right:
        // SetText selects everything, so Right pressed straight after opening moves on to the next
        // cell.
        if ((CaretPosition() == TextLength() && !HasSelectedText()) || AllSelected()) {
            LeaveTo(col + 1, row);
            return true;
        }
        return false;
    case Qt::Key_Escape:
        Cancel();
        return true;
    case Qt::Key_Delete: {
        unsigned key = 127;
        // A refusal returns true, which swallows the key; approval lets the caller go on with it.
        return !ApproveChar(&key);
    }
    default:
        return false;
    }
}

void CUGEditBase::EndEdit(QWidget* newFocus)
{
    // Moving the focus below sends a focus-out event that calls back in here, and m_ending stops
    // that second pass. The other tests drop calls that come while the control itself is ending
    // the edit, after it is over, or from an editor that is not the current one.
    if (m_ending || m_ctrl->IsEndingEdit() || !m_ctrl->IsEditing() || m_ctrl->GetEditCtrl() != Widget())
        return;
    m_ending = true;
    CUGCtrlWnd* wnd = m_ctrl->GetWindow();
    const bool insideControl =
        newFocus != nullptr && wnd != nullptr && (newFocus == wnd || wnd->isAncestorOf(newFocus));
    // A null newFocus counts as outside, so with this option on, switching to another application
    // cancels the edit as Esc does.
    if (m_ctrl->Sheet()->cancelEditOnKillFocus && !insideControl)
        m_cancel = 1;
    if (newFocus != wnd)
        m_ctrl->OnKillFocus(UG_GRID, newFocus);
    else if (wnd != nullptr)
        wnd->m_grid->setFocus(Qt::OtherFocusReason);
    // Read before the control is told, because the way back below needs the edited cell even if
    // the control has moved on.
    const int editCol = m_ctrl->GetEditCol(), editRow = m_ctrl->GetEditRow();
    const int result = m_ctrl->EditCtrlFinished(Text().toStdString(), m_cancel, m_continueFlag, m_nextCol, m_nextRow);
    m_ending = false;
    if (result == 0) {
        // The control keeps the edit open: back to its cell, and the focus back while it stays in
        // the application (another application's window is not robbed of it).
        m_ctrl->GotoCell(editCol, editRow);
        if (newFocus != nullptr && QApplication::activeWindow() != nullptr)
            Widget()->setFocus(Qt::OtherFocusReason);
    }
}

// ---------------------------------------------------------------------------------------------
// The multi-line editor

CUGEdit::CUGEdit(CUGCtrl* ctrl, QWidget* parent) : QPlainTextEdit(parent), CUGEditBase(ctrl)
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setTabChangesFocus(false);
    document()->setDocumentMargin(1);
    hide();
    connect(this, &QPlainTextEdit::textChanged, this, [this] { AutoSize(); });
}

// The control must have its edit cell set before this call. Growth needs both the m_autoSize
// switch and a cell type that lets this cell overflow.
void CUGEdit::SetText(const QString& text)
{
    setPlainText(text);
    selectAll();
    ResetFlags();
    CUGCell* cell = m_ctrl->GetEditCell();
    setReadOnly(cell->GetReadOnly() != 0);
    m_autoSizeNow = m_autoSize && m_ctrl->GetCellType(cell->GetCellType())->CanOverflow(cell);
}

int CUGEdit::CaretPosition() const
{
    return textCursor().position();
}

bool CUGEdit::HasSelectedText() const
{
    return textCursor().hasSelection();
}

bool CUGEdit::AllSelected() const
{
    const QTextCursor cursor = textCursor();
    return cursor.hasSelection() && cursor.selectionStart() == 0 && cursor.selectionEnd() == TextLength();
}

bool CUGEdit::MultiLineCell() const
{
    return (m_ctrl->GetEditCell()->GetCellTypeEx() & UGCT_NORMALMULTILINE) != 0;
}

void CUGEdit::TypeChar(unsigned key)
{
    if (!ApproveChar(&key))
        return;
    // insertText replaces a selection, so the first character after SetText overwrites the old
    // content.
    textCursor().insertText(QString(QChar(char16_t(key))));
}

bool CUGEdit::event(QEvent* event)
{
    // Tab and Esc end the edit before the focus chain or the dialog can take them.
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab || key->key() == Qt::Key_Escape) {
            keyPressEvent(key);
            return true;
        }
    }
    return QPlainTextEdit::event(event);
}

void CUGEdit::keyPressEvent(QKeyEvent* event)
{
    if (HandleKeyDown(event))
        return;
    const QString text = event->text();
    if (!text.isEmpty() && !IsLeavingChar(text[0].unicode())) {
        unsigned key = text[0].unicode();
        if (!ApproveChar(&key))
            return;
        // The event still carries the typed character, so a replacement is inserted here and the
        // event goes no further.
        if (key != text[0].unicode()) {
            textCursor().insertText(QString(QChar(char16_t(key))));
            return;
        }
    }
    QPlainTextEdit::keyPressEvent(event);
}

void CUGEdit::focusInEvent(QFocusEvent* event)
{
    QPlainTextEdit::focusInEvent(event);
    ensureCursorVisible();
}

void CUGEdit::focusOutEvent(QFocusEvent* event)
{
    setReadOnly(false);
    QPlainTextEdit::focusOutEvent(event);
    QWidget* next = QApplication::focusWidget();
    EndEdit(next == this ? nullptr : next);
}

// Enlarges the field towards cell borders and never shrinks it. Take a field at left 100, 80 wide,
// in a parent 400 wide: text measured from 102 and 120 wide ends at 222, beyond 180. If the cell
// at x 223 has its right edge at 260, right becomes 259 and the width 159.
void CUGEdit::AutoSize()
{
    if (!m_autoSizeNow || !m_ctrl->Sheet()->enableCellOverLap || parentWidget() == nullptr)
        return;
    QWidget* holder = parentWidget();
    const QRect field = geometry();
    const QFontMetrics metrics(font());
    const int left = field.left() + 2;
    // Text wraps at the parent's right edge, and the added characters reserve room for the next
    // ones typed.
    const QRect measured = metrics.boundingRect(QRect(left, field.top(), std::max(1, holder->width() - left), 100000),
                                                Qt::TextWordWrap, toPlainText() + " X X");
    int right = field.left() + field.width();
    int bottom = field.top() + field.height();
    const int measuredBottom = std::min(measured.top() + measured.height(), holder->height() - 1);
    int col = 0, row = 0;
    UGRect cell;
    if (measured.left() + measured.width() > right) {
        if (m_ctrl->GetCellFromPoint(measured.left() + measured.width() + 1, measured.top() + 1, &col, &row, &cell) ==
            0)
            right = std::min(cell.right, holder->width()) - 1;
        else
            right = holder->width() - 1;
    }
    if (measuredBottom > bottom) {
        right = holder->width();
        if (m_ctrl->GetCellFromPoint(field.left() + 1, measuredBottom + 1, &col, &row, &cell) == 0)
            bottom = cell.bottom - 1;
        else
            bottom = measuredBottom;
    }
    // The parent's height caps the bottom first; the old size is applied last, so it wins.
    bottom = std::max(std::min(bottom, holder->height() - 1), field.top() + field.height());
    right = std::max(right, field.left() + field.width());
    if (right == field.left() + field.width() && bottom == field.top() + field.height())
        return;
    setGeometry(field.left(), field.top(), right - field.left(), bottom - field.top());
}

// ---------------------------------------------------------------------------------------------
// The masked editor

CUGMaskedEdit::CUGMaskedEdit(CUGCtrl* ctrl, QWidget* parent) : QLineEdit(parent), CUGEditBase(ctrl)
{
    setFrame(false);
    hide();
}

bool CUGMaskedEdit::FitsClass(QChar maskChar, QChar c)
{
    switch (maskChar.unicode()) {
    case '0':
        return c.isDigit();
    case '9':
        return c.isDigit() || c == ' ';
    case '#':
        return c.isDigit() || c == ' ' || c == '+' || c == '-';
    case 'L':
        return c.isLetter();
    case '?':
        return c.isLetter() || c == ' ';
    case 'A':
        return c.isLetterOrNumber();
    case 'a':
        return c.isLetterOrNumber() || c == ' ';
    case '&':
    case 'C':
        return c.isPrint();
    default:
        return false;
    }
}

// Splits the mask into two strings of equal length: at each position either m_classes holds a mask
// character or m_literals holds a fixed one, with kNoClass in the other. A backslash makes the
// next character fixed, so 0\A0 gives digit, fixed A, digit. An empty mask only switches masking
// off.
int CUGMaskedEdit::SetMask(const QString& mask)
{
    static const QString kMaskChars = "09#L?Aa&C";
    if (mask.isEmpty()) {
        m_useMask = false;
        return 0;
    }
    m_mask = mask;
    m_useMask = true;
    setMaxLength(int(mask.size()));
    m_classes.clear();
    m_literals.clear();
    for (qsizetype i = 0; i < mask.size(); ++i) {
        QChar c = mask[i];
        bool literal = !kMaskChars.contains(c);
        if (c == '\\' && i + 1 < mask.size()) {
            c = mask[++i];
            literal = true;
        }
        m_classes += literal ? QChar(kNoClass) : c;
        m_literals += literal ? c : QChar(kNoClass);
    }
    const int caret = cursorPosition();
    setText(ApplyMask(text()));
    setCursorPosition(std::min(caret, int(text().size())));
    return 0;
}

// Literals are written without using up input, and input that does not fit is skipped. With mask
// 00/00, both 1234 and 12/34 become 12/34, while 12 stays 12 because the loop ends with the input.
QString CUGMaskedEdit::ApplyMask(const QString& input) const
{
    QString out;
    qsizetype at = 0;
    for (qsizetype position = 0; position < m_classes.size() && at < input.size(); ++position) {
        if (m_classes[position] == QChar(kNoClass)) {
            out += m_literals[position];
            continue;
        }
        while (at < input.size() && !FitsClass(m_classes[position], input[at]))
            ++at;
        if (at >= input.size())
            break;
        out += input[at++];
    }
    return out;
}

// The check also edits the field: it removes the selection and inserts a literal that stands at
// the caret. With mask 00/00 and 12 entered, typing 3 puts in the slash and accepts the 3; typing
// a slash puts in the literal and refuses the typed one.
bool CUGMaskedEdit::MaskAccepts(QChar c)
{
    if (!m_useMask || !c.isPrint())
        return true;
    if (hasSelectedText())
        del();
    int position = cursorPosition();
    if (position >= m_classes.size())
        return false;
    if (m_classes[position] == QChar(kNoClass)) {
        m_insertingLiteral = true;
        insert(QString(m_literals[position]));
        m_insertingLiteral = false;
        position = cursorPosition();
        if (position >= m_classes.size())
            return false;
    }
    return m_classes[position] == QChar(kNoClass) || FitsClass(m_classes[position], c);
}

void CUGMaskedEdit::TypeChar(unsigned key)
{
    if (!ApproveChar(&key))
        return;
    const QChar c{char16_t(key)};
    // The mask tests the character as approved, after any replacement, and OnEditVerify is asked
    // only once it fits.
    if (!MaskAccepts(c) || m_ctrl->OnEditVerify(m_ctrl->GetEditCol(), m_ctrl->GetEditRow(), this, &key) == 0)
        return;
    insert(QString(QChar(char16_t(key))));
}

bool CUGMaskedEdit::event(QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab || key->key() == Qt::Key_Escape) {
            keyPressEvent(key);
            return true;
        }
    }
    return QLineEdit::event(event);
}

void CUGMaskedEdit::keyPressEvent(QKeyEvent* event)
{
    if (HandleKeyDown(event))
        return;
    const QString typed = event->text();
    if (!typed.isEmpty() && !IsLeavingChar(typed[0].unicode()) && !m_insertingLiteral) {
        TypeChar(typed[0].unicode());
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void CUGMaskedEdit::focusInEvent(QFocusEvent* event)
{
    QLineEdit::focusInEvent(event);
}

void CUGMaskedEdit::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    // Lifts the limit set by SetMask back to QLineEdit's default. An empty mask does not reset it,
    // so a later text could otherwise be cut to the old mask's length.
    setMaxLength(32767);
    QWidget* next = QApplication::focusWidget();
    EndEdit(next == this ? nullptr : next);
}
