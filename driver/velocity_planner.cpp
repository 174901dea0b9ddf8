// Velocity planner and feed controller of the interpolator: the speed plan built on the command
// path as moves are queued, and the feed state machine that follows it on every tick.
//
// The path. Every queued move extends one path; a place on it is the length travelled along it
// since the trajectory started (0 up to m_pathLength). The plan says how fast the machine may go at
// each place; the feed controller turns it into one speed per tick.
//
// The stretch. A SPEED_ENTRY covers the path from m_startPos to m_endPos at one wanted speed (the
// feed of the moves it was made for) and has four ramp points:
//
//     speed
//       fullSpeed         ____________________
//                        /                    //       startSpeed  ____/                      \____  endSpeed
//                  |    |                    |    |
//           startPos  fullSpeedPos     breakPos  endPos
//
// It accelerates at its rate from startSpeed until fullSpeedPos, holds fullSpeed until breakPos and
// brakes to endSpeed at endPos. ComputeSpeedProfile fits the points to the stretch's length: start
// and end speed only ever come down, and a stretch too short for the wanted speed peaks where its
// two ramps meet, or ramps all the way from one end to the other. A raised-cosine ramp is planned
// with its mean rate, so its steepest point keeps to the machine's rate.
//
// The plan. Stretches sit in a ring beside the motion ring: from m_speedInProgress, the one the feed
// controller follows, to m_speedLast, the one the next move joins. The first move of a trajectory
// opens a stretch from standstill whose end speed is its feed: the stop at the end of the path is
// not planned by stretches but made by the feed controller, which brakes once the rest of the path
// is as long as its braking distance. Each further move (CornerCheck) first lets the last stretch
// run on at full speed past its end, then slows the junction by its angle: straight on up to the
// start angle, linearly less up to the end angle, MinimalFeed from there (a reversal or an M
// function brings the path to that speed).
//
// Braking and merging. Lowering the plan's end to a junction speed (LowerPlanEnd) refits the last
// stretch to brake to it. A stretch that cannot brake to it from its own start speed is merged away:
// the stretch before it takes over its part of the path and brakes for the junction instead, and so
// on backwards. The stretch in progress cannot be merged away; it brakes as hard as its rate allows
// and the feed controller's rate limit does the rest.
//
// Joining a move (SecondMovement). A move at the speed the last stretch ends with extends it. A
// faster one opens a new stretch that accelerates from there, unless the last stretch is still
// accelerating over its whole length, which then simply accelerates on into the move. A slower one
// lowers the plan's end to its feed at the junction and opens a stretch at that feed. With
// PreferWantedSpeed (SecondMovement2), a faster move is entered at its own feed: the acceleration to
// it is taken from the end of the stretch before.
//
// Following the plan (UpdateFeed). Once per tick the controller ramps up until fullSpeedPos, holds
// until breakPos and brakes after it, steps on to the next stretch when the travelled length passes
// the end of its own, and frees the stretches it has passed; an emergency stop overrides all of it
// with the emergency rate. Whatever the state asks, the change of speed within one tick never
// exceeds the stretch's acceleration or deceleration.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "driver/interpolator.h"
#include "driver/velocity_planner.h"

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kUsPerUnit = 1e6;  // trajectory time counts millionths of a trajectory second

double Degrees(double radians)
{
    return radians * 180.0 / kPi;
}

// A ramp's duration in trajectory time units; never 0 so that the ramp position stays defined.
int64_t RampDuration(double seconds)
{
    const double units = seconds * kUsPerUnit;
    if (!(units >= 1.0))
        return 1;
    return units >= 9.0e18 ? int64_t{9'000'000'000'000'000'000} : static_cast<int64_t>(units);
}

// Position within the current ramp of a stretch, 0 at its start and 1 at its end.
double RampPosition(const SPEED_ENTRY& s, int64_t now)
{
    const double tau = static_cast<double>(now - s.m_rampStartTime) / static_cast<double>(s.m_rampDuration);
    return std::min(tau, 1.0);
}
double CosineUp(double tau)
{
    return (1.0 + std::cos(kPi + kPi * tau)) / 2.0;
}
double CosineDown(double tau)
{
    return (1.0 + std::cos(kPi * tau)) / 2.0;
}

