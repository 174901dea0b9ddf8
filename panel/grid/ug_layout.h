// The layout of the grid control's parts, a pure function of the control's size and the sheet's
// heading, scroll bar and tab sizes and of whether the columns and rows fill the cell area.
#pragma once

#include "panel/grid/ug_defs.h"

struct UGLayoutInput {
    int clientWidth = 0;
    int clientHeight = 0;
    int topHdgHeight = 0;
    int sideHdgWidth = 0;
    int vScrollWidth = 0;
    int hScrollHeight = 0;
    int tabWidth = 0;
    // Sums of the column widths and row heights from the first on; a sum may stop as soon as it
    // exceeds the space the parts leave (clientWidth - sideHdgWidth, clientHeight - topHdgHeight).
    long colWidthSum = 0;
    long rowHeightSum = 0;
};

struct UGLayout {
    UGRect grid, topHdg, sideHdg, cnrBtn, tab, vScroll, hScroll;
    int gridWidth = 0;
    int gridHeight = 0;
};

UGLayout UGComputeLayout(const UGLayoutInput& in);
