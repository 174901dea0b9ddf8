// Loading the tool chain from its INI file: identity checks of the plug-ins, the INI messages, the
// default-extension rule, opening the panels, binding a chain, work modes, freeing and loading again.
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

#include "include/CVirtualPanel.h"
#include "platform/file_read.h"
#include "platform/profile.h"
#include "tests/toolchain/toolchain_fixture.h"

namespace {

// Drives CToolChain through its stages (driver, chains, panels loaded, panels opened) as far as
// each test needs, with an INI file written for the case. Results are read from the chain's own
// state and from three channels: traces at the host, boxes at the prompt and records left by the
// fake plug-ins. Variations of a single INI line are tables run through parameterised fixtures.
// Messages are mostly compared whole, so a change of their wording, or of the order of boxes, has
// to be made here too.
constexpr const char* kZeroId = "{00000000-0000-0000-0000-000000000000}";

using Loading = ToolChainTest;

TEST_F(Loading, DriverAndChainLoadWithANoticePerLibrary)
{
    WriteIni(Line("tc_driver", CLSID_DRIVER), FakeChain(0, ".kp"));
    CToolChain chain;
    EXPECT_TRUE(chain.LoadDriver(&host, PRODUCT_VERSION, m_iniPath.c_str()));
    EXPECT_EQ(chain.LoadToolChain(&host, PRODUCT_VERSION, m_iniPath.c_str()), 1);

    ASSERT_EQ(chain.Chains().size(), 1u);
    EXPECT_EQ(chain.Chains()[0]->extension, ".KP");  // written in lower case, kept in capitals
    ASSERT_EQ(chain.Panels().size(), 1u);
    // Only the extension is put in capitals; the filter keeps the spelling of the INI file.
    EXPECT_EQ(chain.Panels()[0]->fileFilter, "Programy (*.kp)");
    EXPECT_TRUE(Boxes().empty());

    const std::vector<HostLine> notices = host.TracesOf(2022);
    // One each for compiler, executor, calculator and panel. The driver is not among them: its
    // notice has another code, looked up below. The count is asserted because the lines after it
    // index up to 3.
    ASSERT_EQ(notices.size(), 4u);
    EXPECT_EQ(notices[0].text, "Načítá se " + Fake("tc_compiler") + "...");
    EXPECT_EQ(notices[3].text, "Načítá se " + Fake("tc_panel_a") + "...");
    for (const HostLine& notice : notices)
        EXPECT_EQ(notice.flags, 3);
    // The host stores 0 when there is no record, so -1 is the code of a record that came with the
    // notice.
    const std::vector<HostLine> driverNotice = host.TracesOf(-1);
    ASSERT_FALSE(driverNotice.empty());
    EXPECT_EQ(driverNotice[0].text, Fake("tc_driver"));
    EXPECT_EQ(driverNotice[0].flags, 3);
}

struct BadLineCase {
    const char* name;
    std::string compilerLine;  // empty: key missing
    int message;
};

// GoogleTest builds a new fixture for each case, so traces and boxes of one case do not count in
// the next.
class BadLibraryLine : public ToolChainTest, public ::testing::WithParamInterface<BadLineCase> {};

TEST_P(BadLibraryLine, LeavesTheExtensionOutWithItsMessage)
{
    // The second, sound chain shows that a bad line costs only its own extension. Ext0 stays in
    // the file in every case, so the numbering has no gap that would end the list before Ext1.
    auto modules = Merge(FakeChain(0, ".KP"), FakeChain(1, ".B", "tc_panel_b"));
    // Erasing the key leaves no Compiler0 line at all, which is message 2019; a line that is there
    // but malformed is message 2020.
    if (GetParam().compilerLine.empty())
        modules.erase("Compiler0");
    else
        modules["Compiler0"] = GetParam().compilerLine;
    WriteIni("", modules);
    CToolChain chain;
    chain.LoadToolChain(&host, PRODUCT_VERSION, m_iniPath.c_str());

    ASSERT_EQ(chain.Chains().size(), 1u) << "the other extension still loads";
    EXPECT_EQ(chain.Chains()[0]->extension, ".B");
    const std::vector<HostLine> lines = host.TracesOf(GetParam().message);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].flags, 0x100);
    const std::string expected =
        GetParam().message == 2019 ? "Chyba v .INI souboru (" + m_iniPath +
                                         "):\nKlíč Compiler0 pro příponu .KP nenalezen. Soubory typu .KP nelze spustit."
                                   : "Chyba v .INI souboru (" + m_iniPath +
                                         "):\nChybný formát zápisu.\nSyntaxe:\n[Modules]\nCompiler0=Soubor,{CLSID}";
    EXPECT_EQ(lines[0].text, expected);
    // The libraries of .B have been loaded by now, so this record is not one that the ordinary
    // fakes write.
    EXPECT_FALSE(Recorded("sentinel loaded"));
}

