// The entry points of the executor plug-in Zelvo_DinExec.so: declared once here, defined by the
// plug-in (which includes this header), bound by name by the tool chain, the tools and the tests.
// [run] entry points use the run instance, [help] ones the help instance.
#pragma once

#include "core/foundation/linear_array.h"
#include "include/calc_records.h"
#include "include/opcode.h"
#include "include/zelvo_export.h"

class CVirtualMathCalc;
class CVirtualScriptApp;

// Binds the run instance to host (may be null) and calculator and clears its run state. [run]
ZELVO_EXPORT void Executor_Init(CVirtualScriptApp* host, CVirtualMathCalc* calc);
// Runs the program from the editor: start line (0: from the start), mode (non-zero: progress and
// the test worker), parameters P00.. (may be null) and their count. Errors leave as xexec. [run]
ZELVO_EXPORT void Executor_Execute(LinearArray<OPCODE>* program, unsigned startLine, int mode, const double* params,
                                   int count);
// The information text of the block a tool tip is about, or null. [help]
ZELVO_EXPORT const char* Executor_GetToolTip(LinearArray<OPCODE>* program, CVirtualMathCalc* calc);
// The help page for the cursor line (from 0) after a silent run up to it, or null; fills the
// block's letter values and P100 on of params. [help]
ZELVO_EXPORT const char* Executor_GetHTMLHelp(int fileIndex, int line, LinearArray<OPCODE>* program,
                                              CVirtualScriptApp* host, CVirtualMathCalc* calc, double* letters,
                                              int letterCount, double* params, int paramCount);
// Ends a help run before its next record. [any thread]
ZELVO_EXPORT void Executor_BreakExecute();
// Ends the program run before its next record as the operator's stop does (xbreak {0, 0}); the start
// of the next run clears a request no run took. [run, any thread]
ZELVO_EXPORT void Executor_StopRun();
// Keeps a copy of the block and hands it to the calculator; the calculator's answer, 0 without
// one, -1 for a null block. [run]
ZELVO_EXPORT int Executor_SetGCodeParameters(const GCODE_PARAMS* block);
// Starts (after ResetCNC) or continues a run in a mode: 0, 10, 20 run, 1 replays silently, 2 runs
// on the mode-2 feed, -20 the help run. 0, or -1 for a null program or no calculator. [run]
ZELVO_EXPORT int Executor_StartCNC(LinearArray<OPCODE>* program, int mode);
// The next StartCNC starts afresh from the first min(count, 8) values (X, Y, Z, C, ...). [run]
ZELVO_EXPORT int Executor_ResetCNC(int count, const double* values);
// Does nothing; 0.
ZELVO_EXPORT int Executor_ConnectCNC();

namespace executor_api {

using Program = LinearArray<OPCODE>;

inline constexpr auto kInit = ZELVO_ENTRY_POINT(Executor_Init);
inline constexpr auto kExecute = ZELVO_ENTRY_POINT(Executor_Execute);
inline constexpr auto kGetToolTip = ZELVO_ENTRY_POINT(Executor_GetToolTip);
inline constexpr auto kGetHTMLHelp = ZELVO_ENTRY_POINT(Executor_GetHTMLHelp);
inline constexpr auto kBreakExecute = ZELVO_ENTRY_POINT(Executor_BreakExecute);
inline constexpr auto kStopRun = ZELVO_ENTRY_POINT(Executor_StopRun);
inline constexpr auto kSetGCodeParameters = ZELVO_ENTRY_POINT(Executor_SetGCodeParameters);
inline constexpr auto kStartCNC = ZELVO_ENTRY_POINT(Executor_StartCNC);
inline constexpr auto kResetCNC = ZELVO_ENTRY_POINT(Executor_ResetCNC);
inline constexpr auto kConnectCNC = ZELVO_ENTRY_POINT(Executor_ConnectCNC);

// The function-pointer types loaders keep.
using InitFn = decltype(kInit)::Function;
using ExecuteFn = decltype(kExecute)::Function;
using GetToolTipFn = decltype(kGetToolTip)::Function;
using GetHTMLHelpFn = decltype(kGetHTMLHelp)::Function;
using BreakExecuteFn = decltype(kBreakExecute)::Function;
using StopRunFn = decltype(kStopRun)::Function;
using SetGCodeParametersFn = decltype(kSetGCodeParameters)::Function;
using StartCNCFn = decltype(kStartCNC)::Function;
using ResetCNCFn = decltype(kResetCNC)::Function;
using ConnectCNCFn = decltype(kConnectCNC)::Function;

}  // namespace executor_api
