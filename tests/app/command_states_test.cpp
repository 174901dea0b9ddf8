// The command-state table: (work mode, run state, waiting, ...) to (enabled, checked, label), and the
// frame's rules for files, panes and editing in manual mode and before start-up.
#include "app/command_states.h"

#include <gtest/gtest.h>
#include <string>

namespace {

// Builds the state the tests start from: start-up done, an active editor that may be closed, and
// the mode, run state and waiting flag given. The other members keep the defaults of
// CommandContext. A test then changes single members, so that a changed answer can be traced to
// the member just set.
CommandContext Context(int mode, int state, bool waiting = false)
{
    CommandContext c;
    // Must be true here: with it false, commands such as kSimStart are expected to be disabled
    // even in an idle simulation, and most rows would test nothing but that.
    c.ready = true;
    c.workMode = mode;
    c.runState = state;
    c.waiting = waiting;
    c.hasActiveEditor = true;
    c.canCloseActive = true;
    return c;
}

// Runs a table of rows through QueryCommandState and compares all three parts of the answer.
// Neighbouring rows often differ in one value, which shows what decides: in simulation mode
// kSimStart is enabled with the start label when idle, enabled with the continue label when a
// block run waits, and disabled during a continuous run.
TEST(CommandStates, RunCommandsFollowTheModeAndTheRunState)
{
    // The rows fill this by position. Mode and state are both int, and waiting, enabled and
    // checked are all bool, so two swapped values still compile and only change what the row
    // tests.
    struct Case {
        int command;
        int mode, state;
        bool waiting;
        bool enabled, checked;
        const char* text;  // null: the label is not changed
    };
    const std::string continueSim = cmdtext::kSimContinue;
    const Case cases[] = {
        // Simulation start and its label.
        {cmd::kSimStart, kWorkSimulation, kRunIdle, false, true, false, cmdtext::kSimStart},
        {cmd::kSimStart, kWorkSimulation, kRunSimBlock, true, true, false, cmdtext::kSimContinue},
        {cmd::kSimStart, kWorkSimulation, kRunSimContinuous, false, false, false, cmdtext::kSimStart},
        {cmd::kSimStart, kWorkContinuous, kRunIdle, false, false, false, cmdtext::kSimStart},
        {cmd::kSimBlock, kWorkSimulation, kRunSimStep, false, true, false, nullptr},
        {cmd::kSimBlock, kWorkSimulation, kRunSimContinuous, false, false, false, nullptr},
        // Interrupt after block only during a continuous simulation.
        {cmd::kSimBreakAfterBlock, kWorkSimulation, kRunSimContinuous, false, true, false, nullptr},
        {cmd::kSimBreakAfterBlock, kWorkSimulation, kRunSimBlock, false, false, false, nullptr},
        {cmd::kSimBreakAfterBlock, kWorkContinuous, kRunSimContinuous, false, false, false, nullptr},
        {cmd::kSimStop, kWorkSimulation, kRunIdle, false, true, false, nullptr},
        // Machine start: its three labels.
        {cmd::kCncStart, kWorkContinuous, kRunIdle, false, true, false, cmdtext::kCncStart},
        {cmd::kCncStart, kWorkBlock, kRunCncBlock, true, true, false, cmdtext::kCncContinue},
        {cmd::kCncStart, kWorkBlock, kRunCncBlock, false, true, false, cmdtext::kCncContinue},
        {cmd::kCncStart, kWorkContinuous, kRunCncContinuous, false, false, false, cmdtext::kCncRunning},
        {cmd::kCncStart, kWorkManual, kRunIdle, false, false, false, cmdtext::kCncStart},
        {cmd::kCncStart, kWorkSimulation, kRunIdle, false, false, false, cmdtext::kCncStart},
        {cmd::kCncTest, kWorkManual, kRunIdle, false, false, false, nullptr},
        {cmd::kCncTest, kWorkBlock, kRunIdle, false, true, false, nullptr},
        {cmd::kCncFromCursor, kWorkManual, kRunIdle, false, false, false, nullptr},
        {cmd::kCncBreak, kWorkContinuous, kRunCncContinuous, false, true, false, nullptr},
        {cmd::kCncBreak, kWorkBlock, kRunCncBlock, true, false, false, nullptr},
        {cmd::kCncBreak, kWorkContinuous, kRunIdle, false, false, false, nullptr},
        {cmd::kCncBreak, kWorkSimulation, kRunSimContinuous, false, false, false, nullptr},
        {cmd::kCncStop, kWorkSimulation, kRunIdle, false, false, false, nullptr},
        {cmd::kEmergencyStop, kWorkManual, kRunIdle, false, true, false, nullptr},
        // Work modes: checked in their own mode, switchable when idle or between machine runs.
        {cmd::kModeSimulation, kWorkSimulation, kRunSimContinuous, false, true, true, nullptr},
        {cmd::kModeSimulation, kWorkContinuous, kRunCncContinuous, false, false, false, nullptr},
        {cmd::kModeBlock, kWorkContinuous, kRunCncContinuous, false, true, false, nullptr},
        {cmd::kModeContinuous, kWorkSimulation, kRunSimBlock, false, false, false, nullptr},
        {cmd::kModeManual, kWorkContinuous, kRunCncBlock, true, true, false, nullptr},
        {cmd::kModeManual, kWorkSimulation, kRunSimBlock, true, false, false, nullptr},
        {cmd::kModeManual, kWorkManual, kRunCncContinuous, false, true, true, nullptr},
        {cmd::kEditorMode, kWorkManual, kRunIdle, false, false, false, nullptr},
        {cmd::kEditorMode, kWorkBlock, kRunIdle, false, true, false, nullptr},
        {cmd::kSimDialog, kWorkContinuous, kRunIdle, false, false, false, nullptr},
        {cmd::kToolsDialog, kWorkContinuous, kRunCncContinuous, false, false, false, nullptr},
        {cmd::kLoadWorkpiece, kWorkSimulation, kRunIdle, false, true, false, nullptr},
        {cmd::kSaveWorkpiece, kWorkSimulation, kRunSimBlock, false, false, false, nullptr},
    };
    // Counts by index so that a failure can name its row. Numbers start at 0 and skip the comment
    // lines: "case 10" is the first kCncStart row. A row put in the middle shifts the numbers
    // after it.
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        // Each row gets a context of its own, so no row depends on the ones before it.
        const CommandState state = QueryCommandState(c.command, Context(c.mode, c.state, c.waiting));
        EXPECT_EQ(state.enabled, c.enabled) << "case " << i;
        EXPECT_EQ(state.checked, c.checked) << "case " << i;
        // A null text stands for an empty label in the answer. The test for null comes first
        // because a std::string cannot be built from a null pointer.
        EXPECT_EQ(state.text, c.text ? std::string(c.text) : std::string()) << "case " << i;
    }
}

