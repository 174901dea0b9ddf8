// The CNC panel view: its controls and looks, its answers to the worker (indicators, work mode,
// refresh), the machine state it shows and its buttons other than the hand input.
#include "panel/views/merkan_view.h"

#include <QFrame>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

#include "include/CVirtualDriver.h"
#include "include/CVirtualScriptApp.h"
#include "include/CVirtualWorker.h"
#include "include/simple_tool.h"
#include "panel/views/controls/button_st.h"
#include "panel/views/controls/marked_static.h"
#include "panel/views/display_format.h"
#include "panel/views/panel_worker_link.h"
#include "platform/keystate.h"
#include "widgets/bitmap_button.h"
#include "widgets/calculator_edit.h"

namespace {

const QColor kBlack(0, 0, 0), kWhite(255, 255, 255), kGrey(128, 128, 128);
// Display backgrounds: normal, and highlighted while edited, referenced or awaited.
const QColor kDisplayBack(0, 0, 64), kDisplayGradient(0, 0, 128);
const QColor kHighlightBack(255, 218, 185), kHighlightGradient(255, 239, 213);
const QColor kStopText(220, 20, 60);
const QColor kFaultResetText(255, 0, 0);

// Bits of the machine's break word: limit switches and reference marks per axis, the central
// stop and the guard.
namespace brk {
// These are masks, and a test yields the masked bits, not 1. The Z limit masks are the X ones
// shifted left by 4 (0x100 becomes 0x1000), while the Z reference mask is the X one shifted left
// by 2 (0x10000 becomes 0x40000). A word of 0x10200 thus means X at its minus limit and on its
// reference mark, with nothing set for Z.
constexpr int kXMinus = 0x200, kXPlus = 0x100, kXReference = 0x10000;
constexpr int kZMinus = 0x2000, kZPlus = 0x1000, kZReference = 0x40000;
constexpr int kCentral = 1 << 24, kGuard = 1 << 25;
}  // namespace brk

// Units whose faults the fault-reset button clears, one per press, in this order.
constexpr int kFaultUnits[] = {0, 1, 2, 3, 100, 101, 102};
constexpr int kSpindleChangeLabel = 2323;

// The little pictures of the panel's buttons and arrows.
QImage Canvas(int size)
{
    QImage image(size, size, QImage::Format_ARGB32);
    // A new QImage holds undefined pixels, so it must be filled before anything is painted on it.
    image.fill(Qt::white);
    return image;
}

// A filled arrow pointing by angle (0 right, 90 up), dark when pressed.
QImage ArrowImage(int angleDegrees, bool pressed)
{
    QImage image(32, 32, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // The arrow is drawn around the origin, so the origin is first moved to the middle of the 32
    // by 32 picture.
    painter.translate(16, 16);
    // Qt turns clockwise for positive angles because y grows downwards, hence the minus sign. With
    // an angle of 90 the tip at (12, 0) turns to (0, -12), which is pixel (16, 4), so the arrow
    // points up.
    painter.rotate(-angleDegrees);
    QPainterPath arrow;
    arrow.moveTo(12, 0);
    arrow.lineTo(0, -10);
    arrow.lineTo(0, -4);
    arrow.lineTo(-12, -4);
    arrow.lineTo(-12, 4);
    arrow.lineTo(0, 4);
    arrow.lineTo(0, 10);
    arrow.closeSubpath();
    painter.setPen(QColor(20, 20, 20));
    // Orange while pressed, dark grey otherwise.
    painter.setBrush(pressed ? QColor(255, 140, 0) : QColor(60, 60, 60));
    painter.drawPath(arrow);
    return image;
}

// A short symbol on white (white is the buttons' transparent colour).
QImage SymbolImage(const QString& symbol, const QColor& colour)
{
    QImage image = Canvas(28);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::TextAntialiasing);
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(16);
    font.setWeight(QFont::Bold);
    painter.setFont(font);
    painter.setPen(colour);
    painter.drawText(image.rect(), Qt::AlignCenter, symbol);
    return image;
}

// Ties a jog arrow's control to the direction of its picture. The table below also serves as the
// list of all four jog arrows: SetUpLooks, SetArrowLook and RestoreArrowLooks loop over it, so an
// arrow left out of it gets neither colours nor a picture.
struct ArrowLook {
    int id;
    int angle;
};
// Z minus left, X minus up, Z plus right, X plus down.
constexpr ArrowLook kArrowLooks[] = {{CMerkanView::kIdJogZMinus, 180},
                                     {CMerkanView::kIdJogXMinus, 90},
                                     {CMerkanView::kIdJogZPlus, 0},
                                     {CMerkanView::kIdJogXPlus, 270}};

}  // namespace

