// Expressions of #if and #elif: operands read through the scanner (macros expanded), 64-bit
// arithmetic signed unless an operand is unsigned, operator priorities and short-circuit evaluation.
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "compiler/cpp/pp_state.h"
#include "platform/text.h"

namespace zpp {

namespace {

// Codes from 299 up lie above the unsigned char range, so a one-character operator can use its own
// character code as its op, as Lex does with '+' or '(', without clashing with these names.
enum : int {
    OP_END = 0,
    OP_ERROR = 299,
    OP_OR = 300,
    OP_AND = 301,
    OP_EQUAL = 302,
    OP_NOTEQUAL = 303,
    OP_LEQ = 304,
    OP_GEQ = 305,
    OP_LSH = 306,
    OP_RSH = 307,
    OP_NAME = 308,
    OP_INT = 309,
    OP_CHAR = 310,
};

// The value and its signedness matter for OP_INT and OP_CHAR; operators, the end and errors carry
// 0 and false.
struct Token {
    int op;
    int64_t value;
    bool unsignedp;
};

struct TwoCharOp {
    const char* text;
    int op;
};
const TwoCharOp kTwoCharOps[] = {
    {"&&", OP_AND},      {"||", OP_OR},  {"<<", OP_LSH}, {">>", OP_RSH},   {"==", OP_EQUAL},
    {"!=", OP_NOTEQUAL}, {"<=", OP_LEQ}, {">=", OP_GEQ}, {"++", OP_ERROR}, {"--", OP_ERROR},
};

// The first two bits say which operands an operator needs and come from its rule. The third is set
// on a stack entry once its value field is filled. All three share Entry::flags, so they must stay
// distinct bits.
constexpr int kLeftOperand = 1;
constexpr int kRightOperand = 2;
constexpr int kHaveValue = 4;

// A waiting operator together with the value to its right; its left operand is the value of the
// entry below. The priority is 0 for the base entry and for '(', and since no operator arrives
// below 0, Reduce stops there.
struct Entry {
    int op;
    int rprio;
    int flags;
    bool unsignedp;
    int64_t value;
};

// Expects p just past the backslash with at least one character left, since the first read is not
// checked against end. Leaves p after the escape. Only the octal and hexadecimal forms are cut to
// the mask; a character with no special meaning, such as a quote or a backslash, stands for
// itself.
int64_t ParseEscape(PpState& s, const char*& p, const char* end, uint64_t mask)
{
    int c = static_cast<unsigned char>(*p++);
    switch (c) {
    case 'a':
        return 7;
    case 'b':
        return 8;
    case 'f':
        return 12;
    case 'n':
        return 10;
    case 'r':
        return 13;
    case 't':
        return 9;
    case 'v':
        return 11;
    case 'e':
    case 'E':
        if (s.opts->pedantic)
            Report(s, Diag::kNonStandardEscape, c);
        return 27;
    case 'x': {
        uint64_t i = 0;
        int digits = 0;
        bool overflow = false;
        while (p < end && platform::IsHexDigit(*p)) {
            int d = platform::HexDigitValue(*p);
            // Tested before the multiplication: if the top four bits are already in use, the next
            // digit pushes them out. The flag is sticky because the mask test after the loop sees
            // only the bits that remain. With an 8-bit mask, \x141 gives 0x141, which is reported
            // and cut to 0x41.
            overflow |= (i >> 60) != 0;
            i = i * 16 + d;
            ++digits;
            ++p;
        }
        if (digits == 0)
            Report(s, Diag::kHexEscapeWithoutDigits);
        if (overflow || (i & ~mask))
            Report(s, Diag::kHexEscapeOutOfRange);
        return static_cast<int64_t>(i & mask);
    }
    default:
        if (c >= '0' && c <= '7') {
            uint64_t i = c - '0';
            // One digit is already read, so at most two more belong to the escape: \1234 is \123,
            // value 83, followed by the character '4'. \777 is 511, which does not fit in 8 bits
            // and is cut to 255.
            for (int n = 1; n < 3 && p < end && *p >= '0' && *p <= '7'; ++n)
                i = i * 8 + (*p++ - '0');
            if (i & ~mask)
                Report(s, Diag::kOctalEscapeOutOfRange);
            return static_cast<int64_t>(i & mask);
        }
        return c;
    }
}

// Takes the whole spelling, with the optional L and the quotes. Characters are packed with the
// first one highest: 'ab' becomes 0x61 << 8 | 0x62, or 24930. At most four narrow characters or
// one wide character are accepted, so an accepted constant fills no more than 32 bits.
Token ParseCharConst(PpState& s, const std::string& text)
{
    const char* p = text.data();
    const char* end = p + text.size();
    bool wide = *p == 'L';
    if (wide)
        ++p;
    ++p;  // the quote
    const int width = wide ? 32 : 8;
    const int maxChars = wide ? 1 : 4;
    const uint64_t mask = wide ? 0xffffffffull : 0xffull;
    uint64_t result = 0;
    int numChars = 0;
    bool closed = false;
    while (p < end) {
        int64_t c = static_cast<unsigned char>(*p++);
        // Only a bare quote closes the constant. An escaped one is consumed by ParseEscape below
        // and never reaches this test.
        if (c == '\'') {
            closed = true;
            break;
        }
        if (c == '\\') {
            if (p >= end)
                break;
            // Octal and hexadecimal escapes are cut to the character's width, with their own message.
            c = ParseEscape(s, p, end, mask);
            if (static_cast<uint64_t>(c) > mask)
                Report(s, Diag::kEscapeOutOfRange);
        }
        ++numChars;
        result = (result << width) | (static_cast<uint64_t>(c) & mask);
    }
    // Traditional mode accepts a constant that runs to the end of the text without its closing
    // quote; the count checks below still apply to it.
    if (!closed && !s.opts->traditional) {
        Report(s, Diag::kMalformedCharConstant);
        return {OP_ERROR, 0, false};
    }
    if (numChars == 0) {
        Report(s, Diag::kEmptyCharConstant);
        return {OP_ERROR, 0, false};
    }
    if (numChars > maxChars) {
        Report(s, Diag::kCharConstantTooLong);
        return {OP_ERROR, 0, false};
    }
    if (numChars > 1 && !s.opts->traditional)
        Report(s, Diag::kMultiCharConstant);
    int bits = numChars * width;
    // Extends the sign from the top bit of the first character. '\377' is 0xff with bit 7 set, so
    // it becomes -1, or stays 255 when __CHAR_UNSIGNED__ is defined. The count was checked to be
    // nonzero above, which keeps the shift by bits - 1 valid.
    if (!Lookup(s, "__CHAR_UNSIGNED__", -1, -1) && bits < 64 && ((result >> (bits - 1)) & 1))
        result |= ~0ull << bits;
    return {OP_CHAR, static_cast<int64_t>(result), false};
}

// Reads a prefix, digits and suffix letters in that order, and whatever is left over makes the
// number invalid. In 1e5 the digits stop at 'e', which is no suffix, so it is refused.
Token ParseNumber(PpState& s, const std::string& text)
{
    const char* p = text.data();
    const char* end = p + text.size();
    int base = 10;
    if (*p == '0') {
        // Requires something after the x. A bare "0x" goes to base 8, where the x is left over and
        // refused. A lone 0 is also read in base 8.
        if (end - p > 2 && (p[1] == 'x' || p[1] == 'X')) {
            base = 16;
            p += 2;
        } else {
            base = 8;
        }
    }
    uint64_t n = 0;
    bool overflow = false;
    bool beyondRadix = false;
    for (; p < end; ++p) {
        int d = platform::HexDigitValue(*p);
        // Letters are digits only in base 16; digits 8 and 9 in base 8 are taken and reported.
        if (d < 0 || (d >= 10 && base != 16))
            break;
        if (d >= base)
            beyondRadix = true;
        uint64_t next = n * base + d;
        // Must use n from before this digit, because next may already have wrapped. In base 10
        // with n = 1844674407370955161, the digit 5 gives exactly UINT64_MAX and passes, while for
        // 6 the limit drops to 1844674407370955160 and overflow is set.
        overflow |= n > (UINT64_MAX - d) / base;
        n = next;
    }
    if (p < end && *p == '.') {
        Report(s, Diag::kFloatInIf);
        return {OP_ERROR, 0, false};
    }
    int longs = 0, unsigneds = 0;
    // Suffix letters are counted rather than matched in a fixed order, so 1ul and 1LU both pass.
    // The limits are checked afterwards.
    for (; p < end; ++p) {
        if (*p == 'l' || *p == 'L')
            ++longs;
        else if (*p == 'u' || *p == 'U')
            ++unsigneds;
        else
            break;
    }
    if (longs > (s.opts->c89 ? 1 : 2)) {
        Report(s, Diag::kTooManyLSuffixes);
        return {OP_ERROR, 0, false};
    }
    if (unsigneds > 1) {
        Report(s, Diag::kTooManyUSuffixes);
        return {OP_ERROR, 0, false};
    }
    if (p < end) {
        Report(s, Diag::kInvalidNumberInIf);
        return {OP_ERROR, 0, false};
    }
    if (beyondRadix)
        Report(s, Diag::kDigitsBeyondRadix);
    bool isUnsigned = unsigneds > 0;
    // An overflowing constant keeps its value modulo 2^64 and the signedness its suffix gave. One
    // that fits in 64 bits but not in 63 turns unsigned, so it does not read as negative; this is
    // reported only in decimal, so 0xffffffffffffffff passes silently.
    if (overflow) {
        Report(s, Diag::kIntegerConstantOutOfRange);
    } else if ((n >> 63) && !isUnsigned) {
        isUnsigned = true;
        if (base == 10)
            Report(s, Diag::kIntegerConstantUnsigned);
    }
    return {OP_INT, static_cast<int64_t>(n), isUnsigned};
}

// `defined NAME` or `defined ( NAME )`, the name not expanded.
Token ParseDefined(PpState& s)
{
    // Raised so that the scanner leaves the operand's name unexpanded. Each path below runs on to
    // the matching decrement; an early return would leave expansion off for the rest of the input.
    ++s.scan.noMacroExpand;
    SkipHspace(s);
    bool paren = PeekChar(s.input.top) == '(';
    if (paren) {
        ++s.input.top->cur;
        SkipHspace(s);
    }
    PpInput* ip = s.input.top;
    int c = PeekChar(ip);
    Token t{OP_ERROR, 0, false};
    // An L directly before a quote begins a wide literal, not a name, so `defined L'a'` is an
    // error.
    bool wide = c == 'L' && ip->cur + 1 < ip->rlimit && (ip->cur[1] == '"' || ip->cur[1] == '\'');
    if (c >= 0 && s.chars.idstart[c] && !wide) {
        // ParseName appends the name to the output buffer. It is copied from there and the
        // position is put back, so the operand does not end up in the output.
        size_t start = s.out.pos;
        ++ip->cur;
        ParseName(s, c);
        std::string name(s.out.buf + start, s.out.pos - start);
        s.out.pos = start;
        bool ok = true;
        if (paren) {
            SkipHspace(s);
            if (PeekChar(s.input.top) == ')')
                ++s.input.top->cur;
            else
                ok = false;
        }
        // With a missing name or ')', t keeps its initial OP_ERROR, and both cases share the one
        // report below.
        if (ok)
            t = {OP_INT, Lookup(s, name.data(), static_cast<int>(name.size()), -1) ? 1 : 0, false};
    }
    --s.scan.noMacroExpand;
    if (t.op == OP_ERROR)
        Report(s, Diag::kDefinedWithoutName);
    return t;
}

// Skips blanks and comments and steps out of finished macro expansions until it has an operand, an
// operator or the end. skipEvaluation only silences the report on undefined names; tokens are read
// the same way either way.
Token Lex(PpState& s, int skipEvaluation)
{
    for (;;) {
        SkipHspace(s);
        PpInput* ip = s.input.top;
        int c = PeekChar(ip);
        if (c == '#')
            return {OP_INT, CheckAssertion(s), false};
        // The newline is only peeked at, not consumed, so it is still there for whatever reads the
        // input after the expression.
        if (c == '\n')
            return {OP_END, 0, false};
        if (c < 0) {
            // The end of a macro's expansion is not the end of the expression: reading goes on in
            // the input beneath it. The end of any other buffer does end the expression.
            if (IsMacroBuffer(ip)) {
                PopInput(s);
                continue;
            }
            return {OP_END, 0, false};
        }
        // NextToken writes the token's spelling to the output buffer, which serves here as scratch
        // space. The text must be copied before the position is reset, and the reset keeps the
        // expression out of the output.
        size_t start = s.out.pos;
        int kind = NextToken(s);
        std::string text(s.out.buf + start, s.out.pos - start);
        s.out.pos = start;
        switch (kind) {
        case PT_EOF:
        case PT_VSPACE:
            return {OP_END, 0, false};
        case PT_POP:
            if (IsMacroBuffer(s.input.top)) {
                PopInput(s);
                continue;
            }
            return {OP_END, 0, false};
        case PT_HSPACE:
        case PT_COMMENT:
            continue;
        case PT_NUMBER:
            return ParseNumber(s, text);
        case PT_CHAR:
            return ParseCharConst(s, text);
        case PT_STRING:
            Report(s, Diag::kStringInIf);
            return {OP_ERROR, 0, false};
        case PT_NAME: {
            // A name the expansion marked not to expand carries the marker in front.
            if (text.size() >= 2 && text[0] == '\r' && text[1] == '-')
                text.erase(0, 2);
            if (text == "defined")
                return ParseDefined(s);
            // Macros are already expanded at this point, so a name that is still here has no value
            // and counts as a signed 0.
            if (s.opts->warnUndef && !skipEvaluation)
                Report(s, Diag::kUndefinedNameInIf, static_cast<int>(text.size()), text.c_str());
            return {OP_INT, 0, false};
        }
        default:
            break;
        }
        if (text.size() == 2) {
            // A two-character operator outside the table ("+=", "->", ...) is refused like "++",
            // rather than read as its first character.
            int code = OP_ERROR;
            for (const TwoCharOp& op : kTwoCharOps)
                if (text == op.text)
                    code = op.op;
            if (code == OP_ERROR) {
                Report(s, Diag::kOperatorNotAllowedInIf, text.c_str());
                return {OP_ERROR, 0, false};
            }
            return {code, 0, false};
        }
        if (text.empty())
            continue;
        return {static_cast<unsigned char>(text[0]), 0, false};
    }
}

// How an operator of #if binds. An arriving operator first reduces every waiting operator whose
// waiting priority is higher than its arriving priority, then waits itself.
struct OperatorRule {
    int op;
    // In `1 + 2 * 3`, '*' arrives at 26 while '+' waits at 25, so '+' stays and the product is
    // computed first. In `1 - 2 - 3`, the second '-' arrives at 24 below the waiting 25, so 1 - 2
    // is reduced first.
    int arriving;
    int waiting;
    int operands;  // kLeftOperand and/or kRightOperand
};

constexpr int kBothOperands = kLeftOperand | kRightOperand;

// Binary operators bind to the left: each waits one above the priority it arrives with. A
// conditional nests as in C: its middle operand is a whole expression (neither ',' nor ':' reduces
// a waiting '?', while ':' reduces a complete inner conditional and a comma), and a conditional in
// its last operand binds to the right ('?' reduces no waiting ':').
constexpr OperatorRule kOperators[] = {
    {',', 4, 5, kBothOperands},
    {':', 4, 6, kBothOperands},
    {'?', 7, 4, kBothOperands},
    {OP_OR, 8, 9, kBothOperands},
    {OP_AND, 10, 11, kBothOperands},
    {'|', 12, 13, kBothOperands},
    {'^', 14, 15, kBothOperands},
    {'&', 16, 17, kBothOperands},
    {OP_EQUAL, 18, 19, kBothOperands},
    {OP_NOTEQUAL, 18, 19, kBothOperands},
    {'<', 20, 21, kBothOperands},
    {'>', 20, 21, kBothOperands},
    {OP_LEQ, 20, 21, kBothOperands},
    {OP_GEQ, 20, 21, kBothOperands},
    {OP_LSH, 22, 23, kBothOperands},
    {OP_RSH, 22, 23, kBothOperands},
    {'+', 24, 25, kBothOperands},
    {'-', 24, 25, kBothOperands},
    {'*', 26, 27, kBothOperands},
    {'/', 26, 27, kBothOperands},
    {'%', 26, 27, kBothOperands},
    // Prefix operators bind to the right, so "! !1" reads as !(!1).
    {'!', 29, 28, kRightOperand},
    {'~', 29, 28, kRightOperand},
    // The end of the expression and ')' reduce everything down to the base or the '('.
    {OP_END, 0, 0, 0},
    {')', 0, 0, 0},
};

// '+' and '-' in front of an operand, where no value waits on their left: bind like '!'.
constexpr OperatorRule kPrefixSign = {0, 29, 28, kRightOperand};

// Null means that the token is no operator, which Parse reports as an invalid character. '(' is
// not in the table because Parse handles it before looking here.
const OperatorRule* FindOperator(int op)
{
    for (const OperatorRule& rule : kOperators)
        if (rule.op == op)
            return &rule;
    return nullptr;
}

// The operator-priority parser of one #if expression: a stack of waiting operators, each with the
// value on its right, above a base entry that holds the first operand.
class IfExpression {
public:
    explicit IfExpression(PpState& s) : m_s(s), m_pedantic(s.opts->pedantic != 0)
    {
        // The reservation only saves early growth. Deeper expressions still reallocate the vector,
        // so a reference to an entry must not be used after a push.
        m_stack.reserve(20);
        m_stack.push_back(Entry{0, 0, 0, false, 0});
    }

