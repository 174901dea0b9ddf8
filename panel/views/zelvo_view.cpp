// The panel view base: its controls and colours, the CVirtualPanel operations, the timers, the
// work-mode switch, the lamps and the centring of the controls.
#include "panel/views/zelvo_view.h"

#include <QApplication>
#include <QFileInfo>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QThread>
#include <algorithm>
#include <future>
#include <memory>

#include "include/CVirtualScriptApp.h"
#include "include/CVirtualWorker.h"
#include "panel/views/controls/button_st.h"
#include "panel/views/controls/marked_static.h"
#include "panel/views/panel_animation.h"
#include "panel/views/panel_worker_link.h"
#include "platform/keystate.h"
#include "platform/prompt.h"
#include "widgets/calculator_edit.h"

// Builds the panel's controls into a map by id and keeps them in step with a worker reached
// through an atomic link. One timer polls keys; the other copies the worker's position into
// m_position and passes it to ShowMachineState. Operations called from worker threads queue their
// widget work to the user-interface thread through RunOnGui or panel_message::Deliver. The
// constructor only creates and places the controls; colours, fonts and the timer start belong to
// OnInitialUpdate, which has to follow it. Once OnDestroy has set m_refreshSuspended, the timer
// and refresh paths return without doing anything.
static void InitPanelViewResourcesOnce()
{
    // The macro declares a function at global scope and cannot be used inside a namespace, so this
    // helper stays outside the one below.
    Q_INIT_RESOURCE(panel_views);
}

void InitPanelViewResources()
{
    // The initializer of a local static runs once, so each view's constructor can call this and
    // the resources are registered the first time only.
    static const bool done = (InitPanelViewResourcesOnce(), true);
    (void)done;
}

namespace {

const QColor kBlack(0, 0, 0);
const QColor kWhite(255, 255, 255);
const QColor kGrey(128, 128, 128);
const QColor kLabelHighlight(220, 220, 220);
// Background of the S and T displays, and while a change of tool or speed is awaited.
const QColor kDisplayBack(0, 0, 64), kDisplayGradient(0, 0, 128);
const QColor kAwaitBack(255, 218, 185), kAwaitGradient(255, 239, 213);

QFont ArialFont(int pixelHeight, int weight)
{
    QFont font(QStringLiteral("Arial"));
    // A pixel size, unlike a point size, does not change with the screen's logical DPI, so the
    // text keeps fitting the fixed rectangles of LayoutControls.
    font.setPixelSize(pixelHeight);
    font.setWeight(static_cast<QFont::Weight>(weight));
    return font;
}

// Icons of the coolant lamp buttons: a drop, lit ("in") or dim ("out").
QImage CoolantIcon(const QColor& colour)
{
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QColor(20, 20, 60));
    painter.setBrush(colour);
    QPainterPath drop;
    // The outline runs from the tip at (8, 1) down the right side to (8, 15) and back up the left.
    // The control points mirror each other about x = 8 (12 and 4, 14 and 2), which keeps the drop
    // symmetrical.
    drop.moveTo(8, 1);
    drop.cubicTo(12, 7, 14, 10, 8, 15);
    drop.cubicTo(2, 10, 4, 7, 8, 1);
    painter.drawPath(drop);
    return image;
}

}  // namespace

