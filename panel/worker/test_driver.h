// CTestDriver: the driver without hardware that a worker makes active for a check run when its
// bound driver cannot run one. It keeps position, spindle speed, feed modes and overrides, answers
// every query at once, never becomes busy, and passes what it is asked to do on to the callbacks a
// host registered, so the host can follow a run without a machine.
#pragma once

#include <atomic>

#include "include/CVirtualDriver.h"
#include "include/cmd_params.h"

class CTestDriver : public CVirtualDriver {
public:
    CTestDriver() = default;

    int Init(double* P, int count, int mode, const char* program) override;
    int EndProgram() override;
    int MFunction(CMD_PARAMS* block, int flag) override;
    int LinearMove(CMD_PARAMS* block) override;
    void HandMove(CMD_PARAMS* block) override;
    int ThreadMove(CMD_PARAMS* block) override;
    int CircularMove(CMD_PARAMS* block) override;
    int SetPosition(CMD_PARAMS* block) override;
    void SetSpindleSpeed(double rpm) override;
    void SetTimeout(int ms) override;
    int ClearError() override;
    int Stop() override;
    void StopMotion() override;
    int CentralStop() override;
    int SetMotionMode(int mode) override;
    void FeedPerRevolution() override;
    void ConstantCuttingSpeed() override;
    void NormalFeed() override;
    void SetFeedOverride(double factor) override;
    void SetSpeedOverride(double factor) override;
    void SetHandWheel(int axis, double stepMm) override;
    void ReservedDoubleA(double value) override;
    void ReservedDoubleB(double value) override;
    int SetReference(int axis, CMD_PARAMS* block) override;
    int SearchReference(const char* code, const char* level, int timeoutMs) override;
    void ReservedWordA(int word) override;
    void ReservedWordB(int word) override;
    void ReservedWordC(int word) override;
    int GetPos(CMD_PARAMS* block, int wait) override;
    double GetTurnSpeed() override;
    int* GetBreaks(int* out, int word, int wait, int word2) override;
    int* ReservedJogPoll(int* out, int word, int word2) override;
    int* ReservedPairQuery(int* a, int* b) override;
    int GetTimeout() override;
    int GetUserKey() override;
    int WaitUserKey() override;
    int GetKeyState() override;
    int WaitKeyState() override;
    double GetFeedOverride() override;
    double GetSpeedOverride() override;
    int IsBusy() override;
    int GetCurrentCommand() override;
    int RemapArrowKeys() override;
    int SpindleRunUpFlag() override;
    int GetTool() override;
    int GetToolCount() override;
    int HasToolChanger() override;
    int CanRunCNC() override;
    void SetSimSpeed(int fast) override;
    int GetLookAhead() override;
    int AllowsAllPanels() override;
    int NeedsReference() override;
    int G98TargetsFromReference() override;
    int GetAxisFault(int source, int raise) override;
    void ResetFault(int source) override;
    int SetGetPosInterval(int ms) override;
    int Start(int mode) override;
    int WaitStarted(int mode) override;
    int SetWorkMode(int mode) override;
    const DriverLogo* GetLogo() override;
    void ResetSimulation() override;
    void RefreshSimulation() override;
    void LoadSolid() override;
    void SaveSolid() override;
    int NeedsToolOffset() override;
    int QueuesMFunctions() override;
    int ShowFunctionInfo() override;
    void SetCornerParams(double startDeg, double endDeg, double ramp) override;
    int GetBufferLoad() override;

    // Whether Init switched the callbacks on (mode 10).
    bool CallbacksEnabled() const { return m_callbacksEnabled.load(); }
    bool FeedPerMinute() const { return m_feedPerMinute.load(); }
    bool ConstantSpeed() const { return m_constantSpeed.load(); }
    int MotionMode() const { return m_motionMode.load(); }

private:
    // Sends a fresh record with function number function (and S = rpm for the spindle) through
    // callback id when the callbacks are on.
    int SendRecord(int id, int function, float letterS = 0.0f);
    int SendBlock(int id, CMD_PARAMS* block);

    // Written by the run thread, read by the views: atomics, no lock.
    std::atomic<double> m_position[4] = {};
    std::atomic<double> m_spindleRpm{0.0};
    std::atomic<double> m_feed{0.0};
    std::atomic<double> m_feedOverride{1.0};
    std::atomic<double> m_speedOverride{1.0};
    std::atomic<int> m_motionMode{0};
    std::atomic<bool> m_feedPerMinute{true};
    std::atomic<bool> m_constantSpeed{false};
    std::atomic<bool> m_callbacksEnabled{true};
};