// Stands above the list that uses it, because globals of one translation unit are initialised in
// the order of their definition.
const std::string kCompiler = ToolChainTest::Fake("tc_compiler");
// The malformed lines differ in one thing each: no comma, no opening brace, no closing brace, too
// much text behind a complete identifier, and a G among the hexadecimal digits. All but the
// missing key give the same syntax message.
INSTANTIATE_TEST_SUITE_P(
    Lines, BadLibraryLine,
    ::testing::Values(BadLineCase{"missing", "", 2019}, BadLineCase{"no comma", kCompiler, 2020},
                      BadLineCase{"no brace", kCompiler + ",6E1F0A11-3C52-4B8E-9A41-0C7D2B5E1002", 2020},
                      BadLineCase{"unclosed", kCompiler + ",{6E1F0A11-3C52-4B8E-9A41-0C7D2B5E1002", 2020},
                      BadLineCase{"long comment", kCompiler + "," + CLSID_COMPILER + " " + std::string(240, 'x'), 2020},
                      BadLineCase{"bad digits", kCompiler + ",{6E1F0A11-3C52-4B8E-9A41-0C7D2B5E10G2}", 2020}));

TEST_F(Loading, ClassIdentifierInLowerCaseIsTheSameIdentifier)
{
    auto modules = FakeChain(0, ".KP");
    modules["Compiler0"] = Fake("tc_compiler") + ",{6e1f0a11-3c52-4b8e-9a41-0c7d2b5e1002}";
    WriteIni("", modules);
    CToolChain chain;
    chain.LoadToolChain(&host, PRODUCT_VERSION, m_iniPath.c_str());
    // Both checks are needed: a malformed identifier would be told by a trace and leave the chain
    // out, while an identifier that does not match would show a box.
    EXPECT_EQ(chain.Chains().size(), 1u);
    EXPECT_TRUE(Boxes().empty());
}

struct RefusalCase {
    const char* library;
    std::string box;  // with %F for the file
};

class RefusedLibrary : public ToolChainTest, public ::testing::WithParamInterface<RefusalCase> {};

// Loading a shared library can already run code in it through its initialisers, so the refusal has
// to come from reading the file, before it is loaded.
TEST_P(RefusedLibrary, IsShownAndNeverRun)
{
    auto modules = FakeChain(0, ".KP");
    modules["CNC0"] = Line(GetParam().library, CLSID_PANEL);
    WriteIni("", modules);
    CToolChain chain;
    chain.LoadToolChain(&host, PRODUCT_VERSION, m_iniPath.c_str());

    EXPECT_TRUE(chain.Chains().empty());
    EXPECT_TRUE(chain.Panels().empty());
    std::string expected = GetParam().box;
    // Every box text in the table must contain %F: without it find returns npos and replace throws
    // std::out_of_range. The 2 is the length of the mark.
    expected.replace(expected.find("%F"), 2, Fake(GetParam().library));
    // Comparing the whole list also proves that the refusal is told once, with no second box after
    // it.
    EXPECT_EQ(Boxes(), std::vector<std::string>{expected});
    EXPECT_FALSE(Recorded("sentinel loaded")) << "a refused library's code must not run";
}

// The version is judged before the identifier: the library without a version block gets the
// version message, with nothing after the last tab, and no word about its CLSID.
INSTANTIATE_TEST_SUITE_P(
    Identities, RefusedLibrary,
    ::testing::Values(
        RefusalCase{"tc_wrong_version",
                    "Chybná verze knihovny %F.\n\nPožadovaná verze:\t4, 0, 0, 7\nAktuální verze: \t4, 0, 0, 8"},
        RefusalCase{"tc_wrong_id", std::string("Chybná hodnota CLSID knihovny %F.\n\nPožadovaná hodnota:\t") +
                                       CLSID_PANEL + "\nAktuální hodnota:    \t" + CLSID_TCH},
        RefusalCase{"tc_bad_id", std::string("Chybná hodnota CLSID knihovny %F.\n\nPožadovaná hodnota:\t") +
                                     CLSID_PANEL + "\nAktuální hodnota:    \t" + kZeroId},
        RefusalCase{"tc_missing", "Knihovna %F nenalezena"},
        // Not a deliverable at all: a library without a version block.
        RefusalCase{"tc_foreign", "Chybná verze knihovny %F.\n\nPožadovaná verze:\t4, 0, 0, 7\nAktuální verze: \t"}));

