// The panel document: the settings file of a program, settings kept per program and shared by both
// documents, tools and zero offsets for the run, the settings dialogs, titles per work mode and the
// start parameters of a run.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "panel/sim/tool_name.h"
#include "panel/worker/panel_dialogs.h"
#include "panel/worker/panel_document.h"
#include "tests/support/access_list.h"
#include "tests/support/temp_folder.h"
#include "tests/worker/test_driver.h"
#include "tests/worker/test_worker.h"

namespace fs = std::filesystem;

namespace {

// A panel view that records indicators and can refuse work modes.
class FakePanel : public CVirtualPanel {
public:
    // When set, SetMode answers 0 and the document's SetWorkMode must fail with 0 and keep its old
    // mode and title.
    bool refuseModes = false;
    CVirtualDriver* driver = nullptr;
    // Calls are appended in order, so a test can check the latest one with back().
    std::vector<std::string> log;

    void OnProgramStart(const char*) override {}
    int SetIndicator(int kind, int value) override
    {
        log.push_back("SetIndicator " + std::to_string(kind) + "," + std::to_string(value));
        return 0;
    }
    void OnProgramEnd() override {}
    int SetMode(int) override { return refuseModes ? 0 : 1; }
    void UpdatePosition(int, int) override {}
    int SendPanelMessage(int, unsigned, uintptr_t, intptr_t) override { return 0; }
    void GetPanelRect(ScreenRect* out) override { *out = ScreenRect{10, 20, 110, 220}; }
    // The three arguments are logged as their sum: 1, 2 and 3 give "SetOption 6".
    void SetOption(int a, int b, int c) override { log.push_back("SetOption " + std::to_string(a + b + c)); }
    // Only the file name is logged, since the folder in front of it is a temporary one that
    // differs between runs.
    int OnFileActivate(const char* path) override
    {
        log.push_back(std::string("OnFileActivate ") + fs::path(path).filename().string());
        return 0;
    }
    CVirtualDriver* GetDriver() override { return driver; }
};

class FakeSite : public CDocumentSite {
public:
    FakePanel panel;
    // Drives HasView and PanelView together, so the document never sees a view announced without a
    // panel behind it, or the reverse.
    bool hasView = true;
    std::vector<std::string> titles;
    // Stays -1 until ActivateFrame is called, which tells "never called" apart from a request to
    // hide (0) or show (1).
    int shown = -1;

    void TitleChanged(const std::string& title) override { titles.push_back(title); }
    bool HasView() override { return hasView; }
    void ActivateFrame(bool show) override { shown = show ? 1 : 0; }
    // Differs from the panel's own rectangle in each edge, so a test can tell from one coordinate
    // which of the two GetPanelRect returned.
    ScreenRect ViewParentRect() override { return ScreenRect{0, 0, 640, 480}; }
    CVirtualPanel* PanelView() override { return hasView ? &panel : nullptr; }
};

// Dialogs that answer as told and let a test change the copy or re-enter.
class ScriptedDialogs : public CPanelDialogs {
public:
    int answer = kOk;
    // Runs while the dialog counts as open and gets the settings object handed to the dialog. It
    // may change that object or call back into the document; an empty function leaves the settings
    // alone.
    std::function<void(CSimConfig&)> edit;
    int calls = 0;
    // Holds the flag of the latest ShowMachine call; the other two dialogs leave it as it was.
    bool spindlePage = false;

