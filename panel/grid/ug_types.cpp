// The cell types besides the normal one: drop list, check box, side arrows and ellipsis.
#include "panel/grid/ug_types.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QStyle>
#include <algorithm>

#include "panel/grid/ug_ctrl.h"

namespace {

// Implements the cell types that add a control to a cell: a drop list, a check box, arrows and an
// ellipsis button. One type object serves many cells, so what a cell shows comes from the cell
// passed in or fetched from the control, while press state and open-list position are kept once
// per type. Mouse and key handlers change that state, redraw the cell and send notifications that
// can steer the outcome. The drop list works with a child list widget, and the two share m_listCol
// and m_listRow until a choice is made or the list is dismissed.
UGTypeGuid GuidOf(const char (&name)[17])
{
    UGTypeGuid guid{};
    for (size_t i = 0; i < guid.size(); ++i)
        guid[i] = static_cast<unsigned char>(name[i]);
    return guid;
}

// The style can only be asked when the application object is a QApplication; otherwise 16 is used,
// so that cell types can be constructed without one.
int ScrollBarExtent()
{
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr)
        return QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    return 16;
}

// A selected cell is always highlighted, the current cell only when the sheet's currentCellMode
// has the bit of value 2.
bool Highlighted(const CUGCtrl* ctrl, int selected, int current)
{
    return selected != 0 || (current != 0 && (ctrl->Sheet()->currentCellMode & 2));
}

// The checkerboard of the third state and of read-only boxes.
QBrush PatternBrush()
{
    // The side of 8 is even, so the alternation carries on unbroken where the brush repeats the
    // tile.
    QImage pattern(8, 8, QImage::Format_RGB32);
    const QRgb face = UGGetSysColor(UG_COLOR_BTNFACE).rgb();
    const QRgb light = UGGetSysColor(UG_COLOR_BTNHIGHLIGHT).rgb();
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x)
            pattern.setPixel(x, y, ((x + y) % 2 == 0) ? light : face);
    }
    return QBrush(pattern);
}

