// Pieces of the threaded worker's tests: a driver whose progress the test scripts (commands stay
// in progress until the test finishes them), a host and a panel that record what the worker tells
// them, and a concrete worker whose hand-mode handlers only count and, when asked, block.
#pragma once

#include "platform/prompt.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <deque>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "panel/worker/driver_idle.h"
#include "include/xexec.h"
#include "panel/worker/merkan_worker.h"
#include "panel/worker/zelvo_worker.h"
#include "tests/support/wait_until.h"
#include "tests/worker/test_driver.h"
#include "tests/worker/tester_fixture.h"

namespace workerrig {

// Waits (polling) until the condition holds; false after the bound in time. Never decides a test
// by time: a healthy run meets the condition in milliseconds.
inline bool WaitFor(const std::function<bool()>& condition)
{
    return testsupport::WaitUntil(condition);
}

// A call log shared by driver, host and panel, in the order the calls happened.
class CallLog {
public:
    void Add(std::string entry)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_entries.push_back(std::move(entry));
    }
    std::vector<std::string> Entries() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_entries;
    }
    // Entries starting with prefix, in order.
    std::vector<std::string> With(const std::string& prefix) const
    {
        std::vector<std::string> out;
        for (const std::string& e : Entries())
            if (e.rfind(prefix, 0) == 0)
                out.push_back(e);
        return out;
    }
    int Count(const std::string& prefix) const { return static_cast<int>(With(prefix).size()); }
    void Clear()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_entries.clear();
    }

private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_entries;
};

// A driver that numbers the commands it receives like a real one (restarting at SetMotionMode),
// keeps them in progress until the test finishes them (or at once with autoFinish), and holds a
// dwell until the test ends it.
class ScriptedDriver : public StubDriver, public CDriverIdleSignal {
public:
    explicit ScriptedDriver(CallLog& log) : m_log(log) {}

    std::atomic<int> lookAhead{0};
    std::atomic<int> queuesM{0};
    std::atomic<int> toolChanger{0};
    std::atomic<int> needsReference{0};
    std::atomic<int> showInfo{1};
    std::atomic<bool> autoFinish{true};   // commands finish as they arrive
    std::atomic<bool> holdTimeout{true};  // a dwell lasts until EndTimeout
    std::atomic<bool> spindleInstant{true};
    std::atomic<bool> faultArmed{false};  // GetAxisFault throws when asked to
    std::atomic<int> canRunCnc{0};
    std::atomic<int> finishEveryPolls{0};     // > 0: every n-th IsBusy finishes the command in progress
    std::atomic<bool> reportsPosition{true};  // GetPos fills the position groups
    std::atomic<int> userKey{0};
    double position[4] = {};

