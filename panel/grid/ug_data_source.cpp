// The in-memory store of a sheet's cells.
#include "panel/grid/ug_data_source.h"

#include <algorithm>

#include "panel/grid/ug_ctrl.h"
#include "platform/text.h"

// Cells live in a deque of rows, each a deque of column slots, with m_firstRow and firstCol giving
// the index of the first slot so that headings can sit at negative indices. Only SetCell extends
// the store; reading, deleting and searching go through FindRow and take a missing row or an empty
// slot as no cell. The searches report a hit through the caller's col and row.
CUGMem::~CUGMem()
{
    Empty();
}

void CUGMem::FreeCell(std::unique_ptr<CUGCell>& cell)
{
    if (cell) {
        cell->ClearExtra();
        cell.reset();
    }
}

// Null outside the stored extent. With m_firstRow at -1, row 3 is slot 4.
CUGMem::Row* CUGMem::FindRow(int row)
{
    if (m_rows.empty() || row < m_firstRow || row >= m_firstRow + int(m_rows.size()))
        return nullptr;
    return &m_rows[size_t(row - m_firstRow)];
}

const CUGMem::Row* CUGMem::FindRow(int row) const
{
    return const_cast<CUGMem*>(this)->FindRow(row);
}

bool CUGMem::HasRow(int row) const
{
    return FindRow(row) != nullptr;
}

// Null also for a column inside the extent whose slot was made only to bridge a gap.
CUGCell* CUGMem::FindCell(Row& row, int col)
{
    if (row.cols.empty() || col < row.firstCol || col >= row.firstCol + int(row.cols.size()))
        return nullptr;
    return row.cols[size_t(col - row.firstCol)].get();
}

int CUGMem::GetCell(int col, int row, CUGCell* cell)
{
    Row* found = FindRow(row);
    if (found == nullptr)
        return 1;
    CUGCell* stored = FindCell(*found, col);
    if (stored == nullptr)
        return 1;
    cell->AddInfoFrom(stored);
    return 0;
}

// Grows the store until the target slot exists. Each row added in front lowers m_firstRow, which
// keeps the existing indices valid: storing at row -2 in an empty store makes row 0, then -1 and
// -2, and the target is slot 0.
int CUGMem::SetCell(int col, int row, CUGCell* cell)
{
    if (m_rows.empty()) {
        m_rows.emplace_back();
        m_firstRow = 0;
    }
    while (row < m_firstRow) {
        m_rows.emplace_front();
        --m_firstRow;
    }
    while (row >= m_firstRow + int(m_rows.size()))
        m_rows.emplace_back();
    Row& target = m_rows[size_t(row - m_firstRow)];
    if (target.cols.empty()) {
        target.cols.emplace_back();
        target.firstCol = 0;
    }
    while (col < target.firstCol) {
        target.cols.emplace_front();
        --target.firstCol;
    }
    while (col >= target.firstCol + int(target.cols.size()))
        target.cols.emplace_back();
    std::unique_ptr<CUGCell>& slot = target.cols[size_t(col - target.firstCol)];
    if (!slot)
        slot = std::make_unique<CUGCell>();
    cell->CopyInfoTo(slot.get());
    return 0;
}

// A row that is not stored still gives 0. Erasing moves the rows behind it down by one index, so
// after row 2 goes, the former row 3 answers to 2.
int CUGMem::DeleteRow(int row)
{
    Row* found = FindRow(row);
    if (found == nullptr)
        return 0;
    for (auto& cell : found->cols)
        FreeCell(cell);
    m_rows.erase(m_rows.begin() + (row - m_firstRow));
    if (m_rows.empty())
        m_firstRow = 0;
    return 0;
}

int CUGMem::Empty()
{
    for (Row& row : m_rows) {
        for (auto& cell : row.cols)
            FreeCell(cell);
    }
    m_rows.clear();
    m_firstRow = 0;
    m_findCol = 0;
    m_findRow = 0;
    return 0;
}

