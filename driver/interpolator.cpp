// The interpolator's ring of motion entries, its commands and its per-tick step: positions of
// lines and arcs, the waits for M functions, the spindle and the external input, and backlash.
#include "driver/interpolator.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <limits>
#include <locale.h>
#include <numbers>

#include "include/cmd_params.h"

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kTwoPi = 2 * kPi;
constexpr double kMinOverride = 0.01;             // an override of 0 still moves, at 1 %
constexpr double kEmergencyOverrideRaise = 0.01;  // an emergency stop runs a little above a low override
constexpr double kArcRadiusTolerance = 0.001;     // start and end of an arc must agree this well on the radius

// Defaults until the driver sends its parameters.
constexpr double kDefaultAccelMmPerS2 = 50.0;
constexpr double kDefaultDecelMmPerS2 = 50.0;
constexpr double kDefaultEmergencyDecelMmPerS2 = 100.0;
constexpr double kDefaultStartAngleRad = kPi / 6;  // 30°
constexpr double kDefaultEndAngleRad = kPi / 3;    // 60°
constexpr double kDefaultInPositionTolerance = 1e-5;
constexpr double kDefaultMinimalFeed = 0.01;
constexpr int64_t kDefaultSpindleIncPerRev = 0x10000;
constexpr int64_t kDefaultSpindleStartWindow = 1000;
constexpr int kSpindleWindowDivisor = 100;  // a new encoder resolution opens a window of 1 % of a turn

constexpr int kTraceAlways = std::numeric_limits<int>::min();  // refusals are traced at any level

double Radians(double degrees)
{
    return degrees * kPi / 180.0;
}

// Rates, tolerances and feeds the caller sends count only when they are usable numbers.
bool PositiveFinite(double value)
{
    return value > 0 && std::isfinite(value);
}

// Time and encoder counts come from the driver's counters: a difference that would overflow, or a
// clock that went back, must not turn into a wild step.
int64_t ElapsedSince(int64_t now, int64_t before)
{
    int64_t elapsed;
    if (__builtin_sub_overflow(now, before, &elapsed))
        return now > before ? std::numeric_limits<int64_t>::max() : 0;
    return std::max<int64_t>(elapsed, 0);
}
uint64_t Distance(int64_t a, int64_t b)
{
    return a >= b ? static_cast<uint64_t>(a) - static_cast<uint64_t>(b)
                  : static_cast<uint64_t>(b) - static_cast<uint64_t>(a);
}
int64_t SaturatingAdd(int64_t a, int64_t b)
{
    int64_t sum;
    if (__builtin_add_overflow(a, b, &sum))
        return b > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
    return sum;
}

// Trace lines read the same whatever locale the program runs in.
locale_t CLocale()
{
    static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return c;
}

// Where a spindle count lies within its turn, counted from the whole-turn crossing that the
// spindle passed last in the direction it turns: 0 at the crossing, up to a turn less one.
int64_t TurnPhase(int64_t count, int64_t incPerRev, bool backwards)
{
    int64_t phase = count % incPerRev;
    if (phase < 0)
        phase += incPerRev;
    return backwards && phase != 0 ? incPerRev - phase : phase;
}

// The trace names the driver's four axes by their letters and any further one by its number.
char AxisLetter(int axis)
{
    constexpr char kLetters[] = "XYZC";
    return axis < static_cast<int>(std::size(kLetters)) - 1 ? kLetters[axis] : static_cast<char>('0' + axis);
}

int32_t RoundHalfAwayToInt32(double value)
{
    const double rounded = std::round(value);
    if (!(rounded > std::numeric_limits<int32_t>::min()))
        return std::numeric_limits<int32_t>::min();
    if (rounded >= std::numeric_limits<int32_t>::max())
        return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(rounded);
}

double NormalisedAngle(double radians)
{
    double a = std::fmod(radians, kTwoPi);
    if (a < 0)
        a += kTwoPi;
    return a;
}

// Components of the tangent of an arc at `angle` (N = angle ∓ π/2), built from the exact offsets
// of the point from the centre so that a point on an axis gives an exact 0.
void ArcDirection(double n, double offsetA, double offsetB, double& dirA, double& dirB)
{
    const double m = NormalisedAngle(n);
    const double cosSign = (m > kPi / 2 && m <= 3 * kPi / 2) ? -1.0 : 1.0;
    const double sinSign = (m >= 0 && m <= kPi) ? 1.0 : -1.0;
    dirA = cosSign * std::abs(offsetB);
    dirB = sinSign * std::abs(offsetA);
}

void StderrSink(void*, const char* line)
{
    std::fputs(line, stderr);
}

}  // namespace

const char* InterpolatorResultName(int result)
{
    static const char* const kNames[] = {
        "INTERPOLATOR_ERR_UNKNOWN_COMMAND",
        "INTERPOLATOR_ERR_BUSY",
        "INTERPOLATOR_ERR_INVALID_CIRC_PLANE",
        "INTERPOLATOR_ERR_INVALID_CIRC_CENTER",
        "INTERPOLATOR_ERR_INVALID_CIRC_DIR",
        "INTERPOLATOR_ERR_FULL_BUFFER",
        "INTERPOLATOR_ERR_NO_MOVE",
        "INTERPOLATOR_OK",
    };
    const int index = result - INTERPOLATOR_ERR_UNKNOWN_COMMAND;
    return index >= 0 && index < static_cast<int>(std::size(kNames)) ? kNames[index] : "INTERPOLATOR_ERR_UNKNOWN";
}

CInterpolatorImpl::CInterpolatorImpl() : m_traceSink(StderrSink)
{
    ResetToDefaults();
}

CInterpolatorImpl::~CInterpolatorImpl()
{
    std::free(m_ring);
    std::free(m_speed);
}

