// The INI profile API against the desktop system's profile semantics: a case table of reads over
// one fixture file, and writes that must keep every other line.
#include <gtest/gtest.h>

#include <climits>
#include <clocale>
#include <cstdlib>
#include <fstream>
#include <locale>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/file_read.h"
#include "platform/profile.h"

using namespace platform;
namespace fs = std::filesystem;

namespace {

// Exercises INI reading and writing through functions that take a path, and through ProfileText,
// which parses a text once and must give the same answers. Tests over the shared fixture only read
// it; tests that write use a folder of their own and mostly compare the resulting file byte for
// byte, so a change to an untouched line shows. The last two tests repeat one round of number
// writes and reads under a decimal comma and under the plain locale, and expect equal values and
// equal files.
const fs::path kFixture = fs::path(ZELVO_TEST_DATA_DIR) / "platform" / "profile.ini";

// Binary mode keeps CRLF line ends and a leading byte order mark visible to the comparisons. A
// file that cannot be opened gives an empty string.
std::string ReadAll(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Replaces earlier contents. The temporary stream closes at the end of the statement, so the text
// is in the file before the next line of a test reads it.
void WriteAll(const fs::path& p, std::string_view text)
{
    std::ofstream(p, std::ios::binary) << text;
}

// A private temporary folder per test (tests run in parallel processes).
class ProfileFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "zelvo_profile_XXXXXX").string();
        // mkdtemp replaces the six X's inside the string itself, so dir_ may only be set from the
        // pattern after this call.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { fs::remove_all(dir_); }
    fs::path dir_;
};

// One look-up and its answer. The tests pass "<default>" as the default, so that text in expected
// means the key was not found, while "" means it was found with an empty value.
struct StringCase {
    const char* section;
    const char* key;
    const char* expected;
};

}  // namespace

TEST(ProfileRead, StringsFollowTheProfileRules)
{
    const StringCase cases[] = {
        {"General", "Name", "Lathe One"},          // blanks around the value trimmed
        {"GENERAL", "nAmE", "Lathe One"},          // names compare without case
        {" General ", " Name ", "Lathe One"},      // blanks around requested names too
        {"General", "Path", "C:\\Zelvo\\data\\"},  // backslashes are plain characters
        {"General", "Empty", ""},                  // present and empty is not missing
        {"General", "Quoted", "  spaced  "},       // one pair of enclosing quotes removed
        {"General", "Indented", "yes"},            // tabs are blanks
        {"General", "Dup", "first"},               // first key wins
        {"General", "Only", "<default>"},          // only the first [general] is searched
        {"General", "Commented", "<default>"},     // comment lines hold no keys
        {"General", ";Commented", "<default>"},
        {"General", "Spaced comment", "<default>"},
        {"General", "NoEquals", "<default>"},
        {"General", "Inline", "5 ; not a comment"},  // no comments after values
        {"General", "Missing", "<default>"},
        {"Missing", "Name", "<default>"},
        {"Other Section", "KEY", "other"},  // blanks inside the brackets trimmed
        {"Other", "key", "<default>"},
    };
    // The same rules hold for the file parsed once.
    const ProfileText parsed(ReadAll(kFixture));
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.section) + "/" + c.key);
        EXPECT_EQ(ReadProfileString(kFixture, c.section, c.key, "<default>"), c.expected);
        // Value gives an empty optional for a missing key, so the default is filled in here. A key
        // present with an empty value must keep its "" and not turn into "<default>".
        EXPECT_EQ(parsed.Value(c.section, c.key).value_or("<default>"), c.expected);
    }
}

