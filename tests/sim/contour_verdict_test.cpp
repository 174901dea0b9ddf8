// Finishing contours with tool-radius compensation and facing passes to the axis, run through the
// real compiler, executor and calculator into the simulated lathe: fast, and paced under clocks
// whose readings advance by fixed and by seeded random steps. A valid program ends the same way
// every time, with the part its own numbers give, whether the nose radius comes from the tools
// table or from the change block's D.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <mutex>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "include/xexec.h"
#include "panel/sim/clip.h"
#include "panel/sim/exact_clip.h"
#include "panel/sim/lathe_simulator.h"
#include "panel/sim/sim_config.h"
#include "panel/sim/stock_report.h"
#include "panel/sim/tools/sim_run_worker.h"
#include "tests/support/built_files.h"
#include "tests/support/default_answers.h"
#include "tests/support/temp_folder.h"
#include "toolchain/console_script_app.h"
#include "toolchain/tool_chain.h"

namespace {

namespace fs = std::filesystem;

// A clock each reading of which advances by the next of its steps, in turn; the pause between the
// simulator's steps takes no time of its own.
class SteppingClock : public sim::SimClock {
public:
    explicit SteppingClock(std::vector<uint32_t> steps) : m_steps(std::move(steps)) {}
    uint32_t NowMs() override
    {
        std::lock_guard lock(m_mutex);
        m_now += m_steps[m_next++ % m_steps.size()];
        return m_now;
    }
    bool WaitAbort(platform::Event& abort, int) override { return abort.Wait(0); }

private:
    std::mutex m_mutex;
    std::vector<uint32_t> m_steps;
    size_t m_next = 0;
    uint32_t m_now = 1000;
};

struct Verdict {
    std::string error;  // the text of the error that ended the run, empty for a normal end
    int line = -1;
    double area = -1.0;
    std::string output;  // what the run told the output pane
};

std::string Describe(const Verdict& v)
{
    std::ostringstream text;
    text << (v.error.empty() ? "end" : v.error) << " at line " << v.line << ", area " << v.area;
    return text.str();
}

struct Contour;
struct Pacing;

class ContourVerdict : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(testsupport::BuiltFilesPresent());
        const std::string panel = std::string(ZELVO_TC_FAKE_DIR) + "/tc_panel_a.so";
        // The real compiler, executor and calculator; the test panel only completes the chain.
        std::ofstream(m_ini) << "[CNC]\n[Modules]\nDefExt=0\nExt0=.KP\n"
                             << "Compiler0=" << ZELVO_BIN_DIR << "/Zelvo_ZozOvor.so," << CLSID_COMPILER << "\n"
                             << "Executor0=" << ZELVO_BIN_DIR << "/Zelvo_DinExec.so," << CLSID_EXECUTOR << "\n"
                             << "Calculator0=" << ZELVO_BIN_DIR << "/Zelvo_SMath.so," << CLSID_CALC << "\n"
                             << "CNC0=" << panel << "," << CLSID_PANEL << "\n";
        // The examples' roughing and finishing tools, and a boring bar: its insert below the
        // tip, the bar along Z behind it, clear of a bore of 20.
        fs::create_directories(m_tools);
        for (const char* name : {"Uberaci.DXF", "Dokoncovaci.DXF"})
            fs::copy_file(fs::path(ZELVO_BIN_DIR) / "System" / "Tools" / name, m_tools / name);
        WriteToolDrawing("Vyvrtavaci.DXF",
                         {{1, 0, 0, 5, -1},
                          {1, 5, -1, 6, -6},
                          {1, 6, -6, 1, -5},
                          {1, 1, -5, 0, 0},
                          {7, 6, -6, 40, -6},
                          {7, 40, -6, 40, -10},
                          {7, 40, -10, 1, -10},
                          {7, 1, -10, 1, -5}});
    }

    // A tool drawing in the test's Tools folder: its lines, each in Z and X from the tool's point.
    struct DrawnLine {
        int colour;  // 1 the cutter, 7 the holder
        double z0, x0, z1, x1;
    };
    void WriteToolDrawing(const char* name, std::initializer_list<DrawnLine> lines)
    {
        std::ofstream drawing(m_tools / name);
        drawing << "0\nSECTION\n2\nENTITIES\n";
        for (const DrawnLine& l : lines)
            drawing << "0\nLINE\n8\n0\n62\n"
                    << l.colour << "\n10\n"
                    << l.z0 << "\n20\n"
                    << l.x0 << "\n11\n"
                    << l.z1 << "\n21\n"
                    << l.x1 << "\n";
        drawing << "0\nENDSEC\n0\nEOF\n";
    }

    // The program's settings: the bar (a tube where bore is set) and two tools of the nose radius,
    // the examples' roughing and finishing tools, their drawings in System/Tools.
    void WriteSettings(double radius, double boreDiameter = 0.0)
    {
        char tools[300];
        std::snprintf(tools, sizeof tools,
                      "Tool1=Uberaci,0,0,0,0,%.17g,9,0,0\nTool2=Dokoncovaci,0,0,0,0,%.17g,9,0,0\n"
                      "Tool3=Vyvrtavaci,0,0,0,0,%.17g,9,0,0\n",
                      radius, radius, radius);
        WriteSettingsFile(40, boreDiameter, 80, 60, 3, tools);
    }

    // The settings file beside the program: the bar (diameter, bore, length; its face at Z0), the
    // position the tools start at, and the tools table's lines.
    void WriteSettingsFile(double diameter, double boreDiameter, double length, double startX, int toolCount,
                           const char* toolLines)
    {
        std::ofstream(m_program.string() + ".SET")
            << "[Solid]\nD=" << diameter << "\nD1=" << boreDiameter << "\nL=" << length
            << "\nW=0\n[Positions]\nZeroX=0\nZeroZ=" << length << "\nX=" << startX << "\nZ=20\n"
            << "[Horse]\nVisible=0\n[SimParams]\nCheckColision=1\nInitSolid=1\n[ActiveTool]\nTool=1\n[Tools]\n"
            << "NItems=" << toolCount << "\n"
            << toolLines;
    }

    // Runs the program: fast without a clock, else paced at the speed factor on the clock.
    Verdict Run(const std::string& text, sim::SimClock* clock, double speed = 1.0)
    {
        std::ofstream(m_program) << text;
        testsupport::DefaultAnswers answers;
        std::ostringstream messages;
        CConsoleScriptApp host(m_ini.string(), &messages, &messages);
        host.SetSystemFolder((fs::path(ZELVO_BIN_DIR) / "System").string());
        CSimConfig settings;
        settings.LoadFromIni(m_program.string() + ".SET", m_ini.string(), CSimConfig());
        sim::CLatheSimulator lathe;
        lathe.SetHost(&host);
        lathe.Shapes().toolsFolder = m_tools;
        lathe.SetSettingsSource([&settings](const char*) { return &settings; });
        lathe.LoadSettings();
        if (clock) {
            lathe.SetClock(clock);
            lathe.SetSpeedFactor(speed);
        }
        Verdict verdict;
        if (!lathe.StartThread()) {
            verdict.error = "the simulation thread does not start";
            return verdict;
        }
        CSimRunWorker worker(lathe, settings, clock ? CSimRunWorker::Pacing::Paced : CSimRunWorker::Pacing::Fast);
        CToolChain chain;
        chain.LoadToolChain(&host, ZELVO_PRODUCT_VERSION, m_ini.c_str());
        for (const auto& entry : chain.Chains())
            entry->worker = &worker;
        if (chain.Chains().empty() || !chain.ActivateExt(".KP", 1)) {
            verdict.error = "the tool chain does not load";
        } else if (chain.Compile(nullptr, 0, 0, m_program.c_str()) != 0) {
            verdict.error = "compile: " + messages.str();
        } else {
            double params[150] = {};
            chain.DoExecute(0, false, 0, params, 150);
            xexec failure;
            if (chain.GetLastError(&failure)) {
                verdict.error = failure.m_text;
                verdict.line = failure.m_line;
            }
        }
        lathe.StopThread();
        chain.FreeAll();
        verdict.area = sim::ContourArea(lathe.stock);
        verdict.output = messages.str();
        return verdict;
    }

    void EndsAsItsFastRunUnderEveryPacing(std::initializer_list<std::string_view> names,
                                          std::initializer_list<double> radii = {0.2, 0.4, 0.8, 1.2, 1.6});
    // Runs the contour with the nose radius (as D or from the tools table) under the pacing, and
    // checks that it ends normally with its own area.
    Verdict EndsWithItsArea(const Contour& c, double radius, bool asD, const Pacing& pacing);

    testsupport::TempFolder m_folder;
    fs::path m_ini = m_folder.path() / "contour.ini";
    fs::path m_program = m_folder.path() / "contour.kp";
    fs::path m_tools = m_folder.path() / "Tools";
};

