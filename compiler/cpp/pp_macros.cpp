// Macro table of the preprocessor: definitions with '#', '##' and named variadic parameters,
// removal, expansion of calls with argument pre-expansion, and the predefined names.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "compiler/cpp/pp_state.h"

namespace zpp {

// ---- the table

unsigned Hash(const char* name, int length)
{
    // Each step shifts the sum left by two bits, so in 32 bits a character no longer counts once
    // sixteen others have followed it. "ab" gives 4 * 97 + 98 = 486 before the modulo.
    uint32_t h = 0;
    for (int i = 0; i < length; ++i)
        h = 4 * h + static_cast<unsigned char>(name[i]);
    return (h & 0x7fffffff) % kMacroBuckets;
}

namespace {
int NameLength(PpState& s, const char* name, int length)
{
    if (length >= 0)
        return length;
    int n = 0;
    while (s.idchar[static_cast<unsigned char>(name[n])])
        ++n;
    return n;
}
} // namespace

// Lengths are compared before the bytes, so "ab" never matches "abc", and the first hit in the
// chain wins. A bucket passed in must be the one Hash gives for the name, or the entry is missed.
MacroNode* Lookup(PpState& s, const char* name, int length, int bucket)
{
    length = NameLength(s, name, length);
    if (bucket < 0)
        bucket = static_cast<int>(Hash(name, length));
    for (MacroNode* hp = s.hashtab[bucket]; hp; hp = hp->next)
        if (hp->length == length && std::memcmp(hp->name, name, length) == 0)
            return hp;
    return nullptr;
}

// No check for an existing entry is made: the new one goes to the head of its chain and hides an
// older one of the same name until it is deleted. A caller that wants one entry per name looks
// first, as DoDefine does.
MacroNode* Install(PpState& s, const char* name, int length, int kind, void* value, int bucket)
{
    length = NameLength(s, name, length);
    if (bucket < 0)
        bucket = static_cast<int>(Hash(name, length));
    // The name is copied into the same block as the node, so the caller's buffer may go away
    // afterwards, as DoDefine's local line does.
    auto* hp = static_cast<MacroNode*>(s.mem.Alloc(sizeof(MacroNode) + length + 1));
    hp->name = reinterpret_cast<char*>(hp + 1);
    std::memcpy(hp->name, name, length);
    hp->name[length] = 0;
    hp->length = length;
    hp->kind = kind;
    hp->value.defn = static_cast<MacroDef*>(value);
    hp->bucket = &s.hashtab[bucket];
    hp->next = s.hashtab[bucket];
    if (hp->next)
        hp->next->prev = hp;
    s.hashtab[bucket] = hp;
    return hp;
}

void DeleteMacro(PpState& s, MacroNode* hp)
{
    if (hp->prev)
        hp->prev->next = hp->next;
    if (hp->next)
        hp->next->prev = hp->prev;
    if (*hp->bucket == hp)
        *hp->bucket = hp->next;
    hp->next = hp->prev = nullptr;
    // An entry whose expansion is still on the input stack is only unlinked: the expansion's
    // cleanup touches it when popped, and the run's release frees it.
    if (hp->kind == T_DISABLED)
        return;
    if (hp->kind == T_MACRO && hp->value.defn) {
        MacroDef* d = hp->value.defn;
        for (MacroPattern* ap = d->pattern; ap;) {
            MacroPattern* next = ap->next;
            s.mem.Free(ap);
            ap = next;
        }
        if (d->nargs >= 0)
            s.mem.Free(d->argnames);
        s.mem.Free(d);
    }
    s.mem.Free(hp);
}

namespace {

inline bool IsHspaceOrMarker(const unsigned char* p, const unsigned char* end, PpState& s)
{
    return s.hspace[*p] || *p == '\n' || (*p == '\r' && p + 1 < end && p[1] == ' ');
}

// The name after #define or #undef; gives the messages of a bad name and reports it by the result.
bool CheckMacroName(PpState& s, const unsigned char* name, int length, const unsigned char* end)
{
    if (length == 0) {
        Report(s, Diag::kInvalidMacroName);
        return false;
    }
    std::string text(reinterpret_cast<const char*>(name), length);
    // The name scan stops at a quote, so L"x" arrives as the single letter L. Looking one
    // character further tells this wide literal from a macro that is really called L.
    bool wide = length == 1 && name[0] == 'L' && name + 1 < end && (name[1] == '"' || name[1] == '\'');
    if (!s.idstart[name[0]] || wide || text == "defined") {
        Report(s, Diag::kInvalidMacroNameQuoted, text.c_str());
        return false;
    }
    return true;
}

// Points into the text of the directive line instead of copying it, so it is valid only while
// DoDefine's local string lives.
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
    while (limit > p && (s.hspace[limit[-1]] || limit[-1] == '\n'))
        --limit;

