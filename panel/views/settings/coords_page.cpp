// The coordinates page: conversions between the record and what the fields show, the automatic
// positions and the preview.
#include "panel/views/settings/coords_page.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "include/cmd_params.h"
#include "panel/sim/sim_config.h"
#include "panel/views/settings/sim_preview.h"

namespace {

// Restores a value when the scope ends.
template <class T>
class Restore {
public:
    // The guard keeps a reference and a copy, so the guarded value must outlive it; the copy goes
    // back on every way out of the scope, early returns included.
    explicit Restore(T& value) : m_value(value), m_saved(value) {}
    ~Restore() { m_value = m_saved; }
    Restore(const Restore&) = delete;
    Restore& operator=(const Restore&) = delete;

private:
    T& m_value;
    T m_saved;
};

}  // namespace

// Builds every control before connecting any signal, so no handler runs while the page is half
// made. Controls are registered under their ids and later found only through them.
CPPCoords::CPPCoords(QWidget* parent, const std::filesystem::path& toolsFolder)
    : CSettingsPage(parent), m_preview(new CSimPreview(this))
{
    m_preview->setObjectName(QString::number(kSimWnd));
    m_preview->SetToolsFolder(toolsFolder);
    m_preview->setMinimumSize(240, 150);

    // The preview's mouse modes.
    auto* modes = new QVBoxLayout;
    const struct {
        int id;
        const char* text;
        const char* tip;
    } modeButtons[] = {
        {kZoomMode, "+", "Zvětšení"},
        {kToolMode, "T", "Poloha nástroje"},
        {kZeroMode, "W", "Nulový bod"},
    };
    for (const auto& mode : modeButtons) {
        auto* button = Add(mode.id, new QToolButton(this));
        button->setText(QString::fromUtf8(mode.text));
        button->setToolTip(QString::fromUtf8(mode.tip));
        button->setCheckable(true);
        // The click comes long after the loop and its local array are gone, so the lambda takes a
        // copy of the id and not the reference `mode`.
        const int id = mode.id;
        connect(button, &QToolButton::clicked, this, [this, id] { OnMouseMode(id); });
        modes->addWidget(button);
    }
    modes->addStretch();
    auto* top = new QHBoxLayout;
    top->addLayout(modes);
    top->addWidget(m_preview, 1);

    auto* tool = new QGroupBox(QStringLiteral("Poloha nástroje"), this);
    auto* toolGrid = new QGridLayout(tool);
    toolGrid->addWidget(new QLabel(QStringLiteral("X:")), 0, 0);
    toolGrid->addWidget(AddEdit(kToolX), 0, 1);
    toolGrid->addWidget(Add(kToolDiameter, new QCheckBox(QStringLiteral("Ø"), tool)), 0, 2);
    toolGrid->addWidget(new QLabel(QStringLiteral("Z:")), 1, 0);
    toolGrid->addWidget(AddEdit(kToolZ), 1, 1);
    toolGrid->addWidget(Add(kAtStart, new QCheckBox(QStringLiteral("Vždy při startu"), tool)), 2, 0, 1, 2);
    toolGrid->addWidget(Add(kToolAuto, new QPushButton(QStringLiteral("Automaticky"), tool)), 2, 2);

    auto* zero = new QGroupBox(QStringLiteral("Nulový bod"), this);
    auto* zeroGrid = new QGridLayout(zero);
    zeroGrid->addWidget(new QLabel(QStringLiteral("X:")), 0, 0);
    zeroGrid->addWidget(AddEdit(kZeroX), 0, 1);
    zeroGrid->addWidget(Add(kZeroDiameter, new QCheckBox(QStringLiteral("Ø"), zero)), 0, 2);
    zeroGrid->addWidget(new QLabel(QStringLiteral("Z:")), 1, 0);
    zeroGrid->addWidget(AddEdit(kZeroZ), 1, 1);
    zeroGrid->addWidget(Add(kZeroAuto, new QPushButton(QStringLiteral("Automaticky"), zero)), 2, 2);

    auto* reference = new QHBoxLayout;
    reference->addWidget(new QLabel(QStringLiteral("Vztažný bod:")));
    reference->addWidget(Add(kRelative, new QRadioButton(QStringLiteral("Nulový bod W"), this)));
    reference->addWidget(Add(kAbsolute, new QRadioButton(QStringLiteral("Absolutní nula 0"), this)));
    reference->addStretch();

    // The check box stands in the stock group's title.
    auto* stock = new QGroupBox(this);
    m_stockGroup = stock;
    auto* stockGrid = new QGridLayout(stock);
    stockGrid->addWidget(Add(kStock, new QCheckBox(QStringLiteral("Obrobek"), stock)), 0, 0, 1, 4);
    const struct {
        int label;
        const char* text;
        int edit;
    } stockRows[] = {
        {kStockLabel, "Délka:", kLength},
        {2078, "Vnější Ø:", kOuter},
        {2079, "Vnitřní Ø:", kInner},
        {2080, "Důlek:", kHole},
    };
    // Two label and field pairs go on each grid row below the check box: i = 1 gives row 1,
    // columns 2 and 3; i = 2 gives row 2, columns 0 and 1.
    int i = 0;
    for (const auto& row : stockRows) {
        auto* label = Add(row.label, new QLabel(QString::fromUtf8(row.text), stock));
        stockGrid->addWidget(label, 1 + i / 2, (i % 2) * 2);
        stockGrid->addWidget(AddEdit(row.edit), 1 + i / 2, (i % 2) * 2 + 1);
        ++i;
    }
    Add(2081, new QLabel(QStringLiteral("mm"), stock));
    stockGrid->addWidget(Control(2081), 3, 0, 1, 4, Qt::AlignRight);

    auto* groups = new QGridLayout;
    groups->addWidget(tool, 0, 0);
    groups->addWidget(zero, 0, 1);
    groups->addLayout(reference, 1, 0, 1, 2);
    groups->addWidget(stock, 2, 0, 1, 2);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top, 1);
    layout->addLayout(groups);

    SetTabOrder({kToolX, kToolDiameter, kToolZ, kToolAuto, kAtStart, kRelative, kAbsolute, kZeroX, kZeroDiameter,
                 kZeroZ, kZeroAuto, kLength, kOuter, kInner, kHole});

    // textChanged is also emitted when code changes the text, which is why LoadData raises
    // m_loading while it fills the fields.
    for (int id : {kToolX, kToolZ, kZeroX, kZeroZ, kLength, kOuter, kInner, kHole})
        connect(Edit(id), &QLineEdit::textChanged, this, [this] { OnTextChanged(); });
    // Unlike textChanged, clicked is not emitted when code changes a check state, so InitPage and
    // OnToolAuto can set these buttons without running the handlers.
    connect(Button(kRelative), &QAbstractButton::clicked, this, [this] { OnReference(kRelative); });
    connect(Button(kAbsolute), &QAbstractButton::clicked, this, [this] { OnReference(kAbsolute); });
    // The record holds X as a radius, so a diameter switch only shows it anew: 20 becomes 40.
    // Typed values are already in the record by then.
    for (int id : {kToolDiameter, kZeroDiameter})
        connect(Button(id), &QAbstractButton::clicked, this, [this] { LoadData(); });
    connect(Button(kStock), &QAbstractButton::clicked, this, [this](bool on) { EnableStock(on); });
    connect(Button(kAtStart), &QAbstractButton::clicked, this, [this] { SaveData(); });
    connect(Button(kToolAuto), &QAbstractButton::clicked, this, [this] { OnToolAuto(); });
    connect(Button(kZeroAuto), &QAbstractButton::clicked, this, [this] { OnZeroAuto(); });
    connect(m_preview, &CSimPreview::positionChanged, this, [this](int code) { OnPreviewPosition(code); });
}

