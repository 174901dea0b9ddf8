// Include files of the preprocessor: directory chains, files' own directories, #include_next and
// #import, once-only files, header maps (-remap).
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "compiler/cpp/pp_state.h"
#include "platform/paths.h"

namespace zpp {

// Turns an include directive into an open file on top of the input stack. Directories are first
// collected into separate lists by kind, then MergeChains links them into the quote and bracket
// chains, so this must happen before directives are handled. DoInclude reads the name, picks the
// chain position to start from and calls FindIncludeFile, which consults the records of earlier
// inclusions before trying each directory, remapping names if asked. The records and the
// directories of including files live in the shared state and are compared by pointer, so both
// must stay in place between inclusions.
void SimplifyPath(std::string& path)
{
    const std::string in = path;
    size_t leading = 0;
    while (leading < in.size() && in[leading] == '/')
        ++leading;
    // Exactly two leading slashes are kept because POSIX lets a system give them a meaning of
    // their own; three or more count as one.
    std::string prefix = leading == 2 ? "//" : leading > 0 ? "/" : "";
    const bool absolute = leading > 0;
    std::vector<std::string> parts;
    size_t pos = leading;
    while (pos <= in.size()) {
        size_t slash = in.find('/', pos);
        std::string part = in.substr(pos, slash == std::string::npos ? std::string::npos : slash - pos);
        if (part.empty() || part == ".") {
            // dropped
        } else if (part == "..") {
            // The work is on text alone, so symbolic links are not followed. "a/../../b" becomes
            // "../b", as a relative path may climb above its start, while "/../a" becomes "/a".
            if (!parts.empty() && parts.back() != "..")
                parts.pop_back();
            else if (!absolute)
                parts.push_back(part);
        } else {
            parts.push_back(part);
        }
        if (slash == std::string::npos)
            break;
        pos = slash + 1;
    }
    std::string out = prefix;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i)
            out += '/';
        out += parts[i];
    }
    // Only a relative path can end up empty, as "a/.." does; it then names the current directory.
    if (out.empty())
        out = ".";
    path = out;
}

namespace {

unsigned IncludeBucket(const char* name)
{
    unsigned sum = 0;
    // Bytes are read as unsigned so that characters above 127 cannot make the sum wrap. Order does
    // not count: "ab" and "ba" both sum to 195 and share a bucket.
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p; ++p)
        sum += *p;
    return sum % kIncludeBuckets;
}

HeaderMapPair* ReadHeaderMap(PpState& s, const char* dirName)
{
    // A directory's map is read once. A null map is cached too, so a directory without a map file
    // is not probed again for every header.
    for (HeaderMapCache* c = s.opts->mapList; c; c = c->next)
        if (std::strcmp(c->dirName, dirName) == 0)
            return c->map;
    std::string file = *dirName ? std::string(dirName) + "/header.xnv" : "header.xnv";
    HeaderMapPair* map = nullptr;
    FILE* f = nullptr;
    int fd = OpenInput(file.c_str());
    struct stat st;
    // Once fdopen succeeds the stream owns the descriptor, and fclose below releases both. On each
    // failing path f is still null, so the descriptor is closed here.
    if (fd >= 0 && (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || !(f = fdopen(fd, "r"))))
        close(fd);
    if (f) {
        char line[4096];
        HeaderMapPair** tail = &map;
        while (std::fgets(line, sizeof line, f)) {
            char from[2048], to[2048];
            // The widths leave room for the final NUL in the 2048-byte arrays. Lines with fewer
            // than two words are skipped.
            if (std::sscanf(line, "%2047s %2047s", from, to) != 2)
                continue;
            auto* pair = static_cast<HeaderMapPair*>(s.mem.Alloc(sizeof(HeaderMapPair)));
            pair->name = s.mem.Strdup(from);
            // A relative target is taken from the directory holding the map, not from the current
            // directory.
            pair->mapTo = to[0] == '/' ? s.mem.Strdup(to) : s.mem.Strdup((std::string(dirName) + "/" + to).c_str());
            *tail = pair;
            tail = &pair->next;
        }
        std::fclose(f);
    }
    auto* cache = static_cast<HeaderMapCache*>(s.mem.Alloc(sizeof(HeaderMapCache)));
    cache->dirName = s.mem.Strdup(dirName);
    cache->map = map;
    cache->next = s.opts->mapList;
    s.opts->mapList = cache;
    return map;
}

