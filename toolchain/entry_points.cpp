// The tool chain library's plain C entry points over its one CToolChain object. Pointer checks of
// the plain-C host's entries are null checks: the platform cannot tell a readable address.
#include <dlfcn.h>

#include <string>

#include "include/CVirtualDriver.h"
#include "include/CVirtualWorker.h"
#include "include/toolchain_api.h"
#include "platform/allocator.h"
#include "toolchain/tool_chain.h"

namespace {

// Built when the library is loaded, destroyed when it is unloaded.
struct Library {
    CToolChain toolChain;
    ~Library() { rtAllocator::Purge(); }
};
Library g_library;

// Every exported function below reaches the same CToolChain through this accessor, so what one
// entry loads or activates is what the next one sees. It takes no lock of its own. The object is a
// namespace-scope global rather than a local built on first use, so it exists before a host can
// call any entry.
CToolChain& TheChain()
{
    return g_library.toolChain;
}

// The product version in the tool chain library's own version block; empty when it has none.
std::string OwnProductVersion()
{
    // dladdr maps an address to the shared object that contains it, so the address of one of this
    // library's own functions yields this library's file path, wherever the host loaded it from.
    // Unlike most C calls it answers 0 on failure.
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&ToolChain_LoadFromIni), &info) == 0 || !info.dli_fname)
        return {};
    const CProjectRCVersion block(info.dli_fname);
    const char* version = nullptr;
    // The pointer refers to storage inside block, which ends with this function. Returning
    // std::string copies the text before block is destroyed; returning the pointer itself would
    // leave it dangling.
    return block.GetProductVersion(&version) ? version : "";
}

}  // namespace

// ---- loading and freeing ----

ZELVO_EXPORT int ToolChain_LoadDriver(CVirtualScriptApp* host, const char* version, const char* iniPath)
{
    return TheChain().LoadDriver(host, version, iniPath) ? 1 : 0;
}

// The chain's number goes out unchanged, not reduced to 0 or 1 as in ToolChain_LoadDriver.
// ToolChain_LoadFromIni reads 0 from the same call as failure.
ZELVO_EXPORT int ToolChain_LoadToolChain(CVirtualScriptApp* host, const char* version, const char* iniPath)
{
    return TheChain().LoadToolChain(host, version, iniPath);
}

ZELVO_EXPORT void ToolChain_LoadAllPanels(void* application)
{
    TheChain().LoadAllPanels(application);
}

ZELVO_EXPORT void ToolChain_OpenAllPanels(intptr_t reserved, int makeVisible, void* modelFrame)
{
    TheChain().OpenAllPanels(reserved, makeVisible, modelFrame);
}

ZELVO_EXPORT int ToolChain_FinishDriver()
{
    TheChain().FinishDriver();
    return 0;
}

ZELVO_EXPORT int ToolChain_FreeAll()
{
    TheChain().FreeAll();
    return 0;
}

ZELVO_EXPORT void ToolChain_FreeCompilers()
{
    TheChain().FreeCompilers();
}

// ---- compile and run ----

ZELVO_EXPORT int ToolChain_SetWorkMode(const char* extension, int mode, intptr_t frameValue)
{
    // The extension is activated before the mode is set, the same order ToolChain_SetCallBack
    // uses. A null extension is passed on as an empty string, and only the result of SetWorkMode
    // decides the answer.
    TheChain().ActivateExt(extension ? extension : "", mode);
    return TheChain().SetWorkMode(mode, frameValue) ? 1 : 0;
}

ZELVO_EXPORT int ToolChain_NeedCompile(const char* path)
{
    return TheChain().NeedCompile(path);
}

ZELVO_EXPORT int ToolChain_Compile(const char* text, int length, int lineCount, const char* path)
{
    return TheChain().Compile(text, length, lineCount, path);
}

ZELVO_EXPORT int ToolChain_DoExecute(int entryLine, int inThread, int mode, const double* params, int count)
{
    return TheChain().DoExecute(entryLine, inThread != 0, mode, params, count);
}

ZELVO_EXPORT int ToolChain_CompileAndExecuteAll(const char* text, int length, int lineCount, const char* path,
                                                int inThread)
{
    return TheChain().CompileAndExecuteAll(text, length, lineCount, path, inThread != 0);
}

ZELVO_EXPORT void ToolChain_GetLastErrorInfo(xexec* error)
{
    if (error)
        *error = TheChain().LastErrorRecord();
}

ZELVO_EXPORT void ToolChain_GetLastBreakInfo(int32_t* words)
{
    // The array must have room for two words, the size ToolChain_GetLastError passes to the same
    // call. Whether there was a break at all is not reported here; a caller that needs to know has
    // to use ToolChain_GetLastError.
    if (words)
        TheChain().GetLastBreak(words);
}

