// Compensated contours run through the lathe calculator with a recording worker, and their
// programmed elements and sent moves as plane pieces, for tests that judge the tool path by geometry
// worked out without the calculator.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include "include/xexec.h"
#include "tests/calc/calc_rig.h"
#include "tests/calc/least_along.h"

namespace contour_run {

constexpr double kTwoPi = 2 * std::numbers::pi;

// How far a point of the contour may stay from every place the nose reaches, and how far the nose
// may come into the part along a sent move: the compensation's allowance, 2 micrometres.
constexpr double kAllowance = 0.002;

struct Pt {
    double z = 0;
    double x = 0;
};

inline double Dist(Pt a, Pt b)
{
    return std::hypot(a.z - b.z, a.x - b.x);
}

inline double Angle(Pt centre, Pt p)
{
    const double a = std::atan2(p.x - centre.x, p.z - centre.z);
    return a < 0 ? a + kTwoPi : a;
}

// A straight piece, or an arc about its centre from start through sweep radians (towards growing
// angles for sense +1, G03; the other way for G02) to end.
struct Piece {
    bool arc = false;
    Pt start, end, centre;
    double radius = 0;
    int sense = 1;
    double sweep = 0;

    Pt At(double t) const
    {
        if (!arc)
            return {start.z + t * (end.z - start.z), start.x + t * (end.x - start.x)};
        const double a = Angle(centre, start) + sense * t * sweep;
        return {centre.z + radius * std::cos(a), centre.x + radius * std::sin(a)};
    }

