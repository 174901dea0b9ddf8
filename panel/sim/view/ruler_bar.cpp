// The ruler bars and their organizer.
#include "panel/sim/view/ruler_bar.h"

#include <QEvent>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <climits>
#include <cmath>

#include "panel/sim/view/sim_draw.h"

// Draws a horizontal and a vertical ruler along a scroll area and keeps them in step with it. A
// bar's setters store settings and, if asked, queue a repaint, which works out ticks and labels
// anew from those settings. The organizer puts two bars and a corner into the scroll area's
// viewport margins; its event filter turns mouse moves into markers and resizes into a new layout,
// and with followScroll set the scroll bars move the origins. The simulator's rulers leave
// followScroll off and take origin and zoom from the drawing's mapping on viewChanged.
CRulerBar::CRulerBar(bool horizontal, int divisor, QWidget* parent) : QWidget(parent), m_horizontal(horizontal)
{
    m_settings.divisor = divisor;
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(9);
    setFont(f);
    // Qt then skips erasing the background, so paintEvent has to fill the whole rectangle itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

// update() only queues a paint event, so several changes in a row cost one repaint. With false the
// new value stays unseen until something else repaints the bar.
void CRulerBar::Redraw(bool redraw)
{
    if (redraw)
        update();
}

void CRulerBar::SetZoomLevel(int percent, bool redraw)
{
    m_settings.zoomLevel = percent;
    Redraw(redraw);
}

void CRulerBar::SetScale(double scale, bool redraw)
{
    m_settings.scale = scale;
    m_settings.scaleSet = true;
    Redraw(redraw);
}

void CRulerBar::SetDivisor(int divisor, bool redraw)
{
    m_settings.divisor = divisor;
    Redraw(redraw);
}

void CRulerBar::SetLabelFactor(double factor, bool redraw)
{
    m_settings.labelFactor = factor;
    Redraw(redraw);
}

void CRulerBar::SetOrigin(int origin, bool redraw)
{
    m_settings.origin = origin;
    Redraw(redraw);
}

// Widget rectangle of a span along the bar, inside the 2-pixel edge: 10 to 13 on a horizontal bar
// 20 high gives x 10, y 2, 3 wide, 16 high. A hidden span gives an empty rectangle, which callers
// test for.
QRect CRulerBar::SpanRect(const sim::MarkerSpan& span) const
{
    if (!span.shown)
        return {};
    if (m_horizontal)
        return QRect(span.start, 2, span.end - span.start, height() - 4);
    return QRect(2, span.start, width() - 4, span.end - span.start);
}

// Repaints just two strips, the marker's old place and its new one; Qt clips paintEvent to them.
// The parameter hides the widget's width(), hence this->width().
void CRulerBar::SetMarker(int position, int width)
{
    const int length = m_horizontal ? this->width() : height();
    const sim::MarkerSpan next = sim::RulerMarkerSpan(length, position, width);
    // A mouse move across the bar's direction leaves the span as it was and costs no repaint.
    if (next.shown == m_marker.shown && next.start == m_marker.start && next.end == m_marker.end)
        return;
    // Taken before m_marker is overwritten, or the old marker would stay on screen.
    const QRect old = SpanRect(m_marker);
    m_marker = next;
    if (!old.isEmpty())
        update(old);
    const QRect now = SpanRect(m_marker);
    if (!now.isEmpty())
        update(now);
}

// The scale paintEvent draws: the 4 pixels taken off are the 2 it leaves at each end, so a bar 404
// long has a scale of 400.
sim::RulerScale CRulerBar::Scale() const
{
    const int length = (m_horizontal ? width() : height()) - 4;
    return sim::ComputeRulerScale(m_settings, length);
}

void CRulerBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QPalette& pal = palette();
    painter.fillRect(rect(), pal.color(QPalette::Base));
    // Sunken edge.
    const QRect outer = rect().adjusted(0, 0, -1, -1);
    painter.setPen(pal.color(QPalette::Dark));
    painter.drawLine(outer.topLeft(), outer.topRight());
    painter.drawLine(outer.topLeft(), outer.bottomLeft());
    painter.setPen(pal.color(QPalette::Light));
    painter.drawLine(outer.bottomLeft(), outer.bottomRight());
    painter.drawLine(outer.topRight(), outer.bottomRight());

    const QRect inner = rect().adjusted(2, 2, -2, -2);
    // A bar of 4 pixels or fewer in either direction has no room inside its edge.
    if (inner.isEmpty())
        return;
    painter.save();
    painter.setClipRect(inner);
    const QColor text = pal.color(QPalette::ButtonText);
    const QColor labelLine(0, 0, 192);
    painter.setPen(QPen(text, 1));
    // Right and bottom are exclusive here, while QRect::right() names the last pixel: for a bar
    // 104 wide this gives 2 to 102, not 101.
    const sim::RulerRect r{inner.left(), inner.top(), inner.left() + inner.width(), inner.top() + inner.height()};
    // Half ticks are measured in this strip at the bottom or right edge instead of the whole inner
    // area.
    const sim::RulerRect strip = m_horizontal ? sim::RulerRect{r.left, r.bottom - 4, r.right, r.bottom}
                                              : sim::RulerRect{r.right - 3, r.top, r.right, r.bottom};
    const sim::RulerScale scale = sim::ComputeRulerScale(m_settings, m_horizontal ? r.Width() : r.Height());
    for (const sim::RulerTick& tick : scale.ticks) {
        const sim::TickLine line = sim::RulerTickLine(m_horizontal, tick.half ? strip : r, tick.position, tick.isLong);
        if (line.drawn)
            painter.drawLine(line.x0, line.y0, line.x1, line.y1);
    }
    const QFontMetrics metrics(font());
    const int textHeight = metrics.height();
    // End of the last label drawn. Starting at 0 drops a horizontal label that would begin at or
    // before the bar's edge; the vertical start lets the first label through wherever it lies.
    int previous = m_horizontal ? 0 : INT_MIN / 2;
    for (const sim::RulerDivision& d : scale.divisions) {
        if (!d.labelled)
            continue;
        const QString label = QString::fromStdString(d.label);
        const int textWidth = metrics.horizontalAdvance(label);
        if (m_horizontal) {
            // Centred on the division: with r.left 2, position 50 and a text 15 wide, 44.5 becomes
            // 44 and previous becomes 59, so the next label must start at 60 or later. Comparing
            // with the last label alone relies on ascending positions.
            const int left = static_cast<int>(std::floor(r.left + d.position - textWidth / 2.0));
            if (left <= previous)
                continue;
            painter.setPen(text);
            painter.drawText(QRect(left, r.top, textWidth, textHeight), Qt::AlignLeft | Qt::AlignTop, label);
            previous = left + textWidth;
            const int centre = left + textWidth / 2;
            const int y = r.top + textHeight - 2;
            // The line fills the space between label and bottom edge; text as tall as the bar
            // leaves none.
            if (y < r.bottom) {
                painter.setPen(labelLine);
                painter.drawLine(centre, y, centre, r.bottom);
            }
        } else {
            // Text runs upwards from `start`; a label must clear the one before it.
            const int start = static_cast<int>(std::floor(r.top + d.position + textWidth / 2.0));
            // With r.top 2, position 50 and a text 15 wide, start is 59 and the text reaches up to
            // 44; the next one must end below 59.
            if (start - textWidth <= previous)
                continue;
            const int left = r.left + (r.Width() - textHeight) / 2;
            painter.save();
            painter.setPen(text);
            // Move first, then turn: after the rotation x runs up the screen and y to the right,
            // so a rectangle at (0, 0) grows upwards from (left, start). The restore below brings
            // back widget coordinates for the line.
            painter.translate(left, start);
            painter.rotate(-90.0);
            painter.drawText(QRect(0, 0, textWidth, textHeight), Qt::AlignLeft | Qt::AlignTop, label);
            painter.restore();
            previous = start;
            const int x = left + textHeight - 1;
            if (x < r.right) {
                painter.setPen(labelLine);
                const int y = start - textWidth / 2;
                painter.drawLine(x, y, r.right, y);
            }
        }
    }
    painter.restore();
    const QRect mark = SpanRect(m_marker);
    if (!mark.isEmpty()) {
        // Inverts the pixels already there, whatever the fill colour, so the marker has to come
        // after everything else. The clip ended with the restore; intersecting with inner keeps
        // the sunken edge untouched.
        painter.setCompositionMode(QPainter::RasterOp_NotDestination);
        painter.fillRect(mark.intersected(inner), Qt::black);
    }
}

