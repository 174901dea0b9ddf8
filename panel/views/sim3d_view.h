// CSim3DView: the panel's simulator view. It embeds the simulated lathe (the model, which is also
// the machine driver of simulation mode) with its drawing window and rulers, shows a narrow column
// of displays beside it (X, Z, S, T, feed and the INC, MIN and RAD lamps), steps the simulation
// speed through a fixed table, switches the mouse mode, the drawing mode and the tool-path display,
// zooms by its ratio list and buttons, clocks the run, and implements CVirtualPanel for the
// simulation worker, whose driver it hands out. The displays are refreshed from the worker every
// 100 ms; the worker's calls from its own threads are carried over to the user-interface thread.
#pragma once

#include <QTimer>
#include <QWidget>
#include <array>
#include <atomic>
#include <functional>
#include <map>

#include "include/CVirtualPanel.h"
#include "include/cmd_params.h"
#include "panel/sim/lathe_simulator.h"
#include "panel/views/view_icons.h"
#include "panel/views/zelvo_view.h"

class CDXDraw;
class CMyStatic;
class CRulerOrganizer;
class CVirtualWorker;
class QComboBox;
class QToolButton;

class CSim3DView : public QWidget, public CVirtualPanel {
    Q_OBJECT

public:
    enum ControlId {
        kIdSimulator = 234,
        kIdX = 2001,
        kIdXLabel = 2003,
        kIdZ = 2005,
        kIdZLabel = 2006,
        kIdMouseZoom = 2083,
        kIdMouseTool = 2084,
        kIdMouseZero = 2085,
        kIdClock = 2086,
        kIdDrawingMode = 2087,
        kIdSpeedCombo = 2088,
        kIdFaster = 2089,
        kIdSlower = 2090,
        kIdZoomCombo = 2091,
        kIdZoomIn = 2092,
        kIdZoomOut = 2093,
        kIdDisplayFlag = 2094,
        kIdStepLabel = 2098,
        kIdMouseLabel = 2099,
        kIdZoomLabel = 2100,
        kIdDisplayLabel = 2101,
        kIdSpindle = 2301,
        kIdSpindleLabel = 2302,
        kIdToolLabel = 2307,
        kIdTool = 2308,
        kIdIncLamp = 2309,
        kIdMinLamp = 2312,
        kIdRadLamp = 2313,
        kIdFeed = 2319,
        kIdFeedLabel = 2320,
    };
    // Icons of the buttons.
    enum IconId {
        kIconMouseZoom = panel_icons::kMouseZoom,
        kIconMouseTool = panel_icons::kMouseTool,
        kIconMouseZero = panel_icons::kMouseZero,
        kIconZoomIn = panel_icons::kZoomIn,
        kIconZoomOut = panel_icons::kZoomOut,
        kIconFaster = panel_icons::kFaster,
        kIconSlower = panel_icons::kSlower,
        kIconViewOutline = panel_icons::kViewOutline,
        kIconViewHalf = panel_icons::kViewHalf,
        kIconPathOff = panel_icons::kPathOff,
        kIconPathOn = panel_icons::kPathOn,
        kIconViewSection = panel_icons::kViewSection,
    };
    enum ColorRecord { kLampOff = 0, kLampOn, kColorsX, kColorsZ, kColorsS, kColorRecordCount };
    static constexpr int kRefreshPeriodMs = 100;
    // The simulator's notice as a window message (WPARAM: the notice's code).
    static constexpr unsigned kSimulatorNoticeMessage = 0x1420;
    // Simulation speeds; the last ("Max") switches the simulator to fast mode.
    static constexpr std::array<double, 18> kSpeedTable = {0.1, 0.2, 0.4, 0.5, 0.6, 0.8, 1,  2,   3,
                                                           4,   5,   6,   8,   10,  20,  50, 100, 1000};
    static constexpr double kMaxSpeed = 1000.0;

    // The speed `step` entries away from the last table entry not greater than value (values from
    // 1000 on count as the last entry): 0.1 below the first entry, 1000 beyond the last.
    static double NextSpeed(double value, int step);
    // "Max" for 1000 or more, else the speed as "%g".
    static QString SpeedText(double speed);
    // The zoom list's first entry: the whole machine.
    static constexpr int kZoomFitEntry = 0;
    // A scale (pixels per millimetre) as a ratio: "2:1", "7.5:1", "1:2", "1:1.33".
    static QString ZoomText(double scale);
    // The scale of a ratio "a:b" (or of a plain number); 0 for a text that is neither.
    static double ZoomOfText(const QString& text);
    // Run time as "hh:mm:ss" (hours run on past 99).
    static QString RunClockText(uint64_t elapsedMs);

    explicit CSim3DView(QWidget* parent = nullptr);
    ~CSim3DView() override;

