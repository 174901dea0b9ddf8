// CUGCtrl: a spreadsheet-like grid of cells with pluggable cell types, a data source per sheet,
// headings at negative indices, locked columns and rows, multiple selection and in-place editing. An
// application derives from it, configures it in OnSetup and answers the notification operations. The
// control's logic holds no pixels: its window (CUGCtrlWnd, made by AttachGrid or CreateGrid) paints
// and takes the input, and without a window every operation still works on the sheet.
#pragma once

#include <QMenu>
#include <QPen>
#include <QPointer>
#include <memory>
#include <string>
#include <vector>

#include "panel/grid/ug_cell.h"
#include "panel/grid/ug_cell_type.h"
#include "panel/grid/ug_ctrl_wnd.h"
#include "panel/grid/ug_data_source.h"
#include "panel/grid/ug_grid_info.h"
#include "panel/grid/ug_layout.h"
#include "panel/grid/ug_lists.h"

class CUGCtrlWnd;
class CUGDropListType;
class CUGCheckBoxType;
class CUGArrowType;
class QFont;
class QWidget;

// A font description with the fields a caller fills in (heights in pixels; a negative height is the
// character height).
struct UGLogFont {
    int height = 0;
    int width = 0;
    int escapement = 0;
    int orientation = 0;
    int weight = 400;
    int italic = 0;
    int underline = 0;
    int strikeOut = 0;
    int charSet = 0;
    int outPrecision = 0;
    int clipPrecision = 0;
    int quality = 0;
    int pitchAndFamily = 0;
    std::string faceName;
    friend bool operator==(const UGLogFont&, const UGLogFont&) = default;
};

// The description of a font as a caller fills it in.
UGLogFont UGDescribeFont(const QFont& font);

// Codes of the move operations.
enum UGMoveCode : int { UG_LINEUP = 0, UG_LINEDOWN = 1, UG_PAGEUP = 2, UG_PAGEDOWN = 3, UG_TOP = 4, UG_BOTTOM = 5 };

class CUGCtrl {
public:
    static constexpr int kMaxSheets = 1024;
    static constexpr int kMaxCols = 32000;
    static constexpr int kUniformRowsAbove = 64000;
    static constexpr int kMaxHeadingSize = 1024;

    CUGCtrl();
    virtual ~CUGCtrl();
    CUGCtrl(const CUGCtrl&) = delete;
    CUGCtrl& operator=(const CUGCtrl&) = delete;

    // ---- life ----
    // Makes the control's window in the place of the placeholder (which it hides), takes the
    // dialog's font, runs OnSetup and OnSheetSetup(0) and lays the parts out. 0 without a
    // placeholder, else 1.
    int AttachGrid(QWidget* placeholder);
    // Makes the control's window as a child of parent at the rectangle, without OnSetup.
    int CreateGrid(QWidget* parent, const QRect& rect);
    CUGCtrlWnd* GetWindow() const;
    int CreateChildWindows();
    // The control window's client size changed (the window calls this; tests call it without one).
    void Resize(int width, int height);
    int ClientWidth() const { return m_clientWidth; }
    int ClientHeight() const { return m_clientHeight; }

    // ---- sheets ----
    int SetNumberSheets(int count);
    int GetNumberSheets() const { return int(m_sheets.size()); }
    int SetSheetNumber(int index, int update = 1);
    int GetSheetNumber() const { return m_currentSheet; }
    CUGGridInfo* Sheet() const { return m_GI; }

    // ---- redrawing ----
    int RedrawAll();
    void UpdateAll();
    int RedrawCell(int col, int row);
    int RedrawRange(int startCol, int startRow, int endCol, int endRow);
    void SetRedraw(int on) { m_enableUpdate = on; }
    int GetRedraw() const { return m_enableUpdate; }
    void AdjustComponentSizes();
    CUGCellRangeList& GridRedrawList() { return m_gridRedraw; }

