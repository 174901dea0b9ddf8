// The lexer of the control language: cuts an expression text into tokens. A comma after digits is a
// decimal point, AND and OR are && and ||, "#line" markers of preprocessed text set the line, and
// "#pragma" lines and C comments are skipped.
#include <cstdint>
#include <cstring>

#include "core/script/parser.h"
#include "core/script/script_messages.h"
#include "platform/text.h"

namespace {

// Classification is plain ASCII whatever the locale: bytes above 127 are no letters.
bool IsLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
using platform::IsHexDigit;
bool IsDigit(char c)
{
    return platform::IsAsciiDigit(c);
}

struct Keyword {
    const char* text;
    MY_TOKEN_TYPE type;
};
// Compared case-sensitively: "and" is an identifier, "AND" the logical and.
constexpr Keyword kKeywords[] = {
    {"break", TOKEN_BREAK},   {"continue", TOKEN_CONTINUE}, {"else", TOKEN_ELSE},
    {"for", TOKEN_FOR},       {"goto", TOKEN_GOTO},         {"if", TOKEN_IF},
    {"return", TOKEN_RETURN}, {"while", TOKEN_WHILE},       {"AND", TOKEN_AND_OP},
    {"OR", TOKEN_OR_OP},
};

struct Operator {
    const char* text;
    MY_TOKEN_TYPE type;
};
// Tested in this order; the first match wins, so the two-character forms come first.
constexpr Operator kOperators[] = {
    {">=", TOKEN_GE_OP},      {">", TOKEN_GT},          {"<=", TOKEN_LE_OP},      {"<", TOKEN_LT},
    {"+", TOKEN_ADD},         {"-", TOKEN_SUB},         {"*", TOKEN_MUL},         {"%", TOKEN_MOD},
    {"&&", TOKEN_AND_OP},     {"&", TOKEN_BITWISE_AND}, {"^", TOKEN_BITWISE_XOR}, {"||", TOKEN_OR_OP},
    {"|", TOKEN_BITWISE_OR},  {"==", TOKEN_EQ_OP},      {"=", TOKEN_ASSIGN},      {"!=", TOKEN_NE_OP},
    {"!", TOKEN_BOOLEAN_NOT}, {";", TOKEN_SEMICOLON},   {"{", TOKEN_LCURLY},      {"}", TOKEN_RCURLY},
    {",", TOKEN_COMMA},       {":", TOKEN_COLON},       {"(", TOKEN_LPAREN},      {")", TOKEN_RPAREN},
    {"[", TOKEN_LBRACKET},    {"]", TOKEN_RBRACKET},    {".", TOKEN_FIELD},       {"~", TOKEN_BITWISE_NOT},
    {"?", TOKEN_CONDITIONAL},
};

struct Escape {
    char letter;
    char value;
};
constexpr Escape kEscapes[] = {
    {'"', '"'},  {'\'', '\''}, {'0', '\0'}, {'?', '?'},  {'\\', '\\'}, {'a', '\a'},
    {'b', '\b'}, {'f', '\f'},  {'n', '\n'}, {'r', '\r'}, {'t', '\t'},  {'v', '\v'},
};

char EscapeValue(char letter)
{
    for (const Escape& escape : kEscapes)
        if (escape.letter == letter)
            return escape.value;
    return letter;  // any other character stands for itself
}

// Line numbers and positions a marker may set: far beyond any program, and far enough below
// INT_MAX that counting on from them can't overflow.
constexpr int64_t kMaxMarkerNumber = 1000000000;

// Failure codes for a token longer than a record keeps: numbers and literals are constants.
constexpr int kCodeOverlongIdentifier = PROD_PRIMARY;
constexpr int kCodeOverlongConstant = PROD_CONSTANT;

}  // namespace

void CParser::StartLexer(char* text, int line, int owner)
{
    m_text = text;
    m_pos = 0;
    m_line = line;
    m_column = 0;
    m_charPos = 0;
    m_owner = owner;
    m_token = TOKEN();
}

char CParser::Peek(int ahead) const
{
    // Never looks past the terminating zero: each step ahead is taken only over a non-zero byte.
    for (int i = 0; i < ahead; ++i)
        if (m_text[m_pos + i] == '\0')
            return '\0';
    return m_text[m_pos + ahead];
}

void CParser::Advance()
{
    if (m_text[m_pos] == '\0')
        return;
    ++m_pos;
    ++m_column;
    ++m_charPos;
}

void CParser::Collect(char c)
{
    if (m_scratchLength < static_cast<int>(sizeof m_scratch) - 1)
        m_scratch[m_scratchLength] = c;
    ++m_scratchLength;
}

