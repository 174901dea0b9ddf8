// The lathe tester's soft limits: reading them from the INI file, checking moves and arcs with the
// fatal error 4518, clamping targets, and the offsets of G92 and SetSoftLimit.
#include "include/xexec.h"
#include "tests/worker/tester_fixture.h"

using namespace testerworker;

namespace {

const char* kLimitsIni =
    "[LatheLimits]\nEnable=1\nMAXX=100\nMINX=-5\nMAXZ=10\nMINZ=-200\n[LatheReference]\nREFX=90\nREFZ=5\n";

class LatheLimits : public ::testing::Test {
protected:
    void Use(const std::string& ini)
    {
        host = std::make_unique<RecordingHost>(folder.Write("m.ini", ini).string());
        worker.SetHost(host.get(), 1);
        worker.ReadLatheSettings();
    }

    // Enables X and Z with the machine's point at its reference (offsets 0).
    void EnableXZ()
    {
        const SOFT_LIMITS limits = Limits();
        worker.SetSoftLimit(0, limits.m_reference[0], 1);
        worker.SetSoftLimit(2, limits.m_reference[2], 1);
    }

    SOFT_LIMITS Limits()
    {
        SOFT_LIMITS limits;
        worker.GetLimits(&limits);
        return limits;
    }

    // The code of the error a straight move to (x, z) raises, or 0.
    int MoveError(double x, double z)
    {
        CMD_PARAMS c = Move(1, 7, 0, here, x, z, 100.0);
        try {
            worker.LinearMove(&c);
        } catch (const xexec& e) {
            lastError = e.m_text;
            return e.m_code;
        }
        return 0;
    }

    TempFolder folder;
    std::unique_ptr<RecordingHost> host;
    CLatheTesterWorker worker;
    double here[2] = {0.0, 0.0};
    std::string lastError;
};

TEST_F(LatheLimits, ReadsLimitsAndReferenceAndStartsWithNoAxisEnabled)
{
    Use(kLimitsIni);
    SOFT_LIMITS limits = Limits();
    EXPECT_EQ(limits.m_max[0], 100.0);
    EXPECT_EQ(limits.m_min[0], -5.0);
    EXPECT_EQ(limits.m_max[2], 10.0);
    EXPECT_EQ(limits.m_min[2], -200.0);
    EXPECT_EQ(limits.m_max[1], 10000.0);
    EXPECT_EQ(limits.m_reference[0], 90.0);
    EXPECT_EQ(limits.m_reference[2], 5.0);
    EXPECT_EQ(limits.m_limitsOn, 1);
    for (int axis = 0; axis < 4; ++axis)
        EXPECT_EQ(limits.m_enabled[axis], 0);
    EXPECT_EQ(MoveError(1e6, 1e6), 0);  // no axis enabled yet

    Use("[LatheLimits]\nMAXX=100\n");
    EXPECT_EQ(Limits().m_limitsOn, 0);
    EnableXZ();
    EXPECT_EQ(MoveError(1e6, 1e6), 0);  // checks off altogether
}

// A limit or reference that holds no number refuses runs only while the limits are on: with them
// off nothing is checked, so the run goes on, told once about the value.
TEST_F(LatheLimits, LimitThatIsNoNumberRefusesRunsOnlyWhileTheLimitsAreOn)
{
    const std::string reference = "[LatheReference]\nREFX=80\nREFZ=0\n";
    const struct {
        const char* enable;
        const char* value;
        const char* key;  // named in the refusal or the warning
    } cases[] = {
        {"Enable=0\n", "MAXX=\n", "MAXX"},    {"Enable=0\n", "MAXX=abc\n", "MAXX"},
        {"", "MINX=nan\n", "MINX"},           {"Enable=0\n", "MAXX=100\nMINX=inf\n", "MINX"},
        {"Enable=1\n", "MAXX=abc\n", "MAXX"}, {"Enable=1\n", "MAXX=\n", "MAXX"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.enable) + c.value);
        Use(std::string("[LatheLimits]\n") + c.enable + "MAXZ=10\nMINZ=-200\n" + c.value + reference);
        const bool on = Limits().m_limitsOn != 0;
        EXPECT_EQ(on, std::string(c.enable) == "Enable=1\n");
        const std::string named = std::string("Hodnota ") + c.key + " v sekci [LatheLimits] souboru INI není číslo.";
        std::vector<double> P(150, 0.0);
        for (int run = 0; run < 2; ++run) {
            try {
                worker.BeginProgram(P.data(), 150, "p.kp", 1);
                EXPECT_FALSE(on) << "a run started on a limit that is no number";
            } catch (const xexec& e) {
                EXPECT_TRUE(on) << e.m_text;
                EXPECT_EQ(e.m_code, 4523);
                EXPECT_EQ(e.m_text, named);
            }
        }
        if (on)
            continue;
        EnableXZ();
        EXPECT_EQ(MoveError(1e6, 1e6), 0);
        // Two runs, one warning.
        size_t told = 0;
        for (const Sent& sent : host->messages) {
            if (sent.text.find(named) != std::string::npos)
                ++told;
        }
        EXPECT_EQ(told, 1u);
    }
}

