// The grid control's window and its parts: what the control asks of its window, the cell area's
// painting and input, the headings and corner button, the scroll bars, the tabs and the hint.
#include "panel/grid/ug_ctrl_wnd.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QVBoxLayout>
#include <cmath>

#include "panel/grid/ug_ctrl.h"
#include "panel/grid/ug_edit.h"

namespace {

constexpr int kDragTurnMs = 30;  // one turn of the drag beyond the cell area's edge

QPoint PointOf(const QMouseEvent* event)
{
    return event->position().toPoint();
}

}  // namespace

// Builds the control's own font description from a Qt font. QFont::pixelSize() is -1 for a font
// set in points, so the size is then worked out at 96 dots per inch: 9 pt gives 9 * 96 / 72 = 12
// pixels. The height is stored negative, here -12.
UGLogFont UGDescribeFont(const QFont& font)
{
    UGLogFont description;
    const int pixels = font.pixelSize() > 0 ? font.pixelSize() : int(std::lround(font.pointSizeF() * 96.0 / 72.0));
    description.height = -pixels;
    description.weight = font.weight();
    description.italic = font.italic() ? 1 : 0;
    description.underline = font.underline() ? 1 : 0;
    description.strikeOut = font.strikeOut() ? 1 : 0;
    description.faceName = font.family().toStdString();
    return description;
}

// ---------------------------------------------------------------------------------------------
// The control window and what the control asks of it

CUGCtrlWnd::CUGCtrlWnd(CUGCtrl* ctrl, QWidget* parent) : QWidget(parent), m_ctrl(ctrl)
{
    setFocusPolicy(Qt::StrongFocus);
    m_grid = new CUGGrid(ctrl, this);
    m_topHdg = new CUGTopHdg(ctrl, this);
    m_sideHdg = new CUGSideHdg(ctrl, this);
    m_cnrBtn = new CUGCnrBtn(ctrl, this);
    m_tab = new CUGTab(ctrl, this);
    m_vScroll = new CUGVScroll(ctrl, this);
    m_hScroll = new CUGHScroll(ctrl, this);
    m_hint = new CUGHint(this);
    m_edit = new CUGEdit(ctrl, m_grid);
    m_maskedEdit = new CUGMaskedEdit(ctrl, m_grid);
    // Focus given to this window goes on to the cell area, which handles the keys.
    setFocusProxy(m_grid);
}

CUGCtrlWnd::~CUGCtrlWnd() = default;

void CUGCtrlWnd::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    update();
    // The control works out the layout from the new size; WindowPlaceChildren then applies such
    // rectangles to the parts.
    m_ctrl->Resize(event->size().width(), event->size().height());
}

void CUGCtrlWnd::paintEvent(QPaintEvent*)
{
    // Paints only the bottom right corner, vScrollWidth by hScrollHeight in size, where the two
    // scroll bars meet and no part lies.
    const CUGGridInfo* gi = m_ctrl->Sheet();
    if (!gi->paintMode)
        return;
    QPainter painter(this);
    painter.fillRect(
        QRect(width() - gi->vScrollWidth, height() - gi->hScrollHeight, gi->vScrollWidth, gi->hScrollHeight),
        UGGetSysColor(UG_COLOR_BTNFACE));
}

void CUGCtrlWnd::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    m_grid->setFocus(event->reason());
}

void CUGCtrlWnd::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        m_ctrl->OnSysColorChange();
}

// Fills the placeholder with a new control window and runs the setup hooks. Returns 0 for a null
// placeholder and 1 otherwise. The fonts come first, so that OnSetup and OnSheetSetup find the
// defaults in place and can replace them.
int CUGCtrl::AttachGrid(QWidget* placeholder)
{
    if (placeholder == nullptr)
        return 0;
    // A second call replaces the earlier window; deleting a null pointer does nothing.
    delete m_window.data();
    m_window = new CUGCtrlWnd(this, placeholder);
    auto* layout = new QVBoxLayout(placeholder);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_window);

    const UGLogFont dialogFont = UGDescribeFont(placeholder->font());
    SetDefFont(AddFontIndirect(dialogFont));
    UGLogFont headingFont = dialogFont;
    // Headings take the dialog font 200 weight units heavier, so a normal 400 becomes 600.
    headingFont.weight += 200;
    m_GI->hdgDefaults.SetFont(GetFont(AddFontIndirect(headingFont)));

    CreateChildWindows();
    OnSetup();
    OnSheetSetup(0);
    // The paint handlers and CUGGrid::Moved return at once while paintMode is zero, so nothing is
    // drawn through them before this point.
    m_GI->paintMode = 1;
    m_window->resize(placeholder->size());
    // Qt holds back the resize event of a hidden widget until it is shown, so the layout is asked
    // for directly here.
    Resize(m_window->width(), m_window->height());
    return 1;
}