constexpr double kPi = 3.141592653589793;

// What a nose of radius r leaves in an inner corner of the profile: the corner's square less the
// quarter of the nose.
double Fillet(double r)
{
    return r * r * (1.0 - kPi / 4.0);
}

// What a nose of radius r leaves between a face and the axis at the end of a facing pass, its
// centre h above the axis and r beyond the face, where the bar ends `end` beyond the face: below
// its centre the nose curves away from the face, down to where it meets the axis or the bar ends.
// F is the integral of the circle's half chord, sqrt(r^2 - u^2), u along the axis from the centre.
double LeftOnTheAxis(double r, double h, double end)
{
    const auto F = [r](double u) { return 0.5 * (u * std::sqrt(r * r - u * u) + r * r * std::asin(u / r)); };
    const double from = -r;
    const double to = std::min({0.0, end - r, -std::sqrt(std::max(0.0, r * r - h * h))});
    if (h <= 0.0 || to <= from)
        return 0.0;
    return h * (to - from) - (F(to) - F(from));
}

// What a nose of radius 1 leaves after a round of 1 about (Z-11, X14 as a radius) from X14 at
// Z-10 to X15 at Z-11, a land to Z-11.5 and a step up there: the nose's centre runs round the
// round at 2 from its centre until it reaches the step's offset line Z-10.5, where cos a = 0.25
// (a from +Z), touching the round at T = (-11 + cos a, 14 + sin a), then up that line. Left: the
// region from T along the round to (Z-11, X15), along the land to (Z-11.5, X15), up the step to
// the nose's centre height 14 + 2 sin a, and back along the nose's circle about (Z-10.5, that
// height) to T: the polygon of those four points less the round's segment between T and the
// round's end (angle a to pi/2) and the nose's segment between the step and T (angle pi to
// 3pi/2 - (pi/2 - a), a sweep of a). Worked out, 0.16695.
double LeftBeforeTheStep()
{
    const double a = std::acos(0.25);
    const double tz = -11 + std::cos(a), tx = 14 + std::sin(a);
    const double height = 14 + 2 * std::sin(a);
    const double z[] = {tz, -11, -11.5, -11.5}, x[] = {tx, 15, 15, height};
    double twice = 0;
    for (int i = 0; i < 4; ++i)
        twice += z[i] * x[(i + 1) % 4] - z[(i + 1) % 4] * x[i];
    const auto segment = [](double sweep) { return (sweep - std::sin(sweep)) / 2; };
    return std::fabs(twice) / 2 - segment(kPi / 2 - a) - segment(a);
}

