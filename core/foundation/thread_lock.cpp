// The owner-aware lock: one compare-and-swap when free, a lazily made semaphore when threads meet.
#include "core/foundation/thread_lock.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <new>
#include <string>

#include "platform/sync.h"

namespace {

// Millisecond tick count; differences are taken unsigned, so its wrap is harmless.
std::uint32_t TickMs() noexcept
{
    using namespace std::chrono;
    return static_cast<std::uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// Eases the core's pipeline and its hyper-thread sibling while spinning.
inline void CpuRelax() noexcept
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

std::string LockErrorText(int systemError)
{
    return "CThreadLock failure 0xC20A018E: " + std::string(std::strerror(systemError));
}

}  // namespace

CThreadLockError::CThreadLockError(int systemError)
    : std::runtime_error(LockErrorText(systemError)), m_systemError(systemError)
{}

std::uint32_t CThreadLock::SystemThreadId() noexcept
{
    return platform::CurrentThreadId();
}

bool CThreadLock::LockContended(bool& taken, std::uint32_t threadId, std::uint32_t timeoutMs)
{
    if (timeoutMs == 0 || !SpinThenWait(threadId, timeoutMs))
        return false;
    taken = true;
    return true;
}

// Counts one waiter off and lets it compete for the lock again.
void CThreadLock::WakeOne()
{
    std::int32_t waiters = m_waiters.load();
    while (waiters > 0) {
        if (m_waiters.compare_exchange_weak(waiters, waiters - 1)) {
            Semaphore* semaphore = m_semaphore.load();
            if (!semaphore)
                throw CThreadLockError(EINVAL);
            if (!semaphore->Release())
                throw CThreadLockError(EOVERFLOW);  // the count would pass its maximum
            return;
        }
    }
}

void CThreadLock::CloseHandle() noexcept
{
    delete m_semaphore.exchange(nullptr);
}

bool CThreadLock::SpinThenWait(std::uint32_t threadId, std::uint32_t timeoutMs)
{
    for (std::uint32_t i = 0; i < m_spinCount; ++i) {
        if (TryTake(threadId))
            return true;
        CpuRelax();
    }
    Semaphore* semaphore = CreateSemaphoreLazy();
    const bool acquired = WaitTimed(threadId, timeoutMs, *semaphore);
    m_waiters.fetch_sub(1);
    return acquired;
}

CThreadLock::Semaphore* CThreadLock::CreateSemaphoreLazy()
{
    if (Semaphore* existing = m_semaphore.load())
        return existing;
    Semaphore* fresh = new (std::nothrow) Semaphore(0, kSemaphoreMax);
    if (!fresh)
        throw CThreadLockError(ENOMEM);
    Semaphore* expected = nullptr;
    if (m_semaphore.compare_exchange_strong(expected, fresh))
        return fresh;
    delete fresh;  // another thread published its semaphore first
    return expected;
}

// Leaves the waiter count raised by one for this thread whatever the answer; the caller lowers it.
bool CThreadLock::WaitTimed(std::uint32_t threadId, std::uint32_t timeoutMs, Semaphore& semaphore)
{
    const std::uint32_t start = TickMs();
    bool recount = true;
    for (;;) {
        if (recount)
            m_waiters.fetch_add(1);
        if (TryTake(threadId))
            return true;
        if (timeoutMs == kInfinite) {
            semaphore.Wait(platform::kInfinite);
            // The releaser lowered the count for this wake-up; count this thread again.
            recount = true;
            continue;
        }
        const std::uint32_t elapsed = TickMs() - start;
        if (timeoutMs <= elapsed)
            return false;
        // A remainder beyond the semaphore's int range waits in several rounds.
        const std::uint32_t remainingMs = std::min<std::uint32_t>(timeoutMs - elapsed, INT_MAX);
        recount = semaphore.Wait(static_cast<int>(remainingMs));
    }
}
