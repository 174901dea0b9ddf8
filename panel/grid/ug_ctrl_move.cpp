// The grid control's moves of the current cell, scrolling of the view, selection and in-place
// editing, with the notifications each step owes the application, the data source and the types.
#include <algorithm>

#include "panel/grid/ug_ctrl.h"
#include "panel/grid/ug_ctrl_wnd.h"

// ---------------------------------------------------------------------------------------------
// Scroll limits

void CUGCtrl::CalcMaxTopRow()
{
    // Finds the largest topRow at which the last rows still fill the area below the locked rows,
    // then forces topRow into numLockRows..maxTopRow. No notification goes out here. The next
    // Moved() reports a changed topRow, because lastTopRow still holds the old value.
    CUGGridInfo& gi = *m_GI;
    const int available = gi.gridHeight - gi.lockRowHeight;
    int maxTop = gi.numLockRows;
    if (gi.numberRows > 0) {
        int firstOverflow = -1;  // the row at which the rows below no longer fit
        if (gi.uniformRowHeight || gi.rowHeights.empty()) {
            const int height = std::max(1, gi.defRowHeight);
            // With 100 pixels available, rows of 20 and 50 rows, 5 rows fit. firstOverflow is then
            // 44 and maxTop 45, so rows 45 to 49 fill the area. A negative height gives -1, which
            // puts firstOverflow past the end, and the cap below brings it back to the last row.
            const int fitting = available >= 0 ? available / height : -1;
            if (gi.numberRows - fitting - 1 >= 0)
                firstOverflow = gi.numberRows - fitting - 1;
        } else {
            // With differing heights the rows are summed upwards from the last one. The row that
            // makes the remainder negative is the first that no longer fits, so the view may start
            // at the row after it.
            int remainder = available;
            for (int row = gi.numberRows - 1; row >= 0; --row) {
                remainder -= GetRowHeight(row);
                if (remainder < 0) {
                    firstOverflow = row;
                    break;
                }
            }
        }
        // The cap at numberRows - 1 keeps a last row taller than the area reachable as top row.
        // The outer max keeps the scrolling part from starting inside the locked rows. If all rows
        // fit, maxTop stays at numLockRows.
        if (firstOverflow >= 0)
            maxTop = std::max(std::min(firstOverflow + 1, gi.numberRows - 1), gi.numLockRows);
    }
    gi.maxTopRow = maxTop;
    gi.topRow = std::min(std::max(gi.topRow, gi.numLockRows), gi.maxTopRow);
}

// The column counterpart of CalcMaxTopRow, always summing the single widths from the last column
// leftwards. If all columns fit, or there are none, the limit is numLockCols and the view cannot
// scroll.
void CUGCtrl::CalcMaxLeftCol()
{
    CUGGridInfo& gi = *m_GI;
    int maxLeft = gi.numLockCols;
    int remainder = gi.gridWidth - gi.lockColWidth;
    for (int col = gi.numberCols - 1; col >= 0; --col) {
        remainder -= GetColWidth(col);
        if (remainder < 0) {
            maxLeft = std::max(std::min(col + 1, gi.numberCols - 1), gi.numLockCols);
            break;
        }
    }
    gi.maxLeftCol = maxLeft;
    gi.leftCol = std::min(std::max(gi.leftCol, gi.numLockCols), gi.maxLeftCol);
}

// ---------------------------------------------------------------------------------------------
// Moves of the target cell

int CUGCtrl::GotoCell(int col, int row)
{
    // Returns 0 when the cell is the target or already was, 1 for a cell outside the data, and 2
    // when the data source or the application refuses. Nothing is changed before all of them have
    // agreed.
    CUGGridInfo& gi = *m_GI;
    // dragCol and dragRow are the target of the last move, which can differ from the current cell
    // during a multiple selection. Going to the same target again sends no move notifications, but
    // with Shift held it still counts as a click for the selection.
    if (col == gi.dragCol && row == gi.dragRow) {
        if ((m_keyFlags & UG_MK_SHIFT) && gi.multiSelectFlag) {
            gi.multiSelect->OnLClick(col, row, gi.moveFlags);
            UpdateAll();
        }
        return 0;
    }
    // A cell outside the data can never become current.
    if (col < 0 || col >= gi.numberCols || row < 0 || row >= gi.numberRows)
        return 1;
    // The data source must answer exactly 1, while any nonzero answer from the application's
    // OnCanMove is a yes. The application is not asked once the data source has refused.
    if (gi.defDataSource->OnCanMove(gi.currentCol, gi.currentRow, col, row) != 1)
        return 2;
    if (!OnCanMove(gi.currentCol, gi.currentRow, col, row))
        return 2;
    // rightCol and bottomRow may be only partly visible, so a cell in them counts as not shown and
    // the application is asked whether the view may move.
    const bool shown = gi.leftCol <= col && col < gi.rightCol && gi.topRow <= row && row < gi.bottomRow;
    if (!shown && !OnCanViewMove(gi.leftCol, gi.topRow, col, row))
        return 2;
    // The order matters: the Adjust calls scroll towards dragCol and dragRow, so these are set
    // first, and Moved() compares the view with its last state, so it comes after the scrolling.
    gi.dragCol = col;
    gi.dragRow = row;
    AdjustLeftCol();
    AdjustTopRow();
    Moved();
    return 0;
}

