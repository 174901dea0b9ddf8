// The scroll bars, the sheet tabs and the hint window of the grid control.
#include <QMouseEvent>

#include "panel/grid/ug_ctrl.h"
#include "panel/grid/ug_ctrl_wnd.h"
#include "panel/grid/ug_scroll_range.h"

// Turns the sheet's view into scroll bar positions and the user's scroll actions back into moves
// of the view. A bar's signals are translated to codes and passed to VScroll or HScroll, which ask
// the control to move; Moved then brings the thumb in line with the sheet's top row or left
// column. The vertical bar keeps the range it last applied, because rows and positions must be
// converted with the same scale. The tab strip and the hint window are set up at the end.
UGScrollRange UGVScrollRange(int maxTopRow, int scrollMode, int lockRows, int gridHeight, int defRowHeight)
{
    UGScrollRange range;
    if (maxTopRow <= kUGScrollResolution) {
        if (scrollMode == 2) {
            range.max = 2;
            range.middleThumb = true;
        } else {
            // The page is added to the maximum so that the last thumb position equals maxTopRow.
            // With a height of 200, rows of 20 and maxTopRow 50, the page is 10, the maximum 59
            // and the last position 59 - 10 + 1 = 50.
            range.page = gridHeight / std::max(1, defRowHeight);
            range.min = lockRows;
            range.max = maxTopRow + range.page - 1;
        }
        return range;
    }
    if (scrollMode == 2) {
        range.max = 2;
        range.middleThumb = true;
        return range;
    }
    // Above 1000 rows the bar keeps a fixed 0..1000 and scaleRows carries the real row count; a
    // maxTopRow of exactly 1000 is still shown unscaled.
    range.max = kUGScrollResolution;
    range.page = 1;
    range.scaleRows = maxTopRow;
    return range;
}

// Positions count from the first unlocked column, so 0 means leftCol equals lockCols. With
// maxLeftCol 12, 2 locked columns and a page of 5 the maximum is 14 and the last position 10.
UGScrollRange UGHScrollRange(int maxLeftCol, int lockCols, int gridWidth, int lockColWidth, int defColWidth)
{
    UGScrollRange range;
    range.page = (gridWidth - lockColWidth) / std::max(1, defColWidth);
    range.max = maxLeftCol - lockCols + range.page - 1;
    return range;
}

int UGScrollPositionOfRow(const UGScrollRange& range, int topRow)
{
    if (range.middleThumb)
        return 1;
    // The division rounds down, so neighbouring rows share a position: with 5000 rows, 2500 and
    // 2503 both give 500.
    if (range.scaleRows > 0)
        return int(long(topRow) * kUGScrollResolution / range.scaleRows);
    return topRow;
}

// The reverse of the scaling above, landing on the first row of a step: with 5000 rows, position
// 500 gives row 2500 and position 501 row 2505.
int UGScrollRowOfPosition(const UGScrollRange& range, int position)
{
    const unsigned asUnsigned = unsigned(position);
    if (range.scaleRows > 0)
        return int((unsigned long)asUnsigned * (unsigned long)range.scaleRows / kUGScrollResolution);
    return int(asUnsigned);
}

