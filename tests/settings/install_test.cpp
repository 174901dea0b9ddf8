// The settings dialogs as the panel library installs them: the panel document's dialogs, and the
// simulation dialog with the simulator views' display page between its own two.
#include <gtest/gtest.h>

#include "panel/sim/sim_config.h"
#include "panel/views/dialogs/display_page.h"
#include "panel/views/settings/dialogs.h"
#include "panel/views/settings/settings_dialogs.h"

namespace {

TEST(InstalledDialogs, SimulationDialogCarriesTheDisplayPage)
{
    InstallSettingsDialogs(nullptr);
    EXPECT_NE(dynamic_cast<CSettingsDialogs*>(&PanelDialogs()), nullptr);
    CSimConfig settings;
    settings.ViewType = 4;
    {
        CDlgSim dialog(&settings);
        ASSERT_EQ(dialog.Tabs().PageCount(), 3);
        EXPECT_EQ(dialog.Tabs().TabBar()->tabText(1), QStringLiteral("Zobrazení"));
        EXPECT_NE(qobject_cast<CPPSimSet*>(dialog.Tabs().Page(1)), nullptr);
        dialog.Tabs().SelectTab(1);
        EXPECT_TRUE(dialog.Tabs().Page(1)->isVisibleTo(&dialog.Tabs()));
        dialog.reject();
    }
    EXPECT_EQ(settings.ViewType, 4);
    SetDisplayPageFactory({});
    SetPanelDialogs(nullptr);
}

}  // namespace
