// The display page: its buttons, colour list, colour bar and preview, the data exchange with the
// settings copy, and the sample part machined on the preview.
#include "panel/views/dialogs/display_page.h"

#include <QColorDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <chrono>
#include <cmath>
#include <thread>

#include "include/xexec.h"
#include "panel/sim/geometry.h"
#include "panel/sim/view/scene_painter.h"
#include "panel/sim/view/sim_draw.h"
#include "panel/views/controls/colors_list_box.h"
#include "panel/views/view_icons.h"
#include "widgets/color_ref.h"

namespace {

using C = CSimConfig::Colors;

// The default palette of the colour bar, 0x00BBGGRR, five to a row.
constexpr uint32_t kPalette[] = {
    0x000000, 0x808080, 0xC0C0C0, 0xFFFFFF, 0x000080, 0x0000C0, 0x0000FF, 0x008080, 0x00C000, 0x00FF00,
    0x00FFFF, 0x008000, 0x808000, 0xFF0000, 0x800000, 0xFF00FF, 0x800080, 0x004080, 0x80FFFF, 0xFFFF00,
};

// Tolerance for the chord and diameter tests in DemoArcCentre.
constexpr double kEpsilon = 1e-7;

}  // namespace

// The position in this table is also the row in the colour list: OnInitDialog adds the rows in
// this order, and ReadControls and OnDefaults match them by index. Each entry points to the
// settings field it edits, so a reordered or sorted list would write colours into the wrong
// fields.
const std::array<CPPSimSet::ColorEntry, 13> CPPSimSet::kColors = {{
    {"Nástroj", &C::Tool, 0xFFFFFF},
    {"Řezná část nástroje", &C::Cutter, 0x0000C0},
    {"Obrys obrobku", &C::Edge, 0x000000},
    {"Hrany obrobku", &C::DarkEdge, 0x808080},
    {"Řez obrobkem", &C::Fill, 0x808080},
    {"Upínač obrobků", &C::Spindle, 0x00FFFF},
    {"Řez upínačem obrobků", &C::SpindleFille, 0xC0C0C0},
    {"Hrot", &C::Horse, 0x00FFFF},
    {"Osa", &C::Axis, 0xFFFFFF},
    {"Pozadí okna", &C::Back, 0xC0C0C0},
    {"Nulový bod", &C::ZeroPoint, 0x00C000},
    {"Referenční bod", &C::RefPoint, 0x0000C0},
    {"Koncový bod nástroje", &C::ToolPoint, 0xFFFFFF},
}};

// Finds an arc's centre from its end points and the radius in m_aux[C], and writes it to m_aux[X]
// and m_aux[Z]. Angles are measured from the z axis towards x. It answers false and leaves the
// record as it was when the chord is longer than the diameter.
bool DemoArcCentre(CMD_PARAMS& record)
{
    const double sx = record.m_rawStart[CMD_PARAMS::X], sz = record.m_rawStart[CMD_PARAMS::Z];
    const double ex = record.m_rawEnd[CMD_PARAMS::X], ez = record.m_rawEnd[CMD_PARAMS::Z];
    const double r = record.m_aux[CMD_PARAMS::C];
    double d = std::hypot(ex - sx, ez - sz);
    if (d > 2.0 * r + kEpsilon)
        return false;
    // A radius of about zero passes the test above only if start and end nearly coincide, so their
    // midpoint serves as centre and the division by 2r is avoided.
    if (2.0 * r <= kEpsilon) {
        record.m_aux[CMD_PARAMS::X] = (sx + ex) / 2.0;
        record.m_aux[CMD_PARAMS::Z] = (sz + ez) / 2.0;
        return true;
    }
    // The tolerance lets d exceed 2r slightly; without this cap acos would get an argument above 1
    // and give no number.
    d = std::min(d, 2.0 * r);
    const double base = sim::SafeAtan2(ex - sx, ez - sz);
    // The angle at the start point between chord and radius. From (x 0, z 0) to (x 0, z 10) with r
    // = 10 it is acos(10 / 20) = 60 degrees and base is 0, so function 2 puts the centre at x
    // -8.66, z 5 and function 3 at x 8.66, z 5.
    const double half = std::acos(d / (2.0 * r));
    const double a = record.m_function == 2 ? base - half : base + half;
    record.m_aux[CMD_PARAMS::X] = sx + r * std::sin(a);
    record.m_aux[CMD_PARAMS::Z] = sz + r * std::cos(a);
    return true;
}

