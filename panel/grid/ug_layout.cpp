// The layout of the grid control's parts.
#include "panel/grid/ug_layout.h"

UGLayout UGComputeLayout(const UGLayoutInput& in)
{
    const int W = in.clientWidth, H = in.clientHeight, T = in.topHdgHeight, S = in.sideHdgWidth;
    int V = in.vScrollWidth, B = in.hScrollHeight, A = in.tabWidth;
    int w = W - S;
    int h = H - T;
    // The bottom line (tabs and horizontal bar) is needed when there are tabs or the columns do not
    // fit; its height can make the rows overflow, and the vertical bar's width the columns.
    if (A > 0 || in.colWidthSum > w)
        h -= B;
    if (in.rowHeightSum > h)
        w -= V;
    if (in.colWidthSum <= w && A == 0)
        B = 0;
    if (in.rowHeightSum <= h)
        V = 0;
    if (in.colWidthSum <= w && A > 0)
        A = W + 6;
    else if (A > 0 && A >= w - V)
        A = w - V;

    UGLayout out;
    out.vScroll = {W - V, 0, W, H - B};
    out.hScroll = {A, H - B, W - V, H};
    out.tab = {0, H - B, A, H};
    out.topHdg = {S, 0, W - V, T};
    out.sideHdg = {0, T, S, H - B};
    out.cnrBtn = {0, 0, S, T};
    out.grid = {S, T, W - V, H - B};
    out.gridWidth = out.grid.Width();
    out.gridHeight = out.grid.Height();
    return out;
}
