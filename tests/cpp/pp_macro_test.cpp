// Macros, conditional sections, #if arithmetic and the other directives of the preprocessor.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "tests/cpp/pp_test_util.h"

namespace {

// Checks macro expansion, conditional sections, #if arithmetic and other directives, mostly
// through tables of cases that compare complete output and message text. Each table feeds a
// parameterized test, which runs the program under the name p.kp and puts the expected first
// marker in front of the expected output. Later tests compare larger examples with white space
// removed, read the output back line by line to verify its numbering, and drive expansions into
// their limits. Empty lines in the expected texts matter, because they keep the following text on
// its source line.
std::string kMainName()
{
    return std::string(ZELVO_TEST_DATA_DIR) + "/cpp/main.kp";
}

// One program with its complete result. Since messages are compared whole, an empty string demands
// silence, and an additional warning fails the case.
struct Case {
    const char* name;
    std::string input;
    std::string output;    // after the main text's marker
    std::string messages;  // the whole message text
    int rc;
};

// Found by GoogleTest through the argument type; a failure then shows the case by its name.
void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.name;
}

// Carries no state of its own; it exists so that several tables can be run by the same test body.
class Preprocessed : public testing::TestWithParam<Case> {};

TEST_P(Preprocessed, GivesExactOutputAndMessages)
{
    const Case& c = GetParam();
    PpResult r = RunPp(c.input);
    // The marker is added here once, so the tables stay free of it and show only what the program
    // itself produces.
    EXPECT_EQ(r.out, MainMarker() + c.output);
    EXPECT_EQ(r.err, c.messages);
    EXPECT_EQ(r.rc, c.rc);
}

