// The text pass: walks a part program statement by statement and hands each one to the reader of
// its kind; keeps line, file and block number, progress, Esc and break requests.
#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <new>
#include <string>
#include <string_view>
#include <thread>

#include "compiler/expressions.h"
#include "compiler/messages.h"
#include "compiler/scan_util.h"
#include "compiler/system_services.h"
#include "compiler/zoz_compiler.h"
#include "platform/text_format.h"

using namespace zelvo::compiler;

namespace {

constexpr int kProgressIntervalMs = 399;
constexpr int kProgressLineStep = 999;
constexpr int64_t kReserveProgressBytes = 10 * 1024 * 1024;
constexpr int kMaxQuote = 1023;
constexpr int kMaxDirectiveWord = 2047;
constexpr int kMaxLabelName = 250;

// What a failed preprocessor run's error says: its whole report where that fits the error's text,
// else its errors alone and the number of warnings left out before them, so that the cause is not
// cut away behind a long run of warnings or a long folder name repeated in each.
std::string PreprocessorFailureText(const std::string& report)
{
    const size_t room = kMaxMessageText - (std::strlen(MessageText(kMsgPreprocessorError)) - 2);  // less "%s"
    if (report.size() <= room)
        return report;
    std::string errors;
    size_t warnings = 0;
    size_t start = 0;
    while (start < report.size()) {
        size_t end = report.find('\n', start);
        end = end == std::string::npos ? report.size() : end + 1;
        const std::string_view line(report.data() + start, end - start);
        if (line.find(") : warning: ") != std::string_view::npos)
            ++warnings;
        else
            errors.append(line);
        start = end;
    }
    if (warnings == 0 || errors.empty())
        return report;
    if (errors.back() != '\n')
        errors += '\n';
    return errors + "(" + std::to_string(warnings) + (warnings == 1 ? " warning" : " warnings") + " left out)";
}

const char* BlockKindName(int kind)
{
    switch (kind) {
    case OP_FOR:
        return "FOR";
    case OP_IF:
        return "IF";
    case OP_ELSE:
        return "ELSE";
    case OP_WHILE:
        return "WHILE";
    default:
        return "<unknown>";
    }
}

bool HasByteOrderMark(const char* text, size_t length)
{
    return length >= 3 && std::memcmp(text, "\xEF\xBB\xBF", 3) == 0;
}

// From this many lines on, a program's expressions start in an arena block of huge-page size.
constexpr int kLargeProgramLines = 8192;

// Records a program of n lines is expected to need.
int64_t EstimateRecords(int64_t n)
{
    if (n < 100000)
        return n * 5 / 3;
    if (n < 200000)
        return n * 3 / 2;
    if (n < 300000)
        return n + n / 5;
    return n + n / 10;
}

}  // namespace

void CZozOvoriler::CompileText(const char* text, int length, int lineCount, int fileIndex, LibraryTable* libraries)
{
    m_libraries = libraries;
    if (!text || length < 0)
        length = 0;
    const auto size = static_cast<size_t>(length);
    m_source = std::string();
    m_text.reset(static_cast<char*>(RtBlockAllocator::AllocLarge(size + 1)));
    if (!m_text)
        throw std::bad_alloc();
    if (size)
        std::memcpy(m_text.get(), text, size);
    m_text.get()[size] = '\0';
    m_textStart = reinterpret_cast<Pos>(m_text.get());
    m_textEnd = m_textStart + size;
    m_unservedWarned.clear();
    m_emptyMotion = {};
    m_line = 1;
    m_fileIndex = fileIndex;
    m_lineCount = lineCount;
    if (m_app) {
        m_fileName = HostFileName(m_app, fileIndex);
    } else {
        char name[32];
        std::snprintf(name, sizeof name, "Tmp%i", fileIndex);
        m_fileName = name;
    }
    m_mainFileName = m_fileName;
    m_nextReportMs = NowMs() + kProgressIntervalMs;

    if (lineCount > 0)
        ReserveProgram(lineCount);
    // A long program's expressions fill megabytes: they start in a block of huge-page size.
    if (lineCount >= kLargeProgramLines)
        m_arena.ReserveNext(2u << 20);
    if (lineCount > 100000 && m_app)
        Progress(kMsgCheckingText, lineCount, 0, fileIndex, MessageText(kMsgCheckingText));

    // A byte-order mark, as some editors save it, is no part of the first line. Scanning starts
    // behind it; offsets (the help cursor) still count from the start of the given text.
    size_t markLength = HasByteOrderMark(m_text.get(), size) ? 3 : 0;
    if (m_cppMarker.Find(m_text.get(), length) >= 0) {
        RunPreprocessor(markLength);
        markLength = 0;
    }

    m_nextReportLine = kProgressLineStep;
    m_reportStep = kProgressLineStep;
    int blockNumber = -1;
    bool nFlag = false;
    Pos p = m_textStart + markLength;
    for (;;) {
        const uint8_t c = *p;
        const bool textGoesOn = c >= 32 || c == '\t' || c == '\r' || c == '\n' || c == '\f';
        if (!textGoesOn) {
            WarnTextCutShort(p);
            break;
        }
        if (m_break.load(std::memory_order_relaxed))
            break;
        if (IsBlank(c)) {
            ++p;
            continue;
        }
        if (m_app)
            ReportProgress();
        bool statement = false;
        p = CompileStatement(p, blockNumber, nFlag, statement);
        if (m_help && statement) {
            if (p - m_textStart > m_helpCursor)
                break;
            std::this_thread::yield();
        }
    }

    if (!m_help && m_blockCount > 0) {
        const OpenBlock& open = m_blocks[m_blockCount - 1];
        m_line = open.line;
        if (open.record < RecordCount())
            m_fileIndex = Record(open.record).m_fileIndex;
        ThrowError(kMsgMissingEnd, BlockKindName(open.kind));
    }
    EmitOpcode(OP_END, -1, nullptr);
    ResolveLinks(false);
}

