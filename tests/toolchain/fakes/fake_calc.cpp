// A calculator plug-in for the tool chain's tests: records its binding and breaks.
#include "include/CVirtualScriptApp.h"
#include "include/calc_api.h"
#include "include/zelvo_export.h"
#include "tests/toolchain/fakes/fake_recorder.h"
#include "tests/worker/test_calc.h"

namespace {
class FakeCalc : public ForwardingCalc {
public:
    void SetWorker(CVirtualWorker* worker) override
    {
        // Recorded before the call is passed on, so the entry comes ahead of anything the base
        // class does.
        FakeRecord(std::string("calc.SetWorker") + (worker ? " worker" : " null"));
        ForwardingCalc::SetWorker(worker);
    }
    int Break() override
    {
        FakeRecord("calc.Break");
        return ForwardingCalc::Break();
    }
};
// The plug-in owns this one object and hands out its address, so the caller must neither delete it
// nor use it after the plug-in is unloaded.
FakeCalc g_calc;
}  // namespace

ZELVO_EXPORT CVirtualScriptApp* InitDLL_Math(CVirtualScriptApp* host, CVirtualWorker* worker)
{
    FakeRecord(std::string("calc.Init ") + (host ? "host" : "null") + (worker ? " worker" : " noworker"));
    g_calc.Init(host, worker);
    return host;
}

ZELVO_EXPORT CVirtualMathCalc* GetMathCalcDLL_Math()
{
    return &g_calc;
}
