// Lateness of the 1 ms periodic timer: runs it for a number of seconds (10, or
// ZELVO_TIMER_BENCH_SECONDS) with a piece of work in every tick, and reports how late the ticks
// came (mean, p99 and max in microseconds) and how many arrived a second.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <numeric>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "platform/timer.h"

inline int TimerBenchSeconds()
{
    const char* seconds = std::getenv("ZELVO_TIMER_BENCH_SECONDS");
    return seconds ? std::max(1, std::atoi(seconds)) : 10;
}

template <class Work>
void MeasureTimerLateness(benchmark::State& state, Work work)
{
    const int seconds = TimerBenchSeconds();
    std::vector<std::int64_t> latenessNs;
    latenessNs.reserve(size_t(seconds) * 1100);
    platform::PeriodicTimer timer;
    const std::int64_t nsPerTick = 1'000'000'000 / platform::CounterFrequency();
    timer.Start([&] {
        if (latenessNs.size() < latenessNs.capacity())
            latenessNs.push_back((platform::QueryCounter() - timer.CurrentDeadline()) * nsPerTick);
        work();
    });
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    timer.Stop();  // joins: the samples are ours from here on

    if (latenessNs.empty()) {
        state.SkipWithError("the timer delivered no tick");
        return;
    }
    std::sort(latenessNs.begin(), latenessNs.end());
    const double mean =
        double(std::accumulate(latenessNs.begin(), latenessNs.end(), std::int64_t(0))) / double(latenessNs.size());
    const std::int64_t p99 = latenessNs[std::min(latenessNs.size() - 1, latenessNs.size() * 99 / 100)];
    state.counters["ticks_per_s"] = double(latenessNs.size()) / seconds;
    state.counters["mean_late_us"] = mean / 1000.0;
    state.counters["p99_late_us"] = double(p99) / 1000.0;
    state.counters["max_late_us"] = double(latenessNs.back()) / 1000.0;
}