std::string RemapName(PpState& s, const std::string& path, SearchDir* dir)
{
    auto lookup = [](HeaderMapPair* map, const std::string& name) -> const char* {
        for (; map; map = map->next)
            if (name == map->name)
                return map->mapTo;
        return nullptr;
    };
    // A map in the search directory itself decides alone: its keys are relative to that directory,
    // and a name it lacks keeps its path.
    if (HeaderMapPair* map = ReadHeaderMap(s, dir->name)) {
        std::string rest = path;
        size_t len = std::strlen(dir->name);
        if (rest.compare(0, len, dir->name) == 0 && rest.size() > len && rest[len] == '/')
            rest = rest.substr(len + 1);
        if (const char* to = lookup(map, rest))
            return to;
        return path;
    }
    size_t slash = path.rfind('/');
    std::string dirPart = slash == std::string::npos ? "." : path.substr(0, slash);
    std::string last = slash == std::string::npos ? path : path.substr(slash + 1);
    // Without such a map, the one beside the header is tried. For "sys/types.h" searched in "inc",
    // that is the map of "inc/sys", looked up under "types.h".
    if (dirPart != dir->name) {
        if (const char* to = lookup(ReadHeaderMap(s, dirPart.c_str()), last))
            return to;
    }
    return path;
}

// The record of an earlier inclusion reachable from `start`, -1 when the file must not be read
// again, null when none applies.
IncludeRecord* AlreadyIncluded(PpState& s, IncludeRecord* first, SearchDir* start, bool absolute)
{
    for (IncludeRecord* r = first; r; r = r->nextSame) {
        // A record without a directory was made for a name that has not been found yet.
        if (!r->dir)
            continue;
        bool reachable = false;
        if (absolute) {
            reachable = r->dir == kAbsoluteDir;
        } else {
            // Only directories from the starting point onward count. This lets #include_next pass
            // over the record of the file it sits in and find another file of the same name.
            for (SearchDir* d = start; d; d = d->next)
                if (d == r->dir) {
                    reachable = true;
                    break;
                }
        }
        if (!reachable)
            continue;
        // An empty controlMacro bars the file for good, as after #import or for an empty file. A
        // named one bars it only while Lookup finds that macro.
        if (r->controlMacro && (!*r->controlMacro || Lookup(s, r->controlMacro, -1, -1)))
            return reinterpret_cast<IncludeRecord*>(intptr_t(-1));
        return r;
    }
    return nullptr;
}

