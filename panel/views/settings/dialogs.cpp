// The machine, simulation and tools dialogs: their pages and tabs, and what OK writes back.
#include "panel/views/settings/dialogs.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "panel/sim/sim_config.h"

namespace {

DisplayPageFactory& DisplayFactory()
{
    // Built at the first call, so a factory can be set even during static initialisation; it is
    // empty until then.
    static DisplayPageFactory factory;
    return factory;
}

}  // namespace

void SetDisplayPageFactory(DisplayPageFactory factory)
{
    // Applies to simulation dialogs constructed afterwards; an empty factory leaves the display
    // tab out.
    DisplayFactory() = std::move(factory);
}

// ---- CSettingsDialog ----

CSettingsDialog::CSettingsDialog(const QString& caption, int& rememberedTab, QWidget* parent)
    : QDialog(parent), m_tabs(new CIbTabCtrl(this)), m_rememberedTab(rememberedTab)
{
    setWindowTitle(caption);
    auto* buttons = new QDialogButtonBox(this);
    m_ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    m_cancel = buttons->addButton(QStringLiteral("Storno"), QDialogButtonBox::RejectRole);
    m_ok->setDefault(true);
    // accept and reject are virtual, so these connections run the derived dialog's override, which
    // does the saving.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_tabs, 1);
    layout->addWidget(buttons);
}

void CSettingsDialog::ShowRememberedTab()
{
    const int remembered = m_rememberedTab;
    // The number of tabs can differ between openings. Tab 2 remembered from a machine dialog with
    // the chuck page does not exist without it, where there are two tabs, so the first is shown.
    m_tabs->SelectTab(remembered >= 0 && remembered < m_tabs->PageCount() ? remembered : 0);
}

// The accept overrides call this last, after saving. Cancel does not pass here, so it leaves the
// remembered tab alone.
void CSettingsDialog::Finish()
{
    m_rememberedTab = m_tabs->CurrentSelection();
    // Named with its class on purpose: a plain accept() would call the override again without end.
    QDialog::accept();
}

// ---- CDlgMachine ----

int& CDlgMachine::RememberedTab()
{
    // The base class keeps a reference to this variable, so it has to outlive every dialog; a
    // static does.
    static int tab = 0;
    return tab;
}

CDlgMachine::CDlgMachine(CSimConfig* settings, bool withChuck, QWidget* parent)
    : CSettingsDialog(QStringLiteral("Stroj"), RememberedTab(), parent), m_settings(settings)
{
    m_machine.SetSettings(settings);
    m_machine.InitPage();
    m_machine.LoadData();
    if (withChuck) {
        m_spindle = new CPPSpindle(this);
        m_spindle->SetSettings(settings);
        m_spindle->LoadData();
        m_spindle->InitPage();
    }
    m_tabs->AddTab(QStringLiteral("Pracovní oblast, referenční bod, hrot"), &m_machine);
    if (m_spindle)
        m_tabs->AddTab(QStringLiteral("Upínač obrobků"), m_spindle);
    m_tabs->AddTab(QStringLiteral("Orientace"), &m_orientation);
    m_machine.Control(CPPMachine::kTailstock)->setEnabled(withChuck);

    // The orientation page is given no record: its two values are handed over in m_radio and
    // m_check, and accept takes them back. Radio 0 stands for a nonzero ToolBehindAxis.
    m_orientation.m_radio = MachineSettings().ToolBehindAxis ? 0 : 1;
    m_orientation.m_check = settings && settings->Swap ? 1 : 0;
    m_orientation.InitPage();
    m_orientation.LoadData();
    ShowRememberedTab();
}

void CDlgMachine::accept()
{
    m_machine.SaveData();
    if (m_spindle)
        m_spindle->SaveData();
    // This must come before m_radio and m_check are read below.
    m_orientation.SaveData();
    if (m_settings)
        m_settings->Swap = m_orientation.m_check;
    // The tool's side belongs to the machine settings, not to the record, so it is written even
    // when there is no record.
    MachineSettings().ToolBehindAxis = m_orientation.m_radio == 0 ? 1 : 0;
    Finish();
}

// ---- CDlgSim ----

int& CDlgSim::RememberedTab()
{
    static int tab = 0;
    return tab;
}

