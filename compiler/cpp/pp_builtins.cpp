// The predefined names (__FILE__, __LINE__, __DATE__, __STDC__, ...): their table entries and the
// text each expands to.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "compiler/cpp/pp_state.h"

namespace zpp {

// Writes the replacement text of one predefined name to the output area, chosen by hp->kind. Names
// that depend on place or time are worked out at the moment of use, so their table entries carry
// no value; T_CONST is the kind that reads hp->value.cpval. A kind outside the switch is reported
// as fatal and writes nothing.
void SpecialSymbol(PpState& s, MacroNode* hp)
{
    char buf[64];
    switch (hp->kind) {
    case T_FILE:
    case T_BASE_FILE: {
        PpInput* ip = s.input.top;
        if (hp->kind == T_BASE_FILE) {
            // The bottom buffer of the input stack is the base file. The loop reads ip->prev at
            // once, so the stack must hold at least one buffer here.
            while (ip->prev)
                ip = ip->prev;
        } else {
            // Buffers without a nominal name are passed over, so the nearest enclosing named one
            // gives the text. If there is none, ip ends as null and an empty name is quoted.
            while (ip && !ip->nominalFname)
                ip = ip->prev;
        }
        QuoteString(s, ip && ip->nominalFname ? ip->nominalFname : "");
        return;
    }
    case T_INCLUDE_LEVEL: {
        int level = 0;
        for (PpInput* ip = s.input.top; ip; ip = ip->prev)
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
        // A missing or empty value still writes two characters, a \r and a blank, instead of
        // nothing.
        if (hp->value.cpval && *hp->value.cpval)
            OutWrite(s, hp->value.cpval);
        else
            OutWrite(s, "\r ", 2);
        return;
    case T_CONST_STDC:
        OutWrite(s, "1");
        return;
    case T_SPEC_LINE: {
        // With no current file the line is given as 0.
        PpInput* ip = CurrentFile(s);
        std::snprintf(buf, sizeof buf, "%ld", ip ? ip->lineno : 0L);
        OutWrite(s, buf);
        return;
    }
    case T_DATE:
    case T_TIME: {
        // The clock is read once, by whichever of the two names comes first, and kept in the
        // state. Without this, __DATE__ and __TIME__ could disagree when a run passes midnight.
        if (!s.builtins.timeTaken) {
            time_t now = time(nullptr);
            localtime_r(&now, &s.builtins.time);
            s.builtins.timeTaken = true;
        }
        static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
        const struct tm& t = s.builtins.time;
        // The quotes are part of the text, so the expansion is a string literal. %2d pads a
        // one-digit day with a blank, and tm_year counts from 1900: day 5, month 2, year 101 gives
        // "Mar  5 2001".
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

// Enters the table into the macro table and, under debugOutput, writes some of the names out as
// #define lines. The options must be set beforehand; for the dump an input buffer must be open
// too, as __BASE_FILE__ and the line markers use it.
void InstallBuiltins(PpState& s)
{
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
        // A prefix given in the options takes the place of the table's value.
        if (std::strcmp(b.name, "__USER_LABEL_PREFIX__") == 0 && s.opts->userLabelPrefix)
            value = s.opts->userLabelPrefix;
        Install(s, b.name, -1, b.kind, value ? s.mem.Strdup(value) : nullptr, -1);
    }
    if (s.opts->debugOutput) {
        static const char* const kDumped[] = {"__BASE_FILE__",  "__VERSION__", "__SIZE_TYPE__", "__PTRDIFF_TYPE__",
                                              "__WCHAR_TYPE__", "__DATE__",    "__TIME__",      "__STDC__"};
        for (const char* name : kDumped) {
            // __STDC__ is not installed in traditional mode, so a name of this list can be absent.
            MacroNode* hp = Lookup(s, name, -1, -1);
            if (!hp)
                continue;
            LineMarker(s, s.input.top, 0);
            OutWrite(s, "#define ");
            OutWrite(s, name);
            OutPut(s, ' ');
            SpecialSymbol(s, hp);
            OutPut(s, '\n');
        }
    }
}

}  // namespace zpp
