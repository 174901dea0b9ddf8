// The normal cell type: borders, background, picture and text, with text that runs on into empty
// neighbours to its right.
#include "panel/grid/ug_cell_type.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPixmap>
#include <algorithm>

#include "panel/grid/ug_ctrl.h"

namespace {

// Clear pixels on each side of a picture. DrawBitmap also writes this margin out as plain numbers:
// each 4 there is twice this value and the 2 in the top position is the value itself, so they have
// to change together.
constexpr int kBitmapMargin = 2;

// A null text becomes an empty string, so callers can measure and draw the result without a test
// of their own. The cell isn't const because GetText may have to build the display text of a
// number.
QString TextOf(CUGCell* cell, bool label)
{
    if (label) {
        const char* text = cell->GetLabelText();
        return text != nullptr ? QString::fromUtf8(text) : QString();
    }
    const char* text = cell->GetText();
    return text != nullptr ? QString::fromUtf8(text) : QString();
}

// The order of preference is the given font, then the painter's current font, then the
// application's default. GetBestSize passes the cell's font or else the sheet's, so the painter's
// font counts only when neither is there.
QFontMetrics MetricsOf(QPainter* dc, const QFont* font)
{
    if (font != nullptr)
        return QFontMetrics(*font);
    return dc != nullptr ? dc->fontMetrics() : QFontMetrics(QFont());
}

// x2 is exclusive, like the right edge of a UGRect, while drawLine paints both of its end points;
// hence the minus one. From 10 to 15 the pixels 10 to 14 are painted, and an empty or reversed
// span paints nothing.
void HLine(QPainter* dc, int y, int x1, int x2)
{
    if (x2 > x1)
        dc->drawLine(x1, y, x2 - 1, y);
}

void VLine(QPainter* dc, int x, int y1, int y2)
{
    if (y2 > y1)
        dc->drawLine(x, y1, x, y2 - 1);
}

}  // namespace

QSize UGMeasureText(QPainter* dc, const QString& text, int wrapWidth)
{
    const QFontMetrics metrics = dc != nullptr ? dc->fontMetrics() : QFontMetrics(QFont());
    if (wrapWidth > 0) {
        // The height of 100000 stands for no limit, so the text is broken by the width alone and
        // the returned height grows with the number of lines.
        const QRect bounds = metrics.boundingRect(QRect(0, 0, wrapWidth, 100000), Qt::TextWordWrap, text);
        return bounds.size();
    }
    return QSize(metrics.horizontalAdvance(text), metrics.height());
}

CUGGridInfo* CUGCellType::Sheet() const
{
    // A type that has not been added to a control has no sheet. Callers test for null and use
    // fixed fallbacks, such as a margin of 4 in DrawText.
    return m_ctrl != nullptr ? m_ctrl->Sheet() : nullptr;
}

// Text may run on only from a cell with no extended style bit, outside a join, whose left
// alignment is explicitly marked as set. A cell without the alignment property stays within its
// own borders. GetLeftOverflow asks this of the source cell, OnDraw of the cell being drawn.
int CUGCellType::CanOverflow(const CUGCell* cell) const
{
    if (cell->GetCellTypeEx() != 0 || cell->IsPropertySet(UGCELL_JOIN_SET))
        return 0;
    if (!cell->IsPropertySet(UGCELL_ALIGNMENT_SET) || !(cell->GetAlignment() & UG_ALIGNLEFT))
        return 0;
    return m_canOverLap ? 1 : 0;
}

