// A stop from another thread writes its trace line between the run thread's lines, never inside one.
#include <sstream>
#include <thread>

#include "tests/worker/tester_fixture.h"

using namespace testerworker;

namespace {

TEST(TesterTraceThreads, StopLinesNeverLandInsideARunLine)
{
    TempFolder folder;
    const std::string program = (folder.path() / "part.kp").string();
    RecordingHost host;
    host.SetDebugMode(true);
    CLatheTesterWorker worker;
    worker.SetHost(&host, 1);
    std::vector<double> P(150, 0.0);
    worker.BeginProgram(P.data(), 150, program.c_str(), 1);

    constexpr int kMoves = 3000;
    constexpr int kStops = 300;
    // Started after BeginProgram and joined before EndProgram, so every stop falls inside the run.
    std::thread stopper([&] {
        for (int i = 0; i < kStops; ++i)
            worker.Stop();
    });
    // Never advanced, so each move starts at the origin; only the end point changes, reaching X 3
    // and Z -6 at the last move.
    double here[2] = {0.0, 0.0};
    for (int i = 1; i <= kMoves; ++i) {
        CMD_PARAMS c = Move(1, i, 1, here, i * 0.001, -i * 0.002, 100.0);
        worker.LinearMove(&c);
    }
    stopper.join();
    SourceRef end{kMoves + 1, 1};
    worker.EndProgram(&end);

    // Read as binary so the carriage returns survive; getline removes only the newline, leaving
    // '\r' to be checked and cut off.
    std::istringstream trace(ReadBytes(program + ".work"));
    int moves = 0, stops = 0;
    for (std::string line; std::getline(trace, line);) {
        ASSERT_FALSE(line.empty());
        ASSERT_EQ(line.back(), '\r');
        line.pop_back();
        // A line must match as a whole: a move needs its feed text, 12 characters long, right at
        // the end, so anything inserted or appended falls through to the failure.
        if (line == ";// STOP ")
            ++stops;
        else if (line.rfind("N 01", 0) == 0 && line.find(" G01 X ") != std::string::npos &&
                 line.find(" F  +100.000") == line.size() - 12)
            ++moves;
        else if (line != ";// G92 X 0 Y 0 Z 0" && line.find(" M30") == std::string::npos)
            FAIL() << "mixed line: " << line;
    }
    // Exact totals also catch lines that were lost, which the matching above cannot notice.
    EXPECT_EQ(moves, kMoves);
    EXPECT_EQ(stops, kStops);
}

}  // namespace
