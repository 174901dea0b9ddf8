// Reference runs: an axis is driven onto its reference switch, backed off until the switch
// releases, and declared to be at its reference value. The lathe panel worker runs them from the
// panel's reference button (on the worker thread) and for G98 in a program (on the run thread),
// in the method the driver asks for: the worker searches the switches of X and Z (3), the driver
// sets the reference of all axes (2) or of one (1).
#include <cmath>
#include <cstring>
#include <string_view>

#include "include/CVirtualScriptApp.h"
#include "panel/worker/hand_mode.h"
#include "panel/worker/merkan_worker.h"

namespace {

constexpr int kAxisX = 0, kAxisZ = 2;
constexpr int kAllAxes = -1;
// The panel key that aborts a reference search.
constexpr int kKeyAbortSearch = 21;
constexpr int kPollMs = 1;
// Soft limits closer than this (not set) give a travel span of kDefaultSpanMm.
constexpr double kShortestSpanMm = 10.0;
constexpr double kDefaultSpanMm = 500.0;
// The leave move goes a tenth of the span, at a fortieth of a given feed.
constexpr double kLeaveSpanDivisor = 10.0;
constexpr double kLeaveFeedDivisor = 40.0;
constexpr int kLeaveTimeoutDivisor = 10;

enum ReferenceMethod : int { kMethodOneAxis = 1, kMethodAllAxes = 2, kMethodSwitchSearch = 3 };

// The break-input bit of a reference switch input ("X+" .. "C-"); 0 for none.
int ReferenceSwitchMask(std::string_view code)
{
    static constexpr struct {
        std::string_view code;
        int mask;
    } kSwitches[] = {{"X+", 256},  {"X-", 512},  {"Y+", 1024},  {"Y-", 2048},
                     {"Z+", 4096}, {"Z-", 8192}, {"C+", 16384}, {"C-", 32768}};
    for (const auto& entry : kSwitches) {
        if (entry.code == code)
            return entry.mask;
    }
    return 0;
}

// Groups 2 and 4 of record become its group 3: where the machine stands.
void TargetIsPosition(CMD_PARAMS& record)
{
    std::memcpy(record.m_rawEnd, record.m_start, sizeof record.m_rawEnd);
    std::memcpy(record.m_end, record.m_start, sizeof record.m_end);
}

void TargetNotGiven(CMD_PARAMS& record)
{
    for (int axis = 0; axis < 4; ++axis)
        record.m_rawEnd[axis] = record.m_end[axis] = INVALID_VALUE;
}

void SetTarget(CMD_PARAMS& record, int axis, double value)
{
    record.m_rawEnd[axis] = record.m_end[axis] = value;
}

bool GivenNonZero(float value)
{
    return IsGiven(value) && value != 0.0f;
}

}  // namespace

// ---- the search of one axis ----------------------------------------------------------------------

int CZelvoWorker::WaitReferencePhase()
{
    CVirtualDriver* driver = m_activeDriver.load();
    while (driver && (driver->GetTimeout() > 0 || driver->IsBusy() != 0)) {
        // Key 21, a stop, or the worker quitting (closing the document waits for this thread).
        if (GetUserKey(0) == kKeyAbortSearch || m_stopEvent.IsSet() || m_running.load() == 0 ||
            m_requestEvents[kSlotQuit].IsSet()) {
            // An aborted search leaves no axis moving.
            driver->StopMotion();
            return -1;
        }
        HandPause(kPollMs);
    }
    return 0;
}

void CZelvoWorker::StartReferenceApproach(int axis, const CMD_PARAMS* record)
{
    CVirtualDriver* driver = m_activeDriver.load();
    const AxisReference& reference = m_reference[axis];
    const int mask = ReferenceSwitchMask(reference.code);
    int inputs = 0;
    driver->GetBreaks(&inputs, 1, 1, 0);
    if ((inputs & mask) == mask)  // already on the switch (or no switch)
        return;
    driver->SearchReference(reference.code.c_str(), reference.type.c_str(), reference.timeoutMs);
    SendReferenceMove(record);
}