// Places the window at a fixed rectangle of the parent. Unlike AttachGrid it adds no layout, so
// the window does not follow the parent's size, and it sets no fonts and runs no setup hooks.
int CUGCtrl::CreateGrid(QWidget* parent, const QRect& rect)
{
    delete m_window.data();
    m_window = new CUGCtrlWnd(this, parent);
    CreateChildWindows();
    m_window->setGeometry(rect);
    Resize(rect.width(), rect.height());
    return 1;
}

CUGCtrlWnd* CUGCtrl::GetWindow() const
{
    return m_window.data();
}

int CUGCtrl::CreateChildWindows()
{
    // The window made its parts with itself; the hint window is never shown in this system.
    return m_window ? 1 - m_window->m_hint->Create() : 0;
}

bool CUGCtrl::WindowVisible() const
{
    // A control that has no window yet counts as visible.
    return m_window.isNull() || m_window->isVisible();
}

// Copies the rectangles held in the sheet's info to the parts. The tabs and the horizontal bar
// share a strip whose split can change by itself, so tabsOnly places just those two and leaves the
// cells and headings alone.
void CUGCtrl::WindowPlaceChildren(bool tabsOnly)
{
    if (!m_window)
        return;
    const CUGGridInfo& gi = *m_GI;
    // A rectangle with its sides swapped is turned the right way round first, and whatever reaches
    // outside the window is cut off.
    m_window->m_hScroll->setGeometry(gi.hScrollRect.ToQRect().normalized().intersected(m_window->rect()));
    m_window->m_tab->setGeometry(gi.tabRect.ToQRect().intersected(m_window->rect()));
    if (tabsOnly) {
        m_window->m_tab->Update();
        m_window->m_hScroll->Update();
        return;
    }
    m_window->m_grid->setGeometry(gi.gridRect.ToQRect());
    m_window->m_topHdg->setGeometry(gi.topHdgRect.ToQRect());
    m_window->m_sideHdg->setGeometry(gi.sideHdgRect.ToQRect());
    m_window->m_cnrBtn->setGeometry(gi.cnrBtnRect.ToQRect());
    m_window->m_vScroll->setGeometry(gi.vScrollRect.ToQRect());
    // Visibility goes by the stored rectangle and not by the clipped one set above: a bar with no
    // width or no height is hidden.
    m_window->m_hScroll->setVisible(gi.hScrollRect.Width() > 0 && gi.hScrollRect.Height() > 0);
    m_window->m_vScroll->setVisible(gi.vScrollRect.Width() > 0 && gi.vScrollRect.Height() > 0);
}

void CUGCtrl::WindowUpdateAll()
{
    if (!m_window)
        return;
    m_window->m_grid->update();
    m_window->m_cnrBtn->update();
    m_window->m_tab->update();
    m_window->m_topHdg->Update();
    m_window->m_sideHdg->Update();
    m_window->m_vScroll->Update();
    m_window->m_hScroll->Update();
}

void CUGCtrl::WindowRepaintChildren()
{
    if (!m_window)
        return;
    // The casts give the list one element type, without which the loop would not compile.
    // QWidget::update() only queues a repaint, so several calls before the next event turn end in
    // one paint.
    for (QWidget* part : {static_cast<QWidget*>(m_window->m_grid), static_cast<QWidget*>(m_window->m_topHdg),
                          static_cast<QWidget*>(m_window->m_sideHdg), static_cast<QWidget*>(m_window->m_cnrBtn),
                          static_cast<QWidget*>(m_window->m_tab)})
        part->update();
    m_window->m_vScroll->Update();
    m_window->m_hScroll->Update();
}

void CUGCtrl::WindowRepaintHeadings()
{
    if (!m_window)
        return;
    m_window->m_topHdg->Update();
    m_window->m_sideHdg->Update();
    m_window->m_cnrBtn->Update();
}

// Passes a change of the current cell or of the view on to the parts. CUGGrid::Moved compares
// leftCol and topRow with lastLeftCol and lastTopRow, so this must run while the last values still
// describe the view on screen.
void CUGCtrl::WindowAfterMove()
{
    if (!m_window)
        return;
    m_window->m_grid->Moved();
    m_window->m_sideHdg->Moved();
    m_window->m_topHdg->Moved();
    m_window->m_vScroll->Moved();
    m_window->m_hScroll->Moved();
}

void CUGCtrl::WindowGridRedraw()
{
    // Despite the call's name, this flushes the redraw list and scrolls if the view has moved
    // since the last position; it does not repaint the whole cell area.
    if (m_window)
        m_window->m_grid->Moved();
}

void CUGCtrl::WindowFocusGrid()
{
    if (m_window)
        m_window->m_grid->setFocus(Qt::OtherFocusReason);
}

void CUGCtrl::WindowScrollBarsUpdate()
{
    if (!m_window)
        return;
    m_window->m_vScroll->Update();
    m_window->m_hScroll->Update();
}