    int ShowTools(CSimConfig& settings, CVirtualPanel*) override { return Run(settings); }
    int ShowSimulation(CSimConfig& settings, CVirtualPanel*) override { return Run(settings); }
    int ShowMachine(CSimConfig& settings, bool spindle, CVirtualPanel*) override
    {
        spindlePage = spindle;
        return Run(settings);
    }

private:
    // The common path of all three dialogs. The call is counted before the edit runs, so a nested
    // call that got through would show as a second count. The edit is applied whatever the answer
    // is, which lets a test change the settings and still cancel.
    int Run(CSimConfig& settings)
    {
        ++calls;
        if (edit)
            edit(settings);
        return answer;
    }
};

// Stands in for both workers handed to SetPanelWorkers and counts what a closed dialog asks of
// them: a refresh after a cancel, a reset after OK.
class SimulatorCounter : public TestWorker {
public:
    int refreshes = 0;
    int resets = 0;
    void RefreshSimulator() override { ++refreshes; }
    void ResetSimulator() override { ++resets; }
};

// Start values that BeginProgram copies into P[140] to P[142]; three different numbers, one of
// them negative, so a mixed-up index shows.
constexpr const char* kIni = "[CNC]\nP140=1.5\nP141=2\nP142=-3\n";

// A settings file in the INI format: zero offset G54 X, active tool, and the tools table.
std::string SettingsText(double g54x, int activeTool)
{
    // X1 is the value that a G54 query returns as its first element, and Z1 is fixed at 7 for the
    // third. The tools differ in every value the tests read: the number after the name is 1 for
    // the first and 3 for the second, which ends up in PrimX.
    return "[ZeroOffsets]\nX1=" + std::to_string(g54x) +
           "\nY1=0\nZ1=7\n[ActiveTool]\nTool=" + std::to_string(activeTool) +
           "\n[Tools]\nNItems=2\nTool1=Hrubovaci,1,2,0,0,0.4,9\nTool2=Dokoncovaci,3,4,0,0,0.2,9\n";
}

// Gives each test a document attached to a fake site, with its own temporary folder, INI file and
// settings. The settings are held by the fixture as well as the document, so a test can look up a
// program's settings object directly.
class PanelDocumentTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ini = folder.Write("Zelvo.INI", kIni);
        settings = std::make_shared<CPanelSettings>();
        settings->SetIniPath(ini);
        document = std::make_unique<CMerkanDoc>(settings);
        document->AttachSite(&site);
        SetPanelDialogs(&dialogs);
    }
    // The dialogs are registered through a free function and not through the document, so the
    // pointer has to be taken back before the fixture and its dialogs member are destroyed.
    void TearDown() override { SetPanelDialogs(nullptr); }

    // Writes a one-line program and returns its full path. With an empty settingsFile no settings
    // are written and the last two arguments have no effect.
    std::string Program(const std::string& name, const std::string& settingsFile = "", double g54x = 0.0,
                        int activeTool = 1)
    {
        if (!settingsFile.empty())
            folder.Write(settingsFile, SettingsText(g54x, activeTool));
        return folder.Write(name, "G0 X0\n").string();
    }
    double G54X()
    {
        // Preset to -1 so that a query which leaves the array untouched gives -1 and cannot pass
        // for an offset of 0.
        double out[3] = {-1, -1, -1};
        document->QueryZeroOffset(54, out);
        return out[0];
    }

    // Members are destroyed in reverse order: the document goes first, while the site it is
    // attached to still exists, and the folder with its files goes last.
    testsupport::TempFolder folder;
    fs::path ini;
    std::shared_ptr<CPanelSettings> settings;
    FakeSite site;
    ScriptedDialogs dialogs;
    std::unique_ptr<CMerkanDoc> document;
};

TEST_F(PanelDocumentTest, SettingsFileIsFoundByTheWholeNameFirst)
{
    // Each row lists the files beside PART.KP and the one to be chosen. With both present the
    // whole name plus .SET wins over the replaced extension; with none, PART.SET is still
    // returned. The last two rows expect a match that ignores case and returns the spelling found
    // on disk.
    struct {
        std::vector<std::string> present;
        std::string expected;
    } const cases[] = {
        {{"PART.KP.SET", "PART.SET"}, "PART.KP.SET"},
        {{"PART.SET"}, "PART.SET"},
        {{}, "PART.SET"},
        {{"part.kp.set"}, "part.kp.set"},
        {{"Part.Set"}, "Part.Set"},
    };
    int index = 0;
    for (const auto& c : cases) {
        // A folder of its own for each row keeps the files of one row from being found by the
        // next.
        const fs::path dir = folder.path() / std::to_string(index++);
        fs::create_directories(dir);
        for (const std::string& file : c.present)
            std::ofstream(dir / file) << "";
        EXPECT_EQ(SettingsFileForLoad(dir / "PART.KP"), dir / c.expected) << index;
    }
    // Folder 0 holds both candidates. Saving takes the whole name plus .SET, so a program loaded
    // from PART.SET is afterwards found under PART.KP.SET.
    EXPECT_EQ(SettingsFileForSave(folder.path() / "0" / "PART.KP"), folder.path() / "0" / "PART.KP.SET");
}

