// Function types of the plug-ins' entry points as the tool chain binds them by name: those of the
// compiler, the executor, the calculator and the machine driver come from their own headers; the
// panel library's stand here.
#pragma once

#include <cstdint>

#include "core/foundation/linear_array.h"
#include "include/calc_api.h"
#include "include/compiler_api.h"
#include "include/driver_api.h"
#include "include/executor_api.h"
#include "include/opcode.h"

class CVirtualDriver;
class CVirtualMathCalc;
class CVirtualPanel;
class CVirtualScriptApp;
class CVirtualWorker;

using CompiledProgram = LinearArray<OPCODE>;

namespace panel_entry {
// Frames, bars and icons are the panel library's own objects; the tool chain only passes them on.
using LoadDocViewFn = void (*)(CVirtualScriptApp* host, void* application, const char* iniPath);
using OpenDocViewFn = void* (*)(intptr_t reserved, int makeVisible, void* modelFrame, void** simulatorFrame,
                                void** simulatorBar);
using SetDriverFn = CVirtualPanel* (*)(CVirtualDriver* driver);
using GetWorkerFn = CVirtualWorker* (*)();
using FreeResourcesFn = int (*)();
using GetIconFn = void* (*)();
}  // namespace panel_entry