void CParser::FinishToken(MY_TOKEN_TYPE type)
{
    m_token.type = type;
    const int kept = m_scratchLength < kMaxTokenText ? m_scratchLength : kMaxTokenText;
    std::memcpy(m_token.text, m_scratch, static_cast<size_t>(kept));
    m_token.text[kept] = '\0';
}

void CParser::LexFailure(int code)
{
    FinishToken(TOKEN_ERROR);
    RefuseAt(m_token.text, m_token.line, code);
}

const TOKEN& CParser::NextToken()
{
    for (;;) {
        m_token.line = m_line;
        m_token.column = m_column;
        m_token.start = m_charPos;
        m_token.owner = m_owner;
        m_scratchLength = 0;

        const char c = m_text ? m_text[m_pos] : '\0';
        switch (c) {
        case '\0':
            FinishToken(TOKEN_EOF);
            return m_token;
        case '\n':
            ++m_line;
            m_column = 0;
            m_charPos += 2;
            ++m_pos;
            continue;
        case '\r':
            m_column = 0;
            ++m_pos;
            continue;
        case '\t':
            m_column += 4;
            ++m_charPos;
            ++m_pos;
            continue;
        case '\f':
            ++m_line;
            ++m_charPos;
            ++m_pos;
            continue;
        case ' ':
            ++m_column;
            ++m_charPos;
            ++m_pos;
            continue;
        default:
            break;
        }

        if (IsLetter(c) || c == '_') {
            ScanIdentifier();
        } else if (IsDigit(c) || c == '.' || c == ',') {
            ScanNumber();
        } else if (c == '"') {
            ScanString();
        } else if (c == '\'') {
            ScanCharConstant();
        } else if (c == '/') {
            if (!ScanSlash())
                continue;
        } else if (c == '#') {
            if (!ScanDirective())
                continue;
        } else if (std::strchr("><+-*%&^|=!;{}:()[]~?", c)) {
            ScanOperator();
        } else {
            Collect(c);
            Advance();
            LexFailure(kCodeUnrecognizedCharacter);
        }
        return m_token;
    }
}

void CParser::ScanIdentifier()
{
    for (;;) {
        const char c = Peek(0);
        if (IsLetter(c) || IsDigit(c) || c == '_') {
            Collect(c);
            Advance();
        } else if (c == ':' && Peek(1) == ':') {
            Collect(':');
            Collect(':');
            Advance();
            Advance();
        } else {
            break;
        }
    }
    // A longer name would reach the parser cut short and mean another name (P0...01 read as P0).
    if (m_scratchLength > kMaxTokenText)
        LexFailure(kCodeOverlongIdentifier);
    FinishToken(TOKEN_IDENTIFIER);
    for (const Keyword& keyword : kKeywords) {
        if (std::strcmp(m_token.text, keyword.text) == 0) {
            m_token.type = keyword.type;
            break;
        }
    }
}

void CParser::ScanNumber()
{
    MY_TOKEN_TYPE type = TOKEN_INTCONSTANT;
    auto takeDigits = [this] {
        while (IsDigit(Peek(0))) {
            Collect(Peek(0));
            Advance();
        }
    };
    auto takeSuffix = [this](const char* suffixes) {
        const char c = Peek(0);
        if (c != '\0' && std::strchr(suffixes, c)) {
            Collect(c);
            Advance();
        }
    };

    if (Peek(0) == '0' && (Peek(1) == 'x' || Peek(1) == 'X')) {
        Collect(Peek(0));
        Advance();
        Collect(Peek(0));
        Advance();
        while (IsHexDigit(Peek(0))) {
            Collect(Peek(0));
            Advance();
        }
        takeSuffix("uUlL");
        type = TOKEN_HEXCONSTANT;
    } else {
        takeDigits();
        const char c = Peek(0);
        if (c == 'E' || c == 'e') {
            // The exponent has no sign: 1e-5 is the number 1e, a minus and 5.
            Collect(c);
            Advance();
            takeDigits();
            takeSuffix("fFlL");
            type = TOKEN_FLOATCONSTANT;
        } else if (c == '.' || c == ',') {
            // The decimal comma becomes a point in the text itself, so a later reader sees 1.5.
            m_text[m_pos] = '.';
            Collect('.');
            Advance();
            takeDigits();
            const char e = Peek(0);
            if (e == 'E' || e == 'e') {
                Collect(e);
                Advance();
                takeDigits();
            }
            takeSuffix("fFlL");
            type = TOKEN_FLOATCONSTANT;
        }
    }
    if (m_scratchLength > kMaxTokenText)
        LexFailure(kCodeOverlongConstant);
    FinishToken(type);
}