// Creates all base controls as children of the view, then places them. The timers only get their
// periods here and are started by OnInitialUpdate, so no tick can arrive while the displays still
// lack colours and fonts.
CZelvoView::CZelvoView(QWidget* parent) : QWidget(parent)
{
    InitPanelViewResources();
    std::fill(std::begin(m_shownAxis), std::end(m_shownAxis), kNotShown);
    std::fill(std::begin(m_shownAxisDifference), std::end(m_shownAxisDifference), kNotShown);
    m_position.Init();
    m_viewFont = ArialFont(18, 700);
    setFocusPolicy(Qt::StrongFocus);

    MakeDisplay(kIdSpindle, QString());
    MakeDisplay(kIdSpindleLabel, QStringLiteral("S"));
    // The filter brings mouse presses on the tool display to eventFilter, which turns them into
    // tool changes.
    MakeDisplay(kIdTool, QString())->installEventFilter(this);
    MakeDisplay(kIdToolLabel, QStringLiteral("T"));
    MakeDisplay(kIdIncLamp, QStringLiteral("INC"));
    MakeDisplay(kIdMinLamp, QStringLiteral("MIN"));
    MakeDisplay(kIdCentralLamp, QStringLiteral("CENTRAL"));
    MakeDisplay(kIdKrytLamp, QStringLiteral("KRYT"));
    for (int frame : {kIdFrameB, kIdFrameA, kIdFrameC}) {
        auto* box = new QFrame(this);
        box->setFrameStyle(QFrame::Box | QFrame::Sunken);
        AddControl(frame, box);
    }
    MakeDisplay(kIdProgramLabel, QStringLiteral("Program"));
    MakeDisplay(kIdProgram, QString());
    MakeDisplay(kIdFeedLabel, QStringLiteral("F"));
    MakeDisplay(kIdFeed, QString());
    MakeDisplay(kIdOverride, QString());
    MakeDisplay(kIdToolChange, QStringLiteral("Výměna nástroje"));
    MakeDisplay(kIdSpindleChange, QStringLiteral("Změna otáček vřetene"));
    for (int id : {kIdMistButton, kIdFloodButton}) {
        auto* button = new CButtonST(this, id, CButtonST::kTypeAutoCheckBox);
        button->setText(id == kIdMistButton ? QStringLiteral("M7") : QStringLiteral("M8"));
        AddControl(id, button);
    }
    // Button() finds these through the map, so the connections have to come after AddControl has
    // registered both buttons.
    connect(Button(kIdMistButton), &CButtonST::Command, this, [this] { OnMistCoolantButton(); });
    connect(Button(kIdFloodButton), &CButtonST::Command, this, [this] { OnFloodCoolantButton(); });
    m_spindleEdit = new COXCalculatorEdit(this);
    AddControl(kIdSpindleEdit, m_spindleEdit);
    m_animation = new CPanelAnimation(this);
    AddControl(kIdAnimation, m_animation);
    LayoutControls();

    m_keyTimer.setInterval(kKeyPeriodMs);
    m_refreshTimer.setInterval(kRefreshPeriodMs);
    connect(&m_keyTimer, &QTimer::timeout, this, [this] { OnTimer(kKeyTimer); });
    connect(&m_refreshTimer, &QTimer::timeout, this, [this] { OnTimer(kRefreshTimer); });
}

CZelvoView::~CZelvoView()
{
    // OnDestroy may already have run; setting the flag and stopping the timers a second time
    // changes nothing.
    OnDestroy();
}

void CZelvoView::AdoptWorkerLink(std::unique_ptr<CPanelWorkerLink> link)
{
    // The new pointer is published before the assignment below destroys the previous link, so
    // m_link is not left holding the address of a deleted object.
    m_link.store(link.get());
    m_ownedLink = std::move(link);
}

CMyStatic* CZelvoView::MakeDisplay(int id, const QString& text)
{
    auto* display = new CMyStatic(this, text);
    AddControl(id, display);
    return display;
}

// The map only borrows the control; its Qt parent deletes it. Adding a second control under the
// same id replaces the map entry but leaves the first widget a child of the view.
void CZelvoView::AddControl(int id, QWidget* control)
{
    control->setObjectName(QString::number(id));
    m_controls[id] = control;
}

QWidget* CZelvoView::Control(int id) const
{
    const auto found = m_controls.find(id);
    return found == m_controls.end() ? nullptr : found->second;
}

// Gives null both for an unknown id and for a control of another class, such as one of the frames.
CMyStatic* CZelvoView::Display(int id) const
{
    return qobject_cast<CMyStatic*>(Control(id));
}

CButtonST* CZelvoView::Button(int id) const
{
    return qobject_cast<CButtonST*>(Control(id));
}

QColor CZelvoView::ButtonFaceColor()
{
    return QApplication::palette().color(QPalette::Active, QPalette::Button);
}

// Twelve lighter in each channel, held at white: a channel must not carry into its neighbour.
QColor CZelvoView::ButtonFaceGradient()
{
    const QColor face = ButtonFaceColor();
    return QColor(std::min(255, face.red() + 12), std::min(255, face.green() + 12), std::min(255, face.blue() + 12));
}

