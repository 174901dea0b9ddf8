// Painting, images and mouse handling of the owner-drawn button.
#include "panel/views/controls/button_st.h"

#include <QApplication>
#include <QBitmap>
#include <QDesktopServices>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <QUrl>
#include <cmath>

#include "panel/views/controls/draw_guards.h"

namespace {

// Keys that would click a push button from the keyboard.
bool IsClickKey(int key)
{
    return key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter;
}

// Rounds to the nearest integer, so 149.685 becomes 150, and holds the result in the 0 to 255
// range that one colour channel can carry.
int RoundChannel(double value)
{
    return std::clamp(static_cast<int>(std::lround(value)), 0, 255);
}

}  // namespace

CButtonST::CButtonST(QWidget* parent, int id, int type) : QAbstractButton(parent), m_id(id)
{
    m_type = type & 0x1F;
    // Bit 1 is set in both check-box kinds, 2 and 3. Nothing changes m_checkBox after
    // construction, so SetCheck, SetLamp, painting and click handling can all branch on it.
    if (m_type & 0x2)
        m_checkBox = true;
    // Type 1 ends as m_default true with m_type 0: being the default is kept as a flag of its own
    // beside the plain push type.
    if (m_type == kTypeDefaultPush) {
        m_default = true;
        m_type = kTypePush;
    }
    m_font = font();
    // Without tracking, Qt sends move events only while a mouse button is held, and mouseMoveEvent
    // could not start the hover highlight.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    ResetColors(false);
    connect(this, &QAbstractButton::clicked, this, &CButtonST::OnClicked);
}

CButtonST::~CButtonST() = default;

QRgb CButtonST::DarkerColor(QRgb color, double factor)
{
    // A factor outside (0, 1] returns the colour unchanged. Inside it each channel loses that
    // share: with 0.25 a channel of 200 becomes 150, and with 1.0 the result is black. Alpha is
    // kept.
    if (factor <= 0.0 || factor > 1.0)
        return color;
    auto darker = [factor](int c) { return RoundChannel(c - factor * c); };
    return qRgba(darker(qRed(color)), darker(qGreen(color)), darker(qBlue(color)), qAlpha(color));
}

QRgb CButtonST::GreyColor(QRgb color)
{
    // The three weights add up to 1, so white stays 255 and black stays 0. Pure red gives 76.245,
    // stored as 76.
    const int grey = RoundChannel(0.299 * qRed(color) + 0.587 * qGreen(color) + 0.114 * qBlue(color));
    return qRgba(grey, grey, grey, qAlpha(color));
}

// Pixels of the transparent colour stay (for icons: black and fully transparent pixels).
QImage CButtonST::Darker(const QImage& image, const QColor& transparent)
{
    // ARGB32 holds four plain, non-premultiplied channels per pixel, which is what the QRgb cast
    // on each scan line and the per-channel arithmetic rely on. The conversion result is a
    // separate image, so the caller's picture stays as it was.
    QImage out = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < out.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            // The comparison leaves alpha out. Keeping the transparent colour exact matters for
            // bitmaps: SetBitmaps masks the generated picture with the same colour as the
            // original, and a darkened background would no longer match.
            if (qAlpha(line[x]) != 0 && (line[x] & 0xFFFFFF) != (transparent.rgb() & 0xFFFFFF))
                line[x] = DarkerColor(line[x], 0.25);
        }
    }
    return out;
}

QImage CButtonST::Grey(const QImage& image, const QColor& transparent)
{
    QImage out = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < out.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            // Same exception as in Darker: a greyed transparent colour would no longer be found by
            // Masked and would show as a solid area.
            if (qAlpha(line[x]) != 0 && (line[x] & 0xFFFFFF) != (transparent.rgb() & 0xFFFFFF))
                line[x] = GreyColor(line[x]);
        }
    }
    return out;
}

// The picture with a mask of its transparent colour: the background shows there.
QPixmap CButtonST::Masked(const QImage& image, QRgb transparent)
{
    QPixmap pixmap = QPixmap::fromImage(image);
    // The mask compares whole 32-bit pixels, alpha included. Forcing the alpha of the given colour
    // to 255 lets it match opaque pixels even when the caller passed a colour without alpha.
    pixmap.setMask(
        QBitmap::fromImage(image.createMaskFromColor((transparent & 0xFFFFFFu) | 0xFF000000u, Qt::MaskInColor)));
    return pixmap;
}