TEST_F(PanelDocumentTest, SettingsAreKeptPerProgramAndLoadedOnce)
{
    const std::string first = Program("FIRST.KP", "FIRST.KP.SET", 11.0, 2);
    const std::string second = Program("SECOND.KP", "SECOND.SET", 22.0, 1);

    document->OnEditFileActivate(first.c_str());
    EXPECT_DOUBLE_EQ(G54X(), 11.0);
    EXPECT_EQ(document->ActiveTool().Number, 2);
    EXPECT_EQ(ToolName(document->ActiveTool()), "Dokoncovaci");
    // Keeps the object itself, so that the later comparison is one of identity and not of equal
    // values.
    const std::shared_ptr<CSimConfig> firstSettings = settings->Current();

    document->OnEditFileActivate(second.c_str());
    EXPECT_DOUBLE_EQ(G54X(), 22.0);
    EXPECT_EQ(ToolName(document->ActiveTool()), "Hrubovaci");

    // Back to the first program: the same settings object, not read from its file again.
    folder.Write("FIRST.KP.SET", SettingsText(99.0, 1));
    // The file now says 99 and tool 1. Getting 11 back proves that the settings in memory are
    // used, which also means that unsaved changes survive a switch between programs.
    document->OnEditFileActivate(first.c_str());
    EXPECT_EQ(settings->Current(), firstSettings);
    EXPECT_DOUBLE_EQ(G54X(), 11.0);
    EXPECT_EQ(site.panel.log.back(), "OnFileActivate FIRST.KP");
    EXPECT_EQ(document->ActiveEditorFile(), first);
}

TEST_F(PanelDocumentTest, ProgramWithoutSettingsFileStartsFromTheCurrentSettings)
{
    const std::string first = Program("FIRST.KP", "FIRST.KP.SET", 11.0);
    const std::string bare = Program("BARE.KP");
    document->OnEditFileActivate(first.c_str());
    document->OnEditFileActivate(bare.c_str());
    EXPECT_DOUBLE_EQ(G54X(), 11.0);
    // Equal values but separate objects: the settings are copied, so editing one program's offsets
    // does not change the other's.
    EXPECT_NE(settings->Find(bare.c_str()), settings->Find(first.c_str()));
    // A run then says that it goes on the settings of the program named, not on the defaults.
    EXPECT_EQ(settings->Find(bare.c_str())->MissingSettingsSource, first);
}

TEST_F(PanelDocumentTest, FirstProgramWithoutSettingsFileStartsFromTheDefaults)
{
    const std::string bare = Program("BARE.KP");
    document->OnEditFileActivate(bare.c_str());
    ASSERT_FALSE(settings->Find(bare.c_str())->MissingSettingsFile.empty());
    // An empty source beside a filled MissingSettingsFile means that no other program's settings
    // were there to start from, so the defaults apply.
    EXPECT_EQ(settings->Find(bare.c_str())->MissingSettingsSource, "");
}

TEST_F(PanelDocumentTest, ToolsAndZeroOffsetsComeFromTheCurrentSettings)
{
    SIMPLE_TOOL_TYPE tool = SIMPLE_TOOL_TYPE::Zero();
    // QueryTool reads the wanted number from the record and fills in the rest of that same record.
    tool.Number = 2;
    document->QueryTool(&tool);  // no settings yet: unchanged
    EXPECT_EQ(ToolName(tool), "");

    document->OnEditFileActivate(Program("P.KP", "P.KP.SET", 5.0).c_str());
    document->QueryTool(&tool);
    EXPECT_EQ(ToolName(tool), "Dokoncovaci");
    EXPECT_DOUBLE_EQ(tool.PrimX, 3.0);
    tool.Number = 7;
    document->QueryTool(&tool);  // a number the table lacks leaves the record
    EXPECT_EQ(ToolName(tool), "Dokoncovaci");

    // Neither 53 nor 58 selects a stored offset, and the caller's array must keep its old contents
    // instead of being zeroed.
    for (int g : {53, 58}) {
        double out[3] = {-1, -1, -1};
        document->QueryZeroOffset(g, out);
        EXPECT_EQ(out[0], -1) << g;
    }
    double out[3] = {};
    document->QueryZeroOffset(54, out);
    EXPECT_DOUBLE_EQ(out[0], 5.0);
    EXPECT_DOUBLE_EQ(out[2], 7.0);
}

