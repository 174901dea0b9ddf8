// The lathe tester worker: soft limits of X and Z, arc checks, the lathe's system parameters and
// the coordinate words of its trace.
#include "panel/worker/lathe_tester_worker.h"

#include <algorithm>
#include <cmath>

#include "include/CVirtualScriptApp.h"
#include "include/xexec.h"
#include "panel/sim/geometry.h"
#include "panel/worker/worker_messages.h"
#include "platform/profile.h"
#include "toolchain/message_format.h"

namespace {

// Checks a lathe program's moves against the X and Z limits and writes them, with the G functions,
// to a trace. ReadLatheSettings fills the limits and remembers a bad setting, which BeginProgram
// refuses or reports before the run starts. During the run GFunction follows the radius and
// compensation modes; the system parameters depend on the first, the trace's extra points on the
// second. Positions are arrays of four, of which X is entry 0 and Z entry 2.
constexpr int kX = 0, kZ = 2;
constexpr double kArcRadiusTolerance = 0.01;  // mm
// Compared with an arc command's m_argument; CircularMove checks the centre only for this value.
constexpr int kArcPlaneXZ = 18;

// G functions traced as "G<n>" and as ";// G<n>"; the rest go to ";// Route to SpecialFunc".
bool TracedPlain(int g)
{
    switch (g) {
    case 8:
    case 9:
    case 17:
    case 18:
    case 19:
    case 92:
    case 94:
    case 95:
    case 24:
        return true;
    default:
        return false;
    }
}

bool TracedComment(int g)
{
    // GFunction asks TracedPlain first, so a number added to both lists would be traced as plain.
    return g == 40 || g == 41 || g == 42 || (g >= 53 && g <= 57) || g == 91 || g == 90 || (g >= 96 && g <= 99);
}

}  // namespace

CLatheTesterWorker::CLatheTesterWorker()
{
    m_activeTool.R = 0.0;
    m_activeTool.Kind = 9;
}

int CLatheTesterWorker::BeginProgram(double* P, int count, const char* program, int mode)
{
    // Comes before the base class starts the program, because it may throw.
    RefuseBadSettings();
    const int answer = CZelvoTesterWorker::BeginProgram(P, count, program, mode);
    m_radiusProgramming = 0;
    // Both entries lie beyond 100, so a shorter array is left alone. They get the values that
    // GetLatheParameters writes to its entries 25 and 18 while radius programming is off.
    if (P && count > 125) {
        P[125] = 1.0;
        P[118] = INVALID_VALUE;
    }
    return answer;
}

void CLatheTesterWorker::GFunction(CMD_PARAMS* command)
{
    TakeSource(command->m_line, command->m_file);
    const int g = command->m_function;
    if (g == 0 || g == 1 || g == 2 || g == 3 || g == 33)
        return;  // moves come through their own operations
    // Followed even with the trace closed, since GetModalState and GetLatheParameters depend on
    // it. The compensation side further down is followed only while the trace is open; here it
    // serves the trace writers.
    if (g == 24)
        m_radiusProgramming = 1;
    else if (g == 90)
        m_radiusProgramming = 0;
    if (!TraceOpen())
        return;
    if (g == 40)
        m_compensationSide = 0;
    else if (g == 41 || g == 42)
        m_compensationSide = g;
    // After whatever TraceBegin writes, G95 appears as "G95", G54 as ";// G54" and G81 as ";//
    // Route to SpecialFunc 81".
    TraceBegin(command->m_line, command->m_file);
    if (TracedPlain(g))
        TraceAppend("G");
    else if (TracedComment(g))
        TraceAppend(";// G");
    else
        TraceAppend(";// Route to SpecialFunc ");
    TraceAppendInt(g);
    TraceEnd();
}