QPixmap CButtonST::DisabledLook(const QPixmap& pixmap) const
{
    // The option carries this widget's state and palette, so the current style produces the greyed
    // picture in the way it does for other disabled icons.
    QStyleOption option;
    option.initFrom(this);
    return style()->generatedIconPixmap(QIcon::Disabled, pixmap, &option);
}

void CButtonST::FreeImages()
{
    // Assigning an empty Image also sets the widths to 0, which paintEvent and the draw methods
    // test to decide whether a picture exists.
    m_iconIn = m_iconOut = m_bitmapIn = m_bitmapOut = Image();
    m_hasBitmaps = false;
}

int CButtonST::SetIcons(const QImage& in, const QImage& out)
{
    // Icons and bitmaps replace each other: the old set of both kinds is dropped first, even when
    // the new picture turns out to be null. A null "in" icon therefore leaves the button without
    // an image and returns kInvalidImage.
    FreeImages();
    if (in.isNull()) {
        Redraw(true);
        return kInvalidImage;
    }
    m_iconIn = {QPixmap::fromImage(in), in.width(), in.height()};
    if (!out.isNull())
        m_iconOut = {QPixmap::fromImage(out), out.width(), out.height()};
    Redraw(true);
    return kOk;
}

int CButtonST::SetIcons(const QImage& in, OutImage out)
{
    // A null picture goes straight to the other overload, which clears the images and reports
    // kInvalidImage, so no variant is generated from nothing.
    if (in.isNull())
        return SetIcons(in, QImage());
    switch (out) {
    case kOutDarker:
        // Black is passed as the colour to keep, which changes nothing for the black pixels
        // themselves, since darkening or greying black yields black.
        return SetIcons(in, Darker(in, Qt::black));
    case kOutGrey:
        return SetIcons(in, Grey(in, Qt::black));
    default:
        return SetIcons(in, QImage());
    }
}

