// CDXDraw: the simulator's drawing window. A scroll area that shows a simulated lathe (stock, tools,
// chuck, tailstock, tool path, markers) through the model-to-pixel mapping, zooms by the zoom table,
// scrolls, keeps the tool in sight, and takes the mouse (click, drag to zoom in, drag up or left to
// fit, Escape cancels) and the keys (cursor steps of 1, 10 and 100 pixels, Enter, + and - zoom).
// The lathe calls it from its own threads through sim::ISimView; every drawing happens here on the
// GUI thread.
#pragma once

#include <QAbstractScrollArea>
#include <QElapsedTimer>
#include <QImage>
#include <QTimer>
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>

#include "panel/sim/lathe_simulator.h"
#include "panel/sim/view/scene_painter.h"
#include "panel/sim/view_mapping.h"

class CRulerOrganizer;

class CDXDraw : public QAbstractScrollArea, public sim::ISimView {
    Q_OBJECT

public:
    enum MouseMode { kZoom = 1, kPlaceTool = 2, kPlaceZero = 3 };
    static constexpr int kClickDistance = 20;  // a release closer than this to the press is a click

    explicit CDXDraw(QWidget* parent = nullptr);
    ~CDXDraw() override;

    // The lathe shown (null: none). The window becomes its view.
    void AttachLathe(sim::CLatheSimulator* lathe);
    sim::CLatheSimulator* Lathe() const { return m_lathe; }

    const sim::CViewMapping& Mapping() const { return m_map; }
    double Scale() const { return m_map.scale; }
    void SetZoom(double scale);
    void ZoomToFit();
    // The scale (snapped to the zoom table) about the window's centre: the model point in the
    // middle of the window stays there.
    void ZoomAtCentre(double scale);
    // The zoom table's next entries in (steps > 0) or out, about the window's centre.
    void ZoomStep(int steps);
    // The scale (snapped to the zoom table) with the workpiece kept in sight: about the window's
    // centre where it shows the workpiece, else about the workpiece's point nearest the centre.
    void ZoomKeepingWorkpiece(double scale);
    // The workpiece's extent, mirrored about the axis as it is drawn: the lathe's stock, or the
    // stock dimensions without a lathe or stock.
    sim::ModelBox WorkpieceBox() const;
    void SetViewType(int type);
    int ViewType() const { return m_viewType; }
    // The view type and the show flags (tool path, machined area, arc centres) without redrawing:
    // the caller renders once it may.
    void SetDrawingOptions(int viewType, bool path, bool cutArea, bool arcCentres);
    bool ShowPathOn() const { return m_showPath; }
    // The machine's work area this window shows (its own copy; a preview sets a fixed one).
    void SetWorkArea(double diameter, double length, double zStart);
    bool ShowCutAreaOn() const { return m_showCutArea; }
    bool ShowArcCentresOn() const { return m_showArcCentres; }
    const simview::SceneColours& Colours() const { return m_colours; }
    void SetColours(const simview::SceneColours& colours);
    // The three marker colours (a settings page previews them, then renders and presents).
    void SetColorTriple(uint32_t zero, uint32_t reference, uint32_t toolPoint);
    // Rulers on the window's top and left edges (zero at the zero point, one division 10 mm), or
    // none.
    void ShowRulers(bool on);
    CRulerOrganizer* Rulers() const { return m_rulers.get(); }
    void SetMouseMode(int mode) { m_mouseMode = mode; }
    int MouseMode() const { return m_mouseMode; }
    void SetPointPick(bool on) { m_pointPick = on; }
    // Rebuilds the picture from the model and shows it.
    void Render();
    void Present() { viewport()->update(); }
    // The back buffer as last composed.
    QImage BackBuffer() const { return m_backBuffer; }
    // How often the picture was rebuilt from the model (GUI thread).
    long FramesDrawn() const { return m_framesDrawn; }
    // Off: every frame paints the whole picture (the tests compare both ways).
    void SetIncremental(bool on) { m_incremental = on; }
    sim::Point2 ToolPoint() const { return m_toolPoint; }
    sim::Point2 CursorPoint() const { return m_cursorPoint; }
    // The keyboard cursor to model point (x, z): scrolls by thirds of the window until it is inside.
    void MoveCursorTo(double x, double z);

