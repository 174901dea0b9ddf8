// The geometric model of the simulated lathe: stock, blank, parted-off piece, tool holder, cutter,
// chuck and tailstock. Material removal changes it on the simulation thread; the drawing window,
// which derives from it, reads it and fills in the drawing hooks. The simulation thread changes the
// contours only while it holds modelMutex, which a view takes to read them.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "panel/sim/contour_index.h"
#include "panel/sim/geometry.h"

namespace sim {

// The chuck as the model holds it: kind and dimensions (from the settings' chuck record), the
// outline built from them and, for kind 6, the jaw lines.
struct ChuckShape {
    int32_t Type = 1;  // 1 to 6
    double L1 = 20.0;
    double L2 = 10.0;
    double S1 = 20.0;
    double S2 = 10.0;
    double D = 10.0;
    Contour outline{16, 16};
    Contour jaws{8, 8};
    int32_t jawFlag = 0;  // the jaw lines are drawn when set
};

class CTurnCalculator {
public:
    // Default tools, moved from their drawing position to the tool's start place.
    static constexpr double kDefaultToolZ = 210.0;
    static constexpr double kDefaultToolX = 60.0;

    CTurnCalculator();
    virtual ~CTurnCalculator() = default;
    CTurnCalculator(const CTurnCalculator&) = delete;
    CTurnCalculator& operator=(const CTurnCalculator&) = delete;

    // Drawing hooks, called by the cutting steps to keep the picture in step with the model. The
    // model alone draws nothing; the drawing window overrides them.
    virtual void PartedOff() {}       // the parted-off contour holds a piece cut off by the last step
    virtual void BlitBackBuffer() {}  // show the back buffer
    virtual void DrawTools() {}       // draw holder and cutter in their colours
    virtual void EraseTools() {}      // draw them in the background colour
    virtual void RedrawScene() {}     // draw the whole scene into the back buffer
    virtual void Refresh() {}         // render and present

    // Replaces the tool holder and cutter by the built-in tool, drawn around (0, 0).
    void MakeDefaultTools();
    // The one way to put another contour in place of the stock (a new bar, a workpiece read, a
    // stored stock, a parted-off piece, a part turned over): the index is built anew for it. The
    // index's own check sees the changes the cuts make, not a replacement that happens to keep
    // its count and its blocks' ends. The caller holds modelMutex while a view may paint.
    void ReplaceStock(Contour replacement);

    Contour stock{32, 32};       // the remaining material, a closed half section
    ContourIndex stockIndex;     // the stock's elements by place; the cuts keep it in step
    Contour toolHolder{16, 16};  // tested for collisions, never cuts
    Contour cutter{8, 8};        // the cutting part of the tool
    ChuckShape chuck;
    Contour blank{4, 32};      // the workpiece as it was before cutting
    Contour partedOff{4, 32};  // the piece cut off the stock by the last step
    Contour tailstock{1, 1};   // cone and quill
    int cutCounter = 0;        // thread cuts (the move number of thread profiles)
    int circularCounter = 0;   // circular moves (the move number of their chords)
    int toolNumber = 0;
    std::atomic<bool> fastMode{false};  // no pacing, no drawing; set from the run thread
    bool collisionCheck = true;         // the tool holder is tested against the stock
    bool toolOnAxis = false;            // the tool's X is held at 0
    bool tailstockShown = true;
    double scale = 2.0;  // pixels per millimetre of the drawing

    // Held by the simulation thread while it changes the contours, and by a view while it reads
    // them. Recursive: the drawing hooks run under it.
    mutable std::recursive_mutex modelMutex;
};

}  // namespace sim
