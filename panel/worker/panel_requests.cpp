// The panel's hand-mode requests, admitted one at a time and handed to the worker thread, and the
// machine-panel keys: the key a driver reads, the key the panel emulates with the mouse, and the
// mode, action and stop keys that become calls of the host. Called on the user-interface thread.
#include <chrono>
#include <cstring>
#include <thread>

#include "include/CVirtualScriptApp.h"
#include "panel/worker/zelvo_worker.h"
#include "platform/keystate.h"

namespace {

constexpr int kHandLinePauseMs = 10;
constexpr int kShortPauseMs = 1;
// The busy poll sleeps 1 ms per round, so a driver that stays busy holds the caller for at least
// 99 ms and is then left to itself.
constexpr int kConstantSpeedPolls = 99;

constexpr int kKeyCentralStop = -1;
constexpr int kKeyBreakOrStop = 1005;

constexpr int kActionKeys[] = {996, 1001, 1004, 1021, 1022, 1023, 1024, 1052};

// Mode keys: the work mode in which each is ignored (0: none), and whether a repeat of the last
// key stays away from the host.
struct ModeKey {
    int code;
    int ignoredInMode;
    bool onlyWhenChanged;
};
// 1011, 1013 and 1014 are dropped in the mode they name, while 1012 and 1015 reach the host only
// if the key before was a different one.
constexpr ModeKey kModeKeys[] = {
    {1011, CZelvoWorker::kModeHand, false},  {1012, 0, true}, {1013, CZelvoWorker::kModeContinuous, false},
    {1014, CZelvoWorker::kModeBlock, false}, {1015, 0, true},
};

void Pause(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

}  // namespace

// ---- requests ---------------------------------------------------------------------------------

bool CZelvoWorker::HandGate(bool needsDriver)
{
    // Hand requests need a running worker thread, a host in manual mode and an idle worker; the
    // host pointer is tested before it is asked.
    if (!m_threadStarted || !m_host || !m_host->IsManualMode() || IsBusy() != 0)
        return false;
    return !needsDriver || m_activeDriver.load() != nullptr;
}

// The store callback fills the request's data under the lock and before the flag is set, so a
// refused request never overwrites the data of the one still pending. The flag stays set until
// ClearRequestPending, so after a true answer the caller must signal the worker or clear the flag
// itself, otherwise later requests are refused.
template <class Store>
bool CZelvoWorker::AdmitRequest(Store store)
{
    // Test and set in one step: two panels' requests can never both be admitted.
    CThreadLock::Guard guard(m_requestLock);
    if (m_requestPending.load() != 0)
        return false;
    store();
    m_requestPending.store(1);
    return true;
}

// Called once AdmitRequest has released the lock; the pause, if there is one, blocks the calling
// thread.
void CZelvoWorker::SignalRequest(RequestSlot slot, int pauseMs)
{
    m_requestEvents[slot].Set();
    if (pauseMs > 0)
        Pause(pauseMs);
}

int CZelvoWorker::IsRequestPending()
{
    CThreadLock::Guard guard(m_requestLock);
    return m_requestPending.load();
}

void CZelvoWorker::RequestHandLine(int keyCode, double feed)
{
    // The gate comes first: if it fails, AdmitRequest is not run and no pending flag is left
    // behind.
    if (!HandGate(true) || !AdmitRequest([&] {
            m_handLineKey = keyCode;
            m_handLineFeed = feed;
        }))
        return;
    SignalRequest(kSlotHandLine, kHandLinePauseMs);
}

void CZelvoWorker::RequestHandMove(const CMD_PARAMS* target)
{
    // Only the first kDriverBytes of the target are copied; the rest of m_handMove keeps its
    // earlier content. The copy means the caller's target need not outlive this call.
    if (!target || !HandGate(true) ||
        !AdmitRequest([&] { std::memcpy(&m_handMove, target, CMD_PARAMS::kDriverBytes); }))
        return;
    SignalRequest(kSlotHandMove, kHandLinePauseMs);
}

void CZelvoWorker::RequestNextTool()
{
    if (!HandGate(false) || !AdmitRequest([] {}))
        return;
    SignalRequest(kSlotNextTool, kShortPauseMs);
}

void CZelvoWorker::RequestPrevTool()
{
    if (!HandGate(false) || !AdmitRequest([] {}))
        return;
    SignalRequest(kSlotPrevTool, kShortPauseMs);
}

void CZelvoWorker::RequestHandReference(int axis)
{
    if (!HandGate(false) || !AdmitRequest([&] { m_handReferenceAxis = axis; }))
        return;
    SignalRequest(kSlotReference, kShortPauseMs);
}

void CZelvoWorker::RequestCoolant1(int off)
{
    // There is no hand gate here, so coolant can also be switched during a run or outside manual
    // mode. Only off == 1 switches off; both coolants share that slot.
    if (!m_threadStarted || !AdmitRequest([] {}))
        return;
    SignalRequest(off == 1 ? kSlotCoolantOff : kSlotCoolant1, 0);
}

void CZelvoWorker::RequestCoolant2(int off)
{
    if (!m_threadStarted || !AdmitRequest([] {}))
        return;
    SignalRequest(off == 1 ? kSlotCoolantOff : kSlotCoolant2, 0);
}

// Works on the calling thread instead of signalling the worker. The pending flag is taken only to
// keep other requests out, so it has to be cleared here at the end.
void CZelvoWorker::RequestConstantCuttingSpeed(int on)
{
    if (!AdmitRequest([] {}))
        return;
    if (CVirtualDriver* driver = m_activeDriver.load()) {
        if (on != 0)
            driver->ConstantCuttingSpeed();
        else
            driver->NormalFeed();
        m_constantCuttingSpeed.store(on != 0 ? 1 : 0);
        for (int poll = 0; poll < kConstantSpeedPolls && driver->IsBusy() != 0; ++poll)
            Pause(1);
    } else {
        m_constantCuttingSpeed.store(on != 0 ? 1 : 0);
    }
    ClearRequestPending();
}

// ---- keys -------------------------------------------------------------------------------------

void CZelvoWorker::SetUserKeyOverride(int code, int left, int top, int right, int bottom)
{
    std::lock_guard<std::mutex> lock(m_overrideLock);
    m_userKeyOverride.code = code;
    // With swapped buttons the right one is the primary button. The setting is read here, so a
    // later swap counts only from the next override.
    m_userKeyOverride.mouseButton = platform::MouseButtonsSwapped() ? 2 : 1;
    m_userKeyOverride.rect = ScreenRect{left, top, right, bottom};
}

int CZelvoWorker::PressedOverrideKey()
{
    UserKeyOverride keyOverride;
    {
        // Copying under the lock keeps code, button and rectangle consistent, and the platform
        // calls below run without it.
        std::lock_guard<std::mutex> lock(m_overrideLock);
        keyOverride = m_userKeyOverride;
    }
    if (keyOverride.code == 0)
        return 0;
    const platform::Key button = keyOverride.mouseButton == 2 ? platform::Key::RButton : platform::Key::LButton;
    int x = 0, y = 0;
    platform::CursorPosition(x, y);
    const ScreenRect& r = keyOverride.rect;
    // Right and bottom edges are exclusive: left 10 and right 20 cover x from 10 to 19.
    return platform::IsKeyDown(button) && x >= r.left && x < r.right && y >= r.top && y < r.bottom ? keyOverride.code
                                                                                                   : 0;
}

int CZelvoWorker::GetUserKey(int wait)
{
    // A pressed override wins over the driver and returns at once, even when wait asks for
    // waiting.
    if (const int code = PressedOverrideKey())
        return code;
    CVirtualDriver* driver = m_activeDriver.load();
    if (!driver)
        return 0;
    return wait != 0 ? driver->WaitUserKey() : driver->GetUserKey();
}

int CZelvoWorker::GetPanelKeyState(int wait)
{
    CVirtualDriver* driver = m_activeDriver.load();
    if (!driver)
        return 0;
    return wait != 0 ? driver->WaitKeyState() : driver->GetKeyState();
}

int CZelvoWorker::GetRemapArrowKeys()
{
    CVirtualDriver* driver = m_activeDriver.load();
    return driver ? driver->RemapArrowKeys() : 1;
}

// Answers 1 only for a mode key that the current mode does not ignore, and 0 for everything else.
int CZelvoWorker::HandlePanelKey(int code)
{
    const int last = m_lastPanelKey.load();
    // Stored before any early return, so ignored keys count as the last key too. The sequence
    // 1001, 1001 reaches the host once; 1001, 1004, 1001 reaches it three times.
    m_lastPanelKey.store(code);
    if (m_breakDialogOpen.load() != 0)
        return 0;

    if (code == kKeyCentralStop) {
        CentralStop();
        if (m_host)
            m_host->PanelActionKey(kKeyCentralStop);
        return 0;
    }
    for (int action : kActionKeys) {
        if (code == action) {
            if (m_host && code != last)
                m_host->PanelActionKey(code);
            return 0;
        }
    }
    if (code == kKeyBreakOrStop) {
        if (!m_host || code == last)
            return 0;
        if (IsRequestPending() != 0)
            Stop();
        const int mode = m_workMode;
        const bool idle = IsBusy() == 0;
        // A refused key still reaches the host, as -1005. In block mode, for example, an idle
        // worker gives -1005; in continuous mode a busy one with neither flag set gives 1005.
        const bool refused = m_stopFlag.load() != 0 || m_breakFlag.load() != 0 || mode == kModeHand ||
                             (mode == kModeBlock && idle) ||
                             (idle && m_host->IsBreakpoint(GetCurrentLine(), GetCurrentFile()));
        m_host->PanelActionKey(refused ? -kKeyBreakOrStop : kKeyBreakOrStop);
        return 0;
    }
    for (const ModeKey& key : kModeKeys) {
        if (code != key.code)
            continue;
        if (m_workMode == key.ignoredInMode)
            return 0;
        if (m_host && (!key.onlyWhenChanged || code != last))
            m_host->PanelModeKey(code);
        // A suppressed repeat answers 1 as well: 1012 twice in a row calls the host once but
        // returns 1 both times.
        return 1;
    }
    return 0;
}
