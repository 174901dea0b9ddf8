// The cell record: masked properties, copies by mask, number display for the user's locale and the
// conversions between data types.
#include "panel/grid/ug_cell.h"

#include <QDate>
#include <QDateTime>
#include <QGuiApplication>
#include <QPalette>
#include <cmath>
#include <cstring>

#include "core/script/number_text.h"

// Looks a colour up in the live palette when there is a GUI application, else in a fixed table of
// light-theme colours. It is read again on each call, so a colour a cell leaves unset follows a
// palette change.
QColor UGGetSysColor(int index)
{
    // The cast gives null both without an application object and with a plain QCoreApplication,
    // which has no palette to ask.
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (app != nullptr) {
        const QPalette palette = QGuiApplication::palette();
        switch (index) {
        case UG_COLOR_WINDOW:
            return palette.color(QPalette::Base);
        case UG_COLOR_WINDOWTEXT:
            return palette.color(QPalette::Text);
        case UG_COLOR_HIGHLIGHT:
            return palette.color(QPalette::Highlight);
        case UG_COLOR_HIGHLIGHTTEXT:
            return palette.color(QPalette::HighlightedText);
        case UG_COLOR_BTNFACE:
            return palette.color(QPalette::Button);
        case UG_COLOR_BTNSHADOW:
            return palette.color(QPalette::Dark);
        case UG_COLOR_BTNHIGHLIGHT:
            return palette.color(QPalette::Light);
        // An index the palette switch does not know falls through to the fixed table, whose own
        // default is black.
        default:
            break;
        }
    }
    switch (index) {
    case UG_COLOR_WINDOW:
        return QColor(255, 255, 255);
    case UG_COLOR_WINDOWTEXT:
        return QColor(0, 0, 0);
    case UG_COLOR_HIGHLIGHT:
        return QColor(0, 120, 215);
    case UG_COLOR_HIGHLIGHTTEXT:
        return QColor(255, 255, 255);
    case UG_COLOR_BTNFACE:
        return QColor(240, 240, 240);
    case UG_COLOR_BTNSHADOW:
        return QColor(160, 160, 160);
    case UG_COLOR_BTNHIGHLIGHT:
        return QColor(255, 255, 255);
    default:
        return QColor(0, 0, 0);
    }
}

namespace {

// The one locale that number display and parsing share. As a function-local static it is built on
// first use, so it does not depend on the order in which static objects are initialised.
QLocale& LocaleSlot()
{
    static QLocale locale = QLocale::system();
    return locale;
}

void EraseAll(std::string& text, const std::string& what)
{
    // An empty pattern is found at every position and erasing it removes nothing, so the loop
    // would never end. A locale may well have an empty separator or symbol.
    if (what.empty())
        return;
    // The search resumes at the same position because the erase has moved the following text
    // there.
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at))
        text.erase(at, what.size());
}

void ReplaceAll(std::string& text, const std::string& what, const std::string& with)
{
    // An empty pattern would match again after each insertion and grow the text without end.
    if (what.empty() || what == with)
        return;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at)) {
        text.replace(at, what.size(), with);
        // Stepping over the inserted text keeps a replacement that contains the pattern from being
        // replaced again.
        at += with.size();
    }
}

// QChar::isSpace also accepts the no-break spaces that some locales group digits with. An empty or
// longer separator gives false.
bool IsSpaceSeparator(const QString& separator)
{
    return separator.size() == 1 && separator.at(0).isSpace();
}