// Only hands back the editor, or null without a window; making it m_editCtrl is left to the
// caller, and the other editor methods here do nothing until that is set.
QWidget* CUGCtrl::WindowChooseEditor(bool masked)
{
    if (!m_window)
        return nullptr;
    return masked ? static_cast<QWidget*>(m_window->m_maskedEdit) : static_cast<QWidget*>(m_window->m_edit);
}

// Puts the chosen editor over a cell, fills it and gives it the focus. A key above 0 is the
// character that opened the edit and is typed in last, once the text is set and the editor has the
// focus.
void CUGCtrl::WindowShowEditor(const QFont* font, int col, int row, const UGRect& rect, const std::string& text,
                               int key)
{
    if (!m_window || m_editCtrl == nullptr)
        return;
    // A negative column with a real row is a side heading cell, a negative row with a real column
    // a top heading cell. With both negative the editor stays in the cell area.
    QWidget* host = m_window->m_grid;
    if (col < 0 && row >= 0)
        host = m_window->m_sideHdg;
    else if (row < 0 && col >= 0)
        host = m_window->m_topHdg;
    QWidget* editor = m_editCtrl;
    // The new parent must come before the geometry, since rect is taken relative to the host.
    // QWidget::setParent also hides the widget, which is why show() follows further down.
    if (editor->parentWidget() != host)
        editor->setParent(host);
    if (font != nullptr)
        editor->setFont(*font);
    editor->setGeometry(rect.ToQRect());
    const QString value = QString::fromStdString(text);
    if (auto* edit = qobject_cast<CUGEdit*>(editor)) {
        edit->SetText(value);
    } else if (auto* masked = qobject_cast<CUGMaskedEdit*>(editor)) {
        masked->setText(value);
        const char* mask = m_editCell.GetMask();
        // A cell without a mask clears the one left from an earlier cell, as the same editor
        // widget serves them all.
        masked->SetMask(QString::fromUtf8(mask != nullptr ? mask : ""));
        masked->selectAll();
        masked->m_cancel = masked->m_continueFlag = 0;
    }
    editor->show();
    editor->raise();
    editor->activateWindow();
    editor->setFocus(Qt::OtherFocusReason);
    if (key > 0) {
        if (auto* edit = qobject_cast<CUGEdit*>(editor))
            edit->TypeChar(unsigned(key));
        else if (auto* masked = qobject_cast<CUGMaskedEdit*>(editor))
            masked->TypeChar(unsigned(key));
    }
}

void CUGCtrl::WindowHideEditor()
{
    if (!m_window || m_editCtrl == nullptr)
        return;
    // Focus moves to the cell area before the editor is hidden. Otherwise Qt would pass it to the
    // next widget in the focus chain and the keys would no longer reach the grid.
    if (m_editCtrl->hasFocus() || m_editCtrl->isAncestorOf(QApplication::focusWidget()))
        m_window->m_grid->setFocus(Qt::OtherFocusReason);
    m_editCtrl->hide();
}

int CUGCtrl::WindowEditorClientWidth() const
{
    return m_editCtrl != nullptr ? m_editCtrl->width() : 0;
}

// Measures the text as a single line in the editor's present font, so it gives the width for the
// cell only after WindowShowEditor has set that font. The rectangle is not used.
int CUGCtrl::WindowMeasureEditText(const std::string& text, const UGRect&) const
{
    if (m_editCtrl == nullptr)
        return 0;
    return QFontMetrics(m_editCtrl->font()).horizontalAdvance(QString::fromStdString(text));
}

void CUGCtrl::OnDrawFocusRect(QPainter* dc, UGRect* rect)
{
    // The cell type is asked first; a result other than zero means the standard dotted frame is
    // left out.
    if (GetCellType(m_GI->currentCol, m_GI->currentRow)->DrawFocusRect(dc, rect, m_GI->currentCol, m_GI->currentRow))
        return;
    dc->save();
    dc->setPen(QPen(Qt::black, 1, Qt::DotLine));
    dc->setBrush(Qt::NoBrush);
    // Qt outlines a rectangle one pixel wider and higher than the size given. With Width() 80 the
    // size is 78 and the frame covers 79 pixels, leaving the last column of the cell free.
    dc->drawRect(rect->left, rect->top, rect->Width() - 2, rect->Height() - 2);
    dc->restore();
}

// ---------------------------------------------------------------------------------------------
// The cell area

CUGGrid::CUGGrid(CUGCtrl* ctrl, QWidget* parent) : QWidget(parent), m_ctrl(ctrl)
{
    setFocusPolicy(Qt::StrongFocus);
    // Without tracking, Qt reports moves only while a button is held; OnMouseMove also tells the
    // cell type and the control of moves with no button down.
    setMouseTracking(true);
    // Qt no longer clears the background before a paint, so DrawCells has to cover every pixel
    // itself, including the space beyond the last row and column.
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_dragTimer.setInterval(kDragTurnMs);
    // Each timeout is one more turn of the drag while the mouse rests outside the area. The timer
    // ends itself as soon as DragTurn reports nothing more to follow.
    connect(&m_dragTimer, &QTimer::timeout, this, [this] {
        if (!DragTurn())
            m_dragTimer.stop();
    });
}

