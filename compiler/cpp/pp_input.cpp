// Input stack of the preprocessor and the reading of a text or file into a buffer: line ends
// normalised, continued lines joined (each join leaves one '\r' for the scanner to count), trigraphs.
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "compiler/cpp/pp_state.h"

namespace zpp {

// ---- output area

void OutReserve(PpState& s, size_t n)
{
    if (s.out.pos + n <= s.out.cap)
        return;
    if (s.out.pos + n > kMaxExpansionText) {
        Report(s, Diag::kExpansionTooLarge);
        throw PpFatalEnd{};
    }
    size_t cap = n + 2 * s.out.cap;
    s.out.buf = static_cast<char*>(s.mem.Realloc(s.out.buf, cap));
    s.out.cap = cap;
}

void OutWrite(PpState& s, const char* text, size_t n)
{
    OutReserve(s, n);
    std::memcpy(s.out.buf + s.out.pos, text, n);
    s.out.pos += n;
}

void OutWrite(PpState& s, const char* text)
{
    OutWrite(s, text, std::strlen(text));
}

void OutTerminate(PpState& s)
{
    OutReserve(s, 1);
    s.out.buf[s.out.pos] = 0;
}

// ---- character tables

void InitCharTables(PpState& s)
{
    std::memset(s.chars.idstart, 0, sizeof s.chars.idstart);
    std::memset(s.chars.hspace, 0, sizeof s.chars.hspace);
    std::memset(s.chars.trigraphMap, 0, sizeof s.chars.trigraphMap);
    for (int c = 'a'; c <= 'z'; ++c)
        s.chars.idstart[c] = s.chars.idstart[c - 'a' + 'A'] = true;
    s.chars.idstart[int{'_'}] = true;
    s.chars.idstart[int{'$'}] = s.opts->dollarsInIdent != 0;
    std::memcpy(s.chars.idchar, s.chars.idstart, sizeof s.chars.idchar);
    for (int c = '0'; c <= '9'; ++c)
        s.chars.idchar[c] = true;
    for (int c : {' ', '\t', '\v', '\f'})
        s.chars.hspace[c] = true;
    std::memcpy(s.chars.space, s.chars.hspace, sizeof s.chars.space);
    s.chars.space[int{'\n'}] = true;
    static const char kTrigraphs[][2] = {{'=', '#'}, {'(', '['}, {'/', '\\'}, {')', ']'}, {'\'', '^'},
                                         {'<', '{'}, {'!', '|'}, {'>', '}'},  {'-', '~'}};
    for (auto& t : kTrigraphs)
        s.chars.trigraphMap[static_cast<unsigned char>(t[0])] = t[1];
}

// ---- the stack

PpInput* PushInput(PpState& s, unsigned char* text, size_t length)
{
    if (++s.input.depth >= kMaxInputDepth) {
        Report(s, Diag::kRecursionTooDeep);
        s.input.depth = kMaxInputDepth - 1;
        // A macro that calls itself twice (possible under -traditional, where expansion is not
        // guarded) would come back here 2^199 times: the run ends now.
        throw PpFatalEnd{};
    }
    auto* ip = static_cast<PpInput*>(s.mem.Alloc(sizeof(PpInput)));
    ip->buf = ip->cur = ip->lineBase = text;
    ip->rlimit = ip->alimit = text + length;
    ip->mark = -1;
    ip->ifStack = s.cond.stack;
    ip->prev = s.input.top;
    s.input.top = ip;
    return ip;
}

PpInput* PopInput(PpState& s)
{
    PpInput* ip = s.input.top;
    if (!ip)
        return nullptr;
    if (ip->cleanup)
        ip->cleanup(ip, s);
    s.input.top = ip->prev;
    s.mem.Free(ip);
    --s.input.depth;
    return s.input.top;
}

PpInput* CurrentFile(PpState& s)
{
    for (PpInput* ip = s.input.top; ip; ip = ip->prev)
        if (ip->fname)
            return ip;
    return nullptr;
}

int FileCleanup(PpInput* ip, PpState& s)
{
    s.mem.Free(ip->buf);
    ip->buf = nullptr;
    if (s.input.systemIncludeDepth > 0)
        --s.input.systemIncludeDepth;
    return 0;
}

// ---- marks

void SetMark(PpState& s)
{
    PpInput* ip = s.input.top;
    if (ip->mark != -1)
        Report(s, Diag::kInternalMarkSet);
    ip->mark = ip->cur - ip->buf;
    ip->markLineno = ip->lineno;
    ip->markLineBase = ip->lineBase - ip->buf;
}

void GotoMark(PpState& s)
{
    PpInput* ip = s.input.top;
    if (ip->mark == -1) {
        Report(s, Diag::kInternalMarkGoto);
        return;
    }
    ip->cur = ip->buf + ip->mark;
    // Lines counted while looking ahead are counted again when the text is read for real.
    ip->lineno = ip->markLineno;
    ip->lineBase = ip->buf + ip->markLineBase;
    ip->mark = -1;
}

void ClearMark(PpState& s)
{
    PpInput* ip = s.input.top;
    if (ip->mark == -1)
        Report(s, Diag::kInternalMarkClear);
    ip->mark = -1;
}

// ---- reading

namespace {

// Line and column of the end of the text prepared so far; '\n' and '\r' both end lines.
void CountPosition(const unsigned char* out, size_t n, long* line, long* col)
{
    long l = 1, c = 1;
    for (size_t i = 0; i < n; ++i) {
        if (out[i] == '\n' || out[i] == '\r') {
            ++l;
            c = 1;
        } else {
            ++c;
        }
    }
    *line = l;
    *col = c;
}

// Prepares `in` for the scanner into a new block set as the buffer's text; returns its length.
long ReadText(PpState& s, PpInput* ip, const unsigned char* in, size_t n)
{
    if (n == 0) {
        ip->buf = static_cast<unsigned char*>(s.mem.Alloc(1));
        return 0;
    }
    // Every transformation shrinks the text or keeps its length, but the final newline may be added.
    auto* out = static_cast<unsigned char*>(s.mem.Alloc(n + 2));
    ip->buf = out;
    size_t o = 0;
    long line = 1;
    int deferred = 0;
    bool nulSeen = false;
    const bool trigraphsSeen = s.opts->trigraphs || s.opts->warnTrigraphs;

    auto flushDeferred = [&] {
        for (; deferred > 0; --deferred)
            out[o++] = '\r';
    };
    auto lastOut = [&]() -> int { return o ? out[o - 1] : -1; };
    // A join just consumed; `next` is the character after it (-1 at the end).
    auto join = [&](int next) {
        ++line;
        int last = lastOut();
        if (next == '\n' || next == '\t' || next == ' ' || next == -1 || last == '\t' || last == ' ' || last == '\r' ||
            last == '\n') {
            flushDeferred();
            out[o++] = '\r';
        } else {
            // Written at the next white space, so that a name split by the join stays one name.
            ++deferred;
        }
    };
    // The backslash (or its trigraph) ends before `i`; true when it formed a join.
    auto tryJoin = [&](size_t& i) -> bool {
        if (i < n && in[i] == '\n') {
            ++i;
            if (i < n && in[i] == '\r')
                ++i;
        } else if (i < n && in[i] == '\r') {
            ++i;
            if (i < n && in[i] == '\n')
                ++i;
        } else {
            return false;
        }
        join(i < n ? in[i] : -1);
        return true;
    };

    size_t i = 0;
    while (i < n) {
        unsigned char c = in[i];
        switch (c) {
        case '\r':
            ++i;
            if (i < n && in[i] == '\n') {
                ++i;
            } else if (i >= 2 && in[i - 2] == '\n') {
                break;  // LF CR is one line end
            }
            flushDeferred();
            out[o++] = '\n';
            ++line;
            break;
        case '\n':
            ++i;
            flushDeferred();
            out[o++] = '\n';
            ++line;
            break;
        case ' ':
        case '\t':
            ++i;
            flushDeferred();
            out[o++] = c;
            break;
        case '\0': {
            // The compiler reads its text up to the first NUL: one in an included file would cut
            // the program off silently there.
            ++i;
            if (!nulSeen) {
                nulSeen = true;
                long l, col;
                CountPosition(out, o, &l, &col);
                ReportAt(s, l, Diag::kNullCharactersIgnored);
            }
            break;
        }
        case '\\':
            ++i;
            if (!tryJoin(i))
                out[o++] = '\\';
            break;
        case '?':
            if (trigraphsSeen && i + 2 < n && in[i + 1] == '?' && s.chars.trigraphMap[in[i + 2]]) {
                char repl = s.chars.trigraphMap[in[i + 2]];
                if (s.opts->warnTrigraphs) {
                    long l, col;
                    CountPosition(out, o, &l, &col);
                    ReportAt(s, l, Diag::kTrigraphEncountered, in[i + 2]);
                }
                if (s.opts->trigraphs) {
                    i += 3;
                    if (repl == '\\') {
                        if (!tryJoin(i))
                            out[o++] = '\\';
                    } else {
                        out[o++] = static_cast<unsigned char>(repl);
                    }
                } else {
                    out[o++] = in[i++];
                    out[o++] = in[i++];
                    out[o++] = in[i++];
                }
                break;
            }
            out[o++] = in[i++];
            break;
        default:
            out[o++] = in[i++];
            break;
        }
    }
    if (o == 0)
        return 0;
    flushDeferred();
    if (out[o - 1] != '\n') {
        long l, col;
        CountPosition(out, o, &l, &col);
        ReportAt(s, l, Diag::kNoNewlineAtEnd);
        out[o++] = '\n';
    }
    return static_cast<long>(o);
}

// Fills the buffer on top with its prepared text and the set-up common to the main text and files.
void FinishFileBuffer(PpState& s, PpInput* ip, long length, IncludeRecord* inc)
{
    if (length == 0)
        inc->controlMacro = "";
    ip->rlimit = ip->alimit = ip->buf + length;
    ip->cur = ip->lineBase = ip->buf;
    ip->lineno = 1;
    ip->colno = 1;
    ip->cleanup = FileCleanup;
    if (inc->dir && inc->dir != kAbsoluteDir)
        ip->systemHeader = static_cast<char>(inc->dir->system);
    if (!s.opts->ignoreSrcdir)
        ip->dir = OwnDirectory(s, ip->fname);
    s.msgs.includeStackListed = false;
}

}  // namespace

int StartMainText(PpState& s, const char* text, IncludeRecord* inc)
{
    PpInput* ip = s.input.top;
    size_t n = std::strlen(text);
    ip->inc = inc;
    ip->fname = ip->nominalFname = inc->fname;
    long length = ReadText(s, ip, reinterpret_cast<const unsigned char*>(text), n);
    if (length < 0) {
        PopInput(s);
        return 0;
    }
    FinishFileBuffer(s, ip, length, inc);
    return 1;
}

int OpenInput(const char* path)
{
    // Only a regular file is opened for reading. Anything else (a device, a FIFO, a socket, a
    // folder) is handed back unopened (O_PATH), for IncludeFile to refuse by its kind: a device is
    // never read, a FIFO never waited on.
    const int what = open(path, O_PATH | O_CLOEXEC);
    if (what < 0)
        return -1;
    struct stat st;
    if (fstat(what, &st) != 0 || !S_ISREG(st.st_mode))
        return what;
    // O_NONBLOCK: should a FIFO take the name meanwhile, its open does not wait for a writer, and
    // IncludeFile refuses it by its kind.
    const int fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    const int error = errno;
    close(what);
    errno = error;
    return fd;
}

int IncludeFile(PpState& s, int fd, IncludeRecord* inc)
{
    PpInput* ip = s.input.top;
    ip->inc = inc;

    // Until the file is read, messages about it point at the directive that names it.
    struct stat st;
    if (fstat(fd, &st) < 0) {
        ErrorFromErrno(s, inc->fname, errno);
        PopInput(s);
        close(fd);
        return 0;
    }
    bool regular = S_ISREG(st.st_mode);
    if (regular && static_cast<unsigned long long>(st.st_size) > INT_MAX) {
        Report(s, Diag::kFileTooLarge, inc->fname);
        PopInput(s);
        close(fd);
        return 0;
    }
    // A device would be read without end (1 GiB of /dev/zero before the size check stops it):
    // only a regular file is read, and nothing else is read a byte of.
    if (!regular) {
        Report(s, Diag::kNotRegularFile, inc->fname);
        PopInput(s);
        close(fd);
        return 0;
    }

    // Read the whole input first; the normaliser then works on it in one pass.
    size_t cap = static_cast<size_t>(st.st_size) + 1;
    auto* raw = static_cast<unsigned char*>(s.mem.Alloc(cap));
    size_t total = 0;
    for (;;) {
        if (total == cap) {
            if (cap > static_cast<size_t>(INT_MAX) / 2) {
                Report(s, Diag::kReadTooLarge, static_cast<unsigned long>(total));
                s.mem.Free(raw);
                PopInput(s);
                close(fd);
                return 0;
            }
            raw = static_cast<unsigned char*>(s.mem.Realloc(raw, cap * 2));
            cap *= 2;
        }
        ssize_t got = read(fd, raw + total, cap - total);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            ErrorFromErrno(s, inc->fname, errno);
            s.mem.Free(raw);
            PopInput(s);
            close(fd);
            return 0;
        }
        if (got == 0)
            break;
        total += static_cast<size_t>(got);
    }
    close(fd);
    ip->fname = ip->nominalFname = inc->fname;
    long length = ReadText(s, ip, raw, total);
    s.mem.Free(raw);
    FinishFileBuffer(s, ip, length, inc);
    return 1;
}

}  // namespace zpp
