// Option words of a run, the start of input (predefined names, search chains from options and the
// environment, the main text) and the end of a run with its dependency output.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

#include "compiler/cpp/pp_state.h"

namespace zpp {

namespace {

// Turns a run's option words into settings and waiting lists, then uses them to set up and close
// the input. ResetOptions must come first, because it allocates the waiting lists; ApplyOptions
// then feeds words to HandleOption, which sets flags at once but queues macros, assertions, option
// files and directories. StartInput replays those queues in a fixed order: definitions,
// assertions, search chains, dependency buffer, main text, then option files stacked above it.
// DepsOutput may be called while text is read and does nothing unless StartInput created the
// buffer. Finish unwinds the input, writes the dependency rule and prints the macro list if asked.
const char kUsageList[] = "Switches:\n"
                          "  -include <file>           Include the contents of <file> before other files\n"
                          "  -imacros <file>           Accept definition of macros in <file>\n"
                          "  -iprefix <path>           Specify <path> as a prefix for next two options\n"
                          "  -iwithprefix <dir>        Add <dir> to the end of the system include path\n"
                          "  -iwithprefixbefore <dir>  Add <dir> to the end of the main include path\n"
                          "  -isystem <dir>            Add <dir> to the start of the system include path\n"
                          "  -idirafter <dir>          Add <dir> to the end of the system include path\n"
                          "  -I <dir>                  Add <dir> to the end of the main include path\n"
                          "  -I-                       Fine-grained include path control; see info docs\n"
                          "  -nostdinc                 Do not search system include directories\n"
                          "                             (dirs specified with -isystem will still be used)\n"
                          "  -nostdinc++               Do not search system include directories for C++\n"
                          "  -o <file>                 Put output into <file>\n"
                          "  -pedantic                 Issue all warnings demanded by strict ANSI C\n"
                          "  -pedantic-errors          Issue -pedantic warnings as errors instead\n"
                          "  -traditional              Follow K&R pre-processor behaviour\n"
                          "  -trigraphs                Support ANSI C trigraphs\n"
                          "  -lang-c                   Assume that the input sources are in C\n"
                          "  -lang-c89                 Assume that the input sources are in C89\n"
                          "  -lang-c++                 Assume that the input sources are in C++\n"
                          "  -lang-objc                Assume that the input sources are in ObjectiveC\n"
                          "  -lang-objc++              Assume that the input sources are in ObjectiveC++\n"
                          "  -lang-asm                 Assume that the input sources are in assembler\n"
                          "  -lang-chill               Assume that the input sources are in Chill\n"
                          "  -std=<std name>           Specify the conformance standard; one of:\n"
                          "                            gnu89, gnu9x, c89, c9x, iso9899:1990,\n"
                          "                            iso9899:199409, iso9899:199x\n"
                          "  -+                        Allow parsing of C++ style features\n"
                          "  -w                        Inhibit warning messages\n"
                          "  -Wtrigraphs               Warn if trigraphs are encountered\n"
                          "  -Wno-trigraphs            Do not warn about trigraphs\n"
                          "  -Wcomment{s}              Warn if one comment starts inside another\n"
                          "  -Wno-comment{s}           Do not warn about comments\n"
                          "  -Wtraditional             Warn if a macro argument is/would be turned into\n"
                          "                             a string if -traditional is specified\n"
                          "  -Wno-traditional          Do not warn about stringification\n"
                          "  -Wundef                   Warn if an undefined macro is used by #if\n"
                          "  -Wno-undef                Do not warn about testing undefined macros\n"
                          "  -Wimport                  Warn about the use of the #import directive\n"
                          "  -Wno-import               Do not warn about the use of #import\n"
                          "  -Werror                   Treat all warnings as errors\n"
                          "  -Wno-error                Do not treat warnings as errors\n"
                          "  -Wall                     Enable all preprocessor warnings\n"
                          "  -M                        Generate make dependencies\n"
                          "  -MM                       As -M, but ignore system header files\n"
                          "  -MD                       As -M, but put output in a .d file\n"
                          "  -MMD                      As -MD, but ignore system header files\n"
                          "  -MG                       Treat missing header file as generated files\n"
                          "  -g3                       Include #define and #undef directives in the output\n"
                          "  -D<macro>                 Define a <macro> with string '1' as its value\n"
                          "  -D<macro>=<val>           Define a <macro> with <val> as its value\n"
                          "  -A<question> (<answer>)   Assert the <answer> to <question>\n"
                          "  -U<macro>                 Undefine <macro> \n"
                          "  -v                        Display the version number\n"
                          "  -H                        Print the name of header files as they are used\n"
                          "  -C                        Do not discard comments\n"
                          "  -dM                       Display a list of macro definitions active at end\n"
                          "  -dD                       Preserve macro definitions in output\n"
                          "  -dN                       As -dD except that only the names are preserved\n"
                          "  -dI                       Include #include directives in the output\n"
                          "  -ifoutput                 Describe skipped code blocks in output \n"
                          "  -P                        Do not generate #line directives\n"
                          "  -$                        Do not allow '$' in identifiers\n"
                          "  -remap                    Remap file names when including files.\n"
                          "  --version                 Display version information\n"
                          "  -h or --help              Display this information\n";

// The headline goes through Report and so reaches the message sink when one is set, while the
// switch list is written straight to stderr in either case.
void Usage(PpState& s)
{
    Report(s, Diag::kUsage, s.msgs.progName ? s.msgs.progName : "cpp");
    std::fputs(kUsageList, stderr);
}

// Assigns all five fields, so a later language word fully replaces an earlier one that came
// through here: "-std=c89 -lang-c++" ends with c89 at 0 and cplusplus at 1. Traditional and chill
// are not touched and survive such a change.
void SetLanguage(PpOptions& o, int cplusplus, int comments, int c89, int c9x, int objc)
{
    o.cplusplus = cplusplus;
    o.cplusplusComments = comments;
    o.c89 = c89;
    o.c9x = c9x;
    o.objc = objc;
}

// A word that needs no argument and merely changes PpOptions. The lambdas in the table capture
// nothing, which is what lets them convert to this plain function pointer; one that needs the run
// state or an argument has to be handled in HandleOption instead.
struct FlagOption {
    const char* word;
    void (*apply)(PpOptions&);
};

// Matched by whole-word comparison, so the order of entries does not matter and "-M" cannot
// swallow "-MD". Effects are applied in command-line order, so with contradicting words such as
// "-Wundef -Wno-undef" the last one wins.
const FlagOption kFlagOptions[] = {
    {"-$", [](PpOptions& o) { o.dollarsInIdent = 0; }},
    {"-+",
     [](PpOptions& o) {
         o.cplusplus = 1;
         o.cplusplusComments = 1;
     }},
    {"-C", [](PpOptions& o) { o.putOutComments = 1; }},
    {"-E", [](PpOptions&) {}},
    {"-H", [](PpOptions& o) { o.printIncludeNames = 1; }},
    {"-M",
     [](PpOptions& o) {
         // Level 2 lists system headers too, level 1 leaves them out, as the usage text describes
         // for -M and -MM. Both replace the normal output, unlike -MD and -MMD, which set the
         // level without touching noOutput.
         o.printDeps = 2;
         o.noOutput = 1;
     }},
    {"-MM",
     [](PpOptions& o) {
         o.printDeps = 1;
         o.noOutput = 1;
     }},
    {"-MG",
     [](PpOptions& o) {
         o.printDepsMissingFiles = 1;
         o.noOutput = 1;
     }},
    {"-P", [](PpOptions& o) { o.noLineCommands = 1; }},
    {"-Wtrigraphs", [](PpOptions& o) { o.warnTrigraphs = 1; }},
    {"-Wno-trigraphs", [](PpOptions& o) { o.warnTrigraphs = 0; }},
    {"-Wcomment", [](PpOptions& o) { o.warnComments = 1; }},
    {"-Wcomments", [](PpOptions& o) { o.warnComments = 1; }},
    {"-Wno-comment", [](PpOptions& o) { o.warnComments = 0; }},
    {"-Wno-comments", [](PpOptions& o) { o.warnComments = 0; }},
    {"-Wtraditional", [](PpOptions& o) { o.warnStringify = 1; }},
    {"-Wno-traditional", [](PpOptions& o) { o.warnStringify = 0; }},
    {"-Wundef", [](PpOptions& o) { o.warnUndef = 1; }},
    {"-Wno-undef", [](PpOptions& o) { o.warnUndef = 0; }},
    {"-Wimport", [](PpOptions& o) { o.warnImport = 1; }},
    {"-Wno-import", [](PpOptions& o) { o.warnImport = 0; }},
    {"-Werror", [](PpOptions& o) { o.warningsAreErrors = 1; }},
    {"-Wno-error", [](PpOptions& o) { o.warningsAreErrors = 0; }},
    {"-Wall",
     [](PpOptions& o) {
         o.warnTrigraphs = 1;
         o.warnComments = 1;
     }},
    {"-fleading-underscore", [](PpOptions& o) { o.userLabelPrefix = "_"; }},
    {"-fno-leading-underscore", [](PpOptions& o) { o.userLabelPrefix = ""; }},
    {"-g3", [](PpOptions& o) { o.debugOutput = 1; }},
    {"-ifoutput", [](PpOptions& o) { o.outputConditionals = 1; }},
    {"-lang-c", [](PpOptions& o) { SetLanguage(o, 0, 1, 0, 1, 0); }},
    {"-lang-c89", [](PpOptions& o) { SetLanguage(o, 0, 0, 1, 0, 0); }},
    {"-lang-c++", [](PpOptions& o) { SetLanguage(o, 1, 1, 0, 0, 0); }},
    {"-lang-objc",
     [](PpOptions& o) {
         // Sets fields one by one instead of calling SetLanguage, so c89 and c9x keep what an
         // earlier word gave them: "-std=c89 -lang-objc" still has c89 at 1.
         o.objc = 1;
         o.cplusplus = 0;
         o.cplusplusComments = 1;
     }},
    {"-lang-objc++",
     [](PpOptions& o) {
         o.objc = 1;
         o.cplusplus = 1;
         o.cplusplusComments = 1;
     }},
    {"-lang-asm", [](PpOptions& o) { o.lang_asm = 1; }},
    {"-lint", [](PpOptions& o) { o.lint = 1; }},
    {"-lang-chill",
     [](PpOptions& o) {
         o.chill = 1;
         o.traditional = 1;
         o.cplusplus = 0;
         o.objc = 0;
     }},
    {"-nostdinc", [](PpOptions& o) { o.noStandardIncludes = 1; }},
    {"-nostdinc++", [](PpOptions& o) { o.noStandardCplusplusIncludes = 1; }},
    {"-pedantic", [](PpOptions& o) { o.pedantic = 1; }},
    {"-pedantic-errors",
     [](PpOptions& o) {
         o.pedantic = 1;
         o.pedanticErrors = 1;
     }},
    {"-remap", [](PpOptions& o) { o.remap = 1; }},
    {"-std=iso9899:1990", [](PpOptions& o) { SetLanguage(o, 0, 0, 1, 0, 0); }},
    {"-std=iso9899:199409", [](PpOptions& o) { SetLanguage(o, 0, 0, 1, 0, 0); }},
    {"-std=c89", [](PpOptions& o) { SetLanguage(o, 0, 0, 1, 0, 0); }},
    {"-std=kel89", [](PpOptions& o) { SetLanguage(o, 0, 0, 1, 0, 0); }},
    {"-std=iso9899:199x", [](PpOptions& o) { SetLanguage(o, 0, 1, 0, 1, 0); }},
    {"-std=c9x", [](PpOptions& o) { SetLanguage(o, 0, 1, 0, 1, 0); }},
    {"-std=kel9x", [](PpOptions& o) { SetLanguage(o, 0, 1, 0, 1, 0); }},
    {"-traditional",
     [](PpOptions& o) {
         o.traditional = 1;
         o.cplusplusComments = 0;
     }},
    {"-trigraphs", [](PpOptions& o) { o.trigraphs = 1; }},
    {"-w", [](PpOptions& o) { o.inhibitWarnings = 1; }},
};

// Keeps the entries in command-line order. An empty list has both pointers null, and the tail
// decides which branch runs, so whoever clears a list must reset head and tail together; a stale
// tail would link new entries onto a chain the head no longer reaches.
void AppendPending(PendingEntry*& head, PendingEntry*& tail, PendingEntry* e)
{
    if (tail)
        tail->next = e;
    else
        head = e;
    tail = e;
}

// The next pointer is not set here: Alloc hands out zeroed memory, so the entry already ends its
// list. The text is a copy owned by the run's memory, so the queue does not depend on the caller's
// words staying alive until StartInput.
PendingEntry* NewPending(PpState& s, const char* text, int flag)
{
    auto* e = static_cast<PendingEntry*>(s.mem.Alloc(sizeof(PendingEntry)));
    e->text = s.mem.Strdup(text);
    e->flag = flag;
    return e;
}

// Options taking an argument from the same word or the next one.
struct ArgOption {
    const char* prefix;
    bool sameWord;        // the argument may follow in the same word
    const char* missing;  // message when the argument is missing
};

// Returns the number of words used, 0 for an unknown option.
int HandleOption(PpState& s, int left, const char* const* argv)
{
    // Tests run from exact words to prefixes, and that order matters: "-g3" must be found in the
    // flag table before the "-g" prefix, and "-I-" before "-I". Words with a bad or missing
    // argument are reported and return `left`, which uses up the rest of the list; 0 is kept for
    // words nobody recognised.
    PpOptions& o = *s.opts;
    PpPending* pend = o.pending;
    const char* w = argv[0];
    if (!w)
        return 1;
    // A lone "-" counts as a name and is stored as the empty string. The first name is the input
    // and the second the output, unless -o already gave the output, in which case a second name is
    // one too many.
    if (w[0] != '-' || w[1] == 0) {
        const char* name = (w[0] == '-') ? "" : w;
        // The name the caller passed stands in for the input name until a word gives one.
        if (!s.opts->inputNamedByOption) {
            s.opts->inputNamedByOption = true;
            o.inFname = s.mem.Strdup(name);
        } else if (!o.outFname) {
            o.outFname = s.mem.Strdup(name);
        } else {
            Usage(s);
            Report(s, Diag::kTooManyArguments);
            return left;
        }
        return 1;
    }
    // No word with two leading dashes lets the run go on: "--version" adds the version line, then
    // the usage text follows for it as for "--help" or an unknown one, and the throw leaves
    // ApplyOptions as well.
    if (w[1] == '-') {
        if (std::strcmp(w, "--version") == 0)
            Report(s, Diag::kVersion);
        Usage(s);
        throw PpRunEnd{};
    }
    for (const FlagOption& f : kFlagOptions)
        if (std::strcmp(w, f.word) == 0) {
            f.apply(o);
            return 1;
        }

    // Takes the argument after `prefixLen` characters of this word, else the next word.
    auto argument = [&](size_t prefixLen, Diag missing, const char** arg) -> int {
        // With a prefix length of 2, "-DFOO" yields "FOO" and uses one word, while "-D" followed
        // by "FOO" yields the same text and uses two. A null next word counts as missing.
        if (w[prefixLen]) {
            *arg = w + prefixLen;
            return 1;
        }
        if (left > 1 && argv[1]) {
            *arg = argv[1];
            return 2;
        }
        Report(s, missing, w);
        return 0;
    };
    // For options matched as whole words, where nothing can follow in the same word. Its 0 means
    // the argument is missing, and callers must turn it into `left`; passed on unchanged it would
    // look like an unknown option to ApplyOptions.
    auto nextWord = [&](Diag missing, const char** arg) -> int {
        if (left > 1 && argv[1]) {
            *arg = argv[1];
            return 2;
        }
        Report(s, missing, w);
        return 0;
    };
    const char* arg = nullptr;
    int used;
    const Diag kFileMissing = Diag::kFileNameMissing;
    const Diag kDirMissing = Diag::kDirectoryNameMissing;

    if (std::strcmp(w, "-o") == 0) {
        if (!(used = nextWord(kFileMissing, &arg)))
            return left;
        if (o.outFname) {
            Report(s, Diag::kOutputNamedTwice);
            return left;
        }
        // "-o -" stores an empty string, not null, so the output still counts as named and a
        // second -o or a second plain name is refused.
        o.outFname = std::strcmp(arg, "-") == 0 ? "" : s.mem.Strdup(arg);
        return used;
    }
    if (std::strcmp(w, "-MD") == 0 || std::strcmp(w, "-MMD") == 0) {
        if (!(used = nextWord(kFileMissing, &arg)))
            return left;
        // The third character tells the two words apart: 'M' in "-MMD" gives level 1, 'D' in "-MD"
        // gives level 2.
        o.printDeps = w[2] == 'M' ? 1 : 2;
        o.depsFile = s.mem.Strdup(arg);
        return used;
    }
    if (std::strcmp(w, "-include") == 0 || std::strcmp(w, "-imacros") == 0) {
        if (!(used = nextWord(kFileMissing, &arg)))
            return left;
        PendingEntry* e = NewPending(s, arg, 0);
        // 'n' is the third character of "-include", 'm' that of "-imacros". Include files are put
        // at the head, so "-include a -include b" is stored as b, a; ReadOptionFiles depends on
        // this reversal. Macro files are scanned one after another and keep their order.
        if (w[2] == 'n') {
            e->next = pend->includeHead;
            pend->includeHead = e;
        } else {
            AppendPending(pend->imacrosHead, pend->imacrosTail, e);
        }
        return used;
    }
    if (std::strcmp(w, "-isystem") == 0 || std::strcmp(w, "-idirafter") == 0) {
        if (!(used = nextWord(w[2] == 's' ? kFileMissing : kDirMissing, &arg)))
            return left;
        AppendDir(s, pend, arg, w[2] == 's' ? kSystemDirs : kAfterDirs);
        return used;
    }
    if (std::strcmp(w, "-iprefix") == 0) {
        if (!(used = nextWord(kFileMissing, &arg)))
            return left;
        o.includePrefix = s.mem.Strdup(arg);
        o.includePrefixLen = static_cast<int>(std::strlen(arg));
        return used;
    }
    if (std::strcmp(w, "-iwithprefix") == 0 || std::strcmp(w, "-iwithprefixbefore") == 0) {
        if (!(used = nextWord(kDirMissing, &arg)))
            return left;
        // The two parts are joined without a separator: prefix "/opt/" and argument "inc" give
        // "/opt/inc", while without a prefix the argument "/inc" gives "./inc". The prefix is read
        // now, so -iprefix affects just the words that come after it.
        std::string dir = std::string(o.includePrefix ? o.includePrefix : ".") + arg;
        // "-iwithprefix" is exactly 12 characters long, so the longer "-iwithprefixbefore" is the
        // one that goes to the bracket chain.
        AppendDir(s, pend, dir.c_str(), std::strlen(w) > 12 ? kBracketDirs : kSystemDirs);
        return used;
    }
    if (std::strcmp(w, "-I-") == 0) {
        // A second split would overwrite the quote chain with the directories given since the
        // first one, losing the earlier ones, so it is refused.
        if (o.ignoreSrcdir) {
            Report(s, Diag::kSplitIncludeTwice);
            return left;
        }
        o.ignoreSrcdir = 1;
        // The directories given so far search quoted names only.
        pend->dirHead[kQuoteDirs] = pend->dirHead[kBracketDirs];
        // The tail has to move with the head, and both bracket pointers are then cleared, so that
        // later -I words start a fresh chain instead of extending the one that now serves quoted
        // names.
        pend->dirTail[kQuoteDirs] = pend->dirTail[kBracketDirs];
        pend->dirHead[kBracketDirs] = pend->dirTail[kBracketDirs] = nullptr;
        return 1;
    }
    if (std::strncmp(w, "-I", 2) == 0) {
        if (!(used = argument(2, kDirMissing, &arg)))
            return left;
        AppendDir(s, pend, arg, kBracketDirs);
        return used;
    }
    if (std::strncmp(w, "-D", 2) == 0 || std::strncmp(w, "-U", 2) == 0) {
        bool undef = w[1] == 'U';
        if (!(used = argument(2, undef ? Diag::kUndefNameMissing : Diag::kDefineNameMissing, &arg)))
            return left;
        // Definitions and undefinitions share one list, with flag 1 marking -U, because their
        // relative order counts: "-DA=1 -UA" leaves A undefined, the reverse order leaves it
        // defined.
        AppendPending(pend->defineHead, pend->defineTail, NewPending(s, arg, undef ? 1 : 0));
        return used;
    }
    if (std::strncmp(w, "-A", 2) == 0) {
        if (!(used = argument(2, Diag::kAssertionMissing, &arg)))
            return left;
        // A bare "-" drops the definitions, undefinitions and assertions queued so far; later
        // words start new lists. This has to be tested before the leading dash is read as a flag,
        // or it would queue an unassert with empty text.
        if (std::strcmp(arg, "-") == 0) {
            pend->defineHead = pend->defineTail = nullptr;
            pend->assertHead = pend->assertTail = nullptr;
        } else {
            // A leading dash asks for removal and is skipped: "-A-machine" queues "machine" with
            // flag 1, "-Amachine" queues the same text with flag 0.
            int flag = arg[0] == '-' ? 1 : 0;
            AppendPending(pend->assertHead, pend->assertTail, NewPending(s, arg + flag, flag));
        }
        return used;
    }
    if (std::strncmp(w, "-d", 2) == 0) {
        // Letters may be combined, and unknown ones are ignored. D, M and N share dumpMacros, so
        // the last of them wins: "-dMD" ends with 3, though the noOutput set by M stays.
        for (const char* p = w + 2; *p; ++p) {
            switch (*p) {
            case 'D':
                o.dumpMacros = 3;
                break;
            case 'I':
                o.dumpIncludes = 1;
                break;
            case 'M':
                o.dumpMacros = 1;
                o.noOutput = 1;
                break;
            case 'N':
                o.dumpMacros = 2;
                break;
            default:
                break;
            }
        }
        return 1;
    }
    // Other debugging words are accepted without effect; "-g3" was already taken by the flag
    // table.
    if (std::strncmp(w, "-g", 2) == 0)
        return 1;
    if (std::strcmp(w, "-v") == 0) {
        Report(s, Diag::kVersion);
        o.verbose = 1;
        return 1;
    }
    return 0;
}

// Runs the queued text through the ordinary directive code by pushing a made-up line as input.
// "machine=x86" with flag 0 becomes "assert machine(x86)"; text that already has a parenthesis is
// left as it is. The line has no '#', since HandleDirective is entered at the directive's name.
void PendingAssertion(PpState& s, const PendingEntry* e)
{
    // "pred=answer" reads as "pred(answer)".
    std::string text = e->text;
    size_t eq = text.find('=');
    if (eq != std::string::npos && text.find('(') == std::string::npos)
        text = text.substr(0, eq) + "(" + text.substr(eq + 1) + ")";
    std::string line = std::string(e->flag ? "unassert " : "assert ") + text;
    char* copy = s.mem.SaveString(line.data(), line.size());
    if (!PushInput(s, reinterpret_cast<unsigned char*>(copy), line.size()))
        return;
    // Whatever the directive wrote is dropped by putting the output position back, and the pushed
    // line is popped so the base buffer is on top again for the next entry.
    size_t start = s.out.pos;
    HandleDirective(s);
    s.out.pos = start;
    PopInput(s);
}

// Chooses level, file and target, then opens the rule with the target and the main input as its
// first dependency. It must run after StartInput has settled inFname and before text is read,
// because DepsOutput ignores names while there is no buffer.
void DepsInit(PpState& s)
{
    PpOptions& o = *s.opts;
    // The environment is consulted just when no option asked for dependencies. A value such as
    // "out.d foo.o" is split at the first blank into the file "out.d" and the target "foo.o";
    // without a blank the target is derived from the input name. Such output is appended, so
    // several runs can share one file.
    if (o.printDeps == 0) {
        const char* spec = std::getenv("DEPENDENCIES_OUTPUT");
        int level = 1;
        if (!spec || !*spec) {
            spec = std::getenv("SUNPRO_DEPENDENCIES");
            level = 2;
        }
        if (spec && *spec) {
            o.printDeps = level;
            std::string value = spec;
            size_t blank = value.find(' ');
            if (blank != std::string::npos) {
                o.depsTarget = s.mem.Strdup(value.substr(blank + 1).c_str());
                value.resize(blank);
            }
            o.depsFile = s.mem.Strdup(value.c_str());
            o.printDepsAppend = 1;
        }
    }
    if (o.printDeps == 0)
        return;
    s.deps.allocated = 200;
    s.deps.buffer = static_cast<char*>(s.mem.Alloc(s.deps.allocated));
    s.deps.size = 0;
    s.deps.column = 0;
    if (o.depsTarget) {
        DepsOutput(s, o.depsTarget, ':');
    } else if (!o.inFname || !*o.inFname) {
        DepsOutput(s, "-", ':');
    } else {
        std::string base = o.inFname;
        size_t slash = base.rfind('/');
        if (slash != std::string::npos)
            base = base.substr(slash + 1);
        static const char* const kSuffixes[] = {".c", ".C", ".s", ".S", ".m", ".cc", ".cxx", ".cpp", ".cp", ".c++"};
        bool replaced = false;
        for (const char* suffix : kSuffixes) {
            size_t n = std::strlen(suffix);
            // The strict size test keeps a name that is nothing but a suffix: "src/foo.cpp"
            // becomes "foo.o", but ".c" becomes ".c.o". A name with an unlisted suffix keeps it
            // and gets ".o" added.
            if (base.size() > n && base.compare(base.size() - n, n, suffix) == 0) {
                base.replace(base.size() - n, n, ".o");
                replaced = true;
                break;
            }
        }
        if (!replaced)
            base += ".o";
        DepsOutput(s, base.c_str(), ':');
    }
    DepsOutput(s, o.inFname && *o.inFname ? o.inFname : "-", ' ');
}

// Keeps size + 1 <= allocated, the extra byte being the terminator that size leaves out. With 190
// bytes used and 20 to add, 211 exceeds 200 and the buffer grows to 2 * 210 + 100 = 520. Realloc
// returns a different block, so pointers into the old buffer must not be kept across a call.
void DepsAppend(PpState& s, const char* text, size_t n)
{
    if (s.deps.size + n + 1 > s.deps.allocated) {
        size_t cap = 2 * (s.deps.size + n) + 100;
        s.deps.buffer = static_cast<char*>(s.mem.Realloc(s.deps.buffer, cap));
        s.deps.allocated = cap;
    }
    std::memcpy(s.deps.buffer + s.deps.size, text, n);
    s.deps.size += n;
    s.deps.buffer[s.deps.size] = 0;
}

void WriteDependencies(PpState& s)
{
    PpOptions& o = *s.opts;
    // A run with errors leaves an existing dependency file untouched, since this returns before
    // the file is opened.
    if (!o.printDeps || s.msgs.errors != 0 || !s.deps.buffer)
        return;
    if (!o.depsFile) {
        std::fwrite(s.deps.buffer, 1, s.deps.size, stdout);
        std::fputc('\n', stdout);
        return;
    }
    FILE* f = std::fopen(o.depsFile, o.printDepsAppend ? "a" : "w");
    if (!f)
        FatalWithName(s, o.depsFile, errno);
    bool ok = std::fwrite(s.deps.buffer, 1, s.deps.size, f) == s.deps.size && std::fputc('\n', f) != EOF;
    // fclose comes first in the expression so that the file is closed even after a failed write;
    // its result counts because buffered bytes may not reach the disk until then.
    ok = (std::fclose(f) == 0) && ok;
    if (!ok)
        Report(s, Diag::kOutputError);
}

// Opens a file named by -imacros or -include and makes it the current input.
bool PushOptionFile(PpState& s, const char* name)
{
    int fd = OpenInput(name);
    if (fd < 0) {
        ErrorWithName(s, name, errno);
        return false;
    }
    // Until IncludeFile is given the descriptor, this function owns it and must close it on the
    // way out.
    if (!PushInput(s, nullptr, 0)) {
        close(fd);
        return false;
    }
    IncludeRecord* inc = static_cast<IncludeRecord*>(s.mem.Alloc(sizeof(IncludeRecord)));
    inc->dir = kAbsoluteDir;
    inc->fname = s.mem.Strdup(name);
    // The record is zeroed by Alloc, so the fields not set above start as null or 0. On success
    // the file is the top input but has not been scanned; the caller decides when that happens.
    return IncludeFile(s, fd, inc);
}

// Files of -imacros (scanned, output dropped) and -include (read before the main text).
bool ReadOptionFiles(PpState& s)
{
    PpPending* pend = s.opts->pending;
    for (PendingEntry* e = pend->imacrosHead; e; e = e->next) {
        if (!PushOptionFile(s, e->text))
            return false;
        // Scans the file now for its definitions, with output suppressed and noOutput forced on.
        // The flag is saved because options may have set it already, and the output position is
        // put back so that nothing written meanwhile stays.
        size_t start = s.out.pos;
        ++s.out.suppressed;
        int savedNoOutput = s.opts->noOutput;
        s.opts->noOutput = 1;
        s.scan.onlySeenWhite = 2;
        ScanBuffer(s);
        s.opts->noOutput = savedNoOutput;
        --s.out.suppressed;
        s.out.pos = start;
    }
    // The list holds the last -include first: pushing in list order leaves the first one on top.
    for (PendingEntry* e = pend->includeHead; e; e = e->next) {
        if (!PushOptionFile(s, e->text))
            return false;
        LineMarker(s, s.input.top, 1);
        s.scan.onlySeenWhite = 2;
    }
    return true;
}

}  // namespace

// Everything not set here starts at 0 or null. The pending block is zeroed as well, giving empty
// lists, and it must exist before any word is applied because HandleOption uses it without a
// check. The old block is not freed here; it stays tracked by the run's memory.
void ResetOptions(PpState& s)
{
    std::memset(&s.options, 0, sizeof s.options);
    PpOptions& o = s.options;
    o.cplusplusComments = 1;
    o.warnImport = 1;
    o.dollarsInIdent = 1;
    o.pending = static_cast<PpPending*>(s.mem.Alloc(sizeof(PpPending)));
}

// Returns how many words were consumed. A result below `count` is the index of the first unknown
// word, left for the caller to deal with; a reported argument error returns `count`, since
// HandleOption then claims all remaining words. HandleOption may also throw PpRunEnd.
int ApplyOptions(PpState& s, int count, const char* const* words)
{
    if (!words)
        return 0;
    int i = 0;
    while (i < count) {
        int used = HandleOption(s, count - i, words + i);
        if (used == 0)
            break;
        i += used;
    }
    return i;
}

// Adds one name to the rule. A ':' spacer puts a colon after the text, ' ' puts a blank before it,
// and 0 adds the text bare and never breaks the line. Target "foo.o" with ':' and then "foo.c"
// with ' ' give "foo.o: foo.c".
void DepsOutput(PpState& s, const char* text, int spacer)
{
    if (!s.deps.buffer)
        return;
    size_t size = std::strlen(text);
    // The column counts name characters and not blanks or colons, so 72 is an approximate width.
    // At column 60 a name of 15 makes 75, so a backslash continuation is written first. The column
    // then restarts at 0, which also suppresses the blank below, as the new line is already
    // indented.
    if (spacer != 0 && s.deps.column > 0 && size + s.deps.column > 72) {
        DepsAppend(s, " \\\n  ", 5);
        s.deps.column = 0;
    }
    if (spacer == ' ' && s.deps.column > 0)
        DepsAppend(s, " ", 1);
    DepsAppend(s, text, size);
    s.deps.column += static_cast<int>(size);
    if (spacer == ':')
        DepsAppend(s, ":", 1);
}

// Returns 1 when the input is ready to scan and 0 when the setup failed. The steps depend on each
// other: the base buffer must exist before definitions are processed, directories must be queued
// before MergeChains, and the dependency buffer must exist before text is read.
int StartInput(PpState& s, const char* text, const char* fname)
{
    PpOptions& o = *s.opts;
    PpPending* pend = o.pending;
    // DepsInit has not run yet, so dependencies requested through the environment alone do not
    // satisfy -MG; -M, -MM, -MD or -MMD must have been given.
    if (o.printDepsMissingFiles && (o.printDeps == 0 || !o.noOutput)) {
        Report(s, Diag::kMissingHeadersWithoutDeps);
        return 0;
    }
    if (o.chill && o.trigraphs) {
        Report(s, Diag::kChillWithTrigraphs);
        o.trigraphs = 0;
    }
    InitCharTables(s);

    PpInput* ip = PushInput(s, nullptr, 0);
    if (!ip)
        return 0;
    // An empty name, as left by a "-" word, also falls back to the caller's. That pointer is
    // stored without a copy, so the caller's string must outlive its use by the run.
    if (!o.inFname || !*o.inFname)
        o.inFname = fname ? fname : "";
    ip->fname = ip->nominalFname = o.inFname;

    // Built-in names go in before the queued words, so -D and -U act on a table that already holds
    // them.
    InstallBuiltins(s);
    for (PendingEntry* e = pend->defineHead; e; e = e->next) {
        if (o.debugOutput)
            LineMarker(s, s.input.top, 0);
        if (e->flag)
            UndefOption(s, e->text);
        else
            DefineOption(s, e->text);
    }
    for (PendingEntry* e = pend->assertHead; e; e = e->next)
        PendingAssertion(s, e);
    o.doneInitializing = 1;

    // -nostdinc skips the environment lists along with the default directory. CPATH joins the
    // bracket chain next to the -I directories, the language's own variable the system chain; with
    // both objc and cplusplus set that variable is OBJCPLUS_INCLUDE_PATH.
    if (!o.noStandardIncludes) {
        if (const char* cpath = std::getenv("CPATH"); cpath && *cpath)
            AddPathList(s, pend, cpath, kBracketDirs);
        const char* var = o.objc ? (o.cplusplus ? "OBJCPLUS_INCLUDE_PATH" : "OBJC_INCLUDE_PATH")
                                 : (o.cplusplus ? "CPLUS_INCLUDE_PATH" : "INCLUDE");
        if (const char* list = std::getenv(var); list && *list)
            AddPathList(s, pend, list, kSystemDirs);
        // The one default directory is the current one; -iprefix puts its prefix in place of the
        // default's leading "./" first.
        static const char kDefaultDir[] = "./";
        // Skipping two characters of "./" leaves an empty rest, so a prefix "/opt/" adds "/opt/"
        // itself, ahead of the default directory.
        if (o.includePrefix)
            AppendDir(s, pend, (std::string(o.includePrefix) + (kDefaultDir + 2)).c_str(), kSystemDirs);
        AppendDir(s, pend, kDefaultDir, kSystemDirs);
    }
    MergeChains(s);
    if (o.verbose) {
        Report(s, Diag::kQuoteSearchStart);
        // The bracket chain is a tail of the quote chain, so one walk shows both: its heading is
        // printed on reaching the node where that tail begins. With no directories the loop never
        // runs, and the heading is printed after it.
        for (SearchDir* d = o.includeQuote; d; d = d->next) {
            if (d == o.includeBracket)
                Report(s, Diag::kBracketSearchStart);
            std::fprintf(stderr, " %s\n", d->name);
        }
        if (!o.includeQuote)
            Report(s, Diag::kBracketSearchStart);
        Report(s, Diag::kSearchEnd);
    }
    DepsInit(s);

    IncludeRecord* inc = static_cast<IncludeRecord*>(s.mem.Alloc(sizeof(IncludeRecord)));
    inc->dir = kAbsoluteDir;
    inc->fname = s.mem.Strdup(fname ? fname : "");
    inc->nameAsWritten = inc->fname;
    if (!StartMainText(s, text, inc))
        return 0;
    LineMarker(s, s.input.top, 0);
    s.scan.onlySeenWhite = 2;
    return ReadOptionFiles(s) ? 1 : 0;
}

// Must follow the scan. It can throw PpRunEnd from WriteDependencies when the dependency file
// cannot be opened, in which case the macro list is not printed.
void Finish(PpState& s)
{
    // At a normal end just the base buffer is left, so a buffer below the top means some input was
    // never popped. An error count of -1 suppresses this report.
    if (s.msgs.errors != -1 && s.input.top && s.input.top->prev)
        Report(s, Diag::kInternalInputLeftOpen);
    if (s.input.top)
        PopInput(s);
    WriteDependencies(s);
    if (s.opts->dumpMacros == 1) {
        for (int bucket = kMacroBuckets - 1; bucket >= 0; --bucket)
            for (MacroNode* hp = s.macros.buckets[bucket]; hp; hp = hp->next)
                if (hp->kind == T_MACRO && !hp->value.defn->predefined) {
                    DumpDefinition(s, hp->value.defn, hp->name, hp->length);
                    OutPut(s, '\n');
                }
    }
}

}  // namespace zpp