// "-1234.5" with the given number of decimals in the locale's own form: grouped by three, the
// locale's separators and sign, a leading zero before a bare fraction. False when the text is not a
// plain decimal number.
bool LocaleNumberText(const std::string& text, int decimals, std::string& out)
{
    // With a comma for groups and a point for decimals, "-1234.5" and two decimals split into
    // "1234" and "5", become "1,234" and "50", and leave as "-1,234.50".
    size_t at = 0;
    const bool negative = !text.empty() && text[0] == '-';
    if (negative)
        at = 1;
    std::string whole;
    std::string fraction;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9')
        whole += text[at++];
    if (at < text.size() && text[at] == '.') {
        ++at;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9')
            fraction += text[at++];
    }
    // Characters left over, such as an exponent or a leading plus, reject the text, and so does a
    // lone sign or point. The output string is untouched then, so the caller can fall back on its
    // own text.
    if (at != text.size() || (whole.empty() && fraction.empty()))
        return false;
    const QLocale& locale = CUGCell::UserLocale();
    const std::string group = locale.groupSeparator().toStdString();
    const std::string point = locale.decimalPoint().toStdString();
    if (whole.empty())
        whole = "0";
    std::string grouped;
    for (size_t i = 0; i < whole.size(); ++i) {
        // A separator goes in front of a digit when the digits from it to the end are a multiple
        // of three: "1234567" gets one before the 2 and one before the 5. The test on i keeps
        // "123456" from starting with a separator.
        if (i > 0 && (whole.size() - i) % 3 == 0)
            grouped += group;
        grouped += whole[i];
    }
    // This pads with zeros or cuts, it does not round: "1.29" with one decimal would give "1.2".
    // Rounding has to be done before the text gets here. A negative count works as zero and leaves
    // no decimal point.
    fraction.resize(size_t(std::max(decimals, 0)), '0');
    out = negative ? locale.negativeSign().toStdString() : std::string();
    out += grouped;
    if (!fraction.empty())
        out += point + fraction;
    return true;
}

// Days since 30 December 1899 with the time as the fraction, as stored dates count.
double DateValue(const QDateTime& when)
{
    static const QDate epoch(1899, 12, 30);
    const double days = double(epoch.daysTo(when.date()));
    // A day has 86,400,000 milliseconds, so 1 January 1900 at 06:00 is 2 + 0.25 = 2.25.
    return days + when.time().msecsSinceStartOfDay() / 86400000.0;
}

// The text as a date (and time) of the user's locale; false when it is none.
bool ParseDate(const std::string& text, double& value)
{
    const QLocale& locale = CUGCell::UserLocale();
    const QString input = QString::fromStdString(text).trimmed();
    // The user's own formats are tried before ISO, short before long, and the first that fits
    // wins. The output value is written only on success.
    for (QLocale::FormatType format : {QLocale::ShortFormat, QLocale::LongFormat}) {
        const QDateTime when = locale.toDateTime(input, format);
        if (when.isValid()) {
            value = DateValue(when);
            return true;
        }
        // A date without a time does not pass as a date-time, so it is tried on its own and
        // counted from midnight, which gives a whole number.
        const QDate day = locale.toDate(input, format);
        if (day.isValid()) {
            value = DateValue(QDateTime(day, QTime(0, 0)));
            return true;
        }
    }
    const QDateTime iso = QDateTime::fromString(input, Qt::ISODate);
    if (iso.isValid()) {
        value = DateValue(iso);
        return true;
    }
    return false;
}

}  // namespace

// Affects every cell from the next call on: number cells format their text anew in GetText, while
// text already stored stays as it was and is parsed by the new locale.
void CUGCell::SetUserLocale(const QLocale& locale)
{
    LocaleSlot() = locale;
}

// The reference is to the shared slot itself, so one that is kept shows a later SetUserLocale too.
const QLocale& CUGCell::UserLocale()
{
    return LocaleSlot();
}

CUGCell::CUGCell()
{
    ClearAll();
}

CUGCell::~CUGCell()
{
    // The attached object and the extra data belong to the stored cell, which frees them through
    // ClearExtra; a copy must not.
    m_cellObject = nullptr;
}

// Replaces the whole set of property bits with kResetMask and puts defaults in the fields. The
// getters go by the bits, so a default stored here counts only while its bit is set. The colours
// are a snapshot of the palette at this moment.
void CUGCell::ResetProperties()
{
    m_propSetFlags = kResetMask;
    m_string.clear();
    m_label.clear();
    m_mask.clear();
    m_number = 0.0;
    m_styleObject = nullptr;
    m_linkedCell = nullptr;
    // The object is only let go, not deleted: a stored cell that owns one must go through
    // ClearExtra first.
    m_cellObject = nullptr;
    m_fixedDecimals = 0;
    m_dataType = UGCELLDATA_STRING;
    m_readOnly = 0;
    m_textColor = UGGetSysColor(UG_COLOR_WINDOWTEXT);
    m_backColor = UGGetSysColor(UG_COLOR_WINDOW);
    m_hTextColor = UGGetSysColor(UG_COLOR_HIGHLIGHTTEXT);
    m_hBackColor = UGGetSysColor(UG_COLOR_HIGHLIGHT);
    m_alignment = UG_ALIGNLEFT;
    // The same value that GetCellStyle gives while the style bit is clear, so both must change
    // together.
    m_cellStyle = 16;
}

