// Drives the interpolator the way the PC driver's 1 ms timer does, one Step per tick with a
// simulated clock, and records what each tick reported.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "driver/interpolator.h"

// Builds interpolator commands, dispatches them and steps the interpolator on a clock that moves
// only when a test ticks it. A command starts in Command, takes its target from SetTarget and its
// remaining fields from the builder, then goes to Dispatch; after Start, each Tick advances the
// clock and stores one sample. The rig keeps one INTERP_STATUS as both input and output of Step,
// so a change made through Status() lasts into later ticks. Axes left out of a target are filled
// in when the command is built, so build commands in the order they are to be dispatched.
constexpr int64_t kTickUs = 1000;
// The same tick in seconds: 1000 us is 1e-3 s, so the two constants must change together.
constexpr double kTickS = 1e-3;

// Tick fills this by position, not by name, so the order of the fields must match its initializer
// list.
struct TickSample {
    double feed;  // per second
    double x, y, z;
    int tail;
    int state;
    int mNumber;
};

struct MachineParams {
    double accel = 50;
    double decel = 50;
    double emergencyDecel = 200;
    int ramp = RAMP_LINEAR;
    double minimalFeed = 0.01;
    int traceLevel = 0;
    int preferWantedSpeed = 0;
    int spindleIncPerRev = 0;    // 0 keeps the interpolator's own
    int spindleStartWindow = 0;  // 0 keeps a hundredth of the turn
};

class InterpolatorRig {
public:
    explicit InterpolatorRig(int capacity = 64, const MachineParams& params = {})
    {
        m_interp.Allocate(capacity);
        // The sink holds this rig's address, so the rig must stay where it was built: a copy would
        // still trace into the first one.
        m_interp.SetTraceSink(&InterpolatorRig::Capture, this);
        m_status.m_axisCount = 4;
        m_status.m_feedOverride = 1.0;
        if (capacity > 0)
            SendParams(params);
        m_interp.Step(m_status);  // the driver's timer steps from the moment it exists
    }

    CInterpolatorImpl& Interp() { return m_interp; }
    INTERP_STATUS& Status() { return m_status; }
    const std::vector<std::string>& TraceLines() const { return m_trace; }
    void ClearTrace() { m_trace.clear(); }

    // The corner angles 30 and 60 are fixed here and match the defaults of Line. The constructor
    // drops the result code; a test that needs it sends the parameters again.
    int SendParams(const MachineParams& p)
    {
        INTERP_COMMAND c = Command(INTERP_CMD_SET_PARAMS);
        c.m_paramCount = 7;
        c.m_accelMmPerS2 = p.accel;
        c.m_decelMmPerS2 = p.decel;
        c.m_emergencyDecelMmPerS2 = p.emergencyDecel;
        c.m_ramp = p.ramp;
        c.m_startAngleDeg = 30;
        c.m_endAngleDeg = 60;
        c.m_preferWantedSpeed = p.preferWantedSpeed;
        c.m_minimalFeed = p.minimalFeed;
        c.m_traceLevel = p.traceLevel;
        c.m_spindleIncPerRev = p.spindleIncPerRev;
        c.m_spindleStartWindow = p.spindleStartWindow;
        return m_interp.Dispatch(c);
    }

    // A line to (x, y, z) at `feedPerMin` carrying the corner angles of its junction.
    INTERP_COMMAND LineCommand(std::initializer_list<double> target, double feedPerMin, double startDeg = 30,
                               double endDeg = 60)
    {
        INTERP_COMMAND c = Command(INTERP_CMD_LINEAR);
        SetTarget(c, target);
        c.m_feed = feedPerMin;
        c.m_paramCount = 6;
        c.m_startAngleDeg = startDeg;
        c.m_endAngleDeg = endDeg;
        // The id is spent when the command is built, so one that is refused or never dispatched
        // leaves a gap. Lines, arcs and M functions share the counter.
        c.m_commandId = m_nextId++;
        return c;
    }
    int Line(std::initializer_list<double> target, double feedPerMin, double startDeg = 30, double endDeg = 60)
    {
        INTERP_COMMAND c = LineCommand(target, feedPerMin, startDeg, endDeg);
        return m_interp.Dispatch(c);
    }

