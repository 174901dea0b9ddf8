// The grid control without a window: sheets, assembled cells, column and row counts, sizes with
// their notifications, locked columns and rows, best fit and fit to window, and cell geometry.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "panel/grid/ug_ctrl.h"

namespace {

// Logs what the control reports about sheets, sizes and cells, and plays an application that
// interferes in two places: it can raise a column's width and it colours column 1.
class LoggingGrid : public CUGCtrl {
public:
    void OnSheetSetup(int sheet) override { log.push_back("sheet " + std::to_string(sheet)); }
    // The width is logged as it was asked for, before it is raised through the pointer; the
    // control then uses the raised value. With minWidth at 0 nothing is changed.
    void OnColSized(int col, int* width) override
    {
        log.push_back("col sized " + std::to_string(col) + " " + std::to_string(*width));
        if (minWidth > 0 && *width < minWidth)
            *width = minWidth;
    }
    void OnRowSized(int row, int* height) override
    {
        log.push_back("row sized " + std::to_string(row) + " " + std::to_string(*height));
    }
    // Runs on the assembled cell, so the colour set here wins over the defaults and the store.
    // Heading rows are negative and keep their own colour.
    void OnGetCell(int col, int row, CUGCell* cell) override
    {
        log.push_back("get " + std::to_string(col) + "," + std::to_string(row));
        if (col == 1 && row >= 0)
            cell->SetTextColor(QColor(0, 0, 255));
    }
    std::vector<std::string> log;
    int minWidth = 0;
};

// A cell type whose cells all want the same size.
class FixedSizeType : public CUGCellType {
public:
    explicit FixedSizeType(int width) : m_width(width) {}
    // Needs no painter and ignores the cell, so a best fit can be checked to the pixel without
    // depending on a font.
    void GetBestSize(QPainter*, QSize* size, CUGCell*) override { *size = QSize(m_width, 10); }

private:
    int m_width;
};

// Comparing two char pointers would compare addresses, and a null pointer must not become a
// std::string. The marker also keeps a missing text apart from an empty one.
std::string Text(CUGCtrl& ctrl, int col, int row)
{
    const char* text = ctrl.QuickGetText(col, row);
    return text != nullptr ? text : "<null>";
}

}  // namespace

// The tested bounds are 0 and 1025 sheets, both refused without touching the count. Only sheets 1
// and 2 are reported when the count grows to 3, since sheet 0 exists from the start.
TEST(GridStructure, SheetsAreMadeAndChosenWithinTheirLimits)
{
    LoggingGrid grid;
    EXPECT_EQ(grid.GetNumberSheets(), 1);
    EXPECT_EQ(grid.SetNumberSheets(0), 1);
    EXPECT_EQ(grid.SetNumberSheets(1025), 1);
    EXPECT_EQ(grid.GetNumberSheets(), 1);
    EXPECT_EQ(grid.SetNumberSheets(3), 0);
    EXPECT_EQ(grid.log, (std::vector<std::string>{"sheet 1", "sheet 2"}));
    EXPECT_EQ(grid.GetSheetNumber(), 0);
    grid.SetNumberCols(4);
    EXPECT_EQ(grid.SetSheetNumber(2), 0);
    EXPECT_EQ(grid.GetNumberCols(), 0);  // every sheet has its own columns and cells
    // A sheet just chosen has painting switched on, although nothing has been set on it yet.
    EXPECT_EQ(grid.Sheet()->paintMode, 1);
    EXPECT_EQ(grid.SetSheetNumber(3), 1);
    // The current sheet, 2, is among those dropped, so the control falls back to sheet 0, whose
    // four columns are untouched.
    EXPECT_EQ(grid.SetNumberSheets(1), 0);
    EXPECT_EQ(grid.GetSheetNumber(), 0);
    EXPECT_EQ(grid.GetNumberCols(), 4);
}

// Cells refer to their type by index, so the built-in types must keep 0 to 3, and the first type
// an application adds gets 4.
TEST(GridStructure, BuiltInTypesHoldTheFirstIndices)
{
    CUGCtrl grid;
    FixedSizeType mine(10);
    EXPECT_EQ(grid.AddCellType(&mine), 4);
    EXPECT_EQ(grid.AddCellType(nullptr), -1);
    EXPECT_STREQ(grid.GetCellType(1)->GetName(), "DropList");
    EXPECT_STREQ(grid.GetCellType(2)->GetName(), "CheckBox");
    EXPECT_STREQ(grid.GetCellType(3)->GetName(), "Side Arrows");
    EXPECT_EQ(grid.GetCellType(4), &mine);
    EXPECT_EQ(grid.GetCellType(0), grid.NormalType());
    // An unknown index gives the normal type instead of null, so a cell with a stale type number
    // can still be drawn and edited.
    EXPECT_EQ(grid.GetCellType(99), grid.NormalType());
    // Adding a type also tells it its index and its control.
    EXPECT_EQ(mine.GetID(), 4);
    EXPECT_EQ(mine.GetCtrl(), &grid);
}

