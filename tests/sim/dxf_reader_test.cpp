// The DXF reader on drawings written at test time by an independent DXF library (ezdxf, through
// make_dxf.py): colours, arcs, polylines with bulges, the origin marker, own per-vertex records,
// numbers with exponents; then DXF workpieces and tool shapes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "panel/sim/dxf_reader.h"
#include "panel/sim/stock_report.h"
#include "panel/sim/workpiece.h"
#include "platform/prompt.h"
#include "tests/sim/prompt_recorder.h"

namespace {

using namespace sim;
namespace fs = std::filesystem;

// The drawings are made once per test program; the tests skip when no interpreter with ezdxf is there.
class DxfDrawings : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_dir = fs::temp_directory_path() / ("zelvo_sim_dxf_" + std::to_string(::getpid()));
        fs::create_directories(s_dir);
        for (const char* python : {"python3", "/usr/bin/python3"}) {
            const std::string command =
                std::string(python) + " '" + ZELVO_MAKE_DXF + "' '" + s_dir.string() + "' 2>/dev/null";
            const int status = std::system(command.c_str());
            if (status == 0) {
                s_ready = true;
                return;
            }
        }
    }
    static void TearDownTestSuite() { fs::remove_all(s_dir); }
    void SetUp() override
    {
        if (!s_ready)
            GTEST_SKIP() << "python3 with the ezdxf module is needed to write the test drawings "
                            "(scripts/deps.sh installs python3-ezdxf)";
    }
    static fs::path File(const char* name) { return s_dir / name; }

    static inline fs::path s_dir;
    static inline bool s_ready = false;
};

TEST_F(DxfDrawings, ColoursSplitLinesAndArcs)
{
    Contour first, second;
    DXF2Arr reader(File("colours.dxf"), &first, &second);
    ASSERT_EQ(reader.Load(), 1);
    ASSERT_EQ(first.GetItemsInContainer(), 2);   // the line of colour 7 and the arc of colour 0
    ASSERT_EQ(second.GetItemsInContainer(), 2);  // the line of colour 1 and the arc of colour 2
    EXPECT_EQ(first[0].kind, E2_LINE);
    EXPECT_EQ(first[0].end, Point2(10, 0));
    EXPECT_EQ(first[1].kind, E2_CCW);
    EXPECT_NEAR(first[1].start.x, 0, 1e-12);
    EXPECT_NEAR(first[1].start.y, 2, 1e-12);
    EXPECT_NEAR(first[1].end.x, -2, 1e-12);
    EXPECT_EQ(second[0].start, Point2(10, 0));
    EXPECT_EQ(second[1].Centre(), Point2(5, 5));
    EXPECT_EQ(second[1].Radius(), 5);
    EXPECT_NEAR(second[1].end.y, 10, 1e-12);

    Contour all;
    DXF2Arr single(File("colours.dxf"), &all, nullptr);
    ASSERT_EQ(single.Load(), 1);
    EXPECT_EQ(all.GetItemsInContainer(), 4);
}

TEST_F(DxfDrawings, PolylineBulgesBecomeArcs)
{
    Contour first, second;
    ASSERT_EQ(DXF2Arr(File("bulges.dxf"), &first, &second).Load(), 1);
    ASSERT_EQ(first.GetItemsInContainer(), 4);
    // (0,0) bulge 1 to (10,0), then a line to (10,5); nothing closes the polyline.
    EXPECT_EQ(first[0].kind, E2_CCW);
    EXPECT_EQ(first[0].Centre(), Point2(5, 0));
    EXPECT_EQ(first[0].Radius(), 5);
    EXPECT_EQ(first[1].kind, E2_LINE);
    EXPECT_EQ(first[1].end, Point2(10, 5));
    // Bulges of 0.5 and -0.5 from (0,0) to (10,0): radius 6.25, centres (5, +-3.75).
    EXPECT_EQ(first[2].kind, E2_CCW);
    EXPECT_NEAR(first[2].Radius(), 6.25, 1e-12);
    EXPECT_NEAR(first[2].data[0], 5, 1e-12);
    EXPECT_NEAR(first[2].data[1], 3.75, 1e-12);
    EXPECT_EQ(first[3].kind, E2_CW);
    EXPECT_NEAR(first[3].data[1], -3.75, 1e-12);
    EXPECT_EQ(second.GetItemsInContainer(), 0);
}

