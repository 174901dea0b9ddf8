// The plain C entry points of the machining-calculator plug-in and its calculator objects: the one
// the tool chain binds, and the one that carries help runs beside it.
#include "calc/lathe_calc.h"
#include "include/calc_api.h"

namespace {

// Built when the library loads, destroyed when it unloads (the run calculator first).
CLatheCalc g_helpCalc(nullptr, false);
CLatheCalc g_calc(&g_helpCalc);

}  // namespace

ZELVO_EXPORT CVirtualScriptApp* InitDLL_Math(CVirtualScriptApp* host, CVirtualWorker* worker)
{
    g_calc.Init(host, worker);
    return host;
}

ZELVO_EXPORT CVirtualMathCalc* GetMathCalcDLL_Math()
{
    return &g_calc;
}
