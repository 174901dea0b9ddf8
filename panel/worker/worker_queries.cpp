// What the panel views, the calculator and the tool chain ask the worker while a run may be going
// on: position in program coordinates, spindle, overrides, modal state, breaks, time-out, work
// mode, system parameters, tool tips and the panel's messages. Queries run on the caller's thread.
#include <cstring>

#include "include/CVirtualScriptApp.h"
#include "panel/worker/zelvo_worker.h"

// Builds the position in stages: the current motion as a base, the driver's own position over it
// when one is bound, then both offsets taken off. Without a driver, m_tool keeps what the caller
// had in it.
CMD_PARAMS* CZelvoWorker::GetPos(CMD_PARAMS* out)
{
    if (!out)
        return out;
    CMD_PARAMS motion{};
    double tool[4], work[4];
    {
        // Motion and offsets are copied under one lock so that they belong together; the lock is
        // released before the driver is called.
        std::lock_guard<std::mutex> lock(m_motionLock);
        motion = m_currentMotion;
        std::memcpy(tool, m_toolOffset, sizeof tool);
        std::memcpy(work, m_workOffset, sizeof work);
    }
    std::memcpy(out->m_end, motion.m_end, sizeof out->m_end);
    std::memcpy(out->m_rawEnd, out->m_end, sizeof out->m_rawEnd);
    out->Letter('F') = motion.Letter('F');
    out->m_feedMode = motion.m_feedMode;
    if (CVirtualDriver* driver = m_activeDriver.load()) {
        driver->GetPos(out, 0);
        if (driver->HasToolChanger() == 0)
            out->m_tool = m_activeToolNumber.load();
    }
    // AddOffset adds, so the copies are negated to subtract the offsets.
    for (int axis = 0; axis < 4; ++axis) {
        tool[axis] = -tool[axis];
        work[axis] = -work[axis];
    }
    out->AddOffset(tool);
    out->AddOffset(work);
    // The second negation restores the sign: a work offset of 10 became -10 above and is stored
    // here as 10.
    for (int axis = 0; axis < 4; ++axis)
        out->m_rawAux[axis] = -work[axis];
    out->m_line = m_reportedLine.load();
    out->m_file = m_reportedFile.load();
    out->m_number = m_retiredCount;
    return out;
}

double CZelvoWorker::GetTurnSpeed()
{
    CVirtualDriver* driver = m_activeDriver.load();
    return driver ? driver->GetTurnSpeed() : 0.0;
}

// Takes m_motionLock, which is not recursive, so the caller must not hold it. The number is also
// kept in an atomic, which lets GetPos read it without the lock.
void CZelvoWorker::SetActiveTool(const SIMPLE_TOOL_TYPE& tool)
{
    std::lock_guard<std::mutex> lock(m_motionLock);
    if (&tool != &m_activeTool)
        m_activeTool = tool;
    m_activeToolNumber.store(tool.Number);
}

// Besides answering, this may change the active tool: with a tool changer, the driver's number
// wins. If tool 3 is stored and the driver reports 5, the data of tool 5 are queried, made active
// and returned.
void CZelvoWorker::GetMachineState(SIMPLE_TOOL_TYPE* out)
{
    if (!out)
        return;
    {
        // The scope must end before SetActiveTool below, which takes the same lock.
        std::lock_guard<std::mutex> lock(m_motionLock);
        *out = m_activeTool;
    }
    CVirtualDriver* driver = m_activeDriver.load();
    if (!driver || driver->HasToolChanger() == 0)
        return;
    const int inSpindle = driver->GetTool();
    if (inSpindle == out->Number)
        return;
    SIMPLE_TOOL_TYPE tool = *out;
    tool.Number = inSpindle;
    QueryTool(&tool);
    // Set again so that the number stays the driver's, whatever QueryTool wrote into the record.
    tool.Number = inSpindle;
    SetActiveTool(tool);
    *out = tool;
}

void CZelvoWorker::SetMachineState(const SIMPLE_TOOL_TYPE* tool)
{
    if (tool)
        SetActiveTool(*tool);
}

// Sends the driver only a factor that differs from the last one sent, so repeating a call sends
// nothing. Factors that arrive without a driver are kept by the base class but not marked as sent.
void CZelvoWorker::SetFactors(double feedFactor, double speedFactor)
{
    CZelvoTesterWorker::SetFactors(feedFactor, speedFactor);
    CVirtualDriver* driver = m_activeDriver.load();
    if (!driver)
        return;
    if (feedFactor != m_sentFeedFactor) {
        m_sentFeedFactor = feedFactor;
        driver->SetFeedOverride(feedFactor);
    }
    if (speedFactor != m_sentSpeedFactor) {
        m_sentSpeedFactor = speedFactor;
        driver->SetSpeedOverride(speedFactor);
    }
}

