// The compensated tool path against the contour it follows: along a finished path the nose never
// comes nearer to a programmed element than its radius, or the run ends with the interference
// error before any of the element that would reaches the worker; blocks on one line or one circle
// are compensated as one element. Distances are worked out here from the program's own geometry.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "calc/calc_messages.h"
#include "include/xexec.h"
#include "tests/calc/calc_rig.h"

namespace {

constexpr double kTwoPi = 2 * std::numbers::pi;

struct Pt {
    double z = 0;
    double x = 0;
};

double Dist(Pt a, Pt b)
{
    return std::hypot(a.z - b.z, a.x - b.x);
}

double Angle(Pt centre, Pt p)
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
double SweepBetween(Pt centre, Pt start, Pt end, int sense)
{
    if (start.z == end.z && start.x == end.x)
        return kTwoPi;
    double sweep = std::fmod(sense * (Angle(centre, end) - Angle(centre, start)), kTwoPi);
    return sweep <= 0 ? sweep + kTwoPi : sweep;
}

Piece Straight(Pt start, Pt end)
{
    Piece piece;
    piece.start = start;
    piece.end = end;
    return piece;
}

Piece Arc(Pt centre, Pt start, Pt end, int sense)
{
    return {true, start, end, centre, Dist(start, centre), sense, SweepBetween(centre, start, end, sense)};
}

// Least distance between a tool-path piece and a contour element: sampled, then each local least
// refined by golden sections.
double LeastDistance(const Piece& path, const Piece& element)
{
    constexpr int kSamples = 200;
    const auto f = [&](double t) { return element.DistanceFrom(path.At(t)); };
    double best = std::min(f(0), f(1));
    for (int i = 1; i < kSamples; ++i) {
        const double t = double(i) / kSamples;
        const double step = 1.0 / kSamples;
        if (f(t) > f(t - step) || f(t) > f(t + step))
            continue;
        double lo = t - step, hi = t + step;
        for (int k = 0; k < 80; ++k) {
            const double m1 = hi - (hi - lo) * 0.618033988749895, m2 = lo + (hi - lo) * 0.618033988749895;
            if (f(m1) < f(m2))
                hi = m2;
            else
                lo = m1;
        }
        best = std::min(best, f((lo + hi) / 2));
    }
    return best;
}

// Letters are read as floats: the geometry is that of the float values.
double AsRead(double v)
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
std::vector<Element> Elements(const ContourCase& c)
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

// The moves of compensated contours the worker received, in order, each from where the last ended.
std::vector<Sent> ContourMoves(const CRecordingWorker& worker)
{
    std::vector<Sent> moves;
    std::size_t next = 0;
    Pt at;
    bool known = false;
    for (const std::string& line : worker.Lines()) {
        const std::string op = line.substr(0, line.find(' '));
        if (op != "GFunction" && op != "MFunction" && op != "LinearMove" && op != "ThreadMove" &&
            op != "CircularMove" && op != "G98Move" && op != "SetPosition")
            continue;
        const CMD_PARAMS& c = worker.Commands().at(next++);
        if (op != "LinearMove" && op != "ThreadMove" && op != "CircularMove")
            continue;
        const Pt end{c.m_end[CMD_PARAMS::Z], c.m_end[CMD_PARAMS::X]};
        const Pt from = known ? at : Pt{c.m_start[CMD_PARAMS::Z], c.m_start[CMD_PARAMS::X]};
        if (c.m_compSide != 0) {
            Piece piece = Straight(from, end);
            if (op == "CircularMove")
                piece = Arc({c.m_aux[CMD_PARAMS::Z], c.m_aux[CMD_PARAMS::X]}, from, end, c.m_function == 3 ? 1 : -1);
            moves.push_back({c.m_line, c.m_function, piece});
        }
        at = end;
        known = true;
    }
    return moves;
}

struct Outcome {
    int error = 0;  // message id, 0 for a finished run
    int errorLine = 0;
    std::vector<Sent> moves;
};

Outcome RunContour(const ContourCase& c, double radius)
{
    CalcRig rig;
    rig.worker.SetCurrentTool(1, radius);
    rig.Start(false, c.from.x + 10, c.from.z + 10);
    Outcome outcome;
    try {
        rig.G(1, 0, {{'X', float(c.from.x)}, {'Z', float(c.from.z)}});
        rig.G(2, c.side);
        rig.G(3, 1, {{'X', float(c.start.x)}, {'Z', float(c.start.z)}, {'F', 0.2f}});
        int line = kFirstBlockLine;
        for (const Block& b : c.blocks) {
            if (b.g == 1)
                rig.G(line++, 1, {{'X', float(b.x)}, {'Z', float(b.z)}});
            else
                rig.G(line++, b.g, {{'X', float(b.x)}, {'Z', float(b.z)}, {'I', float(b.i)}, {'K', float(b.k)}});
        }
        rig.G(line++, 40);
        rig.End(line);
    } catch (const xexec& error) {
        outcome.error = error.m_code;
        outcome.errorLine = error.m_line;
    }
    outcome.moves = ContourMoves(rig.worker);
    return outcome;
}

// A diameter of 30 from Z0 to Z-12 in n blocks, the last of them `last` long, then a shoulder.
std::vector<Block> DiameterThenShoulder(int n, double last)
{
    std::vector<Block> blocks;
    for (int i = 1; i < n; ++i)
        blocks.push_back({1, 15, -(12 - last) * i / (n - 1)});
    blocks.push_back({1, 15, -12});
    for (const Block& b : std::vector<Block>{{1, 18, -12}, {1, 18, -20}, {1, 22.5, -20}})
        blocks.push_back(b);
    return blocks;
}

// The contours: G42 outside turning from X15 Z0 (radius programming), G41 facing and boring. Each
// ends with a face high enough for every nose of the test.
std::vector<ContourCase> Contours()
{
    const double pi = std::numbers::pi;
    std::vector<ContourCase> cases;
    const Pt from{3, 18}, start{0, 15};
    for (int n = 1; n <= 5; ++n)
        for (double last : {0.05, 0.1, 1.0})
            cases.push_back({"diameter in blocks, shoulder", 42, from, start, DiameterThenShoulder(n, last), 2.4});
    // Into a groove 4 wide and 2 deep; the bottom with a short first block, or in two halves.
    for (const auto& bottom : std::vector<std::vector<double>>{{-14}, {-10.1, -14}, {-12, -14}}) {
        std::vector<Block> blocks{{1, 15, -6}, {1, 15, -9.9}, {1, 15, -10}, {1, 13, -10}};
        for (double z : bottom)
            blocks.push_back({1, 13, z});
        for (const Block& b : std::vector<Block>{{1, 15, -14}, {1, 15, -20}, {1, 20, -20}})
            blocks.push_back(b);
        cases.push_back({"groove", 42, from, start, blocks, 2.0});
    }
    cases.push_back({"chamfers",
                     42,
                     from,
                     {0, 13},
                     {{1, 15, -2}, {1, 15, -10}, {1, 17, -12}, {1, 17, -20}, {1, 16, -21}, {1, 16, -25}, {1, 20, -25}},
                     2.4});
    cases.push_back({"small chamfer in a corner",
                     42,
                     from,
                     start,
                     {{1, 15, -10}, {1, 15.25, -10.25}, {1, 15.25, -20}, {1, 20, -20}},
                     2.4});
    // A notch whose flanks meet at 14 degrees: a nose fits its chamfer up to a radius of 0.25.
    cases.push_back({"steep chamfer into a face",
                     42,
                     from,
                     start,
                     {{1, 15, -10}, {1, 13, -10.5}, {1, 15, -10.5}, {1, 15, -20}, {1, 20, -20}},
                     0.2});
    cases.push_back({"steps lower than the nose",
                     42,
                     from,
                     start,
                     {{1, 15, -8}, {1, 15.5, -8}, {1, 15.5, -14}, {1, 15.25, -14}, {1, 15.25, -20}, {1, 20, -20}},
                     2.4});
    // A convex round of 0.25, 1 or 2 on a shoulder 3 high: the face below it is 3 - R long.
    for (double round : {0.25, 1.0, 2.0})
        cases.push_back(
            {"round on a shoulder",
             42,
             from,
             start,
             {{1, 15, -10}, {1, 18 - round, -10}, {3, 18, -10 - round, 0, -round}, {1, 18, -20}, {1, 25, -20}},
             3 - round});
    // The same on a step 0.5 high, the diameter before it in three blocks.
    cases.push_back({"round on a low step",
                     42,
                     from,
                     start,
                     {{1, 15, -6},
                      {1, 15, -9.5},
                      {1, 15, -10},
                      {1, 15.5, -10},
                      {3, 15.75, -10.25, 0, -0.25},
                      {1, 15.75, -20},
                      {1, 20, -20}},
                     0.5});
    // A fillet in the corner of a shoulder: its tool path needs a radius above the nose's.
    for (double fillet : {0.5, 2.0})
        cases.push_back(
            {"fillet",
             42,
             from,
             start,
             {{1, 15, -10 + fillet}, {2, 15 + fillet, -10, fillet, 0}, {1, 18, -10}, {1, 18, -20}, {1, 25, -20}},
             fillet - 0.05});
    // A round of 2 about Z-12 X16 in two blocks, split at 80 degrees, before a face that trims its
    // tool path back past the split for every nose above 0.2.
    const double split = 80 * pi / 180;
    cases.push_back({"round in two blocks",
                     42,
                     {3, 17},
                     {0, 14},
                     {{1, 14, -10},
                      {1, 16, -10},
                      {3, 16 + 2 * std::sin(split), -12 + 2 * std::cos(split), 0, -2},
                      {3, 18, -12, -2 * std::sin(split), -2 * std::cos(split)},
                      {1, 20, -12},
                      {1, 20, -20},
                      {1, 25, -20}},
                     2.0});
    // Facing down the end of a tube and boring it: the tool left of the contour.
    cases.push_back(
        {"face down, bore",
         41,
         {3, 25},
         {0, 22},
         {{1, 16, 0}, {1, 10, 0}, {1, 10, -10}, {1, 8, -10}, {1, 8, -15}, {1, 8, -19.9}, {1, 8, -20}, {1, 5, -20}},
         2.4});
    // A recess 1.5 wide in a bore.
    cases.push_back({"bore with a recess",
                     41,
                     {3, 5},
                     {0, 10},
                     {{1, 10, -10}, {1, 11, -10}, {1, 11, -11.5}, {1, 10, -11.5}, {1, 10, -20}, {1, 5, -20}},
                     0.75});
    // Facing up from the axis in two blocks, then along +Z round a boss.
    cases.push_back({"face up into a boss",
                     42,
                     {3, -3},
                     {0, 0},
                     {{1, 9.9, 0}, {1, 10, 0}, {1, 10, 2}, {1, 14, 2}, {1, 14, -5}, {1, 18, -5}},
                     2.4});
    return cases;
}

constexpr double kRadii[] = {0.1, 0.2, 0.4, 0.8, 1.2, 1.6, 2.0, 2.4};

// Each contour with each nose either ends with the interference error (4510 for a fillet smaller
// than the nose) or runs to its end, and contours that fit the nose finish. Whatever reached the
// worker keeps the nose its radius (less 1e-6 mm) from every programmed element; before a refusal,
// from every element up to the refused one (the control reads one element ahead of what it sends),
// and nothing of the refused block or after it was sent.
TEST(CompensationClearance, EveryContourFinishesClearOfItsElementsOrIsRefused)
{
    for (const ContourCase& c : Contours()) {
        const std::vector<Element> elements = Elements(c);
        for (const double radius : kRadii) {
            const std::string where = std::string(c.name) + " (" + std::to_string(c.blocks.size()) + " blocks), nose " +
                                      std::to_string(radius);
            const Outcome outcome = RunContour(c, radius);
            int lastLine = 1 << 30;
            if (outcome.error != 0) {
                EXPECT_TRUE(outcome.error == kMsgToolDoesNotFit || outcome.error == kMsgArcSmallerThanTool)
                    << where << ": " << outcome.error;
                EXPECT_GT(radius, c.fitsUpTo) << where << ": refused at line " << outcome.errorLine;
                for (const Sent& move : outcome.moves)
                    EXPECT_LT(move.line, outcome.errorLine) << where;
                lastLine = outcome.errorLine;
            }
            // The first move is the approach, from wherever the tool stood.
            for (std::size_t m = 1; m < outcome.moves.size(); ++m) {
                for (const Element& e : elements) {
                    if (e.line > lastLine)
                        continue;
                    EXPECT_GE(LeastDistance(outcome.moves[m].piece, e.piece), radius - 1e-6)
                        << where << ": move " << m << " (line " << outcome.moves[m].line << ") to the element of line "
                        << e.line;
                }
            }
            if (HasFailure())
                return;
        }
    }
}

}  // namespace