// The buttons must be set before LoadData, which reads the form of display and the start position
// option from them. UpdatePreview comes last, because it saves the fields back into the record.
void CPPCoords::InitPage()
{
    CSettingsPage::InitPage();
    if (m_settings) {
        // The preview starts from the record's stock dimensions, never from a workpiece file.
        Restore<std::string> keepName(m_settings->SolidName);
        // Both guards end with this block, after ApplySettings has read the temporary values.
        // NewStock then holds its old value only until UpdatePreview below saves it from the check
        // box.
        Restore<int32_t> keepApply(m_settings->NewStock);
        m_settings->SolidName.clear();
        m_settings->NewStock = 1;
        m_preview->ApplySettings(*m_settings);
    }
    SetChecked(kZoomMode, true);
    m_preview->SetPreviewMouseMode(CSimPreview::kZoom);
    m_preview->ZoomToFit();

    // The stock starts unticked at each opening, whatever the record says, so its dimensions are
    // applied only if the user ticks the box.
    EnableStock(false);
    SetChecked(kStock, false);
    SetChecked(kToolDiameter, true);
    SetChecked(kZeroDiameter, true);
    SetChecked(kRelative, true);
    SetChecked(kAtStart, m_settings && m_settings->UseStartPos != 0);
    LoadData();
    UpdatePreview();
    Control(kToolX)->setFocus();
}

