// The start-up rules without windows: the screen, INI search order, the driver emulator, title,
// settings section, system folder and the command line's switches.
#include <gtest/gtest.h>

#include <QtGlobal>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/app_startup.h"
#include "app/command_line.h"
#include "platform/module.h"
#include "tests/support/temp_folder.h"

namespace fs = std::filesystem;

// The INI file beside the program (or, named "../", in the folder above it) chooses the plug-ins,
// whatever the current folder or PATH hold; within a folder the names keep their order.
TEST(ProgramIni, TheProgramsOwnFolderWinsOverTheCurrentFolderAndPath)
{
    testsupport::TempFolder root;
    const fs::path program = root.path() / "prog" / "bin";
    const fs::path current = root.path() / "cwd";
    const fs::path onPath = root.path() / "path";
    for (const fs::path& folder : {program, current, onPath})
        fs::create_directories(folder);
    const std::vector<fs::path> folders = {program, current, onPath};
    struct Case {
        std::vector<std::string> present;  // relative to the root
        std::string expected;              // relative to the root; "" for the bare name
        bool elsewhere;
    };
    const Case cases[] = {
        // A ZelvoA.INI where a script runs does not choose over the program's Zelvo.INI.
        {{"cwd/ZelvoA.INI", "prog/bin/Zelvo.INI"}, "prog/bin/Zelvo.INI", false},
        {{"path/ZelvoA.INI", "prog/bin/Zelvo.INI"}, "prog/bin/Zelvo.INI", false},
        {{"cwd/ZelvoA.INI", "prog/ZelvoB.INI"}, "prog/ZelvoB.INI", false},
        // The names' order within a folder.
        {{"prog/bin/Zelvo.INI", "prog/bin/ZelvoB.INI", "prog/ZelvoA.INI"}, "prog/ZelvoA.INI", false},
        {{"prog/bin/Zelvo.INI", "prog/bin/ZelvoB.INI"}, "prog/bin/ZelvoB.INI", false},
        {{"cwd/Zelvo.INI", "cwd/ZelvoA.INI", "path/ZelvoA.INI"}, "cwd/ZelvoA.INI", true},
        // Found only elsewhere, without regard to case: used, and said to be elsewhere.
        {{"cwd/zelvob.ini"}, "cwd/zelvob.ini", true},
        {{"path/Zelvo.INI"}, "path/Zelvo.INI", true},
        {{}, "", false},
    };
    for (const Case& c : cases) {
        for (const std::string& file : c.present)
            root.Write(file, "[CNC]\n");
        const startup::ProgramIni found = startup::FindProgramIni(folders);
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(found.path, c.expected.empty() ? "Zelvo.INI" : (root.path() / c.expected).string());
        EXPECT_EQ(found.elsewhere, c.elsewhere);
        for (const std::string& file : c.present)
            fs::remove(root.path() / file);
    }
}

