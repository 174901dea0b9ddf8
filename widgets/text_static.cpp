// Painting and tooltip of COXStatic; see text_static.h.
#include "widgets/text_static.h"

#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>

COXStatic::COXStatic(QWidget* parent, const QString& text) : QLabel(text, parent)
{
    m_bkColor = palette().color(QPalette::Button);
    m_textColor = palette().color(QPalette::WindowText);
}

void COXStatic::SetBkColor(const QColor& color, bool redraw)
{
    m_bkColor = color;
    if (redraw)
        update();
}

void COXStatic::SetTextColor(const QColor& color, bool redraw)
{
    m_textColor = color;
    QPalette colours = palette();
    colours.setColor(QPalette::WindowText, color);
    setPalette(colours);
    if (redraw)
        update();
}

bool COXStatic::SetTextFont(const QFont& font, bool redraw)
{
    setFont(font);
    if (redraw)
        update();
    return true;
}

void COXStatic::SetToolTipActive(bool active)
{
    m_tipActive = active;
}

void COXStatic::SetToolTipWanted(bool wanted)
{
    m_tipWanted = wanted;
}

void COXStatic::SetToolTipText(const QString& text)
{
    m_ownTipText = text;
}

QString COXStatic::TipText() const
{
    if (!m_ownTipText.isEmpty())
        return m_ownTipText;
    return pixmap().isNull() ? text() : QString();  // a picture label has no text to show
}

bool COXStatic::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        // The tip follows the current text, so a changed label never shows a stale tip.
        const QString tip = m_tipActive && m_tipWanted ? TipText() : QString();
        if (tip.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), tip, this);
        return true;
    }
    return QLabel::event(event);
}

void COXStatic::paintEvent(QPaintEvent* event)
{
    // A picture label keeps the style's colours; a text label paints its own background unless the
    // colour is invalid, and then the parent shows through.
    if (pixmap().isNull() && m_bkColor.isValid()) {
        QPainter painter(this);
        painter.fillRect(rect(), m_bkColor);
    }
    QLabel::paintEvent(event);
}