TEST_F(LatheLimits, MovesAgainstTheLimitsAsATable)
{
    Use(kLimitsIni);
    EnableXZ();
    const struct {
        double x, z;
        int code;
    } cases[] = {
        {100.0, -200.0, 0},       {-5.0, 10.0, 0},   {100.0 + 1e-9, 0.0, 4518},
        {0.0, 10.0 + 1e-9, 4518}, {-5.1, 0.0, 4518}, {50.0, -300.0, 4518},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MoveError(c.x, c.z), c.code) << c.x << " " << c.z;
        worker.SetFatal(false);
    }
    EXPECT_EQ(MoveError(150.0, -1.5), 4518);
    EXPECT_EQ(lastError, "Pohyb nástroje mimo pracovní oblast stroje.\nX = 150  (min = -5, max = 100)\n"
                         "Z = -1.5  (min = -200, max = 10)\n(Absolutní souřadnice mm)");

    // Only X enabled: Z may go anywhere.
    worker.SetFatal(false);
    worker.SetSoftLimit(2, 0.0, 0);
    EXPECT_EQ(MoveError(50.0, -1e5), 0);
}

TEST_F(LatheLimits, SoftLimitOffsetsAndG92KeepTheLimitCoordinate)
{
    Use(kLimitsIni);
    // Enabled with min equal to max stays disabled but takes the offset.
    Use("[LatheLimits]\nEnable=1\nMAXX=7\nMINX=7\n[LatheReference]\nREFX=90\n");
    worker.SetSoftLimit(0, 80.0, 1);
    SOFT_LIMITS limits = Limits();
    EXPECT_EQ(limits.m_enabled[0], 0);
    EXPECT_EQ(limits.m_offset[0], 10.0);
    worker.SetSoftLimit(7, 1.0, 1);  // no such axis

    Use(kLimitsIni);
    worker.SetSoftLimit(0, 80.0, 1);  // the machine's X 80 is limit coordinate 90
    EXPECT_EQ(Limits().m_offset[0], 10.0);
    EXPECT_EQ(MoveError(90.0, 0.0), 0);
    EXPECT_EQ(MoveError(90.1, 0.0), 4518);
    worker.SetFatal(false);
    // G92 X0 at machine X 90: the point keeps its limit coordinate 100.
    CMD_PARAMS g92 = Move(92, 8, 0, here, 0.0, 0.0);
    worker.SetPosition(&g92);
    EXPECT_EQ(Limits().m_offset[0], 100.0);
    EXPECT_EQ(MoveError(0.0, 0.0), 0);
    EXPECT_EQ(MoveError(0.5, 0.0), 4518);
}

TEST_F(LatheLimits, ArcBulgingAcrossAnEdgeIsReportedWithItsEndPoint)
{
    Use(kLimitsIni);
    EnableXZ();
    const double from[2] = {92.0, -50.0};
    // A half circle of radius 10 around X 92 Z -40: clockwise it rises to X 102, beyond X 100.
    ASSERT_EQ(MoveError(92.0, -50.0), 0);  // the arc starts from the worker's position
    CMD_PARAMS c = Arc(2, 9, 0, from, 92.0, -30.0, 92.0, -40.0, 10.0);
    try {
        worker.CircularMove(&c);
        ADD_FAILURE() << "the arc crosses X = 100";
    } catch (const xexec& e) {
        EXPECT_EQ(e.m_code, 4518);
        EXPECT_NE(e.m_text.find("X = 92  (min"), std::string::npos) << e.m_text;
        EXPECT_NE(e.m_text.find("Z = -30  (min"), std::string::npos) << e.m_text;
    }
    // The other way round it stays inside.
    worker.SetFatal(false);
    CMD_PARAMS inside = Arc(3, 10, 0, from, 92.0, -30.0, 92.0, -40.0, 10.0);
    EXPECT_NO_THROW(worker.CircularMove(&inside));
}

TEST_F(LatheLimits, ClampMovesTheTargetIntoTheLimits)
{
    Use("[LatheLimits]\nEnable=1\nMAXX=300\n");
    worker.SetSoftLimit(0, 0.0, 1);
    CMD_PARAMS c = Move(0, 1, 0, here, 500.0, -20.0);
    c.m_end[1] = 4.0;
    c.m_end[3] = 9.0;
    worker.ClampToLimits(&c);
    for (const double* group : {c.m_end, c.m_rawEnd}) {
        EXPECT_EQ(group[0], 300.0);
        EXPECT_EQ(group[1], 0.0);
        EXPECT_EQ(group[2], -20.0);
        EXPECT_EQ(group[3], 0.0);
    }
}

}  // namespace