// A plain arrangement of the base controls in rows; a derived view with a template of its own
// places them again.
void CZelvoView::LayoutControls()
{
    const auto place = [this](int id, int x, int y, int w, int h) {
        if (QWidget* control = Control(id))
            control->setGeometry(x, y, w, h);
    };
    place(kIdFrameB, 4, 4, 452, 84);
    place(kIdSpindleLabel, 10, 10, 40, 70);
    place(kIdSpindle, 50, 10, 200, 70);
    place(kIdToolLabel, 260, 10, 40, 70);
    place(kIdTool, 300, 10, 150, 70);
    place(kIdFrameA, 4, 92, 452, 34);
    place(kIdIncLamp, 10, 96, 100, 26);
    place(kIdMinLamp, 120, 96, 100, 26);
    place(kIdCentralLamp, 230, 96, 110, 26);
    place(kIdKrytLamp, 350, 96, 100, 26);
    place(kIdFrameC, 4, 130, 452, 96);
    place(kIdProgramLabel, 10, 134, 80, 24);
    place(kIdProgram, 90, 134, 360, 24);
    place(kIdFeedLabel, 10, 162, 30, 26);
    place(kIdFeed, 40, 162, 250, 26);
    place(kIdOverride, 300, 162, 150, 26);
    place(kIdMistButton, 10, 194, 60, 28);
    place(kIdFloodButton, 76, 194, 60, 28);
    place(kIdSpindleEdit, 142, 194, 120, 28);
    place(kIdSpindleChange, 10, 230, 220, 24);
    place(kIdToolChange, 236, 230, 214, 24);
    place(kIdAnimation, 400, 194, 48, 48);
}

// Picks label colours by the window's lightness: from 128 up fixed black text is used, below that
// the palette's own text colour. On a window of (40, 40, 40) the highlight becomes 1.7 times as
// bright, (68, 68, 68). Background and gradient are both the window colour, so the label shows no
// gradient.
DISPLAY_COLORS LabelColors(const QPalette& palette)
{
    const QColor window = palette.color(QPalette::Active, QPalette::Window);
    if (window.lightness() >= 128)
        return {kBlack, kLabelHighlight, kGrey, window, window};
    // Raised on a dark window: a lighter edge above, a black one below the look's text.
    return {palette.color(QPalette::Active, QPalette::WindowText), window.lighter(170), kBlack, window, window};
}

// Sets text colours only, because OnInitialUpdate makes these labels transparent. The spindle
// label is left out on purpose: it takes the colours of the S display there, not those of the
// palette.
void CZelvoView::ApplyLabelColors()
{
    const DISPLAY_COLORS label = LabelColors(palette());
    for (int id : {kIdToolLabel, kIdProgramLabel, kIdFeedLabel}) {
        if (CMyStatic* display = Display(id))
            display->SetTextColor(label.text, label.highlight, label.shadow);
    }
}

void CZelvoView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The label colours are derived from the palette and would keep the old look's contrast if
    // they were not worked out again here.
    if (event->type() == QEvent::PaletteChange)
        ApplyLabelColors();
}

void CZelvoView::ApplyColors(CxStatic* display, const DISPLAY_COLORS& colors, int kind, bool redraw)
{
    if (!display)
        return;
    // The text colours are set with the redraw argument false, which leaves the repaint to the
    // background call and its redraw argument.
    display->SetTextColor(colors.text, colors.highlight, colors.shadow, false);
    display->SetBkColor(colors.background, colors.gradient, kind, redraw);
}

