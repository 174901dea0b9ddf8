// CxStatic: a text label that paints its own background (a picture, the parent showing through, a
// solid colour or a two-colour gradient), an optional sunken frame and its text, plain or with a
// raised or sunken three-colour effect. The panel's position, feed and override displays are built on
// it; they override DrawGradient.
#pragma once

#include <QColor>
#include <QFont>
#include <QPixmap>
#include <QString>
#include <QWidget>

class QPainter;

class CxStatic : public QWidget {
    Q_OBJECT

public:
    // Style bits that shape the text, as a static text control has them.
    enum StyleFlag {
        kAlignLeft = 0x0,
        kAlignCenter = 0x1,
        kAlignRight = 0x2,
        kNoPrefix = 0x80,      // '&' is shown, not taken as a mnemonic mark
        kCenterImage = 0x200,  // one line centred vertically
        kEndEllipsis = 0x4000,
        kPathEllipsis = 0x8000,
    };

    // Background kinds: 0 solid, 1 horizontal gradient, 2 vertical, 3 vertical painted twice (there
    // and back), 4 vertical mirrored about the middle.
    enum { kSolid = 0, kGradientHorizontal = 1, kGradientVertical = 2, kGradientTwice = 3, kGradientMirror = 4 };

    explicit CxStatic(QWidget* parent = nullptr, const QString& text = QString(), int style = kAlignLeft);
    ~CxStatic() override;

    void SetBkColor(const QColor& color, const QColor& gradientColor, int kind, bool redraw = true);
    void SetBkColor(const QColor& color) { SetBkColor(color, color, kSolid, true); }
    void SetTransparent(bool transparent);
    void SetTextColor(const QColor& text, const QColor& highlight, const QColor& shadow, bool redraw = true);
    void Set3DText(bool effect, bool sunken, int offset);
    void SetSunkenFrame(bool frame) { m_frame = frame; }
    void SetText(const QString& text);
    void SetFont(const QFont& font, bool redraw = true);
    void SetFont(const QString& faceName, int pixelHeight, int weight, bool redraw = true);
    void SetBitmap(const QPixmap& bitmap);
    bool SetBitmap(const QString& resourcePath);
    void SetStyle(int style)
    {
        m_style = style;
        update();
    }

    QString Text() const { return m_text; }
    QColor BkColor() const { return m_bkColor; }
    QColor TextColor() const { return m_textColor; }
    int BkKind() const { return m_bkKind; }
    bool IsTransparent() const { return m_transparent; }

    // Horizontal and vertical text margins; the views set them directly.
    int m_marginX = 0;
    int m_marginY = 0;

protected:
    void paintEvent(QPaintEvent* event) override;

    virtual void DrawText(QPainter& painter, const QRect& rect, const QString& text);
    virtual void DrawGradient(QPainter& painter, const QRect& rect, int kind, const QColor& start, const QColor& end);
    virtual void DrawBitmap(QPainter& painter, const QRect& rect);

private:
    void DrawFrame(QPainter& painter, const QRect& client);

    QString m_text;
    bool m_transparent = false;
    bool m_frame = false;
    QColor m_textColor;
    QColor m_highlightColor;
    QColor m_shadowColor;
    int m_bkKind = kSolid;
    QColor m_bkColor;
    QColor m_gradientColor;
    QColor m_firstGradientColor;
    int m_style;
    bool m_hasBitmap = false;
    QPixmap m_bitmap;
    bool m_sunken = false;
    bool m_effect = false;
    int m_offsetX = 0;
    int m_offsetY = 0;
    QFont m_font;
};
