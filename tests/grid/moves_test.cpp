// Moves of the current cell, scrolling and page walks of the grid control without a window: their
// results and the order of the notifications they send, and the model side of editing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "panel/grid/ug_ctrl.h"
#include "panel/grid/ug_scroll_range.h"

namespace {

// Turns each notification into one line of text, its name followed by its numbers, so a test can
// compare a whole sequence with a plain list. The allow fields are the answers to the questions
// the control asks; a test sets one to 0 to play an application that refuses.
class MoveLog : public CUGCtrl {
public:
    MoveLog(int cols, int rows, int width = 400, int height = 300)
    {
        Resize(width, height);
        SetNumberCols(cols);
        SetNumberRows(rows);
        // The tests compare complete logs, so anything sent while the grid was being sized and
        // filled has to be gone before the first move.
        log.clear();
    }
    int OnCanMove(int oldCol, int oldRow, int newCol, int newRow) override
    {
        Add("can move", oldCol, oldRow, newCol, newRow);
        return allowMove;
    }
    int OnCanViewMove(int oldCol, int oldRow, int newCol, int newRow) override
    {
        Add("can view", oldCol, oldRow, newCol, newRow);
        return allowView;
    }
    // The second number is the distance past the last row: asking for row 15 of 10 rows gives 15 -
    // 9 = 6.
    void OnHitBottom(int rows, int past, int found) override { Add("hit bottom", rows, past, found); }
    void OnColChange(int from, int to) override { Add("col", from, to); }
    void OnRowChange(int from, int to) override { Add("row", from, to); }
    // Both columns come before both rows here, while OnCanMove gets the whole old cell and then
    // the whole new one. The log keeps each order as received.
    void OnCellChange(int oldCol, int newCol, int oldRow, int newRow) override
    {
        Add("cell", oldCol, newCol, oldRow, newRow);
    }
    void OnLeftColChange(int from, int to) override { Add("left", from, to); }
    void OnTopRowChange(int from, int to) override { Add("top", from, to); }
    int OnEditStart(int col, int row, QWidget**) override
    {
        Add("edit start", col, row);
        return allowEdit;
    }
    // The text is joined to the name and so stands before the numbers: "edit finish 12.5 1 1 0" is
    // column 1, row 1, not cancelled.
    int OnEditFinish(int col, int row, QWidget*, const std::string& text, int cancelled) override
    {
        Add("edit finish " + text, col, row, cancelled);
        return allowFinish;
    }
    // The new cell comes by pointer and is left as it is; returning 1 lets the edit go on there.
    int OnEditContinue(int oldCol, int oldRow, int* newCol, int* newRow) override
    {
        Add("edit continue", oldCol, oldRow, *newCol, *newRow);
        return 1;
    }

    template <typename... Values>
    void Add(const std::string& what, Values... values)
    {
        // The fold below appends the values from left to right, each after a space, so the line
        // shows them in argument order.
        std::string line = what;
        ((line += " " + std::to_string(values)), ...);
        log.push_back(line);
    }

    std::vector<std::string> log;
    int allowMove = 1;
    int allowView = 1;
    int allowEdit = 1;
    int allowFinish = 1;
};

using Log = std::vector<std::string>;

}  // namespace

// The questions come before any change, then column, row and cell are reported, and the view comes
// last. A move inside the view skips the second question.
TEST(GridMoves, AMoveReportsColumnRowCellAndViewInOrder)
{
    MoveLog grid(10, 100);  // cell area 360 x 280: 4 whole columns, 14 rows
    EXPECT_EQ(grid.GotoCell(2, 3), 0);
    EXPECT_EQ(grid.log, (Log{"can move 0 0 2 3", "col 0 2", "row 0 3", "cell 0 2 0 3"}));

    grid.log.clear();
    // Columns 2 to 5 take 300 of the 360 pixels and a fifth column would need 375, so the left
    // column becomes 2. Row 20 is the last of 14 shown rows when the top row is 20 - 13 = 7.
    EXPECT_EQ(grid.GotoCell(5, 20), 0);  // outside the view: asked, then scrolled
    // The view question carries the left column and top row, 0 0, as its old pair, not the current
    // cell 2 3.
    EXPECT_EQ(grid.log, (Log{"can move 2 3 5 20", "can view 0 0 5 20", "col 2 5", "row 3 20", "cell 2 5 3 20",
                             "left 0 2", "top 0 7"}));
    EXPECT_EQ(grid.GetLeftCol(), 2);
    EXPECT_EQ(grid.GetTopRow(), 7);
}