// Returns the width used up by the picture and its margins, by which DrawText moves the text. A
// picture too tall for the row is scaled down, but one too wide is cut off on the right. A 32 by
// 32 picture in a row of 20 is drawn 16 by 16; if the rectangle is only 14 wide, 10 pixels are
// shown and 14 is returned.
int CUGCellType::DrawBitmap(QPainter* dc, const QPixmap* bitmap, UGRect* rect, const QColor& backColor)
{
    const int pictureWidth = bitmap->width();
    const int pictureHeight = bitmap->height();
    const int height = rect->Height();
    dc->fillRect(QRect(rect->left, rect->top, pictureWidth + 2 * kBitmapMargin, height), backColor);
    int drawWidth = pictureWidth;
    int drawHeight = pictureHeight;
    int y = rect->top + (height - pictureHeight) / 2;
    if (pictureHeight > height - 4) {
        drawHeight = std::max(0, height - 4);
        // The scale is worked out in whole percent: height 16 for a picture of 32 gives 50
        // percent, so a width of 32 becomes 16. An extremely tall picture can round down to a
        // width of 0, which the test before drawing catches; that test also protects the division
        // by drawWidth.
        drawWidth = pictureHeight > 0 ? (drawHeight * 100 / pictureHeight) * pictureWidth / 100 : 0;
        y = rect->top + 2;
    }
    const int shownWidth = std::min(drawWidth, std::max(0, rect->Width() - 4));
    if (shownWidth > 0 && drawHeight > 0 && drawWidth > 0) {
        // Takes the matching left part of the source so that a cut picture isn't squeezed: with 10
        // of 16 scaled pixels shown, 32 * 10 / 16 gives the first 20 source pixels.
        const int sourceWidth = pictureWidth * shownWidth / drawWidth;
        dc->drawPixmap(QRect(rect->left + kBitmapMargin, y, shownWidth, drawHeight), *bitmap,
                       QRect(0, 0, sourceWidth, pictureHeight));
    }
    return shownWidth + 4;
}

// Paints the lines inside rect and returns in rectOut what they leave free. rectOut is written on
// the early return too, so OnDraw can use it in either case.
void CUGCellType::DrawBorder(QPainter* dc, UGRect* rect, UGRect* rectOut, CUGCell* cell)
{
    const CUGGridInfo* gi = Sheet();
    bool gridLines = gi != nullptr && gi->enableGridLines;
    const bool hasBorder = cell->IsPropertySet(UGCELL_BORDERSTYLE_SET) != 0;
    *rectOut = *rect;
    if (!hasBorder && !gridLines)
        return;
    const int style = cell->GetBorder() & 0xFFFF;
    // A raised or recessed edge takes the place of the grid lines, which would otherwise run
    // through its outer ring.
    if (style & (UG_BDR_RAISED | UG_BDR_RECESSED))
        gridLines = false;
    const QPen linePen = cell->GetBorderColor() != nullptr ? *cell->GetBorderColor()
                         : gi != nullptr                   ? gi->gridLinePen
                                                           : QPen(QColor(0xDC, 0xDC, 0xDC), 0);
    const QPen gridPen = gi != nullptr ? gi->gridLinePen : linePen;

    // Lines per side: left, top, right, bottom.
    int lines[4];
    for (int side = 0; side < 4; ++side) {
        // Each side has one bit in each of three groups of four: 0x1 to 0x8 for one line, 0x10 to
        // 0x80 for two, 0x100 to 0x800 for three. The widest one set wins. Style 0x42 gives the
        // top one line and the right side two.
        lines[side] = (style & (0x100 << side)) ? 3 : (style & (0x10 << side)) ? 2 : (style & (0x1 << side)) ? 1 : 0;
    }
    const UGRect r = *rect;
    dc->save();
    dc->setRenderHint(QPainter::Antialiasing, false);
    dc->setPen(linePen);
    for (int i = 0; i < lines[0]; ++i)
        VLine(dc, r.left + i, r.top, r.bottom);
    for (int i = 0; i < lines[1]; ++i)
        HLine(dc, r.top + i, r.left, r.right);
    for (int i = 0; i < lines[2]; ++i)
        VLine(dc, r.right - 1 - i, r.top, r.bottom);
    for (int i = 0; i < lines[3]; ++i)
        HLine(dc, r.bottom - 1 - i, r.left, r.right);
    if (gridLines) {
        dc->setPen(gridPen);
        // Grid lines are drawn on the right and bottom only, because the left and top neighbours
        // supply the other two. A side with its own border keeps it. The count becomes 1 so that
        // the inner rectangle leaves the line out and the background doesn't paint over it.
        if (lines[2] == 0) {
            VLine(dc, r.right - 1, r.top, r.bottom);
            lines[2] = 1;
        }
        if (lines[3] == 0) {
            HLine(dc, r.bottom - 1, r.left, r.right);
            lines[3] = 1;
        }
    }
    if (style & (UG_BDR_RAISED | UG_BDR_RECESSED)) {
        const int n = gi != nullptr ? gi->threeDHeight : 1;
        const QPen& light = (style & UG_BDR_RAISED) ? m_ctrl->HighlightPen() : m_ctrl->ShadowPen();
        const QPen& dark = (style & UG_BDR_RAISED) ? m_ctrl->ShadowPen() : m_ctrl->HighlightPen();
        for (int i = 0; i < n; ++i) {
            dc->setPen(light);
            dc->drawLine(r.left + i, r.bottom - 1 - i, r.left + i, r.top + i);
            dc->drawLine(r.left + i, r.top + i, r.right - 1 - i, r.top + i);
            dc->setPen(dark);
            dc->drawLine(r.right - 1 - i, r.top + i, r.right - 1 - i, r.bottom - 1 - i);
            dc->drawLine(r.right - 1 - i, r.bottom - 1 - i, r.left + i, r.bottom - 1 - i);
        }
        for (int& side : lines)
            side = std::max(side, n);
    }
    dc->restore();
    rectOut->left = r.left + lines[0];
    rectOut->top = r.top + lines[1];
    rectOut->right = r.right - lines[2];
    rectOut->bottom = r.bottom - lines[3];
}