// Angle between the direction in which `previous` ends and the one in which `entry` starts, over
// the command axes: 0 straight on, π a reversal. A move without direction (an M function) counts
// as a reversal, so the path stops there.
double CornerAngle(const MOTION_ENTRY& previous, const MOTION_ENTRY& entry, int axes)
{
    double dot = 0, previousSq = 0, entrySq = 0;
    for (int i = 0; i < axes; ++i) {
        dot += previous.m_axis[i].m_endDirection * entry.m_axis[i].m_startDirection;
        previousSq += previous.m_axis[i].m_endDirection * previous.m_axis[i].m_endDirection;
        entrySq += entry.m_axis[i].m_startDirection * entry.m_axis[i].m_startDirection;
    }
    const double previousLength = previous.m_arcDirection ? std::sqrt(previousSq) : previous.m_length;
    const double entryLength = entry.m_arcDirection ? std::sqrt(entrySq) : entry.m_length;
    if (previousLength == 0 || entryLength == 0)
        return kPi;
    // Divided one length at a time: the product of two tiny lengths underflows to 0.
    const double cosine = dot / previousLength / entryLength;
    if (std::isnan(cosine))
        return kPi;  // no usable direction: stop at the junction
    // Rounding puts the cosine of a straight or reversing junction just outside [-1, 1].
    return std::acos(std::clamp(cosine, -1.0, 1.0));
}

}  // namespace

double PlanningRate(double rateMmPerS2, int ramp)
{
    return ramp == RAMP_RAISED_COSINE ? rateMmPerS2 / (kPi / 2) : rateMmPerS2;
}

void ComputeSpeedProfile(SPEED_ENTRY& s, int ramp)
{
    const double a = PlanningRate(s.m_accelMmPerS2, ramp);
    const double d = PlanningRate(s.m_decelMmPerS2, ramp);
    const double x0 = s.m_startPos, x1 = s.m_endPos, length = x1 - x0;
    const double vw = s.m_wantedSpeed;
    double& vs = s.m_startSpeed;
    double& ve = s.m_endSpeed;
    vs = std::min(vs, vw);
    ve = std::min(ve, vw);
    if (length <= 0) {
        vs = ve = s.m_fullSpeed = vw;
        s.m_fullSpeedPos = s.m_breakPos = x0;
        return;
    }
    const auto accelDistance = [a](double from, double to) { return (to * to - from * from) / (2 * a); };
    const auto brakeDistance = [d](double from, double to) { return (from * from - to * to) / (2 * d); };
    const double brakeReach = std::sqrt(2 * length * d + ve * ve);  // fastest start that still brakes to ve
    const double accelReach = std::sqrt(2 * length * a + vs * vs);  // fastest end reachable from vs
    const auto accelerateAllTheWay = [&] {
        ve = std::min(ve, accelReach);
        s.m_fullSpeed = ve;
        s.m_fullSpeedPos = s.m_breakPos = x1;
    };
    const auto brakeAtOnce = [&] {
        vs = std::min(vs, brakeReach);
        s.m_fullSpeed = vs;
        s.m_fullSpeedPos = s.m_breakPos = x0;
    };

    if (vw > vs && vw > ve) {
        if (length > accelDistance(vs, vw) + brakeDistance(vw, ve)) {
            s.m_fullSpeed = vw;
            s.m_fullSpeedPos = x0 + accelDistance(vs, vw);
            s.m_breakPos = x1 - brakeDistance(vw, ve);
        } else if (vs > ve && vs >= brakeReach) {
            vs = s.m_fullSpeed = brakeReach;
            s.m_fullSpeedPos = s.m_breakPos = x0;
        } else if (vs < ve && accelReach <= ve) {
            ve = s.m_fullSpeed = accelReach;
            s.m_fullSpeedPos = s.m_breakPos = x1;
        } else {
            // The two ramps meet: (vf² - vs²)/2a + (vf² - ve²)/2d = length.
            const double vf = std::sqrt((d * vs * vs + 2 * a * d * length + a * ve * ve) / (a + d));
            s.m_fullSpeed = vf;
            s.m_fullSpeedPos = x0 + accelDistance(vs, vf);
            s.m_breakPos = x1 - brakeDistance(vf, ve);
        }
    } else if (vw > vs && vw == ve) {
        const double rampLength = accelDistance(vs, vw);
        if (rampLength < length) {
            s.m_fullSpeed = vw;
            s.m_fullSpeedPos = x0 + rampLength;
            s.m_breakPos = x1;
        } else {
            accelerateAllTheWay();
        }
    } else if (vw == vs && vw > ve) {
        const double rampLength = brakeDistance(vw, ve);
        if (rampLength < length) {
            s.m_fullSpeed = vw;
            s.m_fullSpeedPos = x0;
            s.m_breakPos = x1 - rampLength;
        } else {
            brakeAtOnce();
        }
    } else if (vw == vs && vw == ve) {
        s.m_fullSpeed = vw;
        s.m_fullSpeedPos = x0;
        s.m_breakPos = x1;
    } else if (vs < ve) {  // not reached after the clamps above; kept for speeds that are not numbers
        accelerateAllTheWay();
    } else {
        brakeAtOnce();
    }
}