TEST(ProfileRead, IntegersTakeTheLeadingNumber)
{
    // Every look-up passes 33 as the default, which separates the two kinds of failure: Empty
    // gives 33 as if no value were there, but Letters ("abc") gives 0. Reading stops at the first
    // character that does not fit, so 1.25 gives 1 and "5 ; not a comment" gives 5.
    const struct {
        const char* key;
        int expected;
    } cases[] = {
        {"Count", 12},                                        // " 12abc"
        {"Negative", -5}, {"Plus", 7},       {"Letters", 0},  // text without a number reads as 0
        {"Empty", 33},                                        // an empty value: the default
        {"Missing", 33},  {"Huge", INT_MAX},                  // saturates
        {"Real", 1},      {"Inline", 5},     {"Quoted", 0},
    };
    const ProfileText parsed(ReadAll(kFixture));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(ReadProfileInt(kFixture, "General", c.key, 33), c.expected);
        EXPECT_EQ(parsed.Int("General", c.key, 33), c.expected);
    }
    EXPECT_EQ(ReadProfileDouble(kFixture, "General", "Real", 0.5), 1.25);
    EXPECT_EQ(ReadProfileDouble(kFixture, "General", "Count", 0.5), 12.0);
    EXPECT_EQ(ReadProfileDouble(kFixture, "General", "Negative", 0.5), -5.0);
    EXPECT_EQ(ReadProfileDouble(kFixture, "General", "Plus", 0.5), 7.0);
    // Here the real reader differs from the integer one: "abc" gives the default 0.5, not 0. A
    // leading number is still taken, as "12abc" gave 12.0 above.
    EXPECT_EQ(ReadProfileDouble(kFixture, "General", "Letters", 0.5), 0.5);
    EXPECT_EQ(ReadProfileDouble(kFixture, "General", "Missing", 0.5), 0.5);
}

// The default is 1 in each look-up, so a result of 0 must come from parsing the text and not from
// a missing key. A sign counts only when it stands alone directly before a digit: "--5", "-" and
// "- 5" all give 0. One below INT_MIN is held at INT_MIN and does not wrap round to a positive
// number.
TEST_F(ProfileFiles, IntegerEdgeCases)
{
    const fs::path ini = dir_ / "n.ini";
    WriteAll(ini, "[N]\nmin=-2147483648\nbelow=-2147483649\nsigns=--5\nsign=-\nspace=- 5\nzero=007\n");
    EXPECT_EQ(ReadProfileInt(ini, "N", "min", 1), INT_MIN);
    EXPECT_EQ(ReadProfileInt(ini, "N", "below", 1), INT_MIN);
    EXPECT_EQ(ReadProfileInt(ini, "N", "signs", 1), 0);
    EXPECT_EQ(ReadProfileInt(ini, "N", "sign", 1), 0);
    EXPECT_EQ(ReadProfileInt(ini, "N", "space", 1), 0);
    EXPECT_EQ(ReadProfileInt(ini, "N", "zero", 1), 7);
}

TEST(ProfileRead, MissingFileGivesDefaults)
{
    const fs::path missing = fs::path(ZELVO_TEST_DATA_DIR) / "platform" / "no-such.ini";
    EXPECT_EQ(ReadProfileString(missing, "General", "Name", "d"), "d");
    EXPECT_EQ(ReadProfileInt(missing, "General", "Count", -3), -3);
    EXPECT_TRUE(ReadProfileSection(missing, "General").empty());
}

TEST(ProfileRead, SectionListsItsLinesInOrder)
{
    // A section listing is closer to the file than a single look-up: Quoted keeps its quotes, both
    // spellings of Dup appear, and NoEquals is listed although no key can be read from it. Comment
    // lines are left out, and so is the Only key of the later section with the same name.
    const std::vector<std::string> expected = {
        "Name=Lathe One",
        "Path=C:\\Zelvo\\data\\",
        "Empty=",
        "Quoted=\"  spaced  \"",
        "Count=12abc",
        "Negative=-5",
        "Plus=+7",
        "Letters=abc",
        "Huge=99999999999",
        "Real=1.25",
        "Indented=yes",
        "Dup=first",
        "dup=second",
        "NoEquals",
        "Inline=5 ; not a comment",
    };
    EXPECT_EQ(ReadProfileSection(kFixture, "general"), expected);
    EXPECT_EQ(ReadProfileSection(kFixture, "other section"), std::vector<std::string>{"key=other"});
    EXPECT_TRUE(ReadProfileSection(kFixture, "Missing").empty());
    const ProfileText parsed(ReadAll(kFixture));
    EXPECT_EQ(parsed.Section("general"), expected);
    EXPECT_EQ(parsed.Section("other section"), std::vector<std::string>{"key=other"});
    EXPECT_TRUE(parsed.Section("Missing").empty());
}