// The driver emulator is the build's library beside the program, whatever the INI line calls it;
// another library, or one of its name elsewhere, may drive a real machine.
TEST(DriverLine, OnlyTheEmulatorBesideTheProgramMovesNoMachine)
{
    const fs::path beside = platform::ProgramFolder() / "Zelvo_PCDrv2.so";
    const fs::path folderName = platform::ProgramFolder().filename();
    struct Case {
        std::string line;
        std::string file;
        bool emulator;
    };
    const Case cases[] = {
        {"Zelvo_PCDrv2.so,{6E1F0A11-3C52-4B8E-9A41-0C7D2B5E1006}", "Zelvo_PCDrv2.so", true},
        {"Zelvo_PCDrv2.dll,{6E1F0A11-3C52-4B8E-9A41-0C7D2B5E1006}", "Zelvo_PCDrv2.dll", true},
        {beside.string() + ",{x}", beside.string(), true},
        {"../" + folderName.string() + "/Zelvo_PCDrv2.so", "../" + folderName.string() + "/Zelvo_PCDrv2.so", true},
        {"/opt/machine/Zelvo_PCDrv2.so,{6E1F0A11-3C52-4B8E-9A41-0C7D2B5E1006}", "/opt/machine/Zelvo_PCDrv2.so", false},
        {"Machine.so,{6E1F0A11-3C52-4B8E-9A41-0C7D2B5E1006}", "Machine.so", false},
        {"", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(startup::DriverFileOf(c.line), c.file);
        EXPECT_EQ(startup::IsDriverEmulator(c.file), c.emulator);
    }
}

// Qt cannot start without a display: an unattended start goes offscreen, any other has none.
TEST(Screen, AnUnattendedStartWithoutADisplayRunsOffscreen)
{
    struct Case {
        std::vector<std::string> environment;  // the variables that are set
        std::vector<std::string> args;
        startup::Screen expected;
    };
    using startup::Screen;
    const Case cases[] = {
        {{}, {"/sim", "/test", "/exit", "part.kp"}, Screen::kOffscreen},
        {{}, {"-test", "-exit"}, Screen::kOffscreen},
        {{}, {"/test", "part.kp"}, Screen::kNone},
        {{}, {"/exit", "part.kp"}, Screen::kNone},
        {{}, {}, Screen::kNone},
        {{}, {"/test", "/exit", "-platform", "minimal"}, Screen::kGiven},
        {{}, {"--platform", "offscreen", "part.kp"}, Screen::kGiven},
        {{}, {"--display", ":0", "part.kp"}, Screen::kGiven},
        {{"DISPLAY"}, {"/test", "/exit"}, Screen::kGiven},
        {{"WAYLAND_DISPLAY"}, {}, Screen::kGiven},
        {{"QT_QPA_PLATFORM"}, {}, Screen::kGiven},
    };
    for (const Case& c : cases) {
        const auto environment = [&](const char* name) -> const char* {
            return std::find(c.environment.begin(), c.environment.end(), name) != c.environment.end() ? "set" : nullptr;
        };
        EXPECT_EQ(startup::ChooseScreen(c.args, environment), c.expected)
            << (c.args.empty() ? std::string() : c.args.front());
    }
}

// The platform plug-in's notices of window features it lacks stay out of stderr; every other
// message of Qt still reaches it.
TEST(Screen, PlatformFeatureNoticesAreDroppedOthersKept)
{
    startup::FilterPlatformNotices();
    startup::FilterPlatformNotices();  // a second call changes nothing
    testing::internal::CaptureStderr();
    qWarning("This plugin does not support setting window masks");
    qWarning("This plugin does not support propagateSizeHints()");
    qWarning("Zelvo: a notice of our own");
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.find("This plugin"), std::string::npos) << err;
    EXPECT_EQ(err.find("a notice of our own"), err.rfind("a notice of our own")) << err;
    EXPECT_NE(err.find("Zelvo: a notice of our own"), std::string::npos) << err;
}