bool CInterpolatorImpl::CanStartPlan() const
{
    return !m_speed[m_speedInProgress].m_inUse || Next(m_speedLast) != m_speedInProgress;
}

int CInterpolatorImpl::SlotAfterLast() const
{
    const int next = Next(m_speedLast);
    return next == m_speedInProgress ? m_speedLast : next;
}

void CInterpolatorImpl::FirstMovement(const MOTION_ENTRY& entry)
{
    const int slot = !m_speed[m_speedInProgress].m_inUse ? m_speedInProgress : Next(m_speedLast);
    SPEED_ENTRY& s = m_speed[slot];
    s = SPEED_ENTRY{};
    s.m_inUse = 1;
    s.m_startPos = 0;
    s.m_endPos = entry.m_length;
    s.m_startSpeed = 0;
    s.m_wantedSpeed = s.m_fullSpeed = s.m_endSpeed = entry.m_feed;  // the final stop is the feed controller's
    s.m_accelMmPerS2 = entry.m_accelMmPerS2;
    s.m_decelMmPerS2 = entry.m_decelMmPerS2;
    ComputeSpeedProfile(s, m_ramp);
    m_speedLast = slot;
    Trace(2, "FirstMovement: Full speed %g at %g, Break at %g\n", s.m_fullSpeed, s.m_fullSpeedPos, s.m_breakPos);
}

void CInterpolatorImpl::CornerCheck(const MOTION_ENTRY& previous, const MOTION_ENTRY& entry)
{
    SPEED_ENTRY& last = m_speed[m_speedLast];
    last.m_endSpeed = last.m_fullSpeed;  // the path goes on past its end
    ComputeSpeedProfile(last, m_ramp);

    double multiplier = 1;
    const double startAngle = m_cornerStartAngleRad, endAngle = m_cornerEndAngleRad;
    if (startAngle < kPi) {
        const double alpha = CornerAngle(previous, entry, m_commandAxes);
        if (alpha >= startAngle) {
            double cornerSpeed;
            if (alpha >= endAngle) {
                cornerSpeed = m_minimalFeed;
                multiplier = 0;
            } else {
                multiplier = endAngle == startAngle ? 0 : (endAngle - alpha) / (endAngle - startAngle);
                cornerSpeed = multiplier * last.m_endSpeed;
                if (cornerSpeed < m_minimalFeed) {
                    cornerSpeed = m_minimalFeed;
                    multiplier = 0;
                }
            }
            Trace(2, "Angle change speed, end speed %g -> %g, mul %g\n", last.m_endSpeed, cornerSpeed, multiplier);
            Trace(2, "      part angle %g, min %g, max %g\n", Degrees(alpha), Degrees(startAngle), Degrees(endAngle));
            LowerPlanEnd(cornerSpeed, last.m_endPos, false, nullptr);
        }
    }
    if (m_preferWantedSpeed && multiplier == 1)
        SecondMovement2(entry);
    else
        SecondMovement(entry, multiplier);
}

