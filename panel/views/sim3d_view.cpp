// The simulator view: its column of displays and buttons beside the embedded simulated lathe, the
// speed table, the mouse, drawing and display modes, and the CVirtualPanel operations.
#include "panel/views/sim3d_view.h"

#include <QApplication>
#include <QComboBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPainter>
#include <QScreen>
#include <QThread>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>

#include "include/CVirtualWorker.h"
#include "include/simple_tool.h"
#include "panel/sim/render_data.h"
#include "panel/sim/view/ruler_bar.h"
#include "panel/sim/view/sim_draw.h"
#include "panel/views/controls/marked_static.h"
#include "panel/views/display_format.h"
#include "panel/views/view_icons.h"
#include "platform/clock.h"

namespace {

// The least width of the simulated lathe beside the column: a window narrower scrolls the view.
constexpr int kMinimumDrawingWidth = 120;

const QColor kWhite(255, 255, 255);
const QColor kGrey(128, 128, 128);
const QColor kLightGrey(220, 220, 220);
const QColor kDisplayBack(0, 0, 64), kDisplayGradient(0, 0, 128);

// The simulator's drawing modes: outline view, section, half section with view.
constexpr int kModeView = 1;
// These are the numbers ViewType returns and SetDrawingOptions takes, so they must agree with the
// drawing window.
constexpr int kModeSection = 2;
constexpr int kModeHalf = 4;

// The height is in pixels, not points, to suit the pixel heights given to the displays. Weights
// are on QFont's scale, where 700 is bold.
QFont ArialFont(int pixelHeight, int weight)
{
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(pixelHeight);
    font.setWeight(static_cast<QFont::Weight>(weight));
    return font;
}

QString Text(const std::string& text)
{
    return QString::fromStdString(text);
}

}  // namespace

// ---- speed table ----

double CSim3DView::NextSpeed(double value, int step)
{
    // Looks for the last table entry not above the value and moves from there by the step, which
    // relies on the table rising. For a value between two entries, step 0 gives the lower one, +1
    // the upper one and -1 the entry before the lower. Below the first entry the index stays -1,
    // so steps 0 and +1 both give the first entry. Going past the end gives kMaxSpeed.
    const int last = static_cast<int>(kSpeedTable.size()) - 1;
    int index = -1;
    if (value >= kMaxSpeed) {
        index = last;
    } else {
        for (int i = 0; i <= last; ++i) {
            if (kSpeedTable[static_cast<size_t>(i)] <= value)
                index = i;
        }
    }
    const int next = index + step;
    if (next < 0)
        return kSpeedTable.front();
    if (next > last)
        return kMaxSpeed;
    return kSpeedTable[static_cast<size_t>(next)];
}

// The speed list is filled with these texts and ShowSpeed searches it by them, so both must come
// from here. The format drops needless zeros: 1.0 becomes "1".
QString CSim3DView::SpeedText(double speed)
{
    if (speed >= kMaxSpeed)
        return QStringLiteral("Max");
    char text[32];
    std::snprintf(text, sizeof text, "%g", speed);
    return QString::fromLatin1(text);
}

QString CSim3DView::ZoomText(double scale)
{
    // Written as a negated comparison, the test also turns away a scale that is not a number.
    if (!(scale > 0.0))
        return QString();
    const bool enlarged = scale >= 1.0;
    // The larger side of the ratio is the one written out, so that it is never under 1: 0.5 gives
    // "1:2", and 0.75 gives 1 / 0.75 = 1.333, shown as "1:1.33".
    const QString ratio = QString::fromStdString(panel_text::Trimmed(enlarged ? scale : 1.0 / scale, "%.2f"));
    return enlarged ? ratio + QStringLiteral(":1") : QStringLiteral("1:") + ratio;
}

// Reads a ratio or a plain number; 0 means the text is no scale. "1:2" gives 0.5 and "2.5" gives
// 2.5, while "Vše", "1:0" and "1:2:3" give 0. A text from ZoomText is rounded, so "1:1.33" comes
// back as about 0.752 and not 0.75.
double CSim3DView::ZoomOfText(const QString& text)
{
    const QStringList parts = text.trimmed().split(QLatin1Char(':'));
    if (parts.isEmpty() || parts.size() > 2)
        return 0.0;
    bool ok = false;
    const double a = parts[0].trimmed().toDouble(&ok);  // C locale, whatever the user's
    if (!ok || !(a > 0.0))
        return 0.0;
    if (parts.size() == 1)
        return a;
    const double b = parts[1].trimmed().toDouble(&ok);
    return ok && b > 0.0 ? a / b : 0.0;
}

