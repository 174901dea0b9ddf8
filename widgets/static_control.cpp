// Painting of CxStatic. Qt double-buffers every widget, so the picture is composed in the backing store
// and a transparent control simply leaves the parent's picture beneath its text.
#include "widgets/static_control.h"

#include <QFontMetrics>
#include <QLinearGradient>
#include <QPainter>

#include "widgets/color_ref.h"
#include "widgets/drawing_aids.h"

namespace {
// The frame's outer line is the button shadow darkened by this much per channel.
constexpr int kFrameDarkening = 0x30;
}  // namespace

// The control paints in layers: a background, then the optional frame, then the text. The setters
// store state, and most ask for a repaint; paintEvent alone turns that state into a picture. It
// picks one background and reaches the bitmap, gradient and text through virtual methods, so a
// derived class can replace a layer and keep the rest. The opaque-paint attribute has to follow
// the transparent flag, because it decides whether Qt paints the parent beneath the control first.
CxStatic::CxStatic(QWidget* parent, const QString& text, int style) : QWidget(parent), m_text(text), m_style(style)
{
    m_textColor = palette().color(QPalette::WindowText);
    m_bkColor = palette().color(QPalette::Button);
    m_gradientColor = m_bkColor;
    m_firstGradientColor = m_bkColor;
    m_font = font();
    setAttribute(Qt::WA_OpaquePaintEvent, true);
}

CxStatic::~CxStatic() = default;

// The first colour is stored twice, as the solid fill and as the start of the gradient, so the
// kind alone decides which one paintEvent uses. Passing false for redraw lets several changes
// share one later repaint.
void CxStatic::SetBkColor(const QColor& color, const QColor& gradientColor, int kind, bool redraw)
{
    m_firstGradientColor = color;
    m_gradientColor = gradientColor;
    m_bkKind = kind;
    m_bkColor = color;
    if (redraw)
        update();
}

void CxStatic::SetTransparent(bool transparent)
{
    m_transparent = transparent;
    // A transparent control lets Qt paint the parent beneath it first.
    setAttribute(Qt::WA_OpaquePaintEvent, !transparent);
    update();
}

// The highlight and shadow colours show only while Set3DText has the effect switched on.
void CxStatic::SetTextColor(const QColor& text, const QColor& highlight, const QColor& shadow, bool redraw)
{
    m_textColor = text;
    m_highlightColor = highlight;
    m_shadowColor = shadow;
    if (redraw)
        update();
}

// One offset serves both directions, so the highlight and shadow copies lie on a diagonal through
// the text.
void CxStatic::Set3DText(bool effect, bool sunken, int offset)
{
    m_effect = effect;
    m_sunken = sunken;
    m_offsetX = offset;
    m_offsetY = offset;
    update();
}

void CxStatic::SetText(const QString& text)
{
    m_text = text;
    if (m_transparent && parentWidget()) {
        // Repaint the parent a pixel around the control, so no trace of the old text stays.
        parentWidget()->update(geometry().adjusted(-1, -1, 1, 1));
    }
    update();
}

void CxStatic::SetFont(const QFont& font, bool redraw)
{
    m_font = font;
    if (redraw)
        update();
}

// Heights of 14 and -14 both give a font of 14 pixels, and 0 falls back to 12. A weight of 0 or
// less leaves the weight of the new font as it is.
void CxStatic::SetFont(const QString& faceName, int pixelHeight, int weight, bool redraw)
{
    QFont font(faceName.left(31));
    // A negative height is the character height without internal leading, as the views give it.
    font.setPixelSize(pixelHeight < 0 ? -pixelHeight : (pixelHeight > 0 ? pixelHeight : 12));
    if (weight > 0)
        font.setWeight(QFont::Weight(qBound(1, weight, 1000)));
    SetFont(font, redraw);
}

void CxStatic::SetBitmap(const QPixmap& bitmap)
{
    // Nothing clears this flag again, and paintEvent tests it first, so from here on the bitmap
    // takes precedence over transparency and background colours.
    m_hasBitmap = true;
    m_bitmap = bitmap;
    update();
}

// A path that yields no picture returns false and leaves the control as it was.
bool CxStatic::SetBitmap(const QString& resourcePath)
{
    QPixmap bitmap(resourcePath);
    if (bitmap.isNull())
        return false;
    // The picture replaces the see-through background, so the flag and the attribute are switched
    // back together before the bitmap is stored.
    m_transparent = false;
    setAttribute(Qt::WA_OpaquePaintEvent, true);
    SetBitmap(bitmap);
    return true;
}

void CxStatic::paintEvent(QPaintEvent*)
{
    QPainter target(this);
    const QRect client = rect();
    target.setBackground(m_bkColor);
    CMyMemDC memory(&target, client, m_transparent);
    QPainter& painter = *memory.painter();

    // The order of the tests is the precedence: bitmap, transparency, then the background kind. A
    // kind not named here is painted as one plain gradient.
    if (m_hasBitmap) {
        DrawBitmap(painter, client);
    } else if (m_transparent) {
        // the parent's picture stays
    } else if (m_bkKind == kSolid) {
        painter.fillRect(client, m_bkColor);
    } else if (m_bkKind == kGradientMirror) {
        // An odd height puts the extra row in the lower half: 25 rows split into 12 and 13, with
        // no row left out or painted twice.
        const int mid = client.top() + client.height() / 2;
        DrawGradient(painter, QRect(client.left(), client.top(), client.width(), mid - client.top()), m_bkKind,
                     m_firstGradientColor, m_gradientColor);
        // The colours are swapped for the lower half, so both halves meet in the second colour and
        // the outer edges share the first.
        DrawGradient(painter, QRect(client.left(), mid, client.width(), client.bottom() + 1 - mid), m_bkKind,
                     m_gradientColor, m_firstGradientColor);
    } else if (m_bkKind == kGradientTwice) {
        DrawGradient(painter, client, m_bkKind, m_firstGradientColor, m_gradientColor);
        DrawGradient(painter, client, m_bkKind, m_gradientColor, m_firstGradientColor);
    } else {
        DrawGradient(painter, client, m_bkKind, m_firstGradientColor, m_gradientColor);
    }

    if (m_frame)
        DrawFrame(painter, client);

    if (!m_text.isEmpty()) {
        const QFont previous = painter.font();
        painter.setFont(m_font);
        // The margins are taken off both sides, so a margin of 4 makes the text area 8 pixels
        // narrower.
        DrawText(painter, client.adjusted(m_marginX, m_marginY, -m_marginX, -m_marginY), m_text);
        painter.setFont(previous);
    }
}