namespace {

// The window's viewport margins are the scroll area's own business; a class derived from it may
// name the setter, and the pointer to it works on any scroll area.
struct MarginAccess : QAbstractScrollArea {
    static void Set(QAbstractScrollArea& area, const QMargins& margins)
    {
        using Setter = void (QAbstractScrollArea::*)(const QMargins&);
        // The setter is protected and overloaded: naming it through the derived class gives
        // access, and the type Setter picks the overload that takes QMargins.
        const Setter set = &MarginAccess::setViewportMargins;
        (area.*set)(margins);
    }
};

}  // namespace

CRulerOrganizer::CRulerOrganizer(QObject* parent) : QObject(parent) {}

// The bars are children of the window, not of the organizer, and would otherwise stay on it
// together with the margins.
CRulerOrganizer::~CRulerOrganizer()
{
    Detach();
}

void CRulerOrganizer::SetMargins(int left, int top)
{
    if (Window())
        MarginAccess::Set(*m_window, QMargins(left, top, 0, 0));
}

// Answers false and changes nothing for a null window or while another is attached. Both bars and
// the corner are created even when a ruler is switched off; they are merely hidden.
bool CRulerOrganizer::Attach(QAbstractScrollArea* window, bool horizontal, bool vertical)
{
    if (!window || Window())
        return false;
    m_window = window;
    m_windowAlive = window;
    m_viewport = window->viewport();
    m_horizontalBar = new CRulerBar(true, 100, window);
    m_verticalBar = new CRulerBar(false, 100, window);
    m_corner = new QWidget(window);
    m_corner->setAutoFillBackground(true);
    m_corner->setBackgroundRole(QPalette::Button);
    m_horizontalOn = horizontal;
    m_verticalOn = vertical;
    m_horizontalBar->setVisible(horizontal);
    m_verticalBar->setVisible(vertical);
    m_corner->setVisible(horizontal && vertical);
    window->installEventFilter(this);
    window->viewport()->installEventFilter(this);
    // Without tracking, Qt reports mouse moves only while a button is held, and the markers would
    // not follow.
    window->viewport()->setMouseTracking(true);
    for (QScrollBar* bar : {window->horizontalScrollBar(), window->verticalScrollBar()}) {
        // followScroll is tested at each signal, so it can be switched after attaching.
        connect(bar, &QScrollBar::valueChanged, this, [this] {
            if (followScroll)
                CheckScroll();
        });
        connect(bar, &QScrollBar::rangeChanged, this, [this] {
            if (followScroll)
                CheckScroll();
        });
    }
    // Margins before layout: RecalcLayout places the bars from the viewport's geometry, which the
    // margins shift.
    SetMargins(vertical ? CRulerBar::kThickness + kGap : 0, horizontal ? CRulerBar::kThickness + kGap : 0);
    RecalcLayout();
    return true;
}

