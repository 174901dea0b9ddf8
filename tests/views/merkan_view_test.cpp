// The CNC panel view against a scripted worker: the axis and tool displays in diameter and radius
// display, the worker's indicators and work modes, the fault reset, and the operator's input through
// keys and the mouse: typed presets and hand moves, refused entries, zeroing, the reference
// question, the jog arrows held and released, rapid traverse with Ctrl and tool calibration.
#include <QLineEdit>
#include <QShortcut>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>

#include "panel/views/controls/button_st.h"
#include "panel/views/controls/marked_static.h"
#include "panel/views/merkan_view.h"
#include "platform/keystate.h"
#include "platform/prompt.h"
#include "tests/support/mnemonics.h"
#include "tests/views/view_rig.h"
#include "widgets/calculator_edit.h"

using Calls = std::vector<std::string>;

namespace {

// The CNC panel bound to the fakes, in manual mode, with X at 12.5 (radius) and Z at 7.
struct MerkanRig {
    CallLog log;
    FakeHost host{log};
    FakeDriver driver;
    FakeWorker worker{log};
    FakeLink link{log, worker, &host, &driver};
    CMerkanView view;
    std::vector<platform::PromptRequest> prompts;
    int promptAnswer = platform::answer::Yes;

    explicit MerkanRig(std::map<std::string, int> ini = {})
    {
        platform::ReleaseAllKeys();
        platform::SetPromptHandler([this](const platform::PromptRequest& request) {
            prompts.push_back(request);
            return promptAnswer;
        });
        host.ini = std::move(ini);
        link.touchScreen = 1;
        link.handWheel = 0;
        SetPosition(12.5, 7.0);
        view.SetWorkerLink(&link);
        view.SetLibraryHost(&host);
        view.resize(820, 480);
        view.OnInitialUpdate();
        view.show();
        view.SetMode(CZelvoView::kModeManual);
        view.HandleUserKey(0);
        Refresh();
        log.Take();
    }
    ~MerkanRig()
    {
        view.OnDestroy();
        platform::SetPromptHandler({});
        platform::ReleaseAllKeys();
    }

    // Actual and wanted position alike (nothing left to go).
    void SetPosition(double x, double z)
    {
        worker.position.m_start[0] = worker.position.m_end[0] = x;
        worker.position.m_start[2] = worker.position.m_end[2] = z;
    }
    void Refresh() { view.OnRefreshDisplay(CZelvoView::kRefreshTimer, 0); }
    QString Text(int id) const { return view.Display(id)->Text(); }
    // The recorded calls that start with prefix.
    Calls Taken(const std::string& prefix)
    {
        Calls found;
        for (std::string& call : log.Take())
            if (call.rfind(prefix, 0) == 0)
                found.push_back(std::move(call));
        return found;
    }
    // Types text into the field over what it holds; a blank text is set directly, because the
    // panel swallows the space key.
    void Type(COXCalculatorEdit* field, const QString& text)
    {
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Backspace);
        if (!text.isEmpty() && text.trimmed().isEmpty())
            field->setText(text);
        else
            QTest::keyClicks(field, text);
    }
};

}  // namespace

TEST(MerkanView, AxisTextsInDiameterAndRadiusDisplay)
{
    MerkanRig rig;
    rig.worker.position.m_end[0] = 13.5;  // 1 mm to go in X (radius)
    rig.worker.position.m_end[2] = 4.0;
    rig.view.UpdatePosition(0, 0);
    EXPECT_EQ(rig.Text(CMerkanView::kIdX), " +25.000");
    EXPECT_EQ(rig.Text(CMerkanView::kIdDistanceX), "  +2.000");
    EXPECT_EQ(rig.Text(CMerkanView::kIdZ), "  +7.000");
    EXPECT_EQ(rig.Text(CMerkanView::kIdDistanceZ), "  -3.000");

    // Radius programming from the worker: X is written again at once, though it did not move.
    rig.view.SetIndicator(5, 0);
    rig.Refresh();
    EXPECT_FALSE(rig.view.IsDiameterDisplay());
    EXPECT_FALSE(rig.view.Button(CMerkanView::kIdDiameter)->GetCheck());
    EXPECT_EQ(rig.Text(CMerkanView::kIdX), " +12.500");
    EXPECT_EQ(rig.Text(CMerkanView::kIdDistanceX), "  +1.000");
    EXPECT_EQ(rig.Text(CMerkanView::kIdZ), "  +7.000");

    // The diameter button switches back the same way.
    QTest::mouseClick(rig.view.Button(CMerkanView::kIdDiameter), Qt::LeftButton);
    rig.Refresh();
    EXPECT_TRUE(rig.view.IsDiameterDisplay());
    EXPECT_EQ(rig.Text(CMerkanView::kIdX), " +25.000");
}

