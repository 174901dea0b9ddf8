// The tool chain's configuration: the INI file's driver and extension lines, loading the driver and
// the chains, opening the panels, activating and binding a chain, work modes and freeing.
#include "toolchain/tool_chain.h"

#include <cerrno>
#include <filesystem>
#include <string>
#include <utility>

#include "include/CVirtualDriver.h"
#include "include/CVirtualMathCalc.h"
#include "include/CVirtualWorker.h"
#include "platform/paths.h"
#include "platform/profile.h"
#include "platform/prompt.h"
#include "toolchain/toolchain_messages.h"

namespace fs = std::filesystem;

namespace {

constexpr size_t kClassIdLimit = 254;     // the class identifier's part of a library line
constexpr size_t kExtensionLimit = 255;   // "Ext%i" (256)
constexpr size_t kFilterLimit = 519;      // "FileFilter%i" (520)
constexpr size_t kPanelNameLimit = 255;   // a panel name is compared in 256 characters

// Only the ASCII letters a to z change, whatever the locale is; other bytes stay as they are. The
// text is cut to limit before it is raised. Extensions are compared by plain equality, so both the
// stored and the wanted one must pass through here: ".kp" and ".Kp" both become ".KP".
std::string Upper(std::string_view text, size_t limit = std::string::npos)
{
    std::string result(text.substr(0, limit));
    for (char& c : result) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    }
    return result;
}

// The number is appended without padding, so entry 7 is read from "Ext7", never from "Ext07".
std::string Numbered(const char* key, int number)
{
    return std::string(key) + std::to_string(number);
}

}  // namespace

CToolChain::CToolChain() : m_callbackHost() {}

// The run thread must have been joined before the members go, since destroying a std::thread that
// is still joinable ends the process; FreeAll starts with that join.
CToolChain::~CToolChain()
{
    FreeAll();
}

// Reads from m_iniPath as it stands at the call, so LoadDriver or LoadToolChain must have set the
// path first.
std::string CToolChain::ReadIni(std::string_view section, std::string_view key, std::string_view defaultValue) const
{
    return platform::ReadProfileString(fs::path(m_iniPath), section, key, defaultValue);
}

bool CToolChain::ReadLibraryLine(std::string_view section, std::string_view key, std::string_view extension,
                                 LibraryLine* line)
{
    // Read whole: a plug-in's file name is used as long as it is (a name no library has is told
    // as such when it is loaded).
    const std::string text = ReadIni(section, key);
    // The default is empty, so a missing key and a key without a value take the same way out.
    if (text.empty()) {
        if (m_host) {
            const MESSAGE_RECORD record{toolchain_text::kIniKeyMissing, 0, 0, -1};
            m_host->Trace(&record, kMsgShowPane, toolchain_text::Text(toolchain_text::kIniKeyMissing),
                          m_iniPath.c_str(), std::string(key).c_str(), std::string(extension).c_str(),
                          std::string(extension).c_str());
        }
        return false;
    }
    bool good = false;
    const size_t comma = text.find(',');
    if (comma != std::string::npos) {
        // The search starts behind the comma, so a brace within the file name is not taken for the
        // identifier. Text between the comma and the brace is skipped: "drv.so, {...}" gives the
        // file "drv.so".
        const size_t brace = text.find('{', comma + 1);
        if (brace != std::string::npos) {
            // Only the first characters of the identifier's part count: a long comment behind a
            // well-formed identifier makes the line malformed.
            const std::string id = text.substr(brace, kClassIdLimit);
            // The part starts at a brace that was found, so it holds at least one character and
            // back() is valid.
            if (id.back() == '}') {
                if (auto parsed = platform::ParseClassId(id)) {
                    // The caller's line is written only here, both fields together; after a
                    // failure it keeps what it held before.
                    line->file = text.substr(0, comma);
                    line->classId = *parsed;
                    good = true;
                }
            }
        }
    }
    if (!good && m_host) {
        const MESSAGE_RECORD record{toolchain_text::kIniBadLine, 0, 0, -1};
        m_host->Trace(&record, kMsgShowPane, toolchain_text::Text(toolchain_text::kIniBadLine), m_iniPath.c_str(),
                      std::string(section).c_str(), std::string(key).c_str());
    }
    return good;
}

