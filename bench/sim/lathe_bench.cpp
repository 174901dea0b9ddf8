// Material removal of a whole turning program in fast mode: roughing a stepped shaft in 0.5 mm
// passes, a thread and parting off. Reports the program's machining time and how many seconds of
// machining are simulated per second of computing (the goal is at least 100).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <thread>

#include "include/cmd_params.h"
#include "panel/sim/lathe_simulator.h"
#include "platform/prompt.h"

namespace {

constexpr double kFeed = 150.0;  // mm/min of the cutting moves

CMD_PARAMS Move(int function, double x, double z, double feed)
{
    CMD_PARAMS c;
    c.Init();
    for (int axis = 0; axis < 4; ++axis)
        c.m_start[axis] = c.m_end[axis] = c.m_aux[axis] = INVALID_VALUE;
    c.m_function = function;
    c.m_end[CMD_PARAMS::X] = x;
    c.m_end[CMD_PARAMS::Z] = z;
    c.Letter('F') = IsGiven(feed) ? static_cast<float>(feed) : INVALID_VALUE_F;
    return c;
}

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
    }

    sim::CLatheSimulator& m_lathe;
    double m_seconds = 0.0;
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

void BM_TurningProgramFast(benchmark::State& state)
{
    platform::SetPromptHandler([](const platform::PromptRequest& r) { return r.defaultAnswer; });
    double machining = 0.0;
    for (auto _ : state) {
        sim::CLatheSimulator lathe;
        lathe.tailstockShown = false;
        lathe.Shapes().params = {50.0, 0.0, 100.0, 0.0};
        lathe.StartThread();
        lathe.Init(nullptr, 0, sim::CLatheSimulator::kInitFastMode, nullptr);
        lathe.SetSpindleSpeed(1000.0);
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
        lathe.StopThread();
        machining = p.MachiningSeconds();
    }
    state.counters["machining_s"] = machining;
    state.counters["simulated_s_per_s"] =
        benchmark::Counter(machining * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_TurningProgramFast)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
