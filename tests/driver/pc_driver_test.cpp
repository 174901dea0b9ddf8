// The PC driver stepped tick by tick on a manual clock: INI keys, the command records its calls
// build, numbering and busy answers, errors, auto-start, the count-down, keys and the spindle.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <limits>
#include <span>
#include <sstream>
#include <vector>

#include "include/xexec.h"
#include "tests/driver/pc_driver_rig.h"
#include "tests/support/temp_folder.h"
#include "toolchain/console_script_app.h"

namespace {

using platform::Key;
using Pos = std::array<double, 4>;

// A driver on the machine of machine.ini, bound by a worker (Init) and ready for commands.
class DriverTest : public testing::Test {
protected:
    void SetUp() override { d.Init(nullptr, 0, 0, nullptr); }

    DriverRig rig;
    CZelvo_PCDrv2& d = rig.Driver();
};
using AutoStart = DriverTest;
using CommandRecord = DriverTest;
using CornerParams = DriverTest;
using CountDown = DriverTest;
using DriverErrors = DriverTest;
using DriverPosition = DriverTest;
using DriverStop = DriverTest;
using HandMove = DriverTest;
using Numbering = DriverTest;
using RealClock = DriverTest;
using Spindle = DriverTest;
using Sleep = DriverTest;

TEST(DriverSettings, IniKeysAndTheirDefaults)
{
    DriverRig rig;
    CZelvo_PCDrv2& d = rig.Driver();
    EXPECT_EQ(d.MaximalFeed(), 100) << "an FMAX of 100 or less gives 100";
    EXPECT_EQ(d.Resolution(0), 1000) << "an LSB of 0 keeps the resolution";
    EXPECT_DOUBLE_EQ(d.Resolution(1), 200);
    EXPECT_DOUBLE_EQ(d.Resolution(2), 1000);
    d.Init(nullptr, 0, 0, nullptr);
    const INTERP_COMMAND p = d.ParameterCommand();
    EXPECT_EQ(p.m_kind, INTERP_CMD_SET_PARAMS);
    EXPECT_EQ(p.m_paramCount, 7);
    EXPECT_EQ(p.m_axisCount, 8);
    EXPECT_EQ(p.m_accelMmPerS2, 5);
    EXPECT_EQ(p.m_decelMmPerS2, 4);
    EXPECT_EQ(p.m_emergencyDecelMmPerS2, 10);
    EXPECT_EQ(p.m_ramp, 1);
    EXPECT_EQ(p.m_startAngleDeg, 20);
    EXPECT_EQ(p.m_endAngleDeg, 50);
    EXPECT_EQ(p.m_backlash[0], 0.02);
    EXPECT_DOUBLE_EQ(p.m_backlashStep[0], 0.001);
    EXPECT_EQ(p.m_inPositionTolerance, 1e-5);
    EXPECT_EQ(p.m_minimalFeed, 0);
    EXPECT_EQ(p.m_spindleIncPerRev, 4000);
    EXPECT_EQ(p.m_spindleStartWindow, 1000);
    EXPECT_EQ(p.m_traceLevel, 0);
    EXPECT_EQ(d.LastCommand().m_kind, INTERP_CMD_SET_PARAMS);
    EXPECT_EQ(d.LastCommand().m_result, INTERPOLATOR_OK) << "sent to the interpolator";
}

// A value that is no number (empty, nan and inf included), or one whose sign its key cannot take,
// keeps the driver's default, and the host's trace names the key; FMAX and the LSB keys are read
// before the tool chain sets the host, so their complaints wait for it. A rate below 1 mm/s/s runs
// at 1, an FMAX of 100 or less at 100, and a negative backlash is the backlash on the way down.
TEST(DriverSettings, RefusedValuesKeepTheirDefaultsAndNameTheirKeys)
{
    testsupport::TempFolder folder("zelvo_driver_");
    const std::string ini = folder
                                .Write("machine.ini", "[CNC]\nFMAX=0\nLSBX=-0.01\nLSBZ=nan\nACC=0.000001\nDEC=-2\n"
                                                      "EMERGENCY_DEC=fast\nRamp=1\nStartAngle=nan\nEndAngle=45\n"
                                                      "BacklashX=-0.05\nEMAX=0\nMinimalFeed=inf\n")
                                .string();
    DriverRig rig(ini.c_str());
    CZelvo_PCDrv2& d = rig.Driver();
    EXPECT_EQ(d.MaximalFeed(), 100);
    EXPECT_DOUBLE_EQ(d.Resolution(0), 200);
    EXPECT_DOUBLE_EQ(d.Resolution(2), 200);

    std::ostringstream trace;
    CConsoleScriptApp host(ini, &trace, &trace);
    d.SetScriptApp(&host);
    const auto line = [](const char* key, const char* what, const char* value) {
        return std::string("Hodnota ") + key + " v sekci [CNC] souboru INI " + what + " Platí výchozí hodnota " +
               value + ".\n";
    };
    EXPECT_EQ(trace.str(), line("LSBX", "nesmí být záporná.", "0.005") + line("LSBZ", "není číslo.", "0.005") +
                               "Hodnota FMAX v sekci [CNC] souboru INI je menší než 100. Platí nejmenší hodnota "
                               "100.\n");

    trace.str("");
    d.Init(nullptr, 0, 0, nullptr);
    const INTERP_COMMAND p = d.ParameterCommand();
    EXPECT_EQ(p.m_accelMmPerS2, 1);
    EXPECT_EQ(p.m_decelMmPerS2, 2.5);
    EXPECT_EQ(p.m_emergencyDecelMmPerS2, 10);
    EXPECT_EQ(p.m_ramp, 1);
    EXPECT_EQ(p.m_startAngleDeg, 30);
    EXPECT_EQ(p.m_endAngleDeg, 45);
    EXPECT_EQ(p.m_backlash[0], -0.05);
    EXPECT_DOUBLE_EQ(p.m_backlashStep[0], -0.0025);
    EXPECT_EQ(p.m_inPositionTolerance, 1e-5);
    EXPECT_EQ(p.m_minimalFeed, 0);
    EXPECT_EQ(trace.str(), "Hodnota ACC v sekci [CNC] souboru INI je menší než 1. Platí nejmenší hodnota 1.\n" +
                               line("DEC", "není kladné číslo.", "2.5") + line("EMERGENCY_DEC", "není číslo.", "10") +
                               line("StartAngle", "není číslo.", "30") + line("EMAX", "není kladné číslo.", "0.00001") +
                               line("MinimalFeed", "není číslo.", "0"));

    // Told once per reading of the INI file, not at every run start; and the machine moves.
    trace.str("");
    d.Init(nullptr, 0, 0, nullptr);
    EXPECT_EQ(trace.str(), "");
    CMD_PARAMS move = DriverRig::Block(1, {10, 0, -10, 0}, 1000);
    d.LinearMove(&move);
    d.Start(2);
    ASSERT_TRUE(rig.RunUntilIdle());
    EXPECT_NEAR(rig.Position()[2], -10, 1e-3);
}

// What a driver reads from its INI file, for a table of INI lines.
namespace setting {

using Read = double (*)(CZelvo_PCDrv2&);
constexpr Read MaxFeed = [](CZelvo_PCDrv2& d) { return double(d.MaximalFeed()); };
constexpr Read ResolutionX = [](CZelvo_PCDrv2& d) { return double(d.Resolution(0)); };
constexpr Read ResolutionC = [](CZelvo_PCDrv2& d) { return double(d.Resolution(3)); };
constexpr Read Acceleration = [](CZelvo_PCDrv2& d) { return double(d.ParameterCommand().m_accelMmPerS2); };
constexpr Read Deceleration = [](CZelvo_PCDrv2& d) { return double(d.ParameterCommand().m_decelMmPerS2); };
constexpr Read EmergencyDeceleration = [](CZelvo_PCDrv2& d) {
    return double(d.ParameterCommand().m_emergencyDecelMmPerS2);
};
constexpr Read InPosition = [](CZelvo_PCDrv2& d) { return double(d.ParameterCommand().m_inPositionTolerance); };
constexpr Read MinimalFeed = [](CZelvo_PCDrv2& d) { return double(d.ParameterCommand().m_minimalFeed); };
constexpr Read BacklashX = [](CZelvo_PCDrv2& d) { return double(d.ParameterCommand().m_backlash[0]); };
constexpr Read BacklashC = [](CZelvo_PCDrv2& d) { return double(d.ParameterCommand().m_backlash[3]); };
constexpr Read StartAngle = [](CZelvo_PCDrv2& d) { return double(d.ParameterCommand().m_startAngleDeg); };
constexpr Read EndAngle = [](CZelvo_PCDrv2& d) { return double(d.ParameterCommand().m_endAngleDeg); };
constexpr Read Ramp = [](CZelvo_PCDrv2& d) { return double(d.ParameterCommand().m_ramp); };
constexpr Read PreferWantedSpeed = [](CZelvo_PCDrv2& d) { return double(d.ParameterCommand().m_preferWantedSpeed); };
constexpr Read IncPerRev = [](CZelvo_PCDrv2& d) { return double(d.ParameterCommand().m_spindleIncPerRev); };
constexpr Read StartWindow = [](CZelvo_PCDrv2& d) { return double(d.ParameterCommand().m_spindleStartWindow); };
constexpr Read TraceLevel = [](CZelvo_PCDrv2& d) { return double(d.ParameterCommand().m_traceLevel); };
constexpr Read MTimeout = [](CZelvo_PCDrv2& d) {
    CMD_PARAMS m = DriverRig::Block(8, {kNotGiven, kNotGiven, kNotGiven, kNotGiven});
    d.MFunction(&m, 0);
    return double(d.LastBlockCommand().m_mFunctionTimeoutUs);
};

struct Case {
    const char* lines;  // of [CNC]; the first one's key is the one named
    Read read;
    double expected;
    const char* told;  // what the host's trace says after "Hodnota KEY v sekci [CNC] souboru INI "
};

// Each case's lines as the INI file of a driver that a worker binds and a run starts: the value
// taken, and the key named once with it, or nothing said.
void ExpectTaken(std::span<const Case> cases)
{
    for (const Case& c : cases) {
        testsupport::TempFolder folder("zelvo_driver_");
        const std::string ini = folder.Write("machine.ini", std::string("[CNC]\n") + c.lines + "\n").string();
        DriverRig rig(ini.c_str());
        CZelvo_PCDrv2& d = rig.Driver();
        std::ostringstream trace;
        CConsoleScriptApp host(ini, &trace, &trace);
        d.SetScriptApp(&host);
        d.Init(nullptr, 0, 0, nullptr);  // the worker binds the driver
        d.Init(nullptr, 0, 0, nullptr);  // a run starts: the keys read again, a value refused not told again
        EXPECT_DOUBLE_EQ(c.read(d), c.expected) << c.lines;
        const std::string key(c.lines, std::strchr(c.lines, '='));
        EXPECT_EQ(trace.str(), *c.told ? "Hodnota " + key + " v sekci [CNC] souboru INI " + c.told + "\n" : "")
            << c.lines;
    }
}

}  // namespace setting

// A value keeps the meaning its number gives it: a decimal comma reads as in a part program, the
// number that leads a value followed by other text is taken, and a value beyond any lathe is held
// at the bound (an LSB of 1e308 would leave the axis standing, one of 1e-307 report it at infinity,
// an EMAX of 1e308 end every move at once); each of these is named with the value taken. Only a
// value without a number, or with a sign the key cannot take, keeps the default.
TEST(DriverSettings, ValuesReadAsWrittenAndWithinReason)
{
    using namespace setting;
    const Read maxFeed = MaxFeed, resolutionX = ResolutionX, acceleration = Acceleration, deceleration = Deceleration,
               inPosition = InPosition, minimalFeed = MinimalFeed, backlashX = BacklashX, incPerRev = IncPerRev,
               startWindow = StartWindow, traceLevel = TraceLevel, mTimeout = MTimeout;
    const Case cases[] = {
        {"FMAX=100", maxFeed, 100, ""},
        {"FMAX=-5", maxFeed, 100, "je menší než 100. Platí nejmenší hodnota 100."},
        {"FMAX=1500,5", maxFeed, 1500.5, ""},
        {"FMAX=+2500.5", maxFeed, 2500.5, ""},
        {"FMAX=5000 ; rapid traverse", maxFeed, 5000, ""},
        {"FMAX=5000;mm/min", maxFeed, 5000, "má za číslem text „;mm/min“. Platí hodnota 5000."},
        {"FMAX=5000mm", maxFeed, 5000, "má za číslem text „mm“. Platí hodnota 5000."},
        {"FMAX=1,5,3", maxFeed, 100, "má za číslem text „,3“ a je menší než 100. Platí nejmenší hodnota 100."},
        {"FMAX=1 500", maxFeed, 100, "má za číslem text „500“ a je menší než 100. Platí nejmenší hodnota 100."},
        {"FMAX=", maxFeed, 1000, "není číslo. Platí výchozí hodnota 1000."},
        {"FMAX=mm", maxFeed, 1000, "není číslo. Platí výchozí hodnota 1000."},
        {"FMAX=inf", maxFeed, 1000, "není číslo. Platí výchozí hodnota 1000."},
        {"FMAX=nan", maxFeed, 1000, "není číslo. Platí výchozí hodnota 1000."},
        {"FMAX=2000000", maxFeed, 1e6, "je větší než 1000000. Platí největší hodnota 1000000."},
        {"FMAX=1e999", maxFeed, 1e6, "je větší než 1000000. Platí největší hodnota 1000000."},
        {"LSBX=0,002", resolutionX, 500, ""},
        {"LSBX=1e308", resolutionX, 1, "je větší než 1. Platí největší hodnota 1."},
        // Finer than a nanometre: 1 / LSB scales every position reported, 100 mm to infinity.
        {"LSBX=1e-307", resolutionX, 1e6, "je menší než 0.000001. Platí nejmenší hodnota 0.000001."},
        {"LSBX=0,000001", resolutionX, 1e6, ""},
        {"ACC=0,5", acceleration, 1, "je menší než 1. Platí nejmenší hodnota 1."},
        {"ACC=750", acceleration, 750, ""},
        {"ACC=1000000", acceleration, 1e5, "je větší než 100000. Platí největší hodnota 100000."},
        {"DEC=1e9", deceleration, 1e5, "je větší než 100000. Platí největší hodnota 100000."},
        {"EMAX=1e308", inPosition, 1, "je větší než 1. Platí největší hodnota 1."},
        {"EMAX=0,001", inPosition, 0.001, ""},
        {"MinimalFeed=1e9", minimalFeed, 1e4, "je větší než 10000. Platí největší hodnota 10000."},
        {"BacklashX=5", backlashX, 1, "je větší než 1. Platí největší hodnota 1."},
        {"BacklashX=-5", backlashX, -1, "je menší než -1. Platí nejmenší hodnota -1."},
        {"SPINDLE_INC_PER_REV=abc", incPerRev, 10000, "není číslo. Platí výchozí hodnota 10000."},
        {"SPINDLE_INC_PER_REV=0", incPerRev, 10000, "není kladné číslo. Platí výchozí hodnota 10000."},
        {"SPINDLE_INC_PER_REV=-5", incPerRev, 10000, "není kladné číslo. Platí výchozí hodnota 10000."},
        {"SPINDLE_INC_PER_REV=4000.5", incPerRev, 4000, "má za číslem text „.5“. Platí hodnota 4000."},
        {"SPINDLE_INC_PER_REV=99999999999", incPerRev, 2147483647,
         "je větší než 2147483647. Platí největší hodnota 2147483647."},
        {"SPINDLE_START_PULSE_WINDOW=", startWindow, 1000, "není číslo. Platí výchozí hodnota 1000."},
        {"Log=two", traceLevel, 0, "není číslo. Platí výchozí hodnota 0."},
        // Microseconds: the most a whole number holds keeps an M function 35 minutes; over an hour
        // is taken as that, and said once.
        {"MFUNC_TIMEOUT=2147483647", mTimeout, 2147483647, ""},
        {"MFUNC_TIMEOUT=3600000001", mTimeout, 2147483647,
         "je větší než 2147483647. Platí největší hodnota 2147483647."},
        {"MFUNC_TIMEOUT=-1", mTimeout, 0, "nesmí být záporná. Platí výchozí hodnota 0."},
    };
    ExpectTaken(cases);
}

// Every key of the driver with a value below its range, above it and of the wrong sign: held at
// the bound it passes, or the default where the sign is one the key cannot take, and named once
// with the value taken. FMAX takes any sign: 100 or less gives 100. EndAngle below StartAngle and
// EMERGENCY_DEC below DEC are raised to it, as the interpolator takes them; PreferWantedSpeed is
// a switch, off for a number that rounds to 0 and on for any other.
TEST(DriverSettings, EveryKeyBelowAboveAndOfTheWrongSignIsTakenAsTheInterpolatorTakesItAndNamed)
{
    using namespace setting;
    const Case cases[] = {
        {"LSBX=0.0000001", ResolutionX, 1e6, "je menší než 0.000001. Platí nejmenší hodnota 0.000001."},
        {"LSBX=2", ResolutionX, 1, "je větší než 1. Platí největší hodnota 1."},
        {"LSBX=-0.01", ResolutionX, 200, "nesmí být záporná. Platí výchozí hodnota 0.005."},
        {"LSBC=-1", ResolutionC, 200, "nesmí být záporná. Platí výchozí hodnota 0.005."},
        {"FMAX=99", MaxFeed, 100, "je menší než 100. Platí nejmenší hodnota 100."},
        {"FMAX=-100", MaxFeed, 100, "je menší než 100. Platí nejmenší hodnota 100."},
        {"FMAX=0", MaxFeed, 100, "je menší než 100. Platí nejmenší hodnota 100."},
        {"FMAX=1000001", MaxFeed, 1e6, "je větší než 1000000. Platí největší hodnota 1000000."},
        {"ACC=0.5", Acceleration, 1, "je menší než 1. Platí nejmenší hodnota 1."},
        {"ACC=100001", Acceleration, 1e5, "je větší než 100000. Platí největší hodnota 100000."},
        {"ACC=-500", Acceleration, 2.5, "není kladné číslo. Platí výchozí hodnota 2.5."},
        {"DEC=0.5", Deceleration, 1, "je menší než 1. Platí nejmenší hodnota 1."},
        {"DEC=-500", Deceleration, 2.5, "není kladné číslo. Platí výchozí hodnota 2.5."},
        {"EMERGENCY_DEC=0.5", EmergencyDeceleration, 2.5, "je menší než DEC (2.5). Platí nejmenší hodnota 2.5."},
        {"EMERGENCY_DEC=200\nDEC=500", EmergencyDeceleration, 500,
         "je menší než DEC (500). Platí nejmenší hodnota 500."},
        {"EMERGENCY_DEC=500\nDEC=500", EmergencyDeceleration, 500, ""},
        {"EMERGENCY_DEC=200000", EmergencyDeceleration, 1e5, "je větší než 100000. Platí největší hodnota 100000."},
        {"EMERGENCY_DEC=-10", EmergencyDeceleration, 10, "není kladné číslo. Platí výchozí hodnota 10."},
        // A default below DEC is DEC: nothing written, nothing to name.
        {"DEC=500", EmergencyDeceleration, 500, ""},
        {"EMERGENCY_DEC=abc\nDEC=500", EmergencyDeceleration, 500, "není číslo. Platí výchozí hodnota 500."},
        {"EMAX=0", InPosition, 1e-5, "není kladné číslo. Platí výchozí hodnota 0.00001."},
        {"EMAX=2", InPosition, 1, "je větší než 1. Platí největší hodnota 1."},
        {"EMAX=-0.001", InPosition, 1e-5, "není kladné číslo. Platí výchozí hodnota 0.00001."},
        {"MinimalFeed=0", MinimalFeed, 0, ""},
        {"MinimalFeed=10001", MinimalFeed, 1e4, "je větší než 10000. Platí největší hodnota 10000."},
        {"MinimalFeed=-1", MinimalFeed, 0, "nesmí být záporná. Platí výchozí hodnota 0."},
        {"BacklashX=-1.5", BacklashX, -1, "je menší než -1. Platí nejmenší hodnota -1."},
        {"BacklashC=1.5", BacklashC, 1, "je větší než 1. Platí největší hodnota 1."},
        {"BacklashX=-0.02", BacklashX, -0.02, ""},
        {"StartAngle=-30", StartAngle, -30, ""},
        {"StartAngle=400", StartAngle, 400, ""},
        {"EndAngle=20\nStartAngle=45", EndAngle, 45, "je menší než StartAngle (45). Platí nejmenší hodnota 45."},
        {"EndAngle=-60", EndAngle, 30, "je menší než StartAngle (30). Platí nejmenší hodnota 30."},
        {"EndAngle=400", EndAngle, 400, ""},
        {"EndAngle=45\nStartAngle=45", EndAngle, 45, ""},
        // A default below StartAngle is StartAngle.
        {"StartAngle=70", EndAngle, 70, ""},
        {"Ramp=-3", Ramp, -3, ""},
        {"Ramp=7", Ramp, 7, ""},
        {"PreferWantedSpeed=1", PreferWantedSpeed, 1, ""},
        {"PreferWantedSpeed=0", PreferWantedSpeed, 0, ""},
        {"PreferWantedSpeed=-1", PreferWantedSpeed, 1, "není 0 ani 1. Platí hodnota 1."},
        {"PreferWantedSpeed=0.7", PreferWantedSpeed, 1, "není 0 ani 1. Platí hodnota 1."},
        {"PreferWantedSpeed=5", PreferWantedSpeed, 1, "není 0 ani 1. Platí hodnota 1."},
        {"PreferWantedSpeed=0.4", PreferWantedSpeed, 0, "není 0 ani 1. Platí hodnota 0."},
        {"PreferWantedSpeed=-0.5", PreferWantedSpeed, 1, "není 0 ani 1. Platí hodnota 1."},
        {"SPINDLE_INC_PER_REV=0", IncPerRev, 10000, "není kladné číslo. Platí výchozí hodnota 10000."},
        {"SPINDLE_INC_PER_REV=2147483648", IncPerRev, 2147483647,
         "je větší než 2147483647. Platí největší hodnota 2147483647."},
        {"SPINDLE_INC_PER_REV=-10000", IncPerRev, 10000, "není kladné číslo. Platí výchozí hodnota 10000."},
        {"SPINDLE_START_PULSE_WINDOW=0", StartWindow, 1000, "není kladné číslo. Platí výchozí hodnota 1000."},
        {"SPINDLE_START_PULSE_WINDOW=2147483648", StartWindow, 2147483647,
         "je větší než 2147483647. Platí největší hodnota 2147483647."},
        {"SPINDLE_START_PULSE_WINDOW=-1", StartWindow, 1000, "není kladné číslo. Platí výchozí hodnota 1000."},
        {"MFUNC_TIMEOUT=0", MTimeout, 0, ""},
        {"MFUNC_TIMEOUT=2147483648", MTimeout, 2147483647,
         "je větší než 2147483647. Platí největší hodnota 2147483647."},
        {"MFUNC_TIMEOUT=-5", MTimeout, 0, "nesmí být záporná. Platí výchozí hodnota 0."},
        {"Log=-2147483649", TraceLevel, -2147483648.0, "je menší než -2147483648. Platí nejmenší hodnota -2147483648."},
        {"Log=2147483648", TraceLevel, 2147483647, "je větší než 2147483647. Platí největší hodnota 2147483647."},
        {"Log=-1", TraceLevel, -1, ""},
    };
    ExpectTaken(cases);
}

TEST(DriverSettings, CaptionAndLogo)
{
    DriverRig rig;
    EXPECT_STREQ(rig.Driver().GetCaption(), "Movara");
    const DriverLogo* logo = rig.Driver().GetLogo();
    ASSERT_NE(logo, nullptr);
    ASSERT_GT(logo->size, 8u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(logo->data), 8), "\x89PNG\r\n\x1a\n");
}