// Lists the cell, then lets Moved flush the list. While paintMode is off the entry simply stays in
// the list.
void CUGGrid::RedrawCell(int col, int row)
{
    m_ctrl->GridRedrawList().AddCell(col, row);
    Moved();
}

void CUGGrid::RedrawRange(int startCol, int startRow, int endCol, int endRow)
{
    m_ctrl->GridRedrawList().AddRange(startCol, startRow, endCol, endRow);
    Moved();
}

// Turns the listed cell ranges into Qt update regions and empties the list. The painting itself
// comes later through paintEvent.
void CUGGrid::InvalidateListed()
{
    CUGCellRangeList& list = m_ctrl->GridRedrawList();
    for (const UGRect& range : list.Ranges()) {
        UGRect area;
        m_ctrl->GetRangeRect(range.left, range.top, range.right, range.bottom, &area);
        // Text may run on into the empty cells to the right: repaint to the edge.
        area.right = width();
        update(area.ToQRect().intersected(rect()));
    }
    list.Clear();
}

// Brings the screen up to date after the view, the current cell or the redraw list has changed.
// Pixels that are still right are shifted with QWidget::scroll, and only the uncovered strip, the
// old and new current cell and the listed ranges are painted again.
void CUGGrid::Moved()
{
    CUGGridInfo& gi = *m_ctrl->Sheet();
    if (!gi.paintMode)
        return;
    // Gives the signed distance in pixels between two first columns or rows. With widths 60 and 80
    // for columns 3 and 4, going from 3 to 5 gives 140 and going back gives -140.
    auto shift = [](int from, int to, auto sizeOf) {
        int sum = 0;
        for (int i = std::min(from, to); i < std::max(from, to); ++i)
            sum += sizeOf(i);
        return to > from ? sum : -sum;
    };
    int dx = gi.leftCol == gi.lastLeftCol
                 ? 0
                 : shift(gi.lastLeftCol, gi.leftCol, [this](int c) { return m_ctrl->GetColWidth(c); });
    int dy = gi.topRow == gi.lastTopRow
                 ? 0
                 : shift(gi.lastTopRow, gi.topRow, [this](int r) { return m_ctrl->GetRowHeight(r); });
    // Shifting saves nothing when the move is longer than the area, and a move on both axes is not
    // handled as a shift. The full repaint covers all listed cells, so the list can be dropped.
    if (std::abs(dx) > gi.gridWidth || std::abs(dy) > gi.gridHeight || (dx != 0 && dy != 0)) {
        update();
        m_ctrl->GridRedrawList().Clear();
        return;
    }
    if (dx != 0)
        scroll(-dx, 0, QRect(gi.lockColWidth, 0, width() - gi.lockColWidth, height()));
    if (dy != 0)
        scroll(0, -dy, QRect(0, gi.lockRowHeight, width(), height() - gi.lockRowHeight));
    // The focus frame and the selection look depend on which cell is current, so both the cell
    // left and the cell entered need painting.
    m_ctrl->GridRedrawList().AddCell(gi.lastCol, gi.lastRow);
    m_ctrl->GridRedrawList().AddCell(gi.currentCol, gi.currentRow);
    InvalidateListed();
}

