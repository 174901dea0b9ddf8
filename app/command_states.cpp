// The command-state rules: the run control's table (run state, work mode, waiting run, open dialog)
// and the frame's own rules (start-up complete, active editor, panes, settings).
#include "app/command_states.h"

namespace cmdtext {
// U+00A0 stands for every blank inside these labels.
#define NBSP "\xC2\xA0"
// Turns a command id and a snapshot of the frame into a CommandState, keeping nothing between
// calls, so the same input gives the same answer. QueryCommandState asks RunRule first, and its
// known flag tells whether the id belongs to the run control. A known id gets its start-up check
// in one place afterwards. The rest go through the frame's own switch, where each case weighs
// start-up, manual mode or the active editor itself if they matter to it.
const char* const kCncStart = "|" NBSP NBSP NBSP NBSP NBSP NBSP NBSP "Start" NBSP NBSP NBSP NBSP NBSP NBSP NBSP "|";
const char* const kCncContinue = "|" NBSP NBSP "Pokračovat" NBSP NBSP "|";
const char* const kCncRunning = "(Běh" NBSP "programu)";
const char* const kSimStart = "|" NBSP NBSP NBSP NBSP "Start" NBSP NBSP NBSP NBSP "|\ns";
const char* const kSimContinue = "|" NBSP "Pokračovat" NBSP "|";
#undef NBSP
}  // namespace cmdtext

namespace {

// An empty text means the command keeps its usual label, so only rules whose label changes with
// the run pass a third argument.
CommandState Enabled(bool enabled, bool checked = false, std::string text = std::string())
{
    return CommandState{enabled, checked, std::move(text)};
}

// The run control's own rule of a command; false in enabled also for commands it does not know.
CommandState RunRule(int command, const CommandContext& c, bool& known)
{
    // Set before the switch so that each case can return directly; only the default branch takes
    // it back.
    known = true;
    const int mode = c.workMode;
    const int state = c.runState;
    const bool idle = state == kRunIdle;
    const bool d = !c.dialogOpen;  // commands marked D are disabled while a dialog of the pane is open
    switch (command) {
    case cmd::kSimStart:
        // A waiting run is continued by the same command that starts one. In mode 1, state 3 with
        // waiting set and no dialog, this is enabled and reads kSimContinue.
        return Enabled(d && mode == kWorkSimulation && (idle || c.waiting), false,
                       c.waiting ? cmdtext::kSimContinue : cmdtext::kSimStart);
    case cmd::kSimBlock:
    case cmd::kSimStep:
        // A block or step run accepts both commands while it goes on. A continuous run (state 1)
        // accepts them only while it waits.
        return Enabled(d && mode == kWorkSimulation &&
                       (idle || state == kRunSimBlock || state == kRunSimStep || c.waiting));
    case cmd::kSimBreakAfterBlock:
        // No dialog test here or in the stop commands, so an open dialog cannot keep the user from
        // halting a run.
        return Enabled(mode == kWorkSimulation && state == kRunSimContinuous);
    case cmd::kSimStop:
        return Enabled(mode == kWorkSimulation);
    case cmd::kSimTest:
        return Enabled(d && mode == kWorkSimulation && (idle || c.waiting));
    case cmd::kSimFromCursor:
    case cmd::kSimToCursor:
    case cmd::kSimBlockFromCursor:
    case cmd::kSimCurrentBlock:
        return Enabled(d && mode == kWorkSimulation && idle && c.hasActiveEditor);
    case cmd::kCncStart: {
        // Needs the driver as well as the run state: any driverBusy above 0 blocks the start,
        // while 0 or less lets it through.
        const bool allowed = d && !c.editorMode && mode != kWorkSimulation && mode != kWorkManual &&
                             (idle || state == kRunCncBlock || c.waiting) && c.driverBusy <= 0;
        // The label is chosen apart from allowed, so a disabled button still tells the run's
        // state. State 6 reads kCncRunning, but kCncContinue once it waits; waiting is tested
        // before idle and wins over it.
        std::string text = cmdtext::kCncRunning;
        if (state == kRunCncBlock || c.waiting)
            text = cmdtext::kCncContinue;
        else if (idle)
            text = cmdtext::kCncStart;
        return Enabled(allowed, false, text);
    }
    case cmd::kCncFromCursor:
        return Enabled(d && !c.editorMode && mode != kWorkSimulation && mode != kWorkManual && idle, c.startFromCursor);
    case cmd::kCncBreak:
        // In manual mode the run state plays no part; helpTracking alone decides.
        if (mode == kWorkManual)
            return Enabled(c.helpTracking);
        return Enabled(mode != kWorkSimulation && !idle && !c.waiting);
    case cmd::kCncStop:
    case cmd::kEmergencyStop:
        return Enabled(mode != kWorkSimulation);
    case cmd::kCncTest:
        return Enabled(d && idle && mode != kWorkSimulation && mode != kWorkManual);
    case cmd::kModeSimulation:
        // The current mode's command stays enabled during a run, so its checked button is not
        // greyed; leaving for another mode is what needs the idle state.
        return Enabled(d && (mode == kWorkSimulation || idle), mode == kWorkSimulation);
    case cmd::kModeContinuous:
        // Continuous and block mode may be exchanged during a machine run: in mode 3 with state 7
        // this command is enabled. In state 8, a test, only the current mode's own command is.
        return Enabled(d && (mode == kWorkContinuous || idle || state == kRunCncContinuous || state == kRunCncBlock),
                       mode == kWorkContinuous);
    case cmd::kModeBlock:
        return Enabled(d && (mode == kWorkBlock || idle || state == kRunCncContinuous || state == kRunCncBlock),
                       mode == kWorkBlock);
    case cmd::kModeManual: {
        // A waiting machine run may be left for manual mode, a waiting simulation may not: state 7
        // with waiting set enables this, state 2 does not.
        return Enabled(d && (mode == kWorkManual || (!IsSimulationRun(state) && (idle || c.waiting))),
                       mode == kWorkManual);
    }
    case cmd::kEditorMode:
        return Enabled(d && mode != kWorkManual && idle, c.editorMode && mode != kWorkManual);
    case cmd::kMachineDialog:
    case cmd::kToolsDialog:
        return Enabled(d && idle);
    case cmd::kSimDialog:
        return Enabled(d && mode == kWorkSimulation && idle);
    case cmd::kParamsDialog:
        return Enabled(d && c.hasActiveEditor && c.activeHasUserParams && idle);
    case cmd::kLoadWorkpiece:
    case cmd::kSaveWorkpiece:
        return Enabled(mode == kWorkSimulation && idle);
    default:
        // The state returned here is not used; QueryCommandState goes on to its own switch.
        known = false;
        return CommandState{};
    }
}

}  // namespace

