// The lathe calculator's run start and end, parameter refresh, letter readers, and the blocks a
// run hands it: moves, arcs with their centre checks, threads, dwell, set position, reference
// moves, zero offsets, M functions, tool changes and special functions.
#include "calc/lathe_calc.h"

#include <climits>
#include <cmath>
#include <cstring>
#include <numbers>

#include "calc/calc_messages.h"
#include "calc/compensation/tolerances.h"
#include "calc/plane_geometry.h"
#include "include/CVirtualWorker.h"
#include "include/opcode.h"

namespace {

// Run parameters the lathe reads and writes.
constexpr int kP112Speed = 112;
constexpr int kP113ToolKind = 113;
constexpr int kP114ToolRadius = 114;
constexpr int kP115Plane = 115;
constexpr int kP117X = 117;
constexpr int kP118Y = 118;
constexpr int kP119Z = 119;
constexpr int kP123C = 123;
constexpr int kP124Feed = 124;
constexpr int kP125Diameter = 125;

constexpr int kPlaneXZ = 18;
// Arc radii that differ by more than this, mm, do not describe one arc.
constexpr double kRadiusTolerance = 0.01;
// An arc whose sweep times radius is at most this, mm, or whose radius is at most
// kShortArcRadius, is cut as a straight move.
constexpr double kShortArcLength = 0.001;
constexpr double kShortArcRadius = 0.01;
// Slack of a chord against the diameter of an arc given by its radius, mm.
constexpr double kChordSlack = 1e-7;
// Letter Q of an arc with an absolute centre.
constexpr float kAbsoluteCentre = 70.0f;

// A double as a letter value; values beyond float range stay "not given".
float AsLetter(double value)
{
    return std::fabs(value) >= INVALID_VALUE ? (value < 0 ? -INVALID_VALUE_F : INVALID_VALUE_F)
                                             : static_cast<float>(value);
}

// Speed with the magnitude of s and the direction of the present speed (0 counts as clockwise).
double WithDirectionOf(double present, double s)
{
    return present < 0 ? -std::fabs(s) : std::fabs(s);
}

}  // namespace

// ---- run start, end and parameters ----

void CLatheCalc::DoStartProgram(double* P, int count)
{
    auto param = [P, count](int i) { return i < count ? P[i] : 0.0; };
    m_offset[0] = m_offset[1] = m_offset[2] = 0;
    m_queueMode = 0;
    m_mirrorX = m_mirrorZ = 0;
    m_speed = param(kP112Speed);
    m_elementCount = 1;
    m_feedMode = 1;
    m_xRadius = param(kP125Diameter) == 0.0 ? 1 : 0;

    ClearWorkQueue();
    m_toolState.Clear();
    Worker().GetMachineState(m_toolState.Record());

    double start[4];
    start[kX] = m_xRadius == 1 ? param(kP117X) : param(kP117X) * 0.5;
    start[kY] = INVALID_VALUE;
    start[kZ] = param(kP119Z);
    start[kC] = param(kP123C);
    if (kP118Y < count)
        P[kP118Y] = INVALID_VALUE;

    m_last.Init();
    m_last.SetStartPoint(start);
    m_last.SetPosition(start);
    m_last.Letter('F') = AsLetter(param(kP124Feed));
    m_last.m_feedMode = 1;

    if (kP115Plane < count)
        P[kP115Plane] = kPlaneXZ;
    m_plane = kPlaneXZ;
    m_last.m_argument = kPlaneXZ;
    m_last.Letter('S') = AsLetter(m_speed);
    m_held.Init();
    ClearContour();
    m_suspendedSide = 0;
    m_queueShift[0] = m_queueShift[1] = 0;
    m_toolChangeHeld = false;

    m_firstElement = 1;
    m_approach = 1;
}

