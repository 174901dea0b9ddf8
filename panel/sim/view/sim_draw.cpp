// The simulator's drawing window: mapping and zoom through sim::CViewMapping, the picture through
// the scene painter, the mouse and keys of the window.
#include "panel/sim/view/sim_draw.h"

#include <QCoreApplication>
#include <QCursor>
#include <QFileDialog>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMetaObject>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "panel/sim/sim_config.h"
#include "panel/sim/view/ruler_bar.h"
#include "widgets/color_ref.h"
#include "widgets/gui_call.h"

namespace {

// The workpiece file dialogs: workpiece files and DXF drawings, in either case of the extension.
constexpr const char* kOpenWorkpieceTitle = "Číst obrobek";
constexpr const char* kSaveWorkpieceTitle = "Uložit obrobek jako...";
constexpr const char* kWorkpieceFilter = "Obrobky (*.OBR *.DXF *.obr *.dxf);;Všechny soubory (*)";

}  // namespace

CDXDraw::CDXDraw(QWidget* parent) : QAbstractScrollArea(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setCursor(Qt::CrossCursor);
    viewport()->setMouseTracking(true);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);  // the back buffer covers the whole window
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_frameTimer.setSingleShot(true);
    connect(&m_frameTimer, &QTimer::timeout, this, &CDXDraw::ShowFrameWhenDue);
}

CDXDraw::~CDXDraw()
{
    // The measuring scripts read the window's count of pictures from its end.
    if (m_framesDrawn > 0 && std::getenv("ZELVO_SIM_FRAMES"))
        std::fprintf(stderr, "Simulator window: %ld frames drawn\n", m_framesDrawn);
    m_rulers.reset();  // while the window is whole
    AttachLathe(nullptr);
}

void CDXDraw::ShowRulers(bool on)
{
    if (!on) {
        m_rulers.reset();
        return;
    }
    if (!m_rulers)
        m_rulers = std::make_unique<CRulerOrganizer>();
    if (!m_rulers->Window())
        AttachSimulatorRulers(*m_rulers, *this);
}

void CDXDraw::AttachLathe(sim::CLatheSimulator* lathe)
{
    if (m_lathe && m_lathe->View() == this)
        m_lathe->AttachView(nullptr);
    m_lathe = lathe;
    if (!lathe)
        return;
    lathe->AttachView(this);
    const sim::StockParams& stock = lathe->Shapes().params;
    const sim::LatheFrame& frame = lathe->Shapes().frame;
    m_map.stockD = stock.D;
    m_map.stockL = stock.L;
    m_map.xTravel = frame.xTravel;
    m_map.zTravel = frame.zTravel;
    m_map.tailstockL = frame.horseL;
    m_map.tailstockD = frame.horseD;
    m_map.tailstockShown = lathe->tailstockShown;
    m_map.refX = lathe->RefX();
    m_map.refZ = lathe->RefZ();
    Render();
}

void CDXDraw::SyncShared()
{
    m_fitShared = m_map.fitFlag;
    m_showPathShared = m_showPath;
    std::lock_guard lock(m_sharedSettingsMutex);
    m_sharedSettings = {m_colours,  m_map.scale,   m_map.originColumn, m_map.originRow, m_viewType,
                        m_showPath, m_showCutArea, m_showArcCentres,   m_toolPoint};
}

void CDXDraw::Post()
{
    // One pending frame at a time; the context object drops it when the window goes first.
    if (m_posted.exchange(true))
        return;
    QMetaObject::invokeMethod(
        this, [this] { ShowFrameWhenDue(); }, Qt::QueuedConnection);
}

int CDXDraw::FramePeriodMs() const
{
    const QScreen* display = screen();
    const double hz = display && display->refreshRate() > 1.0 ? display->refreshRate() : kFallbackFrameHz;
    return std::max(1, int(1000.0 / hz));
}

void CDXDraw::ShowFrameWhenDue()
{
    // The simulation asks for a frame after every step; the screen shows at most one a display
    // frame: the requests in between wait for that frame and are shown by it.
    const int periodMs = FramePeriodMs();
    if (m_frameClock.isValid() && m_frameClock.elapsed() < periodMs) {
        if (!m_frameTimer.isActive())
            m_frameTimer.start(int(periodMs - m_frameClock.elapsed()));
        return;
    }
    m_posted = false;  // a request from now on needs another frame
    m_frameClock.start();
    Render();
    Present();
}

