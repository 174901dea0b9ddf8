// Control statements: parameter assignments, IF, WHILE, FOR, ELSE, END, ERROR, CALL, RETURN, REM,
// and the block stack that pairs every END and ELSE with the block it closes.
#include <cstdint>
#include <cstring>
#include <string_view>
#include <utility>

#include "compiler/expressions.h"
#include "compiler/messages.h"
#include "compiler/scan_util.h"
#include "compiler/system_services.h"
#include "compiler/zoz_compiler.h"
#include "core/script/interpreter.h"

using namespace zelvo::compiler;

namespace {

// A longer ERROR list is cut at this length, whereas the rest of a WHILE condition or a STEP value
// is taken without a limit.
constexpr size_t kMaxErrorList = 251;
constexpr size_t kMaxCallName = 254;
// Longest piece of a print list handed to the parser at once; what lies beyond it is parsed as an
// item of its own.
constexpr size_t kMaxPrintExpression = 1023;
// Fifteen digits fit an int64_t without overflow, so the number can be read first and tested
// against the int32_t range afterwards.
constexpr int kMaxParameterDigits = 15;

// The keyword must be given in capitals, as only the text is raised to upper case. This is a
// prefix test: "ENDIF" matches "END", so callers that need a whole word also test the next byte
// with EndsKeyword. The zero at the end of the text is a mismatch, which keeps the loop from
// reading past it.
bool MatchKeyword(Pos p, const char* keyword)
{
    for (; *keyword; ++keyword, ++p)
        if (ToUpper(*p) != *keyword)
            return false;
    return true;
}

bool EndsWithKeyword(std::string_view text, const char* keyword)
{
    const size_t length = std::strlen(keyword);
    if (text.size() < length)
        return false;
    for (size_t i = 0; i < length; ++i)
        if (ToUpper(static_cast<uint8_t>(text[text.size() - length + i])) != keyword[i])
            return false;
    return true;
}

// What may follow ELSE, END, ERROR, RETURN and REM: a blank, a control character, the end of the
// text or a byte above 127.
bool EndsKeyword(uint8_t c)
{
    // Letters, digits and punctuation lie between 33 and 127, so "ELSE1" is not taken for ELSE.
    return c < 33 || c >= 128;
}

// The semicolon itself is not consumed: CompileAssignment steps over it, CompileCall returns its
// position.
Pos LineEndOrSemicolon(Pos p)
{
    while (!IsLineEnd(*p) && *p != ';')
        ++p;
    return p;
}

// The rest of the line, or at most maxLength characters of it. A statement is compiled whole:
// only the ERROR list has a limit, and what lies beyond it is compiled as further statements.
std::string RestOfStatement(Pos& p, size_t maxLength = SIZE_MAX)
{
    Pos begin = p;
    while (!IsLineEnd(*p) && static_cast<size_t>(p - begin) < maxLength)
        ++p;
    return Text(begin, p);
}

}  // namespace

void CZozOvoriler::ExpectKeyword(Pos p, const char* keyword)
{
    if (!MatchKeyword(p, keyword))
        FailKeyword(p, keyword);
}

// Never returns, which is why callers can end with it where a position is due. The quoted text
// depends on the failure: with END expected, "ENDIF" is quoted whole (31 characters at most),
// while "EXIT" is quoted as "EXI", the length of the keyword.
void CZozOvoriler::FailKeyword(Pos p, const char* keyword)
{
    const size_t length = std::strlen(keyword);
    Pos end = p;
    if (MatchKeyword(p, keyword)) {
        // The keyword runs on into a longer word: quote the whole word.
        while (*end >= 33 && end - p < 31)
            ++end;
    } else {
        while (!IsLineEnd(*end) && static_cast<size_t>(end - p) < length)
            ++end;
    }
    ThrowError(kMsgExpectedKeyword, keyword, Text(p, end).c_str());
}

// The record is the index of the one whose m_link ELSE or END fills in later. WHILE and FOR push
// before they emit, so they pass RecordCount(), the index the next record will get; IF pushes
// afterwards and passes the index it received.
void CZozOvoriler::PushBlock(int kind, int record, int line)
{
    if (m_blockCount >= kMaxBlocks)
        ThrowError(kMsgTooDeep);
    m_blocks[m_blockCount++] = OpenBlock{kind, record, line};
}

// Returns a copy because the freed slot may be overwritten at once: ELSE pops the IF and pushes
// its own block into the same place. The caller chooses the message for an empty stack.
CZozOvoriler::OpenBlock CZozOvoriler::PopBlock(int messageId)
{
    if (m_blockCount == 0)
        ThrowError(messageId);
    return m_blocks[--m_blockCount];
}

