// The display page offscreen with its own simulated lathe: the controls for each display type, the
// colour list and its defaults, the colour bar, and the sample part with its arc.
#include <gtest/gtest.h>

#include <QListWidget>
#include <QTest>
#include <QToolButton>
#include <cmath>

#include "panel/sim/view/sim_draw.h"
#include "panel/views/controls/colors_list_box.h"
#include "panel/views/dialogs/display_page.h"
#include "panel/views/view_icons.h"

namespace {

using P = CPPSimSet;

class DisplayPageTest : public ::testing::Test {
protected:
    void Open()
    {
        page = std::make_unique<CPPSimSet>(settings);
        page->demoWaitPolls = 60000;  // the sample part is cut whatever the machine's load
        page->resize(700, 480);
        page->OnInitDialog();
    }
    int Icon(int id) { return panel_icons::IconOf(page->Button(id)); }
    bool Checked(int id) { return page->Button(id)->isChecked(); }
    uint32_t ListColour(int row)
    {
        uint32_t colour = 0;
        page->ColorList()->GetColor(row, &colour);
        return colour;
    }

    CSimConfig settings;
    std::unique_ptr<CPPSimSet> page;
};

TEST_F(DisplayPageTest, ColourListStartsFromTheSettingsAndTakesItsDefaults)
{
    settings.Color.Tool = 0x123456;
    settings.Color.Fill = 0x010203;
    Open();
    ASSERT_EQ(page->ColorList()->count(), 13);
    EXPECT_EQ(page->ColorList()->item(0)->text(), "Nástroj");
    EXPECT_EQ(page->ColorList()->item(12)->text(), "Koncový bod nástroje");
    EXPECT_EQ(page->ColorList()->currentRow(), 0);
    EXPECT_EQ(page->ColorBar()->Color(), 0x123456u);
    EXPECT_EQ(ListColour(4), 0x010203u);

    // With nothing selected, the defaults select the first item and write all 13.
    page->ColorList()->clearSelection();
    page->ColorList()->setCurrentRow(-1);
    QTest::mouseClick(static_cast<QWidget*>(page->Control(P::kIdDefaults)), Qt::LeftButton);
    EXPECT_EQ(page->ColorList()->currentRow(), 0);
    for (size_t i = 0; i < P::kColors.size(); ++i) {
        EXPECT_EQ(settings.Color.*P::kColors[i].key, P::kColors[i].defaultColor) << P::kColors[i].label;
        EXPECT_EQ(ListColour(static_cast<int>(i)), P::kColors[i].defaultColor) << P::kColors[i].label;
    }
    EXPECT_EQ(settings.Color.Fill, 0x808080u);
    EXPECT_EQ(page->ColorBar()->Color(), 0xFFFFFFu);

    // A colour of the bar goes to the selected item, the settings and the preview.
    page->ColorList()->setCurrentRow(5);
    EXPECT_EQ(page->ColorBar()->Color(), 0x00FFFFu);  // the chuck's colour
    QTest::mouseClick(page->ColorBar()->Swatch(13), Qt::LeftButton);
    const uint32_t picked = page->ColorBar()->Swatch(13)->property("color").toUInt();
    EXPECT_EQ(settings.Color.Spindle, picked);
    EXPECT_EQ(ListColour(5), picked);
    EXPECT_EQ(page->Preview()->Colours().chuck, picked);
    EXPECT_EQ(page->ColorBar()->SwatchCount() % CMyColorBar::kColumns, 0);
}

TEST_F(DisplayPageTest, TypeButtonsFollowTheDisplayType)
{
    using namespace panel_icons;
    settings.ViewType = 2;
    settings.ShowCuttedArea = 1;
    settings.ShowArcCenters = 0;
    settings.ShowPath = 1;
    Open();
    struct Case {
        int type;
        int viewIcon, cutIcon, halfIcon;
        int checkedButton;
        bool cutAreaEnabled;
        int cutAreaIcon;
    } const cases[] = {
        {1, kViewOutline, kViewSectionOff, kViewHalfOff, P::kIdView, false, kCutAreaOff},
        {2, kViewOutlineOff, kViewSection, kViewHalfOff, P::kIdCut, true, kCutAreaOn},
        {4, kViewOutlineOff, kViewSectionOff, kViewHalf, P::kIdCutView, false, kCutAreaOff},
    };
    for (const Case& c : cases) {
        const int button = c.type == 1 ? P::kIdView : c.type == 2 ? P::kIdCut : P::kIdCutView;
        QTest::mouseClick(page->Button(button), Qt::LeftButton);
        EXPECT_EQ(settings.ViewType, c.type);
        EXPECT_EQ(Icon(P::kIdView), c.viewIcon) << c.type;
        EXPECT_EQ(Icon(P::kIdCut), c.cutIcon) << c.type;
        EXPECT_EQ(Icon(P::kIdCutView), c.halfIcon) << c.type;
        for (int id : {P::kIdView, P::kIdCut, P::kIdCutView})
            EXPECT_EQ(Checked(id), id == c.checkedButton) << c.type << " " << id;
        EXPECT_EQ(page->Button(P::kIdCutArea)->isEnabled(), c.cutAreaEnabled) << c.type;
        EXPECT_EQ(Icon(P::kIdCutArea), c.cutAreaIcon) << c.type;
        EXPECT_EQ(page->Preview()->ViewType(), c.type);
        // The outline view keeps the machined-area flag as it was.
        EXPECT_EQ(settings.ShowCuttedArea, 1) << c.type;
    }
    EXPECT_EQ(Icon(P::kIdArcCentres), kArcCentresOff);
    EXPECT_EQ(Icon(P::kIdPath), kPathOn);

    // Show flags: each button writes its flag, the preview follows.
    QTest::mouseClick(page->Button(P::kIdArcCentres), Qt::LeftButton);
    EXPECT_EQ(settings.ShowArcCenters, 1);
    EXPECT_EQ(Icon(P::kIdArcCentres), kArcCentresOn);
    EXPECT_TRUE(page->Preview()->ShowArcCentresOn());
    QTest::mouseClick(page->Button(P::kIdPath), Qt::LeftButton);
    EXPECT_EQ(settings.ShowPath, 0);
    EXPECT_EQ(Icon(P::kIdPath), kPathOff);
    EXPECT_FALSE(page->Preview()->ShowPathOn());

    // Type 3 leaves the type buttons as they are; saving then stores 4 unless view or cut is
    // checked.
    page->Button(P::kIdView)->setChecked(false);
    page->Button(P::kIdCut)->setChecked(false);
    page->Button(P::kIdCutView)->setChecked(false);
    settings.ViewType = 3;
    page->Load();
    EXPECT_FALSE(Checked(P::kIdView) || Checked(P::kIdCut) || Checked(P::kIdCutView));
    page->Save();
    EXPECT_EQ(settings.ViewType, 4);
}

TEST_F(DisplayPageTest, OpeningThePageWritesNothingIntoTheSettings)
{
    // A display type the buttons cannot show and colours of its own: opening draws the preview
    // as the controls stand, yet the copy the dialog would write back stays as it was.
    settings.ViewType = 3;
    settings.ShowPath = 0;
    settings.ShowCuttedArea = 1;
    settings.ShowArcCenters = 1;
    settings.Color.Fill = 0x010203;
    settings.Color.ZeroPoint = 0x040506;
    const CSimConfig before(settings);
    Open();
    EXPECT_EQ(settings.ViewType, 3);
    EXPECT_EQ(settings.ShowPath, before.ShowPath);
    EXPECT_EQ(settings.ShowCuttedArea, before.ShowCuttedArea);
    EXPECT_EQ(settings.ShowArcCenters, before.ShowArcCenters);
    for (const auto& entry : P::kColors)
        EXPECT_EQ(settings.Color.*entry.key, before.Color.*entry.key) << entry.label;
    EXPECT_EQ(page->Preview()->ViewType(), 4);
    EXPECT_FALSE(page->Preview()->ShowPathOn());
    EXPECT_TRUE(page->Preview()->ShowArcCentresOn());
    EXPECT_EQ(page->Preview()->Colours().fill, 0x010203u);

    // The first change the user makes is written, with everything the page edits.
    QTest::mouseClick(page->Button(P::kIdPath), Qt::LeftButton);
    EXPECT_EQ(settings.ShowPath, 1);
    EXPECT_EQ(settings.ViewType, 4);
}

TEST(DemoArcCentre, LiesOnTheSideOfTheArcsSense)
{
    struct Case {
        double sx, sz, ex, ez, r;
        int function;
    } const cases[] = {
        {9, -25, 14, -40, 40, 3},  // the sample part's arc
        {9, -25, 14, -40, 40, 2},
        {0, 0, 10, 0, 5, 3},  // a half circle: the centre is the midpoint
        {5, 5, 5, -5, 20, 2},
    };
    for (const Case& c : cases) {
        CMD_PARAMS record{};
        record.Init();
        record.m_rawStart[CMD_PARAMS::X] = c.sx;
        record.m_rawStart[CMD_PARAMS::Z] = c.sz;
        record.m_rawEnd[CMD_PARAMS::X] = c.ex;
        record.m_rawEnd[CMD_PARAMS::Z] = c.ez;
        record.m_aux[CMD_PARAMS::C] = c.r;
        record.m_function = c.function;
        ASSERT_TRUE(DemoArcCentre(record));
        const double cx = record.m_aux[CMD_PARAMS::X], cz = record.m_aux[CMD_PARAMS::Z];
        EXPECT_NEAR(std::hypot(cx - c.sx, cz - c.sz), c.r, 1e-6);
        EXPECT_NEAR(std::hypot(cx - c.ex, cz - c.ez), c.r, 1e-6);
        // In the (Z, X) plane, seen from the start towards the end: counter-clockwise arcs have
        // their centre on the left.
        const double cross = (c.ez - c.sz) * (cx - c.sx) - (c.ex - c.sx) * (cz - c.sz);
        if (std::hypot(c.ex - c.sx, c.ez - c.sz) < 2 * c.r - 1e-9) {
            EXPECT_EQ(cross > 0, c.function == 3) << c.sx << " " << c.sz << " G" << c.function;
        }
    }
    // The sample's centre, worked out by hand.
    CMD_PARAMS arc{};
    arc.Init();
    arc.m_rawStart[CMD_PARAMS::X] = 9;
    arc.m_rawStart[CMD_PARAMS::Z] = -25;
    arc.m_rawEnd[CMD_PARAMS::X] = 14;
    arc.m_rawEnd[CMD_PARAMS::Z] = -40;
    arc.m_aux[CMD_PARAMS::C] = 40;
    arc.m_function = 3;
    DemoArcCentre(arc);
    EXPECT_NEAR(arc.m_aux[CMD_PARAMS::X], -25.699, 1e-3);
    EXPECT_NEAR(arc.m_aux[CMD_PARAMS::Z], -44.900, 1e-3);

    // Ends too far apart (also for no radius): no centre, the record keeps the one it had. No
    // radius and no length: the midpoint.
    for (double r : {5.0, 0.0}) {
        arc.m_aux[CMD_PARAMS::C] = r;
        arc.m_aux[CMD_PARAMS::X] = 1;
        EXPECT_FALSE(DemoArcCentre(arc)) << r;
        EXPECT_EQ(arc.m_aux[CMD_PARAMS::X], 1);
    }
    arc.m_rawEnd[CMD_PARAMS::X] = 9;
    arc.m_rawEnd[CMD_PARAMS::Z] = -25;
    EXPECT_TRUE(DemoArcCentre(arc));
    EXPECT_DOUBLE_EQ(arc.m_aux[CMD_PARAMS::X], 9.0);
    EXPECT_DOUBLE_EQ(arc.m_aux[CMD_PARAMS::Z], -25.0);
}

TEST_F(DisplayPageTest, SamplePartIsMachinedOnThePreview)
{
    Open();
    sim::CLatheSimulator& lathe = page->Lathe();
    double position[4];
    lathe.GetToolPosition(position);
    EXPECT_NEAR(position[CMD_PARAMS::X], 14.0, 1e-6);
    EXPECT_NEAR(position[CMD_PARAMS::Z], -40.0, 1e-6);
    double zero[4];
    lathe.GetZeroPoint(zero);
    EXPECT_NEAR(zero[CMD_PARAMS::Z], 100.0, 1e-6);  // the sample's zero at the stock's face

    // The arc went to the lathe with the centre on its counter-clockwise side.
    const CMD_PARAMS& arc = page->DemoArc();
    EXPECT_EQ(arc.m_function, 3);
    EXPECT_NEAR(arc.m_aux[CMD_PARAMS::X], -25.699, 1e-3);
    EXPECT_NEAR(arc.m_aux[CMD_PARAMS::Z], -44.900, 1e-3);
    const sim::ToolPath path = lathe.ToolPathCopy();
    ASSERT_GT(path.GetItemsInContainer(), 1u);
    const sim::TURNMOVE& last = path[path.GetItemsInContainer() - 1];
    EXPECT_EQ(last.kind, 3);
    EXPECT_NEAR(last.centreZ, -44.900 + zero[CMD_PARAMS::Z], 1e-3);
    EXPECT_TRUE(page->Preview()->Mapping().fitFlag);
}

TEST_F(DisplayPageTest, DemonstrationStopsWhereThePreviewRefusesAStep)
{
    page = std::make_unique<CPPSimSet>(settings);
    page->Lathe().StopThread();  // a simulator that does not run refuses every move
    page->OnInitDialog();
    double position[4];
    page->Lathe().GetToolPosition(position);
    EXPECT_NEAR(position[CMD_PARAMS::X], 15.0, 1e-6);  // where the zero point was set
    EXPECT_NEAR(position[CMD_PARAMS::Z], 1.0, 1e-6);
    EXPECT_NE(page->DemoArc().m_function, 3);
}

}  // namespace