// A path that names no library file is told for what it is: missing, a folder, or a device. It is
// told whole, however long (no name is cut to the length a path once had at most).
TEST_F(Loading, PathThatIsNoLibraryFileIsToldForWhatItIs)
{
    // The folder bears a library's name, so only a look at what the path leads to can tell it from
    // a file.
    const std::string folder = (m_folder.path() / "Panel.so").string();
    std::filesystem::create_directories(folder);
    // Each folder name has 250 characters, within the 255 that common file systems allow for one
    // name, while the whole path runs past 500. The folders are not created, so the expected
    // answer is "not found".
    const std::string deep = (m_folder.path() / std::string(250, 'd') / std::string(250, 'e') / "Panel.so").string();
    const struct {
        std::string path;
        std::string box;
    } cases[] = {
        {folder, "Knihovna " + folder + " je složka, ne soubor"},
        {"/dev/zero", "Knihovna /dev/zero není soubor, ale zařízení nebo jiný zvláštní objekt"},
        {(m_folder.path() / "None.so").string(), "Knihovna " + (m_folder.path() / "None.so").string() + " nenalezena"},
        {deep, "Knihovna " + deep + " nenalezena"},
    };
    // All cases share one fixture, so boxes pile up from pass to pass; that is why the last one is
    // compared and not the whole list. The chain is new in each pass.
    for (const auto& c : cases) {
        auto modules = FakeChain(0, ".KP");
        modules["CNC0"] = c.path + "," + CLSID_PANEL;
        WriteIni("", modules);
        CToolChain chain;
        chain.LoadToolChain(&host, PRODUCT_VERSION, m_iniPath.c_str());
        EXPECT_TRUE(chain.Chains().empty()) << c.path;
        const std::vector<std::string> boxes = Boxes();
        // Asserted, not just expected, because back() on an empty vector is undefined.
        ASSERT_FALSE(boxes.empty()) << c.path;
        EXPECT_EQ(boxes.back(), c.box);
    }
}

// A block without "SpecialBuild" passes the identity check whatever the INI line names; this one
// then lacks every entry point of the slot and is left out after telling each missing name once.
struct SlotCase {
    const char* key;
    const char* classId;
    std::vector<std::string> missing;  // the entry points told missing, in order
};

class LibraryOfAnotherKind : public ToolChainTest, public ::testing::WithParamInterface<SlotCase> {};

TEST_P(LibraryOfAnotherKind, IsToldAndLeavesTheExtensionOut)
{
    auto modules = Merge(FakeChain(0, ".KP"), FakeChain(1, ".B", "tc_panel_b"));
    // The INI line names the identifier that the slot itself takes, so the slot's own check has
    // nothing to object to and the loader gets as far as looking up entry points.
    modules[GetParam().key] = Line("tc_no_id", GetParam().classId);
    WriteIni("", modules);
    CToolChain chain;
    chain.LoadToolChain(&host, PRODUCT_VERSION, m_iniPath.c_str());

    ASSERT_EQ(chain.Chains().size(), 1u) << "the other extension still loads";
    EXPECT_EQ(chain.Chains()[0]->extension, ".B");
    // The whole extension goes, not just the slot: with a bad Calculator0 the panel library of .KP
    // is sound, yet its panel is not in the list either.
    ASSERT_EQ(chain.Panels().size(), 1u);
    EXPECT_EQ(chain.Panels()[0]->extension, ".B");
    EXPECT_TRUE(Recorded("sentinel loaded")) << "the identity check let it load";
    std::vector<std::string> expected;
    // One box for each name, in the order of lookup. For Calculator0 that makes two: InitDLL_Math
    // first, then GetMathCalcDLL_Math.
    for (const std::string& name : GetParam().missing)
        expected.push_back("Funkce " + name + " nenalezena v knihovně " + Fake("tc_no_id"));
    EXPECT_EQ(Boxes(), expected);
}

