// The host services as the main program answers them: the exec pseudo-file, progress, traces,
// texts of open programs before the disk, file times and panel keys.
#include <QCoreApplication>
#include <QThread>
#include <atomic>
#include <fstream>
#include <thread>

#include "app/output_pane.h"
#include "app/program_editor.h"
#include "app/run_control.h"
#include "platform/prompt.h"
#include "tests/app/app_fixture.h"
#include "tests/support/temp_folder.h"

using HostServices = AppFixture;

TEST_F(HostServices, ExecPseudoFileIsMinusFourOnlyWhenSpelledExactly)
{
    const std::string exec = app->IndexToFile(kFileIndexExec);
    EXPECT_EQ(exec, "Režim Exec..KP");  // the exec name, a dot, the work-mode name (".KP" by default)
    EXPECT_EQ(app->FileToIndex(exec), kFileIndexExec);
    const int other = app->FileToIndex("REŽIM EXEC..KP");
    EXPECT_GE(other, 1);
    EXPECT_EQ(app->IndexToFile(kFileIndexUnknown), "[Neznámý soubor]");
}

TEST_F(HostServices, ExecPseudoFileHasOneNameOnEveryThread)
{
    testsupport::TempFolder folder;
    Pane()->OpenFile(folder.Write("prog.abc", "G00 X1\n").string());
    const std::string onInterface = app->IndexToFile(kFileIndexExec);
    EXPECT_NE(onInterface, "Režim Exec..KP");  // the active program's extension names the mode
    std::string onRun;
    std::thread([&] { onRun = app->IndexToFile(kFileIndexExec); }).join();
    EXPECT_EQ(onRun, onInterface);
    EXPECT_EQ(app->FileToIndex(onInterface), kFileIndexExec);
}

TEST_F(HostServices, FilesDifferingOnlyInCaseAreTwoFiles)
{
    const int lower = app->FileToIndex("/tmp/zelvo_case/prog.kp");
    const int upper = app->FileToIndex("/tmp/zelvo_case/PROG.KP");
    EXPECT_NE(lower, upper);
    EXPECT_EQ(app->FileToIndex("/tmp/zelvo_case/./prog.kp"), lower);
}

TEST_F(HostServices, ProgressIsClampedToPercent)
{
    app->SetProgress(-5);
    EXPECT_EQ(frame->Progress(), 0);
    app->SetProgress(250);
    EXPECT_EQ(frame->Progress(), 100);
    app->SetProgress(42);
    EXPECT_EQ(frame->Progress(), 42);
}

TEST_F(HostServices, LibraryPathIsTheSameForEveryExtension)
{
    app->SetSystemFolder("/opt/zelvo/System");
    EXPECT_EQ(app->GetLibraryPath(), "/opt/zelvo/System/Lib");
    EXPECT_EQ(app->GetToolsFolder(), "/opt/zelvo/System/Tools");
    EXPECT_EQ(app->GetSystemFolder(), "/opt/zelvo/System");
}

TEST_F(HostServices, OpenProgramIsReadFromItsEditorWithUnsavedChanges)
{
    testsupport::TempFolder folder;
    const auto file = folder.Write("prog.kp", "G00 X1\r\nG01 X2\r\n");
    const std::string path = file.string();
    EXPECT_EQ(app->GetFileTime(app->FileToIndex(path)), 0u);  // not open

    Pane()->OpenFile(path);
    CScintillaMFCWnd* editor = Pane()->GetActiveEditor();
    ASSERT_NE(editor, nullptr);
    editor->SendScintilla(QsciScintillaBase::SCI_APPENDTEXT, 6UL, "M30\r\n\t");

    int length = 0, lines = 0;
    std::unique_ptr<char[]> text;
    std::unique_ptr<char[]> line3;
    std::thread reader([&] {
        text = app->GetFileText(path, &length, &lines);
        line3 = app->GetFileLine(path, 3, nullptr);
    });
    reader.join();
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text.get(), "G00 X1\r\nG01 X2\r\nM30\r\n\t");
    EXPECT_EQ(length, 23);
    EXPECT_EQ(lines, 4);
    ASSERT_NE(line3, nullptr);
    EXPECT_STREQ(line3.get(), "M30");
    EXPECT_NE(app->GetFileTime(app->FileToIndex(path)), 0u);

    // The same file named otherwise is the same open program.
    auto viaDots = app->GetFileText((folder.path() / "." / "prog.kp").string(), nullptr, nullptr);
    ASSERT_NE(viaDots, nullptr);
    EXPECT_STREQ(viaDots.get(), text.get());
}