// Walks the shown rows and columns from the top left, adding up sizes to find each cell's place.
// Cells outside the given area are not drawn but still counted, so positions, rightCol and
// bottomRow come out the same for a partial paint.
void CUGGrid::DrawCells(QPainter* dc, const QRect& area)
{
    CUGGridInfo& gi = *m_ctrl->Sheet();
    if (gi.defFont != nullptr)
        dc->setFont(*gi.defFont);
    m_ctrl->OnPrepareScreenDC(dc, nullptr, UG_GRID);
    // Starts from one past the last index, which holds if everything fits. DragTurn compares these
    // with the cell under the pointer, and a value past the end matches none.
    gi.rightCol = gi.numberCols;
    gi.bottomRow = gi.numberRows;
    UGRect focus;
    bool focusSeen = false;
    int y = 0, rightEdge = 0;
    bool allRows = true;
    CUGCell cell;
    for (int row : m_ctrl->ShownRows()) {
        // Hidden rows and columns have size 0 and take no part in the layout.
        const int height = m_ctrl->GetRowHeight(row);
        if (height == 0)
            continue;
        int x = 0;
        bool allCols = true;
        for (int col : m_ctrl->ShownCols()) {
            const int width = m_ctrl->GetColWidth(col);
            if (width == 0)
                continue;
            UGRect rect{x, y, x + width, y + height};
            const bool current = col == gi.currentCol && row == gi.currentRow;
            if (current) {
                focus = rect;
                focusSeen = true;
            }
            // The painter state is saved for each cell, so what a cell type changes does not reach
            // the next one.
            if (rect.ToQRect().intersects(area)) {
                m_ctrl->GetCell(col, row, &cell);
                CUGCellType* type = m_ctrl->GetCellType(cell.GetCellType());
                dc->save();
                int block = 0;
                // Selection is passed as the block number plus one, so that 0 can mean not
                // selected. The current cell is always drawn as not selected and marked by the
                // last argument instead.
                const int selected = m_ctrl->IsSelected(col, row, &block) ? block + 1 : 0;
                // The cell type gets a copy, since it may change the rectangle, and the original
                // is still needed for the lock lines below.
                UGRect drawn = rect;
                type->OnDraw(dc, &drawn, col, row, &cell, current ? 0 : selected, current ? 1 : 0);
                dc->setPen(QPen(Qt::black, 1));
                // The line between locked and moving cells is drawn from both sides, because a
                // partial paint may reach only one of them. If the last locked column ends at 80,
                // right - 1 and the next column's left - 1 both give 79.
                if (gi.numLockCols > 0) {
                    if (col == gi.leftCol)
                        dc->drawLine(rect.left - 1, rect.top, rect.left - 1, rect.bottom);
                    if (col == gi.numLockCols - 1)
                        dc->drawLine(rect.right - 1, rect.top, rect.right - 1, rect.bottom);
                }
                if (gi.numLockRows > 0) {
                    if (row == gi.topRow)
                        dc->drawLine(rect.left, rect.top - 1, rect.right, rect.top - 1);
                    if (row == gi.numLockRows - 1)
                        dc->drawLine(rect.left, rect.bottom - 1, rect.right, rect.bottom - 1);
                }
                dc->restore();
            }
            x += width;
            // The column that runs past the edge is the last one drawn. In an area 200 wide with
            // columns of 80, the third brings x to 240 and becomes rightCol; a sum of exactly 200
            // does not end the loop.
            if (x > gi.gridWidth) {
                gi.rightCol = col;
                allCols = false;
                break;
            }
        }
        if (allCols)
            rightEdge = std::max(rightEdge, x);
        else
            rightEdge = std::max(rightEdge, gi.gridWidth);
        y += height;
        if (y > gi.gridHeight) {
            gi.bottomRow = row;
            allRows = false;
            break;
        }
    }
    // Fills what the cells left free. With no rows at all both edges are 0 and the whole area gets
    // the blank colour.
    const QColor blank = m_ctrl->OnGetDefBackColor(UG_GRID);
    if (rightEdge < width())
        dc->fillRect(QRect(rightEdge, 0, width() - rightEdge, height()), blank);
    if (allRows && y < height())
        dc->fillRect(QRect(0, y, width(), height() - y), blank);
    // Comes last so that no neighbouring cell paints over the frame. There is none while an editor
    // is open or when the current cell is scrolled out of view.
    if (m_hasFocus && !m_ctrl->IsEditing() && focusSeen)
        m_ctrl->OnDrawFocusRect(dc, &focus);
}

void CUGGrid::paintEvent(QPaintEvent* event)
{
    if (!m_ctrl->Sheet()->paintMode)
        return;
    QPainter painter(this);
    DrawCells(&painter, event->rect());
    m_ctrl->GridRedrawList().Clear();
}

bool CUGGrid::event(QEvent* event)
{
    // QWidget::event would use Tab and Backtab to move the focus to another widget, so they are
    // taken out beforehand and treated as ordinary keys.
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
            keyPressEvent(key);
            return true;
        }
    }
    return QWidget::event(event);
}

// Splits one Qt key event into a key step and a character step, in that order. The modifier flags
// are stored first because OnKeyDown reads them back from the control.
void CUGGrid::keyPressEvent(QKeyEvent* event)
{
    m_ctrl->SetKeyFlags(UGKeyFlags(event->modifiers()));
    if (const unsigned key = UGVirtualKey(event->key()); key != 0)
        OnKeyDown(key);
    const QString text = event->text();
    if (!text.isEmpty())
        OnChar(text[0].unicode());
}

void CUGGrid::OnKeyDown(unsigned key)
{
    CUGGridInfo& gi = *m_ctrl->Sheet();
    gi.moveType = UG_MOVE_KEY;
    const int step = 1;  // key acceleration is not used: every press moves one cell
    ++m_keyRepeatCount;
    // The key goes by pointer to the cell type and then to the control, and either may change it.
    // The switch acts on what is left, so a key set to 0 moves nothing; processed is only passed
    // on and does not stop the move.
    const int processed =
        m_ctrl->GetCellType(gi.currentCol, gi.currentRow)->OnKeyDown(gi.currentCol, gi.currentRow, &key);
    m_ctrl->OnKeyDown(&key, processed);
    const bool ctrlHeld = (m_ctrl->GetKeyFlags() & UG_MK_CONTROL) != 0;
    switch (key) {
    case 0x25:
        // Arrow moves start from dragCol and dragRow, which the button release handlers set back
        // to the current cell.
        m_ctrl->GotoCol(gi.dragCol - step);
        break;
    case 0x27:
        m_ctrl->GotoCol(gi.dragCol + step);
        break;
    case 0x26:
        m_ctrl->GotoRow(gi.dragRow - step);
        break;
    case 0x28:
        m_ctrl->GotoRow(gi.dragRow + step);
        break;
    case 0x21:
        m_ctrl->MoveCurrentRow(UG_PAGEUP);
        break;
    case 0x22:
        m_ctrl->MoveCurrentRow(UG_PAGEDOWN);
        break;
    case 0x24:
        ctrlHeld ? m_ctrl->MoveCurrentRow(UG_TOP) : m_ctrl->MoveCurrentCol(UG_TOP);
        break;
    case 0x23:
        ctrlHeld ? m_ctrl->MoveCurrentRow(UG_BOTTOM) : m_ctrl->MoveCurrentCol(UG_BOTTOM);
        break;
    default:
        break;
    }
}