void CDXDraw::SetZoom(double scale)
{
    m_map.scale = sim::CViewMapping::SnapZoom(scale);
    UpdateScrollBars();
    Render();
    Present();
    emit zoomChanged();
}

void CDXDraw::ZoomToFit()
{
    m_map.clientWidth = viewport()->width();
    m_map.clientHeight = viewport()->height();
    m_map.ZoomToFit();
    UpdateScrollBars();
    Render();
    Present();
    emit zoomChanged();
}

void CDXDraw::ZoomAtCentre(double scale)
{
    m_map.ZoomAbout(sim::CViewMapping::SnapZoom(scale), viewport()->width() / 2, viewport()->height() / 2);
    SetZoom(m_map.scale);
}

void CDXDraw::ZoomStep(int steps)
{
    ZoomAtCentre(m_map.StepZoom(steps));
}

sim::ModelBox CDXDraw::WorkpieceBox() const
{
    sim::ModelBox box{0.0, std::max(m_map.stockL, 0.0), -std::max(m_map.stockD, 0.0) / 2,
                      std::max(m_map.stockD, 0.0) / 2};
    if (!m_lathe)
        return box;
    std::lock_guard lock(m_lathe->modelMutex);
    if (m_lathe->stock.IsEmpty())
        return box;
    double zMin = m_lathe->stock[0].start.x, zMax = zMin, radius = 0.0;
    for (const sim::E2& e : m_lathe->stock) {
        for (const sim::Point2& p : {e.start, e.end}) {
            zMin = std::min(zMin, p.x);
            zMax = std::max(zMax, p.x);
            radius = std::max(radius, std::abs(p.y));
        }
    }
    return {zMin, zMax, -radius, radius};
}

void CDXDraw::ZoomKeepingWorkpiece(double scale)
{
    m_map.clientWidth = viewport()->width();
    m_map.clientHeight = viewport()->height();
    m_map.ZoomKeeping(sim::CViewMapping::SnapZoom(scale), WorkpieceBox());
    SetZoom(m_map.scale);
}

void CDXDraw::SetViewType(int type)
{
    m_viewType = type;
    Render();
    Present();
}

void CDXDraw::SetDrawingOptions(int viewType, bool path, bool cutArea, bool arcCentres)
{
    m_viewType = viewType;
    m_showPath = path;
    m_showCutArea = cutArea;
    m_showArcCentres = arcCentres;
    SyncShared();
}

void CDXDraw::SetWorkArea(double diameter, double length, double zStart)
{
    m_map.xTravel = diameter;
    m_map.zTravel = length;
    m_map.zTravelStart = zStart;
}

void CDXDraw::SetColorTriple(uint32_t zero, uint32_t reference, uint32_t toolPoint)
{
    m_colours.zeroPoint = zero;
    m_colours.refPoint = reference;
    m_colours.toolPoint = toolPoint;
    SyncShared();
}

void CDXDraw::SetColours(const simview::SceneColours& colours)
{
    m_colours = colours;
    Render();
    Present();
}

