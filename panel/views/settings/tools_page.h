// CPPTools: the tools page of the tools dialog: a library of tool shapes (the DXF drawings of the
// tools folder), the tools table with a row per tool, the tip position of each tool and a drawing
// of the chosen shape. It edits its own copy of the tool list; the dialog hands it in and takes it
// back on OK.
#pragma once

#include <QTimer>
#include <filesystem>

#include "core/foundation/linear_array.h"
#include "include/simple_tool.h"
#include "panel/sim/geometry.h"
#include "panel/views/settings/settings_page.h"
#include "panel/views/settings/tools_table.h"

class CPolyDraw;
class QLabel;
class QListWidget;

// Origin and scale that show two contours whole and centred in a preview's client area.
struct ShapeFit {
    int originX = 0;
    int originY = 0;
    double scale = 1.0;
};
ShapeFit FitShape(const sim::Contour& first, const sim::Contour& second, int clientWidth, int clientHeight);

class CPPTools : public CSettingsPage {
    Q_OBJECT

public:
    enum Id : int {
        kTable = 2053,
        kAdd = 2058,
        kRemove = 2059,
        kReplace = 2060,
        kPrimary = 2062,  // primary corrections in simulation
        kLibrary = 2090,
        kPreviewPlace = 2091,
        kShapeName = 2092,
        kTip1 = 2093,  // to 2102 for tip 10
        kPreview = 3091,
    };
    static constexpr int kTips = 10;
    static constexpr int kDrillTip = 10;  // a drilling tool, given by its diameter
    static constexpr int kTimerMs = 100;

    explicit CPPTools(QWidget* parent = nullptr);

    void SetToolsFolder(const std::filesystem::path& folder) { m_toolsFolder = folder; }
    void InitPage() override;
    // The table's rows into the tool list (the dialog's OK runs it before taking the list).
    void Confirm();

    void ListToolShapes();
    // Shows the shape drawing of a name; a drawing that cannot be read changes nothing.
    bool PreviewToolShape(const QString& name);
    void SelectTool(int row);
    // Appends a row showing a tool.
    void AppendToolRow(const SIMPLE_TOOL_TYPE& tool);
    // Columns 5 and 6 of a row: the radius, or for a drilling tool the diameter; the other "--".
    void RefreshKindColumns(int row);

    void OnAdd();
    void OnReplace();
    void OnRemove();
    void OnTip(int tip);
    void OnPrimaryCorrections(bool on);
    void OnTimer();

    LinearArray<SIMPLE_TOOL_TYPE> m_tools{1, 1};
    sim::Contour m_first;
    sim::Contour m_second;
    int m_currentTool = 0;

    MyCugTools& Table() { return m_table; }
    QListWidget* Library() const { return m_library; }
    CPolyDraw* Preview() const { return m_preview; }
    QLabel* ShapeName() const { return m_shapeName; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::filesystem::path ShapeFile(const QString& name) const;
    // Origin and scale of the preview fitted to the shape and the preview's size.
    void FitPreview();
    void FocusTable();

    MyCugTools m_table;
    QListWidget* m_library;
    CPolyDraw* m_preview;
    QLabel* m_shapeName;
    QTimer m_timer;
    std::filesystem::path m_toolsFolder;
};

// CPPG54: the zero offsets G54 to G57 and the default shifts a program starts with in P140 to
// P142. Only X and Z are shown; the Y values stay as they were.
class CPPG54 : public CSettingsPage {
    Q_OBJECT

public:
    enum Id : int { kG54X = 2801, kP140 = 2813, kP142 = 2815 };  // G54 X, Z, G55 X, Z ... G57 Z

    explicit CPPG54(QWidget* parent = nullptr);
    void SetValues(const double offsets[4][3], double p140, double p141, double p142);
    // X and Z of each offset and of the default shifts from the fields; Y is left as it is.
    void GetValues(double offsets[4][3], double shifts[3]);
};
