// The grid control's structure: sheets, layout, redrawing, cells, columns and rows, sizes, fonts,
// cell types and the geometry of cells.
#include "panel/grid/ug_ctrl.h"

#include <QApplication>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QStyle>
#include <algorithm>

#include "panel/grid/ug_ctrl_wnd.h"
#include "panel/grid/ug_types.h"

namespace {

// Heights of the parts that stand in for the system's scroll bar metrics.
int ScrollBarExtent()
{
    // A widget style exists only under a QApplication. With a plain core application, or none at
    // all, a fixed width is used so that a sheet can still be built.
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr)
        return QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    return 16;
}

}  // namespace

// These heading defaults are the bottom layer that GetCell lays under heading cells, so headings
// look raised and centred before anything is stored in them.
CUGGridInfo::CUGGridInfo()
{
    hdgDefaults.SetBackColor(UGGetSysColor(UG_COLOR_BTNFACE));
    hdgDefaults.SetBorder(UG_BDR_RAISED);
    hdgDefaults.SetAlignment(UG_ALIGNCENTER | UG_ALIGNVCENTER);
    vScrollWidth = ScrollBarExtent();
    hScrollHeight = ScrollBarExtent();
}

CUGCtrl::CUGCtrl()
    : m_normalType(std::make_unique<CUGCellType>()), m_dropListType(std::make_unique<CUGDropListType>()),
      m_checkBoxType(std::make_unique<CUGCheckBoxType>()), m_arrowType(std::make_unique<CUGArrowType>()),
      m_threeDLightPen(UGGetSysColor(UG_COLOR_BTNHIGHLIGHT), 1), m_threeDDarkPen(UGGetSysColor(UG_COLOR_BTNSHADOW), 1)
{
    SetNumberSheets(1);
    SetCurrentSheetPointer(0);
    // Adding a type also gives it its pointer to this control. Without that its Sheet() would be
    // null and it would draw without the sheet's settings.
    AddCellType(m_normalType.get());
    AddCellType(m_dropListType.get());
    AddCellType(m_checkBoxType.get());
    AddCellType(m_arrowType.get());
    m_enableUpdate = 1;
}

CUGCtrl::~CUGCtrl()
{
    // Deletes the window while sheets and cell types still exist; as members they are destroyed
    // only after this body has run.
    delete m_window.data();
}

std::unique_ptr<CUGGridInfo> CUGCtrl::MakeSheet()
{
    auto sheet = std::make_unique<CUGGridInfo>();
    sheet->defDataSource = std::make_unique<CUGMem>();
    sheet->defDataSource->SetCtrl(this);
    // The selection object gets the sheet's raw address. That address stays good when the
    // unique_ptr moves into m_sheets, because the sheet itself stays in place on the heap.
    sheet->multiSelect = std::make_unique<CUGMultiSelect>(this, sheet.get());
    return sheet;
}

// Switches the index and m_GI together, with no range check and no new layout. Callers must pass
// an existing sheet; SetSheetNumber is the full switch.
void CUGCtrl::SetCurrentSheetPointer(int index)
{
    m_currentSheet = index;
    m_GI = m_sheets[size_t(index)].get();
}

// ---------------------------------------------------------------------------------------------
// Sheets

int CUGCtrl::SetNumberSheets(int count)
{
    if (count < 1 || count > kMaxSheets)
        return 1;
    const int previous = m_sheets.empty() ? 0 : m_currentSheet;
    const int oldCount = int(m_sheets.size());
    if (count < oldCount && previous >= count) {
        // The current sheet goes: move to the last one that stays before it is deleted.
        SetCurrentSheetPointer(count - 1);
    }
    m_sheets.resize(size_t(std::min(oldCount, count)));
    // Each new sheet is made current for its set-up, since the control's methods work on m_GI.
    // Afterwards the earlier sheet becomes current again.
    for (int index = oldCount; index < count; ++index) {
        m_sheets.push_back(MakeSheet());
        SetCurrentSheetPointer(index);
        OnSheetSetup(index);
        m_GI->paintMode = 1;
    }
    SetCurrentSheetPointer(std::min(previous, count - 1));
    // Going from three sheets to one while sheet 2 is current ends here with SetSheetNumber(0, 1),
    // because the remaining sheet still has to be laid out for the window.
    if (previous >= count)
        SetSheetNumber(count - 1, 1);
    return 0;
}

