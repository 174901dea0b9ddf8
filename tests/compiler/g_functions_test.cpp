// The compiler's table of G functions (the numbers the run side serves and the letters each never
// reads) against the run side itself: every G number goes through the compiler, executor and
// calculator plug-ins and the lathe panel worker to a driver that logs what it is told.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "compiler/g_functions.h"
#include "include/calc_api.h"
#include "tests/executor/plugin_fixture.h"
#include "tests/support/built_files.h"
#include "tests/worker/zelvo_worker_rig.h"

using namespace workerrig;
using namespace zelvo::compiler;

namespace {

// The scripted driver, with the values of every move and of the corner settings in its log.
class LoggingDriver final : public ScriptedDriver {
public:
    explicit LoggingDriver(CallLog& log) : ScriptedDriver(log), m_log(log) {}

    int LinearMove(CMD_PARAMS* b) override
    {
        Values("LinearMove", *b);
        return ScriptedDriver::LinearMove(b);
    }
    int CircularMove(CMD_PARAMS* b) override
    {
        Values("CircularMove", *b);
        return ScriptedDriver::CircularMove(b);
    }
    int ThreadMove(CMD_PARAMS* b) override
    {
        Values("ThreadMove", *b);
        return ScriptedDriver::ThreadMove(b);
    }
    void SetCornerParams(double startDeg, double endDeg, double ramp) override
    {
        m_log.Add("driver Corner " + Number(startDeg) + " " + Number(endDeg) + " " + Number(ramp));
    }

private:
    void Values(const char* move, const CMD_PARAMS& b)
    {
        std::string entry = std::string("driver ") + move + " values";
        for (const double* group : {b.m_start, b.m_end, b.m_aux})
            for (int axis = 0; axis < 4; ++axis)
                entry += " " + Number(group[axis]);
        for (char letter : {'F', 'S'})
            entry += std::string(" ") + letter + Number(b.Letter(letter));
        entry += " mode " + std::to_string(b.m_feedMode) + " plane " + std::to_string(b.m_argument);
        m_log.Add(entry);
    }

    CallLog& m_log;
};

// What a program does on the run side: the driver's calls in order, and the error that ended it.
struct Outcome {
    std::vector<std::string> driver;
    std::string error;

    bool operator==(const Outcome&) const = default;
};

std::string Describe(const Outcome& outcome)
{
    std::string text;
    for (const std::string& entry : outcome.driver)
        text += "  " + entry + "\n";
    return text + "  error: " + outcome.error + "\n";
}

// The compiler and executor plug-ins (loaded once for the test program), and the calculator plug-in.
class Chain {
public:
    Chain() : m_lib(PluginLibraries::Get())
    {
        m_loaded = m_lib.Loaded() && m_calculator.Load(fs::path(ZELVO_BIN_DIR) / "Zelvo_SMath.so");
        if (!m_loaded)
            return;
        m_initMath = m_calculator.Bind(calc_api::kInitDLLMath);
        m_getMathCalc = m_calculator.Bind(calc_api::kGetMathCalcDLLMath);
        m_loaded = m_initMath && m_getMathCalc;
    }
    bool Loaded() const { return m_loaded; }

    // The program through the calculator plug-in and a fresh lathe panel worker to a logging driver.
    Outcome Run(const std::string& text)
    {
        CallLog log;
        RunHost host{log};
        LoggingDriver driver{log};
        driver.holdTimeout = false;  // a dwell ends by itself
        RecordingPanel panel{log};
        HandlerProbe probe;
        TestLatheWorker worker{probe};
        worker.SetHost(&host, 1);
        worker.SetDriver(&driver);
        worker.SetPanel(&panel);
        m_initMath(&host, &worker);
        Outcome outcome;
        outcome.error = Execute(host, m_getMathCalc(), text);
        // How the worker keeps its queue in step with the driver (renumbering, command numbers) is no
        // meaning of a G function.
        for (std::string entry : log.With("driver ")) {
            if (entry.rfind("driver SetMotionMode ", 0) == 0)
                continue;
            if (const size_t number = entry.find(" #"); number != std::string::npos)
                entry.erase(number, entry.find(' ', number + 1) - number);
            outcome.driver.push_back(entry);
        }
        return outcome;
    }

    // The program with a calculator that only records; its lines.
    std::vector<std::string> Record(const std::string& text)
    {
        CallLog log;
        RunHost host{log};
        CRecordingCalc calc;
        const std::string error = Execute(host, &calc, text);
        std::vector<std::string> lines = calc.TakeLines();
        if (!error.empty())
            lines.push_back("error: " + error);
        return lines;
    }

private:
    // Compiles and runs, without library subprograms; the text of the error that ended it.
    std::string Execute(CConsoleScriptApp& host, CVirtualMathCalc* calc, const std::string& text)
    {
        host.SetLibraryPath(m_noLibrary.path().string());
        m_lib.compilerInit(&host);
        m_lib.init(&host, calc);
        double params[150] = {};
        int lines = 1;
        for (char c : text)
            lines += c == '\n' ? 1 : 0;
        try {
            m_lib.compile(text.c_str(), static_cast<int>(text.size()), lines, host.FileToIndex("/parts/g.kp"));
            m_lib.execute(m_lib.getBinary(), 0, 0, params, 150);
        } catch (const xexec& e) {
            return e.m_text;
        } catch (const xbreak&) {
            return "break";
        }
        return {};
    }