TEST(ProgramTitle, CaptionOrIniNameThenEdition)
{
    struct Case {
        const char* caption;
        const char* ini;
        const char* expected;
    };
    const Case cases[] = {
        {"", "/etc/zelvo/ZelvoA.INI", "ZELVOA Frézka"},
        {"", "/etc/zelvo/zelvoa.ini", "ZELVOA Frézka"},
        {"", "/etc/zelvo/ZelvoB.INI", "ZELVOB Soustruh"},
        {"", "/etc/zelvo/Zelvo.INI", "ZELVO Soustruh"},
        {"", "Zelvo.INI", "ZELVO Soustruh"},
        {"PC Driver", "/x/ZelvoA.INI", "PC Driver Frézka"},
        {"PC Driver", "/x/ZelvoB.INI", "PC Driver Soustruh"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(startup::Title(c.caption, c.ini), c.expected) << c.caption << " " << c.ini;
}

TEST(ProgramSettings, SectionCarriesTheProductVersion)
{
    EXPECT_EQ(startup::SettingsSection(""), "Settings");
    EXPECT_EQ(startup::SettingsSection("4, 0, 0, 7"), "Settings4, 0, 0, 7");
}

TEST(SystemFolder, FirstCandidateWithUnitsFileElseProgramSystem)
{
    testsupport::TempFolder root;
    const fs::path current = root.path() / "cwd";
    const fs::path program = root.path() / "prog" / "bin";
    fs::create_directories(current / "System");
    fs::create_directories(program / "System");
    fs::create_directories(root.path() / "prog" / "System");

    EXPECT_EQ(startup::FindSystemFolder(current, program), program / "System");  // none holds Units.dat
    root.Write("prog/System/Units.dat", "");
    EXPECT_EQ(startup::FindSystemFolder(current, program), root.path() / "prog" / "System");
    root.Write("prog/bin/System/Units.dat", "");
    EXPECT_EQ(startup::FindSystemFolder(current, program), program / "System");
    root.Write("cwd/System/Units.dat", "");
    EXPECT_EQ(startup::FindSystemFolder(current, program), current / "System");

    startup::SetupEnvironment(current / "System", program);
    EXPECT_STREQ(std::getenv("CASROOT"), (current / "System").c_str());
    EXPECT_EQ(std::string(std::getenv("CSF_UnitsDefinition")), (current / "System").string() + "/Units.dat");
    EXPECT_EQ(std::string(std::getenv("CSF_XCAFDefaults")), (current / "System").string() + "/StdResource");
}

TEST(CommandLine, SwitchesAreCaseSensitiveAfterSlashOrDash)
{
    struct Case {
        std::vector<std::string> args;
        bool debug, sim, test, exit, verbose, help;
        int width, height;
        std::string file;
    };
    const Case cases[] = {
        {{"/debug", "/verbose"}, true, false, false, false, true, false, 0, 0, ""},
        {{"-sim", "-test", "prog.kp"}, false, true, true, false, false, false, 0, 0, "prog.kp"},
        {{"/DEBUG", "/Sim"}, false, false, false, false, false, false, 0, 0, ""},
        {{"/exit", "/minimized", "/width=800", "-height=600"}, false, false, false, true, false, false, 800, 600, ""},
        {{"/?"}, false, false, false, false, false, true, 0, 0, ""},
        {{"/help", "a.kp", "b.kp"}, false, false, false, false, false, true, 0, 0, "a.kp"},
        {{"/debugx", "/width"}, false, false, false, false, false, false, 0, 0, ""},
    };
    for (const Case& c : cases) {
        CCmdLine line;
        line.Parse(c.args);
        SCOPED_TRACE(c.args.front());
        EXPECT_EQ(line.debug, c.debug);
        EXPECT_EQ(line.sim, c.sim);
        EXPECT_EQ(line.test, c.test);
        EXPECT_EQ(line.exit, c.exit);
        EXPECT_EQ(line.verbose, c.verbose);
        EXPECT_EQ(line.help, c.help);
        EXPECT_EQ(line.width, c.width);
        EXPECT_EQ(line.height, c.height);
        EXPECT_EQ(line.fileName, c.file);
    }
}

TEST(CommandLine, APathIsTheProgramEvenWhenItBeginsWithASlash)
{
    testsupport::TempFolder folder;
    const std::string part = folder.Write("part.kp", "M30\n").string();
    const std::string spaced = folder.Write("my part.kp", "M30\n").string();
    const std::string noExtension = folder.Write("PART", "M30\n").string();
    std::filesystem::create_directories(folder.path() / "sim");
    std::filesystem::create_directories(folder.path() / "test");
    const std::string home = std::getenv("HOME") ? std::getenv("HOME") : "";
    struct Case {
        std::vector<std::string> args;
        std::string file;
        std::vector<std::string> unknown;
        bool sim, test, exit;
    };
    const Case cases[] = {
        // The start a file manager or a script makes: switches first, then the absolute path.
        {{"/sim", "/test", "/exit", part}, part, {}, true, true, true},
        {{"/test", spaced}, spaced, {}, false, true, false},
        {{noExtension}, noExtension, {}, false, false, false},
        {{"./part.kp"}, "./part.kp", {}, false, false, false},
        {{"part.kp", "/other.kp"}, "part.kp", {}, false, false, false},
        // Not there (yet): still the program, by its extension; the start reports it missing.
        {{"/nowhere/new.KP"}, "/nowhere/new.KP", {}, false, false, false},
        // A path of any other extension, or none, that is not there: a path all the same (no switch
        // holds a "/"), so the start reports it missing.
        {{"/test", "/nowhere/part.nc"}, "/nowhere/part.nc", {}, false, true, false},
        {{"-sim", "-nowhere/part"}, "-nowhere/part", {}, true, false, false},
        {{"~/part.kp"}, home.empty() ? "~/part.kp" : home + "/part.kp", {}, false, false, false},
        // A folder named like a switch is no program, and the switch itself stays a switch.
        {{(folder.path() / "sim").string(), "/sim"}, "", {(folder.path() / "sim").string()}, true, false, false},
        {{(folder.path() / "test").string() + "/part.kp"}, (folder.path() / "test").string() + "/part.kp", {}, false,
         false, false},
        {{"/bogus", "-x", "/debugx"}, "", {"/bogus", "-x", "/debugx"}, false, false, false},
    };
    for (const Case& c : cases) {
        CCmdLine line;
        line.Parse(c.args);
        SCOPED_TRACE(c.args.front());
        EXPECT_EQ(line.fileName, c.file);
        EXPECT_EQ(line.unknownFlags, c.unknown);
        EXPECT_EQ(line.sim, c.sim);
        EXPECT_EQ(line.test, c.test);
        EXPECT_EQ(line.exit, c.exit);
    }
}

// A program the command line names is "not found" only where its name leads nowhere; a name the
// system cannot follow is refused with the system's cause, so that the user looks for the right
// fault. A folder on the way the user may not search counts too, where the test can make one.
TEST(NamedProgram, OnlyANameThatLeadsNowhereIsNotFound)
{
    testsupport::TempFolder folder;
    const fs::path part = folder.Write("part.kp", "M30\n");
    fs::create_symlink("loop2.kp", folder.path() / "loop1.kp");
    fs::create_symlink("loop1.kp", folder.path() / "loop2.kp");
    const std::string longName = (folder.path() / (std::string(300, 'a') + ".kp")).string();
    const fs::path locked = folder.path() / "locked";
    fs::create_directories(locked);
    folder.Write("locked/inner.kp", "M30\n");
    fs::permissions(locked, fs::perms::none);
    std::error_code error;
    const bool lockable = !fs::exists(locked / "inner.kp", error);  // false for a process that reads anything
    const struct {
        std::string name;
        std::string said;  // empty: nothing keeps it from being opened
        bool skip;
    } cases[] = {
        {part.string(), "", false},
        {(folder.path() / "gone.kp").string(),
         "CNC program " + (folder.path() / "gone.kp").string() + " nebyl nalezen.", false},
        {(part / "under.kp").string(), "CNC program " + (part / "under.kp").string() + " nebyl nalezen.", false},
        {(folder.path() / "loop1.kp").string(),
         "CNC program " + (folder.path() / "loop1.kp").string() +
             " nelze otevřít: " + std::make_error_code(std::errc::too_many_symbolic_link_levels).message() + ".",
         false},
        {longName,
         "CNC program " + longName + " nelze otevřít: " + std::make_error_code(std::errc::filename_too_long).message() +
             ".",
         false},
        {(locked / "inner.kp").string(),
         "CNC program " + (locked / "inner.kp").string() +
             " nelze otevřít: " + std::make_error_code(std::errc::permission_denied).message() + ".",
         !lockable},
    };
    for (const auto& c : cases) {
        if (c.skip)
            continue;
        // The search finds only what is there.
        const std::string found = fs::exists(c.name, error) ? c.name : std::string();
        EXPECT_EQ(startup::NamedProgramProblem(c.name, found, true), c.said) << c.name;
    }
    fs::permissions(locked, fs::perms::owner_all);
}
