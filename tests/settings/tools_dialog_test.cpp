// The tools dialog offscreen over a folder of tool drawings written by the test: the library
// found whatever the case of the extensions, the shape preview and its fit, adding, replacing and
// removing tools, tip positions, the zero offsets, and OK against Cancel.
#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <utility>

#include "panel/sim/tool_name.h"
#include "panel/views/controls/poly_draw.h"
#include "tests/settings/settings_rig.h"
#include "tests/support/temp_folder.h"

namespace {

// A drawing of lines; each line as x1, y1, x2, y2 and its colour (7 the holder, 1 the cutter).
struct DxfLine {
    double x1, y1, x2, y2;
    int colour;
};

// Writes the smallest drawing the tests need: one ENTITIES section of LINE records, each a run of
// code and value on separate lines. Codes 10 and 20 carry the first point, 11 and 21 the second,
// 62 the colour.
std::string Dxf(std::initializer_list<DxfLine> lines)
{
    std::string text = "0\nSECTION\n2\nENTITIES\n";
    for (const DxfLine& l : lines) {
        text += "0\nLINE\n8\n0\n62\n" + std::to_string(l.colour) + "\n10\n" + std::to_string(l.x1) + "\n20\n" +
                std::to_string(l.y1) + "\n11\n" + std::to_string(l.x2) + "\n21\n" + std::to_string(l.y2) + "\n";
    }
    return text + "0\nENDSEC\n0\nEOF\n";
}

// Starts from Zero() so that members not named here are 0. The diameter may be left out for tools
// that show a radius.
SIMPLE_TOOL_TYPE Tool(const char* name, int kind, double primX, double r, double diameter = 0)
{
    SIMPLE_TOOL_TYPE tool = SIMPLE_TOOL_TYPE::Zero();
    SetToolName(tool, name);
    tool.Kind = kind;
    tool.PrimX = primX;
    // The negated X makes the X and Z columns easy to tell apart. With primX 0 the result is
    // negative zero, which the table shows as "-0".
    tool.PrimZ = -primX;
    tool.SecX = 1.25;
    tool.SecZ = 2;
    tool.R = r;
    tool.Diameter = diameter;
    return tool;
}

// Gives each test a fresh folder of small drawings, with readers for the table and the library.
// The dialog gets this folder in its constructor, so the tests depend on no installed tools.
class ToolsDialog : public SettingsTest {
protected:
    void SetUp() override
    {
        // The base version has to run too: it saves the machine settings that TearDown writes back
        // and resets the remembered tabs.
        SettingsTest::SetUp();
        // Two holder lines and one cutter line, spanning 40 by 13. The preview test computes its
        // scale and origin from these numbers.
        folder.Write("turn.DXF", Dxf({{0, 0, 40, 0, 7}, {40, 0, 40, 10, 7}, {0, 0, 2, -3, 1}}));
        // The leading @ marks a drill: tools made from this shape get tip 10.
        folder.Write("@drill.dxf", Dxf({{0, 0, 0, 60, 7}, {0, 0, 1, 5, 1}}));
        folder.Write("Bore.Dxf", Dxf({{0, 0, 10, 10, 7}}));
        folder.Write("notes.txt", "not a drawing");
        // The right extension but no entities, for a file that is listed although there is nothing
        // in it to draw.
        folder.Write("broken.DXF", "0\nSECTION\n2\nHEADER\n");
        // A folder named like a drawing, which must not turn up in the library.
        std::filesystem::create_directories(folder.path() / "old.dxf");
    }
    std::string Cell(CPPTools& page, int col, int row)
    {
        // QuickGetText may give null, and a std::string must not be built from null, so such a
        // cell reads as empty.
        const char* text = page.Table().QuickGetText(col, row);
        return text ? text : "";
    }
    static QStringList Library(CPPTools& page)
    {
        QStringList names;
        for (int i = 0; i < page.Library()->count(); ++i)
            names << page.Library()->item(i)->text();
        return names;
    }
    // Selects by exact name through the list itself, so the page reacts as to a user's choice. The
    // ASSERT leaves only this helper, not the calling test.
    static void ChooseShape(CPPTools& page, const QString& name)
    {
        const QList<QListWidgetItem*> found = page.Library()->findItems(name, Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1) << name.toStdString();
        page.Library()->setCurrentItem(found.front());
    }

