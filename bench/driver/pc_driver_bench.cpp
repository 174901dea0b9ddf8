// The PC driver on the platform's 1 ms timer over a long program: how late each tick comes (mean,
// p99, max over 10 s; ZELVO_TIMER_BENCH_SECONDS overrides) beside the bare timer's lateness, how
// many ticks a second arrive, and how far the emulated machine's time keeps up with the real clock.
#include <chrono>
#include <cmath>
#include <numbers>

#include "bench/platform/timer_lateness.h"
#include "driver/pc_driver.h"
#include "include/cmd_params.h"

namespace {

constexpr int kSegments = 40000;
constexpr double kSegmentMm = 0.05;
constexpr float kFeedPerMin = 600;  // 10 mm/s: the program lasts 200 s, longer than any run

// A polyline that turns 2° at every junction: the planner runs through at full feed.
void QueueProgram(CZelvo_PCDrv2& driver)
{
    double x = 0, y = 0, heading = 0;
    const double turn = 2 * std::numbers::pi / 180;
    for (int i = 0; i < kSegments; ++i) {
        heading += turn;
        x += kSegmentMm * std::cos(heading);
        y += kSegmentMm * std::sin(heading);
        CMD_PARAMS block;
        block.Init();
        block.m_function = 1;
        block.m_end[0] = x;
        block.m_end[1] = y;
        block.Letter('F') = kFeedPerMin;
        driver.LinearMove(&block);
    }
}

void BM_BareTimerLateness(benchmark::State& state)
{
    for (auto _ : state)
        MeasureTimerLateness(state, [] {});
}

void BM_DriverTimerLateness(benchmark::State& state)
{
    for (auto _ : state) {
        CZelvo_PCDrv2 driver;
        driver.LoadSettings("");  // the driver's defaults
        driver.Init(nullptr, 0, 0, nullptr);
        QueueProgram(driver);
        driver.Start(2);
        const auto realStart = std::chrono::steady_clock::now();
        const std::int64_t emulatedStart = driver.EmulatedTimeUs();
        MeasureTimerLateness(state, [&] { driver.Tick(); });
        const double realS = std::chrono::duration<double>(std::chrono::steady_clock::now() - realStart).count();
        const double emulatedS = double(driver.EmulatedTimeUs() - emulatedStart) / 1e6;
        state.counters["emulated_s"] = emulatedS;
        state.counters["real_s"] = realS;
        state.counters["emulated_per_real"] = emulatedS / realS;
        if (driver.InterpolatorState() != INTERP_STATE_RUNNING)
            state.SkipWithError("the program ended early");
    }
}

}  // namespace

BENCHMARK(BM_BareTimerLateness)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DriverTimerLateness)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
