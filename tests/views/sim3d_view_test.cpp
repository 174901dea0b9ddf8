// The simulator view offscreen, with a scripted worker and with its real simulated lathe: the speed
// table and its buttons, the mouse, drawing and display modes, the displays in diameter and radius
// display, the layout beside the displays, and moves through the driver it hands out.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "panel/sim/sim_config.h"
#include "panel/sim/view/ruler_bar.h"
#include "panel/sim/view/sim_draw.h"
#include "panel/views/controls/marked_static.h"
#include "panel/views/display_format.h"
#include "panel/views/sim3d_view.h"
#include "tests/support/wait_until.h"
#include "tests/views/view_rig.h"

namespace {

class SimWorker : public FakeWorker {
public:
    using FakeWorker::FakeWorker;
    int tool = 3;
    // When set, positions come from this driver (the view's own lathe).
    CVirtualDriver* driver = nullptr;

    void GetMachineState(SIMPLE_TOOL_TYPE* out) override { out->Number = tool; }
    CMD_PARAMS* GetPos(CMD_PARAMS* out) override
    {
        if (driver) {
            driver->GetPos(out, 0);
            return out;
        }
        return FakeWorker::GetPos(out);
    }
};

class Sim3DViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        view.resize(900, 520);
        view.SetWorker(&worker);
    }
    QString Text(int id) { return view.Display(id)->Text(); }
    QComboBox* Speed() { return view.SpeedCombo(); }
    int Icon(int id) { return view.Button(id)->property("iconId").toInt(); }
    bool Lit(int lamp) { return view.Display(lamp)->BkColor() == view.Colors(CSim3DView::kLampOn).background; }
    void Refresh()
    {
        CMD_PARAMS record{};
        record.Init();
        worker.GetPos(&record);
        view.ShowMachineState(record, &worker);
    }

    CallLog log;
    SimWorker worker{log};
    CSim3DView view;
};

