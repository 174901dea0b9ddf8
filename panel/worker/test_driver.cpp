// The test driver: a driver without hardware that follows a run through its callbacks.
#include "panel/worker/test_driver.h"

namespace {

// Run parameters the driver fills at Init, by index into the caller's P0.. array.
constexpr int kP112SpindleRpm = 112;
constexpr int kP115Plane = 115;
constexpr int kP117X = 117;
constexpr int kP118Y = 118;
constexpr int kP119Z = 119;
constexpr int kP123C = 123;
constexpr int kP124Feed = 124;
// The order is that of m_position: entry 0 is X, 1 is Y, 2 is Z and 3 is C. Init uses one loop
// index for both arrays, so they must stay in step.
constexpr int kAxisParameter[4] = {kP117X, kP118Y, kP119Z, kP123C};

constexpr int kFunctionEnd = 30;
constexpr int kFunctionStop = 0;
constexpr int kFunctionReference = 98;
constexpr int kFunctionPerRevolution = 95;
constexpr int kFunctionConstantSpeed = 96;
constexpr int kFunctionNormalFeed = 90;
constexpr int kFunctionSpindleCw = 3;
constexpr int kFunctionSpindleCcw = 4;
constexpr int kFunctionSpindleStop = 5;

}  // namespace

// The record lives on this stack frame, so its address is dead once the call returns. Going
// through SendBlock keeps the test of m_callbacksEnabled in one place.
int CTestDriver::SendRecord(int id, int function, float letterS)
{
    CMD_PARAMS record;
    record.Init();
    record.m_function = function;
    record.Letter('S') = letterS;
    return SendBlock(id, &record);
}

// Gives 0 with the callbacks off, otherwise the result of CallBlockCallback, which the move
// methods and MFunction hand straight back to their caller.
int CTestDriver::SendBlock(int id, CMD_PARAMS* block)
{
    if (!m_callbacksEnabled.load())
        return 0;
    return CallBlockCallback(id, block);
}

// Shows the stored state to the caller through P, lets the host change it, then takes it back.
// With P null or count 0, position, feed and spindle speed carry over from before, while the
// motion mode and both feed flags are reset in either case. The overrides are left as they are.
int CTestDriver::Init(double* P, int count, int mode, const char* program)
{
    (void)program;
    m_motionMode.store(0);
    // Has to be set before the parameter callback further down, which tests it. Any mode but 10
    // silences the callbacks until the next Init.
    m_callbacksEnabled.store(mode == 10);
    if (P && count > 0) {
        // Only what the caller's array reaches is written or read back.
        auto put = [&](int index, double value) {
            // With count 118, for example, P112, P115 and P117 are written and P118, P119, P123
            // and P124 are skipped.
            if (index < count)
                P[index] = value;
        };
        for (int axis = 0; axis < 4; ++axis)
            put(kAxisParameter[axis], m_position[axis].load());
        put(kP124Feed, m_feed.load());
        // The plane goes out as a constant and is not read back below, since the driver keeps no
        // plane of its own.
        put(kP115Plane, 17.0);
        put(kP112SpindleRpm, m_spindleRpm.load());
        if (m_callbacksEnabled.load())
            CallParamsCallback(P, count, mode);
        // A callback may have changed them.
        for (int axis = 0; axis < 4; ++axis) {
            // The same bound as in put: an entry that was not written must not be read, or the
            // position would come from beyond the caller's array. Without a callback this stores
            // the same values again.
            if (kAxisParameter[axis] < count)
                m_position[axis].store(P[kAxisParameter[axis]]);
        }
        if (kP124Feed < count)
            m_feed.store(P[kP124Feed]);
        if (kP112SpindleRpm < count)
            m_spindleRpm.store(P[kP112SpindleRpm]);
    }
    // Set after the callback, so a run starts with feed per minute and without constant speed even
    // if the callback switched modes.
    m_feedPerMinute.store(true);
    m_constantSpeed.store(false);
    return 0;
}

