// CPPCoords: the coordinates page of the simulation dialog: tool position, zero point and stock,
// shown relative to the zero point or absolute, X as a radius or a diameter, with a preview lathe
// that follows every change. Every change goes into the dialog's copy at once.
#pragma once

#include <filesystem>

#include "panel/views/settings/settings_page.h"

class CSimPreview;

class CPPCoords : public CSettingsPage {
    Q_OBJECT

public:
    enum Id : int {
        kSimWnd = 235,
        kToolDiameter = 2062,  // tool X shown as a diameter
        kZeroDiameter = 2063,  // zero X shown as a diameter
        kToolX = 2065,
        kToolZ = 2066,
        kZeroX = 2067,
        kZeroZ = 2068,
        kRelative = 2069,  // positions relative to the zero point W
        kAbsolute = 2070,  // positions absolute
        kLength = 2071,
        kOuter = 2072,
        kHole = 2073,
        kInner = 2074,
        kStockLabel = 2076,
        kStock = 2077,  // the stock is edited and applied
        kZoomMode = 2083,
        kToolMode = 2084,
        kZeroMode = 2085,
        kAtStart = 2086,
        kToolAuto = 2107,
        kZeroAuto = 2115,
    };

    explicit CPPCoords(QWidget* parent = nullptr, const std::filesystem::path& toolsFolder = {});

    void InitPage() override;
    void LoadData() override;
    void SaveData() override;
    // Save, then the preview shows the record's stock (when applied), zero point and tool.
    void UpdatePreview();
    // The preview reports a placement (codes 0 to 2): the record takes its tool and zero point.
    // False for other codes.
    bool OnPreviewPosition(int code);
    CSimPreview* Preview() const { return m_preview; }

private:
    // How the fields show the record: absolute or from the zero point, and the factor of each X
    // field (2 in diameter form).
    struct Form {
        bool absolute;
        double toolFactor;
        double zeroFactor;
    };
    Form ShownForm() const;
    void EnableStock(bool on);
    void OnReference(int id);
    void OnToolAuto();
    void OnZeroAuto();
    void OnMouseMode(int id);
    void OnTextChanged();

    CSimPreview* m_preview;
    QWidget* m_stockGroup = nullptr;
    bool m_loading = false;
    double m_loadedX = 0;  // the tool position the fields were last filled from
    double m_loadedZ = 0;
};
