// Material removal through the simulated lathe in fast mode: facing, turning, an arc, a thread and
// parting cut the stock as a closed form says, and the final contour matches its golden text.
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <fstream>
#include <numbers>
#include <sstream>

#include "panel/sim/material_removal.h"
#include "tests/sim/roughing_insert.h"
#include "tests/sim/sim_rig.h"

namespace {

using sim::E2;

// The golden text of a contour; ZELVO_UPDATE_GOLDEN=1 writes it anew from the actual one.
std::string Golden(const std::string& name, const std::string& actual)
{
    const std::string path = std::string(ZELVO_TEST_DATA_DIR) + "/sim/" + name;
    if (const char* update = std::getenv("ZELVO_UPDATE_GOLDEN"); update && *update == '1')
        std::ofstream(path) << actual;
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST_F(SimulatorTest, ScriptedTurningCutsTheStockAsTheClosedFormSays)
{
    ScriptedUser user({platform::answer::Yes});
    StartFast(50.0, 100.0);
    double area = 25.0 * 100.0;
    ASSERT_NEAR(Area(), area, 1e-9);

    // Facing 1 mm off the end.
    Line(0, 30, 99);
    Line(1, -1, 99, 100);
    Line(0, -1, 102);
    area -= 25.0;
    EXPECT_NEAR(Area(), area, 1e-6) << sim::StockText(s.stock);

    // Turning to radius 22 up to a shoulder at Z 55, then a fillet of radius 5 out of the shoulder.
    Line(0, 22, 102);
    Line(1, 22, 55, 100);
    area -= 3.0 * (99.0 - 55.0);
    EXPECT_NEAR(Area(), area, 1e-6) << sim::StockText(s.stock);
    Arc(2, 27, 50, 27, 55, 100);
    // The quarter disc of radius 5 below X 25: what the fillet removes from the shoulder.
    const double outside = std::sqrt(21.0) + 12.5 * std::asin(0.4);
    area -= 25.0 * std::numbers::pi / 4.0 - outside;
    EXPECT_NEAR(Area(), area, 0.02) << sim::StockText(s.stock);  // chords of the path stay inside the arc
    area = Area();
    Line(0, 30, 50);
    Line(0, 30, 101);

    // A thread of pitch 1.5 and depth 1 from the face to Z 57.5: 28 whole grooves of 2/3 and the
    // corner of one that starts past the face.
    SetThreadCutter();
    Line(0, 21, 101);
    CMD_PARAMS thread = MoveRecord(33, 21, 57.5, 1.5);
    s.ThreadMove(&thread);
    WaitIdle(s);
    area -= 28.0 * 2.0 / 3.0 + 1.0 / 48.0;
    EXPECT_NEAR(Area(), area, 1e-6) << sim::StockText(s.stock);
    Line(0, 30, 57.5);

    // Parting at Z 40 with a blade 3 wide: the user goes on with the piece cut off.
    SetPartingBlade();
    Line(0, 30, 40);
    Line(1, -1, 40, 50);
    ASSERT_EQ(user.Count(), 1u);
    EXPECT_EQ(user.captions[0], sim::kPartOffCaption);
    const double piece = area - 25.0 * 43.0;
    EXPECT_NEAR(Area(), piece, 1e-6) << sim::StockText(s.stock);
    double low = 1e9;
    for (const E2& e : s.stock)
        low = std::min({low, e.start.x, e.end.x});
    EXPECT_NEAR(low, 0.0, 1e-9);  // the piece starts at Z 0

    const std::string text = sim::StockText(s.stock);
    EXPECT_EQ(text, Golden("turning.golden", text));
    int error = 0;
    try {
        s.EndProgram();
    } catch (const xexec&) {
        error = 1;
    }
    EXPECT_EQ(error, 0);
}

// A bar of radius 10 and length 100 whose contour begins at its far end, as a piece parted off or
// a stock read from a file may: the clip keeps the far side of a cut as the stock.
sim::Contour BarFromTheFarEnd()
{
    sim::Contour c(4, 16);
    c.Add(E2(100, 0, 100, 10));
    c.Add(E2(100, 10, 0, 10));
    c.Add(E2(0, 10, 0, 0));
    c.Add(E2(0, 0, 100, 0));
    return c;
}

// A form tool with two teeth 1 wide, Z 0..1 and 10..11 from its point, joined 5 above the point,
// placed with its point at (z, x).
sim::Contour TwoTeeth(double z, double x)
{
    sim::Contour c(8, 8);
    for (const E2& e : {E2(0, 0, 1, 0), E2(1, 0, 1, 5), E2(1, 5, 10, 5), E2(10, 5, 10, 0), E2(10, 0, 11, 0),
                        E2(11, 0, 11, 8), E2(11, 8, 0, 8), E2(0, 8, 0, 0)})
        c.Add(e);
    sim::TranslateContour(c, z, x);
    return c;
}

// The closed loops the contour is made of, one after the other.
int Loops(const sim::Contour& c)
{
    int loops = 0;
    for (int i = 0, first = 0; i < c.GetItemsInContainer(); ++i) {
        if (c[i].end.Equals(c[first].start, sim::kElementTolerance)) {
            ++loops;
            first = i + 1;
        }
    }
    return loops;
}

// The two teeth cut through the bar in one step, each by a clip of its own: the first parts off
// the chuck side, the second the stretch between the teeth. One piece stays parted off, one loop:
// the first cut off, as both reach the axis. Through the whole clip and the indexed one alike.
TEST(SimMaterialRemoval, OneStepPartsOffOnePiece)
{
    for (const bool indexed : {false, true}) {
        SCOPED_TRACE(indexed ? "indexed" : "whole");
        sim::Contour stock = BarFromTheFarEnd(), cutter = TwoTeeth(40, 12), partedOff;
        sim::ContourIndex index;
        ASSERT_EQ(sim::SweepToolAlongLine(sim::LineStep(0, -13), cutter, stock, partedOff, sim::ORIGIN_PLAIN,
                                          indexed ? &index : nullptr),
                  sim::CUT_OK);
        EXPECT_EQ(Loops(partedOff), 1) << sim::StockText(partedOff);
        EXPECT_NEAR(sim::ContourArea(partedOff), 40.0 * 10.0, 1e-6) << sim::StockText(partedOff);
        EXPECT_EQ(Loops(stock), 1);
        EXPECT_NEAR(sim::ContourArea(stock), 49.0 * 10.0, 1e-6) << sim::StockText(stock);
    }
}

// Facing with a nose of radius 0.4 (the insert of the examples' roughing tool, a 62-degree tip)
// through the axis, in steps as a paced run makes them: the steps that bring the nose's lowest
// point onto the axis and across it cut material under the nose off the stock, edge by edge. That
// piece lies under the tool, which sweeps it away; nothing is parted off.
TEST(SimMaterialRemoval, NoseComingToRestOnTheAxisPartsNothingOff)
{
    for (const bool indexed : {false, true}) {
        SCOPED_TRACE(indexed ? "indexed" : "whole");
        sim::CTurnCalculator model;
        sim::ToolPath path;
        sim::CWorkpieceShapes shapes(model, path);
        simtest::DrawRoughingInsert(model.cutter);
        ASSERT_EQ(shapes.RoundToolNose(0.4), sim::Point2(-0.4, -0.4));
        // A bar of radius 10 faced to Z 79.5, as a new stock begins, at the chuck; the tool's point
        // above it at Z 79.
        sim::Contour stock(4, 16), partedOff;
        for (const E2& e : {E2(0, 10, 0, 0), E2(0, 0, 79.5, 0), E2(79.5, 0, 79.5, 10), E2(79.5, 10, 0, 10)})
            stock.Add(e);
        sim::TranslateContour(model.cutter, 79.0, 12.0);
        sim::ContourIndex index;
        double atX = 12.0;
        for (const double x : {0.3, 0.0, -0.5}) {
            ASSERT_EQ(sim::SweepToolAlongLine(sim::LineStep(0, x - atX), model.cutter, stock, partedOff,
                                              sim::ORIGIN_PLAIN, indexed ? &index : nullptr),
                      sim::CUT_OK) << "at X " << x << "\n" << sim::StockText(stock);
            EXPECT_TRUE(partedOff.IsEmpty()) << "at X " << x << "\n" << sim::StockText(partedOff);
            sim::TranslateContour(model.cutter, 0.0, x - atX);
            atX = x;
        }
        EXPECT_EQ(Loops(stock), 1) << sim::StockText(stock);
        EXPECT_NEAR(sim::ContourArea(stock), 79.0 * 10.0, 1e-6) << sim::StockText(stock);
    }
}

// Kept in the chuck after such a step, the stock is the one piece at the chuck.
TEST_F(SimulatorTest, PartOffInTwoPlacesLeavesTheChuckOnePiece)
{
    ScriptedUser user({platform::answer::No});
    StartFast(20.0, 100.0);
    {
        std::lock_guard model(s.modelMutex);
        s.ReplaceStock(BarFromTheFarEnd());
    }
    Line(0, 12, 40);
    {
        std::lock_guard model(s.modelMutex);
        s.cutter = TwoTeeth(40, 12);
        s.toolHolder.Flush(sim::Contour::FlushKeepBlock);
    }
    Line(1, -1, 40, 50);
    ASSERT_EQ(user.Count(), 1u);
    EXPECT_EQ(Loops(s.stock), 1) << sim::StockText(s.stock);
    EXPECT_NEAR(Area(), 40.0 * 10.0, 1e-6) << sim::StockText(s.stock);
}

}  // namespace
