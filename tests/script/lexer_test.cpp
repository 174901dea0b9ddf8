// The lexer: token streams of expression texts, the decimal comma, line markers and refusals.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/script/script_messages.h"
#include "tests/script/script_test_util.h"

namespace {

using scripttest::Tokens;
using Stream = std::vector<std::string>;

// Each expected string is the token's type name, a blank, then the token's text. The end of input
// isn't listed, so a text with nothing but blanks or comments expects an empty stream.
struct TokenCase {
    const char* text;
    Stream tokens;
};

// The rows fix rules that are easy to break. A comma is read as a decimal point even between
// arguments, so "atan2(1,2)" holds the one number 1.2. An exponent takes no sign: "1e-5" is cut
// into 1e, minus and 5. There are no shift, increment or arrow tokens, so "<<=" gives "<" and
// "<=". Keywords match by exact case, which leaves "and" and "IF" as identifiers. A malformed
// character constant comes out as an ERROR token instead of being thrown, so the parser has to
// refuse it.
const TokenCase kTokenCases[] = {
    {"1,5", {"FLOATCONSTANT 1.5"}},
    {"atan2(1,2)", {"IDENTIFIER atan2", "LPAREN (", "FLOATCONSTANT 1.2", "RPAREN )"}},
    {"P1 AND P2", {"IDENTIFIER P1", "AND_OP AND", "IDENTIFIER P2"}},
    {"P1 and P2", {"IDENTIFIER P1", "IDENTIFIER and", "IDENTIFIER P2"}},
    {"P1 OR P2 || P3 && P4",
     {"IDENTIFIER P1", "OR_OP OR", "IDENTIFIER P2", "OR_OP ||", "IDENTIFIER P3", "AND_OP &&", "IDENTIFIER P4"}},
    {"0x1Fu 0XaL", {"HEXCONSTANT 0x1Fu", "HEXCONSTANT 0XaL"}},
    {"010", {"INTCONSTANT 010"}},
    {"1e-5", {"FLOATCONSTANT 1e", "SUB -", "INTCONSTANT 5"}},
    {"1.5e3f 2E7 3.L", {"FLOATCONSTANT 1.5e3f", "FLOATCONSTANT 2E7", "FLOATCONSTANT 3.L"}},
    {". ,", {"FLOATCONSTANT .", "FLOATCONSTANT ."}},
    {",5", {"FLOATCONSTANT .5"}},
    {"a // comment + b\n+ c", {"IDENTIFIER a", "ADD +", "IDENTIFIER c"}},
    {"a /* x\ny */ + b", {"IDENTIFIER a", "ADD +", "IDENTIFIER b"}},
    {"a /* unterminated", {"IDENTIFIER a"}},
    {"<<= >> ++ -> *=", {"LT <", "LE_OP <=", "GT >", "GT >", "ADD +", "ADD +", "SUB -", "GT >", "MUL *", "ASSIGN ="}},
    {"/= / ? :", {"DIV_ASSIGN /=", "DIV /", "CONDITIONAL ?", "COLON :"}},
    {">= > <= < == = != ! ; { } ( ) [ ] ~ ^ % & |",
     {"GE_OP >=",      "GT >",          "LE_OP <=",      "LT <",     "EQ_OP ==",      "ASSIGN =",    "NE_OP !=",
      "BOOLEAN_NOT !", "SEMICOLON ;",   "LCURLY {",      "RCURLY }", "LPAREN (",      "RPAREN )",    "LBRACKET [",
      "RBRACKET ]",    "BITWISE_NOT ~", "BITWISE_XOR ^", "MOD %",    "BITWISE_AND &", "BITWISE_OR |"}},
    {"A::B :C", {"IDENTIFIER A::B", "COLON :", "IDENTIFIER C"}},
    {"_x9 if else while for goto break continue return IF",
     {"IDENTIFIER _x9", "IF if", "ELSE else", "WHILE while", "FOR for", "GOTO goto", "BREAK break", "CONTINUE continue",
      "RETURN return", "IDENTIFIER IF"}},
    {"'x' '\\n' '\\''", {"CHARCONSTANT x", "CHARCONSTANT \n", "CHARCONSTANT '"}},
    {"\"a\\tb\\\"c\\q\"", {"STRING_LITERAL a\tb\"cq"}},
    {"'ab'", {"ERROR 'ab"}},
    {"#pragma once\nP1", {"IDENTIFIER P1"}},
    {"", {}},
    {" \t\r\n\f", {}},
};

class LexerTokens : public ::testing::TestWithParam<TokenCase> {};

TEST_P(LexerTokens, CutsTextIntoTokens)
{
    // The lexer writes into the text it reads, so it gets a copy here, and the failure message
    // prints the untouched table text.
    std::string text = GetParam().text;
    EXPECT_EQ(Tokens(text), GetParam().tokens) << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(Table, LexerTokens, ::testing::ValuesIn(kTokenCases));

// The comma is overwritten in place by a point, which keeps the length and the offsets. A caller
// that needs the original spelling must keep a copy of it.
TEST(Lexer, DecimalCommaIsRewrittenInTheCallersText)
{
    std::string text = "P1 + 1,5";
    Tokens(text);
    EXPECT_EQ(text, "P1 + 1.5");
}

TEST(Lexer, LinesCountFromTheStartLineAndFollowLineMarkers)
{
    std::string text = "P1\nP2\n#line 40 \"prog.kp\" 7\nP3\n\nP4 /* a\nb */ P5";
    CParser parser(CFunctionRegistry::Library());
    parser.StartLexer(text.data(), 3, 9);
    std::vector<std::pair<std::string, int>> seen;
    // Text and line are copied out of the token before the next call, so the collected list
    // doesn't depend on how long a returned token stays valid.
    for (const TOKEN* token = &parser.NextToken(); token->type != TOKEN_EOF; token = &parser.NextToken()) {
        seen.emplace_back(token->text, token->line);
        EXPECT_EQ(token->owner, 9);
    }
    // The line after "#line n" is line n - 1: lines count from 0 after a marker.
    const std::vector<std::pair<std::string, int>> expected = {
        {"P1", 3}, {"P2", 4}, {"P3", 39}, {"P4", 41}, {"P5", 42}};
    EXPECT_EQ(seen, expected);
}

// After a marker, start is no longer an offset into the given text: P1 sits at index 19 here but
// reports a position counted on from the marker's 100.
TEST(Lexer, LineMarkerSetsTheCharacterPosition)
{
    std::string text = "#line 5 \"a.kp\" 100\nP1";
    CParser parser(CFunctionRegistry::Library());
    parser.StartLexer(text.data(), 0, 0);
    const TOKEN& token = parser.NextToken();
    EXPECT_EQ(token.line, 4);
    EXPECT_EQ(token.start, 103);  // 100 + 1, then the newline's two
}

// Columns count from 0. The tab fills 0 to 3, P1 takes 4 and 5, two blanks take 6 and 7, and P2
// begins at 8.
TEST(Lexer, ColumnsCountTabsAsFour)
{
    std::string text = "\tP1  P2";
    CParser parser(CFunctionRegistry::Library());
    parser.StartLexer(text.data(), 0, 0);
    EXPECT_EQ(parser.NextToken().column, 4);
    EXPECT_EQ(parser.NextToken().column, 8);
}

struct LexFailureCase {
    const char* text;
    int messageId;
};

// Id 75 covers characters that begin no token as well as strings that are never closed. Overlong
// names give 62, while overlong numbers and strings give 63, so the kind of token decides the id
// and not the length alone.
const LexFailureCase kLexFailures[] = {
    {"$", 75},
    {"P1 @ 2", 75},
    {"`", 75},
    {"\\", 75},
    {"# 5", 75},
    {"\x01", 75},
    {"\xC3\xA9", 75},                          // bytes above 127 are no letters
    {"\"abc", 75},                             // unterminated
    {"\"ab\ncd\"", 75},                        // newline inside
    {"\"ab\\", 75},                            // backslash at the very end
    {"P0000000000000000000000000000001", 62},  // 32 characters: would be cut to P0
    {"12345678901234567890123456789012", 63},  // numbers keep all their digits or are refused
    {"\"0123456789012345678901234567890123\"", 63},
};

class LexerFailures : public ::testing::TestWithParam<LexFailureCase> {};

// The refusal may come after good tokens, as in "P1 @ 2", so the loop reads on until something is
// thrown or the text ends. The throw is checked apart from the message id because the last id
// outlives a single parser and could stem from an earlier case.
TEST_P(LexerFailures, RefuseWithMessage)
{
    std::string text = GetParam().text;
    CParser parser(CFunctionRegistry::Library());
    parser.StartLexer(text.data(), 12, 0);
    bool failed = false;
    try {
        while (parser.NextToken().type != TOKEN_EOF) {
        }
    } catch (const CParseFailure&) {
        failed = true;
    }
    EXPECT_TRUE(failed) << GetParam().text;
    EXPECT_EQ(ScriptLastMessageId(), GetParam().messageId) << GetParam().text;
    EXPECT_EQ(parser.CurrentToken().type, TOKEN_ERROR);
}

INSTANTIATE_TEST_SUITE_P(Table, LexerFailures, ::testing::ValuesIn(kLexFailures));

// This is the longest name accepted. One character more is refused with message 62 in the table
// above, never shortened.
TEST(Lexer, ThirtyOneCharacterNamesAreKept)
{
    std::string text = "abcdefghijklmnopqrstuvwxyz01234";
    EXPECT_EQ(Tokens(text), Stream{"IDENTIFIER abcdefghijklmnopqrstuvwxyz01234"});
}

// Lookup is case-sensitive and gives -1 for an unknown name. EPSILON isn't a token either, so
// Build passes over it: four names parted by comma, tab and newline leave three bits set.
TEST(Lexer, TokenNamesResolveExactly)
{
    EXPECT_EQ(CParserSet::TokenFromName("TOKEN_IDENTIFIER"), 0);
    EXPECT_EQ(CParserSet::TokenFromName("TOKEN_EOF"), 96);
    EXPECT_EQ(CParserSet::TokenFromName("TOKEN_CONDITIONAL"), 15);
    EXPECT_EQ(CParserSet::TokenFromName("token_eof"), -1);
    EXPECT_EQ(CParserSet::TokenFromName("EPSILON"), -1);
    const CParserSet::TokenSet set = CParserSet::Build("TOKEN_ADD,TOKEN_SUB\tEPSILON\nTOKEN_EOF");
    EXPECT_EQ(set.count(), 3u);
    EXPECT_TRUE(set.test(TOKEN_SUB));
}

}  // namespace
