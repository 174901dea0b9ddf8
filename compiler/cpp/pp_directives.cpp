// Directives of the preprocessor: the directive table (lower- and upper-case names), conditional
// sections and the skipping of false groups, #line, #pragma, #ident, #error, #warning, assertions.
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "compiler/cpp/pp_state.h"

namespace zpp {

namespace {

// The handlers are declared ahead because the table below names them, while their bodies follow
// the shared helpers they call. HandleDirective starts a handler with the input just behind the
// directive's name and with the name already removed from the output area. DoLine is also called
// with a null entry, so it must not use its second parameter.
void DoIf(PpState& s, const DirectiveEntry*);
void DoIfdef(PpState& s, const DirectiveEntry*);
void DoElse(PpState& s, const DirectiveEntry*);
void DoElif(PpState& s, const DirectiveEntry*);
void DoEndif(PpState& s, const DirectiveEntry*);
void DoLine(PpState& s, const DirectiveEntry*);
void DoPragma(PpState& s, const DirectiveEntry*);
void DoIdent(PpState& s, const DirectiveEntry*);
void DoError(PpState& s, const DirectiveEntry*);
void DoWarning(PpState& s, const DirectiveEntry*);
void DoAssert(PpState& s, const DirectiveEntry*);
void DoUnassert(PpState& s, const DirectiveEntry*);
void DefineHandler(PpState& s, const DirectiveEntry* e)
{
    DoDefine(s, e);
}
void UndefHandler(PpState& s, const DirectiveEntry* e)
{
    DoUndef(s, e);
}

// Searched in this order; part programs written in capitals use the upper-case forms.
const DirectiveEntry kDirectives[] = {
    {6, DefineHandler, "define", T_DEFINE},
    {6, DefineHandler, "DEFINE", T_DEFINE},
    {5, DoIfdef, "ifdef", T_IFDEF},
    {5, DoIfdef, "IFDEF", T_IFDEF},
    {6, DoIfdef, "ifndef", T_IFNDEF},
    {6, DoIfdef, "IFNDEF", T_IFNDEF},
    {12, DoInclude, "include_next", T_INCLUDE_NEXT},
    {12, DoInclude, "INCLUDE_NEXT", T_INCLUDE_NEXT},
    {6, DoInclude, "import", T_IMPORT},
    {6, DoInclude, "IMPORT", T_IMPORT},
    {5, DoEndif, "endif", T_ENDIF},
    {5, DoEndif, "ENDIF", T_ENDIF},
    {4, DoElse, "else", T_ELSE},
    {4, DoElse, "ELSE", T_ELSE},
    {2, DoIf, "if", T_IF},
    {2, DoIf, "IF", T_IF},
    {4, DoElif, "elif", T_ELIF},
    {4, DoElif, "ELIF", T_ELIF},
    {5, UndefHandler, "undef", T_UNDEF},
    {5, UndefHandler, "UNDEF", T_UNDEF},
    {5, DoError, "error", T_ERROR},
    {5, DoError, "ERROR", T_ERROR},
    {7, DoWarning, "warning", T_WARNING},
    {7, DoWarning, "WARNING", T_WARNING},
    {6, DoPragma, "pragma", T_PRAGMA},
    {6, DoPragma, "PRAGMA", T_PRAGMA},
    {4, DoLine, "line", T_LINE},
    {4, DoLine, "LINE", T_LINE},
    {5, DoIdent, "ident", T_IDENT},
    {6, DoAssert, "assert", T_ASSERT},
    {8, DoUnassert, "unassert", T_UNASSERT},
    {-1, nullptr, "", 0},
};

// Finds the entry for a name that need not be null-terminated. The lengths are compared first, so
// "if" does not match "ifdef" and memcmp stays within both names. Case matters: "define" and
// "DEFINE" are found, "Define" is not. The entry with length -1 ends the search.
const DirectiveEntry* FindDirective(const char* name, size_t length)
{
    for (const DirectiveEntry* e = kDirectives; e->length >= 0; ++e)
        if (static_cast<size_t>(e->length) == length && std::memcmp(e->name, name, length) == 0)
            return e;
    return nullptr;
}

// True at a line end and also when PeekChar has no character to give, so a last line without a
// newline counts as ended. Nothing is consumed.
bool AtLineEnd(PpState& s)
{
    int c = PeekChar(s.input.top);
    return c < 0 || c == '\n';
}

// Reports text behind a directive but leaves it in the input; the caller has to pass over it.
void CheckTrailing(PpState& s, const char* what)
{
    SkipHspace(s);
    if (!AtLineEnd(s))
        Report(s, Diag::kTextAfterDirective, what);
}

bool InSystemHeader(PpState& s)
{
    PpInput* fp = CurrentFile(s);
    return fp && fp->systemHeader;
}

// Gives an empty string rather than null, so the result can go straight to strcmp. Conditional
// frames store this pointer without a copy, so a file's name must outlive the frames opened in it.
const char* ShownName(PpState& s)
{
    PpInput* fp = CurrentFile(s);
    return fp && fp->nominalFname ? fp->nominalFname : "";
}

// Detail of an else or elif after an else, for the standard error stream.
void MatchesDetail(PpState& s, const CondFrame* f)
{
    std::fprintf(stderr, " (matches line %d", static_cast<int>(f->lineno));
    // The file is named just when it differs from the current one, as happens when a #line between
    // the two directives changed the name.
    if (f->fname && std::strcmp(f->fname, ShownName(s)) != 0)
        std::fprintf(stderr, ", file %s", f->fname);
    std::fprintf(stderr, ")\n");
}

// True when the innermost conditional was opened in the current buffer. ifStack is the level below
// which the frames belong to an outer buffer, so an #else or #endif in an included file cannot
// touch a conditional of the file that includes it.
bool OpenInThisBuffer(PpState& s)
{
    return s.cond.stack && s.cond.stack != s.input.top->ifStack;
}

// A directive met while a group is skipped; true when it ends the skip (`skipFrame` is the
// conditional being skipped).
bool SkippedDirective(PpState& s, CondFrame* skipFrame)
{
    SkipHspace(s);
    PpInput* ip = s.input.top;
    int c = PeekChar(ip);
    if (c < 0 || !s.chars.idstart[c])
        return false;
    // The output area serves as scratch space: the name is parsed into it, copied out, and the
    // position is set back, so nothing of it remains in the output.
    size_t start = s.out.pos;
    ++ip->cur;
    ParseName(s, c);
    std::string name(s.out.buf + start, s.out.pos - start);
    s.out.pos = start;
    const DirectiveEntry* e = FindDirective(name.data(), name.size());
    if (!e) {
        if (s.opts->pedantic && !s.opts->lang_asm)
            Report(s, Diag::kInvalidDirectiveName);
        return false;
    }
    switch (e->kind) {
    case T_IFDEF:
    case T_IFNDEF:
    case T_IF: {
        // A nested conditional gets a frame of its own without its condition being evaluated.
        // While that frame is on top, an #else, #elif or #endif belongs to it and cannot end the
        // skip of skipFrame.
        auto* f = static_cast<CondFrame*>(s.mem.Alloc(sizeof(CondFrame)));
        f->fname = ShownName(s);
        f->lineno = CurrentFile(s) ? CurrentFile(s)->lineno : 0;
        f->kind = T_IF;
        f->next = s.cond.stack;
        s.cond.stack = f;
        return false;
    }
    case T_ELSE:
    case T_ELIF:
        if (e->kind == T_ELSE && s.opts->pedantic && s.cond.stack != skipFrame)
            CheckTrailing(s, "#else");
        if (s.cond.stack == skipFrame)
            return true;  // the directive's own handler checks it
        if (s.cond.stack->kind == T_ELSE)
            Report(s, Diag::kDirectiveAfterElse, e->name);
        // Remembers that the nested conditional has reached its #else, so that a later #else or
        // #elif of the same one is reported.
        s.cond.stack->kind = e->kind;
        return false;
    case T_ENDIF: {
        if (s.opts->pedantic && s.cond.stack != skipFrame)
            CheckTrailing(s, "#endif");
        if (s.cond.stack == skipFrame)
            return true;
        // This #endif closes a nested conditional: its frame goes and the skip continues.
        CondFrame* f = s.cond.stack;
        s.cond.stack = f->next;
        s.mem.Free(f->controlMacro);
        s.mem.Free(f);
        return false;
    }
    default:
        return false;
    }
}

}  // namespace

// Handles the line after a '#'. The result is 1 when the line was dealt with, which includes a '#'
// alone on its line, and 0 when it is no known directive. In the latter case the '#' and any name
// read stay in the output area, for the caller to treat as text.
int HandleDirective(PpState& s)
{
    SkipHspace(s);
    PpInput* ip = s.input.top;
    int c = PeekChar(ip);
    // A form such as # 12 "a.c" is a line marker without the word line, and DoLine reads both.
    if (c >= '0' && c <= '9') {
        if (s.opts->pedantic)
            Report(s, Diag::kHashFollowedByInteger);
        DoLine(s, nullptr);
        return 1;
    }
    size_t hashPos = s.out.pos;
    OutPut(s, '#');
    if (c < 0 || !s.chars.idstart[c])
        return (c < 0 || c == '\n') ? 1 : 0;
    ++ip->cur;
    ParseName(s, c);
    const DirectiveEntry* e = FindDirective(s.out.buf + hashPos + 1, s.out.pos - hashPos - 1);
    if (!e)
        return 0;
    // Takes the '#' and the name back out of the output. Handlers that pass their directive on,
    // such as DoPragma, write them again themselves.
    s.out.pos = hashPos;
    e->handler(s, e);
    return 1;
}

// Opens a conditional: pushes its frame, then either enters the group or skips it. The frame takes
// over controlMacro, which may be null and otherwise must come from s.mem, as it is freed there.
// The push has to come before SkipIfGroup, which takes the top frame as the one to skip.
void ConditionalSkip(PpState& s, int skip, int kind, char* controlMacro)
{
    auto* f = static_cast<CondFrame*>(s.mem.Alloc(sizeof(CondFrame)));
    PpInput* fp = CurrentFile(s);
    f->fname = ShownName(s);
    f->lineno = fp ? fp->lineno : 0;
    f->controlMacro = controlMacro;
    f->kind = kind;
    f->next = s.cond.stack;
    s.cond.stack = f;
    if (!skip) {
        // Marks that a group of this conditional has been used, so later #elif and #else groups
        // are skipped. The count is raised without being set first, so it relies on Alloc giving
        // zeroed memory.
        ++f->taken;
        LineMarker(s, s.input.top, 0);
    } else {
        SkipIfGroup(s);
    }
}

// Pops the conditionals still open when a buffer ends, down to the level at which that buffer
// began. Frames of outer buffers stay untouched.
void CloseConditionals(PpState& s, PpInput* ip)
{
    // Each one is an error: the text after an open false group would otherwise vanish unnoticed.
    while (s.cond.stack && s.cond.stack != ip->ifStack) {
        CondFrame* f = s.cond.stack;
        s.cond.stack = f->next;
        // The error is placed at the line that opened the conditional, read from the frame, so the
        // frame is freed after the report.
        ReportAtFile(s, ip, f->fname, f->lineno, Diag::kUnterminatedConditional);
        s.mem.Free(f->controlMacro);
        s.mem.Free(f);
    }
}

// Passes over lines until an #else, #elif or #endif belongs to the frame on top. The input is then
// set back to the start of that line, so that the directive is read again in the normal way and
// its own handler acts on it. When the buffer ends first, the function returns with the frame
// still open, and CloseConditionals can report it.
void SkipIfGroup(PpState& s)
{
    PpInput* ip = s.input.top;
    CondFrame* skipFrame = s.cond.stack;
    const bool copy = s.opts->outputConditionals != 0;
    // With outputConditionals the skipped text is kept in the output between #failed and
    // #endfailed lines. Otherwise nothing of it is written.
    if (copy) {
        OutWrite(s, "#failed\n");
        CountLine(s.out.line);
        LineMarker(s, ip, 0);
    }
    for (;;) {
        // The position, line number and line base are saved together because they are restored
        // together. Setting back the position alone could leave the line number or column wrong
        // when the directive is read again.
        unsigned char* lineStart = ip->cur;
        long lineNo = ip->lineno;
        unsigned char* lineBase = ip->lineBase;
        // In traditional mode leading blanks are not skipped, so a '#' counts as a directive just
        // in the first column.
        if (!s.opts->traditional)
            SkipHspace(s);
        if (ip->cur >= ip->rlimit)
            return;
        int c = *ip->cur++;
        if (c == '\n') {
            // Copied lines are output lines: counted, so the marker after the group is right.
            if (copy) {
                OutPut(s, '\n');
                CountLine(s.out.line);
            }
            CountLine(ip->lineno);
            ip->lineBase = ip->cur;
            continue;
        }
        if (c == '#') {
            if (SkippedDirective(s, skipFrame)) {
                ip->cur = lineStart;
                ip->lineno = lineNo;
                ip->lineBase = lineBase;
                break;
            }
        } else {
            // Gives the character back, so that CopyRestOfLine receives the line from its first
            // character that is not a blank.
            --ip->cur;
        }
        size_t start = s.out.pos;
        // The line goes through CopyRestOfLine even when it is not wanted, and is then cut from
        // the output again. That way both modes pass over the same input.
        CopyRestOfLine(s);
        if (!copy)
            s.out.pos = start;
        if (ip->cur >= ip->rlimit)
            return;
        ++ip->cur;
        if (copy) {
            OutPut(s, '\n');
            CountLine(s.out.line);
        }
        CountLine(ip->lineno);
        ip->lineBase = ip->cur;
    }
    // The '#' about to be read again must count as the first thing on its line. The value is 1 and
    // not 2, because DoIfdef takes 2 as the start of a file.
    s.scan.onlySeenWhite = 1;
    if (copy) {
        OutWrite(s, "#endfailed\n");
        CountLine(s.out.line);
    }
}

// Evaluates the expression of an #if or #elif. The flag is set just while ParseExpr runs, and
// whatever was written to the output area during the evaluation is dropped.
int64_t EvalIf(PpState& s)
{
    size_t start = s.out.pos;
    s.cond.parsingIfExpression = true;
    int64_t value = ParseExpr(s);
    s.cond.parsingIfExpression = false;
    // An expression that ended at a line end inside a macro's expansion (an argument spanning
    // lines) leaves that expansion open; the group must be skipped in the directive's own buffer.
    if (IsMacroBuffer(s.input.top))
        SkipRestOfLine(s);
    s.out.pos = start;
    return value;
}

void PassDirective(PpState& s, const char* name, const char* text, size_t len)
{
    OutPut(s, '#');
    OutWrite(s, name);
    if (len > 0 && text[0] != ' ')
        OutPut(s, ' ');
    OutWrite(s, text, len);
}

namespace {

void DoIf(PpState& s, const DirectiveEntry*)
{
    int64_t value = EvalIf(s);
    ConditionalSkip(s, value == 0, T_IF, nullptr);
}

// Serves both #ifdef and #ifndef; e->kind tells them apart. A missing or invalid name counts as
// undefined, so #ifdef skips its group and #ifndef takes it. Traditional mode does this without a
// message.
void DoIfdef(PpState& s, const DirectiveEntry* e)
{
    // Read before any token is taken, since scanning may change the flag.
    const bool atFileStart = s.scan.onlySeenWhite == 2;
    size_t start = s.out.pos;
    // Expansion is held off so that the name itself arrives. With FOO defined as 1, #ifdef FOO
    // would otherwise see a number.
    ++s.scan.noMacroExpand;
    int kind = DirectiveToken(s);
    --s.scan.noMacroExpand;
    bool skip;
    char* controlMacro = nullptr;
    if (kind == PT_VSPACE || kind == PT_POP || kind == PT_EOF) {
        skip = e->kind == T_IFDEF;
        if (!s.opts->traditional)
            Report(s, Diag::kDirectiveWithoutArgument, e->name);
    } else if (kind != PT_NAME) {
        skip = e->kind == T_IFDEF;
        if (!s.opts->traditional)
            Report(s, Diag::kDirectiveWithInvalidArgument, e->name);
    } else {
        std::string name(s.out.buf + start, s.out.pos - start);
        bool defined = Lookup(s, name.data(), static_cast<int>(name.size()), -1) != nullptr;
        skip = (e->kind == T_IFDEF) ? !defined : defined;
        // An #ifndef that opens the file with a macro not yet defined may be an include guard. Its
        // name travels in the frame, and DoEndif decides whether the group really reaches the end
        // of the file.
        if (atFileStart && e->kind == T_IFNDEF && !defined)
            controlMacro = s.mem.Strdup(name.c_str());
        if (!s.opts->traditional) {
            SkipHspace(s);
            if (!AtLineEnd(s))
                Report(s, Diag::kGarbageAfterDirectiveArgument, e->name);
        }
    }
    s.out.pos = start;
    // The rest of the line is passed before the conditional opens, because a skip begins at the
    // current input position.
    SkipRestOfLine(s);
    ConditionalSkip(s, skip, T_IF, controlMacro);
}

void DoElse(PpState& s, const DirectiveEntry*)
{
    if (s.opts->pedantic)
        CheckTrailing(s, "#else");
    SkipRestOfLine(s);
    if (!OpenInThisBuffer(s)) {
        Report(s, Diag::kElseOutsideConditional);
        return;
    }
    CondFrame* f = s.cond.stack;
    // A file with an #else has text outside the #ifndef group, so it cannot be left out on a
    // second include, and the guard name is dropped.
    s.mem.Free(f->controlMacro);
    f->controlMacro = nullptr;
    if (f->kind != T_IF && f->kind != T_ELIF) {
        Report(s, Diag::kElseAfterElse);
        MatchesDetail(s, f);
    }
    f->kind = T_ELSE;
    // No earlier group was taken, so this one is. An #else after an #else has been reported by now
    // but still comes through here, and is skipped when a group was taken before.
    if (f->taken == 0) {
        ++f->taken;
        LineMarker(s, s.input.top, 0);
    } else {
        SkipIfGroup(s);
    }
}

void DoElif(PpState& s, const DirectiveEntry*)
{
    if (!OpenInThisBuffer(s)) {
        Report(s, Diag::kElifOutsideConditional);
        SkipRestOfLine(s);
        return;
    }
    CondFrame* f = s.cond.stack;
    if (f->kind != T_IF && f->kind != T_ELIF) {
        Report(s, Diag::kElifAfterElse);
        MatchesDetail(s, f);
    }
    f->kind = T_ELIF;
    // Once a group has been taken the condition is not evaluated at all, so an error in it, such
    // as a division by zero, goes unreported.
    if (f->taken) {
        SkipRestOfLine(s);
        SkipIfGroup(s);
        return;
    }
    if (EvalIf(s) != 0) {
        ++f->taken;
        LineMarker(s, s.input.top, 0);
    } else {
        SkipIfGroup(s);
    }
}

void DoEndif(PpState& s, const DirectiveEntry*)
{
    if (s.opts->pedantic)
        CheckTrailing(s, "#endif");
    SkipRestOfLine(s);
    if (!OpenInThisBuffer(s)) {
        Report(s, Diag::kUnbalancedEndif);
        return;
    }
    CondFrame* f = s.cond.stack;
    s.cond.stack = f->next;
    if (f->controlMacro) {
        // A file whose whole text is one #ifndef group is not read again while its macro is defined.
        PpInput* ip = s.input.top;
        // Looks ahead for anything but blanks and newlines, then returns to the mark. The newlines
        // passed here are not counted, because they are read again afterwards.
        SetMark(s);
        for (;;) {
            SkipHspace(s);
            if (PeekChar(ip) == '\n') {
                ++ip->cur;
                continue;
            }
            break;
        }
        bool atEnd = ip->cur >= ip->rlimit;
        GotoMark(s);
        // The string itself is handed to the include record, not a copy, so it must not be freed
        // with the frame below.
        if (atEnd && ip->inc)
            ip->inc->controlMacro = f->controlMacro;
    }
    s.mem.Free(f);
    LineMarker(s, s.input.top, 0);
}

bool IsEnd(int kind)
{
    return kind == PT_VSPACE || kind == PT_POP || kind == PT_EOF;
}

// Handles #line and the bare marker form: a number, then an optional name, then optional flags.
// Each token is parsed into the output area, copied, and removed again. The new number and name
// are stored after the whole line has been accepted, so a refused line changes neither.
void DoLine(PpState& s, const DirectiveEntry*)
{
    PpInput* ip = s.input.top;
    size_t start = s.out.pos;
    int kind = DirectiveToken(s);
    std::string number(s.out.buf + start, s.out.pos - start);
    s.out.pos = start;
    // A number token can hold more than decimal digits, as 0x10 does, and such forms are refused.
    bool digits = !number.empty() && number.find_first_not_of("0123456789") == std::string::npos;
    if (kind != PT_NUMBER || !digits) {
        Report(s, Diag::kLineWithoutNumber);
        SkipRestOfLine(s);
        return;
    }
    // Where long has 32 bits, strtol stops at INT_MAX for larger input, so the length is tested as
    // well as the value. 2147483647 is accepted and 2147483648 is refused.
    long n = std::strtol(number.c_str(), nullptr, 10);
    // Line numbers are counted up from here and written as int: a larger one cannot be kept.
    if (number.size() > 10 || n > INT_MAX) {
        Report(s, Diag::kLineNumberOutOfRange);
        SkipRestOfLine(s);
        return;
    }
    if (s.opts->pedantic && n <= 0)
        Report(s, Diag::kLineNumberNotPositive);

    kind = DirectiveToken(s);
    std::string token(s.out.buf + start, s.out.pos - start);
    s.out.pos = start;
    std::string newName;
    bool haveName = false;
    int change = 0;
    if (!IsEnd(kind)) {
        if (kind != PT_STRING || token.size() < 2 || token[0] != '"') {
            Report(s, Diag::kLineNameNotAString, static_cast<int>(n));
            SkipRestOfLine(s);
            return;
        }
        // The quotes are taken off and the characters between them kept as written: "a.c" in
        // quotes becomes a.c. The size test above makes sure there are two quotes to remove.
        newName = token.substr(1, token.size() - 2);
        haveName = true;
        kind = DirectiveToken(s);
        token.assign(s.out.buf + start, s.out.pos - start);
        s.out.pos = start;
        if (!IsEnd(kind)) {
            if (s.opts->pedantic)
                Report(s, Diag::kGarbageAfterLine);
            if (kind != PT_NUMBER || token.size() != 1 || token[0] < '0' || token[0] > '4') {
                Report(s, Diag::kInvalidLineFormat);
                SkipRestOfLine(s);
                return;
            }
            // Flags 1 and 2 become the change that is passed to LineMarker; 3 and 4 set the
            // buffer's systemHeader to 1 and 2.
            int flag = token[0] - '0';
            if (flag == 1)
                change = 1;
            else if (flag == 2)
                change = 2;
            else if (flag == 3)
                ip->systemHeader = 1;
            else
                ip->systemHeader = 2;
            kind = DirectiveToken(s);
            token.assign(s.out.buf + start, s.out.pos - start);
            s.out.pos = start;
            // Flag 1 or 2 may be followed by 3 or 4. The marker # 1 "x.h" 1 3 gives change 1 and
            // systemHeader 1.
            if (!IsEnd(kind) && (flag == 1 || flag == 2) && kind == PT_NUMBER && token.size() == 1 &&
                (token[0] == '3' || token[0] == '4')) {
                ip->systemHeader = token[0] == '3' ? 1 : 2;
                kind = DirectiveToken(s);
                s.out.pos = start;
            }
            if (!IsEnd(kind)) {
                Report(s, Diag::kInvalidLineFormat);
                SkipRestOfLine(s);
                return;
            }
        }
    }
    bool renamed = false;
    if (haveName) {
        // The new name stays with the buffer: messages, markers and __FILE__ use it from here on.
        const char* current = ip->nominalFname ? ip->nominalFname : "";
        if (newName != current) {
            renamed = true;
            // A string the buffer already holds is used again where it matches. Text that switches
            // back and forth between two names therefore does not allocate a new copy at every
            // marker.
            const char* kept;
            if (ip->fname && newName == ip->fname)
                kept = ip->fname;
            else if (ip->lastNominalFname && newName == ip->lastNominalFname)
                kept = ip->lastNominalFname;
            else
                kept = s.mem.Strdup(newName.c_str());
            // The old name is saved first, as the next line overwrites it.
            ip->lastNominalFname = ip->nominalFname;
            ip->nominalFname = kept;
        }
    }
    ip->lineno = n - 1;
    // Empty lines would keep the old name in the compiler: a new name always gets its marker.
    if (renamed)
        s.out.line = 0;
    LineMarker(s, ip, change);
}

void DoPragma(PpState& s, const DirectiveEntry*)
{
    OutWrite(s, "#pragma ");
    SkipHspace(s);
    size_t textStart = s.out.pos;
    CopyRestOfLine(s);
    std::string text(s.out.buf + textStart, s.out.pos - textStart);
    PpInput* fp = CurrentFile(s);
    if (text.compare(0, 4, "once") == 0) {
        if (!InSystemHeader(s))
            Report(s, Diag::kPragmaOnceObsolete);
        if (fp && fp->prev) {
            if (fp->inc)
                fp->inc->controlMacro = "";
        } else {
            Report(s, Diag::kPragmaOnceInMainFile);
        }
    } else if (text.compare(0, 14, "implementation") == 0 && text.size() > 14 &&
               s.chars.hspace[static_cast<unsigned char>(text[14])]) {
        size_t q1 = text.find('"', 14);
        size_t q2 = q1 == std::string::npos ? q1 : text.find('"', q1 + 1);
        if (q2 != std::string::npos) {
            std::string name = text.substr(q1 + 1, q2 - q1 - 1);
            // Several records can share one name; the first with a directory set gives the
            // warning, and the loop stops so that it appears once.
            for (IncludeRecord* r = IncludeRecordOf(s, name.c_str(), false); r; r = r->nextSame)
                if (r->dir) {
                    Report(s, Diag::kPragmaImplementationTooLate, name.c_str());
                    break;
                }
        }
    }
}

void DoIdent(PpState& s, const DirectiveEntry*)
{
    if (s.opts->pedantic && !InSystemHeader(s))
        Report(s, Diag::kIdentNotStandard);
    OutWrite(s, "#ident ");
    SkipHspace(s);
    CopyRestOfLine(s);
}

// Takes the rest of the line as a message, using the output area as scratch space and leaving
// nothing there. Leading blanks are dropped, and a line of blanks gives an empty string.
std::string RestOfLineText(PpState& s)
{
    size_t start = s.out.pos;
    CopyRestOfLine(s);
    std::string text(s.out.buf + start, s.out.pos - start);
    s.out.pos = start;
    size_t first = text.find_first_not_of(" \t\v\f");
    return first == std::string::npos ? std::string() : text.substr(first);
}

void DoWarning(PpState& s, const DirectiveEntry*)
{
    std::string text = RestOfLineText(s);
    if (s.opts->pedantic && !InSystemHeader(s))
        Report(s, Diag::kWarningNotStandard);
    Report(s, Diag::kWarningDirective, text.c_str());
}

void DoError(PpState& s, const DirectiveEntry*)
{
    std::string text = RestOfLineText(s);
    Report(s, Diag::kErrorDirective, text.c_str());
}

// Reads "#predicate" or "#predicate(answer)" into the output area: 1, 2, or 0 after an error.
int ParseAssertion(PpState& s)
{
    // The text is written in one normal form: no blanks around the parentheses, and inner runs cut
    // to a single blank, so "machine ( a   b )" becomes "#machine(a b)". This text is the lookup
    // key, so spacing makes no difference when assertions are compared. After an error a partial
    // text remains, and the callers remove it.
    SkipHspace(s);
    PpInput* ip = s.input.top;
    int c = PeekChar(ip);
    if (c < 0 || !s.chars.idstart[c]) {
        Report(s, Diag::kAssertionPredicateNotAName);
        return 0;
    }
    OutPut(s, '#');
    ++ip->cur;
    ParseName(s, c);
    SkipHspace(s);
    if (PeekChar(ip) != '(')
        return 1;
    ++ip->cur;
    OutPut(s, '(');
    size_t answerStart = s.out.pos;
    // Counts parentheses inside the answer, so that just the one matching the opening parenthesis
    // ends it: in "p(f(x))" the answer is "f(x)".
    int depth = 0;
    bool pendingBlank = false;
    for (;;) {
        c = PeekChar(ip);
        if (c < 0 || c == '\n') {
            Report(s, Diag::kUnterminatedAssertionAnswer);
            return 0;
        }
        if (s.chars.hspace[c] || c == '\r') {
            // Where the buffer has no escapes, a \r counts as a line end, so the line number and
            // line base must follow.
            if (c == '\r' && !ip->hasEscapes) {
                CountLine(ip->lineno);
                ip->lineBase = ip->cur + 1;
            }
            ++ip->cur;
            pendingBlank = true;
            continue;
        }
        if (c == ')' && depth == 0) {
            ++ip->cur;
            if (s.out.pos == answerStart) {
                Report(s, Diag::kEmptyAssertionAnswer);
                return 0;
            }
            OutPut(s, ')');
            return 2;
        }
        // A blank is written when a further character follows, which drops blanks at either end of
        // the answer.
        if (pendingBlank && s.out.pos > answerStart)
            OutPut(s, ' ');
        pendingBlank = false;
        ++ip->cur;
        OutPut(s, static_cast<char>(c));
        if (c == '(')
            ++depth;
        else if (c == ')')
            --depth;
        else if (c == '"' || c == '\'')
            SkipString(s, c);
    }
}

// Reads the assertion of an #assert or #unassert line into `text`. The answer is ParseAssertion's
// (1 predicate alone, 2 with its answer), or 0 when the line was refused and passed over.
int ReadAssertionLine(PpState& s, const char* directive, bool needsAnswer, std::string& text)
{
    // Not reported before initialization is done, so assertions set up by then give no pedantic
    // message.
    if (s.opts->pedantic && s.opts->doneInitializing && !InSystemHeader(s))
        Report(s, Diag::kDirectiveNotStandard, directive);
    size_t start = s.out.pos;
    int r = ParseAssertion(s);
    text.assign(s.out.buf + start, s.out.pos - start);
    s.out.pos = start;
    if (r == 0) {
        SkipRestOfLine(s);
        return 0;
    }
    if (r == 1 && needsAnswer) {
        Report(s, Diag::kMissingAssertionAnswer, directive);
        SkipRestOfLine(s);
        return 0;
    }
    SkipHspace(s);
    if (!AtLineEnd(s)) {
        Report(s, Diag::kJunkAfterAssertion, directive);
        SkipRestOfLine(s);
        return 0;
    }
    return r;
}

// Stores an assertion as two entries in the macro table: the predicate, such as "#machine", and
// the full text, such as "#machine(a)". The predicate's entry heads a list of its answers, linked
// through value.answers. CheckAssertion can then look up either form directly.
void DoAssert(PpState& s, const DirectiveEntry*)
{
    std::string text;
    if (ReadAssertionLine(s, "assert", true, text) == 0)
        return;
    // The predicate's name is the part before the parenthesis. There is one, because a line
    // without an answer has been refused.
    int predLen = static_cast<int>(text.find('('));
    // An answer already present is not added again, so it stands in the list once.
    if (Lookup(s, text.data(), static_cast<int>(text.size()), -1)) {
        Report(s, Diag::kReasserted, text.c_str());
        return;
    }
    MacroNode* base = Lookup(s, text.data(), predLen, -1);
    if (!base) {
        base = Install(s, text.data(), predLen, T_ASSERT, nullptr, -1);
    } else if (base->kind != T_ASSERT) {
        Report(s, Diag::kInternalAssertionKind);
        return;
    }
    MacroNode* answer = Install(s, text.data(), static_cast<int>(text.size()), T_ASSERT, nullptr, -1);
    // The new answer goes to the front: it takes over the old head before the predicate points to
    // it.
    answer->value.answers = base->value.answers;
    base->value.answers = answer;
}

// Removes one answer, or all of them when just the predicate is given. A predicate or answer that
// was never asserted is passed over without a message.
void DoUnassert(PpState& s, const DirectiveEntry*)
{
    std::string text;
    const int r = ReadAssertionLine(s, "unassert", false, text);
    if (r == 0)
        return;
    int predLen = r == 2 ? static_cast<int>(text.find('(')) : static_cast<int>(text.size());
    MacroNode* base = Lookup(s, text.data(), predLen, -1);
    if (!base || base->kind != T_ASSERT)
        return;
    if (r == 2) {
        MacroNode* hp = Lookup(s, text.data(), static_cast<int>(text.size()), -1);
        if (!hp)
            return;
        // Walks over the links rather than the nodes, so the first answer is unlinked in the same
        // way as a later one.
        for (MacroNode** link = &base->value.answers; *link; link = &(*link)->value.answers)
            if (*link == hp) {
                *link = hp->value.answers;
                break;
            }
        DeleteMacro(s, hp);
        // The predicate stays while it has other answers. When the last one goes, so does the
        // predicate, and a test for the predicate alone is then false.
        if (base->value.answers)
            return;
    } else {
        while (MacroNode* a = base->value.answers) {
            // The next answer is read before the current one is deleted.
            base->value.answers = a->value.answers;
            DeleteMacro(s, a);
        }
    }
    DeleteMacro(s, base);
}

}  // namespace

// Tests an assertion, with the input standing on its '#'. The result is 1 when the predicate, or
// the predicate with the given answer, is asserted. A malformed one is reported by ParseAssertion
// and counts as 0.
int CheckAssertion(PpState& s)
{
    size_t start = s.out.pos;
    ++s.input.top->cur;  // the '#'
    int r = ParseAssertion(s);
    std::string text(s.out.buf + start, s.out.pos - start);
    s.out.pos = start;
    if (r == 0)
        return 0;
    MacroNode* hp = Lookup(s, text.data(), static_cast<int>(text.size()), -1);
    return hp && hp->kind == T_ASSERT ? 1 : 0;
}

}  // namespace zpp