// Changes one context step by step, so the order of the lines matters: each expectation relies on
// the members set above it.
TEST(CommandStates, CncStartWaitsForTheDriverAndEditorModeAndStartFromCursorShows)
{
    // A waiting block run on the machine, for which the table expects kCncStart to be enabled; the
    // refusal below therefore comes from driverBusy.
    CommandContext c = Context(kWorkBlock, kRunCncBlock, true);
    c.driverBusy = 1;
    EXPECT_FALSE(QueryCommandState(cmd::kCncStart, c).enabled);
    c.driverBusy = -1;  // an answer below 1 is no busy driver
    EXPECT_TRUE(QueryCommandState(cmd::kCncStart, c).enabled);
    // The driver is no longer busy and the command was just seen enabled, so editor mode alone has
    // to disable it.
    c.editorMode = true;
    EXPECT_FALSE(QueryCommandState(cmd::kCncStart, c).enabled);

    CommandContext idle = Context(kWorkContinuous, kRunIdle);
    idle.startFromCursor = true;
    EXPECT_TRUE(QueryCommandState(cmd::kCncFromCursor, idle).checked);
    idle.editorMode = true;
    EXPECT_TRUE(QueryCommandState(cmd::kEditorMode, idle).checked);
    // editorMode stays true; manual mode by itself must take the check mark away.
    idle.workMode = kWorkManual;
    EXPECT_FALSE(QueryCommandState(cmd::kEditorMode, idle).checked);

    // Interrupt in block in manual mode follows help tracking.
    CommandContext manual = Context(kWorkManual, kRunIdle);
    EXPECT_FALSE(QueryCommandState(cmd::kCncBreak, manual).enabled);
    manual.helpTracking = true;
    EXPECT_TRUE(QueryCommandState(cmd::kCncBreak, manual).enabled);
}

// Starts from an idle simulation, where kSimStart would be enabled, so that the open dialog is the
// reason for the refusals. kSimStop and kLoadWorkpiece must stay usable meanwhile.
TEST(CommandStates, AnOpenDialogDisablesTheMarkedCommandsOnly)
{
    CommandContext c = Context(kWorkSimulation, kRunIdle);
    c.dialogOpen = true;
    // Without user parameters kParamsDialog is disabled anyway, and its place in the first list
    // would prove nothing about the dialog.
    c.activeHasUserParams = true;
    for (int command : {cmd::kSimStart, cmd::kSimBlock, cmd::kSimStep, cmd::kSimTest, cmd::kModeSimulation,
                        cmd::kModeManual, cmd::kEditorMode, cmd::kToolsDialog, cmd::kSimDialog, cmd::kParamsDialog})
        EXPECT_FALSE(QueryCommandState(command, c).enabled) << command;
    for (int command : {cmd::kSimStop, cmd::kLoadWorkpiece})
        EXPECT_TRUE(QueryCommandState(command, c).enabled) << command;
    c.dialogOpen = false;
    EXPECT_TRUE(QueryCommandState(cmd::kParamsDialog, c).enabled);
    c.activeHasUserParams = false;
    EXPECT_FALSE(QueryCommandState(cmd::kParamsDialog, c).enabled);
}

