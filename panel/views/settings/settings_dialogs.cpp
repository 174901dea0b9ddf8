// The panel document's settings dialogs: each runs modally over the copy it is given.
#include "panel/views/settings/settings_dialogs.h"

#include <QApplication>

#include "include/CVirtualPanel.h"
#include "include/CVirtualScriptApp.h"
#include "panel/views/dialogs/display_page.h"
#include "panel/views/settings/dialogs.h"
#include "platform/paths.h"

namespace {

// The window of the panel that asks, when it is one.
QWidget* ParentOf(CVirtualPanel* owner)
{
    // A null owner, or one that is no widget, gives null, and the dialog is then created with a
    // null parent.
    return dynamic_cast<QWidget*>(owner);
}

// Blocks until the dialog closes. Any result but Accepted becomes kNotShown, so a caller cannot
// tell a cancelled dialog from one that was never opened.
int Answer(QDialog& dialog)
{
    return dialog.exec() == QDialog::Accepted ? CPanelDialogs::kOk : CPanelDialogs::kNotShown;
}

bool HasUserInterface()
{
    // Null also when only a QCoreApplication runs. The Show methods ask this before they construct
    // a dialog, because Qt ends the program when a widget is created without a QApplication.
    return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
}

}  // namespace

std::filesystem::path CSettingsDialogs::ToolsFolder() const
{
    return m_host ? std::filesystem::path(platform::WithSlashes(m_host->GetToolsFolder())) : std::filesystem::path();
}

int CSettingsDialogs::ShowTools(CSimConfig& settings, CVirtualPanel* owner)
{
    if (!HasUserInterface())
        return kNotShown;
    CDlgTools dialog(&settings, ParentOf(owner), ToolsFolder());
    return Answer(dialog);
}

int CSettingsDialogs::ShowSimulation(CSimConfig& settings, CVirtualPanel* owner)
{
    if (!HasUserInterface())
        return kNotShown;
    CDlgSim dialog(&settings, ParentOf(owner), ToolsFolder());
    return Answer(dialog);
}

int CSettingsDialogs::ShowMachine(CSimConfig& settings, bool spindlePage, CVirtualPanel* owner)
{
    if (!HasUserInterface())
        return kNotShown;
    CDlgMachine dialog(&settings, spindlePage, ParentOf(owner));
    return Answer(dialog);
}

void InstallSettingsDialogs(CVirtualScriptApp* host)
{
    // Static because its address is handed on and must stay valid after this function returns. A
    // second call keeps the same object and only changes its host.
    static CSettingsDialogs dialogs;
    dialogs.SetHost(host);
    SetPanelDialogs(&dialogs);
    SetDisplayPageFactory(
        [](CSimConfig* settings, QWidget* parent, const std::filesystem::path& toolsFolder) -> QWidget* {
            if (!settings)
                return nullptr;
            // OnInitDialog runs before the page is returned, so the caller does not have to start
            // it.
            auto* page = new CPPSimSet(*settings, parent, toolsFolder);
            page->OnInitDialog();
            return page;
        });
}
