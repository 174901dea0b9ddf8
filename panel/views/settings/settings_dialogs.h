// The panel's settings dialogs as the panel document opens them (CPanelDialogs), installed when
// the panel library loads.
#pragma once

#include <filesystem>

#include "panel/worker/panel_dialogs.h"

class CVirtualScriptApp;

class CSettingsDialogs : public CPanelDialogs {
public:
    void SetHost(CVirtualScriptApp* host) { m_host = host; }
    // The host's tools folder, where the tool shapes are (empty without a host).
    std::filesystem::path ToolsFolder() const;

    int ShowTools(CSimConfig& settings, CVirtualPanel* owner) override;
    int ShowSimulation(CSimConfig& settings, CVirtualPanel* owner) override;
    int ShowMachine(CSimConfig& settings, bool spindlePage, CVirtualPanel* owner) override;

private:
    CVirtualScriptApp* m_host = nullptr;
};

// Makes the settings dialogs the panel document's, with the host that gives the tools folder, and
// the simulator views' display page the simulation dialog's.
void InstallSettingsDialogs(CVirtualScriptApp* host);
