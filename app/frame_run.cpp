// The main frame's command surface and run side: the command registry with its handlers, the ribbon
// and the accelerator keys, the run control of the editor pane with its hooks into the application,
// the file and print commands, the editor font boxes, the exec dialog and the end of an unattended run.
#include <QAction>
#include <QApplication>
#include <QToolBar>
#include <Qsci/qsciscintilla.h>
#include <algorithm>
#include <cstdio>

#include "app/app_messages.h"
#include "app/command_states.h"
#include "app/dialogs.h"
#include "app/editor_pane.h"
#include "app/editor_text_commands.h"
#include "app/file_commands.h"
#include "app/find_dialogs.h"
#include "app/help_pane.h"
#include "app/main_frame.h"
#include "app/output_pane.h"
#include "app/pane_run_editors.h"
#include "app/print_commands.h"
#include "app/program_editor.h"
#include "app/ribbon.h"
#include "app/run_control.h"
#include "app/toolchain_module.h"
#include "app/zelvo_app.h"
#include "core/script/script_messages.h"
#include "platform/prompt.h"
#include "toolchain/message_format.h"

namespace {

ToolChainCalls CallsOf(const CToolChainDllModule& chain)
{
    ToolChainCalls calls;
#define ZELVO_FRAME_CALL(name) calls.name = chain.m_##name;
    ZELVO_FRAME_CALL(NeedCompile)
    ZELVO_FRAME_CALL(Compile)
    ZELVO_FRAME_CALL(DoExecute)
    ZELVO_FRAME_CALL(CompileAndExecuteAll)
    ZELVO_FRAME_CALL(Stop)
    ZELVO_FRAME_CALL(CentralStop)
    ZELVO_FRAME_CALL(Break)
    ZELVO_FRAME_CALL(BreakHelp)
    ZELVO_FRAME_CALL(UpdateLibrary)
    ZELVO_FRAME_CALL(IsDriverBusy)
    ZELVO_FRAME_CALL(IsBusy)
    ZELVO_FRAME_CALL(GetLastErrorInfo)
    ZELVO_FRAME_CALL(GetUserKey)
    ZELVO_FRAME_CALL(SetWorkMode)
    ZELVO_FRAME_CALL(GetPanelRect)
    ZELVO_FRAME_CALL(OnEditFileActivate)
    ZELVO_FRAME_CALL(GetDefaultExt)
    ZELVO_FRAME_CALL(GetExtAndFileFilter)
    ZELVO_FRAME_CALL(ShowMachineDialog)
    ZELVO_FRAME_CALL(ShowToolDialog)
    ZELVO_FRAME_CALL(ShowSimDialog)
    ZELVO_FRAME_CALL(SaveConfigFile)
    ZELVO_FRAME_CALL(LoadSolid)
    ZELVO_FRAME_CALL(SaveSolid)
#undef ZELVO_FRAME_CALL
    return calls;
}

// A run's error in the output pane, which comes forward to show it.
constexpr int kErrorOutputFlags = kMsgShowPane | kMsgKindError;
// The end of a run that had warnings (their number).
constexpr const char* kEndedWithWarnings = "Program skončil s varováními (%i), viz okno Ladění.";

// A text of several lines as one line: its lines that hold more than blanks, one blank between
// ("coll.kp(5):" and "Náraz nožem do obrobku" make "coll.kp(5): Náraz nožem do obrobku").
std::string OneLine(std::string_view text)
{
    std::string line = platform::PrefixedLines("", text);
    std::replace(line.begin(), line.end(), '\n', ' ');
    if (!line.empty())
        line.pop_back();  // the last line's end
    return line;
}

QsciScintilla* ActiveEditor(CEditorPane* pane)
{
    return pane ? pane->GetActiveEditor() : nullptr;
}

}  // namespace

