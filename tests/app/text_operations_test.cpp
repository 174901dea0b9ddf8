// Comment, uncomment and renumbering of program lines as byte strings, and the scan of a program's
// user parameters.
#include "app/text_operations.h"

#include <gtest/gtest.h>
#include <string>

namespace {

struct LineCase {
    std::string in;
    std::string out;
};

TEST(TextOperations, CommentLeavesCommentsAndG29Alone)
{
    const LineCase cases[] = {
        {"  G01 X10\n", "//  G01 X10\n"},  // in front of the blanks
        {"\tG29 X1\r\n", "\tG29 X1\r\n"},
        {"G 029\n", "G 029\n"},
        {"g29.0\n", "g29.0\n"},
        {"G290\n", "//G290\n"},
        {"G29.5\n", "//G29.5\n"},
        {"  rem note\n", "  rem note\n"},
        {"REMARK\n", "REMARK\n"},
        {"// x\n", "// x\n"},
        {"\n", "//\n"},
        {"M03", "//M03"},  // a last line without its line end
    };
    for (const LineCase& c : cases)
        EXPECT_EQ(textops::CommentLine(c.in), c.out) << c.in;
    EXPECT_EQ(textops::CommentLines("G01\n// a\nG29\r\nM30"), "//G01\n// a\nG29\r\n//M30");
}

TEST(TextOperations, UncommentRemovesTheMarkAfterTheBlanks)
{
    const LineCase cases[] = {
        {"  //G01\n", "  G01\n"}, {"REMARK\n", "ARK\n"}, {"\trem x\r\n", "\t x\r\n"},
        {"G01\n", "G01\n"},       {"////x\n", "//x\n"},  // one mark per operation
        {"/x\n", "/x\n"},
    };
    for (const LineCase& c : cases)
        EXPECT_EQ(textops::UncommentLine(c.in), c.out) << c.in;
    EXPECT_EQ(textops::UncommentLines("//a\nb\r//c"), "a\nb\rc");
}

TEST(TextOperations, RenumberReplacesNWordsAndSkipsComments)
{
    struct Case {
        std::string in;
        int start, step, digits;
        std::string out;
    };
    const Case cases[] = {
        {"N5 G01\nG02\n// note\nN7\n", 10, 10, 4, "N 0010 G01\nN 0020 G02\n// note\n\n"},
        {"  n 12  G00\r\n\r\n", 1, 1, 3, "N 001 G00\r\n\r\n"},  // blanks before and after the word go
        {"NEXT\nN\n", 5, 5, 2, "N 05 NEXT\nN 10 N\n"},          // words merely starting with N stay
        {"N3 // c\n   \n\tX1\n", 0, 5, 3, "// c\nN 000    \nN 005 \tX1\n"},
        {"G01\nG01\n", 7, 3, 1, "N 07 G01\nN 10 G01\n"},  // digits below 2 are raised to 2
        {"G01\n", 1, 1, 40, "N 000000001 G01\n"},         // and above 9 cut to 9
        {"\xC3\xA9t\n", 1, 1, 2, "\xC3\xA9t\n"},          // no printable first byte
        {"G01", 100, 100, 3, "N 100 G01"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(textops::RenumberLines(c.in, c.start, c.step, c.digits), c.out) << c.in;

    // A line far longer than any line buffer keeps all of its text.
    const std::string longLine = "N1 G01 X" + std::string(10000, '1') + "\n";
    EXPECT_EQ(textops::RenumberLines(longLine, 2, 1, 2), "N 02 G01 X" + std::string(10000, '1') + "\n");
}

TEST(UserParams, MarkerGrammar)
{
    struct Case {
        std::string text;
        int offset;  // -1 rejected
        std::string label;
        int number;
        double value;
    };
    const Case cases[] = {
        {" \"Diameter\"; P12; 25.4", 18, "Diameter", 12, 25.4},
        {"\"A\" P3 1.5", 7, "A", 3, 1.5},
        {"\"A\";P-0;-.5x", 8, "A", 0, -0.5},
        {"\"B\"; P150; 1", -1, "B", 150, 1},
        {"\"C\"; P-1; 1", -1, "C", -1, 1},
        {"\"\"; P1; 1", -1, "", 1, 1},
        {"\"D\"; 5", -1, "D", -1, 5},             // no P: no number
        {"\"E\"; P; 2", 8, "E", 0, 2},            // P without digits reads as 0
        {"\"F\"; P4", 7, "F", 4, INVALID_VALUE},  // no value given
        {"\"open label; P2; 3", -1, "open label; P2; 3", -1, INVALID_VALUE},
    };
    for (const Case& c : cases) {
        USER_PAR parameter;
        EXPECT_EQ(CUserParams::ParseUserParam(c.text, parameter), c.offset) << c.text;
        EXPECT_EQ(parameter.label, c.label) << c.text;
        EXPECT_EQ(parameter.number, c.number) << c.text;
        EXPECT_EQ(parameter.value, c.value) << c.text;
    }
    EXPECT_EQ(CUserParams::ParseQuotedText("\t \"pic.bmp\" rest"), "pic.bmp");
    EXPECT_EQ(CUserParams::ParseQuotedText("pic.bmp"), "");
    EXPECT_EQ(CUserParams::ParseQuotedText("\"cut\x01off\""), "cut");
}

TEST(UserParams, ScanKeepsValuesOfParametersStillDeclared)
{
    CUserParams params;
    params.Scan("// $$UserParamCaption: \"Shaft\"\n"
                "// $$UserParam: \"A\"; P3; 1.5\n"
                "// $$UserParam: \"B\"; P150; 2\n"
                "// $$UserParam: \"C\"; P7; 9 $$UserParam: \"D\"; P8\n"
                "// $$UserBMP: \"C:\\pictures\\shaft.bmp\"\n",
                "/work/d/");
    ASSERT_EQ(params.Params().size(), 3u);
    EXPECT_EQ(params.Params()[0].number, 3);
    EXPECT_EQ(params.Params()[0].value, 1.5);
    EXPECT_EQ(params.Params()[2].label, "D");
    EXPECT_EQ(params.Caption(), "Shaft");
    EXPECT_EQ(params.Bitmap(), "/work/d/shaft.bmp");  // the picture is looked for beside the program
    EXPECT_TRUE(params.NeedDialog());

    // The user sets parameter 3; the program then renames it and drops parameter 7.
    std::vector<USER_PAR> edited = params.Params();
    edited[0].value = 2.0;
    params.Set(edited);
    params.Confirmed();
    params.Scan("$$UserParam: \"Length\" P3 4\n$$UserParam: \"D\" P8\n", "/work/d/");
    ASSERT_EQ(params.Params().size(), 2u);
    EXPECT_EQ(params.Params()[0].label, "Length");
    EXPECT_EQ(params.Params()[0].value, 2.0);
    EXPECT_EQ(params.Params()[1].number, 8);
    EXPECT_EQ(params.Caption(), "Shaft");  // no caption marker: the caption stays
    EXPECT_EQ(params.Bitmap(), "");
    EXPECT_FALSE(params.NeedDialog());

    double values[10];
    std::fill(std::begin(values), std::end(values), -1.0);
    params.GetValues(values, 5);  // parameter 8 lies beyond the array
    EXPECT_EQ(values[3], 2.0);
    EXPECT_EQ(values[4], -1.0);
}

}  // namespace
