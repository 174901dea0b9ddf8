// Shape, painting, fading and closing of the splash window.
#include "widgets/splash_window.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPropertyAnimation>
#include <QScreen>

// The window goes through a fixed course: Create stores the style and parent, SetBitmap sizes,
// places and cuts the window, Show starts the fade and the display timer, and Close ends it.
// SetBitmap reads the style and parent, so Create has to come first. The timer, Hide and input all
// meet in Close, which runs once per showing and finishes with deleteLater. The object must
// therefore be created with new.
CSplashScreenEx::CSplashScreenEx() : QWidget(nullptr)
{
    m_font = QGuiApplication::font();
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &CSplashScreenEx::Close);
}

CSplashScreenEx::~CSplashScreenEx() = default;

bool CSplashScreenEx::Create(QWidget* parent, const QString& text, int displayTimeMs, int style)
{
    m_parent = parent;
    m_text = text;
    m_displayTimeMs = displayTimeMs;
    m_style = style;
    Qt::WindowFlags flags = Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool;
    if (!(style & kShadow))
        flags |= Qt::NoDropShadowWindowHint;
    // The flags keep it a top-level window even with a parent, but the parent's window then owns
    // it and deletes it with itself.
    setParent(parent ? parent->window() : nullptr, flags);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_OpaquePaintEvent);
    return true;
}

// Each row is split into runs of pixels that differ from the key. For a row K K A A K B with key
// K, the runs are x 2 to 3 and x 5, added as rectangles one pixel high.
QRegion CSplashScreenEx::CreateRegionFromBitmap(const QImage& bitmap, QRgb colour)
{
    const QImage image = bitmap.convertToFormat(QImage::Format_RGB32);
    QRegion region;
    // Alpha is forced to full on both sides of the comparison, so only red, green and blue count.
    const QRgb key = colour | 0xFF000000u;
    for (int y = image.height() - 1; y >= 0; --y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        int x = 0;
        while (x < image.width()) {
            while (x < image.width() && (line[x] | 0xFF000000u) == key)
                ++x;
            const int start = x;
            while (x < image.width() && (line[x] | 0xFF000000u) != key)
                ++x;
            // A row ending in key pixels leaves start at the image width with no run after it;
            // this test drops that empty run.
            if (x > start)
                region += QRect(start, y, x - start, 1);
        }
    }
    return region;
}

// A null bitmap returns false before anything is changed, so an earlier picture stays in place.
bool CSplashScreenEx::SetBitmap(const QPixmap& bitmap, int red, int green, int blue)
{
    if (bitmap.isNull())
        return false;
    m_bitmap = bitmap;
    resize(bitmap.size());
    // The text rectangle is reset to the whole picture here, so SetTextRect has to be called after
    // SetBitmap.
    m_textRect = QRect(QPoint(0, 0), bitmap.size());
    if (m_style & kCenterScreen) {
        if (QScreen* screen = QGuiApplication::primaryScreen()) {
            const QRect full = screen->geometry();
            move(full.left() + (full.width() - bitmap.width()) / 2, full.top() + (full.height() - bitmap.height()) / 2);
        }
    } else if ((m_style & kCenterParent) && m_parent) {
        const QRect frame = m_parent->frameGeometry();
        move(frame.center() - QPoint(bitmap.width() / 2, bitmap.height() / 2));
    }
    // A single component at kNoColour is enough to turn the cutting off.
    if (red < kNoColour && green < kNoColour && blue < kNoColour) {
        m_region = CreateRegionFromBitmap(bitmap.toImage(), qRgb(red, green, blue));
        // An empty mask would mean "no mask": a window cut to nothing keeps a one-pixel-free region.
        if (m_region.isEmpty())
            setMask(QRegion(-1, -1, 1, 1));
        else
            setMask(m_region);
    } else {
        m_region = QRegion(rect());
        clearMask();
    }
    return true;
}

bool CSplashScreenEx::SetBitmap(const QString& path, int red, int green, int blue)
{
    return SetBitmap(QPixmap(path), red, green, blue);
}

// A size of 120 gives 12 points, and style 5 is bold (1) with underline (4). The lower bound of 1
// keeps the point size above zero, as Qt requires.
void CSplashScreenEx::SetTextFont(const QString& faceName, int tenthsOfPoint, int style)
{
    QFont font(faceName);
    font.setPointSizeF(std::max(1, tenthsOfPoint) / 10.0);
    font.setWeight((style & 1) ? QFont::Bold : QFont::Normal);
    font.setItalic(style & 2);
    font.setUnderline(style & 4);
    m_font = font;
}

void CSplashScreenEx::SetText(const QString& text)
{
    m_text = text;
    // repaint draws at once instead of waiting for the event loop, so a status text shows even
    // while start-up work keeps the loop from running.
    if (isVisible())
        repaint(m_textRect);
}

bool CSplashScreenEx::CanFade() const
{
    // Opacity needs a compositing window system; the off-screen and minimal platforms have none.
    const QString platform = QGuiApplication::platformName();
    return platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
}

void CSplashScreenEx::Show()
{
    m_closing = false;
    if ((m_style & kFadeIn) && CanFade()) {
        // Set before show, so the window does not flash up at full opacity. The animation has no
        // start value and so begins from this 0.
        setWindowOpacity(0);
        show();
        auto* fade = new QPropertyAnimation(this, "windowOpacity", this);
        fade->setDuration(kFadeInMs);
        fade->setEndValue(1.0);
        fade->start(QAbstractAnimation::DeleteWhenStopped);
    } else {
        show();
    }
    // A display time of 0 starts no timer, and the window stays until Hide or input. The timer
    // runs alongside the fade-in, so 2000 ms includes the 500 ms of fading.
    if (m_displayTimeMs != 0)
        m_timer.start(m_displayTimeMs);
}

void CSplashScreenEx::Hide()
{
    Close();
}

void CSplashScreenEx::Close()
{
    // During the fade-out the window is still there and can get another press or Hide; without
    // this check a second fade and deletion would be started.
    if (m_closing)
        return;
    m_closing = true;
    m_timer.stop();
    if ((m_style & kFadeOut) && CanFade() && isVisible()) {
        auto* fade = new QPropertyAnimation(this, "windowOpacity", this);
        fade->setDuration(kFadeOutMs);
        fade->setEndValue(0.0);
        connect(fade, &QPropertyAnimation::finished, this, [this] {
            hide();
            deleteLater();
        });
        fade->start(QAbstractAnimation::DeleteWhenStopped);
        return;
    }
    hide();
    // Close can be called from this window's own event handler, so the deletion has to wait for
    // the event loop.
    deleteLater();
}

bool CSplashScreenEx::event(QEvent* event)
{
    if (m_style & kHideOnInput) {
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::MouseButtonPress:
        case QEvent::NonClientAreaMouseButtonPress:
            // The press is consumed, so it only closes the window and is not handled further.
            Close();
            return true;
        default:
            break;
        }
    }
    return QWidget::event(event);
}

void CSplashScreenEx::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.drawPixmap(0, 0, m_bitmap);
    if (!m_logo.isNull())
        painter.drawPixmap(18, 18, m_logo);
    painter.setFont(m_font);
    // The fill covers what was drawn before it. With the rectangle left by SetBitmap, which spans
    // the whole picture, it would hide bitmap and logo, so a narrower one is needed to see them.
    painter.fillRect(m_textRect, m_textBackground);
    painter.setPen(m_textColour);
    painter.drawText(m_textRect, m_textFormat, m_text);
}