// The push button at a cell's right edge shared by the ellipsis and drop-list types; the face is
// drawn by the caller. Answers the button's rectangle.
UGRect DrawButtonFrame(CUGCellType* type, QPainter* dc, const UGRect& cellRect, int width, bool pressed)
{
    UGRect button{cellRect.right - width, cellRect.top, cellRect.right, cellRect.bottom};
    // This temporary cell exists only to carry a border style to DrawBorder, which draws the
    // raised or recessed frame from it.
    CUGCell frame;
    frame.SetBorder(pressed ? UG_BDR_RECESSED : UG_BDR_RAISED);
    UGRect inner;
    UGRect outer = button;
    type->DrawBorder(dc, &outer, &inner, &frame);
    dc->fillRect(inner.ToQRect(), UGGetSysColor(UG_COLOR_BTNFACE));
    dc->setPen(UGGetSysColor(UG_COLOR_BTNFACE));
    // Paints the column just left of the button in the face colour; callers end their text at
    // button.left - 1 to stay clear of it.
    dc->drawLine(button.left - 1, button.top, button.left - 1, button.bottom - 1);
    return button;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Drop list

CUGDropListType::CUGDropListType() : m_btnWidth(ScrollBarExtent())
{
    m_canOverLap = 0;
}

CUGDropListType::~CUGDropListType()
{
    // Deletes the list at once, unlike CloseList, because the list box points back to this type
    // and must not outlive it.
    delete m_listBox.data();
}

const char* CUGDropListType::GetName()
{
    return "DropList";
}

const UGTypeGuid* CUGDropListType::GetTypeGuid()
{
    // Built once on the first call, so the returned address stays valid and the same for every
    // caller.
    static const UGTypeGuid guid = GuidOf("DropList type...");
    return &guid;
}

// Keeps the editor off the button and the pixel column beside it: a right edge of 100 with a 16
// wide button becomes 83.
int CUGDropListType::GetEditArea(UGRect* rect)
{
    rect->right -= m_btnWidth + 1;
    return 0;
}

// Each choice has to end with a newline. "A\nB\n" gives A and B, while "A\nB" gives only A, and a
// label without a newline gives an empty list.
QStringList CUGDropListType::Choices(const std::string& label)
{
    QStringList choices;
    const QString text = QString::fromStdString(label);
    qsizetype start = 0;
    for (qsizetype end = text.indexOf('\n'); end >= 0; end = text.indexOf('\n', start)) {
        choices << text.mid(start, end - start);
        start = end + 1;
    }
    return choices;
}

void CUGDropListType::CloseList()
{
    if (m_listBox) {
        m_listBox->hide();
        // Deletion is deferred because the list's own event handlers call this, and the list has
        // to exist until they return.
        m_listBox->deleteLater();
        m_listBox = nullptr;
    }
}

// Handles press (updn set) and release. A press on the button opens the list for that cell, or
// closes it if m_listCol and m_listRow still name the cell.
int CUGDropListType::OnLClicked(int col, int row, int updn, UGRect* rect, QPoint* point)
{
    // With multiple selection on, a click with Shift or Control is meant for the selection and
    // must not open the list.
    if (m_ctrl->Sheet()->multiSelectFlag && (m_ctrl->GetKeyFlags() & (UG_MK_SHIFT | UG_MK_CONTROL)))
        return 1;
    if (updn) {
        if (point->x() > rect->right - m_btnWidth) {
            if (m_listCol == col && m_listRow == row) {
                m_listCol = m_listRow = -1;
                CloseList();
                return 0;
            }
            // Remembered so that OnMouseMove can tell whether a held pointer is still over the
            // button.
            m_btnRect = {rect->right - m_btnWidth, rect->top, rect->right, rect->bottom};
            m_pressed = true;
            m_listCol = col;
            m_listRow = row;
            // Shows the button pressed before the list opens; StartDropList releases it again once
            // the list is up.
            m_ctrl->RedrawCell(col, row);
            StartDropList();
            return 1;
        }
        // The value -2 marks a list dismissed by Escape or by losing focus; a press elsewhere in
        // the cell returns it to the idle value -1.
        if (m_listCol == -2 && m_listRow == -2)
            m_listCol = m_listRow = -1;
        return 0;
    }
    if (m_pressed) {
        m_pressed = false;
        m_ctrl->RedrawCell(col, row);
        return 1;
    }
    return 0;
}

int CUGDropListType::OnDClicked(int col, int row, UGRect* rect, QPoint* point)
{
    // Qt reports the second press of a quick pair as a double click, so on the button it is
    // treated as an ordinary press.
    if (point->x() > rect->right - m_btnWidth)
        return OnLClicked(col, row, 1, rect, point);
    return 0;
}

// Opens the list for key 13, or for key 40 with Control held, and then zeroes the key so that the
// caller has nothing left to act on.
int CUGDropListType::OnKeyDown(int col, int row, unsigned* key)
{
    const bool ctrlHeld = (m_ctrl->GetKeyFlags() & UG_MK_CONTROL) != 0;
    if (*key == 13 || (*key == 40 && ctrlHeld)) {
        m_listCol = col;
        m_listRow = row;
        StartDropList();
        *key = 0;
        return 1;
    }
    return 0;
}

int CUGDropListType::OnCharDown(int, int, unsigned* key)
{
    // Claims the key that OnKeyDown has already used to open the list.
    return *key == 13 ? 1 : 0;
}

int CUGDropListType::OnMouseMove(int col, int row, QPoint* point, unsigned keyFlags)
{
    if (!(keyFlags & UG_MK_LBUTTON))
        return 1;
    // The button looks pressed only while the held pointer is over it, and the cell is redrawn
    // only when that changes. The edges count as inside.
    const bool inside = point->x() >= m_btnRect.left && point->x() <= m_btnRect.right && point->y() >= m_btnRect.top &&
                        point->y() <= m_btnRect.bottom;
    if (inside != m_pressed) {
        m_pressed = inside;
        // After the list position has been reset to a negative value, the cell under the pointer
        // is redrawn instead.
        m_ctrl->RedrawCell(m_listCol >= 0 ? m_listCol : col, m_listRow >= 0 ? m_listRow : row);
    }
    return 0;
}

void CUGDropListType::OnKillFocus(int, int, CUGCell*)
{
    m_listCol = m_listRow = -1;
    CloseList();
}

void CUGDropListType::OnDraw(QPainter* dc, UGRect* rect, int col, int row, CUGCell* cell, int selected, int current)
{
    // With this style the button appears only in the current cell; the others are drawn as plain
    // cells with the full width for text.
    if ((cell->GetCellTypeEx() & UGCT_BUTTONONFOCUS) && !current) {
        CUGCellType::OnDraw(dc, rect, col, row, cell, selected, current);
        return;
    }
    UGRect inner;
    DrawBorder(dc, rect, &inner, cell);
    // The pressed flag is shared by all cells of this type, so it is combined with current to keep
    // other cells' buttons raised.
    const UGRect button = DrawButtonFrame(this, dc, inner, m_btnWidth, m_pressed && current);
    // A down-pointing triangle of 5, 3 and 1 pixels.
    const int left = button.left + (m_btnWidth - 5) / 2;
    const int top = button.top + (button.Height() - 3) / 2;
    const bool readOnly = cell->GetReadOnly() != 0;
    dc->setPen(readOnly ? QColor(128, 128, 128) : QColor(Qt::black));
    for (int i = 0; i < 3; ++i)
        dc->drawLine(left + i, top + i, left + 4 - i, top + i);
    // A read-only cell gets a grey triangle with a white line along its lower right side, which
    // gives an engraved look.
    if (readOnly) {
        dc->setPen(Qt::white);
        dc->drawLine(left + 3, top + 2, left + 5, top);
    }
    UGRect text{inner.left, inner.top, button.left - 1, inner.bottom};
    DrawText(dc, &text, 0, col, row, cell, selected, current);
}

void CUGDropListType::GetBestSize(QPainter* dc, QSize* size, CUGCell* cell)
{
    CUGCellType::GetBestSize(dc, size, cell);
    // A button shown only on focus does not widen the column.
    if (!(cell->GetCellTypeEx() & UGCT_BUTTONONFOCUS))
        size->setWidth(size->width() + m_btnWidth);
}

// Opens the list for the cell in m_listCol and m_listRow, which the caller must set first. Answers
// 1 if a list is already showing, the notification refuses or there is no window, and 0 for a
// read-only cell or after opening.
int CUGDropListType::StartDropList()
{
    CUGCtrlWnd* wnd = m_ctrl->GetWindow();
    if (m_listBox && m_listBox->isVisible())
        return 1;
    CUGCell cell;
    m_ctrl->GetCell(m_listCol, m_listRow, &cell);
    if (cell.GetReadOnly())
        return 0;
    m_ctrl->GotoCell(m_listCol, m_listRow);
    std::string label;
    cell.GetLabel(label);
    QStringList choices = Choices(label);
    // The handler gets the address of the local list and may change the choices before they are
    // shown, but must not keep the pointer. An answer of 0 prevents the list from opening.
    if (m_ctrl->OnCellTypeNotify(m_ID, m_listCol, m_listRow, UGCT_DROPLISTSTART, intptr_t(&choices)) == 0)
        return 1;
    if (wnd == nullptr)
        return 1;
    QWidget* grid = wnd->m_grid;
    // The cell's own font comes first, then the sheet's default, then the application's.
    const QFont* font = cell.GetFont() != nullptr ? cell.GetFont() : m_ctrl->Sheet()->defFont;
    const QFont listFont = font != nullptr ? *font : QApplication::font();
    const int itemHeight = QFontMetrics(listFont).height();
    UGRect rect;
    m_ctrl->GetCellRect(m_listCol, m_listRow, &rect);
    // The list starts 10 pixels in from the cell's left edge, directly below it, with at most 15
    // rows showing. With rows of 16 pixels, 3 choices give a height of 54 and 20 choices give 246.
    QRect list(rect.left + 10, rect.bottom, rect.Width(),
               itemHeight * int(std::min<qsizetype>(choices.size(), 15)) + 6);
    // QRect's bottom is the last pixel inside, hence the + 1. A list at 200 with height 246 in a
    // grid of height 300 overhangs by 146 and moves up to 54; it never goes above 0.
    if (list.bottom() + 1 > grid->height())
        list.moveTop(std::max(0, list.top() - (list.bottom() + 1 - grid->height())));
    if (list.right() + 1 > grid->width())
        list.moveLeft(std::max(0, list.left() - (list.right() + 1 - grid->width())));
    // A list that exists but is hidden gets past the check at the top, so it is discarded before
    // its pointer is replaced.
    CloseList();
    m_listBox = new CUGLstBox(m_ctrl, this, grid);
    m_listBox->setFont(listFont);
    m_listBox->setGeometry(list);
    m_listBox->addItems(choices);
    // Shown before it takes the focus, since a hidden widget cannot receive it yet; the list
    // depends on focusOutEvent to close when the user goes elsewhere.
    m_listBox->show();
    m_listBox->setFocus(Qt::OtherFocusReason);
    m_pressed = false;
    m_ctrl->RedrawCell(m_listCol, m_listRow);
    return 0;
}

CUGLstBox::CUGLstBox(CUGCtrl* ctrl, CUGDropListType* type, QWidget* parent)
    : QListWidget(parent), m_ctrl(ctrl), m_type(type)
{
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
}

// Writes the current item into the cell if the cell is writable and the handler agrees, then
// closes the list in either case.
void CUGLstBox::Select()
{
    // Has to be set before the focus returns to the grid; otherwise focusOutEvent would treat this
    // as a dismissal and close the list itself.
    m_choiceMade = true;
    const int col = m_type->m_listCol, row = m_type->m_listRow;
    CUGCell cell;
    m_ctrl->GetCell(col, row, &cell);
    if (!cell.GetReadOnly() && currentItem() != nullptr) {
        std::string text = currentItem()->text().toStdString();
        m_ctrl->OnCellTypeNotify(m_type->GetID(), col, row, UGCT_DROPLISTSELECTEX, currentRow());
        // The handler receives the address of the local text and may alter it before it is stored.
        // An answer of 0 leaves the cell unchanged.
        if (m_ctrl->OnCellTypeNotify(m_type->GetID(), col, row, UGCT_DROPLISTSELECT, intptr_t(&text)) != 0) {
            // Read again because the handlers may have changed the cell since the first read, and
            // the old copy would overwrite that.
            m_ctrl->GetCell(col, row, &cell);
            cell.SetText(text);
            m_ctrl->SetCell(col, row, &cell);
            m_ctrl->OnCellTypeNotify(m_type->GetID(), col, row, UGCT_DROPLISTPOSTSELECT, intptr_t(&text));
            m_ctrl->RedrawCell(col, row);
        }
    }
    m_type->m_listCol = m_type->m_listRow = -1;
    if (CUGCtrlWnd* wnd = m_ctrl->GetWindow())
        wnd->m_grid->setFocus(Qt::OtherFocusReason);
    m_type->CloseList();
}

void CUGLstBox::focusOutEvent(QFocusEvent* event)
{
    QListWidget::focusOutEvent(event);
    // Runs only when neither a choice nor a key has already dealt with the list; it marks the list
    // as dismissed with -2 and closes it.
    if (!m_choiceMade) {
        m_type->m_listCol = m_type->m_listRow = -2;
        m_type->CloseList();
    }
    if (CUGCtrlWnd* wnd = m_ctrl->GetWindow())
        wnd->m_grid->update();
}

void CUGLstBox::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        m_type->m_listCol = m_type->m_listRow = -2;
        // Set before the focus moves, so that focusOutEvent leaves the closing to this handler.
        m_choiceMade = true;
        if (CUGCtrlWnd* wnd = m_ctrl->GetWindow())
            wnd->m_grid->setFocus(Qt::OtherFocusReason);
        m_type->CloseList();
        return;
    }
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (currentItem() != nullptr) {
            Select();
        } else {
            m_choiceMade = true;
            m_type->CloseList();
        }
        return;
    }
    QListWidget::keyPressEvent(event);
}