// Moves the target row and keeps the target column. Rows out of range are pulled to the nearest
// end by VerifyCurrentRow instead of being refused as in GotoCell. Returns 1 when the target is
// already the last row and no more rows turned up, and 2 on refusal.
int CUGCtrl::GotoRow(int row)
{
    CUGGridInfo& gi = *m_GI;
    // For a key move without Shift or Ctrl the current cell is first set to the origin of the
    // selection. The target in dragCol and dragRow stays as it was, and the checks below compare
    // with that.
    if (gi.moveType == UG_MOVE_KEY && !(m_keyFlags & (UG_MK_SHIFT | UG_MK_CONTROL)))
        gi.multiSelect->GetOrigin(&gi.currentCol, &gi.currentRow);
    if (row == gi.dragRow)
        return 0;
    if (VerifyCurrentRow(&row) != 0)
        return 1;
    // Checked again because the row may just have been clamped: from row 0, a request for row -1
    // becomes 0, which is no move and must not notify anyone.
    if (row == gi.dragRow)
        return 0;
    if (!OnCanMove(gi.dragCol, gi.dragRow, gi.dragCol, row))
        return 2;
    const bool shown = gi.topRow <= row && row < gi.bottomRow;
    if (!shown && !OnCanViewMove(gi.leftCol, gi.topRow, gi.leftCol, row))
        return 2;
    gi.dragRow = row;
    AdjustTopRow();
    Moved();
    return 0;
}

// The column counterpart of GotoRow, keeping dragRow. The repeated comparison with dragCol after
// VerifyCurrentCol catches a request that was clamped back to the column it came from.
int CUGCtrl::GotoCol(int col)
{
    CUGGridInfo& gi = *m_GI;
    if (gi.moveType == UG_MOVE_KEY && !(m_keyFlags & (UG_MK_SHIFT | UG_MK_CONTROL)))
        gi.multiSelect->GetOrigin(&gi.currentCol, &gi.currentRow);
    if (col == gi.dragCol)
        return 0;
    if (VerifyCurrentCol(&col) != 0)
        return 1;
    if (col == gi.dragCol)
        return 0;
    if (gi.defDataSource->OnCanMove(gi.dragCol, gi.dragRow, col, gi.dragRow) != 1)
        return 2;
    if (!OnCanMove(gi.dragCol, gi.dragRow, col, gi.dragRow))
        return 2;
    const bool shown = gi.leftCol <= col && col < gi.rightCol;
    if (!shown && !OnCanViewMove(gi.leftCol, gi.topRow, col, gi.topRow))
        return 2;
    gi.dragCol = col;
    AdjustLeftCol();
    Moved();
    return 0;
}

// Brings a requested row into the data and returns 1 if a move past the end leads nowhere. It can
// change the sheet, as the handlers called from here may add rows.
int CUGCtrl::VerifyCurrentRow(int* row)
{
    CUGGridInfo& gi = *m_GI;
    if (*row >= gi.numberRows) {
        const int rows = gi.numberRows;
        // The count of rows missing to reach the request: with 10 rows, a request for row 10 gives
        // 1 and one for row 14 gives 5.
        const int past = *row - rows + 1;
        int found = 0;
        gi.defDataSource->OnHitBottom(rows, past, &found);
        OnHitBottom(gi.numberRows, past, found);
        // numberRows is read anew because the handlers may have added rows. With 10 rows and the
        // target on row 9, one added row makes the count 11, so the test fails and the move goes
        // on to row 10.
        if (gi.dragRow == gi.numberRows - 1)
            return 1;
        *row = gi.numberRows - 1;
    }
    if (*row < 0)
        *row = 0;
    return 0;
}