// GoogleTest requires these names to be unique within a table and free of blanks and punctuation.
std::string CaseName(const testing::TestParamInfo<Case>& info)
{
    return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(
    Macros, Preprocessed,
    testing::Values(
        Case{"ObjectLike", "#define XV 10\nG01 X XV\n", "\nG01 X 10\n", "", 0},
        Case{"UpperCaseDefine", "#DEFINE FEED 0.2\nF FEED\n", "\nF 0.2\n", "", 0},
        Case{"MixedCaseIsNotDirective", "#Define Q 1\nQ\n", "#Define Q 1\nQ\n", "", 0},
        // A separator (one blank) stands between tokens that could join, '-' and a name among them.
        Case{"FunctionLike", "#define f(a,b) a-b\nf(x,y)\n", "\nx- y\n", "", 0},
        Case{"NameWithoutParenStays", "#define f(x) [x]\nf + f(1)\n", "\nf +  [1]\n", "", 0},
        Case{"NoRecursion", "#define X X+1\nX\n", "\nX+1\n", "", 0},
        Case{"MutualNoRecursion", "#define A B\n#define B A\nA B\n", "\n\nA B\n", "", 0},
        Case{"Stringify", "#define str(x) #x\nstr( a   \"b  c\" )\n", "\n\"a \\\"b  c\\\"\"\n", "", 0},
        Case{"Paste", "#define cat(a,b) a##b\ncat(x, y) cat(x,)\n", "\nxy x\n", "", 0},
        Case{"NamedVariadic", "#define e(fmt, args...) g(fmt, ## args)\ne(1) e(1,2) e(1,2,3)\n",
             "\ng(1) g(1,2) g(1,2,3)\n", "", 0},
        Case{"ArgumentsPreExpanded", "#define N 5\n#define sq(x) x*x\nsq(N)\n", "\n\n5*5\n", "", 0},
        Case{"CallOverTwoLinesKeepsNumbering", "#define f(a) (a)\nf(1 +\n2)\nx\n", "\n(1 +\n2)\nx\n", "", 0},
        Case{"ParenOnNextLineCountsLine", "#define f(a) (a)\nf\n(1)\nx\n", "\n(1)\n\nx\n", "", 0},
        Case{"RedefinitionSameBodyIsSilent", "#define X 1 +  2\n#define X 1 + 2\nX\n", "\n\n1 + 2\n", "", 0},
        Case{"RedefinitionDifferentBodyWarns", "#define X 1\n#define X 2\nX\n", "\n\n2\n",
             "p.kp(2) : warning: `X' redefined\n"
             "p.kp(1) : warning: this is the location of the previous definition\n",
             0},
        Case{"UndefRemoves", "#define X 1\n#undef X\nX\n", "\n\nX\n", "", 0},
        Case{"UndefLineWarns", "#undef __LINE__\n__LINE__\n", "\n__LINE__\n",
             "p.kp(1) : warning: undefining `__LINE__'\n", 0},
        Case{"PredefinedNames", "__LINE__ __FILE__ __INCLUDE_LEVEL__ __STDC__\n", "1 \"p.kp\" 1 1\n", "", 0},
        Case{"TooManyArgs", "#define f(a) a\nf(1,2)\n", "\n1\n", "p.kp(2) : macro `f' used with too many (2) args\n",
             1},
        Case{"TooFewArgs", "#define f(a,b,c) a\nf(1,2)\n", "\n1\n", "p.kp(2) : macro `f' used with only 2 args\n", 1},
        Case{"UnterminatedCall", "#define f(a) a\nf(1\n", "\n", "p.kp(2) : unterminated macro call\n", 1},
        Case{"DuplicateParameter", "#define f(a,a) a\n", "\n", "p.kp(1) : duplicate argument name `a' in `#define'\n",
             1},
        Case{"StringifyNeedsParameter", "#define f(a) #b\n", "\n",
             "p.kp(1) : `#' operator should be followed by a macro argument name\n", 1},
        Case{"PasteAtStart", "#define f(a) ## a\n", "\n", "p.kp(1) : `##' at start of macro definition\n", 1},
        Case{"InvalidName", "#define 3x 1\n", "\n", "p.kp(1) : invalid macro name `3x'\n", 1},
        Case{"MissingName", "#define\n", "\n", "p.kp(1) : invalid macro name\n", 1},
        Case{"DefinedIsNoMacroName", "#define defined 1\n", "\n", "p.kp(1) : invalid macro name `defined'\n", 1}),
    CaseName);

INSTANTIATE_TEST_SUITE_P(
    Conditionals, Preprocessed,
    testing::Values(
        Case{"IfZeroElse", "#if 0\na\n#else\nb\n#endif\n", "\n\n\nb\n\n", "", 0},
        Case{"UpperCaseForms", "#IFDEF X\na\n#ELSE\nb\n#ENDIF\n", "\n\n\nb\n\n", "", 0},
        Case{"IfdefIfndef", "#define X\n#ifdef X\na\n#endif\n#ifndef X\nb\n#endif\n", "\n\na\n\n\n\n\n", "", 0},
        Case{"ElifChain", "#define V 2\n#if V == 1\none\n#elif V == 2\ntwo\n#elif V == 2\nagain\n#else\nelse\n#endif\n",
             "\n\n\n\ntwo\n\n\n\n\n\n", "", 0},
        Case{"NestedInSkippedGroup", "#if 0\n#if 1\na\n#else\nb\n#endif\n#else\nc\n#endif\n", "\n\n\n\n\n\n\nc\n\n", "",
             0},
        Case{"EightSkippedLinesGiveMarker", "#if 0\n1\n2\n3\n4\n5\n6\n7\n#endif\nz\n", "#line 9 \"p.kp\" 26\n\nz\n", "",
             0},
        Case{"SecondElseIsError", "#if 0\na\n#else\nb\n#else\nc\n#endif\n", "\n\n\nb\n\n\n\n",
             "p.kp(5) : `#else' after `#else'\n", 1},
        Case{"UnbalancedEndif", "#endif\n", "\n", "p.kp(1) : unbalanced `#endif'\n", 1},
        Case{"ElseWithoutIf", "#else\n", "\n", "p.kp(1) : `#else' not within a conditional\n", 1},
        Case{"ApostropheInSkippedGroup", "#if 0\ndon't\n#endif\nx\n", "\n\n\nx\n",
             "p.kp(2) : unterminated character constant\n", 1},
        Case{"OpenConditionalAtEndIsError", "a\n#ifdef NOPE\nb\n", "a\n",
             "p.kp(2) : unterminated conditional directive\n", 1},
        Case{"IfdefWithoutName", "#ifdef\n#endif\n", "\n\n", "p.kp(1) : warning: `#ifdef' with no argument\n", 0},
        Case{"LoneHashStays", "#\nx\n", "#\nx\n", "", 0}),
    CaseName);

INSTANTIATE_TEST_SUITE_P(
    OtherDirectives, Preprocessed,
    testing::Values(
        Case{"LineSetsNumberAndName", "#line 100 \"other.kp\"\nx 'y\n", "#line 99 \"other.kp\" 20\n\nx 'y\n",
             "other.kp(100) : unterminated character constant\n", 1},
        Case{"LineNameIsKeptForFile", "#line 50 \"o.kp\"\na\n\n\n\n\n\n\n\n\n\n__FILE__ __LINE__\n",
             "#line 49 \"o.kp\" 15\n\na\n\n\n\n\n\n\n\n\n\n\"o.kp\" 60\n", "", 0},
        Case{"HashNumberIsLine", "# 7 \"n.kp\"\n__LINE__\n", "#line 6 \"n.kp\" 10\n\n7\n", "", 0},
        Case{"LineNumberOnlyUsesEmptyLines", "#line 4\nx\n", "\n\n\nx\n", "", 0},
        Case{"LineNumberTooLarge", "#line 88888888888888888883\nx\n", "\nx\n",
             "p.kp(1) : line number out of range in `#line' command\n", 1},
        Case{"LineWithoutNumber", "#line x\n", "\n", "p.kp(1) : token after `#line' is not an integer\n", 1},
        Case{"BadLineFromMacroDropsWholeLine", "#define L 5 \"a\" 9 9\n#line L junk\nok\n", "\n\nok\n",
             "p.kp(2) : invalid format `#line' command\n", 1},
        Case{"ErrorDirective", "#error Chyba   v programu\n", "\n", "p.kp(1) : #error Chyba   v programu\n", 1},
        Case{"WarningDirective", "#warning check\n", "\n", "p.kp(1) : warning: #warning check\n", 0},
        Case{"PragmaOnceInMainText", "#pragma once\n", "#pragma once\n",
             "p.kp(1) : warning: `#pragma once' is obsolete\n"
             "p.kp(1) : warning: `#pragma once' outside include file\n",
             0},
        Case{"IdentStays", "#ident \"v1\"\n", "#ident \"v1\"\n", "", 0},
        Case{"AssertAndTest", "#assert machine(lathe)\n#if #machine(lathe) && !#machine(mill)\nyes\n#endif\n",
             "\n\nyes\n\n", "", 0},
        Case{"UnassertRemoves", "#assert m(a)\n#unassert m\n#if #m\nyes\n#endif\n", "\n\n\n\n\n", "", 0},
        Case{"IncludeLineReachesCompiler", "#define N 1\n#include <x.h> N\n", "\n#include <x.h> 1\n", "", 0}),
    CaseName);

// Holds just the expression; the test builds the surrounding group. The options let the same
// expression appear twice with different messages, as with -pedantic and -Wundef.
struct IfCase {
    const char* name;
    const char* expr;
    bool taken;
    std::string messages;  // with "p.kp(1) : " in front of each
    std::vector<const char*> options;
};

void PrintTo(const IfCase& c, std::ostream* os)
{
    *os << c.name;
}

// Separate from the other fixture because its parameter is an expression and not a whole program.
class IfExpression : public testing::TestWithParam<IfCase> {};

TEST_P(IfExpression, DecidesGroupWithMessages)
{
    const IfCase& c = GetParam();
    PpResult r = RunPp(std::string("#if ") + c.expr + "\nyes\n#endif\n", "p.kp", c.options);
    // Both outcomes have three lines. A group not taken leaves its text line empty, so the two
    // differ only in the middle line.
    EXPECT_EQ(r.out, MainMarker() + (c.taken ? "\nyes\n\n" : "\n\n\n"));
    EXPECT_EQ(r.err, c.messages);
}

// 'ab' is 97 * 256 + 98 = 24930. A single character is a signed byte: '\377' gives -1, and an
// escape out of range keeps its low eight bits, so '\x141' equals 'A'. One unsigned operand makes
// a comparison unsigned, hence -1 < 0u is false. A negative shift count shifts the other way, so 1
// << -1 is 0. Operands that are not chosen are parsed but not evaluated, which keeps 0 && 1 / 0
// silent. An expression with an error counts as false, and one message is expected even if more of
// the line follows.
INSTANTIATE_TEST_SUITE_P(
    Arithmetic, IfExpression,
    testing::Values(
        IfCase{"Priorities", "1 + 2 * 3 == 7", true, "", {}}, IfCase{"UnsignedComparison", "-1 < 0u", false, "", {}},
        IfCase{"SignedComparison", "-1 < 0", true, "", {}},
        IfCase{"DoubleNegation", "- -1 == 1 && !!2 && ~0 == -1", true, "", {}},
        IfCase{"DivisionByZero", "1 / 0", false, "p.kp(1) : division by zero in #if\n", {}},
        IfCase{"ModuloByZero", "5 % 0", false, "p.kp(1) : division by zero in #if\n", {}},
        IfCase{"ShortCircuitSkipsDivision", "0 && 1 / 0", false, "", {}},
        IfCase{"ConditionalSkipsDivision", "1 ? 2 : 1 / 0", true, "", {}},
        IfCase{"SmallestDividedByMinusOne",
               "(-9223372036854775807 - 1) / -1 < 0",
               true,
               "p.kp(1) : warning: integer overflow in preprocessor expression\n",
               {}},
        IfCase{"SmallestModuloMinusOne",
               "(-9223372036854775807 - 1) % -1 == 0",
               true,
               "p.kp(1) : warning: integer overflow in preprocessor expression\n",
               {}},
        IfCase{"MultiCharacterConstant",
               "'ab' == 24930",
               true,
               "p.kp(1) : warning: multi-character character constant\n",
               {}},
        IfCase{"CharEscapes", "'\\n' == 10 && '\\377' == -1 && '\\x41' == 65", true, "", {}},
        IfCase{"OverflowWrapsSilently", "0x7fffffffffffffff + 1 < 0", true, "", {}},
        IfCase{"OverflowPedantic",
               "0x7fffffffffffffff + 1 < 0",
               true,
               "p.kp(1) : warning: integer overflow in preprocessor expression\n",
               {"-pedantic"}},
        IfCase{"UndefinedNameIsZero", "UNDEFINED_NAME", false, "", {}},
        IfCase{"UndefinedNameWarns",
               "UNDEFINED_NAME",
               false,
               "p.kp(1) : warning: `UNDEFINED_NAME' is not defined\n",
               {"-Wundef"}},
        IfCase{"DefinedForms", "defined __LINE__ && defined(__FILE__) && !defined NOPE", true, "", {}},
        IfCase{"StringIsError", "\"s\"", false, "p.kp(1) : string constants not allowed in #if expressions\n", {}},
        IfCase{
            "FloatIsError", "1.0", false, "p.kp(1) : floating point numbers are not allowed in #if expressions\n", {}},
        IfCase{"Shifts", "(1 << 62) > 0 && (-8 >> 1) == -4 && (1 << -1) == 0 && (1u << 64) == 0", true, "", {}},
        IfCase{"HexOctalSuffixes", "0x10 == 16 && 010 == 8 && 10UL == 10 && 3LL == 3", true, "", {}},
        IfCase{"LargeDecimalIsUnsigned",
               "18446744073709551615 > 0",
               true,
               "p.kp(1) : warning: integer constant is so large that it is unsigned\n",
               {}},
        IfCase{"TooManySuffixes", "1uu", false, "p.kp(1) : too many `u' suffixes in integer constant\n", {}},
        IfCase{"MismatchedParens", "(1 + 2", false, "p.kp(1) : mismatched parentheses in #if\n", {}},
        IfCase{"MissingOperand", "1 +", false, "p.kp(1) : syntax error - missing right operand\n", {}},
        IfCase{"TwoValues", "1 2", false, "p.kp(1) : syntax error in #if\n", {}},
        IfCase{"IncrementNotAllowed", "1 ++ 2", false, "p.kp(1) : `++' not allowed in operand of `#if'\n", {}},
        IfCase{"AssignmentNotAllowed", "1 += 2", false, "p.kp(1) : `+=' not allowed in operand of `#if'\n", {}},
        IfCase{"ArrowNotAllowed", "2 -> 1", false, "p.kp(1) : `->' not allowed in operand of `#if'\n", {}},
        IfCase{"OctalEscapeOutOfRange",
               "'\\777' == -1",
               true,
               "p.kp(1) : warning: octal escape sequence out of range\n",
               {}},
        IfCase{"HexEscapeOutOfRange",
               "'\\x141' == 'A'",
               true,
               "p.kp(1) : warning: hex escape sequence out of range\n",
               {}},
        IfCase{
            "ErrorInsideMacroSkipsGroup", "TWO_VALUES", false, "p.kp(1) : syntax error in #if\n", {"-DTWO_VALUES=1 2"}},
        IfCase{"FloatMacroDropsRestOfLine",
               "FEED > 1",
               false,
               "p.kp(1) : floating point numbers are not allowed in #if expressions\n",
               {"-DFEED=0.2"}},
        IfCase{"ColonWithoutQuestion", "1 : 2", false, "p.kp(1) : syntax error ':' without preceding '?'\n", {}},
        IfCase{"CommaOperator", "(1, 0)", false, "", {}},
        // Conditionals nest as in C: a whole expression in the middle, the last one to the right.
        IfCase{"ConditionalInTheMiddle", "(1 ? 1 ? 2 : 3 : 4) == 2 && (1 ? 0 ? 2 : 3 : 4) == 3", true, "", {}},
        IfCase{"ConditionalInTheMiddleNotChosen",
               "(0 ? 1 ? 2 : 3 : 4) == 4 && (0 ? 1 / 0 ? 2 : 3 : 4) == 4",
               true,
               "",
               {}},
        IfCase{"ConditionalBindsToTheRight", "(0 ? 1 : 0 ? 2 : 3) == 3 && (1 ? 5 : 0 ? 2 : 3) == 5", true, "", {}},
        IfCase{"CommaInTheMiddle", "(1 ? 0, 7 : 4) == 7", true, "", {}},
        IfCase{"SecondColonAfterAWholeConditional",
               "1 ? 2 : 3 : 4",
               false,
               "p.kp(1) : syntax error ':' without preceding '?'\n",
               {}},
        IfCase{"MacroInExpression", "__INCLUDE_LEVEL__ == 1 && __LINE__ == 1", true, "", {}}),
    [](const testing::TestParamInfo<IfCase>& info) { return info.param.name; });

TEST(Macros, DumpOfDefinitionsListsUserMacros)
{
    // The definitions are printed from their stored form, not copied from the source, so blanks
    // around ## disappear while those around + remain.
    PpResult r =
        RunPp("#define A 1\n#define f(x, y) x ## y + #x\n#define e(a, r...) g(a, ## r)\n", "p.kp", {"-dM", "-DOPT=2"});
    EXPECT_EQ(r.rc, 0) << r.err;
    EXPECT_NE(r.out.find("#define A 1\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("#define f(x, y) x##y + #x\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("#define e(a, r...) g(a,##r)\n"), std::string::npos) << r.out;
    // A macro made by an option is not listed among those the program defines, and the listing
    // carries no markers.
    EXPECT_EQ(r.out.find("OPT"), std::string::npos);
    EXPECT_EQ(r.out.find("#line"), std::string::npos);
}

TEST(Macros, DateAndTimeHaveTheirForm)
{
    PpResult r = RunPp("__DATE__ __TIME__\n");
    ASSERT_EQ(r.rc, 0);
    // Cuts off the first marker, so that the positions below count from the start of the line.
    std::string line = r.out.substr(MainMarker().size());
    // The sample only supplies the length; the real date and time vary. The check is fatal because
    // the fixed positions below need a line of this size.
    ASSERT_EQ(line.size(), std::string("\"Dec 12 2026\" \"10:00:00\"\n").size()) << line;
    EXPECT_EQ(line[0], '"');
    // The quoted date takes positions 0 to 12, so the blank is at 13. The time opens with its
    // quote at 14, has the hour at 15 and 16 and the first colon at 17.
    EXPECT_EQ(line[13], ' ');
    EXPECT_EQ(line[17], ':');
}

TEST(Macros, VersionIsQuoted)
{
    PpResult r = RunPp("__VERSION__\n");
    // The value must arrive as a string literal with its quotes, so that it can be used wherever a
    // program needs text.
    EXPECT_EQ(r.out, MainMarker() + "\"2.95.3 20010315 (release)\"\n");
}

// The expansion of a call on a line of its own. Our separators between tokens that would join
// are single blanks, so outputs are compared without white space.
std::string Squeezed(const std::string& text)
{
    // Blanks inside string literals are removed as well. Both sides of a comparison must therefore
    // go through this function, and a difference in blanks alone, even inside a literal, goes
    // unnoticed.
    std::string out;
    for (char c : text)
        if (c != ' ' && c != '\t' && c != '\n')
            out.push_back(c);
    return out;
}

TEST(Macros, StandardReplacementExamples)
{
    // x is 3 when f is defined and 2 when f is used. The expected 2 shows that a body is expanded
    // with the definitions valid at the call. The macro h supplies `g(~` without a closing
    // parenthesis, so the call is completed by the "5)" after it. The last t(1) stays, because
    // that t came out of an expansion of t itself.
    const char* text = "#define x 3\n"
                       "#define f(a) f(x * (a))\n"
                       "#undef x\n"
                       "#define x 2\n"
                       "#define g f\n"
                       "#define z z[0]\n"
                       "#define h g(~\n"
                       "#define m(a) a(w)\n"
                       "#define w 0,1\n"
                       "#define t(a) a\n"
                       "f(y+1) + f(f(z)) % t(t(g)(0) + t)(1);\n"
                       "g(x+(3,4)-w) | h 5) & m\n"
                       "(f)^m(m);\n";
    // -P leaves out the markers, which the expected text does not contain.
    PpResult r = RunPp(text, "p.kp", {"-P"});
    EXPECT_EQ(r.rc, 0) << r.err;
    EXPECT_EQ(Squeezed(r.out), Squeezed("f(2 * (y+1)) + f(2 * (f(2 * (z[0])))) % f(2 * (0)) + t(1);"
                                        "f(2 * (2+(3,4)-0,1)) | f(2 * (~ 5)) & f(2 * (0,1))^m(0,1);"));
}

TEST(Macros, StandardStringizingExamples)
{
    // glue pastes its arguments as written, so HIGH and LOW become HIGHLOW and then "hello". xglue
    // expands its arguments first: LOW becomes LOW ", world", the paste joins HIGH with that LOW,
    // and ", world" follows "hello". In the call of str the comment and the line break inside the
    // argument shrink to a blank, and the quotes and backslashes inside its literals gain a
    // backslash each.
    const char* text = "#define str(s) # s\n"
                       "#define xstr(s) str(s)\n"
                       "#define debug(s, t) printf(\"x\" # s \"= %d, x\" # t \"= %s\", \\\n"
                       " x ## s, x ## t)\n"
                       "#define glue(a, b) a ## b\n"
                       "#define xglue(a, b) glue(a, b)\n"
                       "#define HIGHLOW \"hello\"\n"
                       "#define LOW LOW \", world\"\n"
                       "debug(1, 2);\n"
                       "fputs(str(strncmp(\"abc\\0d\", \"abc\", '\\4') // this goes away\n"
                       " == 0) str(: @\\n), s);\n"
                       "glue(HIGH, LOW);\n"
                       "xglue(HIGH, LOW)\n";
    PpResult r = RunPp(text, "p.kp", {"-P"});
    EXPECT_EQ(r.rc, 0) << r.err;
    EXPECT_EQ(Squeezed(r.out),
              Squeezed("printf(\"x\" \"1\" \"= %d, x\" \"2\" \"= %s\", x1, x2);"
                       "fputs(\"strncmp(\\\"abc\\\\0d\\\", \\\"abc\\\", '\\\\4') == 0\" \": @\\n\", s);"
                       "\"hello\";"
                       "\"hello\" \", world\""));
}

// The system's C preprocessor on inputs without the deliberate differences: the same tokens.
TEST(Macros, AgreesWithSystemPreprocessor)
{
    // With N as 4 the first condition is 8 > 7, so the P1 line is kept. The word "never" in the
    // output of either program would reveal a wrongly chosen group. The text stays within rules on
    // which both are expected to agree.
    const std::string text = "#define SQ(x) ((x) * (x))\n"
                             "#define MAX(a, b) ((a) > (b) ? (a) : (b))\n"
                             "#define STR(x) #x\n"
                             "#define XSTR(x) STR(x)\n"
                             "#define CAT(a, b) a ## b\n"
                             "#define N 4\n"
                             "#if N * 2 > 7 && defined(SQ)\n"
                             "P1 = SQ(N + 1); P2 = MAX(SQ(2), N);\n"
                             "#elif N\n"
                             "never\n"
                             "#endif\n"
                             "CAT(P, 3) = XSTR(N) STR(  a  +  b  ) CAT(1, 2);\n"
                             "#ifndef N\n"
                             "never\n"
                             "#else\n"
                             "/* comment */ last\n"
                             "#endif\n";
    // A writable array, because mkstemp replaces the six X characters with the name it has chosen.
    char path[] = "/tmp/zelvo_cpp_cmpXXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    close(fd);
    // Error text is thrown away, since a missing program is an accepted outcome here and is
    // recognized by the empty result.
    std::string command = std::string("cpp -P ") + path + " 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    // Stays empty if popen fails, which leads to the same skip as a missing preprocessor.
    std::string expected;
    if (pipe) {
        char buf[4096];
        size_t n;
        // fread may deliver less than a full buffer, so n is passed on; the buffer is not
        // terminated.
        while ((n = fread(buf, 1, sizeof buf, pipe)) > 0)
            expected.append(buf, n);
        // The shell also exits with a nonzero status when it cannot find the command. Partial
        // output from a failed run is dropped, so it cannot serve as the expected text.
        if (pclose(pipe) != 0)
            expected.clear();
    }
    // Removed only after pclose has waited for the command, which reads this file, and before the
    // skip below can leave the test.
    unlink(path);
    if (expected.empty())
        GTEST_SKIP() << "no system C preprocessor";
    PpResult r = RunPp(text, "p.kp", {"-P"});
    EXPECT_EQ(r.rc, 0) << r.err;
    EXPECT_EQ(Squeezed(r.out), Squeezed(expected));
}

}  // namespace

namespace {

// One line of output together with the place a message about it would name. Lines count from 1.
struct CompiledLine {
    std::string file;
    int line;
    std::string text;
};

// Reads the output as the DIN compiler does: a "#line N "name"" marker makes the next line N of
// that file, a marker without a name returns to the program's own name.
std::vector<CompiledLine> ReadAsCompiler(const std::string& out, const std::string& program)
{
    std::vector<CompiledLine> lines;
    std::string file = program;
    int line = 0;
    size_t pos = 0;
    while (pos < out.size()) {
        // A last line without a newline is still taken: end is then npos, the text runs to the end
        // of the output, and pos is set to its size to finish the loop.
        size_t end = out.find('\n', pos);
        std::string text = out.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
        pos = end == std::string::npos ? out.size() : end + 1;
        if (text.rfind("#line ", 0) == 0) {
            line = std::atoi(text.c_str() + 6) - 1;
            size_t q1 = text.find('"');
            // If there is no first quote, npos is carried over to q2, so one test below covers a
            // marker without a name as well as one with an unclosed name.
            size_t q2 = q1 == std::string::npos ? q1 : text.find('"', q1 + 1);
            file = q2 == std::string::npos ? program : text.substr(q1 + 1, q2 - q1 - 1);
            // A marker is not a line of the program, so it is neither counted nor stored.
            continue;
        }
        ++line;
        lines.push_back({file, line, text});
    }
    return lines;
}

TEST(LineNumbering, EveryKeptLineArrivesAtItsSourceLine)
{
    // Combines what can shift numbering: a call over two lines, a comment over two lines, a
    // skipped group long enough to be replaced by a marker, a macro name whose parenthesis stands
    // on the next line, an imported file and a line joined by a backslash. The numbers at the
    // right are the ones the checks below refer to.
    const std::string program = "// $$UseCPP\n"                            // 1
                                "#define FEED 0.2\n"                       // 2
                                "#define MOVE(x, z) G01 X x Z z F FEED\n"  // 3
                                "#define ROUGH\n"                          // 4
                                "N10 MOVE(40, 0)\n"                        // 5
                                "#ifdef ROUGH\n"                           // 6
                                "N20 MOVE(38,\n"                           // 7
                                "         -20)\n"                          // 8
                                "#else\n"                                  // 9
                                "N25 skipped\n"                            // 10
                                "#endif\n"                                 // 11
                                "/* a comment\n"                           // 12
                                "   over two lines */ N30 G00 X50\n"       // 13
                                "#if 0\n"                                  // 14
                                "1\n2\n3\n4\n5\n6\n7\n8\n9\n"              // 15-23
                                "#endif\n"                                 // 24
                                "N40 MOVE\n"                               // 25
                                "(30, -5)\n"                               // 26
                                "#import \"a.h\"\n"                        // 27
                                "N50 G01 X\\\n"                            // 28
                                "10\n"                                     // 29
                                "M30\n";                                   // 30
    // The name must lie in the test data folder, since a.h is searched beside the program. The
    // obsolete-import warning is switched off.
    PpResult r = RunPp(program, kMainName().c_str(), {"-w"});
    ASSERT_EQ(r.rc, 0) << r.err;
    auto lines = ReadAsCompiler(r.out, kMainName());
    // Finds the first line that contains the text at any position, which is needed for N30 because
    // it stands behind a comment. Without a match the result is -1, a number no stored line of a
    // correct output has.
    auto lineOf = [&](const std::string& start) -> std::pair<std::string, int> {
        for (auto& l : lines)
            if (l.text.find(start) != std::string::npos)
                return {l.file, l.line};
        return {"", -1};
    };
    EXPECT_EQ(lineOf("N10").second, 5);
    EXPECT_EQ(lineOf("N20").second, 7);
    // Text after a comment over several lines stays on the line where the comment began.
    EXPECT_EQ(lineOf("N30").second, 12);
    EXPECT_EQ(lineOf("N40").second, 25);
    EXPECT_EQ(lineOf("A_BODY"), std::make_pair(std::string(ZELVO_TEST_DATA_DIR) + "/cpp/a.h", 1));
    // The number split by the backslash is joined on the first of its two lines.
    EXPECT_EQ(lineOf("N50").second, 28);
    // The last line checks the sum of everything before it: a line lost or added anywhere without
    // a marker to correct it would move M30 away from 30.
    EXPECT_EQ(lineOf("M30"), std::make_pair(kMainName(), 30));
    // Text of the #else group must not reach the compiler at all.
    EXPECT_EQ(lineOf("skipped").second, -1);
}

TEST(Limits, DeepNestingIsRefusedWithFatalMessage)
{
    // Wraps the call again on each pass, giving f(1), then f(f(1)) and so on. An argument is
    // expanded before it is inserted, so 250 nested calls need as many levels of expansion at
    // once.
    std::string call = "1";
    for (int i = 0; i < 250; ++i)
        call = "f(" + call + ")";
    PpResult r = RunPp("#define f(x) x\n" + call + "\n");
    // 1000 marks a run stopped at a limit, clearly apart from the small error counts of ordinary
    // faults and from the -1 of a bad option.
    EXPECT_EQ(r.rc, 1000);
    EXPECT_NE(r.err.find("p.kp: macro or `#include' recursion too deep\n"), std::string::npos) << r.err;
    EXPECT_TRUE(r.outTerminated);
}

// Macros whose text doubles at every level (unguarded under -traditional, or nested calls of a
// doubling macro in any mode) end the run once their expansions pass 16 MiB, instead of growing
// without end or bringing memory to its limit.
TEST(Limits, ExpansionsThatKeepGrowingEndTheRun)
{
    // E(x) is D(D(x)) and D writes its argument twice, so each level multiplies the text by four.
    // Thirty levels would ask for 4^30 copies of "a", while the nesting itself is far shallower
    // than the 250 calls that exceed the depth limit.
    std::string nested = "a";
    for (int i = 0; i < 30; ++i)
        nested = "E(" + nested + ")";
    // Under -traditional D expands inside its own result, so D(a) becomes D(a a), then D(a a a a),
    // without end. The second program needs no option, which the null pointer stands for, because
    // its calls are nested in the text.
    const struct {
        const char* option;
        std::string text;
    } cases[] = {
        {"-traditional", "#define D(x) D(x x)\nD(a)\n"},
        {nullptr, "#define D(x) x x\n#define E(x) D(D(x))\n" + nested + "\n"},
    };
    for (const auto& c : cases) {
        std::vector<const char*> options;
        if (c.option)
            options.push_back(c.option);
        PpResult r = RunPp(c.text, "p.kp", options);
        EXPECT_EQ(r.rc, 1000) << c.text;
        const std::string message = "p.kp: macro expansions too large (over 16 MiB of text)\n";
        const size_t at = r.err.find(message);
        // Fatal because the next search starts at at + 1, and with npos that would wrap to 0 and
        // search from the beginning. The printed messages are cut to 500 characters to keep a
        // failure readable.
        ASSERT_NE(at, std::string::npos) << c.text << r.err.substr(0, 500);
        // Every level still open could report the limit on its way out; only the first may do so.
        EXPECT_EQ(r.err.find(message, at + 1), std::string::npos) << "told once";
        EXPECT_TRUE(r.outTerminated);
    }
}

// Unguarded expansion (-traditional, which -lang-chill implies) of a macro naming itself twice
// doubles at every level: the first time the stack is full the run ends, instead of 2^199 rescans.
TEST(Limits, ASelfCallingMacroEndsTheRunAtTheStacksLimit)
{
    // Both options must behave the same, since the second one switches on the unguarded expansion
    // of the first.
    for (const char* option : {"-traditional", "-lang-chill"}) {
        // Each C yields two more, so after n levels there are 2^n of them. Stopping just the
        // deepest expansion would leave all the other branches still to be tried, so the first
        // overflow has to end the entire run.
        PpResult r = RunPp("#define C a C b C\nx C y\nafter\n", "p.kp", {option});
        EXPECT_EQ(r.rc, 1000) << option;
        const std::string message = "p.kp: macro or `#include' recursion too deep\n";
        const size_t at = r.err.find(message);
        ASSERT_NE(at, std::string::npos) << option << ": " << r.err;
        EXPECT_EQ(r.err.find(message, at + 1), std::string::npos) << option << ": told once";
        // The unwinding must not be mistaken for a fault of the preprocessor itself and add an
        // internal error to the message.
        EXPECT_EQ(r.err.find("internal"), std::string::npos) << r.err;
        EXPECT_TRUE(r.outTerminated);
    }
}

}  // namespace
