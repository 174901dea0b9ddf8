// Layout and painting of COXBitmapButton.
#include "widgets/bitmap_button.h"

#include <QBitmap>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>
#include <algorithm>

#include "widgets/tooltip.h"

namespace {

// A box cut to the room: its size, and the size drawn in it (room plus twice the margin, never
// below 0) when cut, else the measured size.
struct Fitted {
    // The space taken in the layout, margins included; a neighbour is placed after it.
    int box;
    int drawn;
};

// Margins are subtracted, so a negative one widens the box: a 40 pixel image with margin -5 needs
// 50. In a room of 40 that is cut to box 40, drawn 30; in a room of 8 the drawn size would be -2
// and is held at 0.
Fitted Fit(int box, int measured, int room, int margin)
{
    if (box > room)
        return {room, std::max(0, room + 2 * margin)};
    return {box, measured};
}

// Turns a size without area into the null rectangle, which the pressed shift skips and the
// painting leaves out.
QRect MakeRect(int x, int y, int width, int height)
{
    return (width <= 0 || height <= 0) ? QRect() : QRect(x, y, width, height);
}

// Grey level of a colour, quantised to four levels.
int QuantisedGrey(QRgb colour)
{
    // The weights add up to 255, so white stays 255 and a neutral grey keeps its level: 100 gives
    // 100, which the next line turns into 128.
    const int level = (qRed(colour) * 77 + qGreen(colour) * 153 + qBlue(colour) * 25) / 255;
    return level < 64 ? 0 : level < 160 ? 128 : level < 224 ? 192 : 255;
}

}  // namespace

void CalcButtonLayout(const ButtonLayoutValues& values, const QSize& button, const QSize& image, const QSize& text,
                      bool pressed, QRect* imageRect, QRect* textRect)
{
    const int W = button.width();
    const int H = button.height();
    const int mx = values.imageMargin.x(), my = values.imageMargin.y();
    const int tx = values.textMargin.x(), ty = values.textMargin.y();
    const bool hasImage = !image.isEmpty();
    const bool hasText = !text.isEmpty();
    QRect imageResult, textResult;

    // The text claims its width first and the image gets the rest. With the default margins, a
    // 100x40 button, a 20x20 image and a 50x16 text: the text box is 57 wide, leaving 43, and the
    // image box of 30 fits. The image lands at (5, 10) in its own size, the text at (30, 12).
    if (hasImage && hasText) {
        // A text box cut to W is drawn W + tx wide: its margin counts once across.
        const int textBoxWidth = std::min(text.width() - tx, W);
        const int textDrawnWidth = text.width() - tx > W ? std::max(0, W + tx) : text.width();
        const Fitted textHeight = Fit(text.height() - 2 * ty, text.height(), H, ty);
        const int room = W - textBoxWidth;
        const Fitted imageWidth = Fit(image.width() - 2 * mx, image.width(), room, mx);
        const Fitted imageHeight = Fit(image.height() - 2 * my, image.height(), H, my);
        // With no image width left, the text loses its margin on both sides. A text box that fills
        // W leaves room 0, so with a negative mx this case applies and not the W + tx width.
        const int drawnTextWidth = imageWidth.drawn == 0 ? textBoxWidth + 2 * tx : textDrawnWidth;
        imageResult = MakeRect(-mx, (H - imageHeight.box) / 2 - my, imageWidth.drawn, imageHeight.drawn);
        // The text starts right at the end of the image box, without tx, unlike the caption alone
        // below, which is centred and moved by its margin.
        textResult = MakeRect(imageWidth.box, (H - textHeight.box) / 2 - ty, drawnTextWidth, textHeight.drawn);
    } else if (hasText) {
        const Fitted width = Fit(text.width() - 2 * tx, text.width(), W, tx);
        const Fitted height = Fit(text.height() - 2 * ty, text.height(), H, ty);
        textResult = MakeRect((W - width.box) / 2 - tx, (H - height.box) / 2 - ty, width.drawn, height.drawn);
    } else if (hasImage) {
        const Fitted width = Fit(image.width() - 2 * mx, image.width(), W, mx);
        const Fitted height = Fit(image.height() - 2 * my, image.height(), H, my);
        imageResult = MakeRect((W - width.box) / 2 - mx, (H - height.box) / 2 - my, width.drawn, height.drawn);
    }
    // Applied after the fitting, so a pressed button moves its content without changing its size.
    if (pressed) {
        if (!imageResult.isNull())
            imageResult.translate(values.pressedOffset);
        if (!textResult.isNull())
            textResult.translate(values.pressedOffset);
    }
    // Either output may be null when the caller needs just the other rectangle.
    if (imageRect)
        *imageRect = imageResult;
    if (textRect)
        *textRect = textResult;
}

COXBitmapButton::COXBitmapButton(QWidget* parent, const QString& windowText) : QPushButton(parent)
{
    SetWindowText(windowText);
}

