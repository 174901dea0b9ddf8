// The cost of a simulated move against the size of the stock: a finishing pass over 45 degrees of a
// sphere of radius 25 on the end of a bar of diameter 50, written as N chords as CAM output is, with
// the collision check on. Every chord adds to the stock's outline, which ends with about N elements.
// Runs in fast mode and paced (by a clock that the pauses advance, so that only the computing counts),
// for N = 2,800, 28,000 and 280,000, with a sharp tool and with a nose of 0.4 mm, and prints each
// run's time against the run of 2,800 chords.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <sys/resource.h>
#include <map>
#include <utility>
#include <numbers>

#include "bench/sim/sim_moves.h"
#include "include/cmd_params.h"
#include "panel/sim/clip.h"
#include "panel/sim/exact_clip.h"
#include "panel/sim/lathe_simulator.h"
#include "platform/prompt.h"

namespace {

constexpr double kSphereRadius = 25.0;
constexpr double kBarEnd = 100.0;       // Z of the bar's end face, the sphere's top
constexpr double kFeedMmPerMin = 120.0;  // 0.1 mm per revolution at 1200 rpm
constexpr double kPacedSpeed = 999.0;    // the fastest paced speed factor: one step a chord

// Pauses take no time: each advances the clock by its own length.
class PauseClock : public sim::SimClock {
public:
    uint32_t NowMs() override { return m_now.load(); }
    bool WaitAbort(platform::Event& abort, int ms) override
    {
        m_now += static_cast<uint32_t>(ms);
        return abort.Wait(0);
    }

private:
    std::atomic<uint32_t> m_now{1000};
};

using simbench::Move;

// The wait the panel's worker makes: woken as the simulation thread clears its busy flag.
void WaitIdle(sim::CLatheSimulator& lathe)
{
    lathe.WaitIdle();
}

// Hands the move over once the simulation thread has finished the one before, as the panel's
// worker does: the move intake reads the tool while no move runs.
void Post(sim::CLatheSimulator& lathe, int function, double x, double z, double feed = INVALID_VALUE)
{
    WaitIdle(lathe);
    CMD_PARAMS c = Move(function, x, z, feed);
    lathe.LinearMove(&c);
}

// User time of the process: the computing of both threads, without the kernel's share of handing
// each move over, which the machine's load moves most.
double UserSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec) + double(usage.ru_utime.tv_usec) * 1e-6;
}

struct Seconds {
    double wall = 0.0;
    double user = 0.0;
};

// The tool in the spindle: the built-in tool, its tip rounded to the nose (mm; 0 keeps it sharp),
// changed as a program's T1 with R does.
void ChangeTool(sim::CLatheSimulator& lathe, double nose)
{
    if (!(nose > 0.0))
        return;
    WaitIdle(lathe);
    CMD_PARAMS c = Move(6, INVALID_VALUE, INVALID_VALUE, INVALID_VALUE);
    c.Letter('T') = 1.0f;
    c.Letter('R') = static_cast<float>(nose);
    c.m_aux[CMD_PARAMS::C] = nose;
    lathe.MFunction(&c, 0);
}

// The dome of `chords` chords cut with a nose of `nose` mm (0: sharp); the questions asked (a
// collision) are counted in `questions`.
Seconds Dome(int chords, bool paced, double nose, int& questions)
{
    static std::atomic<int> asked{0};
    platform::SetPromptHandler([](const platform::PromptRequest& r) {
        ++asked;
        return r.defaultAnswer;
    });
    asked = 0;
    PauseClock clock;
    sim::CLatheSimulator lathe;
    lathe.tailstockShown = false;
    lathe.Shapes().params = {2.0 * kSphereRadius, 0.0, kBarEnd, 0.0};
    lathe.SetClock(&clock);
    lathe.StartThread();
    lathe.Init(nullptr, 0, paced ? 0 : sim::CLatheSimulator::kInitFastMode, nullptr);
    lathe.collisionCheck = true;
    lathe.SetSpindleSpeed(1200.0);
    if (paced)
        lathe.SetSpeedFactor(kPacedSpeed);
    ChangeTool(lathe, nose);
    // X is the radius here.
    Post(lathe, 0, kSphereRadius + 1.0, kBarEnd + 1.0);
    Post(lathe, 0, kSphereRadius, kBarEnd);
    WaitIdle(lathe);
    const auto start = std::chrono::steady_clock::now();
    const double userStart = UserSeconds();
    for (int i = 1; i <= chords; ++i) {
        const double a = std::numbers::pi / 4.0 * i / chords;
        Post(lathe, 1, kSphereRadius * std::cos(a), kBarEnd - kSphereRadius * std::sin(a), kFeedMmPerMin);
    }
    WaitIdle(lathe);
    Seconds s;
    s.user = UserSeconds() - userStart;
    s.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    lathe.StopThread();
    questions = asked.load();
    return s;
}

