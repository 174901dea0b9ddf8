// Macro expansion: reading the arguments of a call, checking their number, pre-expanding them,
// and substituting them into the body, whose text becomes the next input buffer.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "compiler/cpp/pp_state.h"

namespace zpp {

namespace {

// The raw text stays in the output area and is kept as an offset, added to s.out.buf at each use.
// It is valid only until MacroExpand winds the position back. The other two forms are cached, each
// with a flag because an empty result is valid too.
struct MacroArg {
    size_t raw;
    long rawLength;
    std::string expanded;
    bool haveExpanded;
    std::string stringified;
    bool haveStringified;
    int newlines;
};

// Runs as the cleanup of an expansion's input buffer: it lets the macro expand again and frees the
// text that PushExpansion saved.
int MacroCleanup(PpInput* ip, PpState& s)
{
    if (ip->macro && ip->macro->kind == T_DISABLED)
        ip->macro->kind = T_MACRO;
    s.mem.Free(ip->buf);
    ip->buf = nullptr;
    return 0;
}

// Reads one argument into the output area; returns the kind of the token that ended it.
int ReadMacroArg(PpState& s, bool restArgs, int* newlines)
{
    int savedComments = s.opts->putOutComments;
    int savedNoLines = s.opts->noLineCommands;
    // Comments and line markers would become part of the argument, so both are off while it is
    // read. The old values are restored at the single exit below.
    s.opts->putOutComments = 0;
    s.opts->noLineCommands = 1;
    // The argument is collected unexpanded, since '#' and '##' need its original spelling. A
    // counter rather than a flag lets such sections nest.
    ++s.scan.noMacroExpand;
    int depth = 0;
    int kind;
    for (;;) {
        size_t tokStart = s.out.pos;
        kind = NextToken(s);
        if (kind == PT_EOF)
            break;
        if (kind == PT_POP) {
            // A call may begin inside an expansion and take its arguments from the text after it,
            // so the end of a macro buffer does not end the argument. The end of a file does.
            if (s.input.top->macro && s.input.top->prev)
                continue;  // the next token pops it
            break;
        }
        if (kind == PT_LPAREN) {
            ++depth;
        } else if (kind == PT_RPAREN) {
            // Only a parenthesis at depth 0 closes the call. In "(a,(b,c))" the first argument is
            // "a"; the inner comma is at depth 1, so the second is "(b,c)".
            if (depth-- == 0) {
                s.out.pos = tokStart;
                break;
            }
        } else if (kind == PT_COMMA && depth == 0 && !restArgs) {
            s.out.pos = tokStart;
            break;
        } else if (kind == PT_VSPACE) {
            ++*newlines;
        }
    }
    --s.scan.noMacroExpand;
    s.opts->putOutComments = savedComments;
    s.opts->noLineCommands = savedNoLines;
    return kind;
}

void PushExpansion(PpState& s, MacroNode* hp, std::string& text)
{
    size_t from = 0;
    size_t len = text.size();
    // The text replaces an identifier, so a first character of these kinds is no more able to join
    // what precedes it than the name was, and the marker can go.
    if (len > 2 && text[0] == '\r' && text[1] == ' ') {
        unsigned char next = static_cast<unsigned char>(text[2]);
        if (s.chars.idchar[next] || next == '(' || next == '\'' || next == '"')
            from = 2;
    }
    if (len - from >= 3 && text[len - 2] == '\r' && text[len - 1] == ' ') {
        // The closing marker is dropped only if the last real character and the next unread one
        // may stand side by side.
        int below = PeekChar(s.input.top);
        if (!UnsafeChars(s, static_cast<unsigned char>(text[len - 3]), below))
            len -= 2;
    }
    // The total runs over all expansions and is not reduced when a buffer ends, so endless growth
    // through many small expansions is stopped as well.
    s.input.expandedBytes += len - from;
    if (s.input.expandedBytes > kMaxExpansionText) {
        Report(s, Diag::kExpansionTooLarge);
        throw PpFatalEnd{};
    }
    char* block = s.mem.SaveString(text.data() + from, len - from);
    PpInput* ip = PushInput(s, reinterpret_cast<unsigned char*>(block), len - from);
    if (!ip) {
        // No input buffer took the block over, so no cleanup will free it.
        s.mem.Free(block);
        return;
    }
    ip->hasEscapes = 1;
    ip->macro = hp;
    ip->cleanup = MacroCleanup;
    // Keeps the macro from expanding inside its own result. This comes after the arguments were
    // pre-expanded, so the inner call in f(f(1)) is still expanded.
    if (hp->kind == T_MACRO && !s.opts->traditional)
        hp->kind = T_DISABLED;
}

}  // namespace

// Collects the arguments in the output area, stitches body and arguments together in a string, and
// pushes that as input, so the result is scanned again for further macros. The output position
// ends up where it started, apart from a possible line marker after an unterminated call.
void MacroExpand(PpState& s, MacroNode* hp)
{
    size_t callStart = s.out.pos;
    if (hp->kind != T_MACRO) {
        SpecialSymbol(s, hp);
        std::string text(s.out.buf + callStart, s.out.pos - callStart);
        s.out.pos = callStart;
        PushExpansion(s, hp, text);
        return;
    }

    MacroDef* defn = hp->value.defn;
    PpInput* fp = CurrentFile(s);
    long callLine = fp ? fp->lineno : 0;
    // Every way out from here on has to undo this increment.
    ++s.scan.writeEscapes;

    std::vector<MacroArg> args;
    int given = 0;
    if (defn->nargs >= 0) {
        // Steps over the character without a check: the caller must make sure that a '(' comes
        // next.
        ++s.input.top->cur;  // the '('
        int kind;
        do {
            MacroArg arg{};
            arg.raw = s.out.pos;
            bool rest = defn->variadic && given == defn->nargs - 1;
            kind = ReadMacroArg(s, rest, &arg.newlines);
            arg.rawLength = static_cast<long>(s.out.pos - arg.raw);
            args.push_back(arg);
            ++given;
        } while (kind == PT_COMMA);
        if (kind != PT_RPAREN) {
            ReportAt(s, callLine, Diag::kUnterminatedMacroCall);
            --s.scan.writeEscapes;
            s.out.pos = callStart;
            // The call ran to the end of an included file: the marker back to the including file
            // was held back while the arguments were read, and the text after it needs it.
            if (kind == PT_POP && s.input.top->fname && s.input.top->prev)
                LineMarker(s, s.input.top->prev, 2);
            return;
        }
        // Reading always yields at least one argument, so "F()" looks like a call with one; a
        // blank one counts as none here.
        if (defn->nargs == 0 && given == 1) {
            bool blank = true;
            for (long i = 0; i < args[0].rawLength; ++i) {
                unsigned char c = static_cast<unsigned char>(s.out.buf[args[0].raw + i]);
                if (!s.chars.hspace[c] && c != '\n' && c != '\r')
                    blank = false;
            }
            if (blank)
                given = 0;
        }
        if (defn->nargs == 0 && given > 0) {
            Report(s, Diag::kArgumentsToObjectMacro, hp->name);
        } else if (given < defn->nargs) {
            // Leaving out the variadic argument is allowed: for F(a, rest...) the call F(1) has
            // given 1 against nargs 2 and gets no message.
            bool omittedRest = defn->variadic && given == defn->nargs - 1;
            if (!omittedRest && !(s.opts->traditional && defn->nargs == 1 && given == 0)) {
                if (given == 0)
                    Report(s, Diag::kMacroWithoutArguments, hp->name);
                else if (given == 1)
                    Report(s, Diag::kMacroWithOneArgument, hp->name);
                else
                    Report(s, Diag::kMacroWithTooFewArguments, hp->name, given);
            }
        } else if (given > defn->nargs) {
            Report(s, Diag::kMacroWithTooManyArguments, hp->name, given);
        }
    }

    // Stringified and pre-expanded forms, made once per argument.
    for (MacroPattern* ap = defn->pattern; ap; ap = ap->next) {
        if (ap->argno >= given)
            continue;
        MacroArg& arg = args[ap->argno];
        if (ap->stringify) {
            if (!arg.haveStringified) {
                arg.stringified = Stringify(s, s.out.buf + arg.raw, arg.rawLength);
                arg.haveStringified = true;
            }
        } else if (!ap->pasteBefore && !ap->pasteAfter && !s.opts->traditional && !arg.haveExpanded) {
            size_t at = s.out.pos;
            ExpandToBuffer(s, s.out.buf + arg.raw, arg.rawLength);
            arg.expanded.assign(s.out.buf + at, s.out.pos - at);
            s.out.pos = at;
            arg.haveExpanded = true;
        }
    }

    std::string xbuf;
    const unsigned char* exp = defn->expansion;
    const unsigned char* expEnd = exp + defn->length;
    const unsigned char* p = exp;
    for (MacroPattern* ap = defn->pattern; ap; ap = ap->next) {
        size_t pieceStart = xbuf.size();
        const unsigned char* pieceEnd = p + ap->nchars;
        if (pieceEnd > expEnd)
            pieceEnd = expEnd;
        if (pieceEnd > p)
            xbuf.append(reinterpret_cast<const char*>(p), pieceEnd - p);
        p = pieceEnd;
        bool missing = ap->argno >= given;
        if (missing && ap->variadic) {
            if (ap->pasteBefore) {
                // "x, ## rest" with no rest: the comma goes with it.
                while (xbuf.size() > pieceStart && !s.chars.hspace[static_cast<unsigned char>(xbuf.back())])
                    xbuf.pop_back();
            }
            if (ap->pasteAfter) {
                while (p < expEnd && *p != ')')
                    ++p;
            }
            continue;
        }
        // After a wrong count the expansion still goes on, and a missing ordinary argument adds
        // nothing.
        if (missing)
            continue;
        MacroArg& arg = args[ap->argno];
        if (ap->stringify) {
            xbuf += arg.stringified;
        } else if (ap->pasteBefore || ap->pasteAfter || s.opts->traditional) {
            AppendPasteOperand(s, s.out.buf + arg.raw, arg.rawLength, ap->pasteBefore, ap->pasteAfter, xbuf);
        } else {
            const std::string& e = arg.expanded;
            // A marker goes between body and argument where their touching characters could be
            // read as one token; the check further down does the same for the other end.
            if (!e.empty() && !xbuf.empty() &&
                UnsafeChars(s, static_cast<unsigned char>(xbuf.back()), static_cast<unsigned char>(e[0])))
                xbuf += "\r ";
            xbuf += e;
            if (!e.empty() && p < expEnd && UnsafeChars(s, static_cast<unsigned char>(e.back()), *p))
                xbuf += "\r ";
        }
    }
    if (p < expEnd)
        xbuf.append(reinterpret_cast<const char*>(p), expEnd - p);

    --s.scan.writeEscapes;
    // Drops the raw arguments, which is possible only now that xbuf holds everything needed from
    // them.
    s.out.pos = callStart;
    PushExpansion(s, hp, xbuf);
}

}  // namespace zpp