void CMainFrame::CreateRunControl()
{
    m_runEditors = std::make_unique<CPaneRunEditors>(*m_editorPane, this);
    const ToolChainCalls calls = CallsOf(ToolChain());
    m_runEditors->m_userKey = [getKey = calls.GetUserKey] { return getKey ? getKey() : 0; };
    RunHooks hooks;
    hooks.fileToIndex = [this](const std::string& path) { return m_app.FileToIndex(path); };
    hooks.indexToFile = [this](int index) { return m_app.IndexToFile(index); };
    hooks.libraryPath = [this] { return m_app.GetLibraryPath(); };
    hooks.isDebugMode = [this] { return m_app.IsDebugMode(); };
    hooks.message = [this](const std::string& text) { m_app.Message(nullptr, 0, "%s", text.c_str()); };
    hooks.errorBox = [this](const std::string& text) {
        m_app.MessageBox(nullptr, kErrorOutputFlags, platform::box::IconStop | platform::box::TopMost, "%s",
                         text.c_str());
    };
    // Read already in the box that ended the run: into the output pane only.
    hooks.errorLine = [this](const std::string& text) { OutputTrace(kErrorOutputFlags, QString::fromStdString(text)); };
    hooks.askStartFromLine = [this](int line, const std::string& text) {
        return m_app.MessageBox(nullptr, 0, platform::box::YesNo | platform::box::IconQuestion | platform::box::TopMost,
                                "Spustit CNC program od řádku %i?\n\n%s", line, text.c_str()) == platform::answer::Yes;
    };
    hooks.readIniParameters = [this](double* values, int count) { m_app.ReadIniParameters(values, count); };
    hooks.setParameterValues = [this](const double* values, int count) { SetParameterValues(values, count); };
    hooks.clearRunOutput = [this] { ClearRunOutput(); };
    hooks.testBreakpointReached = [this] { m_outputBar->Notify(COutputBar::kRefreshValues); };
    hooks.runEnded = [this](const std::string& error) { OnRunEnded(error); };
    hooks.answerStop = [this](int line, int file, const std::string& text) {
        // Nobody is there to press Start: the stop is told where questions go, and the run goes on.
        if (!m_app.IsUnattended())
            return false;
        // Only where no machine moves: a real one would go on without anyone watching it, so the
        // run ends there with an error that says why.
        if (!IsSimulationRun(m_runControl->State()) && !m_app.DriverIsEmulator()) {
            const std::string stopText = text.empty() ? std::string() : " (" + text + ")";
            throw MakeSourceError(&m_app, app_text::kStopNeedsOperator, file, line,
                                  host_text::Format(app_text::Text(app_text::kStopNeedsOperator), stopText.c_str(),
                                                    m_app.DriverFile().c_str()));
        }
        std::string stop = file > 0 ? m_app.IndexToFile(file) + "(" + std::to_string(line) + ")" : std::string();
        if (!text.empty())
            stop += stop.empty() ? text : ": " + text;
        platform::Prompt(stop, {}, platform::box::Ok, platform::answer::Ok);
        return true;
    };
    hooks.saveBeforeRun = [this] { return m_app.SaveBeforeRun(); };
    hooks.pauseFileWatcher = [this](bool pause) { m_editorPane->PauseFileWatcher(pause); };
    hooks.createBackup = [this] { return m_app.CreateBackup(); };
    hooks.workArea = [this] { return GetWorkArea(); };
    hooks.setEditorPaneHeight = [this](int height) {
        if (height <= 0) {
            m_editorPane->hide();
            setFocus();
            return;
        }
        m_editorPane->show();
        // However tall the panel above, the program keeps lines enough to work with.
        SetEditorPaneSize(std::max(height, m_editorPane->HeightForLines(CEditorPane::kMinimumLines)));
    };
    hooks.focusFrame = [this] { setFocus(); };
    hooks.debugOutput = [](const std::string& line) { ScriptDebugOutput(line.c_str()); };
    m_runControl = std::make_unique<CRunControl>(*m_runEditors, calls, std::move(hooks));
    m_editorPane->SetRunControl(m_runControl.get());

    CFileCommands::Hooks files;
    files.activePath = [this] { return QString::fromStdString(m_editorPane->GetActivePath()); };
    files.defaultExtension = [this] { return QString::fromStdString(m_editorPane->GetWorkModeName()); };
    files.systemFolder = [this] { return QString::fromStdString(m_app.GetSystemFolder()); };
    files.createBackup = [this] { return m_app.CreateBackup(); };
    files.openFile = [this](const QString& path) { m_editorPane->OpenFile(path.toStdString()); };
    files.saveActive = [this](const QString& path, bool backup) {
        return m_editorPane->SaveActiveFile(path.toStdString(), backup);
    };
    m_fileCommands = std::make_unique<CFileCommands>(std::move(files), calls.GetExtAndFileFilter, this);
    m_printCommands = std::make_unique<CPrintCommands>(this);
}

