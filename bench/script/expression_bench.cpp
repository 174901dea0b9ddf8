// Throughput of the expression language: parsing (expressions per second) and evaluation
// (instructions per second) for a mix of arithmetic, comparisons, a function call and the
// conditional operator, with the same mix written in plain C++ as the ideal beside it; the
// evaluation row prints its time as a multiple of the native mix's (x_native).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

#include "core/script/interpreter.h"

namespace {

const char* const kMix[] = {
    "P1 * 2,5 + P2 / 4 - 1",
    "P1 > 2 AND P2 <= 7",
    "P3 = sqrt(P1 * P1 + P2 * P2)",
    "P1 > P2 ? P1 - P2 : P2 - P1",
};

double NativeMix(double* p)
{
    double sum = p[1] * 2.5 + p[2] / 4 - 1;
    sum += (p[1] > 2 && p[2] <= 7) ? 1.0 : 0.0;
    p[3] = std::sqrt(p[1] * p[1] + p[2] * p[2]);
    sum += p[1] > p[2] ? p[1] - p[2] : p[2] - p[1];
    return sum;
}

void FillParameters(double* p)
{
    for (int i = 0; i < CInterpreter::kRunParameterCount; ++i)
        p[i] = 0;
    p[1] = 3;
    p[2] = 5;
}

void BM_ParseMix(benchmark::State& state)
{
    for (auto _ : state) {
        for (const char* text : kMix) {
            CInterpreter interpreter;
            benchmark::DoNotOptimize(interpreter.ParseExpression(text, 1));
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(std::size(kMix)));
    state.SetLabel("expressions");
}
BENCHMARK(BM_ParseMix);

void BM_EvaluateMix(benchmark::State& state)
{
    std::vector<std::unique_ptr<CInterpreter>> parsed;
    int64_t instructions = 0;
    for (const char* text : kMix) {
        parsed.push_back(std::make_unique<CInterpreter>());
        if (parsed.back()->ParseExpression(text, 1) != 0) {
            state.SkipWithError("mix does not parse");
            return;
        }
        // Executed per run: all but the closing NOOP...
        instructions += parsed.back()->GetInstructionCount() - 1;
    }
    // ...less what the conditional passes over with P1 = 3, P2 = 5: the then part (LOAD, LOAD, SUB,
    // JUMP) and the labelled NOOP the branch lands on (execution goes on after it).
    instructions -= 5;
    double p[CInterpreter::kRunParameterCount];
    FillParameters(p);
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        double sum = 0;
        for (auto& interpreter : parsed) {
            double value = 0;
            interpreter->Evaluate(p, CInterpreter::kRunParameterCount, &value);
            sum += value;
        }
        benchmark::DoNotOptimize(sum);
    }
    const double evaluated = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The native mix as many times, right after: the ratio of the two times is the interpreter's cost.
    FillParameters(p);
    const auto nativeStart = std::chrono::steady_clock::now();
    for (int64_t i = 0; i < static_cast<int64_t>(state.iterations()); ++i) {
        benchmark::DoNotOptimize(p);
        benchmark::DoNotOptimize(NativeMix(p));
    }
    const double native = std::chrono::duration<double>(std::chrono::steady_clock::now() - nativeStart).count();
    if (native > 0)
        state.counters["x_native"] = evaluated / native;
    state.SetItemsProcessed(state.iterations() * instructions);
    // Beside the native mix's items_per_second: the ratio of the two is the interpreter's cost.
    state.counters["expressions_per_second"] = benchmark::Counter(
        static_cast<double>(state.iterations() * static_cast<int64_t>(std::size(kMix))), benchmark::Counter::kIsRate);
    state.SetLabel("instructions");
}
BENCHMARK(BM_EvaluateMix);

void BM_NativeMix(benchmark::State& state)
{
    double p[CInterpreter::kRunParameterCount];
    FillParameters(p);
    for (auto _ : state) {
        benchmark::DoNotOptimize(p);
        benchmark::DoNotOptimize(NativeMix(p));
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(std::size(kMix)));
    state.SetLabel("expressions");
}
BENCHMARK(BM_NativeMix);

}  // namespace
