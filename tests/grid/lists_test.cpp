// The pointer list, the repaint list and the blocks of the multiple selection.
#include <gtest/gtest.h>

#include <tuple>
#include <vector>

#include "panel/grid/ug_ctrl.h"

TEST(GridLists, PointerListGrowsByTenAndAnswersNullOutside)
{
    CUGPtrList list;
    int values[12];
    EXPECT_EQ(list.GetCapacity(), 0);
    EXPECT_EQ(list.AddPointer(&values[0], 5), 0);
    EXPECT_EQ(list.GetCapacity(), 10);
    for (int i = 1; i < 11; ++i)
        EXPECT_EQ(list.AddPointer(&values[i]), i);
    EXPECT_EQ(list.GetCapacity(), 20);
    EXPECT_EQ(list.GetCount(), 11);
    EXPECT_EQ(list.GetPointer(10), &values[10]);
    EXPECT_EQ(list.GetPointer(11), nullptr);  // a free entry
    EXPECT_EQ(list.GetPointer(20), nullptr);
    EXPECT_EQ(list.GetPointer(-1), nullptr);
    EXPECT_EQ(list.GetParam(0), 5);
    EXPECT_EQ(list.SetParam(0, 6), 0);
    EXPECT_EQ(list.SetParam(11, 1), 2);
    EXPECT_EQ(list.SetParam(20, 1), 1);
}

TEST(GridLists, RangeListHoldsItsRectanglesAndGrowsTheFirst)
{
    CUGCellRangeList list;
    EXPECT_EQ(list.InRange(0, 0), 0);
    list.AddRange(3, 3, 1, 1);  // kept as given, not normalised
    list.AddCell(10, 10);
    EXPECT_EQ(list.InRange(2, 2), 1);
    EXPECT_EQ(list.InRange(10, 10), 1);
    EXPECT_EQ(list.InRange(5, 5), 0);  // inside the bounding box, in no rectangle
    list.GrowFirst(0, 0, 6, 6);
    EXPECT_EQ(list.InRange(5, 5), 1);
    list.AddSingleCell(4, 9);
    EXPECT_EQ(list.HasCell(4, 9), 1);
    EXPECT_EQ(list.HasCell(9, 4), 0);
    list.Clear();
    EXPECT_EQ(list.InRange(2, 2), 0);
    EXPECT_EQ(list.HasCell(4, 9), 0);
}

namespace {

class SelectionLog : public CUGCtrl {
public:
    void OnSelectionChanged(int startCol, int startRow, int endCol, int endRow, int blockNum) override
    {
        calls.emplace_back(startCol, startRow, endCol, endRow, blockNum);
    }
    std::vector<std::tuple<int, int, int, int, int>> calls;
};

}  // namespace

TEST(GridLists, BlocksFollowClicksAndDrags)
{
    SelectionLog ctrl;
    ctrl.SetNumberCols(10);
    ctrl.SetNumberRows(10);
    CUGMultiSelect select(&ctrl, ctrl.Sheet());
    select.SetMode(CUGMultiSelect::kCells);

    // Shift-click without a block in progress changes nothing.
    EXPECT_EQ(select.OnLClick(2, 2, UG_MK_SHIFT), 1);
    EXPECT_EQ(select.GetNumberBlocks(), 0);

    select.OnLClick(2, 2, 0);
    ASSERT_EQ(ctrl.calls.size(), 1u);
    // Right column, top row, left column, bottom row, number of blocks.
    EXPECT_EQ(ctrl.calls[0], std::make_tuple(2, 2, 2, 2, 1));
    select.OnMouseDrag(5, 6, UG_MK_LBUTTON);
    EXPECT_EQ(ctrl.calls.back(), std::make_tuple(5, 2, 2, 6, 1));
    EXPECT_EQ(select.IsSelected(4, 5), 1);
    // Dragging back toward the start shrinks the block.
    select.OnMouseDrag(3, 3, UG_MK_LBUTTON);
    EXPECT_EQ(select.IsSelected(4, 5), 0);
    EXPECT_EQ(select.IsSelected(3, 3), 1);
    // The changed area went on the cell area's repaint list.
    EXPECT_EQ(ctrl.GridRedrawList().InRange(5, 6), 1);

    // Ctrl starts a second, overlapping block: the later one answers.
    select.OnLClick(3, 3, UG_MK_CONTROL);
    int block = -1;
    EXPECT_EQ(select.IsSelected(3, 3, &block), 1);
    EXPECT_EQ(block, 1);
    EXPECT_EQ(select.IsSelected(2, 2, &block), 1);
    EXPECT_EQ(block, 0);
    int left, top, right, bottom;
    EXPECT_EQ(select.GetTotalRange(&left, &top, &right, &bottom), 0);
    EXPECT_EQ(std::make_tuple(left, top, right, bottom), std::make_tuple(2, 2, 3, 3));

    // A plain click starts over.
    select.OnLClick(8, 8, 0);
    EXPECT_EQ(select.GetNumberBlocks(), 1);
    EXPECT_EQ(select.IsSelected(2, 2), 0);
    select.ClearAll();
    EXPECT_EQ(select.GetTotalRange(&left, &top, &right, &bottom), 1);
    int col = 0, row = 0;
    select.GetLastClicked(&col, &row);
    EXPECT_EQ(std::make_tuple(col, row), std::make_tuple(-1, -1));
}

TEST(GridLists, RowModeBlocksSpanTheColumns)
{
    CUGCtrl ctrl;
    ctrl.SetNumberCols(4);
    CUGMultiSelect select(&ctrl, ctrl.Sheet());
    select.SetMode(CUGMultiSelect::kRows);
    select.StartBlock(2, 1);
    EXPECT_EQ(select.IsSelected(0, 1), 1);
    EXPECT_EQ(select.IsSelected(3, 1), 1);
    EXPECT_EQ(select.IsSelected(3, 2), 0);
}
