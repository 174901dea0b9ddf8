// The collision check of the tool holder decides by the stretch of the stock the swept tools reach,
// and gives the verdict of the check that sweeps them through a copy of the whole stock: a rapid
// into the stock, a holder grazing a face just cut, a piece parted off, arc steps, and random steps.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

#include "panel/sim/material_removal.h"
#include "panel/sim/stock_report.h"

namespace {

using sim::Contour;
using sim::E2;
using sim::Point2;

// A bar of radius 25 from Z 0 to 100, finished in a zig-zag of tiny moves (the tool's X going up
// and down by 0.02 every 0.05 of Z), so that its outline has a few thousand elements and a tool
// reaches a small stretch of them. Then three passes at X 21, 17 and 13 from the bar's end to Z 60
// leave a shoulder there: a face from X 13 to the finished surface, the groove beyond it clear
// down to X 13. The built-in tool: its holder runs from 5 above the cutter's tip to 40 above it,
// its left edge in line with the cutter's left edge at the tip's Z.
class CollisionCheck : public ::testing::Test {
protected:
    void SetUp() override
    {
        model.fastMode = true;
        model.collisionCheck = false;
        Contour bar(4, 16);
        for (const E2& e : {E2(0, 0, 100, 0), E2(100, 0, 100, 25), E2(100, 25, 0, 25), E2(0, 25, 0, 0)})
            bar.Add(e);
        model.ReplaceStock(bar);
        MoveTo({101, 24.9});
        for (int k = 1; 101 - 0.05 * k > 1; ++k)
            CutTo({101 - 0.05 * k, 24.9 + (k % 2) * 0.02});
        for (const double x : {21.0, 17.0, 13.0}) {
            MoveTo({101, x});
            CutTo({60, x});
        }
        ASSERT_GT(model.stock.GetItemsInContainer(), 1000) << "the stock's outline to test on";
    }

    void CutTo(const Point2& to)
    {
        Contour scratch;
        ASSERT_EQ(sim::StepCut(model, to.y - tip.y, to.x - tip.x, scratch), sim::CUT_OK);
        tip = to;
    }
    // Puts the tool's tip at `to` without cutting.
    void MoveTo(const Point2& to)
    {
        sim::TranslateContour(model.cutter, to.x - tip.x, to.y - tip.y);
        sim::TranslateContour(model.toolHolder, to.x - tip.x, to.y - tip.y);
        tip = to;
    }