    // ---- sim::ISimView (any thread) ----
    void BlitBackBuffer() override { Post(); }
    void DrawTools() override { Post(); }
    void EraseTools() override {}
    void RedrawScene() override { Post(); }
    void Refresh() override { Post(); }
    void SetZeroCross(double x, double z, bool animate) override;
    bool EnsureVisible(double x, double z) override;
    bool FitFlag() const override { return m_fitShared.load(); }
    bool ShowPath() const override { return m_showPathShared.load(); }
    void SetOverlayContour(const sim::Contour* contour) override;
    // The open or save dialog for workpiece files, on the GUI thread, this window its parent.
    std::filesystem::path AskWorkpieceFile(bool save, const std::filesystem::path& initial) override;
    void Notify(sim::SimNotice notice) override;
    // Any thread: the view settings as the GUI thread last published them.
    void StoreViewSettings(CSimConfig& config) override;
    void LoadViewSettings(const CSimConfig& config) override;

signals:
    // The picture was rebuilt (after any zoom, scroll or model change); the rulers follow it.
    void viewChanged();
    void cursorPointChanged(double x, double z);
    // The scale or the fit flag changed (by the mouse, the keys or a call).
    void zoomChanged();
    void toolPointChanged(double x, double z);
    void pointClicked(double x, double z);
    void simulatorNotice(int notice);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // A redraw request from any thread, run on the GUI thread at most once a display frame.
    void Post();
    void ShowFrameWhenDue();
    int FramePeriodMs() const;
    void UpdateScrollBars();
    sim::Point2 ModelPoint(const QPoint& pixel) const;  // (Z, X)
    // The actions of a click (or Enter) at a model point with the keyboard modifiers.
    void Act(const sim::Point2& point, Qt::KeyboardModifiers modifiers);
    void SetToolPoint(const sim::Point2& point);
    void ZoomToRectangle(const QPoint& from, const QPoint& to);
    // Publishes what other threads read of the window: the fit and path flags, the view settings.
    void SyncShared();

    // The view settings as the lathe stores them; written on the GUI thread, read by the worker's
    // thread at the end of a program.
    struct ViewSettings {
        simview::SceneColours colours;
        double scale = 2.0;
        int originColumn = 0;
        int originRow = sim::CViewMapping::kOriginNotPlaced;
        int viewType = sim::VIEW_OUTLINE;
        bool showPath = true;
        bool showCutArea = false;
        bool showArcCentres = false;
        sim::Point2 toolPoint;
    };

    sim::CLatheSimulator* m_lathe = nullptr;
    sim::CViewMapping m_map;
    int m_viewType = sim::VIEW_OUTLINE;
    bool m_showPath = true;
    bool m_showCutArea = false;
    bool m_showArcCentres = false;
    simview::SceneColours m_colours;
    QImage m_backBuffer;
    std::atomic<bool> m_fitShared{false};
    std::atomic<bool> m_showPathShared{true};
    std::atomic<bool> m_posted{false};
    std::mutex m_sharedSettingsMutex;
    ViewSettings m_sharedSettings;                    // guarded by m_sharedSettingsMutex
    static constexpr double kFallbackFrameHz = 60.0;  // a screen that tells no refresh rate
    QElapsedTimer m_frameClock;                       // since the last frame shown for a request
    QTimer m_frameTimer;                              // shows a request that came too soon

    std::mutex m_overlayMutex;  // the overlay comes from the simulation thread
    sim::Contour m_overlay;
    bool m_overlayShown = false;

    sim::Point2 m_toolPoint;
    sim::Point2 m_cursorPoint;
    QPoint m_lastCursorPixel;
    bool m_cursorValid = false;
    bool m_ignoreNextClick = false;
    bool m_dragActive = false;
    bool m_pressedHere = false;
    bool m_captureEnabled = true;
    QPoint m_anchor;
    QRect m_band;  // the rubber band, empty when none
    int m_mouseMode = kZoom;
    bool m_pointPick = false;
    bool m_updatingScrollBars = false;
    std::unique_ptr<CRulerOrganizer> m_rulers;
    long m_framesDrawn = 0;
    // The scene of the back buffer's picture, and the scratch picture of a partial repaint.
    std::optional<simview::Scene> m_painted;
    sim::CRenderCache m_renderCache;  // the stock's envelopes between frames
    simview::CPathIndex m_pathIndex;  // of m_painted's tool path
    QImage m_scratch;
    bool m_incremental = true;
};
