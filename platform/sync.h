// Synchronisation of the whole process: events, waits on several events, semaphores, interlocked
// operations and a thread that is always joined. Used by the run, worker, timer and UI threads.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

#include "platform/platform_api.h"

namespace platform {

// Time-out meaning "wait without limit".
inline constexpr int kInfinite = -1;
// Answer of WaitAny when the time-out passed before any event was set.
inline constexpr int kWaitTimeout = -1;

enum class EventReset { Manual, Auto };

// A manual-reset event stays set until Reset; an auto-reset event is consumed by the one wait that
// returns it. All operations are safe from any thread.
class PLATFORM_API Event {
public:
    explicit Event(EventReset reset = EventReset::Auto, bool initiallySet = false);
    ~Event();  // no thread may still wait on the event
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    // Sets the event and wakes its waiters.
    void Set();
    // Clears the event.
    void Reset();
    // Waits up to timeoutMs (kInfinite: no limit); true when the event was set (and, auto reset,
    // consumed by this call), false on time-out.
    bool Wait(int timeoutMs = kInfinite);
    // True when the event is set now; never consumes it.
    bool IsSet() const;

private:
    friend int WaitAny(std::span<Event* const> events, int timeoutMs);
    struct Waiter;
    const EventReset reset_;
    bool set_;                      // guarded by the process-wide event mutex
    std::vector<Waiter*> waiters_;  // guarded by the process-wide event mutex
};

// Waits up to timeoutMs (kInfinite: no limit) until one of the events is set; answers the index of
// the first set event in the list (an auto-reset one is consumed), or kWaitTimeout. An empty list
// only waits out the time-out.
PLATFORM_API int WaitAny(std::span<Event* const> events, int timeoutMs);
inline int WaitAny(std::initializer_list<Event*> events, int timeoutMs)
{
    return WaitAny(std::span<Event* const>(events.begin(), events.size()), timeoutMs);
}

// A counting semaphore with an upper limit. Safe from any thread.
class PLATFORM_API Semaphore {
public:
    explicit Semaphore(long initialCount = 0, long maxCount = 0x7fffffff);
    Semaphore(const Semaphore&) = delete;
    Semaphore& operator=(const Semaphore&) = delete;

    // Adds count (> 0); false, and no change, when the limit would be passed. previousCount gets
    // the count before the call when given.
    bool Release(long count = 1, long* previousCount = nullptr);
    // Takes one unit, waiting up to timeoutMs (kInfinite: no limit); false on time-out.
    bool Wait(int timeoutMs = kInfinite);
    // The current count (a snapshot).
    long Count() const;

private:
    mutable std::mutex mutex_;
    std::condition_variable available_;
    long count_;
    const long max_;
};

// Interlocked operations with the classic answers, over std::atomic (sequentially consistent).
// Increment/Decrement answer the new value; Exchange, ExchangeAdd and CompareExchange the old one.
template <class T>
T InterlockedIncrement(std::atomic<T>& v)
{
    return v.fetch_add(1) + 1;
}
template <class T>
T InterlockedDecrement(std::atomic<T>& v)
{
    return v.fetch_sub(1) - 1;
}
template <class T>
T InterlockedExchange(std::atomic<T>& v, T value)
{
    return v.exchange(value);
}
template <class T>
T InterlockedExchangeAdd(std::atomic<T>& v, T add)
{
    return v.fetch_add(add);
}
// Stores exchange when the value equals comparand; answers the value found.
template <class T>
T InterlockedCompareExchange(std::atomic<T>& v, T exchange, T comparand)
{
    v.compare_exchange_strong(comparand, exchange);
    return comparand;
}

// The kernel's identifier of the calling thread; never 0, unique among live threads.
PLATFORM_API std::uint32_t CurrentThreadId();

// A thread that is always joined: the destructor joins without limit (saying so on stderr every
// 5 s while the body has not ended); nothing is ever detached. Start, Join and the destructor
// belong to the owning thread. An exception escaping the body ends the process.
class PLATFORM_API Thread {
public:
    Thread() = default;
    explicit Thread(std::function<void()> body) { Start(std::move(body)); }
    ~Thread();
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    // Runs body on a new thread; false when a thread is still held (not yet joined) or the system
    // refused to start one.
    bool Start(std::function<void()> body);
    // Waits up to timeoutMs (kInfinite: no limit) for the body to end and joins it; true when
    // joined or when no thread is held. false on time-out: the thread keeps running and stays
    // held, and the caller reports the failure.
    bool Join(int timeoutMs = kInfinite);
    // True while a thread is held (running, or ended but not yet joined).
    bool Running() const { return thread_.joinable(); }
    // True when the body has returned.
    bool Finished() const;
    // CurrentThreadId of the held thread, 0 when none (valid once Start returned true).
    std::uint32_t Id() const { return id_.load(); }

private:
    struct State;
    std::thread thread_;
    std::shared_ptr<State> state_;
    std::atomic<std::uint32_t> id_{0};
};

}  // namespace platform
