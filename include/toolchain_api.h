// The tool chain library's entry points (Zelvo_TCh.so), bound by name by the main program (the
// first 44) and by a host written in plain C (the last 14). The library's definitions include this
// header, so a definition that strays from its declaration fails to compile; loaders take the
// function types from the aliases below. Text is UTF-8 throughout.
#pragma once

#include <cstdint>
#include <iterator>
#include <string>

#include "include/zelvo_export.h"

class CVirtualScriptApp;
class xexec;
struct CMD_PARAMS;
struct DriverLogo;
struct GCODE_PARAMS;
struct ScreenRect;

// ---- loading and freeing (main program) ----
// Loads the driver that [CNC] Driver names; the host (null: the built-in callback host), its product
// version and the INI file. 1 when a driver was obtained.
ZELVO_EXPORT int ToolChain_LoadDriver(CVirtualScriptApp* host, const char* version, const char* iniPath);
// Loads one chain of compiler, executor, calculator and panel per registered extension; answers 1.
ZELVO_EXPORT int ToolChain_LoadToolChain(CVirtualScriptApp* host, const char* version, const char* iniPath);
// Lets every panel register its documents with the application object (null for a plain-C host).
ZELVO_EXPORT void ToolChain_LoadAllPanels(void* application);
// Opens every panel's windows, initialises the driver from the INI file and hands it to the panels.
ZELVO_EXPORT void ToolChain_OpenAllPanels(intptr_t reserved, int makeVisible, void* modelFrame);
// The driver library's Exit; 0.
ZELVO_EXPORT int ToolChain_FinishDriver();
// Frees every chain, panel and the driver; 0.
ZELVO_EXPORT int ToolChain_FreeAll();
// Compiler_FreeResources of every chain.
ZELVO_EXPORT void ToolChain_FreeCompilers();

// ---- compile and run (main program) ----
// Activates the chain of the extension, then sets the work mode on every worker; 1 when set.
ZELVO_EXPORT int ToolChain_SetWorkMode(const char* extension, int mode, intptr_t frameValue);
// 1 when the file must be compiled (or the chain is busy or missing), else the compiler's answer.
ZELVO_EXPORT int ToolChain_NeedCompile(const char* path);
// Compiles text (null: the file at path when length is 0); 0 done, 1 error, 2 break, -1 busy or fault.
ZELVO_EXPORT int ToolChain_Compile(const char* text, int length, int lineCount, const char* path);
// Runs the compiled program from entryLine (inThread: on the run thread, answering 0 when started);
// the parameters P00.. (count taken unsigned, at most 150). Results as ToolChain_Compile.
ZELVO_EXPORT int ToolChain_DoExecute(int entryLine, int inThread, int mode, const double* params, int count);
// Compile, then run from the start when the compile succeeded.
ZELVO_EXPORT int ToolChain_CompileAndExecuteAll(const char* text, int length, int lineCount, const char* path,
                                                int inThread);
// Copies the last error into *error (nothing when error is null or no error was kept).
ZELVO_EXPORT void ToolChain_GetLastErrorInfo(xexec* error);
// Copies the last break's two words.
ZELVO_EXPORT void ToolChain_GetLastBreakInfo(int32_t* words);
// 1 while a run or a compile is under way.
ZELVO_EXPORT int ToolChain_IsBusy();
// The driver's IsBusy; 0 without driver.
ZELVO_EXPORT int ToolChain_IsDriverBusy();
// The active chain's worker GetUserKey(0); 0 without.
ZELVO_EXPORT int ToolChain_GetUserKey();
// Stop, central stop and break requests to the active chain's worker; a stop or central stop also
// ends a run under way before the executor's next record.
ZELVO_EXPORT void ToolChain_Stop();
ZELVO_EXPORT void ToolChain_CentralStop();
ZELVO_EXPORT void ToolChain_Break();
// The tool tip of the text at the cursor (byte offset) for the chain of the extension; null for none.
ZELVO_EXPORT const char* ToolChain_GetToolTip(const char* text, int cursorOffset, const char* extension);
// The help page name for the cursor, or null; fills the block's letter values and P100 on of params.
ZELVO_EXPORT const char* ToolChain_GetHTMLHelp(int fileIndex, const char* text, int length, int lineCount,
                                               int cursorOffset, const char* extension, double* letters,
                                               int letterCount, double* params, int paramCount);
// Stops help compiles and help runs of every chain.
ZELVO_EXPORT void ToolChain_BreakHelp();