int CTestDriver::EndProgram()
{
    return SendRecord(kCallbackFunction, kFunctionEnd);
}

int CTestDriver::MFunction(CMD_PARAMS* block, int flag)
{
    (void)flag;
    return SendBlock(kCallbackFunction, block);
}

// The position jumps to the end point before the callback is called, so a callback that asks
// GetPos already sees the target. It is stored with the callbacks off as well. The block must not
// be null.
int CTestDriver::LinearMove(CMD_PARAMS* block)
{
    for (int axis = 0; axis < 4; ++axis)
        m_position[axis].store(block->m_end[axis]);
    return SendBlock(kCallbackMove, block);
}

void CTestDriver::HandMove(CMD_PARAMS*) {}

// The driver needs just the end point of a thread or an arc. The block goes on as it came, so
// whatever its caller put in it for the shape of the move reaches the callback.
int CTestDriver::ThreadMove(CMD_PARAMS* block)
{
    return LinearMove(block);
}

int CTestDriver::CircularMove(CMD_PARAMS* block)
{
    return LinearMove(block);
}

// Setting a position also comes down to storing the end point, because no separate coordinate
// offset is kept here.
int CTestDriver::SetPosition(CMD_PARAMS* block)
{
    return LinearMove(block);
}

void CTestDriver::SetSpindleSpeed(double rpm)
{
    m_spindleRpm.store(rpm);
    // The sign picks the direction and stays in S: 1200 sends function 3 with S 1200, -800 sends
    // function 4 with S -800, and 0 sends function 5.
    const int function = rpm > 0 ? kFunctionSpindleCw : rpm < 0 ? kFunctionSpindleCcw : kFunctionSpindleStop;
    SendRecord(kCallbackFunction, function, static_cast<float>(rpm));
}

void CTestDriver::SetTimeout(int) {}
int CTestDriver::ClearError()
{
    return 0;
}
// Stop, StopMotion and CentralStop send the same record, function 0, so a callback cannot tell
// them apart by it. Position and spindle speed keep their values.
int CTestDriver::Stop()
{
    return SendRecord(kCallbackFunction, kFunctionStop);
}
void CTestDriver::StopMotion()
{
    SendRecord(kCallbackFunction, kFunctionStop);
}
int CTestDriver::CentralStop()
{
    return SendRecord(kCallbackFunction, kFunctionStop);
}

// The result is the mode just set, not the one before it.
int CTestDriver::SetMotionMode(int mode)
{
    m_motionMode.store(mode);
    return mode;
}

// Changes of feed mode go out through the move callback, not the function callback that carries
// the spindle and M functions.
void CTestDriver::FeedPerRevolution()
{
    m_feedPerMinute.store(false);
    SendRecord(kCallbackMove, kFunctionPerRevolution);
}

// Leaves m_feedPerMinute alone: the two flags are independent, and NormalFeed puts both back.
void CTestDriver::ConstantCuttingSpeed()
{
    m_constantSpeed.store(true);
    SendRecord(kCallbackMove, kFunctionConstantSpeed);
}

void CTestDriver::NormalFeed()
{
    m_constantSpeed.store(false);
    m_feedPerMinute.store(true);
    SendRecord(kCallbackMove, kFunctionNormalFeed);
}

// The factor is stored unchecked and does not scale m_feed; GetFeedOverride gives it back as it
// was set.
void CTestDriver::SetFeedOverride(double factor)
{
    m_feedOverride.store(factor);
}
void CTestDriver::SetSpeedOverride(double factor)
{
    m_speedOverride.store(factor);
}
void CTestDriver::SetHandWheel(int, double) {}
void CTestDriver::ReservedDoubleA(double) {}
void CTestDriver::ReservedDoubleB(double) {}

int CTestDriver::SetReference(int axis, CMD_PARAMS* block)
{
    if (!m_callbacksEnabled.load() || !HasCallback(kCallbackMove))
        return 0;
    // Works on a copy because the function number and the argument are overwritten, and the
    // caller's block has to keep its own. The stored position does not change here.
    CMD_PARAMS copy = *block;
    copy.m_function = kFunctionReference;
    copy.m_argument = axis;
    return CallBlockCallback(kCallbackMove, &copy);
}

