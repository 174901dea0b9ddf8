// The top and side headings and the corner button: painting through the cell types, sizing of
// columns, rows and the headings by dragging their borders, best fit on a double click, clicks
// passed on to the control, and tooltips.
#include <QApplication>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

#include "panel/grid/ug_ctrl.h"
#include "panel/grid/ug_ctrl_wnd.h"

namespace {

constexpr int kBorderZone = 3;  // a border is grabbed strictly within this many pixels

// With a border at 100, the coordinates 98 to 102 count as near it, while 97 and 103 do not.
bool NearBorder(int coordinate, int border)
{
    return coordinate > border - kBorderZone && coordinate < border + kBorderZone;
}

QPoint PointOf(const QMouseEvent* event)
{
    return event->position().toPoint();
}

// Taking the focus to the grid ends an open in-place edit, since the editors end when they lose
// the focus. The press handlers call this first, so the edit is over before the press is acted on.
void FocusGrid(CUGCtrl* ctrl)
{
    if (CUGCtrlWnd* wnd = ctrl->GetWindow(); wnd != nullptr && !wnd->m_grid->hasFocus())
        wnd->m_grid->setFocus(Qt::MouseFocusReason);
}

void UpdateGrid(CUGCtrl* ctrl)
{
    if (CUGCtrlWnd* wnd = ctrl->GetWindow())
        wnd->m_grid->update();
}

// Draws one heading cell through its cell type.
void DrawHeadingCell(CUGCtrl* ctrl, QPainter* dc, UGRect rect, int col, int row)
{
    CUGCell cell;
    ctrl->GetCell(col, row, &cell);
    CUGCellType* type = ctrl->GetCellType(cell.GetCellType());
    // The cell type may change pen, brush, font or clipping. Saving and restoring keeps such
    // changes from the next heading cell, which relies on the font set once in paintEvent.
    dc->save();
    // rect is this function's own copy, so a type that alters it does not disturb the caller,
    // which still reads the edges to find where the cells end.
    type->OnDraw(dc, &rect, col, row, &cell, 0, 0);
    dc->restore();
}

// A tip is shown only on a hit, when OnHint answers 1 and gives a text; in each other case a tip
// still on screen is taken away. The hit is tested first, so the control is not asked about a
// place without a cell.
void ShowHint(CUGCtrl* ctrl, QWidget* widget, QHelpEvent* help, bool hit, int col, int row, int section)
{
    std::string text;
    if (hit && ctrl->OnHint(col, row, section, &text) == 1 && !text.empty())
        QToolTip::showText(help->globalPos(), QString::fromStdString(text), widget);
    else
        QToolTip::hideText();
}

void StartMenuAt(CUGCtrl* ctrl, QWidget* widget, QPoint point, int col, int row, int section)
{
    if (!ctrl->Sheet()->enablePopupMenu)
        return;
    // The menu is given screen coordinates, while the mouse events carry positions relative to the
    // widget.
    QPoint screen = widget->mapToGlobal(point);
    ctrl->StartMenu(col, row, &screen, section);
}

// What tells the top heading from the side heading: its hit test, its notices and its section.
struct HeadingHooks {
    // The result 0 means that a cell was found; HitAt turns it into a bool.
    int (CUGCtrl::*hitTest)(int x, int y, int* col, int* row, UGRect* rect) const;
    // processed hands on what the cell type returned for the same click, so the control can tell
    // whether the cell has dealt with it.
    void (CUGCtrl::*leftClicked)(int col, int row, int updn, UGRect* rect, QPoint* point, int processed);
    void (CUGCtrl::*rightClicked)(int col, int row, int updn, UGRect* rect, QPoint* point, int processed);
    void (CUGCtrl::*doubleClicked)(int col, int row, UGRect* rect, QPoint* point, int processed);
    int section;
};

// The entries must follow the order of the fields. The left and right click notices have the same
// signature, so swapping them would still compile.
constexpr HeadingHooks kTopHooks{&CUGCtrl::GetTopHdgCellFromPoint, &CUGCtrl::OnTH_LClicked, &CUGCtrl::OnTH_RClicked,
                                 &CUGCtrl::OnTH_DClicked, UG_TOPHEADING};
constexpr HeadingHooks kSideHooks{&CUGCtrl::GetSideHdgCellFromPoint, &CUGCtrl::OnSH_LClicked, &CUGCtrl::OnSH_RClicked,
                                  &CUGCtrl::OnSH_DClicked, UG_SIDEHEADING};

// The heading cell under a point, if any.
struct HeadingHit {
    bool hit = false;
    int col = -1;
    int row = -1;
    UGRect rect;
};

// Col and row start at -1 and are handed to the hit test to fill. Callers check hit before using
// the cell, except for the context menu, which is started on a miss too.
HeadingHit HitAt(CUGCtrl* ctrl, const HeadingHooks& hooks, QPoint point)
{
    HeadingHit at;
    at.hit = (ctrl->*hooks.hitTest)(point.x(), point.y(), &at.col, &at.row, &at.rect) == 0;
    return at;
}

// Passes a press (updn 1) or release (updn 0) of the left or right button on a heading cell to
// the cell's type and then to the control.
void NotifyClick(CUGCtrl* ctrl, const HeadingHooks& hooks, HeadingHit at, Qt::MouseButton button, int updn,
                 QPoint point)
{
    // On a miss neither a cell type nor the control is told.
    if (!at.hit)
        return;
    CUGCellType* type = ctrl->GetCellType(at.col, at.row);
    if (button == Qt::RightButton) {
        // The cell type is asked first because its answer goes into the control's notice. Both get
        // pointers to this function's copies, so changes to rect or point pass from the type to
        // the control but not back to the mouse handler.
        const int processed = type->OnRClicked(at.col, at.row, updn, &at.rect, &point);
        (ctrl->*hooks.rightClicked)(at.col, at.row, updn, &at.rect, &point, processed);
    } else {
        const int processed = type->OnLClicked(at.col, at.row, updn, &at.rect, &point);
        (ctrl->*hooks.leftClicked)(at.col, at.row, updn, &at.rect, &point, processed);
    }
}

void NotifyDoubleClick(CUGCtrl* ctrl, const HeadingHooks& hooks, QPoint point)
{
    HeadingHit at = HitAt(ctrl, hooks, point);
    if (!at.hit)
        return;
    const int processed = ctrl->GetCellType(at.col, at.row)->OnDClicked(at.col, at.row, &at.rect, &point);
    (ctrl->*hooks.doubleClicked)(at.col, at.row, &at.rect, &point, processed);
}

// Answers a tooltip request over a heading; false for any other event.
bool HandleHint(CUGCtrl* ctrl, QWidget* widget, const HeadingHooks& hooks, QEvent* event)
{
    if (event->type() != QEvent::ToolTip)
        return false;
    auto* help = static_cast<QHelpEvent*>(event);
    const HeadingHit at = HitAt(ctrl, hooks, help->pos());
    ShowHint(ctrl, widget, help, at.hit, at.col, at.row, hooks.section);
    // The request counts as answered even on a miss, so Qt does not offer it to the parent widget.
    return true;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Top heading

CUGTopHdg::CUGTopHdg(CUGCtrl* ctrl, QWidget* parent) : QWidget(parent), m_ctrl(ctrl)
{
    // Without tracking, Qt sends moves only while a button is down, and HoverAt could not find a
    // border before the press.
    setMouseTracking(true);
    // Qt no longer clears the background before painting, so paintEvent has to fill what the cells
    // leave free.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void CUGTopHdg::Update()
{
    m_ctrl->FitTopHeadingRows();
    update();
}

// Only a sideways scroll changes what the heading shows; a move of the current cell within the
// same view causes no repaint here.
void CUGTopHdg::Moved()
{
    const CUGGridInfo& gi = *m_ctrl->Sheet();
    if (gi.leftCol != gi.lastLeftCol)
        update();
}

void CUGTopHdg::paintEvent(QPaintEvent*)
{
    CUGGridInfo& gi = *m_ctrl->Sheet();
    if (!gi.paintMode)
        return;
    QPainter dc(this);
    m_ctrl->OnPrepareScreenDC(&dc, nullptr, UG_TOPHEADING);
    // Set after OnPrepareScreenDC, so the sheet's font, if there is one, replaces a font chosen
    // there.
    if (gi.defFont != nullptr)
        dc.setFont(*gi.defFont);
    int widest = 0;
    // Heading rows have negative numbers, with -1 next to the grid. With two heading rows the loop
    // runs over -2 and -1.
    for (int row = -gi.numberTopHdgRows; row <= -1; ++row) {
        for (int col : m_ctrl->ShownCols()) {
            UGRect rect;
            m_ctrl->GetTopHdgCellRect(col, row, &rect);
            if (rect.Width() > 0)
                DrawHeadingCell(m_ctrl, &dc, rect, col, row);
            widest = std::max(widest, rect.right);
            // Columns beyond the grid's right edge cannot be seen. This leaves only the column
            // loop; the next heading row starts again at the first shown column.
            if (rect.right > gi.gridWidth)
                break;
        }
    }
    // Fills the strip right of the last column. If the columns end at 300 in a widget 500 wide,
    // the 200 pixels from 300 on are painted here.
    if (widest < width())
        dc.fillRect(QRect(widest, 0, width() - widest, height()), m_ctrl->OnGetDefBackColor(UG_TOPHEADING));
}

// Looks for a border under the pointer and stores what a drag needs: the kind (0 column, 1 heading
// row), the index, and the size and position at the start. mousePressEvent only checks m_canSize,
// so this has to run before the press. Column borders are tried first and win where both kinds are
// near.
bool CUGTopHdg::HoverAt(QPoint point)
{
    CUGGridInfo& gi = *m_ctrl->Sheet();
    const int x = point.x(), y = point.y();
    int sum = 0;
    const std::vector<int> cols = m_ctrl->ShownCols();
    for (size_t i = 0; i < cols.size(); ++i) {
        // The sum is the right border of the column. Two columns of 75 have borders at 75 and 150,
        // so x = 149 finds the second one.
        sum += m_ctrl->GetColWidth(cols[i]);
        // The extra zone keeps a border in reach that lies just past the edge: with a grid 500
        // wide, one at 502 can still be grabbed at 500.
        if (sum > gi.gridWidth + kBorderZone)
            break;
        if (!NearBorder(x, sum))
            continue;
        int col = cols[i];
        // A hidden column right of the border is the one pulled open.
        if (col + 1 < gi.numberCols && m_ctrl->GetColWidth(col + 1) == 0)
            col = col + 1;
        if (!m_ctrl->OnCanSizeCol(col))
            return false;
        m_canSize = true;
        m_sizingKind = 0;
        m_sizingIndex = col;
        // The drag works with the distance from this position, so grabbing a border two pixels off
        // does not make the column jump.
        m_startSize = m_ctrl->GetColWidth(col);
        m_startPos = x;
        setCursor(Qt::SplitHCursor);
        return true;
    }
    // Goes from the bottom edge upwards, so index 0 is heading row -1. With heights 20 and 30 and
    // a heading of 50, index 0 has its border at 50 and index 1 at 30.
    int border = gi.topHdgHeight;
    for (int index = 0; index < gi.numberTopHdgRows; ++index) {
        if (NearBorder(y, border)) {
            if (!m_ctrl->OnCanSizeTopHeading())
                return false;
            m_canSize = true;
            m_sizingKind = 1;
            m_sizingIndex = index;
            m_startSize = gi.topHdgHeights[size_t(index)];
            m_startPos = y;
            m_startHeadingHeight = gi.topHdgHeight;
            setCursor(Qt::SplitVCursor);
            return true;
        }
        border -= gi.topHdgHeights[size_t(index)];
    }
    if (m_canSize) {
        m_canSize = false;
        setCursor(Qt::ArrowCursor);
    }
    return false;
}

void CUGTopHdg::mouseMoveEvent(QMouseEvent* event)
{
    CUGGridInfo& gi = *m_ctrl->Sheet();
    const QPoint point = PointOf(event);
    if (!m_isSizing) {
        // The search rests while the left button is down, so the border found before the press
        // stays the one being handled. With userSizingMode 0 no border is looked for.
        if (!(event->buttons() & Qt::LeftButton) && gi.userSizingMode > 0)
            HoverAt(point);
        return;
    }
    if (m_sizingKind == 0) {
        // m_startPos - m_startSize is the column's left edge, and stopping there keeps the width
        // from going below 0. A column of 75 grabbed at 150 gets 75 - 150 + 180 = 105 when the
        // pointer is at 180.
        const int x = std::max(point.x(), m_startPos - m_startSize);
        int width = m_startSize - m_startPos + x;
        // The cell types of the visible rows may change the proposed width one after the other;
        // the control comes last and sees their result.
        for (int row = gi.topRow; row < gi.bottomRow; ++row)
            m_ctrl->GetCellType(m_sizingIndex, row)->OnSizingCellWidth(m_sizingIndex, row, &width);
        m_ctrl->OnColSizing(m_sizingIndex, &width);
        m_ctrl->SetColWidth(m_sizingIndex, width);
        // The width is set during the drag in either case; mode 1 repaints only this heading and
        // the grid, other modes redraw the whole control.
        if (gi.userSizingMode == 1) {
            Update();
            UpdateGrid(m_ctrl);
        } else {
            m_ctrl->RedrawAll();
        }
    } else {
        const int height = std::max(0, m_startSize - m_startPos + point.y());
        // Turns the index into the heading row's number: 0 becomes -1, 1 becomes -2.
        m_ctrl->SetTopHeadingRowHeight(-(m_sizingIndex + 1), height);
        // The whole heading grows by the same distance as the row. In a heading of 50, a row of 30
        // grabbed at 30 and pulled to 40 becomes 40, and the total 50 - 30 + 40 = 60. The control
        // has to answer 1 for the total to be taken over.
        int total = std::max(0, m_startHeadingHeight - m_startPos + point.y());
        if (m_ctrl->OnTopHeadingSizing(&total) == 1) {
            gi.topHdgHeight = total;
            m_ctrl->AdjustComponentSizes();
        }
    }
}

void CUGTopHdg::mousePressEvent(QMouseEvent* event)
{
    FocusGrid(m_ctrl);
    const QPoint point = PointOf(event);
    if (event->button() == Qt::RightButton) {
        const HeadingHit at = HitAt(m_ctrl, kTopHooks, point);
        NotifyClick(m_ctrl, kTopHooks, at, Qt::RightButton, 1, point);
        StartMenuAt(m_ctrl, this, point, at.col, at.row, UG_TOPHEADING);
        return;
    }
    if (event->button() != Qt::LeftButton)
        return;
    // A press on a border starts a drag and is not reported as a click; the release that ends the
    // drag is not reported either.
    if (m_canSize) {
        m_isSizing = true;
        return;
    }
    NotifyClick(m_ctrl, kTopHooks, HitAt(m_ctrl, kTopHooks, point), Qt::LeftButton, 1, point);
}

// The last round of approvals, used after a drag and after a best fit. The column already has its
// new width, so it is set again only when a cell type or the control has changed the value.
void CUGTopHdg::EndColSizing()
{
    CUGGridInfo& gi = *m_ctrl->Sheet();
    int width = m_ctrl->GetColWidth(m_sizingIndex);
    for (int row = gi.topRow; row < gi.bottomRow; ++row)
        m_ctrl->GetCellType(m_sizingIndex, row)->OnChangingCellWidth(m_sizingIndex, row, &width);
    m_ctrl->OnColSized(m_sizingIndex, &width);
    if (width != m_ctrl->GetColWidth(m_sizingIndex))
        m_ctrl->SetColWidth(m_sizingIndex, width);
}

void CUGTopHdg::mouseReleaseEvent(QMouseEvent* event)
{
    const QPoint point = PointOf(event);
    const HeadingHit at = HitAt(m_ctrl, kTopHooks, point);
    if (event->button() == Qt::RightButton) {
        NotifyClick(m_ctrl, kTopHooks, at, Qt::RightButton, 0, point);
        return;
    }
    if (event->button() != Qt::LeftButton)
        return;
    if (m_isSizing) {
        if (m_sizingKind == 0)
            EndColSizing();
        else
            m_ctrl->OnTopHeadingSized(&m_ctrl->Sheet()->topHdgHeight);
        // Cleared after the sized notices, which thus still run in the sizing state.
        m_isSizing = false;
        UpdateGrid(m_ctrl);
        // Comes after the notices, because they may have changed the width or height that the
        // layout is built from.
        m_ctrl->AdjustComponentSizes();
        return;
    }
    NotifyClick(m_ctrl, kTopHooks, at, Qt::LeftButton, 0, point);
}

void CUGTopHdg::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    QPoint point = PointOf(event);
    // Qt sends a double click in place of the second press, so the border is still the one found
    // by the last hover.
    if (m_canSize && m_sizingKind == 0) {
        const int col = m_sizingIndex;
        // With the best fit switched off the width stays as it is, but still goes through
        // EndColSizing.
        if (m_ctrl->Sheet()->bestFitOnDoubleClick)
            m_ctrl->BestFit(col, col, 20, 1);
        // The border may have moved away from the pointer, so the cursor and m_canSize are worked
        // out anew. This can overwrite m_sizingIndex, which is why col was kept and is put back
        // before EndColSizing.
        HoverAt(point);
        m_sizingIndex = col;
        EndColSizing();
        m_isSizing = false;
        return;
    }
    // A border of a heading row has no best fit, and the double click on it is not passed on to a
    // cell.
    if (m_canSize) {
        m_isSizing = false;
        return;
    }
    NotifyDoubleClick(m_ctrl, kTopHooks, point);
}

bool CUGTopHdg::event(QEvent* event)
{
    if (HandleHint(m_ctrl, this, kTopHooks, event))
        return true;
    // Qt hands all events of the widget to this method; the base class passes them on to the paint
    // and mouse handlers, so whatever is not a tooltip request must reach it.
    return QWidget::event(event);
}

// ---------------------------------------------------------------------------------------------
// Side heading

CUGSideHdg::CUGSideHdg(CUGCtrl* ctrl, QWidget* parent) : QWidget(parent), m_ctrl(ctrl)
{
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void CUGSideHdg::Update()
{
    m_ctrl->FitSideHeadingCols();
    update();
}

// Unlike the top heading, this one is also repainted when the current row changes without any
// scrolling.
void CUGSideHdg::Moved()
{
    const CUGGridInfo& gi = *m_ctrl->Sheet();
    if (gi.topRow != gi.lastTopRow || gi.currentRow != gi.lastRow)
        update();
}

void CUGSideHdg::paintEvent(QPaintEvent*)
{
    CUGGridInfo& gi = *m_ctrl->Sheet();
    if (!gi.paintMode)
        return;
    QPainter dc(this);
    m_ctrl->OnPrepareScreenDC(&dc, nullptr, UG_SIDEHEADING);
    if (gi.defFont != nullptr)
        dc.setFont(*gi.defFont);
    int bottom = 0;
    // Goes row by row, so that the loop can stop after the first row that reaches below the grid,
    // with all its heading columns drawn.
    for (int row : m_ctrl->ShownRows()) {
        const int height = m_ctrl->GetRowHeight(row);
        if (height == 0)
            continue;
        for (int col = -gi.numberSideHdgCols; col <= -1; ++col) {
            UGRect rect;
            m_ctrl->GetSideHdgCellRect(col, row, &rect);
            if (rect.Width() > 0)
                DrawHeadingCell(m_ctrl, &dc, rect, col, row);
            bottom = rect.bottom;
        }
        if (bottom > gi.gridHeight)
            break;
    }
    if (bottom < height())
        dc.fillRect(QRect(0, bottom, width(), height() - bottom), m_ctrl->OnGetDefBackColor(UG_SIDEHEADING));
}

// Tries the borders of the heading columns first, then those of the rows. Kind 0 is a heading
// column here and kind 1 a row. Clearing m_canSize at the start means that each way out without a
// border leaves it false.
bool CUGSideHdg::HoverAt(QPoint point)
{
    CUGGridInfo& gi = *m_ctrl->Sheet();
    const int x = point.x(), y = point.y();
    m_canSize = false;
    // Goes from the right edge to the left, so index 0 is heading column -1. With widths 25 and 15
    // and a heading of 40, the borders are at 40 and 15.
    int border = gi.sideHdgWidth;
    for (int index = 0; index < gi.numberSideHdgCols; ++index) {
        if (NearBorder(x, border)) {
            // A refusal ends only this loop; a row border under the same point can still be found.
            if (!m_ctrl->OnCanSizeSideHeading())
                break;
            m_canSize = true;
            m_sizingKind = 0;
            m_sizingIndex = index;
            m_startSize = gi.sideHdgWidths[size_t(index)];
            m_startPos = x;
            m_startSideWidth = gi.sideHdgWidth;
            setCursor(Qt::SplitHCursor);
            return true;
        }
        border -= gi.sideHdgWidths[size_t(index)];
    }
    int sum = 0;
    const std::vector<int> rows = m_ctrl->ShownRows();
    for (size_t i = 0; i < rows.size(); ++i) {
        sum += m_ctrl->GetRowHeight(rows[i]);
        if (sum > gi.gridHeight + kBorderZone)
            break;
        if (!NearBorder(y, sum))
            continue;
        int row = rows[i];
        // If the next row is hidden, its border lies on this one, and the drag pulls the hidden
        // row open instead of sizing the visible one.
        if (row + 1 < gi.numberRows && m_ctrl->GetRowHeight(row + 1) == 0)
            row = row + 1;
        if (!m_ctrl->OnCanSizeRow(row))
            break;
        m_canSize = true;
        m_sizingKind = 1;
        m_sizingIndex = row;
        m_startSize = m_ctrl->GetRowHeight(row);
        m_startPos = y;
        // While rows share one height, this is the number of default heights that fit above the
        // pointer. It stays 0 when heights differ or the default is 0, and the drag then goes by
        // the distance moved.
        m_uniformDivisor = 0;
        if ((gi.uniformRowHeight || gi.rowHeights.empty()) && gi.defRowHeight != 0)
            m_uniformDivisor = y / gi.defRowHeight;
        setCursor(Qt::SplitVCursor);
        return true;
    }
    setCursor(Qt::ArrowCursor);
    return false;
}

void CUGSideHdg::mouseMoveEvent(QMouseEvent* event)
{
    CUGGridInfo& gi = *m_ctrl->Sheet();
    const QPoint point = PointOf(event);
    if (!m_isSizing) {
        if (!(event->buttons() & Qt::LeftButton) && gi.userSizingMode > 0)
            HoverAt(point);
        return;
    }
    if (m_sizingKind == 1) {
        int height;
        // Sizing one of the uniform rows moves all the borders above as well, so the pointer's
        // position is shared among the rows. Grabbed at 101 with rows of 20 the divisor is 5, and
        // at 150 each row gets 150 / 5 = 30.
        if (m_uniformDivisor > 0)
            height = std::max(point.y(), 1) / m_uniformDivisor;
        else
            height = m_startSize - m_startPos + point.y();
        height = std::max(0, height);
        for (int col = gi.leftCol; col < gi.rightCol; ++col)
            m_ctrl->GetCellType(col, m_sizingIndex)->OnSizingCellHeight(col, m_sizingIndex, &height);
        m_ctrl->OnRowSizing(m_sizingIndex, &height);
        m_ctrl->SetRowHeight(m_sizingIndex, height);
        if (gi.userSizingMode == 1) {
            Update();
            UpdateGrid(m_ctrl);
        } else {
            m_ctrl->RedrawAll();
        }
    } else {
        m_ctrl->SetSideHeadingColWidth(-(m_sizingIndex + 1), std::max(0, m_startSize - m_startPos + point.x()));
        int total = std::max(0, m_startSideWidth - m_startPos + point.x());
        // The control may change the total through the pointer before it is stored and the layout
        // is built from it.
        m_ctrl->OnSideHeadingSizing(&total);
        gi.sideHdgWidth = total;
        m_ctrl->AdjustComponentSizes();
    }
}

void CUGSideHdg::mousePressEvent(QMouseEvent* event)
{
    FocusGrid(m_ctrl);
    const QPoint point = PointOf(event);
    if (event->button() == Qt::RightButton) {
        const HeadingHit at = HitAt(m_ctrl, kSideHooks, point);
        NotifyClick(m_ctrl, kSideHooks, at, Qt::RightButton, 1, point);
        StartMenuAt(m_ctrl, this, point, at.col, at.row, UG_SIDEHEADING);
        return;
    }
    if (event->button() != Qt::LeftButton)
        return;
    if (m_canSize) {
        m_isSizing = true;
        return;
    }
    NotifyClick(m_ctrl, kSideHooks, HitAt(m_ctrl, kSideHooks, point), Qt::LeftButton, 1, point);
}

void CUGSideHdg::mouseReleaseEvent(QMouseEvent* event)
{
    const QPoint point = PointOf(event);
    const HeadingHit at = HitAt(m_ctrl, kSideHooks, point);
    if (event->button() == Qt::RightButton) {
        NotifyClick(m_ctrl, kSideHooks, at, Qt::RightButton, 0, point);
        return;
    }
    if (event->button() != Qt::LeftButton)
        return;
    if (m_isSizing) {
        m_isSizing = false;
        CUGGridInfo& gi = *m_ctrl->Sheet();
        if (m_sizingKind == 0) {
            // The control gets the stored width itself, so a change it makes is in place when
            // AdjustComponentSizes runs below.
            m_ctrl->OnSideHeadingSized(&gi.sideHdgWidth);
        } else {
            int height = m_ctrl->GetRowHeight(m_sizingIndex);
            // As with the columns, the visible cells' types are asked first and the control last;
            // the height they settle on is then set.
            for (int c = gi.leftCol; c < gi.rightCol; ++c)
                m_ctrl->GetCellType(c, m_sizingIndex)->OnChangingCellHeight(c, m_sizingIndex, &height);
            m_ctrl->OnRowSized(m_sizingIndex, &height);
            m_ctrl->SetRowHeight(m_sizingIndex, height);
        }
        m_ctrl->AdjustComponentSizes();
        return;
    }
    NotifyClick(m_ctrl, kSideHooks, at, Qt::LeftButton, 0, point);
}

void CUGSideHdg::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    QPoint point = PointOf(event);
    // There is no best fit for rows, so a double click goes to the cell under it even when it
    // falls on a border.
    NotifyDoubleClick(m_ctrl, kSideHooks, point);
}

bool CUGSideHdg::event(QEvent* event)
{
    if (HandleHint(m_ctrl, this, kSideHooks, event))
        return true;
    return QWidget::event(event);
}

// ---------------------------------------------------------------------------------------------
// Corner button

CUGCnrBtn::CUGCnrBtn(CUGCtrl* ctrl, QWidget* parent) : QWidget(parent), m_ctrl(ctrl)
{
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void CUGCnrBtn::paintEvent(QPaintEvent*)
{
    const CUGGridInfo& gi = *m_ctrl->Sheet();
    if (!gi.paintMode)
        return;
    QPainter dc(this);
    m_ctrl->OnPrepareScreenDC(&dc, nullptr, UG_CORNERBUTTON);
    if (gi.defFont != nullptr)
        dc.setFont(*gi.defFont);
    // The corner is the single cell -1, -1 and takes up the whole widget.
    DrawHeadingCell(m_ctrl, &dc, UGRect::FromQRect(rect()), -1, -1);
}

void CUGCnrBtn::mouseMoveEvent(QMouseEvent* event)
{
    CUGGridInfo& gi = *m_ctrl->Sheet();
    const QPoint point = PointOf(event);
    if (m_isSizing) {
        if (m_sizingHeight) {
            // The corner spans the height of the top heading and the width of the side heading, so
            // the pointer's position is itself the new size and no start values are kept.
            int height = std::max(0, point.y());
            m_ctrl->OnTopHeadingSizing(&height);
            m_ctrl->SetTopHeadingHeight(height);
        } else {
            int width = std::max(0, point.x());
            m_ctrl->OnSideHeadingSizing(&width);
            m_ctrl->SetSideHeadingWidth(width);
        }
        m_ctrl->AdjustComponentSizes();
        return;
    }
    if ((event->buttons() & Qt::LeftButton) || gi.userSizingMode <= 0)
        return;
    // One flag says that sizing is possible, the other two which way. All are cleared first, so
    // leaving the edge or a refusal by the control leaves none set.
    m_canSize = m_sizingHeight = m_sizingWidth = false;
    // The last three pixels count as the edge: 37 to 39 in a button 40 wide. Where both edges meet
    // the width goes first, and the height is tried if the control refuses that.
    if (point.x() > width() - 4 && m_ctrl->OnCanSizeSideHeading()) {
        m_canSize = m_sizingWidth = true;
        setCursor(Qt::SplitHCursor);
    } else if (point.y() > height() - 4 && m_ctrl->OnCanSizeTopHeading()) {
        m_canSize = m_sizingHeight = true;
        setCursor(Qt::SplitVCursor);
    } else {
        setCursor(Qt::ArrowCursor);
    }
}

void CUGCnrBtn::mousePressEvent(QMouseEvent* event)
{
    FocusGrid(m_ctrl);
    QPoint point = PointOf(event);
    // this-> is needed because the local rect already hides the method of the same name in its own
    // initializer.
    UGRect rect = UGRect::FromQRect(this->rect());
    if (event->button() == Qt::RightButton) {
        m_ctrl->OnCB_RClicked(1, &rect, &point, 0);
        StartMenuAt(m_ctrl, this, point, -1, -1, UG_CORNERBUTTON);
        return;
    }
    if (event->button() != Qt::LeftButton)
        return;
    if (m_canSize)
        m_isSizing = true;
    // Unlike the headings, the corner reports the press even when it starts a drag, and marks it
    // with processed = 1.
    m_ctrl->OnCB_LClicked(1, &rect, &point, m_isSizing ? 1 : 0);
}

void CUGCnrBtn::mouseReleaseEvent(QMouseEvent* event)
{
    QPoint point = PointOf(event);
    UGRect rect = UGRect::FromQRect(this->rect());
    if (event->button() == Qt::RightButton) {
        m_ctrl->OnCB_RClicked(0, &rect, &point, 0);
        return;
    }
    if (event->button() != Qt::LeftButton)
        return;
    // Kept because m_isSizing is cleared before the click notice below, which still has to say
    // that this release ended a drag.
    const bool ended = m_isSizing;
    if (m_isSizing) {
        m_isSizing = false;
        if (m_sizingHeight)
            m_ctrl->OnTopHeadingSized(&m_ctrl->Sheet()->topHdgHeight);
        else
            m_ctrl->OnSideHeadingSized(&m_ctrl->Sheet()->sideHdgWidth);
    }
    m_ctrl->OnCB_LClicked(0, &rect, &point, ended ? 1 : 0);
}

void CUGCnrBtn::mouseDoubleClickEvent(QMouseEvent* event)
{
    QPoint point = PointOf(event);
    UGRect rect = UGRect::FromQRect(this->rect());
    m_ctrl->OnCB_DClicked(&rect, &point, 0);
}

bool CUGCnrBtn::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        // The whole widget is one cell, so each request counts as a hit and no hit test is made.
        ShowHint(m_ctrl, this, static_cast<QHelpEvent*>(event), true, -1, -1, UG_CORNERBUTTON);
        return true;
    }
    return QWidget::event(event);
}