void CZelvoWorker::StartReferenceLeave(int axis, const CMD_PARAMS* record)
{
    CVirtualDriver* driver = m_activeDriver.load();
    const AxisReference& reference = m_reference[axis];
    driver->SearchReference(reference.code.c_str(), reference.type == "OFF" ? "ON" : "OFF",
                            reference.timeoutMs / kLeaveTimeoutDivisor);
    SendReferenceMove(record);
}

void CZelvoWorker::SendReferenceMove(const CMD_PARAMS* record)
{
    CVirtualDriver* driver = m_activeDriver.load();
    CMD_PARAMS move{};
    std::memcpy(&move, record, CMD_PARAMS::kDriverBytes);
    double tool[4];
    ToolOffset(tool);
    move.AddOffset(tool);
    CZelvoTesterWorker::LinearMove(&move);
    driver->LinearMove(&move);
    // Started at once: a driver that waits for a start signal would otherwise let the search's
    // count-down run out with the axis standing.
    driver->Start(2);
}

int CZelvoWorker::ReferenceSearch(const CMD_PARAMS* block)
{
    CVirtualDriver* driver = m_activeDriver.load();
    if (!driver || !block)
        return 0;
    CMD_PARAMS position{};
    position.Init();
    driver->ClearError();
    driver->GetPos(&position, 1);
    position.m_function = block->m_function;
    TargetIsPosition(position);
    TakeMoveTarget(&position);

    int axis = -1;
    for (int a = 0; a < 4 && axis < 0; ++a) {
        if (IsGiven(block->m_end[a]) && m_reference[a].direction != 0)
            axis = a;
    }
    if (axis < 0)
        return 0;
    const double reference = block->m_end[axis];
    const double direction = m_reference[axis].direction;
    const double limitSpan = std::abs(m_limits.m_max[axis] - m_limits.m_min[axis]);
    const double span = limitSpan < kShortestSpanMm ? kDefaultSpanMm : limitSpan;
    const float blockFeed = block->Letter('F');

    // Approach: towards the switch, one travel span at most, with the axis' soft limit off.
    CMD_PARAMS move = position;
    SetTarget(move, axis, position.m_start[axis] + direction * span);
    move.Letter('F') = GivenNonZero(blockFeed) ? blockFeed : static_cast<float>(m_reference[axis].feed);
    move.m_feedMode = 1;
    SetSoftLimit(axis, reference, 0);
    StartReferenceApproach(axis, &move);
    if (WaitReferencePhase() < 0)
        return -1;

    // Leave: back off the switch slowly.
    driver->GetPos(&position, 1);
    TargetIsPosition(position);
    TakeMoveTarget(&position);
    move = position;
    SetTarget(move, axis, position.m_start[axis] - direction * span / kLeaveSpanDivisor);
    move.Letter('F') = GivenNonZero(blockFeed) ? static_cast<float>(blockFeed / kLeaveFeedDivisor)
                                               : static_cast<float>(m_reference[axis].slowFeed);
    move.m_feedMode = 1;
    StartReferenceLeave(axis, &move);
    if (WaitReferencePhase() < 0)
        return -1;

    // Declare: the axis stands at its reference value, the others where they are. The driver's
    // position goes to program coordinates, as the declaration takes them and adds the offsets.
    driver->GetPos(&position, 1);
    TargetIsPosition(position);
    double tool[4], work[4], toProgram[4];
    ToolOffset(tool);
    WorkOffset(work);
    for (int k = 0; k < 4; ++k)
        toProgram[k] = -(tool[k] + work[k]);
    position.AddOffset(toProgram);
    move = position;
    SetTarget(move, axis, reference + toProgram[axis]);
    ApplyCoords(&move, &position, -1);
    SetSoftLimit(axis, reference, 1);
    return 0;
}

