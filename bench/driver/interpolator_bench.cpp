// Cost of the interpolator's 1 ms tick and of queuing a move, on a long program of short
// segments: the tick must stay far below its millisecond.
#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>

#include "driver/interpolator.h"

namespace {

constexpr int kCapacity = 100000;  // what the PC driver allocates
constexpr int kSegments = 90000;
constexpr double kSegmentMm = 0.05;
constexpr double kFeedPerMin = 600;  // 10 mm/s: five ticks per segment

INTERP_COMMAND Params()
{
    INTERP_COMMAND c{};
    c.m_kind = INTERP_CMD_SET_PARAMS;
    c.m_axisCount = 4;
    c.m_paramCount = 7;
    c.m_accelMmPerS2 = c.m_decelMmPerS2 = 2.5;  // the INI defaults
    c.m_emergencyDecelMmPerS2 = 10;
    c.m_ramp = RAMP_RAISED_COSINE;
    c.m_startAngleDeg = 30;
    c.m_endAngleDeg = 60;
    return c;
}

// A polyline turning by `turnDeg` at every junction: 2° runs through, 45° slows every corner.
void QueueProgram(CInterpolatorImpl& interp, double turnDeg)
{
    INTERP_COMMAND c{};
    c.m_kind = INTERP_CMD_LINEAR;
    c.m_axisCount = 4;
    c.m_feed = kFeedPerMin;
    c.m_paramCount = 6;
    c.m_startAngleDeg = 30;
    c.m_endAngleDeg = 60;
    double x = interp.CommandedPosition(0), y = interp.CommandedPosition(1), heading = 0;
    const double turn = turnDeg * std::numbers::pi / 180;
    for (int i = 0; i < kSegments; ++i) {
        heading += (i % 2 == 0 || turnDeg < 10) ? turn : -turn;  // sharp turns zigzag, gentle ones circle
        x += kSegmentMm * std::cos(heading);
        y += kSegmentMm * std::sin(heading);
        c.m_target[0] = x;
        c.m_target[1] = y;
        c.m_commandId = i + 1;
        if (interp.Dispatch(c) != INTERPOLATOR_OK)
            std::abort();
    }
}

void BM_TickOfShortSegments(benchmark::State& state)
{
    const double turnDeg = static_cast<double>(state.range(0));
    CInterpolatorImpl interp;
    interp.Allocate(kCapacity);
    INTERP_COMMAND params = Params();
    (void)interp.Dispatch(params);
    INTERP_STATUS status{};
    status.m_axisCount = 8;
    status.m_feedOverride = 1.0;
    INTERP_COMMAND start{};
    start.m_kind = INTERP_CMD_START;
    for (auto _ : state) {
        if (status.m_state != INTERP_STATE_RUNNING) {
            state.PauseTiming();
            QueueProgram(interp, turnDeg);
            (void)interp.Dispatch(start);
            state.ResumeTiming();
        }
        status.m_timeUs += 1000;
        interp.Step(status);
        benchmark::DoNotOptimize(status.m_position[0]);
    }
    state.SetItemsProcessed(state.iterations());
    state.SetLabel("items = 1 ms ticks");
}
BENCHMARK(BM_TickOfShortSegments)->Arg(2)->Arg(45)->ArgName("turnDeg");

void BM_QueueShortSegments(benchmark::State& state)
{
    const double turnDeg = static_cast<double>(state.range(0));
    CInterpolatorImpl interp;
    interp.Allocate(kCapacity);
    INTERP_COMMAND params = Params();
    (void)interp.Dispatch(params);
    INTERP_COMMAND stop{};
    stop.m_kind = INTERP_CMD_STOP;
    for (auto _ : state) {
        QueueProgram(interp, turnDeg);
        state.PauseTiming();
        (void)interp.Dispatch(stop);  // not running: drops the queue
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kSegments);
    state.SetLabel("items = queued moves");
}
BENCHMARK(BM_QueueShortSegments)->Arg(2)->Arg(45)->ArgName("turnDeg")->Unit(benchmark::kMillisecond);

}  // namespace