// Clamps a requested column to the data and returns 1 when the target is already the last column.
// Unlike with rows, nobody is asked for more columns.
int CUGCtrl::VerifyCurrentCol(int* col)
{
    CUGGridInfo& gi = *m_GI;
    if (*col >= gi.numberCols) {
        if (gi.dragCol == gi.numberCols - 1)
            return 1;
        *col = gi.numberCols - 1;
    }
    if (*col == gi.dragCol)
        return 0;
    if (*col < 0)
        *col = 0;
    return 0;
}

int CUGCtrl::MoveCurrentRow(int code)
{
    CUGGridInfo& gi = *m_GI;
    const int defHeight = std::max(1, gi.defRowHeight);
    switch (code) {
    case UG_LINEUP:
        return GotoRow(gi.dragRow - 1);
    case UG_LINEDOWN:
        return GotoRow(gi.dragRow + 1);
    case UG_PAGEUP:
    case UG_PAGEDOWN: {
        const int available = gi.gridHeight - gi.lockRowHeight;
        if (available < 0)
            return 0;
        const int step = code == UG_PAGEDOWN ? 1 : -1;
        // Rows outside the data count with the default height, which is at least 1, so the paging
        // loop ends even when it runs past either end of the sheet.
        auto heightOf = [&](int r) { return (r < 0 || r >= gi.numberRows) ? defHeight : GetRowHeight(r); };
        int row = gi.dragRow;
        int remainder = available;
        // Steps until the next row would not fit. With 100 pixels and rows of 20, paging down from
        // row 0 stops at row 5. A row beyond the data is passed on as it is: GotoRow clamps a
        // negative one and reports one past the end through OnHitBottom.
        while (true) {
            remainder -= heightOf(row);
            row += step;
            if (remainder < 0 || heightOf(row) > remainder)
                break;
        }
        return GotoRow(row);
    }
    case UG_TOP:
        return GotoRow(0);
    case UG_BOTTOM:
        return GotoRow(gi.numberRows - 1);
    default:
        return 0;
    }
}

int CUGCtrl::MoveCurrentCol(int code)
{
    CUGGridInfo& gi = *m_GI;
    switch (code) {
    case UG_LINEUP:
        return GotoCol(gi.dragCol - 1);
    case UG_LINEDOWN:
        return GotoCol(gi.dragCol + 1);
    case UG_PAGEUP:
    case UG_PAGEDOWN: {
        const int step = code == UG_PAGEDOWN ? 1 : -1;
        const int defWidth = std::max(1, gi.defColWidth);
        int col = gi.dragCol;
        int remainder = gi.gridWidth - gi.lockColWidth;
        // The bound on col keeps GetColWidth within the data when paging right, and GotoCol clamps
        // a col equal to numberCols. Paging left may run below 0, where the default width of at
        // least 1 uses up the remainder and ends the loop.
        while (remainder >= 0 && col < gi.numberCols) {
            remainder -= col < 0 ? defWidth : GetColWidth(col);
            col += step;
        }
        return GotoCol(col);
    }
    case UG_TOP:
        return GotoCol(0);
    case UG_BOTTOM:
        return GotoCol(gi.numberCols - 1);
    default:
        return 0;
    }
}

// ---------------------------------------------------------------------------------------------
// Scrolling

int CUGCtrl::SetTopRow(int row)
{
    CUGGridInfo& gi = *m_GI;
    if (row == gi.topRow)
        return 0;
    // numLockRows is applied last, so a request for row 0 with two locked rows gives 2. Only the
    // view scrolls: dragRow is left alone, so the target may end up out of sight.
    row = std::max(std::min(row, gi.maxTopRow), gi.numLockRows);
    if (!OnCanViewMove(gi.leftCol, gi.topRow, gi.leftCol, row))
        return 2;
    gi.topRow = row;
    Moved();
    return 0;
}

int CUGCtrl::SetLeftCol(int col)
{
    CUGGridInfo& gi = *m_GI;
    if (col == gi.leftCol)
        return 0;
    col = std::max(std::min(col, gi.maxLeftCol), gi.numLockCols);
    if (!OnCanViewMove(gi.leftCol, gi.topRow, col, gi.topRow))
        return 2;
    // Clamping can bring the request back to the present left column, for example when scrolling
    // right at maxLeftCol. Leaving here spares a needless Moved().
    if (col == gi.leftCol)
        return 0;
    gi.leftCol = col;
    Moved();
    return 0;
}

