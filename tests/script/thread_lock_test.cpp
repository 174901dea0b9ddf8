// Tests of CThreadLock: owner pass-through, guards that release only what they took, time-outs,
// and mutual exclusion between threads (also run under ThreadSanitizer).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <semaphore>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core/foundation/thread_lock.h"
#include "tests/support/wait_until.h"

namespace {

using namespace std::chrono_literals;

// Another thread takes the lock and holds it until Release(); joined on destruction.
class Holder {
public:
    explicit Holder(CThreadLock& lock) : m_lock(lock)
    {
        m_thread = std::thread([this] {
            bool taken = false;
            const bool acquired = m_lock.Lock(taken, CThreadLock::kInfinite);
            m_id = acquired && taken ? CThreadLock::CurrentThreadId() : 0;
            m_started.release();
            m_release.acquire();
            m_lock.Unlock();
        });
        m_started.acquire();
    }
    ~Holder()
    {
        Release();
        m_thread.join();
    }
    void Release()
    {
        if (!m_released.exchange(true))
            m_release.release();
    }
    std::uint32_t Id() const { return m_id; }

private:
    CThreadLock& m_lock;
    std::thread m_thread;
    std::binary_semaphore m_started{0};
    std::binary_semaphore m_release{0};
    std::atomic<bool> m_released{false};
    std::uint32_t m_id = 0;
};

// Lock with a time-out of 0 from a fresh thread: whether someone else holds the lock.
bool FreeForOthers(CThreadLock& lock)
{
    bool free = false;
    std::thread([&] {
        bool taken = false;
        free = lock.Lock(taken, 0);
        if (taken)
            lock.Unlock();
    }).join();
    return free;
}

TEST(CThreadLock, NestedGuardsPassThroughAndOnlyTheOuterReleases)
{
    CThreadLock lock;
    {
        CThreadLock::Guard outer(lock);
        EXPECT_TRUE(outer.Acquired());
        EXPECT_TRUE(outer.Taken());
        {
            CThreadLock::Guard inner(lock);
            EXPECT_TRUE(inner.Acquired());
            EXPECT_FALSE(inner.Taken());
            bool taken = true;
            EXPECT_TRUE(lock.Lock(taken, 0));  // the owner passes even with no time to wait
            EXPECT_FALSE(taken);
        }
        EXPECT_TRUE(lock.IsHeldByCurrentThread());
        EXPECT_FALSE(FreeForOthers(lock));
    }
    EXPECT_EQ(lock.GetOwner(), 0u);
    EXPECT_TRUE(FreeForOthers(lock));
    EXPECT_EQ(lock.GetSemaphoreHandle(), nullptr);  // no contention, no semaphore
}

TEST(CThreadLock, GuardReleasesWhenItsScopeEndsByException)
{
    CThreadLock lock;
    EXPECT_THROW(
        {
            CThreadLock::Guard guard(lock);
            throw std::runtime_error("abort");
        },
        std::runtime_error);
    EXPECT_EQ(lock.GetOwner(), 0u);
}

TEST(CThreadLock, ZeroTimeOutOnAHeldLockFailsAtOnceWithoutSemaphore)
{
    CThreadLock lock;
    Holder holder(lock);
    ASSERT_NE(holder.Id(), 0u);
    bool taken = true;
    EXPECT_FALSE(lock.Lock(taken, 0));
    EXPECT_FALSE(taken);
    EXPECT_EQ(lock.GetOwner(), holder.Id());
    EXPECT_EQ(lock.GetSemaphoreHandle(), nullptr);
    EXPECT_EQ(lock.GetWaiters(), 0);
    CThreadLock::Guard timed(lock, 0);
    EXPECT_FALSE(timed.Acquired());
    EXPECT_FALSE(timed.Taken());
}

TEST(CThreadLock, TimedLockRunsOutAndLeavesTheLockAsItWas)
{
    CThreadLock lock;
    Holder holder(lock);
    const auto start = std::chrono::steady_clock::now();
    bool taken = true;
    EXPECT_FALSE(lock.Lock(taken, 50));
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_FALSE(taken);
    EXPECT_GE(waited, 49ms);  // it did wait for the time-out, not give up early
    EXPECT_EQ(lock.GetOwner(), holder.Id());
    EXPECT_EQ(lock.GetWaiters(), 0);
    EXPECT_NE(lock.GetSemaphoreHandle(), nullptr);  // made on this first contention
}

TEST(CThreadLock, WaiterWakesWhenTheHolderReleases)
{
    for (std::uint32_t timeoutMs : {CThreadLock::kInfinite, 60'000u}) {
        CThreadLock lock;
        Holder holder(lock);
        auto waiter = std::async(std::launch::async, [&] {
            bool taken = false;
            const bool acquired = lock.Lock(taken, timeoutMs);
            const bool mine = lock.IsHeldByCurrentThread();
            if (taken)
                lock.Unlock();
            return acquired && taken && mine;
        });
        // The waiter has counted itself and will sleep.
        EXPECT_TRUE(testsupport::WaitUntil([&] { return lock.GetWaiters() != 0; }));
        holder.Release();
        EXPECT_TRUE(waiter.get()) << "time-out " << timeoutMs;
        EXPECT_EQ(lock.GetWaiters(), 0);
        EXPECT_EQ(lock.GetOwner(), 0u);
    }
}

TEST(CThreadLock, LockHeldByAnEndedThreadStaysHeld)
{
    CThreadLock lock;
    std::uint32_t endedId = 0;
    std::thread([&] {
        bool taken = false;
        lock.Lock(taken);
        endedId = CThreadLock::CurrentThreadId();
    }).join();
    EXPECT_EQ(lock.GetOwner(), endedId);
    bool taken = false;
    EXPECT_FALSE(lock.Lock(taken, 0));
}

// After heavy use: a held lock still refuses a timed waiter and still wakes an untimed one.
void ExpectStillExcludesAndTimesOut(CThreadLock& lock)
{
    Holder holder(lock);
    bool taken = true;
    EXPECT_FALSE(lock.Lock(taken, 20));
    EXPECT_FALSE(taken);
    auto waiter = std::async(std::launch::async, [&] {
        CThreadLock::Guard guard(lock);
        return guard.Taken();
    });
    holder.Release();
    EXPECT_TRUE(waiter.get());
    EXPECT_EQ(lock.GetOwner(), 0u);
}

// Threads increment a plain counter under the lock; any lost update or data race shows.
struct ContentionCase {
    const char* name;
    std::uint32_t spinCount;
    int threads;
    int rounds;
    bool nested;  // each round also takes an inner guard that must not release
};

TEST(CThreadLock, ContendingThreadsExcludeEachOther)
{
    const ContentionCase cases[] = {
        {"no spinning", 0, 4, 5000, false},
        {"spinning first", 2000, 4, 5000, false},
        {"nested guards", 0, 3, 3000, true},
        {"many untimed waiters", 0, 8, 2000, false},  // wake-ups handed over while many sleep
    };
    for (const auto& c : cases) {
        CThreadLock lock(c.spinCount);
        long counter = 0;
        std::atomic<int> inside{0};
        std::atomic<bool> overlap{false};
        std::vector<std::thread> threads;
        for (int t = 0; t < c.threads; ++t) {
            threads.emplace_back([&] {
                for (int i = 0; i < c.rounds; ++i) {
                    CThreadLock::Guard guard(lock);
                    if (inside.fetch_add(1) != 0)
                        overlap = true;
                    if (c.nested) {
                        CThreadLock::Guard inner(lock);
                        ++counter;
                    } else {
                        ++counter;
                    }
                    inside.fetch_sub(1);
                }
            });
        }
        for (auto& t : threads)
            t.join();
        EXPECT_FALSE(overlap) << c.name;
        EXPECT_EQ(counter, long(c.threads) * c.rounds) << c.name;
        EXPECT_EQ(lock.GetOwner(), 0u) << c.name;
        // A waiter that wins the lock in the moment its releaser counts it off leaves the count
        // one low and one wake-up pending; never more than there were waiters.
        EXPECT_LE(lock.GetWaiters(), 0) << c.name;
        EXPECT_GE(lock.GetWaiters(), -c.threads) << c.name;
        ExpectStillExcludesAndTimesOut(lock);
    }
}

// Timed and untimed waiters mixed: time-outs that race with releases must neither lose a
// wake-up (an untimed waiter would hang) nor let two threads in.
TEST(CThreadLock, TimedAndUntimedWaitersMixWithoutLostWakeUps)
{
    CThreadLock lock;
    long counter = 0;
    std::atomic<long> timedWins{0};
    std::atomic<long> timedMisses{0};
    std::atomic<int> inside{0};
    std::atomic<bool> overlap{false};
    auto work = [&] {
        if (inside.fetch_add(1) != 0)
            overlap = true;
        ++counter;
        std::this_thread::yield();  // hold the lock a little so timed waiters do run out
        inside.fetch_sub(1);
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < 2; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 3000; ++i) {
                CThreadLock::Guard guard(lock);
                work();
            }
        });
    }
    for (int t = 0; t < 3; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 3000; ++i) {
                bool taken = false;
                if (lock.Lock(taken, 1)) {
                    ASSERT_TRUE(taken);
                    work();
                    lock.Unlock();
                    ++timedWins;
                } else {
                    ASSERT_FALSE(taken);
                    ++timedMisses;
                }
            }
        });
    }
    for (auto& t : threads)
        t.join();
    EXPECT_FALSE(overlap);
    EXPECT_EQ(counter, 2 * 3000 + timedWins.load());
    EXPECT_EQ(timedWins + timedMisses, 3 * 3000);
    EXPECT_EQ(lock.GetOwner(), 0u);
    EXPECT_LE(lock.GetWaiters(), 0);
    EXPECT_GE(lock.GetWaiters(), -5);
    ExpectStillExcludesAndTimesOut(lock);
}

TEST(CThreadLock, SemaphoreIsMadeOnceAndKeptUntilClosed)
{
    CThreadLock lock;
    const void* first = nullptr;
    for (int round = 0; round < 3; ++round) {
        Holder holder(lock);
        bool taken = false;
        EXPECT_FALSE(lock.Lock(taken, 5));
        if (round == 0)
            first = lock.GetSemaphoreHandle();
        EXPECT_NE(lock.GetSemaphoreHandle(), nullptr);
        EXPECT_EQ(lock.GetSemaphoreHandle(), first);
    }
    lock.CloseHandle();
    EXPECT_EQ(lock.GetSemaphoreHandle(), nullptr);
    lock.CloseHandle();  // closing twice is harmless
    CThreadLock::Guard guard(lock);
    EXPECT_TRUE(guard.Taken());
}

TEST(CThreadLock, FailureExceptionCarriesItsCode)
{
    const CThreadLockError error(12);
    EXPECT_EQ(error.Code(), 0xC20A018Eu);
    EXPECT_EQ(error.SystemError(), 12);
    EXPECT_NE(std::string(error.what()).find("0xC20A018E"), std::string::npos);
}

}  // namespace
