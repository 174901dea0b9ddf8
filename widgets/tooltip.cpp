// Tool bookkeeping and timing of COXToolTipCtrl; the tip window itself is Qt's.
#include "widgets/tooltip.h"

#include <QCursor>
#include <QEvent>
#include <QMouseEvent>
#include <QToolTip>

COXToolTipCtrl::COXToolTipCtrl(QObject* owner) : QObject(owner)
{
    m_initialTimer.setSingleShot(true);
    m_initialTimer.setInterval(kInitialDelayMs);
    connect(&m_initialTimer, &QTimer::timeout, this, &COXToolTipCtrl::Show);
}

COXToolTipCtrl::~COXToolTipCtrl()
{
    if (m_current >= 0)
        QToolTip::hideText();
    if (m_parent)
        m_parent->removeEventFilter(this);
}

bool COXToolTipCtrl::Create(QWidget* parent)
{
    if (!parent)
        return false;
    if (m_parent)
        m_parent->removeEventFilter(this);
    m_parent = parent;
    parent->setMouseTracking(true);
    parent->installEventFilter(this);
    return true;
}

bool COXToolTipCtrl::AddTool(QWidget* window, const QString& text, const QRect& rect, unsigned id)
{
    if (!window)
        return false;
    COXToolTipInfo tool;
    tool.window = window;
    tool.id = id;
    const QRect local = rect.isEmpty() ? window->rect() : rect;
    tool.rect =
        (m_parent && window != m_parent) ? QRect(window->mapTo(m_parent, local.topLeft()), local.size()) : local;
    tool.text = text;
    m_tools.append(tool);
    return true;
}

void COXToolTipCtrl::DelTool(QWidget* window, unsigned id)
{
    for (int i = int(m_tools.size()) - 1; i >= 0; --i) {
        if (m_tools[i].window == window && m_tools[i].id == id) {
            if (i == m_current)
                Hide();
            else if (i < m_current)
                --m_current;
            m_tools.removeAt(i);
        }
    }
}

bool COXToolTipCtrl::HitTest(QWidget* window, const QPoint& point, COXToolTipInfo* info) const
{
    for (const COXToolTipInfo& tool : m_tools) {
        if (tool.window == window && tool.rect.contains(point)) {
            if (info)
                *info = tool;
            return true;
        }
    }
    return false;
}

const COXToolTipInfo* COXToolTipCtrl::CurrentTool() const
{
    return m_current >= 0 ? &m_tools[m_current] : nullptr;
}

void COXToolTipCtrl::SetCurrentTool(int index)
{
    Hide();
    m_current = index;
    m_hidden = false;
    if (index >= 0)
        m_initialTimer.start();
}

void COXToolTipCtrl::Show()
{
    if (m_current < 0 || m_hidden || !m_parent)
        return;
    const COXToolTipInfo& tool = m_tools[m_current];
    const QPoint cursor = m_parent->mapFromGlobal(QCursor::pos());
    if (!tool.rect.contains(cursor) || tool.text.isEmpty()) {
        m_current = -1;
        return;
    }
    QToolTip::showText(QCursor::pos() + kCursorOffset, tool.text, m_parent, tool.rect, kDisplayTimeMs);
}

void COXToolTipCtrl::Hide()
{
    m_initialTimer.stop();
    if (m_current >= 0 && QToolTip::isVisible())
        QToolTip::hideText();
    m_current = -1;
}

bool COXToolTipCtrl::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_parent)
        RelayEvent(watched, event);
    return QObject::eventFilter(watched, event);
}

void COXToolTipCtrl::RelayEvent(QObject*, QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseMove: {
        const QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
        int found = -1;
        for (int i = 0; i < m_tools.size(); ++i) {
            if (m_tools[i].rect.contains(at)) {
                found = i;
                break;
            }
        }
        if (found != m_current)
            SetCurrentTool(found);
        break;
    }
    case QEvent::Leave:
        SetCurrentTool(-1);
        break;
    case QEvent::ToolTip:
        // Qt's own wake-up is not used: the tools keep their own timing.
        event->accept();
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::NonClientAreaMouseButtonDblClick:
        // The tool stays current but hidden: the tip comes back only over another tool.
        m_initialTimer.stop();
        if (m_current >= 0 && QToolTip::isVisible())
            QToolTip::hideText();
        m_hidden = true;
        break;
    default:
        break;
    }
}
