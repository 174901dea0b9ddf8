// The developers' end-to-end runner from outside: exit codes, messages, errors and the final
// position, with the real compiler, executor and calculator and whatever panel and driver the INI
// file names.
#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/support/built_files.h"
#include "tests/support/child_process.h"
#include "tests/support/stderr_lines.h"
#include "tests/support/wait_until.h"
#include "tests/toolchain/tool_outcome.h"
#include "tests/toolchain/toolchain_fixture.h"

namespace {

class ZelvoRun : public ToolChainTest {
protected:
    void SetUp() override
    {
        ToolChainTest::SetUp();
        ASSERT_TRUE(testsupport::BuiltFilesPresent());
    }
    // stdoutTo: where standard output goes instead of the outcome's text.
    Outcome Run(const std::string& arguments, const std::string& prefix = {}, const std::string& stdoutTo = {})
    {
        const std::string out = (m_folder.path() / "out.txt").string();
        const std::string err = (m_folder.path() / "err.txt").string();
        const std::string command = prefix + std::string(ZELVO_BIN_DIR) + "/zelvo-run " + arguments + " >" +
                                    (stdoutTo.empty() ? out : stdoutTo) + " 2>" + err;
        const int status = std::system(command.c_str());
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadAll(out), ReadAll(err)};
    }
    // Real compiler, executor and calculator; test panel and driver.
    std::string TestIni()
    {
        auto modules = FakeChain(0, ".KP");
        modules["Compiler0"] = std::string("Zelvo_ZozOvor.so,") + CLSID_COMPILER;
        modules["Executor0"] = std::string("Zelvo_DinExec.so,") + CLSID_EXECUTOR;
        modules["Calculator0"] = std::string("Zelvo_SMath.so,") + CLSID_CALC;
        return WriteIni(Line("tc_driver", CLSID_DRIVER), modules);
    }
    // The program's INI file with the real plug-ins, the machine made fast so that a run takes
    // moments of real time, and the [CNC] keys given; empty when the INI file has no [CNC] section.
    std::string FastMachineIni(const std::string& keys = {})
    {
        std::string ini = ReadAll(std::string(ZELVO_BIN_DIR) + "/Zelvo.INI");
        const auto section = ini.find("[CNC]\n");
        if (section == std::string::npos)
            return {};
        ini.insert(section + 6, "FMAX=60000\nACC=5000\nDEC=5000\n" + keys);
        return m_folder.Write("Fast.INI", ini);
    }
    const std::string sample = std::string(ZELVO_TEST_DATA_DIR) + "/toolchain/lathe_sample.kp";
};

