// The headless simulator runner from outside: a part program through the tool chain into the
// simulated lathe, its final stock against the golden text, errors with file and line, exit codes.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/built_files.h"
#include "tests/support/sealed_folder.h"
#include "tests/support/stderr_lines.h"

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
        ASSERT_TRUE(testsupport::BuiltFilesPresent());
        m_folder = fs::temp_directory_path() / ("zelvo_sim_test_" + std::to_string(::getpid()));
        fs::create_directories(m_folder);
        const std::string panel = std::string(ZELVO_TC_FAKE_DIR) + "/tc_panel_a.so";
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
    // shell: commands run before the tool in its shell (limits, signal dispositions); stdoutTo: where
    // standard output goes instead of the outcome's text.
    Outcome Run(const std::string& arguments, const std::string& shell = std::string(),
                const std::string& stdoutTo = std::string())
    {
        const fs::path out = m_folder / "out.txt", err = m_folder / "err.txt";
        const std::string command = shell + std::string(ZELVO_BIN_DIR) + "/zelvo-sim " + arguments + " >" +
                                    (stdoutTo.empty() ? out.string() : stdoutTo) + " 2>" + err.string();
        const int status = std::system(command.c_str());
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadAll(out), ReadAll(err)};
    }
    std::string Ini() const { return "--ini " + (m_folder / "sim.ini").string() + " "; }
    // Writes a file into the test's folder and answers its path.
    std::string Write(const std::string& name, const std::string& text)
    {
        std::ofstream(m_folder / name) << text;
        return (m_folder / name).string();
    }

    fs::path m_folder;
};

// The shaft is parted off with the built-in tool, whose holder is twice as wide as its cutter:
// deep in the groove the holder meets the part before it falls off, and the run ends there.
TEST_F(ZelvoSim, ShaftPartOffRunsTheHolderIntoThePart)
{
    const std::string shaft = std::string(ZELVO_TEST_DATA_DIR) + "/sim/shaft.kp";
    const Outcome outcome = Run(Ini() + shaft);
    EXPECT_EQ(outcome.exitCode, 1);
    EXPECT_NE(outcome.err.find(shaft + "(27): Náraz nožem do obrobku"), std::string::npos) << outcome.err;
    EXPECT_EQ(outcome.out, "");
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
    const Outcome outcome = Run(Ini() + "--png " + png.string() + " --size 320x200 " + data + "arcs.kp");
    ASSERT_EQ(outcome.exitCode, 0) << outcome.err;
    EXPECT_EQ(PngSize(png), std::make_pair(320, 200));
    EXPECT_EQ(Run(Ini() + "--png " + png.string() + " --size 0x5 " + data + "arcs.kp").exitCode, 2);
    EXPECT_EQ(Run(Ini() + "--size 10x10 " + data + "arcs.kp").exitCode, 2);
}

TEST_F(ZelvoSim, PngThatCannotBeWrittenIsAnError)
{
    const std::string data = std::string(ZELVO_TEST_DATA_DIR) + "/sim/";
    std::ofstream(m_folder / "plain.txt") << "a file, not a folder";
    for (const fs::path& png : {fs::path("/dev/full"), m_folder / "plain.txt" / "shaft.png"}) {
        const Outcome outcome = Run(Ini() + "--png " + png.string() + " " + data + "arcs.kp");
        EXPECT_EQ(outcome.exitCode, 2) << png;
        EXPECT_NE(outcome.err.find("zelvo-sim: cannot write " + png.string() + ": "), std::string::npos) << outcome.err;
        EXPECT_EQ(outcome.out, "") << png;
    }
    // A disk that fills while the image is written (a file size limit of 1 KiB stands for it):
    // the error is told and no truncated image is left under the name.
    const fs::path png = m_folder / "full.png";
    const Outcome outcome = Run(Ini() + "--png " + png.string() + " " + data + "arcs.kp", "ulimit -f 2; ");
    EXPECT_EQ(outcome.exitCode, 2) << outcome.err;
    EXPECT_NE(outcome.err.find("zelvo-sim: cannot write " + png.string() + ": "), std::string::npos) << outcome.err;
    EXPECT_FALSE(fs::exists(png));
}

TEST_F(ZelvoSim, AnImageThatCannotBeWrittenLeavesTheFileThatWasThere)
{
    const std::string data = std::string(ZELVO_TEST_DATA_DIR) + "/sim/";
    const struct {
        const char* name;
        fs::perms perms;
        const char* shell;
        const char* reason;
    } cases[] = {
        {"readonly.png", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read, "",
         "Permission denied"},
        {"full.png", fs::perms::owner_read | fs::perms::owner_write, "ulimit -f 2; ", ""},
    };
    for (const auto& c : cases) {
        const fs::path png = m_folder / c.name;
        Write(c.name, "an earlier image");
        fs::permissions(png, c.perms, fs::perm_options::replace);
        const Outcome outcome = Run(Ini() + "--png " + png.string() + " " + data + "arcs.kp", c.shell);
        EXPECT_EQ(outcome.exitCode, 2) << c.name << outcome.err;
        EXPECT_NE(outcome.err.find("zelvo-sim: cannot write " + png.string() + ": " + c.reason), std::string::npos)
            << outcome.err;
        EXPECT_EQ(ReadAll(png), "an earlier image") << c.name;
        EXPECT_EQ(fs::status(png).permissions(), c.perms) << c.name;
        for (const auto& entry : fs::directory_iterator(m_folder))
            EXPECT_EQ(entry.path().filename().string().rfind(std::string(c.name) + ".", 0), std::string::npos)
                << "left behind: " << entry.path();
    }
}

// A FIFO under the image's, the settings file's or the INI file's name is refused without being
// waited on, naming it (a run that waited would end by the time-out, exit 124).
TEST_F(ZelvoSim, FifosAreRefusedNamingThem)
{
    const std::string data = std::string(ZELVO_TEST_DATA_DIR) + "/sim/";
    const fs::path png = m_folder / "pipe.png", settings = m_folder / "piped.SET", ini = m_folder / "pipe.ini";
    for (const fs::path& fifo : {png, settings, ini})
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0) << fifo;
    const std::string timeLimit = "timeout 120 ";
    Outcome outcome = Run(Ini() + "--png " + png.string() + " " + data + "arcs.kp", timeLimit);
    EXPECT_EQ(outcome.exitCode, 2) << outcome.err;
    EXPECT_NE(outcome.err.find("zelvo-sim: cannot write " + png.string() + ": není to obyčejný soubor\n"), std::string::npos)
        << outcome.err;

    outcome = Run(Ini() + Write("piped.kp", "G90 S1000 M3\nM30\n"), timeLimit);
    EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
    EXPECT_NE(outcome.err.find("zelvo-sim prompt: Chyba při čtení konfiguračního souboru\nzelvo-sim prompt: " +
                               settings.string() + ": není to obyčejný soubor"),
              std::string::npos)
        << outcome.err;

    outcome = Run("--ini " + ini.string() + " " + data + "arcs.kp", timeLimit);
    EXPECT_EQ(outcome.exitCode, 2) << outcome.err;
    EXPECT_EQ(outcome.err, "zelvo-sim: cannot read " + ini.string() + ": není to obyčejný soubor\n");
}

