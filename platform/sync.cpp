// Events, multi-waits, semaphores and the joined thread. All events share one mutex: a wait on
// several events then sees and consumes their states atomically, and events are set rarely enough
// (run control, hand-over between threads) that the shared mutex is never a bottleneck.
#include "platform/sync.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <sys/syscall.h>
#include <unistd.h>

namespace platform {

namespace {

std::mutex& EventMutex()
{
    // Never destroyed: events owned by static objects may be used while the process exits.
    static std::mutex* const mutex = new std::mutex;
    return *mutex;
}

using Clock = std::chrono::steady_clock;

// Waits on cv until ready() holds or the deadline of timeoutMs passes; the lock is held on entry
// and exit. Answers ready().
template <class Ready>
bool WaitFor(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, int timeoutMs, Ready ready)
{
    if (timeoutMs < 0) {
        cv.wait(lock, ready);
        return true;
    }
    return cv.wait_until(lock, Clock::now() + std::chrono::milliseconds(timeoutMs), ready);
}

}  // namespace

struct Event::Waiter {
    std::condition_variable wake;
};

Event::Event(EventReset reset, bool initiallySet) : reset_(reset), set_(initiallySet) {}

Event::~Event() = default;

void Event::Set()
{
    std::lock_guard lock(EventMutex());
    set_ = true;
    for (Waiter* w : waiters_)
        w->wake.notify_one();
}

void Event::Reset()
{
    std::lock_guard lock(EventMutex());
    set_ = false;
}

bool Event::Wait(int timeoutMs)
{
    Event* self = this;
    return WaitAny(std::span<Event* const>(&self, 1), timeoutMs) == 0;
}

bool Event::IsSet() const
{
    std::lock_guard lock(EventMutex());
    return set_;
}

int WaitAny(std::span<Event* const> events, int timeoutMs)
{
    std::unique_lock lock(EventMutex());
    int found = kWaitTimeout;
    auto scan = [&] {
        for (size_t i = 0; i < events.size(); ++i) {
            if (events[i]->set_) {
                found = static_cast<int>(i);
                return true;
            }
        }
        return false;
    };
    if (!scan() && timeoutMs != 0) {
        Event::Waiter waiter;
        for (Event* e : events)
            e->waiters_.push_back(&waiter);
        WaitFor(waiter.wake, lock, timeoutMs, scan);
        for (Event* e : events) {
            auto& list = e->waiters_;
            list.erase(std::find(list.begin(), list.end(), &waiter));
        }
    }
    if (found != kWaitTimeout && events[found]->reset_ == EventReset::Auto)
        events[found]->set_ = false;
    return found;
}

Semaphore::Semaphore(long initialCount, long maxCount) : count_(std::clamp(initialCount, 0L, maxCount)), max_(maxCount)
{}

bool Semaphore::Release(long count, long* previousCount)
{
    std::lock_guard lock(mutex_);
    if (count <= 0 || count > max_ - count_)
        return false;
    if (previousCount)
        *previousCount = count_;
    count_ += count;
    if (count == 1)
        available_.notify_one();
    else
        available_.notify_all();
    return true;
}

bool Semaphore::Wait(int timeoutMs)
{
    std::unique_lock lock(mutex_);
    if (!WaitFor(available_, lock, timeoutMs, [&] { return count_ > 0; }))
        return false;
    --count_;
    return true;
}

long Semaphore::Count() const
{
    std::lock_guard lock(mutex_);
    return count_;
}

std::uint32_t CurrentThreadId()
{
    thread_local const std::uint32_t id = static_cast<std::uint32_t>(::syscall(SYS_gettid));
    return id;
}

// Shared by the owner and the thread, so the thread may outlive a failed timed join safely.
struct Thread::State {
    std::mutex mutex;
    std::condition_variable changed;
    bool started = false;
    bool finished = false;
};

Thread::~Thread()
{
    // A body that does not end is a bug worth seeing, but the thread must not outlive its owner.
    constexpr int kReportEveryMs = 5000;
    while (!Join(kReportEveryMs))
        std::fprintf(stderr, "platform::Thread: thread %u has not ended; still waiting to join it\n", unsigned(Id()));
}

bool Thread::Start(std::function<void()> body)
{
    if (thread_.joinable())
        return false;
    auto state = std::make_shared<State>();
    try {
        thread_ = std::thread([state, body = std::move(body), this] {
            id_.store(CurrentThreadId());
            {
                std::lock_guard lock(state->mutex);
                state->started = true;
            }
            state->changed.notify_all();
            body();
            {
                std::lock_guard lock(state->mutex);
                state->finished = true;
            }
            state->changed.notify_all();
        });
    } catch (const std::system_error&) {
        return false;
    }
    state_ = state;
    std::unique_lock lock(state->mutex);
    state->changed.wait(lock, [&] { return state->started; });
    return true;
}

bool Thread::Join(int timeoutMs)
{
    if (!thread_.joinable())
        return true;
    if (timeoutMs >= 0) {
        std::unique_lock lock(state_->mutex);
        if (!WaitFor(state_->changed, lock, timeoutMs, [&] { return state_->finished; }))
            return false;
    }
    thread_.join();
    state_.reset();
    id_.store(0);
    return true;
}

bool Thread::Finished() const
{
    if (!state_)
        return false;
    std::lock_guard lock(state_->mutex);
    return state_->finished;
}

}  // namespace platform
