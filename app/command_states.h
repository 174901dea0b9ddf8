// The command vocabulary of the main program and the one place that decides, from the run state,
// the work mode and the frame's state, whether a command is enabled, checked and how it is labelled.
// The ribbon, the menus and the accelerator keys all ask it.
#pragma once

#include <set>
#include <string>

namespace cmd {

// Files and application.
inline constexpr int kNew = 247, kOpen = 248, kClose = 249, kSave = 250, kSaveAs = 251, kSaveAll = 32951;
inline constexpr int kLoadWorkpiece = 32843, kSaveWorkpiece = 32845;
inline constexpr int kPrint = 57607, kPrintPreview = 57609, kPrintSetup = 57606, kExit = 57665, kAbout = 57664;
inline constexpr int kRecentFile = 57616;
// Runs.
inline constexpr int kSimStart = 32901, kSimBlock = 32905, kSimStep = 32916, kSimBreakAfterBlock = 32921;
inline constexpr int kSimStop = 32922, kSimTest = 32935;
inline constexpr int kSimFromCursor = 32917, kSimToCursor = 32918, kSimBlockFromCursor = 32919,
                     kSimCurrentBlock = 32920;
inline constexpr int kCncStart = 33001, kCncFromCursor = 33007, kCncStop = 33005, kCncBreak = 33004;
inline constexpr int kEmergencyStop = 33006, kCncTest = 32934;
// Work modes.
inline constexpr int kModeSimulation = 33101, kModeContinuous = 33103, kModeBlock = 33104, kModeManual = 33105;
inline constexpr int kEditorMode = 32822;
// Settings dialogs.
inline constexpr int kMachineDialog = 32945, kToolsDialog = 32949, kSimDialog = 32973, kParamsDialog = 32975;
inline constexpr int kSaveBeforeRun = 32976, kCreateBackup = 32977;
// Panes, layout and looks.
inline constexpr int kToggleOutput = 32956, kToggleHelp = 32982, kArrange = 254;
inline constexpr int kLookFirst = 210, kLookLast = 218;
inline constexpr int kFontName = 60728, kFontSize = 60729;
// Editing (handled by the program editor).
inline constexpr int kCopy = 57634, kCut = 57635, kPaste = 57637, kSelectAll = 57642, kUndo = 57643, kRedo = 57644;
inline constexpr int kFind = 57636, kReplace = 57641, kFindNext = 57640, kGoTo = 256, kRenumber = 253;
inline constexpr int kComment = 60714, kUncomment = 60715, kBreakpoint = 60706, kInfo = 60716;
inline constexpr int kBookmarkSet = 60708, kBookmarkPrevious = 60709, kBookmarkNext = 60710, kBookmarkClearAll = 60711;
inline constexpr int kOverwrite = 32778;
// The edit commands whose state the active program editor decides by its own rules, the rules of
// its context menu (a selection, an undo history, a writable text).
inline constexpr int kEditorDecides[] = {kCopy, kCut, kPaste, kUndo, kRedo, kRenumber, kComment, kUncomment, kInfo};
// Help pane contents.
inline constexpr int kHelpContents = 32983;
// Offered without a handler: always disabled.
inline constexpr int kWorkpieceDialog = 32947, kEditorDialog = 60705, kNextWindow = 255;
inline constexpr int kWindowEditor = 32957, kWindowCnc = 32958, kWindowSim = 32959;

}  // namespace cmd

// The work modes of the editor pane (the tool chain numbers them otherwise).
enum WorkMode : int { kWorkModeNone = 0, kWorkSimulation = 1, kWorkContinuous = 2, kWorkBlock = 3, kWorkManual = 4 };

// The run states of the run control.
enum RunState : int {
    kRunIdle = 0,
    kRunSimContinuous = 1,
    kRunSimBlock = 2,
    kRunSimStep = 3,
    kRunSimTest = 5,
    kRunCncContinuous = 6,
    kRunCncBlock = 7,
    kRunCncTest = 8,
    kRunError = 9,
    kRunClosing = 10,
};

// Runs on the simulated lathe (the others move the machine through its driver).
inline constexpr bool IsSimulationRun(int state)
{
    return state == kRunSimContinuous || state == kRunSimBlock || state == kRunSimStep || state == kRunSimTest;
}

// Everything a command's state depends on, gathered by the frame at the moment it asks.
struct CommandContext {
    bool ready = false;  // the start-up is complete
    int workMode = kWorkModeNone;
    int runState = kRunIdle;
    bool waiting = false;  // the run thread waits for the user (stepping)
    bool dialogOpen = false;
    bool editorMode = false;
    bool startFromCursor = false;
    bool hasActiveEditor = false;
    bool canCloseActive = false;
    bool activeReadOnly = false;
    bool activeHasUserParams = false;
    std::set<int> editorEnables;  // of cmd::kEditorDecides, those the active editor enables now
    bool balloonHelp = false;     // the active editor shows balloon help
    int driverBusy = 0;  // ToolChain_IsDriverBusy; 0 when it is missing
    bool helpTracking = false;
    bool outputVisible = false;
    bool helpVisible = false;
    bool saveBeforeRun = false;
    bool createBackup = false;
    int look = 0;  // the look command that is current

    bool operator==(const CommandContext&) const = default;
};

struct CommandState {
    bool enabled = false;
    bool checked = false;
    std::string text;  // a label to show instead of the usual one; empty keeps it
};

// The state of a command in the context. Commands nobody handles are disabled.
CommandState QueryCommandState(int command, const CommandContext& context);

// The button texts that change with the run (their blanks are no-break spaces).
namespace cmdtext {
extern const char* const kCncStart;     // in state 0
extern const char* const kCncContinue;  // in state 7 or while waiting
extern const char* const kCncRunning;   // while a run goes on
extern const char* const kSimStart;
extern const char* const kSimContinue;
}  // namespace cmdtext
