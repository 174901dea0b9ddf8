// Compile throughput of a generated part program of 100 000 lines (DIN blocks, assignments, IF and
// FOR), in lines per second; GCC's preprocessor tokenizing the same text ("cpp -P") is measured
// beside it as a yardstick, and the developer tool zelvo-compile beside GCC's and clang's
// preprocessors at 10k, 100k and 1M lines.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "compiler/zoz_compiler.h"

namespace {

constexpr int kLines = 100'000;

std::string GenerateProgram(int lines)
{
    std::string text;
    text.reserve(static_cast<size_t>(lines) * 24);
    int line = 0;
    char buffer[128];
    auto add = [&](const char* format, int a, int b) {
        std::snprintf(buffer, sizeof buffer, format, a, b);
        text += buffer;
        text += '\n';
        ++line;
    };
    int block = 10;
    while (line < lines - 8) {
        const int n = line % 97;
        add("N%i G01 X%i.5 Z-3 F0,2", block, n);
        add("G00 X P1 Z P2+%i%i", 1, 0);
        add("P%i = P1 * %i + sin(P2)", n % 90, 2);
        add("IF P3 > %i THEN%.0i", n, 0);
        add("  G02 X10 Z-5 I%i K%i M8", 2, 0);
        add("END%.0i%.0i", 0, 0);
        add("FOR P4 = 1 TO %i STEP %i", 3, 1);
        add("  G01 dX0.%i dZ-%i // pass", 5, 1);
        add("END%.0i%.0i", 0, 0);
        block += 10;
    }
    while (line < lines - 1)
        add("M05%.0i%.0i", 0, 0);
    add("M30%.0i%.0i", 0, 0);
    return text;
}

const std::string& Program()
{
    static const std::string text = GenerateProgram(kLines);
    return text;
}

void BM_CompileProgram(benchmark::State& state)
{
    const std::string& text = Program();
    CZozOvoriler compiler;
    for (auto _ : state) {
        compiler.Compile(text.data(), static_cast<int>(text.size()), kLines, 1);
        benchmark::DoNotOptimize(compiler.GetBinary()->GetItemsInContainer());
    }
    state.counters["lines/s"] =
        benchmark::Counter(static_cast<double>(kLines) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CompileProgram)->Unit(benchmark::kMillisecond);

void BM_GccPreprocessorTokenize(benchmark::State& state)
{
    if (std::system("cpp --version >/dev/null 2>&1") != 0) {
        state.SkipWithError("cpp is not installed");
        return;
    }
    const auto file = std::filesystem::temp_directory_path() / "zelvo_compile_bench.kp";
    std::ofstream(file, std::ios::binary) << Program();
    const std::string command = "cpp -P -x c " + file.string() + " >/dev/null 2>&1";
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const int result = std::system(command.c_str());
        const auto end = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(result);
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
    state.counters["lines/s"] =
        benchmark::Counter(static_cast<double>(kLines) * state.iterations(), benchmark::Counter::kIsRate);
    std::filesystem::remove(file);
}
BENCHMARK(BM_GccPreprocessorTokenize)->UseManualTime()->Unit(benchmark::kMillisecond);

// A program of `state.range(0)` subprogram blocks, each called by its N number: the calls are
// resolved through an index, so the time grows linearly with the count.
void BM_CompileCallsOfBlockNumbers(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    std::string text;
    for (int i = 0; i < count; ++i)
        text.append("CALL ").append(std::to_string(10 * (i + 1))).append("\n");
    text += "M30\n";
    for (int i = 0; i < count; ++i)
        text.append("N").append(std::to_string(10 * (i + 1))).append(" G01 X1\nRETURN\n");
    const int lines = 3 * count + 1;
    CZozOvoriler compiler;
    for (auto _ : state) {
        compiler.Compile(text.data(), static_cast<int>(text.size()), lines, 1);
        benchmark::DoNotOptimize(compiler.GetBinary()->GetItemsInContainer());
    }
    state.SetComplexityN(count);
}
BENCHMARK(BM_CompileCallsOfBlockNumbers)
    ->RangeMultiplier(4)
    ->Range(1'875, 30'000)
    ->Complexity()
    ->Unit(benchmark::kMillisecond);

// The developer tool zelvo-compile on generated programs of 10k, 100k and 1M lines beside GCC's
// preprocessor ("cpp -P") and clang's ("clang -E -P") tokenizing the same file, each a process of
// its own, run in turn in every iteration. The time is zelvo-compile's; the counters give the two
// preprocessors' times and zelvo-compile's time as a multiple of each.
void BM_CompileToolBesidePreprocessors(benchmark::State& state)
{
    const int lines = static_cast<int>(state.range(0));
    const auto file = std::filesystem::temp_directory_path() / ("zelvo_compile_side_" + std::to_string(lines) + ".kp");
    std::ofstream(file, std::ios::binary) << GenerateProgram(lines);
    const bool haveClang = std::system("clang --version >/dev/null 2>&1") == 0;
    const std::string tool = std::string(ZELVO_BIN_DIR) + "/zelvo-compile " + file.string() + " >/dev/null 2>&1";
    const std::string cpp = "cpp -P -x c " + file.string() + " >/dev/null 2>&1";
    const std::string clang = "clang -E -P -x c " + file.string() + " >/dev/null 2>&1";
    auto seconds = [](const std::string& command) {
        const auto start = std::chrono::steady_clock::now();
        const int result = std::system(command.c_str());
        benchmark::DoNotOptimize(result);
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    double toolTotal = 0, cppTotal = 0, clangTotal = 0;
    for (auto _ : state) {
        const double toolTime = seconds(tool);
        cppTotal += seconds(cpp);
        if (haveClang)
            clangTotal += seconds(clang);
        toolTotal += toolTime;
        state.SetIterationTime(toolTime);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["cpp_ms"] = 1000 * cppTotal / n;
    state.counters["x_cpp"] = toolTotal / cppTotal;
    if (haveClang) {
        state.counters["clang_ms"] = 1000 * clangTotal / n;
        state.counters["x_clang"] = toolTotal / clangTotal;
    }
    std::filesystem::remove(file);
}
BENCHMARK(BM_CompileToolBesidePreprocessors)
    ->Arg(10'000)
    ->Arg(100'000)
    ->Arg(1'000'000)
    ->Iterations(7)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
