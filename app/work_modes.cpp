// The work modes of the run control: the tool chain's mode, the screen layout that goes with each
// (panel above, editor pane below), the editor mode over any of them, and the settings dialogs.
#include "app/run_control.h"

#include "include/CVirtualPanel.h"

namespace {

// Right and bottom are the first column and row outside the rectangle, unlike QRect's own right()
// and bottom(), which lie inside it.
QRect FromEdges(int left, int top, int right, int bottom)
{
    return QRect(left, top, right - left, bottom - top);
}

// The tool chain shows its panel frame when asked with a non-zero value.
constexpr intptr_t kShowPanelFrame = 1;

}  // namespace

QRect CRunControl::FullRect() const
{
    const QRect area = m_hooks.workArea ? m_hooks.workArea() : QRect();
    return FromEdges(0, 0, area.width(), area.height());
}

QRect CRunControl::UpperRect() const
{
    const QRect area = m_hooks.workArea ? m_hooks.workArea() : QRect();
    // Multiplying before dividing keeps the integer share close: a height of 805 gives 5635 / 10 =
    // 563 rows.
    return FromEdges(0, 0, area.width(), 7 * area.height() / 10);
}

QRect CRunControl::LowerRect() const
{
    const QRect area = m_hooks.workArea ? m_hooks.workArea() : QRect();
    const int h = area.height();
    // Both shares round down on their own, so they can fall a row short of the frame: 805 gives a
    // top of 563 and a height of 241, ending at 804.
    return FromEdges(0, 7 * h / 10, area.width(), 7 * h / 10 + 3 * h / 10);
}

std::string CRunControl::WorkModeName(bool defaultName)
{
    const int editor = m_editors.ActiveEditor();
    // The active program's extension names the mode; defaultName skips it and asks the tool chain,
    // with ".KP" for a missing or empty answer.
    if (!defaultName && editor >= 0)
        return m_editors.Extension(editor);
    const char* ext = m_calls.GetDefaultExt ? m_calls.GetDefaultExt() : nullptr;
    return ext && *ext ? std::string(ext) : std::string(".KP");
}

bool CRunControl::ApplyWorkMode(int mode, const QRect& rect)
{
    (void)rect;  // the panel places itself; the pane keeps the rest of the frame
    // Sends m_workModeName, so callers that want a fresh name set it first. A missing entry point
    // counts as a refusal, on which callers leave m_workMode as it was.
    return m_calls.SetWorkMode && m_calls.SetWorkMode(m_workModeName.c_str(), mode, kShowPanelFrame) != 0;
}

void CRunControl::ShowEditorPane(int height)
{
    if (m_hooks.setEditorPaneHeight)
        m_hooks.setEditorPaneHeight(height);
}

QRect CRunControl::SplitPanelRect(QRect& rest, const std::string& name)
{
    ScreenRect panel;
    if (m_calls.GetPanelRect)
        m_calls.GetPanelRect(name.c_str(), &panel, 2);
    QRect area = UpperRect();
    // A panel 300 high in a frame of 1000 takes rows 0 to 299 and leaves rest 300 to 999, so the
    // pane gets 700. For an empty panel rectangle the upper seven tenths are returned and rest
    // stays whole.
    if (!panel.IsEmpty()) {
        const int bottom = area.top() + (panel.bottom - panel.top);
        // QRect's bottom is the last row inside, hence the 1 taken off; setTop below keeps the
        // bottom edge of rest and shortens it.
        area.setBottom(bottom - 1);
        rest.setTop(bottom);
    }
    return area;
}

void CRunControl::OnSimulationMode()
{
    // Choosing the current mode again does something only in editor mode, where it brings the
    // split layout back.
    if (m_workMode == kWorkSimulation && !m_editorMode)
        return;
    const QRect upper = UpperRect();
    m_workModeName = WorkModeName();
    if (!ApplyWorkMode(kToolChainMode[kWorkSimulation], upper))
        return;
    m_workMode = kWorkSimulation;
    ShowEditorPane(LowerRect().height());
    FocusActive();
    m_editorMode = false;
}

void CRunControl::SetMachineMode(int mode)
{
    // mode also indexes kToolChainMode; the callers here pass kWorkContinuous or kWorkBlock.
    if (m_workMode == mode && !m_editorMode)
        return;
    QRect full = FullRect();
    m_workModeName = WorkModeName();
    const QRect upper = SplitPanelRect(full, m_workModeName);
    if (!ApplyWorkMode(kToolChainMode[mode], upper))
        return;
    m_workMode = mode;
    // A machine run follows the mode: continuous and block by block.
    int running = kRunCncBlock;
    // The exchange happens only if the state is the other machine run state, so an idle control is
    // not turned into a running one.
    if (mode == kWorkContinuous)
        m_state.compare_exchange_strong(running, kRunCncContinuous);
    // Set again because a failed exchange overwrites running with the state it found.
    running = kRunCncContinuous;
    if (mode == kWorkBlock)
        m_state.compare_exchange_strong(running, kRunCncBlock);
    ShowEditorPane(full.height());
    FocusActive();
    m_editorMode = false;
    const int editor = m_editors.ActiveEditor();
    if (editor >= 0 && m_calls.OnEditFileActivate)
        m_calls.OnEditFileActivate(m_editors.Path(editor).c_str());
}

