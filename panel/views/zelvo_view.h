// CZelvoView: the base of the lathe panel's CNC view and its implementation of CVirtualPanel, the
// interface through which the panel worker drives its view. It owns the status displays every CNC
// panel shows (spindle speed, tool, the INC/MIN/CENTRAL/KRYT lamps, feed, override, program name,
// the coolant lamp buttons, the tool- and spindle-change labels, the speed entry and the run
// animation), refreshes them from the worker on timers, reads the machine-panel keys every 50 ms
// and keeps its controls centred. Widgets are touched only on the user-interface thread: the
// worker's calls from its own threads are carried over to it.
#pragma once

#include <QColor>
#include <QTimer>
#include <QWidget>
#include <atomic>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "include/CVirtualPanel.h"
#include "include/cmd_params.h"

class CButtonST;
class CMyStatic;
class COXCalculatorEdit;
class CPanelAnimation;
class CPanelWorkerLink;
class CVirtualScriptApp;
class CxStatic;

// The colours a view gives one of its painted displays.
struct DISPLAY_COLORS {
    QColor text;
    QColor highlight;
    QColor shadow;
    QColor background;
    QColor gradient;
};

// The text, highlight and shadow of a label drawn straight on a view's background in the palette's
// look: black raised text on a light window, the look's own text colour on a dark one (background
// and gradient: the window colour).
DISPLAY_COLORS LabelColors(const QPalette& palette);

// Window messages that reach the view through SendPanelMessage, with the desktop system's numbers.
namespace panel_message {
inline constexpr unsigned kSetFocus = 0x0007;
inline constexpr unsigned kKeyDown = 0x0100;
inline constexpr unsigned kKeyUp = 0x0101;
inline constexpr unsigned kRefresh = 0x140F;  // WPARAM 111 or a focus flag, LPARAM 1: invalidate first
inline constexpr uintptr_t kVirtualKeyAdd = 0x6B;
inline constexpr uintptr_t kVirtualKeySubtract = 0x6D;

// Carries a message to the view's thread. A post is queued and answers 0; a send runs handle at once
// on that thread, and from another thread waits for its answer (0 when the view goes before the
// queued call runs). The sender must hold no lock that the handling takes.
int Deliver(QObject* view, bool post, std::function<intptr_t()> handle);
}  // namespace panel_message

class CZelvoView : public QWidget, public CVirtualPanel {
    Q_OBJECT

public:
    // Control ids of the base view's displays and buttons.
    enum ControlId {
        kIdSpindle = 2301,
        kIdSpindleLabel = 2302,
        kIdToolLabel = 2307,
        kIdTool = 2308,
        kIdIncLamp = 2309,
        kIdProgramLabel = 2311,
        kIdMinLamp = 2312,
        kIdProgram = 2314,
        kIdCentralLamp = 2315,
        kIdKrytLamp = 2316,
        kIdFrameA = 2317,
        kIdFrameB = 2318,
        kIdFeed = 2319,
        kIdFeedLabel = 2320,
        kIdOverride = 2321,
        kIdToolChange = 2322,
        kIdSpindleChange = 2323,
        kIdMistButton = 2324,
        kIdFloodButton = 2325,
        kIdSpindleEdit = 2326,
        kIdAnimation = 2327,
        kIdFrameC = 2328,
    };
    // Colour records.
    enum ColorRecord {
        kLampOff = 0,
        kLampOn,
        kAlarm,
        kWarning,
        kColorsX,
        kColorsY,
        kColorsZ,
        kColorsC,
        kColorsS,
        kColorsT,
        kColorRecordCount
    };
    // Work modes.
    enum Mode { kModeContinuous = 1, kModeBlock = 2, kModeManual = 3, kModeSimulation = 4 };
    // Timers: keys every 50 ms, displays every 110 ms.
    enum Timer { kKeyTimer = 110, kRefreshTimer = 111 };
    static constexpr int kKeyPeriodMs = 50;
    static constexpr int kRefreshPeriodMs = 110;

    explicit CZelvoView(QWidget* parent = nullptr);
    ~CZelvoView() override;

    // The worker's side (set by the panel document; null: nothing needs the worker) and the
    // panel library's own host (program start and progress). Set on the user-interface thread
    // before the worker drives the view.
    void SetWorkerLink(CPanelWorkerLink* link) { m_link.store(link); }
    // The same with a link the view keeps until it goes.
    void AdoptWorkerLink(std::unique_ptr<CPanelWorkerLink> link);
    CPanelWorkerLink* WorkerLink() const { return m_link.load(); }
    void SetLibraryHost(CVirtualScriptApp* host) { m_libraryHost = host; }

    // Once the controls exist: colours, fonts, the animation, the timers.
    virtual void OnInitialUpdate();
    // The view's window goes: refreshes, timers and queued refreshes stop for good.
    void OnDestroy();
    // A timer's work (kKeyTimer or kRefreshTimer).
    void OnTimer(int id);
    // The refresh of message 0x140F; also run by the 110 ms timer.
    intptr_t OnRefreshDisplay(uintptr_t wParam, intptr_t lParam);

