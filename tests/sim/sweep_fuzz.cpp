// Fuzz target of the material removal as a run drives it: a rounded cutter (the examples' finishing
// insert, its nose radius from the input, 0.05 to 2.4 mm) moved through the corner of a bar of
// 6 mm along short straight moves and arcs decoded from the input, down to the axis and past it,
// each cut in steps of the input's lengths (a micrometre to half a millimetre, the last of a move
// taking what is left), corners a nanometre off now and then. Sweeps of a real tool along real
// moves are valid input: the removal must never find its stock inconsistent, and the stock must
// stay one closed chain within the bar that only loses material. An input runs a few dozen
// steps, so that a fuzzing stage of seconds tries hundreds of them.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>

#include "panel/sim/contour_index.h"
#include "panel/sim/material_removal.h"
#include "panel/sim/stock_report.h"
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

// The bar: 80 long, 6 in diameter, its end at Z 80.
constexpr double kBarEnd = 80.0, kBarRadius = 3.0;
// Steps an input may take in all: each sweeps the insert's nose as some sixty chords.
constexpr int kSteps = 24;

bool WithinTheBar(const Point2& p)
{
    constexpr double kReach = 1e-9;
    return p.x >= -kReach && p.x <= kBarEnd + kReach && p.y >= -kReach && p.y <= kBarRadius + kReach;
}

// The insert rounded to the radius, built once for each radius: the model behind it costs as much
// as a dozen steps of a sanitized build.
const Contour& RoundedInsert(double radius)
{
    static std::map<double, Contour> built;
    auto it = built.find(radius);
    if (it == built.end()) {
        CTurnCalculator model;
        ToolPath path;
        CWorkpieceShapes shapes(model, path);
        if (!simtest::FinishingInsert(model, shapes, radius))
            std::abort();
        it = built.emplace(radius, model.cutter).first;
    }
    return it->second;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    Reader in{data, size};
    static const double kRadii[] = {0.05, 0.1, 0.2, 0.4, 0.8, 1.6, 2.4};
    const double radius = kRadii[in.Next() % 7];

    static Contour cutter;
    cutter = RoundedInsert(radius);
    Point2 at(kBarEnd + 0.5, kBarRadius + 0.5);
    TranslateContour(cutter, at.x, at.y);
    Contour stock(4, 16), partedOff;
    for (const E2& e : {E2(0, kBarRadius, 0, 0), E2(0, 0, kBarEnd, 0), E2(kBarEnd, 0, kBarEnd, kBarRadius),
                        E2(kBarEnd, kBarRadius, 0, kBarRadius)})
        stock.Add(e);
    ContourIndex index;
    double area = ContourArea(stock);

    int stepsLeft = kSteps;
    const auto step = [&](const E2& s, const Point2& shift) {
        --stepsLeft;
        partedOff.Flush(Contour::FlushKeepBlock);
        const int r = s.IsArc() ? SweepToolAlongArc(s, cutter, stock, partedOff, 1, &index)
                                : SweepToolAlongLine(s, cutter, stock, partedOff, ORIGIN_PLAIN, &index);
        if (r == CUT_INCONSISTENT || (r == CUT_OK && !simtest::Chained(stock)))
            std::abort();
        for (const E2& e : stock) {
            if (!WithinTheBar(e.start))
                std::abort();  // material where the bar never was
        }
        // Joining neighbours on one line within a slope of 1e-9 moves corners by as much over
        // the bar's length.
        const double now = ContourArea(stock);
        if (now > area + 1e-6)
            std::abort();
        area = now;
        TranslateContour(cutter, shift.x, shift.y);
    };
    // A step of a micrometre to half a millimetre, spread evenly over the decades.
    const auto stepLength = [&] { return 1e-3 * std::pow(500.0, in.Next() / 255.0); };

    for (int move = 0; move < 8 && !in.Done() && stepsLeft > 0; ++move) {
        const uint8_t kind = in.Next();
        // The move: up to 2 mm each way on a grid of 0.01 mm, with a nanometre's offset now and
        // then (as the calculator's offsets put corners), about the bar's corner and the axis.
        const auto coordinate = [&](double from, double lo, double hi) {
            const int high = in.Next();
            const int low = in.Next();
            const double v = std::clamp(from - 2.0 + 4.0 * ((high << 8) | low) / 65535.0, lo, hi);
            return std::round(v * 100.0) / 100.0 + ((kind & 0x80) ? 1e-9 * (in.Next() % 3 - 1.0) : 0.0);
        };
        const Point2 to(coordinate(at.x, kBarEnd - 6.0, kBarEnd + 3.0), coordinate(at.y, -1.0, kBarRadius + 2.0));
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
