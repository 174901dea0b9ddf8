// The key-state service: which keys are held down now. The program's windows feed it, libraries
// poll it (Esc to cancel a long run, Ctrl for rapid traverse), tests set it. Safe from any thread.
#pragma once

#include <cstdint>

#include "platform/platform_api.h"

namespace platform {

// Key codes with the desktop system's virtual-key numbers, as stored code and tables use them.
enum class Key : std::uint8_t {
    LButton = 0x01,  // the mouse buttons, as the desktop system numbers them
    RButton = 0x02,
    Back = 0x08,
    Tab = 0x09,
    Return = 0x0D,
    Shift = 0x10,
    Control = 0x11,
    Menu = 0x12,
    Pause = 0x13,
    Escape = 0x1B,
    Space = 0x20,
    PageUp = 0x21,
    PageDown = 0x22,
    End = 0x23,
    Home = 0x24,
    Left = 0x25,
    Up = 0x26,
    Right = 0x27,
    Down = 0x28,
    Insert = 0x2D,
    Delete = 0x2E,
    // Digits and letters are their ASCII codes: Key('0') .. Key('9'), Key('A') .. Key('Z').
    Numpad0 = 0x60,
    Add = 0x6B,
    Subtract = 0x6D,
    F1 = 0x70,
    F2,
    F3,
    F4,
    F5,
    F6,
    F7,
    F8,
    F9,
    F10,
    F11,
    F12,
    LShift = 0xA0,
    RShift = 0xA1,
    LControl = 0xA2,
    RControl = 0xA3,
    LMenu = 0xA4,
    RMenu = 0xA5,
};

// Records that key went down (down = true) or up.
PLATFORM_API void SetKeyDown(Key key, bool down);
// True while key is held. Shift, Control and Menu also answer for their left and right keys.
PLATFORM_API bool IsKeyDown(Key key);
// True when key went down since the last call for it (a press shorter than the poll interval is
// not missed); clears that record.
PLATFORM_API bool TakeKeyPress(Key key);
// Releases every key and forgets pending presses (focus lost, test set-up).
PLATFORM_API void ReleaseAllKeys();

// The mouse cursor's position in screen pixels, as the program's windows last reported it.
PLATFORM_API void SetCursorPosition(int x, int y);
PLATFORM_API void CursorPosition(int& x, int& y);
// Whether the user swapped the mouse buttons (the right one is then the primary button).
PLATFORM_API void SetMouseButtonsSwapped(bool swapped);
PLATFORM_API bool MouseButtonsSwapped();

}  // namespace platform