TEST_F(ProfileFiles, WriteReplacesOnlyTheFirstMatchingKey)
{
    const fs::path ini = dir_ / "p.ini";
    const std::string original = ReadAll(kFixture);
    WriteAll(ini, original);
    // The fixture holds Dup=first and then dup=second. The write must change the first, the one
    // reads return, even though the requested spelling matches the second exactly.
    ASSERT_TRUE(WriteProfileString(ini, "GENERAL", "dup", "changed"));

    std::string expected = original;
    // The 9 is the length of "Dup=first". The key keeps the file's spelling, not the one passed to
    // the write.
    expected.replace(expected.find("Dup=first"), 9, "Dup=changed");
    EXPECT_EQ(ReadAll(ini), expected);
    EXPECT_EQ(ReadProfileString(ini, "General", "Dup"), "changed");
}

TEST_F(ProfileFiles, WriteAddsKeyAfterTheSectionsLastKey)
{
    const fs::path ini = dir_ / "p.ini";
    WriteAll(ini, "; head\n[A]\nx=1\n\n; about B\n[B]\ny=2\n");
    // The new line goes directly after x=1, ahead of the blank line, so the comment about B stays
    // next to [B].
    ASSERT_TRUE(WriteProfileString(ini, "a", "New", "v"));
    EXPECT_EQ(ReadAll(ini), "; head\n[A]\nx=1\nNew=v\n\n; about B\n[B]\ny=2\n");
    ASSERT_TRUE(WriteProfileString(ini, "B", "z", "3"));
    EXPECT_EQ(ReadAll(ini), "; head\n[A]\nx=1\nNew=v\n\n; about B\n[B]\ny=2\nz=3\n");
}

TEST_F(ProfileFiles, WriteCreatesSectionAndFile)
{
    const fs::path ini = dir_ / "new.ini";
    ASSERT_TRUE(WriteProfileString(ini, "Modules", "Compiler", "Zelvo_TCh.dll,{X}"));
    EXPECT_EQ(ReadAll(ini), "[Modules]\nCompiler=Zelvo_TCh.dll,{X}\n");
    // A section added to a file that already has text is set off by one blank line; the first
    // section of a new file, above, has none before it.
    ASSERT_TRUE(WriteProfileString(ini, "CNC", "P01", "1.5"));
    EXPECT_EQ(ReadAll(ini), "[Modules]\nCompiler=Zelvo_TCh.dll,{X}\n\n[CNC]\nP01=1.5\n");
    EXPECT_EQ(ReadProfileString(ini, "Modules", "compiler"), "Zelvo_TCh.dll,{X}");
    EXPECT_EQ(ReadProfileDouble(ini, "cnc", "p01", 0), 1.5);
}

TEST_F(ProfileFiles, WriteKeepsLineEndsMarkAndMissingFinalLineEnd)
{
    const fs::path crlf = dir_ / "crlf.ini";
    // The mark stands directly before [A], and the section must still be found. Added lines take
    // the file's CRLF, including the blank line put before [B].
    WriteAll(crlf, "\xEF\xBB\xBF[A]\r\nx=1\r\n");
    EXPECT_EQ(ReadProfileString(crlf, "A", "x"), "1");
    ASSERT_TRUE(WriteProfileString(crlf, "A", "y", "2"));
    ASSERT_TRUE(WriteProfileString(crlf, "B", "z", "3"));
    EXPECT_EQ(ReadAll(crlf), "\xEF\xBB\xBF[A]\r\nx=1\r\ny=2\r\n\r\n[B]\r\nz=3\r\n");

    const fs::path open = dir_ / "open.ini";
    // With no final line end, replacing x leaves the file without one. Adding y must first end the
    // x line, or the two would join as "x=9y=2".
    WriteAll(open, "[A]\nx=1");
    ASSERT_TRUE(WriteProfileString(open, "A", "x", "9"));
    EXPECT_EQ(ReadAll(open), "[A]\nx=9");
    ASSERT_TRUE(WriteProfileString(open, "A", "y", "2"));
    EXPECT_EQ(ReadAll(open), "[A]\nx=9\ny=2\n");
}

