// CUGGridInfo: one sheet of the grid control with its columns, rows, headings, view position,
// editing and drawing settings, and the results of the last layout.
#pragma once

#include <QPen>
#include <memory>
#include <vector>

#include "panel/grid/ug_cell.h"
#include "panel/grid/ug_data_source.h"
#include "panel/grid/ug_lists.h"

class QFont;
class QWidget;

struct CUGColInfo {
    int width = 75;
    CUGDataSource* dataSource = nullptr;   // not owned
    std::unique_ptr<CUGCell> defaultCell;  // owned
    int translatedCol = 0;                 // the column under which the data source stores this one
};

struct CUGGridInfo {
    CUGGridInfo();

    int numberCols = 0;
    int currentCol = -1;
    int lastCol = -1;  // the current column before the last move
    int leftCol = 0;
    int lastLeftCol = 0;
    int maxLeftCol = 0;
    int defColWidth = 75;
    int rightCol = 0;
    int dragCol = -1;  // the target column
    std::vector<CUGColInfo> colInfo;

    int numberRows = 0;
    int currentRow = -1;
    int lastRow = -1;
    int topRow = 0;
    int lastTopRow = 0;
    int maxTopRow = 0;
    std::vector<int> rowHeights;  // empty while the heights are uniform
    int defRowHeight = 20;
    int uniformRowHeight = 0;
    int bottomRow = 0;
    int dragRow = -1;  // the target row

    int numberTopHdgRows = 1;
    std::vector<int> topHdgHeights{20};
    int numberSideHdgCols = 1;
    std::vector<int> sideHdgWidths{25};
    CUGCell gridDefaults;
    CUGCell hdgDefaults;
    int topHdgHeight = 20;
    int sideHdgWidth = 40;
    int vScrollWidth = 16;
    int hScrollHeight = 16;
    int tabWidth = 0;
    int gridWidth = 0;
    int gridHeight = 0;
    UGRect gridRect, topHdgRect, sideHdgRect, cnrBtnRect, tabRect, vScrollRect, hScrollRect;

    int highlightRowFlag = 0;
    int multiSelectFlag = 0;
    int currentCellMode = 1;
    int threeDHeight = 1;
    int paintMode = 0;  // the sheet's created flag: nothing moves or paints while it is 0
    int enablePopupMenu = 0;
    int userSizingMode = 1;
    int enableJoins = 1;
    int enableCellOverLap = 1;
    int doubleBufferMode = 0;
    int enableGridLines = 1;
    int vScrollMode = 0;
    int hScrollMode = 0;
    int ballisticMode = 1;  // drag past the last visible cell
    int ballisticExponent = 0;
    int ballisticDelay = 200;
    int ballisticKeyMode = 0;
    int ballisticKeyDelay = 0;
    int numLockCols = 0;
    int numLockRows = 0;
    int lockColWidth = 0;
    int lockRowHeight = 0;
    const QFont* defFont = nullptr;
    std::unique_ptr<CUGMem> defDataSource;
    int moveType = 0;  // 0 keyboard, 1 left button, 2 right button, 3 mouse drag, 4 wheel or scroll bar
    unsigned moveFlags = 0;
    std::unique_ptr<CUGMultiSelect> multiSelect;
    int marginWidth = 4;
    QPen gridLinePen{QColor(0xDC, 0xDC, 0xDC), 0};
    int cancelEditOnKillFocus = 0;
    int bestFitOnDoubleClick = 1;
};

// Move causes of a sheet.
enum UGMoveType : int {
    UG_MOVE_KEY = 0,
    UG_MOVE_LBUTTON = 1,
    UG_MOVE_RBUTTON = 2,
    UG_MOVE_DRAG = 3,
    UG_MOVE_SCROLL = 4
};
