// Drawing, colour access and the in-place renaming of the colour list.
#include "panel/views/controls/colors_list_box.h"

#include <QApplication>
#include <QColorDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <QStyledItemDelegate>

#include "widgets/color_ref.h"

namespace {

// The colour has its own data slot apart from the text, so renaming a row leaves it alone.
// AddColor and SetColor write it; GetColor and the delegate read it.
constexpr int kColorRole = Qt::UserRole + 1;
constexpr double kGoldenRatio = 1.618034;

}  // namespace

// Draws one row: swatch then name; measures rows as high as the list font's characters.
class COXColorsListBox::Delegate : public QStyledItemDelegate {
public:
    // The list is also the Qt parent, so it deletes the delegate and m_list stays valid for the
    // delegate's life.
    explicit Delegate(COXColorsListBox* list) : QStyledItemDelegate(list), m_list(list) {}

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        return QSize(m_list->viewport()->width(), m_list->fontMetrics().height());
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const QPalette& colours = option.palette;
        const bool selected = option.state & QStyle::State_Selected;
        painter->save();
        painter->fillRect(option.rect, colours.color(selected ? QPalette::Highlight : QPalette::Base));
        QRect swatch, text;
        m_list->GetItemParts(option.rect, &swatch, &text);
        painter->setPen(colours.color(selected ? QPalette::HighlightedText : QPalette::Text));
        painter->setBrush(widgets::FromColorRef(index.data(kColorRole).toUInt()));
        // drawRect with a one-pixel pen paints one pixel past the given width and height, so the
        // rectangle is shrunk first: a 24 by 15 swatch is passed as 23 by 14.
        painter->drawRect(swatch.adjusted(0, 0, -1, -1));
        painter->drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, index.data().toString());
        if (option.state & QStyle::State_HasFocus) {
            QStyleOptionFocusRect focus;
            focus.rect = option.rect;
            focus.palette = colours;
            focus.state = option.state;
            m_list->style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, painter, m_list);
        }
        painter->restore();
    }

private:
    COXColorsListBox* m_list;
};

COXColorsListBox::COXColorsListBox(QWidget* parent) : QListWidget(parent)
{
    setSelectionMode(QAbstractItemView::SingleSelection);
    // This holds because the delegate measures each row from the list's font alone. A height that
    // depended on the item would break it.
    setUniformItemSizes(true);
    setItemDelegate(new Delegate(this));
    m_renameTimer.setSingleShot(true);
    // Waiting one double-click interval after the release tells a rename click from a double
    // click. EndRename stops the timer and clears the point, so a cancelled click opens no editor.
    connect(&m_renameTimer, &QTimer::timeout, this, [this] {
        if (m_clickPoint != QPoint(-1, -1))
            BeginRename(currentRow());
    });
}

COXColorsListBox::~COXColorsListBox() = default;

int COXColorsListBox::SwatchWidth(int itemHeight)
{
    // A row 16 pixels high gives 15 x 1.618034 = 24.27, so 24.
    return static_cast<int>((itemHeight - 1) * kGoldenRatio);
}

int COXColorsListBox::AddColor(const QString& name, uint32_t color)
{
    auto* item = new QListWidgetItem(name);
    item->setData(kColorRole, color);
    addItem(item);
    return row(item);
}

int COXColorsListBox::GetColor(int index, uint32_t* color) const
{
    // item() answers null for an index outside the list, so a bad index ends in 0 with the
    // caller's colour untouched.
    const QListWidgetItem* entry = item(index);
    if (!entry || !color)
        return 0;
    *color = entry->data(kColorRole).toUInt();
    return 1;
}

int COXColorsListBox::SetColor(int index, uint32_t color, bool repaint)
{
    QListWidgetItem* entry = item(index);
    const QList<QListWidgetItem*> selected = selectedItems();
    if (!entry || selected.isEmpty())
        return 0;
    const bool updates = updatesEnabled();
    // Painting is held back during the change and then returned to the state found, so a caller
    // that had switched updates off keeps them off.
    setUpdatesEnabled(false);
    entry->setData(kColorRole, color);
    selected.front()->setSelected(true);
    setUpdatesEnabled(updates);
    if (repaint)
        viewport()->update();
    return 1;
}

void COXColorsListBox::GetItemParts(const QRect& item, QRect* swatch, QRect* text) const
{
    // For a row 16 high at 96 dpi the swatch is 24 wide and 15 high, one pixel below the top. The
    // gap is 96 / 8 = 12, so the text starts 36 pixels from the left. Either output may be null.
    const int width = SwatchWidth(item.height());
    if (swatch)
        *swatch = QRect(item.left(), item.top() + 1, width, item.height() - 1);
    if (text)
        *text = item.adjusted(width + logicalDpiX() / 8, 0, 0, 0);
}

void COXColorsListBox::paintEvent(QPaintEvent* event)
{
    if (count() > 0) {
        QListWidget::paintEvent(event);
        return;
    }
    // An empty list shows where the first row would be when it has the focus.
    QPainter painter(viewport());
    painter.fillRect(viewport()->rect(), palette().color(QPalette::Base));
    if (hasFocus()) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        focus.rect = QRect(0, 0, viewport()->width(), fontMetrics().height());
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter, this);
    }
}

bool COXColorsListBox::ApproveColor(int index, uint32_t color)
{
    return !m_approveColorChange || m_approveColorChange(index, color);
}