// These lists repeat the entry points each slot looks up, in order. An entry point added to a
// module, or looked up in another order, must be changed here as well, since tc_no_id exports none
// of them.
INSTANTIATE_TEST_SUITE_P(
    Slots, LibraryOfAnotherKind,
    ::testing::Values(
        SlotCase{"CNC0",
                 CLSID_PANEL,
                 {"PanelDll_LoadDocView", "PanelDll_OpenDocView", "PanelDll_SetDriver", "PanelDll_GetWorker",
                  "PanelDll_FreeResources", "PanelDll_GetIcon", "PanelDll_ActivateFrame"}},
        SlotCase{"Calculator0", CLSID_CALC, {"InitDLL_Math", "GetMathCalcDLL_Math"}},
        SlotCase{"Executor0",
                 CLSID_EXECUTOR,
                 {"Executor_Init", "Executor_Execute", "Executor_GetToolTip", "Executor_GetHTMLHelp",
                  "Executor_BreakExecute", "Executor_SetGCodeParameters", "Executor_StartCNC", "Executor_ResetCNC",
                  "Executor_ConnectCNC"}},
        SlotCase{"Compiler0",
                 CLSID_COMPILER,
                 {"Compiler_Init", "Compiler_NeedCompile", "Compiler_Compile", "Compiler_GetBinary",
                  "Compiler_FreeResources", "Compiler_Flush", "Compiler_CompileForHelp", "Compiler_BreakCompile"}}));

// The INI line and the library do not contradict each other in these cases, so only the slot's own
// identifier can refuse the library.
struct WrongSlotCase {
    const char* key;
    const char* library;
    const char* iniClassId;   // what the INI line names
    const char* slotClassId;  // what the slot takes
};

class LibraryInTheWrongSlot : public ToolChainTest, public ::testing::WithParamInterface<WrongSlotCase> {};

TEST_P(LibraryInTheWrongSlot, IsRefusedByTheSlotsIdentifierBeforeLoading)
{
    auto modules = FakeChain(0, ".KP");
    modules[GetParam().key] = Line(GetParam().library, GetParam().iniClassId);
    WriteIni("", modules);
    CToolChain chain;
    chain.LoadToolChain(&host, PRODUCT_VERSION, m_iniPath.c_str());

    EXPECT_TRUE(chain.Chains().empty());
    // The "actual" value here is the identifier written in the INI line. In the RefusedLibrary
    // cases with a wrong identifier it is the one found in the library, and the "required" value
    // is that of the INI line.
    const std::string expected = "Chybná hodnota CLSID knihovny " + Fake(GetParam().library) +
                                 ".\n\nPožadovaná hodnota:\t" + GetParam().slotClassId + "\nAktuální hodnota:    \t" +
                                 GetParam().iniClassId;
    EXPECT_EQ(Boxes(), std::vector<std::string>{expected});
    EXPECT_FALSE(Recorded("executor.Init host calc")) << "nothing of the chain is bound";
}

INSTANTIATE_TEST_SUITE_P(Slots, LibraryInTheWrongSlot,
                         ::testing::Values(WrongSlotCase{"Calculator0", "tc_executor", CLSID_EXECUTOR, CLSID_CALC},
                                           WrongSlotCase{"Executor0", "tc_calc", CLSID_CALC, CLSID_EXECUTOR},
                                           WrongSlotCase{"CNC0", "tc_compiler", CLSID_COMPILER, CLSID_PANEL},
                                           WrongSlotCase{"Compiler0", "tc_no_id", CLSID_TCH, CLSID_COMPILER}));

TEST_F(Loading, DriverOfAnotherKindIsNotTheDriver)
{
    // Two ways to fail: the calculator carries an identifier that the driver's slot does not take,
    // while tc_no_id passes the identity check and still yields no driver. The strings live as
    // long as the list, that is, to the end of the loop.
    for (const std::string& line : {Line("tc_calc", CLSID_CALC), Line("tc_no_id", CLSID_DRIVER)}) {
        WriteIni(line, FakeChain(0, ".KP"));
        CToolChain chain;
        EXPECT_FALSE(chain.LoadDriver(&host, PRODUCT_VERSION, m_iniPath.c_str())) << line;
        EXPECT_EQ(chain.DriverModule(), nullptr) << line;
        EXPECT_EQ(chain.Driver(), nullptr) << line;
    }
}

