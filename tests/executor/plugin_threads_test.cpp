// Stop and break from another thread while a program runs through the plug-ins, and help pages
// asked for on a help thread while a run goes on, as the tool chain's threads do.
#include <thread>

#include "tests/executor/plugin_fixture.h"
#include "tests/support/wait_until.h"

namespace {

void WaitForCalls(const CRecordingCalc& calc, long calls)
{
    EXPECT_TRUE(testsupport::WaitUntil([&] { return calc.Calls() >= calls; }, [] { std::this_thread::yield(); }));
}

// The compiled program running on a thread of its own, as the tool chain's run thread runs it,
// until a stop or break ends it.
class BackgroundRun {
public:
    explicit BackgroundRun(PluginLibraries& lib)
        : m_thread([this, &lib] {
              try {
                  double params[150] = {};
                  lib.execute(lib.getBinary(), 0, 0, params, 150);
              } catch (const xbreak&) {
                  m_stopped = true;
              } catch (const xexec& error) {
                  m_failure = error.m_text;
              }
          })
    {}

    // Waits for the run to end and checks that a break, not an error, ended it.
    void ExpectStopped()
    {
        m_thread.join();
        EXPECT_TRUE(m_stopped) << m_failure;
    }

private:
    bool m_stopped = false;
    std::string m_failure;
    std::thread m_thread;  // last: it starts once the results above exist
};

// Endless, and it ends with an ERROR when a POP restores anything but what this run pushed.
constexpr const char* kEndlessRun = "WHILE 1\n"
                                    "  P1 = P1 + 1\n"
                                    "  L100\n"
                                    "  IF P2 != 0 || P1 < 1 THEN\n"
                                    "    ERROR \"disturbed\"\n"
                                    "  END\n"
                                    "END\n";

}  // namespace

TEST_F(ExecutorPluginTest, StopFromAnotherThreadEndsTheRunMidway)
{
    WriteFile("Lib/L100.kp", "P2 = P1\nRETURN\n");
    CRecordingCalc quiet(nullptr, false);
    Compile(kEndlessRun);
    lib.init(&host, &quiet);

    BackgroundRun run(lib);
    WaitForCalls(quiet, 20000);
    quiet.Break();
    run.ExpectStopped();
}

TEST_F(ExecutorPluginTest, BreakExecuteEndsAHelpRunMidway)
{
    const std::string text = "WHILE 1\nP1 = P1 + 1\nEND\nG1 X5\n";
    const int helpFile = host.FileToIndex(WriteFile("help.kp", text));
    CRecordingCalc quiet(nullptr, false);

    const char* page = nullptr;
    double letters[26];
    double params[150] = {};
    std::thread help([&] {
        auto* program = lib.compileForHelp(&host, helpFile, text.c_str(), static_cast<int>(text.size()), 4,
                                           static_cast<int>(text.size()) - 2);
        page = lib.getHTMLHelp(helpFile, 3, program, &host, &quiet, letters, 26, params, 150);
    });
    WaitForCalls(quiet, 20000);
    lib.breakExecute();
    help.join();
    ASSERT_NE(page, nullptr);
    EXPECT_STREQ(page, "G01.htm");
    EXPECT_EQ(letters['X' - 'A'], 5);
}

TEST_F(ExecutorPluginTest, HelpPagesAreAnsweredWhileARunGoesOn)
{
    WriteFile("Lib/L100.kp", "P2 = P1\nRETURN\n");
    WriteFile("Lib/G81.kp", "P3 = P104\nRETURN\n");
    CRecordingCalc runCalc(nullptr, false);
    Compile(kEndlessRun);
    lib.init(&host, &runCalc);

    BackgroundRun run(lib);
    WaitForCalls(runCalc, 2000);

    // The help thread: its own compile of another text, its own calculator.
    const std::string text = "P5 = 2\n"
                             "L100\n"
                             "G81 X1 R P5*3\n"
                             "G0 X P5 Z1\n"
                             "M8\n";
    const int helpFile = host.FileToIndex(WriteFile("help.kp", text));
    CRecordingCalc helpCalc(nullptr, false);
    struct Ask {
        int line;
        const char* page;
        char letter;
        double value;
    } asks[] = {
        {1, "L100.htm", 'R', INVALID_VALUE}, {2, "G81.htm", 'R', 6}, {3, "G00.htm", 'X', 2}, {4, "M08.htm", 'M', 8}};
    for (int round = 0; round < 10; ++round) {
        for (const Ask& ask : asks) {
            size_t offset = 0;
            for (int line = 0; line < ask.line; ++line)
                offset = text.find('\n', offset) + 1;
            auto* program = lib.compileForHelp(&host, helpFile, text.c_str(), static_cast<int>(text.size()),
                                               ask.line + 1, static_cast<int>(offset + 1));
            double letters[26];
            double params[150] = {};
            const char* page = lib.getHTMLHelp(helpFile, ask.line, program, &host, &helpCalc, letters, 26, params, 150);
            ASSERT_NE(page, nullptr) << ask.page;
            EXPECT_STREQ(page, ask.page);
            EXPECT_EQ(letters[ask.letter - 'A'], ask.value) << ask.page;
            EXPECT_NE(lib.getToolTip(program, &helpCalc), nullptr);
        }
    }
    runCalc.Break();
    run.ExpectStopped();
}
