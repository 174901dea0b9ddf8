// The layout of the grid control's parts as a table of sizes and the rectangles they give.
#include <gtest/gtest.h>

#include "panel/grid/ug_layout.h"

namespace {

std::string Show(const UGRect& r)
{
    return "(" + std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
           std::to_string(r.bottom) + ")";
}

}  // namespace

TEST(GridLayout, PartsAsTheColumnsRowsAndTabsNeedThem)
{
    struct Case {
        const char* what;
        UGLayoutInput in;
        UGRect grid, hScroll, vScroll, tab;
    } cases[] = {
        // 7 columns of 75 (525) in 400 - 40: the bottom line is needed; no tabs, so the bar starts at 0.
        {"columns overflow",
         {400, 300, 20, 40, 16, 16, 0, 525, 100},
         {40, 20, 400, 284},
         {0, 284, 400, 300},
         {400, 0, 400, 284},
         {0, 284, 0, 300}},
        // Rows that fit: no vertical bar, the cell area reaches the right edge.
        {"everything fits",
         {400, 300, 20, 40, 16, 16, 0, 300, 200},
         {40, 20, 400, 300},
         {0, 300, 400, 300},
         {400, 0, 400, 300},
         {0, 300, 0, 300}},
        // Rows overflow: the vertical bar narrows the cell area.
        {"rows overflow",
         {400, 300, 20, 40, 16, 16, 0, 300, 1000},
         {40, 20, 384, 300},
         {0, 300, 384, 300},
         {384, 0, 400, 300},
         {0, 300, 0, 300}},
        // The bar's width makes the columns overflow too: both bars.
        {"bar makes columns overflow",
         {400, 300, 20, 40, 16, 16, 0, 350, 1000},
         {40, 20, 384, 284},
         {0, 284, 384, 300},
         {384, 0, 400, 284},
         {0, 284, 0, 300}},
        // Tabs with columns that fit take the whole bottom line; the bar's rectangle is empty.
        {"tabs take the line",
         {400, 300, 20, 40, 16, 16, 10, 300, 100},
         {40, 20, 400, 284},
         {406, 284, 400, 300},
         {400, 0, 400, 284},
         {0, 284, 406, 300}},
        // Tabs beside a horizontal bar keep their width.
        {"tabs beside the bar",
         {400, 300, 20, 40, 16, 16, 100, 900, 100},
         {40, 20, 400, 284},
         {100, 284, 400, 300},
         {400, 0, 400, 284},
         {0, 284, 100, 300}},
        // Tabs wider than the line left for them are cut, leaving the bar room.
        {"tabs cut",
         {400, 300, 20, 40, 16, 16, 500, 900, 1000},
         {40, 20, 384, 284},
         {328, 284, 384, 300},
         {384, 0, 400, 284},
         {0, 284, 328, 300}},
    };
    for (const Case& c : cases) {
        const UGLayout out = UGComputeLayout(c.in);
        EXPECT_EQ(Show(out.grid), Show(c.grid)) << c.what;
        EXPECT_EQ(Show(out.hScroll), Show(c.hScroll)) << c.what;
        EXPECT_EQ(Show(out.vScroll), Show(c.vScroll)) << c.what;
        EXPECT_EQ(Show(out.tab), Show(c.tab)) << c.what;
        EXPECT_EQ(Show(out.topHdg), Show(UGRect{c.in.sideHdgWidth, 0, out.grid.right, c.in.topHdgHeight})) << c.what;
        EXPECT_EQ(Show(out.sideHdg), Show(UGRect{0, c.in.topHdgHeight, c.in.sideHdgWidth, out.grid.bottom})) << c.what;
        EXPECT_EQ(Show(out.cnrBtn), Show(UGRect{0, 0, c.in.sideHdgWidth, c.in.topHdgHeight})) << c.what;
        EXPECT_EQ(out.gridWidth, c.grid.Width()) << c.what;
        EXPECT_EQ(out.gridHeight, c.grid.Height()) << c.what;
    }
}
