// The simulator window's arithmetic and render data, without a screen: mapping, zoom snapping,
// zoom to fit and keeping a point in sight as tables, the silhouettes, and the drawing list and
// section polygons of the three view types.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <map>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "panel/sim/gap_vector.h"
#include "panel/sim/render_data.h"
#include "panel/sim/workpiece.h"
#include "tests/sim/sim_rig.h"

namespace {

using sim::CViewMapping;
using sim::E2;

// A window of 400 x 200 pixels at 1 pixel a millimetre, Z 0 at column 10, the axis in the middle.
CViewMapping Window400x200()
{
    CViewMapping m;
    m.scale = 1.0;
    m.originColumn = 10;
    m.originRow = 100;
    m.clientWidth = 400;
    m.clientHeight = 200;
    return m;
}

TEST(ViewMapping, NearestIntRoundsHalvesAwayFromZero)
{
    const struct {
        double v;
        int expected;
    } cases[] = {{2.5, 3}, {-2.5, -3}, {2.4999, 2}, {-2.4999, -2}, {0.0, 0}, {0.5, 1}};
    for (const auto& c : cases)
        EXPECT_EQ(sim::NearestInt(c.v), c.expected) << c.v;
}

TEST(ViewMapping, HugeAndNonNumericModelValuesStayWithinThePixelRange)
{
    const double values[] = {1e30, -1e30, 3e9, -3e9, NAN, INFINITY, -INFINITY, 1e300};
    for (const bool flip : {false, true}) {
        CViewMapping m;
        m.scale = 1000.0;
        m.originRow = 300;
        m.xFlip = flip;
        for (const double v : values) {
            // Negating a saturated offset must not overflow: both halves of the drawing stay apart.
            const int offset = m.XToOffset(v);
            EXPECT_EQ(m.XToOffsetMirrored(v), -offset) << v;
            EXPECT_LE(std::abs(offset), sim::kMaxPixelOffset) << v;
            EXPECT_EQ(m.ModelXToPixelMirrored(v) - m.originRow, -offset) << v;
            const sim::PixelPoint p = m.ToPixel({v, v});
            EXPECT_LE(std::abs(p.x - m.originColumn), sim::kMaxPixelOffset) << v;
        }
        EXPECT_EQ(m.XToOffset(NAN), 0);
        EXPECT_EQ(std::abs(m.XToOffset(1e30)), sim::kMaxPixelOffset);
    }
}

TEST(ViewMapping, SnapZoomTakesTheTableEntryAtOrBelow)
{
    const struct {
        double v;
        double expected;
    } cases[] = {{0.05, 0.1},  {0.1, 0.1},   {0.3, 0.25}, {1.3, 1.25}, {999.9, 800},
                 {1000, 1000}, {5000, 1000}, {NAN, 0.1},  {-3, 0.1},   {2.0, 2.0}};
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(CViewMapping::SnapZoom(c.v), c.expected) << c.v;
}

TEST(ViewMapping, RadialCoordinatesMirrorAboutTheAxisAndFlip)
{
    CViewMapping m;
    m.scale = 2.0;
    m.originColumn = 20;
    m.originRow = 100;
    EXPECT_EQ(m.ModelXToPixel(10), 120);
    EXPECT_EQ(m.ModelXToPixelMirrored(10), 80);
    EXPECT_EQ(m.ModelZToPixel(10), 40);
    EXPECT_DOUBLE_EQ(m.PixelToModelX(120), 10.0);
    m.xFlip = true;
    EXPECT_EQ(m.ModelXToPixel(10), 80);
    EXPECT_EQ(m.ModelXToPixelMirrored(10), 120);
    EXPECT_DOUBLE_EQ(m.PixelToModelX(80), 10.0);
    EXPECT_EQ(m.ToOffset(sim::Point2(1.25, 1.25)), (sim::PixelPoint{3, -3}));
}

TEST(ViewMapping, ZoomToFitShowsTheMachine)
{
    const struct {
        int width, height;
        double expected;  // min(height / 250, width / 390) snapped
    } cases[] = {{800, 600, 2.0}, {390, 250, 1.0}, {2000, 1000, 4.0}, {800, 0, 0.1}};
    for (const auto& c : cases) {
        CViewMapping m;
        m.clientWidth = c.width;
        m.clientHeight = c.height;
        m.stockD = 100.0;  // vertical: max(200, 200, 160) + 50
        m.stockL = 200.0;  // right end: max(320, 200 + 50 + 30) = 320, plus the two margins
        m.ZoomToFit();
        EXPECT_DOUBLE_EQ(m.scale, c.expected) << c.width << "x" << c.height;
        EXPECT_TRUE(m.fitFlag);
        EXPECT_EQ(m.originRow, c.height / 2);
        EXPECT_EQ(m.originColumn, sim::NearestInt(20.0 * c.expected));
    }
}

TEST(ViewMapping, EnsureVisibleMovesOnlyBeyondTheSlack)
{
    CViewMapping m = Window400x200();
    EXPECT_FALSE(m.EnsureVisible(0.0, -13.0));  // 3 pixels left of the window
    EXPECT_TRUE(m.EnsureVisible(0.0, -15.0));   // 5 pixels left: lands at column 40
    EXPECT_EQ(m.ModelZToPixel(-15.0), 40);
    EXPECT_TRUE(m.EnsureVisible(0.0, 500.0));
    EXPECT_EQ(m.ModelZToPixel(500.0), 360);
    EXPECT_TRUE(m.EnsureVisible(150.0, 0.0));
    EXPECT_EQ(m.ModelXToPixel(150.0), 160);
}

// The 400 x 200 window zoomed to 4 keeping a workpiece box.
TEST(ViewMapping, ZoomKeepingHoldsTheWorkpieceInSight)
{
    const struct {
        const char* name;
        sim::ModelBox keep;
        double fixedZ, fixedX;  // the model point that stays on its pixel
        int column, row;        // that pixel
    } cases[] = {
        // The centre (Z 190, X 0) shows the workpiece: the zoom is about the centre.
        {"under the centre", {100, 400, -30, 30}, 190, 0, 200, 100},
        // The workpiece lies left of the centre: its nearest point, its right end, stays.
        {"left of the centre", {0, 100, -25, 25}, 100, 0, 110, 100},
        // Left of the window: its right end comes in at the left edge.
        {"left of the window", {-300, -50, -25, 25}, -50, 0, 0, 100},
        // Off the axis (positive X drawn below it): its nearest edge stays.
        {"off the axis", {150, 250, 60, 65}, 190, 60, 200, 160},
    };
    for (const auto& c : cases) {
        CViewMapping m = Window400x200();
        m.fitFlag = true;
        m.ZoomKeeping(4.0, c.keep);
        EXPECT_EQ(m.scale, 4.0) << c.name;
        EXPECT_FALSE(m.fitFlag) << c.name;
        EXPECT_EQ(m.ModelZToPixel(c.fixedZ), c.column) << c.name;
        EXPECT_EQ(m.ModelXToPixel(c.fixedX), c.row) << c.name;
    }

    // A workpiece that fits the window at the new scale is moved wholly into it.
    CViewMapping m = Window400x200();
    m.ZoomKeeping(2.0, {0, 100, -40, 40});  // right end at column 110 would leave Z 0 at -90
    EXPECT_EQ(m.ModelZToPixel(0), 0);
    EXPECT_EQ(m.ModelZToPixel(100), 200);
    EXPECT_EQ(m.ModelXToPixel(40), 180);
    EXPECT_EQ(m.ModelXToPixel(-40), 20);
}

TEST(ViewMapping, ScrollRangesFollowTheMachineAndOrigin)
{
    CViewMapping m;
    m.scale = 2.0;
    m.originColumn = 30;
    m.originRow = 150;
    m.clientWidth = 500;
    m.clientHeight = 300;
    const sim::ScrollRange h = m.HorizontalRange();
    EXPECT_EQ(h.minimum, -20);
    EXPECT_EQ(h.maximum, 640);
    EXPECT_EQ(h.page, 480);
    EXPECT_EQ(h.position, -30);
    const sim::ScrollRange v = m.VerticalRange();
    EXPECT_EQ(v.maximum, 250);  // (max(100, 100, 80) + 25) * 2
    EXPECT_EQ(v.minimum, -250);
}

sim::Contour Bar(double D, double D1, double L)
{
    sim::Contour c;
    sim::BuildNewStock(c, D, D1, L, 0.0);
    return c;
}

CViewMapping Unit()
{
    CViewMapping m;
    m.scale = 1.0;
    m.originColumn = 0;
    m.originRow = 0;
    return m;
}

TEST(RenderData, OneElementRendersNothing)
{
    sim::Contour one;
    one.Add(E2(0, 0, 10, 0));
    for (int type : {1, 2, 3, 4}) {
        const sim::RenderData r = sim::BuildRenderData(one, Unit(), type, 0x808080);
        EXPECT_TRUE(r.lines.empty() && r.section.empty() && r.mirrored.empty()) << type;
    }
}

TEST(RenderData, SolidBarIsOnePolygonAndATubeTwo)
{
    // A bar whose contour begins on the axis (as a parted-off piece does).
    sim::Contour solid;
    solid.Add(E2(0, 0, 100, 0));
    solid.Add(E2(100, 0, 100, 25));
    solid.Add(E2(100, 25, 0, 25));
    solid.Add(E2(0, 25, 0, 0));
    const sim::RenderData bar = sim::BuildRenderData(solid, Unit(), 2, 0);
    EXPECT_TRUE(bar.mirrored.empty());
    // Over both halves: the end face and the top, then back along the mirrored top.
    const std::vector<sim::PixelPoint> expected = {{100, 0}, {100, 25},  {0, 25}, {0, 0},
                                                   {0, -25}, {100, -25}, {100, 0}};
    EXPECT_EQ(bar.section, expected);
    const sim::RenderData tube = sim::BuildRenderData(Bar(50, 20, 100), Unit(), 3, 0);
    EXPECT_EQ(tube.section.size(), 6u);
    EXPECT_EQ(tube.mirrored.size(), 6u);
    EXPECT_EQ(tube.mirrored[1], (sim::PixelPoint{0, -10}));
}

TEST(RenderData, ViewTypesHatchTheirHalves)
{
    const sim::Contour tube = Bar(50, 20, 100);
    const sim::RenderData outline = sim::BuildRenderData(tube, Unit(), sim::VIEW_OUTLINE, 0);
    EXPECT_TRUE(outline.section.empty() && outline.mirrored.empty());
    EXPECT_FALSE(outline.lines.empty());
    const sim::RenderData half = sim::BuildRenderData(tube, Unit(), sim::VIEW_HALF_SECTION, 0);
    EXPECT_FALSE(half.section.empty());
    EXPECT_TRUE(half.mirrored.empty());
    for (const sim::S4& l : half.lines) {  // the outline of the other half; bore steps run to the axis
        if (l.x1 == l.x2 && l.y2 == 0)
            continue;
        EXPECT_TRUE(l.y1 <= 0 && l.y2 <= 0) << l.x1 << "," << l.y1 << " " << l.x2 << "," << l.y2;
    }
    const sim::RenderData full = sim::BuildRenderData(tube, Unit(), 2, 0);
    EXPECT_FALSE(full.section.empty());
    EXPECT_FALSE(full.mirrored.empty());
}

// Outline joints: a kink of 3 degrees draws no line, of 4 degrees an edge line; a 3 degree joint
// before the chords of an arc a dark line 3 pixels shorter at each end.
TEST(RenderData, OutlineDrawsCornersNotSmoothJoints)
{
    auto part = [](double kinkDegrees, int secondOrigin) {
        const double a = kinkDegrees * 3.141592653589793 / 180.0;
        sim::Contour c;
        c.Add(E2(0, 0, 100, 0));
        c.Add(E2(100, 0, 100, 20));
        c.Add(E2(100, 20, 50, 20));
        c.Add(E2(50, 20, 50 - 50 * std::cos(a), 20 + 50 * std::sin(a), secondOrigin));
        c.Add(E2(c[3].end.x, c[3].end.y, 0, c[3].end.y));
        c.Add(E2(0, c[3].end.y, 0, 0));
        return c;
    };
    auto linesAt50 = [](const sim::RenderData& r) {
        std::vector<sim::S4> at;
        for (const sim::S4& l : r.lines) {
            if (l.x1 == 50 && l.x2 == 50)
                at.push_back(l);
        }
        return at;
    };
    EXPECT_TRUE(linesAt50(sim::BuildRenderData(part(3, 0), Unit(), 1, 0x808080)).empty());
    const auto corner = linesAt50(sim::BuildRenderData(part(4, 0), Unit(), 1, 0x808080));
    ASSERT_EQ(corner.size(), 1u);
    EXPECT_EQ(corner[0], (sim::S4{50, 20, 50, -20, sim::kEdgeColour}));
    const auto soft = linesAt50(sim::BuildRenderData(part(3, sim::ORIGIN_CHORD), Unit(), 1, 0x808080));
    ASSERT_EQ(soft.size(), 1u);
    EXPECT_EQ(soft[0], (sim::S4{50, 17, 50, -17, 0x808080}));
}

// Lines across the part (x1 == x2) in the drawing list, as (column, upper row, lower row).
struct Across {
    int column, from, to;
    bool operator==(const Across&) const = default;
    auto operator<=>(const Across&) const = default;
};

std::vector<Across> LinesAcross(const sim::RenderData& r)
{
    std::vector<Across> out;
    for (const sim::S4& l : r.lines) {
        if (l.x1 == l.x2)
            out.push_back({l.x1, std::min(l.y1, l.y2), std::max(l.y1, l.y2)});
    }
    std::sort(out.begin(), out.end());
    return out;
}

// The contour with its elements begun at another element, as clipping leaves it.
sim::Contour Rotated(const sim::Contour& c, int first)
{
    sim::Contour out;
    const int n = c.GetItemsInContainer();
    for (int i = 0; i < n; ++i)
        out.Add(c[(first + i) % n]);
    return out;
}

// The closed contour of lines through the points (Z, X), back to the first.
sim::Contour Closed(std::initializer_list<sim::Point2> points)
{
    sim::Contour c;
    const std::vector<sim::Point2> p(points);
    for (size_t i = 0; i < p.size(); ++i) {
        const sim::Point2& to = p[(i + 1) % p.size()];
        c.Add(E2(p[i].x, p[i].y, to.x, to.y));
    }
    return c;
}

// A shaft of radius 25 from Z 0 to 60 and 15 from there to its free end at Z 100, counter-
// clockwise from the axis as the stock runs.
sim::Contour SteppedShaft()
{
    return Closed({{0, 0}, {100, 0}, {100, 15}, {60, 15}, {60, 25}, {0, 25}});
}

TEST(RenderData, OutlineIsClosedAndShouldersSpanTheLargerDiameter)
{
    // Whichever element the contour begins with: both end faces, the shoulder across the larger
    // diameter, nothing else across the part.
    for (int first = 0; first < 6; ++first) {
        const sim::Contour shaft = Rotated(SteppedShaft(), first);
        const std::vector<Across> outline = LinesAcross(sim::BuildRenderData(shaft, Unit(), sim::VIEW_OUTLINE, 0));
        EXPECT_EQ(outline, (std::vector<Across>{{0, -25, 25}, {60, -25, 25}, {100, -15, 15}})) << "first " << first;
        // The half section: the outline half's lines reach the axis, the section half is hatched.
        const std::vector<Across> half = LinesAcross(sim::BuildRenderData(shaft, Unit(), sim::VIEW_HALF_SECTION, 0));
        EXPECT_EQ(half, (std::vector<Across>{{0, -25, 0}, {60, -25, 0}, {100, -15, 0}})) << "first " << first;
    }
}

TEST(RenderData, OutlineFollowsTheEnvelopeOnBothSides)
{
    const sim::RenderData r = sim::BuildRenderData(SteppedShaft(), Unit(), sim::VIEW_OUTLINE, 0);
    std::vector<sim::S4> along;
    for (const sim::S4& l : r.lines) {
        if (l.x1 != l.x2)
            along.push_back({std::min(l.x1, l.x2), l.y1, std::max(l.x1, l.x2), l.y2});
    }
    std::sort(along.begin(), along.end(),
              [](const sim::S4& a, const sim::S4& b) { return std::tie(a.x1, a.y1) < std::tie(b.x1, b.y1); });
    // The axis element and the bore-side faces are hidden; each side of the part is drawn once.
    const std::vector<sim::S4> expected = {{0, -25, 60, -25}, {0, 25, 60, 25}, {60, -15, 100, -15}, {60, 15, 100, 15}};
    EXPECT_EQ(along, expected);
}

// The sections draw the bore's shoulders seen from the axis (across the bore, or to the axis in
// the half section), and a solid part or a straight bore none; the outline hides the bore.
TEST(RenderData, SectionsDrawTheBoreStepsOnly)
{
    const sim::Contour tube = Closed({{0, 5}, {40, 5}, {40, 10}, {100, 10}, {100, 25}, {0, 25}});
    // A shaft with a shoulder (radius 25 up to Z 55, 22 beyond) and a straight bore of radius 10.
    const sim::Contour bored = Closed({{0, 25}, {0, 10}, {100, 10}, {100, 22}, {55, 22}, {55, 25}});
    const struct {
        const sim::Contour contour;
        int viewType;
        std::vector<Across> expected;
    } cases[] = {
        {tube, 2, {{40, -10, 10}}},
        {tube, sim::VIEW_HALF_SECTION, {{0, -25, 0}, {40, 0, 10}, {100, -25, 0}}},
        {SteppedShaft(), 2, {}},
        {bored, 2, {}},
        {bored, sim::VIEW_OUTLINE, {{0, -25, 25}, {55, -25, 25}, {100, -22, 22}}},
        {SteppedShaft(), sim::VIEW_HALF_SECTION, {{0, -25, 0}, {60, -25, 0}, {100, -15, 0}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LinesAcross(sim::BuildRenderData(c.contour, Unit(), c.viewType, 0)), c.expected) << c.viewType;
}

// A roughing pass under way: the tool stands at Z 70 having cut the bar from 50 to 40 mm over the
// free end; a groove at Z 30 is 4 wide and 5 deep.
TEST(RenderData, PartlyCutBarShowsItsShouldersNotACutAcross)
{
    const sim::Contour c =
        Closed({{0, 0}, {100, 0}, {100, 20}, {70, 20}, {70, 25}, {34, 25}, {34, 20}, {30, 20}, {30, 25}, {0, 25}});
    for (int first : {0, 3, 6}) {
        const std::vector<Across> lines =
            LinesAcross(sim::BuildRenderData(Rotated(c, first), Unit(), sim::VIEW_OUTLINE, 0));
        EXPECT_EQ(lines,
                  (std::vector<Across>{{0, -25, 25}, {30, -25, 25}, {34, -25, 25}, {70, -25, 25}, {100, -20, 20}}))
            << "first " << first;
    }
}

// A thread of pitch 2 and depth 1 from Z 90 down to 60.8 on a bar of radius 10: its teeth are
// drawn, the joints between them get no line across, its two ends do.
TEST(RenderData, ThreadShowsItsTeethAndLinesOnlyAtItsEnds)
{
    sim::Contour c;
    c.Add(E2(0, 0, 100, 0));
    c.Add(E2(100, 0, 100, 10));
    c.Add(E2(100, 10, 90, 10));
    for (double z = 90; z > 60; z -= 2) {
        E2 down(z, 10, z - 0.6, 9, sim::ORIGIN_THREAD), up(z - 0.6, 9, z - 1.2, 10, sim::ORIGIN_THREAD);
        down.move = up.move = 7;
        c.Add(down);
        c.Add(up);
        c.Add(E2(z - 1.2, 10, z - 2, 10));  // the crest the profile left standing
    }
    c.Add(E2(60, 10, 0, 10));
    c.Add(E2(0, 10, 0, 0));
    CViewMapping tenfold = Unit();  // the flanks 6 pixels wide
    tenfold.scale = 10.0;
    const sim::RenderData r = sim::BuildRenderData(c, tenfold, sim::VIEW_OUTLINE, 0);
    EXPECT_EQ(LinesAcross(r),
              (std::vector<Across>{{0, -100, 100}, {608, -100, 100}, {900, -100, 100}, {1000, -100, 100}}));
    // Every flank on both sides.
    int flanks = 0;
    for (const sim::S4& l : r.lines)
        flanks += l.x1 != l.x2 && std::abs(l.y1 - l.y2) == 10;
    EXPECT_EQ(flanks, 2 * 2 * 15);
    const std::vector<Across> half = LinesAcross(sim::BuildRenderData(c, tenfold, sim::VIEW_HALF_SECTION, 0));
    EXPECT_EQ(half, (std::vector<Across>{{0, -100, 0}, {608, -100, 0}, {900, -100, 0}, {1000, -100, 0}}));
}

// The stock as the lathe cuts it (the contour begins wherever the cuts leave it): a bar of
// radius 25 faced at Z 99, turned to radius 22 up to Z 55 and threaded (pitch 1.5, depth 1) from
// the face to Z 57.5. Drawn: the end faces, the shoulder, the thread's teeth and one line where
// the thread ends; nothing across the part between the teeth.
// The distinct lines of each run of a drawing list with how often the run holds each, in the order
// of their first and second columns (then rows and colour), and whether the run has one colour.
struct RunCounts {
    std::map<std::tuple<int, int, int, int, int32_t>, size_t> lines;
    bool oneColour = true;
};

std::vector<RunCounts> CountRuns(const sim::RenderData& r)
{
    std::vector<RunCounts> runs(r.runs.size() + 1);
    size_t run = 0;
    for (size_t i = 0; i < r.lines.size(); ++i) {
        while (run < r.runs.size() && i >= r.runs[run])
            ++run;
        const sim::S4& l = r.lines[i];
        RunCounts& counts = runs[run];
        if (!counts.lines.empty())
            counts.oneColour = counts.oneColour && std::get<4>(counts.lines.begin()->first) == l.colour;
        ++counts.lines[{l.x1, l.x2, l.y1, l.y2, l.colour}];
    }
    return runs;
}

std::vector<RunCounts> CountRuns(const sim::CDistinctLines& d)
{
    std::vector<RunCounts> runs(d.Runs());
    for (size_t r = 0; r < d.Runs(); ++r) {
        runs[r].oneColour = d.OneColour(r) || d.Lines(r).empty();
        std::tuple<int, int, int, int, int32_t> before{INT_MIN, INT_MIN, INT_MIN, INT_MIN, INT32_MIN};
        for (const sim::CDistinctLines::Entry& e : d.Lines(r)) {
            const std::tuple<int, int, int, int, int32_t> key{e.line.x1, e.line.x2, e.line.y1, e.line.y2,
                                                              e.line.colour};
            EXPECT_LT(before, key) << "run " << r << ": distinct and in order";
            before = key;
            runs[r].lines[key] += e.count;
        }
    }
    return runs;
}

// The lines of two lists of the same runs that lie between each run's common head and tail, paired
// by place (null where one stretch is shorter).
std::vector<std::pair<const sim::S4*, const sim::S4*>> DifferingLines(const sim::RenderData& a,
                                                                       const sim::RenderData& b)
{
    std::vector<std::pair<const sim::S4*, const sim::S4*>> out;
    auto bounds = [](const sim::RenderData& r) {
        std::vector<size_t> at{0};
        at.insert(at.end(), r.runs.begin(), r.runs.end());
        at.push_back(r.lines.size());
        return at;
    };
    const std::vector<size_t> ra = bounds(a), rb = bounds(b);
    EXPECT_EQ(ra.size(), rb.size());
    for (size_t r = 0; r + 1 < std::min(ra.size(), rb.size()); ++r) {
        size_t fa = ra[r], ea = ra[r + 1], fb = rb[r], eb = rb[r + 1];
        while (fa < ea && fb < eb && a.lines[fa] == b.lines[fb])
            ++fa, ++fb;
        while (ea > fa && eb > fb && a.lines[ea - 1] == b.lines[eb - 1])
            --ea, --eb;
        for (size_t i = 0; i < std::max(ea - fa, eb - fb); ++i)
            out.emplace_back(fa + i < ea ? &a.lines[fa + i] : nullptr, fb + i < eb ? &b.lines[fb + i] : nullptr);
    }
    return out;
}

bool operator==(const RunCounts& a, const RunCounts& b)
{
    return a.lines == b.lines && a.oneColour == b.oneColour;
}

// The render data kept between pictures follows any change of the stock line for line: stretches
// replaced anywhere (at the ends too, or all of it) by lines and arcs whose ends coincide with
// places already there, lie within a hair of them (the joining distance of the envelope, either
// side), or fall anywhere; on the axis, in a bore, broken (not a number); a diameter whose one end a
// cut moves. Every view, each against the render data built from the whole stock.
TEST(RenderCache, FollowsEveryChangeOfTheStockLineForLine)
{
    std::mt19937 random(88);
    auto uniform = [&random](double from, double to) {
        return std::uniform_real_distribution<double>(from, to)(random);
    };
    auto below = [&random](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };
    sim::Contour stock = SteppedShaft();
    std::vector<double> zs = {0, 60, 100};
    auto someZ = [&]() {
        const double z = zs[static_cast<size_t>(below(static_cast<int>(zs.size())))];
        switch (below(6)) {
        case 0:
            return z;
        case 1:
            return z + 0.6e-9 * (below(5) - 2);  // within and just beyond the joining distance
        case 2:
            return z + 1e-6 * (below(3) - 1);
        default:
            return uniform(-5, 105);
        }
    };
    auto someX = [&]() {
        switch (below(5)) {
        case 0:
            return 0.0;  // on the axis
        case 1:
            return 8.0;  // a bore's radius, met again and again
        default:
            return uniform(0, 30);
        }
    };
    const int views[] = {sim::VIEW_OUTLINE, sim::VIEW_HALF_SECTION, 2};
    sim::CRenderCache caches[std::size(views)];
    // Caches told which elements each change kept, as the window's copy of the lathe's stock tells
    // them: they make the pieces of the changed elements only, and find the pieces near a change
    // through their index of the stock.
    sim::CRenderCache told[std::size(views)];
    // Caches that lend their lists, as they do to the window: the list handed out is given back
    // before the next build most rounds; now and then a picture keeps it (no list given back), and
    // later that picture's older list is offered back, which the cache refuses.
    sim::CRenderCache lent[std::size(views)];
    sim::RenderData lentLast[std::size(views)], held[std::size(views)];
    uint64_t serial = 1;
    sim::RenderData last[std::size(views)];
    int splicedBoxes = 0;
    // A cache whose view changes every few rounds: it follows only the envelopes its view draws
    // from, and builds the other when a view needs it.
    sim::CRenderCache switching;
    for (int round = 0; round < 300; ++round) {
        const int n = stock.GetItemsInContainer();
        int from = below(n + 1);
        int count = round % 97 == 96 ? n - from : std::min(n - from, below(6));  // now and then to the end
        // Every third round a cut moves one end of a diameter (a line of constant X; the envelope
        // keeps its stretches elsewhere) and now and then replaces what follows or precedes it.
        int stretched = -1;
        for (int k = 0; round % 3 == 2 && k < n && stretched < 0; ++k) {
            const E2& e = stock[(from + k) % n];
            if (e.IsLine() && e.start.y == e.end.y && e.start.x != e.end.x)
                stretched = (from + k) % n;
        }
        const bool stretchedLast = stretched >= 0 && below(2) == 0;
        if (stretched >= 0) {
            from = stretchedLast ? std::max(0, stretched - below(3)) : stretched;
            count = stretchedLast ? stretched - from + 1 : std::min(n - from, 1 + below(3));
        }
        sim::Contour next;
        for (int i = 0; i < from; ++i)
            next.Add(stock[i]);
        sim::Point2 at = from > 0 ? stock[from - 1].end : sim::Point2(someZ(), someX());
        auto addRandom = [&](int added) {
            for (; added > 0; --added) {
                const sim::Point2 to(someZ(), someX());
                if (below(8) == 0) {
                    const sim::Point2 centre((at.x + to.x) / 2, (at.y + to.y) / 2);
                    next.Add(E2::Arc(below(2) ? sim::E2_CW : sim::E2_CCW, at, to, centre,
                                     std::hypot(to.x - at.x, to.y - at.y) / 2));
                } else {
                    const int kind = below(12);
                    E2 line(at.x, at.y, below(40) == 0 ? NAN : to.x, to.y,
                            kind < 4 ? sim::ORIGIN_CHORD : kind == 4 ? sim::ORIGIN_THREAD : 0);
                    line.move = below(3);  // threads of one move or of several
                    next.Add(line);
                }
                zs.push_back(to.x);
                at = to;
            }
        };
        if (stretched >= 0) {
            if (stretchedLast)
                addRandom(stretched - from);
            const E2& old = stock[stretched];
            const bool startMoves = below(2) == 0;
            E2 line(startMoves ? someZ() : old.start.x, old.start.y, startMoves ? old.end.x : someZ(), old.end.y,
                    old.origin);
            line.move = old.move;
            next.Add(line);
            zs.push_back(startMoves ? line.start.x : line.end.x);
            at = line.end;
            if (!stretchedLast)
                addRandom(below(3));
        } else {
            addRandom(below(6));
        }
        for (int i = from + count; i < n; ++i)
            next.Add(stock[i]);
        sim::StockChange change{serial, serial + 1, from, n - from - count};
        ++serial;
        if (next.GetItemsInContainer() < 2)
            change.from = 0;  // another stock: nothing of the last one is kept
        stock = next.GetItemsInContainer() >= 2 ? next : SteppedShaft();
        // Now and then another zoom: the drawing list kept is of the other scale.
        CViewMapping mapping = Unit();
        if (round % 41 == 40)
            mapping.scale = 3.0;
        {
            const int view = views[static_cast<size_t>(round / 7) % std::size(views)];
            const sim::RenderData kept = switching.Build(stock, mapping, view, 0x808080, change);
            const sim::RenderData whole = sim::BuildRenderData(stock, mapping, view, 0x808080);
            ASSERT_TRUE(kept.lines == whole.lines && kept.runs == whole.runs && kept.section == whole.section &&
                        kept.mirrored == whole.mirrored)
                << "view " << view << " after a change of view, round " << round;
        }
        for (size_t v = 0; v < std::size(views); ++v) {
            const sim::RenderData kept = caches[v].Build(stock, mapping, views[v], 0x808080);
            const sim::RenderData whole = sim::BuildRenderData(stock, mapping, views[v], 0x808080);
            ASSERT_EQ(kept.lines, whole.lines) << "view " << views[v] << ", round " << round;
            ASSERT_EQ(kept.runs, whole.runs) << "view " << views[v] << ", round " << round;
            ASSERT_EQ(kept.section, whole.section) << "view " << views[v] << ", round " << round;
            ASSERT_EQ(kept.mirrored, whole.mirrored) << "view " << views[v] << ", round " << round;
            const sim::RenderData followed = told[v].Build(stock, mapping, views[v], 0x808080, change);
            ASSERT_EQ(followed.lines, whole.lines) << "view " << views[v] << ", round " << round;
            ASSERT_EQ(followed.runs, whole.runs) << "view " << views[v] << ", round " << round;
            ASSERT_EQ(followed.section, whole.section) << "view " << views[v] << ", round " << round;
            ASSERT_EQ(followed.mirrored, whole.mirrored) << "view " << views[v] << ", round " << round;
            if (round % 5 == 1)
                lent[v].TakeBack(held[v]);
            if (round % 5 == 4)
                held[v] = std::move(lentLast[v]);
            else
                lent[v].TakeBack(lentLast[v]);
            lentLast[v] = lent[v].Build(stock, mapping, views[v], 0x808080, change, true);
            ASSERT_TRUE(lentLast[v].lines == whole.lines && lentLast[v].runs == whole.runs &&
                        lentLast[v].section == whole.section && lentLast[v].mirrored == whole.mirrored)
                << "lent, view " << views[v] << ", round " << round;
            // The distinct lines the painter may draw instead follow the list through the splices.
            const sim::CDistinctLines& distinct = caches[v].Distinct();
            ASSERT_NE(kept.cacheStamp, 0u);
            ASSERT_EQ(distinct.Stamp(), kept.cacheStamp);
            ASSERT_TRUE(CountRuns(distinct) == CountRuns(whole)) << "view " << views[v] << ", round " << round;
            // A list spliced from the last one has every line that differs from it (each run
            // compared from both ends) inside the splice's box.
            if (kept.splicedFrom != 0) {
                ASSERT_EQ(kept.splicedFrom, last[v].cacheStamp);
                ++splicedBoxes;
                for (const auto& [was, is] : DifferingLines(last[v], kept)) {
                    for (const sim::S4* l : {was, is}) {
                        if (!l)
                            continue;
                        const sim::RenderData::Box& b = kept.spliceBox;
                        ASSERT_TRUE(std::min(l->x1, l->x2) >= b.left && std::max(l->x1, l->x2) <= b.right &&
                                    std::min(l->y1, l->y2) >= b.top && std::max(l->y1, l->y2) <= b.bottom)
                            << "view " << views[v] << ", round " << round;
                    }
                }
            }
            last[v] = kept;
        }
    }
    EXPECT_GT(splicedBoxes, 450);
    for (const sim::CRenderCache& cache : caches) {
        EXPECT_GT(cache.Updates(), 200u) << "most changes are followed, not rebuilt";
        EXPECT_GT(cache.Spliced(), 150u) << "most drawing lists are spliced, not generated whole";
    }
    for (const sim::CRenderCache& cache : lent)
        EXPECT_GT(cache.Spliced(), 100u) << "a list given back is spliced";
    for (const sim::CRenderCache& cache : told) {
        EXPECT_GT(cache.FollowedStock(), 250u) << "most changes make the changed elements' pieces only";
        EXPECT_GT(cache.Updates(), 200u);
    }
}

TEST_F(SimulatorTest, CutShaftWithAThreadIsDrawnAsItsOutline)
{
    ScriptedUser user({platform::answer::Yes});
    StartFast(50.0, 100.0);
    Line(0, 30, 99);
    Line(1, -1, 99, 100);
    Line(0, -1, 102);
    Line(0, 22, 102);
    Line(1, 22, 55, 100);
    Line(0, 30, 55);
    Line(0, 30, 101);
    SetThreadCutter();
    Line(0, 21, 101);
    CMD_PARAMS thread = MoveRecord(33, 21, 57.5, 1.5);
    s.ThreadMove(&thread);
    WaitIdle(s);
    CViewMapping m = Unit();
    m.scale = 10.0;
    std::vector<Across> lines;
    {
        std::lock_guard lock(s.modelMutex);
        lines = LinesAcross(sim::BuildRenderData(s.stock, m, sim::VIEW_OUTLINE, 0x808080));
    }
    std::vector<int> columns;
    for (const Across& a : lines) {
        if (a.to - a.from > 20)  // across the part, not a steep flank of a tooth
            columns.push_back(a.column);
    }
    ASSERT_FALSE(columns.empty());
    EXPECT_EQ(columns.front(), 0);   // the chucked end
    EXPECT_EQ(columns.back(), 990);  // the faced end
    // Between the shoulder at Z 55 and the face: the thread's inner end (its last groove reaches
    // Z 56.75) and nothing else.
    const std::vector<int> inside(columns.begin() + 1, columns.end() - 1);
    ASSERT_EQ(inside.size(), 2u) << sim::StockText(s.stock);
    EXPECT_EQ(inside[0], 550);
    EXPECT_NEAR(inside[1], 568, 1);
}

// A bar of radius 25 and length 100 parted at Z 40 with a blade 3 wide. The blank, which the
// drawing shows as removed material where the stock no longer is, keeps only the side that stays
// clamped: the stub with the groove, or the piece moved to Z 0 like the stock.
struct PartOffCase {
    int answer;
    double lowZ, highZ;  // of the blank afterwards
};

class PartOff : public SimulatorTest, public ::testing::WithParamInterface<PartOffCase> {};

TEST_P(PartOff, BlankKeepsOnlyTheSideThatStaysClamped)
{
    const PartOffCase& c = GetParam();
    ScriptedUser user({c.answer});
    StartFast(50.0, 100.0);
    SetPartingBlade();
    Line(0, 30, 40);
    Line(1, -1, 40, 50);
    ASSERT_EQ(user.Count(), 1u);
    std::lock_guard lock(s.modelMutex);
    double lowZ = 1e9, highZ = -1e9;
    for (const E2& e : s.blank) {
        lowZ = std::min({lowZ, e.start.x, e.end.x});
        highZ = std::max({highZ, e.start.x, e.end.x});
    }
    EXPECT_NEAR(lowZ, c.lowZ, 1e-9);
    EXPECT_NEAR(highZ, c.highZ, 1e-9);
    EXPECT_NEAR(sim::ContourArea(s.blank), 25.0 * (c.highZ - c.lowZ), 1e-6);
}

INSTANTIATE_TEST_SUITE_P(StubOrPiece, PartOff,
                         ::testing::Values(PartOffCase{platform::answer::No, 0.0, 43.0},
                                           PartOffCase{platform::answer::Yes, 0.0, 57.0}));

}  // namespace

// The envelope's places are sorted by their bits when there are many: the order is the comparison
// sort's, number for number, for places of one region (most bytes shared), of both signs, with
// duplicates, zeros of both signs, neighbours a bit apart and values of any size.
TEST(RenderPlaces, SortAsTheComparisonSortDoes)
{
    std::mt19937 random(5);
    std::uniform_real_distribution<double> region(82.0, 89.0), any(-1e6, 1e6);
    std::uniform_int_distribution<int> exponent(-300, 300);
    for (const size_t n : {size_t{3}, size_t{255}, size_t{256}, size_t{4000}}) {
        for (int kind = 0; kind < 3; ++kind) {
            std::vector<double> z;
            for (size_t i = 0; i < n; ++i) {
                double v = kind == 0 ? region(random) : kind == 1 ? any(random) : std::ldexp(any(random), exponent(random));
                if (i % 17 == 0 && !z.empty())
                    v = z[random() % z.size()];  // a duplicate
                if (i % 23 == 0 && !z.empty())
                    v = std::nextafter(z.back(), 1e300);  // a bit apart
                z.push_back(v);
            }
            z.push_back(0.0);
            z.push_back(-0.0);
            std::vector<double> judge = z;
            std::sort(judge.begin(), judge.end());
            sim::SortPlaces(z);
            ASSERT_EQ(z.size(), judge.size());
            for (size_t i = 0; i < z.size(); ++i)
                ASSERT_EQ(z[i], judge[i]) << "n " << n << ", kind " << kind << ", at " << i;
            EXPECT_TRUE(std::is_sorted(z.begin(), z.end()));
        }
    }
}

// The render cache's lists keep a gap where they were last changed: every change, wherever it
// falls (near the last one, far from it, at either end, growing the block), leaves the same elements
// as the same change of a plain vector, and so do the reads through stretches, iterators and copies.
TEST(RenderGapVector, ChangesAnywhereLeaveThePlainVectorsElements)
{
    std::mt19937 random(97);
    auto below = [&random](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(random); };
    sim::GapVector<int> gapped;
    std::vector<int> judge;
    int next = 0;
    size_t place = 0;
    for (int round = 0; round < 4000; ++round) {
        const size_t n = judge.size();
        // Mostly near the last change, as a cut working along the stock; now and then anywhere.
        if (round % 7 == 0 || n == 0)
            place = below(n + 1);
        else
            place = std::min(n, place + below(9) - std::min<size_t>(place, 4));
        const size_t gone = std::min(n - place, below(round % 50 == 0 ? 400 : 6));
        std::vector<int> with(below(round % 61 == 0 ? 300 : 7) + (round < 500 ? 2 : 0));
        for (int& v : with)
            v = next++;
        if (round % 11 == 0) {
            const int* stretch = gapped.Contiguous(place, place + gone);
            ASSERT_TRUE(std::equal(stretch, stretch + gone, judge.begin() + static_cast<std::ptrdiff_t>(place)));
        }
        gapped.Replace(place, place + gone, with);
        judge.erase(judge.begin() + static_cast<std::ptrdiff_t>(place),
                    judge.begin() + static_cast<std::ptrdiff_t>(place + gone));
        judge.insert(judge.begin() + static_cast<std::ptrdiff_t>(place), with.begin(), with.end());
        if (round % 13 == 0) {
            gapped.push_back(next);
            judge.push_back(next++);
        }
        ASSERT_EQ(gapped.size(), judge.size()) << "round " << round;
        ASSERT_TRUE(std::equal(judge.begin(), judge.end(), gapped.begin(), gapped.end())) << "round " << round;
        const size_t from = below(judge.size() + 1), to = from + below(judge.size() - from + 1);
        std::vector<int> stretches;
        gapped.ForEachStretch(from, to, [&](int* p, size_t count) { stretches.insert(stretches.end(), p, p + count); });
        ASSERT_TRUE(std::equal(stretches.begin(), stretches.end(), judge.begin() + static_cast<std::ptrdiff_t>(from),
                               judge.begin() + static_cast<std::ptrdiff_t>(to)))
            << "round " << round;
    }
    // The elements are distinct and were put in ascending, so a sorted copy is found by binary
    // search through the iterators as in the plain vector.
    sim::GapVector<int> sorted = gapped;
    ASSERT_TRUE(sorted == gapped);
    std::vector<int> order(judge);
    std::sort(order.begin(), order.end());
    sorted.Replace(0, sorted.size(), order);
    for (const int v : {order.front(), order[order.size() / 2], order.back(), order.back() + 1})
        EXPECT_EQ(std::lower_bound(sorted.begin(), sorted.end(), v) - sorted.begin(),
                  std::lower_bound(order.begin(), order.end(), v) - order.begin());
    sim::GapVector<int> moved = std::move(gapped);
    EXPECT_TRUE(gapped.empty());
    EXPECT_TRUE(std::equal(judge.begin(), judge.end(), moved.begin(), moved.end()));
    sim::GapVector<int> copied;
    copied.AssignFrom(moved);
    EXPECT_TRUE(copied == moved && !(copied == sorted));
}

// A long stock of chords cut by turns at two places far apart (as the outline's lines and its lines
// across are spliced at two places of one list each frame): the caches told of each change, and
// those lending their lists, keep the whole build's lines at every round, so the lists' gaps at
// both places hold nothing of the picture.
TEST(RenderCache, CutsByTurnsFarApartKeepTheWholeBuildsLines)
{
    constexpr int kChords = 1500;
    auto wave = [](int i, int changed) {
        return 20.0 + 3.0 * std::sin(0.05 * i) + (changed > 0 ? 0.01 * ((changed * 7 + i) % 5) : 0.0);
    };
    std::vector<sim::Point2> points{{0, 0}, {100, 0}};
    for (int i = 0; i <= kChords; ++i)
        points.emplace_back(100.0 - 100.0 * i / kChords, wave(i, 0));
    auto stockOf = [](const std::vector<sim::Point2>& p) {
        sim::Contour c;
        for (size_t i = 0; i < p.size(); ++i) {
            const sim::Point2& to = p[(i + 1) % p.size()];
            c.Add(E2(p[i].x, p[i].y, to.x, to.y, sim::ORIGIN_CHORD));
        }
        return c;
    };
    sim::Contour stock = stockOf(points);
    CViewMapping mapping = Unit();
    mapping.scale = 40.0;  // lines a pixel or more apart: most pieces give a line of their own
    const int views[] = {sim::VIEW_OUTLINE, sim::VIEW_HALF_SECTION};
    sim::CRenderCache told[std::size(views)], lent[std::size(views)];
    sim::RenderData lentLast[std::size(views)];
    uint64_t serial = 1;
    for (int round = 1; round <= 60; ++round) {
        // Near the free end and near the chuck by turns, each place moving on a little a round;
        // some rounds put in more points than they take out, others fewer.
        const int place = (round % 2 == 0 ? 100 : 1300) + round;
        const int gone = 1 + round % 3, added = 1 + (round * 5) % 4;
        std::vector<sim::Point2> next(points.begin(), points.begin() + place);
        const double z0 = points[static_cast<size_t>(place - 1)].x, z1 = points[static_cast<size_t>(place + gone)].x;
        for (int k = 1; k <= added; ++k)
            next.emplace_back(z0 + (z1 - z0) * k / (added + 1), wave(place + k, round));
        next.insert(next.end(), points.begin() + place + gone, points.end());
        const int n = stock.GetItemsInContainer();
        // The elements from the one ending at points[place - 1] to the one starting at
        // points[place + gone] are replaced.
        const sim::StockChange change{serial, serial + 1, place - 1, n - (place + gone)};
        ++serial;
        points = std::move(next);
        stock = stockOf(points);
        for (size_t v = 0; v < std::size(views); ++v) {
            const sim::RenderData whole = sim::BuildRenderData(stock, mapping, views[v], 0x808080);
            const sim::RenderData followed = told[v].Build(stock, mapping, views[v], 0x808080, change);
            ASSERT_TRUE(followed.lines == whole.lines && followed.runs == whole.runs)
                << "view " << views[v] << ", round " << round;
            lent[v].TakeBack(lentLast[v]);
            lentLast[v] = lent[v].Build(stock, mapping, views[v], 0x808080, change, true);
            ASSERT_TRUE(lentLast[v].lines == whole.lines && lentLast[v].runs == whole.runs)
                << "lent, view " << views[v] << ", round " << round;
        }
    }
    for (size_t v = 0; v < std::size(views); ++v)
        EXPECT_GE(told[v].Spliced(), 55u) << "view " << views[v];
}

// A cutter's edge cut anew every step over a shoulder of many small steps that the bar hides (the
// outline seen from outside shows the bar there): each frame reworks only the places about the
// edge's ends and where the edge shows, not the hidden steps, and gives the whole build's lines.
// Now and then the edge rises above the bar, where no piece taken out showed.
TEST(RenderCache, AnEdgeReplacedOverAHiddenShoulderReworksWhereItShows)
{
    constexpr int kSteps = 2000;
    auto stockOf = [](int round) {
        // Clockwise from the chuck: the bar's end face, the edge down to the tip, the shoulder of
        // small steps up to the bar, the bar back to the chuck's face, the axis.
        const double rise = round % 4 == 3 ? 40.0 : 18.0 + 1e-3 * round;
        std::vector<sim::Point2> p{{100, 0}, {100, 20}, {90, rise}, {80, 15}};
        for (int i = 1; i <= kSteps; ++i) {
            const double z = 80.0 + 5.0 * i / kSteps, x = 15.0 + 10.0 * i / kSteps;
            p.emplace_back(z - 2.5 / kSteps, x);
            p.emplace_back(z, x);
        }
        p.emplace_back(0, 25);
        p.emplace_back(0, 0);
        sim::Contour c;
        for (size_t i = 0; i < p.size(); ++i) {
            const sim::Point2& to = p[(i + 1) % p.size()];
            c.Add(E2(p[i].x, p[i].y, to.x, to.y));
        }
        return c;
    };
    const CViewMapping mapping = Unit();
    const int views[] = {sim::VIEW_OUTLINE, sim::VIEW_HALF_SECTION, 2};
    sim::CRenderCache told[std::size(views)];
    uint64_t serial = 1;
    for (size_t v = 0; v < std::size(views); ++v)
        told[v].Build(stockOf(0), mapping, views[v], 0x808080, {0, serial, 0, 0});
    for (int round = 1; round <= 24; ++round) {
        const sim::Contour stock = stockOf(round);
        // The end face's end and the edge changed; the rest is kept.
        const sim::StockChange change{serial, serial + 1, 1, stock.GetItemsInContainer() - 3};
        ++serial;
        for (size_t v = 0; v < std::size(views); ++v) {
            const sim::RenderData followed = told[v].Build(stock, mapping, views[v], 0x808080, change);
            const sim::RenderData whole = sim::BuildRenderData(stock, mapping, views[v], 0x808080);
            ASSERT_TRUE(followed.lines == whole.lines && followed.runs == whole.runs &&
                        followed.section == whole.section && followed.mirrored == whole.mirrored)
                << "view " << views[v] << ", round " << round;
            EXPECT_EQ(told[v].Updates(), static_cast<unsigned>(round)) << "view " << views[v];
            // The shoulder's steps give 2 x kSteps places under the edge's stretch; where the edge
            // shows above the bar (now or in the last round) its places there are worked out.
            if (round % 4 == 1 || round % 4 == 2) {
                EXPECT_LT(told[v].ReworkedPlaces(), 100u) << "view " << views[v] << ", round " << round;
            }
        }
    }
}

// Random changes to a stock whose pieces lie in layers: a bar over steps it hides, which hide
// others in turn, two blocks with no material between them, pieces on the axis. A change takes
// out and puts in a few elements anywhere (the first and last too, or all but one): steps at the
// levels already there (a piece put in exactly over the one shown, of another origin, ahead of it
// or behind it in the list), long pieces across many hidden steps or across the empty stretch
// between the blocks, above the bar or under it, and now and then the bar itself. Every view,
// the render data followed against that built from the whole stock; most changes rework only a
// small part of the envelope.
TEST(RenderCache, FollowsRandomChangesOverLayersOfHiddenPieces)
{
    std::mt19937 random(971);
    auto below = [&random](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };
    const double levels[] = {0.0, 10.0, 20.0, 30.0, 40.0};
    auto someZ = [&]() {
        return below(4) == 0 ? std::uniform_real_distribution<double>(-5, 105)(random) : 5.0 * below(21);
    };
    auto someX = [&]() {
        return below(5) == 0 ? std::uniform_real_distribution<double>(0, 45)(random) : levels[below(5)];
    };
    // Two blocks, [0, 40] and [60, 100], each a bar at X 30 over steps at X 10 and 20 under it.
    auto layered = []() {
        sim::Contour c;
        for (const double start : {0.0, 60.0}) {
            c.Add(E2(start, 0, start, 30));
            c.Add(E2(start, 30, start + 40, 30));
            c.Add(E2(start + 40, 30, start + 40, 20));
            for (double z = start + 40; z > start; z -= 5) {
                const double x = static_cast<int>(z / 5) % 2 ? 10.0 : 20.0;
                c.Add(E2(z, x, z - 5, x, static_cast<int>(z) % 3 == 0 ? sim::ORIGIN_CHORD : sim::ORIGIN_PLAIN));
            }
            c.Add(E2(start, 20, start + 40, 0));
        }
        return c;
    };
    const int views[] = {sim::VIEW_OUTLINE, sim::VIEW_HALF_SECTION, 2};
    sim::CRenderCache told[std::size(views)], untold[std::size(views)];
    sim::Contour stock = layered();
    uint64_t serial = 1;
    for (size_t v = 0; v < std::size(views); ++v) {
        told[v].Build(stock, Unit(), views[v], 0x808080, {0, serial, 0, 0});
        untold[v].Build(stock, Unit(), views[v], 0x808080);
    }
    int narrow = 0;
    for (int round = 0; round < 600; ++round) {
        const int n = stock.GetItemsInContainer();
        int from = below(n + 1), count = std::min(n - from, below(4));
        switch (below(8)) {
        case 0:
            from = 0;  // at the first element
            break;
        case 1:
            count = n - from;  // to the last
            break;
        default:
            break;
        }
        sim::Contour next;
        for (int i = 0; i < from; ++i)
            next.Add(stock[i]);
        sim::Point2 at(someZ(), someX());
        const int added = below(4);
        for (int k = 0; k < added; ++k) {
            E2 e(0, 0, 0, 0);
            switch (below(4)) {
            case 0: {
                // Exactly over a piece already there, of another origin.
                const E2& over = stock[below(n)];
                e = E2(over.start.x, over.start.y, over.end.x, over.end.y,
                       over.origin == sim::ORIGIN_PLAIN ? (below(2) ? sim::ORIGIN_CHORD : sim::ORIGIN_THREAD)
                                                        : sim::ORIGIN_PLAIN);
                e.move = below(3);
                break;
            }
            case 1: {
                // Long: across many steps, or the empty stretch between the blocks.
                const double z0 = 5.0 * below(8), z1 = 100.0 - 5.0 * below(8), x = someX();
                e = E2(z0, x, z1, below(2) ? x : someX());
                break;
            }
            default: {
                const sim::Point2 to(someZ(), someX());
                e = E2(at.x, at.y, to.x, to.y, below(5) == 0 ? sim::ORIGIN_THREAD : sim::ORIGIN_PLAIN);
                break;
            }
            }
            next.Add(e);
            at = e.end;
        }
        for (int i = from + count; i < n; ++i)
            next.Add(stock[i]);
        sim::StockChange change{serial, serial + 1, from, n - from - count};
        ++serial;
        if (next.GetItemsInContainer() < 2) {
            next = layered();
            change.head = change.tail = 0;
        }
        stock = next;
        for (size_t v = 0; v < std::size(views); ++v) {
            const sim::RenderData whole = sim::BuildRenderData(stock, Unit(), views[v], 0x808080);
            const unsigned updates = told[v].Updates();
            const sim::RenderData followed = told[v].Build(stock, Unit(), views[v], 0x808080, change);
            ASSERT_TRUE(followed.lines == whole.lines && followed.runs == whole.runs &&
                        followed.section == whole.section && followed.mirrored == whole.mirrored)
                << "told, view " << views[v] << ", round " << round;
            if (told[v].Updates() > updates && told[v].ReworkedPlaces() * 4 < static_cast<size_t>(n))
                ++narrow;
            const sim::RenderData kept = untold[v].Build(stock, Unit(), views[v], 0x808080);
            ASSERT_TRUE(kept.lines == whole.lines && kept.runs == whole.runs && kept.section == whole.section &&
                        kept.mirrored == whole.mirrored)
                << "view " << views[v] << ", round " << round;
        }
    }
    EXPECT_GT(narrow, 100) << "changes that rework under a quarter of the places";
    // A piece taken out that showed gets its stretches worked out, not the whole envelope rebuilt.
    for (size_t v = 0; v < std::size(views); ++v)
        EXPECT_GE(told[v].Updates(), 570u) << "view " << views[v];
}

// A gap filled up exactly and then moved on holds no element: the elements it passes over stay as
// they were, also those owning storage of their own (moved onto themselves, a string empties).
TEST(RenderGapVector, AFilledGapMovedOnLeavesTheElementsItPasses)
{
    std::vector<std::string> judge;
    for (int i = 0; i < 40; ++i)
        judge.push_back("element " + std::to_string(i) + std::string(32, '.'));
    sim::GapVector<std::string> gapped{std::vector<std::string>(judge)};
    // Changes by turns at two places near each other, each putting in one more than it takes out,
    // move one gap to and fro; its room runs out now and then, after one change or the other.
    for (int round = 0; round < 300; ++round) {
        const size_t far = 30 + size_t(round), near = 5;
        gapped.Replace(far, far, std::vector<std::string>{"put in " + std::to_string(round)});
        judge.insert(judge.begin() + static_cast<std::ptrdiff_t>(far), "put in " + std::to_string(round));
        gapped.Replace(near, near + 1, std::vector<std::string>{"a", "b"});
        judge.erase(judge.begin() + static_cast<std::ptrdiff_t>(near));
        judge.insert(judge.begin() + static_cast<std::ptrdiff_t>(near), {"a", "b"});
        ASSERT_TRUE(std::equal(judge.begin(), judge.end(), gapped.begin(), gapped.end())) << "round " << round;
    }
}
