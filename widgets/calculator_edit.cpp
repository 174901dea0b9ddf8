// Value rules and the popup of the calculator edit. Typed expressions are evaluated by the script
// core's print-list formatter, as the part programs' print lists are.
#include "widgets/calculator_edit.h"

#include <QDebug>
#include <charconv>
#include <string>

#include "core/script/number_text.h"
#include "core/script/print_interpreter.h"

QString FormatDouble(double value)
{
    std::string text = numtext::FormatGeneral(value);
    const size_t point = text.find('.');
    if (point != std::string::npos) {
        const size_t exponent = text.find_first_of("eE", point);
        const size_t fractionEnd = exponent == std::string::npos ? text.size() : exponent;
        size_t keep = fractionEnd;
        while (keep > point + 1 && text[keep - 1] == '0')
            --keep;
        if (keep == point + 1)
            keep = point;
        text.erase(keep, fractionEnd - keep);
    }
    return QString::fromStdString(text);
}

namespace {

// The whole text as one decimal number (an optional sign, digits, point, exponent), or false.
bool ParseWholeNumber(const std::string& text, double& value)
{
    const char* first = text.data();
    const char* last = text.data() + text.size();
    if (first != last && *first == '+') {
        ++first;
        if (first != last && *first == '-')
            return false;
    }
    if (first == last)
        return false;
    const auto result = std::from_chars(first, last, value, std::chars_format::general);
    return result.ec == std::errc() && result.ptr == last;
}

// The leading number of a text as strtod reads it: blanks and a sign skipped, 0 when none.
double LeadingNumber(const std::string& text)
{
    size_t start = text.find_first_not_of(" \t\r\n\f\v");
    if (start == std::string::npos)
        return 0;
    double sign = 1;
    if (text[start] == '+' || text[start] == '-') {
        sign = text[start] == '-' ? -1 : 1;
        ++start;
    }
    if (start < text.size() && text[start] == '-')
        return 0;
    double value = 0;
    numtext::ParseDoublePrefix(std::string_view(text).substr(start), value);
    return sign * value;
}

bool StartsLikeNumber(const QString& text)
{
    if (text.isEmpty())
        return false;
    const QChar first = text[0];
    return (first >= u'0' && first <= u'9') || first == u'+' || first == u'-' || first == u'.';
}

}  // namespace

double CalculatorEditValue(const QString& text)
{
    const std::string bytes = text.toStdString();
    double value = 0;
    // A number is taken as it stands: the expression reader has no signed exponent, so "1.5e+10"
    // must not go through it.
    if (ParseWholeNumber(bytes, value))
        return value;
    if (!StartsLikeNumber(text))
        return 0;
    std::string evaluated;
    try {
        CPrintInterpreter formatter;
        evaluated = formatter.Format(0, 0, bytes.c_str(), nullptr, 0, nullptr);
    } catch (...) {
        evaluated = bytes;  // an expression the formatter rejects is read as far as it is a number
    }
    return LeadingNumber(evaluated);
}

COXCalculatorEdit::COXCalculatorEdit(QWidget* parent, CalcTips tips) : COXDropEdit<COXParserEdit>(parent), m_tips(tips)
{}

COXCalculatorEdit::~COXCalculatorEdit() = default;  // the popup goes with the edit's children

double COXCalculatorEdit::GetValue()
{
    if (ShowsSetValue())
        return m_setValue;
    return CalculatorEditValue(GetInputData());
}

void COXCalculatorEdit::SetValue(double value)
{
    EmptyData();
    SetInputData(FormatDouble(value), 0);
    m_hasSetValue = true;
    m_setValue = value;
    m_setText = GetInputData();
}

bool COXCalculatorEdit::ShowsSetValue() const
{
    return m_hasSetValue && GetInputData() == m_setText;
}

bool COXCalculatorEdit::OnDropDown()
{
    if (!m_popup) {
        auto* popup = new COXCalculatorPopup(m_tips);
        if (!popup->Create(this)) {
            delete popup;
            qDebug("COXCalculatorEdit::InitializeDropEdit: Creation of COXCalculatorPopup failed");
            return false;
        }
        m_popup = popup;
    }
    const double value = GetValue();
    const QColor background = GetBkColor();
    SetBkColor(palette().color(QPalette::Button), true);
    const bool picked = m_popup->Pick(value, 5, QRect(), 0, 0, true);
    if (picked)
        SetValue(m_popup->Value());
    else
        qDebug("m_calculatorPopup.Pick() FAILED");
    SetBkColor(background, true);
    setFocus();
    return picked;
}
