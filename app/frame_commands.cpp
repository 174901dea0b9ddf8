// The main frame's numbered commands: the dispatch and the mode toolbar's buttons.
#include <QAction>
#include <QToolBar>

#include "app/editor_pane.h"
#include "app/help_pane.h"
#include "app/main_frame.h"
#include "app/output_pane.h"
#include "app/program_editor.h"
#include "app/ribbon.h"
#include "app/zelvo_app.h"

namespace {

// The mode toolbar's buttons in order; 0 is a separator.
constexpr int kModeButtons[] = {33103, 33104, 0, 33105, 0, 33101, 0, 32822, 0, 32956, 32982, 0, 33004};

}  // namespace

void CMainFrame::CreateModeToolBar()
{
    for (int id : kModeButtons) {
        if (id == 0) {
            m_modeToolBar->addSeparator();
            continue;
        }
        QAction* action = m_modeToolBar->addAction(QString::number(id));
        action->setData(id);
        action->setObjectName(QStringLiteral("command_%1").arg(id));
        connect(action, &QAction::triggered, this, [this, id] { OnCommand(id); });
    }
}

bool CMainFrame::OnCommand(int id)
{
    emit commandReceived(id);
    if (id == frame_cmd::kArrange) {
        Arrange();
        return true;
    }
    if (id >= frame_cmd::kLookFirst && id <= frame_cmd::kLookLast) {
        ApplyLook(id);
        return true;
    }
    if (!m_ready.load())
        return false;  // the other commands wait for the end of the start-up
    switch (id) {
    case frame_cmd::kToggleOutput:
        if (m_outputBar->isVisible())
            m_outputBar->hide();
        else
            PlaceOutputPane();
        return true;
    case frame_cmd::kToggleHelp:
        if (m_helpBar->isVisible())
            m_helpBar->hide();
        else
            ShowHelpPane();
        return true;
    default:
        // Every other command goes through the registry, which knows its handler and its state.
        if (m_commands && m_commands->Trigger(id))
            return true;
        // What the registry does not know goes to the active program editor.
        if (CScintillaMFCWnd* editor = m_editorPane->GetActiveEditor(); editor && editor->OnCommand(id))
            return true;
        RefusedRun(id);
        return false;
    }
}