// Creates and registers the controls; their looks follow in OnInitialUpdate. The layout comes last
// because it finds controls by their id. The spindle and feed displays are not made here, so the
// base constructor must already have registered them when the event filters are installed.
CMerkanView::CMerkanView(QWidget* parent) : CZelvoView(parent)
{
    setObjectName(QStringLiteral("MerkanView"));
    MakeDisplay(kIdX, QStringLiteral("+999.999"));
    MakeDisplay(kIdXLabel, QStringLiteral("X"));
    MakeDisplay(kIdZ, QStringLiteral("+999.999"));
    MakeDisplay(kIdZLabel, QStringLiteral("Z"));
    MakeDisplay(kIdDistanceX, QStringLiteral("+999.999"));
    MakeDisplay(kIdDistanceXLabel, QStringLiteral("dX"));
    MakeDisplay(kIdDistanceZ, QStringLiteral("+999.999"));
    MakeDisplay(kIdDistanceZLabel, QStringLiteral("dZ"));
    for (int id : {kIdPrimaryX, kIdSecondaryX, kIdPrimaryZ, kIdSecondaryZ})
        MakeDisplay(id, QStringLiteral("+999.999"));
    MakeDisplay(kIdCorrectionXLabel, QStringLiteral("X"));
    MakeDisplay(kIdCorrectionZLabel, QStringLiteral("Z"));
    MakeDisplay(kIdReferenceXLabel, QStringLiteral("Reference"));
    MakeDisplay(kIdReferenceZLabel, QStringLiteral("Reference"));

    MakeButton(kIdDiameter, CButtonST::kTypeAutoCheckBox)->SetCheck(true, false);
    MakeButton(kIdConstantSpeed, CButtonST::kTypeAutoCheckBox)->setEnabled(false);
    MakeButton(kIdReference, CButtonST::kTypeAutoCheckBox)->setEnabled(false);
    m_editX = new COXCalculatorEdit(this);
    AddControl(kIdEditX, m_editX);
    m_editZ = new COXCalculatorEdit(this);
    AddControl(kIdEditZ, m_editZ);
    for (int id : {kIdPresetX, kIdMoveX, kIdPresetZ, kIdMoveZ, kIdSpindlePlus, kIdSpindleMinus})
        MakeButton(id, CButtonST::kTypePush);
    MakeButton(kIdSpindleStop, CButtonST::kTypePush, QStringLiteral("STOP"));
    // This button is not a CButtonST, so MakeButton cannot wire it. Its clicked signal is passed
    // on to OnCommand by hand, so that it takes the same path as the other buttons.
    m_faultReset = new COXBitmapButton(this, QStringLiteral("Reset poruchy"));
    AddControl(kIdFaultReset, m_faultReset);
    connect(m_faultReset, &QPushButton::clicked, this, [this] { OnCommand(kIdFaultReset); });

    const struct {
        int id;
        const char* text;
    } arrows[] = {{kIdJogZMinus, "<--"}, {kIdJogXMinus, "^"}, {kIdJogZPlus, "-->"}, {kIdJogXPlus, "v"}};
    // The arrows are displays, not buttons, so the view watches their mouse events through an
    // event filter.
    for (const auto& arrow : arrows)
        MakeDisplay(arrow.id, QString::fromLatin1(arrow.text))->installEventFilter(this);
    MakeButton(kIdRapid, CButtonST::kTypeAutoCheckBox);
    m_arrowFrame = new QFrame(this);
    m_arrowFrame->setFrameStyle(QFrame::Box | QFrame::Sunken);
    // The frame is created after the arrows and overlaps them, and Qt stacks later siblings on
    // top. Without lowering it, it would cover the arrows and the rapid button.
    m_arrowFrame->lower();
    AddControl(kIdArrowFrame, m_arrowFrame);
    MakeButton(kIdCalibrate, CButtonST::kTypePush, QStringLiteral("&Kalibrace nástroje"));
    MakeButton(kIdPrimary, CButtonST::kTypePush, QStringLiteral("&Primární"));
    MakeButton(kIdSecondary, CButtonST::kTypePush, QStringLiteral("Seku&ndární"));

    // These displays react to the mouse through the view's event filter. Control is used without a
    // null check, so each of the four ids must be registered by now.
    for (int id : {int(kIdX), int(kIdZ), int(kIdSpindle), int(kIdFeed)})
        Control(id)->installEventFilter(this);
    LayoutOwnControls();
}

// Lets go of a jog arrow that may still be held while the view's members and child widgets exist;
// Qt deletes the children only later, in the base destructor.
CMerkanView::~CMerkanView()
{
    ReleaseJogArrow();
}

// Creates a button owned by the view through Qt's parent link, registers it under its id and
// routes its Command signal to OnCommand. It returns the button so that the caller can set its
// first state in the same statement.
CButtonST* CMerkanView::MakeButton(int id, int type, const QString& text)
{
    auto* button = new CButtonST(this, id, type);
    button->setText(text);
    // The keyboard stays with the view and its entry fields: the panel's keys work after a click.
    button->setFocusPolicy(Qt::NoFocus);
    AddControl(id, button);
    connect(button, &CButtonST::Command, this, [this](int command) { OnCommand(command); });
    return button;
}

// The base layout must run first: it puts the base controls back at their own positions, which
// LayoutOwnControls then shifts downwards.
void CMerkanView::LayoutControls()
{
    CZelvoView::LayoutControls();
    LayoutOwnControls();
}