static QImage LoadScaled(const QString& path, int cx, int cy)
{
    QImage image(path);
    // Scaling needs both sizes above 0, so 32 by 0 keeps the picture's own size. The aspect ratio
    // is not kept: a 16 by 32 picture asked for at 32 by 32 is stretched. A picture that cannot be
    // read stays null for the caller to detect.
    if (!image.isNull() && cx > 0 && cy > 0 && image.size() != QSize(cx, cy))
        image = image.scaled(cx, cy, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return image;
}

int CButtonST::SetIconsFromResource(const QString& in, int cx, int cy, const QString& out, int outCx, int outCy)
{
    const QImage outImage = LoadScaled(out, outCx, outCy);
    if (outImage.isNull()) {
        FreeImages();
        return kInvalidImage;
    }
    return SetIcons(LoadScaled(in, cx, cy), outImage);
}

int CButtonST::SetIconsFromResource(const QString& in, int cx, int cy, OutImage out)
{
    return SetIcons(LoadScaled(in, cx, cy), out);
}

int CButtonST::SetBitmaps(const QImage& in, QRgb inTransparent, const QImage& out, QRgb outTransparent)
{
    FreeImages();
    if (in.isNull()) {
        Redraw(true);
        return kInvalidImage;
    }
    m_bitmapIn = {Masked(in, inTransparent), in.width(), in.height()};
    if (!out.isNull())
        m_bitmapOut = {Masked(out, outTransparent), out.width(), out.height()};
    // Set after the null check, so the flag implies a usable "in" bitmap. The "out" bitmap stays
    // optional, with width 0 meaning there is none.
    m_hasBitmaps = true;
    Redraw(true);
    return kOk;
}

int CButtonST::SetBitmaps(const QImage& in, QRgb inTransparent, OutImage out)
{
    if (in.isNull())
        return SetBitmaps(in, inTransparent, QImage(), inTransparent);
    switch (out) {
    case kOutDarker:
        // The generated picture takes inTransparent for both steps: Darker leaves those pixels
        // alone, and Masked then cuts the same pixels out of the "out" bitmap.
        return SetBitmaps(in, inTransparent, Darker(in, QColor::fromRgb(inTransparent)), inTransparent);
    case kOutGrey:
        return SetBitmaps(in, inTransparent, Grey(in, QColor::fromRgb(inTransparent)), inTransparent);
    default:
        return SetBitmaps(in, inTransparent, QImage(), inTransparent);
    }
}

void CButtonST::SetCheck(bool checked, bool redraw)
{
    if (!m_checkBox)
        return;
    // Sets the state without emitting Command, so the program can mirror an outside state on the
    // button without triggering the command a user's click would send.
    m_checked = checked;
    Redraw(redraw);
}

void CButtonST::SetLamp(bool on, const QColor& color, bool redraw)
{
    if (!m_checkBox)
        return;
    if (on) {
        // The three background slots get the same colour, so hover and focus do not alter a lit
        // lamp. The text slots are left alone here.
        m_colors[kColorBkIn] = m_colors[kColorBkOut] = m_colors[kColorBkFocus] = color;
        m_checked = true;
    } else {
        // Switching off resets all six slots, text colours included, so colours given earlier
        // through SetColor have to be set again afterwards.
        ResetColors(false);
        m_checked = false;
    }
    Redraw(redraw);
}

int CButtonST::SetColor(int index, const QColor& color, bool redraw)
{
    // A negative index is refused like one past the end: both would write outside the slots.
    if (index < 0 || index >= kMaxColors)
        return kInvalidIndex;
    m_colors[static_cast<size_t>(index)] = color;
    Redraw(redraw);
    return kOk;
}

QColor CButtonST::GetColor(int index) const
{
    // A bad index yields an invalid QColor, which the caller can tell apart with isValid().
    return index < 0 || index >= kMaxColors ? QColor() : m_colors[static_cast<size_t>(index)];
}

void CButtonST::ResetColors(bool redraw)
{
    const QPalette& system = QApplication::palette();
    for (int pair = 0; pair < 3; ++pair) {
        // Even slots hold backgrounds and odd slots text: pair 0 fills slots 0 and 1, pair 2 fills
        // 4 and 5. The loop depends on that order in ColorIndex.
        m_colors[static_cast<size_t>(2 * pair)] = system.color(QPalette::Button);
        m_colors[static_cast<size_t>(2 * pair + 1)] = system.color(QPalette::ButtonText);
    }
    Redraw(redraw);
}

void CButtonST::SetFontByName(const QString& face, int pixelHeight, int weight, bool redraw)
{
    QFont font(face.left(31));
    // The sign of the height is dropped, so -16 and 16 both mean 16 pixels, while 0 leaves the
    // size QFont chose. A weight of 0 counts as 400, and others are held within 1 to 1000.
    if (pixelHeight != 0)
        font.setPixelSize(std::abs(pixelHeight));
    font.setWeight(static_cast<QFont::Weight>(std::clamp(weight == 0 ? 400 : weight, 1, 1000)));
    SetButtonFont(font, redraw);
}

void CButtonST::SetButtonFont(const QFont& font, bool redraw)
{
    // The caption font lives in m_font, apart from the widget's own font. A later FontChange event
    // copies font() over it.
    m_font = font;
    Redraw(redraw);
}

void CButtonST::SetFlat(bool flat, bool redraw)
{
    m_flat = flat;
    Redraw(redraw);
}

void CButtonST::SetAlign(int align, bool redraw)
{
    // An unknown alignment leaves the current one in place.
    if (align >= kAlignHorizontal && align <= kAlignHorizontalRight)
        m_align = align;
    Redraw(redraw);
}

void CButtonST::SetFlatFocus(bool focusRect, bool redraw)
{
    m_focusRect = focusRect;
    Redraw(redraw);
}

void CButtonST::DrawBorder(bool flatBorder, bool redraw)
{
    m_flatBorder = flatBorder;
    Redraw(redraw);
}

void CButtonST::SetMenu(QMenu* menu, std::function<void(QMenu*)> callback)
{
    // The button takes no ownership. m_menu is a QPointer and turns null when the menu is
    // destroyed, after which OnClicked treats the button as having none.
    m_menu = menu;
    m_menuCallback = std::move(callback);
}

void CButtonST::SetTooltipText(const QString& text, bool activate)
{
    m_tooltip = text;
    ActivateTooltip(activate);
}

void CButtonST::ActivateTooltip(bool activate)
{
    // An empty tooltip shows nothing, while m_tooltip keeps the text, so it can be switched on
    // again without being passed in anew.
    setToolTip(activate ? m_tooltip : QString());
}

void CButtonST::Redraw(bool redraw)
{
    // update() only schedules a paint, so several setters in a row normally cost one repaint.
    // Passing false lets a caller change more before asking for it.
    if (redraw)
        update();
}

void CButtonST::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRect item = rect();
    // A checked check-box button keeps the pressed look after the mouse is released, and a menu
    // button keeps it while its popup is open.
    const bool pressed = m_checkBox ? (isDown() || m_checked) : (isDown() || m_menuShowing);
    // Check-box buttons never take the disabled look, so a lamp stays readable when the button
    // cannot be operated.
    const bool disabled = !isEnabled() && !m_checkBox;

    if (!m_transparent)
        OnDrawBackground(painter, item, pressed);
    OnDrawBorder(painter, item, pressed);
    CSelBkMode mode(&painter, Qt::TransparentMode);

    QRect caption = item;
    const QString title = text();
    // Images come before the caption because PrepareImageRect shrinks the caption rectangle by the
    // space the image takes. Drawing the text first would centre it over the whole button.
    if (m_iconIn.width > 0)
        DrawTheIcon(painter, !title.isEmpty(), item, caption, pressed, disabled);
    if (m_hasBitmaps && m_bitmapIn.width > 0)
        DrawTheBitmap(painter, !title.isEmpty(), item, caption, pressed, disabled);
    if (!title.isEmpty())
        DrawTheText(painter, title, caption, pressed, disabled);

    if (m_focusRect && hasFocus() && !disabled) {
        QStyleOptionFocusRect option;
        option.initFrom(this);
        option.rect = item.adjusted(3, 3, -3, -3);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, this);
    }
}