// ---- colour bar ----

CMyColorBar::CMyColorBar(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    auto* grid = new QGridLayout;
    grid->setSpacing(2);
    int index = 0;
    for (uint32_t colour : kPalette) {
        auto* swatch = new QToolButton(this);
        swatch->setFixedSize(18, 18);
        swatch->setStyleSheet(QStringLiteral("background-color: %1").arg(widgets::FromColorRef(colour).name()));
        // The colour is kept on the button so that SetColor can find the swatch to show as
        // pressed.
        swatch->setProperty("color", colour);
        connect(swatch, &QToolButton::clicked, this, [this, colour] { Pick(colour); });
        grid->addWidget(swatch, index / kColumns, index % kColumns);
        m_swatches.push_back(swatch);
        ++index;
    }
    layout->addLayout(grid);
    m_more = new QPushButton(QStringLiteral("Další barvy..."), this);
    // The dialog opens on the current colour, and a cancelled dialog gives an invalid colour and
    // changes nothing.
    connect(m_more, &QPushButton::clicked, this, [this] {
        const QColor chosen = QColorDialog::getColor(widgets::FromColorRef(m_color), this);
        if (chosen.isValid())
            Pick(widgets::MakeColorRef(chosen.red(), chosen.green(), chosen.blue()));
    });
    layout->addWidget(m_more);
}

QToolButton* CMyColorBar::Swatch(int index) const
{
    return index >= 0 && index < SwatchCount() ? m_swatches[static_cast<size_t>(index)] : nullptr;
}

// Shows a colour without emitting colorPicked, so following the list's selection does not write
// back to the list. A colour outside the palette leaves every swatch up.
void CMyColorBar::SetColor(uint32_t color)
{
    m_color = color;
    for (QToolButton* swatch : m_swatches)
        swatch->setDown(swatch->property("color").toUInt() == color);
    update();
}

// The route for a user's choice, from a swatch or the dialog: the bar is updated first, then the
// page hears of it and stores the colour in the list and the settings.
void CMyColorBar::Pick(uint32_t color)
{
    SetColor(color);
    emit colorPicked(color);
}

// ---- page ----

CPPSimSet::CPPSimSet(CSimConfig& settings, QWidget* parent, const std::filesystem::path& toolsFolder)
    : QWidget(parent), m_settings(settings)
{
    // Set before StartThread below, so the simulator's thread starts with the folder in place.
    m_lathe.Shapes().toolsFolder = toolsFolder;
    setObjectName(QStringLiteral("DisplayPage"));
    auto* layout = new QGridLayout(this);

    auto makeButton = [this](int id, const QString& text, QWidget* group) {
        auto* button = new QToolButton(group);
        button->setText(text);
        button->setCheckable(true);
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        button->setIconSize(QSize(24, 24));
        // The slot is the id's distance from kIdView, so the button ids must stay consecutive up
        // to kIdArcCentres, as Button() also assumes.
        m_buttons[static_cast<size_t>(id - kIdView)] = button;
        return button;
    };
    auto* typeGroup = new QGroupBox(QStringLiteral("Typ zobrazení obrobku"), this);
    auto* typeLayout = new QVBoxLayout(typeGroup);
    typeLayout->addWidget(makeButton(kIdView, QStringLiteral("Pohled"), typeGroup));
    typeLayout->addWidget(makeButton(kIdCut, QStringLiteral("Řez"), typeGroup));
    typeLayout->addWidget(makeButton(kIdCutView, QStringLiteral("Řez/Pohled"), typeGroup));
    m_typeGroup = typeGroup;
    auto* showGroup = new QGroupBox(QStringLiteral("Ukázat"), this);
    auto* showLayout = new QVBoxLayout(showGroup);
    showLayout->addWidget(makeButton(kIdPath, QStringLiteral("Dráhy nástroje"), showGroup));
    showLayout->addWidget(makeButton(kIdCutArea, QStringLiteral("Obrobenou plochu"), showGroup));
    showLayout->addWidget(makeButton(kIdArcCentres, QStringLiteral("Středy oblouků"), showGroup));
    m_showGroup = showGroup;

    auto* colours = new QGroupBox(QStringLiteral("Barvy"), this);
    auto* colourLayout = new QVBoxLayout(colours);
    m_list = new CColorsListBox(colours);
    colourLayout->addWidget(m_list);
    m_bar = new CMyColorBar(colours);
    colourLayout->addWidget(m_bar);
    m_defaults = new QPushButton(QStringLiteral("Výchozí barvy"), colours);
    colourLayout->addWidget(m_defaults);

    m_preview = new CDXDraw(this);
    m_preview->setObjectName(QStringLiteral("DisplayPreview"));
    m_preview->setMinimumSize(200, 120);
    m_preview->AttachLathe(&m_lathe);

    layout->addWidget(typeGroup, 0, 0);
    layout->addWidget(showGroup, 0, 1);
    layout->addWidget(colours, 0, 2, 2, 1);
    layout->addWidget(m_preview, 1, 0, 1, 2);
    layout->setVerticalSpacing(8);
    layout->setRowStretch(1, 1);

    // clicked comes from the user's clicks and not from setChecked, so Load can set the buttons
    // without starting these handlers again.
    for (int id : {kIdView, kIdCut, kIdCutView})
        connect(Button(id), &QToolButton::clicked, this, [this, id] { OnType(id); });
    for (int id : {kIdPath, kIdCutArea, kIdArcCentres})
        connect(Button(id), &QToolButton::clicked, this, [this, id] { OnShowFlag(id); });
    connect(m_list, &QListWidget::currentRowChanged, this, [this] { OnListSelection(); });
    connect(m_bar, &CMyColorBar::colorPicked, this, &CPPSimSet::OnColorBar);
    connect(m_defaults, &QPushButton::clicked, this, &CPPSimSet::OnDefaults);

    m_lathe.StartThread();
    Load();
}

