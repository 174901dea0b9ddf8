// COXToolTipCtrl: tool bookkeeping, the wait/show/check timers, the texts (own, the parent's, two-part),
// sizing and placing the tip on its screen, and its painting.
#include "widgets/tooltip.h"

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QStringList>
#include <QTimerEvent>
#include <QToolTip>

// Shows one tip at a time for rectangles registered over a parent widget. The parent's events pass
// through the event filter to RelayEvent, which finds the tool under the mouse and makes it
// current, and this starts the initial timer. OnTimer then shows the tip through ShowTipAt and
// checks at intervals whether it may stay. The timers, the clicks and the painting all work on
// m_current, an index into m_tools, so a change to that list must keep the index in step. Create
// should come before AddTool, which converts a child's rectangle to the parent's coordinates just
// once.
const QString COXToolTipCtrl::kTextCallback = QStringLiteral("\x01callback");

namespace {

constexpr QChar kCarriageReturn{u'\r'};
// Shared by CalcTipRect and paintEvent: measuring and drawing must wrap alike, or the text would
// not fit its box.
constexpr int kTextFlags = Qt::TextWordWrap | Qt::TextExpandTabs;

// The font the tips use unless told otherwise: the one status bars use.
QFont StatusFont()
{
    return QApplication::font("QStatusBar");
}

}  // namespace

COXToolTipCtrl::COXToolTipCtrl()
    : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), m_font(StatusFont())
{
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    resize(10, 10);
}

COXToolTipCtrl::~COXToolTipCtrl()
{
    StopTimers();
    // The QPointer is null if the parent was destroyed first.
    if (m_parent)
        m_parent->removeEventFilter(this);
}

// A second call moves the filter to the new parent, while tools already added keep their stored
// rectangles. A null parent leaves the old binding in place.
bool COXToolTipCtrl::Create(QWidget* parent)
{
    if (!parent)
        return false;
    if (m_parent)
        m_parent->removeEventFilter(this);
    m_parent = parent;
    // Without tracking, the parent would get mouse moves only while a button is held.
    parent->setMouseTracking(true);
    parent->installEventFilter(this);
    return true;
}

// The rectangle, the width and the colours are copied now, so later changes to the window's place
// or to the defaults do not reach this tool. Duplicates are not refused.
bool COXToolTipCtrl::AddTool(QWidget* window, const QString& text, const QRect& rect, unsigned id)
{
    if (!window)
        return false;
    COXToolTipInfo tool;
    tool.window = window;
    tool.id = id;
    const QRect local = rect.isEmpty() ? window->rect() : rect;
    // A child of 80 by 20 at (40, 10) in the parent, given an empty rectangle, is stored as (40,
    // 10, 80, 20). mapTo needs the parent to be an ancestor of the window.
    tool.rect =
        (m_parent && window != m_parent) ? QRect(window->mapTo(m_parent, local.topLeft()), local.size()) : local;
    tool.textCallback = text == kTextCallback;
    if (!tool.textCallback)
        tool.text = text;
    tool.maxWidth = m_maxWidth;
    tool.textColor = m_textColor;
    tool.backgroundColor = m_backgroundColor;
    m_tools.append(tool);
    return true;
}

void COXToolTipCtrl::DelTool(QWidget* window, unsigned id)
{
    // Going backwards, a removal shifts only entries already visited, so all matches are found.
    for (int i = int(m_tools.size()) - 1; i >= 0; --i) {
        if (m_tools[i].window != window || m_tools[i].id != id)
            continue;
        if (i == m_current) {
            HideTip();
            m_current = -1;
        } else if (i < m_current) {
            // Keeps the index on the same tool: with tool 3 current, removing tool 1 makes it 2.
            --m_current;
        }
        m_tools.removeAt(i);
    }
}

bool COXToolTipCtrl::HitTest(QWidget* window, const QPoint& point, COXToolTipInfo* info) const
{
    for (const COXToolTipInfo& tool : m_tools) {
        if (!tool.rect.contains(point) || !tool.window)
            continue;
        // A tool of a child window leads to that child.
        if (tool.window == window || window->isAncestorOf(tool.window)) {
            if (info)
                *info = tool;
            return true;
        }
    }
    return false;
}

// The pointer leads into m_tools, so it must not be kept across AddTool or DelTool.
const COXToolTipInfo* COXToolTipCtrl::CurrentTool() const
{
    return m_current >= 0 ? &m_tools[m_current] : nullptr;
}

QPoint COXToolTipCtrl::CursorPos() const
{
    return QCursor::pos();
}

// Where rectangles overlap, the tool added first wins. Tools whose window has been destroyed are
// passed over.
int COXToolTipCtrl::ToolAt(const QPoint& global) const
{
    if (!m_parent)
        return -1;
    const QPoint at = m_parent->mapFromGlobal(global);
    for (int i = 0; i < m_tools.size(); ++i) {
        if (m_tools[i].window && m_tools[i].rect.contains(at))
            return i;
    }
    return -1;
}

bool COXToolTipCtrl::OverTip(const QPoint& global) const
{
    return isVisible() && geometry().contains(global);
}

