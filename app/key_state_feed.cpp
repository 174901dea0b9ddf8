#include "app/key_state_feed.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>

#include "widgets/virtual_keys.h"

namespace {

using platform::Key;

// The modifiers as the event tells them: a release that went to another application still shows
// here as the modifier no longer held.
void SyncModifiers(Qt::KeyboardModifiers modifiers)
{
    if (!(modifiers & Qt::ShiftModifier)) {
        platform::SetKeyDown(Key::Shift, false);
        platform::SetKeyDown(Key::LShift, false);
        platform::SetKeyDown(Key::RShift, false);
    }
    if (!(modifiers & Qt::ControlModifier)) {
        platform::SetKeyDown(Key::Control, false);
        platform::SetKeyDown(Key::LControl, false);
        platform::SetKeyDown(Key::RControl, false);
    }
    if (!(modifiers & Qt::AltModifier)) {
        platform::SetKeyDown(Key::Menu, false);
        platform::SetKeyDown(Key::LMenu, false);
        platform::SetKeyDown(Key::RMenu, false);
    }
}

std::optional<Key> ButtonKey(Qt::MouseButton button)
{
    if (button == Qt::LeftButton)
        return Key::LButton;
    if (button == Qt::RightButton)
        return Key::RButton;
    return std::nullopt;
}

void SetCursor(const QMouseEvent* mouse)
{
    const QPoint global = mouse->globalPosition().toPoint();
    platform::SetCursorPosition(global.x(), global.y());
}

}  // namespace

bool CKeyStateFeed::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    // A press comes first as a shortcut override; a window shortcut that takes the key sends no
    // press after it, but the key is held all the same (its release always comes).
    case QEvent::ShortcutOverride:
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
        const auto* key = static_cast<const QKeyEvent*>(event);
        const bool down = event->type() != QEvent::KeyRelease;
        // A held key repeats as release and press pairs; it stays down until its real release.
        if (!down && key->isAutoRepeat())
            break;
        if (const std::optional<Key> code = VirtualKeyOf(key->key(), key->modifiers()))
            platform::SetKeyDown(*code, down);
        if (!down || (key->key() != Qt::Key_Shift && key->key() != Qt::Key_Control && key->key() != Qt::Key_Alt))
            SyncModifiers(key->modifiers());
        break;
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseButtonRelease: {
        const auto* mouse = static_cast<const QMouseEvent*>(event);
        if (const std::optional<Key> code = ButtonKey(mouse->button()))
            platform::SetKeyDown(*code, event->type() != QEvent::MouseButtonRelease);
        SetCursor(mouse);
        SyncModifiers(mouse->modifiers());
        break;
    }
    case QEvent::MouseMove:
        SetCursor(static_cast<const QMouseEvent*>(event));
        break;
    case QEvent::ApplicationStateChange:
        if (static_cast<const QApplicationStateChangeEvent*>(event)->applicationState() != Qt::ApplicationActive)
            platform::ReleaseAllKeys();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

void InstallKeyStateFeed(QApplication& application)
{
    application.installEventFilter(new CKeyStateFeed(&application));
}