// The form: the X and Z rows with their distances, entry fields and corrections on top, the
// mode buttons below them, then the base view's status block with the jog arrows and the spindle
// buttons at its right.
void CMerkanView::LayoutOwnControls()
{
    // Top of the status block. The mode buttons above it end at 158 + 40 = 198, which leaves a gap
    // of 10.
    constexpr int kStatusTop = 208;
    if (!Control(kIdX))
        return;  // the base view's constructor: the own controls come later
    std::vector<QWidget*> base;
    // The qualified call is deliberate: the virtual one would add this view's own controls to the
    // list as well, and they would be shifted too.
    CZelvoView::AddLayoutControls(base);
    for (QWidget* control : base)
        control->move(control->x(), control->y() + kStatusTop);
    if (QWidget* edit = SpindleEdit())
        edit->setGeometry(142, kStatusTop + 194, 120, 28);

    // Ids without a control are skipped.
    const auto place = [this](int id, int x, int y, int w, int h) {
        if (QWidget* control = Control(id))
            control->setGeometry(x, y, w, h);
    };
    place(kIdXLabel, 10, 4, 50, 70);
    place(kIdX, 60, 4, 300, 70);
    place(kIdZLabel, 10, 80, 50, 70);
    place(kIdZ, 60, 80, 300, 70);
    place(kIdDistanceXLabel, 370, 4, 40, 32);
    place(kIdDistanceX, 410, 4, 150, 32);
    place(kIdEditX, 370, 40, 110, 32);
    place(kIdPresetX, 484, 40, 36, 32);
    place(kIdMoveX, 524, 40, 36, 32);
    // The reference label lies over the X entry field and its two buttons: it spans 370 to 560,
    // just as the field (from 370) and the buttons (to 524 + 36 = 560) do together. Only one of
    // the two groups is meant to be seen at a time; the Z row below is built the same way.
    place(kIdReferenceXLabel, 370, 40, 190, 32);
    place(kIdDistanceZLabel, 370, 80, 40, 32);
    place(kIdDistanceZ, 410, 80, 150, 32);
    place(kIdEditZ, 370, 116, 110, 32);
    place(kIdPresetZ, 484, 116, 36, 32);
    place(kIdMoveZ, 524, 116, 36, 32);
    place(kIdReferenceZLabel, 370, 116, 190, 32);
    place(kIdCorrectionXLabel, 570, 4, 30, 32);
    place(kIdPrimaryX, 600, 4, 90, 32);
    place(kIdSecondaryX, 694, 4, 90, 32);
    place(kIdCorrectionZLabel, 570, 40, 30, 32);
    place(kIdPrimaryZ, 600, 40, 90, 32);
    place(kIdSecondaryZ, 694, 40, 90, 32);
    // The two store buttons share the area of the correction displays: both span 570 to 784 and 4
    // to 72. Whoever shows one group has to hide the other.
    place(kIdPrimary, 570, 4, 104, 68);
    place(kIdSecondary, 680, 4, 104, 68);
    place(kIdCalibrate, 570, 80, 214, 32);
    place(kIdDiameter, 10, 158, 44, 40);
    place(kIdConstantSpeed, 60, 158, 44, 40);
    place(kIdReference, 110, 158, 44, 40);
    place(kIdFaultReset, 170, 158, 190, 40);
    // The cross is spaced by 47, a button of 40 and a gap of 7, with the rapid button in its
    // middle. The frame runs from 470 to 620, so its centre at 545 is also that of the rapid
    // button (525 + 20).
    place(kIdArrowFrame, 470, kStatusTop + 4, 150, 150);
    place(kIdJogXMinus, 525, kStatusTop + 10, 40, 40);
    place(kIdJogZMinus, 478, kStatusTop + 57, 40, 40);
    place(kIdRapid, 525, kStatusTop + 57, 40, 40);
    place(kIdJogZPlus, 572, kStatusTop + 57, 40, 40);
    place(kIdJogXPlus, 525, kStatusTop + 104, 40, 40);
    place(kIdSpindlePlus, 630, kStatusTop + 4, 70, 44);
    place(kIdSpindleMinus, 710, kStatusTop + 4, 70, 44);
    place(kIdSpindleStop, 630, kStatusTop + 54, 150, 44);
}

// Runs once the controls exist: sets the looks, hides what belongs to a special state, and reads
// the settings. SetUpLooks has to come before RestoreArrowLooks, because it gives the arrows their
// colours and clears the placeholder text that the pictures replace.
void CMerkanView::OnInitialUpdate()
{
    CZelvoView::OnInitialUpdate();
    SetUpLooks();

    // These appear only in certain states, such as hand mode, a reference run or a fault, and
    // several of them lie over other controls, so they start hidden.
    for (int id :
         {kIdReferenceXLabel, kIdReferenceZLabel, kIdSpindlePlus, kIdSpindleMinus, kIdSpindleStop, kIdCalibrate,
          kIdPrimary, kIdSecondary, kIdFaultReset, kIdEditX, kIdEditZ, kIdPresetX, kIdMoveX, kIdPresetZ, kIdMoveZ})
        Control(id)->hide();
    SpindleEdit()->hide();
    for (COXCalculatorEdit* edit : {m_editX, m_editZ}) {
        edit->setFont(m_viewFont);
        // The size hint depends on the font, so the font has to be set first.
        edit->setFixedHeight(edit->sizeHint().height());
    }
    m_primaryCaption = Button(kIdPrimary)->text();
    m_secondaryCaption = Button(kIdSecondary)->text();
    // Without a host the three settings keep the values they already have. With one, missing
    // entries give 0 for the hand G01 and 1 for the two axis settings.
    if (CVirtualScriptApp* host = LibraryHost()) {
        m_g01InHand = host->GetIniInt("CNC", "HasG01InHand", 0);
        m_zeroX = host->GetIniInt("LatheReference", "K_CLR_X", 1);
        m_zeroZ = host->GetIniInt("LatheReference", "K_CLR_Z", 1);
    }
    RestoreArrowLooks();
    HideJogArrows();
    ShowCorrectionLabels(true);

    // The panel's keys reach the view from whichever of its controls has the keyboard focus.
    for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (!child->isWindow())
            child->installEventFilter(this);
}