// Fills the colour records first, since the styling below reads them, then dresses the controls
// and finally starts the timers. The constructor must have created every control named here.
void CZelvoView::OnInitialUpdate()
{
    m_colors[kLampOff] = {QColor(105, 105, 105), kWhite, kGrey, QColor(192, 192, 192), QColor(224, 224, 224)};
    m_colors[kLampOn] = {kBlack, kLabelHighlight, kGrey, QColor(50, 205, 50), QColor(144, 238, 144)};
    m_colors[kAlarm] = {QColor(255, 215, 0), kBlack, kWhite, QColor(192, 0, 0), QColor(255, 0, 0)};
    m_colors[kWarning] = {QColor(192, 0, 0), kWhite, QColor(139, 0, 0), QColor(192, 192, 192), QColor(224, 224, 224)};
    const DISPLAY_COLORS display = {QColor(50, 205, 50), QColor(240, 255, 240), QColor(0, 100, 0), kDisplayBack,
                                    kDisplayGradient};
    // The loop relies on the records from kColorsX to kColorsT having consecutive numbers. Each
    // gets its own copy, so SetBackground can recolour the tool display's record without touching
    // the others.
    for (int record = kColorsX; record <= kColorsT; ++record)
        m_colors[record] = display;

    const DISPLAY_COLORS face = {kBlack, kWhite, kGrey, ButtonFaceColor(), ButtonFaceGradient()};
    // The result of Display is used without a null check, so an id passed to setUp must belong to
    // an existing CMyStatic.
    const auto setUp = [this](int id, const QFont& font) {
        CMyStatic* control = Display(id);
        control->SetFont(font, false);
        control->Set3DText(true, false, 1);
        return control;
    };
    for (int id : {kIdSpindle, kIdTool}) {
        CMyStatic* control = setUp(id, ArialFont(60, 500));
        ApplyColors(control, m_colors[id == kIdSpindle ? kColorsS : kColorsT], CxStatic::kGradientVertical);
        control->m_marginX = 8;
        control->m_marginY = 0;
        control->SetStyle(CxStatic::kAlignRight | CxStatic::kCenterImage);
    }
    for (int id : {kIdSpindleLabel, kIdToolLabel}) {
        CMyStatic* control = setUp(id, ArialFont(60, 500));
        control->SetTransparent(true);
    }
    const DISPLAY_COLORS& spindle = m_colors[kColorsS];
    Display(kIdSpindleLabel)->SetTextColor(spindle.text, spindle.highlight, spindle.shadow);
    for (int id : {kIdIncLamp, kIdMinLamp, kIdCentralLamp, kIdKrytLamp}) {
        CMyStatic* control = setUp(id, ArialFont(20, 600));
        ApplyColors(control, m_colors[kLampOff], CxStatic::kGradientMirror);
        control->SetSunkenFrame(true);
        control->SetStyle(CxStatic::kAlignCenter | CxStatic::kCenterImage);
    }
    CMyStatic* programLabel = setUp(kIdProgramLabel, ArialFont(14, 400));
    programLabel->SetTransparent(true);
    for (int id : {kIdFeedLabel}) {
        CMyStatic* control = setUp(id, ArialFont(20, 600));
        control->SetTransparent(true);
    }
    ApplyLabelColors();
    const struct {
        int id;
        int height;
        int weight;
    } faced[] = {{kIdProgram, 20, 500},
                 {kIdFeed, 20, 600},
                 {kIdOverride, 20, 500},
                 {kIdToolChange, 16, 500},
                 {kIdSpindleChange, 16, 500}};
    for (const auto& entry : faced) {
        CMyStatic* control = setUp(entry.id, ArialFont(entry.height, entry.weight));
        ApplyColors(control, face, CxStatic::kGradientVertical);
        if (entry.id == kIdProgram || entry.id == kIdFeed || entry.id == kIdOverride) {
            control->m_marginX = 4;
            control->m_marginY = 0;
        }
        control->SetStyle(CxStatic::kCenterImage);
    }
    Button(kIdMistButton)->SetIcons(CoolantIcon(QColor(120, 200, 255)), CoolantIcon(QColor(150, 150, 150)));
    Button(kIdFloodButton)->SetIcons(CoolantIcon(QColor(30, 110, 230)), CoolantIcon(QColor(150, 150, 150)));

    m_spindleEdit->setFont(m_viewFont);
    // The height is taken after the font is set, because the size hint depends on the font. It
    // replaces the 28 pixels given by LayoutControls.
    m_spindleEdit->setFixedHeight(m_spindleEdit->sizeHint().height());

    // Both change lamps start hidden and appear through indicator kinds 3 and 4.
    Control(kIdToolChange)->hide();
    Control(kIdSpindleChange)->hide();

    // Changing the picture always goes through Stop, Close and Open with m_animationId. Here and
    // at the end of a program only a repaint follows; Play is called while a program runs.
    m_animation->Stop();
    m_animation->Close();
    m_animation->Open(m_animationId);
    m_animation->update();

    // Started last, so the first tick finds the colours, fonts and controls ready.
    m_refreshTimer.start();
    m_keyTimer.start();
}

void CZelvoView::OnDestroy()
{
    // The flag is set before the timers stop because it also turns away refresh and focus calls
    // already queued to the view, which stopping a timer cannot take back.
    m_refreshSuspended.store(true);
    m_refreshTimer.stop();
    m_keyTimer.stop();
}

bool CZelvoView::HasFocusInside() const
{
    const QWidget* focus = QApplication::focusWidget();
    // isAncestorOf does not count the view as its own ancestor, so focus on the view itself needs
    // the separate test.
    return focus && (focus == this || isAncestorOf(focus));
}

bool CZelvoView::OnGuiThread() const
{
    return QThread::currentThread() == thread();
}

// On the user-interface thread the work is finished when this returns; from another thread it is
// only queued. Callers therefore capture their arguments by value. Queued work is dropped if the
// view is destroyed before it runs.
void CZelvoView::RunOnGui(std::function<void()> work)
{
    if (OnGuiThread())
        work();
    else
        QMetaObject::invokeMethod(this, std::move(work), Qt::QueuedConnection);
}

void CZelvoView::OnTimer(int id)
{
    if (m_refreshSuspended.load())
        return;
    RefreshScope refresh(*this);
    CPanelWorkerLink* link = Link();
    // Keys are polled even while the view is hidden, whereas the displays are refreshed only when
    // it is shown.
    if (id == kKeyTimer) {
        if (!link)
            return;
        HandleUserKey(link->Worker()->GetUserKey(0));
        PollModeKeys();
    } else if (id == kRefreshTimer) {
        if (IsShown())
            OnRefreshDisplay(kRefreshTimer, 0);
    }
}