void CMainFrame::OnRunEnded(const std::string& error)
{
    // The status line tells how the run ended: no progress of a compile or run is left standing.
    SetStatusProgress(0);
    if (!error.empty()) {
        SetStatusText(0, QString::fromStdString(error.substr(0, error.find('\n'))));
    } else if (const int warnings = m_runWarnings.exchange(0); warnings > 0) {  // said once a run
        const QString end = QString::fromStdString(host_text::Format(kEndedWithWarnings, warnings));
        SetStatusText(0, end);
        OutputTrace(kMsgShowPane | kMsgKindError, end);
    }
    // A run started from the command line ends the program with its result. Its error goes to
    // stderr once as its "file(line): message" line, also when a box has told it (whose lines went
    // there as a question's): a script finds it there as the command-line tools write it.
    if (!m_app.CmdLine().test || !m_app.TestRunPending())
        return;
    if (const std::string line = OneLine(error); !line.empty()) {
        const std::string written = "Zelvo: " + line + "\n";
        std::fwrite(written.data(), 1, written.size(), stderr);
    }
    m_app.SetExitCode(error.empty() ? 0 : 1);
    m_app.SetTestRunPending(false);
}

void CMainFrame::RefusedRun(int command)
{
    switch (command) {
    case cmd::kSimStart:
    case cmd::kSimTest:
    case cmd::kCncStart:
    case cmd::kCncTest:
        OnRunEnded("Program nelze spustit v tomto režimu");
        break;
    default:
        break;
    }
}

CommandContext CMainFrame::GatherCommandContext()
{
    CommandContext context;
    context.ready = m_ready.load();
    if (m_runControl)
        m_runControl->FillContext(context);
    context.hasActiveEditor = m_editorPane->HasActiveEditor();
    context.canCloseActive = m_editorPane->CanCloseActive();
    CScintillaMFCWnd* editor = m_editorPane->GetActiveEditor();
    context.activeReadOnly = editor && editor->isReadOnly();
    if (editor) {
        for (int command : cmd::kEditorDecides) {
            if (editor->IsCommandEnabled(command))
                context.editorEnables.insert(command);
        }
        context.balloonHelp = editor->BalloonHelp();
    }
    context.helpTracking = m_app.HelpTracking();
    context.outputVisible = m_outputBar->isVisible();
    context.helpVisible = m_helpBar->isVisible();
    context.saveBeforeRun = m_app.SaveBeforeRun();
    context.createBackup = m_app.CreateBackup();
    context.look = m_app.ApplicationLook();
    return context;
}

void CMainFrame::ModeCommand(int command)
{
    struct Mode {
        int command;
        int frameMode;
        int category;
        void (CRunControl::*apply)();
    };
    static const Mode kModes[] = {
        {cmd::kModeSimulation, frame_mode::kSimulation, CRibbon::kSimulation, &CRunControl::OnSimulationMode},
        {cmd::kModeContinuous, frame_mode::kContinuous, CRibbon::kMachine, &CRunControl::OnContinuousMode},
        {cmd::kModeBlock, frame_mode::kBlock, CRibbon::kMachine, &CRunControl::OnBlockMode},
        {cmd::kModeManual, frame_mode::kManual, CRibbon::kMachine, &CRunControl::OnManualMode},
    };
    for (const Mode& mode : kModes) {
        if (mode.command != command)
            continue;
        SetFrameMode(mode.frameMode, false);
        if (m_outputBar->isVisible())
            m_outputBar->hide();
        (m_runControl.get()->*mode.apply)();
        m_ribbon->ActivateCategory(mode.category);
    }
}

void CMainFrame::ExecuteText(const QString& text)
{
    const ToolChainCalls calls = CallsOf(ToolChain());
    CDlgExecHelpText dialog(this, text, [getKey = calls.GetUserKey] { return getKey ? getKey() : 0; });
    if (dialog.exec() != CDlgExecHelpText::kRun || !calls.CompileAndExecuteAll)
        return;
    // The text as the user left it in the dialog is what runs.
    const std::string program = dialog.m_text.toStdString();
    const std::string name = m_app.IndexToFile(kFileIndexExec);
    calls.CompileAndExecuteAll(program.c_str(), int(program.size()), 1, name.c_str(), 1);
}

