// Hand mode against the PC driver on a clock the test owns: every millisecond the worker or the
// driver waits is one timer tick of the driver, and a hook may act at any millisecond (release a
// key, press stop), so hand operations run on the test's thread and time never decides a test.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "driver/pc_driver.h"
#include "include/xexec.h"
#include "panel/worker/merkan_worker.h"
#include "tests/worker/zelvo_worker_rig.h"

namespace handrig {

class TickingClock final : public DriverClock {
public:
    int64_t NowUs() override { return m_us; }
    uint64_t NowMs() override { return static_cast<uint64_t>(m_us / 1000); }
    void SleepMs(int ms) override
    {
        for (int i = 0; i < ms; ++i) {
            m_us += 1000;
            ++elapsedMs;
            if (driver)
                driver->Tick();
            if (everyMs)
                everyMs(elapsedMs);
        }
    }

    CZelvo_PCDrv2* driver = nullptr;
    std::function<void(int64_t elapsedMs)> everyMs;
    int64_t elapsedMs = 0;

private:
    int64_t m_us = 1'000'000'000;
};

class Keyboard final : public DriverKeyboard {
public:
    bool IsKeyDown(platform::Key key) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_down.count(key) != 0;
    }
    void Press(platform::Key key)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_down.insert(key);
    }
    void ReleaseAll()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_down.clear();
    }

private:
    std::mutex m_mutex;
    std::set<platform::Key> m_down;
};

// The PC driver with what a test needs to see or stage: the moves it was sent, its reference
// calls, its break inputs, and the reference method it asks for.
class RigDriver : public CZelvo_PCDrv2 {
public:
    RigDriver(DriverClock& clock, DriverKeyboard& keys) : CZelvo_PCDrv2(clock, keys) {}

    struct Move {
        double end[4];
        float feed;
        double from[4];  // where the axes stood when the move was sent
    };
    std::vector<Move> moves;
    std::vector<std::string> calls;
    int needsReference = 2;
    std::function<int()> breakInputs;
    bool faultyHandMove = false;

    int LinearMove(CMD_PARAMS* block) override
    {
        Move move{{block->m_end[0], block->m_end[1], block->m_end[2], block->m_end[3]}, block->Letter('F'), {}};
        ActualPosition(move.from);
        moves.push_back(move);
        return CZelvo_PCDrv2::LinearMove(block);
    }
    void HandMove(CMD_PARAMS* block) override
    {
        if (faultyHandMove)
            throw xexec(7003, "prog.kp(3): posuv 50 % mimo rozsah", 3, 1);
        CZelvo_PCDrv2::HandMove(block);
    }
    int SearchReference(const char* code, const char* level, int timeoutMs) override
    {
        calls.push_back(std::string("SearchReference ") + code + " " + level + " " + std::to_string(timeoutMs));
        return CZelvo_PCDrv2::SearchReference(code, level, timeoutMs);
    }
    int SetReference(int axis, CMD_PARAMS* block) override
    {
        calls.push_back("SetReference " + std::to_string(axis) + " X" +
                        workerrig::ScriptedDriver::Number(block->m_end[0]) + " Y" +
                        workerrig::ScriptedDriver::Number(block->m_end[1]) + " Z" +
                        workerrig::ScriptedDriver::Number(block->m_end[2]));
        return CZelvo_PCDrv2::SetReference(axis, block);
    }
    int SetAxisReferenced(int axis, int flag) override
    {
        calls.push_back("SetAxisReferenced " + std::to_string(axis) + " " + std::to_string(flag));
        return CZelvo_PCDrv2::SetAxisReferenced(axis, flag);
    }
    void SetHandWheel(int axis, double stepMm) override
    {
        calls.push_back("SetHandWheel " + std::to_string(axis) + " " + workerrig::ScriptedDriver::Number(stepMm));
    }
    int MFunction(CMD_PARAMS* block, int flag) override
    {
        calls.push_back("MFunction M" + std::to_string(block->m_function) + " " + std::to_string(flag));
        return 0;
    }
    int* GetBreaks(int* out, int word, int wait, int word2) override
    {
        CZelvo_PCDrv2::GetBreaks(out, word, wait, word2);
        if (out && breakInputs)
            *out = breakInputs();
        return out;
    }
    int NeedsReference() override { return needsReference; }
    // Calls whose text starts with prefix.
    std::vector<std::string> Calls(const std::string& prefix) const
    {
        std::vector<std::string> out;
        for (const std::string& call : calls)
            if (call.rfind(prefix, 0) == 0)
                out.push_back(call);
        return out;
    }
};

// The lathe panel worker whose pauses, waits and clock are the test's clock.
class HandWorker : public CMerkanWorker {
public:
    explicit HandWorker(TickingClock& clock) : m_clock(clock) {}
    ~HandWorker() override { StopThread(); }

    using CMerkanWorker::CheckStopBreak;
    using CMerkanWorker::m_limits;
    using CMerkanWorker::m_reference;
    using CMerkanWorker::SetToolOffset;

    // A jog as the panel requests it, run on the calling thread.
    void Jog(int key, double feed)
    {
        {
            CThreadLock::Guard guard(m_requestLock);
            m_handLineKey = key;
            m_handLineFeed = feed;
        }
        DoHandLine();
    }
    void HandMoveTo(const double from[4], const double to[4], float feed)
    {
        m_handMove.Init();
        m_handMove.SetStartPoint(from);
        m_handMove.SetPosition(to);
        m_handMove.Letter('F') = feed;
        DoHandMove();
    }
    // The spindle handler for rpm, run on the calling thread.
    void TurnSpeed(double rpm)
    {
        m_requestedTurnSpeed.store(rpm);
        DoHandTurnSpeed();
    }
    double RequestedTurnSpeed() const { return m_requestedTurnSpeed.load(); }
    bool BreakEventSet() { return m_breakEvent.IsSet(); }

    void HandPause(int ms) override { m_clock.SleepMs(ms); }
    uint64_t HandClockMs() override { return m_clock.NowMs(); }
    int WaitHandEvents(std::initializer_list<platform::Event*> events, int ms) override
    {
        for (int waited = 0;; ++waited) {
            int index = 0;
            for (platform::Event* event : events) {
                if (event->Wait(0))
                    return index;
                ++index;
            }
            if (waited >= ms)
                return -1;
            m_clock.SleepMs(1);
        }
    }

private:
    TickingClock& m_clock;
};

}  // namespace handrig
