// The render data of the simulator window, built from the stock contour apart from any painting:
// the drawing list of line segments and the section polygons (pixel offsets from the origin) of the
// three view types. The window paints what this builds.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "panel/sim/gap_vector.h"
#include "panel/sim/geometry.h"
#include "panel/sim/toolpath.h"
#include "panel/sim/view_mapping.h"

namespace sim {

// View types of the simulator window.
inline constexpr int VIEW_OUTLINE = 1;
inline constexpr int VIEW_HALF_SECTION = 4;  // any other value: full section

// A colour 0x00BBGGRR, or kEdgeColour for the window's edge colour.
inline constexpr int32_t kEdgeColour = -1;

// One line of the drawing list: pixel offsets from the origin and its colour.
struct S4 {
    int x1 = 0;
    int y1 = 0;
    int x2 = 0;
    int y2 = 0;
    int32_t colour = kEdgeColour;
    bool operator==(const S4&) const = default;
};

// The drawing list: kept with a gap where the render cache last spliced it, so that a splice moves
// only the lines between that place and its own, not every line behind it.
using LineList = GapVector<S4>;

struct RenderData {
    LineList lines;
    // Where each run of lines after the first begins: the lines come in runs (the outline, its
    // lines across, the bore's shoulders), each in Z order, so that a change of the stock in one
    // place changes one stretch of each run. In Z order: along a run neither end's column
    // decreases, and no line's second column lies left of its first (the painter's cull relies on it).
    std::vector<size_t> runs;
    std::vector<PixelPoint> section;   // the hatched polygon of the model side (or the whole part)
    size_t sectionTurn = 0;            // of a whole part: where `section` turns to the mirrored side
    std::vector<PixelPoint> mirrored;  // the hatched polygon of the mirrored side, when separate
    // Which build of a CRenderCache gave these lines (0: none; unique among all caches), so that
    // its distinct lines are used for these lines only.
    uint64_t cacheStamp = 0;
    // The build these lines were spliced from (0: generated whole), and the box (pixel offsets) of
    // every line the splice took out or put in: the lines differ from that build's only there.
    uint64_t splicedFrom = 0;
    struct Box {
        int left = 0, top = 0, right = -1, bottom = -1;  // empty while right < left
        bool Empty() const { return right < left; }
        void Add(const S4& line);
    } spliceBox;
    // The lines went back to the cache that lent them (CRenderCache::TakeBack): `lines` is empty,
    // and only the stamps tell how the next list differs from them.
    bool linesReturned = false;
};

// The distinct lines of each run of a drawing list, each with how often the run holds it, kept as
// the list is spliced. The lines of a run in one colour give the same pixels however often and in
// whatever order they are drawn (aliased, opaque, one pen), so a painter may draw each distinct
// line once: a long stock's chords, much shorter than a pixel, give the same pixel line again and
// again, and the list grows with the stock while its distinct lines stay about the picture's size.
class CDistinctLines {
public:
    struct Entry {
        S4 line;
        size_t count = 0;
    };
    // The distinct lines of the list, followed from scratch.
    void Assign(const RenderData& render);
    // Run `run` of the list followed had the lines [from, to) replaced by [with, withEnd).
    void Replace(size_t run, const S4* from, const S4* to, const S4* with, const S4* withEnd);
    size_t Runs() const { return m_runs.size(); }
    // A run's distinct lines by first column, then second column (a run in Z order has both grow
    // along it, so they grow along this order too), then rows and colour.
    const std::vector<Entry>& Lines(size_t run) const { return m_runs[run].lines; }
    // True when all of a run's lines have one colour (its lines may be drawn in any order).
    bool OneColour(size_t run) const { return m_runs[run].colours.size() == 1; }
    // The build of the cache these follow (see RenderData::cacheStamp).
    uint64_t Stamp() const { return m_stamp; }

private:
    friend class CRenderCache;
    struct RunLines {
        std::vector<Entry> lines;
        std::vector<Entry> colours;  // lines per colour (the colour in line.colour)
    };
    static void Add(std::vector<Entry>& set, const S4& line);
    static bool Remove(std::vector<Entry>& set, const S4& line);
    std::vector<RunLines> m_runs;
    bool m_broken = false;  // a splice met a line it did not hold
    uint64_t m_stamp = 0;
};

// How the stock given to a CRenderCache's Build differs from the one it built from last: the
// stock's serial then (`from`, see ContourIndex::Serial; 0: not known) and now (`to`), and how many
// of its first (`head`) and last (`tail`) elements are the same in both.
struct StockChange {
    uint64_t from = 0;
    uint64_t to = 0;
    int head = 0;
    int tail = 0;
};

// Two neighbours whose directions differ by less than this (radians, 3.6 degrees) join smoothly.
inline constexpr double kSmoothJoint = 2.0 * 3.141592653589793 / 100.0;
// A dark edge line stops this many pixels short of the outline at each end.
inline constexpr int kDarkEdgeInset = 3;

// Direction of (dZ, dX) in [0, 2 pi).
double AngleRadians(double dX, double dZ);

// Sorts finite numbers ascending, as std::sort would (-0 before 0): the envelope's places.
void SortPlaces(std::vector<double>& z);

// The render data of the stock for one view type; darkEdge is the colour of soft edge lines.
RenderData BuildRenderData(const Contour& stock, const CViewMapping& mapping, int viewType, int32_t darkEdge);

// The render data of a stock drawn again and again while cuts change it: a cut replaces a stretch
// of the stock and leaves the rest, so the pieces and envelopes of the last stock are kept and only
// the Z stretch that the replaced pieces cover is worked out anew; the rest of a picture's work is a
// pass over the pieces with no sorting. The result is BuildRenderData's, line for line. One cache
// serves one caller at a time.
class CRenderCache {
public:
    CRenderCache();
    ~CRenderCache();
    CRenderCache(CRenderCache&&) noexcept;
    CRenderCache& operator=(CRenderCache&&) noexcept;

