// The main frame: commands wait for the end of the start-up, panes restored visible start hidden,
// mode changes and the help pane, the status bar's panes, a refused close that leaves a working
// program, a termination request during a run, and a stop nobody can answer on a machine.
#include <QAction>
#include <QCoreApplication>
#include <QDialog>
#include <QDockWidget>
#include <QMessageBox>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <atomic>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "app/command_states.h"
#include "app/help_pane.h"
#include "app/output_pane.h"
#include "app/program_editor.h"
#include "app/ribbon.h"
#include "app/run_control.h"
#include "app/toolchain_module.h"
#include "include/xexec.h"
#include "platform/prompt.h"
#include "tests/app/app_fixture.h"
#include "tests/support/temp_folder.h"

using MainFrame = AppFixture;

TEST_F(MainFrame, CommandsWaitForTheEndOfTheStartUp)
{
    EXPECT_FALSE(frame->OnCommand(frame_cmd::kToggleOutput));
    EXPECT_FALSE(frame->OutputBar()->isVisible());
    Ready();
    EXPECT_TRUE(frame->IsReady());
    EXPECT_TRUE(frame->OnCommand(frame_cmd::kToggleOutput));
    EXPECT_TRUE(frame->OutputBar()->isVisible());
    EXPECT_TRUE(frame->OnCommand(frame_cmd::kToggleOutput));
    EXPECT_FALSE(frame->OutputBar()->isVisible());
}

TEST_F(MainFrame, PanesRestoredVisibleStartHidden)
{
    frame->OutputBar()->show();
    frame->HelpBar()->show();
    Ready();
    QCoreApplication::processEvents();
    EXPECT_FALSE(frame->OutputBar()->isVisible());
    EXPECT_FALSE(frame->HelpBar()->isVisible());
}

TEST_F(MainFrame, OnlyContinuousAndBlockKeepTheHelpPane)
{
    Ready();
    struct Case {
        int from, to;
        bool keeps;
    };
    const Case cases[] = {
        {frame_mode::kContinuous, frame_mode::kBlock, true},       {frame_mode::kBlock, frame_mode::kContinuous, true},
        {frame_mode::kContinuous, frame_mode::kSimulation, false}, {frame_mode::kBlock, frame_mode::kManual, false},
        {frame_mode::kSimulation, frame_mode::kContinuous, false},
    };
    for (const Case& c : cases) {
        frame->SetFrameMode(c.from, true);
        frame->ShowHelpPane();
        ASSERT_TRUE(frame->HelpBar()->isVisible());
        EXPECT_TRUE(app->HelpTracking());
        frame->SetFrameMode(c.to, false);
        EXPECT_EQ(frame->FrameMode(), c.to);
        EXPECT_EQ(frame->HelpBar()->isVisible(), c.keeps) << c.from << " -> " << c.to;
        EXPECT_EQ(app->HelpTracking(), c.keeps);
    }
}

TEST_F(MainFrame, StatusPanesAndLayout)
{
    frame->OutputMessage(1, QStringLiteral("pane one"));
    EXPECT_EQ(frame->StatusText(1), "pane one");
    frame->OutputMessage(7, QStringLiteral("no such pane"));  // ignored
    EXPECT_EQ(frame->StatusText(2), " OVR");
    EXPECT_EQ(frame->dockWidgetArea(Pane()), Qt::BottomDockWidgetArea);
    EXPECT_EQ(Pane()->allowedAreas(), Qt::BottomDockWidgetArea);
    EXPECT_EQ(frame->OutputBar()->allowedAreas(), Qt::BottomDockWidgetArea);
    EXPECT_TRUE(frame->GetWorkArea().isValid());
}

