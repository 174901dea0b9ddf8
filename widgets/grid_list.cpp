// Editing, travel and grid lines of COXGridList. The editor is Qt's item editor, made by a delegate
// that hands the list the key that ended the edit and stores the text through the list.
#include "widgets/grid_list.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>
#include <QTimer>

// Edits cells of a flat tree widget in place, carries the edit from cell to cell by key and paints
// dotted lines over the rows. An edit begins in EditCellNow, for which the delegate makes the
// editor. A travel key is first recorded on the list, then the text is committed through
// SetCellText, and closeEditor last reads the key and the refusal flag to choose the next cell.
// That cell is queued through EditCell, so its editor opens after the old one has finished
// closing. The flags for editable columns follow the widget's column count lazily.
class COXGridDelegate : public QStyledItemDelegate {
public:
    explicit COXGridDelegate(COXGridList* list) : QStyledItemDelegate(list), m_list(list) {}

    // A null answer keeps Qt from opening an editor. EditCellNow marks the whole row editable, so
    // a locked column has to be turned away per column, here as well as there.
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const override
    {
        if (!m_list->IsColumnEditable(index.column()))
            return nullptr;
        auto* editor = new COXGridEdit(parent);
        editor->setFrame(false);
        // Held in a QPointer, so it turns null by itself when Qt deletes the editor.
        m_list->m_editor = editor;
        m_list->m_editColumn = index.column();
        // A key or a refusal left over from the last edit would make closeEditor travel, or stay,
        // for the wrong reason.
        m_list->m_endKey = 0;
        m_list->m_refused = false;
        return editor;
    }

    // Stores through the list instead of the model, so that CanChangeCell can refuse and
    // cellChanged is sent. A refusal is left in m_refused for closeEditor to find.
    void setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex& index) const override
    {
        auto* edit = static_cast<COXGridEdit*>(editor);
        if (!m_list->SetCellText(index.row(), index.column(), edit->text()))
            m_list->m_refused = true;
    }

protected:
    // Takes the travel keys before QStyledItemDelegate, which would answer Tab and Backtab by
    // moving to an item of its own choice. Enter and Escape keep Qt's handling and leave m_endKey
    // at 0.
    bool eventFilter(QObject* object, QEvent* event) override
    {
        auto* editor = qobject_cast<COXGridEdit*>(object);
        if (editor && event->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(event);
            switch (key->key()) {
            case Qt::Key_Tab:
            case Qt::Key_Backtab:
            case Qt::Key_Insert:
            case Qt::Key_Up:
            case Qt::Key_Down:
                // The key ends the edit; the list travels by it once the text is stored.
                m_list->RecordEndKey(key->key(), key->modifiers());
                // Commit before close: setModelData must have had its chance to set m_refused by
                // the time closeEditor reads it.
                emit commitData(editor);
                emit closeEditor(editor, QAbstractItemDelegate::NoHint);
                return true;
            default:
                break;
            }
        }
        return QStyledItemDelegate::eventFilter(object, event);
    }

private:
    COXGridList* m_list;
};

COXGridList::COXGridList(QWidget* parent) : QTreeWidget(parent)
{
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setItemDelegate(new COXGridDelegate(this));
    InitGrid();
}

// Locks every column and goes back to the application's font, so a later call drops what
// SetEditable has set.
void COXGridList::InitGrid()
{
    m_editable.fill(false, columnCount());
    QPalette colours = palette();
    colours.setColor(QPalette::Base, colours.color(QPalette::Base));
    setPalette(colours);
    SetTextFont(nullptr, true);
}

// Columns can come and go through QTreeWidget without this class being told. Going from 2 columns
// to 4 keeps the first two flags and adds two false ones.
void COXGridList::SyncEditableFlags()
{
    if (m_editable.size() != columnCount())
        m_editable.resize(columnCount(), false);
}

// Hiding the lines ignores the colour passed in and keeps the earlier one.
void COXGridList::SetGridLines(bool show, const QColor& colour, bool redraw)
{
    m_gridLines = show;
    if (show)
        m_gridColour = colour;
    if (redraw)
        viewport()->update();
}

void COXGridList::GetGridLines(bool& show, QColor& colour) const
{
    show = m_gridLines;
    colour = m_gridColour.isValid() ? m_gridColour : QColor(Qt::black);
}

void COXGridList::SetGridLineOrientation(bool horizontal, bool vertical)
{
    // With the lines switched off the choice is stored without a repaint, as nothing visible
    // changes.
    const bool changed = horizontal != m_horizontalLines || vertical != m_verticalLines;
    m_horizontalLines = horizontal;
    m_verticalLines = vertical;
    if (m_gridLines && changed)
        viewport()->update();
}

