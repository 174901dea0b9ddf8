// The run operations the calculator calls for every block: the run start, moves, G and M functions,
// tool change, dwell, spindle, parameters, traced instructions and messages. Each lets the tester
// part keep its state and trace, then drives the machine through the active driver.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "include/CVirtualScriptApp.h"
#include "include/xexec.h"
#include "panel/worker/worker_messages.h"
#include "panel/worker/zelvo_worker.h"

namespace {

constexpr int kRunUpFarRpm = 1000;  // above this difference the run-up gets the long allowance
constexpr int kRunUpNearRpm = 20;   // up to this difference there is no allowance
constexpr int kRunUpFarExtraMs = 4000;
constexpr int kRunUpNearExtraMs = 3000;
constexpr int kCheckRunMode = 20;
constexpr int kProgramStop = 0;  // M00

// Run parameters written at the run start, by index into P0..
constexpr int kP117 = 117, kP118 = 118, kP119 = 119, kP123 = 123, kP125 = 125;

// Instruction kinds that concern the call chain.
constexpr int kKindLibraryG = 5, kKindCall = 6, kKindReturn = 7;

// Exact comparison without tolerance: the smallest change of F counts as a new feed, and a NaN on
// either side does too, since NaN never equals itself.
bool SameFeed(float a, float b)
{
    return a == b;
}

}  // namespace

// ---- helpers ----------------------------------------------------------------------------------

bool CZelvoWorker::IsNegligibleMove(const double current[4], const double target[4], const double lsb[4])
{
    for (int axis = 0; axis < 4; ++axis) {
        // An axis that is not given in either position counts as not moving, so it cannot turn a
        // block into a real move.
        const double distance =
            IsGiven(current[axis]) && IsGiven(target[axis]) ? std::fabs(target[axis] - current[axis]) : 0.0;
        // Written as a negated "less than" so that a NaN distance or step size counts as a move
        // rather than being skipped. With a step of 0.001, a distance of 0.0004 is negligible and
        // 0.001 is not; a step of 0 makes no move negligible.
        if (!(distance < lsb[axis]))
            return false;
    }
    return true;
}

void CZelvoWorker::CheckReference(int32_t line, int32_t file)
{
    // Without a driver, or with one that needs no reference, the check passes silently. Otherwise
    // the run is marked fatal and stopped before the error is reported.
    CVirtualDriver* driver = m_activeDriver.load();
    if (!driver || driver->NeedsReference() == 0 || driver->IsAxisReferenced(-1) != 0)
        return;
    SetFatal(true);
    Stop();
    ReportTesterError(line, file, worker_messages::kMissingReference);
}

// A stop returns the active driver to the bound one, which a check run on a worker without a driver
// does not have: a move the calculator still sends then ends the stopped run instead of reaching
// a driver that is not there.
CVirtualDriver* CZelvoWorker::RunDriver()
{
    if (CVirtualDriver* driver = m_activeDriver.load())
        return driver;
    // The order of the two exceptions matters: after a stop the missing driver is an ordinary end
    // of the run (xbreak), and only without a stop is it the error kNoDriver.
    if (m_stopFlag.load() != 0)
        throw xbreak(0, 0);
    throw xexec(worker_messages::kNoDriver, worker_messages::Text(worker_messages::kNoDriver), -1, -1);
}

// A feed per revolution and a thread run on spindle time: with the spindle standing the driver
// would wait for it for ever, so the block is refused instead.
void CZelvoWorker::CheckSpindleTurns(const CMD_PARAMS* command)
{
    CVirtualDriver* driver = m_activeDriver.load();
    if (!driver || driver->GetTurnSpeed() != 0.0)
        return;
    SetFatal(true);
    ReportTesterError(command->m_line, command->m_file, worker_messages::kSpindleStands);
}

// Library G functions and calls each push one level, and a return takes one away; other kinds
// leave the chain alone. TraceInstruction calls this directly in step mode or at a breakpoint, and
// queues a marker with the negated kind in other runs.
void CZelvoWorker::ApplyInstructionInfo(int kind, int argument)
{
    if (kind == kKindLibraryG)
        m_info.PushCall('G', argument);
    else if (kind == kKindCall)
        m_info.PushCall('L', argument);
    else if (kind == kKindReturn)
        m_info.PopCall();
}

