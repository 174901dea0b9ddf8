// The program as a whole, started as a process on the offscreen platform (or with no display) with
// its own settings and runtime folders: an orderly start and end, the second instance handing over
// its file, the programs open at the end reopened at the next start, and unattended runs: what they
// run, what they say, which INI file and driver they take, and where they stop.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "tests/support/built_files.h"
#include "tests/support/stderr_lines.h"
#include "tests/support/temp_folder.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

std::string ReadAll(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// How a run is started: on the offscreen platform, or with no display at all (no platform, no
// DISPLAY or WAYLAND_DISPLAY); the program's file (by default the build's).
struct StartAs {
    bool offscreen = true;
    fs::path program = fs::path(ZELVO_BIN_DIR) / "Zelvo";
};

class ProgramRun {
public:
    ProgramRun(const testsupport::TempFolder& folder, const std::string& name, std::vector<std::string> args,
               const StartAs& start = {})
        : m_log(folder.path() / (name + ".log"))
    {
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) {
            const std::string entry(*e);
            if (entry.rfind("XDG_", 0) != 0 && entry.rfind("QT_QPA_PLATFORM=", 0) != 0 &&
                entry.rfind("DISPLAY=", 0) != 0 && entry.rfind("WAYLAND_DISPLAY=", 0) != 0)
                env.push_back(entry);
        }
        env.push_back("XDG_CONFIG_HOME=" + (folder.path() / "config").string());
        env.push_back("XDG_RUNTIME_DIR=" + (folder.path() / "runtime").string());
        env.push_back("XDG_DATA_HOME=" + (folder.path() / "data").string());
        if (start.offscreen)
            env.push_back("QT_QPA_PLATFORM=offscreen");
        fs::create_directories(folder.path() / "runtime");
        fs::permissions(folder.path() / "runtime", fs::perms::owner_all, fs::perm_options::replace);
        const std::string program = start.program.string();
        args.insert(args.begin(), program);
        m_pid = ::fork();
        if (m_pid == 0) {
            const int fd = ::open(m_log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ::dup2(fd, 2);
            ::dup2(fd, 1);
            if (::chdir(folder.path().c_str()) != 0)
                ::_exit(127);
            std::vector<char*> argv, envp;
            for (std::string& a : args)
                argv.push_back(a.data());
            argv.push_back(nullptr);
            for (std::string& e : env)
                envp.push_back(e.data());
            envp.push_back(nullptr);
            ::execve(program.c_str(), argv.data(), envp.data());
            ::_exit(127);
        }
    }
    ~ProgramRun()
    {
        if (m_pid > 0 && !m_reaped) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    // The exit code, or -1 when the program did not end within the bound (it is then killed).
    int Wait() { return WaitAtMost(std::chrono::seconds(60)); }
    int WaitAtMost(std::chrono::milliseconds bound)
    {
        const auto giveUp = std::chrono::steady_clock::now() + bound;
        for (;;) {
            int status = 0;
            if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_reaped = true;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            if (std::chrono::steady_clock::now() > giveUp)
                return -1;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    // Waits until the program's output holds the text (false when it ended or the bound passed first).
    bool WaitForOutput(const std::string& text)
    {
        for (int i = 0; i < 1200; ++i) {
            if (Output().find(text) != std::string::npos)
                return true;
            int status = 0;
            if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_reaped = true;
                return Output().find(text) != std::string::npos;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }
    void Terminate(int signal = SIGTERM) { ::kill(m_pid, signal); }
    pid_t Pid() const { return m_pid; }
    std::string Output() const { return ReadAll(m_log); }

private:
    fs::path m_log;
    pid_t m_pid = -1;
    bool m_reaped = false;
};

// The settings file the program wrote (one per title in the company's folder).
fs::path SettingsFile(const testsupport::TempFolder& folder)
{
    const fs::path company = folder.path() / "config" / "Velkora Applications";
    for (const auto& entry : fs::directory_iterator(company))
        return entry.path();
    return {};
}

// The program in a folder of its own beside the build's folder, on the same file system so that
// the program can be a hard link to the build's; every other file of the build's folder but the INI
// file is linked in. Removed with everything in it.
class ProgramFolder {
public:
    ProgramFolder()
    {
        std::random_device random;
        m_path = fs::path(ZELVO_BIN_DIR).parent_path() / "tests" / ("zelvo_program_" + std::to_string(random()));
        fs::create_directories(m_path);
        for (const auto& entry : fs::directory_iterator(ZELVO_BIN_DIR)) {
            const fs::path name = entry.path().filename();
            if (name == "Zelvo.INI")
                continue;
            // The program itself must be a file of this folder: it finds its folder from its own path.
            std::error_code error;
            if (name != "Zelvo")
                fs::create_symlink(entry.path(), m_path / name);
            else if (fs::create_hard_link(entry.path(), m_path / name, error); error)
                fs::copy_file(entry.path(), m_path / name);
        }
    }
    ~ProgramFolder()
    {
        std::error_code error;
        fs::remove_all(m_path, error);
    }
    ProgramFolder(const ProgramFolder&) = delete;
    ProgramFolder& operator=(const ProgramFolder&) = delete;

    const fs::path& path() const { return m_path; }
    StartAs Start() const { return {true, m_path / "Zelvo"}; }

private:
    fs::path m_path;
};

// The build's INI file with one key's line replaced (a line that begins with key=).
std::string BuildIniWith(const std::string& key, const std::string& value)
{
    std::string text = ReadAll(fs::path(ZELVO_BIN_DIR) / "Zelvo.INI");
    const size_t at = text.find("\n" + key + "=");
    if (at == std::string::npos)
        return text;
    const size_t end = text.find('\n', at + 1);
    return text.replace(at + 1, end - at - 1, key + "=" + value);
}

// The build's INI file beside the program in its own folder, the machine made fast so that a run
// takes moments of real time, and the [CNC] keys given; false when the INI file has no [CNC] section.
bool WriteFastMachineIni(const ProgramFolder& machine, const std::string& keys = {})
{
    std::string ini = ReadAll(fs::path(ZELVO_BIN_DIR) / "Zelvo.INI");
    const size_t cnc = ini.find("[CNC]\n");
    if (cnc == std::string::npos)
        return false;
    ini.insert(cnc + 6, "FMAX=60000\nACC=5000\nDEC=5000\n" + keys);
    std::ofstream(machine.path() / "Zelvo.INI") << ini;
    return true;
}

// A bar of 50 mm, its face 100 mm from the chuck, the tool clear of it.
constexpr const char* kBarSettings =
    "[Solid]\nD=50\nL=100\n[Positions]\nZeroX=0\nZeroZ=100\nX=60\nZ=20\n[Horse]\nVisible=0\n";

// Every case starts the program, which loads the plug-ins its INI file names.
class Program : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(testsupport::BuiltFilesPresent()); }
};

}  // namespace

TEST_F(Program, TestExitStartsAndEndsInOrderAndTracesOnlyInDebugMode)
{
    testsupport::TempFolder folder;
    folder.Write("end.kp", "M30\n");
    ProgramRun run(folder, "run", {"/test", "/exit", "end.kp"});
    EXPECT_EQ(run.Wait(), 0) << run.Output();
    const std::string output = run.Output();
    for (const char* trace : {"Načítá se", "Otevírání CNC programů...", "Simulator\n", "CNC\n"})
        EXPECT_EQ(output.find(trace), std::string::npos) << trace << " in " << output;
    EXPECT_EQ(output.find("Destroy class before exit"), std::string::npos) << output;
    EXPECT_FALSE(SettingsFile(folder).empty());

    ProgramRun debug(folder, "debug", {"/debug", "/test", "/exit", "end.kp"});
    EXPECT_EQ(debug.Wait(), 0) << debug.Output();
    EXPECT_NE(debug.Output().find("Otevírání CNC programů..."), std::string::npos) << debug.Output();
}

// A signal during an unattended run stops the run and ends the program in order (a closed
// terminal as a termination request does), with an exit code and a word that say the run was
// interrupted rather than finished.
TEST_F(Program, TerminationDuringARunStopsTheRunAndEndsSayingSo)
{
    const struct {
        int signal;
        const char* name;
    } cases[] = {{SIGTERM, "SIGTERM"}, {SIGINT, "SIGINT"}, {SIGHUP, "SIGHUP"}};
    for (const auto& c : cases) {
        testsupport::TempFolder folder;
        // A move of 1000 mm at 10 mm/min: the run would last for hours.
        folder.Write("long.kp", "G94 S500 M3\nG01 X100 Z-1000 F10\nM30\n");
        ProgramRun run(folder, "long", {"/debug", "/test", "/exit", "long.kp"});
        // The driver traces the move when it starts it.
        ASSERT_TRUE(run.WaitForOutput("G01 X 50")) << run.Output();
        run.Terminate(c.signal);
        EXPECT_EQ(run.Wait(), 128 + c.signal) << c.name << run.Output();
        const std::string output = run.Output();
        EXPECT_NE(output.find(std::string("the run was interrupted by ") + c.name), std::string::npos) << output;
        EXPECT_EQ(output.find("Před ukončením"), std::string::npos) << output;
        // The run ended on the stop, not when the wait for it was over.
        EXPECT_EQ(output.find("did not stop"), std::string::npos) << output;
        // An orderly end: the settings were written.
        EXPECT_FALSE(SettingsFile(folder).empty()) << c.name;
    }
}

// A program that moves nothing (a loop of assignments) never waits on the machine, where a stop is
// otherwise taken: one SIGTERM still stops its run, which ends on the stop, not when the wait for it
// is over.
TEST_F(Program, TerminationStopsALoopThatMovesNothing)
{
    testsupport::TempFolder folder;
    folder.Write("loop.kp", "G00 X10 Z5\nWHILE 1\n  P1 = P1 + 1\nEND\nM30\n");
    ProgramRun run(folder, "loop", {"/debug", "/test", "/exit", "loop.kp"});
    // The driver traces the move when it is sent; the loop follows.
    ASSERT_TRUE(run.WaitForOutput("G01 X 5")) << run.Output();
    run.Terminate(SIGTERM);
    EXPECT_EQ(run.Wait(), 128 + SIGTERM) << run.Output();
    const std::string output = run.Output();
    EXPECT_NE(output.find("the run was interrupted by SIGTERM"), std::string::npos) << output;
    EXPECT_EQ(output.find("did not stop"), std::string::npos) << output;
}

// A target beyond the machine's count of increments ends an unattended run on the emulator with
// the driver's refusal at its line, and exit code 1.
TEST_F(Program, ATargetBeyondTheMachinesCountEndsTheRunWithOne)
{
    testsupport::TempFolder folder;
    folder.Write("far.kp", "G00 X10 Z5\nP1 = -1e30\nG00 Z P1\nM30\n");
    ProgramRun run(folder, "far", {"/test", "/exit", "far.kp"});
    EXPECT_EQ(run.Wait(), 1) << run.Output();
    EXPECT_NE(run.Output().find("(3): Zelvo PC Driver refused G0: the target Z P1 lies beyond the machine's count "
                                "of 2147483647 increments of"),
              std::string::npos)
        << run.Output();
}

// Once the frame has closed, its programs saved or kept, a second termination request after the
// grace ends the program at once; before, it is the loop's. The program is held after its frame's
// close by a driver whose end waits.
TEST_F(Program, ASecondSignalEndsAtOnceOnlyWhenNothingIsLeftToKeep)
{
    testsupport::TempFolder folder;
    ProgramFolder held;
    const fs::path driver = fs::path(ZELVO_BIN_DIR).parent_path() / "tests" / "appfakes" / "app_hold_driver.so";
    std::ofstream(held.path() / "Zelvo.INI")
        << BuildIniWith("Driver", driver.string() + ",{6E1F0A11-3C52-4B8E-9A41-0C7D2B5E1006}");
    const fs::path hold = folder.Write("hold", "");
    ::setenv("ZELVO_TEST_HOLD_EXIT", hold.c_str(), 1);
    ProgramRun run(folder, "held", {"/debug"}, held.Start());
    ::unsetenv("ZELVO_TEST_HOLD_EXIT");
    ASSERT_TRUE(run.WaitForOutput("Otevírání CNC programů...")) << run.Output();
    run.Terminate();
    ASSERT_TRUE(run.WaitForOutput("hold driver: the end is held\n")) << run.Output();
    // Requests within the grace go to the loop, which has ended; the first after it ends the
    // program at once.
    int code = -1;
    for (int i = 0; i < 600 && code < 0; ++i) {
        run.Terminate();
        code = run.WaitAtMost(std::chrono::milliseconds(50));
    }
    fs::remove(hold);
    if (code < 0)
        code = run.Wait();
    EXPECT_EQ(code, 128 + SIGTERM) << run.Output();
    EXPECT_NE(run.Output().find("Zelvo: a second SIGTERM came while the program was ending; it ended at once, the "
                                "programs having been saved or kept in copies before\n"),
              std::string::npos)
        << run.Output();
}

TEST_F(Program, SecondInstanceHandsOverItsFileAndQuits)
{
    testsupport::TempFolder folder;
    const fs::path program = folder.Write("part.kp", "G00 X10\nM30\n");
    ProgramRun first(folder, "first", {"/debug"});
    ASSERT_TRUE(first.WaitForOutput("Otevírání CNC programů...")) << first.Output();

    ProgramRun second(folder, "second", {"part.kp"});
    EXPECT_EQ(second.Wait(), 0);
    const std::string said = second.Output();
    const std::string pid = std::to_string(first.Pid());
    EXPECT_NE(said.find("Zelvo prompt: Zelvo je již spuštěn. Běží jako proces " + pid + "."), std::string::npos)
        << said;
    EXPECT_NE(said.find("Program " + program.string() + " byl předán"), std::string::npos) << said;
    // Ending it as told keeps its unsaved changes: a plain termination request to that one process.
    EXPECT_NE(said.find("\"kill " + pid + "\""), std::string::npos) << said;
    // It also says when nothing is kept: a blocked program ends only on a second request, at once.
    EXPECT_NE(said.find("ukončí jej ihned druhý \"kill " + pid + "\"; neuložené změny se pak neuchovají"),
              std::string::npos)
        << said;
    EXPECT_EQ(said.find("pkill"), std::string::npos) << said;
    EXPECT_TRUE(first.WaitForOutput("Shell open: " + program.string())) << first.Output();

    // An unattended run asked of a second start is not made: it fails, saying why, and hands
    // nothing over.
    folder.Write("other.kp", "G00 X20\nM30\n");
    ProgramRun refused(folder, "refused", {"/sim", "/test", "/exit", "other.kp"});
    EXPECT_EQ(refused.Wait(), 3) << refused.Output();
    EXPECT_NE(refused.Output().find("Program nebyl spuštěn"), std::string::npos) << refused.Output();
    EXPECT_EQ(refused.Output().find("byl předán"), std::string::npos) << refused.Output();
    first.Terminate();
    EXPECT_EQ(first.Wait(), 0) << first.Output();

    // The handed-over program was open at the end, so the next start opens it again.
    const std::string settings = ReadAll(SettingsFile(folder));
    EXPECT_NE(settings.find("Items=1"), std::string::npos) << settings;
    EXPECT_NE(settings.find("File0=" + program.string()), std::string::npos) << settings;

    // The program, reopened and named again, is run by /test; the run's result does not matter for
    // what the settings keep.
    ProgramRun again(folder, "again", {"/test", "/exit", program.string()});
    again.Wait();
    const std::string after = ReadAll(SettingsFile(folder));
    EXPECT_NE(after.find("File0=" + program.string()), std::string::npos) << after;
    EXPECT_NE(after.find("ActiveFile=0"), std::string::npos) << after;
}

TEST_F(Program, SimTestExitRunsTheProgramUnattendedAndEndsWithItsResult)
{
    testsupport::TempFolder folder;
    folder.Write("part.kp", "G95 S2000 M3\nG00 X40 Z5\nG01 X40 Z-20 F0.5\nG00 X60\nM30\n");
    folder.Write("part.SET", kBarSettings);
    ProgramRun run(folder, "sim", {"/sim", "/test", "/exit", "part.kp"});
    EXPECT_EQ(run.Wait(), 0) << run.Output();

    folder.Write("bad.kp", "G01 X(\nM30\n");
    ProgramRun bad(folder, "bad", {"/sim", "/test", "/exit", "bad.kp"});
    EXPECT_NE(bad.Wait(), 0) << bad.Output();
}

// An unattended run that a run-time error ends exits with 1 every time, however the error's report
// and the run's last lines meet. Each program runs several times, four at once, so that the machine
// is busy as well (the race itself is pinned down in the run control's own test).
TEST_F(Program, EveryUnattendedRunEndedByAnErrorExitsWithOne)
{
    // The bar; collisions are errors.
    const std::string settings = std::string(kBarSettings) + "[SimParams]\nCheckColision=1\n";
    const struct {
        const char* name;
        const char* program;
        const char* error;  // a part of the error's text
    } cases[] = {
        {"chuck", "G95 S2000 M3\nG00 X60 Z5\nG01 X60 Z-150 F0.5\nG00 X80\nM30\n", "upínače"},
        {"arc", "G95 S2000 M3\nG00 X40 Z5\nG01 Z0 F0.2\nG02 X40 Z-30 R2\nM30\n", "kruhové interpolace"},
        {"divide", "P1 = 0\nP2 = 1 / P1\nG00 X60\nM30\n", "Dělení nulou"},
    };
    constexpr int kRuns = 8;
    constexpr int kAtOnce = 4;
    for (const auto& c : cases) {
        for (int first = 0; first < kRuns; first += kAtOnce) {
            std::vector<std::unique_ptr<testsupport::TempFolder>> folders;
            std::vector<std::unique_ptr<ProgramRun>> runs;
            for (int i = first; i < std::min(first + kAtOnce, kRuns); ++i) {
                folders.push_back(std::make_unique<testsupport::TempFolder>());
                const fs::path program = folders.back()->Write(std::string(c.name) + ".kp", c.program);
                folders.back()->Write(std::string(c.name) + ".SET", settings);
                runs.push_back(std::make_unique<ProgramRun>(*folders.back(), c.name,
                                                            std::vector<std::string>{"/sim", "/test", "/exit",
                                                                                     program.string()}));
            }
            for (size_t i = 0; i < runs.size(); ++i) {
                const int code = runs[i]->Wait();
                const std::string output = runs[i]->Output();
                EXPECT_EQ(code, 1) << c.name << " run " << first + int(i) << ":\n" << output;
                EXPECT_NE(output.find(c.error), std::string::npos) << c.name << ":\n" << output;
            }
        }
    }
}

// A collision that the user ends in its dialog ("Ukončit", the answer an unattended run gives) is
// asked once, by that dialog: no second box repeats it. The error that ends the run is written once
// more as its one "file(line): message" line, as the command-line tools write it.
TEST_F(Program, ACollisionIsAskedOnceAndEndsTheRunWithItsErrorLine)
{
    testsupport::TempFolder folder;
    const fs::path program = folder.Write("chuck.kp", "G95 S2000 M3\nG00 X60 Z5\nG01 X60 Z-150 F0.5\nG00 X80\nM30\n");
    folder.Write("chuck.SET", std::string(kBarSettings) + "[SimParams]\nCheckColision=1\n");
    ProgramRun run(folder, "chuck", {"/sim", "/test", "/exit", program.string()});
    EXPECT_EQ(run.Wait(), 1) << run.Output();
    const std::string output = run.Output();
    // Written once, by the dialog, every line of it prefixed, and nothing of Qt's platform between.
    EXPECT_NE(output.find("Zelvo prompt: " + program.string() +
                          "(3):\nZelvo prompt: Náraz nožem do upínače obrobků\n"),
              std::string::npos)
        << output;
    EXPECT_EQ(output.find("Zelvo prompt: Náraz nožem"), output.rfind("Zelvo prompt: Náraz nožem")) << output;
    const std::string error = "Zelvo: " + program.string() + "(3): Náraz nožem do upínače obrobků\n";
    EXPECT_NE(output.find(error), std::string::npos) << output;
    EXPECT_EQ(output.find(error), output.rfind(error)) << output;
    EXPECT_EQ(output.find("This plugin does not support"), std::string::npos) << output;
}

TEST_F(Program, AProgramNamedByItsAbsolutePathIsOpenedAndRun)
{
    testsupport::TempFolder folder;
    fs::create_directories(folder.path() / "elsewhere");
    const fs::path part = folder.Write("my part.kp", "G95 S2000 M3\nG00 X40 Z5\nG01 X40 Z-20 F0.5\nG00 X60\nM30\n");
    folder.Write("my part.SET", kBarSettings);
    ProgramRun run(folder, "absolute", {"/sim", "/test", "/exit", "/nonsense", part.string()});
    const int code = run.Wait();
    const std::string output = run.Output();
    EXPECT_NE(output.find("unknown switch /nonsense"), std::string::npos) << output;
    EXPECT_EQ(code, 0) << output;

    // A backslash is a byte of a file name: the program of that name runs, with its own settings,
    // not the one its backslashes would name as separators.
    fs::create_directories(folder.path() / "x");
    const fs::path named = folder.Write("x\\part.kp", "G95 S2000 M3\nG00 X40 Z5\nG01 X40 Z-20 F0.5\nG00 X60\nM30\n");
    folder.Write("x\\part.SET", kBarSettings);
    folder.Write("x/part.kp", "G00 X40 Z5\nERROR \"another file\"\nM30\n");
    folder.Write("x/part.SET", "[Solid]\nD=80\nL=100\n");
    ProgramRun backslashed(folder, "backslashed", {"/sim", "/test", "/exit", named.string()});
    EXPECT_EQ(backslashed.Wait(), 0) << backslashed.Output();
    EXPECT_EQ(backslashed.Output().find("another file"), std::string::npos) << backslashed.Output();

    // A named program that is not there ends the unattended start with an error, running nothing.
    ProgramRun missing(folder, "missing", {"/sim", "/test", "/exit", (folder.path() / "gone.kp").string()});
    EXPECT_EQ(missing.Wait(), 1) << missing.Output();
    EXPECT_NE(missing.Output().find("gone.kp nebyl nalezen"), std::string::npos) << missing.Output();
    // Also when its name carries another extension: a mistyped path is no unknown switch.
    ProgramRun other(folder, "other", {"/sim", "/test", "/exit", (folder.path() / "gone.nc").string()});
    EXPECT_EQ(other.Wait(), 1) << other.Output();
    EXPECT_NE(other.Output().find("gone.nc nebyl nalezen"), std::string::npos) << other.Output();
    // One that is there but cannot be read (past the 64 MiB the editor loads) is told with its
    // cause, and ends the start the same way instead of running an empty program.
    const fs::path huge = folder.Write("huge.kp", "G00 X1\n");
    fs::resize_file(huge, (size_t(64) << 20) + 1);
    ProgramRun unread(folder, "unread", {"/sim", "/test", "/exit", huge.string()});
    EXPECT_EQ(unread.Wait(), 1) << unread.Output();
    EXPECT_NE(unread.Output().find("Soubor " + huge.string() + " nelze otevřít: File too large"), std::string::npos)
        << unread.Output();
}

// A /test start runs the one program it names, and only what it can run: none named, more than one,
// no file, or an empty one, it runs nothing and says why (with 2 for the command line, 1 for the
// program, as for one that is not there).
TEST_F(Program, ATestStartRunsTheOneProgramItNames)
{
    testsupport::TempFolder folder;
    folder.Write("a.kp", "M30\n");
    folder.Write("b.kp", "M30\n");
    folder.Write("empty.kp", "");
    fs::create_directories(folder.path() / "sub");
    ASSERT_EQ(::mkfifo((folder.path() / "pipe.kp").c_str(), 0600), 0);
    const struct {
        std::vector<std::string> args;
        int code;
        std::string said;
    } cases[] = {
        {{"/test", "/exit"},
         2,
         "Zelvo prompt: Přepínač /test spouští program uvedený na příkazovém řádku a žádný "
         "uveden není: nic nebylo spuštěno."},
        {{"/sim", "/test", "/exit", "a.kp", "b.kp"}, 2, "na příkazovém řádku jich je uvedeno 2 (a.kp, b.kp)"},
        {{"/sim", "/test", "/exit", "/dev/null"},
         1,
         "CNC program /dev/null nelze otevřít: není to soubor, ale zařízení."},
        {{"/sim", "/test", "/exit", "pipe.kp"},
         1,
         "CNC program pipe.kp nelze otevřít: není to soubor, ale roura (FIFO)."},
        {{"/sim", "/test", "/exit", "sub"}, 1, "CNC program sub nelze otevřít: není to soubor, ale složka."},
        {{"/sim", "/test", "/exit", "empty.kp"}, 1, "CNC program empty.kp je prázdný: není co spustit."},
        {{"/sim", "/test", "/exit", "gone.kp"}, 1, "CNC program gone.kp nebyl nalezen."},
    };
    for (const auto& c : cases) {
        ProgramRun run(folder, "run", c.args);
        const int code = run.Wait();
        const std::string output = run.Output();
        SCOPED_TRACE(c.args.back());
        EXPECT_EQ(code, c.code) << output;
        EXPECT_NE(output.find(c.said), std::string::npos) << output;
    }
}

// Unattended, nobody reads the output pane: the program's warnings go to stderr as the developer
// tools write them, and the run ends normally.
TEST_F(Program, AnUnattendedRunWritesTheProgramsWarningsToStderr)
{
    testsupport::TempFolder folder;
    // Axis words G95 ignores, a G number nothing serves, and a Ctrl-Z that hides the last lines.
    const fs::path part = folder.Write(
        "part.kp", "G95 S2000 M3\nG00 X40 Z5\nG95 X20 Z3\nG77\nG01 X40 Z-20 F0.5\n\x1A\nG00 X60\nG01 X20\nM30\n");
    // The tool starts inside the bar.
    folder.Write("part.SET",
                 "[Solid]\nD=50\nL=100\n[Positions]\nZeroX=0\nZeroZ=100\nX=10\nZ=-20\n[Horse]\nVisible=0\n");
    ProgramRun run(folder, "warnings", {"/sim", "/test", "/exit", part.string()});
    EXPECT_EQ(run.Wait(), 0) << run.Output();
    const std::string output = run.Output();
    for (const std::string& warning :
         {part.string() + "(3): Adresy X, Z nemají ve funkci G95 žádný účinek\n",
          part.string() + "(4): Funkce G77 není podporována a nemá žádný účinek\n",
          part.string() + "(6): Řídicí znak 0x1A ukončil text programu, další text souboru se nekompiluje\n",
          std::string("Nástroj by stál uvnitř nového obrobku, začíná proto ve startovní poloze.\n")})
        EXPECT_NE(output.find(warning), std::string::npos) << warning << "in\n" << output;
}

// Unattended, every line a run leaves on stderr says where it is from: a machine whose axes report a
// fault stops the run with the driver's error, after the worker's own line about the stop.
TEST_F(Program, EveryLineOfAnUnattendedRunSaysWhereItIsFrom)
{
    testsupport::TempFolder folder;
    ProgramFolder machine;
    const fs::path driver = fs::path(ZELVO_BIN_DIR).parent_path() / "tests" / "appfakes" / "app_hold_driver.so";
    std::ofstream(machine.path() / "Zelvo.INI")
        << BuildIniWith("Driver", driver.string() + ",{6E1F0A11-3C52-4B8E-9A41-0C7D2B5E1006}");
    const fs::path part = folder.Write("thread.kp", "G90\nM3 S1200\nG0 X30 Z2\nG33 Z-3 K1.5\nG0 X60\nM30\n");
    ::setenv("ZELVO_TEST_AXIS_FAULT", "1", 1);
    ProgramRun run(folder, "thread", {"/test", "/exit", part.string()}, machine.Start());
    ::unsetenv("ZELVO_TEST_AXIS_FAULT");
    EXPECT_EQ(run.Wait(), 1) << run.Output();
    const std::string output = run.Output();
    EXPECT_NE(output.find("Zelvo worker: Stop by end switches or axis failure\n"), std::string::npos) << output;
    EXPECT_NE(output.find("hold driver: an axis reports a fault"), std::string::npos) << output;
    EXPECT_EQ(testsupport::LinesFromNowhere(output, {"Zelvo: ", "Zelvo prompt: ", "Zelvo worker: "}), "") << output;
}

// Unattended, on the emulated machine and in simulation alike, a compensated contour whose step is
// lower than the nose under a round runs to its end, exit 0, the step left out; so does the same
// diameter in three blocks before a shoulder. (Fast feeds: the runs take real time.)
TEST_F(Program, ACompensatedContourWithAStepTheNoseRollsOverRunsOnTheMachineAndInSimulation)
{
    testsupport::TempFolder folder;
    ProgramFolder machine;
    ASSERT_TRUE(WriteFastMachineIni(machine));
    const std::string examples = std::string(ZELVO_TEST_DATA_DIR) + "/../../examples/";
    std::string bar = ReadAll(examples + "01_turning.SET");
    folder.Write("three.SET", bar);
    bar.replace(bar.find("\nD=40\n"), 6, "\nD=80\n");
    folder.Write("round.SET", bar);
    const fs::path three =
        folder.Write("three.kp", "G90 G95\nT1 M6 D1.6\nS3000 M3\nG0 X45 Z5\nG0 X32 Z2\nG42\nG1 X30 Z0 F1\nG1 Z-8\nG1 "
                                 "Z-11.9\nG1 Z-12\nG1 X36\nG1 Z-20\nG1 X45\nG40\nG0 X50 Z5\nM30\n");
    const fs::path round = folder.Write(
        "round.kp", "G90 G94\nT2 M6 D3.2\nS800 M3\nG0 X85 Z5\nG42\nG1 X74 Z2 F6000\nG1 Z-2.4310379\nG1 Z-2.4321379\nG1 "
                    "Z-9.7283785\nG2 X74 Z-15.7283785 I29.925 K-3\nG1 Z-16.1283718\nG1 Z-16.1383718\nG1 "
                    "Z-16.1435967\nG1 Z-18.1589036\nG1 Z-18.4514231\nG1 Z-18.5416945\nG1 X75\nG3 X75.4 Z-18.7416945 I0 "
                    "K-0.2\nG1 Z-20.1007\nG1 X85\nG40\nG0 X100\nG0 Z5\nM30\n");
    // The step of line 17, lower than the nose under the round, is left out: a disc of the nose's
    // radius rolls over it, so the contour runs.
    for (const bool sim : {false, true}) {
        std::vector<std::string> args{"/test", "/exit"};
        if (sim)
            args.insert(args.begin(), "/sim");
        args.push_back(round.string());
        ProgramRun rolled(folder, sim ? "round-sim" : "round", args, machine.Start());
        EXPECT_EQ(rolled.Wait(), 0) << sim << rolled.Output();
        EXPECT_EQ(rolled.Output().find("Korekce"), std::string::npos) << sim << rolled.Output();
        args.back() = three.string();
        ProgramRun runs(folder, sim ? "three-sim" : "three", args, machine.Start());
        EXPECT_EQ(runs.Wait(), 0) << sim << runs.Output();
    }
}

// The INI file beside the program chooses the plug-ins: one where a script runs is not taken, and
// one taken from elsewhere (none beside the program) is named.
TEST_F(Program, AnIniFileElsewhereDoesNotChooseThePlugins)
{
    testsupport::TempFolder folder;
    const fs::path part = folder.Write("part.kp", "G95 S2000 M3\nG00 X40 Z5\nG01 X40 Z-20 F0.5\nG00 X60\nM30\n");
    folder.Write("part.SET", kBarSettings);
    const fs::path fake = folder.path() / "fake.so";
    folder.Write("ZelvoA.INI", BuildIniWith("Calculator0", fake.string() + ",{6E1F0A11-3C52-4B8E-9A41-0C7D2B5E1004}"));
    ProgramRun run(folder, "cwd", {"/sim", "/test", "/exit", part.string()});
    EXPECT_EQ(run.Wait(), 0) << run.Output();
    EXPECT_EQ(run.Output().find("fake.so"), std::string::npos) << run.Output();
    EXPECT_EQ(run.Output().find("soubor INI"), std::string::npos) << run.Output();

    // A program without an INI file of its own takes the one where it is started, and says so.
    ProgramFolder alone;
    const fs::path ini = folder.Write("ZelvoA.INI", ReadAll(fs::path(ZELVO_BIN_DIR) / "Zelvo.INI"));
    ProgramRun elsewhere(folder, "elsewhere", {"/sim", "/test", "/exit", part.string()}, alone.Start());
    EXPECT_EQ(elsewhere.Wait(), 0) << elsewhere.Output();
    EXPECT_NE(elsewhere.Output().find("Zelvo: Použit soubor INI " + ini.string() + ", který není ve složce programu " +
                                      alone.path().string() + ".\n"),
              std::string::npos)
        << elsewhere.Output();
}

// Unattended, an INI file that cannot be read (here one beyond the size any INI file is read up to,
// which no permission lets through) is named on stderr with its cause, before the errors that
// follow from it.
TEST_F(Program, AnUnreadableIniFileIsNamedOnStderr)
{
    testsupport::TempFolder folder;
    const fs::path part = folder.Write("part.kp", "G00 X40 Z5\nM30\n");
    ProgramFolder alone;
    const fs::path ini = alone.path() / "Zelvo.INI";
    std::ofstream(ini).put(';');
    fs::resize_file(ini, 65u << 20);
    ProgramRun run(folder, "unreadable", {"/test", "/exit", part.string()}, alone.Start());
    EXPECT_NE(run.Wait(), 0) << run.Output();
    const std::string output = run.Output();
    const size_t named = output.find("Chyba při čtení .INI souboru (" + ini.string() + ")");
    EXPECT_NE(named, std::string::npos) << output;
    EXPECT_NE(output.find(std::make_error_code(std::errc::file_too_large).message(), named), std::string::npos)
        << output;
    EXPECT_LT(named, output.find("nelze otevřít")) << output;
}

// Unattended, a stop that waits for the operator's Start goes on only where no machine moves: with
// the driver emulator it is answered, with another driver the run ends there with an error. A tool
// change by hand and M00 are such stops.
TEST_F(Program, AnUnattendedStopEndsTheRunOnAMachine)
{
    testsupport::TempFolder folder;
    // The same library under another name stands for a machine's own driver.
    ProgramFolder machine;
    fs::copy_file(fs::path(ZELVO_BIN_DIR) / "Zelvo_PCDrv2.so", machine.path() / "Machine.so");
    std::ofstream(machine.path() / "Zelvo.INI")
        << BuildIniWith("Driver", "Machine.so,{6E1F0A11-3C52-4B8E-9A41-0C7D2B5E1006}");
    const struct {
        const char* block;  // line 3: the run stops there until Start
        const char* stop;
    } cases[] = {{"T2 M6", "Výměna nástroje"}, {"M0", "Programový stop"}};
    for (const auto& c : cases) {
        const fs::path part =
            folder.Write("part.kp", std::string("G95 S500 M3\nG00 X40 Z5\n") + c.block + "\nG00 X45\nM30\n");
        ProgramRun emulated(folder, "emulated", {"/test", "/exit", part.string()});
        EXPECT_EQ(emulated.Wait(), 0) << c.block << "\n" << emulated.Output();
        EXPECT_NE(emulated.Output().find("Zelvo prompt: " + part.string() + "(3): " + c.stop), std::string::npos)
            << c.block << "\n" << emulated.Output();

        ProgramRun real(folder, "machine", {"/test", "/exit", part.string()}, machine.Start());
        EXPECT_EQ(real.Wait(), 1) << c.block << "\n" << real.Output();
        const std::string output = real.Output();
        EXPECT_NE(output.find(part.string() + "(3): Zastavení (" + c.stop + ") čeká na Start obsluhy"),
                  std::string::npos)
            << c.block << "\n" << output;
        EXPECT_NE(output.find("ovladač Machine.so řídí skutečný stroj"), std::string::npos) << c.block << "\n" << output;
        EXPECT_EQ(output.find("Zelvo prompt: " + part.string() + "(3): " + c.stop), std::string::npos)
            << c.block << "\n" << output;
    }
}

// Unattended on the driver emulator every programmed stop is answered, one after another: each
// waits for the machine to have done its M00, which the emulator carries out at once.
TEST_F(Program, EveryUnattendedProgramStopPassesOnTheEmulator)
{
    testsupport::TempFolder folder;
    const fs::path part = folder.Write("part.kp", "G95 S500 M3\nG00 X40 Z5\nM00\nG00 X45\nM0\nG00 X50\nM00\nM30\n");
    ProgramRun run(folder, "stops", {"/test", "/exit", part.string()});
    EXPECT_EQ(run.Wait(), 0) << run.Output();
    const std::string output = run.Output();
    for (const int line : {3, 5, 7}) {
        const std::string stop = "Zelvo prompt: " + part.string() + "(" + std::to_string(line) + "): Programový stop";
        EXPECT_NE(output.find(stop), std::string::npos) << stop << "\n" << output;
    }
}

// Without a display an unattended start runs offscreen; any other start says it has none.
TEST_F(Program, AStartWithoutADisplayRunsUnattendedOrSaysWhy)
{
    testsupport::TempFolder folder;
    const fs::path part = folder.Write("part.kp", "G95 S2000 M3\nG00 X40 Z5\nG01 X40 Z-20 F0.5\nG00 X60\nM30\n");
    folder.Write("part.SET", kBarSettings);
    const StartAs noDisplay{false};
    ProgramRun unattended(folder, "unattended", {"/sim", "/test", "/exit", part.string()}, noDisplay);
    EXPECT_EQ(unattended.Wait(), 0) << unattended.Output();

    ProgramRun attended(folder, "attended", {part.string()}, noDisplay);
    EXPECT_EQ(attended.Wait(), 1) << attended.Output();
    EXPECT_NE(attended.Output().find("Zelvo: no display"), std::string::npos) << attended.Output();
}