// Returns an open descriptor with the record in out, -1 when nothing was found (reason in err), -2
// when the file must not be read again, or -3 when the failure has already been reported.
int FindIncludeFile(PpState& s, const char* name, SearchDir* start, IncludeRecord** out, bool* seenBefore, int* err)
{
    *seenBefore = false;
    *err = ENOENT;
    const bool absolute = name[0] == '/';
    IncludeRecord* first = IncludeRecordOf(s, name, true);
    IncludeRecord* again = AlreadyIncluded(s, first, start, absolute);
    if (again == reinterpret_cast<IncludeRecord*>(intptr_t(-1)))
        return -2;
    if (again) {
        *out = again;
        *seenBefore = true;
        int fd = OpenInput(again->fname);
        if (fd < 0)
            *err = errno;
        return fd;
    }
    IncludeRecord* rec = first;
    bool appended = false;
    // The first record already stands for a file found elsewhere, so this spelling gets another
    // one on its nextSame list. Only the first is in the hash table.
    if (first->dir || first->fname) {
        rec = static_cast<IncludeRecord*>(s.mem.Alloc(sizeof(IncludeRecord)));
        rec->nameAsWritten = s.mem.Strdup(name);
        IncludeRecord* last = first;
        while (last->nextSame)
            last = last->nextSame;
        last->nextSame = rec;
        appended = true;
    }
    if (absolute) {
        int fd = OpenInput(name);
        if (fd >= 0) {
            rec->dir = kAbsoluteDir;
            rec->fname = s.mem.Strdup(name);
            *out = rec;
            return fd;
        }
        *err = errno;
    } else {
        for (SearchDir* d = start; d; d = d->next) {
            std::string path = std::string(d->name) + "/" + name;
            SimplifyPath(path);
            if (s.opts->remap)
                path = RemapName(s, path, d);
            int fd = OpenInput(path.c_str());
            if (fd >= 0) {
                rec->dir = d;
                rec->fname = s.mem.Strdup(path.c_str());
                *out = rec;
                return fd;
            }
            // An unreadable file ends the search, so that a header of the same name further along
            // is not silently used instead. Other errors move on to the next directory.
            if (errno == EACCES) {
                Report(s, Diag::kIncludeNotReadable, path.c_str());
                *err = EACCES;
                return -3;
            }
        }
    }
    // Nothing was opened, so the extra record is unlinked again. An unused first record stays in
    // the table and is filled in by a later success.
    if (appended) {
        IncludeRecord* prev = first;
        while (prev->nextSame != rec)
            prev = prev->nextSame;
        prev->nextSame = nullptr;
        s.mem.Free(rec->nameAsWritten);
        s.mem.Free(rec);
    }
    return -1;
}

}  // namespace

// Directories keep the order in which they are added within their kind. One that does not exist is
// dropped, with a message only in verbose mode.
void AppendDir(PpState& s, PpPending* pend, const char* name, int kind)
{
    std::string path = platform::WithSlashes(name);
    SimplifyPath(path);
    struct stat st;
    if (stat(path.c_str(), &st) < 0) {
        if (errno == ENOENT) {
            if (s.opts->verbose)
                Report(s, Diag::kIgnoringMissingDirectory, path.c_str());
        } else {
            ErrorWithName(s, path.c_str(), errno);
        }
        return;
    }
    if (!S_ISDIR(st.st_mode)) {
        ReportUnplaced(s, Diag::kNotADirectory, path.c_str());
        return;
    }
    if (path.size() > s.includes.maxNameLength)
        s.includes.maxNameLength = path.size();
    auto* d = static_cast<SearchDir*>(s.mem.Alloc(sizeof(SearchDir)));
    d->name = s.mem.Strdup(path.c_str());
    d->length = static_cast<int>(path.size());
    d->device = st.st_dev;
    d->inode = st.st_ino;
    // FinishFileBuffer copies this flag to the files found here, marking them as system headers.
    d->system = kind == kSystemDirs ? 1 : 0;
    if (pend->dirTail[kind])
        pend->dirTail[kind]->next = d;
    else
        pend->dirHead[kind] = d;
    pend->dirTail[kind] = d;
}

void AddPathList(PpState& s, PpPending* pend, const char* list, int kind)
{
    std::string all(list);
    size_t pos = 0;
    for (;;) {
        size_t sep = all.find(';', pos);
        std::string part = all.substr(pos, sep == std::string::npos ? std::string::npos : sep - pos);
        // An empty piece means the current directory: "inc;;lib" adds "inc", "." and "lib", and an
        // empty list adds ".".
        AppendDir(s, pend, part.empty() ? "." : part.c_str(), kind);
        if (sep == std::string::npos)
            break;
        pos = sep + 1;
    }
}

