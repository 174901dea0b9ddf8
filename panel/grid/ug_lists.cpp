// The pointer list, the repaint list and the multiple selection.
#include "panel/grid/ug_lists.h"

#include <algorithm>

#include "panel/grid/ug_ctrl.h"

// Implements three small containers that the grid shares. Registered objects get a fixed index in
// a growing slot table. Cells waiting to be painted are kept as rectangles behind one bounding
// box, with single cells in a separate list. Selected blocks are kept in creation order: clicks,
// key moves and drags all come down to StartBlock, which appends a block, or EndBlock, which moves
// the far corner of the newest one. Both report to the control, and EndBlock also queues the
// changed cells in the grid's redraw list.
int CUGPtrList::AddPointer(void* pointer, long param, const std::array<unsigned char, 16>* record)
{
    if (m_count >= int(m_entries.size()))
        m_entries.resize(m_entries.size() + kGrowBy);
    for (size_t i = 0; i < m_entries.size(); ++i) {
        Entry& entry = m_entries[i];
        if (entry.inUse)
            continue;
        entry.inUse = true;
        entry.pointer = pointer;
        entry.param = param;
        if (record != nullptr)
            entry.record = *record;
        ++m_count;
        return int(i);
    }
    return -1;
}

// Out-of-range indexes and unused slots both answer null, so a caller may probe an index without
// checking GetCapacity first.
void* CUGPtrList::GetPointer(int index) const
{
    if (index < 0 || index >= int(m_entries.size()) || !m_entries[size_t(index)].inUse)
        return nullptr;
    return m_entries[size_t(index)].pointer;
}

// A result of 0 is ambiguous: it stands for an index out of range as well as for a stored
// parameter of 0.
long CUGPtrList::GetParam(int index) const
{
    if (index < 0 || index >= int(m_entries.size()))
        return 0;
    return m_entries[size_t(index)].param;
}

// Answers 0 on success, 1 for an index outside the table and 2 for a slot inside it that holds no
// object.
int CUGPtrList::SetParam(int index, long value)
{
    if (index < 0 || index >= int(m_entries.size()))
        return 1;
    if (!m_entries[size_t(index)].inUse)
        return 2;
    m_entries[size_t(index)].param = value;
    return 0;
}

void CUGCellRangeList::AddRange(int startCol, int startRow, int endCol, int endRow)
{
    const int lowCol = std::min(startCol, endCol), highCol = std::max(startCol, endCol);
    const int lowRow = std::min(startRow, endRow), highRow = std::max(startRow, endRow);
    // The first range replaces the bounding box instead of widening it. Clear leaves the old
    // bounds in place, so merging here would keep cells of an earlier painting inside the box.
    if (m_ranges.empty()) {
        m_minCol = lowCol;
        m_maxCol = highCol;
        m_minRow = lowRow;
        m_maxRow = highRow;
    } else {
        m_minCol = std::min(m_minCol, lowCol);
        m_maxCol = std::max(m_maxCol, highCol);
        m_minRow = std::min(m_minRow, lowRow);
        m_maxRow = std::max(m_maxRow, highRow);
    }
    // The corners are stored as given, possibly reversed; InRange and Ranges put them in order
    // when they read them.
    m_ranges.push_back({startCol, startRow, endCol, endRow});
}

void CUGCellRangeList::GrowFirst(int startCol, int startRow, int endCol, int endRow)
{
    if (m_ranges.empty()) {
        AddRange(startCol, startRow, endCol, endRow);
        return;
    }
    Range& first = m_ranges.front();
    first.startCol = std::min({first.startCol, first.endCol, startCol, endCol});
    first.endCol = std::max({first.startCol, first.endCol, startCol, endCol});
    first.startRow = std::min({first.startRow, first.endRow, startRow, endRow});
    first.endRow = std::max({first.startRow, first.endRow, startRow, endRow});
    m_minCol = std::min(m_minCol, first.startCol);
    m_maxCol = std::max(m_maxCol, first.endCol);
    m_minRow = std::min(m_minRow, first.startRow);
    m_maxRow = std::max(m_maxRow, first.endRow);
}

