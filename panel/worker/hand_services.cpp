// Hand-mode services of the panel worker: the spindle with its run-up lamp, the coolants, the hand
// wheel's axis and step, declared coordinates and the feed override. The spindle and coolant
// handlers run on the worker thread after a panel request; the others on the caller's thread.
#include <cmath>
#include <cstring>

#include "include/CVirtualScriptApp.h"
#include "panel/worker/zelvo_worker.h"

namespace {

constexpr int kKeyCoolantM7 = 1054;
constexpr int kKeyCoolantM8 = 1056;
// Longest single wait in the run-up loop and in the coolant-key loop, so it also sets how often
// each re-reads its condition.
constexpr int kSpindleWaitMs = 100;
constexpr int kSpindleSettleMs = 120;
constexpr int kCoolantSettleMs = 50;
// A speed change of at least this lights the run-up lamp.
constexpr double kRunUpLampRpm = 50.0;

// Time the spindle is given to reach a new speed d rpm away.
int RunUpAllowanceMs(double d)
{
    // The allowance grows by 1 ms per rpm on top of a fixed part: 1500 rpm gives 3500 ms, 500 rpm
    // gives 1500 ms. Exactly 1000 falls in the second range (2000 ms), and 20 or less gets none.
    if (d > 1000.0)
        return static_cast<int>(d) + 2000;
    if (d > 20.0)
        return static_cast<int>(d) + 1000;
    return 0;
}

// The hand wheel's axis letter as an axis index; -1 for none, -2 for a letter that is no axis.
int HandWheelAxis(char16_t letter)
{
    // The two negative results differ in effect: SetHandWheel passes -1 on to the driver but stops
    // at -2.
    switch (letter) {
    case u'X':
        return 0;
    case u'Y':
        return 1;
    case u'Z':
        return 2;
    case u'C':
        return 3;
    case 0:
        return -1;
    default:
        return -2;
    }
}

}  // namespace

// ---- spindle -----------------------------------------------------------------------------------

void CZelvoWorker::RequestTurnSpeed(double rpm)
{
    // A NaN must be refused here: std::min would let it through, and it never compares equal to
    // the speed the driver reports.
    if (!m_threadStarted || !m_host || !m_host->IsManualMode() || !m_activeDriver.load() || !std::isfinite(rpm))
        return;
    // Limited to the machine's maximum; the sign gives the direction.
    const double limited = std::copysign(std::min(std::abs(rpm), m_smax), rpm);
    {
        // Admitted, stored and marked pending in one step under the request lock.
        CThreadLock::Guard guard(m_requestLock);
        // A request made while another is pending is dropped, not queued, so the speed already
        // stored for the worker is not overwritten.
        if (m_requestPending.load() != 0)
            return;
        // With m_smax at 3000, -4000 is stored as -3000. The test for zero also turns -0.0 into
        // plain 0.0.
        m_requestedTurnSpeed.store(rpm == 0.0 ? 0.0 : limited);
        m_requestPending.store(1);
    }
    // Cleared before the signal: a stop left from earlier would end the run-up wait at once, and
    // clearing it afterwards could lose a new one.
    m_stopEvent.Reset();
    SignalRequest(kSlotTurnSpeed, 0);
}