// ---- panels and worker (main program) ----
// The active worker's dialogs; 0 without active worker.
ZELVO_EXPORT int ToolChain_ShowToolDialog();
ZELVO_EXPORT int ToolChain_ShowSolidDialog();
ZELVO_EXPORT int ToolChain_ShowMachineDialog();
ZELVO_EXPORT int ToolChain_ShowSimDialog();
// A window message to the active chain's panel; its answer, 0 without.
ZELVO_EXPORT int ToolChain_MessageToActivePanel(int post, unsigned message, uintptr_t wParam, intptr_t lParam);
ZELVO_EXPORT void ToolChain_OnEditFileActivate(const char* path);
// The rectangle of the named panel (null: the active chain's); cleared when there is none.
ZELVO_EXPORT void ToolChain_GetPanelRect(const char* panelName, ScreenRect* rect, int which);
// The panel icon of an extension, or null (only with several panels the driver allows).
ZELVO_EXPORT void* ToolChain_GetIcon(const char* extension);
// Hands the host's library folder to every worker again.
ZELVO_EXPORT void ToolChain_UpdateLibrary();
// Application activation: every worker's SetPanelOption.
ZELVO_EXPORT void ToolChain_OnActivate(int a, int b, int c);
// Whether the settings of the program at path are modified (0 without a matching worker).
ZELVO_EXPORT int ToolChain_IsConfigModified(const char* path);
// Saves the settings of the program at path (1 without a matching worker).
ZELVO_EXPORT int ToolChain_SaveConfigFile(const char* path);
// The first panel's extension, else ".KP".
ZELVO_EXPORT const char* ToolChain_GetDefaultExt();
// The extension of entry index with its file filter into *filter (may be null); null out of range.
ZELVO_EXPORT const char* ToolChain_GetExtAndFileFilter(int index, std::string* filter);
ZELVO_EXPORT void ToolChain_ActivateCNCFrame(const char* panelName);
ZELVO_EXPORT void ToolChain_ActivateSimFrame(const char* panelName);
ZELVO_EXPORT void* ToolChain_GetSimBar(const char* panelName);
// The driver's logo (null without driver) and caption ("" without driver).
ZELVO_EXPORT const DriverLogo* ToolChain_GetDriverLogo();
ZELVO_EXPORT const char* ToolChain_GetDriverCaption();
ZELVO_EXPORT void ToolChain_LoadSolid();
ZELVO_EXPORT void ToolChain_SaveSolid();

// ---- plain-C host ----
// Loads driver, chains and panels from the INI file with the callback host; 0 loaded, 1 failed.
ZELVO_EXPORT int ToolChain_LoadFromIni(const char* iniPath);
// Registers callback id (1..23 the host's, 1000..1999 the worker's or driver's): 0 stored, 1 not
// stored, -1 null function.
ZELVO_EXPORT int ToolChain_SetCallBack(int id, void* context, void (*function)());
// The machine position into the record (its first 328 bytes at least); 0, or -1 for a null record.
ZELVO_EXPORT int ToolChain_GetPos(CMD_PARAMS* record);
// Compiles the file on the run thread when it needs compiling; 0 started or compiled, 1 busy, -1
// no path or thread not started.
ZELVO_EXPORT int ToolChain_CompileFromFile(const char* path);
// Starts a machine run of the mode on the run thread.
ZELVO_EXPORT int ToolChain_StartCNC(int mode);
// {code, 0, line, file index} of the last error (answer 1) or {second, 0, first, -1} of the last
// break (answer 2); 0 and nothing written when neither; -1 for a null array.
ZELVO_EXPORT int ToolChain_GetLastError(int32_t* record);
ZELVO_EXPORT int ToolChain_FileToIdx(const char* path);
// The file name of an index; "" without host. Valid on the calling thread until its next call.
ZELVO_EXPORT const char* ToolChain_IdxToFile(int index);
// The compile under way stops; 0.
ZELVO_EXPORT int ToolChain_InterruptCompile();
ZELVO_EXPORT int ToolChain_ResetCNC(int count, const double* values);
// Not supported: -1.
ZELVO_EXPORT int ToolChain_ConnectCNC(double value, int count, const double* values);
// Break request to the running chain's calculator (else its worker); 0.
ZELVO_EXPORT int ToolChain_StopCNC();
ZELVO_EXPORT int ToolChain_SetGCodeParameters(const GCODE_PARAMS* block);
// Stop, free the compilers, finish the driver, free everything; 0.
ZELVO_EXPORT int ToolChain_DestroyCNC();

