// The panel-worker interface: the calculator hands it every block of a run, the tool chain starts,
// stops and binds runs through it, and the panel views poll it. Its operation order is fixed;
// the few base bodies are in the worker base library (zelvo_worker_base).
#pragma once

#include <cstdint>

#include "include/CVirtualDriver.h"  // CallbackFunction, CallbackRegistration
#include "include/CVirtualPanel.h"   // ScreenRect
#include "include/calc_records.h"    // GCODE_PARAMS
#include "include/cmd_params.h"      // CMD_PARAMS, SourceRef

class CVirtualScriptApp;
struct OPCODE;
struct SIMPLE_TOOL_TYPE;
struct SOFT_LIMITS;

// Threads: run = the tool chain's run thread (the calculator's calls); worker = the panel
// worker's own thread; ui = the user-interface thread (tool chain bindings, views); any = any.
// A "P block" is run parameters from P100 on: element k is P(100 + k). Strings are UTF-8.
// Coordinates in mm, speeds in rpm, feeds in mm/min, times in ms, factors 1.0 = 100 %.
// Errors inside a run operation are thrown as xexec, a stop as xbreak.
class CVirtualWorker {
public:
    enum CallbackId : int { kCallbackFirst = 1001, kCallbackLast = 1003 };

    CVirtualWorker();
    CVirtualWorker(const CVirtualWorker&) = delete;
    CVirtualWorker& operator=(const CVirtualWorker&) = delete;