COXBitmapButton::~COXBitmapButton() = default;

QString COXBitmapButton::GetSubString(const QString& text, int index, QChar separator)
{
    // Pieces count from 1, so 0 or less must be stopped here before index - 1 is used.
    if (index < 1)
        return QString();
    const QStringList pieces = text.split(separator);
    return index <= pieces.size() ? pieces[index - 1] : QString();
}

void COXBitmapButton::SetWindowText(const QString& windowText)
{
    m_windowText = windowText;
    // QPushButton gets the caption alone; the full text with the tip stays in m_windowText.
    setText(GetText());
    UpdateTool();
}

void COXBitmapButton::SetToolTipText(const QString& tip)
{
    // Rebuilds the window text from the present caption, so an old tip is replaced, and an empty
    // tip drops the line feed too. Of a tip with several lines, GetToolTipText returns the first,
    // since it reads piece 2.
    SetWindowText(tip.isEmpty() ? GetText() : GetText() + u'\n' + tip);
}

void COXBitmapButton::UpdateTool()
{
    if (!m_toolTip)
        return;
    // The tool is removed and added again because it is registered with the text and rectangle of
    // this moment; both may have changed. With an empty tip it stays removed.
    m_toolTip->DelTool(this, kToolId);
    if (!GetToolTipText().isEmpty())
        m_toolTip->AddTool(this, GetToolTipText(), rect(), kToolId);
}

void COXBitmapButton::SetTextColor(const QColor& color)
{
    if (color == m_textColor)
        return;
    m_textColor = color;
    update();
}

void COXBitmapButton::SetTextFont(const QFont& font)
{
    if (font == this->font())
        return;
    setFont(font);
    update();
}

void COXBitmapButton::resizeEvent(QResizeEvent* event)
{
    QPushButton::resizeEvent(event);
    UpdateTool();
}

bool COXBitmapButton::EnableToolTip(bool enable)
{
    if (enable) {
        if (m_toolTip)
            return true;
        m_toolTip = std::make_unique<COXToolTipCtrl>();
        if (!m_toolTip->Create(this)) {
            // Dropped on failure, so that a later call tries again instead of taking the early
            // return above.
            m_toolTip.reset();
            return false;
        }
        UpdateTool();
        return true;
    }
    m_toolTip.reset();
    return true;
}

bool COXBitmapButton::LoadBitmap(const QString& path, bool sizeToContent, const QColor& transparent)
{
    return LoadBitmap(QImage(path), sizeToContent, transparent);
}

bool COXBitmapButton::LoadBitmap(const QImage& picture, bool sizeToContent, const QColor& transparent)
{
    // Cleared before the check, so a picture that cannot be read leaves the button with its
    // caption alone, not with the previous images.
    for (QPixmap& image : m_images)
        image = QPixmap();
    if (picture.isNull())
        return false;
    // The loop below reads scan lines as QRgb, which needs 32-bit pixels.
    QImage source = picture.convertToFormat(QImage::Format_ARGB32);
    const QRgb mask = transparent.isValid() ? transparent.rgb() : 0;

    // The grey image: every colour but the transparent one at its quantised grey level.
    QImage grey = source;
    for (int y = 0; y < grey.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(grey.scanLine(y));
        for (int x = 0; x < grey.width(); ++x) {
            // The pixel's alpha is ignored in the comparison. Matching pixels keep their colour,
            // because masked() looks for that same colour in the grey image afterwards.
            if (transparent.isValid() && (line[x] | 0xFF000000u) == mask)
                continue;
            const int level = QuantisedGrey(line[x]);
            line[x] = qRgb(level, level, level);
        }
    }
    auto masked = [&](const QImage& image) {
        QPixmap pixmap = QPixmap::fromImage(image);
        if (transparent.isValid())
            pixmap.setMask(QBitmap::fromImage(image.createMaskFromColor(mask | 0xFF000000u, Qt::MaskInColor)));
        return pixmap;
    };
    m_images[kNormalImage] = masked(source);
    m_images[kGreyImage] = masked(grey);
    QStyleOption option;
    option.initFrom(this);
    // Made from the masked normal image, so it must come after it; the option passes on this
    // widget's palette and state.
    m_images[kDisabledImage] = style()->generatedIconPixmap(QIcon::Disabled, m_images[kNormalImage], &option);
    // Leaves at least 5 pixels on each side, so a 40x30 image asks for 50x40 or more, and never
    // goes below the size hint. The 10 is fixed and does not follow m_layout.
    if (sizeToContent)
        resize(sizeHint().expandedTo(m_images[kNormalImage].size() + QSize(10, 10)));
    update();
    return true;
}

QPixmap COXBitmapButton::Image(int index) const
{
    return index >= 0 && index < 3 ? m_images[index] : QPixmap();
}