TEST_F(Loading, IncompleteLibrariesAnswerTheirFixedValues)
{
    auto modules = FakeChain(0, ".KP", "tc_panel_incomplete");
    modules["Compiler0"] = Line("tc_compiler_incomplete", CLSID_COMPILER);
    // Chains 0 and 1 have no key in common, so merge takes over every entry and the incomplete
    // Compiler0 stays as set above.
    modules.merge(FakeChain(1, ".B", "tc_panel_b"));
    WriteIni(Line("tc_driver", CLSID_DRIVER), modules);
    CToolChain chain;
    LoadAll(chain);

    const std::string compiler = Fake("tc_compiler_incomplete");
    const std::vector<std::string> expected = {"Funkce Compiler_GetBinary nenalezena v knihovně " + compiler,
                                               "Funkce Compiler_CompileForHelp nenalezena v knihovně " + compiler,
                                               "Funkce PanelDll_GetIcon nenalezena v knihovně " +
                                                   Fake("tc_panel_incomplete")};
    EXPECT_EQ(Boxes(), expected);
    // Missing a few entry points is told by name but does not cost the extension; the library in
    // LibraryOfAnotherKind, which lacks all of them, is left out.
    ASSERT_EQ(chain.Chains().size(), 2u);
    CCompilerDllModule& module = *chain.Chains()[0]->compiler;
    // In place of the missing function the module answers with an empty container, not a null
    // pointer, so a caller can ask for its item count. CompileForHelp, missing too, answers with
    // the same object.
    EXPECT_EQ(module.GetBinary()->GetItemsInContainer(), 0);
    EXPECT_EQ(module.GetBinary(), module.CompileForHelp(&host, 0, "G1", 2, 1, 1));
    EXPECT_EQ(chain.GetIcon(".KP"), nullptr);
    EXPECT_NE(chain.GetIcon(".b"), nullptr) << "two panels and a driver that allows them all";
}

TEST_F(Loading, MissingDriverIsReportedAndEveryExtensionLoads)
{
    auto modules = Merge(FakeChain(0, ".A"), FakeChain(1, ".B", "tc_panel_b"));
    // DefExt could narrow the list to .B, as the "one" case of DefaultExtension shows. Both
    // extensions are expected below, so without a driver it does not.
    modules["DefExt"] = "1";
    WriteIni(Line("tc_none", CLSID_DRIVER), modules);
    CToolChain chain;
    EXPECT_FALSE(chain.LoadDriver(&host, PRODUCT_VERSION, m_iniPath.c_str()));
    EXPECT_EQ(chain.Driver(), nullptr);
    EXPECT_EQ(chain.DriverModule(), nullptr);

    const std::vector<std::string> boxes = Boxes();
    // The library's own refusal comes first, then the error about the Driver line in the INI file.
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0], "Knihovna " + Fake("tc_none") + " nenalezena");
    const std::string prefix = "Chyba v .INI souboru (" + m_iniPath + "): Driver " + Fake("tc_none") +
                               " nelze otevřít.\nAktuální adresář: " + std::filesystem::current_path().string() +
                               "\nGetLastError() = ";
    // Only the part before the error number is compared, because that number comes from the
    // system. A box shorter than the prefix simply compares unequal.
    EXPECT_EQ(boxes[1].substr(0, prefix.size()), prefix);
    EXPECT_EQ(host.TracesOf(2023).size(), 1u);

    chain.LoadToolChain(&host, PRODUCT_VERSION, m_iniPath.c_str());
    EXPECT_EQ(chain.Chains().size(), 2u);
    // Panels are loaded and opened even without a driver; what is missing afterwards is the
    // worker, and with it the binding of the chain.
    chain.LoadAllPanels(nullptr);
    chain.OpenAllPanels(0, 0, nullptr);
    EXPECT_EQ(chain.Chains()[0]->worker, nullptr) << "no driver: no worker is fetched";
    EXPECT_FALSE(Recorded("a.worker.SetHost host mode=1")) << "a chain without worker is not bound";
}

