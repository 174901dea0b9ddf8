// Messages of the preprocessor: notices, warnings, errors and fatal errors, positioned "%s(%d) : ",
// all written in order to the caller's error text.
#include <cstdio>
#include <cstring>

#include "compiler/cpp/pp_state.h"

namespace zpp {

void WriteMessageText(PpState* s, const char* text)
{
    if (s && s->errorSink && text) {
        s->errorSink->Append(text, std::strlen(text));
        return;
    }
    if (text)
        std::fputs(text, stderr);
}

void VMessage(PpState* s, int isError, const char* fmt, va_list ap)
{
    switch (isError) {
    case -1:
        break;
    case 0:
        WriteMessageText(s, "warning: ");
        break;
    case 1:
        if (s && s->errors >= 0 && s->errors < kMaxErrors)
            ++s->errors;
        break;
    case 2:
        if (s)
            s->errors = kMaxErrors;
        break;
    default:
        Message(s, 2, "internal error: bad is_error(%d) in v_cpp_message", isError);
        break;
    }
    // The area is bounded: a longer text (an #error with a very long line) is cut at 1023 bytes.
    char area[kMessageArea];
    std::vsnprintf(area, sizeof area, fmt, ap);
    WriteMessageText(s, area);
    if (isError != -1)
        WriteMessageText(s, "\n");
}

void Message(PpState* s, int isError, const char* fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    VMessage(s, isError, fmt, ap);
    va_end(ap);
}

namespace {

void WriteProgramPrefix(PpState* s)
{
    if (s && s->progName && *s->progName) {
        char prefix[kMessageArea];
        std::snprintf(prefix, sizeof prefix, "%s: ", s->progName);
        WriteMessageText(s, prefix);
    }
}

PpInput* BaseBuffer(PpState& s)
{
    PpInput* ip = s.top;
    while (ip && ip->prev)
        ip = ip->prev;
    return ip;
}

// The compiler reports a failed run at this line of the program itself, so it is the line of the
// first error in the main text, or of the include that leads to the file holding it.
void NoteErrorLine(PpState& s, PpInput* where, long line)
{
    if (s.firstErrorLine >= 0)
        return;
    PpInput* base = BaseBuffer(s);
    if (!base)
        return;
    long mainLine = (where == base) ? line : base->lineno;
    s.firstErrorLine = static_cast<int>(mainLine - 1);
}

void PrintIncludeStack(PpState& s)
{
    if (s.inputStackListed)
        return;
    PpInput* cur = CurrentFile(s);
    bool first = true;
    if (cur) {
        for (PpInput* ip = cur->prev; ip; ip = ip->prev) {
            if (!ip->fname)
                continue;
            const char* name = ip->nominalFname ? ip->nominalFname : "";
            if (first) {
                if (*name)
                    Notice(&s, "In file included from %s:(%ld)", name, ip->lineno);
                else
                    Notice(&s, "In included file");
                first = false;
            } else if (*name) {
                Message(&s, -1, ",\n                 from %s:(%ld)", name, ip->lineno);
            } else {
                Message(&s, -1, ",\n                 from");
            }
        }
    }
    if (!first)
        Notice(&s, ":\n");
    s.inputStackListed = true;
}

void PrintPosition(PpState& s, PpInput* file, const char* name, long line, bool isError)
{
    char area[kMessageArea];
    std::snprintf(area, sizeof area, "%s(%d) : ", name ? name : "", static_cast<int>(line));
    WriteMessageText(&s, area);
    if (isError)
        NoteErrorLine(s, file, line);
}

void PrintCurrentPosition(PpState& s, bool isError)
{
    PpInput* ip = CurrentFile(s);
    if (ip)
        PrintPosition(s, ip, ip->nominalFname, ip->lineno, isError);
}

void PrintPositionAt(PpState& s, long line, bool isError)
{
    PpInput* ip = CurrentFile(s);
    if (ip)
        PrintPosition(s, ip, ip->nominalFname, line, isError);
}

// A warning is counted as an error under -Werror; false when warnings are inhibited.
bool WarningWanted(PpState& s, bool* countedAsError)
{
    *countedAsError = false;
    if (s.opts->inhibitWarnings)
        return false;
    if (s.opts->warningsAreErrors) {
        if (s.errors >= 0 && s.errors < kMaxErrors)
            ++s.errors;
        *countedAsError = true;
    }
    return true;
}

void VError(PpState& s, const char* fmt, va_list ap)
{
    PrintIncludeStack(s);
    PrintCurrentPosition(s, true);
    VMessage(&s, 1, fmt, ap);
}

void VWarning(PpState& s, const char* fmt, va_list ap)
{
    bool counted;
    if (!WarningWanted(s, &counted))
        return;
    PrintIncludeStack(s);
    PrintCurrentPosition(s, counted);
    VMessage(&s, 0, fmt, ap);
}

void VErrorAt(PpState& s, long line, const char* fmt, va_list ap)
{
    PrintIncludeStack(s);
    PrintPositionAt(s, line, true);
    VMessage(&s, 1, fmt, ap);
}

void VWarningAt(PpState& s, long line, const char* fmt, va_list ap)
{
    bool counted;
    if (!WarningWanted(s, &counted))
        return;
    PrintIncludeStack(s);
    PrintPositionAt(s, line, counted);
    VMessage(&s, 0, fmt, ap);
}

} // namespace

void Error(PpState& s, const char* fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    VError(s, fmt, ap);
    va_end(ap);
}

void Warning(PpState& s, const char* fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    VWarning(s, fmt, ap);
    va_end(ap);
}

void Pedwarn(PpState& s, const char* fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    if (s.opts->pedanticErrors)
        VError(s, fmt, ap);
    else
        VWarning(s, fmt, ap);
    va_end(ap);
}

void ErrorAt(PpState& s, long line, long, const char* fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    VErrorAt(s, line, fmt, ap);
    va_end(ap);
}

void WarningAt(PpState& s, long line, long, const char* fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    VWarningAt(s, line, fmt, ap);
    va_end(ap);
}

void PedwarnAt(PpState& s, long line, long, const char* fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    if (s.opts->pedanticErrors)
        VErrorAt(s, line, fmt, ap);
    else
        VWarningAt(s, line, fmt, ap);
    va_end(ap);
}

void PedwarnAtFile(PpState& s, const char* file, long line, const char* fmt, ...)
{
    if (s.opts->inhibitWarnings && !s.opts->pedanticErrors)
        return;
    int kind = s.opts->pedanticErrors ? 1 : 0;
    if (kind == 0 && s.opts->warningsAreErrors) {
        if (s.errors >= 0 && s.errors < kMaxErrors)
            ++s.errors;
    }
    if (file)
        PrintPosition(s, nullptr, file, line, kind == 1);
    va_list ap;
    va_start(ap, fmt);
    VMessage(&s, kind, fmt, ap);
    va_end(ap);
}

void ErrorAtFile(PpState& s, PpInput* where, const char* file, long line, const char* fmt, ...)
{
    PrintIncludeStack(s);
    PrintPosition(s, where, file, line, true);
    va_list ap;
    va_start(ap, fmt);
    VMessage(&s, 1, fmt, ap);
    va_end(ap);
}

void ErrorFromErrno(PpState& s, const char* name, int err)
{
    PrintIncludeStack(s);
    PrintCurrentPosition(s, true);
    Message(&s, 1, "%s: %s", name, std::strerror(err));
}

void ErrorWithName(PpState& s, const char* name, int err)
{
    if (s.progName && *s.progName)
        Message(&s, 1, "%s: %s: %s", s.progName, name, std::strerror(err));
    else
        Message(&s, 1, "%s: %s", name, std::strerror(err));
}

void FatalWithName(PpState& s, const char* name, int err)
{
    ErrorWithName(s, name, err);
    throw PpRunEnd{};
}

void Notice(PpState* s, const char* fmt, ...)
{
    WriteProgramPrefix(s);
    va_list ap;
    va_start(ap, fmt);
    VMessage(s, -1, fmt, ap);
    va_end(ap);
}

void Fatal(PpState& s, const char* fmt, ...)
{
    WriteProgramPrefix(&s);
    va_list ap;
    va_start(ap, fmt);
    VMessage(&s, 2, fmt, ap);
    va_end(ap);
}

} // namespace zpp