intptr_t CZelvoView::OnRefreshDisplay(uintptr_t, intptr_t lParam)
{
    CPanelWorkerLink* link = Link();
    if (m_refreshSuspended.load() || !link)
        return 0;
    // The timer passes 0 and the posted refresh of UpdatePosition passes 1, which forgets the
    // shown values before the new ones are handed over.
    if (lParam != 0)
        InvalidateShownValues();
    link->Worker()->GetPos(&m_position);
    ShowMachineState(m_position, link);
    return 0;
}

void CZelvoView::UpdatePosition(int focus, int)
{
    if (m_refreshSuspended.load())
        return;
    // On this thread the displays are brought up to date before the call returns. Without a link
    // there is nothing to read, but a requested focus is still taken.
    if (OnGuiThread()) {
        if (CPanelWorkerLink* link = Link()) {
            InvalidateShownValues();
            link->Worker()->GetPos(&m_position);
            ShowMachineState(m_position, link);
        }
        if (focus)
            setFocus();
        return;
    }
    // Off the user-interface thread nothing here touches a window: the refresh is posted.
    QMetaObject::invokeMethod(
        this, [this] { PanelMessage(panel_message::kRefresh, kRefreshTimer, 1); }, Qt::QueuedConnection);
    // Calls queued to the same view from one thread run in the order they were posted, so the
    // focus moves after the refresh.
    if (focus)
        QMetaObject::invokeMethod(
            this, [this] { PanelMessage(panel_message::kSetFocus, 0, 0); }, Qt::QueuedConnection);
}

intptr_t CZelvoView::PanelMessage(unsigned message, uintptr_t wParam, intptr_t lParam)
{
    switch (message) {
    case panel_message::kRefresh:
        return OnRefreshDisplay(wParam, lParam);
    case panel_message::kSetFocus:
        // A queued focus request can arrive after OnDestroy, so the flag is checked when it is
        // handled, not just when it was posted.
        if (!m_refreshSuspended.load())
            setFocus();
        return 0;
    default:
        return 0;
    }
}

int CZelvoView::SendPanelMessage(int post, unsigned message, uintptr_t wParam, intptr_t lParam)
{
    CPanelWorkerLink* link = Link();
    // Outside manual mode the plus and minus keys step the override and are answered with 1,
    // whether the message was sent or posted; a link without a host counts as not manual. From
    // another thread the answer can come before the override has changed. In manual mode, or
    // without a link, the keys go on as ordinary messages.
    if (message == panel_message::kKeyDown &&
        (wParam == panel_message::kVirtualKeyAdd || wParam == panel_message::kVirtualKeySubtract) && link) {
        CVirtualScriptApp* host = link->Host();
        if (!host || !host->IsManualMode()) {
            const bool up = wParam == panel_message::kVirtualKeyAdd;
            RunOnGui([this, up] { up ? OverrideUp() : OverrideDown(); });
            return 1;
        }
    }
    return panel_message::Deliver(this, post != 0,
                                  [this, message, wParam, lParam] { return PanelMessage(message, wParam, lParam); });
}

int panel_message::Deliver(QObject* view, bool post, std::function<intptr_t()> handle)
{
    // A posted message is answered with 0 at once, and the handler's own result is discarded.
    if (post) {
        QMetaObject::invokeMethod(
            view, [handle = std::move(handle)] { handle(); }, Qt::QueuedConnection);
        return 0;
    }
    // The view's own thread must call the handler directly: waiting below for a call queued to
    // itself would block the event loop that has to run it.
    if (QThread::currentThread() == view->thread())
        return static_cast<int>(handle());
    // The answer comes through a promise that the queued call owns: when the view goes before the
    // call runs, the promise is dropped unanswered and the sender gets 0 instead of waiting for good.
    auto answer = std::make_shared<std::promise<intptr_t>>();
    std::future<intptr_t> result = answer->get_future();
    QMetaObject::invokeMethod(
        view, [answer, handle = std::move(handle)] { answer->set_value(handle()); }, Qt::QueuedConnection);
    // The sender gives up its share of the promise, leaving the queued call as the only owner.
    // With this reference kept, a dropped call would not break the promise and the wait below
    // would not end.
    answer.reset();
    try {
        return static_cast<int>(result.get());
    } catch (const std::future_error&) {
        return 0;
    }
}