void CDXDraw::Render()
{
    // Every change of what the window shows renders: the settings other threads read follow here.
    SyncShared();
    const int width = viewport()->width(), height = viewport()->height();
    if (width <= 0 || height <= 0)
        return;  // a window without area keeps its back buffer
    m_map.clientWidth = width;
    m_map.clientHeight = height;
    if (m_map.originRow == sim::CViewMapping::kOriginNotPlaced) {
        m_map.ZoomToFit();
        SyncShared();
        UpdateScrollBars();
    }
    simview::Scene scene;
    if (m_lathe) {
        // The last picture's drawing list goes back to the cache, which splices it into this one's
        // (its stamps stay with the picture, and tell the area the splice changed).
        if (m_painted)
            m_renderCache.TakeBack(m_painted->render);
        scene = simview::TakeScene(*m_lathe, m_map, m_viewType, m_colours, &m_renderCache);
    } else {
        scene.mapping = m_map;
        scene.colours = m_colours;
        scene.viewType = m_viewType;
    }
    scene.showPath = m_showPath;
    scene.showCutArea = m_showCutArea;
    scene.showArcCentres = m_showArcCentres;
    scene.toolPointMarker.at = m_toolPoint;
    // Opaque (the scene fills it whole) and in the screen's own format: showing it is a plain copy,
    // not a conversion of every pixel on each frame.
    if (m_backBuffer.size() != QSize(width, height)) {
        m_backBuffer = QImage(width, height, QImage::Format_RGB32);
        m_painted.reset();
    }
    // The tool path's index follows the path from the last picture's (a path or mapping replaced
    // indexes it anew), so a repaint visits the segments near its area only.
    m_pathIndex.Follow(m_painted ? simview::KeptPathHead(*m_painted, scene) : 0, scene.toolPath, m_map, width, height);
    scene.pathIndex = &m_pathIndex;
    // Only the area the steps since the last picture changed is painted anew, so a frame costs
    // about the same however long the stock and the path have grown; a change of the whole
    // picture (zoom, scroll, colours, view) paints it whole.
    const std::optional<QRect> area =
        m_painted && m_incremental ? simview::ChangedArea(*m_painted, scene, width, height) : std::nullopt;
    if (area) {
        simview::RepaintArea(m_backBuffer, m_scratch, scene, *area);
    } else {
        QPainter painter(&m_backBuffer);
        simview::PaintScene(painter, scene, width, height);
    }
    if (m_painted)
        m_renderCache.Recycle(std::move(m_painted->toolPath), std::move(m_painted->render), m_painted->pathAdded);
    m_painted = std::move(scene);
    ++m_framesDrawn;
    emit viewChanged();
}

void CDXDraw::UpdateScrollBars()
{
    if (m_map.originRow == sim::CViewMapping::kOriginNotPlaced)
        return;
    m_updatingScrollBars = true;
    const sim::ScrollRange h = m_map.HorizontalRange(), v = m_map.VerticalRange();
    horizontalScrollBar()->setRange(h.minimum, std::max(h.minimum, h.maximum - h.page));
    horizontalScrollBar()->setPageStep(std::max(h.page, 1));
    horizontalScrollBar()->setSingleStep(std::max(m_map.clientWidth / 10, 1));
    horizontalScrollBar()->setValue(h.position);
    verticalScrollBar()->setRange(v.minimum, std::max(v.minimum, v.maximum - v.page));
    verticalScrollBar()->setPageStep(std::max(v.page, 1));
    verticalScrollBar()->setSingleStep(std::max(m_map.clientHeight / 10, 1));
    verticalScrollBar()->setValue(v.position);
    m_updatingScrollBars = false;
}

void CDXDraw::scrollContentsBy(int, int)
{
    if (m_updatingScrollBars)
        return;
    m_map.originColumn = -horizontalScrollBar()->value();
    m_map.originRow = -verticalScrollBar()->value();
    Render();
    Present();
}

void CDXDraw::SetZeroCross(double, double, bool)
{
    Post();
}

bool CDXDraw::EnsureVisible(double x, double z)
{
    QMetaObject::invokeMethod(
        this,
        [this, x, z] {
            if (m_map.EnsureVisible(x, z)) {
                UpdateScrollBars();
                Render();
                Present();
            }
        },
        Qt::QueuedConnection);
    return false;
}

void CDXDraw::SetOverlayContour(const sim::Contour* contour)
{
    {
        std::lock_guard lock(m_overlayMutex);
        m_overlayShown = contour != nullptr;
        if (contour)
            m_overlay = *contour;
        else
            m_overlay.Flush(sim::Contour::FlushKeepBlock);
    }
    Post();
}

std::filesystem::path CDXDraw::AskWorkpieceFile(bool save, const std::filesystem::path& initial)
{
    std::filesystem::path chosen;
    gui_call::Send(
        this,
        [&] {
            QFileDialog dialog(this, QString::fromUtf8(save ? kSaveWorkpieceTitle : kOpenWorkpieceTitle),
                               QString::fromStdString(initial.string()), QString::fromUtf8(kWorkpieceFilter));
            dialog.setObjectName(QStringLiteral("WorkpieceFileDialog"));
            // The same dialog on every desktop, and one that tests can find and answer.
            dialog.setOption(QFileDialog::DontUseNativeDialog, true);
            dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
            dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
            if (save)
                dialog.setDefaultSuffix(QStringLiteral("OBR"));
            if (!initial.empty())
                dialog.selectFile(QString::fromStdString(initial.string()));
            if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
                chosen = dialog.selectedFiles().constFirst().toStdString();
        },
        [] { return QCoreApplication::closingDown(); });
    return chosen;
}

