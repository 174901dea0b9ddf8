// The grid control on an offscreen window: keys, editing with Tab, Enter and Esc, column sizing by
// dragging and double-clicking the heading's borders, the wheel, the ellipsis button, check boxes,
// drop lists, the masked editor and a long sheet scrolled to its end.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QTest>
#include <QToolTip>
#include <QWheelEvent>
#include <string>
#include <vector>

#include "panel/grid/ug_ctrl.h"
#include "panel/grid/ug_edit.h"
#include "panel/grid/ug_types.h"

namespace {

// A grid of 4 columns and 3 rows that logs cell type messages, column sizes and heading clicks in
// one list, so their order can be checked as well.
class WindowGrid : public CUGCtrl {
public:
    // The columns, rows and extra type are made here, so they exist once the grid is attached to
    // its host. The index that AddCellType gives is kept for cells that use the ellipsis type.
    void OnSetup() override
    {
        SetNumberCols(4);
        SetNumberRows(3);
        ellipsis = AddCellType(&ellipsisType);
    }
    int OnCellTypeNotify(long id, int col, int row, long msg, intptr_t param) override
    {
        log.push_back("notify " + std::to_string(id) + " " + std::to_string(col) + "," + std::to_string(row) + " " +
                      std::to_string(msg) + " " + std::to_string(param));
        return 1;
    }
    void OnColSized(int col, int* width) override
    {
        log.push_back("col sized " + std::to_string(col) + " " + std::to_string(*width));
    }
    // Silenced so that a move past the last row leaves nothing in the log.
    void OnHitBottom(int, int, int) override {}
    void OnTH_LClicked(int col, int row, int updn, UGRect*, QPoint*, int) override { Heading("TL", col, row, updn); }
    void OnTH_RClicked(int col, int row, int updn, UGRect*, QPoint*, int) override { Heading("TR", col, row, updn); }
    void OnTH_DClicked(int col, int row, UGRect*, QPoint*, int) override { Heading("TD", col, row, 2); }
    void OnSH_LClicked(int col, int row, int updn, UGRect*, QPoint*, int) override { Heading("SL", col, row, updn); }
    void OnSH_RClicked(int col, int row, int updn, UGRect*, QPoint*, int) override { Heading("SR", col, row, updn); }
    void OnSH_DClicked(int col, int row, UGRect*, QPoint*, int) override { Heading("SD", col, row, 2); }
    // The tag names the heading and the kind of click. The last number is 1 for a press and 0 for
    // a release, and the double clicks pass a fixed 2 since they have neither.
    void Heading(const char* what, int col, int row, int updn)
    {
        log.push_back(std::string(what) + " " + std::to_string(col) + "," + std::to_string(row) + " " +
                      std::to_string(updn));
    }

