// The executor plug-in's entry points, bound by name by the tool chain (and by tools and tests
// that load Zelvo_DinExec.so): their names and function types, in the order they are bound.
#pragma once

#include "include/calc_records.h"

class CVirtualMathCalc;
class CVirtualScriptApp;
struct OPCODE;
template <class T, class BlockAlloc> class LinearArray;
struct RtBlockAllocator;

namespace executor_api {

using Program = LinearArray<OPCODE, RtBlockAllocator>;

// Binds the run instance to host (may be null) and calculator and clears its run state. [run]
using InitFn = void (*)(CVirtualScriptApp* host, CVirtualMathCalc* calc);
// Runs the program from the editor: start line (0: from the start), mode (non-zero: progress and
// the test worker), parameters P00.. (may be null) and their count. Errors leave as xexec. [run]
using ExecuteFn = void (*)(Program* program, unsigned startLine, int mode, const double* params, int count);
// The information text of the block a tool tip is about, or null. [help]
using GetToolTipFn = const char* (*)(Program* program, CVirtualMathCalc* calc);
// The help page for the cursor line (from 0) after a silent run up to it, or null; fills the
// block's letter values and P100 on of params. [help]
using GetHTMLHelpFn = const char* (*)(int fileIndex, int line, Program* program, CVirtualScriptApp* host,
                                      CVirtualMathCalc* calc, double* letters, int letterCount, double* params,
                                      int paramCount);
// Ends a help run before its next record. [any thread]
using BreakExecuteFn = void (*)();
// Keeps a copy of the block and hands it to the calculator; the calculator's answer, 0 without
// one, -1 for a null block. [run]
using SetGCodeParametersFn = int (*)(const GCODE_PARAMS* block);
// Starts (after ResetCNC) or continues a run in a mode: 0, 10, 20 run, 1 replays silently, 2 runs
// on the mode-2 feed, -20 the help run. 0, or -1 for a null program or no calculator. [run]
using StartCNCFn = int (*)(Program* program, int mode);
// The next StartCNC starts afresh from the first min(count, 8) values (X, Y, Z, C, ...). [run]
using ResetCNCFn = int (*)(int count, const double* values);
// Does nothing; 0.
using ConnectCNCFn = int (*)();

inline constexpr const char* kInit = "Executor_Init";
inline constexpr const char* kExecute = "Executor_Execute";
inline constexpr const char* kGetToolTip = "Executor_GetToolTip";
inline constexpr const char* kGetHTMLHelp = "Executor_GetHTMLHelp";
inline constexpr const char* kBreakExecute = "Executor_BreakExecute";
inline constexpr const char* kSetGCodeParameters = "Executor_SetGCodeParameters";
inline constexpr const char* kStartCNC = "Executor_StartCNC";
inline constexpr const char* kResetCNC = "Executor_ResetCNC";
inline constexpr const char* kConnectCNC = "Executor_ConnectCNC";

}  // namespace executor_api