void CUGCellType::DrawBackground(QPainter* dc, UGRect* rect, const QColor& backColor, int, int, CUGCell*, int, int)
{
    dc->fillRect(rect->ToQRect(), backColor);
    // Keeps text drawn later from filling its own box over the background just painted.
    dc->setBackgroundMode(Qt::TransparentMode);
}

// Draws in layers: background, picture, then clipped text. offset is 0 for a cell's own text and
// negative for text that starts in a column further left. rect->left and the painter's font are
// put back at the end; the pen keeps the text colour.
void CUGCellType::DrawText(QPainter* dc, UGRect* rect, int offset, int, int row, CUGCell* cell, int selected,
                           int current)
{
    const CUGGridInfo* gi = Sheet();
    const uint32_t style = cell->GetCellTypeEx();
    const QString text = TextOf(cell, m_drawLabelText || (style & UGCT_NORMALLABELTEXT));
    const int alignment = cell->GetAlignment();
    const QFont previousFont = dc->font();
    if (cell->GetFont() != nullptr)
        dc->setFont(*cell->GetFont());

    QColor textColor = cell->GetTextColor();
    QColor backColor = cell->GetBackColor();
    // Disabled is tested before selection, so a disabled cell keeps its normal background and grey
    // text even when it is selected or current.
    if (style & UGCT_DISABLED) {
        textColor = QColor(140, 140, 140);
    } else if (selected || (current && gi != nullptr && (gi->currentCellMode & 2))) {
        textColor = cell->GetHTextColor();
        backColor = cell->GetHBackColor();
    }
    dc->setPen(textColor);
    DrawBackground(dc, rect, backColor, row, 0, cell, current, selected);

    const int savedLeft = rect->left;
    if (const QPixmap* bitmap = cell->GetBitmap()) {
        // For text that runs on, the picture belongs at the start of the source cell, so the
        // offset grows instead of the rectangle: -80 with a picture using 20 becomes -60. For a
        // cell's own picture the left edge moves, and centred text is then centred in the
        // remaining space.
        if (offset != 0) {
            UGRect at = *rect;
            at.left = rect->left + offset;
            offset += DrawBitmap(dc, bitmap, &at, backColor);
        } else {
            rect->left += DrawBitmap(dc, bitmap, rect, backColor);
        }
    }

    const int margin = gi != nullptr ? gi->marginWidth : 4;
    const QFontMetrics metrics = dc->fontMetrics();
    const int textWidth = metrics.horizontalAdvance(text);
    const int textHeight = metrics.height();
    int x;
    if (alignment & UG_ALIGNCENTER)
        x = rect->left + (rect->Width() - textWidth) / 2;
    else if (alignment & UG_ALIGNRIGHT)
        x = rect->right - margin - textWidth;
    else
        x = rect->left + margin + offset;
    // Only the left-aligned branch above uses the offset, in keeping with CanOverflow. With the
    // left edge at 200, margin 4 and offset -80 the text starts at 124, and the clip shows it from
    // its 76th pixel on.
    int y;
    if (alignment & UG_ALIGNVCENTER)
        y = rect->top + (rect->Height() - textHeight) / 2;
    else if (alignment & UG_ALIGNBOTTOM)
        y = rect->bottom - textHeight - 1;
    else
        y = rect->top + 1;
    // Lets text that runs on paint over the grid line at the neighbour's right edge, so that
    // letters aren't cut there.
    if (offset < 0)
        rect->left -= 1;

    dc->save();
    dc->setClipRect(rect->ToQRect(), Qt::IntersectClip);
    if (style & UGCT_NORMALMULTILINE) {
        QRect box = rect->ToQRect();
        int flags = Qt::TextWordWrap | Qt::AlignTop;
        if (alignment & UG_ALIGNCENTER) {
            flags |= Qt::AlignHCenter;
        } else if (alignment & UG_ALIGNRIGHT) {
            flags |= Qt::AlignRight;
            box.setRight(box.right() - margin - offset);
        } else {
            flags |= Qt::AlignLeft;
            box.setLeft(box.left() + margin + offset);
        }
        dc->drawText(box, flags, text);
    } else if (style & UGCT_NORMALELLIPSIS) {
        const QRect box(rect->left + 3, y, std::max(0, rect->Width() - 3), std::max(0, rect->bottom - y));
        dc->drawText(box, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                     metrics.elidedText(text, Qt::ElideRight, box.width()));
    } else {
        // drawText takes the baseline, while y is the top of the line; the ascent makes up the
        // difference.
        dc->drawText(x, y + metrics.ascent(), text);
    }
    dc->restore();
    rect->left = savedLeft;
    dc->setFont(previousFont);
}

