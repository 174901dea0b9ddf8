// CUGDataSource: where the grid's cells live, with the data-side hooks of editing and moving (all
// allowing by default), and CUGMem, the in-memory store that every sheet owns.
#pragma once

#include <deque>
#include <memory>
#include <string>

#include "panel/grid/ug_cell.h"

class CUGCtrl;
class QWidget;

// Search flags of FindFirst / FindNext.
enum UGFindFlags : int {
    UG_FIND_PARTIAL = 1,
    UG_FIND_CASEINSENSITIVE = 2,
    UG_FIND_UP = 4,
    UG_FIND_ALLCOLUMNS = 8,
};

// Results are 0 for success, 1 where a row, column or cell does not exist, and -1 for an operation the
// source does not offer. The slots without a name keep their places and never get called.
class CUGDataSource {
public:
    virtual ~CUGDataSource() = default;

    void SetCtrl(CUGCtrl* ctrl) { m_ctrl = ctrl; }
    CUGCtrl* GetCtrl() const { return m_ctrl; }

    virtual int Reserved1(int, int) { return -1; }
    virtual int Reserved2() { return 0; }
    virtual int Reserved3(int, int) { return -1; }
    virtual int Reserved4() { return -1; }
    virtual int Reserved5() { return -1; }
    virtual int Reserved6(int, int) { return -1; }
    virtual int GetNumRows() { return -1; }
    virtual int Reserved8() { return -1; }
    virtual int Reserved9(int, int) { return -1; }
    virtual int Reserved10(int, int) { return -1; }
    virtual int Reserved11(int, int) { return -1; }
    virtual int Reserved12(int, int) { return -1; }
    virtual int AppendRow() { return -1; }
    virtual int InsertRow(int) { return -1; }
    virtual int AppendCol() { return -1; }
    virtual int InsertCol(int) { return -1; }
    virtual int DeleteRow(int) { return -1; }
    virtual int DeleteCol(int) { return -1; }
    virtual int DeleteCell(int, int) { return -1; }
    virtual int Empty() { return -1; }
    virtual int GetCell(int, int, CUGCell*) { return -1; }
    virtual int SetCell(int, int, CUGCell*) { return -1; }
    virtual int FindFirst(std::string*, int*, int*, int) { return -1; }
    virtual int FindNext(std::string*, int*, int*, int) { return -1; }
    virtual int SortBy(int*, int, int) { return -1; }
    virtual int SortByCol(int, int) { return -1; }
    virtual int Reserved27(int, int, int) { return -1; }
    virtual int Reserved28(int, int, int) { return -1; }
    virtual int Reserved29(int, int, int) { return -1; }
    virtual int OnHitBottom(int, int, int*) { return -1; }
    virtual void OnRowChange(int, int) {}
    virtual void OnColChange(int, int) {}
    virtual int OnCanMove(int, int, int, int) { return 1; }
    virtual int Reserved34() { return -1; }
    virtual int Reserved35() { return -1; }
    virtual int Reserved36() { return -1; }
    virtual int OnEditStart(int, int, QWidget**) { return 1; }
    virtual int OnEditVerify(int, int, QWidget*, unsigned*) { return 1; }
    virtual int OnEditFinish(int, int, QWidget*, const std::string&, int) { return 1; }
    virtual int OnEditContinue(int, int, int*, int*) { return 1; }
    virtual int GetPrevNonBlankCol(int*, int) { return -1; }

protected:
    CUGCtrl* m_ctrl = nullptr;
};

// Cells by row and column, headings at negative indices. Rows and columns come into being when a
// cell is stored in them (with every row or column between it and the existing ones); an index keeps
// meaning the same row and column whatever is stored in front of it.
class CUGMem : public CUGDataSource {
public:
    ~CUGMem() override;

    int AppendRow() override { return 0; }
    int DeleteRow(int row) override;
    int Empty() override;
    int GetCell(int col, int row, CUGCell* cell) override;
    int SetCell(int col, int row, CUGCell* cell) override;
    int FindNext(std::string* text, int* col, int* row, int flags) override;
    int GetPrevNonBlankCol(int* col, int row) override;

    // Whether the row holds nodes (the store's extent, for tests and searches).
    bool HasRow(int row) const;
    int FirstRow() const { return m_firstRow; }
    int RowCount() const { return int(m_rows.size()); }

private:
    struct Row {
        int firstCol = 0;
        std::deque<std::unique_ptr<CUGCell>> cols;
    };
    Row* FindRow(int row);
    const Row* FindRow(int row) const;
    static CUGCell* FindCell(Row& row, int col);
    static void FreeCell(std::unique_ptr<CUGCell>& cell);
    int SheetRows() const;
    int SheetCols() const;

    std::deque<Row> m_rows;
    int m_firstRow = 0;
    int m_findCol = 0;
    int m_findRow = 0;
};