bool CToolChain::DriverAllowsAllPanels() const
{
    // Also false without a driver, so callers that treat "no driver" as "all panels" test m_driver
    // themselves.
    return m_driver && m_driver->AllowsAllPanels() != 0;
}

// ---- loading ----

bool CToolChain::LoadDriver(CVirtualScriptApp* host, const char* version, const char* iniPath)
{
    m_outOfMemoryText = toolchain_text::Text(toolchain_text::kOutOfMemory);
    m_version = version ? version : "";
    m_iniPath = iniPath ? iniPath : "";
    // A path that is found is made absolute, so that a later change of the current folder does not
    // lead the following INI reads to another file. If that fails, the path is kept as it was
    // found.
    if (std::string found = CBaseScriptApp::SearchFile(m_iniPath); !found.empty()) {
        std::error_code error;
        const fs::path full = fs::absolute(fs::path(found), error);
        m_iniPath = error ? found : full.lexically_normal().string();
    }
    // A null host leaves the present one in place, at first the built-in callback host.
    if (host)
        m_host = host;
    // An unreadable INI file is told but does not end the load; the reads below go on.
    if (const std::error_code error = platform::ProfileReadError(m_iniPath); error && m_host) {
        const MESSAGE_RECORD record{-1, 0, 0, -1};
        m_host->Trace(&record, kMsgShowPane | kMsgKindError, toolchain_text::kIniUnreadable, m_iniPath.c_str(),
                      error.message().c_str());
    }

    // Declared outside the condition because the failure message at the end names its file, which
    // is empty when the INI line was missing or malformed.
    LibraryLine line;
    if (ReadLibraryLine("CNC", "Driver", "", &line)) {
        m_driverModule = std::make_unique<CDriverDllModule>();
        if (m_host) {
            const MESSAGE_RECORD record{-1, 0, 0, -1};
            m_host->Trace(&record, kMsgKindLoading, "%s", line.file.c_str());
        }
        // The identifier is checked before the library is loaded, so a line that names another
        // kind of plug-in ends here without its library being opened.
        const bool slotMatches = line.classId == CDriverDllModule::kSlotClassId;
        if (!slotMatches)
            m_driverModule->ReportBadClassId(m_host, line.file, CDriverDllModule::kSlotClassId, line.classId);
        // The order matters: Bind runs only on a library that Load accepted. If either fails, the
        // module is dropped and control falls through to the message box.
        if (slotMatches && m_driverModule->Load(m_host, line.file, m_version, &line.classId) &&
            m_driverModule->Bind(m_host, line.file)) {
            m_driver = m_driverModule->GetDriver();
            if (m_driver)
                return true;
        } else {
            m_driverModule.reset();
            m_driver = nullptr;
        }
    }
    // Taken before the folder is looked up and the message is built, as those calls may overwrite
    // errno.
    const int lastError = errno;
    if (m_host) {
        std::error_code error;
        const std::string folder = fs::current_path(error).string();
        const MESSAGE_RECORD record{toolchain_text::kDriverNotOpened, 0, 0, -1};
        m_host->MessageBox(&record, 0, platform::box::IconStop | platform::box::TopMost,
                           toolchain_text::Text(toolchain_text::kDriverNotOpened), m_iniPath.c_str(), line.file.c_str(),
                           folder.c_str(), lastError);
    }
    return false;
}

int CToolChain::LoadToolChain(CVirtualScriptApp* host, const char* version, const char* iniPath)
{
    // The driver decides below which extensions load, so LoadDriver comes before this call. A null
    // iniPath keeps the path LoadDriver resolved, while a given one is used as it is, without a
    // search. The answer is 1 even when no chain could be loaded.
    m_version = version ? version : "";
    if (iniPath)
        m_iniPath = iniPath;
    if (host)
        m_host = host;

    // Without a driver, or with one that allows every panel, all registered extensions load; a
    // driver that allows one panel gets the extension DefExt names alone.
    const bool allExtensions = !m_driver || DriverAllowsAllPanels();
    int first = allExtensions ? 0 : platform::ReadProfileInt(fs::path(m_iniPath), "Modules", "DefExt", 0);
    if (first < 0)
        first = 0;
    // The numbering must have no gaps: with Ext0, Ext1 and Ext3 given, the empty Ext2 ends the
    // loop and Ext3 is not loaded. Entries run from 0 to 99, so a DefExt of 100 or more loads
    // nothing. An entry whose plug-ins fail is left out and the loop goes on.
    for (int number = first; number < kMaxExtensions; ++number) {
        const std::string extension = ReadIni("Modules", Numbered("Ext", number)).substr(0, kExtensionLimit);
        if (extension.empty())
            break;
        LoadChainEntry(number, Upper(extension));
        if (!allExtensions)
            break;
    }
    return 1;
}

