// Print-list layout: one step per item; every step but a semicolon leaves the final newline on, so
// only a semicolon as the very last item suppresses it.
#include "core/script/print_interpreter.h"

#include <string_view>

#include "core/script/interpreter.h"
#include "core/script/number_text.h"
#include "core/script/script_messages.h"
#include "include/CVirtualScriptApp.h"
#include "include/xexec.h"

namespace {

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

bool EndsExpression(char c)
{
    return c == '\0' || c == ',' || c == ';' || c == '\\' || c == '"';
}

// A comma pads to the next multiple of three columns: a length already on one gets three blanks.
constexpr size_t kColumnStep = 3;

// Columns of UTF-8 text: one per character, so a Czech letter (two bytes) takes one column like
// any other. A byte that starts no valid sequence counts as a column of its own.
size_t CountColumns(std::string_view text)
{
    size_t columns = 0;
    for (size_t i = 0; i < text.size(); ++columns) {
        const unsigned char lead = static_cast<unsigned char>(text[i]);
        const size_t length = lead < 0x80             ? 1
                              : (lead & 0xE0) == 0xC0 ? 2
                              : (lead & 0xF0) == 0xE0 ? 3
                              : (lead & 0xF8) == 0xF0 ? 4
                                                      : 1;
        size_t taken = 1;
        while (taken < length && i + taken < text.size() &&
               (static_cast<unsigned char>(text[i + taken]) & 0xC0) == 0x80)
            ++taken;
        i += taken == length ? length : 1;
    }
    return columns;
}

}  // namespace

std::string CPrintInterpreter::Format(int fileIndex, int line, const char* text, double* parameters, int count,
                                      CVirtualScriptApp* host)
{
    m_host = host;
    const bool dump = host && host->IsDebugMode();
    std::string out;
    size_t columns = 0;  // columns of out up to countedBytes
    size_t countedBytes = 0;
    bool finalNewline = true;
    const char* p = text ? text : "";
    while (*p) {
        finalNewline = true;
        const char c = *p;
        if (c == '"') {
            const char* start = ++p;
            while (*p && *p != '"')
                ++p;
            out.append(start, p);
            if (*p == '"')
                ++p;
        } else if (c == ',') {
            columns += CountColumns(std::string_view(out).substr(countedBytes));
            const size_t blanks = kColumnStep - columns % kColumnStep;
            out.append(blanks, ' ');
            columns += blanks;
            countedBytes = out.size();
            ++p;
        } else if (c == ';') {
            out += ' ';
            finalNewline = false;
            ++p;
        } else if (c == '\'') {
            out += ' ';
            ++p;
        } else if (c == '\\') {
            out += '\n';
            ++p;
        } else if (IsBlank(c)) {
            ++p;
        } else if (c == '/' && p[1] == '/') {
            break;
        } else {
            // The expression is copied, so the lexer's rewriting of decimal commas stays off the
            // caller's text; it is taken whole however long it is.
            const char* start = p;
            while (!EndsExpression(*p))
                ++p;
            std::string expression(start, p);
            CInterpreter interpreter;
            if (interpreter.ParseExpression(expression.data(), line, dump) != 0)
                ReportError(ScriptLastErrorText(), fileIndex, line);
            double value = 0;
            if (interpreter.Evaluate(parameters, count, &value) != 0)
                ReportError(ScriptLastErrorText(), fileIndex, line);
            numtext::AppendFixed(out, value, m_decimals);
        }
    }
    if (finalNewline)
        out += '\n';
    return out;
}

void CPrintInterpreter::ReportError(const std::string& message, int fileIndex, int line)
{
    throw xexec(ScriptLastMessageId(), FormatPlacedMessage(m_host, fileIndex, line, message), line, fileIndex, 0);
}
