// The lathe panel library's entry points: registering and opening its two documents (the CNC
// panel and the simulator) with their frames, binding the driver, handing out the worker
// switcher, and the panel icon. Called by the tool chain on the user-interface thread.
#include <dlfcn.h>

#include <QApplication>
#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QStyle>

#include <filesystem>
#include <memory>

#include "include/CVirtualScriptApp.h"
#include "include/panel_api.h"
#include "panel/document_window.h"
#include "panel/views/merkan_view.h"
#include "panel/views/runtime/runtime_prompts.h"
#include "panel/views/settings/settings_dialogs.h"
#include "panel/views/sim3d_view.h"
#include "panel/views/zelvo_worker_link.h"
#include "panel/worker/instruction_info.h"
#include "panel/worker/panel_document.h"
#include "panel/worker/worker_switcher.h"
#include "platform/prompt.h"

namespace {

// The document kinds of the library, by their resource numbers.
enum DocumentTemplate : int { kCncTemplate = 102, kSimulatorTemplate = 107 };

struct OpenDocument {
    std::unique_ptr<CMerkanDoc> document;
    // Owned here (or by the host's multi-document area, which may delete it first), deleted
    // before the document.
    QPointer<CPanelDocumentFrame> frame;
};

// What the library keeps between its entry points.
struct PanelLibrary {
    void* application = nullptr;
    bool templatesRegistered = false;
    CVirtualScriptApp* host = nullptr;
    QWidget* modelFrame = nullptr;
    std::shared_ptr<CPanelSettings> settings;
    OpenDocument simulator;
    OpenDocument cnc;
    QIcon* icon = nullptr;
    // The run-time dialogs answering the worker's and the simulator's questions.
    std::unique_ptr<runtime_prompts::Installation> prompts;

    // The switcher is made first so that it is destroyed after the library state, which
    // detaches the documents from it.
    PanelLibrary() { CWorkerSwitcher::Instance(); }

    ~PanelLibrary()
    {
        // First: a worker's question still waiting for the dialogs gets its default answer
        // instead of holding up the worker's end below.
        prompts.reset();
        CWorkerSwitcher::Instance().SetWorkers(nullptr, nullptr);
        // Widgets can only go while the application does. At process exit, after the application,
        // they are left as they are (still reachable from here, so no leak is reported).
        const bool widgetsAlive = QApplication::instance() != nullptr;
        for (OpenDocument* open : {&cnc, &simulator}) {
            if (open->document) {
                open->document->AttachSite(nullptr);
                // The simulator's lathe goes with its view: its worker lets go of it first.
                if (open == &simulator)
                    open->document->ReleaseDriver();
            }
            if (widgetsAlive && open->frame) {
                delete open->frame->Outer();
                open->frame = nullptr;
            }
            open->document.reset();
        }
        if (widgetsAlive) {
            delete icon;
            icon = nullptr;
        }
    }
};

PanelLibrary& Library()
{
    static PanelLibrary library;
    return library;
}

// The folder this library was loaded from; its "System" folder holds the texts of the panel.
std::filesystem::path LibraryFolder()
{
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&PanelDll_GetWorker), &info) == 0 || !info.dli_fname)
        return {};
    return std::filesystem::path(info.dli_fname).parent_path();
}

// The panel icon, drawn at the system's small-icon size: a chuck with a workpiece.
QIcon* MakePanelIcon()
{
    if (!QApplication::instance())
        return nullptr;
    const int size = QApplication::style() ? QApplication::style()->pixelMetric(QStyle::PM_SmallIconSize) : 16;
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.fillRect(QRect(0, size / 4, size / 3, size / 2), QColor(80, 80, 80));
    painter.fillRect(QRect(size / 3, size * 3 / 8, size * 2 / 3, size / 4), QColor(190, 150, 60));
    painter.end();
    return new QIcon(pixmap);
}

void TraceOpening(CVirtualScriptApp* host, const char* what)
{
    if (!host)
        return;
    const MESSAGE_RECORD record{-1, 0, 0, -1};
    host->Trace(&record, kMsgKindLoading, "%s", what);
}

// The simulator document's view: the simulated lathe with its window, set up from the panel's
// settings of the active program, its worker the document.
PanelViewParts MakeSimulatorView(PanelLibrary& library, CMerkanDoc& document, QWidget* parent)
{
    auto* view = new CSim3DView(parent);
    sim::CLatheSimulator& lathe = view->Lathe();
    lathe.SetHost(library.host);
    lathe.SetSettingsSource(SimulatorSettingsSource(library.settings));
    if (library.host)
        lathe.Shapes().toolsFolder = library.host->GetToolsFolder();
    lathe.LoadSettings();
    view->SetWorker(&document);
    return {view, view};
}

// The CNC document's view: the CNC panel, reaching its worker through the document when the
// document is a machine worker (a view without one shows and does nothing).
PanelViewParts MakeCncView(PanelLibrary& library, CMerkanDoc& document, QWidget* parent)
{
    auto* view = new CMerkanView(parent);
    if (auto* worker = dynamic_cast<CZelvoWorker*>(&document))
        view->AdoptWorkerLink(std::make_unique<CZelvoWorkerLink>(*worker, [&library] { return library.host; }));
    view->SetLibraryHost(library.host);
    view->OnInitialUpdate();
    return {view, view};
}

