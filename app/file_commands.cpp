// Open, Save and Save as with their dialogs.
#include "app/file_commands.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include "app/ribbon.h"

// Installs the real dialogs only when the hooks bring no askPath, so the commands can call askPath
// without testing it. The installed function captures this and is tied to this object's address.
CFileCommands::CFileCommands(Hooks hooks, toolchain_api::GetExtAndFileFilterFn filter, QWidget* parent)
    : m_hooks(std::move(hooks)), m_getFilter(filter), m_parent(parent)
{
    if (!m_hooks.askPath) {
        m_hooks.askPath = [this](bool save, const QString& initial, const QString& qtFilter) {
            if (!save)
                return QFileDialog::getOpenFileName(m_parent, QString(), initial, qtFilter);
            const std::unique_ptr<QFileDialog> dialog = MakeSaveDialog(m_parent, initial, qtFilter, ProgramExtension());
            // A cancelled dialog gives an empty string, the same answer as the open dialog, and
            // the commands take it as a cancel.
            return dialog->exec() == QDialog::Accepted ? dialog->selectedFiles().value(0) : QString();
        };
    }
}

std::unique_ptr<QFileDialog> CFileCommands::MakeSaveDialog(QWidget* parent, const QString& initial,
                                                           const QString& filter, const QString& extension)
{
    auto dialog = std::make_unique<QFileDialog>(parent, QString(), initial, filter);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    // The first filter is the programs' one: a name typed without an extension gets the program's
    // extension there, and stays as typed under any other filter.
    const QString programs = filter.section(QStringLiteral(";;"), 0, 0);
    // Set here as well as in the handler, because filterSelected comes only when the user picks a
    // filter, and the dialog starts on the first one.
    dialog->setDefaultSuffix(extension);
    // The dialog is both sender and context, so the connection ends with it and the captured raw
    // pointer is not used afterwards.
    QObject::connect(dialog.get(), &QFileDialog::filterSelected, dialog.get(),
                     [dialog = dialog.get(), programs, extension](const QString& selected) {
                         dialog->setDefaultSuffix(selected == programs ? extension : QString());
                     });
    return dialog;
}

// A missing hook and an empty answer both fall back to the default, and lowering comes last, so
// ".KP" gives ".kp".
QString CFileCommands::ProgramExtension() const
{
    const QString extension = m_hooks.defaultExtension ? m_hooks.defaultExtension() : QString();
    return (extension.isEmpty() ? QStringLiteral(".KP") : extension).toLower();
}

QString CFileCommands::Filter() const
{
    return ToQtFileFilter(BuildFileFilter(m_getFilter));
}

QString CFileCommands::StartFolder() const
{
    const QString system = m_hooks.systemFolder ? m_hooks.systemFolder() : QString();
    // A system folder "/x/System" gives "/x/Data". An empty one would resolve against the current
    // folder, which is why the result counts only when system is not empty.
    const QString data = QDir::cleanPath(QDir(system).absoluteFilePath(QStringLiteral("../Data")));
    if (!system.isEmpty() && QFileInfo(data).isDir())
        return data;
    QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (documents.isEmpty())
        documents = QDir::homePath();
    // Succeeds without change when the folder is already there.
    QDir().mkpath(documents);
    return documents;
}

void CFileCommands::Open()
{
    const QString extension = m_hooks.defaultExtension ? m_hooks.defaultExtension() : QStringLiteral(".KP");
    // A path remembered from an earlier command wins over the active program; only without one is
    // the active path asked for, then the start folder.
    if (m_filePath.isEmpty() && m_hooks.activePath)
        m_filePath = m_hooks.activePath();
    if (m_filePath.isEmpty())
        m_filePath = StartFolder() + QStringLiteral("/*") + extension;
    const QString path = m_hooks.askPath(false, m_filePath, Filter());
    if (path.isEmpty())
        return;
    m_filePath = path;
    if (m_hooks.openFile)
        m_hooks.openFile(path);
}

void CFileCommands::Save()
{
    const QString active = m_hooks.activePath ? m_hooks.activePath() : QString();
    // A program without a real name cannot be saved under its own, so it goes to SaveAs, as does
    // having no active program.
    if (!active.isEmpty() && active != QString::fromUtf8(kUntitled)) {
        // The empty path means the program's own name, and without a createBackup hook no backup
        // is asked for.
        if (m_hooks.saveActive)
            m_hooks.saveActive(QString(), m_hooks.createBackup && m_hooks.createBackup());
        m_filePath = active;
        return;
    }
    SaveAs();
}

void CFileCommands::SaveAs()
{
    // Unlike Open, this starts from the active program every time, replacing the remembered path
    // even if the dialog is then cancelled.
    m_filePath = m_hooks.activePath ? m_hooks.activePath() : QString();
    const QString path = m_hooks.askPath(true, m_filePath, Filter());
    if (path.isEmpty())
        return;
    m_filePath = path;
    if (m_hooks.saveActive)
        m_hooks.saveActive(path, m_hooks.createBackup && m_hooks.createBackup());
}