void CLatheCalc::DoEndProgram(const OPCODE* r)
{
    // A run that ends on an error or a break ends its contour here; a held element whose tool path
    // would then cut into the part is dropped, and the run ends with what ended it.
    ResumeSuspendedSide();
    SettleContourEnd(false);
    SendHeldCalls();
    m_queueShift[0] = m_queueShift[1] = 0;
    if (CVirtualWorker* worker = m_worker.load()) {
        const SourceRef source = SourceOf(r);
        worker->EndProgram(&source);
    }
}

void CLatheCalc::DoUpdateParams(double* P, int count)
{
    ToolState tool;
    CVirtualWorker& worker = Worker();
    // A tool change waiting in the queue has the new tool in the spindle for the program already.
    if (m_toolChangeHeld)
        tool = m_toolState;
    else
        worker.GetMachineState(tool.Record());
    if (kP113ToolKind < count)
        P[kP113ToolKind] = tool.Kind();
    if (kP114ToolRadius < count)
        P[kP114ToolRadius] = tool.Radius();
    if (kP112Speed < count)
        P[kP112Speed] = worker.GetTurnSpeed();
}

// ---- letters ----

void CLatheCalc::ReadLetter(double* out, const CALC_BLOCK* b, char letter)
{
    if (!b->IsGiven(letter))
        return;
    const double value = b->Letter(letter);
    *out = letter == 'X' && m_xRadius == 0 ? value * 0.5 : value;
}

void CLatheCalc::ReadAxisLetter(double* out, const CALC_BLOCK* b, char letter, int mirror, double base)
{
    double v = 0;
    if (!b->IsGiven(letter))
        return;
    ReadLetter(&v, b, letter);
    *out = mirror != 0 ? base - v : base + v;
}

void CLatheCalc::ReadLetterF(float* out, const CALC_BLOCK* b, char letter)
{
    if (!b->IsGiven(letter))
        return;
    const float value = b->Letter(letter);
    *out = letter == 'X' && m_xRadius == 0 ? value * 0.5f : value;
}

void CLatheCalc::ReadAxisLetterF(float* out, const CALC_BLOCK* b, char letter, int mirror, double base)
{
    float v = 0;
    if (!b->IsGiven(letter))
        return;
    ReadLetterF(&v, b, letter);
    *out = mirror != 0 ? static_cast<float>(base) - v : static_cast<float>(base) + v;
}

// ---- records ----

CMD_PARAMS CLatheCalc::MakeFunctionRecord(const OPCODE* r, const CALC_BLOCK* b) const
{
    CMD_PARAMS record;
    record.Init();
    record.m_function = b->m_number;
    record.m_line = r->m_line;
    record.m_file = r->m_fileIndex;
    record.m_feedMode = 1;
    std::memcpy(record.m_letters, b->m_letters, sizeof record.m_letters);
    return record;
}

CMD_PARAMS CLatheCalc::FillMoveRecord(const OPCODE* r, const CALC_BLOCK* b)
{
    CMD_PARAMS record;
    record.Init();
    record.m_line = r->m_line;
    record.m_file = r->m_fileIndex;
    record.m_function = b->m_number;
    record.m_start[kX] = m_last.m_end[kX];
    record.m_start[kY] = m_last.m_rawEnd[kY];
    record.m_start[kZ] = m_last.m_end[kZ];
    record.m_start[kC] = m_last.m_rawEnd[kC];
    std::memcpy(record.m_rawStart, m_last.m_rawEnd, sizeof record.m_rawStart);

    double end[4];
    std::memcpy(end, m_last.m_rawEnd, sizeof end);
    ReadAxisLetter(&end[kX], b, 'X', m_mirrorX, m_offset[0]);
    ReadAxisLetter(&end[kY], b, 'Y', 0, m_offset[1]);
    ReadAxisLetter(&end[kZ], b, 'Z', m_mirrorZ, m_offset[2]);
    ReadLetter(&end[kC], b, 'C');
    record.SetPosition(end);

    record.m_feedMode = m_feedMode;
    record.Letter('F') = b->Letter('F');
    record.m_argument = m_plane;
    record.Letter('S') = AsLetter(m_speed);
    return record;
}

