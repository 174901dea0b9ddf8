// Material removal of whole turning programs in fast mode: roughing a stepped shaft in 0.5 mm
// passes, a thread and parting off; finishing passes of many tiny moves (a zig-zag, a dome of chords)
// and thousands of taper roughing passes, whose stock grows to thousands of elements. Reports the
// program's machining time, how many seconds of machining are simulated per second of computing, and
// the computing time per move.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <numbers>
#include <thread>

#include "bench/sim/sim_moves.h"
#include "include/cmd_params.h"
#include "panel/sim/clip.h"
#include "panel/sim/exact_clip.h"
#include "panel/sim/lathe_simulator.h"
#include "platform/prompt.h"

namespace {

constexpr double kFeed = 150.0;  // mm/min of the cutting moves

using simbench::Move;

class Program {
public:
    explicit Program(sim::CLatheSimulator& lathe) : m_lathe(lathe) {}

    void Line(int function, double x, double z, double feed = INVALID_VALUE)
    {
        CMD_PARAMS c = Move(function, x, z, feed);
        Account(x, z, feed);
        m_lathe.LinearMove(&c);
        Wait();
    }
    void Thread(double x, double z, double pitch)
    {
        CMD_PARAMS c = Move(33, x, z, pitch);
        Account(x, z, pitch * 1000.0);  // at 1000 rpm
        m_lathe.ThreadMove(&c);
        Wait();
    }
    double MachiningSeconds() const { return m_seconds; }
    int Moves() const { return m_moves; }

private:
    void Wait()
    {
        while (m_lathe.IsBusy())
            std::this_thread::yield();
    }
    void Account(double x, double z, double feed)
    {
        double at[4];
        m_lathe.GetToolPosition(at);
        const double length = std::hypot(x - at[CMD_PARAMS::X], z - at[CMD_PARAMS::Z]);
        const double perMinute = IsGiven(feed) ? feed : sim::CLatheSimulator::kMaxFeed;
        m_seconds += length / perMinute * 60.0;
        ++m_moves;
    }

