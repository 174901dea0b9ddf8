// The main frame with the real tool chain and its plug-ins loaded in this process: a help request
// after a simulated run reads the machine state on the tester alone and leaves what the run left
// (the simulator's workpiece and clock, the output pane, the status bar, the active program) as it
// was.
#include <QApplication>
#include <QImage>
#include <QTest>
#include <QWidget>
#include <Qsci/qsciscintilla.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/command_states.h"
#include "app/help_pane.h"
#include "app/output_pane.h"
#include "app/program_editor.h"
#include "app/run_control.h"
#include "app/toolchain_module.h"
#include "tests/app/app_fixture.h"
#include "tests/support/built_files.h"

namespace fs = std::filesystem;

namespace {

// The build's INI file with each plug-in named by its path in the build's program folder: this test
// program lives elsewhere, and relative names are taken beside the program.
std::string IniWithBuiltPlugins()
{
    std::ifstream in(fs::path(ZELVO_BIN_DIR) / "Zelvo.INI", std::ios::binary);
    std::string text, line;
    while (std::getline(in, line)) {
        for (const char* key : {"Driver=", "Compiler0=", "Executor0=", "Calculator0=", "CNC0="}) {
            if (line.rfind(key, 0) == 0) {
                line.insert(std::string(key).size(), std::string(ZELVO_BIN_DIR) + "/");
                break;
            }
        }
        text += line + "\n";
    }
    return text;
}

class HelpAfterARun : public AppFixture {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(testsupport::BuiltFilesPresent());
        AppFixture::SetUp();
        // The frame is made anew once the tool chain is bound: its run control takes the entry points
        // as it is made.
        app->DestroyMainFrame();
        app->SetSystemFolder(ZELVO_BIN_DIR "/System");
        app->SetIniPath(folder.Write("Zelvo.INI", IniWithBuiltPlugins()).string());
        ASSERT_NE(ToolChain().Load(app.get(), std::string(), app->GetIniPath(), ZELVO_BIN_DIR "/Zelvo_TCh.so"), 0);
        frame = app->CreateMainFrame();
        ASSERT_NE(frame, nullptr);
        frame->resize(1280, 900);
        frame->show();
        Ready();
    }
    void TearDown() override
    {
        if (frame && frame->isVisible())
            frame->close();
        app->Settings().clear();
        app->ExitInstance();
        frame = nullptr;
        app.reset();
    }

    // The program's tab comes forward, as a click on it does.
    void Activate(const fs::path& program)
    {
        for (int i = 0; i < Pane()->TabCount(); ++i)
            if (Pane()->Editor(i)->GetPath() == program.string())
                Pane()->ActivateTab(i);
    }
    bool RunEnded() { return frame->RunControl()->State() == kRunIdle && !ToolChain().IsBusy(); }
    // The page the help pane shows (its file name).
    std::string HelpPage() const
    {
        return frame->HelpBar()->GetView()->CurrentUrl().section(QLatin1Char('/'), -1).toStdString();
    }
    static QWidget* Simulator()
    {
        for (QWidget* widget : QApplication::allWidgets())
            if (widget->objectName() == QLatin1String("Sim3DView") && widget->isVisible())
                return widget;
        return nullptr;
    }
    std::vector<std::string> OutputLines() const
    {
        std::vector<std::string> lines;
        COutputBar* output = frame->OutputBar();
        for (CHistoryCtrl* history : {output->ErrorHistory(), output->RunHistory(), output->PrintedHistory()})
            for (const auto& line : history->Lines())
                lines.push_back(line.text);
        return lines;
    }
    // What the operator reads off the frame: the simulator's picture (workpiece, tool, displays and
    // run clock), the output pane and the status bar.
    struct Screen {
        QImage simulator;
        std::vector<std::string> output;
        QString status;
        bool operator==(const Screen&) const = default;
    };
    Screen Read() const { return {Simulator()->grab().toImage(), OutputLines(), frame->StatusText(0)}; }
    // The screen once it has stopped changing: the same over several refreshes of the views.
    Screen Settled()
    {
        Screen last = Read();
        int same = 0;
        PumpUntil([&] {
            QTest::qWait(50);
            Screen now = Read();
            same = now == last ? same + 1 : 0;
            last = std::move(now);
            return same >= kSettledReads;
        });
        return last;
    }
    static constexpr int kSettledReads = 6;  // over the simulator view's and the frame's timer periods