    // ---- messages of the control window ----
    void OnSysColorChange();
    intptr_t OnTypeMessage(intptr_t wParam, intptr_t lParam);  // the user message 100
    int EnableMenu(int flag);
    int StartMenu(int col, int row, QPoint* screenPoint, int section);
    QMenu* GetPopupMenu();
    void OnMenuCommandId(int id);

    // ---- cells ----
    int GetCell(int col, int row, CUGCell* cell);
    int GetStoredCell(int col, int row, CUGCell* cell);
    int SetCell(int col, int row, CUGCell* cell);
    int SetColDefault(int col, CUGCell* cell);
    int GetColDefault(int col, CUGCell* cell);
    int SetGridDefault(CUGCell* cell);
    int GetGridDefault(CUGCell* cell);
    int SetHeadingDefault(CUGCell* cell);
    int GetHeadingDefault(CUGCell* cell);
    const char* QuickGetText(int col, int row);
    int QuickSetText(int col, int row, const std::string& text);
    CUGDataSource* GetDataSource(int col) const;

    // ---- columns and rows ----
    int GetNumberCols() const { return m_GI->numberCols; }
    int GetNumberRows() const { return m_GI->numberRows; }
    int SetNumberCols(int count, int redraw = 1);
    int SetNumberRows(int count, int redraw = 1);
    int AppendRow();
    int DeleteRow(int row);

    // ---- sizes ----
    int GetColWidth(int col) const;
    int GetRowHeight(int row) const;
    int SetColWidth(int col, int width);
    int SetRowHeight(int row, int height);
    int SetDefColWidth(int width);
    int SetDefRowHeight(int height);
    int SetUniformRowHeight(int flag);
    int SetTopHeadingRowHeight(int row, int height);
    int SetSideHeadingColWidth(int col, int width);
    int GetTopHeadingRowHeight(int row) const;
    int GetSideHeadingColWidth(int col) const;
    int SetTopHeadingHeight(int height);
    int SetSideHeadingWidth(int width);
    int SetTopHeadingNumberRows(int count);
    int SetSideHeadingNumberCols(int count);
    int LockColumns(int count);
    int LockRows(int count);
    virtual int FitToWindow(int startCol, int endCol);
    virtual int BestFit(int startCol, int endCol, int rowsToScan, int flags);

    // ---- fonts ----
    int AddFontIndirect(const UGLogFont& font);
    int AddFont(int height, int width, int escapement, int orientation, int weight, int italic, int underline,
                int strikeOut, int charSet, int outPrecision, int clipPrecision, int quality, int pitchAndFamily,
                const std::string& faceName);
    QFont* GetFont(int index) const;
    int SetDefFont(int index);
    int SetDefFont(const QFont* font);

    // ---- cell types ----
    int AddCellType(CUGCellType* type);
    CUGCellType* GetCellType(int index) const;
    CUGCellType* GetCellType(int col, int row);
    CUGCellType* NormalType() const { return m_normalType.get(); }

    // ---- modes and positions ----
    int SetMultiSelectMode(int mode);
    int SetVScrollMode(int mode);
    int SetHScrollMode(int mode);
    int SetUserSizingMode(int mode);
    int SetCurrentCellMode(int mode);
    int SetHighlightRow(int mode);
    int EnableCellOverLap(int flag);
    int SetDoubleBufferMode(int) { return 0; }
    int GetCurrentCol() const { return m_GI->currentCol; }
    int GetCurrentRow() const { return m_GI->currentRow; }
    int GetLeftCol() const { return m_GI->leftCol; }
    int GetTopRow() const { return m_GI->topRow; }
    int GetRightCol() const { return m_GI->rightCol; }
    int GetBottomRow() const { return m_GI->bottomRow; }
    // The mouse key flags (UG_MK_) of the input being handled: which of Shift and Ctrl are held.
    unsigned GetKeyFlags() const { return m_keyFlags; }
    void SetKeyFlags(unsigned flags) { m_keyFlags = flags; }