void CDXDraw::Notify(sim::SimNotice notice)
{
    const int code = static_cast<int>(notice);
    QMetaObject::invokeMethod(
        this, [this, code] { emit simulatorNotice(code); }, Qt::QueuedConnection);
}

void CDXDraw::StoreViewSettings(CSimConfig& config)
{
    // The lathe stores its settings from the worker's thread at the end of a program, while the
    // GUI thread may be zooming: it gets the copy published under the lock, never the live state.
    if (QThread::currentThread() == thread())
        SyncShared();
    ViewSettings v;
    {
        std::lock_guard lock(m_sharedSettingsMutex);
        v = m_sharedSettings;
    }
    CSimConfig::Colors& c = config.Color;
    c.Axis = v.colours.axis;
    c.SpindleFille = v.colours.chuckFill;
    c.Spindle = v.colours.chuck;
    c.Horse = v.colours.tailstock;
    c.Edge = v.colours.edge;
    c.Fill = v.colours.fill;
    c.DarkEdge = v.colours.darkEdge;
    c.Back = v.colours.background;
    c.Tool = v.colours.toolHolder;
    c.Cutter = v.colours.cutter;
    c.ZeroPoint = v.colours.zeroPoint;
    c.RefPoint = v.colours.refPoint;
    c.ToolPoint = v.colours.toolPoint;
    config.ViewScale = v.scale;
    config.ViewOriginX = v.originColumn;
    config.ViewOriginY = v.originRow;
    config.ViewType = v.viewType;
    config.ShowPath = v.showPath ? 1 : 0;
    config.ShowCuttedArea = v.showCutArea ? 1 : 0;
    config.ShowArcCenters = v.showArcCentres ? 1 : 0;
    config.ToolPointX = v.toolPoint.y;
    config.ToolPointZ = v.toolPoint.x;
}

void CDXDraw::LoadViewSettings(const CSimConfig& config)
{
    // Called by the lathe on the thread that applies the settings (the GUI thread).
    m_colours = simview::ColoursOf(config.Color);
    const LatheMachineSettings& machine = MachineSettings();
    m_map.xTravel = machine.WorkDiameter;
    m_map.zTravel = machine.MAXZ;
    m_map.zTravelStart = machine.WorkZStart;
    m_map.refX = machine.RefX;
    m_map.refZ = machine.RefZ;
    m_map.tailstockL = machine.HorseL;
    m_map.tailstockD = machine.HorseD;
    m_map.xFlip = machine.ToolBehindAxis != 0;
    m_map.tailstockShown = config.Visible != 0;
    m_map.stockD = config.Solid.D;
    m_map.stockL = config.Solid.L;
    m_map.originColumn = config.ViewOriginX;
    m_map.originRow = config.ViewOriginY;
    m_viewType = config.ViewType;
    m_showPath = config.ShowPath != 0;
    m_showCutArea = config.ShowCuttedArea != 0;
    m_showArcCentres = config.ShowArcCenters != 0;
    m_toolPoint = sim::Point2(config.ToolPointZ, config.ToolPointX);
    m_map.scale = sim::CViewMapping::SnapZoom(config.ViewScale);
    if (m_map.originRow == sim::CViewMapping::kOriginNotPlaced && viewport()->height() > 0) {
        m_map.clientWidth = viewport()->width();
        m_map.clientHeight = viewport()->height();
        m_map.SetDefaultOrigin();
    }
    SyncShared();
    UpdateScrollBars();
    Post();
}

sim::Point2 CDXDraw::ModelPoint(const QPoint& pixel) const
{
    return {m_map.PixelToModelZ(pixel.x()), m_map.PixelToModelX(pixel.y())};
}

void CDXDraw::SetToolPoint(const sim::Point2& point)
{
    m_toolPoint = point;
    emit toolPointChanged(point.y, point.x);
    Render();
    Present();
}