void CUGLstBox::mouseReleaseEvent(QMouseEvent* event)
{
    // The base class finishes with the event first, because Select closes the list.
    QListWidget::mouseReleaseEvent(event);
    if (currentItem() != nullptr)
        Select();
}

// ---------------------------------------------------------------------------------------------
// Check box

CUGCheckBoxType::CUGCheckBoxType()
{
    m_canTextEdit = 0;
    m_canOverLap = 0;
}

const char* CUGCheckBoxType::GetName()
{
    return "CheckBox";
}

const UGTypeGuid* CUGCheckBoxType::GetTypeGuid()
{
    static const UGTypeGuid guid = GuidOf("CheckBox type...");
    return &guid;
}

// Works out the box square inside the cell's inner area; drawing and hit testing both use it, so a
// change here moves the two together.
UGRect CUGCheckBoxType::BoxRect(const UGRect& inner, uint32_t style, int alignment)
{
    const int h = inner.Height();
    // The side is at most 12 and leaves 6 pixels of the height free: a height of 20 gives a side
    // of 12 at offset 4, a height of 10 gives 4 at offset 3. Very low cells give zero or less.
    const int side = std::min(h - 6, 12);
    const int offset = (h - side) / 2;
    UGRect box;
    // Without the alignment style the box stays at the left, vertically centred, and leaves the
    // rest of the cell to the caption.
    if (!(style & UGCT_CHECKBOXUSEALIGN)) {
        box.left = inner.left + 3;
        box.top = inner.top + offset;
    } else {
        if (alignment & UG_ALIGNCENTER)
            box.left = inner.left + inner.Width() / 2 - side / 2;
        else if (alignment & UG_ALIGNRIGHT)
            box.left = inner.right - side - 6;
        else
            box.left = inner.left + 3;
        if (alignment & UG_ALIGNTOP)
            box.top = inner.top + 3;
        else if (alignment & UG_ALIGNBOTTOM)
            box.top = inner.bottom - side - 6;
        else
            box.top = inner.top + offset;
    }
    // A round box is one pixel wider than high, so its size must be taken from the height.
    box.right = box.left + side + ((style & UGCT_CHECKBOXROUND) ? 1 : 0);
    box.bottom = box.top + side;
    return box;
}

