// The tools table: its set-up, the walk over its editable cells, the calculator pick, the row
// highlight and the check of typed numbers.
#include "panel/views/settings/tools_table.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPointer>
#include <QTimer>

#include "core/script/number_text.h"
#include "panel/grid/ug_ctrl_wnd.h"
#include "platform/keystate.h"
#include "widgets/calculator_ctrl.h"
#include "widgets/calculator_edit.h"

namespace {

// The key handlers get plain unsigned codes, so the platform's key values are converted once here
// and compared as numbers.
constexpr unsigned kTab = unsigned(platform::Key::Tab);
constexpr unsigned kReturn = unsigned(platform::Key::Return);
constexpr unsigned kF2 = unsigned(platform::Key::F2);
constexpr unsigned kEscape = 27;
constexpr int kPickAlignment = 5;

// The headings: the corner, then columns 0 to 6.
const char* const kHeadings[] = {"Číslo", "Nástroj", "Prim.X", "Prim.Z", "Sek.X", "Sek.Z", "R", "Ø"};

}  // namespace

MyCugTools::MyCugTools() = default;

MyCugTools::~MyCugTools() = default;

int MyCugTools::AddTableFont(UGLogFont font)
{
    m_tableFont = AddFontIndirect(font);
    return m_tableFont;
}

// The order matters: the font is registered first because the defaults below take its pointer, and
// the ellipsis type before the loop because the number columns store its index. One cell object
// serves throughout; it is reloaded from the grid before each change, so settings meant for one
// default do not leak into the next.
void MyCugTools::OnSetup()
{
    AddTableFont(m_fontDescription);
    SetNumberCols(kColumns, 0);
    SetNumberRows(0, 0);
    SetMultiSelectMode(0);
    SetVScrollMode(1);
    SetHScrollMode(1);
    SetUserSizingMode(2);
    EnableMenu(0);

    QFont* font = GetFont(m_tableFont);
    CUGCell cell;
    GetGridDefault(&cell);
    cell.SetDataType(UGCELLDATA_STRING);
    cell.SetFont(font);
    SetGridDefault(&cell);
    GetHeadingDefault(&cell);
    cell.SetFont(font);
    SetHeadingDefault(&cell);
    SetDefFont(m_tableFont);

    GetColDefault(kNameCol, &cell);
    cell.SetAlignment(kNameAlignment);
    cell.SetReadOnly(1);
    SetColDefault(kNameCol, &cell);

    m_ellipsisIndex = AddCellType(&m_ellipsis);

    const QFontMetrics metrics(font ? *font : QFont());
    // The index runs over the headings, which start with the corner, so heading i belongs to
    // column i - 1, while the default set inside the branch is that of column i. At i = 1 the loop
    // sets up number column 1 but writes the heading and width of the name column 0; i = 7 only
    // writes the heading and width of column 6.
    for (int i = 0; i <= kColumns; ++i) {
        if (i >= 1 && i < kColumns) {
            GetColDefault(i, &cell);
            cell.SetAlignment(kNumberAlignment);
            cell.SetCellType(m_ellipsisIndex);
            cell.SetCellTypeEx(kNumberStyle);
            SetColDefault(i, &cell);
        }
        QuickSetText(i - 1, -1, kHeadings[i]);
        int width = metrics.horizontalAdvance(QString::fromUtf8(kHeadings[i]));
        // The name column is sized by a sample text, not by its heading. The bare sample width is
        // also the limit OnColSizing holds, so the user can narrow the column by no more than the
        // 24 pixels added below.
        if (i == 1) {
            width = metrics.horizontalAdvance(QString::fromLatin1(kNameSample));
            m_minNameWidth = width;
        }
        // With the 24 added to each column, the corner ends 4 pixels wider than its text.
        if (i == 0)
            width -= 20;
        // Columns 5 and 6 have one-letter headings, far narrower than the numbers under them, so
        // they get 48 pixels beyond the text.
        if (i >= 6)
            width += 24;
        SetColWidth(i - 1, width + 24);
    }
    const int height = metrics.height() + 8;
    SetRowHeight(-1, height);
    SetDefRowHeight(height);
    SetUniformRowHeight(1);
}

bool MyCugTools::IsEditableCell(int col, int row)
{
    // The range is checked before the cell is fetched. Headings have negative indexes and an empty
    // table has no rows, so both answer false.
    if (col < 0 || col >= GetNumberCols() || row < 0 || row >= GetNumberRows())
        return false;
    CUGCell cell;
    GetCell(col, row, &cell);
    return cell.GetReadOnly() == 0;
}

void MyCugTools::OnSetFocus(int)
{
    m_hasFocus = 1;
    // Colours are only marked as outdated here; RefreshRowColors repaints the name column when it
    // is next called.
    m_colorsOutdated = 1;
    ClearSelections();
    SelectCell(0, GetCurrentRow());
}

void MyCugTools::OnKillFocus(int)
{
    m_hasFocus = 0;
    m_colorsOutdated = 1;
    ClearSelections();
}