void CInterpolatorImpl::ResetToDefaults()
{
    m_head = m_tail = 0;
    m_speedInProgress = m_speedLast = 0;
    m_commandAxes = m_stepAxes = INTERP_MAX_AXES;
    m_pathLength = m_travelled = m_pathLengthSeen = 0;
    m_actualFeed = m_feedAtTickStart = 0;
    m_minimalFeed = kDefaultMinimalFeed;
    m_override = 1;
    m_defaultAccelMmPerS2 = kDefaultAccelMmPerS2;
    m_defaultDecelMmPerS2 = kDefaultDecelMmPerS2;
    m_emergency = 0;
    m_emergencyDecelMmPerS2 = kDefaultEmergencyDecelMmPerS2;
    m_cornerStartAngleRad = kDefaultStartAngleRad;
    m_cornerEndAngleRad = kDefaultEndAngleRad;
    m_inPosition = m_running = 0;
    m_ramp = m_rampInUse = 0;
    m_preferWantedSpeed = 0;
    m_prevTimeUs = m_prevSpindleIncrements = m_trajectoryTime = m_mWaitTimeUs = 0;
    m_clockStarted = false;
    ForgetThreadEntry();
    m_spindleIncPerRev = kDefaultSpindleIncPerRev;
    m_spindleStartWindow = kDefaultSpindleStartWindow;
    m_inPositionTolerance = kDefaultInPositionTolerance;
    for (int i = 0; i < INTERP_MAX_AXES; ++i) {
        m_commandedPos[i] = m_tickStartPos[i] = 0;
        m_backlashOffset[i] = m_backlashNegLimit[i] = m_backlashPosLimit[i] = m_backlashStep[i] = 0;
    }
    m_feedState = FEED_STATE_INITIAL;
}

bool CInterpolatorImpl::Allocate(int entries)
{
    std::free(m_ring);
    std::free(m_speed);
    m_ring = nullptr;
    m_speed = nullptr;
    m_capacity = 0;
    ResetToDefaults();
    if (entries <= 0)
        return false;
    // Zero-filled and untouched until used: 100000 entries cost address space, not memory.
    m_ring = static_cast<MOTION_ENTRY*>(std::calloc(static_cast<size_t>(entries), sizeof(MOTION_ENTRY)));
    m_speed = static_cast<SPEED_ENTRY*>(std::calloc(static_cast<size_t>(entries), sizeof(SPEED_ENTRY)));
    if (!m_ring || !m_speed) {
        std::free(m_ring);
        std::free(m_speed);
        m_ring = nullptr;
        m_speed = nullptr;
        Trace(kTraceAlways, "Interpolator Allocation %i items failed\n", entries);
        return false;
    }
    m_capacity = entries;
    return true;
}

void CInterpolatorImpl::SetTraceSink(TraceSink sink, void* context)
{
    m_traceSink = sink;
    m_traceContext = context;
}

void CInterpolatorImpl::Trace(int level, const char* format, ...) const
{
    if (!m_traceSink || (level != kTraceAlways && level > m_traceLevel))
        return;
    char line[2048];
    va_list args;
    va_start(args, format);
    const locale_t previous = uselocale(CLocale());
    std::vsnprintf(line, sizeof line, format, args);
    uselocale(previous);
    va_end(args);
    m_traceSink(m_traceContext, line);
}

void CInterpolatorImpl::TraceMoveCommand(const char* operation, const INTERP_COMMAND& c, const char* outcome) const
{
    if (!m_traceSink || (outcome == nullptr && m_traceLevel < 1))
        return;
    if (c.m_kind == INTERP_CMD_LINEAR)
        Trace(kTraceAlways, "CInterpolatorImpl::%s(%i):\nFrom   To    Feed %g, Type %i\n", operation, c.m_commandId,
              c.m_feed, c.m_feedType);
    else
        Trace(kTraceAlways, "CInterpolatorImpl::%s(%i,%i):\nFrom   To    Feed %g, type %i\n", operation,
              c.m_planeAxes[0], c.m_planeAxes[1], c.m_feed, c.m_feedType);
    for (int i = 0; i < m_commandAxes; ++i)
        Trace(kTraceAlways, "%i:   %g     %g\n", i, m_commandedPos[i], c.m_target[i]);
    if (outcome)
        Trace(kTraceAlways, "    returns %s\n", outcome);
}

int CInterpolatorImpl::Dispatch(INTERP_COMMAND& command)
{
    int result;
    switch (command.m_kind) {
    case INTERP_CMD_LINEAR:
        result = Linear(command);
        break;
    case INTERP_CMD_ARC_CW:
    case INTERP_CMD_ARC_CCW:
        result = Arc(command);
        break;
    case INTERP_CMD_STOP:
        result = Stop(command);
        break;
    case INTERP_CMD_START:
        result = Start();
        break;
    case INTERP_CMD_SET_COORDS:
        result = SetCoords(command);
        break;
    case INTERP_CMD_SET_PARAMS:
        result = SetParams(command);
        break;
    case INTERP_CMD_M_FUNCTION:
        result = MFunc(command);
        break;
    default:
        Trace(kTraceAlways, "CInterpolatorImpl: unknown command %i\n", command.m_kind);
        result = INTERPOLATOR_ERR_UNKNOWN_COMMAND;
        break;
    }
    command.m_result = result;
    return result;
}

// The slot a new entry goes into: the tail of an empty ring, else the one after head.
bool CInterpolatorImpl::TakeSlot(int& slot)
{
    if (m_capacity == 0)
        return false;
    if (RingEmpty()) {
        slot = m_tail;
        return true;
    }
    // Stretches of the speed plan can outlive their motion entries (an entry ends early once in
    // position, zero-length ones are skipped with it, and the final stop walks no stretches), so
    // the plan can fill before the ring does; a new stretch would then overwrite the last one and
    // lose its part of the path. Passed stretches make room; without any, the move must wait.
    if (Next(m_speedLast) == m_speedInProgress && !ReleasePassedStretches())
        return false;
    slot = Next(m_head);
    return slot != m_tail;
}