void CPPCoords::EnableStock(bool on)
{
    // The casts give the list a single type; enumerators mixed with plain numbers would not
    // compile here.
    for (int id : {int(kStockLabel), 2078, 2079, 2080, 2081, int(kLength), int(kOuter), int(kInner), int(kHole)})
        Control(id)->setEnabled(on);
}

CPPCoords::Form CPPCoords::ShownForm() const
{
    // The order follows the members of Form. LoadData multiplies by these factors and SaveData
    // divides by them, so the buttons must not change between typing and saving.
    return {IsChecked(kAbsolute), IsChecked(kToolDiameter) ? 2.0 : 1.0, IsChecked(kZeroDiameter) ? 2.0 : 1.0};
}

// The record's X and Z count from the zero point. With X = 20, ZeroX = 5, absolute and diameter
// form, the tool field shows (20 + 5) * 2 = 50; relative, it shows 40. Z is never doubled.
void CPPCoords::LoadData()
{
    if (!m_settings)
        return;
    CSimConfig& s = *m_settings;
    const auto [absolute, toolFactor, zeroFactor] = ShownForm();
    // Without this flag the first SetValue would reach SaveData through OnTextChanged and write
    // the fields not yet filled over the record.
    m_loading = true;
    Edit(kLength)->SetValue(s.Solid.L);
    Edit(kOuter)->SetValue(s.Solid.D);
    Edit(kInner)->SetValue(s.Solid.D1);
    Edit(kHole)->SetValue(s.Solid.W);
    // This changes the record, not just the display: with the box ticked, the stored start
    // position replaces the current tool position.
    if (IsChecked(kAtStart)) {
        s.X = s.StartPosX;
        s.Z = s.StartPosZ;
    }
    m_loadedX = s.X;
    m_loadedZ = s.Z;
    Edit(kToolX)->SetValue((s.X + (absolute ? s.ZeroX : 0.0)) * toolFactor);
    Edit(kToolZ)->SetValue(s.Z + (absolute ? s.ZeroZ : 0.0));
    Edit(kZeroX)->SetValue(s.ZeroX * zeroFactor);
    Edit(kZeroZ)->SetValue(s.ZeroZ);
    m_loading = false;
}

// The inverse of LoadData. Absolute in diameter form, a tool field of 50 and a zero field of 10
// give ZeroX = 5 and X = 50 / 2 - 5 = 20.
void CPPCoords::SaveData()
{
    if (!m_settings)
        return;
    CSimConfig& s = *m_settings;
    const auto [absolute, toolFactor, zeroFactor] = ShownForm();
    s.Solid.L = Edit(kLength)->GetValue();
    s.Solid.D = Edit(kOuter)->GetValue();
    s.Solid.D1 = Edit(kInner)->GetValue();
    s.Solid.W = Edit(kHole)->GetValue();
    // An absolute position the user left alone, with its zero point left alone too, is the record's
    // own: taking the zero point off again need not give back the bits it was shown from.
    const bool keepX = absolute && Edit(kToolX)->ShowsSetValue() && Edit(kZeroX)->ShowsSetValue();
    // X and Z are judged separately, so typing in one leaves the other exact. In doubles 0.1 + 0.2
    // - 0.2 is not 0.1, and repeated saves could otherwise make the position drift.
    const bool keepZ = absolute && Edit(kToolZ)->ShowsSetValue() && Edit(kZeroZ)->ShowsSetValue();
    // The zero point is stored before the tool because the subtraction below needs the new one. In
    // absolute form a new zero point therefore leaves the tool where it is and changes the
    // relative X and Z.
    s.ZeroX = Edit(kZeroX)->GetValue() / zeroFactor;
    s.ZeroZ = Edit(kZeroZ)->GetValue();
    double x = keepX ? m_loadedX : Edit(kToolX)->GetValue() / toolFactor;
    double z = keepZ ? m_loadedZ : Edit(kToolZ)->GetValue();
    if (absolute) {
        if (!keepX)
            x -= s.ZeroX;
        if (!keepZ)
            z -= s.ZeroZ;
    }
    // The start position follows the tool on every save, ticked or not; the box decides only
    // UseStartPos and whether LoadData copies the position back.
    s.StartPosX = s.X = x;
    s.StartPosZ = s.Z = z;
    s.NewStock = IsChecked(kStock) ? 1 : 0;
    s.UseStartPos = IsChecked(kAtStart) ? 1 : 0;
}

