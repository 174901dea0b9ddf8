// The panel plug-in loaded with dlopen: documents registered and opened with their traces, the
// switcher's worker per work mode and before the documents exist, the window titles per mode, the
// settings of each program and the start parameters of a run, the driver binding and the icon, and
// the run-time dialogs answering questions while the plug-in is loaded.
#include <QApplication>
#include <QDialog>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "include/CVirtualWorker.h"
#include "include/panel_api.h"
#include "platform/module.h"
#include "platform/prompt.h"
#include "tests/support/temp_folder.h"
#include "tests/worker/test_driver.h"
#include "toolchain/base_script_app.h"

namespace {

class TracingHost : public CBaseScriptApp {
public:
    explicit TracingHost(std::string ini) : CBaseScriptApp(std::move(ini)) {}
    void OutputTrace(const MESSAGE_RECORD* record, int flags, std::string_view text) override
    {
        std::lock_guard lock(m_mutex);
        traces.push_back(std::to_string(record ? record->code : 0) + "/" + std::to_string(flags) + " " +
                         std::string(text));
    }
    std::vector<std::string> Traces()
    {
        std::lock_guard lock(m_mutex);
        return traces;
    }
    int FileToIndex(std::string_view path) override
    {
        ++lookups;
        return CBaseScriptApp::FileToIndex(path);
    }
    std::atomic<int> lookups{0};

private:
    std::mutex m_mutex;
    std::vector<std::string> traces;
};

// The plug-in with its entry points bound through its header.
struct PanelPlugin {
    platform::Module module;
    panel_api::LoadDocViewFn loadDocView = nullptr;
    panel_api::OpenDocViewFn openDocView = nullptr;
    panel_api::SetDriverFn setDriver = nullptr;
    panel_api::GetWorkerFn getWorker = nullptr;
    panel_api::FreeResourcesFn freeResources = nullptr;
    panel_api::GetIconFn getIcon = nullptr;

    PanelPlugin()
    {
        const std::filesystem::path file = std::filesystem::path(ZELVO_BIN_DIR) / "Merkan_DV.so";
        EXPECT_TRUE(module.Load(file)) << module.Error();
        loadDocView = module.Bind(panel_api::kLoadDocView);
        openDocView = module.Bind(panel_api::kOpenDocView);
        setDriver = module.Bind(panel_api::kSetDriver);
        getWorker = module.Bind(panel_api::kGetWorker);
        freeResources = module.Bind(panel_api::kFreeResources);
        getIcon = module.Bind(panel_api::kGetIcon);
    }
};

QString TitleOf(void* frame)
{
    return static_cast<QWidget*>(frame)->windowTitle();
}

class PanelPluginTest : public ::testing::Test {
protected:
    testsupport::TempFolder folder;
    std::filesystem::path ini = folder.Write("Zelvo.INI", "[CNC]\nP140=10\nP141=20\nP142=30\n");
    TracingHost host{ini.string()};
    PanelPlugin plugin;
    int application = 0;  // the host's application object: the plug-in only keeps it

