// Jitter of the 1 ms periodic timer: how late each tick comes after its deadline, over 10 s
// (ZELVO_TIMER_BENCH_SECONDS overrides), reported as mean, p99 and max lateness in microseconds.
#include "bench/platform/timer_lateness.h"

namespace {

void TimerLateness(benchmark::State& state)
{
    for (auto _ : state)
        MeasureTimerLateness(state, [] {});
}

}  // namespace

BENCHMARK(TimerLateness)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