void CLatheCalc::ResetContour()
{
    std::memcpy(m_last.m_rawEnd, m_last.m_end, sizeof m_last.m_rawEnd);
}

void CLatheCalc::EndOpenContour(const OPCODE* r)
{
    // The program's end closes its contour as G40 does; a break (no source line) only ends the run.
    if (r != nullptr && r->m_line >= 0) {
        ResumeSuspendedSide();
        SettleContourEnd(true);
    }
}

void CLatheCalc::ResumeSuspendedSide()
{
    if (m_suspendedSide == 0)
        return;
    m_queueMode = m_suspendedSide;
    m_suspendedSide = 0;
}

bool CLatheCalc::HoldsContour() const
{
    return (m_queueMode != 0 && m_firstElement == 0) || m_suspendedSide != 0;
}

void CLatheCalc::SuspendHeld()
{
    if (m_queueMode == 0)
        return;
    m_suspendedSide = m_queueMode;
    m_queueMode = 0;
}

void CLatheCalc::DecideSuspended()
{
    if (m_suspendedSide == 0)
        return;
    const bool toolChanged = m_toolChangeHeld;
    EndCompensation();
    // After a tool change the next move starts where the tool stands.
    if (toolChanged)
        ResetContour();
}

void CLatheCalc::GoOnSuspended(CMD_PARAMS& record)
{
    m_queueMode = m_suspendedSide;
    m_suspendedSide = 0;
    // In program order behind the calls held before it.
    SendFunctionRecord(record);
    // The contour goes on from its programmed end, wherever G92 or G98 put the coordinates' record
    // of the last point, and its corner there is worked out as if nothing had come between.
    if (m_contour.elements.size() > (m_contour.approach ? 1u : 0u)) {
        const calc_comp::Element& last = m_contour.elements.back();
        m_last.m_rawEnd[kZ] = last.end.z + m_queueShift[0];
        m_last.m_rawEnd[kX] = last.end.x + m_queueShift[1];
        const calc_geometry::Point end = OwnOffsetEnd(last);
        m_last.m_end[kZ] = end.z + m_queueShift[0];
        m_last.m_end[kX] = end.x + m_queueShift[1];
    }
}

void CLatheCalc::EndCompensation()
{
    ResumeSuspendedSide();
    SettleContourEnd(true);
    SendHeldCalls();
    m_queueMode = 0;
    m_queueShift[0] = m_queueShift[1] = 0;
    // A later G41 or G42 begins a contour of its own.
    m_elementCount = 1;
    m_firstElement = 1;
}

void CLatheCalc::SendHeldCalls()
{
    FlushWorkQueue();
    if (m_toolChangeHeld) {
        // The worker has the new tool now: the calculator takes the tool as the worker keeps it.
        m_toolChangeHeld = false;
        if (CVirtualWorker* worker = m_worker.load())
            worker->GetMachineState(m_toolState.Record());
    }
}

void CLatheCalc::CloseContour()
{
    EndCompensation();
    ResetContour();
}

void CLatheCalc::SuspendContour()
{
    if (m_queueMode == 0)
        return;
    DecideContour(true);
    SendHeldCalls();
    m_queueMode = 0;
}

void CLatheCalc::LeaveSuspendedContour()
{
    // A move without compensation after the contour was suspended ends it: a later G41 or G42
    // starts a contour of its own from where that move left the tool.
    if (m_firstElement == 0 && m_contour.elements.empty()) {
        m_firstElement = 1;
        m_elementCount = 1;
        ClearContour();
    }
}

// ---- G blocks ----