int CUGCellRangeList::InRange(int col, int row) const
{
    // The bounding box rejects most far-off cells before the scan. It can cover cells that no
    // range holds: ranges 0..1 and 8..9 give a box of 0..9, so column 5 still needs the loop
    // below.
    if (m_ranges.empty() || col < m_minCol || col > m_maxCol || row < m_minRow || row > m_maxRow)
        return 0;
    for (const Range& range : m_ranges) {
        const int lowCol = std::min(range.startCol, range.endCol), highCol = std::max(range.startCol, range.endCol);
        const int lowRow = std::min(range.startRow, range.endRow), highRow = std::max(range.startRow, range.endRow);
        if (col >= lowCol && col <= highCol && row >= lowRow && row <= highRow)
            return 1;
    }
    return 0;
}

// Looks only at cells added through AddSingleCell; those are unknown to InRange, Ranges and
// IsEmpty, just as ranges are unknown here.
int CUGCellRangeList::HasCell(int col, int row) const
{
    return std::any_of(m_cells.begin(), m_cells.end(), [&](const Cell& c) { return c.col == col && c.row == row; }) ? 1
                                                                                                                    : 0;
}

std::vector<UGRect> CUGCellRangeList::Ranges() const
{
    std::vector<UGRect> out;
    out.reserve(m_ranges.size());
    for (const Range& range : m_ranges) {
        out.push_back({std::min(range.startCol, range.endCol), std::min(range.startRow, range.endRow),
                       std::max(range.startCol, range.endCol), std::max(range.startRow, range.endRow)});
    }
    return out;
}

void CUGCellRangeList::Clear()
{
    m_ranges.clear();
    m_cells.clear();
}

// Forgets the selection without queuing a repaint, so the caller has to see to that. The origin
// keeps its old values, but GetOrigin refuses to give them out until a new block starts.
int CUGMultiSelect::ClearAll()
{
    m_blocks.clear();
    m_blockInProgress = false;
    m_blockJustStarted = false;
    m_lastCol = -1;
    m_lastRow = -1;
    return 0;
}

// Derives the ordered bounds from the two corners and leaves the corners alone, so EndBlock can
// later move the end to either side of the start.
void CUGMultiSelect::Normalise(Block& block) const
{
    block.left = std::min(block.startCol, block.endCol);
    block.right = std::max(block.startCol, block.endCol);
    block.top = std::min(block.startRow, block.endRow);
    block.bottom = std::max(block.startRow, block.endRow);
    // In row mode a block spans columns 0 to the column count whatever was clicked, so the column
    // test in IsSelected passes across the row.
    if (m_mode == kRows) {
        block.left = 0;
        block.right = m_ctrl != nullptr ? m_ctrl->GetNumberCols() : 0;
    }
}

// The last argument is the number of blocks, the reported one included, so the first block is
// reported with 1, not 0.
void CUGMultiSelect::ReportBlock(const Block& block)
{
    if (m_ctrl != nullptr)
        m_ctrl->OnSelectionChanged(block.right, block.top, block.left, block.bottom, int(m_blocks.size()));
}

bool CUGMultiSelect::ShiftHeld() const
{
    return m_ctrl != nullptr && (m_ctrl->GetKeyFlags() & UG_MK_SHIFT) != 0;
}

bool CUGMultiSelect::CtrlHeld() const
{
    return m_ctrl != nullptr && (m_ctrl->GetKeyFlags() & UG_MK_CONTROL) != 0;
}

// Appends a one-cell block and makes it the origin; earlier blocks stay, so a caller wanting a
// fresh selection must clear them first.
int CUGMultiSelect::StartBlock(int col, int row)
{
    m_originCol = m_startCol = col;
    m_originRow = m_startRow = row;
    m_blockInProgress = true;
    Block block{col, col, row, row, col, col, row, row, 1};
    Normalise(block);
    m_blocks.push_back(block);
    m_blockJustStarted = true;
    ReportBlock(m_blocks.back());
    return 0;
}

// Moves the end corner of the newest block while its start stays put. Answers 1 and changes
// nothing when no block has been started.
int CUGMultiSelect::EndBlock(int col, int row)
{
    if (!m_blockInProgress || m_blocks.empty())
        return 1;
    Block& block = m_blocks.back();
    const Block old = block;
    block.endCol = col;
    block.endRow = row;
    Normalise(block);
    m_blockJustStarted = false;
    ReportBlock(block);
    if (m_ctrl != nullptr) {
        CUGCellRangeList& redraw = m_ctrl->GridRedrawList();
        // Only the band between the old and new end is queued, across the widest extent of both
        // shapes. With the end going from row 5 to 8, or back from 8 to 5, rows 5 to 8 are
        // repainted.
        if (old.endRow != block.endRow) {
            redraw.AddRange(std::min(old.left, block.left), std::min(old.endRow, block.endRow),
                            std::max(old.right, block.right), std::max(old.endRow, block.endRow));
        }
        if (old.endCol != block.endCol) {
            redraw.AddRange(std::min(old.endCol, block.endCol), std::min(old.top, block.top),
                            std::max(old.endCol, block.endCol), std::max(old.bottom, block.bottom));
        }
    }
    return 0;
}

