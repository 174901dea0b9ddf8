// The calculator plug-in loaded by file name: both entry points bound by name, one calculator
// object that answers before any binding and carries a run once bound.
#include <gtest/gtest.h>

#include "calc/tools/recording_worker.h"
#include "include/CVirtualMathCalc.h"
#include "include/calc_api.h"
#include "include/opcode.h"
#include "platform/module.h"

namespace {

TEST(CalcPlugin, EntryPointsBindAndCarryARun)
{
    platform::Module module;
    ASSERT_TRUE(module.Load(std::string(ZELVO_BIN_DIR) + "/Zelvo_SMath.so")) << module.Error();
    const calc_api::InitDLLMathFn init = module.Bind(calc_api::kInitDLLMath);
    const calc_api::GetMathCalcDLLMathFn get = module.Bind(calc_api::kGetMathCalcDLLMath);
    ASSERT_NE(init, nullptr);
    ASSERT_NE(get, nullptr);
    CVirtualMathCalc* calc = get();
    ASSERT_NE(calc, nullptr);
    EXPECT_EQ(get(), calc);
    // Before any binding: no worker to ask, and the block is kept for the first run.
    EXPECT_EQ(calc->GetFunctionInfo(nullptr), nullptr);
    GCODE_PARAMS params = GCODE_PARAMS::Default();
    params.m_forcedFeed = 250;
    EXPECT_EQ(calc->SetGCodeParameters(&params), 0);

    CRecordingWorker worker;
    EXPECT_EQ(init(nullptr, &worker), nullptr);
    double P[150] = {};
    P[117] = 40;
    P[125] = 1;
    calc->StartProgram(P, 150, "plugin.kp", 0);
    EXPECT_EQ(P[115], 18);
    OPCODE r{};
    r.m_line = 3;
    r.m_fileIndex = 1;
    r.m_kind = OP_G_BLOCK;
    CALC_BLOCK b;
    b.Init();
    b.m_number = 1;
    b.Letter('Z') = -4;
    calc->MotionBlock(&r, &b);
    calc->EndProgram(&r);
    EXPECT_EQ(worker.TakeLines(),
              (std::vector<std::string>{"SetGCodeParameters", "BeginProgram 0", "GetMachineState",
                                        "LinearMove 1 20.000000 - -4.000000 - 0.000000 1", "EndProgram 3"}));
    EXPECT_EQ(worker.GCodeParams().m_forcedFeed, 250);
    init(nullptr, nullptr);
}

}  // namespace