// The colours are derived from the widget's current palette at each call, so calling this again
// follows a changed palette. Displays that do not exist are skipped.
void CMerkanView::ApplyLabelColors()
{
    CZelvoView::ApplyLabelColors();
    const DISPLAY_COLORS label = LabelColors(palette());
    for (int id : {kIdDistanceXLabel, kIdDistanceZLabel, kIdCorrectionXLabel, kIdCorrectionZLabel}) {
        if (CMyStatic* display = Display(id))
            display->SetTextColor(label.text, label.highlight, label.shadow);
    }
}

// Styles the displays and buttons through three small helpers: setUp sets the font and the 3D
// text, faced gives a right-aligned value on the button face colour, and transparent gives a
// centred label without a background. They use Display without a null check, so every control
// named here must already exist.
void CMerkanView::SetUpLooks()
{
    const DISPLAY_COLORS face = {kBlack, kWhite, kGrey, ButtonFaceColor(), ButtonFaceGradient()};
    const auto setUp = [this](int id, int height, int weight) {
        CMyStatic* display = Display(id);
        display->SetFont(QStringLiteral("Arial"), height, weight, false);
        display->Set3DText(true, false, 1);
        return display;
    };
    const auto faced = [&](int id, int height, int margin) {
        CMyStatic* display = setUp(id, height, 500);
        ApplyColors(display, face, CxStatic::kGradientVertical, false);
        display->m_marginX = margin;
        display->m_marginY = 0;
        display->SetStyle(CxStatic::kAlignRight | CxStatic::kCenterImage);
    };
    // A null colours pointer leaves the text colour alone. That is the case for the distance and
    // correction labels, whose colours come from ApplyLabelColors further down.
    const auto transparent = [&](int id, int height, const DISPLAY_COLORS* colours) {
        CMyStatic* display = setUp(id, height, 500);
        display->SetTransparent(true);
        if (colours)
            display->SetTextColor(colours->text, colours->highlight, colours->shadow, false);
        display->SetStyle(CxStatic::kAlignCenter | CxStatic::kCenterImage);
    };

    // Each axis value and its big label share one colour record, so the two match.
    for (auto [id, label, record] : {std::tuple{kIdX, kIdXLabel, kColorsX}, std::tuple{kIdZ, kIdZLabel, kColorsZ}}) {
        CMyStatic* display = setUp(id, 60, 500);
        ApplyColors(display, m_colors[record], CxStatic::kGradientVertical, false);
        display->m_marginX = 8;
        display->m_marginY = 0;
        display->SetStyle(CxStatic::kAlignRight | CxStatic::kCenterImage);
        transparent(label, 60, &m_colors[record]);
    }
    for (int id : {kIdDistanceX, kIdDistanceZ})
        faced(id, 20, 4);
    for (int id : {kIdDistanceXLabel, kIdDistanceZLabel})
        transparent(id, 20, nullptr);
    for (int id : {kIdPrimaryX, kIdSecondaryX, kIdPrimaryZ, kIdSecondaryZ, kIdReferenceXLabel, kIdReferenceZLabel})
        faced(id, 16, 4);
    for (int id : {kIdCorrectionXLabel, kIdCorrectionZLabel})
        transparent(id, 16, nullptr);
    // Sets the text colours of the four labels that were made transparent with no colours above.
    ApplyLabelColors();

    Button(kIdDiameter)->SetIcons(SymbolImage(QStringLiteral("Ø"), QColor(0, 128, 0)), CButtonST::kOutGrey);
    Button(kIdConstantSpeed)->SetIcons(SymbolImage(QStringLiteral("G96"), QColor(0, 0, 160)), CButtonST::kOutGrey);
    Button(kIdReference)->SetIcons(SymbolImage(QStringLiteral("R"), QColor(160, 0, 0)), CButtonST::kOutGrey);
    const QRgb transparentWhite = qRgb(255, 255, 255);
    for (int id : {kIdPresetX, kIdPresetZ})
        Button(id)->SetBitmaps(SymbolImage(QStringLiteral("=0"), QColor(0, 0, 160)), transparentWhite,
                               SymbolImage(QStringLiteral("=0"), kGrey), transparentWhite);
    for (int id : {kIdMoveX, kIdMoveZ})
        Button(id)->SetBitmaps(SymbolImage(QStringLiteral("→"), QColor(0, 128, 0)), transparentWhite,
                               SymbolImage(QStringLiteral("→"), kGrey), transparentWhite);
    Button(kIdSpindlePlus)
        ->SetBitmaps(SymbolImage(QStringLiteral("S+"), kBlack), transparentWhite, CButtonST::kOutNone);
    Button(kIdSpindleMinus)
        ->SetBitmaps(SymbolImage(QStringLiteral("S−"), kBlack), transparentWhite, CButtonST::kOutNone);
    CButtonST* stop = Button(kIdSpindleStop);
    // All three states get the same colour, so the STOP text stays red whether the pointer is on
    // the button, off it, or the button has the focus.
    for (int index : {CButtonST::kColorFgIn, CButtonST::kColorFgOut, CButtonST::kColorFgFocus})
        stop->SetColor(index, kStopText, false);
    stop->SetFontByName(QStringLiteral("Arial"), 26, 700, false);
    m_faultReset->SetTextColor(kFaultResetText);
    m_faultReset->SetTextFont(m_viewFont);

    for (const ArrowLook& look : kArrowLooks) {
        CMyStatic* arrow = setUp(look.id, 28, 700);
        // Replaces the Arial font that setUp has just chosen.
        arrow->SetFont(QStringLiteral("Symbol"), 28, 700, false);
        ApplyColors(arrow, m_colors[kLampOff], CxStatic::kGradientMirror, false);
        arrow->SetSunkenFrame(true);
        // Drops the placeholder text from the constructor; SetArrowLook puts a picture there
        // instead.
        arrow->SetText(QString());
    }
    Button(kIdRapid)->SetBitmaps(SymbolImage(QStringLiteral(">>"), QColor(160, 0, 0)), transparentWhite,
                                 CButtonST::kOutNone);
    Button(kIdCalibrate)->SetFontByName(QStringLiteral("Arial"), 16, 500, false);
    for (int id : {kIdPrimary, kIdSecondary})
        Button(id)->SetFontByName(QStringLiteral("Arial"), 14, 500, false);
}