// An INI file that exists but cannot be read (larger than any INI file, a FIFO that is never
// waited on) is named with the cause before anything is read from it.
TEST_F(Loading, UnreadableIniFileIsNamedWithItsCause)
{
    WriteIni(Line("tc_driver", CLSID_DRIVER), FakeChain(0, ".kp"));
    // One byte over the limit. The text at the start of the file is still a sound INI file, so the
    // size alone is the cause.
    std::filesystem::resize_file(m_iniPath, platform::kMaxDataFileBytes + 1);
    // A plain open of a FIFO for reading blocks until someone opens it for writing. Nobody does
    // here, so a loader that opened it that way would hang the test.
    const std::string fifo = (m_folder.path() / "Pipe.INI").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const struct {
        std::string path;
        std::string cause;
    } cases[] = {{m_iniPath, "File too large"}, {fifo, "není to obyčejný soubor"}};
    for (const auto& c : cases) {
        CToolChain chain;
        EXPECT_FALSE(chain.LoadDriver(&host, PRODUCT_VERSION, c.path.c_str())) << c.path;
        const std::string told = "Chyba při čtení .INI souboru (" + c.path + "):\n" + c.cause;
        // Kept in a variable because Traces() returns a copy: the iterator found below points into
        // it.
        const std::vector<HostLine> traces = host.Traces();
        // Searched for and not indexed, since the host also keeps the traces of the earlier pass.
        // The path is part of the text, so a line of the other case cannot match.
        const auto found =
            std::find_if(traces.begin(), traces.end(), [&](const HostLine& line) { return line.text == told; });
        ASSERT_NE(found, traces.end()) << told;
        EXPECT_EQ(found->flags, 0x101);
    }
}

TEST_F(Loading, DriverThatGivesNoObjectIsReported)
{
    // Set before LoadDriver, since the fake has to know it when it is asked for its object.
    FakeSet("driver.none", "1");
    WriteIni(Line("tc_driver", CLSID_DRIVER), FakeChain(0, ".KP"));
    CToolChain chain;
    EXPECT_FALSE(chain.LoadDriver(&host, PRODUCT_VERSION, m_iniPath.c_str()));
    // One box, where a missing library gives two: the file itself was found and accepted, so only
    // the INI error is told.
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0].rfind("Chyba v .INI souboru (", 0), 0u);
}

struct DefaultExtensionCase {
    const char* driver;  // "allows", "one", "none"
    std::vector<std::string> loaded;
};

class DefaultExtension : public ToolChainTest, public ::testing::WithParamInterface<DefaultExtensionCase> {};

TEST_P(DefaultExtension, DecidesWhichExtensionsLoad)
{
    const std::string driver = GetParam().driver;
    // The "allows" case sets nothing: the fake driver allows all panels unless told otherwise.
    if (driver == "one")
        FakeSet("driver.allpanels", "0");
    auto modules = Merge(FakeChain(0, ".A"), FakeChain(1, ".B", "tc_panel_b"));
    modules["DefExt"] = "1";
    // For "none" the file has no Driver line at all, unlike the test of a missing driver, where
    // the line names a file that is not there. Both end with every extension loaded.
    WriteIni(driver == "none" ? std::string() : Line("tc_driver", CLSID_DRIVER), modules);
    CToolChain chain;
    chain.LoadDriver(&host, PRODUCT_VERSION, m_iniPath.c_str());
    chain.LoadToolChain(&host, PRODUCT_VERSION, m_iniPath.c_str());
    std::vector<std::string> loaded;
    for (const auto& c : chain.Chains())
        loaded.push_back(c->extension);
    EXPECT_EQ(loaded, GetParam().loaded);
}

// DefExt=1 points at Ext1, which is .B. It decides only when the driver does not allow all panels;
// then .A is left out although its chain is sound.
INSTANTIATE_TEST_SUITE_P(Drivers, DefaultExtension,
                         ::testing::Values(DefaultExtensionCase{"allows", {".A", ".B"}},
                                           DefaultExtensionCase{"one", {".B"}},
                                           DefaultExtensionCase{"none", {".A", ".B"}}));

TEST_F(Loading, GapInTheExtensionsEndsTheList)
{
    // The extensions are numbered 0 and 2. The loader takes Ext0, finds no Ext1 and stops, so Ext2
    // is not reached: numbers in the INI file have to run on without a gap.
    WriteIni("", Merge(FakeChain(0, ".A"), FakeChain(2, ".C", "tc_panel_b")));
    CToolChain chain;
    chain.LoadToolChain(&host, PRODUCT_VERSION, m_iniPath.c_str());
    ASSERT_EQ(chain.Chains().size(), 1u);
    EXPECT_EQ(chain.Chains()[0]->extension, ".A");
}

