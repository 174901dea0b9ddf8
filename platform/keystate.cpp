// Key state as two tables of flags indexed by key code: held now, and pressed since last taken.
#include "platform/keystate.h"

#include <array>
#include <atomic>

namespace platform {

namespace {

// Writers and readers meet only through atomics, with no lock over the tables, so a reader may
// find ReleaseAllKeys half done. SetKeyDown fills both tables, IsKeyDown only reads the first, and
// TakeKeyPress clears entries of the second. Left and right keys are joined to their common code
// on reading, never on writing.
constexpr size_t kKeyCount = 256;
std::array<std::atomic<bool>, kKeyCount> g_down{};
std::array<std::atomic<bool>, kKeyCount> g_pressed{};
// Both coordinates in one word, so a reader never sees x of one report with y of another.
std::atomic<std::uint64_t> g_cursor{0};
std::atomic<bool> g_buttonsSwapped{false};

struct SidedKey {
    Key either, left, right;
};
constexpr SidedKey kSided[] = {
    {Key::Shift, Key::LShift, Key::RShift},
    {Key::Control, Key::LControl, Key::RControl},
    {Key::Menu, Key::LMenu, Key::RMenu},
};

size_t Index(Key key)
{
    return static_cast<std::uint8_t>(key);
}

}  // namespace

void SetKeyDown(Key key, bool down)
{
    // Only the step from up to down counts as a press, so key repeat adds none while the key is
    // held.
    if (down && !g_down[Index(key)].exchange(true))
        g_pressed[Index(key)].store(true);
    else if (!down)
        g_down[Index(key)].store(false);
}

bool IsKeyDown(Key key)
{
    if (g_down[Index(key)].load())
        return true;
    for (const SidedKey& s : kSided) {
        if (s.either == key)
            return g_down[Index(s.left)].load() || g_down[Index(s.right)].load();
    }
    return false;
}

bool TakeKeyPress(Key key)
{
    bool pressed = g_pressed[Index(key)].exchange(false);
    for (const SidedKey& s : kSided) {
        if (s.either == key) {
            // Both sides are cleared even when one has already answered, or the other's press
            // would answer the next call too.
            pressed |= g_pressed[Index(s.left)].exchange(false);
            pressed |= g_pressed[Index(s.right)].exchange(false);
        }
    }
    return pressed;
}

void ReleaseAllKeys()
{
    for (size_t i = 0; i < kKeyCount; ++i) {
        g_down[i].store(false);
        g_pressed[i].store(false);
    }
}

void SetCursorPosition(int x, int y)
{
    // The inner casts keep a negative y out of x's half: y = -1 sets only the low 32 bits.
    g_cursor.store(static_cast<std::uint64_t>(static_cast<std::uint32_t>(x)) << 32 | static_cast<std::uint32_t>(y));
}

void CursorPosition(int& x, int& y)
{
    const std::uint64_t both = g_cursor.load();
    x = static_cast<int>(static_cast<std::uint32_t>(both >> 32));
    y = static_cast<int>(static_cast<std::uint32_t>(both & 0xFFFFFFFFu));
}

void SetMouseButtonsSwapped(bool swapped)
{
    g_buttonsSwapped.store(swapped);
}

bool MouseButtonsSwapped()
{
    return g_buttonsSwapped.load();
}

}  // namespace platform
