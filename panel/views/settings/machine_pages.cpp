// The machine dialog's pages: their controls, data exchange and the chuck type's enabling.
#include "panel/views/settings/machine_pages.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>
#include <algorithm>

#include "panel/sim/sim_config.h"
#include "panel/views/settings/form_pictures.h"

namespace {

// A picture of the page, named so that it can be found.
QLabel* Picture(const QPixmap& pixmap, const QString& name, QWidget* parent)
{
    auto* picture = new QLabel(parent);
    picture->setObjectName(name);
    picture->setPixmap(pixmap);
    picture->setAlignment(Qt::AlignCenter);
    // The minimum size keeps a layout from squeezing the label below the pixmap's own size, which
    // would crop the picture.
    picture->setMinimumSize(pixmap.size());  // a picture is read whole or not at all
    return picture;
}

// A calculator edit with its label in the next row of a two-column grid.
void AddRow(QGridLayout* grid, const QString& label, QWidget* edit)
{
    // A new QGridLayout already counts one row, so the first pair goes to row 1 and row 0 stays
    // free. The tailstock group puts its check box there and its sizes then follow in rows 1 to 3.
    const int row = grid->rowCount();
    auto* text = new QLabel(label);
    text->setBuddy(edit);
    grid->addWidget(text, row, 0);
    // The edit was created as a child of the page; the grid moves it into its group box. Control()
    // still finds it, because the lookup goes by number and not through the widget tree.
    grid->addWidget(edit, row, 1);
}

}  // namespace

// ---- CPPMachine ----

CPPMachine::CPPMachine(QWidget* parent) : CSettingsPage(parent)
{
    auto* area = new QGroupBox(QStringLiteral("Pracovní oblast"), this);
    auto* areaGrid = new QGridLayout(area);
    AddRow(areaGrid, QStringLiteral("Průměr (D):"), AddEdit(kDiameter));
    AddRow(areaGrid, QStringLiteral("Délka (L):"), AddEdit(kLength));

    auto* reference = new QGroupBox(QStringLiteral("Referenční bod"), this);
    auto* referenceGrid = new QGridLayout(reference);
    AddRow(referenceGrid, QStringLiteral("X:"), AddEdit(kRefX));
    AddRow(referenceGrid, QStringLiteral("Z:"), AddEdit(kRefZ));

    // The check box stands in the tailstock group's title.
    auto* tail = new QGroupBox(this);
    auto* tailGrid = new QGridLayout(tail);
    tailGrid->addWidget(Add(kTailstock, new QCheckBox(QStringLiteral("Hrot"), tail)), 0, 0, 1, 2);
    AddRow(tailGrid, QStringLiteral("Délka (l):"), AddEdit(kTailLength));
    AddRow(tailGrid, QStringLiteral("Průměr (d):"), AddEdit(kTailDiameter));
    AddRow(tailGrid, QStringLiteral("Úhel (α):"), AddEdit(kTailAngle));

    auto* groups = new QVBoxLayout;
    groups->addWidget(area);
    groups->addWidget(reference);
    groups->addWidget(tail);
    groups->addStretch();
    auto* layout = new QHBoxLayout(this);
    layout->addLayout(groups);
    layout->addWidget(Picture(form_pictures::Machine(), QStringLiteral("machinePicture"), this), 0, Qt::AlignTop);
    // The numbers stand in the order of the groups on screen, not in numeric order: after kRefZ
    // (2123) come kTailstock (2124) and then kTailLength (2119).
    SetTabOrder({kDiameter, kLength, kRefX, kRefZ, kTailstock, kTailLength, kTailDiameter, kTailAngle});
}

// The numbers come from MachineSettings() and only the tailstock flag from the record. Without a
// record the edits are still filled and the check box keeps its state. Edit() answers null for an
// unknown number and the result is used unchecked, so each number here must have been added by the
// constructor.
void CPPMachine::LoadData()
{
    const LatheMachineSettings& machine = MachineSettings();
    Edit(kDiameter)->SetValue(machine.WorkDiameter);
    Edit(kLength)->SetValue(machine.MAXZ);
    Edit(kRefX)->SetValue(machine.RefX);
    Edit(kRefZ)->SetValue(machine.RefZ);
    Edit(kTailLength)->SetValue(machine.HorseL);
    Edit(kTailDiameter)->SetValue(machine.HorseD);
    Edit(kTailAngle)->SetValue(machine.HorseAlfa);
    if (m_settings)
        SetChecked(kTailstock, m_settings->Visible != 0);
}