// Draws two open lines, one pixel apart, along the edges. In a control of 100 by 40 the outer one
// runs from (100, 0) by (0, 0), (0, 38) and (98, 38) to (98, -1), and the inner one from (0, 39)
// by (99, 39), (99, 1) and (1, 1) to (1, 38). The points at 100 and -1 lie just outside and are
// clipped.
void CxStatic::DrawFrame(QPainter& painter, const QRect& client)
{
    // Exclusive right and bottom, as the frame's coordinates count them.
    const int left = client.left();
    const int top = client.top();
    const int right = client.right() + 1;
    const int bottom = client.bottom() + 1;
    const QColor shadow = palette().color(QPalette::Dark);
    {
        // The block ends the life of this pen before the one for the inner line is created.
        CSelPen pen(&painter, widgets::Darkened(shadow, kFrameDarkening));
        const QPoint outer[] = {
            {right, top}, {left, top}, {left, bottom - 2}, {right - 2, bottom - 2}, {right - 2, top - 1}};
        painter.drawPolyline(outer, 5);
    }
    CSelPen pen(&painter, shadow);
    const QPoint inner[] = {
        {left, bottom - 1}, {right - 1, bottom - 1}, {right - 1, top + 1}, {left + 1, top + 1}, {left + 1, bottom - 2}};
    painter.drawPolyline(inner, 5);
}

void CxStatic::DrawGradient(QPainter& painter, const QRect& rect, int kind, const QColor& start, const QColor& end)
{
    // The mirrored kind can pass an empty part: a control one pixel high has an upper half of
    // height 0.
    if (rect.isEmpty())
        return;
    // Kind 1 runs left to right, every other kind top to bottom.
    const QPointF to =
        kind == kGradientHorizontal ? QPointF(rect.right() + 1, rect.top()) : QPointF(rect.left(), rect.bottom() + 1);
    // The gradient ends one pixel past the last row or column, so its length equals the size of
    // the rectangle.
    QLinearGradient gradient(rect.topLeft(), to);
    gradient.setColorAt(0, start);
    gradient.setColorAt(1, end);
    painter.fillRect(rect, gradient);
}

void CxStatic::DrawBitmap(QPainter& painter, const QRect& rect)
{
    // Centred in its own size; a larger bitmap is clipped by the control.
    const int x = rect.left() + (rect.width() - m_bitmap.width()) / 2;
    // The difference may be negative: a bitmap 80 high in a control 50 high starts at -15 and
    // loses 15 rows at the top and at the bottom.
    const int y = rect.top() + (rect.height() - m_bitmap.height()) / 2;
    painter.drawPixmap(x, y, m_bitmap);
}

void CxStatic::DrawText(QPainter& painter, const QRect& area, const QString& text)
{
    int flags = Qt::TextWordWrap;
    // If both alignment bits are set, right wins over centre.
    if (m_style & kAlignRight)
        flags |= Qt::AlignRight;
    else if (m_style & kAlignCenter)
        flags |= Qt::AlignHCenter;
    else
        flags |= Qt::AlignLeft;
    flags |= (m_style & kNoPrefix) ? 0 : Qt::TextShowMnemonic;
    if (text.contains(u'\t'))
        flags |= Qt::TextExpandTabs;

    QRect rect = area;
    const QFontMetrics metrics(painter.font());
    // No vertical alignment flag is set, so text starts at the top of the rectangle, and lowering
    // that top by half the free height centres one line. With 40 pixels and a font 16 high, 24 are
    // free and the top moves down by 12.
    if (m_style & kCenterImage) {
        const int freeHeight = rect.height() - metrics.height();
        rect.setTop(rect.top() + freeHeight / 2);
    }
    QString shown = text;
    // Shortening uses the metrics of the painter's current font, so the caller must set the font
    // first, as paintEvent does. With both ellipsis bits set, the cut is made in the middle.
    if (m_style & (kEndEllipsis | kPathEllipsis))
        shown = metrics.elidedText(text, (m_style & kPathEllipsis) ? Qt::ElideMiddle : Qt::ElideRight, rect.width());

    const QPen previous = painter.pen();
    if (m_effect) {
        // With an offset of 1, raised text has its highlight at (-1, -1) and its shadow at (1, 1);
        // sunken text swaps the two places.
        const QPoint away = m_sunken ? QPoint(m_offsetX, m_offsetY) : QPoint(-m_offsetX, -m_offsetY);
        painter.setPen(m_highlightColor);
        painter.drawText(rect.translated(away), flags, shown);
        painter.setPen(m_shadowColor);
        painter.drawText(rect.translated(-away), flags, shown);
    }
    // The text itself is drawn last, so it lies over both shifted copies and only their edges
    // show.
    painter.setPen(m_textColor);
    painter.drawText(rect, flags, shown);
    painter.setPen(previous);
}
