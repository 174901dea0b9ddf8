// Small drawing aids shared by the controls: scoped pen and brush selection on a painter, an
// off-screen picture that lands on its target when the scope ends, and an image list cut from one
// strip of square images.
#pragma once

#include <QBrush>
#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPen>
#include <QPixmap>
#include <QRect>
#include <QString>
#include <QVector>
#include <optional>

// Base of the scoped guards: the painter into which they select. Not owned.
class CSelect {
public:
    explicit CSelect(QPainter* painter) : m_painter(painter) {}
    virtual ~CSelect() = default;
    CSelect(const CSelect&) = delete;
    CSelect& operator=(const CSelect&) = delete;

protected:
    QPainter* m_painter;
};

// Sets a pen of the colour, style and width for the guard's scope and puts the earlier one back.
class CSelPen : public CSelect {
public:
    CSelPen(QPainter* painter, const QColor& color, Qt::PenStyle style = Qt::SolidLine, int width = 0);
    ~CSelPen() override;

private:
    QPen m_previous;
};

// Sets a solid brush of the colour; SetColor re-colours it while the guard lives. The brush the
// painter held before the guard is the one restored at its end.
class CSelBrush : public CSelect {
public:
    CSelBrush(QPainter* painter, const QColor& color);
    ~CSelBrush() override;
    QBrush SetColor(const QColor& color);  // returns the brush that the end of the scope restores

private:
    QBrush m_previous;
};

// Off-screen drawing for one painting scope: draw through painter() with the target's logical
// coordinates; the picture is copied onto the target when the object is destroyed. On a target
// that prints (or records), drawing goes straight to the target and nothing is copied.
class CMyMemDC {
public:
    // With no rectangle the target's clip region's bounds (or its whole device) are painted. With
    // copyBackground the picture starts as what lies beneath (transparent, so the target shows
    // through), else it starts filled with the target's background colour.
    CMyMemDC(QPainter* target, std::optional<QRect> rect = std::nullopt, bool copyBackground = false);
    ~CMyMemDC();
    CMyMemDC(const CMyMemDC&) = delete;
    CMyMemDC& operator=(const CMyMemDC&) = delete;

    QPainter* painter() { return m_offScreen ? &m_painter : m_target; }
    QPainter* operator->() { return painter(); }
    const QRect& rect() const { return m_rect; }
    bool IsOffScreen() const { return m_offScreen; }

private:
    QPainter* m_target;
    QRect m_rect;
    bool m_offScreen;
    QImage m_image;
    QPainter m_painter;
};

// An image list built from a strip of square images (each as high as the strip) whose transparent
// colour is the strip's lower-left pixel (the first pixel a bottom-up bitmap stores).
class CImageList24BPP {
public:
    static constexpr int kDefaultSize = 16;
    static constexpr QRgb kFallbackMask = qRgb(255, 0, 255);

    // Loads the strip (a file or ":/resource" path). A strip that cannot be read as square images
    // is cut into 16-pixel images with magenta as transparent colour instead; false when even that
    // fails.
    bool Create(const QString& path);

    int ImageCount() const { return int(m_images.size()); }
    QPixmap Image(int index) const { return m_images.value(index); }
    QRgb MaskColor() const { return m_maskColor; }
    int BitmapWidth() const { return m_bitmapWidth; }
    int BitmapHeight() const { return m_bitmapHeight; }
    int ImageWidth() const { return m_imageWidth; }
    void Draw(QPainter& painter, int index, const QPoint& at) const;

private:
    bool Cut(const QImage& strip, int imageWidth, QRgb mask);

    int m_bitmapWidth = kDefaultSize;
    int m_bitmapHeight = kDefaultSize;
    int m_imageWidth = kDefaultSize;
    QRgb m_maskColor = kFallbackMask;
    QVector<QPixmap> m_images;
};
