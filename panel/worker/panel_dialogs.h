// The settings dialogs of the panel (tools, simulation, machine) as the panel document opens them:
// an interface the panel's views implement and install; until they do, no dialog is shown. Each
// dialog edits the private copy it is given, owned by the view that asks (may be null), and
// answers 1 (OK: the copy holds the user's changes) or another value.
#pragma once

class CSimConfig;
class CVirtualPanel;

class CPanelDialogs {
public:
    // The answer of a dialog that could not be shown.
    static constexpr int kNotShown = 2;
    static constexpr int kOk = 1;

    virtual ~CPanelDialogs() = default;
    virtual int ShowTools(CSimConfig& settings, CVirtualPanel* owner) = 0;
    virtual int ShowSimulation(CSimConfig& settings, CVirtualPanel* owner) = 0;
    // spindlePage: the spindle page is shown too (simulation mode).
    virtual int ShowMachine(CSimConfig& settings, bool spindlePage, CVirtualPanel* owner) = 0;
};

// The dialogs in force: those installed, or ones that show nothing. [ui]
CPanelDialogs& PanelDialogs();
// Installs dialogs (null: back to showing nothing); the object must outlive its installation. [ui]
void SetPanelDialogs(CPanelDialogs* dialogs);