// The document of a kind, and its windows once the application has the document kinds and there
// is a user interface to show them in. A host without one (a console tool) still gets the workers.
void OpenDocumentOf(DocumentTemplate kind, int makeVisible, OpenDocument& open)
{
    PanelLibrary& library = Library();
    if (!open.document) {
        open.document = std::make_unique<CMerkanDoc>(library.settings);
        open.document->OnNewDocument();
    }
    if (open.frame) {
        // Kept from an earlier opening, perhaps for another host window or none.
        if (library.modelFrame && open.frame->MoveTo(library.modelFrame)) {
            open.frame->TitleChanged(open.document->Title());
            open.frame->ShowMaximized(makeVisible != 0);
        }
        return;
    }
    if (!library.templatesRegistered || !QApplication::instance())
        return;
    PanelViewFactory makeView;
    if (kind == kSimulatorTemplate)
        makeView = [&library, &open](QWidget* parent) { return MakeSimulatorView(library, *open.document, parent); };
    else
        makeView = [&library, &open](QWidget* parent) { return MakeCncView(library, *open.document, parent); };
    open.frame = new CPanelDocumentFrame(*open.document, library.modelFrame, makeView,
                                         [&library] { return library.host && library.host->IsDebugMode(); });
    open.frame->setObjectName(kind == kCncTemplate ? "CncFrame" : "SimulatorFrame");
    open.frame->TitleChanged(open.document->Title());
    if (library.icon)
        open.frame->setWindowIcon(*library.icon);
    open.frame->ShowMaximized(makeVisible != 0);
}

// The views already open serve the library's host of now: a later load's host replaces the one
// before, and a library that frees its resources leaves no host behind in them (it may go then).
void BindViewsToHost(PanelLibrary& library)
{
    if (library.cnc.frame) {
        if (auto* view = dynamic_cast<CZelvoView*>(library.cnc.frame->View()))
            view->SetLibraryHost(library.host);
    }
    if (library.simulator.frame) {
        if (auto* view = dynamic_cast<CSim3DView*>(library.simulator.frame->View()))
            view->Lathe().SetHost(library.host);
    }
}

}  // namespace

ZELVO_EXPORT void PanelDll_LoadDocView(CVirtualScriptApp* host, void* application, const char* iniPath)
{
    PanelLibrary& library = Library();
    library.application = application;
    if (application)
        library.templatesRegistered = true;
    library.host = host;
    BindViewsToHost(library);
    if (!library.settings)
        library.settings = CPanelSettings::Acquire();
    if (iniPath)
        library.settings->SetIniPath(iniPath);
    if (!library.icon)
        library.icon = MakePanelIcon();
    InstallSettingsDialogs(host);
    if (!library.prompts) {
        library.prompts = std::make_unique<runtime_prompts::Installation>(
            [] { return CWorkerSwitcher::Instance().GetUserKey(0); },
            // An unattended run: the earlier handler answers without the user.
            [] { return platform::IsUnattended(); });
    }
}

ZELVO_EXPORT void* PanelDll_OpenDocView(intptr_t, int makeVisible, void* modelFrame, void** simulatorFrame,
                                        void** simulatorBar)
{
    PanelLibrary& library = Library();
    library.modelFrame = static_cast<QWidget*>(modelFrame);
    if (!library.settings)
        library.settings = CPanelSettings::Acquire();

    TraceOpening(library.host, "Simulator");
    OpenDocumentOf(kSimulatorTemplate, makeVisible, library.simulator);
    TraceOpening(library.host, "CNC");
    OpenDocumentOf(kCncTemplate, makeVisible, library.cnc);

    LoadPanelMessages(LibraryFolder() / "System" / kInstructionTextsFile);

    CMerkanDoc* cnc = library.cnc.document.get();
    CMerkanDoc* simulator = library.simulator.document.get();
    for (CMerkanDoc* document : {cnc, simulator}) {
        if (document)
            document->SetPanelWorkers(cnc, simulator);
    }
    CWorkerSwitcher& switcher = CWorkerSwitcher::Instance();
    switcher.SetWorkers(cnc, simulator);
    switcher.SetHost(library.host, 0);

    if (simulatorFrame)
        *simulatorFrame = library.simulator.frame.data();
    if (simulatorBar)
        *simulatorBar = nullptr;
    return library.cnc.frame.data();
}

ZELVO_EXPORT CVirtualPanel* PanelDll_SetDriver(CVirtualDriver* driver)
{
    PanelLibrary& library = Library();
    // Each document's first view becomes its worker's panel.
    if (library.cnc.document) {
        library.cnc.document->SetDriver(driver);
        library.cnc.document->SetPanel(library.cnc.frame ? library.cnc.frame->PanelView() : nullptr);
    }
    if (!library.simulator.document)
        return nullptr;
    CVirtualPanel* simulatorPanel = library.simulator.frame ? library.simulator.frame->PanelView() : nullptr;
    // The simulator's worker drives its view's own simulator.
    library.simulator.document->BindSimulator();
    library.simulator.document->SetPanel(simulatorPanel);
    return simulatorPanel;
}

ZELVO_EXPORT CVirtualWorker* PanelDll_GetWorker()
{
    return &CWorkerSwitcher::Instance();
}

ZELVO_EXPORT int PanelDll_FreeResources()
{
    FreeLibraryInfo();
    PanelLibrary& library = Library();
    library.prompts.reset();
    library.host = nullptr;
    BindViewsToHost(library);
    InstallSettingsDialogs(nullptr);  // nor do the settings dialogs keep the host
    const int destroyed = library.icon ? 1 : 0;
    delete library.icon;
    library.icon = nullptr;
    return destroyed;
}

ZELVO_EXPORT void* PanelDll_GetIcon()
{
    return Library().icon;
}

ZELVO_EXPORT void PanelDll_ActivateFrame(void* frame)
{
    PanelLibrary& library = Library();
    for (const OpenDocument* document : {&library.cnc, &library.simulator}) {
        if (document->frame && document->frame.data() == frame) {
            document->frame->RaiseIfVisible();
            return;
        }
    }
}