void CButtonST::OnDrawBackground(QPainter& painter, const QRect& rect, bool pressed)
{
    QRect area = rect;
    if (!m_flat && m_focusRect && (hasFocus() || m_default)) {
        painter.setPen(Qt::black);
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(area.adjusted(0, 0, -1, -1));
        area.adjust(1, 1, -1, -1);
    }
    QColor fill = m_colors[kColorBkOut];
    // Pressed and hovered win over focused. DrawTheText uses the same precedence, which keeps each
    // background with its matching text colour.
    if (m_mouseOnButton || pressed)
        fill = m_colors[kColorBkIn];
    else if (hasFocus())
        fill = m_colors[kColorBkFocus];
    painter.fillRect(area, fill);
}

void CButtonST::OnDrawBorder(QPainter& painter, const QRect& rect, bool pressed)
{
    // The border keeps the enabled look: a disabled lamp button must read as it did.
    const QPalette& colours = palette();
    const QColor highlight = colours.color(QPalette::Active, QPalette::Light);
    const QColor light = colours.color(QPalette::Active, QPalette::Midlight);
    const QColor shadow = colours.color(QPalette::Active, QPalette::Mid);
    const QColor darkShadow = colours.color(QPalette::Active, QPalette::Shadow);
    // right() and bottom() of a QRect name the last pixel inside it, so lines drawn at r and b
    // stay within the widget.
    const int l = rect.left(), t = rect.top(), r = rect.right(), b = rect.bottom();
    auto edge3d = [&](const QColor& topLeft, const QColor& bottomRight) {
        painter.setPen(topLeft);
        // The top and left lines stop one pixel short, leaving the shared corners to the
        // bottom-right colour.
        painter.drawLine(l, t, r - 1, t);
        painter.drawLine(l, t, l, b - 1);
        painter.setPen(bottomRight);
        painter.drawLine(r, t, r, b);
        painter.drawLine(l, b, r, b);
    };
    if (pressed) {
        if (!m_flat || m_flatBorder)
            edge3d(shadow, highlight);
    } else if (!m_flat) {
        painter.setPen(highlight);
        painter.drawLine(l, t, r - 1, t);
        painter.drawLine(l, t, l, b - 1);
        painter.setPen(light);
        painter.drawLine(l + 1, t + 1, r - 2, t + 1);
        painter.drawLine(l + 1, t + 1, l + 1, b - 2);
        painter.setPen(darkShadow);
        painter.drawLine(r, t, r, b);
        painter.drawLine(l, b, r, b);
        painter.setPen(shadow);
        painter.drawLine(r - 1, t + 1, r - 1, b - 1);
        painter.drawLine(l + 1, b - 1, r - 1, b - 1);
    } else if (m_mouseOnButton && m_flatBorder) {
        edge3d(highlight, shadow);
    }
}

