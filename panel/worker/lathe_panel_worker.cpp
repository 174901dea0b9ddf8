// The lathe panel worker's own behaviour: the PC keyboard's cursor keys on the lathe's X and Z,
// the programming-mode indicator, the stop at a programmed tool change, the break-in-block choice
// and the hand-mode tool step.
#include "include/CVirtualScriptApp.h"
#include "panel/worker/merkan_worker.h"
#include "panel/worker/tool_places.h"
#include "platform/prompt.h"

namespace {

// Driver key codes and what the lathe makes of them: X keys (Left, Right) jog Z, Y keys (Down,
// Up) jog X, the Z keys (Page Down, Page Up) nothing; the same for the rapid codes.
constexpr struct {
    int driverCode;
    int latheCode;
} kArrowRemap[] = {
    {1031, 1035}, {1032, 1036}, {1033, 1032}, {1034, 1031}, {1035, 0}, {1036, 0},
    {3031, 3035}, {3032, 3036}, {3033, 3032}, {3034, 3031}, {3035, 0}, {3036, 0},
};

constexpr int kM06 = 6;
constexpr int kStepModeBlock = 2;
constexpr const char* kBreakQuestion = "Ano - Pokračovat: pokračuje ve vykonávání CNC programu od místa přerušení\n"
                                       "Ne - Přerušit: přeruší běh CNC programu\n"
                                       "Storno - Ukončit: ukončí běh CNC programu (M30)";

int RemapArrowKey(int code)
{
    for (const auto& entry : kArrowRemap) {
        if (entry.driverCode == code)
            return entry.latheCode;
    }
    return code;
}

}  // namespace

int CMerkanWorker::GetUserKey(int wait)
{
    // A key pressed on the screen is the panel's own: never remapped.
    if (const int code = PressedOverrideKey())
        return code;
    CVirtualDriver* driver = m_activeDriver.load();
    if (!driver)
        return 0;
    const int code = wait != 0 ? driver->WaitUserKey() : driver->GetUserKey();
    return driver->RemapArrowKeys() == 1 ? RemapArrowKey(code) : code;
}

void CMerkanWorker::GFunction(CMD_PARAMS* command)
{
    CZelvoWorker::GFunction(command);
    CVirtualPanel* panel = m_panel.load();
    if (!panel || !command)
        return;
    if (command->m_function == 24) {
        panel->SetIndicator(kIndicatorProgrammingMode, 0);
        ReportStep(m_info.GText(24), false, 0);
    } else if (command->m_function == 90) {
        panel->SetIndicator(kIndicatorProgrammingMode, 1);
    }
}

void CMerkanWorker::ChooseBreakAction(const char* text)
{
    if (m_host)
        ReportStep(text, true, m_host->IsBreakpoint(m_currentLine, m_currentFile) ? 1 : 0);
}

void CMerkanWorker::ProgrammedToolChange(const SourceRef* source, const SIMPLE_TOOL_TYPE* tool)
{
    CVirtualDriver* driver = m_activeDriver.load();
    if (driver && driver->HasToolChanger() != 0) {
        ChooseBreakAction(m_info.MText(kM06));
        CMD_PARAMS change{};
        change.Init();
        if (source) {
            change.m_line = source->m_line;
            change.m_file = source->m_file;
        }
        change.m_function = kM06;
        if (tool)
            CMD_PARAMS::FillFromTool(&change, tool);
        driver->MFunction(&change, 0);
    } else {
        // No changer: the operator changes the tool by hand.
        StopForOperator(m_info.MText(kM06));
    }
    if (CVirtualPanel* panel = m_panel.load())
        panel->SetIndicator(kIndicatorConstantSpeed, 0);
}

void CMerkanWorker::ProgrammedStop(const char* text)
{
    StopForOperator(text);
}

