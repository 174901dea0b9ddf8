// Compiled by CTest with -fsyntax-only, never linked: a plug-in defines its entry points with the
// declarations of its header in view, so a definition whose signature strays from the header is a
// compile error. As it stands this file compiles; each ZELVO_STRAY_* variant must not.
#include <string_view>
#include <type_traits>

#include "include/calc_api.h"
#include "include/compiler_api.h"
#include "include/driver_api.h"
#include "include/executor_api.h"
#include "include/panel_api.h"

#if defined(ZELVO_STRAY_PARAMETER)
ZELVO_EXPORT void Compiler_Compile(const char* text, int length, int lineCount, long fileIndex);
#elif defined(ZELVO_STRAY_RESULT)
ZELVO_EXPORT long Executor_StartCNC(LinearArray<OPCODE>* program, int mode);
#elif defined(ZELVO_STRAY_CONST)
ZELVO_EXPORT const char* Executor_GetToolTip(const LinearArray<OPCODE>* program, CVirtualMathCalc* calc);
#elif defined(ZELVO_STRAY_DRIVER)
ZELVO_EXPORT long SetDebugMode(int debug);
#elif defined(ZELVO_STRAY_PANEL)
ZELVO_EXPORT void* PanelDll_OpenDocView(int reserved, int makeVisible, void* modelFrame, void** simulatorFrame,
                                        void** simulatorBar);
#else
ZELVO_EXPORT int SetDebugMode(int debug);
ZELVO_EXPORT void* PanelDll_OpenDocView(intptr_t reserved, int makeVisible, void* modelFrame, void** simulatorFrame,
                                        void** simulatorBar);
ZELVO_EXPORT void Compiler_Compile(const char* text, int length, int lineCount, int fileIndex);
ZELVO_EXPORT int Executor_StartCNC(LinearArray<OPCODE>* program, int mode);
ZELVO_EXPORT const char* Executor_GetToolTip(LinearArray<OPCODE>* program, CVirtualMathCalc* calc);
#endif

// What a loader binds has the type of the declaration and the name of the exported symbol.
static_assert(std::is_same_v<compiler_api::CompileFn, void (*)(const char*, int, int, int)>);
static_assert(std::is_same_v<executor_api::StartCNCFn, int (*)(LinearArray<OPCODE>*, int)>);
static_assert(std::string_view(compiler_api::kCompile.name) == "Compiler_Compile");
static_assert(std::string_view(executor_api::kStartCNC.name) == "Executor_StartCNC");
static_assert(std::is_same_v<calc_api::InitDLLMathFn, CVirtualScriptApp* (*)(CVirtualScriptApp*, CVirtualWorker*)>);
static_assert(std::string_view(calc_api::kGetMathCalcDLLMath.name) == "GetMathCalcDLL_Math");
static_assert(std::is_same_v<driver_api::SetDebugModeFn, int (*)(int)>);
static_assert(std::string_view(driver_api::kExit.name) == "Exit");
static_assert(std::is_same_v<panel_api::GetWorkerFn, CVirtualWorker* (*)()>);
static_assert(std::string_view(panel_api::kSetDriver.name) == "PanelDll_SetDriver");
