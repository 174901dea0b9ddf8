// CSplashScreenEx: the start-up picture. A frameless, topmost window showing a bitmap (cut to the
// pixels that are not the transparent colour), an optional logo at (18, 18) and one line of status text
// in a rectangle; it fades in and out where the window system can, and closes after its display time,
// on a key or mouse press, or on Hide. Once closed it deletes itself later, from the event loop, so a
// caller holding a QPointer to it never writes to a freed window.
#pragma once

#include <QColor>
#include <QFont>
#include <QPixmap>
#include <QPointer>
#include <QRect>
#include <QRegion>
#include <QString>
#include <QTimer>
#include <QWidget>

class CSplashScreenEx : public QWidget {
    Q_OBJECT

public:
    enum Style {
        kFadeIn = 1,
        kFadeOut = 2,
        kShadow = 4,
        kCenterScreen = 8,
        kCenterParent = 16,
        kHideOnInput = 32,
    };
    static constexpr int kFadeInMs = 500;
    static constexpr int kFadeOutMs = 200;
    static constexpr int kNoColour = 65535;

    CSplashScreenEx();
    ~CSplashScreenEx() override;

    bool Create(QWidget* parent, const QString& text, int displayTimeMs, int style);
    // With all three components below 65535, pixels of that colour are cut out of the window.
    bool SetBitmap(const QPixmap& bitmap, int red = kNoColour, int green = kNoColour, int blue = kNoColour);
    bool SetBitmap(const QString& path, int red = kNoColour, int green = kNoColour, int blue = kNoColour);
    void SetLogo(const QPixmap& logo) { m_logo = logo; }
    // Size in tenths of a point; style bits 1 bold, 2 italic, 4 underline.
    void SetTextFont(const QString& faceName, int tenthsOfPoint, int style);
    void SetTextRect(const QRect& rect) { m_textRect = rect; }
    void SetTextAttribute(const QColor& colour) { m_textColour = colour; }
    void SetTextFormat(int qtFlags) { m_textFormat = qtFlags; }
    void SetText(const QString& text);
    void Show();
    void Hide();

    QString Text() const { return m_text; }
    QRect TextRect() const { return m_textRect; }
    QRegion Shape() const { return m_region; }
    int DisplayTime() const { return m_displayTimeMs; }

    // The pixels of the bitmap that differ from the colour, as a region (empty when none differ).
    static QRegion CreateRegionFromBitmap(const QImage& bitmap, QRgb colour);

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    void Close();
    bool CanFade() const;

    QPointer<QWidget> m_parent;
    QPixmap m_bitmap;
    QPixmap m_logo;
    QFont m_font;
    QRegion m_region;
    int m_style = 0;
    int m_displayTimeMs = 2000;
    QString m_text;
    QRect m_textRect;
    int m_textFormat = Qt::AlignCenter | Qt::TextWordWrap;
    QColor m_textColour{Qt::black};
    QColor m_textBackground{0xC0, 0xC0, 0xC0};
    QTimer m_timer;
    bool m_closing = false;
};