TEST(MerkanView, ToolDisplaysFollowTheCurrentTool)
{
    MerkanRig rig;
    rig.worker.tool.Number = 7;
    rig.worker.tool.PrimX = 1.25;
    rig.worker.tool.SecX = -0.5;
    rig.worker.tool.PrimZ = 3.0;
    rig.Refresh();
    EXPECT_EQ(rig.Text(CZelvoView::kIdTool), "7");
    EXPECT_EQ(rig.Text(CMerkanView::kIdPrimaryX), "1.25");
    EXPECT_EQ(rig.Text(CMerkanView::kIdSecondaryX), "-0.5");
    EXPECT_EQ(rig.Text(CMerkanView::kIdPrimaryZ), "3");
    EXPECT_EQ(rig.Text(CMerkanView::kIdSecondaryZ), "0");
}

TEST(MerkanView, ReferenceIndicatorsHighlightAndLabelTheAxes)
{
    MerkanRig rig;
    const QColor highlighted(255, 218, 185), normal(0, 0, 64);
    auto* x = rig.view.Display(CMerkanView::kIdX);
    auto* z = rig.view.Display(CMerkanView::kIdZ);
    QWidget* labelX = rig.view.Control(CMerkanView::kIdReferenceXLabel);
    QWidget* labelZ = rig.view.Control(CMerkanView::kIdReferenceZLabel);

    rig.view.SetIndicator(7, -1);
    EXPECT_EQ(x->BkColor(), highlighted);
    EXPECT_EQ(z->BkColor(), highlighted);
    EXPECT_FALSE(labelX->isHidden());
    EXPECT_FALSE(labelZ->isHidden());

    rig.view.SetIndicator(8, 3);  // the C axis: nothing of X and Z changes
    EXPECT_FALSE(labelX->isHidden());
    EXPECT_FALSE(labelZ->isHidden());

    rig.view.SetIndicator(8, 0);
    EXPECT_EQ(x->BkColor(), normal);
    EXPECT_TRUE(labelX->isHidden());
    EXPECT_EQ(z->BkColor(), highlighted);
    EXPECT_FALSE(labelZ->isHidden());
}

TEST(MerkanView, FaultResetClearsOneFaultPerPress)
{
    MerkanRig rig;
    QWidget* reset = rig.view.Control(CMerkanView::kIdFaultReset);
    EXPECT_TRUE(reset->isHidden());
    rig.driver.faultyUnits = {0, 100};
    rig.Refresh();
    EXPECT_FALSE(reset->isHidden());
    EXPECT_TRUE(rig.view.Control(CMerkanView::kIdJogZMinus)->isHidden());

    rig.view.OnCommand(CMerkanView::kIdFaultReset);
    EXPECT_EQ(rig.driver.resets, std::vector<int>{0});
    rig.view.OnCommand(CMerkanView::kIdFaultReset);
    EXPECT_EQ(rig.driver.resets, (std::vector<int>{0, 100}));
    rig.view.OnCommand(CMerkanView::kIdFaultReset);  // nothing left
    EXPECT_EQ(rig.driver.resets.size(), 2u);

    rig.Refresh();
    EXPECT_TRUE(reset->isHidden());
    EXPECT_FALSE(rig.view.Control(CMerkanView::kIdJogZMinus)->isHidden());
}

TEST(MerkanView, CaptionsWithAMnemonicDrawNoAmpersand)
{
    MerkanRig rig;
    EXPECT_EQ(LabelsShowingTheirAmpersand(rig.view), QStringList());
    // The correction buttons carry their mnemonic as a shortcut; the button draws it underlined.
    EXPECT_EQ(rig.view.Button(CMerkanView::kIdPrimary)->shortcut(), QKeySequence(Qt::ALT | Qt::Key_P));
}

TEST(MerkanView, LabelsOnTheBackgroundReadInEveryLook)
{
    MerkanRig rig;
    for (const QPalette* look : {&kDarkLook, &kLightLook}) {
        rig.view.setPalette(*look);
        for (int id : std::initializer_list<int>{CMerkanView::kIdDistanceXLabel, CMerkanView::kIdDistanceZLabel,
                                                 CMerkanView::kIdCorrectionXLabel, CMerkanView::kIdCorrectionZLabel,
                                                 CZelvoView::kIdProgramLabel, CZelvoView::kIdFeedLabel,
                                                 CZelvoView::kIdToolLabel})
            EXPECT_TRUE(Readable(rig.view.Display(id)->TextColor(), look->color(QPalette::Window)))
                << id << (look == &kDarkLook ? " dark" : " light");
    }
}