// Draws the arrow afresh for the wanted state. An id that is not a jog arrow is ignored.
void CMerkanView::SetArrowLook(int id, bool pressed)
{
    for (const ArrowLook& look : kArrowLooks)
        if (look.id == id)
            Display(id)->SetBitmap(QPixmap::fromImage(ArrowImage(look.angle, pressed)));
}

void CMerkanView::RestoreArrowLooks()
{
    for (const ArrowLook& look : kArrowLooks)
        SetArrowLook(look.id, false);
}

// ---- the worker's calls ------------------------------------------------------------------------

void CMerkanView::OnProgramStart(const char* programName)
{
    CZelvoView::OnProgramStart(programName);
    RunOnGui([this] {
        // A program starts with X shown as a diameter and constant cutting speed shown as off.
        // Unlike OnProgramEnd, this changes only the button and sends the worker no request.
        m_diameterDisplay = 1;
        Button(kIdDiameter)->SetCheck(true, true);
        Button(kIdConstantSpeed)->SetCheck(false, true);
    });
}

void CMerkanView::OnProgramEnd()
{
    CZelvoView::OnProgramEnd();
    RunOnGui([this] {
        // The button is cleared first because OnConstantSpeedCommand reads its state to decide
        // between 0 and 1.
        Button(kIdConstantSpeed)->SetCheck(false, true);
        OnConstantSpeedCommand();
    });
}

// Lets the base view decide first: when it answers 0 nothing changes here and 0 is passed on.
// Otherwise the controls are set for the new mode on the GUI thread and 1 is returned.
int CMerkanView::SetMode(int mode)
{
    if (CZelvoView::SetMode(mode) == 0)
        return 0;
    RunOnGui([this, mode] {
        // Every mode change leaves constant cutting speed: hand mode starts without it. The worker
        // hears of it as from the button, only when it takes hand requests now (not during a run).
        Button(kIdConstantSpeed)->SetCheck(false, true);
        OnConstantSpeedCommand();
        // ShowMachineState shows the button again at its next pass if a fault is still there.
        m_faultReset->hide();
        const bool manual = mode == kModeManual;
        Button(kIdConstantSpeed)->setEnabled(manual);
        Button(kIdReference)->setEnabled(manual);
        CPanelWorkerLink* link = Link();
        CVirtualDriver* driver = link ? link->Driver() : nullptr;
        // The spindle buttons need hand mode and a driver whose run-up flag is 0. With no driver
        // at all, hand mode alone is enough.
        const bool spindleButtons = manual && !(driver && driver->SpindleRunUpFlag() != 0);
        for (int id : {kIdSpindlePlus, kIdSpindleMinus, kIdSpindleStop})
            Control(id)->setVisible(spindleButtons);
        if (manual)
            ShowJogArrows(false);
        else
            HideJogArrows();
    });
    return 1;
}

// While refreshing is suspended the call is dropped entirely, including the reset that a full
// update brings. A full update in hand mode first sends the view's hand feed to the worker, turns
// the rapid lamp off and draws the arrows as released; the base update follows in either case.
void CMerkanView::UpdatePosition(int focus, int full)
{
    if (IsRefreshSuspended())
        return;
    if (full) {
        RunOnGui([this] {
            CPanelWorkerLink* link = Link();
            if (!ManualHost(link))
                return;
            link->SetHandFeed(m_handFeed);
            Button(kIdRapid)->SetLamp(false, QColor());
            RestoreArrowLooks();
        });
    }
    CZelvoView::UpdatePosition(focus, full);
}

// A null pointer is ignored.
void CMerkanView::GetPanelRect(ScreenRect* out)
{
    if (out)
        CZelvoView::GetPanelRect(out);
}