void CDXDraw::Act(const sim::Point2& p, Qt::KeyboardModifiers modifiers)
{
    const double quad[4] = {p.y, 0.0, p.x, 0.0};
    if ((modifiers & Qt::ShiftModifier) || m_mouseMode == kPlaceZero) {
        if (m_lathe)
            m_lathe->SetZeroPoint(quad, true);
    } else if ((modifiers & Qt::ControlModifier) || m_mouseMode == kPlaceTool) {
        if (m_lathe)
            m_lathe->MoveToolTo(quad, true);
    } else if (m_pointPick) {
        emit pointClicked(p.y, p.x);
    } else {
        SetToolPoint(p);
    }
}

void CDXDraw::ZoomToRectangle(const QPoint& from, const QPoint& to)
{
    const int dRow = std::max(std::abs(to.y() - from.y()), 1), dColumn = std::max(std::abs(to.x() - from.x()), 1);
    const double factor = std::min(double(m_map.clientHeight) / dRow, double(m_map.clientWidth) / dColumn);
    const double scale = sim::CViewMapping::SnapZoom(factor * m_map.scale);
    const sim::Point2 a = ModelPoint(from), b = ModelPoint(to);
    m_map.originColumn = sim::NearestInt(-std::min(a.x, b.x) * scale);
    m_map.originRow =
        m_map.xFlip ? sim::NearestInt(std::max(a.y, b.y) * scale) : sim::NearestInt(-std::min(a.y, b.y) * scale);
    m_map.fitFlag = false;
    SetZoom(scale);
}

void CDXDraw::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::RightButton) {
        m_captureEnabled = false;
        return;
    }
    if (event->button() != Qt::LeftButton)
        return;
    setFocus(Qt::MouseFocusReason);
    m_anchor = event->position().toPoint();
    m_band = QRect();
    m_dragActive = true;
    m_pressedHere = true;
}

void CDXDraw::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint pixel = event->position().toPoint();
    if (m_cursorValid) {
        m_cursorPoint = ModelPoint(pixel);
        emit cursorPointChanged(m_cursorPoint.y, m_cursorPoint.x);
    }
    m_cursorValid = true;
    m_lastCursorPixel = pixel;
    if (!(event->buttons() & Qt::LeftButton)) {
        if (m_dragActive) {
            m_band = QRect();
            m_dragActive = false;
            viewport()->update();
        }
        return;
    }
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    if ((modifiers & (Qt::ShiftModifier | Qt::ControlModifier)) || m_mouseMode != kZoom) {
        Act(ModelPoint(pixel), modifiers);
    } else if (m_dragActive && pixel != m_anchor) {
        m_band = QRect(m_anchor, pixel).normalized();
        viewport()->update();
    }
}

void CDXDraw::mouseReleaseEvent(QMouseEvent* event)
{
    // Only a release whose press this window took acts (not the click that brought it forward).
    if (event->button() == Qt::LeftButton && m_pressedHere) {
        const QPoint point = event->position().toPoint();
        const QPoint d = point - m_anchor;
        const sim::Point2 model = ModelPoint(point);
        const Qt::KeyboardModifiers modifiers = event->modifiers();
        const bool placing = (modifiers & (Qt::ShiftModifier | Qt::ControlModifier)) || m_mouseMode != kZoom;
        if (std::abs(d.x()) < kClickDistance && std::abs(d.y()) < kClickDistance) {
            if (!m_ignoreNextClick)
                Act(model, modifiers);
        } else if (placing) {
            Act(model, modifiers);
        } else if (m_dragActive && !m_ignoreNextClick) {
            m_band = QRect();
            if (m_anchor.x() > point.x() || m_anchor.y() > point.y()) {
                m_ignoreNextClick = true;
                ZoomToFit();
            } else {
                ZoomToRectangle(m_anchor, point);
            }
        }
    }
    m_captureEnabled = true;
    m_dragActive = false;
    m_pressedHere = false;
    m_ignoreNextClick = false;
    m_band = QRect();
    viewport()->update();
}

void CDXDraw::mouseDoubleClickEvent(QMouseEvent*)
{
    m_ignoreNextClick = true;
    ZoomToFit();
}