int CUGCtrl::SetSheetNumber(int index, int update)
{
    if (index < 0 || index >= int(m_sheets.size()))
        return 1;
    const int savedUpdate = m_enableUpdate;
    if (!update)
        m_enableUpdate = 0;
    WindowFocusGrid();
    // The tab strip's width is carried over, so it doesn't jump when sheets with different stored
    // widths are switched.
    const int tabWidth = m_GI->tabWidth;
    SetCurrentSheetPointer(index);
    m_GI->tabWidth = tabWidth;
    // -1 marks the last positions as unknown during the switch; AdjustComponentSizes stores the
    // real ones when it finishes.
    m_GI->lastTopRow = -1;
    m_GI->lastLeftCol = -1;
    AdjustComponentSizes();
    m_enableUpdate = savedUpdate;
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Layout and redrawing

void CUGCtrl::Resize(int width, int height)
{
    m_clientWidth = std::max(0, width);
    m_clientHeight = std::max(0, height);
    // The layout is recomputed with repainting off. The old value is put back rather than 1, so a
    // caller that had turned updates off finds them still off.
    const int savedUpdate = m_enableUpdate;
    m_enableUpdate = 0;
    AdjustComponentSizes();
    m_enableUpdate = savedUpdate;
}

// Exact only up to the limit; beyond it the result merely shows that the limit was passed. Columns
// of 100 with a limit of 250 return 300 after the third, however many follow.
long CUGCtrl::ColWidthSum(long limit) const
{
    long sum = 0;
    for (const CUGColInfo& col : m_GI->colInfo) {
        sum += col.width;
        if (sum > limit)
            break;
    }
    return sum;
}

long CUGCtrl::RowHeightSum(long limit) const
{
    // With one common height no loop is needed, so the product is returned in full and the limit
    // plays no part.
    if (m_GI->uniformRowHeight || m_GI->rowHeights.empty())
        return long(m_GI->numberRows) * m_GI->defRowHeight;
    long sum = 0;
    for (int height : m_GI->rowHeights) {
        sum += height;
        if (sum > limit)
            break;
    }
    return sum;
}

// Collects the sheet's sizes, has the layout computed, lets OnAdjustComponentSizes change the
// rectangles and stores them. Once the window exists it also places the children and recomputes
// the scroll limits and view ends. Call it after a change to heading sizes or to the client area.
void CUGCtrl::AdjustComponentSizes()
{
    // Two passes at most, so that a scroll bar whose presence alters its own need can't keep the
    // loop going.
    for (int pass = 0; pass < 2; ++pass) {
        CUGGridInfo& gi = *m_GI;
        UGLayoutInput in;
        in.clientWidth = m_clientWidth;
        in.clientHeight = m_clientHeight;
        in.topHdgHeight = gi.topHdgHeight;
        in.sideHdgWidth = gi.sideHdgWidth;
        in.vScrollWidth = gi.vScrollWidth;
        in.hScrollHeight = gi.hScrollHeight;
        in.tabWidth = gi.tabWidth;
        in.colWidthSum = ColWidthSum(long(m_clientWidth) - gi.sideHdgWidth);
        in.rowHeightSum = RowHeightSum(long(m_clientHeight) - gi.topHdgHeight);
        UGLayout layout = UGComputeLayout(in);
        gi.gridWidth = layout.gridWidth;
        gi.gridHeight = layout.gridHeight;
        OnAdjustComponentSizes(&layout.grid, &layout.topHdg, &layout.sideHdg, &layout.cnrBtn, &layout.vScroll,
                               &layout.hScroll, &layout.tab);
        gi.gridRect = layout.grid;
        gi.topHdgRect = layout.topHdg;
        gi.sideHdgRect = layout.sideHdg;
        gi.cnrBtnRect = layout.cnrBtn;
        gi.tabRect = layout.tab;
        gi.vScrollRect = layout.vScroll;
        gi.hScrollRect = layout.hScroll;

        // Only a change between zero and non-zero calls for another pass: from 0 to 12 the loop
        // repeats, from 12 to 20 it ends. Before the window is created maxTopRow isn't touched and
        // one pass is enough.
        const int oldMaxTopRow = gi.maxTopRow;
        if (Created()) {
            // While the tab strip is being dragged only the children move; scroll limits and
            // repainting are left out.
            if (m_tabSizing) {
                WindowPlaceChildren(true);
            } else {
                WindowPlaceChildren(false);
                // The limits come before the view ends, because CalcViewEnds counts from topRow
                // and leftCol, and these may be pulled back when the limits change.
                CalcMaxTopRow();
                CalcMaxLeftCol();
                CalcViewEnds();
                if (m_enableUpdate)
                    UpdateAll();
            }
        }
        gi.lastTopRow = gi.topRow;
        gi.lastLeftCol = gi.leftCol;
        // Showing or hiding the vertical bar changes the width left for the columns: once more.
        if ((oldMaxTopRow == 0) == (gi.maxTopRow == 0))
            break;
    }
}

int CUGCtrl::RedrawAll()
{
    UpdateAll();
    return 0;
}

void CUGCtrl::UpdateAll()
{
    if (m_enableUpdate)
        WindowUpdateAll();
}

int CUGCtrl::RedrawCell(int col, int row)
{
    // A heading index repaints all the headings; only data cells go through the redraw list.
    if (col < 0 || row < 0) {
        WindowRepaintHeadings();
        return 0;
    }
    m_gridRedraw.AddCell(col, row);
    WindowGridRedraw();
    return 0;
}

int CUGCtrl::RedrawRange(int startCol, int startRow, int endCol, int endRow)
{
    m_gridRedraw.AddRange(startCol, startRow, endCol, endRow);
    WindowGridRedraw();
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Messages of the control window

void CUGCtrl::OnSysColorChange()
{
    for (int i = 0; i < m_cellTypeList.GetCapacity(); ++i) {
        // The list can have empty places, so each entry is tested before use.
        if (auto* type = static_cast<CUGCellType*>(m_cellTypeList.GetPointer(i)))
            type->OnSystemChange();
    }
    m_GI->hdgDefaults.SetBackColor(UGGetSysColor(UG_COLOR_BTNFACE));
    m_threeDLightPen = QPen(UGGetSysColor(UG_COLOR_BTNHIGHLIGHT), 1);
    m_threeDDarkPen = QPen(UGGetSysColor(UG_COLOR_BTNSHADOW), 1);
}

intptr_t CUGCtrl::OnTypeMessage(intptr_t wParam, intptr_t lParam)
{
    // An index that names no type ends at the normal type as well, through GetCellType, so the
    // pointer needs no test.
    CUGCellType* type = wParam < 1 ? m_normalType.get() : GetCellType(int(wParam));
    return type->OnMessage(lParam);
}

int CUGCtrl::EnableMenu(int flag)
{
    m_GI->enablePopupMenu = flag != 0 ? 1 : 0;
    return 0;
}

QMenu* CUGCtrl::GetPopupMenu()
{
    if (!m_menu)
        m_menu = std::make_unique<QMenu>();
    return m_menu.get();
}

// Returns 1 when the menu is disabled, 2 when OnMenuStart refuses and 3 when there is no widget
// application or no point to show it at. 0 covers an empty menu and a dismissed one too.
int CUGCtrl::StartMenu(int col, int row, QPoint* screenPoint, int section)
{
    if (!m_GI->enablePopupMenu)
        return 1;
    if (!OnMenuStart(col, row, section))
        return 2;
    // Stored before the menu opens, because OnMenuCommandId reports the choice with this cell and
    // section.
    m_menuCol = col;
    m_menuRow = row;
    m_menuSection = section;
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr || screenPoint == nullptr)
        return 3;
    QMenu* menu = GetPopupMenu();
    if (menu->isEmpty())
        return 0;
    QAction* chosen = menu->exec(*screenPoint);
    if (chosen != nullptr)
        OnMenuCommandId(chosen->data().toInt());
    return 0;
}

void CUGCtrl::OnMenuCommandId(int id)
{
    // Ids below 1000 are dropped. An action without data yields 0 and is therefore ignored.
    if (id >= 1000)
        OnMenuCommand(m_menuCol, m_menuRow, m_menuSection, id);
}

// ---------------------------------------------------------------------------------------------
// Cells

CUGDataSource* CUGCtrl::GetDataSource(int col) const
{
    // Heading columns, columns out of range and columns without a source of their own all use the
    // sheet's default source.
    if (col >= 0 && col < m_GI->numberCols && m_GI->colInfo[size_t(col)].dataSource != nullptr)
        return m_GI->colInfo[size_t(col)].dataSource;
    return m_GI->defDataSource.get();
}

// Builds a cell in layers: defaults, stored data, OnGetCell, the style object and last the linked
// cell. Drawing, measuring and the type lookup by position all rely on this order, so a step moved
// here changes what overrides what.
int CUGCtrl::GetCell(int col, int row, CUGCell* cell)
{
    CUGGridInfo& gi = *m_GI;
    // Marks every property as unset so that a reused cell brings nothing along; the old values
    // remain but no longer count.
    cell->SetPropertyFlags(0);
    const bool dataColumn = col >= 0 && col < gi.numberCols;
    if (dataColumn && row >= 0) {
        if (gi.colInfo[size_t(col)].defaultCell)
            cell->CopyInfoFrom(gi.colInfo[size_t(col)].defaultCell.get());
    } else {
        cell->CopyInfoFrom(&gi.hdgDefaults);
    }
    // Rows past the end show just the defaults; neither the data source nor OnGetCell is asked.
    if (row >= gi.numberRows)
        return 0;
    // Data source and OnGetCell get the column's stored number, which can differ from its position
    // on the screen.
    const int storedCol = dataColumn ? gi.colInfo[size_t(col)].translatedCol : col;
    GetDataSource(col)->GetCell(storedCol, row, cell);
    OnGetCell(storedCol, row, cell);
    if (CUGCellStyle* style = cell->GetStyleObject())
        style->ApplyStyle(cell);
    if (CUGCell* linked = cell->GetLinkedCell())
        linked->AddInfoTo(cell);
    return 0;
}

// Reads only what is stored, without defaults, OnGetCell or styles. This makes it the right source
// for a change that SetCell writes back: a cell from GetCell would store the defaults along with
// the data.
int CUGCtrl::GetStoredCell(int col, int row, CUGCell* cell)
{
    if (col >= m_GI->numberCols)
        return 1;
    // The object belongs to the stored cell, so a pointer left from an earlier read must not
    // travel on with this one.
    cell->SetCellObject(nullptr);
    cell->SetPropertyFlags(0);
    const int storedCol = col >= 0 ? m_GI->colInfo[size_t(col)].translatedCol : col;
    return GetDataSource(col)->GetCell(storedCol, row, cell);
}

int CUGCtrl::SetCell(int col, int row, CUGCell* cell)
{
    const CUGGridInfo& gi = *m_GI;
    // Heading cells have negative indexes and pass too: with two side heading columns, -2 and -1
    // are accepted and -3 returns 1.
    if (col < -gi.numberSideHdgCols || col >= gi.numberCols || row < -gi.numberTopHdgRows || row > gi.numberRows)
        return 1;
    // Runs before the cell is stored, so whatever the handler changes in it is stored as well.
    OnSetCell(col, row, cell);
    const int storedCol = col >= 0 ? gi.colInfo[size_t(col)].translatedCol : col;
    GetDataSource(col)->SetCell(storedCol, row, cell);
    return 0;
}

int CUGCtrl::SetColDefault(int col, CUGCell* cell)
{
    if (col < 0 || col >= m_GI->numberCols)
        return 1;
    cell->CopyInfoTo(m_GI->colInfo[size_t(col)].defaultCell.get());
    return 0;
}

int CUGCtrl::GetColDefault(int col, CUGCell* cell)
{
    if (col < 0 || col >= m_GI->numberCols)
        return 1;
    cell->CopyInfoFrom(m_GI->colInfo[size_t(col)].defaultCell.get());
    return 0;
}

// GetCell doesn't look at the grid default. SetNumberCols copies it into each new column, so it
// must be set before the columns it is meant for are added.
int CUGCtrl::SetGridDefault(CUGCell* cell)
{
    cell->CopyInfoTo(&m_GI->gridDefaults);
    return 0;
}

int CUGCtrl::GetGridDefault(CUGCell* cell)
{
    cell->CopyInfoFrom(&m_GI->gridDefaults);
    return 0;
}

int CUGCtrl::SetHeadingDefault(CUGCell* cell)
{
    cell->CopyInfoTo(&m_GI->hdgDefaults);
    return 0;
}

int CUGCtrl::GetHeadingDefault(CUGCell* cell)
{
    cell->CopyInfoFrom(&m_GI->hdgDefaults);
    return 0;
}

// Returns the text as shown, defaults and OnGetCell included, or null when none is set. Use or
// copy it before the next quick call, since those reuse m_cell.
const char* CUGCtrl::QuickGetText(int col, int row)
{
    m_cell.ClearAll();
    GetCell(col, row, &m_cell);
    return m_cell.GetText();
}

int CUGCtrl::QuickSetText(int col, int row, const std::string& text)
{
    m_cell.ClearAll();
    // Starts from the stored cell so that its other properties survive the new text.
    GetStoredCell(col, row, &m_cell);
    m_cell.SetText(text);
    SetCell(col, row, &m_cell);
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Columns and rows

int CUGCtrl::SetNumberCols(int count, int redraw)
{
    // The unsigned comparison rejects negative counts as well: -1 turns into a huge number.
    if (unsigned(count) > unsigned(kMaxCols))
        return 1;
    CUGGridInfo& gi = *m_GI;
    // At least one column must stay free to scroll: with three locked and a new count of three,
    // the lock drops to two.
    if (count >= 1 && count <= gi.numLockCols)
        LockColumns(count - 1);
    const int oldCount = gi.numberCols;
    // Shrinking destroys the removed columns with their default cells, so columns added again
    // later start from the grid defaults.
    gi.colInfo.resize(size_t(count));
    for (int col = oldCount; col < count; ++col) {
        CUGColInfo& info = gi.colInfo[size_t(col)];
        info.width = gi.defColWidth;
        info.dataSource = gi.defDataSource.get();
        info.defaultCell = std::make_unique<CUGCell>();
        info.defaultCell->CopyInfoFrom(&gi.gridDefaults);
        info.translatedCol = col;
    }
    gi.numberCols = count;
    CalcMaxLeftCol();
    // A current column that is gone moves to the last one. With no columns it becomes -1, and the
    // test further down goes to column 0 as soon as there are columns again.
    if (gi.currentCol >= count) {
        gi.currentCol = count - 1;
        gi.dragCol = count - 1;
    }
    RecalcLockColWidth();
    if (gi.currentCol < 0 && count >= 1)
        GotoCol(0);
    if (redraw && m_enableUpdate)
        WindowRepaintChildren();
    return 0;
}

int CUGCtrl::SetNumberRows(int count, int redraw)
{
    if (count < 0)
        return 1;
    CUGGridInfo& gi = *m_GI;
    if (count >= 1 && count <= gi.numLockRows)
        LockRows(count - 1);
    // Very large sheets give up individual heights and use one common height. The flag remains set
    // when the count falls later; SetUniformRowHeight(0) brings individual heights back.
    if (count > kUniformRowsAbove) {
        gi.uniformRowHeight = 1;
        gi.rowHeights.clear();
        gi.rowHeights.shrink_to_fit();
    }
    if (!gi.uniformRowHeight)
        gi.rowHeights.resize(size_t(count), gi.defRowHeight);
    gi.numberRows = count;
    // Fewer rows can pull topRow back, so it is compared afterwards and the move is reported only
    // if there was one.
    const int oldTopRow = gi.topRow;
    CalcMaxTopRow();
    if (gi.topRow != oldTopRow)
        Moved();
    if (gi.currentRow >= count) {
        gi.currentRow = count - 1;
        gi.lastRow = count - 1;
        gi.dragRow = count - 1;
    }
    if (gi.dragRow >= count)
        gi.dragRow = count - 1;
    RecalcLockRowHeight();
    if (gi.currentRow < 0 && count >= 1)
        GotoRow(0);
    if (redraw && m_enableUpdate)
        UpdateAll();
    return 0;
}

int CUGCtrl::AppendRow()
{
    // The data source goes first; if it refuses, its code is returned and the row count stays as
    // it was.
    if (int result = m_GI->defDataSource->AppendRow(); result != 0)
        return result;
    SetNumberRows(m_GI->numberRows + 1, 1);
    return 0;
}

int CUGCtrl::DeleteRow(int row)
{
    CUGGridInfo& gi = *m_GI;
    if (row < 0 || row >= gi.numberRows)
        return 1;
    if (int result = gi.defDataSource->DeleteRow(row); result != 0)
        return result;
    // The later rows move up with their cells, and so do their heights.
    if (!gi.uniformRowHeight && row < int(gi.rowHeights.size()))
        gi.rowHeights.erase(gi.rowHeights.begin() + row);
    // SetNumberRows trims the height list at its end, which is why the deleted row's height had to
    // go first. Deleting row 1 from heights 20, 30, 40 leaves 20, 40; trimming alone would leave
    // 20, 30.
    SetNumberRows(gi.numberRows - 1, 1);
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Sizes

int CUGCtrl::GetColWidth(int col) const
{
    if (col < 0 || col >= m_GI->numberCols)
        return 0;
    return m_GI->colInfo[size_t(col)].width;
}

int CUGCtrl::GetRowHeight(int row) const
{
    const CUGGridInfo& gi = *m_GI;
    if (row < 0 || row >= gi.numberRows)
        return 0;
    // Uniform sheets keep no height list, so the default height stands in for any row without an
    // entry.
    if (gi.uniformRowHeight || row >= int(gi.rowHeights.size()))
        return gi.defRowHeight;
    return gi.rowHeights[size_t(row)];
}

int CUGCtrl::SetColWidth(int col, int width)
{
    CUGGridInfo& gi = *m_GI;
    if (col < 0)
        return col >= -gi.numberSideHdgCols ? SetSideHeadingColWidth(col, width) : 1;
    if (col >= gi.numberCols)
        return 1;
    // With a visible window the type of each wholly shown row may alter the width, one after the
    // other, and OnColSized has the last word. Otherwise the width is stored as given. The layout
    // isn't recomputed here.
    if (WindowVisible() && Created()) {
        for (int row = gi.topRow; row < gi.bottomRow; ++row)
            GetCellType(col, row)->OnChangingCellWidth(col, row, &width);
        OnColSized(col, &width);
    }
    gi.colInfo[size_t(col)].width = width;
    if (col < gi.numLockCols)
        RecalcLockColWidth();
    return 0;
}

int CUGCtrl::SetRowHeight(int row, int height)
{
    CUGGridInfo& gi = *m_GI;
    if (row < 0)
        return row >= -gi.numberTopHdgRows ? SetTopHeadingRowHeight(row, height) : 1;
    if (row >= gi.numberRows)
        return 1;
    if (WindowVisible() && Created()) {
        for (int col = gi.leftCol; col < gi.rightCol; ++col)
            GetCellType(col, row)->OnChangingCellHeight(col, row, &height);
        OnRowSized(row, &height);
    }
    // With uniform heights there is just the one shared value, so sizing any row sizes them all.
    if (gi.uniformRowHeight || row >= int(gi.rowHeights.size()))
        gi.defRowHeight = height;
    else
        gi.rowHeights[size_t(row)] = height;
    if (row < gi.numLockRows)
        RecalcLockRowHeight();
    return 0;
}

int CUGCtrl::SetDefColWidth(int width)
{
    if (width < 0)
        return 1;
    // Reaches only columns that SetNumberCols adds later; existing ones keep their widths.
    m_GI->defColWidth = width;
    return 0;
}

int CUGCtrl::SetDefRowHeight(int height)
{
    if (height < 1 || height > kMaxHeadingSize)
        return 1;
    m_GI->defRowHeight = height;
    return 0;
}

int CUGCtrl::SetUniformRowHeight(int flag)
{
    CUGGridInfo& gi = *m_GI;
    if (flag) {
        gi.rowHeights.clear();
        gi.uniformRowHeight = 1;
    } else {
        // Returning to individual heights fills the list from the common one, so the rows look the
        // same until one is sized. An existing list is kept.
        if (gi.rowHeights.empty() && gi.uniformRowHeight && gi.numberRows >= 1)
            gi.rowHeights.assign(size_t(gi.numberRows), gi.defRowHeight);
        gi.uniformRowHeight = 0;
    }
    return 0;
}

int CUGCtrl::SetTopHeadingRowHeight(int row, int height)
{
    CUGGridInfo& gi = *m_GI;
    // Heading rows count outward from the cells: row -1 is entry 0, row -2 entry 1.
    const int index = -row - 1;
    if (index < 0 || index >= gi.numberTopHdgRows)
        return 1;
    if (height > kMaxHeadingSize)
        return 2;
    if (gi.topHdgHeights[size_t(index)] == height)
        return 0;
    // A single heading row is the whole heading, so the total follows it. With several rows the
    // total stays, and FitTopHeadingRows lets the outermost one take up the difference.
    if (gi.numberTopHdgRows < 2)
        gi.topHdgHeight = height;
    gi.topHdgHeights[size_t(index)] = height;
    return 0;
}

int CUGCtrl::SetSideHeadingColWidth(int col, int width)
{
    CUGGridInfo& gi = *m_GI;
    const int index = -col - 1;
    if (index < 0 || index >= gi.numberSideHdgCols)
        return 1;
    if (width > kMaxHeadingSize)
        return 2;
    if (gi.sideHdgWidths[size_t(index)] == width)
        return 0;
    if (gi.numberSideHdgCols < 2)
        gi.sideHdgWidth = width;
    gi.sideHdgWidths[size_t(index)] = width;
    return 0;
}

int CUGCtrl::GetTopHeadingRowHeight(int row) const
{
    const int index = -row - 1;
    if (index < 0 || index >= m_GI->numberTopHdgRows)
        return 0;
    return m_GI->topHdgHeights[size_t(index)];
}

int CUGCtrl::GetSideHeadingColWidth(int col) const
{
    const int index = -col - 1;
    if (index < 0 || index >= m_GI->numberSideHdgCols)
        return 0;
    return m_GI->sideHdgWidths[size_t(index)];
}

namespace {

// Shares the total out in proportion to the parts, each rounded to the nearest pixel. Parts that
// sum to nothing leave the whole to the outermost one.
void ScaleParts(std::vector<int>& parts, int total)
{
    long sum = 0;
    for (int part : parts)
        sum += part;
    // back() needs at least one part. The functions that set the number of heading rows and
    // columns keep one entry even for a count of 0.
    if (sum <= 0) {
        std::fill(parts.begin(), parts.end(), 0);
        parts.back() = total;
        return;
    }
    // Parts 20 and 40 with a total of 90 become 30 and 60. Each part is rounded by itself, so the
    // sum can miss the total slightly: three equal parts of 50 become 17 each, 51 in all.
    for (int& part : parts)
        part = int(double(total) * (double(part) / double(sum)) + 0.5);
}

}  // namespace

int CUGCtrl::SetTopHeadingHeight(int height)
{
    if (height > kMaxHeadingSize)
        return 1;
    // A height of 0 also sets all the parts to 0, so the next height given goes entirely to the
    // outermost row.
    m_GI->topHdgHeight = std::max(0, height);
    ScaleParts(m_GI->topHdgHeights, m_GI->topHdgHeight);
    AdjustComponentSizes();
    return 0;
}

int CUGCtrl::SetSideHeadingWidth(int width)
{
    if (width > kMaxHeadingSize)
        return 1;
    m_GI->sideHdgWidth = std::max(0, width);
    ScaleParts(m_GI->sideHdgWidths, m_GI->sideHdgWidth);
    AdjustComponentSizes();
    return 0;
}

int CUGCtrl::SetTopHeadingNumberRows(int count)
{
    if (count < 0 || count > 64)
        return 1;
    m_GI->numberTopHdgRows = count;
    m_GI->topHdgHeights.resize(size_t(std::max(count, 1)), 20);
    return 0;
}

int CUGCtrl::SetSideHeadingNumberCols(int count)
{
    if (count < 0 || count > 64)
        return 1;
    m_GI->numberSideHdgCols = count;
    m_GI->sideHdgWidths.resize(size_t(std::max(count, 1)), 25);
    return 0;
}

void CUGCtrl::RecalcLockColWidth()
{
    CUGGridInfo& gi = *m_GI;
    // The sum is kept because the geometry uses it as the edge of the locked area. It has to be
    // refreshed whenever a locked column's width, the lock count or the number of columns changes.
    gi.lockColWidth = 0;
    for (int col = 0; col < gi.numLockCols && col < gi.numberCols; ++col)
        gi.lockColWidth += gi.colInfo[size_t(col)].width;
}

void CUGCtrl::RecalcLockRowHeight()
{
    CUGGridInfo& gi = *m_GI;
    gi.lockRowHeight = 0;
    for (int row = 0; row < gi.numLockRows && row < gi.numberRows; ++row)
        gi.lockRowHeight += GetRowHeight(row);
}

int CUGCtrl::LockColumns(int count)
{
    CUGGridInfo& gi = *m_GI;
    if (count < 0 || count > gi.numberCols)
        return 1;
    if (count == gi.numLockCols)
        return 0;
    gi.numLockCols = count;
    RecalcLockColWidth();
    // Scrolling starts directly behind the locked columns. Setting the last position too keeps the
    // jump from looking like a scroll.
    gi.leftCol = count;
    gi.lastLeftCol = count;
    CalcMaxLeftCol();
    return 0;
}

int CUGCtrl::LockRows(int count)
{
    CUGGridInfo& gi = *m_GI;
    if (count < 0 || count > gi.numberRows)
        return 1;
    if (count == gi.numLockRows)
        return 0;
    gi.numLockRows = count;
    RecalcLockRowHeight();
    gi.topRow = count;
    gi.lastTopRow = count;
    CalcMaxTopRow();
    return 0;
}

// Measures up to rowsToScan rows with the cell types' GetBestSize, then sets each column to its
// widest cell within a limit. Returns 1 to 3 for a bad column range and 0 once the columns are
// set.
int CUGCtrl::BestFit(int startCol, int endCol, int rowsToScan, int flags)
{
    CUGGridInfo& gi = *m_GI;
    if (startCol < -gi.numberSideHdgCols)
        return 1;
    if (endCol >= gi.numberCols)
        return 2;
    if (startCol > endCol)
        return 3;
    std::vector<int> best(size_t(endCol - startCol + 1), 3);

    // A drawing context for measuring: an image in the sheet's font while a GUI application runs.
    QImage scratch;
    // Declared after the image and so destroyed before it, as a painter must end before its device
    // goes.
    std::unique_ptr<QPainter> dc;
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr) {
        scratch = QImage(1, 1, QImage::Format_ARGB32_Premultiplied);
        dc = std::make_unique<QPainter>(&scratch);
        if (gi.defFont != nullptr)
            dc->setFont(*gi.defFont);
    }

    CUGCell cell;
    int scanned = 0;
    // Flag bit 1 starts the scan at the outermost top heading row. Heading rows count toward
    // rowsToScan: with two of them and a limit of 10, eight data rows are measured.
    int row = (flags & 1) ? -gi.numberTopHdgRows : 0;
    while (scanned < rowsToScan && row < gi.numberRows) {
        for (int col = startCol; col <= endCol; ++col) {
            GetCell(col, row, &cell);
            const int width = col < 0 ? GetSideHeadingColWidth(col) : GetColWidth(col);
            const int height = row < 0 ? GetTopHeadingRowHeight(row) : GetRowHeight(row);
            QSize size(width, height);
            GetCellType(cell.GetCellType())->GetBestSize(dc.get(), &size, &cell);
            int& colBest = best[size_t(col - startCol)];
            colBest = std::max(colBest, size.width());
        }
        ++scanned;
        ++row;
        // After the locked rows the scan goes on from the first row shown.
        if (row >= 0 && row == gi.numLockRows && gi.topRow > row)
            row = gi.topRow;
    }
    dc.reset();

    // Before the first layout the grid width is 0, and 300 serves as the limit.
    const int allowed = gi.gridWidth == 0 ? 300 : gi.gridWidth - gi.vScrollWidth;
    int sideWidth = 0;
    for (int col = startCol; col <= endCol; ++col) {
        int width = best[size_t(col - startCol)];
        // A fitted width gets 2 pixels to spare, a wider one is held to the limit: with 400
        // allowed, 80 becomes 82 and 500 becomes 400.
        width = width > allowed ? allowed : width + 2;
        for (int r = gi.topRow; r < gi.bottomRow; ++r)
            GetCellType(col, r)->OnChangingCellWidth(col, r, &width);
        OnColSized(col, &width);
        SetColWidth(col, width);
        if (col < 0)
            sideWidth += width;
    }
    if (sideWidth > 0)
        SetSideHeadingWidth(sideWidth);
    AdjustComponentSizes();
    return 0;
}

int CUGCtrl::FitToWindow(int startCol, int endCol)
{
    CUGGridInfo& gi = *m_GI;
    if (startCol < 0 || startCol > endCol || endCol >= gi.numberCols)
        return 1;
    long total = 0;
    for (int col = startCol; col <= endCol; ++col)
        total += GetColWidth(col);
    const int clientWidth = gi.gridWidth;
    const int count = endCol - startCol + 1;
    // Columns that have no width yet share the space evenly.
    const float factor = total > 0 ? float(clientWidth) / float(total) : 0.0f;
    const int savedPaintMode = gi.paintMode;
    gi.paintMode = 1;
    int used = 0;
    for (int col = startCol; col < endCol; ++col) {
        const int width = total > 0 ? int(float(GetColWidth(col)) * factor) : clientWidth / count;
        SetColWidth(col, width);
        used += width;
    }
    // The last column takes what is left, so the fractions cut off before it leave no gap. Widths
    // 100, 50, 50 in a grid of 305 use a factor of 1.525 and become 152, 76 and 77.
    SetColWidth(endCol, clientWidth - used);
    gi.paintMode = savedPaintMode;
    if (m_enableUpdate)
        WindowRepaintChildren();
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Fonts

int CUGCtrl::AddFontIndirect(const UGLogFont& description)
{
    // An equal description returns the existing index and raises its use count, so the same font
    // is built only once.
    for (size_t i = 0; i < m_fontDescriptions.size(); ++i) {
        if (m_fontDescriptions[i] == description) {
            m_fontList.SetParam(int(i), m_fontList.GetParam(int(i)) + 1);
            return int(i);
        }
    }
    auto font = std::make_unique<QFont>();
    if (!description.faceName.empty())
        font->setFamily(QString::fromStdString(description.faceName));
    // The sign of the height is dropped because setPixelSize needs a positive number; 0 keeps Qt's
    // default size.
    if (description.height != 0)
        font->setPixelSize(std::abs(description.height));
    font->setWeight(QFont::Weight(std::clamp(description.weight == 0 ? 400 : description.weight, 1, 1000)));
    font->setItalic(description.italic != 0);
    font->setUnderline(description.underline != 0);
    font->setStrikeOut(description.strikeOut != 0);
    const int index = m_fontList.AddPointer(font.get(), 0);
    if (index < 0)
        return -1;
    // The search above uses a position in m_fontDescriptions as an index into m_fontList, so the
    // lists must grow together. That is why a failed AddPointer returns before either vector is
    // touched.
    m_fonts.push_back(std::move(font));
    m_fontDescriptions.push_back(description);
    return index;
}

int CUGCtrl::AddFont(int height, int width, int escapement, int orientation, int weight, int italic, int underline,
                     int strikeOut, int charSet, int outPrecision, int clipPrecision, int quality, int pitchAndFamily,
                     const std::string& faceName)
{
    // A face name of 32 or more bytes is not passed on, and the font then keeps the default
    // family.
    UGLogFont description{height,         width,
                          escapement,     orientation,
                          weight,         italic,
                          underline,      strikeOut,
                          charSet,        outPrecision,
                          clipPrecision,  quality,
                          pitchAndFamily, faceName.size() >= 32 ? std::string() : faceName};
    return AddFontIndirect(description);
}

QFont* CUGCtrl::GetFont(int index) const
{
    return static_cast<QFont*>(m_fontList.GetPointer(index));
}

int CUGCtrl::SetDefFont(int index)
{
    QFont* font = GetFont(index);
    if (font == nullptr)
        return 1;
    m_GI->defFont = font;
    return 0;
}

int CUGCtrl::SetDefFont(const QFont* font)
{
    // Only the pointer is kept, so the font must outlive its use by the sheet. Null makes
    // measuring fall back to the painter's font.
    m_GI->defFont = font;
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Cell types

int CUGCtrl::AddCellType(CUGCellType* type)
{
    if (type == nullptr)
        return -1;
    const int index = m_cellTypeList.AddPointer(type);
    if (index < 0)
        return -1;
    // The index is also the number that cells name in SetCellType. The list holds a plain pointer,
    // so the type must live as long as it can be looked up.
    type->SetCtrl(this);
    type->SetID(index);
    return index;
}

// Gives the normal type for indexes below 1, such as a new cell's -1, and for indexes with no
// entry, so callers can use the result untested.
CUGCellType* CUGCtrl::GetCellType(int index) const
{
    if (index < 1)
        return m_normalType.get();
    auto* type = static_cast<CUGCellType*>(m_cellTypeList.GetPointer(index));
    return type != nullptr ? type : m_normalType.get();
}

// Assembles the whole cell, OnGetCell included, just to read its type. An OnGetCell handler must
// therefore not call this for the cell it is working on, or the two would call each other without
// end.
CUGCellType* CUGCtrl::GetCellType(int col, int row)
{
    CUGCell cell;
    if (GetCell(col, row, &cell) != 0 || !cell.IsPropertySet(UGCELL_CELLTYPE_SET))
        return m_normalType.get();
    return GetCellType(cell.GetCellType());
}

// ---------------------------------------------------------------------------------------------
// Modes

int CUGCtrl::SetMultiSelectMode(int mode)
{
    m_GI->multiSelectFlag = mode;
    // highlightRowFlag is read at this moment, so call SetHighlightRow first; changing it later
    // doesn't alter the selection mode by itself.
    return m_GI->multiSelect->SetMode(mode == 0 ? 0 : (m_GI->highlightRowFlag ? 2 : 1));
}

int CUGCtrl::SetVScrollMode(int mode)
{
    m_GI->vScrollMode = mode;
    WindowScrollBarsUpdate();
    return 0;
}

int CUGCtrl::SetHScrollMode(int mode)
{
    m_GI->hScrollMode = mode;
    WindowScrollBarsUpdate();
    return 0;
}

int CUGCtrl::SetUserSizingMode(int mode)
{
    m_GI->userSizingMode = mode;
    return 0;
}

int CUGCtrl::SetCurrentCellMode(int mode)
{
    m_GI->currentCellMode = mode;
    return 0;
}

int CUGCtrl::SetHighlightRow(int mode)
{
    m_GI->highlightRowFlag = mode;
    return 0;
}

int CUGCtrl::EnableCellOverLap(int flag)
{
    m_GI->enableCellOverLap = flag != 0 ? 1 : 0;
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Geometry

namespace {

// The shown columns (or rows) in their order on the screen: the locked ones from 0, then from the
// first scrolled one on. The visitor gets (index, start, size) and returns false to stop.
template <typename SizeOf, typename Visit>
void WalkShown(int count, int locked, int first, SizeOf sizeOf, Visit visit)
{
    int at = 0;
    for (int i = 0; i < count; ++i) {
        // Jumps over the columns scrolled out of view without adding their sizes. With 2 locked
        // and the first scrolled one at 10 the visitor sees 0, 1, 10, 11 and so on, with 10
        // starting right behind 1. The jump can pass the end, hence the test that follows.
        if (i == locked && first > i)
            i = first;
        if (i >= count)
            break;
        const int size = sizeOf(i);
        if (!visit(i, at, size))
            return;
        at += size;
    }
}

// Where a shown index starts and ends; unchanged when it is scrolled out of view.
template <typename SizeOf>
void ShownSpan(int count, int locked, int first, SizeOf sizeOf, int index, int* start, int* end)
{
    WalkShown(count, locked, first, sizeOf, [&](int i, int at, int size) {
        if (i != index)
            return true;
        *start = at;
        *end = at + size;
        return false;
    });
}

// The shown index under a coordinate, or -1.
template <typename SizeOf>
int ShownAt(int count, int locked, int first, SizeOf sizeOf, int coordinate, int* start, int* end)
{
    int found = -1;
    WalkShown(count, locked, first, sizeOf, [&](int i, int at, int size) {
        // An end belongs to the next index, and an index of size 0 can't be hit. With sizes 50, 0,
        // 30 the coordinate 50 finds index 2. A negative coordinate stops at the first one that
        // has a size and finds nothing.
        if (at + size <= coordinate)
            return true;
        if (coordinate >= at) {
            found = i;
            *start = at;
            *end = at + size;
        }
        return false;
    });
    return found;
}

// The first shown index that does not fit into the extent, or count when all do.
template <typename SizeOf>
int FirstCut(int count, int locked, int first, SizeOf sizeOf, int extent)
{
    int cut = count;
    WalkShown(count, locked, first, sizeOf, [&](int i, int at, int size) {
        // An index that ends exactly at the extent still fits: sizes of 50 in an extent of 100
        // make index 2 the first cut one.
        if (at + size <= extent)
            return true;
        cut = i;
        return false;
    });
    return cut;
}

// Heading row (or column) -1 lies next to the cells, -n farthest away, at 0.
void HeadingSpan(const std::vector<int>& sizes, int count, int index, int* start, int* end)
{
    // With sizes 20 for -1 and 30 for -2, heading -2 covers 0 to 30 and -1 covers 30 to 50. An
    // index without a heading leaves start and end as the caller set them.
    const int k = -index - 1;
    if (k < 0 || k >= count)
        return;
    int at = 0;
    for (int i = count - 1; i > k; --i)
        at += sizes[size_t(i)];
    *start = at;
    *end = at + sizes[size_t(k)];
}

// The heading index (-1 .. -n) under a coordinate, or 0.
int HeadingAt(const std::vector<int>& sizes, int count, int coordinate, int* start, int* end)
{
    int at = 0;
    for (int i = count - 1; i >= 0; --i) {
        // Walks from the outermost heading inward, the reverse of the list's order. With sizes 20
        // and 30, coordinate 35 lies past the outer 30 and gives -1.
        if (coordinate >= at && coordinate < at + sizes[size_t(i)]) {
            *start = at;
            *end = at + sizes[size_t(i)];
            return -i - 1;
        }
        at += sizes[size_t(i)];
    }
    return 0;
}

}  // namespace

void CUGCtrl::ColSpan(int col, int* left, int* right) const
{
    const CUGGridInfo& gi = *m_GI;
    // A column scrolled out of view isn't found by the walk and keeps this empty span at the edge
    // of the locked area.
    if (col >= gi.numLockCols)
        *left = *right = gi.lockColWidth;
    ShownSpan(
        gi.numberCols, gi.numLockCols, gi.leftCol, [this](int c) { return GetColWidth(c); }, col, left, right);
}

void CUGCtrl::RowSpan(int row, int* top, int* bottom) const
{
    const CUGGridInfo& gi = *m_GI;
    if (row >= gi.numLockRows)
        *top = *bottom = gi.lockRowHeight;
    ShownSpan(
        gi.numberRows, gi.numLockRows, gi.topRow, [this](int r) { return GetRowHeight(r); }, row, top, bottom);
}

int CUGCtrl::ColAt(int x, int* left, int* right) const
{
    const CUGGridInfo& gi = *m_GI;
    return ShownAt(
        gi.numberCols, gi.numLockCols, gi.leftCol, [this](int c) { return GetColWidth(c); }, x, left, right);
}

int CUGCtrl::RowAt(int y, int* top, int* bottom) const
{
    const CUGGridInfo& gi = *m_GI;
    return ShownAt(
        gi.numberRows, gi.numLockRows, gi.topRow, [this](int r) { return GetRowHeight(r); }, y, top, bottom);
}

std::vector<int> CUGCtrl::ShownCols() const
{
    std::vector<int> cols;
    const CUGGridInfo& gi = *m_GI;
    // Only the order matters here, so the sizes are passed as 0. Nothing stops the walk at the
    // grid's edge: the list runs on to the last column, in view or not.
    WalkShown(
        gi.numberCols, gi.numLockCols, gi.leftCol, [](int) { return 0; },
        [&](int c, int, int) {
            cols.push_back(c);
            return true;
        });
    return cols;
}

std::vector<int> CUGCtrl::ShownRows() const
{
    std::vector<int> rows;
    const CUGGridInfo& gi = *m_GI;
    WalkShown(
        gi.numberRows, gi.numLockRows, gi.topRow, [](int) { return 0; },
        [&](int r, int, int) {
            rows.push_back(r);
            return true;
        });
    return rows;
}

void CUGCtrl::FitTopHeadingRows()
{
    CUGGridInfo& gi = *m_GI;
    if (gi.numberTopHdgRows < 1)
        return;
    int others = 0;
    for (int i = 0; i < gi.numberTopHdgRows - 1; ++i)
        others += gi.topHdgHeights[size_t(i)];
    // The outermost row takes the remainder, which also removes rounding differences: rows of 17,
    // 17, 17 under a total of 50 end as 17, 17, 16.
    SetTopHeadingRowHeight(-gi.numberTopHdgRows, std::max(0, gi.topHdgHeight - others));
}

void CUGCtrl::FitSideHeadingCols()
{
    CUGGridInfo& gi = *m_GI;
    if (gi.numberSideHdgCols < 1)
        return;
    int others = 0;
    for (int i = 0; i < gi.numberSideHdgCols - 1; ++i)
        others += gi.sideHdgWidths[size_t(i)];
    SetSideHeadingColWidth(-gi.numberSideHdgCols, std::max(0, gi.sideHdgWidth - others));
}

// Sets rightCol and bottomRow to the first index that isn't wholly visible, or to the count when
// all fit. Loops up to but not including them therefore leave out a partly shown last column or
// row.
void CUGCtrl::CalcViewEnds()
{
    CUGGridInfo& gi = *m_GI;
    gi.rightCol = FirstCut(
        gi.numberCols, gi.numLockCols, gi.leftCol, [this](int c) { return GetColWidth(c); }, gi.gridWidth);
    gi.bottomRow = FirstCut(
        gi.numberRows, gi.numLockRows, gi.topRow, [this](int r) { return GetRowHeight(r); }, gi.gridHeight);
}

// Data cell positions start at 0 at the first shown column and row; heading sizes aren't added. A
// cell scrolled out of view gets an empty rectangle at the locked edge.
int CUGCtrl::GetCellRect(int col, int row, UGRect* rect) const
{
    const CUGGridInfo& gi = *m_GI;
    if (col < 0 && row < 0) {
        *rect = {0, 0, gi.sideHdgWidth, gi.topHdgHeight};
        return 0;
    }
    if (col < 0)
        return GetSideHdgCellRect(col, row, rect);
    if (row < 0)
        return GetTopHdgCellRect(col, row, rect);
    *rect = {};
    ColSpan(col, &rect->left, &rect->right);
    RowSpan(row, &rect->top, &rect->bottom);
    return 0;
}

int CUGCtrl::GetCellFromPoint(int x, int y, int* col, int* row, UGRect* rect) const
{
    const CUGGridInfo& gi = *m_GI;
    // On a miss the outputs stay untouched, unlike the heading versions, which set both to -1.
    if (x < 0 || x > gi.gridWidth || y < 0 || y > gi.gridHeight)
        return 1;
    UGRect found;
    const int foundCol = ColAt(x, &found.left, &found.right);
    const int foundRow = RowAt(y, &found.top, &found.bottom);
    if (foundCol < 0 || foundRow < 0)
        return 1;
    *col = foundCol;
    *row = foundRow;
    if (rect != nullptr)
        *rect = found;
    return 0;
}

int CUGCtrl::GetRangeRect(int startCol, int startRow, int endCol, int endRow, UGRect* rect) const
{
    const CUGGridInfo& gi = *m_GI;
    *rect = {-10, -10, gi.gridWidth + 10, gi.gridHeight + 10};
    // A range that starts behind the locked columns must not cover them when its start is scrolled
    // away. With one locked column of 50, the first scrolled column at 5 and a range of 3 to 6,
    // the left edge is 50.
    if (startCol >= gi.numLockCols && gi.numLockCols > 0)
        rect->left = gi.lockColWidth;
    if (startRow >= gi.numLockRows && gi.numLockRows > 0)
        rect->top = gi.lockRowHeight;
    // Walks that stop once past the cell area: a range end beyond it keeps the outer edge.
    auto spanEdges = [](int count, int locked, int first, auto sizeOf, int extent, int startIndex, int endIndex,
                        int* low, int* high) {
        WalkShown(count, locked, first, sizeOf, [&](int i, int at, int size) {
            // Ends the walk at the edge of the grid, so a range reaching far down a long sheet
            // doesn't visit each of its rows.
            if (at > extent)
                return false;
            if (i == startIndex)
                *low = at;
            if (i == endIndex) {
                *high = at + size;
                return false;
            }
            return true;
        });
    };
    spanEdges(
        gi.numberCols, gi.numLockCols, gi.leftCol, [this](int c) { return GetColWidth(c); }, gi.gridWidth, startCol,
        endCol, &rect->left, &rect->right);
    spanEdges(
        gi.numberRows, gi.numLockRows, gi.topRow, [this](int r) { return GetRowHeight(r); }, gi.gridHeight, startRow,
        endRow, &rect->top, &rect->bottom);
    return 0;
}

int CUGCtrl::GetTopHdgCellRect(int col, int row, UGRect* rect) const
{
    *rect = {0, 0, 0, m_GI->topHdgHeight};
    ColSpan(col, &rect->left, &rect->right);
    HeadingSpan(m_GI->topHdgHeights, m_GI->numberTopHdgRows, row, &rect->top, &rect->bottom);
    return 0;
}

int CUGCtrl::GetSideHdgCellRect(int col, int row, UGRect* rect) const
{
    *rect = {0, 0, m_GI->sideHdgWidth, 0};
    RowSpan(row, &rect->top, &rect->bottom);
    HeadingSpan(m_GI->sideHdgWidths, m_GI->numberSideHdgCols, col, &rect->left, &rect->right);
    return 0;
}

int CUGCtrl::GetTopHdgCellFromPoint(int x, int y, int* col, int* row, UGRect* rect) const
{
    UGRect found;
    const int foundCol = ColAt(x, &found.left, &found.right);
    const int foundRow = HeadingAt(m_GI->topHdgHeights, m_GI->numberTopHdgRows, y, &found.top, &found.bottom);
    // HeadingAt reports a miss as 0, because heading indexes are negative; hence the test for less
    // than 0, while the column is a miss below 0.
    return HeadingHit(foundCol >= 0 && foundRow < 0, foundCol, foundRow, found, col, row, rect);
}

int CUGCtrl::GetSideHdgCellFromPoint(int x, int y, int* col, int* row, UGRect* rect) const
{
    UGRect found;
    const int foundRow = RowAt(y, &found.top, &found.bottom);
    const int foundCol = HeadingAt(m_GI->sideHdgWidths, m_GI->numberSideHdgCols, x, &found.left, &found.right);
    return HeadingHit(foundRow >= 0 && foundCol < 0, foundCol, foundRow, found, col, row, rect);
}

int CUGCtrl::HeadingHit(bool hit, int foundCol, int foundRow, const UGRect& found, int* col, int* row, UGRect* rect)
{
    if (!hit) {
        *col = -1;
        *row = -1;
        return 1;
    }
    *col = foundCol;
    *row = foundRow;
    if (rect != nullptr)
        *rect = found;
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Default notifications

int CUGCtrl::OnCanMove(int, int, int, int)
{
    return 1;
}
int CUGCtrl::OnCanViewMove(int, int, int, int)
{
    return 1;
}
void CUGCtrl::OnHitBottom(int, int, int) {}
int CUGCtrl::OnCanSizeCol(int)
{
    return 1;
}
void CUGCtrl::OnColSizing(int, int*) {}
// SetColWidth stores the value the pointer holds after this call, so an override can limit or
// replace the width.
void CUGCtrl::OnColSized(int, int*) {}
int CUGCtrl::OnCanSizeRow(int)
{
    return 1;
}
void CUGCtrl::OnRowSizing(int, int*) {}
void CUGCtrl::OnRowSized(int, int*) {}
int CUGCtrl::OnCanSizeTopHeading()
{
    return 1;
}
int CUGCtrl::OnCanSizeSideHeading()
{
    return 1;
}
int CUGCtrl::OnTopHeadingSizing(int*)
{
    return 1;
}
int CUGCtrl::OnSideHeadingSizing(int*)
{
    return 1;
}
int CUGCtrl::OnTopHeadingSized(int*)
{
    return 1;
}
int CUGCtrl::OnSideHeadingSized(int*)
{
    return 1;
}
void CUGCtrl::OnColChange(int, int) {}
void CUGCtrl::OnRowChange(int, int) {}
void CUGCtrl::OnCellChange(int, int, int, int) {}
void CUGCtrl::OnLeftColChange(int, int) {}
void CUGCtrl::OnTopRowChange(int, int) {}
void CUGCtrl::OnViewMoved(int, int, int) {}
void CUGCtrl::OnSelectionChanged(int, int, int, int, int) {}
void CUGCtrl::OnLClicked(int, int, int, UGRect*, QPoint*, int) {}
void CUGCtrl::OnRClicked(int, int, int, UGRect*, QPoint*, int) {}
void CUGCtrl::OnDClicked(int, int, UGRect*, QPoint*, int) {}
void CUGCtrl::OnMouseMove(int, int, QPoint*, unsigned, int) {}
void CUGCtrl::OnTH_LClicked(int, int, int, UGRect*, QPoint*, int) {}
void CUGCtrl::OnTH_RClicked(int, int, int, UGRect*, QPoint*, int) {}
void CUGCtrl::OnTH_DClicked(int, int, UGRect*, QPoint*, int) {}
void CUGCtrl::OnSH_LClicked(int, int, int, UGRect*, QPoint*, int) {}
void CUGCtrl::OnSH_RClicked(int, int, int, UGRect*, QPoint*, int) {}
void CUGCtrl::OnSH_DClicked(int, int, UGRect*, QPoint*, int) {}
void CUGCtrl::OnCB_LClicked(int, UGRect*, QPoint*, int) {}
void CUGCtrl::OnCB_RClicked(int, UGRect*, QPoint*, int) {}
void CUGCtrl::OnCB_DClicked(UGRect*, QPoint*, int) {}
void CUGCtrl::OnKeyDown(unsigned*, int) {}
void CUGCtrl::OnKeyUp(unsigned*, int) {}
void CUGCtrl::OnCharDown(unsigned*, int) {}
// Called each time GetCell assembles a cell, also for measuring and type lookups and not just for
// drawing, so an override should be quick.
void CUGCtrl::OnGetCell(int, int, CUGCell*) {}
void CUGCtrl::OnSetCell(int, int, CUGCell*) {}
int CUGCtrl::OnCellTypeNotify(long, int, int, long, intptr_t)
{
    return 1;
}
int CUGCtrl::OnEditStart(int, int, QWidget**)
{
    return 1;
}
int CUGCtrl::OnEditVerify(int, int, QWidget*, unsigned*)
{
    return 1;
}
int CUGCtrl::OnEditFinish(int, int, QWidget*, const std::string&, int)
{
    return 1;
}
int CUGCtrl::OnEditContinue(int, int, int*, int*)
{
    return 1;
}
void CUGCtrl::OnMenuCommand(int, int, int, int) {}
// StartMenu goes on only if the answer isn't 0; an override can refuse the menu for certain cells
// or fill it here.
int CUGCtrl::OnMenuStart(int, int, int)
{
    return 1;
}
int CUGCtrl::OnGetHelpContext(int, int, int)
{
    return 0;
}

int CUGCtrl::OnHint(int col, int row, int, std::string* text)
{
    *text = "Col:" + std::to_string(col) + " Row:" + std::to_string(row);
    return 1;
}

int CUGCtrl::OnVScrollHint(int, std::string*)
{
    return 1;
}
int CUGCtrl::OnHScrollHint(int, std::string*)
{
    return 1;
}

int CUGCtrl::OnSortEvaluate(CUGCell* a, CUGCell* b, int)
{
    const char* left = a->GetText();
    const char* right = b->GetText();
    // Compares the display texts byte by byte, with no text counting as empty and sorting first.
    // Numbers are ordered as text too, so "10" comes before "9"; an override can compare by value.
    return std::string(left != nullptr ? left : "").compare(right != nullptr ? right : "");
}

void CUGCtrl::OnPrepareScreenDC(QPainter*, QPainter*, int) {}
void CUGCtrl::OnAdjustComponentSizes(UGRect*, UGRect*, UGRect*, UGRect*, UGRect*, UGRect*, UGRect*) {}
void CUGCtrl::OnTabSelected(int) {}

QColor CUGCtrl::OnGetDefBackColor(int section)
{
    return UGGetSysColor(section == UG_GRID ? UG_COLOR_WINDOW : UG_COLOR_BTNFACE);
}

// Passes on to the version without the window, so a class that overrides only that one is still
// told.
void CUGCtrl::OnKillFocus(int section, QWidget*)
{
    OnKillFocus(section);
}

void CUGCtrl::OnKillFocus(int) {}
int CUGCtrl::OnCanMoveCol(int)
{
    return 1;
}
void CUGCtrl::OnColMoved(int, int) {}