QString CSim3DView::RunClockText(uint64_t elapsedMs)
{
    // Part seconds are cut off, and the hours run on past 24. For 3725999 ms there are 3725
    // seconds, shown as 01:02:05.
    const uint64_t seconds = elapsedMs / 1000;
    char text[32];
    std::snprintf(text, sizeof text, "%02llu:%02u:%02u", static_cast<unsigned long long>(seconds / 3600),
                  static_cast<unsigned>(seconds / 60 % 60), static_cast<unsigned>(seconds % 60));
    return QString::fromLatin1(text);
}

// ---- construction ----

CSim3DView::CSim3DView(QWidget* parent) : QWidget(parent), m_clockMs(platform::TickCountMs)
{
    // BuildControls hands the lathe to the drawing window, and OnInitialUpdate colours controls by
    // id, so the controls must be built before it runs.
    setObjectName(QStringLiteral("Sim3DView"));
    m_lathe.StartThread();
    BuildControls();
    OnInitialUpdate();
}

CSim3DView::~CSim3DView()
{
    // No refresh may come in while the parts it reads are being taken down.
    m_timer.stop();
    // The lathe goes before the child windows: its thread ends and it forgets its window first.
    m_lathe.StopThread();
    // The drawing window is a child, deleted only in the QWidget destructor, after the members of
    // this class are gone. It must therefore let go of the lathe here.
    m_draw->AttachLathe(nullptr);
}