TEST(Sim3DViewSpeed, StepsThroughTheTable)
{
    struct Case {
        double value;
        int step;
        double expected;
    } const cases[] = {
        {1.0, +1, 2.0},       {1.0, -1, 0.8},      {1.5, 0, 1.0},       {1.5, +1, 2.0}, {100.0, +1, 1000.0},
        {1000.0, +1, 1000.0}, {5000.0, 0, 1000.0}, {1000.0, -1, 100.0}, {0.1, -1, 0.1}, {0.05, -1, 0.1},
        {0.05, 0, 0.1},       {0.05, +1, 0.1},     {50.0, +1, 100.0},   {0.4, -2, 0.1}, {0.1, +17, 1000.0},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(CSim3DView::NextSpeed(c.value, c.step), c.expected) << c.value << " " << c.step;
    EXPECT_EQ(CSim3DView::SpeedText(1000.0), "Max");
    EXPECT_EQ(CSim3DView::SpeedText(2500.0), "Max");
    EXPECT_EQ(CSim3DView::SpeedText(0.1), "0.1");
    EXPECT_EQ(CSim3DView::SpeedText(20.0), "20");
    EXPECT_EQ(CSim3DView::kSpeedTable.size(), 18u);
}

TEST_F(Sim3DViewTest, SpeedButtonsComboAndNotices)
{
    QComboBox* combo = Speed();
    ASSERT_EQ(combo->count(), 18);
    EXPECT_EQ(combo->itemText(0), "0.1");
    EXPECT_EQ(combo->itemText(17), "Max");
    EXPECT_EQ(combo->currentText(), "1");  // the speed at start

    sim::CLatheSimulator& lathe = view.Lathe();
    lathe.SetSpeedFactor(100.0);
    QTest::mouseClick(view.Button(CSim3DView::kIdFaster), Qt::LeftButton);
    EXPECT_DOUBLE_EQ(lathe.SpeedFactor(), 1000.0);
    EXPECT_EQ(combo->currentText(), "Max");
    EXPECT_TRUE(lathe.FastMode());
    EXPECT_DOUBLE_EQ(lathe.GetFeedOverride(), 10.0);  // the new speed over the old
    view.OnFaster();
    EXPECT_DOUBLE_EQ(lathe.SpeedFactor(), 1000.0);
    view.OnSlower();
    EXPECT_DOUBLE_EQ(lathe.SpeedFactor(), 100.0);
    EXPECT_FALSE(lathe.FastMode());

    lathe.SetSpeedFactor(0.1);
    view.OnSlower();
    EXPECT_DOUBLE_EQ(lathe.SpeedFactor(), 0.1);
    EXPECT_EQ(combo->currentText(), "0.1");

    // Picking 0.5 while the factor is 2 passes the ratio on as the feed override.
    lathe.SetSpeedFactor(2.0);
    combo->setCurrentIndex(combo->findText("0.5"));
    view.ApplySpeedSelection();
    EXPECT_DOUBLE_EQ(lathe.GetFeedOverride(), 0.25);
    EXPECT_DOUBLE_EQ(lathe.SpeedFactor(), 0.5);
    EXPECT_TRUE(view.Draw()->hasFocus() || !view.isVisible());

    // Notice 5 shows the simulator's factor: a table entry is selected, another value is typed in.
    lathe.SetSpeedFactor(8.0);
    EXPECT_EQ(view.OnSimulatorNotice(5), 0);
    EXPECT_EQ(combo->currentText(), "8");
    lathe.SetSpeedFactor(7.0);
    view.OnSimulatorNotice(5);
    EXPECT_EQ(combo->currentIndex(), -1);
    EXPECT_EQ(combo->currentText(), "7");
    // An empty selection changes nothing.
    view.ApplySpeedSelection();
    EXPECT_DOUBLE_EQ(lathe.SpeedFactor(), 7.0);
    EXPECT_EQ(view.OnSimulatorNotice(2), 1);
    EXPECT_EQ(view.OnSimulatorNotice(4), 0);
    EXPECT_EQ(combo->currentText(), "7");
    // The notice also arrives as the window message.
    lathe.SetSpeedFactor(20.0);
    view.SendPanelMessage(0, CSim3DView::kSimulatorNoticeMessage, 5, 0);
    EXPECT_EQ(combo->currentText(), "20");
}

TEST_F(Sim3DViewTest, AMessageSentFromAnotherThreadAnswersWhatTheViewAnswers)
{
    // Notice 2 answers 1 and notice 4 answers 0 on the view's own thread; a send from the worker's
    // thread waits for the same answer, a post answers 0 at once.
    std::atomic<int> sent{-1}, posted{-1};
    std::thread worker([&] {
        posted = view.SendPanelMessage(1, CSim3DView::kSimulatorNoticeMessage, 2, 0);
        sent = view.SendPanelMessage(0, CSim3DView::kSimulatorNoticeMessage, 2, 0);
    });
    EXPECT_TRUE(QTest::qWaitFor([&] { return sent.load() != -1; }, 20000));
    worker.join();
    EXPECT_EQ(posted.load(), 0);
    EXPECT_EQ(sent.load(), 1);
}

TEST_F(Sim3DViewTest, MouseModesAndTheirLockDuringARun)
{
    using V = CSim3DView;
    EXPECT_TRUE(view.Button(V::kIdMouseZoom)->isChecked());
    EXPECT_EQ(view.Draw()->MouseMode(), CDXDraw::kZoom);
    view.OnMouseMode(V::kIdMouseZero);
    EXPECT_FALSE(view.Button(V::kIdMouseZoom)->isChecked());
    EXPECT_TRUE(view.Button(V::kIdMouseZero)->isChecked());
    EXPECT_EQ(view.Draw()->MouseMode(), CDXDraw::kPlaceZero);
    QTest::mouseClick(view.Button(V::kIdMouseTool), Qt::LeftButton);
    EXPECT_EQ(view.Draw()->MouseMode(), CDXDraw::kPlaceTool);
    EXPECT_FALSE(view.Button(V::kIdMouseZero)->isChecked());

    view.OnProgramStart("a.kp");
    EXPECT_TRUE(view.IsRunning());
    EXPECT_EQ(view.Draw()->MouseMode(), CDXDraw::kZoom);
    EXPECT_TRUE(view.Button(V::kIdMouseZoom)->isChecked());
    EXPECT_FALSE(view.Button(V::kIdMouseTool)->isEnabled());
    EXPECT_FALSE(view.Button(V::kIdMouseZero)->isEnabled());
    view.OnProgramEnd();
    EXPECT_FALSE(view.IsRunning());
    EXPECT_TRUE(view.Button(V::kIdMouseTool)->isEnabled());
    EXPECT_TRUE(view.Button(V::kIdMouseZero)->isEnabled());
}

TEST_F(Sim3DViewTest, DrawingModeCyclesAndDisplayFlagShowsThePath)
{
    using V = CSim3DView;
    view.Draw()->SetDrawingOptions(1, false, false, false);
    struct {
        int mode;
        int icon;
    } const cycle[] = {{2, V::kIconViewSection}, {4, V::kIconViewHalf}, {1, V::kIconViewOutline}};
    for (const auto& step : cycle) {
        view.OnDrawingMode();
        EXPECT_EQ(view.Draw()->ViewType(), step.mode);
        EXPECT_EQ(Icon(V::kIdDrawingMode), step.icon);
        EXPECT_FALSE(view.Button(V::kIdDrawingMode)->isChecked());
    }
    view.Draw()->SetDrawingOptions(3, false, false, false);  // another mode stays
    view.OnDrawingMode();
    EXPECT_EQ(view.Draw()->ViewType(), 3);

    QTest::mouseClick(view.Button(V::kIdDisplayFlag), Qt::LeftButton);
    EXPECT_TRUE(view.Draw()->ShowPathOn());
    EXPECT_TRUE(view.Button(V::kIdDisplayFlag)->isChecked());
    EXPECT_EQ(Icon(V::kIdDisplayFlag), V::kIconPathOn);
    QTest::mouseClick(view.Button(V::kIdDisplayFlag), Qt::LeftButton);
    EXPECT_FALSE(view.Draw()->ShowPathOn());
    EXPECT_EQ(Icon(V::kIdDisplayFlag), V::kIconPathOff);
}

TEST_F(Sim3DViewTest, DisplaysInDiameterAndRadiusDisplay)
{
    using V = CSim3DView;
    // The displays show the position in program coordinates (offsets taken off), not the machine's.
    worker.position.m_start[CMD_PARAMS::X] = 10.0;
    worker.position.m_start[CMD_PARAMS::Z] = -2.5;
    worker.position.m_rawStart[CMD_PARAMS::X] = 13.0;
    worker.position.m_rawStart[CMD_PARAMS::Z] = 7.5;
    worker.position.Letter('S') = 1200.0f;
    worker.position.Letter('F') = 0.15f;
    worker.position.m_feedMode = 0;
    worker.absolute = 1;
    Refresh();
    EXPECT_EQ(Text(V::kIdX), " +20.000");
    EXPECT_EQ(Text(V::kIdZ), "  -2.500");
    EXPECT_EQ(Text(V::kIdSpindle), "+1200");
    EXPECT_EQ(Text(V::kIdFeed), "0.15 mm/ot");
    EXPECT_EQ(Text(V::kIdTool), "3");
    EXPECT_FALSE(Lit(V::kIdIncLamp));
    EXPECT_FALSE(Lit(V::kIdMinLamp));
    EXPECT_FALSE(Lit(V::kIdRadLamp));

    // G24: radius display, the RAD lamp lit; the refresh writes the axes anew.
    view.SetIndicator(kIndicatorProgrammingMode, 0);
    EXPECT_FALSE(view.DiameterDisplay());
    EXPECT_TRUE(Lit(V::kIdRadLamp));
    view.OnRefresh();
    worker.position.Letter('F') = static_cast<float>(INVALID_VALUE);
    worker.position.m_feedMode = 1;
    worker.absolute = 0;
    worker.tool = 7;
    Refresh();
    EXPECT_EQ(Text(V::kIdX), " +10.000");
    EXPECT_EQ(Text(V::kIdFeed), "Rychloposuv");
    EXPECT_EQ(Text(V::kIdTool), "7");
    EXPECT_TRUE(Lit(V::kIdIncLamp));
    EXPECT_TRUE(Lit(V::kIdMinLamp));
    worker.position.Letter('F') = 250.0f;
    worker.position.m_start[CMD_PARAMS::X] = 0.0;
    Refresh();
    EXPECT_EQ(Text(V::kIdFeed), "250.0 mm/min");
    EXPECT_EQ(Text(V::kIdX), "0.000");

    // A program start returns to diameter display.
    view.OnProgramStart("a.kp");
    EXPECT_TRUE(view.DiameterDisplay());
    EXPECT_FALSE(Lit(V::kIdRadLamp));
    view.OnProgramEnd();
}

TEST_F(Sim3DViewTest, TimerRefreshesOnlyAVisibleViewWithAWorker)
{
    worker.position.m_start[CMD_PARAMS::Z] = 4.0;
    view.OnTimer();  // hidden
    EXPECT_EQ(worker.getPosCalls.load(), 0);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));  // the view's own timer may run meanwhile
    const int calls = worker.getPosCalls.load();
    view.OnTimer();
    EXPECT_EQ(worker.getPosCalls.load(), calls + 1);
    EXPECT_EQ(Text(CSim3DView::kIdZ), "  +4.000");
    view.SetWorker(nullptr);
    view.OnTimer();
    EXPECT_EQ(worker.getPosCalls.load(), calls + 1);

    // The simulator window begins 2 pixels right of the X display and fills the rest.
    const QRect x = view.Display(CSim3DView::kIdX)->geometry();
    const int xRight = view.Display(CSim3DView::kIdX)->parentWidget()->mapTo(&view, QPoint(x.right() + 1, 0)).x();
    EXPECT_EQ(view.SimulatorLeftEdge(), xRight + 2);
    EXPECT_EQ(view.Draw()->geometry(), QRect(xRight + 2, 0, view.width() - xRight - 2, view.height()));
    EXPECT_TRUE(view.Draw()->isVisible());
    EXPECT_NE(view.Rulers()->HorizontalBar(), nullptr);

    // A refresh asked from another thread is posted.
    std::thread([&] { view.UpdatePosition(0, 0); }).join();
    QApplication::processEvents();
    ScreenRect rect;
    view.GetPanelRect(&rect);
    EXPECT_EQ(rect.left, 0);
    EXPECT_GT(rect.right, 0);
    EXPECT_EQ(view.SetMode(3), 1);
}

