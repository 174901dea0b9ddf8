// The counters over std::chrono::steady_clock (CLOCK_MONOTONIC on Linux).
#include "platform/clock.h"

#include <chrono>

namespace platform {

using Clock = std::chrono::steady_clock;

std::int64_t QueryCounter()
{
    return Clock::now().time_since_epoch().count();
}

std::int64_t CounterFrequency()
{
    // The period is seconds per tick, so its inverse is the rate: 1/1000000000 gives 1000000000.
    return Clock::period::den / Clock::period::num;
}

std::uint64_t TickCountMs()
{
    // The cast drops the part millisecond: 1999999 ns reads as 1.
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count());
}

}  // namespace platform