TEST_F(ProfileFiles, WriteRefusesTextThatWouldBreakTheFile)
{
    const fs::path ini = dir_ / "p.ini";
    WriteAll(ini, "[A]\nx=1\n");
    // Each row would read back as something else if written: a line break in a value or key starts
    // a new line, "A]" closes the header early, "k=v" would be split at its first equals sign, and
    // ";x" makes a comment. A key of blanks is empty once trimmed.
    const struct {
        const char* section;
        const char* key;
        const char* value;
    } bad[] = {
        {"A", "x", "1\n[Injected]\ny=2"},
        {"A", "x\ny", "1"},
        {"A]", "x", "1"},
        {"A", "k=v", "1"},
        {"", "x", "1"},
        {"A", " ", "1"},
        {"A", ";x", "1"},
        {"A", "[x", "1"},
        {"A", "x", "1\r"},
    };
    for (const auto& b : bad) {
        SCOPED_TRACE(std::string(b.section) + "/" + b.key);
        EXPECT_FALSE(WriteProfileString(ini, b.section, b.key, b.value));
    }
    // Checked after the whole table, so a refused write that still touched the file is caught
    // here.
    EXPECT_EQ(ReadAll(ini), "[A]\nx=1\n");
    // A write creates a missing file, but not the folder it would be in.
    EXPECT_FALSE(WriteProfileString(dir_ / "no-folder" / "p.ini", "A", "x", "1"));
}

