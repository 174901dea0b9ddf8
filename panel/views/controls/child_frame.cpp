// The panel's sub-window frame: no closing, and no sizing, minimising or restoring outside the
// host's debug mode.
#include "panel/views/controls/child_frame.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QStyle>
#include <QStyleOptionTitleBar>

namespace {

bool IsCloseKey(const QKeyEvent* key)
{
    // Tests for Ctrl among the modifiers rather than for Ctrl alone, so Ctrl+Shift+F4 counts as
    // well.
    return key->key() == Qt::Key_F4 && (key->modifiers() & Qt::ControlModifier);
}

}  // namespace

CChildNoCloseFrame::CChildNoCloseFrame(QWidget* parent, std::function<bool()> debugMode)
    : QMdiSubWindow(parent), m_debugMode(std::move(debugMode))
{
    // CustomizeWindowHint drops the default decorations, leaving just those listed, so there is no
    // close button. Debug mode is read once for these flags, while the mouse and state handlers
    // ask again at each event.
    Qt::WindowFlags flags = Qt::SubWindow | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint;
    if (IsDebugMode())
        flags |= Qt::WindowMinMaxButtonsHint;
    setWindowFlags(flags);
    BuildSystemMenu();
    m_stateWatch =
        connect(this, &QMdiSubWindow::windowStateChanged, this, [this](Qt::WindowStates, Qt::WindowStates now) {
            const bool active = now.testFlag(Qt::WindowActive);
            // The signal also reports maximising and similar changes. Comparing with m_active lets
            // through just the real switches between active and inactive.
            if (active != m_active) {
                m_active = active;
                emit ActiveChanged(active);
            }
        });
}

CChildNoCloseFrame::~CChildNoCloseFrame()
{
    // The lambda uses m_active, so it is cut off here, before the members are destroyed and the
    // base class destructor runs.
    disconnect(m_stateWatch);
}

// The framework's own menu re-enables its items on every state change; this one keeps Close,
// Minimize, Restore and Size greyed for good.
void CChildNoCloseFrame::BuildSystemMenu()
{
    // The frame is the menu's parent and deletes it with itself.
    auto* menu = new QMenu(this);
    const auto add = [menu](const QString& text, bool enabled) {
        QAction* action = menu->addAction(text);
        action->setEnabled(enabled);
        return action;
    };
    add(tr("&Restore"), false);
    QAction* move = add(tr("&Move"), true);
    connect(move, &QAction::triggered, this, [this] { setFocus(); });
    add(tr("&Size"), false);
    add(tr("Mi&nimize"), false);
    QAction* maximize = add(tr("Ma&ximize"), true);
    connect(maximize, &QAction::triggered, this, &QWidget::showMaximized);
    menu->addSeparator();
    add(tr("&Close"), false);
    setSystemMenu(menu);
}

void CChildNoCloseFrame::closeEvent(QCloseEvent* event)
{
    // An ignored close event leaves the window open, so close() is refused until m_closeAllowed is
    // set.
    if (m_closeAllowed)
        QMdiSubWindow::closeEvent(event);
    else
        event->ignore();
}

void CChildNoCloseFrame::keyPressEvent(QKeyEvent* event)
{
    if (IsCloseKey(event)) {
        event->accept();
        return;
    }
    QMdiSubWindow::keyPressEvent(event);
}

bool CChildNoCloseFrame::event(QEvent* event)
{
    // Claims Ctrl+F4 before shortcuts are matched. It then arrives as a key press, which
    // keyPressEvent discards.
    if (event->type() == QEvent::ShortcutOverride && IsCloseKey(static_cast<QKeyEvent*>(event))) {
        event->accept();
        return true;
    }
    return QMdiSubWindow::event(event);
}

bool CChildNoCloseFrame::InTitleBar(const QPoint& point) const
{
    QStyleOptionTitleBar option;
    option.initFrom(this);
    const int frame = style()->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth, &option, this);
    const int title = style()->pixelMetric(QStyle::PM_TitleBarHeight, &option, this);
    // With a frame of 4, a title height of 20 and a width of 200, the area covers x 4 to 195 and y
    // 4 to 23.
    return QRect(frame, frame, width() - 2 * frame, title).contains(point);
}

// Outside debug mode a press on the border starts no sizing; the title bar still moves the frame.
void CChildNoCloseFrame::mousePressEvent(QMouseEvent* event)
{
    if (!IsDebugMode() && !isMaximized() && !InTitleBar(event->position().toPoint())) {
        event->accept();
        return;
    }
    QMdiSubWindow::mousePressEvent(event);
}

// A double click on the title would restore or maximise the frame.
void CChildNoCloseFrame::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (!IsDebugMode()) {
        event->accept();
        return;
    }
    QMdiSubWindow::mouseDoubleClickEvent(event);
}

void CChildNoCloseFrame::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::WindowStateChange && !IsDebugMode() && isMinimized()) {
        const auto* change = static_cast<QWindowStateChangeEvent*>(event);
        // The base class handles the minimising first, then the former state is put back: a
        // maximised frame becomes maximised again. Masking out WindowMinimized ensures the change
        // event caused by setWindowState does not enter this branch again.
        QMdiSubWindow::changeEvent(event);
        setWindowState(change->oldState() & ~Qt::WindowMinimized);
        return;
    }
    QMdiSubWindow::changeEvent(event);
}