TEST(DriverSettings, MissingIniFileGivesTheDefaults)
{
    DriverRig rig(ZELVO_TEST_DATA_DIR "/driver/no-such.ini");
    CZelvo_PCDrv2& d = rig.Driver();
    EXPECT_EQ(d.MaximalFeed(), 1000);
    for (int axis = 0; axis < 4; ++axis)
        EXPECT_DOUBLE_EQ(d.Resolution(axis), 200);
    d.Init(nullptr, 0, 0, nullptr);
    const INTERP_COMMAND p = d.ParameterCommand();
    EXPECT_EQ(p.m_accelMmPerS2, 2.5);
    EXPECT_EQ(p.m_decelMmPerS2, 2.5);
    EXPECT_EQ(p.m_ramp, 2);
    EXPECT_EQ(p.m_startAngleDeg, 30);
    EXPECT_EQ(p.m_endAngleDeg, 60);
    EXPECT_EQ(p.m_spindleIncPerRev, 10000);
}

TEST(DriverSettings, TheBuiltIniDrivesTheAxesAtAUsableRate)
{
    // The INI file the build ships beside the program: in machine mode a 100 mm rapid takes a
    // moment of machine time, where the driver's own defaults need over 15 s for it.
    DriverRig rig(ZELVO_BIN_DIR "/Zelvo.INI");
    CZelvo_PCDrv2& d = rig.Driver();
    d.Init(nullptr, 0, 0, nullptr);
    const int64_t startUs = rig.Clock().m_us;
    CMD_PARAMS rapid = DriverRig::Block(0, {100, 0, 0, 0});
    d.LinearMove(&rapid);
    d.Start(2);
    ASSERT_TRUE(rig.RunUntilIdle());
    EXPECT_NEAR(rig.Position()[0], 100, 1e-3);
    constexpr int64_t kMachineTimeLimitUs = 3'000'000;
    EXPECT_LT(rig.Clock().m_us - startUs, kMachineTimeLimitUs);
}