    testsupport::TempFolder folder;
};

// The end of a run is what the operator reads off the simulator; a help request in another program
// looks only at that program's line and changes nothing of it.
TEST_F(HelpAfterARun, LeavesTheRunsResultAlone)
{
    // A cuts the bar and stops inside it; B is another program whose G00 line asks for help.
    const fs::path a = folder.Write("a.kp", "G95 S2000 M3\nG00 X60 Z5\nG01 X40 F0.5\nG01 Z-20\nM30\n");
    folder.Write("a.SET", "[Solid]\nD=50\nL=100\n[Positions]\nZeroX=0\nZeroZ=100\nX=60\nZ=20\n[Horse]\nVisible=0\n");
    const fs::path b = folder.Write("b.kp", "G95 S1000 M3\nG01 X70 Z10 F0.2\nG00 X30 Z2\nM30\n");
    // In simulation (after the start-up's own mode command), the simulator takes each program's
    // settings as it is opened.
    QApplication::processEvents();
    ASSERT_TRUE(frame->OnCommand(cmd::kModeSimulation));
    ASSERT_TRUE(Pane()->OpenFile(b.string()));
    ASSERT_TRUE(Pane()->OpenFile(a.string()));
    ASSERT_EQ(Pane()->GetActivePath(), a.string());

    ASSERT_TRUE(PumpUntil([&] { return frame->OnCommand(cmd::kSimStart); }));
    ASSERT_TRUE(PumpUntil([&] { return frame->RunControl()->State() != kRunIdle || ToolChain().IsBusy(); }));
    ASSERT_TRUE(PumpUntil([&] { return RunEnded(); }));
    ASSERT_NE(Simulator(), nullptr);
    // The lines the run posted on its way out are shown before the operator moves on.
    const Screen ran = Settled();

    Activate(b);
    CScintillaMFCWnd* editorB = Pane()->GetActiveEditor();
    ASSERT_EQ(Pane()->GetActivePath(), b.string());
    editorB->setCursorPosition(2, 0);
    // A text of the operator's own in the status bar, which the run's end would replace.
    const QString shownBefore = QStringLiteral("Program B");
    frame->OutputMessage(0, shownBefore);
    const Screen before = Settled();
    ASSERT_EQ(before.status, shownBefore);

    // F1: the help pane opens on B's G00 line.
    ASSERT_TRUE(frame->OnCommand(cmd::kToggleHelp));
    EXPECT_TRUE(PumpUntil([&] { return HelpPage() == "G00.htm"; })) << HelpPage();
    ASSERT_TRUE(PumpUntil([&] { return !frame->Worker()->IsHelpPending(); }));
    const Screen after = Settled();

    EXPECT_EQ(Pane()->GetActivePath(), b.string());
    int line = -1, column = -1;
    editorB->getCursorPosition(&line, &column);
    EXPECT_EQ(line, 2);
    EXPECT_EQ(HelpPage(), "G00.htm");
    EXPECT_TRUE(after.simulator == before.simulator) << "the simulator no longer shows the run's end";
    EXPECT_EQ(after.output, before.output);
    // The help compile's progress line clears the message pane; no end of a run is told there.
    EXPECT_TRUE(after.status == shownBefore || after.status.isEmpty()) << after.status.toStdString();
    EXPECT_TRUE(RunEnded());

    // Back in A, the simulator shows A's run as it ended.
    Activate(a);
    EXPECT_TRUE(Settled().simulator == ran.simulator) << "A's workpiece or run clock changed";
}

}  // namespace
