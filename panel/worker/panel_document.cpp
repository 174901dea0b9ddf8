// The panel document: settings per program, tools and zero offsets for the run, titles per work
// mode, the settings dialogs and the driver binding.
#include "panel/worker/panel_document.h"

#include "include/CVirtualDriver.h"
#include "panel/sim/settings_file.h"
#include "panel/worker/panel_dialogs.h"
#include "panel/worker/worker_messages.h"

namespace {

constexpr int kP118 = 118;
constexpr int kP140 = 140;

// The title of a work mode; null keeps the title (mode 0).
const char* ModeTitle(int mode)
{
    switch (mode) {
    case 0:
        return nullptr;
    case 1:
        return worker_messages::Text(worker_messages::kTitleContinuous);
    case 2:
        return worker_messages::Text(worker_messages::kTitleBlockByBlock);
    case 3:
        return worker_messages::Text(worker_messages::kTitleHand);
    case 4:
        return worker_messages::Text(worker_messages::kTitleSimulation);
    default:
        return "";
    }
}

}  // namespace

CMerkanDoc::CMerkanDoc(std::shared_ptr<CPanelSettings> settings) : m_settings(std::move(settings))
{
    if (!m_settings)
        m_settings = CPanelSettings::Acquire();
}

// The settings stay with the other document while it holds them: they are freed with the last
// document, never under one still using them.
CMerkanDoc::~CMerkanDoc()
{
    // A hand-mode handler may be using the document's settings: the thread ends first.
    StopThread();
}

void CMerkanDoc::AttachSite(CDocumentSite* site)
{
    m_site = site;
}

void CMerkanDoc::DetachView()
{
    CVirtualPanel* view = PanelView();
    m_site = nullptr;
    if (!view)
        return;
    if (Panel() == view)
        SetPanel(nullptr);
    if (CVirtualDriver* lathe = view->GetDriver(); lathe && BoundDriver() == lathe)
        BindSimulator();
}

void CMerkanDoc::SetPanelWorkers(CVirtualWorker* cnc, CVirtualWorker* simulator)
{
    m_cncWorker = cnc;
    m_simulatorWorker = simulator;
}

CVirtualPanel* CMerkanDoc::PanelView() const
{
    return m_site ? m_site->PanelView() : nullptr;
}

bool CMerkanDoc::OnNewDocument()
{
    m_modified = false;
    SetTitle(ModeTitle(1));
    return true;
}

void CMerkanDoc::SetTitle(const std::string& title)
{
    m_title = title;
    if (m_site)
        m_site->TitleChanged(m_title);
}

void CMerkanDoc::SetDriver(CVirtualDriver* driver)
{
    if (!driver) {
        if (CVirtualPanel* view = PanelView())
            driver = view->GetDriver();
    }
    CDocumentWorker::SetDriver(driver);
}

void CMerkanDoc::BindSimulator()
{
    SetDriver(nullptr);
    if (!BoundDriver())
        CDocumentWorker::SetDriver(&OwnTestDriver());
}

int CMerkanDoc::BeginProgram(double* P, int count, const char* program, int mode)
{
    const int answer = CDocumentWorker::BeginProgram(P, count, program, mode);
    if (!P)
        return answer;
    if (count > kP118)
        P[kP118] = INVALID_VALUE;
    // The zero offset's start values: only where the caller's array reaches.
    const LatheMachineSettings& machine = MachineSettings();
    const double start[3] = {machine.P140, machine.P141, machine.P142};
    for (int k = 0; k < 3; ++k) {
        const int index = kP140 + k;
        if (index < count) {
            P[index] = start[k];
            m_parameters[index] = start[k];
        }
    }
    return answer;
}

void CMerkanDoc::QueryTool(SIMPLE_TOOL_TYPE* tool)
{
    m_settings->QueryTool(tool);
}

void CMerkanDoc::SetMachineState(const SIMPLE_TOOL_TYPE* tool)
{
    if (!tool)
        return;
    SIMPLE_TOOL_TYPE active = ActiveTool();
    if (m_settings->StoreTool(*tool, &active))
        SetActiveTool(active);
}

void CMerkanDoc::QueryZeroOffset(int g, double* out)
{
    m_settings->QueryZeroOffset(g, out);
}

void CMerkanDoc::TakeActiveToolOfSettings()
{
    SIMPLE_TOOL_TYPE tool = ActiveTool();
    tool.Number = m_settings->ActiveToolNumber();
    QueryTool(&tool);
    SetActiveTool(tool);
}

