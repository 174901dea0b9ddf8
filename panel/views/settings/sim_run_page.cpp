// The run page: its options, the workpiece file field and its browser.
#include "panel/views/settings/sim_run_page.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include "panel/sim/sim_config.h"

namespace {

// A wildcard for files of an extension written in any case: "OBR" gives "*.[oO][bB][rR]".
QString AnyCaseWildcard(const QString& extension)
{
    // Each letter becomes a set of its two cases; other characters pass unchanged, so "MP3" gives
    // "*.[mM][pP]3".
    QString pattern = QStringLiteral("*.");
    for (const QChar c : extension) {
        if (c.isLetter())
            pattern += QLatin1Char('[') + c.toLower() + c.toUpper() + QLatin1Char(']');
        else
            pattern += c;
    }
    return pattern;
}

}  // namespace

QStringList CPPSimRun::WorkpieceFilters()
{
    // Qt takes the patterns from the last pair of parentheses, separated by spaces. The first pair
    // is plain label text for the user, which keeps the bracketed wildcards from being the sole
    // hint.
    return {QStringLiteral("Obrobky (*.OBR;*.DXF) (%1 %2)").arg(AnyCaseWildcard("OBR"), AnyCaseWildcard("DXF")),
            QStringLiteral("Všechny soubory (*.*) (*)")};
}

CPPSimRun::CPPSimRun(QWidget* parent) : CSettingsPage(parent)
{
    auto* run = new QGroupBox(QStringLiteral("Průběh"), this);
    auto* runLayout = new QVBoxLayout(run);
    runLayout->addWidget(Add(kCollision, new QCheckBox(QStringLiteral("Test kolizí"), run)));
    runLayout->addWidget(Add(kFollowTool, new QCheckBox(QStringLiteral("Sledování nástroje"), run)));
    runLayout->addWidget(Add(kFunctionInfo, new QCheckBox(QStringLiteral("Informace o funkcích"), run)));
    runLayout->addWidget(Add(kAutoToolChange, new QCheckBox(QStringLiteral("Automatická výměna nástroje"), run)));
    auto* step = new QHBoxLayout;
    step->addWidget(new QLabel(QStringLiteral("Krok simulace:")));
    step->addWidget(AddEdit(kStep));
    runLayout->addLayout(step);

    auto* solid = new QGroupBox(QStringLiteral("Obrobek"), this);
    auto* solidLayout = new QGridLayout(solid);
    solidLayout->addWidget(Add(kInitSolid, new QCheckBox(QStringLiteral("Inicializovat před startem simulace"), solid)),
                           0, 0, 1, 3);
    solidLayout->addWidget(new QLabel(QStringLiteral("Ze souboru:")), 1, 0);
    solidLayout->addWidget(Add(kSolidFile, new QLineEdit(solid)), 1, 1);
    auto* browse = Add(kBrowse, new QToolButton(solid));
    browse->setText(QStringLiteral("..."));
    solidLayout->addWidget(browse, 1, 2);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(run);
    layout->addWidget(solid);
    layout->addStretch();

    // clicked comes from the user and not from setChecked, so filling the boxes in LoadData does
    // not save by itself.
    for (int id : {kCollision, kFollowTool, kFunctionInfo, kAutoToolChange, kInitSolid})
        connect(Button(id), &QAbstractButton::clicked, this, [this] { OnChanged(); });
    // textChanged also follows setText. Browse relies on this to get its chosen file saved, and
    // LoadData has to hold it off with m_loading.
    connect(FileEdit(), &QLineEdit::textChanged, this, [this] { OnChanged(); });
    // A step typed and confirmed with OK is kept too.
    connect(Edit(kStep), &QLineEdit::textChanged, this, [this] { OnChanged(); });
    connect(browse, &QToolButton::clicked, this, [this] { Browse(); });
}

QLineEdit* CPPSimRun::FileEdit() const
{
    return qobject_cast<QLineEdit*>(Control(kSolidFile));
}

void CPPSimRun::LoadData()
{
    if (!m_settings)
        return;
    const LatheMachineSettings& machine = MachineSettings();
    // Without this flag, filling the file field would run SaveData halfway through loading. It
    // would write ShowFuncInfo and SimStep from controls that are not filled yet, and the lines
    // below would then read those stale values back.
    m_loading = true;
    SetChecked(kCollision, m_settings->CheckColision != 0);
    SetChecked(kFollowTool, m_settings->FollowTool != 0);
    SetChecked(kAutoToolChange, machine.AutoChangeTool != 0);
    SetChecked(kInitSolid, m_settings->InitSolid != 0);
    FileEdit()->setText(QString::fromStdString(m_settings->SolidName));
    SetChecked(kFunctionInfo, machine.ShowFuncInfo != 0);
    Edit(kStep)->SetValue(m_settings->SimStep);
    m_loading = false;
}

// Writes all fields of the page whichever control changed, so the controls must have been loaded
// before the first save. Options are stored as 0 or 1: a flag loaded as 2 shows as checked and is
// saved as 1.
void CPPSimRun::SaveData()
{
    if (!m_settings)
        return;
    LatheMachineSettings& machine = MachineSettings();
    m_settings->CheckColision = IsChecked(kCollision) ? 1 : 0;
    m_settings->FollowTool = IsChecked(kFollowTool) ? 1 : 0;
    machine.AutoChangeTool = IsChecked(kAutoToolChange) ? 1 : 0;
    m_settings->InitSolid = IsChecked(kInitSolid) ? 1 : 0;
    m_settings->SolidName = FileEdit()->text().toStdString();
    machine.ShowFuncInfo = IsChecked(kFunctionInfo) ? 1 : 0;
    m_settings->SimStep = Edit(kStep)->GetValue();
}

// Common target of the option, file and step signals; it saves the whole page unless LoadData is
// filling it.
void CPPSimRun::OnChanged()
{
    if (!m_loading)
        SaveData();
}

void CPPSimRun::Browse()
{
    QFileDialog dialog(this);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilters(WorkpieceFilters());
    // Added to a name typed without an extension.
    dialog.setDefaultSuffix(QStringLiteral("OBR"));
    // A relative name is resolved against the working directory by absolutePath, so the dialog
    // opens in the folder the name refers to. With an empty field the dialog keeps its own
    // starting folder.
    const QFileInfo current(FileEdit()->text());
    if (!FileEdit()->text().isEmpty()) {
        dialog.setDirectory(current.absolutePath());
        dialog.selectFile(current.fileName());
    }
    // Setting the text is enough to store the choice: textChanged leads to OnChanged and SaveData.
    // On Cancel the field stays as it was.
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
        FileEdit()->setText(dialog.selectedFiles().front());
}
