// Tool-radius compensation of the lathe calculator: between G41/G42 and G40 every contour element
// is offset by the tool radius, and each element's end waits for the next element so that the two
// offset elements can be trimmed, extended or joined by a corner element. The element held back
// stays in the work queue under its key until then.
#include <cmath>
#include <numbers>

#include "calc/calc_messages.h"
#include "calc/lathe_calc.h"
#include "calc/plane_geometry.h"
#include "include/opcode.h"

namespace {

constexpr int kLeft = 41;

// Ends closer than this in Z and in X, mm, meet without an intersection.
constexpr double kMeetTolerance = 0.001;

bool IsArc(const CMD_PARAMS& e)
{
    return e.m_function == 2 || e.m_function == 3;
}

calc_geometry::Point At(const double p[4])
{
    return {p[kZ], p[kX]};
}

void SetZX(double p[4], calc_geometry::Point q)
{
    p[kZ] = q.z;
    p[kX] = q.x;
}

// The tool path of a move record as a plane element; a thread is a straight element.
calc_geometry::PlaneElement ElementOf(const CMD_PARAMS& e)
{
    calc_geometry::PlaneElement element;
    element.kind = IsArc(e) ? e.m_function : calc_geometry::kStraight;
    element.start = At(e.m_start);
    element.end = At(e.m_end);
    element.centre = At(e.m_aux);
    element.radius = e.m_aux[3];
    return element;
}

// Y or C of a move stays: the same value, or one of the two not known.
bool StaysOn(double from, double to)
{
    return from == to || !IsGiven(from) || !IsGiven(to);
}

// A move whose programmed end is its programmed start: within the meeting tolerance in Z and X,
// and no move of Y or C.
bool GoesNowhere(const CMD_PARAMS& e)
{
    return std::fabs(e.m_rawEnd[kZ] - e.m_rawStart[kZ]) <= kMeetTolerance &&
           std::fabs(e.m_rawEnd[kX] - e.m_rawStart[kX]) <= kMeetTolerance &&
           StaysOn(e.m_rawStart[kY], e.m_rawEnd[kY]) && StaysOn(e.m_rawStart[kC], e.m_rawEnd[kC]);
}

// An OPCODE standing for the element's place in the source, for its errors.
OPCODE SourcePlace(const CMD_PARAMS& e)
{
    OPCODE place{};
    place.m_line = e.m_line;
    place.m_fileIndex = e.m_file;
    place.m_link = -1;
    place.m_index = -1;
    return place;
}

// Mean of two letter values; the given one when only one is.
float MeanLetter(float a, float b)
{
    if (!IsGiven(a))
        return b;
    if (!IsGiven(b))
        return a;
    return (a + b) / 2.0f;
}

}  // namespace

void CLatheCalc::AddCompElement(CMD_PARAMS& element)
{
    // The path of a compensated contour is that of the tool's nose centre, not of the point the
    // tool was measured at: the record says so by its side, for a driver that shows the tool.
    element.m_compSide = m_queueMode;
    if (!IsArc(element) && GoesNowhere(element)) {
        // A straight move to where the contour already is has no direction to offset along: as an
        // element it would swing the tool to the side of +Z and back across the contour. It adds
        // nothing, and the tool stays where the contour has it (the move's start).
        m_last.m_end[kX] = element.m_start[kX];
        m_last.m_end[kZ] = element.m_start[kZ];
        return;
    }
    if (m_firstElement == 1) {
        // The approach move is sent as programmed; its end waits for the first contour element.
        m_firstElement = 0;
        m_held = element;
        QueueRecord(element, m_elementCount);
        return;
    }
    CMD_PARAMS held = m_held;
    CMD_PARAMS corner;
    corner.Init();
    const int madeCorner = ComputeCorner(element, held, m_queueMode, corner);
    if (madeCorner != 0)
        InsertAfterKey(corner, m_elementCount);
    UpdateQueued(held, m_elementCount);
    FlushWorkQueue();

    m_held = element;
    Offset(m_held, m_queueMode);
    const double* joint = madeCorner != 0 ? corner.m_end : held.m_end;
    m_held.m_start[kX] = joint[kX];
    m_held.m_start[kZ] = joint[kZ];

    ++m_elementCount;
    m_last.m_end[kX] = m_held.m_end[kX];
    m_last.m_end[kZ] = m_held.m_end[kZ];
    QueueRecord(m_held, m_elementCount);
}

