// The stops of a machine run that wait for the operator's Start, through the main frame with the
// real tool chain, panel and driver emulator loaded (offscreen): a programmed stop (M00) and a tool
// change by hand stop at their block with its title shown, let the interrupt (F12) do nothing while
// they wait, and go on with Start (F11) to the next stop and the end of the program.
#include <QApplication>
#include <QDialog>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "app/command_states.h"
#include "app/pane_run_editors.h"
#include "app/program_editor.h"
#include "app/run_control.h"
#include "app/toolchain_module.h"
#include "include/cmd_params.h"
#include "include/toolchain_api.h"
#include "platform/module.h"
#include "tests/app/app_fixture.h"

namespace {

namespace fs = std::filesystem;

// The program's INI file with every plug-in taken from the build's folder: the test program is
// not there.
std::string BuildIniFromBinFolder()
{
    std::ifstream in(fs::path(ZELVO_BIN_DIR) / "Zelvo.INI", std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (const std::string prefix : {"=Zelvo_", "=Merkan_"}) {
        const std::string located = "=" + std::string(ZELVO_BIN_DIR) + "/" + prefix.substr(1);
        for (size_t at = text.find(prefix); at != std::string::npos; at = text.find(prefix, at + located.size()))
            text.replace(at, prefix.size(), located);
    }
    return text;
}

class OperatorStop : public AppFixture {
protected:
    void BeforeFrame() override
    {
        const std::string ini = folder.Write("Zelvo.INI", BuildIniFromBinFolder()).string();
        app->SetIniPath(ini);
        ASSERT_NE(ToolChain().Load(app.get(), "", ini, ZELVO_BIN_DIR "/Zelvo_TCh.so"), 0);
    }
    void TearDown() override
    {
        // Nothing is left to ask when the frame closes, and no run outlives the plug-ins.
        app->SetUnattended(true);
        if (frame && frame->RunControl()->State() != kRunIdle) {
            frame->OnCommand(cmd::kCncStop);
            PumpUntil([] { return !ToolChain().IsBusy(); });
        }
        if (frame && frame->isVisible())
            frame->close();
        CToolChainDllModule& chain = ToolChain();
        if (chain.m_FinishDriver)
            chain.m_FinishDriver();
        if (chain.m_FreeAll)
            chain.m_FreeAll();
        AppFixture::TearDown();
        chain.Free();
    }
    // The line (from 1) the active editor marks as the running one; 0 without a mark.
    int MarkedRunLine() const
    {
        CScintillaMFCWnd* editor = Pane()->GetActiveEditor();
        return editor ? editor->markerFindNext(0, 1 << CPaneRunEditors::kCurrentLineMarker) + 1 : 0;
    }

    testsupport::TempFolder folder;
};

TEST_F(OperatorStop, ShowsItsTitleIgnoresTheInterruptAndGoesOnWithStart)
{
    Ready();
    app->SetUnattended(false);
    CRunControl* run = frame->RunControl();
    ASSERT_TRUE(PumpUntil([&] { return run->WorkMode() == kWorkContinuous; }));
    frame->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame));
    // The final position, from the machine the run left.
    platform::Module library;
    ASSERT_TRUE(library.Load(ZELVO_BIN_DIR "/Zelvo_TCh.so"));
    const auto getPos = library.Bind<toolchain_api::GetPosFn>("ToolChain_GetPos");
    ASSERT_NE(getPos, nullptr);
    // No question comes up during these runs (a break would ask in its dialog); one that does is
    // noted and answered, so that the run cannot hold the test.
    QStringList questions;
    QTimer answerer;
    QObject::connect(&answerer, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            questions << box->windowTitle();
            box->reject();
        }
    });
    answerer.start(100);

    const struct {
        const char* first;   // line 3
        const char* second;  // line 5
        const char* title;
    } cases[] = {{"M0", "M00", "Programový stop"}, {"T2 M6", "T3 M6", "Výměna nástroje"}};
    int number = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        const fs::path program = folder.Write("part" + std::to_string(++number) + ".kp",
                                              std::string("G95 S500 M3\nG00 X40 Z5\n") + c.first + "\nG00 X45 Z6\n" +
                                                  c.second + "\nG00 X50 Z7\nM30\n");
        ASSERT_TRUE(Pane()->OpenFile(program.string()));
        ASSERT_TRUE(frame->OnCommand(cmd::kCncStart));
        for (const int line : {3, 5}) {
            SCOPED_TRACE(line);
            frame->OutputMessage(0, QString());
            ASSERT_TRUE(PumpUntil([&] {
                return run->IsWaiting() && MarkedRunLine() == line && frame->StatusText(0).contains(c.title);
            })) << "waiting "
                << run->IsWaiting() << ", line " << MarkedRunLine() << ", status "
                << frame->StatusText(0).toStdString();
            // While the run waits, Start goes on and the interrupt (F12) is refused.
            const CommandContext context = frame->GatherCommandContext();
            const CommandState start = QueryCommandState(cmd::kCncStart, context);
            EXPECT_TRUE(start.enabled);
            EXPECT_EQ(start.text, cmdtext::kCncContinue);
            EXPECT_FALSE(QueryCommandState(cmd::kCncBreak, context).enabled);
            QTest::keyClick(frame, Qt::Key_F12);
            EXPECT_TRUE(run->IsWaiting());
            EXPECT_EQ(run->State(), kRunCncContinuous);
            // F11 at the first stop, the command at the second.
            if (line == 3)
                QTest::keyClick(frame, Qt::Key_F11);
            else
                EXPECT_TRUE(frame->OnCommand(cmd::kCncStart));
            ASSERT_TRUE(PumpUntil([&] { return !run->IsWaiting(); }));
        }
        ASSERT_TRUE(PumpUntil([&] { return run->State() == kRunIdle && !ToolChain().IsBusy(); }));
        CMD_PARAMS position{};
        position.Init();
        getPos(&position);
        EXPECT_NEAR(position.m_start[2], 7, 1e-3);
    }
    EXPECT_TRUE(questions.isEmpty()) << questions.join(", ").toStdString();
}

}  // namespace
