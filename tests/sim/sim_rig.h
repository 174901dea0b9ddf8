// A simulated lathe for tests: started, fast or paced, with move records built from X and Z, a
// scripted user and an injected clock.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "include/cmd_params.h"
#include "panel/sim/lathe_simulator.h"
#include "panel/sim/stock_report.h"
#include "platform/prompt.h"
#include "tests/support/wait_until.h"

// A clock whose pause advances it: paced moves run at once and their simulated time is exact. A
// load above 1 makes each pause last that many times longer, as on a busy machine.
class StepClock : public sim::SimClock {
public:
    uint32_t NowMs() override { return now.load(); }
    bool WaitAbort(platform::Event& abort, int ms) override
    {
        now += static_cast<uint32_t>(ms) * load.load();
        ++pauses;
        return abort.Wait(0);
    }
    std::atomic<uint32_t> now{1000};
    std::atomic<uint32_t> load{1};
    std::atomic<int> pauses{0};
};

// Answers every question with the next scripted answer (the last one repeats) and records it.
class ScriptedUser {
public:
    explicit ScriptedUser(std::vector<int> answers, bool checked = false) : m_answers(std::move(answers))
    {
        m_previous = platform::SetPromptHandler([this, checked](const platform::PromptRequest& r) {
            std::lock_guard lock(m_mutex);
            captions.push_back(r.caption);
            texts.push_back(r.text);
            if (r.checkState)
                *r.checkState = checked;
            const size_t i = std::min(m_next++, m_answers.size() - 1);
            return m_answers[i];
        });
    }
    ~ScriptedUser() { platform::SetPromptHandler(m_previous); }
    size_t Count()
    {
        std::lock_guard lock(m_mutex);
        return texts.size();
    }

    std::vector<std::string> captions;
    std::vector<std::string> texts;

private:
    std::mutex m_mutex;
    std::vector<int> m_answers;
    size_t m_next = 0;
    platform::PromptHandler m_previous;
};

inline CMD_PARAMS MoveRecord(int function, double x, double z, double feed = INVALID_VALUE, int line = 0, int file = 0)
{
    CMD_PARAMS c;
    c.Init();
    for (int axis = 0; axis < 4; ++axis) {
        c.m_start[axis] = INVALID_VALUE;
        c.m_end[axis] = INVALID_VALUE;
        c.m_aux[axis] = INVALID_VALUE;
    }
    c.m_function = function;
    c.m_end[CMD_PARAMS::X] = x;
    c.m_end[CMD_PARAMS::Z] = z;
    c.Letter('F') = IsGiven(feed) ? static_cast<float>(feed) : INVALID_VALUE_F;
    c.m_line = line;
    c.m_file = file;
    return c;
}

inline CMD_PARAMS ArcRecord(int function, double x, double z, double cx, double cz, double feed)
{
    CMD_PARAMS c = MoveRecord(function, x, z, feed);
    c.m_aux[CMD_PARAMS::X] = cx;
    c.m_aux[CMD_PARAMS::Z] = cz;
    c.m_aux[CMD_PARAMS::C] = std::hypot(x - cx, z - cz);
    return c;
}

// Waits until the simulator has finished its command (the worker polls the same way).
inline void WaitIdle(sim::CLatheSimulator& s)
{
    EXPECT_TRUE(testsupport::WaitUntil([&] { return !s.IsBusy(); }));
}

class SimulatorTest : public ::testing::Test {
protected:
    void StartFast(double D = 50.0, double L = 100.0)
    {
        s.tailstockShown = false;
        s.Shapes().params = {D, 0.0, L, 0.0};
        ASSERT_TRUE(s.StartThread());
        s.Init(nullptr, 0, sim::CLatheSimulator::kInitFastMode, nullptr);
        s.SetSpindleSpeed(1000.0);
    }
    // Paced on the given clock, on the default bar.
    void StartPaced(sim::SimClock& clock)
    {
        s.SetClock(&clock);
        s.tailstockShown = false;
        ASSERT_TRUE(s.StartThread());
        s.Init(nullptr, 0, 0, nullptr);
        s.SetSpindleSpeed(1000.0);
    }
    void Line(int function, double x, double z, double feed = INVALID_VALUE)
    {
        CMD_PARAMS c = MoveRecord(function, x, z, feed);
        s.LinearMove(&c);
        WaitIdle(s);
    }
    void Arc(int function, double x, double z, double cx, double cz, double feed)
    {
        CMD_PARAMS c = ArcRecord(function, x, z, cx, cz, feed);
        s.CircularMove(&c);
        WaitIdle(s);
    }
    double Area() { return sim::ContourArea(s.stock); }
    // The cutter and holder replaced by contours given around the tip, placed at the tool.
    void SetTool(std::initializer_list<sim::E2> cutter, std::initializer_list<sim::E2> holder = {})
    {
        double p[4];
        s.GetToolPosition(p);
        s.cutter.Flush(sim::Contour::FlushKeepBlock);
        s.toolHolder.Flush(sim::Contour::FlushKeepBlock);
        for (const sim::E2& e : cutter)
            s.cutter.Add(e);
        for (const sim::E2& e : holder)
            s.toolHolder.Add(e);
        sim::TranslateContour(s.cutter, p[CMD_PARAMS::Z], p[CMD_PARAMS::X]);
        sim::TranslateContour(s.toolHolder, p[CMD_PARAMS::Z], p[CMD_PARAMS::X]);
    }
    // A 60-degree-ish thread cutter: two edges meeting at the tip, 1.5 up for 1 across.
    void SetThreadCutter() { SetTool({sim::E2(-1.0, 1.5, 0.0, 0.0), sim::E2(0.0, 0.0, 1.0, 1.5)}); }
    // A parting blade 3 wide and 30 high, without a holder.
    void SetPartingBlade()
    {
        SetTool({sim::E2(0, 0, 3, 0), sim::E2(3, 0, 3, 30), sim::E2(3, 30, 0, 30), sim::E2(0, 30, 0, 0)});
    }

    sim::CLatheSimulator s;
};