void CZelvoView::OnProgramStart(const char* programName)
{
    // The name is copied before any queueing, because the caller's buffer may be gone by the time
    // the work runs.
    const std::string program = programName ? programName : "";
    RunOnGui([this, program] {
        // A program without a positive index in the library leaves the name display and the
        // progress as they are; the animation and the running state are set all the same.
        if (m_libraryHost && m_libraryHost->FileToIndex(program) > 0) {
            Display(kIdProgram)->SetText(QFileInfo(QString::fromStdString(program)).completeBaseName());
            m_libraryHost->SetProgress(0);
        }
        m_animation->Stop();
        m_animation->Close();
        m_animation->Open(m_animationId);
        m_animation->Play();
        m_running = 1;
        m_lastBufferLoad = -2;
    });
}

void CZelvoView::OnProgramEnd()
{
    RunOnGui([this] {
        RefreshScope refresh(*this);
        // This work already runs on the user-interface thread, so the call takes its direct branch
        // and the final position is shown before the lamps and animation are reset.
        UpdatePosition(0, 0);
        HideToolChangeLamp();
        HideSpindleChangeLamp();
        EndEditDisplay(true);
        m_animation->Stop();
        m_animation->Close();
        m_animation->Open(m_animationId);
        m_animation->update();
        m_commandedSpindleSpeed = 0.0;
        m_running = 0;
        if (m_libraryHost)
            m_libraryHost->SetProgress(0);
    });
}

// Answered at once from the mode (an atomic) and the worker's request flag, so a worker thread
// never waits for the user-interface thread; what the change shows follows there.
int CZelvoView::SetMode(int mode)
{
    // Asking for the current mode succeeds without applying it again.
    if (mode == m_mode.load())
        return 1;
    CPanelWorkerLink* link = Link();
    // While a request is pending the change is refused with 0 and the mode stays as it was.
    if (link && link->IsRequestPending())
        return 0;
    // Stored before the visible part is queued, so a call that follows straight away compares with
    // the new mode. The queued work carries its own copy of the mode, and quick changes made from
    // one thread are applied in order.
    m_mode.store(mode);
    RunOnGui([this, mode] { ApplyMode(mode); });
    return 1;
}

void CZelvoView::ApplyMode(int mode)
{
    RefreshScope refresh(*this);
    EndEditDisplay(true);
    switch (mode) {
    case kModeContinuous:
        m_animationId = CPanelAnimation::kContinuous;
        break;
    case kModeBlock:
        m_animationId = CPanelAnimation::kBlock;
        break;
    case kModeManual:
        m_animationId = m_handWheelMode ? CPanelAnimation::kHandWheel : CPanelAnimation::kManual;
        break;
    // An unknown mode keeps the current animation and, by the test further down, sends no factors
    // to the worker.
    default:
        break;
    }
    CPanelWorkerLink* link = Link();
    if (mode == kModeManual && link)
        link->SetHandFeed(m_handFeed);
    // Manual mode sends a factor of 1.0 but leaves m_override alone, so the override returns with
    // the next mode. With m_override at 0.8, block mode sends 0.8, manual 1.0, and block mode
    // again 0.8.
    if ((mode == kModeContinuous || mode == kModeBlock || mode == kModeManual) && link &&
        link->AcceptsPanelOverride() == 1)
        link->Worker()->SetFactors(mode == kModeManual ? 1.0 : m_override, 1.0);
    if (mode == kModeManual)
        setFocus();
    m_animation->Stop();
    m_animation->Close();
    m_animation->Open(m_animationId);
    // A mode change during a run has to restart the newly opened animation; otherwise it is only
    // repainted.
    if (m_running)
        m_animation->Play();
    else
        m_animation->update();
}

int CZelvoView::SetIndicator(int kind, int value)
{
    RunOnGui([this, kind, value] { OnIndicator(kind, value); });
    return 0;
}

void CZelvoView::OnIndicator(int kind, int value)
{
    // Kind 1 is the M8 (flood) button and kind 2 the M7 (mist) button, so the kinds do not follow
    // the order of the M numbers. Other kinds are ignored.
    switch (kind) {
    case 1:
        SetFloodCoolantLamp(value != 0);
        break;
    case 2:
        SetMistCoolantLamp(value != 0);
        break;
    case 3:
        value ? ShowToolChangeLamp() : HideToolChangeLamp();
        break;
    case 4:
        value ? ShowSpindleChangeLamp(true) : HideSpindleChangeLamp();
        break;
    default:
        break;
    }
}

void CZelvoView::SetFloodCoolantLamp(bool on)
{
    Button(kIdFloodButton)->SetCheck(on, true);
}