    // CVirtualPanel; any thread unless its declaration says otherwise.
    void OnProgramStart(const char* programName) override;
    int SetIndicator(int kind, int value) override;
    void OnProgramEnd() override;
    int SetMode(int mode) override;
    void UpdatePosition(int focus, int full) override;
    int SendPanelMessage(int post, unsigned message, uintptr_t wParam, intptr_t lParam) override;
    void GetPanelRect(ScreenRect* out) override;
    void SetOption(int enabled, int b, int c) override;
    int OnFileActivate(const char* path) override;
    CVirtualDriver* GetDriver() override { return nullptr; }

    // Own operations (user-interface thread).
    virtual void ClearHighlights();
    virtual void InvalidateShownValues();
    virtual void SetFloodCoolantLamp(bool on);
    virtual void SetMistCoolantLamp(bool on);
    virtual void ShowToolChangeLamp();
    virtual void HideToolChangeLamp();
    virtual void ShowSpindleChangeLamp(bool showLabel);
    virtual void HideSpindleChangeLamp();
    virtual void HighlightDisplay(int which) = 0;
    virtual void UnhighlightDisplay(int which) = 0;
    virtual void BeginEditDisplay(bool endFirst, int which) = 0;
    virtual void EndEditDisplay(bool recheckKeys) = 0;
    virtual void StartSpindle(double direction);
    virtual void SetHandWheelAxis(int axisLetter);
    virtual void HandFeedUp();
    virtual void HandFeedDown();
    virtual void HandleUserKey(int key);
    virtual void PollModeKeys();
    virtual double NextOverride(double current, int step);
    virtual int OverrideUp();
    virtual int OverrideDown();
    virtual void ShowAxisValue(double value, int axis, CMyStatic* display, const DISPLAY_COLORS& colors,
                               CPanelWorkerLink* link, int minusMarker, int plusMarker, int referenceMarker);
    virtual void ShowAxisValue2(double value, int axis, CxStatic* display);
    virtual void ShowMachineState(const CMD_PARAMS& record, CPanelWorkerLink* link);
    virtual void SelectHandWheelAxis(CPanelWorkerLink* link, int key);
    // Tool change by touch (display 2308, panel key 1053).
    void ChangeTool();

    // Controls by id (null when the view has none of that id).
    QWidget* Control(int id) const;
    CMyStatic* Display(int id) const;
    CButtonST* Button(int id) const;
    COXCalculatorEdit* SpindleEdit() const { return m_spindleEdit; }
    CPanelAnimation* Animation() const { return m_animation; }
    const DISPLAY_COLORS& Colors(int record) const { return m_colors[static_cast<size_t>(record)]; }
    // Adds a display control of the derived view under its id (the view owns it).
    void AddControl(int id, QWidget* control);

    // State, for the derived views and tests.
    int Mode() const { return m_mode.load(); }
    double Override() const { return m_override; }
    double HandFeed() const { return m_handFeed; }
    double CommandedSpindleSpeed() const { return m_commandedSpindleSpeed; }
    double TypedSpindleSpeed() const { return m_typedSpindleSpeed; }
    bool IsRunning() const { return m_running != 0; }
    bool ControlsEnabled() const { return m_controlsEnabled != 0; }
    bool IsModeRequestPending() const { return m_modeRequestPending != 0; }
    bool IsHandWheelMode() const { return m_handWheelMode != 0; }
    int HandWheelAxis() const { return m_handWheelAxis; }
    int AnimationId() const { return m_animationId; }
    int EditedDisplay() const { return m_editedDisplay; }
    bool IsRefreshSuspended() const { return m_refreshSuspended.load(); }
    bool TimersActive() const { return m_keyTimer.isActive() && m_refreshTimer.isActive(); }

    // The button-face gradient: the system's face colour to that colour 12 lighter per channel.
    static QColor ButtonFaceColor();
    static QColor ButtonFaceGradient();

protected:
    // The key timer sees a held key at every poll; a key that acts once per press (the hand wheel's
    // axis choice and feed step) acts at its first poll only, so nothing waits on the user-interface
    // thread for a release that only its own event loop can deliver. NotePolledKey takes every polled
    // code (a different one ends the press); ActOncePerPress is true for a press not yet acted on.
    void NotePolledKey(int code);
    bool ActOncePerPress(int code);
    // Window messages carried to the view (user-interface thread); the derived view adds keys.
    virtual intptr_t PanelMessage(unsigned message, uintptr_t wParam, intptr_t lParam);
    // Indicator kinds; the base view switches kinds 1 to 4.
    virtual void OnIndicator(int kind, int value);
    // The controls the centring moves, in order; the derived view puts its own first.
    virtual void AddLayoutControls(std::vector<QWidget*>& list);
    // Places the base controls where a derived view gives no template of its own.
    virtual void LayoutControls();
    // A jog key of the machine panel (plus or minus, rapid or not) acts on what the key-state word
    // holds: the first axis whose jog button is held jogs, else the spindle or the tool steps.
    void JogFromKeyState(CPanelWorkerLink* link, bool plus, bool rapid);
    CMyStatic* MakeDisplay(int id, const QString& text);
    // Shows an error of the speed entry to the user (stop icon, on top).
    virtual void ShowEntryError(const std::string& text);