void CZozOvoriler::WarnTextCutShort(Pos stop)
{
    // A control byte ends the pass where it stands (a NUL, or the Ctrl-Z that old editors put at a
    // file's end). Only when text the user can see follows is anything lost.
    if (!ShowsBlockChecks() || stop >= m_textEnd)
        return;
    if (std::none_of(stop, m_textEnd, [](uint8_t c) { return c > ' ' && c != 0x7F; }))
        return;
    ReportError(kMsgTextEndsAtControl, static_cast<unsigned>(*stop));
}

void CZozOvoriler::ReserveProgram(int lineCount)
{
    const int64_t n = lineCount;
    int64_t estimate = EstimateRecords(n);
    const uint64_t requiredKb = static_cast<uint64_t>(estimate) * sizeof(OPCODE) / 1024 + 1;
    const uint64_t availableKb = AvailablePhysicalBytes() / 1024;
    if (m_app && availableKb < requiredKb) {
        char text[512];
        std::snprintf(text, sizeof text, MessageText(kMsgLowMemory), static_cast<unsigned>(availableKb),
                      static_cast<unsigned>(requiredKb));
        TraceToHost(m_app,
                    {kMsgLowMemory, static_cast<int32_t>(requiredKb), static_cast<int32_t>(availableKb), m_fileIndex},
                    0x101, text);
    }
    // Lowering the estimate by a 25th of the line count changes nothing for texts under 25 lines;
    // such a reservation fails at once instead of retrying forever.
    const int64_t decrement = n / 25;
    for (;;) {
        const int64_t bytes = estimate * static_cast<int64_t>(sizeof(OPCODE));
        if (m_app && bytes > kReserveProgressBytes) {
            char text[256];
            std::snprintf(text, sizeof text, MessageText(kMsgReserving), static_cast<int>(bytes / 1024 + 1));
            Progress(kMsgReserving, 0, static_cast<int32_t>(std::min<int64_t>(bytes, INT32_MAX)), m_fileIndex, text);
        }
        if (estimate < n)
            break;
        // Room for the estimate beyond what the array holds; a kept block that is large enough
        // already is used as it is.
        if (estimate <= INT32_MAX && m_program->Reserve(static_cast<int>(estimate)) == 0)
            return;
        if (decrement == 0)
            break;
        estimate -= decrement;
    }
    ThrowError(kMsgLowMemory, static_cast<unsigned>(availableKb), static_cast<unsigned>(requiredKb));
}

void CZozOvoriler::ReportProgress()
{
    if (m_line <= m_nextReportLine)
        return;
    // A "#line" marker near the top of the range must not make the schedule wrap.
    m_nextReportLine = static_cast<int32_t>(std::min<int64_t>(int64_t{m_line} + m_reportStep, INT32_MAX));
    const int64_t now = NowMs();
    if (now < m_nextReportMs) {
        if (m_reportStep < INT32_MAX - kProgressLineStep)
            m_reportStep += kProgressLineStep;
        return;
    }
    Progress(kMsgCompiling, m_lineCount, m_line, m_fileIndex,
             platform::Format(MessageText(kMsgCompiling), m_mainFileName.c_str(), m_line));
    m_nextReportMs = now + kProgressIntervalMs;
    if (EscapePressed() || InterruptRequested(m_app))
        ThrowError(kMsgCancelled);
    PumpHostMessages(m_app);
}