void CZelvoView::SetMistCoolantLamp(bool on)
{
    Button(kIdMistButton)->SetCheck(on, true);
}

void CZelvoView::SetBackground(int record, CMyStatic* display, const QColor& from, const QColor& to)
{
    // The colours go into the record as well as the display, so later code that styles the display
    // from m_colors keeps the current background. The record's text colours stay unchanged.
    m_colors[record].background = from;
    m_colors[record].gradient = to;
    display->SetBkColor(from, to, CxStatic::kGradientVertical, true);
}

void CZelvoView::ShowToolChangeLamp()
{
    Control(kIdToolChange)->show();
    SetBackground(kColorsT, Display(kIdTool), kAwaitBack, kAwaitGradient);
}

void CZelvoView::HideToolChangeLamp()
{
    Control(kIdToolChange)->hide();
    // Returns to the standard display colours rather than to whatever was there before the lamp,
    // so it can also be called when the lamp is not showing.
    SetBackground(kColorsT, Display(kIdTool), kDisplayBack, kDisplayGradient);
}

void CZelvoView::ShowSpindleChangeLamp(bool showLabel)
{
    // Without showLabel only the background of the speed display marks the awaited change;
    // HideSpindleChangeLamp undoes both forms.
    if (showLabel)
        Control(kIdSpindleChange)->show();
    SetBackground(kColorsS, Display(kIdSpindle), kAwaitBack, kAwaitGradient);
}

void CZelvoView::HideSpindleChangeLamp()
{
    Control(kIdSpindleChange)->hide();
    SetBackground(kColorsS, Display(kIdSpindle), kDisplayBack, kDisplayGradient);
}

void CZelvoView::ClearHighlights()
{
    for (int which = 0; which < 4; ++which)
        UnhighlightDisplay(which);
    HideSpindleChangeLamp();
    HideToolChangeLamp();
}

// Replaces the remembered values with markers and touches no widget. The displays change only with
// the ShowMachineState call that follows, as in OnRefreshDisplay and UpdatePosition.
void CZelvoView::InvalidateShownValues()
{
    m_shownSpindleSpeed = m_shownFeed = m_shownOverride = kNotShown;
    std::fill(std::begin(m_shownAxis), std::end(m_shownAxis), kNotShown);
    std::fill(std::begin(m_shownAxisDifference), std::end(m_shownAxisDifference), kNotShown);
    m_shownTipRadius = m_shownPrimaryZ = kNotShown;
    m_shownToolNumber = -1;
    m_lastFeedPerMinute = -1;
    m_lastInc = -1;
}

void CZelvoView::SetOption(int enabled, int, int)
{
    m_controlsEnabled = enabled != 0;
}

int CZelvoView::OnFileActivate(const char* path)
{
    // The directory and the last extension are removed, so "jobs/part.v2.nc" gives "part.v2"; a
    // null path gives an empty text. This happens before queueing, while the caller's pointer is
    // still valid.
    const QString name = QFileInfo(QString::fromUtf8(path ? path : "")).completeBaseName();
    RunOnGui([this, name] { Display(kIdProgram)->SetText(name); });
    return 0;
}

// Sets only the right and bottom edges, in the parent's coordinates, and leaves the rectangle as
// initialised when there is no parent. With the positions of LayoutControls, a view at the
// parent's origin and a title bar of 30, right is 400 + 48 = 448 and bottom is 254 + 60 = 314.
void CZelvoView::GetPanelRect(ScreenRect* out)
{
    if (!out)
        return;
    *out = ScreenRect{};
    QWidget* label = Control(kIdToolChange);
    QWidget* frame = parentWidget();
    if (!label || !frame)
        return;
    const int caption = style()->pixelMetric(QStyle::PM_TitleBarHeight);
    out->right = m_animation->mapTo(frame, QPoint(m_animation->width(), 0)).x();
    out->bottom = label->mapTo(frame, QPoint(0, label->height())).y() + 2 * caption;
}

void CZelvoView::SendMFunction(int m)
{
    CPanelWorkerLink* link = Link();
    if (!link)
        return;
    CMD_PARAMS record;
    // The record is initialised first so that the M function is the only thing set on top of its
    // defaults.
    record.Init();
    record.m_function = m;
    link->Worker()->MFunction(&record, 1);
}

void CZelvoView::OnMistCoolantButton()
{
    if (Button(kIdMistButton)->GetCheck()) {
        SendMFunction(7);
    } else {
        // M9 stops both coolants, so the flood button is cleared too. Switching mist on leaves
        // flood alone, since M7 and M8 may run together.
        SendMFunction(9);
        Button(kIdFloodButton)->SetCheck(false, true);
    }
}

