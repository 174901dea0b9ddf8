// The memory store: cells by row and column with headings at negative indices, deleting, emptying,
// the search and the look-up of the text that runs into a cell.
#include <gtest/gtest.h>

#include "panel/grid/ug_data_source.h"

namespace {

void Put(CUGMem& store, int col, int row, const std::string& text)
{
    CUGCell cell;
    cell.SetText(text);
    store.SetCell(col, row, &cell);
}

std::string Read(CUGMem& store, int col, int row)
{
    CUGCell cell;
    if (store.GetCell(col, row, &cell) != 0)
        return "<none>";
    const char* text = cell.GetText();
    return text != nullptr ? text : "<empty>";
}

class CountedObject : public CUGCellObject {
public:
    explicit CountedObject(int* alive) : m_alive(alive) { ++*m_alive; }
    ~CountedObject() override { --*m_alive; }

private:
    int* m_alive;
};

}  // namespace

TEST(MemoryStore, StoringCreatesTheRowsAndColumnsUpToTheCell)
{
    CUGMem store;
    Put(store, 5, 3, "x");
    EXPECT_EQ(store.FirstRow(), 0);
    EXPECT_EQ(store.RowCount(), 4);
    CUGCell untouched;
    untouched.SetText("mine");
    EXPECT_EQ(store.GetCell(4, 3, &untouched), 1);  // a node without a cell
    EXPECT_EQ(std::string(untouched.GetText()), "mine");
    EXPECT_EQ(store.GetCell(5, 4, &untouched), 1);  // no such row
    EXPECT_EQ(Read(store, 5, 3), "x");
}

TEST(MemoryStore, HeadingIndicesStayApartFromTheData)
{
    // Row numbers written at column -1 and heading texts at row -1 must not move the data cells.
    CUGMem store;
    Put(store, 0, 0, "a0");
    Put(store, 1, 0, "b0");
    Put(store, 0, 1, "a1");
    Put(store, -1, 0, "row 1");
    Put(store, -1, 1, "row 2");
    Put(store, 0, -1, "A");
    Put(store, -1, -1, "corner");
    Put(store, 2, 1, "c1");
    const struct {
        int col, row;
        const char* text;
    } expected[] = {
        {0, 0, "a0"},     {1, 0, "b0"}, {0, 1, "a1"},       {2, 1, "c1"},     {-1, 0, "row 1"},
        {-1, 1, "row 2"}, {0, -1, "A"}, {-1, -1, "corner"}, {1, 1, "<none>"}, {-2, 0, "<none>"},
    };
    for (const auto& e : expected)
        EXPECT_EQ(Read(store, e.col, e.row), e.text) << e.col << "," << e.row;
    EXPECT_EQ(store.FirstRow(), -1);
}

TEST(MemoryStore, SetCellReplacesTheStoredMask)
{
    CUGMem store;
    CUGCell first;
    first.SetText("t");
    first.SetReadOnly(1);
    store.SetCell(0, 0, &first);
    CUGCell second;
    second.SetText("u");
    store.SetCell(0, 0, &second);
    CUGCell read;
    read.SetPropertyFlags(0);
    store.GetCell(0, 0, &read);
    EXPECT_FALSE(read.IsPropertySet(UGCELL_READONLY_SET));
    EXPECT_EQ(std::string(read.GetText()), "u");
}

TEST(MemoryStore, DeletingARowMovesTheLaterRowsUpAndFreesTheCellsOwnings)
{
    int alive = 0;
    CUGMem store;
    for (int row = 0; row < 4; ++row)
        Put(store, 0, row, "r" + std::to_string(row));
    CUGCell owner;
    owner.SetText("owner");
    owner.SetCellObject(new CountedObject(&alive));
    owner.AllocExtraMem(16);
    store.SetCell(1, 2, &owner);
    EXPECT_EQ(alive, 1);

    EXPECT_EQ(store.DeleteRow(2), 0);
    EXPECT_EQ(alive, 0);
    EXPECT_EQ(Read(store, 0, 2), "r3");
    EXPECT_EQ(Read(store, 0, 3), "<none>");
    EXPECT_EQ(store.DeleteRow(10), 0);
    EXPECT_EQ(Read(store, 0, 1), "r1");

    CUGCell second;
    second.SetCellObject(new CountedObject(&alive));
    store.SetCell(0, 0, &second);
    EXPECT_EQ(store.Empty(), 0);
    EXPECT_EQ(alive, 0);
    EXPECT_EQ(store.RowCount(), 0);
    EXPECT_EQ(Read(store, 0, 0), "<none>");
}

TEST(MemoryStore, SearchStepsFirstAndWraps)
{
    CUGMem store;
    Put(store, 0, 0, "alpha");
    Put(store, 0, 2, "Beta");
    Put(store, 1, 1, "alphabet");
    Put(store, 0, 4, "");  // stored without text
    struct Case {
        const char* text;
        int col, row, flags;
        int result, foundCol, foundRow;
    } cases[] = {
        {"alpha", 0, 0, 0, 0, 0, 0},                       // wraps round to the start
        {"beta", 0, 0, 0, 1, 0, 0},                        // case matters
        {"beta", 0, 0, UG_FIND_CASEINSENSITIVE, 0, 0, 2},  // unless told
        {"bet", 0, 0, UG_FIND_PARTIAL | UG_FIND_CASEINSENSITIVE, 0, 0, 2},
        {"alpha", 0, 0, UG_FIND_PARTIAL | UG_FIND_ALLCOLUMNS, 0, 1, 1},  // row by row, all columns
        {"alpha", 0, 2, UG_FIND_UP, 0, 0, 0},
        {"", 0, 0, 0, 1, 0, 0},  // an empty cell never matches a whole-text search
    };
    for (const Case& c : cases) {
        std::string text = c.text;
        int col = c.col, row = c.row;
        EXPECT_EQ(store.FindNext(&text, &col, &row, c.flags), c.result) << c.text << " flags " << c.flags;
        if (c.result == 0) {
            EXPECT_EQ(col, c.foundCol) << c.text;
            EXPECT_EQ(row, c.foundRow) << c.text;
        }
    }
}

TEST(MemoryStore, PreviousTextToTheLeft)
{
    CUGMem store;
    Put(store, 0, 0, "long text");
    Put(store, 1, 0, "");
    Put(store, -1, 0, "heading");
    int col = 2;  // beyond the stored columns: every stored one counts, the last included
    EXPECT_EQ(store.GetPrevNonBlankCol(&col, 0), 0);
    EXPECT_EQ(col, 0);
    col = 1;
    EXPECT_EQ(store.GetPrevNonBlankCol(&col, 0), 0);
    EXPECT_EQ(col, 0);
    col = 0;  // nothing left of column 0 counts, the side heading neither
    EXPECT_EQ(store.GetPrevNonBlankCol(&col, 0), 1);
    col = 3;
    EXPECT_EQ(store.GetPrevNonBlankCol(&col, 5), 1);
}
