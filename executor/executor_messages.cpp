// The executor's string table and the filling of its templates.
#include "executor/executor_messages.h"

#include <charconv>
#include <iterator>

#include "core/script/number_text.h"

namespace {

struct MessageEntry {
    int id;
    const char* text;
};

// Looked up by id with a linear scan, so the order of rows does not matter. The order of the
// conversions inside a text does: arguments are matched by position, so kMsgBadJump needs a text
// first and an integer second.
constexpr MessageEntry kMessages[] = {
    {kMsgPushOverflow, "Došlo k přetečení zásobníku PUSH/POP - příliš mnoho volání PUSH bez POP ( > 100 )"},
    {kMsgPopUnderflow, "Došlo k podtečení zásobníku PUSH/POP - POP bez předchozího PUSH"},
    {kMsgCallOverflow, "Příliš mnoho volání CALL ( > 1000 ) - přetečení zásobníku"},
    {kMsgReturnWithoutCall, "RETURN bez CALL - podtečení zásobníku"},
    {kMsgErrorKeyword, "Klíčové slovo ERROR: %s"},
    {kMsgCallHistory, "\nHistorie volání:"},
    {kMsgMissingRecord, "Nedostatek paměti [%s] @%i"},
    {kMsgBadJump, "Chybný programový skok [%s] @%i"},
    {kMsgBadParameter, "Chybné číslo parametru P00-P99 [%s] @%i"},
    {kMsgUndefinedBase, "Neinicializovaná adresa nebo parametr [%s] @%i"},
    {kMsgTestRunning, "Běží test CNC programu..."},
    {kMsgEndReport, "Konec programu. %li instrukcí, %li ms (průměrný čas pro jednu instrukci %.3f ms)."},
    {kMsgFunctionNotFinite, "Číslo funkce %s není konečné číslo"},
    {kMsgWordNotFinite, "Hodnota adresy %s není konečné číslo: %s"},
    {kMsgWordAboveMarker,
     "Hodnota adresy %s není menší než 1.7014117e+38 (takovou hodnotou blok označuje nezadanou adresu): %s"},
};

// The 24 characters hold a sign and the 19 digits of a 64-bit long, so the conversion cannot run
// out of room and its error code is not tested. to_chars writes no terminator, hence the append by
// range.
void AppendInteger(std::string& out, long value)
{
    char buffer[24];
    auto result = std::to_chars(std::begin(buffer), std::end(buffer), value);
    out.append(buffer, result.ptr);
}

}  // namespace

const char* ExecutorMessageText(int id)
{
    for (const MessageEntry& entry : kMessages)
        if (entry.id == id)
            return entry.text;
    return nullptr;
}

std::string FillTemplate(std::string_view tmpl, std::initializer_list<MessageArg> args)
{
    std::string out;
    out.reserve(tmpl.size() + 64);
    auto arg = args.begin();
    for (size_t i = 0; i < tmpl.size(); ++i) {
        const char c = tmpl[i];
        // A percent sign that is the last character has no conversion behind it and is copied as
        // it stands.
        if (c != '%' || i + 1 >= tmpl.size()) {
            out += c;
            continue;
        }
        size_t j = i + 1;
        if (tmpl[j] == '%') {
            out += '%';
            i = j;
            continue;
        }
        // -1 means no precision was written. "%.3f" gives 0 * 10 + 3 = 3, and "%.f" gives 0.
        int precision = -1;
        if (tmpl[j] == '.') {
            precision = 0;
            for (++j; j < tmpl.size() && tmpl[j] >= '0' && tmpl[j] <= '9'; ++j)
                precision = precision * 10 + (tmpl[j] - '0');
        }
        // The length prefix carries no information here, since integer arguments are held as long.
        while (j < tmpl.size() && tmpl[j] == 'l')
            ++j;
        // A template that ends inside a conversion, such as "%.3", loses that piece.
        if (j >= tmpl.size())
            break;
        const char conversion = tmpl[j];
        // Moved before the argument test, so that a conversion without an argument is skipped
        // whole and the text behind it still comes out.
        i = j;
        if (arg == args.end())
            continue;
        // The argument is used up even when its type does not fit the conversion, which keeps
        // later conversions aligned with their own arguments.
        const MessageArg& value = *arg++;
        switch (conversion) {
        case 's':
            if (auto text = std::get_if<std::string_view>(&value))
                out += *text;
            break;
        case 'i':
        case 'd':
            if (auto number = std::get_if<long>(&value))
                AppendInteger(out, *number);
            else if (auto real = std::get_if<double>(&value))
                AppendInteger(out, static_cast<long>(*real));
            break;
        case 'f':
            // Six decimals without a written precision, as printf does.
            if (auto real = std::get_if<double>(&value))
                numtext::AppendFixed(out, *real, precision < 0 ? 6 : precision);
            else if (auto number = std::get_if<long>(&value))
                numtext::AppendFixed(out, static_cast<double>(*number), precision < 0 ? 6 : precision);
            break;
        default:
            break;
        }
    }
    return out;
}

std::string FormatExecutorMessage(int id, std::initializer_list<MessageArg> args)
{
    const char* text = ExecutorMessageText(id);
    // An id without a text gives an empty string, not a null pointer passed on to the template
    // parser.
    return text != nullptr ? FillTemplate(text, args) : std::string();
}
