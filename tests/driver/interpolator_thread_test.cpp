// Passes of a thread cut one groove: whatever phase of the spindle's turn a pass becomes active
// at, however fast the spindle turns and however late the ticks come, the thread axis and the
// spindle count lie on one helix at every tick of every pass, laid from a whole-turn crossing.
#include <gtest/gtest.h>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>
#include "tests/driver/interpolator_rig.h"

namespace {

constexpr double kPitchMm = 1.5;
constexpr double kThreadStartZ = 5;
constexpr double kThreadEndZ = -18;
constexpr double kRetractX = 33;

struct SpindleCase {
    const char* name;
    int incPerRev;
    int startWindow;
    double rpm;          // negative: the spindle turns backwards (M4) and its count falls
    int64_t maxLateUs;   // a tick in ten comes up to this much later than its millisecond
};

const SpindleCase kSpindles[] = {
    {"Slow", 10000, 1000, 300, 0},
    {"SlowLateTicks", 10000, 1000, 300, 6000},
    {"Medium", 10000, 1000, 800, 0},
    {"MediumLateTicks", 10000, 1000, 800, 6000},
    {"FastLateTicksStepOverTheWindow", 10000, 1000, 3000, 6000},
    {"BackwardsLateTicks", 10000, 1000, -800, 6000},
    // One tick turns the spindle 11667 increments: the window of 1000 passes between ticks.
    {"WindowNarrowerThanATicksTurn", 1000000, 1000, 700, 0},
    {"WindowNarrowerThanATicksTurnLateTicks", 1000000, 1000, 700, 6000},
};

void PrintTo(const SpindleCase& c, std::ostream* os)
{
    *os << c.name;
}

int64_t FloorMod(int64_t a, int64_t n)
{
    const int64_t r = a % n;
    return r < 0 ? r + n : r;
}

// The interpolator on an emulated clock and spindle, as the driver's timer steps it.
class ThreadMachine {
public:
    ThreadMachine(const SpindleCase& c, uint32_t seed)
        : m_case(c), m_rig(64, Params(c)), m_incPerUs(c.rpm / 60.0 * c.incPerRev / 1e6), m_random(seed)
    {
        m_count = 123456789.0 * (c.rpm < 0 ? -1 : 1);  // the encoder counts from wherever it was switched on
    }

    InterpolatorRig& Rig() { return m_rig; }

    struct Tick {
        int64_t count;
        double x;
        double z;
        int commandId;
    };

    // One timer tick, a millisecond after the last or, now and then, later by up to maxLateUs.
    Tick Step()
    {
        int64_t gapUs = kTickUs;
        if (m_case.maxLateUs > 0 && m_random() % 10 == 0)
            gapUs += static_cast<int64_t>(m_random() % static_cast<uint32_t>(m_case.maxLateUs + 1));
        return Advance(gapUs, m_incPerUs * static_cast<double>(gapUs));
    }

    // The machine stands a while, the spindle turning on, so that the next tick's count lies at
    // `phase` increments past a whole-turn crossing in the direction the spindle turns.
    void IdleToPhase(int64_t phase)
    {
        const int64_t n = m_case.incPerRev;
        const int64_t now = static_cast<int64_t>(std::floor(m_count));
        const int64_t sign = m_case.rpm < 0 ? -1 : 1;
        const int64_t turned = FloorMod(phase - sign * now, n) + n;  // at least a turn
        m_count = static_cast<double>(now + sign * turned);
        Advance(static_cast<int64_t>(static_cast<double>(turned) / std::abs(m_incPerUs)), 0);
    }

    bool RunUntilIdle(std::vector<Tick>* ticks)
    {
        for (int i = 0; i < 200000; ++i) {
            const Tick t = Step();
            if (ticks)
                ticks->push_back(t);
            if (m_rig.Status().m_state == INTERP_STATE_IDLE)
                return true;
        }
        return false;
    }

private:
    static MachineParams Params(const SpindleCase& c)
    {
        MachineParams p;
        p.traceLevel = 4;
        p.spindleIncPerRev = c.incPerRev;
        p.spindleStartWindow = c.startWindow;
        return p;
    }