// Handles the indicator kinds that concern this panel's own controls, namely 5 to 9, and leaves
// the others to the base view.
void CMerkanView::OnIndicator(int kind, int value)
{
    switch (kind) {
    case 5:
        m_diameterDisplay = value != 0;
        Button(kIdDiameter)->SetCheck(value != 0, true);
        // The X values are written again in the new scale.
        m_shownAxis[0] = m_shownAxisDifference[0] = kNotShown;
        break;
    case 6:
        Button(kIdConstantSpeed)->SetCheck(value != 0, true);
        break;
    case 7:
        // The cached values are dropped before the highlight changes, so that the next refresh
        // draws the displays again.
        InvalidateShownValues();
        ShowReferenceLabels(value, true);
        break;
    case 8:
        InvalidateShownValues();
        if (value == 3)
            UnhighlightDisplay(3);
        else
            ShowReferenceLabels(value, false);
        break;
    case 9:
        UpdatePosition(0, 1);
        break;
    default:
        CZelvoView::OnIndicator(kind, value);
        break;
    }
}

// Axis 0 (X), 2 (Z) or -1 (both): highlight and label while its reference run lasts.
void CMerkanView::ShowReferenceLabels(int axis, bool show)
{
    const struct {
        int axis;
        int label;
    } labels[] = {{0, kIdReferenceXLabel}, {2, kIdReferenceZLabel}};
    for (const auto& entry : labels) {
        // With axis -1 neither entry is skipped; with 2 the X entry is, and only Z changes.
        if (axis != -1 && axis != entry.axis)
            continue;
        // The axis numbers 0 and 2 are also the keys of the X and Z rows in kHighlighted, so they
        // can be passed on unchanged.
        show ? HighlightDisplay(entry.axis) : UnhighlightDisplay(entry.axis);
        Control(entry.label)->setVisible(show);
    }
}

// ---- highlights and lamps ----------------------------------------------------------------------

namespace {
// Maps a highlight key to the display it concerns and to that display's colour record. The keys
// for X and Z are the axis numbers; spindle and tool have constants of their own.
struct Highlighted {
    int which;
    int display;
    int record;
};
constexpr Highlighted kHighlighted[] = {{0, CMerkanView::kIdX, CZelvoView::kColorsX},
                                        {2, CMerkanView::kIdZ, CZelvoView::kColorsZ},
                                        {CMerkanView::kHighlightS, CZelvoView::kIdSpindle, CZelvoView::kColorsS},
                                        {CMerkanView::kHighlightT, CZelvoView::kIdTool, CZelvoView::kColorsT}};
}  // namespace

// Keys not in the table change nothing. UnhighlightDisplay is the exact counterpart and restores
// the normal background.
void CMerkanView::HighlightDisplay(int which)
{
    for (const Highlighted& entry : kHighlighted)
        if (entry.which == which)
            SetBackground(entry.record, Display(entry.display), kHighlightBack, kHighlightGradient);
}

void CMerkanView::UnhighlightDisplay(int which)
{
    for (const Highlighted& entry : kHighlighted)
        if (entry.which == which)
            SetBackground(entry.record, Display(entry.display), kDisplayBack, kDisplayGradient);
}

// In hand mode the tool display itself is highlighted; in the other modes the base view's lamp is
// used.
void CMerkanView::ShowToolChangeLamp()
{
    if (Mode() != kModeManual)
        CZelvoView::ShowToolChangeLamp();
    else
        HighlightDisplay(kHighlightT);
}

void CMerkanView::HideToolChangeLamp()
{
    // Both forms are withdrawn whatever the mode, because the mode may have changed since the lamp
    // was shown.
    CZelvoView::HideToolChangeLamp();
    UnhighlightDisplay(kHighlightT);
}

// As with the tool lamp, hand mode highlights the display instead of using the base view's lamp.
// The label is shown there only on request.
void CMerkanView::ShowSpindleChangeLamp(bool showLabel)
{
    if (Mode() != kModeManual) {
        CZelvoView::ShowSpindleChangeLamp(showLabel);
        return;
    }
    if (showLabel)
        Control(kSpindleChangeLabel)->show();
    HighlightDisplay(kHighlightS);
}

void CMerkanView::HideSpindleChangeLamp()
{
    // Like the tool lamp, this undoes both forms, so a mode change in between leaves no highlight
    // behind.
    CZelvoView::HideSpindleChangeLamp();
    UnhighlightDisplay(kHighlightS);
}

// ---- the machine state -------------------------------------------------------------------------