QRect CButtonST::PrepareImageRect(bool hasTitle, const QRect& item, QRect& caption, bool pressed, int width,
                                  int height) const
{
    QRect image(0, 0, width, height);
    // An image larger than the button hangs over both sides alike: 16 pixels in a width of 10
    // start at -3.
    const QPoint centre((item.width() - width) / 2 + item.left(), (item.height() - height) / 2 + item.top());
    if (!hasTitle) {
        image.moveTopLeft(centre);
    } else {
        switch (m_align) {
        case kAlignVertical:
            image.moveTopLeft(QPoint(centre.x(), item.top() + m_imageMargin.y()));
            caption.setTop(caption.top() + height);
            break;
        case kAlignHorizontalRight: {
            // With an item 100 wide, a margin of 3 and a 16 pixel image, the image starts at 81
            // and the caption runs from 3 to 80, ending just before it.
            const int left = item.right() + 1 - m_imageMargin.x() - width;
            image.moveTopLeft(QPoint(left, centre.y()));
            caption = QRect(QPoint(m_imageMargin.x(), caption.top()),
                            QPoint(caption.right() - (caption.left() + m_imageMargin.x() + width), caption.bottom()));
            break;
        }
        default:
            image.moveTopLeft(QPoint(item.left() + m_imageMargin.x(), centre.y()));
            // With the same numbers on the left, the image starts at 3 and the caption at 19.
            caption.setLeft(caption.left() + m_imageMargin.x() + width);
            break;
        }
    }
    // The press offset is left out for check-box buttons, since they can stay in the pressed look
    // for as long as they are checked.
    if (pressed && !m_checkBox)
        image.translate(m_pressedOffset);
    return image;
}

void CButtonST::DrawTheIcon(QPainter& painter, bool hasTitle, const QRect& item, QRect& caption, bool pressed,
                            bool disabled)
{
    // The "out" icon is the resting picture. On a check-box button hover is ignored, so the icon
    // follows the checked or held state alone.
    const bool useOut = m_iconOut.width > 0 && !pressed && (m_checkBox || !m_mouseOnButton);
    const Image& icon = useOut ? m_iconOut : m_iconIn;
    const QRect place = PrepareImageRect(hasTitle, item, caption, pressed, icon.width, icon.height);
    if (disabled)
        painter.drawPixmap(place.topLeft(), DisabledLook(icon.pixmap));
    else
        painter.drawPixmap(place.topLeft(), icon.pixmap);
}

void CButtonST::DrawTheBitmap(QPainter& painter, bool hasTitle, const QRect& item, QRect& caption, bool pressed,
                              bool disabled)
{
    const bool useOut = m_bitmapOut.width > 0 && !pressed && !m_mouseOnButton && !m_checkBox && disabled;
    const Image& bitmap = useOut ? m_bitmapOut : m_bitmapIn;
    const QRect place = PrepareImageRect(hasTitle, item, caption, pressed, bitmap.width, bitmap.height);
    if (disabled && m_drawDisabledBitmap) {
        QPixmap onWhite(bitmap.pixmap.size());
        onWhite.fill(Qt::white);
        {
            // The inner block ends this painter before onWhite is read below. Masked pixels come
            // out white, which gives DisabledLook a picture without holes.
            QPainter compose(&onWhite);
            compose.drawPixmap(0, 0, bitmap.pixmap);
        }
        painter.drawPixmap(place.topLeft(), DisabledLook(onWhite));
    } else {
        painter.drawPixmap(place.topLeft(), bitmap.pixmap);
    }
}

void CButtonST::DrawTheText(QPainter& painter, const QString& title, const QRect& caption, bool pressed, bool disabled)
{
    CSelFont font(&painter, m_font);
    QRect area = caption;
    if (pressed && !m_checkBox)
        area.translate(m_pressedOffset);
    // A caption's "&" marks its mnemonic (the button's shortcut): underlined, never drawn itself.
    const int flags = Qt::TextWordWrap | Qt::AlignCenter | Qt::TextShowMnemonic;
    // The box is measured with the same flags as the drawing, so the lines wrap alike in both, and
    // the resulting block is then centred in the space left by the image.
    const QRect measured = painter.boundingRect(area, flags, title);
    QRect centred = measured;
    centred.moveCenter(area.center());
    if (disabled) {
        const QPalette& colours = palette();
        {
            // The disabled caption is drawn twice: a light copy one pixel down and right, then the
            // darker text over it, which makes it look engraved.
            CSelTextColor colour(&painter, colours.color(QPalette::Light));
            painter.drawText(centred.translated(1, 1), flags, title);
        }
        CSelTextColor colour(&painter, colours.color(QPalette::Mid));
        painter.drawText(centred, flags, title);
        return;
    }
    ColorIndex fore = kColorFgOut;
    if (m_mouseOnButton || pressed)
        fore = kColorFgIn;
    else if (hasFocus())
        fore = kColorFgFocus;
    CSelTextColor colour(&painter, m_colors[fore]);
    painter.drawText(centred, flags, title);
}

