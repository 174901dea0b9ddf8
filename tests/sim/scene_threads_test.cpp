// The simulator's scene copied and painted on another thread while the simulation thread cuts, as
// the drawing window does: under ThreadSanitizer a model read outside its lock is a failure.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <atomic>
#include <thread>
#include <vector>

#include "panel/sim/view/scene_painter.h"
#include "tests/sim/sim_rig.h"

namespace {

// Takes and paints scenes of the lathe, in each view type in turn, until told to stop; keeps the
// first and the last scene's section.
class SceneDrawer {
public:
    explicit SceneDrawer(const sim::CLatheSimulator& lathe) : m_lathe(lathe)
    {
        // 2 pixels a millimetre, the axis across the middle: the bar of D 50 and L 100 fills it.
        m_mapping.clientWidth = kWidth;
        m_mapping.clientHeight = kHeight;
        m_mapping.scale = 2.0;
        m_mapping.originColumn = 20;
        m_mapping.originRow = kHeight / 2;
        m_thread = std::thread([this] { Run(); });
    }
    ~SceneDrawer() { Stop(); }

    void Stop()
    {
        m_stop.store(true);
        if (m_thread.joinable())
            m_thread.join();
    }
    int Drawn() const { return m_drawn.load(); }
    // Only once stopped.
    const std::vector<sim::PixelPoint>& FirstSection() const { return m_first; }
    const std::vector<sim::PixelPoint>& LastSection() const { return m_last; }

private:
    static constexpr int kWidth = 260;
    static constexpr int kHeight = 120;

    void Run()
    {
        static constexpr int kViewTypes[] = {sim::VIEW_OUTLINE, sim::VIEW_HALF_SECTION, 2};
        QImage image(kWidth, kHeight, QImage::Format_ARGB32);
        for (int n = 0; !m_stop.load(); ++n) {
            const int viewType = kViewTypes[n % std::size(kViewTypes)];
            const simview::Scene scene = simview::TakeScene(m_lathe, m_mapping, viewType, simview::SceneColours());
            QPainter painter(&image);
            simview::PaintScene(painter, scene, kWidth, kHeight);
            painter.end();
            if (viewType == sim::VIEW_HALF_SECTION) {
                if (m_first.empty())
                    m_first = scene.render.section;
                m_last = scene.render.section;
            }
            m_drawn.fetch_add(1);
        }
    }

    const sim::CLatheSimulator& m_lathe;
    sim::CViewMapping m_mapping;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_drawn{0};
    std::vector<sim::PixelPoint> m_first;  // the drawing thread's until it is joined
    std::vector<sim::PixelPoint> m_last;
    std::thread m_thread;
};

}  // namespace

// Paced passes down a bar, each cut in many steps on the simulation thread, while another thread
// copies and paints the scene all the time: the pictures follow the cut (the last section differs
// from the first), and nothing is read while the simulation thread writes it.
TEST_F(SimulatorTest, TheSceneIsCopiedAndPaintedWhileTheSimulationThreadCuts)
{
    StepClock clock;
    s.SetClock(&clock);
    s.tailstockShown = false;
    s.collisionCheckDefault = false;
    s.Shapes().params = {50.0, 0.0, 100.0, 0.0};
    ASSERT_TRUE(s.StartThread());
    s.Init(nullptr, 0, 0, nullptr);  // paced: every move is cut in steps
    s.SetSpeedFactor(20.0);
    s.SetSpindleSpeed(1000.0);

    SceneDrawer drawer(s);
    // The first picture shows the bar before the cut.
    ASSERT_TRUE(testsupport::WaitUntil([&] { return drawer.Drawn() >= 3; }));
    // X is the radius here: three passes of 2 mm over 65 mm of the bar's 25.
    for (const double x : {23.0, 21.0, 19.0}) {
        Line(0, x, 105);
        Line(1, x, 40, 600);
        Line(0, 30, 40);
        Line(0, 30, 105);
    }
    const int drawnWhileCutting = drawer.Drawn();
    ASSERT_TRUE(testsupport::WaitUntil([&] { return drawer.Drawn() >= drawnWhileCutting + 3; }));
    drawer.Stop();
    EXPECT_FALSE(drawer.FirstSection().empty());
    EXPECT_NE(drawer.LastSection(), drawer.FirstSection()) << "the pictures did not follow the cut";
}
