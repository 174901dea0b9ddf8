// The software motion controller of the PC driver: queues commands in a ring of motion entries
// and, once started, moves along the queued path one timer tick per Step call.
// No locks, no threads, no allocation after Allocate: the driver serialises commands and steps.
#pragma once

#include <cstdint>

#include "driver/interpolator_records.h"

class CInterpolatorImpl {
public:
    // Receives each finished trace line (at most 2047 characters).
    using TraceSink = void (*)(void* context, const char* line);

    CInterpolatorImpl();  // no entries: every command is refused until Allocate
    virtual ~CInterpolatorImpl();
    CInterpolatorImpl(const CInterpolatorImpl&) = delete;
    CInterpolatorImpl& operator=(const CInterpolatorImpl&) = delete;

    // Frees the old entries, allocates `entries` motion and speed entries and resets every setting
    // to its default. False (capacity 0) when the memory is not there.
    bool Allocate(int entries);
    int Capacity() const { return m_capacity; }

    // Runs the command of `command.m_kind`, stores the result in command.m_result and returns it.
    [[nodiscard]] int Dispatch(INTERP_COMMAND& command);

    [[nodiscard]] int Linear(const INTERP_COMMAND& command);
    [[nodiscard]] int Arc(const INTERP_COMMAND& command);
    [[nodiscard]] int MFunc(const INTERP_COMMAND& command);
    [[nodiscard]] int Start();
    [[nodiscard]] int Stop(const INTERP_COMMAND& command);
    [[nodiscard]] int SetCoords(const INTERP_COMMAND& command);
    [[nodiscard]] int SetParams(const INTERP_COMMAND& command);

    // One timer tick: reads time, spindle, override and external input from `status`, moves, and
    // writes position, feed, state and the awaited M function back. 1, or -1 without entries.
    int Step(INTERP_STATUS& status);

    // Trace lines go to stderr until a sink is set; a null sink drops them.
    void SetTraceSink(TraceSink sink, void* context);

    // Read-only views for the driver's diagnostics and for tests.
    int State() const;
    int RingHead() const { return m_head; }
    int RingTail() const { return m_tail; }
    const MOTION_ENTRY& Entry(int slot) const { return m_ring[slot]; }
    const SPEED_ENTRY& SpeedEntry(int slot) const { return m_speed[slot]; }
    int SpeedInProgress() const { return m_speedInProgress; }
    int SpeedLast() const { return m_speedLast; }
    double PathLength() const { return m_pathLength; }
    double Travelled() const { return m_travelled; }
    double ActualFeed() const { return m_actualFeed; }  // per trajectory second
    int FeedState() const { return m_feedState; }
    double CommandedPosition(int axis) const { return m_commandedPos[axis]; }

private:
    void ResetToDefaults();
    int Next(int slot) const { return slot + 1 == m_capacity ? 0 : slot + 1; }
    int Prev(int slot) const { return slot == 0 ? m_capacity - 1 : slot - 1; }
    bool RingEmpty() const { return m_head == m_tail && m_ring[m_tail].m_state == MOTION_DONE; }
    bool TakeSlot(int& slot);
    void TakeMoveParameters(const INTERP_COMMAND& command, MOTION_ENTRY& entry);
    bool BeginMove(const char* operation, const INTERP_COMMAND& command, int& slot, MOTION_ENTRY& entry);
    double MoveTarget(const INTERP_COMMAND& command, int axis) const;
    int FinishMove(const char* operation, const INTERP_COMMAND& command, int slot, MOTION_ENTRY& entry);
    int QueueEntry(int slot, const MOTION_ENTRY& entry);
    void DropMotion();
    void UpdatePositions(MOTION_ENTRY& entry);
    void FinishEntry(INTERP_STATUS& status, bool mWaitEndedThisTick);
    void EndTrajectory();
    void BacklashStep();
    void ReportStatus(INTERP_STATUS& status);
    int64_t TickStep(const MOTION_ENTRY& entry, const INTERP_STATUS& status, int64_t dtUs);
    bool ThreadStarts(const MOTION_ENTRY& entry, const INTERP_STATUS& status);
    void FollowThreadHelix(MOTION_ENTRY& entry, const INTERP_STATUS& status, bool startTick);
    void ForgetThreadEntry();