void CMerkanView::ShowMachineState(const CMD_PARAMS& record, CPanelWorkerLink* link)
{
    if (!link)
        return;
    CVirtualWorker* worker = link->Worker();
    CVirtualDriver* driver = link->Driver();

    int breaks = 0;
    worker->GetBreaks(&breaks, 1);
    if (breaks != m_lastBreakWord) {
        m_lastBreakWord = breaks;
        // The limit and reference bits are passed along with the axis values, so a change in them
        // must redraw an axis that stands still. This has to happen before the comparisons below.
        InvalidateShownValues();
        if (link->AcceptsPanelOverride() != 1) {
            ApplyColors(Display(kIdCentralLamp), m_colors[(breaks & brk::kCentral) ? kAlarm : kLampOff],
                        CxStatic::kGradientMirror);
            ApplyColors(Display(kIdKrytLamp), m_colors[(breaks & brk::kGuard) ? kWarning : kLampOff],
                        CxStatic::kGradientMirror);
        }
    }

    // X is held as a radius and doubled for a diameter display. With a start of 10 and an end of
    // 12.5, the panel shows X as 20 and the distance as 5. Z is never scaled.
    const double scaleX = m_diameterDisplay ? 2.0 : 1.0;
    const double actualX = record.m_start[CMD_PARAMS::X], actualZ = record.m_start[CMD_PARAMS::Z];
    if (actualX != m_shownAxis[0]) {
        ShowAxisValue(actualX * scaleX, 0, Display(kIdX), m_colors[kColorsX], link, breaks & brk::kXMinus,
                      breaks & brk::kXPlus, breaks & brk::kXReference);
        // The cache holds the unscaled value. Switching between radius and diameter therefore does
        // not show up as a change, and whoever switches must set the cache to kNotShown.
        m_shownAxis[0] = actualX;
    }
    const double distanceX = record.m_end[CMD_PARAMS::X] - actualX;
    if (distanceX != m_shownAxisDifference[0]) {
        ShowAxisValue2(distanceX * scaleX, 0, Display(kIdDistanceX));
        m_shownAxisDifference[0] = distanceX;
    }
    if (actualZ != m_shownAxis[2])
        ShowAxisValue(actualZ, 2, Display(kIdZ), m_colors[kColorsZ], link, breaks & brk::kZMinus, breaks & brk::kZPlus,
                      breaks & brk::kZReference);
    const double distanceZ = record.m_end[CMD_PARAMS::Z] - actualZ;
    if (distanceZ != m_shownAxisDifference[2])
        ShowAxisValue2(distanceZ, 2, Display(kIdDistanceZ));

    // Starting from zero gives every field a defined value before the worker fills the record.
    SIMPLE_TOOL_TYPE tool = SIMPLE_TOOL_TYPE::Zero();
    worker->GetMachineState(&tool);
    if (tool.Number != m_shownToolNumber || tool.R != m_shownTipRadius || tool.PrimZ != m_shownPrimaryZ ||
        tool.PrimX != m_shownPrimaryX) {
        m_shownToolNumber = tool.Number;
        m_shownTipRadius = tool.R;
        m_shownPrimaryZ = tool.PrimZ;
        m_shownPrimaryX = tool.PrimX;
        Display(kIdTool)->SetText(QString::number(tool.Number));
        const struct {
            int id;
            double value;
        } corrections[] = {{kIdPrimaryX, tool.PrimX},
                           {kIdSecondaryX, tool.SecX},
                           {kIdPrimaryZ, tool.PrimZ},
                           {kIdSecondaryZ, tool.SecZ}};
        for (const auto& correction : corrections)
            Display(correction.id)->SetText(QString::fromStdString(panel_text::Trimmed(correction.value, "%.3f")));
    }

    // Stays 0 without a driver. A driver that needs no reference counts as referenced (1);
    // otherwise its answer for -1, meaning all axes, decides.
    int referenceState = 0;
    if (driver)
        referenceState = driver->NeedsReference() != 0 ? driver->IsAxisReferenced(-1) : 1;
    if (referenceState != m_lastReferenceState) {
        Button(kIdReference)->SetCheck(referenceState != 0, true);
        m_lastReferenceState = referenceState;
    }

    CZelvoView::ShowMachineState(record, link);

    int constantSpeed = 0;
    // Only the constant speed flag is wanted; the other outputs are passed as null.
    worker->GetModalState(nullptr, &constantSpeed, nullptr, nullptr);
    if (constantSpeed != m_lastConstantSpeed) {
        m_lastConstantSpeed = constantSpeed;
        Button(kIdConstantSpeed)->SetCheck(constantSpeed != 0, true);
    }

    RefreshScope refresh(*this);
    // Without a driver the value is -2, which counts as a fault because it is not 0: the reset
    // button appears and the jog arrows go.
    const int fault = driver ? driver->GetAxisFault(-1, 0) : -2;
    // The button's own hidden state serves as the memory of the last fault state, so an edit is
    // ended once per change and not at every refresh. isHidden is right here and isVisible is not,
    // because the latter is also false while the whole view is out of sight.
    if (fault == 0 && !m_faultReset->isHidden()) {
        m_faultReset->hide();
        EndEditDisplay(true);
        InvalidateShownValues();
    } else if (fault != 0 && m_faultReset->isHidden()) {
        m_faultReset->show();
        EndEditDisplay(true);
        HideJogArrows();
        InvalidateShownValues();
    }

    // Rapid traverse of hand moves lasts only while a Ctrl key is held.
    CButtonST* rapid = Button(kIdRapid);
    // The lamp goes off before ApplyRapid so that the button and the applied state change
    // together. A hidden or unchecked button needs no action.
    if (link->AcceptsPanelOverride() == 1 && !rapid->isHidden() && rapid->GetCheck() &&
        !platform::IsKeyDown(platform::Key::Control)) {
        rapid->SetLamp(false, QColor());
        ApplyRapid();
    }
}

// ---- buttons -----------------------------------------------------------------------------------

