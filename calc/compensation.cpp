// Tool-radius compensation of the lathe calculator: between G41/G42 and G40 every contour element
// is offset by the tool radius, and each element's end waits for the next element so that the two
// offset elements can be trimmed, extended or joined by a corner element. The element held back
// (its blocks: one, or several on one line or one circle) stays in the work queue under its keys
// until then, and its tool path is checked against the contour before any of it is sent.
#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <cstring>
#include <numbers>
#include <utility>
#include <vector>

#include "calc/calc_messages.h"
#include "calc/lathe_calc.h"
#include "calc/path_clearance.h"
#include "calc/plane_geometry.h"
#include "toolchain/message_format.h"
#include "include/opcode.h"

namespace {

constexpr int kLeft = 41;
constexpr int kThread = 33;

// Ends closer than this in Z and in X, mm, meet without an intersection.
constexpr double kMeetTolerance = 0.001;
// Rounding allowance of the interference check, mm, at least: how far a straight's tool path may
// run back against its element (letters read as floats leave a groove written as wide as the nose
// a fraction of a micrometre narrower; running back by no more than the clearance allowance brings
// the nose no nearer than that allowance), how short an arc's tool path may become (a sent arc from
// a point to itself is a whole turn), how much nearer than its radius the nose may come to the
// contour, and how near 0 an arc's offset radius is taken as 0. Above 8 mm the float rounding of
// the coordinates involved is larger (Allowance).
constexpr double kLeastAllowance = 1e-6;
// A block goes on along the held line or circle when its end lies this near it, mm, at least:
// decimal words written to four places and read as floats stay within it.
constexpr double kLeastSameElement = 1e-4;
// How many float ulps of the largest coordinate involved the allowances are at least.
constexpr double kRoundingUlps = 16;
// How many decided elements of a contour the queue holds at most: past it they are sent, and the
// elements after them are still checked against them. It bounds the memory a long contour takes
// (about 1 kB an element) and the moves the worker waits for; a refusal after it can no longer
// hold back what was sent. A contour of 100,000 elements is decided whole.
constexpr int kHeldElementCap = 131072;
// How much nearer than its radius a sent move may bring the nose to the contour, mm, at least,
// in the check of everything sent: the joins' own rounding stays well within it.
constexpr double kNetAllowance = 1e-3;
// A trimmed arc no longer than this, mm, is cut as a straight move.
constexpr double kShortArcLength = 0.001;
constexpr double kTwoPi = 2 * std::numbers::pi;
// Radians short of a half turn a corner must stay for the nose to rest in it.
constexpr double kTurnAllowance = 1e-3;
// How far along an element from its edge a nose caught on two edges must stay within
// kNetAllowance of it to count as resting on it: a twelfth of its radius, kBridgeRest mm at most.
// One that meets the element at a grazing angle touches it over a stretch, one that bridges a pit
// meets it at its edge only.
constexpr double kBridgeRest = 0.03;
// How far from every position of the nose a point of the contour may stay and still count as
// followed, mm: a nose leaving a straight just before a cove passes that near the cove's start.
constexpr double kFollowTolerance = 2e-3;

bool IsArc(const CMD_PARAMS& e)
{
    return e.m_function == 2 || e.m_function == 3;
}

// kRoundingUlps float ulps of the largest given coordinate: letters are read as floats, so the
// contour as read lies up to this far from the contour as written.
double FloatRounding(std::initializer_list<double> coordinates)
{
    float largest = 0;
    for (double c : coordinates)
        if (IsGiven(c) && std::isfinite(c))
            largest = std::max(largest, static_cast<float>(std::fabs(c)));
    return kRoundingUlps * static_cast<double>(std::nextafter(largest, HUGE_VALF) - largest);
}

// The rounding allowance of an element's checks: kLeastAllowance, or more where its coordinates
// are large.
double Allowance(const CMD_PARAMS& e)
{
    return std::max(kLeastAllowance, FloatRounding({e.m_rawStart[kZ], e.m_rawStart[kX], e.m_rawEnd[kZ],
                                                    e.m_rawEnd[kX], IsArc(e) ? e.m_aux[kZ] : 0.0,
                                                    IsArc(e) ? e.m_aux[kX] : 0.0}));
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

// The programmed piece of block i of an element: the blocks of a straight element, which may lie
// off its line by the rounding of their words, as pieces of the one line from its start to its
// end, as the element's tool path is offset from it.
template <class Blocks>
calc_clearance::Piece ElementPiece(const Blocks& blocks, std::size_t i)
{
    const CMD_PARAMS& block = blocks[i].record;
    if (blocks.size() == 1 || IsArc(block))
        return ProgrammedPiece(block);
    const calc_geometry::Point from = At(blocks.front().record.m_rawStart);
    const calc_geometry::Point to = At(blocks.back().record.m_rawEnd);
    const double dz = to.z - from.z, dx = to.x - from.x;
    const double lengthSquared = dz * dz + dx * dx;
    if (lengthSquared <= 0)
        return ProgrammedPiece(block);
    const auto onLine = [&](const double p[4]) {
        const double t = ((p[kZ] - from.z) * dz + (p[kX] - from.x) * dx) / lengthSquared;
        return calc_geometry::Point{from.z + t * dz, from.x + t * dx};
    };
    return calc_clearance::Segment(onLine(block.m_rawStart), onLine(block.m_rawEnd));
}

// A tool path from start to end that runs against the record's programmed direction.
bool RunsBackwards(const CMD_PARAMS& e, calc_geometry::Point start, calc_geometry::Point end, double allowance)
{
    const calc_geometry::Point along = Direction(e);
    return (end.z - start.z) * along.z + (end.x - start.x) * along.x < -allowance;
}

// The tool path of a move record (its m_start to m_end) as a piece.
calc_clearance::Piece PathPiece(const CMD_PARAMS& e)
{
    const calc_geometry::Point start = At(e.m_start);
    const calc_geometry::Point end = At(e.m_end);
    if (!IsArc(e))
        return calc_clearance::Segment(start, end);
    const calc_geometry::Point centre = At(e.m_aux);
    double sweep = kTwoPi;
    if (start.z != end.z || start.x != end.x) {
        sweep = std::fmod(
            Sense(e) * (calc_clearance::AngleAbout(centre, end) - calc_clearance::AngleAbout(centre, start)), kTwoPi);
        if (sweep < 0)
            sweep += kTwoPi;
    }
    return calc_clearance::Arc(centre, e.m_aux[3], Sense(e), start, end, sweep);
}

// The piece moved by -shift: in the coordinates the contour began in.
calc_clearance::Piece InFrame(calc_clearance::Piece piece, calc_geometry::Point shift)
{
    for (calc_geometry::Point* p : {&piece.start, &piece.end, &piece.centre}) {
        p->z -= shift.z;
        p->x -= shift.x;
    }
    return piece;
}

// Two points the compensation takes as one: within the meeting tolerance in Z and in X.
bool MeetsAtPoint(const double a[4], const double b[4])
{
    return std::fabs(a[kZ] - b[kZ]) <= kMeetTolerance && std::fabs(a[kX] - b[kX]) <= kMeetTolerance;
}

// Whether the points left out lie where the nose rounding a convex edge onto `landing` leaves
// them: the nose centred at q touches the edge and rests on the landing element's line, and the
// corner of that line and the nose's tangent at the edge is that of a fillet; what lies no farther
// from that corner than the fillet's tangent points is what any nose leaves in a corner. A slot
// under the edge reaching deeper is one the nose cannot cut, however low the element it lands on.
// Where the corner arc `corner` first meets the line through o along u (reach either way of o):
// radians along the arc from its start, and that point p; a whole turn where it never does.
// Radians from the start of the arc piece to the point p of its circle, in the arc's sense: [0, 2 pi).
double AngleAlongArc(const calc_clearance::Piece& arc, calc_geometry::Point p)
{
    const double a = std::fmod(arc.sense * (calc_clearance::AngleAbout(arc.centre, p) - arc.startAngle), kTwoPi);
    return a < 0 ? a + kTwoPi : a;
}

double FirstOnArc(const CMD_PARAMS& corner, calc_geometry::Point u, calc_geometry::Point o, double reach,
                  calc_geometry::Point& p)
{
    const calc_clearance::Piece arc = PathPiece(corner);
    calc_geometry::PlaneElement line;
    line.start = {o.z - reach * u.z, o.x - reach * u.x};
    line.end = {o.z + reach * u.z, o.x + reach * u.x};
    calc_geometry::PlaneElement circle;
    circle.kind = corner.m_function;
    circle.centre = arc.centre;
    circle.radius = arc.radius;
    calc_geometry::Point p1, p2;
    const int count = calc_geometry::IntersectLineCircle(circle, line, p1, p2);
    double best = kTwoPi;
    for (int i = 0; i < count; ++i) {
        const calc_geometry::Point c = i == 0 ? p1 : p2;
        const double a = AngleAlongArc(arc, c);
        if (a < best) {
            best = a;
            p = c;
        }
    }
    return best;
}

// Where the line through p along d meets the line through q along e; false where they run
// parallel (the cross product of d and e below `parallel`).
bool LinesMeet(calc_geometry::Point p, calc_geometry::Point d, calc_geometry::Point q, calc_geometry::Point e,
               calc_geometry::Point& at, double parallel = 1e-12)
{
    const double cross = d.z * e.x - d.x * e.z;
    if (std::fabs(cross) < parallel)
        return false;
    const double k = ((q.z - p.z) * e.x - (q.x - p.x) * e.z) / cross;
    at = {p.z + k * d.z, p.x + k * d.x};
    return true;
}

bool WithinEdgeFillet(calc_geometry::Point edge, calc_geometry::Point q, const CMD_PARAMS& landing,
                      const std::vector<calc_geometry::Point>& points, double allowance)
{
    const calc_geometry::Point u = Direction(landing);
    const calc_geometry::Point o = At(landing.m_rawStart);
    // The tangent at the edge is square to the radius from the nose's centre to the edge.
    const calc_geometry::Point t{-(edge.x - q.x), edge.z - q.z};
    calc_geometry::Point corner;
    if (!LinesMeet(edge, t, o, u, corner))
        return false;
    const double foot = (q.z - o.z) * u.z + (q.x - o.x) * u.x;
    const calc_geometry::Point touch{o.z + foot * u.z, o.x + foot * u.x};
    const double reach = std::max(calc_geometry::GuardedDistance(edge, corner),
                                  calc_geometry::GuardedDistance(touch, corner)) +
                         allowance;
    return std::all_of(points.begin(), points.end(), [&](calc_geometry::Point p) {
        return calc_geometry::GuardedDistance(p, corner) <= reach;
    });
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
    // A contour held across G92 is worked out in the coordinates it began in.
    if (m_queueShift[0] != 0 || m_queueShift[1] != 0) {
        for (double* p : {element.m_start, element.m_end, element.m_rawStart, element.m_rawEnd}) {
            p[kZ] -= m_queueShift[0];
            p[kX] -= m_queueShift[1];
        }
        if (IsArc(element)) {
            element.m_aux[kZ] -= m_queueShift[0];
            element.m_aux[kX] -= m_queueShift[1];
        }
    }
    if (m_firstElement == 1) {
        // The approach move is sent as programmed; its end waits for the first contour element.
        m_firstElement = 0;
        m_held = element;
        QueueRecord(element, m_elementCount);
        m_queue.FindNewest(m_elementCount)->m_contourApproach = true;
        m_heldBlocks.assign(1, HeldBlock{m_elementCount, element});
        m_heldIsApproach = true;
        m_elementNumber = 0;
        m_decidedHeld = 0;
        ClearContour();
        m_frameShift = {};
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
        if (m_heldIsApproach)
            m_contourStart = {element.m_rawStart[kZ] - m_frameShift.z, element.m_rawStart[kX] - m_frameShift.x};
        SettleHeld(&element, &offsetNext, true, joint);
        // The contour stays in the queue until it ends; a long one goes out in parts.
        if (++m_decidedHeld >= kHeldElementCap) {
            QueuedPathClear(false, &element, true);
            FlushWorkQueue();
            m_decidedHeld = 0;
            m_extendedJoints.clear();
            m_settledBefore = Settled{};
        }
        ++m_elementNumber;
        m_held = offsetNext;
        SetZX(m_held.m_start, At(joint));
        m_heldIsApproach = false;
    }
    ++m_elementCount;
    m_last.m_end[kX] = m_held.m_end[kX] + m_queueShift[1];
    m_last.m_end[kZ] = m_held.m_end[kZ] + m_queueShift[0];
    QueueRecord(m_held, m_elementCount);
    m_heldBlocks.push_back(HeldBlock{m_elementCount, m_held});
    if (m_heldBlocks.size() == 1 && !m_extendedJoints.empty() && m_extendedJoints.back().element == m_elementNumber - 1)
        m_extendedJoints.back().after = CWorkQueue::IdOf(m_queue.FindNewest(m_elementCount));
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
    // The block's end lies on the held line or circle within the rounding of four decimals and of
    // floats.
    const double tolerance =
        std::max(kLeastSameElement, FloatRounding({offsetNext.m_rawEnd[kZ], offsetNext.m_rawEnd[kX]}));
    const calc_geometry::Point end = At(offsetNext.m_rawEnd);
    if (!IsArc(first)) {
        const calc_geometry::Point along = Direction(first);
        const calc_geometry::Point next = Direction(offsetNext);
        const calc_geometry::Point origin = At(first.m_rawStart);
        const double off = (end.z - origin.z) * along.x - (end.x - origin.x) * along.z;
        return along.z * next.z + along.x * next.x > 0 && std::fabs(off) <= tolerance;
    }
    // The centres of the blocks of one circle, each worked out from rounded words, differ by a few
    // times the words' rounding.
    const calc_geometry::Point centre = At(first.m_aux);
    return calc_geometry::GuardedDistance(centre, At(offsetNext.m_aux)) <= 4 * tolerance &&
           std::fabs(calc_geometry::GuardedDistance(end, centre) - ProgrammedRadius(first)) <= tolerance;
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
        if (RunsBackwards(first, start, finish, Allowance(first))) {
            plan.refusal = Refusal::kApproachTurnsBack;
            plan.pathLine = first.m_line;
            plan.pathFile = first.m_file;
        }
        return plan;
    }
    double allowance = kLeastAllowance;
    for (const HeldBlock& block : m_heldBlocks)
        allowance = std::max(allowance, Allowance(block.record));
    if (next != nullptr)
        allowance = std::max(allowance, Allowance(*next));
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
        // An arc whose offset radius is 0 keeps the nose at its centre: it has no length to lose.
        if (last.m_aux[3] > allowance && (endAt - startAt) * last.m_aux[3] <= allowance)
            plan.refusal = Refusal::kRunsBack;
    } else {
        const calc_geometry::Point origin = At(first.m_rawStart);
        const calc_geometry::Point along = Direction(first);
        const auto at = [&](calc_geometry::Point p) { return (p.z - origin.z) * along.z + (p.x - origin.x) * along.x; };
        for (std::size_t i = 0; i + 1 < count; ++i)
            blockEnds[i] = at(plan.ends[i]);
        startAt = at(start);
        endAt = at(finish);
        if (endAt - startAt < -allowance)
            plan.refusal = Refusal::kRunsBack;
        plan.endsBefore = endAt < -allowance;
        plan.startsPast = startAt > at(At(last.m_rawEnd)) + allowance;
    }
    plan.pathLine = first.m_line;
    plan.pathFile = first.m_file;
    if (plan.refused())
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