void CRunControl::OnManualMode()
{
    if (m_workMode == kWorkManual)
        return;
    ShowEditorPane(0);
    // The pane has just been given no height, so the focus moves from the editor to the frame.
    if (m_hooks.focusFrame)
        m_hooks.focusFrame();
    if (ApplyWorkMode(kToolChainMode[kWorkManual], FullRect()))
        m_workMode = kWorkManual;
}

void CRunControl::OnEditorMode()
{
    if (m_workMode == kWorkManual)
        return;
    if (m_editorMode) {
        // The current mode once more, which ends the editor mode.
        switch (m_workMode) {
        case kWorkSimulation:
            // m_editorMode is still true here, which carries the call past its early return; it is
            // cleared once the tool chain accepts the mode.
            OnSimulationMode();
            break;
        case kWorkContinuous:
        case kWorkBlock:
            SetMachineMode(m_workMode);
            break;
        default:
            m_editorMode = false;
            break;
        }
        return;
    }
    // Only the pane grows; the tool chain's mode and m_workMode stay, so the next call knows which
    // layout to bring back.
    ShowEditorPane(FullRect().height());
    FocusActive();
    m_editorMode = true;
}

void CRunControl::ReapplyWorkMode()
{
    switch (m_workMode) {
    case kWorkSimulation:
        // Set to get past the early return of OnSimulationMode, which would otherwise see the mode
        // as already active.
        m_editorMode = true;
        OnSimulationMode();
        break;
    case kWorkManual:
        // Done directly, as OnManualMode returns at once when the mode is already manual.
        m_editorMode = false;
        ShowEditorPane(0);
        ApplyWorkMode(kToolChainMode[kWorkManual], FullRect());
        break;
    default:
        m_editorMode = true;
        // Any mode other than block, simulation or manual is reapplied as continuous.
        SetMachineMode(m_workMode == kWorkBlock ? kWorkBlock : kWorkContinuous);
        break;
    }
}

void CRunControl::ReselectWorkMode(int editor)
{
    const std::string name = WorkModeName(true);
    if (name != m_workModeName) {
        QRect full = FullRect();
        ScreenRect panel;
        if (m_calls.GetPanelRect)
            m_calls.GetPanelRect(name.c_str(), &panel, 1);
        // Outside simulation the panel's own height divides the frame.
        if (m_workMode != kWorkSimulation)
            SplitPanelRect(full, name);
        if (m_calls.SetWorkMode &&
            m_calls.SetWorkMode(name.c_str(), kToolChainMode[m_workMode], kShowPanelFrame) != 0) {
            // The name is kept only after the tool chain accepts it; after a refusal the names
            // still differ and the next call tries again.
            m_workModeName = name;
            ShowEditorPane(full.height());
            FocusActive();
        }
    }
    // Told even when the mode name did not change, since the program itself may have.
    if (editor >= 0 && m_calls.OnEditFileActivate)
        m_calls.OnEditFileActivate(m_editors.Path(editor).c_str());
}

void CRunControl::OnMachineDialog()
{
    m_dialogOpen = true;
    const int changed = m_calls.ShowMachineDialog ? m_calls.ShowMachineDialog() : 0;
    m_dialogOpen = false;
    const int editor = m_editors.ActiveEditor();
    // The configuration is saved only for an answer of exactly 1 and with a program active, whose
    // path goes with the call; a missing dialog entry point counts as 0.
    if (changed == 1 && m_calls.SaveConfigFile && editor >= 0)
        m_calls.SaveConfigFile(m_editors.Path(editor).c_str());
}

void CRunControl::OnToolsDialog()
{
    m_dialogOpen = true;
    if (m_calls.ShowToolDialog)
        m_calls.ShowToolDialog();
    m_dialogOpen = false;
}

void CRunControl::OnSimDialog()
{
    m_dialogOpen = true;
    if (m_calls.ShowSimDialog)
        m_calls.ShowSimDialog();
    m_dialogOpen = false;
}

void CRunControl::OnParamsDialog()
{
    const int editor = m_editors.ActiveEditor();
    // Leaves before m_dialogOpen is set, so the flag cannot stay on without a dialog.
    if (editor < 0)
        return;
    m_dialogOpen = true;
    m_editors.EditUserParams(editor, false);
    m_dialogOpen = false;
}

void CRunControl::OnLoadWorkpiece()
{
    // A workpiece is loaded only in simulation with no run under way; otherwise the command does
    // nothing. Saving below keeps the same rule.
    if (m_workMode == kWorkSimulation && m_state == kRunIdle && m_calls.LoadSolid)
        m_calls.LoadSolid();
}

void CRunControl::OnSaveWorkpiece()
{
    if (m_workMode == kWorkSimulation && m_state == kRunIdle && m_calls.SaveSolid)
        m_calls.SaveSolid();
}
