// The move intake of the lathe simulator, on the worker's thread: each linear, thread or circular
// move is completed from the position, its feed and target set, recorded in the tool path, checked
// for missing feed, a standing spindle and collisions with chuck and tailstock, and handed to the
// simulation thread (or, a rapid move in fast mode, applied at once).
#include <cmath>
#include <cstring>

#include "panel/sim/lathe_simulator.h"
#include "panel/sim/material_removal.h"

namespace sim {
namespace {

constexpr double kTouch = 0.01;  // a crossing this close to an end point is a touch

bool Touches(const Point2& p, const E2& a, const E2& b)
{
    for (const Point2& q : {a.start, a.end, b.start, b.end}) {
        if (p.Equals(q, kTouch))
            return true;
    }
    return false;
}

// A move of a compensated contour ends with the tool's nose centre on its end point.
bool EndsAtNoseCentre(const CMD_PARAMS& c)
{
    return c.m_compSide == 41 || c.m_compSide == 42;
}

}  // namespace

E2 MirrorElement(const E2& e)
{
    E2 m = e;
    m.start.y = -e.start.y;
    m.end.y = -e.end.y;
    if (e.IsArc()) {
        m.data[1] = -e.data[1];
        m.kind = e.kind == E2_CW ? E2_CCW : E2_CW;
    }
    return m;
}

bool ElementsCross(const E2& a, const E2& b)
{
    Point2 p1, p2;
    const int n = IntersectElements(a, b, p1, p2);
    if (n == 0 || n == OVERLAP)
        return false;
    if (n == 1)
        return !Touches(p1, a, b);
    if (Touches(p1, a, b) || Touches(p2, a, b))
        return false;
    return a.IsLine() || !p1.Equals(p2, kTouch);
}

int ThreadToolCheck(const Contour& cutter)
{
    if (cutter.GetItemsInContainer() != 2)
        return CUT_BAD_THREADER;
    const E2& a = cutter[0];
    const E2& b = cutter[1];
    const bool joined = a.end == b.start || a.start == b.start || a.end == b.end || a.start == b.end;
    return joined ? CUT_OK : CUT_BAD_THREADER;
}

int CLatheSimulator::SweepCollision(const E2& move, const Contour& tool) const
{
    auto hitsTailstock = [&](const E2& x) {
        if (!tailstockShown || tailstock.IsEmpty())
            return false;
        for (const E2& t : tailstock) {
            if (ElementsCross(t, x) || ElementsCross(MirrorElement(t), x))
                return true;
        }
        const Point2 last = tailstock[tailstock.GetItemsInContainer() - 1].end;
        return ElementsCross(E2(last.x, last.y, last.x, -last.y), x);
    };
    auto hitsChuck = [&](const E2& x) {
        for (const E2& c : chuck.outline) {
            if (ElementsCross(c, x) || ElementsCross(MirrorElement(c), x))
                return true;
        }
        if (chuck.jawFlag) {
            for (const E2& j : chuck.jaws) {
                if (ElementsCross(j, x))
                    return true;
            }
        }
        return false;
    };
    auto test = [&](const E2& x) {
        return hitsTailstock(x) ? CUT_TAILSTOCK_HIT : hitsChuck(x) ? CUT_CHUCK_HIT : CUT_OK;
    };

    const bool straight = !move.IsArc();
    const Point2 shift = move.end - move.start;
    Point2 previousEnd(0.0, 0.0);
    for (const E2& e : tool) {
        E2 moved = e;
        moved.Translate(shift.x, shift.y);
        int r = test(e);
        if (r == CUT_OK)
            r = test(moved);
        if (straight) {
            if (r == CUT_OK && e.start != previousEnd)
                r = test(E2(e.start.x, e.start.y, e.start.x + shift.x, e.start.y + shift.y));
            if (r == CUT_OK)
                r = test(E2(e.end.x, e.end.y, e.end.x + shift.x, e.end.y + shift.y));
            previousEnd = e.end;
        } else {
            for (const Point2& from : {e.start, e.end}) {
                if (r != CUT_OK)
                    break;
                E2 path = move;
                path.Translate(from.x - move.start.x, from.y - move.start.y);
                r = test(path);
            }
        }
        if (r != CUT_OK)
            return r;
    }
    return CUT_OK;
}

void CLatheSimulator::FillMissing(CMD_PARAMS& record) const
{
    double position[4];
    GetToolPosition(position);
    for (double* quad : {record.m_end, record.m_start, record.m_aux}) {
        for (int axis = 0; axis < 4; ++axis) {
            if (!IsGiven(quad[axis]))
                quad[axis] = position[axis];
        }
    }
}

CMD_PARAMS CLatheSimulator::TakeMove(const CMD_PARAMS& block)
{
    WaitIdle();
    CMD_PARAMS copy = block;
    PendingErrorTest();
    FillMissing(copy);
    // Every move starts where the tool stands: the tool's contours are there, and a start taken
    // from elsewhere would cut and draw the move displaced.
    GetToolPosition(copy.m_start);
    // A tool in the material crosses no outline: the run would go on inside the stock without a
    // cut or a collision to show it. Told once, at the run's first move, which still runs.
    if (m_checkFirstMove.exchange(false) && ToolInStock())
        TellOutput(copy.m_line, copy.m_file, kMsgToolStartsInStock);
    TellNoseUnfit(copy.m_line, copy.m_file);
    // A contour's path is the nose centre's: a tool whose nose could not be rounded would cut it
    // off by the radius.
    if (m_noseUnfit.load() && EndsAtNoseCentre(copy)) {
        const std::string text = NoseUnfitText(kMsgNoseUnfitContour);
        RaiseSimError(copy.m_line, copy.m_file, {kMsgNoseUnfitContourId, text.c_str()});
    }
    return copy;
}

void CLatheSimulator::SetFeedLocked(const CMD_PARAMS& record)
{
    double feed = record.Letter('F');
    if (feed >= kMaxFeed)
        feed = kMaxFeed;
    if (feed <= 0.0)
        feed = 1.0;
    m_feed = feed;
    m_feedPerMinute = record.m_feedMode != 0;
    std::memcpy(m_target, record.m_end, sizeof m_target);
    m_targetAtNoseCentre = EndsAtNoseCentre(record);
}

E2 CLatheSimulator::ToolTravel(const CMD_PARAMS& record) const
{
    std::lock_guard lock(m_stateLock);
    const Point2 shift = TargetToolPointShiftLocked() - m_toolPointShift;
    return LineStep(record.m_end[CMD_PARAMS::Z] - record.m_start[CMD_PARAMS::Z] + shift.x,
                    record.m_end[CMD_PARAMS::X] - record.m_start[CMD_PARAMS::X] + shift.y);
}

void CLatheSimulator::ArriveAtTarget()
{
    std::lock_guard lock(m_stateLock);
    std::memcpy(m_position, m_target, sizeof m_position);
    m_toolPointShift = TargetToolPointShiftLocked();
}

void CLatheSimulator::AddToolPathLocked(int kind, double x, double z, double feed, double centreX, double centreZ)
{
    TURNMOVE move;
    move.kind = kind;
    move.X = x;
    move.Z = z;
    move.feed = feed;
    move.centreX = centreX;
    move.centreZ = centreZ;
    m_toolPath.Add(move);
    ++m_pathAdded;
}

int CLatheSimulator::LinearMove(CMD_PARAMS* block)
{
    CMD_PARAMS copy = *block;
    if (!IsGiven(copy.Letter('F')))
        copy.m_function = 0;  // a move without feed runs as a rapid move
    else if (copy.m_function != 0)
        CheckFeed(copy);
    IntakeLinear(copy);
    return 0;
}

void CLatheSimulator::HandMove(CMD_PARAMS* block)
{
    LinearMove(block);
}

int CLatheSimulator::ThreadMove(CMD_PARAMS* block)
{
    CheckFeed(*block);
    IntakeThread(*block);
    return 0;
}

int CLatheSimulator::CircularMove(CMD_PARAMS* block)
{
    CheckFeed(*block);
    IntakeCircular(*block);
    return 0;
}

void CLatheSimulator::IntakeLinear(const CMD_PARAMS& block)
{
    const CMD_PARAMS c = TakeMove(block);
    {
        std::lock_guard lock(m_stateLock);
        SetFeedLocked(c);
        AddToolPathLocked(c.m_function, toolOnAxis ? 0.0 : c.m_end[CMD_PARAMS::X] + m_zero[CMD_PARAMS::X],
                          c.m_end[CMD_PARAMS::Z] + m_zero[CMD_PARAMS::Z], m_feed);
    }
    const bool fast = fastMode.load();
    const E2 vector = ToolTravel(c);
    const bool feedMove = c.m_function != 0 && IsGiven(c.Letter('F'));
    // A rapid of a compensated contour is a rapid too: only its target is the nose centre's. It is
    // checked against the stock and cuts nothing, or a G0 would cut the bar unchecked.
    if (feedMove) {
        if (collisionCheck) {
            CheckSpindle(c);
            if (const int r = SweepCollision(vector, toolHolder); r != CUT_OK)
                ReportCutError(r, c);
        }
        PostCommand(fast ? kLinearFast : kLinear, c);
        return;
    }
    // Each test runs while the check is on: the user may switch it off at the first collision.
    if (collisionCheck) {
        if (const int r = SweepCollision(vector, toolHolder); r != CUT_OK)
            ReportCutError(r, c);
    }
    if (collisionCheck) {
        if (const int r = SweepCollision(vector, cutter); r != CUT_OK)
            ReportCutError(r, c);
    }
    if (collisionCheck) {
        if (const int r = CheckCollision(*this, vector, &cutter, &toolHolder); r != CUT_OK)
            ReportCutError(r, c);
    }
    if (fast) {
        {
            std::lock_guard model(modelMutex);
            m_shapes.MoveToolContours(vector.end.x, vector.end.y);
        }
        ArriveAtTarget();
        return;
    }
    if (ISimView* view = View(); view && view->ShowPath())
        Refresh();
    PostCommand(kRapid, c);
}

void CLatheSimulator::IntakeThread(const CMD_PARAMS& block)
{
    const CMD_PARAMS c = TakeMove(block);
    {
        std::lock_guard lock(m_stateLock);
        SetFeedLocked(c);
        AddToolPathLocked(c.m_function | TURNMOVE_THREAD_BIT,
                          toolOnAxis ? 0.0 : c.m_end[CMD_PARAMS::X] + m_zero[CMD_PARAMS::X],
                          c.m_end[CMD_PARAMS::Z] + m_zero[CMD_PARAMS::Z], m_feed);
    }
    if (collisionCheck) {
        CheckSpindle(c);
        if (const int r = SweepCollision(ToolTravel(c), toolHolder); r != CUT_OK)
            ReportCutError(r, c);
    }
    if (const int r = ThreadToolCheck(cutter); r != CUT_OK)
        ReportCutError(r, c);
    PostCommand(kThread, c);
}

void CLatheSimulator::IntakeCircular(const CMD_PARAMS& block)
{
    const CMD_PARAMS c = TakeMove(block);
    if (toolOnAxis)
        RaiseSimError(c.m_line, c.m_file, kMsgArcOnAxis);
    {
        std::lock_guard lock(m_stateLock);
        SetFeedLocked(c);
        const double zx = m_zero[CMD_PARAMS::X], zz = m_zero[CMD_PARAMS::Z];
        AddToolPathLocked(c.m_function, c.m_end[CMD_PARAMS::X] + zx, c.m_end[CMD_PARAMS::Z] + zz, m_feed,
                          c.m_aux[CMD_PARAMS::X] + zx, c.m_aux[CMD_PARAMS::Z] + zz);
    }
    E2 arc = E2::Arc(c.m_function == 2 ? E2_CW : E2_CCW, Point2(c.m_start[CMD_PARAMS::Z], c.m_start[CMD_PARAMS::X]),
                     Point2(c.m_end[CMD_PARAMS::Z], c.m_end[CMD_PARAMS::X]),
                     Point2(c.m_aux[CMD_PARAMS::Z], c.m_aux[CMD_PARAMS::X]), c.m_aux[CMD_PARAMS::C]);
    arc.index = -1;
    if (collisionCheck) {
        CheckSpindle(c);
        if (const int r = SweepCollision(arc, toolHolder); r != CUT_OK)
            ReportCutError(r, c);
    }
    PostCommand(fastMode.load() ? kCircularFast : kCircular, c);
}

}  // namespace sim