// Also resets the fields that ResetProperties leaves alone, except the extra memory, which only
// ClearExtra releases. The -1 and all-ones cell types are stored values: their getters answer 0
// while the bits are clear.
void CUGCell::ClearAll()
{
    ResetProperties();
    m_borderStyle = 0;
    m_borderPen = nullptr;
    m_font = nullptr;
    m_bitmap = nullptr;
    m_cellType = -1;
    m_cellTypeEx = 0xFFFFFFFFu;
    m_joinOrigin = 0;
    m_joinCol = -1;
    m_joinRow = -1;
}

// To be called on the owning cell alone. Copies made by CopyPropertiesTo hold the same pointers,
// which are dead after this. A second call does no harm, since both pointers are null by then.
void CUGCell::ClearExtra()
{
    delete m_cellObject;
    m_cellObject = nullptr;
    m_propSetFlags &= ~uint32_t(UGCELL_EXTRAMEMORY_SET);
    delete[] m_extraMem;
    m_extraMem = nullptr;
    m_extraMemSize = 0;
}

// Copies the fields whose bits are set here and leaves the others in the target as they are. The
// target's bits are the caller's business: CopyInfoTo replaces them, AddInfoTo merges them.
// Pointers are copied as pointers, so both cells then refer to the same style, pen, font, bitmap
// and linked cell.
void CUGCell::CopyPropertiesTo(CUGCell* dest) const
{
    const uint32_t mask = m_propSetFlags;
    // Text and number share one bit because either can be the content, depending on the data type.
    if (mask & UGCELL_TEXT_SET) {
        dest->m_string = m_string;
        dest->m_number = m_number;
    }
    if (mask & UGCELL_MASK_SET)
        dest->m_mask = m_mask;
    if (mask & UGCELL_LABEL_SET)
        dest->m_label = m_label;
    if (mask & UGCELL_STYLE_SET)
        dest->m_styleObject = m_styleObject;
    if (mask & UGCELL_LINK_SET)
        dest->m_linkedCell = m_linkedCell;
    if (mask & UGCELL_DATATYPE_SET)
        dest->m_dataType = m_dataType;
    if (mask & UGCELL_CELLTYPE_SET)
        dest->m_cellType = m_cellType;
    if (mask & UGCELL_CELLTYPEEX_SET)
        dest->m_cellTypeEx = m_cellTypeEx;
    if (mask & UGCELL_TEXTCOLOR_SET)
        dest->m_textColor = m_textColor;
    if (mask & UGCELL_BACKCOLOR_SET)
        dest->m_backColor = m_backColor;
    if (mask & UGCELL_HTEXTCOLOR_SET)
        dest->m_hTextColor = m_hTextColor;
    if (mask & UGCELL_HBACKCOLOR_SET)
        dest->m_hBackColor = m_hBackColor;
    if (mask & UGCELL_BORDERSTYLE_SET)
        dest->m_borderStyle = m_borderStyle;
    if (mask & UGCELL_BORDER_SET)
        dest->m_borderPen = m_borderPen;
    if (mask & UGCELL_FONT_SET)
        dest->m_font = m_font;
    if (mask & UGCELL_BITMAP_SET)
        dest->m_bitmap = m_bitmap;
    if (mask & UGCELL_ALIGNMENT_SET)
        dest->m_alignment = m_alignment;
    if (mask & UGCELL_CELLSTYLE_SET)
        dest->m_cellStyle = m_cellStyle;
    // The block is shared, not duplicated, so only one of the two cells may free it.
    if (mask & UGCELL_EXTRAMEMORY_SET) {
        dest->m_extraMem = m_extraMem;
        dest->m_extraMemSize = m_extraMem != nullptr ? m_extraMemSize : 0;
    }
    if (mask & UGCELL_JOIN_SET) {
        dest->m_joinOrigin = m_joinOrigin;
        dest->m_joinCol = m_joinCol;
        dest->m_joinRow = m_joinRow;
    }
    if (mask & UGCELL_NUMBERDEC_SET)
        dest->m_fixedDecimals = m_fixedDecimals;
    if (mask & UGCELL_READONLY_SET)
        dest->m_readOnly = m_readOnly;
    // The object has no bit of its own, so it is copied even when null, which drops the target's
    // pointer.
    dest->m_cellObject = m_cellObject;
}