// Each control is filed in m_controls under its id as it is made, and the rest of the class finds
// it there through Control, Display and Button. The helpers return the widget so that rows can be
// put together in one expression.
void CSim3DView::BuildControls()
{
    m_column = new QWidget(this);
    auto* layout = new QVBoxLayout(m_column);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(3);

    auto addDisplay = [&](int id, const QString& text, int height) {
        auto* display = new CMyStatic(m_column, text);
        display->setMinimumHeight(height);
        m_controls[id] = display;
        return display;
    };
    auto addRow = [&](std::initializer_list<QWidget*> widgets) {
        auto* row = new QHBoxLayout;
        row->setSpacing(3);
        for (QWidget* w : widgets)
            row->addWidget(w);
        layout->addLayout(row);
    };
    auto addButton = [&](int id, int icon, bool checkable) {
        auto* button = new QToolButton(m_column);
        button->setCheckable(checkable);
        button->setAutoRaise(false);
        button->setIconSize(QSize(24, 24));
        // The button is filed before its icon is set, because SetButtonIcon looks it up by id.
        m_controls[id] = button;
        SetButtonIcon(id, icon);
        return button;
    };
    auto addCombo = [&](int id, const QStringList& entries) {
        auto* combo = new QComboBox(m_column);
        // The lists are editable so that ShowSpeed and ShowZoom can show a value that is not among
        // the entries; NoInsert keeps typed texts from being added to the list.
        combo->setEditable(true);
        combo->setInsertPolicy(QComboBox::NoInsert);
        combo->addItems(entries);
        m_controls[id] = combo;
        return combo;
    };

    addRow({addDisplay(kIdXLabel, QStringLiteral("X"), 28), addDisplay(kIdX, QString(), 28)});
    addRow({addDisplay(kIdZLabel, QStringLiteral("Z"), 28), addDisplay(kIdZ, QString(), 28)});
    addRow({addDisplay(kIdSpindleLabel, QStringLiteral("S"), 28), addDisplay(kIdSpindle, QString(), 28)});
    addRow({addDisplay(kIdToolLabel, QStringLiteral("T"), 22), addDisplay(kIdTool, QString(), 22)});
    addRow({addDisplay(kIdFeedLabel, QStringLiteral("F"), 22), addDisplay(kIdFeed, QString(), 22)});
    addRow({addDisplay(kIdIncLamp, QStringLiteral("INC"), 20), addDisplay(kIdMinLamp, QStringLiteral("MIN"), 20),
            addDisplay(kIdRadLamp, QStringLiteral("RAD"), 20)});
    // One width for these labels makes the values beside them start at the same place.
    for (int id : {kIdXLabel, kIdZLabel, kIdSpindleLabel, kIdToolLabel, kIdFeedLabel})
        m_controls[id]->setFixedWidth(24);

    layout->addWidget(addDisplay(kIdStepLabel, QStringLiteral("Krok"), 16));
    QComboBox* speed = addCombo(kIdSpeedCombo, {});
    // The entries follow the speed table one for one, so a table index is also a list index;
    // OnInitialUpdate selects its entry that way.
    for (double s : kSpeedTable)
        speed->addItem(SpeedText(s));
    addRow({addButton(kIdSlower, kIconSlower, false), speed, addButton(kIdFaster, kIconFaster, false)});

    layout->addWidget(addDisplay(kIdMouseLabel, QStringLiteral("Myš"), 16));
    addRow({addButton(kIdMouseZoom, kIconMouseZoom, true), addButton(kIdMouseTool, kIconMouseTool, true),
            addButton(kIdMouseZero, kIconMouseZero, true)});
    // What a click or a drag in the simulator does in each mode, as the simulation dialog names it.
    Button(kIdMouseZoom)->setToolTip(QStringLiteral("Zvětšení"));
    Button(kIdMouseTool)->setToolTip(QStringLiteral("Poloha nástroje"));
    Button(kIdMouseZero)->setToolTip(QStringLiteral("Nulový bod"));

    layout->addWidget(addDisplay(kIdZoomLabel, QStringLiteral("Zoom"), 16));
    // The fit entry is known by its index, kZoomFitEntry, and the ones after it are read by
    // ZoomOfText. They are written as ZoomText writes them, so that ShowZoom finds them again.
    QComboBox* zoom = addCombo(kIdZoomCombo, {QStringLiteral("Vše"), QStringLiteral("1:2"), QStringLiteral("1:1"),
                                              QStringLiteral("2:1"), QStringLiteral("5:1"), QStringLiteral("10:1")});
    zoom->setMinimumContentsLength(6);  // "1:1.33" and "12.5:1" fit
    addRow({addButton(kIdZoomOut, kIconZoomOut, false), zoom, addButton(kIdZoomIn, kIconZoomIn, false)});

    layout->addWidget(addDisplay(kIdDisplayLabel, QStringLiteral("Zobrazení"), 16));
    addRow({addButton(kIdDrawingMode, kIconViewOutline, true), addButton(kIdDisplayFlag, kIconPathOff, true)});
    layout->addWidget(addDisplay(kIdClock, QStringLiteral("00:00:00"), 16));
    layout->addStretch(1);

    // The simulator window: the drawing window with its rulers.
    m_draw = new CDXDraw(this);
    m_draw->setObjectName(QStringLiteral("SimulatorWindow"));
    m_draw->setProperty("controlId", static_cast<int>(kIdSimulator));
    m_draw->AttachLathe(&m_lathe);
    m_draw->ShowRulers(true);
    // A provisional size; Layout gives the window its place when the view is resized.
    m_draw->setGeometry(0, 0, 100, 100);
    m_controls[kIdSimulator] = m_draw;

    connect(Button(kIdFaster), &QToolButton::clicked, this, &CSim3DView::OnFaster);
    connect(Button(kIdSlower), &QToolButton::clicked, this, &CSim3DView::OnSlower);
    // The activated signal comes from a user's choice and not from setCurrentIndex, so ShowSpeed
    // and ShowZoom can change the lists without setting the speed or the zoom again.
    connect(speed, &QComboBox::activated, this, [this] { ApplySpeedSelection(); });
    for (int id : {kIdMouseZoom, kIdMouseTool, kIdMouseZero})
        connect(Button(id), &QToolButton::clicked, this, [this, id] { OnMouseMode(id); });
    connect(zoom, &QComboBox::activated, this, [this] { ApplyZoomSelection(); });
    connect(zoom->lineEdit(), &QLineEdit::returnPressed, this, [this] { ApplyZoomText(ZoomCombo()->currentText()); });
    connect(Button(kIdZoomIn), &QToolButton::clicked, this, [this] { m_draw->ZoomStep(+1); });
    connect(Button(kIdZoomOut), &QToolButton::clicked, this, [this] { m_draw->ZoomStep(-1); });
    // A zoom made in the drawing window comes back through this signal, so the zoom buttons need
    // not update the list themselves.
    connect(m_draw, &CDXDraw::zoomChanged, this, &CSim3DView::ShowZoom);
    connect(Button(kIdDrawingMode), &QToolButton::clicked, this, &CSim3DView::OnDrawingMode);
    connect(Button(kIdDisplayFlag), &QToolButton::clicked, this, &CSim3DView::OnDisplayFlag);
    connect(m_draw, &CDXDraw::simulatorNotice, this, [this](int code) { OnSimulatorNotice(code); });
    connect(&m_timer, &QTimer::timeout, this, &CSim3DView::OnTimer);
}

