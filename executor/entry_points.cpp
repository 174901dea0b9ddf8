// The plain C entry points of the executor plug-in and its two executor objects: the run instance
// and the help instance.
// Each definition repeats the declaration of include/executor_api.h, so a changed signature fails
// to compile here.
#include "executor/execute.h"
#include "include/executor_api.h"

namespace {

// Built when the library loads, destroyed when it unloads.
CExecute g_runInstance;
CExecute g_helpInstance;

}  // namespace

ZELVO_EXPORT void Executor_Init(CVirtualScriptApp* host, CVirtualMathCalc* calc)
{
    g_runInstance.Init(host, calc);
}

ZELVO_EXPORT void Executor_Execute(CompiledProgram* program, unsigned startLine, int mode, const double* params,
                                   int count)
{
    g_runInstance.Execute(program, startLine, mode, params, count);
}

ZELVO_EXPORT const char* Executor_GetToolTip(CompiledProgram* program, CVirtualMathCalc* calc)
{
    return g_helpInstance.GetToolTip(program, calc);
}

ZELVO_EXPORT const char* Executor_GetHTMLHelp(int fileIndex, int line, CompiledProgram* program,
                                              CVirtualScriptApp* host, CVirtualMathCalc* calc, double* letters,
                                              int letterCount, double* params, int paramCount)
{
    g_helpInstance.Init(host, calc);
    return g_helpInstance.GetHTMLHelp(fileIndex, line, program, letters, letterCount, params, paramCount);
}

ZELVO_EXPORT void Executor_BreakExecute()
{
    g_helpInstance.RequestBreak();
}

ZELVO_EXPORT void Executor_StopRun()
{
    g_runInstance.RequestStop();
}

ZELVO_EXPORT int Executor_SetGCodeParameters(const GCODE_PARAMS* block)
{
    return g_runInstance.SetGCodeParameters(block);
}

ZELVO_EXPORT int Executor_StartCNC(CompiledProgram* program, int mode)
{
    return g_runInstance.StartCNC(program, mode);
}

ZELVO_EXPORT int Executor_ResetCNC(int count, const double* values)
{
    return g_runInstance.ResetCNC(count, values);
}

ZELVO_EXPORT int Executor_ConnectCNC()
{
    return 0;
}
