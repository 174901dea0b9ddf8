// Tool-radius compensation of the lathe calculator: between G41/G42 and G40 every contour element
// is offset by the tool radius, and each element's end waits for the next element so that the two
// offset elements can be trimmed, extended or joined by a corner element. The element held back
// (its blocks: one, or several on one line or one circle) stays in the work queue under its keys
// until then, and its tool path is checked against the contour before any of it is sent.
#include <cmath>
#include <cstring>
#include <numbers>
#include <utility>
#include <vector>

#include "calc/calc_messages.h"
#include "calc/lathe_calc.h"
#include "calc/path_clearance.h"
#include "calc/plane_geometry.h"
#include "include/opcode.h"

namespace {

constexpr int kLeft = 41;
constexpr int kThread = 33;

// Ends closer than this in Z and in X, mm, meet without an intersection.
constexpr double kMeetTolerance = 0.001;
// Rounding allowances of the interference check, mm: how far a straight's tool path may run back
// against its element (letters read as floats leave a groove written as wide as the nose a fraction
// of a micrometre narrower; running back by no more than the clearance allowance brings the nose no
// nearer than that allowance), how short an arc's tool path may become (a sent arc from a point to
// itself is a whole turn), and how much nearer than its radius the nose may come to the contour.
constexpr double kBackwardSlack = 1e-6;
constexpr double kArcSlack = 1e-7;
constexpr double kClearanceSlack = 1e-6;
// Blocks on one line: the sine of the angle between them; on one circle: the distance of their
// centres and the difference of their radii, mm. Decimal words read as floats stay within these.
constexpr double kSameLine = 1e-6;
constexpr double kSameCircle = 1e-5;
// How many elements before the held one its tool path is kept clear of.
constexpr std::size_t kElementsBehind = 32;
// A trimmed arc no longer than this, mm, is cut as a straight move.
constexpr double kShortArcLength = 0.001;
constexpr double kTwoPi = 2 * std::numbers::pi;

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

// The programmed direction of a straight record, a unit vector (Z, X).
calc_geometry::Point Direction(const CMD_PARAMS& e)
{
    const double dz = e.m_rawEnd[kZ] - e.m_rawStart[kZ];
    const double dx = e.m_rawEnd[kX] - e.m_rawStart[kX];
    const double length = std::hypot(dz, dx);
    return length > 0 ? calc_geometry::Point{dz / length, dx / length} : calc_geometry::Point{};
}

// +1 for an arc towards growing angles (G03), -1 for G02.
int Sense(const CMD_PARAMS& e)
{
    return e.m_function == 3 ? 1 : -1;
}

// The programmed radius of an arc record: the mean distance of its ends from the centre.
double ProgrammedRadius(const CMD_PARAMS& e)
{
    const calc_geometry::Point centre = At(e.m_aux);
    return (calc_geometry::GuardedDistance(At(e.m_rawStart), centre) +
            calc_geometry::GuardedDistance(At(e.m_rawEnd), centre)) /
           2;
}

// The programmed sweep of an arc record in its sense, [0, 2 pi); a whole turn when it ends exactly
// where it starts, as the interpolators take such an arc.
double ProgrammedSweep(const CMD_PARAMS& e)
{
    const calc_geometry::Point centre = At(e.m_aux);
    const calc_geometry::Point start = At(e.m_rawStart);
    const calc_geometry::Point end = At(e.m_rawEnd);
    if (start.z == end.z && start.x == end.x)
        return kTwoPi;
    double sweep = std::fmod(
        Sense(e) * (calc_clearance::AngleAbout(centre, end) - calc_clearance::AngleAbout(centre, start)), kTwoPi);
    if (sweep < 0)
        sweep += kTwoPi;
    return sweep;
}

// How far the tool point p lies along an arc record past the programmed point `from` (radians in
// the arc's sense, within half a turn either way): the offset of a point lies on its radius.
double ShiftOnArc(const CMD_PARAMS& e, const double from[4], calc_geometry::Point p)
{
    const calc_geometry::Point centre = At(e.m_aux);
    return Sense(e) * calc_clearance::TurnBetween(calc_clearance::AngleAbout(centre, At(from)),
                                                  calc_clearance::AngleAbout(centre, p));
}

// The programmed element of a record as a piece of the contour.
calc_clearance::Piece ProgrammedPiece(const CMD_PARAMS& e)
{
    if (!IsArc(e))
        return calc_clearance::Segment(At(e.m_rawStart), At(e.m_rawEnd));
    return calc_clearance::Arc(At(e.m_aux), ProgrammedRadius(e), Sense(e), At(e.m_rawStart), At(e.m_rawEnd),
                               ProgrammedSweep(e));
}

// A tool path from start to end that runs against the record's programmed direction.
bool RunsBackwards(const CMD_PARAMS& e, calc_geometry::Point start, calc_geometry::Point end)
{
    const calc_geometry::Point along = Direction(e);
    return (end.z - start.z) * along.z + (end.x - start.x) * along.x < -kBackwardSlack;
}

// Two points the compensation takes as one: within the meeting tolerance in Z and in X.
bool MeetsAtPoint(const double a[4], const double b[4])
{
    return std::fabs(a[kZ] - b[kZ]) <= kMeetTolerance && std::fabs(a[kX] - b[kX]) <= kMeetTolerance;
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
        m_heldBlocks.assign(1, HeldBlock{m_elementCount, element});
        m_heldIsApproach = true;
        m_contourBehind.clear();
        return;
    }
    // An error while the element is taken (an arc the tool does not fit) ends the run with the
    // held element checked against it too.
    m_arriving = &element;
    struct Arrived {
        const CMD_PARAMS*& arriving;
        ~Arrived() { arriving = nullptr; }
    } arrived{m_arriving};
    CMD_PARAMS offsetNext = element;
    Offset(offsetNext, m_queueMode);
    if (MeetsAtPoint(m_held.m_end, offsetNext.m_start) && ContinuesHeld(offsetNext)) {
        // One element written in several blocks: their joint is a plain one, and the element's end
        // waits for the corner after its last block.
        SetZX(offsetNext.m_start, At(m_held.m_end));
        m_held = offsetNext;
    } else {
        double joint[4];
        SettleHeld(&element, &offsetNext, true, joint);
        FlushWorkQueue();
        m_held = offsetNext;
        SetZX(m_held.m_start, At(joint));
        m_heldIsApproach = false;
    }
    ++m_elementCount;
    m_last.m_end[kX] = m_held.m_end[kX];
    m_last.m_end[kZ] = m_held.m_end[kZ];
    QueueRecord(m_held, m_elementCount);
    m_heldBlocks.push_back(HeldBlock{m_elementCount, m_held});
}

