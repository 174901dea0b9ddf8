// The headless simulator runner from outside: a part program through the tool chain into the
// simulated lathe, its final stock against the golden text, errors with file and line, exit codes.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>

namespace {

namespace fs = std::filesystem;

std::string ReadAll(const fs::path& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

struct Outcome {
    int exitCode;
    std::string out;
    std::string err;
};

class ZelvoSim : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_folder = fs::temp_directory_path() / ("zelvo_sim_test_" + std::to_string(::getpid()));
        fs::create_directories(m_folder);
        const std::string panel = std::string(ZELVO_TC_FAKE_DIR) + "/tc_panel_a.so";
        if (!fs::exists(panel))
            GTEST_SKIP() << "the tool chain's test panel is not built: " << panel;
        // The real compiler, executor and calculator; the test panel only completes the chain.
        std::ofstream(m_folder / "sim.ini") << "[CNC]\n[Modules]\nDefExt=0\nExt0=.KP\n"
                                            << "Compiler0=Zelvo_ZozOvor.so," << CLSID_COMPILER << "\n"
                                            << "Executor0=Zelvo_DinExec.so," << CLSID_EXECUTOR << "\n"
                                            << "Calculator0=Zelvo_SMath.so," << CLSID_CALC << "\n"
                                            << "CNC0=" << panel << "," << CLSID_PANEL << "\n";
    }
    void TearDown() override
    {
        std::error_code error;
        fs::remove_all(m_folder, error);
    }
    Outcome Run(const std::string& arguments)
    {
        const fs::path out = m_folder / "out.txt", err = m_folder / "err.txt";
        const std::string command =
            std::string(ZELVO_BIN_DIR) + "/zelvo-sim " + arguments + " >" + out.string() + " 2>" + err.string();
        const int status = std::system(command.c_str());
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadAll(out), ReadAll(err)};
    }
    std::string Ini() const { return "--ini " + (m_folder / "sim.ini").string() + " "; }

    fs::path m_folder;
};

TEST_F(ZelvoSim, ShaftProgramLeavesTheGoldenStock)
{
    const std::string data = std::string(ZELVO_TEST_DATA_DIR) + "/sim/";
    const Outcome outcome = Run(Ini() + data + "shaft.kp");
    ASSERT_EQ(outcome.exitCode, 0) << outcome.err;
    EXPECT_EQ(outcome.out, ReadAll(data + "shaft.golden"));
    EXPECT_NE(outcome.out.find("\narea="), std::string::npos);
}

// The PNG's width and height from its header.
std::pair<int, int> PngSize(const fs::path& path)
{
    const std::string bytes = ReadAll(path);
    if (bytes.size() < 24 || bytes.compare(1, 3, "PNG") != 0)
        return {0, 0};
    auto word = [&](size_t at) {
        int v = 0;
        for (size_t i = 0; i < 4; ++i)
            v = v * 256 + static_cast<unsigned char>(bytes[at + i]);
        return v;
    };
    return {word(16), word(20)};
}

TEST_F(ZelvoSim, PngRendersTheWindowAfterTheRun)
{
    const std::string data = std::string(ZELVO_TEST_DATA_DIR) + "/sim/";
    const fs::path png = m_folder / "shaft.png";
    const Outcome outcome = Run(Ini() + "--png " + png.string() + " --size 320x200 " + data + "shaft.kp");
    ASSERT_EQ(outcome.exitCode, 0) << outcome.err;
    EXPECT_EQ(PngSize(png), std::make_pair(320, 200));
    EXPECT_EQ(Run(Ini() + "--png " + png.string() + " --size 0x5 " + data + "shaft.kp").exitCode, 2);
    EXPECT_EQ(Run(Ini() + "--size 10x10 " + data + "shaft.kp").exitCode, 2);
}

TEST_F(ZelvoSim, PngThatCannotBeWrittenIsAnError)
{
    const std::string data = std::string(ZELVO_TEST_DATA_DIR) + "/sim/";
    std::ofstream(m_folder / "plain.txt") << "a file, not a folder";
    for (const fs::path& png : {fs::path("/dev/full"), m_folder / "plain.txt" / "shaft.png"}) {
        const Outcome outcome = Run(Ini() + "--png " + png.string() + " " + data + "shaft.kp");
        EXPECT_EQ(outcome.exitCode, 2) << png;
        EXPECT_NE(outcome.err.find("zelvo-sim: cannot write " + png.string() + ": "), std::string::npos) << outcome.err;
        EXPECT_EQ(outcome.out, "") << png;
    }
}

TEST_F(ZelvoSim, SettingsThatAreNoNumbersLeaveTheDefaultsToCut)
{
    const fs::path program = m_folder / "turn.kp";
    std::ofstream(program) << "G90 G95 S1000 M3\nG0 X46 Z110\nG1 Z50 F0.2\nG0 X60\nM30\n";
    // The workpiece file named is a folder: it cannot be read, and the stock is built anew.
    std::ofstream(m_folder / "turn.SET") << ";Kavor Config Data File V3.0\n[Solid]\nD=nan\nL=-100\n[Positions]\n"
                                            "ZeroX=nan\nZeroZ=inf\nX=60\nZ=150\n[Horse]\nVisible=0\n"
                                            "[SimParams]\nInitSolid=1\nSolidName="
                                         << m_folder.string() << "\n";
    const Outcome outcome = Run(Ini() + program.string());
    ASSERT_EQ(outcome.exitCode, 0) << outcome.err;
    EXPECT_EQ(outcome.err.find("basic_filebuf"), std::string::npos) << outcome.err;
    // The default bar of 50 x 100 turned to diameter 46 over its last 50 mm.
    EXPECT_EQ(outcome.out.substr(outcome.out.find("area=")), "area=2400.000\n") << outcome.out;
}

TEST_F(ZelvoSim, SimulationErrorGoesToStandardErrorWithFileAndLine)
{
    const fs::path program = m_folder / "thread.kp";
    std::ofstream(program) << "G90 S1000 M3\nG0 X120 Z300\nG33 Z290 K1.5\nM30\n";
    // The tool starts clear of the workpiece; the default tool has four edges, no thread cutter.
    std::ofstream(m_folder / "thread.SET") << "[Positions]\nX=60\nZ=250\n[Horse]\nVisible=0\n";
    const Outcome outcome = Run(Ini() + program.string());
    EXPECT_EQ(outcome.exitCode, 1);
    EXPECT_NE(outcome.err.find(program.string() + "(3): Simulace závitování"), std::string::npos) << outcome.err;
    EXPECT_EQ(outcome.out, "");
}

TEST_F(ZelvoSim, UsageErrorsExitWithTwo)
{
    EXPECT_EQ(Run("").exitCode, 2);
    EXPECT_EQ(Run("--bogus x.kp").exitCode, 2);
    EXPECT_EQ(Run(Ini() + (m_folder / "missing.kp").string()).exitCode, 2);
}

}  // namespace
