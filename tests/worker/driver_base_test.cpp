// The behaviour every driver inherits from the interface: per-axis referenced flags, the three
// callback registrations and how they are called, and the answers of the operations with base
// bodies.
#include <gtest/gtest.h>

#include <string>

#include "include/cmd_params.h"
#include "tests/worker/test_driver.h"

namespace {

// Exercises what StubDriver inherits from CVirtualDriver. The state is sixteen axis flags,
// numbered 0 to 15 with -1 standing for all of them, and three callback slots, 1001 to 1003, each
// holding a context and a function. SetCallback takes the function as a generic pointer, and
// CallParamsCallback and CallBlockCallback later call it with the context first. They answer 0
// when no fitting function is registered.
TEST(DriverBase, AxisFlagsStartClearAndAnswerPerAxis)
{
    StubDriver driver;
    const struct {
        int axis;
        int answer;
    } fresh[] = {{0, 0}, {15, 0}, {-1, 0}, {16, 0}, {-2, 0}};
    for (const auto& c : fresh)
        EXPECT_EQ(driver.IsAxisReferenced(c.axis), c.answer) << c.axis;

    EXPECT_EQ(driver.SetAxisReferenced(2, 1), 2);
    EXPECT_EQ(driver.IsAxisReferenced(2), 1);
    EXPECT_EQ(driver.IsAxisReferenced(1), 0);
}

TEST(DriverBase, AllAxesAreReferencedOnlyWhenEverySixteenthFlagIs)
{
    StubDriver driver;
    // For -1 the answer is 1, whereas a single axis gets its own number back, as 2 does above.
    EXPECT_EQ(driver.SetAxisReferenced(-1, 1), 1);
    EXPECT_EQ(driver.IsAxisReferenced(-1), 1);
    // An axis the machine does not have still counts.
    driver.SetAxisReferenced(15, 0);
    EXPECT_EQ(driver.IsAxisReferenced(-1), 0);
    // Only the lowest bit of the value counts: 3 is binary 11 and sets the flag, while 2 below is
    // binary 10 and clears it.
    driver.SetAxisReferenced(15, 3);
    EXPECT_EQ(driver.IsAxisReferenced(-1), 1);
    driver.SetAxisReferenced(7, 2);  // lowest bit clear
    EXPECT_EQ(driver.IsAxisReferenced(-1), 0);
    EXPECT_EQ(driver.IsAxisReferenced(16), 0);
    EXPECT_EQ(driver.IsAxisReferenced(-2), 0);
}

TEST(DriverBase, SettingAnAxisOutsideTheRangeChangesNothing)
{
    StubDriver driver;
    driver.SetAxisReferenced(-1, 1);
    // An axis out of range gets its number back just as a valid one does, so the return value does
    // not reveal the refusal. That no flag was cleared shows in the query for all axes, which
    // still answers 1.
    EXPECT_EQ(driver.SetAxisReferenced(16, 0), 16);
    EXPECT_EQ(driver.SetAxisReferenced(-7, 0), -7);
    EXPECT_EQ(driver.IsAxisReferenced(-1), 1);
}

// Serves as the context pointer, letting the callbacks record their calls without globals. It must
// stay alive as long as the driver may call them.
struct CallLog {
    int initCalls = 0;
    int lastCount = 0;
    int lastMode = 0;
    int blockCalls = 0;
    int lastFunction = 0;
};

// The cast back is valid only if the callback was registered with a CallLog as its context. It
// writes P[0], so the array needs at least one element.
int OnInit(void* context, double* P, int count, int mode)
{
    auto* log = static_cast<CallLog*>(context);
    ++log->initCalls;
    log->lastCount = count;
    log->lastMode = mode;
    P[0] = 42.0;
    return 7;
}

int OnBlock(void* context, CMD_PARAMS* block)
{
    auto* log = static_cast<CallLog*>(context);
    ++log->blockCalls;
    log->lastFunction = block->m_function;
    return 5;
}

TEST(DriverBase, RegisteredCallbacksAreCalledWithTheirContextFirst)
{
    StubDriver driver;
    CallLog log;
    // The cast hides the real signature, so the id alone decides how the function is called: 1001
    // must get one shaped like OnInit and 1003 one shaped like OnBlock. A mismatch would compile
    // but be undefined behaviour when called.
    EXPECT_EQ(driver.SetCallback(1001, &log, reinterpret_cast<CallbackFunction>(OnInit)), 1);
    EXPECT_EQ(driver.SetCallback(1003, &log, reinterpret_cast<CallbackFunction>(OnBlock)), 1);

    double P[150] = {};
    EXPECT_EQ(driver.CallParamsCallback(P, 150, 10), 7);
    EXPECT_EQ(log.initCalls, 1);
    EXPECT_EQ(log.lastCount, 150);
    EXPECT_EQ(log.lastMode, 10);
    EXPECT_EQ(P[0], 42.0);

    CMD_PARAMS block{};
    block.Init();
    block.m_function = 30;
    EXPECT_EQ(driver.CallBlockCallback(1003, &block), 5);
    EXPECT_EQ(log.lastFunction, 30);
    // 1002 is not registered: no call, answer 0.
    EXPECT_FALSE(driver.HasCallback(1002));
    EXPECT_EQ(driver.CallBlockCallback(1002, &block), 0);
    EXPECT_EQ(driver.CallBlockCallback(1001, &block), 0);  // 1001 takes parameters, not a block
    // Still 1 from the call through 1003, so neither of the two calls answered with 0 ran OnBlock.
    EXPECT_EQ(log.blockCalls, 1);
}

TEST(DriverBase, UnknownCallbackIdIsRefusedAndChangesNothing)
{
    StubDriver driver;
    CallLog log;
    // Registered first so that the refused ids have something to disturb; afterwards 1002 must
    // still be set and its neighbours empty.
    driver.SetCallback(1002, &log, reinterpret_cast<CallbackFunction>(OnBlock));
    for (int id : {1000, 1004, 0, -1})
        EXPECT_EQ(driver.SetCallback(id, nullptr, nullptr), 0) << id;
    EXPECT_TRUE(driver.HasCallback(1002));
    EXPECT_FALSE(driver.HasCallback(1001));
    EXPECT_FALSE(driver.HasCallback(1003));
}

TEST(DriverBase, ANullFunctionCountsAsNoRegistration)
{
    StubDriver driver;
    CallLog log;
    driver.SetCallback(1001, &log, reinterpret_cast<CallbackFunction>(OnInit));
    // A null function is accepted with 1, unlike an unknown id, and it removes the earlier
    // registration: the call below answers 0 and OnInit does not run.
    EXPECT_EQ(driver.SetCallback(1001, &log, nullptr), 1);
    double P[1] = {};
    EXPECT_EQ(driver.CallParamsCallback(P, 1, 0), 0);
    EXPECT_EQ(log.initCalls, 0);
}

TEST(DriverBase, OperationsWithBaseBodiesGiveTheirFixedAnswers)
{
    StubDriver driver;
    CVirtualDriver& d = driver;
    EXPECT_EQ(d.CanRunCNC(), 0);
    EXPECT_EQ(d.G98TargetsFromReference(), 1);
    EXPECT_EQ(d.GetLogo(), nullptr);
    EXPECT_EQ(std::string(d.GetCaption()), "");
    EXPECT_EQ(d.NeedsToolOffset(), 1);
    EXPECT_EQ(d.QueuesMFunctions(), 0);
    EXPECT_EQ(d.ShowFunctionInfo(), 1);
    EXPECT_EQ(d.GetBufferLoad(), -1);
    // No answer is checked for these six calls; they only have to be callable on a driver with
    // nothing set up.
    d.SetSimSpeed(1);
    d.ResetSimulation();
    d.RefreshSimulation();
    d.LoadSolid();
    d.SaveSolid();
    d.SetCornerParams(INVALID_VALUE, 10.0, 1.0);
    EXPECT_EQ(d.GetKeyState(), 0);
}

}  // namespace