int32_t CZelvoWorker::NextCommandNumber()
{
    m_commandCount = m_commandCount + 1;
    return m_commandCount;
}

// The caller's command stays in program coordinates; only the copy for the driver gets the tool
// offset. Each call uses up a command number, so it must be called once per command that really
// goes to the driver.
CMD_PARAMS CZelvoWorker::BuildDriverMove(const CMD_PARAMS& command)
{
    CMD_PARAMS out{};
    // Only the leading kDriverBytes are copied; whatever lies behind them in the copy stays zero
    // from the initialisation.
    std::memcpy(&out, &command, CMD_PARAMS::kDriverBytes);
    double offset[4];
    ToolOffset(offset);
    out.AddOffset(offset);
    out.m_number = NextCommandNumber();
    return out;
}

void CZelvoWorker::SetIndicator(int kind, int value)
{
    if (CVirtualPanel* panel = m_panel.load())
        panel->SetIndicator(kind, value);
}

void CZelvoWorker::TakeRetiredSource(int32_t line, int32_t file)
{
    m_lastRetired.m_line = line;
    m_lastRetired.m_file = file;
}

// A null source keeps the place recorded before, so a block without a source does not erase it.
void CZelvoWorker::TakeRetiredSource(const SourceRef* source)
{
    if (source)
        TakeRetiredSource(source->m_line, source->m_file);
}

// ---- run start --------------------------------------------------------------------------------

int CZelvoWorker::BeginProgram(double* P, int count, const char* program, int mode)
{
    const bool checkRun = mode == kCheckRunMode;
    m_checkRun.store(checkRun ? 1 : 0);
    CVirtualDriver* bound = m_boundDriver.load();
    // A check run uses the built-in test driver when there is no bound driver or the bound one
    // cannot run CNC. Other modes take only the bound driver, and its absence ends the start with
    // kNoDriver.
    CVirtualDriver* driver = checkRun && (!bound || bound->CanRunCNC() == 0) ? &m_testDriver : bound;
    if (!driver) {
        const char* text = worker_messages::Text(worker_messages::kNoDriver);
        throw xexec(worker_messages::kNoDriver, text, -1, -1);
    }
    // This may throw, so it comes before the driver is made active: a refused start leaves
    // m_activeDriver as it was, though m_checkRun is already set.
    RefuseBadSettings();
    m_activeDriver.store(driver);

    ReadWorkerSettings("Lathe");
    CZelvoTesterWorker::BeginProgram(P, count, program, mode);
    {
        // The tester may have refilled the active tool from the tools table.
        std::lock_guard<std::mutex> lock(m_motionLock);
        m_activeToolNumber.store(m_activeTool.Number);
    }
    m_radiusProgramming = 0;
    if (P && count > kP125)
        P[kP125] = 1.0;

    // P[125] is written above because Init receives P. The flags stored below match the state
    // asked of the driver here: normal feed, no constant cutting speed.
    driver->Init(P, count, mode, program);
    driver->NormalFeed();
    m_constantCuttingSpeed.store(0);
    m_absolute.store(1);
    m_info.Reset();
    m_info.m_blockTextsOn = driver->ShowFunctionInfo();

    m_breakEvent.Reset();
    m_stopEvent.Reset();
    m_breakFlag.store(0);
    m_stopFlag.store(0);
    m_queue.Reset();
    m_sequenceCounter = 0;
    m_switchToBlock.store(0);
    m_programStopBlock = {0, 0};
    if (CVirtualPanel* panel = m_panel.load())
        panel->OnProgramStart(program ? program : "");

    // The start position in program coordinates.
    CMD_PARAMS start{};
    start.Init();
    driver->GetPos(&start, 1);
    double offset[4];
    ToolOffset(offset);
    // The driver's position includes the tool offset that BuildDriverMove adds to moves, so it is
    // taken off again here. With the driver at X 52 and a tool offset of 12, the program starts at
    // X 40.
    for (double& value : offset)
        value = -value;
    start.AddOffset(offset);
    const double none[4] = {};
    SetWorkOffset(none);
    std::memcpy(m_position, start.m_start, sizeof m_position);
    SetCurrentTarget(start.m_start);
    // The offset is cleared only after the start position was converted with it; clearing it
    // earlier would leave the old offset inside the start position.
    if (driver->NeedsToolOffset() == 0)
        SetToolOffset(none);

    // A run starts without continuous path, with the driver's look-ahead, whether the caller
    // passes parameters or not.
    m_continuousPath.store(0);
    m_lookAhead = driver->GetLookAhead();
    // The one bound covers all indexes written below, as 123 is the highest, and it also makes
    // count - 100 at least 24 for GetLatheParameters.
    if (P && count > kP123) {
        m_lastRetired = CurrentMotion();
        m_lastRetired.m_line = 0;
        m_lastRetired.m_file = 0;
        P[kP117] = start.m_start[0];
        P[kP118] = start.m_start[1];
        P[kP119] = start.m_start[2];
        P[kP123] = start.m_start[3];
        const int copied = count < kParameterCount ? count : kParameterCount;
        // The copy is limited to the size of m_parameters and is taken after the start position
        // was written to P, so it holds that position. It precedes GetLatheParameters, so what
        // that call writes to P is not in it.
        std::memcpy(m_parameters, P, sizeof(double) * static_cast<size_t>(copied));
        GetLatheParameters(P + 100, count - 100);
    }
    // A negative look-ahead means its magnitude plus continuous path as the default: -50 becomes
    // 50 with m_continuousPathDefault 1. INT32_MIN has no positive counterpart in 32 bits, hence
    // the separate case.
    if (m_lookAhead < 0) {
        m_lookAhead = m_lookAhead == INT32_MIN ? INT32_MAX : -m_lookAhead;
        m_continuousPathDefault = 1;
        const SourceRef origin{0, 0};
        // This takes effect only because m_continuousPath was set to 0 above; SetG09Mode returns
        // at once when the mode is already the wanted one.
        SetG09Mode(&origin, 1);
    } else {
        m_continuousPathDefault = 0;
    }
    // Needs the look-ahead after its sign was removed, so it must stay below that block.
    if (!m_queue.ResizeForLookAhead(m_lookAhead)) {
        const char* text = worker_messages::Text(worker_messages::kNoQueue);
        throw xexec(worker_messages::kNoQueue, text, -1, -1);
    }
    // Reset at the end, so the first command of the program gets number 1 from NextCommandNumber
    // whatever the start itself did.
    m_commandCount = 0;
    m_retiredCount = 0;
    m_reportedLine.store(0);
    m_reportedFile.store(0);
    return 0;
}

