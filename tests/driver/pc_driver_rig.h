// Drives the PC driver tick by tick: a clock that moves only when told to (its sleeps deliver the
// ticks the timer would), a keyboard the test presses, and blocks as the worker sends them.
#pragma once

#include <array>
#include <set>

#include "driver/pc_driver.h"
#include "include/cmd_params.h"

constexpr double kNotGiven = INVALID_VALUE;
inline const char* const kMachineIni = ZELVO_TEST_DATA_DIR "/driver/machine.ini";

class ManualClock final : public DriverClock {
public:
    int64_t NowUs() override { return m_us; }
    uint64_t NowMs() override { return static_cast<uint64_t>(m_us / 1000); }
    // Time passes as it would on the timer thread: one tick every millisecond.
    void SleepMs(int ms) override
    {
        for (int i = 0; i < ms; ++i) {
            m_us += 1000;
            if (m_driver)
                m_driver->Tick();
        }
        m_slept += ms;
    }
    void Advance(int64_t us) { m_us += us; }

    CZelvo_PCDrv2* m_driver = nullptr;
    int64_t m_us = 5'000'000'000;  // any origin: the driver measures differences only
    int m_slept = 0;
};

class TestKeyboard final : public DriverKeyboard {
public:
    bool IsKeyDown(platform::Key key) override { return m_down.count(key) != 0; }
    std::set<platform::Key> m_down;
};

// DriverType: the PC driver, or a class derived from it that stages what a test needs.
template <class DriverType = CZelvo_PCDrv2>
class BasicDriverRig {
public:
    // seed: of the driver's simulated chance (its spindle encoder's count at switch-on, its reference
    // switches); fixed, so that a test runs alike every time.
    explicit BasicDriverRig(const char* ini = kMachineIni, int capacity = 1000, uint32_t seed = kSeed)
        : m_driver(m_clock, m_keys, capacity, seed)
    {
        m_clock.m_driver = &m_driver;
        m_driver.LoadSettings(ini);
        m_driver.Tick();
    }

    DriverType& Driver() { return m_driver; }
    ManualClock& Clock() { return m_clock; }
    TestKeyboard& Keys() { return m_keys; }

    // One tick of the timer `us` after the last.
    void Tick(int64_t us = 1000)
    {
        m_clock.Advance(us);
        m_driver.Tick();
    }
    void Ticks(int count)
    {
        for (int i = 0; i < count; ++i)
            Tick();
    }
    // Ticks until the machine stands with nothing queued; false after maxTicks.
    bool RunUntilIdle(int maxTicks = 200000)
    {
        for (int i = 0; i < maxTicks; ++i) {
            Tick();
            const int state = m_driver.InterpolatorState();
            if (state == INTERP_STATE_IDLE || state == INTERP_STATE_EMERGENCY_STOPPED)
                return true;
        }
        return false;
    }
    std::array<double, 4> Position()
    {
        double p[CZelvo_PCDrv2::kAxes];
        m_driver.ActualPosition(p);
        return {p[0], p[1], p[2], p[3]};
    }

    // A block as the worker sends it: group 4 the target, letters not given but F.
    static CMD_PARAMS Block(int function, std::array<double, 4> end, float feed = kNotGivenF, int feedPerMinute = 1)
    {
        CMD_PARAMS b;
        b.Init();
        b.m_function = function;
        for (int axis = 0; axis < 4; ++axis)
            b.m_end[axis] = end[axis];
        b.Letter('F') = feed;
        b.Letter('S') = kNotGivenF;
        b.m_feedMode = feedPerMinute;
        b.m_line = 12;
        b.m_file = 3;
        return b;
    }
    static constexpr float kNotGivenF = INVALID_VALUE_F;
    static constexpr uint32_t kSeed = 81;

private:
    ManualClock m_clock;
    TestKeyboard m_keys;
    DriverType m_driver;
};
using DriverRig = BasicDriverRig<>;