CZozOvoriler::Pos CZozOvoriler::CompileStatement(Pos p, int& blockNumber, bool& nFlag, bool& statement)
{
    const uint8_t c = *p;
    if (IsWordLetter(c)) {
        Pos q = p + 1;
        while (IsNameChar(*q))
            ++q;
        if (*q == ':') {
            // Nothing after a label's colon is compiled.
            DefineLabel(Text(p, q), blockNumber);
            return SkipToLineEnd(q + 1);
        }
    }
    switch (c) {
    case '\n':
    case '\r':
        ++p;
        if ((*p == '\n' || *p == '\r') && *p != c)
            ++p;
        NextLine();
        nFlag = false;
        return p;
    case '\f':
    case '$':
    case ':':
    case ';':
        return p + 1;
    case '#':
        return CompileDirective(p);
    case '%':
    case '\'':
    case '(':
        statement = true;
        return nFlag ? CompileComment(p, blockNumber) : SkipToLineEnd(p);
    case '/':
        if (p[1] != '/')
            break;
        statement = true;
        return CompileCommentOrLabel(p + 2, blockNumber, false, nFlag);
    case 'N':
    case 'n':
        nFlag = true;
        return ParseBlockNumber(p, blockNumber);
    case 'G':
    case 'g': {
        const bool hadN = nFlag;
        nFlag = false;
        statement = true;
        return CompileGWord(p, blockNumber, hadN);
    }
    case 'M':
    case 'm':
        nFlag = false;
        statement = true;
        return CompileMWord(p, blockNumber, nullptr);
    case 'T':
    case 't':
        statement = true;
        return CompileTWord(p, blockNumber);
    case 'S':
    case 's':
        return CompileLetterBlock(p, blockNumber, kMainNumberSBlock);
    case 'H':
    case 'X':
    case 'Y':
    case 'Z':
    case 'd':
    case 'h':
    case 'x':
    case 'y':
    case 'z':
        return CompileLetterBlock(p, blockNumber, kMainNumberNone);
    case 'L':
    case 'l':
        nFlag = false;
        statement = true;
        return CompileLCall(p, blockNumber);
    case 'P':
    case 'p':
        nFlag = false;
        return CompileAssignment(p, blockNumber);
    case 'I':
    case 'i':
        nFlag = false;
        statement = true;
        return CompileIf(p, blockNumber);
    case 'W':
    case 'w':
        nFlag = false;
        statement = true;
        return CompileWhile(p, blockNumber);
    case 'F':
    case 'f':
        nFlag = false;
        statement = true;
        return CompileFor(p, blockNumber);
    case 'E':
    case 'e':
        nFlag = false;
        statement = true;
        return CompileElseEndError(p, blockNumber);
    case 'C':
    case 'c':
        nFlag = false;
        statement = true;
        return CompileCall(p, blockNumber);
    case 'R':
    case 'r': {
        const bool hadN = nFlag;
        nFlag = false;
        statement = true;
        return CompileReturnOrRem(p, blockNumber, hadN);
    }
    default:
        break;
    }
    statement = true;
    ReportError(kMsgUnknownText, FileNameForMessages().c_str(), m_line, RestOfLine(p, kMaxQuote).c_str());
    return SkipToLineEnd(p);
}

CZozOvoriler::Pos CZozOvoriler::ParseBlockNumber(Pos p, int& blockNumber)
{
    p = SkipBlanks(p + 1);
    int64_t value = 0;
    // A number that does not fit the record's 32-bit field is refused like a missing one.
    if (!IsDigit(*p) || (ReadDigits(p, 19, value), !FitsInt32(value)))
        ThrowError(kMsgNWithoutNumber);
    blockNumber = static_cast<int>(value);
    return p;
}

CZozOvoriler::Pos CZozOvoriler::CompileDirective(Pos p)
{
    p = SkipBlanks(p + 1);
    if (std::strncmp(reinterpret_cast<const char*>(p), "line", 4) != 0) {
        Pos end = p;
        while (*end > ' ' && end - p < kMaxDirectiveWord)
            ++end;
        ThrowError(kMsgUnknownDirective, Text(p, end).c_str());
    }
    p += 4;
    // The character after the keyword is passed over unread, but never the end of the line.
    if (!IsLineEnd(*p))
        ++p;
    p = SkipBlanks(p);
    if (IsDigit(*p)) {
        Pos start = p;
        int64_t value = 0;
        ReadDigits(p, 15, value);
        if (!FitsInt32(value)) {
            while (IsDigit(*p))
                ++p;
            ThrowError(kMsgLineOutOfRange, Text(start, p).c_str());
        }
        m_line = static_cast<int>(value) - 1;
    }
    p = SkipBlanks(p);
    if (*p == '"') {
        m_fileName = ReadMarkerFileName(++p, !m_source.empty());
    } else {
        m_fileName = m_mainFileName;
    }
    if (m_app)
        m_fileIndex = HostFileToIndex(m_app, m_fileName);
    return SkipToLineEnd(p);
}

