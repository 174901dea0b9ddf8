#include "app/key_state_feed.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>

namespace {

using platform::Key;

// Qt keys whose service key is not their own code.
struct KeyPair {
    int qt;
    Key key;
};
constexpr KeyPair kNamedKeys[] = {
    {Qt::Key_Backspace, Key::Back},    {Qt::Key_Tab, Key::Tab},       {Qt::Key_Backtab, Key::Tab},
    {Qt::Key_Return, Key::Return},     {Qt::Key_Enter, Key::Return},  {Qt::Key_Shift, Key::Shift},
    {Qt::Key_Control, Key::Control},   {Qt::Key_Alt, Key::Menu},      {Qt::Key_Pause, Key::Pause},
    {Qt::Key_Escape, Key::Escape},     {Qt::Key_Space, Key::Space},   {Qt::Key_PageUp, Key::PageUp},
    {Qt::Key_PageDown, Key::PageDown}, {Qt::Key_End, Key::End},       {Qt::Key_Home, Key::Home},
    {Qt::Key_Left, Key::Left},         {Qt::Key_Up, Key::Up},         {Qt::Key_Right, Key::Right},
    {Qt::Key_Down, Key::Down},         {Qt::Key_Insert, Key::Insert}, {Qt::Key_Delete, Key::Delete},
};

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

std::optional<Key> KeyStateKeyOf(int qtKey, Qt::KeyboardModifiers modifiers)
{
    const bool keypad = modifiers & Qt::KeypadModifier;
    if (keypad && qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9)
        return static_cast<Key>(static_cast<int>(Key::Numpad0) + (qtKey - Qt::Key_0));
    if (keypad && qtKey == Qt::Key_Plus)
        return Key::Add;
    if (keypad && qtKey == Qt::Key_Minus)
        return Key::Subtract;
    if ((qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) || (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z))
        return static_cast<Key>(qtKey);  // digits and letters are their ASCII codes in both
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F12)
        return static_cast<Key>(static_cast<int>(Key::F1) + (qtKey - Qt::Key_F1));
    for (const KeyPair& pair : kNamedKeys) {
        if (pair.qt == qtKey)
            return pair.key;
    }
    return std::nullopt;
}

bool CKeyStateFeed::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
        const auto* key = static_cast<const QKeyEvent*>(event);
        const bool down = event->type() == QEvent::KeyPress;
        // A held key repeats as release and press pairs; it stays down until its real release.
        if (!down && key->isAutoRepeat())
            break;
        if (const std::optional<Key> code = KeyStateKeyOf(key->key(), key->modifiers()))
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