    // The value of the expression; 0 after an error, with the rest of the line discarded.
    int64_t Parse();

private:
    // Each returns false after reporting an error.
    // Places an operand on the top entry, which must not hold one yet.
    bool Operand(int64_t value, bool unsignedp);
    bool Reduce(int arriving);
    bool ReduceConditional();
    bool CloseParenthesis();
    bool End(int64_t& value);
    void Push(const Token& t, const OperatorRule& rule);
    // Computes `l op r` into v; false after an error.
    bool Evaluate(const Entry& l, const Entry& r, int64_t& v, bool& vUnsigned);
    // Returns false so that a failing step can report and return in one statement.
    bool Fail(Diag id)
    {
        Report(m_s, id);
        return false;
    }
    // Only reports. The caller has already stored, or goes on to store, the wrapped result, and
    // evaluation continues.
    void Overflow()
    {
        if (!m_skipEvaluation && m_pedantic)
            Report(m_s, Diag::kIntegerOverflow);
    }

    PpState& m_s;
    std::vector<Entry> m_stack;
    // Above 0 while the operand being read cannot change the result: nothing is reported then.
    int m_skipEvaluation = 0;
    bool m_pedantic;
};

// Within the switch, `continue` moves on to the next token, while `break` means an error was
// reported and leads to the code after it, which discards the line and returns 0. Success returns
// only from the OP_END case.
int64_t IfExpression::Parse()
{
    for (;;) {
        const Token t = Lex(m_s, m_skipEvaluation);
        const Entry& top = m_stack.back();
        const OperatorRule* rule = nullptr;
        switch (t.op) {
        case OP_INT:
        case OP_CHAR:
            if (!Operand(t.value, t.unsignedp))
                break;
            continue;
        case OP_ERROR:
            break;
        case '(':
            // A parenthesis directly after a value is refused. This is also what happens to
            // `FOO(1)` when FOO is not defined: the name becomes 0 and '(' follows it.
            if (top.flags & kHaveValue) {
                Fail(Diag::kSyntaxErrorInIf);
                break;
            }
            // The new entry acts as a base for the inner expression: it holds the first inner
            // operand and its priority 0 protects the outer operators from being reduced.
            m_stack.push_back(Entry{'(', 0, 0, false, 0});
            continue;
        default:
            // In `2 - -3` the first '-' finds the value 2 and is binary. Its own entry has no
            // value yet when the second arrives, so that one is a prefix sign and is reduced
            // first, giving 2 - (-3) = 5.
            rule = (t.op == '+' || t.op == '-') && !(top.flags & kHaveValue) ? &kPrefixSign : FindOperator(t.op);
            if (!rule) {
                Fail(Diag::kInvalidCharacterInIf);
                break;
            }
            // Must come before the three cases below: ')' and the end expect a fully reduced
            // level, and Push reads the top value as the finished left operand.
            if (!Reduce(rule->arriving))
                break;
            if (t.op == ')') {
                if (!CloseParenthesis())
                    break;
                continue;
            }
            if (t.op == OP_END) {
                int64_t value = 0;
                if (!End(value))
                    break;
                return value;
            }
            Push(t, *rule);
            continue;
        }
        SkipRestOfLine(m_s);
        return 0;
    }
}

bool IfExpression::Operand(int64_t value, bool unsignedp)
{
    Entry& top = m_stack.back();
    if (top.flags & kHaveValue)
        return Fail(Diag::kSyntaxErrorInIf);
    top.value = value;
    top.unsignedp = unsignedp;
    top.flags |= kHaveValue;
    return true;
}

void IfExpression::Push(const Token& t, const OperatorRule& rule)
{
    // Short circuit: the operand that cannot change the result is read without evaluating it.
    const Entry& top = m_stack.back();
    // A counter rather than a flag, so skipped operands can nest. Each increment has one matching
    // decrement when the operator is reduced, or at ':' for a false condition. In `0 && 1/0` the
    // count is 1 during the division, and reducing && returns it to 0.
    if (top.flags & kHaveValue) {
        if ((t.op == OP_OR && top.value) || (t.op == OP_AND && !top.value) || (t.op == '?' && !top.value))
            ++m_skipEvaluation;
    }
    if (t.op == ':') {
        // The '?' entry holds the chosen-if-true branch; the condition lies below it.
        if (top.op == '?' && m_stack.size() >= 2) {
            // The skipped side changes over here. A true condition starts skipping now, until
            // ReduceConditional; a false one ends the skipping that '?' began.
            if (m_stack[m_stack.size() - 2].value)
                ++m_skipEvaluation;
            else
                --m_skipEvaluation;
        }
    }
    m_stack.push_back(Entry{t.op, rule.waiting, rule.operands, false, 0});
}

// Applies waiting operators from the top down until one binds no tighter than the arriving one. An
// entry with a priority above 0 is never the base, so there is always an entry below it for the
// left operand.
bool IfExpression::Reduce(int arriving)
{
    while (m_stack.back().rprio > arriving) {
        Entry& r = m_stack.back();
        Entry& l = m_stack[m_stack.size() - 2];
        if ((r.flags & kRightOperand) && !(r.flags & kHaveValue))
            return Fail(Diag::kMissingRightOperand);
        // Catches input such as `* 2`. Prefix operators do not set kLeftOperand, so they pass, and
        // Evaluate recognises them by the missing value on the left.
        if ((r.flags & kLeftOperand) && !(l.flags & kHaveValue))
            return Fail(Diag::kMissingLeftOperand);
        if (r.op == ':') {
            if (!ReduceConditional())
                return false;
            continue;
        }
        int64_t v = 0;
        bool vUnsigned = false;
        if (!Evaluate(l, r, v, vUnsigned))
            return false;
        l.value = v;
        l.unsignedp = vUnsigned;
        // Set only after Evaluate, which reads this flag to tell a prefix operator from a binary
        // one. For a prefix operator this is the moment the entry below gets its operand.
        l.flags |= kHaveValue;
        m_stack.pop_back();
    }
    return true;
}

// Works on three entries: the condition, '?' holding the true branch and ':' holding the false
// branch. The result replaces the condition and the other two are popped.
bool IfExpression::ReduceConditional()
{
    const Entry& r = m_stack.back();
    const Entry& l = m_stack[m_stack.size() - 2];
    if (m_stack.size() < 3 || l.op != '?')
        return Fail(Diag::kColonWithoutQuestion);
    Entry& cond = m_stack[m_stack.size() - 3];
    if (!(cond.flags & kHaveValue) || !(l.flags & kHaveValue))
        return Fail(Diag::kBadConditional);
    // Undoes the increment made at ':' and must test the condition before the next statement
    // overwrites it with the result.
    if (cond.value)
        --m_skipEvaluation;
    cond.value = cond.value ? l.value : r.value;
    // The result is unsigned if either branch is, whichever is chosen, so `(1 ? -1 : 0u) > 0` is
    // true.
    cond.unsignedp = l.unsignedp || r.unsignedp;
    m_stack.pop_back();
    m_stack.pop_back();
    return true;
}

bool IfExpression::CloseParenthesis()
{
    const Entry& top = m_stack.back();
    // Parse has just reduced with priority 0, so the top is either the innermost '(' or the base.
    // `1)` fails because it finds the base, and `()` because there is no value.
    if (top.op != '(' || !(top.flags & kHaveValue) || m_stack.size() < 2)
        return Fail(Diag::kMismatchedParentheses);
    // Copied because popping the entry invalidates the reference.
    const Entry inner = top;
    m_stack.pop_back();
    // The value inside the parentheses is an operand of the entry below.
    return Operand(inner.value, inner.unsignedp);
}

bool IfExpression::End(int64_t& value)
{
    // Reduction stops at an open '(', so one that was never closed is still on the stack here. An
    // empty expression gets past this and fails on the missing value below.
    for (const Entry& e : m_stack)
        if (e.op == '(')
            return Fail(Diag::kMismatchedParentheses);
    if (m_stack.size() != 1)
        return Fail(Diag::kInternalIfStack);
    if (!(m_stack[0].flags & kHaveValue))
        return Fail(Diag::kIfWithoutExpression);
    value = m_stack[0].value;
    return true;
}

// Reduce passes vUnsigned in as false, so comparisons, '!', && and || yield a signed 0 or 1
// without setting it. Unsigned arithmetic uses the uint64_t copies, which wrap by definition.
bool IfExpression::Evaluate(const Entry& l, const Entry& r, int64_t& v, bool& vUnsigned)
{
    const int64_t a = l.value;
    const int64_t b = r.value;
    const bool unsignedp = l.unsignedp || r.unsignedp;
    const uint64_t ua = static_cast<uint64_t>(a);
    const uint64_t ub = static_cast<uint64_t>(b);
    const bool prefix = !(l.flags & kHaveValue);
    switch (r.op) {
    case '!':
    case '~':
        // A value on the left means input such as `1 ! 2`.
        if (!prefix)
            return Fail(Diag::kUnaryWithLeftOperand);
        if (r.op == '!') {
            v = b == 0;
        } else {
            v = static_cast<int64_t>(~ub);
            vUnsigned = r.unsignedp;
        }
        return true;
    case '+':
    case '-':
        if (prefix) {
            if (r.op == '-') {
                if (!r.unsignedp && b == INT64_MIN)
                    Overflow();
                v = static_cast<int64_t>(0 - ub);
            } else {
                v = b;
            }
            vUnsigned = r.unsignedp;
            return true;
        }
        // The overflow builtins store the wrapped result in v even when they return true, so v is
        // valid in each branch.
        if (unsignedp)
            v = static_cast<int64_t>(r.op == '+' ? ua + ub : ua - ub);
        else if (r.op == '+' ? __builtin_add_overflow(a, b, &v) : __builtin_sub_overflow(a, b, &v))
            Overflow();
        vUnsigned = unsignedp;
        return true;
    case '*':
        if (unsignedp)
            v = static_cast<int64_t>(ua * ub);
        else if (__builtin_mul_overflow(a, b, &v))
            Overflow();
        vUnsigned = unsignedp;
        return true;
    case '/':
    case '%': {
        uint64_t divisor = ub;
        int64_t sdivisor = b;
        // While skipping, a zero divisor is replaced by 1 so that the division can run without
        // trapping; the result is not used.
        if (b == 0) {
            divisor = 1;
            sdivisor = 1;
            // Like every error, it fails the expression and the group is skipped.
            if (!m_skipEvaluation)
                return Fail(Diag::kDivisionByZeroInIf);
        }
        if (unsignedp) {
            v = static_cast<int64_t>(r.op == '/' ? ua / divisor : ua % divisor);
        } else if (a == INT64_MIN && sdivisor == -1) {
            // The quotient does not fit: wrap, and say so instead of trapping.
            if (!m_skipEvaluation)
                Report(m_s, Diag::kQuotientOverflow);
            v = r.op == '/' ? INT64_MIN : 0;
        } else {
            v = r.op == '/' ? a / sdivisor : a % sdivisor;
        }
        vUnsigned = unsignedp;
        return true;
    }
    case OP_LSH:
    case OP_RSH: {
        bool left = r.op == OP_LSH;
        uint64_t count = ub;
        // A negative signed count shifts the other way, so 8 >> -1 is 16. INT64_MIN cannot be
        // negated, and 64 stands in for it because all counts from 64 up give the same result.
        if (!r.unsignedp && b < 0) {
            left = !left;
            count = b == INT64_MIN ? 64 : static_cast<uint64_t>(-b);
        }
        if (left) {
            // C++ leaves shifts of a 64-bit value by 64 or more undefined, so they are settled by
            // hand: 0 to the left, and to the right 0 or, for a negative signed value, -1.
            if (count >= 64) {
                if (!l.unsignedp && a != 0)
                    Overflow();
                v = 0;
            } else {
                v = static_cast<int64_t>(ua << count);
                // Shifting back reveals lost bits or a changed sign: 1 << 63 becomes INT64_MIN,
                // which shifts back to -1 rather than 1.
                if (!l.unsignedp && (v >> count) != a)
                    Overflow();
            }
        } else if (count >= 64) {
            v = (l.unsignedp || a >= 0) ? 0 : -1;
        } else {
            v = l.unsignedp ? static_cast<int64_t>(ua >> count) : (a >> count);
        }
        // Unlike in the other binary operators, the count's signedness has no influence, so -1 >>
        // 1u stays -1.
        vUnsigned = l.unsignedp;
        return true;
    }
    // One unsigned operand makes the comparison unsigned: -1 < 0u is false because -1 becomes
    // UINT64_MAX. Equality further down needs no such split, since equal bits are equal either
    // way.
    case '<':
        v = unsignedp ? ua < ub : a < b;
        return true;
    case '>':
        v = unsignedp ? ua > ub : a > b;
        return true;
    case OP_LEQ:
        v = unsignedp ? ua <= ub : a <= b;
        return true;
    case OP_GEQ:
        v = unsignedp ? ua >= ub : a >= b;
        return true;
    case OP_EQUAL:
        v = a == b;
        return true;
    case OP_NOTEQUAL:
        v = a != b;
        return true;
    case '&':
        v = a & b;
        vUnsigned = unsignedp;
        return true;
    case '|':
        v = a | b;
        vUnsigned = unsignedp;
        return true;
    case '^':
        v = a ^ b;
        vUnsigned = unsignedp;
        return true;
    case OP_AND:
        v = a && b;
        // Tests the same left value that Push tested when it began skipping, so the count
        // balances. OP_OR mirrors this with the opposite condition.
        if (!a)
            --m_skipEvaluation;
        return true;
    case OP_OR:
        v = a || b;
        if (a)
            --m_skipEvaluation;
        return true;
    case ',':
        if (m_pedantic)
            Report(m_s, Diag::kCommaInIf);
        v = b;
        vUnsigned = r.unsignedp;
        return true;
    // A '?' that never met its ':' ends up here, as in `1 ? 2`, since only a ':' entry leads to
    // ReduceConditional.
    default:
        if (r.op >= ' ' && r.op <= '~')
            Report(m_s, Diag::kUnimplementedOperator, r.op);
        else
            Report(m_s, Diag::kUnimplementedOperatorCode, r.op);
        return false;
    }
}

}  // namespace

// Each call uses a new parser, so no stack or skip count carries over between directives. The
// signedness of the result is dropped, and an error gives the same 0 as a false expression.
int64_t ParseExpr(PpState& s)
{
    return IfExpression(s).Parse();
}

}  // namespace zpp