TEST(MerkanView, ControlsFollowTheWorkMode)
{
    {
        MerkanRig rig;  // manual: spindle buttons, jog arrows, G96 and reference buttons enabled
        for (int id : {CMerkanView::kIdSpindlePlus, CMerkanView::kIdSpindleStop, CMerkanView::kIdJogXPlus,
                       CMerkanView::kIdRapid})
            EXPECT_FALSE(rig.view.Control(id)->isHidden()) << id;
        EXPECT_TRUE(rig.view.Control(CMerkanView::kIdConstantSpeed)->isEnabled());

        rig.view.Button(CMerkanView::kIdConstantSpeed)->SetCheck(true);
        rig.view.SetMode(CZelvoView::kModeContinuous);
        EXPECT_EQ(rig.Taken("SetConstantCuttingSpeed"), Calls{"SetConstantCuttingSpeed 0"});
        EXPECT_FALSE(rig.view.Button(CMerkanView::kIdConstantSpeed)->GetCheck());
        EXPECT_FALSE(rig.view.Control(CMerkanView::kIdConstantSpeed)->isEnabled());
        EXPECT_FALSE(rig.view.Control(CMerkanView::kIdReference)->isEnabled());
        for (int id : {CMerkanView::kIdSpindlePlus, CMerkanView::kIdSpindleStop, CMerkanView::kIdJogXPlus,
                       CMerkanView::kIdRapid, CMerkanView::kIdArrowFrame})
            EXPECT_TRUE(rig.view.Control(id)->isHidden()) << id;
    }
    {
        // The mode change switches constant cutting speed off through the button's own checks: no
        // request reaches a worker whose host runs a program or whose controls are off.
        const struct {
            const char* what;
            void (*stage)(MerkanRig&);
        } refused[] = {
            {"host in a run mode", [](MerkanRig& rig) { rig.host.manual = false; }},
            {"controls off", [](MerkanRig& rig) { rig.view.SetOption(0, 0, 0); }},
        };
        for (const auto& c : refused) {
            MerkanRig rig;
            rig.view.Button(CMerkanView::kIdConstantSpeed)->SetCheck(true);
            c.stage(rig);
            rig.view.SetMode(CZelvoView::kModeContinuous);
            EXPECT_EQ(rig.Taken("SetConstantCuttingSpeed"), Calls{}) << c.what;
            EXPECT_FALSE(rig.view.Button(CMerkanView::kIdConstantSpeed)->GetCheck()) << c.what;
        }
    }
    {
        MerkanRig rig;  // a driver that keeps the spindle to itself
        rig.view.SetMode(CZelvoView::kModeContinuous);
        rig.driver.restrictsSpindle = 1;
        rig.view.SetMode(CZelvoView::kModeManual);
        EXPECT_TRUE(rig.view.Control(CMerkanView::kIdSpindlePlus)->isHidden());
        EXPECT_FALSE(rig.view.Control(CMerkanView::kIdJogZPlus)->isHidden());
    }
    {
        MerkanRig rig;  // no screen jog controls by the settings
        rig.link.moveControls = 0;
        rig.view.SetMode(CZelvoView::kModeContinuous);
        rig.view.SetMode(CZelvoView::kModeManual);
        EXPECT_TRUE(rig.view.Control(CMerkanView::kIdJogZPlus)->isHidden());
    }
}

