// One cutting step of contour clipping against stocks of 10, 100 and 1000 elements, so that the cost
// per stock element shows.
#include <benchmark/benchmark.h>

#include <cmath>

#include "panel/sim/clip.h"

namespace {

// A turned profile of `elements` lines: the axis, the faces and a wavy outer surface.
sim::Contour Stock(int elements)
{
    sim::Contour c(elements + 4, 64);
    const int surface = elements - 3;
    const double length = 100.0;
    c.Add(sim::E2(0, 0, length, 0));
    c.Add(sim::E2(length, 0, length, 20));
    double x = length, y = 20;
    for (int i = 1; i <= surface; ++i) {
        const double nx = length - length * i / surface;
        const double ny = 20 + 2 * std::sin(nx / 3);
        c.Add(sim::E2(x, y, nx, ny));
        x = nx;
        y = ny;
    }
    c.Add(sim::E2(x, y, 0, 0));
    return c;
}

void ClipOneStep(benchmark::State& state)
{
    const sim::Contour stock = Stock(int(state.range(0)));
    // A vertical cutting edge plunging 2 mm into the surface in the middle of the bar.
    sim::Contour area;
    sim::SweepEdge(1.0, 0.0, {50.0, 16.0}, {50.0, 30.0}, area, nullptr, nullptr, 0, 0, 1);
    for (auto _ : state) {
        sim::Contour A(stock);
        sim::Contour B(area);
        sim::Contour C;
        benchmark::DoNotOptimize(sim::ClipContour(A, B, C, -1));
    }
    state.SetItemsProcessed(state.iterations());
    state.SetComplexityN(state.range(0));
}
BENCHMARK(ClipOneStep)->Arg(10)->Arg(100)->Arg(1000)->Complexity();

}  // namespace
