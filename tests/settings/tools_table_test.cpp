// The tools table on an offscreen window: its headings and column widths, the walk over the
// editable cells with Tab, Shift+Tab, Enter and F2, typing and Esc, numbers that do not read, the
// calculator pick, the row notification and the row highlight.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <memory>
#include <string>

#include "panel/grid/ug_ctrl_wnd.h"
#include "panel/views/settings/tools_table.h"

namespace {

// Counts how often the focus frame is drawn and still draws it through the base class, so the
// table behaves as usual. The row highlight test reads the count to see that a refresh without the
// focus painted the frame.
class CountingTable : public MyCugTools {
public:
    void OnDrawFocusRect(QPainter* dc, UGRect* rect) override
    {
        ++focusRects;
        MyCugTools::OnDrawFocusRect(dc, rect);
    }
    int focusRects = 0;
};

// Three tools: rows 0 and 2 turning tools (radius editable, diameter "--"), row 1 a drill.
class TableRig {
public:
    // Fills columns 1 to 4 with their own numbers, so a test knows a cell's text from its column:
    // (2, 0) holds "2". The last two columns hold "0.4" and a read-only "--", and which is which
    // depends on the row.
    TableRig()
    {
        host.resize(640, 240);
        table.m_fontDescription = UGDescribeFont(host.font());
        table.AttachGrid(&host);
        for (int row = 0; row < 3; ++row) {
            table.AppendRow();
            table.QuickSetText(0, row, "tool" + std::to_string(row));
            for (int col = 1; col <= 4; ++col)
                table.QuickSetText(col, row, std::to_string(col));
            const int unused = row == 1 ? MyCugTools::kRadiusCol : MyCugTools::kDiameterCol;
            const int used = row == 1 ? MyCugTools::kDiameterCol : MyCugTools::kRadiusCol;
            table.QuickSetText(used, row, "0.4");
            CUGCell cell;
            // The cell is changed in a local copy, so without the SetCell below neither the "--"
            // nor the read-only flag would reach the table.
            table.GetCell(unused, row, &cell);
            cell.SetText("--");
            cell.SetReadOnly(1);
            table.SetCell(unused, row, &cell);
        }
        host.show();
        host.activateWindow();
        // A constructor cannot use the ASSERT macros, which return from the function, so a window
        // that never becomes active is recorded as a failure and the setup goes on. The window has
        // to be active before the cells can take the keyboard focus.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&host));
        Cells()->setFocus();
        // Delivers the pending focus and paint events, so that the test starts with the focus
        // settled.
        QApplication::processEvents();
    }
    QWidget* Cells() { return table.GetWindow()->m_grid; }
    // A null text is turned into an empty one, as a std::string must not be built from null.
    std::string Text(int col, int row)
    {
        const char* text = table.QuickGetText(col, row);
        return text ? text : "";
    }
    // The editor may be either kind of Qt text widget. With no editor open both casts give null
    // and the result is empty, just as for an empty editor, so check IsEditing first.
    QString EditorText()
    {
        QWidget* editor = table.GetEditCtrl();
        if (auto* plain = qobject_cast<QPlainTextEdit*>(editor))
            return plain->toPlainText();
        if (auto* line = qobject_cast<QLineEdit*>(editor))
            return line->text();
        return {};
    }
    // Replaces the whole text without sending keys. Nothing happens when no editor is open.
    void SetEditorText(const QString& text)
    {
        QWidget* editor = table.GetEditCtrl();
        if (auto* plain = qobject_cast<QPlainTextEdit*>(editor))
            plain->setPlainText(text);
        else if (auto* line = qobject_cast<QLineEdit*>(editor))
            line->setText(text);
    }