    int Init(double*, int, int, const char*) override { return Log("Init"), 0; }
    int EndProgram() override { return Log("EndProgram"), 0; }
    int MFunction(CMD_PARAMS* b, int flag) override
    {
        if (flag == 1 || b->m_function == 6)
            return Log("MFunction M" + std::to_string(b->m_function) + " immediate"), 0;
        return Command("MFunction M" + std::to_string(b->m_function), b);
    }
    int LinearMove(CMD_PARAMS* b) override { return Command("LinearMove", b); }
    int CircularMove(CMD_PARAMS* b) override { return Command("CircularMove", b); }
    int ThreadMove(CMD_PARAMS* b) override { return Command("ThreadMove", b); }
    int SetPosition(CMD_PARAMS* b) override
    {
        Log("SetPosition X" + Number(b->m_end[0]) + " Z" + Number(b->m_end[2]));
        return 0;
    }
    void SetSpindleSpeed(double rpm) override
    {
        Log("SetSpindleSpeed " + Number(rpm));
        std::lock_guard<std::mutex> lock(m_mutex);
        m_setRpm = rpm;
        if (spindleInstant)
            m_rpm = rpm;
    }
    double GetTurnSpeed() override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_rpm;
    }
    // The spindle reaches the speed it was set to.
    void SpindleReached()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_rpm = m_setRpm;
    }
    void SetTimeout(int ms) override
    {
        Log("SetTimeout " + std::to_string(ms));
        m_timeout.store(ms);
    }
    int GetTimeout() override
    {
        if (!holdTimeout && m_timeout.load() > 0)
            m_timeout.fetch_sub(1);
        return m_timeout.load();
    }
    void EndTimeout() { m_timeout.store(0); }
    int ClearError() override { return Log("ClearError"), 0; }
    int Stop() override
    {
        Log("Stop");
        FinishAll();
        return 0;
    }
    int CentralStop() override
    {
        Log("CentralStop");
        FinishAll();
        return 0;
    }
    void StopMotion() override
    {
        Log("StopMotion");
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (!m_pending.empty())
                m_stoppedAt = m_pending.front();
            m_pending.clear();
        }
        if (afterStopMotion)
            afterStopMotion();
    }
    // Runs after each StopMotion (set before the run).
    std::function<void()> afterStopMotion;
    int SetMotionMode(int mode) override
    {
        Log("SetMotionMode " + std::to_string(mode));
        std::lock_guard<std::mutex> lock(m_mutex);
        m_counter = 0;
        return mode;
    }
    void FeedPerRevolution() override { Log("FeedPerRevolution"); }
    void ConstantCuttingSpeed() override { Log("ConstantCuttingSpeed"); }
    void NormalFeed() override { Log("NormalFeed"); }
    void SetFeedOverride(double f) override { Log("SetFeedOverride " + Number(f)); }
    void SetSpeedOverride(double f) override { Log("SetSpeedOverride " + Number(f)); }
    int GetUserKey() override { return userKey; }
    int WaitUserKey() override { return userKey; }
    int GetPos(CMD_PARAMS* b, int) override
    {
        if (!reportsPosition)
            return 0;
        std::lock_guard<std::mutex> lock(m_mutex);
        for (int axis = 0; axis < 4; ++axis)
            b->m_rawStart[axis] = b->m_rawEnd[axis] = b->m_start[axis] = b->m_end[axis] = position[axis];
        b->Letter('S') = static_cast<float>(m_rpm);
        return 0;
    }
    int* GetBreaks(int* out, int, int, int) override
    {
        if (out)
            *out = 0;
        return out;
    }
    int GetAxisFault(int, int raise) override
    {
        if (raise != 0 && faultArmed)
            throw xexec(7100, "axis fault", -1, -1);
        return 0;
    }
    int IsBusy() override
    {
        const long polls = ++busyPolls;
        std::lock_guard<std::mutex> lock(m_mutex);
        if (finishAtNextPoll.exchange(false)) {
            // This poll still sees the command; the driver is idle and says so before the next.
            const int number = m_pending.empty() ? 0 : m_pending.front();
            m_pending.clear();
            idle.Set();
            return number;
        }
        const int every = finishEveryPolls.load();
        if (every > 0 && polls % every == 0 && !m_pending.empty())
            m_pending.pop_front();
        return m_pending.empty() ? 0 : m_pending.front();
    }
    // The command in progress, or where the motion was stopped.
    int GetCurrentCommand() override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_pending.empty() ? m_stoppedAt : m_pending.front();
    }
    int HasToolChanger() override { return toolChanger; }
    int CanRunCNC() override { return canRunCnc; }
    int GetLookAhead() override { return lookAhead; }
    int NeedsReference() override { return needsReference; }
    int QueuesMFunctions() override { return queuesM; }
    int ShowFunctionInfo() override { return showInfo; }
    int Start(int mode) override { return Log("Start " + std::to_string(mode)), 1; }
    int WaitStarted(int mode) override { return Log("WaitStarted " + std::to_string(mode)), 1; }
    int SetWorkMode(int mode) override { return Log("SetWorkMode " + std::to_string(mode)), 1; }
    void SetSimSpeed(int fast) override { Log("SetSimSpeed " + std::to_string(fast)); }

    // The command in progress finishes; the next one (if any) is then in progress.
    void FinishNext()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_pending.empty())
            m_pending.pop_front();
    }
    void FinishAll()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_pending.clear();
    }
    int PendingCount()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return static_cast<int>(m_pending.size());
    }
    // Commands received in order: the driver's number and the block's source line.
    std::vector<std::pair<int, int>> Received()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_received;
    }

    std::atomic<long> busyPolls{0};
    // finishAtNextPoll: the next IsBusy still answers the command in progress, then every command
    // is finished and the idle event set.
    std::atomic<bool> finishAtNextPoll{false};
    platform::Event idle{platform::EventReset::Auto};
    platform::Event& IdleEvent() override { return idle; }

    static std::string Number(double v)
    {
        char text[32];
        std::snprintf(text, sizeof text, "%g", v);
        return text;
    }

