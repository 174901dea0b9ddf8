// CPPSimSet: the display page of the simulation dialog. It edits how the simulated lathe draws the
// workpiece (outline view, cut, or cut and view; tool paths, machined area, arc centres) and its 13
// colours in the dialog's copy of the settings, writing every change into the copy at once, and
// shows the effect in a small simulated lathe of its own, on which it machines a fixed sample part
// when it opens.
#pragma once

#include <QWidget>
#include <array>
#include <cstdint>
#include <filesystem>

#include "include/cmd_params.h"
#include "panel/sim/lathe_simulator.h"
#include "panel/sim/sim_config.h"

class CColorsListBox;
class CDXDraw;
class QPushButton;
class QToolButton;

// The centre of a circular command of radius R (the sixth group's fourth value) from the start
// (first group) to the end (second group), into the sixth group's X and Z: on the left of the way
// for a counter-clockwise arc, on the right for a clockwise one (function 2). False, with the
// record unchanged, when the ends lie more than 2R apart.
bool DemoArcCentre(CMD_PARAMS& record);

// A palette of swatches in five columns and a button for further colours; a click on a swatch or
// a colour chosen in the colour dialog becomes the bar's colour and is announced.
class CMyColorBar : public QWidget {
    Q_OBJECT

public:
    static constexpr int kColumns = 5;

    explicit CMyColorBar(QWidget* parent = nullptr);

    uint32_t Color() const { return m_color; }  // 0x00BBGGRR
    void SetColor(uint32_t color);
    int SwatchCount() const { return static_cast<int>(m_swatches.size()); }
    QToolButton* Swatch(int index) const;
    QPushButton* MoreButton() const { return m_more; }
    // The colour the user picked: becomes the bar's colour, then colorPicked is emitted.
    void Pick(uint32_t color);

signals:
    void colorPicked(uint32_t color);

private:
    std::vector<QToolButton*> m_swatches;
    QPushButton* m_more = nullptr;
    uint32_t m_color = 0;
};

class CPPSimSet : public QWidget {
    Q_OBJECT

public:
    enum ControlId {
        kIdColorList = 2090,
        kIdView = 2099,
        kIdCut = 2100,
        kIdCutView = 2101,
        kIdPath = 2102,
        kIdCutArea = 2103,
        kIdArcCentres = 2104,
        kIdTypeGroup = 2105,
        kIdShowGroup = 2106,
        kIdDefaults = 2107,
        kIdColorBar = 2109,
        kIdPreview = 236,
    };
    struct ColorEntry {
        const char* label;
        ColorRef CSimConfig::Colors::*key;
        ColorRef defaultColor;
    };
    // The colour list, in list order.
    static const std::array<ColorEntry, 13> kColors;

    // settings: the dialog's copy, which the page edits; it outlives the page. toolsFolder: where
    // the drawings of the tools are, as the simulator reads them.
    explicit CPPSimSet(CSimConfig& settings, QWidget* parent = nullptr, const std::filesystem::path& toolsFolder = {});
    ~CPPSimSet() override;

    // Start-up: the colour bar and list, the preview with the settings, the demonstration and a
    // zoom to fit.
    void OnInitDialog();
    // The controls show the settings' display type and flags.
    void Load();
    // The controls' state into the settings and the preview, which is redrawn.
    void Save();

    void OnType(int id);
    void OnShowFlag(int id);
    void OnListSelection();
    void OnColorBar(uint32_t color);
    void OnDefaults();

    // The sample part machined on the preview; false when the preview stayed busy and the
    // demonstration gave up (or the simulator refused a step).
    bool RunDemonstration();
    // How often the demonstration looks (1 ms apart) for the preview to be idle after a step.
    int demoWaitPolls = 99;
    // The arc of the demonstration as it was sent (for tests).
    const CMD_PARAMS& DemoArc() const { return m_demoArc; }

    QToolButton* Button(int id) const;
    CColorsListBox* ColorList() const { return m_list; }
    CMyColorBar* ColorBar() const { return m_bar; }
    CDXDraw* Preview() const { return m_preview; }
    sim::CLatheSimulator& Lathe() { return m_lathe; }
    QWidget* Control(int id) const;

private:
    // Ensures an item of the list is selected (item 0 when none is) and answers it.
    int EnsureSelection();
    // Sends one step and waits for the preview; false when it stays busy.
    bool Step(CMD_PARAMS& record, int function, double x, double z);
    bool WaitIdle();
    // The controls' display type, flags and colours into `settings`.
    void ReadControls(CSimConfig& settings) const;
    // The preview draws with the display type, flags and colours of `settings`, and is redrawn.
    void ShowOnPreview(const CSimConfig& settings);

    CSimConfig& m_settings;
    sim::CLatheSimulator m_lathe;
    CDXDraw* m_preview = nullptr;
    CColorsListBox* m_list = nullptr;
    CMyColorBar* m_bar = nullptr;
    std::array<QToolButton*, 6> m_buttons{};
    QWidget* m_typeGroup = nullptr;
    QWidget* m_showGroup = nullptr;
    QPushButton* m_defaults = nullptr;
    CMD_PARAMS m_demoArc{};
};