void CPPMachine::SaveData()
{
    LatheMachineSettings& machine = MachineSettings();
    // The limit works on the stored value only: 15 typed as the diameter is stored as 20, 250
    // stays 250. The edit goes on showing what was typed until the next LoadData.
    machine.WorkDiameter = std::max(Edit(kDiameter)->GetValue(), kMinDiameter);
    machine.MAXZ = std::max(Edit(kLength)->GetValue(), kMinLength);
    // The page has no edit for this value, so each save sets it back to zero.
    machine.WorkZStart = 0.0;
    machine.RefX = Edit(kRefX)->GetValue();
    machine.RefZ = Edit(kRefZ)->GetValue();
    machine.HorseL = Edit(kTailLength)->GetValue();
    machine.HorseD = Edit(kTailDiameter)->GetValue();
    machine.HorseAlfa = Edit(kTailAngle)->GetValue();
    // Stored as exactly 1 or 0, while LoadData takes any nonzero value as checked.
    if (m_settings)
        m_settings->Visible = IsChecked(kTailstock) ? 1 : 0;
}

// ---- CPPSpindle ----

CPPSpindle::CPPSpindle(QWidget* parent) : CSettingsPage(parent), m_types(new QButtonGroup(this))
{
    auto* sizes = new QGroupBox(QStringLiteral("Rozměry"), this);
    auto* sizesGrid = new QGridLayout(sizes);
    AddRow(sizesGrid, QStringLiteral("Délka L1:"), AddEdit(kL1));
    AddRow(sizesGrid, QStringLiteral("Délka L2:"), AddEdit(kL2));
    AddRow(sizesGrid, QStringLiteral("Průměr D:"), AddEdit(kD));
    AddRow(sizesGrid, QStringLiteral("Šířka S1:"), AddEdit(kS1));
    AddRow(sizesGrid, QStringLiteral("Šířka S2:"), AddEdit(kS2));

    auto* types = new QGroupBox(QStringLiteral("Typ"), this);
    auto* typesGrid = new QGridLayout(types);
    // Three numberings meet here. For i = 4 the control number is 2134, the group's id is 4, the
    // picture and the label show type 5, and the cell is row 1, column 1. The group id must stay
    // the type minus 1, since loading, saving and the enabling rely on it.
    for (int i = 0; i < kTypes; ++i) {
        auto* radio = Add(kType1 + i, new QRadioButton(QStringLiteral("&%1").arg(i + 1), types));
        m_types->addButton(radio, i);
        auto* cell = new QVBoxLayout;
        cell->addWidget(Picture(form_pictures::Chuck(i + 1), QStringLiteral("chuckPicture%1").arg(i + 1), types));
        cell->addWidget(radio, 0, Qt::AlignHCenter);
        typesGrid->addLayout(cell, i / 3, i % 3);
    }
    // idClicked comes from a user's click and not from setChecked, so LoadData does not change the
    // enabling through this connection.
    connect(m_types, &QButtonGroup::idClicked, this, [this](int index) { EnableByType(index); });

    auto* layout = new QHBoxLayout(this);
    layout->addWidget(sizes);
    layout->addWidget(types);
    // The radio buttons are left out, so Tab goes round the sizes only, and edits disabled for the
    // chosen type are skipped.
    SetTabOrder({kL1, kL2, kD, kS1, kS2});
}

// Reads the group's present choice, whereas m_typeIndex holds the one from the last load or save.
int CPPSpindle::TypeIndex() const
{
    return m_types->checkedId();
}

void CPPSpindle::InitPage()
{
    CSettingsPage::InitPage();
    // Uses m_typeIndex, so a record must be loaded before this call for the enabling to fit its
    // type; with none loaded the index is 0, type 1.
    EnableByType(m_typeIndex);
}