void CMerkanWorker::StopForOperator(const char* text)
{
    // The run stops at the block, even in continuous mode, until the operator's Start.
    if (!m_activeDriver.load() || !m_host)
        return;
    // Block mode for the stop, and the run's own mode again after it, also when the stop ends
    // the run.
    struct BlockMode {
        std::atomic<int32_t>& mode;
        const int32_t kept;
        explicit BlockMode(std::atomic<int32_t>& m) : mode(m), kept(m.load()) { mode.store(kStepModeBlock); }
        ~BlockMode() { mode.store(kept); }
    } blockMode(m_workMode);
    m_host->ReportState(m_currentLine, m_currentFile, text, 0, 1, m_parameters, kParameterCount);
}

int CMerkanWorker::AskBreakInBlock()
{
    const int answer =
        platform::Prompt(kBreakQuestion, kBreakCaption, platform::box::YesNoCancel | platform::box::IconQuestion,
                         platform::answer::Cancel);
    if (answer == platform::answer::Yes)
        return kBreakContinue;
    if (answer == platform::answer::No)
        return kBreakInterrupt;
    return kBreakEnd;
}

void CMerkanWorker::BreakInBlock()
{
    CVirtualDriver* driver = m_activeDriver.load();
    if (driver) {
        driver->StopMotion();
        const int number = driver->GetCurrentCommand();
        if (const CMD_PARAMS* entry = m_queue.FindSequence(number); entry && m_host)
            m_host->ReportBlock(entry->m_line, entry->m_file, BlockTextOf(entry->m_function));
    }

    m_breakDialogOpen.store(1);
    const int choice = AskBreakInBlock();
    m_breakDialogOpen.store(0);

    // Stop or central stop pressed while the operator chose: the run ends whatever was chosen.
    if (m_stopFlag.load() != 0)
        throw xbreak(0, 0);
    if (choice == kBreakContinue) {
        if (m_host)
            m_host->ReportState(0, 0, "", 1, 0, m_parameters, kParameterCount);
        ResendQueue();
        return;
    }
    if (choice == kBreakInterrupt) {
        if (m_host)
            m_host->ReportState(m_currentLine, m_currentFile, "", 0, 1, m_parameters, kParameterCount);
        if (!m_stopEvent.IsSet()) {
            ResendQueue();
            return;
        }
        m_breakEvent.Reset();
        throw xbreak(0, 0);
    }
    if (driver)
        driver->Stop();
    if (CVirtualPanel* panel = m_panel.load())
        panel->OnProgramEnd();
    m_breakEvent.Reset();
    m_stopEvent.Reset();
    throw xbreak(0, 0);
}

// ---- hand-mode tool step -----------------------------------------------------------------------

void CMerkanWorker::StepTool(bool next, const char* where)
{
    CVirtualDriver* driver = m_activeDriver.load();
    if (!driver)
        return;
    try {
        CMD_PARAMS position{};
        position.Init();
        GetPos(&position);
        const int count = driver->GetToolCount();
        const int place =
            next ? tool_places::Next(position.m_tool, count) : tool_places::Previous(position.m_tool, count);
        SIMPLE_TOOL_TYPE tool = SIMPLE_TOOL_TYPE::Zero();
        tool.Number = place;
        QueryTool(&tool);
        // A place the tools table lacks is an empty tool of that number.
        if (tool.Number != place) {
            tool = SIMPLE_TOOL_TYPE::Zero();
            tool.Number = place;
        }
        if (driver->HasToolChanger() != 0) {
            CMD_PARAMS change{};
            change.Init();
            CMD_PARAMS::FillFromTool(&change, &tool);
            change.m_function = kM06;
            driver->MFunction(&change, 1);
        }
        SetActiveTool(tool);
    } catch (const xexec& error) {
        ReportHandModeError(where, error);
    }
}

void CMerkanWorker::DoHandNextTool()
{
    StepTool(true, "doHandNextTool");
}

void CMerkanWorker::DoHandPrevTool()
{
    StepTool(false, "doHandPrevTool");
}
