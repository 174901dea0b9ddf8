// Records of the software interpolator: the commands the PC driver sends it, the status record the
// driver's 1 ms timer passes through every step, and the motion and speed entries it keeps.
#pragma once

#include <cstdint>

// Path units are the machine's (mm). Speeds are per trajectory second: a real second for feed
// per minute, one spindle revolution for the spindle-synchronised feed types; the interpolator's
// clock counts millionths of that unit.
constexpr int INTERP_MAX_AXES = 10;
constexpr int INTERP_LETTERS = 26;  // A to Z

// Command kinds.
enum : int32_t {
    INTERP_CMD_LINEAR = 1,
    INTERP_CMD_ARC_CW = 2,   // G02
    INTERP_CMD_ARC_CCW = 3,  // G03
    INTERP_CMD_STOP = 30,
    INTERP_CMD_START = 31,
    INTERP_CMD_SET_COORDS = 92,
    INTERP_CMD_SET_PARAMS = 93,
    INTERP_CMD_M_FUNCTION = 1000,
};

// Results of the commands. A result of 0 or below is a refusal: the command changed nothing
// (except the corner angles a move carries) and the caller must see it.
enum : int32_t {
    INTERPOLATOR_OK = 1,
    INTERPOLATOR_ERR_NO_MOVE = 0,       // also Start with nothing queued
    INTERPOLATOR_ERR_FULL_BUFFER = -1,  // also: no entries allocated
    INTERPOLATOR_ERR_INVALID_CIRC_DIR = -2,
    INTERPOLATOR_ERR_INVALID_CIRC_CENTER = -3,
    INTERPOLATOR_ERR_INVALID_CIRC_PLANE = -4,
    INTERPOLATOR_ERR_BUSY = -5,
    INTERPOLATOR_ERR_UNKNOWN_COMMAND = -6,
};

// Name of a command result ("INTERPOLATOR_ERR_BUSY"), for the refusal the caller reports.
const char* InterpolatorResultName(int result);

// Feed types of a move.
enum : int32_t {
    FEED_PER_MINUTE = 0,      // divided by 60 to per second
    FEED_PER_REVOLUTION = 1,  // runs on spindle time
    FEED_THREAD = 2,          // spindle time, starts inside the spindle's start window
    FEED_EXTERNAL_INPUT = 3,  // spindle time, starts when the external input is set
};

// States of a motion entry.
enum : int32_t {
    MOTION_DONE = 0,  // done or free
    MOTION_MOVING = 1,
    MOTION_WAIT_SPINDLE = 2,
    MOTION_WAIT_INPUT = 3,
    MOTION_M_PENDING = 4,  // M function not yet reached
    MOTION_M_WAITING = 5,  // M function reported, waiting for its acknowledgement
};

// How an axis of a motion entry moves.
enum : int32_t {
    AXIS_LINEAR = 0,
    AXIS_ARC_COSINE = 1,  // first plane axis of an arc
    AXIS_ARC_SINE = 2,    // second plane axis of an arc
};

// Interpolator state as the status record reports it.
enum : int32_t {
    INTERP_STATE_RUNNING = 1,
    INTERP_STATE_IDLE = 3,  // idle and empty
    INTERP_STATE_QUEUED = 4,
    INTERP_STATE_EMERGENCY_STOPPING = 6,
    INTERP_STATE_EMERGENCY_STOPPED = 7,
};

// States of the feed controller.
enum : int32_t {
    FEED_STATE_INITIAL = 1,
    FEED_STATE_START_UP = 2,
    FEED_STATE_FULL_SPEED = 3,
    FEED_STATE_BRAKING = 4,
    FEED_STATE_NEXT_STRETCH = 5,
    FEED_STATE_FINAL_STOP = 6,
    FEED_STATE_EMERGENCY = 7,
};

// Ramp shapes; anything but the raised cosine ramps linearly.
enum : int32_t { RAMP_LINEAR = 1, RAMP_RAISED_COSINE = 2 };

