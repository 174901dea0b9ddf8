// DIN words: G, M and T words, blocks of address letters, letter values (constants or expressions),
// the incremental prefix 'd', extra M numbers, and the G and M numbers with a meaning of their own.
#include <algorithm>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <utility>

#include "compiler/expressions.h"
#include "compiler/g_functions.h"
#include "compiler/messages.h"
#include "compiler/scan_util.h"
#include "compiler/system_services.h"
#include "compiler/zoz_compiler.h"

using namespace zelvo::compiler;

namespace {

constexpr int kMaxValue = 1023;
constexpr int kMaxQuote = 1023;
constexpr int kMaxNumberDigits = 15;
constexpr size_t kMaxBlockName = 255;
constexpr size_t kMaxPrintList = 251;
constexpr int kPrintSkip = 5;

constexpr int kGCall = 25;
constexpr int kGLoop = 26;
constexpr int kGJump = 27;
constexpr int kGLabel = 29;
constexpr int kMPrint = 29;
constexpr int kMReturn = 17;
constexpr int kMEnd = 30;
constexpr int kMToolChange = 6;

bool IsExtraM(int64_t m)
{
    return m == 3 || m == 4 || m == 5 || m == 7 || m == 8 || m == 9;
}

// G numbers a library subprogram may serve.
bool IsLibraryGNumber(int64_t g)
{
    return (g >= 10 && g <= 16) || (g >= 60 && g <= 89) || g >= 100;
}

// The decimal number at the start of a constant's text (the longest prefix that forms one),
// read without regard to the user's locale; 0 when none.
double ReadConstant(const std::string& text)
{
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    double value = 0;
    if (i < text.size() && text[i] == '-')
        return 0;  // a second sign: no number
    auto result = std::from_chars(text.data() + i, text.data() + text.size(), value, std::chars_format::fixed);
    if (result.ec == std::errc::result_out_of_range)
        value = HUGE_VAL;
    else if (result.ec != std::errc())
        value = 0;
    return negative ? -value : value;
}

}  // namespace

CZozOvoriler::Pos CZozOvoriler::ParseLetterValue(Pos p, LETTER_ENTRY& entry, bool incremental, BlockType type)
{
    p = SkipBlanks(p);
    Pos begin = p;
    bool expression = false;
    for (;;) {
        const uint8_t c = *p;
        if ((c < 32 && c != '\t') || c == ';')
            break;
        if (c == '/' && p[1] == '/')
            break;
        if (IsValueStop(c)) {
            const uint8_t next = p[1];
            if (IsBlank(next) || IsDigit(next) || next == '.' || next == '+' || next == '-' || next == ',')
                break;
            if ((c == 'D' || c == 'd') && IsWordLetter(next))
                break;
        }
        if (p - begin >= kMaxValue)
            break;
        expression = expression || IsExpressionChar(c);
        ++p;
    }
    std::string text = Text(begin, p);
    if (*p == '/' && p[1] == '/')
        p = SkipToLineEnd(p);

    if (!expression) {
        for (char& c : text)
            if (c == ',')
                c = '.';
        const double value = ReadConstant(text);
        // A float cannot hold it; taking it would give infinity or a value that means "not given".
        if (!(value <= FLT_MAX && value >= -FLT_MAX)) {
            const int id = type == BlockType::kM ? kMsgBadMBlock : kMsgBadGBlock;
            ThrowError(id, RestOfLine(begin, kMaxQuote).c_str());
        }
        entry.m_kind = incremental ? LETTER_INCREMENTAL_CONSTANT : LETTER_CONSTANT;
        entry.m_constant = static_cast<float>(value);
        return p;
    }
    CInterpreter* parsed = ParseExpressionText(text);
    entry.m_kind = incremental ? LETTER_INCREMENTAL_EXPRESSION : LETTER_EXPRESSION;
    entry.m_expression = parsed;
    return p;
}