void CInterpolatorImpl::TakeMoveParameters(const INTERP_COMMAND& c, MOTION_ENTRY& e)
{
    e.m_accelMmPerS2 =
        c.m_paramCount >= 1 && PositiveFinite(c.m_accelMmPerS2) ? c.m_accelMmPerS2 : m_defaultAccelMmPerS2;
    e.m_decelMmPerS2 =
        std::min(c.m_paramCount >= 2 && PositiveFinite(c.m_decelMmPerS2) ? c.m_decelMmPerS2 : m_defaultDecelMmPerS2,
                 m_emergencyDecelMmPerS2);
    // The corner angles travel with each move: the junction into a move follows its angles.
    if (c.m_paramCount >= 5)
        m_cornerStartAngleRad = Radians(c.m_startAngleDeg);
    if (c.m_paramCount >= 6)
        m_cornerEndAngleRad = std::max(Radians(c.m_endAngleDeg), m_cornerStartAngleRad);
    if (c.m_paramCount >= 7)
        m_preferWantedSpeed = static_cast<int>(std::lround(c.m_preferWantedSpeed));
    e.m_feedType = c.m_feedType;
    e.m_commandId = c.m_commandId;
    e.m_mNumber = c.m_mNumber;
    e.m_letterCount = std::clamp(c.m_letterCount, 0, INTERP_LETTERS);
    std::copy_n(c.m_letters, INTERP_LETTERS, e.m_letters);
    e.m_feed = c.m_feedType == FEED_PER_MINUTE ? c.m_feed / 60.0 : c.m_feed;
    // A move must make progress; the driver never sends a feed of 0 or less, but nothing else stops
    // it. A small positive feed stays: MinimalFeed is per second and would change a feed per
    // revolution of 0.2 mm into one of its own size.
    if (!(e.m_feed > 0))
        e.m_feed = m_minimalFeed;
}

// Puts a built entry into its slot, extends the path and plans its speed.
int CInterpolatorImpl::QueueEntry(int slot, const MOTION_ENTRY& entry)
{
    const bool freshPlan = RingEmpty();
    const int previous = m_head;
    MOTION_ENTRY& e = m_ring[slot];
    e = entry;
    e.m_startPathPos = m_pathLength;
    m_pathLength += e.m_length;
    m_head = slot;
    if (freshPlan)
        FirstMovement(e);
    else
        CornerCheck(m_ring[previous], e);
    for (int i = 0; i < INTERP_MAX_AXES; ++i)
        m_commandedPos[i] = e.m_axis[i].m_target;
    if (!m_running)
        m_emergency = 0;
    return INTERPOLATOR_OK;
}

// The opening every move shares: the axes it names, the slot it goes into and the parameters it
// carries. False when the ring has no room; the refusal is traced.
bool CInterpolatorImpl::BeginMove(const char* operation, const INTERP_COMMAND& c, int& slot, MOTION_ENTRY& e)
{
    m_commandAxes = std::clamp(c.m_axisCount, 0, INTERP_MAX_AXES);
    if (!TakeSlot(slot)) {
        char outcome[80];
        std::snprintf(outcome, sizeof outcome, "INTERPOLATOR_ERR_FULL_BUFFER (head %i, tail %i)", m_head, m_tail);
        TraceMoveCommand(operation, c, outcome);
        return false;
    }
    e = MOTION_ENTRY{};
    TakeMoveParameters(c, e);
    return true;
}

// Where axis i of a move goes: its target, or where the path already ends when the command does
// not name the axis or leaves its coordinate out.
double CInterpolatorImpl::MoveTarget(const INTERP_COMMAND& c, int i) const
{
    return i < m_commandAxes && IsGiven(c.m_target[i]) ? c.m_target[i] : m_commandedPos[i];
}

// The close every move shares once its axes and length are known: refuses a move without length or
// one the speed plan has no room for, sets the wait it starts with and queues it.
int CInterpolatorImpl::FinishMove(const char* operation, const INTERP_COMMAND& c, int slot, MOTION_ENTRY& e)
{
    // A target that is not a finite number gives no move: the path could never reach it.
    if (!(e.m_length > 0) || !std::isfinite(e.m_length)) {
        TraceMoveCommand(operation, c, "INTERPOLATOR_ERR_NO_MOVE");
        return INTERPOLATOR_ERR_NO_MOVE;
    }
    if (RingEmpty() && !CanStartPlan()) {
        TraceMoveCommand(operation, c, "INTERPOLATOR_ERR_FULL_BUFFER (2)");
        return INTERPOLATOR_ERR_FULL_BUFFER;
    }
    e.m_state = c.m_feedType == FEED_THREAD           ? MOTION_WAIT_SPINDLE
                : c.m_feedType == FEED_EXTERNAL_INPUT ? MOTION_WAIT_INPUT
                                                      : MOTION_MOVING;
    TraceMoveCommand(operation, c, nullptr);
    return QueueEntry(slot, e);
}

int CInterpolatorImpl::Linear(const INTERP_COMMAND& c)
{
    int slot;
    MOTION_ENTRY e;
    if (!BeginMove("Linear", c, slot, e))
        return INTERPOLATOR_ERR_FULL_BUFFER;
    double sumSq = 0;
    for (int i = 0; i < INTERP_MAX_AXES; ++i) {
        MOTION_AXIS& a = e.m_axis[i];
        a.m_start = a.m_current = m_commandedPos[i];
        a.m_target = MoveTarget(c, i);
        a.m_startDirection = a.m_endDirection = a.m_target - a.m_start;
        a.m_type = AXIS_LINEAR;
        sumSq += a.m_startDirection * a.m_startDirection;
    }
    e.m_length = std::sqrt(sumSq);
    return FinishMove("Linear", c, slot, e);
}