// ---- moves ------------------------------------------------------------------------------------

int CZelvoWorker::LinearMove(CMD_PARAMS* command)
{
    const int32_t line = command->m_line, file = command->m_file;
    CheckReference(line, file);
    // A negligible move returns 1 before anything is traced, numbered or queued, and before
    // RunDriver could throw.
    if (IsNegligibleMove(m_position, command->m_end, m_lsb))
        return 1;
    CVirtualDriver* driver = RunDriver();
    const bool arc = command->m_function == 2 || command->m_function == 3;
    auto title = [&] { return arc ? m_info.ArcText(command->m_function) : m_info.LineText(command->m_function); };
    // The queue keeps running if the feed is unchanged, continuous path is off, there is no
    // look-ahead, or continuous path is the default. With look-ahead 50, default 0 and G9
    // programmed, F200 after F100 takes the other branch, while F100 after F100 only throttles.
    if (SameFeed(command->Letter('F'), CurrentMotion().Letter('F')) || GetG09Mode() == 0 || m_lookAhead == 0 ||
        m_continuousPathDefault == 1) {
        ThrottleQueue(command);
    } else {
        // A new feed while continuous path is on: the driver starts a new path.
        WaitDriverQueue(false);
        driver->SetMotionMode(0);
        driver->SetMotionMode(1);
        m_sequenceCounter = 0;
        TakeRetiredSource(line, file);
        if (m_host)
            m_host->ReportBlock(line, file, title());
    }
    // The call names the tester class on purpose. A plain CircularMove call would reach this
    // class's override, which forwards to LinearMove, and the two would call each other without
    // end.
    if (arc)
        CLatheTesterWorker::CircularMove(command);
    else
        CZelvoTesterWorker::LinearMove(command);
    ReportStep(title(), true, 0);
    CheckFeed(command);
    // Only feed mode 0 with a given F depends on a turning spindle; other moves may run while it
    // stands.
    if (command->m_feedMode == 0 && IsGiven(command->Letter('F')))
        CheckSpindleTurns(command);
    TakeRetiredSource(line, file);
    CMD_PARAMS out = BuildDriverMove(*command);
    // Queued before the driver gets the command, so its number is already recorded when the driver
    // starts on it.
    QueueCommand(out);
    return arc ? driver->CircularMove(&out) : driver->LinearMove(&out);
}