TEST_F(Loading, OpeningThePanelsInitialisesTheDriverAndBindsTheDefaultChainInOrder)
{
    host.debug = true;
    WriteIni(Line("tc_driver", CLSID_DRIVER), FakeChain(0, ".KP"));
    CToolChain chain;
    LoadAll(chain);

    // Each step takes what an earlier one made ready: the driver is initialised before the panel
    // receives it, the worker has its host before calc.Init receives the worker, and the
    // calculator is there before executor.Init receives it. The work mode is set last, just before
    // the frame is activated.
    const std::vector<std::string> expected = {
        "a.LoadDocView host noapp",     "a.OpenDocView 0",        "driver.InitFromIni path",
        "driver.SetScriptApp host",     "driver.SetDebugMode 1",  "a.SetDriver driver",
        "a.worker.SetHost host mode=1", "calc.Init host worker",  "executor.Init host calc",
        "a.worker.LoadProgramInfo .KP", "a.worker.SetWorkMode 1", "a.worker.ActivatePanelFrame 0",
    };
    // Records of different prefixes keep their common order, which is the point here. Those of the
    // compiler are not asked for and drop out.
    EXPECT_EQ(RecordsOf({"a.", "driver.", "calc.Init", "executor.Init"}), expected);
    EXPECT_EQ(chain.ActiveChain(), chain.Chains()[0].get());
    EXPECT_NE(chain.ActiveWorker(), nullptr);
    EXPECT_EQ(chain.WorkMode(), 1);
    EXPECT_NE(chain.Panels()[0]->cncFrame, nullptr);
    EXPECT_NE(chain.Panels()[0]->simulatorFrame, nullptr);
}

TEST_F(Loading, ActivationFindsAnExtensionInAnyCaseAndReportsAnUnknownOne)
{
    WriteIni(Line("tc_driver", CLSID_DRIVER), Merge(FakeChain(0, ".KP"), FakeChain(1, ".Nc", "tc_panel_b")));
    CToolChain chain;
    LoadAll(chain);
    // Written ".Nc" in the file, asked for as ".nC", kept as ".NC". The second argument is the
    // work mode, which reaches the worker of that panel as mode=2.
    EXPECT_TRUE(chain.ActivateExt(".nC", 2));
    EXPECT_EQ(chain.ActiveChain()->extension, ".NC");
    EXPECT_EQ(chain.CurrentExtension(), ".NC");
    EXPECT_TRUE(Recorded("b.worker.SetHost host mode=2"));

    EXPECT_FALSE(chain.ActivateExt(".xy", 1));
    // A failed activation leaves no chain active; the .NC chain activated before does not stay in
    // place.
    EXPECT_EQ(chain.ActiveChain(), nullptr);
    EXPECT_FALSE(chain.ActivateExt(".XY", 3));  // asked again (a work mode): told once
    const std::vector<HostLine> lines = host.TracesOf(2021);
    // One trace for two failed calls, although the second spelled the extension differently: the
    // repeat is recognised whatever the case of the letters.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].flags, 0x101);
    EXPECT_EQ(lines[0].text, "Soubor typu .XY není registrován v .INI souboru (" + m_iniPath + ") pro spuštění");
    EXPECT_FALSE(chain.ActivateExt("", 1));
}

TEST_F(Loading, WorkModeStopsAtTheFirstWorkerThatRefusesIt)
{
    WriteIni(Line("tc_driver", CLSID_DRIVER), Merge(FakeChain(0, ".A"), FakeChain(1, ".B", "tc_panel_b")));
    CToolChain chain;
    LoadAll(chain);
    // Drops the records of start-up, which hold SetWorkMode and ActivatePanelFrame lines too and
    // would spoil the exact comparison.
    FakeClear();
    FakeSet("b.refuse", "1");
    EXPECT_FALSE(chain.SetWorkMode(3, 77));
    // The workers are served one after another, each with the mode first and its frame second. The
    // refusal of b comes between the two, so its frame is not activated; a has already switched
    // and is not switched back.
    const std::vector<std::string> expected = {"a.worker.SetWorkMode 3", "a.worker.ActivatePanelFrame 77",
                                               "b.worker.SetWorkMode 3"};
    EXPECT_EQ(RecordsOf({"a.worker.", "b.worker."}), expected);

    FakeClear();
    FakeSet("a.refuse", "1");
    EXPECT_FALSE(chain.SetWorkMode(2, 0));
    // With the first worker refusing, the second is not asked at all.
    EXPECT_EQ(RecordsOf({"a.worker.", "b.worker."}), std::vector<std::string>{"a.worker.SetWorkMode 2"});
}