// An image that stands in a folder that takes no new file is written in place.
TEST_F(ZelvoSim, AnImageInAFolderThatTakesNoNewFileIsWrittenInPlace)
{
    const fs::path closed = m_folder / "closed";
    fs::create_directory(closed);
    Write("closed/shaft.png", "an earlier image");
    testsupport::SealedFolder sealed(closed);
    if (!sealed.sealed())
        GTEST_SKIP() << sealed.why();
    const Outcome outcome = Run(Ini() + "--png " + (closed / "shaft.png").string() + " --size 320x200 " +
                                ZELVO_TEST_DATA_DIR + "/sim/arcs.kp");
    EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
    EXPECT_EQ(PngSize(closed / "shaft.png"), std::make_pair(320, 200));
}

TEST_F(ZelvoSim, StandardOutputThatCannotBeWrittenIsAnError)
{
    const Outcome outcome = Run(Ini() + std::string(ZELVO_TEST_DATA_DIR) + "/sim/arcs.kp", "", "/dev/full");
    EXPECT_EQ(outcome.exitCode, 2) << outcome.err;
    EXPECT_NE(outcome.err.find("zelvo-sim: cannot write standard output"), std::string::npos) << outcome.err;
}

TEST_F(ZelvoSim, SettingsThatAreNoNumbersLeaveTheDefaultsToCut)
{
    const fs::path program = m_folder / "turn.kp";
    std::ofstream(program) << "G90 G95 S1000 M3\nG0 X46 Z10\nG1 Z-50 F0.2\nG0 X60\nM30\n";
    // The workpiece file named is a folder: it cannot be read, and the stock is built anew.
    std::ofstream(m_folder / "turn.SET") << ";Kavor Config Data File V3.0\n[Solid]\nD=nan\nL=-100\n[Positions]\n"
                                            "ZeroX=nan\nZeroZ=inf\nX=60\nZ=150\n[Horse]\nVisible=0\n"
                                            "[SimParams]\nInitSolid=1\nSolidName="
                                         << m_folder.string() << "\n";
    const Outcome outcome = Run(Ini() + program.string());
    ASSERT_EQ(outcome.exitCode, 0) << outcome.err;
    EXPECT_EQ(outcome.err.find("basic_filebuf"), std::string::npos) << outcome.err;
    // The default bar of 50 x 100, its zero point on its face, turned to diameter 46 over its last 50 mm.
    EXPECT_EQ(outcome.out.substr(outcome.out.find("area=")), "area=2400.000\n") << outcome.out;
}

// Without a settings file a program runs on the defaults, a bar of 50 x 100 with its zero point on
// its face and the tool in front of it, clear of bar and chuck, and the run says that the file is
// missing and which bar it cuts. The first example, which is written for such a zero point, runs to its end.
TEST_F(ZelvoSim, ProgramWithoutSettingsRunsOnTheDefaultBarAndSaysSo)
{
    fs::copy_file(ZELVO_TEST_DATA_DIR "/../../examples/01_turning.kp", m_folder / "turning.kp");
    std::ofstream(m_folder / "away.kp") << "G0 X300 Z300\nM30\n";
    struct Case {
        const char* program;
        const char* area;
    } cases[] = {
        {"turning", "area=2269.000\n"},  // roughed and finished to diameters 30 and 33 over 25 mm
        {"away", "area=2500.000\n"},
    };
    for (const Case& c : cases) {
        const fs::path program = m_folder / (std::string(c.program) + ".kp");
        const Outcome outcome = Run(Ini() + program.string());
        EXPECT_EQ(outcome.exitCode, 0) << c.program << "\n" << outcome.err;
        EXPECT_NE(outcome.err.find("Soubor nastavení " + (m_folder / c.program).string() +
                                   ".SET nebyl nalezen, simulace běží s výchozím nastavením, polotovar Ø50 × 100 mm.\n"),
                  std::string::npos)
            << outcome.err;
        EXPECT_EQ(outcome.err.find("Nástroj"), std::string::npos) << outcome.err;
        EXPECT_EQ(outcome.err.find("Náraz"), std::string::npos) << outcome.err;
        EXPECT_EQ(outcome.out.substr(outcome.out.find("area=")), c.area) << outcome.out;
    }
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

// Every line on stderr says where it comes from: the simulator's notices and every line of its
// questions carry its name, and the error that ends the run is its one "file(line): message" line.
TEST_F(ZelvoSim, EveryLineOnStandardErrorSaysWhereItIsFrom)
{
    // Without a settings file the defaults' tailstock centre stands in the way of the first move.
    const std::string program = Write("centre.kp", "G0 X1\nM30\n");
    const Outcome outcome = Run(Ini() + program);
    EXPECT_EQ(outcome.exitCode, 1) << outcome.err;
    EXPECT_NE(outcome.err.find("zelvo-sim prompt: " + program + "(1):\nzelvo-sim prompt: Náraz nožem do hrotu\n"),
              std::string::npos)
        << outcome.err;
    EXPECT_NE(outcome.err.find("zelvo-sim: Soubor nastavení "), std::string::npos) << outcome.err;
    const std::string error = program + "(1): Náraz nožem do hrotu";
    int errors = 0;
    std::istringstream lines(outcome.err);
    for (std::string line; std::getline(lines, line);) {
        errors += line == error;
        EXPECT_TRUE(line.starts_with("zelvo-sim: ") || line.starts_with("zelvo-sim prompt: ") || line == error)
            << line;
    }
    EXPECT_EQ(errors, 1) << outcome.err;
}

TEST_F(ZelvoSim, UsageErrorsExitWithTwo)
{
    const std::string shaft = std::string(ZELVO_TEST_DATA_DIR) + "/sim/shaft.kp";
    EXPECT_EQ(Run("").exitCode, 2);
    EXPECT_EQ(Run("--bogus x.kp").exitCode, 2);
    EXPECT_EQ(Run(Ini() + (m_folder / "missing.kp").string()).exitCode, 2);
    EXPECT_EQ(Run(Ini() + "--png '' " + shaft).exitCode, 2);
    // Below 0.1 a paced step rounds to no simulated time and the run would never end (the bound
    // turns such a run into a failure instead of a test that hangs).
    for (const char* factor : {"0", "-5", "x", "nan", "inf", "2x", "1e-300", "0.0999"}) {
        const Outcome outcome = Run(Ini() + "--paced " + factor + " " + shaft, "timeout 60 ");
        EXPECT_EQ(outcome.exitCode, 2) << factor;
        const std::string message = std::string("zelvo-sim: bad speed factor ") + factor + " (a number from 0.1 on)\n";
        EXPECT_EQ(outcome.err.rfind(message, 0), 0u) << outcome.err;
    }
}

// The stock report's elements as (Z, X) segments (arcs by their chords) and its area.
struct Outline {
    std::vector<std::array<double, 4>> segments;
    double area = -1.0;
};

Outline ParseOutline(const std::string& report)
{
    Outline outline;
    std::istringstream lines(report);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind("area=", 0) == 0) {
            outline.area = std::stod(line.substr(5));
            continue;
        }
        std::istringstream fields(line);
        int kind;
        std::array<double, 4> s{};
        if (fields >> kind >> s[0] >> s[1] >> s[2] >> s[3])
            outline.segments.push_back(s);
    }
    return outline;
}

double DistanceToSegment(double z, double x, const std::array<double, 4>& s)
{
    const double dz = s[2] - s[0], dx = s[3] - s[1];
    const double length2 = dz * dz + dx * dx;
    const double t = length2 > 0 ? std::clamp(((z - s[0]) * dz + (x - s[1]) * dx) / length2, 0.0, 1.0) : 0.0;
    return std::hypot(z - s[0] - t * dz, x - s[1] - t * dx);
}

