// Material removal per move against the stock's size: a finishing pass of short moves over stocks of
// 100 to 10,000 elements, clipped by our indexed clip and, beside it, by Boost.Geometry's general
// polygon difference on the same stock and the same swept areas; and the whole cutter swept along
// the pass, sharp and with a nose.
#include <benchmark/benchmark.h>

// Without this the library rescales coordinates to an integer grid first (as the clip's property
// test also runs it).
#define BOOST_GEOMETRY_NO_ROBUSTNESS
#include <boost/geometry.hpp>
#include <cmath>
#include <vector>

#include "panel/sim/clip.h"
#include "panel/sim/material_removal.h"
#include "panel/sim/workpiece.h"

namespace {

namespace bg = boost::geometry;
using BgPoint = bg::model::d2::point_xy<double>;
using BgPolygon = bg::model::polygon<BgPoint, false>;  // counter-clockwise, closed: as our contours
using BgPolygons = bg::model::multi_polygon<BgPolygon>;

constexpr double kLength = 100.0;
constexpr double kStepZ = 0.05;     // one move of the pass, mm
constexpr double kPassStart = 95.0;  // the pass runs over the right half of the stock, so that the
constexpr double kPassEnd = 50.0;    // stock keeps at least half its elements

// A turned profile of `elements` lines: the axis, the right face and a wavy outer surface of
// radius 20 +- 2 back to the left end.
sim::Contour Stock(int elements)
{
    sim::Contour c(elements + 4, 64);
    const int surface = elements - 2;
    c.Add(sim::E2(0, 0, kLength, 0));
    c.Add(sim::E2(kLength, 0, kLength, 20));
    double x = kLength, y = 20;
    for (int i = 1; i <= surface; ++i) {
        const double nx = kLength - kLength * i / surface;
        const double ny = i == surface ? 0.0 : 20 + 2 * std::sin(nx * 3);
        c.Add(sim::E2(x, y, nx, ny));
        x = nx;
        y = ny;
    }
    return c;
}

// The area a vertical cutting edge from radius 17 to 30 sweeps from z to z - step.
sim::Contour Swept(double z, double step = kStepZ)
{
    sim::Contour area(4, 4);
    sim::SweepEdge(-step, 0.0, {z, 17.0}, {z, 30.0}, area, nullptr, nullptr, 0, 0, 1);
    return area;
}

BgPolygon ToPolygon(const sim::Contour& c)
{
    BgPolygon p;
    for (const sim::E2& e : c)
        bg::append(p.outer(), BgPoint(e.start.x, e.start.y));
    bg::append(p.outer(), BgPoint(c[0].start.x, c[0].start.y));
    return p;
}

// A pass that has reached its end starts again on a fresh stock, outside the timing.
template <class Stock>
void RestartPassAtItsEnd(benchmark::State& state, bool atEnd, Stock& stock, const Stock& fresh, double& z,
                         double start)
{
    if (!atEnd)
        return;
    state.PauseTiming();
    stock = fresh;
    z = start;
    state.ResumeTiming();
}

// range(1) 0: the pass runs towards the chuck, the stock's surface elements still to cut follow the
// cut in the contour and move with every splice that changes their number; 1: it runs the other way
// (from z = 5 to 50), the elements behind the cut in the contour are few.
void OursPerMove(benchmark::State& state)
{
    const sim::Contour fresh = Stock(int(state.range(0)));
    const bool outwards = state.range(1) != 0;
    const double from = outwards ? 100.0 - kPassStart : kPassStart, to = outwards ? 100.0 - kPassEnd : kPassEnd;
    const double step = outwards ? -kStepZ : kStepZ;
    sim::Contour stock(fresh);
    sim::ContourIndex index;
    sim::Contour parted;
    double z = from;
    for (auto _ : state) {
        RestartPassAtItsEnd(state, outwards ? z >= to : z <= to, stock, fresh, z, from);
        sim::Contour area = Swept(z, step);
        benchmark::DoNotOptimize(sim::ClipContour(stock, area, parted, -1, index));
        z -= step;
    }
}
BENCHMARK(OursPerMove)->ArgsProduct({{100, 1000, 10000}, {0, 1}});

// The examples' roughing insert (a 62-degree tip at the tool's point), its tip rounded to a nose of
// `noseUm` micrometres (0: sharp), its point at (z, x).
sim::Contour Insert(int noseUm, double z, double x)
{
    sim::CTurnCalculator model;
    sim::ToolPath path;
    sim::CWorkpieceShapes shapes(model, path);
    model.cutter.Flush(sim::Contour::FlushKeepBlock);
    using sim::E2;
    for (const E2& e : {E2(0, 0, 6, 1.5), E2(6, 1.5, 8, 8), E2(8, 8, 1.5, 6), E2(1.5, 6, 0, 0)})
        model.cutter.Add(e);
    if (noseUm > 0)
        shapes.RoundToolNose(noseUm * 1e-3);
    sim::TranslateContour(model.cutter, z, x);
    return model.cutter;
}

// The whole cutter swept along each move of a turning pass (every edge, a nose's chords in runs or,
// with range(2) = 1, one by one), its point at radius 19 through the wavy surface from a millimetre
// beyond the bar's end: range(0) the stock's elements, range(1) the nose radius in micrometres (0
// sharp; 400 is the examples' roughing tool's).
void CutterPerMove(benchmark::State& state)
{
    const sim::Contour fresh = Stock(int(state.range(0)));
    const int noseUm = int(state.range(1));
    const sim::ChordClips chordClips = state.range(2) != 0 ? sim::ChordClips::OneByOne : sim::ChordClips::Grouped;
    constexpr double kRadius = 19.0;
    sim::Contour stock(fresh), parted;
    sim::ContourIndex index;
    constexpr double kStart = kLength + 1.0;
    sim::Contour cutter = Insert(noseUm, kStart, kRadius);
    double z = kStart;
    for (auto _ : state) {
        if (z <= kPassEnd) {
            state.PauseTiming();
            stock = fresh;
            index.Invalidate();
            cutter = Insert(noseUm, kStart, kRadius);
            z = kStart;
            state.ResumeTiming();
        }
        benchmark::DoNotOptimize(sim::SweepToolAlongLine(sim::LineStep(-kStepZ, 0.0), cutter, stock, parted,
                                                         sim::ORIGIN_PLAIN, &index, chordClips));
        sim::TranslateContour(cutter, -kStepZ, 0.0);
        z -= kStepZ;
    }
}
BENCHMARK(CutterPerMove)
    ->ArgNames({"elements", "nose_um", "one_by_one"})
    ->ArgsProduct({{100, 1000}, {0, 400, 800}, {0}})
    ->ArgsProduct({{1000}, {400, 800}, {1}});

// The same without the index: the whole contour is clipped every move.
void WholeClipPerMove(benchmark::State& state)
{
    const sim::Contour fresh = Stock(int(state.range(0)));
    sim::Contour stock(fresh);
    sim::Contour parted;
    double z = kPassStart;
    for (auto _ : state) {
        RestartPassAtItsEnd(state, z <= kPassEnd, stock, fresh, z, kPassStart);
        sim::Contour area = Swept(z);
        benchmark::DoNotOptimize(sim::ClipContour(stock, area, parted, -1));
        z -= kStepZ;
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(WholeClipPerMove)->RangeMultiplier(10)->Range(100, 1000)->Complexity();

void BoostDifferencePerMove(benchmark::State& state)
{
    const BgPolygon fresh = ToPolygon(Stock(int(state.range(0))));
    BgPolygon stock = fresh;
    BgPolygons result;
    double z = kPassStart;
    for (auto _ : state) {
        RestartPassAtItsEnd(state, z <= kPassEnd, stock, fresh, z, kPassStart);
        const BgPolygon area = ToPolygon(Swept(z));
        result.clear();
        bg::difference(stock, area, result);
        // The piece that keeps the axis stays the stock, as in the simulator.
        if (!result.empty())
            stock = std::move(result.front());
        z -= kStepZ;
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BoostDifferencePerMove)->RangeMultiplier(10)->Range(100, 10000)->Complexity();

}  // namespace
