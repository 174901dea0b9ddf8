// A driver for tests: every pure operation answers at once, and the protected callback helpers
// and key state are open to the test.
#pragma once

#include "include/CVirtualDriver.h"
#include "include/cmd_params.h"

// A driver that answers every pure operation at once and can call its callbacks.
class StubDriver : public CVirtualDriver {
public:
    using CVirtualDriver::CallBlockCallback;
    using CVirtualDriver::CallParamsCallback;
    using CVirtualDriver::HasCallback;

    // The operations that return 0 here ignore their arguments and leave any record or array
    // passed in untouched, so a test that reads one back finds its own values. Start, WaitStarted
    // and SetWorkMode answer 1 instead.
    int Init(double*, int, int, const char*) override { return 0; }
    int EndProgram() override { return 0; }
    int MFunction(CMD_PARAMS*, int) override { return 0; }
    int LinearMove(CMD_PARAMS*) override { return 0; }
    void HandMove(CMD_PARAMS*) override {}
    int ThreadMove(CMD_PARAMS*) override { return 0; }
    int CircularMove(CMD_PARAMS*) override { return 0; }
    int SetPosition(CMD_PARAMS*) override { return 0; }
    void SetSpindleSpeed(double) override {}
    void SetTimeout(int) override {}
    int ClearError() override { return 0; }
    int Stop() override { return 0; }
    void StopMotion() override {}
    int CentralStop() override { return 0; }
    // Echoes the requested mode rather than a fixed value, so a caller comparing answer and
    // request sees them agree.
    int SetMotionMode(int mode) override { return mode; }
    void FeedPerRevolution() override {}
    void ConstantCuttingSpeed() override {}
    void NormalFeed() override {}
    void SetFeedOverride(double) override {}
    void SetSpeedOverride(double) override {}
    void SetHandWheel(int, double) override {}
    void ReservedDoubleA(double) override {}
    void ReservedDoubleB(double) override {}
    int SetReference(int, CMD_PARAMS*) override { return 0; }
    int SearchReference(const char*, const char*, int) override { return 0; }
    void ReservedWordA(int) override {}
    void ReservedWordB(int) override {}
    void ReservedWordC(int) override {}
    // Nothing is written to the record, so the caller has to initialise it before reading a
    // position from it.
    int GetPos(CMD_PARAMS*, int) override { return 0; }
    double GetTurnSpeed() override { return 0.0; }
    // Hands back the caller's own pointer without writing through it; a null pointer comes back as
    // null.
    int* GetBreaks(int* out, int, int, int) override { return out; }
    int* ReservedJogPoll(int* out, int, int) override { return out; }
    int* ReservedPairQuery(int* a, int*) override { return a; }
    int GetTimeout() override { return 0; }
    int GetUserKey() override { return 0; }
    int WaitUserKey() override { return 0; }
    // The unsigned bits are cast to int, so with bit 31 held the answer is negative.
    int GetKeyState() override { return static_cast<int>(m_keyState); }
    // Replaces the whole mask instead of adding to it: HoldKeys(1) followed by HoldKeys(2) leaves
    // only 2 held, and HoldKeys(0) releases everything.
    void HoldKeys(uint32_t bits) { m_keyState = bits; }
    int WaitKeyState() override { return 0; }
    // Stays at 1.0 whatever SetFeedOverride was given, since that setter drops its value; the
    // speed override behaves the same way.
    double GetFeedOverride() override { return 1.0; }
    double GetSpeedOverride() override { return 1.0; }
    // Together with the zero from GetCurrentCommand this looks like an idle driver, so a loop that
    // polls until the driver is free ends on its first poll.
    int IsBusy() override { return 0; }
    int GetCurrentCommand() override { return 0; }
    int RemapArrowKeys() override { return 1; }
    int SpindleRunUpFlag() override { return 0; }
    int GetTool() override { return -1; }
    int GetToolCount() override { return -1; }
    int HasToolChanger() override { return 0; }
    int GetLookAhead() override { return 0; }
    int AllowsAllPanels() override { return 1; }
    int NeedsReference() override { return 0; }
    int GetAxisFault(int, int) override { return 0; }
    void ResetFault(int) override {}
    int SetGetPosInterval(int) override { return 0; }
    int Start(int) override { return 1; }
    int WaitStarted(int) override { return 1; }
    int SetWorkMode(int) override { return 1; }
};
