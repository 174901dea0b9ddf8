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
#include <QStandardPaths>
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
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <unistd.h>

#include "app/command_states.h"
#include "app/help_pane.h"
#include "app/kept_copies.h"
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

// The data folder empty for one test and removed at its end: no copy another test kept there is
// found, named or counted.
class FreshDataFolder {
public:
    FreshDataFolder()
    {
        Remove();
        fs::create_directories(DataFolder());
    }
    ~FreshDataFolder() { Remove(); }

private:
    static void Remove()
    {
        std::error_code ignored;
        fs::remove_all(DataFolder(), ignored);
    }
};

std::atomic<bool> g_runBusy{false};

// A termination signal that comes while a message box of the program is open: the end is asked
// for once one shows. Only against a hang, a box still open after a while is closed with
// guardAnswer (an answer the end would not give), and that is told.
class EndWhileAsking {
public:
    EndWhileAsking(CZelvoApp& app, QMessageBox::StandardButton guardAnswer)
    {
        QObject::connect(&m_watch, &QTimer::timeout, [this, &app] {
            if (!requested && qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                requested = true;
                app.RequestEnd(SIGTERM);
            }
        });
        m_watch.start(10);
        m_guard.setSingleShot(true);
        QObject::connect(&m_guard, &QTimer::timeout, [this, guardAnswer] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                leftOpen = true;
                box->done(guardAnswer);
            }
        });
        m_guard.start(15000);
    }
    bool requested = false;
    bool leftOpen = false;

private:
    QTimer m_watch;
    QTimer m_guard;
};

}  // namespace

// Nobody may be there to answer at the end a termination signal asks for: the modified programs
// are kept in copies and nothing is asked, also when the signal comes while the save question of
// the user's own close is open. A copy never replaces one an earlier end kept: it takes the next
// free name. An untitled program, and one whose folder takes no file, are kept in the program's
// data folder. The copies are remembered for the next start.
TEST_F(MainFrame, TerminationKeepsModifiedProgramsWithoutAQuestion)
{
    Ready();
    FreshDataFolder dataFolder;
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
    EndWhileAsking end(*app, QMessageBox::Cancel);
    QTimer::singleShot(0, frame, [this] { frame->close(); });
    EXPECT_TRUE(PumpUntil([&] { return !frame->isVisible(); }));
    EXPECT_TRUE(end.requested);
    EXPECT_FALSE(end.leftOpen);

    EXPECT_EQ(ReadFile(a), "G00 X1\n");  // the program itself as the user last saved it
    EXPECT_EQ(ReadFile(a + ".save"), "earlier copy");
    EXPECT_EQ(ReadFile(a + ".2.save"), "G00 X1\nM30");
    EXPECT_EQ(ReadFile(DataFolder() / "untitled-1.kp.save"), "earlier untitled");
    EXPECT_EQ(ReadFile(DataFolder() / "untitled-2.kp.save"), "G01 Z5");
    EXPECT_EQ(ReadFile(DataFolder() / "version.save"), unwritableText);
    // Each with its program, beside the earlier ones the start found and named.
    std::vector<std::pair<std::string, std::string>> recorded;
    for (const KeptCopy& kept : kept_copies::Read(app->Settings()))
        recorded.emplace_back(kept.copy, kept.program);
    std::sort(recorded.begin(), recorded.end());
    std::vector<std::pair<std::string, std::string>> expected{
        {a + ".save", a},
        {a + ".2.save", a},
        {(DataFolder() / "untitled-1.kp.save").string(), ""},
        {(DataFolder() / "untitled-2.kp.save").string(), ""},
        {(DataFolder() / "version.save").string(), "/proc/version"},
    };
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(recorded, expected);
}