void CRulerOrganizer::Detach()
{
    delete m_horizontalBar;
    delete m_verticalBar;
    delete m_corner;
    if (Window()) {
        m_window->removeEventFilter(this);
        m_window->viewport()->removeEventFilter(this);
        // The lambdas were connected with this organizer as context, so this removes them and
        // leaves other receivers connected.
        m_window->horizontalScrollBar()->disconnect(this);
        m_window->verticalScrollBar()->disconnect(this);
        // Has to run before m_window is cleared, as SetMargins reaches the window through it.
        SetMargins(0, 0);
    }
    m_window = nullptr;
    m_windowAlive = nullptr;
    m_viewport = nullptr;
    m_horizontalOn = m_verticalOn = false;
}

void CRulerOrganizer::RecalcLayout()
{
    if (!Window())
        return;
    // Each scale starts 2 pixels into its bar, level with the viewport.
    const QRect vp = m_window->viewport()->geometry();
    const int step = CRulerBar::kThickness + kGap;
    if (m_horizontalOn && m_horizontalBar) {
        // For a viewport at 30 and 400 wide the bar starts at 28 and is 404 wide; less the 2-pixel
        // edges paintEvent leaves, its scale covers exactly the viewport.
        m_horizontalBar->setGeometry(vp.left() - 2, vp.top() - step, vp.width() + 4, CRulerBar::kThickness);
        m_horizontalBar->raise();
    }
    if (m_verticalOn && m_verticalBar) {
        m_verticalBar->setGeometry(vp.left() - step, vp.top() - 2, CRulerBar::kThickness, vp.height() + 4);
        m_verticalBar->raise();
    }
    if (m_corner)
        m_corner->setGeometry(vp.left() - step, vp.top() - step, CRulerBar::kThickness, CRulerBar::kThickness);
    if (followScroll)
        CheckScroll();
}