// The farthest any element end of one outline lies from the other outline, both ways.
double OutlineDistance(const Outline& a, const Outline& b)
{
    double farthest = 0.0;
    for (const auto& [from, to] : {std::pair{&a, &b}, std::pair{&b, &a}}) {
        for (const auto& s : from->segments) {
            double nearest = 1e300;
            for (const auto& t : to->segments)
                nearest = std::min(nearest, DistanceToSegment(s[0], s[1], t));
            farthest = std::max(farthest, nearest);
        }
    }
    return a.segments.empty() != b.segments.empty() ? 1e300 : farthest;
}

// The half section (Z along the axis, X as a radius) between two planes across the axis: the
// integral of the radius over Z along the outline, whose cuts by the planes add nothing.
double AreaBetween(const Outline& outline, double zFrom, double zTo)
{
    double integral = 0.0;
    for (const auto& s : outline.segments) {
        const double dz = s[2] - s[0];
        if (dz == 0.0)
            continue;
        const double from = std::clamp(s[0], zFrom, zTo), to = std::clamp(s[2], zFrom, zTo);
        const auto radiusAt = [&](double z) { return s[1] + (z - s[0]) / dz * (s[3] - s[1]); };
        integral += (radiusAt(from) + radiusAt(to)) / 2.0 * (to - from);
    }
    return std::fabs(integral);
}

// The golden text was written by the simulator itself, so the stock is also worked out by hand from
// the program and the built-in cutter (its tip with a straight flank on the chuck side and a
// 45-degree edge on the other). The bar of radius 25 from Z 0 to 100 (program Z0 at 100) loses
// - the flank of the groove: the 45-degree edge, tangent to the circle 45 degrees below its centre
//   (88, 23), meets the bar at Z 90 + 2 sqrt(2), leaving off a triangle of (2 + sqrt(2))^2 / 2;
// - the circle of radius 2 around (88, 23), from Z 86 to 88 + sqrt(2): 2 (2 + sqrt(2)) down to
//   the plane of the step, a quarter disc below it left of the centre, and right of the centre
//   the strip above the arc, 1 + pi / 2;
// - the step turned to radius 23 from Z 86 to 70: 2 x 16;
// - the fillet of radius 2 around (70, 25) from Z 70 to 68: a quarter disc.
TEST_F(ZelvoSim, ArcsProgramLeavesTheGoldenStock)
{
    const std::string data = std::string(ZELVO_TEST_DATA_DIR) + "/sim/";
    const Outcome outcome = Run(Ini() + data + "arcs.kp");
    ASSERT_EQ(outcome.exitCode, 0) << outcome.err;
    EXPECT_EQ(outcome.out, ReadAll(data + "arcs.golden"));
    const Outline outline = ParseOutline(outcome.out);
    ASSERT_FALSE(outline.segments.empty()) << outcome.out;

    const double root2 = std::sqrt(2.0), pi = std::acos(-1.0);
    const double tangentZ = 88.0 + root2;
    const struct {
        const char* feature;
        double zFrom, zTo;
        double removed;
    } bands[] = {
        {"bar left whole", 0.0, 68.0, 0.0},
        {"fillet", 68.0, 70.0, pi},
        {"step", 70.0, 86.0, 32.0},
        {"circle", 86.0, tangentZ, 2.0 * (2.0 + root2) + pi + 1.0 + pi / 2.0},
        {"groove flank", tangentZ, 100.0, (2.0 + root2) * (2.0 + root2) / 2.0},
    };
    double removed = 0.0;
    for (const auto& band : bands) {
        // The arcs come as chords: a few thousandths of a square millimetre off the arcs.
        EXPECT_NEAR(25.0 * (band.zTo - band.zFrom) - AreaBetween(outline, band.zFrom, band.zTo), band.removed, 0.005)
            << band.feature << ": " << outcome.out;
        removed += band.removed;
    }
    EXPECT_NEAR(outline.area, 2500.0 - removed, 0.01) << outcome.out;
}

// The settings every program below starts from: the shaft's stock and tool place.
constexpr const char* kShaftSettings = "[Solid]\nD=50\nL=100\n[Positions]\nZeroX=0\nZeroZ=100\nX=40\nZ=20\n"
                                       "[Horse]\nVisible=0\n[SimParams]\nCheckColision=1\nInitSolid=1\n";

// One program, one result: the run on the simulation thread, paced as the simulator view paces it,
// ends with the stock, area and messages of the fast run.
TEST_F(ZelvoSim, PacedRunEndsAsTheFastRun)
{
    const std::string data = std::string(ZELVO_TEST_DATA_DIR) + "/sim/";
    const struct {
        std::string program;
        int exitCode;
    } cases[] = {
        {data + "shaft.kp", 1},
        {data + "arcs.kp", 0},
    };
    for (const auto& [program, exitCode] : cases) {
        const Outcome fast = Run(Ini() + program);
        const Outcome paced = Run(Ini() + "--paced 100 " + program);
        EXPECT_EQ(fast.exitCode, exitCode) << program << "\n" << fast.err;
        EXPECT_EQ(paced.exitCode, fast.exitCode) << program << "\n" << paced.err;
        // Paced, arcs are cut in steps of the time that passed: their chords end elsewhere, and
        // only there may the outlines differ.
        const Outline fastOutline = ParseOutline(fast.out), pacedOutline = ParseOutline(paced.out);
        EXPECT_LT(OutlineDistance(pacedOutline, fastOutline), 0.01) << program << "\n" << paced.out << fast.out;
        EXPECT_NEAR(pacedOutline.area, fastOutline.area, 0.01) << program;
        EXPECT_EQ(paced.err, fast.err) << program;
    }
}