// Scrolls the view without setting a new target cell. Returns 1 for a sheet without rows,
// otherwise the result of SetTopRow, or 0 where there is no row to scroll to.
int CUGCtrl::MoveTopRow(int code)
{
    CUGGridInfo& gi = *m_GI;
    if (gi.numberRows == 0)
        return 1;
    const int defHeight = std::max(1, gi.defRowHeight);
    switch (code) {
    case UG_LINEUP:
        // Rows of height 0 are skipped, since making one the top row would leave the picture
        // unchanged.
        for (int row = gi.topRow - 1; row >= 0; --row) {
            if (GetRowHeight(row) > 0)
                return SetTopRow(row);
        }
        return 0;
    case UG_LINEDOWN:
        for (int row = gi.topRow + 1; row < gi.numberRows; ++row) {
            if (GetRowHeight(row) > 0)
                return SetTopRow(row);
        }
        return 0;
    case UG_PAGEUP:
    case UG_PAGEDOWN: {
        const int available = gi.gridHeight - gi.lockRowHeight;
        if (available < 0)
            return 0;
        const bool forward = code == UG_PAGEDOWN;
        auto heightOf = [&](int r) {
            // From maxTopRow on, the true heights cannot change the outcome of paging down,
            // because SetTopRow clamps any such row to maxTopRow. The default height is enough
            // there.
            if (r < 0 || r >= gi.numberRows || (forward && r >= gi.maxTopRow))
                return defHeight;
            return GetRowHeight(r);
        };
        int row = gi.topRow;
        int remainder = available;
        while (true) {
            // The row is stepped before the test, so a page moves by at least one row even if the
            // area is lower than the top row.
            remainder -= heightOf(row);
            row += forward ? 1 : -1;
            if (remainder < 0 || heightOf(row) > remainder)
                break;
        }
        return SetTopRow(row);
    }
    case UG_TOP:
        return SetTopRow(0);
    case UG_BOTTOM:
        return SetTopRow(gi.numberRows - 1);
    default:
        return 0;
    }
}

int CUGCtrl::MoveLeftCol(int code)
{
    CUGGridInfo& gi = *m_GI;
    if (gi.numberCols == 0)
        return 1;
    switch (code) {
    case UG_LINEUP:
        return SetLeftCol(gi.leftCol - 1);
    case UG_LINEDOWN:
        return SetLeftCol(gi.leftCol + 1);
    case UG_PAGEUP:
    case UG_PAGEDOWN: {
        const int step = code == UG_PAGEDOWN ? 1 : -1;
        const int defWidth = std::max(1, gi.defColWidth);
        int col = gi.leftCol;
        int remainder = gi.gridWidth - gi.lockColWidth;
        // Works like the paging in MoveCurrentCol, but starts from the left column. SetLeftCol
        // brings a result outside the data back between numLockCols and maxLeftCol.
        while (remainder >= 0 && col < gi.numberCols) {
            remainder -= col < 0 ? defWidth : GetColWidth(col);
            col += step;
        }
        return SetLeftCol(col);
    }
    case UG_TOP:
        return SetLeftCol(0);
    case UG_BOTTOM:
        return SetLeftCol(gi.numberCols - 1);
    default:
        return 0;
    }
}

// Scrolls no further than needed to show dragRow. A target above the view becomes the top row, one
// below it becomes the last row that fits, and a target among the locked rows leaves the view
// alone. It only sets topRow; the caller must run Moved() to send the notifications.
void CUGCtrl::AdjustTopRow()
{
    CUGGridInfo& gi = *m_GI;
    if (gi.topRow > gi.dragRow && gi.dragRow >= gi.numLockRows)
        gi.topRow = gi.dragRow;
    if (gi.topRow == gi.dragRow || gi.dragRow < gi.numLockRows)
        return;
    const int available = gi.gridHeight - gi.lockRowHeight;
    if (gi.uniformRowHeight || gi.rowHeights.empty()) {
        const int fitting = available / std::max(1, gi.defRowHeight);
        // With 100 pixels, rows of 20 and target row 12, 5 rows fit and topRow becomes 8, showing
        // rows 8 to 12. The max leaves the view in place if the target is already visible.
        gi.topRow = std::max(gi.topRow, gi.dragRow - fitting + 1);
    } else {
        // Sums the heights from the target row upwards. The row after the first one that does not
        // fit becomes the top row; if the sum reaches the present top row first, the view stays.
        int remainder = available;
        for (int row = gi.dragRow; row >= gi.topRow; --row) {
            remainder -= GetRowHeight(row);
            if (remainder < 0) {
                gi.topRow = row + 1;
                break;
            }
        }
    }
    // A cell area lower than the target row still shows the row's top rather than the row after it.
    gi.topRow = std::min(gi.topRow, gi.dragRow);
}

