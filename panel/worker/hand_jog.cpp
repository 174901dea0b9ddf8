// Hand jog and hand moves of the panel worker: a jog key moves its axis one increment and, while
// it stays held, on towards the soft limit (or one travel span when the axis is not referenced)
// until the key is released, the limit switch of that direction answers or the axis faults; an
// entered position is approached by one straight move. Both run on the worker thread. Also the
// hand-mode pauses and waits, and the error report every hand-mode handler uses.
#include <chrono>
#include <cmath>
#include <cstring>
#include <string>
#include <thread>

#include "core/script/script_messages.h"
#include "include/CVirtualScriptApp.h"
#include "panel/worker/hand_mode.h"
#include "panel/worker/zelvo_worker.h"
#include "platform/clock.h"
#include "platform/prompt.h"

namespace {

// One jog key: the axis it moves, its direction, the limit-switch bit of that direction in the
// driver's break inputs, and the panel's generic key of that direction that keeps it held.
struct JogKey {
    int code;
    int axis;
    int direction;
    int limitBit;
    int heldAlternative;
};
constexpr JogKey kJogKeys[] = {
    {1031, 0, -1, 512, 993},  {1032, 0, +1, 256, 994},  {1033, 1, -1, 2048, 993},  {1034, 1, +1, 1024, 994},
    {1035, 2, -1, 8192, 993}, {1036, 2, +1, 4096, 994}, {1037, 3, -1, 32768, 993}, {1038, 3, +1, 16384, 994},
};
// A rapid key (Ctrl held) is its plain key plus this.
constexpr int kRapidKeyOffset = 2000;
constexpr int kHeldKeyReads = 3;
constexpr int kStepSettleMs = 75;
constexpr int kPollMs = 1;  // between two polls of the driver, so no loop spins a core
constexpr int kMoveSettleMs = 10;
// Hand-move start and end closer than this on every axis: nothing to move.
constexpr double kSamePositionMm = 0.001;
constexpr int kReportFlags = kMsgShowPane | kMsgKindError;
constexpr unsigned kErrorBox = platform::box::IconStop | platform::box::TopMost;

const JogKey* FindJogKey(int code, bool& rapid)
{
    rapid = false;
    for (const JogKey& key : kJogKeys) {
        if (key.code == code)
            return &key;
        if (key.code + kRapidKeyOffset == code) {
            rapid = true;
            return &key;
        }
    }
    return nullptr;
}

void Copy4(double to[4], const double from[4])
{
    std::memcpy(to, from, 4 * sizeof(double));
}

}  // namespace

// ---- pauses, waits and the error report ----------------------------------------------------------