// Lowers the end of the plan to `endSpeed` at `endPos`. Stretches that cannot brake to it from
// their own start speed are merged into the one before them; the stretch in progress, which
// cannot be merged away, then brakes as hard as it may.
void CInterpolatorImpl::LowerPlanEnd(double endSpeed, double endPos, bool clearEndFixed, const char* what)
{
    const int oldLast = m_speedLast;
    for (int i = m_speedLast;; i = Prev(i)) {
        SPEED_ENTRY trial = m_speed[i];
        trial.m_endSpeed = endSpeed;
        trial.m_endPos = endPos;
        ComputeSpeedProfile(trial, m_ramp);
        if (m_speed[i].m_startSpeed <= trial.m_startSpeed || i == m_speedInProgress) {
            if (clearEndFixed)
                trial.m_endFixed = 0;
            trial.m_inUse = 1;
            m_speed[i] = trial;
            m_speedLast = i;
            if (what)
                TraceStretch(false, what, i);
            else
                Trace(2, "Angle change speed, changed velocity buffer: %i -> %i\n", oldLast, i);
            return;
        }
        m_speed[i].m_inUse = 0;
    }
}

void CInterpolatorImpl::NewStretch(int slot, double startPos, double startSpeed, const MOTION_ENTRY& entry)
{
    SPEED_ENTRY& s = m_speed[slot];
    s = SPEED_ENTRY{};
    s.m_inUse = 1;
    s.m_startPos = startPos;
    s.m_endPos = m_pathLength;
    s.m_startSpeed = startSpeed;
    s.m_wantedSpeed = s.m_fullSpeed = s.m_endSpeed = entry.m_feed;
    s.m_accelMmPerS2 = entry.m_accelMmPerS2;
    s.m_decelMmPerS2 = entry.m_decelMmPerS2;
    ComputeSpeedProfile(s, m_ramp);
    m_speedLast = slot;
}

void CInterpolatorImpl::SecondMovement(const MOTION_ENTRY& entry, double multiplier)
{
    SPEED_ENTRY& last = m_speed[m_speedLast];
    const double feed = entry.m_feed;
    if (feed == last.m_endSpeed) {  // same speed: the stretch simply goes on
        last.m_endPos = m_pathLength;
        last.m_endSpeed = feed;
        last.m_endFixed = 1;
        ComputeSpeedProfile(last, m_ramp);
        TraceStretch(false, "SAME Update", m_speedLast);
    } else if (feed > last.m_endSpeed) {
        // A stretch still accelerating over its whole length keeps accelerating into the move.
        if (last.m_fullSpeed < last.m_wantedSpeed && last.m_fullSpeed > last.m_startSpeed && !last.m_endFixed &&
            multiplier == 1) {
            SPEED_ENTRY trial = last;
            trial.m_endPos = m_pathLength;
            trial.m_endSpeed = trial.m_wantedSpeed = feed;
            ComputeSpeedProfile(trial, m_ramp);
            if (trial.m_endSpeed < trial.m_wantedSpeed) {
                last = trial;
                TraceStretch(false, "UP Update", m_speedLast);
                return;
            }
        }
        NewStretch(SlotAfterLast(), entry.m_startPathPos, last.m_endSpeed, entry);
        TraceStretch(false, "New speed UP", m_speedLast);
    } else {
        LowerPlanEnd(feed, last.m_endPos, true, "DOWN Update");
        NewStretch(SlotAfterLast(), entry.m_startPathPos, feed, entry);
        TraceStretch(false, "New speed DOWN", m_speedLast);
    }
}

// The variant that prefers the wanted speed: a faster move is entered at its own feed, the
// acceleration to it happening at the end of the stretch before.
void CInterpolatorImpl::SecondMovement2(const MOTION_ENTRY& entry)
{
    SPEED_ENTRY& last = m_speed[m_speedLast];
    const double feed = entry.m_feed;
    if (feed <= last.m_endSpeed) {
        SecondMovement(entry, 1);
        return;
    }
    const double e = last.m_endSpeed;
    const double rampLength = (feed * feed - e * e) / (2 * PlanningRate(last.m_accelMmPerS2, m_ramp));
    double startPos, startSpeed;
    if (last.m_endPos - last.m_fullSpeedPos > rampLength) {
        last.m_endPos -= rampLength;
        ComputeSpeedProfile(last, m_ramp);
        startPos = last.m_endPos;
        startSpeed = last.m_endSpeed;
    } else {
        last.m_endSpeed = last.m_wantedSpeed = feed;
        last.m_endFixed = 0;
        ComputeSpeedProfile(last, m_ramp);
        startPos = entry.m_startPathPos;
        // A stretch too short to reach the feed ends below it; the next one starts where it ends,
        // or it would brake from a speed the machine never had and crawl the rest at MinimalFeed.
        startSpeed = last.m_endSpeed;
    }
    TraceStretch(true, "UP Update", m_speedLast);
    NewStretch(SlotAfterLast(), startPos, startSpeed, entry);
    TraceStretch(true, "New speed UP", m_speedLast);
}