// Finds the cell to the left whose text reaches into col, fills cell with it and returns the
// negative distance from its left edge to that of col; 0 means none. srcCol is written only on
// success, but cell may be overwritten even when 0 is returned.
int CUGCellType::GetLeftOverflow(QPainter* dc, int col, int row, int* srcCol, CUGCell* cell)
{
    const CUGGridInfo* gi = Sheet();
    if (gi == nullptr || !gi->enableCellOverLap)
        return 0;
    int source = col;
    if (m_ctrl->GetDataSource(col)->GetPrevNonBlankCol(&source, row) != 0)
        return 0;
    m_ctrl->GetCell(source, row, cell);
    CUGCellType* type = m_ctrl->GetCellType(cell->GetCellType());
    QSize size(m_ctrl->GetColWidth(source), m_ctrl->GetRowHeight(row));
    type->GetBestSize(dc, &size, cell);
    const int textWidth = size.width();
    if (textWidth <= m_ctrl->GetColWidth(source) || !type->CanOverflow(cell))
        return 0;
    // Adds up the widths from the source column to the one before col. With a text of 150 and
    // columns of 60 and 50 before col, the sum is 110 and the result -110. If another column of 50
    // lay between, 160 would exceed 150: the text ends before col.
    int sum = 0;
    for (int c = source; c < col; ++c) {
        sum += m_ctrl->GetColWidth(c);
        if (sum > textWidth)
            return 0;
    }
    *srcCol = source;
    return -sum;
}

const char* CUGCellType::GetName()
{
    return "Normal Cell Type (default)";
}

const UGTypeGuid* CUGCellType::GetTypeGuid()
{
    // Static, so the returned pointer stays valid after the call.
    static const UGTypeGuid guid{0x4e, 0x6f, 0x72, 0x6d, 0x61, 0x6c, 0x20, 0x43,
                                 0x65, 0x6c, 0x6c, 0x20, 0x54, 0x79, 0x70, 0x65};
    return &guid;
}

int CUGCellType::GetEditArea(UGRect*)
{
    return 0;
}

int CUGCellType::OnLClicked(int, int, int, UGRect*, QPoint*)
{
    return 0;
}
int CUGCellType::OnRClicked(int, int, int, UGRect*, QPoint*)
{
    return 0;
}
int CUGCellType::OnDClicked(int, int, UGRect*, QPoint*)
{
    return 0;
}
int CUGCellType::OnKeyDown(int, int, unsigned*)
{
    return 0;
}
int CUGCellType::OnKeyUp(int, int, unsigned*)
{
    return 0;
}
int CUGCellType::OnCharDown(int, int, unsigned*)
{
    return 0;
}
int CUGCellType::OnMouseMove(int, int, QPoint*, unsigned)
{
    return 0;
}