CZozOvoriler::Pos CZozOvoriler::ParseLetter(Pos p, WORD_BLOCK& block, BlockType type)
{
    bool incremental = false;
    if (*p == 'd' && IsWordLetter(p[1])) {
        incremental = true;
        ++p;
    }
    // Bytes 128 to 255 count as letters of names, but name no entry of a block.
    if (!IsAsciiLetter(*p)) {
        const int id = type == BlockType::kM ? kMsgBadMBlock : kMsgBadGBlock;
        ThrowError(id, RestOfLine(p, kMaxQuote).c_str());
    }
    LETTER_ENTRY& entry = block.m_letters[ToUpper(*p) - 'A'];
    // A second word of the same letter replaces the first; its expression is released.
    if (entry.m_kind == LETTER_EXPRESSION || entry.m_kind == LETTER_INCREMENTAL_EXPRESSION)
        DestroyExpression(entry.m_expression);
    entry.m_kind = LETTER_ABSENT;
    entry.m_expression = nullptr;
    return ParseLetterValue(p + 1, entry, incremental, type);
}

std::string CZozOvoriler::NumberIntoE(Pos first, Pos e, Pos end)
{
    // Back over the number's digits, its sign, its letter and the d of an increment, not before
    // the block's first character.
    Pos from = e;
    while (from > first && (IsDigit(from[-1]) || from[-1] == '.' || from[-1] == ','))
        --from;
    if (from > first && (from[-1] == '+' || from[-1] == '-'))
        --from;
    if (from > first && IsAsciiLetter(from[-1])) {
        --from;
        if (from > first && from[-1] == 'd')
            --from;
    }
    std::string text = Text(from, end);
    while (!text.empty() && IsBlank(static_cast<uint8_t>(text.back())))
        text.pop_back();
    return text;
}

CZozOvoriler::Pos CZozOvoriler::ParseExtraM(Pos p, WORD_BLOCK& block)
{
    Pos q = SkipBlanks(p + 1);
    int64_t value = 0;
    if (ReadDigits(q, kMaxNumberDigits, value) == 0 || !IsExtraM(value))
        return nullptr;
    for (int32_t& slot : block.m_extraM) {
        if (slot < 1) {
            slot = static_cast<int32_t>(value);
            break;
        }
    }
    return q;
}

CZozOvoriler::Pos CZozOvoriler::ParseWords(Pos p, int record, WORD_BLOCK* local, BlockType type, std::string* name)
{
    const int badText = type == BlockType::kM ? kMsgBadMBlock : kMsgBadGBlock;
    // The block lives either in a record of the program or in the caller's local block; records
    // are not appended while its words are read, so the reference stays valid.
    WORD_BLOCK& block = local ? *local : Record(record).m_block;
    for (;;) {
        if ((*p < 32 && *p != '\t') || *p == ';')
            return p;
        p = SkipBlanks(p);
        const uint8_t c = *p;
        if (c == '\r' || c == '\n' || c == '\f' || c == ';' || c == 0)
            return p;
        if (IsWordLetter(c)) {
            const char upper = ToUpper(c);
            switch (type) {
            case BlockType::kG:
                if (upper == 'M') {
                    Pos next = ParseExtraM(p, block);
                    if (!next)
                        return p;
                    p = next;
                    continue;
                }
                if (upper == 'G' || upper == 'T')
                    return p;
                if (upper == 'L' && block.m_mainNumber < 100) {
                    p = SkipBlanks(p + 1);
                    std::string label = ReadName(p, kMaxBlockName);
                    if (name)
                        *name = label;
                    continue;
                }
                break;
            case BlockType::kAddress:
                if (upper == 'M') {
                    Pos next = ParseExtraM(p, block);
                    if (!next)
                        return p;
                    p = next;
                    continue;
                }
                if (upper == 'G')
                    return p;
                break;
            case BlockType::kM:
            case BlockType::kT:
                if (upper == 'M' || upper == 'G')
                    return p;
                break;
            }
            // An E right after a number's digits (a G block always has its G before them) is kept to
            // be named if the block's G number takes no E.
            const Pos word = p;
            const bool intoE = type == BlockType::kG && upper == 'E' && m_numberIntoE.empty() &&
                               (IsDigit(p[-1]) || p[-1] == '.' || p[-1] == ',');
            p = ParseLetter(p, block, type);
            if (intoE)
                m_numberIntoE = NumberIntoE(m_gStart, word, p);
            continue;
        }
        if (c == '/' && p[1] == '/')
            return SkipToLineEnd(p);
        ThrowError(badText, RestOfLine(p, kMaxQuote).c_str());
    }
}

