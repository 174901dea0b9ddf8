// The simulator window's arithmetic and render data, without a screen: mapping, zoom snapping,
// zoom to fit and keeping a point in sight as tables, the silhouettes, and the drawing list and
// section polygons of the three view types.
#include <gtest/gtest.h>

#include <cmath>

#include "panel/sim/render_data.h"
#include "panel/sim/workpiece.h"

namespace {

using sim::CViewMapping;
using sim::E2;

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
    CViewMapping m;
    m.scale = 1.0;
    m.originColumn = 10;
    m.originRow = 100;
    m.clientWidth = 400;
    m.clientHeight = 200;
    EXPECT_FALSE(m.EnsureVisible(0.0, -13.0));  // 3 pixels left of the window
    EXPECT_TRUE(m.EnsureVisible(0.0, -15.0));   // 5 pixels left: lands at column 40
    EXPECT_EQ(m.ModelZToPixel(-15.0), 40);
    EXPECT_TRUE(m.EnsureVisible(0.0, 500.0));
    EXPECT_EQ(m.ModelZToPixel(500.0), 360);
    EXPECT_TRUE(m.EnsureVisible(150.0, 0.0));
    EXPECT_EQ(m.ModelXToPixel(150.0), 160);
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

TEST(RenderData, SilhouettesSeeTheBoreAndTheShoulders)
{
    // A shaft with a shoulder: radius 25 up to Z 55, 22 beyond, and a bore of radius 10.
    sim::Contour c;
    c.Add(E2(0, 25, 0, 10));
    c.Add(E2(0, 10, 100, 10));
    c.Add(E2(100, 10, 100, 22));
    c.Add(E2(100, 22, 55, 22));
    c.Add(E2(55, 22, 55, 25));
    c.Add(E2(55, 25, 0, 25));
    const std::vector<sim::Point2> outer = sim::OuterSilhouette(c);
    ASSERT_GE(outer.size(), 2u);
    for (size_t i = 1; i < outer.size(); ++i)
        EXPECT_LE(outer[i].y, outer[i - 1].y + 1e-9);  // falls seen from outside
    const std::vector<sim::Point2> bore = sim::BoreSilhouette(c);
    ASSERT_FALSE(bore.empty());
    EXPECT_DOUBLE_EQ(bore.front().y, 10.0);
}

}  // namespace