    // The form stands at fixed places: the view needs the room its controls take (a window that
    // gives it less scrolls it instead of cutting its lower part off).
    QSize minimumSizeHint() const override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;
    // The labels drawn on the view's background take the colours of its look; again whenever the
    // look changes. The derived view adds its own labels.
    virtual void ApplyLabelColors();

    // The link when the view's document has a worker; every worker operation asks it first.
    CPanelWorkerLink* Link() const { return m_link.load(); }
    CVirtualScriptApp* LibraryHost() const { return m_libraryHost; }
    // The number a typed entry stands for: the text evaluated as a print list of the script
    // language, its result read as a number. Throws xexec with the evaluation's error.
    static double EvaluateEntry(const std::string& text);
    bool OnGuiThread() const;
    // Runs the work on the user-interface thread: at once there, else queued to it.
    void RunOnGui(std::function<void()> work);
    void SendMFunction(int m);
    void OnMistCoolantButton();
    void OnFloodCoolantButton();
    void CentreControls();
    void ApplyMode(int mode);
    void ApplyColors(CxStatic* display, const DISPLAY_COLORS& colors, int kind, bool redraw = true);
    void SetBackground(int record, CMyStatic* display, const QColor& from, const QColor& to);
    bool IsShown() const { return isVisible(); }
    // Whether the keyboard focus is on the view or one of its controls.
    bool HasFocusInside() const;
    // Timers, the worker and mode changes drive the view without the user acting in it: what they
    // do must not take the keyboard focus from wherever the user is working.
    bool IsRefreshDriven() const { return m_refreshDriven > 0; }
    class RefreshScope {
    public:
        explicit RefreshScope(CZelvoView& view) : m_view(view) { ++m_view.m_refreshDriven; }
        ~RefreshScope() { --m_view.m_refreshDriven; }
        RefreshScope(const RefreshScope&) = delete;
        RefreshScope& operator=(const RefreshScope&) = delete;

    private:
        CZelvoView& m_view;
    };

    // Shown values. kNotShown differs from every value, a not-given one (INVALID_VALUE) too, so
    // the next refresh writes the display whatever the worker reports.
    static constexpr double kNotShown = std::numeric_limits<double>::quiet_NaN();
    double m_shownAxis[4];
    double m_shownAxisDifference[4];
    double m_shownSpindleSpeed = kNotShown;
    double m_shownFeed = kNotShown;
    double m_shownOverride = kNotShown;
    double m_override = 1.0;
    double m_handFeed = 100.0;
    double m_typedSpindleSpeed = 0.0;
    // -1: not shown yet. Both flags are 0 or 1, so the next refresh writes the MIN and INC lamps
    // whichever state the worker reports.
    int m_lastFeedPerMinute = -1;
    int m_lastInc = -1;
    int m_lastBufferLoad = -2;
    int m_running = 0;
    int m_shownToolNumber = -1;
    double m_shownTipRadius = kNotShown;
    double m_shownPrimaryZ = kNotShown;
    int m_lastBreakWord = -1;
    std::atomic<int> m_mode{kModeSimulation};
    int m_lastKeyState = 0;
    int m_animationId = 251;
    DISPLAY_COLORS m_colors[kColorRecordCount];
    int m_editedDisplay = 0;  // 0 none, 1 X, 3 Z, 5 S
    std::atomic<bool> m_refreshSuspended{false};
    int m_controlsEnabled = 1;
    int m_modeRequestPending = 0;
    int m_handWheelMode = 0;
    int m_handWheelAxis = -1;
    double m_commandedSpindleSpeed = 0.0;
    CMD_PARAMS m_position;
    QFont m_viewFont;

private:
    int m_refreshDriven = 0;
    int m_keyActedOn = 0;  // the held key ActOncePerPress has acted on, 0 when none
    int StepOverride(int step);
    void StepHandFeed(bool up);

    std::atomic<CPanelWorkerLink*> m_link{nullptr};
    std::unique_ptr<CPanelWorkerLink> m_ownedLink;
    CVirtualScriptApp* m_libraryHost = nullptr;
    std::map<int, QWidget*> m_controls;
    COXCalculatorEdit* m_spindleEdit = nullptr;
    CPanelAnimation* m_animation = nullptr;
    QTimer m_keyTimer;
    QTimer m_refreshTimer;
};

// Registers the panel views' resources (the run animations); the views call it themselves.
void InitPanelViewResources();