void CLatheCalc::DoMotionBlock(const OPCODE* r, const CALC_BLOCK* b)
{
    const int number = b->m_number;
    if (b->IsGiven('T') && number != 4) {
        CALC_BLOCK tool = MakeBlock(6);
        tool.Letter('T') = std::fabs(b->Letter('T'));
        DoMFunction(r, &tool);
    }
    DoBlockMFunctions(r, b);
    CMD_PARAMS record = MakeFunctionRecord(r, b);

    switch (number) {
    case -2:
        return;
    case 0: {
        CALC_BLOCK rapid = *b;
        rapid.Letter('F') = INVALID_VALUE_F;
        LineMove(r, &rapid);
        return;
    }
    case 1:
        LineMove(r, b);
        return;
    case 2:
    case 3:
        ArcMove(r, b);
        return;
    case 4:
        DwellBlock(r, b);
        return;
    case 17:
    case 18:
    case 19:
        m_plane = number;
        SendFunctionRecord(record);
        return;
    case 24:
        m_xRadius = 1;
        SendFunctionRecord(record);
        return;
    case 33:
        ThreadBlock(r, b);
        return;
    case 40: {
        CloseContour();
        Worker().GFunction(&record);
        return;
    }
    case 41:
    case 42:
        if (!(m_toolState.Radius() > 0))
            RaiseError(r, kMsgNoToolRadius);
        if (m_suspendedSide != 0) {
            // After a held tool change, G92 or G98 the contour goes on, on the side named now. On
            // the other side the element before the call ends and the one after it starts each
            // where the corner rules put it, joined by a straight; the contour is decided whole,
            // so a side that would take the nose into what came before is refused.
            if (m_suspendedSide != number) {
                m_newNose = true;
                m_suspendedSide = number;
            }
            GoOnSuspended(record);
            return;
        }
        // The other side inside the open contour goes on with it the same way, behind the moves
        // held before it.
        if (HoldsContour() && m_queueMode != number)
            m_newNose = true;
        SendFunctionRecord(record);
        m_queueMode = number;
        m_approach = 1;
        return;
    case 53:
    case 54:
    case 55:
    case 56:
    case 57:
        LoadZeroOffset(b);
        SendFunctionRecord(record);
        return;
    case 90:
        m_xRadius = 0;
        [[fallthrough]];
    case 91:
        SendFunctionRecord(record);
        if (b->IsGiven('X') || b->IsGiven('Y') || b->IsGiven('Z') || b->IsGiven('C'))
            LineMove(r, b);
        return;
    case 92:
        SetPositionBlock(r, b, record);
        return;
    case 94:
    case 95:
        record.Letter('F') = b->IsGiven('F') ? b->Letter('F') : m_last.Letter('F');
        m_feedMode = number == 94 ? 1 : 0;
        record.m_feedMode = m_feedMode;
        SendFunctionRecord(record);
        return;
    case 96:
    case 97:
        if (b->IsGiven('S'))
            m_speed = WithDirectionOf(m_speed, b->Letter('S'));
        SendFunctionRecord(record);
        return;
    case 98:
        ReferenceMove(r, b, record);
        return;
    default:
        SendFunctionRecord(record);
        return;
    }
}

void CLatheCalc::LineMove(const OPCODE* r, const CALC_BLOCK* b)
{
    DecideSuspended();
    CMD_PARAMS record = FillMoveRecord(r, b);
    record.m_function = 1;
    m_last = record;
    if (m_queueMode != 0) {
        AddCompElement(record);
        return;
    }
    LeaveSuspendedContour();
    Worker().LinearMove(&record);
}

bool CLatheCalc::ArcCentreFromRadius(bool clockwise, double startX, double startZ, double endX, double endZ, double r,
                                     double* centreX, double* centreZ)
{
    const double dZ = endZ - startZ;
    const double dX = endX - startX;
    const double chord = std::hypot(dZ, dX);
    if (2 * r + kChordSlack < chord)
        return false;
    if (2 * r <= kChordSlack) {
        *centreX = startX + dX / 2;
        *centreZ = startZ + dZ / 2;
        return true;
    }
    const double phi = dZ == 0 ? calc_geometry::SignHalfPi(dX) : std::atan2(dX, dZ);
    const double alpha = std::acos(std::min(chord, 2 * r) / (2 * r));
    const double angle = clockwise ? phi - alpha : phi + alpha;
    *centreX = startX + r * std::sin(angle);
    *centreZ = startZ + r * std::cos(angle);
    return true;
}