// A program whose file name is as long as a name may be leaves no room for ".save" after it, neither
// beside it nor in the data folder: its changes are kept there under a short name all the same, the
// record naming the program.
TEST_F(MainFrame, TerminationKeepsAProgramWhoseNameLeavesNoRoomForACopysName)
{
    Ready();
    FreshDataFolder dataFolder;
    testsupport::TempFolder folder;
    const std::string program = folder.Write(std::string(252, 'a') + ".kp", "G00 X1\n").string();
    Pane()->OpenFile(program);
    Pane()->GetActiveEditor()->SendScintilla(QsciScintillaBase::SCI_APPENDTEXT, 3UL, "M30");

    testing::internal::CaptureStderr();
    app->RequestEnd(SIGTERM);
    EXPECT_TRUE(PumpUntil([&] { return !frame->isVisible(); }));
    const std::string told = testing::internal::GetCapturedStderr();
    const std::vector<KeptCopy> kept = kept_copies::Read(app->Settings());
    ASSERT_EQ(kept.size(), 1u) << told;
    EXPECT_EQ(kept[0].program, program);
    EXPECT_EQ(fs::path(kept[0].copy).parent_path(), fs::path(DataFolder()));
    EXPECT_EQ(ReadFile(kept[0].copy), "G00 X1\nM30");
    EXPECT_EQ(ReadFile(program), "G00 X1\n");
    EXPECT_NE(told.find("are kept in " + kept[0].copy), std::string::npos) << told;
}

namespace {

// The copies' paths the record holds, sorted.
std::vector<std::string> RecordedCopies(QSettings& settings)
{
    std::vector<std::string> copies;
    for (const KeptCopy& kept : kept_copies::Read(settings))
        copies.push_back(kept.copy);
    std::sort(copies.begin(), copies.end());
    return copies;
}

bool NamesAll(const std::string& text, const std::vector<std::string>& paths)
{
    return std::all_of(paths.begin(), paths.end(),
                       [&text](const std::string& path) { return text.find(path) != std::string::npos; });
}

}  // namespace

// Every copy an earlier end kept is named at each start until the user has dealt with it: also the
// ones beside its program that the record lost, and ones in the data folder; unattended on stderr
// only. Declining keeps them for the next start, and so does a signal during the question.
TEST_F(MainFrame, EveryKeptCopyIsNamedUntilTheUserHasDealtWithIt)
{
    FreshDataFolder dataFolder;
    testsupport::TempFolder folder;
    const std::string program = folder.Write("05_partoff.kp", "G00 X1\n").string();
    // Five ends on a signal kept five copies; the record names only the newest (an earlier start
    // named the others and forgot them), and one that has been removed since. It is a record of an
    // earlier version: the copies' paths alone.
    std::vector<std::string> copies;
    for (int n = 1; n <= 5; ++n)
        copies.push_back(folder.Write(kept_copies::CopyName("05_partoff.kp", n), "M" + std::to_string(n)).string());
    const std::string gone = (folder.path() / "gone.kp.save").string();
    app->Settings().setValue(kept_copies::kSettingsKey,
                             QStringList{QString::fromStdString(copies[4]), QString::fromStdString(gone)});
    const std::string untitled = (DataFolder() / kept_copies::UntitledCopyName(1)).string();
    std::ofstream(untitled) << "G01 Z5";
    std::vector<std::string> all = copies;
    all.push_back(untitled);
    std::sort(all.begin(), all.end());
    // Files beside the program that are no copies of it: another name, a link, another's file.
    folder.Write("05_partoff.kp.x.save", "M9");
    fs::create_symlink(copies[0], folder.path() / kept_copies::CopyName("05_partoff.kp", 6));
    const std::string foreign = folder.Write(kept_copies::CopyName("05_partoff.kp", 7), "M99").string();
    if (::geteuid() == 0)
        EXPECT_EQ(::chown(foreign.c_str(), 65534, 65534), 0);
    else
        fs::remove(foreign);

    // An unattended start names them on stderr and offers nothing.
    testing::internal::CaptureStderr();
    Ready();
    PumpUntil([&] { return RecordedCopies(app->Settings()).size() == all.size(); });
    const std::string told = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(NamesAll(told, all)) << told;
    EXPECT_EQ(told.find(gone), std::string::npos) << told;
    for (const char* other : {".x.save", ".6.save", ".7.save"})
        EXPECT_EQ(told.find(other), std::string::npos) << other << " in " << told;
    EXPECT_EQ(Pane()->TabCount(), 0);

    // Each start with someone there names every one of them, also after a "Ne".
    app->SetUnattended(false);
    std::vector<std::string> asked;
    auto previous = platform::SetPromptHandler([&](const platform::PromptRequest& request) {
        asked.push_back(request.text);
        return platform::answer::No;
    });
    app->ReportKeptCopies();
    app->ReportKeptCopies();
    platform::SetPromptHandler(previous);
    ASSERT_EQ(asked.size(), 2u);
    for (const std::string& question : asked) {
        EXPECT_TRUE(NamesAll(question, all)) << question;
        EXPECT_EQ(question.find(gone), std::string::npos) << question;
    }
    EXPECT_EQ(Pane()->TabCount(), 0);
    const auto lines = frame->OutputBar()->RunHistory()->Lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines.back().text.find(untitled), std::string::npos) << lines.back().text;
    EXPECT_EQ(RecordedCopies(app->Settings()), all);

    // A signal while the question is open closes it unanswered: the copies stay recorded.
    EndWhileAsking end(*app, QMessageBox::Yes);
    QTimer::singleShot(0, frame, [this] { app->ReportKeptCopies(); });
    EXPECT_TRUE(PumpUntil([&] { return !frame->isVisible(); }));
    EXPECT_TRUE(end.requested);
    EXPECT_FALSE(end.leftOpen);
    EXPECT_EQ(Pane()->TabCount(), 0);
    EXPECT_EQ(RecordedCopies(app->Settings()), all);
}

