// The painter of the simulated lathe: background, cut-away blank, tailstock, chuck, hatched section
// polygons and drawing list, axis line, tool path, markers and tool contours, drawn with QPainter
// into the simulator window's back buffer (or any image). It reads a snapshot of the model taken
// under the model's lock; the window builds the snapshot, the headless runner too.
#pragma once

#include <QImage>
#include <cstdint>
#include <optional>
#include <vector>

#include "panel/sim/lathe_simulator.h"
#include "panel/sim/render_data.h"
#include "panel/sim/sim_config.h"
#include "panel/sim/toolpath.h"
#include "panel/sim/turn_calculator.h"
#include "panel/sim/view_mapping.h"

class QPainter;

namespace simview {

// Colours 0x00BBGGRR as the settings keep them.
struct SceneColours {
    uint32_t axis = 0xFFFFFF;
    uint32_t chuckFill = 0xC0C0C0;
    uint32_t chuck = 0x00FFFF;
    uint32_t tailstock = 0x00FFFF;
    uint32_t edge = 0x000000;
    uint32_t fill = 0xC0C0C0;
    uint32_t darkEdge = 0x808080;
    uint32_t background = 0xC0C0C0;
    uint32_t toolHolder = 0xFFFFFF;
    uint32_t cutter = 0x0000C0;
    uint32_t zeroPoint = 0x00C000;
    uint32_t refPoint = 0x0000C0;
    uint32_t toolPoint = 0xFFFFFF;
    bool operator==(const SceneColours&) const = default;
};

// The colours of a set-up's settings.
SceneColours ColoursOf(const CSimConfig::Colors& c);

struct Marker {
    sim::Point2 at;  // model point (Z, X)
    bool shown = true;
};

class CPathIndex;

// Everything one picture needs, copied from the model.
struct Scene {
    sim::CViewMapping mapping;
    int viewType = sim::VIEW_OUTLINE;
    bool showPath = true;
    bool showCutArea = false;
    bool showArcCentres = false;
    SceneColours colours;
    sim::RenderData render;
    sim::Contour blank;
    sim::Contour toolHolder;
    sim::Contour cutter;
    sim::Contour tailstock;
    sim::ChuckShape chuck;
    sim::ToolPath toolPath;
    // The lathe's count of path entries added when toolPath was copied (kPathAddedUnknown: not
    // known): two scenes of one lathe whose counts differ by exactly the entries the later path
    // gained share the earlier path's entries (see CLatheSimulator::ToolPathCopy).
    uint64_t pathAdded = sim::kPathAddedUnknown;
    Marker toolPointMarker;
    Marker refMarker;
    Marker zeroMarker;
    // The index of the tool path's segments a repaint culls by (kept by the caller, null: none); it
    // serves only where it follows this scene's path and mapping.
    const CPathIndex* pathIndex = nullptr;
    // The distinct lines of the drawing list (kept by the render cache that built `render`, null:
    // none); they serve only while their stamp is that of `render`.
    const sim::CDistinctLines* distinctLines = nullptr;
    static constexpr int kMarkerSize = 10;
};

// The tool path's segments by the tiles of the picture their boxes reach, kept between frames of
// one mapping and followed as the path grows, so that a repaint visits the segments near its area,
// not the whole path. A straight segment that draws the same pixel line in the same style as the
// one before it is left out: drawn right after that one, it changes no pixel.
class CPathIndex {
public:
    // Brings the index to `path` as `mapping` draws it on a width x height picture; `last`: the
    // path it followed the last time (null: not known, the whole path is indexed anew).
    void Follow(const sim::ToolPath* last, const sim::ToolPath& path, const sim::CViewMapping& mapping, int width,
                int height);
    // The same where the path's first `kept` entries are known to be those of the path followed
    // the last time.
    void Follow(int kept, const sim::ToolPath& path, const sim::CViewMapping& mapping, int width, int height);
    // True when the index is of this scene's path (its length) and picture.
    bool Serves(const Scene& scene) const;
    // The segments (ascending, the path's last one not among them) whose boxes may reach the area.
    void Candidates(const QRect& area, std::vector<int>& out) const;
    void Clear();

private:
    struct Entry {
        QRect tiles;  // the tiles its box reaches (columns, rows); empty: not indexed
        bool wide = false;
    };
    void Add(const sim::ToolPath& path, const sim::CViewMapping& mapping, int i);
    void Remove(int i);

    static constexpr int kTile = 16;    // pixels
    static constexpr int kWide = 256;   // a box over more tiles than this goes to m_wide
    double m_scale = 0.0;
    int m_originColumn = 0, m_originRow = 0, m_width = 0, m_height = 0;
    bool m_xFlip = false;
    int m_columns = 0, m_rows = 0;
    std::vector<std::vector<int>> m_tiles;
    std::vector<int> m_wide;
    std::vector<Entry> m_entries;  // one per path entry followed
};

// A snapshot of the simulator's model for the mapping and view type (render data built too, through
// `cache` where given: a caller that takes scene after scene of the same stock keeps one). The
// scene's drawing list is then the cache's own, lent: given back (CRenderCache::TakeBack) before
// the next scene is taken, the next list is spliced from it, else generated whole.
Scene TakeScene(const sim::CLatheSimulator& lathe, const sim::CViewMapping& mapping, int viewType,
                const SceneColours& colours, sim::CRenderCache* cache = nullptr);

// How many first entries of after's tool path are before's: told by their counts of entries added
// where both know them, else found by comparing.
int KeptPathHead(const Scene& before, const Scene& after);

// Paints the whole scene into a painter of width x height pixels.
void PaintScene(QPainter& painter, const Scene& scene, int width, int height);
// Where the picture of `after` differs from that of `before` (the picture last painted), in
// pixels of a width x height picture: empty when nothing changed; nullopt when what changed moves
// or recolours the whole picture (mapping, view, colours, blank, chuck, tailstock, fixed markers),
// or when before's lines went back to their cache and after's list is not spliced from them.
// The search passes over the drawing list, sections and path once; only the changed stretches are
// measured, so the area is that of the steps in between, whatever the stock's size.
std::optional<QRect> ChangedArea(const Scene& before, const Scene& after, int width, int height);
// Paints the scene's area of target anew, pixel for pixel as PaintScene paints the whole: every
// drawing that reaches into the area is drawn whole into scratch (kept by the caller, resized to
// target), from the background up, and the area copied into target.
void RepaintArea(QImage& target, QImage& scratch, const Scene& scene, const QRect& area);
// The tool contours alone (in their colours, or in the background colour to erase them).
void PaintTools(QPainter& painter, const Scene& scene, bool erase);

// The lathe rendered offscreen, zoomed to fit, in the given view type and colours.
QImage RenderLatheImage(const sim::CLatheSimulator& lathe, int width, int height, int viewType,
                        const SceneColours& colours = SceneColours());

}  // namespace simview
