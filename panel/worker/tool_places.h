// Tool places of the hand-mode tool step: the next and previous place within the driver's tool
// count, at most 99. A driver without a count of its own (the test driver answers -1) has 99.
#pragma once

namespace tool_places {

inline constexpr int kMaxPlaces = 99;

inline int Count(int driverToolCount)
{
    return driverToolCount < 1 || driverToolCount > kMaxPlaces ? kMaxPlaces : driverToolCount;
}

// The place after tool; after the last comes 1.
inline int Next(int tool, int driverToolCount)
{
    const int next = tool + 1;
    return next > Count(driverToolCount) ? 1 : next;
}

// The place before tool; before 1 comes the last.
inline int Previous(int tool, int driverToolCount)
{
    const int previous = tool - 1;
    return previous < 1 ? Count(driverToolCount) : previous;
}

}  // namespace tool_places