void CSim3DView::OnInitialUpdate()
{
    // A record holds text, highlight, shadow, background and gradient colour. The records are
    // filled first because the styling below reads them.
    m_colors[kLampOff] = {QColor(105, 105, 105), kWhite, kGrey, QColor(192, 192, 192), QColor(224, 224, 224)};
    m_colors[kLampOn] = {QColor(0, 0, 0), kLightGrey, kGrey, QColor(50, 205, 50), QColor(144, 238, 144)};
    m_colors[kColorsX] = {kLightGrey, kWhite, kGrey, kDisplayBack, kDisplayGradient};
    m_colors[kColorsZ] = {QColor(50, 205, 50), QColor(240, 255, 240), QColor(0, 100, 0), kDisplayBack,
                          kDisplayGradient};
    m_colors[kColorsS] = {QColor(72, 209, 204), QColor(224, 255, 255), QColor(0, 139, 139), kDisplayBack,
                          kDisplayGradient};

    // Colours and fonts are set without repainting, as more settings follow for the same display.
    auto value = [&](int id, int record) {
        CMyStatic* display = Display(id);
        ApplyColors(display, record, CxStatic::kGradientVertical, false);
        display->m_marginX = 2;
        display->SetFont(ArialFont(20, 700), false);
        display->SetStyle(CxStatic::kAlignRight | CxStatic::kCenterImage);
    };
    value(kIdX, kColorsX);
    value(kIdZ, kColorsZ);
    value(kIdSpindle, kColorsS);
    auto label = [&](int id, const QColor& text, const QColor& highlight, const QColor& shadow, int height) {
        CMyStatic* display = Display(id);
        display->SetTransparent(true);
        display->SetTextColor(text, highlight, shadow, false);
        display->SetFont(ArialFont(height, 300), false);
    };
    const DISPLAY_COLORS& z = m_colors[kColorsZ];
    label(kIdXLabel, QColor(180, 180, 180), kWhite, kGrey, 20);
    label(kIdZLabel, z.text, z.highlight, z.shadow, 20);
    label(kIdSpindleLabel, QColor(64, 224, 208), QColor(224, 255, 255), QColor(0, 139, 139), 20);
    for (int id : {kIdFeedLabel, kIdToolLabel}) {
        Display(id)->SetTransparent(true);
        Display(id)->SetFont(ArialFont(18, 300), false);
    }
    for (int id : {kIdFeed, kIdTool})
        Display(id)->SetFont(ArialFont(14, 700), false);
    for (int id : {kIdIncLamp, kIdMinLamp, kIdRadLamp}) {
        CMyStatic* lamp = Display(id);
        // The lamps start unlit; the first machine state then sets the INC and MIN lamps whatever
        // its values, because m_lampsShown is still clear.
        ApplyColors(lamp, kLampOff, CxStatic::kGradientMirror, false);
        lamp->SetSunkenFrame(true);
        lamp->SetFont(ArialFont(13, 600), false);
        lamp->SetStyle(CxStatic::kAlignCenter | CxStatic::kCenterImage);
    }
    for (int id : kPlainTexts)
        Display(id)->SetTransparent(true);
    // The raised text of the displays and labels that have its colours; the plain texts are drawn
    // once, in the look's text colour.
    for (int id : {kIdX, kIdZ, kIdSpindle, kIdXLabel, kIdZLabel, kIdSpindleLabel, kIdFeedLabel, kIdToolLabel,
                   kIdIncLamp, kIdMinLamp, kIdRadLamp})
        Display(id)->Set3DText(true, false, 1);
    ApplyLabelColors();

    Button(kIdMouseZoom)->setChecked(true);
    m_draw->SetMouseMode(CDXDraw::kZoom);
    // Relies on the table holding exactly 1.0. This only changes what the list shows:
    // setCurrentIndex does not emit activated, so the lathe is not told.
    SpeedCombo()->setCurrentIndex(
        static_cast<int>(std::find(kSpeedTable.begin(), kSpeedTable.end(), 1.0) - kSpeedTable.begin()));
    static_cast<QComboBox*>(Control(kIdZoomCombo))->setCurrentIndex(0);
    UpdateDisplayIcons();
    // The timer starts last, when the displays a tick writes to are all in place.
    m_timer.start(kRefreshPeriodMs);
}

// ---- controls ----

CRulerOrganizer* CSim3DView::Rulers() const
{
    return m_draw->Rulers();
}

QWidget* CSim3DView::Control(int id) const
{
    // Looked up with find, since operator[] would add an empty entry for an unknown id. Such an id
    // gives null.
    const auto it = m_controls.find(id);
    return it == m_controls.end() ? nullptr : it->second;
}

CMyStatic* CSim3DView::Display(int id) const
{
    // The cast gives null both for an unknown id and for a control of another kind.
    return qobject_cast<CMyStatic*>(Control(id));
}

QToolButton* CSim3DView::Button(int id) const
{
    return qobject_cast<QToolButton*>(Control(id));
}

QComboBox* CSim3DView::SpeedCombo() const
{
    return qobject_cast<QComboBox*>(Control(kIdSpeedCombo));
}

QComboBox* CSim3DView::ZoomCombo() const
{
    return qobject_cast<QComboBox*>(Control(kIdZoomCombo));
}

void CSim3DView::ApplyColors(CMyStatic* display, int record, int kind, bool repaint)
{
    if (!display)
        return;
    // The record is used as an index unchecked, so callers must pass one of the colour record
    // constants.
    const DISPLAY_COLORS& colors = m_colors[static_cast<size_t>(record)];
    display->SetTextColor(colors.text, colors.highlight, colors.shadow, false);
    display->SetBkColor(colors.background, colors.gradient, kind, false);
    // The setters above are told not to repaint, so a change of both colours costs a single
    // update.
    if (repaint)
        display->update();
}

