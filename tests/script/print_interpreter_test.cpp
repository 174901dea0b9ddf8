// Print lists: quoted texts, comma columns, semicolons, apostrophes, backslashes, decimals, and the
// error thrown for a failing expression with and without a place in a file.
#include <gtest/gtest.h>

#include <clocale>
#include <filesystem>
#include <string>

#include "core/script/print_interpreter.h"
#include "core/script/script_messages.h"
#include "include/CVirtualScriptApp.h"
#include "include/xexec.h"
#include "tests/script/script_test_util.h"

namespace {

// The two host operations the formatter asks: the debug switch and a file's name.
class NamingHost : public CVirtualScriptApp {
public:
    // Off by default, so only a test that sets it gets dump files.
    bool debug = false;
    int Message(const MESSAGE_RECORD*, int, const char*, ...) override { return 0; }
    int SetProgress(int) override { return 0; }
    void Trace(const MESSAGE_RECORD*, int, const char*, ...) override {}
    int MessageBox(const MESSAGE_RECORD*, int, unsigned, const char*, ...) override { return 0; }
    bool IsDebugMode() override { return debug; }
    bool IsVerbose() override { return false; }
    int FileToIndex(std::string_view) override { return 1; }
    // Only index 2 has a name. The empty string for any other index is how the host says that it
    // can't name the file.
    std::string IndexToFile(int index) override { return index == 2 ? "/work/PROG.KP" : ""; }
    std::string GetLibraryPath() override { return {}; }
    std::string GetToolsFolder() override { return {}; }
    std::unique_ptr<char[]> GetFileText(std::string_view, int*, int*) override { return nullptr; }
    std::unique_ptr<char[]> GetFileLine(std::string_view, int, int*) override { return nullptr; }
    uint64_t GetFileTime(int) override { return 0; }
    void PumpMessages(int) override {}
    std::string GetIniString(std::string_view, std::string_view, const char*) override { return {}; }
    double GetIniDouble(std::string_view, std::string_view, double value) override { return value; }
    int GetIniInt(std::string_view, std::string_view, int value) override { return value; }
    int ReportState(int, int, const char*, int, int, const double*, int) override { return kRunStateNone; }
    void ReportBlock(int, int, const char*) override {}
    bool IsBreakpoint(int, int) override { return false; }
    void ReportError(int, int, const char*, const MESSAGE_RECORD*) override {}
    void EndOfRun() override {}
    bool IsStepping() override { return false; }
    bool IsManualMode() override { return false; }
    void PanelModeKey(int) override {}
    void PanelActionKey(int) override {}
};

// A comma pads to the next multiple of three columns: "X=" gets one blank, and "ABC", already at
// 3, gets three. A semicolon or an apostrophe adds one blank, and a backslash starts a new line.
// The text ends with a newline unless the semicolon is the list's very last character; even a
// blank behind it brings the newline back. The column count runs on across a newline and includes
// it: one letter, the newline and "xy" make 4, so two blanks follow.
struct LayoutCase {
    const char* list;
    int decimals;
    const char* text;
};

// P1 = 2.5, P2 = 1, P3 = -0.125.
const LayoutCase kLayouts[] = {
    {"\"X=\",P1", 6, "X= 2.500000\n"},
    {"\"AB\";P2;", 6, "AB 1.000000 "},
    {"\"AB\";P2", 6, "AB 1.000000\n"},
    {"\"A\",,", 6, "A     \n"},
    {"\"ABC\",\"D\"", 6, "ABC   D\n"},
    {"\"A\"; ", 6, "A \n"},
    {"\"A\"\\\"B\"", 6, "A\nB\n"},
    {"\"A\"'\"B\"", 6, "A B\n"},
    {"", 6, "\n"},
    {"  \t ", 6, "\n"},
    {"P1", 2, "2.50\n"},
    {"P3", 2, "-0.12\n"},
    {"P1 * 2", 0, "5\n"},
    {"\tP1\t;\t\"\tt\"", 1, "2.5 \tt\n"},  // tabs between items are skipped, inside quotes kept
    {"P1,P2", 1, "2.5   1.0\n"},           // in a print list the comma separates
    {"\"v\" P1 > 2 ? 1 : 0", 0, "v1\n"},
    {"\"open", 6, "open\n"},  // an unclosed quote runs to the end
    {"\"A\" // comment, \"B\"", 6, "A\n"},
    {"P1;P2;P1", 3, "2.500 1.000 2.500\n"},
    {"sqrt(P2 * 16)", 6, "4.000000\n"},
    // Columns count characters, not bytes: a Czech letter is one column.
    {"\"D\u00e9lka\",P2", 0, "D\u00e9lka 1\n"},
    {"\"\u010d\u0159\",P2", 0, "\u010d\u0159 1\n"},
    {"\"\u00e1\"\\\"xy\",P2", 0, "\u00e1\nxy  1\n"},
    // Bytes that start no UTF-8 sequence (an 8-bit text) take a column each.
    {"\"\xE8\",P2", 0, "\xE8  1\n"},
    {"\"\x9A\x9E\",P2", 0, "\x9A\x9E 1\n"},
};

class PrintLayout : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(PrintLayout, FormatsTheList)
{
    // The array is indexed by parameter number, so P1 is p[1] and entry 0 stays unused here.
    double p[150] = {};
    p[1] = 2.5;
    p[2] = 1;
    p[3] = -0.125;
    CPrintInterpreter printer;
    printer.m_decimals = GetParam().decimals;
    // The arguments are the file index, the line, the list, the parameters with their count, and
    // the host, which may be null.
    EXPECT_EQ(printer.Format(1, 3, GetParam().list, p, 150, nullptr), GetParam().text) << GetParam().list;
}

INSTANTIATE_TEST_SUITE_P(Table, PrintLayout, ::testing::ValuesIn(kLayouts));

// The list has to be split at its commas before the lexer sees an item, or "1,5" would be read as
// 1.5. "v=1.000000" is 10 characters long, so the comma pads to 12 with two blanks. The lexer's
// rewriting in place must not reach the caller's list either.
TEST(PrintList, CommaSeparatesEvenAfterDigitsAndTheListStaysUnchanged)
{
    char list[] = "\"v=\" 1,5";
    CPrintInterpreter printer;
    EXPECT_EQ(printer.Format(0, 0, list, nullptr, 0, nullptr), "v=1.000000  5.000000\n");
    EXPECT_STREQ(list, "\"v=\" 1,5");
}

// Without parameters a null array with count 0 is enough, and decimals left unset print six
// places.
TEST(PrintList, ExpressionsWithoutParametersAsTheEditsUseThem)
{
    CPrintInterpreter printer;
    EXPECT_EQ(printer.Format(0, 0, "2*3+1", nullptr, 0, nullptr), "7.000000\n");
}

// The place is put in front of the message only if there is a host, it can name the file, and the
// line isn't 0. Each block below takes one of these away. The code is the message id, whether the
// expression fails while parsing (72, 96) or while running (97, 78).
TEST(PrintList, FailureNamesFileAndLineWhenBothAreKnown)
{
    NamingHost host;
    CPrintInterpreter printer;
    double p[150] = {};
    try {
        // P1 is 0 here, but it's the zero divisor that fails. The "A" formatted before it is lost,
        // since the error is thrown and no partial text is returned.
        printer.Format(2, 7, "\"A\",P1 / 0", p, 150, &host);
        FAIL() << "no error";
    } catch (const xexec& error) {
        EXPECT_EQ(error.m_text, "/work/PROG.KP(7): Dělení nulou");
        EXPECT_EQ(error.m_line, 7);
        EXPECT_EQ(error.m_fileIndex, 2);
        EXPECT_EQ(error.m_code, 97);
        EXPECT_EQ(error.m_flag, 0);
    }
    try {
        printer.Format(2, 0, "foo(1)", p, 150, &host);
        FAIL() << "no error";
    } catch (const xexec& error) {
        EXPECT_EQ(error.m_text, "Unknown function call (missing function prototype)");
        EXPECT_EQ(error.m_code, 72);
    }
    try {
        printer.Format(3, 5, "X", p, 150, &host);  // a file the host can't name
        FAIL() << "no error";
    } catch (const xexec& error) {
        EXPECT_EQ(error.m_text, "Očekáváno číslo nebo výraz s parametry ve tvaru Pxx (P00 - P99)");
        EXPECT_EQ(error.m_code, 96);
    }
    try {
        printer.Format(2, 7, "\"A\";sqrt(-1)", p, 150, nullptr);  // no host: no file name asked for
        FAIL() << "no error";
    } catch (const xexec& error) {
        EXPECT_EQ(error.m_text, "Invalid method call");
        EXPECT_EQ(error.m_code, 78);
    }
}

TEST(PrintList, HostDebugSwitchWritesExpressionDumps)
{
    scripttest::ScopedCurrentFolder folder("print_dump");
    NamingHost host;
    CPrintInterpreter printer;
    printer.Format(1, 12, "P1;P2", nullptr, 0, &host);
    EXPECT_FALSE(std::filesystem::exists("12.0.expr"));
    host.debug = true;
    printer.Format(1, 12, "P1;P2", nullptr, 0, &host);
    EXPECT_TRUE(std::filesystem::exists("12.0.expr"));
    EXPECT_TRUE(std::filesystem::exists("12.1.expr"));
}

TEST(PrintList, DecimalsPrintWithAPointUnderACommaLocale)
{
    const char* found = nullptr;
    // The decimal point is read only after the locale has been set, so it belongs to the name
    // being tried.
    for (const char* name : {"cs_CZ.UTF-8", "cs_CZ.utf8", "de_DE.UTF-8"})
        if (std::setlocale(LC_ALL, name) && std::localeconv()->decimal_point[0] == ',') {
            found = name;
            break;
        }
    // The last name tried may have been set without having a decimal comma, so "C" is restored
    // before skipping as well.
    if (!found) {
        std::setlocale(LC_ALL, "C");
        GTEST_SKIP() << "no comma-decimal locale installed";
    }
    CPrintInterpreter printer;
    const std::string text = printer.Format(0, 0, "\"x\",1.25 * 2", nullptr, 0, nullptr);
    // The locale is put back as soon as the text exists, so the comparison and later tests run
    // under "C". "x" is one column wide, so the comma adds two blanks before 2.500000.
    std::setlocale(LC_ALL, "C");
    EXPECT_EQ(text, "x  2.500000\n");
}

}  // namespace