int CInterpolatorImpl::Arc(const INTERP_COMMAND& c)
{
    int slot;
    MOTION_ENTRY e;
    if (!BeginMove("Arc", c, slot, e))
        return INTERPOLATOR_ERR_FULL_BUFFER;
    e.m_arcDirection = c.m_kind;

    const int a = c.m_planeAxes[0], b = c.m_planeAxes[1];
    if (a < 0 || a >= b) {
        TraceMoveCommand("Arc", c, "INTERPOLATOR_ERR_INVALID_CIRC_PLANE");
        return INTERPOLATOR_ERR_INVALID_CIRC_PLANE;
    }
    if (b >= m_commandAxes) {
        TraceMoveCommand("Arc", c, "INTERPOLATOR_ERR_INVALID_CIRC_PLANE (2)");
        return INTERPOLATOR_ERR_INVALID_CIRC_PLANE;
    }
    if (c.m_kind != INTERP_CMD_ARC_CW && c.m_kind != INTERP_CMD_ARC_CCW) {
        TraceMoveCommand("Arc", c, "INTERPOLATOR_ERR_INVALID_CIRC_DIR");
        return INTERPOLATOR_ERR_INVALID_CIRC_DIR;
    }
    const double centreA = c.m_arcCentre[0], centreB = c.m_arcCentre[1];
    const double startA = m_commandedPos[a] - centreA, startB = m_commandedPos[b] - centreB;
    const double endA = c.m_target[a] - centreA, endB = c.m_target[b] - centreB;
    const double radius = std::hypot(startA, startB);
    if (!(std::abs(std::hypot(endA, endB) - radius) <= kArcRadiusTolerance)) {
        TraceMoveCommand("Arc", c, "INTERPOLATOR_ERR_INVALID_CIRC_CENTER");
        return INTERPOLATOR_ERR_INVALID_CIRC_CENTER;
    }
    // An arc's plane needs both of its coordinates: without one there is no circle to run.
    if (!IsGiven(m_commandedPos[a]) || !IsGiven(m_commandedPos[b]) || !IsGiven(c.m_target[a]) ||
        !IsGiven(c.m_target[b])) {
        TraceMoveCommand("Arc", c, "INTERPOLATOR_ERR_INVALID_CIRC_PLANE (3)");
        return INTERPOLATOR_ERR_INVALID_CIRC_PLANE;
    }

    double startAngle = NormalisedAngle(std::atan2(startB, startA));
    double endAngle = NormalisedAngle(std::atan2(endB, endA));
    double arcLength, tangentOffset;
    if (c.m_kind == INTERP_CMD_ARC_CW) {
        while (startAngle < endAngle)
            startAngle += kTwoPi;
        arcLength = radius * (startAngle - endAngle);
        e.m_sweepRad = -(startAngle - endAngle);
        tangentOffset = -kPi / 2;
    } else {
        while (endAngle < startAngle)
            endAngle += kTwoPi;
        arcLength = radius * (endAngle - startAngle);
        e.m_sweepRad = endAngle - startAngle;
        tangentOffset = kPi / 2;
    }
    e.m_startAngleRad = startAngle;
    e.m_radius = radius;

    double linearSq = 0;
    for (int i = 0; i < INTERP_MAX_AXES; ++i) {
        MOTION_AXIS& ax = e.m_axis[i];
        ax.m_start = ax.m_current = m_commandedPos[i];
        ax.m_target = MoveTarget(c, i);
        if (i == a || i == b)
            continue;
        ax.m_type = AXIS_LINEAR;
        ax.m_startDirection = ax.m_endDirection = ax.m_target - ax.m_start;
        linearSq += ax.m_startDirection * ax.m_startDirection;
    }
    MOTION_AXIS& axisA = e.m_axis[a];
    MOTION_AXIS& axisB = e.m_axis[b];
    axisA.m_type = AXIS_ARC_COSINE;
    axisA.m_centre = centreA;
    axisB.m_type = AXIS_ARC_SINE;
    axisB.m_centre = centreB;
    ArcDirection(startAngle + tangentOffset, startA, startB, axisA.m_startDirection, axisB.m_startDirection);
    ArcDirection(endAngle + tangentOffset, endA, endB, axisA.m_endDirection, axisB.m_endDirection);

    e.m_length = std::sqrt(arcLength * arcLength + linearSq);
    return FinishMove("Arc", c, slot, e);
}

int CInterpolatorImpl::MFunc(const INTERP_COMMAND& c)
{
    int slot;
    if (!TakeSlot(slot) || (RingEmpty() && !CanStartPlan())) {
        Trace(kTraceAlways, "CInterpolatorImpl::MFunc returns INTERPOLATOR_ERR_FULL_BUFFER (head %i, tail %i)\n",
              m_head, m_tail);
        return INTERPOLATOR_ERR_FULL_BUFFER;
    }
    MOTION_ENTRY e{};
    e.m_state = MOTION_M_PENDING;
    e.m_accelMmPerS2 = m_defaultAccelMmPerS2;
    e.m_decelMmPerS2 = m_defaultDecelMmPerS2;
    // It reports the feed type of the move before it; having no length, it passes on the real clock.
    e.m_feedType = m_ring[m_head].m_feedType;
    e.m_commandId = c.m_commandId;
    e.m_mNumber = c.m_mNumber;
    e.m_letterCount = std::clamp(c.m_letterCount, 0, INTERP_LETTERS);
    std::copy_n(c.m_letters, INTERP_LETTERS, e.m_letters);
    e.m_mFunctionTimeoutUs = c.m_mFunctionTimeoutUs;
    for (int i = 0; i < INTERP_MAX_AXES; ++i) {
        MOTION_AXIS& a = e.m_axis[i];
        a.m_start = a.m_current = a.m_target = m_commandedPos[i];
    }
    if (m_traceLevel >= 1)
        Trace(1, "CInterpolatorImpl::MFunc(%i): M%i\n", c.m_commandId, c.m_mNumber);
    return QueueEntry(slot, e);  // its feed of 0 brings the path to a stop here
}