void CZelvoView::OnFloodCoolantButton()
{
    if (Button(kIdFloodButton)->GetCheck()) {
        SendMFunction(8);
    } else {
        // The same rule from the other side: turning flood off also ends mist, and its button must
        // show that.
        SendMFunction(9);
        Button(kIdMistButton)->SetCheck(false, true);
    }
}

void CZelvoView::ChangeTool()
{
    CPanelWorkerLink* link = Link();
    if (!link)
        return;
    CVirtualScriptApp* host = link->Host();
    // A tool step needs manual mode, a touch screen and no request still pending; otherwise the
    // click has no effect.
    if (!host || !host->IsManualMode() || link->IsRequestPending() || !link->HasTouchScreen())
        return;
    EndEditDisplay(true);
    // Holding Ctrl during the click steps back to the previous tool instead of on to the next.
    if (platform::IsKeyDown(platform::Key::Control))
        link->RequestPreviousTool();
    else
        link->RequestNextTool();
}

bool CZelvoView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == Control(kIdTool) &&
        (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick) &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        // A double click comes as a second press followed by this event: one step per press.
        if (event->type() == QEvent::MouseButtonPress)
            ChangeTool();
        // Left presses and double clicks are consumed whether or not a tool change followed; other
        // buttons and events go on to the base class.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void CZelvoView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Window));
}

QSize CZelvoView::minimumSizeHint() const
{
    QRect controls;
    // Hidden children count too, so the minimum size already has room for the change lamps before
    // they appear. Child windows such as dialogs have their own place on the screen and are
    // skipped.
    for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (!child->isWindow())
            controls |= child->geometry();
    if (controls.isEmpty())
        return QWidget::minimumSizeHint();
    // The same margin right of the form as left of it (the centring keeps them equal), and below.
    const int margin = std::max(0, std::min(controls.left(), controls.top()));
    // QRect::bottom() is the last row inside, hence the + 1. The form of LayoutControls spans x 4
    // to 455 and y 4 to 253, which gives 452 + 8 = 460 by 253 + 1 + 4 = 258. Taking the smaller of
    // left and top keeps the margin at 4 after centring has moved the form to the right.
    return QSize(controls.width() + 2 * margin, controls.bottom() + 1 + margin);
}

void CZelvoView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // A view without area or without its controls has nothing to centre.
    if (width() >= 1 && height() >= 1 && Control(kIdSpindle))
        CentreControls();
}

void CZelvoView::AddLayoutControls(std::vector<QWidget*>& list)
{
    static constexpr int kOrder[] = {
        kIdSpindle,  kIdSpindleLabel, kIdTool,          kIdToolLabel,  kIdIncLamp,      kIdMinLamp,     kIdCentralLamp,
        kIdKrytLamp, kIdFrameB,       kIdFrameA,        kIdFrameC,     kIdProgramLabel, kIdProgram,     kIdFeedLabel,
        kIdFeed,     kIdOverride,     kIdSpindleChange, kIdToolChange, kIdAnimation,    kIdFloodButton, kIdMistButton};
    // Missing controls are skipped. The spindle edit is not in this list; CentreControls picks it
    // up among the remaining children.
    for (int id : kOrder)
        if (QWidget* control = Control(id))
            list.push_back(control);
}

void CZelvoView::CentreControls()
{
    std::vector<QWidget*> list;
    AddLayoutControls(list);
    // Then every other child window, each once.
    for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (!child->isWindow() && std::find(list.begin(), list.end(), child) == list.end())
            list.push_back(child);
    if (list.empty())
        return;
    int left = list.front()->geometry().left();
    int right = list.front()->geometry().right() + 1;
    for (QWidget* control : list) {
        left = std::min(left, control->geometry().left());
        right = std::max(right, control->geometry().right() + 1);
    }
    // All controls move by one common shift, so their arrangement and heights stay the same. For a
    // form from 4 to 456 in a view 600 wide, newLeft is (600 - 452) / 2 = 74 and the shift 70; a
    // second call finds left at 74 and stops. In a view 400 wide newLeft is -26, cutting both
    // sides equally.
    const int newLeft = (width() - (right - left)) / 2;
    const int shift = newLeft - left;
    if (shift == 0)
        return;
    for (QWidget* control : list)
        control->move(control->x() + shift, control->y());
}

void CZelvoView::ShowEntryError(const std::string& text)
{
    platform::Prompt(text, std::string_view(), platform::box::Ok | platform::box::IconStop | platform::box::TopMost,
                     platform::answer::Ok);
}
