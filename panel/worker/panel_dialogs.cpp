// The dialogs in force for the panel document: those the views installed, or none.
#include "panel/worker/panel_dialogs.h"

#include <atomic>

namespace {

class NoDialogs : public CPanelDialogs {
public:
    int ShowTools(CSimConfig&, CVirtualPanel*) override { return kNotShown; }
    int ShowSimulation(CSimConfig&, CVirtualPanel*) override { return kNotShown; }
    int ShowMachine(CSimConfig&, bool, CVirtualPanel*) override { return kNotShown; }
};

NoDialogs g_noDialogs;
std::atomic<CPanelDialogs*> g_dialogs{nullptr};

}  // namespace

CPanelDialogs& PanelDialogs()
{
    CPanelDialogs* dialogs = g_dialogs.load();
    return dialogs ? *dialogs : g_noDialogs;
}

void SetPanelDialogs(CPanelDialogs* dialogs)
{
    g_dialogs = dialogs;
}
