// The panel view base against a scripted worker: the status displays, the operator tables, the
// work-mode switch, the lamps, the coolant buttons, the centring and the run animation.
#include <QTest>
#include <gtest/gtest.h>

#include "panel/views/controls/button_st.h"
#include "panel/views/controls/marked_static.h"
#include "panel/views/panel_animation.h"
#include "platform/keystate.h"
#include "tests/views/view_rig.h"

using Calls = std::vector<std::string>;

namespace {

QString TextOf(const ViewRig& rig, int id)
{
    return rig.view.Display(id)->Text();
}

}  // namespace

TEST(ZelvoView, MachineStateTextsAndColours)
{
    ViewRig rig;
    // Outside manual mode the feed display shows the worker's F word; in manual mode the hand feed
    // could take its place.
    rig.host.manual = false;
    rig.worker.position.Letter('S') = 1499.5f;
    rig.worker.position.Letter('F') = 0.25f;
    rig.worker.position.m_feedMode = 0;
    rig.worker.factor1 = 1.05;
    rig.view.UpdatePosition(0, 0);
    EXPECT_EQ(TextOf(rig, CZelvoView::kIdSpindle), "+1500");
    EXPECT_EQ(rig.view.Display(CZelvoView::kIdSpindle)->TextColor(), QColor(50, 205, 50));
    EXPECT_EQ(TextOf(rig, CZelvoView::kIdFeed), "0.25 mm/ot");
    EXPECT_EQ(TextOf(rig, CZelvoView::kIdOverride), "105%");
    EXPECT_EQ(rig.view.Display(CZelvoView::kIdOverride)->BkColor(), QColor(255, 255, 0));
    // G90 (absolute) leaves INC off; feed per revolution leaves MIN off.
    EXPECT_EQ(rig.view.Display(CZelvoView::kIdIncLamp)->BkColor(), rig.view.Colors(CZelvoView::kLampOff).background);
    EXPECT_EQ(rig.view.Display(CZelvoView::kIdMinLamp)->BkColor(), rig.view.Colors(CZelvoView::kLampOff).background);

    // The second pass turns each input round: relative, per-minute feed, no feed given, factor 1
    // and a spindle fault. A missing F reads as rapid traverse ("Rychloposuv"), and an override of
    // 100% loses its yellow background.
    rig.worker.absolute = 0;
    rig.worker.position.Letter('F') = INVALID_VALUE_F;
    rig.worker.position.m_feedMode = 1;
    rig.worker.factor1 = 1.0;
    rig.driver.spindleFault = 1;
    rig.view.UpdatePosition(0, 0);
    EXPECT_EQ(TextOf(rig, CZelvoView::kIdFeed), "Rychloposuv");
    EXPECT_EQ(TextOf(rig, CZelvoView::kIdOverride), "100%");
    EXPECT_EQ(rig.view.Display(CZelvoView::kIdOverride)->BkColor(), CZelvoView::ButtonFaceColor());
    EXPECT_EQ(rig.view.Display(CZelvoView::kIdSpindle)->TextColor(), QColor(255, 0, 0));
    EXPECT_EQ(rig.view.Display(CZelvoView::kIdIncLamp)->BkColor(), rig.view.Colors(CZelvoView::kLampOn).background);
    EXPECT_EQ(rig.view.Display(CZelvoView::kIdMinLamp)->BkColor(), rig.view.Colors(CZelvoView::kLampOn).background);

    // A spindle speed that is not given shows nothing.
    rig.worker.position.Letter('S') = INVALID_VALUE_F;
    rig.view.UpdatePosition(0, 0);
    EXPECT_EQ(TextOf(rig, CZelvoView::kIdSpindle), "");
}