// The built INI file names the M functions' time-out with its unit and the M functions that wait for
// it, and takes none: an M function on the emulator is done at once.
TEST(DriverSettings, TheBuiltIniSaysThatMFunctionsWaitForNoTimeout)
{
    std::ifstream in(ZELVO_BIN_DIR "/Zelvo.INI");
    std::string line, comment;
    bool found = false;
    while (!found && std::getline(in, line)) {
        found = line == "MFUNC_TIMEOUT=0";
        if (!found)
            comment = line.rfind(';', 0) == 0 ? comment + line : "";
    }
    ASSERT_TRUE(found);
    EXPECT_NE(comment.find("microseconds"), std::string::npos) << comment;
    // Which M functions wait for it: a program's M10 and up never reach the machine.
    EXPECT_NE(comment.find("M01, M07, M08 and M09"), std::string::npos) << comment;
    EXPECT_NE(comment.find("M10 and up reach no machine"), std::string::npos) << comment;
    DriverRig rig(ZELVO_BIN_DIR "/Zelvo.INI");
    CZelvo_PCDrv2& d = rig.Driver();
    d.Init(nullptr, 0, 0, nullptr);
    CMD_PARAMS m = DriverRig::Block(8, {kNotGiven, kNotGiven, kNotGiven, kNotGiven});
    d.MFunction(&m, 0);
    EXPECT_EQ(d.LastBlockCommand().m_mFunctionTimeoutUs, 0);
}

TEST_F(DriverPosition, GetPosRoundsToTheAxisResolution)
{
    CMD_PARAMS move = DriverRig::Block(1, {1.23456, 0.0126, kNotGiven, kNotGiven}, 100);
    d.LinearMove(&move);
    d.Start(2);
    ASSERT_TRUE(rig.RunUntilIdle());
    CMD_PARAMS query = DriverRig::Block(0, {-0.00123, 2.0071, kNotGiven, 0});
    EXPECT_EQ(d.GetPos(&query, 0), 1);
    EXPECT_DOUBLE_EQ(query.m_start[0], 1.235);  // 1000 increments per mm
    EXPECT_DOUBLE_EQ(query.m_start[1], 0.015);  // 200
    EXPECT_EQ(query.m_rawStart[0], query.m_start[0]);
    EXPECT_DOUBLE_EQ(query.m_end[0], -0.001);
    EXPECT_DOUBLE_EQ(query.m_end[1], 2.005);
    EXPECT_EQ(query.m_end[2], kNotGiven) << "a coordinate left out stays left out";
    EXPECT_EQ(query.m_rawEnd[1], query.m_end[1]);
    EXPECT_EQ(query.Letter('S'), 0);
    EXPECT_EQ(query.m_feedMode, 1);
}

TEST_F(DriverPosition, InitWritesTheMachineStateOnlyWhereTheArrayReaches)
{
    CMD_PARAMS move = DriverRig::Block(1, {1, 2, 3, kNotGiven}, 100);
    d.LinearMove(&move);
    d.Start(2);
    ASSERT_TRUE(rig.RunUntilIdle());
    std::vector<double> P(120, -1.0);
    d.Init(P.data(), static_cast<int>(P.size()), 0, nullptr);
    EXPECT_EQ(P[117], 1);
    EXPECT_EQ(P[118], 2);
    EXPECT_EQ(P[119], 3);
    EXPECT_EQ(P[115], 17);
    EXPECT_EQ(P[112], 0);
    EXPECT_EQ(P[116], -1) << "untouched";
}

// What each driver call puts into the command record it sends.
struct RecordCase {
    const char* name;
    CMD_PARAMS block;
    double spindleRpm;
    int kind;
    double feed;
    int feedType;
    double accel, decel;
    double startAngle, endAngle;
};

CMD_PARAMS WithS(CMD_PARAMS b, float s)
{
    b.Letter('S') = s;
    return b;
}

const RecordCase kRecords[] = {
    {"RapidMovesAtMaximalFeedAndStopsAtItsJunction", DriverRig::Block(0, {5, 0, 0, 0}), 0, INTERP_CMD_LINEAR, 100,
     FEED_PER_MINUTE, 0, 0, 0, 0},
    {"FeedPerMinuteCarriesTheCornerAngles", DriverRig::Block(1, {5, 0, 0, 0}, 60), 0, INTERP_CMD_LINEAR, 60,
     FEED_PER_MINUTE, 0, 0, 20, 50},
    {"FeedAboveTheMaximumIsCapped", DriverRig::Block(1, {5, 0, 0, 0}, 5000), 0, INTERP_CMD_LINEAR, 100, FEED_PER_MINUTE,
     0, 0, 20, 50},
    {"ZeroFeedBecomesOne", DriverRig::Block(1, {5, 0, 0, 0}, 0), 0, INTERP_CMD_LINEAR, 1, FEED_PER_MINUTE, 0, 0, 20,
     50},
    {"FeedPerRevolutionScalesTheRatesBySixtyOverS", WithS(DriverRig::Block(1, {5, 0, 0, 0}, 0.2f, 0), 500), 0,
     INTERP_CMD_LINEAR, 0.2f, FEED_PER_REVOLUTION, 0.12 * 5, 0.12 * 4, 20, 50},
    {"FeedPerRevolutionWithoutSTakesTheSpindleSpeed", DriverRig::Block(1, {5, 0, 0, 0}, 0.2f, 0), 600,
     INTERP_CMD_LINEAR, 0.2f, FEED_PER_REVOLUTION, 0.1 * 5, 0.1 * 4, 20, 50},
    {"FeedPerRevolutionWithoutAnySpeedKeepsTheRates", DriverRig::Block(1, {5, 0, 0, 0}, 0.2f, 0), 0, INTERP_CMD_LINEAR,
     0.2f, FEED_PER_REVOLUTION, 5, 4, 20, 50},
    {"ThreadRunsWithTheSpindleOnTheInterpolatorsRates", DriverRig::Block(33, {0, 0, -5, 0}, 1.5f, 0), 600,
     INTERP_CMD_LINEAR, 1.5f, FEED_THREAD, 0, 0, 20, 50},
};