void CLatheCalc::StraightenShortArc(CMD_PARAMS& record)
{
    if (record.m_function != 2 && record.m_function != 3)
        return;
    const calc_geometry::Point start{record.m_start[kZ], record.m_start[kX]};
    const calc_geometry::Point end{record.m_end[kZ], record.m_end[kX]};
    const calc_geometry::Point centre{record.m_aux[kZ], record.m_aux[kX]};
    const double radius = record.m_aux[3];
    if (radius <= kShortArcRadius) {
        record.m_function = 1;
        return;
    }
    // A full circle ends where it starts: it is a whole turn, not a zero-length move.
    if (start.z == end.z && start.x == end.x)
        return;
    const calc_geometry::AnglePair angles = calc_geometry::ArcAngles(start, centre, end);
    if (std::fabs(angles.a2 - angles.a1) * radius <= kShortArcLength)
        record.m_function = 1;
}

void CLatheCalc::ArcMove(const OPCODE* r, const CALC_BLOCK* b)
{
    DecideSuspended();
    CMD_PARAMS record = FillMoveRecord(r, b);
    m_last = record;
    record.m_argument = kPlaneXZ;
    const bool clockwise = b->m_number == 2;
    const double* start = record.m_rawStart;
    const double* end = record.m_rawEnd;

    double centre[3] = {0, 0, 0};
    double radius = 0;
    const bool byRadius = b->IsGiven('R');
    if (byRadius) {
        radius = b->Letter('R');
        record.Letter('R') = b->Letter('R');
        centre[1] = start[kY];
        if (!ArcCentreFromRadius(clockwise, start[kX], start[kZ], end[kX], end[kZ], radius, &centre[0], &centre[2]))
            RaiseError(r, kMsgArcChordTooLong, start[kX], start[kZ], end[kX], end[kZ],
                       std::hypot(end[kZ] - start[kZ], end[kX] - start[kX]), 2 * std::fabs(radius));
    } else if (b->Letter('Q') == kAbsoluteCentre) {
        centre[0] = m_last.m_rawEnd[kX];
        centre[1] = m_last.m_rawEnd[kY];
        centre[2] = m_last.m_rawEnd[kZ];
        ReadAxisLetter(&centre[0], b, 'I', m_mirrorX, m_offset[0]);
        ReadAxisLetter(&centre[1], b, 'J', 0, m_offset[1]);
        ReadAxisLetter(&centre[2], b, 'K', m_mirrorZ, m_offset[2]);
    } else {
        double i = 0, j = 0, k = 0;
        ReadLetter(&i, b, 'I');
        ReadLetter(&j, b, 'J');
        ReadLetter(&k, b, 'K');
        centre[0] = m_mirrorX != 0 ? start[kX] - i : start[kX] + i;
        centre[1] = start[kY] + j;
        centre[2] = m_mirrorZ != 0 ? start[kZ] - k : start[kZ] + k;
    }

    const calc_geometry::Point c{centre[2], centre[0]};
    const double r1 = calc_geometry::GuardedDistance({end[kZ], end[kX]}, c);
    const double r2 = calc_geometry::GuardedDistance({start[kZ], start[kX]}, c);
    if (!byRadius) {
        if (std::fabs(r1 - r2) > kRadiusTolerance)
            RaiseError(r, kMsgArcCentreNotEquidistant, start[kX], start[kZ], centre[0], centre[2], end[kX], end[kZ], r1,
                       r2);
        radius = r1;
        record.Letter('R') = AsLetter(r1);
    }
    if (std::fabs(r1 - r2) > kRadiusTolerance || std::fabs(r1 - radius) > kRadiusTolerance)
        RaiseError(r, kMsgArcCentreNotEquidistant, start[kX], start[kZ], centre[0], centre[2], end[kX], end[kZ], r1,
                   radius);
    record.m_aux[kX] = centre[0];
    record.m_aux[kY] = centre[1];
    record.m_aux[kZ] = centre[2];
    record.m_aux[3] = radius;

    if (m_queueMode != 0) {
        if (m_firstElement == 1)
            RaiseError(r, kMsgContourStartsWithArc);
        AddCompElement(record);
        return;
    }
    LeaveSuspendedContour();
    StraightenShortArc(record);
    if (record.m_function == 1)
        Worker().LinearMove(&record);
    else
        Worker().CircularMove(&record);
}