// Control is tested before Shift, so both together start a new block. A plain click replaces the
// whole selection.
int CUGMultiSelect::OnLClick(int col, int row, unsigned keyFlags)
{
    m_lastCol = col;
    m_lastRow = row;
    if (keyFlags & UG_MK_CONTROL)
        return StartBlock(col, row);
    if (keyFlags & UG_MK_SHIFT)
        return EndBlock(col, row);
    int left, top, right, bottom;
    // The old selection's extent must be queued before the blocks are cleared, or its cells would
    // stay painted as selected. The four variables are read only after GetTotalRange has filled
    // them.
    if (m_ctrl != nullptr && GetTotalRange(&left, &top, &right, &bottom) == 0)
        m_ctrl->GridRedrawList().AddRange(left, top, right, bottom);
    m_blocks.clear();
    m_blockInProgress = false;
    StartBlock(col, row);
    m_lastCol = col;
    m_lastRow = row;
    return 0;
}

// A right click inside the selection answers 1 and keeps it; anywhere else it selects like a left
// click.
int CUGMultiSelect::OnRClick(int col, int row, unsigned keyFlags)
{
    if (IsSelected(col, row) != 0)
        return 1;
    return OnLClick(col, row, keyFlags);
}

// Takes the modifier keys from the control, not from an argument, and tests Shift before Control,
// the reverse of OnLClick.
int CUGMultiSelect::OnKeyMove(int col, int row)
{
    if (col == m_lastCol && row == m_lastRow)
        return 0;
    if (ShiftHeld()) {
        m_lastCol = col;
        m_lastRow = row;
        return EndBlock(col, row);
    }
    if (CtrlHeld()) {
        m_lastCol = col;
        m_lastRow = row;
        return StartBlock(col, row);
    }
    return OnLClick(col, row, 0);
}

int CUGMultiSelect::OnMouseDrag(int col, int row, unsigned)
{
    // Moves within the same cell are dropped here, which spares a report to the control for each
    // pixel of a drag.
    if (col == m_lastCol && row == m_lastRow)
        return 0;
    m_lastCol = col;
    m_lastRow = row;
    return EndBlock(col, row);
}

int CUGMultiSelect::GetOrigin(int* col, int* row) const
{
    if (!m_blockInProgress)
        return 1;
    *col = m_originCol;
    *row = m_originRow;
    return 0;
}

// With no blocks it answers 1 and leaves the outputs unwritten. Otherwise it gives the box around
// all blocks, which may include unselected cells between them.
int CUGMultiSelect::GetTotalRange(int* left, int* top, int* right, int* bottom) const
{
    if (m_blocks.empty())
        return 1;
    *left = m_blocks.front().left;
    *right = m_blocks.front().right;
    *top = m_blocks.front().top;
    *bottom = m_blocks.front().bottom;
    for (const Block& block : m_blocks) {
        *left = std::min(*left, block.left);
        *right = std::max(*right, block.right);
        *top = std::min(*top, block.top);
        *bottom = std::max(*bottom, block.bottom);
    }
    return 0;
}

// Where blocks overlap, the newest one holding the cell is given. The block output is 0 both for
// the first block and for no match, so rely on the return value.
int CUGMultiSelect::IsSelected(int col, int row, int* block) const
{
    if (m_blocks.empty())
        return 0;
    int found = -1;
    for (size_t i = 0; i < m_blocks.size(); ++i) {
        const Block& b = m_blocks[i];
        if (b.selected && col >= b.left && col <= b.right && row >= b.top && row <= b.bottom)
            found = int(i);
    }
    if (block != nullptr)
        *block = found < 0 ? 0 : found;
    return found < 0 ? 0 : 1;
}

// Blocks are normalised for the mode they were made in, so a mode change drops them all.
int CUGMultiSelect::SetMode(int mode)
{
    ClearAll();
    m_mode = mode;
    return 0;
}