int CInterpolatorImpl::Start()
{
    if (m_running) {
        Trace(2, "CInterpolatorImpl::Start is BUSY\n");
        return INTERPOLATOR_ERR_BUSY;
    }
    if (m_capacity == 0)
        return INTERPOLATOR_ERR_FULL_BUFFER;
    if (m_ring[m_tail].m_state == MOTION_DONE)
        return INTERPOLATOR_ERR_NO_MOVE;
    m_travelled = 0;
    m_actualFeed = 0;
    m_emergency = 0;
    m_trajectoryTime = 0;
    m_mWaitTimeUs = 0;
    m_feedState = FEED_STATE_INITIAL;
    m_pathLengthSeen = m_pathLength;
    ForgetThreadEntry();
    m_running = 1;
    return INTERPOLATOR_OK;
}

// Forgets everything queued; the machine stays where the entry in progress left it.
void CInterpolatorImpl::DropMotion()
{
    MOTION_ENTRY& tail = m_ring[m_tail];
    tail.m_state = MOTION_DONE;
    for (int i = 0; i < INTERP_MAX_AXES; ++i)
        m_commandedPos[i] = tail.m_axis[i].m_current;
    m_head = m_tail;
    ClearSpeedPlan();
    m_actualFeed = 0;
    m_pathLength = 0;
    m_feedState = FEED_STATE_INITIAL;
    ForgetThreadEntry();
}

int CInterpolatorImpl::Stop(const INTERP_COMMAND& c)
{
    if (m_capacity == 0)
        return INTERPOLATOR_ERR_FULL_BUFFER;
    if (m_running) {
        if (c.m_paramCount >= 3 && PositiveFinite(c.m_emergencyDecelMmPerS2) &&
            c.m_emergencyDecelMmPerS2 > m_emergencyDecelMmPerS2)
            m_emergencyDecelMmPerS2 = c.m_emergencyDecelMmPerS2;
        if (m_emergency && m_actualFeed == 0) {
            // Asked again before a tick could end the stop: nothing moves, so end it now.
            DropMotion();
            m_running = 0;
        }
        m_emergency = 1;
    } else {
        m_emergency = 0;
        DropMotion();
    }
    return INTERPOLATOR_OK;
}

int CInterpolatorImpl::SetCoords(const INTERP_COMMAND& c)
{
    // Queued moves start from the commanded position: renaming it under them would move their
    // targets, so queued moves refuse it like running ones.
    if (m_running || (m_capacity > 0 && m_ring[m_tail].m_state != MOTION_DONE)) {
        Trace(kTraceAlways, "CInterpolatorImpl::SetCoords INTERPOLATOR_ERR_BUSY\n");
        return INTERPOLATOR_ERR_BUSY;
    }
    if (m_capacity == 0) {
        Trace(kTraceAlways, "CInterpolatorImpl::SetCoords INTERPOLATOR_ERR_FULL_BUFFER\n");
        return INTERPOLATOR_ERR_FULL_BUFFER;
    }
    MOTION_ENTRY& tail = m_ring[m_tail];
    const int axes = std::clamp(c.m_axisCount, 0, INTERP_MAX_AXES);
    for (int i = 0; i < axes; ++i) {
        // Left out, or not a coordinate: the axis keeps its own.
        if (!IsGiven(c.m_target[i]) || !std::isfinite(c.m_target[i]))
            continue;
        // The new coordinate says from which side the axis came, so the backlash takes that side.
        if (c.m_target[i] > m_commandedPos[i])
            m_backlashOffset[i] = m_backlashPosLimit[i];
        else if (c.m_target[i] < m_commandedPos[i])
            m_backlashOffset[i] = m_backlashNegLimit[i];
        m_commandedPos[i] = c.m_target[i];
        tail.m_axis[i].m_target = tail.m_axis[i].m_start = tail.m_axis[i].m_current = c.m_target[i];
    }
    return INTERPOLATOR_OK;
}