TEST(MerkanInput, PresetAndHandMoveThroughKeys)
{
    struct Case {
        bool diameter;
        Qt::Key axisKey;
        QString typed;
        bool move;  // key 1004 (start) instead of Enter
        std::string expected;
    } const cases[] = {
        {true, Qt::Key_X, "50", false, "PresetAxis 0 X25 Z7"},
        {false, Qt::Key_X, "50", false, "PresetAxis 0 X50 Z7"},
        {true, Qt::Key_Z, "-2*3", false, "PresetAxis 2 X12.5 Z-6"},
        {true, Qt::Key_X, "30", true, "RequestHandMove X15 Z7 F100"},
        {false, Qt::Key_Z, "1.5", true, "RequestHandMove X12.5 Z1.5 F100"},
    };
    for (const Case& c : cases) {
        MerkanRig rig;
        if (!c.diameter)
            rig.view.SetIndicator(5, 0);
        QTest::keyClick(&rig.view, c.axisKey);
        const bool x = c.axisKey == Qt::Key_X;
        COXCalculatorEdit* field = x ? rig.view.EditX() : rig.view.EditZ();
        ASSERT_EQ(rig.view.EditedDisplay(), x ? CMerkanView::kEditX : CMerkanView::kEditZ);
        EXPECT_FALSE(field->isHidden());
        EXPECT_EQ(field->text(), x ? (c.diameter ? "25" : "12.5") : "7");
        EXPECT_EQ(field->selectedText(), field->text());
        EXPECT_TRUE(rig.view.Control(CMerkanView::kIdJogZMinus)->isHidden());
        EXPECT_FALSE(rig.view.Control(CMerkanView::kIdCalibrate)->isHidden());

        rig.Type(field, c.typed);
        if (c.move)
            rig.view.HandleUserKey(1004);
        else
            QTest::keyClick(field, Qt::Key_Return);
        EXPECT_EQ(rig.Taken(c.move ? "RequestHandMove" : "PresetAxis"), Calls{c.expected}) << c.typed.toStdString();
        EXPECT_EQ(rig.view.EditedDisplay(), CMerkanView::kEditNone);
        EXPECT_TRUE(field->isHidden());
        EXPECT_FALSE(rig.view.Control(CMerkanView::kIdJogZMinus)->isHidden());
        EXPECT_TRUE(rig.prompts.empty());
    }
}

TEST(MerkanInput, EmptyOrInvalidEntryIsRefusedWithAMessage)
{
    struct Case {
        QString typed;
        bool move;
        bool empty;
    } const cases[] = {
        {"", false, true}, {"   ", false, true}, {"", true, true}, {"1+", false, false}, {"(2", true, false},
    };
    for (const Case& c : cases) {
        MerkanRig rig;
        QTest::keyClick(&rig.view, Qt::Key_X);
        rig.Type(rig.view.EditX(), c.typed);
        if (c.move)
            rig.view.HandleUserKey(1004);
        else
            QTest::keyClick(rig.view.EditX(), Qt::Key_Return);
        const Calls calls = rig.log.Take();
        for (const std::string& call : calls) {
            EXPECT_EQ(call.find("PresetAxis"), std::string::npos) << call;
            EXPECT_EQ(call.find("RequestHandMove"), std::string::npos) << call;
        }
        ASSERT_EQ(rig.prompts.size(), 1u) << c.typed.toStdString();
        if (c.empty)
            EXPECT_EQ(rig.prompts[0].text, CMerkanView::kEmptyEntryMessage);
        else
            EXPECT_FALSE(rig.prompts[0].text.empty());
        EXPECT_EQ(rig.prompts[0].type & platform::box::IconMask, platform::box::IconStop);
        EXPECT_EQ(rig.view.EditedDisplay(), CMerkanView::kEditNone);
        EXPECT_TRUE(rig.view.EditX()->isHidden());
    }
}

TEST(MerkanInput, EditingSwitchesEndsAndIsRefused)
{
    {
        MerkanRig rig;  // X while Z is edited: the Z edit ends, the X edit starts
        QTest::keyClick(&rig.view, Qt::Key_Z);
        QTest::keyClick(rig.view.EditZ(), Qt::Key_X);
        EXPECT_EQ(rig.view.EditedDisplay(), CMerkanView::kEditX);
        EXPECT_TRUE(rig.view.EditZ()->isHidden());
        EXPECT_EQ(rig.view.EditX()->selectedText(), "25");
    }
    {
        MerkanRig rig;  // a second click on the edited display ends the edit
        QWidget* display = rig.view.Control(CMerkanView::kIdZ);
        QTest::mouseClick(display, Qt::LeftButton);
        EXPECT_EQ(rig.view.EditedDisplay(), CMerkanView::kEditZ);
        QTest::mouseClick(display, Qt::LeftButton);
        EXPECT_EQ(rig.view.EditedDisplay(), CMerkanView::kEditNone);
    }
    {
        MerkanRig rig;  // no edit while the axis has a fault, a request is pending, or outside manual mode
        rig.driver.axisFault = 1;
        rig.view.BeginEditDisplay(true, CMerkanView::kEditX);
        rig.driver.axisFault = 0;
        rig.link.pending = 1;
        rig.view.BeginEditDisplay(true, CMerkanView::kEditX);
        rig.link.pending = 0;
        rig.host.manual = false;
        rig.view.BeginEditDisplay(true, CMerkanView::kEditX);
        EXPECT_EQ(rig.view.EditedDisplay(), CMerkanView::kEditNone);
    }
    {
        MerkanRig rig;  // hand-wheel mode: a click on Z chooses the hand wheel's axis
        rig.link.handWheel = 1;
        rig.link.keyState = 0x10;  // the selector on the hand wheel
        rig.view.PollModeKeys();
        rig.log.Take();
        QTest::mouseClick(rig.view.Control(CMerkanView::kIdZ), Qt::LeftButton);
        EXPECT_EQ(rig.view.EditedDisplay(), CMerkanView::kEditZ);
        EXPECT_EQ(rig.view.HandWheelAxis(), 2);
        EXPECT_EQ(rig.Taken("SetHandWheel"), (Calls{"SetHandWheel ", "SetHandWheel ", "SetHandWheel Z"}));
        EXPECT_TRUE(rig.view.EditZ()->isHidden());
    }
}