TEST_F(HostServices, TraceBeforeTheFrameGoesNowhereAfterItReachesStatusAndOutput)
{
    app->DestroyMainFrame();
    frame = nullptr;
    app->Trace(nullptr, 0, "%s", "early");  // must not crash or show anywhere
    frame = app->CreateMainFrame();
    ASSERT_NE(frame, nullptr);
    app->Trace(nullptr, 1, "line %d", 7);
    EXPECT_EQ(frame->StatusText(0), "line 7");
    const auto lines = frame->OutputBar()->RunHistory()->Lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text, "line 7");
}

// Unattended, nobody reads the pane: a program's warnings (the error kind of trace) go to stderr as
// the command-line tools write them, every line saying it is the program's; a message box's text
// goes there once, with its prompt, and other traces only in debug mode.
TEST_F(HostServices, UnattendedWarningsGoToStderrOnce)
{
    struct Case {
        bool unattended;
        bool debug;
        bool warned;  // the warning reaches stderr
    };
    const Case cases[] = {{true, false, true}, {false, false, false}, {false, true, true}, {true, true, true}};
    for (const Case& c : cases) {
        app->SetUnattended(c.unattended);
        app->SetDebugMode(c.debug);
        const MESSAGE_RECORD record{3039, 9, 4, -1};
        testing::internal::CaptureStderr();
        app->Trace(&record, kMsgKindError, "%s", "part.kp(4): varování");
        app->Trace(nullptr, kMsgKindLoading, "%s", "Načítá se x.so...");
        app->Trace(nullptr, kMsgShowPane | kMsgKindError, "%s", "Soubor typu .KP není registrován\nv .INI souboru");
        const std::string err = testing::internal::GetCapturedStderr();
        SCOPED_TRACE(err);
        EXPECT_EQ(err.find("Zelvo: part.kp(4): varování\n") != std::string::npos, c.warned);
        EXPECT_EQ(err.find("Zelvo: Soubor typu .KP není registrován\nZelvo: v .INI souboru\n") != std::string::npos,
                  c.warned);
        EXPECT_EQ(err.find("Zelvo: Načítá se") != std::string::npos, c.debug);
    }
    app->SetDebugMode(false);
    app->SetUnattended(true);
    testing::internal::CaptureStderr();
    app->MessageBox(nullptr, kMsgShowPane | kMsgKindError, platform::box::Ok, "%s", "part.kp(2): chyba");
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "Zelvo prompt: part.kp(2): chyba\n");
    // The pane has the box's text all the same.
    const auto lines = frame->OutputBar()->RunHistory()->Lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back().text, "part.kp(2): chyba");
}

// A warning of the program (a line naming its place) brings the output pane forward as an error
// does, and the run's end says that it had warnings; a line about no place of the program is no
// warning. The count starts again with the next run's output.
TEST_F(HostServices, WarningsOpenTheOutputPaneAndTheEndSaysSo)
{
    app->SetUnattended(false);
    Ready();
    const MESSAGE_RECORD noPlace{4012, 3, 10, kFileIndexUnknown};
    app->Trace(&noPlace, kMsgKindError, "%s", "Konec programu. 3 instrukcí");
    QApplication::processEvents();
    EXPECT_FALSE(frame->OutputBar()->isVisible());
    EXPECT_EQ(frame->RunWarnings(), 0);

    const MESSAGE_RECORD record{3039, 9, 6, 1};
    app->Trace(&record, kMsgKindError, "%s", "part.kp(6): Řídicí znak 0x1A ukončil text programu");
    EXPECT_TRUE(PumpUntil([&] { return frame->OutputBar()->isVisible(); }));
    EXPECT_EQ(frame->RunWarnings(), 1);
    frame->OutputBar()->hide();  // as a change of work mode does
    frame->RunControl()->OnSimStart();  // no program: the run ends at once, without an error
    EXPECT_EQ(frame->StatusText(0), QString::fromUtf8("Program skončil s varováními (1), viz okno Ladění."));
    EXPECT_TRUE(PumpUntil([&] { return frame->OutputBar()->isVisible(); }));

    frame->ClearRunOutput();
    EXPECT_EQ(frame->RunWarnings(), 0);
}