uint32_t COXColorsListBox::PickColor(bool apply)
{
    const int index = currentRow();
    uint32_t current = 0;
    if (selectedItems().isEmpty() || !GetColor(index, &current))
        return kNoColor;
    const QColor picked = QColorDialog::getColor(widgets::FromColorRef(current), parentWidget());
    if (!picked.isValid())
        return kNoColor;
    const uint32_t color = widgets::MakeColorRef(picked.red(), picked.green(), picked.blue());
    // The picked colour is returned even when apply is false or ApproveColor refuses it, so the
    // answer alone does not tell whether the row changed.
    if (apply && ApproveColor(index, color))
        SetColor(index, color, true);
    return color;
}

bool COXColorsListBox::BeginRename(int index, const QString& startText)
{
    // An edit still open is dropped without storing its name, and a waiting click is forgotten.
    EndRename();
    QListWidgetItem* entry = item(index);
    if (!entry)
        return false;
    QRect text;
    GetItemParts(visualItemRect(entry), nullptr, &text);
    m_editIndex = index;
    m_edit = new QLineEdit(viewport());
    m_edit->setObjectName(QStringLiteral("renameEdit"));
    m_edit->setFont(font());
    m_edit->setGeometry(text);
    m_edit->installEventFilter(this);
    // A null startText edits the present name, fully selected. Any other text replaces it with the
    // cursor at the end, so typing goes on after the first character.
    if (startText.isNull()) {
        m_edit->setText(entry->text());
        m_edit->selectAll();
    } else {
        m_edit->setText(startText);
        m_edit->setCursorPosition(int(startText.size()));
    }
    m_edit->show();
    m_edit->setFocus();
    return true;
}

// Drops a rename at whatever stage it is: a remembered click, a running timer or an open editor.
// The typed name is not stored here; ApproveRename does that before it calls this.
void COXColorsListBox::EndRename()
{
    m_renameTimer.stop();
    if (m_edit) {
        // m_edit is cleared and the filter removed before hide(), because hiding a focused editor
        // sends FocusOut, which would lead back here through eventFilter. The deletion is deferred
        // since the call may come from inside the editor's own event.
        QLineEdit* edit = m_edit;
        m_edit = nullptr;
        edit->removeEventFilter(this);
        edit->hide();
        edit->deleteLater();
    }
    m_clickPoint = QPoint(-1, -1);
    m_editIndex = -1;
}

void COXColorsListBox::ApproveRename()
{
    if (!m_edit)
        return;
    // Both are copied before the callback runs, as it may end the edit and reset them.
    const QString name = m_edit->text();
    const int index = m_editIndex;
    if (!m_approveRename || m_approveRename(index, name)) {
        if (QListWidgetItem* entry = item(index))
            entry->setText(name);  // the colour stays with the item
    }
    EndRename();
}

bool COXColorsListBox::MovedFromClick(const QPoint& point) const
{
    const double dx = point.x() - m_clickPoint.x();
    const double dy = point.y() - m_clickPoint.y();
    // 2.25 is 1.5 pixels squared. A move of (1, 1) gives 2 and still counts as a click; (2, 0)
    // gives 4 and does not.
    return dx * dx + dy * dy > 2.25;
}

bool COXColorsListBox::eventFilter(QObject* watched, QEvent* event)
{
    if (m_edit && watched == m_edit) {
        // Losing the focus cancels the edit; false lets the editor still handle the event itself.
        if (event->type() == QEvent::FocusOut) {
            EndRename();
            return false;
        }
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Escape) {
                EndRename();
                return true;
            }
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                ApproveRename();
                return true;
            }
        }
    }
    return QListWidget::eventFilter(watched, event);
}

void COXColorsListBox::mousePressEvent(QMouseEvent* event)
{
    const QPoint at = event->position().toPoint();
    if (m_edit) {
        EndRename();
        QListWidget::mousePressEvent(event);
        return;
    }
    if (m_renaming && event->button() == Qt::LeftButton) {
        QListWidgetItem* entry = itemAt(at);
        QRect text;
        if (entry && entry->isSelected()) {
            GetItemParts(visualItemRect(entry), nullptr, &text);
            if (text.contains(at)) {
                // A left press on the text of a row already selected is only remembered and kept
                // from the base class; the release starts the timer. A first click on a row
                // therefore just selects it.
                m_clickPoint = at;
                return;
            }
        }
    }
    EndRename();
    QListWidget::mousePressEvent(event);
}

void COXColorsListBox::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_clickPoint != QPoint(-1, -1))
        m_renameTimer.start(QApplication::doubleClickInterval());
    QListWidget::mouseReleaseEvent(event);
}

void COXColorsListBox::mouseMoveEvent(QMouseEvent* event)
{
    if (m_clickPoint != QPoint(-1, -1) && !m_edit && MovedFromClick(event->position().toPoint()))
        EndRename();
    QListWidget::mouseMoveEvent(event);
}

void COXColorsListBox::mouseDoubleClickEvent(QMouseEvent*)
{
    // The first click of the pair may have started the rename timer, which would otherwise open an
    // editor later.
    EndRename();
    PickColor(true);
}

void COXColorsListBox::keyPressEvent(QKeyEvent* event)
{
    const QString typed = event->text();
    // Only a printable first character starts a rename, so arrows, Enter and the like still reach
    // the base list.
    if (m_renaming && m_typeToRename && !typed.isEmpty() && typed.at(0).isPrint() && !selectedItems().isEmpty()) {
        if (!BeginRename(currentRow(), typed))
            QApplication::beep();
        return;
    }
    QListWidget::keyPressEvent(event);
}

void CColorsListBox::mouseDoubleClickEvent(QMouseEvent*) {}