TEST(MerkanInput, HandWheelFeedKeysStepOncePerPressWithoutWaiting)
{
    MerkanRig rig;
    rig.link.handWheel = 1;
    rig.link.keyState = 0x10;  // the selector on the hand wheel
    rig.view.PollModeKeys();
    rig.log.Take();
    rig.worker.userKeyReads = 0;
    rig.worker.userKey = 994;  // held through every poll
    for (int poll = 0; poll < 3; ++poll)
        rig.view.HandleUserKey(994);
    EXPECT_EQ(rig.Taken("HandWheelStep"), Calls{"HandWheelStepUp"});
    EXPECT_EQ(rig.worker.userKeyReads.load(), 0) << "no key read inside the key handling";
    rig.view.HandleUserKey(0);
    rig.view.HandleUserKey(994);
    rig.view.HandleUserKey(993);
    EXPECT_EQ(rig.Taken("HandWheelStep"), (Calls{"HandWheelStepUp", "HandWheelStepDown"}));
}

// The panel beside an editor in one window: an edit that a timer, the worker or a mode change ends
// leaves the keyboard where the user is, and gives it to the view only when it was in the panel.
TEST(MerkanInput, EditEndedByARefreshLeavesTheFocusWhereTheUserIs)
{
    struct Case {
        const char* what;
        void (*end)(MerkanRig&);
    } const cases[] = {
        {"fault seen by the refresh",
         [](MerkanRig& rig) {
             rig.driver.faultyUnits = {0};
             rig.Refresh();
         }},
        {"mode change", [](MerkanRig& rig) { rig.view.SetMode(CZelvoView::kModeBlock); }},
        {"program end", [](MerkanRig& rig) { rig.view.OnProgramEnd(); }},
        {"zero key from the key timer",
         [](MerkanRig& rig) {
             rig.worker.userKey = 8;
             rig.view.OnTimer(CZelvoView::kKeyTimer);
             rig.worker.userKey = 0;
         }},
    };
    for (const Case& c : cases) {
        for (const bool userInEditor : {true, false}) {
            QWidget window;
            auto* editor = new QLineEdit(&window);
            MerkanRig rig;
            rig.view.setParent(&window);
            rig.view.move(0, 40);
            window.resize(820, 520);
            window.show();
            window.activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

            QTest::keyClick(&rig.view, Qt::Key_X);
            ASSERT_EQ(rig.view.EditedDisplay(), CMerkanView::kEditX);
            ASSERT_TRUE(rig.view.EditX()->hasFocus());
            if (userInEditor)
                editor->setFocus();
            c.end(rig);
            EXPECT_EQ(rig.view.EditedDisplay(), CMerkanView::kEditNone) << c.what;
            if (userInEditor)
                EXPECT_TRUE(editor->hasFocus()) << c.what;
            else
                EXPECT_TRUE(rig.view.hasFocus()) << c.what;
        }
    }

    // The user ending the edit in the panel gives the panel the keyboard, wherever it was.
    QWidget window;
    auto* editor = new QLineEdit(&window);
    MerkanRig rig;
    rig.view.setParent(&window);
    rig.view.move(0, 40);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QTest::mouseClick(rig.view.Control(CMerkanView::kIdZ), Qt::LeftButton);
    ASSERT_EQ(rig.view.EditedDisplay(), CMerkanView::kEditZ);
    editor->setFocus();
    QTest::mouseClick(rig.view.Control(CMerkanView::kIdZ), Qt::LeftButton);
    EXPECT_EQ(rig.view.EditedDisplay(), CMerkanView::kEditNone);
    EXPECT_TRUE(rig.view.hasFocus());
}

