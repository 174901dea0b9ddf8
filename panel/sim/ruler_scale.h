// The ruler bars' arithmetic without a window: where the divisions, ticks and labels of a bar fall
// for its zoom level, scale, divisor, label factor and origin; the origin a scrolled window gives
// its rulers; the span of the pointer marker; and the ruler origins of the simulator's mapping.
#pragma once

#include <string>
#include <vector>

#include "panel/sim/view_mapping.h"

namespace sim {

struct RulerSettings {
    int zoomLevel = 100;   // percent
    double scale = 100.0;  // used only once set
    bool scaleSet = false;
    int divisor = 100;
    double labelFactor = 1.0;  // a label shows division number x factor when |factor| > 1
    int origin = 0;            // pixels: the ruler value at the start of the scale
};

struct RulerDivision {
    double position = 0.0;  // pixels from the start of the scale
    int number = 0;
    bool labelled = false;
    std::string label;
};

struct RulerTick {
    double position = 0.0;
    bool isLong = false;
    bool half = false;  // the half-division tick, drawn in the strip along the bar's inner edge
};

struct RulerScale {
    double step = 0.0;  // pixels between divisions
    double minorStep = 0.0;
    std::vector<RulerDivision> divisions;
    std::vector<RulerTick> ticks;
};

// The scale of a bar whose scale is `length` pixels long. Nothing is laid out when the divisions
// would be less than half a pixel apart (or the settings give no step at all).
RulerScale ComputeRulerScale(const RulerSettings& settings, int length);

struct RulerRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
};

struct TickLine {
    bool drawn = false;
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

// A tick across the bar (rectangle `r`) at `position` from its start: half (long) or a quarter of
// the bar's thickness, centred; not drawn before the start or when it does not fit.
TickLine RulerTickLine(bool horizontal, const RulerRect& r, double position, bool isLong);

// The ruler origin of a window scrolled to `position` with scroll page `page` over a client
// `clientSize` pixels long, kept to whole steps of the zoom level.
int ScrollRulerOrigin(int position, int page, int clientSize, int zoomLevel);

struct MarkerSpan {
    bool shown = false;
    int start = 0;  // along the bar
    int end = 0;
};

// The pointer marker on a bar `length` pixels long for a pointer `position` pixels from the start
// of the scale (which lies 2 pixels in from the bar's edge), `width` pixels wide.
MarkerSpan RulerMarkerSpan(int length, int position, int width);

struct RulerOrigins {
    int horizontal = 0;
    int vertical = 0;
    int zoomLevel = 100;
    double verticalLabelFactor = 10.0;
};

// The rulers of the simulator window: zero at the zero point (model z, x), labels in millimetres
// (divisor 1000 and label factor 10 make one division 10 mm), the vertical labels counting up the
// screen when the X axis is flipped.
RulerOrigins SimulatorRulerOrigins(const CViewMapping& map, double zeroZ, double zeroX);

}  // namespace sim
