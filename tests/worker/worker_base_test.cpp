// The behaviour every worker inherits: host binding, the kept G-code parameter block, the three
// callback registrations, and the fixed answers of the operations with base bodies.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/worker/test_worker.h"

namespace {

// Two different functions, and below two different contexts, let a test tell which registration a
// slot holds.
void CallbackA() {}
void CallbackB() {}
int g_context1, g_context2;

TEST(WorkerBase, FreshWorkerHasNoHostAndNoRegistrations)
{
    TestWorker worker;
    EXPECT_EQ(worker.Host(), nullptr);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(worker.Registration(i).function, nullptr);
        EXPECT_EQ(worker.Registration(i).context, nullptr);
    }
}

TEST(WorkerBase, SetHostKeepsAndAnswersTheHostWhateverTheMode)
{
    TestWorker worker;
    // The address of an int serves as a host because the test only compares the pointer; nothing
    // may be called through it.
    auto* host = reinterpret_cast<CVirtualScriptApp*>(&g_context1);
    EXPECT_EQ(worker.SetHost(host, 4), host);
    EXPECT_EQ(worker.Host(), host);
    EXPECT_EQ(worker.SetHost(nullptr, 1), nullptr);
    EXPECT_EQ(worker.Host(), nullptr);
}

TEST(WorkerBase, SetCallBackStoresOnlyIds1001To1003)
{
    // An accepted id goes to slot id - 1001, so 1003 lands in slot 2. Refused ids have slot -1,
    // which matches none of the three.
    const struct {
        int id;
        int answer;
        int slot;
    } cases[] = {
        {1000, 0, -1}, {1001, 1, 0}, {1002, 1, 1}, {1003, 1, 2}, {1004, 0, -1}, {0, 0, -1}, {-1001, 0, -1},
    };
    for (const auto& c : cases) {
        TestWorker worker;
        // Slots 0 and 2 are filled beforehand and slot 1 is left empty, so a wrong write shows
        // either as a lost CallbackA or as a function in slot 1.
        ASSERT_EQ(worker.SetCallBack(1001, &g_context1, CallbackA), 1);
        ASSERT_EQ(worker.SetCallBack(1003, &g_context1, CallbackA), 1);

        EXPECT_EQ(worker.SetCallBack(c.id, &g_context2, CallbackB), c.answer) << c.id;
        for (int i = 0; i < 3; ++i) {
            const CallbackRegistration& r = worker.Registration(i);
            // For id 1003, slot 2 must now hold CallbackB, slot 0 still CallbackA and slot 1
            // nothing. For 1004 both old entries stay.
            if (i == c.slot) {
                EXPECT_EQ(r.function, CallbackB) << c.id;
                EXPECT_EQ(r.context, &g_context2) << c.id;
            } else if (i == 0 || i == 2) {
                EXPECT_EQ(r.function, CallbackA) << c.id << " slot " << i;
                EXPECT_EQ(r.context, &g_context1) << c.id << " slot " << i;
            } else {
                EXPECT_EQ(r.function, nullptr) << c.id << " slot " << i;
            }
        }
    }
}

TEST(WorkerBase, SetGCodeParametersKeepsAByteExactCopyAndAnswersZero)
{
    TestWorker worker;
    GCODE_PARAMS params;
    // The pattern 1, 8, 15 and so on gives neighbouring bytes different values and fills padding
    // too, so a shifted or partial copy fails the comparison.
    auto* bytes = reinterpret_cast<unsigned char*>(&params);
    for (std::size_t i = 0; i < sizeof params; ++i)
        bytes[i] = static_cast<unsigned char>(i * 7 + 1);
    EXPECT_EQ(worker.SetGCodeParameters(&params), 0);
    EXPECT_EQ(std::memcmp(&worker.GCodeParams(), &params, sizeof params), 0);

    // A second block must replace the first completely.
    GCODE_PARAMS second = GCODE_PARAMS::Default();
    EXPECT_EQ(worker.SetGCodeParameters(&second), 0);
    EXPECT_EQ(std::memcmp(&worker.GCodeParams(), &second, sizeof second), 0);
}

TEST(WorkerBase, SetGCodeParametersWithoutABlockKeepsThePreviousCopy)
{
    TestWorker worker;
    GCODE_PARAMS params = GCODE_PARAMS::Default();
    // A recognisable value, to show that the null call neither clears the copy nor resets it to
    // the defaults.
    params.m_forcedFeed = 123.0;
    worker.SetGCodeParameters(&params);
    EXPECT_EQ(worker.SetGCodeParameters(nullptr), 0);
    EXPECT_EQ(worker.GCodeParams().m_forcedFeed, 123.0);
}

TEST(WorkerBase, ModeWorkersAreTheWorkerItself)
{
    TestWorker worker;
    // Called through the interface, as a caller that knows only the base type would do it.
    CVirtualWorker& asInterface = worker;
    EXPECT_EQ(asInterface.WorkerForMode20(), &worker);
    EXPECT_EQ(asInterface.WorkerForMode1(), &worker);
    EXPECT_EQ(asInterface.WorkerForMode10(), &worker);
}

TEST(WorkerBase, FixedAnswersAndOperationsWithoutEffect)
{
    TestWorker worker;
    CVirtualWorker& w = worker;
    EXPECT_EQ(w.StartCNC(), 0);
    EXPECT_EQ(w.GetG09Mode(), 0);
    w.AfterStartCNC();
    w.ReservedIntNotify(5);
    w.ResetSimulator();
    w.RefreshSimulator();
    w.LoadSolid();
    w.SaveSolid();
    w.HelpStopReached();
    // The operations above return nothing, so the test checks that they left host and
    // registrations untouched.
    EXPECT_EQ(worker.Host(), nullptr);
    EXPECT_EQ(worker.Registration(0).function, nullptr);
}

}  // namespace