    // ---- geometry (cell-area client coordinates; headings in their own windows') ----
    int GetCellRect(int col, int row, UGRect* rect) const;
    int GetCellFromPoint(int x, int y, int* col, int* row, UGRect* rect = nullptr) const;
    int GetRangeRect(int startCol, int startRow, int endCol, int endRow, UGRect* rect) const;
    int GetTopHdgCellRect(int col, int row, UGRect* rect) const;
    int GetSideHdgCellRect(int col, int row, UGRect* rect) const;
    int GetTopHdgCellFromPoint(int x, int y, int* col, int* row, UGRect* rect) const;
    int GetSideHdgCellFromPoint(int x, int y, int* col, int* row, UGRect* rect) const;

    // ---- moving and scrolling ----
    int GotoCell(int col, int row);
    int GotoRow(int row);
    int GotoCol(int col);
    int VerifyCurrentRow(int* row);
    int VerifyCurrentCol(int* col);
    int MoveCurrentRow(int code);
    int MoveCurrentCol(int code);
    int SetTopRow(int row);
    int SetLeftCol(int col);
    int MoveTopRow(int code);
    int MoveLeftCol(int code);
    void AdjustTopRow();
    void AdjustLeftCol();
    void CalcMaxTopRow();
    void CalcMaxLeftCol();
    void Moved();
    // The last column and row the cell area shows (partly) for the current view.
    void CalcViewEnds();
    // The columns and rows in their order on the screen: the locked ones, then from the left column
    // or top row on.
    std::vector<int> ShownCols() const;
    std::vector<int> ShownRows() const;
    // Heading rows fitted to the top heading's height (the outermost takes what the others leave),
    // heading columns to the side heading's width.
    void FitTopHeadingRows();
    void FitSideHeadingCols();

    // ---- selection ----
    int ClearSelections();
    int SelectCell(int col, int row);
    int IsSelected(int col, int row, int* block = nullptr) const;

    // ---- editing ----
    int StartEdit();
    int StartEditWithKey(int key);
    int StartEditAt(int col, int row, int key);
    int EditCtrlFinished(const std::string& text, int cancelled, int continueFlag, int newCol, int newRow);
    int IsEditing() const { return m_editInProgress; }
    int IsEndingEdit() const { return m_editEnding; }
    int GetEditCol() const { return m_editCol; }
    int GetEditRow() const { return m_editRow; }
    CUGCell* GetEditCell() { return &m_editCell; }
    QWidget* GetEditCtrl() const { return m_editCtrl; }
    // The editor in use finished typing and asks whether the character may go in.
    int VerifyEditChar(QWidget* editor, unsigned* key);

    // Pens of raised and recessed frames.
    const QPen& HighlightPen() const { return m_threeDLightPen; }
    const QPen& ShadowPen() const { return m_threeDDarkPen; }