void CUGCell::CopyInfoTo(CUGCell* dest) const
{
    CopyPropertiesTo(dest);
    // Taking over the bits makes properties that are unset here read as unset in the target, even
    // though its fields still hold old values.
    dest->m_propSetFlags = m_propSetFlags;
}

void CUGCell::CopyInfoFrom(const CUGCell* src)
{
    src->CopyInfoTo(this);
}

void CUGCell::AddInfoTo(CUGCell* dest) const
{
    CopyPropertiesTo(dest);
    // Merging lays this cell over the target: a source with only a text colour changes that colour
    // and leaves the target's font alone. The UGCELL_DONOT_LOCALIZE bit can only be added this
    // way, never removed.
    dest->m_propSetFlags |= m_propSetFlags;
}

void CUGCell::AddInfoFrom(const CUGCell* src)
{
    src->AddInfoTo(this);
}

int CUGCell::SetText(const std::string& text)
{
    m_string = text;
    m_dataType = UGCELLDATA_STRING;
    // Empty text means no content: GetText then gives null instead of an empty string. The data
    // type reads as string whether or not its bit is set.
    if (text.empty())
        m_propSetFlags &= ~uint32_t(UGCELL_TEXT_SET);
    else
        m_propSetFlags |= UGCELL_TEXT_SET | UGCELL_DATATYPE_SET;
    return 0;
}

// The pointer leads into m_string and holds only until that string changes. A number cell builds
// its text anew on each call, so a new locale or number of decimals shows at once; -1 asks for as
// many decimals as the number needs.
const char* CUGCell::GetText()
{
    if (!(m_propSetFlags & UGCELL_TEXT_SET))
        return nullptr;
    if (GetDataType() == UGCELLDATA_NUMBER) {
        m_string = FormatNumber(m_number, (m_propSetFlags & UGCELL_NUMBERDEC_SET) ? m_fixedDecimals : -1,
                                !(m_propSetFlags & UGCELL_DONOT_LOCALIZE));
    }
    return m_string.c_str();
}

int CUGCell::GetTextLength() const
{
    if (!(m_propSetFlags & UGCELL_TEXT_SET))
        return 0;
    // A number cell keeps no text until it is shown: its length is that of its display text, or a
    // number would count as an empty cell that a neighbour's text may run over.
    if (GetDataType() == UGCELLDATA_NUMBER) {
        // The arguments must match those in GetText, or the length would not be that of the shown
        // text. The result is a count of bytes and leaves m_string alone.
        return int(FormatNumber(m_number, (m_propSetFlags & UGCELL_NUMBERDEC_SET) ? m_fixedDecimals : -1,
                                !(m_propSetFlags & UGCELL_DONOT_LOCALIZE))
                       .size());
    }
    return int(m_string.size());
}

std::string CUGCell::FormatNumber(double number, int fixedDecimals, bool localize)
{
    std::string text;
    if (fixedDecimals >= 0) {
        text = numtext::FormatFixed(number, fixedDecimals);
    } else {
        // Trimming zeros from the end relies on the decimal point being in the text: it stops
        // "100.000" at "100.", where a bare "100" would shrink to "1".
        text = numtext::FormatFixed(number, 20);
        auto trimTrailingZeros = [&text] {
            while (!text.empty() && text.back() == '0')
                text.pop_back();
        };
        trimTrailingZeros();
        // "0.5" becomes ".5" here. The localized form puts the zero back, the plain form stays
        // ".5". With a minus sign in front nothing is cut.
        const size_t firstKept = text.find_first_not_of('0');
        text.erase(0, firstKept == std::string::npos ? text.size() : firstKept);
        trimTrailingZeros();
    }
    while (!text.empty() && text.back() == '.')
        text.pop_back();
    // Zero loses all its digits and its point in the steps above, so it is put back here.
    if (text.empty())
        text = "0";
    if (!localize)
        return text;
    int decimals = fixedDecimals;
    if (decimals < 0) {
        const size_t point = text.rfind('.');
        // Counts the digits after the point, 3 for "12.375", so that LocaleNumberText neither pads
        // nor cuts them.
        decimals = point == std::string::npos ? 0 : int(text.size() - point - 1);
    }
    std::string shown;
    if (LocaleNumberText(text, decimals, shown))
        return shown;
    // Text that is not a plain decimal number keeps its form and only gets the locale's decimal
    // point.
    ReplaceAll(text, ".", UserLocale().decimalPoint().toStdString());
    return text;
}