    // The plug-in stays in the process from one test to the next (as it may after a host unloads
    // it): each test ends the way a host does, with its resources freed.
    void TearDown() override
    {
        if (plugin.freeResources)
            plugin.freeResources();
    }
};

TEST_F(PanelPluginTest, OpensItsDocumentsAndSwitchesWorkersByMode)
{
    ASSERT_TRUE(plugin.getWorker && plugin.openDocView && plugin.loadDocView);
    CVirtualWorker* worker = plugin.getWorker();
    ASSERT_NE(worker, nullptr);

    // Before the documents exist the switcher answers on its own.
    EXPECT_EQ(worker->GetUserKey(0), 0);
    EXPECT_EQ(worker->SaveConfigFile("a.kp"), 1);
    EXPECT_EQ(worker->SetWorkMode(1), 0);
    CMD_PARAMS position{};
    position.Init();
    EXPECT_EQ(worker->GetPos(&position), &position);
    EXPECT_EQ(worker->ShowToolDialog(), 2);

    // Without an application no document kind is registered: the documents open without windows,
    // and their workers serve a host that has no user interface.
    plugin.loadDocView(&host, nullptr, ini.string().c_str());
    void* simulatorFrame = &application;
    void* simulatorBar = &application;
    EXPECT_EQ(plugin.openDocView(0, 0, nullptr, &simulatorFrame, &simulatorBar), nullptr);
    EXPECT_EQ(simulatorFrame, nullptr);
    EXPECT_EQ(worker->SetWorkMode(2), 1);
    EXPECT_EQ(worker->SetWorkMode(1), 1);

    plugin.loadDocView(&host, &application, ini.string().c_str());
    EXPECT_NE(plugin.getIcon(), nullptr);
    void* cncFrame = plugin.openDocView(0, 0, nullptr, &simulatorFrame, &simulatorBar);
    ASSERT_NE(cncFrame, nullptr);
    ASSERT_NE(simulatorFrame, nullptr);
    EXPECT_NE(cncFrame, simulatorFrame);
    EXPECT_EQ(simulatorBar, nullptr);
    const std::vector<std::string> traces = host.Traces();
    const std::vector<std::string> opening(traces.end() - 2, traces.end());
    EXPECT_EQ(opening, (std::vector<std::string>{"-1/3 Simulator", "-1/3 CNC"}));
    EXPECT_EQ(TitleOf(cncFrame), "Soustružení - CNC řízení - Kontinuální");
    // The simulator document's view holds the simulated lathe's window.
    auto* simulatorView = static_cast<QWidget*>(simulatorFrame)->findChild<QWidget*>("Sim3DView");
    ASSERT_NE(simulatorView, nullptr);
    EXPECT_NE(simulatorView->findChild<QWidget*>("SimulatorWindow"), nullptr);
    // The CNC document's view is the CNC panel with its jog controls (control 2062: rapid).
    auto* cncView = static_cast<QWidget*>(cncFrame)->findChild<QWidget*>("MerkanView");
    ASSERT_NE(cncView, nullptr);
    EXPECT_NE(cncView->findChild<QWidget*>("2062"), nullptr);
    EXPECT_EQ(static_cast<QWidget*>(simulatorFrame)->findChild<QWidget*>("MerkanView"), nullptr);

    // Opening again keeps the documents.
    void* again = nullptr;
    EXPECT_EQ(plugin.openDocView(0, 0, nullptr, &again, nullptr), cncFrame);
    EXPECT_EQ(again, simulatorFrame);

    // Each mode titles both documents; the tester worker is the CNC worker's.
    struct {
        int mode;
        const char* title;
    } const modes[] = {
        {2, "Soustružení - CNC řízení - Blok po bloku"},
        {3, "Soustružení - Ruční řízení"},
        {4, "Simulace soustružení"},
        {1, "Soustružení - CNC řízení - Kontinuální"},
    };
    for (const auto& m : modes) {
        EXPECT_EQ(worker->SetWorkMode(m.mode), 1) << m.mode;
        EXPECT_EQ(TitleOf(cncFrame), QString::fromUtf8(m.title)) << m.mode;
        EXPECT_EQ(TitleOf(simulatorFrame), QString::fromUtf8(m.title)) << m.mode;
    }
    EXPECT_NE(worker->GetTesterWorker(), nullptr);
    EXPECT_NE(worker->GetTesterWorker(), worker);

    // The simulator document answers the simulation dialog only in its mode; there the library's
    // own dialog opens (Cancel answers 2).
    EXPECT_EQ(worker->ShowSimDialog(), 2);
    worker->SetWorkMode(4);
    QString shown;
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&shown] {
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            shown = dialog->windowTitle();
            dialog->reject();
        }
    });
    closer.start(10);
    EXPECT_EQ(worker->ShowSimDialog(), 2);
    closer.stop();
    EXPECT_EQ(shown, QStringLiteral("Simulace"));

    // Closing a frame only hides it.
    auto* frame = static_cast<QWidget*>(cncFrame);
    worker->ActivatePanelFrame(1);
    EXPECT_TRUE(static_cast<QWidget*>(simulatorFrame)->isVisible());
    EXPECT_FALSE(frame->isVisible());
    worker->SetWorkMode(1);
    worker->ActivatePanelFrame(1);
    EXPECT_TRUE(frame->isVisible());
    EXPECT_FALSE(static_cast<QWidget*>(simulatorFrame)->isVisible());
    frame->close();
    EXPECT_FALSE(frame->isVisible());

    StubDriver driver;
    EXPECT_NE(plugin.setDriver(&driver), nullptr);
    plugin.setDriver(nullptr);  // the driver goes with this test

    EXPECT_EQ(plugin.freeResources(), 1);
    EXPECT_EQ(plugin.getIcon(), nullptr);
    EXPECT_EQ(plugin.freeResources(), 0);
}