bool COXGridList::SetTextFont(const QFont* font, bool redraw)
{
    setFont(font ? *font : QApplication::font());
    if (redraw)
        viewport()->update();
    return true;
}

void COXGridList::SetEditable(bool editable, int column)
{
    SyncEditableFlags();
    for (int i = 0; i < m_editable.size(); ++i) {
        if (column < 0 || i == column)
            m_editable[i] = editable;
    }
}

// Being const, it can't resize the flags, so it checks the column against both the flags and the
// widget: either may be the shorter one for a while.
bool COXGridList::IsColumnEditable(int column) const
{
    return column >= 0 && column < m_editable.size() && column < columnCount() && m_editable[column];
}

int COXGridList::FirstEditableColumn() const
{
    for (int i = 0; i < columnCount(); ++i) {
        if (IsColumnEditable(i))
            return i;
    }
    return -1;
}

// True means the edit is queued, not that an editor has opened: EditCellNow checks the cell again
// when the timer fires, as rows or flags may have changed by then.
bool COXGridList::EditCell(int item, int column)
{
    const_cast<COXGridList*>(this)->SyncEditableFlags();
    if (column < 0)
        column = FirstEditableColumn();
    if (column < 0 || !IsColumnEditable(column) || item < 0 || item >= topLevelItemCount())
        return false;
    QPointer<COXGridList> self(this);
    // A zero timer fires once control is back in the event loop. closeEditor calls this while the
    // old editor's key press is still being handled.
    QTimer::singleShot(0, this, [self, item, column] {
        if (self)
            self->EditCellNow(item, column);
    });
    return true;
}

COXGridEdit* COXGridList::EditCellNow(int item, int column)
{
    SyncEditableFlags();
    if (column < 0)
        column = FirstEditableColumn();
    QTreeWidgetItem* row = topLevelItem(item);
    if (!row || !IsColumnEditable(column))
        return nullptr;
    // Qt won't edit an item without this flag. It covers the whole row and stays set after the
    // edit.
    row->setFlags(row->flags() | Qt::ItemIsEditable);
    const QModelIndex index = indexFromItem(row, column);
    // closeEditor takes the row it travels from out of currentIndex, so the edited cell has to be
    // the current one.
    setCurrentIndex(index);
    scrollTo(index);
    setFocus();
    // AllEditTriggers forces the edit although the constructor set the list's own triggers to
    // none.
    if (!edit(index, QAbstractItemView::AllEditTriggers, nullptr))
        return nullptr;
    return m_editor;
}

void COXGridList::RecordEndKey(int key, Qt::KeyboardModifiers modifiers)
{
    m_endKey = key;
    m_endModifiers = modifiers;
}

void COXGridList::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint)
{
    // Copied before the base class runs, and the key is then cleared, so one key press moves the
    // edit at most once.
    const int key = m_endKey;
    const Qt::KeyboardModifiers modifiers = m_endModifiers;
    const bool refused = m_refused;
    int row = currentIndex().row();
    int column = m_editColumn;
    m_endKey = 0;
    QTreeWidget::closeEditor(editor, hint);
    if (hint == QAbstractItemDelegate::RevertModelCache || refused || key == 0 || row < 0)
        return;  // cancelled, refused, or ended by no travel key: stay
    int rowStep = 0, columnStep = 0;
    switch (key) {
    // Shift+Tab may arrive as Tab with Shift held or as Backtab; both step back.
    case Qt::Key_Tab:
        columnStep = (modifiers & Qt::ShiftModifier) ? -1 : 1;
        break;
    case Qt::Key_Backtab:
        columnStep = -1;
        break;
    case Qt::Key_Insert:
        columnStep = 1;
        break;
    case Qt::Key_Up:
        rowStep = -1;
        break;
    case Qt::Key_Down:
        rowStep = 1;
        break;
    default:
        return;
    }
    // With a single editable column Tab comes back to the same cell, the answer is false and the
    // edit just ends.
    if (NextEditableCell(rowStep, columnStep, row, column))
        EditCell(row, column);
}