int CZelvoWorker::CircularMove(CMD_PARAMS* command)
{
    // LinearMove recognises an arc by m_function 2 or 3, so the command must carry one of these;
    // with another value it would run as a straight line.
    return LinearMove(command);
}

int CZelvoWorker::ThreadMove(CMD_PARAMS* command)
{
    const int32_t line = command->m_line, file = command->m_file;
    CheckReference(line, file);
    if (IsNegligibleMove(m_position, command->m_end, m_lsb))
        return 1;
    CVirtualDriver* driver = RunDriver();
    // Unlike LinearMove, a thread waits for the queue instead of throttling it, and further down
    // it checks the spindle whatever the feed mode is.
    WaitDriverQueue(true);
    CZelvoTesterWorker::ThreadMove(command);
    ReportStep(m_info.LineText(33), true, 0);
    CheckFeed(command);
    CheckSpindleTurns(command);
    CMD_PARAMS out = BuildDriverMove(*command);
    QueueCommand(out);
    const int answer = driver->ThreadMove(&out);
    m_threadInProgress = 1;
    TakeRetiredSource(line, file);
    return answer;
}

// ---- M and G functions ------------------------------------------------------------------------

void CZelvoWorker::MFunction(CMD_PARAMS* command, int immediate)
{
    CVirtualDriver* driver = m_activeDriver.load();
    // An immediate function goes straight to the driver: no waiting, trace, report or number.
    // Without a driver it is dropped.
    if (immediate == 1) {
        if (driver)
            driver->MFunction(command, 1);
        return;
    }
    if (!driver) {
        CZelvoTesterWorker::MFunction(command, 0);
        return;
    }
    const int32_t m = command->m_function;
    // Only M10 and above may run along with queued moves, and only if the driver queues them. M12
    // can take this path; M8 always waits for the queue in the branch below.
    if (driver->QueuesMFunctions() != 0 && m >= 10) {
        ThrottleQueue(command);
        CZelvoTesterWorker::MFunction(command, 0);
        ReportStep(m_info.MText(m), true, 0);
        CMD_PARAMS out{};
        std::memcpy(&out, command, CMD_PARAMS::kDriverBytes);
        out.m_number = NextCommandNumber();
        // The queue entry carries the number raised by kQueuedMBase, while the driver must get the
        // plain one, so it is put back before the call.
        out.m_function = m + kQueuedMBase;
        QueueCommand(out);
        out.m_function = m;
        driver->MFunction(&out, 0);
    } else {
        WaitDriverQueue(true);
        CZelvoTesterWorker::MFunction(command, 0);
        const bool programStop = m == kProgramStop;
        if (!programStop)
            ReportStep(m_info.MText(m), false, 0);
        CMD_PARAMS out{};
        std::memcpy(&out, command, CMD_PARAMS::kDriverBytes);
        out.m_number = NextCommandNumber();
        driver->MFunction(&out, 0);
        // With a panel, all functions except M7, M8 and M9 are queued and waited for. The coolant
        // functions only switch their indicators, and M9 clears both of them.
        if (m_panel.load() != nullptr && m != 7 && m != 8 && m != 9) {
            out.m_function = m + kQueuedMBase;
            QueueCommand(out);
            // The machine finishes M00 before the run stops there, a break answered on the way.
            // The stop is the block's one report: another one would stop a run in block mode (or
            // at a breakpoint) there again.
            WaitDriverQueue(true, !programStop);
        } else {
            // Not queued, but the driver numbered it: the next command's number follows it.
            ++m_sequenceCounter;
            if (m == 7)
                SetIndicator(kIndicatorCoolantM7, 1);
            else if (m == 8)
                SetIndicator(kIndicatorCoolantM8, 1);
            else if (m == 9) {
                SetIndicator(kIndicatorCoolantM7, 0);
                SetIndicator(kIndicatorCoolantM8, 0);
            }
        }
        if (programStop) {
            ProgrammedStop(m_info.MText(m));
            // Remembered once the stop is over; Spindle compares its own block with it to leave
            // out a second report.
            m_programStopBlock = {command->m_line, command->m_file};
        }
    }
    TakeRetiredSource(command->m_line, command->m_file);
}