TEST_F(PanelPluginTest, RaisesItsOwnFramesWhenShown)
{
    const panel_api::ActivateFrameFn activateFrame = plugin.module.Bind(panel_api::kActivateFrame);
    ASSERT_NE(activateFrame, nullptr) << plugin.module.Error();
    plugin.loadDocView(&host, &application, ini.string().c_str());
    // Frames made earlier for no window of the host's (or kept from an earlier host) move into the
    // window area of the host that opens the documents now, keeping their documents.
    void* earlierSimulator = nullptr;
    void* earlierCnc = plugin.openDocView(0, 0, nullptr, &earlierSimulator, nullptr);
    ASSERT_NE(earlierCnc, nullptr);
    QMainWindow window;
    auto* area = new QMdiArea;
    window.setCentralWidget(area);
    window.show();
    void* simulatorFrame = nullptr;
    void* simulatorBar = nullptr;
    void* cncFrame = plugin.openDocView(0, 1, &window, &simulatorFrame, &simulatorBar);
    EXPECT_EQ(cncFrame, earlierCnc);
    EXPECT_EQ(simulatorFrame, earlierSimulator);
    ASSERT_NE(cncFrame, nullptr);
    ASSERT_NE(simulatorFrame, nullptr);
    const auto subWindowOf = [](void* frame) {
        return qobject_cast<QMdiSubWindow*>(static_cast<QWidget*>(frame)->parentWidget());
    };
    ASSERT_NE(subWindowOf(cncFrame), nullptr);
    ASSERT_NE(subWindowOf(simulatorFrame), nullptr);
    EXPECT_EQ(area->subWindowList().size(), 2);
    EXPECT_TRUE(subWindowOf(cncFrame)->isVisible());
    EXPECT_EQ(subWindowOf(cncFrame)->windowTitle(), TitleOf(cncFrame));
    // Opening again in the same window keeps the sub-windows.
    QMdiSubWindow* const cncSubWindow = subWindowOf(cncFrame);
    EXPECT_EQ(plugin.openDocView(0, 1, &window, nullptr, nullptr), cncFrame);
    EXPECT_EQ(subWindowOf(cncFrame), cncSubWindow);
    EXPECT_EQ(area->subWindowList().size(), 2);

    for (void* frame : {simulatorFrame, cncFrame}) {
        activateFrame(frame);
        EXPECT_EQ(area->activeSubWindow(), subWindowOf(frame));
    }
    // A hidden frame stays hidden; a pointer that is not one of the library's frames is ignored.
    subWindowOf(simulatorFrame)->hide();
    activateFrame(simulatorFrame);
    EXPECT_FALSE(subWindowOf(simulatorFrame)->isVisible());
    activateFrame(&application);
    EXPECT_EQ(area->activeSubWindow(), subWindowOf(cncFrame));
}

