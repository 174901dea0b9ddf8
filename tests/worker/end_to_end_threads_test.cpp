// A part program compiled, executed and calculated by the plug-ins, loaded by file name, and
// passed through the lathe panel worker to the PC driver, whose timer is a thread that steps an
// injected clock as fast as it can; the views' polling runs beside it. Also the consistency of the
// position that a polling thread reads while a run writes it.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "driver/pc_driver.h"
#include "include/calc_api.h"
#include "include/compiler_api.h"
#include "include/executor_api.h"
#include "platform/module.h"
#include "tests/worker/zelvo_worker_rig.h"

using namespace workerrig;
namespace fs = std::filesystem;

namespace {

// Emulated time: moves only when the ticker thread says so; the driver's own sleeps give way.
class TickedClock final : public DriverClock {
public:
    int64_t NowUs() override { return m_us.load(); }
    uint64_t NowMs() override { return static_cast<uint64_t>(m_us.load() / 1000); }
    void SleepMs(int) override { std::this_thread::yield(); }
    void Advance(int64_t us) { m_us.fetch_add(us); }

private:
    std::atomic<int64_t> m_us{1'000'000'000};
};

class NoKeys final : public DriverKeyboard {
public:
    bool IsKeyDown(platform::Key) override { return false; }
};

// The driver's 1 ms timer: a thread that moves the clock on by a millisecond and ticks, and lets
// the test look at the machine after each tick.
class Ticker {
public:
    Ticker(TickedClock& clock, CZelvo_PCDrv2& driver, std::function<void()> afterTick = {})
        : m_thread([this, &clock, &driver, afterTick = std::move(afterTick)] {
              while (!m_stop.load()) {
                  clock.Advance(1000);
                  driver.Tick();
                  if (afterTick)
                      afterTick();
                  std::this_thread::yield();
              }
          })
    {}
    ~Ticker()
    {
        m_stop = true;
        m_thread.join();
    }

private:
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

std::string MachineIni(int mFunctionTimeoutUs = 0)
{
    return "[CNC]\nFMAX=1200\nLSBX=0.001\nLSBY=0.001\nLSBZ=0.001\nLSBC=0.001\nACC=50\nDEC=50\nMFUNC_TIMEOUT=" +
           std::to_string(mFunctionTimeoutUs) + "\n[LatheReference]\nDirectionX=0\nDirectionZ=0\n";
}

constexpr const char* kProgram = "G90\n"
                                 "G00 X20 Z5\n"
                                 "G01 X20 Z-10 F600\n"
                                 "G01 X30 Z-15\n"
                                 "M30\n";

// The lathe panel worker with a recording host and panel, bound to nothing yet; its PC driver on
// the injected clock. A test starts the driver's timer (Ticker) before it hands the worker the
// driver, and ends it before the worker lets go of the driver.
class EndToEnd : public ::testing::Test {
protected:
    explicit EndToEnd(const std::string& iniText = MachineIni()) : ini(folder.Write("Zelvo.ini", iniText).string())
    {
        driver.LoadSettings(ini.c_str());
        worker.SetHost(&host, 1);
        worker.SetPanel(&panel);
    }

    // Compiles the program and runs it through the compiler, executor and calculator plug-ins and
    // the worker, on the driver's timer that the caller runs; error receives the run's error
    // ("stopped" for a run that a stop ended), and stays empty when the run ends normally.
    void RunProgram(const char* text, std::string& error)
    {
        const fs::path bin = ZELVO_BIN_DIR;
        platform::Module compiler, executor, calculator;
        ASSERT_TRUE(compiler.Load(bin / "Zelvo_ZozOvor.so")) << compiler.Error();
        ASSERT_TRUE(executor.Load(bin / "Zelvo_DinExec.so")) << executor.Error();
        ASSERT_TRUE(calculator.Load(bin / "Zelvo_SMath.so")) << calculator.Error();
        auto compilerInit = compiler.Bind(compiler_api::kInit);
        auto compile = compiler.Bind(compiler_api::kCompile);
        auto getBinary = compiler.Bind(compiler_api::kGetBinary);
        auto freeResources = compiler.Bind(compiler_api::kFreeResources);
        auto executorInit = executor.Bind(executor_api::kInit);
        auto execute = executor.Bind(executor_api::kExecute);
        auto initMath = calculator.Bind(calc_api::kInitDLLMath);
        auto getMathCalc = calculator.Bind(calc_api::kGetMathCalcDLLMath);
        ASSERT_TRUE(compilerInit && compile && getBinary && freeResources && executorInit && execute && initMath &&
                    getMathCalc);

        const std::string program = folder.Write("shaft.kp", text).string();
        const int file = host.FileToIndex(program);
        compilerInit(&host);
        initMath(&host, &worker);
        executorInit(&host, getMathCalc());
        double params[150] = {};
        try {
            compile(text, static_cast<int>(std::strlen(text)), 6, file);
            execute(getBinary(), 0, 0, params, 150);
        } catch (const xexec& e) {
            error = e.m_text;
        } catch (const xbreak&) {
            error = "stopped";
        }
        freeResources();
    }

