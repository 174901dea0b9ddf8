// The simulator's workpiece commands and its part-off: reading and saving a workpiece through the
// view's file dialog, and the tool position and turn-over the part-off question hands back.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <span>
#include <thread>
#include <unistd.h>
#include <vector>

#include "panel/sim/sim_config.h"
#include "panel/sim/workpiece.h"
#include "tests/sim/sim_rig.h"

namespace {

using sim::E2;
namespace fs = std::filesystem;

// A view without a window: its file dialog answers the scripted paths and records what it was offered.
class DialogView : public sim::ISimView {
public:
    void BlitBackBuffer() override {}
    void DrawTools() override {}
    void EraseTools() override {}
    void RedrawScene() override {}
    void Refresh() override { ++refreshes; }
    void SetZeroCross(double, double, bool) override {}
    bool EnsureVisible(double, double) override { return false; }
    bool FitFlag() const override { return false; }
    bool ShowPath() const override { return false; }
    void SetOverlayContour(const sim::Contour*) override {}
    void Notify(sim::SimNotice) override {}
    void StoreViewSettings(CSimConfig&) override {}
    void LoadViewSettings(const CSimConfig&) override {}
    fs::path AskWorkpieceFile(bool save, const fs::path& initial) override
    {
        asked.push_back({save, initial});
        return answer;
    }

    struct Asked {
        bool save;
        fs::path initial;
    };
    std::vector<Asked> asked;
    fs::path answer;
    int refreshes = 0;
};

class WorkpieceCommands : public SimulatorTest {
protected:
    void SetUp() override
    {
        m_dir = fs::temp_directory_path() / ("zelvo_sim_commands_" + std::to_string(::getpid()));
        fs::create_directories(m_dir);
        StartFast();
        s.AttachView(&view);
    }
    void TearDown() override
    {
        s.AttachView(nullptr);
        s.StopThread();
        fs::remove_all(m_dir);
    }
    static double MaxX(const sim::Contour& c)
    {
        double x = 0;
        for (const E2& e : c)
            x = std::max({x, e.start.y, e.end.y});
        return x;
    }

    fs::path m_dir;
    DialogView view;
};

TEST_F(WorkpieceCommands, SavedWorkpieceReadsBackThroughTheDialogs)
{
    ScriptedUser user({platform::answer::Ok});
    s.NewStock(40, 0, 80, 0);
    const sim::Contour saved(s.stock);
    view.answer = m_dir / "bar.OBR";
    s.SaveSolid();
    ASSERT_EQ(view.asked.size(), 1u);
    EXPECT_TRUE(view.asked[0].save);
    sim::Contour read;
    ASSERT_EQ(sim::ReadWorkpieceFile(view.answer, read), sim::WORKPIECE_OK);
    ASSERT_EQ(read.GetItemsInContainer(), saved.GetItemsInContainer());

    s.NewStock(50, 0, 100, 0);
    s.chuck.Type = 1;
    s.LoadSolid();
    ASSERT_EQ(view.asked.size(), 2u);
    EXPECT_FALSE(view.asked[1].save);
    EXPECT_EQ(view.asked[1].initial, m_dir / "bar.OBR");  // the last workpiece file is offered
    ASSERT_EQ(s.stock.GetItemsInContainer(), saved.GetItemsInContainer());
    for (int i = 0; i < saved.GetItemsInContainer(); ++i)
        EXPECT_EQ(sim::ElementsDiffer(s.stock[i], saved[i]), 0) << i;
    EXPECT_FALSE(s.chuck.outline.IsEmpty());  // fitted onto the new stock
    EXPECT_NEAR(s.chuck.outline[0].start.y, 20.0, 1e-9);
    EXPECT_GE(view.refreshes, 1);
    EXPECT_EQ(user.Count(), 0u);
}

// The fast mode draws nothing a move; a programmed stop shows the part and the tool as they stand,
// a spindle call does not draw.
TEST_F(WorkpieceCommands, AProgrammedStopInTheFastModeShowsThePart)
{
    const struct {
        int function;
        int draws;
    } calls[] = {{0, 1}, {1, 1}, {10000, 1}, {10001, 1}, {3, 0}, {10005, 0}};
    for (const auto& call : calls) {
        const int before = view.refreshes;
        CMD_PARAMS c = MoveRecord(call.function, INVALID_VALUE, INVALID_VALUE);
        s.MFunction(&c, 0);
        EXPECT_EQ(view.refreshes - before, call.draws) << "M function " << call.function;
    }
}

TEST_F(WorkpieceCommands, CancelledOrFailedCommandsLeaveTheStock)
{
    ScriptedUser user({platform::answer::Ok});
    s.NewStock(50, 0, 100, 0);
    const double before = Area();

    view.answer.clear();  // the user cancels
    s.LoadSolid();
    s.SaveSolid();
    EXPECT_EQ(user.Count(), 0u);
    EXPECT_DOUBLE_EQ(Area(), before);

    view.answer = m_dir;  // a folder is no workpiece file
    s.LoadSolid();
    ASSERT_EQ(user.Count(), 1u);
    EXPECT_EQ(user.texts[0], "Chyba při čtení obrobku " + m_dir.string() + " (2).");
    EXPECT_DOUBLE_EQ(Area(), before);

    view.answer = m_dir / "no_folder" / "bar.OBR";
    s.SaveSolid();
    ASSERT_EQ(user.Count(), 2u);
    EXPECT_EQ(user.texts[1].rfind("Chyba při ukládání obrobku " + view.answer.string(), 0), 0u);

    s.AttachView(nullptr);  // nobody to ask: nothing happens
    s.LoadSolid();
    EXPECT_EQ(view.asked.size(), 4u);
}

TEST_F(WorkpieceCommands, BadWorkpieceFilesAreToldWhileTheModelIsFreeToPaint)
{
    // The user is told on the GUI thread, which paints from the model meanwhile: the question
    // must not come while the asking thread holds the model.
    std::vector<std::string> texts;
    std::vector<bool> modelFree;
    const platform::PromptHandler previous =
        platform::SetPromptHandler([&](const platform::PromptRequest& r) {
            texts.push_back(r.text);
            bool free = false;
            std::thread painter([&] {
                std::unique_lock lock(s.modelMutex, std::try_to_lock);
                free = lock.owns_lock();
            });
            painter.join();
            modelFree.push_back(free);
            return r.defaultAnswer;
        });
    const fs::path bad = m_dir / "bad.OBR";
    std::ofstream(bad) << "no workpiece";
    s.solidFile = bad.string();
    s.Init(nullptr, 0, sim::CLatheSimulator::kInitFastMode, nullptr);  // the stock is built anew
    view.answer = bad;
    s.LoadSolid();
    platform::SetPromptHandler(previous);
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0], "Chyba při čtení obrobku " + bad.string() + " (5).");
    EXPECT_EQ(modelFree, (std::vector<bool>{true, true}));
    EXPECT_DOUBLE_EQ(Area(), 50.0 / 2 * 100.0);
}

