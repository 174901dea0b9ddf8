// Fuzz target of the material removal as a run drives it: a rounded cutter (the examples' finishing
// insert, its nose radius from the input) moved through a bar along straight moves and arcs decoded
// from the input, each cut in steps of the input's lengths, none shorter than a micrometre but the
// last of a move (a move cut short where the input's steps run out). Sweeps of a real tool along real moves are valid input: the removal must never
// find its stock inconsistent, and the stock must stay one closed chain.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <algorithm>

#include "panel/sim/contour_index.h"
#include "panel/sim/material_removal.h"
#include "panel/sim/workpiece.h"
#include "tests/sim/contour_checks.h"

namespace {

using namespace sim;

struct Reader {
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    // The next byte, or 0 past the end (a short input still runs its moves to their ends).
    uint8_t Next() { return at < size ? data[at++] : 0; }
    bool Done() const { return at >= size; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    Reader in{data, size};
    static const double kRadii[] = {0.2, 0.4, 0.8, 1.2, 1.6};
    const double radius = kRadii[in.Next() % 5];

    CTurnCalculator model;
    ToolPath path;
    CWorkpieceShapes shapes(model, path);
    if (!simtest::FinishingInsert(model, shapes, radius))
        std::abort();
    Point2 at(82.0, 21.0);
    TranslateContour(model.cutter, at.x, at.y);
    Contour stock(4, 16), partedOff;
    for (const E2& e : {E2(0, 20, 0, 0), E2(0, 0, 80, 0), E2(80, 0, 80, 20), E2(80, 20, 0, 20)})
        stock.Add(e);
    ContourIndex index;

    // The steps an input may take: enough for a few moves, few enough for an input a second.
    int stepsLeft = 300;
    const auto step = [&](const E2& s, const Point2& shift) {
        --stepsLeft;
        partedOff.Flush(Contour::FlushKeepBlock);
        const int r = s.IsArc() ? SweepToolAlongArc(s, model.cutter, stock, partedOff, 1, &index)
                                : SweepToolAlongLine(s, model.cutter, stock, partedOff, ORIGIN_PLAIN, &index);
        if (r == CUT_INCONSISTENT || (r == CUT_OK && !simtest::Chained(stock)))
            std::abort();
        TranslateContour(model.cutter, shift.x, shift.y);
    };
    // A step of 1 micrometre to 0.05 mm.
    const auto stepLength = [&] { return 0.001 + 0.049 * in.Next() / 255.0; };

    for (int move = 0; move < 12 && !in.Done() && stepsLeft > 0; ++move) {
        const uint8_t kind = in.Next();
        // The target: about the bar's end and above it, on a grid of 0.01 mm with a nanometre's
        // offset now and then (as the calculator's offsets put corners).
        const auto coordinate = [&](double lo, double hi) {
            const int high = in.Next();
            const int low = in.Next();
            const double v = lo + (hi - lo) * ((high << 8) | low) / 65535.0;
            return std::round(v * 100.0) / 100.0 + ((kind & 0x80) ? 1e-9 * (in.Next() % 3 - 1.0) : 0.0);
        };
        const Point2 to(coordinate(68.0, 84.0), coordinate(8.0, 23.0));
        if (kind % 3 != 0 || to == at) {
            const double length = std::hypot(to.x - at.x, to.y - at.y);
            for (double done = 0.0; done < length && stepsLeft > 0;) {
                const double t0 = done / length;
                done = std::min(length, done + stepLength());
                const Point2 d = (to - at) * (done / length - t0);
                step(LineStep(d.x, d.y), d);
            }
        } else {
            // An arc to the target about a centre beside the chord's middle.
            const int arcKind = (kind & 0x40) ? E2_CW : E2_CCW;
            const Point2 middle = (at + to) * 0.5;
            const Point2 chord = to - at;
            const double bulge = 0.1 + 2.0 * in.Next() / 255.0;
            const Point2 centre = middle + Point2(-chord.y, chord.x) * (bulge * ((kind & 0x20) ? 1.0 : -1.0));
            const double r = std::hypot(at.x - centre.x, at.y - centre.y);
            const double a0 = std::atan2(at.y - centre.y, at.x - centre.x);
            double a1 = std::atan2(to.y - centre.y, to.x - centre.x);
            const double sense = arcKind == E2_CCW ? 1.0 : -1.0;
            while (sense * (a1 - a0) < 0)
                a1 += sense * 2 * M_PI;
            const double sweep = std::fabs(a1 - a0) * r;
            Point2 from = at;
            for (double done = 0.0; done < sweep && stepsLeft > 0;) {
                done = std::min(sweep, done + stepLength());
                const double a = a0 + sense * done / r;
                const Point2 next =
                    done >= sweep ? to : Point2(centre.x + r * std::cos(a), centre.y + r * std::sin(a));
                E2 arc = E2::Arc(arcKind, from, next, centre, r);
                arc.index = -1;
                step(arc, next - from);
                from = next;
            }
        }
        at = to;
    }
    return 0;
}