// range(0): chords; range(1): 1 paced, 0 fast mode; range(2): the tool's nose radius in
// micrometres (0 sharp; 400 is the examples' roughing tool's). x_2800 and user_x_2800: the wall and
// user time against the run of 2,800 chords in the same mode with the same nose; x_28000 and
// user_x_28000 the run of 280,000 against that of 28,000 (a move's cost that grows with the stock
// shows there first).
void BM_DomeChords(benchmark::State& state)
{
    static std::map<std::pair<bool, int>, Seconds> of2800;
    static std::map<std::pair<bool, int>, Seconds> of28000;
    const int chords = int(state.range(0));
    const bool paced = state.range(1) != 0;
    const int noseUm = int(state.range(2));
    const std::pair<bool, int> kind{paced, noseUm};
    Seconds total;
    int questions = 0;
    for (auto _ : state) {
        const Seconds s = Dome(chords, paced, noseUm * 1e-3, questions);
        state.SetIterationTime(s.wall);
        total.wall += s.wall;
        total.user += s.user;
    }
    const double runs = double(state.iterations());
    const Seconds perRun{total.wall / runs, total.user / runs};
    if (chords == 2800)
        of2800[kind] = perRun;
    if (chords == 28000)
        of28000[kind] = perRun;
    state.counters["us_per_chord"] = perRun.wall / chords * 1e6;
    state.counters["user_s"] = perRun.user;
    // The clips the exact clip decided so far in the process, where the clip's own steps failed.
    state.counters["exact_clips_so_far"] = static_cast<double>(sim::ExactClipsDone());
    state.counters["clips_so_far"] = static_cast<double>(sim::ClipsDone());
    if (const auto base = of2800.find(kind); base != of2800.end() && chords != 2800) {
        state.counters["x_2800"] = perRun.wall / base->second.wall;
        state.counters["user_x_2800"] = perRun.user / base->second.user;
    }
    if (const auto base = of28000.find(kind); base != of28000.end() && chords == 280000) {
        state.counters["x_28000"] = perRun.wall / base->second.wall;
        state.counters["user_x_28000"] = perRun.user / base->second.user;
    }
    if (questions != 0)
        state.SkipWithError("the holder met the stock: the pass is not the one measured");
}
// The runs are means of several (one of 280,000 chords): the machine's load moves a single one.
void Chords(benchmark::internal::Benchmark* b, int iterations)
{
    b->ArgNames({"chords", "paced", "nose_um"})->Iterations(iterations)->UseManualTime()->Unit(benchmark::kMillisecond);
}
// Sharp, and with the examples' roughing nose of 0.4 mm.
BENCHMARK(BM_DomeChords)->Apply([](auto* b) { Chords(b, 5); })->ArgsProduct({{2800}, {0}, {0, 400}});
BENCHMARK(BM_DomeChords)->Apply([](auto* b) { Chords(b, 3); })->ArgsProduct({{28000}, {0}, {0, 400}});
BENCHMARK(BM_DomeChords)->Apply([](auto* b) { Chords(b, 1); })->ArgsProduct({{280000}, {0}, {0, 400}});
BENCHMARK(BM_DomeChords)->Apply([](auto* b) { Chords(b, 5); })->ArgsProduct({{2800}, {1}, {0, 400}});
BENCHMARK(BM_DomeChords)->Apply([](auto* b) { Chords(b, 3); })->ArgsProduct({{28000}, {1}, {0, 400}});

}  // namespace
