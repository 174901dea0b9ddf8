// The machining-calculator plug-in's entry points, bound by name by the tool chain and by every tool
// or test that loads Zelvo_SMath.so: their names and function types. The plug-in's definitions
// include this header, so a definition that drifts from its type does not compile.
#pragma once

#include "include/zelvo_export.h"

class CVirtualMathCalc;
class CVirtualScriptApp;
class CVirtualWorker;

namespace calc_api {

// Binds host (may be null) and worker to the one calculator: current worker = default worker =
// worker. Answers host. [ui]
using InitDLLMathFn = CVirtualScriptApp* (*)(CVirtualScriptApp* host, CVirtualWorker* worker);
// The one calculator object of the library: never null, owned by the library. [any]
using GetMathCalcDLLMathFn = CVirtualMathCalc* (*)();

inline constexpr const char* kInitDLLMath = "InitDLL_Math";
inline constexpr const char* kGetMathCalcDLLMath = "GetMathCalcDLL_Math";

}  // namespace calc_api

ZELVO_EXPORT CVirtualScriptApp* InitDLL_Math(CVirtualScriptApp* host, CVirtualWorker* worker);
ZELVO_EXPORT CVirtualMathCalc* GetMathCalcDLL_Math();
