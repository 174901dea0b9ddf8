// The settings dialogs of the lathe panel: machine ("Stroj"), simulation ("Simulace") and tools
// ("Nástroje"). Each edits the settings record it is given (the opener's copy) in tabbed pages and
// writes into it on OK; each remembers, for the life of the process, the tab that was selected
// when OK was last pressed. The dialogs are ready when constructed: exec() only shows them.
#pragma once

#include <QDialog>
#include <filesystem>
#include <functional>

#include "panel/views/settings/coords_page.h"
#include "panel/views/settings/machine_pages.h"
#include "panel/views/settings/sim_run_page.h"
#include "panel/views/settings/tab_ctrl.h"
#include "panel/views/settings/tools_page.h"

class CSimConfig;

// The display page of the simulation dialog comes from the simulator's views: a page that writes
// its changes straight into settings (the dialog's copy) and previews the tools drawn in the tools
// folder given.
using DisplayPageFactory =
    std::function<QWidget*(CSimConfig* settings, QWidget* parent, const std::filesystem::path& toolsFolder)>;
void SetDisplayPageFactory(DisplayPageFactory factory);

// What the three dialogs share: the tab control over the pages, OK and Cancel ("Storno"), and
// the index of the tab remembered at the last OK.
class CSettingsDialog : public QDialog {
    Q_OBJECT

public:
    CIbTabCtrl& Tabs() { return *m_tabs; }
    QPushButton* OkButton() const { return m_ok; }
    QPushButton* CancelButton() const { return m_cancel; }

protected:
    CSettingsDialog(const QString& caption, int& rememberedTab, QWidget* parent);
    // Adds the tabs' pages first; then shows the remembered tab, or the first one when the
    // remembered tab is not there.
    void ShowRememberedTab();
    // Remembers the selected tab and ends with Accepted.
    void Finish();

    CIbTabCtrl* m_tabs;

private:
    int& m_rememberedTab;
    QPushButton* m_ok;
    QPushButton* m_cancel;
};

class CDlgMachine : public CSettingsDialog {
    Q_OBJECT

public:
    // withChuck: the chuck page is shown and the tailstock can be switched (simulation mode).
    CDlgMachine(CSimConfig* settings, bool withChuck, QWidget* parent = nullptr);
    static int& RememberedTab();

    void accept() override;

    CPPMachine m_machine;
    CPPSpindle* m_spindle = nullptr;  // only with the chuck page
    CPPOrientation m_orientation;

private:
    CSimConfig* m_settings;
};

class CDlgSim : public CSettingsDialog {
    Q_OBJECT

public:
    CDlgSim(CSimConfig* settings, QWidget* parent = nullptr, const std::filesystem::path& toolsFolder = {});
    static int& RememberedTab();

    void accept() override;
    // Cancel also takes back the run options that the run page wrote into the machine settings.
    void reject() override;

    CPPCoords m_coords;
    QWidget* m_display = nullptr;  // from the display page factory; none without one
    CPPSimRun m_run;

private:
    CSimConfig* m_settings;
    int m_savedAutoChangeTool;
    int m_savedShowFuncInfo;
};

class CDlgTools : public CSettingsDialog {
    Q_OBJECT

public:
    CDlgTools(CSimConfig* settings, QWidget* parent = nullptr, const std::filesystem::path& toolsFolder = {});
    static int& RememberedTab();

    void accept() override;

    CPPTools m_tools;
    CPPG54 m_g54;

private:
    CSimConfig* m_settings;
};
