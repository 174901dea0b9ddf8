// The periodic timer: a thread of its own that calls a callback every period (1 ms by default),
// for the driver emulator and the panel's motion clock.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

#include "platform/platform_api.h"
#include "platform/sync.h"

namespace platform {

// Ticks fall on a fixed grid of deadlines (Start's time + k * period). Deadlines that passed while
// a tick was late or its callback ran long are skipped, never delivered in a burst. Start and Stop belong
// to the owning thread; the callback runs on the timer thread.
// An owner with nothing to do pauses the timer: its thread then sleeps without waking until Wake
// (or Stop), and the grid starts afresh one period after the Wake.
class PLATFORM_API PeriodicTimer {
public:
    PeriodicTimer() = default;
    ~PeriodicTimer();  // stops and joins
    PeriodicTimer(const PeriodicTimer&) = delete;
    PeriodicTimer& operator=(const PeriodicTimer&) = delete;

    // Starts calling tick every periodMs (>= 1); false when already running, periodMs < 1 or the
    // thread could not be started.
    bool Start(std::function<void()> tick, int periodMs = 1);
    // Stops the ticks and joins the timer thread; the callback is not called after Stop returns.
    // Called from the callback itself, it only asks the thread to end (the owner's Stop or the
    // destructor joins it).
    void Stop();
    // True between a successful Start and Stop, paused or not.
    bool Running() const { return thread_.Running() && !stop_.load(); }
    // No tick after the one in progress (if any) until Wake. From any thread, the callback too.
    void Pause();
    // Ends a pause: the next tick comes one period later. From any thread; nothing when not paused.
    void Wake();
    // True from Pause to Wake (also before Start: the flag alone, whether a thread runs or not).
    bool Paused() const;
    // Deadline of the tick being delivered, in QueryCounter ticks; for the callback to measure
    // its own lateness.
    std::int64_t CurrentDeadline() const { return deadline_.load(std::memory_order_relaxed); }

private:
    void Run(std::function<void()> tick, int periodMs);

    Thread thread_;
    std::atomic<bool> stop_{false};
    mutable std::mutex pauseLock_;
    std::condition_variable woken_;
    bool paused_ = false;  // under pauseLock_
    std::atomic<std::int64_t> deadline_{0};
};

// Timer-resolution requests of the desktop system; the Linux timer needs none, so both do nothing.
PLATFORM_API void BeginTimerResolution(unsigned periodMs);
PLATFORM_API void EndTimerResolution(unsigned periodMs);

}  // namespace platform
