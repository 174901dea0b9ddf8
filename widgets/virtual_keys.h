// Qt key codes as the desktop system's virtual-key numbers that stored tables, the key-state
// service and the grid's notifications use. Header only: libraries that take no other part of the
// widgets library use it too.
#pragma once

#include <Qt>
#include <optional>

#include "platform/keystate.h"

// The virtual key of a Qt key (keypad digits and signs only with Qt::KeypadModifier); none for keys
// that have no virtual key here.
inline std::optional<platform::Key> VirtualKeyOf(int qtKey, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    using platform::Key;
    struct KeyPair {
        int qt;
        Key key;
    };
    static constexpr KeyPair kNamedKeys[] = {
        {Qt::Key_Backspace, Key::Back},    {Qt::Key_Tab, Key::Tab},       {Qt::Key_Backtab, Key::Tab},
        {Qt::Key_Return, Key::Return},     {Qt::Key_Enter, Key::Return},  {Qt::Key_Shift, Key::Shift},
        {Qt::Key_Control, Key::Control},   {Qt::Key_Alt, Key::Menu},      {Qt::Key_Pause, Key::Pause},
        {Qt::Key_Escape, Key::Escape},     {Qt::Key_Space, Key::Space},   {Qt::Key_PageUp, Key::PageUp},
        {Qt::Key_PageDown, Key::PageDown}, {Qt::Key_End, Key::End},       {Qt::Key_Home, Key::Home},
        {Qt::Key_Left, Key::Left},         {Qt::Key_Up, Key::Up},         {Qt::Key_Right, Key::Right},
        {Qt::Key_Down, Key::Down},         {Qt::Key_Insert, Key::Insert}, {Qt::Key_Delete, Key::Delete},
    };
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
