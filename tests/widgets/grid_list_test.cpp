// The grid list: travel between editable cells with wrap, in-place editing by keys, the veto of a
// change, and cancelling.
#include "widgets/grid_list.h"

#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// One call of NextEditableCell: the grid and the steps, the starting cell, then the expected
// result and cell. `editable` has one flag per column, so its length is also the number of
// columns.
struct TravelCase {
    int rows;
    QVector<bool> editable;
    int rowStep, columnStep, row, column;
    bool moved;
    int newRow, newColumn;
};

TEST(COXGridList, NextEditableCellWrapsRowsAndColumns)
{
    // A column step skips columns that are not editable: from column 0 of {true, false, true} a
    // step of 1 passes column 1 and lands on 2, and another wraps to 0 in the same row. A row step
    // keeps the column: row 2 of 3 goes to row 0. If the search finds no other cell, the result is
    // false and the position stays as it was.
    const TravelCase cases[] = {
        {3, {true, false, true}, 0, 1, 0, 0, true, 0, 2},
        {3, {true, false, true}, 0, 1, 0, 2, true, 0, 0},   // Tab in the last editable column
        {3, {true, false, true}, 0, -1, 0, 0, true, 0, 2},  // Shift+Tab in the first
        {3, {true, false}, 0, 1, 1, 0, false, 1, 0},        // the only editable column
        {3, {true, false}, 1, 0, 2, 0, true, 0, 0},         // Down on the last row
        {3, {true, false}, -1, 0, 0, 0, true, 2, 0},        // Up on the first row
        {1, {true, false}, 1, 0, 0, 0, false, 0, 0},        // a one-row list stays
        {1, {true, true}, 0, 1, 0, 0, true, 0, 1},
        {3, {false, false}, 0, 1, 0, 0, false, 0, 0},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const TravelCase& c = cases[i];
        // The call moves the position through these references, so it gets copies and the case
        // keeps its start.
        int row = c.row, column = c.column;
        EXPECT_EQ(COXGridList::NextEditableCell(c.rows, c.editable, c.rowStep, c.columnStep, row, column), c.moved)
            << "case " << i;
        EXPECT_EQ(row, c.newRow) << "case " << i;
        EXPECT_EQ(column, c.newColumn) << "case " << i;
    }
}

// Three rows whose texts name their cells, as r1c0 for row 1, column 0, so a check can tell an
// untouched cell from a changed one. Beeps are counted instead of sounded, and `refuse` turns down
// a change of any cell.
class WatchList : public COXGridList {
public:
    explicit WatchList(int columns)
    {
        setColumnCount(columns);
        for (int i = 0; i < 3; ++i) {
            // The list is the item's parent, which both appends the row and gives the list
            // ownership of it.
            auto* item = new QTreeWidgetItem(this);
            for (int c = 0; c < columns; ++c)
                item->setText(c, QStringLiteral("r%1c%2").arg(i).arg(c));
        }
        resize(300, 200);
    }
    int beeps = 0;
    bool refuse = false;
    void Beep() override { ++beeps; }

protected:
    bool CanChangeCell(int, int, const QString&) override { return !refuse; }
};

// Asked again after each key that may end or move an edit, because the next edit exists only once
// the events have run. Null means that no edit is going on.
COXGridEdit* Editor(COXGridList& list)
{
    QApplication::processEvents();  // edits started by travel begin from the event loop
    return list.IsEditing() ? list.GetGridEdit() : nullptr;
}

TEST(COXGridList, EditsTravelDownAndWrap)
{
    WatchList list(2);
    list.SetEditable(true, 0);
    list.SetEditable(false, 1);
    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    // Column -1 leaves the choice of column to the list; the checks on column 0 show that it takes
    // the editable one.
    COXGridEdit* editor = list.EditCellNow(1, -1);
    ASSERT_NE(editor, nullptr);
    editor->setText(QStringLiteral("p1*2"));
    // Down stores the text in row 1 before moving on, so the cell is checked first and the edit in
    // row 2 after it.
    QTest::keyClick(editor, Qt::Key_Down);
    EXPECT_EQ(list.topLevelItem(1)->text(0), QStringLiteral("p1*2"));
    editor = Editor(list);
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(list.GetFocusedItem(), 2);
    QTest::keyClick(editor, Qt::Key_Down);
    editor = Editor(list);
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(list.GetFocusedItem(), 0);  // wrapped to the first row
    // Wraps the other way, from row 0 back to row 2.
    QTest::keyClick(editor, Qt::Key_Up);
    editor = Editor(list);
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(list.GetFocusedItem(), 2);
    // Escape stores nothing and stays.
    editor->setText(QStringLiteral("dropped"));
    QTest::keyClick(editor, Qt::Key_Escape);
    EXPECT_EQ(Editor(list), nullptr);
    // Still the text given by the constructor, though the editor held another when Escape came.
    EXPECT_EQ(list.topLevelItem(2)->text(0), QStringLiteral("r2c0"));
    EXPECT_EQ(list.GetFocusedItem(), 2);
    EXPECT_FALSE(list.EditCellNow(0, 1));  // a read-only column
}

TEST(COXGridList, TabTravelsAlongTheRowAndARefusalStops)
{
    WatchList list(3);
    // Column 1 is left read-only, so Tab from column 0 has to skip it and reach column 2.
    list.SetEditable(true, 0);
    list.SetEditable(true, 2);
    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    COXGridEdit* editor = list.EditCellNow(0, 0);
    ASSERT_NE(editor, nullptr);
    QTest::keyClick(editor, Qt::Key_Tab);
    editor = Editor(list);
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(list.EditedColumn(), 2);
    // Set only now, so that the Tab above could leave its cell unhindered; from here on
    // CanChangeCell turns down the new text and the cell keeps r0c2.
    list.refuse = true;
    editor->setText(QStringLiteral("vetoed"));
    QTest::keyClick(editor, Qt::Key_Insert);
    EXPECT_EQ(Editor(list), nullptr);  // the refusal ends the travel
    EXPECT_EQ(list.topLevelItem(0)->text(2), QStringLiteral("r0c2"));
}

TEST(COXGridList, TypingStartsAnEditWithTheCharacterOrBeeps)
{
    WatchList list(2);
    list.SetAutoEdit(true);
    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    list.setCurrentItem(list.topLevelItem(1));
    // No column has been made editable yet, so there is no cell to edit, and the key typed next
    // can only beep.
    EXPECT_FALSE(list.EditCell(1, -1));
    QTest::keyClick(&list, '7');
    EXPECT_EQ(list.beeps, 1);
    list.SetEditable(true, 0);
    // The same key now starts an edit in row 1, the current item. The character replaces the old
    // text r1c0 instead of joining it, and the caret stands after it, so further typing continues
    // the number.
    QTest::keyClick(&list, '7');
    COXGridEdit* editor = Editor(list);
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->text(), QStringLiteral("7"));
    EXPECT_EQ(editor->cursorPosition(), 1);
}

}  // namespace