void MyCugTools::OnColSizing(int col, int* width)
{
    // The limit is applied through the pointer, so the grid goes on with the corrected width. The
    // other columns have no limit.
    if (col == kNameCol && *width < m_minNameWidth)
        *width = m_minNameWidth;
}

// The same limit holds once sizing has ended, so the final width cannot slip under the minimum.
void MyCugTools::OnColSized(int col, int* width)
{
    OnColSizing(col, width);
}

void MyCugTools::OnRowChange(int, int newRow)
{
    // The handler runs before the selection is renewed, so it still finds the old selection in the
    // grid. No handler need be set.
    if (m_rowChanged)
        m_rowChanged(newRow);
    ClearSelections();
    SelectCell(0, GetCurrentRow());
    m_colorsOutdated = 1;
}

void MyCugTools::OnDClicked(int col, int row, UGRect*, QPoint*, int)
{
    // A negative row is a heading, and column 0 holds the name, so a double click there opens no
    // editor.
    if (col > 0 && row >= 0 && IsEditableCell(col, row))
        StartEdit();
}

// Tab moves to a neighbouring editable cell and edits it. Enter and F2 edit the current cell, or
// the next editable one if it is read-only: F2 on the name column passes column 0 as both old and
// new column, which OnEditContinue takes as a step forwards from column 1.
void MyCugTools::OnKeyDown(unsigned* key, int)
{
    const unsigned pressed = *key;
    if (pressed != kTab && pressed != kReturn && pressed != kF2)
        return;
    const int col = GetCurrentCol();
    const int row = GetCurrentRow();
    int targetCol = col;
    int targetRow = row;
    if (pressed == kTab) {
        const bool backwards = (GetKeyFlags() & UG_MK_SHIFT) != 0;
        targetCol = backwards ? col - 1 : col + 1;
        if (targetCol == -1)
            targetCol = kColumns - 1;
        else if (targetCol == kColumns)
            targetCol = 0;
        // The neighbour worked out above serves mainly as a direction; OnEditContinue replaces it
        // with an editable cell. Tab in column 6 gives 7, wrapped to 0, which it reads as going on
        // to the next row.
        OnEditContinue(col, row, &targetCol, &targetRow);
        StartEditAt(targetCol, targetRow, 0);
    }
    // A read-only cell hands the edit on to the next editable one; after a Tab that already
    // opened an editor this finds the control editing and does nothing.
    if (!IsEditableCell(GetCurrentCol(), GetCurrentRow())) {
        int nextCol = targetCol;
        int nextRow = targetRow;
        OnEditContinue(col, row, &nextCol, &nextRow);
        StartEditAt(nextCol, nextRow, 0);
    } else {
        StartEditAt(GetCurrentCol(), GetCurrentRow(), 0);
    }
}

void MyCugTools::OnCharDown(unsigned* key, int)
{
    // Escape arrives as a character too and would otherwise open an editor with it.
    if (*key == kEscape)
        return;
    StartEditWithKey(int(*key));
}

int MyCugTools::OnCellTypeNotify(long, int col, int row, long msg, intptr_t)
{
    if (msg == UGCT_ELLIPSISBUTTONCLICK) {
        // Picked once the button's own click is over.
        if (CUGCtrlWnd* window = GetWindow())
            QTimer::singleShot(0, window, [this, col, row] { OnPickValue(col, row); });
    }
    return 1;
}

int MyCugTools::OnEditFinish(int col, int, QWidget*, const std::string& text, int cancelled)
{
    // A cancelled edit is thrown away and a name is no number, so neither is parsed.
    if (cancelled || col == kNameCol)
        return 1;
    // A number that does not read stays in the editor for the user to mend (or Esc).
    double value = 0.0;
    return numtext::ParseWholeDouble(text, value) ? 1 : 0;
}

// Finds the cell to edit after the old one, within the row first and then in the neighbouring row.
// It returns 0 and leaves the targets alone when there is no further row in that direction.
int MyCugTools::OnEditContinue(int oldCol, int oldRow, int* newCol, int* newRow)
{
    const int lastCol = GetNumberCols() - 1;
    // A smaller column means a step back, except for the wrap from the last column to 0, which is
    // a Tab past the row's end. So 3 to 2 goes back, 1 to 0 goes back to the row above, and 6 to 0
    // goes forward.
    const bool backwards = *newCol < oldCol && !(*newCol == 0 && oldCol == lastCol);
    if (backwards) {
        for (int c = oldCol - 1; c > 0; --c) {
            if (IsEditableCell(c, oldRow)) {
                *newCol = c;
                *newRow = oldRow;
                return 1;
            }
        }
        if (oldRow <= 0)
            return 0;
        // The row above is entered from its right end. If none of its number cells is editable,
        // the name column set here remains the target.
        const int previous = oldRow - 1;
        *newRow = previous;
        *newCol = 0;
        for (int c = lastCol; c >= 1; --c) {
            if (IsEditableCell(c, previous)) {
                *newCol = c;
                break;
            }
        }
        return 1;
    }
    for (int c = oldCol + 1; c <= lastCol; ++c) {
        if (IsEditableCell(c, oldRow)) {
            *newCol = c;
            *newRow = oldRow;
            return 1;
        }
    }
    if (oldRow >= GetNumberRows() - 1)
        return 0;
    *newCol = 1;
    *newRow = oldRow + 1;
    return 1;
}