CDlgSim::CDlgSim(CSimConfig* settings, QWidget* parent, const std::filesystem::path& toolsFolder)
    : CSettingsDialog(QStringLiteral("Simulace"), RememberedTab(), parent), m_coords(nullptr, toolsFolder),
      m_settings(settings), m_savedAutoChangeTool(MachineSettings().AutoChangeTool),
      m_savedShowFuncInfo(MachineSettings().ShowFuncInfo)
{
    m_tabs->AddTab(QStringLiteral("Souřadnice"), &m_coords);
    // There is no display tab if no factory is set or if the factory returns null.
    if (const DisplayPageFactory& factory = DisplayFactory(); factory)
        m_display = factory(settings, m_tabs, toolsFolder);
    if (m_display)
        m_tabs->AddTab(QStringLiteral("Zobrazení"), m_display);
    m_tabs->AddTab(QStringLiteral("Běh"), &m_run);

    m_coords.SetSettings(settings);
    m_run.SetSettings(settings);
    // The records must be set before this. The coordinates page loads itself inside InitPage, so
    // only the run page needs a LoadData call.
    m_coords.InitPage();
    m_run.InitPage();
    m_run.LoadData();
    ShowRememberedTab();
}

void CDlgSim::accept()
{
    // The pages wrote their changes as they were made; a last save keeps a value that was still
    // being typed.
    m_coords.SaveData();
    m_run.SaveData();
    Finish();
}

// Escape and closing the window also end here. Only these two options need taking back, since they
// were written outside the dialog's copy of the record; their values were saved before the run
// page was initialised.
void CDlgSim::reject()
{
    LatheMachineSettings& machine = MachineSettings();
    machine.AutoChangeTool = m_savedAutoChangeTool;
    machine.ShowFuncInfo = m_savedShowFuncInfo;
    QDialog::reject();
}

// ---- CDlgTools ----

int& CDlgTools::RememberedTab()
{
    static int tab = 0;
    return tab;
}

CDlgTools::CDlgTools(CSimConfig* settings, QWidget* parent, const std::filesystem::path& toolsFolder)
    : CSettingsDialog(QStringLiteral("Nástroje"), RememberedTab(), parent), m_settings(settings)
{
    // The page works on its own copy of the tools, so Cancel leaves the record's table untouched.
    if (settings) {
        m_tools.m_tools.Copy(settings->Tools);
        // The table opens on the active tool, so that OK without a change keeps it active.
        if (settings->ActiveTool >= 1 && settings->ActiveTool <= settings->Tools.GetItemsInContainer())
            m_tools.m_currentTool = settings->ActiveTool - 1;
    }
    m_tools.SetToolsFolder(toolsFolder);
    m_tabs->AddTab(QStringLiteral("Tabulka nástrojů"), &m_tools);
    m_tabs->AddTab(QStringLiteral("Posunutí nulového bodu"), &m_g54);
    m_tools.InitPage();
    m_g54.InitPage();
    if (settings) {
        double offsets[4][3];
        for (int g = 0; g < 4; ++g) {
            const CSimConfig::ZeroOffset& offset = settings->ZeroOffsets[g];
            offsets[g][0] = offset.X;
            offsets[g][1] = offset.Y;
            offsets[g][2] = offset.Z;
        }
        const LatheMachineSettings& machine = MachineSettings();
        m_g54.SetValues(offsets, machine.P140, machine.P141, machine.P142);
    }
    ShowRememberedTab();
}

void CDlgTools::accept()
{
    // Comes first, because the table and the current row are read from the page right after it.
    m_tools.Confirm();
    if (m_settings) {
        m_settings->Tools.Copy(m_tools.m_tools);
        // Set on every OK, whether or not a tool was edited.
        m_settings->Changed = 1;
        m_settings->ActiveTool = m_tools.m_currentTool + 1;
        // Offsets and shifts are filled with the current values before GetValues, so an entry it
        // did not write would go back unchanged.
        double offsets[4][3];
        for (int g = 0; g < 4; ++g) {
            const CSimConfig::ZeroOffset& offset = m_settings->ZeroOffsets[g];
            offsets[g][0] = offset.X;
            offsets[g][1] = offset.Y;
            offsets[g][2] = offset.Z;
        }
        LatheMachineSettings& machine = MachineSettings();
        double shifts[3] = {machine.P140, machine.P141, machine.P142};
        m_g54.GetValues(offsets, shifts);
        for (int g = 0; g < 4; ++g)
            m_settings->ZeroOffsets[g] = {offsets[g][0], offsets[g][1], offsets[g][2]};
        machine.P140 = shifts[0];
        machine.P141 = shifts[1];
        machine.P142 = shifts[2];
    }
    Finish();
}