    // ---- notifications (defaults allow everything and do nothing) ----
    virtual void OnSetFocus(int section) { (void)section; }
    virtual void OnSetup() {}
    virtual void Reserved5() {}
    virtual void OnSheetSetup(int sheet) { (void)sheet; }
    virtual int OnCanMove(int oldCol, int oldRow, int newCol, int newRow);
    virtual int OnCanViewMove(int oldCol, int oldRow, int newCol, int newRow);
    virtual void OnHitBottom(int numRows, int rowsPast, int rowsFound);
    virtual void Reserved10(int, int) {}
    virtual int OnCanSizeCol(int col);
    virtual void OnColSizing(int col, int* width);
    virtual void OnColSized(int col, int* width);
    virtual int OnCanSizeRow(int row);
    virtual void OnRowSizing(int row, int* height);
    virtual void OnRowSized(int row, int* height);
    virtual int OnCanSizeTopHeading();
    virtual int OnCanSizeSideHeading();
    virtual int OnTopHeadingSizing(int* height);
    virtual int OnSideHeadingSizing(int* width);
    virtual int OnTopHeadingSized(int* height);
    virtual int OnSideHeadingSized(int* width);
    virtual void OnColChange(int oldCol, int newCol);
    virtual void OnRowChange(int oldRow, int newRow);
    virtual void OnCellChange(int oldCol, int newCol, int oldRow, int newRow);
    virtual void OnLeftColChange(int oldCol, int newCol);
    virtual void OnTopRowChange(int oldRow, int newRow);
    virtual void OnViewMoved(int section, int oldValue, int newValue);
    virtual void OnSelectionChanged(int startCol, int startRow, int endCol, int endRow, int blockNum);
    virtual void OnLClicked(int col, int row, int updn, UGRect* rect, QPoint* point, int processed);
    virtual void OnRClicked(int col, int row, int updn, UGRect* rect, QPoint* point, int processed);
    virtual void OnDClicked(int col, int row, UGRect* rect, QPoint* point, int processed);
    virtual void OnMouseMove(int col, int row, QPoint* point, unsigned keyFlags, int processed);
    virtual void OnTH_LClicked(int col, int row, int updn, UGRect* rect, QPoint* point, int processed);
    virtual void OnTH_RClicked(int col, int row, int updn, UGRect* rect, QPoint* point, int processed);
    virtual void OnTH_DClicked(int col, int row, UGRect* rect, QPoint* point, int processed);
    virtual void OnSH_LClicked(int col, int row, int updn, UGRect* rect, QPoint* point, int processed);
    virtual void OnSH_RClicked(int col, int row, int updn, UGRect* rect, QPoint* point, int processed);
    virtual void OnSH_DClicked(int col, int row, UGRect* rect, QPoint* point, int processed);
    virtual void OnCB_LClicked(int updn, UGRect* rect, QPoint* point, int processed);
    virtual void OnCB_RClicked(int updn, UGRect* rect, QPoint* point, int processed);
    virtual void OnCB_DClicked(UGRect* rect, QPoint* point, int processed);
    virtual void OnKeyDown(unsigned* key, int processed);
    virtual void OnKeyUp(unsigned* key, int processed);
    virtual void OnCharDown(unsigned* key, int processed);
    virtual void OnGetCell(int col, int row, CUGCell* cell);
    virtual void OnSetCell(int col, int row, CUGCell* cell);
    virtual void Reserved48(int, int, int) {}
    virtual int OnCellTypeNotify(long id, int col, int row, long msg, intptr_t param);
    virtual int OnEditStart(int col, int row, QWidget** editor);
    virtual int OnEditVerify(int col, int row, QWidget* editor, unsigned* key);
    virtual int OnEditFinish(int col, int row, QWidget* editor, const std::string& text, int cancelled);
    virtual int OnEditContinue(int oldCol, int oldRow, int* newCol, int* newRow);
    virtual int Reserved54(int, int, int, int) { return 1; }
    virtual int Reserved55(int, int, int, int) { return 1; }
    virtual void OnMenuCommand(int col, int row, int section, int item);
    virtual int OnMenuStart(int col, int row, int section);
    virtual int OnGetHelpContext(int col, int row, int section);
    virtual int OnHint(int col, int row, int section, std::string* text);
    virtual int OnVScrollHint(int row, std::string* text);
    virtual int OnHScrollHint(int col, std::string* text);
    virtual int OnDragEnter() { return 0; }
    virtual int OnDragOver() { return 0; }
    virtual int OnDragDrop() { return 0; }
    virtual int OnSortEvaluate(CUGCell* a, CUGCell* b, int flags);
    virtual void OnPrepareScreenDC(QPainter* dc, QPainter* second, int section);
    virtual void OnAdjustComponentSizes(UGRect* grid, UGRect* topHdg, UGRect* sideHdg, UGRect* cnrBtn, UGRect* vScroll,
                                        UGRect* hScroll, UGRect* tabs);
    virtual void OnTabSelected(int id);
    virtual QColor OnGetDefBackColor(int section);
    virtual void OnDrawFocusRect(QPainter* dc, UGRect* rect);
    virtual void OnKillFocus(int section, QWidget* newFocus);
    virtual void OnKillFocus(int section);
    virtual int OnCanMoveCol(int col);
    virtual int OnColMoveStart(int, int) { return 1; }
    virtual void OnColMoved(int fromCol, int toCol);
    virtual void Reserved76(int, int) {}

protected:
    friend class CUGCtrlWnd;
    friend class CUGGrid;
    friend class CUGTopHdg;
    friend class CUGSideHdg;
    friend class CUGCnrBtn;
    friend class CUGVScroll;
    friend class CUGHScroll;