// Moves the cell to its next state and answers whether it did. Read-only and disabled cells
// refuse; a null point, as passed for a key, skips the hit test.
bool CUGCheckBoxType::Toggle(int col, int row, const UGRect* rect, const QPoint* point, bool fromKey)
{
    CUGCell cell;
    m_ctrl->GetCell(col, row, &cell);
    const uint32_t style = cell.GetCellTypeEx();
    if (cell.GetReadOnly() || (style & UGCT_CHECKBOXDISABLED))
        return false;
    if (point != nullptr) {
        const UGRect box = BoxRect(*rect, style, cell.GetAlignment());
        if (!box.Contains(point->x(), point->y()))
            return false;
    }
    const int states = (style & UGCT_CHECKBOX3STATE) ? 3 : 2;
    // The state is the cell's number and wraps around: 0, 1, 0 with two states and 0, 1, 2, 0 with
    // three.
    const int value = (int(cell.GetNumber()) + 1) % states;
    cell.SetNumber(value);
    m_ctrl->SetCell(col, row, &cell);
    // The new value is stored before either branch, so the handler finds it in the cell. A key
    // redraws before notifying, a click notifies first.
    if (fromKey) {
        m_ctrl->RedrawCell(col, row);
        OnCellTypeNotify(m_ID, col, row, UGCT_CHECKBOXSET, value);
    } else {
        OnCellTypeNotify(m_ID, col, row, UGCT_CHECKBOXSET, value);
        m_ctrl->RedrawCell(col, row);
    }
    return true;
}

