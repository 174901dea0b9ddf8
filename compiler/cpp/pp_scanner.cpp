// The preprocessor's token scanner: reads the top input buffer into the output area, starts
// directives and macro expansion, and keeps the output's line numbering with newlines and markers.
#include <cstdio>
#include <cstring>

#include "compiler/cpp/pp_state.h"

namespace zpp {

namespace {

// ExpandToBuffer installs this on the buffer it pushes, because that buffer owns a private copy of
// its text. The pointer is cleared so nothing can reach the freed copy through it.
int FreeTextCleanup(PpInput* ip, PpState& s)
{
    s.mem.Free(ip->buf);
    ip->buf = nullptr;
    return 0;
}

// Reads digits, letters, '.' and the sign after an exponent letter; `c` was read and is written.
void ParseNumber(PpState& s, int c)
{
    PpInput* ip = s.input.top;
    OutPut(s, static_cast<char>(c));
    int prev = c;
    for (;;) {
        int d = PeekChar(ip);
        if (d < 0)
            break;
        // `1.5e+3` stays one number because the sign follows an `e`, and so does `0xe+1`. `0x1p-2`
        // is one number too, but with c89 set it stops before the `-`, since `p` is then no
        // exponent letter.
        bool take = s.chars.idchar[d] || d == '.';
        if (!take && (d == '+' || d == '-'))
            take = prev == 'e' || prev == 'E' || (!s.opts->c89 && (prev == 'p' || prev == 'P'));
        if (!take)
            break;
        OutPut(s, static_cast<char>(d));
        ++ip->cur;
        prev = d;
    }
}

// '<' while an include name is being read: the name up to and including '>'.
int ParseAngleName(PpState& s)
{
    PpInput* ip = s.input.top;
    OutPut(s, '<');
    for (;;) {
        int d = PeekChar(ip);
        // The line end stays unread, so the caller still sees the directive's line finish. What
        // was collected so far remains in the output and counts as the name.
        if (d < 0 || d == '\n') {
            Report(s, Diag::kMissingCloseAngle);
            return PT_STRING;
        }
        ++ip->cur;
        OutPut(s, static_cast<char>(d));
        if (d == '>')
            return PT_STRING;
    }
}

// A comment started by `c`; returns the token kind, or PT_POP to go on at the end of the buffer.
int ScanComment(PpState& s, int c, bool* handled)
{
    PpInput* ip = s.input.top;
    *handled = true;
    // This has to be worked out before the comment is read, because the call below moves the read
    // position past the star.
    bool block = c == '/' && PeekChar(ip) == '*';
    int r = s.opts->putOutComments ? CopyComment(s, c) : SkipComment(s, c);
    // Getting the same character back means no comment started and nothing was consumed or
    // written, so the caller must still put the character out itself.
    if (r == c) {
        *handled = false;
        return PT_OTHER;
    }
    // Only SkipComment returns -1, for a block comment that runs into the end of the buffer.
    // CopyComment returns a blank in that case, so the copied text still counts as a comment.
    if (r == -1)
        return PT_POP;
    if (s.opts->putOutComments)
        return PT_COMMENT;
    if (s.opts->traditional && block)
        return PT_COMMENT;  // empty text: the neighbouring tokens join
    OutPut(s, ' ');
    return PT_HSPACE;
}

// A function-like macro is called only when '(' follows, possibly after white space, comments,
// line ends and the ends of macro expansions. True with the read position at the '('.
bool CallFollows(PpState& s)
{
    bool moved = false;
    // The look-ahead may turn out to be useless, so the read position is marked here and GotoMark
    // goes back to it when no '(' is found.
    SetMark(s);
    for (;;) {
        SkipHspace(s);
        PpInput* ip = s.input.top;
        if (ip->cur >= ip->rlimit) {
            // Only finished macro expansions are popped during the search. The end of any other
            // buffer stops it, so a call cannot begin beyond the end of a file.
            if (IsMacroBuffer(ip)) {
                // The mark is an offset into this buffer. Being past it means white space was
                // skipped in a buffer that is about to vanish and cannot be reread, so a blank is
                // written in its place if no call follows.
                if (ip->cur - ip->buf > ip->mark)
                    moved = true;
                ip->mark = -1;
                PopInput(s);
                SetMark(s);
                continue;
            }
            break;
        }
        int d = *ip->cur;
        if (d == '\n') {
            // Counted: the call's text never reaches the output, and the next line must keep its number.
            ++ip->cur;
            CountLine(ip->lineno);
            ip->lineBase = ip->cur;
            continue;
        }
        if (d == '(') {
            ClearMark(s);
            return true;
        }
        break;
    }
    GotoMark(s);
    if (moved)
        OutPut(s, ' ');
    return false;
}

// `second` is a character that was only peeked at, so it is consumed here after being written.
// With -1 the operator is a single character and the read position stays where it is.
void PutOperator(PpState& s, int c, int second)
{
    OutPut(s, static_cast<char>(c));
    if (second >= 0) {
        OutPut(s, static_cast<char>(second));
        ++s.input.top->cur;
    }
}

}  // namespace

// Writes one token's text to the output area and returns its kind. The end of a buffer is reported
// once as PT_POP with the buffer still on the stack: the caller may pop it, as ScanBuffer does, or
// call again and have it popped here. A macro call returns no token of its own; its name is taken
// back from the output and the loop goes on after MacroExpand.
int NextToken(PpState& s)
{
    for (;;) {
        PpInput* ip = s.input.top;
        if (ip->cur >= ip->rlimit) {
            // The flag makes the end-of-buffer work happen once, even when the caller leaves the
            // buffer on the stack and calls again.
            if (!ip->seenEof) {
                ip->seenEof = 1;
                if (ip->fname)
                    CloseConditionals(s, ip);
                // The marker describes the including file, whose line and read position are still
                // those at which it was left. It is written with a nonzero change, so the
                // shortcuts for small line differences do not apply.
                if (ip->nominalFname && ip->prev) {
                    s.msgs.includeStackListed = false;
                    LineMarker(s, ip->prev, 2);
                }
                return PT_POP;
            }
            // The bottom buffer is not popped here, so further calls keep returning PT_EOF.
            if (!ip->prev)
                return PT_EOF;
            PopInput(s);
            continue;
        }
        int c = *ip->cur++;
        switch (c) {
        case ' ':
        // White space leaves onlySeenWhite alone, which is why an indented `#` can still start a
        // directive.
        case '\t':
        case '\v':
            OutPut(s, static_cast<char>(c));
            while (ip->cur < ip->rlimit && s.chars.hspace[*ip->cur])
                OutPut(s, static_cast<char>(*ip->cur++));
            return PT_HSPACE;

        case '\n':
            OutPut(s, '\n');
            // A value of 2 means still at the start of a file. Blank lines must keep it, so only 0
            // is raised to 1; the first other token sets it to 0, and a directive in the same
            // buffer lowers it to 1.
            if (s.scan.onlySeenWhite == 0)
                s.scan.onlySeenWhite = 1;
            CountLine(ip->lineno);
            ip->lineBase = ip->cur;
            if (!s.opts->noLineCommands) {
                CountLine(s.out.line);
                if (s.out.line != ip->lineno)
                    LineMarker(s, ip, 0);
            }
            return PT_VSPACE;

        case '\r': {
            // In a buffer without escapes, '\r' stands for a line end that yields no text. It is
            // counted, and the output catches up at the next real newline.
            if (!ip->hasEscapes) {
                CountLine(ip->lineno);
                ip->lineBase = ip->cur;
                continue;
            }
            int d = PeekChar(ip);
            // "\r-" precedes a name that must not be expanded, as written by the T_DISABLED branch
            // below. The name is returned without a lookup, and the mark is passed on only while
            // escapes are being written, so a later rescan honours it too.
            if (d == '-') {
                ++ip->cur;
                if (s.scan.writeEscapes)
                    OutWrite(s, "\r-", 2);
                int first = PeekChar(ip);
                if (first >= 0 && s.chars.idchar[first]) {
                    ++ip->cur;
                    ParseName(s, first);
                }
                s.scan.onlySeenWhite = 0;
                return PT_NAME;
            }
            // "\r " is a blank in escaped form. It keeps that form for a further rescan and
            // becomes a plain blank in final output.
            if (d == ' ') {
                ++ip->cur;
                if (s.scan.writeEscapes)
                    OutWrite(s, "\r ", 2);
                else
                    OutPut(s, ' ');
                return PT_HSPACE;
            }
            if (d >= 0)
                ++ip->cur;
            Report(s, Diag::kInternalUnknownEscape, d >= 0 ? d : ' ');
            continue;
        }

        case '"':
        case '\'':
            OutPut(s, static_cast<char>(c));
            SkipString(s, c);
            s.scan.onlySeenWhite = 0;
            return c == '"' ? PT_STRING : PT_CHAR;

        case '#':
            // A buffer with escapes holds macro text, and a `#` produced by an expansion never
            // starts a directive, even at the start of a line.
            if (s.scan.onlySeenWhite != 0 && !ip->hasEscapes) {
                PpInput* before = s.input.top;
                if (HandleDirective(s)) {
                    // Only an include leaves a new file at its start.
                    if (s.input.top == before && s.scan.onlySeenWhite == 2)
                        s.scan.onlySeenWhite = 1;
                    return PT_DIRECTIVE;
                }
                s.scan.onlySeenWhite = 0;
                return PT_OTHER;
            }
            OutPut(s, '#');
            s.scan.onlySeenWhite = 0;
            return PT_OTHER;

        case '(':
        case ')':
        case '{':
        case '}':
        case ',':
        case ';': {
            // The two tables run in parallel: ';' is at index 5 of `chars` and so gives kinds[5],
            // PT_SEMICOLON. A new character needs an entry at the same place in both, and a case
            // label.
            static const int kinds[] = {PT_LPAREN, PT_RPAREN, PT_LBRACE, PT_RBRACE, PT_COMMA, PT_SEMICOLON};
            static const char chars[] = "(){},;";
            OutPut(s, static_cast<char>(c));
            s.scan.onlySeenWhite = 0;
            return kinds[std::strchr(chars, c) - chars];
        }

        case '&':
        case '+':
        case '|': {
            int d = PeekChar(ip);
            PutOperator(s, c, (d == c || d == '=') ? d : -1);
            s.scan.onlySeenWhite = 0;
            return PT_OTHER;
        }
        case '!':
        case '%':
        case '*':
        case '=':
        case '^': {
            int d = PeekChar(ip);
            PutOperator(s, c, d == '=' ? d : -1);
            s.scan.onlySeenWhite = 0;
            return PT_OTHER;
        }
        case '-': {
            int d = PeekChar(ip);
            if (s.opts->chill && d == '-') {
                bool handled;
                // The test above is the same one the comment readers make for `--`, so a comment
                // is certain and `handled` need not be looked at.
                int kind = ScanComment(s, c, &handled);
                if (kind == PT_POP)
                    continue;
                return kind;
            }
            PutOperator(s, c, (d == '-' || d == '=' || d == '>') ? d : -1);
            s.scan.onlySeenWhite = 0;
            return PT_OTHER;
        }
        case '/': {
            int d = PeekChar(ip);
            // `/=` can never open a comment. For anything else ScanComment decides, and a plain
            // division comes back unhandled with nothing written, so it falls through to the
            // operator below.
            if (d != '=') {
                bool handled;
                int kind = ScanComment(s, c, &handled);
                if (handled) {
                    if (kind == PT_POP)
                        continue;
                    return kind;
                }
            }
            PutOperator(s, c, d == '=' ? d : -1);
            s.scan.onlySeenWhite = 0;
            return PT_OTHER;
        }
        case ':': {
            int d = PeekChar(ip);
            PutOperator(s, c, (s.opts->cplusplus && d == ':') ? d : -1);
            s.scan.onlySeenWhite = 0;
            return PT_OTHER;
        }
        case '<':
        case '>': {
            s.scan.onlySeenWhite = 0;
            // Outside an include name, '<' is an ordinary operator, so the flag must be set only
            // while the name is being read.
            if (c == '<' && s.includes.parsingName)
                return ParseAngleName(s);
            int d = PeekChar(ip);
            if (d == '=') {
                PutOperator(s, c, d);
            } else if (d == c) {
                PutOperator(s, c, d);
                // This completes `<<=` and `>>=`. The '=' is passed as the first character, which
                // PutOperator does not consume, so the read position is advanced by hand.
                if (PeekChar(ip) == '=')
                    PutOperator(s, '=', -1), ++ip->cur;
            } else {
                OutPut(s, static_cast<char>(c));
            }
            return PT_OTHER;
        }
        case '.': {
            int d = PeekChar(ip);
            s.scan.onlySeenWhite = 0;
            if (d >= '0' && d <= '9') {
                ParseNumber(s, c);
                return PT_NUMBER;
            }
            // One dot has been read and `d` is the second, so the third is at cur[1] and needs its
            // own bounds check. Two dots alone come out as two separate tokens.
            if (d == '.' && ip->cur + 1 < ip->rlimit && ip->cur[1] == '.') {
                OutWrite(s, "...", 3);
                ip->cur += 2;
                return PT_3DOTS;
            }
            OutPut(s, '.');
            return PT_OTHER;
        }
        default:
            break;
        }

        if (c >= '0' && c <= '9') {
            ParseNumber(s, c);
            s.scan.onlySeenWhite = 0;
            return PT_NUMBER;
        }
        // A radix letter followed by a quote, as in H'1F', must be caught before the identifier
        // code, which would take the letter as a name and the quote as a character constant.
        if (s.opts->chill && std::strchr("BCDHObcdho", c) && PeekChar(ip) == '\'') {
            OutPut(s, static_cast<char>(c));
            OutPut(s, '\'');
            ++ip->cur;
            s.scan.onlySeenWhite = 0;
            for (;;) {
                int d = PeekChar(ip);
                if (d == '\'') {
                    OutPut(s, '\'');
                    ++ip->cur;
                    return PT_STRING;
                }
                // Without a closing quote the constant ends at the first character that cannot be
                // in a name. That character stays unread, and the kind is PT_NUMBER instead of
                // PT_STRING.
                if (d < 0 || !s.chars.idchar[d])
                    return PT_NUMBER;
                OutPut(s, static_cast<char>(d));
                ++ip->cur;
            }
        }
        if (!s.chars.idstart[c]) {
            OutPut(s, static_cast<char>(c));
            s.scan.onlySeenWhite = 0;
            return PT_OTHER;
        }
        // Tested before names are looked up, so a macro called L does not change the prefix of a
        // wide string or character constant.
        if (c == 'L' && !s.opts->traditional && (PeekChar(ip) == '"' || PeekChar(ip) == '\'')) {
            int q = *ip->cur++;
            OutPut(s, 'L');
            OutPut(s, static_cast<char>(q));
            SkipString(s, q);
            s.scan.onlySeenWhite = 0;
            return q == '"' ? PT_STRING : PT_CHAR;
        }

        // An identifier, perhaps a macro call.
        size_t nameStart = s.out.pos;
        ParseName(s, c);
        s.scan.onlySeenWhite = 0;
        // The name is already in the output, so returning here leaves it there unexpanded, without
        // a lookup.
        if (s.scan.noMacroExpand > 0)
            return PT_NAME;
        int length = static_cast<int>(s.out.pos - nameStart);
        MacroNode* hp = Lookup(s, s.out.buf + nameStart, length, -1);
        if (!hp || hp->kind == T_ASSERT)
            return PT_NAME;
        if (hp->kind == T_DISABLED) {
            if (s.scan.writeEscapes) {
                // The name stays unexpanded in every later rescan.
                OutReserve(s, 2);
                // The name moves up by two to make room for the mark: a three-letter name at
                // offset 10 ends up at 12, and the output position goes from 13 to 15. Addresses
                // are formed from s.out.buf only after OutReserve, which may move the area.
                std::memmove(s.out.buf + nameStart + 2, s.out.buf + nameStart, length);
                s.out.buf[nameStart] = '\r';
                s.out.buf[nameStart + 1] = '-';
                s.out.pos += 2;
            }
            return PT_NAME;
        }
        // A negative nargs means a macro without a parameter list, which needs no '('. CallFollows
        // must come last in the test because it moves the read position and may pop buffers.
        if (hp->kind == T_MACRO && hp->value.defn->nargs >= 0 && !CallFollows(s))
            return PT_NAME;
        // The name is dropped from the output, so the expansion takes its place.
        s.out.pos = nameStart;
        MacroExpand(s, hp);
    }
}

// Gives directives their tokens without white space or comments. The newline is left unread and
// reported as PT_VSPACE, however often this is called, so a directive cannot run into the next
// line. At the end of a file the buffer's seenEof is untouched, and NextToken still does its
// closing work.
int DirectiveToken(PpState& s)
{
    for (;;) {
        SkipHspace(s);
        PpInput* ip = s.input.top;
        if (ip->cur >= ip->rlimit) {
            if (IsMacroBuffer(ip)) {
                PopInput(s);
                continue;
            }
            return PT_POP;
        }
        if (*ip->cur == '\n')
            return PT_VSPACE;
        size_t old = s.out.pos;
        int kind = NextToken(s);
        if (kind == PT_HSPACE || kind == PT_COMMENT) {
            // NextToken has already written the blank or comment, so the output is cut back. The
            // saved position is an offset, which stays valid if the area is reallocated meanwhile.
            s.out.pos = old;
            continue;
        }
        return kind;
    }
}

// Writes nothing and stops before a newline, before the first character of a token or at the end
// of the top buffer. It does not pop buffers; callers that want to go on into the one below do
// that themselves.
void SkipHspace(PpState& s)
{
    for (;;) {
        PpInput* ip = s.input.top;
        int c = PeekChar(ip);
        if (c < 0)
            return;
        if (s.chars.hspace[c]) {
            if (s.opts->pedantic && (c == '\f' || c == '\v'))
                Report(s, Diag::kSpaceInDirective, c == '\f' ? "formfeed" : "vertical tab");
            ++ip->cur;
            continue;
        }
        if (c == '\r') {
            if (!ip->hasEscapes) {
                ++ip->cur;
                CountLine(ip->lineno);
                ip->lineBase = ip->cur;
                continue;
            }
            // The escaped blank counts as white space, but "\r-" belongs to the name after it and
            // must stay unread.
            if (ip->cur + 1 < ip->rlimit && ip->cur[1] == ' ') {
                ip->cur += 2;
                continue;
            }
            return;
        }
        // SkipComment expects the first character to have been consumed, so the comment is
        // recognised here beforehand. Otherwise a plain '/' or '-' would be lost to the caller.
        int next = ip->cur + 1 < ip->rlimit ? ip->cur[1] : -1;
        bool comment = (c == '/' && (next == '*' || (next == '/' && s.opts->cplusplusComments))) ||
                       (c == '-' && next == '-' && s.opts->chill);
        if (!comment)
            return;
        ++ip->cur;
        if (SkipComment(s, c) == -1)
            return;
    }
}

// Copies without expanding macros and ends the output with a terminator. The newline stays unread,
// and reading stops at the end of the top buffer. Strings go through SkipString, so comment
// openers inside them are left alone.
void CopyRestOfLine(PpState& s)
{
    for (;;) {
        PpInput* ip = s.input.top;
        if (ip->cur >= ip->rlimit)
            break;
        int c = *ip->cur;
        if (c == '\n')
            break;
        ++ip->cur;
        switch (c) {
        case '"':
        case '\'':
            OutPut(s, static_cast<char>(c));
            SkipString(s, c);
            break;
        case '/':
        case '-': {
            int next = PeekChar(ip);
            bool block = c == '/' && next == '*';
            int r = (c == '-' && !s.opts->chill) ? c : SkipComment(s, c);
            if (r == c) {
                OutPut(s, static_cast<char>(c));
            } else if (r == -1) {
                OutTerminate(s);
                return;
            } else if (s.opts->traditional && block) {
                // An empty comment is kept instead of a blank, because in this mode a block
                // comment joins the tokens beside it when the text is scanned later.
                OutWrite(s, "/**/", 4);
            } else {
                OutPut(s, ' ');
            }
            break;
        }
        case '\r':
            if (!ip->hasEscapes) {
                CountLine(ip->lineno);
                ip->lineBase = ip->cur;
            } else {
                // The escape is copied as it stands; the character after it is taken on the next
                // turn of the loop.
                OutPut(s, '\r');
            }
            break;
        case '\f':
        case '\v':
            if (s.opts->pedantic)
                Report(s, Diag::kSpaceInDirective, c == '\f' ? "formfeed" : "vertical tab");
            OutPut(s, static_cast<char>(c));
            break;
        default:
            OutPut(s, static_cast<char>(c));
            break;
        }
    }
    OutTerminate(s);
}

// Lets CopyRestOfLine do the reading, so strings, comments and joined lines are treated alike,
// then cuts the output back to where it was.
void SkipRestOfLine(PpState& s)
{
    // A directive dropped while one of its macros is still being read: the rest of that expansion
    // goes with it, and the line to skip is the directive's own.
    while (IsMacroBuffer(s.input.top))
        PopInput(s);
    size_t old = s.out.pos;
    CopyRestOfLine(s);
    s.out.pos = old;
}

// The caller has read and written the opening quote; this copies the rest through the closing one.
// A string may run past the end of a macro expansion into the buffer below, so the top buffer is
// fetched anew on each turn.
void SkipString(PpState& s, int quote)
{
    PpInput* fip = CurrentFile(s);
    long startLine = fip ? fip->lineno : 0;
    for (;;) {
        PpInput* ip = s.input.top;
        if (ip->cur >= ip->rlimit) {
            if (IsMacroBuffer(ip)) {
                PopInput(s);
                continue;
            }
            if (ip->fname && !s.opts->traditional) {
                ReportAt(s, startLine, Diag::kUnterminatedConstant);
                if (s.scan.multilineStringLine && s.scan.multilineStringLine != startLine)
                    ReportAt(s, s.scan.multilineStringLine, Diag::kUnterminatedConstantStart);
            }
            s.scan.multilineStringLine = 0;
            return;
        }
        int c = *ip->cur++;
        if (c == '\r') {
            if (!ip->hasEscapes) {
                CountLine(ip->lineno);
                ip->lineBase = ip->cur;
            } else {
                Report(s, Diag::kInternalEscapeInString);
                if (ip->cur < ip->rlimit)
                    ++ip->cur;
            }
            continue;
        }
        if (c == '\n') {
            if (s.opts->traditional || quote == '\'') {
                // The line end stays unread, so the next line starts a line as usual.
                --ip->cur;
                if (quote == '\'' && !s.opts->traditional)
                    ReportAt(s, startLine, Diag::kUnterminatedCharConstant);
                return;
            }
            OutPut(s, '\n');
            CountLine(ip->lineno);
            ip->lineBase = ip->cur;
            // The newline went into the output, so the output line is counted along with the input
            // line and no marker is needed afterwards.
            if (!s.opts->noLineCommands)
                CountLine(s.out.line);
            if (s.opts->pedantic && !s.scan.multilineStringLine)
                ReportAt(s, startLine, Diag::kStringPastEndOfLine);
            // Only the first string to cross a line end is remembered; later ones leave the value
            // alone until the end of a buffer clears it.
            if (!s.scan.multilineStringLine)
                s.scan.multilineStringLine = startLine;
            continue;
        }
        OutPut(s, static_cast<char>(c));
        if (c == '\\') {
            int d = PeekChar(ip);
            // The pair is written together, so the quote in `\"` does not end the string. A line
            // end after the backslash is left to the loop, which has to count it.
            if (d >= 0 && d != '\r' && d != '\n') {
                OutPut(s, static_cast<char>(d));
                ++ip->cur;
            }
            continue;
        }
        if (c == quote)
            return;
    }
}

// `c` has been consumed but not written. The name ends with the top buffer at the latest, so it
// never joins characters from an expansion with those that follow it.
void ParseName(PpState& s, int c)
{
    PpInput* ip = s.input.top;
    if (c == '$' && s.opts->pedantic)
        Report(s, Diag::kDollarInIdentifier);
    OutPut(s, static_cast<char>(c));
    while (ip->cur < ip->rlimit && s.chars.idchar[*ip->cur]) {
        int d = *ip->cur++;
        if (d == '$' && s.opts->pedantic)
            Report(s, Diag::kDollarInIdentifier);
        OutPut(s, static_cast<char>(d));
    }
}

// `c` has been read already. Returns `c` with nothing consumed if no comment starts here, a blank
// after a complete comment, and -1 if a block comment meets the end of the buffer.
int SkipComment(PpState& s, int c)
{
    PpInput* ip = s.input.top;
    int d = PeekChar(ip);
    if (c == '/' && d == '*') {
        long startLine = ip->lineno;
        ++ip->cur;
        for (;;) {
            if (ip->cur >= ip->rlimit) {
                ReportAt(s, startLine, Diag::kUnterminatedComment);
                return -1;
            }
            int e = *ip->cur++;
            if (e == '\n' || e == '\r') {
                CountLine(ip->lineno);
                ip->lineBase = ip->cur;
            } else if (e == '*' && PeekChar(ip) == '/') {
                ++ip->cur;
                return ' ';
            } else if (e == '/' && s.opts->warnComments && PeekChar(ip) == '*') {
                Report(s, Diag::kCommentInComment);
            }
        }
    }
    if ((c == '/' && d == '/' && s.opts->cplusplusComments) || (c == '-' && d == '-' && s.opts->chill)) {
        ++ip->cur;
        while (ip->cur < ip->rlimit && *ip->cur != '\n') {
            // A joined line continues the comment onto the next one. The read position is still on
            // the '\r', hence the +1 for the start of the new line.
            if (*ip->cur == '\r') {
                CountLine(ip->lineno);
                ip->lineBase = ip->cur + 1;
            }
            ++ip->cur;
        }
        return ' ';
    }
    return c;
}

// Takes the same arguments as SkipComment but writes the comment out, and never returns -1: an
// unterminated comment is reported and what was copied is kept.
int CopyComment(PpState& s, int c)
{
    PpInput* ip = s.input.top;
    int d = PeekChar(ip);
    if (c == '/' && d == '*') {
        long startLine = ip->lineno;
        ++ip->cur;
        OutWrite(s, "/*", 2);
        for (;;) {
            if (ip->cur >= ip->rlimit) {
                ReportAt(s, startLine, Diag::kUnterminatedComment);
                return ' ';
            }
            int e = *ip->cur++;
            if (e == '\r') {
                CountLine(ip->lineno);
                ip->lineBase = ip->cur;
                continue;
            }
            OutPut(s, static_cast<char>(e));
            if (e == '\n') {
                CountLine(ip->lineno);
                ip->lineBase = ip->cur;
                // Unlike in SkipComment, the line end is written, so both line counts move
                // together.
                CountLine(s.out.line);
            } else if (e == '*' && PeekChar(ip) == '/') {
                OutPut(s, '/');
                ++ip->cur;
                return ' ';
            } else if (e == '/' && s.opts->warnComments && PeekChar(ip) == '*') {
                Report(s, Diag::kCommentInComment);
            }
        }
    }
    if ((c == '/' && d == '/' && s.opts->cplusplusComments) || (c == '-' && d == '-' && s.opts->chill)) {
        OutPut(s, static_cast<char>(c));
        // Only the first character was written above; the second is still unread and is copied by
        // this loop.
        while (ip->cur < ip->rlimit && *ip->cur != '\n') {
            int e = *ip->cur++;
            if (e == '\r') {
                CountLine(ip->lineno);
                ip->lineBase = ip->cur;
                continue;
            }
            OutPut(s, static_cast<char>(e));
        }
        return ' ';
    }
    return c;
}

void LineMarker(PpState& s, PpInput* ip, int change)
{
    (void)change;  // entering, returning and staying write the same marker
    // Macro buffers have no file name and never produce a marker.
    if (!ip || !ip->fname || s.opts->noLineCommands || s.opts->noOutput || s.out.suppressed)
        return;
    long line = ip->lineno;
    long offset = static_cast<long>(ip->cur - ip->buf);
    const char* name = ip->nominalFname ? ip->nominalFname : "";
    // The shortcuts hold only when staying in the same file and once an output line is known.
    // Entering or leaving a file needs a full marker even if the line numbers happen to agree.
    if (change == 0 && s.out.line != 0) {
        if (line == s.out.line)
            return;
        if (!*name && s.opts->putOutComments)
            return;
        // A gap of up to seven lines is filled with newlines: from 20 to 27 gives seven of them,
        // while 28, or any step backwards, gets a marker.
        if (line > s.out.line && line - s.out.line < 8) {
            for (long n = line - s.out.line; n > 0; --n)
                OutPut(s, '\n');
            s.out.line = line;
            return;
        }
    }
    char number[32];
    std::snprintf(number, sizeof number, "#line %ld ", line);
    OutWrite(s, number);
    if (*name) {
        // The compiler decodes the name whole and looks it up as a file name: separators stay '/',
        // bytes of UTF-8 names pass unchanged, a quote or a backslash is escaped with a backslash,
        // control bytes in octal.
        OutPut(s, '"');
        for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p; ++p) {
            if (*p == '"' || *p == '\\') {
                OutPut(s, '\\');
                OutPut(s, static_cast<char>(*p));
            } else if (*p < 32 || *p == 127) {
                char esc[8];
                // Three octal digits are written every time, so a tab becomes \011 and a digit
                // following it in the name cannot be taken as part of the escape.
                std::snprintf(esc, sizeof esc, "\\%03o", *p);
                OutWrite(s, esc);
            } else {
                OutPut(s, static_cast<char>(*p));
            }
        }
        OutPut(s, '"');
    }
    std::snprintf(number, sizeof number, " %ld\n", offset);
    OutWrite(s, number);
    s.out.line = line;
}

