// What the panel views need of their document's worker beyond CVirtualWorker: the hand requests,
// the machine-panel keys and the worker's panel settings. The panel document hands each view an
// object implementing it over its worker; a view without one does nothing that needs the worker.
#pragma once

struct CMD_PARAMS;
struct ScreenRect;
class CVirtualDriver;
class CVirtualScriptApp;
class CVirtualWorker;

// Threads: IsRequestPending and AcceptsPanelOverride may be called from any thread (a work-mode
// change asked by the worker); everything else from the user-interface thread.
class CPanelWorkerLink {
public:
    virtual ~CPanelWorkerLink() = default;

    virtual CVirtualWorker* Worker() = 0;
    // The worker's host, or null before it has one.
    virtual CVirtualScriptApp* Host() = 0;
    // The driver bound to the worker, or null.
    virtual CVirtualDriver* Driver() = 0;

    // A hand request is queued for the worker's thread and not yet done.
    virtual int IsRequestPending() = 0;
    // Hand requests; each is refused (0) outside manual mode, while busy or while one is pending.
    virtual int RequestHandLine(int code, double feed) = 0;
    virtual int RequestNextTool() = 0;
    virtual int RequestPreviousTool() = 0;
    virtual int RequestSpindle(double rpm) = 0;
    // lampOn: the lamp is lit now, so the request switches the coolant off (M9).
    virtual int RequestFloodCoolant(int lampOn) = 0;
    virtual int RequestMistCoolant(int lampOn) = 0;
    // A hand move to the record's wanted position (fourth group) at its feed (letter F).
    virtual int RequestHandMove(const CMD_PARAMS& target) = 0;
    // A reference run of axis 0..3, or -1 for all axes.
    virtual int RequestReference(int axis) = 0;
    // Declares the record's wanted position as the machine position of axis 0..3 (-1: none);
    // refused outside manual mode, without a driver or while a request is pending.
    virtual void PresetAxis(const CMD_PARAMS& wanted, int axis) = 0;
    // Constant cutting speed (G96) of hand mode on or off.
    virtual void SetConstantCuttingSpeed(int on) = 0;
    // Makes the worker report code as the pressed machine-panel key while the primary mouse
    // button is held with the cursor inside rect (screen pixels); code 0 ends it.
    virtual void SetUserKeyRect(int code, const ScreenRect& rect) = 0;

    // Hand wheel: axis letter 'X', 'Y', 'Z', 'C' or 0 (off), its step in mm and the step table.
    virtual void SetHandWheel(int axisLetter) = 0;
    virtual void HandWheelStepUp() = 0;
    virtual void HandWheelStepDown() = 0;
    virtual double GetHandWheelStep() = 0;
    // Settings: a hand wheel is fitted; displays react to touch.
    virtual int HasHandWheel() = 0;
    virtual int HasTouchScreen() = 0;
    // Settings: screen jog arrows and rapid button allowed; open the calculator when an edit starts.
    virtual int HasMoveControls() = 0;
    virtual int AutoShowCalculator() = 0;

    // The driver's key-state word (selector and held-button bits); wait 1: the waiting variant.
    virtual int GetPanelKeyState(int wait) = 0;
    // Hands a machine-panel key to the worker (and through it to the host); 1 for an accepted
    // work-mode key.
    virtual int PanelKey(int code) = 0;
    // 1 when the driver takes the panel's feed override (1 without a driver).
    virtual int AcceptsPanelOverride() = 0;
    // Feed of the following hand moves in mm/min (INVALID_VALUE: rapid traverse).
    virtual void SetHandFeed(double mmPerMin) = 0;
};