// A face cut to the axis on the examples' bar (40 mm, tool 1: its holder stands 8 to 12 mm above
// the tip just beyond the cutter's 8 mm width). At Z-30 the bar's end beyond the cutter is still
// there while the tip comes down: the holder meets it once the tip is below a radius of 12, long
// before the cut reaches the axis and parts the end off. A move made in one step must see that as
// its paced steps do. At Z-1 the cutter's width takes the whole end: nothing is left for the holder.
// On a 20 mm bar the holder meets the end only once the tip is below a radius of about 2: an arc
// from a radius of 3.2 to the axis makes that in its last step (one step of the fast run, and of a
// run paced a hundred times faster than real time), which must not part the end off before the
// holder is judged; paced at real time its steps are short enough to meet the end on their own.
TEST_F(ZelvoSim, FacingToTheAxisJudgesTheHolderAlikeFastAndPaced)
{
    const std::string examples = std::string(ZELVO_TEST_DATA_DIR) + "/../../examples/";
    const std::string bar = ReadAll(examples + "01_turning.SET");
    ASSERT_NE(bar.find("\nD=40\n"), std::string::npos);
    std::string thinBar = bar;
    thinBar.replace(thinBar.find("\nD=40\n"), 6, "\nD=20\n");
    const struct {
        const char* name;
        const std::string& settings;
        const char* moves;
        int exitCode;
        const char* verdict;  // on standard error, after the program's file
        double area;          // printed when the run ends (0: none); arcs' chords end apart when paced
        bool realTime;        // paced at real time too (short moves at a high feed)
    } cases[] = {
        {"beyond", bar, "G0 X40 Z1\nG1 Z-30 F100\nG1 X0\n", 1, "(6): Náraz nožem do obrobku", 0.0, false},
        {"atend", bar, "G0 X42 Z-1\nG1 X0 F100\n", 0, nullptr, 1580.035, false},
        {"cwarc", thinBar, "G0 X22 Z-30\nG1 X6.4 F2000\nG2 X0 Z-30 R5\n", 1, "(6): Náraz nožem do obrobku", 0.0, true},
        {"ccwarc", thinBar, "G0 X22 Z-30\nG1 X6.4 F2000\nG3 X0 Z-30 R5\n", 1, "(6): Náraz nožem do obrobku", 0.0, false},
        {"cwarcatend", thinBar, "G0 X22 Z-1\nG1 X6.4 F2000\nG2 X0 Z-1 R5\n", 0, nullptr, 790.566, false},
        {"ccwarcatend", thinBar, "G0 X22 Z-1\nG1 X6.4 F2000\nG3 X0 Z-1 R5\n", 0, nullptr, 789.448, true},
    };
    for (const auto& c : cases) {
        Write(std::string(c.name) + ".SET", c.settings);
        const std::string program = Write(std::string(c.name) + ".kp",
                                          std::string("G90 G94 S800 M3\nT1 M6\nG0 X45 Z5\n") + c.moves +
                                              "G0 Z5\nG0 X45\nM30\n");
        for (const char* pacing : {"", "--paced 100 ", "--paced 1 "}) {
            if (!c.realTime && std::string(pacing) == "--paced 1 ")
                continue;
            const Outcome outcome = Run(Ini() + pacing + program);
            EXPECT_EQ(outcome.exitCode, c.exitCode) << c.name << " " << pacing << outcome.err;
            if (c.verdict) {
                EXPECT_NE(outcome.err.find(program + c.verdict), std::string::npos) << pacing << outcome.err;
            }
            if (c.area > 0.0) {
                EXPECT_NEAR(ParseOutline(outcome.out).area, c.area, 0.002) << c.name << " " << pacing << outcome.out;
            }
        }
    }
}

// A compensated contour of one facing move (G41, the face, G40) with the finishing tool, whose
// holder is drawn flush with the tool's point along Z: the nose runs on the air side of the face,
// its point on the face, so the holder slides along the face it cut, as off a contour. Had the
// move ended with the nose's centre on the programmed end, its point would have gone from the face
// to r deeper on the way, and the holder would have scraped the taper the nose cut. Areas by hand
// on the bar of radius 20 from Z0 to -80 (1600 mm2): a face 1 mm in from the end takes 20 (15 of the
// tube with a bore of 10). The holder still meets material that is there: a face 10 mm in with the
// end of the bar over it, or the nose put on the part's side (G42), where its path tapers.
TEST_F(ZelvoSim, OneMoveCompensatedFacingCutsTheFaceAsWritten)
{
    const std::string examples = std::string(ZELVO_TEST_DATA_DIR) + "/../../examples/";
    const std::string bar = ReadAll(examples + "01_turning.SET");
    ASSERT_NE(bar.find("\nD1=0\n"), std::string::npos);
    ASSERT_NE(bar.find("\nTool2=Dokoncovaci,0,0,0,0,0.2,"), std::string::npos);
    std::string tube = bar;
    tube.replace(tube.find("\nD1=0\n"), 6, "\nD1=10\n");
    const struct {
        const char* name;
        const std::string& settings;
        const char* tool;   // the change block (and what follows it)
        const char* moves;  // the face's block is line 7 (8 after G24)
        const char* verdict;
        double area;
    } cases[] = {
        {"at the end", bar, "T2 M6 D0.1\n", "G0 Z0\nG41\nG1 X-1 F200\nG40\n", nullptr, 1600.0},
        {"short of the axis", bar, "T2 M6 D0.1\n", "G0 Z0\nG41\nG1 X1 F200\nG40\n", nullptr, 1600.0},
        {"past the axis", bar, "T2 M6 D0.1\n", "G0 Z-1\nG41\nG1 X-1 F200\nG40\n", nullptr, 1580.0},
        {"the table's nose", bar, "T2 M6\n", "G0 Z-1\nG41\nG1 X-1 F200\nG40\n", nullptr, 1580.0},
        {"radius programming", bar, "T2 M6 D0.1\nG24\n", "G0 Z-1\nG41\nG1 X-0.5 F200\nG40\n", nullptr, 1580.0},
        {"tube", tube, "T2 M6 D0.1\n", "G0 Z-1\nG41\nG1 X8 F200\nG40\n", nullptr, 1185.0},
        {"holder in the bar", bar, "T2 M6 D0.1\n", "G0 Z-10\nG41\nG1 X-1 F200\nG40\n", "(7): Náraz nožem do obrobku",
         0.0},
        {"nose on the part's side", bar, "T2 M6 D0.1\n", "G0 Z-1\nG42\nG1 X-1 F200\nG40\n",
         "(7): Náraz nožem do obrobku", 0.0},
    };
    for (const auto& c : cases) {
        Write("face.SET", c.settings);
        const std::string program = Write("face.kp", std::string("G90 G94\n") + c.tool + "S800 M3\nG0 X45 Z2\n" +
                                                         c.moves + "G0 Z5\nG0 X60\nM30\n");
        for (const char* pacing : {"", "--paced 100 "}) {
            const Outcome outcome = Run(Ini() + pacing + program);
            if (c.verdict) {
                EXPECT_EQ(outcome.exitCode, 1) << c.name << " " << pacing << outcome.err;
                EXPECT_NE(outcome.err.find(program + c.verdict), std::string::npos) << c.name << pacing << outcome.err;
                continue;
            }
            EXPECT_EQ(outcome.exitCode, 0) << c.name << " " << pacing << outcome.err;
            EXPECT_NEAR(ParseOutline(outcome.out).area, c.area, 0.002) << c.name << " " << pacing << outcome.out;
        }
    }
}

// Feed per revolution at a spindle speed of hundredths of a turn a minute: the arcs sample still
// ends in fast mode as at its own speed, its arcs cut in a bounded number of steps (an arc of
// thousands of micrometre steps made the run last many minutes).
TEST_F(ZelvoSim, ArcsAtACrawlingSpindleEndAsAtTheirOwnSpeed)
{
    const std::string data = std::string(ZELVO_TEST_DATA_DIR) + "/sim/";
    std::string text = ReadAll(data + "arcs.kp");
    const std::string speed = "S800";
    ASSERT_NE(text.find(speed), std::string::npos);
    const Outline reference = ParseOutline(ReadAll(data + "arcs.golden"));
    for (const char* crawl : {"S0.05", "S0.0000001"}) {
        std::string slow = text;
        slow.replace(slow.find(speed), speed.size(), crawl);
        Write("crawl.SET", ReadAll(data + "arcs.SET"));
        const Outcome outcome = Run(Ini() + Write("crawl.kp", slow));
        ASSERT_EQ(outcome.exitCode, 0) << crawl << "\n" << outcome.err;
        const Outline outline = ParseOutline(outcome.out);
        EXPECT_LT(OutlineDistance(outline, reference), 0.01) << crawl << "\n" << outcome.out;
        EXPECT_NEAR(outline.area, reference.area, 0.01) << crawl;
    }
}

