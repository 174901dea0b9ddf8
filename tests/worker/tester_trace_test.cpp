// The ".work" trace of a run, byte for byte against stored traces, and the tester worker's state,
// queries and error routine.
#include <cmath>
#include <cstring>

#include "include/xexec.h"
#include "platform/keystate.h"
#include "tests/worker/tester_fixture.h"

using namespace testerworker;

namespace {

// Resolves against the directory in the ZELVO_TEST_DATA_DIR macro, not against the temporary
// folder where a test's own trace is written.
std::filesystem::path Golden(const std::string& name)
{
    return std::filesystem::path(ZELVO_TEST_DATA_DIR) / "worker" / name;
}

// The stored trace with "@FILE@" standing for the program's path.
std::string ExpectedTrace(const std::string& name, const std::string& program)
{
    std::string text = ReadBytes(Golden(name));
    // The search restarts at the front after each replacement, so it also finds repeated marks and
    // ends once none is left. The program's path must not contain the mark itself, or the loop
    // would not end. The 6 is the length of "@FILE@".
    for (size_t at; (at = text.find("@FILE@")) != std::string::npos;)
        text.replace(at, 6, program);
    return text;
}

// Binds a worker to a recording host in debug mode, with an empty part.kp in a temporary folder as
// the program. A test calls Begin, drives the worker directly with blocks and source places, ends
// the run with EndProgram and then compares the file that Trace reads.
class TesterTrace : public ::testing::Test {
protected:
    void SetUp() override
    {
        program = (folder.path() / "part.kp").string();
        // Empty content is enough: the tests make the worker calls themselves instead of having a
        // program text interpreted.
        folder.Write("part.kp", "");
        // Debug mode is what lets BeginProgram open a trace. A test that wants none must switch it
        // off again before the run begins.
        host.SetDebugMode(true);
        worker.SetHost(&host, 1);
        // Blocks and source places carry this index instead of the path; the host turns it back
        // into the path for error texts.
        file = host.FileToIndex(program);
    }

    void Begin(bool verbose, int mode = 1)
    {
        host.SetVerbose(verbose);
        // Refilled before each run because BeginProgram writes machine values into the array, and
        // those of an earlier run must not remain.
        P.assign(150, 0.0);
        worker.BeginProgram(P.data(), 150, program.c_str(), mode);
    }

    // The trace lies beside the program, with ".work" appended to the full name: part.kp gives
    // part.kp.work. The tests read it after EndProgram, which closes it.
    std::string Trace() const { return ReadBytes(program + ".work"); }

    SourceRef At(int line) const { return {line, file}; }

    // Members are destroyed in reverse order, so the worker goes before the host it points to, and
    // the folder outlives both.
    TempFolder folder;
    RecordingHost host;
    CLatheTesterWorker worker;
    std::string program;
    int file = 0;
    std::vector<double> P;
    double here[2] = {0.0, 0.0};  // X, Z of the last move