// A value typed in an earlier edit is gone with it: after a hand-wheel axis choice, Enter or Start
// find no value and refuse, while the zero key still zeroes the chosen axis.
// The program's window binds Esc, F2 and F3 to commands of its own. The panel looks at its keys
// before those shortcuts, as a key reaches the view's key table before the window's: Esc still
// ends an edit and F3 still starts the spindle, and then the window's command runs as well, while
// a key the panel swallows (Space) never reaches a shortcut.
TEST(MerkanInput, PanelKeysComeBeforeTheWindowsShortcuts)
{
    MerkanRig rig;
    std::map<int, int> fired;
    for (int key : {int(Qt::Key_Escape), int(Qt::Key_F3), int(Qt::Key_Space)}) {
        auto* shortcut = new QShortcut(QKeySequence(key), &rig.view);
        shortcut->setContext(Qt::WindowShortcut);
        QObject::connect(shortcut, &QShortcut::activated, [&fired, key] { ++fired[key]; });
    }
    rig.view.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&rig.view));

    QTest::keyClick(&rig.view, Qt::Key_X);
    ASSERT_EQ(rig.view.EditedDisplay(), CMerkanView::kEditX);
    QTest::keyClick(rig.view.EditX(), Qt::Key_Escape);
    EXPECT_EQ(rig.view.EditedDisplay(), CMerkanView::kEditNone) << "Esc ends the edit";
    EXPECT_EQ(fired[Qt::Key_Escape], 1) << "and the window's Esc command runs too";

    rig.log.Take();
    QTest::keyClick(&rig.view, Qt::Key_F3);
    const Calls calls = rig.log.Take();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "RequestSpindle 20"), 1) << "started once";
    EXPECT_EQ(fired[Qt::Key_F3], 1);

    QTest::keyClick(&rig.view, Qt::Key_Space);
    EXPECT_EQ(fired[Qt::Key_Space], 0) << "a swallowed key goes no further";
}

TEST(MerkanInput, HandWheelAxisChoiceIgnoresAValueTypedInAnEarlierEdit)
{
    struct Case {
        const char* what;
        void (*act)(MerkanRig&);
        std::string expected;  // the call that reached the worker, or none
    } const cases[] = {
        {"Enter", [](MerkanRig& rig) { QTest::keyClick(&rig.view, Qt::Key_Return); }, ""},
        {"start key", [](MerkanRig& rig) { rig.view.HandleUserKey(1004); }, ""},
        {"zero key", [](MerkanRig& rig) { rig.view.HandleUserKey(8); }, "PresetAxis 0 X0 Z7"},
    };
    for (const Case& c : cases) {
        MerkanRig rig;
        rig.link.handWheel = 1;
        QTest::keyClick(&rig.view, Qt::Key_X);
        rig.Type(rig.view.EditX(), "30");
        QTest::keyClick(rig.view.EditX(), Qt::Key_Escape);
        ASSERT_EQ(rig.view.EditedDisplay(), CMerkanView::kEditNone);

        rig.link.keyState = 0x10;  // the selector on the hand wheel
        rig.view.PollModeKeys();
        QTest::mouseClick(rig.view.Control(CMerkanView::kIdX), Qt::LeftButton);
        ASSERT_EQ(rig.view.EditedDisplay(), CMerkanView::kEditX) << c.what;
        ASSERT_TRUE(rig.view.EditX()->isHidden());
        rig.log.Take();
        c.act(rig);
        Calls moves;
        for (const std::string& call : rig.log.Take())
            if (call.rfind("PresetAxis", 0) == 0 || call.rfind("RequestHandMove", 0) == 0)
                moves.push_back(call);
        EXPECT_EQ(moves, c.expected.empty() ? Calls{} : Calls{c.expected}) << c.what;
        if (c.expected.empty()) {
            ASSERT_EQ(rig.prompts.size(), 1u) << c.what;
            EXPECT_EQ(rig.prompts[0].text, CMerkanView::kEmptyEntryMessage);
        }
        EXPECT_EQ(rig.view.EditedDisplay(), CMerkanView::kEditNone) << c.what;
    }
}