bool CLatheCalc::ContinuesHeld(const CMD_PARAMS& offsetNext) const
{
    if (m_heldBlocks.empty() || m_heldIsApproach || m_approach != 0)
        return false;
    const CMD_PARAMS& first = m_heldBlocks.front().record;
    // A thread stands alone: it is cut along its own block, never trimmed with the straights on
    // its line.
    if (offsetNext.m_compSide != first.m_compSide || offsetNext.m_function != first.m_function ||
        offsetNext.m_function == kThread)
        return false;
    if (!IsArc(first)) {
        const calc_geometry::Point along = Direction(first);
        const calc_geometry::Point next = Direction(offsetNext);
        return along.z * next.z + along.x * next.x > 0 && std::fabs(along.z * next.x - along.x * next.z) <= kSameLine;
    }
    return std::fabs(first.m_aux[kZ] - offsetNext.m_aux[kZ]) <= kSameCircle &&
           std::fabs(first.m_aux[kX] - offsetNext.m_aux[kX]) <= kSameCircle &&
           std::fabs(ProgrammedRadius(first) - ProgrammedRadius(offsetNext)) <= kSameCircle;
}

CLatheCalc::HeldPath CLatheCalc::PlanHeld(const double end[4], const CMD_PARAMS* next, bool onPoint) const
{
    const std::size_t count = m_heldBlocks.size();
    const CMD_PARAMS& first = m_heldBlocks.front().record;
    const CMD_PARAMS& last = m_heldBlocks.back().record;
    const calc_geometry::Point start = At(first.m_start);
    const calc_geometry::Point finish = At(end);

    // Where the blocks end as the tool path goes: each at its own offset end, the last at the
    // corner. A corner that trims the element back past the end of a block (or the element's start
    // past it) leaves that block no length: it stays where the trim puts the tool.
    HeldPath plan;
    plan.ends.resize(count);
    plan.straightened.assign(count, false);
    std::vector<bool> moved(count, false);
    for (std::size_t i = 0; i + 1 < count; ++i)
        plan.ends[i] = At(m_heldBlocks[i].record.m_end);
    plan.ends[count - 1] = finish;
    if (m_heldIsApproach) {
        // The approach is no element of the contour: it only must not turn back.
        plan.refused = RunsBackwards(first, start, finish);
        return plan;
    }
    // Positions along the element: mm along its line, or radians along its circle in its sense.
    std::vector<double> blockEnds(count);
    double startAt = 0, endAt = 0;
    if (IsArc(first)) {
        double along = 0;
        for (std::size_t i = 0; i < count; ++i) {
            along += ProgrammedSweep(m_heldBlocks[i].record);
            blockEnds[i] = along;
        }
        startAt = ShiftOnArc(first, first.m_rawStart, start);
        endAt = blockEnds[count - 1] + ShiftOnArc(last, last.m_rawEnd, finish);
        plan.refused = (endAt - startAt) * last.m_aux[3] <= kArcSlack;
    } else {
        const calc_geometry::Point origin = At(first.m_rawStart);
        const calc_geometry::Point along = Direction(first);
        const auto at = [&](calc_geometry::Point p) { return (p.z - origin.z) * along.z + (p.x - origin.x) * along.x; };
        for (std::size_t i = 0; i + 1 < count; ++i)
            blockEnds[i] = at(plan.ends[i]);
        startAt = at(start);
        endAt = at(finish);
        plan.refused = endAt - startAt < -kBackwardSlack;
    }
    if (plan.refused)
        return plan;
    for (std::size_t i = 0; i + 1 < count; ++i) {
        if (blockEnds[i] < startAt) {
            plan.ends[i] = start;
            moved[i] = true;
        } else if (blockEnds[i] > endAt) {
            plan.ends[i] = finish;
            moved[i] = true;
        }
    }

    std::vector<calc_clearance::Piece> path;
    for (std::size_t i = 0; i < count; ++i) {
        const CMD_PARAMS& block = m_heldBlocks[i].record;
        const calc_geometry::Point from = i == 0 ? start : plan.ends[i - 1];
        const bool trimmed = moved[i] || (i > 0 && moved[i - 1]);
        if (IsArc(block)) {
            const double sweep = ProgrammedSweep(block) + ShiftOnArc(block, block.m_rawEnd, plan.ends[i]) -
                                 ShiftOnArc(block, block.m_rawStart, from);
            // A block the trim leaves (nearly) no arc of is a straight move to where the trim puts it.
            if (trimmed && sweep * block.m_aux[3] <= kShortArcLength) {
                plan.straightened[i] = true;
                path.push_back(calc_clearance::Segment(from, plan.ends[i]));
            } else {
                path.push_back(
                    calc_clearance::Arc(At(block.m_aux), block.m_aux[3], Sense(block), from, plan.ends[i], sweep));
            }
        } else {
            path.push_back(calc_clearance::Segment(from, plan.ends[i]));
        }
    }

    // The nose keeps its radius from the element after this one and from the contour before it.
    // Elements that meet at a point within the meeting tolerance go on from one another: the one
    // just before is not measured then, nor the next.
    const double clearance = m_toolState.Radius() - kClearanceSlack;
    const auto comesNear = [&](const std::vector<calc_clearance::Piece>& element) {
        for (const calc_clearance::Piece& tool : path)
            for (const calc_clearance::Piece& piece : element)
                if (calc_clearance::Nearer(tool, piece, clearance))
                    return true;
        return false;
    };
    if (next != nullptr && !onPoint)
        plan.refused = comesNear({ProgrammedPiece(*next)});
    const std::size_t behind = m_contourBehind.size() - (m_beforeOnPoint && !m_contourBehind.empty() ? 1 : 0);
    for (std::size_t k = 0; !plan.refused && k < behind; ++k)
        plan.refused = comesNear(m_contourBehind[k]);
    return plan;
}