// Column 1 gets a read-only, right-aligned default, a stored text and a colour from OnGetCell, so
// each layer can be recognised in the cell put together from them.
TEST(GridCells, CellsAreLayeredFromDefaultsStoreAndApplication)
{
    LoggingGrid grid;
    grid.SetNumberCols(3);
    grid.SetNumberRows(2);
    CUGCell readOnly;
    readOnly.SetReadOnly(1);
    readOnly.SetAlignment(UG_ALIGNRIGHT);
    grid.SetColDefault(1, &readOnly);
    EXPECT_EQ(grid.QuickSetText(1, 0, "stored"), 0);
    EXPECT_EQ(grid.QuickSetText(1, -1, "Heading"), 0);

    CUGCell cell;
    // The check below expects a single request, so any made while the cells were filled must not
    // count.
    grid.log.clear();
    grid.GetCell(1, 0, &cell);
    EXPECT_EQ(std::string(cell.GetText()), "stored");
    EXPECT_EQ(cell.GetReadOnly(), 1);                   // from the column default
    EXPECT_EQ(cell.GetTextColor(), QColor(0, 0, 255));  // the application's last word
    EXPECT_EQ(grid.log, (std::vector<std::string>{"get 1,0"}));

    // The stored cell does not carry the column default's properties.
    CUGCell stored;
    // The store keeps just what was set on the cell itself. Were the default copied in, changing
    // the column default later would no longer reach this cell.
    EXPECT_EQ(grid.GetStoredCell(1, 0, &stored), 0);
    EXPECT_FALSE(stored.IsPropertySet(UGCELL_READONLY_SET));
    // Result 1 covers both a valid cell with nothing stored, 0,0, and a column outside the sheet,
    // 3.
    EXPECT_EQ(grid.GetStoredCell(0, 0, &stored), 1);
    EXPECT_EQ(grid.GetStoredCell(3, 0, &stored), 1);

    // One past the last row: the default only, neither store nor application asked.
    grid.log.clear();
    // The sheet has rows 0 and 1, so row 2 is the one just past the end.
    grid.GetCell(1, 2, &cell);
    EXPECT_EQ(cell.GetText(), nullptr);
    EXPECT_EQ(cell.GetAlignment(), UG_ALIGNRIGHT);
    EXPECT_TRUE(grid.log.empty());

    // Heading positions start from the heading default and read the store at negative indices.
    grid.GetCell(1, -1, &cell);
    EXPECT_EQ(std::string(cell.GetText()), "Heading");
    EXPECT_EQ(cell.GetBorder(), UG_BDR_RAISED);
    EXPECT_EQ(cell.GetAlignment(), UG_ALIGNCENTER | UG_ALIGNVCENTER);
    EXPECT_EQ(Text(grid, 5, 0), "<null>");  // beyond the columns: the heading default

    // Where a cell may be stored.
    CUGCell any;
    // One heading column and one heading row exist, so -1 is accepted and -2 is not. Row 2 equals
    // the row count and is still accepted, while column 3, equal to the column count, is refused.
    struct {
        int col, row, result;
    } positions[] = {{-1, 0, 0}, {-2, 0, 1}, {0, -1, 0}, {0, -2, 1}, {3, 0, 1}, {0, 2, 0}, {0, 3, 1}};
    for (const auto& p : positions)
        EXPECT_EQ(grid.SetCell(p.col, p.row, &any), p.result) << p.col << "," << p.row;
}

// A column takes its default when it is made. Column 0 was there before the grid default turned
// blue and keeps its old colour; column 6 is made afterwards and is blue.
TEST(GridCells, GridDefaultSeedsOnlyLaterColumns)
{
    CUGCtrl grid;
    grid.SetNumberCols(1);
    CUGCell blue;
    blue.SetBackColor(QColor(0, 0, 200));
    grid.SetGridDefault(&blue);
    grid.SetNumberCols(7);
    CUGCell cell;
    grid.GetColDefault(0, &cell);
    EXPECT_NE(cell.GetBackColor(), QColor(0, 0, 200));
    grid.GetColDefault(6, &cell);
    EXPECT_EQ(cell.GetBackColor(), QColor(0, 0, 200));
    EXPECT_EQ(grid.GetColWidth(6), 75);
    EXPECT_EQ(grid.GetColDefault(7, &cell), 1);
}