void CToolChain::LoadChainEntry(int number, const std::string& extension)
{
    // An entry is taken whole or not at all. Until the last library has loaded, the modules belong
    // to local pointers, so each early return releases those loaded so far and leaves m_chains and
    // m_panels untouched.
    LibraryLine compilerLine, executorLine, calcLine, panelLine;
    auto chain = std::make_unique<TOOL_CHAIN>();
    if (!ReadLibraryLine("Modules", Numbered("Compiler", number), extension, &compilerLine))
        return;
    chain->compiler = LoadPluginModule<CCompilerDllModule>(m_host, compilerLine.file, m_version, compilerLine.classId);
    if (!chain->compiler)
        return;
    if (!ReadLibraryLine("Modules", Numbered("Executor", number), extension, &executorLine))
        return;
    chain->executor = LoadPluginModule<CExecDllModule>(m_host, executorLine.file, m_version, executorLine.classId);
    if (!chain->executor)
        return;
    if (!ReadLibraryLine("Modules", Numbered("Calculator", number), extension, &calcLine))
        return;
    chain->calculator = LoadPluginModule<CMathDllModule>(m_host, calcLine.file, m_version, calcLine.classId);
    if (!chain->calculator)
        return;
    if (!ReadLibraryLine("Modules", Numbered("CNC", number), extension, &panelLine))
        return;
    auto panel = LoadPluginModule<CPanelDllModule>(m_host, panelLine.file, m_version, panelLine.classId);
    if (!panel)
        return;

    chain->extension = extension;
    chain->host = m_host;
    // Borrowed from the calculator module, so it must not be used once that module is released.
    chain->calc = chain->calculator->GetMathCalc();
    m_chains.push_back(std::move(chain));

    // The panel entry is added right after its chain. The two are later matched by extension, not
    // by position.
    auto entry = std::make_unique<PANEL_WORKER>();
    entry->extension = extension;
    entry->fileFilter = ReadIni("Modules", Numbered("FileFilter", number)).substr(0, kFilterLimit);
    entry->panelFile = panelLine.file;
    entry->panel = std::move(panel);
    m_panels.push_back(std::move(entry));
}

void CToolChain::LoadAllPanels(void* application)
{
    // Walks the panels that LoadToolChain registered, so it does nothing before that call.
    for (auto& panel : m_panels)
        panel->panel->LoadDocView(m_host, application, m_iniPath.c_str());
}

void CToolChain::OpenAllPanels(intptr_t reserved, int makeVisible, void* modelFrame)
{
    // The steps build on each other: the windows are opened, the driver library is set up from the
    // INI file, the panels receive the driver and give their workers, the workers are entered in
    // the chains, and only then can a chain be bound.
    for (auto& panel : m_panels) {
        panel->cncFrame =
            panel->panel->OpenDocView(reserved, makeVisible, modelFrame, &panel->simulatorFrame, &panel->simulatorBar);
    }
    if (m_driverModule) {
        m_driverModule->InitFromIni(m_iniPath.c_str());
        m_driverModule->SetScriptApp(m_host);
        m_driverModule->SetDebugMode(m_host ? m_host->IsDebugMode() : false);
    }
    // Without a driver the workers stay null, and BindChain then leaves the chains unbound.
    if (m_driver) {
        for (auto& panel : m_panels) {
            panel->panel->SetDriver(m_driver);
            panel->worker = panel->panel->GetWorker();
        }
    }
    // Each worker goes to the first chain with the panel's extension, the same one that
    // ActivateExt would find.
    for (auto& panel : m_panels) {
        for (auto& chain : m_chains) {
            if (chain->extension == panel->extension) {
                chain->worker = panel->worker;
                break;
            }
        }
    }
    // With any other arguments no chain is activated here.
    if (reserved == 0 && modelFrame == nullptr) {
        ActivateExt(DefaultExtension(), 1);
        SetWorkMode(1, 0);
    }
}