void CZelvoWorker::ProgrammedStop(const char* text)
{
    ReportStep(text, false, 0);
}

void CZelvoWorker::GFunction(CMD_PARAMS* command)
{
    const int32_t g = command->m_function;
    // Tool-radius compensation belongs to the calculator.
    if (g == 40 || g == 41 || g == 42)
        return;
    CVirtualDriver* driver = m_activeDriver.load();
    if (!driver)
        return;
    WaitDriverQueue(true);
    TakeRetiredSource(command->m_line, command->m_file);
    CLatheTesterWorker::GFunction(command);
    const SourceRef place{command->m_line, command->m_file};
    // Shared by G90, G94 and G97, so switching to absolute coordinates also ends constant cutting
    // speed, while G91 leaves it as it is.
    auto normalFeed = [&] {
        m_constantCuttingSpeed.store(0);
        driver->NormalFeed();
        SetIndicator(kIndicatorConstantSpeed, 0);
    };
    switch (g) {
    case 8:
        // SetG09Mode does nothing when the mode is already set, but the corner parameters still go
        // to the driver, so a repeated G8 or G9 can change them alone.
        SetG09Mode(&place, 0);
        driver->SetCornerParams(0.0, 0.0, command->Letter('C'));
        break;
    case 9:
        SetG09Mode(&place, 1);
        driver->SetCornerParams(command->Letter('A'), command->Letter('B'), command->Letter('C'));
        break;
    case 53: {
        ReportStep(m_info.GText(g), false, 0);
        const double none[4] = {};
        SetWorkOffset(none);
        break;
    }
    case 54:
    case 55:
    case 56:
    case 57:
        ReportStep(m_info.GText(g), false, 0);
        // The offset arrives with the command itself, which is why the four functions share one
        // branch.
        SetWorkOffset(command->m_rawAux);
        break;
    case 90:
        ReportStep(m_info.GText(g), false, 0);
        m_absolute.store(1);
        normalFeed();
        break;
    case 91:
        ReportStep(m_info.GText(g), false, 0);
        m_absolute.store(0);
        break;
    case 92:
        // SetPosition makes its own report, so unlike its neighbours this case has none.
        SetPosition(command);
        break;
    case 94:
    case 97:
        ReportStep(m_info.GText(g), false, 0);
        normalFeed();
        break;
    case 95:
        ReportStep(m_info.GText(g), false, 0);
        // Leaves the constant cutting speed flag and its indicator unchanged, in contrast to G94
        // and G97.
        driver->FeedPerRevolution();
        break;
    case 96:
        ReportStep(m_info.GText(g), false, 0);
        driver->ConstantCuttingSpeed();
        m_constantCuttingSpeed.store(1);
        SetIndicator(kIndicatorConstantSpeed, 1);
        break;
    default:
        break;
    }
}

void CZelvoWorker::G98Move(CMD_PARAMS* command)
{
    WaitDriverQueue(true);
    m_constantCuttingSpeed.store(0);
    CZelvoTesterWorker::G98Move(command);
    ReportStep(m_info.GText(98), false, 0);
    SetIndicator(kIndicatorConstantSpeed, 0);
}

void CZelvoWorker::SetPosition(CMD_PARAMS* command)
{
    WaitDriverQueue(true);
    CZelvoTesterWorker::SetPosition(command);
    ReportStep(m_info.GText(92), false, 0);
    // The tester has taken the program coordinates above; the driver's copy gets both the tool and
    // the work offset. For X 10 with a tool offset of 12 and a work offset of 5, the driver is
    // told 27.
    CMD_PARAMS out{};
    std::memcpy(&out, command, CMD_PARAMS::kDriverBytes);
    double tool[4], work[4];
    ToolOffset(tool);
    WorkOffset(work);
    out.AddOffset(tool);
    out.AddOffset(work);
    out.m_number = NextCommandNumber();
    if (CVirtualDriver* driver = m_activeDriver.load())
        driver->SetPosition(&out);
    m_constantCuttingSpeed.store(0);
    SetIndicator(kIndicatorConstantSpeed, 0);
    SetCurrentTarget(out.m_end);
    m_lastRetired = CurrentMotion();
    TakeRetiredSource(command->m_line, command->m_file);
}

// ---- tool, dwell, spindle, time-out ---------------------------------------------------------------