TEST(ZelvoView, ManualModeFeedShowsHandFeedWorkerFeedOrHandWheelStep)
{
    // The worker's F is 1500 and the hand feed 100, so the text tells which source was used. The
    // wheel step wins over both: the fourth row is busy and in hand-wheel mode yet shows 0.01.
    // Without a wheel the mode has no effect, and the last row shows the hand feed again.
    struct Case {
        int busy;
        int edited;
        bool wheelMode;
        int hasWheel;
        const char* text;
    } const cases[] = {
        {0, 0, false, 1, "100.0 mm/min"},                                    // the hand feed
        {1, 0, false, 1, "1500.0 mm/min"},                                   // a hand move under way: its feed
        {0, 1, false, 1, "Krok 0.01 mm"},                                    // editing X with a hand wheel: its step
        {1, 0, true, 1, "Krok 0.01 mm"},   {0, 0, true, 0, "100.0 mm/min"},  // hand-wheel mode without a wheel
    };
    for (const auto& c : cases) {
        ViewRig rig;
        rig.worker.position.Letter('F') = 1500.0f;
        rig.worker.busy = c.busy;
        rig.view.SetEdited(c.edited);
        rig.view.SetHandWheelModeValue(c.wheelMode);
        rig.link.handWheel = c.hasWheel;
        rig.view.UpdatePosition(0, 0);
        // On failure the four inputs print as digits that name the row, such as 0101 for the
        // edited X.
        EXPECT_EQ(TextOf(rig, CZelvoView::kIdFeed), c.text) << c.busy << c.edited << c.wheelMode << c.hasWheel;
    }
}

TEST(ZelvoView, BufferLoadReachesTheHostOnlyWhileRunningAndWhenItChanges)
{
    ViewRig rig;
    rig.driver.bufferLoad = 40;
    rig.view.UpdatePosition(0, 0);
    EXPECT_EQ(rig.log.Take(), Calls{});
    rig.view.OnProgramStart("/programs/shaft.kp");
    EXPECT_EQ(rig.log.Take(), Calls{"progress 0"});
    // Two refreshes at 40 give one message, as the second finds the value unchanged. The later
    // load of 0 sends nothing either: the list holds just "progress 40".
    rig.view.UpdatePosition(0, 0);
    rig.view.UpdatePosition(0, 0);
    rig.driver.bufferLoad = 0;
    rig.view.UpdatePosition(0, 0);
    EXPECT_EQ(rig.log.Take(), Calls{"progress 40"});
}

TEST(ZelvoView, OverrideStepsReachTheWorkerOnlyWhenTheyChange)
{
    ViewRig rig;
    // 1.25 is the upper end: the step up answers 1 but sends no SetFactors, so the answer does not
    // tell whether the factor moved. One step down gives 1.22, sent with a speed factor of 1.
    rig.view.SetOverrideValue(1.25);
    EXPECT_EQ(rig.view.OverrideUp(), 1);
    EXPECT_EQ(rig.log.Take(), Calls{});
    EXPECT_EQ(rig.view.OverrideDown(), 1);
    EXPECT_EQ(rig.log.Take(), Calls{"SetFactors 1.22 1"});
    EXPECT_EQ(TextOf(rig, CZelvoView::kIdOverride), "122%");
    // 0.01 is the lower end, and a step down from it sends nothing.
    rig.view.SetOverrideValue(0.01);
    rig.view.OverrideDown();
    EXPECT_EQ(rig.log.Take(), Calls{});
}

TEST(ZelvoView, PlusAndMinusKeysStepTheOverrideOutsideManualMode)
{
    ViewRig rig;
    rig.host.manual = false;
    EXPECT_EQ(rig.view.SendPanelMessage(0, panel_message::kKeyDown, panel_message::kVirtualKeyAdd, 0), 1);
    // EXPECT_EQ compares doubles exactly, so a step up and a step back have to land on 1.01 and
    // 1.0 without rounding drift.
    EXPECT_EQ(rig.view.Override(), 1.01);
    EXPECT_EQ(rig.view.SendPanelMessage(0, panel_message::kKeyDown, panel_message::kVirtualKeySubtract, 0), 1);
    EXPECT_EQ(rig.view.Override(), 1.0);
    rig.host.manual = true;
    EXPECT_EQ(rig.view.SendPanelMessage(0, panel_message::kKeyDown, panel_message::kVirtualKeyAdd, 0), 0);
    EXPECT_EQ(rig.view.Override(), 1.0);
}