// ---- the lathe's reference runs ----------------------------------------------------------------

namespace {

// Holds the worker's break flag at 1 (the panel refuses its break key meanwhile) and gives the
// previous value back on every way out.
class BreakFlagHold {
public:
    explicit BreakFlagHold(std::atomic<int32_t>& flag) : m_flag(flag), m_saved(flag.exchange(1)) {}
    ~BreakFlagHold() { m_flag.store(m_saved); }
    BreakFlagHold(const BreakFlagHold&) = delete;
    BreakFlagHold& operator=(const BreakFlagHold&) = delete;

private:
    std::atomic<int32_t>& m_flag;
    int32_t m_saved;
};

}  // namespace

void CMerkanWorker::AxisReferenced(int axis)
{
    m_reference[axis].referenced = 1;
    if (CVirtualDriver* driver = m_activeDriver.load())
        driver->SetAxisReferenced(axis, 1);
    double tool[4], work[4];
    ToolOffset(tool);
    WorkOffset(work);
    tool[axis] = work[axis] = 0.0;
    SetToolOffset(tool);
    SetWorkOffset(work);
    if (CVirtualPanel* panel = m_panel.load())
        panel->UpdatePosition(0, 0);
}

void CMerkanWorker::SearchLatheAxes(CMD_PARAMS& search, double xTarget, double zTarget)
{
    CVirtualDriver* driver = m_activeDriver.load();
    // Both axes are searched whatever axis was asked for: both are unreferenced until found.
    for (int axis : {kAxisX, kAxisZ}) {
        m_reference[axis].referenced = 0;
        driver->SetAxisReferenced(axis, 0);
    }
    TargetNotGiven(search);
    SetTarget(search, kAxisX, xTarget);
    if (ReferenceSearch(&search) != 0)
        return;  // aborted: Z waits for the next run
    AxisReferenced(kAxisX);
    TargetNotGiven(search);
    SetTarget(search, kAxisZ, zTarget);
    if (ReferenceSearch(&search) == 0)
        AxisReferenced(kAxisZ);
}

void CMerkanWorker::AllAxesReferenced(const CMD_PARAMS& targets)
{
    const double none[4] = {};
    SetToolOffset(none);
    SetWorkOffset(none);
    m_activeDriver.load()->SetAxisReferenced(kAllAxes, 1);
    for (int axis = 0; axis < 4; ++axis) {
        if (axis < 3 || IsGiven(targets.m_end[axis]))
            m_reference[axis].referenced = 1;
        if (IsGiven(targets.m_end[axis]))
            SetSoftLimit(axis, targets.m_end[axis], 1);
    }
}

