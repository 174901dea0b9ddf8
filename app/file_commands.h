// The Open, Save and Save-as commands of the main frame: the file dialogs with the tool chain's
// program filter, the path they start from, and the editor pane's open and save.
#pragma once

#include <QFileDialog>
#include <QString>
#include <functional>
#include <memory>

#include "include/toolchain_api.h"

class CFileCommands {
public:
    static constexpr const char* kUntitled = "[Bez názvu]";

    struct Hooks {
        std::function<QString()> activePath;        // empty without an active program
        std::function<QString()> defaultExtension;  // the pane's program extension, with its dot
        std::function<QString()> systemFolder;
        std::function<bool()> createBackup;
        std::function<void(const QString& path)> openFile;
        std::function<bool(const QString& newPath, bool backup)> saveActive;  // empty path: its own
        // Asks for a path (save: a name to write); empty when cancelled. Replaceable for tests.
        std::function<QString(bool save, const QString& initial, const QString& filter)> askPath;
    };

    CFileCommands(Hooks hooks, toolchain_api::GetExtAndFileFilterFn filter, QWidget* parent = nullptr);

    void Open();
    void Save();
    void SaveAs();

    // Where the Open dialog starts when no program names a place: the data folder beside the system
    // folder when it exists, else the user's documents folder (made when missing).
    QString StartFolder() const;
    // The dialog that asks for a name to save under, starting at initial, with the file filter (the
    // programs' filter first): a name typed without an extension while the programs' filter is
    // selected gets extension (given with or without its dot).
    static std::unique_ptr<QFileDialog> MakeSaveDialog(QWidget* parent, const QString& initial, const QString& filter,
                                                       const QString& extension);
    QString m_filePath;

private:
    QString Filter() const;
    // The pane's program extension in lower case, ".kp" without one.
    QString ProgramExtension() const;

    Hooks m_hooks;
    toolchain_api::GetExtAndFileFilterFn m_getFilter;
    QWidget* m_parent;
};