TEST_F(DxfDrawings, OriginMarkerShiftsEveryPoint)
{
    Contour first, second;
    DXF2Arr marked(File("origin.dxf"), &first, &second);
    ASSERT_EQ(marked.Load(), 1);
    EXPECT_EQ(marked.OriginX(), 100);
    EXPECT_EQ(marked.OriginY(), 20);
    ASSERT_EQ(first.GetItemsInContainer(), 1);
    EXPECT_EQ(first[0].start, Point2(10, 5));
    EXPECT_EQ(first[0].end, Point2(20, 10));

    ASSERT_EQ(DXF2Arr(File("no_origin.dxf"), &first, &second).Load(), 1);
    EXPECT_EQ(first[0].start, Point2(110, 25));
}

TEST_F(DxfDrawings, NumbersKeepTheirExponent)
{
    Contour first, second;
    ASSERT_EQ(DXF2Arr(File("exponent.dxf"), &first, &second).Load(), 1);
    EXPECT_EQ(first[0].end.x, 10);
}

TEST_F(DxfDrawings, OwnRecordsCarryToolMoveAndThreadPath)
{
    Contour first, second;
    DXF2Arr reader(File("thread.dxf"), &first, &second);
    ASSERT_EQ(reader.Load(), 1);
    EXPECT_TRUE(reader.HasOwnRecords());
    ASSERT_EQ(first.GetItemsInContainer(), 2);
    // The first element takes the second vertex's tool and move; its origin is the first vertex's
    // type, which counts as plain.
    EXPECT_EQ(first[0].tool, 3);
    EXPECT_EQ(first[0].move, 7);
    EXPECT_EQ(first[0].origin, 0);
    EXPECT_EQ(first[0].data[0], 0.0);
    // The second is a thread-profile line carrying the thread path of the third vertex's S record.
    EXPECT_EQ(first[1].origin, ORIGIN_THREAD);
    EXPECT_EQ(first[1].tool, 5);
    EXPECT_EQ(first[1].move, 9);
    EXPECT_EQ(first[1].data[0], 10.5);
    EXPECT_EQ(first[1].data[3], 40.0);
}

TEST_F(DxfDrawings, MissingEndMarkerIsReportedAndKeepsWhatWasRead)
{
    std::ifstream in(File("colours.dxf"));
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    text.resize(text.rfind("EOF"));
    PromptRecorder prompt(platform::answer::Ok);
    Contour first, second;
    DXF2Arr reader(text, "cut.dxf", &first, &second);
    EXPECT_EQ(reader.Load(), 0);
    ASSERT_EQ(prompt.texts.size(), 1u);
    EXPECT_EQ(prompt.texts[0], "Chyba při čtení DXF souboru.\ncut.dxf\n");
    EXPECT_EQ(first.GetItemsInContainer() + second.GetItemsInContainer(), 4);

    Contour a, b;
    EXPECT_EQ(LoadDxfContours(a, b, File("no_such.dxf"), 2.0), 0);
    EXPECT_EQ(prompt.texts.size(), 2u);
}

TEST(DxfValues, GroupCodesAndValuesAreReadWithoutRegardToLocale)
{
    EXPECT_EQ(DXF2Arr::ParseGroupCode("  10"), 10);
    EXPECT_EQ(DXF2Arr::ParseGroupCode("999"), 999);
    EXPECT_EQ(DXF2Arr::ParseGroupCode(""), -1);
    EXPECT_EQ(DXF2Arr::ParseGroupCode("12345678901234567890"), -1);
    EXPECT_EQ(DXF2Arr::ParseValue("1.0E+01"), 10);
    EXPECT_EQ(DXF2Arr::ParseValue("  -2.5e-1"), -0.25);
    EXPECT_EQ(DXF2Arr::ParseValue("+7"), 7);
    EXPECT_EQ(DXF2Arr::ParseValue("1,5"), 1);
    EXPECT_EQ(DXF2Arr::ParseValue("abc"), 0);
    EXPECT_EQ(DXF2Arr::ParseValue("3E"), 3);
}