// The bar less X20 to Z-10 with its corner's fillet, and what the round, the land and the step
// take off (kContours).
double RoundLandStep(double r)
{
    return 1600 - 100 + Fillet(r) - (8.5 - kPi / 4) + LeftBeforeTheStep();
}

// Finishing contours as machinists write them, each closed by G40, and facing passes to and past
// the axis. The tool is the tools table's finishing tool (2), the roughing tool (1) or a boring
// bar (3); the bar is the 40 mm one (Z0 at its end, 80 long), a tube where a bore is set. Each
// has the area of the part it leaves, worked out from the program's own numbers and the nose
// radius: the bar's half section (20 by 80, of a tube 10 by 80) less what the profile cuts off,
// plus what the nose leaves in the inner corners.
struct Contour {
    const char* name;
    int tool;
    const char* moves;
    double (*area)(double r);
    double bore = 0.0;        // the bar's bore diameter
    bool perMinute = false;   // G94 and F in mm/min; else G95 and F in mm per turn
    double arcRadius = 0.0;   // the profile's arc, cut as chords of the steps
    double arcSweep = 0.0;
    double convexTurn = 0.0;  // how far the nose turns round the profile's outer corners
};
const Contour kContours[] = {
    // The diameter of 30 from the bar's end to Z-15 (15 by 5 off), an inner corner at its foot.
    {"diameter in two blocks", 1, "G0 X45 Z5\nG0 X30 Z2\nG42\nG1 Z-10 F0.2\nG1 Z-15\nG1 X45\nG40\n",
     [](double r) { return 1600 - 75 + Fillet(r); }},
    {"three collinear moves", 2, "G0 X45 Z5\nG0 X30 Z2\nG42\nG1 Z-5 F0.2\nG1 Z-10\nG1 Z-15\nG1 X45\nG40\n",
     [](double r) { return 1600 - 75 + Fillet(r); }},
    {"G42 with its move", 2, "G0 X45 Z5\nG0 X30 Z2\nG42 G1 Z-10 F0.2\nG1 Z-15\nG1 X45\nG40\n",
     [](double r) { return 1600 - 75 + Fillet(r); }},
    // The diameter of 30 to Z-10 (10 by 5 off), then a quarter of radius 5 about (Z-10, X40) up to
    // the bar's surface: a square of 5 less the quarter circle more comes off.
    {"straight, tangent G2", 2, "G0 X45 Z5\nG0 X30 Z2\nG42\nG1 Z-10 F0.2\nG2 X40 Z-15 R5\nG1 X45\nG40\n",
     [](double) { return 1600 - 50 - 25 * kPi / 4; }, 0.0, false, 5.0, kPi / 2},
    // The diameter of 30 to Z-12 (12 by 5 off), a step up to X36 with an inner corner, and a
    // quarter of radius 2 about (Z-14, X36) to the surface: its square of 2 less the quarter.
    {"straight, tangent G3", 2,
     "G0 X45 Z5\nG0 X30 Z2\nG42\nG1 Z-10 F0.2\nG1 Z-12\nG1 X36\nG3 X40 Z-14 R2\nG1 Z-20\nG1 X45\nG40\n",
     [](double r) { return 1600 - 60 - (4 - kPi) + Fillet(r); }, 0.0, false, 2.0, kPi / 2, kPi / 2},
    // The same with a chamfer of 2 by 2 in place of the quarter: its triangle comes off.
    {"chamfer, straight", 2,
     "G0 X45 Z5\nG0 X30 Z2\nG42\nG1 Z-10 F0.2\nG1 Z-12\nG1 X36\nG1 X40 Z-14\nG1 Z-20\nG1 X45\nG40\n",
     [](double r) { return 1600 - 60 - 2 + Fillet(r); }, 0.0, false, 0.0, 0.0, kPi / 2},
    // The end faced at Z-1 down to the axis, the nose past it by its radius: 1 by 20 off.
    {"face in two blocks", 2, "G0 X45 Z5\nG0 X45 Z-1\nG41\nG1 X20 F0.2\nG1 X0\nG40\nG0 Z5\n",
     [](double) { return 1600.0 - 20; }},
    // X30 to Z-5 (5 by 5 off) and X34 on to Z-15 (10 by 3 off), two inner corners.
    {"collinear pair later", 2, "G0 X30 Z4\nG42\nG1 Z2 F0.2\nG1 Z-5\nG1 X34\nG1 Z-10\nG1 Z-15\nG1 X45\nG40\n",
     [](double r) { return 1600 - 55 + 2 * Fillet(r); }, 0.0, false, 0.0, 0.0, kPi / 2},
    // The bore of 20 opened to 24 down to Z-15 (15 by 2 off the tube's 10 by 80), an inner corner.
    {"bore", 3, "G0 X18 Z5\nG0 X24 Z2\nG41\nG1 Z-10 F0.2\nG1 Z-15\nG1 X18\nG40\nG0 Z5\n",
     [](double r) { return 800 - 30 + Fillet(r); }, 20.0},
    // The end faced at Z-2 (2 by 20 off) to X-1: the tool's point half a millimetre past the axis,
    // the nose's centre r - 0.5 above it.
    {"face past the centre", 2, "G0 X44 Z5\nG0 Z-2\nG1 X-1 F300\nG0 Z3\n",
     [](double r) { return 1600 - 40 + LeftOnTheAxis(r, r - 0.5, 2); }, 0.0, true},
    // The same to the centre: the nose leaves its corner on the axis (that of a nose wider than the
    // 2 mm faced off ends with the bar).
    {"face to the centre", 2, "G0 X44 Z5\nG0 Z-2\nG1 X0 F300\nG0 Z3\n",
     [](double r) { return 1600 - 40 + LeftOnTheAxis(r, r, 2); }, 0.0, true},
    {"face, then again over it", 2, "G0 X44 Z5\nG0 Z-2\nG1 X0 F300\nG0 Z3\nG0 X44\nG0 Z-2\nG1 X0\nG0 Z3\n",
     [](double r) { return 1600 - 40 + LeftOnTheAxis(r, r, 2); }, 0.0, true},
    {"face, away along the axis", 2, "G0 X44 Z5\nG0 Z-2\nG1 X0 F300\nG1 Z3\n",
     [](double r) { return 1600 - 40 + LeftOnTheAxis(r, r, 2); }, 0.0, true},
    // Faced, then finished with G42 along the axis onto the face and up it: the move along the axis
    // is the approach, run by the nose's centre as programmed up to the face's offset line, so the
    // nose takes the corner the facing left as it goes down to the axis.
    {"face, then G42 over it", 2,
     "G0 X44 Z5\nG0 Z-2\nG1 X0 F300\nG0 Z3\nG0 X0\nG42\nG1 Z-2 F300\nG1 X44\nG40\nG0 Z5\n",
     [](double) { return 1600.0 - 40; }, 0.0, true},
    // X30 from the bar's end to Z-12 in three blocks, the last a tenth long (12 by 5 off), a
    // shoulder up to X36 with an inner corner, and X36 on to Z-20 (8 by 2 off) with another at its
    // end; the nose rounds the shoulder's outer corner. At a feed of 1 mm a turn and 3000 a minute.
    {"three blocks before a shoulder", 1,
     "S3000\nG0 X45 Z5\nG0 X32 Z2\nG42\nG1 X30 Z0 F1\nG1 Z-8\nG1 Z-11.9\nG1 Z-12\nG1 X36\nG1 Z-20\nG1 X45\nG40\n",
     [](double r) { return 1600 - 60 - 16 + 2 * Fillet(r); }, 0.0, false, 0.0, 0.0, kPi / 2},
    // X20 to Z-10 (10 by 10 off, the corner's fillet left), a step up to X28, a round of 1 about
    // (Z-11, X28) up to X30, a land of 0.5 and a step up to the bar's surface, with a stop, a tool
    // change or neither between the land and the step or between the round and the land. The nose
    // rolls off the round at Z-10.75 onto the step's offset line Z-10.5 and goes up it: what the
    // profile takes off the 1.5 by 6 under the bar's surface there (9 less the round's 1 - pi/4 and
    // the land's 0.5 by 5) less what the nose leaves between the round, the land, the step and its
    // own circle (RoundLandStep).
    {"round, land, stop, step", 1,
     "G0 X60 Z5\nG42 G1 X20 Z2 F0.2\nG1 Z-10\nG1 X28\nG3 X30 Z-11 R1\nG1 Z-11.5\nM00\nG1 X40\nG1 Z-20\nG40\n",
     RoundLandStep, 0.0, false, 1.0, kPi / 2,
     kPi / 2},
    {"round, land, optional stop, step", 1,
     "G0 X60 Z5\nG42 G1 X20 Z2 F0.2\nG1 Z-10\nG1 X28\nG3 X30 Z-11 R1\nG1 Z-11.5\nM01\nG1 X40\nG1 Z-20\nG40\n",
     RoundLandStep, 0.0, false, 1.0, kPi / 2,
     kPi / 2},
    {"round, land, step", 1,
     "G0 X60 Z5\nG42 G1 X20 Z2 F0.2\nG1 Z-10\nG1 X28\nG3 X30 Z-11 R1\nG1 Z-11.5\nG1 X40\nG1 Z-20\nG40\n",
     RoundLandStep, 0.0, false, 1.0, kPi / 2,
     kPi / 2},
    {"round, tool change, land, step", 1,
     "G0 X60 Z5\nG42 G1 X20 Z2 F0.2\nG1 Z-10\nG1 X28\nG3 X30 Z-11 R1\nM6 T1 D2\nG42\nG1 Z-11.5\nG1 X40\nG1 Z-20\nG40\n",
     RoundLandStep, 0.0, false, 1.0, kPi / 2,
     kPi / 2},
    // X20 to Z-20 (20 by 10 off), a tool change and no G42 after it: the diameter ends at its own
    // offset end, the nose's centre at Z-20, and the tool goes straight up from there, its nose
    // taking the r by 10 - r beyond Z-20 above its centre and the quarter of its circle below it.
    {"diameter, tool change", 1, "G0 X60 Z5\nG42 G1 X20 Z2 F0.2\nG1 Z-20\nM6 T1 D2\nG40\nG1 X45\n",
     [](double r) { return 1600 - 200 - (10 - r) * r - kPi * r * r / 4; }, 0.0, false, 0.0, 0.0, kPi / 2},
};