int CLatheTesterWorker::CircularMove(CMD_PARAMS* command)
{
    TakeSource(command->m_line, command->m_file);
    // Has to run while m_position still holds the point before this move, because the arc's start
    // is taken from there.
    CheckArcLimits(command);
    TakeMoveTarget(command);
    // The centre check below lies behind this test as well, so it is made only while the trace is
    // open.
    if (!TraceOpen())
        return 0;
    TraceBegin(command->m_line, command->m_file);
    TraceAppend("G0");
    TraceAppendInt(command->m_function);
    WriteArcCoordinates(command);
    if (command->m_argument == kArcPlaneXZ) {
        // Both ends must lie equally far from the centre, and the programmed radius must agree
        // with the start's distance. With the centre at 0, a start at X 10 and an end at Z 10.02
        // the radii are 10 and 10.02; their difference of 0.02 exceeds the tolerance and is
        // reported.
        const double r1 =
            std::hypot(command->m_start[kX] - command->m_aux[kX], command->m_start[kZ] - command->m_aux[kZ]);
        const double r2 = std::hypot(command->m_end[kX] - command->m_aux[kX], command->m_end[kZ] - command->m_aux[kZ]);
        // The aux group's C holds the programmed radius.
        if (std::fabs(r1 - r2) > kArcRadiusTolerance || std::fabs(command->m_aux[3] - r1) > kArcRadiusTolerance)
            ReportTesterError(command->m_line, command->m_file, worker_messages::kArcCentre, command->m_rawStart[kX],
                              command->m_rawStart[kZ], command->m_aux[kX], command->m_aux[kZ], command->m_end[kX],
                              command->m_end[kZ], r1, r2);
    }
    return 0;
}

// Only the radius mode is answered; the other outputs keep what the caller put there.
void CLatheTesterWorker::GetModalState(int*, int*, int* radiusMode, int*)
{
    if (radiusMode)
        *radiusMode = m_radiusProgramming;
}

// Panel messages, keys, configuration changes and tool tips get fixed neutral answers, so a test
// run never waits for a key here.
int CLatheTesterWorker::MessageToPanel(int, unsigned, uintptr_t, intptr_t)
{
    return 0;
}
int CLatheTesterWorker::GetUserKey(int)
{
    return 0;
}
int CLatheTesterWorker::IsConfigModified(const char*)
{
    return 0;
}
const char* CLatheTesterWorker::GetToolTip(const OPCODE*)
{
    return nullptr;
}

void CLatheTesterWorker::GetSystemParameters(double* P100, int count)
{
    // The base class has to fill the array first: GetLatheParameters doubles one of its values and
    // overwrites others.
    CZelvoTesterWorker::GetSystemParameters(P100, count);
    GetLatheParameters(P100, count);
}

void CLatheTesterWorker::GetSystemParametersFromDriver(double* P100, int count)
{
    // Gives the same values as GetSystemParameters; no driver is asked.
    GetSystemParameters(P100, count);
}

CVirtualWorker* CLatheTesterWorker::GetTesterWorker()
{
    return this;
}

// A limit that is no number would read as 0 and blame the program's first move, or pass every
// comparison and so switch its check off unseen: the key keeps the value it had, and the first such
// key is named at the next run start.
void CLatheTesterWorker::ReadNumberQuad(const char* prefix, const char* section, double values[4])
{
    std::string noNumberKey;
    ReadAxisQuad(prefix, section, values, &noNumberKey);
    if (!noNumberKey.empty() && m_settingsError.empty())
        m_settingsError = platform::NoNumberComplaint(section, noNumberKey);
}

// Limits that are off are never tested, whatever they hold: only then is a run on them refused.
void CLatheTesterWorker::RefuseBadSettings()
{
    if (m_settingsError.empty())
        return;
    // With limits on, the run ends here with the complaint about the first bad key; the -1 values
    // stand in place of a source line and file.
    if (m_limits.m_limitsOn)
        throw xexec(worker_messages::kSettingNotNumber, m_settingsError, -1, -1);
    // The exchange tests and sets the mark in one step, so the notice is given once until
    // ReadLatheSettings clears the mark.
    if (m_settingsErrorTold.exchange(true) || !m_host)
        return;
    const MESSAGE_RECORD record{worker_messages::kSettingUnused, 0, 0, kFileIndexUnknown};
    m_host->Message(&record, kMsgKindError, worker_messages::Text(worker_messages::kSettingUnused),
                    m_settingsError.c_str());
}

void CLatheTesterWorker::ReadLatheSettings()
{
    for (int axis = 0; axis < SOFT_LIMITS::kAxes; ++axis) {
        // Set before the reads below, so a limit whose key holds no number keeps this wide default
        // instead of a value from an earlier read.
        m_limits.m_max[axis] = 10000.0;
        m_limits.m_min[axis] = -10000.0;
        m_limits.m_offset[axis] = 0.0;
    }
    // Cleared before the three reads, since ReadNumberQuad stores a complaint only while none is
    // held.
    m_settingsError.clear();
    m_settingsErrorTold = false;
    ReadNumberQuad("REF", "LatheReference", m_limits.m_reference);
    ReadNumberQuad("MAX", "LatheLimits", m_limits.m_max);
    ReadNumberQuad("MIN", "LatheLimits", m_limits.m_min);
    // Without a host, or with a value of 0 or less, the limits are off.
    const int enable = m_host ? m_host->GetIniInt("LatheLimits", "Enable", 0) : 0;
    // Entries 1 and 3 are not lathe axes and are never checked; the flags of X and Z are left as
    // they are.
    m_limits.m_enabled[1] = 0;
    m_limits.m_enabled[3] = 0;
    m_limits.m_limitsOn = enable > 0;
}

