// Binding of the tool chain library: the 44 entry points of the main program in their order.
#include "app/toolchain_module.h"

#include "include/CVirtualScriptApp.h"

namespace {

// Every entry point the program binds, with its slot, in binding order.
#define ZELVO_TC_SLOTS(X)                                                                                              \
    X(LoadToolChain)                                                                                                   \
    X(LoadDriver)                                                                                                      \
    X(FreeAll)                                                                                                         \
    X(LoadAllPanels) X(OpenAllPanels) X(FinishDriver) X(ShowToolDialog) X(ShowSolidDialog) X(ShowMachineDialog)        \
        X(ShowSimDialog) X(SetWorkMode) X(NeedCompile) X(Compile) X(DoExecute) X(CompileAndExecuteAll)                 \
            X(GetLastErrorInfo) X(GetLastBreakInfo) X(IsBusy) X(IsDriverBusy) X(GetUserKey) X(Stop) X(CentralStop)     \
                X(Break) X(MessageToActivePanel) X(IsConfigModified) X(OnEditFileActivate) X(SaveConfigFile)           \
                    X(GetPanelRect) X(GetIcon) X(UpdateLibrary) X(OnActivate) X(GetDefaultExt) X(GetExtAndFileFilter)  \
                        X(ActivateCNCFrame) X(ActivateSimFrame) X(GetDriverLogo) X(GetDriverCaption) X(GetToolTip)     \
                            X(GetHTMLHelp) X(BreakHelp) X(FreeCompilers) X(GetSimBar) X(LoadSolid) X(SaveSolid)

#define ZELVO_TC_COUNT(name) +1
// Each slot expands to +1, and the sum must equal kMainProgramEntryPoints. Only this list is
// checked: a pointer added to the header's member list alone passes and stays null.
static_assert(0 ZELVO_TC_SLOTS(ZELVO_TC_COUNT) == toolchain_api::kMainProgramEntryPoints);
#undef ZELVO_TC_COUNT

}  // namespace

const platform::ClassId CToolChainDllModule::kClassId = *platform::ParseClassId(ZELVO_TOOLCHAIN_CLASSID);

CToolChainDllModule::~CToolChainDllModule()
{
    Free();
}

int CToolChainDllModule::Load(CVirtualScriptApp* host, const std::string& version, const std::string& iniPath,
                              const std::string& file)
{
    if (!CVirtualDllModule::Load(host, file, version, &kClassId))
        return 0;
    // Bind answers false only when ToolChain_LoadDriver is missing, so the call below needs no
    // null test; any other missing name leaves its pointer null and the start goes on.
    if (!Bind(host, file))
        return 0;
    return m_LoadDriver(host, version.c_str(), iniPath.c_str());
}

bool CToolChainDllModule::Bind(CVirtualScriptApp* host, std::string_view file)
{
// For Compile this becomes BindOne(host, file, m_Compile, "ToolChain_Compile"), so a slot's name
// must match both the member and the library's entry point.
#define ZELVO_TC_BIND(name) BindOne(host, file, m_##name, "ToolChain_" #name);
    ZELVO_TC_SLOTS(ZELVO_TC_BIND)
#undef ZELVO_TC_BIND
    return m_LoadDriver != nullptr;  // without it nothing of the chain starts
}

void CToolChainDllModule::Free()
{
// The pointers are cleared before the library goes: one left set would pass the callers' null test
// and lead into unloaded code.
#define ZELVO_TC_CLEAR(name) m_##name = nullptr;
    ZELVO_TC_SLOTS(ZELVO_TC_CLEAR)
#undef ZELVO_TC_CLEAR
    m_library.Unload();
}

int CToolChainDllModule::BoundCount() const
{
    int count = 0;
// The comparison is made before +=, so a bound pointer adds 1 and a null one 0.
#define ZELVO_TC_BOUND(name) count += m_##name != nullptr;
    ZELVO_TC_SLOTS(ZELVO_TC_BOUND)
#undef ZELVO_TC_BOUND
    return count;
}

std::string CToolChainDllModule::DriverCaption() const
{
    // A missing entry point and a null answer both end as "", since a std::string must not be
    // built from null.
    const char* caption = m_GetDriverCaption ? m_GetDriverCaption() : nullptr;
    return caption ? caption : "";
}

std::string CToolChainDllModule::DefaultExt() const
{
    const char* ext = m_GetDefaultExt ? m_GetDefaultExt() : nullptr;
    return ext && *ext ? ext : ".KP";
}

bool CToolChainDllModule::IsBusy() const
{
    // A missing entry point reads as not busy, so CZelvoApp::RequestEnd then closes the frame
    // without waiting for a run.
    return m_IsBusy && m_IsBusy() != 0;
}

CToolChainDllModule& ToolChain()
{
    // Built at the first call and destroyed at program exit; CZelvoApp::ExitInstance frees the
    // library earlier, once the main frame is gone.
    static CToolChainDllModule module;
    return module;
}