TEST_F(Sim3DViewTest, HandsOutItsLatheAsTheDriverAndShowsWhereItMoved)
{
    CVirtualDriver* driver = view.GetDriver();
    ASSERT_EQ(driver, static_cast<CVirtualDriver*>(&view.Lathe()));
    EXPECT_EQ(view.Draw()->Lathe(), &view.Lathe());
    ASSERT_TRUE(view.Lathe().ThreadRunning());
    view.Lathe().SetSpeedFactor(CSim3DView::kMaxSpeed);
    view.Lathe().SetSimSpeed(1);

    // A rapid move away from the stock, through the driver interface as the worker makes it.
    double P[150] = {};
    driver->Init(P, 150, sim::CLatheSimulator::kInitFastMode, "demo.kp");
    CMD_PARAMS position{};
    position.Init();
    driver->GetPos(&position, 0);
    CMD_PARAMS move{};
    move.Init();
    double target[4] = {position.m_rawStart[CMD_PARAMS::X] + 5.0, 0.0, position.m_rawStart[CMD_PARAMS::Z] + 20.0, 0.0};
    move.SetStartPoint(position.m_rawStart);
    move.SetPosition(target);
    move.m_function = 0;
    move.Letter('F') = static_cast<float>(INVALID_VALUE);
    driver->LinearMove(&move);
    ASSERT_TRUE(testsupport::WaitUntil([&] { return driver->IsBusy() == 0; }));

    worker.driver = driver;
    Refresh();
    const std::string x = panel_text::AxisText(2.0 * target[CMD_PARAMS::X]);
    const std::string z = panel_text::AxisText(target[CMD_PARAMS::Z]);
    EXPECT_EQ(Text(CSim3DView::kIdX).toStdString(), x);
    EXPECT_EQ(Text(CSim3DView::kIdZ).toStdString(), z);
    driver->EndProgram();
}