// A feed move needs a feed: none ever programmed (the executor hands F 0), F0 or a negative F is
// refused at its block, as the machine refuses it.
TEST_F(ZelvoSim, FeedMoveWithoutAFeedIsRefusedAtItsBlock)
{
    Write("feed.SET", kShaftSettings);
    const struct {
        const char* move;
    } cases[] = {{"G1 X20 Z-10"}, {"G1 X20 Z-10 F0"}, {"G1 X20 Z-10 F-2"}, {"G2 X60 Z-8 I0 K-5"}, {"G3 X60 Z-8 I0 K-5 F0"}};
    for (const auto& c : cases) {
        const std::string program = Write("feed.kp", std::string("G90 S1000 M3\nG0 X60 Z2\n") + c.move + "\nM30\n");
        const Outcome outcome = Run(Ini() + program);
        EXPECT_EQ(outcome.exitCode, 1) << c.move;
        EXPECT_NE(outcome.err.find(program + "(3): Nebyla definována rychlost posuvu F"), std::string::npos)
            << c.move << "\n" << outcome.err;
        EXPECT_EQ(outcome.out, "") << c.move;
    }
}

// G92 and G98 move the program's coordinates as on the machine: each program below cuts the
// same groove as the plain one.
TEST_F(ZelvoSim, ZeroShiftAndReferenceRunMoveTheCoordinates)
{
    std::ofstream(m_folder / "sim.ini", std::ios::app) << "[LatheReference]\nRefX=100\nRefZ=200\n";
    Write("plain.SET", kShaftSettings);
    Write("g92.SET", kShaftSettings);
    Write("g98.SET", kShaftSettings);
    const std::string plain =
        Write("plain.kp", "G90 S1000 M3\nG0 X60 Z-10\nG1 X44 F100\nG1 Z-20\nG0 X60\nM30\n");
    // X and Z become 0 where the plain program's X60 Z-10 is.
    const std::string g92 =
        Write("g92.kp", "G90 S1000 M3\nG0 X60 Z-10\nG92 X0 Z0\nG1 X-16 F100\nG1 Z-10\nG0 X0\nM30\n");
    // The reference run puts the tool at the reference point (X 100, Z 200 on the lathe) as X0 Z0:
    // the plain program's X60 (radius 30) Z-10 (90 on the lathe) is X-140 Z-110 there.
    const std::string g98 =
        Write("g98.kp", "G98 X0 Z0\nG90 S1000 M3\nG0 X-140 Z-110\nG1 X-156 F100\nG1 Z-120\nG0 X-140\nM30\n");
    const Outcome expected = Run(Ini() + plain);
    ASSERT_EQ(expected.exitCode, 0) << expected.err;
    for (const std::string& program : {g92, g98}) {
        const Outcome outcome = Run(Ini() + program);
        EXPECT_EQ(outcome.exitCode, 0) << program << "\n" << outcome.err;
        EXPECT_EQ(outcome.out, expected.out) << program;
    }
}

// The INI file's soft limits hold in the simulator as on the machine, measured from the lathe's
// own coordinates, also after G92 has moved the program's.
TEST_F(ZelvoSim, MoveOutsideTheLatheLimitsEndsTheRun)
{
    std::ofstream(m_folder / "sim.ini", std::ios::app)
        << "[LatheLimits]\nEnable=1\nMAXX=100\nMINX=-100\nMAXZ=300\nMINZ=-50\n";
    Write("limits.SET", kShaftSettings);
    const struct {
        const char* moves;
        int exitCode;
        int line;
    } cases[] = {
        {"G0 X60 Z2\nG0 X99\n", 0, 0},
        {"G0 X60 Z2\nG0 X5000\n", 1, 3},
        {"G0 X60 Z2\nG0 Z250\n", 1, 3},  // Z 350 on the lathe
        {"G0 X60 Z2\nG92 X0 Z0\nG0 X141\n", 1, 4},  // X 100.5 on the lathe (X is a diameter)
        {"G0 X60 Z2\nG92 X0 Z0\nG0 X139 Z-100\n", 0, 0},
    };
    for (const auto& c : cases) {
        const std::string program = Write("limits.kp", std::string("G90 S1000 M3\n") + c.moves + "G0 X60\nM30\n");
        const Outcome outcome = Run(Ini() + program);
        EXPECT_EQ(outcome.exitCode, c.exitCode) << c.moves << outcome.err;
        if (c.exitCode != 0) {
            EXPECT_NE(outcome.err.find(program + "(" + std::to_string(c.line) + "): Pohyb nástroje mimo pracovní"),
                      std::string::npos)
                << c.moves << outcome.err;
        }
    }
}

// On the examples' bar (80 mm for the second), G42 with the finishing nose: a diameter written in
// three blocks, the last 0.1 long before a shoulder, cuts the part of the same diameter in one block
// (its tool path no longer runs on into the shoulder and back); a step of 0.5 under a round of 0.2
// with a nose of 1.6 is left out, and the contour runs, fast and paced to the same stock.
TEST_F(ZelvoSim, CompensatedContoursCutAsWrittenWhereTheNoseCanFollow)
{
    const std::string examples = std::string(ZELVO_TEST_DATA_DIR) + "/../../examples/";
    const std::string bar = ReadAll(examples + "01_turning.SET");
    ASSERT_NE(bar.find("\nD=40\n"), std::string::npos);
    const std::string three = "G90 G95\nT1 M6 D1.6\nS800 M3\nG0 X45 Z5\nG0 X32 Z2\nG42\nG1 X30 Z0 F0.2\nG1 Z-8\nG1 "
                              "Z-11.9\nG1 Z-12\nG1 X36\nG1 Z-20\nG1 X45\nG40\nG0 X50 Z5\nM30\n";
    std::string one = three;
    for (const char* block : {"G1 Z-8\n", "G1 Z-11.9\n"})
        one.erase(one.find(block), std::string(block).size());
    Write("three.SET", bar);
    Write("one.SET", bar);
    const Outcome blocks = Run(Ini() + Write("three.kp", three));
    const Outcome single = Run(Ini() + Write("one.kp", one));
    ASSERT_EQ(blocks.exitCode, 0) << blocks.err;
    ASSERT_EQ(single.exitCode, 0) << single.err;
    EXPECT_EQ(blocks.out, single.out);
    EXPECT_NE(single.out.find("area=1524.276\n"), std::string::npos) << single.out;

    std::string bigBar = bar;
    bigBar.replace(bigBar.find("\nD=40\n"), 6, "\nD=80\n");
    Write("round.SET", bigBar);
    const std::string program =
        Write("round.kp", "G90 G94\nT2 M6 D3.2\nS800 M3\nG0 X85 Z5\nG42\nG1 X74 Z2 F600\nG1 Z-2.4310379\nG1 "
                          "Z-2.4321379\nG1 Z-9.7283785\nG2 X74 Z-15.7283785 I29.925 K-3\nG1 Z-16.1283718\nG1 "
                          "Z-16.1383718\nG1 Z-16.1435967\nG1 Z-18.1589036\nG1 Z-18.4514231\nG1 Z-18.5416945\nG1 "
                          "X75\nG3 X75.4 Z-18.7416945 I0 K-0.2\nG1 Z-20.1007\nG1 X85\nG40\nG0 X100\nG0 Z5\nM30\n");
    // The step of line 17, lower than the nose under the round, is left out (a disc of the nose's
    // radius rolls over it): the contour runs, fast and paced alike.
    std::string areas[2];
    int pass = 0;
    for (const char* pacing : {"", "--paced 1 "}) {
        const Outcome outcome = Run(Ini() + pacing + program);
        EXPECT_EQ(outcome.exitCode, 0) << pacing << outcome.err;
        EXPECT_EQ(outcome.err.find("Korekce"), std::string::npos) << pacing << outcome.err;
        EXPECT_EQ(outcome.err.find("Interní chyba"), std::string::npos) << pacing << outcome.err;
        const size_t at = outcome.out.rfind("area=");
        areas[pass++] = at == std::string::npos ? outcome.out : outcome.out.substr(at + 5);
    }
    // A paced run cuts the arcs in chords of its steps: its stock may differ from the fast run's by
    // the chords' slivers, a few hundredths of a square millimetre here (0.012 seen).
    EXPECT_NEAR(std::strtod(areas[0].c_str(), nullptr), std::strtod(areas[1].c_str(), nullptr), 0.05)
        << areas[0] << " / " << areas[1];
}

