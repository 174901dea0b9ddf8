// An executor plug-in for the tool chain's tests: records its calls; a run throws what the test
// asks for ("run.throw": xexec, error, xbreak, fault, memory) or, with "run.wait", waits until the
// worker is stopped or broken and then ends with a break ("executor.waits" and "executor.ends"
// mark the wait).
#include <atomic>
#include <chrono>
#include <new>
#include <thread>

#include "core/foundation/linear_array.h"
#include "include/CVirtualMathCalc.h"
#include "include/executor_api.h"
#include "include/opcode.h"
#include "include/xexec.h"
#include "include/zelvo_export.h"
#include "tests/toolchain/fakes/fake_recorder.h"

using Program = LinearArray<OPCODE>;

namespace {
CVirtualMathCalc* g_calc = nullptr;
const char* const kToolTip = "tip of the block";
const char* const kHelpPage = "G01.htm";

void RunAsAsked()
{
    const std::string what = FakeGet("run.throw");
    if (what == "xexec")
        throw xexec(4005, "prog.kp(3): Klíčové slovo ERROR: x", 3, 1);
    if (what == "error")
        throw xexec(-1, "prog.kp(3): Klíčové slovo ERROR: x", 3, 1);
    if (what == "xbreak")
        throw xbreak(0, 0);
    if (what == "fault")
        RaiseFault(fault_code::kIntDivideByZero);
    if (what == "memory")
        throw std::bad_alloc();
    if (FakeGet("run.wait") == "1") {
        FakeRecord("executor.waits");
        while (FakeGet("stop").empty())
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        // "run.linger": the run goes on reading its program for a while after the stop, as a
        // real run finishes its block.
        if (FakeGet("run.linger") == "1")
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        FakeRecord("executor.ends");
        throw xbreak(0, 0);
    }
}
}  // namespace

ZELVO_EXPORT void Executor_Init(CVirtualScriptApp* host, CVirtualMathCalc* calc)
{
    g_calc = calc;
    FakeRecord(std::string("executor.Init ") + (host ? "host" : "null") + (calc ? " calc" : " nocalc"));
}

ZELVO_EXPORT void Executor_Execute(Program* program, unsigned startLine, int mode, const double* params, int count)
{
    FakeRecord("executor.Execute size=" + std::to_string(program ? program->GetItemsInContainer() : -1) +
               " line=" + std::to_string(startLine) + " mode=" + std::to_string(mode) +
               " P0=" + std::to_string(static_cast<int>(params[0])) + " count=" + std::to_string(count));
    RunAsAsked();
}

ZELVO_EXPORT const char* Executor_GetToolTip(Program*, CVirtualMathCalc* calc)
{
    FakeRecord(std::string("executor.GetToolTip") + (calc ? " calc" : ""));
    if (FakeGet("help.throw") == "xexec")
        throw xexec(1, "bad", 1, 1);
    if (FakeGet("help.wait") == "1") {
        // Held until the test sets "help.release"; a second caller inside meanwhile is recorded.
        static std::atomic<int> inside{0};
        if (inside.fetch_add(1) > 0)
            FakeRecord("executor.GetToolTip overlaps another");
        FakeRecord("executor.GetToolTip holds");
        while (FakeGet("help.release").empty())
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        inside.fetch_sub(1);
    }
    return kToolTip;
}

ZELVO_EXPORT const char* Executor_GetHTMLHelp(int fileIndex, int line, Program*, CVirtualScriptApp*, CVirtualMathCalc*,
                                              double*, int letterCount, double*, int paramCount)
{
    FakeRecord("executor.GetHTMLHelp file=" + std::to_string(fileIndex) + " line=" + std::to_string(line) +
               " letters=" + std::to_string(letterCount) + " params=" + std::to_string(paramCount));
    return kHelpPage;
}

ZELVO_EXPORT void Executor_BreakExecute()
{
    FakeRecord("executor.BreakExecute");
}

ZELVO_EXPORT void Executor_StopRun()
{
    FakeRecord("executor.StopRun");
}

ZELVO_EXPORT int Executor_SetGCodeParameters(const GCODE_PARAMS*)
{
    FakeRecord("executor.SetGCodeParameters");
    return 7;
}

ZELVO_EXPORT int Executor_StartCNC(Program*, int mode)
{
    FakeRecord("executor.StartCNC mode=" + std::to_string(mode));
    RunAsAsked();
    return 0;
}

ZELVO_EXPORT int Executor_ResetCNC(int count, const double*)
{
    FakeRecord("executor.ResetCNC " + std::to_string(count));
    return 3;
}

ZELVO_EXPORT int Executor_ConnectCNC()
{
    return 0;
}
