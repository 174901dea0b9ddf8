// Reading, scanning, line markers and messages of the preprocessor on texts without directives.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/cpp/pp_test_util.h"

namespace {

// Feeds short texts to the preprocessor and compares the whole result: output, messages, returned
// count, out line and closing NULs. The table cases share one parameterised test and must pass
// without a message, while the separate tests cover warnings, errors, long texts and names in the
// line marker. Output starts with the marker of the main text, so expected strings are written
// without it and joined to it in the check. The last tests go through the entry point that fills
// the compiler's arrays instead of string sinks.
struct TextCase {
    const char* name;
    std::string input;
    std::string output;  // after the main text's marker
};

// GoogleTest finds this by the argument's namespace and prints the case name in a failure, not the
// raw bytes of the struct.
void PrintTo(const TextCase& c, std::ostream* os)
{
    *os << c.name;
}

class ScannedText : public testing::TestWithParam<TextCase> {};

TEST_P(ScannedText, GivesExactOutput)
{
    const TextCase& c = GetParam();
    PpResult r = RunPp(c.input);
    EXPECT_EQ(r.rc, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, MainMarker() + c.output);
    // The out line counts from 0, so -1 is free to mean that no error occurred.
    EXPECT_EQ(r.line, -1);
    EXPECT_TRUE(r.outTerminated);
    EXPECT_TRUE(r.errTerminated);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, ScannedText,
    testing::Values(
        TextCase{"PlainProgram", "G01 X10 Z-5 F0.2\nM30\n", "G01 X10 Z-5 F0.2\nM30\n"},
        TextCase{"CrLfEndings", "a\r\nb\r\n", "a\nb\n"},
        TextCase{"MixedLineEnds", std::string("a\r\nb\rc\n\rd\n"), "a\nb\nc\nd\n"},
        TextCase{"LfCrPairs", "a\n\rb\n\r", "a\nb\n"},
        TextCase{"JoinedNameStaysOneName", "AB\\\nCD E\nx\n", "ABCD E\n\nx\n"},
        TextCase{"JoinBeforeBlank", "A \\\nB\nx\n", "A B\n\nx\n"},
        TextCase{"JoinWithCrLf", "AB\\\r\nCD\r\nx\r\n", "ABCD\n\nx\n"},
        TextCase{"BlockCommentBecomesBlank", "a/* c */b\n", "a b\n"},
        TextCase{"CommentOverThreeLines", "a /* x\n y\n */ b\nc\n", "a   b\n\n\nc\n"},
        TextCase{"LineComment", "a // x /* y\nb\n", "a  \nb\n"},
        TextCase{"CommentInsideStringKept", "s = \"a /* b */ c\"\n", "s = \"a /* b */ c\"\n"},
        TextCase{"CharConstantKept", "c = '\\'' + '/*'\n", "c = '\\'' + '/*'\n"},
        TextCase{"StringRunsPastLineEnd", "s = \"ab\ncd\"\nx\n", "s = \"ab\ncd\"\nx\n"},
        TextCase{"EscapedQuoteInString", "\"a\\\"b\" c\n", "\"a\\\"b\" c\n"},
        TextCase{"OperatorsPassUnchanged", "x = a+++b <<= c->d ... e\n", "x = a+++b <<= c->d ... e\n"},
        TextCase{"TrigraphsOffByDefault", "a ?\?= b\n", "a ?\?= b\n"},
        TextCase{"SevenDroppedLinesAreEmptyLines", "a /*\n\n\n\n\n\n\n*/ b\nc\n", "a   b\n\n\n\n\n\n\n\nc\n"},
        TextCase{"EightDroppedLinesGiveMarker", "a /*\n\n\n\n\n\n\n\n*/ b\nc\n", "a   b\n#line 10 \"p.kp\" 17\nc\n"},
        TextCase{"UnknownHashLinePasses", "#include \"x.h\"\n", "#include \"x.h\"\n"}, TextCase{"EmptyText", "", ""}),
    [](const testing::TestParamInfo<TextCase>& info) { return info.param.name; });

TEST(Preprocessor, TextWithoutFinalNewlineWarnsAndGainsOne)
{
    PpResult r = RunPp("G00 X0\nM30");
    // A warning is not counted as an error: the result stays 0 and the out line stays -1, although
    // a message was written.
    EXPECT_EQ(r.rc, 0);
    EXPECT_EQ(r.out, MainMarker() + "G00 X0\nM30\n");
    EXPECT_EQ(r.err, "p.kp(2) : warning: no newline at end of file\n\n");
    EXPECT_EQ(r.line, -1);
}

TEST(Preprocessor, LoneApostropheIsErrorAtItsLine)
{
    PpResult r = RunPp("G01 X1\n(don't stop)\nM30\n");
    EXPECT_EQ(r.rc, 1);
    EXPECT_EQ(r.err, "p.kp(2) : unterminated character constant\n");
    EXPECT_EQ(r.line, 1);
    // The rest of the line is kept and the next line is read as usual.
    EXPECT_EQ(r.out, MainMarker() + "G01 X1\n(don't stop)\nM30\n");
}

TEST(Preprocessor, ErrorOnLineTwelveSetsOutLine)
{
    std::string text;
    for (int i = 1; i < 12; ++i)
        text += "N" + std::to_string(i) + " G01\n";
    text += "x = 'a\n";
    PpResult r = RunPp(text, "main.kp");
    EXPECT_EQ(r.rc, 1);
    EXPECT_EQ(r.err.rfind("main.kp(12) : ", 0), 0u) << r.err;
    EXPECT_EQ(r.line, 11);
}

TEST(Preprocessor, UnmatchedDoubleQuoteSwallowsRestOfText)
{
    PpResult r = RunPp("s = \"ab\ncd\"\nb \" c\nd\n");
    EXPECT_EQ(r.rc, 2);
    EXPECT_EQ(r.err, "p.kp(3) : unterminated string or character constant\n"
                     "p.kp(1) : possible real start of unterminated constant\n");
    EXPECT_EQ(r.out, MainMarker() + "s = \"ab\ncd\"\nb \" c\nd\n");
    EXPECT_EQ(r.line, 2);
}

TEST(Preprocessor, UnterminatedCommentIsError)
{
    PpResult r = RunPp("a\nb /* c\nd\n");
    EXPECT_EQ(r.rc, 1);
    // The line named is the one where the comment opens, not the one where the text ends.
    EXPECT_EQ(r.err, "p.kp(2) : unterminated comment\n");
    EXPECT_EQ(r.line, 1);
}

TEST(Preprocessor, TwoThousandErrorsStopAtThousand)
{
    std::string text;
    for (int i = 0; i < 2000; ++i)
        text += "'\n";
    PpResult r = RunPp(text);
    EXPECT_EQ(r.rc, 1000);
    EXPECT_TRUE(r.errTerminated);
    EXPECT_EQ(r.line, 0);
}

TEST(Preprocessor, MarkerKeepsSlashesBlanksAndUtf8OfName)
{
    PpResult r = RunPp("x\n", "/home/jan/díly/a b.kp");
    EXPECT_EQ(r.out, "#line 1 \"/home/jan/díly/a b.kp\" 0\nx\n");
}

// The compiler reads the name back as a C string: a quote or a backslash in it is escaped, a
// control byte written in octal, and nothing is cut.
TEST(Preprocessor, MarkerEscapesQuotesBackslashesAndControlBytesOfName)
{
    // The folder alone is 301 characters long, so a name cut to a fixed size would show up in the
    // comparison.
    const std::string folder = "/" + std::string(300, 'd');
    PpResult r = RunPp("x\n", (folder + "/q\"u\\o\tte.kp").c_str());
    // The tab, code 9, becomes a three-digit octal escape. C reads at most three octal digits, so
    // a digit following in the name could not be taken into the escape.
    EXPECT_EQ(r.out, "#line 1 \"" + folder + "/q\\\"u\\\\o\\011te.kp\" 0\nx\n");
}

TEST(Preprocessor, NullNameGivesMarkerWithoutName)
{
    PpResult r = RunPp("x\n", nullptr);
    EXPECT_EQ(r.rc, 0);
    // Both blanks around the absent name remain, and no empty pair of quotes is written.
    EXPECT_EQ(r.out, "#line 1  0\nx\n");
}

TEST(Preprocessor, LongOutputArrivesWhole)
{
    std::string text;
    // The lines add up to 122,780 characters, so output that is handed on in pieces must arrive in
    // order and without loss.
    for (int i = 0; i < 5000; ++i)
        text += "N" + std::to_string(i) + " G01 X" + std::to_string(i) + " Z-1 F100\n";
    PpResult r = RunPp(text);
    EXPECT_EQ(r.rc, 0);
    EXPECT_EQ(r.out, MainMarker() + text);
}

TEST(Preprocessor, LineMarkersFollowJoinedLinesInLongText)
{
    // Joins in every line: the output keeps one line per joined pair and re-synchronises by empty lines.
    PpResult r = RunPp("a\\\nb\nc\\\nd\ne\n");
    EXPECT_EQ(r.out, MainMarker() + "ab\n\ncd\n\ne\n");
}

}  // namespace