void CDXDraw::MoveCursorTo(double x, double z)
{
    int column = m_map.ModelZToPixel(z), row = m_map.ModelXToPixel(x);
    const int thirdW = std::max(m_map.clientWidth / 3, 1), thirdH = std::max(m_map.clientHeight / 3, 1);
    bool moved = false;
    while (column < 0) {
        m_map.originColumn += thirdW;
        column += thirdW;
        moved = true;
    }
    while (column > m_map.clientWidth) {
        m_map.originColumn -= thirdW;
        column -= thirdW;
        moved = true;
    }
    while (row < 0) {
        m_map.originRow += thirdH;
        row += thirdH;
        moved = true;
    }
    while (row > m_map.clientHeight) {
        m_map.originRow -= thirdH;
        row -= thirdH;
        moved = true;
    }
    // Where the platform cannot move the pointer (Wayland), only the marker follows the keys.
    QCursor::setPos(viewport()->mapToGlobal(QPoint(column, row)));
    m_lastCursorPixel = QPoint(column, row);
    if (moved) {
        UpdateScrollBars();
        Render();
        Present();
    }
    emit cursorPointChanged(x, z);
    m_cursorPoint = sim::Point2(z, x);
    m_cursorValid = false;  // the pointer's own move is not reported again
}

void CDXDraw::keyPressEvent(QKeyEvent* event)
{
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    const int step = (modifiers & Qt::ControlModifier) ? 10 : (modifiers & Qt::ShiftModifier) ? 100 : 1;
    QPoint pixel = m_lastCursorPixel;
    switch (event->key()) {
    case Qt::Key_Left:
        pixel.rx() -= step;
        break;
    case Qt::Key_Right:
        pixel.rx() += step;
        break;
    case Qt::Key_Up:
        pixel.ry() -= step;
        break;
    case Qt::Key_Down:
        pixel.ry() += step;
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        Act(ModelPoint(m_lastCursorPixel), modifiers);
        return;
    case Qt::Key_Plus:
    case Qt::Key_Equal:  // + without Shift on most layouts
        ZoomStep(+1);
        return;
    case Qt::Key_Minus:
        ZoomStep(-1);
        return;
    case Qt::Key_Escape:
        // Escape cancels a drag: the coming release neither zooms nor clicks.
        if (m_dragActive) {
            m_dragActive = false;
            m_band = QRect();
            if (!m_pointPick)
                m_ignoreNextClick = true;
            viewport()->update();
        }
        QAbstractScrollArea::keyPressEvent(event);
        return;
    default:
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    const sim::Point2 model = ModelPoint(pixel);
    MoveCursorTo(model.y, model.x);
}

void CDXDraw::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    const int width = viewport()->width(), height = viewport()->height();
    if (width <= 0 || height <= 0)
        return;
    const bool changed = width != m_map.clientWidth || height != m_map.clientHeight;
    m_map.clientWidth = width;
    m_map.clientHeight = height;
    if (changed && m_map.fitFlag)
        ZoomToFit();
    else
        UpdateScrollBars();
}

void CDXDraw::paintEvent(QPaintEvent*)
{
    if (m_backBuffer.isNull() || m_backBuffer.size() != viewport()->size())
        Render();
    QPainter painter(viewport());
    if (!m_backBuffer.isNull())
        painter.drawImage(0, 0, m_backBuffer);
    {
        std::lock_guard lock(m_overlayMutex);
        if (m_overlayShown && m_overlay.GetItemsInContainer() > 1) {
            painter.setPen(QPen(widgets::FromColorRef(m_colours.edge), 0));
            painter.setBrush(QBrush(widgets::FromColorRef(m_colours.fill), Qt::BDiagPattern));
            painter.setBackgroundMode(Qt::OpaqueMode);
            painter.setBackground(widgets::FromColorRef(m_colours.background));
            for (bool mirrored : {false, true}) {
                QPolygon polygon;
                auto pixel = [&](const sim::Point2& p) {
                    const sim::PixelPoint q = mirrored ? m_map.ToPixelMirrored(p) : m_map.ToPixel(p);
                    return QPoint(q.x, q.y);
                };
                polygon << pixel(m_overlay[0].start);
                for (const sim::E2& e : m_overlay)
                    polygon << pixel(e.end);
                painter.drawPolygon(polygon);
            }
        }
    }
    if (!m_band.isNull()) {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(Qt::black, 1, Qt::DotLine));
        painter.drawRect(m_band);
    }
}