void CMerkanWorker::DoHandReference(int axis)
{
    // A stop that ended an earlier hand operation is used up: it must not end this one.
    m_stopEvent.Reset();
    const BreakFlagHold hold(m_breakFlag);
    CVirtualPanel* panel = m_panel.load();
    CVirtualDriver* driver = m_activeDriver.load();
    if (!driver) {
        // Nothing to reference and no position to read; the panel still learns that it is over.
        if (panel)
            panel->SetIndicator(kIndicatorReferenceDone, axis);
        return;
    }
    try {
        CMD_PARAMS targets{};
        targets.Init();
        driver->GetPos(&targets, 1);
        TargetNotGiven(targets);
        targets.Letter('F') = INVALID_VALUE_F;
        targets.m_feedMode = 1;
        targets.m_function = 1;
        if (axis >= 0 && axis < 4) {
            SetTarget(targets, axis, m_reference[axis].ref);
            m_reference[axis].referenced = 0;
        } else if (axis == kAllAxes) {
            for (int a = 0; a < 4; ++a) {
                SetTarget(targets, a, m_reference[a].ref);
                m_reference[a].referenced = 0;
            }
        }

        switch (driver->NeedsReference()) {
        case kMethodSwitchSearch: {
            // The lathe always searches X, then Z; the axis asked for does not choose.
            CMD_PARAMS search = targets;
            SearchLatheAxes(search, m_reference[kAxisX].ref, m_reference[kAxisZ].ref);
            break;
        }
        case kMethodAllAxes:
            driver->SetAxisReferenced(kAllAxes, 0);
            if (panel)
                panel->SetIndicator(kIndicatorReferenceStarted, axis);
            // Only the axes being referenced lose their limits: an axis without a target would
            // take the marker of a value not given as its position.
            for (int a = 0; a < 4; ++a)
                if (IsGiven(targets.m_end[a]))
                    SetSoftLimit(a, targets.m_end[a], 0);
            if (driver->SetReference(axis, &targets) == 0 && axis == kAllAxes)
                AllAxesReferenced(targets);
            break;
        case kMethodOneAxis:
            driver->SetAxisReferenced(axis, 0);
            if (panel)
                panel->SetIndicator(kIndicatorReferenceStarted, axis);
            if (driver->SetReference(axis, &targets) == 0 && axis != kAllAxes) {
                if (axis >= 0 && axis < 4) {
                    AxisReferenced(axis);
                    SetSoftLimit(axis, targets.m_end[axis], 1);
                } else {
                    driver->SetAxisReferenced(axis, 1);
                }
            }
            break;
        default:
            break;
        }
    } catch (const xexec& error) {
        ReportHandModeError("doHandReference", error);
    }

    // The worker's position is where the driver stands now.
    try {
        CMD_PARAMS position{};
        position.Init();
        ReadDriverPos(&position, false);
        double tool[4], at[4];
        ToolOffset(tool);
        hand::AddVectors(at, position.m_start, tool);
        {
            std::lock_guard<std::mutex> lock(m_motionLock);
            m_currentMotion.SetPosition(at);
            m_lastRetired = m_currentMotion;
        }
        if (panel)
            panel->SetIndicator(kIndicatorReferenceDone, axis);
    } catch (const xexec& error) {
        ReportHandModeError("doHandReference", error);
    }
}

void CMerkanWorker::G98Move(CMD_PARAMS* command)
{
    CZelvoWorker::G98Move(command);
    CVirtualDriver* driver = m_activeDriver.load();
    if (!driver || !command)
        return;
    for (int axis = 0; axis < 3; ++axis)
        m_reference[axis].referenced = 0;
    CVirtualPanel* panel = m_panel.load();
    auto blockOr = [&](int axis) {
        return IsGiven(command->m_end[axis]) ? command->m_end[axis] : m_reference[axis].ref;
    };

    switch (driver->NeedsReference()) {
    case kMethodSwitchSearch: {
        if (panel)
            panel->SetIndicator(kIndicatorReferenceStarted, kAllAxes);
        CMD_PARAMS search = *command;
        driver->GetPos(&search, 1);
        const float feed = command->Letter('F');
        search.Letter('F') = feed == 0.0f ? INVALID_VALUE_F : feed;
        search.m_feedMode = 1;
        search.m_function = 1;
        SearchLatheAxes(search, blockOr(kAxisX), blockOr(kAxisZ));
        if (panel)
            panel->SetIndicator(kIndicatorReferenceDone, kAllAxes);
        break;
    }
    case kMethodAllAxes: {
        CMD_PARAMS targets = *command;
        if (driver->G98TargetsFromReference() != 0) {
            for (int axis = 0; axis < 3; ++axis)
                SetTarget(targets, axis, blockOr(axis));
        }
        driver->SetAxisReferenced(kAllAxes, 0);
        if (panel)
            panel->SetIndicator(kIndicatorReferenceStarted, kAllAxes);
        if (driver->SetReference(kAllAxes, &targets) == 0)
            AllAxesReferenced(targets);
        if (panel)
            panel->SetIndicator(kIndicatorReferenceDone, kAllAxes);
        break;
    }
    default:
        break;
    }
}