ZELVO_EXPORT int ToolChain_IsBusy()
{
    return TheChain().IsBusy() ? 1 : 0;
}

ZELVO_EXPORT int ToolChain_IsDriverBusy()
{
    // There is no driver until one has been loaded, so a missing driver counts as not busy.
    CVirtualDriver* driver = TheChain().Driver();
    return driver ? driver->IsBusy() : 0;
}

ZELVO_EXPORT int ToolChain_GetUserKey()
{
    // Entries differ in which lookup they use: this one, the break, the panel message and the file
    // activation ask ActiveChainWorker, while the dialogs, the solids, the callbacks and the
    // position ask ActiveWorker. Keep the lookup when changing an entry. Both can give null, which
    // is answered here with 0.
    CVirtualWorker* worker = TheChain().ActiveChainWorker();
    return worker ? worker->GetUserKey(0) : 0;
}

ZELVO_EXPORT void ToolChain_Stop()
{
    // The flag is the only difference between this stop and ToolChain_CentralStop, which passes
    // true.
    TheChain().StopRun(false);
}

ZELVO_EXPORT void ToolChain_CentralStop()
{
    TheChain().StopRun(true);
}

ZELVO_EXPORT void ToolChain_Break()
{
    if (CVirtualWorker* worker = TheChain().ActiveChainWorker())
        worker->Break();
}

ZELVO_EXPORT const char* ToolChain_GetToolTip(const char* text, int cursorOffset, const char* extension)
{
    return TheChain().GetToolTip(text, cursorOffset, extension);
}

ZELVO_EXPORT const char* ToolChain_GetHTMLHelp(int fileIndex, const char* text, int length, int lineCount,
                                               int cursorOffset, const char* extension, double* letters,
                                               int letterCount, double* params, int paramCount)
{
    return TheChain().GetHTMLHelp(fileIndex, text, length, lineCount, cursorOffset, extension, letters, letterCount,
                                  params, paramCount);
}

ZELVO_EXPORT void ToolChain_BreakHelp()
{
    TheChain().BreakHelp();
}

// ---- panels and worker ----

ZELVO_EXPORT int ToolChain_ShowToolDialog()
{
    CVirtualWorker* worker = TheChain().ActiveWorker();
    return worker ? worker->ShowToolDialog() : 0;
}

ZELVO_EXPORT int ToolChain_ShowSolidDialog()
{
    CVirtualWorker* worker = TheChain().ActiveWorker();
    return worker ? worker->ShowSolidDialog() : 0;
}

ZELVO_EXPORT int ToolChain_ShowMachineDialog()
{
    CVirtualWorker* worker = TheChain().ActiveWorker();
    return worker ? worker->ShowMachineDialog() : 0;
}

ZELVO_EXPORT int ToolChain_ShowSimDialog()
{
    CVirtualWorker* worker = TheChain().ActiveWorker();
    return worker ? worker->ShowSimDialog() : 0;
}

ZELVO_EXPORT int ToolChain_MessageToActivePanel(int post, unsigned message, uintptr_t wParam, intptr_t lParam)
{
    CVirtualWorker* worker = TheChain().ActiveChainWorker();
    return worker ? worker->MessageToPanel(post, message, wParam, lParam) : 0;
}

ZELVO_EXPORT void ToolChain_OnEditFileActivate(const char* path)
{
    if (CVirtualWorker* worker = TheChain().ActiveChainWorker())
        worker->OnEditFileActivate(path);
}

ZELVO_EXPORT void ToolChain_GetPanelRect(const char* panelName, ScreenRect* rect, int which)
{
    TheChain().GetPanelRect(panelName, rect, which);
}

ZELVO_EXPORT void* ToolChain_GetIcon(const char* extension)
{
    return extension ? TheChain().GetIcon(extension) : nullptr;
}

ZELVO_EXPORT void ToolChain_UpdateLibrary()
{
    TheChain().UpdateLibrary();
}

ZELVO_EXPORT void ToolChain_OnActivate(int a, int b, int c)
{
    TheChain().OnActivate(a, b, c);
}

ZELVO_EXPORT int ToolChain_IsConfigModified(const char* path)
{
    // A null path, a path that belongs to no panel and a panel without a worker all end in the
    // same answer, 0.
    PANEL_WORKER* panel = path ? TheChain().PanelOfPath(path) : nullptr;
    return panel && panel->worker ? panel->worker->IsConfigModified(path) : 0;
}

ZELVO_EXPORT int ToolChain_SaveConfigFile(const char* path)
{
    PANEL_WORKER* panel = path ? TheChain().PanelOfPath(path) : nullptr;
    // The fallback here is 1, while ToolChain_IsConfigModified falls back to 0 for the same three
    // cases.
    return panel && panel->worker ? panel->worker->SaveConfigFile(path) : 1;
}

