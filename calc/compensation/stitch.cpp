// Stage 5 of the construction: the kept path as moves under the elements' blocks. An element's
// stretch of path is shared among its blocks by their programmed ends: each block ends at its own
// offset end, the last at the element's joint; a block the joints trim away keeps no length and
// stays where the trim leaves the tool. Corner arcs and links follow the element before them.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "calc/compensation/stages.h"
#include "calc/compensation/tolerances.h"

namespace calc_comp {

namespace {

// The positions of the blocks' programmed ends along the element's carrier.
std::vector<double> BlockEnds(const Element& e, const Carrier& c)
{
    std::vector<double> ends;
    ends.reserve(e.blocks.size());
    double along = 0;
    for (std::size_t k = 0; k < e.blocks.size(); ++k) {
        const Block& b = e.blocks[k];
        if (k + 1 == e.blocks.size()) {
            ends.push_back(c.length);
        } else if (e.arc) {
            double sweep = std::fmod(e.sense * (calc_clearance::AngleAbout(e.centre, b.end) -
                                                calc_clearance::AngleAbout(e.centre, b.start)),
                                     2 * std::numbers::pi);
            if (sweep < 0)
                sweep += 2 * std::numbers::pi;
            along += sweep;
            ends.push_back(along);
        } else {
            ends.push_back((b.end.z - e.start.z) * c.direction.z + (b.end.x - e.start.x) * c.direction.x);
        }
    }
    return ends;
}

// The element's stretch of kept path: where it starts and ends, by position and point.
struct Run {
    int element = -1;
    double from = 0, to = 0;
    Point start, end;
};

void EmitRun(const Contour& contour, const Carrier& c, const Run& run, double allowance, bool firstRun,
             std::vector<Move>& moves)
{
    const Element& e = contour.elements[static_cast<std::size_t>(run.element)];
    if (!firstRun || (contour.approach && run.element == 0)) {
        Move move;
        move.element = run.element;
        move.block = firstRun ? 0 : -1;
        move.piece = calc_clearance::Segment(run.start, run.end);
        moves.push_back(move);
        return;
    }
    const std::vector<double> ends = BlockEnds(e, c);
    const bool backwards = run.to < run.from;
    Point at = run.start;
    double pos = run.from;
    for (std::size_t k = 0; k < ends.size(); ++k) {
        Move move;
        move.element = run.element;
        move.block = static_cast<int>(k);
        double target = k + 1 == ends.size() ? run.to : std::clamp(ends[k], std::min(run.from, run.to),
                                                                  std::max(run.from, run.to));
        // A path that runs back along its element is the first block's move; the others stay at its end.
        if (backwards)
            target = run.to;
        const Point to = (k + 1 == ends.size() || target == run.to) ? run.end : (target == run.from ? run.start : c.At(target));
        const bool trimmed = target != ends[k] || (k > 0 && pos != ends[k - 1]);
        const Piece span = c.Span(pos, target, at, to);
        if (span.arc && ((trimmed && span.sweep * span.radius <= kShortArcLength) || c.radius <= allowance))
            move.piece = calc_clearance::Segment(at, to);
        else
            move.piece = span;
        moves.push_back(move);
        at = to;
        pos = target;
    }
}

}  // namespace

ToolPath Stitch(const Contour& contour, const std::vector<Carrier>& carriers, const std::vector<PathPiece>& kept)
{
    ToolPath out;
    const std::size_t n = contour.elements.size();
    out.leftOut.assign(n, true);
    const double allowance = ContourAllowance(contour);
    std::vector<bool> emitted(n, false);
    Run run;
    const auto flush = [&]() {
        if (run.element < 0)
            return;
        const std::size_t e = static_cast<std::size_t>(run.element);
        EmitRun(contour, carriers[e], run, allowance, !emitted[e], out.moves);
        emitted[e] = true;
        out.leftOut[e] = false;
        run = Run{};
    };
    for (const PathPiece& piece : kept) {
        if (piece.role == Role::kCorner || piece.role == Role::kLink) {
            flush();
            Move move;
            move.element = piece.element;
            move.piece = piece.piece;
            move.corner = piece.role == Role::kCorner;
            out.moves.push_back(move);
            continue;
        }
        const Carrier& c = carriers[static_cast<std::size_t>(piece.element)];
        const bool approach = piece.role == Role::kApproach;
        const double from = approach ? 0 : c.Position(piece.piece.start);
        const double to = approach ? 1 : c.Position(piece.piece.end);
        if (run.element == piece.element && Dist(run.end, piece.piece.start) <= kMeetTolerance) {
            run.to = to;
            run.end = piece.piece.end;
            continue;
        }
        flush();
        run.element = piece.element;
        run.from = from;
        run.to = to;
        run.start = piece.piece.start;
        run.end = piece.piece.end;
    }
    flush();
    return out;
}

}  // namespace calc_comp
