// The settings pages' preview lathe.
#include "panel/views/settings/sim_preview.h"

#include <QMouseEvent>

#include "panel/sim/sim_config.h"

// Joins a drawing window to a lathe simulator of its own and passes a page's stock, zero point and
// tool on to it. The lathe gets its settings through a callback returning m_settings, which is
// null until ApplySettings stores a record. Left-button releases outside zoom mode go back to the
// page as positionChanged.
CSimPreview::CSimPreview(QWidget* parent) : CDXDraw(parent), m_lathe(std::make_unique<sim::CLatheSimulator>())
{
    m_lathe->SetSettingsSource([this](const char*) { return m_settings; });
    AttachLathe(m_lathe.get());
}

CSimPreview::~CSimPreview()
{
    // The window lets go of the lathe before the lathe is destroyed, because the base class part
    // outlives it.
    AttachLathe(nullptr);
    m_lathe.reset();
}

void CSimPreview::SetToolsFolder(const std::filesystem::path& folder)
{
    m_lathe->Shapes().toolsFolder = folder;
}

void CSimPreview::ApplySettings(CSimConfig& settings)
{
    m_settings = &settings;
    m_lathe->LoadSettings();
    AttachLathe(m_lathe.get());  // the window's mapping takes the stock and work area just loaded
}

void CSimPreview::SetStock(double d, double d1, double l, double w)
{
    m_lathe->NewStock(d, d1, l, w);
}

void CSimPreview::SetZeroPoint(double x, double y, double z, double c, bool redraw)
{
    const double quad[4] = {x, y, z, c};
    m_lathe->SetZeroPoint(quad, redraw);
}

void CSimPreview::SetToolPosition(double x, double y, double z, double c, bool redraw)
{
    const double quad[4] = {x, y, z, c};
    m_lathe->MoveToolTo(quad, redraw);
}

void CSimPreview::SetPreviewMouseMode(int mode)
{
    m_mouseMode = mode;
    SetMouseMode(mode);
}

void CSimPreview::mouseReleaseEvent(QMouseEvent* event)
{
    CDXDraw::mouseReleaseEvent(event);
    // Mode 2 emits 1 and mode 3 emits 2.
    if (event->button() == Qt::LeftButton && m_mouseMode != kZoom)
        emit positionChanged(m_mouseMode - 1);
}