void CLatheCalc::DwellBlock(const OPCODE* r, const CALC_BLOCK* b)
{
    double ms = 0;
    if (b->IsGiven('T'))
        ms = std::fabs(b->Letter('T')) * 1000.0;
    else if (b->IsGiven('H'))
        ms = std::fabs(b->Letter('H')) * 1000.0;
    else if (b->IsGiven('X'))
        ms = std::fabs(b->Letter('X')) * 1000.0;  // seconds as written, never halved
    else if (b->IsGiven('W'))
        ms = std::fabs(b->Letter('W'));
    // Truncated to whole milliseconds; a time beyond the int range waits as long as one can.
    const int wait = ms >= INT_MAX ? INT_MAX : static_cast<int>(ms);
    const SourceRef source = SourceOf(r);
    if (Holding()) {
        WORK_DATA& data = QueueCall(WORK_DATA::kDwell, source);
        data.m_record.m_feedMode = m_feedMode;
        data.m_value = wait;
        return;
    }
    Worker().Dwell(&source, wait);
}

void CLatheCalc::ThreadBlock(const OPCODE* r, const CALC_BLOCK* b)
{
    DecideSuspended();
    CMD_PARAMS record = FillMoveRecord(r, b);
    // A lead of 0 cuts no thread: it is as missing as no lead at all (the executor hands every
    // block the modal F, which is 0 until a program sets one).
    if (b->IsGiven('K') && b->Letter('K') != 0)
        record.Letter('F') = b->Letter('K');
    else if (b->IsGiven('F') && b->Letter('F') != 0)
        record.Letter('F') = b->Letter('F');
    else
        RaiseError(r, kMsgThreadWithoutLead);
    record.m_feedMode = 0;
    m_last = record;
    if (m_queueMode != 0) {
        AddCompElement(record);
        return;
    }
    LeaveSuspendedContour();
    Worker().ThreadMove(&record);
}

void CLatheCalc::SetPositionBlock(const OPCODE*, const CALC_BLOCK* b, CMD_PARAMS& record)
{
    double point[4];
    std::memcpy(point, m_last.m_rawEnd, sizeof point);
    ReadLetter(&point[kC], b, 'C');
    ReadLetter(&point[kX], b, 'X');
    ReadLetter(&point[kY], b, 'Y');
    ReadLetter(&point[kZ], b, 'Z');
    const calc_geometry::Point shift{
        IsGiven(point[kZ]) && IsGiven(m_last.m_rawEnd[kZ]) ? point[kZ] - m_last.m_rawEnd[kZ] : 0.0,
        IsGiven(point[kX]) && IsGiven(m_last.m_rawEnd[kX]) ? point[kX] - m_last.m_rawEnd[kX] : 0.0};
    const bool held = HoldsContour();
    if (held) {
        // The contour stays undecided in the queue, worked out in its first coordinates; the G92
        // waits there in program order, and the moves queued after it are sent in the new ones.
        SuspendHeld();
        m_queueShift[0] += shift.z;
        m_queueShift[1] += shift.x;
    } else {
        SuspendContour();
    }
    record.SetStartPoint(m_last.m_rawEnd);
    record.SetPosition(point);
    m_last.SetStartPoint(point);
    m_last.SetPosition(point);
    if (held)
        SendFunctionRecord(record);
    else
        Worker().GFunction(&record);
}

