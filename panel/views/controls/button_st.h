// CButtonST: the owner-drawn push button of the panel views (hand-control and lamp buttons). It
// paints its background, border, image (icon or bitmap, with a generated darker or grey variant)
// and caption in three colour states, can act as a check box whose checked state is a coloured
// lamp, highlights on hover in flat mode, and tells its parent of a click already when the mouse
// button goes down.
#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QFont>
#include <QImage>
#include <QPixmap>
#include <QPointer>
#include <QString>
#include <array>
#include <functional>

class QMenu;

class CButtonST : public QAbstractButton {
    Q_OBJECT

public:
    // Colour slots: background and text while pressed or hovered ("in"), otherwise ("out"), and
    // while focused.
    enum ColorIndex {
        kColorBkIn = 0,
        kColorFgIn = 1,
        kColorBkOut = 2,
        kColorFgOut = 3,
        kColorBkFocus = 4,
        kColorFgFocus = 5,
        kMaxColors = 6
    };
    // Image position relative to the caption.
    enum Align { kAlignHorizontal = 0, kAlignVertical = 1, kAlignHorizontalRight = 2 };
    // The "out" image made from the "in" image, or none.
    enum OutImage { kOutNone = 0, kOutGrey = -2, kOutDarker = -3 };
    // Button types of the creating style (its low 5 bits).
    enum ButtonType { kTypePush = 0, kTypeDefaultPush = 1, kTypeCheckBox = 2, kTypeAutoCheckBox = 3 };
    // Answers of the setters.
    enum Result { kOk = 0, kInvalidImage = 1, kNoMask = 2, kInvalidIndex = 3 };

    // type: the creating style's button type; a check-box kind (bit 1 set) makes a check-box
    // button, the default push type a default button.
    explicit CButtonST(QWidget* parent = nullptr, int id = 0, int type = kTypePush);
    ~CButtonST() override;

    int Id() const { return m_id; }

    // Icons: the "in" icon and an "out" icon of its own, or made from the "in" one.
    int SetIcons(const QImage& in, const QImage& out);
    int SetIcons(const QImage& in, OutImage out);
    // Icons read from picture files or resources (":/..."); sizes 0 keep the picture's size.
    int SetIconsFromResource(const QString& in, int cx, int cy, const QString& out, int outCx, int outCy);
    int SetIconsFromResource(const QString& in, int cx, int cy, OutImage out);
    int SetIconFromResource(const QString& in, OutImage out = kOutNone) { return SetIconsFromResource(in, 0, 0, out); }
    // Bitmaps whose pixels of the transparent colour let the background show.
    int SetBitmaps(const QImage& in, QRgb inTransparent, const QImage& out, QRgb outTransparent);
    int SetBitmaps(const QImage& in, QRgb inTransparent, OutImage out);

    // Check-box buttons only.
    void SetCheck(bool checked, bool redraw = true);
    bool GetCheck() const { return m_checked; }
    // Check-box buttons only: on paints every state's background in the colour and checks the
    // button; off restores the default colours and unchecks it.
    void SetLamp(bool on, const QColor& color, bool redraw = true);

    int SetColor(int index, const QColor& color, bool redraw = true);
    QColor GetColor(int index) const;
    void ResetColors(bool redraw = true);

    void SetFontByName(const QString& face, int pixelHeight, int weight, bool redraw = true);
    void SetButtonFont(const QFont& font, bool redraw = true);

    void SetFlat(bool flat, bool redraw = true);
    void SetAlign(int align, bool redraw = true);
    void SetFlatFocus(bool focusRect, bool redraw = true);
    void DrawBorder(bool flatBorder, bool redraw = true);
    void SetTrackAlways(bool always) { m_trackAlways = always; }
    void SetDrawDisabledBitmap(bool embossed) { m_drawDisabledBitmap = embossed; }
    void SetTransparent(bool transparent) { m_transparent = transparent; }
    void SetPressedOffset(int x, int y) { m_pressedOffset = QPoint(x, y); }
    void SetImageMargins(int x, int y) { m_imageMargin = QPoint(x, y); }

    // A popup menu shown below the button on a click; the callback runs before it shows.
    void SetMenu(QMenu* menu, std::function<void(QMenu*)> callback = {});
    // The tooltip shown while the mouse rests on the button (activate false: kept but not shown).
    void SetTooltipText(const QString& text, bool activate = true);
    void ActivateTooltip(bool activate);
    // A document (file or address) opened on a click.
    void SetUrl(const QString& url) { m_url = url; }

    bool IsCheckBox() const { return m_checkBox; }
    bool IsDefault() const { return m_default; }
    bool IsHovered() const { return m_mouseOnButton; }

    // Generated image colours: each channel less by the factor's share (factor outside (0, 1]
    // leaves the colour), and the luminance grey.
    static QRgb DarkerColor(QRgb color, double factor);
    static QRgb GreyColor(QRgb color);

signals:
    // The parent's command with the button's id: at the press of a plain button, at the click
    // (after the check state toggled) of a check-box button.
    void Command(int id);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool event(QEvent* event) override;
    void nextCheckState() override {}

    virtual void OnDrawBackground(QPainter& painter, const QRect& rect, bool pressed);
    virtual void OnDrawBorder(QPainter& painter, const QRect& rect, bool pressed);
    virtual void DrawTheIcon(QPainter& painter, bool hasTitle, const QRect& item, QRect& caption, bool pressed,
                             bool disabled);
    virtual void DrawTheBitmap(QPainter& painter, bool hasTitle, const QRect& item, QRect& caption, bool pressed,
                               bool disabled);
    virtual void DrawTheText(QPainter& painter, const QString& title, const QRect& caption, bool pressed,
                             bool disabled);

private:
    struct Image {
        QPixmap pixmap;
        int width = 0;
        int height = 0;
    };

    void OnClicked();
    void FreeImages();
    void EndHover();
    void Redraw(bool redraw);
    QRect PrepareImageRect(bool hasTitle, const QRect& item, QRect& caption, bool pressed, int width, int height) const;
    static QImage Darker(const QImage& image, const QColor& transparent);
    static QImage Grey(const QImage& image, const QColor& transparent);
    QPixmap DisabledLook(const QPixmap& pixmap) const;
    static QPixmap Masked(const QImage& image, QRgb transparent);

    int m_id;
    bool m_drawDisabledBitmap = false;
    QPoint m_imageMargin{3, 3};
    QPoint m_pressedOffset{1, 1};
    QFont m_font;
    bool m_flat = false;
    bool m_mouseOnButton = false;
    bool m_transparent = false;
    bool m_default = false;
    bool m_checkBox = false;
    int m_align = kAlignHorizontal;
    bool m_flatBorder = true;
    bool m_focusRect = false;
    std::array<QColor, kMaxColors> m_colors;
    QPointer<QMenu> m_menu;
    std::function<void(QMenu*)> m_menuCallback;
    bool m_menuShowing = false;
    bool m_trackAlways = false;
    bool m_checked = false;
    int m_type = kTypePush;
    QString m_url;
    QString m_tooltip;
    Image m_iconIn, m_iconOut;
    Image m_bitmapIn, m_bitmapOut;
    bool m_hasBitmaps = false;
};
