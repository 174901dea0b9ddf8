// The ruler bars' arithmetic: divisions, ticks and labels for the zoom levels the simulator uses,
// origins from scrolling, the pointer mark, and the simulator's ruler origins.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "panel/sim/ruler_scale.h"

namespace {

using sim::RulerSettings;

RulerSettings Simulator(int zoom, int origin = 0)
{
    RulerSettings s;
    s.zoomLevel = zoom;
    s.scale = 100.0;
    s.scaleSet = true;
    s.divisor = 1000;
    s.labelFactor = 10.0;
    s.origin = origin;
    return s;
}

std::vector<std::string> Labels(const sim::RulerScale& scale)
{
    std::vector<std::string> out;
    for (const auto& d : scale.divisions)
        if (d.labelled)
            out.push_back(d.label);
    return out;
}

TEST(RulerScale, SimulatorZoomLevels)
{
    // 100 %: 10 pixel divisions, no ticks, a label every fifth division (50 pixels) worth 10 each.
    const sim::RulerScale at100 = sim::ComputeRulerScale(Simulator(100), 200);
    EXPECT_DOUBLE_EQ(at100.step, 10.0);
    EXPECT_TRUE(at100.ticks.empty());
    EXPECT_EQ(Labels(at100), (std::vector<std::string>{"0", "50", "100", "150", "200"}));
    EXPECT_DOUBLE_EQ(at100.divisions[5].position, 50.5);

    // 300 %: 30 pixels, a half tick between divisions, every division labelled.
    const sim::RulerScale at300 = sim::ComputeRulerScale(Simulator(300), 100);
    EXPECT_DOUBLE_EQ(at300.step, 30.0);
    EXPECT_EQ(Labels(at300), (std::vector<std::string>{"0", "10", "20", "30", "40", "50"}));
    ASSERT_FALSE(at300.ticks.empty());
    EXPECT_TRUE(at300.ticks[0].half);
    EXPECT_DOUBLE_EQ(at300.ticks[0].position, 15.5);

    // 1000 %: 100 pixels, nine minor ticks per division, the fifth long.
    const sim::RulerScale at1000 = sim::ComputeRulerScale(Simulator(1000), 100);
    ASSERT_GE(at1000.ticks.size(), 9u);
    for (int i = 0; i < 9; ++i) {
        EXPECT_DOUBLE_EQ(at1000.ticks[static_cast<size_t>(i)].position, 0.5 + (i + 1) * 10.0);
        EXPECT_EQ(at1000.ticks[static_cast<size_t>(i)].isLong, i == 4);
        EXPECT_FALSE(at1000.ticks[static_cast<size_t>(i)].half);
    }
}

TEST(RulerScale, LabelsWithoutFactor)
{
    RulerSettings s;  // divisor 100, scale not set (100 used), factor 1
    s.scale = 5.0;    // ignored until set
    s.origin = 1000;
    const sim::RulerScale wide = sim::ComputeRulerScale(s, 300);
    EXPECT_DOUBLE_EQ(wide.step, 100.0);
    EXPECT_EQ(Labels(wide), (std::vector<std::string>{"0", "1", "2", "3", "4"}));  // k mod 10 from k = 10

    s.divisor = 1000;  // 10 pixel steps: every fifth division, k mod 100
    s.origin = 1040;
    EXPECT_EQ(Labels(sim::ComputeRulerScale(s, 70)), (std::vector<std::string>{"5", "10"}));
}

TEST(RulerScale, DivisionsSitOnMultiplesOfTheStepForAnyOrigin)
{
    for (int origin : {0, 25, -25, 7, -1003, 12345}) {
        for (int zoom : {10, 100, 250, 300, 1000}) {
            const RulerSettings s = Simulator(zoom, origin);
            const sim::RulerScale scale = sim::ComputeRulerScale(s, 400);
            ASSERT_FALSE(scale.divisions.empty()) << origin << " " << zoom;
            for (const auto& d : scale.divisions) {
                EXPECT_NEAR(origin + d.position - 0.5, d.number * scale.step, 1e-6) << origin << " " << zoom;
                if (d.labelled) {
                    EXPECT_EQ(d.label, std::to_string(d.number * 10));
                }
            }
            EXPECT_LE(scale.divisions.front().position, 0.5);
            EXPECT_GE(scale.divisions.back().position + scale.step, 400.0);  // the whole bar is covered
        }
    }
}

TEST(RulerScale, NoStepLaysOutNothing)
{
    for (auto [zoom, divisor] : {std::pair{0, 1000}, {-100, 1000}, {100, 0}, {1, 1000000}}) {
        RulerSettings s = Simulator(zoom);
        s.divisor = divisor;
        const sim::RulerScale scale = sim::ComputeRulerScale(s, 400);
        EXPECT_TRUE(scale.divisions.empty()) << zoom << " " << divisor;
        EXPECT_TRUE(scale.ticks.empty());
    }
}

TEST(RulerScale, TickLines)
{
    const sim::RulerRect r{2, 2, 102, 16};  // 100 x 14
    const sim::TickLine longTick = sim::RulerTickLine(true, r, 10.5, true);
    EXPECT_TRUE(longTick.drawn);
    EXPECT_EQ(longTick.x0, 12);
    EXPECT_EQ(longTick.y0, 6);
    EXPECT_EQ(longTick.y1, 13);
    const sim::TickLine shortTick = sim::RulerTickLine(true, r, 10.5, false);
    EXPECT_EQ(shortTick.y0, 8);
    EXPECT_EQ(shortTick.y1, 11);
    EXPECT_FALSE(sim::RulerTickLine(true, r, -0.5, true).drawn);
    EXPECT_FALSE(sim::RulerTickLine(true, r, 100.5, true).drawn);  // beyond the right edge

    const sim::RulerRect v{2, 2, 16, 102};
    const sim::TickLine vertical = sim::RulerTickLine(false, v, 20.0, true);
    EXPECT_TRUE(vertical.drawn);
    EXPECT_EQ(vertical.y0, 22);
    EXPECT_EQ(vertical.y1, 22);
    EXPECT_EQ(vertical.x0, 6);
    EXPECT_EQ(vertical.x1, 13);
}

TEST(RulerScale, OriginFromScrolling)
{
    struct Case {
        int position, page, client, zoom, origin;
    } cases[] = {
        {0, 50, 500, 100, 0},      // position 0: origin 0 whatever the page
        {30, 0, 500, 100, 30},     // no page: the position unscaled
        {30, 500, 500, 100, 30},   // page = client
        {10, 100, 500, 100, 50},   // page a fifth of the client
        {100, 0, 500, 300, 99},    // kept to whole steps of the zoom level
        {-100, 0, 500, 300, -99},  // truncated toward zero
        {40, 0, 500, 0, 40},       // no zoom level: no division by it
    };
    for (const Case& c : cases)
        EXPECT_EQ(sim::ScrollRulerOrigin(c.position, c.page, c.client, c.zoom), c.origin)
            << c.position << " " << c.page << " " << c.zoom;
}

TEST(RulerScale, PointerMark)
{
    struct Case {
        int length, position, width;
        bool shown;
        int start, end;
    } cases[] = {
        {100, 0, 1, false, 0, 0},   // on the scale's first pixel: hidden
        {100, -5, 1, false, 0, 0},  // before the scale
        {100, 10, 1, true, 12, 13}, {100, 95, 1, true, 97, 98}, {100, 96, 1, false, 0, 0},  // at the far edge
        {100, 94, 5, true, 96, 98},                                                         // clipped to the far edge
    };
    for (const Case& c : cases) {
        const sim::MarkerSpan span = sim::RulerMarkerSpan(c.length, c.position, c.width);
        EXPECT_EQ(span.shown, c.shown) << c.position;
        if (c.shown) {
            EXPECT_EQ(span.start, c.start) << c.position;
            EXPECT_EQ(span.end, c.end) << c.position;
        }
    }
}

TEST(RulerScale, SimulatorOriginsPutZeroOnTheZeroPoint)
{
    sim::CViewMapping map;
    map.scale = 2.0;
    map.originColumn = 20;
    map.originRow = 100;
    sim::RulerOrigins o = sim::SimulatorRulerOrigins(map, 10.0, 5.0);
    EXPECT_EQ(o.horizontal, -40);
    EXPECT_EQ(o.vertical, -110);
    EXPECT_EQ(o.zoomLevel, 200);
    EXPECT_DOUBLE_EQ(o.verticalLabelFactor, 10.0);

    // The label "0" at the zero point's column, "50" fifty millimetres on.
    RulerSettings s = Simulator(o.zoomLevel, o.horizontal);
    const sim::RulerScale scale = sim::ComputeRulerScale(s, 400);
    int found = 0;
    for (const auto& d : scale.divisions) {
        if (d.label == "0") {
            EXPECT_EQ(static_cast<int>(std::floor(d.position)), map.ModelZToPixel(10.0));
            ++found;
        } else if (d.label == "50") {
            EXPECT_EQ(static_cast<int>(std::floor(d.position)), map.ModelZToPixel(60.0));
            ++found;
        }
    }
    EXPECT_EQ(found, 2);

    // Flipped X: positive X above the axis, so the vertical labels count up the screen.
    map.xFlip = true;
    o = sim::SimulatorRulerOrigins(map, 10.0, 5.0);
    EXPECT_EQ(o.vertical, -90);
    EXPECT_DOUBLE_EQ(o.verticalLabelFactor, -10.0);
}

TEST(RulerScale, SimulatorOriginsOfAZeroPointFarOffOrNotANumber)
{
    sim::CViewMapping map;
    map.scale = 1000.0;
    map.originColumn = 20;
    map.originRow = 100;
    constexpr double inf = std::numeric_limits<double>::infinity();
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        double zero;
        int sign;  // of the origin: the zero far right or below gives a negative one
    } cases[] = {{3e6, -1}, {-3e6, 1}, {1e300, -1}, {-1e300, 1}, {inf, -1}, {-inf, 1}};
    for (const auto& c : cases) {
        const sim::RulerOrigins o = sim::SimulatorRulerOrigins(map, c.zero, c.zero);
        for (const int origin : {o.horizontal, o.vertical}) {
            EXPECT_GT(origin * c.sign, 1'000'000) << c.zero;
            EXPECT_LT(origin * c.sign, std::numeric_limits<int>::max() / 2) << c.zero;
        }
        const sim::RulerScale scale = sim::ComputeRulerScale(Simulator(o.zoomLevel, o.horizontal), 400);
        EXPECT_FALSE(scale.divisions.empty()) << c.zero;
    }
    // No number is the zero point at the model's origin.
    const sim::RulerOrigins o = sim::SimulatorRulerOrigins(map, nan, nan);
    EXPECT_EQ(o.horizontal, -20);
    EXPECT_EQ(o.vertical, -100);
    // An absurd scale still gives a zoom level in range.
    map.scale = 1e12;
    EXPECT_GT(sim::SimulatorRulerOrigins(map, 1.0, 1.0).zoomLevel, 1'000'000);
}

}  // namespace
