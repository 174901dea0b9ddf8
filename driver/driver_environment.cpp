// The PC driver's clock and keyboard over the platform's counter and key-state service.
#include "driver/driver_environment.h"

#include <chrono>
#include <thread>

#include "platform/clock.h"

namespace {

class SystemClock final : public DriverClock {
public:
    int64_t NowUs() override
    {
        // Integer ticks per microsecond, as a counter of any frequency from 1 MHz up allows.
        const int64_t ticksPerUs = platform::CounterFrequency() / 1'000'000;
        return ticksPerUs > 0 ? platform::QueryCounter() / ticksPerUs : 0;
    }
    uint64_t NowMs() override { return platform::TickCountMs(); }
    void SleepMs(int ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
};

class SystemKeyboard final : public DriverKeyboard {
public:
    bool IsKeyDown(platform::Key key) override { return platform::IsKeyDown(key); }
};

}  // namespace

DriverClock& SystemDriverClock()
{
    static SystemClock clock;
    return clock;
}

DriverKeyboard& SystemDriverKeyboard()
{
    static SystemKeyboard keyboard;
    return keyboard;
}
