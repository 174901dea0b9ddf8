// The grid control's windows: the composite control window and its parts (cell area, headings,
// corner button, scroll bars, sheet tabs and hint), built on Qt widgets. Each part paints through
// the cell types and turns its input into the control's operations and notifications.
#pragma once

#include <QPointer>
#include <QScrollBar>
#include <QTimer>
#include <QWidget>

#include "panel/grid/ug_defs.h"
#include "panel/grid/ug_lists.h"
#include "panel/grid/ug_scroll_range.h"

class CUGCtrl;
struct CUGGridInfo;
class CUGEdit;
class CUGMaskedEdit;
class QKeyEvent;
class QPainter;

// The desktop system's key number of a Qt key (0 when it has none), and the mouse key flags of the
// modifiers and buttons of an input event.
unsigned UGVirtualKey(int qtKey);
unsigned UGKeyFlags(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons = Qt::NoButton);

// The cell area.
class CUGGrid : public QWidget {
    Q_OBJECT

public:
    CUGGrid(CUGCtrl* ctrl, QWidget* parent);

    void RedrawCell(int col, int row);
    void RedrawRange(int startCol, int startRow, int endCol, int endRow);
    void Moved();
    void DrawCells(QPainter* dc, const QRect& area);
    bool HasFocusFlag() const { return m_hasFocus; }
    void SetFocusFlag(bool flag) { m_hasFocus = flag; }
    // One turn of the drag that follows the mouse out of the cell area; true while the pointer
    // stays beyond an edge, so that the timer repeats it.
    bool DragTurn();

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void InvalidateListed();
    void OnKeyDown(unsigned key);
    void OnChar(unsigned key);
    void OnLButtonDown(unsigned flags, QPoint point);
    void OnLButtonUp(unsigned flags, QPoint point);
    void OnRButtonDown(unsigned flags, QPoint point);
    void OnRButtonUp(unsigned flags, QPoint point);
    void OnMouseMove(unsigned flags, QPoint point);

    CUGCtrl* m_ctrl;
    bool m_hasFocus = false;
    bool m_lButtonDown = false;
    bool m_rButtonDown = false;
    bool m_cellTypeCapture = false;  // a cell type took the left press
    int m_keyRepeatCount = 0;
    QPoint m_dragPoint;
    QTimer m_dragTimer;
};

// The column headings above the cell area.
class CUGTopHdg : public QWidget {
    Q_OBJECT

public:
    CUGTopHdg(CUGCtrl* ctrl, QWidget* parent);
    void Update();
    void Moved();
    // The hover test at a point: sets the sizing state and cursor; true on a sizing border.
    bool HoverAt(QPoint point);
    bool IsSizing() const { return m_isSizing; }

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void EndColSizing();

    CUGCtrl* m_ctrl;
    bool m_isSizing = false;
    bool m_canSize = false;
    int m_sizingKind = 0;  // 1 a heading row, 0 a column
    int m_sizingIndex = 0;
    int m_startSize = 0;
    int m_startPos = 0;
    int m_startHeadingHeight = 0;
    bool m_pressedOnCell = false;
};

// The row headings left of the cell area.
class CUGSideHdg : public QWidget {
    Q_OBJECT

public:
    CUGSideHdg(CUGCtrl* ctrl, QWidget* parent);
    void Update();
    void Moved();
    bool HoverAt(QPoint point);

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    CUGCtrl* m_ctrl;
    bool m_isSizing = false;
    bool m_canSize = false;
    int m_sizingKind = 0;  // 1 a row, 0 a heading column
    int m_sizingIndex = 0;
    int m_startSize = 0;
    int m_startPos = 0;
    int m_startSideWidth = 0;
    int m_uniformDivisor = 0;
};

// The corner button where the headings meet.
class CUGCnrBtn : public QWidget {
    Q_OBJECT

public:
    CUGCnrBtn(CUGCtrl* ctrl, QWidget* parent);
    void Update() { repaint(); }

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    CUGCtrl* m_ctrl;
    bool m_isSizing = false;
    bool m_canSize = false;
    bool m_sizingHeight = false;
    bool m_sizingWidth = false;
};

// The scroll bars: their range follows the sheet, their requests move the view.
class CUGVScroll : public QScrollBar {
    Q_OBJECT

public:
    CUGVScroll(CUGCtrl* ctrl, QWidget* parent);
    void Update() { Moved(); }
    void Moved();
    void VScroll(int code, int position);
    const UGScrollRange& Range() const { return m_range; }

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    CUGCtrl* m_ctrl;
    UGScrollRange m_range;
    int m_lastMaxTopRow = -2;
    int m_lastScrollMode = -2;
    int m_lastLockRows = -2;
};

class CUGHScroll : public QScrollBar {
    Q_OBJECT

public:
    CUGHScroll(CUGCtrl* ctrl, QWidget* parent);
    void Update() { Moved(); }
    void Moved();
    void HScroll(int code, int position);

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    CUGCtrl* m_ctrl;
    int m_lastMaxLeftCol = -1;
    int m_lastLockCols = -1;
};

// The sheet tabs: the control never adds a tab, so the window keeps width 0.
class CUGTab : public QWidget {
    Q_OBJECT

public:
    CUGTab(CUGCtrl* ctrl, QWidget* parent);
    void Update() { repaint(); }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QScrollBar* m_scroll;
};

// The hint window of the scroll bars' thumb drags; this system never shows it.
class CUGHint : public QWidget {
    Q_OBJECT

public:
    explicit CUGHint(QWidget* parent);
    int Create() { return 1; }
    void SetText(const QString& text) { m_text = text; }

private:
    QString m_text;
};

// Platform scroll codes of the scroll bar requests.
enum UGScrollCode : int {
    UG_SB_LINEUP = 0,
    UG_SB_LINEDOWN = 1,
    UG_SB_PAGEUP = 2,
    UG_SB_PAGEDOWN = 3,
    UG_SB_THUMBPOSITION = 4,
    UG_SB_THUMBTRACK = 5,
    UG_SB_TOP = 6,
    UG_SB_BOTTOM = 7,
    UG_SB_ENDSCROLL = 8,
};

class CUGCtrlWnd : public QWidget {
    Q_OBJECT

public:
    CUGCtrlWnd(CUGCtrl* ctrl, QWidget* parent);
    ~CUGCtrlWnd() override;
    CUGCtrl* Ctrl() const { return m_ctrl; }

    CUGGrid* m_grid;
    CUGTopHdg* m_topHdg;
    CUGSideHdg* m_sideHdg;
    CUGCnrBtn* m_cnrBtn;
    CUGTab* m_tab;
    CUGVScroll* m_vScroll;
    CUGHScroll* m_hScroll;
    CUGHint* m_hint;
    CUGEdit* m_edit;
    CUGMaskedEdit* m_maskedEdit;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    CUGCtrl* m_ctrl;
};