int COXBitmapButton::ImageCount() const
{
    return int(std::count_if(std::begin(m_images), std::end(m_images), [](const QPixmap& p) { return !p.isNull(); }));
}

QRect COXBitmapButton::CalcLayoutRects(bool pressed, QRect* textRect) const
{
    // The normal image alone sets the layout; a null pixmap has an empty size, which counts as no
    // image.
    const QSize image = m_images[kNormalImage].size();
    QSize textSize;
    const QString caption = GetText();
    if (!caption.isEmpty()) {
        textSize =
            QFontMetrics(font()).boundingRect(QRect(), Qt::TextSingleLine | Qt::TextShowMnemonic, caption).size();
        if (!image.isEmpty()) {
            // Beside an image the text gets at most the room left by it.
            textSize = textSize.boundedTo(QSize(std::max(0, width() - image.width()), height()));
        }
    }
    QRect imageRect;
    CalcButtonLayout(m_layout, size(), image, textSize, pressed, &imageRect, textRect);
    return imageRect;
}

// The rectangles are computed once and handed to the drawing steps, which run from back to front:
// panel, image, caption, focus marks. The painter takes the same font the caption was measured
// with.
void COXBitmapButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setFont(font());
    const bool pressed = isDown();
    const bool focused = hasFocus();
    QRect textRect;
    const QRect imageRect = CalcLayoutRects(pressed, &textRect);
    DrawButton(painter, rect(), pressed, focused);
    if (!m_images[kNormalImage].isNull() && !imageRect.isEmpty())
        DrawImage(painter, imageRect);
    if (!GetText().isEmpty() && !textRect.isEmpty())
        DrawText(painter, textRect);
    if (focused)
        DrawFocus(painter, rect(), pressed);
}

void COXBitmapButton::DrawButton(QPainter& painter, const QRect& rect, bool pressed, bool focused)
{
    QStyleOptionButton option;
    option.initFrom(this);
    // Shrunk by one pixel on each side to leave room for the black frame that DrawFocus puts on
    // the outer edge.
    option.rect = (focused && !pressed && isEnabled()) ? rect.adjusted(1, 1, -1, -1) : rect;
    option.state |= pressed ? QStyle::State_Sunken : QStyle::State_Raised;
    option.features = QStyleOptionButton::None;
    style()->drawPrimitive(QStyle::PE_PanelButtonCommand, &option, &painter, this);
}

void COXBitmapButton::DrawImage(QPainter& painter, const QRect& rect)
{
    const QPixmap& image =
        !isEnabled() && !m_images[kDisabledImage].isNull() ? m_images[kDisabledImage] : m_images[kNormalImage];
    // Drawn unscaled from the corner; the rectangle's width and height serve paintEvent's
    // emptiness test, not the drawing.
    painter.drawPixmap(rect.topLeft(), image);
}

void COXBitmapButton::DrawText(QPainter& painter, const QRect& rect)
{
    // Must match the flags used for measuring in CalcLayoutRects, or an "&" mnemonic would make
    // the measured and drawn widths differ.
    const int flags = Qt::AlignCenter | Qt::TextSingleLine | Qt::TextShowMnemonic;
    const QString caption = GetText();
    if (!isEnabled()) {
        // Embossed: a light copy one pixel down and right under a grey one.
        painter.setPen(palette().color(QPalette::Light));
        painter.drawText(rect.translated(1, 1), flags, caption);
        painter.setPen(palette().color(QPalette::Disabled, QPalette::WindowText));
        painter.drawText(rect, flags, caption);
        return;
    }
    painter.setPen(m_textColor);
    painter.drawText(rect, flags, caption);
}

void COXBitmapButton::DrawFocus(QPainter& painter, const QRect& rect, bool pressed)
{
    const QPoint focus = m_layout.focusMargin;
    QStyleOptionFocusRect option;
    option.initFrom(this);
    // The margin is negated, so the default of -4 moves the focus rectangle 4 pixels inwards:
    // 92x32 in a 100x40 button.
    option.rect = rect.adjusted(-focus.x(), -focus.y(), focus.x(), focus.y());
    style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, this);
    const QPoint inset = m_layout.frameInset;
    const QRect frame = rect.adjusted(-inset.x(), -inset.y(), inset.x(), inset.y());
    painter.setPen(Qt::black);
    painter.setBrush(Qt::NoBrush);
    // With a one pixel pen drawRect covers one pixel more than the given width and height, hence
    // the -1; without it the right and bottom lines would fall outside the button.
    painter.drawRect(frame.adjusted(0, 0, -1, -1));
    if (pressed) {
        painter.setPen(palette().color(QPalette::Dark));
        // A second outline directly inside the black one, shortened by the same extra pixel.
        painter.drawRect(frame.adjusted(1, 1, -2, -2));
    }
}
