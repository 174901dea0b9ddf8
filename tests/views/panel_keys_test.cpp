// The machine-panel keys of the view: what each key does to the worker and the host in each state,
// the spindle steps, the mode selector and the hand-wheel axis.
#include <gtest/gtest.h>

#include "panel/views/controls/button_st.h"
#include "panel/views/controls/marked_static.h"
#include "panel/views/panel_animation.h"
#include "platform/prompt.h"
#include "tests/views/view_rig.h"
#include "widgets/calculator_edit.h"

using Calls = std::vector<std::string>;

// Each row gets a fresh rig, which starts in manual mode, and is compared with the whole log, so
// the order and the absence of further calls count too: the worker's request comes before the
// host's PanelKey. Keys 993 and 994 take their meaning from the key state: with 0x400 key 993
// becomes jog 1035, and with 0x100 and 0x400 together key 994 becomes 1032, since 0x100 wins. An
// added 2000 survives this: 2994 with 0x800 gives 3038. The coolant keys 1054 and 1056 stop at the
// worker and log no PanelKey.
TEST(PanelKeys, KeysInManualMode)
{
    struct Case {
        int key;
        int keyState;
        Calls calls;
    } const cases[] = {
        {1031, 0, {"RequestHandLine 1031 100", "PanelKey 1031"}},
        {3036, 0, {"RequestHandLine 3036 100", "PanelKey 3036"}},
        {993, 0x400, {"RequestHandLine 1035 100", "PanelKey 993"}},
        {994, 0x100 | 0x400, {"RequestHandLine 1032 100", "PanelKey 994"}},  // the first axis held
        {2994, 0x800, {"RequestHandLine 3038 100", "PanelKey 2994"}},
        {993, 0x1000, {"RequestSpindle -20", "PanelKey 993"}},
        {994, 0x2000, {"RequestNextTool", "PanelKey 994"}},
        {993, 0x2000, {"RequestPreviousTool", "PanelKey 993"}},
        {993, 0, {"PanelKey 993"}},
        {1002, 0, {"RequestSpindle 20", "PanelKey 1002"}},
        {1053, 0, {"RequestNextTool", "PanelKey 1053"}},
        {-1, 0, {"PanelKey -1"}},
        {996, 0, {"PanelKey 996"}},
        {1004, 0, {"PanelKey 1004"}},
        {1005, 0, {"RequestSpindle 0", "PanelKey 1005"}},
        {1054, 0, {"RequestMistCoolant 0"}},
        {1056, 0, {"RequestFloodCoolant 0"}},
        {0, 0, {}},
    };
    for (const Case& c : cases) {
        ViewRig rig;
        // Set before the key is handled, because 993 alone has four different outcomes depending
        // on these bits.
        rig.link.keyState = c.keyState;
        rig.view.HandleUserKey(c.key);
        EXPECT_EQ(rig.log.Take(), c.calls) << c.key << " bits " << c.keyState;
    }
}

// Each block changes one condition on its own rig, so no state carries over. Some conditions hold
// back only the worker's request and still pass the key to the host, others swallow the key
// altogether; the expected logs keep the two apart.
TEST(PanelKeys, HandCommandsNeedManualModeAnIdleWorkerAndEnabledControls)
{
    {
        ViewRig rig;  // automatic mode: only the host's keys
        rig.host.manual = false;
        for (int key : {1031, 1002, 994})
            rig.view.HandleUserKey(key);
        EXPECT_EQ(rig.log.Take(), (Calls{"PanelKey 1031", "PanelKey 1002", "PanelKey 994"}));
    }
    {
        ViewRig rig;  // a hand request pending: no hand command
        rig.link.pending = 1;
        rig.view.HandleUserKey(1031);
        rig.view.HandleUserKey(996);
        // The jog loses its RequestHandLine but still reaches the host, while 996 leaves no entry
        // at all.
        EXPECT_EQ(rig.log.Take(), Calls{"PanelKey 1031"});
    }
    {
        ViewRig rig;  // busy: jogs wait, the key still goes on
        rig.worker.busy = 1;
        rig.view.HandleUserKey(1033);
        EXPECT_EQ(rig.log.Take(), Calls{"PanelKey 1033"});
    }
    {
        ViewRig rig;  // a jog while a display is edited is dropped whole
        rig.view.SetEdited(1);
        rig.view.HandleUserKey(1031);
        EXPECT_EQ(rig.log.Take(), Calls{});
    }
    {
        ViewRig rig;  // controls disabled: a held key counts as released
        rig.view.SetOption(0, 0, 0);
        rig.view.HandleUserKey(1031);
        rig.view.HandleUserKey(1004);
        // Key -1 gets through even with the controls disabled, unlike 1031 and 1004 before it.
        rig.view.HandleUserKey(-1);
        EXPECT_EQ(rig.log.Take(), Calls{"PanelKey -1"});
    }
    {
        ViewRig rig;  // no tools key while a program runs
        rig.view.SetRunning(true);
        rig.view.HandleUserKey(996);
        EXPECT_EQ(rig.log.Take(), Calls{});
    }
}

