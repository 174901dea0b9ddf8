// The pages of the machine dialog: CPPMachine (work area, reference point, tailstock), CPPSpindle
// (the chuck, shown in simulation mode) and CPPOrientation (tool side and arc direction). They
// write nothing until the dialog's OK runs their save direction.
#pragma once

#include "panel/views/settings/settings_page.h"

class QButtonGroup;

class CPPMachine : public CSettingsPage {
    Q_OBJECT

public:
    enum Id : int {
        kDiameter = 2117,
        kLength = 2118,
        kTailLength = 2119,
        kTailDiameter = 2120,
        kTailAngle = 2121,
        kRefX = 2122,
        kRefZ = 2123,
        kTailstock = 2124,
    };
    // The smallest work area a save accepts; smaller values are raised to them.
    static constexpr double kMinDiameter = 20.0;
    static constexpr double kMinLength = 100.0;

    explicit CPPMachine(QWidget* parent = nullptr);
    // Loads the machine settings and the record's tailstock flag.
    void LoadData() override;
    void SaveData() override;
};

class CPPSpindle : public CSettingsPage {
    Q_OBJECT

public:
    enum Id : int {
        kL1 = 2125,
        kL2 = 2126,
        kD = 2127,
        kS1 = 2128,
        kS2 = 2129,
        kType1 = 2130,  // to 2135 for type 6
    };
    static constexpr int kTypes = 6;

    explicit CPPSpindle(QWidget* parent = nullptr);
    void InitPage() override;
    void LoadData() override;
    void SaveData() override;
    // The radio index: the chuck type minus 1, -1 when no type is chosen.
    int TypeIndex() const;

private:
    // Enables the dimensions the chuck type of index uses; an index outside the types changes nothing.
    void EnableByType(int index);

    QButtonGroup* m_types;
    int m_typeIndex = 0;
};

class CPPOrientation : public CSettingsPage {
    Q_OBJECT

public:
    enum Id : int { kBehind = 2142, kInFront = 2143, kSwap = 2062 };

    explicit CPPOrientation(QWidget* parent = nullptr);
    // The page's fields, filled and read by the dialog: radio 0 tool behind the axis, 1 in front;
    // check: G02 and G03 exchanged.
    int m_radio = 0;
    int m_check = 0;
    void LoadData() override;
    void SaveData() override;

private:
    QButtonGroup* m_sides;
};
