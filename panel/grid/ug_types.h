// The cell types besides the normal one: the drop list, check box and side arrows that every grid
// control registers at creation, and the ellipsis type that owners register themselves.
#pragma once

#include <QBrush>
#include <QListWidget>
#include <QPen>
#include <QPointer>
#include <QStringList>

#include "panel/grid/ug_cell_type.h"

class CUGDropListType;

// Messages the types report through OnCellTypeNotify.
enum UGCellTypeMessage : long {
    UGCT_CHECKBOXSET = 53,
    UGCT_ELLIPSISBUTTONCLICK = 100,
    UGCT_DROPLISTSTART = 100,
    UGCT_DROPLISTSELECT = 101,
    UGCT_DROPLISTSELECTEX = 102,
    UGCT_DROPLISTPOSTSELECT = 103,
};

// Style bits of the check box and the button types.
enum UGCheckBoxStyle : uint32_t {
    UGCT_CHECKBOX3DRECESS = 0x100,
    UGCT_CHECKBOX3DRAISED = 0x200,
    UGCT_CHECKBOXROUND = 0x400,
    UGCT_CHECKBOXUSEALIGN = 0x800,
    UGCT_CHECKBOXCHECKMARK = 0x1000,
    UGCT_CHECKBOX3STATE = 0x2000,
    UGCT_CHECKBOXDISABLED = 0x4000,
    UGCT_BUTTONONFOCUS = 0x200,  // the drop list's and ellipsis's button only on the current cell
};

// The list of choices a drop-list cell opens under itself.
class CUGLstBox : public QListWidget {
    Q_OBJECT

public:
    CUGLstBox(CUGCtrl* ctrl, CUGDropListType* type, QWidget* parent);
    bool m_choiceMade = false;

protected:
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void Select();

    CUGCtrl* m_ctrl;
    CUGDropListType* m_type;
};

class CUGDropListType : public CUGCellType {
public:
    CUGDropListType();
    ~CUGDropListType() override;
    const char* GetName() override;
    const UGTypeGuid* GetTypeGuid() override;
    int GetEditArea(UGRect* rect) override;
    int OnLClicked(int col, int row, int updn, UGRect* rect, QPoint* point) override;
    int OnDClicked(int col, int row, UGRect* rect, QPoint* point) override;
    int OnKeyDown(int col, int row, unsigned* key) override;
    int OnCharDown(int col, int row, unsigned* key) override;
    int OnMouseMove(int col, int row, QPoint* point, unsigned keyFlags) override;
    void OnKillFocus(int col, int row, CUGCell* cell) override;
    void OnDraw(QPainter* dc, UGRect* rect, int col, int row, CUGCell* cell, int selected, int current) override;
    void GetBestSize(QPainter* dc, QSize* size, CUGCell* cell) override;

    int StartDropList();
    // The choices of a cell: each ends with a line feed; text after the last one is none.
    static QStringList Choices(const std::string& label);
    CUGLstBox* ListBox() const { return m_listBox; }
    int m_listCol = -1;
    int m_listRow = -1;

private:
    friend class CUGLstBox;
    void CloseList();

    int m_btnWidth;
    bool m_pressed = false;
    UGRect m_btnRect;
    QPointer<CUGLstBox> m_listBox;
};

class CUGCheckBoxType : public CUGCellType {
public:
    CUGCheckBoxType();
    const char* GetName() override;
    const UGTypeGuid* GetTypeGuid() override;
    int OnLClicked(int col, int row, int updn, UGRect* rect, QPoint* point) override;
    int OnDClicked(int col, int row, UGRect* rect, QPoint* point) override;
    int OnCharDown(int col, int row, unsigned* key) override;
    void OnDraw(QPainter* dc, UGRect* rect, int col, int row, CUGCell* cell, int selected, int current) override;
    void GetBestSize(QPainter* dc, QSize* size, CUGCell* cell) override;

    // The box within a cell's inner rectangle.
    static UGRect BoxRect(const UGRect& inner, uint32_t style, int alignment);

private:
    // Toggles the cell when allowed; true when it did. point is null for the space key.
    bool Toggle(int col, int row, const UGRect* rect, const QPoint* point, bool fromKey);
};

class CUGArrowType : public CUGCellType {
public:
    CUGArrowType();
    const char* GetName() override;
    const UGTypeGuid* GetTypeGuid() override;
    void OnDraw(QPainter* dc, UGRect* rect, int col, int row, CUGCell* cell, int selected, int current) override;
    void GetBestSize(QPainter* dc, QSize* size, CUGCell* cell) override;
};

class CUGEllipsisType : public CUGCellType {
public:
    CUGEllipsisType();
    const char* GetName() override;
    const UGTypeGuid* GetTypeGuid() override;
    int GetEditArea(UGRect* rect) override;
    int OnLClicked(int col, int row, int updn, UGRect* rect, QPoint* point) override;
    int OnMouseMove(int col, int row, QPoint* point, unsigned keyFlags) override;
    void OnDraw(QPainter* dc, UGRect* rect, int col, int row, CUGCell* cell, int selected, int current) override;
    void GetBestSize(QPainter* dc, QSize* size, CUGCell* cell) override;
    int ButtonWidth() const { return m_btnWidth; }
    bool IsPressed() const { return m_pressed; }

private:
    int m_btnWidth;
    bool m_pressed = false;
    int m_pressedCol = -1;
    int m_pressedRow = -1;
    UGRect m_btnRect;
};
