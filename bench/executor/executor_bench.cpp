// Execution throughput of the executor: records run per second of a program with loops and
// expressions against a calculator that does nothing, through the executor object and through the
// compiler and executor plug-ins as the tool chain loads them.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "executor/execute.h"
#include "include/CVirtualMathCalc.h"
#include "include/compiler_api.h"
#include "include/executor_api.h"
#include "platform/module.h"
#include "tests/executor/program_builder.h"
#include "toolchain/console_script_app.h"

namespace {

// Every override is empty, so motion blocks, parameters and messages handed over by the executor
// cost no more than the virtual call, and the timings show the executor's own work.
class NullCalc : public CVirtualMathCalc {
public:
    void Init(CVirtualScriptApp*, CVirtualWorker*) override {}
    void StartProgram(double*, int, const char*, int) override {}
    void UpdateParams(double*, int) override {}
    void RefreshAllParams(double*, int) override {}
    void EndProgram(const OPCODE*) override {}
    void MotionBlock(const OPCODE*, const CALC_BLOCK*) override {}
    void MFunctionBlock(const OPCODE*, const CALC_BLOCK*) override {}
    void TraceInstruction(const OPCODE*) override {}
    void GFunction(const OPCODE*, const CALC_BLOCK*) override {}
    void SetParameter(const OPCODE*, int, double) override {}
    void Message(const OPCODE*, const char*) override {}
    void SpecialFunction(const OPCODE*, const CALC_BLOCK*, double*, int) override {}
};

// A host in debug mode that keeps the record count of the executor's end report (its extent).
class CountingHost : public CConsoleScriptApp {
public:
    // Both stream pointers lead to the same in-memory sink, so the host is not given the console
    // to write to.
    CountingHost() : CConsoleScriptApp(std::string(), &m_sink, &m_sink) { SetDebugMode(true); }
    // Replaces the base's output without calling it, so trace text is dropped. The count is
    // overwritten, not summed: each benchmark has to add it up after every run, before the next
    // report replaces it.
    void OutputTrace(const MESSAGE_RECORD* record, int, std::string_view) override
    {
        if (record != nullptr && record->code == 4012)
            records = record->extent;
    }
    long records = 0;

private:
    std::ostringstream m_sink;
};

// Loop bound of the record-built program only. The 1000 in kProgramText is a separate literal, and
// both must change together for the two benchmarks to run the same loop.
constexpr int kIterations = 1000;

// FOR P1 = 1 TO n: P2 = P2 + P1 * 0.5; IF P1 % 3 == 0 THEN P3 = P3 + sqrt(P1); G1 X P1 Z P2 F100.
constexpr const char* kProgramText = "FOR P1 = 1 TO 1000\n"
                                     "  P2 = P2 + P1 * 0.5\n"
                                     "  IF P1 % 3 == 0 THEN\n"
                                     "    P3 = P3 + sqrt(P1)\n"
                                     "  END\n"
                                     "  G1 X P1 Z P2 F100\n"
                                     "END\n";

// Builds the records by hand, without the compiler, and times one reused executor object; Init
// runs inside the timed loop, so its cost counts too.
void BM_RunRecordBuiltProgram(benchmark::State& state)
{
    CountingHost host;
    NullCalc calc;
    ProgramBuilder program(host.FileToIndex("bench.kp"));
    const int head = program.For(1, 1, "1", std::to_string(kIterations).c_str());
    program.Assign(2, 2, "P2=P2+P1*0.5");
    const int test = program.If(3, "P1%3==0");
    program.Assign(4, 3, "P3=P3+sqrt(P1)");
    // The IF's link can be set only now, when the record after the assignment exists. With P1 = 4
    // the remainder is 1, so the run goes straight to this G1; with P1 = 3 it goes through the P3
    // assignment first.
    program.SetLink(test,
                    program.G(6, 1, {TestWord::Expr('X', "P1"), TestWord::Expr('Z', "P2"), TestWord::Const('F', 100)}));
    program.Jump(7, head);
    // The end record comes after the jump back, and the FOR links to it as the way out once P1 has
    // passed the limit.
    program.SetLink(head, program.End(8));

    auto exec = std::make_unique<CExecute>();
    long records = 0;
    for (auto _ : state) {
        exec->Init(&host, &calc);
        exec->Execute(&program.Program(), 0, 0, nullptr, 0);
        records += host.records;
    }
    state.SetItemsProcessed(records);
    // The total over all iterations divided by the elapsed time, so it agrees with the items per
    // second set above.
    state.counters["records/s"] = benchmark::Counter(static_cast<double>(records), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RunRecordBuiltProgram)->Unit(benchmark::kMicrosecond);

void BM_RunCompiledProgram(benchmark::State& state)
{
    // The plug-ins are looked for in the bin folder beside the program's own: a program in
    // build/bench loads from build/bin.
    const std::filesystem::path bin = platform::ProgramFolder() / ".." / "bin";
    platform::Module compiler;
    platform::Module executor;
    if (!compiler.Load(bin / "Zelvo_ZozOvor.so") || !executor.Load(bin / "Zelvo_DinExec.so")) {
        state.SkipWithError("the compiler and executor plug-ins are not built");
        return;
    }
    auto compilerInit = compiler.Bind(compiler_api::kInit);
    auto compile = compiler.Bind(compiler_api::kCompile);
    auto getBinary = compiler.Bind(compiler_api::kGetBinary);
    auto freeResources = compiler.Bind(compiler_api::kFreeResources);
    auto init = executor.Bind(executor_api::kInit);
    auto execute = executor.Bind(executor_api::kExecute);
    // Checked before the first call, since one missing entry point makes the whole run impossible.
    if (!compilerInit || !compile || !getBinary || !freeResources || !init || !execute) {
        state.SkipWithError("a plug-in lacks its entry points");
        return;
    }

    CountingHost host;
    NullCalc calc;
    const std::string text = kProgramText;
    const int fileIndex = host.FileToIndex("bench.kp");
    host.SetDebugMode(false);  // no listing of the compile
    compilerInit(&host);
    compile(text.c_str(), static_cast<int>(text.size()), 8, fileIndex);
    // Back on before the timed runs, as the record count is taken from the report the executor
    // makes in debug mode.
    host.SetDebugMode(true);

    long records = 0;
    for (auto _ : state) {
        init(&host, &calc);
        // The text was compiled once before the loop, so only fetching the binary and executing it
        // are timed.
        execute(getBinary(), 0, 0, nullptr, 0);
        records += host.records;
    }
    // Comes after the last run, because the executor works on the binary that the compiler plug-in
    // hands out.
    freeResources();
    state.SetItemsProcessed(records);
    state.counters["records/s"] = benchmark::Counter(static_cast<double>(records), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RunCompiledProgram)->Unit(benchmark::kMicrosecond);

}  // namespace