void CZelvoWorker::HandPause(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

uint64_t CZelvoWorker::HandClockMs()
{
    return platform::TickCountMs();
}

int CZelvoWorker::WaitHandEvents(std::initializer_list<platform::Event*> events, int ms)
{
    const int index = platform::WaitAny(events, ms);
    return index >= 0 && index < static_cast<int>(events.size()) ? index : -1;
}

bool CZelvoWorker::HandInterrupted()
{
    const bool interrupted =
        m_running.load() == 0 || m_requestEvents[kSlotQuit].IsSet() || m_stopEvent.IsSet() || m_breakEvent.IsSet();
    if (interrupted)
        m_breakEvent.Reset();
    return interrupted;
}

void CZelvoWorker::ReportHandModeError(const char* where, const xexec& error)
{
    const std::string text = std::string("Hand mode exception at ") + where + ":\n" + error.m_text;
    if (!m_host) {
        ScriptDebugOutput((text + "\n").c_str());
        return;
    }
    // The finished text goes out as an argument, so a '%' inside the error stays as it is.
    const MESSAGE_RECORD record{error.m_code, 0, error.m_line, error.m_fileIndex};
    if (m_host->IsDebugMode())
        m_host->MessageBox(&record, kReportFlags, kErrorBox, "%s", text.c_str());
    else
        m_host->Trace(&record, kReportFlags, "%s", text.c_str());
}

// ---- jog ---------------------------------------------------------------------------------------

void CZelvoWorker::DoHandLine()
{
    // A stop that ended an earlier hand operation is used up: it must not end this one.
    m_stopEvent.Reset();
    CVirtualDriver* driver = m_activeDriver.load();
    const CAutoRestoreGetPosInterval polling(driver);
    int key = 0;
    double feed = 0.0;
    {
        CThreadLock::Guard guard(m_requestLock);
        key = m_handLineKey;
        feed = m_handLineFeed;
    }
    ScriptDebugOutput("#### doHandLine Start\n");
    CVirtualPanel* panel = m_panel.load();
    if (!driver) {
        // Nothing moves and no position is read; the panel still refreshes as after any jog.
        if (panel)
            panel->UpdatePosition(1, 1);
        ScriptDebugOutput("**** doHandLine Finish\n");
        return;
    }
    try {
        driver->ClearError();
        double tool[4];
        ToolOffset(tool);

        // The axis position in machine coordinates: the position record with the work offset
        // (its group 5) put back, plus the tool offset.
        CMD_PARAMS r{};
        r.Init();
        GetPos(&r);
        double work[4];
        Copy4(work, r.m_rawAux);
        r.AddOffset(work);
        double step[4];
        hand::AddVectors(step, r.m_start, tool);
        double far[4];
        Copy4(far, step);

        bool rapid = false;
        const JogKey* jog = FindJogKey(key, rapid);
        if (jog) {
            const int a = jog->axis;
            const double from = step[a];
            step[a] = from + jog->direction * m_lsb[a];
            if (m_reference[a].referenced != 0)
                far[a] = (jog->direction < 0 ? m_limits.m_min[a] : m_limits.m_max[a]) - m_limits.m_offset[a];
            else  // the axis' maximum serves as one travel span either way
                far[a] = from + jog->direction * std::abs(m_limits.m_max[a]);
        }
        auto isHeld = [&](int code) { return jog && (code == key || code == jog->heldAlternative); };
        auto setMotion = [&](const double target[4], float letterF) {
            std::lock_guard<std::mutex> lock(m_motionLock);
            m_currentMotion.SetPosition(target);
            m_currentMotion.Letter('F') = letterF;
            m_currentMotion.m_feedMode = 1;
        };

        // One increment.
        Copy4(r.m_rawEnd, step);
        Copy4(r.m_end, step);
        r.Letter('F') = static_cast<float>(feed);
        r.m_feedMode = 1;
        r.m_function = 1;
        ClampToLimits(&r);
        Copy4(step, r.m_end);
        setMotion(step, static_cast<float>(feed));
        ScriptDebugOutput("Line\n");
        driver->HandMove(&r);

        // Until the step is done.
        CMD_PARAMS reached{};
        auto stepDone = [&] {
            double at[4];
            hand::AddVectors(at, reached.m_start, tool);
            return hand::IsSamePosition(at, step, m_lsb[0] / 100.0);
        };
        while (IsBusy() != 0 && !stepDone() && m_running.load() != 0) {
            ReadDriverPos(&reached, false);
            HandPause(kPollMs);
        }
        ScriptDebugOutput("UpdateDisplay\n");
        if (panel)
            panel->UpdatePosition(0, 0);
        HandPause(kStepSettleMs);
        while (IsBusy() != 0 && m_running.load() != 0) {
            ReadDriverPos(&reached, false);
            HandPause(kPollMs);
        }

        // A key still held after the step moves the axis on.
        ScriptDebugOutput("RdKeyb\n");
        int heldReads = 0;
        for (int read = 0; read < kHeldKeyReads; ++read) {
            if (isHeld(GetUserKey(1)))
                ++heldReads;
        }
        if (heldReads == kHeldKeyReads) {
            if (rapid)
                r.Letter('F') = static_cast<float>(m_fhand);
            Copy4(r.m_rawEnd, far);
            Copy4(r.m_end, far);
            ClampToLimits(&r);
            Copy4(far, r.m_end);
            setMotion(far, rapid ? INVALID_VALUE_F : r.Letter('F'));
            ScriptDebugOutput("Line 2\n");
            driver->HandMove(&r);
            if (panel)
                panel->UpdatePosition(0, 0);
            m_breakEvent.Reset();
            driver->ReservedJogPoll(nullptr, 0, 1);

            auto limitOrFault = [&] {
                CMD_PARAMS position{};
                driver->GetPos(&position, 1);
                int inputs = 0;
                driver->GetBreaks(&inputs, 1, 0, 0);
                return (inputs & jog->limitBit) != 0 || driver->GetAxisFault(jog->axis, 0) != 0;
            };
            while (isHeld(GetUserKey(0)) && !HandInterrupted()) {
                driver->ReservedJogPoll(nullptr, 0, 1);
                if (limitOrFault())
                    break;
                HandPause(kPollMs);
            }

            ScriptDebugOutput("StopMotor\n");
            driver->StopMotion();
            while (driver->IsBusy() != 0 && !HandInterrupted() && !limitOrFault())
                HandPause(kPollMs);
        }

        // Until the key is let go.
        SetUserKeyOverride(0, 0, 0, 0, 0);
        while (GetUserKey(1) != 0 && !HandInterrupted())
            HandPause(kPollMs);

        // The worker's position is where the driver stands.
        CMD_PARAMS position{};
        position.Init();
        ReadDriverPos(&position, false);
        double at[4];
        hand::AddVectors(at, position.m_start, tool);
        setMotion(at, static_cast<float>(feed));
        m_lastRetired = CurrentMotion();
        if (panel)
            panel->UpdatePosition(1, 1);
        ScriptDebugOutput("**** doHandLine Finish\n");
    } catch (const xexec& error) {
        ReportHandModeError("HandLine", error);
    }
}

// ---- hand move ---------------------------------------------------------------------------------

int CZelvoWorker::DoHandMove()
{
    if (hand::IsSamePosition(m_handMove.m_start, m_handMove.m_end, kSamePositionMm))
        return 1;
    CVirtualDriver* driver = m_activeDriver.load();
    if (!driver)
        return 1;
    try {
        driver->Init(nullptr, 0, 0, nullptr);
        HandPause(kMoveSettleMs);
        m_breakEvent.Reset();
        m_stopEvent.Reset();

        CMD_PARAMS move{};
        std::memcpy(&move, &m_handMove, CMD_PARAMS::kDriverBytes);
        double tool[4];
        ToolOffset(tool);
        move.AddOffset(tool);
        move.m_function = 1;
        driver->LinearMove(&move);
        HandPause(kMoveSettleMs);
        {
            std::lock_guard<std::mutex> lock(m_motionLock);
            m_currentMotion.SetPosition(move.m_end);
            m_currentMotion.Letter('F') = move.Letter('F');
            m_currentMotion.m_feedMode = move.m_feedMode;
            m_lastRetired = m_currentMotion;
        }

        driver->Start(2);
        while (driver->IsBusy() != 0 && !HandInterrupted()) {
            CheckDriverFaults();
            HandPause(kPollMs);
        }
        driver->WaitStarted(2);
        SetUserKeyOverride(0, 0, 0, 0, 0);
        while (GetUserKey(1) != 0 && !HandInterrupted())
            HandPause(kPollMs);
    } catch (const xexec& error) {
        const MESSAGE_RECORD record{error.m_code, 0, error.m_line, error.m_fileIndex};
        if (m_host)
            m_host->MessageBox(&record, kReportFlags, kErrorBox, "%s", error.m_text.c_str());
        else
            platform::Prompt(error.m_text, "", kErrorBox, platform::answer::Ok);
    }
    driver->StopMotion();
    driver->SetWorkMode(kModeHand);
    return 0;
}