CZozOvoriler::Pos CZozOvoriler::CompileGWord(Pos p, int blockNumber, bool nFlag)
{
    const int record = EmitWordBlock(OP_G_BLOCK, blockNumber, -1, nullptr);
    Pos start = p;
    m_gStart = p;
    m_numberIntoE.clear();
    p = SkipBlanks(p + 1);
    int64_t gNumber = -1;
    if (IsDigit(*p)) {
        ReadDigits(p, kMaxNumberDigits, gNumber);
        if (!FitsInt32(gNumber))
            ThrowError(kMsgBadGBlock, RestOfLine(start, kMaxQuote).c_str());
        Record(record).m_block.m_mainNumber = static_cast<int32_t>(gNumber);
    } else {
        p = ParseLetterValue(p, Record(record).m_block.m_letters['G' - 'A'], false, BlockType::kG);
    }
    if (m_swap) {
        int32_t& main = Record(record).m_block.m_mainNumber;
        if (main == 2)
            main = 3;
        else if (main == 3)
            main = 2;
    }

    std::string name;
    if (gNumber == kGLabel) {
        RemoveLastRecord();
        return CompileCommentOrLabel(p, blockNumber, true, nFlag);
    }
    if (gNumber == kGJump) {
        p = SkipBlanks(p);
        if (*p == 'L' || *p == 'l')
            ++p;
        p = SkipBlanks(p);
        name = ReadName(p, kMaxBlockName);
        while (!IsLineEnd(*p) && *p != ';')
            ++p;
    } else {
        p = ParseWords(p, record, nullptr, BlockType::kG, &name);
    }

    const bool library = IsLibraryGNumber(gNumber) && LoadLibrarySub('G', static_cast<int>(gNumber));
    if (!library)
        CheckGBlock(start, p, gNumber, Record(record).m_block);
    if (library) {
        const WORD_BLOCK block = Record(record).m_block;
        RemoveLastRecord();  // the block's expressions move into the kind-5 record
        EmitOpcode(OP_PUSH, -1, nullptr);
        EmitOpcode(OP_STORE_XYZ, -1, nullptr);
        EmitWordBlock(OP_LIB_G_BLOCK, blockNumber, static_cast<int>(gNumber), &block);
        EmitOpcode(OP_CALL, blockNumber, LibraryLabel('G', static_cast<int>(gNumber)).c_str());
        EmitOpcode(OP_END_EXTERNAL, -1, nullptr);
        EmitOpcode(OP_POP, -1, nullptr);
        return p;
    }

    switch (gNumber) {
    case kGCall:
    case kGJump:
        ReleasePayload(Record(record));
        RemoveLastRecord();
        EmitOpcode(gNumber == kGCall ? OP_CALL : OP_JUMP, blockNumber, UpperCase(name).c_str());
        break;
    case kGLoop: {
        WORD_BLOCK& block = Record(record).m_block;
        LETTER_ENTRY count{};
        count.m_kind = LETTER_CONSTANT;
        count.m_constant = 1.0f;
        for (char letter : {'J', 'H'}) {
            LETTER_ENTRY& entry = block.m_letters[letter - 'A'];
            if (entry.m_kind != LETTER_ABSENT) {
                count = entry;
                entry.m_kind = LETTER_ABSENT;
                break;
            }
        }
        ReleaseBlock(block);
        MakeLoop(record, blockNumber, UpperCase(name).c_str(), count);
        break;
    }
    default:
        break;
    }
    return p;
}