// Searches from the innermost block outwards. The pointer leads into the stack itself, so use it
// before the next push or pop.
const CZozOvoriler::OpenBlock* CZozOvoriler::FindOpenBlock(int kind) const
{
    for (int i = m_blockCount - 1; i >= 0; --i)
        if (m_blocks[i].kind == kind)
            return &m_blocks[i];
    return nullptr;
}

// Callers never get null, since a failed parse throws. With keep the parser is given the program's
// arena, which ReleaseProgram releases; without it the caller has to destroy the result, as
// CheckPrintList does.
CInterpreter* CZozOvoriler::ParseExpressionText(std::string text, bool keep)
{
    ScriptDump dumped;
    CInterpreter* parsed = ParseScript(std::move(text), m_line, ParseKind::kExpression, m_app && m_app->IsDebugMode(),
                                       keep ? &m_arena : nullptr, &dumped);
    if (!parsed)
        ThrowErrorText(LastScriptError());
    // A dump that could not be written is lost output, as a listing that could not be.
    if (dumped.error)
        ReportFileNotWritten(dumped.path, dumped.error);
    return parsed;
}

CInterpreter* CZozOvoriler::ParseConditionText(std::string text)
{
    ScriptDump dumped;
    CInterpreter* parsed =
        ParseScript(std::move(text), m_line, ParseKind::kCondition, m_app && m_app->IsDebugMode(), &m_arena, &dumped);
    if (!parsed)
        ThrowErrorText(LastScriptError());
    if (dumped.error)
        ReportFileNotWritten(dumped.path, dumped.error);
    return parsed;
}

// A print list is only parsed here: its values depend on the parameters of the run, so an
// expression such as P1/(P2-1) is checked when it runs. The items are split as the print
// formatter splits them.
void CZozOvoriler::CheckPrintList(const std::string& list)
{
    // For the list "X=",P1/2 the quoted text and the comma are skipped and P1/2 is parsed. A quote
    // that is never closed takes the rest of the list.
    const size_t n = list.size();
    size_t i = 0;
    while (i < n) {
        const char c = list[i];
        if (c == '"') {
            const size_t close = list.find('"', i + 1);
            i = close == std::string::npos ? n : close + 1;
        } else if (c == ',' || c == ';' || c == '\'' || c == '\\' || c == ' ' || c == '\t' || c == '\r' || c == '\n' ||
                   c == '\f' || c == '\v') {
            ++i;
        } else if (c == '/' && i + 1 < n && list[i + 1] == '/') {
            // Two slashes end the list only where an item would begin; within an item they are
            // passed to the parser.
            break;
        } else {
            size_t j = i;
            // Blanks do not end an item, so P1 + P2 is parsed as one expression.
            while (j < n && !std::strchr(",;\\\"", list[j]) && j - i < kMaxPrintExpression)
                ++j;
            DestroyExpression(ParseExpressionText(list.substr(i, j - i), false));
            i = j;
        }
    }
}

// Blanks around the parameter number are dropped and the whole assignment, left side included, is
// parsed: "P 12 = 5" becomes "P12= 5", with 12 also stored in m_index.
CZozOvoriler::Pos CZozOvoriler::CompileAssignment(Pos p, int blockNumber)
{
    std::string text(1, static_cast<char>(*p));
    Pos q = SkipBlanks(p + 1);
    if (!IsDigit(*q))
        ThrowError(kMsgNotAParameter);
    Pos digits = q;
    int64_t number = 0;
    ReadDigits(q, kMaxParameterDigits, number);
    // A digit still standing here means the number has more than kMaxParameterDigits digits.
    if (!FitsInt32(number) || IsDigit(*q))
        ThrowError(kMsgNotAParameter);
    text += Text(digits, q);
    q = SkipBlanks(q);
    if (*q != '=')
        ThrowError(kMsgMissingAssign);
    Pos end = LineEndOrSemicolon(q);
    text += Text(q, end);
    // Parsed before the record is emitted, so a syntax error leaves no record without its
    // expression.
    CInterpreter* expression = ParseExpressionText(text);
    const int record = EmitOpcode(OP_EXPRESSION, blockNumber, nullptr);
    Record(record).m_index = static_cast<int32_t>(number);
    Record(record).m_expression = expression;
    return *end == ';' ? end + 1 : end;
}