void CParser::ScanString()
{
    Advance();  // opening quote
    for (;;) {
        char c = Peek(0);
        if (c == '\0' || c == '\n' || c == '\f' || c == '\r')
            LexFailure(kCodeUnrecognizedCharacter);
        Advance();
        if (c == '"')
            break;
        if (c == '\\') {
            // A backslash at the very end leaves the literal unterminated.
            const char letter = Peek(0);
            if (letter == '\0')
                LexFailure(kCodeUnrecognizedCharacter);
            Advance();
            c = EscapeValue(letter);
        }
        Collect(c);
    }
    if (m_scratchLength > kMaxTokenText)
        LexFailure(kCodeOverlongConstant);
    FinishToken(TOKEN_STRING_LITERAL);
}

void CParser::ScanCharConstant()
{
    Advance();  // opening quote
    const char c = Peek(0);
    if (c == '\\' && Peek(1) != '\0') {
        const char letter = Peek(1);
        Advance();
        Advance();
        Collect(EscapeValue(letter));
        Advance();  // the closing quote, taken without a check
        FinishToken(TOKEN_CHARCONSTANT);
        return;
    }
    if (c != '\0' && Peek(1) == '\'') {
        Collect(c);
        Advance();
        Advance();
        FinishToken(TOKEN_CHARCONSTANT);
        return;
    }
    // Malformed: the quote and up to two more characters make an error token the parser refuses.
    Collect('\'');
    for (int i = 0; i < 2 && Peek(0) != '\0'; ++i) {
        Collect(Peek(0));
        Advance();
    }
    FinishToken(TOKEN_ERROR);
}

bool CParser::ScanSlash()
{
    const char next = Peek(1);
    if (next == '/') {
        while (Peek(0) != '\0' && Peek(0) != '\n')
            Advance();
        if (Peek(0) == '\n') {
            ++m_pos;
            ++m_line;
            m_column = 0;
            m_charPos += 2;
        }
        return false;
    }
    if (next == '*') {
        Advance();
        Advance();
        while (Peek(0) != '\0') {
            if (Peek(0) == '*' && Peek(1) == '/') {
                Advance();
                Advance();
                break;
            }
            if (Peek(0) == '\n') {
                ++m_pos;
                ++m_line;
                m_column = 0;
                m_charPos += 2;
                continue;
            }
            Advance();
        }
        return false;
    }
    Collect('/');
    Advance();
    if (Peek(0) == '=') {
        Collect('=');
        Advance();
        FinishToken(TOKEN_DIV_ASSIGN);
    } else {
        FinishToken(TOKEN_DIV);
    }
    return true;
}

void CParser::ScanOperator()
{
    for (const Operator& op : kOperators) {
        const size_t length = std::strlen(op.text);
        if (std::strncmp(m_text + m_pos, op.text, length) == 0) {
            for (size_t i = 0; i < length; ++i) {
                Collect(Peek(0));
                Advance();
            }
            FinishToken(op.type);
            return;
        }
    }
}

bool CParser::ScanDirective()
{
    auto skipBlanks = [this] {
        while (Peek(0) == ' ' || Peek(0) == '\t')
            Advance();
    };
    auto skipRestOfLine = [this] {
        while (Peek(0) != '\0' && Peek(0) != '\n' && Peek(0) != '\f')
            Advance();
    };

    if (std::strncmp(m_text + m_pos, "#pragma", 7) == 0) {
        skipRestOfLine();
        return false;
    }
    if (std::strncmp(m_text + m_pos, "#line", 5) != 0) {
        Collect('#');
        Advance();
        LexFailure(kCodeUnrecognizedCharacter);
    }
    for (int i = 0; i < 5; ++i)
        Advance();
    skipBlanks();
    bool haveLine = false;
    int64_t number = 0;
    for (int digits = 0; digits < 15 && IsDigit(Peek(0)); ++digits) {
        number = number * 10 + (Peek(0) - '0');
        haveLine = true;
        Advance();
    }
    if (haveLine)
        m_line = static_cast<int>(number > kMaxMarkerNumber ? kMaxMarkerNumber : number) - 1;
    skipBlanks();
    if (Peek(0) == '"') {
        Advance();
        while (Peek(0) != '\0' && Peek(0) != '"' && Peek(0) != '\n')
            Advance();
        if (Peek(0) == '"')
            Advance();
    }
    skipBlanks();
    if (IsDigit(Peek(0))) {
        int64_t position = 0;
        while (IsDigit(Peek(0))) {
            position = position * 10 + (Peek(0) - '0');
            if (position > kMaxMarkerNumber)
                position = kMaxMarkerNumber;
            Advance();
        }
        m_charPos = static_cast<int>(position) + 1;
    }
    skipRestOfLine();
    // The newline that ends the marker counts too: the line after "#line n" is line n - 1.
    if (haveLine && (Peek(0) == '\n' || Peek(0) == '\f'))
        --m_line;
    return false;
}