int CMerkanDoc::RunDialog(CPanelSettings::Dialog dialog)
{
    using Dialog = CPanelSettings::Dialog;
    if (dialog == Dialog::Simulation && m_workMode != 4)
        return CPanelDialogs::kNotShown;
    if (!m_settings->BeginDialog(dialog))
        return CPanelDialogs::kNotShown;
    if (dialog == Dialog::Tools && !m_settings->Current()) {  // the tools dialog needs current settings
        m_settings->EndDialog(dialog);
        return CPanelDialogs::kNotShown;
    }
    // The simulators store their state (the stock as cut, the tool's place) first: the dialog edits
    // it, and its OK writes it back with the dialog's changes rather than an older state.
    for (CVirtualWorker* worker : {m_cncWorker, m_simulatorWorker}) {
        if (worker)
            worker->RefreshSimulator();
    }
    std::unique_ptr<CSimConfig> copy = m_settings->DialogCopy(dialog);
    if (!copy) {
        m_settings->EndDialog(dialog);
        return CPanelDialogs::kNotShown;
    }

    // What the program's settings file would hold before the dialog: an OK that changes none of it
    // leaves the settings as unmodified as they were.
    const std::string before = simsettings::IniFileText(*copy);
    CVirtualPanel* view = PanelView();
    CPanelDialogs& dialogs = PanelDialogs();
    int result = CPanelDialogs::kNotShown;
    switch (dialog) {
    case Dialog::Tools:
        result = dialogs.ShowTools(*copy, view);
        break;
    case Dialog::Simulation:
        result = dialogs.ShowSimulation(*copy, view);
        break;
    case Dialog::Machine:
        result = dialogs.ShowMachine(*copy, m_workMode == 4, view);
        break;
    }

    if (result == CPanelDialogs::kOk) {
        m_settings->WriteBack(*copy, simsettings::IniFileText(*copy) != before);
        for (CVirtualWorker* worker : {m_cncWorker, m_simulatorWorker}) {
            if (worker)
                worker->ResetSimulator();
        }
        if (dialog == Dialog::Tools)
            TakeActiveToolOfSettings();
    } else if (view) {
        view->SetIndicator(kIndicatorRefreshAll, 0);
    }
    m_settings->EndDialog(dialog);
    return result;
}

int CMerkanDoc::ShowToolDialog()
{
    return RunDialog(CPanelSettings::Dialog::Tools);
}

int CMerkanDoc::ShowMachineDialog()
{
    return RunDialog(CPanelSettings::Dialog::Machine);
}

int CMerkanDoc::ShowSimDialog()
{
    return RunDialog(CPanelSettings::Dialog::Simulation);
}

int CMerkanDoc::SetWorkMode(int mode)
{
    // A document with windows asks its view, which may refuse; one without (a host with no user
    // interface) has nobody to ask.
    if (m_site) {
        CVirtualPanel* view = PanelView();
        if (!view || view->SetMode(mode) == 0)
            return 0;
    }
    CDocumentWorker::SetWorkMode(mode);
    if (const char* title = ModeTitle(mode))
        SetTitle(title);
    return 1;
}

void CMerkanDoc::ActivatePanelFrame(int show)
{
    if (m_site && m_site->HasView())
        m_site->ActivateFrame(show != 0);
}

void CMerkanDoc::OnEditFileActivate(const char* path)
{
    if (!path)
        return;
    m_activeEditorFile = path;
    m_settings->FindOrLoad(path);
    TakeActiveToolOfSettings();
    if (CVirtualPanel* view = PanelView())
        view->OnFileActivate(path);
}

int CMerkanDoc::GetPanelRect(ScreenRect* out, int which)
{
    if (!out)
        return 0;
    *out = ScreenRect{};
    if (!m_site || !m_site->HasView())
        return 0;
    if (which == 1)
        *out = m_site->ViewParentRect();
    else if (which == 2 && PanelView())
        PanelView()->GetPanelRect(out);
    return out->IsEmpty() ? 0 : 1;
}

void CMerkanDoc::SetPanelOption(int a, int b, int c)
{
    if (CVirtualPanel* view = PanelView())
        view->SetOption(a, b, c);
}

int CMerkanDoc::IsConfigModified(const char* programPath)
{
    return m_settings->IsModified(programPath);
}

int CMerkanDoc::SaveConfigFile(const char* programPath)
{
    return m_settings->Save(programPath);
}

void CMerkanDoc::ResetSimulator()
{
    if (CVirtualDriver* driver = ActiveDriver())
        driver->ResetSimulation();
    if (CVirtualPanel* view = PanelView())
        view->SetIndicator(kIndicatorRefreshAll, 0);
}

void CMerkanDoc::RefreshSimulator()
{
    if (CVirtualDriver* driver = ActiveDriver())
        driver->RefreshSimulation();
}