    CUGEllipsisType ellipsisType;
    int ellipsis = -1;
    std::vector<std::string> log;
};

// Every test gets a fresh grid in a real, shown window. The host is declared before the grid and
// therefore destroyed after it.
class GridWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        host.resize(400, 300);
        // Attaching gives 1 on success, unlike most calls of the control, where success is 0.
        ASSERT_EQ(grid.AttachGrid(&host), 1);
        host.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
        // Focus and layout events are handled before a test starts, since keys and geometry depend
        // on them. The log is cleared last, to drop whatever the set-up reported.
        host.activateWindow();
        QApplication::processEvents();
        grid.log.clear();
    }

    CUGCtrlWnd* Wnd() { return grid.GetWindow(); }
    QWidget* Cells() { return Wnd()->m_grid; }

    // Delivers the event at once, without the window system, so a test decides exactly which
    // events arrive. The first button is the one that caused the event, the second the set still
    // held: a drag has none and Left, a release has Left and none.
    static void Send(QWidget* target, QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons)
    {
        QMouseEvent event(type, QPointF(at), QPointF(target->mapToGlobal(at)), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(target, &event);
    }
    static void Click(QWidget* target, QPoint at)
    {
        Send(target, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
        Send(target, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
    }
    static void Key(QWidget* target, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(target, key, modifiers);
    }
    // The editor depends on the cell, plain or masked, and an edit that goes on may use another
    // one. The tests therefore ask again after each move instead of keeping the pointer.
    QWidget* Editor() { return grid.GetEditCtrl(); }
    std::string Text(int col, int row)
    {
        const char* text = grid.QuickGetText(col, row);
        return text != nullptr ? text : "<null>";
    }

    QWidget host;
    WindowGrid grid;
};

}  // namespace

TEST_F(GridWindow, ArrowsAndHomeEndMoveTheCurrentCell)
{
    Cells()->setFocus();
    Key(Cells(), Qt::Key_Down);
    Key(Cells(), Qt::Key_Right);
    EXPECT_EQ(grid.GetCurrentCol(), 1);
    EXPECT_EQ(grid.GetCurrentRow(), 1);
    // End alone goes to the last column; with Ctrl it goes to the last row. Home mirrors both.
    Key(Cells(), Qt::Key_End);
    EXPECT_EQ(grid.GetCurrentCol(), 3);
    Key(Cells(), Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(grid.GetCurrentRow(), 2);
    Key(Cells(), Qt::Key_Home);
    Key(Cells(), Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(grid.GetCurrentCol(), 0);
    EXPECT_EQ(grid.GetCurrentRow(), 0);
}

TEST_F(GridWindow, EditingWithTabEnterAndEsc)
{
    // The key that starts the edit becomes its first character, so typing 7 after it makes 57.
    ASSERT_EQ(grid.StartEditWithKey('5'), 0);
    ASSERT_NE(Editor(), nullptr);
    EXPECT_TRUE(Editor()->isVisible());
    QTest::keyClicks(Editor(), "7");
    // Tab stores the text and opens the next column; the current cell moves along with the edit.
    Key(Editor(), Qt::Key_Tab);
    EXPECT_EQ(Text(0, 0), "57");
    EXPECT_TRUE(grid.IsEditing());
    EXPECT_EQ(grid.GetEditCol(), 1);
    EXPECT_EQ(grid.GetCurrentCol(), 1);

    QTest::keyClicks(Editor(), "x");
    // Return also stores and goes on, but one row down in the same column.
    Key(Editor(), Qt::Key_Return);
    EXPECT_EQ(Text(1, 0), "x");
    EXPECT_EQ(grid.GetEditRow(), 1);

    // Esc closes the editor and does not go on, and the cell stays without a stored text.
    QTest::keyClicks(Editor(), "gone");
    Key(Editor(), Qt::Key_Escape);
    EXPECT_FALSE(grid.IsEditing());
    EXPECT_FALSE(Editor()->isVisible());
    EXPECT_EQ(Text(1, 1), "<null>");

    // Shift+Tab goes back a column.
    grid.StartEdit();
    Key(Editor(), Qt::Key_Backtab);
    EXPECT_EQ(grid.GetEditCol(), 0);
    Key(Editor(), Qt::Key_Escape);
}

// Row 2 is the last of three, so going down continues in row 0 of the same column. Nothing is
// typed, and the text already in the cell must survive being stored again.
TEST_F(GridWindow, EnterInTheLastRowWrapsToTheFirst)
{
    grid.GotoCell(2, 2);
    grid.QuickSetText(2, 2, "last");
    grid.StartEdit();
    Key(Editor(), Qt::Key_Return);
    EXPECT_TRUE(grid.IsEditing());
    EXPECT_EQ(grid.GetEditCol(), 2);
    EXPECT_EQ(grid.GetEditRow(), 0);
    EXPECT_EQ(Text(2, 2), "last");
    Key(Editor(), Qt::Key_Escape);
}

TEST_F(GridWindow, ArrowsLeaveTheEditorOnlyAtTheTextsEdges)
{
    grid.QuickSetText(1, 0, "abc");
    grid.GotoCell(1, 0);
    grid.StartEdit();
    auto* editor = qobject_cast<QPlainTextEdit*>(Editor());
    ASSERT_NE(editor, nullptr);
    // Right after the start the whole text is selected: Left only drops the selection.
    Key(editor, Qt::Key_Left);
    EXPECT_TRUE(grid.IsEditing());
    EXPECT_EQ(grid.GetEditCol(), 1);
    // The cursor now stands before the first letter, so Left has nowhere to go in the text; the
    // edit moves on to column 0.
    Key(editor, Qt::Key_Left);
    EXPECT_EQ(grid.GetEditCol(), 0);
    Key(Editor(), Qt::Key_Escape);
}

// A border can be grabbed from up to 2 pixels away. The first border is at 75, and the tests reach
// it at 73.
TEST_F(GridWindow, ColumnBordersSizeByDragAndDoubleClick)
{
    QWidget* heading = Wnd()->m_topHdg;
    // Hover 2 pixels left of the border between columns 0 and 1, press, drag 30 pixels, release.
    Send(heading, QEvent::MouseMove, QPoint(73, 10), Qt::NoButton, Qt::NoButton);
    Send(heading, QEvent::MouseButtonPress, QPoint(73, 10), Qt::LeftButton, Qt::LeftButton);
    Send(heading, QEvent::MouseMove, QPoint(103, 10), Qt::NoButton, Qt::LeftButton);
    Send(heading, QEvent::MouseButtonRelease, QPoint(103, 10), Qt::LeftButton, Qt::NoButton);
    // The width grows by the distance dragged, 75 + 30 = 105, and is not set to the pointer's 103,
    // so the border does not jump by the 2 pixels it was missed by.
    EXPECT_EQ(grid.GetColWidth(0), 105);
    EXPECT_EQ(grid.log.back(), "col sized 0 105");

    // Dragging past the column's left edge gives width 0.
    Send(heading, QEvent::MouseMove, QPoint(105, 10), Qt::NoButton, Qt::NoButton);
    Send(heading, QEvent::MouseButtonPress, QPoint(105, 10), Qt::LeftButton, Qt::LeftButton);
    Send(heading, QEvent::MouseMove, QPoint(-50, 10), Qt::NoButton, Qt::LeftButton);
    Send(heading, QEvent::MouseButtonRelease, QPoint(-50, 10), Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(grid.GetColWidth(0), 0);

    // 3 pixels away from a border nothing is grabbed.
    Send(heading, QEvent::MouseMove, QPoint(72, 10), Qt::NoButton, Qt::NoButton);
    EXPECT_FALSE(Wnd()->m_topHdg->HoverAt(QPoint(72, 10)));

    // A double click on the border fits the column to its content.
    grid.QuickSetText(1, 1, "a rather long text for a column");
    Send(heading, QEvent::MouseMove, QPoint(75, 10), Qt::NoButton, Qt::NoButton);
    QMouseEvent twice(QEvent::MouseButtonDblClick, QPointF(75, 10), QPointF(heading->mapToGlobal(QPoint(75, 10))),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(heading, &twice);
    Send(heading, QEvent::MouseButtonRelease, QPoint(75, 10), Qt::LeftButton, Qt::NoButton);
    const int fitted = grid.GetColWidth(1);
    EXPECT_GT(fitted, 100);
    // Measured with the sheet's own font, so the result holds for whatever font the platform
    // supplies.
    EXPECT_EQ(fitted, QFontMetrics(*grid.Sheet()->defFont).horizontalAdvance("a rather long text for a column") + 8);
}

TEST_F(GridWindow, WheelScrollsThreeRowsPerNotch)
{
    grid.SetNumberRows(100);
    // Qt counts 120 for one notch, negative when turning towards the user, which scrolls down.
    QWheelEvent down(QPointF(50, 50), QPointF(Cells()->mapToGlobal(QPoint(50, 50))), QPoint(), QPoint(0, -120),
                     Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(Cells(), &down);
    EXPECT_EQ(grid.GetTopRow(), 3);
    grid.SetTopRow(grid.Sheet()->maxTopRow);
    const int bottom = grid.GetTopRow();
    // The view is already at its last top row, so another notch must not push it further.
    QApplication::sendEvent(Cells(), &down);
    EXPECT_EQ(grid.GetTopRow(), bottom);
}

TEST_F(GridWindow, EllipsisButtonReportsAClick)
{
    CUGCell cell;
    cell.SetCellType(grid.ellipsis);
    // Set as the column default, so each cell of column 1 has the button without being stored.
    grid.SetColDefault(1, &cell);
    UGRect rect;
    grid.GetCellRect(1, 0, &rect);
    // The button sits at the right end of the cell, so 3 pixels inside the right edge is on it.
    const QPoint onButton(rect.right - 3, rect.top + 5);
    grid.log.clear();
    Click(Cells(), onButton);
    ASSERT_EQ(grid.log.size(), 1u);
    // The message carries the type's index, the cell, the number 100 and a parameter of 0, and is
    // sent once for press and release together.
    EXPECT_EQ(grid.log[0], "notify " + std::to_string(grid.ellipsis) + " 1,0 100 0");

    // Pressed, dragged off the button and released there: no message.
    grid.log.clear();
    Send(Cells(), QEvent::MouseButtonPress, onButton, Qt::LeftButton, Qt::LeftButton);
    // Leaving the button while the mouse is held lifts it, so the release that follows is no
    // click.
    Send(Cells(), QEvent::MouseMove, QPoint(rect.left + 2, rect.top + 5), Qt::NoButton, Qt::LeftButton);
    EXPECT_FALSE(grid.ellipsisType.IsPressed());
    Send(Cells(), QEvent::MouseButtonRelease, QPoint(rect.left + 2, rect.top + 5), Qt::LeftButton, Qt::NoButton);
    EXPECT_TRUE(grid.log.empty());

    // The editor leaves the button uncovered.
    grid.StartEditAt(1, 0, 0);
    // QRect::right() is the last pixel inside the widget, while the cell's right edge is excluded;
    // that accounts for one of the 3 pixels.
    EXPECT_EQ(Editor()->geometry().right(), rect.right - grid.ellipsisType.ButtonWidth() - 3);
    Key(Editor(), Qt::Key_Escape);
}

TEST_F(GridWindow, CheckBoxesToggleByClickAndSpace)
{
    CUGCell box;
    box.SetCellType(2);
    box.SetCellTypeEx(UGCT_CHECKBOX3STATE);
    box.SetNumber(0);
    grid.SetCell(3, 0, &box);
    UGRect rect;
    grid.GetCellRect(3, 0, &rect);
    // The type's own calculation gives the box, so the test does not depend on where in the cell
    // it is drawn.
    const UGRect inBox = CUGCheckBoxType::BoxRect(rect, UGCT_CHECKBOX3STATE, 0);
    std::vector<double> seen;
    // Three clicks go once round the three states, 0 to 1 to 2 and back to 0. Sent by hand, they
    // stay single clicks however quickly they follow each other.
    for (int i = 0; i < 3; ++i) {
        Click(Cells(), QPoint(inBox.left + 2, inBox.top + 2));
        CUGCell cell;
        grid.GetCell(3, 0, &cell);
        seen.push_back(cell.GetNumber());
    }
    EXPECT_EQ(seen, (std::vector<double>{1, 2, 0}));
    // On the caption it does not toggle.
    Click(Cells(), QPoint(rect.right - 3, rect.top + 5));
    CUGCell cell;
    grid.GetCell(3, 0, &cell);
    EXPECT_EQ(cell.GetNumber(), 0);

    box.SetCellTypeEx(0);
    // A fraction and a value beyond the states: the toggle drops the fraction and counts on from
    // 7.
    box.SetNumber(7.9);
    grid.SetCell(3, 1, &box);
    grid.GotoCell(3, 1);
    Key(Cells(), Qt::Key_Space);
    grid.GetCell(3, 1, &cell);
    EXPECT_EQ(cell.GetNumber(), 0);  // (7 + 1) modulo 2
    box.SetReadOnly(1);
    // Puts 7.9 back together with the read-only mark. Finding exactly 7.9 afterwards shows that
    // Space wrote nothing, not even a rounded value.
    grid.SetCell(3, 1, &box);
    Key(Cells(), Qt::Key_Space);
    grid.GetCell(3, 1, &cell);
    EXPECT_DOUBLE_EQ(cell.GetNumber(), 7.9);
}

TEST_F(GridWindow, DropListOffersTheLabelsChoices)
{
    // Each choice has to end with a line break; the text after the last one is not offered.
    EXPECT_EQ(CUGDropListType::Choices("one\ntwo\nthree"), (QStringList{"one", "two"}));
    EXPECT_EQ(CUGDropListType::Choices("one\ntwo\nthree\n"), (QStringList{"one", "two", "three"}));

    CUGCell cell;
    cell.SetCellType(1);
    cell.SetLabelText("red\ngreen\nblue\n");
    grid.SetCell(2, 1, &cell);
    grid.GotoCell(2, 1);
    Cells()->setFocus();
    Key(Cells(), Qt::Key_Return);  // opens the list instead of an editor
    EXPECT_FALSE(grid.IsEditing());
    // Index 1 is always the built-in drop list, which makes the cast valid. The list box is
    // checked because it is needed from here on.
    auto* type = static_cast<CUGDropListType*>(grid.GetCellType(1));
    ASSERT_NE(type->ListBox(), nullptr);
    EXPECT_EQ(type->ListBox()->count(), 3);
    // Choosing row 1 and pressing Return stores its text, green, in the cell that opened the list.
    type->ListBox()->setCurrentRow(1);
    Key(type->ListBox(), Qt::Key_Return);
    EXPECT_EQ(Text(2, 1), "green");
    // The last number of the message is taken from the log itself, so only the type, the cell and
    // the message 103 are really checked.
    EXPECT_EQ(grid.log.back(), "notify 1 2,1 103 " + grid.log.back().substr(grid.log.back().rfind(' ') + 1));
}

TEST_F(GridWindow, MaskedEditorTakesOnlyWhatFitsTheMask)
{
    CUGMaskedEdit* edit = Wnd()->m_maskedEdit;
    // In the mask, 0 stands for a digit and a for a letter or digit, and a backslash makes the
    // next character a literal. The class string has one character for each position, with \b for
    // a literal, so the escaped 0 shows up as \b.
    edit->SetMask("(000) 00\\0-a");
    EXPECT_EQ(edit->ClassString(), QString("\b000\b\b00\b\ba"));
    // Characters that do not fit are dropped; literals stand while text remains.
    EXPECT_EQ(edit->ApplyMask("12x345z7k"), QString("(123) 450-z"));
    EXPECT_EQ(edit->ApplyMask("1234567k"), QString("(123) 450-6"));
    // The closing bracket is not added, because no character follows that would need it.
    EXPECT_EQ(edit->ApplyMask("12"), QString("(12"));

    CUGCell cell;
    // A mask on the cell is enough to make the edit use the masked editor instead of the plain
    // one.
    cell.SetMask("00-00");
    grid.SetCell(0, 2, &cell);
    grid.GotoCell(0, 2);
    grid.StartEdit();
    ASSERT_EQ(Editor(), edit);
    QTest::keyClicks(edit, "1a2");
    EXPECT_EQ(edit->text(), QString("12"));
    QTest::keyClicks(edit, "3");  // at the dash: the literal goes in first
    EXPECT_EQ(edit->text(), QString("12-3"));
    Key(edit, Qt::Key_Return);
    // The dash is stored as part of the text. Row 2 is the last row, so the edit has wrapped to
    // row 0, and Esc goes to whichever editor is open there.
    EXPECT_EQ(Text(0, 2), "12-3");
    Key(Editor(), Qt::Key_Escape);
}

TEST_F(GridWindow, LongSheetScrollsToItsEnd)
{
    // More than 1000 rows, so the bar is scaled to 0 to 1000 and its position is no longer a row
    // number.
    grid.SetNumberRows(5000);
    CUGVScroll* bar = Wnd()->m_vScroll;
    EXPECT_TRUE(bar->isVisible());
    EXPECT_EQ(bar->minimum(), 0);
    EXPECT_EQ(bar->maximum(), 1000);
    // The end of the bar stands for the last possible top row, not for the last row, so the sheet
    // cannot be scrolled out of sight.
    bar->triggerAction(QAbstractSlider::SliderToMaximum);
    const int maxTop = grid.Sheet()->maxTopRow;
    EXPECT_EQ(grid.GetTopRow(), maxTop);
    EXPECT_EQ(bar->value(), 1000);
    // The thumb dragged back to the middle and released.
    bar->setSliderDown(true);
    bar->setSliderPosition(500);
    bar->setSliderDown(false);
    EXPECT_EQ(grid.GetTopRow(), 500 * maxTop / 1000);
    // The last row is shown when the view is at its end.
    grid.MoveCurrentRow(UG_BOTTOM);
    EXPECT_EQ(grid.GetCurrentRow(), 4999);
    UGRect rect;
    grid.GetCellRect(0, 4999, &rect);
    // The bottom edge has to lie inside the cell area; the height is checked too, because a row
    // out of view has an empty rectangle that could pass the first check.
    EXPECT_LE(rect.bottom, grid.Sheet()->gridHeight);
    EXPECT_GT(rect.Height(), 0);
}

TEST_F(GridWindow, UniformRowsSizeTogetherFromTheSideHeading)
{
    grid.SetNumberRows(10);
    grid.SetUniformRowHeight(1);
    QWidget* side = Wnd()->m_sideHdg;
    // The new height is the border's distance from the top shared among the rows above the grab
    // point. At 60 these are 3, so 90 / 3 gives 30; one pixel higher, 59 / 20 counts only 2, and
    // 90 / 2 gives 45.
    struct Case {
        int grabAt, dropAt, height;
    } cases[] = {{60, 90, 30}, {59, 90, 45}};  // 60 / 20 rows above the border, then 59 / 20
    for (const Case& c : cases) {
        // The case before has changed the shared height and may have scrolled, and the grab points
        // hold only for rows of 20 starting at row 0.
        grid.SetRowHeight(0, 20);
        grid.SetTopRow(0);
        Send(side, QEvent::MouseMove, QPoint(10, c.grabAt), Qt::NoButton, Qt::NoButton);
        Send(side, QEvent::MouseButtonPress, QPoint(10, c.grabAt), Qt::LeftButton, Qt::LeftButton);
        Send(side, QEvent::MouseMove, QPoint(10, c.dropAt), Qt::NoButton, Qt::LeftButton);
        Send(side, QEvent::MouseButtonRelease, QPoint(10, c.dropAt), Qt::LeftButton, Qt::NoButton);
        // Rows 0 and 9 are both checked, to show that the change reached more than the rows above
        // the border.
        EXPECT_EQ(grid.GetRowHeight(0), c.height) << c.grabAt;
        EXPECT_EQ(grid.GetRowHeight(9), c.height) << c.grabAt;
    }
}

TEST_F(GridWindow, DraggingBeyondTheLeftEdgeMovesOneColumnPerTurn)
{
    grid.GotoCell(3, 1);
    UGRect rect;
    grid.GetCellRect(3, 1, &rect);
    Send(Cells(), QEvent::MouseButtonPress, QPoint(rect.left + 5, rect.top + 5), Qt::LeftButton, Qt::LeftButton);
    // Outside the cell area the pointer is over no column, so each turn takes one step in its
    // direction, here from 3 to 2.
    Send(Cells(), QEvent::MouseMove, QPoint(-10, rect.top + 5), Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(grid.GetCurrentCol(), 2);
    // The timer repeats the turn while the pointer rests there; each turn is one column.
    auto* cells = static_cast<CUGGrid*>(Cells());
    // Called directly so the test need not wait for the timer. The result is true as long as the
    // drag lasts.
    EXPECT_TRUE(cells->DragTurn());
    EXPECT_EQ(grid.GetCurrentCol(), 1);
    // The first of these turns reaches column 0 and the second finds no further column, so the
    // cell stays there.
    cells->DragTurn();
    cells->DragTurn();
    EXPECT_EQ(grid.GetCurrentCol(), 0);
    Send(Cells(), QEvent::MouseButtonRelease, QPoint(-10, rect.top + 5), Qt::LeftButton, Qt::NoButton);
    // The release ends the drag, and a late turn of the timer does nothing.
    EXPECT_FALSE(cells->DragTurn());
}

TEST_F(GridWindow, ARefusedEndKeepsTheEditorAndItsText)
{
    // Needs its own host and grid, because the fixture's grid accepts every end. Columns and rows
    // come from the inherited OnSetup.
    struct Refusing : WindowGrid {
        int OnEditFinish(int, int, QWidget*, const std::string&, int) override { return 0; }
    };
    QWidget otherHost;
    otherHost.resize(400, 300);
    Refusing refusing;
    refusing.AttachGrid(&otherHost);
    otherHost.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&otherHost));
    refusing.StartEdit();
    QWidget* editor = refusing.GetEditCtrl();
    QTest::keyClicks(editor, "kept");
    // Tab would normally store the text and go on, so it is the key that shows whether the refusal
    // holds the editor in place.
    QTest::keyClick(editor, Qt::Key_Tab);
    EXPECT_TRUE(refusing.IsEditing());
    EXPECT_TRUE(editor->isVisible());
    EXPECT_EQ(qobject_cast<QPlainTextEdit*>(editor)->toPlainText(), QString("kept"));
    // The refusal came before anything was stored, so the typed text exists in the editor alone.
    EXPECT_EQ(refusing.QuickGetText(0, 0), nullptr);
}

TEST_F(GridWindow, HeadingsShowTheControlsHint)
{
    QWidget* heading = Wnd()->m_topHdg;
    // The x of 80 lies in column 1, which covers 75 to 150, and the heading row is -1, which gives
    // the text expected below.
    QHelpEvent help(QEvent::ToolTip, QPoint(80, 5), heading->mapToGlobal(QPoint(80, 5)));
    QApplication::sendEvent(heading, &help);
    EXPECT_TRUE(QToolTip::isVisible());
    EXPECT_EQ(QToolTip::text(), QString("Col:1 Row:-1"));
    // Tool tips belong to the whole application, so this one would otherwise stay up into the next
    // test.
    QToolTip::hideText();
}

TEST_F(GridWindow, HeadingClicksReachTheControlWithTheirCell)
{
    // In the top heading the row is -1 and the column that of the cell below; in the side heading
    // it is the other way round.
    struct Case {
        bool top;
        Qt::MouseButton button;
        const char* press;
        const char* release;
    } cases[] = {
        {true, Qt::LeftButton, "TL 1,-1 1", "TL 1,-1 0"},
        {true, Qt::RightButton, "TR 1,-1 1", "TR 1,-1 0"},
        {false, Qt::LeftButton, "SL -1,1 1", "SL -1,1 0"},
        {false, Qt::RightButton, "SR -1,1 1", "SR -1,1 0"},
    };
    for (const Case& c : cases) {
        QWidget* heading = c.top ? static_cast<QWidget*>(Wnd()->m_topHdg) : Wnd()->m_sideHdg;
        UGRect cell;
        grid.GetCellRect(1, 1, &cell);
        // The point stays clear of the cell's borders, or the press would start sizing instead of
        // being reported as a click.
        const QPoint at = c.top ? QPoint(cell.left + 10, 5) : QPoint(10, cell.top + 5);
        grid.log.clear();
        Send(heading, QEvent::MouseMove, at, Qt::NoButton, Qt::NoButton);
        Send(heading, QEvent::MouseButtonPress, at, c.button, c.button);
        Send(heading, QEvent::MouseButtonRelease, at, c.button, Qt::NoButton);
        // Exactly two lines: the hover before the press reports nothing.
        EXPECT_EQ(grid.log, (std::vector<std::string>{c.press, c.release})) << c.press;
    }
    for (bool top : {true, false}) {
        QWidget* heading = top ? static_cast<QWidget*>(Wnd()->m_topHdg) : Wnd()->m_sideHdg;
        UGRect cell;
        grid.GetCellRect(1, 1, &cell);
        const QPoint at = top ? QPoint(cell.left + 10, 5) : QPoint(10, cell.top + 5);
        grid.log.clear();
        // Sent without a press before it, so the double click has to be reported on its own, once
        // and with the fixed 2.
        QMouseEvent twice(QEvent::MouseButtonDblClick, QPointF(at), QPointF(heading->mapToGlobal(at)), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(heading, &twice);
        EXPECT_EQ(grid.log, (std::vector<std::string>{top ? "TD 1,-1 2" : "SD -1,1 2"}));
    }
}