TEST_F(PanelDocumentTest, MachineStateReplacesATableToolOrAppendsANewOne)
{
    document->OnEditFileActivate(Program("P.KP", "P.KP.SET", 0.0, 1).c_str());
    // A copy of the active tool, so changing R here has no effect until SetMachineState hands the
    // record back.
    SIMPLE_TOOL_TYPE changed = document->ActiveTool();
    changed.R = 0.8;
    document->SetMachineState(&changed);
    EXPECT_DOUBLE_EQ(document->ActiveTool().R, 0.8);  // the active tool has that number

    SIMPLE_TOOL_TYPE fresh = SIMPLE_TOOL_TYPE::Zero();
    fresh.Number = 12;
    document->SetMachineState(&fresh);
    const std::shared_ptr<CSimConfig> current = settings->Current();
    // Two tools come from the file and number 12 is the third; the earlier change to tool 1
    // replaced its entry and did not add one.
    ASSERT_EQ(current->Tools.GetItemsInContainer(), 3);
    // The record was passed in without a name, so this name is supplied when the tool is appended.
    EXPECT_EQ(ToolName(current->Tools[2]), "Stranovy");
    EXPECT_EQ(document->ActiveTool().Number, 1);
    EXPECT_DOUBLE_EQ(current->FindTool(1)->R, 0.8);
}

TEST_F(PanelDocumentTest, ModifiedAndSavedSettings)
{
    // The settings lie in P.SET, but saving creates P.KP.SET, the name that is looked for first on
    // the next load.
    const std::string program = Program("P.KP", "P.SET", 4.0);
    EXPECT_EQ(document->IsConfigModified(program.c_str()), 0);  // never activated
    document->OnEditFileActivate(program.c_str());
    EXPECT_EQ(document->IsConfigModified(program.c_str()), 0);

    dialogs.edit = [](CSimConfig& copy) { copy.ZeroOffsets[0].X = 42.0; };
    EXPECT_EQ(document->ShowMachineDialog(), 1);
    EXPECT_EQ(document->IsConfigModified(program.c_str()), 1);
    EXPECT_EQ(document->SaveConfigFile(program.c_str()), 1);
    EXPECT_EQ(document->IsConfigModified(program.c_str()), 0);
    EXPECT_TRUE(fs::exists(folder.path() / "P.KP.SET"));

    // A program never activated is saved with a copy of the current settings.
    const std::string other = Program("OTHER.KP");
    EXPECT_EQ(document->SaveConfigFile(other.c_str()), 1);
    ASSERT_NE(settings->Find(other.c_str()), nullptr);
    EXPECT_NE(settings->Find(other.c_str()), settings->Find(program.c_str()));
    // Saving OTHER.KP does not make it the current program: the query still reads the settings of
    // P.KP, changed to 42 by the dialog.
    EXPECT_DOUBLE_EQ(G54X(), 42.0);

    // The saved file is what the next load reads.
    CMerkanDoc fresh(std::make_shared<CPanelSettings>());
    // This document has a settings store of its own with nothing in it, so 42 can only come from
    // the file written above.
    fresh.OnEditFileActivate(other.c_str());
    double out[3] = {};
    fresh.QueryZeroOffset(54, out);
    EXPECT_DOUBLE_EQ(out[0], 42.0);
}

