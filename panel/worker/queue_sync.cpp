// Keeping the worker's command queue in step with the driver on the run thread: numbering, retiring
// and reporting finished commands, the waits for the driver with their stop and break polling,
// re-sending after a pause, and the stop requests that may come from any thread.
#include <cstdio>
#include <cstring>

#include "include/CVirtualScriptApp.h"
#include "panel/worker/driver_idle.h"
#include "include/xexec.h"
#include "panel/worker/zelvo_worker.h"

namespace {

// The report throttle is shared by every worker of the library: the command number reported last
// and when (system milliseconds).
std::atomic<int32_t> g_lastReportedNumber{-1};
std::atomic<uint64_t> g_lastReportMs{0};

constexpr int kStartOne = 1;  // Start / WaitStarted: one command
constexpr int kStartAll = 2;  // the whole queue

}  // namespace

void CZelvoWorker::ResetReportThrottle()
{
    g_lastReportedNumber.store(-1);
    g_lastReportMs.store(0);
}

bool CZelvoWorker::IsStepMode() const
{
    const int mode = m_workMode;
    return mode == kModeBlock || mode == kModeSimulation;
}

const char* CZelvoWorker::BlockTextOf(int32_t function)
{
    if (function < 0)
        return m_info.KindText(-function);
    if (function >= kQueuedMBase)
        return m_info.MText(function - kQueuedMBase);
    switch (function) {
    case 0:
    case 1:
    case 33:
        return m_info.LineText(function);
    case 2:
    case 3:
        return m_info.ArcText(function);
    default:
        return m_info.MText(function);
    }
}

void CZelvoWorker::ReportStep(const char* text, bool atStops, int repeat)
{
    if (!m_host)
        return;
    const int32_t line = m_currentLine;
    const int32_t file = m_currentFile;
    if (atStops && !IsStepMode() && !m_host->IsBreakpoint(line, file))
        return;
    const int answer = m_host->ReportState(line, file, text, 0, repeat, m_parameters, kParameterCount);
    CVirtualDriver* driver = m_activeDriver.load();
    if (!driver)
        return;
    if (answer >= 1 && answer <= 3)
        driver->SetSimSpeed(0);
    else if (answer == 5)
        driver->SetSimSpeed(1);
}

int CZelvoWorker::RetireCommands(int upTo, bool throughState)
{
    // A command number that is not in the queue (retired before, or never queued) finishes only
    // the commands numbered below it and what was queued before them; everything behind still
    // waits for the driver.
    int limit = -1;  // entries to take at most; -1: up to and including the entry numbered upTo
    if (upTo > 0 && m_queue.FindSequence(upTo) == nullptr) {
        limit = 0;
        for (int i = 0; i < m_queue.Count(); ++i) {
            const int32_t sequence = m_queue.Peek(i)->m_sequence;
            if (sequence > 0 && sequence < upTo)
                limit = i + 1;
        }
    }
    int count = 0;
    bool lastWasMarker = false;
    while (!m_queue.IsEmpty()) {
        if (limit >= 0 && count >= limit)
            break;
        const CMD_PARAMS entry = *m_queue.Pop();
        m_lastRetired = entry;
        if (entry.m_sequence > 0)
            SetCurrentMotion(entry);
        ++count;
        lastWasMarker = entry.m_function < 0;
        if (lastWasMarker) {
            if (entry.m_function == kMarkerLibraryG)
                m_info.PushCall('G', entry.m_argument);
            else if (entry.m_function == kMarkerCall)
                m_info.PushCall('L', entry.m_argument);
            else if (entry.m_function == kMarkerReturn)
                m_info.PopCall();
            m_currentLine = entry.m_line;
            m_currentFile = entry.m_file;
            if (entry.m_function != kMarkerReturn) {
                const char* text = BlockTextOf(entry.m_function);
                if (m_host)
                    m_host->ReportBlock(entry.m_line, entry.m_file, text);
                if (throughState)
                    ReportStep(text, false, 0);
            }
        }
        if (entry.m_sequence == upTo)
            break;
    }
    if (count > 0) {
        m_currentLine = m_lastRetired.m_line;
        m_currentFile = m_lastRetired.m_file;
    }
    m_reportedLine.store(m_currentLine);
    m_reportedFile.store(m_currentFile);
    if (count > 0 && !lastWasMarker) {
        m_retiredCount = m_lastRetired.m_number;
        const char* text = BlockTextOf(m_lastRetired.m_function);
        if (throughState)
            ReportStep(text, false, 0);
        else if (m_host)
            m_host->ReportBlock(m_lastRetired.m_line, m_lastRetired.m_file, text);
    }
    return count;
}