// Takes x and z with the offset included and takes it off again for the message, so the operator
// sees the command's own coordinates beside the limits.
void CLatheTesterWorker::LimitError(const CMD_PARAMS* command, double x, double z)
{
    SetFatal(true);
    ReportTesterError(command->m_line, command->m_file, worker_messages::kOutsideWorkArea, x - m_limits.m_offset[kX],
                      m_limits.m_min[kX], m_limits.m_max[kX], z - m_limits.m_offset[kZ], m_limits.m_min[kZ],
                      m_limits.m_max[kZ]);
}

void CLatheTesterWorker::CheckLimits(const CMD_PARAMS* command)
{
    if (!m_limits.m_limitsOn)
        return;
    // The limits apply to the coordinate plus its offset, and the limit itself is still allowed:
    // with a maximum of 100 and an offset of 5, an end at 95 passes and one at 96 is an error. X
    // and Z together give one report.
    const double x = command->m_end[kX] + m_limits.m_offset[kX];
    const double z = command->m_end[kZ] + m_limits.m_offset[kZ];
    const bool outsideX = m_limits.m_enabled[kX] && (x < m_limits.m_min[kX] || x > m_limits.m_max[kX]);
    const bool outsideZ = m_limits.m_enabled[kZ] && (z < m_limits.m_min[kZ] || z > m_limits.m_max[kZ]);
    if (outsideX || outsideZ)
        LimitError(command, x, z);
}

void CLatheTesterWorker::CheckArcLimits(const CMD_PARAMS* command)
{
    if (!m_limits.m_limitsOn)
        return;
    // Covers the end point only. An arc can leave the area between two permitted ends: a half
    // circle from Z 0 to Z 20 at X 90, centred at Z 10 X 90, reaches X 100. That is why the arc is
    // also intersected with the area's edges.
    CheckLimits(command);
    const double* off = m_limits.m_offset;
    // Points of the lathe's plane are (Z, X).
    const sim::Point2 start(m_position[kZ] + off[kZ], m_position[kX] + off[kX]);
    const sim::Point2 end(command->m_end[kZ] + off[kZ], command->m_end[kX] + off[kX]);
    const sim::Point2 centre(command->m_aux[kZ] + off[kZ], command->m_aux[kX] + off[kX]);
    const double radius = sim::SafeHypot(end.x - centre.x, end.y - centre.y);
    // Function 2 is clockwise, any other counter-clockwise. The radius comes from the end point
    // and the centre, not from the programmed value.
    const sim::E2 arc = sim::E2::Arc(command->m_function == 2 ? sim::E2_CW : sim::E2_CCW, start, end, centre, radius);

    const bool xOn = m_limits.m_enabled[kX] != 0;
    const bool zOn = m_limits.m_enabled[kZ] != 0;
    // Needed even for an axis that is not checked: the X edges run from minZ to maxZ, so the Z
    // limits also set how long they are.
    const double minX = m_limits.m_min[kX], maxX = m_limits.m_max[kX];
    const double minZ = m_limits.m_min[kZ], maxZ = m_limits.m_max[kZ];
    // The rectangle's edges; an edge of an axis without limits shrinks to the point (0, 0).
    const sim::E2 edges[] = {
        xOn ? sim::E2(minZ, minX, maxZ, minX) : sim::E2(0, 0, 0, 0),
        zOn ? sim::E2(maxZ, minX, maxZ, maxX) : sim::E2(0, 0, 0, 0),
        xOn ? sim::E2(maxZ, maxX, minZ, maxX) : sim::E2(0, 0, 0, 0),
        zOn ? sim::E2(minZ, maxX, minZ, minX) : sim::E2(0, 0, 0, 0),
    };
    for (const sim::E2& edge : edges) {
        // Skips the placeholder edges of unchecked axes, which would otherwise be intersected as a
        // point at the origin.
        if (edge.start.Equals(edge.end, sim::kPointTolerance))
            continue;
        sim::Point2 p1, p2;
        // Each edge that is met gives its own report. The point holds Z as x and X as y, hence the
        // swapped arguments.
        if (sim::IntersectElements(arc, edge, p1, p2) != 0)
            LimitError(command, end.y, end.x);
    }
}