int CUGCheckBoxType::OnLClicked(int col, int row, int updn, UGRect* rect, QPoint* point)
{
    // Only the press toggles; a release answers 0.
    return updn && Toggle(col, row, rect, point, false) ? 1 : 0;
}

int CUGCheckBoxType::OnDClicked(int col, int row, UGRect* rect, QPoint* point)
{
    // Counts as another press, so two quick clicks toggle the box twice.
    return OnLClicked(col, row, 1, rect, point);
}

int CUGCheckBoxType::OnCharDown(int col, int row, unsigned* key)
{
    // Answers 1 only if key 32 really changed the state, so a refused toggle leaves the key
    // unclaimed.
    return *key == 32 && Toggle(col, row, nullptr, nullptr, true) ? 1 : 0;
}

void CUGCheckBoxType::OnDraw(QPainter* dc, UGRect* rect, int col, int row, CUGCell* cell, int selected, int current)
{
    UGRect inner;
    DrawBorder(dc, rect, &inner, cell);
    const bool highlighted = Highlighted(m_ctrl, selected, current);
    dc->fillRect(inner.ToQRect(), highlighted ? cell->GetHBackColor() : cell->GetBackColor());
    const uint32_t style = cell->GetCellTypeEx();
    const UGRect box = BoxRect(inner, style, cell->GetAlignment());
    const int side = box.bottom - box.top;
    const double value = cell->GetNumber();
    const QColor ink = highlighted ? QColor(Qt::white) : QColor(Qt::black);
    // Below 6 pixels there is no room for a frame and a mark, so the box is left out, though the
    // caption is still drawn. That happens when the inner height is under 12.
    if (side >= 6) {
        dc->save();
        UGRect interior{box.left + 1, box.top + 1, box.right - 1, box.bottom - 1};
        if (style & UGCT_CHECKBOXROUND) {
            dc->setPen(ink);
            // A one pixel outline reaches one pixel past the rectangle it is given, so the right
            // and bottom edges are drawn in by one.
            dc->drawEllipse(box.ToQRect().adjusted(0, 0, -1, -1));
        } else if (style & (UGCT_CHECKBOX3DRECESS | UGCT_CHECKBOX3DRAISED)) {
            // Recessed wins if both 3D styles are set. It puts the shadow at the top left and the
            // light at the bottom right; raised reverses the effect.
            const bool sunken = (style & UGCT_CHECKBOX3DRECESS) != 0;
            const QColor outerTopLeft = sunken ? UGGetSysColor(UG_COLOR_BTNSHADOW) : QColor(225, 225, 225);
            const QColor outerBottomRight = sunken ? QColor(225, 225, 225) : QColor(Qt::black);
            dc->setPen(outerTopLeft);
            dc->drawLine(box.left, box.top, box.right - 1, box.top);
            dc->drawLine(box.left, box.top, box.left, box.bottom - 1);
            dc->setPen(outerBottomRight);
            dc->drawLine(box.left, box.bottom - 1, box.right - 1, box.bottom - 1);
            dc->drawLine(box.right - 1, box.top, box.right - 1, box.bottom - 1);
        } else {
            dc->setPen(ink);
            dc->drawRect(box.left, box.top, box.Width() - 1, box.Height() - 1);
        }
        // The pattern goes in before the mark, which would otherwise be covered.
        if (value > 1 || cell->GetReadOnly())
            dc->fillRect(interior.ToQRect(), PatternBrush());
        if (value > 0) {
            dc->setPen(value > 1 ? UGGetSysColor(UG_COLOR_BTNSHADOW) : ink);
            const int L = interior.left, T = interior.top, R = interior.right, B = interior.bottom;
            if (style & UGCT_CHECKBOXCHECKMARK) {
                // A short stroke down and a long one up; the long one deliberately ends beyond the
                // interior, at R + 3 and T - 1.
                dc->drawLine(L + 2, B - 4, L + 4, B - 2);
                dc->drawLine(L + 4, B - 2, R + 3, T - 1);
            } else if (style & UGCT_CHECKBOXROUND) {
                dc->setBrush(value > 1 ? PatternBrush() : QBrush(ink));
                dc->drawEllipse(box.ToQRect().adjusted(2, 2, -3, -3));
            } else {
                // The default mark is two crossing diagonals set in from the frame.
                const int l = L + 1, t = T + 1, r = R - 2, b = B - 2;
                dc->drawLine(l, t, r + 1, b + 1);
                dc->drawLine(l, b, r + 1, t - 1);
            }
        }
        dc->restore();
    }
    if (!(style & UGCT_CHECKBOXUSEALIGN)) {
        UGRect caption = inner;
        // The box starts 3 pixels in, so a side of 12 ends at 15 and the caption begins at 18,
        // leaving a gap of 3. The side is held at 0 or more for very low cells.
        caption.left = inner.left + std::max(0, side) + 6;
        // The setting belongs to the type object, which draws other cells too, so it is changed
        // only around this call and then put back.
        const int savedLabel = m_drawLabelText;
        m_drawLabelText = 1;
        DrawText(dc, &caption, 0, col, row, cell, selected, current);
        m_drawLabelText = savedLabel;
    }
}

