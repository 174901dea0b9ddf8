// Scroll-bar decisions, key table and wheel of COXScrollWnd.
#include "widgets/scroll_window.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QWheelEvent>
#include <climits>

namespace {

// Every way of scrolling ends in the values of the two Qt scroll bars, which are the one place the
// position is kept. SetScrollSizes stores the pixel sizes and has UpdateBars choose the bars and
// their ranges; a resize runs that choice again. Keys and the wheel turn into a pixel delta for
// OnScrollBy, which clamps it and sets the bars. Qt then calls scrollContentsBy, which repaints
// the viewport, and OnPrepareDC shifts the painter by the position. Until SetScrollSizes gives a
// mode other than 0, UpdateBars does nothing and both bars stay off.
enum class Move { LineBack, LineForward, PageBack, PageForward, Start, End };

// One row of the key table. OnKeyScroll takes the first row that fits, and the direction also
// selects whether the width or the height of the line and page sizes is used.
struct KeyScroll {
    int key;
    Qt::KeyboardModifiers modifiers;  // which must be held; others are ignored
    bool vertical;
    Move move;
};

// Tab pages right (Shift+Tab left), Home and End go to the ends of the line or, with Ctrl, of the text.
const KeyScroll kKeyTable[] = {
    {Qt::Key_Backtab, Qt::NoModifier, false, Move::PageBack},
    {Qt::Key_Tab, Qt::ShiftModifier, false, Move::PageBack},
    {Qt::Key_Tab, Qt::NoModifier, false, Move::PageForward},
    {Qt::Key_PageUp, Qt::NoModifier, true, Move::PageBack},
    {Qt::Key_PageDown, Qt::NoModifier, true, Move::PageForward},
    {Qt::Key_Home, Qt::ControlModifier, true, Move::Start},
    {Qt::Key_Home, Qt::NoModifier, false, Move::Start},
    {Qt::Key_End, Qt::ControlModifier, true, Move::End},
    {Qt::Key_End, Qt::NoModifier, false, Move::End},
    {Qt::Key_Left, Qt::NoModifier, false, Move::LineBack},
    {Qt::Key_Right, Qt::NoModifier, false, Move::LineForward},
    {Qt::Key_Up, Qt::NoModifier, true, Move::LineBack},
    {Qt::Key_Down, Qt::NoModifier, true, Move::LineForward},
};

}  // namespace

COXScrollWnd::COXScrollWnd(QWidget* parent) : QAbstractScrollArea(parent)
{
    // The policies double as the record of which bars are in use: OnScrollBy and wheelEvent read
    // them, so both start as off until UpdateBars decides.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFocusPolicy(Qt::StrongFocus);
}

// Pages are derived before lines, because a missing line size is a tenth of the final page. A
// total of 2000 by 1000 with no page or line gives a page of 200 by 100 and a line of 20 by 10.
// Heights may come in negative and are stored by their magnitude.
void COXScrollWnd::SetScrollSizes(int mode, const QSize& total, const QSize& page, const QSize& line)
{
    const int oldMode = m_mode;
    m_mode = mode;
    m_total = QSize(std::max(0, total.width()), std::abs(total.height()));
    m_page = QSize(page.width(), std::abs(page.height()));
    m_line = QSize(line.width(), std::abs(line.height()));
    if (m_page.width() == 0)
        m_page.setWidth(m_total.width() / 10);
    if (m_page.height() == 0)
        m_page.setHeight(m_total.height() / 10);
    if (m_line.width() == 0)
        m_line.setWidth(m_page.width() / 10);
    if (m_line.height() == 0)
        m_line.setHeight(m_page.height() / 10);
    UpdateBars();
    // UpdateBars repaints only through a changed bar or position, so a change of mode asks for its
    // own repaint.
    if (mode != oldMode)
        viewport()->update();
}

// With 16-pixel bars and an area of 200 by 200, a total of 300 by 190 needs the horizontal bar;
// that leaves the height 190 - 200 + 16 = 6 pixels short, so the vertical bar shows too. A total
// of 190 by 300 comes to both bars through the second check. One pass is enough, since the late
// horizontal bar is added only when the vertical one already shows.
void COXScrollWnd::NeededBars(const QSize& total, const QSize& area, const QSize& barSizes, bool& horizontal,
                              bool& vertical)
{
    int rangeWidth = total.width() - area.width();
    int rangeHeight = total.height() - area.height();
    horizontal = rangeWidth > 0;
    if (horizontal)
        rangeHeight += barSizes.height();
    vertical = rangeHeight > 0;
    if (vertical) {
        rangeWidth += barSizes.width();
        // A vertical bar takes width, which can make the horizontal bar necessary after all.
        if (!horizontal && rangeWidth > 0)
            horizontal = true;
    }
}