void COXToolTipCtrl::StopTimers()
{
    m_initialTimer.stop();
    m_checkTimer.stop();
}

void COXToolTipCtrl::HideTip()
{
    StopTimers();
    hide();
}

// Each change of tool hides the tip, clears the mark left by a click or key and starts the delay
// afresh. With -1 no timer runs.
void COXToolTipCtrl::SetCurrentTool(int index)
{
    HideTip();
    m_hidden = false;
    m_current = index;
    if (index >= 0)
        m_initialTimer.start(kInitialDelayMs, this);
}

QString COXToolTipCtrl::ToolFullText(const COXToolTipInfo& tool) const
{
    if (!tool.textCallback)
        return tool.text;
    // A cross-cast: the parent must derive from COXToolTipTextSource as well as QWidget, otherwise
    // the text is empty and no tip shows.
    auto* source = dynamic_cast<COXToolTipTextSource*>(m_parent.data());
    return source && tool.window ? source->ToolTipText(tool.window, tool.id) : QString();
}

QString COXToolTipCtrl::GetToolText(const COXToolTipInfo& tool, bool expanded) const
{
    const QString text = ToolFullText(tool);
    const qsizetype split = text.indexOf(kCarriageReturn);
    if (split < 0)
        return text;
    // "Name\rDetails" gives "Name  " collapsed and "  Details" expanded. Only the first carriage
    // return splits.
    return expanded ? QStringLiteral("  ") + text.mid(split + 1) : text.left(split) + QStringLiteral("  ");
}

QRect COXToolTipCtrl::CalcTipRect(const QString& text, int maxWidth) const
{
    const QFontMetrics metrics(m_font);
    int width = maxWidth;
    if (width <= 0) {
        width = 0;
        // Each line is measured with two spare spaces. A widest line of 100 pixels gives a box of
        // 105 with the side margins of 2 and 3.
        for (const QString& line : text.split(u'\n'))
            width = std::max(width, metrics.horizontalAdvance(line + QStringLiteral("  ")));
    }
    const QRect textRect = metrics.boundingRect(QRect(0, 0, std::max(width, 1), 100000), kTextFlags, text);
    return QRect(0, 0, width + kTextMargins.left() + kTextMargins.right(),
                 textRect.height() + kTextMargins.top() + kTextMargins.bottom());
}

QRect COXToolTipCtrl::AdjustTipRect(const QPoint& point, const COXToolTipInfo& tool, const QSize& size) const
{
    QRect tip(point, size);
    const QScreen* screen = QGuiApplication::screenAt(point);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return tip;
    const QRect monitor = screen->geometry();
    // The left edge is corrected after the right one, so a tip wider than the screen starts at its
    // left edge. On a screen ending at 1919, a tip 105 wide at 1900 moves to 1815.
    if (tip.right() > monitor.right())
        tip.moveRight(monitor.right());
    if (tip.left() < monitor.left())
        tip.moveLeft(monitor.left());
    if (tip.bottom() > monitor.bottom() && tool.window && m_parent) {
        // Above the tool window instead.
        const QPoint toolTop = tool.window->mapToGlobal(QPoint(0, 0));
        tip.moveBottom(toolTop.y() - 1);
    }
    return tip;
}

// A parent that supplies the text is asked twice here, so both answers should agree. It must not
// add or delete tools meanwhile, because tool refers into m_tools.
void COXToolTipCtrl::ShowTipAt(const QPoint& point, bool expanded)
{
    if (m_current < 0 || !isEnabled())
        return;
    const COXToolTipInfo& tool = m_tools[m_current];
    m_expanded = expanded;
    const QString text = GetToolText(tool, expanded);
    if (text.isEmpty())
        return;
    // Taken from the full text, since GetToolText has already removed the carriage return.
    m_twoPart = ToolFullText(tool).contains(kCarriageReturn);
    m_shownText = text;
    const QRect size = CalcTipRect(text, tool.maxWidth);
    const QRect placed = AdjustTipRect(point, tool, size.size());
    hide();
    setGeometry(placed);
    show();
    update();
}

void COXToolTipCtrl::OnTimer(TimerId timer)
{
    if (m_current < 0 || m_hidden) {
        HideTip();
        return;
    }
    if (timer == kInitialDelayTimer) {
        // QBasicTimer repeats until it is stopped, and the delay must fire once.
        m_initialTimer.stop();
        if (ToolAt(CursorPos()) != m_current) {
            // The mouse has gone elsewhere. Clearing the index lets the next move over this tool
            // start a new wait.
            m_current = -1;
            return;
        }
        ShowTipAt(CursorPos() + kCursorOffset, false);
        m_shownMs = 0;
        m_checkTimer.start(kCheckPeriodMs, this);
        return;
    }
    m_shownMs += kCheckPeriodMs;
    const int under = ToolAt(CursorPos());
    // m_current stays as it was, so the next mouse move sees a different tool and selects it.
    if (under >= 0 && under != m_current) {
        HideTip();
        return;
    }
    // Ticks come every 500 ms, so the tenth reaches 5000 and ends the stay. Past that time, or off
    // the tools, the tip remains only while the mouse is on it. A tip hidden here leaves its tool
    // current, so moving within that tool does not bring it back.
    if (under == m_current && m_shownMs < kDisplayTimeMs)
        return;
    if (!OverTip(CursorPos()))
        HideTip();
}

