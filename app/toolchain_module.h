// CToolChainDllModule: the tool chain library as the main program binds it. Every ToolChain_* entry
// point the program uses is a pointer that stays null when the library or the name is missing; the
// callers test it and skip the call.
#pragma once

#include <string>
#include <string_view>

#include "include/toolchain_api.h"
#include "toolchain/dll_module.h"

class CToolChainDllModule : public CVirtualDllModule {
public:
    static constexpr const char* kLibraryName = "Zelvo_TCh.so";
    static const platform::ClassId kClassId;

    CToolChainDllModule() = default;
    // Clears every pointer, then the base frees the library.
    ~CToolChainDllModule() override;

    // Loads the library (file: its name, taken beside the program when relative), binds the 44 entry
    // points (each missing name told once to the host) and starts the driver; the answer of
    // ToolChain_LoadDriver, 0 when the library is refused or that entry point is missing.
    using CVirtualDllModule::Load;
    int Load(CVirtualScriptApp* host, const std::string& version, const std::string& iniPath,
             const std::string& file = kLibraryName);
    bool Bind(CVirtualScriptApp* host, std::string_view file) override;
    // Clears every pointer and frees the library.
    void Free();

    // How many of the 44 entry points are bound.
    int BoundCount() const;

#define ZELVO_TC_MEMBER(name) toolchain_api::name##Fn m_##name = nullptr;
    ZELVO_TC_MEMBER(LoadToolChain)
    ZELVO_TC_MEMBER(LoadDriver)
    ZELVO_TC_MEMBER(FreeAll)
    ZELVO_TC_MEMBER(LoadAllPanels)
    ZELVO_TC_MEMBER(OpenAllPanels)
    ZELVO_TC_MEMBER(FinishDriver)
    ZELVO_TC_MEMBER(ShowToolDialog)
    ZELVO_TC_MEMBER(ShowSolidDialog)
    ZELVO_TC_MEMBER(ShowMachineDialog)
    ZELVO_TC_MEMBER(ShowSimDialog)
    ZELVO_TC_MEMBER(SetWorkMode)
    ZELVO_TC_MEMBER(NeedCompile)
    ZELVO_TC_MEMBER(Compile)
    ZELVO_TC_MEMBER(DoExecute)
    ZELVO_TC_MEMBER(CompileAndExecuteAll)
    ZELVO_TC_MEMBER(GetLastErrorInfo)
    ZELVO_TC_MEMBER(GetLastBreakInfo)
    ZELVO_TC_MEMBER(IsBusy)
    ZELVO_TC_MEMBER(IsDriverBusy)
    ZELVO_TC_MEMBER(GetUserKey)
    ZELVO_TC_MEMBER(Stop)
    ZELVO_TC_MEMBER(CentralStop)
    ZELVO_TC_MEMBER(Break)
    ZELVO_TC_MEMBER(MessageToActivePanel)
    ZELVO_TC_MEMBER(IsConfigModified)
    ZELVO_TC_MEMBER(OnEditFileActivate)
    ZELVO_TC_MEMBER(SaveConfigFile)
    ZELVO_TC_MEMBER(GetPanelRect)
    ZELVO_TC_MEMBER(GetIcon)
    ZELVO_TC_MEMBER(UpdateLibrary)
    ZELVO_TC_MEMBER(OnActivate)
    ZELVO_TC_MEMBER(GetDefaultExt)
    ZELVO_TC_MEMBER(GetExtAndFileFilter)
    ZELVO_TC_MEMBER(ActivateCNCFrame)
    ZELVO_TC_MEMBER(ActivateSimFrame)
    ZELVO_TC_MEMBER(GetDriverLogo)
    ZELVO_TC_MEMBER(GetDriverCaption)
    ZELVO_TC_MEMBER(GetToolTip)
    ZELVO_TC_MEMBER(GetHTMLHelp)
    ZELVO_TC_MEMBER(BreakHelp)
    ZELVO_TC_MEMBER(FreeCompilers)
    ZELVO_TC_MEMBER(GetSimBar)
    ZELVO_TC_MEMBER(LoadSolid)
    ZELVO_TC_MEMBER(SaveSolid)
#undef ZELVO_TC_MEMBER

    // The answers the program needs when an entry point is missing.
    std::string DriverCaption() const;  // "" without
    std::string DefaultExt() const;     // ".KP" without
    bool IsBusy() const;                // false without
};

// The one tool chain module of the program.
CToolChainDllModule& ToolChain();
