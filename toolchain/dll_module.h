// Plug-in libraries as the tool chain reaches them: a module object per library that checks the
// library's identity from its file (product version, class identifier) before loading it, binds its
// entry points by name and calls them, giving a fixed answer for an entry point the library lacks.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/module.h"
#include "toolchain/plugin_entry_types.h"

class CVirtualScriptApp;

// The version block of a library file, read without loading the library.
class CProjectRCVersion {
public:
    explicit CProjectRCVersion(const std::string& file);
    virtual ~CProjectRCVersion() = default;

    // The "ProductVersion" value; false when the file has no block or no such value.
    bool GetProductVersion(const char** out) const;
    // The "SpecialBuild" value (the class identifier); false as above.
    bool GetSpecialBuild(const char** out) const;
    // Whether the file carries a version block at all.
    bool HasBlock() const { return m_block.has_value(); }

private:
    bool Value(const char* name, const char** out) const;
    std::optional<platform::VersionBlock> m_block;
    std::string m_values[2];  // the two values, kept NUL-terminated for the outs
};

class CVirtualDllModule {
public:
    CVirtualDllModule() = default;
    CVirtualDllModule(const CVirtualDllModule&) = delete;
    CVirtualDllModule& operator=(const CVirtualDllModule&) = delete;
    // Unloads the library: entry points bound from it are gone with it.
    virtual ~CVirtualDllModule() = default;

    // The refusals: each shows its message box through the host (when there is one) and answers
    // false, so that Load can answer it.
    virtual bool ReportBadClassId(CVirtualScriptApp* host, std::string_view file, const platform::ClassId& expected,
                                  const platform::ClassId& found);
    virtual bool ReportBadVersion(CVirtualScriptApp* host, std::string_view file, std::string_view expected,
                                  std::string_view found);
    virtual bool ReportNotFound(CVirtualScriptApp* host, std::string_view file);
    // Any other refusal of the file: format names it with %s, then the detail with a second %s.
    bool ReportRefusal(CVirtualScriptApp* host, const char* format, std::string_view file,
                       std::string_view detail = {});
    // The entry point, or null after telling the user (when there is a host) that it is missing.
    virtual void* GetProc(CVirtualScriptApp* host, std::string_view file, const char* name);
    // Checks the file's version block against version (empty: not checked) and the class identifier,
    // then loads it. A refused library is never loaded, so none of its code runs; a file without a
    // version block is not one of the deliverables and is refused too.
    virtual bool Load(CVirtualScriptApp* host, const std::string& file, std::string_view version,
                      const platform::ClassId* expected);
    // Binds every entry point of the kind; missing ones stay null (each told once). False when one
    // the kind cannot work without is missing: such a library is not of the kind its slot names.
    virtual bool Bind(CVirtualScriptApp* host, std::string_view file) = 0;

    bool IsLoaded() const { return m_library.IsLoaded(); }

protected:
    template <class F>
    void BindOne(CVirtualScriptApp* host, std::string_view file, F& slot, const char* name)
    {
        slot = reinterpret_cast<F>(GetProc(host, file, name));
    }

    platform::Module m_library;
};

// The panel library (Merkan_DV).
class CPanelDllModule : public CVirtualDllModule {
public:
    // The class identifier of the deliverable this slot takes (an INI line naming another is refused).
    static const platform::ClassId kSlotClassId;

    bool Bind(CVirtualScriptApp* host, std::string_view file) override;

    void LoadDocView(CVirtualScriptApp* host, void* application, const char* iniPath);
    // Clears *simulatorFrame first; null (no frame) when missing.
    void* OpenDocView(intptr_t reserved, int makeVisible, void* modelFrame, void** simulatorFrame, void** simulatorBar);
    void SetDriver(CVirtualDriver* driver);
    CVirtualWorker* GetWorker();
    void FreeResources();
    void* GetIcon();
    // Raises frame (one the library gave) when visible; nothing when the entry point is missing.
    void ActivateFrame(void* frame);

    panel_api::LoadDocViewFn m_loadDocView = nullptr;
    panel_api::OpenDocViewFn m_openDocView = nullptr;
    panel_api::SetDriverFn m_setDriver = nullptr;
    panel_api::GetWorkerFn m_getWorker = nullptr;
    panel_api::FreeResourcesFn m_freeResources = nullptr;
    panel_api::GetIconFn m_getIcon = nullptr;
    panel_api::ActivateFrameFn m_activateFrame = nullptr;
};

// The machine driver library (Zelvo_PCDrv2).
class CDriverDllModule : public CVirtualDllModule {
public:
    // The class identifier of the deliverable this slot takes (an INI line naming another is refused).
    static const platform::ClassId kSlotClassId;

    bool Bind(CVirtualScriptApp* host, std::string_view file) override;

    CVirtualDriver* GetDriver();
    void SetScriptApp(CVirtualScriptApp* host);
    void SetDebugMode(bool debug);
    void InitFromIni(const char* iniPath);
    void Exit();