private:
    void Log(const std::string& entry) { m_log.Add("driver " + entry); }
    int Command(const std::string& name, CMD_PARAMS* b)
    {
        int number;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            number = ++m_counter;
            m_received.emplace_back(number, b->m_line);
            if (!autoFinish)
                m_pending.push_back(number);
        }
        Log(name + " #" + std::to_string(number) + " line " + std::to_string(b->m_line));
        return 0;
    }

    CallLog& m_log;
    std::mutex m_mutex;
    int m_counter = 0;
    int m_stoppedAt = 0;
    std::deque<int> m_pending;
    std::vector<std::pair<int, int>> m_received;
    double m_rpm = 0.0;
    double m_setRpm = 0.0;
    std::atomic<int> m_timeout{0};
};

// A host that logs the run reports and answers breakpoints, hand mode and states as scripted.
class RunHost : public testerworker::RecordingHost {
public:
    RunHost(CallLog& log, std::string iniPath = {}) : RecordingHost(std::move(iniPath)), m_log(log) {}

    int ReportState(int line, int file, const char* text, int, int repeat, const double*, int) override
    {
        m_log.Add("host State " + std::to_string(line) + " " + std::to_string(file) + " [" + (text ? text : "") + "]" +
                  (repeat ? " repeat" : ""));
        if (onState)
            onState();
        return stateAnswer.load();
    }
    void ReportBlock(int line, int file, const char* text) override
    {
        m_log.Add("host Block " + std::to_string(line) + " " + std::to_string(file) + " [" + (text ? text : "") + "]");
    }
    bool IsBreakpoint(int line, int file) override
    {
        std::lock_guard<std::mutex> lock(m_bpMutex);
        return m_breakpoints.count({line, file}) != 0;
    }
    void AddBreakpoint(int line, int file)
    {
        std::lock_guard<std::mutex> lock(m_bpMutex);
        m_breakpoints.insert({line, file});
    }
    bool IsManualMode() override { return manual.load(); }
    void PanelModeKey(int key) override { m_log.Add("host ModeKey " + std::to_string(key)); }
    void PanelActionKey(int key) override { m_log.Add("host ActionKey " + std::to_string(key)); }

    std::atomic<bool> manual{false};
    std::atomic<int> stateAnswer{kRunStateNone};
    // Runs in each state report, as the operator acting while the host shows the block.
    std::function<void()> onState;

private:
    CallLog& m_log;
    std::mutex m_bpMutex;
    std::set<std::pair<int, int>> m_breakpoints;
};