// Uses a separate context for each group of rules, so that settings of one group, such as a
// read-only editor, do not reach the next.
TEST(CommandStates, FrameRulesInManualModeAndBeforeStartUp)
{
    CommandContext manual = Context(kWorkManual, kRunIdle);
    for (int command : {cmd::kNew, cmd::kOpen, cmd::kSaveAs, cmd::kFind, cmd::kReplace})
        EXPECT_FALSE(QueryCommandState(command, manual).enabled) << command;
    // Manual mode still allows kSave and kSaveAll, although kSaveAs is refused above.
    for (int command : {cmd::kSave, cmd::kSaveAll, cmd::kClose, cmd::kToggleOutput, cmd::kArrange})
        EXPECT_TRUE(QueryCommandState(command, manual).enabled) << command;

    CommandContext editing = Context(kWorkContinuous, kRunIdle);
    editing.activeReadOnly = true;  // during a run every editor is read-only
    EXPECT_TRUE(QueryCommandState(cmd::kFind, editing).enabled);
    EXPECT_FALSE(QueryCommandState(cmd::kReplace, editing).enabled);
    // The edit commands are what the active editor allows (a read-only one with a selection: copy).
    editing.editorEnables = {cmd::kCopy};
    EXPECT_FALSE(QueryCommandState(cmd::kComment, editing).enabled);
    EXPECT_TRUE(QueryCommandState(cmd::kCopy, editing).enabled);
    // kCopy is still in editorEnables; the missing active editor has to outweigh it.
    editing.hasActiveEditor = false;
    EXPECT_FALSE(QueryCommandState(cmd::kCopy, editing).enabled);

    // An idle simulation would enable kSimStart, so its refusal here comes from ready being false.
    CommandContext starting = Context(kWorkSimulation, kRunIdle);
    starting.ready = false;
    for (int command : {cmd::kNew, cmd::kSave, cmd::kSaveAll, cmd::kSimStart, cmd::kModeContinuous, cmd::kToolsDialog})
        EXPECT_FALSE(QueryCommandState(command, starting).enabled) << command;
    EXPECT_TRUE(QueryCommandState(cmd::kLoadWorkpiece, starting).enabled);

    CommandContext panes = Context(kWorkBlock, kRunIdle);
    panes.outputVisible = true;
    panes.saveBeforeRun = true;
    // The look is matched against the command's own number: with 214 set, command 214 is checked
    // and 215 is not.
    panes.look = 214;
    EXPECT_TRUE(QueryCommandState(cmd::kToggleOutput, panes).checked);
    EXPECT_FALSE(QueryCommandState(cmd::kToggleHelp, panes).checked);
    EXPECT_TRUE(QueryCommandState(cmd::kSaveBeforeRun, panes).checked);
    EXPECT_FALSE(QueryCommandState(cmd::kCreateBackup, panes).checked);
    EXPECT_TRUE(QueryCommandState(214, panes).checked);
    EXPECT_FALSE(QueryCommandState(215, panes).checked);

    // Offered without a handler: always disabled.
    for (int command : {cmd::kWorkpieceDialog, cmd::kEditorDialog, cmd::kNextWindow, cmd::kWindowSim})
        EXPECT_FALSE(QueryCommandState(command, panes).enabled) << command;
    // Printing and find next need a program; the runs at the caret, an idle simulation with one.
    for (int command : {cmd::kPrint, cmd::kPrintPreview, cmd::kFindNext}) {
        panes.hasActiveEditor = false;
        EXPECT_FALSE(QueryCommandState(command, panes).enabled) << command;
        // Also leaves the editor active for the last loop, where panes must be refused for its
        // work mode and not for want of an editor.
        panes.hasActiveEditor = true;
        EXPECT_TRUE(QueryCommandState(command, panes).enabled) << command;
    }
    CommandContext simulation = Context(kWorkSimulation, kRunIdle);
    simulation.hasActiveEditor = true;
    for (int command : {cmd::kSimFromCursor, cmd::kSimToCursor, cmd::kSimBlockFromCursor, cmd::kSimCurrentBlock}) {
        EXPECT_TRUE(QueryCommandState(command, simulation).enabled) << command;
        EXPECT_FALSE(QueryCommandState(command, panes).enabled) << command;
        simulation.runState = kRunSimBlock;
        EXPECT_FALSE(QueryCommandState(command, simulation).enabled) << command;
        // Back to idle for the next command, whose first expectation would otherwise fail.
        simulation.runState = kRunIdle;
    }
}

}  // namespace