CZozOvoriler::Pos CZozOvoriler::CompileIf(Pos p, int blockNumber)
{
    enum class Mode { kNone, kThen, kContinue, kBreak, kReturn };
    static constexpr struct {
        const char* keyword;
        Mode mode;
    } kEndings[] = {
        {"THEN", Mode::kThen}, {"CONTINUE", Mode::kContinue}, {"BREAK", Mode::kBreak}, {"RETURN", Mode::kReturn}};

    ExpectKeyword(p, "IF");
    p = SkipBlanks(p + 2);
    const Pos begin = p;
    size_t conditionLength = 0;
    Mode mode = Mode::kNone;
    for (;;) {
        // The keyword is looked for before every character, and once more at the end of the
        // text, so that a text may end right after it.
        const std::string_view collected(reinterpret_cast<const char*>(begin), static_cast<size_t>(p - begin));
        // The first keyword met ends the condition, with or without a blank before it: "P1=1 THEN"
        // gives "P1=1 ". No keyword in the table is the tail of another, so their order does not
        // matter.
        for (const auto& ending : kEndings) {
            if (EndsWithKeyword(collected, ending.keyword)) {
                mode = ending.mode;
                conditionLength = collected.size() - std::strlen(ending.keyword);
                break;
            }
        }
        if (mode != Mode::kNone)
            break;
        const uint8_t c = *p;
        if (c < 32 && c != '\t')
            break;
        if (m_break.load(std::memory_order_relaxed))
            break;
        ++p;
    }
    if (mode == Mode::kNone)
        ThrowError(kMsgIfSyntax);

    CInterpreter* parsed = ParseConditionText(Text(begin, begin + conditionLength));
    const int ifRecord = EmitOpcode(OP_IF, blockNumber, nullptr);
    Record(ifRecord).m_expression = parsed;

    switch (mode) {
    case Mode::kThen:
        PushBlock(OP_IF, ifRecord, m_line);
        break;
    case Mode::kReturn:
        EmitOpcode(OP_RETURN, blockNumber, nullptr);
        // The false branch skips the one record just emitted: with the IF at 10 and the RETURN at
        // 11, the link is 12.
        Record(ifRecord).m_link = RecordCount();
        break;
    case Mode::kContinue:
    case Mode::kBreak: {
        // An open FOR is preferred to an open WHILE.
        const OpenBlock* loop = FindOpenBlock(OP_FOR);
        if (!loop)
            loop = FindOpenBlock(OP_WHILE);
        if (!loop)
            ThrowError(mode == Mode::kContinue ? kMsgContinueOutsideLoop : kMsgBreakOutsideLoop);
        const int jump = EmitOpcode(mode == Mode::kContinue ? OP_JUMP : OP_BREAK, blockNumber, nullptr);
        // The loop's end is not known yet; END will write it into the loop record's m_link. So
        // BREAK points at the loop record too, and only the opcode tells it from CONTINUE.
        Record(jump).m_link = loop->record;
        Record(ifRecord).m_link = RecordCount();
        break;
    }
    case Mode::kNone:
        break;
    }
    return p;
}

// A WHILE is an OP_IF record plus the jump back that END adds; OP_WHILE appears only on the block
// stack. With the condition at 20 and the body at 21 and 22, END emits a jump at 23 linked to 20
// and links record 20 to 24.
CZozOvoriler::Pos CZozOvoriler::CompileWhile(Pos p, int blockNumber)
{
    ExpectKeyword(p, "WHILE");
    p += 5;
    const std::string condition = RestOfStatement(p);
    PushBlock(OP_WHILE, RecordCount(), m_line);
    CInterpreter* parsed = ParseConditionText(condition);
    const int record = EmitOpcode(OP_IF, blockNumber, nullptr);
    Record(record).m_expression = parsed;
    return p;
}