void CZozOvoriler::CheckGBlock(Pos start, Pos end, int64_t gNumber, const WORD_BLOCK& block)
{
    const EmptyMotion before = std::exchange(m_emptyMotion, EmptyMotion{});
    // A number has no exponent: "J1e1" is J1 and a word E1. Where the block takes no E the E is lost
    // and the number the block uses is plainly not the one written, so the block is refused. Where
    // the block does not read the number's word either ("G18 Z-1.5E3") nothing written is used:
    // the warning about the words it loses below says so.
    if (!m_numberIntoE.empty() && gNumber >= 0) {
        const GFunction* function = FindGFunction(gNumber);
        // The number's letter opens the text, after the d of an increment.
        const std::string& text = m_numberIntoE;
        const bool prefixed = text[0] == 'd' && text.size() > 1 && IsAsciiLetter(static_cast<uint8_t>(text[1]));
        const auto letter = static_cast<uint8_t>(text[prefixed ? 1 : 0]);
        const bool wordIgnored = function != nullptr && IsAsciiLetter(letter) &&
                                 (function->ignored & LetterBit(static_cast<char>(letter & ~0x20))) != 0;
        if (function != nullptr && (function->ignored & LetterBit('E')) != 0 && !wordIgnored)
            ThrowError(kMsgNumberIntoE, m_numberIntoE.c_str(), static_cast<int>(gNumber));
    }
    // Help compiles of a text being edited show no warnings.
    if (!ShowsBlockChecks())
        return;
    // A number written as a constant after the G ("G-1", "G+4") is known now: the run rounds it half
    // away from zero. One given by an expression is known only when the program runs.
    const LETTER_ENTRY& written = block.m_letters['G' - 'A'];
    if (gNumber < 0 && written.m_kind == LETTER_CONSTANT && std::isfinite(written.m_constant))
        gNumber = static_cast<int64_t>(std::clamp(std::round(static_cast<double>(written.m_constant)),
                                                  static_cast<double>(INT32_MIN), static_cast<double>(INT32_MAX)));
    else if (gNumber < 0)
        return;
    const GFunction* function = FindGFunction(gNumber);
    if (!function) {
        if (m_unservedWarned.insert(gNumber).second)
            ReportError(kMsgUnservedG, static_cast<int>(gNumber));
        return;
    }
    LetterSet given = 0;
    for (int i = 0; i < 26; ++i)
        if (i != 'G' - 'A' && block.m_letters[i].m_kind != LETTER_ABSENT)
            given |= LetterBit(static_cast<char>('A' + i));
    const bool extraM =
        std::any_of(std::begin(block.m_extraM), std::end(block.m_extraM), [](int32_t m) { return m > 0; });

    // A G word ends the block before it, so "G00 G54 X10" moves nowhere and hands X to G54.
    if (before.nextG == start && !IsMotionG(gNumber) && (given & kAxisLetters))
        ReportError(kMsgWordsPassedOn, before.number, LetterList(given & kAxisLetters).c_str(),
                    static_cast<int>(gNumber));
    if (const LetterSet unused = given & function->ignored)
        ReportError(kMsgUnusedWords, LetterList(unused).c_str(), static_cast<int>(gNumber));
    if (IsMotionG(gNumber) && given == 0 && !extraM && (*end == 'G' || *end == 'g'))
        m_emptyMotion = {end, static_cast<int32_t>(gNumber)};
}

