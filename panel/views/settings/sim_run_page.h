// CPPSimRun: the run page of the simulation dialog: collision test, following the tool, function
// information, automatic tool change, the workpiece to start from and the simulation step. Every
// change is written at once: into the dialog's copy, and the two run options into the machine
// settings (the dialog puts those back on Cancel).
#pragma once

#include "panel/views/settings/settings_page.h"

class QLineEdit;

class CPPSimRun : public CSettingsPage {
    Q_OBJECT

public:
    enum Id : int {
        kCollision = 2062,
        kFollowTool = 2095,
        kStep = 2110,
        kFunctionInfo = 2111,
        kAutoToolChange = 2112,
        kInitSolid = 2113,
        kSolidFile = 2114,
        kBrowse = 3114,  // the file field's browse button
    };

    explicit CPPSimRun(QWidget* parent = nullptr);
    void LoadData() override;
    void SaveData() override;
    QLineEdit* FileEdit() const;

    // The name filters of the workpiece browser; they match the extensions in any case.
    static QStringList WorkpieceFilters();

private:
    void Browse();
    void OnChanged();

    bool m_loading = false;
};