// ---- activation and binding ----

bool CToolChain::ActivateExt(std::string_view extension, int mode)
{
    // Refused while a compile or run is under way, because binding would set up the worker,
    // calculator and executor anew in the middle of it. The current extension is then left
    // unchanged.
    if (extension.empty() || IsBusy())
        return false;
    // Noted before the search, so CurrentExtension names the extension last asked for even when no
    // chain has it.
    m_currentExtension = Upper(extension);
    for (auto& chain : m_chains) {
        if (chain->extension == m_currentExtension) {
            m_activeChain = chain.get();
            // A successful activation makes the message due again: asking twice for an
            // unregistered ".XY" tells it once, but asking for ".XY", a registered extension and
            // ".XY" again tells it twice.
            m_unregisteredTold.clear();
            ActivateChain(mode);
            return true;
        }
    }
    m_activeChain = nullptr;
    // Told once for as long as that extension stays asked for: a start and its work modes ask
    // again and again.
    if (m_host && std::exchange(m_unregisteredTold, m_currentExtension) != m_currentExtension) {
        const MESSAGE_RECORD record{toolchain_text::kExtNotRegistered, 0, 0, -1};
        m_host->Trace(&record, kMsgShowPane | kMsgKindError, toolchain_text::Text(toolchain_text::kExtNotRegistered),
                      m_currentExtension.c_str(), m_iniPath.c_str());
    }
    return false;
}

void CToolChain::ActivateChain(int mode)
{
    // Tested here too because this method is public and can be called without ActivateExt.
    if (!m_activeChain || IsBusy())
        return;
    for (auto& panel : m_panels) {
        if (panel->extension == m_activeChain->extension) {
            m_activeWorker = panel->worker;
            break;
        }
    }
    BindChain(m_activeChain, mode);
}

void CToolChain::BindChain(TOOL_CHAIN* chain, int mode)
{
    // The worker is null until OpenAllPanels has run with a driver; such a chain can be active but
    // is not bound.
    if (!chain || !chain->worker)
        return;
    // Clears the host's interrupt first, so that one set earlier does not carry over to the newly
    // bound chain.
    if (chain->host)
        chain->host->SetInterrupt(false);
    // The calculator is given the worker and the executor the calculator's object, so the chain is
    // linked from the worker upwards. The program information is loaded last, when all parts know
    // their host.
    chain->worker->SetHost(chain->host, mode);
    chain->calculator->Init(chain->host, chain->worker);
    chain->executor->Init(chain->host, chain->calc);
    const std::string library = chain->host ? chain->host->GetLibraryPath() : std::string();
    chain->worker->LoadProgramInfo(library.c_str(), chain->extension.c_str());
}

void CToolChain::ActivateDefault()
{
    // A chain that is already active keeps its binding and its work mode.
    if (m_activeChain)
        return;
    ActivateExt(DefaultExtension(), 1);
    SetWorkMode(1, 0);
}

bool CToolChain::SetWorkMode(int mode, intptr_t frameValue)
{
    // Stored before the workers are asked, so WorkMode gives the requested mode even when one of
    // them refuses.
    m_workMode = mode;
    if (m_activeWorker) {
        // The active worker goes first: if it refuses, no other panel has been switched. A refusal
        // further down ends the loop with the earlier panels already in the new mode.
        if (m_activeWorker->SetWorkMode(mode) == 0)
            return false;
        m_activeWorker->ActivatePanelFrame(static_cast<int>(frameValue));
    }
    for (auto& panel : m_panels) {
        if (!panel->worker || panel->worker == m_activeWorker)
            continue;
        if (panel->worker->SetWorkMode(mode) == 0)
            return false;
        // Only the active worker receives the caller's frame value; the others get 0.
        panel->worker->ActivatePanelFrame(0);
    }
    return true;
}

void CToolChain::FinishDriver()
{
    // The library stays loaded after its Exit and is released by FreeAll; a call after FreeAll
    // does nothing.
    if (m_driverModule)
        m_driverModule->Exit();
}

