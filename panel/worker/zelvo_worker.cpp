// The threaded machine worker: its construction, the worker thread that runs the panel's hand-mode
// requests, its destruction, the driver binding and the motion state shared with the views.
#include "panel/worker/zelvo_worker.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "include/xexec.h"
#include "platform/prompt.h"

namespace {

// Construction defaults of the reference settings of X, Y, Z, C (the further axes have none).
struct ReferenceDefault {
    const char* code;
    const char* type;
    double feed;
    double slowFeed;
    int32_t timeoutMs;
    int32_t direction;
};
constexpr ReferenceDefault kReferenceDefaults[4] = {
    {"X+", "OFF", 400.0, 10.0, 200000, 1},
    {"Y-", "OFF", 400.0, 10.0, 200000, -1},
    {"Z+", "OFF", 400.0, 10.0, 200000, 1},
    {"", "OFF", 400.0, 10.0, 200000, 0},
};

// The record a run starts from before the driver has said anything: F 100 per minute.
CMD_PARAMS IdleMotion()
{
    CMD_PARAMS record{};
    record.Init();
    record.m_sequence = 0;
    record.Letter('F') = 100.0f;
    record.m_feedMode = 1;
    return record;
}

// What the worker thread runs for each request slot (slot 0, quit, has no handler).
using Handler = void (*)(CZelvoWorker&, int handReferenceAxis);
constexpr Handler kHandlers[CZelvoWorker::kSlotCount] = {
    nullptr,
    [](CZelvoWorker& w, int) { w.DoHandLine(); },
    [](CZelvoWorker& w, int) { w.DoHandTurnSpeed(); },
    [](CZelvoWorker& w, int) { w.DoHandNextTool(); },
    [](CZelvoWorker& w, int) { w.DoHandPrevTool(); },
    [](CZelvoWorker& w, int axis) { w.DoHandReference(axis); },
    [](CZelvoWorker& w, int) { w.DoHandCoolOil(1054, 0); },
    [](CZelvoWorker& w, int) { w.DoHandCoolOil(1056, 0); },
    [](CZelvoWorker& w, int) { w.DoHandCoolOil(1056, 1); },
    [](CZelvoWorker& w, int) { (void)w.DoHandMove(); },
};

}  // namespace

CZelvoWorker::CZelvoWorker()
    : m_queue(CFixedCMDQueue::CommandsFor(0) + 1), m_lastRetired(IdleMotion()), m_currentMotion(IdleMotion())
{
    for (int axis = 0; axis < 4; ++axis) {
        const ReferenceDefault& d = kReferenceDefaults[axis];
        m_reference[axis].code = d.code;
        m_reference[axis].type = d.type;
        m_reference[axis].feed = d.feed;
        m_reference[axis].slowFeed = d.slowFeed;
        m_reference[axis].timeoutMs = d.timeoutMs;
        m_reference[axis].direction = d.direction;
    }
    m_handMove.Init();
    m_activeToolNumber.store(m_activeTool.Number);
    if (m_queue.Capacity() == 0)
        std::fputs("Zelvo worker: the command queue could not be allocated\n", stderr);
    // Last: the thread may run handlers as soon as it exists.
    m_threadStarted = m_thread.Start([this] { ThreadLoop(); });
    if (!m_threadStarted)
        std::fputs("Zelvo worker: the worker thread could not be started; hand-mode requests are refused\n", stderr);
}

CZelvoWorker::~CZelvoWorker()
{
    StopThread();
}

void CZelvoWorker::StopThread()
{
    if (!m_thread.Running())
        return;
    m_panel.store(nullptr);
    m_threadFinished.Reset();
    m_running.store(0);
    m_requestEvents[kSlotQuit].Set();
    // A handler may be waiting for a question that the GUI thread shows, and this is the GUI
    // thread when a document closes: the events go on between the waits, so the question can be
    // answered and the handler can end.
    int waitedMs = 0;
    while (!m_thread.Join(kThreadJoinSliceMs)) {
        platform::PumpMessages(0);
        waitedMs += kThreadJoinSliceMs;
        // A handler that does not return: its members must outlive it, so wait on, loudly.
        if (waitedMs == kThreadEndMs)
            std::fputs("Zelvo worker: the worker thread did not end within 10 s; waiting for it\n", stderr);
    }
}