TEST_F(Loading, PanelsAreFoundByNameAndPath)
{
    FakeSet("driver.allpanels", "1");
    WriteIni(Line("tc_driver", CLSID_DRIVER), Merge(FakeChain(0, ".KP"), FakeChain(1, ".B", "tc_panel_b")));
    CToolChain chain;
    LoadAll(chain);

    // The old text shows that the filter is written in both cases: with the panel's filter for
    // index 1, and emptied for index 2, which is past the last of the two panels.
    std::string filter = "stale";
    EXPECT_STREQ(chain.GetExtAndFileFilter(1, &filter), ".B");
    EXPECT_EQ(filter, "Programy (*.B)");
    EXPECT_EQ(chain.GetExtAndFileFilter(2, &filter), nullptr);
    EXPECT_EQ(filter, "");
    // The file has no DefExt key, and the first extension is the default.
    EXPECT_EQ(chain.DefaultExtension(), ".KP");
    // The extension is found at the end of a path with backslashes, and ".b" matches ".B" without
    // regard to case.
    EXPECT_EQ(chain.PanelOfPath("C:\\Programy\\hridel.b"), chain.Panels()[1].get());
    EXPECT_EQ(chain.FindPanel(".kp"), chain.Panels()[0].get());

    // Filled with nines so that a rectangle left untouched would show. For an unknown extension it
    // is emptied, not left as it was.
    ScreenRect rect{9, 9, 9, 9};
    chain.GetPanelRect(".b", &rect, 2);
    EXPECT_EQ(rect.bottom, 2);
    chain.GetPanelRect(".none", &rect, 2);
    EXPECT_TRUE(rect.IsEmpty());

    FakeClear();
    chain.OnActivate(1, 2, 3);
    // Both workers are told, not just the one of the active chain.
    EXPECT_EQ(RecordsOf({"a.worker.SetPanelOption", "b.worker.SetPanelOption"}),
              (std::vector<std::string>{"a.worker.SetPanelOption 6", "b.worker.SetPanelOption 6"}));
    chain.UpdateLibrary();
    // The panel of .B is not the active one, so this shows that the update reaches beyond the
    // active chain. The worker receives its own extension.
    EXPECT_TRUE(Recorded("b.worker.LoadProgramInfo .B"));
}

TEST_F(Loading, FreeAllReleasesEverythingAndTheChainLoadsAgain)
{
    WriteIni(Line("tc_driver", CLSID_DRIVER), FakeChain(0, ".KP"));
    {
        // The inner scope ends the chain's life before the last check, so a box shown while the
        // second load is being destroyed would be caught too.
        CToolChain chain;
        LoadAll(chain);
        FakeClear();
        // FinishDriver comes first, while the libraries are still loaded: the driver's exit is
        // recorded ahead of the freeing of compiler and panel. The exact list also proves that
        // each happens once.
        chain.FinishDriver();
        chain.FreeAll();
        EXPECT_EQ(RecordsOf({"driver.Exit", "compiler.FreeResources", "a.FreeResources"}),
                  (std::vector<std::string>{"driver.Exit", "compiler.FreeResources", "a.FreeResources"}));
        EXPECT_TRUE(chain.Chains().empty());
        EXPECT_TRUE(chain.Panels().empty());
        EXPECT_EQ(chain.ActiveChain(), nullptr);
        EXPECT_EQ(chain.Driver(), nullptr);

        // The same chain object is used again, so nothing left over from the first load, such as
        // an active chain or a driver pointer, may stand in the way of the second.
        LoadAll(chain);
        EXPECT_EQ(chain.Chains().size(), 1u);
        EXPECT_NE(chain.ActiveWorker(), nullptr);
        EXPECT_TRUE(chain.ActivateExt(".KP", 1));
    }
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(Loading, RealCompilerAndExecutorLoadBesideTheFakes)
{
    auto modules = FakeChain(0, ".KP");
    // The INI line takes the file name as it stands; a ".dll" ending is no obstacle to loading.
    // The calculator, the panel and the driver remain fakes.
    modules["Compiler0"] = std::string(ZELVO_BIN_DIR) + "/Zelvo_ZozOvor.dll," + CLSID_COMPILER;
    modules["Executor0"] = std::string(ZELVO_BIN_DIR) + "/Zelvo_DinExec.so," + CLSID_EXECUTOR;
    WriteIni(Line("tc_driver", CLSID_DRIVER), modules);
    CToolChain chain;
    LoadAll(chain);
    // Each entry point that is not found shows a box, so an empty list means that the real
    // libraries export every name looked up in them.
    EXPECT_TRUE(Boxes().empty());
    ASSERT_EQ(chain.Chains().size(), 1u);
    EXPECT_NE(chain.Chains()[0]->compiler->m_compileForHelp, nullptr);
    EXPECT_NE(chain.Chains()[0]->executor->m_startCNC, nullptr);
}

}  // namespace