ZELVO_EXPORT const char* ToolChain_GetDefaultExt()
{
    const auto& panels = TheChain().Panels();
    // The first panel in the list supplies the default. The pointer belongs to that panel's own
    // string, so it is good only while the panel exists and its extension is unchanged; a host
    // that keeps the value must copy it.
    return panels.empty() ? CToolChain::kFallbackExtension : panels.front()->extension.c_str();
}

ZELVO_EXPORT const char* ToolChain_GetExtAndFileFilter(int index, std::string* filter)
{
    return TheChain().GetExtAndFileFilter(index, filter);
}

// The panels' frames are the panel library's own windows: the library raises them.
ZELVO_EXPORT void ToolChain_ActivateCNCFrame(const char* panelName)
{
    if (PANEL_WORKER* panel = panelName ? TheChain().FindPanel(panelName) : nullptr)
        panel->panel->ActivateFrame(panel->cncFrame);
}
ZELVO_EXPORT void ToolChain_ActivateSimFrame(const char* panelName)
{
    if (PANEL_WORKER* panel = panelName ? TheChain().FindPanel(panelName) : nullptr)
        panel->panel->ActivateFrame(panel->simulatorFrame);
}

ZELVO_EXPORT void* ToolChain_GetSimBar(const char* panelName)
{
    PANEL_WORKER* panel = panelName ? TheChain().FindPanel(panelName) : nullptr;
    return panel ? panel->simulatorBar : nullptr;
}

ZELVO_EXPORT const DriverLogo* ToolChain_GetDriverLogo()
{
    CVirtualDriver* driver = TheChain().Driver();
    return driver ? driver->GetLogo() : nullptr;
}

ZELVO_EXPORT const char* ToolChain_GetDriverCaption()
{
    CVirtualDriver* driver = TheChain().Driver();
    // Both a missing driver and a driver that gives no caption become an empty string, so the host
    // can print the result without a null check. ToolChain_GetDriverLogo does answer null.
    const char* caption = driver ? driver->GetCaption() : nullptr;
    return caption ? caption : "";
}

ZELVO_EXPORT void ToolChain_LoadSolid()
{
    if (CVirtualWorker* worker = TheChain().ActiveWorker())
        worker->LoadSolid();
}

ZELVO_EXPORT void ToolChain_SaveSolid()
{
    if (CVirtualWorker* worker = TheChain().ActiveWorker())
        worker->SaveSolid();
}

// ---- plain-C host ----

ZELVO_EXPORT int ToolChain_LoadFromIni(const char* iniPath)
{
    CToolChain& chain = TheChain();
    // Both loads below are given this library's own product version, so a plain-C host passes only
    // the INI path and no version, unlike a caller of ToolChain_LoadDriver.
    const std::string version = OwnProductVersion();
    // The order is driver, callback host's INI path, chains, panels, and a failure ends the
    // sequence at once. The answer is 0 for success and 1 for failure, the reverse of
    // ToolChain_LoadDriver.
    if (!chain.LoadDriver(nullptr, version.c_str(), iniPath))
        return 1;
    // The callback host answers INI keys from the same file the driver and the chains were read from.
    chain.CallbackHost().SetIniPath(chain.IniPath());
    if (chain.LoadToolChain(nullptr, version.c_str(), iniPath) == 0)
        return 1;
    // The panels are loaded before they are opened. There is no application object or model frame
    // to hand over, and makeVisible is 0.
    chain.LoadAllPanels(nullptr);
    chain.OpenAllPanels(0, 0, nullptr);
    return 0;
}

ZELVO_EXPORT int ToolChain_SetCallBack(int id, void* context, void (*function)())
{
    if (!function)
        return -1;
    CToolChain& chain = TheChain();
    // Two id ranges are served: 1 to kCallbackCount goes to the callback host, and 1000 to 1999
    // goes on to the worker or the driver. For example, id 0 fails both tests and is answered with
    // 1, while 1500, if above kCallbackCount, passes on.
    if (id >= 1 && id <= toolchain_api::kCallbackCount)
        return chain.CallbackHost().SetCallBack(id, context, function) ? 0 : 1;
    if (id < 1000 || id > 1999)
        return 1;
    // With no chain active yet, the default extension is activated in mode 1 first, so that a
    // callback can be registered before the host has chosen a work mode. An already active chain
    // is left as it is.
    if (!chain.ActiveChain()) {
        chain.ActivateExt(chain.DefaultExtension(), 1);
        chain.SetWorkMode(1, 0);
    }
    // The worker takes precedence and the driver is asked only when there is none. With neither,
    // answer stays 0.
    int answer = 0;
    if (CVirtualWorker* worker = chain.ActiveWorker())
        answer = worker->SetCallBack(id, context, function);
    else if (CVirtualDriver* driver = chain.Driver())
        answer = driver->SetCallback(id, context, function);
    // The worker and the driver answer nonzero for success, while this interface answers 0, so the
    // value is turned round: an answer of 1 goes out as 0, and 0 as 1.
    return answer != 0 ? 0 : 1;
}