TEST(ZelvoView, HandFeedStepsAndHandWheelSteps)
{
    ViewRig rig;
    rig.view.HandFeedUp();
    EXPECT_EQ(rig.view.HandFeed(), 200.0);
    EXPECT_EQ(rig.log.Take(), Calls{"SetHandFeed 200"});
    EXPECT_EQ(TextOf(rig, CZelvoView::kIdFeed), "200.0 mm/min");
    // 800 is the upper end. Unlike the override, the hand feed is sent again even though it did
    // not change.
    rig.view.SetHandFeedValue(800);
    rig.view.HandFeedUp();
    EXPECT_EQ(rig.log.Take(), Calls{"SetHandFeed 800"});

    // With Shift held the step is ignored, and so it is while the worker is busy. The key state
    // belongs to no rig, so it is released at once and cannot reach a later step or test.
    platform::SetKeyDown(platform::Key::Shift, true);
    rig.view.HandFeedDown();
    platform::ReleaseAllKeys();
    EXPECT_EQ(rig.log.Take(), Calls{});
    rig.worker.busy = 1;
    rig.view.HandFeedDown();
    EXPECT_EQ(rig.log.Take(), Calls{});
    rig.worker.busy = 0;

    // In hand-wheel mode the same two calls step the wheel, and the hand feed stays at 800.
    rig.view.SetHandWheelModeValue(true);
    rig.view.HandFeedUp();
    rig.view.HandFeedDown();
    EXPECT_EQ(rig.log.Take(), (Calls{"HandWheelStepUp", "HandWheelStepDown"}));
    EXPECT_EQ(rig.view.HandFeed(), 800.0);
}

TEST(ZelvoView, SetModeSwitchesAnimationAndOverrides)
{
    ViewRig rig;
    // The view starts in mode 4, so mode 1 is a change: it ends any edit and sends the stored
    // override.
    rig.view.SetOverrideValue(0.5);
    EXPECT_EQ(rig.view.SetMode(1), 1);
    EXPECT_EQ(rig.view.AnimationId(), CPanelAnimation::kContinuous);
    EXPECT_EQ(rig.log.Take(), Calls{"SetFactors 0.5 1"});
    EXPECT_EQ(rig.view.endEdits, 1);
    EXPECT_EQ(rig.view.SetMode(1), 1);  // unchanged: nothing happens
    EXPECT_EQ(rig.view.endEdits, 1);

    // Mode 3 sends the hand feed first and then factors of 1, not the stored 0.5.
    EXPECT_EQ(rig.view.SetMode(3), 1);
    EXPECT_EQ(rig.view.AnimationId(), CPanelAnimation::kManual);
    EXPECT_EQ(rig.log.Take(), (Calls{"SetHandFeed 100", "SetFactors 1 1"}));

    rig.view.OnProgramStart("p.kp");
    EXPECT_EQ(rig.view.SetMode(4), 1);  // simulation keeps the animation and the overrides
    EXPECT_EQ(rig.view.AnimationId(), CPanelAnimation::kManual);
    EXPECT_TRUE(rig.view.Animation()->IsPlaying());
    EXPECT_EQ(rig.log.Take(), Calls{"progress 0"});

    // A pending hand request refuses the switch and the mode stays 4. Once it is gone, mode 2 is
    // taken, but a link that does not accept the override gets no factors.
    rig.link.pending = 1;
    EXPECT_EQ(rig.view.SetMode(2), 0);
    EXPECT_EQ(rig.view.Mode(), 4);
    rig.link.pending = 0;
    rig.link.acceptsOverride = 0;
    EXPECT_EQ(rig.view.SetMode(2), 1);
    EXPECT_EQ(rig.view.AnimationId(), CPanelAnimation::kBlock);
    EXPECT_EQ(rig.log.Take(), Calls{});
}