TEST_F(DxfDrawings, ScaledContoursForRoundTools)
{
    Contour holder, cutter;
    ASSERT_EQ(LoadDxfContours(holder, cutter, File("ROUND.DXF"), 12), 1);
    ASSERT_EQ(cutter.GetItemsInContainer(), 1);
    EXPECT_DOUBLE_EQ(cutter[0].Radius(), 6.0);
    EXPECT_DOUBLE_EQ(cutter[0].data[1], 6.0);
    ASSERT_EQ(LoadDxfContours(holder, cutter, File("ROUND.DXF"), -1), 1);
    EXPECT_DOUBLE_EQ(cutter[0].Radius(), 0.5);
}

TEST_F(DxfDrawings, OwnWorkpieceIsClosedAndItsArcsBecomeChords)
{
    CTurnCalculator model;
    ToolPath path;
    path.Add(TURNMOVE());
    CWorkpieceShapes shapes(model, path);
    ASSERT_TRUE(shapes.LoadWorkpiece(File("stock_own.dxf")));
    // A closing line in front, three lines, the rounded corner in chords, one line.
    EXPECT_GT(model.stock.GetItemsInContainer(), 6);
    EXPECT_EQ(model.stock[0].start, Point2(0, 20));
    EXPECT_EQ(model.stock[0].end, Point2(0, 0));
    EXPECT_EQ(shapes.params.D, 40);
    EXPECT_EQ(shapes.params.L, 100);
    EXPECT_EQ(model.blank.GetItemsInContainer(), model.stock.GetItemsInContainer());
    EXPECT_EQ(path.GetItemsInContainer(), 0);
    EXPECT_EQ(shapes.arcCounter, 1);
}

TEST_F(DxfDrawings, ForeignWorkpieceIsRepairedOnlyWhenTheUserAgrees)
{
    CTurnCalculator model;
    ToolPath path;
    CWorkpieceShapes shapes(model, path);
    shapes.NewStock(50, 0, 100, 0);
    const Contour before(model.stock);
    {
        PromptRecorder no(platform::answer::No);
        EXPECT_FALSE(shapes.LoadWorkpiece(File("stock_foreign.dxf")));
        ASSERT_EQ(no.texts.size(), 1u);
        EXPECT_EQ(no.texts[0], "Soubor popisující obrobek neobsahuje správná data.\nPokusit se o opravu ?");
        EXPECT_EQ(model.stock.GetItemsInContainer(), before.GetItemsInContainer());
        EXPECT_EQ(model.stock[0].start, before[0].start);
    }
    PromptRecorder yes(platform::answer::Yes);
    ASSERT_TRUE(shapes.LoadWorkpiece(File("stock_foreign.dxf")));
    // A closed chain around the 80 x 10 rectangle, counter-clockwise.
    const int n = model.stock.GetItemsInContainer();
    ASSERT_GE(n, 4);
    double area = 0;
    for (int i = 0; i < n; ++i) {
        EXPECT_TRUE(model.stock[i].end.Equals(model.stock[(i + 1) % n].start, 1e-9)) << i;
        area += model.stock[i].start.x * model.stock[i].end.y - model.stock[i].end.x * model.stock[i].start.y;
    }
    EXPECT_NEAR(area / 2, 800, 1e-9);
    EXPECT_EQ(shapes.params.D, 20);
}

TEST_F(DxfDrawings, ToolShapesAreReadOnceAndFoundWhateverTheirCase)
{
    CTurnCalculator model;
    ToolPath path;
    CWorkpieceShapes shapes(model, path);
    shapes.toolsFolder = s_dir;
    const std::vector<ToolShapeRef> table = {{"TOOL1", 0, 0}, {"@AXIS", 0, 0}, {"missing", 0, 0}, {"round", 10, 8}};

    shapes.LoadToolShape(1, table);  // "Tool1.dxf" on disk
    ASSERT_EQ(model.toolHolder.GetItemsInContainer(), 2);
    ASSERT_EQ(model.cutter.GetItemsInContainer(), 2);
    EXPECT_FALSE(model.toolOnAxis);

    // The cache answers for the same name even when the drawing has gone.
    const fs::path moved = s_dir / "moved.dxf";
    fs::rename(File("Tool1.dxf"), moved);
    shapes.MoveToolContours(5, 5);
    shapes.LoadToolShape(1, table);
    EXPECT_EQ(model.cutter[0].start, Point2(0, 0));
    fs::rename(moved, File("Tool1.dxf"));

    shapes.LoadToolShape(2, table);  // "@axis.DXF": a tool on the axis
    EXPECT_TRUE(model.toolOnAxis);
    model.toolOnAxis = false;

    shapes.LoadToolShape(3, table);  // no drawing: the built-in tool
    EXPECT_EQ(model.cutter.GetItemsInContainer(), 4);
    shapes.LoadToolShape(9, table);  // beyond the table
    EXPECT_EQ(model.cutter.GetItemsInContainer(), 4);

    shapes.LoadToolShape(4, table);  // round tool: drawn for diameter 1, scaled to 8
    ASSERT_EQ(model.cutter.GetItemsInContainer(), 1);
    EXPECT_DOUBLE_EQ(model.cutter[0].Radius(), 4.0);
}

