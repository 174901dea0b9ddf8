// The panel's painter guards and the point-size font.
#include "panel/views/controls/draw_guards.h"

#include <QPaintDevice>
#include <QTransform>
#include <cstdlib>

void CMyFont::CreateFromPoints(QPainter* painter, int points, const QString& face, bool bold, bool italic,
                               bool underline, bool fixedPitch, bool proofQuality, int angle)
{
    // Without a painter or its device the size is worked out for 96 dots per inch.
    const int dpiY = painter && painter->device() ? painter->device()->logicalDpiY() : 96;
    // Rounded as a multiply-divide rounds: halves away from zero.
    const long long product = static_cast<long long>(std::abs(points)) * dpiY;
    // Adding half the divisor rounds to the nearest pixel: 10 points at 96 dpi give 960, and 996 /
    // 72 is 13.
    const int devicePixels = static_cast<int>((product + 36) / 72);
    double logical = devicePixels;
    if (painter) {
        bool invertible = false;
        const QTransform toLogical = painter->deviceTransform().inverted(&invertible);
        // Subtracting two mapped points cancels the transform's translation and leaves its scale:
        // 16 device pixels under a scale of 2 become 8 units. With no inverse the device size is
        // kept.
        if (invertible)
            logical = (toLogical.map(QPointF(0.0, devicePixels)) - toLogical.map(QPointF(0.0, 0.0))).y();
    }
    const int height = static_cast<int>(std::abs(logical) + 0.5);

    QFont font;
    if (!face.isEmpty())
        font.setFamily(face);
    font.setStyleHint(fixedPitch ? QFont::Monospace : QFont::SansSerif,
                      proofQuality ? QFont::PreferQuality : QFont::PreferDefault);
    font.setFixedPitch(fixedPitch);
    // setPixelSize needs a positive size, so zero points leave the font's default size.
    if (height > 0)
        font.setPixelSize(height);
    font.setWeight(bold ? QFont::Bold : QFont::Normal);
    font.setItalic(italic);
    font.setUnderline(underline);
    font.setStrikeOut(false);
    // Replaces the whole QFont part, so nothing from an earlier call stays.
    QFont::operator=(font);
    m_escapement = angle * 10;
}

// The old font is read in the initialiser, before the body changes it. The painter must outlive
// the guard, whose destructor writes to it.
CSelFont::CSelFont(QPainter* painter, const QFont& font) : CSelect(painter), m_previous(painter->font())
{
    m_painter->setFont(font);
}

CSelFont::CSelFont(QPainter* painter, int points, const QString& face, bool bold, bool italic, bool underline,
                   bool fixedPitch, bool proofQuality, int angle)
    : CSelect(painter), m_previous(painter->font())
{
    m_ownFont.emplace();
    m_ownFont->CreateFromPoints(painter, points, face, bold, italic, underline, fixedPitch, proofQuality, angle);
    m_painter->setFont(*m_ownFont);
}

CSelFont::~CSelFont()
{
    m_painter->setFont(m_previous);
}

CSelBkMode::CSelBkMode(QPainter* painter, Qt::BGMode mode) : CSelect(painter), m_previous(painter->backgroundMode())
{
    m_painter->setBackgroundMode(mode);
}

CSelBkMode::~CSelBkMode()
{
    m_painter->setBackgroundMode(m_previous);
}

CSelTextColor::CSelTextColor(QPainter* painter, const QColor& color)
    : CSelect(painter), m_previous(painter->pen().color())
{
    QPen pen = m_painter->pen();
    pen.setColor(color);
    m_painter->setPen(pen);
}

CSelTextColor::~CSelTextColor()
{
    // Starts from the painter's present pen, so a width or style set during the scope stays and
    // only the colour goes back.
    QPen pen = m_painter->pen();
    pen.setColor(m_previous);
    m_painter->setPen(pen);
}