    // Velocity planner (velocity_planner.cpp).
    bool CanStartPlan() const;
    void FirstMovement(const MOTION_ENTRY& entry);
    void CornerCheck(const MOTION_ENTRY& previous, const MOTION_ENTRY& entry);
    void SecondMovement(const MOTION_ENTRY& entry, double multiplier);
    void SecondMovement2(const MOTION_ENTRY& entry);
    void LowerPlanEnd(double endSpeed, double endPos, bool clearEndFixed, const char* what);
    int SlotAfterLast() const;
    void NewStretch(int slot, double startPos, double startSpeed, const MOTION_ENTRY& entry);
    void ClearSpeedPlan();
    bool ReleasePassedStretches();
    void UpdateFeed(MOTION_ENTRY& entry, int64_t step);
    void TraceStretch(bool preferWanted, const char* what, int slot);

    void Trace(int level, const char* format, ...) const __attribute__((format(printf, 3, 4)));
    void TraceMoveCommand(const char* operation, const INTERP_COMMAND& command, const char* outcome) const;

    MOTION_ENTRY* m_ring = nullptr;
    SPEED_ENTRY* m_speed = nullptr;
    int m_capacity = 0;
    int m_head = 0;
    int m_tail = 0;  // the entry in progress
    int m_speedInProgress = 0;
    int m_speedLast = 0;
    int m_commandAxes = INTERP_MAX_AXES;
    int m_stepAxes = INTERP_MAX_AXES;
    double m_pathLength = 0;  // of everything queued since the trajectory began
    double m_travelled = 0;
    double m_actualFeed = 0;  // per trajectory second
    double m_feedAtTickStart = 0;
    double m_minimalFeed = 0;
    double m_override = 1;
    double m_defaultAccelMmPerS2 = 0;
    double m_defaultDecelMmPerS2 = 0;
    int m_emergency = 0;
    double m_emergencyDecelMmPerS2 = 0;
    double m_cornerStartAngleRad = 0;  // junctions sharper than this slow down ...
    double m_cornerEndAngleRad = 0;    // ... to MinimalFeed from this angle on
    int m_inPosition = 0;
    int m_running = 0;
    int m_ramp = 0;  // configured: RAMP_LINEAR or RAMP_RAISED_COSINE (0 before SetParams)
    int m_preferWantedSpeed = 0;
    int m_traceLevel = 0;
    int64_t m_prevTimeUs = 0;
    int64_t m_prevSpindleIncrements = 0;
    int64_t m_trajectoryTime = 0;
    int64_t m_mWaitTimeUs = 0;
    int64_t m_spindleIncPerRev = 0;
    int64_t m_spindleStartWindow = 0;
    double m_commandedPos[INTERP_MAX_AXES] = {};  // where the queued path ends
    double m_inPositionTolerance = 0;             // EMAX
    double m_tickStartPos[INTERP_MAX_AXES] = {};
    double m_backlashOffset[INTERP_MAX_AXES] = {};
    double m_backlashNegLimit[INTERP_MAX_AXES] = {};
    double m_backlashPosLimit[INTERP_MAX_AXES] = {};
    double m_backlashStep[INTERP_MAX_AXES] = {};
    int m_feedState = FEED_STATE_INITIAL;
    int m_rampInUse = 0;
    double m_pathLengthSeen = 0;  // path length at the last feed update
    bool m_clockStarted = false;  // the first step has no previous time to measure from
    // The thread entry in progress. It waits from the count at which it became active; once started
    // its path position follows the spindle count from the whole-turn crossing it started after,
    // so that every pass of a thread runs on the one helix.
    bool m_threadArmed = false;       // its wait for the spindle has begun
    int64_t m_threadArmCount = 0;     // the spindle count when it became active
    bool m_threadOnHelix = false;     // it moves with the spindle, not by the feed controller
    uint64_t m_threadTurnedInc = 0;   // increments the spindle turned since that crossing
    int m_threadAxis = 0;             // the axis its trace reports: the one it moves furthest
    TraceSink m_traceSink;
    void* m_traceContext = nullptr;
};

// The emulator has no machine-side unit that carries out M functions: it acknowledges an M
// function without a time-out that a step reported by clearing it from the status record before
// the next step, which ends the wait. A real machine would clear it when the function is done.
inline void AcknowledgeMFunction(INTERP_STATUS& status)
{
    status.m_mNumber = 0;
    status.m_letterCount = 0;
}