// Drawings no turned part or tool can have, written by hand (the reader needs no more than the
// entities section): refused with a message naming the file and the element, the model as it was.
class DxfFaults : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_dir = fs::temp_directory_path() / ("zelvo_sim_dxf_faults_" + std::to_string(::getpid()));
        fs::create_directories(m_dir);
        shapes.NewStock(50, 0, 100, 0);
    }
    void TearDown() override { fs::remove_all(m_dir); }
    // A drawing of the given entities ("LINE x1 y1 x2 y2 colour", "ARC cx cy r a1 a2"), with the
    // marker of the system's own drawings when own is set.
    fs::path Drawing(const char* name, const std::vector<std::string>& entities, bool own)
    {
        std::string text = own ? "999\nTOLVANEX10\n" : "";
        text += "0\nSECTION\n2\nENTITIES\n";
        for (const std::string& entity : entities) {
            std::istringstream in(entity);
            std::string kind;
            double v[5] = {};
            in >> kind >> v[0] >> v[1] >> v[2] >> v[3] >> v[4];
            const int codes[2][5] = {{10, 20, 11, 21, 62}, {10, 20, 40, 50, 51}};
            std::ostringstream values;
            values.precision(17);
            values << "0\n" << kind << "\n";
            for (int i = 0; i < 5; ++i)
                values << codes[kind == "ARC"][i] << "\n" << v[i] << "\n";
            text += values.str();
        }
        text += "0\nENDSEC\n0\nEOF\n";
        const fs::path file = m_dir / name;
        std::ofstream(file) << text;
        return file;
    }

    fs::path m_dir;
    CTurnCalculator model;
    ToolPath path;
    CWorkpieceShapes shapes{model, path};
};

TEST_F(DxfFaults, StockThatIsNoTurnedPartIsRefused)
{
    const Contour before(model.stock);
    struct Case {
        const char* name;
        std::vector<std::string> entities;
        std::string why;
    } cases[] = {
        // A bow tie: the closing line comes first, so the two diagonals are elements 2 and 4.
        {"bow_tie.dxf",
         {"LINE 0 0 100 20 7", "LINE 100 20 100 0 7", "LINE 100 0 0 20 7"},
         "obrys se sám kříží (prvky 2 a 4)"},
        {"negative_arc.dxf",
         {"LINE 0 0 100 0 7", "ARC 100 10 -10 270 90", "LINE 100 20 0 20 7"},
         "prvek 2: záporný nebo nulový poloměr"},
        // The closing line comes first: from (0, 15) down to (0, -10).
        {"below_axis.dxf",
         {"LINE 0 -10 100 -10 7", "LINE 100 -10 100 15 7", "LINE 100 15 0 15 7"},
         "prvek 1: prvek leží pod osou vřetena"},
        {"huge.dxf",
         {"LINE 0 0 1e300 0 7", "LINE 1e300 0 1e300 1e300 7", "LINE 1e300 1e300 0 1e300 7"},
         "prvek 1: rozměr přesahuje 100000 mm"},
        // Two parallel edges: the lines that bridge the gaps at their ends cross (the closing line
        // comes first, the bridge third).
        {"crossing_bridges.dxf", {"LINE 0 0 100 0 7", "LINE 0 20 100 20 7"}, "obrys se sám kříží (prvky 1 a 3)"},
    };
    for (const Case& c : cases) {
        PromptRecorder prompts(platform::answer::Yes);
        const fs::path file = Drawing(c.name, c.entities, true);
        EXPECT_FALSE(shapes.LoadWorkpiece(file)) << c.name;
        ASSERT_EQ(prompts.texts.size(), 1u) << c.name;
        EXPECT_EQ(prompts.texts[0], "Obrobek se nepodařilo zkonvertovat z formátu DXF.\n" + file.string() + ": " + c.why);
        ASSERT_EQ(model.stock.GetItemsInContainer(), before.GetItemsInContainer()) << c.name;
        EXPECT_EQ(model.stock[1].end, before[1].end) << c.name;
        EXPECT_EQ(shapes.params.D, 50) << c.name;
    }
}

