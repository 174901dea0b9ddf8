// The preprocessor's records (run state, options, input buffers, macros, include records) and the
// operations its parts call on one another. Private to compiler/cpp.
#pragma once

#include <climits>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>

#include "compiler/cpp/pp_diagnostics.h"
#include "compiler/cpp/pp_memory.h"

namespace zpp {

// Token kinds returned by the scanner.
enum : int {
    PT_EOF = -1,
    PT_OTHER = 0,
    PT_COMMENT = 1,
    PT_HSPACE = 2,
    PT_VSPACE = 3,
    PT_NAME = 4,
    PT_NUMBER = 5,
    PT_CHAR = 6,
    PT_STRING = 7,
    PT_DIRECTIVE = 8,
    PT_LPAREN = 9,
    PT_RPAREN = 10,
    PT_LBRACE = 11,
    PT_RBRACE = 12,
    PT_COMMA = 13,
    PT_SEMICOLON = 14,
    PT_3DOTS = 15,
    PT_POP = 16,
};

// Kinds of macro-table entries and directive-table entries.
enum : int {
    T_DEFINE = 1,
    T_INCLUDE_NEXT = 3,
    T_IMPORT = 4,
    T_IFDEF = 5,
    T_IFNDEF = 6,
    T_IF = 7,
    T_ELSE = 8,
    T_PRAGMA = 9,
    T_ELIF = 10,
    T_UNDEF = 11,
    T_LINE = 12,
    T_ERROR = 13,
    T_WARNING = 14,
    T_ENDIF = 15,
    T_IDENT = 17,
    T_ASSERT = 18,
    T_UNASSERT = 19,
    T_SPEC_LINE = 20,
    T_DATE = 21,
    T_FILE = 22,
    T_BASE_FILE = 23,
    T_INCLUDE_LEVEL = 24,
    T_VERSION = 25,
    T_TIME = 26,
    T_CONST_STDC = 27,
    T_CONST = 28,
    T_MACRO = 29,
    T_DISABLED = 30,
};

constexpr int kMacroBuckets = 1403;
constexpr int kIncludeBuckets = 71;
constexpr int kMaxInputDepth = 200;  // a push that would reach this depth is refused
// Bound of the text a run's macro expansions make in all, and of the output area (which holds a
// macro call's arguments while they are read). Part programs stay far below it; a macro that
// rescans itself without the recursion guard (-traditional) can double its text at every level.
constexpr size_t kMaxExpansionText = size_t(16) << 20;
constexpr int kMaxErrors = 1000;
constexpr size_t kOutputAreaStart = 1000;
constexpr size_t kMessageArea = 1024;

// Escape markers inside buffers with escapes: '\r' '-' = do not expand the next name,
// '\r' ' ' = token separator.
constexpr char kEscape = '\r';

struct PpState;
struct PpInput;

struct HeaderMapPair {
    HeaderMapPair* next;
    char* name;
    char* mapTo;
};

struct SearchDir {
    SearchDir* next;     // next in its chain
    SearchDir* nextOwn;  // next in the state's list of files' own directories
    char* name;          // without a trailing separator
    int length;
    uint64_t device;
    uint64_t inode;
    int system;  // 1 for system directories (2: system and C)
};

// Directory value of an include record for a file opened by its absolute name or the main text.
inline SearchDir* const kAbsoluteDir = reinterpret_cast<SearchDir*>(intptr_t(-1));

struct IncludeRecord {
    IncludeRecord* next;      // next in its bucket
    IncludeRecord* nextSame;  // next record of the same name
    SearchDir* dir;           // null: never found; kAbsoluteDir; else the directory
    char* fname;              // full name that was opened
    char* nameAsWritten;
    const char* controlMacro;  // null: none; "": never read again; else a macro name
};

struct CondFrame {
    CondFrame* next;
    const char* fname;
    long lineno;
    int taken;
    char* controlMacro;
    int kind;  // T_IF, T_ELIF, T_ELSE
};

struct MacroPattern {
    MacroPattern* next;
    bool stringify;
    bool pasteBefore;
    bool pasteAfter;
    bool variadic;
    int nchars;  // body characters since the previous substitution
    int argno;
};

struct MacroDef {
    int nargs;  // -1: object-like
    int length;
    bool predefined;
    unsigned char* expansion;
    long line;
    const char* file;
    bool variadic;
    MacroPattern* pattern;
    char* argnames;
};

struct MacroNode {
    MacroNode* next;
    MacroNode* prev;
    MacroNode** bucket;
    int kind;
    int length;
    char* name;
    union {
        MacroDef* defn;
        char* cpval;
        MacroNode* answers;
    } value;
};

using InputHandler = int (*)(PpInput*, PpState&);

struct PpInput {
    unsigned char* cur;       // read position
    unsigned char* rlimit;    // end of the valid text
    unsigned char* buf;       // start of the text
    unsigned char* alimit;    // end of the allocated block
    unsigned char* lineBase;  // start of the current line
    PpInput* prev;
    const char* fname;         // files only
    const char* nominalFname;  // shown name
    const char* lastNominalFname;
    SearchDir* dir;
    IncludeRecord* inc;
    long lineno;
    long colno;
    long mark;
    long markLineno;  // line and line start at the mark, restored by a return to it
    long markLineBase;
    InputHandler cleanup;
    MacroNode* macro;  // the expanded macro for an expansion buffer
    CondFrame* ifStack;
    char systemHeader;
    char seenEof;
    char hasEscapes;
};

struct PendingEntry {
    PendingEntry* next;
    const char* text;
    int flag;
};

struct PpPending {
    PendingEntry* defineHead;
    PendingEntry* defineTail;
    PendingEntry* assertHead;
    PendingEntry* assertTail;
    SearchDir* dirHead[4];
    SearchDir* dirTail[4];
    PendingEntry* imacrosHead;
    PendingEntry* imacrosTail;
    PendingEntry* includeHead;
};

enum DirKind { kQuoteDirs = 0, kBracketDirs = 1, kSystemDirs = 2, kAfterDirs = 3 };

struct HeaderMapCache {
    HeaderMapCache* next;
    char* dirName;
    HeaderMapPair* map;
};

struct PpOptions {
    const char* inFname;
    const char* outFname;
    HeaderMapCache* mapList;
    int verbose;
    int cplusplus;
    int cplusplusComments;
    int objc;
    int lang_asm;
    int lint;
    int chill;
    int putOutComments;
    int trigraphs;
    int printDeps;  // 0 none, 1 user files, 2 all files
    int printDepsMissingFiles;
    int printDepsAppend;
    int printIncludeNames;
    int pedanticErrors;
    int inhibitWarnings;
    int warnComments;
    int warnTrigraphs;
    int warnImport;
    int warnStringify;
    int warningsAreErrors;
    int noOutput;
    int remap;
    int noLineCommands;
    int outputConditionals;
    int ignoreSrcdir;
    int dollarsInIdent;
    int traditional;
    int warnUndef;
    int c89;
    int c9x;
    int pedantic;
    int doneInitializing;
    SearchDir* includeQuote;    // quote chain
    SearchDir* includeBracket;  // bracket chain
    const char* includePrefix;
    int includePrefixLen;
    int noStandardIncludes;
    int noStandardCplusplusIncludes;
    int dumpMacros;  // 0, 1 -dM, 2 -dN, 3 -dD
    int debugOutput;
    int dumpIncludes;
    PpPending* pending;
    const char* depsFile;
    const char* depsTarget;
    const char* userLabelPrefix;  // set by -f(no-)leading-underscore; null: empty
    bool inputNamedByOption;      // a word of the options gave the input name; the next one is the output
};

// Receives bytes the run hands over: the caller's output or error text.
class PpSink {
public:
    virtual void Append(const char* data, size_t n) = 0;

protected:
    ~PpSink() = default;
};

// The parts of a run's state, each changed by the part of the preprocessor named with it (others
// only read it). A run's PpState is value-initialised: every field starts at zero.

// The output area, also the scanner's token buffer (pp_input.cpp), and the line the output has
// reached (the scanner and the line markers). Offsets, never pointers, survive growth.
struct PpOutputArea {
    char* buf;
    size_t cap;
    size_t pos;
    long line;       // line of the current file the output stands at
    int suppressed;  // output dropped while -imacros files are scanned (pp_options.cpp)
};

// The stack of input buffers (pp_input.cpp; include files are pushed by pp_include.cpp).
struct PpInputStack {
    PpInput* top;
    int depth;
    size_t expandedBytes;  // text of every macro expansion pushed so far in the run
    int systemIncludeDepth;
};

// What the scanner is in the middle of (pp_scanner.cpp; directives and expansion switch it).
struct PpScanState {
    long multilineStringLine;
    int noMacroExpand;  // above 0: names are not expanded
    int writeEscapes;   // above 0: the no-expand and separator markers are written to the output
    int onlySeenWhite;  // 0 something seen, 1 only white space, 2 start of a file
};

// Open conditional sections (pp_directives.cpp).
struct PpConditionals {
    CondFrame* stack;
    bool parsingIfExpression;
};

// Include records and the directories of including files (pp_include.cpp).
struct PpIncludes {
    IncludeRecord* hash[kIncludeBuckets];
    SearchDir* ownDirs;
    size_t maxNameLength;
    bool importWarned;
    bool parsingName;  // the scanner reads a <name> of an include as one token
};

// The macro table's buckets (pp_macro_table.cpp).
struct PpMacroTable {
    MacroNode** buckets;
};

// The time __DATE__ and __TIME__ show, taken once per run (pp_builtins.cpp).
struct PpBuiltinState {
    struct tm time;
    bool timeTaken;
};

// The dependency text of -M (pp_options.cpp).
struct PpDependencies {
    char* buffer;
    size_t allocated;
    size_t size;
    int column;
};

// Character tables of this run (pp_input.cpp).
struct PpCharTables {
    bool idstart[256];
    bool idchar[256];
    bool hspace[256];
    bool space[256];
    char trigraphMap[256];
};

// The message text and its counts (pp_messages.cpp).
struct PpMessageState {
    PpSink* sink;
    int errors;
    int firstErrorLine;
    const char* progName;     // prefix of notes and fatal messages; may be null
    bool includeStackListed;  // the include stack was shown for the current file
};

struct PpState {
    PpOptions* opts;
    PpInputStack input;
    PpOutputArea out;
    PpScanState scan;
    PpConditionals cond;
    PpIncludes includes;
    PpMacroTable macros;
    PpBuiltinState builtins;
    PpDependencies deps;
    PpCharTables chars;
    PpMessageState msgs;