// Compensated contours the nose can follow, on the examples' bar (40 mm, 80 long from Z0; 45 mm
// for the tool change): each runs to the stock worked out here from the contour.
// The stock is the half section, Z by radius; at a concave corner the nose of radius r leaves its
// fillet, r^2 (1 - pi / 4).
// - A fillet of the nose's radius (0.4) under a shoulder: no error 4510; the nose leaves it.
// - A tool change inside the contour, G42 again without G40: the contour goes on, the diameter
//   cut to 40 all along, as without the change.
TEST_F(ZelvoSim, CompensatedContoursRunToTheStockWorkedOutFromTheirGeometry)
{
    const std::string examples = std::string(ZELVO_TEST_DATA_DIR) + "/../../examples/";
    const std::string bar = ReadAll(examples + "01_turning.SET");
    ASSERT_NE(bar.find("\nD=40\n"), std::string::npos);
    ASSERT_NE(bar.find("\nL=80\n"), std::string::npos);
    const double fillet = 1 - std::acos(-1.0) / 4;
    const struct {
        const char* name;
        int barDiameter;
        std::string contour;
        double area;
    } cases[] = {
        {"fillet as large as the nose", 40,
         "T1 M6 D0.8\nG0 X45 Z5\nG42\nG1 X38 Z2 F300\nG1 Z-19.6\nG2 X38.8 Z-20 R0.4\nG1 X45\nG40\n",
         20 * 19 + 0.16 * fillet + 60 * 20},
        {"tool change inside the contour", 45,
         "T1 M6 D2\nG0 X50 Z5\nG42\nG1 X40 Z2 F300\nG1 Z-10\nM6 T1 D2\nG42\nG1 Z-30\nG1 X50\nG40\n",
         22.5 * 80 - 2.5 * 30 + 1 * fillet},
    };
    for (const auto& c : cases) {
        std::string settings = bar;
        settings.replace(settings.find("\nD=40\n"), 6, "\nD=" + std::to_string(c.barDiameter) + "\n");
        Write("contour.SET", settings);
        const std::string program = Write("contour.kp", "G90 G94\nS800 M3\n" + c.contour + "G0 X60\nM30\n");
        const Outcome outcome = Run(Ini() + program);
        EXPECT_EQ(outcome.exitCode, 0) << c.name << outcome.err;
        const size_t at = outcome.out.rfind("area=");
        ASSERT_NE(at, std::string::npos) << c.name << outcome.out;
        // The nose is drawn as a polygon: a few hundredths.
        EXPECT_NEAR(std::strtod(outcome.out.c_str() + at + 5, nullptr), c.area, 0.05) << c.name;
    }
}

// What cannot be read is named on stderr, as the unattended main program names it; the run goes on
// with the defaults.
TEST_F(ZelvoSim, UnreadableFilesAreNamedOnStandardError)
{
    const std::string program = "G90 S1000 M3\nM30\n";
    // The settings file is a folder.
    fs::create_directories(m_folder / "folder.SET");
    const Outcome folder = Run(Ini() + Write("folder.kp", program));
    EXPECT_NE(folder.err.find("zelvo-sim prompt: "), std::string::npos) << folder.err;
    EXPECT_NE(folder.err.find((m_folder / "folder.SET").string()), std::string::npos) << folder.err;

    // The workpiece file holds random bytes.
    std::string noise(300, '\0');
    uint32_t state = 12345;
    for (char& c : noise) {
        state = state * 1103515245u + 12345u;
        c = static_cast<char>(state >> 24);
    }
    Write("noise.OBR", noise);
    Write("solid.SET", std::string(kShaftSettings) + "SolidName=" + (m_folder / "noise.OBR").string() + "\n");
    const Outcome solid = Run(Ini() + Write("solid.kp", program));
    EXPECT_EQ(solid.exitCode, 0) << solid.err;
    EXPECT_NE(solid.err.find("noise.OBR"), std::string::npos) << solid.err;

    // The tool's shape drawing is missing: the built-in tool stands in, and the user is told once.
    Write("tool.SET", std::string(kShaftSettings) + "[ActiveTool]\nTool=1\n[Tools]\nNItems=1\nTool1=NoSuchShape,1,1,1,1,0.4,9\n");
    const Outcome tool = Run(Ini() + Write("tool.kp", program));
    EXPECT_EQ(tool.exitCode, 0) << tool.err;
    const size_t named = tool.err.find("NoSuchShape.DXF");
    EXPECT_NE(named, std::string::npos) << tool.err;
    EXPECT_EQ(tool.err.find("NoSuchShape.DXF", named + 1), std::string::npos) << tool.err;
}


// The image shows the simulator window as the settings have it: the outline unless the settings
// file names another view type.
TEST_F(ZelvoSim, PngDrawsTheViewTypeOfTheSettings)
{
    const std::string program = "G90 S1000 M3\nG0 X60 Z-10\nG1 X44 F100\nG1 Z-20\nG0 X60\nM30\n";
    auto image = [&](const std::string& view) {
        Write("view.SET", std::string(kShaftSettings) + view);
        const fs::path png = m_folder / "view.png";
        const Outcome outcome = Run(Ini() + "--png " + png.string() + " --size 200x120 " + Write("view.kp", program));
        EXPECT_EQ(outcome.exitCode, 0) << view << outcome.err;
        return ReadAll(png);
    };
    const std::string outline = image("[SimView]\nType=1\n");
    ASSERT_FALSE(outline.empty());
    EXPECT_EQ(image(""), outline);
    EXPECT_NE(image("[SimView]\nType=4\n"), outline);
}