void CSim3DView::SetButtonIcon(int id, int icon)
{
    QToolButton* button = Button(id);
    if (!button)
        return;
    panel_icons::SetIcon(button, icon);
}

// The icons are taken from the drawing window's own state, not from the last click, so this also
// puts them right when the mode was changed from elsewhere. An unknown view type leaves the mode
// icon as it is.
void CSim3DView::UpdateDisplayIcons()
{
    switch (m_draw->ViewType()) {
    case kModeView:
        SetButtonIcon(kIdDrawingMode, kIconViewOutline);
        break;
    case kModeSection:
        SetButtonIcon(kIdDrawingMode, kIconViewSection);
        break;
    case kModeHalf:
        SetButtonIcon(kIdDrawingMode, kIconViewHalf);
        break;
    default:
        break;
    }
    const bool path = m_draw->ShowPathOn();
    Button(kIdDisplayFlag)->setChecked(path);
    SetButtonIcon(kIdDisplayFlag, path ? kIconPathOn : kIconPathOff);
}

// ---- layout and painting ----

void CSim3DView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    Layout();
}

QSize CSim3DView::minimumSizeHint() const
{
    if (!m_column)
        return QWidget::minimumSizeHint();
    // The width uses the column's sizeHint, as Layout does, so that at the least width the drawing
    // still has its share. The column can be squeezed in height to its own minimum.
    const QSize column = m_column->minimumSizeHint();
    return QSize(m_column->sizeHint().width() + kMinimumDrawingWidth, column.height());
}

void CSim3DView::Layout()
{
    // Without an area there is nothing to lay out; the next resize comes here again.
    if (width() < 1 || height() < 1)
        return;
    const int columnWidth = m_column->sizeHint().width();
    m_column->setGeometry(0, 0, columnWidth, height());
    // Without this the X display would still have its old geometry when it is read below.
    m_column->layout()->activate();  // the displays take their places now
    // The simulator begins 2 pixels right of the X display.
    const QRect x = Display(kIdX)->geometry();
    // QRect::right() is the last pixel inside, hence the 1. A display at 31 that is 115 wide has
    // right() 145, so its edge is 146 and the simulator starts at 148.
    const int right = m_column->mapTo(this, QPoint(x.right() + 1, 0)).x();
    m_simulatorLeft = right + 2;
    // In a window narrower than the column the width stops at 0 and does not turn negative.
    m_draw->setGeometry(m_simulatorLeft, 0, std::max(width() - m_simulatorLeft, 0), height());
    m_draw->update();
}

void CSim3DView::ApplyLabelColors()
{
    // Only the texts that follow the desktop's look are coloured here; the axis and spindle
    // displays and the lamps keep their fixed colours from m_colors.
    const DISPLAY_COLORS label = LabelColors(palette());
    for (int id : {kIdFeedLabel, kIdToolLabel})
        Display(id)->SetTextColor(label.text, label.highlight, label.shadow);
    for (int id : kPlainTexts)
        Display(id)->SetTextColor(label.text, label.text, label.text);
    for (int id : {kIdFeed, kIdTool}) {
        // The active colour group is named outright, so these displays keep their colours when the
        // window is not the active one.
        const QColor text = palette().color(QPalette::Active, QPalette::ButtonText);
        Display(id)->SetTextColor(text, text, text, false);
        Display(id)->SetBkColor(palette().color(QPalette::Active, QPalette::Button));
    }
}

void CSim3DView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // A palette change can arrive before the controls exist, and Display would then return null.
    if (event->type() == QEvent::PaletteChange && !m_controls.empty())
        ApplyLabelColors();
}

void CSim3DView::paintEvent(QPaintEvent*)
{
    // Until Layout has placed the simulator there is no column strip to fill. Beyond the strip the
    // drawing window covers the view.
    if (m_simulatorLeft < 1)
        return;
    QPainter painter(this);
    painter.fillRect(QRect(0, 0, m_simulatorLeft, height()), palette().color(QPalette::Window));
}

// ---- refresh ----

void CSim3DView::OnTimer()
{
    // A hidden view skips the work. Nothing is lost by it: the clock is worked out from the start
    // time and the state is read afresh, so the next visible tick is up to date.
    if (!isVisible())
        return;
    if (m_running)
        ShowRunClock();
    // The pointer is read once and the copy used for the whole tick, so the test and the calls
    // below speak of the same worker.
    CVirtualWorker* worker = m_worker.load();
    if (!worker)
        return;
    CMD_PARAMS record{};
    record.Init();
    worker->GetPos(&record);
    ShowMachineState(record, worker);
}