// The output and help panes dock right of the editor pane and take room of their own: they cover
// neither the editor (its tab row included) nor the panel's area above it.
TEST_F(MainFrame, OutputAndHelpPanesStandBesideTheEditor)
{
    Ready();
    Pane()->OpenFile(std::string());
    frame->SetEditorPaneSize(250);
    QCoreApplication::processEvents();
    const auto inFrame = [&](const QWidget* widget) {
        return QRect(widget->mapTo(frame, QPoint(0, 0)), widget->size());
    };
    for (int toggle : {frame_cmd::kToggleOutput, frame_cmd::kToggleHelp}) {
        SCOPED_TRACE(toggle);
        ASSERT_TRUE(frame->OnCommand(toggle));
        QCoreApplication::processEvents();
        for (QDockWidget* pane : {static_cast<QDockWidget*>(frame->OutputBar()), static_cast<QDockWidget*>(frame->HelpBar())}) {
            if (!pane->isVisible())
                continue;
            EXPECT_FALSE(pane->isFloating());
            EXPECT_EQ(frame->dockWidgetArea(pane), Qt::BottomDockWidgetArea);
            EXPECT_FALSE(inFrame(pane).intersects(inFrame(Pane()))) << pane->objectName().toStdString();
            EXPECT_FALSE(inFrame(pane).intersects(inFrame(frame->MdiArea()))) << pane->objectName().toStdString();
        }
        // The panes take their share of the width, the editor the rest, and it keeps its height.
        QDockWidget* shown = toggle == frame_cmd::kToggleHelp ? static_cast<QDockWidget*>(frame->HelpBar())
                                                               : static_cast<QDockWidget*>(frame->OutputBar());
        const auto share = [&] { return (Pane()->width() + shown->width()) * CMainFrame::kSidePanePercent / 100; };
        EXPECT_TRUE(PumpUntil([&] { return std::abs(shown->width() - share()) <= 10; })) << shown->width();
        EXPECT_GT(Pane()->width(), shown->width());
        EXPECT_NEAR(Pane()->height(), 250, 8);
    }
    // The two share one column, the one shown last in front.
    EXPECT_TRUE(frame->tabifiedDockWidgets(frame->HelpBar()).contains(frame->OutputBar()));
}

// At the window sizes a workshop screen gives, with both panes shown, the panel, the editor pane
// and the panes each stand whole inside the window, none over another.
TEST_F(MainFrame, EveryViewStandsWholeWithThePanesOpenAtTheUsualWindowSizes)
{
    Ready();
    Pane()->OpenFile(std::string());
    ASSERT_TRUE(frame->OnCommand(frame_cmd::kToggleOutput));
    ASSERT_TRUE(frame->OnCommand(frame_cmd::kToggleHelp));
    const auto inFrame = [&](const QWidget* widget) {
        return QRect(widget->mapTo(frame, QPoint(0, 0)), widget->size());
    };
    for (const QSize size : {QSize(1600, 1000), QSize(1280, 800)}) {
        SCOPED_TRACE(size.width());
        frame->resize(size);
        frame->SetEditorPaneSize(250);
        QCoreApplication::processEvents();
        ASSERT_EQ(frame->size(), size);
        const QRect window = frame->rect();
        const QRect panel = inFrame(frame->MdiArea()), editor = inFrame(Pane());
        const QRect output = inFrame(frame->OutputBar()), help = inFrame(frame->HelpBar());
        for (const QRect& r : {panel, editor, frame->OutputBar()->isVisible() ? output : help}) {
            EXPECT_TRUE(window.contains(r)) << r.x() << "," << r.y() << " " << r.width() << "x" << r.height();
            EXPECT_GT(r.width(), 0);
            EXPECT_GT(r.height(), 0);
        }
        EXPECT_FALSE(panel.intersects(editor));
        EXPECT_FALSE(panel.intersects(output) && frame->OutputBar()->isVisible());
        EXPECT_FALSE(editor.intersects(output) && frame->OutputBar()->isVisible());
        EXPECT_FALSE(editor.intersects(help) && frame->HelpBar()->isVisible());
        EXPECT_LE(panel.bottom(), editor.top());
        EXPECT_LT(editor.bottom(), frame->statusBar()->geometry().top());
    }
}