    testsupport::TempFolder folder{"zelvo_tools_"};
};

// Names appear without extension and in sorted order. The text file and the folder are left out,
// while the broken drawing is in, since listing does not depend on the contents.
TEST_F(ToolsDialog, LibraryListsTheDrawingsWhateverTheCaseOfTheirExtension)
{
    CSimConfig settings;
    CDlgTools dialog(&settings, nullptr, folder.path());
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Nástroje"));
    EXPECT_EQ(Library(dialog.m_tools), (QStringList{"@drill", "Bore", "broken", "turn"}));
    EXPECT_EQ(dialog.Tabs().TabBar()->tabText(0), QStringLiteral("Tabulka nástrojů"));
    EXPECT_EQ(dialog.Tabs().TabBar()->tabText(1), QStringLiteral("Posunutí nulového bodu"));
    for (int id : {CPPTools::kAdd, CPPTools::kRemove, CPPTools::kReplace})
        EXPECT_FALSE(dialog.m_tools.Control(id)->isEnabled());
}

TEST_F(ToolsDialog, ChosenShapeIsPreviewedFittedAndAnUnreadableOneChangesNothing)
{
    CSimConfig settings;
    CDlgTools dialog(&settings, nullptr, folder.path());
    CPPTools& page = dialog.m_tools;
    page.Preview()->setFixedSize(208, 158);
    dialog.show();
    ChooseShape(page, "turn");
    EXPECT_EQ(page.ShapeName()->text(), "turn");
    // The colours decide where a line goes: the two holder lines into m_first, the cutter line
    // into m_second.
    EXPECT_EQ(page.m_first.GetItemsInContainer(), 2);
    EXPECT_EQ(page.m_second.GetItemsInContainer(), 1);
    // 200 x 150 after the inset: holder and cutter together span 40 by 13 (y from -3 to 10),
    // centred in the 208 x 158 preview.
    EXPECT_DOUBLE_EQ(page.Preview()->m_scale, std::min(184.0 / 40.0, 134.0 / 13.0));
    // The width limits the scale, 184 / 40 = 4.6, so the middle of the shape, x 20, lies 92 pixels
    // right of the origin and has to fall on column 104.
    EXPECT_EQ(page.Preview()->m_originX, 104 - 92);
    EXPECT_EQ(page.Preview()->m_originY, 79 + 16);  // 79 + 4.6 * 3.5
    // The width still limits after the change: 384 / 40 = 9.6 is below 134 / 13, and 20 * 9.6 =
    // 192.
    page.Preview()->setFixedSize(408, 158);  // a new size fits the shape anew
    EXPECT_DOUBLE_EQ(page.Preview()->m_scale, std::min(384.0 / 40.0, 134.0 / 13.0));
    EXPECT_EQ(page.Preview()->m_originX, 204 - 192);

    // Removed after the library was listed, so the entry can still be chosen but its file cannot
    // be read. The name and both contours of the last good shape have to stay.
    std::filesystem::remove(folder.path() / "Bore.Dxf");
    ChooseShape(page, "Bore");
    EXPECT_EQ(page.ShapeName()->text(), "turn");
    EXPECT_EQ(page.m_first.GetItemsInContainer(), 2);
}

// Checks the fit as plain arithmetic, without a widget: the shape lies inside the margins, is
// centred, and fills one direction completely.
TEST(ShapeFit, WholeToolFitsCentredAtTheLargestScale)
{
    auto lines = [](std::initializer_list<sim::E2> elements) {
        sim::Contour contour;
        for (const sim::E2& e : elements)
            contour.Add(e);
        return contour;
    };
    const sim::Contour none;
    // A holder drawn away from the origin, below and left of it.
    const sim::Contour holder = lines({sim::E2(-80, -30, -20, -30), sim::E2(-20, -30, -20, -10)});
    const sim::Contour cutter = lines({sim::E2(-20, -10, -24, -4)});
    const sim::Contour tall = lines({sim::E2(100, 100, 102, 140)});
    // A half circle bulging 10 above its chord from (0, 0) to (20, 0).
    const sim::Contour arc = lines({sim::E2::Arc(sim::E2_CW, {0, 0}, {20, 0}, {10, 0}, 10)});
    const struct {
        const char* name;
        const sim::Contour* first;
        const sim::Contour* second;
        // The bounds are written out by hand. For the arc, the end points alone would give a
        // height of 0; its bulge makes it 10.
        double minX, maxX, minY, maxY;  // what must be shown
    } cases[] = {
        {"holder and cutter", &holder, &cutter, -80, -20, -30, -4},
        {"tall, far from the origin", &none, &tall, 100, 102, 100, 140},
        {"arc's bulge", &arc, &none, 0, 20, 0, 10},
    };
    constexpr int width = 208, height = 108;
    for (const auto& c : cases) {
        const ShapeFit fit = FitShape(*c.first, *c.second, width, height);
        // The same mapping as on screen, from drawing to pixels. Rows grow downwards, so y is
        // subtracted, and the highest y gives the smallest row.
        auto column = [&](double x) { return fit.originX + x * fit.scale; };
        auto row = [&](double y) { return fit.originY - y * fit.scale; };
        // Inside the area less the inset and an 8 pixel margin, ...
        EXPECT_GE(column(c.minX), 4 + 8 - 1) << c.name;
        // One pixel of slack, since the origin is rounded to whole pixels.
        EXPECT_LE(column(c.maxX), width - 4 - 8 + 1) << c.name;
        EXPECT_GE(row(c.maxY), 4 + 8 - 1) << c.name;
        EXPECT_LE(row(c.minY), height - 4 - 8 + 1) << c.name;
        // ... centred, and as large as that allows in one direction.
        EXPECT_NEAR(column(c.minX) + column(c.maxX), width, 1.5) << c.name;
        // A centred shape has equal gaps on both sides, so its two edges add up to the full size.
        // The origin's rounding enters that sum twice, hence the wider tolerance.
        EXPECT_NEAR(row(c.minY) + row(c.maxY), height, 1.5) << c.name;
        // 24 is the inset of 4 and the margin of 8 on both sides. The first case is limited by its
        // width, 184 / 60; the other two by their height, 84 / 40 and 84 / 10.
        EXPECT_DOUBLE_EQ(fit.scale, std::min((width - 24) / (c.maxX - c.minX), (height - 24) / (c.maxY - c.minY)))
            << c.name;
    }
    // Nothing to show: the origin in the middle.
    const ShapeFit fit = FitShape(none, none, width, height);
    EXPECT_EQ(fit.originX, width / 2);
    EXPECT_EQ(fit.originY, height / 2);
}

// Tip 10 has a diameter and no radius, any other tip here the reverse. The size that does not
// apply shows "--" and cannot be edited.
TEST_F(ToolsDialog, TableShowsEveryToolWithRadiusOrDiameter)
{
    CSimConfig settings;
    settings.Tools.Add(Tool("turn", 9, 12.5, 0.4));
    settings.Tools.Add(Tool("@drill", 10, 0, 0.1, 8));
    CDlgTools dialog(&settings, nullptr, folder.path());
    CPPTools& page = dialog.m_tools;
    ASSERT_EQ(page.Table().GetNumberRows(), 2);
    const char* expected[2][7] = {{"turn", "12.5", "-12.5", "1.25", "2", "0.4", "--"},
                                  {"@drill", "0", "-0", "1.25", "2", "--", "8"}};
    for (int row = 0; row < 2; ++row) {
        for (int col = 0; col < 7; ++col)
            EXPECT_EQ(Cell(page, col, row), expected[row][col]) << row << "," << col;
        // Column -1 holds the row labels, which count from 1.
        EXPECT_EQ(Cell(page, -1, row), std::to_string(row + 1));
    }
    EXPECT_TRUE(page.Table().IsEditableCell(5, 0));
    EXPECT_FALSE(page.Table().IsEditableCell(6, 0));
    EXPECT_FALSE(page.Table().IsEditableCell(5, 1));
    EXPECT_TRUE(page.Table().IsEditableCell(6, 1));
    EXPECT_EQ(page.ShapeName()->text(), "turn");  // the first tool is shown
    EXPECT_TRUE(page.Button(CPPTools::kTip1 + 8)->isChecked());
}

TEST_F(ToolsDialog, AddedDrillHasTipTenAndOnlyItsDiameter)
{
    CSimConfig settings;
    settings.Tools.Add(Tool("turn", 9, 1, 0.4));
    CDlgTools dialog(&settings, nullptr, folder.path());
    CPPTools& page = dialog.m_tools;
    ChooseShape(page, "@drill");
    // Called directly, because the Add button is enabled only while the library has the focus.
    page.OnAdd();
    ASSERT_EQ(page.m_tools.GetItemsInContainer(), 2);
    // A reference into the page's list, not used again after the next OnAdd, which may move the
    // elements.
    const SIMPLE_TOOL_TYPE& drill = page.m_tools[1];
    EXPECT_EQ(ToolName(drill), "@drill");
    EXPECT_EQ(drill.Kind, 10);
    EXPECT_EQ(drill.Number, 1);  // its place in the library
    EXPECT_EQ(Cell(page, 0, 1), "@drill");
    EXPECT_EQ(Cell(page, 5, 1), "--");
    EXPECT_FALSE(page.Table().IsEditableCell(5, 1));
    EXPECT_TRUE(page.Table().IsEditableCell(6, 1));
    // The new tool becomes the current one, in the page's index and in the table alike, so the tip
    // buttons below speak of it.
    EXPECT_EQ(page.m_currentTool, 1);
    EXPECT_EQ(page.Table().GetCurrentRow(), 1);
    // A drill leaves only tip 10 to choose; for the turning tool added next it is the other way
    // round, all but tip 10.
    for (int tip = 1; tip <= 10; ++tip)
        EXPECT_EQ(page.Button(CPPTools::kTip1 + tip - 1)->isEnabled(), tip == 10) << tip;

    ChooseShape(page, "turn");
    page.OnAdd();
    EXPECT_EQ(page.m_tools[2].Kind, 9);
    EXPECT_TRUE(page.Table().IsEditableCell(5, 2));
    EXPECT_EQ(Cell(page, 6, 2), "--");
    for (int tip = 1; tip <= 10; ++tip)
        EXPECT_EQ(page.Button(CPPTools::kTip1 + tip - 1)->isEnabled(), tip != 10) << tip;
}

// The row keeps its place while its name and tip change with the shape. The tool had no diameter,
// so that cell turns from "--" to "0", and the other row stays as it was.
TEST_F(ToolsDialog, ReplaceGivesTheCurrentToolAnotherShape)
{
    CSimConfig settings;
    settings.Tools.Add(Tool("turn", 9, 1, 0.4));
    settings.Tools.Add(Tool("turn", 9, 2, 0.8));
    CDlgTools dialog(&settings, nullptr, folder.path());
    CPPTools& page = dialog.m_tools;
    page.Table().GotoCell(0, 1);
    ChooseShape(page, "@drill");
    page.OnReplace();
    EXPECT_EQ(ToolName(page.m_tools[1]), "@drill");
    EXPECT_EQ(page.m_tools[1].Kind, 10);
    EXPECT_EQ(Cell(page, 0, 1), "@drill");
    EXPECT_EQ(Cell(page, 5, 1), "--");
    EXPECT_EQ(Cell(page, 6, 1), "0");
    EXPECT_EQ(ToolName(page.m_tools[0]), "turn");
}

TEST_F(ToolsDialog, RemovingRowsRenumbersAndCanEmptyTheList)
{
    CSimConfig settings;
    // None of these names has a drawing in the folder; the table takes its rows from the record
    // and does not need one.
    for (const char* name : {"a", "b", "c"})
        settings.Tools.Add(Tool(name, 9, 1, 0.4));
    CDlgTools dialog(&settings, nullptr, folder.path());
    CPPTools& page = dialog.m_tools;
    page.Table().GotoCell(0, 0);
    // The rows behind move up and their labels are counted anew: b becomes row 0 with label 1.
    page.OnRemove();
    ASSERT_EQ(page.m_tools.GetItemsInContainer(), 2);
    EXPECT_EQ(ToolName(page.m_tools[0]), "b");
    EXPECT_EQ(Cell(page, 0, 0), "b");
    EXPECT_EQ(Cell(page, -1, 0), "1");
    EXPECT_EQ(Cell(page, -1, 1), "2");
    page.OnRemove();
    page.OnRemove();
    EXPECT_TRUE(page.m_tools.IsEmpty());
    // An emptied list has no data pointer, so code that takes the address of the first tool has to
    // check for tools first.
    EXPECT_EQ(page.m_tools.GetData(), nullptr);
    EXPECT_EQ(page.Table().GetNumberRows(), 0);
    page.OnRemove();  // nothing left to remove
    dialog.accept();
    EXPECT_TRUE(settings.Tools.IsEmpty());
}

// The fifth tip button sets Kind to 5. The radius stays and the diameter stays "--", since both
// tips belong to turning tools.
TEST_F(ToolsDialog, TipButtonSetsOnlyTheTip)
{
    CSimConfig settings;
    settings.Tools.Add(Tool("turn", 9, 1, 0.4));
    CDlgTools dialog(&settings, nullptr, folder.path());
    CPPTools& page = dialog.m_tools;
    page.Button(CPPTools::kTip1 + 4)->click();
    EXPECT_EQ(page.m_tools[0].Kind, 5);
    EXPECT_TRUE(page.Button(CPPTools::kTip1 + 4)->isChecked());
    EXPECT_FALSE(page.Button(CPPTools::kTip1 + 8)->isChecked());
    EXPECT_EQ(Cell(page, 5, 0), "0.4");
    EXPECT_EQ(Cell(page, 6, 0), "--");
    page.Button(CPPTools::kPrimary)->click();
    EXPECT_EQ(page.m_tools[0].Extra1, 1);
}

TEST_F(ToolsDialog, OkTakesEveryRowBackNumberedByItsPlace)
{
    CSimConfig settings;
    // Every third tool from the first is a drill: rows 0, 3, 6 and 9. The edits below therefore
    // set a radius in row 4 and a diameter in row 3.
    for (int i = 0; i < 10; ++i)
        settings.Tools.Add(Tool(i % 3 == 0 ? "@drill" : "turn", i % 3 == 0 ? 10 : 9, i, 0.5, 6));
    // Numbers that are wrong everywhere, so that OK is seen to count them from 1 by position.
    for (SIMPLE_TOOL_TYPE& tool : settings.Tools)
        tool.Number = 77;
    CDlgTools dialog(&settings, nullptr, folder.path());
    CPPTools& page = dialog.m_tools;
    page.Table().QuickSetText(1, 4, "44.5");
    page.Table().QuickSetText(5, 4, "1.2");
    page.Table().QuickSetText(6, 3, "12");
    page.Table().QuickSetText(2, 5, "bad");  // cannot come from the editor; keeps the old value
    // Row 6 is left as the current one; the record counts from 1, so ActiveTool has to become 7.
    page.Table().GotoCell(0, 6);
    dialog.accept();
    ASSERT_EQ(settings.Tools.GetItemsInContainer(), 10);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(settings.Tools[i].Number, i + 1);
    EXPECT_DOUBLE_EQ(settings.Tools[4].PrimX, 44.5);
    EXPECT_DOUBLE_EQ(settings.Tools[4].R, 1.2);
    EXPECT_DOUBLE_EQ(settings.Tools[3].Diameter, 12);
    // The drill's radius was never shown, only "--", and still has to survive the trip through the
    // table.
    EXPECT_DOUBLE_EQ(settings.Tools[3].R, 0.5);
    EXPECT_DOUBLE_EQ(settings.Tools[5].PrimZ, -5);
    EXPECT_EQ(settings.ActiveTool, 7);
    EXPECT_EQ(settings.Changed, 1);
}

// The table opens on the active tool: OK without a change keeps it; a number outside the table
// opens on the first row, as before.
TEST_F(ToolsDialog, OkWithoutChangeKeepsTheActiveTool)
{
    // With four tools the active numbers 1 and 3 are kept. 0 and 9 match no row, so the table
    // opens on row 0 and OK stores 1.
    for (const auto& [active, kept] : {std::pair{3, 3}, std::pair{1, 1}, std::pair{0, 1}, std::pair{9, 1}}) {
        CSimConfig settings;
        for (int i = 0; i < 4; ++i)
            settings.Tools.Add(Tool("turn", 9, i, 0.4));
        settings.ActiveTool = active;
        CDlgTools dialog(&settings, nullptr, folder.path());
        dialog.accept();
        EXPECT_EQ(settings.ActiveTool, kept) << active;
    }
}

// The page has fields for X and Z only, so OK has to leave each Y as it was and must not write a
// whole new offset.
TEST_F(ToolsDialog, ZeroOffsetsKeepWhatThePageDoesNotShow)
{
    CSimConfig settings;
    for (int g = 0; g < 4; ++g)
        settings.ZeroOffsets[g] = {10.0 + g, 0.5 + g, -20.0 - g};
    LatheMachineSettings& machine = MachineSettings();
    machine.P140 = 1;
    machine.P141 = 2;
    machine.P142 = 3;
    CDlgTools dialog(&settings, nullptr, folder.path());
    CPPG54& page = dialog.m_g54;
    // The fields lie in pairs, X and then Z, so offset g starts at kG54X + 2 * g: here g 1, and g
    // 3 at kG54X + 6 below.
    EXPECT_EQ(page.Edit(CPPG54::kG54X + 2)->text(), "11");  // G55 X
    EXPECT_EQ(page.Edit(CPPG54::kG54X + 3)->text(), "-21");
    EXPECT_EQ(page.Edit(CPPG54::kP140)->text(), "1");
    EXPECT_EQ(page.Edit(CPPG54::kP142)->text(), "3");
    page.Edit(CPPG54::kG54X + 6)->setText("7.5");  // G57 X
    page.Edit(CPPG54::kP142)->setText("-4");
    dialog.accept();
    EXPECT_DOUBLE_EQ(settings.ZeroOffsets[3].X, 7.5);
    EXPECT_DOUBLE_EQ(settings.ZeroOffsets[3].Z, -23);
    for (int g = 0; g < 4; ++g)
        EXPECT_DOUBLE_EQ(settings.ZeroOffsets[g].Y, 0.5 + g) << g;
    EXPECT_DOUBLE_EQ(machine.P140, 1);
    EXPECT_DOUBLE_EQ(machine.P141, 2);
    EXPECT_DOUBLE_EQ(machine.P142, -4);
}

TEST_F(ToolsDialog, CancelWritesNothing)
{
    CSimConfig settings;
    settings.Tools.Add(Tool("turn", 9, 1, 0.4));
    settings.ActiveTool = 1;
    MachineSettings().P140 = 5;
    CDlgTools dialog(&settings, nullptr, folder.path());
    ChooseShape(dialog.m_tools, "turn");
    // The added row and the edited cell live in the page's own list until OK, so Cancel has
    // nothing to undo in the record.
    dialog.m_tools.OnAdd();
    dialog.m_tools.Table().QuickSetText(1, 0, "99");
    dialog.m_g54.Edit(CPPG54::kP140)->setText("6");
    dialog.m_g54.Edit(CPPG54::kG54X)->setText("6");
    dialog.Tabs().TabBar()->setCurrentIndex(1);
    dialog.reject();
    EXPECT_EQ(settings.Tools.GetItemsInContainer(), 1);
    EXPECT_DOUBLE_EQ(settings.Tools[0].PrimX, 1);
    EXPECT_EQ(settings.ActiveTool, 1);
    // Changed stays 0 as well, because only OK sets it.
    EXPECT_EQ(settings.Changed, 0);
    EXPECT_EQ(settings.ZeroOffsets[0].X, 0);
    EXPECT_EQ(MachineSettings().P140, 5);
    EXPECT_EQ(CDlgTools::RememberedTab(), 0);
}

TEST_F(ToolsDialog, ButtonsFollowWhereTheFocusIs)
{
    CSimConfig settings;
    settings.Tools.Add(Tool("turn", 9, 1, 0.4));
    CDlgTools dialog(&settings, nullptr, folder.path());
    ShowActive(dialog);
    CPPTools& page = dialog.m_tools;
    page.Library()->setFocus();
    // The page looks at the focus on a timer. Calling the handler directly spares the test the
    // wait.
    page.OnTimer();
    EXPECT_TRUE(page.Control(CPPTools::kAdd)->isEnabled());
    EXPECT_TRUE(page.Control(CPPTools::kReplace)->isEnabled());
    EXPECT_FALSE(page.Control(CPPTools::kRemove)->isEnabled());
    // The focus goes to the grid inside the table's window; there a row can be removed, but no
    // shape added or replaced.
    page.Table().GetWindow()->m_grid->setFocus();
    page.OnTimer();
    EXPECT_FALSE(page.Control(CPPTools::kAdd)->isEnabled());
    EXPECT_FALSE(page.Control(CPPTools::kReplace)->isEnabled());
    EXPECT_TRUE(page.Control(CPPTools::kRemove)->isEnabled());
}

}  // namespace