void CZelvoWorker::CheckDriverFaults()
{
    CVirtualDriver* driver = m_activeDriver.load();
    if (!driver)
        return;
    try {
        int breaks = 0;
        driver->GetBreaks(&breaks, 1, 0, 1);
        driver->GetAxisFault(-1, 1);
    } catch (const xexec&) {
        Stop();
        std::fputs("Zelvo worker: Stop by end switches or axis failure\n", stderr);
        throw;
    }
}

int CZelvoWorker::CheckStopBreak(int ms, platform::Event* driverIdle)
{
    // The stop event comes first: when both are set, the stop wins; the driver's idle event last.
    const int index = driverIdle ? platform::WaitAny({&m_stopEvent, &m_breakEvent, driverIdle}, ms)
                                 : platform::WaitAny({&m_stopEvent, &m_breakEvent}, ms);
    if (index == 0) {
        m_breakEvent.Reset();
        throw xbreak(0, 0);
    }
    if (index == 1) {
        BreakInBlock();
        CheckDriverFaults();
        return 1;
    }
    CheckDriverFaults();
    return 0;
}

void CZelvoWorker::Renumber()
{
    m_sequenceCounter = 0;
    if (CVirtualDriver* driver = m_activeDriver.load()) {
        const int path = m_continuousPath.load();
        driver->SetMotionMode(path == 0 ? 1 : 0);
        driver->SetMotionMode(path);
    }
}

// A stop that comes between two commands of the run finds the driver with nothing to stop, and the
// run thread may still hand it the next move before it sees the stop: that move must not start.
// The check and the start hold the lock the stop sets its flag under, so a stop either comes
// before the start and nothing moves, or after it and stops the machine as any stop does.
void CZelvoWorker::StartDriver(CVirtualDriver* driver, int mode)
{
    std::lock_guard<std::mutex> lock(m_startLock);
    if (m_stopFlag.load() != 0)
        throw xbreak(0, 0);
    driver->Start(mode);
}

void CZelvoWorker::WaitDriverQueue(bool renumber, bool reportSteps)
{
    CVirtualDriver* driver = m_activeDriver.load();
    if (!driver)
        return;
    if (driver->IsBusy() > 0) {
        StartDriver(driver, kStartAll);
        int last = -1;
        for (int n; (n = driver->IsBusy()) > 0;) {
            if (n != last) {
                last = n;
                RetireCommands(n, reportSteps);
            }
            if (m_switchToBlock.exchange(0) != 0) {
                driver->WaitStarted(kStartAll);
                driver->StopMotion();
                ResendQueue();
                StartDriver(driver, kStartAll);
                last = -1;
            }
            if (CheckStopBreak(1, IdleEventOf(driver)) == 1) {
                StartDriver(driver, kStartAll);
                last = -1;
            }
        }
        driver->WaitStarted(kStartAll);
        // Markers behind the last command are finished with it: a return reported late would
        // leave the next block inside the subprogram.
        const bool onlyMarkers =
            !m_queue.IsEmpty() && m_queue.FindIf([](const CMD_PARAMS& e) { return e.m_sequence >= 1; }) == nullptr;
        if (onlyMarkers)
            RetireCommands(0, reportSteps);
    } else {
        RetireCommands(0, reportSteps);
    }
    if (renumber)
        Renumber();
    m_threadInProgress = 0;
    CheckStopBreak(0);
}

void CZelvoWorker::DrainOrAbort(bool renumber)
{
    CVirtualDriver* driver = m_activeDriver.load();
    if (!driver)
        return;
    platform::Event* const idle = IdleEventOf(driver);
    while (driver->IsBusy() > 0) {
        if (idle ? platform::WaitAny({&m_stopEvent, idle}, 1) == 0 : m_stopEvent.Wait(1)) {
            m_breakEvent.Reset();
            throw xbreak(0, 0);
        }
        CheckDriverFaults();
    }
    if (renumber)
        Renumber();
    m_threadInProgress = 0;
}