// The program with the tool change: the radius from the tools table, or given as D.
std::string Program(const Contour& c, double radius, bool asD)
{
    char change[64];
    if (asD)
        std::snprintf(change, sizeof change, "T%d M6 D%.17g", c.tool, 2 * radius);
    else
        std::snprintf(change, sizeof change, "T%d M6", c.tool);
    return std::string(c.perMinute ? "G90 G94\n" : "G90 G95\n") + change + "\nS800 M3\n" + c.moves +
           "G0 X60\nG0 Z5\nM30\n";
}

// How far a run's area may lie from the contour's own: the chords the arcs are cut in leave their
// circular segments. A nose of radius r is swept as chords of at most t = asin(0.1 / r) (and at
// least 16 to an arc): each leaves r^2 t^3 / 12 beside its arc where the nose rounds an inner
// corner, and rolling round an outer corner it keeps off the corner by the chord's sagitta
// r (1 - cos(t / 2)) as it turns. A profile's arc of radius R is cut in steps whose chords, in fast
// mode, reach two hundredths of a turn, each leaving R^2 t^3 / 12. Half as much again for safety.
double Tolerance(const Contour& c, double r)
{
    const double nose = std::min(kPi / 2 / 16, std::asin(std::min(1.0, 0.1 / r)));
    const double path = 2 * kPi / 100;
    const double chords = r * r * nose * nose * kPi / 12 + r * r * (1 - std::cos(nose / 2)) * c.convexTurn +
                          c.arcRadius * c.arcRadius * path * path * c.arcSweep / 12;
    return 1.5 * chords + 1e-5;
}