void CLatheCalc::ReferenceMove(const OPCODE* r, const CALC_BLOCK* b, CMD_PARAMS& record)
{
    const bool held = HoldsContour();
    if (held)
        SuspendHeld();
    else
        SuspendContour();
    m_mirrorX = m_mirrorZ = 0;
    m_offset[0] = m_offset[1] = m_offset[2] = 0;
    record.SetStartPoint(m_last.m_rawEnd);
    double target[4] = {INVALID_VALUE, INVALID_VALUE, INVALID_VALUE, INVALID_VALUE};
    ReadLetter(&target[kC], b, 'C');
    ReadLetter(&target[kX], b, 'X');
    ReadLetter(&target[kY], b, 'Y');
    ReadLetter(&target[kZ], b, 'Z');
    record.SetPosition(target);
    if (held) {
        // The machine goes to its reference once the moves before it are decided and cut.
        QueueCall(WORK_DATA::kG98Move, SourceOf(r)).m_record = record;
    } else {
        Worker().G98Move(&record);
    }
    m_last.SetStartPoint(target);
    m_last.SetPosition(target);
}

// ---- M functions ----

void CLatheCalc::SendMFunction(CMD_PARAMS& record)
{
    if (Holding())
        QueueMFunction(record);
    else
        Worker().MFunction(&record, 0);
}

void CLatheCalc::SendSpindle(const OPCODE* r, CMD_PARAMS& record, double rpm)
{
    record.Letter('S') = AsLetter(rpm);
    if (Holding()) {
        QueueMFunction(record);
        return;
    }
    const SourceRef source = SourceOf(r);
    Worker().Spindle(&source, rpm);
}

void CLatheCalc::SendSpindleCall(const OPCODE* r, double rpm)
{
    const SourceRef source = SourceOf(r);
    if (Holding()) {
        QueueCall(WORK_DATA::kSpindle, source).m_value = rpm;
        return;
    }
    Worker().Spindle(&source, rpm);
}

void CLatheCalc::DoMFunction(const OPCODE* r, const CALC_BLOCK* b)
{
    CMD_PARAMS record = FillMoveRecord(r, b);
    record.m_function = b->m_number;
    switch (b->m_number) {
    case 0:
    case 1:
        // Inside a contour the stop waits in the queue with everything else, so that the machine
        // stops after the moves programmed before it, as they are decided with the corner after
        // it; then the spindle starts again as after a stop outside a contour.
        SendMFunction(record);
        if (b->IsGiven('S'))
            m_speed = std::fabs(b->Letter('S'));
        record.Letter('S') = AsLetter(m_speed);
        SendSpindleCall(r, m_speed);
        return;
    case 3:
        // M03 always turns clockwise, M04 always counter-clockwise, with or without an S word.
        m_speed = std::fabs(b->IsGiven('S') ? static_cast<double>(b->Letter('S')) : m_speed);
        SendSpindle(r, record, m_speed);
        return;
    case 4:
        m_speed = -std::fabs(b->IsGiven('S') ? static_cast<double>(b->Letter('S')) : m_speed);
        SendSpindle(r, record, m_speed);
        return;
    case 5:
        SendSpindle(r, record, 0);
        return;
    case 6:
        ToolChangeBlock(r, b);
        return;
    case 7:
    case 8:
    case 9:
        SendMFunction(record);
        return;
    case 80:
        m_mirrorX = 0;
        m_mirrorZ = 0;
        return;
    case 81:
        m_mirrorX = 1;
        m_mirrorZ = 0;
        return;
    case 83:
        m_mirrorX = 0;
        m_mirrorZ = 1;
        return;
    case 85:
        m_mirrorX = 1;
        m_mirrorZ = 1;
        return;
    default:
        return;
    }
}