TEST(GridColumnsRows, CountsWithinTheirLimits)
{
    CUGCtrl grid;
    EXPECT_EQ(grid.SetNumberCols(32001), 1);
    EXPECT_EQ(grid.SetNumberCols(-1), 1);
    EXPECT_EQ(grid.SetNumberRows(-1), 1);
    EXPECT_EQ(grid.SetNumberCols(7), 0);
    EXPECT_EQ(grid.GetCurrentCol(), 0);  // the first columns make column 0 current

    EXPECT_EQ(grid.SetNumberRows(10), 0);
    EXPECT_EQ(grid.GetCurrentRow(), 0);
    grid.GotoRow(3);
    EXPECT_EQ(grid.GetCurrentRow(), 3);
    // With no rows left there is no current row, which is shown as -1, although row 3 was current
    // before.
    EXPECT_EQ(grid.SetNumberRows(0), 0);
    EXPECT_EQ(grid.GetCurrentRow(), -1);

    // A count this large switches the sheet to uniform heights, and no height is kept for single
    // rows.
    EXPECT_EQ(grid.SetNumberRows(64001), 0);
    EXPECT_EQ(grid.Sheet()->uniformRowHeight, 1);
    EXPECT_TRUE(grid.Sheet()->rowHeights.empty());
}

TEST(GridColumnsRows, AppendAndDeleteRowsKeepCellsAndHeights)
{
    CUGCtrl grid;
    grid.SetNumberCols(1);
    // The heights 20, 21 and 22 differ so that the test can tell whose height a row has after the
    // deletion.
    for (int row = 0; row < 3; ++row) {
        grid.AppendRow();
        grid.QuickSetText(0, row, "r" + std::to_string(row));
        grid.SetRowHeight(row, 20 + row);
    }
    EXPECT_EQ(grid.GetNumberRows(), 3);
    // Row 3 is one past the last and is refused, unlike in the store itself, where deleting a
    // missing row gives 0.
    EXPECT_EQ(grid.DeleteRow(3), 1);
    EXPECT_EQ(grid.DeleteRow(1), 0);
    EXPECT_EQ(grid.GetNumberRows(), 2);
    // The old row 2 moves up to 1 and brings along both its text and its height of 22.
    EXPECT_EQ(Text(grid, 0, 1), "r2");
    EXPECT_EQ(grid.GetRowHeight(1), 22);
}

TEST(GridSizes, WidthsAndHeightsWithTheirNotifications)
{
    LoggingGrid grid;
    grid.SetNumberCols(3);
    grid.SetNumberRows(5);
    grid.minWidth = 30;
    EXPECT_EQ(grid.SetColWidth(1, 10), 0);
    EXPECT_EQ(grid.GetColWidth(1), 30);  // the application raised it
    EXPECT_EQ(grid.SetColWidth(3, 10), 1);
    EXPECT_EQ(grid.SetColWidth(-2, 10), 1);
    // Column -1 means the side heading as a whole: the width goes into the sheet's sideHdgWidth,
    // while GetColWidth knows data columns only and gives 0.
    EXPECT_EQ(grid.SetColWidth(-1, 33), 0);
    EXPECT_EQ(grid.Sheet()->sideHdgWidth, 33);
    EXPECT_EQ(grid.GetColWidth(-1), 0);

    // With uniform heights one row's height is every row's.
    grid.SetUniformRowHeight(1);
    grid.log.clear();
    // Every row changes, but a single notification is sent, naming the row that was set.
    EXPECT_EQ(grid.SetRowHeight(4, 30), 0);
    EXPECT_EQ(grid.GetRowHeight(0), 30);
    EXPECT_EQ(grid.log, (std::vector<std::string>{"row sized 4 30"}));
    // Turning uniform heights off leaves the rows at the shared 30, so only row 2 differs after it
    // is set to 12.
    grid.SetUniformRowHeight(0);
    grid.SetRowHeight(2, 12);
    EXPECT_EQ(grid.GetRowHeight(2), 12);
    EXPECT_EQ(grid.GetRowHeight(3), 30);
    // Row 5 is past the last of the five rows and counts as 0 pixels high.
    EXPECT_EQ(grid.GetRowHeight(5), 0);

    EXPECT_EQ(grid.SetDefRowHeight(0), 1);
    EXPECT_EQ(grid.SetDefRowHeight(1025), 1);
    EXPECT_EQ(grid.SetDefRowHeight(18), 0);
}