CPPSimSet::~CPPSimSet()
{
    // The thread is stopped before the preview lets go of the simulator. The detaching is needed
    // because m_lathe, a member, is destroyed before the base class deletes the child widgets, and
    // the preview would be left with a dead pointer.
    m_lathe.StopThread();
    m_preview->AttachLathe(nullptr);
}

QToolButton* CPPSimSet::Button(int id) const
{
    return id >= kIdView && id <= kIdArcCentres ? m_buttons[static_cast<size_t>(id - kIdView)] : nullptr;
}

QWidget* CPPSimSet::Control(int id) const
{
    switch (id) {
    case kIdColorList:
        return m_list;
    case kIdColorBar:
        return m_bar;
    case kIdDefaults:
        return m_defaults;
    case kIdTypeGroup:
        return m_typeGroup;
    case kIdShowGroup:
        return m_showGroup;
    case kIdPreview:
        return m_preview;
    default:
        // The remaining ids are tried as buttons, so an unknown id gives null.
        return Button(id);
    }
}

void CPPSimSet::OnInitDialog()
{
    m_bar->SetColor(m_settings.Color.Tool);
    // Emptying first lets the page be initialised again without doubling the rows. A row change to
    // -1 on the way is ignored by OnListSelection.
    m_list->clear();
    for (const ColorEntry& entry : kColors)
        m_list->AddColor(QString::fromUtf8(entry.label), m_settings.Color.*entry.key);
    // Also selects the row, which the list's SetColor requires before it accepts a colour.
    m_list->setCurrentRow(0);

    // The preview starts from the settings with the stock made from its dimensions, no workpiece
    // file, the mouse only zooming and no cursor marker.
    CSimConfig preview(m_settings);
    preview.SolidName.clear();
    preview.NewStock = 1;
    m_lathe.LoadViewSettings(preview);
    m_preview->SetMouseMode(CDXDraw::kZoom);
    m_preview->SetPointPick(false);
    // Opening the page changes nothing in the settings: the preview shows what the controls say.
    Load();
    ReadControls(preview);
    ShowOnPreview(preview);
    if (RunDemonstration())
        m_preview->ZoomToFit();
}