void CMainFrame::RegisterCommands()
{
    CCommandRegistry& r = *m_commands;
    CRunControl& run = *m_runControl;
    CFileCommands& files = *m_fileCommands;
    // Files.
    r.SetHandler(cmd::kNew, [this] { m_editorPane->OpenFile(std::string()); });
    r.SetHandler(cmd::kOpen, [&files] { files.Open(); });
    r.SetHandler(cmd::kClose, [this] { m_editorPane->CloseActiveFile(); });
    r.SetHandler(cmd::kSave, [&files] { files.Save(); });
    r.SetHandler(cmd::kSaveAs, [&files] { files.SaveAs(); });
    r.SetHandler(cmd::kSaveAll, [this] { m_editorPane->AskSaveAll(false); });
    r.SetHandler(cmd::kLoadWorkpiece, [&run] { run.OnLoadWorkpiece(); });
    r.SetHandler(cmd::kSaveWorkpiece, [&run] { run.OnSaveWorkpiece(); });
    r.SetHandler(cmd::kExit, [this] { close(); });
    r.SetHandler(cmd::kPrint, [this] {
        if (CScintillaMFCWnd* editor = m_editorPane->GetActiveEditor(); editor && !m_printCommands->Print(*editor))
            m_app.MessageBox(nullptr, 0x101, platform::box::IconStop, "%s", CPrintCommands::kPrintFailed);
    });
    r.SetHandler(cmd::kPrintPreview, [this] {
        if (CScintillaMFCWnd* editor = m_editorPane->GetActiveEditor())
            m_printCommands->Preview(*editor);
    });
    r.SetHandler(cmd::kPrintSetup, [this] { m_printCommands->Setup(); });
    r.SetHandler(cmd::kAbout, [this] { CAboutDlg(this).exec(); });
    // Runs.
    r.SetHandler(cmd::kSimStart, [&run] { run.OnSimStart(); });
    r.SetHandler(cmd::kSimBlock, [&run] { run.OnSimBlock(); });
    r.SetHandler(cmd::kSimStep, [&run] { run.OnSimStep(); });
    r.SetHandler(cmd::kSimTest, [&run] { run.OnSimTest(); });
    r.SetHandler(cmd::kSimFromCursor, [&run] { run.OnSimFromCursor(); });
    r.SetHandler(cmd::kSimToCursor, [&run] { run.OnSimToCursor(); });
    r.SetHandler(cmd::kSimBlockFromCursor, [&run] { run.OnSimBlockFromCursor(); });
    r.SetHandler(cmd::kSimCurrentBlock, [&run] { run.OnSimCurrentBlock(); });
    r.SetHandler(cmd::kSimBreakAfterBlock, [&run] { run.OnSimBreakAfterBlock(); });
    r.SetHandler(cmd::kSimStop, [&run] { run.OnStop(); });
    r.SetHandler(cmd::kCncStart, [&run] { run.OnCncStart(); });
    r.SetHandler(cmd::kCncTest, [&run] { run.OnCncTest(); });
    r.SetHandler(cmd::kCncFromCursor, [&run] { run.OnStartFromCursor(); });
    r.SetHandler(cmd::kCncBreak, [&run] { run.OnCncBreak(); });
    r.SetHandler(cmd::kCncStop, [&run] { run.OnCncStop(); });
    r.SetHandler(cmd::kEmergencyStop, [&run] { run.OnEmergencyStop(); });
    // Modes and dialogs.
    for (int mode : {cmd::kModeSimulation, cmd::kModeContinuous, cmd::kModeBlock, cmd::kModeManual})
        r.SetHandler(mode, [this, mode] { ModeCommand(mode); });
    r.SetHandler(cmd::kEditorMode, [this, &run] {
        if (m_outputBar->isVisible())
            m_outputBar->hide();
        run.OnEditorMode();
        m_ribbon->ActivateCategory(CRibbon::kEditing);
    });
    r.SetHandler(cmd::kMachineDialog, [&run] { run.OnMachineDialog(); });
    r.SetHandler(cmd::kToolsDialog, [&run] { run.OnToolsDialog(); });
    r.SetHandler(cmd::kSimDialog, [&run] { run.OnSimDialog(); });
    r.SetHandler(cmd::kParamsDialog, [&run] { run.OnParamsDialog(); });
    r.SetHandler(cmd::kSaveBeforeRun, [this] { m_app.SetSaveBeforeRun(!m_app.SaveBeforeRun()); });
    r.SetHandler(cmd::kCreateBackup, [this] {
        m_app.SetCreateBackup(!m_app.CreateBackup());
        m_editorPane->SetCreateBackup(m_app.CreateBackup());
    });
    // Panes, layout, looks and help contents: the frame's own dispatch.
    for (int own : {cmd::kToggleOutput, cmd::kToggleHelp, cmd::kArrange})
        r.SetHandler(own, [this, own] { OnCommand(own); });
    for (int dialog : {cmd::kFind, cmd::kReplace})
        r.SetHandler(dialog, [this, dialog] { OpenFindReplace(dialog); });
    for (int look = cmd::kLookFirst; look <= cmd::kLookLast; ++look)
        r.SetHandler(look, [this, look] { ApplyLook(look); });
    r.SetHandler(cmd::kHelpContents, [this] { ShowHelpMainPage(); });
    r.SetHandler(cmd::kFindNext, [this] {
        if (CScintillaMFCWnd* editor = m_editorPane->GetActiveEditor()) {
            if (FindAgain(*editor))
                ClearNotFound();
            else
                ShowNotFound(find_replace::LastSearch());
        }
    });
    // The program editor's own commands: go to line, bookmarks, balloon help and overtype.
    for (int own : {cmd::kGoTo, cmd::kBookmarkSet, cmd::kBookmarkPrevious, cmd::kBookmarkNext, cmd::kBookmarkClearAll,
                    cmd::kInfo, cmd::kOverwrite}) {
        r.SetHandler(own, [this, own] {
            if (CScintillaMFCWnd* editor = m_editorPane->GetActiveEditor())
                editor->OnCommand(own);
        });
    }
    // The program editor's commands on the active editor.
    auto onEditor = [this](auto action) {
        return [this, action] {
            if (QsciScintilla* editor = ActiveEditor(m_editorPane))
                action(*editor);
        };
    };
    r.SetHandler(cmd::kCopy, onEditor([](QsciScintilla& e) { e.copy(); }));
    r.SetHandler(cmd::kCut, onEditor([](QsciScintilla& e) { e.cut(); }));
    r.SetHandler(cmd::kPaste, onEditor([](QsciScintilla& e) { e.paste(); }));
    r.SetHandler(cmd::kUndo, onEditor([](QsciScintilla& e) { e.undo(); }));
    r.SetHandler(cmd::kRedo, onEditor([](QsciScintilla& e) { e.redo(); }));
    r.SetHandler(cmd::kSelectAll, onEditor([](QsciScintilla& e) { e.selectAll(); }));
    r.SetHandler(cmd::kComment, onEditor([](QsciScintilla& e) { editorcmd::CommentSelection(e); }));
    r.SetHandler(cmd::kUncomment, onEditor([](QsciScintilla& e) { editorcmd::UncommentSelection(e); }));
    r.SetHandler(cmd::kRenumber, onEditor([this](QsciScintilla& e) {
                     editorcmd::SelectWholeLines(e);
                     CDlgRenumber dialog(this);
                     if (dialog.exec() == QDialog::Accepted)
                         editorcmd::Renumber(e, dialog.m_start, dialog.m_step, dialog.m_digits);
                 }));
    r.SetHandler(cmd::kBreakpoint, onEditor([this](QsciScintilla& e) {
                     int line = 0, index = 0;
                     e.getCursorPosition(&line, &index);
                     const unsigned mask = 1u << CPaneRunEditors::kBreakpointMarker;
                     if (e.markersAtLine(line) & mask)
                         e.markerDelete(line, CPaneRunEditors::kBreakpointMarker);
                     else
                         e.markerAdd(line, CPaneRunEditors::kBreakpointMarker);
                     // A run that goes on asks the list the GUI thread keeps.
                     m_runControl->RebuildBreakpoints();
                 }));
}