    sim::CTurnCalculator model;
    Point2 tip{sim::CTurnCalculator::kDefaultToolZ, sim::CTurnCalculator::kDefaultToolX};
};

// A step of the tool's tip from `from`: a line by (dz, dx), or an arc to `to` around `centre`.
struct Step {
    Point2 from;
    E2 path;
};

Step Line(const Point2& from, double dz, double dx)
{
    return {from, sim::LineStep(dz, dx)};
}

Step Arc(int kind, const Point2& from, const Point2& to, const Point2& centre)
{
    return {from, E2::Arc(kind, from, to, centre, std::hypot(from.x - centre.x, from.y - centre.y))};
}

TEST_F(CollisionCheck, TheStretchTheToolsReachGivesTheWholeStocksVerdict)
{
    const struct {
        const char* what;
        Step step;
        bool withCutter;  // a rapid checks the cutter too, a cutting step the holder alone
        int verdict;
    } cases[] = {
        {"a rapid down into the stock", Line({50, 30}, 0, -8), true, sim::CUT_HOLDER_HITS},
        {"a rapid down to just above the surface", Line({50, 30}, 0, -5), true, sim::CUT_OK},
        {"a rapid along Z with the holder in the finished surface", Line({70, 19}, -20, 0), false,
         sim::CUT_HOLDER_HITS},
        {"the holder retracted along the face its tool has just cut", Line({60, 13}, 0, 17), false, sim::CUT_OK},
        {"the holder and cutter plunged along that face", Line({60, 30}, 0, -17), true, sim::CUT_OK},
        {"the holder moved into the face while it retracts", Line({60, 14}, -0.5, 3), false, sim::CUT_HOLDER_HITS},
        {"the holder a micrometre into the face while it retracts (about 1e-4 mm2 removed)",
         Line({60, 14}, -0.001, 3), false, sim::CUT_HOLDER_HITS},
        {"the holder ten nanometres into the face while it retracts (below 1e-6 mm2, the clip's rounding)",
         Line({60, 14}, -1e-8, 3), false, sim::CUT_OK},
        {"the holder run through the groove's bar down across the axis", Line({75, 9}, 0, -20), false,
         sim::CUT_HOLDER_HITS},
        {"an arc step into the shoulder", Arc(sim::E2_CCW, {65, 13}, {55, 3}, {65, 3}), false, sim::CUT_HOLDER_HITS},
        {"an arc step away from the face and back onto it", Arc(sim::E2_CW, {60, 30}, {60, 14}, {60, 22}), false,
         sim::CUT_OK},
        {"an arc step of the holder and cutter down the groove", Arc(sim::E2_CW, {95, 30}, {80, 15}, {80, 30}), true,
         sim::CUT_OK},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MoveTo(c.step.from);
        const Contour* first = c.withCutter ? &model.cutter : nullptr;
        const int whole = sim::CheckCollisionWhole(model, c.step.path, first, &model.toolHolder);
        EXPECT_EQ(whole, c.verdict);
        EXPECT_EQ(sim::CheckCollisionLocal(model, c.step.path, first, &model.toolHolder), whole);
        EXPECT_EQ(sim::CheckCollision(model, c.step.path, first, &model.toolHolder), whole);
    }
}

// The check works on copies: the stock, its index and the parted-off contour stay as they were.
TEST_F(CollisionCheck, TheLocalCheckLeavesTheModelAsItWas)
{
    const Contour stock = model.stock;
    const unsigned changes = model.stockIndex.Changes();
    MoveTo({75, 9});
    ASSERT_EQ(sim::CheckCollisionLocal(model, sim::LineStep(0, -20), nullptr, &model.toolHolder),
              sim::CUT_HOLDER_HITS);
    EXPECT_FALSE(sim::ContoursDiffer(model.stock, stock));
    EXPECT_EQ(model.stockIndex.Changes(), changes);
    EXPECT_TRUE(model.stockIndex.Describes(model.stock));
    EXPECT_TRUE(model.partedOff.IsEmpty());
}

// Where the stretch cannot stand for the stock, the local check leaves the verdict to the whole
// stock's: a holder that reaches all round a bare bar, and a stock changed behind its index's back.
TEST(CollisionCheckFallback, TheWholeStockDecidesWhereTheStretchCannot)
{
    const struct {
        const char* what;
        bool movedBehindTheIndex;
        Point2 from;
        E2 step;
        int verdict;
    } cases[] = {
        {"the holder down through the bar across the axis", false, {50, 30}, sim::LineStep(0, -40),
         sim::CUT_HOLDER_HITS},
        {"the holder down into a bar moved behind its index", true, {50, 30}, sim::LineStep(0, -12),
         sim::CUT_HOLDER_HITS},
        {"the holder clear of a bar moved behind its index", true, {50, 30}, sim::LineStep(0, -4), sim::CUT_OK},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        sim::CTurnCalculator model;
        Contour bar(4, 16);
        for (const E2& e : {E2(0, 0, 100, 0), E2(100, 0, 100, 25), E2(100, 25, 0, 25), E2(0, 25, 0, 0)})
            bar.Add(e);
        model.ReplaceStock(bar);
        if (c.movedBehindTheIndex)
            sim::TranslateContour(model.stock, -0.5, 0.0);
        const Point2 tip(sim::CTurnCalculator::kDefaultToolZ, sim::CTurnCalculator::kDefaultToolX);
        sim::TranslateContour(model.toolHolder, c.from.x - tip.x, c.from.y - tip.y);
        EXPECT_EQ(sim::CheckCollisionLocal(model, c.step, nullptr, &model.toolHolder), sim::kUndecided);
        EXPECT_EQ(sim::CheckCollisionWhole(model, c.step, nullptr, &model.toolHolder), c.verdict);
        EXPECT_EQ(sim::CheckCollision(model, c.step, nullptr, &model.toolHolder), c.verdict);
    }
}

// Random straight and circular steps of the holder (with the cutter, as a rapid is checked, every
// other one) about the shoulder and the finished surface.
TEST_F(CollisionCheck, RandomStepsGetTheWholeStocksVerdict)
{
    std::mt19937 random(80);
    std::uniform_real_distribution<double> z(40, 100), x(8, 32), move(-6, 6), turn(0.2, 1.5);
    int decided = 0, hits = 0, clear = 0;
    constexpr int kSteps = 160;
    for (int i = 0; i < kSteps; ++i) {
        const Point2 from(z(random), x(random));
        Step step;
        if (i % 4 == 3) {
            // An arc around a centre beside the start, through an angle of `turn`.
            const Point2 centre(from.x + move(random), from.y + move(random));
            const double r = std::hypot(from.x - centre.x, from.y - centre.y), a0 = std::atan2(from.y - centre.y, from.x - centre.x);
            const int kind = i % 8 == 3 ? sim::E2_CCW : sim::E2_CW;
            const double a1 = a0 + (kind == sim::E2_CCW ? 1 : -1) * turn(random);
            const Point2 to(centre.x + r * std::cos(a1), centre.y + r * std::sin(a1));
            step = Arc(kind, from, to, centre);
        } else {
            step = Line(from, move(random), move(random));
        }
        SCOPED_TRACE(testing::Message() << "step " << i << " from " << from.x << ", " << from.y << " to "
                                        << step.path.end.x << ", " << step.path.end.y);
        MoveTo(from);
        const Contour* first = i % 2 ? &model.cutter : nullptr;
        const int whole = sim::CheckCollisionWhole(model, step.path, first, &model.toolHolder);
        const int local = sim::CheckCollisionLocal(model, step.path, first, &model.toolHolder);
        if (local == sim::kUndecided)
            continue;
        ++decided;
        (whole == sim::CUT_HOLDER_HITS ? hits : clear) += 1;
        EXPECT_EQ(local, whole);
    }
    // The stretches stand for the stock nearly always, and both verdicts occur.
    EXPECT_GE(decided, kSteps * 9 / 10);
    EXPECT_GT(hits, kSteps / 10);
    EXPECT_GT(clear, kSteps / 10);
}

}  // namespace
