// What the settings dialogs' tests share: the machine settings put back after each test, and the
// remembered tabs reset before it.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include "panel/sim/sim_config.h"
#include "panel/views/settings/dialogs.h"

class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_savedMachine = MachineSettings();
        CDlgMachine::RememberedTab() = 0;
        CDlgSim::RememberedTab() = 0;
        CDlgTools::RememberedTab() = 0;
    }
    void TearDown() override { MachineSettings() = m_savedMachine; }

    // Shows a dialog and makes it the active window, so that focus moves can be seen.
    static void ShowActive(QWidget& window)
    {
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }

private:
    LatheMachineSettings m_savedMachine;
};