// A copy of a file's earlier content that a write cut short by an end left (in the data folder,
// beside a program) is named at each start until it is removed: unattended on stderr, else in the
// output pane and a box. No other file is taken for one.
TEST_F(MainFrame, ACopyLeftByAWriteCutShortIsNamedAtEachStart)
{
    FreshDataFolder dataFolder;
    testsupport::TempFolder folder;
    const std::string program = folder.Write("a.kp", "G00 X1\n").string();
    const std::string beside = folder.Write("a.kp.SET.q7Lx2A.prewrite", "[Solid]\n").string();
    const std::string spare = (DataFolder() / "edit3.kp.Zr81kP.prewrite").string();
    std::ofstream(spare) << "G00 X1\n";
    const std::string other = folder.Write("a.kp.prewrite", "no copy").string();
    fs::create_symlink(beside, folder.path() / "b.kp.Ab12Cd.prewrite");

    // Unattended, the start knows the data folder only.
    testing::internal::CaptureStderr();
    Ready();
    QCoreApplication::processEvents();
    const std::string told = testing::internal::GetCapturedStderr();
    EXPECT_NE(told.find("is kept in " + spare), std::string::npos) << told;

    Pane()->OpenFile(program);
    app->SetUnattended(false);
    std::vector<std::string> shown;
    auto previous = platform::SetPromptHandler([&](const platform::PromptRequest& request) {
        shown.push_back(request.text);
        return platform::answer::Ok;
    });
    app->ReportKeptCopies();
    app->ReportKeptCopies();
    platform::SetPromptHandler(previous);
    ASSERT_EQ(shown.size(), 2u);
    for (const std::string& text : shown) {
        EXPECT_TRUE(NamesAll(text, {beside, spare})) << text;
        EXPECT_EQ(text.find(other), std::string::npos) << text;
        EXPECT_EQ(text.find("b.kp."), std::string::npos) << text;
    }
    std::string pane;
    for (const auto& line : frame->OutputBar()->RunHistory()->Lines())
        pane += line.text + "\n";
    EXPECT_TRUE(NamesAll(pane, {beside, spare})) << pane;
    EXPECT_EQ(ReadFile(beside), "[Solid]\n");
}