// The panel above the editor pane gets the whole rest of the work area, which ends at the status bar.
TEST_F(MainFrame, ThePanelGetsTheWorkAreaTheEditorPaneLeaves)
{
    Ready();
    QCoreApplication::processEvents();
    const QRect work = frame->GetWorkArea();
    EXPECT_LT(work.bottom(), frame->statusBar()->geometry().top());
    for (int editorHeight : {150, 300}) {
        frame->SetEditorPaneSize(editorHeight);
        QCoreApplication::processEvents();
        const QRect panel(frame->MdiArea()->mapTo(frame, QPoint(0, 0)), frame->MdiArea()->size());
        EXPECT_EQ(panel.top(), work.top()) << editorHeight;
        EXPECT_EQ(panel.height(), work.height() - editorHeight) << editorHeight;
    }
}

TEST_F(MainFrame, PaneCloseButtonClosesTheActiveProgram)
{
    Ready();
    Pane()->OpenFile(std::string());
    Pane()->OpenFile(std::string());
    ASSERT_EQ(Pane()->TabCount(), 2);
    Pane()->close();
    EXPECT_TRUE(Pane()->isVisible());
    EXPECT_EQ(Pane()->TabCount(), 1);
}

TEST_F(MainFrame, CancelledCloseLeavesAWorkingProgram)
{
    Ready();
    testsupport::TempFolder folder;
    Pane()->OpenFile(folder.Write("a.kp", "G00 X1\n").string());
    Pane()->GetActiveEditor()->SendScintilla(QsciScintillaBase::SCI_APPENDTEXT, 3UL, "M30");
    int asked = 0;
    auto previous = platform::SetPromptHandler([&](const platform::PromptRequest&) {
        ++asked;
        return platform::answer::Cancel;
    });
    EXPECT_FALSE(frame->close());
    platform::SetPromptHandler(previous);
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(frame->isVisible());
    EXPECT_FALSE(frame->IsClosing());
    EXPECT_FALSE(app->IsClosing());
    EXPECT_TRUE(frame->IsReady());
    EXPECT_TRUE(frame->Worker()->IsRunning());  // the worker still runs
    EXPECT_EQ(Pane()->TabCount(), 1);
    // A status text from another thread is still shown.
    app->Message(nullptr, 0, "%s", "still here");
    EXPECT_EQ(frame->StatusText(0), "still here");
}

TEST_F(MainFrame, ClosingStoresTheOpenProgramsAndStopsTheWorker)
{
    Ready();
    testsupport::TempFolder folder;
    const std::string a = folder.Write("a.kp", "A\n").string();
    const std::string b = folder.Write("b.kp", "B\n").string();
    const std::string c = folder.Write("c.kp", "C\n").string();
    app->Settings().setValue("Editor/PermanentFile0", QString::fromStdString(a));
    for (const std::string& path : {a, b, c})
        Pane()->OpenFile(path);
    Pane()->ActivateTab(2);
    EXPECT_TRUE(frame->close());
    EXPECT_FALSE(frame->Worker()->IsRunning());
    QSettings& settings = app->Settings();
    EXPECT_EQ(settings.value("Editor/Items").toString(), "2");
    EXPECT_EQ(settings.value("Editor/File0").toString().toStdString(), b);
    EXPECT_EQ(settings.value("Editor/File1").toString().toStdString(), c);
    EXPECT_EQ(settings.value("Editor/ActiveFile").toString(), "2");

    // The next start opens them again, the permanent one first, one tab per file.
    app->DestroyMainFrame();
    frame = app->CreateMainFrame();
    Pane()->RestoreOpenFiles(settings, std::string(), [](const std::string& name) { return name; });
    ASSERT_EQ(Pane()->TabCount(), 3);
    EXPECT_EQ(Pane()->Editor(0)->GetPath(), a);
    EXPECT_EQ(Pane()->ActiveTab(), 2);
}