// A window area lower and narrower than a panel's form scrolls the panel rather than cutting it:
// each view keeps the room its controls take, so that every control stands inside its sub-window.
TEST_F(PanelPluginTest, APanelInAnAreaSmallerThanItsFormKeepsEveryControlWithinReach)
{
    const panel_api::ActivateFrameFn activateFrame = plugin.module.Bind(panel_api::kActivateFrame);
    ASSERT_NE(activateFrame, nullptr) << plugin.module.Error();
    plugin.loadDocView(&host, &application, ini.string().c_str());
    QMainWindow window;
    auto* area = new QMdiArea;
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    window.setCentralWidget(area);
    window.resize(400, 200);
    window.show();
    void* simulatorFrame = nullptr;
    void* cncFrame = plugin.openDocView(0, 1, &window, &simulatorFrame, nullptr);
    ASSERT_NE(cncFrame, nullptr);
    ASSERT_NE(simulatorFrame, nullptr);
    for (void* frame : {cncFrame, simulatorFrame}) {
        auto* panel = static_cast<QWidget*>(frame);
        SCOPED_TRACE(TitleOf(frame).toStdString());
        activateFrame(frame);
        QApplication::processEvents();
        auto* subWindow = qobject_cast<QMdiSubWindow*>(panel->parentWidget());
        ASSERT_NE(subWindow, nullptr);
        EXPECT_GT(subWindow->height(), area->viewport()->height());
        for (QWidget* control : panel->findChildren<QWidget*>()) {
            if (!control->isVisible() || control->isWindow())
                continue;
            const QRect place(control->mapTo(subWindow, QPoint(0, 0)), control->size());
            EXPECT_TRUE(subWindow->rect().contains(place))
                << control->metaObject()->className() << " " << control->objectName().toStdString() << " at "
                << place.x() << "," << place.y() << " " << place.width() << "x" << place.height() << " in "
                << subWindow->width() << "x" << subWindow->height();
        }
    }
}

// The host's window area may delete the frames before the library does (the host's window goes):
// the documents let go of their views, so their workers run on without the views' panels and the
// simulated lathe, and a later opening makes new frames.
TEST_F(PanelPluginTest, FramesGoneWithTheHostsWindowLeaveTheDocumentsWorking)
{
    plugin.loadDocView(&host, &application, ini.string().c_str());
    StubDriver driver;
    {
        QMainWindow window;
        window.setCentralWidget(new QMdiArea);
        window.show();
        ASSERT_NE(plugin.openDocView(0, 1, &window, nullptr, nullptr), nullptr);
        // The CNC document's panel is its view; the simulator's driver its view's lathe.
        EXPECT_NE(plugin.setDriver(&driver), nullptr);
    }
    CVirtualWorker* worker = plugin.getWorker();
    for (int mode : {4, 1}) {
        EXPECT_EQ(worker->SetWorkMode(mode), 1) << mode;
        CMD_PARAMS position{};
        position.Init();
        EXPECT_EQ(worker->GetPos(&position), &position) << mode;
    }
    std::vector<double> P(150, 0.0);
    worker->BeginProgram(P.data(), 150, folder.Write("A.KP", "").string().c_str(), 1);
    const SourceRef end{0, -2};
    worker->EndProgram(&end);

    void* simulatorFrame = nullptr;
    EXPECT_NE(plugin.openDocView(0, 0, nullptr, &simulatorFrame, nullptr), nullptr);
    EXPECT_NE(simulatorFrame, nullptr);
    plugin.setDriver(nullptr);
}

TEST_F(PanelPluginTest, KeepsTheSettingsOfEachProgramAndStartsRunsFromTheIni)
{
    plugin.loadDocView(&host, &application, ini.string().c_str());
    void* simulatorFrame = nullptr;
    ASSERT_NE(plugin.openDocView(0, 0, nullptr, &simulatorFrame, nullptr), nullptr);
    CVirtualWorker* worker = plugin.getWorker();
    ASSERT_EQ(worker->SetWorkMode(1), 1);

    folder.Write("A.KP.SET", "[ZeroOffsets]\nX2=12.5\n");
    folder.Write("B.SET", "[ZeroOffsets]\nX2=-4\n");
    const std::string a = folder.Write("A.KP", "").string();
    const std::string b = folder.Write("B.KP", "").string();
    struct {
        const std::string& program;
        double g55x;
    } const programs[] = {{a, 12.5}, {b, -4.0}, {a, 12.5}};
    for (const auto& p : programs) {
        worker->OnEditFileActivate(p.program.c_str());
        double offset[3] = {};
        worker->QueryZeroOffset(55, offset);
        EXPECT_DOUBLE_EQ(offset[0], p.g55x) << p.program;
    }
    EXPECT_EQ(worker->IsConfigModified(a.c_str()), 0);

    StubDriver driver;
    plugin.setDriver(&driver);
    std::vector<double> P(150, 0.0);
    worker->BeginProgram(P.data(), 150, a.c_str(), 1);
    EXPECT_DOUBLE_EQ(P[140], 10.0);
    EXPECT_DOUBLE_EQ(P[141], 20.0);
    EXPECT_DOUBLE_EQ(P[142], 30.0);
    const SourceRef end{0, -2};
    worker->EndProgram(&end);
    plugin.setDriver(nullptr);
}