void CMainFrame::CreateCommandSurface()
{
    m_commands = std::make_unique<CCommandRegistry>();
    m_commands->SetContextProvider([this] { return GatherCommandContext(); });
    CreateRunControl();
    RegisterCommands();
    m_ribbon = new CRibbon(*m_commands, this);
    setMenuWidget(m_ribbon);
    setMinimumWidth(m_ribbon->minimumSizeHint().width());  // the ribbon's captions are never cut off
    m_commands->InstallAccelerators(this);
    connect(m_ribbon, &CRibbon::recentFileChosen, this,
            [this](const QString& path) { m_editorPane->OpenFile(path.toStdString()); });
    // The editor font: the boxes show the stored choice; a new one goes to every editor, to those
    // opened later, and into the settings at once.
    m_ribbon->ShowFont(CScintillaWnd::FontName(), CScintillaWnd::FontSize());
    connect(m_ribbon, &CRibbon::fontChosen, this, [this](const QString& face) {
        m_editorPane->SetFontNameAll(face);
        CScintillaWnd::SaveFontSettings(m_app.Settings());
    });
    connect(m_ribbon, &CRibbon::sizeChosen, this, [this](const QString&) {
        const int size = m_ribbon->SizeBoxValue();
        if (size < 1 || size > 100) {
            m_ribbon->SetSizeBoxText(QString::number(m_editorPane->GetFontSize()));
            return;
        }
        m_editorPane->SetFontSizeAll(size);
        CScintillaWnd::SaveFontSettings(m_app.Settings());
    });
    // The mode toolbar's buttons run through the registry too.
    for (QAction* action : m_modeToolBar->actions()) {
        const int command = action->data().toInt();
        if (command != 0) {
            action->setText(CommandLabel(command));
            FollowSharedAction(action, m_commands->Action(command));
        }
    }
    m_commands->UpdateStates();
}