// A drawing of the system's own takes a line into every gap of its outline, however the gap lies,
// as into the edge it leaves out; ends a micrometre apart or nearer are joined, with no line, in a
// foreign drawing repaired too.
TEST_F(DxfFaults, GapsInTheOutlineAreBridged)
{
    struct Case {
        const char* name;
        std::vector<std::string> entities;
        double area;
        int elements;
        bool own = true;
    } cases[] = {
        // The bar of 100 x 25 drawn in its four edges, the top one first.
        {"whole.dxf", {"LINE 100 25 0 25 7", "LINE 0 25 0 0 7", "LINE 0 0 100 0 7", "LINE 100 0 100 25 7"}, 2500, 4},
        // The top edge left out: the closing line is the edge.
        {"left_out.dxf", {"LINE 0 25 0 0 7", "LINE 0 0 100 0 7", "LINE 100 0 100 25 7"}, 2500, 4},
        {"stops_short.dxf", {"LINE 0 25 0 0 7", "LINE 0 0 100 0 7", "LINE 100 0 100 25 7", "LINE 100 25 0.5 25 7"},
         2500, 5},
        {"half_way.dxf", {"LINE 0 25 0 0 7", "LINE 0 0 100 0 7", "LINE 100 0 100 25 7", "LINE 100 25 50 25 7"},
         2500, 5},
        {"starts_late.dxf", {"LINE 0 24.5 0 0 7", "LINE 0 0 100 0 7", "LINE 100 0 100 25 7", "LINE 100 25 0 25 7"},
         2500, 5},
        // Gaps inside the outline: along the bottom edge, at a corner, and across the face.
        {"several.dxf",
         {"LINE 0 25 0 0 7", "LINE 0 0 40 0 7", "LINE 41 0 100 0 7", "LINE 100 1 100 20 7", "LINE 100 25 30 25 7"},
         2500, 9},
        // A third of a micrometre: joined.
        {"tiny.dxf", {"LINE 0 25 0 0 7", "LINE 0 0 50.0000003 0 7", "LINE 50 0 100 0 7", "LINE 100 0 100 25 7"},
         2500, 5},
        // The top edge ends a third of a micrometre from where the outline began: no line closes it.
        {"tiny_closing.dxf",
         {"LINE 0 25 0 0 7", "LINE 0 0 100 0 7", "LINE 100 0 100 25 7", "LINE 100 25 0.0000003 25 7"}, 2500, 4},
        // A step drawn 30 x 30 whose top edge stops short: 900 mm2, not the settings' bar.
        {"step.dxf", {"LINE 0 30 0 0 7", "LINE 0 0 30 0 7", "LINE 30 0 30 30 7", "LINE 30 30 0.5 30 7"}, 900, 5},
        // Lines in no particular direction whose ends miss by fractions of a micrometre.
        {"foreign_tiny.dxf",
         {"LINE 0 0 80.0000003 0 7", "LINE 80 10 80 0 7", "LINE 80 10 0 10.0000004 7", "LINE 0 10 0 0.0000002 7"},
         800, 4, false},
    };
    for (const Case& c : cases) {
        PromptRecorder prompts(platform::answer::Yes);
        const fs::path file = Drawing(c.name, c.entities, c.own);
        ASSERT_TRUE(shapes.LoadWorkpiece(file)) << c.name << testing::PrintToString(prompts.texts);
        // A foreign drawing is repaired only when the user agrees.
        EXPECT_EQ(prompts.texts.size(), c.own ? 0u : 1u) << c.name << testing::PrintToString(prompts.texts);
        EXPECT_NEAR(ContourArea(model.stock), c.area, 1e-5) << c.name;
        const int n = model.stock.GetItemsInContainer();
        EXPECT_EQ(n, c.elements) << c.name;
        for (int i = 0; i < n; ++i) {
            const E2& e = model.stock[i];
            EXPECT_TRUE(e.end.Equals(model.stock[(i + 1) % n].start, 0.0)) << c.name << " joint " << i;
            EXPECT_GT(std::hypot(e.end.x - e.start.x, e.end.y - e.start.y), 1e-3) << c.name << " element " << i;
        }
        EXPECT_EQ(model.blank.GetItemsInContainer(), n) << c.name;
    }
}