TEST_F(MainFrame, ModeToolBarPressesOnlyTheModeThatIsOn)
{
    Ready();
    QCoreApplication::processEvents();
    QToolBar* bar = frame->ModeToolBar();
    auto button = [&](int command) -> QAction* {
        for (QAction* action : bar->actions()) {
            if (action->data().toInt() == command)
                return action;
        }
        return nullptr;
    };
    const int modes[] = {cmd::kModeContinuous, cmd::kModeBlock, cmd::kModeManual, cmd::kModeSimulation,
                         cmd::kEditorMode};
    auto pressed = [&] {
        std::vector<int> on;
        for (int mode : modes) {
            if (button(mode)->isChecked())
                on.push_back(mode);
        }
        return on;
    };
    // Each button clicked twice, as a user does: only the mode that is on shows pressed, and a
    // click alone neither presses a button nor releases the mode that is on.
    for (int mode : {cmd::kModeBlock, cmd::kModeSimulation, cmd::kModeContinuous, cmd::kModeManual}) {
        for (int click = 0; click < 2; ++click) {
            QWidget* widget = bar->widgetForAction(button(mode));
            ASSERT_NE(widget, nullptr);
            QTest::mouseClick(widget, Qt::LeftButton);
            QCoreApplication::processEvents();
            EXPECT_LE(pressed().size(), 1u) << mode;
            EXPECT_EQ(button(mode)->isEnabled(), frame->Commands()->Action(mode)->isEnabled()) << mode;
            // Pressed is what the command-state rules say, not what the click toggled.
            std::vector<int> on;
            for (int m : modes) {
                if (frame->Commands()->Action(m)->isChecked())
                    on.push_back(m);
            }
            EXPECT_EQ(pressed(), on) << mode << " click " << click;
        }
    }
}

namespace {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

fs::path DataFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation).toStdString();
}

std::atomic<bool> g_runBusy{false};

}  // namespace

// Nobody may be there to answer at the end a termination signal asks for: the modified programs
// are kept in copies and nothing is asked, also when the signal comes while the save question of
// the user's own close is open. A copy never replaces one an earlier end kept: it takes the next
// free name. An untitled program, and one whose folder takes no file, are kept in the program's
// data folder. The copies are remembered for the next start.
TEST_F(MainFrame, TerminationKeepsModifiedProgramsWithoutAQuestion)
{
    Ready();
    std::error_code ignored;
    fs::remove_all(DataFolder(), ignored);
    fs::create_directories(DataFolder());
    testsupport::TempFolder folder;
    // What an earlier end on a signal kept.
    folder.Write("a.kp.save", "earlier copy");
    std::ofstream(DataFolder() / "untitled-1.kp.save") << "earlier untitled";

    const std::string a = folder.Write("a.kp", "G00 X1\n").string();
    Pane()->OpenFile(a);
    Pane()->GetActiveEditor()->SendScintilla(QsciScintillaBase::SCI_APPENDTEXT, 3UL, "M30");
    Pane()->OpenFile(std::string());
    Pane()->GetActiveEditor()->SendScintilla(QsciScintillaBase::SCI_APPENDTEXT, 6UL, "G01 Z5");
    // A folder nobody may write, whatever the rights of the test.
    Pane()->OpenFile("/proc/version");
    Pane()->GetActiveEditor()->SendScintilla(QsciScintillaBase::SCI_APPENDTEXT, 3UL, "M30");
    const std::string unwritableText = Pane()->GetActiveEditor()->GetTextBytes();

    // The user closes the program; the signal comes while the save question is open.
    app->SetUnattended(false);
    bool requested = false;
    bool leftOpen = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (!requested && qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            requested = true;
            app->RequestEnd(SIGTERM);
        }
    });
    watch.start(10);
    // Only guards against a hang: a question left open would hold the test for good.
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            leftOpen = true;
            box->done(QMessageBox::Cancel);
        }
    });
    guard.start(15000);
    QTimer::singleShot(0, frame, [this] { frame->close(); });
    EXPECT_TRUE(PumpUntil([&] { return !frame->isVisible(); }));
    EXPECT_TRUE(requested);
    EXPECT_FALSE(leftOpen);

    EXPECT_EQ(ReadFile(a), "G00 X1\n");  // the program itself as the user last saved it
    EXPECT_EQ(ReadFile(a + ".save"), "earlier copy");
    EXPECT_EQ(ReadFile(a + ".2.save"), "G00 X1\nM30");
    EXPECT_EQ(ReadFile(DataFolder() / "untitled-1.kp.save"), "earlier untitled");
    EXPECT_EQ(ReadFile(DataFolder() / "untitled-2.kp.save"), "G01 Z5");
    EXPECT_EQ(ReadFile(DataFolder() / "version.save"), unwritableText);
    EXPECT_EQ(app->Settings().value(CZelvoApp::kKeptCopiesKey).toStringList(),
              (QStringList{QString::fromStdString(a + ".2.save"),
                           QString::fromStdString((DataFolder() / "untitled-2.kp.save").string()),
                           QString::fromStdString((DataFolder() / "version.save").string())}));
    fs::remove_all(DataFolder(), ignored);
}

