/*
 * Two-way link between a spin box and a lathe's speed factor: an edit goes out through
 * valueChanged, and a speed notice comes back through OnNotice, which blocks signals so the shown
 * value isn't written back.
 */
#include "panel/sim/view/sim_speed.h"

#include <QSignalBlocker>

#include "panel/sim/view/sim_draw.h"

CSimSpeedBox::CSimSpeedBox(CDXDraw& draw, QWidget* parent) : QDoubleSpinBox(parent), m_draw(&draw)
{
    setRange(0.1, 100000.0);
    setDecimals(1);
    setKeyboardTracking(false);
    // Set before valueChanged is connected, so filling the box writes nothing to the lathe.
    if (sim::CLatheSimulator* lathe = draw.Lathe())
        setValue(lathe->SpeedFactor());
    connect(&draw, &CDXDraw::simulatorNotice, this, [this](int code) { OnNotice(code); });
    connect(this, &QDoubleSpinBox::valueChanged, this, [this](double value) {
        if (m_draw && m_draw->Lathe())
            m_draw->Lathe()->SetSpeedFactor(value);
    });
}

bool CSimSpeedBox::OnNotice(int code)
{
    if (code != static_cast<int>(sim::SimNotice::SpeedFactor) || !m_draw || !m_draw->Lathe())
        return false;
    const QSignalBlocker quiet(this);  // showing the lathe's value is not the user setting one
    setValue(m_draw->Lathe()->SpeedFactor());
    return true;
}