CZozOvoriler::Pos CZozOvoriler::CompileFor(Pos p, int blockNumber)
{
    const uint8_t next = p[1];
    // An F followed by a number, such as "F200", is a letter block and not a FOR.
    if (IsBlank(next) || IsDigit(next) || next == '.' || next == '+' || next == '-' || next == ',')
        return CompileLetterBlock(p, blockNumber, kMainNumberNone);

    ExpectKeyword(p, "FOR");
    Pos q = p + 3;
    while (!IsLineEnd(*q) && *q != 'P' && *q != 'p')
        ++q;
    if (*q != 'P' && *q != 'p')
        ThrowError(kMsgForNeedsAssignment);
    std::string start(1, static_cast<char>(*q));
    q = SkipBlanks(q + 1);
    if (!IsDigit(*q))
        ThrowError(kMsgNotAParameter);
    Pos digits = q;
    int64_t counter = 0;
    ReadDigits(q, kMaxParameterDigits, counter);
    if (!FitsInt32(counter) || IsDigit(*q))
        ThrowError(kMsgNotAParameter);
    start += Text(digits, q);
    q = SkipBlanks(q);
    if (*q != '=')
        ThrowError(kMsgMissingAssign);
    Pos to = q;
    while (!IsLineEnd(*to) && !(ToUpper(to[0]) == 'T' && ToUpper(to[1]) == 'O'))
        ++to;
    start += Text(q, to);
    ExpectKeyword(to, "TO");

    FOR_PARS* pars = NewForPars(static_cast<int32_t>(counter));
    // Each parse below may throw, so the guard owns the parameters until the record has taken them
    // over.
    struct Guard {
        FOR_PARS* pars;
        ~Guard()
        {
            if (pars)
                DestroyForPars(pars);
        }
    } guard{pars};
    // "FOR P1=1 TO 10 STEP 2" is split into "P1=1 ", " 10 " and " 2"; the start value is parsed as
    // a full assignment to the counter.
    pars->assign = ParseExpressionText(start);

    // The end value runs up to STEP, written in any case.
    Pos end = to + 2;
    Pos endBegin = end;
    while (!IsLineEnd(*end) && !MatchKeyword(end, "STEP"))
        ++end;
    pars->to = ParseExpressionText(Text(endBegin, end));
    if (MatchKeyword(end, "STEP")) {
        end += 4;
        pars->step = ParseExpressionText(RestOfStatement(end));
    }

    PushBlock(OP_FOR, RecordCount(), m_line);
    const int record = EmitOpcode(OP_FOR, blockNumber, nullptr);
    Record(record).m_forPars = pars;
    guard.pars = nullptr;
    return SkipToLineEnd(end);
}

CZozOvoriler::Pos CZozOvoriler::CompileElseEndError(Pos p, int blockNumber)
{
    if (MatchKeyword(p, "ELSE") && EndsKeyword(p[4])) {
        const OpenBlock open = PopBlock(kMsgMisplacedElse);
        if (open.kind != OP_IF)
            ThrowError(kMsgElseWithoutIf);
        // The extra one steps over the jump emitted below: with that jump at 9, the IF links to
        // 10, the first record of the ELSE branch. The jump gets its own link from END.
        Record(open.record).m_link = RecordCount() + 1;
        PushBlock(OP_ELSE, RecordCount(), m_line);
        EmitOpcode(OP_JUMP, blockNumber, nullptr);
        return p + 4;
    }
    if (MatchKeyword(p, "END") && EndsKeyword(p[3])) {
        const OpenBlock open = PopBlock(kMsgEndWithoutBlock);
        switch (open.kind) {
        case OP_FOR:
        case OP_WHILE: {
            // One past the jump back that is emitted next, so leaving the loop does not run into
            // it.
            Record(open.record).m_link = RecordCount() + 1;
            const int jump = EmitOpcode(OP_JUMP, blockNumber, nullptr);
            Record(jump).m_link = open.record;
            break;
        }
        case OP_IF:
        case OP_ELSE:
            // Closing an IF or ELSE emits nothing; the link names whichever record comes next.
            Record(open.record).m_link = RecordCount();
            break;
        }
        return p + 3;
    }
    if (MatchKeyword(p, "ERROR") && EndsKeyword(p[5])) {
        Pos q = SkipBlanks(p + 5);
        const std::string list = RestOfStatement(q, kMaxErrorList);
        CheckPrintList(list);
        EmitOpcode(OP_ERROR, blockNumber, list.c_str());
        return q;
    }
    FailKeyword(p, "END");
}

// The record carries just the name in capitals, so calls differing only in case are equal; no link
// is set here. Text between the name and the semicolon or line end is skipped.
CZozOvoriler::Pos CZozOvoriler::CompileCall(Pos p, int blockNumber)
{
    ExpectKeyword(p, "CALL");
    p = SkipBlanks(p + 4);
    const std::string name = UpperCase(ReadName(p, kMaxCallName));
    EmitOpcode(OP_CALL, blockNumber, name.c_str());
    return LineEndOrSemicolon(p);
}

CZozOvoriler::Pos CZozOvoriler::CompileReturnOrRem(Pos p, int blockNumber, bool nFlag)
{
    if (MatchKeyword(p, "RETURN") && EndsKeyword(p[6])) {
        EmitOpcode(OP_RETURN, blockNumber, nullptr);
        return p + 6;
    }
    if (MatchKeyword(p, "REM") && EndsKeyword(p[3]))
        return CompileCommentOrLabel(p + 3, blockNumber, false, nFlag);
    FailKeyword(p, "RETURN");
}