void COXToolTipCtrl::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == m_initialTimer.timerId())
        OnTimer(kInitialDelayTimer);
    else if (event->timerId() == m_checkTimer.timerId())
        OnTimer(kCheckTimer);
    else
        QWidget::timerEvent(event);
}

void COXToolTipCtrl::SetTipFont(const QFont& font, bool redraw)
{
    m_font = font;
    const QFont status = StatusFont();
    // A font that matches the status font in these attributes counts as following it, and
    // changeEvent then replaces it when the application font changes.
    m_statusFont = font.pointSizeF() == status.pointSizeF() && font.pixelSize() == status.pixelSize() &&
                   font.weight() == status.weight() && font.italic() == status.italic() &&
                   font.family() == status.family();
    if (redraw)
        update();
}

void COXToolTipCtrl::changeEvent(QEvent* event)
{
    // A change of the system's fonts reaches a tip that follows the status font.
    if (event->type() == QEvent::ApplicationFontChange && m_statusFont)
        m_font = StatusFont();
    QWidget::changeEvent(event);
}

void COXToolTipCtrl::paintEvent(QPaintEvent*)
{
    if (m_current < 0 || m_shownText.isEmpty())
        return;
    const COXToolTipInfo& tool = m_tools[m_current];
    const QPalette colours = QToolTip::palette();
    QPainter painter(this);
    painter.fillRect(rect(), tool.backgroundColor.isValid() ? tool.backgroundColor
                                                             : colours.color(QPalette::ToolTipBase));
    painter.setPen(Qt::black);
    // An outline drawn with a one-pixel pen extends one pixel past its rectangle's size, hence the
    // -1 to keep the right and bottom edges visible.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
    painter.setFont(m_font);
    painter.setPen(tool.textColor.isValid() ? tool.textColor : colours.color(QPalette::ToolTipText));
    painter.drawText(rect().marginsRemoved(kTextMargins), kTextFlags, m_shownText);
    if (!m_twoPart)
        return;
    // The mark of a two-part text: a small triangle at the top, right while collapsed, left expanded.
    const QFontMetrics metrics(m_font);
    // With an ascent of 12 the side is 4; in a tip 105 wide the collapsed mark starts at x = 97,
    // the expanded one at 2.
    const int side = std::max(3, metrics.ascent() / 3);
    const int top = kTextMargins.top() + 1;
    const int x = m_expanded ? kTextMargins.left() : width() - kTextMargins.right() - side - 1;
    const QPoint corners[3] = {{x, top}, {x + side, top}, {x + side / 2, top + side / 2 + 1}};
    painter.setBrush(Qt::black);
    painter.setPen(Qt::NoPen);
    painter.drawPolygon(corners, 3);
}

void COXToolTipCtrl::mousePressEvent(QMouseEvent* event)
{
    event->accept();
    if (m_current < 0 || m_hidden)
        return;
    // The tip never takes the focus, so the window that had it keeps it.
    if (m_twoPart)
        ShowTipAt(pos(), !m_expanded);
}

bool COXToolTipCtrl::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_parent)
        RelayEvent(watched, event);
    // The base class returns false, so the parent still handles the event itself.
    return QWidget::eventFilter(watched, event);
}

void COXToolTipCtrl::RelayEvent(QObject*, QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseMove: {
        const QPoint at = static_cast<QMouseEvent*>(event)->globalPosition().toPoint();
        if (OverTip(at))
            break;  // the user moves onto the tip, to click it
        const int found = ToolAt(at);
        if (found == m_current)
            break;
        if (found >= 0)
            SetCurrentTool(found);
        else if (!(isVisible() && m_twoPart))
            SetCurrentTool(-1);
        break;
    }
    case QEvent::Leave:
        // Moving onto the tip also makes the mouse leave the parent, as the tip is a window of its
        // own.
        if (!(isVisible() && m_twoPart))
            SetCurrentTool(-1);
        break;
    case QEvent::Hide:
        // The owner went away under the resting mouse (its dialog ended): its tip goes with it
        // rather than standing over whatever lies beneath until its display time runs out.
        SetCurrentTool(-1);
        break;
    case QEvent::ToolTip:
        // Qt's own wake-up is not used: the tools keep their own timing.
        event->accept();
        break;
    case QEvent::MouseButtonPress:
        if (OverTip(static_cast<QMouseEvent*>(event)->globalPosition().toPoint()))
            break;
        [[fallthrough]];
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::NonClientAreaMouseButtonDblClick:
        // The tool stays current but hidden: the tip comes back only over another tool.
        HideTip();
        // Stops moves within the same tool from starting a new wait. SetCurrentTool clears it,
        // also when the mouse goes to a spot without a tool.
        m_hidden = true;
        break;
    default:
        break;
    }
}