void CToolChain::FreeAll()
{
    // The run thread reads the compiled program and calls every plug-in: it ends before they go.
    StopAndJoinRunThread();
    // Each compiler frees its resources while its library is still loaded. LoadChainEntry stores
    // only complete chains, so the pointer is used without a null test.
    for (auto& chain : m_chains) {
        chain->compiler->FreeResources();
        chain->compiler.reset();
        chain->executor.reset();
        chain->calculator.reset();
    }
    m_chains.clear();
    for (auto& panel : m_panels) {
        if (panel->panel) {
            panel->panel->FreeResources();
            panel->panel.reset();
        }
    }
    m_panels.clear();
    // These pointers are borrowed from the modules and are cleared with them, so that a second
    // pass, such as the destructor's after an explicit FreeAll, finds nothing left to free.
    m_activeChain = nullptr;
    m_activeWorker = nullptr;
    // The driver goes after the panels, which were handed its pointer in OpenAllPanels.
    m_driverModule.reset();
    m_driver = nullptr;
}

// ---- panels by name ----

std::string CToolChain::DefaultExtension() const
{
    // The first panel is the lowest-numbered entry that loaded completely, which need not be Ext0.
    return m_panels.empty() ? std::string(kFallbackExtension) : m_panels.front()->extension;
}

const char* CToolChain::GetExtAndFileFilter(int index, std::string* filter) const
{
    // A driver limited to one panel hides the rest: with three panels loaded, index 0 answers and
    // index 1 gives null.
    int available = static_cast<int>(m_panels.size());
    if (m_driver && !DriverAllowsAllPanels() && available > 1)
        available = 1;
    if (index < 0 || index >= available) {
        if (filter)
            filter->clear();
        return nullptr;
    }
    if (filter)
        *filter = m_panels[static_cast<size_t>(index)]->fileFilter;
    // The text belongs to the panel entry and is valid only until FreeAll clears the panels.
    return m_panels[static_cast<size_t>(index)]->extension.c_str();
}

PANEL_WORKER* CToolChain::FindPanel(std::string_view name)
{
    // The name must include its point: ".kp" finds ".KP", while "kp" finds nothing.
    const std::string wanted = Upper(name, kPanelNameLimit);
    for (auto& panel : m_panels) {
        if (panel->extension == wanted)
            return panel.get();
    }
    return nullptr;
}

PANEL_WORKER* CToolChain::PanelOfPath(std::string_view path)
{
    // "prog/part.kp" is looked up as ".kp". A path without an extension gives an empty name, which
    // no panel has, since LoadToolChain stops at an empty extension.
    return FindPanel(fs::path(platform::WithSlashes(path)).extension().string());
}

void* CToolChain::GetIcon(std::string_view extension)
{
    // Icons are given only where there is a choice of panels: not with a driver limited to one,
    // nor with fewer than two loaded.
    if (m_driver && !DriverAllowsAllPanels())
        return nullptr;
    if (m_panels.size() < 2)
        return nullptr;
    PANEL_WORKER* panel = FindPanel(extension);
    return panel ? panel->panel->GetIcon() : nullptr;
}

void CToolChain::GetPanelRect(const char* name, ScreenRect* rect, int which)
{
    if (!rect)
        return;
    *rect = ScreenRect{};
    // A given name is final: if its panel is unknown or has no worker, the rectangle stays reset
    // and the active chain is not asked instead. Only a null name means the active chain.
    if (name) {
        PANEL_WORKER* panel = FindPanel(name);
        if (panel && panel->worker)
            panel->worker->GetPanelRect(rect, which);
        return;
    }
    if (CVirtualWorker* worker = ActiveChainWorker())
        worker->GetPanelRect(rect, which);
}

void CToolChain::UpdateLibrary()
{
    // Covers the inactive chains as well, with the same call that BindChain makes, so a changed
    // library path reaches them without a new activation.
    for (auto& chain : m_chains) {
        if (!chain->host || !chain->worker)
            continue;
        const std::string library = chain->host->GetLibraryPath();
        chain->worker->LoadProgramInfo(library.c_str(), chain->extension.c_str());
    }
}

void CToolChain::OnActivate(int a, int b, int c)
{
    // Panels without a worker, as before OpenAllPanels, are passed over.
    for (auto& panel : m_panels) {
        if (panel->worker)
            panel->worker->SetPanelOption(a, b, c);
    }
}