std::string CZozOvoriler::ReadMarkerFileName(Pos& p, bool preprocessed)
{
    // The name is taken whole, whatever its length. A marker of the preprocessor's output names
    // the file as a C string: a backslash before a quote or a backslash stands for that byte, before
    // one to three octal digits for the byte they give; a marker of a program's own is taken as
    // written, up to the quote.
    std::string name;
    while (*p != '"' && *p >= ' ') {
        if (!preprocessed || *p != '\\') {
            name += static_cast<char>(*p++);
            continue;
        }
        ++p;
        if (*p >= '0' && *p <= '7') {
            unsigned value = 0;
            for (int digits = 0; digits < 3 && *p >= '0' && *p <= '7'; ++digits)
                value = value * 8 + (*p++ - '0');
            name += static_cast<char>(value & 0xFF);
        } else if (*p >= ' ') {
            name += static_cast<char>(*p++);
        }
    }
    return name;
}

CZozOvoriler::Pos CZozOvoriler::CompileComment(Pos p, int blockNumber)
{
    EmitOpcode(OP_COMMENT, blockNumber, nullptr);
    return SkipToLineEnd(p);
}

CZozOvoriler::Pos CZozOvoriler::CompileCommentOrLabel(Pos p, int blockNumber, bool allowLabel, bool emitComment)
{
    p = SkipBlanks(p);
    if (allowLabel && IsWordLetter(*p)) {
        DefineLabel(ReadName(p, kMaxLabelName), blockNumber);
        // One character after the name is passed over unread, but never the end of the line.
        if (!IsLineEnd(*p))
            ++p;
    } else if (emitComment) {
        return CompileComment(p, blockNumber);
    }
    return SkipToLineEnd(p);
}

int CZozOvoriler::WarningLine(const std::string& messages) const
{
    // Messages start "file(line) : "; a first one about the program itself gives its line.
    const std::string prefix = m_fileName + "(";
    if (messages.compare(0, prefix.size(), prefix) != 0)
        return 1;
    int64_t line = 0;
    for (size_t i = prefix.size(); i < messages.size(); ++i) {
        const char c = messages[i];
        if (c == ')')
            return line > 0 ? static_cast<int>(line) : 1;
        if (c < '0' || c > '9')
            break;
        // Lines are reported saturated at the top of the int range.
        line = std::min<int64_t>(line * 10 + (c - '0'), INT32_MAX);
    }
    return 1;
}

void CZozOvoriler::RunPreprocessor(size_t textOffset)
{
    if (m_app)
        Progress(kMsgCheckingText, m_lineCount, 0, m_fileIndex, MessageText(kMsgCheckingText));
    std::string output;
    std::string errors;
    int errorLine = 1;
    int result = 0;
    try {
        result = RunCPreprocessor(m_text.get() + textOffset, m_fileName, output, errors, errorLine);
    } catch (const std::bad_alloc&) {
        throw;
    } catch (...) {
        result = -1;
    }
    // A preprocessor output file that cannot be written is reported; the compile goes on.
    if (m_app && m_app->IsDebugMode()) {
        if (const std::error_code error = WriteTextFile(m_fileName, ".o", output))
            ReportFileNotWritten(m_fileName + ".o", error);
    }
    if (result != 0) {
        // Errors (or a run that ended abnormally) fail the compile at the program line the
        // preprocessor names.
        m_line = errorLine;
        ThrowError(kMsgPreprocessorError, PreprocessorFailureText(errors).c_str());
    }
    if (!errors.empty()) {
        // Only warnings: shown, and the output compiles. The warning is placed at the first one's
        // line, so that place and its "warning: " are not repeated in the text.
        m_line = WarningLine(errors);
        std::string text = errors;
        const std::string place = m_fileName + "(" + std::to_string(m_line) + ") : ";
        if (text.starts_with(place)) {
            text.erase(0, place.size());
            if (text.starts_with("warning: "))
                text.erase(0, std::strlen("warning: "));
        }
        ReportError(kMsgPreprocessorWarning, text.c_str());
    }
    m_source = std::move(output);
    if (m_source.empty() || m_source.back() != '\0')
        m_source.push_back('\0');
    m_textStart = reinterpret_cast<Pos>(m_source.data());
    m_textEnd = m_textStart + m_source.size() - 1;
    m_text.reset();  // the preprocessed text replaces it
    m_line = 1;
}