TEST_F(PanelPluginTest, AHostGivenToALaterLoadReplacesTheOneBeforeInTheOpenViews)
{
    const std::string program = folder.Write("A.KP", "").string();
    {
        TracingHost first(ini.string());
        plugin.loadDocView(&first, &application, ini.string().c_str());
        ASSERT_NE(plugin.openDocView(0, 0, nullptr, nullptr, nullptr), nullptr);
        plugin.freeResources();
    }  // the first host goes once the library has freed its resources
    plugin.loadDocView(&host, &application, ini.string().c_str());
    ASSERT_NE(plugin.openDocView(0, 0, nullptr, nullptr, nullptr), nullptr);
    CVirtualWorker* worker = plugin.getWorker();
    ASSERT_EQ(worker->SetWorkMode(1), 1);
    StubDriver driver;
    plugin.setDriver(&driver);
    // The CNC view shows the started program's name, looked up through the host.
    std::vector<double> P(150, 0.0);
    worker->BeginProgram(P.data(), 150, program.c_str(), 1);
    EXPECT_GT(host.lookups.load(), 0);
    const SourceRef end{0, -2};
    worker->EndProgram(&end);
    plugin.setDriver(nullptr);
}

// A library that has freed its resources keeps no host that may go: a settings dialog opened
// before the next load finds no host rather than the one gone.
TEST_F(PanelPluginTest, FreedResourcesLeaveTheSettingsDialogsNoHost)
{
    {
        TracingHost gone(ini.string());
        plugin.loadDocView(&gone, &application, ini.string().c_str());
        ASSERT_NE(plugin.openDocView(0, 0, nullptr, nullptr, nullptr), nullptr);
        plugin.freeResources();
    }
    CVirtualWorker* worker = plugin.getWorker();
    ASSERT_EQ(worker->SetWorkMode(1), 1);
    worker->OnEditFileActivate(folder.Write("A.KP", "").string().c_str());
    int shown = 0;
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&shown] {
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            ++shown;
            dialog->reject();
        }
    });
    closer.start(10);
    EXPECT_EQ(worker->ShowToolDialog(), 2);
    closer.stop();
    EXPECT_EQ(shown, 1);
}

TEST_F(PanelPluginTest, ShowsTheRunTimeDialogsWhileLoadedUnlessTheRunIsUnattended)
{
    std::vector<std::string> passedOn;
    const platform::PromptHandler before = platform::SetPromptHandler([&](const platform::PromptRequest& request) {
        passedOn.push_back(request.caption);
        return platform::answer::Ok;
    });
    // Ends any break dialog that shows, noting it.
    int dialogs = 0;
    QTimer ender;
    QObject::connect(&ender, &QTimer::timeout, [&dialogs] {
        QWidget* dialog = QApplication::activeModalWidget();
        if (dialog && dialog->objectName() == "BreakInBlockDialog") {
            ++dialogs;
            dialog->findChild<QPushButton*>("end")->click();
        }
    });
    ender.start(10);
    auto ask = [] {
        return platform::Prompt("otázka", "Přerušení v bloku", platform::box::YesNoCancel, platform::answer::Cancel);
    };

    plugin.loadDocView(&host, &application, ini.string().c_str());
    EXPECT_EQ(ask(), platform::answer::Cancel);
    EXPECT_EQ(dialogs, 1);
    EXPECT_EQ(platform::Prompt("jiná", "Zelvo", platform::box::Ok, platform::answer::Ok), platform::answer::Ok);
    platform::SetUnattended(true);
    EXPECT_EQ(ask(), platform::answer::Ok);
    platform::SetUnattended(false);
    EXPECT_EQ(dialogs, 1);

    plugin.freeResources();
    EXPECT_EQ(ask(), platform::answer::Ok);
    EXPECT_EQ(dialogs, 1);
    EXPECT_EQ(passedOn, (std::vector<std::string>{"Zelvo", "Přerušení v bloku", "Přerušení v bloku"}));
    platform::SetPromptHandler(before);
}

}  // namespace