double CUGCell::StringToNumber(const std::string& text)
{
    const QLocale& locale = UserLocale();
    std::string plain = text;
    const QString group = locale.groupSeparator();
    // Group separators must go before the decimal point is translated. Where the point groups and
    // the comma is decimal, "1.234,5" becomes "1234,5" and then "1234.5"; the other way round the
    // new point would be erased as well.
    EraseAll(plain, group.toStdString());
    // A locale that groups with a (no-break) space also reads digits grouped with a plain one.
    if (IsSpaceSeparator(group))
        EraseAll(plain, " ");
    EraseAll(plain, locale.currencySymbol().toStdString());
    ReplaceAll(plain, locale.decimalPoint().toStdString(), ".");
    return numtext::ParseLeadingDouble(plain);
}

double CUGCell::GetNumber()
{
    if (!(m_propSetFlags & UGCELL_TEXT_SET))
        return 0.0;
    const int type = GetDataType();
    // These types keep their value in m_number. For the others that field may be left over from
    // earlier content, so the text is parsed instead.
    if (type == UGCELLDATA_NUMBER || type == UGCELLDATA_TIME || type == UGCELLDATA_CURRENCY)
        return m_number;
    return StringToNumber(m_string);
}

// Makes any cell a plain number cell, including one that held a time or currency. The text is
// dropped because GetText produces it from the number.
int CUGCell::SetNumber(double number)
{
    m_string.clear();
    m_number = number;
    m_dataType = UGCELLDATA_NUMBER;
    m_propSetFlags |= UGCELL_TEXT_SET | UGCELL_DATATYPE_SET;
    return 0;
}

int CUGCell::SetDataType(int type)
{
    // The stored type counts only when its bit is set, so a first call with the same value still
    // has to go on and set it. For a type already set, leaving here avoids a needless pass through
    // the display text, which could cost decimals.
    if (type == m_dataType && (m_propSetFlags & UGCELL_DATATYPE_SET))
        return 0;
    const bool hasText = (m_propSetFlags & UGCELL_TEXT_SET) != 0;
    if (hasText) {
        switch (type) {
        case UGCELLDATA_NUMBER: {
            const std::string shown = GetText();
            // The number is read back from what the cell shows, so "1,234.5" becomes 1234.5 where
            // the comma groups digits.
            m_number = StringToNumber(shown);
            m_string.clear();
            break;
        }
        case UGCELLDATA_TIME: {
            const std::string shown = GetText();
            double value = 0.0;
            // Text that is no date counts as 0, but m_string is kept, so the cell goes on showing
            // what was entered.
            m_number = ParseDate(shown, value) ? value : 0.0;
            break;
        }
        case UGCELLDATA_CURRENCY:
            // A number cell already has its value in m_number, so only the text is made, with two
            // decimals.
            if (GetDataType() == UGCELLDATA_NUMBER) {
                m_string = numtext::FormatFixed(m_number, 2);
            } else {
                // A currency amount keeps its ten-thousandths: dropping the fraction would turn
                // 12.50 into 12.
                const std::string shown = GetText();
                const double amount = StringToNumber(shown);
                // Adding half a unit away from zero before cutting rounds both signs alike:
                // 1.23456 gives 12346.1, cut to 12346, so 1.2346, and -1.23456 gives -1.2346.
                m_number = std::trunc(amount * 10000.0 + (amount < 0 ? -0.5 : 0.5)) / 10000.0;
            }
            break;
        default:
            break;
        }
    }
    // The new type is stored only now because GetText and GetDataType above must still see the old
    // one.
    m_dataType = int16_t(type);
    m_propSetFlags |= UGCELL_DATATYPE_SET;
    return 0;
}

int CUGCell::GetDataType() const
{
    return (m_propSetFlags & UGCELL_DATATYPE_SET) ? int(m_dataType) : int(UGCELLDATA_STRING);
}

int CUGCell::SetMask(const std::string& mask)
{
    m_mask = mask;
    // Unlike SetText, an empty mask counts as set: GetMask then returns an empty string, not null.
    m_propSetFlags |= UGCELL_MASK_SET;
    return 0;
}