void CPPSpindle::LoadData()
{
    if (!m_settings)
        return;
    const SPINDLE& chuck = m_settings->Spindle;
    m_typeIndex = chuck.Type - 1;
    // A type outside 1 to 6 shows no radio button chosen.
    m_types->setExclusive(false);
    // An exclusive group does not let its checked button be unchecked, so exclusivity is off while
    // each button is set. Type 0 gives index -1 and type 9 gives 8; neither matches an id from 0
    // to 5, and all the buttons end up unchecked.
    for (QAbstractButton* button : m_types->buttons())
        button->setChecked(m_types->id(button) == m_typeIndex);
    m_types->setExclusive(true);
    Edit(kL1)->SetValue(chuck.L1);
    Edit(kL2)->SetValue(chuck.L2);
    Edit(kD)->SetValue(chuck.D);
    Edit(kS1)->SetValue(chuck.S1);
    Edit(kS2)->SetValue(chuck.S2);
}

// All five sizes are stored, those of disabled edits too, so a size the present type does not use
// is kept for when another type is chosen.
void CPPSpindle::SaveData()
{
    if (!m_settings)
        return;
    SPINDLE& chuck = m_settings->Spindle;
    chuck.D = Edit(kD)->GetValue();
    chuck.L1 = Edit(kL1)->GetValue();
    chuck.L2 = Edit(kL2)->GetValue();
    chuck.S1 = Edit(kS1)->GetValue();
    chuck.S2 = Edit(kS2)->GetValue();
    m_typeIndex = TypeIndex();
    // With no button chosen the index is -1 and type 1 is stored; index 4 stores type 5.
    chuck.Type = m_typeIndex >= 0 ? m_typeIndex + 1 : 1;
}

void CPPSpindle::EnableByType(int index)
{
    if (index < 0 || index >= kTypes)
        return;
    // The edits of the sizes the type is built from, those its picture names.
    const unsigned used = form_pictures::ChuckDimensions(index + 1);
    const struct {
        int edit;
        unsigned dimension;
    } edits[] = {{kL1, form_pictures::kChuckL1},
                 {kL2, form_pictures::kChuckL2},
                 {kD, form_pictures::kChuckD},
                 {kS1, form_pictures::kChuckS1},
                 {kS2, form_pictures::kChuckS2}};
    // Each edit follows its own bit. A set of 17 (kChuckL1 and kChuckD) would enable L1 and D and
    // disable the other three. Disabling leaves the value in the edit.
    for (const auto& e : edits)
        Control(e.edit)->setEnabled((used & e.dimension) != 0);
}

// ---- CPPOrientation ----

CPPOrientation::CPPOrientation(QWidget* parent) : CSettingsPage(parent), m_sides(new QButtonGroup(this))
{
    auto* behind = Add(kBehind, new QRadioButton(QStringLiteral("Nástroj za osou"), this));
    auto* inFront = Add(kInFront, new QRadioButton(QStringLiteral("Nástroj před osou"), this));
    // The ids 0 and 1 are the very values m_radio carries, and also the side numbers the pictures
    // are drawn for.
    m_sides->addButton(behind, 0);
    m_sides->addButton(inFront, 1);
    auto* swap = Add(kSwap, new QCheckBox(QStringLiteral("Inverzní G02, G03"), this));

    auto* sides = new QHBoxLayout;
    for (int side = 0; side < 2; ++side) {
        auto* column = new QVBoxLayout;
        column->addWidget(side == 0 ? behind : inFront);
        column->addWidget(
            Picture(form_pictures::Orientation(side), QStringLiteral("orientationPicture%1").arg(side), this));
        sides->addLayout(column);
    }
    sides->addStretch();
    // No Tab order is set here, so MoveTabFocus answers false and Qt's own focus order applies.
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(sides);
    layout->addSpacing(8);
    layout->addWidget(swap);
    layout->addStretch();
}

void CPPOrientation::LoadData()
{
    // The group has no button for a value other than 0 and 1; the choice then stays as it was.
    if (QAbstractButton* button = m_sides->button(m_radio))
        button->setChecked(true);
    SetChecked(kSwap, m_check != 0);
}

void CPPOrientation::SaveData()
{
    // Becomes -1 when neither button is chosen.
    m_radio = m_sides->checkedId();
    m_check = IsChecked(kSwap) ? 1 : 0;
}
