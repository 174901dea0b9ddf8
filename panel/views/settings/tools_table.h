// MyCugTools: the tools table of the tools page, a grid with a row per tool: the name (read-only)
// and the primary and secondary X and Z corrections, radius and diameter. Tab, Enter and F2 walk
// the editable cells, the ellipsis button picks a value with the calculator, and the name of the
// current row is highlighted while the table has the focus.
#pragma once

#include <functional>

#include "panel/grid/ug_ctrl.h"
#include "panel/grid/ug_types.h"

class MyCugTools : public CUGCtrl {
public:
    static constexpr int kColumns = 7;
    static constexpr int kNameCol = 0;
    static constexpr int kRadiusCol = 5;
    static constexpr int kDiameterCol = 6;
    static constexpr int kNumberStyle = 512;     // the ellipsis button only on the current cell
    static constexpr int kNameAlignment = 36;    // centred both ways
    static constexpr int kNumberAlignment = 34;  // right, vertically centred
    static constexpr const char* kNameSample = "12345678901234";

    // Runs the calculator from start beside anchor (screen coordinates); true with the picked value.
    using Picker = std::function<bool(double start, const QRect& anchor, double* picked)>;

    MyCugTools();
    ~MyCugTools() override;

    virtual int AddTableFont(UGLogFont font);
    virtual void RefreshRowColors();
    // Picks a value for a number cell with the calculator; a read-only cell is left alone.
    void OnPickValue(int col, int row);

    // Told of every change of the current row (the new row), at once.
    void SetRowChangeHandler(std::function<void(int row)> handler) { m_rowChanged = std::move(handler); }
    // Replaces the calculator pop-up (tests).
    void SetPicker(Picker picker) { m_picker = std::move(picker); }
    // True when the cell exists and is not read-only.
    bool IsEditableCell(int col, int row);

    UGLogFont m_fontDescription;  // filled by the owner before the table is attached
    int m_tableFont = -1;
    int m_ellipsisIndex = -1;
    CUGEllipsisType m_ellipsis;
    int m_minNameWidth = 0;
    int m_hasFocus = 0;
    int m_colorsOutdated = 0;

    void OnSetFocus(int section) override;
    void OnSetup() override;
    void OnColSizing(int col, int* width) override;
    void OnColSized(int col, int* width) override;
    void OnRowChange(int oldRow, int newRow) override;
    void OnDClicked(int col, int row, UGRect* rect, QPoint* point, int processed) override;
    void OnKeyDown(unsigned* key, int processed) override;
    void OnCharDown(unsigned* key, int processed) override;
    int OnCellTypeNotify(long id, int col, int row, long msg, intptr_t param) override;
    int OnEditFinish(int col, int row, QWidget* editor, const std::string& text, int cancelled) override;
    int OnEditContinue(int oldCol, int oldRow, int* newCol, int* newRow) override;
    void OnDrawFocusRect(QPainter* dc, UGRect* rect) override;
    void OnKillFocus(int section) override;

private:
    bool RunCalculator(double start, const QRect& anchor, double* picked);

    std::function<void(int row)> m_rowChanged;
    Picker m_picker;
};