int CInterpolatorImpl::SetParams(const INTERP_COMMAND& c)
{
    if (m_running) {
        Trace(kTraceAlways, "CInterpolatorImpl::SetParams INTERPOLATOR_ERR_BUSY\n");
        return INTERPOLATOR_ERR_BUSY;
    }
    if (m_capacity == 0) {
        Trace(kTraceAlways, "CInterpolatorImpl::SetParams INTERPOLATOR_ERR_FULL_BUFFER\n");
        return INTERPOLATOR_ERR_FULL_BUFFER;
    }
    if (c.m_paramCount >= 1 && PositiveFinite(c.m_accelMmPerS2))
        m_defaultAccelMmPerS2 = m_defaultDecelMmPerS2 = c.m_accelMmPerS2;
    if (c.m_paramCount >= 2 && PositiveFinite(c.m_decelMmPerS2))
        m_defaultDecelMmPerS2 = c.m_decelMmPerS2;
    if (c.m_paramCount >= 3 && PositiveFinite(c.m_emergencyDecelMmPerS2))
        m_emergencyDecelMmPerS2 = c.m_emergencyDecelMmPerS2;
    m_emergencyDecelMmPerS2 = std::max(m_emergencyDecelMmPerS2, m_defaultDecelMmPerS2);
    const int axes = std::clamp(c.m_axisCount, 0, INTERP_MAX_AXES);
    for (int i = 0; i < axes; ++i) {
        m_backlashNegLimit[i] = c.m_backlash[i] < 0 ? c.m_backlash[i] : 0;
        m_backlashPosLimit[i] = c.m_backlash[i] >= 0 ? c.m_backlash[i] : 0;
        // The step is a size: a negative backlash comes with a negative step (backlash / 20), and
        // taken as signed it would drive the offset away from its limit without end.
        m_backlashStep[i] = std::isfinite(c.m_backlashStep[i]) ? std::abs(c.m_backlashStep[i]) : 0;
    }
    if (PositiveFinite(c.m_inPositionTolerance))
        m_inPositionTolerance = c.m_inPositionTolerance;
    m_traceLevel = c.m_traceLevel;
    if (c.m_spindleIncPerRev > 0) {
        m_spindleIncPerRev = c.m_spindleIncPerRev;
        m_spindleStartWindow = m_spindleIncPerRev / kSpindleWindowDivisor;
    }
    if (c.m_spindleStartWindow > 0)
        m_spindleStartWindow = c.m_spindleStartWindow;
    m_minimalFeed = PositiveFinite(c.m_minimalFeed) ? c.m_minimalFeed : kDefaultMinimalFeed;
    if (c.m_paramCount >= 4 && c.m_ramp > 0)
        m_ramp = std::lround(c.m_ramp) == 2 ? RAMP_RAISED_COSINE : RAMP_LINEAR;
    else
        m_ramp = RAMP_RAISED_COSINE;
    if (c.m_paramCount >= 7)
        m_preferWantedSpeed = static_cast<int>(std::lround(c.m_preferWantedSpeed));
    return INTERPOLATOR_OK;
}

int CInterpolatorImpl::State() const
{
    if (m_emergency)
        return m_running ? INTERP_STATE_EMERGENCY_STOPPING : INTERP_STATE_EMERGENCY_STOPPED;
    if (m_running)
        return INTERP_STATE_RUNNING;
    return m_capacity > 0 && m_ring[m_tail].m_state != MOTION_DONE ? INTERP_STATE_QUEUED : INTERP_STATE_IDLE;
}

void CInterpolatorImpl::UpdatePositions(MOTION_ENTRY& e)
{
    const double c = e.m_length == 0 ? 1.0 : std::clamp((m_travelled - e.m_startPathPos) / e.m_length, 0.0, 1.0);
    const double angle = e.m_startAngleRad + c * e.m_sweepRad;
    bool inPosition = true;
    for (MOTION_AXIS& a : e.m_axis) {
        switch (a.m_type) {
        case AXIS_ARC_COSINE:
            a.m_current = e.m_radius * std::cos(angle) + a.m_centre;
            break;
        case AXIS_ARC_SINE:
            a.m_current = e.m_radius * std::sin(angle) + a.m_centre;
            break;
        default:
            a.m_current = a.m_start + c * a.m_startDirection;
            break;
        }
        if (std::abs(a.m_current - a.m_target) > m_inPositionTolerance)
            inPosition = false;
    }
    // An arc that ends where it starts (a nearly full circle) is near its target on its first
    // steps too: it is in position only when little of its path is left.
    if (e.m_arcDirection && (1.0 - c) * e.m_length > m_inPositionTolerance)
        inPosition = false;
    m_inPosition = inPosition;
    if (inPosition || c >= 1) {
        for (MOTION_AXIS& a : e.m_axis)
            a.m_current = a.m_target;
        e.m_state = MOTION_DONE;
    }
}

// Spindle-synchronised moves run on spindle time: a millionth of a revolution per unit.
int64_t CInterpolatorImpl::TickStep(const MOTION_ENTRY& e, const INTERP_STATUS& status, int64_t dtUs)
{
    double step;
    // An entry without length (an M function) has nothing to synchronise with the spindle: it
    // passes on the real clock, so a spindle stopped after a feed per revolution cannot hold it.
    if (e.m_feedType == FEED_PER_MINUTE || e.m_length == 0) {
        step = static_cast<double>(dtUs);
    } else {
        const double turned = static_cast<double>(Distance(status.m_spindleIncrements, m_prevSpindleIncrements));
        step = turned / static_cast<double>(m_spindleIncPerRev) * 1e6;
        if (turned > 0)
            Trace(3, "Spindle %" PRId64 " -> %" PRId64 ", time %.0f, nInc %" PRId64 "\n", m_prevSpindleIncrements,
                  status.m_spindleIncrements, step, m_spindleIncPerRev);
    }
    // Threads follow the spindle at 100 %: the override would cut the thread's pitch.
    if (e.m_feedType != FEED_THREAD && e.m_feedType != FEED_EXTERNAL_INPUT)
        return RoundHalfAwayToInt32(step * m_override);
    return step >= 9.0e18 ? int64_t{9'000'000'000'000'000'000} : static_cast<int64_t>(step);
}

