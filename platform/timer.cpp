// The periodic timer thread: absolute-deadline sleeps on CLOCK_MONOTONIC, so the period does not
// drift with the callback's run time.
#include "platform/timer.h"

#include <cerrno>
#include <ctime>
#include <sys/prctl.h>

#include "platform/clock.h"

namespace platform {

namespace {

constexpr std::int64_t kNsPerSecond = 1'000'000'000;

std::int64_t MonotonicNs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return std::int64_t(ts.tv_sec) * kNsPerSecond + ts.tv_nsec;
}

void SleepUntilNs(std::int64_t deadlineNs)
{
    timespec ts{};
    ts.tv_sec = deadlineNs / kNsPerSecond;
    ts.tv_nsec = deadlineNs % kNsPerSecond;
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
    }
}

// QueryCounter ticks of a CLOCK_MONOTONIC time (steady_clock is CLOCK_MONOTONIC in nanoseconds).
std::int64_t NsToCounter(std::int64_t ns)
{
    return ns / (kNsPerSecond / CounterFrequency());
}

}  // namespace

PeriodicTimer::~PeriodicTimer()
{
    Stop();
}

bool PeriodicTimer::Start(std::function<void()> tick, int periodMs)
{
    if (periodMs < 1 || !tick)
        return false;
    if (thread_.Running()) {
        if (!stop_.load())
            return false;
        thread_.Join();  // stopped from its own callback earlier
    }
    stop_.store(false);
    {
        std::lock_guard lock(pauseLock_);
        paused_ = false;
    }
    return thread_.Start([this, tick = std::move(tick), periodMs]() mutable { Run(std::move(tick), periodMs); });
}

void PeriodicTimer::Stop()
{
    {
        // Under the lock, so that a thread about to sleep in a pause sees it.
        std::lock_guard lock(pauseLock_);
        stop_.store(true);
    }
    woken_.notify_all();
    if (CurrentThreadId() == thread_.Id())
        return;
    thread_.Join();
}

void PeriodicTimer::Run(std::function<void()> tick, int periodMs)
{
    // The kernel's default slack (50 us) would add itself to every tick's lateness.
    ::prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
    const std::int64_t periodNs = std::int64_t(periodMs) * 1'000'000;
    std::int64_t deadline = MonotonicNs() + periodNs;
    // Sleeps through a pause without a time-out; false when the timer is to end. A pause restarts
    // the grid one period after the wake.
    const auto sleepWhilePaused = [&] {
        std::unique_lock lock(pauseLock_);
        if (!paused_)
            return !stop_.load();
        woken_.wait(lock, [this] { return !paused_ || stop_.load(); });
        deadline = MonotonicNs() + periodNs;
        return !stop_.load();
    };
    while (true) {
        SleepUntilNs(deadline);
        if (stop_.load())
            return;
        if (Paused()) {  // paused from another thread while the thread slept
            if (!sleepWhilePaused())
                return;
            continue;
        }
        deadline_.store(NsToCounter(deadline), std::memory_order_relaxed);
        tick();
        if (Paused()) {  // paused by the callback itself: no sleep to a deadline first
            if (!sleepWhilePaused())
                return;
            continue;
        }
        deadline += periodNs;
        const std::int64_t now = MonotonicNs();
        if (deadline <= now)  // late: skip to the next deadline still ahead on the grid
            deadline += ((now - deadline) / periodNs + 1) * periodNs;
    }
}

void PeriodicTimer::Pause()
{
    std::lock_guard lock(pauseLock_);
    paused_ = true;
}

void PeriodicTimer::Wake()
{
    {
        std::lock_guard lock(pauseLock_);
        if (!paused_)
            return;
        paused_ = false;
    }
    woken_.notify_all();
}

bool PeriodicTimer::Paused() const
{
    std::lock_guard lock(pauseLock_);
    return paused_;
}

void BeginTimerResolution(unsigned) {}
void EndTimerResolution(unsigned) {}

}  // namespace platform
