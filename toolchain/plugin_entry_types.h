// The plug-ins' entry-point headers as the tool chain binds them by name, and the compiled program
// as the tool chain passes it between compiler and executor.
#pragma once

#include <cstdint>

#include "core/foundation/linear_array.h"
#include "include/calc_api.h"
#include "include/compiler_api.h"
#include "include/driver_api.h"
#include "include/executor_api.h"
#include "include/opcode.h"
#include "include/panel_api.h"

class CVirtualDriver;
class CVirtualMathCalc;
class CVirtualPanel;
class CVirtualScriptApp;
class CVirtualWorker;

using CompiledProgram = LinearArray<OPCODE>;