// Call this after the last AppendDir: appending to a list later would overwrite the link from its
// tail to the next list.
void MergeChains(PpState& s)
{
    PpPending* p = s.opts->pending;
    SearchDir* bracket = nullptr;
    SearchDir* tail = nullptr;
    for (int kind : {kBracketDirs, kSystemDirs, kAfterDirs}) {
        if (!p->dirHead[kind])
            continue;
        if (tail)
            tail->next = p->dirHead[kind];
        else
            bracket = p->dirHead[kind];
        tail = p->dirTail[kind];
    }
    s.opts->includeBracket = bracket;
    if (p->dirHead[kQuoteDirs]) {
        // The quote chain runs on into the bracket chain and shares its nodes, so a quoted name
        // falls back to the bracket directories.
        p->dirTail[kQuoteDirs]->next = bracket;
        s.opts->includeQuote = p->dirHead[kQuoteDirs];
    } else {
        s.opts->includeQuote = bracket;
    }
}

IncludeRecord* IncludeRecordOf(PpState& s, const char* name, bool make)
{
    unsigned bucket = IncludeBucket(name);
    for (IncludeRecord* r = s.includes.hash[bucket]; r; r = r->next)
        if (std::strcmp(r->nameAsWritten, name) == 0)
            return r;
    if (!make)
        return nullptr;
    // The new record has neither dir nor fname, which is how FindIncludeFile knows it is free to
    // fill.
    auto* r = static_cast<IncludeRecord*>(s.mem.Alloc(sizeof(IncludeRecord)));
    r->nameAsWritten = s.mem.Strdup(name);
    r->next = s.includes.hash[bucket];
    s.includes.hash[bucket] = r;
    return r;
}

SearchDir* OwnDirectory(PpState& s, const char* fname)
{
    if (!fname)
        return nullptr;
    std::string name(fname);
    size_t slash = name.rfind('/');
    // "inc/a.h" gives "inc", "a.h" gives "." and "/a.h" gives "/".
    std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : name.substr(0, slash);
    // Reusing the same node matters: AlreadyIncluded compares directories by pointer, and a second
    // node for the same directory would hide earlier inclusions.
    for (SearchDir* d = s.includes.ownDirs; d; d = d->nextOwn)
        if (dir == d->name)
            return d;
    auto* d = static_cast<SearchDir*>(s.mem.Alloc(sizeof(SearchDir)));
    d->name = s.mem.Strdup(dir.c_str());
    d->length = static_cast<int>(dir.size());
    // After the file's own directory the search continues along the quote chain, so that chain
    // must be set by now.
    d->next = s.opts->includeQuote;
    // Inherited from the buffer on top, whose systemHeader FinishFileBuffer sets before calling
    // here.
    d->system = s.input.top ? s.input.top->systemHeader : 0;
    d->nextOwn = s.includes.ownDirs;
    s.includes.ownDirs = d;
    if (dir.size() > s.includes.maxNameLength)
        s.includes.maxNameLength = dir.size();
    return d;
}