    Tick Advance(int64_t gapUs, double turnedInc)
    {
        INTERP_STATUS& status = m_rig.Status();
        m_timeUs += gapUs;
        m_count += turnedInc;
        status.m_timeUs = m_timeUs;
        status.m_spindleIncrements = static_cast<int64_t>(std::floor(m_count));
        m_rig.Interp().Step(status);
        return {status.m_spindleIncrements, status.m_position[0], status.m_position[2], status.m_commandId};
    }

    SpindleCase m_case;
    InterpolatorRig m_rig;
    double m_incPerUs;
    std::mt19937 m_random;
    int64_t m_timeUs = 0;
    double m_count = 0;
};

struct TraceTick {
    int64_t count;
    char axis;
    double position;
};

std::vector<TraceTick> ThreadTraceLines(const std::vector<std::string>& lines)
{
    std::vector<TraceTick> out;
    for (const std::string& line : lines) {
        TraceTick t{};
        if (std::sscanf(line.c_str(), "Thread %" SCNd64 " %c %lf", &t.count, &t.axis, &t.position) == 3)
            out.push_back(t);
    }
    return out;
}

class ThreadPasses : public testing::TestWithParam<SpindleCase> {};

TEST_P(ThreadPasses, LieOnOneHelixAtEveryTick)
{
    const SpindleCase& c = GetParam();
    const int64_t n = c.incPerRev;
    const int64_t sign = c.rpm < 0 ? -1 : 1;
    const double incPerTick = std::abs(c.rpm) / 60.0 * static_cast<double>(n) / 1000.0;
    const double oneIncrementMm = kPitchMm / static_cast<double>(n);
    // The phases of the turn at which the passes become active: on the crossing, inside the window,
    // just beyond it and round the rest of the turn.
    const int64_t activationPhases[] = {0, c.startWindow / 2, c.startWindow + 1, n / 3, 2 * n / 3, n - 1};
    ThreadMachine machine(c, 87);
    InterpolatorRig& rig = machine.Rig();
    double diameter = 29.4;
    for (const int64_t activation : activationPhases) {
        SCOPED_TRACE(testing::Message() << "pass made active at phase " << activation);
        ASSERT_EQ(rig.Line({diameter, 0, kThreadStartZ}, 3000), INTERPOLATOR_OK);
        ASSERT_EQ(rig.Start(), INTERPOLATOR_OK);
        ASSERT_TRUE(machine.RunUntilIdle(nullptr));
        machine.IdleToPhase(activation);
        const int64_t armCount = rig.Status().m_spindleIncrements;

        INTERP_COMMAND thread = rig.LineCommand({diameter, 0, kThreadEndZ}, kPitchMm);
        thread.m_feedType = FEED_THREAD;
        ASSERT_EQ(rig.Interp().Dispatch(thread), INTERPOLATOR_OK);
        ASSERT_EQ(rig.Start(), INTERPOLATOR_OK);
        ASSERT_EQ(rig.Line({kRetractX, 0, kThreadEndZ}, 3000), INTERPOLATOR_OK);
        ASSERT_EQ(rig.Line({kRetractX, 0, kThreadStartZ}, 3000), INTERPOLATOR_OK);
        rig.ClearTrace();
        std::vector<ThreadMachine::Tick> ticks;
        ASSERT_TRUE(machine.RunUntilIdle(&ticks));

        // The judge: the first tick whose count lies in the window after a crossing, or that has
        // passed a crossing since the pass became active, in the direction the spindle turns.
        size_t start = 0;
        for (; start < ticks.size(); ++start) {
            const int64_t count = ticks[start].count;
            const int64_t phase = FloorMod(sign * count, n);
            const bool crossed = sign * (count - armCount) >= n - FloorMod(sign * armCount, n);
            if (phase <= c.startWindow || crossed)
                break;
        }
        ASSERT_LT(start, ticks.size());
        EXPECT_LE(static_cast<double>(start), static_cast<double>(n) / incPerTick + 1)
            << "the pass waited more than a turn";
        const int64_t crossing = ticks[start].count - sign * FloorMod(sign * ticks[start].count, n);
        for (size_t i = 0; i < start; ++i)
            ASSERT_EQ(ticks[i].z, kThreadStartZ) << "moved before its start, tick " << i;

        // From its start tick to its end the thread axis is where the helix from that crossing is,
        // to an increment, and the trace says so line by line.
        size_t end = start;
        for (; end < ticks.size() && ticks[end].commandId == thread.m_commandId; ++end) {
        }
        ASSERT_LT(end, ticks.size());
        for (size_t i = start; i <= end; ++i) {
            const double turns = static_cast<double>(sign * (ticks[i].count - crossing)) / static_cast<double>(n);
            const double helix = std::max(kThreadStartZ - kPitchMm * turns, kThreadEndZ);
            ASSERT_NEAR(ticks[i].z, helix, oneIncrementMm) << "tick " << i << ", count " << ticks[i].count;
        }
        const std::vector<TraceTick> traced = ThreadTraceLines(rig.TraceLines());
        ASSERT_EQ(traced.size(), end - start + 1) << "a line for every tick from the start to the end";
        for (size_t i = start; i <= end; ++i) {
            const TraceTick& line = traced[i - start];
            ASSERT_EQ(line.count, ticks[i].count);
            ASSERT_EQ(line.axis, 'Z');
            ASSERT_NEAR(line.position, ticks[i].z, 1e-6);
        }
        // The thread ends at its end: the spindle's turn past it in that tick is no path of the
        // retract, which would jump out of the groove by up to a tick's travel at the pitch.
        EXPECT_EQ(ticks[end].z, kThreadEndZ);
        EXPECT_EQ(ticks[end].x, diameter) << "the retract began in the thread's last tick";
        EXPECT_EQ(ticks.back().z, kThreadStartZ);
        diameter -= 0.2;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ThreadPasses, testing::ValuesIn(kSpindles),
                         [](const testing::TestParamInfo<SpindleCase>& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// The thread's tick lines belong to level 4: the trace of levels 1 to 3 stays as it was, the
// spindle line of level 3 included.
TEST(ThreadTrace, TicksAreTracedFromLevelFourOnly)
{
    for (const int level : {3, 4}) {
        SCOPED_TRACE(testing::Message() << "trace level " << level);
        ThreadMachine machine(kSpindles[2], 87);
        InterpolatorRig& rig = machine.Rig();
        MachineParams params;
        params.traceLevel = level;
        params.spindleIncPerRev = kSpindles[2].incPerRev;
        params.spindleStartWindow = kSpindles[2].startWindow;
        ASSERT_EQ(rig.SendParams(params), INTERPOLATOR_OK);
        INTERP_COMMAND thread = rig.LineCommand({29.4, 0, kThreadEndZ}, kPitchMm);
        thread.m_feedType = FEED_THREAD;
        ASSERT_EQ(rig.Interp().Dispatch(thread), INTERPOLATOR_OK);
        ASSERT_EQ(rig.Start(), INTERPOLATOR_OK);
        rig.ClearTrace();
        ASSERT_TRUE(machine.RunUntilIdle(nullptr));
        EXPECT_EQ(ThreadTraceLines(rig.TraceLines()).empty(), level < 4);
        bool spindleLine = false;
        for (const std::string& line : rig.TraceLines())
            spindleLine = spindleLine || line.rfind("Spindle ", 0) == 0;
        EXPECT_TRUE(spindleLine);
    }
}

}  // namespace