void CInterpolatorImpl::TraceStretch(bool preferWanted, const char* what, int slot)
{
    const SPEED_ENTRY& s = m_speed[slot];
    Trace(2, "%s(%i): %s actual speed %g at %g, Break at %g, End Speed %g at %g\n",
          preferWanted ? "SecondMovement2" : "SecondMovement ", slot, what, s.m_fullSpeed, s.m_fullSpeedPos,
          s.m_breakPos, s.m_endSpeed, s.m_endPos);
}

// Empties the plan. Only the stretches from the one in progress to the last can be in use.
void CInterpolatorImpl::ClearSpeedPlan()
{
    if (m_capacity == 0)
        return;
    for (int i = m_speedInProgress;; i = Next(i)) {
        m_speed[i].m_inUse = 0;
        m_speed[i].m_endFixed = 0;
        if (i == m_speedLast)
            break;
    }
    m_speed[0].m_inUse = 0;
    m_speedInProgress = m_speedLast = 0;
}

// Frees the stretches the running path has passed, as the feed controller would on its next
// stretch; the controller then takes up the stretch it is in afresh. True when any was freed.
bool CInterpolatorImpl::ReleasePassedStretches()
{
    if (!m_running)
        return false;  // the travelled length still belongs to the last trajectory
    const int first = m_speedInProgress;
    while (m_speedInProgress != m_speedLast && m_speed[m_speedInProgress].m_endPos <= m_travelled) {
        m_speed[m_speedInProgress].m_inUse = 0;
        m_speedInProgress = Next(m_speedInProgress);
    }
    if (m_speedInProgress == first)
        return false;
    if (m_feedState != FEED_STATE_EMERGENCY)
        m_feedState = FEED_STATE_NEXT_STRETCH;
    return true;
}