    virtual ~CVirtualWorker();
    // Keeps the host for all later reports (the switcher also selects by work mode); answers the host. [ui]
    virtual CVirtualScriptApp* SetHost(CVirtualScriptApp* host, int workMode);
    // Reads the information and tool-tip texts of the library programs. [ui]
    virtual int LoadProgramInfo(const char* libraryPath, const char* extension) = 0;
    // Run start: resets the run state, writes P117..P119, P123 and P125; mode 20 a check run. [run]
    virtual int BeginProgram(double* P, int count, const char* program, int mode) = 0;
    // No worker acts on it; base does nothing. [-]
    virtual void ReservedIntNotify(int value);
    // End of a run (M30; line 0, file -2 when the tool chain aborts): finish the queue, report. [run]
    virtual void EndProgram(const SourceRef* source) = 0;
    // The program given to BeginProgram. [any]
    virtual const char* GetProgramName() = 0;
    // A G function without an operation of its own. [run]
    virtual void GFunction(CMD_PARAMS* command) = 0;
    // An M function; immediate 1 passes it straight to the driver. [run; worker with immediate 1]
    virtual void MFunction(CMD_PARAMS* command, int immediate) = 0;
    // G00 or G01 move. [run]
    virtual int LinearMove(CMD_PARAMS* command) = 0;
    // G33 thread move. [run]
    virtual int ThreadMove(CMD_PARAMS* command) = 0;
    // G02 or G03 arc. [run]
    virtual int CircularMove(CMD_PARAMS* command) = 0;
    // G98 block. [run]
    virtual void G98Move(CMD_PARAMS* command) = 0;
    // G92: the current position takes the block's coordinates. [run]
    virtual void SetPosition(CMD_PARAMS* command) = 0;
    // M06 with the new tool's record. [run]
    virtual void ToolChange(const SourceRef* source, const SIMPLE_TOOL_TYPE* tool) = 0;
    // G04 dwell of ms. [run]
    virtual void Dwell(const SourceRef* source, int ms) = 0;
    // Spindle rpm: positive clockwise (M03), negative counter-clockwise (M04), 0 stop (M05). [run]
    virtual void Spindle(const SourceRef* source, double rpm) = 0;
    // Arms the driver's time-out of ms. [run]
    virtual void SetTimeout(const SourceRef* source, int ms) = 0;
    // STOP request; only sets events and flags; no defined answer. [any]
    virtual int Stop() = 0;
    // CENTRAL STOP request; no defined answer. [any]
    virtual int CentralStop() = 0;
    // Break request (pause at the next wait); no defined answer. [any]
    virtual int Break() = 0;
    // Asked by the tool chain's StartCNC while a run is active; base answers 0. [ui]
    virtual int StartCNC();
    // Called after a StartCNC run of mode 1; base does nothing. [run]
    virtual void AfterStartCNC();
    // G08 (0) or G09 (1): continuous-path mode. [run]
    virtual void SetG09Mode(const SourceRef* source, int on) = 0;
    // Soft limit of axis 0..3 in mm, enabled or not. [worker]
    virtual void SetSoftLimit(int axis, double valueMm, int enable) = 0;
    // Feed-rate and spindle-speed override factors. [ui]
    virtual void SetFactors(double feedFactor, double speedFactor) = 0;
    // A G cycle with its 26 letters (count 26). [run]
    virtual int GFunctionWithParams(const SourceRef* source, int g, const float* letters, int count) = 0;
    // Fills a position record; answers out. [ui, run]
    virtual CMD_PARAMS* GetPos(CMD_PARAMS* out) = 0;
    // Actual spindle speed in rpm. [any]
    virtual double GetTurnSpeed() = 0;
    // Copies out the tool record of the tool in the spindle. [run, ui]
    virtual void GetMachineState(SIMPLE_TOOL_TYPE* out) = 0;
    // Current spindle-speed override factor (1.0 without a driver). [ui]
    virtual double GetFactor2() = 0;
    // Current feed override factor (1.0 without a driver). [ui]
    virtual double GetFactor1() = 0;
    // The modal flags: absolute, constant cutting speed, radius programming, continuous path;
    // null pointers are skipped. [ui]
    virtual void GetModalState(int* absolute, int* constantSpeed, int* radiusMode, int* continuousPath) = 0;
    // Fills the record of the tool whose number it carries. [run, ui]
    virtual void QueryTool(SIMPLE_TOOL_TYPE* tool) = 0;
    // Takes over a tool record. [ui]
    virtual void SetMachineState(const SIMPLE_TOOL_TYPE* tool) = 0;
    // Work offset of G54..G57 (g 53..57) into out: X, Y, Z (the tester also C), mm. [run]
    virtual void QueryZeroOffset(int g, double* out) = 0;
    // Break inputs of the driver into *out; answers out. [ui, run]
    virtual int* GetBreaks(int* out, int count) = 0;
    // Remaining driver time-out in ms. [run]
    virtual int GetTimeout() = 0;
    // Non-zero while the driver executes a command. [ui]
    virtual int IsBusy() = 0;
    // Source line of the last command. [any]
    virtual int GetCurrentLine() = 0;
    // Source file index of the last command. [any]
    virtual int GetCurrentFile() = 0;
    // Copies the soft-limit record into out; answers out. [ui]
    virtual SOFT_LIMITS* GetLimits(SOFT_LIMITS* out) = 0;
    // A parameter assignment of the program: P index = value (kind: the instruction's kind). [run]
    virtual void SetParameter(const SourceRef* source, int kind, int index, double value) = 0;
    // Takes over up to 150 parameters P0... [run]
    virtual void SetParameters(const double* P, int count) = 0;
    // An executed instruction of the control language (kind, argument). [run]
    virtual int TraceInstruction(const SourceRef* source, int kind, int argument) = 0;
    // A message of the program. [run]
    virtual void ShowMessage(const SourceRef* source, const char* text) = 0;
    // A special function with the block's 26 letters and the run parameters P0..; answer unused. [run]
    virtual int SpecialFunc(const SourceRef* source, int number, const float* letters, int letterCount, double* P,
                            int count) = 0;
    // The tools dialog; 2 when the worker has none. [ui]
    virtual int ShowToolDialog() = 0;
    // The workpiece dialog; 2 when none. [ui]
    virtual int ShowSolidDialog() = 0;
    // The machine dialog; 2 when none. [ui]
    virtual int ShowMachineDialog() = 0;
    // The simulation dialog; 2 when none. [ui]
    virtual int ShowSimDialog() = 0;
    // Work mode 1 continuous, 2 block by block, 3 hand, 4 simulation; 0 when refused. [ui]
    virtual int SetWorkMode(int mode) = 0;
    // Shows the panel's frame maximised (non-zero) or hides it (0). [ui]
    virtual void ActivatePanelFrame(int show) = 0;
    // Hands a window message to the panel view (post 0 sends); 0 without a view. [ui]
    virtual int MessageToPanel(int post, unsigned message, uintptr_t wParam, intptr_t lParam) = 0;
    // The editor activated another program file. [ui]
    virtual void OnEditFileActivate(const char* path) = 0;
    // Screen rectangle of the panel (which: 1 frame, 2 panel area); empty when none. [ui]
    virtual int GetPanelRect(ScreenRect* out, int which) = 0;
    // The machine-panel key now pressed, 0 when none; wait 1: the waiting variant. [ui, worker]
    virtual int GetUserKey(int wait) = 0;
    // Forwarded to the panel view (application activation). [ui]
    virtual void SetPanelOption(int a, int b, int c) = 0;
    // Whether the simulator settings of that program were modified. [ui]
    virtual int IsConfigModified(const char* programPath) = 0;
    // Saves the simulator settings of that program. [ui]
    virtual int SaveConfigFile(const char* programPath) = 0;
    // Resets the simulated workpiece; base does nothing. [ui]
    virtual void ResetSimulator();
    // Reloads the simulator's settings; base does nothing. [ui]
    virtual void RefreshSimulator();
    // Loads a simulated workpiece; base does nothing. [ui]
    virtual void LoadSolid();
    // Saves the simulated workpiece; base does nothing. [ui]
    virtual void SaveSolid();
    // Information text of an instruction of the compiled program, or null. [run, ui]
    virtual const char* GetToolTip(const OPCODE* record) = 0;
    // Fills the machine's system parameters from the worker's state into a P block. [run]
    virtual void GetSystemParameters(double* P100, int count) = 0;
    // The same from the driver's position. [-]
    virtual void GetSystemParametersFromDriver(double* P100, int count) = 0;
    // A help run reached the cursor; base does nothing. [run, ui]
    virtual void HelpStopReached();
    // Keeps a copy of the 392-byte block; base copies it and answers 0. [run, ui]
    virtual int SetGCodeParameters(const GCODE_PARAMS* params);
    // The worker that carries a run of mode -20 (help run) without moving the machine. [run, ui]
    virtual CVirtualWorker* GetTesterWorker() = 0;
    // The worker for a run of mode 20; base answers itself. [run]
    virtual CVirtualWorker* WorkerForMode20();
    // The worker for a run of mode 1; base answers itself. [run]
    virtual CVirtualWorker* WorkerForMode1();
    // The worker for a run of mode 10; base answers itself. [run]
    virtual CVirtualWorker* WorkerForMode10();
    // Registers callback 1001..1003 (answers 1); other ids answer 0 and change nothing. [ui]
    virtual int SetCallBack(int id, void* context, CallbackFunction function);
    // The continuous-path flag that SetG09Mode set; base answers 0. [run]
    virtual int GetG09Mode();

protected:
    CVirtualScriptApp* m_host;            // may be null
    GCODE_PARAMS m_gcodeParams;           // the latest block; no worker reads it
    CallbackRegistration m_callbacks[3];  // ids 1001, 1002, 1003, kept for the host
};