// A thread entry starts on the first tick whose count lies in the start window after a whole-turn
// crossing, or else on the first tick at which the spindle has passed a crossing since the entry
// became active: a window narrower than the spindle turns in one tick is stepped over, and
// waiting for it would hold the thread for good. Either way the helix is laid from that crossing,
// so where in the window the count happens to be read, or how late the tick comes, moves neither
// the start of the helix nor the groove.
bool CInterpolatorImpl::ThreadStarts(const MOTION_ENTRY& e, const INTERP_STATUS& status)
{
    const int64_t count = status.m_spindleIncrements;
    if (!m_threadArmed) {
        // It became the entry in progress on the tick before, at that tick's count.
        m_threadArmed = true;
        m_threadArmCount = m_prevSpindleIncrements;
    }
    // A spindle turning backwards (M4) counts down, and its turns begin where the count falls
    // through a multiple of a turn.
    const bool backwards = count < m_threadArmCount;
    const int64_t phase = TurnPhase(count, m_spindleIncPerRev, backwards);
    const uint64_t toCrossing =
        static_cast<uint64_t>(m_spindleIncPerRev - TurnPhase(m_threadArmCount, m_spindleIncPerRev, backwards));
    const bool crossed = Distance(count, m_threadArmCount) >= toCrossing;
    if (phase > m_spindleStartWindow && !crossed)
        return false;
    m_threadOnHelix = true;
    m_threadTurnedInc = static_cast<uint64_t>(phase);
    m_threadAxis = 0;
    for (int i = 1; i < INTERP_MAX_AXES; ++i)
        if (std::abs(e.m_axis[i].m_target - e.m_axis[i].m_start) >
            std::abs(e.m_axis[m_threadAxis].m_target - e.m_axis[m_threadAxis].m_start))
            m_threadAxis = i;
    return true;
}

// A started thread is geared to the spindle: its path position is its pitch times the turns since
// the crossing, whatever the ticks in between were, and it runs at its pitch to its end. The feed
// controller's ramps would each lay the helix a little elsewhere.
void CInterpolatorImpl::FollowThreadHelix(MOTION_ENTRY& e, const INTERP_STATUS& status, bool startTick)
{
    if (!startTick) {
        const uint64_t turned = Distance(status.m_spindleIncrements, m_prevSpindleIncrements);
        if (__builtin_add_overflow(m_threadTurnedInc, turned, &m_threadTurnedInc))
            m_threadTurnedInc = std::numeric_limits<uint64_t>::max();
    }
    const double along = e.m_feed * static_cast<double>(m_threadTurnedInc) / static_cast<double>(m_spindleIncPerRev);
    // It ends at its own end: what the spindle turned past it in the last tick is no path of the
    // next move, which would otherwise start that far along (a retract out of the groove at once).
    m_travelled = std::min(e.m_startPathPos + std::min(along, e.m_length), m_pathLength);
    m_actualFeed = e.m_feed;
    UpdatePositions(e);
    // Every tick of the thread, its last included, so that a run's passes can be set against the
    // helix from outside.
    Trace(4, "Thread %" PRId64 " %c %.6f\n", status.m_spindleIncrements, AxisLetter(m_threadAxis),
          e.m_axis[m_threadAxis].m_current);
}

void CInterpolatorImpl::ForgetThreadEntry()
{
    m_threadArmed = false;
    m_threadOnHelix = false;
    m_threadTurnedInc = 0;
}

int CInterpolatorImpl::Step(INTERP_STATUS& status)
{
    if (m_capacity == 0)
        return INTERPOLATOR_ERR_FULL_BUFFER;
    m_stepAxes = std::clamp(status.m_axisCount, 0, INTERP_MAX_AXES);
    MOTION_ENTRY* entry = &m_ring[m_tail];
    for (int i = 0; i < INTERP_MAX_AXES; ++i)
        m_tickStartPos[i] = entry->m_axis[i].m_current;
    m_feedAtTickStart = m_actualFeed;

    // The driver's clock and spindle encoder count from arbitrary origins: the first step
    // measures no time and no turn.
    if (!m_clockStarted) {
        m_prevTimeUs = status.m_timeUs;
        m_prevSpindleIncrements = status.m_spindleIncrements;
        m_clockStarted = true;
    }
    const int64_t dtUs = ElapsedSince(status.m_timeUs, m_prevTimeUs);
    m_prevTimeUs = status.m_timeUs;
    m_override = status.m_feedOverride >= kMinOverride ? status.m_feedOverride : kMinOverride;  // NaN too
    if (m_emergency)
        m_override = std::min(m_override + kEmergencyOverrideRaise, 1.0);

    if (!m_running) {
        status.m_mNumber = 0;
        status.m_letterCount = 0;
        ReportStatus(status);
        return 1;
    }

    bool mWaitEndedThisTick = false;
    bool threadStartTick = false;
    switch (entry->m_state) {
    case MOTION_WAIT_SPINDLE:
        status.m_mNumber = 0;
        if (m_emergency) {
            entry->m_state = MOTION_MOVING;  // not on the helix: the stop ends it where it stands
        } else if (ThreadStarts(*entry, status)) {
            entry->m_state = MOTION_MOVING;
            threadStartTick = true;
        } else {
            m_actualFeed = 0;
        }
        break;
    case MOTION_WAIT_INPUT:
        if (status.m_externalInput || m_emergency)
            entry->m_state = MOTION_MOVING;
        else
            m_actualFeed = 0;
        break;
    case MOTION_M_PENDING:
        m_actualFeed = 0;
        status.m_mNumber = entry->m_mNumber;
        status.m_letterCount = entry->m_letterCount;
        std::copy_n(entry->m_letters, INTERP_LETTERS, status.m_letters);
        entry->m_state = MOTION_M_WAITING;
        Trace(2, "_WAIT_FUNC M %i\n", entry->m_mNumber);
        break;
    case MOTION_M_WAITING:
        m_mWaitTimeUs = SaturatingAdd(m_mWaitTimeUs, dtUs);
        if (status.m_mNumber == 0 || m_emergency) {
            Trace(2, "_WAIT_MFUNC_WAIT_FOR_END M %i, emergency %i\n", entry->m_mNumber, m_emergency);
            entry->m_state = MOTION_MOVING;
            mWaitEndedThisTick = true;
        } else if (entry->m_mFunctionTimeoutUs > 0 && m_mWaitTimeUs >= entry->m_mFunctionTimeoutUs) {
            Trace(2, "_WAIT_MFUNC_WAIT_FOR_END timeout %" PRId64 "\n", entry->m_mFunctionTimeoutUs);
            entry->m_state = MOTION_MOVING;
            mWaitEndedThisTick = true;
        }
        break;
    default:
        break;
    }

    int64_t step = 0;
    if (entry->m_state == MOTION_MOVING) {
        m_mWaitTimeUs = 0;
        status.m_mNumber = 0;
        status.m_letterCount = 0;
        step = TickStep(*entry, status, dtUs);
        m_trajectoryTime = SaturatingAdd(m_trajectoryTime, step);
    }
    // A stop takes the thread off its helix: it brakes at the emergency rate like any move.
    if (m_emergency)
        m_threadOnHelix = false;
    if (m_threadOnHelix && entry->m_state == MOTION_MOVING) {
        FollowThreadHelix(*entry, status, threadStartTick);
        if (entry->m_state == MOTION_DONE)
            FinishEntry(status, mWaitEndedThisTick);
        BacklashStep();
    } else if (step > 0) {
        UpdateFeed(*entry, step);
        if (entry->m_state != MOTION_DONE)
            UpdatePositions(*entry);
        if (entry->m_state == MOTION_DONE)
            FinishEntry(status, mWaitEndedThisTick);
        BacklashStep();
    } else if (m_emergency && entry->m_state == MOTION_MOVING && entry->m_feedType != FEED_PER_MINUTE) {
        // A spindle-synchronised axis stands while its spindle stands: there is nothing left to
        // decelerate, and waiting for the spindle would keep the stop from ever ending.
        m_actualFeed = 0;
        entry->m_state = MOTION_DONE;
        FinishEntry(status, mWaitEndedThisTick);
    }
    ReportStatus(status);
    return 1;
}