CommandState QueryCommandState(int command, const CommandContext& c)
{
    const bool manual = c.workMode == kWorkManual;
    bool known = false;
    CommandState rule = RunRule(command, c, known);
    if (known) {
        // The workpiece commands stand without the start-up; every other rule waits for it.
        if (command != cmd::kLoadWorkpiece && command != cmd::kSaveWorkpiece && !c.ready)
            rule.enabled = false;
        // Only enabled was cleared for a frame that is not ready; the check mark and label stay as
        // the rule set them.
        return rule;
    }
    switch (command) {
    case cmd::kNew:
    case cmd::kOpen:
        return Enabled(c.ready && !manual);
    case cmd::kClose:
        return Enabled(c.ready && c.canCloseActive);
    case cmd::kSave:
        // Unlike Save As below, plain saving remains possible in manual mode.
        return Enabled(c.ready && c.hasActiveEditor);
    case cmd::kSaveAs:
        return Enabled(c.ready && c.hasActiveEditor && !manual);
    case cmd::kSaveAll:
        return Enabled(c.ready);
    case cmd::kSaveBeforeRun:
        return Enabled(true, c.saveBeforeRun);
    case cmd::kCreateBackup:
        return Enabled(true, c.createBackup);
    case cmd::kToggleOutput:
        return Enabled(true, c.outputVisible);
    case cmd::kToggleHelp:
        return Enabled(true, c.helpVisible);
    case cmd::kFind:
    case cmd::kFindNext:
        return Enabled(c.hasActiveEditor && !manual);
    case cmd::kReplace:
        return Enabled(c.hasActiveEditor && !manual && !c.activeReadOnly);
    case cmd::kArrange:
    case cmd::kFontName:
    case cmd::kFontSize:
    case cmd::kHelpContents:
    case cmd::kAbout:
    case cmd::kExit:
    case cmd::kRecentFile:
    case cmd::kPrintSetup:
        return Enabled(true);
    // The program editor's commands: reading ones need an editor, writing ones a writable text.
    case cmd::kPrint:
    case cmd::kPrintPreview:
    case cmd::kSelectAll:
    case cmd::kGoTo:
    case cmd::kBookmarkSet:
    case cmd::kBookmarkPrevious:
    case cmd::kBookmarkNext:
    case cmd::kBookmarkClearAll:
    case cmd::kBreakpoint:
    case cmd::kOverwrite:
        return Enabled(c.hasActiveEditor);
    // The editor's own rules, as its context menu shows them; Info carries its check mark.
    case cmd::kCopy:
    case cmd::kCut:
    case cmd::kPaste:
    case cmd::kUndo:
    case cmd::kRedo:
    case cmd::kRenumber:
    case cmd::kComment:
    case cmd::kUncomment:
    case cmd::kInfo:
        // The set is filled by the frame from the active editor. The editor test comes first, so
        // entries left in the set without an editor enable nothing.
        return Enabled(c.hasActiveEditor && c.editorEnables.contains(command),
                       command == cmd::kInfo && c.hasActiveEditor && c.balloonHelp);
    default:
        // The looks form one radio group over the ids 210 to 218. With look 212, command 212 is
        // checked and 213 is enabled but unchecked; the default look 0 checks none.
        if (command >= cmd::kLookFirst && command <= cmd::kLookLast)
            return Enabled(true, command == c.look);
        return CommandState{};  // offered without a handler
    }
}