// Tool-radius compensation leaves the programmed contour: with a nose of radius 0.4 (D0.8) the
// path of its centre, G41 or G42, cuts the taper, the cylinder and the shoulder that the sharp
// tool cuts on the contour itself; only the shoulder's inner corner keeps the nose's round.
TEST_F(ZelvoSim, CompensatedContourLeavesTheProgrammedContour)
{
    // A taper from diameter 42 at the face to 46, a cylinder and a shoulder up to 54; the default
    // tool's holder stays clear of the bar of diameter 50.
    const std::string forward = "G1 Z0\nG1 X46 Z-10\nG1 Z-20\nG1 X54\n";
    const std::string backward = "G1 X46\nG1 Z-10\nG1 X42 Z0\nG1 Z2\n";
    const struct {
        const char* name;
        std::string approach;  // where the contour starts, reached along the approach
        std::string contour;
    } cases[] = {
        {"G42", "G0 X42 Z5\n{G} G1 X42 Z2 F0.2\n", forward},
        {"G41", "G0 X60 Z5\nG0 Z-25\n{G} G1 X54 Z-20 F0.2\n", backward},
    };
    for (const auto& c : cases) {
        auto run = [&](const std::string& tool, const std::string& side, const std::string& end) {
            std::string approach = c.approach;
            approach.replace(approach.find("{G}"), 3, side);
            Write("comp.SET", kShaftSettings);
            const Outcome outcome = Run(Ini() + Write("comp.kp", "G90 G95 S1000 M3\n" + tool + approach + c.contour +
                                                                     end + "G0 X60\nG0 Z5\nM30\n"));
            EXPECT_EQ(outcome.exitCode, 0) << c.name << side << "\n" << outcome.err;
            return ParseOutline(outcome.out);
        };
        const Outline sharp = run("M6 T1\n", "", "");
        const Outline nose = run("M6 T1 D0.8\n", c.name, "G40\n");
        ASSERT_GT(sharp.area, 0.0) << c.name;
        EXPECT_LT(OutlineDistance(nose, sharp), 0.4 * (std::sqrt(2.0) - 1.0) + 0.005) << c.name;
        EXPECT_NEAR(nose.area, sharp.area + 0.4 * 0.4 * (1 - std::atan(1.0)), 0.02) << c.name;
    }
}

// The tool is one tool: the nose of D0.8 rounds its tip on every move, and its point, where the
// nose's tangents along Z and X meet, is the point the program addresses. A compensated move puts
// the nose centre on the calculator's path, any other the point on the programmed one, and the
// move from the one to the other (the contour's first move, the move after it ends) takes the tool
// straight between the two. Hand-computed on the bar of radius 25 (2500 mm2): the cylinder of
// radius 20 from Z0 to -20 and the shoulder up to 54 take 100, and the shoulder's inner corner
// keeps the nose's round, 0.4^2 (1 - pi/4).
TEST_F(ZelvoSim, OneToolCutsAlikeInAndOutOfAContour)
{
    const double pi = std::acos(-1.0);
    const double cylinder = 2400.0 + 0.16 * (1.0 - pi / 4.0);
    // Compensation begun on the cut: the first move takes the tool's point from (Z2, X20) to
    // where the nose centre meets the shoulder's path, (Z-19.6, X20), so the point ends at
    // (Z-20, X19.6): a taper whose depth the nose's lowest point, 0.4 ahead of the point in Z,
    // leaves at X = 20 - 0.4 (2.4 - z) / 22 over Z0..-19.6 (392 - 0.4 / 22 * 239.12), then the
    // nose's quarter circle round (Z-19.6, X20) down to the shoulder (8 - 0.04 pi). Never deeper
    // than X19.6.
    const double startOnCut = 2000.0 + 392.0 - 0.4 / 22.0 * 239.12 + 8.0 - 0.04 * pi;
    const struct {
        const char* name;
        const char* moves;
        double area;
    } cases[] = {
        {"no contour", "G0 X40 Z5\nG1 Z2 F0.2\nG1 Z-20\nG1 X54\n", cylinder},
        // The contour ends halfway: the next move takes the point back onto X20, where the nose
        // of the contour left the cylinder.
        {"G40 inside", "G0 X40 Z5\nG42 G1 Z2 F0.2\nG1 Z-10\nG40\nG1 X40 Z-20\nG1 X54\n", cylinder},
        // A tool change ends the contour too, and the same tool stays where it stood.
        {"M6 inside", "G0 X40 Z5\nG42 G1 Z2 F0.2\nG1 Z-10\nM6 T1 D0.8\nG1 X40 Z-20\nG1 X54\nG40\n", cylinder},
        {"G42 on the cut", "G0 X40 Z2\nG42\nG1 Z-20 F0.2\nG1 X54\nG40\n", startOnCut},
    };
    for (const auto& c : cases) {
        Write("one.SET", kShaftSettings);
        const std::string program =
            Write("one.kp", std::string("G90 G95 S1000 M3\nM6 T1 D0.8\n") + c.moves + "G0 X60\nG0 Z5\nM30\n");
        // Fast, and paced on the simulation thread, which takes the tool between the two kinds of
        // point step by step.
        for (const char* pacing : {"", "--paced 200 "}) {
            const Outcome outcome = Run(Ini() + pacing + program);
            ASSERT_EQ(outcome.exitCode, 0) << c.name << pacing << "\n" << outcome.err;
            // The nose is cut as chords: a thousandth of a square millimetre off its arcs.
            EXPECT_NEAR(ParseOutline(outcome.out).area, c.area, 0.003) << c.name << pacing << "\n" << outcome.out;
        }
    }
}