// A drawing of the system's own whose outline runs clockwise is taken turned round, and the user
// told which file it was.
TEST_F(DxfFaults, ClockwiseStockIsTurnedRoundAndTheFileNamed)
{
    PromptRecorder prompts;
    const fs::path file = Drawing("clockwise.dxf", {"LINE 0 0 0 20 7", "LINE 0 20 80 20 7", "LINE 80 20 80 0 7"}, true);
    ASSERT_TRUE(shapes.LoadWorkpiece(file));
    ASSERT_EQ(prompts.texts.size(), 1u);
    EXPECT_EQ(prompts.texts[0], "Obrys obrobku v souboru " + file.string() +
                                    " běží po směru hodinových ručiček, obrobek je načten s obráceným obrysem.");
    EXPECT_NEAR(ContourArea(model.stock), 1600, 1e-9);
    EXPECT_EQ(shapes.params.D, 40);
    EXPECT_EQ(shapes.params.L, 80);
}

// A drawing program writes a nearly straight edge as a polyline segment with a tiny bulge: here
// the bar's outer edge, an arc of a kilometre's radius 0.8 micrometres high over its 80 mm. The
// stock takes it as one chord, well within the machine, whose arc (far beyond it) sets no size;
// saved, the stock reads back.
TEST_F(DxfFaults, NearlyStraightArcOfAGreatRadiusIsTaken)
{
    const double bulge = std::tan(std::asin(40 / 1e6) / 2);  // tan of a quarter of the arc's angle
    std::ostringstream text;
    text.precision(17);
    text << "999\nTOLVANEX10\n0\nSECTION\n2\nENTITIES\n";
    for (const auto& [from, to] : {std::pair{Point2(0, 20), Point2(0, 0)}, {Point2(0, 0), Point2(80, 0)},
                                   {Point2(80, 0), Point2(80, 20)}})
        text << "0\nLINE\n10\n" << from.x << "\n20\n" << from.y << "\n11\n" << to.x << "\n21\n" << to.y << "\n";
    text << "0\nPOLYLINE\n66\n1\n0\nVERTEX\n10\n80\n20\n20\n42\n" << bulge
         << "\n0\nVERTEX\n10\n0\n20\n20\n0\nSEQEND\n0\nENDSEC\n0\nEOF\n";
    const fs::path file = m_dir / "flat_arc.dxf";
    std::ofstream(file) << text.str();

    PromptRecorder prompts;
    ASSERT_TRUE(shapes.LoadWorkpiece(file)) << testing::PrintToString(prompts.texts);
    EXPECT_TRUE(prompts.texts.empty()) << testing::PrintToString(prompts.texts);
    EXPECT_NEAR(ContourArea(model.stock), 1600, 1e-9);
    EXPECT_EQ(shapes.params.D, 40);
    EXPECT_EQ(shapes.params.L, 80);

    Contour read;
    std::string fault;
    EXPECT_EQ(ReadWorkpieceBytes(WorkpieceBytes(model.stock), read, &fault), WORKPIECE_OK) << fault;
    EXPECT_NEAR(ContourArea(read), 1600, 1e-9);
}

TEST_F(DxfFaults, ToolDrawingWithoutCuttingEdgeIsAnErrorAndTheBuiltInToolCuts)
{
    shapes.toolsFolder = m_dir;
    Drawing("EMPTY.DXF", {}, false);
    Drawing("HOLDER.DXF", {"LINE 2 2 2 20 7"}, false);
    const std::vector<ToolShapeRef> table = {{"EMPTY", 0, 0}, {"HOLDER", 0, 0}};
    for (int tool : {1, 2}) {
        PromptRecorder prompts;
        shapes.LoadToolShape(tool, table);
        ASSERT_EQ(prompts.texts.size(), 1u) << tool;
        EXPECT_EQ(prompts.texts[0], "Chyba při čtení DXF souboru.\n" + (m_dir / table[size_t(tool - 1)].name).string() +
                                        ".DXF\nVýkres nástroje neobsahuje břit.");
        EXPECT_EQ(model.cutter.GetItemsInContainer(), 4) << "the built-in tool";
    }
}

}  // namespace
