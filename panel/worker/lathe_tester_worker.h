// CLatheTesterWorker: the tester worker of a lathe moving in X and Z. It reads the lathe's soft
// limits and reference point, checks moves and arcs against the limits, clamps hand targets into
// them, fills the lathe's system parameters (X as a diameter) and writes the lathe's trace words.
// Check runs use it without a machine; the real panel worker derives from it.
#pragma once

#include <atomic>
#include <string>

#include "panel/worker/tester_worker.h"

class CLatheTesterWorker : public CZelvoTesterWorker {
public:
    CLatheTesterWorker();

    int BeginProgram(double* P, int count, const char* program, int mode) override;
    void GFunction(CMD_PARAMS* command) override;
    int CircularMove(CMD_PARAMS* command) override;
    void GetModalState(int* absolute, int* constantSpeed, int* radiusMode, int* continuousPath) override;
    int MessageToPanel(int post, unsigned message, uintptr_t wParam, intptr_t lParam) override;
    int GetUserKey(int wait) override;
    int IsConfigModified(const char* programPath) override;
    const char* GetToolTip(const OPCODE* record) override;
    void GetSystemParameters(double* P100, int count) override;
    void GetSystemParametersFromDriver(double* P100, int count) override;
    CVirtualWorker* GetTesterWorker() override;

    void ReadLatheSettings() override;
    void CheckLimits(const CMD_PARAMS* command) override;
    void CheckArcLimits(const CMD_PARAMS* command) override;
    void ClampToLimits(CMD_PARAMS* command) override;
    void GetLatheParameters(double* P100, int count) override;
    void WriteCoordinates(const CMD_PARAMS* command) override;
    void WriteArcCoordinates(const CMD_PARAMS* command) override;

    bool RadiusProgramming() const { return m_radiusProgramming != 0; }
    int CompensationSide() const { return m_compensationSide; }

protected:
    // The fatal error 4518 for a target at limit coordinates (x, z).
    void LimitError(const CMD_PARAMS* command, double x, double z);
    void AppendField(double value);
    // " X Z" pairs of the trace words: lead, X and Z of point.
    void AppendPair(const char* lead, const double point[4]);
    // The programmed end (under compensation) and, in a detailed trace, the start; ends the line.
    void AppendEndAndStart(const CMD_PARAMS* command, const char* programmedLead, const char* startLead);

    // Throws the error of a limit setting that was no number while the limits are on: no run starts
    // on such limits. With them off, the setting is only told, once per reading of the settings.
    void RefuseBadSettings();
    // Reads a quad with ReadAxisQuad; the first key that holds no number refuses the runs.
    void ReadNumberQuad(const char* prefix, const char* section, double values[4]);

    std::string m_settingsError;  // the INI key of the last ReadLatheSettings that was no number; refuses runs
    std::atomic<bool> m_settingsErrorTold{false};  // m_settingsError went to the host while the limits were off
    std::atomic<int32_t> m_radiusProgramming{0};   // 1 after G24: X values are radii, not diameters (views read it)
};
