// Messages, traces with their time stamps, message boxes, progress and the texts of errors.
#include <gtest/gtest.h>

#include <ctime>
#include <regex>
#include <sstream>
#include <vector>

#include "platform/prompt.h"
#include "toolchain/base_script_app.h"
#include "toolchain/console_script_app.h"
#include "toolchain/message_format.h"

namespace {

// Keeps every line the base hands on, with its record and flags.
class RecordingHost : public CBaseScriptApp {
public:
    // The record is copied by value, since the pointer is the caller's and need not outlive the
    // call. A null pointer is stored as a zeroed record, and hasRecord tells it from a real record
    // full of zeros.
    struct Line {
        bool trace;
        MESSAGE_RECORD record;
        bool hasRecord;
        int flags;
        std::string text;
    };
    RecordingHost() : CBaseScriptApp("none.ini") {}
    void OutputTrace(const MESSAGE_RECORD* record, int flags, std::string_view text) override
    {
        lines.push_back({true, record ? *record : MESSAGE_RECORD{}, record != nullptr, flags, std::string(text)});
    }
    int OutputMessage(const MESSAGE_RECORD* record, int flags, std::string_view text) override
    {
        lines.push_back({false, record ? *record : MESSAGE_RECORD{}, record != nullptr, flags, std::string(text)});
        // A recognisable answer: tests expect 42 from Message and SetProgress to prove that the
        // host returns what its output method answered.
        return 42;
    }
    std::vector<Line> lines;
};

// Installs a scripted prompt handler for the test's life.
class ScriptedPrompt {
public:
    // The handler captures this object's address, so the object must stay where it is while
    // installed. Every request is kept and gets the same answer.
    explicit ScriptedPrompt(int answer)
        : m_previous(platform::SetPromptHandler([this, answer](const platform::PromptRequest& request) {
              requests.push_back(request);
              return answer;
          }))
    {}
    // Runs before the members are destroyed, so the handler is replaced while the request list
    // still exists.
    ~ScriptedPrompt() { platform::SetPromptHandler(m_previous); }
    // Declared before m_previous, whose initialiser installs the handler, so the list already
    // exists when a first request can arrive.
    std::vector<platform::PromptRequest> requests;

private:
    platform::PromptHandler m_previous;
};

// Matches day.month.year, two spaces, the time and " - "; group 1 holds the text after the stamp.
const std::regex kStampedLine(R"(^\d\d\.\d\d\.\d{4}  \d\d:\d\d:\d\d - (.*)$)");

TEST(Trace, TimeStampFlagPutsTheLocalTimeFirstAndIsCleared)
{
    RecordingHost host;
    // The values start with the code, 3018, and end with the file index, 2; the position, 7, is
    // third.
    const MESSAGE_RECORD record{3018, 120, 7, 2};
    host.Trace(&record, kMsgTimeStamp | kMsgShowPane | kMsgKindError, "%s = %g mm", "X", 2.5);
    host.Trace(nullptr, kMsgKindError, "plain %i", 5);
    ASSERT_EQ(host.lines.size(), 2u);

    const auto& stamped = host.lines[0];
    EXPECT_TRUE(stamped.trace);
    // Trace uses up the time stamp flag itself and hands the other flags on unchanged.
    EXPECT_EQ(stamped.flags, kMsgShowPane | kMsgKindError);
    ASSERT_TRUE(stamped.hasRecord);
    EXPECT_EQ(stamped.record.code, 3018);
    EXPECT_EQ(stamped.record.fileIndex, 2);
    std::smatch match;
    ASSERT_TRUE(std::regex_match(stamped.text, match, kStampedLine)) << stamped.text;
    EXPECT_EQ(match[1], "X = 2.5 mm");

    EXPECT_EQ(host.lines[1].flags, kMsgKindError);
    EXPECT_EQ(host.lines[1].text, "plain 5");
    EXPECT_FALSE(host.lines[1].hasRecord);
}

TEST(Trace, TimeStampReadsDayMonthYearAndTime)
{
    std::tm local{};
    local.tm_mday = 5;
    // tm counts months from 0 and years from 1900, so 2 is March and prints as "03".
    local.tm_mon = 2;
    local.tm_year = 2026 - 1900;
    local.tm_hour = 7;
    local.tm_min = 8;
    local.tm_sec = 9;
    // A negative value lets mktime work out whether summer time applies; a wrong fixed value could
    // shift the printed hour.
    local.tm_isdst = -1;
    EXPECT_EQ(host_text::TimeStamp(std::mktime(&local)), "05.03.2026  07:08:09 - ");
}

TEST(Message, HandsTheFormattedTextOnAndAnswersTheOutputsAnswer)
{
    RecordingHost host;
    const MESSAGE_RECORD record{3025, 1000, 999, 1};
    EXPECT_EQ(host.Message(&record, 0, "Probíhá kompilace souboru %s, řádek %i (ESC: zastavit)", "a.kp", 999), 42);
    ASSERT_EQ(host.lines.size(), 1u);
    EXPECT_FALSE(host.lines[0].trace);
    EXPECT_EQ(host.lines[0].text, "Probíhá kompilace souboru a.kp, řádek 999 (ESC: zastavit)");
    EXPECT_EQ(host.lines[0].record.position, 999);
    // Message never stamps: 0x200 is the traces' flag.
    host.Message(nullptr, kMsgTimeStamp, "x");
    // Unlike Trace, Message leaves the flag in place and the text without a stamp.
    EXPECT_EQ(host.lines[1].flags, kMsgTimeStamp);
    EXPECT_EQ(host.lines[1].text, "x");
}

TEST(Message, LongTextsAreNotCut)
{
    RecordingHost host;
    const std::string word(5000, 'w');
    host.Message(nullptr, 0, "<%s>", word.c_str());
    ASSERT_EQ(host.lines.size(), 1u);
    // 5000 letters and the two angle brackets make 5002, so formatting must not stop at a fixed
    // buffer size.
    EXPECT_EQ(host.lines[0].text.size(), 5002u);
}

TEST(Progress, SendsThePercentRecordWithFlagsMinusOne)
{
    RecordingHost host;
    // Progress travels through OutputMessage, as the answer 42 shows. Flags and code of -1 with an
    // empty text set it apart from a real message, and the percentage is the position within an
    // extent of 100.
    EXPECT_EQ(host.SetProgress(37), 42);
    ASSERT_EQ(host.lines.size(), 1u);
    const auto& line = host.lines[0];
    EXPECT_EQ(line.flags, -1);
    EXPECT_TRUE(line.text.empty());
    EXPECT_EQ(line.record.code, -1);
    EXPECT_EQ(line.record.extent, 100);
    EXPECT_EQ(line.record.position, 37);
    EXPECT_EQ(line.record.fileIndex, -1);
}

TEST(MessageBox, TracesTheLineAndAsksWithTheTextAlone)
{
    RecordingHost host;
    ScriptedPrompt prompt(platform::answer::No);
    // One call has two effects: the prompt gets the bare question, while the output gets a stamped
    // trace line. The scripted No differs from the default answer Yes, so the result must come
    // from the handler.
    const int answer = host.MessageBox(nullptr, kMsgShowPane | kMsgTimeStamp, platform::box::YesNo,
                                       "Provést referenci (%s) ?", "osa X");
    EXPECT_EQ(answer, platform::answer::No);
    ASSERT_EQ(prompt.requests.size(), 1u);
    EXPECT_EQ(prompt.requests[0].text, "Provést referenci (osa X) ?");
    EXPECT_EQ(prompt.requests[0].caption, "");
    // The host adds TopMost to the box type that the caller asked for.
    EXPECT_EQ(prompt.requests[0].type, platform::box::YesNo | platform::box::TopMost);
    EXPECT_EQ(prompt.requests[0].defaultAnswer, platform::answer::Yes);
    ASSERT_EQ(host.lines.size(), 1u);
    EXPECT_EQ(host.lines[0].flags, kMsgShowPane);
    EXPECT_TRUE(std::regex_match(host.lines[0].text, kStampedLine));
}

TEST(Formatting, NumbersIgnoreTheProcessLocale)
{
    EXPECT_EQ(host_text::Format("%g|%.3f|%i", 2.5, 1.0 / 3, -12), "2.5|0.333|-12");
    EXPECT_EQ(host_text::DoubleToText(2.5), "2.5");
    EXPECT_EQ(host_text::DoubleToText(3.0), "3");
    EXPECT_EQ(host_text::DoubleToText(1.5e20), "1.5e+20");
    // Leading blanks are skipped and reading stops at the first character that cannot belong to
    // the number: "-2.5e1" is -25 and "mm" is ignored.
    EXPECT_EQ(host_text::TextToDouble("  -2.5e1mm"), -25.0);
    // A value too large for an int is held at the maximum. Keeping just the low 32 bits would give
    // -1 instead.
    EXPECT_EQ(host_text::TextToInt("0x7fffffffff"), 2147483647);
    EXPECT_EQ(host_text::TextToInt("-0x10"), -16);
}

// ---- the console host ----

TEST(ConsoleHost, MessagesAndErrorsToTheMessageStreamTracesToTheTraceStream)
{
    std::ostringstream traces, messages;
    CConsoleScriptApp host("none.ini", &traces, &messages);
    host.Message(nullptr, 0, "Načítá se %s...", "Zelvo_ZozOvor.so");
    // Progress must leave both streams empty, without even a line break.
    host.SetProgress(50);
    // The error kind flag does not redirect a trace; the call decides the stream, not the flag.
    host.Trace(nullptr, kMsgKindError, "warning %i", 81);
    host.ReportError(4, 1, "a.kp(4): Chyba", nullptr);
    // An error with an empty text prints nothing, not a blank line.
    host.ReportError(0, -1, "", nullptr);
    EXPECT_EQ(messages.str(), "Načítá se Zelvo_ZozOvor.so...\na.kp(4): Chyba\n");
    EXPECT_EQ(traces.str(), "warning 81\n");
}

TEST(ConsoleHost, SwitchesAndFoldersAreTheCallers)
{
    CConsoleScriptApp host("none.ini");
    EXPECT_FALSE(host.IsDebugMode());
    host.SetDebugMode(true);
    host.SetVerbose(true);
    EXPECT_TRUE(host.IsDebugMode());
    EXPECT_TRUE(host.IsVerbose());
    EXPECT_EQ(host.GetSystemFolder(), CBaseScriptApp::ProgramFolder() + "/System");
    host.SetSystemFolder("/opt/zelvo/System");
    // The library and tools folders follow the system folder, until SetLibraryPath gives the
    // library a path of its own.
    EXPECT_EQ(host.GetLibraryPath(), "/opt/zelvo/System/Lib");
    EXPECT_EQ(host.GetToolsFolder(), "/opt/zelvo/System/Tools");
    host.SetLibraryPath("/lib");
    EXPECT_EQ(host.GetLibraryPath(), "/lib");
    EXPECT_EQ(host.ReportState(1, 1, nullptr, 0, 0, nullptr, 0), kRunStateNone);
}

// ---- texts of errors at a source place ----

TEST(ErrorText, NamesTheFileThroughTheHostOrTheFallbackName)
{
    CBaseScriptApp host("none.ini");
    const int index = host.FileToIndex("dir/prog.kp");
    EXPECT_EQ(FormatSourceMessage(&host, index, 12, "Chyba"), "dir/prog.kp(12): Chyba");
    // Index 77 was never given out, so the host supplies its name for the unknown file.
    EXPECT_EQ(FormatSourceMessage(&host, 77, 3, "Chyba"), "__unknown__(3): Chyba");
    // Without a host the index cannot be turned into a name, so the fallback name is used. If that
    // is empty too, the text starts at the bracket, and a line of -1 is printed as it stands.
    EXPECT_EQ(FormatSourceMessage(nullptr, index, 12, "Chyba", "tester"), "tester(12): Chyba");
    EXPECT_EQ(FormatSourceMessage(nullptr, index, -1, "Chyba"), "(-1): Chyba");

    // The place is written into the text and also kept in separate fields, so a catcher can use
    // the code, line and file index without taking the text apart.
    const xexec error = MakeSourceError(&host, 3004, index, 12, "Návěští X nenalezeno");
    EXPECT_EQ(error.m_text, "dir/prog.kp(12): Návěští X nenalezeno");
    EXPECT_EQ(error.m_code, 3004);
    EXPECT_EQ(error.m_line, 12);
    EXPECT_EQ(error.m_fileIndex, index);
    EXPECT_EQ(error.m_flag, 0);
    const xexec math = MakeSourceError(nullptr, 5001, 2, 9, "Dělení nulou", "math");
    EXPECT_EQ(math.m_text, "math(9): Dělení nulou");
}

TEST(ErrorText, PlacedMessagesNameTheFileOnlyWhenThePlaceIsKnown)
{
    CBaseScriptApp host("none.ini");
    const int index = host.FileToIndex("p.kp");
    const struct {
        bool withHost;
        int fileIndex;
        int line;
        const char* noHostName;
        const char* expected;
    } cases[] = {
        {true, index, 3, "", "p.kp(3): Dělení nulou"},          {true, index, 0, "", "Dělení nulou"},
        {true, kFileIndexExec, 3, "", "Dělení nulou"},          {false, index, 3, "", "Dělení nulou"},
        {false, index, 3, "tester", "tester(3): Dělení nulou"}, {false, -1, 3, "tester", "Dělení nulou"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatPlacedMessage(c.withHost ? &host : nullptr, c.fileIndex, c.line, "Dělení nulou", c.noHostName),
                  c.expected);
}

TEST(ErrorText, DefaultAndClearedRecords)
{
    const xexec fresh;
    EXPECT_EQ(fresh.m_text, "");
    EXPECT_EQ(fresh.m_line, -1);
    EXPECT_EQ(fresh.m_fileIndex, -1);
    // A default record already carries code 2024, so a code other than -1 does not prove that
    // someone set it.
    EXPECT_EQ(fresh.m_code, 2024);
    EXPECT_EQ(fresh.m_flag, 0);
    const xexec cleared = xexec::Cleared();
    EXPECT_EQ(cleared.m_code, -1);
    EXPECT_EQ(cleared.m_flag, 1);
    // This error has the same code, -1, as a cleared record; only the flag tells them apart, 0
    // here and 1 there.
    const xexec thrown(-1, "CExecutor::BreakExecute", -1, -1);
    const xexec copy = thrown;
    // Exceptions may be copied when thrown, so a copy must carry the whole text along with the
    // code and the flag.
    EXPECT_STREQ(copy.what(), "CExecutor::BreakExecute");
    EXPECT_EQ(copy.m_code, -1);
    EXPECT_EQ(copy.m_flag, 0);
}

}  // namespace