// "Ano" brings a copy's text back to its program as an unsaved change: the run reads that text and
// a save writes the program; the copy stays on disk until then and is named no more after it. Of
// several copies of one program the newest comes back; the others wait for a later start.
TEST_F(MainFrame, ABroughtBackCopyIsAnUnsavedChangeOfItsProgram)
{
    FreshDataFolder dataFolder;
    testsupport::TempFolder folder;
    const std::string program = folder.Write("a.kp", "G00 X1\n").string();
    const std::string older = folder.Write("a.kp.2.save", "G00 X1\nM3").string();
    const std::string newest = folder.Write("a.kp.save", "G00 X1\nM30").string();
    fs::last_write_time(older, fs::last_write_time(newest) - std::chrono::hours(1));
    const std::string untitled = (DataFolder() / kept_copies::UntitledCopyName(1)).string();
    std::ofstream(untitled) << "G01 Z5";
    kept_copies::Write(app->Settings(), {{older, program}, {newest, program}, {untitled, ""}});

    app->SetUnattended(false);
    std::vector<std::string> asked;
    int reply = platform::answer::Yes;
    auto previous = platform::SetPromptHandler([&](const platform::PromptRequest& request) {
        asked.push_back(request.text);
        return reply;
    });
    Ready();
    ASSERT_TRUE(PumpUntil([&] { return !asked.empty(); }));

    CScintillaMFCWnd* editor = Pane()->FindEditor(program);
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->GetPath(), program);
    EXPECT_TRUE(editor->IsModifiedText());
    EXPECT_EQ(editor->GetTextBytes(), "G00 X1\nM30");
    int length = 0;
    const auto compiled = app->GetFileText(program, &length, nullptr);  // what a run compiles
    ASSERT_NE(compiled, nullptr);
    EXPECT_STREQ(compiled.get(), "G00 X1\nM30");
    ASSERT_EQ(Pane()->TabCount(), 2);
    CScintillaMFCWnd* untitledEditor = Pane()->Editor(0) == editor ? Pane()->Editor(1) : Pane()->Editor(0);
    EXPECT_EQ(untitledEditor->GetPath(), "");
    EXPECT_EQ(untitledEditor->GetTextBytes(), "G01 Z5");
    EXPECT_EQ(ReadFile(program), "G00 X1\n");
    EXPECT_TRUE(fs::exists(newest));
    const auto lines = frame->OutputBar()->RunHistory()->Lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines.back().text.find(older), std::string::npos) << lines.back().text;

    // The save writes the program, and the copy it came from has served.
    Pane()->ActivateTab(Pane()->Editor(0) == editor ? 0 : 1);
    EXPECT_TRUE(frame->OnCommand(cmd::kSave));
    EXPECT_EQ(ReadFile(program), "G00 X1\nM30");
    EXPECT_FALSE(editor->IsModifiedText());
    EXPECT_FALSE(fs::exists(newest));
    EXPECT_TRUE(fs::exists(older));
    std::vector<std::string> rest{older, untitled};
    std::sort(rest.begin(), rest.end());
    EXPECT_EQ(RecordedCopies(app->Settings()), rest);

    // The next start names the rest only.
    reply = platform::answer::No;
    app->ReportKeptCopies();
    platform::SetPromptHandler(previous);
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_TRUE(NamesAll(asked[1], {older, untitled})) << asked[1];
    EXPECT_EQ(asked[1].find(newest), std::string::npos) << asked[1];
    // The untitled program is given up at the fixture's close.
    untitledEditor->SendScintilla(QsciScintillaBase::SCI_SETSAVEPOINT);
    app->SetUnattended(true);
}

// A copy's text brought back and undone is no longer in its program: a save after that (as it was
// saved before, or with other changes) writes none of the copy's text, so the copy and its record
// stay for the next start.
TEST_F(MainFrame, ASaveAfterTheBroughtBackTextWasUndoneKeepsTheCopy)
{
    Ready();
    testsupport::TempFolder folder;
    const std::string program = folder.Write("a.kp", "G00 X1\n").string();
    const std::string copy = folder.Write("a.kp.save", "G00 X1\nM30").string();
    for (const bool editedAfter : {false, true}) {
        SCOPED_TRACE(editedAfter ? "edited after the undo" : "as saved before");
        kept_copies::Write(app->Settings(), {{copy, program}});
        ASSERT_TRUE(Pane()->BringBackKeptCopy({copy, program}));
        CScintillaMFCWnd* editor = Pane()->FindEditor(program);
        ASSERT_NE(editor, nullptr);
        ASSERT_EQ(editor->GetTextBytes(), "G00 X1\nM30");
        editor->SendScintilla(QsciScintillaBase::SCI_UNDO);
        ASSERT_EQ(editor->GetTextBytes(), "G00 X1\n");
        if (editedAfter)
            editor->SendScintilla(QsciScintillaBase::SCI_APPENDTEXT, 3UL, "M5\n");
        EXPECT_TRUE(frame->OnCommand(cmd::kSave));
        EXPECT_EQ(ReadFile(program), editedAfter ? "G00 X1\nM5\n" : "G00 X1\n");
        EXPECT_EQ(ReadFile(copy), "G00 X1\nM30");
        EXPECT_EQ(RecordedCopies(app->Settings()), std::vector<std::string>{copy});
    }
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