void CUGCheckBoxType::GetBestSize(QPainter* dc, QSize* size, CUGCell* cell)
{
    // Without a caption the box alone decides the size, so a small fixed one is enough.
    if ((cell->GetCellTypeEx() & UGCT_CHECKBOXUSEALIGN) || !cell->IsPropertySet(UGCELL_TEXT_SET)) {
        *size = QSize(18, 2);
        return;
    }
    // Measures the caption with the same setting that OnDraw uses. The net 18 added to the width
    // matches the caption's offset there: a side of 12 plus 6.
    const int savedLabel = m_drawLabelText;
    m_drawLabelText = 1;
    CUGCellType::GetBestSize(dc, size, cell);
    m_drawLabelText = savedLabel;
    *size = QSize(size->width() - 6 + 24, size->height());
}

// ---------------------------------------------------------------------------------------------
// Side arrows

CUGArrowType::CUGArrowType()
{
    m_canTextEdit = 0;
    m_canOverLap = 0;
}

const char* CUGArrowType::GetName()
{
    return "Side Arrows";
}

const UGTypeGuid* CUGArrowType::GetTypeGuid()
{
    static const UGTypeGuid guid = GuidOf("SideArrow type..");
    return &guid;
}

void CUGArrowType::OnDraw(QPainter* dc, UGRect* rect, int, int, CUGCell* cell, int selected, int current)
{
    UGRect inner;
    DrawBorder(dc, rect, &inner, cell);
    const bool highlighted = Highlighted(m_ctrl, selected, current);
    dc->fillRect(inner.ToQRect(), highlighted ? cell->GetHBackColor() : cell->GetBackColor());
    // Too narrow for an arrow; the border and background have already been painted.
    if (inner.Width() < 4)
        return;
    dc->save();
    dc->setPen(QPen(cell->GetTextColor(), 1));
    const int cx = inner.left + inner.Width() / 2, cy = inner.top + inner.Height() / 2;
    // One arrow around (x, cy) pointing right (dir 1) or left (dir -1).
    auto arrow = [&](int x, int dir) {
        // Three vertical lines, each shorter than the one before, and a final point form the
        // arrowhead; dir mirrors it around x.
        dc->drawLine(x - dir, cy - 3, x - dir, cy + 4);
        dc->drawLine(x, cy - 2, x, cy + 2);
        dc->drawLine(x + dir, cy - 1, x + dir, cy + 1);
        dc->drawPoint(x + 2 * dir, cy);
    };
    // A cell with no extended style of its own is given 16, which matches none of the tests below
    // and so ends as a single arrow to the right.
    const uint32_t style = cell->IsPropertySet(UGCELL_CELLTYPEEX_SET) ? cell->GetCellTypeEx() : 16;
    // The tests go in order, so 64 wins over 128 and both over 32. With 64 the two arrows point
    // away from each other, with 128 towards each other.
    if (style & 64) {
        arrow(cx - 4, -1);
        arrow(cx + 4, 1);
    } else if (style & 128) {
        arrow(cx - 4, 1);
        arrow(cx + 4, -1);
    } else if (style & 32) {
        arrow(cx, -1);
    } else {
        arrow(cx, 1);
    }
    dc->restore();
}

