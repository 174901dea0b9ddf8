// The main frame: commands wait for the end of the start-up, panes restored visible start hidden,
// mode changes and the help pane, the status bar's panes, a refused close that leaves a working
// program, a termination request during a run, and a stop nobody can answer on a machine.
#include <QAbstractTextDocumentLayout>
#include <QAction>
#include <QCoreApplication>
#include <QDialog>
#include <QDockWidget>
#include <QFontMetrics>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QScrollBar>
#include <QStatusBar>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTimer>
#include <QToolBar>
#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <iterator>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/command_states.h"
#include "app/help_pane.h"
#include "app/output_pane.h"
#include "app/program_editor.h"
#include "app/ribbon.h"
#include "app/run_control.h"
#include "app/toolchain_module.h"
#include "include/xexec.h"
#include "include/CVirtualPanel.h"
#include "include/cmd_params.h"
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

namespace {

// A tool chain that takes every work mode and names a machine panel as tall as the lathe's: the
// layouts of the modes as the program makes them.
constexpr int kMachinePanelHeight = 500;
int AcceptWorkMode(const char*, int, intptr_t)
{
    return 1;
}
void MachinePanelRect(const char*, ScreenRect* rect, int which)
{
    *rect = ScreenRect{};
    if (which == 2) {
        rect->right = 800;
        rect->bottom = kMachinePanelHeight;
    }
}

class FrameLayout : public AppFixture {
protected:
    void SetUp() override
    {
        m_setWorkMode = ToolChain().m_SetWorkMode;
        m_getPanelRect = ToolChain().m_GetPanelRect;
        // Before the frame's run control takes them.
        ToolChain().m_SetWorkMode = AcceptWorkMode;
        ToolChain().m_GetPanelRect = MachinePanelRect;
        AppFixture::SetUp();
    }
    void TearDown() override
    {
        AppFixture::TearDown();
        ToolChain().m_SetWorkMode = m_setWorkMode;
        ToolChain().m_GetPanelRect = m_getPanelRect;
    }
    decltype(ToolChain().m_SetWorkMode) m_setWorkMode = nullptr;
    decltype(ToolChain().m_GetPanelRect) m_getPanelRect = nullptr;
};

}  // namespace

