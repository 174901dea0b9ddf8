// Placing the preprocessor's messages: notes, warnings, errors and fatal errors, positioned
// "%s(%d) : " after the include stack, all written in order to the caller's error text.
#include <cstdio>
#include <cstring>
#include <string>

#include "compiler/cpp/pp_state.h"

namespace zpp {

void WriteMessageText(PpState* s, const char* text)
{
    if (s && s->msgs.sink && text) {
        s->msgs.sink->Append(text, std::strlen(text));
        return;
    }
    if (text)
        std::fputs(text, stderr);
}

namespace {

// What writing a message does besides the text: a plain text has no line end and counts nothing.
enum class Written { kPlain, kWarning, kError, kFatal };

void WriteMessage(PpState& s, Written kind, std::string text)
{
    switch (kind) {
    case Written::kPlain:
        break;
    case Written::kWarning:
        WriteMessageText(&s, "warning: ");
        break;
    case Written::kError:
        if (s.msgs.errors >= 0 && s.msgs.errors < kMaxErrors)
            ++s.msgs.errors;
        break;
    case Written::kFatal:
        s.msgs.errors = kMaxErrors;
        break;
    }
    // The area is bounded: a longer text (an #error with a very long line) is cut at 1023 bytes.
    if (text.size() > kMessageArea - 1)
        text.resize(kMessageArea - 1);
    WriteMessageText(&s, text.c_str());
    if (kind != Written::kPlain)
        WriteMessageText(&s, "\n");
}

void WriteProgramPrefix(PpState& s)
{
    if (s.msgs.progName && *s.msgs.progName)
        WriteMessageText(&s, (std::string(s.msgs.progName) + ": ").c_str());
}

PpInput* BaseBuffer(PpState& s)
{
    PpInput* ip = s.input.top;
    while (ip && ip->prev)
        ip = ip->prev;
    return ip;
}

// The compiler reports a failed run at this line of the program itself, so it is the line of the
// first error in the main text, or of the include that leads to the file holding it.
void NoteErrorLine(PpState& s, PpInput* where, long line)
{
    if (s.msgs.firstErrorLine >= 0)
        return;
    PpInput* base = BaseBuffer(s);
    if (!base)
        return;
    long mainLine = (where == base) ? line : base->lineno;
    s.msgs.firstErrorLine = static_cast<int>(mainLine - 1);
}

void PrintIncludeStack(PpState& s)
{
    if (s.msgs.includeStackListed)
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
                    Report(s, Diag::kIncludedFrom, name, ip->lineno);
                else
                    Report(s, Diag::kInIncludedFile);
                first = false;
            } else if (*name) {
                Report(s, Diag::kAlsoIncludedFrom, name, ip->lineno);
            } else {
                Report(s, Diag::kAlsoIncluded);
            }
        }
    }
    if (!first)
        Report(s, Diag::kIncludeStackEnd);
    s.msgs.includeStackListed = true;
}

void PrintPosition(PpState& s, PpInput* file, const char* name, long line, bool isError)
{
    const std::string area = std::string(name ? name : "") + "(" + std::to_string(line) + ") : ";
    WriteMessageText(&s, area.c_str());
    if (isError)
        NoteErrorLine(s, file, line);
}

// A warning is counted as an error under -Werror; false when warnings are inhibited.
bool WarningWanted(PpState& s, bool* countedAsError)
{
    *countedAsError = false;
    if (s.opts->inhibitWarnings)
        return false;
    if (s.opts->warningsAreErrors) {
        if (s.msgs.errors >= 0 && s.msgs.errors < kMaxErrors)
            ++s.msgs.errors;
        *countedAsError = true;
    }
    return true;
}

// A warning or an error at a line of the current file (null: its current line).
void WriteAtLine(PpState& s, Severity severity, const long* line, const std::string& text)
{
    if (severity == Severity::kPedwarn)
        severity = s.opts->pedanticErrors ? Severity::kError : Severity::kWarning;
    bool isError = true;
    if (severity == Severity::kWarning && !WarningWanted(s, &isError))
        return;
    PrintIncludeStack(s);
    if (PpInput* ip = CurrentFile(s))
        PrintPosition(s, ip, ip->nominalFname, line ? *line : ip->lineno, isError);
    WriteMessage(s, severity == Severity::kWarning ? Written::kWarning : Written::kError, text);
}

void Write(PpState& s, Diag id, const long* line, std::initializer_list<DiagArg> args)
{
    const Severity severity = InfoOf(id).severity;
    switch (severity) {
    case Severity::kNote:
        WriteProgramPrefix(s);
        WriteMessage(s, Written::kPlain, FormatDiag(id, args));
        break;
    case Severity::kContinuation:
        WriteMessage(s, Written::kPlain, FormatDiag(id, args));
        break;
    case Severity::kFatal:
        WriteProgramPrefix(s);
        WriteMessage(s, Written::kFatal, FormatDiag(id, args));
        break;
    case Severity::kWarning:
    case Severity::kPedwarn:
    case Severity::kError:
        WriteAtLine(s, severity, line, FormatDiag(id, args));
        break;
    }
}

}  // namespace

void ReportArgs(PpState& s, Diag id, std::initializer_list<DiagArg> args)
{
    Write(s, id, nullptr, args);
}

void ReportAtArgs(PpState& s, long line, Diag id, std::initializer_list<DiagArg> args)
{
    Write(s, id, &line, args);
}

void ReportAtFileArgs(PpState& s, PpInput* where, const char* file, long line, Diag id,
                      std::initializer_list<DiagArg> args)
{
    if (InfoOf(id).severity == Severity::kError) {
        PrintIncludeStack(s);
        PrintPosition(s, where, file, line, true);
        WriteMessage(s, Written::kError, FormatDiag(id, args));
        return;
    }
    // A pedantic warning about another file (the place of an earlier definition) lists no
    // include stack.
    if (s.opts->inhibitWarnings && !s.opts->pedanticErrors)
        return;
    const bool isError = s.opts->pedanticErrors != 0;
    if (!isError && s.opts->warningsAreErrors) {
        if (s.msgs.errors >= 0 && s.msgs.errors < kMaxErrors)
            ++s.msgs.errors;
    }
    if (file)
        PrintPosition(s, nullptr, file, line, isError);
    WriteMessage(s, isError ? Written::kError : Written::kWarning, FormatDiag(id, args));
}

void ReportUnplacedArgs(PpState& s, Diag id, std::initializer_list<DiagArg> args)
{
    std::string text = s.msgs.progName && *s.msgs.progName ? std::string(s.msgs.progName) + ": " : std::string();
    WriteMessage(s, Written::kError, text + FormatDiag(id, args));
}

void ErrorFromErrno(PpState& s, const char* name, int err)
{
    Report(s, Diag::kSystemError, name, std::strerror(err));
}

void ErrorWithName(PpState& s, const char* name, int err)
{
    ReportUnplaced(s, Diag::kSystemError, name, std::strerror(err));
}

void FatalWithName(PpState& s, const char* name, int err)
{
    ErrorWithName(s, name, err);
    throw PpRunEnd{};
}

}  // namespace zpp
