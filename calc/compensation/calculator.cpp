// Tool-radius compensation of the lathe calculator: between G41/G42 and G40 every move is taken as
// an element of the open contour, held as a value (its blocks' records wait in the work queue under
// their keys, with every other call in program order), and the contour is decided whole when it
// ends: at G40, at G92, G98 or M06, at the end of the run, at an error, or at the cap of held blocks.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <optional>

#include "calc/calc_messages.h"
#include "calc/compensation/tolerances.h"
#include "calc/lathe_calc.h"
#include "include/opcode.h"
#include "toolchain/message_format.h"

namespace {

constexpr int kLeft = 41;
constexpr int kThread = 33;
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

// Y or C of a move stays: the same value, or one of the two not known.
bool StaysOn(double from, double to)
{
    return from == to || !IsGiven(from) || !IsGiven(to);
}

// A move whose programmed end is its programmed start: within the meeting tolerance in Z and X,
// and no move of Y or C.
bool GoesNowhere(const CMD_PARAMS& e)
{
    return std::fabs(e.m_rawEnd[kZ] - e.m_rawStart[kZ]) <= calc_comp::kMeetTolerance &&
           std::fabs(e.m_rawEnd[kX] - e.m_rawStart[kX]) <= calc_comp::kMeetTolerance &&
           StaysOn(e.m_rawStart[kY], e.m_rawEnd[kY]) && StaysOn(e.m_rawStart[kC], e.m_rawEnd[kC]);
}

OPCODE SourcePlace(int line, int file)
{
    OPCODE place{};
    place.m_line = line;
    place.m_fileIndex = file;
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

// The sweep of an arc record in its sense, (0, 2 pi]: a whole turn when it ends where it starts.
double ProgrammedSweep(const CMD_PARAMS& e)
{
    const calc_geometry::Point centre = At(e.m_aux);
    const calc_geometry::Point start = At(e.m_rawStart);
    const calc_geometry::Point end = At(e.m_rawEnd);
    if (start.z == end.z && start.x == end.x)
        return kTwoPi;
    const int sense = e.m_function == 3 ? 1 : -1;
    double sweep = std::fmod(
        sense * (calc_clearance::AngleAbout(centre, end) - calc_clearance::AngleAbout(centre, start)), kTwoPi);
    if (sweep < 0)
        sweep += kTwoPi;
    return sweep;
}

}  // namespace

calc_comp::Element CLatheCalc::ContourElement(const CMD_PARAMS& record) const
{
    calc_comp::Element e;
    e.arc = IsArc(record);
    e.thread = record.m_function == kThread;
    e.sense = record.m_function == 3 ? 1 : -1;
    e.start = At(record.m_rawStart);
    e.end = At(record.m_rawEnd);
    if (e.arc) {
        e.centre = At(record.m_aux);
        e.radius = (calc_comp::Dist(e.start, e.centre) + calc_comp::Dist(e.end, e.centre)) / 2;
        e.sweep = ProgrammedSweep(record);
    }
    e.nose = m_toolState.Radius();
    e.side = m_queueMode;
    e.line = record.m_line;
    e.file = record.m_file;
    return e;
}

bool CLatheCalc::ContinuesLast(const calc_comp::Element& block) const
{
    if (m_contour.elements.size() < (m_contour.approach ? 2u : 1u))
        return false;
    const calc_comp::Element& last = m_contour.elements.back();
    // A thread stands alone: it is cut along its own block, never trimmed with the straights on
    // its line.
    if (block.arc != last.arc || block.thread || last.thread || block.side != last.side || std::fabs(block.nose - last.nose) > calc_comp::kLeastAllowance ||
        (block.arc && block.sense != last.sense))
        return false;
    if (std::fabs(block.start.z - last.end.z) > calc_comp::kMeetTolerance ||
        std::fabs(block.start.x - last.end.x) > calc_comp::kMeetTolerance)
        return false;
    // The block's end lies on the element's line or circle within the rounding of four decimals and
    // of floats.
    const double tolerance = std::max(calc_comp::kSameElement, calc_comp::RoundingAllowance({block.end.z, block.end.x}));
    if (!block.arc) {
        const double l = calc_comp::Dist(last.start, last.end);
        const double m = calc_comp::Dist(block.start, block.end);
        if (l <= 0 || m <= 0)
            return false;
        const calc_geometry::Point along{(last.end.z - last.start.z) / l, (last.end.x - last.start.x) / l};
        const calc_geometry::Point next{(block.end.z - block.start.z) / m, (block.end.x - block.start.x) / m};
        const double off = (block.end.z - last.start.z) * along.x - (block.end.x - last.start.x) * along.z;
        return along.z * next.z + along.x * next.x > 0 && std::fabs(off) <= tolerance;
    }
    // The centres of the blocks of one circle, each worked out from rounded words, differ by a few
    // times the words' rounding (kSameCentreFactor).
    return calc_comp::Dist(block.centre, last.centre) <= calc_comp::kSameCentreFactor * tolerance &&
           std::fabs(calc_comp::Dist(block.end, last.centre) - last.radius) <= tolerance &&
           last.sweep + block.sweep <= kTwoPi;
}

void CLatheCalc::AddCompElement(CMD_PARAMS& element)
{
    // The path of a compensated contour is that of the tool's nose centre, not of the point the
    // tool was measured at: the record says so by its side, for a driver that shows the tool.
    element.m_compSide = m_queueMode;
    if (!IsArc(element) && GoesNowhere(element) && m_firstElement != 1) {
        // A straight move to where the contour already is has no direction to offset along: it adds
        // nothing, and the tool stays where the contour has it (the move's start). An approach that
        // goes nowhere is still the approach: the tool stands on the contour's first point, and the
        // move after it is the first element, its start reached from there.
        m_last.m_end[kX] = element.m_start[kX];
        m_last.m_end[kZ] = element.m_start[kZ];
        return;
    }
    if (m_queueShift[0] != 0 || m_queueShift[1] != 0) {
        // After G92 inside the contour: worked out in the coordinates the contour began in (the
        // queue sends the record in those it was programmed in).
        for (double* p : {element.m_start, element.m_end, element.m_rawStart, element.m_rawEnd}) {
            p[kZ] -= m_queueShift[0];
            p[kX] -= m_queueShift[1];
        }
        if (IsArc(element)) {
            element.m_aux[kZ] -= m_queueShift[0];
            element.m_aux[kX] -= m_queueShift[1];
        }
    }
    // Where the tool stands after a contour decided at the cap, in the contour's first coordinates.
    calc_geometry::Point splitFrom = At(m_last.m_start);
    if (m_contourBlocks >= calc_comp::kHeldBlockCap) {
        // A contour longer than the cap is decided as it stands; what follows is a contour of its
        // own, approached from where that decision left the tool (its last move's end, else where
        // the tool stood).
        SetZX(m_last.m_end, At(m_last.m_start));
        DecideContour(true);
        SendHeldCalls();
        splitFrom = {m_last.m_end[kZ] - m_queueShift[0], m_last.m_end[kX] - m_queueShift[1]};
    }
    if (m_firstElement == 1)
        ClearContour();
    const int32_t key = m_nextKey++;
    calc_comp::Element e = ContourElement(element);
    const calc_comp::Block block{key, e.start, e.end};
    ElementLetters letters{element.Letter('F'), element.Letter('S'), element.Letter('F'), element.Letter('S'),
                           element.m_rawStart[kY], element.m_rawEnd[kY]};
    if (m_firstElement == 1) {
        // The approach move is sent as programmed; its end waits for the first contour element.
        m_firstElement = 0;
        m_contour.approach = true;
        e.blocks.push_back(block);
        m_contour.elements.push_back(e);
        m_contourLetters.push_back(letters);
        QueueRecord(element, key);
        m_queue.FindNewest(key)->m_contourApproach = true;
        ++m_contourBlocks;
        return;
    }
    if (m_contour.elements.empty()) {
        // After a contour decided at a split, the next element is approached from where the tool
        // stands: a link with no block of its own.
        calc_comp::Element link;
        link.start = splitFrom;
        link.end = e.start;
        link.nose = e.nose;
        link.side = e.side;
        link.line = e.line;
        link.file = e.file;
        m_contour.approach = true;
        m_contour.elements.push_back(link);
        m_contourLetters.push_back(letters);
    }
    // The run may end with an error at this element (an arc the nose does not fit): the contour is
    // then decided with it as the element after it.
    if (e.arc) {
        const bool inside = (e.sense < 0 && e.side != kLeft) || (e.sense > 0 && e.side == kLeft);
        const double r1 = e.radius + (inside ? -e.nose : e.nose);
        const double allowance =
            calc_comp::RoundingAllowance({e.start.z, e.start.x, e.end.z, e.end.x, e.centre.z, e.centre.x});
        if (r1 < -allowance) {
            m_arriving = &element;
            const OPCODE place = SourcePlace(e.line, e.file);
            RaiseError(&place, kMsgArcSmallerThanTool, e.nose, e.radius);
        }
    }
    if (m_toolChangeHeld && !m_newNose && m_contour.elements.size() > (m_contour.approach ? 1u : 0u)) {
        // A tool change held in the contour to the same nose (its radius given as a float D, within
        // that rounding of the old one) goes on with the contour's nose: the path is that of the
        // contour without the change, not one offset a float's rounding apart after it.
        const double nose = m_contour.elements.back().nose;
        if (std::fabs(e.nose - nose) <= calc_comp::kLeastAllowance)
            e.nose = nose;
    }
    if (!m_newNose && ContinuesLast(e)) {
        calc_comp::Element& last = m_contour.elements.back();
        last.end = e.end;
        if (last.arc)
            last.sweep += e.sweep;
        last.blocks.push_back(block);
        m_contourLetters.back().lastF = letters.lastF;
        m_contourLetters.back().lastS = letters.lastS;
        m_contourLetters.back().endY = letters.endY;
    } else {
        e.newNose = m_newNose;
        m_newNose = false;
        e.blocks.push_back(block);
        m_contour.elements.push_back(e);
        m_contourLetters.push_back(letters);
    }
    ++m_contourBlocks;
    QueueRecord(element, key);
    // The provisional tool position: the element's own offset end, in the coordinates in force.
    const calc_geometry::Point end = OwnOffsetEnd(m_contour.elements.back());
    SetZX(m_last.m_end, {end.z + m_queueShift[0], end.x + m_queueShift[1]});
}

calc_geometry::Point CLatheCalc::OwnOffsetEnd(const calc_comp::Element& last) const
{
    calc_geometry::Point end = last.end;
    if (last.arc) {
        const double l = calc_comp::Dist(last.end, last.centre);
        const bool inside = (last.sense < 0 && last.side != kLeft) || (last.sense > 0 && last.side == kLeft);
        const double r1 = std::max(0.0, last.radius + (inside ? -last.nose : last.nose));
        if (l > 0)
            end = {last.centre.z + (last.end.z - last.centre.z) * r1 / l, last.centre.x + (last.end.x - last.centre.x) * r1 / l};
    } else {
        const double l = calc_comp::Dist(last.start, last.end);
        if (l > 0) {
            const calc_geometry::Point d{(last.end.z - last.start.z) / l, (last.end.x - last.start.x) / l};
            const calc_geometry::Point n = last.side == kLeft ? calc_geometry::Point{-d.x, d.z} : calc_geometry::Point{d.x, -d.z};
            end = calc_comp::Along(last.end, n, last.nose);
        }
    }
    return end;
}

void CLatheCalc::ClearContour()
{
    m_arriving = nullptr;
    m_contour = calc_comp::Contour{};
    m_contourLetters.clear();
    m_contourBlocks = 0;
    m_nextKey = 1;
}

bool CLatheCalc::DecideContour(bool raise)
{
    if (m_contour.elements.empty())
        return true;
    const std::size_t count = m_contour.elements.size();
    // The element whose error ends the run (set just before the error is raised, read once here).
    const bool erred = m_arriving != nullptr;
    if (erred) {
        m_contour.hasAfter = true;
        m_contour.after = ContourElement(*m_arriving);
        m_arriving = nullptr;
    }
    if (m_contour.approach && count == 1) {
        // A contour of its approach alone: the move is the contour. Sent to its programmed end, the
        // nose's centre would stand there and cut its radius past it; it ends where the nose
        // touches that end on the side of the contour, as the element's own offset puts it.
        calc_comp::Element& a = m_contour.elements[0];
        const double l = calc_comp::Dist(a.start, a.end);
        calc_geometry::Point end = a.end;
        if (l > 0) {
            const calc_geometry::Point d{(a.end.z - a.start.z) / l, (a.end.x - a.start.x) / l};
            const calc_geometry::Point n = a.side == kLeft ? calc_geometry::Point{-d.x, d.z} : calc_geometry::Point{d.x, -d.z};
            end = calc_comp::Along(a.end, n, a.nose);
        }
        calc_comp::ToolPath path;
        path.leftOut.assign(1, false);
        if (!a.blocks.empty() && l > 0) {
            calc_comp::Move move;
            move.block = 0;
            move.piece = calc_clearance::Segment(a.start, end);
            path.moves.push_back(move);
        }
        WriteToolPath(path);
        // A stop or G92 held behind the approach stands where the approach leaves the tool.
        PlaceHeldCalls(std::nullopt);
        SetZX(m_last.m_end, end);
        ClearContour();
        return true;
    }
    const calc_comp::ToolPath path = calc_comp::Construct(m_contour);
    // An error at an element (an arc the nose does not fit) ends the run there: the contour it
    // belongs to is refused with it, none of its moves cut.
    if (path.verdict.refused() || erred) {
        // Nothing of a contour the nose cannot follow is cut: every move it holds is dropped; the
        // other calls wait in the queue, in program order. The tool stays where the first of those
        // moves would have started.
        const std::optional<calc_geometry::Point> stands = OldestMoveStart();
        m_queue.DropMoves();
        // A refused contour sends nothing of itself: a programmed stop in it (and the spindle call
        // that follows the stop) goes with its moves; every other call is sent in program order.
        bool afterStop = false;
        m_queue.Rewrite([&](std::unique_ptr<WORK_DATA>& data, std::vector<std::unique_ptr<WORK_DATA>>& out) {
            const bool stop = data->m_kind == WORK_DATA::kMFunction &&
                              (data->m_record.m_function == 0 || data->m_record.m_function == 1);
            const bool spindle = afterStop && data->m_kind == WORK_DATA::kSpindle;
            afterStop = stop;
            if (!stop && !spindle)
                out.push_back(std::move(data));
        });
        PlaceHeldCalls(stands);
        const calc_comp::Verdict verdict = path.verdict;
        if (raise) {
            RaiseVerdict(verdict);
        }
        ClearContour();
        return false;
    }
    WriteToolPath(path);
    PlaceHeldCalls(std::nullopt);
    if (!path.moves.empty())
        SetZX(m_last.m_end, {path.moves.back().piece.end.z + m_queueShift[0], path.moves.back().piece.end.x + m_queueShift[1]});
    ClearContour();
    return true;
}

namespace {

// A queued move: a record of a straight, an arc or a thread.
bool IsMoveRecord(const WORK_DATA& data)
{
    const int f = data.m_record.m_function;
    return data.m_kind == WORK_DATA::kRecord && (f == 0 || f == 1 || f == 2 || f == 3 || f == kThread);
}

// Where a queued move leaves the tool, in the coordinates the worker has when it gets the move.
calc_geometry::Point SentEnd(const WORK_DATA& move)
{
    return {move.m_record.m_end[kZ] + move.m_shiftZ, move.m_record.m_end[kX] + move.m_shiftX};
}

}  // namespace

std::optional<calc_geometry::Point> CLatheCalc::OldestMoveStart() const
{
    for (std::size_t i = m_queue.Count(); i-- > 0;) {
        const WORK_DATA& data = m_queue.At(i);
        if (IsMoveRecord(data))
            return calc_geometry::Point{data.m_record.m_start[kZ] + data.m_shiftZ,
                                        data.m_record.m_start[kX] + data.m_shiftX};
    }
    return std::nullopt;
}

void CLatheCalc::PlaceHeldCalls(std::optional<calc_geometry::Point> at)
{
    // The calls held between the contour's moves stand where the moves sent before them leave the
    // tool: a stop there, a reference move from there, and G92 names that place by the coordinates
    // it moves the program's by. Its record was made with the programmed point, where the nose does
    // not stand (its centre is a radius off the contour, or before the contour where a refused
    // contour's moves were dropped); a worker takes the record's end as where the tool stands now.
    const auto placed = [](const WORK_DATA& call) {
        return call.m_kind == WORK_DATA::kMFunction || call.m_kind == WORK_DATA::kG98Move ||
               (call.m_kind == WORK_DATA::kRecord && call.m_record.m_function == 92 && call.m_record.m_compSide == 0);
    };
    bool any = false;
    for (std::size_t i = 0; i < m_queue.Count() && !any; ++i)
        any = placed(m_queue.At(i));
    if (!any)
        return;
    m_queue.Rewrite([&](std::unique_ptr<WORK_DATA>& data, std::vector<std::unique_ptr<WORK_DATA>>& out) {
        WORK_DATA& call = *data;
        CMD_PARAMS& record = call.m_record;
        if (IsMoveRecord(call)) {
            at = SentEnd(call);
        } else if (at && call.m_kind == WORK_DATA::kMFunction) {
            for (double* p : {record.m_start, record.m_end})
                SetZX(p, *at);
        } else if (at && call.m_kind == WORK_DATA::kRecord && record.m_function == 92 && record.m_compSide == 0) {
            calc_geometry::Point named = *at;
            if (IsGiven(record.m_end[kZ]) && IsGiven(record.m_start[kZ]))
                named.z += record.m_end[kZ] - record.m_start[kZ];
            if (IsGiven(record.m_end[kX]) && IsGiven(record.m_start[kX]))
                named.x += record.m_end[kX] - record.m_start[kX];
            SetZX(record.m_start, *at);
            SetZX(record.m_rawStart, *at);
            SetZX(record.m_end, named);
            SetZX(record.m_rawEnd, named);
            at = named;
        } else if (at && call.m_kind == WORK_DATA::kG98Move) {
            SetZX(record.m_start, *at);
            SetZX(record.m_rawStart, *at);
            if (IsGiven(record.m_end[kZ]))
                at->z = record.m_end[kZ];
            if (IsGiven(record.m_end[kX]))
                at->x = record.m_end[kX];
        }
        out.push_back(std::move(data));
    });
}

void CLatheCalc::RaiseVerdict(const calc_comp::Verdict& verdict)
{
    const auto lineOf = [&](int element) {
        if (element < 0)
            return 0;
        const std::size_t i = static_cast<std::size_t>(element);
        if (i < m_contour.elements.size())
            return m_contour.elements[i].line;
        return m_contour.hasAfter ? m_contour.after.line : 0;
    };
    const auto fileOf = [&](int element) {
        const std::size_t i = static_cast<std::size_t>(std::max(element, 0));
        return i < m_contour.elements.size() ? m_contour.elements[i].file : m_contour.after.file;
    };
    const int line = lineOf(verdict.element);
    const int file = fileOf(verdict.element);
    double nose = m_toolState.Radius();
    if (verdict.element >= 0 && static_cast<std::size_t>(verdict.element) < m_contour.elements.size())
        nose = m_contour.elements[static_cast<std::size_t>(verdict.element)].nose;
    std::string rule;
    switch (verdict.rule) {
    case calc_comp::Rule::kArcSmallerThanNose: {
        // Taken as values: clearing the contour frees its elements.
        const calc_comp::Element& e = m_contour.elements[static_cast<std::size_t>(verdict.element)];
        const double arcNose = e.nose, arcRadius = e.radius;
        ClearContour();
        const OPCODE place = SourcePlace(line, file);
        RaiseError(&place, kMsgArcSmallerThanTool, arcNose, arcRadius);
    }
    case calc_comp::Rule::kApproachTurnsBack:
        rule = host_text::Format("Nájezd na řádku %i by se vracel proti směru programu.", line);
        break;
    case calc_comp::Rule::kRunsBack:
        rule = host_text::Format("Prvek na řádku %i je pro nástroj krátký: dráha by běžela proti jeho směru.", line);
        break;
    case calc_comp::Rule::kNoPath:
        // Named by lines: an element cut only by the path joining onto it is its own.
        if (lineOf(verdict.into) == line && fileOf(verdict.into) == file)
            rule = host_text::Format("Dráha řádku %i by zasáhla do vlastního prvku.", line);
        else
            rule = host_text::Format("Dráha řádku %i by zasáhla do prvku na řádku %i.", line, lineOf(verdict.into));
        break;
    default:
        rule = host_text::Format("Nástroj nedosáhne na prvek na řádku %i: bod Z%g X%g zůstane %g mm za dosahem nástroje.",
                                 lineOf(verdict.into), verdict.at.z, verdict.at.x, verdict.gap);
        break;
    }
    ClearContour();
    const OPCODE place = SourcePlace(line, file);
    RaiseError(&place, kMsgToolDoesNotFit, nose, rule.c_str());
}

void CLatheCalc::WriteToolPath(const calc_comp::ToolPath& path)
{
    const std::vector<calc_comp::Element>& elements = m_contour.elements;
    const std::size_t count = elements.size();
    // Where each key's element and block are, and which move fills it.
    std::vector<int> elementOf(static_cast<std::size_t>(m_nextKey), -1);
    std::vector<int> blockOf(static_cast<std::size_t>(m_nextKey), -1);
    std::vector<std::vector<int>> blockMove(count);
    std::vector<std::vector<int>> extras(count);
    for (std::size_t i = 0; i < count; ++i) {
        blockMove[i].assign(elements[i].blocks.size(), -1);
        for (std::size_t k = 0; k < elements[i].blocks.size(); ++k) {
            const std::size_t key = static_cast<std::size_t>(elements[i].blocks[k].key);
            elementOf[key] = static_cast<int>(i);
            blockOf[key] = static_cast<int>(k);
        }
    }
    for (std::size_t m = 0; m < path.moves.size(); ++m) {
        const calc_comp::Move& move = path.moves[m];
        const std::size_t e = static_cast<std::size_t>(move.element);
        if (move.block >= 0 && static_cast<std::size_t>(move.block) < elements[e].blocks.size())
            blockMove[e][static_cast<std::size_t>(move.block)] = static_cast<int>(m);
        else
            extras[e].push_back(static_cast<int>(m));
    }
    // An approach without blocks (after a split) is a record of its own before the next element.
    std::vector<int> before;
    if (m_contour.approach && count > 0 && elements[0].blocks.empty())
        before = extras[0];
    // Records of an element's own that come before its blocks' moves (the straight from where a
    // tool change to a smaller nose was made) go before its first block's record, behind the calls
    // held before it.
    std::vector<std::vector<int>> leading(count);
    for (std::size_t i = 0; i < count; ++i) {
        int first = -1;
        for (int m : blockMove[i])
            if (m >= 0 && (first < 0 || m < first))
                first = m;
        if (first < 0)
            continue;
        std::vector<int>& own = extras[i];
        const auto split = std::stable_partition(own.begin(), own.end(), [&](int m) { return m < first; });
        leading[i].assign(own.begin(), split);
        own.erase(own.begin(), split);
    }

    const auto makeExtra = [&](const calc_comp::Move& move) {
        const std::size_t e = static_cast<std::size_t>(move.element);
        const ElementLetters& here = m_contourLetters[e];
        const ElementLetters& next = e + 1 < count ? m_contourLetters[e + 1] : here;
        auto data = std::make_unique<WORK_DATA>();
        data->m_kind = WORK_DATA::kRecord;
        CMD_PARAMS& corner = data->m_record;
        corner.Init();
        corner.m_argument = 18;
        corner.m_line = elements[e].line;
        corner.m_file = elements[e].file;
        corner.m_feedMode = m_feedMode;
        corner.Letter('F') = MeanLetter(here.lastF, next.firstF);
        corner.Letter('S') = MeanLetter(here.lastS, next.firstS);
        corner.m_compSide = elements[e].side;
        SetZX(corner.m_start, move.piece.start);
        SetZX(corner.m_rawStart, move.piece.start);
        SetZX(corner.m_end, move.piece.end);
        SetZX(corner.m_rawEnd, move.piece.end);
        corner.m_function = 1;
        if (move.corner) {
            const bool arcs = elements[e].arc || (e + 1 < count && elements[e + 1].arc);
            if (arcs) {
                MakeCornerArc(elements[e].nose, elements[e].side, corner);
            } else {
                // Two straights meet only where the contour turns straight back along itself: the
                // nose goes round the corner point on its radius.
                corner.m_function = elements[e].side == kLeft ? 2 : 3;
                SetZX(corner.m_aux, move.piece.centre);
                corner.m_aux[3] = elements[e].nose;
                corner.Letter('R') = static_cast<float>(elements[e].nose);
                StraightenShortArc(corner);
            }
        }
        corner.m_start[kY] = corner.m_rawStart[kY] = here.endY;
        corner.m_end[kY] = corner.m_rawEnd[kY] = next.startY;
        return data;
    };
    m_queue.Rewrite([&](std::unique_ptr<WORK_DATA>& data, std::vector<std::unique_ptr<WORK_DATA>>& out) {
        const bool keyed = data->m_kind == WORK_DATA::kRecord && data->m_key > 0 && data->m_key < m_nextKey;
        const int e = keyed ? elementOf[static_cast<std::size_t>(data->m_key)] : -1;
        if (e < 0) {
            out.push_back(std::move(data));
            return;
        }
        const std::size_t ei = static_cast<std::size_t>(e);
        const std::size_t k = static_cast<std::size_t>(blockOf[static_cast<std::size_t>(data->m_key)]);
        if (k == 0 && !before.empty() && ei == 1) {
            for (int m : before)
            {
                out.push_back(makeExtra(path.moves[static_cast<std::size_t>(m)]));
                out.back()->m_shiftZ = data->m_shiftZ;
                out.back()->m_shiftX = data->m_shiftX;
            }
            before.clear();
        }
        if (k == 0)
            for (int x : leading[ei]) {
                out.push_back(makeExtra(path.moves[static_cast<std::size_t>(x)]));
                out.back()->m_shiftZ = data->m_shiftZ;
                out.back()->m_shiftX = data->m_shiftX;
            }
        const bool last = k + 1 == elements[ei].blocks.size();
        const int m = blockMove[ei][k];
        if (m < 0) {
            // A block of an element the nose passes over: its move is left out.
            if (last)
                for (int x : extras[ei]) {
                    out.push_back(makeExtra(path.moves[static_cast<std::size_t>(x)]));
                    out.back()->m_shiftZ = data->m_shiftZ;
                    out.back()->m_shiftX = data->m_shiftX;
                }
            return;
        }
        CMD_PARAMS& record = data->m_record;
        {
            const calc_comp::Move& move = path.moves[static_cast<std::size_t>(m)];
            if (!data->m_contourApproach)
                SetZX(record.m_start, move.piece.start);
            SetZX(record.m_end, move.piece.end);
            if (IsArc(record)) {
                if (move.piece.arc) {
                    SetZX(record.m_aux, move.piece.centre);
                    record.m_aux[3] = move.piece.radius;
                    record.Letter('R') = static_cast<float>(move.piece.radius);
                    record.m_function = move.piece.sense > 0 ? 3 : 2;
                } else {
                    // Trimmed to (nearly) nothing, or a round as large as the nose, whose path keeps
                    // the nose at its centre: a straight move.
                    record.m_function = 1;
                }
            }
        }
        data->m_key = 0;
        const double shiftZ = data->m_shiftZ, shiftX = data->m_shiftX;
        out.push_back(std::move(data));
        if (last)
            for (int x : extras[ei]) {
                out.push_back(makeExtra(path.moves[static_cast<std::size_t>(x)]));
                out.back()->m_shiftZ = shiftZ;
                out.back()->m_shiftX = shiftX;
            }
    });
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