class RecordingPanel : public CVirtualPanel {
public:
    explicit RecordingPanel(CallLog& log) : m_log(log) {}
    void OnProgramStart(const char* name) override { m_log.Add(std::string("panel Start ") + (name ? name : "")); }
    int SetIndicator(int kind, int value) override
    {
        m_log.Add("panel Indicator " + std::to_string(kind) + " " + std::to_string(value));
        return 0;
    }
    void OnProgramEnd() override { m_log.Add("panel End"); }
    int SetMode(int) override { return 1; }
    void UpdatePosition(int focus, int full) override
    {
        if (focus != 0 && full != 0)
            ++fullRefreshes;
    }
    std::atomic<int> fullRefreshes{0};
    int SendPanelMessage(int post, unsigned message, uintptr_t, intptr_t) override
    {
        m_log.Add("panel Message " + std::to_string(post) + " " + std::to_string(message));
        return 7;
    }
    void GetPanelRect(ScreenRect* out) override { *out = ScreenRect{}; }
    void SetOption(int, int, int) override {}
    int OnFileActivate(const char*) override { return 0; }
    CVirtualDriver* GetDriver() override { return nullptr; }

private:
    CallLog& m_log;
};

// Counts of the hand-mode handlers, and a gate that holds a handler until the test opens it.
struct HandlerProbe {
    std::atomic<int> calls[CZelvoWorker::kSlotCount] = {};
    std::atomic<int> lastAxis{-2};
    std::atomic<int> lastCoolKey{0};
    std::atomic<int> lastCoolOff{-1};
    std::atomic<bool> hold{false};     // handlers wait while set
    std::atomic<bool> holding{false};  // a handler is waiting
    std::atomic<bool> finished{false};
    std::atomic<int> breakDialogs{0};
    std::atomic<bool> ask{false};  // handlers ask the user a question first
    std::atomic<int> answer{0};    // the answer they got
};

// The threaded worker made concrete for the tests: the open operations only count, and a break
// resumes the run by re-sending the queue, as the lathe worker's "continue" does.
template <class Base>
class ProbeWorker : public Base {
public:
    explicit ProbeWorker(HandlerProbe& probe) : m_probe(probe) {}
    ~ProbeWorker() override { this->StopThread(); }

    using Base::CheckStopBreak;
    using Base::DrainOrAbort;
    using Base::IsNegligibleMove;
    using Base::RetireCommands;
    using Base::ThrottleQueue;
    using Base::WaitDriverQueue;

    void SetCoords(const CMD_PARAMS*, int) override {}
    void SetOverride(double, double) override {}
    void RequestTurnSpeed(double) override {}
    void SetHandWheel(char16_t) override {}
    void NextHandWheelStep() override {}
    void PrevHandWheelStep() override {}
    double GetHandWheelStep() override { return 0.0; }
    int ReferenceSearch(const CMD_PARAMS*) override { return 0; }
    void ProgrammedToolChange(const SourceRef*, const SIMPLE_TOOL_TYPE*) override {}
    void BreakInBlock() override
    {
        ++m_probe.breakDialogs;
        if (CVirtualDriver* driver = this->ActiveDriver())
            driver->StopMotion();
        this->ResendQueue();
    }
    void DoHandNextTool() override { Handle(CZelvoWorker::kSlotNextTool); }
    void DoHandPrevTool() override { Handle(CZelvoWorker::kSlotPrevTool); }
    void DoHandReference(int axis) override
    {
        m_probe.lastAxis = axis;
        Handle(CZelvoWorker::kSlotReference);
    }
    void DoHandLine() override { Handle(CZelvoWorker::kSlotHandLine); }
    void DoHandTurnSpeed() override { Handle(CZelvoWorker::kSlotTurnSpeed); }
    void DoHandCoolOil(int key, int off) override
    {
        m_probe.lastCoolKey = key;
        m_probe.lastCoolOff = off;
        Handle(off           ? CZelvoWorker::kSlotCoolantOff
               : key == 1054 ? CZelvoWorker::kSlotCoolant2
                             : CZelvoWorker::kSlotCoolant1);
    }
    int DoHandMove() override
    {
        Handle(CZelvoWorker::kSlotHandMove);
        return 0;
    }

