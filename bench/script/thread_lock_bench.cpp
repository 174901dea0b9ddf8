// Cost of CThreadLock: the uncontended take and release, the owner's pass-through, and threads
// meeting on one lock (std::mutex alongside as the yardstick).
#include <benchmark/benchmark.h>

#include <mutex>

#include "core/foundation/thread_lock.h"

namespace {

void BM_ThreadLockUncontended(benchmark::State& state)
{
    CThreadLock lock;
    for (auto _ : state) {
        CThreadLock::Guard guard(lock);
        benchmark::DoNotOptimize(&guard);
    }
}
BENCHMARK(BM_ThreadLockUncontended);

void BM_ThreadLockOwnerPassThrough(benchmark::State& state)
{
    CThreadLock lock;
    CThreadLock::Guard outer(lock);
    for (auto _ : state) {
        CThreadLock::Guard inner(lock);
        benchmark::DoNotOptimize(&inner);
    }
}
BENCHMARK(BM_ThreadLockOwnerPassThrough);

void BM_MutexUncontended(benchmark::State& state)
{
    std::mutex mutex;
    for (auto _ : state) {
        std::lock_guard guard(mutex);
        benchmark::DoNotOptimize(&guard);
    }
}
BENCHMARK(BM_MutexUncontended);

// A short critical section on one shared lock; every thread runs the same loop.
CThreadLock g_sharedLock;
std::mutex g_sharedMutex;
long g_sharedCounter = 0;

void BM_ThreadLockContended(benchmark::State& state)
{
    for (auto _ : state) {
        CThreadLock::Guard guard(g_sharedLock);
        benchmark::DoNotOptimize(++g_sharedCounter);
    }
}
BENCHMARK(BM_ThreadLockContended)->ThreadRange(2, 8)->UseRealTime();

CThreadLock g_spinningLock(4000);

void BM_ThreadLockContendedSpinning(benchmark::State& state)
{
    for (auto _ : state) {
        CThreadLock::Guard guard(g_spinningLock);
        benchmark::DoNotOptimize(++g_sharedCounter);
    }
}
BENCHMARK(BM_ThreadLockContendedSpinning)->ThreadRange(2, 8)->UseRealTime();

void BM_MutexContended(benchmark::State& state)
{
    for (auto _ : state) {
        std::lock_guard guard(g_sharedMutex);
        benchmark::DoNotOptimize(++g_sharedCounter);
    }
}
BENCHMARK(BM_MutexContended)->ThreadRange(2, 8)->UseRealTime();

}  // namespace