// A release (key 0) is passed on only while a key sent earlier is still to be cleared. Five calls
// therefore give four entries: the second 0 in a row has nothing left to clear, just as a 0 on a
// fresh rig logs nothing.
TEST(PanelKeys, HeldHostKeyReachesTheWorkerOnceAndItsReleaseClearsIt)
{
    ViewRig rig;
    rig.host.manual = false;
    rig.view.HandleUserKey(1004);
    rig.view.HandleUserKey(0);
    rig.view.HandleUserKey(0);
    rig.view.HandleUserKey(1052);
    rig.view.HandleUserKey(0);
    EXPECT_EQ(rig.log.Take(), (Calls{"PanelKey 1004", "PanelKey 0", "PanelKey 1052", "PanelKey 0"}));

    rig.view.HandleUserKey(1011);  // a mode key the host accepts
    EXPECT_TRUE(rig.view.IsModeRequestPending());
}

// The logged argument carries the lamp's present value: 1 for mist once indicator 2 is lit, 0 for
// flood, whose lamp was left alone.
TEST(PanelKeys, CoolantKeysAskForTheOppositeOfTheLamp)
{
    ViewRig rig;
    rig.view.SetIndicator(2, 1);
    rig.view.HandleUserKey(1054);
    rig.view.HandleUserKey(1056);
    EXPECT_EQ(rig.log.Take(), (Calls{"RequestMistCoolant 1", "RequestFloodCoolant 0"}));
}

// A step adds or subtracts 20 on the signed speed, so a step down from -100 gives -120, a faster
// turn the other way. StartSpindle is called directly, which is why no PanelKey follows in the
// log.
TEST(PanelKeys, SpindleSteps)
{
    struct Case {
        double commanded;
        int key;
        int restricts;
        const char* sent;  // null: refused
        // The commanded speed follows each request that was sent and keeps its old value when the
        // step is refused.
        double after;
    } const cases[] = {
        {100, 1003, 0, "RequestSpindle 80", 80},
        {10, 1002, 0, "RequestSpindle 20", 20},  // below 20 counts as standing
        {20, 1003, 0, "RequestSpindle 0", 0},
        {-100, 1003, 0, "RequestSpindle -120", -120},
        {500, 1001, 0, "RequestSpindle 0", 0},
        {0, 1002, 1, "RequestSpindle 20", 20},  // a restricting driver: a start from a standstill
        {100, 1002, 1, nullptr, 100},           // ... but no change of a turning spindle
        {100, 1001, 1, "RequestSpindle 0", 0},  // ... and a stop
    };
    for (const Case& c : cases) {
        ViewRig rig;
        rig.driver.restrictsSpindle = c.restricts;
        rig.view.SetCommandedSpeed(c.commanded);
        // The key in the table serves only to pick the direction: 0 stops, 1 steps up, -1 steps
        // down.
        rig.view.StartSpindle(c.key == 1001 ? 0.0 : (c.key == 1002 ? 1.0 : -1.0));
        // A std::string must not be built from a null pointer, so a refused step is turned into an
        // empty list here.
        const Calls expected = c.sent ? Calls{c.sent} : Calls{};
        EXPECT_EQ(rig.log.Take(), expected) << c.commanded << " " << c.key;
        EXPECT_EQ(rig.view.CommandedSpindleSpeed(), c.after) << c.commanded << " " << c.key;
    }
}