    // Sends a block to the operation that fits it and then moves "here" to its end, so the next
    // Move or Arc starts where this one stopped. Arcs are chosen by the flag and not by the
    // function number; rapids (G00) take the same LinearMove path as feed moves.
    void Go(CMD_PARAMS c, bool arc = false)
    {
        if (arc)
            worker.CircularMove(&c);
        else if (c.m_function == 33)
            worker.ThreadMove(&c);
        else
            worker.LinearMove(&c);
        // Index 1 of the end point is Y, which the lathe lacks, so Z comes from index 2.
        here[0] = c.m_end[0];
        here[1] = c.m_end[2];
    }
};

// Issues one call after another with rising line numbers, so a difference from the stored file can
// be traced to the call that caused it.
TEST_F(TesterTrace, PlainRunMatchesTheStoredTrace)
{
    Begin(false);
    SIMPLE_TOOL_TYPE tool = SIMPLE_TOOL_TYPE::Zero();
    tool.Number = 3;
    tool.R = 0.4;
    CMD_PARAMS g;
    g.Init();
    g.m_line = 1;
    g.m_file = file;
    g.m_function = 90;
    worker.GFunction(&g);
    SourceRef at = At(2);
    worker.Spindle(&at, 1000.0);
    at = At(3);
    worker.ToolChange(&at, &tool);
    Go(Move(0, 4, file, here, 25.0, 2.0));
    Go(Move(1, 5, file, here, 12.5, -3.0, 100.0));
    // A quarter circle of radius 5 around X 12.5 Z -8.
    Go(Arc(2, 6, file, here, 17.5, -8.0, 12.5, -8.0, 5.0, 80.0), true);
    at = At(7);
    worker.Dwell(&at, 500);
    at = At(8);
    worker.SetParameter(&at, 2, 12, 1.5);  // traced only in the detailed form
    worker.ShowMessage(&at, "Hotovo");     // likewise
    // A centre 0.5 mm off: reported, and the run goes on.
    Go(Arc(3, 9, file, here, 17.5, -18.0, 17.0, -13.0, 5.0), true);
    at = At(10);
    worker.Spindle(&at, -250.0);
    at = At(11);
    worker.Spindle(&at, 0.0);
    CMD_PARAMS m;
    m.Init();
    m.m_line = 12;
    m.m_file = file;
    m.m_function = 8;
    worker.MFunction(&m, 0);
    worker.MFunction(&m, 1);  // passed straight to a driver: not traced
    // Function 33 makes Go take its ThreadMove branch.
    Go(Move(33, 13, file, here, 17.5, -30.0, 1.5));
    worker.Stop();
    at = At(14);
    worker.SetG09Mode(&at, 1);
    at = At(15);
    // Must come before the comparison: it writes the last line and closes the trace, as the
    // TraceOpen check below confirms.
    worker.EndProgram(&at);

    EXPECT_EQ(Trace(), ExpectedTrace("plain_run.work", program));
    EXPECT_FALSE(worker.TraceOpen());
    // The arc error went to the host as an error trace; the message went as a program message.
    ASSERT_EQ(host.traces.size(), 2u);
    EXPECT_EQ(host.traces[0].record.code, -2);
    EXPECT_EQ(host.traces[0].flags, 0x102);
    EXPECT_EQ(host.traces[0].text, "Hotovo");
    // The arc's ends are X 17.5 Z -8 and X 17.5 Z -18, its centre X 17.0 Z -13. Both distances are
    // sqrt(0.25 + 25) = 5.025, not the given radius of 5.0.
    EXPECT_EQ(host.traces[1].record.code, 4508);
    EXPECT_EQ(host.traces[1].record.position, 9);
    EXPECT_EQ(host.traces[1].record.fileIndex, file);
    EXPECT_EQ(host.traces[1].flags, 0x101);
    // rfind with position 0 can match only at the start, so this checks a prefix and leaves the
    // rest of the message open.
    EXPECT_EQ(host.traces[1].text.rfind(program + "(9): Špatně zadaný střed", 0), 0u) << host.traces[1].text;
}

TEST_F(TesterTrace, DetailedRunMatchesTheStoredTrace)
{
    Begin(true);
    worker.SetSoftLimit(0, 12.0, 0);
    SourceRef at = At(1);
    worker.TraceInstruction(&at, 8, 0);  // FOR
    worker.TraceInstruction(&at, 2, 0);  // assignments have their own line
    worker.SetParameter(&at, 2, 20, 0.25);
    at = At(2);
    worker.TraceInstruction(&at, 6, 600);
    worker.TraceInstruction(&at, 5, 81);
    worker.TraceInstruction(&at, 23, 0);
    worker.SetParameter(&at, 9, 21, -1e-7);
    at = At(3);
    worker.ShowMessage(&at, "P20 = 0.25");
    // One slot per letter from A to Z. INVALID_VALUE_F marks a letter the block does not contain,
    // since 0 would be a legitimate value.
    float letters[26];
    for (float& l : letters)
        l = INVALID_VALUE_F;
    // 'X' - 'A' is 23 and 'Z' - 'A' is 25, so these two are the only letters given.
    letters['X' - 'A'] = 10.0f;
    letters['Z' - 'A'] = -2.5f;
    worker.GFunctionWithParams(&at, 81, letters, 26);
    CMD_PARAMS g;
    g.Init();
    g.m_line = 4;
    g.m_file = file;
    g.m_function = 41;
    worker.GFunction(&g);
    CMD_PARAMS c = Move(1, 5, file, here, 40.0, -5.0, 200.0);
    c.m_rawEnd[0] = 39.6;  // the programmed point before the compensation
    worker.LinearMove(&c);
    here[0] = 40.0;
    here[1] = -5.0;
    g.m_function = 40;
    g.m_line = 6;
    worker.GFunction(&g);
    g.m_function = 77;
    worker.GFunction(&g);
    CMD_PARAMS pos;
    pos.Init();
    worker.GetPos(&pos);
    worker.GetTurnSpeed();
    // Filled with 7, and the offsets below with 1, so that the zeros expected at the end prove
    // that the worker wrote them.
    int breaks[2] = {7, 7};
    worker.GetBreaks(breaks, 2);
    double offset[4] = {1, 1, 1, 1};
    worker.QueryZeroOffset(54, offset);
    at = At(7);
    worker.SetTimeout(&at, 250);
    worker.SpecialFunc(&at, 5, letters, 26, P.data(), 150);
    at = At(8);
    worker.EndProgram(&at);

    EXPECT_EQ(Trace(), ExpectedTrace("detailed_run.work", program));
    EXPECT_EQ(breaks[1], 0);
    EXPECT_EQ(offset[3], 0.0);
    // The next start is reported as the compensated end 40.0, not as the programmed 39.6 of the
    // last move.
    EXPECT_EQ(pos.m_rawStart[0], 40.0);
    EXPECT_EQ(pos.m_end[2], -5.0);
}

// Verbose only chooses the form of the trace. Without debug mode the same calls must run through
// and leave no file behind.
TEST_F(TesterTrace, NoTraceWithoutDebugWhateverVerboseSays)
{
    host.SetDebugMode(false);
    Begin(true);
    SourceRef at = At(1);
    worker.TraceInstruction(&at, 8, 0);
    worker.SetParameter(&at, 8, 3, 1.0);
    Go(Move(1, 2, file, here, 1.0, 1.0, 10.0));
    worker.EndProgram(&at);
    EXPECT_FALSE(std::filesystem::exists(program + ".work"));
    EXPECT_FALSE(worker.TraceOpen());
}

TEST_F(TesterTrace, TooLongTracePathGivesAMessageAndNoTrace)
{
    // Three names of 200 characters make a path of more than 600. The folders are not created,
    // since the run is expected to go on without a trace.
    const std::string longProgram = (folder.path() / std::string(200, 'p')).string() + "/" + std::string(200, 'q') +
                                    "/" + std::string(200, 'r') + ".kp";
    host.SetVerbose(false);
    // Begin is not used here because it passes the fixture's own program.
    P.assign(150, 0.0);
    worker.BeginProgram(P.data(), 150, longProgram.c_str(), 1);
    EXPECT_FALSE(worker.TraceOpen());
    ASSERT_EQ(host.messages.size(), 1u);
    // The message must name the whole path of the trace, with its ending, so the user can see
    // which file was not written.
    EXPECT_NE(host.messages[0].text.find(longProgram + ".work"), std::string::npos);
}

TEST_F(TesterTrace, LinePrefixFormsAndFeedKeptAfterAMoveWithoutF)
{
    Begin(false);
    Go(Move(1, 7, 0, here, 1.0, 2.0, 50.0));
    EXPECT_EQ(worker.Feed(), 50.0);
    Go(Move(0, 123456, 2, here, 1.0, 3.0));
    // The rapid carries no feed, and Feed() then answers 1000.0 instead of the 50.0 of the move
    // before.
    EXPECT_EQ(worker.Feed(), 1000.0);
    // A null place is accepted: the trace can still be read afterwards.
    worker.EndProgram(nullptr);
    const std::string trace = Trace();
    EXPECT_NE(trace.find("\r\nN 00000007 G01 X    +1.000 Z    +2.000 F   +50.000\r\n"), std::string::npos) << trace;
    EXPECT_NE(trace.find("\r\nN 020123456 G00 X    +1.000 Z    +3.000\r\n"), std::string::npos) << trace;
}

// The values a help request shows are the program's: a new program starts with no end point and no
// feed of its own (not those an earlier program left), a rapid sets no feed, and a feed move does.
TEST_F(TesterTrace, SystemParametersShowOnlyWhatTheProgramHasSet)
{
    // This first run exists to leave an end point and a feed behind, which the second Begin has to
    // forget.
    Begin(false);
    Go(Move(1, 1, file, here, 39.0, -24.0, 0.2));
    Begin(false);
    std::vector<double> block(50, 0.0);
    // Element n of the block corresponds to the program's parameter 100 + n, so 17 and 19 are P117
    // and P119, the end in X and Z.
    worker.GetSystemParameters(block.data(), 50);
    for (int p : {17, 19, 23, 24})
        EXPECT_EQ(block[size_t(p)], INVALID_VALUE) << "P1" << p;
    Go(Move(0, 2, file, here, 30.0, 2.0));
    worker.GetSystemParameters(block.data(), 50);
    EXPECT_EQ(block[17], 60.0);  // a diameter
    EXPECT_EQ(block[19], 2.0);
    EXPECT_EQ(block[24], INVALID_VALUE) << "a rapid sets no feed";
    Go(Move(1, 3, file, here, 30.0, -20.0, 0.15));
    worker.GetSystemParameters(block.data(), 50);
    EXPECT_FLOAT_EQ(block[24], 0.15);
    Go(Move(0, 4, file, here, 42.0, -20.0));
    worker.GetSystemParameters(block.data(), 50);
    EXPECT_FLOAT_EQ(block[24], 0.15) << "the feed stays what the program set";
}

TEST_F(TesterTrace, BeginProgramWritesTheMachineValuesOnlyWithinTheArray)
{
    CMD_PARAMS c = Move(1, 1, file, here, 30.0, -4.0, 120.0);
    // Moved before any program has begun, so that BeginProgram has an end point and a feed to hand
    // over.
    worker.LinearMove(&c);
    SIMPLE_TOOL_TYPE tool = SIMPLE_TOOL_TYPE::Zero();
    tool.R = 0.8;
    tool.Kind = 9;
    tool.Number = 2;
    worker.SetMachineState(&tool);
    host.SetDebugMode(false);

    // The filler 7.0 shows which elements were written; P111 below must still hold it.
    std::vector<double> full(150, 7.0);
    worker.BeginProgram(full.data(), 150, program.c_str(), 1);
    EXPECT_EQ(full[112], 0.0);
    EXPECT_EQ(full[113], 9.0);
    // The tool radius goes in doubled: 2 x 0.8 = 1.6.
    EXPECT_EQ(full[114], 1.6);
    EXPECT_EQ(full[115], 17.0);
    // Here X is the 30.0 of the move, not doubled as in the answer of GetSystemParameters.
    EXPECT_EQ(full[117], 30.0);
    EXPECT_EQ(full[118], INVALID_VALUE);  // the lathe has no Y
    EXPECT_EQ(full[119], -4.0);
    EXPECT_EQ(full[124], 120.0);
    EXPECT_EQ(full[125], 1.0);
    EXPECT_EQ(full[111], 7.0);
    EXPECT_EQ(worker.Parameters()[117], 30.0);

    // A short array keeps what lies beyond it: the guard values after it stay.
    std::vector<double> shortArray(120, 5.0);
    // Elements 0 to 119 hold 5.0 and 120 to 149 hold -1.0, while the worker is told of 115. P114
    // is then the last it may write; 115 to 119 must keep 5.0 and the rest -1.0.
    shortArray.resize(150, -1.0);
    worker.BeginProgram(shortArray.data(), 115, program.c_str(), 1);
    EXPECT_EQ(shortArray[112], 0.0);
    EXPECT_EQ(shortArray[114], 1.6);
    for (int i = 115; i < 150; ++i)
        EXPECT_EQ(shortArray[static_cast<size_t>(i)], i < 120 ? 5.0 : -1.0) << i;
}

TEST_F(TesterTrace, QueriesAnswerFromTheKeptState)
{
    std::vector<double> values(151, 3.0);
    // One element too many: the call has no effect, so parameter 0 still reads 0.0. Exactly 150
    // are accepted.
    worker.SetParameters(values.data(), 151);
    EXPECT_EQ(worker.Parameters()[0], 0.0);
    worker.SetParameters(values.data(), 150);
    EXPECT_EQ(worker.Parameters()[149], 3.0);

    worker.SetFactors(0.5, 1.25);
    EXPECT_EQ(worker.GetFactor1(), 0.5);
    EXPECT_EQ(worker.GetFactor2(), 1.25);
    EXPECT_EQ(worker.SetWorkMode(3), 1);
    EXPECT_EQ(worker.WorkMode(), 3);
    EXPECT_EQ(worker.ShowToolDialog(), 2);
    EXPECT_EQ(worker.SaveConfigFile("x"), 1);
    EXPECT_EQ(worker.GetTesterWorker(), &worker);
    EXPECT_EQ(worker.WorkerForMode20(), &worker);

    SIMPLE_TOOL_TYPE tool = SIMPLE_TOOL_TYPE::Zero();
    tool.Number = 5;
    tool.R = 1.0;
    tool.RAux = 0.125;
    SourceRef at{4, 1};
    worker.ToolChange(&at, &tool);
    SIMPLE_TOOL_TYPE out = SIMPLE_TOOL_TYPE::Zero();
    // The request's number is 0, so the whole record comes back, including the active tool's own
    // number 5.
    worker.QueryTool(&out);
    EXPECT_EQ(std::memcmp(&out, &tool, sizeof tool), 0);
    // A record that asks for a tool by number gets the active tool's values under its own number.
    SIMPLE_TOOL_TYPE asked = SIMPLE_TOOL_TYPE::Zero();
    asked.Number = 7;
    worker.QueryTool(&asked);
    EXPECT_EQ(asked.Number, 7);
    EXPECT_EQ(asked.R, 1.0);
    EXPECT_EQ(asked.RAux, 0.125);
    // The line comes from the last place the worker was given, here that of the tool change.
    EXPECT_EQ(worker.GetCurrentLine(), 4);

    // Programmed end X 25 in diameter mode, then in radius mode after G24.
    CMD_PARAMS c = Move(1, 5, 1, here, 25.0, -1.0, 60.0);
    worker.LinearMove(&c);
    at = {6, 1};
    worker.Spindle(&at, 800.0);
    std::vector<double> block(43, 0.0);
    // The count decides, not the size of the vector: 42 is refused although 43 elements are there.
    worker.GetSystemParameters(block.data(), 42);
    EXPECT_EQ(block[12], 0.0);  // 42 elements are too few: nothing changes
    worker.GetSystemParameters(block.data(), 43);
    EXPECT_EQ(block[0], INVALID_VALUE);
    EXPECT_EQ(block[12], 800.0);
    EXPECT_EQ(block[14], INVALID_VALUE);
    // In diameter mode the end X 25.0 is answered doubled, and element 25 is 1.0. After G24 the
    // same end reads 25.0 and element 25 is 0.0.
    EXPECT_EQ(block[17], 50.0);
    EXPECT_EQ(block[18], INVALID_VALUE);
    EXPECT_EQ(block[19], -1.0);
    EXPECT_EQ(block[24], 60.0);
    EXPECT_EQ(block[25], 1.0);
    EXPECT_EQ(block[29], 0.125);
    CMD_PARAMS g;
    g.Init();
    g.m_function = 24;
    worker.GFunction(&g);  // radius programming even without a trace
    int radius = -1;
    // Null pointers stand for the values the caller does not want.
    worker.GetModalState(nullptr, nullptr, &radius, nullptr);
    EXPECT_EQ(radius, 1);
    worker.GetSystemParametersFromDriver(block.data(), 43);
    EXPECT_EQ(block[17], 25.0);
    EXPECT_EQ(block[25], 0.0);
    // G41 keeps its side only while a trace is open.
    g.m_function = 41;
    worker.GFunction(&g);
    EXPECT_EQ(worker.CompensationSide(), 0);
}

TEST_F(TesterTrace, ProgressEveryThousandCallsAndEscEndsTheRun)
{
    uint64_t now = 1000;
    // The clock reads the local variable by reference, so the test moves time by changing it. It
    // is installed before Begin so that the run's start falls on the same clock.
    worker.SetClock([&now] { return now; });
    Begin(false, 20);
    SourceRef at = At(3);
    // Each Dwell writes one line prefix, and it is the prefixes that are counted. 999 of them stay
    // one short of the first check.
    for (int i = 1; i < 1000; ++i)
        worker.Dwell(&at, 1);
    EXPECT_TRUE(host.messages.empty());
    worker.Dwell(&at, 1);  // the 1000th prefix, but within 500 ms of the start
    EXPECT_TRUE(host.messages.empty());
    // 501 ms is just past the limit of 500, yet nothing is shown until the count reaches the next
    // full thousand.
    now += 501;
    for (int i = 0; i < 999; ++i)
        worker.Dwell(&at, 1);
    EXPECT_TRUE(host.messages.empty());
    worker.Dwell(&at, 1);  // the 2000th
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].record.code, 4514);
    // The position is the count of prefixes, not the source line, which stays 3 throughout.
    EXPECT_EQ(host.messages[0].record.position, 2000);
    EXPECT_EQ(host.messages[0].text, "Test CNC programu: řádek 2000... (ESC - přerušení)");

    now += 501;
    platform::SetKeyDown(platform::Key::Escape, true);
    // Esc is already down during these 999 calls, but it is looked at only on every thousandth, so
    // none of them throws.
    for (int i = 0; i < 999; ++i)
        worker.Dwell(&at, 1);
    try {
        worker.Dwell(&at, 1);
        ADD_FAILURE() << "Esc did not end the run";
    } catch (const xexec& e) {
        EXPECT_EQ(e.m_code, 4513);
        EXPECT_EQ(e.m_text, program + "(3): Běh programu (debug mode) přerušen uživatelem");
        EXPECT_EQ(e.m_line, 3);
    }
    // The key is set through a free function and not in the fixture, so it has to be released or
    // later tests would find it pressed.
    platform::SetKeyDown(platform::Key::Escape, false);
    EXPECT_TRUE(worker.Fatal());
    // Ending the run still works after the error and adds the M30 line expected below.
    worker.EndProgram(&at);
    const std::string trace = Trace();
    // The interrupted line keeps its prefix; the error follows on its own line, then M30.
    const std::string tail = "N 0" + std::to_string(file) + "000003 \r\nG29 *** " + program +
                             "(3): Běh programu (debug mode) přerušen uživatelem\r\nN 0" + std::to_string(file) +
                             "000003 M30\r\n";
    // Some three thousand lines come before, so only the end of the trace is compared.
    EXPECT_EQ(trace.substr(trace.size() - tail.size()), tail);
}

TEST(TesterWorker, ErrorWithoutHostOrPlaceIsTheMessageAlone)
{
    CLatheTesterWorker worker;
    worker.SetFatal(true);
    try {
        worker.ReportTesterError(0, 1, 4519);
        ADD_FAILURE();
    } catch (const xexec& e) {
        EXPECT_EQ(e.m_text, "Nebyla definována rychlost posuvu F");
        EXPECT_EQ(e.m_code, 4519);
    }
    try {
        worker.ReportTesterError(4, 2, 4517);
        ADD_FAILURE();
    } catch (const xexec& e) {
        EXPECT_EQ(e.m_text, "tester(4): Před obráběním proveďte nájezd do referenčního bodu.");
    }
}

}  // namespace