// Blocks the caller, looking about once a millisecond for at most demoWaitPolls rounds. The look
// after the loop catches a simulator that became idle during the last sleep.
bool CPPSimSet::WaitIdle()
{
    for (int i = 0; i < demoWaitPolls; ++i) {
        if (m_lathe.IsBusy() == 0)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return m_lathe.IsBusy() == 0;
}

// Runs one move of the sample and waits for it to finish. Functions 2 and 3 are arcs, 92 sets the
// position, and the others go as straight moves. False means the simulator was still busy when the
// wait ran out.
bool CPPSimSet::Step(CMD_PARAMS& record, int function, double x, double z)
{
    // Each move starts where the last one ended, so this must come before SetPosition brings in
    // the new end.
    record.SetStartPoint(record.m_end);
    const double end[4] = {x, 0.0, z, 0.0};
    record.SetPosition(end);
    record.m_function = function;
    if (function == 2 || function == 3) {
        DemoArcCentre(record);
        // Copied after the centre has been worked out and before the simulator is given the
        // record.
        m_demoArc = record;
        m_lathe.CircularMove(&record);
    } else if (function == 92) {
        m_lathe.SetPosition(&record);
    } else {
        m_lathe.LinearMove(&record);
    }
    return WaitIdle();
}

bool CPPSimSet::RunDemonstration()
{
    m_lathe.NewStock(30.0, 0.0, 100.0, 0.0);
    const double tool[4] = {15.0, 0.0, 101.0, 0.0};
    m_lathe.MoveToolTo(tool, false);
    m_preview->SetWorkArea(50.0, 150.0, 0.0);
    try {
        double P[150] = {};
        m_lathe.Init(P, 150, sim::CLatheSimulator::kInitFastMode, nullptr);
        CMD_PARAMS record{};
        record.Init();
        record.Letter('F') = 500.0f;
        record.m_argument = 18;
        record.SetPosition(tool);
        if (!Step(record, 92, 15.0, 1.0))
            return false;
        record.Letter('S') = 1000.0f;
        m_lathe.SetSpindleSpeed(1000.0);
        // Passes at x 13, 11 and 9 run from z 1 to z -25. The first two back off to x 15 and
        // return to z 1 with function 0; the last stays at x 9, z -25, where the arc begins.
        // Changing the last row moves the arc's start.
        struct {
            int function;
            double x, z;
        } const steps[] = {{1, 13, 1},   {1, 13, -25}, {1, 15, -25}, {0, 15, 1}, {1, 11, 1},
                           {1, 11, -25}, {1, 15, -25}, {0, 15, 1},   {1, 9, 1},  {1, 9, -25}};
        for (const auto& s : steps) {
            if (!Step(record, s.function, s.x, s.z))
                return false;
        }
        record.Letter('R') = 40.0f;
        // DemoArcCentre reads the radius here, so it must be set before the step. By the steps'
        // coordinates the chord from (9, -25) to (14, -40) is about 15.8, well under the diameter
        // of 80, so a centre exists.
        record.m_aux[CMD_PARAMS::C] = 40.0;
        if (!Step(record, 3, 14.0, -40.0))
            return false;
        m_lathe.EndProgram();
    } catch (const xexec&) {
        return false;  // the preview refused a step: the sample stays as far as it got
    } catch (const xbreak&) {
        return false;
    }
    return true;
}

// Brings the buttons in line with m_settings; colours are not touched. The type buttons exclude
// each other only through this method, which checks one and unchecks the other two.
void CPPSimSet::Load()
{
    using namespace panel_icons;
    auto set = [this](int id, int icon, bool checked) {
        SetIcon(Button(id), icon);
        Button(id)->setChecked(checked);
    };
    switch (m_settings.ViewType) {
    case 1:
        set(kIdView, kViewOutline, true);
        set(kIdCut, kViewSectionOff, false);
        set(kIdCutView, kViewHalfOff, false);
        // The cut area belongs to view type 2. In the other types the button is only greyed: its
        // check and the stored setting stay, so the choice is back when type 2 returns.
        SetIcon(Button(kIdCutArea), kCutAreaOff);
        Button(kIdCutArea)->setEnabled(false);
        break;
    case 2:
        set(kIdView, kViewOutlineOff, false);
        set(kIdCut, kViewSection, true);
        set(kIdCutView, kViewHalfOff, false);
        set(kIdCutArea, m_settings.ShowCuttedArea > 0 ? kCutAreaOn : kCutAreaOff, m_settings.ShowCuttedArea != 0);
        Button(kIdCutArea)->setEnabled(true);
        break;
    case 4:
        set(kIdView, kViewOutlineOff, false);
        set(kIdCut, kViewSectionOff, false);
        set(kIdCutView, kViewHalf, true);
        SetIcon(Button(kIdCutArea), kCutAreaOff);
        Button(kIdCutArea)->setEnabled(false);
        break;
    // An unknown type leaves the type buttons and the cut area button as they are.
    default:
        break;
    }
    set(kIdArcCentres, m_settings.ShowArcCenters > 0 ? kArcCentresOn : kArcCentresOff, m_settings.ShowArcCenters != 0);
    set(kIdPath, m_settings.ShowPath ? kPathOn : kPathOff, m_settings.ShowPath != 0);
}

void CPPSimSet::Save()
{
    ReadControls(m_settings);
    ShowOnPreview(m_settings);
}

// The reverse of Load, with the list's colours added. It writes to whatever settings it is given,
// which lets OnInitDialog fill a local copy while Save fills the page's own.
void CPPSimSet::ReadControls(CSimConfig& settings) const
{
    if (Button(kIdView)->isChecked()) {
        settings.ViewType = 1;
    } else if (Button(kIdCut)->isChecked()) {
        settings.ViewType = 2;
        settings.ShowCuttedArea = Button(kIdCutArea)->isChecked() ? 1 : 0;
    } else {
        // Also the result when no type button is checked.
        settings.ViewType = 4;
    }
    settings.ShowPath = Button(kIdPath)->isChecked() ? 1 : 0;
    settings.ShowArcCenters = Button(kIdArcCentres)->isChecked() ? 1 : 0;
    for (size_t i = 0; i < kColors.size(); ++i) {
        uint32_t colour = 0;
        // A row that does not exist keeps its colour in the settings, so a call before the list is
        // filled does not blank them.
        if (m_list->GetColor(static_cast<int>(i), &colour))
            settings.Color.*kColors[i].key = colour;
    }
}

void CPPSimSet::ShowOnPreview(const CSimConfig& settings)
{
    m_preview->SetDrawingOptions(settings.ViewType, settings.ShowPath != 0, settings.ShowCuttedArea != 0,
                                 settings.ShowArcCenters != 0);
    m_preview->SetColours(simview::ColoursOf(settings.Color));
    m_preview->SetColorTriple(settings.Color.ZeroPoint, settings.Color.RefPoint, settings.Color.ToolPoint);
    m_preview->Render();
    m_preview->Present();
}

void CPPSimSet::OnType(int id)
{
    // The setting is written first and Load then corrects the buttons, because Save reads them
    // back. After a click on the section button with the outline still checked, ReadControls would
    // test the outline first and store 1 instead of 2. Load also checks again a button that was
    // clicked off.
    m_settings.ViewType = id == kIdView ? 1 : id == kIdCut ? 2 : 4;
    Load();
    Save();
}

void CPPSimSet::OnShowFlag(int id)
{
    // Read before Load, which sets the button from the settings and would otherwise undo the
    // click.
    const int checked = Button(id)->isChecked() ? 1 : 0;
    if (id == kIdPath)
        m_settings.ShowPath = checked;
    else if (id == kIdCutArea)
        m_settings.ShowCuttedArea = checked;
    else
        m_settings.ShowArcCenters = checked;
    Load();
    Save();
}

void CPPSimSet::OnListSelection()
{
    const int row = m_list->currentRow();
    uint32_t colour = 0;
    if (row >= 0 && m_list->GetColor(row, &colour))
        m_bar->SetColor(colour);
}

// The list refuses SetColor while nothing is selected, so the first row is chosen when needed. An
// empty list still answers -1, which SetColor turns down.
int CPPSimSet::EnsureSelection()
{
    if (m_list->currentRow() < 0 || m_list->selectedItems().isEmpty())
        m_list->setCurrentRow(0);
    return m_list->currentRow();
}

void CPPSimSet::OnColorBar(uint32_t color)
{
    const int row = EnsureSelection();
    m_list->SetColor(row, color);
    m_bar->update();
    // Save copies the new colour from the list into the settings, then redraws the preview.
    Save();
}

void CPPSimSet::OnDefaults()
{
    EnsureSelection();
    for (size_t i = 0; i < kColors.size(); ++i) {
        m_settings.Color.*kColors[i].key = kColors[i].defaultColor;
        // The rows change without a repaint each; one update after the loop draws them together.
        m_list->SetColor(static_cast<int>(i), kColors[i].defaultColor, false);
    }
    m_list->viewport()->update();
    // The current row has not changed, so the list sends no signal and the bar must be told of the
    // new colour here.
    OnListSelection();
    Save();
}