void CZelvoWorker::ThrottleQueue(const CMD_PARAMS* next)
{
    CVirtualDriver* driver = m_activeDriver.load();
    if (!driver)
        return;
    const bool stepping = m_host && IsStepMode();
    const bool noLookAhead = m_continuousPathDefault == 0 && (GetG09Mode() == 0 || m_lookAhead == 0);
    if (noLookAhead || m_threadInProgress != 0 || stepping ||
        (m_host && m_host->IsBreakpoint(next->m_line, next->m_file))) {
        WaitDriverQueue(false);
        return;
    }
    const int n = driver->IsBusy();
    if (!IsStepMode() && m_queue.Count() <= m_lookAhead) {
        // Room ahead of the driver: report the executing block now and then.
        if (n > 0 && n != g_lastReportedNumber.load() && m_host) {
            const uint64_t now = NowMs();
            if (now - g_lastReportMs.load() >= static_cast<uint64_t>(kReportIntervalMs)) {
                g_lastReportMs.store(now);
                if (const CMD_PARAMS* entry = m_queue.FindSequence(n))
                    m_host->ReportBlock(entry->m_line, entry->m_file, BlockTextOf(entry->m_function));
                g_lastReportedNumber.store(n);
            }
        }
        CheckStopBreak(0);
        return;
    }
    StartDriver(driver, kStartOne);
    RetireCommands(n, true);
    if (n > 0) {
        while (driver->IsBusy() == n) {
            if (CheckStopBreak(1, IdleEventOf(driver)) == 1)
                StartDriver(driver, kStartOne);
        }
    }
    driver->WaitStarted(kStartOne);
    if (IsStepMode()) {
        driver->StopMotion();
        ResendQueue();
    }
    CheckStopBreak(0);
}

void CZelvoWorker::ResendQueue()
{
    CVirtualDriver* driver = m_activeDriver.load();
    if (!driver)
        return;
    CFixedCMDQueue copy(m_queue);
    const int current = driver->GetCurrentCommand();
    driver->ClearError();
    driver->SetMotionMode(m_continuousPath.load());
    m_stopFlag.store(0);
    m_breakFlag.store(0);
    m_queue.Reset();
    m_sequenceCounter = 0;
    bool wait = IsStepMode();
    if (m_lastRetired.m_sequence == current || m_threadInProgress != 0) {
        CMD_PARAMS last = m_lastRetired;
        ResendCommand(&last, wait, false);
    }
    while (!copy.IsEmpty() && copy.Front()->m_sequence < current)
        copy.Pop();
    while (!copy.IsEmpty()) {
        CMD_PARAMS entry = *copy.Pop();
        if (!IsStepMode())
            wait = false;
        ResendCommand(&entry, wait, true);
    }
}

void CZelvoWorker::ResendCommand(CMD_PARAMS* entry, bool wait, bool repeat)
{
    CVirtualDriver* driver = m_activeDriver.load();
    if (!driver)
        return;
    // Waits for the driver to work off its queue, retiring as it goes.
    auto waitIdle = [&] {
        StartDriver(driver, kStartAll);
        if (driver->IsBusy() > 0) {
            int last = -1;
            for (int n; (n = driver->IsBusy()) > 0;) {
                if (n != last) {
                    last = n;
                    RetireCommands(n, false);
                }
                if (CheckStopBreak(1, IdleEventOf(driver)) == 1) {
                    StartDriver(driver, kStartAll);
                    last = -1;
                }
            }
        } else {
            RetireCommands(0, false);
        }
    };

    if (m_host && !wait && m_host->IsBreakpoint(entry->m_line, entry->m_file)) {
        waitIdle();
        m_sequenceCounter = 0;
        driver->WaitStarted(kStartAll);
        driver->SetMotionMode(m_continuousPath.load());
        CheckStopBreak(0);
    }
    if (entry->m_sequence < 1) {
        QueueRecord(*entry);
    } else {
        const int32_t function = entry->m_function;
        if (function == 0 || function == 1 || function == 2 || function == 3 || function == 33) {
            std::memcpy(m_position, entry->m_start, sizeof m_position);
            std::memcpy(entry->m_rawStart, entry->m_start, sizeof entry->m_rawStart);
            std::memcpy(entry->m_rawEnd, entry->m_end, sizeof entry->m_rawEnd);
            if (function == 2 || function == 3)
                CLatheTesterWorker::CircularMove(entry);
            else if (function == 33)
                CZelvoTesterWorker::ThreadMove(entry);
            else
                CZelvoTesterWorker::LinearMove(entry);
            const char* text = BlockTextOf(function);
            if (!repeat) {
                if (m_host)
                    m_host->ReportBlock(entry->m_line, entry->m_file, text);
            } else {
                ReportStep(text, true, 1);
            }
            m_lastRetired.m_line = entry->m_line;
            m_lastRetired.m_file = entry->m_file;
            QueueCommand(*entry);
            if (function == 2 || function == 3)
                driver->CircularMove(entry);
            else if (function == 33)
                driver->ThreadMove(entry);
            else
                driver->LinearMove(entry);
        } else if (function >= kQueuedMBase) {
            QueueCommand(*entry);
            CMD_PARAMS copy{};
            std::memcpy(&copy, entry, CMD_PARAMS::kDriverBytes);
            copy.m_function -= kQueuedMBase;
            driver->MFunction(&copy, 0);
        }
    }
    if (wait) {
        waitIdle();
        driver->WaitStarted(kStartAll);
        CheckStopBreak(0);
    }
}