// At the window sizes a workshop screen gives, in every work mode, with the output and help panes
// shown or not: the panel, the editor pane and the panes each stand whole inside the window, none
// over another; the program keeps twelve lines in view; the help page shows its heading whole; and
// a message longer than the output pane is wide reads whole without scrolling sideways.
TEST_F(FrameLayout, EveryViewStandsWholeWithThePanesOpenAtTheUsualWindowSizes)
{
    Ready();
    testsupport::TempFolder folder;
    std::string program;
    for (int line = 1; line <= 40; ++line)
        program += "G01 X" + std::to_string(line) + " Z-" + std::to_string(line) + " F0.2\n";
    Pane()->OpenFile(folder.Write("part.kp", program).string());
    CScintillaMFCWnd* editor = Pane()->GetActiveEditor();
    ASSERT_NE(editor, nullptr);
    CHTMLBar* help = frame->HelpBar();
    help->GetView()->SetSystemFolder(QStringLiteral(ZELVO_BIN_DIR "/System"));
    // The machine panel: a form of the panel's height at fixed places, maximised in the panel area.
    auto* form = new QWidget;
    form->setMinimumSize(800, kMachinePanelHeight);
    QMdiSubWindow* machinePanel = frame->MdiArea()->addSubWindow(form);
    machinePanel->showMaximized();
    CHistoryCtrl* messages = frame->OutputBar()->RunHistory();
    const QString message =
        QString::fromStdString(folder.path().string()) + QStringLiteral("/") + QString(80, QLatin1Char('a')) +
        QStringLiteral(".kp(12): Náraz nožem do upínače obrobků, nástroj T1 stojí v poloze X 60 Z -150");
    frame->OutputTrace(COutputBar::kRunMessage, message);

    const auto inFrame = [&](const QWidget* widget) {
        return QRect(widget->mapTo(frame, QPoint(0, 0)), widget->size());
    };
    const struct {
        int command;
        const char* name;
    } modes[] = {{cmd::kModeSimulation, "simulation"},
                 {cmd::kModeContinuous, "continuous"},
                 {cmd::kModeBlock, "block"},
                 {cmd::kEditorMode, "editor"}};
    const struct {
        bool output, help;
    } panes[] = {{false, false}, {true, false}, {false, true}, {true, true}};
    for (const QSize size : {QSize(1600, 1000), QSize(1280, 800)}) {
        frame->resize(size);
        for (const auto& mode : modes) {
            for (const auto& shown : panes) {
                SCOPED_TRACE(std::to_string(size.width()) + " " + mode.name + (shown.output ? " output" : "") +
                             (shown.help ? " help" : ""));
                frame->OutputBar()->hide();
                help->hide();
                Pane()->SetWorkMode(0);
                frame->OnCommand(cmd::kModeContinuous);
                if (mode.command != cmd::kModeContinuous) {
                    ASSERT_TRUE(frame->OnCommand(mode.command));
                }
                if (shown.output) {
                    ASSERT_TRUE(frame->OnCommand(frame_cmd::kToggleOutput));
                }
                if (shown.help) {
                    ASSERT_TRUE(frame->OnCommand(frame_cmd::kToggleHelp));
                    std::array<double, 26> letters;
                    letters.fill(INVALID_VALUE);
                    std::array<double, 150> params;
                    params.fill(INVALID_VALUE);
                    help->ShowHelp(QStringLiteral("G01.htm"), QStringLiteral(".KP"), letters.data(), 26,
                                   params.data(), 150);
                }
                ASSERT_TRUE(PumpUntil([&] {
                    return help->GetView()->CurrentUrl().endsWith(QStringLiteral("G01.htm")) || !shown.help;
                }));
                QCoreApplication::processEvents();
                ASSERT_EQ(frame->size(), size);

                const QRect window = frame->rect();
                const QRect panel = inFrame(frame->MdiArea()), pane = inFrame(Pane());
                for (const QRect& r : {panel, pane}) {
                    EXPECT_TRUE(window.contains(r)) << r.x() << "," << r.y() << " " << r.width() << "x" << r.height();
                    EXPECT_GT(r.width(), 0);
                    EXPECT_GT(r.height(), 0);
                }
                EXPECT_FALSE(panel.intersects(pane));
                EXPECT_LT(pane.bottom(), frame->statusBar()->geometry().top());
                // The panel is never cut: where the editor leaves it less than its height, it scrolls.
                const QScrollBar* scroll = frame->MdiArea()->verticalScrollBar();
                EXPECT_GE(machinePanel->height(), kMachinePanelHeight);
                EXPECT_GE(frame->MdiArea()->viewport()->height() + scroll->maximum() - scroll->minimum(),
                          machinePanel->height());
                EXPECT_GE(editor->SendScintilla(QsciScintillaBase::SCI_LINESONSCREEN), CEditorPane::kMinimumLines);

                // Shown together, the panes share one place as tabs: each in turn in front.
                for (QDockWidget* side : {static_cast<QDockWidget*>(frame->OutputBar()), static_cast<QDockWidget*>(help)}) {
                    if (side == help ? !shown.help : !shown.output)
                        continue;
                    side->raise();
                    // Once the layout has given the pane its share of the row beside the editor.
                    const auto share = [&] { return (Pane()->width() + side->width()) * CMainFrame::kSidePanePercent / 100; };
                    ASSERT_TRUE(PumpUntil([&] { return std::abs(side->width() - share()) <= 10; })) << side->width();
                    QCoreApplication::processEvents();
                    const QRect place = inFrame(side);
                    EXPECT_TRUE(window.contains(place)) << side->objectName().toStdString();
                    EXPECT_FALSE(place.intersects(inFrame(frame->MdiArea())) || place.intersects(inFrame(Pane())))
                        << side->objectName().toStdString();
                    if (side == help) {
                        // The page's heading, its first block, stands whole in the page's window.
                        QTextBrowser* page = help->GetView()->Browser();
                        const QTextBlock heading = page->document()->begin();
                        ASSERT_TRUE(heading.text().startsWith(QStringLiteral("G01"))) << heading.text().toStdString();
                        const QRectF block = page->document()->documentLayout()->blockBoundingRect(heading);
                        EXPECT_GE(block.top(), page->verticalScrollBar()->value());
                        EXPECT_LE(block.bottom() - page->verticalScrollBar()->value(), page->viewport()->height());
                    } else {
                        frame->OutputBar()->Tabs()->setCurrentIndex(COutputBar::kTabRun);
                        QCoreApplication::processEvents();
                        // Nothing to scroll sideways, and the message takes the rows it needs.
                        const int wide = QFontMetrics(messages->font()).horizontalAdvance(message);
                        EXPECT_LE(messages->TotalSize().width(), messages->viewport()->width());
                        EXPECT_FALSE(messages->horizontalScrollBar()->isVisible());
                        EXPECT_GE(messages->TotalSize().height(), messages->LineHeight() * 2);
                        EXPECT_GT(wide, messages->viewport()->width());
                    }
                }
            }
        }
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

std::atomic<bool> g_runBusy{false};

}  // namespace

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
    constexpr const char* kRunQuestion = "Pokračovat?";
    const auto runQuestion = [&]() -> QMessageBox* {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(widget);
            if (box && box->isVisible() && box->text() == QString::fromUtf8(kRunQuestion))
                return box;
        }
        return nullptr;
    };
    std::atomic<int> answer{-1};
    std::thread run;
    bool requested = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (!run.joinable()) {
            // The run asks while the user's dialog is open.
            run = std::thread([&] {
                answer = platform::Prompt(kRunQuestion, "Běh", platform::box::YesNoCancel, platform::answer::No);
                g_runBusy = false;
            });
        } else if (!requested && runQuestion()) {
            // The signal comes while the run's question is open.
            requested = true;
            app->RequestEnd(SIGTERM);
        }
        // The program's end would leave the dialog's loop; the test leaves it once the frame closed.
        if (!frame->isVisible())
            settings.done(QDialog::Accepted);
    });
    watch.start(10);
    // Only guards against a hang: a question left open gets an answer the run would not get from
    // the end, and the dialog closes.
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [&] {
        if (QMessageBox* box = runQuestion())
            box->done(QMessageBox::Yes);
        settings.done(QDialog::Accepted);
    });
    guard.start(15000);
    settings.exec();
    if (run.joinable())
        run.join();
    EXPECT_TRUE(requested);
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