int CTestDriver::SearchReference(const char*, const char*, int)
{
    return 0;
}
void CTestDriver::ReservedWordA(int) {}
void CTestDriver::ReservedWordB(int) {}
void CTestDriver::ReservedWordC(int) {}

// Both start arrays get the same value, as the driver has no offset between raw and working
// coordinates. The end point stays as the caller left it.
int CTestDriver::GetPos(CMD_PARAMS* block, int)
{
    if (!block)
        return 0;
    for (int axis = 0; axis < 4; ++axis) {
        block->m_rawStart[axis] = m_position[axis].load();
        block->m_start[axis] = block->m_rawStart[axis];
    }
    block->Letter('S') = static_cast<float>(m_spindleRpm.load());
    return 0;
}

double CTestDriver::GetTurnSpeed()
{
    return m_spindleRpm.load();
}

int* CTestDriver::GetBreaks(int* out, int, int, int)
{
    if (out)
        *out = 0;
    return out;
}

int* CTestDriver::ReservedJogPoll(int* out, int, int)
{
    if (out)
        *out = 0;
    return out;
}

// Each pointer is tested on its own. The result is a, so it is null when a is null even if b was
// cleared.
int* CTestDriver::ReservedPairQuery(int* a, int* b)
{
    if (a)
        *a = 0;
    if (b)
        *b = 0;
    return a;
}

int CTestDriver::GetTimeout()
{
    return 0;
}
int CTestDriver::GetUserKey()
{
    return 0;
}
int CTestDriver::WaitUserKey()
{
    return 0;
}
int CTestDriver::GetKeyState()
{
    return 0;
}
int CTestDriver::WaitKeyState()
{
    return 0;
}
double CTestDriver::GetFeedOverride()
{
    return m_feedOverride.load();
}
double CTestDriver::GetSpeedOverride()
{
    return m_speedOverride.load();
}
// A move is finished when its call returns, so a caller that polls for idle goes on at once.
int CTestDriver::IsBusy()
{
    return 0;
}
int CTestDriver::GetCurrentCommand()
{
    return 0;
}
int CTestDriver::RemapArrowKeys()
{
    return 1;
}
int CTestDriver::SpindleRunUpFlag()
{
    return 0;
}
int CTestDriver::GetTool()
{
    return -1;
}
int CTestDriver::GetToolCount()
{
    return -1;
}
int CTestDriver::HasToolChanger()
{
    return 0;
}
int CTestDriver::CanRunCNC()
{
    return 0;
}
void CTestDriver::SetSimSpeed(int) {}
int CTestDriver::GetLookAhead()
{
    return 0;
}
int CTestDriver::AllowsAllPanels()
{
    return 1;
}
int CTestDriver::NeedsReference()
{
    return 0;
}
int CTestDriver::G98TargetsFromReference()
{
    return 1;
}
int CTestDriver::GetAxisFault(int, int)
{
    return 0;
}
void CTestDriver::ResetFault(int) {}
int CTestDriver::SetGetPosInterval(int)
{
    return 0;
}
int CTestDriver::Start(int)
{
    return 1;
}
int CTestDriver::WaitStarted(int)
{
    return 1;
}
int CTestDriver::SetWorkMode(int)
{
    return 1;
}
const DriverLogo* CTestDriver::GetLogo()
{
    return nullptr;
}
void CTestDriver::ResetSimulation() {}
void CTestDriver::RefreshSimulation() {}
void CTestDriver::LoadSolid() {}
void CTestDriver::SaveSolid() {}
int CTestDriver::NeedsToolOffset()
{
    return 1;
}
int CTestDriver::QueuesMFunctions()
{
    return 0;
}
int CTestDriver::ShowFunctionInfo()
{
    return 1;
}
void CTestDriver::SetCornerParams(double, double, double) {}
int CTestDriver::GetBufferLoad()
{
    return -1;
}