void CUGCtrl::AdjustLeftCol()
{
    CUGGridInfo& gi = *m_GI;
    if (gi.leftCol > gi.dragCol && gi.dragCol >= gi.numLockCols)
        gi.leftCol = gi.dragCol;
    if (gi.leftCol == gi.dragCol || gi.dragCol < gi.numLockCols)
        return;
    int remainder = gi.gridWidth - gi.lockColWidth;
    for (int col = gi.dragCol; col >= gi.leftCol; --col) {
        remainder -= GetColWidth(col);
        // An overflow at or right of maxLeftCol is passed over, and the remainder stays negative
        // until a column left of it is reached. So leftCol is never set beyond maxLeftCol here, as
        // this is already enough to show the last columns.
        if (remainder < 0 && col < gi.maxLeftCol) {
            gi.leftCol = col + 1;
            break;
        }
    }
    gi.leftCol = std::min(gi.leftCol, gi.dragCol);
}

// The common end of the moves and scrolls: it updates the selection and current cell, then
// notifies, refreshes the window and stores the new state. Callers set dragCol, dragRow, leftCol
// and topRow beforehand; what changed is found by comparison with the last values.
void CUGCtrl::Moved()
{
    CUGGridInfo& gi = *m_GI;
    // During an edit the selection is bypassed, so the move made by StartEditAt goes straight to
    // the target cell without selecting anything.
    if (gi.multiSelectFlag && !m_editInProgress) {
        CUGMultiSelect& select = *gi.multiSelect;
        switch (gi.moveType) {
        case UG_MOVE_KEY:
            select.OnKeyMove(gi.dragCol, gi.dragRow);
            break;
        case UG_MOVE_LBUTTON:
            select.OnLClick(gi.dragCol, gi.dragRow, gi.moveFlags);
            break;
        case UG_MOVE_RBUTTON:
            select.OnRClick(gi.dragCol, gi.dragRow, gi.moveFlags);
            break;
        case UG_MOVE_DRAG:
            select.OnMouseDrag(gi.dragCol, gi.dragRow, gi.moveFlags);
            break;
        default:
            break;
        }
        // With multiple selection the current cell is the origin the selection reports, not the
        // target, so the two can differ while a block is being extended.
        select.GetOrigin(&gi.currentCol, &gi.currentRow);
    } else {
        gi.currentCol = gi.dragCol;
        gi.currentRow = gi.dragRow;
    }

    const bool colChanged = gi.currentCol != gi.lastCol;
    const bool rowChanged = gi.currentRow != gi.lastRow;
    if (colChanged) {
        gi.defDataSource->OnColChange(gi.lastCol, gi.currentCol);
        OnColChange(gi.lastCol, gi.currentCol);
    }
    if (rowChanged) {
        gi.defDataSource->OnRowChange(gi.lastRow, gi.currentRow);
        OnRowChange(gi.lastRow, gi.currentRow);
    }
    if (colChanged || rowChanged)
        OnCellChange(gi.lastCol, gi.currentCol, gi.lastRow, gi.currentRow);
    if (gi.leftCol != gi.lastLeftCol)
        OnLeftColChange(gi.lastLeftCol, gi.leftCol);
    if (gi.topRow != gi.lastTopRow)
        OnTopRowChange(gi.lastTopRow, gi.topRow);

    if (colChanged || rowChanged) {
        CUGCell cell;
        // The type of the cell being left is told before that of the cell being entered. Negative
        // indices, as for heading cells or no cell yet, get no focus calls.
        if (gi.lastCol >= 0 && gi.lastRow >= 0) {
            GetCell(gi.lastCol, gi.lastRow, &cell);
            GetCellType(cell.GetCellType())->OnKillFocus(gi.lastCol, gi.lastRow, &cell);
        }
        if (gi.currentCol >= 0 && gi.currentRow >= 0) {
            GetCell(gi.currentCol, gi.currentRow, &cell);
            GetCellType(cell.GetCellType())->OnSetFocus(gi.currentCol, gi.currentRow, &cell);
        }
    }

    if (Created()) {
        WindowAfterMove();
        // Renews rightCol and bottomRow, on which the Goto methods base their test of whether a
        // cell is shown.
        CalcViewEnds();
    }

    // Stored only now, because the notifications and focus calls above still need the old
    // positions.
    gi.lastTopRow = gi.topRow;
    gi.lastRow = gi.currentRow;
    gi.lastLeftCol = gi.leftCol;
    gi.lastCol = gi.currentCol;

    // Sent on each run, even if neither the cell nor the view has changed.
    if (gi.currentCol >= 0 && gi.currentRow >= 0) {
        CUGCell cell;
        GetCell(gi.currentCol, gi.currentRow, &cell);
        GetCellType(cell.GetCellType())->OnScrolled(gi.currentCol, gi.currentRow, &cell);
    }
}

