// Throughput of the tool-radius compensation: blocks of a G42 finishing contour per second through
// the lathe calculator into a worker that keeps nothing, the contour a staircase of diameters and
// shoulders, each diameter in one block or in four (the last of them short).
#include <benchmark/benchmark.h>

#include <sstream>
#include <string>

#include "calc/lathe_calc.h"
#include "calc/tools/recording_worker.h"
#include "include/opcode.h"
#include "include/xexec.h"
#include "toolchain/console_script_app.h"

namespace {

// A lathe calculator on a console host and a worker that keeps nothing, fed blocks by G number:
// X and Z for moves, Z alone for G92, no letters for G40, G41 and G42.
struct BenchRun {
    benchmark::State& state;
    std::ostringstream sink;
    CConsoleScriptApp host{std::string(), &sink, &sink};
    CRecordingWorker worker{nullptr, false};
    CLatheCalc calc;
    double P[150] = {};
    int line = 1;

    BenchRun(benchmark::State& s, double radius) : state(s)
    {
        worker.SetCurrentTool(1, radius);
        calc.Init(&host, &worker);
    }

    void Start()
    {
        P[117] = 100;
        P[119] = 10;
        calc.StartProgram(P, 150, "bench.kp", 0);
        line = 1;
    }

    void Block(int g, float x, float z, float radius = 0)
    {
        OPCODE r{};
        r.m_line = line++;
        r.m_link = r.m_index = -1;
        CALC_BLOCK b;
        b.Init();
        b.m_number = g;
        if (g == 92) {
            b.Letter('Z') = z;
        } else if (g < 40 || g > 42) {
            b.Letter('X') = x;
            b.Letter('Z') = z;
        }
        if (radius != 0)
            b.Letter('R') = radius;
        try {
            calc.MotionBlock(&r, &b);
        } catch (const xexec& e) {
            state.SkipWithError(e.m_text.c_str());
        }
    }

    void End()
    {
        OPCODE end{};
        end.m_line = line;
        calc.EndProgram(&end);
    }
};

void RunContour(benchmark::State& state, int blocksPerDiameter)
{
    BenchRun run(state, 0.8);
    const int steps = static_cast<int>(state.range(0));
    int64_t blocks = 0;
    for (auto _ : state) {
        run.Start();
        run.Block(42, 0, 0);
        run.Block(1, 10, 2);
        float x = 10, z = 0;
        for (int step = 0; step < steps; ++step) {
            // A diameter 4 long, the last of its blocks 0.1, then a shoulder 0.5 high.
            for (int k = 1; k < blocksPerDiameter; ++k)
                run.Block(1, x, z - 3.9f * static_cast<float>(k) / static_cast<float>(blocksPerDiameter - 1));
            z -= 4;
            run.Block(1, x, z);
            x += 0.5f;
            run.Block(1, x, z);
        }
        run.Block(1, x + 5, z);  // out of the last shoulder, clear of the nose
        run.Block(40, 0, 0);
        run.End();
        blocks += run.line;
    }
    state.SetItemsProcessed(blocks);
}

void BM_ContourOneBlockADiameter(benchmark::State& state)
{
    RunContour(state, 1);
}
void BM_ContourFourBlocksADiameter(benchmark::State& state)
{
    RunContour(state, 4);
}
BENCHMARK(BM_ContourOneBlockADiameter)->Arg(1000);
BENCHMARK(BM_ContourFourBlocksADiameter)->Arg(1000);

// A diameter of `arcs` scallops, each a G2 of R5 over 2 mm, nose 0.8: arcs the nose follows along
// their whole length, joined at concave corners.
void BM_ContourScallops(benchmark::State& state)
{
    BenchRun run(state, 0.8);
    const int arcs = static_cast<int>(state.range(0));
    int64_t blocks = 0;
    for (auto _ : state) {
        run.Start();
        run.Block(42, 0, 0);
        run.Block(1, 20, 2);
        run.Block(1, 20, 0);
        float z = 0;
        for (int k = 0; k < arcs; ++k) {
            z -= 2;
            run.Block(2, 20, z, 5);
        }
        run.Block(1, 30, z);
        run.Block(40, 0, 0);
        run.End();
        blocks += run.line;
    }
    state.SetItemsProcessed(blocks);
}
BENCHMARK(BM_ContourScallops)->Arg(1000);

// The cost of an element as the contour grows: a wave of diameters 0.4 long between faces 0.2 up
// and down, nose 0.05, of `elements` elements. With splits, every 2,000 elements G92 Z0 and G42
// (halfway along a diameter) go on with the contour in coordinates that stay near the bar's end;
// without, it is one contour from G42 to G40, decided whole at its end. Items: elements; the time
// of one should not grow with the count (within twice that at 1,000 for 100,000).
void RunWave(benchmark::State& state, bool splits)
{
    BenchRun run(state, 0.05);
    const int elements = static_cast<int>(state.range(0));
    for (auto _ : state) {
        run.Start();
        run.Block(42, 0, 0);
        run.Block(1, 10, 2);
        float x = 10, z = 0;
        for (int element = 0; element < elements; element += 2) {
            if (splits && element > 0 && element % 2000 == 0) {
                // Halfway along a diameter, so that the diameter goes on from where it was sent.
                run.Block(1, x, z - 0.2f);
                run.Block(92, 0, 0);
                run.Block(42, 0, 0);
                z = 0.2f;
            }
            z -= 0.4f;
            run.Block(1, x, z);
            x += (element / 2) % 2 == 0 ? 0.2f : -0.2f;
            run.Block(1, x, z);
        }
        run.Block(1, x, z - 0.4f);
        run.Block(1, x + 5, z - 0.4f);
        run.Block(40, 0, 0);
        run.End();
    }
    state.SetItemsProcessed(state.iterations() * elements);
}

void BM_ContourElements(benchmark::State& state)
{
    RunWave(state, true);
}
BENCHMARK(BM_ContourElements)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_WholeContourElements(benchmark::State& state)
{
    RunWave(state, false);
}
BENCHMARK(BM_WholeContourElements)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