const char* CUGCell::GetMask() const
{
    return (m_propSetFlags & UGCELL_MASK_SET) ? m_mask.c_str() : nullptr;
}

int CUGCell::SetLabelText(const std::string& label)
{
    m_label = label;
    m_propSetFlags |= UGCELL_LABEL_SET;
    return 0;
}

int CUGCell::GetLabel(std::string& label) const
{
    // The label is handed out even when the result is 1, so the caller must go by the result.
    label = m_label;
    return (m_propSetFlags & UGCELL_LABEL_SET) ? 0 : 1;
}

const char* CUGCell::GetLabelText() const
{
    return (m_propSetFlags & UGCELL_LABEL_SET) ? m_label.c_str() : nullptr;
}

// Makes the setter and getter of one colour. The fallback is looked up when the getter runs, not
// when the cell is reset, so an unset colour keeps up with the palette.
#define UG_COLOR_ACCESSORS(Name, field, bit, fallback)                                                                 \
    int CUGCell::Set##Name(const QColor& color)                                                                        \
    {                                                                                                                  \
        field = color;                                                                                                 \
        m_propSetFlags |= bit;                                                                                         \
        return 0;                                                                                                      \
    }                                                                                                                  \
    QColor CUGCell::Get##Name() const                                                                                  \
    {                                                                                                                  \
        return (m_propSetFlags & bit) ? field : UGGetSysColor(fallback);                                               \
    }

UG_COLOR_ACCESSORS(TextColor, m_textColor, UGCELL_TEXTCOLOR_SET, UG_COLOR_WINDOWTEXT)
UG_COLOR_ACCESSORS(BackColor, m_backColor, UGCELL_BACKCOLOR_SET, UG_COLOR_WINDOW)
UG_COLOR_ACCESSORS(HTextColor, m_hTextColor, UGCELL_HTEXTCOLOR_SET, UG_COLOR_HIGHLIGHTTEXT)
UG_COLOR_ACCESSORS(HBackColor, m_hBackColor, UGCELL_HBACKCOLOR_SET, UG_COLOR_HIGHLIGHT)
#undef UG_COLOR_ACCESSORS

int CUGCell::SetAlignment(int alignment)
{
    m_alignment = int16_t(alignment);
    m_propSetFlags |= UGCELL_ALIGNMENT_SET;
    return 0;
}

int CUGCell::GetAlignment() const
{
    return (m_propSetFlags & UGCELL_ALIGNMENT_SET) ? m_alignment : 0;
}

int CUGCell::SetBorder(int style)
{
    m_borderStyle = int16_t(style);
    m_propSetFlags |= UGCELL_BORDERSTYLE_SET;
    return 0;
}

int CUGCell::GetBorder() const
{
    return (m_propSetFlags & UGCELL_BORDERSTYLE_SET) ? m_borderStyle : 0;
}

int CUGCell::SetBorderColor(const QPen* pen)
{
    // The cell keeps the pointer and never deletes the pen, which must outlive this cell and its
    // copies. The same goes for the font and the bitmap below.
    m_borderPen = pen;
    m_propSetFlags |= UGCELL_BORDER_SET;
    return 0;
}

const QPen* CUGCell::GetBorderColor() const
{
    return (m_propSetFlags & UGCELL_BORDER_SET) ? m_borderPen : nullptr;
}

int CUGCell::SetFont(const QFont* font)
{
    m_font = font;
    m_propSetFlags |= UGCELL_FONT_SET;
    return 0;
}

const QFont* CUGCell::GetFont() const
{
    return (m_propSetFlags & UGCELL_FONT_SET) ? m_font : nullptr;
}

int CUGCell::SetBitmap(const QPixmap* bitmap)
{
    m_bitmap = bitmap;
    m_propSetFlags |= UGCELL_BITMAP_SET;
    return 0;
}

const QPixmap* CUGCell::GetBitmap() const
{
    return (m_propSetFlags & UGCELL_BITMAP_SET) ? m_bitmap : nullptr;
}

int CUGCell::SetReadOnly(int flag)
{
    m_readOnly = flag != 0 ? 1 : 0;
    m_propSetFlags |= UGCELL_READONLY_SET;
    return 0;
}

int CUGCell::GetReadOnly() const
{
    return (m_propSetFlags & UGCELL_READONLY_SET) ? m_readOnly : 0;
}