// ---------------------------------------------------------------------------------------------
// Selection

int CUGCtrl::ClearSelections()
{
    m_GI->multiSelect->ClearAll();
    // The target returns to the current cell, so that the next move is compared with and starts
    // from there. Nothing is repainted here; that is up to the caller.
    m_GI->dragCol = m_GI->currentCol;
    m_GI->dragRow = m_GI->currentRow;
    return 0;
}

int CUGCtrl::SelectCell(int col, int row)
{
    m_GI->multiSelect->StartBlock(col, row);
    m_GI->multiSelect->EndBlock(col, row);
    RedrawCell(col, row);
    return 0;
}

int CUGCtrl::IsSelected(int col, int row, int* block) const
{
    return m_GI->multiSelect->IsSelected(col, row, block);
}

// ---------------------------------------------------------------------------------------------
// In-place editing

int CUGCtrl::StartEdit()
{
    return StartEditAt(m_GI->currentCol, m_GI->currentRow, 0);
}

int CUGCtrl::StartEditWithKey(int key)
{
    return StartEditAt(m_GI->currentCol, m_GI->currentRow, key);
}

// Returns 0 once the editor is shown, 1 if an edit is already running or the cell cannot be
// edited, and 2 if the move to the cell is refused. Each failure after the flag is set must clear
// m_editInProgress again, or no later edit could start.
int CUGCtrl::StartEditAt(int col, int row, int key)
{
    CUGGridInfo& gi = *m_GI;
    if (m_editInProgress)
        return 1;
    m_editInProgress = 1;
    m_editCol = col;
    m_editRow = row;

    // The selected range is read before ClearAll drops it, because these cells must be repainted
    // without their selection. The current cell serves as the starting value.
    int left = gi.currentCol, top = gi.currentRow, right = gi.currentCol, bottom = gi.currentRow;
    gi.multiSelect->GetTotalRange(&left, &top, &right, &bottom);
    gi.multiSelect->ClearAll();
    // Without this, a leftover target equal to the requested cell would make GotoCell return 0 at
    // once, and the edit would open on a cell that never became current.
    gi.dragCol = gi.currentCol;
    gi.dragRow = gi.currentRow;
    if (!(left == col && right == col && top == row && bottom == row))
        RedrawRange(left, top, right, bottom);

    if (col != gi.currentCol || row != gi.currentRow) {
        if (GotoCell(col, row) != 0) {
            m_editInProgress = 0;
            return 2;
        }
    }

    m_editCell.ClearAll();
    GetCell(col, row, &m_editCell);
    CUGCellType* type = GetCellType(m_editCell.GetCellType());
    if (!type->CanTypeEdit()) {
        m_editInProgress = 0;
        return 1;
    }

    UGRect rect;
    GetCellRect(col, row, &rect);
    rect.right -= 1;
    rect.bottom -= 1;
    type->GetEditArea(&rect);

    if (m_editCell.GetReadOnly()) {
        m_editInProgress = 0;
        return 1;
    }

    // The sheet's editor, or its masked editor for a cell with an input mask; none without a window.
    QWidget* editor = WindowChooseEditor(m_editCell.IsPropertySet(UGCELL_MASK_SET) != 0);
    // Either handler can refuse with 0 or put in another editor through the pointer, and the
    // application sees the data source's choice. m_editCtrl is set only after both agree.
    if (gi.defDataSource->OnEditStart(col, row, &editor) == 0 || OnEditStart(col, row, &editor) == 0) {
        m_editInProgress = 0;
        m_editCtrl = nullptr;
        RedrawCell(col, row);
        return 1;
    }
    m_editCtrl = editor;
    const char* text = m_editCell.GetText();
    const QFont* font = m_editCell.GetFont() != nullptr ? m_editCell.GetFont() : gi.defFont;
    // The null test is needed because a std::string must not be built from a null pointer.
    WindowShowEditor(font, col, row, rect, text != nullptr ? text : "", key);
    return 0;
}