// A program's settings file holds the stock's contour and the tools: it is saved for the program's
// readers only, whether it is new or there already open to all. The program here is 0600 with an
// access list that lets one more user read it (chmod 600, setfacl -m u:4243:r).
TEST_F(PanelDocumentTest, SettingsOfAProtectedProgramAreSavedForItsReadersOnly)
{
    // With this mask a newly created file would normally be 0644, so a result of 0600 shows that
    // the mode was chosen on purpose. The mask belongs to the whole process and is put back on the
    // skip path too.
    const mode_t mask = ::umask(022);
    const std::string program = Program("PART.KP");
    const std::string other = Program("OTHER.KP", "OTHER.KP.SET");
    // Once this list is set, the group bits of the program's mode show the mask entry, so stat
    // reports 0640 although the owning group has no access. Copying that mode without the list
    // would let the group read the settings.
    const std::string list = testsupport::AccessListOf({{testsupport::kOwner, 6},
                                                        {testsupport::kNamedUser, 4, 4243},
                                                        {testsupport::kOwningGroup, 0},
                                                        {testsupport::kMask, 4},
                                                        {testsupport::kOthers, 0}});
    for (const std::string& file : {program, other}) {
        ASSERT_EQ(::chmod(file.c_str(), 0600), 0);
        if (::setxattr(file.c_str(), "system.posix_acl_access", list.data(), list.size(), 0) != 0) {
            ::umask(mask);
            GTEST_SKIP() << "this file system keeps no access control list: " << std::strerror(errno);
        }
    }
    const fs::path otherSettings = folder.path() / "OTHER.KP.SET";
    // The second program already has a settings file open to all, which covers overwriting as well
    // as creating.
    ASSERT_EQ(::chmod(otherSettings.c_str(), 0644), 0);
    for (const std::string& file : {program, other}) {
        document->OnEditFileActivate(file.c_str());
        EXPECT_EQ(document->SaveConfigFile(file.c_str()), 1);
    }
    ::umask(mask);
    for (const fs::path& settingsFile : {folder.path() / "PART.KP.SET", otherSettings}) {
        SCOPED_TRACE(settingsFile);
        struct stat info {};
        ASSERT_EQ(::stat(settingsFile.c_str(), &info), 0);
        // Neither 0640 from the program's mask nor 0644 from the old file may come through. The
        // extra user gets no access either, as the check for an access list below confirms.
        EXPECT_EQ(info.st_mode & 07777, 0600u);
        EXPECT_FALSE(testsupport::HasAccessList(settingsFile));
    }
}

// OK in a settings dialog marks the program's settings modified only when it changed what their
// file holds: an OK that changes nothing leaves them saved, or unsaved, as they were.
TEST_F(PanelDocumentTest, AnOkThatChangesNothingLeavesTheSettingsAsTheyWere)
{
    const std::string program = Program("P.KP", "P.KP.SET", 4.0);
    document->OnEditFileActivate(program.c_str());
    // The simulation dialog is refused in work mode 1, so the loop over all three dialogs needs
    // mode 4.
    document->SetWorkMode(4);
    const struct {
        const char* name;
        int (CMerkanDoc::*show)();
    } dialogKinds[] = {{"tools", &CMerkanDoc::ShowToolDialog},
                       {"simulation", &CMerkanDoc::ShowSimDialog},
                       {"machine", &CMerkanDoc::ShowMachineDialog}};
    for (const auto& kind : dialogKinds) {
        dialogs.edit = nullptr;
        EXPECT_EQ((document.get()->*kind.show)(), CPanelDialogs::kOk) << kind.name;
        EXPECT_EQ(document->IsConfigModified(program.c_str()), 0) << kind.name;

        // A value the dialog sets to what it already was is no change either.
        dialogs.edit = [](CSimConfig& copy) { copy.ZeroOffsets[0].X = 4.0; };
        EXPECT_EQ((document.get()->*kind.show)(), CPanelDialogs::kOk) << kind.name;
        EXPECT_EQ(document->IsConfigModified(program.c_str()), 0) << kind.name;

        // Relative, so each of the three passes makes a real change even though the earlier passes
        // have already saved theirs.
        dialogs.edit = [](CSimConfig& copy) { copy.X += 1.0; };
        EXPECT_EQ((document.get()->*kind.show)(), CPanelDialogs::kOk) << kind.name;
        EXPECT_EQ(document->IsConfigModified(program.c_str()), 1) << kind.name;
        dialogs.edit = nullptr;
        EXPECT_EQ((document.get()->*kind.show)(), CPanelDialogs::kOk) << kind.name;
        EXPECT_EQ(document->IsConfigModified(program.c_str()), 1) << kind.name << ": still unsaved";
        // Clears the modified state; without it the next dialog's first check for 0 would fail.
        ASSERT_EQ(document->SaveConfigFile(program.c_str()), 1);
    }
}