    std::vector<calc_clearance::Piece>& path = plan.path;
    for (std::size_t i = 0; i < count; ++i) {
        const CMD_PARAMS& block = m_heldBlocks[i].record;
        const calc_geometry::Point from = i == 0 ? start : plan.ends[i - 1];
        const bool trimmed = moved[i] || (i > 0 && moved[i - 1]);
        if (IsArc(block)) {
            const double sweep = ProgrammedSweep(block) + ShiftOnArc(block, block.m_rawEnd, plan.ends[i]) -
                                 ShiftOnArc(block, block.m_rawStart, from);
            // A block the trim leaves (nearly) no arc of is a straight move to where the trim puts it.
            if ((trimmed && sweep * block.m_aux[3] <= kShortArcLength) || block.m_aux[3] <= allowance) {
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

    // The nose keeps its radius from the element after this one and from the whole contour before
    // it, and the tool path of the contour before it keeps its radius from this element. Elements
    // that meet at a point within the meeting tolerance go on from one another: the one just
    // before is not measured then, nor the next. The paths of the element just before are
    // measured against this one as its next.
    const double clearance = m_toolState.Radius() - allowance;
    const int self = m_elementNumber;
    const auto refuse = [&](int pathLine, int pathFile, int intoLine) {
        plan.refusal = Refusal::kCutsInto;
        plan.pathLine = pathLine;
        plan.pathFile = pathFile;
        plan.intoLine = intoLine;
    };
    if (next != nullptr && !onPoint) {
        const calc_clearance::Piece piece = ProgrammedPiece(*next);
        for (const calc_clearance::Piece& tool : path) {
            if (calc_clearance::Nearer(tool, piece, clearance)) {
                refuse(first.m_line, first.m_file, next->m_line);
                plan.joints = {self - 1};
                return plan;
            }
        }
    }
    const int behind = m_beforeOnPoint ? self - 1 : self;
    // An element left out between this one and the next is still part of the contour: this path
    // keeps the radius from it, and so does the path of the contour before.
    for (const calc_clearance::PieceIndex::Entry& swallowed : m_swallowed) {
        for (const calc_clearance::Piece& tool : path) {
            if (calc_clearance::Nearer(tool, swallowed.piece, clearance)) {
                refuse(first.m_line, first.m_file, swallowed.line);
                plan.joints = {self - 1};
                return plan;
            }
        }
        const auto* hit = m_pathIndex.FindNearer(InFrame(swallowed.piece, m_frameShift), clearance,
                                                 [self](int e) { return e < self; });
        if (hit != nullptr) {
            refuse(hit->line, hit->file, swallowed.line);
            plan.joints = {hit->element, hit->element - 1};
            return plan;
        }
    }
    for (const calc_clearance::Piece& tool : path) {
        const auto* hit =
            m_contourIndex.FindNearer(InFrame(tool, m_frameShift), clearance, [behind](int e) { return e < behind; });
        if (hit != nullptr) {
            refuse(first.m_line, first.m_file, hit->line);
            plan.joints = {self - 1};
            return plan;
        }
    }
    for (const HeldBlock& block : m_heldBlocks) {
        const calc_clearance::Piece programmed = InFrame(ProgrammedPiece(block.record), m_frameShift);
        // The first element's path starts where the approach put the nose, beside the contour's
        // first point: an element that comes back to that point is measured against it from there
        // by its own path only.
        const bool backToStart = calc_clearance::Distance(m_contourStart, programmed) <= kMeetTolerance;
        const bool sentBefore = m_sentBeforeUnjoined;
        const auto* hit = m_pathIndex.FindNearer(programmed, clearance, [self, backToStart, sentBefore](int e) {
            return (e < self - 1 || (sentBefore && e == self - 1)) && !(backToStart && e == 1);
        });
        if (hit != nullptr) {
            refuse(hit->line, hit->file, block.record.m_line);
            plan.joints = {hit->element, hit->element - 1};
            return plan;
        }
    }
    return plan;
}

void CLatheCalc::RaiseRefusal(const HeldPath& plan)
{
    std::string rule;
    switch (plan.refusal) {
    case Refusal::kApproachTurnsBack:
        rule = host_text::Format("Nájezd na řádku %i by se vracel proti směru programu.", plan.pathLine);
        break;
    case Refusal::kRunsBack:
        rule = host_text::Format("Prvek na řádku %i je pro nástroj krátký: dráha by běžela proti jeho směru.",
                                 plan.pathLine);
        break;
    case Refusal::kBridges:
        rule = host_text::Format("Nástroj by přemostil prvky na řádcích %i a %i a nedotkl by se jich.", plan.intoLine,
                                 plan.pathLine);
        break;
    default:
        rule = host_text::Format("Dráha řádku %i by zasáhla do prvku na řádku %i.", plan.pathLine, plan.intoLine);
        break;
    }
    OPCODE place{};
    place.m_line = plan.pathLine;
    place.m_fileIndex = plan.pathFile;
    place.m_link = -1;
    place.m_index = -1;
    RaiseError(&place, kMsgToolDoesNotFit, m_toolState.Radius(), rule.c_str());
}

void CLatheCalc::ClearContour()
{
    m_contourIndex.Clear();
    m_pathIndex.Clear();
    m_beforeOnPoint = false;
    m_settled = Settled{};
    m_settledBefore = Settled{};
    m_extendedJoints.clear();
    m_splitLink = false;
    m_sentBeforeUnjoined = false;
    m_passedUnderEdge.clear();
}

bool CLatheCalc::SettleHeld(const CMD_PARAMS* next, const CMD_PARAMS* offsetNext, bool raise, double joint[4])
{
    if (m_heldBlocks.empty()) {
        // The element before was sent where a tool change to another nose suspended the contour: the
        // next goes on from where it left the tool, or from the corner, along the rest of it.
        if (joint != nullptr)
            std::memcpy(joint, m_held.m_end, 4 * sizeof(double));
        // Not joined at its corner, the element sent before the split is measured against this one
        // like any element before it.
        if (next != nullptr && offsetNext != nullptr)
            m_sentBeforeUnjoined = !(m_splitLink && LinkAfterSplit(*next, joint));
        m_splitLink = false;
        return true;
    }
    Settled before;
    before.valid = true;
    before.isApproach = m_heldIsApproach;
    before.held = m_held;
    before.blocks = m_heldBlocks;
    before.elementNumber = m_elementNumber;
    before.beforeOnPoint = m_beforeOnPoint;
    before.approach = m_approach;
    before.contourEntries = m_contourIndex.Size();
    before.pathEntries = m_pathIndex.Size();
    CMD_PARAMS held = m_held;
    if (m_heldBlocks.size() > 1 && !IsArc(m_held) && !m_heldIsApproach) {
        // Blocks of one straight, their joints within the rounding of their words off its line:
        // its corner is that of the line from the first block's start to the last one's end.
        std::memcpy(held.m_rawStart, m_heldBlocks.front().record.m_rawStart, sizeof held.m_rawStart);
        std::memcpy(held.m_start, m_heldBlocks.front().record.m_start, sizeof held.m_start);
    }
    CMD_PARAMS corner;
    corner.Init();
    int madeCorner = 0;
    bool onPoint = false;
    if (offsetNext != nullptr) {
        onPoint = MeetsAtPoint(m_held.m_end, offsetNext->m_start);
        madeCorner = ComputeCorner(*next, held, m_queueMode, corner);
    }
    bool extended = offsetNext != nullptr && m_cornerExtended;
    CMD_PARAMS alternative = m_extendedAlternative;
    // Under the arc about an edge the held element's own path means nothing: the nose lands past
    // it or the contour is refused for the first element it passed over.
    const bool underEdge = !m_passedUnderEdge.empty();
    HeldPath plan = underEdge ? m_underEdgeRefusal : PlanHeld(held.m_end, next, onPoint);
    if (!underEdge && plan.refused() && offsetNext != nullptr && m_heldBlocks.size() > 1 && !m_heldIsApproach) {
        // The corner with the last block alone cuts into the contour: that with the element as
        // one line or one arc, as it would be written in one block.
        CMD_PARAMS whole = m_held;
        std::memcpy(whole.m_rawStart, m_heldBlocks.front().record.m_rawStart, sizeof whole.m_rawStart);
        std::memcpy(whole.m_start, m_heldBlocks.front().record.m_start, sizeof whole.m_start);
        CMD_PARAMS wholeCorner;
        wholeCorner.Init();
        const int madeWholeCorner = ComputeCorner(*next, whole, m_queueMode, wholeCorner);
        HeldPath wholePlan = PlanHeld(whole.m_end, next, onPoint);
        if (!wholePlan.refused()) {
            plan = std::move(wholePlan);
            held = whole;
            corner = wholeCorner;
            madeCorner = madeWholeCorner;
            extended = m_cornerExtended;
            alternative = m_extendedAlternative;
        }
    }
    // Where an extended corner before brings the nose into this element (or this element's path
    // into the contour), that corner is made with its corner arc instead, and the element is
    // planned again.
    while (!underEdge && plan.refusal == Refusal::kCutsInto &&
           std::any_of(plan.joints.begin(), plan.joints.end(), [&](int e) { return RepairJoint(e, next); })) {
        // The held element may start elsewhere now, and the index holds the arc.
        before.held = m_held;
        before.blocks = m_heldBlocks;
        before.pathEntries = m_pathIndex.Size();
        plan = PlanHeld(held.m_end, next, onPoint);
    }

    if (!underEdge && plan.refusal == Refusal::kCutsInto && extended && madeCorner == 0 && offsetNext != nullptr &&
        RoundHeldCorner(alternative, next, onPoint, held, plan)) {
        corner = alternative;
        madeCorner = 1;
        extended = false;
    }
    if (plan.refusal == Refusal::kRunsBack || underEdge) {
        double edgeJoint[4];
        switch (JoinPastEdge(next, offsetNext, held, edgeJoint)) {
        case EdgeJoin::kBothLeftOut:
            m_passedUnderEdge.clear();
            if (joint != nullptr)
                std::memcpy(joint, edgeJoint, 4 * sizeof(double));
            return true;
        case EdgeJoin::kHeldStarts:
            m_passedUnderEdge.clear();
            SetZX(held.m_start, At(m_heldBlocks.front().record.m_start));
            before.held = m_held;
            before.blocks = m_heldBlocks;
            before.pathEntries = m_pathIndex.Size();
            plan = PlanHeld(held.m_end, next, onPoint);
            break;
        case EdgeJoin::kNone:
            break;
        }
    }
    // Left out, the held element lets the straight before it meet next where the nose rests on
    // both; where their paths would meet only before that straight's start (above the edge it
    // starts at), the nose rounding the edge may still land past the held element, and a failed
    // attempt at leaving it out would drop the contour.
    const auto restsOnBoth = [&]() {
        if (next == nullptr || !m_settled.valid || m_settled.isApproach || IsArc(*next))
            return true;
        CMD_PARAMS nextLine = *offsetNext;
        ExtendLine(nextLine);
        calc_geometry::Point q, q2;
        if (IsArc(m_settled.held)) {
            // A cove's offset circle that meets next's path nowhere along next: the nose may leave
            // the cove round the edge at the held element's end.
            if (m_settled.held.m_aux[3] >= ProgrammedRadius(m_settled.held))
                return true;
            const int count = calc_geometry::IntersectLineCircle(ElementOf(m_settled.held), ElementOf(nextLine), q, q2);
            const calc_geometry::Point u = Direction(*next);
            const calc_geometry::Point o = At(offsetNext->m_start);
            const double length = calc_geometry::GuardedDistance(o, At(offsetNext->m_end));
            const double allowance = std::max(Allowance(m_settled.held), Allowance(*next));
            const auto alongNext = [&](calc_geometry::Point p) {
                const double foot = (p.z - o.z) * u.z + (p.x - o.x) * u.x;
                return foot >= -allowance && foot <= length + allowance;
            };
            return (count >= 1 && alongNext(q)) || (count >= 2 && alongNext(q2));
        }
        CMD_PARAMS settledLine = m_settled.held;
        OffsetLine(settledLine, m_queueMode);
        ExtendLine(settledLine);
        if (calc_geometry::IntersectElements(ElementOf(nextLine), ElementOf(settledLine), q, q2) != 1)
            return false;
        const calc_geometry::Point u = Direction(m_settled.held);
        const calc_geometry::Point o = At(m_settled.blocks.front().record.m_rawStart);
        // Meeting before next's start, the nose there rests on next's line only beyond the
        // contour: it rounds an edge further on instead.
        const calc_geometry::Point un = Direction(*next);
        const calc_geometry::Point on = At(next->m_rawStart);
        return (q.z - o.z) * u.z + (q.x - o.x) * u.x >= -Allowance(m_settled.held) &&
               (q.z - on.z) * un.z + (q.x - on.x) * un.x >= -Allowance(*next);
    };
    if (plan.refused() && RollOntoNext(next, offsetNext, joint))
        return true;
    if (!plan.refused() && RollPastShortStep(plan, next, offsetNext, joint))
        return true;
    // The nose resting on the element before the settled one and on next, the settled one and the
    // held one both under it within their fillet: leaving both out comes before passing under.
    const auto restsBeforeBoth = [&]() {
        if (!m_settled.valid || m_settled.isApproach || !m_settledBefore.valid || !m_swallowed.empty() ||
            !m_passedUnderEdge.empty())
            return false;
        for (const HeldBlock& block : m_settled.blocks)
            m_swallowed.push_back({ProgrammedPiece(block.record), 0, block.record.m_line, block.record.m_file});
        const bool within = PitWithinFillet(m_settledBefore, *next, *offsetNext);
        m_swallowed.clear();
        return within;
    };
    const bool passFirst = !underEdge && plan.refusal == Refusal::kRunsBack && offsetNext != nullptr &&
                           !restsOnBoth() && !restsBeforeBoth();
    if (passFirst && PassUnderEdge(next, offsetNext, plan, joint))
        return true;
    // Settled again in place of an element left out, one whose path would cut into next (an
    // undercut step leaning back towards it) may be left out too.
    if (!underEdge && plan.refusal == Refusal::kRunsBack && PassSettledUnderEdge(next, offsetNext, plan, joint))
        return true;
    const bool resettled = !m_swallowed.empty() && plan.refusal == Refusal::kCutsInto;
    if ((underEdge || resettled || plan.refusal == Refusal::kRunsBack) && offsetNext != nullptr &&
        SwallowHeld(next, offsetNext, joint))
        return true;
    if (!passFirst && plan.refused() && PassUnderEdge(next, offsetNext, plan, joint))
        return true;
    if (!plan.refused() && madeCorner != 0) {
        for (const calc_clearance::PieceIndex::Entry& swallowed : m_swallowed) {
            if (calc_clearance::Nearer(PathPiece(corner), swallowed.piece,
                                       m_toolState.Radius() - std::max(Allowance(corner), Allowance(held)))) {
                plan.refusal = Refusal::kCutsInto;
                plan.pathLine = held.m_line;
                plan.pathFile = held.m_file;
                plan.intoLine = swallowed.line;
            }
        }
    }

    // The element before kept with a path that ends before it begins, and this one's path starting
    // past its end: the nose passes both without touching either (a staircase of a step down, a
    // land shorter than the nose, a step down; a notch it does not reach into). Refused where no
    // nose rests on either of them: the one tangent to the element before at its start and the one
    // tangent to this element at its end both come nearer than r to the contour, so that what the
    // nose leaves lies between two edges, not in the fillet of a corner it rests in. Either path
    // alone is a dent the fillet may leave, or one later left out with its neighbour; and where the
    // next element's path starts past its start, or after a concave corner, the nose rests on it.
    if (!plan.refused() && plan.startsPast && !m_heldIsApproach && m_settled.valid && !m_settled.isApproach &&
        m_settled.endsBefore && m_settled.elementNumber == m_elementNumber - 1 &&
        next != nullptr && !IsArc(*next) && !TurnsTowardsAir(held, *next) &&
        !NextRestsOnItself(*next, madeCorner != 0 ? At(corner.m_end) : At(held.m_end)) &&
        !TangentNoseClear(m_settled.held, At(m_settled.blocks.front().record.m_rawStart), next) &&
        !TangentNoseClear(held, At(m_heldBlocks.back().record.m_rawEnd), next) &&
        BridgeRestsOn(m_settled.blocks.front().record, m_heldBlocks.back().record) == 0) {
        plan.refusal = Refusal::kBridges;
        plan.pathLine = held.m_line;
        plan.pathFile = held.m_file;
        plan.intoLine = m_settled.held.m_line;
    }
    if (plan.refused())
        return DropContour(plan, raise);

    if (madeCorner != 0)
        before.corner = CWorkQueue::IdOf(InsertAfterKey(corner, m_heldBlocks.back().key));
    const std::size_t count = m_heldBlocks.size();
    std::size_t lastPathEntry = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const HeldBlock& block = m_heldBlocks[i];
        WORK_DATA* queued = m_queue.FindNewest(block.key);
        before.records.push_back(CWorkQueue::IdOf(queued));
        if (queued == nullptr)
            before.valid = false;
        if (queued != nullptr) {
            SetZX(queued->m_record.m_start, i == 0 ? At(block.record.m_start) : plan.ends[i - 1]);
            SetZX(queued->m_record.m_end, plan.ends[i]);
            if (plan.straightened[i])
                queued->m_record.m_function = 1;
            queued->m_key = 0;
        }
        if (!m_heldIsApproach) {
            if (i == 0 && !m_extendedJoints.empty() && m_extendedJoints.back().element == m_elementNumber - 1)
                m_extendedJoints.back().afterPath = m_pathIndex.Size();
            lastPathEntry = m_pathIndex.Size();
            m_contourIndex.Add(InFrame(ElementPiece(m_heldBlocks, i), m_frameShift), m_elementNumber,
                               block.record.m_line, block.record.m_file);
            m_pathIndex.Add(InFrame(plan.path[i], m_frameShift), m_elementNumber, block.record.m_line,
                            block.record.m_file);
        }
    }
    if (!m_heldIsApproach && madeCorner != 0)
        m_pathIndex.Add(InFrame(PathPiece(corner), m_frameShift), m_elementNumber, corner.m_line, corner.m_file);
    if (extended && madeCorner == 0 && !m_heldIsApproach && !before.records.empty() && before.records.back())
        m_extendedJoints.push_back(ExtendedJoint{m_elementNumber, before.records.back(), lastPathEntry, QueuedId{},
                                                 ExtendedJoint::kNoEntry, alternative, m_frameShift});
    m_beforeOnPoint = onPoint;
    m_sentBeforeUnjoined = false;
    before.endsBefore = plan.endsBefore;
    // While an element is settled again, the one before it is kept there already.
    if (m_swallowed.empty())
        m_settledBefore = std::move(m_settled);
    m_settled = std::move(before);
    if (joint != nullptr) {
        const double* from = madeCorner != 0 ? corner.m_end : held.m_end;
        std::memcpy(joint, from, 4 * sizeof(double));
    }
    m_heldBlocks.clear();
    return true;
}

bool CLatheCalc::NextRestsOnItself(const CMD_PARAMS& next, calc_geometry::Point start) const
{
    const calc_geometry::Point u = Direction(next);
    const calc_geometry::Point offsetStart = At(next.m_rawStart);
    const double side = m_queueMode == kLeft ? 1 : -1;
    const double r = m_toolState.Radius();
    const calc_geometry::Point from{offsetStart.z - side * r * u.x, offsetStart.x + side * r * u.z};
    return (start.z - from.z) * u.z + (start.x - from.x) * u.x > std::max(kLeastAllowance, Allowance(next));
}

bool CLatheCalc::TurnsTowardsAir(const CMD_PARAMS& from, const CMD_PARAMS& to) const
{
    const calc_geometry::Point a = Direction(from);
    const calc_geometry::Point b = Direction(to);
    const double towardsAir = m_queueMode == kLeft ? 1 : -1;
    return towardsAir * (a.z * b.x - a.x * b.z) > 0;
}

bool CLatheCalc::TangentNoseClear(const CMD_PARAMS& element, calc_geometry::Point p, const CMD_PARAMS* next) const
{
    const calc_geometry::Point u = Direction(element);
    const double side = m_queueMode == kLeft ? 1 : -1;
    const double r = m_toolState.Radius();
    const calc_geometry::Point centre{p.z - side * r * u.x, p.x + side * r * u.z};
    const calc_clearance::Piece nose = calc_clearance::Segment(centre, centre);
    double allowance = std::max(kLeastAllowance, Allowance(element));
    if (next != nullptr)
        allowance = std::max(allowance, Allowance(*next));
    const double clearance = r - allowance;
    if (m_contourIndex.FindNearer(InFrame(nose, m_frameShift), clearance, [](int) { return true; }) != nullptr)
        return false;
    for (const HeldBlock& block : m_heldBlocks)
        if (calc_clearance::Nearer(nose, ProgrammedPiece(block.record), clearance))
            return false;
    return next == nullptr || !calc_clearance::Nearer(nose, ProgrammedPiece(*next), clearance);
}

int CLatheCalc::BridgeRestsOn(const CMD_PARAMS& first, const CMD_PARAMS& second) const
{
    const calc_geometry::Point a = At(first.m_rawStart);
    const calc_geometry::Point b = At(second.m_rawEnd);
    const double r = m_toolState.Radius();
    const double half = calc_geometry::GuardedDistance(a, b) / 2;
    if (half >= r || half <= kLeastAllowance)
        return 0;
    // The centre of the nose through both edges, on the side of the air of the chord from a to b
    // (the travel's way over the staircase).
    const double side = m_queueMode == kLeft ? 1 : -1;
    const calc_geometry::Point chord{(b.z - a.z) / (2 * half), (b.x - a.x) / (2 * half)};
    const double h = std::sqrt(r * r - half * half);
    const calc_geometry::Point c{(a.z + b.z) / 2 - side * h * chord.x, (a.x + b.x) / 2 + side * h * chord.z};
    // The point that far along the element from its edge, within the element.
    const double stretch = std::min(r / 12, kBridgeRest);
    const auto grazes = [&](calc_geometry::Point edge, calc_geometry::Point other) {
        const double length = calc_geometry::GuardedDistance(edge, other);
        if (length <= stretch)
            return false;
        const double k = stretch / length;
        const calc_geometry::Point p{edge.z + k * (other.z - edge.z), edge.x + k * (other.x - edge.x)};
        return calc_geometry::GuardedDistance(p, c) - r <= kNetAllowance;
    };
    return grazes(a, At(first.m_rawEnd)) ? 1 : grazes(b, At(second.m_rawStart)) ? 2 : 0;
}

bool CLatheCalc::SwallowHeld(const CMD_PARAMS* next, const CMD_PARAMS* offsetNext, double joint[4])
{
    // Settled again without the element after it, the element before runs back too (a step down
    // and a land both under the nose resting on the diameter before them and the step up after
    // them): it is left out as well, and the element before it is settled again in its turn. Two
    // elements at most: the state of one more is kept.
    const bool again = !m_swallowed.empty();
    Settled& source = again ? m_settledBefore : m_settled;
    // A thread is cut as programmed or not at all: it is never left out.
    if (!source.valid || m_heldIsApproach || m_held.m_function == kThread ||
        (again && (m_settled.valid || !m_passedUnderEdge.empty())))
        return false;
    // The element before must still be in the queue, all of it, to be settled again.
    std::vector<WORK_DATA*> heldRecords;
    if (!Waits(source) || !QueuedHeldRecords(heldRecords))
        return false;
    // The nose rounding the edge before the straight settled last passed over elements without
    // landing: resting on that straight and next instead, it leaves them out with the held one.
    const bool passed = !again && !m_passedUnderEdge.empty();
    if (passed) {
        for (const CMD_PARAMS& e : m_passedUnderEdge)
            m_swallowed.push_back({ProgrammedPiece(e), 0, e.m_line, e.m_file});
        const bool within = PitWithinFillet(source, *next, *offsetNext);
        m_swallowed.clear();
        if (!within)
            return false;
    }
    if (again && !PitWithinFillet(source, *next, *offsetNext))
        return false;
    struct Restore {
        std::vector<calc_clearance::PieceIndex::Entry>& swallowed;
        ~Restore() { swallowed.clear(); }
    } restore{m_swallowed};
    for (const HeldBlock& block : m_heldBlocks)
        m_swallowed.push_back({ProgrammedPiece(block.record), 0, block.record.m_line, block.record.m_file});
    if (passed) {
        for (const CMD_PARAMS& e : m_passedUnderEdge)
            m_swallowed.push_back({ProgrammedPiece(e), 0, e.m_line, e.m_file});
        m_passedUnderEdge.clear();
    }
    for (const WORK_DATA* record : heldRecords)
        m_queue.Remove(record);
    if (source.corner)
        m_queue.Remove(source.corner);
    Settled before = std::move(source);
    source = Settled{};
    // Elements left out after it before this one: their entries go with its own, and it is
    // measured against them again.
    m_swallowed.insert(m_swallowed.end(), before.swallowed.begin(), before.swallowed.end());
    m_contourIndex.Truncate(before.contourEntries);
    m_pathIndex.Truncate(before.pathEntries);
    // The joints of the element settled again are made again with it.
    std::erase_if(m_extendedJoints, [&](const ExtendedJoint& j) { return j.beforePath >= before.pathEntries; });
    for (ExtendedJoint& j : m_extendedJoints)
        if (j.afterPath != ExtendedJoint::kNoEntry && j.afterPath >= before.pathEntries)
            j.afterPath = ExtendedJoint::kNoEntry;
    for (std::size_t i = 0; i < before.blocks.size(); ++i)
        if (WORK_DATA* record = Queued(before.records[i]))
            record->m_key = before.blocks[i].key;
    m_held = before.held;
    m_heldBlocks = before.blocks;
    m_elementNumber = before.elementNumber;
    m_beforeOnPoint = before.beforeOnPoint;
    m_approach = before.approach;
    m_heldIsApproach = before.isApproach;
    // Refused without the element too, the contour is refused for the element itself.
    const CMD_PARAMS resettled = m_held;
    const calc_geometry::Point resettledStart = At(m_heldBlocks.front().record.m_rawStart);
    if (!SettleHeld(next, offsetNext, false, joint))
        return false;
    // Left out too, the element settled again let the one before it settle in its place: that
    // settling made its own checks and kept what both left out.
    if (m_elementNumber != before.elementNumber)
        return true;
    // The joint lies off the element settled again (before its start, or past its end) and past
    // the end of the next: the nose never rests on the next, and it bridges the pit from edge to
    // edge (its sides slanting in, narrower than the nose at the mouth, or a staircase of chamfers
    // and a land shorter than the nose) without cutting any of it.
    if (!before.isApproach && !IsArc(resettled) && !IsArc(*next)) {
        const double allowance = std::max({kLeastAllowance, Allowance(resettled), Allowance(*next)});
        const calc_geometry::Point u1 = Direction(resettled);
        const calc_geometry::Point u2 = Direction(*next);
        const calc_geometry::Point s2 = At(next->m_rawStart);
        const calc_geometry::Point at = At(joint);
        const double onFirst = (at.z - resettledStart.z) * u1.z + (at.x - resettledStart.x) * u1.x;
        const double onNext = (at.z - s2.z) * u2.z + (at.x - s2.x) * u2.x;
        const double firstLength = calc_geometry::GuardedDistance(resettledStart, At(resettled.m_rawEnd));
        if ((onFirst < -allowance || onFirst > firstLength + allowance) &&
            onNext > calc_geometry::GuardedDistance(s2, At(next->m_rawEnd)) + allowance)
            return false;
    }
    if (before.isApproach && !ClearApproachEnd(*offsetNext, joint))
        return false;
    // Later elements keep the nose's radius from the element left out as from any other.
    for (const calc_clearance::PieceIndex::Entry& swallowed : m_swallowed)
        m_contourIndex.Add(InFrame(swallowed.piece, m_frameShift), m_elementNumber, swallowed.line, swallowed.file);
    m_settled.swallowed = m_swallowed;
    return true;
}

bool CLatheCalc::PitWithinFillet(const Settled& rest, const CMD_PARAMS& next, const CMD_PARAMS& offsetNext) const
{
    if (IsArc(rest.held) || rest.held.m_function == kThread || IsArc(m_held) || IsArc(next) ||
        std::any_of(m_swallowed.begin(), m_swallowed.end(),
                    [](const calc_clearance::PieceIndex::Entry& e) { return e.piece.arc; }))
        return false;
    const double r = m_toolState.Radius();
    const double allowance = std::max({kLeastAllowance, Allowance(rest.held), Allowance(m_held), Allowance(next)});
    // Where the nose resting on both offset lines stands: the joint settling the element again makes.
    CMD_PARAMS restLine = rest.held;
    OffsetLine(restLine, m_queueMode);
    CMD_PARAMS nextLine = offsetNext;
    ExtendLine(restLine);
    ExtendLine(nextLine);
    calc_geometry::Point q, q2;
    if (calc_geometry::IntersectElements(ElementOf(nextLine), ElementOf(restLine), q, q2) != 1)
        return false;
    const calc_geometry::Point u1 = Direction(rest.held);
    const calc_geometry::Point u2 = Direction(next);
    const calc_geometry::Point s1 = At(rest.blocks.front().record.m_rawStart);
    const calc_geometry::Point end = At(rest.blocks.back().record.m_rawEnd);
    const calc_geometry::Point s2 = At(next.m_rawStart);
    const auto foot = [](calc_geometry::Point o, calc_geometry::Point u, calc_geometry::Point p) {
        const double t = (p.z - o.z) * u.z + (p.x - o.x) * u.x;
        return calc_geometry::Point{o.z + t * u.z, o.x + t * u.x};
    };
    // The corner of the two tangents of the nose where it leaves the element before and where it
    // lands on next, and the two tangent points.
    calc_geometry::Point leaves = foot(s1, u1, q);
    calc_geometry::Point lands = foot(s2, u2, q);
    calc_geometry::Point corner;
    const double length = calc_geometry::GuardedDistance(s1, end);
    const double leavesAt = (leaves.z - s1.z) * u1.z + (leaves.x - s1.x) * u1.x;
    const double landsAt = (lands.z - s2.z) * u2.z + (lands.x - s2.x) * u2.x;
    // Past next's end the nose rests on nothing there: what it leaves is no corner's fillet.
    if (landsAt > calc_geometry::GuardedDistance(s2, At(next.m_rawEnd)) + allowance)
        return false;
    std::vector<calc_geometry::Point> points;
    if (leavesAt >= -allowance && leavesAt <= length + allowance) {
        if (!LinesMeet(s1, u1, s2, u2, corner, 1e-9))
            return false;
    } else {
        // Past the element's end the nose leaves it at that edge; standing before its start, the
        // nose never touches it and leaves the contour at the edge it starts at (passing over it
        // along the element before): the nose resting on next and touching that edge is the
        // fillet of next and the nose's tangent at the edge.
        const calc_geometry::Point edge = leavesAt < 0 ? s1 : end;
        if (leavesAt < 0) {
            points.push_back(s1);
            points.push_back(end);
        }
        const calc_geometry::Point n = foot(At(offsetNext.m_start), u2, edge);
        const double off = calc_geometry::GuardedDistance(n, edge);
        if (off > r)
            return false;
        const double back = std::sqrt(r * r - off * off);
        const calc_geometry::Point c1{n.z - back * u2.z, n.x - back * u2.x};
        const calc_geometry::Point c2{n.z + back * u2.z, n.x + back * u2.x};
        const calc_geometry::Point c =
            calc_geometry::GuardedDistance(c1, q) <= calc_geometry::GuardedDistance(c2, q) ? c1 : c2;
        const calc_geometry::Point tangent{c.x - edge.x, edge.z - c.z};  // square to the radius at the edge
        leaves = edge;
        lands = foot(s2, u2, c);
        if (!LinesMeet(edge, tangent, s2, u2, corner, 1e-9))
            return false;
    }
    // The contour over what the nose leaves, from where it leaves the contour to where it lands
    // on next, turns towards the air by less than a half turn: at a half turn the nose bridges a
    // groove narrower than itself, touching neither flank below their edges.
    std::vector<calc_clearance::PieceIndex::Entry> left(m_swallowed.begin(), m_swallowed.end());
    for (const HeldBlock& block : m_heldBlocks)
        left.push_back({ProgrammedPiece(block.record), 0, block.record.m_line, block.record.m_file});
    std::stable_sort(left.begin(), left.end(), [](const auto& a, const auto& b) { return a.line < b.line; });
    const auto angle = [](calc_geometry::Point from, calc_geometry::Point to) {
        return std::atan2(to.x - from.x, to.z - from.z);
    };
    // Before its end, the nose leaves the element itself untouched from there.
    double direction = leavesAt <= length + allowance
                           ? std::atan2(u1.x, u1.z)
                           : angle(left.front().piece.start, left.front().piece.end);
    double turn = 0;
    for (const calc_clearance::PieceIndex::Entry& e : left) {
        const double a = angle(e.piece.start, e.piece.end);
        turn += calc_clearance::TurnBetween(direction, a);
        direction = a;
    }
    turn += calc_clearance::TurnBetween(direction, std::atan2(u2.x, u2.z));
    turn *= m_queueMode == kLeft ? 1 : -1;
    if (turn <= 0 || turn >= std::numbers::pi - kTurnAllowance)
        return false;
    // No nose touches an element left out anywhere along it: one it rests on splits what it
    // leaves into two stretches, each of which must be a fillet (a pit bridged from edge to edge
    // before a land the nose rests on is not).
    const double side = m_queueMode == kLeft ? 1 : -1;
    const double clearance = r - allowance;
    const auto noseClear = [&](calc_geometry::Point centre) {
        const calc_clearance::Piece nose = calc_clearance::Segment(centre, centre);
        if (m_contourIndex.FindNearer(InFrame(nose, m_frameShift), clearance, [](int) { return true; }) != nullptr ||
            calc_clearance::Nearer(nose, ProgrammedPiece(next), clearance))
            return false;
        return std::none_of(left.begin(), left.end(), [&](const calc_clearance::PieceIndex::Entry& e) {
            return calc_clearance::Nearer(nose, e.piece, clearance);
        });
    };
    constexpr int kTouchSamples = 8;
    std::vector<calc_clearance::PieceIndex::Entry> untouched = left;
    if (leavesAt < 0)
        untouched.push_back({calc_clearance::Segment(s1, end), 0, rest.held.m_line, rest.held.m_file});
    for (const calc_clearance::PieceIndex::Entry& e : untouched) {
        const double l = calc_geometry::GuardedDistance(e.piece.start, e.piece.end);
        if (l <= allowance)
            continue;
        const calc_geometry::Point u{(e.piece.end.z - e.piece.start.z) / l, (e.piece.end.x - e.piece.start.x) / l};
        for (int k = 0; k < kTouchSamples; ++k) {
            const double t = (k + 0.5) / kTouchSamples * l;
            const calc_geometry::Point p{e.piece.start.z + t * u.z, e.piece.start.x + t * u.x};
            if (noseClear({p.z - side * r * u.x, p.x + side * r * u.z}))
                return false;
        }
    }
    const double reach = std::max(calc_geometry::GuardedDistance(leaves, corner),
                                  calc_geometry::GuardedDistance(lands, corner)) +
                         allowance;
    for (const HeldBlock& block : m_heldBlocks) {
        points.push_back(At(block.record.m_rawStart));
        points.push_back(At(block.record.m_rawEnd));
    }
    for (const calc_clearance::PieceIndex::Entry& e : m_swallowed) {
        points.push_back(e.piece.start);
        points.push_back(e.piece.end);
    }
    return std::all_of(points.begin(), points.end(),
                       [&](calc_geometry::Point p) { return calc_geometry::GuardedDistance(p, corner) <= reach; });
}

bool CLatheCalc::ClearApproachEnd(const CMD_PARAMS& offsetNext, double joint[4])
{
    // The approach is never measured against the contour, but the element after it is: it starts
    // where the nose first keeps r from the element left out, along its own path.
    const double r = m_toolState.Radius();
    CMD_PARAMS path = offsetNext;
    if (!IsArc(path)) {
        // From the joint's foot on the straight's offset line (the approach may end within the
        // meeting tolerance beside it) along that line; its end waits for its own corner, which
        // may lie beyond its offset end: as far as a nose could be kept off the element left out.
        const calc_geometry::Point along = Direction(path);
        const calc_geometry::Point origin = At(offsetNext.m_start);
        const double foot = (joint[kZ] - origin.z) * along.z + (joint[kX] - origin.x) * along.x;
        const double reach = calc_geometry::GuardedDistance(origin, At(offsetNext.m_end)) + 2 * r + 1;
        SetZX(path.m_start, {origin.z + foot * along.z, origin.x + foot * along.x});
        SetZX(path.m_end, {origin.z + reach * along.z, origin.x + reach * along.x});
    } else {
        SetZX(path.m_start, At(joint));
    }
    const calc_clearance::Piece piece = PathPiece(path);
    const auto at = [&](double t) {
        if (!piece.arc)
            return calc_geometry::Point{piece.start.z + t * (piece.end.z - piece.start.z),
                                        piece.start.x + t * (piece.end.x - piece.start.x)};
        const double a = piece.startAngle + piece.sense * t * piece.sweep;
        return calc_geometry::Point{piece.centre.z + piece.radius * std::cos(a),
                                    piece.centre.x + piece.radius * std::sin(a)};
    };
    const auto clear = [&](double t) {
        return std::all_of(m_swallowed.begin(), m_swallowed.end(), [&](const calc_clearance::PieceIndex::Entry& e) {
            return calc_clearance::Distance(at(t), e.piece) >= r;
        });
    };
    if (clear(0))
        return true;
    if (!clear(1))
        return false;
    // Nearest the left-out element where the element after it starts, its path leaves it.
    double near = 0, far = 1;
    for (int i = 0; i < 60; ++i) {
        const double t = (near + far) / 2;
        (clear(t) ? far : near) = t;
    }
    const calc_geometry::Point end = at(far);
    WORK_DATA* approach = m_settled.records.empty() ? nullptr : Queued(m_settled.records.back());
    const CMD_PARAMS& programmed = m_settled.held;
    if (approach == nullptr ||
        RunsBackwards(programmed, At(approach->m_record.m_start), end, Allowance(programmed)))
        return false;
    SetZX(approach->m_record.m_end, end);
    SetZX(joint, end);
    return true;
}

void CLatheCalc::SettleContourEnd(bool raise)
{
    if (!m_heldBlocks.empty() && m_heldIsApproach && m_arriving == nullptr) {
        // A contour that ends with its approach held has no element to approach: the move is
        // the contour. Sent to its programmed end, the nose's centre would stand there and the
        // nose would cut its radius past the contour (a face G41 writes at Z0 cut to -r at its
        // end, its path tapering there). It ends where the nose touches that end on the side
        // of the contour, as the element's own offset puts it.
        CMD_PARAMS own = m_held;
        OffsetLine(own, m_queueMode);
        SetZX(m_held.m_end, At(own.m_end));
        SetZX(m_last.m_end, {own.m_end[kZ] + m_queueShift[0], own.m_end[kX] + m_queueShift[1]});
    }
    if (!m_heldBlocks.empty()) {
        // Ending where it is programmed to, the held element makes no corner; an element being
        // taken when an error ends the run is measured as the next.
        if (!SettleHeld(m_arriving, nullptr, raise, nullptr))
            return;
    }
    QueuedPathClear(false, nullptr, raise);
    ClearContour();
}

bool CLatheCalc::QueuedPathClear(bool onlyDecided, const CMD_PARAMS* next, bool raise)
{
    // The joins above each measure their own pieces, most of them against all but the elements
    // they join; this measures what is actually sent against everything, so that a join that
    // misjudges a corner (a half turn, an edge rounded the wrong way) is refused, not cut.
    const double r = m_toolState.Radius();
    bool known = false;
    calc_geometry::Point at;
    for (std::size_t i = m_queue.Count(); i-- > 0;) {
        const WORK_DATA& queued = m_queue.At(i);
        const CMD_PARAMS& record = queued.m_record;
        const int f = record.m_function;
        if (queued.m_kind != WORK_DATA::kRecord || (f != 0 && f != 1 && !IsArc(record) && f != kThread))
            continue;
        if (onlyDecided && queued.m_key != 0)
            break;
        CMD_PARAMS move = record;
        if (known)
            SetZX(move.m_start, at);
        at = At(record.m_end);
        known = true;
        if (record.m_compSide == 0 || queued.m_contourApproach)
            continue;
        const calc_clearance::Piece piece = PathPiece(move);
        // The contour's own rounding, and a thousandth of a millimetre for that of the joins.
        const double clearance = r - std::max(kNetAllowance, Allowance(record));
        const calc_clearance::PieceIndex::Entry* hit =
            m_contourIndex.FindNearer(InFrame(piece, m_frameShift), clearance, [](int) { return true; });
        int intoLine = hit != nullptr ? hit->line : 0;
        for (const HeldBlock& block : m_heldBlocks)
            if (intoLine == 0 && calc_clearance::Nearer(piece, ProgrammedPiece(block.record), clearance))
                intoLine = block.record.m_line;
        if (intoLine == 0 && next != nullptr && calc_clearance::Nearer(piece, ProgrammedPiece(*next), clearance))
            intoLine = next->m_line;
        if (intoLine == 0)
            continue;
        HeldPath plan;
        plan.refusal = Refusal::kCutsInto;
        plan.pathLine = record.m_line;
        plan.pathFile = record.m_file;
        plan.intoLine = intoLine;
        return DropContour(plan, raise);
    }
    return true;
}

bool CLatheCalc::DropContour(const HeldPath& plan, bool raise)
{
    // Nothing of a contour the nose cannot follow is cut: every move it still holds is dropped;
    // the other calls wait in the queue for the run's end, in program order.
    m_queue.DropMoves();
    m_heldBlocks.clear();
    ClearContour();
    if (raise)
        RaiseRefusal(plan);
    return false;
}

void CLatheCalc::SettleSuspended(calc_geometry::Point shift)
{
    m_splitLink = false;
    if (!m_heldBlocks.empty()) {
        // The corner with the next element is not known yet: a straight stops the nose's radius
        // short of its offset end, where a shoulder square to it after the split would still be
        // clear; the rest of it goes on after the split, to the corner then known.
        if (!m_heldIsApproach && !IsArc(m_held) && m_held.m_function != kThread) {
            const calc_geometry::Point along = Direction(m_held);
            const calc_geometry::Point start = At(m_heldBlocks.front().record.m_start);
            const double length = (m_held.m_end[kZ] - start.z) * along.z + (m_held.m_end[kX] - start.x) * along.x;
            const double back = std::clamp(length, 0.0, m_toolState.Radius());
            m_held.m_end[kZ] -= back * along.z;
            m_held.m_end[kX] -= back * along.x;
            m_splitLink = back > 0;
        }
        SettleHeld(m_arriving, nullptr, true, nullptr);
    }
    QueuedPathClear(false, nullptr, true);
    // Everything queued is sent now.
    m_extendedJoints.clear();
    m_settledBefore = Settled{};
    // The element sent last stays where the next goes on from, in the new coordinates.
    for (double* p : {m_held.m_start, m_held.m_end, m_held.m_rawStart, m_held.m_rawEnd}) {
        p[kZ] += shift.z;
        p[kX] += shift.x;
    }
    if (IsArc(m_held)) {
        m_held.m_aux[kZ] += shift.z;
        m_held.m_aux[kX] += shift.x;
    }
    m_frameShift.z += shift.z;
    m_frameShift.x += shift.x;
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
    m_cornerExtended = false;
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
        // At a corner of the contour the offsets' plain ends could be joined by an arc round it.
        if (MeetsAtPoint(previous.m_rawEnd, next.m_rawStart)) {
            m_cornerExtended = true;
            MakeCornerElement(previous, offsetNext, m_toolState.Radius(), mode, m_extendedAlternative);
            MakeCornerArc(m_toolState.Radius(), mode, m_extendedAlternative);
        }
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
    // An arc whose offset radius is 0 within the rounding allowance (a fillet as large as the nose)
    // keeps the nose at its centre: it is cut as a move of no length there. Less is no path at all.
    const double allowance = Allowance(element);
    if (r1 < -allowance) {
        const OPCODE place = SourcePlace(element);
        RaiseError(&place, kMsgArcSmallerThanTool, r, r0);
    }
    if (r1 <= allowance) {
        element.m_aux[3] = 0;
        element.Letter('R') = 0;
        SetZX(element.m_start, centre);
        SetZX(element.m_end, centre);
        return;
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
    corner.m_function = 1;
    if (IsArc(previous) || IsArc(next)) {
        MakeCornerArc(r, mode, corner);
    } else if (MeetsAtPoint(previous.m_rawEnd, next.m_rawStart)) {
        // Two straights meet only where the contour turns straight back along itself (their
        // offsets are parallel): a straight between the offset ends would run through the corner
        // point itself. The nose goes round that point on its radius, a half circle.
        corner.m_function = mode == kLeft ? 2 : 3;
        corner.m_aux[kZ] = previous.m_rawEnd[kZ];
        corner.m_aux[kX] = previous.m_rawEnd[kX];
        corner.m_aux[3] = r;
        corner.Letter('R') = static_cast<float>(r);
        StraightenShortArc(corner);
    }
    corner.m_start[kY] = corner.m_rawStart[kY] = previous.m_rawEnd[kY];
    corner.m_end[kY] = corner.m_rawEnd[kY] = next.m_rawStart[kY];
}

void CLatheCalc::MakeCornerArc(double r, int mode, CMD_PARAMS& corner) const
{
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
}

bool CLatheCalc::RepairJoint(int element, const CMD_PARAMS* next)
{
    const auto found = std::find_if(m_extendedJoints.rbegin(), m_extendedJoints.rend(),
                                    [element](const ExtendedJoint& j) { return j.element == element; });
    if (found == m_extendedJoints.rend())
        return false;
    // Tried once: a joint whose arc does not clear either stays extended.
    const ExtendedJoint joint = *found;
    m_extendedJoints.erase(std::next(found).base());
    if (joint.frame.z != m_frameShift.z || joint.frame.x != m_frameShift.x || !m_queue.Holds(joint.before))
        return false;
    // The element after the joint: the held one, or one settled since, whose records still wait.
    const bool afterHeld = element + 1 == m_elementNumber;
    WORK_DATA* after = nullptr;
    if (afterHeld) {
        if (m_heldBlocks.empty() || m_heldIsApproach)
            return false;
        after = m_queue.FindNewest(m_heldBlocks.front().key);
    } else if (element + 1 < m_elementNumber && joint.afterPath != ExtendedJoint::kNoEntry &&
               m_queue.Holds(joint.after)) {
        after = Queued(joint.after);
    }
    if (after == nullptr)
        return false;

    const CMD_PARAMS& corner = joint.corner;
    CMD_PARAMS before = Queued(joint.before)->m_record;
    SetZX(before.m_end, At(corner.m_start));
    CMD_PARAMS behind = after->m_record;
    SetZX(behind.m_start, At(corner.m_end));
    const double allowance = std::max({Allowance(before), Allowance(behind), Allowance(corner)});
    // Both paths only become shorter: they must still go their element's way.
    const auto goesOn = [allowance](const CMD_PARAMS& shorter, const CMD_PARAMS& was) {
        if (IsArc(shorter))
            return PathPiece(shorter).sweep <= PathPiece(was).sweep + kLeastAllowance;
        return !RunsBackwards(shorter, At(shorter.m_start), At(shorter.m_end), allowance);
    };
    if (!goesOn(before, Queued(joint.before)->m_record))
        return false;
    if (!afterHeld && !goesOn(behind, after->m_record))
        return LandPastJoint(joint, after, next);
    // The arc keeps the nose r from the corner point; it must keep it from the rest of the contour.
    const double clearance = m_toolState.Radius() - allowance;
    const calc_clearance::Piece arc = PathPiece(corner);
    if (m_contourIndex.FindNearer(InFrame(arc, m_frameShift), clearance, [](int) { return true; }) != nullptr)
        return false;
    if (next != nullptr && calc_clearance::Nearer(arc, ProgrammedPiece(*next), clearance))
        return false;
    for (const HeldBlock& block : m_heldBlocks)
        if (!m_heldIsApproach && calc_clearance::Nearer(arc, ProgrammedPiece(block.record), clearance))
            return false;
    for (const calc_clearance::PieceIndex::Entry& swallowed : m_swallowed)
        if (calc_clearance::Nearer(arc, swallowed.piece, clearance))
            return false;

    SetZX(Queued(joint.before)->m_record.m_end, At(corner.m_start));
    SetZX(after->m_record.m_start, At(corner.m_end));
    // The corner goes right after the element before the joint.
    constexpr int32_t kJointKey = -1;
    Queued(joint.before)->m_key = kJointKey;
    InsertAfterKey(corner, kJointKey);
    Queued(joint.before)->m_key = 0;
    m_pathIndex.Replace(joint.beforePath, InFrame(PathPiece(before), m_frameShift));
    if (afterHeld) {
        SetZX(m_heldBlocks.front().record.m_start, At(corner.m_end));
        if (m_heldBlocks.size() == 1)
            SetZX(m_held.m_start, At(corner.m_end));
    } else {
        m_pathIndex.Replace(joint.afterPath, InFrame(PathPiece(behind), m_frameShift));
    }
    m_pathIndex.Add(InFrame(arc, m_frameShift), element, corner.m_line, corner.m_file);
    // Settled again, the element last settled would undo the joint: it is no longer left out.
    if (m_settled.elementNumber >= element)
        m_settled.valid = false;
    if (m_settledBefore.elementNumber >= element - 1)
        m_settledBefore.valid = false;
    return true;
}

bool CLatheCalc::LandPastJoint(const ExtendedJoint& joint, WORK_DATA* after, const CMD_PARAMS* next)
{
    // The element after the joint, one straight block with no corner record after it, and the
    // straight settled last right after that, all of it still queued.
    const int element = joint.element;
    if (!m_settled.valid || m_settled.isApproach || m_settled.elementNumber != element + 2 ||
        m_settled.blocks.size() != 1 || m_settled.records.size() != 1 || IsArc(m_settled.held) ||
        m_settled.held.m_function == kThread || !SettledWaits() || !m_swallowed.empty() ||
        !m_passedUnderEdge.empty() || IsArc(after->m_record) || after->m_record.m_function == kThread ||
        joint.afterPath == ExtendedJoint::kNoEntry || m_settled.pathEntries != joint.afterPath + 1)
        return false;
    WORK_DATA* land = Queued(m_settled.records.front());
    const CMD_PARAMS& landing = m_settled.held;
    const CMD_PARAMS& corner = joint.corner;
    const calc_clearance::Piece arc = PathPiece(corner);
    // Where the arc first meets the landing straight's offset line, within its sweep.
    CMD_PARAMS landLine = landing;
    OffsetLine(landLine, m_queueMode);
    const calc_geometry::Point u = Direction(landing);
    const calc_geometry::Point o = At(landLine.m_start);
    calc_geometry::Point p{};
    const double best = FirstOnArc(corner, u, o, 10 * m_toolState.Radius() + 1000, p);
    const double allowance =
        std::max({kLeastAllowance, Allowance(Queued(joint.before)->m_record), Allowance(landing), Allowance(corner)});
    if (best > arc.sweep || RunsBackwards(landing, p, At(land->m_record.m_end), allowance))
        return false;
    // The nose lands on the straight before reaching the element after the joint: the step under
    // the edge's overhang, which no nose reaches. The shortened arc and the landing straight's
    // path keep the nose's radius from the contour, that step included.
    CMD_PARAMS round = corner;
    SetZX(round.m_end, p);
    CMD_PARAMS before = Queued(joint.before)->m_record;
    SetZX(before.m_end, At(corner.m_start));
    CMD_PARAMS landed = land->m_record;
    SetZX(landed.m_start, p);
    const double clearance = m_toolState.Radius() - allowance;
    const auto clears = [&](const calc_clearance::Piece& piece) {
        if (m_contourIndex.FindNearer(InFrame(piece, m_frameShift), clearance, [](int) { return true; }) != nullptr)
            return false;
        for (const HeldBlock& block : m_heldBlocks)
            if (!m_heldIsApproach && calc_clearance::Nearer(piece, ProgrammedPiece(block.record), clearance))
                return false;
        return next == nullptr || !calc_clearance::Nearer(piece, ProgrammedPiece(*next), clearance);
    };
    if (!clears(PathPiece(round)) || !clears(PathPiece(landed)) || !clears(PathPiece(before)))
        return false;

    SetZX(Queued(joint.before)->m_record.m_end, At(corner.m_start));
    constexpr int32_t kJointKey = -1;
    Queued(joint.before)->m_key = kJointKey;
    InsertAfterKey(round, kJointKey);
    Queued(joint.before)->m_key = 0;
    m_queue.Remove(after);
    SetZX(land->m_record.m_start, p);
    SetZX(m_settled.blocks.front().record.m_start, p);
    SetZX(m_settled.held.m_start, p);
    m_pathIndex.Replace(joint.beforePath, InFrame(PathPiece(before), m_frameShift));
    // The element left out has no path: its entry keeps only the landing point.
    m_pathIndex.Replace(joint.afterPath, InFrame(calc_clearance::Segment(p, p), m_frameShift));
    m_pathIndex.Replace(m_settled.pathEntries, InFrame(PathPiece(landed), m_frameShift));
    m_pathIndex.Add(InFrame(PathPiece(round), m_frameShift), element, round.m_line, round.m_file);
    std::erase_if(m_extendedJoints, [&](const ExtendedJoint& j) { return j.element == element + 1; });
    m_settledBefore = Settled{};
    return true;
}

bool CLatheCalc::LinkAfterSplit(const CMD_PARAMS& next, double joint[4])
{
    // The corner of the element sent before the split with the next one, as if there were none.
    CMD_PARAMS decided = m_held;
    CMD_PARAMS corner;
    corner.Init();
    const int approach = m_approach;
    m_approach = 0;
    const int madeCorner = ComputeCorner(next, decided, m_queueMode, corner);
    const bool extended = m_cornerExtended;
    const CMD_PARAMS alternative = m_extendedAlternative;
    m_approach = approach;
    const calc_geometry::Point from = At(m_held.m_end);
    const double allowance = std::max({Allowance(m_held), Allowance(next), Allowance(corner)});
    const double clearance = m_toolState.Radius() - allowance;
    // The rest of the element from where the sent part left the tool to `to`, then the corner
    // element when there is one: taken when it goes the element's way (a corner the sent part
    // already passed, an acute one, leaves the next to go on from the tool) and keeps the nose its
    // radius from the contour and from the next element.
    const auto link = [&](calc_geometry::Point to, const CMD_PARAMS* cornerMove) {
        if (RunsBackwards(m_held, from, to, allowance))
            return false;
        std::vector<CMD_PARAMS> moves;
        if (calc_geometry::GuardedDistance(from, to) > kMeetTolerance) {
            moves.push_back(m_held);
            SetZX(moves.back().m_start, from);
            SetZX(moves.back().m_end, to);
        }
        if (cornerMove != nullptr)
            moves.push_back(*cornerMove);
        for (const CMD_PARAMS& move : moves) {
            const calc_clearance::Piece piece = PathPiece(move);
            if (m_contourIndex.FindNearer(InFrame(piece, m_frameShift), clearance, [](int) { return true; }) != nullptr ||
                calc_clearance::Nearer(piece, ProgrammedPiece(next), clearance))
                return false;
        }
        for (const CMD_PARAMS& move : moves) {
            QueueRecord(move, 0);
            m_pathIndex.Add(InFrame(PathPiece(move), m_frameShift), m_elementNumber, move.m_line, move.m_file);
        }
        SetZX(joint, cornerMove != nullptr ? At(cornerMove->m_end) : to);
        // The next element's corner is one of the contour's.
        m_approach = 0;
        return true;
    };
    if (link(At(decided.m_end), madeCorner != 0 ? &corner : nullptr))
        return true;
    // A convex corner whose extended offsets come too near: rounded about its point instead.
    return extended && link(At(alternative.m_start), &alternative);
}

// Whether the straight and the held element lie where the nose's fillet in the corner of the
// lines of `before` and `next` leaves them: no farther from that corner than the fillet's tangent
// points, those of the nose centred at q. A deeper dent is one the nose cannot cut.
bool CLatheCalc::WithinFillet(const CMD_PARAMS& before, const CMD_PARAMS& next, calc_geometry::Point q,
                              double allowance) const
{
    const calc_geometry::Point u1 = Direction(before);
    const calc_geometry::Point u2 = Direction(next);
    const calc_geometry::Point a = At(before.m_rawStart);
    const calc_geometry::Point b = At(next.m_rawStart);
    const double cross = u1.z * u2.x - u1.x * u2.z;
    if (std::fabs(cross) < 1e-9)
        return false;
    const double s = ((b.z - a.z) * u2.x - (b.x - a.x) * u2.z) / cross;
    const calc_geometry::Point corner{a.z + s * u1.z, a.x + s * u1.x};
    const auto foot = [&](calc_geometry::Point o, calc_geometry::Point u) {
        const double t = (q.z - o.z) * u.z + (q.x - o.x) * u.x;
        return calc_geometry::Point{o.z + t * u.z, o.x + t * u.x};
    };
    const double reach = std::max(calc_geometry::GuardedDistance(foot(a, u1), corner),
                                  calc_geometry::GuardedDistance(foot(b, u2), corner)) +
                         allowance;
    std::vector<calc_geometry::Point> points{At(m_settled.held.m_rawStart), At(m_settled.held.m_rawEnd)};
    for (const CMD_PARAMS& e : m_passedUnderEdge) {
        points.push_back(At(e.m_rawStart));
        points.push_back(At(e.m_rawEnd));
    }
    for (const HeldBlock& block : m_heldBlocks) {
        points.push_back(At(block.record.m_rawStart));
        points.push_back(At(block.record.m_rawEnd));
    }
    return std::all_of(points.begin(), points.end(), [&](calc_geometry::Point p) {
        return calc_geometry::GuardedDistance(p, corner) <= reach;
    });
}

CLatheCalc::EdgeJoin CLatheCalc::JoinPastEdge(const CMD_PARAMS* next, const CMD_PARAMS* offsetNext,
                                              const CMD_PARAMS& held, double joint[4])
{
    // The straight before the held element, settled against it and still waiting in the queue with
    // the joint before it, made by extending the offsets round a convex edge.
    const int passed = static_cast<int>(m_passedUnderEdge.size());
    if (next == nullptr || offsetNext == nullptr || m_heldIsApproach || !m_swallowed.empty() || !m_settled.valid ||
        m_settled.isApproach || m_settled.elementNumber != m_elementNumber - 1 - passed ||
        m_settled.blocks.size() != 1 ||
        IsArc(m_settled.held) || m_settled.held.m_function == kThread || IsArc(m_held) ||
        m_held.m_function == kThread)
        return EdgeJoin::kNone;
    const auto found = std::find_if(m_extendedJoints.begin(), m_extendedJoints.end(), [&](const ExtendedJoint& j) {
        return j.element == m_elementNumber - 2 - passed;
    });
    if (found == m_extendedJoints.end() || found->frame.z != m_frameShift.z || found->frame.x != m_frameShift.x ||
        !m_queue.Holds(found->before) || IsArc(Queued(found->before)->m_record) || !IsArc(found->corner))
        return EdgeJoin::kNone;
    std::vector<WORK_DATA*> heldRecords;
    if (!SettledWaits() || !QueuedHeldRecords(heldRecords))
        return EdgeJoin::kNone;
    const ExtendedJoint edge = *found;
    const CMD_PARAMS& before = Queued(edge.before)->m_record;
    const double allowance = std::max({kLeastAllowance, Allowance(before), Allowance(held), Allowance(*next)});
    const double clearance = m_toolState.Radius() - allowance;
    const auto along = [](const CMD_PARAMS& line, calc_geometry::Point p) {
        const calc_geometry::Point u = Direction(line);
        const calc_geometry::Point o = At(line.m_rawStart);
        return (p.z - o.z) * u.z + (p.x - o.x) * u.x;
    };
    const auto clears = [&](const calc_clearance::Piece& piece) { return ClearsContour(piece, *next, clearance); };
    const auto dropStraight = [&]() {
        for (const QueuedId record : m_settled.records)
            m_queue.Remove(record);
        if (m_settled.corner)
            m_queue.Remove(m_settled.corner);
        m_pathIndex.Truncate(m_settled.pathEntries);
        std::erase_if(m_extendedJoints, [&](const ExtendedJoint& j) { return j.element >= edge.element; });
        m_settled = Settled{};
        m_settledBefore = Settled{};
        m_beforeOnPoint = false;
        m_sentBeforeUnjoined = false;
    };
    // The held element left out too: next goes on from `at`, and later elements keep the nose's
    // radius from the held element as from any other.
    const auto dropHeld = [&](calc_geometry::Point at) {
        for (const WORK_DATA* record : heldRecords)
            m_queue.Remove(record);
        for (const HeldBlock& block : m_heldBlocks)
            m_contourIndex.Add(InFrame(ProgrammedPiece(block.record), m_frameShift), m_elementNumber,
                               block.record.m_line, block.record.m_file);
        m_heldBlocks.clear();
        std::memcpy(joint, offsetNext->m_start, 4 * sizeof(double));
        SetZX(joint, at);
        return EdgeJoin::kBothLeftOut;
    };
    const calc_geometry::Point plainEnd = At(edge.corner.m_start);

    // The path before the edge meets next's path short of the edge: the nose never reaches the
    // edge, and the straight and the held element both lie within its fillet.
    if (!IsArc(*next)) {
        CMD_PARAMS beforeLong = before;
        CMD_PARAMS nextLong = *offsetNext;
        ExtendLine(beforeLong);
        ExtendLine(nextLong);
        calc_geometry::Point q, q2;
        if (calc_geometry::IntersectElements(ElementOf(nextLong), ElementOf(beforeLong), q, q2) == 1 &&
            along(before, q) <= along(before, plainEnd) + allowance &&
            !RunsBackwards(before, At(before.m_start), q, allowance) &&
            !RunsBackwards(*offsetNext, q, At(offsetNext->m_end), allowance)) {
            CMD_PARAMS shorter = before;
            SetZX(shorter.m_end, q);
            if (WithinFillet(before, *next, q, allowance) && clears(PathPiece(shorter))) {
                SetZX(Queued(edge.before)->m_record.m_end, q);
                dropStraight();
                m_pathIndex.Replace(edge.beforePath, InFrame(PathPiece(shorter), m_frameShift));
                return dropHeld(q);
            }
        }
    }

    // The corner arc about the edge meets the held element's path (or next's) before it reaches
    // the straight's: the nose drops past the edge onto that element.
    const calc_clearance::Piece arc = PathPiece(edge.corner);
    const double reach = 10 * m_toolState.Radius() + 1000;
    // Where the arc first meets the offset line of `element` through o: radians along the arc.
    const auto firstOnArc = [&](const CMD_PARAMS& element, calc_geometry::Point o, calc_geometry::Point& p) {
        return FirstOnArc(edge.corner, Direction(element), o, reach, p);
    };
    // The foot of p lies on the programmed element.
    const auto over = [&](const CMD_PARAMS& from, const CMD_PARAMS& to, calc_geometry::Point p) {
        const double foot = along(from, p);
        return foot >= -allowance &&
               foot <= calc_geometry::GuardedDistance(At(from.m_rawStart), At(to.m_rawEnd)) + allowance;
    };
    calc_geometry::Point p{};
    const double onHeld = firstOnArc(m_held, At(held.m_end), p);
    calc_geometry::Point pNext{};
    const double onNext = IsArc(*next) ? kTwoPi : firstOnArc(*next, At(offsetNext->m_start), pNext);
    // Dropping onto next, the nose leaves the straight and the held element as one corner: one that
    // turns by a half turn or more (a groove narrower than the nose) it bridges from the edge.
    const auto angle = [](const CMD_PARAMS& e) {
        const calc_geometry::Point u = Direction(e);
        return std::atan2(u.x, u.z);
    };
    const double towardsAir = m_queueMode == kLeft ? 1 : -1;
    double turn = 0;
    const CMD_PARAMS* from = &m_settled.held;
    for (const CMD_PARAMS& e : m_passedUnderEdge) {
        turn += calc_clearance::TurnBetween(angle(*from), angle(e));
        from = &e;
    }
    // Landing on the held element, the nose leaves what it passed over as one corner too: one
    // that turns by a half turn or more (the held element the far flank of a groove narrower
    // than the nose) it bridges from the edge.
    const double turnToHeld = towardsAir * (turn + calc_clearance::TurnBetween(angle(*from), angle(m_held)));
    turn = turnToHeld + towardsAir * calc_clearance::TurnBetween(angle(m_held), angle(*next));
    const bool toNext = onNext < onHeld && onNext <= arc.sweep && turn < std::numbers::pi - kTurnAllowance &&
                        over(*next, *next, pNext) &&
                        !RunsBackwards(*offsetNext, pNext, At(offsetNext->m_end), allowance);
    if (toNext)
        p = pNext;
    else if (onHeld > arc.sweep || turnToHeld >= std::numbers::pi - kTurnAllowance ||
             !over(m_heldBlocks.front().record, m_held, p) ||
             RunsBackwards(m_held, p, At(held.m_end), allowance))
        return EdgeJoin::kNone;
    // What the nose passes over, the straight after the edge and (landing on next) the held
    // element, lies within the fillet of the edge and the element it lands on.
    std::vector<calc_geometry::Point> passedOver{At(m_settled.held.m_rawStart), At(m_settled.held.m_rawEnd)};
    for (const CMD_PARAMS& e : m_passedUnderEdge) {
        passedOver.push_back(At(e.m_rawStart));
        passedOver.push_back(At(e.m_rawEnd));
    }
    if (toNext)
        for (const HeldBlock& block : m_heldBlocks) {
            passedOver.push_back(At(block.record.m_rawStart));
            passedOver.push_back(At(block.record.m_rawEnd));
        }
    // Landing on the held element right after the edge leaves only the step under the edge's
    // overhang, which no nose reaches and which is no deeper than the nose is wide.
    const bool onlyTheStep = !toNext && m_passedUnderEdge.empty();
    if (!onlyTheStep && !WithinEdgeFillet(At(before.m_rawEnd), p, toNext ? *next : m_held, passedOver, allowance))
        return EdgeJoin::kNone;
    CMD_PARAMS round = edge.corner;
    SetZX(round.m_end, p);
    CMD_PARAMS shorter = before;
    SetZX(shorter.m_end, plainEnd);
    if (RunsBackwards(shorter, At(shorter.m_start), plainEnd, allowance) || !clears(PathPiece(round)))
        return EdgeJoin::kNone;
    SetZX(Queued(edge.before)->m_record.m_end, plainEnd);
    dropStraight();
    constexpr int32_t kJointKey = -1;
    Queued(edge.before)->m_key = kJointKey;
    InsertAfterKey(round, kJointKey);
    Queued(edge.before)->m_key = 0;
    m_pathIndex.Replace(edge.beforePath, InFrame(PathPiece(shorter), m_frameShift));
    m_pathIndex.Add(InFrame(PathPiece(round), m_frameShift), edge.element, round.m_line, round.m_file);
    if (toNext)
        return dropHeld(p);
    SetZX(m_heldBlocks.front().record.m_start, p);
    if (m_heldBlocks.size() == 1)
        SetZX(m_held.m_start, p);
    return EdgeJoin::kHeldStarts;
}

bool CLatheCalc::PassUnderEdge(const CMD_PARAMS* next, const CMD_PARAMS* offsetNext, const HeldPath& plan,
                               double joint[4])
{
    // Only straights are passed over, and only while the nose can still land on a straight next.
    if (next == nullptr || offsetNext == nullptr || joint == nullptr || m_heldIsApproach || !m_swallowed.empty() ||
        m_passedUnderEdge.size() >= kMostPassedUnderEdge || IsArc(m_held) || m_held.m_function == kThread ||
        IsArc(*next) || next->m_function == kThread)
        return false;
    // The straight settled before the held element (and those passed over since) waits in the
    // queue: the nose may round the edge it starts at, or rest on it and round an edge further on.
    const int passed = static_cast<int>(m_passedUnderEdge.size());
    if (!m_settled.valid || m_settled.isApproach || m_settled.elementNumber != m_elementNumber - 1 - passed ||
        m_settled.blocks.size() != 1 || m_settled.held.m_function == kThread)
        return false;
    const double reachAllowance = std::max(Allowance(*next), Allowance(m_held));
    const double r = m_toolState.Radius();
    const calc_geometry::Point farEnd = At(next->m_rawEnd);
    const auto edge = std::find_if(m_extendedJoints.begin(), m_extendedJoints.end(), [&](const ExtendedJoint& j) {
        return j.element == m_elementNumber - 2 - passed;
    });
    // The nose lands past next only over next's end: rounding the edge before the settled
    // straight, one no farther from that edge than the nose is wide; resting on the straight, one
    // no farther from the straight's offset than the nose's radius (refused now rather than after
    // the elements that follow).
    const bool roundsEdge = edge != m_extendedJoints.end() && edge->frame.z == m_frameShift.z &&
                            edge->frame.x == m_frameShift.x && m_queue.Holds(edge->before) &&
                            !IsArc(Queued(edge->before)->m_record) && IsArc(edge->corner) &&
                            calc_geometry::GuardedDistance(At(Queued(edge->before)->m_record.m_rawEnd), farEnd) <=
                                2 * r + reachAllowance;
    // A cove settled last: the nose may leave its path for an edge further on (RollOntoNext), but
    // rounds no edge before it.
    const bool cove = IsArc(m_settled.held);
    CMD_PARAMS restLine = m_settled.held;
    if (!cove)
        OffsetLine(restLine, m_queueMode);
    const double offRest =
        cove ? calc_clearance::Distance(farEnd, PathPiece(m_settled.held))
             : calc_clearance::Distance(farEnd, calc_clearance::Segment(At(restLine.m_start), At(restLine.m_end)));
    // After a cove whose path never comes within r of that edge, the nose may still rest on the
    // held straight from the cove's end and round the edge past it (RollFromPassed).
    const bool restsOnHeld = cove && calc_clearance::Distance(farEnd, PathPiece(m_held)) <= r + reachAllowance;
    if ((cove || !roundsEdge) && offRest > r + reachAllowance && !restsOnHeld)
        return false;
    std::vector<WORK_DATA*> heldRecords;
    if (!SettledWaits() || !QueuedHeldRecords(heldRecords))
        return false;
    if (m_passedUnderEdge.empty())
        m_underEdgeRefusal = plan;
    for (const WORK_DATA* record : heldRecords)
        m_queue.Remove(record);
    // Later paths keep the nose's radius from the element passed over as from any other.
    for (const HeldBlock& block : m_heldBlocks) {
        m_contourIndex.Add(InFrame(ProgrammedPiece(block.record), m_frameShift), m_elementNumber, block.record.m_line,
                           block.record.m_file);
        m_passedUnderEdge.push_back(block.record);
    }
    m_heldBlocks.clear();
    std::memcpy(joint, offsetNext->m_start, 4 * sizeof(double));
    return true;
}

bool CLatheCalc::PassSettledUnderEdge(const CMD_PARAMS* next, const CMD_PARAMS* offsetNext, const HeldPath& plan,
                                      double joint[4])
{
    if (next == nullptr || offsetNext == nullptr || joint == nullptr || m_heldIsApproach || !m_swallowed.empty() ||
        !m_passedUnderEdge.empty() || IsArc(m_held) || m_held.m_function == kThread || IsArc(*next) ||
        next->m_function == kThread)
        return false;
    const Settled& settled = m_settled;
    const Settled& rest = m_settledBefore;
    const auto plainStraight = [](const Settled& s) {
        return s.valid && !s.isApproach && s.blocks.size() == 1 && s.records.size() == 1 && !IsArc(s.held) &&
               s.held.m_function != kThread && s.swallowed.empty();
    };
    if (!plainStraight(settled) || !plainStraight(rest) || settled.elementNumber != m_elementNumber - 1 ||
        rest.elementNumber != settled.elementNumber - 1 || !Waits(settled) || !Waits(rest))
        return false;
    std::vector<WORK_DATA*> heldRecords;
    if (!QueuedHeldRecords(heldRecords))
        return false;
    const double allowance =
        std::max({kLeastAllowance, Allowance(rest.held), Allowance(settled.held), Allowance(m_held), Allowance(*next)});
    CMD_PARAMS nextLine = *offsetNext;
    ExtendLine(nextLine);
    const auto offsetLine = [&](const CMD_PARAMS& e) {
        CMD_PARAMS line = e;
        OffsetLine(line, m_queueMode);
        ExtendLine(line);
        return line;
    };
    // Settled again against next, the settled straight's path would run back from where it
    // starts now to where its offset meets next's.
    calc_geometry::Point q, q2;
    const CMD_PARAMS settledLine = offsetLine(settled.held);
    if (calc_geometry::IntersectElements(ElementOf(nextLine), ElementOf(settledLine), q, q2) != 1)
        return false;
    const calc_geometry::Point u1 = Direction(settled.held);
    const calc_geometry::Point from = At(Queued(settled.records.front())->m_record.m_start);
    if ((q.z - from.z) * u1.z + (q.x - from.x) * u1.x >= -allowance)
        return false;
    // The nose resting on the straight before meets next's line only past next's end, and comes
    // within its radius of that end while on the straight's path.
    const CMD_PARAMS restLine = offsetLine(rest.held);
    const calc_geometry::Point u2 = Direction(*next);
    const calc_geometry::Point s2 = At(next->m_rawStart);
    const double nextLength = calc_geometry::GuardedDistance(s2, At(next->m_rawEnd));
    if (calc_geometry::IntersectElements(ElementOf(nextLine), ElementOf(restLine), q, q2) == 1) {
        const calc_geometry::Point n = At(offsetNext->m_start);
        if ((q.z - n.z) * u2.z + (q.x - n.x) * u2.x <= nextLength + allowance)
            return false;
    }
    double t = 0;
    calc_geometry::Point m;
    if (!MeetsEdgeCircle(rest.held, At(next->m_rawEnd), t, m) || t < -allowance ||
        t > calc_geometry::GuardedDistance(At(rest.held.m_rawStart), At(rest.held.m_rawEnd)) + allowance)
        return false;

    // The settled straight's moves, its corner and its paths go; it and the held one are passed
    // over, and later paths keep the nose's radius from both (the settled one is in the contour
    // already).
    for (const QueuedId record : settled.records)
        m_queue.Remove(record);
    if (settled.corner)
        m_queue.Remove(settled.corner);
    for (const WORK_DATA* record : heldRecords)
        m_queue.Remove(record);
    m_pathIndex.Truncate(settled.pathEntries);
    std::erase_if(m_extendedJoints, [&](const ExtendedJoint& j) { return j.element >= settled.elementNumber; });
    m_passedUnderEdge.push_back(settled.held);
    for (const HeldBlock& block : m_heldBlocks) {
        m_contourIndex.Add(InFrame(ProgrammedPiece(block.record), m_frameShift), m_elementNumber, block.record.m_line,
                           block.record.m_file);
        m_passedUnderEdge.push_back(block.record);
    }
    m_heldBlocks.clear();
    m_underEdgeRefusal = plan;
    m_settled = std::move(m_settledBefore);
    m_settledBefore = Settled{};
    m_beforeOnPoint = false;
    m_sentBeforeUnjoined = false;
    std::memcpy(joint, offsetNext->m_start, 4 * sizeof(double));
    return true;
}

bool CLatheCalc::RollOntoNext(const CMD_PARAMS* next, const CMD_PARAMS* offsetNext, double joint[4])
{
    if (next == nullptr || offsetNext == nullptr || joint == nullptr || m_heldIsApproach || !m_swallowed.empty() ||
        IsArc(m_held) || m_held.m_function == kThread || IsArc(*next) || next->m_function == kThread ||
        !MeetsAtPoint(m_held.m_rawEnd, next->m_rawStart))
        return false;
    const int passed = static_cast<int>(m_passedUnderEdge.size());
    if (!m_settled.valid || m_settled.isApproach || m_settled.elementNumber != m_elementNumber - 1 - passed ||
        m_settled.blocks.size() != 1 || m_settled.held.m_function == kThread || m_settled.records.size() != 1 ||
        !SettledWaits())
        return false;
    std::vector<WORK_DATA*> heldRecords;
    if (!QueuedHeldRecords(heldRecords))
        return false;
    // The element the nose rests on: the straight or cove settled last, or the straight before a
    // straight settled last that starts at a joint extended round a convex edge (the nose then
    // passes over that one too).
    const auto edge = std::find_if(m_extendedJoints.begin(), m_extendedJoints.end(), [&](const ExtendedJoint& j) {
        return j.element == m_elementNumber - 2 - passed;
    });
    const bool beforeEdge = !IsArc(m_settled.held) && edge != m_extendedJoints.end() && edge->frame.z == m_frameShift.z &&
                            edge->frame.x == m_frameShift.x && m_queue.Holds(edge->before) &&
                            !IsArc(Queued(edge->before)->m_record) && Queued(edge->before)->m_record.m_function != kThread;
    if (TryRollOnto(Queued(m_settled.records.front()), nullptr, next, offsetNext, heldRecords, joint))
        return true;
    if (RollBeforeCove(next, offsetNext, heldRecords, joint))
        return true;
    if (beforeEdge && TryRollOnto(Queued(edge->before), &*edge, next, offsetNext, heldRecords, joint))
        return true;
    return RollFromPassed(next, offsetNext, heldRecords, joint) || RollBetweenEdges(next, offsetNext, heldRecords, joint);
}

bool CLatheCalc::RollBeforeCove(const CMD_PARAMS* next, const CMD_PARAMS* offsetNext,
                                const std::vector<WORK_DATA*>& heldRecords, double joint[4])
{
    const Settled& cove = m_settled;
    const Settled& before = m_settledBefore;
    // A cove: the nose inside its circle, on an offset circle smaller than the cove's.
    if (!IsArc(cove.held) || cove.held.m_aux[3] >= ProgrammedRadius(cove.held) || !cove.beforeOnPoint ||
        !before.valid || before.isApproach || before.blocks.size() != 1 || before.records.size() != 1 ||
        IsArc(before.held) || before.held.m_function == kThread || before.corner ||
        before.elementNumber != cove.elementNumber - 1 || !Waits(before))
        return false;
    const CMD_PARAMS& rest = before.held;
    const double r = m_toolState.Radius();
    const double allowance =
        std::max({kLeastAllowance, Allowance(rest), Allowance(cove.held), Allowance(m_held), Allowance(*next)});
    const double clearance = r - allowance;
    const calc_geometry::Point edge = At(m_held.m_rawEnd);
    WORK_DATA* restRecord = Queued(before.records.front());
    double t = 0;
    calc_geometry::Point m;
    if (!LeavesStraightAt(rest, At(restRecord->m_record.m_start), edge,
                          calc_geometry::GuardedDistance(At(rest.m_rawStart), At(rest.m_rawEnd)), allowance, t, m))
        return false;
    // The cove from its start on: where it first lies farther than the tolerance beyond the nose's
    // radius from m, the contour the nose leaves begins (nearer, the nose follows it).
    const calc_geometry::Point centre = At(cove.held.m_aux);
    const double radius = ProgrammedRadius(cove.held);
    const int sense = Sense(cove.held);
    const calc_geometry::Point coveStart = At(cove.blocks.front().record.m_rawStart);
    const double startAngle = calc_clearance::AngleAbout(centre, coveStart);
    double sweep = 0;
    for (const HeldBlock& block : cove.blocks)
        sweep += ProgrammedSweep(block.record);
    const auto onCove = [&](double along) {
        const double a = startAngle + sense * along;
        return calc_geometry::Point{centre.z + radius * std::cos(a), centre.x + radius * std::sin(a)};
    };
    const double reached = r + kFollowTolerance;
    if (sweep >= std::numbers::pi)
        return false;
    double lo = 0, hi = sweep;
    for (int i = 0; i < 60; ++i) {
        const double mid = (lo + hi) / 2;
        (calc_geometry::GuardedDistance(m, onCove(mid)) <= reached ? lo = mid : hi = mid);
    }
    // From the cove's tangent there over the cove, the elements passed over and the held one, the
    // contour turns towards the air by less than a half turn.
    const double a = startAngle + sense * lo;
    double direction = std::atan2(sense * std::cos(a), -sense * std::sin(a));
    const auto angle = [](const CMD_PARAMS& e) {
        const calc_geometry::Point d = Direction(e);
        return std::atan2(d.x, d.z);
    };
    std::vector<calc_geometry::Point> passedOver{At(rest.m_rawEnd)};
    constexpr int kCoveSamples = 8;
    for (int i = 1; i <= kCoveSamples; ++i)
        passedOver.push_back(onCove(sweep * i / kCoveSamples));
    std::vector<const CMD_PARAMS*> chain;
    for (const CMD_PARAMS& e : m_passedUnderEdge)
        chain.push_back(&e);
    for (const HeldBlock& block : m_heldBlocks)
        chain.push_back(&block.record);
    double turn = 0;
    for (const CMD_PARAMS* e : chain) {
        passedOver.push_back(At(e->m_rawStart));
        passedOver.push_back(At(e->m_rawEnd));
        turn += calc_clearance::TurnBetween(direction, angle(*e));
        direction = angle(*e);
    }
    turn *= m_queueMode == kLeft ? 1 : -1;
    if (turn <= 0 || turn >= std::numbers::pi - kTurnAllowance ||
        !WithinEdgeFillet(edge, m, rest, passedOver, allowance))
        return false;
    CMD_PARAMS round;
    if (!ArcAboutEdge(rest, edge, m, *offsetNext, round))
        return false;
    CMD_PARAMS shorter = restRecord->m_record;
    SetZX(shorter.m_end, m);
    const int restElement = before.elementNumber;
    const int joined = before.beforeOnPoint ? restElement - 1 : -1;
    if (!ClearsContour(PathPiece(shorter), *next, clearance, restElement, joined) ||
        !ClearsContour(PathPiece(round), *next, clearance))
        return false;

    // The straight is cut up to m, then the arc; the cove, the elements passed over and the held
    // one are left out (in the contour index still, measured against like any other).
    ApplyRoll(restRecord, shorter, round, true, before.pathEntries, heldRecords);
    FinishRoll(restElement, shorter, rest, round, *offsetNext, joint);
    return true;
}

bool CLatheCalc::RoundHeldCorner(const CMD_PARAMS& alternative, const CMD_PARAMS* next, bool onPoint, CMD_PARAMS& held,
                                 HeldPath& plan) const
{
    // The held element's path, run on to where it meets next's (a step up out of a pocket under
    // an overhang), comes nearer than the nose's radius to the contour before: the nose rounds the
    // corner on its radius instead, from the held element's own offset end to next's offset
    // start. Taken where that arc and the shorter path both keep the radius from the contour.
    if (!IsArc(alternative) || m_heldIsApproach)
        return false;
    const double allowance = std::max({kLeastAllowance, Allowance(held), Allowance(alternative), Allowance(*next)});
    const double clearance = m_toolState.Radius() - allowance;
    const calc_clearance::Piece arc = PathPiece(alternative);
    if (m_contourIndex.FindNearer(InFrame(arc, m_frameShift), clearance, [](int) { return true; }) != nullptr ||
        calc_clearance::Nearer(arc, ProgrammedPiece(*next), clearance))
        return false;
    for (const HeldBlock& block : m_heldBlocks)
        if (calc_clearance::Nearer(arc, ProgrammedPiece(block.record), clearance))
            return false;
    for (const calc_clearance::PieceIndex::Entry& swallowed : m_swallowed)
        if (calc_clearance::Nearer(arc, swallowed.piece, clearance))
            return false;
    CMD_PARAMS shorter = held;
    SetZX(shorter.m_end, At(alternative.m_start));
    HeldPath rounded = PlanHeld(shorter.m_end, next, onPoint);
    if (rounded.refused())
        return false;
    held = shorter;
    plan = std::move(rounded);
    return true;
}

bool CLatheCalc::RollPastShortStep(HeldPath& plan, const CMD_PARAMS* next, const CMD_PARAMS* offsetNext,
                                   double joint[4])
{
    // An undercut step leaning back over the straight before it and shorter than their corner's
    // fillet: the meeting of their offsets, where the step's path starts, lies past the step's
    // end, so the nose along that path touches neither and leaves the pocket under the overhang
    // and the land before it uncut, farther than the nose could reach. Resting on the straight
    // before, the nose rounds the step's far edge instead. Where what that leaves under the
    // overhang reaches beyond the fillet of the straight and the nose's tangent at the edge, no
    // nose of this radius follows the contour: it is refused, for the step passed from the
    // straight to its edge. Not after a straight whose own path ends before it begins (a
    // staircase the nose bridges): that is refused or left out as such. Only right after the
    // straight it leans over: with elements left out or passed over between them, the two are no
    // step and its land (a V of chamfers over a land left out).
    if (!plan.startsPast || m_heldIsApproach || !m_settled.valid || m_settled.isApproach || m_settled.endsBefore ||
        !MeetsAtPoint(m_settled.blocks.back().record.m_rawEnd, m_heldBlocks.front().record.m_rawStart) ||
        !m_swallowed.empty() || !m_passedUnderEdge.empty() || next == nullptr || offsetNext == nullptr || IsArc(m_held) || IsArc(m_settled.held) ||
        m_settled.held.m_function == kThread || !TurnsTowardsAir(m_settled.held, m_held))
        return false;
    const calc_geometry::Point before = Direction(m_settled.held);
    const calc_geometry::Point step = Direction(m_held);
    if (before.z * step.z + before.x * step.x >= 0)
        return false;
    if (RollOntoNext(next, offsetNext, joint))
        return true;
    const calc_geometry::Point edge = At(m_heldBlocks.back().record.m_rawEnd);
    double t = 0;
    calc_geometry::Point m;
    if (!MeetsEdgeCircle(m_settled.held, edge, t, m))
        return false;
    const double allowance = std::max({kLeastAllowance, Allowance(m_settled.held), Allowance(m_held)});
    const calc_geometry::Point restStart = At(m_settled.blocks.front().record.m_rawStart);
    const calc_geometry::Point restEnd = At(m_settled.blocks.back().record.m_rawEnd);
    if (t < -allowance || t > calc_geometry::GuardedDistance(restStart, restEnd) + allowance)
        return false;
    CMD_PARAMS rest = m_settled.held;
    SetZX(rest.m_rawStart, restStart);
    const std::vector<calc_geometry::Point> under{restEnd, At(m_heldBlocks.front().record.m_rawStart), edge};
    if (WithinEdgeFillet(edge, m, rest, under, allowance))
        return false;
    plan.refusal = Refusal::kBridges;
    plan.pathLine = m_held.m_line;
    plan.pathFile = m_held.m_file;
    plan.intoLine = m_settled.held.m_line;
    return false;
}

bool CLatheCalc::MeetsEdgeCircle(const CMD_PARAMS& rest, calc_geometry::Point edge, double& t,
                                 calc_geometry::Point& m) const
{
    CMD_PARAMS restLine = rest;
    OffsetLine(restLine, m_queueMode);
    const calc_geometry::Point u = Direction(rest);
    const calc_geometry::Point o = At(restLine.m_start);
    const double r = m_toolState.Radius();
    const double t0 = (edge.z - o.z) * u.z + (edge.x - o.x) * u.x;
    const double off = (edge.z - o.z) * u.x - (edge.x - o.x) * u.z;
    if (std::fabs(off) > r)
        return false;
    t = t0 - std::sqrt(r * r - off * off);
    m = {o.z + t * u.z, o.x + t * u.x};
    return true;
}

bool CLatheCalc::LeavesStraightAt(const CMD_PARAMS& rest, calc_geometry::Point from, calc_geometry::Point edge,
                                  double length, double allowance, double& t, calc_geometry::Point& m) const
{
    return MeetsEdgeCircle(rest, edge, t, m) && t >= -allowance && t <= length + allowance &&
           !RunsBackwards(rest, from, m, allowance);
}

bool CLatheCalc::ArcAboutEdge(const CMD_PARAMS& rest, calc_geometry::Point edge, calc_geometry::Point m,
                              const CMD_PARAMS& offsetNext, CMD_PARAMS& round) const
{
    const double r = m_toolState.Radius();
    MakeCornerElement(rest, offsetNext, r, m_queueMode, round);
    round.m_line = m_held.m_line;
    round.m_file = m_held.m_file;
    SetZX(round.m_start, m);
    SetZX(round.m_rawStart, m);
    round.m_function = m_queueMode == kLeft ? 2 : 3;
    round.m_aux[3] = r;
    round.Letter('R') = static_cast<float>(r);
    SetZX(round.m_aux, edge);
    return PathPiece(round).sweep < std::numbers::pi && MeetsAtPoint(round.m_end, offsetNext.m_start);
}

bool CLatheCalc::RollFromPassed(const CMD_PARAMS* next, const CMD_PARAMS* offsetNext,
                                const std::vector<WORK_DATA*>& heldRecords, double joint[4])
{
    // One straight passed over, right after the straight settled last: the land of a pit whose
    // step up is lower than the nose.
    if (m_passedUnderEdge.size() != 1 || m_settled.elementNumber != m_elementNumber - 2)
        return false;
    const CMD_PARAMS& land = m_passedUnderEdge.front();
    if (IsArc(land) || land.m_function == kThread)
        return false;
    const double r = m_toolState.Radius();
    const double allowance = std::max({kLeastAllowance, Allowance(land), Allowance(m_held), Allowance(*next)});
    const double clearance = r - allowance;
    const calc_geometry::Point edge = At(m_held.m_rawEnd);
    // Where the nose going along the land's offset line from its joint with the settled straight
    // first comes within r of the edge.
    double t = 0;
    calc_geometry::Point m;
    if (!LeavesStraightAt(land, At(land.m_start), edge,
                          calc_geometry::GuardedDistance(At(land.m_rawStart), At(land.m_rawEnd)), allowance, t, m))
        return false;
    CMD_PARAMS round;
    if (!ArcAboutEdge(land, edge, m, *offsetNext, round))
        return false;
    const calc_clearance::Piece arc = PathPiece(round);
    // The held element lies within the fillet of the land and the nose's tangent at the edge.
    std::vector<calc_geometry::Point> passedOver{At(land.m_rawEnd)};
    double turn = 0;
    const auto angle = [](const CMD_PARAMS& e) {
        const calc_geometry::Point d = Direction(e);
        return std::atan2(d.x, d.z);
    };
    const CMD_PARAMS* from = &land;
    for (const HeldBlock& block : m_heldBlocks) {
        passedOver.push_back(At(block.record.m_rawStart));
        passedOver.push_back(At(block.record.m_rawEnd));
        turn += calc_clearance::TurnBetween(angle(*from), angle(block.record));
        from = &block.record;
    }
    turn *= m_queueMode == kLeft ? 1 : -1;
    if (turn <= 0 || turn >= std::numbers::pi - kTurnAllowance ||
        !WithinEdgeFillet(edge, m, land, passedOver, allowance))
        return false;
    CMD_PARAMS path = land;
    SetZX(path.m_end, m);
    if (!ClearsContour(PathPiece(path), *next, clearance) || !ClearsContour(arc, *next, clearance))
        return false;

    // The land is cut again up to there, then the arc; the held element is left out.
    WORK_DATA* after = Queued(m_settled.corner ? m_settled.corner : m_settled.records.back());
    constexpr int32_t kJointKey = -1;
    after->m_key = kJointKey;
    WORK_DATA* landRecord = InsertAfterKey(path, kJointKey);
    after->m_key = 0;
    if (landRecord == nullptr)
        return false;
    landRecord->m_key = kJointKey;
    InsertAfterKey(round, kJointKey);
    landRecord->m_key = 0;
    for (const WORK_DATA* record : heldRecords)
        m_queue.Remove(record);
    for (const HeldBlock& block : m_heldBlocks)
        m_contourIndex.Add(InFrame(ProgrammedPiece(block.record), m_frameShift), m_elementNumber, block.record.m_line,
                           block.record.m_file);
    m_heldBlocks.clear();
    FinishRoll(m_settled.elementNumber + 1, path, land, round, *offsetNext, joint);
    return true;
}

bool CLatheCalc::TryRollOnto(WORK_DATA* restRecord, const ExtendedJoint* edgeJoint, const CMD_PARAMS* next,
                             const CMD_PARAMS* offsetNext, const std::vector<WORK_DATA*>& heldRecords, double joint[4])
{
    const CMD_PARAMS& rest = edgeJoint == nullptr ? m_settled.held : restRecord->m_record;
    const double r = m_toolState.Radius();
    const double allowance = std::max({kLeastAllowance, Allowance(rest), Allowance(m_held), Allowance(*next)});
    const double clearance = r - allowance;
    const calc_geometry::Point edge = At(m_held.m_rawEnd);
    const calc_geometry::Point pathStart = At(restRecord->m_record.m_start);
    // Where the nose leaves the element it rests on: the point m of its path, and the line it
    // rests on there (the straight, or a cove's tangent at the point the nose touches it).
    calc_geometry::Point m;
    CMD_PARAMS touched = rest;
    // Points of the element it rests on past where it leaves it, passed over.
    std::vector<calc_geometry::Point> passedOver{At(rest.m_rawEnd)};
    bool shortArc = false;
    // How far along the straight's offset line the nose leaves it (a cove is left on its arc).
    double t = 0;
    if (!IsArc(rest)) {
        const calc_geometry::Point u = Direction(rest);
        CMD_PARAMS restLine = rest;
        OffsetLine(restLine, m_queueMode);
        const calc_geometry::Point o = At(restLine.m_start);
        // The nose rests on the straight there, and its path goes the straight's way to it.
        // Before an edge, the straight's path already runs past its end to the extended corner: the
        // nose may leave it anywhere up to there.
        double length = calc_geometry::GuardedDistance(At(rest.m_rawStart), At(rest.m_rawEnd));
        if (edgeJoint != nullptr) {
            const calc_geometry::Point end = At(restRecord->m_record.m_end);
            length = std::max(length, (end.z - o.z) * u.z + (end.x - o.x) * u.x);
        }
        if (!LeavesStraightAt(rest, pathStart, edge, length, allowance, t, m))
            return false;
    } else {
        // A cove the nose follows on its offset circle (a smaller one than the cove's): where that
        // circle first meets the circle of r about the edge, along its path.
        const calc_clearance::Piece path = PathPiece(restRecord->m_record);
        const double radius = ProgrammedRadius(rest);
        if (path.radius <= allowance || path.radius >= radius)
            return false;
        calc_geometry::PlaneElement onPath;
        onPath.kind = rest.m_function;
        onPath.centre = path.centre;
        onPath.radius = path.radius;
        calc_geometry::PlaneElement aboutEdge;
        aboutEdge.kind = calc_geometry::kCounterClockwise;
        aboutEdge.centre = edge;
        aboutEdge.radius = r;
        calc_geometry::Point p1, p2;
        const int count = calc_geometry::IntersectCircles(onPath, aboutEdge, p1, p2);
        if (count != 1 && count != 2)
            return false;
        const auto along = [&](calc_geometry::Point p) {
            double a = std::fmod(path.sense * (calc_clearance::AngleAbout(path.centre, p) - path.startAngle), kTwoPi);
            return a < 0 ? a + kTwoPi : a;
        };
        m = count == 2 && along(p2) < along(p1) ? p2 : p1;
        const double swept = along(m);
        if (swept > path.sweep + allowance / path.radius)
            return false;
        shortArc = swept * path.radius <= kShortArcLength;
        // The nose touches the cove where the radius through m meets it; the cove's tangent there
        // goes the travel's way.
        const double a = calc_clearance::AngleAbout(path.centre, m);
        const calc_geometry::Point contact{path.centre.z + radius * std::cos(a), path.centre.x + radius * std::sin(a)};
        const calc_geometry::Point tangent{-path.sense * std::sin(a), path.sense * std::cos(a)};
        touched.m_function = 1;
        SetZX(touched.m_rawStart, contact);
        SetZX(touched.m_rawEnd, {contact.z + tangent.z, contact.x + tangent.x});
        // The cove from there to its end is passed over.
        const double left = ShiftOnArc(rest, rest.m_rawEnd, contact);
        for (int i = 1; i < 8 && left < 0; ++i) {
            const double b = a - path.sense * left * i / 8;
            passedOver.push_back({path.centre.z + radius * std::cos(b), path.centre.x + radius * std::sin(b)});
        }
    }
    // The arc about the edge from there to next's offset start, turning the way a convex corner
    // does, by less than a half turn.
    CMD_PARAMS round;
    if (!ArcAboutEdge(rest, edge, m, *offsetNext, round))
        return false;
    const calc_clearance::Piece arc = PathPiece(round);
    // What the nose passes over lies within the fillet of the line it rests on and its tangent at
    // the edge, and the contour turns over it towards the air by less than a half turn: one turning
    // away from the air (a slit back along itself under the edge) is no corner any fillet leaves.
    std::vector<const CMD_PARAMS*> chain;
    if (edgeJoint != nullptr)
        chain.push_back(&m_settled.held);
    for (const CMD_PARAMS& e : m_passedUnderEdge)
        chain.push_back(&e);
    for (const HeldBlock& block : m_heldBlocks)
        chain.push_back(&block.record);
    const auto angle = [](const CMD_PARAMS& e) {
        const calc_geometry::Point d = Direction(e);
        return std::atan2(d.x, d.z);
    };
    double turn = 0;
    const CMD_PARAMS* from = &touched;
    for (const CMD_PARAMS* e : chain) {
        passedOver.push_back(At(e->m_rawStart));
        passedOver.push_back(At(e->m_rawEnd));
        turn += calc_clearance::TurnBetween(angle(*from), angle(*e));
        from = e;
    }
    turn *= m_queueMode == kLeft ? 1 : -1;
    // A cove the nose touches right after its start (the step down before it square to the held
    // step up) turns over what it passes by a hair less than a half turn: the allowance there is
    // the rounding along the cove, not the allowance of a corner between two straights.
    const double turnAllowance =
        IsArc(rest) ? std::min(kTurnAllowance, allowance / ProgrammedRadius(rest)) : kTurnAllowance;
    if (turn <= 0 || turn >= std::numbers::pi - turnAllowance)
        return false;
    const bool onRest = IsArc(rest) || t <= calc_geometry::GuardedDistance(At(rest.m_rawStart), At(rest.m_rawEnd)) + allowance;
    if (onRest) {
        if (!WithinEdgeFillet(edge, m, touched, passedOver, allowance))
            return false;
    } else {
        // Leaving the straight's line past its end, the nose last touched the straight at that
        // end: what it leaves is the fillet of the nose touching both that end and the edge.
        const calc_geometry::Point a = At(rest.m_rawEnd);
        const double half = calc_geometry::GuardedDistance(a, edge) / 2;
        if (half >= r || half <= allowance)
            return false;
        const calc_geometry::Point mid{(a.z + edge.z) / 2, (a.x + edge.x) / 2};
        const calc_geometry::Point across{-(edge.x - a.x) / (2 * half), (edge.z - a.z) / (2 * half)};
        const double h = std::sqrt(r * r - half * half);
        const calc_geometry::Point c1{mid.z + h * across.z, mid.x + h * across.x};
        const calc_geometry::Point c2{mid.z - h * across.z, mid.x - h * across.x};
        const calc_geometry::Point c = calc_geometry::GuardedDistance(c1, m) <= calc_geometry::GuardedDistance(c2, m) ? c1 : c2;
        // That nose must rest on the held element, tangent to it at the edge: one caught on both
        // edges bridges a pit it does not fit.
        const calc_geometry::Point uh = Direction(m_held);
        const double offHeld = std::fabs((c.z - edge.z) * uh.x - (c.x - edge.x) * uh.z);
        if (std::fabs(offHeld - r) > std::max(allowance, kNetAllowance))
            return false;
        // The tangents at both touched points meet where the fillet's corner is.
        const calc_geometry::Point ta{-(a.x - c.x), a.z - c.z};
        const calc_geometry::Point te{-(edge.x - c.x), edge.z - c.z};
        calc_geometry::Point corner;
        if (!LinesMeet(a, ta, edge, te, corner))
            return false;
        const double reach = calc_geometry::GuardedDistance(a, corner) + allowance;
        if (!std::all_of(passedOver.begin(), passedOver.end(), [&](calc_geometry::Point p) {
                return calc_geometry::GuardedDistance(p, corner) <= reach;
            }))
            return false;
    }
    // Both paths keep the nose's radius from the contour, the held element and next: a roll that
    // does not is not taken, and the element is refused for itself (the check of everything sent
    // would refuse the contour too, but later, for a sent path rather than the element). A cove's
    // path the nose leaves (nearly) at once is a straight move: an arc to its own start is a
    // whole turn.
    CMD_PARAMS shorter = restRecord->m_record;
    SetZX(shorter.m_end, m);
    if (shortArc)
        shorter.m_function = 1;
    const int restElement = edgeJoint != nullptr ? edgeJoint->element : m_settled.elementNumber;
    const int joined = edgeJoint == nullptr && m_settled.beforeOnPoint ? restElement - 1 : -1;
    if (!ClearsContour(PathPiece(shorter), *next, clearance, restElement, joined) ||
        !ClearsContour(arc, *next, clearance))
        return false;

    const std::size_t restPath = edgeJoint != nullptr ? edgeJoint->beforePath : m_settled.pathEntries;
    ApplyRoll(restRecord, shorter, round, edgeJoint != nullptr, restPath, heldRecords);
    FinishRoll(restElement, shorter, rest, round, *offsetNext, joint);
    return true;
}

void CLatheCalc::ApplyRoll(WORK_DATA* restRecord, const CMD_PARAMS& shorter, const CMD_PARAMS& round, bool dropSettled,
                           std::size_t restPath, const std::vector<WORK_DATA*>& heldRecords)
{
    for (const WORK_DATA* record : heldRecords)
        m_queue.Remove(record);
    if (m_settled.corner)
        m_queue.Remove(m_settled.corner);
    if (dropSettled)
        for (const QueuedId record : m_settled.records)
            m_queue.Remove(record);
    for (const HeldBlock& block : m_heldBlocks)
        m_contourIndex.Add(InFrame(ProgrammedPiece(block.record), m_frameShift), m_elementNumber, block.record.m_line,
                           block.record.m_file);
    m_heldBlocks.clear();
    SetZX(restRecord->m_record.m_end, At(shorter.m_end));
    restRecord->m_record.m_function = shorter.m_function;
    constexpr int32_t kJointKey = -1;
    restRecord->m_key = kJointKey;
    InsertAfterKey(round, kJointKey);
    restRecord->m_key = 0;
    m_pathIndex.Truncate(restPath);
}

bool CLatheCalc::RollBetweenEdges(const CMD_PARAMS* next, const CMD_PARAMS* offsetNext,
                                  const std::vector<WORK_DATA*>& heldRecords, double joint[4])
{
    // The joint before the straight settled last, extended round a convex edge, with its corner
    // arc about that edge; the straights passed over since, and the held one.
    const int passed = static_cast<int>(m_passedUnderEdge.size());
    const auto found = std::find_if(m_extendedJoints.begin(), m_extendedJoints.end(), [&](const ExtendedJoint& j) {
        return j.element == m_elementNumber - 2 - passed;
    });
    if (IsArc(m_settled.held) || found == m_extendedJoints.end() || found->frame.z != m_frameShift.z ||
        found->frame.x != m_frameShift.x || !m_queue.Holds(found->before) || IsArc(Queued(found->before)->m_record) ||
        Queued(found->before)->m_record.m_function == kThread || !IsArc(found->corner) ||
        std::any_of(m_passedUnderEdge.begin(), m_passedUnderEdge.end(),
                    [](const CMD_PARAMS& e) { return IsArc(e) || e.m_function == kThread; }))
        return false;
    const ExtendedJoint edgeJoint = *found;
    const CMD_PARAMS& before = Queued(edgeJoint.before)->m_record;
    const calc_geometry::Point a = At(before.m_rawEnd);
    const calc_geometry::Point b = At(m_held.m_rawEnd);
    const double r = m_toolState.Radius();
    const double allowance =
        std::max({kLeastAllowance, Allowance(before), Allowance(m_settled.held), Allowance(m_held), Allowance(*next)});
    const double clearance = r - allowance;
    std::vector<const CMD_PARAMS*> between{&m_settled.held};
    for (const CMD_PARAMS& e : m_passedUnderEdge)
        between.push_back(&e);
    between.push_back(&m_held);
    // The contour turns over what lies between the edges towards the air, by less than a half
    // turn: a pit a corner's fillet may leave, not a slit back along itself.
    const auto angle = [](const CMD_PARAMS& e) {
        const calc_geometry::Point d = Direction(e);
        return std::atan2(d.x, d.z);
    };
    double turn = 0;
    for (std::size_t i = 1; i < between.size(); ++i)
        turn += calc_clearance::TurnBetween(angle(*between[i - 1]), angle(*between[i]));
    turn *= m_queueMode == kLeft ? 1 : -1;
    if (turn <= 0 || turn >= std::numbers::pi - kTurnAllowance)
        return false;
    const auto along = [](const CMD_PARAMS& line, calc_geometry::Point p) {
        const calc_geometry::Point u = Direction(line);
        const calc_geometry::Point o = At(line.m_rawStart);
        return (p.z - o.z) * u.z + (p.x - o.x) * u.x;
    };
    const auto length = [](const CMD_PARAMS& line) {
        return calc_geometry::GuardedDistance(At(line.m_rawStart), At(line.m_rawEnd));
    };

    // Rounding the first edge (within its corner arc's sweep: past it the nose rests on the
    // settled straight), the nose first meets the offset line of a straight passed over within
    // it, or the circle of its radius about the held element's end.
    const calc_clearance::Piece arcA = PathPiece(edgeJoint.corner);
    const double reach = 10 * r + 1000;
    double first = kTwoPi;
    std::size_t land = 0;  // 0: none, the nose goes on to the second edge
    calc_geometry::Point p{};
    for (std::size_t i = 1; i + 1 < between.size(); ++i) {
        CMD_PARAMS line = *between[i];
        OffsetLine(line, m_queueMode);
        calc_geometry::Point q;
        const double at = FirstOnArc(edgeJoint.corner, Direction(line), At(line.m_start), reach, q);
        const double foot = along(line, q);
        if (at < first && foot >= -allowance && foot <= length(line) + allowance) {
            first = at;
            land = i;
            p = q;
        }
    }
    calc_geometry::PlaneElement aboutA;
    aboutA.kind = calc_geometry::kCounterClockwise;
    aboutA.centre = a;
    aboutA.radius = r;
    calc_geometry::PlaneElement aboutB = aboutA;
    aboutB.centre = b;
    calc_geometry::Point q1, q2;
    const int count = calc_geometry::IntersectCircles(aboutA, aboutB, q1, q2);
    for (int i = 0; i < count && i < 2; ++i) {
        const calc_geometry::Point q = i == 0 ? q1 : q2;
        const double at = AngleAlongArc(arcA, q);
        if (at < first) {
            first = at;
            land = 0;
            p = q;
        }
    }
    if (first > arcA.sweep)
        return false;
    calc_geometry::Point m = p;
    std::vector<calc_geometry::Point> underA;  // what the nose leaves under each arc
    std::vector<calc_geometry::Point> underB;
    const std::size_t split = land != 0 ? land : between.size();
    for (std::size_t i = 0; i < between.size(); ++i) {
        std::vector<calc_geometry::Point>& under = i < split ? underA : underB;
        if (i != land || land == 0)
            under.push_back(At(between[i]->m_rawStart));
        if (i != land)
            under.push_back(At(between[i]->m_rawEnd));
    }
    if (land != 0) {
        // Along the land from where the nose lands to where it comes within its radius of the
        // second edge, its path going the land's way.
        const CMD_PARAMS& onto = *between[land];
        double t = 0;
        if (!MeetsEdgeCircle(onto, b, t, m) || t < -allowance || t > length(onto) + allowance ||
            along(onto, m) < along(onto, p) - allowance)
            return false;
        if (along(onto, m) < along(onto, p))
            m = p;
        underA.push_back(At(onto.m_rawStart));
        underB.push_back(At(onto.m_rawEnd));
        if (!WithinEdgeFillet(a, p, onto, underA, allowance) || !WithinEdgeFillet(b, m, onto, underB, allowance))
            return false;
    } else {
        // Touching both edges, the nose rests on neither straight beside them unless it lies
        // along one of them: a pit it bridges from edge to edge is one it does not fit.
        const int rests = BridgeRestsOn(m_settled.held, m_held);
        if (rests == 0)
            return false;
        if (rests == 1 ? !WithinEdgeFillet(b, m, m_settled.held, underA, allowance)
                       : !WithinEdgeFillet(a, m, m_held, underA, allowance))
            return false;
    }
    CMD_PARAMS roundA = edgeJoint.corner;
    SetZX(roundA.m_end, p);
    CMD_PARAMS onLand = land != 0 ? *between[land] : m_held;
    OffsetLine(onLand, m_queueMode);
    SetZX(onLand.m_start, p);
    SetZX(onLand.m_end, m);
    onLand.m_function = 1;
    CMD_PARAMS roundB;
    if (!ArcAboutEdge(m_held, b, m, *offsetNext, roundB))
        return false;
    const calc_geometry::Point plainEnd = At(edgeJoint.corner.m_start);
    CMD_PARAMS shorter = before;
    SetZX(shorter.m_end, plainEnd);
    const bool landPath = land != 0 && calc_geometry::GuardedDistance(p, m) > kShortArcLength;
    if (RunsBackwards(shorter, At(shorter.m_start), plainEnd, allowance) ||
        !ClearsContour(PathPiece(roundA), *next, clearance) ||
        (landPath && !ClearsContour(PathPiece(onLand), *next, clearance)) ||
        !ClearsContour(PathPiece(roundB), *next, clearance))
        return false;

    // The straight before the first edge ends where its corner arc begins; the arc, the land's
    // path and the arc round the second edge follow it. The settled straight and the held
    // element are left out, and later paths keep the nose's radius from the held one too.
    for (const WORK_DATA* record : heldRecords)
        m_queue.Remove(record);
    for (const QueuedId record : m_settled.records)
        m_queue.Remove(record);
    if (m_settled.corner)
        m_queue.Remove(m_settled.corner);
    for (const HeldBlock& block : m_heldBlocks)
        m_contourIndex.Add(InFrame(ProgrammedPiece(block.record), m_frameShift), m_elementNumber, block.record.m_line,
                           block.record.m_file);
    m_heldBlocks.clear();
    m_pathIndex.Truncate(m_settled.pathEntries);
    SetZX(Queued(edgeJoint.before)->m_record.m_end, plainEnd);
    m_pathIndex.Replace(edgeJoint.beforePath, InFrame(PathPiece(shorter), m_frameShift));
    constexpr int32_t kJointKey = -1;
    WORK_DATA* last = Queued(edgeJoint.before);
    const auto append = [&](const CMD_PARAMS& move, int element) {
        m_pathIndex.Add(InFrame(PathPiece(move), m_frameShift), element, move.m_line, move.m_file);
        if (last == nullptr)
            return;
        last->m_key = kJointKey;
        WORK_DATA* added = InsertAfterKey(move, kJointKey);
        last->m_key = 0;
        last = added;
    };
    const int settledElement = m_settled.elementNumber;
    append(roundA, edgeJoint.element);
    if (landPath)
        append(onLand, settledElement);
    append(roundB, settledElement);
    std::erase_if(m_extendedJoints, [&](const ExtendedJoint& j) { return j.element >= edgeJoint.element; });
    m_settled = Settled{};
    m_settledBefore = Settled{};
    m_beforeOnPoint = false;
    m_sentBeforeUnjoined = false;
    m_passedUnderEdge.clear();
    std::memcpy(joint, offsetNext->m_start, 4 * sizeof(double));
    return true;
}

void CLatheCalc::FinishRoll(int element, const CMD_PARAMS& path, const CMD_PARAMS& programmed, const CMD_PARAMS& round,
                            const CMD_PARAMS& offsetNext, double joint[4])
{
    // Both moves are measured as the contour's path from here on; `programmed` may be a member the
    // state reset below clears, so its line is read first.
    m_pathIndex.Add(InFrame(PathPiece(path), m_frameShift), element, programmed.m_line, programmed.m_file);
    m_pathIndex.Add(InFrame(PathPiece(round), m_frameShift), element, round.m_line, round.m_file);
    std::erase_if(m_extendedJoints, [&](const ExtendedJoint& j) { return j.element >= element; });
    m_settled = Settled{};
    m_settledBefore = Settled{};
    m_beforeOnPoint = false;
    m_sentBeforeUnjoined = false;
    m_passedUnderEdge.clear();
    std::memcpy(joint, offsetNext.m_start, 4 * sizeof(double));
}

bool CLatheCalc::SettledWaits() const
{
    return Waits(m_settled);
}

bool CLatheCalc::Waits(const Settled& settled) const
{
    for (const QueuedId record : settled.records)
        if (!m_queue.Holds(record))
            return false;
    return !settled.corner || m_queue.Holds(settled.corner);
}

bool CLatheCalc::QueuedHeldRecords(std::vector<WORK_DATA*>& records)
{
    records.clear();
    for (const HeldBlock& block : m_heldBlocks) {
        WORK_DATA* queued = m_queue.FindNewest(block.key);
        if (queued == nullptr)
            return false;
        records.push_back(queued);
    }
    return true;
}

bool CLatheCalc::ClearsContour(const calc_clearance::Piece& piece, const CMD_PARAMS& next, double clearance, int along,
                               int joined) const
{
    // A path along its own element keeps the radius from it by its making: measured, the words'
    // rounding to four places (a cove's ends off the circle of its centre) would count as a cut,
    // also against the element before, where the cove's path starts on that element's path.
    if (m_contourIndex.FindNearer(InFrame(piece, m_frameShift), clearance,
                                  [along, joined](int e) { return e != along && e != joined; }) != nullptr)
        return false;
    for (const HeldBlock& block : m_heldBlocks)
        if (calc_clearance::Nearer(piece, ProgrammedPiece(block.record), clearance))
            return false;
    return !calc_clearance::Nearer(piece, ProgrammedPiece(next), clearance);
}
