// The simulation speed shown and set beside the simulator's drawing window: the box shows the
// lathe's speed factor whenever the simulator says it changed, and writes what the user types
// back through the lathe's setter. The window's other notices (cursor, zoom, tool point) leave it
// alone.
#pragma once

#include <QDoubleSpinBox>
#include <QPointer>

class CDXDraw;

class CSimSpeedBox : public QDoubleSpinBox {
    Q_OBJECT

public:
    explicit CSimSpeedBox(CDXDraw& draw, QWidget* parent = nullptr);

    // The window's notice with its code; true when the box acted on it.
    bool OnNotice(int code);

private:
    QPointer<CDXDraw> m_draw;
};