CZozOvoriler::Pos CZozOvoriler::CompileMWord(Pos p, int blockNumber, const WORD_BLOCK* start)
{
    Pos word = p;
    p = SkipBlanks(p + 1);
    const int record = EmitWordBlock(OP_M_BLOCK, blockNumber, -1, start);
    if (!IsDigit(*p)) {
        p = ParseLetterValue(p, Record(record).m_block.m_letters['M' - 'A'], false, BlockType::kM);
        return ParseWords(p, record, nullptr, BlockType::kM, nullptr);
    }
    int64_t mNumber = 0;
    ReadDigits(p, kMaxNumberDigits, mNumber);
    if (!FitsInt32(mNumber))
        ThrowError(kMsgBadMBlock, RestOfLine(word, kMaxQuote).c_str());
    Record(record).m_block.m_mainNumber = static_cast<int32_t>(mNumber);
    switch (mNumber) {
    case kMEnd:
        Record(record).m_kind = OP_END;
        return SkipToLineEnd(p);
    case kMReturn:
        Record(record).m_kind = OP_RETURN;
        return SkipToLineEnd(p);
    case kMPrint: {
        // Five characters after the number are passed over unread; the skip stops at the end of
        // the text and counts the line ends it passes.
        for (int i = 0; i < kPrintSkip && *p; ++i) {
            if (*p == '\r' || *p == '\n') {
                const uint8_t first = *p++;
                if ((*p == '\r' || *p == '\n') && *p != first) {
                    ++p;
                    ++i;
                }
                NextLine();
                continue;
            }
            ++p;
        }
        p = SkipBlanks(p);
        Pos begin = p;
        while (!IsLineEnd(*p) && static_cast<size_t>(p - begin) < kMaxPrintList)
            ++p;
        const std::string list = Text(begin, p);
        CheckPrintList(list);
        OPCODE& print = Record(record);
        ReleaseBlock(print.m_block);
        std::memset(print.m_text, 0, sizeof(print.m_block));
        std::memcpy(print.m_text, list.data(), list.size());
        print.m_kind = OP_PRINT;
        return p;
    }
    default:
        return ParseWords(p, record, nullptr, BlockType::kM, nullptr);
    }
}

CZozOvoriler::Pos CZozOvoriler::CompileTWord(Pos p, int blockNumber)
{
    WORD_BLOCK block;
    std::memset(&block, 0, sizeof block);
    block.m_mainNumber = kMainNumberNone;
    // The local block owns its expressions until a record takes them.
    struct Guard {
        WORD_BLOCK* block;
        ~Guard()
        {
            if (block)
                CZozOvoriler::ReleaseBlock(*block);
        }
    } guard{&block};

    Pos q = SkipBlanks(p + 1);
    if (!IsDigit(*q) && *q != 'P' && *q != 'p')
        ThrowError(kMsgBadToolChange, RestOfLine(p, kMaxQuote).c_str());
    p = ParseLetter(p, block, BlockType::kT);
    p = ParseWords(p, -1, &block, BlockType::kT, nullptr);

    if (*p == 'M' || *p == 'm') {
        Pos m = SkipBlanks(p + 1);
        if (IsDigit(*m)) {
            const long long value = std::strtoll(reinterpret_cast<const char*>(m), nullptr, 0);
            if (value == kMToolChange) {
                guard.block = nullptr;
                return CompileMWord(p, blockNumber, &block);
            }
        }
    }
    block.m_mainNumber = kMToolChange;
    guard.block = nullptr;
    EmitWordBlock(OP_M_BLOCK, blockNumber, -1, &block);
    return p;
}

CZozOvoriler::Pos CZozOvoriler::CompileLetterBlock(Pos p, int blockNumber, int32_t mainNumber)
{
    const int record = EmitWordBlock(OP_G_BLOCK, blockNumber, -1, nullptr);
    Record(record).m_block.m_mainNumber = mainNumber;
    return ParseWords(p, record, nullptr, BlockType::kAddress, nullptr);
}
