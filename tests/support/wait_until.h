// Waiting in tests for something another thread (or process) does: polling with a bound in time,
// never in rounds, so that a fast build cannot run out of rounds before the other side is scheduled.
#pragma once

#include <chrono>
#include <thread>

namespace testsupport {

// The bound only keeps a broken test from hanging: a healthy one meets its condition in milliseconds.
inline constexpr std::chrono::seconds kWaitBound{30};

// Polls until the condition holds, calling between polls (by default a short sleep); false when it
// still does not hold after the bound.
template <class Condition, class Between>
bool WaitUntil(Condition condition, Between between, std::chrono::milliseconds bound = kWaitBound)
{
    const auto giveUp = std::chrono::steady_clock::now() + bound;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > giveUp)
            return condition();
        between();
    }
    return true;
}

template <class Condition>
bool WaitUntil(Condition condition, std::chrono::milliseconds bound = kWaitBound)
{
    return WaitUntil(
        condition, [] { std::this_thread::sleep_for(std::chrono::microseconds(200)); }, bound);
}

}  // namespace testsupport
