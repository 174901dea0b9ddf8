// COXGridList: a report list turned into a small grid: dotted grid lines, per-column editability, and
// in-place editing of a cell that travels with Tab (Shift+Tab back), Insert, Up and Down and wraps at
// the ends. The program's watch list (expression and result) is built on it.
#pragma once

#include <QColor>
#include <QLineEdit>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QTreeWidget>
#include <QVector>

class COXGridList;

// The in-place editor: records the key that ended the edit for the list to travel by.
class COXGridEdit : public QLineEdit {
    Q_OBJECT

public:
    explicit COXGridEdit(QWidget* parent = nullptr) : QLineEdit(parent) {}
};

class COXGridList : public QTreeWidget {
    Q_OBJECT

public:
    explicit COXGridList(QWidget* parent = nullptr);

    void InitGrid();
    int GetColumnCount() const { return columnCount(); }
    void SetGridLines(bool show, const QColor& colour, bool redraw = true);
    void GetGridLines(bool& show, QColor& colour) const;
    void SetGridLineOrientation(bool horizontal, bool vertical);
    bool SetTextFont(const QFont* font, bool redraw = true);
    // Column -1 sets every column.
    void SetEditable(bool editable, int column = -1);
    bool IsColumnEditable(int column) const;
    void SetAutoEdit(bool autoEdit) { m_autoEdit = autoEdit; }

    // Starts editing the cell (column -1: the row's first editable column); false when no column is
    // editable. The edit starts once control returns to the event loop; EditCellNow starts it at once.
    bool EditCell(int item, int column = -1);
    COXGridEdit* EditCellNow(int item, int column = -1);
    COXGridEdit* GetGridEdit() const { return m_editor; }
    int EditedColumn() const { return m_editColumn; }
    bool IsEditing() const { return state() == QAbstractItemView::EditingState; }

    bool HitTestCell(const QPoint& point, int& item, int& column, QRect& rect) const;
    QRect GetCellRect(int item, int column) const;
    int GetFocusedItem() const;
    // Sets the text unless CanChangeCell refuses (asked for every column but the first).
    bool SetCellText(int item, int column, const QString& text);

    // The next cell from (row, column) by the steps: rows wrap from the first to the last and back,
    // the column goes to the next editable one in the step's direction, wrapping at the ends. True
    // when the row or the column changed.
    bool NextEditableCell(int rowStep, int columnStep, int& row, int& column) const;
    static bool NextEditableCell(int rowCount, const QVector<bool>& editable, int rowStep, int columnStep, int& row,
                                 int& column);

    // The travel key that ended the last edit, recorded by the editor.
    void RecordEndKey(int key, Qt::KeyboardModifiers modifiers);

    virtual void Beep();

signals:
    void cellChanged(int item, int column, const QString& text);

protected:
    // Asked before a cell of a column other than the first changes; false refuses the change.
    virtual bool CanChangeCell(int item, int column, const QString& text);

    void keyPressEvent(QKeyEvent* event) override;
    void drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;

private:
    friend class COXGridDelegate;
    int FirstEditableColumn() const;
    void SyncEditableFlags();

    bool m_autoEdit = false;
    bool m_gridLines = false;
    bool m_horizontalLines = true;
    bool m_verticalLines = true;
    QColor m_gridColour;
    QVector<bool> m_editable;
    QPointer<COXGridEdit> m_editor;
    int m_editColumn = -1;
    int m_endKey = 0;
    Qt::KeyboardModifiers m_endModifiers;
    bool m_refused = false;
};