TEST(ZelvoView, ProgramStartShowsTheNameOnlyForAKnownFileAndEndStopsTheAnimation)
{
    ViewRig rig;
    rig.view.OnProgramStart("/work/parts/Hřídel.kp");
    EXPECT_EQ(TextOf(rig, CZelvoView::kIdProgram), QStringLiteral("Hřídel"));
    EXPECT_TRUE(rig.view.IsRunning());
    ASSERT_TRUE(rig.view.Animation()->IsOpen());
    EXPECT_GT(rig.view.Animation()->FrameCount(), 1);
    EXPECT_TRUE(rig.view.Animation()->IsPlaying());

    // Indicator 3 shows the tool-change label and recolours the tool display; indicator 4 changes
    // the kColorsS background. The program end has to undo both.
    rig.view.SetIndicator(3, 1);
    rig.view.SetIndicator(4, 1);
    EXPECT_FALSE(rig.view.Control(CZelvoView::kIdToolChange)->isHidden());
    EXPECT_EQ(rig.view.Display(CZelvoView::kIdTool)->BkColor(), QColor(255, 218, 185));
    EXPECT_EQ(rig.view.Colors(CZelvoView::kColorsS).background, QColor(255, 218, 185));
    // Drops the "progress 0" of the start, so the one compared below comes from the end.
    rig.log.Take();
    rig.view.OnProgramEnd();
    EXPECT_FALSE(rig.view.IsRunning());
    EXPECT_FALSE(rig.view.Animation()->IsPlaying());
    EXPECT_TRUE(rig.view.Animation()->IsOpen());
    EXPECT_TRUE(rig.view.Control(CZelvoView::kIdToolChange)->isHidden());
    EXPECT_TRUE(rig.view.Control(CZelvoView::kIdSpindleChange)->isHidden());
    EXPECT_EQ(rig.view.Colors(CZelvoView::kColorsT).background, QColor(0, 0, 64));
    EXPECT_EQ(rig.log.Take(), Calls{"progress 0"});

    // With index 0 the host does not know the file, so the start keeps the old name.
    // OnFileActivate shows the new name even then.
    rig.host.fileIndex = 0;
    rig.view.OnProgramStart("/work/parts/other.kp");
    EXPECT_EQ(TextOf(rig, CZelvoView::kIdProgram), QStringLiteral("Hřídel"));
    rig.view.OnFileActivate("/work/parts/other.kp");
    EXPECT_EQ(TextOf(rig, CZelvoView::kIdProgram), QStringLiteral("other"));
}

TEST(ZelvoView, CoolantButtonsSendTheirMFunctionsAndLampsFollowTheIndicators)
{
    ViewRig rig;
    CButtonST* mist = rig.view.Button(CZelvoView::kIdMistButton);
    CButtonST* flood = rig.view.Button(CZelvoView::kIdFloodButton);
    // M8 turns flood on and M7 mist. The second click on mist unchecks it and sends M9, which ends
    // both, so flood loses its check as well though it was not clicked again.
    QTest::mouseClick(flood, Qt::LeftButton);
    EXPECT_TRUE(flood->GetCheck());
    QTest::mouseClick(mist, Qt::LeftButton);
    QTest::mouseClick(mist, Qt::LeftButton);
    EXPECT_FALSE(mist->GetCheck());
    EXPECT_FALSE(flood->GetCheck());
    EXPECT_EQ(rig.log.Take(), (Calls{"M8 1", "M7 1", "M9 1"}));

    // Indicators 1 and 2 set the flood and mist buttons. The empty log shows that setting a lamp
    // sends no M function; otherwise a state reported by the worker would go back to it as a
    // command.
    rig.view.SetIndicator(1, 1);
    rig.view.SetIndicator(2, 1);
    EXPECT_TRUE(flood->GetCheck());
    EXPECT_TRUE(mist->GetCheck());
    rig.view.SetIndicator(1, 0);
    EXPECT_FALSE(flood->GetCheck());
    EXPECT_EQ(rig.log.Take(), Calls{});
}