// How a run goes: fast, or paced on a clock each reading of which advances by the next step, at
// a speed factor.
struct Pacing {
    std::vector<uint32_t> steps;  // empty: fast
    double speed = 1.0;
    std::string Name() const
    {
        if (steps.empty())
            return "fast";
        std::string name = "paced " + std::to_string(int(speed)) + " at";
        for (size_t i = 0; i < steps.size() && i < 6; ++i)
            name += (i == 0 ? " " : ",") + std::to_string(steps[i]);
        return name + (steps.size() > 6 ? ".. ms" : " ms");
    }
};

// A seeded sequence of readings 1 to 12 ms apart, as a busy machine paces a run.
Pacing Seeded(unsigned seed, double speed = 1.0)
{
    std::mt19937 random(seed);
    Pacing pacing;
    pacing.speed = speed;
    for (int i = 0; i < 97; ++i)
        pacing.steps.push_back(1 + random() % 12);
    return pacing;
}

const Contour& Find(std::string_view name)
{
    const auto c = std::find_if(std::begin(kContours), std::end(kContours),
                                [&](const Contour& k) { return k.name == name; });
    if (c == std::end(kContours))
        std::abort();
    return *c;
}

Verdict ContourVerdict::EndsWithItsArea(const Contour& c, double radius, bool asD, const Pacing& pacing)
{
    SteppingClock clock(pacing.steps.empty() ? std::vector<uint32_t>{1} : pacing.steps);
    const Verdict v = Run(Program(c, radius, asD), pacing.steps.empty() ? nullptr : &clock, pacing.speed);
    const std::string how = std::string(c.name) + ", radius " + std::to_string(radius) + (asD ? " as D, " : ", ") +
                            pacing.Name();
    EXPECT_EQ(v.error, "") << how << ": " << Describe(v);
    EXPECT_NEAR(v.area, c.area(radius), Tolerance(c, radius)) << how;
    return v;
}

// Each contour named, with every radius given, ends normally, fast and paced, whether the radius
// comes from the tools table or from the change block's D, with its own area; and a paced run's
// part differs from the fast run's only by the chords its arcs are cut in. The program of the
// shoulder radius runs at every fixed step of 1 to 12 ms with the smallest radius; the others at
// steps taken in turn from that range, and each under a seeded sequence. CONTOUR_SEEDS runs every
// one under that many more.
void ContourVerdict::EndsAsItsFastRunUnderEveryPacing(std::initializer_list<std::string_view> names,
                                                      std::initializer_list<double> radii)
{
    const int moreSeeds = std::getenv("CONTOUR_SEEDS") ? std::atoi(std::getenv("CONTOUR_SEEDS")) : 0;
    for (const std::string_view name : names) {
        const Contour& c = Find(name);
        const unsigned index = unsigned(&c - std::begin(kContours));
        for (const double radius : radii) {
            const unsigned turn = index * 10u + unsigned(std::lround(radius * 5.0));
            WriteSettings(radius, c.bore);
            const Verdict fast = EndsWithItsArea(c, radius, false, {});
            ASSERT_EQ(fast.error, "") << name << ", radius " << radius;
            std::vector<std::pair<bool, Pacing>> runs;  // {radius as D, pacing}
            if (name == "straight, tangent G2" && radius == 0.2) {
                for (uint32_t ms = 1; ms <= 12; ++ms)
                    runs.push_back({ms % 2 == 0, {{ms}}});
            } else {
                runs.push_back({turn % 2 == 0, {{1 + turn % 12}}});
            }
            runs.push_back({turn % 2 == 1, Seeded(20261214u + turn)});
            for (int k = 0; k < moreSeeds; ++k)
                runs.push_back({k % 2 == 0, Seeded(1000u * turn + unsigned(k))});
            for (const auto& [asD, pacing] : runs) {
                const Verdict v = EndsWithItsArea(c, radius, asD, pacing);
                ASSERT_EQ(v.error, "") << name << ", radius " << radius << ", " << pacing.Name();
                // Cut in the chords of its time steps, a paced arc leaves a few thousandths of a
                // square millimetre more; a straight move leaves what a fast one does.
                EXPECT_NEAR(v.area, fast.area, c.arcRadius == 0.0 ? 1e-6 : 0.01) << name << ", " << pacing.Name();
            }
        }
    }
}

TEST_F(ContourVerdict, DiametersEndAsTheirFastRunsUnderEveryPacing)
{
    EndsAsItsFastRunUnderEveryPacing({"diameter in two blocks", "three collinear moves"});
}

TEST_F(ContourVerdict, ContoursBegunOnACutEndAsTheirFastRunsUnderEveryPacing)
{
    EndsAsItsFastRunUnderEveryPacing({"G42 with its move", "collinear pair later"});
}

TEST_F(ContourVerdict, ATangentShoulderRadiusEndsAsItsFastRunAtEveryFixedStep)
{
    EndsAsItsFastRunUnderEveryPacing({"straight, tangent G2"}, {0.2});
}