TEST(MerkanInput, ZeroKeyPresetsTheAxesTheSettingsName)
{
    struct Case {
        int zeroX;
        int zeroZ;
        Calls expected;
    } const cases[] = {
        {1, 0, {"PresetAxis 0 X0 Z7"}},
        {0, 1, {"PresetAxis 2 X12.5 Z0"}},
        {1, 1, {"PresetAxis 0 X0 Z7", "PresetAxis 2 X12.5 Z0"}},
    };
    for (const Case& c : cases) {
        MerkanRig rig({{"LatheReference/K_CLR_X", c.zeroX}, {"LatheReference/K_CLR_Z", c.zeroZ}});
        rig.view.HandleUserKey(8);
        EXPECT_EQ(rig.Taken("PresetAxis"), c.expected);
        EXPECT_TRUE(rig.prompts.empty());
    }
    MerkanRig rig;  // with Z edited only Z is zeroed
    QTest::keyClick(&rig.view, Qt::Key_Z);
    rig.view.HandleUserKey(8);
    EXPECT_EQ(rig.Taken("PresetAxis"), Calls{"PresetAxis 2 X12.5 Z0"});
}

TEST(MerkanInput, MoveButtonsNeedG01InHandMode)
{
    {
        MerkanRig rig({{"CNC/HasG01InHand", 1}});
        EXPECT_TRUE(rig.view.HasG01InHand());
        QTest::keyClick(&rig.view, Qt::Key_Z);
        EXPECT_FALSE(rig.view.Control(CMerkanView::kIdMoveZ)->isHidden());
        rig.Type(rig.view.EditZ(), "-4");
        QTest::mouseClick(rig.view.Button(CMerkanView::kIdMoveZ), Qt::LeftButton);
        EXPECT_EQ(rig.Taken("RequestHandMove"), Calls{"RequestHandMove X12.5 Z-4 F100"});
    }
    {
        MerkanRig rig;
        QTest::keyClick(&rig.view, Qt::Key_Z);
        EXPECT_TRUE(rig.view.Control(CMerkanView::kIdMoveZ)->isHidden());
        rig.view.OnCommand(CMerkanView::kIdMoveZ);  // without G01 in hand mode it only ends the edit
        EXPECT_TRUE(rig.Taken("RequestHandMove").empty());
        EXPECT_EQ(rig.view.EditedDisplay(), CMerkanView::kEditNone);
    }
}

TEST(MerkanInput, ReferenceAsksForTheAxisTheDriverReferences)
{
    {
        MerkanRig rig;  // all axes together
        rig.driver.referenceMode = 2;
        rig.view.HandleUserKey(1051);
        ASSERT_EQ(rig.prompts.size(), 1u);
        EXPECT_EQ(rig.prompts[0].text, "Provést referenci (všechny osy) ?");
        EXPECT_EQ(rig.prompts[0].type, platform::box::YesNo | platform::box::IconQuestion | platform::box::TopMost);
        EXPECT_EQ(rig.Taken("RequestReference"), Calls{"RequestReference -1"});
    }
    {
        MerkanRig rig;  // one axis at a time: the edited one; answered No
        rig.driver.referenceMode = 1;
        rig.view.HandleUserKey(1051);
        EXPECT_TRUE(rig.prompts.empty());
        QTest::keyClick(&rig.view, Qt::Key_Z);
        rig.promptAnswer = platform::answer::No;
        rig.view.OnCommand(CMerkanView::kIdReference);
        ASSERT_EQ(rig.prompts.size(), 1u);
        EXPECT_EQ(rig.prompts[0].text, "Provést referenci (osa Z) ?");
        EXPECT_TRUE(rig.Taken("RequestReference").empty());
        EXPECT_EQ(rig.view.EditedDisplay(), CMerkanView::kEditNone);
    }
}