TEST_F(ProfileFiles, WriteKeepsPermissionsAndFollowsLinks)
{
    const fs::path ini = dir_ / "real.ini";
    WriteAll(ini, "[A]\nx=1\n");
    fs::permissions(ini, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    const fs::path link = dir_ / "link.ini";
    fs::create_symlink(ini, link);
    // Writing through the link must change real.ini and leave the link a link. Putting a new file
    // in the link's place would fail the next two checks.
    ASSERT_TRUE(WriteProfileString(link, "A", "x", "2"));
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(ReadAll(ini), "[A]\nx=2\n");
    EXPECT_EQ(fs::status(ini).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    // The two entries are real.ini and link.ini; a leftover temporary file would make three.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 2) << "no temporary left";

    fs::permissions(ini, fs::perms::owner_read | fs::perms::group_read);
    // Renaming a new file over this one would need permission on the folder only, so the refusal
    // has to rest on the file's own mode.
    EXPECT_FALSE(WriteProfileString(ini, "A", "x", "3")) << "a read-only file stays as it is";
    EXPECT_EQ(ReadAll(ini), "[A]\nx=2\n");
}

// An INI file that cannot be read gives the defaults at once and tells why: a FIFO without a
// writer is never waited on, a file past the bound is not read, and neither is written.
TEST_F(ProfileFiles, UnreadableFilesGiveTheDefaultsAndTheirReadError)
{
    const fs::path fifo = dir_ / "pipe.ini";
    // Opening a FIFO for reading normally waits for a writer, so a reader that opened it that way
    // would hang this test instead of failing it.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const fs::path huge = dir_ / "huge.ini";
    WriteAll(huge, "[A]\nx=1\n");
    // Growing the file to one byte past the bound keeps the valid "[A]\nx=1" at its start. If any
    // of it were parsed, the reads below would give "1" and 1 in place of the defaults.
    fs::resize_file(huge, platform::kMaxDataFileBytes + 1);
    const struct {
        fs::path file;
        std::error_code error;
    } cases[] = {
        {fifo, NotRegularFile()},
        {huge, std::make_error_code(std::errc::file_too_large)},
        {dir_, std::make_error_code(std::errc::is_a_directory)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ReadProfileString(c.file, "A", "x", "d"), "d") << c.file;
        EXPECT_EQ(ReadProfileInt(c.file, "A", "x", 5), 5) << c.file;
        EXPECT_TRUE(ReadProfileSection(c.file, "A").empty()) << c.file;
        EXPECT_EQ(ProfileReadError(c.file), c.error) << c.file;
        // A refused write must not cut the big file down or replace the FIFO with a regular file;
        // the two checks after the loop confirm it.
        EXPECT_FALSE(WriteProfileString(c.file, "A", "x", "2")) << c.file;
    }
    EXPECT_EQ(fs::file_size(huge), platform::kMaxDataFileBytes + 1);
    EXPECT_TRUE(fs::is_fifo(fifo));
    // A file that reads, and one that is missing, have no read error.
    WriteAll(dir_ / "small.ini", "[A]\nx=1\n");
    EXPECT_FALSE(ProfileReadError(dir_ / "small.ini"));
    EXPECT_FALSE(ProfileReadError(dir_ / "missing.ini"));
    // A path that runs through a regular file counts as missing, not as a read error.
    EXPECT_FALSE(ProfileReadError(dir_ / "small.ini" / "below.ini"));
}

namespace {

// Writes and reads numbers the way settings code does, to compare under two locales.
struct NumberReads {
    double real;
    int negative, truncated;
    std::string text;
    // Compares member by member, the double exactly. That works because 1.5 has an exact binary
    // form.
    bool operator==(const NumberReads&) const = default;
};

// The results of the writes are not checked here: a failed write leaves the defaults 0 and "",
// which differ from kExpectedReads in every field.
NumberReads NumberRoundTrip(const fs::path& ini)
{
    WriteProfileString(ini, "CNC", "P01", "1.5");
    WriteProfileString(ini, "CNC", "P02", "-2");
    return {ReadProfileDouble(ini, "CNC", "P01", 0), ReadProfileInt(ini, "CNC", "P02", 0),
            ReadProfileInt(ini, "CNC", "P01", 0), ReadProfileString(ini, "cnc", "p01")};
}

// The integer read of "1.5" stops at the point and gives 1. A reader that expected a comma would
// give 1 for the real as well, and the comparison would fail.
const NumberReads kExpectedReads{1.5, -2, 1, "1.5"};

// Changes only the decimal point; digit grouping stays as in the base class, which has none.
struct CommaNumpunct : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
};

}  // namespace

TEST_F(ProfileFiles, NumbersReadTheSameUnderACommaCLocale)
{
    // scripts/test.sh names the comma locale it made sure of; the test must then run in it.
    const char* env = std::getenv("ZELVO_COMMA_LOCALE");
    const std::string required = env ? env : "";
    std::vector<std::string> candidates = {"cs_CZ.UTF-8", "cs_CZ.utf8",  "de_DE.UTF-8",
                                           "de_DE.utf8",  "fr_FR.UTF-8", "ru_RU.UTF-8"};
    // A named locale replaces the whole list, so the test cannot quietly pass with another one.
    if (!required.empty())
        candidates = {required};
    std::string chosen;
    for (const std::string& name : candidates) {
        // setlocale returns null for a locale that is not installed. One that is installed must
        // still prove to use a comma, or the test would show nothing.
        if (std::setlocale(LC_ALL, name.c_str()) && std::localeconv()->decimal_point[0] == ',') {
            chosen = name;
            break;
        }
    }
    if (chosen.empty()) {
        // A candidate turned down for its decimal point may still be active, so the plain locale
        // is restored before leaving.
        std::setlocale(LC_ALL, "C");
        if (!required.empty())
            FAIL() << "ZELVO_COMMA_LOCALE=" << required << " is not a decimal-comma locale on this machine";
        // Without a required locale, its absence only skips the test; when one was named, the
        // branch above fails instead.
        GTEST_SKIP() << "no locale with a decimal comma is installed";
    }
    const NumberReads inComma = NumberRoundTrip(dir_ / "comma.ini");
    // Restored before the checks, so that the second round below runs in the plain locale and a
    // failed check cannot leave the comma active.
    std::setlocale(LC_ALL, "C");
    EXPECT_EQ(inComma, kExpectedReads) << chosen;
    EXPECT_EQ(NumberRoundTrip(dir_ / "c.ini"), kExpectedReads);
    EXPECT_EQ(ReadAll(dir_ / "comma.ini"), ReadAll(dir_ / "c.ini"));
}

TEST_F(ProfileFiles, NumbersReadTheSameUnderACommaCppLocale)
{
    // The locale takes ownership of the new facet and deletes it when no longer used. Streams
    // created from here on pick up the comma, so any stream used for numbers inside the profile
    // code would show it.
    const std::locale previous = std::locale::global(std::locale(std::locale::classic(), new CommaNumpunct));
    const NumberReads inComma = NumberRoundTrip(dir_ / "comma.ini");
    std::locale::global(previous);
    EXPECT_EQ(inComma, kExpectedReads);
    EXPECT_EQ(NumberRoundTrip(dir_ / "c.ini"), kExpectedReads);
    EXPECT_EQ(ReadAll(dir_ / "comma.ini"), ReadAll(dir_ / "c.ini"));
}
