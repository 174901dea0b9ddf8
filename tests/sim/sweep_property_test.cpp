// Seeded runs of a rounded cutter through a bar, step by step as the simulation thread takes them: a
// pass along Z and a tangent arc up a shoulder or a chamfer, or the bar's end faced, each cut in
// steps of random lengths (the last of a move often only nanometres long, along one axis), with
// every usual nose radius, the path's corners a nanometre off where they should meet. The material
// removal must never find its own stock inconsistent, the stock stays one closed chain that only
// loses material, and how the moves were stepped changes the part by no more than the chords of
// the arcs do.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <random>
#include <vector>

#include "panel/sim/contour_index.h"
#include "panel/sim/material_removal.h"
#include "panel/sim/stock_report.h"
#include "panel/sim/workpiece.h"
#include "tests/sim/contour_checks.h"
#include "tests/support/full_sweep.h"

namespace {

using namespace sim;

// One move of the tool's point: a line, or an arc about a centre (kind E2_CW or E2_CCW).
struct Move {
    int kind;
    Point2 to;
    Point2 centre;
};

struct Outcome {
    int result = CUT_OK;
    int steps = 0;
    double area = 0.0;
    std::string why;  // a broken stock, when the result did not say so
};

// Joining neighbours that lie on one line within the element tolerance (a slope within 1e-9) may
// move a corner by as much over the element's length: over the bar's length, a few millionths of a
// square millimetre.
constexpr double kGrowth = 1e-5;

// Within the bar of diameter 40 and length 80 (Bar), where a stock's points stay.
bool InTheBar(const Point2& p)
{
    constexpr double kReach = 1e-9;
    return p.x >= -kReach && p.x <= 80.0 + kReach && p.y >= -kReach && p.y <= 20.0 + kReach;
}

// A bar of diameter 40 and length 80, as a new stock begins.
Contour Bar()
{
    Contour bar(4, 16);
    for (const E2& e : {E2(0, 20, 0, 0), E2(0, 0, 80, 0), E2(80, 0, 80, 20), E2(80, 20, 0, 20)})
        bar.Add(e);
    return bar;
}

// Runs the tool's point from `from` along the moves, each cut in steps whose lengths `nextStep`
// gives (the last step of a move takes what is left).
template <class NextStep>
Outcome Cut(double radius, Point2 from, const std::vector<Move>& moves, NextStep nextStep)
{
    CTurnCalculator model;
    ToolPath path;
    CWorkpieceShapes shapes(model, path);
    EXPECT_TRUE(simtest::FinishingInsert(model, shapes, radius));
    TranslateContour(model.cutter, from.x, from.y);
    Contour stock = Bar(), partedOff;
    ContourIndex index;
    Outcome run;
    double area = ContourArea(stock);
    const auto step = [&](const E2& s, const Point2& shift) {
        partedOff.Flush(Contour::FlushKeepBlock);
        run.result = s.IsArc() ? SweepToolAlongArc(s, model.cutter, stock, partedOff, 1, &index)
                               : SweepToolAlongLine(s, model.cutter, stock, partedOff, ORIGIN_PLAIN, &index);
        TranslateContour(model.cutter, shift.x, shift.y);
        ++run.steps;
        const double now = ContourArea(stock);
        if (run.result != CUT_OK)
            return false;
        if (stock.GetItemsInContainer() < 3 || !simtest::Chained(stock))
            run.why = "the stock is no closed chain";
        else if (now > area + kGrowth)
            run.why = "the stock grew by " + std::to_string(now - area);
        for (const E2& e : stock) {
            if (run.why.empty() && !InTheBar(e.start))
                run.why = "material where the bar never was";
        }
        area = now;
        return run.result == CUT_OK && run.why.empty();
    };
    for (const Move& m : moves) {
        if (m.kind == E2_LINE) {
            const double length = std::hypot(m.to.x - from.x, m.to.y - from.y);
            for (double done = 0.0; done < length;) {
                const double t0 = done / length;
                done = std::min(length, done + nextStep());
                const double t1 = done / length;
                const Point2 d = (m.to - from) * (t1 - t0);
                if (!step(LineStep(d.x, d.y), d))
                    return run;
            }
        } else {
            const double r = std::hypot(from.x - m.centre.x, from.y - m.centre.y);
            const double a0 = std::atan2(from.y - m.centre.y, from.x - m.centre.x);
            double a1 = std::atan2(m.to.y - m.centre.y, m.to.x - m.centre.x);
            const double sense = m.kind == E2_CCW ? 1.0 : -1.0;
            while (sense * (a1 - a0) < 0)
                a1 += sense * 2 * M_PI;
            Point2 at = from;
            for (double done = 0.0; done < std::fabs(a1 - a0) * r;) {
                done = std::min(std::fabs(a1 - a0) * r, done + nextStep());
                const double a = a0 + sense * done / r;
                const Point2 next = done >= std::fabs(a1 - a0) * r ? m.to
                                                                   : Point2(m.centre.x + r * std::cos(a),
                                                                            m.centre.y + r * std::sin(a));
                E2 arc = E2::Arc(m.kind, at, next, m.centre, r);
                arc.index = -1;
                if (!step(arc, next - at))
                    return run;
                at = next;
            }
        }
        from = m.to;
    }
    run.area = ContourArea(stock);
    return run;
}

// The short sweep runs the first tenth of the rounds. SWEEP_SEED and SWEEP_ROUNDS explore further.
TEST(SimSweepProperty, SteppedCutsNeverLeaveTheStockInconsistent)
{
    std::mt19937 random(std::getenv("SWEEP_SEED") ? unsigned(std::atoi(std::getenv("SWEEP_SEED"))) : 20261214u);
    const int rounds = std::getenv("SWEEP_ROUNDS") ? std::atoi(std::getenv("SWEEP_ROUNDS")) : testsupport::SweepRounds(40);
    const double radii[] = {0.2, 0.4, 0.8, 1.2, 1.6};
    const auto uniform = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(random); };
    for (int round = 0; round < rounds; ++round) {
        const double r = radii[round % 5];
        // Corners a nanometre off, as the calculator's offsets of a path put them.
        const auto off = [&] { return uniform(-1e-9, 1e-9); };
        const double depth = 15.0 + uniform(-0.5, 0.5);
        Point2 start{82.0, depth};
        std::vector<Move> moves{{E2_LINE, {70.0 + off(), depth + off()}, {}}};
        switch (round / 5 % 3) {
        case 0:  // a tangent fillet up a shoulder
            moves.push_back({E2_CW, {65.0 + off(), depth + 5.0}, {70.0, depth + 5.0}});
            break;
        case 1:  // a chamfer
            moves.push_back({E2_LINE, {67.0 + off(), depth + 3.0 + off()}, {}});
            moves.push_back({E2_LINE, {67.0 + off(), 22.0}, {}});
            break;
        default:  // the bar's end faced half a millimetre down to the axis' side
            start = {82.0, 21.0};
            moves = {{E2_LINE, {79.5 + off(), 21.0}, {}}, {E2_LINE, {79.5 + off(), depth - 9.0}, {}},
                     {E2_LINE, {82.0, depth - 9.0}, {}}};
            break;
        }
        moves.push_back({E2_LINE, {moves.back().to.x, 24.0}, {}});
        // Steps of a paced run: none shorter than a micrometre, as the simulator waits for a step
        // worth a cut, but the last of each move, which takes what is left of it.
        const auto paced = [&] { return uniform(1e-3, 0.05); };
        const Outcome fine = Cut(r, start, moves, paced);
        ASSERT_EQ(fine.result, CUT_OK) << "round " << round << " radius " << r << " after " << fine.steps << " steps";
        ASSERT_EQ(fine.why, "") << "round " << round << " radius " << r << " after " << fine.steps << " steps";
        const Outcome whole = Cut(r, start, moves, [] { return 1e9; });
        ASSERT_EQ(whole.result, CUT_OK) << "round " << round;
        // A stepped arc is cut in chords of its steps: a few thousandths of a square millimetre.
        EXPECT_NEAR(fine.area, whole.area, 0.01) << "round " << round << " radius " << r;
    }
}

}  // namespace