int CUGMem::GetPrevNonBlankCol(int* col, int row)
{
    Row* found = FindRow(row);
    if (found == nullptr || found->cols.empty())
        return 1;
    // Columns to the left of the given one, from the nearest stored one on; a column beyond the
    // stored ones sees all of them, the last included.
    const int lastStored = found->firstCol + int(found->cols.size()) - 1;
    // The lower bound of 0 keeps heading columns out. With columns 0 to 3 stored and *col at 10,
    // the walk runs from 3 down to 0.
    for (int c = std::min(*col - 1, lastStored); c >= std::max(0, found->firstCol); --c) {
        CUGCell* cell = FindCell(*found, c);
        if (cell != nullptr && cell->GetTextLength() > 0) {
            *col = c;
            return 0;
        }
    }
    return 1;
}

int CUGMem::SheetRows() const
{
    if (m_ctrl != nullptr)
        return m_ctrl->GetNumberRows();
    // Heading rows do not count: rows -1 to 4 give -1 + 6 = 5.
    return m_rows.empty() ? 0 : m_firstRow + int(m_rows.size());
}

int CUGMem::SheetCols() const
{
    if (m_ctrl != nullptr)
        return m_ctrl->GetNumberCols();
    int cols = 0;
    for (const Row& row : m_rows)
        cols = std::max(cols, row.firstCol + int(row.cols.size()));
    return cols;
}

// The walk starts one step past the given cell and wraps around the sheet. The search position is
// reloaded from the caller each time, so a search continues by passing the last hit back in.
int CUGMem::FindNext(std::string* text, int* col, int* row, int flags)
{
    const bool partial = (flags & UG_FIND_PARTIAL) != 0;
    const bool noCase = (flags & UG_FIND_CASEINSENSITIVE) != 0;
    const bool backwards = (flags & UG_FIND_UP) != 0;
    const bool allColumns = (flags & UG_FIND_ALLCOLUMNS) != 0;
    const int rows = SheetRows();
    const int cols = SheetCols();
    // This changes the caller's string itself.
    if (noCase)
        std::transform(text->begin(), text->end(), text->begin(), platform::AsciiUpper);
    m_findCol = *col;
    m_findRow = *row;

    // One step of the search position; true when the step entered another row.
    auto step = [&]() {
        if (allColumns) {
            m_findCol += backwards ? -1 : 1;
            if (m_findCol >= cols) {
                m_findCol = 0;
                m_findRow = m_findRow + 1 >= rows ? 0 : m_findRow + 1;
                return true;
            }
            if (m_findCol < 0) {
                m_findCol = cols - 1;
                m_findRow = m_findRow - 1 < 0 ? rows - 1 : m_findRow - 1;
                return true;
            }
            return false;
        }
        m_findRow += backwards ? -1 : 1;
        if (m_findRow >= rows)
            m_findRow = 0;
        if (m_findRow < 0)
            m_findRow = rows - 1;
        return true;
    };

    step();
    int rowSteps = 0;
    // The first step is not counted, and the limit lets an all-column search that began mid-row
    // return to that row and see the cells before its start.
    while (rowSteps <= rows) {
        Row* found = FindRow(m_findRow);
        if (found == nullptr) {
            // A row the store never held is passed over as a whole.
            if (allColumns)
                m_findCol = backwards ? 0 : cols - 1;
            // The column now stands at the row's edge, so the next step is sure to enter another
            // row.
            ++rowSteps;
            step();
            continue;
        }
        CUGCell* cell = FindCell(*found, m_findCol);
        if (cell != nullptr) {
            const char* shown = cell->GetText();
            std::string candidate = shown != nullptr ? shown : "";
            if (partial && noCase)
                std::transform(candidate.begin(), candidate.end(), candidate.begin(), platform::AsciiUpper);
            // An empty search text matches any stored cell in the partial test, but none in the
            // whole-text test.
            bool match;
            if (partial)
                match = candidate.find(*text) != std::string::npos;
            else
                match = !candidate.empty() && (noCase ? platform::EqualsNoCase(candidate, *text) : candidate == *text);
            if (match) {
                *col = m_findCol;
                *row = m_findRow;
                return 0;
            }
        }
        if (step())
            ++rowSteps;
    }
    return 1;
}
