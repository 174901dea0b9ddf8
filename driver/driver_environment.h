// What the PC driver takes from the machine it runs on: the clock and its sleeps, and the keyboard.
// The plug-in uses the platform's; tests put in a clock that only moves when told to and a keyboard
// they press themselves.
#pragma once

#include <cstdint>

#include "platform/keystate.h"

class DriverClock {
public:
    virtual ~DriverClock() = default;
    // Monotonic microseconds from an arbitrary origin.
    virtual int64_t NowUs() = 0;
    // Monotonic milliseconds from an arbitrary origin (the auto-start clock).
    virtual uint64_t NowMs() = 0;
    // Lets `ms` milliseconds pass on the calling thread; never called with the driver's lock held.
    virtual void SleepMs(int ms) = 0;
};

class DriverKeyboard {
public:
    virtual ~DriverKeyboard() = default;
    // True while the key is held (Shift, Control and Menu answer for either side).
    virtual bool IsKeyDown(platform::Key key) = 0;
};

// The platform's counter, millisecond clock and sleeps; its key-state service.
DriverClock& SystemDriverClock();
DriverKeyboard& SystemDriverKeyboard();
