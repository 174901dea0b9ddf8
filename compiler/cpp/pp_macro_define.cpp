// Macro definitions: #define with '#', '##' and named variadic parameters, the comparison of a
// redefinition, #undef, the -D and -U options and the dump of definitions.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "compiler/cpp/pp_state.h"

namespace zpp {

namespace {

// A marker is the two bytes "\r ", so a caller that gets true must step two bytes on '\r' and one
// otherwise. The bound check keeps the look at p[1] inside the text.
inline bool IsHspaceOrMarker(const unsigned char* p, const unsigned char* end, PpState& s)
{
    return s.chars.hspace[*p] || *p == '\n' || (*p == '\r' && p + 1 < end && p[1] == ' ');
}

// The name after #define or #undef; gives the messages of a bad name and reports it by the result.
bool CheckMacroName(PpState& s, const unsigned char* name, int length, const unsigned char* end)
{
    if (length == 0) {
        Report(s, Diag::kInvalidMacroName);
        return false;
    }
    std::string text(reinterpret_cast<const char*>(name), length);
    // An 'L' directly before a quote is the prefix of a wide literal, not a name, so L"x" is
    // refused where a lone L is accepted.
    bool wide = length == 1 && name[0] == 'L' && name + 1 < end && (name[1] == '"' || name[1] == '\'');
    if (!s.chars.idstart[name[0]] || wide || text == "defined") {
        Report(s, Diag::kInvalidMacroNameQuoted, text.c_str());
        return false;
    }
    return true;
}

struct ParamName {
    const unsigned char* name;
    int length;
};

// Builds the body: separator markers around it, parameter uses and the '#' and '##' operators
// taken out into the substitution list.
MacroDef* CollectExpansion(PpState& s, const unsigned char* p, const unsigned char* limit, int nargs,
                           const std::vector<ParamName>& params)
{
    const bool traditional = s.opts->traditional != 0;
    // Trailing blanks go first, so that the closing marker added below directly follows the last
    // token.
    while (limit > p && (s.chars.hspace[limit[-1]] || limit[-1] == '\n'))
        --limit;

    std::string exp = "\r ";
    std::vector<MacroPattern> pats;
    // Each pattern stores only the count of literal characters since the previous use, measured
    // from here.
    size_t lastp = 0;                        // body position after the previous substitution
    size_t concatAt = std::string::npos;     // body position right after a "##"
    size_t stringifyAt = std::string::npos;  // body position of a '#' operator, taken out
    // Holds the quote character that closes the current literal, or 0 outside one.
    int expectDelim = 0;

    if (!traditional && limit - p >= 2 && p[0] == '#' && p[1] == '#') {
        Report(s, Diag::kPasteAtStart);
        p += 2;
        while (p < limit && s.chars.hspace[*p])
            ++p;
    }

    // Each character is appended first and taken back out if it proves to be part of an operator
    // or a parameter name.
    while (p < limit) {
        int c = *p++;
        exp.push_back(static_cast<char>(c));
        if (!traditional) {
            switch (c) {
            case '\'':
            case '"':
                // The other kind of quote inside a literal is plain text, so the apostrophe in
                // "it's" neither closes nor opens anything.
                if (expectDelim) {
                    if (c == expectDelim)
                        expectDelim = 0;
                } else {
                    expectDelim = c;
                }
                break;
            case '\\':
                // The escaped character is copied here unseen, so that \" does not end the
                // literal.
                if (expectDelim && p < limit)
                    exp.push_back(static_cast<char>(*p++));
                break;
            case '#':
                if (expectDelim)
                    break;
                if (p < limit && *p == '#') {
                    exp.pop_back();
                    // Blanks before the operator go too, but not past lastp: the text before that
                    // is already counted in an earlier pattern's nchars.
                    while (exp.size() > lastp && (s.chars.hspace[static_cast<unsigned char>(exp.back())]))
                        exp.pop_back();
                    ++p;
                    while (p < limit && s.chars.hspace[*p])
                        ++p;
                    if (p == limit)
                        Report(s, Diag::kPasteAtEnd);
                    // The next character appended lands at this position, which is how a parameter
                    // there is known as the right operand. For "a ## b" with both as parameters, a
                    // leaves the body at size 2, so concatAt is 2 and b begins at 2 with nchars 0.
                    concatAt = exp.size();
                } else if (nargs >= 0) {
                    // Only function-like macros, including those with empty parentheses, treat '#'
                    // as an operator; with nargs -1 it stays in the body as text.
                    exp.pop_back();
                    const unsigned char* q = p;
                    while (q < limit && s.chars.hspace[*q])
                        ++q;
                    bool isParam = false;
                    if (q < limit && s.chars.idstart[*q]) {
                        const unsigned char* e = q;
                        while (e < limit && s.chars.idchar[*e])
                            ++e;
                        for (auto& pn : params)
                            if (pn.length == e - q && std::memcmp(pn.name, q, pn.length) == 0)
                                isParam = true;
                        if (!isParam)
                            Report(s, Diag::kStringizeNeedsArgument);
                    } else {
                        Report(s, Diag::kStringizeWithoutArgument);
                    }
                    if (isParam) {
                        // Jumping over the blanks makes the parameter name the next thing read, so
                        // its idBeg equals stringifyAt.
                        p = q;
                        stringifyAt = exp.size();
                    } else {
                        // Without a parameter to work on, the '#' goes back into the body after
                        // the message.
                        exp.push_back('#');
                    }
                }
                break;
            default:
                break;
            }
        } else if (c == '\'' || c == '"') {
            if (expectDelim) {
                if (c == expectDelim)
                    expectDelim = 0;
            } else {
                expectDelim = c;
            }
        } else if (c == '\\' && expectDelim && p < limit) {
            exp.push_back(static_cast<char>(*p++));
        } else if (c == '/' && limit - p >= 3 && p[0] == '*' && p[1] == '*' && p[2] == '/') {
            // "/**/" left by a comment: removed, so the neighbouring tokens join.
            exp.pop_back();
            p += 3;
        }

        if (!s.chars.idstart[c] || nargs <= 0)
            continue;
        // An identifier begins unless the character before it belongs to a name or number.
        size_t idBeg = exp.size() - 1;
        // The two exceptions are needed because an operator leaves no character behind. In "x##a"
        // the body holds x right before a, yet a is still a separate name and must be matched.
        if (idBeg > 0 && s.chars.idchar[static_cast<unsigned char>(exp[idBeg - 1])] && idBeg != stringifyAt &&
            idBeg != concatAt)
            continue;
        const unsigned char* idStart = p - 1;
        while (p < limit && s.chars.idchar[*p])
            exp.push_back(static_cast<char>(*p++));
        int idLen = static_cast<int>(p - idStart);
        int argno = -1;
        for (size_t i = 0; i < params.size(); ++i)
            if (params[i].length == idLen && std::memcmp(params[i].name, idStart, idLen) == 0)
                argno = static_cast<int>(i);
        // Other identifiers are already in the body and simply stay there.
        if (argno < 0)
            continue;
        if (expectDelim) {
            if (s.opts->warnStringify) {
                if (traditional)
                    Report(s, Diag::kArgumentStringified, idLen, idStart);
                else
                    Report(s, Diag::kArgumentWouldBeStringified, idLen, idStart);
            }
            // Outside traditional mode a parameter name inside a literal remains literal text;
            // traditional mode goes on and substitutes it.
            if (!traditional)
                continue;
        }
        MacroPattern pat{};
        pat.argno = argno;
        pat.variadic = false;  // set by the caller, which knows whether the last parameter is variadic
        pat.stringify = (stringifyAt == idBeg) || (traditional && expectDelim);
        pat.pasteBefore = concatAt == idBeg;
        // "##" after the use, past blanks.
        const unsigned char* q = p;
        while (q < limit && s.chars.hspace[*q])
            ++q;
        // This only looks ahead. The "##" itself is consumed by the next turn of the loop, which
        // then sets concatAt for the right operand.
        pat.pasteAfter = !traditional && q + 1 < limit && q[0] == '#' && q[1] == '#';
        // The name leaves the body and only its position survives, through nchars. For F(a,b) with
        // body "a + b" the text becomes "\r ", " + " and "\r ", 7 bytes, with nchars 2 for a and 3
        // for b.
        exp.resize(idBeg);
        pat.nchars = static_cast<int>(idBeg - lastp);
        pats.push_back(pat);
        lastp = exp.size();
    }
    // The closing marker is left out after an unclosed literal, where it would become part of the
    // literal's text.
    if (!traditional && !expectDelim)
        exp += "\r ";

    // The struct and its body share one block, with the text right behind the struct, so the two
    // have one lifetime. Readers must go by length, not look for a terminator.
    auto* defn = static_cast<MacroDef*>(s.mem.Alloc(sizeof(MacroDef) + exp.size() + 1));
    defn->expansion = reinterpret_cast<unsigned char*>(defn + 1);
    std::memcpy(defn->expansion, exp.data(), exp.size());
    defn->length = static_cast<int>(exp.size());
    defn->nargs = nargs;
    // Appending through the tail pointer keeps the patterns in body order. Expansion, comparison
    // and dumping all walk the text by adding up nchars and depend on that order.
    MacroPattern** tail = &defn->pattern;
    for (auto& pat : pats) {
        auto* ap = static_cast<MacroPattern*>(s.mem.Alloc(sizeof(MacroPattern)));
        *ap = pat;
        *tail = ap;
        tail = &ap->next;
    }
    return defn;
}

// Body pieces compared with any run of white space equal to any other.
std::string NormalisePiece(const unsigned char* p, int n, bool trimStart, bool trimEnd, PpState& s)
{
    std::string out;
    const unsigned char* end = p + n;
    // A run of blanks is only remembered here and written as one space when the next character
    // arrives, so its length never reaches the result.
    bool pendingBlank = false;
    while (p < end) {
        if (IsHspaceOrMarker(p, end, s)) {
            p += (*p == '\r') ? 2 : 1;
            pendingBlank = true;
            continue;
        }
        if (pendingBlank && !(trimStart && out.empty()))
            out.push_back(' ');
        pendingBlank = false;
        out.push_back(static_cast<char>(*p++));
    }
    // A run at the very end has no following character to trigger it and is settled here.
    if (pendingBlank && !trimEnd)
        out.push_back(' ');
    return out;
}

// Compares use by use: the operators, the parameter index and the literal text before each use,
// then the text after the last one. Differences in the amount of white space do not count.
bool DefinitionsDiffer(PpState& s, const MacroDef* a, const MacroDef* b)
{
    if (a->nargs != b->nargs)
        return true;
    // Uses are matched by index, so F(a) a and F(b) b are equal unless pedantic mode also compares
    // the names.
    if (s.opts->pedantic && a->nargs >= 0 && std::strcmp(a->argnames, b->argnames) != 0)
        return true;
    const unsigned char* pa = a->expansion;
    const unsigned char* pb = b->expansion;
    const MacroPattern* x = a->pattern;
    const MacroPattern* y = b->pattern;
    bool first = true;
    for (; x && y; x = x->next, y = y->next) {
        if (x->stringify != y->stringify || x->pasteBefore != y->pasteBefore || x->pasteAfter != y->pasteAfter ||
            x->argno != y->argno)
            return true;
        if (NormalisePiece(pa, x->nchars, first, false, s) != NormalisePiece(pb, y->nchars, first, false, s))
            return true;
        pa += x->nchars;
        pb += y->nchars;
        // Only the first piece starts at the beginning of the body, where leading blanks mean
        // nothing; before later uses a blank separates tokens and has to match.
        first = false;
    }
    // One list ended before the other, so the numbers of uses differ.
    if (x || y)
        return true;
    int restA = static_cast<int>(a->expansion + a->length - pa);
    int restB = static_cast<int>(b->expansion + b->length - pb);
    // With no uses at all, first is still true and the whole body is compared here, trimmed at
    // both ends.
    return NormalisePiece(pa, restA, first, true, s) != NormalisePiece(pb, restB, first, true, s);
}

}  // namespace

// ---- #define and #undef

void DoDefine(PpState& s, const DirectiveEntry* entry)
{
    // The output area serves as scratch space: the line is copied there, moved into a string, and
    // the position is wound back so that none of it is emitted. The name and parameter pointers
    // below point into that string and hold only until this function returns.
    size_t start = s.out.pos;
    CopyRestOfLine(s);
    std::string line(s.out.buf + start, s.out.pos - start);
    s.out.pos = start;

    PpInput* fp = CurrentFile(s);
    long defLine = fp ? fp->lineno : 0;
    const char* defFile = fp ? fp->nominalFname : "";

    auto* p = reinterpret_cast<const unsigned char*>(line.data());
    const unsigned char* limit = p + line.size();
    while (p < limit && s.chars.hspace[*p])
        ++p;
    const unsigned char* sym = p;
    while (p < limit && s.chars.idchar[*p])
        ++p;
    int symLen = static_cast<int>(p - sym);
    CheckMacroName(s, sym, symLen, limit);

    // nargs is -1 for an object-like macro and 0 for one with empty parentheses; the two are
    // called differently, so they must not be merged.
    int nargs = -1;
    std::vector<ParamName> params;
    bool variadic = false;
    std::string argnames;
    // The parenthesis counts only when it touches the name: "F(x)" has a parameter, while "F (x)"
    // is object-like with the body "(x)".
    if (p < limit && *p == '(') {
        ++p;
        nargs = 0;
        for (;;) {
            while (p < limit && s.chars.hspace[*p])
                ++p;
            if (p >= limit) {
                Report(s, Diag::kUnterminatedParameterList);
                return;
            }
            // Empty parentheses are accepted only before the first parameter. In "(a,)" the loop
            // comes back with one parameter, finds no name and gives up below.
            if (*p == ')' && params.empty()) {
                ++p;
                break;
            }
            if (variadic)
                Report(s, Diag::kParameterAfterEllipsis, "...");
            if (!s.chars.idstart[*p])
                Report(s, Diag::kInvalidParameterCharacter);
            const unsigned char* name = p;
            while (p < limit && s.chars.idchar[*p])
                ++p;
            int len = static_cast<int>(p - name);
            // The dots must directly follow a name, as in "rest...". A bare "..." has length 0 and
            // is refused as a bad list.
            if (len > 0 && limit - p >= 3 && p[0] == '.' && p[1] == '.' && p[2] == '.') {
                variadic = true;
                p += 3;
            }
            if (len == 0) {
                Report(s, Diag::kBadParameterList);
                return;
            }
            // Uses are stored by parameter index, so a repeated name would be ambiguous; the macro
            // is not defined at all.
            for (auto& pn : params)
                if (pn.length == len && std::memcmp(pn.name, name, len) == 0) {
                    Report(s, Diag::kDuplicateParameter, len, reinterpret_cast<const char*>(name));
                    return;
                }
            params.push_back({name, len});
            // DumpDefinition splits the list at exactly this separator, so the two must change
            // together.
            if (!argnames.empty())
                argnames += ", ";
            argnames.append(reinterpret_cast<const char*>(name), len);
            while (p < limit && s.chars.hspace[*p])
                ++p;
            if (p >= limit) {
                Report(s, Diag::kUnterminatedParameterList);
                return;
            }
            if (*p == ',') {
                ++p;
                continue;
            }
            if (*p == ')') {
                ++p;
                break;
            }
            Report(s, Diag::kBadParameterList);
            return;
        }
        nargs = static_cast<int>(params.size());
        while (p < limit && s.chars.hspace[*p])
            ++p;
    } else {
        // Reported, but the definition goes on: "A+1" defines A with the body "+1".
        if (p < limit && !s.chars.hspace[*p])
            Report(s, Diag::kMissingSpaceAfterName, symLen, reinterpret_cast<const char*>(sym));
        while (p < limit && s.chars.hspace[*p])
            ++p;
    }

    MacroDef* defn = CollectExpansion(s, p, limit, nargs, params);
    defn->variadic = variadic;
    // Arguments of the last parameter may be left out or hold commas, and MacroExpand tells such
    // uses by this flag.
    for (MacroPattern* ap = defn->pattern; ap; ap = ap->next)
        ap->variadic = variadic && ap->argno == nargs - 1;
    defn->line = defLine;
    defn->file = defFile;
    // DefineOption passes no directive entry, which marks the macro as predefined.
    defn->predefined = entry == nullptr;
    defn->argnames = s.mem.Strdup(argnames.c_str());

    const char* symText = reinterpret_cast<const char*>(sym);
    MacroNode* hp = Lookup(s, symText, symLen, -1);
    if (!hp) {
        Install(s, symText, symLen, T_MACRO, defn, -1);
    } else {
        bool same = false;
        if (hp->kind == T_MACRO || hp->kind == T_DISABLED)
            same = !DefinitionsDiffer(s, hp->value.defn, defn);
        else if ((hp->kind == T_CONST || hp->kind == T_CONST_STDC) && !s.opts->doneInitializing)
            same = true;
        if (!same) {
            Report(s, Diag::kRedefined, symLen, symText);
            if (hp->kind == T_MACRO || hp->kind == T_DISABLED)
                ReportAtFile(s, nullptr, hp->value.defn->file, hp->value.defn->line, Diag::kPreviousDefinition);
        }
        // A disabled macro has its expansion still being read. It must stay disabled until
        // MacroCleanup runs, or the rest of that text could expand it again.
        if (hp->kind != T_DISABLED)
            hp->kind = T_MACRO;
        // The new definition is stored even when it equals the old one, so the recorded file and
        // line are those of the latest #define.
        hp->value.defn = defn;
    }

    if (s.opts->dumpMacros == 2) {
        PassDirective(s, "define", symText, symLen);
    } else if (s.opts->dumpMacros == 3 || s.opts->debugOutput) {
        DumpDefinition(s, defn, symText, symLen);
    }
}

// Returns 1 when no name follows and 0 otherwise, even if the name was not defined. Like DoDefine
// it collects the name in the output area and winds the position back.
int DoUndef(PpState& s, const DirectiveEntry* entry)
{
    (void)entry;
    SkipHspace(s);
    PpInput* ip = s.input.top;
    int c = PeekChar(ip);
    if (c < 0 || !s.chars.idstart[c]) {
        Report(s, Diag::kUndefWithoutName);
        SkipRestOfLine(s);
        return 1;
    }
    size_t start = s.out.pos;
    ++ip->cur;
    ParseName(s, c);
    std::string name(s.out.buf + start, s.out.pos - start);
    s.out.pos = start;
    SkipHspace(s);
    c = PeekChar(s.input.top);
    if (c >= 0 && c != '\n') {
        Report(s, Diag::kJunkAfterUndef);
        SkipRestOfLine(s);
    }
    auto* n = reinterpret_cast<const unsigned char*>(name.data());
    // The result is not used: a bad name is reported and then looked up like any other.
    CheckMacroName(s, n, static_cast<int>(name.size()), n + name.size());
    // Runs until the name is no longer found, so it relies on DeleteMacro taking the node out of
    // the table.
    while (MacroNode* hp = Lookup(s, name.data(), static_cast<int>(name.size()), -1)) {
        if (s.opts->debugOutput)
            PassDirective(s, "undef", name.data(), name.size());
        if (hp->kind != T_MACRO && hp->kind != T_DISABLED)
            Report(s, Diag::kUndefiningBuiltin, hp->name);
        DeleteMacro(s, hp);
    }
    return 0;
}

// Rewrites the option as the rest of a #define line and reads it through DoDefine: "A" becomes "A
// 1", "N=3" becomes "N 3". Only the first '=' is replaced, so "A=b=c" gives A the body "b=c", and
// "A=" gives an empty body.
void DefineOption(PpState& s, const char* text)
{
    std::string line(text);
    size_t eq = line.find('=');
    if (eq == std::string::npos)
        line += " 1";
    else
        line[eq] = ' ';
    char* copy = s.mem.SaveString(line.data(), line.size());
    PpInput* ip = PushInput(s, reinterpret_cast<unsigned char*>(copy), line.size());
    if (!ip)
        return;
    DoDefine(s, nullptr);
    PopInput(s);
}

// The name is pushed as an input buffer of its own, so that DoUndef reads it as it would the rest
// of a directive line.
void UndefOption(PpState& s, const char* name)
{
    char* copy = s.mem.Strdup(name);
    PpInput* ip = PushInput(s, reinterpret_cast<unsigned char*>(copy), std::strlen(copy));
    if (!ip)
        return;
    DoUndef(s, nullptr);
    PopInput(s);
}

// Rebuilds source text from the body and its patterns, putting names and operators back at the
// recorded positions.
void DumpDefinition(PpState& s, MacroDef* defn, const char* name, int length)
{
    OutWrite(s, "#define ");
    OutWrite(s, name, length);
    const unsigned char* body = defn->expansion;
    const unsigned char* end = body + defn->length;
    // The separator markers at both ends are internal and are kept out of the printed text.
    if (end - body >= 2 && body[0] == '\r' && body[1] == ' ')
        body += 2;
    if (end - body >= 2 && end[-2] == '\r' && end[-1] == ' ')
        end -= 2;
    std::vector<std::string> names;
    if (defn->nargs >= 0) {
        OutPut(s, '(');
        OutWrite(s, defn->argnames);
        OutWrite(s, defn->variadic ? "...) " : ") ");
        // Recovers the names by index: "a, b" gives a as 0 and b as 1. An empty list yields no
        // names.
        std::string all = defn->argnames;
        size_t pos = 0;
        while (!all.empty() && pos != std::string::npos) {
            size_t comma = all.find(", ", pos);
            names.push_back(all.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos));
            pos = comma == std::string::npos ? comma : comma + 2;
        }
    } else {
        OutPut(s, ' ');
    }
    // Counting starts at the true beginning, marker included, because the first nchars covers the
    // marker; from then skips those two bytes when printing.
    const unsigned char* p = defn->expansion;
    bool pastedAfter = false;
    for (MacroPattern* ap = defn->pattern; ap; ap = ap->next) {
        const unsigned char* pieceEnd = p + ap->nchars;
        const unsigned char* from = p < body ? body : p;
        if (pieceEnd > from)
            OutWrite(s, reinterpret_cast<const char*>(from), pieceEnd - from);
        p = pieceEnd;
        // "a##b" flags both sides; the operator is written once.
        if (ap->pasteBefore && !(pastedAfter && ap->nchars == 0))
            OutWrite(s, "##");
        pastedAfter = ap->pasteAfter;
        if (ap->stringify)
            OutPut(s, '#');
        if (ap->argno < static_cast<int>(names.size()))
            OutWrite(s, names[ap->argno].c_str());
        if (ap->pasteAfter)
            OutWrite(s, "##");
    }
    const unsigned char* from = p < body ? body : p;
    if (end > from)
        OutWrite(s, reinterpret_cast<const char*>(from), end - from);
}

}  // namespace zpp
