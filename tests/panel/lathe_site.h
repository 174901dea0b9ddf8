// The simulator view as a panel document meets it, for tests that run the document against a
// simulated lathe without windows.
#pragma once

#include <string>

#include "panel/sim/lathe_simulator.h"
#include "panel/worker/panel_document.h"

namespace testsupport {

// The simulator view as the document meets it: it hands out its simulated lathe and, when a
// program's editor is activated, sets the lathe up from that program's settings.
class SimulatorPanel final : public CVirtualPanel {
public:
    explicit SimulatorPanel(sim::CLatheSimulator& lathe) : m_lathe(lathe) {}
    void OnProgramStart(const char*) override {}
    int SetIndicator(int, int) override { return 0; }
    void OnProgramEnd() override {}
    int SetMode(int) override { return 1; }
    void UpdatePosition(int, int) override {}
    int SendPanelMessage(int, unsigned, uintptr_t, intptr_t) override { return 0; }
    void GetPanelRect(ScreenRect* out) override { *out = ScreenRect{}; }
    void SetOption(int, int, int) override {}
    int OnFileActivate(const char* path) override
    {
        m_lathe.SelectSettings(path);
        return 1;
    }
    CVirtualDriver* GetDriver() override { return &m_lathe; }

private:
    sim::CLatheSimulator& m_lathe;
};

class SimulatorSite final : public CDocumentSite {
public:
    explicit SimulatorSite(sim::CLatheSimulator& lathe) : m_panel(lathe) {}
    void TitleChanged(const std::string&) override {}
    bool HasView() override { return true; }
    void ActivateFrame(bool) override {}
    ScreenRect ViewParentRect() override { return ScreenRect{}; }
    CVirtualPanel* PanelView() override { return &m_panel; }

private:
    SimulatorPanel m_panel;
};

}  // namespace testsupport