// Expands the text fully and leaves the result at the end of the output area, followed by a
// terminator. A caller finds it by noting the output position beforehand.
void ExpandToBuffer(PpState& s, const char* text, long length)
{
    if (length < 0) {
        Report(s, Diag::kInternalNegativeLength);
        return;
    }
    // The text may lie in the output area, which the scan below reallocates.
    char* copy = s.mem.SaveString(text, static_cast<size_t>(length));
    PpInput* ip = PushInput(s, reinterpret_cast<unsigned char*>(copy), static_cast<size_t>(length));
    // Without a buffer there is no cleanup to free the copy, so it is freed here.
    if (!ip) {
        s.mem.Free(copy);
        return;
    }
    // Set before scanning, so that '\r' is read as an escape and a `#` in the text is not taken
    // for a directive.
    ip->hasEscapes = 1;
    ip->cleanup = FreeTextCleanup;
    // Line ends in the text reach the output later, when the expansion holding them is scanned.
    int savedNoLines = s.opts->noLineCommands;
    s.opts->noLineCommands = 1;
    ScanBuffer(s);
    s.opts->noLineCommands = savedNoLines;
    OutTerminate(s);
}

// Scans until the buffer that is on top at the call has ended, and pops it. Buffers pushed in the
// meantime also report PT_POP, but they are not `ip`; the next NextToken call removes them and
// scanning goes on.
void ScanBuffer(PpState& s)
{
    PpInput* ip = s.input.top;
    for (;;) {
        int kind = NextToken(s);
        if (kind == PT_EOF)
            break;
        if (kind == PT_POP && s.input.top == ip) {
            PopInput(s);
            break;
        }
    }
}

// Unlike LineMarker, this also writes bytes above 126 in octal, so a UTF-8 é becomes \303\251.
// Reading the text as unsigned keeps such bytes from turning negative in the comparisons and the
// format.
void QuoteString(PpState& s, const char* text)
{
    OutPut(s, '"');
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
        if (*p == '"' || *p == '\\') {
            OutPut(s, '\\');
            OutPut(s, static_cast<char>(*p));
        } else if (*p >= 32 && *p < 127) {
            OutPut(s, static_cast<char>(*p));
        } else {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\%03o", *p);
            OutWrite(s, esc);
        }
    }
    OutPut(s, '"');
}

}  // namespace zpp