// Answers from the driver, not from the stored factor, so without a driver it is 1.0 even after
// SetFactors set another value.
double CZelvoWorker::GetFactor1()
{
    CVirtualDriver* driver = m_activeDriver.load();
    return driver ? driver->GetFeedOverride() : 1.0;
}

double CZelvoWorker::GetFactor2()
{
    CVirtualDriver* driver = m_activeDriver.load();
    return driver ? driver->GetSpeedOverride() : 1.0;
}

void CZelvoWorker::GetModalState(int* absolute, int* constantSpeed, int* radiusMode, int* continuousPath)
{
    if (absolute)
        *absolute = m_absolute.load();
    if (constantSpeed)
        *constantSpeed = m_constantCuttingSpeed.load();
    if (radiusMode)
        *radiusMode = m_radiusProgramming;
    if (continuousPath)
        *continuousPath = m_continuousPath.load();
}

// Without a driver only the first element is cleared; the rest of the array stays as it was.
int* CZelvoWorker::GetBreaks(int* out, int count)
{
    if (CVirtualDriver* driver = m_activeDriver.load())
        return driver->GetBreaks(out, count, 0, 0);
    if (out && count > 0)
        *out = 0;
    return out;
}

int CZelvoWorker::GetTimeout()
{
    CVirtualDriver* driver = m_activeDriver.load();
    return driver ? driver->GetTimeout() : 0;
}

int CZelvoWorker::IsBusy()
{
    CVirtualDriver* driver = m_activeDriver.load();
    return driver ? driver->IsBusy() : 0;
}

int CZelvoWorker::SetWorkMode(int mode)
{
    // Compares with the old mode, so it must run before m_workMode is overwritten. The flag is 1
    // only for a change from continuous to block mode.
    m_switchToBlock.store(mode == kModeBlock && m_workMode == kModeContinuous ? 1 : 0);
    CVirtualDriver* driver = m_activeDriver.load();
    // A driver that answers 0 refuses the mode, and m_workMode keeps its old value.
    if (driver && driver->SetWorkMode(mode) == 0)
        return 0;
    m_workMode = mode;
    return 1;
}

// P100 points at the element for parameter 100, so index 17 is parameter 117. A block of fewer
// than 43 values is left untouched, as is any block when no driver is bound.
void CZelvoWorker::GetSystemParametersFromDriver(double* P100, int count)
{
    CVirtualDriver* driver = m_activeDriver.load();
    if (!driver)
        return;
    CMD_PARAMS record{};
    record.Init();
    driver->GetPos(&record, 1);
    double tool[4];
    ToolOffset(tool);
    for (double& value : tool)
        value = -value;
    record.AddOffset(tool);
    if (!P100 || count <= 42)
        return;
    // Marks every slot as having no value first; run later, this would wipe the values filled in
    // below.
    for (int i = 0; i < count; ++i)
        P100[i] = INVALID_VALUE;
    P100[17] = record.m_start[0];
    P100[18] = record.m_start[1];
    P100[19] = record.m_start[2];
    P100[23] = record.m_start[3];
    P100[12] = record.Letter('S');
    GetLatheParameters(P100, count);
}

const char* CZelvoWorker::GetToolTip(const OPCODE* record)
{
    return record ? InstructionToolTip(*record) : nullptr;
}

int CZelvoWorker::LoadProgramInfo(const char* libraryPath, const char* extension)
{
    return ScanProgramInfo(libraryPath ? libraryPath : "", extension ? extension : "", m_host);
}

// The pointer is loaded once, so the null check and the call use the same panel. Returns 0 when
// there is none.
int CZelvoWorker::MessageToPanel(int post, unsigned message, uintptr_t wParam, intptr_t lParam)
{
    CVirtualPanel* panel = m_panel.load();
    return panel ? panel->SendPanelMessage(post, message, wParam, lParam) : 0;
}

void CZelvoWorker::LoadSolid()
{
    if (CVirtualDriver* driver = m_activeDriver.load())
        driver->LoadSolid();
}

void CZelvoWorker::SaveSolid()
{
    if (CVirtualDriver* driver = m_activeDriver.load())
        driver->SaveSolid();
}

// Writes mode and feed under the lock GetPos copies with, so a query never sees one without the
// other.
void CZelvoWorker::SetHandFeed(double feed)
{
    std::lock_guard<std::mutex> lock(m_motionLock);
    m_currentMotion.m_feedMode = 1;
    m_currentMotion.Letter('F') = static_cast<float>(feed);
}