    // `change`: where the stock differs from the last one built from, when the caller knows it (the
    // pieces of only the changed elements are made anew); without it the stocks are compared.
    // `lend`: the lines handed out are the cache's own, not a copy (a copy of the whole list a frame
    // grows with the stock); the next Build splices them only once they are given back (TakeBack),
    // else it generates the list whole. The sections are handed out too (they are made anew each time).
    RenderData Build(const Contour& stock, const CViewMapping& mapping, int viewType, int32_t darkEdge,
                     const StockChange& change = {}, bool lend = false);
    // Takes back the lines the last Build lent (nothing when `render` is not what it handed out):
    // `render` keeps everything but its lines, and says they were returned.
    void TakeBack(RenderData& render);
    // How often Build worked out only a stretch rather than the whole stock (for tests).
    unsigned Updates() const { return m_updates; }
    // How often Build generated only the changed stretch of the drawing list (for tests).
    unsigned Spliced() const { return m_spliced; }
    // How often Build made the pieces of only the stock's changed elements (for tests).
    unsigned FollowedStock() const { return m_followedStock; }
    // How many places of the envelopes the last Build worked out anew where it followed a change
    // (for tests: what a frame reworks, which a change hidden under the outline leaves out).
    size_t ReworkedPlaces() const { return m_reworked; }
    // The distinct lines of the render data the last Build gave (its cacheStamp says so).
    const CDistinctLines& Distinct() const { return m_distinct; }
    void Clear();
    // A contour for the caller to copy the stock into before Build: its block stays from frame to
    // frame, so the copy allocates (and clears) nothing once the stock stops growing.
    Contour& StockBuffer() { return m_stock; }
    // The serial of the stock the buffer holds a copy of (0: not known), so that the next copy
    // takes only the elements changed since (see ContourIndex::ChangedSince).
    uint64_t& StockBufferSerial() { return m_stockSerial; }
    // The last picture's tool path and render data given back once the picture is replaced: the
    // next scene copies into their blocks, so a frame's copies allocate (and the kernel clears)
    // nothing the size of the whole path or drawing list once these stop growing.
    // `pathAdded`: the lathe's count of path entries added when the path was copied (see
    // CLatheSimulator::ToolPathCopy), so that the next copy adds only the entries added since.
    void Recycle(ToolPath&& path, RenderData&& render, uint64_t pathAdded = kPathAddedUnknown);
    // The block given back last (or an empty path) for the next scene's copy of the tool path, and
    // the count of entries added it was copied at.
    ToolPath TakePathBlock(uint64_t& added)
    {
        added = std::exchange(m_pathBlockAdded, kPathAddedUnknown);
        return std::move(m_pathBlock);
    }

    struct Model;

private:
    std::unique_ptr<Model> m_model;
    Contour m_stock;
    uint64_t m_stockSerial = 0;
    ToolPath m_pathBlock{64, 64};
    uint64_t m_pathBlockAdded = kPathAddedUnknown;
    RenderData m_renderBlock;
    CDistinctLines m_distinct;
    unsigned m_updates = 0;
    unsigned m_spliced = 0;
    unsigned m_followedStock = 0;
    size_t m_reworked = 0;
};

}  // namespace sim