    // An arc in the plane of axes (0, 1) unless told otherwise.
    INTERP_COMMAND ArcCommand(int kind, std::initializer_list<double> target, double centreA, double centreB,
                              double feedPerMin, int axisA = 0, int axisB = 1)
    {
        INTERP_COMMAND c = Command(kind);
        SetTarget(c, target);
        c.m_feed = feedPerMin;
        c.m_paramCount = 6;
        c.m_startAngleDeg = 30;
        c.m_endAngleDeg = 60;
        c.m_arcCentre[0] = centreA;
        c.m_arcCentre[1] = centreB;
        c.m_planeAxes[0] = axisA;
        c.m_planeAxes[1] = axisB;
        c.m_commandId = m_nextId++;
        return c;
    }
    int ArcTo(int kind, std::initializer_list<double> target, double centreA, double centreB, double feedPerMin)
    {
        INTERP_COMMAND c = ArcCommand(kind, target, centreA, centreB, feedPerMin);
        return m_interp.Dispatch(c);
    }

    int MFunction(int number, int64_t timeoutUs = 0, double sLetter = 0)
    {
        INTERP_COMMAND c = Command(INTERP_CMD_M_FUNCTION);
        c.m_mNumber = number;
        c.m_letterCount = INTERP_LETTERS;
        // Letters are indexed from 'A', so S is entry 18; the others stay as Command left them.
        c.m_letters['S' - 'A'] = sLetter;
        c.m_mFunctionTimeoutUs = timeoutUs;
        c.m_commandId = m_nextId++;
        return m_interp.Dispatch(c);
    }

    int Start()
    {
        INTERP_COMMAND c = Command(INTERP_CMD_START);
        return m_interp.Dispatch(c);
    }
    int Stop(int paramCount = 0, double emergencyDecel = 0)
    {
        INTERP_COMMAND c = Command(INTERP_CMD_STOP);
        c.m_paramCount = paramCount;
        c.m_emergencyDecelMmPerS2 = emergencyDecel;
        return m_interp.Dispatch(c);
    }
    int SetCoords(std::initializer_list<double> position)
    {
        INTERP_COMMAND c = Command(INTERP_CMD_SET_COORDS);
        SetTarget(c, position);
        return m_interp.Dispatch(c);
    }

    TickSample Tick()
    {
        // The time comes from m_now, so a time written through Status() is overwritten here. A
        // test with its own clock must call Step itself.
        m_now += kTickUs;
        m_status.m_timeUs = m_now;
        m_interp.Step(m_status);
        TickSample s{m_interp.ActualFeed(), m_status.m_position[0], m_status.m_position[1], m_status.m_position[2],
                     m_status.m_ringTail,   m_status.m_state,       m_status.m_mNumber};
        m_samples.push_back(s);
        return s;
    }

    // Ticks until the interpolator is neither running nor stopping; false after maxTicks.
    bool RunUntilIdle(int maxTicks = 200000)
    {
        // The default of 200000 ticks is 200 s of simulated time.
        for (int i = 0; i < maxTicks; ++i) {
            // The tick comes before the check, so even a rig that is already idle records a sample
            // and Samples().back() is valid afterwards.
            const int state = Tick().state;
            if (state == INTERP_STATE_IDLE || state == INTERP_STATE_EMERGENCY_STOPPED)
                return true;
        }
        return false;
    }

    // Samples pile up over successive runs until ClearSamples, which does not set the clock back.
    const std::vector<TickSample>& Samples() const { return m_samples; }
    void ClearSamples() { m_samples.clear(); }

private:
    static void Capture(void* context, const char* line)
    {
        // push_back makes a std::string of the line, so the caller's buffer need not outlive the
        // call.
        static_cast<InterpolatorRig*>(context)->m_trace.push_back(line);
    }

    INTERP_COMMAND Command(int kind)
    {
        // Value-initialised, so a field that no builder sets does not hold a leftover value.
        INTERP_COMMAND c{};
        c.m_kind = kind;
        c.m_axisCount = 4;
        c.m_letterCount = INTERP_LETTERS;
        return c;
    }
    void SetTarget(INTERP_COMMAND& c, std::initializer_list<double> target)
    {
        int i = 0;
        // All four axes first take the commanded position, then the list overwrites them from axis
        // 0 up: {5} at (1, 2, 3, 0) gives (5, 2, 3, 0).
        for (int a = 0; a < 4; ++a)
            c.m_target[a] = m_interp.CommandedPosition(a);
        for (double v : target)
            c.m_target[i++] = v;
    }

    CInterpolatorImpl m_interp;
    INTERP_STATUS m_status{};
    int64_t m_now = 0;
    int m_nextId = 1;
    std::vector<std::string> m_trace;
    std::vector<TickSample> m_samples;
};
