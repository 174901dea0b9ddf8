// CSimPreview: the small simulated lathe of a settings page. A drawing window with a lathe of its
// own that shows a settings record: stock, zero point and tool where the page puts them. It runs no
// program, so it needs no simulation thread.
#pragma once

#include <filesystem>
#include <memory>

#include "panel/sim/view/sim_draw.h"

class CSimConfig;

class CSimPreview : public CDXDraw {
    Q_OBJECT

public:
    explicit CSimPreview(QWidget* parent = nullptr);
    ~CSimPreview() override;

    sim::CLatheSimulator& Simulator() { return *m_lathe; }
    void SetToolsFolder(const std::filesystem::path& folder);
    // Shows the record: stock, options, colours, zero point and tool. The record must outlive the
    // preview (the lathe reads it again when asked to).
    void ApplySettings(CSimConfig& settings);
    void SetStock(double d, double d1, double l, double w);
    // Absolute coordinates (X as a radius).
    void SetZeroPoint(double x, double y, double z, double c, bool redraw);
    void SetToolPosition(double x, double y, double z, double c, bool redraw);
    // 1 zoom, 2 place the tool, 3 place the zero point.
    void SetPreviewMouseMode(int mode);
    int PreviewMouseMode() const { return m_mouseMode; }

signals:
    // The user placed something in the picture; code 0 to 2 is the mouse mode less one.
    void positionChanged(int code);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    std::unique_ptr<sim::CLatheSimulator> m_lathe;
    CSimConfig* m_settings = nullptr;
    int m_mouseMode = kZoom;
};