    // Positions below count these two marker bytes, so a parameter that opens the body sits at 2
    // and has nchars 2.
    std::string exp = "\r ";
    std::vector<MacroPattern> pats;
    size_t lastp = 0;  // body position after the previous substitution
    size_t concatAt = std::string::npos;   // body position right after a "##"
    size_t stringifyAt = std::string::npos;  // body position of a '#' operator, taken out
    int expectDelim = 0;

    if (!traditional && limit - p >= 2 && p[0] == '#' && p[1] == '#') {
        Report(s, Diag::kPasteAtStart);
        p += 2;
        while (p < limit && s.hspace[*p])
            ++p;
    }

    while (p < limit) {
        int c = *p++;
        exp.push_back(static_cast<char>(c));
        if (!traditional) {
            switch (c) {
            case '\'':
            case '"':
                if (expectDelim) {
                    if (c == expectDelim)
                        expectDelim = 0;
                } else {
                    expectDelim = c;
                }
                break;
            case '\\':
                if (expectDelim && p < limit)
                    exp.push_back(static_cast<char>(*p++));
                break;
            case '#':
                if (expectDelim)
                    break;
                if (p < limit && *p == '#') {
                    // The operator and the blanks before it leave the body, but never past lastp,
                    // where the text of the next piece begins. For "a ## b" both uses end up at
                    // position 2, with nchars 2 and 0.
                    exp.pop_back();
                    while (exp.size() > lastp && (s.hspace[static_cast<unsigned char>(exp.back())]))
                        exp.pop_back();
                    ++p;
                    while (p < limit && s.hspace[*p])
                        ++p;
                    if (p == limit)
                        Report(s, Diag::kPasteAtEnd);
                    concatAt = exp.size();
                } else if (nargs >= 0) {
                    // Only function-like macros get here; in an object-like one '#' stays ordinary
                    // text. The name behind it must be a parameter, otherwise a message is given
                    // and the '#' is put back into the body.
                    exp.pop_back();
                    const unsigned char* q = p;
                    while (q < limit && s.hspace[*q])
                        ++q;
                    bool isParam = false;
                    if (q < limit && s.idstart[*q]) {
                        const unsigned char* e = q;
                        while (e < limit && s.idchar[*e])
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
                        p = q;
                        stringifyAt = exp.size();
                    } else {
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

        if (!s.idstart[c] || nargs <= 0)
            continue;
        // An identifier begins unless the character before it belongs to a name or number.
        size_t idBeg = exp.size() - 1;
        // In "1a" the 'a' belongs to a number and is no parameter. The two saved positions are
        // exceptions because the operator has been taken out: for "x##a" the body ends in 'x'
        // right before 'a', although they are separate tokens.
        if (idBeg > 0 && s.idchar[static_cast<unsigned char>(exp[idBeg - 1])] && idBeg != stringifyAt &&
            idBeg != concatAt)
            continue;
        const unsigned char* idStart = p - 1;
        while (p < limit && s.idchar[*p])
            exp.push_back(static_cast<char>(*p++));
        int idLen = static_cast<int>(p - idStart);
        int argno = -1;
        for (size_t i = 0; i < params.size(); ++i)
            if (params[i].length == idLen && std::memcmp(params[i].name, idStart, idLen) == 0)
                argno = static_cast<int>(i);
        if (argno < 0)
            continue;
        if (expectDelim) {
            if (s.opts->warnStringify) {
                if (traditional)
                    Report(s, Diag::kArgumentStringified, idLen, idStart);
                else
                    Report(s, Diag::kArgumentWouldBeStringified, idLen, idStart);
            }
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
        while (q < limit && s.hspace[*q])
            ++q;
        pat.pasteAfter = !traditional && q + 1 < limit && q[0] == '#' && q[1] == '#';
        // The name is cut from the body again and only its place remains, as the count of body
        // characters since the previous use. In "x + a" the two marker bytes and "x + " give a an
        // nchars of 6.
        exp.resize(idBeg);
        pat.nchars = static_cast<int>(idBeg - lastp);
        pats.push_back(pat);
        lastp = exp.size();
    }
    // A body that ends inside an open quote gets no closing marker, nor does a traditional one, so
    // code that strips the marker must test for it first.
    if (!traditional && !expectDelim)
        exp += "\r ";

    // Header and body share one block, so DeleteMacro frees them together. No closing zero is
    // written: the body has to be read by its length.
    auto* defn = static_cast<MacroDef*>(s.mem.Alloc(sizeof(MacroDef) + exp.size() + 1));
    defn->expansion = reinterpret_cast<unsigned char*>(defn + 1);
    std::memcpy(defn->expansion, exp.data(), exp.size());
    defn->length = static_cast<int>(exp.size());
    defn->nargs = nargs;
    MacroPattern** tail = &defn->pattern;
    // Nodes are appended through tail, so the list stays in body order; MacroExpand and
    // DumpDefinition walk it and the body side by side.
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
    // "a   +  b" becomes "a + b", while "a+b" stays as it is, so the two still differ: whether
    // there is a blank counts, not how many. The trim flags drop blanks at the outer ends.
    std::string out;
    const unsigned char* end = p + n;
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
    if (pendingBlank && !trimEnd)
        out.push_back(' ');
    return out;
}

// Walks both substitution lists together, comparing the text before each use and then the tail.
// Uses are matched by argument number, so "f(a) a" and "f(b) b" agree unless pedantic also
// compares the parameter names. Only the outer ends of the body are trimmed; a blank beside a
// parameter counts.
bool DefinitionsDiffer(PpState& s, const MacroDef* a, const MacroDef* b)
{
    if (a->nargs != b->nargs)
        return true;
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
        first = false;
    }
    if (x || y)
        return true;
    int restA = static_cast<int>(a->expansion + a->length - pa);
    int restB = static_cast<int>(b->expansion + b->length - pb);
    return NormalisePiece(pa, restA, first, true, s) != NormalisePiece(pb, restB, first, true, s);
}

} // namespace

// ---- #define and #undef

void DoDefine(PpState& s, const DirectiveEntry* entry)
{
    // The output area serves as scratch space: the line is written behind the current output,
    // copied out, and outPos is set back so that none of it is emitted.
    size_t start = s.outPos;
    CopyRestOfLine(s);
    std::string line(s.outBuf + start, s.outPos - start);
    s.outPos = start;

    PpInput* fp = CurrentFile(s);
    long defLine = fp ? fp->lineno : 0;
    const char* defFile = fp ? fp->nominalFname : "";

    auto* p = reinterpret_cast<const unsigned char*>(line.data());
    const unsigned char* limit = p + line.size();
    while (p < limit && s.hspace[*p])
        ++p;
    const unsigned char* sym = p;
    while (p < limit && s.idchar[*p])
        ++p;
    int symLen = static_cast<int>(p - sym);
    CheckMacroName(s, sym, symLen, limit);

    int nargs = -1;
    std::vector<ParamName> params;
    bool variadic = false;
    std::string argnames;
    // The '(' must touch the name: "F(x) x" takes a parameter, whereas "F (x) x" is an object-like
    // macro with the body "(x) x". nargs stays -1 for the second kind and is 0 for "F()".
    if (p < limit && *p == '(') {
        ++p;
        nargs = 0;
        for (;;) {
            while (p < limit && s.hspace[*p])
                ++p;
            if (p >= limit) {
                Report(s, Diag::kUnterminatedParameterList);
                return;
            }
            // Only an empty list may close here. In "(a,)" params already has an entry, so the ')'
            // is rejected as a missing name.
            if (*p == ')' && params.empty()) {
                ++p;
                break;
            }
            if (variadic)
                Report(s, Diag::kParameterAfterEllipsis, "...");
            if (!s.idstart[*p])
                Report(s, Diag::kInvalidParameterCharacter);
            const unsigned char* name = p;
            while (p < limit && s.idchar[*p])
                ++p;
            int len = static_cast<int>(p - name);
            // The dots count only directly behind a name, as in "rest..."; a bare "..." has length
            // 0 and ends in kBadParameterList.
            if (len > 0 && limit - p >= 3 && p[0] == '.' && p[1] == '.' && p[2] == '.') {
                variadic = true;
                p += 3;
            }
            if (len == 0) {
                Report(s, Diag::kBadParameterList);
                return;
            }
            for (auto& pn : params)
                if (pn.length == len && std::memcmp(pn.name, name, len) == 0) {
                    Report(s, Diag::kDuplicateParameter, len, reinterpret_cast<const char*>(name));
                    return;
                }
            params.push_back({name, len});
            if (!argnames.empty())
                argnames += ", ";
            argnames.append(reinterpret_cast<const char*>(name), len);
            while (p < limit && s.hspace[*p])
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
        while (p < limit && s.hspace[*p])
            ++p;
    } else {
        if (p < limit && !s.hspace[*p])
            Report(s, Diag::kMissingSpaceAfterName, symLen, reinterpret_cast<const char*>(sym));
        while (p < limit && s.hspace[*p])
            ++p;
    }

    // Each return for a bad parameter list lies above this call, so a rejected directive has
    // allocated no definition and leaves the table as it was.
    MacroDef* defn = CollectExpansion(s, p, limit, nargs, params);
    defn->variadic = variadic;
    for (MacroPattern* ap = defn->pattern; ap; ap = ap->next)
        ap->variadic = variadic && ap->argno == nargs - 1;
    defn->line = defLine;
    defn->file = defFile;
    defn->predefined = entry == nullptr;
    defn->argnames = s.mem.Strdup(argnames.c_str());

    const char* symText = reinterpret_cast<const char*>(sym);
    MacroNode* hp = Lookup(s, symText, symLen, -1);
    if (!hp) {
        Install(s, symText, symLen, T_MACRO, defn, -1);
    } else {
        // An equal redefinition passes silently, and so does replacing a constant builtin until
        // doneInitializing is set. In the other cases a message is given, but the new definition
        // still takes over.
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
        // A macro redefined while its own expansion is on the input stack stays T_DISABLED;
        // MacroCleanup turns it back to T_MACRO when that expansion is popped.
        if (hp->kind != T_DISABLED)
            hp->kind = T_MACRO;
        hp->value.defn = defn;
    }

    if (s.opts->dumpMacros == 2) {
        PassDirective(s, "define", symText, symLen);
    } else if (s.opts->dumpMacros == 3 || s.opts->debugOutput) {
        DumpDefinition(s, defn, symText, symLen);
    }
}

// Returns 1 only when no name follows the directive, and 0 otherwise, even after junk or a bad
// name.
int DoUndef(PpState& s, const DirectiveEntry* entry)
{
    (void)entry;
    SkipHspace(s);
    PpInput* ip = s.top;
    int c = PeekChar(ip);
    if (c < 0 || !s.idstart[c]) {
        Report(s, Diag::kUndefWithoutName);
        SkipRestOfLine(s);
        return 1;
    }
    size_t start = s.outPos;
    ++ip->cur;
    ParseName(s, c);
    std::string name(s.outBuf + start, s.outPos - start);
    s.outPos = start;
    SkipHspace(s);
    c = PeekChar(s.top);
    if (c >= 0 && c != '\n') {
        Report(s, Diag::kJunkAfterUndef);
        SkipRestOfLine(s);
    }
    auto* n = reinterpret_cast<const unsigned char*>(name.data());
    CheckMacroName(s, n, static_cast<int>(name.size()), n + name.size());
    // The look-up is repeated after each deletion, since Install may have stacked several entries
    // for one name; the loop ends when none is left. The name is a local copy, so it outlives the
    // entries.
    while (MacroNode* hp = Lookup(s, name.data(), static_cast<int>(name.size()), -1)) {
        if (s.opts->debugOutput)
            PassDirective(s, "undef", name.data(), name.size());
        if (hp->kind != T_MACRO && hp->kind != T_DISABLED)
            Report(s, Diag::kUndefiningBuiltin, hp->name);
        DeleteMacro(s, hp);
    }
    return 0;
}

// Rewrites the option text as the rest of a directive line and feeds it through DoDefine: "N"
// becomes "N 1", "N=3" becomes "N 3", and in "A=b=c" only the first '=' turns into a blank. The
// null entry marks the result as predefined.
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

// Makes the name an input of its own, so that DoUndef can read it like a directive line. PopInput
// then uncovers the input that was on top before.
void UndefOption(PpState& s, const char* name)
{
    char* copy = s.mem.Strdup(name);
    PpInput* ip = PushInput(s, reinterpret_cast<unsigned char*>(copy), std::strlen(copy));
    if (!ip)
        return;
    DoUndef(s, nullptr);
    PopInput(s);
}

// Rebuilds the directive from its stored form by writing each body piece and then the parameter
// named by argno, with its operators put back. "CAT(a, b) a ## b" comes out as "#define CAT(a, b)
// a##b"; no newline is written.
void DumpDefinition(PpState& s, MacroDef* defn, const char* name, int length)
{
    OutWrite(s, "#define ");
    OutWrite(s, name, length);
    const unsigned char* body = defn->expansion;
    const unsigned char* end = body + defn->length;
    if (end - body >= 2 && body[0] == '\r' && body[1] == ' ')
        body += 2;
    if (end - body >= 2 && end[-2] == '\r' && end[-1] == ' ')
        end -= 2;
    std::vector<std::string> names;
    if (defn->nargs >= 0) {
        OutPut(s, '(');
        OutWrite(s, defn->argnames);
        OutWrite(s, defn->variadic ? "...) " : ") ");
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
    const unsigned char* p = defn->expansion;
    bool pastedAfter = false;
    for (MacroPattern* ap = defn->pattern; ap; ap = ap->next) {
        const unsigned char* pieceEnd = p + ap->nchars;
        // The first piece begins with the marker, which lies before body, so copying starts at
        // whichever of the two is later.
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

// ---- expansion

namespace {

// One argument in up to three forms. The raw text stays in the output area while the call is
// processed; the other two are made only when a use in the body needs them, and the flags let
// repeated uses share the result.
struct MacroArg {
    // An offset, not a pointer: it is added to the current outBuf at each use.
    size_t raw;
    long rawLength;
    std::string expanded;
    bool haveExpanded;
    std::string stringified;
    bool haveStringified;
    int newlines;
};

// Tells whether two characters side by side might be read as one token, so that a separator has to
// stay between them. '+' before '+' is unsafe and so is '+' before '1', but '+' before a blank is
// not. A negative c2 means that nothing follows and is never unsafe.
bool UnsafeChars(PpState& s, int c1, int c2)
{
    if (c2 < 0 || c1 < '!' || c1 > '|')
        return false;
    switch (c1) {
    case '!': case '#': case '%': case '&': case '*': case '/':
    case ':': case '<': case '=': case '>': case '^': case '|':
        return c2 == c1 || c2 == '=';
    case '+':
    case '-':
        return c2 == c1 || c2 == '=' || s.idchar[c2] || c2 == '.';
    // A sign behind an exponent letter continues a number, as in 1e+5. Only the last character is
    // seen here, so a name that ends in 'e' is treated the same way.
    case '.': case 'e': case 'E': case 'p': case 'P':
        return c2 == '+' || c2 == '-' || s.idchar[c2] || c2 == '.';
    case 'L':
        return c2 == '\'' || c2 == '"' || s.idchar[c2] || c2 == '.';
    default:
        if (c1 >= '0' && c1 <= '9')
            return c2 == '+' || c2 == '-' || s.idchar[c2] || c2 == '.';
        if (s.idchar[c1])
            return s.idchar[c2] || c2 == '.';
        return false;
    }
}

// Ends an expansion: the macro becomes usable again and the copy made by PushExpansion is freed.
// An entry that was pushed without being disabled, such as a builtin, keeps its kind.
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
    // Comments and line markers would become part of the argument text, so both are switched off
    // while reading, and noMacroExpand keeps names unexpanded. All three are restored before the
    // return, whichever token ended the loop.
    int savedComments = s.opts->putOutComments;
    int savedNoLines = s.opts->noLineCommands;
    s.opts->putOutComments = 0;
    s.opts->noLineCommands = 1;
    ++s.noMacroExpand;
    int depth = 0;
    int kind;
    for (;;) {
        size_t tokStart = s.outPos;
        kind = NextToken(s);
        if (kind == PT_EOF)
            break;
        if (kind == PT_POP) {
            // A call may start inside an expansion and end in the text below it, so the end of a
            // macro's buffer does not end the argument, while the end of a file does.
            if (s.top->macro && s.top->prev)
                continue;  // the next token pops it
            break;
        }
        if (kind == PT_LPAREN) {
            ++depth;
        } else if (kind == PT_RPAREN) {
            // Depth 0 means that this ')' closes the call itself. In f((a,b),c) the first comma is
            // met at depth 1 and stays in the argument; the second is met at depth 0 and ends it.
            if (depth-- == 0) {
                s.outPos = tokStart;
                break;
            }
        } else if (kind == PT_COMMA && depth == 0 && !restArgs) {
            s.outPos = tokStart;
            break;
        } else if (kind == PT_VSPACE) {
            ++*newlines;
        }
    }
    --s.noMacroExpand;
    s.opts->putOutComments = savedComments;
    s.opts->noLineCommands = savedNoLines;
    return kind;
}

// Turns raw argument text into a string literal: outer blanks go, inner runs become one blank, and
// double quotes, as well as backslashes inside literals, get a backslash. The argument "a\n"  + b
// gives "\"a\\n\" + b". Traditional mode adds no quotes, because there the parameter already
// stands between quotes in the body.
std::string Stringify(PpState& s, const char* raw, long length)
{
    std::string out;
    if (!s.opts->traditional)
        out.push_back('"');
    auto* p = reinterpret_cast<const unsigned char*>(raw);
    const unsigned char* end = p + length;
    auto isWhite = [&](const unsigned char* q) {
        return s.hspace[*q] || *q == '\n' || (*q == '\r' && q + 1 < end && q[1] == ' ') ||
               (*q == ' ' && q > p && q[-1] == '\r');
    };
    while (p < end && isWhite(p))
        p += (*p == '\r') ? 2 : 1;
    while (end > p && (s.hspace[end[-1]] || end[-1] == '\n' || (end[-1] == ' ' && end - 1 > p && end[-2] == '\r')))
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
        if (pendingBlank)
            out.push_back(' ');
        pendingBlank = false;
        ++p;
        // Two backslashes in a row cancel out, so a quote behind them closes the literal, while a
        // quote behind a single one does not.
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
        // Other bytes are written with three octal digits, so that a digit behind them cannot
        // extend the escape: 7 becomes \007 and 200 becomes \310.
        if (c >= 32 && c < 127) {
            out.push_back(static_cast<char>(c));
        } else if (c == '\r') {
            continue;
        } else {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\%03o", c);
            out += esc;
        }
    }
    if (!s.opts->traditional)
        out.push_back('"');
    return out;
}

// Makes the text the next input, so that it is scanned again, and trims outer markers that are not
// needed. The pushed buffer owns its copy of the text, which MacroCleanup frees.
void PushExpansion(PpState& s, MacroNode* hp, std::string& text)
{
    size_t from = 0;
    size_t len = text.size();
    if (len > 2 && text[0] == '\r' && text[1] == ' ') {
        unsigned char next = static_cast<unsigned char>(text[2]);
        if (s.idchar[next] || next == '(' || next == '\'' || next == '"')
            from = 2;
    }
    if (len - from >= 3 && text[len - 2] == '\r' && text[len - 1] == ' ') {
        int below = PeekChar(s.top);
        // With "#define P +" the input "P+" keeps the marker, since '+' meets '+'; before a blank
        // it is dropped. s.top must still be the text below the call here, so this test has to
        // come before PushInput.
        if (!UnsafeChars(s, static_cast<unsigned char>(text[len - 3]), below))
            len -= 2;
    }
    char* block = s.mem.SaveString(text.data() + from, len - from);
    PpInput* ip = PushInput(s, reinterpret_cast<unsigned char*>(block), len - from);
    if (!ip) {
        s.mem.Free(block);
        return;
    }
    ip->hasEscapes = 1;
    ip->macro = hp;
    ip->cleanup = MacroCleanup;
    // While disabled, a name is not expanded inside its own expansion, which stops "#define f f +
    // 1" from running for ever. This happens after the arguments have been expanded, so in f(f(1))
    // the inner call is still replaced.
    if (hp->kind == T_MACRO && !s.opts->traditional)
        hp->kind = T_DISABLED;
}

// Writes the value of a builtin to the output area. MacroExpand takes it from there and pushes it
// as input, whereas InstallBuiltins leaves it in the output.
void SpecialSymbol(PpState& s, MacroNode* hp)
{
    char buf[64];
    switch (hp->kind) {
    case T_FILE:
    case T_BASE_FILE: {
        PpInput* ip = s.top;
        if (hp->kind == T_BASE_FILE) {
            while (ip->prev)
                ip = ip->prev;
        } else {
            while (ip && !ip->nominalFname)
                ip = ip->prev;
        }
        QuoteString(s, ip && ip->nominalFname ? ip->nominalFname : "");
        return;
    }
    case T_INCLUDE_LEVEL: {
        int level = 0;
        for (PpInput* ip = s.top; ip; ip = ip->prev)
            if (ip->fname)
                ++level;
        std::snprintf(buf, sizeof buf, "%d", level);
        OutWrite(s, buf);
        return;
    }
    case T_VERSION:
        OutWrite(s, "\"2.95.3 20010315 (release)\"");
        return;
    case T_CONST:
        if (hp->value.cpval && *hp->value.cpval)
            OutWrite(s, hp->value.cpval);
        else
            OutWrite(s, "\r ", 2);
        return;
    case T_CONST_STDC:
        OutWrite(s, "1");
        return;
    case T_SPEC_LINE: {
        PpInput* ip = CurrentFile(s);
        std::snprintf(buf, sizeof buf, "%ld", ip ? ip->lineno : 0L);
        OutWrite(s, buf);
        return;
    }
    case T_DATE:
    case T_TIME: {
        // The clock is read once and kept in the state, so __DATE__ and __TIME__ agree with each
        // other and do not change during the run.
        if (!s.timeTaken) {
            time_t now = time(nullptr);
            localtime_r(&now, &s.timebuf);
            s.timeTaken = true;
        }
        static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
        const struct tm& t = s.timebuf;
        // tm_year counts from 1900 and the day is padded to two places with a blank, so tm_mon 0,
        // tm_mday 5 and tm_year 100 give "Jan  5 2000".
        if (hp->kind == T_DATE)
            std::snprintf(buf, sizeof buf, "\"%s %2d %4d\"", kMonths[t.tm_mon % 12], t.tm_mday, t.tm_year + 1900);
        else
            std::snprintf(buf, sizeof buf, "\"%02d:%02d:%02d\"", t.tm_hour, t.tm_min, t.tm_sec);
        OutWrite(s, buf);
        return;
    }
    default:
        Report(s, Diag::kInternalBuiltinKind);
        return;
    }
}

} // namespace

// Replaces a call by its expansion in four steps: the arguments are collected raw in the output
// area, converted as their uses need, merged with the body in xbuf, and the result is pushed as
// new input. For a function-like macro the caller must leave the input at the '('.
void MacroExpand(PpState& s, MacroNode* hp)
{
    size_t callStart = s.outPos;
    if (hp->kind != T_MACRO) {
        SpecialSymbol(s, hp);
        std::string text(s.outBuf + callStart, s.outPos - callStart);
        s.outPos = callStart;
        PushExpansion(s, hp, text);
        return;
    }

    MacroDef* defn = hp->value.defn;
    PpInput* fp = CurrentFile(s);
    // Taken before the arguments are read, since they may span lines and an unterminated call is
    // reported where it began.
    long callLine = fp ? fp->lineno : 0;
    ++s.writeEscapes;

    std::vector<MacroArg> args;
    int given = 0;
    if (defn->nargs >= 0) {
        ++s.top->cur;  // the '('
        int kind;
        do {
            MacroArg arg{};
            arg.raw = s.outPos;
            // The last parameter of a variadic macro takes the remaining commas: with nargs 2,
            // f(a,b,c) yields "a" and "b,c".
            bool rest = defn->variadic && given == defn->nargs - 1;
            kind = ReadMacroArg(s, rest, &arg.newlines);
            arg.rawLength = static_cast<long>(s.outPos - arg.raw);
            args.push_back(arg);
            ++given;
        } while (kind == PT_COMMA);
        if (kind != PT_RPAREN) {
            ReportAt(s, callLine, Diag::kUnterminatedMacroCall);
            --s.writeEscapes;
            s.outPos = callStart;
            // The call ran to the end of an included file: the marker back to the including file
            // was held back while the arguments were read, and the text after it needs it.
            if (kind == PT_POP && s.top->fname && s.top->prev)
                LineMarker(s, s.top->prev, 2);
            return;
        }
        // The loop above reads at least one argument, so "f()" arrives with given at 1. For a
        // macro without parameters, blank text there means no argument.
        if (defn->nargs == 0 && given == 1) {
            bool blank = true;
            for (long i = 0; i < args[0].rawLength; ++i) {
                unsigned char c = static_cast<unsigned char>(s.outBuf[args[0].raw + i]);
                if (!s.hspace[c] && c != '\n' && c != '\r')
                    blank = false;
            }
            if (blank)
                given = 0;
        }
        if (defn->nargs == 0 && given > 0) {
            Report(s, Diag::kArgumentsToObjectMacro, hp->name);
        } else if (given < defn->nargs) {
            // The variadic part may be left out: with (fmt, rest...), f(x) gives 1 of 2 without a
            // message. Other wrong counts are reported, but the expansion goes on; missing
            // arguments expand to nothing and surplus ones are ignored.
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
        // A parameter beside "##" or behind '#' is used as written, so only the other uses need
        // the pre-expanded form.
        if (ap->stringify) {
            if (!arg.haveStringified) {
                arg.stringified = Stringify(s, s.outBuf + arg.raw, arg.rawLength);
                arg.haveStringified = true;
            }
        } else if (!ap->pasteBefore && !ap->pasteAfter && !s.opts->traditional && !arg.haveExpanded) {
            // The result is built behind the raw arguments and moved to a string. Setting outPos
            // back lets the next expansion use the same space without touching the raw texts.
            size_t at = s.outPos;
            ExpandToBuffer(s, s.outBuf + arg.raw, arg.rawLength);
            arg.expanded.assign(s.outBuf + at, s.outPos - at);
            s.outPos = at;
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
            // With the body "p(f, ## r)", an f of x and no r, the piece "," is removed and "p(x)"
            // remains. The loop stops at a blank or at the start of this piece, so earlier
            // arguments are not cut.
            if (ap->pasteBefore) {
                // "x, ## rest" with no rest: the comma goes with it.
                while (xbuf.size() > pieceStart && !s.hspace[static_cast<unsigned char>(xbuf.back())])
                    xbuf.pop_back();
            }
            if (ap->pasteAfter) {
                while (p < expEnd && *p != ')')
                    ++p;
            }
            continue;
        }
        if (missing)
            continue;
        MacroArg& arg = args[ap->argno];
        if (ap->stringify) {
            xbuf += arg.stringified;
        } else if (ap->pasteBefore || ap->pasteAfter || s.opts->traditional) {
            // Pasted text is trimmed on the side that faces "##": CAT(foo , 1) supplies "foo " and
            // " 1", and only without those blanks do they join to foo1.
            const char* r = s.outBuf + arg.raw;
            const char* rEnd = r + arg.rawLength;
            if (ap->pasteBefore) {
                while (r < rEnd && (s.hspace[static_cast<unsigned char>(*r)] || *r == '\n' ||
                                    (*r == '\r' && r + 1 < rEnd && r[1] == ' ')))
                    r += (*r == '\r') ? 2 : 1;
            }
            if (ap->pasteAfter) {
                for (;;) {
                    if (rEnd > r && (s.hspace[static_cast<unsigned char>(rEnd[-1])] || rEnd[-1] == '\n')) {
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
            if (rEnd - r >= 2 && r[0] == '\r' && r[1] == '-')
                r += 2;
            xbuf.append(r, rEnd - r);
        } else {
            const std::string& e = arg.expanded;
            // Keeps separate tokens apart: "#define NEG(x) -x" called as NEG(-1) gets a marker
            // between the two signs, so they are not read as "--". The second test does the same
            // for the body character that follows.
            if (!e.empty() && !xbuf.empty() &&
                UnsafeChars(s, static_cast<unsigned char>(xbuf.back()), static_cast<unsigned char>(e[0])))
                xbuf += "\r ";
            xbuf += e;
            if (!e.empty() && p < expEnd &&
                UnsafeChars(s, static_cast<unsigned char>(e.back()), *p))
                xbuf += "\r ";
        }
    }
    if (p < expEnd)
        xbuf.append(reinterpret_cast<const char*>(p), expEnd - p);

    --s.writeEscapes;
    // The raw arguments lie above callStart, so the output is cut back only once xbuf is complete.
    s.outPos = callStart;
    PushExpansion(s, hp, xbuf);
}

// ---- predefined names

void InstallBuiltins(PpState& s)
{
    // A null value belongs to kinds whose text SpecialSymbol works out itself; a given one is
    // copied when it is installed.
    struct Builtin {
        const char* name;
        int kind;
        const char* value;
        bool stdcOnly;
    };
    static const Builtin kBuiltins[] = {
        {"__TIME__", T_TIME, nullptr, false},
        {"__DATE__", T_DATE, nullptr, false},
        {"__FILE__", T_FILE, nullptr, false},
        {"__BASE_FILE__", T_BASE_FILE, nullptr, false},
        {"__LINE__", T_SPEC_LINE, nullptr, false},
        {"__INCLUDE_LEVEL__", T_INCLUDE_LEVEL, nullptr, false},
        {"__VERSION__", T_VERSION, nullptr, false},
        {"__SIZE_TYPE__", T_CONST, "long unsigned int", false},
        {"__PTRDIFF_TYPE__", T_CONST, "long int", false},
        {"__WCHAR_TYPE__", T_CONST, "int", false},
        {"__USER_LABEL_PREFIX__", T_CONST, "", false},
        {"__REGISTER_PREFIX__", T_CONST, "", false},
        {"__HAVE_BUILTIN_SETJMP__", T_CONST, "1", false},
        {"__STDC__", T_CONST_STDC, nullptr, true},
        {"__STDC_VERSION__", T_CONST, "199409L", true},
    };
    for (const Builtin& b : kBuiltins) {
        if (b.stdcOnly && s.opts->traditional)
            continue;
        const char* value = b.value;
        // A prefix set in the options takes the place of the empty default.
        if (std::strcmp(b.name, "__USER_LABEL_PREFIX__") == 0 && s.opts->userLabelPrefix)
            value = s.opts->userLabelPrefix;
        Install(s, b.name, -1, b.kind, value ? s.mem.Strdup(value) : nullptr, -1);
    }
    if (s.opts->debugOutput) {
        static const char* const kDumped[] = {"__BASE_FILE__", "__VERSION__", "__SIZE_TYPE__", "__PTRDIFF_TYPE__",
                                              "__WCHAR_TYPE__", "__DATE__", "__TIME__", "__STDC__"};
        for (const char* name : kDumped) {
            MacroNode* hp = Lookup(s, name, -1, -1);
            // __STDC__ is not installed in traditional mode, so a listed name may be absent.
            if (!hp)
                continue;
            LineMarker(s, s.top, 0);
            OutWrite(s, "#define ");
            OutWrite(s, name);
            OutPut(s, ' ');
            SpecialSymbol(s, hp);
            OutPut(s, '\n');
        }
    }
}

} // namespace zpp