// The part-off question as the dialog answers it: the clamp choice, the tool position it was
// offered or the user changed, and the turn-over.
class PartOffUser {
public:
    PartOffUser(int answer, double toolX, double toolZ, bool turn)
    {
        m_previous = platform::SetPromptHandler([=, this](const platform::PromptRequest& r) {
            if (r.caption != sim::kPartOffCaption)
                return r.defaultAnswer;
            offered.assign(r.numbers.begin(), r.numbers.end());
            offeredTurn = r.checkState && *r.checkState;
            if (r.numbers.size() == 2) {
                r.numbers[0] = toolX;
                r.numbers[1] = toolZ;
            }
            if (r.checkState)
                *r.checkState = turn;
            return answer;
        });
    }
    ~PartOffUser() { platform::SetPromptHandler(m_previous); }

    std::vector<double> offered;
    bool offeredTurn = true;

private:
    platform::PromptHandler m_previous;
};

TEST_F(WorkpieceCommands, PartOffTakesTheToolPositionAndTurnOverTheDialogReturns)
{
    struct Case {
        const char* name;
        int answer;
        bool turn;
        double lowZ, highZ;  // the stock's extent afterwards
        double bigEndZ;      // where its 25 mm radius now lies
    } cases[] = {
        // The piece cut off (Z 43..100 of the bar, turned down to 15 from Z 70 on) goes on,
        // starting at Z 0; turned over, its thin end comes to the chuck.
        {"parted_off", platform::answer::Yes, false, 0.0, 57.0, 13.5},
        {"parted_off_turned", platform::answer::Yes, true, 0.0, 57.0, 43.5},
        // The part in the chuck stays; turned over, it is mirrored within its own length.
        {"original_turned", platform::answer::No, true, 0.0, 40.0, 20.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        s.Init(nullptr, 0, sim::CLatheSimulator::kInitFastMode, nullptr);
        s.SetSpindleSpeed(1000.0);
        SetPartingBlade();
        Line(0, 30, 101);
        Line(1, 15, 101, 100);  // turned down to radius 15 from Z 70 to the end
        Line(1, 15, 70, 100);
        Line(0, 30, 70);
        Line(0, 30, 40);
        PartOffUser user(c.answer, 120.0, 35.0, c.turn);
        Line(1, -1, 40, 50);
        EXPECT_EQ(user.offered, (std::vector<double>{2 * (50.0 + 10.0), 40.0}));
        EXPECT_FALSE(user.offeredTurn);
        double p[4];
        s.GetToolPosition(p);
        EXPECT_DOUBLE_EQ(p[CMD_PARAMS::X], 60.0);  // the diameter given, as a radius
        EXPECT_DOUBLE_EQ(p[CMD_PARAMS::Z], 35.0);

        double low = 1e9, high = -1e9, bigEnd = 0, bigEndLength = 0;
        for (const E2& e : s.stock) {
            low = std::min({low, e.start.x, e.end.x});
            high = std::max({high, e.start.x, e.end.x});
            if (std::fabs(e.start.y - 25.0) < 1e-9 && std::fabs(e.end.y - 25.0) < 1e-9) {
                bigEnd += (e.start.x + e.end.x) / 2 * std::fabs(e.end.x - e.start.x);
                bigEndLength += std::fabs(e.end.x - e.start.x);
            }
        }
        EXPECT_NEAR(low, c.lowZ, 1e-6);
        EXPECT_NEAR(high, c.highZ, 1e-6);
        ASSERT_GT(bigEndLength, 0.0) << sim::StockText(s.stock);
        EXPECT_NEAR(bigEnd / bigEndLength, c.bigEndZ, 1e-6) << sim::StockText(s.stock);
        EXPECT_GT(Area(), 0.0) << "still running counter-clockwise";
        s.NewStock(50, 0, 100, 0);
    }
}

// The chuck closes on the piece that goes on after a part-off, turned over or not: its outline
// is where fitting it to the new stock puts it. The bar is turned down from 25 to 23 where it
// is parted, so the piece is thinner at the end the chuck takes than the bar was.
TEST_F(WorkpieceCommands, ChuckClosesOnThePieceThatGoesOn)
{
    for (const bool turn : {false, true}) {
        SCOPED_TRACE(turn ? "turned over" : "as it was cut");
        s.Init(nullptr, 0, sim::CLatheSimulator::kInitFastMode, nullptr);
        s.SetSpindleSpeed(1000.0);
        SetPartingBlade();
        Line(0, 30, 101);
        Line(1, 23, 101, 100);
        Line(1, 23, 40, 100);
        Line(0, 30, 40);
        PartOffUser user(platform::answer::Yes, 120.0, 35.0, turn);
        Line(1, -1, 40, 50);
        ASSERT_NEAR(MaxX(s.stock), 23.0, 1e-9) << sim::StockText(s.stock);

        sim::ChuckShape fitted;
        fitted.Type = s.chuck.Type;
        fitted.L1 = s.chuck.L1;
        fitted.L2 = s.chuck.L2;
        fitted.S1 = s.chuck.S1;
        fitted.S2 = s.chuck.S2;
        fitted.D = s.chuck.D;
        sim::FitChuck(fitted, s.stock, s.Shapes().frame.xTravel);
        EXPECT_EQ(sim::StockText(s.chuck.outline), sim::StockText(fitted.outline));
        s.NewStock(50, 0, 100, 0);
    }
}

// A bar of radius 25 and length 100 as 94 lines, 91 of them along its top, or the same bar with a
// collar of radius 30 from Z 45 to Z 61.5. The stock's index keeps blocks of 32, 31 and 31
// elements: the collar changes only elements within the middle block, so the two stocks have as
// many elements and the same ones at every block's ends.
sim::Contour BarOf94(bool collar)
{
    sim::Contour c(96, 32);
    c.Add(E2(0, 25, 0, 0));
    c.Add(E2(0, 0, 100, 0));
    c.Add(E2(100, 0, 100, 25));
    auto top = [collar](int k) {
        return sim::Point2(100 - k * 100.0 / 91, collar && k >= 35 && k <= 50 ? 30.0 : 25.0);
    };
    for (int k = 0; k < 91; ++k)
        c.Add(E2(top(k).x, top(k).y, top(k + 1).x, top(k + 1).y));
    return c;
}

// The elements of the contour that a query with their own box does not find.
std::vector<int> Uncovered(const sim::ContourIndex& index, const sim::Contour& c)
{
    std::vector<int> found, missing;
    for (int i = 0; i < c.GetItemsInContainer(); ++i) {
        found.clear();
        index.Query(c, sim::ElementBox(c[i]), found);
        if (std::find(found.begin(), found.end(), i) == found.end())
            missing.push_back(i);
    }
    return missing;
}

// Each way of putting a stock in place builds its index anew: a stock replaced by one of as many
// elements with the same ends at the index's block borders is cut where its own material lies,
// not where the old stock's was.
TEST_F(WorkpieceCommands, AReplacedStockIsCutWhereItsMaterialLies)
{
    const fs::path plain = m_dir / "plain.OBR", collared = m_dir / "collared.OBR";
    std::string reason;
    ASSERT_EQ(sim::WriteWorkpieceFile(plain, BarOf94(false), reason), 0) << reason;
    ASSERT_EQ(sim::WriteWorkpieceFile(collared, BarOf94(true), reason), 0) << reason;
    CSimConfig stored;
    stored.StockContour = BarOf94(true);
    stored.NewStock = 0;
    stored.Visible = 0;
    stored.X = 40.0;
    stored.Z = 130.0;
    s.SetSettingsSource([&stored](const char*) { return &stored; });

    const struct {
        const char* name;
        std::function<void()> replace;
    } ways[] = {
        {"the workpiece file of a run",
         [&] {
             s.solidFile = collared.string();
             s.Init(nullptr, 0, sim::CLatheSimulator::kInitFastMode, nullptr);
         }},
        {"a workpiece file read through the dialog",
         [&] {
             view.answer = collared;
             s.LoadSolid();
         }},
        {"stored settings", [&] { s.LoadSettings(); }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        s.solidFile = plain.string();
        s.Init(nullptr, 0, sim::CLatheSimulator::kInitFastMode, nullptr);
        s.SetSpindleSpeed(1000.0);
        SetPartingBlade();
        Line(0, 40, 120);
        Line(1, 40, 130, 100);  // a cut in the air: the index now describes the plain bar
        ASSERT_TRUE(s.stockIndex.Describes(s.stock));

        way.replace();
        ASSERT_EQ(s.stock.GetItemsInContainer(), 94);
        ASSERT_NEAR(MaxX(s.stock), 30.0, 1e-9);
        EXPECT_EQ(Uncovered(s.stockIndex, s.stock), std::vector<int>{});
        s.SetSpindleSpeed(1000.0);
        SetPartingBlade();
        const double before = Area();
        Line(0, 32, 56);
        Line(1, 28, 56, 100);  // the blade, 3 wide, down into the collar by 2
        EXPECT_NEAR(before - Area(), 6.0, 1e-6) << sim::StockText(s.stock);
    }
}

TEST(TurnEndForEnd, MirrorsArcsChordsAndThreadLinesKeepingTheSense)
{
    sim::Contour c;
    c.Add(E2(0, 0, 30, 0));
    c.Add(E2::Arc(sim::E2_CCW, {30, 0}, {40, 10}, {30, 10}, 10));
    E2 chord(40, 10, 40, 20, sim::ORIGIN_CHORD);
    chord.data[0] = 2.0;  // centre at (38, 10)
    chord.data[1] = 0.0;
    chord.data[2] = 2.0;
    chord.data[3] = 3.0;
    c.Add(chord);
    E2 thread(40, 20, 10, 20, sim::ORIGIN_THREAD);
    thread.data[0] = 40;
    thread.data[1] = 21;
    thread.data[2] = 10;
    thread.data[3] = 21;
    c.Add(thread);
    c.Add(E2(10, 20, 0, 0));
    const double area = sim::ContourArea(c);

    sim::Contour t(c);
    sim::TurnEndForEnd(t);
    ASSERT_EQ(t.GetItemsInContainer(), 5);
    EXPECT_NEAR(sim::ContourArea(t), area, 1e-9);
    // Backwards and mirrored about Z 20: the last element comes first.
    EXPECT_EQ(t[0].start, sim::Point2(40, 0));
    EXPECT_EQ(t[0].end, sim::Point2(30, 20));
    EXPECT_EQ(t[1].kind, sim::E2_LINE);
    EXPECT_EQ(t[1].start, sim::Point2(30, 20));  // the thread line, its path swapped and mirrored
    EXPECT_EQ(t[1].end, sim::Point2(0, 20));
    EXPECT_DOUBLE_EQ(t[1].data[0], 30);
    EXPECT_DOUBLE_EQ(t[1].data[2], 0);
    EXPECT_EQ(t[2].start, sim::Point2(0, 20));  // the chord: centre (2, 10), to its new start (0, 20)
    EXPECT_DOUBLE_EQ(t[2].data[0], -2.0);
    EXPECT_DOUBLE_EQ(t[2].data[1], 10.0);
    EXPECT_DOUBLE_EQ(t[2].data[3], 3.0);
    EXPECT_EQ(t[3].kind, sim::E2_CCW);
    EXPECT_EQ(t[3].start, sim::Point2(0, 10));
    EXPECT_EQ(t[3].end, sim::Point2(10, 0));
    EXPECT_EQ(t[3].Centre(), sim::Point2(10, 10));
    sim::TurnEndForEnd(t);  // twice is the original
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(sim::ElementsDiffer(t[i], c[i]), 0) << i;
}

}  // namespace