TEST(GridSizes, HeadingSizes)
{
    CUGCtrl grid;
    // As with columns, index -1 sets the whole top heading's height.
    EXPECT_EQ(grid.SetRowHeight(-1, 30), 0);
    EXPECT_EQ(grid.Sheet()->topHdgHeight, 30);
    EXPECT_EQ(grid.SetRowHeight(-2, 30), 1);
    EXPECT_EQ(grid.SetTopHeadingRowHeight(-1, 1025), 2);

    grid.SetTopHeadingNumberRows(2);
    grid.SetTopHeadingRowHeight(-1, 15);
    grid.SetTopHeadingRowHeight(-2, 20);
    // The rows add up to 15 + 20 = 35, and 70 is twice that, so each is doubled: 30 and 40.
    EXPECT_EQ(grid.SetTopHeadingHeight(70), 0);
    EXPECT_EQ(grid.GetTopHeadingRowHeight(-1), 30);
    EXPECT_EQ(grid.GetTopHeadingRowHeight(-2), 40);
    EXPECT_EQ(grid.SetTopHeadingHeight(1025), 1);

    // Heading rows of no height at all leave the height to the outermost one.
    grid.SetTopHeadingRowHeight(-1, 0);
    grid.SetTopHeadingRowHeight(-2, 0);
    // The sum is 0 now and gives no proportion to share by, so row -2 takes all 24.
    EXPECT_EQ(grid.SetTopHeadingHeight(24), 0);
    EXPECT_EQ(grid.GetTopHeadingRowHeight(-2), 24);
    EXPECT_EQ(grid.GetTopHeadingRowHeight(-1), 0);
}

TEST(GridSizes, LockedColumnsAndRows)
{
    CUGCtrl grid;
    grid.Resize(400, 300);
    grid.SetNumberCols(10);
    grid.SetNumberRows(50);
    EXPECT_EQ(grid.LockColumns(11), 1);
    EXPECT_EQ(grid.LockColumns(-1), 1);
    // Two columns of 75 make 150 pixels, and the scrolled part must then begin at column 2.
    EXPECT_EQ(grid.LockColumns(2), 0);
    EXPECT_EQ(grid.Sheet()->lockColWidth, 150);
    EXPECT_EQ(grid.GetLeftCol(), 2);
    EXPECT_EQ(grid.LockRows(3), 0);
    EXPECT_EQ(grid.Sheet()->lockRowHeight, 60);
    EXPECT_EQ(grid.GetTopRow(), 3);
    // Narrowing a locked column has to update the stored sum as well: 50 + 75 = 125.
    grid.SetColWidth(0, 50);
    EXPECT_EQ(grid.Sheet()->lockColWidth, 125);
    // Dropping columns into the locked ones unlocks down to them.
    grid.SetNumberCols(2);
    EXPECT_EQ(grid.Sheet()->numLockCols, 1);
}

TEST(GridSizes, BestFitMeasuresThroughTheCellTypes)
{
    CUGCtrl grid;
    grid.Resize(400, 300);
    grid.SetNumberCols(3);
    grid.SetNumberRows(5);
    // Two pixels are added to the widest answer, so 40 becomes 42, while 1000 is far more than the
    // cell area can hold.
    FixedSizeType wants40(40), wantsMuch(1000);
    CUGCell cell;
    cell.SetCellType(grid.AddCellType(&wants40));
    grid.SetColDefault(0, &cell);
    // The same cell object is used again; column 0 keeps the first type, as its width of 42 below
    // shows.
    cell.SetCellType(grid.AddCellType(&wantsMuch));
    grid.SetColDefault(1, &cell);
    EXPECT_EQ(grid.BestFit(0, 1, 20, 0), 0);
    EXPECT_EQ(grid.GetColWidth(0), 42);
    // Cut to the cell area less the vertical bar, without the two pixels.
    EXPECT_EQ(grid.GetColWidth(1), grid.Sheet()->gridWidth - grid.Sheet()->vScrollWidth);
    // Each bad range has its own result: 1 for the first column, 2 for a last column past the end,
    // 3 when the first lies after the last.
    EXPECT_EQ(grid.BestFit(-2, 0, 20, 0), 1);
    EXPECT_EQ(grid.BestFit(0, 3, 20, 0), 2);
    EXPECT_EQ(grid.BestFit(2, 1, 20, 0), 3);
}