namespace {

// A range given in the desktop system's terms applied to a Qt bar, whose range is of thumb positions.
void ApplyRange(QScrollBar* bar, const UGScrollRange& range)
{
    // Changing the range can alter the bar's value, and that must not look like a scroll by the
    // user.
    const QSignalBlocker quiet(bar);
    // A Qt bar's maximum is the last thumb position itself, so the page is taken off again:
    // maximum 59 with page 10 becomes 50.
    const int lastPosition = range.page > 0 ? range.max - range.page + 1 : range.max;
    bar->setRange(range.min, std::max(range.min, lastPosition));
    bar->setPageStep(std::max(1, range.page));
    bar->setSingleStep(1);
}

// Actions without a code, such as SliderMove, give -1 and are dropped by the callers; drags arrive
// through sliderMoved instead.
int CodeOfAction(int action)
{
    switch (action) {
    case QAbstractSlider::SliderSingleStepSub:
        return UG_SB_LINEUP;
    case QAbstractSlider::SliderSingleStepAdd:
        return UG_SB_LINEDOWN;
    case QAbstractSlider::SliderPageStepSub:
        return UG_SB_PAGEUP;
    case QAbstractSlider::SliderPageStepAdd:
        return UG_SB_PAGEDOWN;
    case QAbstractSlider::SliderToMinimum:
        return UG_SB_TOP;
    case QAbstractSlider::SliderToMaximum:
        return UG_SB_BOTTOM;
    default:
        return -1;
    }
}

// Scrolling hands the keyboard to the grid, which also takes focus from an open drop list and so
// closes it.
void FocusGrid(CUGCtrl* ctrl)
{
    if (CUGCtrlWnd* wnd = ctrl->GetWindow(); wnd != nullptr && !wnd->m_grid->hasFocus())
        wnd->m_grid->setFocus(Qt::OtherFocusReason);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Vertical bar

CUGVScroll::CUGVScroll(CUGCtrl* ctrl, QWidget* parent) : QScrollBar(Qt::Vertical, parent), m_ctrl(ctrl)
{
    connect(this, &QAbstractSlider::actionTriggered, this, [this](int action) {
        const int code = CodeOfAction(action);
        if (code < 0)
            return;
        // Qt has already moved sliderPosition for the action but not yet value, which is why the
        // thumb can be put back to value afterwards.
        VScroll(code, sliderPosition());
        // The request moved the view; the thumb shows where the view now is, not the bar's own step.
        setSliderPosition(value());
    });
    connect(this, &QAbstractSlider::sliderMoved, this, [this](int position) { VScroll(UG_SB_THUMBTRACK, position); });
    connect(this, &QAbstractSlider::sliderReleased, this, [this] { VScroll(UG_SB_THUMBPOSITION, sliderPosition()); });
}

void CUGVScroll::Moved()
{
    CUGGridInfo& gi = *m_ctrl->Sheet();
    // Leaving before the remembered values are updated means that a change made while painting is
    // off is still noticed by the next call.
    if (!gi.paintMode)
        return;
    bool rangeSet = false;
    if (gi.maxTopRow != m_lastMaxTopRow || gi.vScrollMode != m_lastScrollMode || gi.numLockRows != m_lastLockRows) {
        m_lastMaxTopRow = gi.maxTopRow;
        m_lastScrollMode = gi.vScrollMode;
        m_lastLockRows = gi.numLockRows;
        // The sheet itself is corrected here, not just a local copy.
        if (gi.defRowHeight < 1)
            gi.defRowHeight = 1;
        m_range = UGVScrollRange(gi.maxTopRow, gi.vScrollMode, gi.numLockRows, gi.gridHeight, gi.defRowHeight);
        ApplyRange(this, m_range);
        rangeSet = true;
    }
    // A new range also needs the thumb placed again, since the same row may now have another
    // position. OnViewMoved is then called with equal old and new rows if only the range changed.
    if (gi.topRow != gi.lastTopRow || rangeSet) {
        const QSignalBlocker quiet(this);
        setValue(UGScrollPositionOfRow(m_range, gi.topRow));
        m_ctrl->OnViewMoved(UG_VSCROLL, gi.lastTopRow, gi.topRow);
    }
}

void CUGVScroll::VScroll(int code, int position)
{
    CUGGridInfo& gi = *m_ctrl->Sheet();
    FocusGrid(m_ctrl);
    // Set before the move, so that it is already in place while the control carries the move out.
    gi.moveType = UG_MOVE_SCROLL;
    switch (code) {
    case UG_SB_LINEUP:
        m_ctrl->MoveTopRow(UG_LINEUP);
        break;
    case UG_SB_LINEDOWN:
        m_ctrl->MoveTopRow(UG_LINEDOWN);
        break;
    case UG_SB_PAGEUP:
        m_ctrl->MoveTopRow(UG_PAGEUP);
        break;
    case UG_SB_PAGEDOWN:
        m_ctrl->MoveTopRow(UG_PAGEDOWN);
        break;
    case UG_SB_TOP:
        m_ctrl->MoveTopRow(UG_TOP);
        break;
    case UG_SB_BOTTOM:
        m_ctrl->MoveTopRow(UG_BOTTOM);
        break;
    case UG_SB_THUMBPOSITION:
        m_ctrl->SetTopRow(UGScrollRowOfPosition(m_range, position));
        break;
    case UG_SB_THUMBTRACK:
        // Only mode 1 follows the thumb during a drag; in the other modes the view waits for the
        // release, which comes as UG_SB_THUMBPOSITION.
        if (gi.vScrollMode == 1)
            m_ctrl->SetTopRow(UGScrollRowOfPosition(m_range, position));
        break;
    default:
        break;
    }
    if (CUGCtrlWnd* wnd = m_ctrl->GetWindow())
        wnd->m_sideHdg->update();
}

// The menu is started with the pointer's screen position, after which the press still goes to the
// normal bar handling.
void CUGVScroll::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::RightButton && m_ctrl->Sheet()->enablePopupMenu) {
        QPoint screen = mapToGlobal(event->position().toPoint());
        m_ctrl->StartMenu(0, 0, &screen, UG_VSCROLL);
    }
    QScrollBar::mousePressEvent(event);
}