bool CLatheCalc::SettleHeld(const CMD_PARAMS* next, const CMD_PARAMS* offsetNext, bool raise, double joint[4])
{
    if (m_heldBlocks.empty())
        return true;
    CMD_PARAMS held = m_held;
    CMD_PARAMS corner;
    corner.Init();
    int madeCorner = 0;
    bool onPoint = false;
    if (offsetNext != nullptr) {
        onPoint = MeetsAtPoint(m_held.m_end, offsetNext->m_start);
        madeCorner = ComputeCorner(*next, held, m_queueMode, corner);
    }
    HeldPath plan = PlanHeld(held.m_end, next, onPoint);
    if (plan.refused && offsetNext != nullptr && m_heldBlocks.size() > 1 && !m_heldIsApproach) {
        // The corner with the last block alone cuts into the contour: that with the element as
        // one line or one arc, as it would be written in one block.
        CMD_PARAMS whole = m_held;
        std::memcpy(whole.m_rawStart, m_heldBlocks.front().record.m_rawStart, sizeof whole.m_rawStart);
        std::memcpy(whole.m_start, m_heldBlocks.front().record.m_start, sizeof whole.m_start);
        CMD_PARAMS wholeCorner;
        wholeCorner.Init();
        const int madeWholeCorner = ComputeCorner(*next, whole, m_queueMode, wholeCorner);
        HeldPath wholePlan = PlanHeld(whole.m_end, next, onPoint);
        if (!wholePlan.refused) {
            plan = std::move(wholePlan);
            held = whole;
            corner = wholeCorner;
            madeCorner = madeWholeCorner;
        }
    }

    if (plan.refused) {
        const OPCODE place = SourcePlace(m_heldBlocks.front().record);
        m_queue.DiscardFrom(m_heldBlocks.front().key);
        m_heldBlocks.clear();
        m_contourBehind.clear();
        if (raise)
            RaiseError(&place, kMsgToolDoesNotFit, m_toolState.Radius());
        return false;
    }

    if (madeCorner != 0)
        InsertAfterKey(corner, m_heldBlocks.back().key);
    const std::size_t count = m_heldBlocks.size();
    std::vector<calc_clearance::Piece> programmed;
    for (std::size_t i = 0; i < count; ++i) {
        const HeldBlock& block = m_heldBlocks[i];
        if (WORK_DATA* queued = m_queue.FindNewest(block.key)) {
            SetZX(queued->m_record.m_start, i == 0 ? At(block.record.m_start) : plan.ends[i - 1]);
            SetZX(queued->m_record.m_end, plan.ends[i]);
            if (plan.straightened[i])
                queued->m_record.m_function = 1;
            queued->m_key = 0;
        }
        programmed.push_back(ProgrammedPiece(block.record));
    }
    if (!m_heldIsApproach) {
        m_contourBehind.push_back(std::move(programmed));
        if (m_contourBehind.size() > kElementsBehind)
            m_contourBehind.pop_front();
    }
    m_beforeOnPoint = onPoint;
    if (joint != nullptr) {
        const double* from = madeCorner != 0 ? corner.m_end : held.m_end;
        std::memcpy(joint, from, 4 * sizeof(double));
    }
    m_heldBlocks.clear();
    return true;
}

void CLatheCalc::SettleContourEnd(bool raise)
{
    if (!m_heldBlocks.empty()) {
        // Ending where it is programmed to, the held element makes no corner; an element being
        // taken when an error ends the run is measured as the next.
        SettleHeld(m_arriving, nullptr, raise, nullptr);
    }
    m_contourBehind.clear();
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
    if (MeetsAtPoint(b.m_end, a.m_start)) {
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