// A contour's rapid is a rapid as off the contour: its target is a point of the contour's path (the
// nose centre's), it is checked against the stock as every rapid is, and it cuts nothing. Its thread
// moves cut as off it. On a bar of diameter 40 (1600 mm2), the cylinder of diameter 30 from Z0 to
// -20 takes 100, and the shoulder's inner corner keeps the nose's round, 0.4^2 (1 - pi/4): a
// retract along the shoulder with G1 before G40 cuts the shoulder. The roughing tool's leading edge
// leaves a slope behind the cylinder's pass, which a G0 retract runs into, as a G0 plunge into the
// bar does: each stops at its block as the same program without G42 does, and with the check off
// the G0 retract leaves the slope as it does without G42. A thread tool of D0.8 cuts its roots at the programmed
// radius 19.0 (X38) in a contour as without one.
TEST_F(ZelvoSim, RapidsOfAContourCutNothingAndThreadsCutAsOffIt)
{
    const std::string bar = "[Solid]\nD=40\nL=80\n[Positions]\nZeroX=0\nZeroZ=80\nX=40\nZ=20\n"
                            "[Horse]\nVisible=0\n[SimParams]\nCheckColision=1\nInitSolid=1\n";
    const std::string roughing = "[ActiveTool]\nTool=1\n[Tools]\nNItems=1\nTool1=Uberaci,0,0,0,0,0,9,0,0\n";
    const double shoulder = 1500.0 + 0.16 * (1.0 - std::acos(-1.0) / 4.0);
    // Line 4 opens the contour or not; line 7 is the rapid.
    const auto write = [&](bool contour, const char* moves) {
        return Write("rapid.kp", std::string("G90 G95 S1000 M3\nM6 T1 D0.8\nG0 X42 Z5\n") +
                                     (contour ? "G42\n" : "G40\n") + "G0 X30 Z2\n" + moves + "G40\nG0 Z5\nM30\n");
    };
    Write("rapid.SET", bar + roughing);
    // Fast, and paced on the simulation thread, whose rapid moves the tool without the material
    // removal of its feed moves.
    for (const char* pacing : {"", "--paced 200 "}) {
        const Outcome g1 = Run(Ini() + pacing + write(true, "G1 Z-20 F0.2\nG1 X42\n"));
        ASSERT_EQ(g1.exitCode, 0) << pacing << "\n" << g1.err;
        EXPECT_NEAR(ParseOutline(g1.out).area, shoulder, 0.003) << pacing << "\n" << g1.out;
    }
    // The rapid's collision check is made as the move is taken, before it runs, paced or not.
    // The collision is the rapid's (line 7), never the feed's before it (line 6): tool 1's holder
    // stays 6 mm above the tip, so along Z at a radius of 15 it passes over the bar (radius 20),
    // and the feed cuts only with the cutter (as the G1 X42 runs above show). The rapid then drives
    // the cutter into stock: up at Z-20 through the 1.25 by 5 mm slope its raked front edge left
    // (3.125 mm^2), or along Z at a radius of 15 through the bar's end.
    for (const char* moves : {"G1 Z-20 F0.2\nG0 X42\n", "G1 Z0 F0.2\nG0 Z-20\n"}) {
        const Outcome plain = Run(Ini() + write(false, moves));
        const std::string program = write(true, moves);
        const Outcome compensated = Run(Ini() + program);
        EXPECT_EQ(compensated.exitCode, 1) << moves << "\n" << compensated.err;
        EXPECT_NE(compensated.err.find(program + "(7): Náraz nožem do obrobku"), std::string::npos)
            << moves << "\n" << compensated.err;
        EXPECT_EQ(compensated.exitCode, plain.exitCode) << moves;
        EXPECT_EQ(compensated.err, plain.err) << moves;
        EXPECT_EQ(compensated.out, "") << moves;
    }

    // With the check off the rapid retract passes through the slope and leaves it.
    std::string unchecked = bar;
    unchecked.replace(unchecked.find("CheckColision=1"), 15, "CheckColision=0");
    Write("rapid.SET", unchecked + roughing);
    const Outcome plain = Run(Ini() + write(false, "G1 Z-20 F0.2\nG0 X42\n"));
    ASSERT_EQ(plain.exitCode, 0) << plain.err;
    const double slope = ParseOutline(plain.out).area;
    EXPECT_GT(slope, shoulder + 1.0) << plain.out;
    for (const char* pacing : {"", "--paced 200 "}) {
        const Outcome compensated = Run(Ini() + pacing + write(true, "G1 Z-20 F0.2\nG0 X42\n"));
        ASSERT_EQ(compensated.exitCode, 0) << pacing << "\n" << compensated.err;
        EXPECT_NEAR(ParseOutline(compensated.out).area, slope, 0.001) << pacing << "\n" << compensated.out;
    }

    Write("thread.SET", bar + "[ActiveTool]\nTool=1\n[Tools]\nNItems=1\nTool1=Zavitovy,0,0,0,0,0,9,0,0\n");
    for (const auto& [open, close] : {std::pair{"", ""}, std::pair{"G42\n", "G40\n"}}) {
        const Outcome outcome = Run(Ini() + Write("thread.kp", std::string("G90 G95 S500 M3\nM6 T1 D0.8\nG0 X42 Z5\n") +
                                                                  open + "G1 X38 Z2 F0.2\nG33 Z-20 K2\nG1 X42\n" +
                                                                  close + "G0 Z5\nM30\n"));
        ASSERT_EQ(outcome.exitCode, 0) << open << "\n" << outcome.err;
        const Outline outline = ParseOutline(outcome.out);
        double root = 20.0;  // the deepest point of the thread, off the axis and the bar's far end
        for (const auto& segment : outline.segments) {
            for (const double x : {segment[1], segment[3]}) {
                if (x > 10.0)
                    root = std::min(root, x);
            }
        }
        EXPECT_NEAR(root, 19.0, 0.001) << open << "\n" << outcome.out;
    }
}

// Settings, workpiece and drawing files that never end (links to a device of endless zeros) are
// refused, each named on stderr, and the run goes on with the defaults.
TEST_F(ZelvoSim, FilesThatNeverEndAreRefusedNamingThem)
{
    fs::create_symlink("/dev/zero", m_folder / "zero.DXF");
    const struct {
        const char* name;
        std::string settings;  // empty: the settings file itself never ends
        std::string told;
    } cases[] = {
        {"settings", "",
         "Chyba při čtení konfiguračního souboru\nzelvo-sim prompt: " + (m_folder / "settings.SET").string() + ": "},
        {"workpiece", std::string(kShaftSettings) + "SolidName=/dev/zero\n",
         "Chyba při čtení obrobku /dev/zero (2).\nzelvo-sim prompt: není to obyčejný soubor"},
        {"drawing", std::string(kShaftSettings) + "SolidName=" + (m_folder / "zero.DXF").string() + "\n",
         "Chyba při čtení DXF souboru.\nzelvo-sim prompt: " + (m_folder / "zero.DXF").string() + "\n"},
    };
    for (const auto& c : cases) {
        if (c.settings.empty())
            fs::create_symlink("/dev/zero", m_folder / (std::string(c.name) + ".SET"));
        else
            Write(std::string(c.name) + ".SET", c.settings);
        const Outcome outcome = Run(Ini() + Write(std::string(c.name) + ".kp", "G90 S1000 M3\nM30\n"));
        EXPECT_EQ(outcome.exitCode, 0) << c.name << "\n" << outcome.err;
        EXPECT_NE(outcome.err.find("zelvo-sim prompt: " + c.told), std::string::npos) << c.name << "\n" << outcome.err;
        EXPECT_NE(outcome.out.find("area="), std::string::npos) << c.name;
    }
}

// Every line on stderr says where it is from: each line of an error of several lines carries the
// error's place in the program, and an error that names no place (a limit in the INI file that is no
// number) the simulator's name.
TEST_F(ZelvoSim, EveryLineOfAnErrorSaysWhereItIsFrom)
{
    const struct {
        const char* name;
        const char* limits;  // sections after the INI file's own
        const char* program;
        std::string lines;  // that stderr holds; @ stands for the program
    } cases[] = {
        {"arc by a radius too small", "", "G24\nG0 X0 Z0\nG2 X20 Z-10 R5\nM30\n",
         "@(3): Špatně zadaný střed kruhové interpolace XZ\n@(3): Počátek X = 0 Z = 0 | Konec X = 20 Z = -10\n"
         "@(3): Delta (22.3607) > 2*R (10)\n"},
        {"move outside the limits", "[LatheLimits]\nEnable=1\nMAXX=100\nMINX=-100\nMAXZ=300\nMINZ=-50\n",
         "G90 S1000 M3\nG0 X60 Z2\nG0 X5000\nG0 X60\nM30\n",
         "@(3): Pohyb nástroje mimo pracovní oblast stroje.\n@(3): X = 2500  (min = -100, max = 100)\n"
         "@(3): Z = 2  (min = -50, max = 300)\n@(3): (Absolutní souřadnice mm)\n"},
        {"limit that is no number", "[LatheLimits]\nEnable=1\nMAXX=abc\n", "G0 X10 Z5\nM30\n",
         "zelvo-sim: Hodnota MAXX v sekci [LatheLimits] souboru INI není číslo.\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string ini = Write("said.ini", ReadAll(m_folder / "sim.ini") + c.limits);
        const std::string program = Write("said.kp", c.program);
        const Outcome outcome = Run("--ini " + ini + " " + program);
        EXPECT_EQ(outcome.exitCode, 1) << outcome.err;
        std::string lines = c.lines;
        for (size_t at = lines.find('@'); at != std::string::npos; at = lines.find('@', at + program.size()))
            lines.replace(at, 1, program);
        EXPECT_NE(outcome.err.find(lines), std::string::npos) << outcome.err;
        EXPECT_EQ(testsupport::LinesFromNowhere(outcome.err, {"zelvo-sim: ", "zelvo-sim prompt: "}), "")
            << outcome.err;
    }
}

}  // namespace