    // Waits until the driver's Z has moved on by a hundredth from where it is now.
    bool ZMovesOn()
    {
        double before[4];
        driver.ActualPosition(before);
        return WaitFor([&] {
            double now[4];
            driver.ActualPosition(now);
            return now[2] < before[2] - 0.01;
        });
    }

    CallLog log;
    testerworker::TempFolder folder;
    const std::string ini;
    RunHost host{log, ini};
    RecordingPanel panel{log};
    TickedClock clock;
    NoKeys keys;
    CZelvo_PCDrv2 driver{clock, keys, 1000};
    HandlerProbe probe;
    TestLatheWorker worker{probe};
};

}  // namespace

TEST_F(EndToEnd, AProgramRunsThroughTheWorkerToThePcDriverAndEndsWhereItSays)
{
    std::atomic<bool> running{true};
    std::atomic<int> reads{0};
    {
        Ticker ticker(clock, driver);
        worker.SetDriver(&driver);
        // The views poll the worker while the run goes on.
        std::thread views([&] {
            while (running.load()) {
                CMD_PARAMS pos{};
                worker.GetPos(&pos);
                int absolute = 0;
                worker.GetModalState(&absolute, nullptr, nullptr, nullptr);
                worker.GetTurnSpeed();
                worker.IsBusy();
                worker.GetCurrentLine();
                SIMPLE_TOOL_TYPE tool;
                worker.GetMachineState(&tool);
                ++reads;
                std::this_thread::yield();
            }
        });
        std::string error;
        RunProgram(kProgram, error);
        running = false;
        views.join();
        EXPECT_EQ(error, "");
        EXPECT_GT(reads.load(), 0);

        // The machine stands where the program ended: X is a radius, in program coordinates.
        CMD_PARAMS pos{};
        worker.GetPos(&pos);
        EXPECT_NEAR(pos.m_start[0], 15.0, 1e-3);
        EXPECT_NEAR(pos.m_start[2], -15.0, 1e-3);
        double actual[4];
        driver.ActualPosition(actual);
        EXPECT_NEAR(actual[0], 15.0, 1e-3);
        EXPECT_NEAR(actual[2], -15.0, 1e-3);
        EXPECT_EQ(driver.IsBusy(), 0);

        // The run's reports follow the program; the end is reported last, at the M30.
        const std::vector<std::string> states = log.With("host State");
        ASSERT_FALSE(states.empty());
        EXPECT_EQ(states.back().rfind("host State 5 -1 ", 0), 0u) << states.back();
        int lastLine = 0;
        for (const std::string& entry : log.Entries()) {
            if (entry.rfind("host State ", 0) != 0 && entry.rfind("host Block ", 0) != 0)
                continue;
            const int line = std::stoi(entry.substr(11));
            EXPECT_GE(line, lastLine) << entry;
            lastLine = line;
        }
        EXPECT_EQ(log.With("panel Start").size(), 1u);
        EXPECT_EQ(log.With("panel End").size(), 1u);
    }
}

// M functions with the driver's time-out: nothing on the emulated machine answers them, so each
// holds the machine for its time-out, except M00, whose wait ends as soon as it is reached, and
// M10, which the calculator hands to no machine: it holds nothing and is not reported; the run
// reports each one and goes on. Machine time is counted in ticks in which the machine stands while
// its motion runs.
class MFunctionTimeout : public EndToEnd, public ::testing::WithParamInterface<int> {
protected:
    MFunctionTimeout() : EndToEnd(MachineIni(GetParam())) {}
};

TEST_P(MFunctionTimeout, HoldsTheMachineAtEachMFunctionAndTheRunGoesOn)
{
    constexpr const char* kCoolantProgram = "G90\n"            // 1
                                            "G00 X10 Z10\n"    // 2
                                            "M08\n"            // 3
                                            "G01 X12 F1000\n"  // 4
                                            "M09\n"            // 5
                                            "G01 X14\n"        // 6
                                            "M10\n"            // 7: reaches no machine
                                            "G01 X15\n"        // 8
                                            "M07\n"            // 9
                                            "G01 X16\n"        // 10
                                            "M01\n"            // 11
                                            "M00\n"            // 12
                                            "M30\n";           // 13
    constexpr int kTimedMFunctions = 4;                        // M08, M09, M07, M01
    const int timeoutTicks = GetParam() / 1000;
    std::atomic<int> standingTicks{0};
    double last[4] = {};
    std::string error;
    {
        Ticker ticker(clock, driver, [&] {
            double now[4];
            driver.ActualPosition(now);
            if (driver.InterpolatorState() == INTERP_STATE_RUNNING && std::equal(now, now + 4, last))
                ++standingTicks;
            std::copy_n(now, 4, last);
        });
        worker.SetDriver(&driver);
        // A wait that never ends would hold the whole test run: past the tests' bound the run is
        // stopped, and fails.
        std::promise<void> ended;
        std::thread watchdog([this, done = ended.get_future()] {
            if (done.wait_for(testsupport::kWaitBound) != std::future_status::ready)
                worker.Stop();
        });
        RunProgram(kCoolantProgram, error);
        ended.set_value();
        watchdog.join();
        worker.SetDriver(nullptr);
    }
    EXPECT_EQ(error, "");
    double actual[4];
    driver.ActualPosition(actual);
    EXPECT_NEAR(actual[0], 8.0, 1e-3);
    EXPECT_NEAR(actual[2], 10.0, 1e-3);
    EXPECT_GE(standingTicks.load(), kTimedMFunctions * timeoutTicks);
    EXPECT_LE(standingTicks.load(), kTimedMFunctions * timeoutTicks + 20);

    // Each M function is reported at its block, in the program's order, and the run ends at M30.
    // Only the M functions' reports keep that order: a move that the machine finishes between two
    // polls of the run thread (this clock runs ahead of real time) is reported late, after the M
    // function behind it.
    std::vector<int> lines;
    for (const std::string& entry : log.With("host State "))
        lines.push_back(std::stoi(entry.substr(11)));
    std::ptrdiff_t previous = -1;
    for (const int line : {3, 5, 9, 11, 12}) {
        const std::ptrdiff_t first = std::find(lines.begin(), lines.end(), line) - lines.begin();
        ASSERT_LT(first, std::ssize(lines)) << "no report at line " << line;
        EXPECT_GT(first, previous) << "line " << line << " reported before the M function ahead of it";
        previous = first;
    }
    EXPECT_EQ(std::count(lines.begin(), lines.end(), 7), 0) << "M10 reached the machine";
    const std::vector<std::string> states = log.With("host State");
    ASSERT_FALSE(states.empty());
    EXPECT_EQ(states.back().rfind("host State 13 -1 ", 0), 0u) << states.back();
    for (const char* lamp : {"panel Indicator 1 1", "panel Indicator 2 1"})
        EXPECT_EQ(log.Count(lamp), 1) << lamp;
}

INSTANTIATE_TEST_SUITE_P(NoneOrAFifthOfASecond, MFunctionTimeout, ::testing::Values(0, 200000));

// A feed per minute where the program meant one per revolution (F0.01 without G95) keeps the PC
// driver busy for a day of machine time; the wait for it before a thread ends with a stop.
TEST_F(EndToEnd, AStopEndsTheWaitForASlowMoveOnThePcDriver)
{
    {
        Ticker ticker(clock, driver);
        worker.SetDriver(&driver);
        std::vector<double> P(150, 0.0);
        worker.BeginProgram(P.data(), 150, "/parts/shaft.kp", 1);
        CMD_PARAMS slow = MoveTo(2, 20, -20, 0.01);
        worker.LinearMove(&slow);
        auto run = std::async(std::launch::async, [&] {
            try {
                CMD_PARAMS thread = MoveTo(3, 20, -40, 0.01, 33);
                worker.ThreadMove(&thread);
                return std::string("done");
            } catch (const xbreak&) {
                return std::string("xbreak");
            } catch (const xexec& e) {
                return std::string(e.m_text);
            }
        });
        // The run waits while the machine moves on.
        ASSERT_TRUE(ZMovesOn());
        EXPECT_GT(driver.IsBusy(), 0);
        EXPECT_EQ(run.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
        worker.Stop();
        EXPECT_EQ(run.get(), "xbreak");
        // The machine comes to a standstill.
        EXPECT_TRUE(WaitFor([&] { return driver.IsBusy() == 0; }));
        worker.SetDriver(nullptr);
    }
}

// A run stopped in the middle of a move, by the operator's Stop or by the end chosen at a break
// (the driver stopped, then the program ended as aborted, as the tool chain ends it): the panel
// shows no distance left of the move the stop cut short, and no coolant, as the stopped machine
// has it.
class StoppedRun : public EndToEnd, public ::testing::WithParamInterface<bool> {};

TEST_P(StoppedRun, LeavesNoDistanceToGoAndNoCoolantLit)
{
    const bool endAtBreak = GetParam();
    const auto lamp = [&](int kind) {
        const std::vector<std::string> told = log.With("panel Indicator " + std::to_string(kind) + " ");
        return told.empty() ? std::string("never told") : told.back();
    };
    Ticker ticker(clock, driver);
    worker.SetDriver(&driver);
    std::vector<double> P(150, 0.0);
    worker.BeginProgram(P.data(), 150, "/parts/shaft.kp", 1);
    CMD_PARAMS flood{};
    flood.Init();
    flood.m_function = 8;
    worker.MFunction(&flood, 0);
    EXPECT_EQ(lamp(1), "panel Indicator 1 1");
    CMD_PARAMS slow = MoveTo(2, 20, -20, 0.01);
    worker.LinearMove(&slow);
    driver.Start(2);  // the whole queue, as the worker starts it when it waits
    ASSERT_TRUE(ZMovesOn());
    if (endAtBreak)
        driver.Stop();
    else
        worker.Stop();
    const SourceRef end{0, kFileIndexEnd};
    worker.EndProgram(&end);
    ASSERT_TRUE(WaitFor([&] { return driver.IsBusy() == 0; }));
    CMD_PARAMS shown{};
    shown.Init();
    worker.GetPos(&shown);
    EXPECT_EQ(shown.m_end[0], shown.m_start[0]);
    EXPECT_EQ(shown.m_end[2], shown.m_start[2]);
    EXPECT_GT(shown.m_start[2], -20.0);  // stopped before the move's end
    EXPECT_EQ(lamp(1), "panel Indicator 1 0");
    EXPECT_EQ(lamp(2), "panel Indicator 2 0");
    worker.SetDriver(nullptr);
}

INSTANTIATE_TEST_SUITE_P(StopOrEndAtABreak, StoppedRun, ::testing::Bool());

TEST(ConcurrentReads, APollingThreadNeverSeesAHalfWrittenPosition)
{
    RunRig<TestLatheWorker> rig;
    rig.driver.reportsPosition = false;  // the position comes from the worker's own record
    rig.Begin(-10, 1, true);
    std::atomic<bool> running{true};
    std::atomic<int> torn{0};
    std::atomic<int> reads{0};
    std::thread views([&] {
        while (running.load()) {
            CMD_PARAMS pos{};
            rig.worker.GetPos(&pos);
            // Every move goes to (k, k) at feed k: a record read whole keeps the three equal.
            if (pos.m_end[0] != pos.m_end[2] || (pos.m_end[0] != 0 && pos.m_end[0] != pos.Letter('F')))
                ++torn;
            rig.worker.GetCurrentLine();
            rig.worker.GetModalState(nullptr, nullptr, nullptr, nullptr);
            ++reads;
        }
    });
    // The reader must have read while the moves were written, whatever the scheduler does: before
    // the first move and at every hundredth the writer waits until it has read again.
    bool readerKeptUp = true;
    const auto readAgain = [&] {
        const int before = reads.load();
        readerKeptUp = readerKeptUp && WaitFor([&] { return reads.load() > before; });
    };
    readAgain();
    for (int k = 1; k <= 2000; ++k) {
        rig.Move(k, k, k, k);
        if (k % 100 == 0) {
            const SourceRef place{k, rig.file};
            rig.worker.Dwell(&place, 0);  // waits for the driver: retires the queue
            readAgain();
        }
    }
    rig.End(2001);
    running = false;
    views.join();
    EXPECT_TRUE(readerKeptUp) << "the reading thread was never scheduled";
    EXPECT_EQ(torn.load(), 0);
    EXPECT_GT(reads.load(), 20);
}
