// CThreadLock: the owner-aware lock that guards state shared by the run thread, the worker thread
// and the UI thread (host file table and settings, worker requests, interpreter dumps ...).
// The owner passes through without blocking; only the guard that took the lock releases it.
#pragma once

#include <atomic>
#include <cstdint>
#include <stdexcept>

#include "platform/sync.h"

// Raised when the lock's semaphore cannot be made or used; carries the system error code.
class CThreadLockError : public std::runtime_error {
public:
    static constexpr std::uint32_t kCode = 0xC20A018E;

    explicit CThreadLockError(int systemError);
    std::uint32_t Code() const noexcept { return kCode; }
    int SystemError() const noexcept { return m_systemError; }

private:
    int m_systemError;
};

class CThreadLock {
public:
    static constexpr std::uint32_t kInfinite = 0xFFFFFFFF;

    // A contending thread makes `spinCount` compare-and-swap attempts before it sleeps; the
    // system's locks use 0 and sleep at once.
    explicit CThreadLock(std::uint32_t spinCount = 0) noexcept : m_spinCount(spinCount) {}
    CThreadLock(const CThreadLock&) = delete;
    CThreadLock& operator=(const CThreadLock&) = delete;
    ~CThreadLock() { CloseHandle(); }

    // Acquires the lock, waiting at most timeoutMs (kInfinite: without limit; 0: not at all).
    // The owner thread gets true with taken = false and must not unlock. A thread that takes the
    // lock gets true with taken = true and must call Unlock once. false: not acquired, the lock
    // and its waiter count are as before.
    bool Lock(bool& taken, std::uint32_t timeoutMs = kInfinite)
    {
        taken = false;
        const std::uint32_t self = CurrentThreadId();
        // Only this thread ever stores its own id, so a plain read decides ownership.
        if (m_owner.load(std::memory_order_relaxed) == self)
            return true;
        if (TryTake(self)) {
            taken = true;
            return true;
        }
        return LockContended(taken, self, timeoutMs);
    }

    // Frees the lock and wakes one waiter, if any is counted. Only for the thread whose Lock
    // answered taken = true.
    void Unlock()
    {
        // Sequentially consistent with the waiters' count-then-try: either a waiter's try sees
        // the lock free, or this load sees the waiter counted and wakes it. (An exchange, not a
        // store: on x86 a sequentially consistent store costs a full fence on top.)
        m_owner.exchange(0);
        if (m_waiters.load() > 0)
            WakeOne();
    }

    // Destroys the semaphore if one was made. No thread may be waiting.
    void CloseHandle() noexcept;

    // Takes the lock (by default without time limit) for a scope; releases it at scope end only
    // when this guard took it, so nested guards on the owner thread cost and release nothing.
    class Guard {
    public:
        explicit Guard(CThreadLock& lock, std::uint32_t timeoutMs = kInfinite) : m_lock(lock)
        {
            m_acquired = lock.Lock(m_taken, timeoutMs);
        }
        ~Guard()
        {
            if (m_taken)
                m_lock.Unlock();
        }
        Guard(const Guard&) = delete;
        Guard& operator=(const Guard&) = delete;

        bool Acquired() const noexcept { return m_acquired; }
        bool Taken() const noexcept { return m_taken; }

    private:
        CThreadLock& m_lock;
        bool m_acquired = false;
        bool m_taken = false;
    };

    // The state, for diagnostics and tests.
    std::uint32_t GetOwner() const noexcept { return m_owner.load(std::memory_order_relaxed); }
    std::int32_t GetWaiters() const noexcept { return m_waiters.load(); }
    std::uint32_t GetSpinCount() const noexcept { return m_spinCount; }
    const void* GetSemaphoreHandle() const noexcept { return m_semaphore.load(); }
    bool IsHeldByCurrentThread() const noexcept { return GetOwner() == CurrentThreadId(); }

    // The operating system's id of the calling thread (never 0).
    static std::uint32_t CurrentThreadId() noexcept
    {
        static thread_local std::uint32_t id = 0;  // constant-initialised: no guard on each call
        if (id == 0)
            id = SystemThreadId();
        return id;
    }

private:
    // The platform's semaphore (a mutex and a condition variable), not std::counting_semaphore:
    // the standard library of this toolchain can leave a waiter asleep after a release when
    // several threads meet on it, and a waiter without time-out would then never wake.
    using Semaphore = platform::Semaphore;
    static constexpr long kSemaphoreMax = 0x7fffffff;

    static std::uint32_t SystemThreadId() noexcept;
    bool LockContended(bool& taken, std::uint32_t threadId, std::uint32_t timeoutMs);
    void WakeOne();
    bool SpinThenWait(std::uint32_t threadId, std::uint32_t timeoutMs);
    Semaphore* CreateSemaphoreLazy();
    bool WaitTimed(std::uint32_t threadId, std::uint32_t timeoutMs, Semaphore& semaphore);
    bool TryTake(std::uint32_t threadId) noexcept
    {
        std::uint32_t expected = 0;
        return m_owner.compare_exchange_strong(expected, threadId);
    }

    std::atomic<std::uint32_t> m_owner{0};  // thread id of the holder, 0 = free
    std::uint32_t m_spinCount;
    std::atomic<Semaphore*> m_semaphore{nullptr};  // made on first contention
    // Threads counted as waiting on the semaphore. Invariant: waiters + wake-ups pending in the
    // semaphore = threads inside the wait. A waiter that takes the lock just as a releaser counts
    // it off leaves the count one low and one wake-up pending, which the next sleeper consumes
    // and then counts itself again; so at rest the count may be below 0, never by more than the
    // threads that waited at once, and no wake-up is ever lost.
    std::atomic<std::int32_t> m_waiters{0};
};