// Result 2 stands for a refusal by the application and 1 for a cell outside the data. Neither may
// change the current cell.
TEST(GridMoves, RefusalsKeepTheCurrentCell)
{
    MoveLog grid(10, 100);
    grid.allowMove = 0;
    EXPECT_EQ(grid.GotoCell(1, 1), 2);
    EXPECT_EQ(grid.GotoRow(5), 2);
    EXPECT_EQ(grid.GotoCol(3), 2);
    EXPECT_EQ(grid.GetCurrentCol(), 0);
    EXPECT_EQ(grid.GetCurrentRow(), 0);

    // A refused view move still lets moves inside the shown cells through.
    grid.allowMove = 1;
    grid.allowView = 0;
    EXPECT_EQ(grid.GotoCell(2, 5), 0);
    // Row 50 and column 9 can only be reached by scrolling, so the view's refusal stops them
    // although OnCanMove agrees, and the cell stays at 2,5.
    EXPECT_EQ(grid.GotoRow(50), 2);
    EXPECT_EQ(grid.GotoCol(9), 2);
    EXPECT_EQ(grid.GetCurrentCol(), 2);
    EXPECT_EQ(grid.GetCurrentRow(), 5);
    EXPECT_EQ(grid.SetTopRow(10), 2);
    // A cell outside the data never becomes current.
    grid.allowView = 1;
    EXPECT_EQ(grid.GotoCell(10, 0), 1);
    EXPECT_EQ(grid.GotoCell(0, -1), 1);
}

TEST(GridMoves, MovesPastTheEdgesStopAtThem)
{
    MoveLog grid(5, 10);
    // Already at column 0, this still gives 0 and sends nothing: the log's first line below comes
    // from the row move.
    EXPECT_EQ(grid.GotoCol(-3), 0);
    EXPECT_EQ(grid.GetCurrentCol(), 0);
    EXPECT_EQ(grid.GotoRow(15), 0);  // from an earlier row: to the last
    EXPECT_EQ(grid.GetCurrentRow(), 9);
    EXPECT_EQ(grid.log.front(), "hit bottom 10 6 0");
    grid.log.clear();
    // With no row left to go to, the result is 1 and the bottom is still reported, but no question
    // is asked and no change is sent.
    EXPECT_EQ(grid.GotoRow(15), 1);  // already at the last row
    EXPECT_EQ(grid.log, (Log{"hit bottom 10 6 0"}));
    // Columns follow the same rule: 7 is cut to the last column, 4, and only the repeat, which
    // cannot move, gives 1.
    EXPECT_EQ(grid.GotoCol(7), 0);
    EXPECT_EQ(grid.GetCurrentCol(), 4);
    EXPECT_EQ(grid.GotoCol(7), 1);
}