intptr_t CSim3DView::OnRefresh()
{
    // Forgetting the shown positions makes the next tick write the axes again even if nothing has
    // moved.
    std::fill(std::begin(m_shownAxis), std::end(m_shownAxis), INVALID_VALUE);
    m_draw->viewport()->update();
    return 0;
}

void CSim3DView::ShowAxisValue(double value, int axis, CMyStatic* display)
{
    if (axis < 0 || axis > 3)
        return;
    // This stores the value as displayed. For X that can be the doubled one, which
    // ShowMachineState replaces with the position.
    m_shownAxis[axis] = value;
    if (display)
        display->SetText(Text(panel_text::AxisText(value)));
}

// Each value is compared with the one last shown and written only on a change, so that frequent
// ticks do not repaint displays that stay the same.
void CSim3DView::ShowMachineState(const CMD_PARAMS& record, CVirtualWorker* worker)
{
    const double x = record.m_start[CMD_PARAMS::X];
    // With diameter display on, a position of 12.5 is shown as 25, and ShowAxisValue remembers 25.
    // Were that left in place, the next tick would find 12.5 different and write the same text
    // again.
    if (x != m_shownAxis[CMD_PARAMS::X])
        ShowAxisValue(m_diameterDisplay ? 2.0 * x : x, CMD_PARAMS::X, Display(kIdX));
    // The shown value is the position itself, so that an unchanged position is not written again.
    m_shownAxis[CMD_PARAMS::X] = x;
    const double z = record.m_start[CMD_PARAMS::Z];
    if (z != m_shownAxis[CMD_PARAMS::Z])
        ShowAxisValue(z, CMD_PARAMS::Z, Display(kIdZ));

    const double speed = record.Letter('S');
    if (speed != m_shownSpindle) {
        m_shownSpindle = speed;
        Display(kIdSpindle)->SetText(Text(panel_text::SpindleText(speed)));
    }

    // The INC lamp is the reverse of this flag: 0 lights it. It also stays 0 if there is no worker
    // to ask.
    int absolute = 0;
    if (worker)
        worker->GetModalState(&absolute, nullptr, nullptr, nullptr);
    if (absolute != m_lastInc || !m_lampsShown) {
        m_lastInc = absolute;
        ApplyColors(Display(kIdIncLamp), absolute ? kLampOff : kLampOn, CxStatic::kGradientMirror, true);
    }
    if (record.m_feedMode != m_lastFeedPerMinute || !m_lampsShown)
        ApplyColors(Display(kIdMinLamp), record.m_feedMode ? kLampOn : kLampOff, CxStatic::kGradientMirror, true);
    // Set only after both lamps have been drawn, since each of them tests it to force its first
    // colouring.
    m_lampsShown = true;

    const double feed = record.Letter('F');
    // The feed mode goes into the text as well, so a change of mode alone has to rewrite it.
    if (feed != m_shownFeed || record.m_feedMode != m_lastFeedPerMinute) {
        Display(kIdFeed)->SetText(Text(panel_text::FeedText(feed, record.m_feedMode)));
        m_shownFeed = feed;
    }
    // Remembered only now, because both the lamp and the feed text compare with the old mode;
    // storing it any earlier would hide the change from the text.
    m_lastFeedPerMinute = record.m_feedMode;

    if (worker) {
        SIMPLE_TOOL_TYPE tool{};
        worker->GetMachineState(&tool);
        if (tool.Number != m_shownTool) {
            m_shownTool = tool.Number;
            Display(kIdTool)->SetText(QString::number(tool.Number));
        }
    }
}

// ---- simulation speed ----

void CSim3DView::ShowSpeed(double speed)
{
    const QString text = SpeedText(speed);
    QComboBox* combo = SpeedCombo();
    for (int i = 0; i < combo->count(); ++i) {
        // The first entry that begins with the text wins. Speed 1 finds "1" and not "10" because
        // the smaller number stands earlier in the list.
        if (combo->itemText(i).startsWith(text)) {
            combo->setCurrentIndex(i);
            return;
        }
    }
    // No entry fits, so the selection is cleared before the text is put in the edit line.
    // ApplySpeedSelection then sees index -1 and leaves the speed alone.
    combo->setCurrentIndex(-1);
    combo->setEditText(text);
}

void CSim3DView::OnFaster()
{
    // The step starts from the lathe's real factor, not from what the list shows. ShowSpeed
    // selects the entry, and the next call reads it back and hands it to the lathe.
    ShowSpeed(NextSpeed(m_lathe.SpeedFactor(), +1));
    ApplySpeedSelection();
}

void CSim3DView::OnSlower()
{
    ShowSpeed(NextSpeed(m_lathe.SpeedFactor(), -1));
    ApplySpeedSelection();
}