// Both handlers get the pointer to the key, so each may replace the character as well as refuse
// it. The application is asked only if the data source accepts.
int CUGCtrl::VerifyEditChar(QWidget* editor, unsigned* key)
{
    if (m_GI->defDataSource->OnEditVerify(m_editCol, m_editRow, editor, key) == 0)
        return 0;
    return OnEditVerify(m_editCol, m_editRow, editor, key) != 0 ? 1 : 0;
}

// Ends the edit if the data source and the application agree, stores the text unless cancelled,
// and may open the next cell. Returns 0 only when the finish is refused while an edit is running,
// which then stays open with its editor.
int CUGCtrl::EditCtrlFinished(const std::string& text, int cancelled, int continueFlag, int newCol, int newRow)
{
    CUGGridInfo& gi = *m_GI;
    // Without a running edit the text must not reach a cell, so the call is treated as cancelled.
    if (!m_editInProgress)
        cancelled = 1;
    // Sets m_editEnding for the whole call and restores the former value on every return.
    // Restoring rather than clearing keeps the flag set for an outer call still running. It is
    // also still 1 while the next edit is opened below.
    struct EndingScope {
        int& flag;
        int saved;
        explicit EndingScope(int& f) : flag(f), saved(f) { flag = 1; }
        ~EndingScope() { flag = saved; }
    } ending(m_editEnding);
    const int col = m_editCol, row = m_editRow;
    bool ended = false;
    if (gi.defDataSource->OnEditFinish(col, row, m_editCtrl, text, cancelled) == 1 &&
        OnEditFinish(col, row, m_editCtrl, text, cancelled) != 0) {
        ended = true;
        const int editorWidth = WindowEditorClientWidth();
        WindowHideEditor();
        if (!cancelled) {
            CUGCell cell;
            GetCell(col, row, &cell);
            // The type is taken before SetText and put back after it for the range from
            // UGCELLDATA_NUMBER to UGCELLDATA_CURRENCY, so such a cell keeps its type whatever
            // SetText does to it.
            const int type = cell.GetDataType();
            cell.SetText(text);
            if (type >= UGCELLDATA_NUMBER && type <= UGCELLDATA_CURRENCY)
                cell.SetDataType(type);
            SetCell(col, row, &cell);
        }
        // A text wider than its column now runs into the empty neighbour: everything repaints.
        if (editorWidth <= GetColWidth(col) && gi.enableCellOverLap && col < gi.numberCols - 1) {
            const char* next = QuickGetText(col + 1, row);
            if (next == nullptr || *next == '\0') {
                UGRect rect;
                GetCellRect(col, row, &rect);
                if (WindowMeasureEditText(text, rect) > GetColWidth(col))
                    UpdateAll();
            }
        }
        // Cleared before the next cell is chosen, because StartEditAt returns 1 at once while an
        // edit is in progress.
        m_editInProgress = 0;
        // Editing continues only from cells of the cell area, not from heading cells.
        if (continueFlag && col >= 0 && row >= 0) {
            // Column and row wrap independently: with 5 columns, newCol 5 becomes 0 and -1 becomes
            // 4, while the row stays the same.
            if (newCol < 0)
                newCol = gi.numberCols - 1;
            else if (newCol >= gi.numberCols)
                newCol = 0;
            if (newRow < 0)
                newRow = gi.numberRows - 1;
            else if (newRow >= gi.numberRows)
                newRow = 0;
            // Both handlers may change the next cell after the wrapping, and their values are not
            // wrapped again.
            if (gi.defDataSource->OnEditContinue(col, row, &newCol, &newRow) == 1 &&
                OnEditContinue(col, row, &newCol, &newRow) != 0) {
                StartEditAt(newCol, newRow, 0);
                return 1;
            }
        }
    }
    if (!ended && m_editInProgress)
        return 0;
    RedrawCell(col, row);
    return 1;
}