TEST(GridMoves, PageWalksAndScrolls)
{
    // The member pointer lets moves of the current cell and scrolls share one table. A page is 14
    // rows, so paging down from row 0 ends at row 14 with rows 1 to 14 shown. Across, 360 pixels
    // reach into a fifth column of 75, so a page right goes from column 3 to 8 and leaves 5 to 8
    // in view.
    struct Case {
        const char* what;
        int startCol, startRow;
        int (CUGCtrl::*move)(int);
        int code;
        int col, row, top, left;
    } cases[] = {
        {"page down", 0, 0, &CUGCtrl::MoveCurrentRow, UG_PAGEDOWN, 0, 14, 1, 0},
        {"page down again", 0, 14, &CUGCtrl::MoveCurrentRow, UG_PAGEDOWN, 0, 28, 15, 0},
        {"page up", 0, 28, &CUGCtrl::MoveCurrentRow, UG_PAGEUP, 0, 14, 14, 0},
        {"page up to the top", 0, 5, &CUGCtrl::MoveCurrentRow, UG_PAGEUP, 0, 0, 0, 0},
        {"last row", 0, 0, &CUGCtrl::MoveCurrentRow, UG_BOTTOM, 0, 99, 86, 0},
        {"first row", 0, 50, &CUGCtrl::MoveCurrentRow, UG_TOP, 0, 0, 0, 0},
        {"page right walks a cell area's width", 3, 0, &CUGCtrl::MoveCurrentCol, UG_PAGEDOWN, 8, 0, 0, 5},
        {"page right ends at the last column", 6, 0, &CUGCtrl::MoveCurrentCol, UG_PAGEDOWN, 9, 0, 0, 6},
        {"last column", 0, 0, &CUGCtrl::MoveCurrentCol, UG_BOTTOM, 9, 0, 0, 6},
        {"line left stays in view", 4, 0, &CUGCtrl::MoveCurrentCol, UG_LINEUP, 3, 0, 0, 1},
        {"scroll page down", 0, 0, &CUGCtrl::MoveTopRow, UG_PAGEDOWN, 0, 0, 14, 0},
        {"scroll to the bottom", 0, 0, &CUGCtrl::MoveTopRow, UG_BOTTOM, 0, 0, 86, 0},
        {"scroll line right", 0, 0, &CUGCtrl::MoveLeftCol, UG_LINEDOWN, 0, 0, 0, 1},
        {"scroll page right", 0, 0, &CUGCtrl::MoveLeftCol, UG_PAGEDOWN, 0, 0, 0, 5},
    };
    for (const Case& c : cases) {
        // A fresh grid for each case, because the view left behind affects the next result: page
        // up from row 28 ends with top row 14 only because going to 28 had put the top row at 15.
        MoveLog grid(10, 100);
        grid.GotoCell(c.startCol, c.startRow);
        // Scrolls leave the current cell alone, and their expected top row and left column count
        // from the top left corner.
        if (c.move == &CUGCtrl::MoveTopRow || c.move == &CUGCtrl::MoveLeftCol) {
            grid.SetTopRow(0);
            grid.SetLeftCol(0);
        }
        (grid.*c.move)(c.code);
        EXPECT_EQ(grid.GetCurrentCol(), c.col) << c.what;
        EXPECT_EQ(grid.GetCurrentRow(), c.row) << c.what;
        EXPECT_EQ(grid.GetTopRow(), c.top) << c.what;
        EXPECT_EQ(grid.GetLeftCol(), c.left) << c.what;
    }
}

TEST(GridMoves, ScrollingKeepsToLockedRowsAndSkipsHiddenRows)
{
    MoveLog grid(3, 100);
    grid.LockRows(2);
    // The call succeeds, but the top row is held at 2, the first row that is not locked.
    EXPECT_EQ(grid.SetTopRow(0), 0);
    EXPECT_EQ(grid.GetTopRow(), 2);
    // Uniform heights must be off first, or hiding row 3 would set the height of every row.
    grid.SetUniformRowHeight(0);
    grid.SetRowHeight(3, 0);
    grid.SetRowHeight(4, 0);
    // From row 2 the step passes the rows 3 and 4 of height 0 and lands on 5; the step back passes
    // them again.
    EXPECT_EQ(grid.MoveTopRow(UG_LINEDOWN), 0);
    EXPECT_EQ(grid.GetTopRow(), 5);
    EXPECT_EQ(grid.MoveTopRow(UG_LINEUP), 0);
    EXPECT_EQ(grid.GetTopRow(), 2);
    MoveLog empty(3, 0);
    EXPECT_EQ(empty.MoveTopRow(UG_LINEDOWN), 1);
}

TEST(GridMoves, ScrollBarRangesFollowTheView)
{
    // Up to 1000 rows a position is a row number, and the maximum lies a page less one beyond the
    // count: 1000 + 14 - 1 = 1013, or 8 + 4 - 1 = 11 for columns. With 1001 rows the bar runs from
    // 0 to 1000, and row 500 sits at 500 * 1000 / 1001, cut to 499.
    struct Case {
        const char* what;
        UGScrollRange range;
        int min, max, page, topRow, thumb;
    } cases[] = {
        {"1000 rows scroll unscaled", UGVScrollRange(1000, 0, 2, 280, 20), 2, 1013, 14, 500, 500},
        {"above 1000 the bar is scaled", UGVScrollRange(1001, 0, 0, 280, 20), 0, 1000, 1, 1001, 1000},
        {"scaled thumb truncates", UGVScrollRange(1001, 0, 0, 280, 20), 0, 1000, 1, 500, 499},
        {"mode 2 rests in the middle", UGVScrollRange(50, 2, 0, 280, 20), 0, 2, 0, 30, 1},
        {"columns", UGHScrollRange(8, 0, 300, 0, 75), 0, 11, 4, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.range.min, c.min) << c.what;
        EXPECT_EQ(c.range.max, c.max) << c.what;
        EXPECT_EQ(c.range.page, c.page) << c.what;
        EXPECT_EQ(UGScrollPositionOfRow(c.range, c.topRow), c.thumb) << c.what;
    }
    // The way back from position to row: 500 * 4986 / 1000 = 2493, so one step of the bar covers
    // about five rows.
    const UGScrollRange scaled = UGVScrollRange(4986, 0, 0, 280, 20);
    EXPECT_EQ(UGScrollRowOfPosition(scaled, 1000), 4986);
    EXPECT_EQ(UGScrollRowOfPosition(scaled, 500), 2493);
}

