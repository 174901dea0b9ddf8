// Preprocessing throughput on a macro-heavy generated text and on a plain part program, with the
// system's C preprocessor timed on the same text for comparison.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "compiler/cpp/preprocess.h"

namespace {

std::string MacroHeavyText()
{
    std::string t = "// $$UseCPP\n";
    t += "#define FEED 0.25\n#define SAFE_Z 5\n#define PASSES 3\n";
    t += "#define SQ(x) ((x) * (x))\n#define MAX(a, b) ((a) > (b) ? (a) : (b))\n";
    t += "#define MOVE(x, z) G01 X x Z z F FEED\n#define RAPID(x, z) G00 X MAX(x, 0) Z SAFE_Z\n";
    // One PASS call unfolds through several levels. PASS(3, DEPTH3) pastes N and 3 into N3, then
    // hands SQ(DEPTH3) and -DEPTH3 to MOVE, where DEPTH3 in turn brings in FEED and SQ(3).
    t += "#define CAT(a, b) a ## b\n#define STR(x) #x\n#define PASS(n, x) CAT(N, n) MOVE(SQ(x), -x)\n";
    char line[200];
    for (int i = 0; i < 60; ++i) {
        std::snprintf(line, sizeof line, "#define DEPTH%d (%d * FEED + SQ(%d))\n", i, i, i % 7);
        t += line;
    }
    for (int i = 0; i < 20000; ++i) {
        // The remainder by 60 keeps to the DEPTH names defined above, DEPTH0 to DEPTH59; block 61
        // uses DEPTH1.
        std::snprintf(line, sizeof line, "PASS(%d, DEPTH%d) RAPID(%d, 2) ; STR(step %d)\n", i, i % 60, i, i);
        t += line;
        // The product is taken before the remainder, so both branches occur: at i = 100, 300 % 7
        // is 6 and M08 stays; at i = 400, 1200 % 7 is 3 and M09 stays.
        if (i % 100 == 0) {
            std::snprintf(line, sizeof line, "#if PASSES * %d %% 7 > 3 && defined(FEED)\nM08\n#else\nM09\n#endif\n", i);
            t += line;
        }
    }
    return t;
}

// Defines no macros, so the cost left is that of scanning numbers, words and comments.
std::string PartProgramText()
{
    std::string t = "// $$UseCPP\n";
    char line[160];
    for (int i = 0; i < 60000; ++i) {
        std::snprintf(line, sizeof line, "N%d G01 X%.3f Z%.3f F0.2 ; pass %d /* finish */\n", i * 10, 40.0 - i * 0.001,
                      -0.5 * (i % 80), i);
        t += line;
        if (i % 500 == 0)
            t += "P10 = P11 * 2 + SQRT(P12)\nIF P10 > 5 THEN\nM03 S1200\nENDIF\n";
    }
    return t;
}

// Seconds the system's preprocessor takes for the text, or a negative value without one.
double SystemCppSeconds(const std::string& text)
{
    // Static, so the shell is asked once per process, however often a benchmark is run.
    static const bool available = std::system("cpp --version >/dev/null 2>&1") == 0;
    if (!available)
        return -1;
    // A writable array, since mkstemp puts the name it chose in place of the X's.
    char path[] = "/tmp/zelvo_cpp_benchXXXXXX";
    int fd = mkstemp(path);
    if (fd < 0)
        return -1;
    // A short write counts as a failure: timing a truncated file would give a rate for the wrong
    // size.
    bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    close(fd);
    double seconds = -1;
    if (written) {
        std::string command = std::string("cpp -P ") + path + " >/dev/null 2>&1";
        auto start = std::chrono::steady_clock::now();
        int rc = std::system(command.c_str());
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (rc != 0)
            seconds = -1;
    }
    unlink(path);
    return seconds;
}

void Run(benchmark::State& state, const std::string& text)
{
    for (auto _ : state) {
        // Made anew in each iteration, so no pass sees an earlier one's output; their set-up and
        // release are part of the measured time.
        LinearArray<char> output(4096, 4096, true);
        LinearArray<char> errors(4096, 4096, true);
        int line = 0;
        int rc = Preprocess(text.c_str(), &output, &errors, "bench.kp", nullptr, 0, &line);
        benchmark::DoNotOptimize(rc);
        benchmark::DoNotOptimize(output.GetItemsInContainer());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
    // Run once, after the timed loop, so it adds nothing to the benchmark's own time. Without a
    // result both counters show 0; 2,000,000 bytes in 0.05 s would show 40 MB/s and 50 ms.
    double cppSeconds = SystemCppSeconds(text);
    // The system preprocessor's rate on the same text (a whole process, start-up included).
    state.counters["system_cpp_MB/s"] = cppSeconds > 0 ? text.size() / cppSeconds / 1e6 : 0;
    state.counters["system_cpp_ms"] = cppSeconds > 0 ? cppSeconds * 1e3 : 0;
}

void BM_MacroHeavy(benchmark::State& state)
{
    // The library may call this function several times while it settles the iteration count; the
    // text is generated only the first time.
    static const std::string text = MacroHeavyText();
    Run(state, text);
}

void BM_PlainPartProgram(benchmark::State& state)
{
    static const std::string text = PartProgramText();
    Run(state, text);
}

BENCHMARK(BM_MacroHeavy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainPartProgram)->Unit(benchmark::kMillisecond);

}  // namespace
