// The '#' and '##' operators of macro bodies: an argument made a string literal, an argument
// trimmed for pasting, and the test for two tokens that would run together when written side by
// side.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "compiler/cpp/pp_state.h"

namespace zpp {

// Judges from the last character of one token and the first of the next, without knowing the token
// kinds, so it can ask for a separator that was not strictly needed.
bool UnsafeChars(PpState& s, int c1, int c2)
{
    // A negative c2 means that nothing follows; leaving here also keeps it from indexing the
    // idchar table.
    if (c2 < 0 || c1 < '!' || c1 > '|')
        return false;
    switch (c1) {
    case '!':
    case '#':
    case '%':
    case '&':
    case '*':
    case '/':
    case ':':
    case '<':
    case '=':
    case '>':
    case '^':
    case '|':
        return c2 == c1 || c2 == '=';
    case '+':
    case '-':
        return c2 == c1 || c2 == '=' || s.chars.idchar[c2] || c2 == '.';
    // A number may end in one of these letters: "1e" followed by '+' would be read back as the
    // single number "1e+".
    case '.':
    case 'e':
    case 'E':
    case 'p':
    case 'P':
        return c2 == '+' || c2 == '-' || s.chars.idchar[c2] || c2 == '.';
    // L directly before a quote would turn the literal into a wide one.
    case 'L':
        return c2 == '\'' || c2 == '"' || s.chars.idchar[c2] || c2 == '.';
    default:
        if (c1 >= '0' && c1 <= '9')
            return c2 == '+' || c2 == '-' || s.chars.idchar[c2] || c2 == '.';
        if (s.chars.idchar[c1])
            return s.chars.idchar[c2] || c2 == '.';
        return false;
    }
}

// Trims the ends, shrinks each inner run of white space outside literals to one blank, and escapes
// literals so that they survive being quoted again. The argument a  "b\n" becomes "a \"b\\n\"". An
// empty argument gives "", or nothing at all under traditional, which omits the outer quotes.
std::string Stringify(PpState& s, const char* raw, long length)
{
    std::string out;
    if (!s.opts->traditional)
        out.push_back('"');
    auto* p = reinterpret_cast<const unsigned char*>(raw);
    const unsigned char* end = p + length;
    auto isWhite = [&](const unsigned char* q) {
        return s.chars.hspace[*q] || *q == '\n' || (*q == '\r' && q + 1 < end && q[1] == ' ') ||
               (*q == ' ' && q > p && q[-1] == '\r');
    };
    while (p < end && isWhite(p))
        p += (*p == '\r') ? 2 : 1;
    // A separator marker is two bytes and must go as a pair, or its '\r' would stay behind.
    while (end > p &&
           (s.chars.hspace[end[-1]] || end[-1] == '\n' || (end[-1] == ' ' && end - 1 > p && end[-2] == '\r')))
        end -= (end[-1] == ' ' && end - 1 > p && end[-2] == '\r') ? 2 : 1;
    int quote = 0;
    bool escaped = false;
    bool pendingBlank = false;
    while (p < end) {
        unsigned char c = *p;
        if (!quote && c == '\r' && p + 1 < end && p[1] == '-') {
            p += 2;  // a no-expand marker means nothing inside a string
            continue;
        }
        if (!quote && isWhite(p)) {
            p += (c == '\r') ? 2 : 1;
            pendingBlank = true;
            continue;
        }
        // The blank is written only once another character follows, so white space before a final
        // marker leaves no trace.
        if (pendingBlank)
            out.push_back(' ');
        pendingBlank = false;
        ++p;
        // Inside a literal white space is kept and backslashes are doubled; escaped stops a \"
        // from being taken for the closing quote.
        if (quote) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == quote)
                quote = 0;
            if (c == '\\')
                out.push_back('\\');
        } else if (c == '"' || c == '\'') {
            quote = c;
        }
        if (c == '"')
            out.push_back('\\');
        if (c >= 32 && c < 127) {
            out.push_back(static_cast<char>(c));
        } else if (c == '\r') {
            continue;
        } else {
            // Three octal digits keep a following digit out of the escape: a tab inside a literal
            // becomes \011.
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\%03o", c);
            out += esc;
        }
    }
    if (!s.opts->traditional)
        out.push_back('"');
    return out;
}

void AppendPasteOperand(PpState& s, const char* raw, long length, bool pasteBefore, bool pasteAfter, std::string& out)
{
    const char* r = raw;
    const char* rEnd = r + length;
    if (pasteBefore) {
        while (r < rEnd && (s.chars.hspace[static_cast<unsigned char>(*r)] || *r == '\n' ||
                            (*r == '\r' && r + 1 < rEnd && r[1] == ' ')))
            r += (*r == '\r') ? 2 : 1;
    }
    if (pasteAfter) {
        // Blanks and markers can alternate at the end, so both are stripped until neither is left.
        // A '\r' left alone could form a new marker with the first character pasted after it.
        for (;;) {
            if (rEnd > r && (s.chars.hspace[static_cast<unsigned char>(rEnd[-1])] || rEnd[-1] == '\n')) {
                if (rEnd - 1 > r && rEnd[-2] == '\r')
                    rEnd -= 2;
                else
                    --rEnd;
            } else if (rEnd - r >= 2 && rEnd[-2] == '\r' && rEnd[-1] == '-') {
                rEnd -= 2;
            } else {
                break;
            }
        }
    }
    // Done whatever the flags, and after the trimming, so that a marker behind leading blanks is
    // found too; left in, it would land inside the joined token.
    if (rEnd - r >= 2 && r[0] == '\r' && r[1] == '-')
        r += 2;
    out.append(r, static_cast<size_t>(rEnd - r));
}

}  // namespace zpp
