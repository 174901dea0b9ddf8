// Ruler bars beside a scrolled window: a horizontal and a vertical bar, 18 pixels thick, with
// divisions and labels from sim::ComputeRulerScale and a mark that follows the pointer. The
// organizer puts them on the window's edges, in room taken from its viewport; by default the bars
// follow the window's scroll bars, and the simulator's drawing window sets their origins and zoom
// from its own mapping instead.
#pragma once

#include <QAbstractScrollArea>
#include <QPointer>
#include <QWidget>

#include "panel/sim/ruler_scale.h"

class CDXDraw;

class CRulerBar : public QWidget {
    Q_OBJECT

public:
    static constexpr int kThickness = 18;

    CRulerBar(bool horizontal, int divisor, QWidget* parent = nullptr);

    bool Horizontal() const { return m_horizontal; }
    const sim::RulerSettings& Settings() const { return m_settings; }
    void SetZoomLevel(int percent, bool redraw);
    void SetScale(double scale, bool redraw);
    void SetDivisor(int divisor, bool redraw);
    void SetLabelFactor(double factor, bool redraw);
    void SetOrigin(int origin, bool redraw);
    // The pointer mark `position` pixels from the start of the scale (2 pixels in from the edge);
    // repaints only what the old and the new mark cover.
    void SetMarker(int position, int width = 1);
    sim::MarkerSpan Marker() const { return m_marker; }
    // The scale as it is drawn for the bar's present size.
    sim::RulerScale Scale() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QRect SpanRect(const sim::MarkerSpan& span) const;
    void Redraw(bool redraw);

    bool m_horizontal;
    sim::RulerSettings m_settings;
    sim::MarkerSpan m_marker;
};

// Puts the rulers on a scrolled window: it takes room for them out of the window's frame (the
// viewport's margins), lays the bars and the corner between them in that room as children of the
// window, and watches the window and its viewport through event filters (size, pointer, scroll).
class CRulerOrganizer : public QObject {
    Q_OBJECT

public:
    static constexpr int kGap = 2;

    explicit CRulerOrganizer(QObject* parent = nullptr);
    ~CRulerOrganizer() override;  // detached first

    // Puts the rulers asked for on `window`. False when there is no window or one is attached
    // already.
    bool Attach(QAbstractScrollArea* window, bool horizontal, bool vertical);
    // Takes the bars away and gives the window its room back.
    void Detach();
    QAbstractScrollArea* Window() const { return m_windowAlive ? m_window : nullptr; }
    CRulerBar* HorizontalBar() const { return m_horizontalBar; }
    CRulerBar* VerticalBar() const { return m_verticalBar; }
    QWidget* Corner() const { return m_corner; }
    // Whether the scroll bars set the origins (cleared by a window that sets them itself).
    bool followScroll = true;
    // The origins from the scroll bars; repaints the bars whose origin changed.
    void CheckScroll();
    void RecalcLayout();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void SetMargins(int left, int top);

    // The window and its viewport, and guards that see them go. The guards name them as plain
    // objects: while the window is being destroyed it is no scroll area any more.
    QAbstractScrollArea* m_window = nullptr;
    QPointer<QObject> m_windowAlive;
    QPointer<QObject> m_viewport;
    QPointer<CRulerBar> m_horizontalBar;
    QPointer<CRulerBar> m_verticalBar;
    QPointer<QWidget> m_corner;
    bool m_horizontalOn = false;
    bool m_verticalOn = false;
};

// Gives the simulator's drawing window its rulers: zero at the zero point, one division 10 mm,
// following every zoom, scroll and move of the zero point. False when the organizer refuses.
bool AttachSimulatorRulers(CRulerOrganizer& organizer, CDXDraw& draw);
