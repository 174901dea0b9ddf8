// Drawing aids of the controls; see drawing_aids.h.
#include "widgets/drawing_aids.h"

#include <QBitmap>
#include <QPaintDevice>
#include <QPaintEngine>

// The member list saves the painter's pen before the body replaces it. Guards on one painter must
// end in reverse order of creation, or an outer pen is lost.
CSelPen::CSelPen(QPainter* painter, const QColor& color, Qt::PenStyle style, int width)
    : CSelect(painter), m_previous(painter->pen())
{
    QPen pen(color, width, style);
    // Width 0 gives a line one device pixel wide at any scale; other widths scale with the
    // painter's transform.
    pen.setCosmetic(width == 0);
    m_painter->setPen(pen);
}

CSelPen::~CSelPen()
{
    m_painter->setPen(m_previous);
}

CSelBrush::CSelBrush(QPainter* painter, const QColor& color) : CSelect(painter), m_previous(painter->brush())
{
    m_painter->setBrush(QBrush(color));
}

CSelBrush::~CSelBrush()
{
    m_painter->setBrush(m_previous);
}

QBrush CSelBrush::SetColor(const QColor& color)
{
    m_painter->setBrush(QBrush(color));
    return m_previous;
}

namespace {

bool DrawsStraight(QPainter* target)
{
    const QPaintDevice* device = target->device();
    if (!device)
        return true;
    const int type = device->devType();
    return type == QInternal::Printer || type == QInternal::Picture;
}

}  // namespace

CMyMemDC::CMyMemDC(QPainter* target, std::optional<QRect> rect, bool copyBackground)
    : m_target(target), m_offScreen(!DrawsStraight(target))
{
    if (rect) {
        m_rect = *rect;
    } else if (target->hasClipping()) {
        m_rect = target->clipBoundingRect().toAlignedRect();
    } else {
        // The device's bounds are mapped back to logical coordinates: under a scale of 2, a device
        // 200 wide gives a rectangle 100 wide.
        m_rect =
            target->transform().inverted().mapRect(QRect(0, 0, target->device()->width(), target->device()->height()));
    }
    if (m_offScreen) {
        const qreal ratio = target->device()->devicePixelRatioF();
        const QRect deviceRect = target->transform().mapRect(m_rect);
        // The image is sized in physical pixels: a 100 by 50 device rectangle at ratio 2 needs 200
        // by 100, while drawing still counts 100 by 50.
        m_image = QImage(deviceRect.size() * ratio, QImage::Format_ARGB32_Premultiplied);
        m_image.setDevicePixelRatio(ratio);
        m_image.fill(copyBackground ? QColor(Qt::transparent) : target->background().color());
        m_painter.begin(&m_image);
        m_painter.setFont(target->font());
        m_painter.setPen(target->pen());
        m_painter.setBrush(target->brush());
        m_painter.setBackground(target->background());
        // The caller draws in the target's logical coordinates.
        m_painter.setTransform(target->transform() * QTransform::fromTranslate(-deviceRect.left(), -deviceRect.top()));
    } else if (!copyBackground) {
        target->fillRect(m_rect, target->background());
    }
    painter()->setBackgroundMode(Qt::TransparentMode);
}

CMyMemDC::~CMyMemDC()
{
    if (!m_offScreen)
        return;
    m_painter.end();
    const QRect deviceRect = m_target->transform().mapRect(m_rect);
    m_target->save();
    // The corner is already in device coordinates, so a transform left in place would apply twice:
    // with a translation of 10, a left edge of 5 maps to 15 and would land at 25.
    m_target->resetTransform();
    m_target->drawImage(deviceRect.topLeft(), m_image);
    m_target->restore();
}

bool CImageList24BPP::Cut(const QImage& strip, int imageWidth, QRgb mask)
{
    if (imageWidth <= 0 || strip.width() < imageWidth)
        return false;
    m_images.clear();
    // Dropping the alpha channel makes each pixel opaque, so the comparison with the opaque mask
    // colour depends on the colour alone.
    const QImage rgb = strip.convertToFormat(QImage::Format_RGB32);
    // Only whole images are taken: a strip 50 wide cut at 16 gives images at 0, 16 and 32 and
    // ignores the last two columns.
    for (int x = 0; x + imageWidth <= rgb.width(); x += imageWidth) {
        QPixmap image = QPixmap::fromImage(rgb.copy(x, 0, imageWidth, rgb.height()));
        image.setMask(image.createMaskFromColor(QColor(mask), Qt::MaskInColor));
        m_images.append(image);
    }
    m_maskColor = mask;
    return !m_images.isEmpty();
}

bool CImageList24BPP::Create(const QString& path)
{
    m_bitmapWidth = m_bitmapHeight = m_imageWidth = kDefaultSize;
    m_images.clear();
    const QImage strip(path);
    if (!strip.isNull() && strip.height() > 0 && strip.width() >= strip.height()) {
        m_bitmapWidth = strip.width();
        m_bitmapHeight = strip.height();
        m_imageWidth = strip.height();
        const QRgb mask = strip.pixel(0, strip.height() - 1) | 0xFF000000u;
        if (Cut(strip, m_imageWidth, mask))
            return true;
    }
    // Among loaded strips, only one narrower than it is high gets here: 20 by 32 yields one 16 by
    // 32 image, and a width under 16 fails.
    return !strip.isNull() && Cut(strip, kDefaultSize, kFallbackMask);
}

void CImageList24BPP::Draw(QPainter& painter, int index, const QPoint& at) const
{
    if (index >= 0 && index < m_images.size())
        painter.drawPixmap(at, m_images[index]);
}