void CPPCoords::UpdatePreview()
{
    SaveData();
    if (!m_settings)
        return;
    const CSimConfig& s = *m_settings;
    // Unticked, the preview keeps the stock it already has.
    if (IsChecked(kStock))
        m_preview->SetStock(s.Solid.D, s.Solid.D1, s.Solid.L, s.Solid.W);
    m_preview->SetZeroPoint(s.ZeroX, 0.0, s.ZeroZ, 0.0, false);
    // The preview takes positions from the absolute origin, so the zero point is added whichever
    // form the fields show.
    m_preview->SetToolPosition(s.X + s.ZeroX, 0.0, s.Z + s.ZeroZ, 0.0, false);
    m_preview->Render();
    m_preview->Present();
}

void CPPCoords::OnTextChanged()
{
    // The fields being filled from the record say nothing new.
    if (!m_loading)
        UpdatePreview();
}

void CPPCoords::OnReference(int id)
{
    SetChecked(kRelative, id == kRelative);
    SetChecked(kAbsolute, id == kAbsolute);
    // Load, never save, at this point: the fields still hold text in the old form, and SaveData
    // would read it in the new one. With Z = 1 and ZeroZ = 100 the field changes between 1 and
    // 101.
    LoadData();
}

// Puts the zero point on the stock's end face and the tool at the outer radius, 1 in front of it.
// A stock of D = 40 and L = 100 gives X = 20, Z = 1 and ZeroZ = 100.
void CPPCoords::OnToolAuto()
{
    if (!m_settings)
        return;
    CSimConfig& s = *m_settings;
    s.X = s.Solid.D * 0.5;
    s.Z = 1.0;
    s.ZeroX = 0.0;
    s.ZeroZ = s.Solid.L;
    SetChecked(kAbsolute, false);
    SetChecked(kRelative, true);
    // With the box ticked, LoadData would put the stored start position over the X and Z just set.
    // The tick returns after UpdatePreview has saved the new position as the start position too.
    const bool atStart = IsChecked(kAtStart);
    SetChecked(kAtStart, false);
    LoadData();
    UpdatePreview();
    SetChecked(kAtStart, atStart);
}

void CPPCoords::OnZeroAuto()
{
    if (!m_settings)
        return;
    // X and Z stay as they are, counted from the zero point, so the tool moves along with it: with
    // Z = 1, moving ZeroZ from 80 to 100 takes the tool from 81 to 101.
    m_settings->ZeroX = 0.0;
    m_settings->ZeroZ = m_settings->Solid.L;
    LoadData();
    UpdatePreview();
}

void CPPCoords::OnMouseMode(int id)
{
    // Setting all three also ticks the pressed button again when it was already on and the click
    // had released it.
    for (int button : {kZoomMode, kToolMode, kZeroMode})
        SetChecked(button, button == id);
    // The three ids must stay consecutive and in this order: 2083, 2084 and 2085 become modes 1, 2
    // and 3.
    m_preview->SetPreviewMouseMode(id - kZoomMode + 1);
    m_preview->setFocus();
}

bool CPPCoords::OnPreviewPosition(int code)
{
    // Any other code, or a page without a record, is refused before anything is written.
    if (code < 0 || code > 2 || !m_settings)
        return false;
    CMD_PARAMS position{};
    m_preview->Simulator().GetPos(&position, 0);
    m_settings->X = position.m_start[CMD_PARAMS::X];
    m_settings->Z = position.m_start[CMD_PARAMS::Z];
    m_settings->ZeroX = position.m_rawAux[CMD_PARAMS::X];
    m_settings->ZeroZ = position.m_rawAux[CMD_PARAMS::Z];
    // The fields are filled under m_loading, so the placement is not sent back to the preview that
    // reported it.
    LoadData();
    return true;
}