void DoInclude(PpState& s, const DirectiveEntry* entry)
{
    const bool importp = entry->kind == T_IMPORT;
    PpInput* fp = CurrentFile(s);
    const bool systemHeader = fp && fp->systemHeader;
    if (s.opts->pedantic && !systemHeader)
        Report(s, importp ? Diag::kImportNotStandard : Diag::kIncludeNextNotStandard);
    if (importp && s.opts->warnImport && !s.opts->inhibitWarnings && !systemHeader && !s.includes.importWarned) {
        s.includes.importWarned = true;
        Report(s, Diag::kImportObsolete);
    }

    size_t start = s.out.pos;
    s.includes.parsingName = true;
    int kind = DirectiveToken(s);
    s.includes.parsingName = false;
    std::string token(s.out.buf + start, s.out.pos - start);
    // The token was written to the output area, so the position is wound back once it is copied;
    // otherwise the name would appear in the preprocessed text.
    s.out.pos = start;
    if (kind != PT_STRING || (token[0] != '"' && token[0] != '<')) {
        Report(s, Diag::kIncludeExpectsName, entry->name);
        SkipRestOfLine(s);
        return;
    }
    kind = DirectiveToken(s);
    s.out.pos = start;
    if (kind != PT_VSPACE && kind != PT_POP && kind != PT_EOF) {
        Report(s, Diag::kJunkAfterInclude);
        SkipRestOfLine(s);
        return;
    }
    const bool angle = token[0] == '<';
    std::string name = token.substr(1);
    if (!name.empty() && name.back() == (angle ? '>' : '"'))
        name.pop_back();
    if (name.empty()) {
        Report(s, Diag::kEmptyIncludeName, entry->name);
        return;
    }
    if (s.opts->dumpIncludes)
        PassDirective(s, entry->name, token.data(), token.size());
    name = platform::WithSlashes(name.c_str());

    if (!fp) {
        Report(s, Diag::kInternalIncludeWithoutFile);
        return;
    }
    SearchDir* searchStart = nullptr;
    // The search resumes just past the directory where the current file was found: with
    // directories A, B and C, a file from B starts at C. A file without a chain directory leaves
    // no start. In the main file the directive acts like a plain include.
    if (entry->kind == T_INCLUDE_NEXT && fp->prev) {
        if (fp->inc && fp->inc->dir && fp->inc->dir != kAbsoluteDir)
            searchStart = fp->inc->dir->next;
    } else {
        if (entry->kind == T_INCLUDE_NEXT)
            Report(s, Diag::kIncludeNextInMainFile);
        if (angle)
            searchStart = s.opts->includeBracket;
        else if (s.opts->ignoreSrcdir)
            searchStart = s.opts->includeQuote;
        else
            searchStart = fp->dir ? fp->dir : s.opts->includeQuote;
    }
    // An absolute name needs no starting directory.
    if (!searchStart && name[0] != '/') {
        Report(s, Diag::kNoIncludePath, name.c_str());
        return;
    }

    IncludeRecord* inc = nullptr;
    bool seenBefore = false;
    int err = 0;
    int fd = FindIncludeFile(s, name.c_str(), searchStart, &inc, &seenBefore, &err);
    if (fd == -2 || fd == -3)
        return;
    // Dependencies are listed when printDeps exceeds this level: 1 covers quoted names in user
    // files, 2 also covers bracketed names and whatever system headers include.
    const int level = (angle || systemHeader) ? 1 : 0;
    if (fd < 0) {
        // A missing header becomes a dependency instead of an error. A bracketed one is listed
        // under the first search directory, as there is no real location to give.
        if (s.opts->printDepsMissingFiles && s.opts->printDeps > level) {
            std::string dep = name;
            if (angle) {
                SearchDir* d = s.opts->includeBracket ? s.opts->includeBracket : s.opts->includeQuote;
                if (d)
                    dep = std::string(d->name) + "/" + name;
            }
            DepsOutput(s, dep.c_str(), ' ');
        } else if (s.opts->printDeps && s.opts->printDeps <= level) {
            Report(s, Diag::kNoIncludePathForNext, name.c_str());
        } else {
            ErrorFromErrno(s, name.c_str(), err);
        }
        return;
    }
    // A file read again is already in the dependency list.
    if (!seenBefore && s.opts->printDeps > level)
        DepsOutput(s, inc->fname, ' ');
    if (s.opts->printIncludeNames) {
        // One dot for each open file, so a header named by the main file gets one. Buffers without
        // a file name are not counted.
        for (PpInput* ip = s.input.top; ip; ip = ip->prev)
            if (ip->fname)
                std::fputc('.', stderr);
        std::fprintf(stderr, " %s\n", inc->fname);
    }
    // Set before the file is read, so it also stops the file from importing itself, and later
    // plain includes of it.
    if (importp)
        inc->controlMacro = "";
    if (!PushInput(s, nullptr, 0)) {
        close(fd);
        return;
    }
    if (angle)
        ++s.input.systemIncludeDepth;
    // IncludeFile takes over the descriptor and closes it in every case. On failure it has also
    // reported the error and popped the buffer pushed above, so no marker is written.
    if (IncludeFile(s, fd, inc)) {
        LineMarker(s, s.input.top, 1);
        s.scan.onlySeenWhite = 2;
    }
}

}  // namespace zpp