    // Declared before the table, so it is destroyed after it: the table is attached to this window
    // and must not outlive it.
    QWidget host;
    CountingTable table;
};

TEST(ToolsTable, SetUpGivesHeadingsAndWidths)
{
    TableRig rig;
    MyCugTools& table = rig.table;
    EXPECT_EQ(table.GetNumberCols(), 7);
    // Starts with the heading of column -1, the one beside the rows, so column c is found at c +
    // 1: column 6 reads headings[7], "Ø".
    const char* headings[] = {"Číslo", "Nástroj", "Prim.X", "Prim.Z", "Sek.X", "Sek.Z", "R", "Ø"};
    for (int col = -1; col < 7; ++col)
        EXPECT_STREQ(table.QuickGetText(col, -1), headings[col + 1]) << col;
    // Measured in the table's own font, so the expected widths hold whatever font the platform
    // supplies.
    const QFontMetrics metrics(*table.GetFont(table.m_tableFont));
    auto extra = [&](int col) { return table.GetColWidth(col) - metrics.horizontalAdvance(headings[col + 1]); };
    EXPECT_EQ(extra(1), 24);
    EXPECT_EQ(extra(4), 24);
    EXPECT_EQ(extra(5), 48);  // the radius and diameter columns are 24 pixels wider
    EXPECT_EQ(extra(6), 48);
    EXPECT_EQ(table.m_minNameWidth, metrics.horizontalAdvance(MyCugTools::kNameSample));
    EXPECT_EQ(table.GetColWidth(0), table.m_minNameWidth + 24);

    // The name column is never sized below its sample text.
    int width = 10;
    table.OnColSizing(0, &width);
    EXPECT_EQ(width, table.m_minNameWidth);
    width = 10;
    table.OnColSizing(1, &width);
    EXPECT_EQ(width, 10);
}

TEST(ToolsTable, TabEnterAndF2WalkTheEditableCells)
{
    // The start cell, the key, then the cell expected to be current and whether its editor is
    // open. Shift+Tab from (1, 1) ends at column 5 of row 0, since column 6 there is "--".
    const struct {
        int col, row;
        Qt::Key key;
        bool shift;
        int currentCol, currentRow;
        bool editing;
    } cases[] = {
        {4, 0, Qt::Key_Tab, false, 5, 0, true},
        {5, 0, Qt::Key_Tab, false, 1, 1, true},      // past the diameter's "--" into the next row
        {6, 1, Qt::Key_Tab, false, 1, 2, true},      // column 6 goes on in column 1 of the next row
        {6, 2, Qt::Key_Tab, false, 0, 2, false},     // the last row: to the read-only name, no editor
        {1, 1, Qt::Key_Backtab, true, 5, 0, true},   // back to the previous row's last editable column
        {1, 0, Qt::Key_Backtab, true, 0, 0, false},  // row 0: to the name, no editor
        {3, 1, Qt::Key_Backtab, true, 2, 1, true},
        {0, 1, Qt::Key_Return, false, 1, 1, true},  // Enter on the name edits column 1
        {3, 2, Qt::Key_F2, false, 3, 2, true},
        {5, 1, Qt::Key_F2, false, 6, 1, true},  // F2 on "--" edits the next editable cell
    };
    for (const auto& c : cases) {
        // A new table for each case, so an editor left open or a moved cell does not carry over
        // into the next.
        TableRig rig;
        MyCugTools& table = rig.table;
        table.GotoCell(c.col, c.row);
        QTest::keyClick(rig.Cells(), c.key, c.shift ? Qt::ShiftModifier : Qt::NoModifier);
        // Needs c to be a reference into the array; with a copy the subtraction would give no
        // index.
        const int index = int(&c - cases);
        EXPECT_EQ(table.GetCurrentCol(), c.currentCol) << index;
        EXPECT_EQ(table.GetCurrentRow(), c.currentRow) << index;
        EXPECT_EQ(table.IsEditing() != 0, c.editing) << index;
        if (c.editing) {
            EXPECT_EQ(table.GetEditCol(), c.currentCol) << index;
            EXPECT_EQ(table.GetEditRow(), c.currentRow) << index;
        }
    }
}

TEST(ToolsTable, TypingOpensTheEditorButEscapeDoesNothing)
{
    TableRig rig;
    MyCugTools& table = rig.table;
    table.GotoCell(2, 0);
    QTest::keyClick(rig.Cells(), Qt::Key_Escape);
    EXPECT_FALSE(table.IsEditing());
    // The cell holds "2", and the editor is expected to hold "7" alone: the typed key replaces the
    // text and is not lost in opening the editor.
    QTest::keyClick(rig.Cells(), Qt::Key_7);
    ASSERT_TRUE(table.IsEditing());
    EXPECT_EQ(rig.EditorText(), "7");
}

TEST(ToolsTable, NumbersThatDoNotReadAreRefused)
{
    TableRig rig;
    MyCugTools& table = rig.table;
    table.GotoCell(2, 0);
    // An accepted text is stored as typed: " -2.5 " keeps its blanks and "1e2" does not become
    // "100". An empty text and "inf" are refused like letters.
    const struct {
        const char* typed;
        bool taken;
    } cases[] = {{"abc", false}, {"1.5x", false}, {"", false}, {"inf", false}, {" -2.5 ", true}, {"1e2", true}};
    for (const auto& c : cases) {
        table.StartEditAt(2, 0, 0);
        ASSERT_TRUE(table.IsEditing()) << c.typed;
        rig.SetEditorText(c.typed);
        QTest::keyClick(table.GetEditCtrl(), Qt::Key_Return);
        if (c.taken) {
            EXPECT_EQ(rig.Text(2, 0), c.typed) << c.typed;
            if (table.IsEditing())  // Enter went on to the next cell
                QTest::keyClick(table.GetEditCtrl(), Qt::Key_Escape);
            // Puts the starting text back, since a refused entry is checked against "2".
            table.QuickSetText(2, 0, "2");
        } else {
            EXPECT_TRUE(table.IsEditing()) << c.typed;  // the editor stays for the user to mend
            EXPECT_EQ(table.GetEditCol(), 2);
            EXPECT_EQ(rig.Text(2, 0), "2") << c.typed;
            QTest::keyClick(table.GetEditCtrl(), Qt::Key_Escape);
            EXPECT_FALSE(table.IsEditing());
            EXPECT_EQ(rig.Text(2, 0), "2");
        }
    }
}

TEST(ToolsTable, CalculatorPickStoresTheValueShort)
{
    // The cell's text, the start value the picker must be given, its answer, and the text expected
    // afterwards. "abc" does not read, so the pick starts from 0. The cancelled case writes 9.0
    // all the same, which must not reach the cell.
    const struct {
        const char* before;
        double start;
        bool confirmed;
        double picked;
        const char* after;
    } cases[] = {
        {"1.5", 1.5, true, 2.50, "2.5"},
        {"abc", 0.0, true, 3.0, "3"},
        {"0.4", 0.4, false, 9.0, "0.4"},  // cancelled
        {"-1e-7", -1e-7, true, 0.000125, "0.000125"},
    };
    for (const auto& c : cases) {
        TableRig rig;
        MyCugTools& table = rig.table;
        table.QuickSetText(3, 2, c.before);
        int calls = 0;
        table.SetPicker([&](double start, const QRect&, double* picked) {
            ++calls;
            EXPECT_DOUBLE_EQ(start, c.start);
            CUGCell cell;
            // Read from inside the picker, while OnPickValue is still running, as the mark is gone
            // once it returns, after a cancelled pick too.
            table.GetCell(3, 2, &cell);
            EXPECT_EQ(cell.GetBackColor(), UGGetSysColor(UG_COLOR_BTNFACE));  // marked while picking
            *picked = c.picked;
            return c.confirmed;
        });
        table.OnPickValue(3, 2);
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(rig.Text(3, 2), c.after) << c.before;
        CUGCell cell;
        table.GetCell(3, 2, &cell);
        EXPECT_NE(cell.GetBackColor(), UGGetSysColor(UG_COLOR_BTNFACE));
    }
}

TEST(ToolsTable, EllipsisButtonPicksLaterAndReadOnlyCellsAreNotPicked)
{
    TableRig rig;
    MyCugTools& table = rig.table;
    int calls = 0;
    table.SetPicker([&](double, const QRect&, double* picked) {
        ++calls;
        *picked = 7;
        return true;
    });
    EXPECT_EQ(table.OnCellTypeNotify(table.m_ellipsisIndex, 1, 1, UGCT_ELLIPSISBUTTONCLICK, 0), 1);
    EXPECT_EQ(calls, 0);  // posted: picked once the click is over
    QApplication::processEvents();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(rig.Text(1, 1), "7");
    // Both cells are read-only, so the picker is not called and the count stays at 1.
    table.OnPickValue(MyCugTools::kRadiusCol, 1);  // "--" of the drill
    table.OnPickValue(0, 0);                       // a name
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(rig.Text(MyCugTools::kRadiusCol, 1), "--");
}

TEST(ToolsTable, RowChangeIsToldAndTheNameOfTheCurrentRowIsMarked)
{
    TableRig rig;
    MyCugTools& table = rig.table;
    std::vector<int> told;
    table.SetRowChangeHandler([&](int row) { told.push_back(row); });
    table.GotoCell(2, 2);
    // One move gives exactly one notification, carrying the new row.
    EXPECT_EQ(told, std::vector<int>{2});
    EXPECT_TRUE(table.IsSelected(0, 2));

    // The colours depend on the focus, so without it the highlight expected below would not
    // appear.
    ASSERT_TRUE(table.m_hasFocus);
    table.RefreshRowColors();
    EXPECT_EQ(table.m_colorsOutdated, 0);
    for (int row = 0; row < 3; ++row) {
        CUGCell cell;
        table.GetCell(0, row, &cell);
        const bool marked = row == 2;
        EXPECT_EQ(cell.GetBackColor(), UGGetSysColor(marked ? UG_COLOR_HIGHLIGHT : UG_COLOR_WINDOW)) << row;
        EXPECT_EQ(cell.GetTextColor(), UGGetSysColor(marked ? UG_COLOR_HIGHLIGHTTEXT : UG_COLOR_WINDOWTEXT)) << row;
    }

    // Without the focus the name is drawn plainly and the current cell keeps its focus frame.
    QLineEdit elsewhere(&rig.host);
    elsewhere.show();
    elsewhere.setFocus();
    QApplication::processEvents();
    ASSERT_FALSE(table.m_hasFocus);
    // Losing the focus marks the colours as outdated; the refresh below then applies them.
    ASSERT_EQ(table.m_colorsOutdated, 1);
    // Drops the frames drawn so far, so that those counted below come from the refresh.
    rig.table.focusRects = 0;
    table.RefreshRowColors();
    EXPECT_GE(rig.table.focusRects, 1);
    CUGCell cell;
    table.GetCell(0, 2, &cell);
    EXPECT_EQ(cell.GetBackColor(), UGGetSysColor(UG_COLOR_WINDOW));
    EXPECT_FALSE(rig.table.GetWindow()->m_grid->HasFocusFlag());
}

}  // namespace