ZELVO_EXPORT int ToolChain_GetPos(CMD_PARAMS* record)
{
    if (!record)
        return -1;
    CToolChain& chain = TheChain();
    // The worker is preferred to the driver, as in ToolChain_SetCallBack. With neither of them the
    // record is left as the caller filled it and the answer is still 0.
    if (CVirtualWorker* worker = chain.ActiveWorker())
        worker->GetPos(record);
    else if (CVirtualDriver* driver = chain.Driver())
        driver->GetPos(record, 0);
    return 0;
}

ZELVO_EXPORT int ToolChain_CompileFromFile(const char* path)
{
    CToolChain& chain = TheChain();
    if (!path)
        return -1;
    // Only a file that needs compiling is compiled from disk. Otherwise a busy chain is answered
    // with 1, and an idle one gets a Compile call without text or path, whose result is returned.
    if (chain.NeedCompile(path) != 0)
        return chain.CompileFromFile(path);
    if (chain.IsBusy())
        return 1;
    return chain.Compile(nullptr, 0, 0, nullptr);
}

ZELVO_EXPORT int ToolChain_StartCNC(int mode)
{
    return TheChain().StartCNC(mode);
}

ZELVO_EXPORT int ToolChain_GetLastError(int32_t* record)
{
    if (!record)
        return -1;
    // An error takes precedence over a break, and the answer tells which was found: 1 for an
    // error, 2 for a break, 0 for neither, in which case the record is not touched. The record
    // must hold four words: code, 0, line and file index.
    xexec error;
    if (TheChain().GetLastError(&error)) {
        record[0] = error.m_code;
        record[1] = 0;
        record[2] = error.m_line;
        record[3] = error.m_fileIndex;
        return 1;
    }
    int32_t words[2] = {0, 0};
    if (TheChain().GetLastBreak(words)) {
        // The break words come as line, then code, so they are swapped to fit the record. For
        // example, words {12, 7} become {7, 0, 12, -1}; the -1 stands where an error has its file
        // index.
        record[0] = words[1];
        record[1] = 0;
        record[2] = words[0];
        record[3] = -1;
        return 2;
    }
    return 0;
}

ZELVO_EXPORT int ToolChain_FileToIdx(const char* path)
{
    CVirtualScriptApp* host = TheChain().Host();
    return path && host ? host->FileToIndex(path) : -1;
}

ZELVO_EXPORT const char* ToolChain_IdxToFile(int index)
{
    // The returned pointer must outlive the call, so the name is kept in a variable of the calling
    // thread. The next call on the same thread replaces it, while calls on other threads leave it
    // alone.
    thread_local std::string name;
    CVirtualScriptApp* host = TheChain().Host();
    name = host ? host->IndexToFile(index) : std::string();
    return name.c_str();
}

ZELVO_EXPORT int ToolChain_InterruptCompile()
{
    // This sets the host's interrupt flag and returns at once, without waiting for a compile to
    // end. The answer is 0 even when there is no host.
    if (CVirtualScriptApp* host = TheChain().Host())
        host->SetInterrupt(true);
    return 0;
}

ZELVO_EXPORT int ToolChain_ResetCNC(int count, const double* values)
{
    // A null array is accepted when there is nothing to read: a count of 0 with null goes through,
    // a count of 3 with null is answered with -1.
    if (!values && count > 0)
        return -1;
    return TheChain().ResetCNC(count, values);
}

ZELVO_EXPORT int ToolChain_ConnectCNC(double value, int count, const double* values)
{
    (void)value;
    (void)count;
    (void)values;
    return -1;
}

ZELVO_EXPORT int ToolChain_StopCNC()
{
    TheChain().StopCNC();
    return 0;
}

ZELVO_EXPORT int ToolChain_SetGCodeParameters(const GCODE_PARAMS* block)
{
    if (!block)
        return -1;
    return TheChain().SetGCodeParameters(block);
}

ZELVO_EXPORT int ToolChain_DestroyCNC()
{
    // The stop is requested before the join below; joining first could mean waiting until the
    // program ended by itself.
    ToolChain_Stop();
    // The run thread may still read the compiled program's records: it ends before they are freed.
    TheChain().StopAndJoinRunThread();
    TheChain().FreeCompilers();
    ToolChain_FinishDriver();
    ToolChain_FreeAll();
    return 0;
}