    sim::CLatheSimulator& m_lathe;
    double m_seconds = 0.0;
    int m_moves = 0;
};

void SetTool(sim::CLatheSimulator& lathe, std::initializer_list<sim::E2> cutter)
{
    double at[4];
    lathe.GetToolPosition(at);
    lathe.cutter.Flush(sim::Contour::FlushKeepBlock);
    lathe.toolHolder.Flush(sim::Contour::FlushKeepBlock);
    for (const sim::E2& e : cutter)
        lathe.cutter.Add(e);
    sim::TranslateContour(lathe.cutter, at[CMD_PARAMS::Z], at[CMD_PARAMS::X]);
}

// A simulated lathe in fast mode with a bar of diameter 50 and length 100 and the built-in tool.
struct FastLathe {
    sim::CLatheSimulator lathe;
    FastLathe()
    {
        platform::SetPromptHandler([](const platform::PromptRequest& r) { return r.defaultAnswer; });
        lathe.tailstockShown = false;
        lathe.Shapes().params = {50.0, 0.0, 100.0, 0.0};
        lathe.StartThread();
        lathe.Init(nullptr, 0, sim::CLatheSimulator::kInitFastMode, nullptr);
        lathe.SetSpindleSpeed(1000.0);
    }
    ~FastLathe() { lathe.StopThread(); }
};

void Report(benchmark::State& state, double machining, int moves)
{
    state.counters["machining_s"] = machining;
    state.counters["simulated_s_per_s"] =
        benchmark::Counter(machining * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["per_move"] = benchmark::Counter(static_cast<double>(moves) * static_cast<double>(state.iterations()),
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    // The clips the exact clip decided so far in the process, where the clip's own steps failed.
    state.counters["exact_clips_so_far"] = static_cast<double>(sim::ExactClipsDone());
    state.counters["clips_so_far"] = static_cast<double>(sim::ClipsDone());
}

void BM_TurningProgramFast(benchmark::State& state)
{
    double machining = 0.0;
    int moves = 0;
    for (auto _ : state) {
        FastLathe fast;
        sim::CLatheSimulator& lathe = fast.lathe;
        Program p(lathe);
        // Roughing: radius 25 down to 15 over Z 40..100 in 0.5 mm passes, then 15 down to 10 over Z 70..100.
        p.Line(0, 30, 102);
        for (double x = 24.5; x >= 15.0 - 1e-9; x -= 0.5) {
            p.Line(0, x, 102);
            p.Line(1, x, 40, kFeed);
            p.Line(0, x + 0.5, 41);
            p.Line(0, x + 0.5, 102);
        }
        for (double x = 14.5; x >= 10.0 - 1e-9; x -= 0.5) {
            p.Line(0, x, 102);
            p.Line(1, x, 70, kFeed);
            p.Line(0, x + 0.5, 71);
            p.Line(0, x + 0.5, 102);
        }
        // A thread of pitch 1.5 on the small diameter.
        SetTool(lathe, {sim::E2(-1.0, 1.5, 0.0, 0.0), sim::E2(0.0, 0.0, 1.0, 1.5)});
        p.Line(0, 9, 102);
        p.Thread(9, 75, 1.5);
        p.Line(0, 30, 75);
        // Parting off with a blade 3 wide.
        SetTool(lathe, {sim::E2(0, 0, 3, 0), sim::E2(3, 0, 3, 30), sim::E2(3, 30, 0, 30), sim::E2(0, 30, 0, 0)});
        p.Line(0, 30, 30);
        p.Line(1, -1, 30, 50.0);
        machining = p.MachiningSeconds();
        moves = p.Moves();
    }
    Report(state, machining, moves);
}
BENCHMARK(BM_TurningProgramFast)->Unit(benchmark::kMillisecond)->UseRealTime();

// A finishing pass of tiny moves along the bar towards the chuck, the tool's X going up and down by
// 0.02 mm every 0.004 mm of Z, so that every move leaves its mark: 2,000 and 20,000 moves.
void BM_ZigZagFinishing(benchmark::State& state)
{
    const int count = int(state.range(0));
    double machining = 0.0;
    for (auto _ : state) {
        FastLathe fast;
        Program p(fast.lathe);
        p.Line(0, 24.9, 100.5);
        for (int k = 1; k <= count; ++k)
            p.Line(1, 24.9 + (k % 2) * 0.02, 100.5 - 0.004 * k, kFeed);
        machining = p.MachiningSeconds();
    }
    Report(state, machining, count);
}
BENCHMARK(BM_ZigZagFinishing)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond)->UseRealTime();

// A dome of radius 20 on the bar's end finished in 2,800 chords, as a CAM system writes it.
void BM_DomeFinishing(benchmark::State& state)
{
    constexpr int kChords = 2800;
    constexpr double kRadius = 20.0, kCentreZ = 80.0;
    double machining = 0.0;
    for (auto _ : state) {
        FastLathe fast;
        fast.lathe.collisionCheck = false;  // the holder of the built-in tool would meet the bar's shoulder
        Program p(fast.lathe);
        p.Line(0, 0.0, kCentreZ + kRadius + 0.5);
        for (int k = 0; k <= kChords; ++k) {
            const double a = std::numbers::pi / 2 * k / kChords;
            p.Line(1, kRadius * std::sin(a), kCentreZ + kRadius * std::cos(a), kFeed);
        }
        machining = p.MachiningSeconds();
    }
    Report(state, machining, kChords + 1);
}
BENCHMARK(BM_DomeFinishing)->Unit(benchmark::kMillisecond)->UseRealTime();

// 2,000 taper roughing passes, 0.005 mm deeper each, every pass ending at another Z: the stock's
// outline keeps a step of every pass.
void BM_TaperRoughing(benchmark::State& state)
{
    constexpr int kPasses = 2000;
    double machining = 0.0;
    for (auto _ : state) {
        FastLathe fast;
        Program p(fast.lathe);
        for (int k = 1; k <= kPasses; ++k) {
            const double x = 25.0 - 0.005 * k;
            const double endZ = 40.0 + 0.01 * k;
            p.Line(0, x, 101);
            p.Line(1, x + 3.0, endZ, kFeed);
            p.Line(0, x + 4.0, endZ);
            p.Line(0, x + 4.0, 101);
        }
        machining = p.MachiningSeconds();
    }
    Report(state, machining, 4 * kPasses);
}
BENCHMARK(BM_TaperRoughing)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