void MyCugTools::OnDrawFocusRect(QPainter* dc, UGRect* rect)
{
    // The row highlight marks the name column while the table has the focus.
    if (m_hasFocus && GetCurrentCol() == kNameCol)
        return;
    // Pen and brush are restored afterwards, so the grid's further painting is not drawn dotted.
    dc->save();
    dc->setPen(QPen(UGGetSysColor(UG_COLOR_WINDOWTEXT), 1, Qt::DotLine));
    dc->setBrush(Qt::NoBrush);
    QRect frame(rect->left, rect->top, rect->Width() - 1, rect->Height() - 1);
    // Three frames, each one pixel inside the last, make a thick dotted border.
    for (int i = 0; i < 3; ++i) {
        dc->drawRect(frame.adjusted(0, 0, -1, -1));
        frame.adjust(1, 1, -1, -1);
    }
    dc->restore();
}

void MyCugTools::RefreshRowColors()
{
    // With nothing changed the call costs nothing, so it may be made often.
    if (!m_colorsOutdated)
        return;
    const QColor back = OnGetDefBackColor(UG_GRID);
    const QColor text = UGGetSysColor(UG_COLOR_WINDOWTEXT);
    const QColor highBack = UGGetSysColor(UG_COLOR_HIGHLIGHT);
    const QColor highText = UGGetSysColor(UG_COLOR_HIGHLIGHTTEXT);
    for (int row = 0; row < GetNumberRows(); ++row) {
        CUGCell cell;
        GetStoredCell(kNameCol, row, &cell);
        const bool marked = m_hasFocus && IsSelected(kNameCol, row);
        // Both cases write their colours, so a row that has lost the mark gets the normal ones
        // back.
        cell.SetBackColor(marked ? highBack : back);
        cell.SetTextColor(marked ? highText : text);
        SetCell(kNameCol, row, &cell);
    }
    RedrawAll();
    // Without the focus the current cell still shows its focus rectangles.
    if (CUGCtrlWnd* window = GetWindow(); window && !m_hasFocus) {
        // The focus flag is raised just for this paint. It has to be repaint(), which paints
        // before it returns; update() would paint later, with the flag already put back.
        CUGGrid* cells = window->m_grid;
        const bool saved = cells->HasFocusFlag();
        cells->SetFocusFlag(true);
        cells->repaint();
        cells->SetFocusFlag(saved);
    }
    m_colorsOutdated = 0;
}

// The result is written only when a value was picked; with no window, no pop-up or a pick given
// up, the caller's value stays as it was.
bool MyCugTools::RunCalculator(double start, const QRect& anchor, double* picked)
{
    CUGCtrlWnd* window = GetWindow();
    if (!window)
        return false;
    COXCalculatorPopup popup;
    if (!popup.Create(window))
        return false;
    if (!popup.Pick(start, kPickAlignment, anchor))
        return false;
    *picked = popup.Value();
    return true;
}

void MyCugTools::OnPickValue(int col, int row)
{
    CUGCell cell;
    if (GetCell(col, row, &cell) != 0 || cell.GetReadOnly())
        return;
    const char* shown = cell.GetText();
    const std::string text = shown ? shown : "";
    // Whether the cell had a background of its own is remembered, so that afterwards the property
    // can be removed again and the cell follows its defaults, instead of keeping a fixed colour.
    const bool hadBack = cell.IsPropertySet(UGCELL_BACKCOLOR_SET) != 0;
    const QColor back = cell.GetBackColor();
    cell.SetBackColor(UGGetSysColor(UG_COLOR_BTNFACE));
    SetCell(col, row, &cell);
    RedrawCell(col, row);

    QRect anchor;
    if (CUGCtrlWnd* window = GetWindow()) {
        UGRect rect;
        GetCellRect(col, row, &rect);
        const QPoint origin = window->m_grid->mapToGlobal(QPoint(rect.left, rect.top));
        // Moved down by its own height, the anchor lies directly under the cell and leaves it
        // visible.
        anchor = QRect(origin, QSize(rect.Width(), rect.Height())).translated(0, rect.Height());
    }
    double picked = 0.0;
    const double start = numtext::ParseLeadingDouble(text);
    const bool ok = m_picker ? m_picker(start, anchor, &picked) : RunCalculator(start, anchor, &picked);
    if (ok)
        cell.SetText(FormatDouble(picked).toStdString());
    if (hadBack)
        cell.SetBackColor(back);
    else
        cell.SetPropertyFlags(cell.GetPropertyFlags() & ~uint32_t(UGCELL_BACKCOLOR_SET));
    // The copy is written back in either case: after a cancelled pick it still holds the old text,
    // and only the colour returns.
    SetCell(col, row, &cell);
    // The pop-up took the keyboard focus; giving it back to the grid lets the keys work on the
    // table again.
    if (CUGCtrlWnd* window = GetWindow())
        window->m_grid->setFocus(Qt::OtherFocusReason);
    RedrawAll();
}