    // The millisecond clock of the run clock (tests step their own). [ui]
    void SetRunClockSource(std::function<uint64_t()> clockMs) { m_clockMs = std::move(clockMs); }
    // The simulation worker whose position and state the displays show (null: none). [ui]
    void SetWorker(CVirtualWorker* worker) { m_worker.store(worker); }
    CVirtualWorker* Worker() const { return m_worker.load(); }

    sim::CLatheSimulator& Lathe() { return m_lathe; }
    CDXDraw* Draw() const { return m_draw; }
    CRulerOrganizer* Rulers() const;

    // ---- CVirtualPanel (any thread unless the interface says otherwise) ----
    void OnProgramStart(const char* programName) override;
    int SetIndicator(int kind, int value) override;
    void OnProgramEnd() override;
    int SetMode(int mode) override;
    void UpdatePosition(int focus, int full) override;
    int SendPanelMessage(int post, unsigned message, uintptr_t wParam, intptr_t lParam) override;
    void GetPanelRect(ScreenRect* out) override;
    void SetOption(int a, int b, int c) override;
    int OnFileActivate(const char* path) override;
    CVirtualDriver* GetDriver() override;

    // ---- own operations (user-interface thread) ----
    virtual void ShowAxisValue(double value, int axis, CMyStatic* display);
    virtual void ShowMachineState(const CMD_PARAMS& record, CVirtualWorker* worker);
    // The 100 ms refresh: the worker's position into the displays (nothing without a worker or
    // while the view is hidden).
    void OnTimer();
    // Message 0x140F: every axis display is written anew and the simulator is redrawn.
    intptr_t OnRefresh();
    // The simulator's notice (cursor 3, zoom 4, speed factor 5, tool point 6).
    intptr_t OnSimulatorNotice(int code);
    void OnFaster();
    void OnSlower();
    // The speed combo's entry becomes the simulator's speed.
    void ApplySpeedSelection();
    // Shows a speed in the combo: its entry, or the text in the edit field.
    void ShowSpeed(double speed);
    // The zoom list's entry: the whole machine, or its ratio with the workpiece kept in view.
    void ApplyZoomSelection();
    // A ratio typed into the zoom list; a text that is none puts the current scale back.
    void ApplyZoomText(const QString& text);
    // The zoom list shows the simulator's scale: "Vše" while it fits the machine, else its ratio.
    void ShowZoom();
    // The run clock shows the time since the program started (until it ends).
    void ShowRunClock();
    QComboBox* ZoomCombo() const;
    void OnMouseMode(int id);
    void OnDrawingMode();
    void OnDisplayFlag();

    // Controls by id (null when the view has none of that id).
    QWidget* Control(int id) const;
    CMyStatic* Display(int id) const;
    QToolButton* Button(int id) const;
    QComboBox* SpeedCombo() const;
    const DISPLAY_COLORS& Colors(int record) const { return m_colors[static_cast<size_t>(record)]; }

    bool IsRunning() const { return m_running != 0; }
    bool DiameterDisplay() const { return m_diameterDisplay != 0; }
    int SimulatorLeftEdge() const { return m_simulatorLeft; }

protected:
    // The column of displays and controls needs its height (a window that gives the view less
    // scrolls it instead of cutting the column's lower part off).
    QSize minimumSizeHint() const override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // The group labels and the run clock: plain text on the view's background.
    static constexpr int kPlainTexts[] = {kIdStepLabel, kIdMouseLabel, kIdZoomLabel, kIdDisplayLabel, kIdClock};
    // The labels on the view's background take the colours of its look.
    void ApplyLabelColors();
    void BuildControls();
    void OnInitialUpdate();
    void Layout();
    // Runs work on the user-interface thread: at once there, else queued to the view.
    void OnUiThread(std::function<void()> work);
    void ApplyColors(CMyStatic* display, int record, int kind, bool repaint);
    void SetButtonIcon(int id, int icon);
    void UpdateDisplayIcons();
    // The driver may be drawn on: no program runs, or the simulator is idle.
    bool MayDraw();

    sim::CLatheSimulator m_lathe;
    CDXDraw* m_draw = nullptr;
    QWidget* m_column = nullptr;
    std::map<int, QWidget*> m_controls;
    std::array<DISPLAY_COLORS, kColorRecordCount> m_colors{};
    QTimer m_timer;
    std::atomic<CVirtualWorker*> m_worker{nullptr};

    int m_simulatorLeft = 0;
    double m_shownAxis[4] = {INVALID_VALUE, INVALID_VALUE, INVALID_VALUE, INVALID_VALUE};
    double m_shownSpindle = INVALID_VALUE;
    double m_shownFeed = INVALID_VALUE;
    int m_shownTool = -1;
    int m_diameterDisplay = 1;
    int m_lastFeedPerMinute = 0;
    int m_lastInc = 0;
    int m_running = 0;
    bool m_lampsShown = false;
    std::function<uint64_t()> m_clockMs;
    uint64_t m_runStartMs = 0;
};
