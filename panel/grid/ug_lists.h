// The grid's small containers: the indexed pointer list of registered objects, the list of cells and
// ranges a window must repaint, and the blocks of selected cells of a sheet.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "panel/grid/ug_defs.h"

class CUGCtrl;
struct CUGGridInfo;

// Registered objects (cell types, fonts) by index. Entries are never removed; the list owns nothing.
class CUGPtrList {
public:
    static constexpr int kGrowBy = 10;

    int AddPointer(void* pointer, long param = 0, const std::array<unsigned char, 16>* record = nullptr);
    void* GetPointer(int index) const;
    long GetParam(int index) const;
    int SetParam(int index, long value);
    int GetCount() const { return m_count; }
    int GetCapacity() const { return int(m_entries.size()); }

private:
    struct Entry {
        bool inUse = false;
        void* pointer = nullptr;
        long param = 0;
        std::array<unsigned char, 16> record{};
    };
    std::vector<Entry> m_entries;
    int m_count = 0;
};

// The cells that the next painting of a window draws: rectangles with their bounding box, and a
// separate list of single cells.
class CUGCellRangeList {
public:
    void AddRange(int startCol, int startRow, int endCol, int endRow);
    void AddCell(int col, int row) { AddRange(col, row, col, row); }
    void GrowFirst(int startCol, int startRow, int endCol, int endRow);
    void AddSingleCell(int col, int row) { m_cells.push_back({col, row}); }
    int InRange(int col, int row) const;
    int HasCell(int col, int row) const;
    void Clear();
    bool IsEmpty() const { return m_ranges.empty(); }
    // The listed rectangles, normalised: left and right are columns, top and bottom rows, inclusive.
    std::vector<UGRect> Ranges() const;
    int RangeCount() const { return int(m_ranges.size()); }

private:
    struct Range {
        int startCol, startRow, endCol, endRow;
    };
    struct Cell {
        int col, row;
    };
    std::vector<Range> m_ranges;
    std::vector<Cell> m_cells;
    int m_minCol = 0, m_maxCol = 0, m_minRow = 0, m_maxRow = 0;
};

// The selected blocks of a sheet, in creation order, and the block the user is dragging out.
class CUGMultiSelect {
public:
    enum Mode { kOff = 0, kCells = 1, kRows = 2 };

    CUGMultiSelect(CUGCtrl* ctrl, CUGGridInfo* sheet) : m_ctrl(ctrl), m_sheet(sheet) {}
    virtual ~CUGMultiSelect() = default;

    int ClearAll();
    int StartBlock(int col, int row);
    int EndBlock(int col, int row);
    int OnLClick(int col, int row, unsigned keyFlags);
    int OnRClick(int col, int row, unsigned keyFlags);
    int OnKeyMove(int col, int row);
    int OnMouseDrag(int col, int row, unsigned keyFlags);
    int GetOrigin(int* col, int* row) const;
    int GetTotalRange(int* left, int* top, int* right, int* bottom) const;
    int GetNumberBlocks() const { return int(m_blocks.size()); }
    int IsSelected(int col, int row, int* block = nullptr) const;
    int SetMode(int mode);
    int GetMode() const { return m_mode; }
    void GetLastClicked(int* col, int* row) const
    {
        *col = m_lastCol;
        *row = m_lastRow;
    }

private:
    struct Block {
        int startCol, endCol, startRow, endRow;
        int left, right, top, bottom;
        int selected;
    };
    void Normalise(Block& block) const;
    void ReportBlock(const Block& block);
    bool ShiftHeld() const;
    bool CtrlHeld() const;

    CUGCtrl* m_ctrl;
    CUGGridInfo* m_sheet;
    std::vector<Block> m_blocks;
    bool m_blockInProgress = false;
    int m_startCol = 0, m_startRow = 0;
    int m_mode = kOff;
    bool m_blockJustStarted = false;
    int m_lastCol = -1, m_lastRow = -1;
    int m_originCol = -1, m_originRow = -1;
};