bool COXGridList::NextEditableCell(int rowCount, const QVector<bool>& editable, int rowStep, int columnStep, int& row,
                                   int& column)
{
    const int startRow = row;
    const int startColumn = column;
    // With 5 rows, Down from row 4 gives 5 and so 0, and Up from row 0 gives -1 and so 4.
    if (rowStep != 0 && rowCount > 0) {
        row += rowStep;
        if (row < 0)
            row = rowCount - 1;
        else if (row >= rowCount)
            row = 0;
    }
    if (columnStep != 0) {
        const int count = int(editable.size());
        int found = -1;
        for (int c = column + columnStep; c >= 0 && c < count; c += columnStep) {
            if (editable[c]) {
                found = c;
                break;
            }
        }
        // With columns locked, open, open and a step of 1 from column 2, the first search runs out
        // at 3; this one starts at 0, skips the locked column and takes 1.
        if (found < 0) {
            // Off the end: start again from the other end, up to the current column.
            for (int c = columnStep > 0 ? 0 : count - 1; columnStep > 0 ? c <= column : c >= column; c += columnStep) {
                if (c >= 0 && c < count && editable[c]) {
                    found = c;
                    break;
                }
            }
        }
        // With no editable column the column stays as it was.
        if (found >= 0)
            column = found;
    }
    return row != startRow || column != startColumn;
}

bool COXGridList::NextEditableCell(int rowStep, int columnStep, int& row, int& column) const
{
    QVector<bool> editable(columnCount());
    for (int i = 0; i < columnCount(); ++i)
        editable[i] = IsColumnEditable(i);
    return NextEditableCell(topLevelItemCount(), editable, rowStep, columnStep, row, column);
}

bool COXGridList::CanChangeCell(int, int, const QString&)
{
    return true;
}

bool COXGridList::SetCellText(int item, int column, const QString& text)
{
    QTreeWidgetItem* row = topLevelItem(item);
    if (!row || column < 0 || column >= columnCount())
        return false;
    if (column != 0 && !CanChangeCell(item, column, text))
        return false;
    row->setText(column, text);
    // Sent once the text is in the item, even when it equals the old text.
    emit cellChanged(item, column, text);
    return true;
}

// Leaves item, column and rect untouched when no cell lies under the point.
bool COXGridList::HitTestCell(const QPoint& point, int& item, int& column, QRect& rect) const
{
    const QModelIndex index = indexAt(point);
    if (!index.isValid())
        return false;
    item = index.row();
    column = index.column();
    rect = visualRect(index);
    return true;
}

QRect COXGridList::GetCellRect(int item, int column) const
{
    QTreeWidgetItem* row = topLevelItem(item);
    return row ? visualRect(indexFromItem(row, column)) : QRect();
}

int COXGridList::GetFocusedItem() const
{
    return currentIndex().isValid() ? currentIndex().row() : -1;
}

void COXGridList::Beep()
{
    QApplication::beep();
}

void COXGridList::keyPressEvent(QKeyEvent* event)
{
    SyncEditableFlags();
    const int focused = GetFocusedItem();
    if (event->key() == Qt::Key_Insert && state() != QAbstractItemView::EditingState) {
        if (focused >= 0)
            EditCellNow(focused, -1);
        event->accept();
        return;
    }
    const QString typed = event->text();
    // One printable character without Ctrl, Alt or Meta; a space counts, while Enter and Escape go
    // on to the tree widget.
    const bool character = typed.size() == 1 && typed[0].isPrint() &&
                           !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    if (m_autoEdit && character && focused >= 0) {
        // Typing starts editing the first editable column with the typed character as its text.
        if (FirstEditableColumn() < 0) {
            Beep();
        } else if (COXGridEdit* editor = EditCellNow(focused, -1)) {
            // Replaces the cell's text that the editor opened with, and leaves the cursor behind
            // the typed character so that the next one follows it.
            editor->setText(typed);
            editor->setCursorPosition(1);
        }
        event->accept();
        return;
    }
    QTreeWidget::keyPressEvent(event);
}

void COXGridList::drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // The row is painted first, so that its background doesn't cover the lines.
    QTreeWidget::drawRow(painter, option, index);
    if (!m_gridLines)
        return;
    painter->save();
    painter->setPen(QPen(m_gridColour.isValid() ? m_gridColour : QColor(Qt::black), 0, Qt::DotLine));
    const QRect row = option.rect;
    if (m_verticalLines) {
        for (int c = 0; c < columnCount(); ++c) {
            // A column at 100 that is 50 wide ends at pixel 149. The position is the viewport's,
            // so sideways scrolling is already in it.
            const int right = header()->sectionViewportPosition(c) + header()->sectionSize(c) - 1;
            if (right > row.right())
                break;
            // Starts on an even pixel, 22 for a top of 21, so the dots keep their rhythm from one
            // row to the next.
            painter->drawLine(right, row.top() + (row.top() & 1), right, row.bottom());
        }
    }
    if (m_horizontalLines)
        painter->drawLine(row.left(), row.bottom(), row.right(), row.bottom());
    painter->restore();
}