    CUGGridInfo* m_GI = nullptr;  // the current sheet
    int m_editInProgress = 0;
    int m_editCol = -1;
    int m_editRow = -1;
    QWidget* m_editCtrl = nullptr;
    int m_editEnding = 0;  // an edit is being finished: the editor's focus loss must not end it again
    CUGCell m_cell;        // scratch cell of the quick texts, type look-ups and moves
    CUGCell m_editCell;    // the cell being edited

private:
    std::unique_ptr<CUGGridInfo> MakeSheet();
    void SetCurrentSheetPointer(int index);
    void RecalcLockColWidth();
    void RecalcLockRowHeight();
    long ColWidthSum(long limit) const;
    long RowHeightSum(long limit) const;
    bool Created() const { return m_GI->paintMode != 0; }
    void ColSpan(int col, int* left, int* right) const;
    void RowSpan(int row, int* top, int* bottom) const;
    int ColAt(int x, int* left, int* right) const;
    int RowAt(int y, int* top, int* bottom) const;
    static int HeadingHit(bool hit, int foundCol, int foundRow, const UGRect& found, int* col, int* row, UGRect* rect);

    // What the control asks of its window; nothing happens while there is none.
    bool WindowVisible() const;
    void WindowPlaceChildren(bool tabsOnly);
    void WindowUpdateAll();
    void WindowRepaintChildren();
    void WindowRepaintHeadings();
    void WindowAfterMove();
    void WindowGridRedraw();
    void WindowFocusGrid();
    void WindowScrollBarsUpdate();
    QWidget* WindowChooseEditor(bool masked);
    void WindowShowEditor(const QFont* font, int col, int row, const UGRect& rect, const std::string& text, int key);
    void WindowHideEditor();
    int WindowEditorClientWidth() const;
    int WindowMeasureEditText(const std::string& text, const UGRect& rect) const;

    std::vector<std::unique_ptr<CUGGridInfo>> m_sheets;
    int m_currentSheet = 0;
    QPointer<CUGCtrlWnd> m_window;
    int m_clientWidth = 0;
    int m_clientHeight = 0;
    int m_enableUpdate = 1;
    int m_tabSizing = 0;
    unsigned m_keyFlags = 0;

    CUGPtrList m_fontList;
    std::vector<std::unique_ptr<QFont>> m_fonts;
    std::vector<UGLogFont> m_fontDescriptions;
    CUGPtrList m_cellTypeList;
    std::unique_ptr<CUGCellType> m_normalType;
    std::unique_ptr<CUGDropListType> m_dropListType;
    std::unique_ptr<CUGCheckBoxType> m_checkBoxType;
    std::unique_ptr<CUGArrowType> m_arrowType;
    std::unique_ptr<QMenu> m_menu;
    int m_menuCol = -1;
    int m_menuRow = -1;
    int m_menuSection = -1;
    QPen m_threeDLightPen;
    QPen m_threeDDarkPen;
    CUGCellRangeList m_gridRedraw;
};