void CZelvoWorker::ThreadLoop()
{
    platform::Event* handles[kSlotCount];
    for (int slot = 0; slot < kSlotCount; ++slot)
        handles[slot] = &m_requestEvents[slot];
    while (m_running.load() != 0) {
        const int index =
            platform::WaitAny(std::span<platform::Event* const>(handles, kSlotCount), platform::kInfinite);
        if (index > kSlotQuit && index < kSlotCount && m_running.load() != 0) {
            RunHandler(index);
            ClearRequestPending();
        }
    }
    m_threadFinished.Set();
}

void CZelvoWorker::RunHandler(int slot)
{
    int axis = -1;
    {
        CThreadLock::Guard guard(m_requestLock);
        axis = m_handReferenceAxis;
    }
    // The handlers report their own errors; one that escapes must not end the process.
    try {
        kHandlers[slot](*this, axis);
    } catch (const xexec& error) {
        std::fprintf(stderr, "Zelvo worker: hand-mode request %i ended by an error: %s\n", slot, error.m_text.c_str());
    } catch (const xbreak&) {
        std::fprintf(stderr, "Zelvo worker: hand-mode request %i stopped\n", slot);
    }
}

void CZelvoWorker::ClearRequestPending()
{
    CThreadLock::Guard guard(m_requestLock);
    m_requestPending.store(0);
}

// ---- driver binding ---------------------------------------------------------------------------

void CZelvoWorker::SetDriver(CVirtualDriver* driver)
{
    m_activeDriver.store(driver);
    m_boundDriver.store(driver);
    ReadLatheSettings();
    ReadWorkerSettings("Lathe");
    if (!driver)
        return;
    driver->Init(nullptr, 0, 0, nullptr);
    CMD_PARAMS position{};
    position.Init();
    ReadDriverPos(&position, true);
    {
        std::lock_guard<std::mutex> lock(m_motionLock);
        std::memcpy(m_currentMotion.m_end, position.m_start, sizeof position.m_start);
        std::memcpy(m_currentMotion.m_rawEnd, position.m_start, sizeof position.m_start);
        m_lastRetired = m_currentMotion;
    }
}

void CZelvoWorker::ReleaseDriver()
{
    m_activeDriver.store(nullptr);
    m_boundDriver.store(nullptr);
}

void CZelvoWorker::ReadDriverPos(CMD_PARAMS* record, bool pause)
{
    if (pause)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    CVirtualDriver* driver = m_activeDriver.load();
    if (!driver || !record)
        return;
    driver->GetPos(record, 1);
    double negated[4];
    ToolOffset(negated);
    for (double& value : negated)
        value = -value;
    record->AddOffset(negated);
}

// ---- motion state shared with the views --------------------------------------------------------

CMD_PARAMS CZelvoWorker::CurrentMotion() const
{
    std::lock_guard<std::mutex> lock(m_motionLock);
    return m_currentMotion;
}

void CZelvoWorker::ToolOffset(double out[4]) const
{
    std::lock_guard<std::mutex> lock(m_motionLock);
    std::memcpy(out, m_toolOffset, sizeof m_toolOffset);
}

void CZelvoWorker::WorkOffset(double out[4]) const
{
    std::lock_guard<std::mutex> lock(m_motionLock);
    std::memcpy(out, m_workOffset, sizeof m_workOffset);
}

void CZelvoWorker::SetCurrentMotion(const CMD_PARAMS& record)
{
    std::lock_guard<std::mutex> lock(m_motionLock);
    m_currentMotion = record;
}

void CZelvoWorker::SetCurrentTarget(const double target[4])
{
    std::lock_guard<std::mutex> lock(m_motionLock);
    m_currentMotion.SetPosition(target);
}

void CZelvoWorker::TakeStoppedMachine(CVirtualDriver* driver)
{
    SetIndicator(kIndicatorCoolantM7, 0);
    SetIndicator(kIndicatorCoolantM8, 0);
    if (!driver)
        return;
    CMD_PARAMS stopped{};
    stopped.Init();
    driver->GetPos(&stopped, 0);
    SetCurrentTarget(stopped.m_start);
}

void CZelvoWorker::SetToolOffset(const double offset[4])
{
    std::lock_guard<std::mutex> lock(m_motionLock);
    std::memcpy(m_toolOffset, offset, sizeof m_toolOffset);
}

void CZelvoWorker::SetWorkOffset(const double offset[4])
{
    std::lock_guard<std::mutex> lock(m_motionLock);
    std::memcpy(m_workOffset, offset, sizeof m_workOffset);
}