void CZelvoWorker::ToolChange(const SourceRef* source, const SIMPLE_TOOL_TYPE* tool)
{
    CVirtualDriver* driver = m_activeDriver.load();
    WaitDriverQueue(false);
    TakeSource(source);
    // Read before the spindle is stopped, since it is the speed restored at the end when there is
    // no tool changer.
    const double speed = GetTurnSpeed();
    if (m_host)
        m_host->ReportBlock(m_currentLine, m_currentFile, m_info.MText(6));
    const bool toolChanger = driver && driver->HasToolChanger() != 0;
    // Without a changer the spindle must stand during the change, and SetSpindleSpeedAndWait ends
    // constant cutting speed by itself. With a changer that speed is not touched, so constant
    // cutting speed is ended explicitly.
    if (!toolChanger) {
        SetSpindleSpeedAndWait(0.0);
    } else if (m_constantCuttingSpeed.load() != 0) {
        driver->NormalFeed();
        m_constantCuttingSpeed.store(0);
        SetIndicator(kIndicatorConstantSpeed, 0);
    }
    SetIndicator(kIndicatorToolChange, 1);
    ProgrammedToolChange(source, tool);

    if (tool) {
        // The active tool takes the new tool's number, kind, radius, geometry, name and change
        // block; geometry that the table does not give stays.
        SIMPLE_TOOL_TYPE active;
        {
            std::lock_guard<std::mutex> lock(m_motionLock);
            active = m_activeTool;
        }
        active.Number = tool->Number;
        active.Kind = tool->Kind;
        // Walks eight doubles starting at PrimX, so those fields of SIMPLE_TOOL_TYPE must stay
        // together and in order. If only PrimX is given, the other seven keep their old values.
        const double* from = &tool->PrimX;
        double* to = &active.PrimX;
        for (int i = 0; i < 8; ++i) {
            if (IsGiven(from[i]))
                to[i] = from[i];
        }
        if (IsGiven(tool->R))
            active.R = tool->R;
        if (IsGiven(tool->RAux))
            active.RAux = tool->RAux;
        std::memcpy(active.Name, tool->Name, sizeof active.Name);
        active.Name[SIMPLE_TOOL_TYPE::kNameChars - 1] = 0;
        std::memcpy(active.ChangeBlock, tool->ChangeBlock, sizeof active.ChangeBlock);
        SetActiveTool(active);
    }
    const double none[4] = {};
    const double primary[4] = {m_activeTool.PrimX, m_activeTool.PrimY, m_activeTool.PrimZ, m_activeTool.PrimC};
    // Uses the active tool as updated above; if no tool was passed, that is still the previous
    // one. A driver that needs no tool offset gets zeros.
    SetToolOffset(driver && driver->NeedsToolOffset() != 0 ? primary : none);

    DrainOrAbort(false);
    SetIndicator(kIndicatorToolChange, 0);
    if (!toolChanger)
        SetSpindleSpeedAndWait(speed);
    if (TraceOpen()) {
        TraceBegin(m_currentLine, m_currentFile);
        TraceAppend("M06 T");
        TraceAppendInt(m_activeTool.Number);
        TraceAppend(" D ");
        // The trace gives the diameter: a radius of 0.8 is written as D 1.6.
        TraceAppendNumber(2.0 * m_activeTool.R);
        TraceEnd();
    }
    // A tool change puts continuous path back to the run's default, so a G9 or G8 programmed
    // before it no longer holds.
    m_continuousPath.store(m_continuousPathDefault);
    if (driver)
        driver->SetMotionMode(m_continuousPathDefault);
    m_sequenceCounter = 0;
    TakeRetiredSource(source);
}

void CZelvoWorker::Dwell(const SourceRef* source, int ms)
{
    WaitDriverQueue(false);
    CZelvoTesterWorker::Dwell(source, ms);
    ReportStep(m_info.GText(4), false, 0);
    if (CVirtualDriver* driver = m_activeDriver.load()) {
        // The driver counts the time, and the loop polls it so that a stop or break is noticed
        // during a long dwell.
        driver->SetTimeout(ms);
        while (driver->GetTimeout() > 0)
            CheckStopBreak(1);
    }
    Renumber();
    TakeRetiredSource(source);
}

