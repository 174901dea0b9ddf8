// The entry points of the machining-calculator plug-in Zelvo_SMath.so: declared once here, defined
// by the plug-in (which includes this header), bound by name by the tool chain, the tools and the
// tests.
#pragma once

#include "include/zelvo_export.h"

class CVirtualMathCalc;
class CVirtualScriptApp;
class CVirtualWorker;

// Binds host (may be null) and worker to the library's calculator: current worker = default
// worker = worker. Answers host. [ui]
ZELVO_EXPORT CVirtualScriptApp* InitDLL_Math(CVirtualScriptApp* host, CVirtualWorker* worker);
// The library's one calculator object: never null, owned by the library, never freed by callers. [any]
ZELVO_EXPORT CVirtualMathCalc* GetMathCalcDLL_Math();

namespace calc_api {

inline constexpr auto kInitDLLMath = ZELVO_ENTRY_POINT(InitDLL_Math);
inline constexpr auto kGetMathCalcDLLMath = ZELVO_ENTRY_POINT(GetMathCalcDLL_Math);

// The function-pointer types loaders keep.
using InitDLLMathFn = decltype(kInitDLLMath)::Function;
using GetMathCalcDLLMathFn = decltype(kGetMathCalcDLLMath)::Function;

}  // namespace calc_api