// Only the size of the typed number counts; its own sign is dropped. At 500 a typed -800 with
// direction -1 still sends 800, because the spindle already turns that way. From a standstill the
// direction decides: 800 with -1 sends -800. The text may also be an expression, so 2*400 sends
// 800.
TEST(PanelKeys, TypedSpindleSpeedTakesTheTurningDirectionElseThePressedOne)
{
    struct Case {
        double commanded;
        const char* typed;
        double direction;
        double sent;
    } const cases[] = {
        {500, "800", -1, 800}, {500, "-800", -1, 800}, {-500, "800", 1, -800}, {0, "800", -1, -800},
        {0, "-800", 1, 800},   {0, "2*400", 1, 800},   {0, "", 1, 0},
    };
    for (const Case& c : cases) {
        ViewRig rig;
        rig.view.SetCommandedSpeed(c.commanded);
        // Display 5 has to be marked as edited first; otherwise StartSpindle would make a step of
        // 20 instead of reading the text.
        rig.view.SetEdited(5);
        rig.view.SpindleEdit()->setText(QString::fromUtf8(c.typed));
        rig.view.StartSpindle(c.direction);
        EXPECT_EQ(rig.log.Take(), Calls{"RequestSpindle " + Num(c.sent)}) << c.typed;
        EXPECT_EQ(rig.view.TypedSpindleSpeed(), c.sent) << c.typed;
        // Taking the typed speed also ends the edit.
        EXPECT_EQ(rig.view.EditedDisplay(), 0);
    }
}

TEST(PanelKeys, FaultyTypedSpeedIsShownAndTheSpeedStays)
{
    ViewRig rig;
    std::vector<platform::PromptRequest> prompts;
    // The handler answers in place of a message box, which would block the test, and keeps the
    // request for the checks below.
    platform::PromptHandler previous = platform::SetPromptHandler([&](const platform::PromptRequest& request) {
        prompts.push_back(request);
        return platform::answer::Ok;
    });
    rig.view.SetCommandedSpeed(300);
    rig.view.SetEdited(5);
    rig.view.SpindleEdit()->setText(QStringLiteral("800+*"));
    rig.view.StartSpindle(1.0);
    // Restored before the first ASSERT, which leaves the test on failure: the handler refers to
    // the local list and must not outlive it.
    platform::SetPromptHandler(previous);
    ASSERT_EQ(prompts.size(), 1u);
    EXPECT_FALSE(prompts[0].text.empty());
    EXPECT_EQ(prompts[0].type & platform::box::IconMask, platform::box::IconStop);
    EXPECT_TRUE(prompts[0].type & platform::box::TopMost);
    EXPECT_EQ(rig.view.EditedDisplay(), 0);
    // The old speed is sent again unchanged; the key does not fall back to a step, which would
    // have given 320.
    EXPECT_EQ(rig.log.Take(), Calls{"RequestSpindle 300"});
}

// The steps of a case run on one rig, so each depends on those before it. Nothing is sent when the
// selector agrees with the mode (0x1 in mode 1) or has not moved. With several bits set the lower
// one wins: 0x1 with 0x2 gives 1013, and 0x4 with 0x10 gives 1011 and leaves the hand wheel.
TEST(PanelKeys, ModeSelector)
{
    struct Step {
        int bits;
        Calls calls;
        bool wheel;
    };
    struct Case {
        int mode;
        std::vector<Step> steps;
    } const cases[] = {
        {3, {{0x1, {"PanelKey 1013"}, false}, {0x1, {}, false}, {0x2, {"PanelKey 1014"}, false}}},
        {1, {{0x1, {}, false}, {0x8, {}, false}, {0x4, {"PanelKey 1011"}, false}}},
        {1, {{0x10, {"PanelKey 1011"}, true}, {0x10 | 0x4, {"PanelKey 1011"}, false}}},
        {2, {{0x2, {}, false}, {0x1 | 0x2, {"PanelKey 1013"}, false}}},
    };
    for (const Case& c : cases) {
        ViewRig rig;
        rig.view.SetMode(c.mode);
        // Drops whatever SetMode logged, so the first step sees only its own calls.
        rig.log.Take();
        for (const Step& step : c.steps) {
            rig.link.keyState = step.bits;
            rig.view.PollModeKeys();
            EXPECT_EQ(rig.log.Take(), step.calls) << c.mode << " bits " << step.bits;
            EXPECT_EQ(rig.view.IsHandWheelMode(), step.wheel) << c.mode << " bits " << step.bits;
        }
    }
}

