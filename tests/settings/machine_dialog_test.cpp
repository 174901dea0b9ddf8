// The machine dialog offscreen, loaded and confirmed without running it: its tabs in and out of
// simulation mode, the work area's floors, the chuck type's enabling, the tool side, OK against
// Cancel, the remembered tab and the page's own wrapping Tab order.
#include <QAbstractButton>
#include <QApplication>
#include <QRadioButton>
#include <QTest>

#include <vector>

#include "panel/sim/workpiece.h"
#include "panel/views/settings/form_pictures.h"
#include "tests/settings/settings_rig.h"

namespace {

// Drives the machine dialog through its own controls and checks both what its pages show and what
// reaches the two stores behind them: the global machine settings and the CSimConfig given to the
// constructor. The usual path is to fill the stores, build the dialog, change some controls, call
// accept or reject, and read the stores again. The chuck test also runs the simulation's fitting
// by itself, so that the page's enabling is held against real geometry. The base fixture puts the
// machine settings back and resets the remembered tab, so a test may change both. The last test
// needs no dialog and checks the search for the next Tab stop alone.
class MachineDialog : public SettingsTest {};

// Reads the labels in bar order, so comparing the vectors checks the number and order of the tabs
// as well as their texts.
std::vector<QString> TabLabels(CIbTabCtrl& tabs)
{
    std::vector<QString> labels;
    for (int i = 0; i < tabs.TabBar()->count(); ++i)
        labels.push_back(tabs.TabBar()->tabText(i));
    return labels;
}

// The mode is fixed by the constructor argument, so each case needs a dialog of its own.
TEST_F(MachineDialog, ChuckPageAndTailstockSwitchOnlyInSimulationMode)
{
    const QString area = QStringLiteral("Pracovní oblast, referenční bod, hrot");
    const QString chuck = QStringLiteral("Upínač obrobků");
    const QString side = QStringLiteral("Orientace");
    const struct {
        bool simulation;
        std::vector<QString> tabs;
    } cases[] = {{false, {area, side}}, {true, {area, chuck, side}}};
    for (const auto& c : cases) {
        CSimConfig settings;
        CDlgMachine dialog(&settings, c.simulation);
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Stroj"));
        EXPECT_EQ(TabLabels(dialog.Tabs()), c.tabs) << c.simulation;
        // The page count is asked apart from the tab bar, so a label without a page would show up
        // here.
        EXPECT_EQ(dialog.Tabs().PageCount(), int(c.tabs.size()));
        EXPECT_EQ(dialog.m_machine.Control(CPPMachine::kTailstock)->isEnabled(), c.simulation);
        // The chuck page is held by pointer and stays null outside simulation mode; code that uses
        // m_spindle has to know the mode or test the pointer.
        EXPECT_EQ(dialog.m_spindle != nullptr, c.simulation);
    }
}

// The floors are 20 for the diameter and 100 for the length, each applied alone: with "19.999" and
// "250" only the diameter is raised. Zero and negative entries are raised as well, not refused, so
// the dialog still closes as accepted.
TEST_F(MachineDialog, WorkAreaIsRaisedToItsFloorsOnOk)
{
    const struct {
        const char* diameter;
        const char* length;
        double storedDiameter;
        double storedLength;
    } cases[] = {
        {"5", "99.9", 20.0, 100.0},     {"20", "100", 20.0, 100.0},
        {"19.999", "250", 20.0, 250.0}, {"150", "2*60", 150.0, 120.0},  // an expression is evaluated first
        {"-40", "0", 20.0, 100.0},
    };
    for (const auto& c : cases) {
        // Set away from zero, so that the check after OK proves the dialog puts it back to 0.
        MachineSettings().WorkZStart = 7.0;
        CSimConfig settings;
        CDlgMachine dialog(&settings, false);
        dialog.m_machine.Edit(CPPMachine::kDiameter)->setText(c.diameter);
        dialog.m_machine.Edit(CPPMachine::kLength)->setText(c.length);
        // The reference point and the tailstock angle have no floor in these cases: 3.5 and 45
        // must arrive as typed.
        dialog.m_machine.Edit(CPPMachine::kRefX)->setText("3.5");
        dialog.m_machine.Edit(CPPMachine::kTailAngle)->setText("45");
        dialog.accept();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        const LatheMachineSettings& machine = MachineSettings();
        EXPECT_DOUBLE_EQ(machine.WorkDiameter, c.storedDiameter) << c.diameter;
        EXPECT_DOUBLE_EQ(machine.MAXZ, c.storedLength) << c.length;
        EXPECT_EQ(machine.WorkZStart, 0.0);
        EXPECT_DOUBLE_EQ(machine.RefX, 3.5);
        EXPECT_DOUBLE_EQ(machine.HorseAlfa, 45.0);
    }
}

// Sizes come from the global machine settings, the tailstock flag and the chuck from CSimConfig.
// The values all differ, so two fields loaded from each other's member would be noticed.
TEST_F(MachineDialog, PagesShowTheMachineSettingsAndTheRecord)
{
    // Filled before the dialog is built, because the pages load their fields during construction.
    LatheMachineSettings& machine = MachineSettings();
    machine.WorkDiameter = 180.5;
    machine.MAXZ = 400;
    machine.RefX = 95;
    machine.RefZ = 410;
    machine.HorseL = 55;
    machine.HorseD = 32;
    machine.HorseAlfa = 60;
    CSimConfig settings;
    settings.Visible = 0;
    // The record counts chuck types from 1 and TypeIndex from 0, so type 3 is index 2 below.
    settings.Spindle.Type = 3;
    settings.Spindle.L1 = 21.25;
    CDlgMachine dialog(&settings, true);
    const CPPMachine& page = dialog.m_machine;
    const struct {
        int id;
        const char* text;
    } shown[] = {
        {CPPMachine::kDiameter, "180.5"}, {CPPMachine::kLength, "400"},    {CPPMachine::kRefX, "95"},
        {CPPMachine::kRefZ, "410"},       {CPPMachine::kTailLength, "55"}, {CPPMachine::kTailDiameter, "32"},
        {CPPMachine::kTailAngle, "60"},
    };
    // The texts are compared, not the numbers: 400 has to appear without decimals and 180.5 with
    // its one.
    for (const auto& s : shown)
        EXPECT_EQ(page.Edit(s.id)->text(), QString(s.text)) << s.id;
    EXPECT_FALSE(page.IsChecked(CPPMachine::kTailstock));
    EXPECT_EQ(dialog.m_spindle->TypeIndex(), 2);
    EXPECT_EQ(dialog.m_spindle->Edit(CPPSpindle::kL1)->text(), "21.25");
}

TEST_F(MachineDialog, TailstockFlagComesBackUnchangedWhenItCannotBeSwitched)
{
    // Without simulation the check box is disabled, and OK has to write back the flag it was
    // loaded with. Both values are tried, since a constant written on OK would pass with one of
    // them.
    for (int visible : {0, 1}) {
        CSimConfig settings;
        settings.Visible = visible;
        CDlgMachine dialog(&settings, false);
        dialog.accept();
        EXPECT_EQ(settings.Visible, visible);
    }
    CSimConfig settings;
    settings.Visible = 1;
    CDlgMachine dialog(&settings, true);
    // In simulation mode the box is live: it starts checked from Visible 1, and one click has to
    // store 0.
    dialog.m_machine.Button(CPPMachine::kTailstock)->click();
    dialog.accept();
    EXPECT_EQ(settings.Visible, 0);
}

// The sizes the simulation's chuck fitting builds a type from: those whose change moves its
// outline or its jaws.
unsigned DimensionsTheFittingUses(int type)
{
    sim::Contour stock{8, 8};
    // Built once and handed to each fitting, so that two results differ by the changed chuck size
    // alone.
    sim::BuildNewStock(stock, 40, 20, 100, 0);
    // Fits a new chuck with fixed base sizes and returns the end points of its outline and jaws.
    // The member pointer picks the one size to enlarge by 3; null leaves the base as it is.
    // Starting from a new chuck on each call keeps the changes from adding up.
    auto fitted = [&](double sim::ChuckShape::*changed) {
        sim::ChuckShape chuck;
        chuck.Type = type;
        chuck.L1 = 30, chuck.L2 = 12, chuck.S1 = 16, chuck.S2 = 9, chuck.D = 24;
        if (changed)
            chuck.*changed += 3;
        sim::FitChuck(chuck, stock, 200);
        // Only start and end points are collected, so a size counts as used when it moves a corner
        // or changes their number.
        std::vector<sim::Point2> corners;
        for (const sim::Contour* contour : {&chuck.outline, &chuck.jaws})
            for (const sim::E2& e : *contour)
                corners.insert(corners.end(), {e.start, e.end});
        return corners;
    };
    const auto base = fitted(nullptr);
    const struct {
        double sim::ChuckShape::*member;
        unsigned dimension;
    } sizes[] = {{&sim::ChuckShape::L1, form_pictures::kChuckL1},
                 {&sim::ChuckShape::L2, form_pictures::kChuckL2},
                 {&sim::ChuckShape::S1, form_pictures::kChuckS1},
                 {&sim::ChuckShape::S2, form_pictures::kChuckS2},
                 {&sim::ChuckShape::D, form_pictures::kChuckD}};
    unsigned used = 0;
    // Each size that gives other corners than the base adds its bit to the mask. The comparison
    // can be exact, because equal input runs through the same arithmetic and gives equal doubles.
    for (const auto& size : sizes)
        used |= fitted(size.member) != base ? size.dimension : 0u;
    return used;
}

// Holds four things together for each type: the table here, the fitting, the dimensions in the
// picture and the enabled fields. A new type, or a size newly used by the fitting, has to be
// entered in all of them.
TEST_F(MachineDialog, ChuckTypeEnablesTheSizesItsOutlineIsBuiltFrom)
{
    const struct {
        int type;
        // Whether D, S1 and S2 are in use. L1 and L2 have no flag because all six types use them.
        bool d, s1, s2;
    } cases[] = {
        {1, false, true, true}, {2, false, true, true}, {3, true, false, false},
        {4, false, true, true}, {5, false, true, true}, {6, true, true, false},
    };
    for (const auto& c : cases) {
        // The table agrees with the fitting, and the picture names what the page enables.
        const unsigned used = DimensionsTheFittingUses(c.type);
        // Rebuilds the mask from the table: type 6 gives L1, L2, D and S1, without S2.
        EXPECT_EQ(used, form_pictures::kChuckL1 | form_pictures::kChuckL2 | (c.d ? form_pictures::kChuckD : 0u) |
                            (c.s1 ? form_pictures::kChuckS1 : 0u) | (c.s2 ? form_pictures::kChuckS2 : 0u))
            << c.type;
        EXPECT_EQ(form_pictures::ChuckDimensions(c.type), used) << c.type;

        // Enabled at start-up from the record's type...
        CSimConfig settings;
        settings.Spindle.Type = c.type;
        CDlgMachine opened(&settings, true);
        const CPPSpindle& page = *opened.m_spindle;
        EXPECT_EQ(page.Control(CPPSpindle::kD)->isEnabled(), c.d) << c.type;
        EXPECT_EQ(page.Control(CPPSpindle::kS1)->isEnabled(), c.s1) << c.type;
        EXPECT_EQ(page.Control(CPPSpindle::kS2)->isEnabled(), c.s2) << c.type;
        EXPECT_TRUE(page.Control(CPPSpindle::kL1)->isEnabled());
        EXPECT_TRUE(page.Control(CPPSpindle::kL2)->isEnabled());

        // ...and again when the type is clicked, from another type's enabling.
        CSimConfig other;
        // Starts from a type with another enabling. Type 3 has only D on, so a click on type 1
        // flips all three fields, while a click on type 6 flips S1 alone; type 3 itself is reached
        // from type 1.
        other.Spindle.Type = c.type == 3 ? 1 : 3;
        CDlgMachine clicked(&other, true);
        // The type buttons have consecutive ids, so type 6 is kType1 + 5.
        clicked.m_spindle->Button(CPPSpindle::kType1 + c.type - 1)->click();
        EXPECT_EQ(clicked.m_spindle->Control(CPPSpindle::kD)->isEnabled(), c.d) << c.type;
        EXPECT_EQ(clicked.m_spindle->Control(CPPSpindle::kS1)->isEnabled(), c.s1) << c.type;
        EXPECT_EQ(clicked.m_spindle->Control(CPPSpindle::kS2)->isEnabled(), c.s2) << c.type;
        clicked.accept();
        EXPECT_EQ(other.Spindle.Type, c.type);
    }
}

// Type 0 means that no button is chosen, shown as index -1. The sizes typed in that state must
// still be stored.
TEST_F(MachineDialog, ChuckWithoutAChosenTypeComesBackAsTypeOne)
{
    CSimConfig settings;
    settings.Spindle.Type = 0;
    CDlgMachine dialog(&settings, true);
    EXPECT_EQ(dialog.m_spindle->TypeIndex(), -1);
    dialog.m_spindle->Edit(CPPSpindle::kL2)->setText("12.5");
    dialog.m_spindle->Edit(CPPSpindle::kS2)->setText("7");
    dialog.accept();
    // Index -1 plus one would give 0 again; OK stores type 1 instead.
    EXPECT_EQ(settings.Spindle.Type, 1);
    EXPECT_DOUBLE_EQ(settings.Spindle.L2, 12.5);
    EXPECT_DOUBLE_EQ(settings.Spindle.S2, 7.0);
}

// The two settings of this page go to different stores: the tool side to the machine settings, the
// arc swap to CSimConfig.
TEST_F(MachineDialog, OrientationPageSetsToolSideAndArcSwap)
{
    MachineSettings().ToolBehindAxis = 1;
    CSimConfig settings;
    settings.Swap = 0;
    CDlgMachine dialog(&settings, false);
    EXPECT_TRUE(dialog.m_orientation.IsChecked(CPPOrientation::kBehind));
    EXPECT_FALSE(dialog.m_orientation.IsChecked(CPPOrientation::kSwap));
    dialog.m_orientation.Button(CPPOrientation::kInFront)->click();
    dialog.m_orientation.Button(CPPOrientation::kSwap)->click();
    dialog.accept();
    EXPECT_EQ(MachineSettings().ToolBehindAxis, 0);
    EXPECT_EQ(settings.Swap, 1);
}

// Changes something on each of the three pages, so a control that wrote to its store at once would
// be caught.
TEST_F(MachineDialog, CancelWritesNothing)
{
    // A copy, because MachineSettings() gives the live record; a reference would be compared with
    // itself.
    const LatheMachineSettings before = MachineSettings();
    CSimConfig settings;
    settings.Spindle.Type = 2;
    CDlgMachine dialog(&settings, true);
    dialog.m_machine.Edit(CPPMachine::kDiameter)->setText("333");
    dialog.m_machine.Button(CPPMachine::kTailstock)->click();
    // The button of type 5, away from the stored type 2.
    dialog.m_spindle->Button(CPPSpindle::kType1 + 4)->click();
    dialog.m_spindle->Edit(CPPSpindle::kL1)->setText("99");
    dialog.m_orientation.Button(CPPOrientation::kSwap)->click();
    dialog.Tabs().SelectTab(2);
    dialog.reject();
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_EQ(MachineSettings().WorkDiameter, before.WorkDiameter);
    EXPECT_EQ(MachineSettings().ToolBehindAxis, before.ToolBehindAxis);
    // This flag, the L1 of 20 and the Swap of 0 below are defaults of CSimConfig, not set in this
    // test; changing a default there means changing it here.
    EXPECT_EQ(settings.Visible, 1);
    EXPECT_EQ(settings.Spindle.Type, 2);
    EXPECT_EQ(settings.Spindle.L1, 20.0);
    EXPECT_EQ(settings.Swap, 0);
    EXPECT_EQ(CDlgMachine::RememberedTab(), 0);  // only OK remembers the tab
}

// Index 2 is valid with three tabs but lies past the end with two, so a tab remembered in
// simulation mode cannot be used blindly in the other mode.
TEST_F(MachineDialog, RememberedTabNeverLeavesTheDialogWithoutAPage)
{
    CSimConfig settings;
    {
        CDlgMachine dialog(&settings, true);
        dialog.Tabs().TabBar()->setCurrentIndex(2);  // a tab click
        // The dialog is never shown, so isVisible would be false for both pages; isVisibleTo tells
        // which one would appear together with the tab control.
        EXPECT_TRUE(dialog.m_orientation.isVisibleTo(&dialog.Tabs()));
        EXPECT_FALSE(dialog.m_machine.isVisibleTo(&dialog.Tabs()));
        // OK stores the index outside the dialog object, so it outlives this block and reaches the
        // next dialog.
        dialog.accept();
    }
    EXPECT_EQ(CDlgMachine::RememberedTab(), 2);
    {
        CDlgMachine dialog(&settings, true);
        EXPECT_EQ(dialog.Tabs().CurrentIndex(), 2);
        EXPECT_TRUE(dialog.m_orientation.isVisibleTo(&dialog.Tabs()));
    }
    // Outside simulation mode there are two tabs: the first page is shown, not none.
    CDlgMachine dialog(&settings, false);
    EXPECT_EQ(dialog.Tabs().CurrentIndex(), 0);
    EXPECT_EQ(dialog.Tabs().CurrentSelection(), 0);
    EXPECT_TRUE(dialog.m_machine.isVisibleTo(&dialog.Tabs()));
    EXPECT_FALSE(dialog.m_orientation.isVisibleTo(&dialog.Tabs()));
}

TEST_F(MachineDialog, SelectingTabsOneAfterAnotherShowsOnlyTheLastPage)
{
    CSimConfig settings;
    CDlgMachine dialog(&settings, true);
    // In tab order, so that the tab index also picks the page. The chuck page is there because the
    // dialog is in simulation mode.
    QWidget* pages[] = {&dialog.m_machine, dialog.m_spindle, &dialog.m_orientation};
    // Steps forward, back to the first and then over a tab, so a page left visible by an earlier
    // step is found.
    for (int tab : {1, 2, 0, 2}) {
        dialog.Tabs().SelectTab(tab);
        for (int page = 0; page < 3; ++page)
            EXPECT_EQ(pages[page]->isVisibleTo(&dialog.Tabs()), page == tab) << "tab " << tab << " page " << page;
    }
}

TEST_F(MachineDialog, TabWrapsWithinThePageAndSkipsWhatIsDisabled)
{
    CSimConfig settings;
    CDlgMachine dialog(&settings, false);  // the tailstock check box is disabled
    // Has to come before the focus is set: focusWidget reports a widget only while its window is
    // active.
    ShowActive(dialog);
    CPPMachine& page = dialog.m_machine;
    const struct {
        int from;
        bool backwards;
        int to;
    } cases[] = {
        {CPPMachine::kTailAngle, false, CPPMachine::kDiameter},  // the last wraps to the first
        {CPPMachine::kDiameter, true, CPPMachine::kTailAngle},   // and back
        {CPPMachine::kRefZ, false, CPPMachine::kTailLength},     // over the disabled check box
        {CPPMachine::kTailLength, true, CPPMachine::kRefZ},     {CPPMachine::kLength, false, CPPMachine::kRefX},
    };
    for (const auto& c : cases) {
        page.Control(c.from)->setFocus();
        // Stops the test if the focus did not arrive, because the key below is sent to the focused
        // widget.
        ASSERT_EQ(QApplication::focusWidget(), page.Control(c.from));
        // Qt delivers Shift+Tab as Key_Backtab with the Shift modifier, so the backward case sends
        // that pair.
        QTest::keyClick(QApplication::focusWidget(), c.backwards ? Qt::Key_Backtab : Qt::Key_Tab,
                        c.backwards ? Qt::ShiftModifier : Qt::NoModifier);
        EXPECT_EQ(QApplication::focusWidget(), page.Control(c.to)) << c.from << (c.backwards ? " back" : "");
    }
}

// The search takes the enabled flags, the focused index and the direction. With holes, going
// forward from 2 skips 3 and wraps to 0, and going back from 0 skips 3 and stops at 2. A focused
// index of -1 stands before the first control, so forward gives 0.
TEST(TabStops, NextStopWrapsAndSkipsDisabledControls)
{
    const std::vector<bool> all{true, true, true, true};
    const std::vector<bool> holes{true, false, true, false};
    const struct {
        const std::vector<bool>* enabled;
        int focused;
        bool backwards;
        int next;
    } cases[] = {
        {&all, 0, false, 1},   {&all, 3, false, 0},   {&all, 0, true, 3},   {&all, 2, true, 1},
        {&holes, 0, false, 2}, {&holes, 2, false, 0}, {&holes, 0, true, 2}, {&holes, -1, false, 0},
        {&holes, 3, false, 0},  // a disabled focused control still moves on
    };
    for (const auto& c : cases)
        EXPECT_EQ(NextTabStop(*c.enabled, c.focused, c.backwards), c.next) << c.focused << c.backwards;
    EXPECT_EQ(NextTabStop({true, false}, 0, false), -1);  // the only enabled control keeps the focus
    // With no controls the result is -1 as well, so a caller has to test it before using it as an
    // index.
    EXPECT_EQ(NextTabStop({}, -1, false), -1);
}

}  // namespace
