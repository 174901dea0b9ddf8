// The simulation dialog offscreen: what the coordinates page shows and stores in radius and
// diameter form, relative and absolute; the automatic positions; the preview lathe's tool and zero
// point; the run page; and Cancel taking back the run options.
#include <QAbstractButton>
#include <QLineEdit>
#include <QRegularExpression>

#include "include/cmd_params.h"
#include "panel/views/settings/sim_preview.h"
#include "tests/settings/settings_rig.h"

namespace {

// Checks that the simulation dialog's pages write into their stores as soon as a control changes,
// without waiting for OK. CSimConfig holds the tool position as a radius relative to the zero
// point; the boxes on the coordinates page choose only how numbers are shown and read. Tests
// therefore set the boxes, type or load, and then compare the record with the fields, or follow
// the position into the preview lathe and back. The run page also writes to the global machine
// settings, so Cancel has to put those values back.
class SimDialog : public SettingsTest {
protected:
    // QLineEdit reports setText through textChanged, and only when the text differs, so the page
    // reacts as it would to typing.
    static void Type(CSettingsPage& page, int id, const char* text) { page.Edit(id)->setText(text); }
    static QString Shown(CSettingsPage& page, int id) { return page.Edit(id)->text(); }
    // Changes the boxes only. Tests that go on to read the fields call LoadData first, so that the
    // texts are made in the new form.
    static void SetBoxes(CPPCoords& page, bool toolDiameter, bool zeroDiameter, bool absolute)
    {
        page.SetChecked(CPPCoords::kToolDiameter, toolDiameter);
        page.SetChecked(CPPCoords::kZeroDiameter, zeroDiameter);
        // Checks the wanted one of the two reference buttons; they exclude each other, so the
        // other is cleared with it.
        page.SetChecked(absolute ? CPPCoords::kAbsolute : CPPCoords::kRelative, true);
    }
};

// The record stays the same and only the form changes. Absolute adds the zero point and diameter
// doubles the result: X 12.5 with zero 1.5 is 14 as a radius and 28 as a diameter, and Z 3 with
// zero 100 is 103.
TEST_F(SimDialog, CoordinatesShowTheRecordInTheChosenForm)
{
    const struct {
        bool toolDiameter, zeroDiameter, absolute;
        const char *toolX, *toolZ, *zeroX, *zeroZ;
    } cases[] = {
        {false, false, false, "12.5", "3", "1.5", "100"},
        {true, true, false, "25", "3", "3", "100"},
        {false, false, true, "14", "103", "1.5", "100"},
        {true, false, true, "28", "103", "1.5", "100"},
    };
    for (const auto& c : cases) {
        CSimConfig settings;
        settings.X = 12.5;
        settings.Z = 3;
        settings.ZeroX = 1.5;
        settings.ZeroZ = 100;
        CDlgSim dialog(&settings);
        CPPCoords& page = dialog.m_coords;
        SetBoxes(page, c.toolDiameter, c.zeroDiameter, c.absolute);
        page.LoadData();
        // The case number comes from the element's address, so the loop has to take the cases by
        // reference; a copy would not lie in the array.
        const int index = int(&c - cases);
        EXPECT_EQ(Shown(page, CPPCoords::kToolX), c.toolX) << index;
        EXPECT_EQ(Shown(page, CPPCoords::kToolZ), c.toolZ) << index;
        EXPECT_EQ(Shown(page, CPPCoords::kZeroX), c.zeroX) << index;
        EXPECT_EQ(Shown(page, CPPCoords::kZeroZ), c.zeroZ) << index;
    }
}

// The way back from text to record, with no OK in between. In the last case X 50 is a radius of
// 25, the zero point's 10 is a radius of 5, and 20 is stored; Z is 90 - 100 = -10.
TEST_F(SimDialog, CoordinatesStoreWhatIsTypedAtOnce)
{
    const struct {
        bool toolDiameter, zeroDiameter, absolute;
        const char *toolX, *toolZ, *zeroX, *zeroZ;
        double x, z, zeroXStored, zeroZStored;
    } cases[] = {
        {true, true, false, "40", "5", "0", "0", 20, 5, 0, 0},  // a diameter of 40 is X 20
        {false, true, false, "40", "5", "10", "0", 40, 5, 5, 0},
        {false, false, true, "30", "101", "0", "100", 30, 1, 0, 100},  // absolute Z 101 with W at 100
        {true, true, true, "50", "90", "10", "100", 20, -10, 5, 100},
    };
    for (const auto& c : cases) {
        CSimConfig settings;
        CDlgSim dialog(&settings);
        CPPCoords& page = dialog.m_coords;
        SetBoxes(page, c.toolDiameter, c.zeroDiameter, c.absolute);
        // The zero point is typed first, so the absolute tool fields are converted against its
        // final value.
        Type(page, CPPCoords::kZeroX, c.zeroX);
        Type(page, CPPCoords::kZeroZ, c.zeroZ);
        Type(page, CPPCoords::kToolX, c.toolX);
        Type(page, CPPCoords::kToolZ, c.toolZ);
        const int index = int(&c - cases);
        EXPECT_DOUBLE_EQ(settings.X, c.x) << index;
        // Typing a tool position sets the start position with it.
        EXPECT_DOUBLE_EQ(settings.StartPosX, c.x) << index;
        EXPECT_DOUBLE_EQ(settings.Z, c.z) << index;
        EXPECT_DOUBLE_EQ(settings.StartPosZ, c.z) << index;
        EXPECT_DOUBLE_EQ(settings.ZeroX, c.zeroXStored) << index;
        EXPECT_DOUBLE_EQ(settings.ZeroZ, c.zeroZStored) << index;
    }
}

// A switch of the reference changes the text and not the position: absolute 101 over a zero of 100
// is stored as 1, and the relative form then shows "1".
TEST_F(SimDialog, SwitchingTheReferenceShowsTheSamePositionAnew)
{
    CSimConfig settings;
    settings.ZeroZ = 100;
    CDlgSim dialog(&settings);
    CPPCoords& page = dialog.m_coords;
    page.Button(CPPCoords::kAbsolute)->click();
    Type(page, CPPCoords::kToolZ, "101");
    EXPECT_DOUBLE_EQ(settings.Z, 1.0);
    page.Button(CPPCoords::kRelative)->click();
    EXPECT_FALSE(page.IsChecked(CPPCoords::kAbsolute));
    EXPECT_EQ(Shown(page, CPPCoords::kToolZ), "1");
    page.Button(CPPCoords::kToolDiameter)->click();  // radius form now
    // Changed behind the page's back, so the field shows it only after LoadData.
    settings.X = 7;
    page.LoadData();
    EXPECT_EQ(Shown(page, CPPCoords::kToolX), "7");
}

TEST_F(SimDialog, StartPositionReplacesTheToolPositionWhenAlwaysUsed)
{
    CSimConfig settings;
    settings.UseStartPos = 1;
    settings.X = 1;
    settings.Z = 2;
    settings.StartPosX = 30;
    settings.StartPosZ = 4;
    CDlgSim dialog(&settings);
    CPPCoords& page = dialog.m_coords;
    EXPECT_TRUE(page.IsChecked(CPPCoords::kAtStart));
    EXPECT_EQ(Shown(page, CPPCoords::kToolX), "60");  // diameter form at start-up
    EXPECT_EQ(Shown(page, CPPCoords::kToolZ), "4");
    // Opening the dialog already copies the start position into the tool position in the record,
    // before any typing or OK.
    EXPECT_EQ(settings.X, 30);
    EXPECT_EQ(settings.Z, 4);
}

// The fields show six digits; a number nobody retyped still comes back to the bit. The absolute
// form adds the zero point and takes it off again (0.1 + 0.2 - 0.2 is not 0.1 in doubles).
TEST_F(SimDialog, OkWithoutTypingKeepsEveryNumberToTheBit)
{
    const struct {
        bool toolDiameter, zeroDiameter, absolute;
    } forms[] = {{true, true, false}, {false, false, false}, {true, true, true}, {false, false, true}};
    for (const auto& f : forms) {
        CSimConfig settings;
        // Numbers chosen because six digits or a detour over the zero point would alter them:
        // 100.123456789 shows as 100.123, and reading that text back would lose the rest.
        settings.X = 0.1;
        settings.Z = -0.1;
        settings.ZeroX = 0.2;
        settings.ZeroZ = 100.123456789;
        settings.StartPosX = settings.X;
        settings.StartPosZ = settings.Z;
        // The last value is the double that 0.1 + 0.2 gives; six digits show it as 0.3, which is
        // another double.
        settings.Solid = {40.0000001, 12.3456789, 123.456789, 0.30000000000000004};
        settings.SimStep = 0.123456789;
        // Copied after the fields are set and before the dialog opens, since the dialog works on
        // the record itself.
        const CSimConfig before(settings);
        CDlgSim dialog(&settings);
        CPPCoords& page = dialog.m_coords;
        SetBoxes(page, f.toolDiameter, f.zeroDiameter, f.absolute);
        page.LoadData();
        // Loading, drawing the preview and accepting are each a chance to write a rounded number
        // back, so all three are run.
        page.UpdatePreview();
        dialog.accept();
        const int index = int(&f - forms);
        // Exact comparison on purpose: EXPECT_DOUBLE_EQ lets a few units in the last place pass,
        // and that small drift is what this test looks for.
        EXPECT_EQ(settings.X, before.X) << index;
        EXPECT_EQ(settings.Z, before.Z) << index;
        EXPECT_EQ(settings.StartPosX, before.StartPosX) << index;
        EXPECT_EQ(settings.StartPosZ, before.StartPosZ) << index;
        EXPECT_EQ(settings.ZeroX, before.ZeroX) << index;
        EXPECT_EQ(settings.ZeroZ, before.ZeroZ) << index;
        EXPECT_EQ(settings.Solid.D, before.Solid.D) << index;
        EXPECT_EQ(settings.Solid.D1, before.Solid.D1) << index;
        EXPECT_EQ(settings.Solid.L, before.Solid.L) << index;
        EXPECT_EQ(settings.Solid.W, before.Solid.W) << index;
        EXPECT_EQ(settings.SimStep, before.SimStep) << index;
    }
}

// A field typed over and then given back its shown text holds the number it was filled with; a
// field really changed holds what it shows, and in the absolute form a new zero point moves the
// tool's stored position under an untouched absolute one.
TEST_F(SimDialog, OnlyRetypedFieldsTakeTheirShownNumber)
{
    CSimConfig settings;
    settings.X = 0.1;
    settings.Z = 12.3456789;
    settings.ZeroX = 0.2;
    settings.ZeroZ = 100;
    CDlgSim dialog(&settings);
    CPPCoords& page = dialog.m_coords;
    SetBoxes(page, false, false, true);
    page.LoadData();
    // The shown text is 0.3, the sum of 0.1 and the zero point 0.2.
    const QString shownX = Shown(page, CPPCoords::kToolX);
    Type(page, CPPCoords::kToolX, "7");
    // In the absolute radius form 7 less the zero point 0.2 is 6.8.
    EXPECT_DOUBLE_EQ(settings.X, 6.8);
    Type(page, CPPCoords::kToolX, shownX.toUtf8().constData());
    // With its old text back, the field stands for the loaded number again, so X is exactly 0.1
    // and not the rounded result of 0.3 - 0.2.
    EXPECT_EQ(settings.X, 0.1);
    // 12.3456789 + 100 cut to six digits. Typing 113 next replaces the hidden digits, and 13 is
    // stored.
    EXPECT_EQ(Shown(page, CPPCoords::kToolZ), "112.346");
    Type(page, CPPCoords::kToolZ, "113");
    EXPECT_DOUBLE_EQ(settings.Z, 13);
    Type(page, CPPCoords::kZeroX, "1.2");  // the tool stays at its absolute 0.3
    // The absolute 0.3 is held, so the stored X falls to about -0.9 although nobody touched its
    // field.
    EXPECT_DOUBLE_EQ(settings.X, 0.1 + 0.2 - 1.2);
}

// The tool's button places it at the stock's radius, 30 / 2 = 15, with Z 1 in front of the end
// face; the zero point goes to X 0 and Z at the stock length of 100.
TEST_F(SimDialog, AutomaticPositionsFollowTheStock)
{
    CSimConfig settings;
    settings.Solid.D = 30;
    settings.Solid.L = 100;
    settings.UseStartPos = 1;
    // An old start position with "always use" switched on: opening copies 99 into X, so the button
    // has to replace both values or 99 would come back.
    settings.StartPosX = 99;
    CDlgSim dialog(&settings);
    CPPCoords& page = dialog.m_coords;
    // Switched to absolute first, so that the later check proves the button returns the page to
    // relative.
    page.Button(CPPCoords::kAbsolute)->click();
    page.Button(CPPCoords::kToolAuto)->click();
    EXPECT_DOUBLE_EQ(settings.X, 15);
    EXPECT_DOUBLE_EQ(settings.Z, 1);
    EXPECT_DOUBLE_EQ(settings.ZeroX, 0);
    EXPECT_DOUBLE_EQ(settings.ZeroZ, 100);
    EXPECT_DOUBLE_EQ(settings.StartPosX, 15);  // not the old start position
    EXPECT_TRUE(page.IsChecked(CPPCoords::kRelative));
    EXPECT_TRUE(page.IsChecked(CPPCoords::kAtStart));

    // Written straight into the record, which the zero point's button has to read at the click: 80
    // and not the 100 from before.
    settings.Solid.L = 80;
    page.SetChecked(CPPCoords::kAtStart, false);
    page.Button(CPPCoords::kZeroAuto)->click();
    EXPECT_DOUBLE_EQ(settings.ZeroX, 0);
    EXPECT_DOUBLE_EQ(settings.ZeroZ, 80);
    EXPECT_EQ(Shown(page, CPPCoords::kZeroZ), "80");
}

// Follows the typed numbers into the preview's simulator, which keeps the zero point apart from
// the tool position relative to it.
TEST_F(SimDialog, PreviewPutsTheToolAtThePositionPlusTheZeroPoint)
{
    for (bool absolute : {false, true}) {
        CSimConfig settings;
        CDlgSim dialog(&settings);
        CPPCoords& page = dialog.m_coords;
        SetBoxes(page, false, false, absolute);
        page.LoadData();
        Type(page, CPPCoords::kZeroX, "2");
        Type(page, CPPCoords::kZeroZ, "50");
        Type(page, CPPCoords::kToolX, "20");
        Type(page, CPPCoords::kToolZ, "60");
        CMD_PARAMS position{};
        page.Preview()->Simulator().GetPos(&position, 0);
        EXPECT_DOUBLE_EQ(position.m_rawAux[CMD_PARAMS::X], 2) << absolute;
        EXPECT_DOUBLE_EQ(position.m_rawAux[CMD_PARAMS::Z], 50) << absolute;
        EXPECT_DOUBLE_EQ(position.m_start[CMD_PARAMS::X] + 2, settings.X + settings.ZeroX) << absolute;
        // Typed Z 60 over a zero of 50 is place 60 in the absolute form, but 60 + 50 = 110 in the
        // relative one.
        EXPECT_DOUBLE_EQ(position.m_start[CMD_PARAMS::Z] + 50, absolute ? 60 : 110) << absolute;
    }
}

// The opposite direction, from the preview into the record. The preview takes places on the lathe,
// so the tool at 24 and 95 over a zero point of 4 and 90 is stored as X 20 and Z 5; the X field
// shows 40 because the page opens in diameter form.
TEST_F(SimDialog, PlacementInThePreviewComesBackIntoTheRecord)
{
    CSimConfig settings;
    CDlgSim dialog(&settings);
    CPPCoords& page = dialog.m_coords;
    page.Preview()->SetZeroPoint(4, 0, 90, 0, false);
    page.Preview()->SetToolPosition(24, 0, 95, 0, false);
    // A value the page does not handle returns false and leaves the record alone, here still equal
    // to a new CSimConfig; only the next call takes the placement over.
    EXPECT_FALSE(page.OnPreviewPosition(3));
    EXPECT_EQ(settings.ZeroZ, CSimConfig().ZeroZ);
    EXPECT_TRUE(page.OnPreviewPosition(2));
    EXPECT_DOUBLE_EQ(settings.ZeroX, 4);
    EXPECT_DOUBLE_EQ(settings.ZeroZ, 90);
    EXPECT_DOUBLE_EQ(settings.X, 20);
    EXPECT_DOUBLE_EQ(settings.Z, 5);
    EXPECT_EQ(Shown(page, CPPCoords::kToolX), "40");
    EXPECT_EQ(Shown(page, CPPCoords::kZeroZ), "90");
}

TEST_F(SimDialog, StockIsEditedOnlyWhenItsBoxIsChecked)
{
    CSimConfig settings;
    // The box opens unchecked even though the record asks for new stock, and the first edit
    // anywhere on the page then stores NewStock as 0.
    settings.NewStock = 1;
    CDlgSim dialog(&settings);
    CPPCoords& page = dialog.m_coords;
    EXPECT_FALSE(page.IsChecked(CPPCoords::kStock));
    EXPECT_FALSE(page.Control(CPPCoords::kOuter)->isEnabled());
    Type(page, CPPCoords::kToolZ, "2");
    EXPECT_EQ(settings.NewStock, 0);
    page.Button(CPPCoords::kStock)->click();
    EXPECT_TRUE(page.Control(CPPCoords::kOuter)->isEnabled());
    Type(page, CPPCoords::kOuter, "64");
    Type(page, CPPCoords::kLength, "120");
    EXPECT_EQ(settings.NewStock, 1);
    EXPECT_DOUBLE_EQ(settings.Solid.D, 64);
    EXPECT_DOUBLE_EQ(settings.Solid.L, 120);
    // The preview's simulator has to be given the new stock too, not just the record.
    EXPECT_DOUBLE_EQ(page.Preview()->Simulator().Shapes().params.D, 64);
}

// The page draws on two stores: collision, following, file and step from CSimConfig, tool change
// and function info from the machine settings. Opposite start values show whether each box reads
// its own member.
TEST_F(SimDialog, RunPageWritesEveryChangeAtOnce)
{
    MachineSettings().AutoChangeTool = 1;
    MachineSettings().ShowFuncInfo = 0;
    CSimConfig settings;
    settings.CheckColision = 1;
    settings.FollowTool = 0;
    settings.SolidName = "/work/a.OBR";
    settings.SimStep = 2;
    CDlgSim dialog(&settings);
    CPPSimRun& page = dialog.m_run;
    EXPECT_TRUE(page.IsChecked(CPPSimRun::kCollision));
    EXPECT_FALSE(page.IsChecked(CPPSimRun::kFollowTool));
    EXPECT_TRUE(page.IsChecked(CPPSimRun::kAutoToolChange));
    EXPECT_FALSE(page.IsChecked(CPPSimRun::kFunctionInfo));
    EXPECT_EQ(page.FileEdit()->text(), "/work/a.OBR");
    EXPECT_EQ(page.Edit(CPPSimRun::kStep)->text(), "2");

    page.Button(CPPSimRun::kCollision)->click();
    page.Button(CPPSimRun::kFunctionInfo)->click();
    page.Button(CPPSimRun::kAutoToolChange)->click();
    page.FileEdit()->setText("/work/b.dxf");
    EXPECT_EQ(settings.CheckColision, 0);
    EXPECT_EQ(MachineSettings().ShowFuncInfo, 1);
    EXPECT_EQ(MachineSettings().AutoChangeTool, 0);
    EXPECT_EQ(settings.SolidName, "/work/b.dxf");
    page.Edit(CPPSimRun::kStep)->setText("0.5");  // typed last, then OK
    dialog.accept();
    EXPECT_DOUBLE_EQ(settings.SimStep, 0.5);
    // Checked again after OK, because the dialog can restore these two values on Cancel and must
    // not do so here.
    EXPECT_EQ(MachineSettings().ShowFuncInfo, 1);
    EXPECT_EQ(MachineSettings().AutoChangeTool, 0);
}

TEST_F(SimDialog, CancelTakesBackTheRunOptionsToo)
{
    MachineSettings().AutoChangeTool = 1;
    MachineSettings().ShowFuncInfo = 1;
    CSimConfig settings;
    CDlgSim dialog(&settings);
    dialog.m_run.Button(CPPSimRun::kFunctionInfo)->click();
    dialog.m_run.Button(CPPSimRun::kAutoToolChange)->click();
    // Shows that the click had already reached the global settings, so the Cancel below really has
    // something to undo.
    EXPECT_EQ(MachineSettings().ShowFuncInfo, 0);
    dialog.Tabs().TabBar()->setCurrentIndex(1);
    dialog.reject();
    EXPECT_EQ(MachineSettings().ShowFuncInfo, 1);
    EXPECT_EQ(MachineSettings().AutoChangeTool, 1);
    EXPECT_EQ(CDlgSim::RememberedTab(), 0);
}

TEST_F(SimDialog, OkRemembersTheTabAndItIsShownNextTime)
{
    CSimConfig settings;
    {
        CDlgSim dialog(&settings);
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Simulace"));
        EXPECT_TRUE(dialog.m_coords.isVisibleTo(&dialog.Tabs()));
        // The run page is the last tab whether or not a display page stands between it and the
        // coordinates.
        dialog.Tabs().TabBar()->setCurrentIndex(dialog.Tabs().PageCount() - 1);
        dialog.accept();
    }
    CDlgSim dialog(&settings);
    EXPECT_EQ(dialog.Tabs().CurrentPage(), &dialog.m_run);
    EXPECT_TRUE(dialog.m_run.isVisibleTo(&dialog.Tabs()));
    EXPECT_FALSE(dialog.m_coords.isVisibleTo(&dialog.Tabs()));
}

TEST_F(SimDialog, DisplayPageComesFromItsFactory)
{
    CSimConfig* given = nullptr;
    // Records which settings pointer the dialog hands on. The returned widget belongs to its
    // parent, as is usual in Qt.
    SetDisplayPageFactory([&given](CSimConfig* settings, QWidget* parent, const std::filesystem::path&) {
        given = settings;
        return new QWidget(parent);
    });
    CSimConfig settings;
    CDlgSim dialog(&settings);
    // The factory is global and its lambda refers to a local variable, so it is cleared before any
    // ASSERT could leave the test early.
    SetDisplayPageFactory({});
    EXPECT_EQ(given, &settings);
    // The lines below ask for tabs 1 and 2, so the test stops here if there are fewer pages.
    ASSERT_EQ(dialog.Tabs().PageCount(), 3);
    EXPECT_EQ(dialog.Tabs().TabBar()->tabText(1), QStringLiteral("Zobrazení"));
    EXPECT_EQ(dialog.Tabs().Page(1), dialog.m_display);
    EXPECT_EQ(dialog.Tabs().TabBar()->tabText(2), QStringLiteral("Běh"));
}

TEST(WorkpieceFilters, MatchTheExtensionsInAnyCase)
{
    const QStringList filters = CPPSimRun::WorkpieceFilters();
    ASSERT_FALSE(filters.isEmpty());
    // Takes the text in the closing parentheses of a filter, the patterns parted by spaces.
    const QRegularExpression parts(QStringLiteral("\\(([^()]*)\\)$"));
    const QString patterns = parts.match(filters.front()).captured(1);
    auto matches = [&](const QString& name) {
        for (const QString& pattern : patterns.split(' ', Qt::SkipEmptyParts)) {
            // The converted pattern is anchored to the whole name, so "part.obr.bak" does not pass
            // for an .obr file. Matching is case-sensitive here, which leaves it to the patterns
            // themselves to cover "Part.Obr" and "shaft.DxF".
            const QRegularExpression wildcard(QRegularExpression::wildcardToRegularExpression(pattern));
            if (wildcard.match(name).hasMatch())
                return true;
        }
        return false;
    };
    for (const char* name : {"part.OBR", "part.obr", "Part.Obr", "shaft.DXF", "shaft.dxf", "shaft.DxF"})
        EXPECT_TRUE(matches(name)) << name;
    for (const char* name : {"part.kp", "part.obr.bak", "dxf"})
        EXPECT_FALSE(matches(name)) << name;
}

}  // namespace