TEST(PanelKeys, SelectorToHandWheelInManualModeSwitchesTheAnimation)
{
    ViewRig rig;
    rig.view.SetMode(3);
    rig.log.Take();
    rig.link.keyState = 0x10;
    rig.view.PollModeKeys();
    EXPECT_TRUE(rig.view.IsHandWheelMode());
    EXPECT_EQ(rig.view.Mode(), 3);
    EXPECT_EQ(rig.view.AnimationId(), CPanelAnimation::kHandWheel);
    EXPECT_EQ(rig.log.Take(), (Calls{"SetHandFeed 100", "SetFactors 1 1"}));  // no mode key: already manual
    // 0x4 also means manual mode, so only the hand wheel is left and the manual picture returns.
    rig.link.keyState = 0x4;
    rig.view.PollModeKeys();
    EXPECT_EQ(rig.view.AnimationId(), CPanelAnimation::kManual);
}

// Both keys of a pair stand for the same axis, whatever their direction: 1031 chooses axis 0 and
// 1032 then takes it back, giving -1. An added 2000 makes no difference, so 3035 chooses axis 2 as
// 1035 would.
TEST(PanelKeys, JogKeyInHandWheelModeSelectsThenDeselectsTheAxis)
{
    ViewRig rig;
    rig.view.SetHandWheelModeValue(true);
    rig.worker.userKey = 0;  // the key is released at once
    rig.view.HandleUserKey(1031);
    EXPECT_EQ(rig.view.HandWheelAxis(), 0);
    // The wheel is first cleared with an empty name and then given the new axis; deselecting logs
    // the clearing alone.
    EXPECT_EQ(rig.log.Take(), (Calls{"SetHandWheel ", "Highlight 0", "SetHandWheel X", "PanelKey 1031"}));
    rig.view.HandleUserKey(1032);
    EXPECT_EQ(rig.view.HandWheelAxis(), -1);
    EXPECT_EQ(rig.log.Take(), (Calls{"SetHandWheel ", "PanelKey 1032"}));
    rig.view.HandleUserKey(3035);
    EXPECT_EQ(rig.view.HandWheelAxis(), 2);
    EXPECT_EQ(rig.log.Take(), (Calls{"SetHandWheel ", "Highlight 2", "SetHandWheel Z", "PanelKey 3035"}));

    rig.worker.userKey = 1037;
    rig.view.HandleUserKey(1037);
    EXPECT_EQ(rig.view.HandWheelAxis(), 3);
}

TEST(PanelKeys, AHeldHandWheelKeyChoosesTheAxisOncePerPressWithoutWaiting)
{
    ViewRig rig;
    rig.view.SetHandWheelModeValue(true);
    // Held for good: the key timer sees it at every poll, and the view must not wait for its release
    // (the release reaches the key state only through the event loop the view would block).
    rig.worker.userKey = 1031;
    rig.worker.userKeyReads = 0;
    // The even count matters: toggling at every poll would end at -1, while a single choice ends
    // at 0.
    for (int poll = 0; poll < 4; ++poll)
        rig.view.HandleUserKey(1031);
    EXPECT_EQ(rig.view.HandWheelAxis(), 0) << "chosen once, not toggled at every poll";
    EXPECT_EQ(rig.worker.userKeyReads.load(), 0) << "no key read inside the key handling";
    rig.worker.userKey = 0;
    rig.view.HandleUserKey(0);
    rig.view.HandleUserKey(1031);
    EXPECT_EQ(rig.view.HandWheelAxis(), -1) << "a new press toggles the choice off";
    // No release comes between 1031 and 1035; the change of code alone makes it a new press.
    rig.view.HandleUserKey(1035);
    EXPECT_EQ(rig.view.HandWheelAxis(), 2) << "another key is a new press";
}