TEST_F(PanelDocumentTest, DialogsEditACopyAndWriteItBackOnOk)
{
    SimulatorCounter cnc, simulator;
    document->SetPanelWorkers(&cnc, &simulator);
    EXPECT_EQ(document->ShowToolDialog(), CPanelDialogs::kNotShown);  // no settings yet
    EXPECT_EQ(dialogs.calls, 0);
    document->OnEditFileActivate(Program("P.KP", "P.KP.SET", 3.0, 1).c_str());

    // Cancelled: nothing written back, the panel redraws.
    dialogs.answer = 0;
    dialogs.edit = [](CSimConfig& copy) { copy.ZeroOffsets[0].X = 50.0; };
    EXPECT_EQ(document->ShowToolDialog(), 0);
    EXPECT_DOUBLE_EQ(G54X(), 3.0);
    EXPECT_EQ(site.panel.log.back(), "SetIndicator 9,0");
    // The sum covers both workers: one refresh each. A cancel must not reset them, because the
    // settings they run on have not changed.
    EXPECT_EQ(cnc.refreshes + simulator.refreshes, 2);
    EXPECT_EQ(cnc.resets + simulator.resets, 0);

    // OK: the copy becomes the settings, both simulators are reset, the active tool follows.
    dialogs.answer = CPanelDialogs::kOk;
    dialogs.edit = [](CSimConfig& copy) {
        copy.ZeroOffsets[0].X = 50.0;
        copy.ActiveTool = 2;
    };
    EXPECT_EQ(document->ShowToolDialog(), 1);
    // The same edit as in the cancelled case now takes effect, and ActiveTool = 2 is looked up in
    // the table at once, giving the second tool's name.
    EXPECT_DOUBLE_EQ(G54X(), 50.0);
    EXPECT_EQ(cnc.resets, 1);
    EXPECT_EQ(simulator.resets, 1);
    EXPECT_EQ(ToolName(document->ActiveTool()), "Dokoncovaci");
}

TEST_F(PanelDocumentTest, DialogsAreRefusedWhileOpenOrOutOfTheirMode)
{
    document->OnEditFileActivate(Program("P.KP", "P.KP.SET").c_str());
    document->SetWorkMode(1);
    EXPECT_EQ(document->ShowSimDialog(), CPanelDialogs::kNotShown);
    EXPECT_EQ(dialogs.calls, 0);

    int nested = -1;
    // Calls the document again from inside the open dialog, as a second menu command would.
    dialogs.edit = [&](CSimConfig&) { nested = document->ShowToolDialog(); };
    EXPECT_EQ(document->ShowToolDialog(), 1);
    EXPECT_EQ(nested, CPanelDialogs::kNotShown);
    // The count stays at 1, so the nested call was turned away before it reached the dialogs.
    EXPECT_EQ(dialogs.calls, 1);
    // Without this the next dialog would run the nested call again.
    dialogs.edit = nullptr;
    EXPECT_EQ(document->ShowToolDialog(), 1);  // closed again

    document->SetWorkMode(4);
    EXPECT_EQ(document->ShowSimDialog(), 1);
    EXPECT_EQ(document->ShowMachineDialog(), 1);
    EXPECT_TRUE(dialogs.spindlePage);
}