void CSim3DView::ApplySpeedSelection()
{
    QComboBox* combo = SpeedCombo();
    const int index = combo->currentIndex();
    if (index >= 0) {
        // "Max" reads as no number, which stands for the fastest speed.
        bool number = false;
        const double read = combo->itemText(index).toDouble(&number);
        // Step 0 brings the number read from the text onto the table's own value.
        const double s = NextSpeed(number && read > 0.0 ? read : kMaxSpeed, 0);
        // The override is the ratio of the new factor to the old, so it must be set before
        // SetSpeedFactor. Going from 2 to 5 gives 2.5; with the two calls swapped it would always
        // be 1.
        m_lathe.SetFeedOverride(s / m_lathe.SpeedFactor());
        m_lathe.SetSpeedFactor(s);
        m_lathe.SetSimSpeed(s >= kMaxSpeed ? 1 : 0);
    }
    // The keyboard goes back to the simulator, as keys would otherwise end up in the editable
    // list.
    m_draw->setFocus();
}

intptr_t CSim3DView::OnSimulatorNotice(int code)
{
    // Codes below 3 are answered with 1 and nothing else. For the others the lathe or drawing
    // already has the new value, so it is only shown here and not applied again.
    if (code < 3)
        return 1;
    if (code == static_cast<int>(sim::SimNotice::SpeedFactor))
        ShowSpeed(m_lathe.SpeedFactor());
    else if (code == static_cast<int>(sim::SimNotice::Zoom))
        ShowZoom();
    return 0;
}

// ---- zoom and run clock ----

void CSim3DView::ShowZoom()
{
    QComboBox* combo = ZoomCombo();
    // While the drawing is fitted, the list names the fit and not the scale that happens to result
    // from it.
    if (m_draw->Mapping().fitFlag) {
        combo->setCurrentIndex(kZoomFitEntry);
        return;
    }
    const QString text = ZoomText(m_draw->Scale());
    // Scale 0.5 reads "1:2" and selects that entry; 0.75 reads "1:1.33", which is not in the list
    // and goes into the edit line.
    const int entry = combo->findText(text);
    if (entry >= 0)
        combo->setCurrentIndex(entry);
    else
        combo->setEditText(text);  // a scale between the list's ratios
}

void CSim3DView::ApplyZoomSelection()
{
    const int index = ZoomCombo()->currentIndex();
    // An index of -1, with no entry selected, meets neither condition and leaves the zoom as it
    // is.
    if (index == kZoomFitEntry)
        m_draw->ZoomToFit();
    else if (index > kZoomFitEntry)
        ApplyZoomText(ZoomCombo()->itemText(index));
    m_draw->setFocus();
}

void CSim3DView::ApplyZoomText(const QString& text)
{
    const double scale = ZoomOfText(text);
    if (scale > 0.0)
        m_draw->ZoomKeepingWorkpiece(scale);
    ShowZoom();  // the scale the table gave, or the old one back over a text that was none
}

void CSim3DView::ShowRunClock()
{
    const QString text = RunClockText(m_clockMs() - m_runStartMs);
    CMyStatic* clock = Display(kIdClock);
    // The text changes once a second at most, so ticks in between leave the display alone.
    if (clock->Text() != text)
        clock->SetText(text);
}

// ---- modes ----

void CSim3DView::OnMouseMode(int id)
{
    // All three are set, because a click on the button already pressed has just released it, and
    // OnProgramStart comes here with no click at all. Exactly one stays pressed.
    for (int button : {kIdMouseZoom, kIdMouseTool, kIdMouseZero})
        Button(button)->setChecked(button == id);
    m_draw->SetMouseMode(id == kIdMouseZoom   ? CDXDraw::kZoom
                         : id == kIdMouseTool ? CDXDraw::kPlaceTool
                                              : CDXDraw::kPlaceZero);
    m_draw->setFocus();
}

bool CSim3DView::MayDraw()
{
    // During a run the view draws by itself only if the lathe is not busy; with no run it may
    // always draw.
    return !m_running || m_lathe.IsBusy() == 0;
}

void CSim3DView::OnDrawingMode()
{
    // Goes round view, section, half section and back to view, 1 to 2 to 4 to 1. Any other value
    // is passed on unchanged.
    int mode = m_draw->ViewType();
    if (mode == kModeView)
        mode = kModeSection;
    else if (mode == kModeSection)
        mode = kModeHalf;
    else if (mode == kModeHalf)
        mode = kModeView;
    // The call takes the whole set of options, so the three that do not change are read back and
    // passed along.
    m_draw->SetDrawingOptions(mode, m_draw->ShowPathOn(), m_draw->ShowCutAreaOn(), m_draw->ShowArcCentresOn());
    UpdateDisplayIcons();
    // The button is checkable but works as a step through the modes, with the icon telling which
    // is on, so it must not stay pressed.
    Button(kIdDrawingMode)->setChecked(false);
    // The new mode is already set at this point; if drawing is not allowed, only the immediate
    // redraw is left out.
    if (MayDraw()) {
        m_draw->Render();
        m_draw->Present();
    }
}