    PluginLibraries& m_lib;
    platform::Module m_calculator;
    calc_api::InitDLLMathFn m_initMath = nullptr;
    calc_api::GetMathCalcDLLMathFn m_getMathCalc = nullptr;
    testsupport::TempFolder m_noLibrary;
    bool m_loaded = false;
};

// The G numbers tried: every number a program is likely to write, negative ones (written as
// constants after the G), and far ones.
std::vector<int64_t> Numbers()
{
    std::vector<int64_t> numbers;
    for (int64_t g = -3; g <= 140; ++g)
        numbers.push_back(g);
    for (int64_t g : {999, 2147483647})
        numbers.push_back(g);
    return numbers;
}

std::string GWord(int64_t g)
{
    return "G" + std::to_string(g);
}

// The executor hands G numbers from 100 on, 10 to 16, 31 and 53 to 89 to the calculator as special
// functions and all others as motion blocks; an unserved number behaves as the unserved one of its
// route (G7 or G60) does.
int64_t UnservedOfItsRoute(int64_t g)
{
    const bool special = g >= 100 || (g >= 10 && g <= 16) || g == 31 || (g >= 53 && g <= 89);
    return special ? 60 : 7;
}

// The modal settings a G function may change, each with the lines that make it, a move that shows
// what the number left of it, and the lines that end it.
struct Setting {
    const char* before;
    const char* move;
    const char* after;
};
constexpr Setting kSettings[] = {
    {"", "G1 X11 Z-11", ""},                                         // the run's own start
    {"G17", "G1 X12 Z-12", "G18"},                                   // plane
    {"G91", "G1 X1 Z-1", "G90"},                                     // incremental words
    {"M3 S500\nG95", "G1 X14 Z-14 F0.1", "G94"},                     // feed per revolution
    {"G96 S100", "G1 X16 Z-16 F100", "G97"},                         // constant cutting speed
    {"G24", "G1 X18 Z-18", "G90"},                                   // X as a radius
    {"G54 X5 Z-5", "G1 X20 Z-20", "G53"},                            // zero offset
    {"T1 D2\nG41\nG1 X22 Z-22", "G1 X24 Z-24\nG1 X26 Z-26", "G40"},  // compensation
};

// The number on its own in each setting, then with words (X is a dwell of 2 ms). A number with a
// meaning changes what reaches the driver somewhere here: a move, a mode, a dwell, a corner setting,
// or an error.
std::string ServedProbe(int64_t g)
{
    const auto lines = [](const char* text) { return *text ? std::string(text) + "\n" : std::string(); };
    std::string program = "G1 X10 Z-10 F100\n";
    for (const Setting& setting : kSettings)
        program += lines(setting.before) + GWord(g) + "\n" + lines(setting.move) + lines(setting.after);
    return program + GWord(g) + " X0.002 Z-30 F100 R5 K1 C1\nG1 X32\nM30\n";
}

// The letters a G block takes as words: M, G and T start statements of their own, and below 100 L
// names a label.
std::string WordLetters(int64_t g)
{
    std::string letters;
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
        if (letter == 'M' || letter == 'G' || letter == 'T' || (letter == 'L' && g < 100))
            continue;
        letters += letter;
    }
    return letters;
}

// The number with one word whose value assigns P30: evaluated, the word sets it, and the program
// hands P30 on to P0 at line 3. The label at line 2 is where the calls, loops and jumps of G25 to
// G27 go, and where the other numbers pass through.
std::string LetterProbe(int64_t g, char letter)
{
    return GWord(g) + (g < 100 ? " LLA " : " ") + letter + " (P30=1)\nG29 LA\nP0 = P30\nM30\n";
}

}  // namespace

// Every G number the compiler's table serves means something on the run side, and none of the
// others does: they reach the driver exactly as the unserved number of their route does.
TEST(GFunctions, TheCompilerServesTheNumbersTheRunSideServes)
{
    ASSERT_TRUE(testsupport::BuiltFilesPresent());
    Chain chain;
    ASSERT_TRUE(chain.Loaded());
    const Outcome unservedMotion = chain.Run(ServedProbe(7));
    const Outcome unservedSpecial = chain.Run(ServedProbe(60));
    EXPECT_EQ(unservedMotion.error, "") << Describe(unservedMotion);
    for (int64_t g : Numbers()) {
        const Outcome& unserved = UnservedOfItsRoute(g) == 7 ? unservedMotion : unservedSpecial;
        const Outcome outcome = chain.Run(ServedProbe(g));
        const bool served = FindGFunction(g) != nullptr;
        EXPECT_EQ(outcome != unserved, served)
            << GWord(g) << (served ? " is served by the compiler's table" : " is not served by the compiler's table")
            << "; the run side:\n"
            << Describe(outcome) << "as G" << UnservedOfItsRoute(g) << ":\n"
            << Describe(unserved);
    }
}

// A letter that the compiler's table says a G function never reads is never evaluated on the run
// side, and every other letter is.
TEST(GFunctions, TheLettersTheCompilerSaysAreReadAreEvaluated)
{
    ASSERT_TRUE(testsupport::BuiltFilesPresent());
    Chain chain;
    ASSERT_TRUE(chain.Loaded());
    for (int64_t g : Numbers()) {
        const GFunction* function = FindGFunction(g);
        if (function == nullptr)
            continue;
        std::string expected, evaluated, runs;
        for (char letter : WordLetters(g)) {
            if (!(function->ignored & LetterBit(letter)))
                expected += letter;
            const std::vector<std::string> lines = chain.Record(LetterProbe(g, letter));
            if (std::find(lines.begin(), lines.end(), "SetParameter 3 0 1.000000") != lines.end())
                evaluated += letter;
            runs += LetterProbe(g, letter);
            for (const std::string& line : lines)
                runs += "  " + line + "\n";
        }
        EXPECT_EQ(evaluated, expected) << GWord(g) << ": the letters evaluated, and those the table says are read\n"
                                       << runs;
    }
}