void CUGGrid::OnChar(unsigned key)
{
    const CUGGridInfo& gi = *m_ctrl->Sheet();
    const int processed =
        m_ctrl->GetCellType(gi.currentCol, gi.currentRow)->OnCharDown(gi.currentCol, gi.currentRow, &key);
    m_ctrl->OnCharDown(&key, processed);
}

void CUGGrid::keyReleaseEvent(QKeyEvent* event)
{
    m_keyRepeatCount = 0;
    unsigned key = UGVirtualKey(event->key());
    const CUGGridInfo& gi = *m_ctrl->Sheet();
    const int processed =
        m_ctrl->GetCellType(gi.currentCol, gi.currentRow)->OnKeyUp(gi.currentCol, gi.currentRow, &key);
    m_ctrl->OnKeyUp(&key, processed);
}

void CUGGrid::mousePressEvent(QMouseEvent* event)
{
    const unsigned flags = UGKeyFlags(event->modifiers(), event->buttons());
    m_ctrl->SetKeyFlags(flags);
    if (event->button() == Qt::LeftButton)
        OnLButtonDown(flags, PointOf(event));
    else if (event->button() == Qt::RightButton)
        OnRButtonDown(flags, PointOf(event));
}

void CUGGrid::mouseReleaseEvent(QMouseEvent* event)
{
    const unsigned flags = UGKeyFlags(event->modifiers(), event->buttons());
    if (event->button() == Qt::LeftButton)
        OnLButtonUp(flags, PointOf(event));
    else if (event->button() == Qt::RightButton)
        OnRButtonUp(flags, PointOf(event));
}

// Makes the cell under the pointer current, then offers the click to its cell type and last to the
// control, which also hears of clicks outside the cells with column and row -1. The 1 in the calls
// marks a press and the 0 in OnLButtonUp a release.
void CUGGrid::OnLButtonDown(unsigned flags, QPoint point)
{
    if (!hasFocus())
        setFocus(Qt::MouseFocusReason);
    // Leaving here keeps m_lButtonDown false, so the matching release and any drag are ignored
    // too.
    if (m_ctrl->IsEditing())
        return;
    CUGGridInfo& gi = *m_ctrl->Sheet();
    gi.moveType = UG_MOVE_LBUTTON;
    gi.moveFlags = flags;
    int col = -1, row = -1, processed = 0;
    UGRect rect;
    if (m_ctrl->GetCellFromPoint(point.x(), point.y(), &col, &row, &rect) == 0) {
        m_ctrl->GotoCell(col, row);
        processed = m_ctrl->GetCellType(col, row)->OnLClicked(col, row, 1, &rect, &point);
        // A cell type that took the press gets the mouse moves until the release, and no drag
        // selection starts meanwhile.
        if (processed)
            m_cellTypeCapture = true;
    } else {
        col = row = -1;
    }
    m_ctrl->OnLClicked(col, row, 1, &rect, &point, processed);
    gi.moveType = UG_MOVE_KEY;
    m_lButtonDown = true;
}

void CUGGrid::OnLButtonUp(unsigned, QPoint point)
{
    m_dragTimer.stop();
    if (!m_lButtonDown)
        return;
    int col = -1, row = -1, processed = 0;
    UGRect rect;
    if (m_ctrl->GetCellFromPoint(point.x(), point.y(), &col, &row, &rect) == 0)
        processed = m_ctrl->GetCellType(col, row)->OnLClicked(col, row, 0, &rect, &point);
    else
        col = row = -1;
    m_ctrl->OnLClicked(col, row, 0, &rect, &point, processed);
    CUGGridInfo& gi = *m_ctrl->Sheet();
    // The next keyboard move or drag starts again from the current cell and not from where this
    // drag ended.
    gi.dragCol = gi.currentCol;
    gi.dragRow = gi.currentRow;
    m_cellTypeCapture = false;
    m_lButtonDown = false;
}

// Qt sends this in place of the second press, so m_lButtonDown stays false and OnLButtonUp ignores
// the release that follows.
void CUGGrid::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    QPoint point = PointOf(event);
    int col = -1, row = -1, processed = 0;
    UGRect rect;
    if (m_ctrl->GetCellFromPoint(point.x(), point.y(), &col, &row, &rect) == 0)
        processed = m_ctrl->GetCellType(col, row)->OnDClicked(col, row, &rect, &point);
    else
        col = row = -1;
    m_ctrl->OnDClicked(col, row, &rect, &point, processed);
}

