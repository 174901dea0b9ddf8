// The simulation thread of the lathe simulator: the one-command mailbox, the thread that takes
// commands from it, and the paced executors of linear, rapid, circular and thread moves.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <utility>

#include "panel/sim/lathe_simulator.h"
#include "panel/sim/material_removal.h"

namespace sim {
namespace {

constexpr int kStopWarnMs = 10000;     // a thread that has not ended by then is reported
constexpr double kAxisReached = 1e-5;  // a paced move has reached an axis's end
constexpr double kFastArcStepMs = 100.0;

double NearestWhole(double v)
{
    return v >= 0 ? std::trunc(v + 0.5) : std::trunc(v - 0.5);
}

// Milliseconds between two clock readings; the clock may wrap.
uint32_t Elapsed(uint32_t earlier, uint32_t now)
{
    return now - earlier;
}

}  // namespace

bool CLatheSimulator::StartThread()
{
    if (m_running.load() || m_thread.Running())
        return false;
    m_stopEvent.Reset();
    m_commandEvent.Reset();
    m_running = true;
    if (!m_thread.Start([this] { ThreadBody(); })) {
        m_running = false;
        return false;
    }
    return true;
}

void CLatheSimulator::StopThread()
{
    {
        std::lock_guard lock(m_commandLock);
        m_running = false;
    }
    m_idle.notify_all();
    if (!m_thread.Running())
        return;
    m_stopEvent.Set();
    m_abort.Set();  // a paced move ends at its next step
    if (!m_thread.Join(kStopWarnMs)) {
        std::fprintf(stderr, "lathe simulator: the simulation thread has not ended after %d ms; waiting for it\n",
                     kStopWarnMs);
        m_thread.Join();
    }
    {
        std::lock_guard lock(m_commandLock);
        m_busy = false;
    }
    m_idle.notify_all();
    m_idleEvent.Set();
}

int CLatheSimulator::IsBusy()
{
    std::lock_guard lock(m_commandLock);
    return m_busy ? 1 : 0;
}

void CLatheSimulator::WaitIdle()
{
    std::unique_lock lock(m_commandLock);
    m_idle.wait(lock, [this] { return !m_busy || !m_running.load(); });
}

void CLatheSimulator::PostCommand(int kind, const CMD_PARAMS& record)
{
    {
        std::unique_lock lock(m_commandLock);
        // A command never replaces one the thread has not finished.
        m_idle.wait(lock, [this] { return !m_busy || !m_running.load(); });
        if (!m_running.load()) {
            lock.unlock();
            RaiseSimError(record.m_line, record.m_file, kMsgNotRunning);
        }
        m_mailbox = record;
        m_commandKind = kind;
        m_busy = true;
    }
    m_commandEvent.Set();
}

void CLatheSimulator::ThreadBody()
{
    CMD_PARAMS local;
    while (m_running.load()) {
        // No time-out: StopThread clears the running flag and sets the stop event.
        const int signalled = platform::WaitAny({&m_stopEvent, &m_commandEvent}, platform::kInfinite);
        if (signalled != 1)
            continue;
        int kind;
        {
            std::lock_guard lock(m_commandLock);
            if (!m_running.load() || !m_busy)
                continue;
            local.Init();
            local = m_mailbox;
            kind = m_commandKind;
        }
        try {
            RunCommand(kind, local);
        } catch (const xexec& error) {
            std::lock_guard lock(m_commandLock);
            m_storedError = error;
            m_pendingError = true;
        } catch (const xbreak&) {
            // A stop ends the command quietly; what it did so far stays.
        }
        {
            std::lock_guard lock(m_stateLock);
            m_feedOverride = 1.0;
        }
        {
            std::lock_guard lock(m_commandLock);
            m_busy = false;
        }
        m_idle.notify_all();
        m_idleEvent.Set();
    }
    Stop();
}

void CLatheSimulator::RunCommand(int kind, const CMD_PARAMS& record)
{
    TakePartOffPlacement();  // a placement of an earlier command ends nothing now
    switch (kind) {
    case kLinear:
        RunLinearMove(record);
        Refresh();
        break;
    case kRapid:
        RunRapidMove();
        Refresh();
        break;
    case kLinearFast:
        RunLinearMoveFast(record);
        break;
    case kThread:
        RunThreadCommand(record);
        break;
    case kCircular:
    case kCircularFast:
        RunCircularMove(record);
        if (!fastMode.load())
            Refresh();
        break;
    default:
        break;
    }
}

double CLatheSimulator::EffectiveFeed() const
{
    std::lock_guard lock(m_stateLock);
    double feed = m_feed;
    // Per revolution the feed follows the spindle whichever way it turns.
    if (!m_feedPerMinute && m_spindle != 0.0)
        feed *= std::fabs(m_spindle);
    return feed;
}

void CLatheSimulator::RunLinearMove(const CMD_PARAMS& record)
{
    double f = EffectiveFeed() / 60.0;
    if (f <= 1e-10)
        f = 1.0;
    PacedLine(record, f, true);
}

void CLatheSimulator::RunRapidMove()
{
    CMD_PARAMS none;
    none.Init();
    PacedLine(none, kMaxFeed / 60.0, false);
}

void CLatheSimulator::PacedLine(const CMD_PARAMS& record, double mmPerSecond, bool cutting)
{
    double start[4], target[4];
    Point2 shiftFrom, shiftTo;
    {
        std::lock_guard lock(m_stateLock);
        std::memcpy(start, m_position, sizeof start);
        std::memcpy(target, m_target, sizeof target);
        shiftFrom = m_toolPointShift;
        shiftTo = TargetToolPointShiftLocked();
    }
    // The tool's point goes straight from where it stands to where it stands at the target, also
    // when it changes between the path of its point and that of its nose centre on the way.
    const Point2 from(start[CMD_PARAMS::Z] + shiftFrom.x, start[CMD_PARAMS::X] + shiftFrom.y);
    const Point2 to(target[CMD_PARAMS::Z] + shiftTo.x, target[CMD_PARAMS::X] + shiftTo.y);
    const auto along = [](double a, double b, double t) { return a + (b - a) * t; };
    double length2 = (to.x - from.x) * (to.x - from.x) + (to.y - from.y) * (to.y - from.y);
    for (const int axis : {CMD_PARAMS::Y, CMD_PARAMS::C})
        length2 += (target[axis] - start[axis]) * (target[axis] - start[axis]);
    const double length = std::sqrt(length2);
    Point2 tool = from;     // the tool's point as the contours stand
    Point2 drawnAt = from;  // the tool as last drawn (rapid)

    const std::optional<uint32_t> previousEnd = std::exchange(m_pacedLineEndMs, std::nullopt);
    if (length > 0.0) {
        double travelled = 0.0;
        uint32_t last = m_clock->NowMs();
        if (previousEnd && Elapsed(*previousEnd, last) <= kPacedCarryMs)
            last = *previousEnd;
        bool done = false;
        while (!done) {
            const uint32_t now = m_clock->NowMs();
            const uint32_t elapsed = Elapsed(last, now);
            last = now;
            double factor;
            {
                std::lock_guard lock(m_stateLock);
                factor = m_speedFactor;
            }
            const double ms = NearestWhole(elapsed * factor);
            if (ms > 0) {
                travelled = std::min(travelled + ms / 1000.0 * mmPerSecond, length);
                const double t = travelled / length;
                double next[4];
                for (int axis = 0; axis < 4; ++axis)
                    next[axis] = along(start[axis], target[axis], t);
                Point2 nextTool(along(from.x, to.x, t), along(from.y, to.y, t));
                Point2 nextShift(along(shiftFrom.x, shiftTo.x, t), along(shiftFrom.y, shiftTo.y, t));
                bool reached =
                    std::fabs(nextTool.x - to.x) <= kAxisReached && std::fabs(nextTool.y - to.y) <= kAxisReached;
                for (const int axis : {CMD_PARAMS::Y, CMD_PARAMS::C})
                    reached = reached && std::fabs(next[axis] - target[axis]) <= kAxisReached;
                if (reached || t >= 1.0) {
                    std::memcpy(next, target, sizeof next);
                    nextTool = to;
                    nextShift = shiftTo;
                    done = true;
                }
                if (cutting && !done && std::hypot(nextTool.x - tool.x, nextTool.y - tool.y) < kMinCutStepMm) {
                    AbortTest();
                    continue;  // the tool goes on once the step is worth a cut
                }
                const Point2 step = nextTool - tool;
                tool = nextTool;
                {
                    std::lock_guard lock(m_stateLock);
                    std::memcpy(m_position, next, sizeof m_position);
                    m_toolPointShift = nextShift;
                }
                if (cutting) {
                    if (const int r = StepCut(*this, step.y, step.x, m_scratch); r != CUT_OK)
                        ReportCutError(r, record);
                    if (TakePartOffPlacement()) {
                        // The part-off put the tool aside: the move ends there, as a one-step move does.
                        FollowTool();
                        return;
                    }
                } else {
                    const Point2 moved = nextTool - drawnAt;
                    if (done || NearestWhole(moved.x * scale) != 0 || NearestWhole(moved.y * scale) != 0) {
                        std::lock_guard model(modelMutex);
                        EraseTools();
                        const double radial = toolOnAxis ? 0.0 : moved.y;
                        TranslateContour(toolHolder, moved.x, radial);
                        TranslateContour(cutter, moved.x, radial);
                        DrawTools();
                        BlitBackBuffer();
                        drawnAt = nextTool;
                    }
                }
            }
            AbortTest();
        }
        m_pacedLineEndMs = last;
    }
    FollowTool();
    // A cut ends where its last step put the tool; a move the tool's point makes none of (the
    // position and the point's shift cancelling out) still arrives.
    if (!cutting || !(length > 0.0))
        ArriveAtTarget();
}

void CLatheSimulator::RunLinearMoveFast(const CMD_PARAMS& record)
{
    const E2 travel = ToolTravel(record);
    if (const int r = StepCut(*this, travel.end.y, travel.end.x, m_scratch); r != CUT_OK)
        ReportCutError(r, record);
    if (TakePartOffPlacement())
        return;  // the tool stands where the part-off put it
    ArriveAtTarget();
}

void CLatheSimulator::RunCircularMove(const CMD_PARAMS& record)
{
    const bool clockwise = record.m_function == 2;
    const int kind = clockwise ? E2_CW : E2_CCW;
    const double cX = record.m_aux[CMD_PARAMS::X], cZ = record.m_aux[CMD_PARAMS::Z];
    ++circularCounter;
    Point2 shiftFrom, shiftTo;
    {
        std::lock_guard lock(m_stateLock);
        shiftFrom = m_toolPointShift;
        shiftTo = TargetToolPointShiftLocked();
    }
    if (shiftTo != shiftFrom) {
        // An arc from a point of the one kind to one of the other (the move after a contour's end):
        // the tool first goes over to the path the arc ends on, and the arc keeps it there.
        const Point2 over = shiftTo - shiftFrom;
        if (const int r = StepCut(*this, over.y, over.x, m_scratch); r != CUT_OK)
            ReportCutError(r, record);
        if (TakePartOffPlacement()) {
            FollowTool();
            return;
        }
        std::lock_guard lock(m_stateLock);
        m_toolPointShift = shiftTo;
    }
    double toolZ, toolX, targetZ, targetX;
    {
        std::lock_guard lock(m_stateLock);
        toolZ = m_position[CMD_PARAMS::Z];
        toolX = m_position[CMD_PARAMS::X];
        targetZ = m_target[CMD_PARAMS::Z];
        targetX = m_target[CMD_PARAMS::X];
    }
    double radius = record.m_aux[CMD_PARAMS::C];
    if (!(radius > 0.0) || !IsGiven(radius))
        radius = std::hypot(toolZ - cZ, toolX - cX);  // a record without its radius: the start's distance
    const double aStart = SafeAtan2(toolX - cX, toolZ - cZ);
    double aEnd = SafeAtan2(targetX - cX, targetZ - cZ);
    constexpr double kTwoPi = 6.283185307179586;
    if (clockwise) {
        while (aEnd > aStart)
            aEnd -= kTwoPi;
    } else {
        while (aEnd < aStart)
            aEnd += kTwoPi;
    }
    // An arc that ends where it starts is a full circle, not an arc of no length.
    if (radius > 0.0 && Point2(toolZ, toolX).Equals(Point2(targetZ, targetX), kPointTolerance))
        aEnd = aStart + (clockwise ? -kTwoPi : kTwoPi);
    const double fms = EffectiveFeed() / 60.0 / 1000.0;
    const double stepPerMs = fms < radius ? std::asin(fms / radius) : std::fabs(aEnd - aStart) / 8.0;
    const double step = stepPerMs * SpeedFactor();
    const bool fast = fastMode.load();
    // Fast mode has no time to keep: however slow the feed, the arc takes a bounded number of
    // steps, none shorter than a cut step.
    const double fastAdvance =
        std::max(std::fabs(aEnd - aStart) / kMaxFastArcSteps, radius > 0.0 ? kMinCutStepMm / radius : 0.0);
    const double sense = clockwise ? -1.0 : 1.0;
    auto arcStep = [&](double fromZ, double fromX, double toZ, double toX) {
        E2 e = E2::Arc(kind, Point2(fromZ, fromX), Point2(toZ, toX), Point2(cZ, cX), radius);
        e.index = -1;
        return ArcStepCut(*this, e, m_scratch);
    };
    auto before = [&](double a) { return clockwise ? a > aEnd : a < aEnd; };
    // A paced advance longer than a step of the fast run is cut in several, so the stock a paced
    // run leaves does not depend on how much time passed between its steps.
    auto fastRunStep = [&](double feedOverride) { return std::max(feedOverride * stepPerMs * kFastArcStepMs, fastAdvance); };
    double cutAngle = aStart;  // where the last cut ended
    // Cuts on to `angle` in cuts of at most `longestCut`; true when a part-off ended the arc.
    auto cutUpTo = [&](double angle, double longestCut) {
        while (std::fabs(angle - cutAngle) * radius >= kMinCutStepMm) {
            const double cutTo = cutAngle + sense * std::min(std::fabs(angle - cutAngle), longestCut);
            double oldZ, oldX, newZ, newX;
            {
                std::lock_guard lock(m_stateLock);
                oldZ = m_position[CMD_PARAMS::Z];
                oldX = m_position[CMD_PARAMS::X];
                newZ = m_position[CMD_PARAMS::Z] = cZ + radius * std::cos(cutTo);
                newX = m_position[CMD_PARAMS::X] = cX + radius * std::sin(cutTo);
            }
            cutAngle = cutTo;
            if (const int r = arcStep(oldZ, oldX, newZ, newX); r != CUT_OK)
                ReportCutError(r, record);
            if (TakePartOffPlacement()) {
                FollowTool();  // the part-off put the tool aside: the arc ends there
                return true;
            }
        }
        return false;
    };

    double angle = aStart + sense * step;
    uint32_t last = m_clock->NowMs();
    while (step > 0.0 && before(angle)) {
        double dt = kFastArcStepMs;
        if (!fast) {
            const uint32_t now = m_clock->NowMs();
            dt = Elapsed(last, now);
            last = now;
            if (dt == 0)
                dt = 1;
        }
        double feedOverride;
        {
            std::lock_guard lock(m_stateLock);
            feedOverride = m_feedOverride;
        }
        // A paced step too short to cut waits for the next one; the time goes on.
        if (cutUpTo(angle, fast ? std::numeric_limits<double>::infinity() : fastRunStep(feedOverride)))
            return;
        double advance = feedOverride * step * dt;
        if (fast)
            advance = std::max(advance, fastAdvance);
        angle += sense * advance;
        AbortTest();
    }
    if (!fast) {
        double feedOverride;
        {
            std::lock_guard lock(m_stateLock);
            feedOverride = m_feedOverride;
        }
        if (cutUpTo(aEnd, fastRunStep(feedOverride)))
            return;
    }
    double nowZ, nowX;
    {
        std::lock_guard lock(m_stateLock);
        nowZ = m_position[CMD_PARAMS::Z];
        nowX = m_position[CMD_PARAMS::X];
    }
    if (const int r = arcStep(nowZ, nowX, targetZ, targetX); r != CUT_OK) {
        {
            std::lock_guard lock(m_stateLock);
            m_position[CMD_PARAMS::Z] = targetZ;
            m_position[CMD_PARAMS::X] = targetX;
        }
        ReportCutError(r, record);
    }
    if (TakePartOffPlacement()) {
        FollowTool();
        return;
    }
    AbortTest();
    FollowTool();
    ArriveAtTarget();
}

void CLatheSimulator::RunThreadCommand(const CMD_PARAMS& record)
{
    Point2 shiftFrom, shiftTo;
    {
        std::lock_guard lock(m_stateLock);
        shiftFrom = m_toolPointShift;
        shiftTo = TargetToolPointShiftLocked();
    }
    // The path of the tool's point.
    E2 path(record.m_start[CMD_PARAMS::Z] + shiftFrom.x, record.m_start[CMD_PARAMS::X] + shiftFrom.y,
            record.m_end[CMD_PARAMS::Z] + shiftTo.x, record.m_end[CMD_PARAMS::X] + shiftTo.y);
    const float pitch = record.Letter('F');
    if (const int r = RunThreadCut(*this, path, IsGiven(pitch) ? pitch : 0.0, cutCounter); r != CUT_OK)
        ReportCutError(r, record);
    ++cutCounter;
    FollowTool();
    AbortTest();
    ArriveAtTarget();
    if (!fastMode.load())
        Refresh();
}

}  // namespace sim
