// The program as a whole, started as a process on the offscreen platform with its own settings and
// runtime folders: an orderly start and end, the second instance handing over its file, and the
// programs open at the end reopened at the next start.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/temp_folder.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

std::string ReadAll(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class ProgramRun {
public:
    ProgramRun(const testsupport::TempFolder& folder, const std::string& name, std::vector<std::string> args)
        : m_log(folder.path() / (name + ".log"))
    {
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) {
            const std::string entry(*e);
            if (entry.rfind("XDG_", 0) != 0 && entry.rfind("QT_QPA_PLATFORM=", 0) != 0)
                env.push_back(entry);
        }
        env.push_back("XDG_CONFIG_HOME=" + (folder.path() / "config").string());
        env.push_back("XDG_RUNTIME_DIR=" + (folder.path() / "runtime").string());
        env.push_back("XDG_DATA_HOME=" + (folder.path() / "data").string());
        env.push_back("QT_QPA_PLATFORM=offscreen");
        fs::create_directories(folder.path() / "runtime");
        fs::permissions(folder.path() / "runtime", fs::perms::owner_all, fs::perm_options::replace);
        const std::string program = std::string(ZELVO_BIN_DIR) + "/Zelvo";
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
    int Wait()
    {
        for (int i = 0; i < 1200; ++i) {
            int status = 0;
            if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_reaped = true;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return -1;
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

}  // namespace

TEST(Program, TestExitStartsAndEndsInOrderAndTracesOnlyInDebugMode)
{
    testsupport::TempFolder folder;
    ProgramRun run(folder, "run", {"/test", "/exit"});
    EXPECT_EQ(run.Wait(), 0) << run.Output();
    const std::string output = run.Output();
    for (const char* trace : {"Načítá se", "Otevírání CNC programů...", "Simulator\n", "CNC\n"})
        EXPECT_EQ(output.find(trace), std::string::npos) << trace << " in " << output;
    EXPECT_EQ(output.find("Destroy class before exit"), std::string::npos) << output;
    EXPECT_FALSE(SettingsFile(folder).empty());

    ProgramRun debug(folder, "debug", {"/debug", "/test", "/exit"});
    EXPECT_EQ(debug.Wait(), 0) << debug.Output();
    EXPECT_NE(debug.Output().find("Otevírání CNC programů..."), std::string::npos) << debug.Output();
}

// A signal during an unattended run stops the run and ends the program in order (a closed
// terminal as a termination request does), with an exit code and a word that say the run was
// interrupted rather than finished.
TEST(Program, TerminationDuringARunStopsTheRunAndEndsSayingSo)
{
    if (!fs::exists(fs::path(ZELVO_BIN_DIR) / "Zelvo_PCDrv2.so"))
        GTEST_SKIP() << "no driver built";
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

TEST(Program, SecondInstanceHandsOverItsFileAndQuits)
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

    // The reopened program is run by /test; the run's result (an error while no panel library is
    // built) does not matter for what the settings keep.
    ProgramRun again(folder, "again", {"/test", "/exit"});
    again.Wait();
    const std::string after = ReadAll(SettingsFile(folder));
    EXPECT_NE(after.find("File0=" + program.string()), std::string::npos) << after;
    EXPECT_NE(after.find("ActiveFile=0"), std::string::npos) << after;
}

TEST(Program, SimTestExitRunsTheProgramUnattendedAndEndsWithItsResult)
{
    testsupport::TempFolder folder;
    folder.Write("part.kp", "G95 S2000 M3\nG00 X40 Z5\nG01 X40 Z-20 F0.5\nG00 X60\nM30\n");
    // The simulated lathe's work: a bar of 50 mm, its face 100 mm from the chuck, the tool clear of it.
    folder.Write("part.SET", "[Solid]\nD=50\nL=100\n[Positions]\nZeroX=0\nZeroZ=100\nX=60\nZ=20\n[Horse]\nVisible=0\n");
    ProgramRun run(folder, "sim", {"/sim", "/test", "/exit", "part.kp"});
    const int code = run.Wait();
    if (fs::exists(fs::path(ZELVO_BIN_DIR) / "Merkan_DV.so")) {
        EXPECT_EQ(code, 0) << run.Output();
    } else {
        // Without the panel library no chain runs a program: the run fails, and says so.
        EXPECT_EQ(code, 1) << run.Output();
        EXPECT_NE(run.Output().find("Překlad programu se nezdařil"), std::string::npos) << run.Output();
    }

    folder.Write("bad.kp", "G01 X(\nM30\n");
    ProgramRun bad(folder, "bad", {"/sim", "/test", "/exit", "bad.kp"});
    EXPECT_NE(bad.Wait(), 0) << bad.Output();
}

// An unattended run that a run-time error ends exits with 1 every time, however the error's report
// and the run's last lines meet. Each program runs several times, four at once, so that the machine
// is busy as well (the race itself is pinned down in the run control's own test).
TEST(Program, EveryUnattendedRunEndedByAnErrorExitsWithOne)
{
    if (!fs::exists(fs::path(ZELVO_BIN_DIR) / "Merkan_DV.so"))
        GTEST_SKIP() << "no panel library: no run";
    // A bar of 50 mm, its face 100 mm from the chuck, the tool clear of it; collisions are errors.
    constexpr const char* kSettings =
        "[Solid]\nD=50\nL=100\n[Positions]\nZeroX=0\nZeroZ=100\nX=60\nZ=20\n[Horse]\nVisible=0\n"
        "[SimParams]\nCheckColision=1\n";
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
                folders.back()->Write(std::string(c.name) + ".SET", kSettings);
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

TEST(Program, AProgramNamedByItsAbsolutePathIsOpenedAndRun)
{
    testsupport::TempFolder folder;
    fs::create_directories(folder.path() / "elsewhere");
    const fs::path part = folder.Write("my part.kp", "G95 S2000 M3\nG00 X40 Z5\nG01 X40 Z-20 F0.5\nG00 X60\nM30\n");
    folder.Write("my part.SET", "[Solid]\nD=50\nL=100\n[Positions]\nZeroX=0\nZeroZ=100\nX=60\nZ=20\n[Horse]\nVisible=0\n");
    const bool chain = fs::exists(fs::path(ZELVO_BIN_DIR) / "Merkan_DV.so");
    ProgramRun run(folder, "absolute", {"/sim", "/test", "/exit", "/nonsense", part.string()});
    const int code = run.Wait();
    const std::string output = run.Output();
    EXPECT_NE(output.find("unknown switch /nonsense"), std::string::npos) << output;
    if (chain)
        EXPECT_EQ(code, 0) << output;
    else
        EXPECT_NE(output.find("Překlad programu se nezdařil"), std::string::npos) << output;

    // A named program that is not there ends the unattended start with an error, running nothing.
    ProgramRun missing(folder, "missing", {"/sim", "/test", "/exit", (folder.path() / "gone.kp").string()});
    EXPECT_EQ(missing.Wait(), 1) << missing.Output();
    EXPECT_NE(missing.Output().find("gone.kp nebyl nalezen"), std::string::npos) << missing.Output();
    // Also when its name carries another extension: a mistyped path is no unknown switch.
    ProgramRun other(folder, "other", {"/sim", "/test", "/exit", (folder.path() / "gone.nc").string()});
    EXPECT_EQ(other.Wait(), 1) << other.Output();
    EXPECT_NE(other.Output().find("gone.nc nebyl nalezen"), std::string::npos) << other.Output();
}
