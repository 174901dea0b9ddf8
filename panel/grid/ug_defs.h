// Small value types and constants shared by every part of the grid control: rectangles with exclusive
// right and bottom edges (the arithmetic of the layout and the cell walks is written in them), section
// codes, property bits and the system colours the cells fall back to.
#pragma once

#include <QColor>
#include <QPoint>
#include <QRect>
#include <cstdint>

// A rectangle whose right and bottom edges lie just outside it: (0, 0, 10, 5) is 10 by 5 pixels.
struct UGRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    bool IsEmpty() const { return right <= left || bottom <= top; }
    bool Contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
    QRect ToQRect() const { return QRect(left, top, right - left, bottom - top); }
    static UGRect FromQRect(const QRect& r) { return {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()}; }
    friend bool operator==(const UGRect&, const UGRect&) = default;
};

// Which part of the control an event concerns.
enum UGSection : int {
    UG_GRID = 1,
    UG_TOPHEADING = 2,
    UG_SIDEHEADING = 3,
    UG_CORNERBUTTON = 4,
    UG_HSCROLL = 5,
    UG_VSCROLL = 6,
    UG_TAB = 7,
};

// Property bits of a cell record.
enum UGCellProperty : uint32_t {
    UGCELL_TEXT_SET = 0x1,
    UGCELL_MASK_SET = 0x2,
    UGCELL_LABEL_SET = 0x4,
    UGCELL_DATATYPE_SET = 0x8,
    UGCELL_CELLTYPE_SET = 0x20,
    UGCELL_CELLTYPEEX_SET = 0x40,
    UGCELL_TEXTCOLOR_SET = 0x80,
    UGCELL_BACKCOLOR_SET = 0x100,
    UGCELL_HTEXTCOLOR_SET = 0x200,
    UGCELL_HBACKCOLOR_SET = 0x400,
    UGCELL_BORDERSTYLE_SET = 0x800,
    UGCELL_BORDER_SET = 0x1000,
    UGCELL_FONT_SET = 0x2000,
    UGCELL_BITMAP_SET = 0x4000,
    UGCELL_ALIGNMENT_SET = 0x8000,
    UGCELL_EXTRAMEMORY_SET = 0x10000,
    UGCELL_JOIN_SET = 0x20000,
    UGCELL_STYLE_SET = 0x200000,
    UGCELL_LINK_SET = 0x800000,
    UGCELL_READONLY_SET = 0x1000000,
    UGCELL_NUMBERDEC_SET = 0x2000000,
    UGCELL_DONOT_LOCALIZE = 0x4000000,
    UGCELL_CELLSTYLE_SET = 0x8000000,
};

// Data types of a cell.
enum UGCellDataType : int16_t {
    UGCELLDATA_STRING = 1,
    UGCELLDATA_NUMBER = 2,
    UGCELLDATA_TIME = 4,
    UGCELLDATA_CURRENCY = 5,
};

// Alignment bits of a cell.
enum UGAlignment : int16_t {
    UG_ALIGNLEFT = 1,
    UG_ALIGNRIGHT = 2,
    UG_ALIGNCENTER = 4,
    UG_ALIGNTOP = 8,
    UG_ALIGNBOTTOM = 16,
    UG_ALIGNVCENTER = 32,
};

// Cell-type style bits that the normal type reads.
enum UGCellTypeStyle : uint32_t {
    UGCT_NORMALSINGLELINE = 1,
    UGCT_NORMALMULTILINE = 2,
    UGCT_NORMALELLIPSIS = 4,
    UGCT_NORMALLABELTEXT = 8,
    UGCT_DISABLED = 0x4000,
};

// Border style bits: thin, medium and thick lines per side (left, top, right, bottom), and the
// three-dimensional frames.
enum UGBorderStyle : int16_t {
    UG_BDR_LTHIN = 0x1,
    UG_BDR_TTHIN = 0x2,
    UG_BDR_RTHIN = 0x4,
    UG_BDR_BTHIN = 0x8,
    UG_BDR_LMEDIUM = 0x10,
    UG_BDR_TMEDIUM = 0x20,
    UG_BDR_RMEDIUM = 0x40,
    UG_BDR_BMEDIUM = 0x80,
    UG_BDR_LTHICK = 0x100,
    UG_BDR_TTHICK = 0x200,
    UG_BDR_RTHICK = 0x400,
    UG_BDR_BTHICK = 0x800,
    UG_BDR_RECESSED = 0x1000,
    UG_BDR_RAISED = 0x2000,
};

// Mouse key flags of the mouse notifications (the desktop system's MK_ values).
enum UGMouseKeys : unsigned {
    UG_MK_LBUTTON = 0x1,
    UG_MK_RBUTTON = 0x2,
    UG_MK_SHIFT = 0x4,
    UG_MK_CONTROL = 0x8,
};

// The system colours the grid reads, numbered as the desktop system numbers them.
enum UGSysColor : int {
    UG_COLOR_WINDOW = 5,
    UG_COLOR_WINDOWTEXT = 8,
    UG_COLOR_HIGHLIGHT = 13,
    UG_COLOR_HIGHLIGHTTEXT = 14,
    UG_COLOR_BTNFACE = 15,
    UG_COLOR_BTNSHADOW = 16,
    UG_COLOR_BTNHIGHLIGHT = 20,
};

// The colour as the application's palette gives it now; fixed classic colours while no GUI
// application exists (model tests).
QColor UGGetSysColor(int index);