TEST_F(ContourVerdict, ShouldersEndAsTheirFastRunsUnderEveryPacing)
{
    EndsAsItsFastRunUnderEveryPacing({"straight, tangent G2"}, {0.4, 0.8, 1.2, 1.6});
    EndsAsItsFastRunUnderEveryPacing({"straight, tangent G3", "chamfer, straight"});
}

// The nose (a float radius when given as D, a hundredth of a micrometre over the path's) rounds the
// shoulder's outer corner; at some steps its lowest chord ended just beyond the shoulder's face,
// and the clip of that chord was found inconsistent: with D1.6, paced at 1, 2, 4 and 8 ms.
TEST_F(ContourVerdict, ADiameterInThreeBlocksBeforeAShoulderEndsAsItsFastRunUnderEveryPacing)
{
    EndsAsItsFastRunUnderEveryPacing({"three blocks before a shoulder"}, {0.4, 0.8});
    WriteSettings(0.8);
    for (const uint32_t ms : {1u, 2u, 4u, 8u})
        EndsWithItsArea(Find("three blocks before a shoulder"), 0.8, true, {{ms}});
}

TEST_F(ContourVerdict, FacesAndBoresEndAsTheirFastRunsUnderEveryPacing)
{
    EndsAsItsFastRunUnderEveryPacing({"face in two blocks", "bore"});
}

// Facing to the axis and past it with noses from 0.05 to 2.4 mm: a small nose used to leave a
// corner a nanometre across at the axis (or where the face met the bar's top), which the next
// chord of the nose, or the tool holder flush with the face, could not be clipped past: the stock
// kept the swept area below the axis, or the clip was inconsistent, at some step lengths.
TEST_F(ContourVerdict, FacingsToAndPastTheAxisEndAsTheirFastRunsUnderEveryPacing)
{
    EndsAsItsFastRunUnderEveryPacing({"face past the centre", "face to the centre"}, {0.05, 0.1, 0.4, 2.4});
}

TEST_F(ContourVerdict, PassesAfterAFacingToTheAxisEndAsTheirFastRunsUnderEveryPacing)
{
    EndsAsItsFastRunUnderEveryPacing({"face, then again over it", "face, away along the axis"}, {0.05, 0.1, 1.2});
}

TEST_F(ContourVerdict, AFinishingPassOverAFaceCutToTheAxisEndsAsItsFastRunUnderEveryPacing)
{
    EndsAsItsFastRunUnderEveryPacing({"face, then G42 over it"}, {0.05, 0.1, 2.4});
}

// The clocks the facing passes failed under, as they were told: at speed 1 a reading every 4, 5 or
// 10 ms, at speed 5 every 1, 2 or 4 ms (a collision that is not there), and with D0.1 to the
// centre at 1, 2, 5 and 10 ms, at speed 5 at 1 and 2 ms (the stock found inconsistent).
TEST_F(ContourVerdict, FacingsEndWithTheirAreasUnderTheClocksTheyFailedUnder)
{
    const struct {
        const char* name;
        double radius;
        double speed;
        std::initializer_list<uint32_t> steps;
    } cases[] = {
        {"face past the centre", 0.1, 1.0, {4, 5, 10}},
        {"face past the centre", 0.1, 5.0, {1, 2, 4}},
        {"face to the centre", 0.05, 1.0, {1, 2, 5, 10}},
        {"face to the centre", 0.05, 5.0, {1, 2}},
        {"face, then G42 over it", 0.1, 1.0, {1, 3, 7}},
    };
    for (const auto& k : cases) {
        WriteSettings(k.radius);
        for (const uint32_t ms : k.steps) {
            Pacing pacing{{ms}, k.speed};
            EndsWithItsArea(Find(k.name), k.radius, true, pacing);
        }
        EndsWithItsArea(Find(k.name), k.radius, true, Seeded(77u + unsigned(k.speed), k.speed));
    }
}

// A groove exactly as wide as the nose (1.6 for a nose of 0.8) and 1 deep under a diameter of 38,
// at Z-30, Z-60 and Z-100 of a bar 150 long: the float rounding of the larger coordinates stays
// within the compensation's allowances, and each runs to its end, fast, the farthest paced too.
// The tool is a grooving insert as wide as the groove, its leading corner the nose, its trailing
// corner sharp (so no flank of it cuts beside the nose). The part: the bar's half section (20 by
// 150) less the diameter of 38 down to the shoulder 10 past the groove (1 by its length) and the
// groove (1.6 by 1), plus what the nose leaves in the groove's far inner corner and the
// shoulder's; the sharp corner cuts the groove's near inner corner square.
TEST_F(ContourVerdict, AGrooveAsWideAsTheNoseRunsWhereverItLies)
{
    const double r = 0.8;
    WriteToolDrawing("Zapichovaci.DXF", {{1, 0, 0, 0, 6},
                                         {1, 0, 6, 1.6, 6},
                                         {1, 1.6, 6, 1.6, 0},
                                         {1, 1.6, 0, 0, 0},
                                         {7, 0, 6, 40, 6},
                                         {7, 40, 6, 40, 10},
                                         {7, 40, 10, 0, 10},
                                         {7, 0, 10, 0, 6}});
    WriteSettingsFile(40, 0, 150, 60, 1, "Tool1=Zapichovaci,0,0,0,0,0.8,9,0,0\n");
    for (const int at : {30, 60, 100}) {
        char moves[300];
        std::snprintf(moves, sizeof moves,
                      "G0 X45 Z5\nG0 X38 Z2\nG42\nG1 Z-%d F0.2\nG1 Z-%d\nG1 X36\nG1 Z-%d.6\nG1 X38\nG1 Z-%d\n"
                      "G1 X45\nG40\n",
                      at - 5, at, at + 1, at + 10);
        const Contour groove{"groove as wide as the nose", 1, moves, nullptr, 0.0, false, 0.0, 0.0, kPi};
        const double expected = 20.0 * 150 - 1.0 * (at + 10) - 1.6 * 1.0 + 2 * Fillet(r);
        std::vector<Pacing> pacings{Pacing{}};
        if (at == 100)
            pacings.push_back(Seeded(85u));
        for (const Pacing& pacing : pacings) {
            SteppingClock clock(pacing.steps.empty() ? std::vector<uint32_t>{1} : pacing.steps);
            const Verdict v = Run(Program(groove, r, true), pacing.steps.empty() ? nullptr : &clock);
            EXPECT_EQ(v.error, "") << "at Z-" << at << ", " << pacing.Name() << ": " << Describe(v);
            EXPECT_NEAR(v.area, expected, Tolerance(groove, r)) << "at Z-" << at << ", " << pacing.Name();
        }
    }
}