TEST(GridEditing, EditsStartWhereTheCellAllowsAndContinue)
{
    MoveLog grid(3, 2);
    CUGCell readOnly;
    readOnly.SetReadOnly(1);
    grid.SetColDefault(0, &readOnly);
    EXPECT_EQ(grid.StartEditAt(0, 0, 0), 1);
    EXPECT_FALSE(grid.IsEditing());

    CUGCell checkBox;
    checkBox.SetCellType(2);  // a type that edits nothing
    grid.SetColDefault(2, &checkBox);
    EXPECT_EQ(grid.StartEditAt(2, 0, 0), 1);

    // Column 1 has neither a read-only default nor a special type, so only the application's
    // refusal can give this 1.
    grid.allowEdit = 0;
    EXPECT_EQ(grid.StartEditAt(1, 0, 0), 1);
    grid.allowEdit = 1;
    grid.log.clear();
    EXPECT_EQ(grid.StartEditAt(1, 1, 0), 0);
    EXPECT_TRUE(grid.IsEditing());
    EXPECT_EQ(grid.StartEditAt(1, 0, 0), 1);  // one edit at a time

    // A refused end keeps the edit open; an accepted one stores the text and goes on.
    grid.allowFinish = 0;
    // After the text come the cancelled flag, whether to go on, and the column and row to go on
    // to.
    EXPECT_EQ(grid.EditCtrlFinished("12.5", 0, 1, 3, 1), 0);
    EXPECT_TRUE(grid.IsEditing());
    grid.allowFinish = 1;
    // The refused end was logged too; without clearing it, the lines checked by index below would
    // be off by one.
    grid.log.clear();
    EXPECT_EQ(grid.EditCtrlFinished("12.5", 0, 1, 3, 1), 1);
    EXPECT_EQ(std::string(grid.QuickGetText(1, 1)), "12.5");
    // Past the last column the edit continues in column 0 of the row given.
    EXPECT_EQ(grid.log[0], "edit finish 12.5 1 1 0");
    // The target is already wrapped from 3 to 0 when the application is asked about it.
    EXPECT_EQ(grid.log[1], "edit continue 1 1 0 1");
    EXPECT_EQ(grid.GetEditCol(), 0);
    EXPECT_EQ(grid.GetEditRow(), 1);
    EXPECT_FALSE(grid.IsEditing());  // column 0 is read-only: no editor there

    // A cancelled edit stores nothing.
    EXPECT_EQ(grid.StartEditAt(1, 0, 0), 0);
    EXPECT_EQ(grid.EditCtrlFinished("lost", 1, 0, 0, 0), 1);
    // A null pointer, not an empty text: the cell was never stored.
    EXPECT_EQ(grid.QuickGetText(1, 0), nullptr);
}

TEST(GridEditing, NumberCellsKeepTheirTypeAfterAnEdit)
{
    MoveLog grid(1, 1);
    CUGCell number;
    number.SetNumber(1);
    grid.SetCell(0, 0, &number);
    // Without arguments the edit opens on the current cell, which is 0,0 as soon as the grid has a
    // column and a row.
    grid.StartEdit();
    grid.EditCtrlFinished("2.5", 0, 0, 0, 0);
    CUGCell cell;
    grid.GetCell(0, 0, &cell);
    // The typed text is turned back into a number, because the cell held one before the edit.
    EXPECT_EQ(cell.GetDataType(), UGCELLDATA_NUMBER);
    EXPECT_DOUBLE_EQ(cell.GetNumber(), 2.5);
}