TEST(MerkanInput, JogArrowMovesWhileHeldAndStopsOnRelease)
{
    MerkanRig rig;
    QWidget* arrow = rig.view.Control(CMerkanView::kIdJogZMinus);
    ASSERT_FALSE(arrow->isHidden());
    // What the worker reports while jogging: the key inside its rectangle while the button is held.
    const auto reported = [&rig] {
        int x = 0, y = 0;
        platform::CursorPosition(x, y);
        const ScreenRect& r = rig.link.userKeyRect;
        return platform::IsKeyDown(platform::Key::LButton) && x >= r.left && x < r.right && y >= r.top && y < r.bottom;
    };

    QTest::mousePress(arrow, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    EXPECT_EQ(rig.log.Take(), (Calls{"SetUserKeyRect 1035", "RequestHandLine 1035 100"}));
    EXPECT_TRUE(reported());
    const QPoint inside = arrow->mapToGlobal(QPoint(0, 0));
    EXPECT_EQ(rig.link.userKeyRect.left, inside.x());
    EXPECT_EQ(rig.link.userKeyRect.right, inside.x() + arrow->width());

    // Dragged off the arrow the key is no longer reported; back on it, it is again.
    QTest::mouseMove(arrow, QPoint(arrow->width() + 30, 10));
    EXPECT_FALSE(reported());
    QTest::mouseMove(arrow, QPoint(5, 5));
    EXPECT_TRUE(reported());

    QTest::mouseRelease(arrow, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    EXPECT_FALSE(reported());
    EXPECT_FALSE(platform::IsKeyDown(platform::Key::LButton));

    // With rapid traverse on the code is a rapid one; while a request is pending nothing starts.
    rig.view.Button(CMerkanView::kIdRapid)->SetLamp(true, Qt::red);
    QTest::mousePress(rig.view.Control(CMerkanView::kIdJogXPlus), Qt::LeftButton);
    QTest::mouseRelease(rig.view.Control(CMerkanView::kIdJogXPlus), Qt::LeftButton);
    EXPECT_EQ(rig.Taken("RequestHandLine"), Calls{"RequestHandLine 3032 100"});
    rig.link.pending = 1;
    QTest::mousePress(arrow, Qt::LeftButton);
    QTest::mouseRelease(arrow, Qt::LeftButton);
    EXPECT_TRUE(rig.Taken("RequestHandLine").empty());
    EXPECT_FALSE(platform::IsKeyDown(platform::Key::LButton));
}

TEST(MerkanInput, RapidTraverseLastsWhileCtrlIsHeld)
{
    MerkanRig rig;
    CButtonST* rapid = rig.view.Button(CMerkanView::kIdRapid);
    QTest::keyPress(&rig.view, Qt::Key_Control);
    EXPECT_TRUE(rapid->GetCheck());
    EXPECT_TRUE(platform::IsKeyDown(platform::Key::Control));
    EXPECT_EQ(rig.Taken("SetHandFeed"), Calls{"SetHandFeed rapid"});
    rig.Refresh();  // Ctrl still held: the refresh keeps it
    EXPECT_TRUE(rapid->GetCheck());

    QTest::keyRelease(&rig.view, Qt::Key_Control);
    EXPECT_FALSE(rapid->GetCheck());
    EXPECT_EQ(rig.Taken("SetHandFeed"), Calls{"SetHandFeed 100"});

    // Switched on by the mouse without Ctrl, the refresh it asks for switches it off again.
    QTest::mouseClick(rapid, Qt::LeftButton);
    EXPECT_FALSE(rapid->GetCheck());
    EXPECT_EQ(rig.Taken("SetHandFeed"), (Calls{"SetHandFeed rapid", "SetHandFeed 100"}));
}

TEST(MerkanInput, ToolCalibrationStoresTheDistanceFromTheMark)
{
    MerkanRig rig;
    rig.worker.tool.Number = 3;
    rig.worker.tool.PrimX = 9.0;
    rig.worker.tool.SecZ = 4.0;
    QTest::keyClick(&rig.view, Qt::Key_X);
    QTest::keyClick(rig.view.EditX(), Qt::Key_K);
    EXPECT_EQ(rig.worker.tool.PrimX, 0.0);
    EXPECT_EQ(rig.worker.tool.SecZ, 0.0);
    EXPECT_EQ(rig.worker.tool.Number, 3);
    EXPECT_EQ(rig.view.CalibrationMarkX(), 12.5);
    EXPECT_EQ(rig.view.CalibrationMarkZ(), 7.0);
    EXPECT_EQ(rig.view.EditedDisplay(), CMerkanView::kEditNone);

    rig.SetPosition(10.0, 5.5);
    rig.Refresh();
    QTest::keyClick(&rig.view, Qt::Key_X);
    EXPECT_FALSE(rig.view.Control(CMerkanView::kIdPrimary)->isHidden());
    EXPECT_EQ(rig.view.Button(CMerkanView::kIdPrimary)->text(), "&Primární X");
    QTest::keyClick(rig.view.EditX(), Qt::Key_P);
    EXPECT_EQ(rig.worker.tool.PrimX, -2.5);
    QTest::keyClick(&rig.view, Qt::Key_Z);
    QTest::keyClick(rig.view.EditZ(), Qt::Key_N);
    EXPECT_EQ(rig.worker.tool.SecZ, -1.5);
    EXPECT_EQ(rig.worker.tool.PrimZ, 0.0);
}