void CUGGrid::OnRButtonDown(unsigned flags, QPoint point)
{
    if (m_ctrl->IsEditing())
        return;
    CUGGridInfo& gi = *m_ctrl->Sheet();
    gi.moveType = UG_MOVE_RBUTTON;
    gi.moveFlags = flags;
    int col = -1, row = -1, processed = 0;
    UGRect rect;
    if (m_ctrl->GetCellFromPoint(point.x(), point.y(), &col, &row, &rect) == 0) {
        m_ctrl->GotoCell(col, row);
        processed = m_ctrl->GetCellType(col, row)->OnRClicked(col, row, 1, &rect, &point);
    } else {
        col = row = -1;
    }
    m_ctrl->OnRClicked(col, row, 1, &rect, &point, processed);
    gi.moveType = UG_MOVE_KEY;
    if (gi.enablePopupMenu) {
        // The menu is given screen coordinates, while the click handlers get the point relative to
        // the cell area.
        QPoint screen = mapToGlobal(point);
        m_ctrl->StartMenu(col, row, &screen, UG_GRID);
    }
    m_rButtonDown = true;
}

void CUGGrid::OnRButtonUp(unsigned, QPoint point)
{
    if (!m_rButtonDown)
        return;
    int col = -1, row = -1, processed = 0;
    UGRect rect;
    if (m_ctrl->GetCellFromPoint(point.x(), point.y(), &col, &row, &rect) == 0)
        processed = m_ctrl->GetCellType(col, row)->OnRClicked(col, row, 0, &rect, &point);
    else
        col = row = -1;
    m_ctrl->OnRClicked(col, row, 0, &rect, &point, processed);
    CUGGridInfo& gi = *m_ctrl->Sheet();
    gi.dragCol = gi.currentCol;
    gi.dragRow = gi.currentRow;
    m_rButtonDown = false;
}

void CUGGrid::mouseMoveEvent(QMouseEvent* event)
{
    OnMouseMove(UGKeyFlags(event->modifiers(), event->buttons()), PointOf(event));
}

void CUGGrid::OnMouseMove(unsigned flags, QPoint point)
{
    if (m_ctrl->IsEditing())
        return;
    CUGGridInfo& gi = *m_ctrl->Sheet();
    // While a cell type holds the mouse, moves are reported for the current cell even when the
    // pointer is over another one.
    if (m_cellTypeCapture) {
        const int processed =
            m_ctrl->GetCellType(gi.currentCol, gi.currentRow)->OnMouseMove(gi.currentCol, gi.currentRow, &point, flags);
        m_ctrl->OnMouseMove(gi.currentCol, gi.currentRow, &point, flags, processed);
        return;
    }
    gi.moveType = UG_MOVE_DRAG;
    gi.moveFlags = flags;
    int col = -1, row = -1;
    UGRect rect;
    if (m_ctrl->GetCellFromPoint(point.x(), point.y(), &col, &row, &rect) == 0) {
        const int processed = m_ctrl->GetCellType(col, row)->OnMouseMove(col, row, &point, flags);
        m_ctrl->OnMouseMove(col, row, &point, flags, processed);
    }
    if (flags & UG_MK_LBUTTON) {
        m_dragPoint = point;
        // The first turn is made at once with the new point, and the timer runs only if the
        // pointer is beyond an edge. Stopping it first makes the wait start anew with the interval
        // DragTurn has just set.
        m_dragTimer.stop();
        if (DragTurn())
            m_dragTimer.start();
    }
    gi.moveType = UG_MOVE_KEY;
}