void CMerkanView::OnCommand(int id)
{
    // Common target of the buttons' signals. Ids without a case do nothing.
    switch (id) {
    case kIdDiameter:
        OnDiameterButton();
        break;
    case kIdReference:
        ConfirmReference();
        break;
    case kIdFaultReset:
        OnFaultReset();
        break;
    case kIdSpindlePlus:
        StartSpindle(+1.0);
        break;
    case kIdSpindleMinus:
        StartSpindle(-1.0);
        break;
    case kIdSpindleStop:
        // Stopping also leaves constant cutting speed: the button is cleared first, then
        // OnConstantSpeedCommand reads it and asks for 0.
        StartSpindle(0.0);
        Button(kIdConstantSpeed)->SetCheck(false, true);
        OnConstantSpeedCommand();
        break;
    case kIdRapid:
        ApplyRapid();
        break;
    case kIdJogZMinus:
    case kIdJogZPlus:
    case kIdJogXMinus:
    case kIdJogXPlus:
        OnJogArrow(id);
        break;
    case kIdCalibrate:
        StartCalibration();
        break;
    case kIdPrimary:
        StoreCorrection(true);
        break;
    case kIdSecondary:
        StoreCorrection(false);
        break;
    case kIdConstantSpeed:
        OnConstantSpeedCommand();
        break;
    case kIdPresetX:
    case kIdPresetZ:
        // Preset works only while an X or Z entry is being edited and the link reports a touch
        // screen; otherwise the press has no effect.
        if (Link() && (m_editedDisplay == kEditX || m_editedDisplay == kEditZ) && Link()->HasTouchScreen())
            PresetFromEdit();
        break;
    case kIdMoveX:
    case kIdMoveZ:
        // Moving also needs the hand G01 setting. If any condition fails, the press ends the edit
        // instead of moving.
        if (Link() && (m_editedDisplay == kEditX || m_editedDisplay == kEditZ) && Link()->HasTouchScreen() &&
            m_g01InHand)
            MoveToTypedValue();
        else
            EndEditDisplay(true);
        break;
    default:
        break;
    }
}

void CMerkanView::OnDiameterButton()
{
    // The check box has already switched itself when the command arrives, so its state is read and
    // not toggled here.
    m_diameterDisplay = Button(kIdDiameter)->GetCheck();
    m_shownAxis[0] = m_shownAxisDifference[0] = kNotShown;
}

void CMerkanView::OnConstantSpeedCommand()
{
    CPanelWorkerLink* link = Link();
    // A request goes out only while the controls are enabled, the host is in hand mode and no
    // other request is pending; otherwise it is dropped, not queued. ManualHost is false for a
    // null link, so the later use of link is reached only when there is one.
    if (m_controlsEnabled && ManualHost(link) && !link->IsRequestPending())
        link->SetConstantCuttingSpeed(Button(kIdConstantSpeed)->GetCheck() ? 1 : 0);
}

// The sign of direction gives the sense of rotation and 0 stops. In hand mode an active constant
// cutting speed is switched off before the base view handles the spindle, as the worker's modal
// state and not the button decides.
void CMerkanView::StartSpindle(double direction)
{
    CPanelWorkerLink* link = Link();
    if (ManualHost(link)) {
        int constantSpeed = 0;
        link->Worker()->GetModalState(nullptr, &constantSpeed, nullptr, nullptr);
        if (constantSpeed) {
            link->SetConstantCuttingSpeed(0);
            Button(kIdConstantSpeed)->SetCheck(false, true);
        }
    }
    CZelvoView::StartSpindle(direction);
}

void CMerkanView::OnFaultReset()
{
    CPanelWorkerLink* link = Link();
    CVirtualDriver* driver = link ? link->Driver() : nullptr;
    if (!driver || driver->GetAxisFault(-1, 0) == 0)
        return;
    // Clears just the first faulty unit and returns. With faults on 2 and 101, the first press
    // resets 2 and, once that is cleared, the next resets 101. A fault on a unit outside the list
    // is not reset.
    for (int unit : kFaultUnits) {
        if (driver->GetAxisFault(unit, 0) != 0) {
            driver->ResetFault(unit);
            return;
        }
    }
}

// False for a null link or a link without a host, so callers may pass Link() unchecked and use the
// link after a true result.
bool CMerkanView::ManualHost(CPanelWorkerLink* link) const
{
    if (!link)
        return false;
    CVirtualScriptApp* host = link->Host();
    return host && host->IsManualMode();
}

// The common condition for hand input. The null test comes first, so a missing link simply gives
// false.
bool CMerkanView::CanUseHand(CPanelWorkerLink* link) const
{
    return link && m_controlsEnabled && ManualHost(link) && !link->IsRequestPending();
}

// ---- layout ------------------------------------------------------------------------------------

void CMerkanView::AddLayoutControls(std::vector<QWidget*>& list)
{
    static constexpr int kOrder[] = {
        kIdX,         kIdXLabel,         kIdDistanceX,        kIdDistanceXLabel, kIdZ,          kIdZLabel,
        kIdDistanceZ, kIdDistanceZLabel, kIdCorrectionXLabel, kIdPrimaryX,       kIdSecondaryX, kIdCorrectionZLabel,
        kIdPrimaryZ,  kIdSecondaryZ,     kIdDiameter,         kIdConstantSpeed,  kIdReference};
    // Adds the panel's own controls that exist, in the table's order, and then the base view's.
    // LayoutOwnControls calls the base version directly to get the base controls alone.
    for (int id : kOrder)
        if (QWidget* control = Control(id))
            list.push_back(control);
    CZelvoView::AddLayoutControls(list);
}
