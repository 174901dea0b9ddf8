// COXBitmapButton: the system's push button with an optional image (and derived grey and disabled
// images), its caption in its own font and colour, and a tooltip carried in its window text after a
// line feed ("caption\ntooltip"). The calculator's keys and the program's and panel's dialogs use it.
#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPixmap>
#include <QPoint>
#include <QPushButton>
#include <QRect>
#include <QString>
#include <memory>

class COXToolTipCtrl;

// Margins of the button's layout, in pixels; negative values give room.
struct ButtonLayoutValues {
    QPoint imageMargin{-5, -5};
    QPoint textMargin{-7, -6};
    QPoint frameInset{0, 0};
    QPoint focusMargin{-4, -4};
    QPoint pressedOffset{2, 2};
};

// Image and text rectangles inside a button of the given size (centred both ways). An empty size
// means no image or no text; a rectangle with no width or height comes back empty (null).
void CalcButtonLayout(const ButtonLayoutValues& values, const QSize& button, const QSize& image, const QSize& text,
                      bool pressed, QRect* imageRect, QRect* textRect);

class COXBitmapButton : public QPushButton {
    Q_OBJECT

public:
    static constexpr unsigned kToolId = 1000;
    enum { kNormalImage = 0, kGreyImage = 1, kDisabledImage = 2 };

    explicit COXBitmapButton(QWidget* parent = nullptr, const QString& windowText = QString());
    ~COXBitmapButton() override;

    // The whole text: caption, then after a line feed the tooltip.
    void SetWindowText(const QString& windowText);
    QString WindowText() const { return m_windowText; }
    QString GetText() const { return GetSubString(m_windowText, 1, u'\n'); }
    QString GetToolTipText() const { return GetSubString(m_windowText, 2, u'\n'); }
    void SetToolTipText(const QString& tip);
    // The index-th piece (from 1); empty when there are fewer pieces.
    static QString GetSubString(const QString& text, int index, QChar separator);

    void SetTextColor(const QColor& color);
    QColor GetTextColor() const { return m_textColor; }
    void SetTextFont(const QFont& font);
    QFont GetTextFont() const { return font(); }

    bool EnableToolTip(bool enable);
    COXToolTipCtrl* ToolTip() const { return m_toolTip.get(); }

    // Images from a picture file or resource; pixels of the transparent colour show the button
    // face (an invalid colour makes no mask). False when the picture cannot be read.
    bool LoadBitmap(const QString& path, bool sizeToContent = false, const QColor& transparent = QColor(192, 192, 192));
    // The same from a picture already in memory (false when it is empty).
    bool LoadBitmap(const QImage& picture, bool sizeToContent = false,
                    const QColor& transparent = QColor(192, 192, 192));
    QPixmap Image(int index) const;
    int ImageCount() const;
    void EnableButton(bool enable) { setEnabled(enable); }

    ButtonLayoutValues& LayoutValues() { return m_layout; }
    QRect CalcLayoutRects(bool pressed, QRect* textRect) const;  // returns the image rectangle

protected:
    void paintEvent(QPaintEvent* event) override;
    // The tip's tool is the whole button: a layout that sizes the button after the tip was switched
    // on must not leave part of it without the tip.
    void resizeEvent(QResizeEvent* event) override;

    virtual void DrawButton(QPainter& painter, const QRect& rect, bool pressed, bool focused);
    virtual void DrawImage(QPainter& painter, const QRect& rect);
    virtual void DrawText(QPainter& painter, const QRect& rect);
    virtual void DrawFocus(QPainter& painter, const QRect& rect, bool pressed);

private:
    void UpdateTool();

    QString m_windowText;
    QPixmap m_images[3];
    QColor m_textColor{Qt::black};
    std::unique_ptr<COXToolTipCtrl> m_toolTip;
    ButtonLayoutValues m_layout;
};