TEST_F(PanelDocumentTest, TitlesFollowTheWorkMode)
{
    document->OnNewDocument();
    EXPECT_EQ(document->Title(), "Soustružení - CNC řízení - Kontinuální");
    // The rows are run in order and build on each other: mode 0 can only be seen to keep the title
    // because mode 4 came just before it. Mode 9 is accepted but has an empty title.
    struct {
        int mode;
        const char* title;
    } const cases[] = {
        {2, "Soustružení - CNC řízení - Blok po bloku"},
        {3, "Soustružení - Ruční řízení"},
        {4, "Simulace soustružení"},
        {0, "Simulace soustružení"},  // mode 0 keeps the title
        {1, "Soustružení - CNC řízení - Kontinuální"},
        {9, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(document->SetWorkMode(c.mode), 1) << c.mode;
        EXPECT_EQ(document->Title(), c.title) << c.mode;
        EXPECT_EQ(site.titles.back(), c.title);
    }

    document->SetWorkMode(2);
    site.panel.refuseModes = true;
    EXPECT_EQ(document->SetWorkMode(3), 0);
    // The qualified name reads the mode the worker base holds, which must not have moved to 3 when
    // the panel refused.
    EXPECT_EQ(document->CZelvoTesterWorker::WorkMode(), 2);
    EXPECT_EQ(document->Title(), "Soustružení - CNC řízení - Blok po bloku");
    // Without a view there is no panel to ask, and that counts as a refusal.
    site.hasView = false;
    EXPECT_EQ(document->SetWorkMode(1), 0);
}

TEST_F(PanelDocumentTest, RunStartTakesTheZeroOffsetStartValuesFromTheIni)
{
    document->OnEditFileActivate(Program("P.KP").c_str());
    StubDriver driver;
    document->SetDriver(&driver);
    // All zeros, so each nonzero value found afterwards was written by BeginProgram.
    std::vector<double> P(150, 0.0);
    document->BeginProgram(P.data(), 150, "P.KP", 1);
    EXPECT_DOUBLE_EQ(P[140], 1.5);
    EXPECT_DOUBLE_EQ(P[141], 2.0);
    EXPECT_DOUBLE_EQ(P[142], -3.0);
    EXPECT_GE(P[118], 1.7014117e38);
    EXPECT_DOUBLE_EQ(document->Parameters()[142], -3.0);

    // An array that ends at P141 gets nothing beyond its end.
    std::vector<double> shortP(142, 0.0);
    document->BeginProgram(shortP.data(), 142, "P.KP", 1);
    EXPECT_DOUBLE_EQ(shortP[141], 2.0);
    // The driver is a local object and the document belongs to the fixture, so it is unbound
    // before it goes out of scope.
    document->SetDriver(nullptr);
}

TEST_F(PanelDocumentTest, BothDocumentsKeepTheSettingsWhileEitherLives)
{
    auto simulator = std::make_unique<CMerkanDoc>(settings);
    document->OnEditFileActivate(Program("P.KP", "P.KP.SET", 6.0).c_str());
    // Watches the shared settings without keeping them alive. After the fixture's pointer and the
    // first document are gone, the simulator document is the remaining owner, and the settings
    // must end with it.
    const std::weak_ptr<CPanelSettings> watch = settings;
    settings.reset();
    document.reset();
    double out[3] = {};
    simulator->QueryZeroOffset(54, out);
    EXPECT_DOUBLE_EQ(out[0], 6.0);
    simulator.reset();
    EXPECT_TRUE(watch.expired());
}

TEST_F(PanelDocumentTest, WindowServicesGoToTheSite)
{
    document->ActivatePanelFrame(1);
    EXPECT_EQ(site.shown, 1);
    document->ActivatePanelFrame(0);
    EXPECT_EQ(site.shown, 0);
    ScreenRect rect;
    EXPECT_EQ(document->GetPanelRect(&rect, 1), 1);
    EXPECT_EQ(rect.right, 640);
    document->GetPanelRect(&rect, 2);
    EXPECT_EQ(rect.bottom, 220);
    // The rectangle still holds the panel's values from the call before, so an empty result shows
    // that kind 3 clears it.
    document->GetPanelRect(&rect, 3);
    EXPECT_TRUE(rect.IsEmpty());
    document->SetPanelOption(1, 2, 3);
    EXPECT_EQ(site.panel.log.back(), "SetOption 6");
    site.hasView = false;
    EXPECT_EQ(document->GetPanelRect(&rect, 1), 0);
}

TEST_F(PanelDocumentTest, WithoutADriverTheViewsDriverIsBound)
{
    StubDriver viewDriver;
    site.panel.driver = &viewDriver;
    // A null driver is a request to fall back on the view's driver; the document ends up without
    // one only if the view has none either.
    document->SetDriver(nullptr);
    EXPECT_EQ(document->ActiveDriver(), &viewDriver);
    site.panel.driver = nullptr;
    document->SetDriver(nullptr);
    EXPECT_EQ(document->ActiveDriver(), nullptr);

    // The simulator document runs on the view's simulated lathe, or while there is none, on the
    // worker's own test driver, never without one.
    site.panel.driver = &viewDriver;
    document->BindSimulator();
    EXPECT_EQ(document->ActiveDriver(), &viewDriver);
    site.panel.driver = nullptr;
    document->BindSimulator();
    // Here BindSimulator differs from SetDriver(nullptr), which left the document with no driver
    // in the same situation.
    EXPECT_EQ(document->ActiveDriver(), &document->OwnTestDriver());
    std::vector<double> P(150, 0.0);
    EXPECT_NO_THROW(document->BeginProgram(P.data(), 150, "P.KP", 1));
    // With no view driver set, this leaves nothing bound before the local stub driver is
    // destroyed.
    document->SetDriver(nullptr);
}

}  // namespace