void CRulerOrganizer::CheckScroll()
{
    if (!Window())
        return;
    auto check = [](CRulerBar* bar, const QScrollBar* scroll, int client) {
        if (!bar)
            return;
        const int origin =
            sim::ScrollRulerOrigin(scroll->value(), scroll->pageStep(), client, bar->Settings().zoomLevel);
        // An unchanged origin causes no repaint.
        if (origin != bar->Settings().origin)
            bar->SetOrigin(origin, true);
    };
    if (m_horizontalOn)
        check(m_horizontalBar, m_window->horizontalScrollBar(), m_window->viewport()->width());
    if (m_verticalOn)
        check(m_verticalBar, m_window->verticalScrollBar(), m_window->viewport()->height());
}

// Only watches: the base class's answer is returned, so the events still reach the window and its
// viewport.
bool CRulerOrganizer::eventFilter(QObject* watched, QEvent* event)
{
    if (!m_windowAlive)
        return QObject::eventFilter(watched, event);
    if (watched == m_viewport.data()) {
        switch (event->type()) {
        case QEvent::MouseMove: {
            const QPoint p = static_cast<QMouseEvent*>(event)->position().toPoint();
            if (m_horizontalOn && m_horizontalBar)
                m_horizontalBar->SetMarker(p.x());
            if (m_verticalOn && m_verticalBar)
                m_verticalBar->SetMarker(p.y());
            break;
        }
        case QEvent::Leave:
            // The mouse is gone; -1 lies outside the viewport's positions.
            if (m_horizontalOn && m_horizontalBar)
                m_horizontalBar->SetMarker(-1);
            if (m_verticalOn && m_verticalBar)
                m_verticalBar->SetMarker(-1);
            break;
        case QEvent::Resize:
        case QEvent::Move:
            RecalcLayout();
            break;
        default:
            break;
        }
    } else if (watched == m_windowAlive.data() && event->type() == QEvent::Resize) {
        RecalcLayout();
    }
    return QObject::eventFilter(watched, event);
}

bool AttachSimulatorRulers(CRulerOrganizer& organizer, CDXDraw& draw)
{
    if (!organizer.Attach(&draw, true, true))
        return false;
    // From here on the origins come from the drawing's mapping, which the scroll bars must not
    // overwrite.
    organizer.followScroll = false;
    for (CRulerBar* bar : {organizer.HorizontalBar(), organizer.VerticalBar()}) {
        bar->SetDivisor(1000, false);
        bar->SetScale(100.0, false);
        bar->SetLabelFactor(10.0, false);
    }
    auto follow = [&organizer, &draw] {
        // Without a lathe the zero offsets stay 0.
        double zero[4] = {0.0, 0.0, 0.0, 0.0};
        if (draw.Lathe())
            draw.Lathe()->GetZeroPoint(zero);
        const sim::RulerOrigins o =
            sim::SimulatorRulerOrigins(draw.Mapping(), zero[CMD_PARAMS::Z], zero[CMD_PARAMS::X]);
        CRulerBar* h = organizer.HorizontalBar();
        // Detach does not end the viewChanged connection, so the signal can arrive when there are
        // no bars.
        CRulerBar* v = organizer.VerticalBar();
        if (!h || !v)
            return;
        const sim::RulerSettings& hs = h->Settings();
        const sim::RulerSettings& vs = v->Settings();
        // Only the last setter asks for a repaint, and a view change that leaves this ruler's
        // values alone asks for none. The vertical test below also covers the label factor, which
        // the mapping can change there.
        if (hs.origin != o.horizontal || hs.zoomLevel != o.zoomLevel) {
            h->SetZoomLevel(o.zoomLevel, false);
            h->SetOrigin(o.horizontal, true);
        }
        if (vs.origin != o.vertical || vs.zoomLevel != o.zoomLevel || vs.labelFactor != o.verticalLabelFactor) {
            v->SetZoomLevel(o.zoomLevel, false);
            v->SetLabelFactor(o.verticalLabelFactor, false);
            v->SetOrigin(o.vertical, true);
        }
    };
    // With the organizer as context the connection ends when either object is destroyed, so the
    // references the lambda holds are not used after that.
    QObject::connect(&draw, &CDXDraw::viewChanged, &organizer, follow);
    // Sets the first origins and zoom without waiting for a view change.
    follow();
    return true;
}