    double DistanceFrom(Pt p) const
    {
        if (!arc) {
            const double dz = end.z - start.z, dx = end.x - start.x;
            const double l2 = dz * dz + dx * dx;
            const double t = l2 > 0 ? std::clamp(((p.z - start.z) * dz + (p.x - start.x) * dx) / l2, 0.0, 1.0) : 0.0;
            return Dist(p, At(t));
        }
        double along = std::fmod(sense * (Angle(centre, p) - Angle(centre, start)), kTwoPi);
        if (along < 0)
            along += kTwoPi;
        if (along <= sweep)
            return std::fabs(Dist(p, centre) - radius);
        return std::min(Dist(p, start), Dist(p, end));
    }
};

// The sweep an interpolator runs from start to end in the sense: a whole turn when they are one.
inline double SweepBetween(Pt centre, Pt start, Pt end, int sense)
{
    if (start.z == end.z && start.x == end.x)
        return kTwoPi;
    double sweep = std::fmod(sense * (Angle(centre, end) - Angle(centre, start)), kTwoPi);
    return sweep <= 0 ? sweep + kTwoPi : sweep;
}

inline Piece Straight(Pt start, Pt end)
{
    Piece piece;
    piece.start = start;
    piece.end = end;
    return piece;
}

inline Piece Arc(Pt centre, Pt start, Pt end, int sense)
{
    return {true, start, end, centre, Dist(start, centre), sense, SweepBetween(centre, start, end, sense)};
}

// Least distance between a tool-path piece and a contour element: between two straights the
// least of their ends' distances from the other, or none where they cross; else sought along the
// path.
inline double LeastDistance(const Piece& path, const Piece& element)
{
    if (!path.arc && !element.arc) {
        const auto side = [](Pt a, Pt b, Pt p) { return (b.z - a.z) * (p.x - a.x) - (b.x - a.x) * (p.z - a.z); };
        const double s1 = side(path.start, path.end, element.start), s2 = side(path.start, path.end, element.end);
        const double s3 = side(element.start, element.end, path.start), s4 = side(element.start, element.end, path.end);
        if (((s1 < 0 && s2 > 0) || (s1 > 0 && s2 < 0)) && ((s3 < 0 && s4 > 0) || (s3 > 0 && s4 < 0)))
            return 0;
        return std::min({element.DistanceFrom(path.start), element.DistanceFrom(path.end), path.DistanceFrom(element.start),
                         path.DistanceFrom(element.end)});
    }
    return LeastAlong([&](double t) { return element.DistanceFrom(path.At(t)); });
}

// Letters are read as floats: the geometry is that of the float values.
inline double AsRead(double v)
{
    return static_cast<float>(v);
}

// One block of a contour in radius programming: G01 to (x, z), or G02/G03 to (x, z) about the
// centre (start + (i, k)).
struct Block {
    int g;
    double x, z;
    double i = 0, k = 0;
};

struct ContourCase {
    const char* name;
    int side;
    Pt from;   // where the approach starts
    Pt start;  // the approach's end, the contour's first point
    std::vector<Block> blocks;
    // Every nose up to this radius must finish the contour.
    double fitsUpTo = 0;
};

constexpr int kFirstBlockLine = 4;

// A programmed element of a contour and the line of its block.
struct Element {
    int line;
    Piece piece;
};

// The programmed elements of a contour, from its blocks as read; a block to where the contour
// already is adds none.
inline std::vector<Element> Elements(const ContourCase& c)
{
    std::vector<Element> elements;
    Pt at{AsRead(c.start.z), AsRead(c.start.x)};
    int line = kFirstBlockLine;
    for (const Block& b : c.blocks) {
        const Pt to{AsRead(b.z), AsRead(b.x)};
        if (b.g == 1 && Dist(at, to) > 0)
            elements.push_back({line, Straight(at, to)});
        else if (b.g != 1)
            elements.push_back({line, Arc({at.z + AsRead(b.k), at.x + AsRead(b.i)}, at, to, b.g == 3 ? 1 : -1)});
        at = to;
        ++line;
    }
    return elements;
}

// A sent move of the contour: its line, and the piece the tool runs along it.
struct Sent {
    int line;
    int function;
    Piece piece;
};

// The moves of compensated contours the worker received, in order, each from where the last ended;
// with firstFrame, past a G92 (whose record runs from the old point to the new one) taken back into
// the coordinates the run began in.
inline std::vector<Sent> ContourMoves(const CRecordingWorker& worker, bool firstFrame = false)
{
    std::vector<Sent> moves;
    std::size_t next = 0;
    Pt at;
    bool known = false;
    Pt shift;
    for (const std::string& line : worker.Lines()) {
        const std::string op = line.substr(0, line.find(' '));
        if (op != "GFunction" && op != "MFunction" && op != "LinearMove" && op != "ThreadMove" &&
            op != "CircularMove" && op != "G98Move" && op != "SetPosition")
            continue;
        const CMD_PARAMS& c = worker.Commands().at(next++);
        if (firstFrame && op == "GFunction" && c.m_function == 92) {
            shift.z += c.m_end[CMD_PARAMS::Z] - c.m_start[CMD_PARAMS::Z];
            shift.x += c.m_end[CMD_PARAMS::X] - c.m_start[CMD_PARAMS::X];
        }
        if (op != "LinearMove" && op != "ThreadMove" && op != "CircularMove")
            continue;
        const Pt end{c.m_end[CMD_PARAMS::Z] - shift.z, c.m_end[CMD_PARAMS::X] - shift.x};
        const Pt from = known ? at : Pt{c.m_start[CMD_PARAMS::Z] - shift.z, c.m_start[CMD_PARAMS::X] - shift.x};
        if (c.m_compSide != 0) {
            Piece piece = Straight(from, end);
            if (op == "CircularMove")
                piece = Arc({c.m_aux[CMD_PARAMS::Z] - shift.z, c.m_aux[CMD_PARAMS::X] - shift.x}, from, end,
                            c.m_function == 3 ? 1 : -1);
            moves.push_back({c.m_line, c.m_function, piece});
        }
        at = end;
        known = true;
    }
    return moves;
}

// A call the worker received: its name ("LinearMove", "MFunction", "Spindle" ...), the G or M
// number of an MFunction (else -1), and where a machine command leaves the tool.
struct Call {
    std::string op;
    int function = -1;
    Pt at;
};

// Every call the worker received, in order.
inline std::vector<Call> Calls(const CRecordingWorker& worker)
{
    std::vector<Call> calls;
    std::size_t next = 0;
    for (const std::string& line : worker.Lines()) {
        Call call{line.substr(0, line.find(' ')), -1, {}};
        if (call.op == "GFunction" || call.op == "MFunction" || call.op == "LinearMove" || call.op == "ThreadMove" ||
            call.op == "CircularMove" || call.op == "G98Move" || call.op == "SetPosition") {
            const CMD_PARAMS& c = worker.Commands().at(next++);
            call.at = {c.m_end[CMD_PARAMS::Z], c.m_end[CMD_PARAMS::X]};
            if (call.op == "MFunction")
                call.function = std::stoi(line.substr(line.find(' ') + 1));
        }
        calls.push_back(call);
    }
    return calls;
}

struct Outcome {
    int error = 0;  // message id, 0 for a finished run
    int errorLine = 0;
    std::string text;  // the error as the user sees it
    std::vector<Sent> moves;
    std::vector<Call> calls;
};

// Sends blocks of its own after the contour block of line `line` (from line + 1 on) and returns
// how many lines it took.
using AfterBlock = std::function<int(CalcRig& rig, int line)>;

// A run in radius programming with a tool of that radius: a rapid to the contour's `from` (line 1),
// its G41/G42 (line 2) and the approach to its start (line 3).
inline void Approach(CalcRig& rig, const ContourCase& c, double radius)
{
    rig.worker.SetCurrentTool(1, radius);
    rig.Start(false, c.from.x + 10, c.from.z + 10);
    rig.G(1, 0, {{'X', float(c.from.x)}, {'Z', float(c.from.z)}});
    rig.G(2, c.side);
    rig.G(3, 1, {{'X', float(c.start.x)}, {'Z', float(c.start.z)}, {'F', 0.2f}});
}

inline Outcome RunContour(const ContourCase& c, double radius, const AfterBlock& afterBlock = {})
{
    CalcRig rig;
    Outcome outcome;
    try {
        Approach(rig, c, radius);
        int line = kFirstBlockLine;
        for (const Block& b : c.blocks) {
            const int at = line++;
            if (b.g == 1)
                rig.G(at, 1, {{'X', float(b.x)}, {'Z', float(b.z)}});
            else
                rig.G(at, b.g, {{'X', float(b.x)}, {'Z', float(b.z)}, {'I', float(b.i)}, {'K', float(b.k)}});
            if (afterBlock)
                line += afterBlock(rig, at);
        }
        rig.G(line++, 40);
        rig.End(line);
    } catch (const xexec& error) {
        outcome.error = error.m_code;
        outcome.errorLine = error.m_line;
        outcome.text = error.m_text;
    }
    outcome.moves = ContourMoves(rig.worker);
    outcome.calls = Calls(rig.worker);
    return outcome;
}

// The nose clears every programmed element of the contour along every sent move but the approach
// (by its radius less the allowance).
inline void ExpectClear(const Outcome& outcome, const std::vector<Element>& elements, double radius,
                        const std::string& where)
{
    for (std::size_t m = 1; m < outcome.moves.size(); ++m)
        for (const Element& e : elements)
            EXPECT_GE(LeastDistance(outcome.moves[m].piece, e.piece), radius - kAllowance)
                << where << ": move " << m << " (line " << outcome.moves[m].line << ") into the element of line "
                << e.line;
}

}  // namespace contour_run