void CLatheCalc::Offset(CMD_PARAMS& element, int mode)
{
    if (IsArc(element))
        OffsetArc(element, mode);
    else
        OffsetLine(element, mode);
}

int CLatheCalc::ComputeCorner(const CMD_PARAMS& next, CMD_PARAMS& held, int mode, CMD_PARAMS& corner)
{
    CMD_PARAMS previous = held;
    if (m_approach == 0)
        Offset(previous, mode);
    CMD_PARAMS offsetNext = next;
    Offset(offsetNext, mode);

    double point[4];
    if (MeetElements(offsetNext, previous, point)) {
        held.m_end[kX] = point[kX];
        held.m_end[kZ] = point[kZ];
        // The approach is joined: later corners are corners of the contour, whose ends must stay
        // on their offset lines.
        m_approach = 0;
        return 0;
    }
    if (m_approach == 1) {
        held.m_end[kX] = offsetNext.m_start[kX];
        held.m_end[kZ] = offsetNext.m_start[kZ];
        m_approach = 0;
        return 0;
    }
    CMD_PARAMS previousLong = previous;
    CMD_PARAMS nextLong = offsetNext;
    if (IsArc(previousLong))
        ExtendArc(previousLong, true);
    else
        ExtendLine(previousLong);
    if (IsArc(nextLong))
        ExtendArc(nextLong, false);
    else
        ExtendLine(nextLong);
    if (MeetElements(nextLong, previousLong, point)) {
        held.m_end[kX] = point[kX];
        held.m_end[kZ] = point[kZ];
        return 0;
    }
    MakeCornerElement(previous, offsetNext, m_toolState.Radius(), mode, corner);
    held.m_end[kX] = previous.m_end[kX];
    held.m_end[kZ] = previous.m_end[kZ];
    return 1;
}

bool CLatheCalc::MeetElements(const CMD_PARAMS& a, const CMD_PARAMS& b, double point[4]) const
{
    point[kY] = b.m_end[kY];
    point[kC] = b.m_end[kC];
    if (std::fabs(b.m_end[kZ] - a.m_start[kZ]) <= kMeetTolerance &&
        std::fabs(b.m_end[kX] - a.m_start[kX]) <= kMeetTolerance) {
        point[kX] = b.m_end[kX];
        point[kZ] = b.m_end[kZ];
        return true;
    }
    calc_geometry::Point p1, p2;
    const int count = calc_geometry::IntersectElements(ElementOf(a), ElementOf(b), p1, p2);
    if (count == 2) {
        const calc_geometry::Point bEnd = At(b.m_end);
        if (calc_geometry::GuardedDistance(p2, bEnd) < calc_geometry::GuardedDistance(p1, bEnd))
            p1 = p2;
    } else if (count != 1) {
        return false;
    }
    SetZX(point, p1);
    return true;
}

void CLatheCalc::OffsetLine(CMD_PARAMS& element, int mode) const
{
    const double phi = calc_geometry::LineAngle(At(element.m_rawStart), At(element.m_rawEnd));
    const double direction = mode == kLeft ? phi + std::numbers::pi / 2 : phi - std::numbers::pi / 2;
    const double r = m_toolState.Radius();
    const double dz = r * std::cos(direction);
    const double dx = r * std::sin(direction);
    element.m_start[kZ] = element.m_rawStart[kZ] + dz;
    element.m_start[kX] = element.m_rawStart[kX] + dx;
    element.m_end[kZ] = element.m_rawEnd[kZ] + dz;
    element.m_end[kX] = element.m_rawEnd[kX] + dx;
}

void CLatheCalc::OffsetArc(CMD_PARAMS& element, int mode)
{
    const calc_geometry::Point centre = At(element.m_aux);
    const calc_geometry::Point start = At(element.m_rawStart);
    const calc_geometry::Point end = At(element.m_rawEnd);
    const double r0 =
        (std::hypot(start.z - centre.z, start.x - centre.x) + std::hypot(end.z - centre.z, end.x - centre.x)) / 2;
    const calc_geometry::AnglePair angles = calc_geometry::ArcAngles(start, centre, end);
    const double r = m_toolState.Radius();
    // The tool runs outside a clockwise arc on the left and inside it on the right.
    const bool inside = (element.m_function == 2 && mode != kLeft) || (element.m_function == 3 && mode == kLeft);
    const double q = inside ? -r : r;
    const double r1 = r0 + q;
    element.m_aux[3] = r1;
    element.Letter('R') = static_cast<float>(r1);
    // A tool path of radius 0 would be an arc the interpolator drops; less is no path at all.
    if (r1 <= 0) {
        const OPCODE place = SourcePlace(element);
        RaiseError(&place, kMsgArcSmallerThanTool, r, r0);
    }
    element.m_start[kZ] = start.z + q * std::cos(angles.a1);
    element.m_start[kX] = start.x + q * std::sin(angles.a1);
    element.m_end[kZ] = end.z + q * std::cos(angles.a2);
    element.m_end[kX] = end.x + q * std::sin(angles.a2);
}

