// The ranges the grid's scroll bars show for a view, in the desktop system's terms (a range of
// positions min..max with a page: the thumb's last position is max - page + 1), and the factors that
// turn rows into positions and back when there are too many rows for the bar's resolution.
#pragma once

struct UGScrollRange {
    int min = 0;
    int max = 0;
    int page = 0;
    bool middleThumb = false;  // scroll mode 2: the thumb rests in the middle of 0..2
    long scaleRows = 0;        // above 0: positions 0..1000 stand for rows 0..scaleRows
};

constexpr int kUGScrollResolution = 1000;

UGScrollRange UGVScrollRange(int maxTopRow, int scrollMode, int lockRows, int gridHeight, int defRowHeight);
UGScrollRange UGHScrollRange(int maxLeftCol, int lockCols, int gridWidth, int lockColWidth, int defColWidth);
// The thumb position of a top row, and the top row of a thumb position.
int UGScrollPositionOfRow(const UGScrollRange& range, int topRow);
int UGScrollRowOfPosition(const UGScrollRange& range, int position);