void CZelvoWorker::DoHandTurnSpeed()
{
    CVirtualDriver* driver = m_activeDriver.load();
    if (!driver)
        return;
    CVirtualPanel* panel = m_panel.load();
    try {
        const double speed = m_requestedTurnSpeed.load();
        // Read before the new speed is sent, as the size of the change is measured from it.
        const double before = driver->GetTurnSpeed();
        driver->ClearError();
        driver->SetSpindleSpeed(speed);
        // An unchanged speed is still sent to the driver, but needs no lamp, display refresh or
        // run-up wait.
        if (speed == before) {
            HandPause(kSpindleSettleMs);
            return;
        }
        double change = 0.0;
        int allowanceMs = 0;
        // When the driver already reports the new speed or its flag is set, both values stay 0: no
        // lamp, and the loop below ends after one wait at most.
        if (driver->GetTurnSpeed() != speed && driver->SpindleRunUpFlag() == 0) {
            change = std::abs(speed - before);
            allowanceMs = RunUpAllowanceMs(change);
        }
        const bool lamp = change >= kRunUpLampRpm;
        const uint64_t start = HandClockMs();
        if (panel) {
            if (lamp)
                panel->SetIndicator(kIndicatorSpindleRunUp, 1);
            panel->UpdatePosition(0, 0);
        }
        // The time is checked after each wait, so a change of 700 rpm is given about 1700 ms in
        // steps of up to 100 ms. Running out of time is not reported as an error.
        while (driver->GetTurnSpeed() != speed) {
            if (WaitHandEvents({&m_requestEvents[kSlotQuit], &m_stopEvent}, kSpindleWaitMs) >= 0)
                break;
            if (HandClockMs() - start >= static_cast<uint64_t>(allowanceMs))
                break;
        }
        if (panel && lamp)
            panel->SetIndicator(kIndicatorSpindleRunUp, 0);
        HandPause(kSpindleSettleMs);
    } catch (const xexec& error) {
        ReportHandModeError("HandTurnSpeed", error);
        HandPause(kSpindleSettleMs);
    }
}

// ---- coolants ----------------------------------------------------------------------------------

void CZelvoWorker::DoHandCoolOil(int key, int off)
{
    CVirtualPanel* panel = m_panel.load();
    try {
        int function = -1;
        // Switching off takes precedence over the key and clears both lamps. Switching on touches
        // only its own lamp, so both can be lit together.
        if (off != 0) {
            function = 9;
            if (panel) {
                panel->SetIndicator(kIndicatorCoolantM7, 0);
                panel->SetIndicator(kIndicatorCoolantM8, 0);
            }
        } else if (key == kKeyCoolantM8) {
            function = 8;
            if (panel)
                panel->SetIndicator(kIndicatorCoolantM8, 1);
        } else if (key == kKeyCoolantM7) {
            function = 7;
            if (panel)
                panel->SetIndicator(kIndicatorCoolantM7, 1);
        }
        CMD_PARAMS command{};
        command.Init();
        command.m_function = function;
        MFunction(&command, 1);
        // Until the coolant key is let go.
        for (int code = GetUserKey(1); code == kKeyCoolantM7 || code == kKeyCoolantM8; code = GetUserKey(1)) {
            // The wait doubles as the pause between key reads; quit or break ends it even with the
            // key still down.
            if (WaitHandEvents({&m_requestEvents[kSlotQuit], &m_breakEvent}, kSpindleWaitMs) >= 0)
                break;
        }
        HandPause(kCoolantSettleMs);
    } catch (const xexec& error) {
        ReportHandModeError("HandCoolOil", error);
        HandPause(kCoolantSettleMs);
    }
}

// ---- hand wheel --------------------------------------------------------------------------------

void CZelvoWorker::SetHandWheel(char16_t axisLetter)
{
    CVirtualDriver* driver = m_activeDriver.load();
    if (m_handWheel == 0 || !driver)
        return;
    // Stored before the driver call because GetHandWheelStep picks the axis increment from this
    // member; otherwise the step would be that of the previous axis.
    m_handWheelAxis = axisLetter;
    const int axis = HandWheelAxis(axisLetter);
    if (axis < -1)
        return;
    try {
        driver->SetHandWheel(axis, GetHandWheelStep());
    } catch (const xexec& error) {
        ReportHandModeError("SetHandWheel", error);
    }
}