int CUGCell::SetCellType(int index)
{
    m_cellType = index;
    m_propSetFlags |= UGCELL_CELLTYPE_SET;
    return 0;
}

int CUGCell::GetCellType() const
{
    return (m_propSetFlags & UGCELL_CELLTYPE_SET) ? m_cellType : 0;
}

int CUGCell::SetCellTypeEx(uint32_t bits)
{
    m_cellTypeEx = bits;
    m_propSetFlags |= UGCELL_CELLTYPEEX_SET;
    return 0;
}

uint32_t CUGCell::GetCellTypeEx() const
{
    return (m_propSetFlags & UGCELL_CELLTYPEEX_SET) ? m_cellTypeEx : 0;
}

int CUGCell::SetNumberDecimals(int decimals)
{
    // A negative count has the same effect on the display as none set: FormatNumber then shows the
    // decimals the number needs.
    m_fixedDecimals = decimals;
    m_propSetFlags |= UGCELL_NUMBERDEC_SET;
    return 0;
}

int CUGCell::GetNumberDecimals() const
{
    // 0 can mean either no decimals or no setting, and the two are displayed differently.
    return (m_propSetFlags & UGCELL_NUMBERDEC_SET) ? m_fixedDecimals : 0;
}

int CUGCell::UseThousandsSeparator(bool use)
{
    // The bit is a negative one, so a cell localizes unless told not to. Switching it off drops
    // more than the grouping: the locale's decimal point, its minus sign and the zero before a
    // bare fraction go too.
    if (use)
        m_propSetFlags &= ~uint32_t(UGCELL_DONOT_LOCALIZE);
    else
        m_propSetFlags |= UGCELL_DONOT_LOCALIZE;
    return 0;
}

int CUGCell::SetJoinInfo(int origin, int colOffset, int rowOffset)
{
    m_joinOrigin = origin;
    m_joinCol = colOffset;
    m_joinRow = rowOffset;
    m_propSetFlags |= UGCELL_JOIN_SET;
    return 0;
}

int CUGCell::GetJoinInfo(int* origin, int* colOffset, int* rowOffset) const
{
    // Without join data the three outputs are not written, so the caller must check for 1 before
    // using them.
    if (!(m_propSetFlags & UGCELL_JOIN_SET))
        return 1;
    *origin = m_joinOrigin;
    *colOffset = m_joinCol;
    *rowOffset = m_joinRow;
    return 0;
}

int CUGCell::SetLinkedCell(CUGCell* cell)
{
    m_linkedCell = cell;
    m_propSetFlags |= UGCELL_LINK_SET;
    return 0;
}

CUGCell* CUGCell::GetLinkedCell() const
{
    return (m_propSetFlags & UGCELL_LINK_SET) ? m_linkedCell : nullptr;
}

int CUGCell::SetStyleObject(CUGCellStyle* style)
{
    m_styleObject = style;
    m_propSetFlags |= UGCELL_STYLE_SET;
    return 0;
}

CUGCellStyle* CUGCell::GetStyleObject() const
{
    return (m_propSetFlags & UGCELL_STYLE_SET) ? m_styleObject : nullptr;
}

int CUGCell::SetCellStyle(int code)
{
    m_cellStyle = code;
    m_propSetFlags |= UGCELL_CELLSTYLE_SET;
    return 0;
}

int CUGCell::GetCellStyle() const
{
    return (m_propSetFlags & UGCELL_CELLSTYLE_SET) ? m_cellStyle : 16;
}

void* CUGCell::AllocExtraMem(uint32_t size)
{
    // The parentheses fill the block with zeros. The pointer is overwritten, so a cell that
    // already owns a block needs ClearExtra first. A size of 0 still gives a non-null pointer.
    m_extraMem = new unsigned char[size]();
    m_extraMemSize = size;
    m_propSetFlags |= UGCELL_EXTRAMEMORY_SET;
    return m_extraMem;
}

void* CUGCell::GetExtraMemPtr() const
{
    return (m_propSetFlags & UGCELL_EXTRAMEMORY_SET) ? m_extraMem : nullptr;
}

uint32_t CUGCell::GetExtraMemSize() const
{
    return (m_propSetFlags & UGCELL_EXTRAMEMORY_SET) ? m_extraMemSize : 0;
}