TEST(Sim3DViewZoom, RatiosReadAndWriteAsScales)
{
    const struct {
        double scale;
        const char* text;
    } shown[] = {{2.0, "2:1"}, {0.5, "1:2"}, {1.0, "1:1"}, {7.5, "7.5:1"}, {0.75, "1:1.33"}, {0.1, "1:10"}};
    for (const auto& c : shown)
        EXPECT_EQ(CSim3DView::ZoomText(c.scale), c.text) << c.scale;
    const struct {
        const char* text;
        double scale;
    } read[] = {{"1:2", 0.5}, {"10:1", 10.0}, {" 5 : 1 ", 5.0}, {"3", 3.0}, {"1:2.5", 0.4},
                {"Vše", 0.0}, {"1:0", 0.0},   {"2:1:1", 0.0},   {"", 0.0},  {"-2:1", 0.0}};
    for (const auto& c : read)
        EXPECT_DOUBLE_EQ(CSim3DView::ZoomOfText(QString::fromUtf8(c.text)), c.scale) << c.text;
}

TEST(Sim3DViewClock, RunTimeAsHoursMinutesSeconds)
{
    EXPECT_EQ(CSim3DView::RunClockText(0), "00:00:00");
    EXPECT_EQ(CSim3DView::RunClockText(999), "00:00:00");
    EXPECT_EQ(CSim3DView::RunClockText(65'000), "00:01:05");
    EXPECT_EQ(CSim3DView::RunClockText(3'723'000), "01:02:03");
    EXPECT_EQ(CSim3DView::RunClockText(100ull * 3'600'000), "100:00:00");
}

TEST_F(Sim3DViewTest, ZoomListButtonsAndKeysChangeTheScale)
{
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    CDXDraw* draw = view.Draw();
    auto* combo = qobject_cast<QComboBox*>(view.Control(CSim3DView::kIdZoomCombo));
    ASSERT_NE(combo, nullptr);
    ASSERT_EQ(combo->count(), 6);
    EXPECT_EQ(combo->currentText(), "Vše");
    ASSERT_TRUE(draw->Mapping().fitFlag);
    auto centre = [&] {
        const QPoint c(draw->viewport()->width() / 2, draw->viewport()->height() / 2);
        return sim::Point2(draw->Mapping().PixelToModelZ(c.x()), draw->Mapping().PixelToModelX(c.y()));
    };
    auto pick = [&](const char* text) {
        const int index = combo->findText(QString::fromUtf8(text));
        ASSERT_GE(index, 0) << text;
        combo->setCurrentIndex(index);
        emit combo->activated(index);
    };

    // A ratio of the list from the whole machine: that scale, with the workpiece, which the middle
    // of the machine does not show, still in the window (wholly where it fits).
    const QRect window = draw->viewport()->rect();
    const sim::ModelBox stock = draw->WorkpieceBox();
    ASSERT_GT(stock.zMax - stock.zMin, 10.0);
    ASSERT_FALSE(stock.zMin <= centre().x && centre().x <= stock.zMax);
    for (const auto& [text, scale] :
         {std::pair{"1:2", 0.5}, {"1:1", 1.0}, {"5:1", 5.0}, {"10:1", 10.0}, {"2:1", 2.0}}) {
        pick("Vše");
        pick(text);
        EXPECT_DOUBLE_EQ(draw->Scale(), scale) << text;
        EXPECT_FALSE(draw->Mapping().fitFlag) << text;
        EXPECT_EQ(combo->currentText(), text);
        const sim::CViewMapping& m = draw->Mapping();
        const QRect shown = QRect(QPoint(m.ModelZToPixel(stock.zMin), m.ModelXToPixel(stock.xMax)),
                                  QPoint(m.ModelZToPixel(stock.zMax), m.ModelXToPixel(stock.xMin)))
                                .normalized();
        EXPECT_TRUE(window.intersects(shown)) << text;
        if (shown.width() < window.width() && shown.height() < window.height()) {
            EXPECT_TRUE(window.contains(shown)) << text;
        }
    }

    // The buttons and the keys step through the zoom table; the list shows each scale.
    const struct {
        std::function<void()> act;
        double scale;
        const char* text;
    } steps[] = {
        {[&] { QTest::mouseClick(view.Button(CSim3DView::kIdZoomIn), Qt::LeftButton); }, 2.5, "2.5:1"},
        {[&] { QTest::mouseClick(view.Button(CSim3DView::kIdZoomOut), Qt::LeftButton); }, 2.0, "2:1"},
        {[&] { QTest::mouseClick(view.Button(CSim3DView::kIdZoomOut), Qt::LeftButton); }, 1.75, "1.75:1"},
        {[&] { QTest::keyClick(draw, Qt::Key_Plus); }, 2.0, "2:1"},
        {[&] { QTest::keyClick(draw, Qt::Key_Minus); }, 1.75, "1.75:1"},
        {[&] { QTest::keyClick(draw, Qt::Key_Minus); }, 1.5, "1.5:1"},
    };
    for (const auto& step : steps) {
        step.act();
        EXPECT_DOUBLE_EQ(draw->Scale(), step.scale) << step.text;
        EXPECT_EQ(combo->currentText(), step.text);
    }

    // A dragged rectangle: the list shows the scale it gave.
    QTest::mousePress(draw->viewport(), Qt::LeftButton, {}, QPoint(100, 100));
    QTest::mouseRelease(draw->viewport(), Qt::LeftButton, {}, QPoint(160, 140));
    EXPECT_GT(draw->Scale(), 1.5);
    EXPECT_EQ(combo->currentText(), CSim3DView::ZoomText(draw->Scale()));

    // A typed ratio; a text that is none puts the scale back.
    combo->setEditText(QStringLiteral("5:1"));
    QTest::keyClick(combo->lineEdit(), Qt::Key_Return);
    EXPECT_DOUBLE_EQ(draw->Scale(), 5.0);
    combo->setEditText(QStringLiteral("big"));
    QTest::keyClick(combo->lineEdit(), Qt::Key_Return);
    EXPECT_DOUBLE_EQ(draw->Scale(), 5.0);
    EXPECT_EQ(combo->currentText(), "5:1");

    // "Vše" fits the whole machine again.
    pick("Vše");
    EXPECT_TRUE(draw->Mapping().fitFlag);
    EXPECT_EQ(combo->currentText(), "Vše");
}

// The group labels, the clock and the feed and tool values are drawn once, in the look's text
// colour: switching a raised effect off changes nothing in them. The labels read in every look.
TEST_F(Sim3DViewTest, PlainTextsAreDrawnOnceAndLabelsReadInEveryLook)
{
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    view.Display(CSim3DView::kIdFeed)->SetText(QStringLiteral("Rychloposuv"));
    view.Display(CSim3DView::kIdTool)->SetText(QStringLiteral("12"));
    for (int id : {CSim3DView::kIdStepLabel, CSim3DView::kIdMouseLabel, CSim3DView::kIdZoomLabel,
                   CSim3DView::kIdDisplayLabel, CSim3DView::kIdClock, CSim3DView::kIdFeed, CSim3DView::kIdTool}) {
        CMyStatic* display = view.Display(id);
        const QImage drawn = display->grab().toImage();
        display->Set3DText(false, false, 0);
        EXPECT_EQ(display->grab().toImage(), drawn) << display->Text().toStdString();
    }

    for (const QPalette* look : {&kDarkLook, &kLightLook}) {
        view.setPalette(*look);
        const QColor window = look->color(QPalette::Window);
        for (int id :
             {CSim3DView::kIdStepLabel, CSim3DView::kIdMouseLabel, CSim3DView::kIdZoomLabel,
              CSim3DView::kIdDisplayLabel, CSim3DView::kIdClock, CSim3DView::kIdFeedLabel, CSim3DView::kIdToolLabel})
            EXPECT_TRUE(Readable(view.Display(id)->TextColor(), window)) << view.Display(id)->Text().toStdString();
        for (int id : {CSim3DView::kIdFeed, CSim3DView::kIdTool})
            EXPECT_TRUE(Readable(view.Display(id)->TextColor(), view.Display(id)->BkColor())) << id;
    }
}

TEST_F(Sim3DViewTest, MouseModeButtonsNameTheirModes)
{
    EXPECT_EQ(view.Button(CSim3DView::kIdMouseZoom)->toolTip(), QStringLiteral("Zvětšení"));
    EXPECT_EQ(view.Button(CSim3DView::kIdMouseTool)->toolTip(), QStringLiteral("Poloha nástroje"));
    EXPECT_EQ(view.Button(CSim3DView::kIdMouseZero)->toolTip(), QStringLiteral("Nulový bod"));
}

TEST_F(Sim3DViewTest, RunClockCountsTheRunAndKeepsItsTime)
{
    uint64_t nowMs = 5'000'000;
    view.SetRunClockSource([&] { return nowMs; });
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    view.OnProgramStart("shaft.kp");
    EXPECT_EQ(Text(CSim3DView::kIdClock), "00:00:00");
    nowMs += 65'000;
    view.OnTimer();
    EXPECT_EQ(Text(CSim3DView::kIdClock), "00:01:05");
    nowMs += 3'600'000;
    view.OnTimer();
    EXPECT_EQ(Text(CSim3DView::kIdClock), "01:01:05");
    view.OnProgramEnd();
    nowMs += 20'000;
    view.OnTimer();  // the run ended: its time stays
    EXPECT_EQ(Text(CSim3DView::kIdClock), "01:01:05");
    view.OnProgramStart("shaft.kp");  // a new run counts from zero
    EXPECT_EQ(Text(CSim3DView::kIdClock), "00:00:00");
    view.OnProgramEnd();
}

// The lathe stores the view settings from the worker's thread at the end of a program while the
// user zooms and scrolls: it reads what the window published, never the window's live state.
TEST_F(Sim3DViewTest, ViewSettingsAreStoredFromTheWorkersThreadWhileTheUserZooms)
{
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    CDXDraw* draw = view.Draw();
    std::atomic<bool> done{false};
    std::atomic<int> stored{0};
    std::thread worker([&] {
        CSimConfig config;
        while (!done.load()) {
            draw->StoreViewSettings(config);
            EXPECT_GE(config.ViewScale, sim::CViewMapping::kMinScale);
            ++stored;
        }
    });
    // Zooms on until the worker's thread has stored at least once meanwhile; bounded in time, so
    // that a store that never returns fails the test instead of holding it.
    const auto giveUp = std::chrono::steady_clock::now() + testsupport::kWaitBound;
    for (int i = 0; i < 60 || (stored.load() == 0 && std::chrono::steady_clock::now() < giveUp); ++i) {
        draw->ZoomStep(i % 7 < 4 ? +1 : -1);
        draw->horizontalScrollBar()->setValue(draw->horizontalScrollBar()->value() + (i % 2 ? 3 : -3));
        QApplication::processEvents();
    }
    done = true;
    worker.join();
    ASSERT_GT(stored.load(), 0) << "the worker's thread never stored the view settings";
    CSimConfig config;
    std::thread([&] { draw->StoreViewSettings(config); }).join();
    EXPECT_DOUBLE_EQ(config.ViewScale, draw->Scale());
    EXPECT_EQ(config.ViewOriginX, draw->Mapping().originColumn);
    EXPECT_EQ(config.ViewOriginY, draw->Mapping().originRow);
}

}  // namespace