void COXScrollWnd::UpdateBars()
{
    // Changing a policy can resize the viewport, which brings resizeEvent and so this method
    // again; the flag stops that inner call from working on half-set bars.
    if (m_inUpdate || m_mode == 0)
        return;
    m_inUpdate = true;
    const int barExtent = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    // The room inside the frame with no bars showing.
    const QSize area = contentsRect().size();
    bool horizontal = false, vertical = false;
    NeededBars(m_total, area, QSize(barExtent, barExtent), horizontal, vertical);
    // Computed rather than read from the viewport, whose size still reflects the old policies
    // here. An area of 200 by 200 with only a vertical bar of 16 leaves 184 by 200.
    const QSize client(area.width() - (vertical ? barExtent : 0), area.height() - (horizontal ? barExtent : 0));
    setHorizontalScrollBarPolicy(horizontal ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(vertical ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    // Must be read before setRange, which pulls the value into the new range; the position is put
    // back at the end, where setValue limits it again.
    const QPoint keep = GetScrollPosition();
    horizontalScrollBar()->setRange(0, horizontal ? std::max(0, m_total.width() - client.width()) : 0);
    // The bar's own page step is the visible size, not m_page, which serves the keys and the
    // wheel. The lower bound of 1 keeps the step positive in a tiny window.
    horizontalScrollBar()->setPageStep(std::max(1, client.width()));
    horizontalScrollBar()->setSingleStep(std::max(1, m_line.width()));
    verticalScrollBar()->setRange(0, vertical ? std::max(0, m_total.height() - client.height()) : 0);
    verticalScrollBar()->setPageStep(std::max(1, client.height()));
    verticalScrollBar()->setSingleStep(std::max(1, m_line.height()));
    // A direction that lost its bar returns to 0, so the content is not left shifted with no bar
    // to bring it back.
    ScrollToDevicePosition(horizontal ? keep.x() : 0, vertical ? keep.y() : 0);
    m_inUpdate = false;
}

QPoint COXScrollWnd::GetScrollPosition() const
{
    return QPoint(std::max(0, horizontalScrollBar()->value()), std::max(0, verticalScrollBar()->value()));
}

// After UpdateBars a hidden bar has the range 0 to 0, so its limit is 0.
QPoint COXScrollWnd::ScrollLimit() const
{
    return QPoint(horizontalScrollBar()->maximum(), verticalScrollBar()->maximum());
}

// Needs no clamping of its own, as QScrollBar::setValue keeps the value within the bar's range.
void COXScrollWnd::ScrollToDevicePosition(int x, int y)
{
    horizontalScrollBar()->setValue(x);
    verticalScrollBar()->setValue(y);
}

void COXScrollWnd::ScrollToPosition(int x, int y)
{
    const QPoint limit = ScrollLimit();
    ScrollToDevicePosition(std::clamp(x, 0, limit.x()), std::clamp(y, 0, limit.y()));
}

// Returns whether the position changed, so a move against an end gives false and causes no
// repaint.
bool COXScrollWnd::OnScrollBy(int dx, int dy)
{
    const QPoint old = GetScrollPosition();
    const QPoint limit = ScrollLimit();
    // A direction without a bar does not scroll.
    const bool canX = horizontalScrollBarPolicy() != Qt::ScrollBarAlwaysOff && horizontalScrollBar()->isEnabled();
    const bool canY = verticalScrollBarPolicy() != Qt::ScrollBarAlwaysOff && verticalScrollBar()->isEnabled();
    const auto clampedAdd = [](int position, int delta, int max) {
        // The sum is formed in 64 bits because a delta near INT_MAX added to a position would
        // overflow an int before the clamp could act.
        const long long sum = static_cast<long long>(position) + delta;
        return int(std::clamp<long long>(sum, 0, max));
    };
    const QPoint now(canX ? clampedAdd(old.x(), dx, limit.x()) : old.x(),
                     canY ? clampedAdd(old.y(), dy, limit.y()) : old.y());
    if (now == old)
        return false;
    ScrollToDevicePosition(now.x(), now.y());
    return true;
}

// At position (0, 50) the content point (10, 60) lands at (10, 10) in the viewport.
void COXScrollWnd::OnPrepareDC(QPainter& painter) const
{
    painter.translate(-GetScrollPosition());
}

// The result tells whether the key belongs to the table, not whether anything moved: Page Down at
// the end of the text is still consumed and does not reach the base class.
bool COXScrollWnd::OnKeyScroll(int key, Qt::KeyboardModifiers modifiers)
{
    // Alt and the keypad flag are dropped, so the arrows of the numeric keypad match the same
    // rows.
    const Qt::KeyboardModifiers held = modifiers & (Qt::ShiftModifier | Qt::ControlModifier);
    for (const KeyScroll& entry : kKeyTable) {
        // A row with a modifier needs it held. A plain row accepts extra modifiers, except Tab
        // with Shift and Home or End with Ctrl, which have rows of their own. Ctrl+Left therefore
        // still scrolls a line, while Ctrl+End goes to the bottom.
        if (entry.key != key || (entry.modifiers != Qt::NoModifier && !(held & entry.modifiers)) ||
            (entry.modifiers == Qt::NoModifier && key == Qt::Key_Tab && (held & Qt::ShiftModifier)) ||
            (entry.modifiers == Qt::NoModifier && (key == Qt::Key_Home || key == Qt::Key_End) &&
             (held & Qt::ControlModifier)))
            continue;
        const int line = entry.vertical ? m_line.height() : m_line.width();
        const int page = entry.vertical ? m_page.height() : m_page.width();
        int delta = 0;
        switch (entry.move) {
        case Move::LineBack:
            delta = -line;
            break;
        case Move::LineForward:
            delta = line;
            break;
        case Move::PageBack:
            delta = -page;
            break;
        case Move::PageForward:
            delta = page;
            break;
        case Move::Start:
            // Any distance beyond the content will do, since OnScrollBy clamps: from position 300
            // the sum is far below 0 and becomes 0.
            delta = INT_MIN / 2;
            break;
        case Move::End:
            delta = INT_MAX / 2;
            break;
        }
        if (entry.vertical)
            OnScrollBy(0, delta);
        else
            OnScrollBy(delta, 0);
        return true;
    }
    return false;
}

bool COXScrollWnd::event(QEvent* event)
{
    // Tab scrolls instead of moving the focus.
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // QWidget::event uses Tab for moving the focus before keyPressEvent would see it, so these
        // two keys have to be caught here. Other keys take the normal way to keyPressEvent.
        if ((key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) && OnKeyScroll(key->key(), key->modifiers())) {
            event->accept();
            return true;
        }
    }
    return QAbstractScrollArea::event(event);
}

void COXScrollWnd::keyPressEvent(QKeyEvent* event)
{
    if (OnKeyScroll(event->key(), event->modifiers()))
        event->accept();
    else
        QAbstractScrollArea::keyPressEvent(event);
}

void COXScrollWnd::wheelEvent(QWheelEvent* event)
{
    // With Shift or Ctrl held the event is left ignored, so that a parent widget can take it.
    if (event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier)) {
        event->ignore();
        return;
    }
    const int rotation = event->angleDelta().y();
    const int lines = QApplication::wheelScrollLines();
    // A wheel notch is 120 units. One notch towards the user gives -120, and with 3 lines a notch
    // that makes 3 steps; at a line of 20 pixels the content moves 60.
    const int steps = -rotation * lines / 120;  // towards the user scrolls down
    // The wheel drives the vertical bar when it shows and falls back to the horizontal one,
    // measured in that direction's line and page.
    const bool vertical = verticalScrollBarPolicy() != Qt::ScrollBarAlwaysOff;
    const int line = vertical ? m_line.height() : m_line.width();
    const int page = vertical ? m_page.height() : m_page.width();
    // Downwards never more than a page at once.
    const int delta = std::min(steps * line, page);
    if (vertical)
        OnScrollBy(0, delta);
    else if (horizontalScrollBarPolicy() != Qt::ScrollBarAlwaysOff)
        OnScrollBy(delta, 0);
    viewport()->update();
    event->accept();
}

void COXScrollWnd::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    // A new window size can change both the bars needed and their ranges, so the whole decision is
    // made again.
    UpdateBars();
}

// Qt calls this when a bar's value changes, by code or by dragging. The deltas are unused because
// the viewport is redrawn whole at the new position.
void COXScrollWnd::scrollContentsBy(int, int)
{
    viewport()->update();
}

void COXScrollWnd::contextMenuEvent(QContextMenuEvent* event)
{
    // When the hook declines, accepting the event ends it here, so it does not travel on to a
    // parent that might open its own menu.
    if (!OnContextMenuHook())
        event->accept();
    else
        QAbstractScrollArea::contextMenuEvent(event);
}