// The copies an earlier end kept are told at the next start: unattended on stderr only (and told
// again later), else in the output pane and in a question that opens them. Copies gone since are
// left out.
TEST_F(MainFrame, CopiesKeptAtAnEarlierEndAreToldAtTheNextStart)
{
    testsupport::TempFolder folder;
    const std::string kept = folder.Write("a.kp.save", "G00 X1\nM30").string();
    const std::string gone = (folder.path() / "b.kp.save").string();
    app->Settings().setValue(CZelvoApp::kKeptCopiesKey,
                             QStringList{QString::fromStdString(kept), QString::fromStdString(gone)});
    testing::internal::CaptureStderr();
    app->ReportKeptCopies();
    const std::string told = testing::internal::GetCapturedStderr();
    EXPECT_NE(told.find(kept), std::string::npos) << told;
    EXPECT_EQ(told.find(gone), std::string::npos) << told;
    EXPECT_EQ(Pane()->GetActiveEditor(), nullptr);

    app->SetUnattended(false);
    std::vector<std::string> asked;
    auto previous = platform::SetPromptHandler([&](const platform::PromptRequest& request) {
        asked.push_back(request.text);
        return platform::answer::Yes;
    });
    Ready();  // the completion of the start-up tells them
    EXPECT_TRUE(PumpUntil([&] { return !asked.empty(); }));
    platform::SetPromptHandler(previous);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_NE(asked[0].find(kept), std::string::npos) << asked[0];
    EXPECT_EQ(asked[0].find(gone), std::string::npos) << asked[0];
    ASSERT_NE(Pane()->GetActiveEditor(), nullptr);
    EXPECT_EQ(Pane()->GetActiveEditor()->GetPath(), kept);
    const auto lines = frame->OutputBar()->RunHistory()->Lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines.back().text.find(kept), std::string::npos) << lines.back().text;
    // Told once the user has seen them.
    EXPECT_FALSE(app->Settings().contains(CZelvoApp::kKeptCopiesKey));
}

// A signal during a run answers the question the run waits on as an unattended run would (its
// default), and leaves alone a dialog the user has open meanwhile.
TEST_F(MainFrame, TerminationDuringARunAnswersOnlyTheRunsQuestion)
{
    Ready();
    app->SetUnattended(false);
    CToolChainDllModule& chain = ToolChain();
    const auto previousBusy = chain.m_IsBusy;
    chain.m_IsBusy = [] { return g_runBusy.load() ? 1 : 0; };
    g_runBusy = true;
    QDialog settings(frame);
    bool settingsRejected = false;
    QObject::connect(&settings, &QDialog::rejected, [&] { settingsRejected = true; });
    std::atomic<int> answer{-1};
    std::thread run;
    bool requested = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (!requested) {
            requested = true;
            app->RequestEnd(SIGTERM);
            // The run asks once the signal has come: nobody answers now.
            run = std::thread([&] {
                answer = platform::Prompt("Pokračovat?", "Běh", platform::box::YesNoCancel, platform::answer::No);
                g_runBusy = false;
            });
        }
        // The program's end would leave the dialog's loop; the test leaves it once the frame closed.
        if (!frame->isVisible())
            settings.done(QDialog::Accepted);
    });
    watch.start(10);
    QTimer::singleShot(15000, &settings, [&] { settings.done(QDialog::Accepted); });  // only guards against a hang
    settings.exec();
    if (run.joinable())
        run.join();
    EXPECT_FALSE(settingsRejected);
    EXPECT_FALSE(frame->isVisible());
    EXPECT_EQ(answer.load(), platform::answer::No);
    g_runBusy = false;
    chain.m_IsBusy = previousBusy;
}