void CZelvoWorker::Spindle(const SourceRef* source, double requestedRpm)
{
    // A speed that is no number stops the spindle, as its title M05 says: the limit below would
    // otherwise turn it into full speed.
    const double rpm = std::isnan(requestedRpm) ? 0.0 : requestedRpm;
    WaitDriverQueue(true);
    CheckReference(source ? source->m_line : 0, source ? source->m_file : 0);
    CZelvoTesterWorker::Spindle(source, rpm);
    // The spindle start that follows M00 in its block comes after the stop the operator has just
    // ended: reported, it would stop a run in block mode (or at a breakpoint) at that block again.
    const SourceRef stopBlock = std::exchange(m_programStopBlock, SourceRef{0, 0});
    // The exchange has cleared the remembered block, so only the first spindle call after M00 can
    // match it. The test for a line above 0 keeps a source without a line from matching the
    // cleared value.
    const bool afterProgramStop =
        source && source->m_line > 0 && source->m_line == stopBlock.m_line && source->m_file == stopBlock.m_file;
    // The title follows the sign of the requested speed, before the limit: positive is M03,
    // negative M04, zero M05.
    if (!afterProgramStop)
        ReportStep(m_info.MText(rpm > 0 ? 3 : rpm < 0 ? 4 : 5), false, 0);
    // The limit applies to the magnitude and the direction is put back afterwards: -5000 with a
    // limit of 3000 becomes -3000.
    const double magnitude = std::fmin(std::fabs(rpm), m_smax);
    SetSpindleSpeedAndWait(rpm < 0 ? -magnitude : magnitude);
    DrainOrAbort(true);
    SetIndicator(kIndicatorConstantSpeed, 0);
    TakeRetiredSource(source);
}

void CZelvoWorker::SetSpindleSpeedAndWait(double rpm)
{
    CVirtualDriver* driver = m_activeDriver.load();
    if (!driver)
        return;
    // Must be read before the new speed is set, because the run-up allowance comes from the
    // difference between the two.
    const double old = driver->GetTurnSpeed();
    if (m_constantCuttingSpeed.load() != 0) {
        driver->NormalFeed();
        m_constantCuttingSpeed.store(0);
    }
    driver->SetSpindleSpeed(rpm);
    // The speed is sent even when it is unchanged; only the waiting is left out, and in a check
    // run there is none at all.
    if (rpm == old || m_checkRun.load() != 0)
        return;
    SetIndicator(kIndicatorSpindleRunUp, 1);
    uint64_t allowanceMs = 0;
    if (driver->GetTurnSpeed() != rpm && driver->SpindleRunUpFlag() == 0) {
        const double difference = std::fabs(rpm - old);
        // Capped before the conversion, because a double too large for the integer type would make
        // the cast undefined. From 0 to 3000 rpm the allowance is 3000 + 4000 = 7000 ms, from 500
        // to 1000 it is 500 + 3000 = 3500 ms, and for a difference of 10 it is 0.
        const auto whole = static_cast<uint64_t>(std::fmin(difference, 1.0e9));
        if (difference > kRunUpFarRpm)
            allowanceMs = whole + kRunUpFarExtraMs;
        else if (difference > kRunUpNearRpm)
            allowanceMs = whole + kRunUpNearExtraMs;
    }
    const uint64_t start = NowMs();
    // The speeds are compared exactly, so a driver that reports a slightly different value uses up
    // the whole allowance. Running out of time is no error: the run goes on. With an allowance of
    // 0 the loop makes one pass.
    while (driver->GetTurnSpeed() != rpm) {
        CheckStopBreak(1);
        if (NowMs() - start >= allowanceMs)
            break;
    }
    SetIndicator(kIndicatorSpindleRunUp, 0);
}

void CZelvoWorker::SetTimeout(const SourceRef* source, int ms)
{
    // Unlike Dwell, this only starts the time and does not wait for the queue or for the time to
    // pass.
    CZelvoTesterWorker::SetTimeout(source, ms);
    if (CVirtualDriver* driver = m_activeDriver.load())
        driver->SetTimeout(ms);
}