    // The worker thread's running flag, as a handler sees it.
    bool Running() const { return this->m_running.load() != 0; }
    int HandLineKey() const { return this->m_handLineKey; }
    double HandLineFeed() const { return this->m_handLineFeed; }
    int SequenceCounter() const { return this->m_sequenceCounter; }
    const CMD_PARAMS& LastRetired() const { return this->m_lastRetired; }
    void SetWorkModeDirect(int mode) { this->m_workMode = mode; }
    void SetBreakDialogOpen(bool open) { this->m_breakDialogOpen.store(open ? 1 : 0); }

private:
    void Handle(int slot)
    {
        ++m_probe.calls[slot];
        if (m_probe.ask)
            m_probe.answer = platform::Prompt("Pokračovat?", "", platform::box::YesNo, platform::answer::No);
        if (m_probe.hold) {
            m_probe.holding = true;
            // A held handler ends when the test opens the gate or the worker is being destroyed.
            while (m_probe.hold && Running())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            m_probe.holding = false;
        }
        m_probe.finished = true;
    }

    HandlerProbe& m_probe;
};

using TestWorker = ProbeWorker<CZelvoWorker>;
using TestLatheWorker = ProbeWorker<CMerkanWorker>;

// A move of the calculator from the worker's position to (x, z) at line, feed F.
inline CMD_PARAMS MoveTo(int line, double x, double z, double feed = 100.0, int function = 1)
{
    CMD_PARAMS c{};
    c.Init();
    c.m_function = function;
    c.m_line = line;
    c.m_file = 1;
    const double end[4] = {x, 0.0, z, 0.0};
    c.SetPosition(end);
    c.Letter('F') = static_cast<float>(feed);
    return c;
}

// A worker bound to a scripted driver, a recording host (with an INI file when given) and a
// recording panel, with the run's calls the calculator would make.
template <class Worker = TestWorker>
struct RunRig {
    explicit RunRig(const std::string& ini = {})
        : iniPath(ini.empty() ? std::string() : folder.Write("Zelvo.ini", ini).string()), host(log, iniPath)
    {
        CZelvoWorker::ResetReportThrottle();
        worker.SetHost(&host, 1);
        worker.SetDriver(&driver);
        worker.SetPanel(&panel);
        file = host.FileToIndex("/parts/shaft.kp");
        log.Clear();
    }
    // A run with the driver's look-ahead; the driver keeps commands until finished unless
    // autoFinish. Answers the run's parameters as BeginProgram left them.
    std::vector<double> Begin(int lookAhead, int mode = 1, bool autoFinish = false)
    {
        driver.lookAhead = lookAhead;
        driver.autoFinish = autoFinish;
        std::vector<double> P(150, 0.0);
        worker.BeginProgram(P.data(), 150, "/parts/shaft.kp", mode);
        log.Clear();
        return P;
    }
    int Move(int line, double x, double z = 0.0, double feed = 100.0)
    {
        CMD_PARAMS c = MoveTo(line, x, z, feed);
        c.m_file = file;
        return worker.LinearMove(&c);
    }
    void G(int line, int g, const double aux[4] = nullptr)
    {
        CMD_PARAMS c = MoveTo(line, 0, 0);
        c.m_file = file;
        c.m_function = g;
        if (aux)
            std::memcpy(c.m_rawAux, aux, sizeof c.m_rawAux);
        worker.GFunction(&c);
    }
    void M(int line, int m)
    {
        CMD_PARAMS c{};
        c.Init();
        c.m_function = m;
        c.m_line = line;
        c.m_file = file;
        worker.MFunction(&c, 0);
    }
    void End(int line = 30)
    {
        const SourceRef end{line, file};
        worker.EndProgram(&end);
    }

    CallLog log;
    testerworker::TempFolder folder;
    std::string iniPath;
    RunHost host;
    ScriptedDriver driver{log};
    RecordingPanel panel{log};
    HandlerProbe probe;
    Worker worker{probe};
    int file = 0;
};

}  // namespace workerrig