// Unattended, a stop that waits for the operator's Start is answered only where no machine moves:
// in a simulated run and with the driver emulator. With any other driver the run ends there with an
// error that names the place and says why.
TEST_F(MainFrame, AnUnattendedStopIsAnsweredOnlyWhereNoMachineMoves)
{
    Ready();
    testsupport::TempFolder folder;
    const std::filesystem::path program = folder.Write("part.kp", "T2 M6\nM30\n");
    const int file = app->FileToIndex(program.string());
    const std::string savedIni = app->GetIniPath();
    struct Case {
        const char* driver;
        int state;
        bool answered;
    };
    const Case cases[] = {
        {"Zelvo_PCDrv2.so", kRunCncContinuous, true}, {"Zelvo_PCDrv2.so", kRunCncBlock, true},
        {"Machine.so", kRunSimContinuous, true},      {"Machine.so", kRunCncContinuous, false},
        {"Machine.so", kRunCncBlock, false},          {"/opt/machine/Zelvo_PCDrv2.so", kRunCncContinuous, false},
    };
    double values[CRunControl::kParameterCount] = {};
    CRunControl* run = frame->RunControl();
    for (const Case& c : cases) {
        const std::filesystem::path ini = folder.Write("Zelvo.INI", std::string("[CNC]\nDriver=") + c.driver +
                                                                        ",{6E1F0A11-3C52-4B8E-9A41-0C7D2B5E1006}\n");
        app->SetIniPath(ini.string());
        run->SetStateValue(c.state);
        SCOPED_TRACE(std::string(c.driver) + " in state " + std::to_string(c.state));
        try {
            // A tool change by hand: a stop in any mode.
            EXPECT_EQ(run->ReportState(1, file, "Výměna nástroje", 0, 1, values, CRunControl::kParameterCount),
                      c.state);
            EXPECT_TRUE(c.answered);
        } catch (const xexec& error) {
            EXPECT_FALSE(c.answered);
            EXPECT_EQ(error.m_line, 1);
            EXPECT_EQ(error.m_fileIndex, file);
            EXPECT_EQ(
                error.m_text.rfind(program.string() + "(1): Zastavení (Výměna nástroje) čeká na Start obsluhy", 0), 0u)
                << error.m_text;
            EXPECT_NE(error.m_text.find(std::string("ovladač ") + c.driver + " řídí skutečný stroj"), std::string::npos)
                << error.m_text;
        }
        run->SetStateValue(kRunIdle);
    }
    app->SetIniPath(savedIni);
}

// Clearing the run's output on the user-interface thread takes effect at once: the lines that come
// right after it (the warnings of the run's compile) stay in the pane.
TEST_F(MainFrame, TheRunsOutputIsClearedBeforeTheLinesThatFollow)
{
    Ready();
    frame->OutputTrace(COutputBar::kRunMessage, QStringLiteral("the last run's end"));
    frame->ClearRunOutput();
    frame->OutputTrace(COutputBar::kRunMessage, QStringLiteral("part.kp(4): Funkce G77 není podporována"));
    QCoreApplication::processEvents();
    const auto lines = frame->OutputBar()->RunHistory()->Lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text, "part.kp(4): Funkce G77 není podporována");
}