// An empty cell first looks for text running in from the left and then draws its own border around
// the source cell's text; otherwise the cell draws itself. rect comes back shrunk to the area
// inside the border.
void CUGCellType::OnDraw(QPainter* dc, UGRect* rect, int col, int row, CUGCell* cell, int selected, int current)
{
    const CUGGridInfo* gi = Sheet();
    if (gi != nullptr && gi->enableCellOverLap && CanOverflow(cell)) {
        if (cell->GetTextLength() == 0) {
            int source = col;
            CUGCell sourceCell;
            const int offset = GetLeftOverflow(dc, col, row, &source, &sourceCell);
            if (offset != 0) {
                UGRect inner;
                DrawBorder(dc, rect, &inner, cell);
                *rect = inner;
                DrawText(dc, rect, offset, source, row, &sourceCell, selected, current);
                // The text may reach further still, so the right neighbour is queued as well, and
                // the repainting passes from cell to cell along the run.
                m_ctrl->GridRedrawList().AddCell(col + 1, row);
                return;
            }
        } else {
            // Text that was changed here may now reach further or less far into the right
            // neighbour, so that cell has to be drawn again.
            m_ctrl->GridRedrawList().AddCell(col + 1, row);
        }
    }
    UGRect inner;
    DrawBorder(dc, rect, &inner, cell);
    *rect = inner;
    DrawText(dc, rect, 0, col, row, cell, selected, current);
}

int CUGCellType::DrawFocusRect(QPainter*, UGRect*, int, int)
{
    return 0;
}
void CUGCellType::OnSetFocus(int, int, CUGCell*) {}
void CUGCellType::OnKillFocus(int, int, CUGCell*) {}
void CUGCellType::OnChangingCellWidth(int, int, int*) {}
void CUGCellType::OnSizingCellWidth(int, int, int*) {}
void CUGCellType::OnChangingCellHeight(int, int, int*) {}
void CUGCellType::OnSizingCellHeight(int, int, int*) {}

// size is both input and output: the width coming in is where multi-line text wraps, the height is
// the row height to which a picture is scaled. What goes out is the space needed, with 6 pixels
// added to the width and 2 to the height.
void CUGCellType::GetBestSize(QPainter* dc, QSize* size, CUGCell* cell)
{
    const CUGGridInfo* gi = Sheet();
    const QFont* font = cell->GetFont() != nullptr ? cell->GetFont() : (gi != nullptr ? gi->defFont : nullptr);
    const QFontMetrics metrics = MetricsOf(dc, font);
    int pictureWidth = 0;
    // The picture's width at full row height: 40 wide and 30 high in a row of 20 gives 26. Testing
    // the height avoids a division by zero for an empty picture.
    if (const QPixmap* bitmap = cell->GetBitmap(); bitmap != nullptr && bitmap->height() > 0)
        pictureWidth = int(double(size->height()) / bitmap->height() * bitmap->width());
    const uint32_t style = cell->GetCellTypeEx();
    const QString text = TextOf(cell, m_drawLabelText || (style & UGCT_NORMALLABELTEXT));
    QSize textSize;
    if ((style & ~uint32_t(UGCT_NORMALSINGLELINE) & (UGCT_NORMALMULTILINE)) != 0 && size->width() > 0) {
        textSize = metrics.boundingRect(QRect(0, 0, size->width(), 100000), Qt::TextWordWrap, text).size();
    } else {
        textSize = QSize(metrics.horizontalAdvance(text), metrics.height());
    }
    *size = QSize(textSize.width() + pictureWidth + 6, textSize.height() + 2);
}

void CUGCellType::OnScrolled(int, int, CUGCell*) {}
int CUGCellType::OnSystemChange()
{
    return 0;
}
intptr_t CUGCellType::OnMessage(intptr_t)
{
    return 0;
}

int CUGCellType::OnCellTypeNotify(long id, int col, int row, long msg, intptr_t param)
{
    // Without a control the answer is 1, the same as the control's default handler gives.
    return m_ctrl != nullptr ? m_ctrl->OnCellTypeNotify(id, col, row, msg, param) : 1;
}