void CUGArrowType::GetBestSize(QPainter*, QSize* size, CUGCell* cell)
{
    // Sets the width only, wider for the two-arrow styles; the height stays as the caller passed
    // it.
    size->setWidth((cell->GetCellTypeEx() & (64 | 128)) ? 14 : 10);
}

// ---------------------------------------------------------------------------------------------
// Ellipsis

CUGEllipsisType::CUGEllipsisType() : m_btnWidth(ScrollBarExtent() + 4)
{
    m_canOverLap = 0;
}

const char* CUGEllipsisType::GetName()
{
    return "Ellipsis Text";
}

const UGTypeGuid* CUGEllipsisType::GetTypeGuid()
{
    static const UGTypeGuid guid = GuidOf("Ellipsis type...");
    return &guid;
}

// The same reserve as in the drop list: the button's width plus the pixel column to its left.
int CUGEllipsisType::GetEditArea(UGRect* rect)
{
    rect->right -= m_btnWidth + 1;
    return 0;
}

// A press on the button only arms it. The click is notified on release, and only if the pointer is
// over the button then, so dragging off cancels it.
int CUGEllipsisType::OnLClicked(int col, int row, int updn, UGRect* rect, QPoint* point)
{
    if (updn) {
        if (point->x() > rect->right - m_btnWidth) {
            m_btnRect = {rect->right - m_btnWidth, rect->top, rect->right, rect->bottom};
            m_pressedCol = col;
            m_pressedRow = row;
            m_pressed = true;
            m_ctrl->RedrawCell(col, row);
            return 1;
        }
        // A press outside the button clears the cell, which makes OnMouseMove ignore the drag that
        // may follow.
        m_pressedCol = m_pressedRow = -1;
        return 0;
    }
    if (!m_pressed)
        return 0;
    // The state is cleared before the notification, so it is already idle while the handler runs.
    // The copies keep the pressed cell, which is the one reported even if the release came over
    // another.
    const int pressedCol = m_pressedCol, pressedRow = m_pressedRow;
    m_pressed = false;
    m_pressedCol = m_pressedRow = -1;
    OnCellTypeNotify(m_ID, pressedCol, pressedRow, UGCT_ELLIPSISBUTTONCLICK, 0);
    m_ctrl->RedrawCell(pressedCol, pressedRow);
    return 1;
}