void CSim3DView::OnDisplayFlag()
{
    // The click has already toggled the button, so its state is the wanted setting.
    // UpdateDisplayIcons then sets it again from what the drawing window took.
    const bool on = Button(kIdDisplayFlag)->isChecked();
    m_draw->SetDrawingOptions(m_draw->ViewType(), on, m_draw->ShowCutAreaOn(), m_draw->ShowArcCentresOn());
    UpdateDisplayIcons();
    if (MayDraw()) {
        m_draw->Render();
        m_draw->Present();
    }
}

// ---- CVirtualPanel ----

void CSim3DView::OnUiThread(std::function<void()> work)
{
    // On the view's own thread the work is done before this returns. From another thread it is
    // queued and the caller does not wait, so the work must carry copies of what it needs and
    // cannot give a result back.
    if (QThread::currentThread() == thread())
        work();
    else
        QMetaObject::invokeMethod(this, std::move(work), Qt::QueuedConnection);
}

void CSim3DView::OnProgramStart(const char*)
{
    OnUiThread([this] {
        m_running = 1;
        // Taken before the clock is shown, so that a new run starts from 00:00:00 and not from the
        // previous run's time.
        m_runStartMs = m_clockMs();
        ShowRunClock();
        // The zoom mode is chosen before the other two buttons are locked, so that a run cannot go
        // on in a mode that moves the tool or the zero point.
        OnMouseMode(kIdMouseZoom);
        Button(kIdMouseTool)->setEnabled(false);
        Button(kIdMouseZero)->setEnabled(false);
        // A program starts in diameter display with the RAD lamp off; SetIndicator changes the two
        // together as well.
        m_diameterDisplay = 1;
        ApplyColors(Display(kIdRadLamp), kLampOff, CxStatic::kGradientMirror, true);
    });
}

int CSim3DView::SetIndicator(int kind, int value)
{
    // The arguments are captured by value, since the work may run after the caller has gone on.
    // The 0 returned below says nothing about whether it has run yet.
    OnUiThread([this, kind, value] {
        if (kind == kIndicatorProgrammingMode) {
            m_diameterDisplay = value;
            ApplyColors(Display(kIdRadLamp), value ? kLampOff : kLampOn, CxStatic::kGradientMirror, true);
        } else if (kind == kIndicatorRefreshAll) {
            UpdateDisplayIcons();
        }
    });
    return 0;
}

void CSim3DView::OnProgramEnd()
{
    OnUiThread([this] {
        // An end reported with no run under way must not overwrite the time left standing from the
        // last one.
        if (m_running)
            ShowRunClock();  // the run's whole time stays shown until the next start
        OnRefresh();
        Button(kIdMouseTool)->setEnabled(true);
        Button(kIdMouseZero)->setEnabled(true);
        // From here on OnTimer leaves the clock alone.
        m_running = 0;
    });
}

int CSim3DView::SetMode(int)
{
    return 1;
}

void CSim3DView::UpdatePosition(int, int)
{
    // Always posted, so that worker threads never touch the windows.
    QMetaObject::invokeMethod(
        this, [this] { OnRefresh(); }, Qt::QueuedConnection);
}

int CSim3DView::SendPanelMessage(int post, unsigned message, uintptr_t wParam, intptr_t)
{
    // The handler holds copies of the message and its parameter, so it does not depend on the
    // caller's variables if it is delivered later. Unknown messages give 0.
    return panel_message::Deliver(this, post != 0, [this, message, wParam]() -> intptr_t {
        if (message == panel_message::kRefresh)
            return OnRefresh();
        if (message == kSimulatorNoticeMessage)
            return OnSimulatorNotice(static_cast<int>(wParam));
        return 0;
    });
}

void CSim3DView::GetPanelRect(ScreenRect* out)
{
    if (!out)
        return;
    // A widget may have no screen of its own, and then the primary one is measured. On a 1920 by
    // 1080 screen the last two values are 1870 and 540.
    const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    const QSize size = screen ? screen->geometry().size() : QSize(0, 0);
    *out = ScreenRect{0, 0, size.width() - 50, size.height() / 2};
}

void CSim3DView::SetOption(int, int, int) {}

int CSim3DView::OnFileActivate(const char* path)
{
    if (!path)
        return 0;
    m_lathe.SelectSettings(path);
    // The settings chosen for the file may bring another drawing mode or path display, so the
    // buttons are read anew. This touches widgets directly and must run on the UI thread.
    UpdateDisplayIcons();
    return 1;
}

CVirtualDriver* CSim3DView::GetDriver()
{
    // The lathe belongs to the view, so the pointer must not be used or deleted once the view is
    // gone, and its owner remains the view.
    return &m_lathe;
}