void PrintTo(const RecordCase& c, std::ostream* os)
{
    *os << c.name;
}

class CommandRecordTable : public testing::TestWithParam<RecordCase> {};

TEST_P(CommandRecordTable, CarriesFeedRatesAndAngles)
{
    const RecordCase& c = GetParam();
    DriverRig rig;
    CZelvo_PCDrv2& d = rig.Driver();
    d.Init(nullptr, 0, 0, nullptr);
    d.SetSpindleSpeed(c.spindleRpm);
    CMD_PARAMS block = c.block;
    if (block.m_function == 33)
        d.ThreadMove(&block);
    else
        d.LinearMove(&block);
    const INTERP_COMMAND sent = d.LastBlockCommand();
    EXPECT_EQ(sent.m_kind, c.kind);
    EXPECT_EQ(sent.m_result, INTERPOLATOR_OK);
    EXPECT_EQ(sent.m_commandId, 1);
    EXPECT_EQ(sent.m_axisCount, 4);
    EXPECT_DOUBLE_EQ(sent.m_feed, c.feed);
    EXPECT_EQ(sent.m_feedType, c.feedType);
    EXPECT_DOUBLE_EQ(sent.m_accelMmPerS2, c.accel);
    EXPECT_DOUBLE_EQ(sent.m_decelMmPerS2, c.decel);
    EXPECT_EQ(sent.m_startAngleDeg, c.startAngle);
    EXPECT_EQ(sent.m_endAngleDeg, c.endAngle);
    for (int axis = 0; axis < 4; ++axis)
        EXPECT_EQ(sent.m_target[axis], c.block.m_end[axis]);
}

INSTANTIATE_TEST_SUITE_P(Cases, CommandRecordTable, testing::ValuesIn(kRecords),
                         [](const testing::TestParamInfo<RecordCase>& info) { return std::string(info.param.name); });

TEST_F(CommandRecord, ArcTakesItsPlaneAndCentreLessTheOffsets)
{
    CMD_PARAMS origin = DriverRig::Block(92, {10, 0, 20, 0});
    d.SetPosition(&origin);  // offsets X 10, Z 20
    CMD_PARAMS arc = DriverRig::Block(3, {20, kNotGiven, 30, kNotGiven}, 60);
    arc.m_argument = 18;
    arc.m_aux[0] = 10;
    arc.m_aux[2] = 30;
    ASSERT_EQ(d.CircularMove(&arc), INTERPOLATOR_OK);
    const INTERP_COMMAND sent = d.LastBlockCommand();
    EXPECT_EQ(sent.m_kind, INTERP_CMD_ARC_CCW);
    EXPECT_EQ(sent.m_planeAxes[0], 0);
    EXPECT_EQ(sent.m_planeAxes[1], 2);
    EXPECT_EQ(sent.m_arcCentre[0], 0);
    EXPECT_EQ(sent.m_arcCentre[1], 10);
    EXPECT_EQ(sent.m_target[0], 10);
    EXPECT_EQ(sent.m_target[2], 10);
    EXPECT_EQ(sent.m_target[1], kNotGiven);
    d.Start(2);
    ASSERT_TRUE(rig.RunUntilIdle());
    const Pos p = rig.Position();
    EXPECT_NEAR(p[0], 20, 1e-9);
    EXPECT_NEAR(p[2], 30, 1e-9);
}

TEST_F(CommandRecord, MFunctionCarriesItsLettersAndTheNextNumber)
{
    CMD_PARAMS m = DriverRig::Block(8, {0, 0, 0, 0});
    m.Letter('S') = 800;
    d.MFunction(&m, 0);
    const INTERP_COMMAND sent = d.LastBlockCommand();
    EXPECT_EQ(sent.m_kind, INTERP_CMD_M_FUNCTION);
    EXPECT_EQ(sent.m_mNumber, 8);
    EXPECT_EQ(sent.m_letters['S' - 'A'], 800);
    EXPECT_EQ(sent.m_letterCount, 26);
    EXPECT_EQ(sent.m_commandId, 1);
    EXPECT_EQ(sent.m_mFunctionTimeoutUs, 0);
    CMD_PARAMS tool = DriverRig::Block(6, {0, 0, 0, 0});
    tool.Letter('T') = 4.7f;
    d.MFunction(&tool, 0);
    EXPECT_EQ(d.GetTool(), 4) << "M6 keeps T as the tool";
    EXPECT_EQ(d.LastBlockCommand().m_mNumber, 8) << "and sends nothing";
}

TEST_F(CommandRecord, TargetLeftOutKeepsItsAxisWhereThePathEnds)
{
    CMD_PARAMS first = DriverRig::Block(1, {4, 0, 0, 0}, 100);
    CMD_PARAMS second = DriverRig::Block(1, {kNotGiven, 0, -3, kNotGiven}, 100);
    d.LinearMove(&first);
    d.LinearMove(&second);  // queued while X still stands at 0
    d.Start(2);
    double lowestZ = 0;
    while (d.InterpolatorState() != INTERP_STATE_IDLE) {
        rig.Tick();
        const Pos p = rig.Position();
        ASSERT_LE(p[0], 4 + 1e-9);
        lowestZ = std::min(lowestZ, p[2]);
    }
    const Pos p = rig.Position();
    EXPECT_EQ(p[0], 4);
    EXPECT_EQ(p[2], -3);
    EXPECT_EQ(lowestZ, -3);
}

TEST_F(Numbering, CommandsAreNumberedFromSetMotionModeAndIsBusyFollowsThem)
{
    EXPECT_EQ(d.SetMotionMode(1), 1);
    std::vector<CMD_PARAMS> moves = {DriverRig::Block(1, {1, 0, 0, 0}, 100), DriverRig::Block(1, {1, 1, 0, 0}, 100),
                                     DriverRig::Block(1, {1, 1, 0, 0}, 100),  // no move: its number stays taken
                                     DriverRig::Block(1, {0, 1, 0, 0}, 100)};
    EXPECT_EQ(d.LinearMove(&moves[0]), INTERPOLATOR_OK);
    EXPECT_EQ(d.IsBusy(), 1) << "queued shows at once, before any tick";
    EXPECT_EQ(d.LinearMove(&moves[1]), INTERPOLATOR_OK);
    EXPECT_EQ(d.LinearMove(&moves[2]), INTERPOLATOR_ERR_NO_MOVE);
    EXPECT_EQ(d.LinearMove(&moves[3]), INTERPOLATOR_OK);
    EXPECT_EQ(d.LastBlockCommand().m_commandId, 4) << "the number the worker gave it";
    d.Start(2);
    std::vector<int> seen;
    while (d.InterpolatorState() != INTERP_STATE_IDLE) {
        rig.Tick();
        const int busy = d.IsBusy();
        if (seen.empty() || seen.back() != busy)
            seen.push_back(busy);
    }
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 4, 0}));
    EXPECT_EQ(d.GetCurrentCommand(), 4);
    d.SetMotionMode(0);
    CMD_PARAMS again = DriverRig::Block(1, {2, 2, 0, 0}, 100);
    d.LinearMove(&again);
    EXPECT_EQ(d.LastBlockCommand().m_commandId, 1);
}

void ExpectError(const std::function<void()>& call, int code, const std::string& text)
{
    try {
        call();
        ADD_FAILURE() << "no error raised; expected " << text;
    } catch (const xexec& e) {
        EXPECT_EQ(e.m_code, code);
        EXPECT_EQ(e.m_text, text);
        EXPECT_EQ(e.m_line, 12);
        EXPECT_EQ(e.m_fileIndex, 3);
        EXPECT_EQ(e.m_flag, 0);
    }
}

TEST_F(DriverErrors, BusyDriverRefusesThreadAndSetPosition)
{
    CMD_PARAMS move = DriverRig::Block(1, {5, 0, 0, 0}, 100);
    d.LinearMove(&move);
    d.Start(2);
    rig.Ticks(100);
    const Pos before = rig.Position();
    CMD_PARAMS thread = DriverRig::Block(33, {5, 0, -5, 0}, 1);
    ExpectError([&] { d.ThreadMove(&thread); }, 7002, "Zelvo_PCDrv(12): Zelvo PC Driver busy or in G09 mode for G33");
    CMD_PARAMS origin = DriverRig::Block(92, {0, 0, 0, 0});
    ExpectError([&] { d.SetPosition(&origin); }, 7001, "Zelvo_PCDrv(12): Zelvo PC Driver busy for G92");
    ASSERT_TRUE(rig.RunUntilIdle());
    EXPECT_EQ(rig.Position()[0], 5) << "the offsets stayed";
    EXPECT_GT(rig.Position()[0], before[0]);
}