void CZelvoWorker::SetG09Mode(const SourceRef* source, int on)
{
    // Any nonzero value becomes 1, so that the comparison with the stored mode works. Repeating
    // the current mode returns before the wait and does not interrupt the moves.
    const int flag = on != 0 ? 1 : 0;
    if (flag == m_continuousPath.load())
        return;
    WaitDriverQueue(false);
    CZelvoTesterWorker::SetG09Mode(source, flag);
    ReportStep(m_info.GText(flag ? 9 : 8), false, 0);
    if (CVirtualDriver* driver = m_activeDriver.load())
        driver->SetMotionMode(flag);
    m_continuousPath.store(flag);
    m_sequenceCounter = 0;
    TakeRetiredSource(source);
}

int CZelvoWorker::GetG09Mode()
{
    return m_continuousPath.load();
}

// ---- control instructions -------------------------------------------------------------------------

int CZelvoWorker::GFunctionWithParams(const SourceRef* source, int g, const float* letters, int count)
{
    // In step mode or at a breakpoint the queue is emptied first and the call chain is extended at
    // once. Otherwise a marker joins the queue and the moves run on.
    if (m_host && (IsStepMode() || (source && m_host->IsBreakpoint(source->m_line, source->m_file)))) {
        WaitDriverQueue(false);
        CZelvoTesterWorker::GFunctionWithParams(source, g, letters, count);
        m_info.PushCall('G', g);
        // Kept in a variable of its own because text points into it until the last report below.
        const std::string chain = m_info.ChainText();
        const char* text = m_info.m_blockTextsOn != 0 ? chain.c_str() : "";
        ReportStep(text, false, 0);
        m_host->ReportBlock(m_currentLine, m_currentFile, text);
        if (CVirtualDriver* driver = m_activeDriver.load())
            driver->SetMotionMode(m_continuousPath.load());
        m_sequenceCounter = 0;
    } else {
        CZelvoTesterWorker::GFunctionWithParams(source, g, letters, count);
        QueueMarker(source, kMarkerLibraryG, g);
    }
    TakeRetiredSource(source);
    return source ? source->m_line : 0;
}

void CZelvoWorker::SetParameter(const SourceRef* source, int kind, int index, double value)
{
    if (m_host && (IsStepMode() || (source && m_host->IsBreakpoint(source->m_line, source->m_file)))) {
        WaitDriverQueue(false);
        Renumber();
    }
    CZelvoTesterWorker::SetParameter(source, kind, index, value);
    TakeRetiredSource(source);
    ReportStep(m_info.KindText(kind), true, 0);
    // An index outside the array still reaches the tester above; only this worker's own copy
    // leaves it out.
    if (index >= 0 && index < kParameterCount)
        m_parameters[index] = value;
}

int CZelvoWorker::TraceInstruction(const SourceRef* source, int kind, int argument)
{
    // Kinds other than call and return do not change the call chain, so they are traced without
    // waiting or queueing.
    if (kind != kKindCall && kind != kKindReturn) {
        CZelvoTesterWorker::TraceInstruction(source, kind, argument);
        TakeRetiredSource(source);
        return 0;
    }
    const bool atBreakpoint = m_host && source && m_host->IsBreakpoint(source->m_line, source->m_file);
    if (!m_host || (!IsStepMode() && !atBreakpoint)) {
        CZelvoTesterWorker::TraceInstruction(source, kind, argument);
        QueueMarker(source, -kind, argument);
    } else {
        // Only a call waits for the queue and is reported as a step; a return just takes its level
        // off the chain.
        if (kind == kKindCall)
            WaitDriverQueue(true);
        CZelvoTesterWorker::TraceInstruction(source, kind, argument);
        ApplyInstructionInfo(kind, argument);
        if (kind == kKindCall) {
            const std::string chain = m_info.ChainText();
            ReportStep(m_info.m_blockTextsOn != 0 ? chain.c_str() : "", false, 0);
        }
    }
    TakeRetiredSource(source);
    return 0;
}

void CZelvoWorker::ShowMessage(const SourceRef* source, const char* text)
{
    // Waiting first makes the message appear after the moves programmed before it, not while they
    // are still queued.
    WaitDriverQueue(true);
    CZelvoTesterWorker::ShowMessage(source, text);
    TakeRetiredSource(source);
}

int CZelvoWorker::SpecialFunc(const SourceRef* source, int number, const float* letters, int letterCount, double* P,
                              int count)
{
    // Moves programmed earlier are waited for before the function gets the parameters P.
    WaitDriverQueue(true);
    CZelvoTesterWorker::SpecialFunc(source, number, letters, letterCount, P, count);
    TakeRetiredSource(source);
    return 0;
}