// zelvo-run as a process of its own that a test signals: its stdout and stderr into files.
class RunnerProcess {
public:
    RunnerProcess(std::vector<std::string> args, std::string out, std::string err)
        : m_out(std::move(out)), m_err(std::move(err))
    {
        args.insert(args.begin(), std::string(ZELVO_BIN_DIR) + "/zelvo-run");
        std::vector<char*> argv;  // made before the fork: the child of a threaded process may not allocate
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        // Emptied before the runner starts: what a runner before it wrote is no output of this one.
        const int outFile = ::open(m_out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        const int errFile = ::open(m_err.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::dup2(outFile, 1);
            ::dup2(errFile, 2);
            // A test run in the background of a shell inherits SIGINT ignored, which the runner
            // keeps ignored (as after nohup): the signals the test sends are to reach it.
            for (const int signal : {SIGTERM, SIGINT, SIGHUP})
                ::signal(signal, SIG_DFL);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        m_process.Take(pid);
        ::close(outFile);
        ::close(errFile);
    }
    // Until stdout holds the text; false when the runner ended or the bound passed first.
    bool WaitForOutput(const std::string& text)
    {
        return testsupport::WaitUntil([&] { return Out().find(text) != std::string::npos || m_process.Ended(); }) &&
               Out().find(text) != std::string::npos;
    }
    void Signal(int signal) { m_process.Signal(signal); }
    // The exit code (128 + the signal for a runner a signal killed); -1 when it did not end in time.
    int Wait() { return m_process.Wait(); }
    std::string Out() const { return ReadAll(m_out); }
    std::string Err() const { return ReadAll(m_err); }

private:
    std::string m_out, m_err;
    testsupport::StartedProcess m_process;
};

TEST_F(ZelvoRun, SampleProgramRunsToItsEnd)
{
    const Outcome outcome = Run("--ini " + TestIni() + " " + sample);
    EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
    EXPECT_NE(outcome.out.find("\nX=0.000 Z=0.000\n"), std::string::npos) << outcome.out;
}

TEST_F(ZelvoRun, StandardOutputThatCannotBeWrittenIsAnError)
{
    const Outcome outcome = Run("--ini " + TestIni() + " " + sample, {}, "/dev/full");
    EXPECT_EQ(outcome.exitCode, 2) << outcome.err;
    EXPECT_NE(outcome.err.find("zelvo-run: cannot write standard output: No space left on device"), std::string::npos)
        << outcome.err;
}

// A standard output closed by the caller stays closed for the run: no descriptor the runner opens
// for itself (the signals' socket, a file) takes its number, so the position is written nowhere
// and the runner says so.
TEST_F(ZelvoRun, AClosedStandardOutputIsAnError)
{
    const std::string err = (m_folder.path() / "err.txt").string();
    const std::string command =
        std::string(ZELVO_BIN_DIR) + "/zelvo-run --ini " + TestIni() + " " + sample + " >&- 2>" + err;
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 2) << ReadAll(err);
    EXPECT_NE(ReadAll(err).find("zelvo-run: cannot write standard output: Bad file descriptor"), std::string::npos)
        << ReadAll(err);
}

TEST_F(ZelvoRun, ErrorsGoToStandardErrorWithFileAndLine)
{
    const std::string program = m_folder.Write("bad.kp", "P1 = 1\nERROR \"konec\"\nM30\n");
    Outcome outcome = Run("--ini " + TestIni() + " --param 1=2.5 " + program);
    EXPECT_EQ(outcome.exitCode, 1);
    EXPECT_NE(outcome.err.find(program + "(2): Klíčové slovo ERROR: konec"), std::string::npos) << outcome.err;
    EXPECT_EQ(outcome.out.find("X="), std::string::npos);

    const std::string calcError = std::string(ZELVO_TEST_DATA_DIR) + "/executor/run_error.kp";
    outcome = Run("--ini " + m_iniPath + " " + calcError);
    EXPECT_EQ(outcome.exitCode, 1);
    EXPECT_NE(outcome.err.find("run_error.kp(5): "), std::string::npos) << "the calculator's error: " << outcome.err;

    const std::string unclosed = m_folder.Write("unclosed.kp", "FOR P1 = 1 TO 2\nG1 X1\n");
    outcome = Run("--ini " + m_iniPath + " " + unclosed);
    EXPECT_EQ(outcome.exitCode, 1);
    EXPECT_NE(outcome.err.find(unclosed + "("), std::string::npos) << outcome.err;
}

// A warning of the run (the driver's INI key that does not hold) goes to stderr with the runner's
// name, not among the run's messages on stdout; the error that ends the run is its one line.
TEST_F(ZelvoRun, WarningsGoToStandardErrorAndAnErrorKeepsItsOneLine)
{
    std::string ini = ReadAll(FastMachineIni());
    ini.insert(ini.find("[CNC]\n") + 6, "Log=x\n");
    const std::string iniPath = m_folder.Write("Warned.INI", ini);
    const std::string program = m_folder.Write("warned.kp", "ERROR \"konec\"\nM30\n");
    const Outcome outcome = Run("--ini " + iniPath + " " + program, "timeout 120 ");
    EXPECT_EQ(outcome.exitCode, 1) << outcome.err;
    EXPECT_EQ(outcome.err, "zelvo-run: Hodnota Log v sekci [CNC] souboru INI není číslo. Platí výchozí hodnota 0.\n" +
                               program + "(1): Klíčové slovo ERROR: konec\n");
    EXPECT_EQ(outcome.out.find("Hodnota"), std::string::npos) << outcome.out;
}

// A value for a parameter of the run (P100 to P149) is its start value, with a warning naming it.
TEST_F(ZelvoRun, ParametersOfTheRunAreStartValuesWithAWarning)
{
    Outcome outcome = Run("--ini " + TestIni() + " --param 117=4 " + sample);
    EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
    EXPECT_NE(outcome.err.find("zelvo-run: warning: --param 117=4: P100 to P149 belong to the run (a part program can "
                               "only read them); the value holds only until the run writes P117\n"),
              std::string::npos)
        << outcome.err;

    outcome = Run("--ini " + TestIni() + " --param 99=4 " + sample);
    EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
    EXPECT_EQ(outcome.err.find("warning"), std::string::npos) << outcome.err;
}

struct UsageCase {
    std::string arguments;
};

class ZelvoRunUsage : public ZelvoRun, public ::testing::WithParamInterface<UsageCase> {};

TEST_P(ZelvoRunUsage, IsRefusedWithExitCode2)
{
    std::string arguments = GetParam().arguments;
    if (auto at = arguments.find("@INI"); at != std::string::npos)
        arguments.replace(at, 4, TestIni());
    if (auto at = arguments.find("@SAMPLE"); at != std::string::npos)
        arguments.replace(at, 7, sample);
    const Outcome outcome = Run(arguments);
    EXPECT_EQ(outcome.exitCode, 2) << outcome.err;
    EXPECT_FALSE(outcome.err.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, ZelvoRunUsage,
    ::testing::Values(UsageCase{""}, UsageCase{"--ini @INI"}, UsageCase{"--ini @INI --param 150=1 @SAMPLE"},
                      UsageCase{"--ini @INI --param x @SAMPLE"}, UsageCase{"--ini @INI --bogus @SAMPLE"},
                      UsageCase{"--ini @INI /no/such/program.kp"}, UsageCase{"--ini /no/such.INI @SAMPLE"}));

TEST_F(ZelvoRun, ChainThatDoesNotLoadIsAUsageError)
{
    auto modules = FakeChain(0, ".KP");
    modules.erase("Compiler0");
    const std::string ini = WriteIni(Line("tc_driver", CLSID_DRIVER), modules);
    const Outcome outcome = Run("--ini " + ini + " " + sample);
    EXPECT_EQ(outcome.exitCode, 2);
    EXPECT_NE(outcome.err.find("does not load"), std::string::npos) << outcome.err;
}

// The path of the system's maths library, as the dynamic loader found it for this process.
std::string SystemMathLibrary()
{
    void* handle = dlopen("libm.so.6", RTLD_NOW | RTLD_NOLOAD);
    link_map* map = nullptr;
    const std::string path = handle && dlinfo(handle, RTLD_DI_LINKMAP, &map) == 0 && map ? map->l_name : "";
    if (handle)
        dlclose(handle);
    return path;
}

struct CalculatorSlotCase {
    const char* name;
    std::string line;  // the Calculator0 line; @HALF: the first half of the real calculator
};

class ZelvoRunCalculator : public ZelvoRun, public ::testing::WithParamInterface<CalculatorSlotCase> {};

TEST_P(ZelvoRunCalculator, ThatIsNotACalculatorIsAChainThatDoesNotLoad)
{
    std::string line = GetParam().line;
    if (auto at = line.find("@HALF"); at != std::string::npos) {
        const std::string whole = ReadAll(std::string(ZELVO_BIN_DIR) + "/Zelvo_SMath.so");
        ASSERT_FALSE(whole.empty());
        line.replace(at, 5, m_folder.Write("Zelvo_SMath.so", whole.substr(0, whole.size() / 2)));
    }
    TestIni();
    std::string ini = ReadAll(m_iniPath);
    const auto key = ini.find("Calculator0=");
    ASSERT_NE(key, std::string::npos);
    ini.replace(key, ini.find('\n', key) - key, "Calculator0=" + line);
    m_iniPath = m_folder.Write("Slot.INI", ini);

    const Outcome outcome = Run("--ini " + m_iniPath + " " + sample);
    EXPECT_EQ(outcome.exitCode, 2) << GetParam().name << ": " << outcome.err;
    EXPECT_NE(outcome.err.find("does not load"), std::string::npos) << outcome.err;
    EXPECT_EQ(outcome.out.find("X="), std::string::npos) << "nothing ran";
    // The refusal's box, unattended, is the runner's on stderr, each of its lines saying so.
    EXPECT_NE(outcome.err.find("zelvo-run prompt: "), std::string::npos) << outcome.err;
    EXPECT_EQ(testsupport::LinesFromNowhere(outcome.err, {"zelvo-run: ", "zelvo-run prompt: "}), "") << outcome.err;
}

INSTANTIATE_TEST_SUITE_P(Libraries, ZelvoRunCalculator,
                         ::testing::Values(CalculatorSlotCase{"truncated", std::string("@HALF,") + CLSID_CALC},
                                           CalculatorSlotCase{"executor with its own identifier",
                                                              std::string("Zelvo_DinExec.so,") + CLSID_EXECUTOR},
                                           CalculatorSlotCase{"executor with the calculator's identifier",
                                                              std::string("Zelvo_DinExec.so,") + CLSID_CALC},
                                           CalculatorSlotCase{"system library",
                                                              SystemMathLibrary() + "," + CLSID_CALC}));

// The whole system: the program's INI file with the real calculator, panel and PC driver, the
// machine made fast so that the run takes moments of real time.
TEST_F(ZelvoRun, ProgramReachesItsFinalPositionThroughTheRealPlugIns)
{
    const std::string iniPath = FastMachineIni();
    ASSERT_FALSE(iniPath.empty());
    // Facing, an arc and a thread at feeds per revolution, on short paths.
    const std::string program = m_folder.Write("short.kp", "G90 G95\n"
                                                           "M3 S1200\n"
                                                           "G0 X52 Z2\n"
                                                           "G1 Z0 F0.5\n"
                                                           "G1 X40\n"
                                                           "G2 X44 Z-2 I2 K0\n"
                                                           "G0 X60\n"
                                                           "G0 Z2\n"
                                                           "G0 X30\n"
                                                           "G33 Z-3 K1.5\n"
                                                           "G0 X60\n"
                                                           "G0 Z10\n"
                                                           "M5\n"
                                                           "M30\n");
    const Outcome outcome = Run("--ini " + iniPath + " " + program);
    ASSERT_EQ(outcome.exitCode, 0) << outcome.err;
    const bool diameter = outcome.out.find("X=60.000 Z=10.000\n") != std::string::npos;
    const bool radius = outcome.out.find("X=30.000 Z=10.000\n") != std::string::npos;
    EXPECT_TRUE(diameter || radius) << outcome.out;
}

// Moves on spindle time with the spindle standing would wait for it for ever on the PC driver:
// the run ends with the error at the block, as the simulator's does. The runs are bounded so that
// a wait for ever fails the test instead of holding it.
TEST_F(ZelvoRun, MovesOnSpindleTimeWithTheSpindleStandingEndAtTheirBlock)
{
    const std::string iniPath = FastMachineIni();
    ASSERT_FALSE(iniPath.empty());
    const struct {
        const char* text;
        int line;
    } cases[] = {
        {"G90 G95\nG0 X52 Z2\nG1 Z0 F0.5\nM30\n", 3},
        {"G90 G95\nM3 S0\nG0 X52 Z2\nG1 Z0 F0.5\nM30\n", 4},
        {"G90\nM3 S0\nG0 X30 Z2\nG33 Z-3 K1.5\nM30\n", 4},
    };
    for (const auto& c : cases) {
        const std::string program = m_folder.Write("stands.kp", c.text);
        const Outcome outcome = Run("--ini " + iniPath + " " + program, "timeout 120 ");
        EXPECT_EQ(outcome.exitCode, 1) << c.text << outcome.err;
        const std::string message = "stands.kp(" + std::to_string(c.line) + "): Nelze obrábět - vřeteno se neotáčí";
        EXPECT_NE(outcome.err.find(message), std::string::npos) << c.text << outcome.err;
    }
}

// A thread whose start window the once-a-millisecond read of the spindle's encoder never sees (an
// encoder of 2^31 - 1 increments a revolution turns some 43 million of them a millisecond at 1200
// rpm) starts on the first tick past the start of a turn instead, and the run goes on to its end.
// The run is bounded so that a wait for good fails the test instead of holding it.
TEST_F(ZelvoRun, AThreadWhoseStartWindowIsNeverSeenStartsPastTheStartOfATurn)
{
    const std::string iniPath = FastMachineIni("SPINDLE_INC_PER_REV=2147483647\n");
    ASSERT_FALSE(iniPath.empty());
    const std::string program = m_folder.Write("thread.kp", "G90\nM3 S1200\nG0 X30 Z2\nG33 Z-3 K1.5\nG0 X60\nM30\n");
    const Outcome outcome = Run("--ini " + iniPath + " " + program, "timeout 120 ");
    EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
    EXPECT_NE(outcome.out.find(" Z=-3.000\n"), std::string::npos) << outcome.out;
}

// SIGTERM, SIGINT or SIGHUP while the run waits at an M function (for a time-out of a minute) stop it
// in order, as the main program's unattended run: the runner says the run did not end by itself,
// writes where the machine stopped (after the first move, before the second) and ends with 128 +
// the signal, not dying by it.
TEST_F(ZelvoRun, ASignalStopsTheRunInOrderSayingSoAndWhereTheMachineStood)
{
    const std::string iniPath = FastMachineIni("MFUNC_TIMEOUT=60000000\n");
    ASSERT_FALSE(iniPath.empty());
    // The message is shown once the machine has reached it, after the first move.
    const std::string program = m_folder.Write("held.kp", "G0 X10 Z5\nM29 MSG \"at M8\"\nM8\nG0 X20\nM30\n");
    const struct {
        int signal;
        const char* name;
    } cases[] = {{SIGTERM, "SIGTERM"}, {SIGINT, "SIGINT"}, {SIGHUP, "SIGHUP"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RunnerProcess run({"--ini", iniPath, program}, (m_folder.path() / "out.txt").string(),
                          (m_folder.path() / "err.txt").string());
        ASSERT_TRUE(run.WaitForOutput("at M8\n")) << run.Wait() << "\n" << run.Out() << run.Err();
        run.Signal(c.signal);
        EXPECT_EQ(run.Wait(), 128 + c.signal) << run.Err();
        EXPECT_EQ(run.Err(),
                  std::string("zelvo-run: the run was interrupted by ") + c.name + "; it did not end by itself\n");
        EXPECT_NE(run.Out().find("\nX=5.000 Z=5.000\n"), std::string::npos) << run.Out();
    }
}

// A signal ends a run whatever the program does: a loop that moves nothing and so never waits on the
// machine is stopped as well, at once on the first signal, said once, with 128 + the signal.
TEST_F(ZelvoRun, ASignalEndsALoopThatMovesNothing)
{
    const std::string iniPath = FastMachineIni();
    ASSERT_FALSE(iniPath.empty());
    const std::string program =
        m_folder.Write("loop.kp", "G90\nG0 X10 Z5\nM29 MSG \"looping\"\nWHILE 1\n  P1 = P1 + 1\nEND\nM30\n");
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(sigabbrev_np(signal));
        RunnerProcess run({"--ini", iniPath, program}, (m_folder.path() / "out.txt").string(),
                          (m_folder.path() / "err.txt").string());
        ASSERT_TRUE(run.WaitForOutput("looping\n")) << run.Wait() << "\n" << run.Out() << run.Err();
        run.Signal(signal);
        EXPECT_EQ(run.Wait(), 128 + signal) << run.Err();
        EXPECT_EQ(run.Err(), std::string("zelvo-run: the run was interrupted by SIG") + sigabbrev_np(signal) +
                                 "; it did not end by itself\n");
        EXPECT_NE(run.Out().find("\nX=5.000 Z=5.000\n"), std::string::npos) << run.Out();
    }
}

// zelvo-run reads no settings file, so no tools table gives a tool its radius: a G41 or G42 after a
// change without D ends with the calculator's error at the G41/G42, and the runner says why on
// stderr, even with a settings file beside the program whose table holds the tool; with the radius
// as D in the change block the contour runs.
TEST_F(ZelvoRun, ACompensationWithoutARadiusSaysThatNoSettingsFileIsRead)
{
    const std::string iniPath = FastMachineIni();
    ASSERT_FALSE(iniPath.empty());
    m_folder.Write("g42.SET", "[ActiveTool]\nTool=1\n[Tools]\nNItems=2\nTool1=Uberaci,0,0,0,0,0.4,9,0,0\n"
                              "Tool2=Dokoncovaci,0,0,0,0,0.2,9,0,0\n");
    const std::string said = "zelvo-run: no settings file (.SET) is read here, so no tools table gives the tool a "
                             "radius: for G41/G42 give it as D, the nose diameter, in the block of the tool change "
                             "(T2 M6 D0.4 for a radius of 0.2)\n";
    const struct {
        const char* change;
        const char* side;
        int exitCode;
    } cases[] = {{"T2 M6", "G42", 1}, {"T2 M6", "G41", 1}, {"T2 M6 D0.4", "G42", 0}, {"T2 M6 D0.4", "G41", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.change) + " " + c.side);
        const std::string program =
            m_folder.Write("g42.kp", std::string("G90 G95\n") + c.change + "\nS1000 M3\nG0 X45 Z5\nG0 X30 Z2\n" +
                                         c.side + "\nG1 Z-10 F0.2\nG1 X45\nG40\nM30\n");
        const Outcome outcome = Run("--ini " + iniPath + " " + program, "timeout 120 ");
        EXPECT_EQ(outcome.exitCode, c.exitCode) << outcome.err;
        if (c.exitCode == 0) {
            EXPECT_EQ(outcome.err, "");
            continue;
        }
        EXPECT_EQ(outcome.err,
                  program + "(6): Nelze zvolit korekci - nebyl definován průměr nástroje (M6 D... T...).\n" + said);
    }
}

// A diameter in three blocks, the last 0.1 long before a shoulder, runs as the same diameter in
// one block: to its end, saying nothing, where that one ends. A step lower than the nose under a
// round is left out and the contour runs. (Fast feeds: the runs take real time.)
TEST_F(ZelvoRun, CompensatedContoursRunAsWrittenWhereTheNoseCanFollow)
{
    const std::string iniPath = FastMachineIni();
    ASSERT_FALSE(iniPath.empty());
    const std::string three = "G90 G95\nT1 M6 D1.6\nS3000 M3\nG0 X45 Z5\nG0 X32 Z2\nG42\nG1 X30 Z0 F1\nG1 Z-8\nG1 "
                              "Z-11.9\nG1 Z-12\nG1 X36\nG1 Z-20\nG1 X45\nG40\nG0 X50 Z5\nM30\n";
    std::string one = three;
    for (const char* block : {"G1 Z-8\n", "G1 Z-11.9\n"})
        one.erase(one.find(block), std::string(block).size());
    const Outcome blocks = Run("--ini " + iniPath + " " + m_folder.Write("three.kp", three), "timeout 120 ");
    const Outcome single = Run("--ini " + iniPath + " " + m_folder.Write("one.kp", one), "timeout 120 ");
    EXPECT_EQ(blocks.exitCode, 0) << blocks.err;
    EXPECT_EQ(blocks.err, "");
    EXPECT_EQ(single.exitCode, 0) << single.err;
    const auto position = [](const std::string& out) {
        const size_t at = out.rfind("X=");
        return at == std::string::npos ? out : out.substr(at);
    };
    EXPECT_EQ(position(blocks.out), position(single.out));

    const std::string program = m_folder.Write(
        "round.kp", "G90 G94\nT2 M6 D3.2\nS800 M3\nG0 X85 Z5\nG42\nG1 X74 Z2 F6000\nG1 Z-2.4310379\nG1 Z-2.4321379\nG1 "
                    "Z-9.7283785\nG2 X74 Z-15.7283785 I29.925 K-3\nG1 Z-16.1283718\nG1 Z-16.1383718\nG1 "
                    "Z-16.1435967\nG1 Z-18.1589036\nG1 Z-18.4514231\nG1 Z-18.5416945\nG1 X75\nG3 X75.4 Z-18.7416945 I0 "
                    "K-0.2\nG1 Z-20.1007\nG1 X85\nG40\nG0 X100\nG0 Z5\nM30\n");
    const Outcome round = Run("--ini " + iniPath + " " + program, "timeout 120 ");
    // The step of line 17, lower than the nose under the round, is left out: a disc of the nose's
    // radius rolls over it, so the contour runs.
    EXPECT_EQ(round.exitCode, 0) << round.err;
    EXPECT_EQ(round.err, "");
}

// Every line the runner writes to stderr says where it is from: each line of an error its place in
// the program, or the runner's name where it names none (a limit in the INI file that is no
// number); the worker's own line its name. The warning that such a limit goes unused, with the
// limits off, is the runner's on stderr, not a message of the run on stdout.
TEST_F(ZelvoRun, EveryLineOnStandardErrorSaysWhereItIsFrom)
{
    const struct {
        const char* name;
        const char* machineKeys;  // in [CNC]
        const char* sections;     // after the INI file's own
        const char* program;
        int exitCode;
        std::string lines;  // that stderr holds; @ stands for the program
    } cases[] = {
        {"arc by a radius too small", "", "", "G24\nG0 X0 Z0\nG2 X20 Z-10 R5\nM30\n", 1,
         "@(3): Špatně zadaný střed kruhové interpolace XZ\n@(3): Počátek X = 0 Z = 0 | Konec X = 20 Z = -10\n"
         "@(3): Delta (22.3607) > 2*R (10)\n"},
        {"thread start window never seen, started past the start of a turn", "SPINDLE_INC_PER_REV=2147483647\n", "",
         "G90\nM3 S1200\nG0 X30 Z2\nG33 Z-3 K1.5\nG0 X60\nM30\n", 0, ""},
        {"target beyond the machine's count", "", "", "G0 X10 Z5\nP1 = -1e30\nG0 Z P1\nG0 X20\nM30\n", 1,
         "@(3): Zelvo PC Driver refused G0: the target Z P1 lies beyond the machine's count of 2147483647 increments "
         "of 0.005 mm (P1 = -1e+30)\n"},
        {"limit that is no number", "", "[LatheLimits]\nEnable=1\nMAXX=abc\n", "G0 X10 Z5\nM30\n", 1,
         "zelvo-run: Hodnota MAXX v sekci [LatheLimits] souboru INI není číslo.\n"},
        {"limit that is no number, limits off", "", "[LatheLimits]\nEnable=0\nMAXX=abc\n", "G0 X10 Z5\nM30\n", 0,
         "zelvo-run: Hodnota MAXX v sekci [LatheLimits] souboru INI není číslo. Kontrola mezí pracovní oblasti je "
         "vypnutá, hodnota se nepoužije.\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string iniPath = m_folder.Write("Said.INI", ReadAll(FastMachineIni(c.machineKeys)) + c.sections);
        const std::string program = m_folder.Write("said.kp", c.program);
        const Outcome outcome = Run("--ini " + iniPath + " " + program, "timeout 120 ");
        EXPECT_EQ(outcome.exitCode, c.exitCode) << outcome.err;
        std::string lines = c.lines;
        for (size_t at = lines.find('@'); at != std::string::npos; at = lines.find('@', at + program.size()))
            lines.replace(at, 1, program);
        EXPECT_NE(outcome.err.find(lines), std::string::npos) << outcome.err;
        EXPECT_EQ(testsupport::LinesFromNowhere(outcome.err, {"zelvo-run: ", "Zelvo worker: "}), "") << outcome.err;
        EXPECT_EQ(outcome.out.find("Hodnota"), std::string::npos) << outcome.out;
    }
}

}  // namespace