void CLatheTesterWorker::ClampToLimits(CMD_PARAMS* command)
{
    if (!m_limits.m_limitsOn)
        return;
    // Clamped with the offset included, which is taken off again below: with a maximum of 100 and
    // an offset of 5, an end at 98 becomes 103, then 100, and is stored as 95. Nothing is
    // reported, unlike in CheckLimits.
    double x = command->m_end[kX] + m_limits.m_offset[kX];
    double z = command->m_end[kZ] + m_limits.m_offset[kZ];
    if (m_limits.m_enabled[kX]) {
        if (x < m_limits.m_min[kX])
            x = m_limits.m_min[kX];
        else if (x > m_limits.m_max[kX])
            x = m_limits.m_max[kX];
    }
    if (m_limits.m_enabled[kZ]) {
        if (z < m_limits.m_min[kZ])
            z = m_limits.m_min[kZ];
        else if (z > m_limits.m_max[kZ])
            z = m_limits.m_max[kZ];
    }
    // The entries of the two other axes are passed as 0.
    const double target[4] = {x - m_limits.m_offset[kX], 0.0, z - m_limits.m_offset[kZ], 0.0};
    command->SetPosition(target);
}

void CLatheTesterWorker::GetLatheParameters(double* P100, int count)
{
    // No entry is touched unless the array has more than 42 values.
    if (!P100 || count <= 42)
        return;
    // Doubled while radius programming is off, so 12.5 becomes 25; a value that is not given stays
    // as it is. The change is made in place, so a second call on the same array without a fresh
    // fill would double it again.
    if (IsGiven(P100[17]) && m_radiusProgramming == 0)
        P100[17] *= 2.0;
    P100[18] = INVALID_VALUE;
    P100[14] = INVALID_VALUE;
    P100[25] = m_radiusProgramming == 0 ? 1.0 : 0.0;
}

void CLatheTesterWorker::AppendField(double value)
{
    // The sign is always written and the width is at least nine, which keeps the columns aligned:
    // 12.5 becomes "  +12.500".
    TraceAppend(host_text::Format("%+9.3f", value));
}

void CLatheTesterWorker::AppendPair(const char* lead, const double point[4])
{
    TraceAppend(lead);
    AppendField(point[kX]);
    TraceAppend(" ");
    AppendField(point[kZ]);
}

void CLatheTesterWorker::AppendEndAndStart(const CMD_PARAMS* command, const char* programmedLead, const char* startLead)
{
    // Under compensation the programmed points stand beside the tool-path points.
    if (m_compensationSide != 0)
        AppendPair(programmedLead, command->m_rawEnd);
    // The start point is written only in a detailed trace, again with its programmed counterpart
    // under compensation.
    if (Detailed()) {
        AppendPair(startLead, command->m_start);
        if (m_compensationSide != 0)
            AppendPair("\t|  ", command->m_rawStart);
    }
    // Ends the line that the caller opened with TraceBegin, so nothing may be appended to it after
    // this method.
    TraceEnd();
}

void CLatheTesterWorker::WriteCoordinates(const CMD_PARAMS* command)
{
    TraceAppend(" X ");
    AppendField(command->m_end[kX]);
    TraceAppend(" Z ");
    AppendField(command->m_end[kZ]);
    // F is written only when the command carries a feed.
    const double feed = command->Letter('F');
    if (IsGiven(feed)) {
        TraceAppend(" F ");
        AppendField(feed);
    }
    AppendEndAndStart(command, "\t//  ", "\t//S: ");
}

void CLatheTesterWorker::WriteArcCoordinates(const CMD_PARAMS* command)
{
    TraceAppend(" X ");
    AppendField(command->m_end[kX]);
    TraceAppend(" Z ");
    AppendField(command->m_end[kZ]);
    TraceAppend(" I ");
    AppendField(command->m_aux[kX]);
    TraceAppend(" K ");
    AppendField(command->m_aux[kZ]);
    TraceAppend(" Q70");
    const double feed = command->Letter('F');
    if (IsGiven(feed)) {
        TraceAppend(" F ");
        AppendField(feed);
    }
    // Opens the line's comment part, so the lead for the programmed end passed below needs no
    // slashes of its own, unlike in WriteCoordinates.
    TraceAppend("\t//  R ");
    AppendField(command->m_aux[3]);
    AppendEndAndStart(command, " | ", "\tS: ");
}