// The entry in progress is done: go on with the next one that still has something to do, or
// end the trajectory. Zero-length entries at the path's end (M functions) are still reached.
void CInterpolatorImpl::FinishEntry(INTERP_STATUS& status, bool mWaitEndedThisTick)
{
    ForgetThreadEntry();
    const MOTION_ENTRY& done = m_ring[m_tail];
    if (m_tail != m_head && (m_actualFeed != 0 || !m_emergency)) {
        if (!mWaitEndedThisTick) {
            status.m_mNumber = done.m_mNumber;
            status.m_letterCount = done.m_letterCount;
            std::copy_n(done.m_letters, INTERP_LETTERS, status.m_letters);
        }
        int i = m_tail;
        do {
            i = Next(i);
            MOTION_ENTRY& next = m_ring[i];
            if (next.m_state != MOTION_M_PENDING && next.m_state != MOTION_M_WAITING)
                UpdatePositions(next);
            if (next.m_state != MOTION_DONE) {
                Trace(2, "Next command %i, part %i, feed %g, act_feed %g\n", next.m_commandId, i, next.m_feed,
                      m_actualFeed);
                m_tail = i;
                m_mWaitTimeUs = 0;
                return;
            }
        } while (i != m_head);
        m_tail = m_head;  // every queued entry was passed already
    }
    EndTrajectory();
}

void CInterpolatorImpl::EndTrajectory()
{
    const MOTION_ENTRY& last = m_ring[m_tail];
    m_running = 0;
    for (int i = 0; i < INTERP_MAX_AXES; ++i)
        m_commandedPos[i] = last.m_axis[i].m_current;
    ClearSpeedPlan();
    m_head = m_tail;
    Trace(1,
          "************* End of trajectory, run_flag %i, GlobalDelta %g, act_delta %g, time %" PRId64 ", act_feed %g\n",
          m_running, m_pathLength, m_travelled, m_trajectoryTime, m_actualFeed);
    m_feedState = FEED_STATE_INITIAL;
    m_actualFeed = 0;
    m_pathLength = 0;
    m_mWaitTimeUs = 0;
}

// The offsets only follow the direction each axis moves in; the driver reports them.
void CInterpolatorImpl::BacklashStep()
{
    const MOTION_ENTRY& e = m_ring[m_tail];
    for (int i = 0; i < m_stepAxes; ++i) {
        const double movement = e.m_axis[i].m_current - m_tickStartPos[i];
        double& offset = m_backlashOffset[i];
        if (movement > 0 && offset < m_backlashPosLimit[i])
            offset = std::min(offset + m_backlashStep[i], m_backlashPosLimit[i]);
        else if (movement < 0 && offset > m_backlashNegLimit[i])
            offset = std::max(offset - m_backlashStep[i], m_backlashNegLimit[i]);
    }
}

void CInterpolatorImpl::ReportStatus(INTERP_STATUS& status)
{
    const MOTION_ENTRY& e = m_ring[m_tail];
    for (int i = 0; i < m_stepAxes; ++i) {
        status.m_position[i] = e.m_axis[i].m_current;
        status.m_backlashOffset[i] = m_backlashOffset[i];
    }
    const double perMinute = e.m_feedType == FEED_PER_MINUTE ? 60.0 : 1.0;
    status.m_feed = m_actualFeed * perMinute;
    status.m_programmedFeed = e.m_feed * perMinute;
    status.m_feedType = e.m_feedType;
    status.m_fixedWord = 4;
    status.m_feedChange = m_actualFeed - m_feedAtTickStart;
    status.m_feedChangeNegated = -status.m_feedChange;
    status.m_ramp = m_ramp;
    status.m_ringHead = m_head;
    status.m_ringTail = m_tail;
    status.m_state = State();
    status.m_commandId = e.m_commandId;
    m_prevSpindleIncrements = status.m_spindleIncrements;
}