// The roughing tool's tip holds a nose up to a radius of 3.7 mm; one of 4, from the tools table or
// as D8, or of 3.8 as D7.6, would reach beyond its edges and leaves the tip sharp. That is told once,
// at the change, naming the tool, the radius as given (%g: D7.6 comes as the float 3.7999999523) and
// the drawing; plain moves then cut with the sharp tip (the cylinder of X30 to Z-15 and its shoulder
// leave 1525 of the bar's 1600 mm2), and a compensated contour ends at its first move with the
// reason, where it would cut the part too deep by the radius. A nose of radius 3 holds: 9 (1 - pi/4)
// more stays in the shoulder's corner, with or without G42.
TEST_F(ContourVerdict, ANoseTheTipCannotHoldIsToldAndNoContourIsCutWithIt)
{
    const auto program = [](const char* change, bool contour) {
        return std::string("G90 G95\nT1 M6") + change + "\nS800 M3\nG0 X45 Z8\n" + (contour ? "G42\n" : "") +
               "G0 X30 Z5\nG1 Z-15 F0.2\nG1 X45\n" + (contour ? "G40\n" : "") + "G0 X60\nG0 Z5\nM30\n";
    };
    const std::string told = "Nástroj T1 (Uberaci): špička výkresu ";
    const struct {
        const char* change;
        const char* radius;
    } unfit[] = {{"", "4"}, {" D8", "4"}, {" D7.6", "3.8"}};
    for (const auto& [change, radius] : unfit) {
        WriteSettings(4.0);
        const Verdict plain = Run(program(change, false), nullptr);
        ASSERT_EQ(plain.error, "") << change;
        EXPECT_NEAR(plain.area, 1525.0, 1e-6) << change;
        const size_t at = plain.output.find(told);
        ASSERT_NE(at, std::string::npos) << change << "\n" << plain.output;
        EXPECT_EQ(plain.output.find(told, at + 1), std::string::npos) << "told once\n" << plain.output;
        EXPECT_NE(plain.output.find(std::string("Uberaci.DXF nepojme poloměr ") + radius + " mm", at),
                  std::string::npos)
            << plain.output;
        EXPECT_NE(plain.output.find("contour.kp(2)"), std::string::npos) << "at the change\n" << plain.output;

        const Verdict contour = Run(program(change, true), nullptr);
        EXPECT_EQ(contour.line, 6) << change << ": " << Describe(contour);
        EXPECT_NE(contour.error.find(told), std::string::npos) << contour.error;
        EXPECT_NE(contour.error.find(std::string(" nepojme poloměr ") + radius + " mm, dráhu"), std::string::npos)
            << contour.error;
    }
    const double corner = 1525.0 + 9.0 * (1.0 - std::acos(-1.0) / 4.0);
    for (const bool contour : {false, true}) {
        WriteSettings(3.0);
        const Verdict v = Run(program("", contour), nullptr);
        ASSERT_EQ(v.error, "") << contour;
        EXPECT_NEAR(v.area, corner, 0.005) << contour;  // the nose cut as chords
        EXPECT_EQ(v.output.find(told), std::string::npos) << v.output;
    }
}

// A contour with a stop, or a tool change to the same nose and G42 again, between its elements
// ends as it would without them, with its area worked out by hand: the stop and the change wait
// until the contour is decided, so the nose rolls off the round onto the step as it does without
// them instead of running on to the round's own end into the step. A tool change without G42
// after it ends the diameter at its own offset end. Fast and under a seeded clock, the nose's
// radius given as D (1).
TEST_F(ContourVerdict, ContoursWithAStopOrAToolChangeInThemEndWithTheirAreas)
{
    // A narrow tool reaching 12 deep, its leading edge leaning back from the tip: the examples'
    // tools reach 6.
    WriteToolDrawing("Hluboky.DXF",
                     {{1, 0, 0, 3, 1}, {1, 3, 1, 3, 12}, {1, 3, 12, 0.5, 12}, {1, 0.5, 12, 0, 0}, {7, 3, 12, 3, 40},
                      {7, 3, 40, 0.5, 40}, {7, 0.5, 40, 0.5, 12}});
    const double radius = 1.0;
    WriteSettingsFile(40, 0, 80, 60, 1, "Tool1=Hluboky,0,0,0,0,1,9,0,0\n");
    for (const char* name : {"round, land, step", "round, land, stop, step", "round, land, optional stop, step",
                             "round, tool change, land, step", "diameter, tool change"}) {
        const Contour& c = Find(name);
        EndsWithItsArea(c, radius, true, {});
        EndsWithItsArea(c, radius, true, Seeded(20261216u));
    }
}

}  // namespace