TEST(ZelvoView, ToolDisplayTouchStepsTheToolInManualModeWithATouchScreen)
{
    ViewRig rig;
    QWidget* tool = rig.view.Control(CZelvoView::kIdTool);
    QTest::mouseClick(tool, Qt::LeftButton);
    platform::SetKeyDown(platform::Key::Control, true);
    QTest::mouseClick(tool, Qt::LeftButton);
    platform::ReleaseAllKeys();
    EXPECT_EQ(rig.log.Take(), (Calls{"RequestNextTool", "RequestPreviousTool"}));
    rig.link.touchScreen = 0;
    QTest::mouseClick(tool, Qt::LeftButton);
    // The touch screen is back, so manual mode is the one condition missing for this last click.
    rig.link.touchScreen = 1;
    rig.host.manual = false;
    QTest::mouseClick(tool, Qt::LeftButton);
    EXPECT_EQ(rig.log.Take(), Calls{});
}

TEST(ZelvoView, ControlsStayCentredAfterResize)
{
    ViewRig rig;
    for (int width : {600, 900, 470, 1201}) {
        rig.view.resize(width, 300);
        int left = INT_MAX, right = INT_MIN;
        for (QWidget* child : rig.view.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            left = std::min(left, child->geometry().left());
            // QRect::right() is x + width - 1, so 1 is added to get the outer edge. Hidden
            // controls are among the children and count as well.
            right = std::max(right, child->geometry().right() + 1);
        }
        // The division drops a half: a block 400 wide in a view of 1201 has to start at (1201 -
        // 400) / 2 = 400.
        EXPECT_EQ(left, (width - (right - left)) / 2) << width;
    }
}

TEST(ZelvoView, DestroyedViewIgnoresRefreshesAndPanelRectNeedsAFrame)
{
    ViewRig rig;
    ScreenRect rect{1, 2, 3, 4};
    rig.view.GetPanelRect(&rect);
    EXPECT_EQ(rect.right, 0);  // no parent frame
    EXPECT_EQ(rect.left, 0);
    rig.view.GetPanelRect(nullptr);

    EXPECT_TRUE(rig.view.TimersActive());
    // The rig's destructor calls OnDestroy once more, so the view has to bear a second call. After
    // the first, three ways to a refresh must stop before GetPos, and the unchanged count proves
    // it.
    rig.view.OnDestroy();
    EXPECT_FALSE(rig.view.TimersActive());
    const int before = rig.worker.getPosCalls.load();
    rig.view.UpdatePosition(1, 1);
    rig.view.SendPanelMessage(0, panel_message::kRefresh, 111, 1);
    rig.view.OnTimer(CZelvoView::kRefreshTimer);
    EXPECT_EQ(rig.worker.getPosCalls.load(), before);
}

TEST(ZelvoView, PanelRectReachesToTheAnimationAndBelowTheToolChangeLabel)
{
    CallLog log;
    QWidget frame;
    // The frame owns the view and deletes it. The log is declared before the frame, so it outlives
    // the view that holds a reference to it.
    auto* view = new TestView(log);
    view->setParent(&frame);
    view->move(10, 20);
    ScreenRect rect;
    view->GetPanelRect(&rect);
    QWidget* animation = view->Control(CZelvoView::kIdAnimation);
    QWidget* label = view->Control(CZelvoView::kIdToolChange);
    // Control positions are relative to the view, so its own offset of 10 and 20 is added to get
    // frame coordinates. Some margin follows below the label, hence the greater-than.
    EXPECT_EQ(rect.right, animation->x() + animation->width() + 10);
    EXPECT_GT(rect.bottom, label->y() + label->height() + 20);
}