void CInterpolatorImpl::UpdateFeed(MOTION_ENTRY& entry, int64_t step)
{
    const double dt = static_cast<double>(step) / kUsPerUnit;
    SPEED_ENTRY* s = &m_speed[m_speedInProgress];
    double feed = m_actualFeed;

    if (m_pathLength != m_pathLengthSeen && m_feedState == FEED_STATE_FINAL_STOP)
        m_feedState = FEED_STATE_INITIAL;  // moves arrived during the final stop
    m_pathLengthSeen = m_pathLength;
    if (m_feedState == FEED_STATE_BRAKING)
        m_rampInUse = RAMP_LINEAR;
    else if (m_feedState != FEED_STATE_FINAL_STOP)
        m_rampInUse = m_ramp;

    if (m_emergency) {
        if (m_feedState != FEED_STATE_EMERGENCY)
            Trace(2, "Emergency dec %g, act_feed %g, act_delta %g\n", m_emergencyDecelMmPerS2, feed, dt * feed);
        m_feedState = FEED_STATE_EMERGENCY;
        feed -= dt * m_emergencyDecelMmPerS2;
        if (feed <= 0) {
            feed = 0;
            entry.m_state = MOTION_DONE;
        }
    } else {
        const double endDecel = PlanningRate(s->m_decelMmPerS2, m_rampInUse);
        const double finalStopPos = m_pathLength - feed * 0.5 * feed / endDecel;
        if (m_travelled >= finalStopPos || m_feedState == FEED_STATE_FINAL_STOP) {
            if (m_feedState != FEED_STATE_FINAL_STOP) {
                const double remaining = m_pathLength - m_travelled;
                s->m_rampStartTime = m_trajectoryTime;
                s->m_rampSpeedDifference = feed;
                s->m_rampDuration = RampDuration(std::sqrt(remaining * 2 / endDecel));
                if (m_traceLevel >= 2) {
                    double mul = 1;
                    if (m_rampInUse == RAMP_RAISED_COSINE) {
                        const double needed = remaining > 0 ? feed * feed / (2 * remaining) : 0;
                        mul = std::clamp(needed / s->m_accelMmPerS2 * 1.01, 1.0, 1.1) * (kPi / 2);
                    }
                    Trace(2, "GlobalEnd, act_feed %g, act_delta %g, endPos %g, delta_global %g, mul %g\n", feed,
                          dt * feed, finalStopPos, remaining, mul);
                }
            }
            m_feedState = FEED_STATE_FINAL_STOP;
            if (m_rampInUse == RAMP_RAISED_COSINE)
                feed = CosineDown(RampPosition(*s, m_trajectoryTime)) * s->m_rampSpeedDifference;
            else
                feed -= dt * s->m_decelMmPerS2;
            feed = std::max(feed, m_minimalFeed);
        } else {
            if (m_travelled >= s->m_endPos) {
                int i = m_speedInProgress;
                while (i != m_speedLast && m_speed[i].m_endPos <= m_travelled) {
                    m_speed[i].m_inUse = 0;
                    i = Next(i);
                }
                if (i != m_speedInProgress) {
                    m_speedInProgress = i;
                    s = &m_speed[i];
                    if (std::abs(feed - s->m_startSpeed) > dt * s->m_decelMmPerS2) {
                        const double next = std::clamp(s->m_startSpeed, m_feedAtTickStart - dt * s->m_decelMmPerS2,
                                                       m_feedAtTickStart + dt * s->m_accelMmPerS2);
                        Trace(2, "Act feed %g -> start_speed %g\n", feed, next);
                        feed = next;
                    }
                    m_feedState = FEED_STATE_NEXT_STRETCH;
                    Trace(2, "Next Veloc Buffer %i, start %g, full %g, break %g, end %g\n", i, s->m_startPos,
                          s->m_fullSpeedPos, s->m_breakPos, s->m_endPos);
                    Trace(2, "      speeds start %g, full %g, end %g, wanted %g\n", s->m_startSpeed, s->m_fullSpeed,
                          s->m_endSpeed, s->m_wantedSpeed);
                    Trace(2, "      acc %g, dec %g, travelled %g\n", s->m_accelMmPerS2, s->m_decelMmPerS2, m_travelled);
                }
            }
            if (m_travelled < s->m_breakPos) {
                if (m_travelled >= s->m_fullSpeedPos) {
                    m_feedState = FEED_STATE_FULL_SPEED;
                    feed = s->m_fullSpeed;
                } else if (m_travelled >= s->m_startPos) {
                    if (m_feedState != FEED_STATE_START_UP) {
                        s->m_rampStartTime = m_trajectoryTime;
                        s->m_startSpeed = feed;
                        s->m_rampSpeedDifference = s->m_fullSpeed - feed;
                        s->m_rampDuration =
                            RampDuration(s->m_rampSpeedDifference / PlanningRate(s->m_accelMmPerS2, m_ramp));
                    }
                    m_feedState = FEED_STATE_START_UP;
                    if (m_ramp == RAMP_RAISED_COSINE)
                        feed =
                            CosineUp(RampPosition(*s, m_trajectoryTime)) * s->m_rampSpeedDifference + s->m_startSpeed;
                    else
                        feed += dt * s->m_accelMmPerS2;
                    feed = std::min(feed, s->m_fullSpeed);
                }
            } else {
                if (m_feedState != FEED_STATE_BRAKING) {
                    s->m_rampStartTime = m_trajectoryTime;
                    s->m_rampSpeedDifference = feed - s->m_endSpeed;
                    s->m_rampDuration =
                        RampDuration(s->m_rampSpeedDifference / PlanningRate(s->m_decelMmPerS2, m_ramp));
                }
                m_feedState = FEED_STATE_BRAKING;
                if (m_ramp == RAMP_RAISED_COSINE)
                    feed = CosineDown(RampPosition(*s, m_trajectoryTime)) * s->m_rampSpeedDifference + s->m_endSpeed;
                else
                    feed -= dt * s->m_decelMmPerS2;
                feed = std::max({feed, s->m_endSpeed, m_minimalFeed});
            }
        }
        // The machine's rates bound every change, whatever the state asked for.
        feed = std::clamp(feed, m_feedAtTickStart - dt * s->m_decelMmPerS2, m_feedAtTickStart + dt * s->m_accelMmPerS2);
    }
    m_actualFeed = feed;
    m_travelled = std::min(m_travelled + dt * feed, m_pathLength);
}
