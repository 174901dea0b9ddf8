// Time of the whole process: the high-resolution counter and the millisecond clock, both monotonic
// (they never jump with the wall clock). Safe from any thread.
#pragma once

#include <cstdint>

#include "platform/platform_api.h"

namespace platform {

// The high-resolution counter in ticks of CounterFrequency(); only differences are meaningful.
PLATFORM_API std::int64_t QueryCounter();
// Ticks of QueryCounter per second (constant for the life of the process).
PLATFORM_API std::int64_t CounterFrequency();
// Milliseconds since an arbitrary start (the boot); does not wrap. Subtract two readings.
PLATFORM_API std::uint64_t TickCountMs();

}  // namespace platform