void CLatheCalc::ToolChangeBlock(const OPCODE* r, const CALC_BLOCK* b)
{
    ToolState tool = m_toolState;
    CVirtualWorker& worker = Worker();
    // The queries are asked at once; with a tool change held in the queue the tool in the spindle
    // is the one it hands over.
    if (b->IsGiven('T'))
        tool.SetNumber(calc_geometry::RoundHalfAway(std::fabs(b->Letter('T'))));
    else if (!m_toolChangeHeld)
        worker.GetMachineState(tool.Record());
    if (b->IsGiven('S'))
        m_speed = WithDirectionOf(m_speed, b->Letter('S'));
    worker.QueryTool(tool.Record());
    if (b->IsGiven('D'))
        tool.SetRadius(std::fabs(b->Letter('D')) * 0.5);
    if (b->IsGiven('X'))
        tool.SetXValue(b->Letter('X'));
    if (b->IsGiven('Z'))
        tool.SetZValue(b->Letter('Z'));
    const SourceRef source = SourceOf(r);
    if (HoldsContour()) {
        // The change waits in the queue in program order, the contour undecided; a G41 or G42
        // after it goes on with the contour (another nose's elements joined to the old one's by the
        // corner rules, each offset by its own radius), else it ends where it was left.
        // A radius given as D is read as a float: the same nose within that rounding.
        m_newNose = m_newNose || std::fabs(tool.Radius() - m_toolState.Radius()) > calc_comp::kLeastAllowance;
        SuspendHeld();
        m_toolChangeHeld = true;
        QueueCall(WORK_DATA::kToolChange, source).m_tool = std::make_unique<ToolState>(tool);
        m_toolState = tool;
        return;
    }
    if (m_queueMode != 0)
        SuspendContour();
    else
        ResetContour();
    m_approach = 1;
    worker.ToolChange(&source, tool.Record());
    worker.GetMachineState(m_toolState.Record());
}

void CLatheCalc::DoBlockMFunctions(const OPCODE* r, const CALC_BLOCK* b)
{
    const float s = b->IsGiven('S') ? std::fabs(b->Letter('S')) : INVALID_VALUE_F;
    bool spindleWord = false;
    for (int32_t m : b->m_extraM) {
        if (m <= 0)
            continue;
        CALC_BLOCK extra = MakeBlock(m);
        extra.Letter('S') = s;
        DoMFunction(r, &extra);
        // A block that names the spindle's direction or stops it says itself what S does.
        spindleWord = spindleWord || m == 3 || m == 4 || m == 5;
    }
    if (b->IsGiven('S') && b->m_number < 17 && !spindleWord) {
        CALC_BLOCK start = MakeBlock(m_speed >= 0 ? 3 : 4);
        start.Letter('S') = s;
        DoMFunction(r, &start);
    }
}

// ---- special functions ----

int CLatheCalc::DoSpecialFunction(const OPCODE* r, const CALC_BLOCK* b, double* P, int count)
{
    if (CMathCalc::DoSpecialFunction(r, b, P, count) != 0)
        return 1;
    DecideSuspended();
    if (m_queueMode != 0)
        RaiseError(r, kMsgSpecialFunctionInContour);
    DoBlockMFunctions(r, b);
    SendHeldCalls();
    CALC_BLOCK letters = *b;
    ReadAxisLetterF(&letters.Letter('X'), b, 'X', m_mirrorX, m_offset[0]);
    ReadAxisLetterF(&letters.Letter('Y'), b, 'Y', 0, m_offset[1]);
    ReadAxisLetterF(&letters.Letter('Z'), b, 'Z', m_mirrorZ, m_offset[2]);
    const SourceRef source = SourceOf(r);
    Worker().SpecialFunc(&source, b->m_number, letters.m_letters, CALC_BLOCK::kLetterCount, P, count);
    ResetContour();
    return 1;
}