// ---------------------------------------------------------------------------------------------
// Horizontal bar

CUGHScroll::CUGHScroll(CUGCtrl* ctrl, QWidget* parent) : QScrollBar(Qt::Horizontal, parent), m_ctrl(ctrl)
{
    connect(this, &QAbstractSlider::actionTriggered, this, [this](int action) {
        const int code = CodeOfAction(action);
        if (code < 0)
            return;
        HScroll(code, sliderPosition());
        // Takes back the bar's own step, as in the vertical bar; Moved has set value if the view
        // really moved.
        setSliderPosition(value());
    });
    connect(this, &QAbstractSlider::sliderMoved, this, [this](int position) { HScroll(UG_SB_THUMBTRACK, position); });
    connect(this, &QAbstractSlider::sliderReleased, this, [this] { HScroll(UG_SB_THUMBPOSITION, sliderPosition()); });
}

void CUGHScroll::Moved()
{
    CUGGridInfo& gi = *m_ctrl->Sheet();
    if (!gi.paintMode)
        return;
    if (gi.maxLeftCol != m_lastMaxLeftCol || gi.numLockCols != m_lastLockCols) {
        m_lastMaxLeftCol = gi.maxLeftCol;
        m_lastLockCols = gi.numLockCols;
        ApplyRange(this, UGHScrollRange(gi.maxLeftCol, gi.numLockCols, gi.gridWidth, gi.lockColWidth, gi.defColWidth));
        // A rectangle of no height means the layout left the bar out. A changed column range may
        // call for it now, so the parts are laid out again.
        if (gi.hScrollRect.top == gi.hScrollRect.bottom)
            m_ctrl->AdjustComponentSizes();
    }
    if (gi.leftCol != gi.lastLeftCol) {
        const QSignalBlocker quiet(this);
        // The locked columns come off because positions start at the first unlocked column;
        // HScroll adds them back.
        setValue(gi.leftCol - gi.numLockCols);
        m_ctrl->OnViewMoved(UG_HSCROLL, gi.lastLeftCol, gi.leftCol);
    }
}

void CUGHScroll::HScroll(int code, int position)
{
    CUGGridInfo& gi = *m_ctrl->Sheet();
    FocusGrid(m_ctrl);
    gi.moveType = UG_MOVE_SCROLL;
    switch (code) {
    case UG_SB_LINEUP:
        m_ctrl->MoveLeftCol(UG_LINEUP);
        break;
    case UG_SB_LINEDOWN:
        m_ctrl->MoveLeftCol(UG_LINEDOWN);
        break;
    case UG_SB_PAGEUP:
        m_ctrl->MoveLeftCol(UG_PAGEUP);
        break;
    case UG_SB_PAGEDOWN:
        m_ctrl->MoveLeftCol(UG_PAGEDOWN);
        break;
    case UG_SB_TOP:
        m_ctrl->MoveLeftCol(UG_TOP);
        break;
    case UG_SB_BOTTOM:
        m_ctrl->MoveLeftCol(UG_BOTTOM);
        break;
    case UG_SB_THUMBPOSITION:
        m_ctrl->SetLeftCol(gi.numLockCols + position);
        break;
    case UG_SB_THUMBTRACK:
        if (gi.hScrollMode == 1)
            m_ctrl->SetLeftCol(gi.numLockCols + position);
        break;
    default:
        break;
    }
}

void CUGHScroll::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::RightButton && m_ctrl->Sheet()->enablePopupMenu) {
        QPoint screen = mapToGlobal(event->position().toPoint());
        m_ctrl->StartMenu(0, 0, &screen, UG_HSCROLL);
    }
    QScrollBar::mousePressEvent(event);
}

// ---------------------------------------------------------------------------------------------
// Sheet tabs and hint

CUGTab::CUGTab(CUGCtrl*, QWidget* parent) : QWidget(parent), m_scroll(new QScrollBar(Qt::Horizontal, this)) {}

void CUGTab::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The tab scroller sits at the left edge, twice as wide as its preferred height, and is cut to
    // the tab's width when that is smaller.
    m_scroll->setGeometry(0, 0, std::min(width(), 2 * m_scroll->sizeHint().height()), height());
}

// The window flags make it a frameless top-level window despite its parent, and it stays hidden
// until shown explicitly.
CUGHint::CUGHint(QWidget* parent) : QWidget(parent, Qt::ToolTip | Qt::FramelessWindowHint)
{
    hide();
}