void CZelvoWorker::NextHandWheelStep()
{
    if (m_handWheel == 0)
        return;
    // Takes the first larger entry, which relies on the steps being in ascending order. With 1,
    // 10, 100 and a current step of 10 it picks 100; at 100 nothing changes.
    for (const double step : m_handWheelSteps) {
        if (step > m_handWheelStep) {
            m_handWheelStep = step;
            break;
        }
    }
    // Hands the new step to the driver; with no axis chosen it is only kept for the next
    // SetHandWheel.
    if (m_handWheelAxis != 0)
        SetHandWheel(m_handWheelAxis);
}

void CZelvoWorker::PrevHandWheelStep()
{
    if (m_handWheel == 0)
        return;
    // Searches from the end for the nearest smaller step. Zero entries are skipped, since a step
    // of 0 would make the wheel's increment zero.
    for (int i = kHandWheelSteps - 1; i >= 0; --i) {
        const double step = m_handWheelSteps[i];
        if (step != 0.0 && step < m_handWheelStep) {
            m_handWheelStep = step;
            break;
        }
    }
    if (m_handWheelAxis != 0)
        SetHandWheel(m_handWheelAxis);
}

double CZelvoWorker::GetHandWheelStep()
{
    const int axis = HandWheelAxis(m_handWheelAxis);
    // An increment of 0.001 and a step of 10 give 0.01. Without a valid axis the increment of axis
    // 0 is used.
    return m_lsb[axis > 0 ? axis : 0] * m_handWheelStep;
}

// ---- coordinates and override ------------------------------------------------------------------

void CZelvoWorker::SetCoords(const CMD_PARAMS* wanted, int axis)
{
    if (!wanted || !m_host || !m_host->IsManualMode() || !m_activeDriver.load() || IsRequestPending() != 0)
        return;
    CMD_PARAMS current{};
    current.Init();
    GetPos(&current);
    ApplyCoords(wanted, &current, axis);
    // Comes after ApplyCoords, which still adds the old tool offset to the position it declares.
    // The other axes keep their offsets, and an axis of -1 leaves all four alone.
    if (axis >= 0 && axis < 4) {
        double tool[4];
        ToolOffset(tool);
        tool[axis] = 0.0;
        SetToolOffset(tool);
    }
}

void CZelvoWorker::ApplyCoords(const CMD_PARAMS* wanted, const CMD_PARAMS* current, int axis)
{
    try {
        std::memcpy(m_position, current->m_start, sizeof m_position);
        // A copy, so that wanted is unchanged when the driver's record is built from it below.
        CMD_PARAMS tester = *wanted;
        CZelvoTesterWorker::SetPosition(&tester);

        CMD_PARAMS declared{};
        declared.Init();
        std::memcpy(&declared, wanted, CMD_PARAMS::kDriverBytes);
        declared.m_function = 92;
        double tool[4], work[4];
        ToolOffset(tool);
        WorkOffset(work);
        // Both offsets are added to get machine coordinates: a wanted X of 10 with a tool offset
        // of 2 and a work offset of 5 becomes 17.
        declared.AddOffset(tool);
        declared.AddOffset(work);
        {
            // The lock covers only the shared motion record and is released before the driver is
            // called.
            std::lock_guard<std::mutex> lock(m_motionLock);
            m_currentMotion.SetPosition(declared.m_end);
        }
        if (CVirtualDriver* driver = m_activeDriver.load()) {
            driver->ClearError();
            driver->SetPosition(&declared);
            // With -1 the position is declared without marking an axis as referenced.
            if (axis != -1)
                driver->SetAxisReferenced(axis, 1);
        }
    } catch (const xexec& error) {
        ReportHandModeError("SetCoords", error);
    }
}

// The second argument is ignored, and the feed override reaches the driver only while the
// arrow-key remap mode is 1 or 2.
void CZelvoWorker::SetOverride(double feedOverride, double)
{
    const int remap = GetRemapArrowKeys();
    CVirtualDriver* driver = m_activeDriver.load();
    if ((remap != 1 && remap != 2) || !driver)
        return;
    try {
        driver->SetFeedOverride(feedOverride);
    } catch (const xexec& error) {
        ReportHandModeError("SetOverride", error);
    }
}