void CLatheCalc::ExtendLine(CMD_PARAMS& element) const
{
    const double phi = calc_geometry::LineAngle(At(element.m_rawStart), At(element.m_rawEnd));
    // Long enough to reach any corner a tool of this radius can make.
    const double length = 10 * m_toolState.Radius() + 1000;
    const double dz = length * std::cos(phi);
    const double dx = length * std::sin(phi);
    element.m_start[kZ] -= dz;
    element.m_start[kX] -= dx;
    element.m_end[kZ] += dz;
    element.m_end[kX] += dx;
}

void CLatheCalc::ExtendArc(CMD_PARAMS& element, bool atEnd) const
{
    constexpr double kTwoPi = 2 * std::numbers::pi;
    const calc_geometry::Point centre = At(element.m_aux);
    const calc_geometry::AnglePair angles =
        calc_geometry::ArcAngles(At(element.m_rawStart), centre, At(element.m_rawEnd));
    const double radius = element.m_aux[3];
    const double r = m_toolState.Radius();
    double delta = 0.75 * r < radius ? 2 * std::asin(0.75 * r / radius) : (angles.a2 - angles.a1) / 4;
    delta = std::fabs(delta);
    const bool clockwise = element.m_function == 2;
    double a = 0;
    if (atEnd) {
        a = clockwise ? angles.a2 - delta : angles.a2 + delta;
        double turned = a;
        while (turned < 0)
            turned += kTwoPi;
        if (std::fabs(angles.a1 - turned) >= kTwoPi)
            a = angles.a2;
        element.m_end[kZ] = centre.z + radius * std::cos(a);
        element.m_end[kX] = centre.x + radius * std::sin(a);
    } else {
        a = clockwise ? angles.a1 + delta : angles.a1 - delta;
        double turned = a;
        while (turned < 0)
            turned += kTwoPi;
        if (std::fabs(turned - angles.a2) >= kTwoPi)
            a = angles.a1;
        element.m_start[kZ] = centre.z + radius * std::cos(a);
        element.m_start[kX] = centre.x + radius * std::sin(a);
    }
}

void CLatheCalc::MakeCornerElement(const CMD_PARAMS& previous, const CMD_PARAMS& next, double r, int mode,
                                   CMD_PARAMS& corner) const
{
    corner.Init();
    corner.m_argument = 18;
    corner.m_line = previous.m_line;
    corner.m_file = previous.m_file;
    corner.m_feedMode = m_feedMode;
    corner.Letter('F') = MeanLetter(previous.Letter('F'), next.Letter('F'));
    corner.Letter('S') = MeanLetter(previous.Letter('S'), next.Letter('S'));
    corner.m_compSide = mode;
    corner.SetStartPoint(previous.m_end);
    corner.SetPosition(next.m_start);
    if (IsArc(previous) || IsArc(next)) {
        corner.m_function = mode == kLeft ? 2 : 3;
        corner.m_aux[3] = r;
        corner.Letter('R') = static_cast<float>(r);
        double centreX = 0, centreZ = 0;
        if (ArcCentreFromRadius(corner.m_function == 2, corner.m_start[kX], corner.m_start[kZ], corner.m_end[kX],
                                corner.m_end[kZ], r, &centreX, &centreZ)) {
            corner.m_aux[kX] = centreX;
            corner.m_aux[kZ] = centreZ;
        } else {
            corner.m_function = 1;
        }
        StraightenShortArc(corner);
    } else {
        corner.m_function = 1;
    }
    corner.m_start[kY] = corner.m_rawStart[kY] = previous.m_rawEnd[kY];
    corner.m_end[kY] = corner.m_rawEnd[kY] = next.m_rawStart[kY];
}