namespace {

TEST(PreprocessEntry, FillsCompilerArraysWithClosingNuls)
{
    LinearArray<char> output(4096, 4096, true);
    LinearArray<char> errors(4096, 4096, true);
    // Starts at 0, a valid line index, so the -1 below must have been written by the call.
    int line = 0;
    int rc = Preprocess("G01 X1\nM30\n", &output, &errors, "/cnc/part.kp", nullptr, 0, &line);
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(line, -1);
    ASSERT_GT(output.GetItemsInContainer(), 0);
    EXPECT_EQ(std::string(output.GetData()), "#line 1 \"/cnc/part.kp\" 0\nG01 X1\nM30\n");
    // The item count includes the closing NUL, hence one more than strlen.
    EXPECT_EQ(output.GetItemsInContainer(), static_cast<int>(std::strlen(output.GetData())) + 1);
    // Without messages the error array still holds its NUL, so a caller can read it as an empty
    // string.
    ASSERT_EQ(errors.GetItemsInContainer(), 1);
    EXPECT_EQ(errors[0], '\0');
}

TEST(PreprocessEntry, ErrorTextIsTerminatedAndCounted)
{
    LinearArray<char> output(4096, 4096, true);
    LinearArray<char> errors(4096, 4096, true);
    int line = 0;
    int rc = Preprocess("a\nb 'c\n", &output, &errors, "p.kp", nullptr, 0, &line);
    EXPECT_EQ(rc, 1);
    EXPECT_EQ(line, 1);
    EXPECT_EQ(std::string(errors.GetData()), "p.kp(2) : unterminated character constant\n");
    EXPECT_EQ(errors[errors.GetItemsInContainer() - 1], '\0');
}

}  // namespace