// The status line follows the run: a run that ends with an error does not leave the compile's
// progress line standing, but says how it ended.
TEST_F(HostServices, AFailedRunLeavesNoCompileProgressInTheStatusLine)
{
    app->SetUnattended(false);
    Ready();
    Pane()->OpenFile(std::string());
    frame->OutputMessage(0, QString::fromUtf8("Probíhá kompilace souboru part.kp, řádek 1 (ESC: zastavit)"));
    frame->SetProgress(40);
    frame->RunControl()->OnCncTest();  // no tool chain: the compile fails
    EXPECT_EQ(frame->StatusText(0), QString::fromUtf8("Překlad programu se nezdařil"));
    EXPECT_EQ(frame->Progress(), 0);
}

// Unattended, a question goes to stderr with every line prefixed, and without empty lines.
TEST_F(HostServices, UnattendedPromptPrefixesEveryLine)
{
    testing::internal::CaptureStderr();
    platform::Prompt("coll.kp(5):\nNáraz nožem do obrobku\n\n", {}, platform::box::Ok, platform::answer::Ok);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Zelvo prompt: coll.kp(5):\nZelvo prompt: Náraz nožem do obrobku\n");
}

TEST_F(HostServices, PanelKeysBecomeCommands)
{
    std::vector<int> commands;
    QObject::connect(frame, &CMainFrame::commandReceived, frame, [&](int id) { commands.push_back(id); });
    struct Case {
        bool mode;
        int key;
        int command;
    };
    const Case cases[] = {
        {true, 1011, 33105},   {true, 1012, 33103},  {true, 1013, 33103},  {true, 1014, 33104},  {true, 1015, 32934},
        {false, -1005, 33005}, {false, 996, 32949},  {false, 1004, 33001}, {false, 1005, 33004}, {false, 1023, 250},
        {false, 1024, 248},    {false, 1052, 32975}, {true, 999, 0},       {false, 7, 0},
    };
    for (const Case& c : cases) {
        commands.clear();
        if (c.mode)
            app->PanelModeKey(c.key);
        else
            app->PanelActionKey(c.key);
        QCoreApplication::processEvents();
        if (c.command)
            EXPECT_EQ(commands, std::vector<int>{c.command}) << c.key;
        else
            EXPECT_TRUE(commands.empty()) << c.key;
    }
}

TEST_F(HostServices, ManualModeAndSteppingFollowThePane)
{
    EXPECT_FALSE(app->IsManualMode());
    Pane()->SetWorkMode(CEditorPane::kWorkModeManual);
    EXPECT_TRUE(app->IsManualMode());
    for (int state : {0, 1, 2, 3, 4, 7, 9}) {
        Pane()->SetRunState(state);
        EXPECT_EQ(app->IsStepping(), state == 2 || state == 3 || state == 7) << state;
    }
    Pane()->SetRunState(0);
}

TEST_F(HostServices, IniParametersAreReadAsNumbers)
{
    testsupport::TempFolder folder;
    const auto ini = folder.Write("Zelvo.INI", "[CNC]\nP00=1.5\nP02=-3\nP03=x\n");
    app->SetIniPath(ini.string());
    double values[4] = {9, 9, 9, 9};
    app->ReadIniParameters(values, 4);
    EXPECT_EQ(values[0], 1.5);
    EXPECT_EQ(values[1], 0.0);
    EXPECT_EQ(values[2], -3.0);
    EXPECT_EQ(values[3], 0.0);
}