// ---- storing into the queue ---------------------------------------------------------------------

void CZelvoWorker::WaitForQueueRoom()
{
    // Entries not yet retired are never overwritten: wait until the driver finishes some.
    while (m_queue.IsFull()) {
        CVirtualDriver* driver = m_activeDriver.load();
        const int n = driver ? driver->IsBusy() : 0;
        if (n <= 0) {
            RetireCommands(0, true);
            if (m_queue.IsFull())  // nothing could be retired: no room will ever come
                throw xexec(xexec::kDefaultCode, "Zelvo worker: the command queue is full", m_currentLine,
                            m_currentFile);
            break;
        }
        StartDriver(driver, kStartOne);
        RetireCommands(n, true);
        if (m_queue.IsFull() && CheckStopBreak(1, IdleEventOf(driver)) == 1)
            StartDriver(driver, kStartOne);
    }
}

void CZelvoWorker::QueueCommand(const CMD_PARAMS& command)
{
    WaitForQueueRoom();
    const bool wasEmpty = m_queue.IsEmpty();
    CMD_PARAMS stored{};
    std::memcpy(&stored, &command, CMD_PARAMS::kDriverBytes);
    stored.m_sequence = m_sequenceCounter + 1;
    if (!m_queue.QueueRecord(stored))
        return;
    ++m_sequenceCounter;
    if (wasEmpty)
        SetCurrentMotion(stored);
}

void CZelvoWorker::QueueMarker(const SourceRef* source, int32_t kind, int32_t argument)
{
    WaitForQueueRoom();
    const SourceRef place = source ? *source : SourceRef{0, 0};
    m_queue.QueueMarker(place, kind, argument);
}

void CZelvoWorker::QueueRecord(const CMD_PARAMS& record)
{
    WaitForQueueRoom();
    m_queue.QueueRecord(record);
}

// ---- stop requests (any thread) -----------------------------------------------------------------

int CZelvoWorker::Stop()
{
    CZelvoTesterWorker::Stop();
    m_stopEvent.Set();
    {
        std::lock_guard<std::mutex> lock(m_startLock);
        m_stopFlag.store(1);
    }
    CVirtualDriver* driver = m_activeDriver.load();
    if (driver)
        driver->Stop();
    TakeStoppedMachine(driver);
    if (CVirtualPanel* panel = m_panel.load())
        panel->OnProgramEnd();
    m_activeDriver.store(m_boundDriver.load());
    m_checkRun.store(0);
    return 0;
}

int CZelvoWorker::CentralStop()
{
    CZelvoTesterWorker::CentralStop();
    m_stopEvent.Set();
    {
        std::lock_guard<std::mutex> lock(m_startLock);
        m_stopFlag.store(1);
    }
    CVirtualDriver* driver = m_activeDriver.load();
    if (driver)
        driver->CentralStop();
    TakeStoppedMachine(driver);
    if (CVirtualPanel* panel = m_panel.load())
        panel->OnProgramEnd();
    m_activeDriver.store(m_boundDriver.load());
    m_checkRun.store(0);
    return 0;
}

int CZelvoWorker::Break()
{
    CZelvoTesterWorker::Break();
    m_breakEvent.Set();
    m_breakFlag.store(1);
    return 0;
}

void CZelvoWorker::EndProgram(const SourceRef* source)
{
    const bool aborted = source && source->m_line == 0 && source->m_file == kFileIndexEnd;
    if (!aborted)
        WaitDriverQueue(true);
    CVirtualDriver* driver = m_activeDriver.load();
    // An aborted program was stopped (a stop, an error, a break ended by the operator): the moves
    // it had queued are gone, wherever the last report of the run left the current target.
    if (aborted)
        TakeStoppedMachine(driver);
    if (driver)
        driver->EndProgram();
    CZelvoTesterWorker::EndProgram(source);
    if (source)
        m_reportedFile.store(source->m_file);
    m_info.Reset();
    if (m_host)
        m_host->ReportState(m_currentLine, -1, m_info.MText(30), 1, 0, m_parameters, kParameterCount);
    m_checkRun.store(0);
    m_activeDriver.store(m_boundDriver.load());
    if (CVirtualPanel* panel = m_panel.load())
        panel->OnProgramEnd();
}
