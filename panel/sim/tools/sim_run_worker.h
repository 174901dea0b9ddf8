// CSimRunWorker: a lathe tester worker that hands every move, position (G92), reference run (G98),
// spindle and tool change of a run to a simulated lathe, in fast mode or paced on its simulation
// thread, waiting for the lathe before each command as a panel worker waits for its driver. The
// lathe stands referenced, so the INI file's soft limits apply in its machine coordinates from the
// start. Its tools are those of the program's settings, as the panel's: the active tool and every
// tool a change asks for come from their tools table. The headless simulator runner and its tests
// drive the simulated lathe through the tool chain with it.
#pragma once

#include "panel/sim/lathe_simulator.h"
#include "panel/worker/lathe_tester_worker.h"

class CSimRunWorker : public CLatheTesterWorker {
public:
    enum class Pacing { Fast, Paced };
    // The settings are the program's, which the lathe is set up from too.
    CSimRunWorker(sim::CLatheSimulator& lathe, CSimConfig& settings, Pacing pacing = Pacing::Fast);

    int BeginProgram(double* P, int count, const char* program, int mode) override;
    void EndProgram(const SourceRef* source) override;
    void GFunction(CMD_PARAMS* command) override;
    void MFunction(CMD_PARAMS* command, int immediate) override;
    int LinearMove(CMD_PARAMS* command) override;
    int ThreadMove(CMD_PARAMS* command) override;
    int CircularMove(CMD_PARAMS* command) override;
    void SetPosition(CMD_PARAMS* command) override;
    void G98Move(CMD_PARAMS* command) override;
    void ToolChange(const SourceRef* source, const SIMPLE_TOOL_TYPE* tool) override;
    // The tools table's tool of the record's number; a number the table lacks leaves the record.
    void QueryTool(SIMPLE_TOOL_TYPE* tool) override;
    void Spindle(const SourceRef* source, double rpm) override;
    int Stop() override;
    int CentralStop() override;

private:
    // The lathe has finished its last command.
    void WaitForLathe();
    // The worker's position becomes the lathe's, and the soft limits of X and Z measure from the
    // lathe's machine coordinates (program coordinates plus the zero offsets).
    void TakeLathePosition();

    sim::CLatheSimulator& m_lathe;
    CSimConfig& m_settings;
    Pacing m_pacing;
};