TEST(GridSizes, FitToWindowFillsTheCellArea)
{
    CUGCtrl grid;
    grid.Resize(340, 200);
    grid.SetNumberCols(3);
    grid.SetColWidth(0, 50);
    grid.SetColWidth(1, 100);
    grid.SetColWidth(2, 50);
    // The widths add up to 200 and the area is 340 less the 40 of the side heading, so each is
    // multiplied by 300 / 200: 50 becomes 75 and 100 becomes 150.
    EXPECT_EQ(grid.FitToWindow(0, 2), 0);
    const int area = grid.Sheet()->gridWidth;
    EXPECT_EQ(area, 300);
    EXPECT_EQ(grid.GetColWidth(0), 75);
    EXPECT_EQ(grid.GetColWidth(1), 150);
    EXPECT_EQ(grid.GetColWidth(0) + grid.GetColWidth(1) + grid.GetColWidth(2), area);
    EXPECT_EQ(grid.FitToWindow(2, 1), 1);
    EXPECT_EQ(grid.FitToWindow(0, 3), 1);
}

// With column 0 locked and column 4 leftmost, column 4 starts where column 0 ends, at 75.
// Rectangles exclude their right and bottom edges, so neighbours share a number: one ends at 75
// and the next begins there.
TEST(GridGeometry, CellRectanglesFollowLockedAndScrolledColumns)
{
    CUGCtrl grid;
    grid.Resize(400, 300);
    grid.SetNumberCols(10);
    grid.SetNumberRows(40);
    grid.LockColumns(1);
    grid.SetLeftCol(4);
    UGRect rect;
    grid.GetCellRect(0, 0, &rect);
    EXPECT_EQ(rect, (UGRect{0, 0, 75, 20}));
    grid.GetCellRect(4, 2, &rect);
    EXPECT_EQ(rect, (UGRect{75, 40, 150, 60}));
    grid.GetCellRect(2, 0, &rect);  // scrolled out of view
    EXPECT_EQ(rect.Width(), 0);

    int col = -1, row = -1;
    // 80 lies between 75 and 150, which is column 4, and 45 / 20 gives row 2.
    EXPECT_EQ(grid.GetCellFromPoint(80, 45, &col, &row, &rect), 0);
    EXPECT_EQ(col, 4);
    EXPECT_EQ(row, 2);
    EXPECT_EQ(grid.GetCellFromPoint(-1, 45, &col, &row), 1);

    // Headings: the top heading follows the columns, the side heading the rows.
    grid.GetCellRect(4, -1, &rect);
    EXPECT_EQ(rect, (UGRect{75, 0, 150, 20}));
    grid.GetCellRect(-1, 2, &rect);
    EXPECT_EQ(rect, (UGRect{0, 40, 25, 60}));  // the heading column's own width until fitted
    EXPECT_EQ(grid.GetTopHdgCellFromPoint(100, 5, &col, &row, &rect), 0);
    EXPECT_EQ(col, 4);
    EXPECT_EQ(row, -1);
}

TEST(GridSizes, HeadingRowsFitTheHeadingsHeight)
{
    CUGCtrl grid;
    grid.SetTopHeadingNumberRows(2);
    grid.SetTopHeadingRowHeight(-1, 15);
    grid.SetTopHeadingRowHeight(-2, 20);
    // Written straight into the sheet, because SetTopHeadingHeight would already rescale the rows.
    grid.Sheet()->topHdgHeight = 50;
    // The missing 50 - 35 = 15 pixels all go to the outermost row, -2; nothing is shared out in
    // proportion as SetTopHeadingHeight does.
    grid.FitTopHeadingRows();
    EXPECT_EQ(grid.GetTopHeadingRowHeight(-2), 35);
    EXPECT_EQ(grid.GetTopHeadingRowHeight(-1), 15);
    // The single side heading column takes the whole side heading's width.
    grid.FitSideHeadingCols();
    EXPECT_EQ(grid.GetSideHeadingColWidth(-1), 40);
}

TEST(GridStructure, MenuAndTypeMessagesReachTheirTargets)
{
    CUGCtrl grid;
    QPoint at(0, 0);
    EXPECT_EQ(grid.StartMenu(1, 1, &at, UG_GRID), 1);  // the menu is off
    // The type message with index 0 (or one without a type) reaches the normal type.
    EXPECT_EQ(grid.OnTypeMessage(0, 5), 0);
    EXPECT_EQ(grid.OnTypeMessage(77, 5), 0);
}
