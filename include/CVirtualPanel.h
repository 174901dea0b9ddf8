// The interface through which a worker drives its panel view; both views of the panel library
// implement it. Its operation order is fixed.
#pragma once

#include <cstdint>

class CVirtualDriver;

// A rectangle in screen pixels, edges as a window system gives them (right and bottom exclusive).
struct ScreenRect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;

    bool IsEmpty() const { return right <= left || bottom <= top; }
};

// Indicator kinds of SetIndicator.
enum PanelIndicator : int {
    kIndicatorCoolantM8 = 1,         // value 1 on, 0 off
    kIndicatorCoolantM7 = 2,         // value 1 on, 0 off
    kIndicatorToolChange = 3,        // a tool change is awaited
    kIndicatorSpindleRunUp = 4,      // a spindle speed change is awaited
    kIndicatorProgrammingMode = 5,   // 0 after G24 (radius), 1 after G90 (diameter)
    kIndicatorConstantSpeed = 6,     // the CNC view's constant-cutting-speed lamp
    kIndicatorReferenceStarted = 7,  // value: axis 0..3, or -1 for all
    kIndicatorReferenceDone = 8,     // value: axis, or -1
    kIndicatorRefreshAll = 9,        // sent as (9, 0): redraw the whole panel
};

// Threads: run = the tool chain's run thread; worker = the panel worker's own thread;
// ui = the user-interface thread. Strings are UTF-8.
class CVirtualPanel {
public:
    virtual ~CVirtualPanel() = default;
    // Shows the program's name and starts the run animation. [run]
    virtual void OnProgramStart(const char* programName) = 0;
    // Switches one indicator (PanelIndicator kind, value); the answer is not used. [run, worker, ui]
    virtual int SetIndicator(int kind, int value) = 0;
    // Stops the run animation and clears the run display. [run, any thread that stops]
    virtual void OnProgramEnd() = 0;
    // Asked before the worker changes work mode (1..4); 0 refuses the change. [ui]
    virtual int SetMode(int mode) = 0;
    // Refreshes the position display; hand operations pass (0, 0) while running, (1, 1) when a
    // jog ends; off the ui thread it posts the refresh and returns at once. [any]
    virtual void UpdatePosition(int first, int second) = 0;
    // Sends (post 0) or posts a window message to the view; answers its result (0 when posted). [ui, run]
    virtual int SendPanelMessage(int post, unsigned message, uintptr_t wParam, intptr_t lParam) = 0;
    // The panel's own rectangle in screen pixels. [ui]
    virtual void GetPanelRect(ScreenRect* out) = 0;
    // An option of the panel, forwarded unchanged by the document (application activation). [ui]
    virtual void SetOption(int a, int b, int c) = 0;
    // The document has selected the settings of a newly activated program (UTF-8 path); the
    // answer is not used. [ui]
    virtual int OnFileActivate(const char* path) = 0;
    // The view's own driver (the simulator view's lathe simulator), or null. [ui]
    virtual CVirtualDriver* GetDriver() = 0;
};