// A target that is no number, or whose count of increments (after the offsets) is beyond the
// machine's 32-bit count, is refused at its line naming axis and value, before it takes a number or
// reaches the interpolator: moves, arc centres and the position G92 calls. The marker of a
// coordinate left out is no target; a value above it is one. Up to the bound a target is taken.
TEST_F(DriverErrors, ATargetThatIsNoPositionOfTheMachineIsRefusedNamingAxisAndValue)
{
    constexpr double kInf = std::numeric_limits<double>::infinity();
    constexpr double kBound = 2147483647 / 1000.0;  // X and Z: 1000 increments a millimetre
    const std::string beyond = " lies beyond the machine's count of 2147483647 increments of 0.001 mm";
    CMD_PARAMS origin = DriverRig::Block(92, {1, 0, 2, 0});
    d.SetPosition(&origin);  // offsets X 1, Z 2
    const struct {
        const char* name;
        int function;
        int axis;
        double value;
        const char* text;  // after "Zelvo_PCDrv(12): Zelvo PC Driver refused "; empty: taken
    } cases[] = {
        {"the issue's rapid", 0, 0, 1e308, "G0: the target X1e+308"},
        {"above the marker", 1, 2, 2e38, "G1: the target Z2e+38"},
        {"no number", 1, 2, std::nan(""), "G1: the target Znan is no finite number"},
        {"negative infinity", 0, 0, -kInf, "G0: the target X-inf is no finite number"},
        {"one increment beyond, less the offset", 1, 0, -kBound - 0.001 + 1, "G1: the target X-2147482.648"},
        {"at the bound, less the offset", 1, 2, kBound + 2, ""},
        {"the marker: left out", 1, 2, kNotGiven, ""},
        // The centre is no word of the line: it is named as a centre, not as the line's X.
        {"the arc's centre", 2, 0, kInf, "G2: the target of the arc's centre Xinf is no finite number"},
        {"the position G92 calls", 92, 2, kBound + 0.001, "G92: the target Z2147483.648"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CMD_PARAMS block = DriverRig::Block(c.function, {0, 0, 0, 0}, 100);
        if (c.function == 2) {
            block.m_argument = 18;  // a half circle about X 0 Z 1 to where the path stands
            block.m_aux[0] = c.value;
            block.m_aux[2] = 1;
        } else {
            block.m_end[c.axis] = c.value;
        }
        const int commandsBefore = d.LastBlockCommand().m_commandId;
        const auto call = [&] {
            if (c.function == 92)
                d.SetPosition(&block);
            else if (c.function == 2)
                d.CircularMove(&block);
            else
                d.LinearMove(&block);
        };
        if (*c.text == 0) {
            EXPECT_NO_THROW(call());
            EXPECT_EQ(d.LastBlockCommand().m_target[c.axis], c.value == kNotGiven ? kNotGiven : c.value - 2);
            d.Stop();
            continue;
        }
        std::string text = std::string("Zelvo_PCDrv(12): Zelvo PC Driver refused ") + c.text;
        if (text.find("finite") == std::string::npos)
            text += beyond;
        ExpectError(call, CZelvo_PCDrv2::kTargetRefused, text);
        EXPECT_EQ(d.LastBlockCommand().m_commandId, commandsBefore) << "the refused block took a number";
        EXPECT_EQ(d.InterpolatorState(), INTERP_STATE_IDLE) << "the refused block reached the interpolator";
    }
    CMD_PARAMS read{};
    d.GetPos(&read, 0);
    EXPECT_EQ(read.m_start[0], 1) << "no refused G92 changed the offsets";
    EXPECT_EQ(read.m_start[2], 2);
}

TEST(Refusals, RefusedCommandIsRaisedAndGivesBackItsNumber)
{
    DriverRig rig(kMachineIni, 3);
    CZelvo_PCDrv2& d = rig.Driver();
    d.Init(nullptr, 0, 0, nullptr);
    CMD_PARAMS arc = DriverRig::Block(2, {10, 0, 0, 0}, 60);
    arc.m_argument = 17;
    arc.m_aux[0] = 3;
    arc.m_aux[1] = 0;
    ExpectError([&] { d.CircularMove(&arc); }, 7003,
                "Zelvo_PCDrv(12): Zelvo PC Driver refused G2: INTERPOLATOR_ERR_INVALID_CIRC_CENTER");
    CMD_PARAMS move = DriverRig::Block(1, {1, 0, 0, 0}, 100);
    d.LinearMove(&move);
    EXPECT_EQ(d.LastBlockCommand().m_commandId, 1);
    for (double x : {2.0, 3.0}) {
        move.m_end[0] = x;
        d.LinearMove(&move);
    }
    move.m_end[0] = 4;
    ExpectError([&] { d.LinearMove(&move); }, 7003,
                "Zelvo_PCDrv(12): Zelvo PC Driver refused G1: INTERPOLATOR_ERR_FULL_BUFFER");
    CMD_PARAMS m = DriverRig::Block(9, {0, 0, 0, 0});
    ExpectError([&] { d.MFunction(&m, 0); }, 7004,
                "Zelvo_PCDrv(12): Zelvo PC Driver refused M9: INTERPOLATOR_ERR_FULL_BUFFER");
    d.Start(2);
    ASSERT_TRUE(rig.RunUntilIdle());
    EXPECT_EQ(rig.Position()[0], 3);
    d.LinearMove(&move);
    EXPECT_EQ(d.LastBlockCommand().m_commandId, 4) << "the refused ones took no number";
}

TEST_F(AutoStart, FirstMotionCommandHalfASecondAfterInitStartsTheQueue)
{
    rig.Ticks(100);
    CMD_PARAMS early = DriverRig::Block(1, {1, 0, 0, 0}, 100);
    d.LinearMove(&early);
    EXPECT_EQ(d.InterpolatorState(), INTERP_STATE_QUEUED) << "100 ms after Init";
    rig.Ticks(500);
    EXPECT_EQ(d.InterpolatorState(), INTERP_STATE_QUEUED);
    CMD_PARAMS late = DriverRig::Block(1, {2, 0, 0, 0}, 100);
    d.LinearMove(&late);
    EXPECT_EQ(d.InterpolatorState(), INTERP_STATE_RUNNING) << "600 ms after Init";
    ASSERT_TRUE(rig.RunUntilIdle());
    // Once only: ClearError arms it again.
    CMD_PARAMS back = DriverRig::Block(1, {0, 0, 0, 0}, 100);
    rig.Ticks(600);
    d.LinearMove(&back);
    EXPECT_EQ(d.InterpolatorState(), INTERP_STATE_QUEUED);
    d.ClearError();
    rig.Ticks(500);
    CMD_PARAMS m = DriverRig::Block(9, {0, 0, 0, 0});
    d.MFunction(&m, 0);
    EXPECT_EQ(d.InterpolatorState(), INTERP_STATE_RUNNING);
}

TEST_F(CountDown, ReferenceSearchStopsTheMotionOneToTwoSecondsLater)
{
    d.SetMotionMode(1);
    CMD_PARAMS approach = DriverRig::Block(1, {-100, 0, 0, 0}, 100);
    d.LinearMove(&approach);
    d.Start(2);
    d.SearchReference("X-", "ON", 5000);
    const int armed = d.GetTimeout();
    ASSERT_GE(armed, 1000);
    ASSERT_LE(armed, 1999);
    int ticks = 0;
    while (d.GetTimeout() > 0) {
        rig.Tick();
        ++ticks;
        ASSERT_LT(ticks, 2000);
    }
    EXPECT_EQ(ticks, armed);
    // Stopped on the timer thread without waiting for itself: the stop is under way at once.
    EXPECT_EQ(d.InterpolatorState(), INTERP_STATE_EMERGENCY_STOPPING);
    EXPECT_EQ(d.LastCommand().m_kind, INTERP_CMD_STOP);
    ASSERT_TRUE(rig.RunUntilIdle());
    EXPECT_EQ(d.InterpolatorState(), INTERP_STATE_EMERGENCY_STOPPED);
    EXPECT_GT(rig.Position()[0], -100);
}

TEST_F(CountDown, DwellFollowsTheTimeThatPassed)
{
    d.SetTimeout(30);
    rig.Tick(4000);  // a late tick counts its four milliseconds
    EXPECT_EQ(d.GetTimeout(), 26);
    for (int i = 0; i < 20; ++i)
        rig.Tick(2000);
    EXPECT_EQ(d.GetTimeout(), 0);
}

TEST_F(RealClock, MotionFollowsTheTimeThatPassedBoundedPerTick)
{
    CMD_PARAMS move = DriverRig::Block(1, {50, 0, 0, 0}, 100);
    d.LinearMove(&move);
    d.Start(2);
    const int64_t start = d.EmulatedTimeUs();
    for (int i = 0; i < 500; ++i)
        rig.Tick(i % 2 ? 1000 : 3000);  // a timer that delivers half its ticks late
    EXPECT_EQ(d.EmulatedTimeUs() - start, 1'000'000);
    const double x = rig.Position()[0];
    rig.Tick(5'000'000);  // the whole process stalled
    EXPECT_EQ(d.EmulatedTimeUs() - start, 1'000'000 + CZelvo_PCDrv2::kMaxTickStepUs);
    EXPECT_LT(rig.Position()[0] - x, 100.0 / 60 * 0.011);
}

// A standing machine with nothing to count down sleeps with its timer paused; the command that
// gives it work wakes it before it is queued. The time asleep counts in the emulated time and in
// the count-down's start, but never moves an axis.
TEST_F(Sleep, IdleDriverSleepsAndAMoveWakesItCountingTheTimeSlept)
{
    rig.Tick();
    EXPECT_TRUE(d.Asleep());
    EXPECT_TRUE(d.TimerPaused());
    const int64_t before = d.EmulatedTimeUs();
    rig.Clock().Advance(3'000'000);  // three seconds asleep: no tick comes

    CMD_PARAMS move = DriverRig::Block(1, {20, 0, 0, 0}, 60);  // 1 mm/s; Init was long ago: it starts
    d.LinearMove(&move);
    EXPECT_FALSE(d.Asleep());
    EXPECT_FALSE(d.TimerPaused());
    EXPECT_EQ(d.EmulatedTimeUs() - before, 3'000'000) << "the sleep counts in the emulated time";
    rig.Ticks(10);
    EXPECT_FALSE(d.Asleep()) << "a running machine stays awake";
    EXPECT_LT(rig.Position()[0], 0.011) << "the time slept moves nothing";
    ASSERT_TRUE(rig.RunUntilIdle());
    EXPECT_NEAR(rig.Position()[0], 20, 1e-6);
    rig.Tick();
    EXPECT_TRUE(d.Asleep()) << "asleep again once the move ended";
}

TEST_F(Sleep, CountDownKeepsTheDriverAwakeAndStartsAfterTheSleep)
{
    rig.Tick();
    ASSERT_TRUE(d.Asleep());
    rig.Clock().Advance(5'000'000);
    d.SetTimeout(30);
    EXPECT_FALSE(d.Asleep());
    EXPECT_EQ(d.GetTimeout(), 30) << "the sleep before the count-down does not count it down";
    rig.Ticks(29);
    EXPECT_EQ(d.GetTimeout(), 1);
    EXPECT_FALSE(d.Asleep());
    rig.Ticks(1);
    EXPECT_EQ(d.GetTimeout(), 0);
    EXPECT_TRUE(d.Asleep());
}

TEST_F(Spindle, SpeedRampsTenPerMillisecondAndEndsExactly)
{
    d.SetSpindleSpeed(95.5);
    EXPECT_EQ(d.GetTurnSpeed(), 95.5);
    EXPECT_EQ(rig.Clock().m_slept, 9);  // 10, 20 .. 90, then 95.5
    d.SetSpindleSpeed(-12.25);
    EXPECT_EQ(d.GetTurnSpeed(), -12.25);
    EXPECT_EQ(rig.Clock().m_slept, 9 + 10);  // 86, 76 .. -4, then -12.25
    d.SetSpindleSpeed(std::nan(""));
    EXPECT_EQ(d.GetTurnSpeed(), -12.25) << "no speed is no change";
    d.Stop();
    EXPECT_EQ(d.GetTurnSpeed(), 0) << "Stop stops the spindle at once";
}

TEST_F(Spindle, SpeedChangeMovesAFeedPerRevolutionOnWithoutAJump)
{
    d.SetSpindleSpeed(600);
    CMD_PARAMS turn = DriverRig::Block(1, {0, 0, -20, 0}, 0.1f, 0);  // 1 mm/s at 600 rpm
    d.LinearMove(&turn);
    d.Start(2);
    rig.Ticks(3000);
    const double beforeRamps = rig.Position()[2];
    d.SetSpindleSpeed(1200);  // 60 ticks of ramp
    d.SetSpindleSpeed(300);   // 90 more
    double previous = rig.Position()[2];
    EXPECT_LT(beforeRamps - previous, 0.15 * 2) << "150 ms at no more than 2 mm/s";
    for (int i = 0; i < 3000; ++i) {
        rig.Tick();
        const double z = rig.Position()[2];
        ASSERT_LE(previous - z, 0.0021) << i;  // 2 mm/s at most, at 1200 rpm
        ASSERT_LE(z, previous);
        previous = z;
    }
    EXPECT_LT(previous, -3);
}

// Ticks that a thread of 1.5 mm pitch, running from startZ, takes from its first movement to the
// machine's standstill: two a millimetre at 1200 rpm, where a turn takes 50 ticks.
template <class Rig>
int ThreadRunTicks(Rig& rig, double startZ)
{
    int moving = 0;
    for (int i = 0; i < 10'000 && rig.Driver().InterpolatorState() != INTERP_STATE_IDLE &&
                    rig.Driver().GetAxisFault(-1, 0) == 0;
         ++i) {
        rig.Tick();
        if (rig.Position()[2] != startZ)
            ++moving;
    }
    return moving;
}

// A thread starts where the spindle's encoder, read once a tick, shows the start window, or else
// on the first tick past a whole turn: a window the spindle turns past between ticks (a million
// increments a revolution, a window of one) starts it there. A spindle that hardly turns would
// hold the run for good: within two revolutions or a minute of machine time the spindle has a
// fault, which the worker's poll raises as the run's error naming the keys at the thread's block,
// and which the stop that ends the run clears.
TEST(ThreadStart, AWindowNeverReachedIsASpindleFaultNamingTheKeys)
{
    const struct {
        const char* keys;
        int incPerRev;
        double rpm;
        int faultWithinMs;  // 0: the thread runs
    } cases[] = {
        {"", 10000, 500, 0},
        {"SPINDLE_INC_PER_REV=1000000\nSPINDLE_START_PULSE_WINDOW=1\n", 1000000, 500, 0},
        {"SPINDLE_START_PULSE_WINDOW=1\n", 10000, 0.001, 60'000 + 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        testsupport::TempFolder folder("zelvo_driver_");
        const std::string ini = folder.Write("machine.ini", std::string("[CNC]\n") + c.keys).string();
        DriverRig rig(ini.c_str());
        CZelvo_PCDrv2& d = rig.Driver();
        d.Init(nullptr, 0, 0, nullptr);
        d.SetSpindleSpeed(600);
        rig.Ticks(37);  // the encoder away from the window
        d.SetSpindleSpeed(c.rpm);
        CMD_PARAMS thread = DriverRig::Block(33, {0, 0, -2, 0}, 1.5f, 0);
        d.ThreadMove(&thread);
        d.Start(2);
        int ms = 0;
        for (; ms < 90'000 && d.InterpolatorState() != INTERP_STATE_IDLE && d.GetAxisFault(-1, 0) == 0; ++ms)
            rig.Tick();
        if (c.faultWithinMs == 0) {
            EXPECT_EQ(d.InterpolatorState(), INTERP_STATE_IDLE);
            EXPECT_NEAR(rig.Position()[2], -2, 1e-3);
            EXPECT_EQ(d.GetAxisFault(-1, 0), 0);
            continue;
        }
        EXPECT_LE(ms, c.faultWithinMs);
        ASSERT_EQ(d.GetAxisFault(CZelvo_PCDrv2::kSpindleUnit, 0), 1);
        EXPECT_EQ(d.GetAxisFault(0, 0), 0) << "no axis has the fault";
        EXPECT_EQ(rig.Position()[2], 0) << "the thread has not started";
        try {
            d.GetAxisFault(-1, 1);
            ADD_FAILURE() << "no error raised";
        } catch (const xexec& e) {
            EXPECT_EQ(e.m_code, CZelvo_PCDrv2::kThreadStartMissed);
            EXPECT_EQ(e.m_line, 12);
            EXPECT_EQ(e.m_fileIndex, 3);
            EXPECT_EQ(e.m_text.rfind("Zelvo_PCDrv(12): ", 0), 0u) << e.m_text;
            for (const std::string& key :
                 {"SPINDLE_INC_PER_REV=" + std::to_string(c.incPerRev), std::string("SPINDLE_START_PULSE_WINDOW=1")})
                EXPECT_NE(e.m_text.find(key), std::string::npos) << e.m_text;
        }
        d.Stop();
        EXPECT_EQ(d.GetAxisFault(-1, 0), 0) << "the stop ended the wait";
        EXPECT_EQ(rig.Position()[2], 0);
    }
}

// The spindle's encoder counts from wherever the spindle stood when the driver was switched on, so
// where a turn begins on the count (the start window) is anywhere in the turn, and with the widest
// encoder a window of 1000 increments is met by chance only: a thread on a standing spindle waits
// for it and faults after a minute of machine time instead of starting at once on count 0, and one
// on a spindle at 1200 rpm, the machine's time running in exact fiftieths of a turn, starts on the
// tick after it passed a whole turn, within a revolution, and runs at its pitch a turn. Alike for
// any count at switch-on (the seeds).
TEST(ThreadStart, AWindowLiesAnywhereOnTheEncodersCount)
{
    testsupport::TempFolder folder("zelvo_driver_");
    const std::string ini =
        folder.Write("machine.ini", "[CNC]\nSPINDLE_INC_PER_REV=2147483647\nSPINDLE_START_PULSE_WINDOW=1000\n")
            .string();
    for (const double rpm : {0.0, 1200.0}) {
        for (uint32_t seed = 1; seed <= 8; ++seed) {
            SCOPED_TRACE(testing::Message() << rpm << " rpm, seed " << seed);
            DriverRig rig(ini.c_str(), 1000, seed);
            CZelvo_PCDrv2& d = rig.Driver();
            d.Init(nullptr, 0, 0, nullptr);
            d.SetSpindleSpeed(rpm);
            CMD_PARAMS thread = DriverRig::Block(33, {0, 0, -2, 0}, 1.5f, 0);
            d.ThreadMove(&thread);
            d.Start(2);
            if (rpm != 0) {
                int waited = 0;
                for (; waited < 10'000 && rig.Position()[2] == 0 && d.GetAxisFault(-1, 0) == 0; ++waited)
                    rig.Tick();
                EXPECT_LE(waited, 50 + 1) << "waited more than a turn";
                EXPECT_NEAR(ThreadRunTicks(rig, 0), 2 / 1.5 * 50, 2) << "a thread of 2 mm runs 4/3 turns";
                EXPECT_EQ(d.GetAxisFault(-1, 0), 0);
                EXPECT_NEAR(rig.Position()[2], -2, 1e-3);
                continue;
            }
            int ticks = 0;
            for (; ticks < 10'000 && d.GetAxisFault(CZelvo_PCDrv2::kSpindleUnit, 0) == 0; ++ticks)
                rig.Tick(CZelvo_PCDrv2::kMaxTickStepUs);
            EXPECT_EQ(d.GetAxisFault(CZelvo_PCDrv2::kSpindleUnit, 0), 1) << "no fault: the thread started";
            EXPECT_LE(ticks, 6001);
            EXPECT_EQ(rig.Position()[2], 0);
        }
    }
}

// Each Init sends the machine parameters of the INI file to the interpolator, which refuses them
// while the machine moves (a run started before the last one's stop ended). A motion after that
// first waits, as long as a stop may take, for the machine to stand and then runs on the new
// parameters; where the machine does not come to stand it is refused, naming them. A thread never
// runs on the encoder of the set before (a quarter of the increments the driver counts a turn on
// the new one, whose count would run it at hundreds of kilometres a turn).
// A set the interpolator already holds, refused again, holds nothing back.
TEST(ParameterRefusal, NoMotionRunsOnTheParametersBeforeARefusedSet)
{
    testsupport::TempFolder folder("zelvo_driver_");
    const char* const quarterTurn = "[CNC]\nFMAX=100\nSPINDLE_INC_PER_REV=4000\n";
    const char* const widest = "[CNC]\nFMAX=100\nSPINDLE_INC_PER_REV=2147483647\nSPINDLE_START_PULSE_WINDOW=1000\n";
    const std::string ini = folder.Write("machine.ini", quarterTurn).string();
    DriverRig rig(ini.c_str());
    CZelvo_PCDrv2& d = rig.Driver();
    d.Init(nullptr, 0, 0, nullptr);
    d.SetSpindleSpeed(1200);
    // Init while a move runs, the INI file changed: refused.
    const auto initWhileMoving = [&](double z, const char* keys) {
        CMD_PARAMS move = DriverRig::Block(1, {0, 0, z, 0}, 100);  // 100 mm/min
        d.LinearMove(&move);
        d.Start(2);
        rig.Ticks(10);
        folder.Write("machine.ini", keys);
        d.Init(nullptr, 0, 0, nullptr);
        ASSERT_EQ(d.LastCommand().m_kind, INTERP_CMD_SET_PARAMS);
        ASSERT_EQ(d.LastCommand().m_result, INTERPOLATOR_ERR_BUSY) << "refused while the machine moves";
    };

    // The machine stands within a second: the next move waits for it, and the thread after it runs on
    // the new encoder: 3 mm at 1.5 mm a turn take two turns.
    ASSERT_NO_FATAL_FAILURE(initWhileMoving(-0.1, widest));
    const int sleptBefore = rig.Clock().m_slept;
    CMD_PARAMS next = DriverRig::Block(1, {0, 0, -1, 0}, 100);
    d.LinearMove(&next);
    EXPECT_GT(rig.Clock().m_slept, sleptBefore) << "waited for the machine to stand";
    EXPECT_NEAR(rig.Position()[2], -0.1, 1e-6);
    d.Start(2);
    ASSERT_TRUE(rig.RunUntilIdle());
    EXPECT_NEAR(rig.Position()[2], -1, 1e-6);
    CMD_PARAMS thread = DriverRig::Block(33, {0, 0, -4, 0}, 1.5f, 0);
    d.ThreadMove(&thread);
    d.Start(2);
    EXPECT_NEAR(ThreadRunTicks(rig, -1), 2 * 50, 2) << "the thread ran on the encoder before";
    EXPECT_EQ(d.GetAxisFault(-1, 0), 0);
    EXPECT_NEAR(rig.Position()[2], -4, 1e-6);
    d.Stop();

    // The machine still moves once a stop would have ended: the motion is stopped and has come to a
    // stand before the move is refused, naming the set and saying so, whole.
    ASSERT_NO_FATAL_FAILURE(initWhileMoving(-11, quarterTurn));
    CMD_PARAMS further = DriverRig::Block(1, {0, 0, -20, 0}, 100);
    try {
        d.LinearMove(&further);
        ADD_FAILURE() << "a move joined the motion on the parameters before";
    } catch (const xexec& e) {
        EXPECT_EQ(e.m_code, CZelvo_PCDrv2::kParametersRefused);
        EXPECT_EQ(e.m_line, 12);
        EXPECT_EQ(e.m_fileIndex, 3);
        EXPECT_EQ(
            e.m_text,
            "Zelvo_PCDrv(12): Zelvo PC Driver refused G1: the interpolator did not take the machine parameters of "
            "[CNC] in the INI file (ACC, DEC, EMERGENCY_DEC, Ramp, PreferWantedSpeed, Backlash, EMAX, "
            "MinimalFeed, SPINDLE_INC_PER_REV, SPINDLE_START_PULSE_WINDOW, Log) while the machine moved "
            "(INTERPOLATOR_ERR_BUSY), and nothing may run on the previous ones: the machine was stopped");
        const int state = d.InterpolatorState();
        EXPECT_TRUE(state == INTERP_STATE_IDLE || state == INTERP_STATE_EMERGENCY_STOPPED)
            << "the machine stood when the run heard of it: state " << state;
    }
    const double stoodAt = rig.Position()[2];
    EXPECT_GT(stoodAt, -11 + 0.1) << "the motion was stopped short of its end";
    ASSERT_TRUE(rig.RunUntilIdle());
    rig.Ticks(100);
    EXPECT_EQ(rig.Position()[2], stoodAt) << "the stopped machine stays where it stood";

    // The set refused is taken by the next move of the standing machine; the same set refused again
    // while that move runs holds nothing back: the move after it joins the motion at once.
    ASSERT_NO_FATAL_FAILURE(initWhileMoving(-12, quarterTurn));
    const int sleptThen = rig.Clock().m_slept;
    d.LinearMove(&further);
    EXPECT_EQ(rig.Clock().m_slept, sleptThen) << "the move waited";
    ASSERT_TRUE(rig.RunUntilIdle());
    EXPECT_NEAR(rig.Position()[2], -20, 1e-6);
}

// The driver with its seam to the interpolator staged: the parameter sets it is told to refuse are
// refused as the interpolator refuses them while the machine moves, and every command that reaches
// the interpolator is kept, with the spindle's increments a turn of the set in force.
class RefusingDriver : public CZelvo_PCDrv2 {
public:
    RefusingDriver(DriverClock& clock, DriverKeyboard& keys, int capacity, uint32_t seed)
        : CZelvo_PCDrv2(clock, keys, capacity, seed)
    {
    }
    struct Reached {
        int kind;
        int spindleIncPerRev;  // of the parameter set the interpolator held when the command came
    };
    int refusals = 0;  // parameter sets still to refuse; -1: every one
    std::vector<Reached> reached;

protected:
    int DispatchToInterpolator(CInterpolatorImpl& interpolator, INTERP_COMMAND& command) override
    {
        if (command.m_kind == INTERP_CMD_SET_PARAMS && refusals != 0) {
            refusals -= refusals > 0 ? 1 : 0;
            return command.m_result = INTERPOLATOR_ERR_BUSY;
        }
        const int result = CZelvo_PCDrv2::DispatchToInterpolator(interpolator, command);
        if (command.m_kind == INTERP_CMD_SET_PARAMS && result == INTERPOLATOR_OK)
            m_held = command.m_spindleIncPerRev;
        reached.push_back({command.m_kind, m_held});
        return result;
    }

private:
    int m_held = 0;  // the interpolator's own default until a set is taken
};

// A run's parameter set that the interpolator refuses (staged through the seam, the machine
// standing) is never passed over: a set refused once reaches the interpolator before the thread
// does, and the thread runs on the widest encoder, 4 mm in 8/3 turns; a set refused for good stops the
// machine and refuses the thread, naming the keys, and nothing but the stop reaches the interpolator.
// Either way no thread runs on the quarter turn of the set before.
TEST(ParameterRefusal, AThreadNeverStartsOnTheSetBeforeARefusedOne)
{
    constexpr int kWidest = 2147483647;
    for (const int refusals : {1, -1}) {
        SCOPED_TRACE(testing::Message() << "refusals " << refusals);
        testsupport::TempFolder folder("zelvo_driver_");
        const std::string ini = folder.Write("machine.ini", "[CNC]\nSPINDLE_INC_PER_REV=4000\n").string();
        BasicDriverRig<RefusingDriver> rig(ini.c_str());
        RefusingDriver& d = rig.Driver();
        d.Init(nullptr, 0, 0, nullptr);  // the worker binds the driver: the quarter turn is taken
        d.SetSpindleSpeed(1200);
        folder.Write("machine.ini", "[CNC]\nSPINDLE_INC_PER_REV=2147483647\nSPINDLE_START_PULSE_WINDOW=1000\n");
        d.refusals = refusals;
        d.Init(nullptr, 0, 0, nullptr);  // the run starts: its set is refused
        ASSERT_EQ(d.LastCommand().m_result, INTERPOLATOR_ERR_BUSY);
        d.reached.clear();

        CMD_PARAMS thread = DriverRig::Block(33, {0, 0, -4, 0}, 1.5f, 0);
        if (refusals < 0) {
            try {
                d.ThreadMove(&thread);
                ADD_FAILURE() << "the thread was taken on the set before";
            } catch (const xexec& e) {
                EXPECT_EQ(e.m_code, CZelvo_PCDrv2::kParametersRefused);
                EXPECT_EQ(e.m_text.rfind("Zelvo_PCDrv(12): Zelvo PC Driver refused G33: ", 0), 0u) << e.m_text;
                EXPECT_NE(e.m_text.find("SPINDLE_INC_PER_REV, SPINDLE_START_PULSE_WINDOW"), std::string::npos)
                    << e.m_text;
            }
            for (const RefusingDriver::Reached& r : d.reached)
                EXPECT_EQ(r.kind, INTERP_CMD_STOP) << "a command but the stop reached the interpolator";
            EXPECT_EQ(d.InterpolatorState(), INTERP_STATE_IDLE);
            continue;
        }
        d.ThreadMove(&thread);
        ASSERT_FALSE(d.reached.empty());
        EXPECT_EQ(d.reached.front().kind, INTERP_CMD_SET_PARAMS);
        for (const RefusingDriver::Reached& r : d.reached)
            EXPECT_TRUE(r.kind != INTERP_CMD_LINEAR || r.spindleIncPerRev == kWidest)
                << "the thread reached the interpolator on the set before (" << r.spindleIncPerRev << ")";
        d.Start(2);
        EXPECT_NEAR(ThreadRunTicks(rig, 0), 4 / 1.5 * 50, 2) << "the thread ran on the encoder before";
        EXPECT_EQ(d.GetAxisFault(-1, 0), 0);
        EXPECT_NEAR(rig.Position()[2], -4, 1e-6);
    }
}

// An M function between two moves: the machine stands at it for as many ticks as its wait lasts.
// Nothing on the emulated machine answers an M function, so one without a time-out is done at
// once; one with a time-out holds the motion until the time-out runs out, except M00, whose wait
// ends as soon as the function is reported.
struct MFunctionWaitCase {
    const char* name;
    const char* ini;
    int m;
    int fewestTicks;  // ticks the driver stays busy with the M function
    int mostTicks;
};
constexpr int kMFunctionTimeoutTicks = 200;  // MFUNC_TIMEOUT of mfunc_timeout.ini, in 1 ms ticks
inline const char* const kTimeoutIni = ZELVO_TEST_DATA_DIR "/driver/mfunc_timeout.ini";
const MFunctionWaitCase kMFunctionWaits[] = {
    {"M8WithoutTimeout", kMachineIni, 8, 1, 2},
    {"M0WithoutTimeout", kMachineIni, 0, 1, 2},
    {"M0WithTimeout", kTimeoutIni, 0, 1, 2},
    {"M1WithTimeout", kTimeoutIni, 1, kMFunctionTimeoutTicks, kMFunctionTimeoutTicks + 2},
    {"M7WithTimeout", kTimeoutIni, 7, kMFunctionTimeoutTicks, kMFunctionTimeoutTicks + 2},
    {"M8WithTimeout", kTimeoutIni, 8, kMFunctionTimeoutTicks, kMFunctionTimeoutTicks + 2},
    {"M9WithTimeout", kTimeoutIni, 9, kMFunctionTimeoutTicks, kMFunctionTimeoutTicks + 2},
    // The driver waits for any M function it is handed as for M07 to M09; from M10 on the worker
    // would queue them with the motion (a program's never get that far: the calculator hands the
    // machine none of them).
    {"M10WithoutTimeout", kMachineIni, 10, 1, 2},
    {"M10WithTimeout", kTimeoutIni, 10, kMFunctionTimeoutTicks, kMFunctionTimeoutTicks + 2},
    {"M77WithTimeout", kTimeoutIni, 77, kMFunctionTimeoutTicks, kMFunctionTimeoutTicks + 2},
};

// Queues a move to X1, the M function and a move to X2, starts them, and ticks until the driver
// works on the M function (command 2).
constexpr int kMCommand = 2;
void RunToMFunction(DriverRig& rig, int m)
{
    CZelvo_PCDrv2& d = rig.Driver();
    d.Init(nullptr, 0, 0, nullptr);
    CMD_PARAMS a = DriverRig::Block(1, {1, 0, 0, 0}, 100);
    CMD_PARAMS function = DriverRig::Block(m, {0, 0, 0, 0});
    CMD_PARAMS b = DriverRig::Block(1, {2, 0, 0, 0}, 100);
    d.LinearMove(&a);
    d.MFunction(&function, 0);
    d.LinearMove(&b);
    d.Start(2);
    for (int i = 0; i < 100000 && d.IsBusy() != kMCommand; ++i)
        rig.Tick();
    ASSERT_EQ(d.IsBusy(), kMCommand);
}

class MFunctionWait : public testing::TestWithParam<MFunctionWaitCase> {};

TEST_P(MFunctionWait, HoldsTheMotionForItsTimeoutOnly)
{
    const MFunctionWaitCase& c = GetParam();
    DriverRig rig(c.ini);
    CZelvo_PCDrv2& d = rig.Driver();
    ASSERT_NO_FATAL_FAILURE(RunToMFunction(rig, c.m));
    int ticks = 0;
    while (d.IsBusy() == kMCommand && ticks <= c.mostTicks) {
        ASSERT_EQ(rig.Position()[0], 1) << "the machine stands at the M function";
        ASSERT_EQ(d.InterpolatorState(), INTERP_STATE_RUNNING);
        rig.Tick();
        ++ticks;
    }
    EXPECT_GE(ticks, c.fewestTicks);
    EXPECT_LE(ticks, c.mostTicks);
    ASSERT_TRUE(rig.RunUntilIdle(20000));
    EXPECT_EQ(rig.Position()[0], 2) << "the run goes on after the wait";
}

INSTANTIATE_TEST_SUITE_P(Cases, MFunctionWait, testing::ValuesIn(kMFunctionWaits),
                         [](const testing::TestParamInfo<MFunctionWaitCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(MFunctionWaitStop, StopEndsAWaitForTheTimeout)
{
    DriverRig rig(kTimeoutIni);
    CZelvo_PCDrv2& d = rig.Driver();
    ASSERT_NO_FATAL_FAILURE(RunToMFunction(rig, 7));
    rig.Ticks(10);
    ASSERT_EQ(d.IsBusy(), kMCommand);
    const int sleptBefore = rig.Clock().m_slept;
    d.Stop();
    EXPECT_LE(rig.Clock().m_slept - sleptBefore, 3) << "the machine stood within a few ticks";
    EXPECT_EQ(d.InterpolatorState(), INTERP_STATE_EMERGENCY_STOPPED);
    EXPECT_EQ(d.IsBusy(), 0);
    rig.Ticks(2 * kMFunctionTimeoutTicks);
    EXPECT_EQ(rig.Position()[0], 1) << "the move behind the M function went with the stop";
}

TEST(BufferLoad, CountsAgainstTheRingsCapacity)
{
    DriverRig rig(kMachineIni, 400);
    CZelvo_PCDrv2& d = rig.Driver();
    d.Init(nullptr, 0, 0, nullptr);
    EXPECT_EQ(d.GetBufferLoad(), 0);
    for (int i = 1; i <= 250; ++i) {
        CMD_PARAMS move = DriverRig::Block(1, {i * 0.01, 0, 0, 0}, 100);
        d.LinearMove(&move);
    }
    EXPECT_EQ(d.GetBufferLoad(), 249 * 100 / 400);
    EXPECT_EQ(d.GetLookAhead(), 10 - 400);
}

TEST_F(DriverStop, StopMotionWaitsForTheMachineToStand)
{
    d.SetMotionMode(1);
    CMD_PARAMS move = DriverRig::Block(1, {50, 0, 0, 0}, 100);
    d.LinearMove(&move);
    d.Start(2);
    rig.Ticks(1000);
    d.StopMotion();
    EXPECT_EQ(d.InterpolatorState(), INTERP_STATE_EMERGENCY_STOPPED);
    EXPECT_GT(rig.Clock().m_slept, 0);
    EXPECT_LT(rig.Clock().m_slept, 1000);
    const double x = rig.Position()[0];
    rig.Ticks(100);
    EXPECT_EQ(rig.Position()[0], x);
    d.LinearMove(&move);
    EXPECT_EQ(d.LastBlockCommand().m_commandId, 1) << "numbering starts again";
}

TEST_F(DriverStop, StartOfAnIdleMachineSendsNothing)
{
    const INTERP_COMMAND before = d.LastCommand();
    EXPECT_EQ(d.Start(2), 1);
    EXPECT_EQ(d.LastCommand().m_kind, before.m_kind);
}

TEST_F(HandMove, MovesAtOnceUnlessAlreadyThere)
{
    CMD_PARAMS stay = DriverRig::Block(1, {0, 0, 0, 0}, 100);
    d.HandMove(&stay);
    EXPECT_EQ(d.LastCommand().m_kind, INTERP_CMD_SET_PARAMS) << "nothing sent";
    CMD_PARAMS jog = DriverRig::Block(1, {0, 0, 1, 0}, 100);
    d.HandMove(&jog);
    EXPECT_EQ(d.InterpolatorState(), INTERP_STATE_RUNNING);
    ASSERT_TRUE(rig.RunUntilIdle());
    EXPECT_EQ(rig.Position()[2], 1);
}

TEST_F(CornerParams, AnglesAndRampOfTheNextMoves)
{
    d.SetCornerParams(40, 10, kNotGiven);
    EXPECT_EQ(d.ParameterCommand().m_startAngleDeg, 40);
    EXPECT_EQ(d.ParameterCommand().m_endAngleDeg, 40) << "raised to the start angle";
    d.SetCornerParams(-1, kNotGiven, 2.2);
    INTERP_COMMAND p = d.ParameterCommand();
    EXPECT_EQ(p.m_startAngleDeg, 40) << "a negative angle keeps it";
    EXPECT_EQ(p.m_endAngleDeg, 50) << "left out: the INI angle";
    EXPECT_EQ(p.m_ramp, 2);
    EXPECT_EQ(d.LastCommand().m_kind, INTERP_CMD_SET_PARAMS) << "a given ramp sends them";
    CMD_PARAMS move = DriverRig::Block(1, {1, 0, 0, 0}, 60);
    d.LinearMove(&move);
    EXPECT_EQ(d.LastBlockCommand().m_startAngleDeg, 40);
    EXPECT_EQ(d.LastBlockCommand().m_endAngleDeg, 50);
}

struct KeyCase {
    const char* name;
    std::vector<Key> held;
    int code;
};

const KeyCase kKeys[] = {
    {"Left", {Key::Left}, 1031},
    {"CtrlLeftIsRapid", {Key::Control, Key::Left}, 3031},
    {"CtrlPageUp", {Key::Control, Key::PageUp}, 3036},
    {"ShiftF11", {Key::Shift, Key::F11}, 1004},
    {"F11WithoutShift", {Key::F11}, 0},
    {"ShiftF12", {Key::Shift, Key::F12}, 1005},
    {"CtrlNumpad0", {Key::Control, Key::Numpad0}, 1005},
    {"Numpad0WithoutCtrl", {Key::Numpad0}, 0},
    {"F2", {Key::F2}, 1003},
    {"F9", {Key::F9}, 8},
    {"CtrlH", {Key::Control, Key('H')}, 1054},
    {"HWithoutCtrl", {Key('H')}, 0},
    {"CtrlM", {Key::Control, Key('M')}, 1056},
    {"FirstMatchWins", {Key::Down, Key::F4}, 1033},
    {"Nothing", {}, 0},
};

void PrintTo(const KeyCase& c, std::ostream* os)
{
    *os << c.name;
}

class KeyMap : public testing::TestWithParam<KeyCase> {};

TEST_P(KeyMap, GivesThePanelCode)
{
    DriverRig rig;
    rig.Keys().m_down.insert(GetParam().held.begin(), GetParam().held.end());
    EXPECT_EQ(rig.Driver().GetUserKey(), GetParam().code);
    EXPECT_EQ(rig.Driver().WaitUserKey(), GetParam().code);
}

INSTANTIATE_TEST_SUITE_P(Cases, KeyMap, testing::ValuesIn(kKeys),
                         [](const testing::TestParamInfo<KeyCase>& info) { return std::string(info.param.name); });

TEST(KeyMap, AltShiftKeysSetTheKeyStateWord)
{
    DriverRig rig;
    CZelvo_PCDrv2& d = rig.Driver();
    auto press = [&](std::vector<Key> keys) {
        rig.Keys().m_down = {keys.begin(), keys.end()};
        return d.GetUserKey();
    };
    EXPECT_EQ(press({Key::Shift, Key::F7}), 0);
    EXPECT_EQ(d.GetKeyState(), 0) << "needs Alt too";
    press({Key::Menu, Key::Shift, Key::F7, Key::F6});
    EXPECT_EQ(d.GetKeyState(), 2);
    press({Key::Menu, Key::Shift, Key('W')});
    EXPECT_EQ(d.GetKeyState(), 16);
    press({Key::Menu, Key::Shift, Key::F8});
    EXPECT_EQ(d.WaitKeyState(), 4);
}

TEST(DebugTrace, DriverAndInterpolatorLinesGoToTheHostInDebugMode)
{
    std::ostringstream trace;
    CConsoleScriptApp host(kMachineIni, &trace, &trace);
    DriverRig rig;
    CZelvo_PCDrv2& d = rig.Driver();
    d.SetScriptApp(&host);
    EXPECT_EQ(trace.str(), "Hodnota FMAX v sekci [CNC] souboru INI je menší než 100. Platí nejmenší hodnota 100.\n")
        << "the machine's FMAX of 50, named whatever the debug mode";
    trace.str("");
    CMD_PARAMS move = DriverRig::Block(1, {1.5, 0, 0, 0}, 60);
    d.LinearMove(&move);
    EXPECT_EQ(trace.str(), "") << "not in debug mode";
    d.SetDebugMode(1);
    d.LinearMove(&move);
    CMD_PARAMS m = DriverRig::Block(8, {0, 0, 0, 0});
    d.MFunction(&m, 0);
    const std::string text = trace.str();
    EXPECT_NE(text.find("G01 X 1.5 Y 0 Z 0 C 0 F 60"), std::string::npos) << text;
    EXPECT_NE(text.find("M08"), std::string::npos) << text;
    EXPECT_NE(text.find("returns INTERPOLATOR_ERR_NO_MOVE"), std::string::npos) << "the interpolator's own lines";
}

}  // namespace
