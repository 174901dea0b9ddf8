// CUGCell: the record that carries one cell through the grid. Every property is optional and marked
// by a bit of the property mask; copies go by that mask, which is how column defaults, stored cells and
// the application's last word are laid over each other. Texts are UTF-8.
#pragma once

#include <QColor>
#include <QLocale>
#include <cstdint>
#include <string>

#include "panel/grid/ug_defs.h"

class QFont;
class QPen;
class QPixmap;

// An object that a stored cell owns; the data source deletes it with the cell.
class CUGCellObject {
public:
    virtual ~CUGCellObject() = default;
};

class CUGCell;

// An object that the control applies to every cell that names it while it assembles the cell.
class CUGCellStyle {
public:
    virtual ~CUGCellStyle() = default;
    virtual void ApplyStyle(CUGCell* cell) = 0;
};

class CUGCell {
public:
    static constexpr uint32_t kResetMask = 0x8008788;

    CUGCell();
    ~CUGCell();
    CUGCell(const CUGCell&) = delete;
    CUGCell& operator=(const CUGCell&) = delete;

    // The user's locale that number display and text-to-number conversion follow (the system's
    // locale until set). One per process: cells are used on the GUI thread only.
    static void SetUserLocale(const QLocale& locale);
    static const QLocale& UserLocale();

    void ResetProperties();
    void ClearAll();
    // Frees the attached object and the extra data; used on cells the data source owns.
    void ClearExtra();

    int IsPropertySet(uint32_t mask) const { return (m_propSetFlags & mask) != 0 ? 1 : 0; }
    void SetPropertyFlags(uint32_t mask) { m_propSetFlags = mask; }
    uint32_t GetPropertyFlags() const { return m_propSetFlags; }

    void CopyInfoTo(CUGCell* dest) const;
    void CopyInfoFrom(const CUGCell* src);
    void AddInfoTo(CUGCell* dest) const;
    void AddInfoFrom(const CUGCell* src);
    void CopyPropertiesTo(CUGCell* dest) const;

    int SetText(const std::string& text);
    // The display text (numbers formatted for the user's locale); null while no text is set.
    const char* GetText();
    int GetTextLength() const;
    int SetNumber(double number);
    double GetNumber();
    int SetDataType(int type);
    int GetDataType() const;
    int SetMask(const std::string& mask);
    const char* GetMask() const;
    int SetLabelText(const std::string& label);
    int GetLabel(std::string& label) const;
    const char* GetLabelText() const;

    int SetTextColor(const QColor& color);
    QColor GetTextColor() const;
    int SetBackColor(const QColor& color);
    QColor GetBackColor() const;
    int SetHTextColor(const QColor& color);
    QColor GetHTextColor() const;
    int SetHBackColor(const QColor& color);
    QColor GetHBackColor() const;
    int SetAlignment(int alignment);
    int GetAlignment() const;
    int SetBorder(int style);
    int GetBorder() const;
    int SetBorderColor(const QPen* pen);
    const QPen* GetBorderColor() const;
    int SetFont(const QFont* font);
    const QFont* GetFont() const;
    int SetBitmap(const QPixmap* bitmap);
    const QPixmap* GetBitmap() const;
    int SetReadOnly(int flag);
    int GetReadOnly() const;
    int SetCellType(int index);
    int GetCellType() const;
    int SetCellTypeEx(uint32_t bits);
    uint32_t GetCellTypeEx() const;
    int SetNumberDecimals(int decimals);
    int GetNumberDecimals() const;
    // Digits are not grouped and "." stays the decimal separator.
    int UseThousandsSeparator(bool use);
    int SetJoinInfo(int origin, int colOffset, int rowOffset);
    int GetJoinInfo(int* origin, int* colOffset, int* rowOffset) const;
    int SetLinkedCell(CUGCell* cell);
    CUGCell* GetLinkedCell() const;
    int SetStyleObject(CUGCellStyle* style);
    CUGCellStyle* GetStyleObject() const;
    int SetCellStyle(int code);
    int GetCellStyle() const;
    // Attaches an object that the stored cell will own.
    void SetCellObject(CUGCellObject* object) { m_cellObject = object; }
    CUGCellObject* GetCellObject() const { return m_cellObject; }
    // A zeroed block of bytes owned by the stored cell; replaces none (the old block stays with its
    // owner).
    void* AllocExtraMem(uint32_t size);
    void* GetExtraMemPtr() const;
    uint32_t GetExtraMemSize() const;

    // The start of the text as a number after removing the locale's grouping and currency symbol.
    static double StringToNumber(const std::string& text);
    // The display text of a number: fixedDecimals < 0 means none fixed.
    static std::string FormatNumber(double number, int fixedDecimals, bool localize);

private:
    CUGCellObject* m_cellObject = nullptr;
    uint32_t m_propSetFlags = 0;
    CUGCellStyle* m_styleObject = nullptr;
    CUGCell* m_linkedCell = nullptr;
    double m_number = 0.0;
    std::string m_string;
    std::string m_label;
    std::string m_mask;
    int16_t m_dataType = 1;
    int m_readOnly = 0;
    int m_fixedDecimals = 0;
    int m_cellType = -1;
    uint32_t m_cellTypeEx = 0xFFFFFFFFu;
    QColor m_textColor;
    QColor m_backColor;
    QColor m_hTextColor;
    QColor m_hBackColor;
    int16_t m_borderStyle = 0;
    const QPen* m_borderPen = nullptr;
    const QFont* m_font = nullptr;
    const QPixmap* m_bitmap = nullptr;
    int16_t m_alignment = 1;
    unsigned char* m_extraMem = nullptr;
    uint32_t m_extraMemSize = 0;
    int m_joinOrigin = 0;
    int m_joinCol = -1;
    int m_joinRow = -1;
    int m_cellStyle = 16;
};
