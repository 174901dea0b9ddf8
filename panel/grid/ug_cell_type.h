// CUGCellType: how a cell looks and how it answers the mouse and the keyboard. The class is both the
// interface that the control calls for every cell and the normal type: text with colours, font,
// alignment, borders, a picture, and text that runs on into empty neighbours.
#pragma once

#include <QColor>
#include <QPoint>
#include <QSize>
#include <array>
#include <cstdint>

#include "panel/grid/ug_cell.h"
#include "panel/grid/ug_defs.h"

class CUGCtrl;
struct CUGGridInfo;
class QPainter;
class QPixmap;

using UGTypeGuid = std::array<unsigned char, 16>;

class CUGCellType {
public:
    CUGCellType() = default;
    virtual ~CUGCellType() = default;
    CUGCellType(const CUGCellType&) = delete;
    CUGCellType& operator=(const CUGCellType&) = delete;

    void SetCtrl(CUGCtrl* ctrl) { m_ctrl = ctrl; }
    CUGCtrl* GetCtrl() const { return m_ctrl; }
    void SetID(int index) { m_ID = index; }
    int GetID() const { return m_ID; }
    int CanOverflow(const CUGCell* cell) const;
    int CanTypeEdit() const { return m_canTextEdit; }
    void SetTextEditMode(int mode) { m_canTextEdit = mode; }
    void SetDrawLabelText(int flag) { m_drawLabelText = flag; }
    void SetCanOverLap(int flag) { m_canOverLap = flag; }

    virtual int DrawBitmap(QPainter* dc, const QPixmap* bitmap, UGRect* rect, const QColor& backColor);
    virtual void DrawBorder(QPainter* dc, UGRect* rect, UGRect* rectOut, CUGCell* cell);
    virtual void DrawText(QPainter* dc, UGRect* rect, int offset, int col, int row, CUGCell* cell, int selected,
                          int current);
    virtual void DrawBackground(QPainter* dc, UGRect* rect, const QColor& backColor, int row, int col, CUGCell* cell,
                                int current, int selected);
    virtual int GetLeftOverflow(QPainter* dc, int col, int row, int* srcCol, CUGCell* cell);
    virtual const char* GetName();
    virtual const UGTypeGuid* GetTypeGuid();
    virtual int GetEditArea(UGRect* rect);
    virtual int Reserved9(int, int) { return -1; }
    virtual int Reserved10(int, int) { return -1; }
    virtual int OnLClicked(int col, int row, int updn, UGRect* rect, QPoint* point);
    virtual int OnRClicked(int col, int row, int updn, UGRect* rect, QPoint* point);
    virtual int OnDClicked(int col, int row, UGRect* rect, QPoint* point);
    virtual int OnKeyDown(int col, int row, unsigned* key);
    virtual int OnKeyUp(int col, int row, unsigned* key);
    virtual int OnCharDown(int col, int row, unsigned* key);
    virtual int OnMouseMove(int col, int row, QPoint* point, unsigned keyFlags);
    virtual void OnDraw(QPainter* dc, UGRect* rect, int col, int row, CUGCell* cell, int selected, int current);
    virtual int DrawFocusRect(QPainter* dc, UGRect* rect, int col, int row);
    virtual void OnSetFocus(int col, int row, CUGCell* cell);
    virtual void OnKillFocus(int col, int row, CUGCell* cell);
    virtual void OnChangingCellWidth(int col, int row, int* width);
    virtual void OnSizingCellWidth(int col, int row, int* width);
    virtual void OnChangingCellHeight(int col, int row, int* height);
    virtual void OnSizingCellHeight(int col, int row, int* height);
    virtual void GetBestSize(QPainter* dc, QSize* size, CUGCell* cell);
    virtual void OnScrolled(int col, int row, CUGCell* cell);
    virtual int OnSystemChange();
    virtual intptr_t OnMessage(intptr_t param);
    virtual int OnCellTypeNotify(long id, int col, int row, long msg, intptr_t param);

    // The sheet the type draws for (the control's current sheet).
    CUGGridInfo* Sheet() const;

protected:
    CUGCtrl* m_ctrl = nullptr;
    int m_ID = 0;
    int m_canTextEdit = 1;
    int m_drawLabelText = 0;
    int m_canOverLap = 1;
};

// Width and height of a text as the normal type lays it out: one line, or wrapped into the width
// when wrapWidth > 0.
QSize UGMeasureText(QPainter* dc, const QString& text, int wrapWidth);