void CButtonST::mousePressEvent(QMouseEvent* event)
{
    // A plain button tells its parent at the press; the release then only finishes the click, so
    // the parent hears of one click once.
    if (event->button() == Qt::LeftButton && !m_checkBox)
        emit Command(m_id);
    QAbstractButton::mousePressEvent(event);
}

void CButtonST::mouseDoubleClickEvent(QMouseEvent* event)
{
    // The second press of a quick pair arrives as a double click. Treating it as a press makes two
    // fast clicks on a plain button emit Command twice.
    mousePressEvent(event);
}

void CButtonST::OnClicked()
{
    setFocus(Qt::MouseFocusReason);
    if (m_checkBox) {
        // The check state is this class's own m_checked, since nextCheckState is overridden to do
        // nothing. It toggles before Command is emitted, so a receiver calling GetCheck sees the
        // new state.
        m_checked = !m_checked;
        update();
        emit Command(m_id);
    } else if (m_menu) {
        // exec() blocks in its own event loop until the popup closes. The flag is set first so
        // that paints during that time show the button pressed, and the callback can still adjust
        // the menu before it opens at the button's lower left corner.
        m_menuShowing = true;
        update();
        if (m_menuCallback)
            m_menuCallback(m_menu);
        m_menu->exec(mapToGlobal(QPoint(0, height())));
        m_menuShowing = false;
        update();
    } else if (!m_url.isEmpty()) {
        // Reached when there is no menu, so a menu takes precedence over the document.
        // fromUserInput accepts incomplete addresses as well as full ones.
        QDesktopServices::openUrl(QUrl::fromUserInput(m_url));
    }
}

void CButtonST::mouseMoveEvent(QMouseEvent* event)
{
    QAbstractButton::mouseMoveEvent(event);
    if (!m_flat)
        return;
    // A drag that began elsewhere does not light the button up. After the pointer leaves with the
    // left button held, coming back does not highlight it until a move without that button.
    if ((event->buttons() & Qt::LeftButton) && !m_mouseOnButton)
        return;
    // While a mouse button is held the widget keeps receiving moves from outside its area, so the
    // position has to be tested.
    const bool inside = rect().contains(event->position().toPoint());
    // Hover needs an active window of this application unless m_trackAlways is set.
    if (inside && (m_trackAlways || QApplication::activeWindow() != nullptr)) {
        if (!m_mouseOnButton) {
            m_mouseOnButton = true;
            update();
        }
    } else {
        EndHover();
    }
}

void CButtonST::EndHover()
{
    // Repaints on a real change only, so the handlers for leaving, focus loss, disabling and
    // deactivation can call it freely.
    if (m_mouseOnButton) {
        m_mouseOnButton = false;
        update();
    }
}

void CButtonST::leaveEvent(QEvent* event)
{
    EndHover();
    QAbstractButton::leaveEvent(event);
}

void CButtonST::focusOutEvent(QFocusEvent* event)
{
    EndHover();
    QAbstractButton::focusOutEvent(event);
}

// Space and Enter never click the button: the panel's keys must not fire a hand command.
void CButtonST::keyPressEvent(QKeyEvent* event)
{
    if (IsClickKey(event->key())) {
        event->accept();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void CButtonST::keyReleaseEvent(QKeyEvent* event)
{
    if (IsClickKey(event->key())) {
        event->accept();
        return;
    }
    QAbstractButton::keyReleaseEvent(event);
}

void CButtonST::changeEvent(QEvent* event)
{
    // Disabling also moves the focus on: the framework passes it to the next widget itself.
    if (event->type() == QEvent::EnabledChange && !isEnabled()) {
        EndHover();
    } else if (event->type() == QEvent::ActivationChange && !isActiveWindow()) {
        EndHover();
    } else if (event->type() == QEvent::ApplicationPaletteChange) {
        ResetColors(true);
    } else if (event->type() == QEvent::FontChange) {
        m_font = font();
    }
    QAbstractButton::changeEvent(event);
}

bool CButtonST::event(QEvent* event)
{
    if (event->type() == QEvent::ShortcutOverride) {
        // Accepting the override makes Qt deliver the key as an ordinary press instead of running
        // a matching shortcut. keyPressEvent then swallows it, so Space or Enter has no effect
        // while the button has the focus.
        if (IsClickKey(static_cast<QKeyEvent*>(event)->key())) {
            event->accept();
            return true;
        }
    }
    return QAbstractButton::event(event);
}