// Makes one step of a drag with the left button: moves to the cell under m_dragPoint, or scrolls
// when the point is past an edge. Returns true while there is more to scroll, which keeps the
// timer going. The move type is put back on leaving, as a turn may come from OnMouseMove or from
// the timer.
bool CUGGrid::DragTurn()
{
    CUGGridInfo& gi = *m_ctrl->Sheet();
    if (!m_lButtonDown || m_ctrl->IsEditing())
        return false;
    const int savedMoveType = gi.moveType;
    gi.moveType = UG_MOVE_DRAG;
    const QPoint point = m_dragPoint;
    int col = -1, row = -1;
    bool atRight = false, atBottom = false;
    if (m_ctrl->GetCellFromPoint(point.x(), point.y(), &col, &row) == 0) {
        atBottom = row == gi.bottomRow;
        atRight = col == gi.rightCol;
        // Without ballistic mode, the cut-off last row or column ends the turn before any move.
        // With it, these cells count as beyond the edge and scroll the view.
        if (!gi.ballisticMode && (atBottom || atRight)) {
            gi.moveType = savedMoveType;
            return false;
        }
        if (gi.numLockCols == 0 && gi.numLockRows == 0) {
            m_ctrl->GotoCell(col, row);
        } else {
            // A drag that comes from the moving columns into the locked ones goes back one column
            // per turn instead of jumping, so the columns scrolled out in between can be reached.
            // Rows work the same way.
            if (gi.dragCol >= gi.numLockCols && col < gi.numLockCols)
                m_ctrl->MoveCurrentCol(UG_LINEUP);
            else
                m_ctrl->GotoCol(col);
            if (gi.dragRow >= gi.numLockRows && row < gi.numLockRows)
                m_ctrl->MoveCurrentRow(UG_LINEUP);
            else
                m_ctrl->GotoRow(row);
        }
    }
    // Beyond an edge the view follows the pointer one step per turn, faster with the exponent.
    const int e = gi.ballisticExponent;
    bool beyond = false;
    int delayMs = kDragTurnMs;
    auto steps = [e](double distance) { return int(std::pow(distance, e)); };
    if (point.x() < 0) {
        beyond = true;
        if (e > 0) {
            // Counts whole default column widths past the edge, plus one, raised to the exponent.
            // At x = -150 with width 70 the division gives -2, so the distance is 3, and exponent
            // 2 moves 9 columns.
            const int n = steps(1 - point.x() / std::max(1, gi.defColWidth));
            m_ctrl->GotoCol(gi.dragCol - n);
            // A single step waits for ballisticDelay instead of the normal turn, so dragging just
            // past the edge can run at its own pace.
            if (n == 1)
                delayMs = gi.ballisticDelay;
        } else {
            m_ctrl->MoveCurrentCol(UG_LINEUP);
        }
    } else if (point.x() > gi.gridWidth || atRight) {
        beyond = true;
        if (e > 0) {
            // On this side parts of a column count as well: 35 pixels past the edge with width 70
            // gives 1.5, and exponent 2 makes 2.25, cut down to 2 columns.
            const int n = steps(double(point.x() - gi.gridWidth) / std::max(1, gi.defColWidth) + 1.0);
            m_ctrl->GotoCol(gi.dragCol + n);
            if (n == 1)
                delayMs = gi.ballisticDelay;
        } else {
            m_ctrl->MoveCurrentCol(UG_LINEDOWN);
        }
    }
    if (point.y() < 0) {
        beyond = true;
        if (e > 0) {
            const int n = steps(1 - point.y() / std::max(1, gi.defRowHeight));
            m_ctrl->GotoRow(gi.dragRow - n);
            if (n == 1)
                delayMs = gi.ballisticDelay;
        } else {
            m_ctrl->MoveCurrentRow(UG_LINEUP);
        }
    } else if (point.y() > gi.gridHeight || atBottom) {
        beyond = true;
        if (e > 0) {
            const int n = steps((point.y() - gi.gridHeight) / std::max(1, gi.defRowHeight) + 1);
            m_ctrl->GotoRow(gi.dragRow + n);
            if (n == 1)
                delayMs = gi.ballisticDelay;
        } else {
            m_ctrl->MoveCurrentRow(UG_LINEDOWN);
        }
    }
    m_dragTimer.setInterval(delayMs);
    gi.moveType = savedMoveType;
    return beyond;
}

void CUGGrid::wheelEvent(QWheelEvent* event)
{
    if (!m_ctrl->IsEditing()) {
        CUGGridInfo& gi = *m_ctrl->Sheet();
        gi.moveType = UG_MOVE_SCROLL;
        // Qt reports 120 for one notch of a common wheel, positive when turned away from the user.
        // A value of 240 is two notches and moves topRow from 10 to 4.
        const int notches = event->angleDelta().y() / 120;
        m_ctrl->SetTopRow(gi.topRow - notches * 3);
        if (CUGCtrlWnd* wnd = m_ctrl->GetWindow())
            wnd->m_sideHdg->update();
    }
    // Accepted even while editing, so that the wheel does not go on to scroll a parent widget.
    event->accept();
}

void CUGGrid::focusInEvent(QFocusEvent* event)
{
    m_hasFocus = true;
    // A button release may have gone elsewhere while the focus was away, so an old capture must
    // not live on.
    m_cellTypeCapture = false;
    m_keyRepeatCount = 0;
    QWidget::focusInEvent(event);
    m_ctrl->OnSetFocus(UG_GRID);
    const CUGGridInfo& gi = *m_ctrl->Sheet();
    RedrawCell(gi.currentCol, gi.currentRow);
}

void CUGGrid::focusOutEvent(QFocusEvent* event)
{
    // Cleared before the redraw, so that DrawCells leaves out the focus frame. The control is told
    // which widget has the focus now, or null if none has.
    m_hasFocus = false;
    QWidget::focusOutEvent(event);
    m_ctrl->OnKillFocus(UG_GRID, QApplication::focusWidget());
    const CUGGridInfo& gi = *m_ctrl->Sheet();
    RedrawCell(gi.currentCol, gi.currentRow);
}