// A signal during a run stops the run before the process turns unattended: a stop the run reaches
// in between waits for a Start that does not come, rather than being answered as Start.
TEST_F(MainFrame, TerminationStopsTheRunBeforeTurningUnattended)
{
    CToolChainDllModule& chain = ToolChain();
    struct Restore {
        CToolChainDllModule& chain;
        decltype(chain.m_IsBusy) busy = chain.m_IsBusy;
        decltype(chain.m_Stop) stop = chain.m_Stop;
        ~Restore()
        {
            chain.m_IsBusy = busy;
            chain.m_Stop = stop;
        }
    } restore{chain};
    static std::atomic<int> unattendedAtStop{-1};
    chain.m_IsBusy = [] { return g_runBusy.load() ? 1 : 0; };
    chain.m_Stop = [] {
        unattendedAtStop = platform::IsUnattended() ? 1 : 0;
        g_runBusy = false;
    };
    // The frame's run control takes the entry points as the frame is made.
    app->DestroyMainFrame();
    frame = app->CreateMainFrame();
    ASSERT_NE(frame, nullptr);
    frame->show();
    Ready();
    app->SetUnattended(false);
    g_runBusy = true;
    app->RequestEnd(SIGTERM);
    EXPECT_EQ(unattendedAtStop.load(), 0);
    EXPECT_TRUE(PumpUntil([&] { return !frame->isVisible(); }));
    g_runBusy = false;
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
