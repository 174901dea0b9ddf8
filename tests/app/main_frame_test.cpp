// The main frame: commands wait for the end of the start-up, panes restored visible start hidden,
// mode changes and the help pane, the status bar's panes, a refused close that leaves a working
// program, and a termination request during a run.
#include <QAction>
#include <QCoreApplication>
#include <QDialog>
#include <QDockWidget>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/help_pane.h"
#include "app/output_pane.h"
#include "app/program_editor.h"
#include "app/ribbon.h"
#include "app/toolchain_module.h"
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

// Nobody may be there to answer at the end a termination signal asks for: the modified programs
// are kept beside their files (an untitled one in the program's data folder) and nothing is asked.
TEST_F(MainFrame, TerminationKeepsModifiedProgramsWithoutAQuestion)
{
    Ready();
    testsupport::TempFolder folder;
    const std::string a = folder.Write("a.kp", "G00 X1\n").string();
    Pane()->OpenFile(a);
    Pane()->GetActiveEditor()->SendScintilla(QsciScintillaBase::SCI_APPENDTEXT, 3UL, "M30");
    Pane()->OpenFile(std::string());
    Pane()->GetActiveEditor()->SendScintilla(QsciScintillaBase::SCI_APPENDTEXT, 6UL, "G01 Z5");
    int asked = 0;
    auto previous = platform::SetPromptHandler([&](const platform::PromptRequest&) {
        ++asked;
        return platform::answer::Cancel;
    });
    QTimer::singleShot(0, frame, [this] { app->RequestEnd(); });
    EXPECT_TRUE(PumpUntil([&] { return !frame->isVisible(); }));
    platform::SetPromptHandler(previous);
    EXPECT_EQ(asked, 0);
    const auto read = [](const std::filesystem::path& file) {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    EXPECT_EQ(read(a), "G00 X1\n");  // the program itself as the user last saved it
    EXPECT_EQ(read(a + ".save"), "G00 X1\nM30");
    const std::filesystem::path untitled =
        std::filesystem::path(QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation).toStdString()) /
        "untitled-1.kp.save";
    EXPECT_EQ(read(untitled), "G01 Z5");
    std::filesystem::remove(untitled);
}

namespace {

std::atomic<bool> g_runBusy{false};

}  // namespace

TEST_F(MainFrame, TerminationDuringARunAnswersTheQuestionTheRunWaitsOn)
{
    Ready();
    CToolChainDllModule& chain = ToolChain();
    const auto previousBusy = chain.m_IsBusy;
    chain.m_IsBusy = [] { return g_runBusy.load() ? 1 : 0; };
    g_runBusy = true;
    // The run waits on the operator's answer to a break inside a block, which the stop alone does
    // not give; its window's close ends the run.
    QDialog question(frame);
    QObject::connect(&question, &QDialog::rejected, [] { g_runBusy = false; });
    bool leftUnanswered = false;
    QTimer::singleShot(0, frame, [this] { app->RequestEnd(); });
    // Only guards against a hang: unanswered, the request would close the frame over the question.
    QTimer::singleShot(15000, &question, [&] {
        leftUnanswered = true;
        question.done(QDialog::Accepted);
    });
    question.exec();
    EXPECT_FALSE(leftUnanswered);
    EXPECT_EQ(question.result(), QDialog::Rejected);
    EXPECT_TRUE(PumpUntil([&] { return !frame->isVisible(); }));
    g_runBusy = false;
    chain.m_IsBusy = previousBusy;
}