    driver_api::GetDriverFn m_getDriver = nullptr;
    driver_api::SetScriptAppFn m_setScriptApp = nullptr;
    driver_api::SetDebugModeFn m_setDebugMode = nullptr;
    driver_api::InitFromIniFn m_initFromIni = nullptr;
    driver_api::ExitFn m_exit = nullptr;
};

// The compiler library (Zelvo_ZozOvor).
class CCompilerDllModule : public CVirtualDllModule {
public:
    // The class identifier of the deliverable this slot takes (an INI line naming another is refused).
    static const platform::ClassId kSlotClassId;

    bool Bind(CVirtualScriptApp* host, std::string_view file) override;

    void Init(CVirtualScriptApp* host);
    void Compile(const char* text, int length, int lineCount, int fileIndex);
    // The compiled program; the module's own empty program when the entry point is missing.
    CompiledProgram* GetBinary();
    int NeedCompile(int fileIndex);
    CompiledProgram* CompileForHelp(CVirtualScriptApp* host, int fileIndex, const char* text, int length, int lineCount,
                                    int cursorOffset);
    void Flush();
    void FreeResources();
    void BreakCompile();

    compiler_api::InitFn m_init = nullptr;
    compiler_api::FreeResourcesFn m_freeResources = nullptr;
    compiler_api::GetBinaryFn m_getBinary = nullptr;
    compiler_api::NeedCompileFn m_needCompile = nullptr;
    compiler_api::CompileFn m_compile = nullptr;
    compiler_api::FlushFn m_flush = nullptr;
    compiler_api::CompileForHelpFn m_compileForHelp = nullptr;
    compiler_api::BreakCompileFn m_breakCompile = nullptr;

private:
    CompiledProgram m_emptyProgram{1, 1};  // stands in for a program the library cannot give
};

// The executor library (Zelvo_DinExec).
class CExecDllModule : public CVirtualDllModule {
public:
    // The class identifier of the deliverable this slot takes (an INI line naming another is refused).
    static const platform::ClassId kSlotClassId;

    bool Bind(CVirtualScriptApp* host, std::string_view file) override;

    void Init(CVirtualScriptApp* host, CVirtualMathCalc* calc);
    void Execute(CompiledProgram* program, unsigned entryLine, int mode, const double* params, int count);
    const char* GetToolTip(CompiledProgram* program, CVirtualMathCalc* calc);
    const char* GetHTMLHelp(int fileIndex, int line, CompiledProgram* program, CVirtualScriptApp* host,
                            CVirtualMathCalc* calc, double* letters, int letterCount, double* params, int paramCount);
    void BreakExecute();
    // Ends the program run before its next record, as the operator's stop does.
    void StopRun();
    // -1 when missing.
    int SetGCodeParameters(const GCODE_PARAMS* block);
    int StartCNC(CompiledProgram* program, int mode);
    int ResetCNC(int count, const double* values);

    executor_api::InitFn m_init = nullptr;
    executor_api::ExecuteFn m_execute = nullptr;
    executor_api::GetToolTipFn m_getToolTip = nullptr;
    executor_api::GetHTMLHelpFn m_getHTMLHelp = nullptr;
    executor_api::BreakExecuteFn m_breakExecute = nullptr;
    executor_api::StopRunFn m_stopRun = nullptr;
    executor_api::SetGCodeParametersFn m_setGCodeParameters = nullptr;
    executor_api::StartCNCFn m_startCNC = nullptr;
    executor_api::ResetCNCFn m_resetCNC = nullptr;
    executor_api::ConnectCNCFn m_connectCNC = nullptr;
};

// The machining calculator library (Zelvo_SMath).
class CMathDllModule : public CVirtualDllModule {
public:
    // The class identifier of the deliverable this slot takes (an INI line naming another is refused).
    static const platform::ClassId kSlotClassId;

    bool Bind(CVirtualScriptApp* host, std::string_view file) override;

    void Init(CVirtualScriptApp* host, CVirtualWorker* worker);
    CVirtualMathCalc* GetMathCalc();

    calc_api::InitDLLMathFn m_init = nullptr;
    calc_api::GetMathCalcDLLMathFn m_getMathCalc = nullptr;
};

// Loads a plug-in of a kind: the "Načítá se %s..." notice, the identity check against the slot and
// the file, the binding. Null when the library was refused (the refusal was shown) or lacks an entry
// point its kind cannot work without.
template <class Kind>
std::unique_ptr<Kind> LoadPluginModule(CVirtualScriptApp* host, const std::string& file, std::string_view version,
                                       const platform::ClassId& classId);

void TraceLoading(CVirtualScriptApp* host, std::string_view file);

template <class Kind>
std::unique_ptr<Kind> LoadPluginModule(CVirtualScriptApp* host, const std::string& file, std::string_view version,
                                       const platform::ClassId& classId)
{
    auto module = std::make_unique<Kind>();
    TraceLoading(host, file);
    // The INI line's identifier must be the slot's: a library of another kind named with its own
    // identifier would pass the file's check.
    if (classId != Kind::kSlotClassId) {
        module->ReportBadClassId(host, file, Kind::kSlotClassId, classId);
        return nullptr;
    }
    if (!module->Load(host, file, version, &classId) || !module->Bind(host, file))
        return nullptr;
    return module;
}