namespace {

// Programs whose clips the walk along the area and its retry by distances left inconsistent at some
// clocks, so that they ended in an internal error: each ends normally under every fixed step of 1
// to 12 ms and three seeded clocks, with its fast run's area.
class ClipFallback : public ContourVerdict {
protected:
    // The bar, the position the tools start at, and the tools with their nose radii (the examples'
    // roughing and finishing tools, and the threading tool).
    void WriteSetUp(double diameter, double length, double startX, double radius1, double radius2)
    {
        fs::copy_file(fs::path(ZELVO_BIN_DIR) / "System" / "Tools" / "Zavitovy.DXF", m_tools / "Zavitovy.DXF",
                      fs::copy_options::skip_existing);
        char tools[300];
        std::snprintf(tools, sizeof tools,
                      "Tool1=Uberaci,0,0,0,0,%.17g,9,0,0\nTool2=Dokoncovaci,0,0,0,0,%.17g,9,0,0\n"
                      "Tool3=Dokoncovaci,0,0,0,0,%.17g,9,0,0\nTool4=Zavitovy,0,0,0,0,0,9,0,0\n",
                      radius1, radius2, radius2);
        WriteSettingsFile(diameter, 0, length, startX, 4, tools);
    }

    // Fast, then paced at speed 1 under the fixed steps given and the seeded clocks: each ends
    // normally with the fast run's area (the given one within a thousandth of a square millimetre).
    void EndsWithItsAreaAtEveryClock(const std::string& program, double area, std::vector<uint32_t> steps,
                                     std::vector<unsigned> seeds)
    {
        const Verdict fast = Run(program, nullptr);
        ASSERT_EQ(fast.error, "") << Describe(fast);
        EXPECT_NEAR(fast.area, area, 1e-3);
        std::vector<Pacing> pacings;
        for (const uint32_t ms : steps)
            pacings.push_back({{ms}});
        for (const unsigned seed : seeds)
            pacings.push_back(Seeded(seed));
        for (const Pacing& pacing : pacings) {
            SteppingClock clock(pacing.steps);
            const Verdict v = Run(program, &clock, pacing.speed);
            EXPECT_EQ(v.error, "") << pacing.Name() << ": " << Describe(v);
            EXPECT_NEAR(v.area, fast.area, 1e-3) << pacing.Name();
        }
        std::printf("%lld of %lld clips decided by the exact clip\n", sim::ExactClipsDone(), sim::ClipsDone());
    }

    // The roughing loop, the finishing pass and the thread under the clocks given.
    void RoughingLoopEndsWithItsArea(std::vector<uint32_t> steps, std::vector<unsigned> seeds);
};

// A roughing loop, a finishing pass and a thread on a bar of 50 by 100; its G1 X52 up the shoulder
// ended in the internal error under steps of 1, 2, 4, 5 and 10 ms. A paced run of it takes several
// seconds under the sanitizers: its clocks are three tests, which ctest runs side by side.
void ClipFallback::RoughingLoopEndsWithItsArea(std::vector<uint32_t> steps, std::vector<unsigned> seeds)
{
    WriteSetUp(50, 100, 60, 0.8, 0.2);
    EndsWithItsAreaAtEveryClock("G90 G95\nT1 M6 D1.6\nS1600 M3 M8\nG0 X52 Z2\nP10 = 46\nWHILE P10 > 30\n"
                                "  G0 X P10\n  G1 Z-30 F0.3\n  G0 X P10 + 2 Z-29\n  G0 Z2\n  P10 = P10 - 4\nEND\n"
                                "G0 X27 Z1\nG1 X30 Z-0.5\nG1 Z-30\nG1 X52\nG0 Z5\nT4 M6\nS700 M3\nP20 = 29.4\n"
                                "FOR P21 = 1 TO 6\n  G0 X P20 Z5\n  G33 Z-21 K1.5\n  G0 X33\n  G0 Z5\n"
                                "  P20 = P20 - 0.25\n  IF P20 < 28.16 THEN\n    P20 = 28.16\n  END\nEND\n"
                                "G0 X60 Z20\nM9 M5\nM30\n",
                                2192.949, std::move(steps), std::move(seeds));
}

// A run's cost goes as the inverse of its step: steps of 1 and 2 ms cost as much as those of 3 to 12.
TEST_F(ClipFallback, ARoughingLoopAFinishingPassAndAThreadEndAtStepsOf1And2Ms)
{
    RoughingLoopEndsWithItsArea({1, 2}, {});
}

TEST_F(ClipFallback, ARoughingLoopAFinishingPassAndAThreadEndAtStepsOf3To6Ms)
{
    RoughingLoopEndsWithItsArea({3, 4, 5, 6}, {});
}

TEST_F(ClipFallback, ARoughingLoopAFinishingPassAndAThreadEndAtStepsOf7To12Ms)
{
    RoughingLoopEndsWithItsArea({7, 8, 9, 10, 11, 12}, {});
}

TEST_F(ClipFallback, ARoughingLoopAFinishingPassAndAThreadEndAtSeededClocks)
{
    RoughingLoopEndsWithItsArea({}, {3, 17, 101});
}

// One pass with a nose given as D3.2 (the float 1.60000002384 rounding the drawing's tip) to a
// depth whose end the nose's chords met at the tolerances' edge: 10 of the 12 fixed steps failed.
TEST_F(ClipFallback, APlainPassWithANoseGivenAsDEndsAtEveryClock)
{
    WriteSetUp(40, 80, 80, 1.6, 1.6);
    EndsWithItsAreaAtEveryClock("G90 G94\nT2 M6 D3.2\nS800 M3\nG0 X45 Z5\nG0 X36.4 Z2\nG1 Z-2.8420199 F300\n"
                                "G0 X45 Z-1\nG0 Z5\nM30\n",
                                1595.436, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, {3, 17, 101});
}

}  // namespace