// One command for the interpolator; the dispatcher writes the result back into it.
struct INTERP_COMMAND {
    int32_t m_result;
    int32_t m_kind;
    int32_t m_axisCount;  // at most INTERP_MAX_AXES are used
    // Set coordinates: the new position. A coordinate at or above INVALID_VALUE is not given: the
    // axis stays where it is.
    double m_target[INTERP_MAX_AXES];
    double m_feed;  // per minute for FEED_PER_MINUTE, per revolution otherwise
    int32_t m_feedType;
    int32_t m_paramCount;  // how many of the next seven are valid, counted from the first
    double m_accelMmPerS2;
    double m_decelMmPerS2;
    double m_emergencyDecelMmPerS2;
    double m_ramp;  // 2 = raised cosine
    double m_startAngleDeg;
    double m_endAngleDeg;
    double m_preferWantedSpeed;
    int32_t m_mNumber;
    int32_t m_letterCount;  // 26
    double m_letters[INTERP_LETTERS];
    double m_arcCentre[2];                   // on the plane's first and second axis
    int32_t m_planeAxes[2];                  // indices of the plane's first and second axis
    int32_t m_commandId;                     // the caller's number of the command
    double m_backlash[INTERP_MAX_AXES];      // per axis, positive or negative
    double m_backlashStep[INTERP_MAX_AXES];  // per axis, applied once per tick
    double m_inPositionTolerance;            // EMAX
    double m_minimalFeed;
    int32_t m_spindleIncPerRev;
    int32_t m_spindleStartWindow;  // increments
    int32_t m_traceLevel;
    int64_t m_mFunctionTimeoutUs;  // 0 = wait for the acknowledgement only
};
static_assert(sizeof(INTERP_COMMAND) == 616);

// The record the driver passes to every step: time, spindle and override in; position, feed,
// state and the M function being waited for out.
struct INTERP_STATUS {
    int32_t m_axisCount;  // in: axes to step and report, at most INTERP_MAX_AXES
    double m_position[INTERP_MAX_AXES];
    double m_feed;            // per minute for FEED_PER_MINUTE, as is otherwise
    double m_programmedFeed;  // of the entry in progress, in the unit of m_feed
    int32_t m_feedType;
    int32_t m_fixedWord;  // always 4
    double m_feedChange;  // feed now minus feed at the tick's start
    double m_feedChangeNegated;
    double m_ramp;      // configured ramp shape
    int32_t m_mNumber;  // M function waited for; the driver clears it to acknowledge
    int32_t m_letterCount;
    double m_letters[INTERP_LETTERS];
    int32_t m_commandId;
    int32_t m_state;
    double m_backlashOffset[INTERP_MAX_AXES];
    int32_t m_ringHead;
    int32_t m_ringTail;
    int64_t m_timeUs;             // in: monotonic
    int64_t m_spindleIncrements;  // in: spindle encoder position
    double m_feedOverride;        // in: factor; below 0.01 counts as 0.01
    int32_t m_externalInput;      // in: ends the wait of FEED_EXTERNAL_INPUT
};
static_assert(sizeof(INTERP_STATUS) == 480);

// One axis of a motion entry.
struct MOTION_AXIS {
    double m_target;
    double m_start;
    double m_current;
    double m_startDirection;  // component of the direction at the start
    double m_endDirection;    // component of the direction at the end
    double m_centre;          // arc axes
    int32_t m_type;           // AXIS_LINEAR, AXIS_ARC_COSINE, AXIS_ARC_SINE
};
static_assert(sizeof(MOTION_AXIS) == 56);

// One slot of the motion ring: a line, an arc or an M function.
struct MOTION_ENTRY {
    MOTION_AXIS m_axis[INTERP_MAX_AXES];
    int32_t m_state;
    int32_t m_arcDirection;  // 0 line, INTERP_CMD_ARC_CW or INTERP_CMD_ARC_CCW
    double m_length;
    double m_startPathPos;  // travelled length at which the entry begins
    double m_feed;          // per trajectory second
    double m_accelMmPerS2;
    double m_decelMmPerS2;
    double m_startAngleRad;  // arcs: angle of the start about the centre
    double m_radius;
    double m_sweepRad;  // signed: negative clockwise
    int32_t m_feedType;
    int32_t m_commandId;
    int32_t m_mNumber;
    int32_t m_letterCount;
    double m_letters[INTERP_LETTERS];
    int64_t m_mFunctionTimeoutUs;
};
static_assert(sizeof(MOTION_ENTRY) == 864);

// One stretch of the speed plan: positions are travelled lengths along the whole path.
struct SPEED_ENTRY {
    int32_t m_inUse;
    int32_t m_endFixed;  // set when a following move of the same speed extended the stretch
    double m_startPos;
    double m_endPos;
    double m_fullSpeedPos;  // where acceleration ends
    double m_breakPos;      // where braking begins
    double m_startSpeed;
    double m_fullSpeed;  // the highest speed the stretch reaches
    double m_endSpeed;
    double m_wantedSpeed;  // programmed feed
    double m_accelMmPerS2;
    double m_decelMmPerS2;
    int64_t m_rampStartTime;  // trajectory time when the current ramp began
    int64_t m_rampDuration;   // trajectory time units, at least 1
    double m_rampSpeedDifference;
};
static_assert(sizeof(SPEED_ENTRY) == 112);