namespace toolchain_api {

// Function types of the entry points, for loaders that bind them by name.
#define ZELVO_TOOLCHAIN_ENTRY_POINTS(X)                                                                                \
    X(LoadDriver)                                                                                                      \
    X(LoadToolChain) X(LoadAllPanels) X(OpenAllPanels) X(FinishDriver) X(FreeAll) X(FreeCompilers) X(SetWorkMode)      \
        X(NeedCompile) X(Compile) X(DoExecute) X(CompileAndExecuteAll) X(GetLastErrorInfo) X(GetLastBreakInfo)         \
            X(IsBusy) X(IsDriverBusy) X(GetUserKey) X(Stop) X(CentralStop) X(Break) X(GetToolTip) X(GetHTMLHelp)       \
                X(BreakHelp) X(ShowToolDialog) X(ShowSolidDialog) X(ShowMachineDialog) X(ShowSimDialog)                \
                    X(MessageToActivePanel) X(OnEditFileActivate) X(GetPanelRect) X(GetIcon) X(UpdateLibrary)          \
                        X(OnActivate) X(IsConfigModified) X(SaveConfigFile) X(GetDefaultExt) X(GetExtAndFileFilter)    \
                            X(ActivateCNCFrame) X(ActivateSimFrame) X(GetSimBar) X(GetDriverLogo) X(GetDriverCaption)  \
                                X(LoadSolid) X(SaveSolid) X(LoadFromIni) X(SetCallBack) X(GetPos) X(CompileFromFile)   \
                                    X(StartCNC) X(GetLastError) X(FileToIdx) X(IdxToFile) X(InterruptCompile)          \
                                        X(ResetCNC) X(ConnectCNC) X(StopCNC) X(SetGCodeParameters) X(DestroyCNC)

#define ZELVO_TOOLCHAIN_TYPE(name) using name##Fn = decltype(&ToolChain_##name);
ZELVO_TOOLCHAIN_ENTRY_POINTS(ZELVO_TOOLCHAIN_TYPE)
#undef ZELVO_TOOLCHAIN_TYPE

// Every entry point's name: the main program's 44 first, then the plain-C host's 14.
inline constexpr const char* kEntryPointNames[] = {
#define ZELVO_TOOLCHAIN_NAME(name) "ToolChain_" #name,
    ZELVO_TOOLCHAIN_ENTRY_POINTS(ZELVO_TOOLCHAIN_NAME)
#undef ZELVO_TOOLCHAIN_NAME
};
inline constexpr int kMainProgramEntryPoints = 44;
inline constexpr int kPlainHostEntryPoints = 14;
static_assert(std::size(kEntryPointNames) == kMainProgramEntryPoints + kPlainHostEntryPoints);

// A host callback as ToolChain_SetCallBack stores it (called with the signature of its id).
using CallbackFunction = void (*)();

// Callback ids of the plain-C host, one per host operation; each callback takes its context first.
enum CallbackId : int {
    kOutputTrace = 1,  // (ctx, int flags, const char* text, const MESSAGE_RECORD* record)
    kOutputMessage,    // (ctx, int flags, const char* text, const MESSAGE_RECORD* record) -> int
    kIsDebugMode,      // (ctx) -> int
    kIsVerbose,        // (ctx) -> int
    kGetLibraryPath,   // (ctx) -> const char*
    kGetToolsFolder,   // (ctx) -> const char*
    kGetSystemFolder,  // (ctx) -> const char*
    kGetFileText,      // (ctx, const char* path, int* length, int* lineCount) -> char* (malloc)
    kGetFileLine,      // (ctx, const char* path, int line, int* length) -> char* (malloc)
    kGetFileTime,      // (ctx, int index) -> uint64_t
    kPumpMessages,     // (ctx, int message)
    kGetIniString,     // (ctx, const char* section, const char* key, const char* def) -> char* (malloc)
    kGetIniDouble,     // (ctx, const char* section, const char* key, double def) -> double
    kGetIniInt,        // (ctx, const char* section, const char* key, int def) -> int
    kReportState,      // (ctx, int line, int file, const char* text, int, int, const double* P, int count) -> int
    kReportBlock,      // (ctx, int line, int file, const char* text) -> int
    kIsBreakpoint,     // (ctx, int line, int file) -> int
    kReportError,      // (ctx, int line, int file, const char* text, const MESSAGE_RECORD* record)
    kEndOfRun,         // (ctx)
    kIsStepping,       // (ctx) -> int
    kIsManualMode,     // (ctx) -> int
    kPanelModeKey,     // (ctx, int key)
    kPanelActionKey,   // (ctx, int key)
    kCallbackCount = kPanelActionKey,
};

}  // namespace toolchain_api