int CUGEllipsisType::OnMouseMove(int, int, QPoint* point, unsigned keyFlags)
{
    // Without an armed button the move is not handled here.
    if (!(keyFlags & UG_MK_LBUTTON) || m_pressedCol < 0)
        return 0;
    const bool inside = point->x() >= m_btnRect.left && point->x() <= m_btnRect.right && point->y() >= m_btnRect.top &&
                        point->y() <= m_btnRect.bottom;
    // Dragging off the button lifts it and dragging back presses it again; OnLClicked reads this
    // flag on release.
    if (inside != m_pressed) {
        m_pressed = inside;
        m_ctrl->RedrawCell(m_pressedCol, m_pressedRow);
    }
    return inside ? 1 : 0;
}

void CUGEllipsisType::OnDraw(QPainter* dc, UGRect* rect, int col, int row, CUGCell* cell, int selected, int current)
{
    if ((cell->GetCellTypeEx() & UGCT_BUTTONONFOCUS) && !current) {
        CUGCellType::OnDraw(dc, rect, col, row, cell, selected, current);
        return;
    }
    UGRect inner;
    DrawBorder(dc, rect, &inner, cell);
    // The flag is shared by all cells of the type, so the position is compared too, and only the
    // pressed cell shows a sunken button.
    const bool pressed = m_pressed && current && col == m_pressedCol && row == m_pressedRow;
    const UGRect button = DrawButtonFrame(this, dc, inner, m_btnWidth, pressed);
    // Three dots of two pixels' height, three pixels apart, at three quarters of the height.
    const int y = button.top + button.Height() * 3 / 4 - 2;
    // The three dots span 7 pixels, at x, x + 3 and x + 6, and are centred in the button: a width
    // of 20 gives an offset of 6.
    const int x = button.left + (m_btnWidth - 7) / 2;
    for (int i = 0; i < 3; ++i)
        dc->fillRect(QRect(x + 3 * i, y, 1, 2), Qt::black);
    UGRect text{inner.left, inner.top, button.left - 1, inner.bottom};
    DrawText(dc, &text, 0, col, row, cell, selected, current);
}

void CUGEllipsisType::GetBestSize(QPainter* dc, QSize* size, CUGCell* cell)
{
    CUGCellType::GetBestSize(dc, size, cell);
    // Room for the button is added only if it is shown all the time, as for the drop list.
    if (!(cell->GetCellTypeEx() & UGCT_BUTTONONFOCUS))
        size->setWidth(size->width() + m_btnWidth);
}