    PpMemory mem;
    PpOptions options;
};

// Counts one line end. Counts stop at the top of the int range: the compiler and the messages
// take line numbers as int, so a "#line" near the top cannot make them wrap.
inline void CountLine(long& line)
{
    if (line < INT_MAX)
        ++line;
}

// ---- output area (pp_input.cpp)
void OutReserve(PpState& s, size_t n);
inline void OutPut(PpState& s, char c)
{
    if (s.out.pos + 1 > s.out.cap)
        OutReserve(s, 1);
    s.out.buf[s.out.pos++] = c;
}
void OutWrite(PpState& s, const char* text, size_t n);
void OutWrite(PpState& s, const char* text);
// Writes a NUL at the write position without advancing it.
void OutTerminate(PpState& s);

// ---- input buffers and reading (pp_input.cpp)
void InitCharTables(PpState& s);
PpInput* PushInput(PpState& s, unsigned char* text, size_t length);
PpInput* PopInput(PpState& s);
void SetMark(PpState& s);
void GotoMark(PpState& s);
void ClearMark(PpState& s);
int StartMainText(PpState& s, const char* text, IncludeRecord* inc);
// Opens a file to read for an include or an option; never waits (a FIFO without a writer).
int OpenInput(const char* path);
int IncludeFile(PpState& s, int fd, IncludeRecord* inc);
int FileCleanup(PpInput* ip, PpState& s);
// The nearest buffer on the stack that holds a file, or null.
PpInput* CurrentFile(PpState& s);
inline int PeekChar(PpInput* ip)
{
    return ip->cur < ip->rlimit ? *ip->cur : -1;
}
// A buffer holding a macro's expansion (not the base buffer).
inline bool IsMacroBuffer(const PpInput* ip)
{
    return ip->macro != nullptr && ip->prev != nullptr;
}

// ---- messages (pp_messages.cpp; the texts are in pp_diagnostics.cpp)
void ErrorFromErrno(PpState& s, const char* name, int err);
void ErrorWithName(PpState& s, const char* name, int err);
[[noreturn]] void FatalWithName(PpState& s, const char* name, int err);
void WriteMessageText(PpState* s, const char* text);

// ---- scanner (pp_scanner.cpp)
int NextToken(PpState& s);
int DirectiveToken(PpState& s);
void SkipHspace(PpState& s);
void CopyRestOfLine(PpState& s);
void SkipRestOfLine(PpState& s);
void SkipString(PpState& s, int quote);
void ParseName(PpState& s, int c);
int SkipComment(PpState& s, int c);
int CopyComment(PpState& s, int c);
void LineMarker(PpState& s, PpInput* ip, int change);
void ExpandToBuffer(PpState& s, const char* text, long length);
void ScanBuffer(PpState& s);
void QuoteString(PpState& s, const char* text);

// ---- directives (pp_directives.cpp)
int HandleDirective(PpState& s);
void SkipIfGroup(PpState& s);
int64_t EvalIf(PpState& s);
void ConditionalSkip(PpState& s, int skip, int kind, char* controlMacro);
// Reports and closes the conditionals a file left open at its end.
void CloseConditionals(PpState& s, PpInput* ip);
int CheckAssertion(PpState& s);
void PassDirective(PpState& s, const char* name, const char* text, size_t len);

// ---- macro table (pp_macro_table.cpp)
unsigned Hash(const char* name, int length);
MacroNode* Lookup(PpState& s, const char* name, int length, int bucket);
MacroNode* Install(PpState& s, const char* name, int length, int kind, void* value, int bucket);
void DeleteMacro(PpState& s, MacroNode* node);

// ---- macro definitions (pp_macro_define.cpp)
void DoDefine(PpState& s, const struct DirectiveEntry* entry);
int DoUndef(PpState& s, const struct DirectiveEntry* entry);
void DefineOption(PpState& s, const char* text);
void UndefOption(PpState& s, const char* name);
void DumpDefinition(PpState& s, MacroDef* defn, const char* name, int length);

// ---- macro expansion (pp_macro_expand.cpp)
void MacroExpand(PpState& s, MacroNode* node);

// ---- '#' and '##' (pp_stringize_paste.cpp)
// True when c1 followed by c2 would read as one token, so that a separator must stand between.
bool UnsafeChars(PpState& s, int c1, int c2);
// The raw text of an argument as a string literal ("#x").
std::string Stringify(PpState& s, const char* raw, long length);
// Appends the raw text of an argument next to '##', without the white space on the pasted side.
void AppendPasteOperand(PpState& s, const char* raw, long length, bool pasteBefore, bool pasteAfter, std::string& out);

// ---- predefined names (pp_builtins.cpp)
void InstallBuiltins(PpState& s);
// Writes the text a predefined name stands for to the output area.
void SpecialSymbol(PpState& s, MacroNode* node);

// ---- #if expressions (pp_expr.cpp)
int64_t ParseExpr(PpState& s);

// ---- includes (pp_include.cpp)
void AppendDir(PpState& s, PpPending* pend, const char* name, int kind);
void AddPathList(PpState& s, PpPending* pend, const char* list, int kind);
void MergeChains(PpState& s);
void DoInclude(PpState& s, const struct DirectiveEntry* entry);
IncludeRecord* IncludeRecordOf(PpState& s, const char* name, bool make);
SearchDir* OwnDirectory(PpState& s, const char* fname);
void SimplifyPath(std::string& path);

// ---- options, start and end of input (pp_options.cpp)
void ResetOptions(PpState& s);
int ApplyOptions(PpState& s, int count, const char* const* words);
int StartInput(PpState& s, const char* text, const char* fname);
void Finish(PpState& s);
void DepsOutput(PpState& s, const char* text, int spacer);

struct DirectiveEntry {
    int length;
    void (*handler)(PpState&, const DirectiveEntry*);
    const char* name;
    int kind;
};

}  // namespace zpp
