// The developer tool zelvo-exec: its output for a program, and its exit codes for a normal end,
// compile and run errors, and usage errors.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <sys/wait.h>

#include "tests/support/sealed_folder.h"

namespace {

struct ToolResult {
    int exitCode;
    std::string out;
    std::string err;
};

// Runs the tool in the test's working folder, or in `folder` when one is given (the expression
// dumps of a debug run land in the current folder). prefix comes before the tool (a time limit).
ToolResult RunTool(const std::string& arguments, const std::filesystem::path& folder = {},
                   const std::string& prefix = {})
{
    const std::string errFile =
        std::filesystem::temp_directory_path() / ("zelvo_exec_err_" + std::to_string(::getpid()));
    const std::string command = (folder.empty() ? std::string() : "cd '" + folder.string() + "' && ") + prefix +
                                std::string(ZELVO_BIN_DIR) + "/zelvo-exec " + arguments + " 2>" + errFile;
    ToolResult result{-1, {}, {}};
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr)
        return result;
    std::array<char, 4096> buffer;
    while (size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe))
        result.out.append(buffer.data(), n);
    const int status = ::pclose(pipe);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::ifstream err(errFile);
    std::stringstream text;
    text << err.rdbuf();
    result.err = text.str();
    std::filesystem::remove(errFile);
    return result;
}

std::string DataFile(const std::string& name)
{
    return std::string(ZELVO_TEST_DATA_DIR) + "/executor/" + name;
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string Replace(std::string text, const std::string& what, const std::string& with)
{
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
        text.replace(at, what.size(), with);
    return text;
}

}  // namespace

TEST(ZelvoExecTool, PrintsOneLineForEveryCalculatorCall)
{
    const std::string program = std::filesystem::canonical(DataFile("turning.kp")).string();
    const ToolResult result = RunTool("--param 118=1.7014117331926443e38 --param=115=18 " + program);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(Replace(result.out, program, "<FILE>"), ReadFile(DataFile("turning.expected")));
    EXPECT_EQ(result.err,
              "zelvo-exec: warning: --param 118=1.7014117331926443e38: P100 to P149 belong to the run (a part program "
              "can only read them); the value holds only until the run writes P118\n"
              "zelvo-exec: warning: --param 115=18: P100 to P149 belong to the run (a part program can only read "
              "them); the value holds only until the run writes P115\n");
}

// P00 to P99 are the program's own; a value given for a parameter of the run (P100 to P149) is its
// start value, with a warning naming it.
TEST(ZelvoExecTool, ParametersOfTheRunAreStartValuesWithAWarning)
{
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("zelvo_exec_params_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::string program = (folder / "sum.kp").string();
    std::ofstream(program) << "P1 = P99 + P100 + P149\nM30\n";
    const struct {
        const char* argument;
        const char* sum;
        const char* warned;  // the parameter the warning names; null for none
    } cases[] = {
        {"--param 99=1", "1.000000", nullptr},
        {"--param 100=5", "5.000000", "P100"},
        {"--param=149=-2", "-2.000000", "P149"},
    };
    for (const auto& c : cases) {
        const ToolResult result = RunTool(std::string(c.argument) + " " + program);
        EXPECT_EQ(result.exitCode, 0) << c.argument << ": " << result.err;
        EXPECT_NE(result.out.find(std::string("SetParameter 1 1 ") + c.sum + "\n"), std::string::npos)
            << c.argument << ": " << result.out;
        if (c.warned == nullptr) {
            EXPECT_EQ(result.err, "") << c.argument;
        } else {
            EXPECT_EQ(result.err.rfind("zelvo-exec: warning: ", 0), 0u) << result.err;
            EXPECT_NE(result.err.find(std::string("until the run writes ") + c.warned + "\n"), std::string::npos)
                << result.err;
        }
    }
    std::filesystem::remove_all(folder);
}

TEST(ZelvoExecTool, ErrorsGoToStderrWithFileAndLine)
{
    const std::string runError = std::filesystem::canonical(DataFile("run_error.kp")).string();
    ToolResult result = RunTool("--param 118=1.7014117331926443e38 " + runError);
    EXPECT_EQ(result.exitCode, 1);
    // The error follows the warning about the start value of P118.
    EXPECT_NE(result.err.find("writes P118\n" + runError + "(5): Neinicializovaná adresa nebo parametr"),
              std::string::npos)
        << result.err;
    // Each further line of the error carries its place, the call history's too.
    EXPECT_NE(result.err.find("\n" + runError + "(5):    " + runError + "(2): CALL SUB"), std::string::npos)
        << result.err;
    EXPECT_NE(result.out.find("EndProgram 5\n"), std::string::npos);

    // A failure of the script core inside a subprogram: its exact text, then the call history.
    const std::string scriptError = std::filesystem::canonical(DataFile("script_error.kp")).string();
    result = RunTool(scriptError);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.err, scriptError + "(5): Invalid method call\n" + scriptError + "(5): Historie volání:\n" +
                              scriptError + "(5):    " + scriptError + "(2): CALL SUB\n");
    EXPECT_EQ(result.out.substr(result.out.rfind('\n', result.out.size() - 2) + 1), "EndProgram 5\n");

    const std::string compileError = std::filesystem::canonical(DataFile("compile_error.kp")).string();
    result = RunTool(compileError);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.err.rfind(compileError + "(2): ", 0), 0u) << result.err;
    EXPECT_EQ(result.out, "");
}

TEST(ZelvoExecTool, StandardOutputThatCannotBeWrittenIsAnError)
{
    const ToolResult result = RunTool(DataFile("turning.kp") + " >/dev/full");
    EXPECT_EQ(result.exitCode, 1) << result.err;
    EXPECT_NE(result.err.find("zelvo-exec: cannot write standard output: No space left on device"), std::string::npos)
        << result.err;
}

TEST(ZelvoExecTool, UsageErrorsExitWithTwo)
{
    const std::string program = DataFile("turning.kp");
    for (const std::string& arguments :
         {std::string(), "--param 150=1 " + program, "--param 3=x " + program, "--param 3=1.5x " + program,
          "--param 3=nan " + program, "--param 3=-inf " + program, "--param=4=infinity " + program,
          "--param " + program, "--bogus " + program, program + " " + program, DataFile("missing.kp")}) {
        const ToolResult result = RunTool(arguments);
        EXPECT_EQ(result.exitCode, 2) << arguments;
        EXPECT_EQ(result.out, "") << arguments;
    }
}

namespace {

std::string CalcDataFile(const std::string& name)
{
    return std::string(ZELVO_TEST_DATA_DIR) + "/calc/" + name;
}

// Programs whose worker calls through the real calculator are kept as golden files.
const char* const kCalcGoldenPrograms[] = {"facing", "steps", "arcs", "reversal", "thread", "offsets"};

}  // namespace

TEST(ZelvoExecTool, CalcPrintsTheWorkerCallsOfTheCalculatorPlugin)
{
    for (const char* name : kCalcGoldenPrograms) {
        const ToolResult result = RunTool("--calc " + CalcDataFile(std::string(name) + ".kp"));
        EXPECT_EQ(result.exitCode, 0) << name << ": " << result.err;
        EXPECT_EQ(result.out, ReadFile(CalcDataFile(std::string(name) + ".expected"))) << name;
        EXPECT_EQ(result.err, "") << name;
    }
}

TEST(ZelvoExecTool, DebugAndVerboseWriteTheCalculatorDumpBesideTheProgram)
{
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("zelvo_exec_dump_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::filesystem::path program = folder / "facing.kp";
    std::filesystem::copy_file(CalcDataFile("facing.kp"), program, std::filesystem::copy_options::overwrite_existing);
    const std::string dump = program.string() + ".math";

    ToolResult result = RunTool("--calc --debug " + program.string());
    EXPECT_EQ(result.exitCode, 0) << result.err;
    std::string text = ReadFile(dump);
    EXPECT_EQ(text.rfind("Initialize\n", 0), 0u) << text;
    EXPECT_NE(text.find("  1     3 G1      X +20.000\tZ +0.000\tF +0.200\t"), std::string::npos) << text;
    EXPECT_EQ(text.find(" ***"), std::string::npos) << text;
    EXPECT_EQ(text.substr(text.size() - 14), "  1    11 END\n");

    result = RunTool("--calc --debug --verbose " + program.string());
    EXPECT_EQ(result.exitCode, 0) << result.err;
    text = ReadFile(dump);
    EXPECT_NE(text.find("  1     8  ***EXPRESSION\n  1     8 P20 = 1.23\n"), std::string::npos) << text;

    // Without --calc the switches change nothing the recording calculator prints.
    result = RunTool("--debug --verbose " + program.string());
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_NE(result.out.find("EndProgram 11"), std::string::npos);
    std::filesystem::remove_all(folder);
}

TEST(ZelvoExecTool, CalcErrorsNameTheProgramAndLine)
{
    struct Case {
        const char* text;
        int line;
        const char* message;
        const char* warning = nullptr;  // the compiler's, at the same line
    } cases[] = {
        {"G24\nG0 X10 Z5\nG41\nM30\n", 3, "Nelze zvolit korekci - nebyl definován průměr nástroje (M6 D... T...)."},
        {"G24\nM6 T1 D2\nG42\nG2 X10 Z-10 R10\nM30\n", 4, "Korekci nelze začít obloukem."},
        {"G24\nG0 X0 Z0\nG2 X20 Z-10 R5\nM30\n", 3,
         "Špatně zadaný střed kruhové interpolace XZ\nPočátek X = 0 Z = 0 | Konec X = 20 Z = -10\nDelta (22.3607) > "
         "2*R (10)"},
        {"G24\nG0 X0 Z0\nG3 X0 Z-10.5 K-5\nM30\n", 3,
         "Špatně zadaný střed kruhové interpolace XZ\nPočátek X = 0 Z = 0\nStřed CX = 0 CZ = -5\nKonec X = 0 Z = "
         "-10.5\n"
         "R1 = 5.5  !=  R2 = 5\n(Absolutní souřadnice mm)"},
        {"G24\nM6 T1 D1.6\nG0 X10 Z5\nG41 G1 X10 Z0\nG3 X10 Z-1 R0.5\nM30\n", 5,
         "Korekce: Špatně zadaný nástroj nebo kontura.\nOblouk má menší poloměr než nástroj.\n"
         "Poloměr nástroje 0.8, poloměr oblouku 0.5."},
        {"G24\nM6 T1 D1.6\nG0 X20 Z5\nG42 G1 X15 Z0\nG1 Z-5\nG1 X13\nG1 Z-5.5\nG1 X18\nM30\n", 7,
         "Korekce: nástroj s poloměrem 0.8 se do kontury nevejde, dráha by zasáhla do obrobku.\n"
         "Prvek na řádku 7 je pro nástroj krátký: dráha by běžela proti jeho směru."},
        {"G24\nM6 T1 D2\nG42 G1 X10 Z0\nG200 X1\nM30\n", 4,
         "Korekce G41/G42 není dovolena. Použijte G40 před voláním funkce.",
         "Funkce G200 není podporována a nemá žádný účinek"},
        {"G24\nG0 X10 Z0\nG33 Z-20\nM30\n", 3, "Chybí stoupání závitu K."},
    };
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("zelvo_exec_errors_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        const std::string program = (folder / ("error" + std::to_string(i) + ".kp")).string();
        std::ofstream(program) << c.text;
        const ToolResult result = RunTool("--calc " + program);
        EXPECT_EQ(result.exitCode, 1) << i;
        const std::string place = program + "(" + std::to_string(c.line) + "): ";
        const std::string warning = c.warning ? place + c.warning + "\n" : "";
        // Every line of the error carries its place.
        if (c.message != nullptr)
            EXPECT_EQ(result.err, warning + place + Replace(c.message, "\n", "\n" + place) + "\n") << i;
        else
            EXPECT_EQ(result.err.rfind(place, 0), 0u) << i << ": " << result.err;
        // The worker's run ends before the error leaves the calculator.
        EXPECT_NE(result.out.find("EndProgram " + std::to_string(c.line) + "\n"), std::string::npos) << i;
    }
    std::filesystem::remove_all(folder);
}

// Compensated contours through the real calculator. A groove exactly as wide as the nose at Z-30,
// -60 and -100 runs: the float rounding of its coordinates stays within the allowances. A groove
// bottom too short for the nose, with M08 and P7 = 3 read after it, is refused at the bottom's line
// once the element after it is read; none of the contour's moves is sent, but the M function and
// the parameter reach the worker, in program order, before the run ends.
TEST(ZelvoExecTool, CalcCompensatedContoursRunOrAreRefusedWithNothingOfThemSent)
{
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("zelvo_exec_contours_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    for (const int at : {30, 60, 100}) {
        const std::string program = (folder / ("groove" + std::to_string(at) + ".kp")).string();
        std::ofstream(program) << "G90 G94\nT2 M6 D1.6\nS800 M3\nG0 X45 Z5\nG42\nG1 X15 Z2 F300\nG1 Z-" << at
                               << "\nG1 X13\nG1 Z-" << at + 1.6 << "\nG1 X15\nG1 Z-" << at + 10
                               << "\nG1 X45\nG40\nG0 X60\nM30\n";
        const ToolResult result = RunTool("--calc " + program);
        EXPECT_EQ(result.exitCode, 0) << at << ": " << result.err;
        EXPECT_EQ(result.err, "") << at;
    }
    const std::string program = (folder / "refused.kp").string();
    std::ofstream(program) << "G24\nM6 T1 D2\nG0 X25 Z5\nG42 G1 X20 Z0 F0.2\nG1 Z-10\nG1 X15\nG1 Z-11.5\nM08\n"
                              "P7 = 3\nG1 X20\nG40\nM30\n";
    const ToolResult result = RunTool("--calc " + program);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.err.rfind(program + "(7): Korekce: nástroj s poloměrem 1 se do kontury nevejde", 0), 0u)
        << result.err;
    const size_t contour = result.out.find("GFunction 42");
    const size_t m08 = result.out.find("MFunction 8");
    const size_t parameter = result.out.find("SetParameter 9 2 P7 3\n");
    const size_t end = result.out.find("EndProgram 7\n");
    ASSERT_NE(contour, std::string::npos) << result.out;
    EXPECT_LT(contour, m08) << result.out;
    EXPECT_LT(m08, parameter) << result.out;
    EXPECT_LT(parameter, end) << result.out;
    EXPECT_NE(end, std::string::npos) << result.out;
    EXPECT_EQ(result.out.find("Move", contour), std::string::npos) << result.out;
    std::filesystem::remove_all(folder);
}

namespace {

std::string WorkerDataFile(const std::string& name)
{
    return std::string(ZELVO_TEST_DATA_DIR) + "/worker/" + name;
}

// A folder of its own for the tester's runs, with copies of the named fixtures.
class TesterFolder {
public:
    explicit TesterFolder(std::initializer_list<const char*> files)
        : m_folder(std::filesystem::temp_directory_path() / ("zelvo_exec_tester_" + std::to_string(::getpid())))
    {
        std::filesystem::remove_all(m_folder);
        std::filesystem::create_directories(m_folder);
        for (const char* name : files)
            std::filesystem::copy_file(WorkerDataFile(name), m_folder / name);
    }
    ~TesterFolder() { std::filesystem::remove_all(m_folder); }
    std::string operator/(const std::string& name) const { return (m_folder / name).string(); }
    const std::filesystem::path& Path() const { return m_folder; }

private:
    std::filesystem::path m_folder;
};

}  // namespace

TEST(ZelvoExecTool, TesterWritesTheTraceOfTheRunBesideTheProgramInDebugMode)
{
    const TesterFolder folder({"tester_run.kp", "tester_run.ini"});
    const std::string program = folder / "tester_run.kp";

    // Without --debug the run writes nothing, and the tester never prints on stdout.
    ToolResult result = RunTool("--tester " + program, folder.Path());
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, "");
    EXPECT_FALSE(std::filesystem::exists(program + ".work"));
    EXPECT_FALSE(std::filesystem::exists(program + ".math"));

    result = RunTool("--tester --debug " + program, folder.Path());
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(ReadFile(program + ".work"), ReadFile(WorkerDataFile("tester_run.work")));
    EXPECT_EQ(ReadFile(program + ".math").rfind("Initialize\n", 0), 0u);

    // --verbose: the detailed trace with the queries, the instruction lines and the print list.
    result = RunTool("--tester --debug --verbose " + program, folder.Path());
    EXPECT_EQ(result.exitCode, 0) << result.err;
    const std::string trace = ReadFile(program + ".work");
    for (const char* line : {"\r\n;// QueryTool\r\nN 01000003 M06 T2 D 0.8\r\n", "\r\nN 01000008 P20 = 1.5\r\n",
                             "\r\nN 01000009 G29 P20 =    1.500000\r\n",
                             "\r\nN 01000004 G01 X   +10.000 Z    +0.000 F    +0.200\t//S:   +20.000    +5.000\r\n"})
        EXPECT_NE(trace.find(line), std::string::npos) << line << "\n" << trace;
    EXPECT_EQ(trace.substr(trace.size() - 16), "N 01000012 M30\r\n");
}

TEST(ZelvoExecTool, TesterTakesTheMachineLimitsFromTheIniFile)
{
    const TesterFolder folder({"tester_limits.kp", "tester_limits.ini"});
    const std::string program = folder / "tester_limits.kp";
    const std::string place = program + "(3): ";
    const std::string limitError = place + "Pohyb nástroje mimo pracovní oblast stroje.\n" + place +
                                   "X = 125  (min = -1, max = 100)\n" + place + "Z = -5  (min = -200, max = 10)\n" +
                                   place + "(Absolutní souřadnice mm)\n";

    // The INI file beside the program: the move to X 125 leaves the work area and ends the run.
    ToolResult result = RunTool("--tester " + program, folder.Path());
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.err, limitError);
    EXPECT_EQ(result.out, "");

    // In debug mode the trace ends with the error and the program's end.
    result = RunTool("--tester --debug " + program, folder.Path());
    EXPECT_EQ(result.exitCode, 1);
    const std::string trace = ReadFile(program + ".work");
    const std::string tail =
        "N 01000002 G00 X   +20.000 Z    +5.000\r\n\r\nG29 *** " + program +
        "(3): Pohyb nástroje mimo pracovní oblast stroje.\r\nX = 125  (min = -1, max = 100)\r\n"
        "Z = -5  (min = -200, max = 10)\r\n(Absolutní souřadnice mm)\r\nN 04294967294000000 M30\r\n";
    ASSERT_GE(trace.size(), tail.size()) << trace;
    EXPECT_EQ(trace.substr(trace.size() - tail.size()), tail);

    // Without an INI file no limits apply; --ini names one anywhere.
    const std::string other = folder / "other.kp";
    std::filesystem::copy_file(program, other);
    result = RunTool("--tester " + other, folder.Path());
    EXPECT_EQ(result.exitCode, 0) << result.err;
    result = RunTool("--tester --ini " + folder / "tester_limits.ini" + " " + other, folder.Path());
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.err.rfind(other + "(3): Pohyb nástroje mimo pracovní oblast stroje.\n", 0), 0u) << result.err;
}

// Limits that leave no room or are no number must not switch the check off: a minimum above its
// maximum refuses every move, and a value that is no number is refused with its key named, as the
// tool's line (it has no place in the program). Every line of the error says where it is from.
TEST(ZelvoExecTool, TesterRefusesMovesOnLimitsThatLeaveNoRoomOrAreNoNumber)
{
    const TesterFolder folder({"tester_limits.kp"});
    const std::string program = folder / "tester_limits.kp";
    const struct {
        const char* limitsX;
        const char* message;
    } cases[] = {
        {"MAXX=100\nMINX=200\n",
         "@(2): Pohyb nástroje mimo pracovní oblast stroje.\n@(2): X = 20  (min = 200, max = 100)"},
        {"MAXX=nan\nMINX=-1\n", "zelvo-exec: Hodnota MAXX v sekci [LatheLimits] souboru INI není číslo.\n"},
        {"MAXX=100\nMINX=-nan\n", "zelvo-exec: Hodnota MINX v sekci [LatheLimits] souboru INI není číslo.\n"},
        {"MAXX=inf\nMINX=-1\n", "zelvo-exec: Hodnota MAXX v sekci [LatheLimits] souboru INI není číslo.\n"},
        {"MAXX=abc\nMINX=-1\n", "zelvo-exec: Hodnota MAXX v sekci [LatheLimits] souboru INI není číslo.\n"},
        {"MAXX=100\nMINX=\n", "zelvo-exec: Hodnota MINX v sekci [LatheLimits] souboru INI není číslo.\n"},
        // A decimal comma reads as in a part program: the limit is 10.5, not 10.
        {"MAXX=10,5\nMINX=-1\n", "X = 20  (min = -1, max = 10.5)"},
    };
    for (const auto& c : cases) {
        const std::string ini = folder / "limits.ini";
        std::ofstream(ini) << "[LatheLimits]\nEnable=1\n"
                           << c.limitsX << "MAXZ=10\nMINZ=-200\n[LatheReference]\nREFX=80\nREFZ=0\n";
        const ToolResult result = RunTool("--tester --ini " + ini + " " + program, folder.Path());
        EXPECT_EQ(result.exitCode, 1) << c.limitsX;
        EXPECT_NE(result.err.find(Replace(c.message, "@", program)), std::string::npos) << c.limitsX << result.err;
    }
}

// A dump or trace that cannot be written (a full disk, a FIFO, which is never waited on, a link under
// its name, which is never followed) is an error of the run, on stderr with its cause and a non-zero
// exit, not a file silently missing. (A run that waited would end by the time limit, exit 124.)
TEST(ZelvoExecTool, DumpsThatCannotBeWrittenFailTheRun)
{
    const TesterFolder folder({"tester_run.kp", "tester_run.ini"});
    const std::string program = folder / "tester_run.kp";
    const std::string fifo = folder / "pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const struct {
        const char* dump;
        std::string target;  // what the dump's name leads to
        const char* cause;
    } cases[] = {
        {".math", "/dev/full", "není to obyčejný soubor"},
        {".work", "/dev/full", "není to obyčejný soubor"},
        {".math", "/nonexistent-folder/dump", "není to obyčejný soubor"},
        {".work", "/nonexistent-folder/dump", "není to obyčejný soubor"},
        {".math", fifo, "není to obyčejný soubor"},
        {".work", fifo, "není to obyčejný soubor"},
    };
    for (const auto& c : cases) {
        std::filesystem::remove(program + ".math");
        std::filesystem::remove(program + ".work");
        std::filesystem::create_symlink(c.target, program + c.dump);
        const ToolResult result = RunTool("--tester --debug " + program, folder.Path(), "timeout 120 ");
        EXPECT_EQ(result.exitCode, 1) << c.dump << " " << c.target;
        EXPECT_NE(result.err.find("zelvo-exec: Soubor " + program + c.dump + " nelze zapsat: " + c.cause + ".\n"),
                  std::string::npos)
            << c.dump << " " << c.target << ": " << result.err;
    }
    // A file-size limit (ulimit -f, in blocks of 512 bytes) stops them as a full disk does: said,
    // never the end of the tool by the limit's signal.
    std::filesystem::remove(program + ".math");
    std::filesystem::remove(program + ".work");
    const ToolResult limited = RunTool("--tester --debug --verbose " + program, folder.Path(), "ulimit -f 1; ");
    EXPECT_EQ(limited.exitCode, 1) << limited.err;
    for (const char* dump : {".math", ".work"})
        EXPECT_NE(limited.err.find("zelvo-exec: Soubor " + program + dump + " nelze zapsat: File too large.\n"),
                  std::string::npos)
            << limited.err;
    std::filesystem::remove(program + ".math");
    std::filesystem::remove(program + ".work");
    const ToolResult result = RunTool("--tester --debug " + program, folder.Path());
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.err.find("nelze zapsat"), std::string::npos) << result.err;
}

// The dump and the trace of a program may be read by no one who may not read the program, and they
// never go where a link under their names leads: the other files of the user it leads to keep their
// bytes.
TEST(ZelvoExecTool, DumpsAreNoMoreReadableThanTheProgramAndNeverWrittenThroughALink)
{
    const TesterFolder folder({"tester_run.kp", "tester_run.ini"});
    const std::string program = folder / "tester_run.kp";
    std::filesystem::permissions(program, std::filesystem::perms(0600), std::filesystem::perm_options::replace);
    ToolResult result = RunTool("--tester --debug " + program, folder.Path(), "umask 022; ");
    EXPECT_EQ(result.exitCode, 0) << result.err;
    for (const char* dump : {".math", ".work"}) {
        EXPECT_EQ(std::filesystem::status(program + dump).permissions(), std::filesystem::perms(0600)) << dump;
        EXPECT_NE(ReadFile(program + dump), "") << dump;
    }

    for (const char* dump : {".math", ".work"}) {
        const std::string other = folder / (std::string("notes") + dump);
        std::ofstream(other) << "the user's notes\n";
        std::filesystem::remove(program + dump);
        std::filesystem::create_symlink(other, program + dump);
    }
    result = RunTool("--tester --debug " + program, folder.Path());
    EXPECT_EQ(result.exitCode, 1) << result.err;
    for (const char* dump : {".math", ".work"}) {
        EXPECT_EQ(ReadFile(folder / (std::string("notes") + dump)), "the user's notes\n") << dump;
        EXPECT_TRUE(std::filesystem::is_symlink(program + dump)) << dump;
        EXPECT_NE(result.err.find("zelvo-exec: Soubor " + program + dump + " nelze zapsat: není to obyčejný soubor.\n"),
                  std::string::npos)
            << result.err;
    }
}

// In a folder that takes no new file, the dump and the trace of an earlier run are written again
// in place; where there is none, the refusal names the folder.
TEST(ZelvoExecTool, DumpsAreWrittenInPlaceWhereTheFolderTakesNoNewFile)
{
    const TesterFolder folder({"tester_run.kp", "tester_run.ini"});
    const std::string program = folder / "tester_run.kp";
    ToolResult result = RunTool("--tester --debug " + program, folder.Path());
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const std::string math = ReadFile(program + ".math");
    const std::string work = ReadFile(program + ".work");
    for (const char* dump : {".math", ".work"})
        std::ofstream(program + dump) << "an earlier run\n";
    {
        testsupport::SealedFolder sealed(folder.Path());
        if (!sealed.sealed())
            GTEST_SKIP() << sealed.why();
        result = RunTool("--tester --debug " + program, folder.Path());
        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(ReadFile(program + ".math"), math);
        EXPECT_EQ(ReadFile(program + ".work"), work);
    }
    // The trace first, then the dump too, has none to be written over.
    for (const char* missing : {".work", ".math"}) {
        SCOPED_TRACE(missing);
        std::filesystem::remove(program + missing);
        testsupport::SealedFolder sealed(folder.Path());
        result = RunTool("--tester --debug " + program, folder.Path());
        EXPECT_EQ(result.exitCode, 1) << result.err;
        EXPECT_NE(result.err.find("zelvo-exec: Soubor " + program + missing + " nelze zapsat: do složky " +
                                  folder.Path().string() + " nelze zapisovat ("),
                  std::string::npos)
            << result.err;
        if (std::string_view(missing) == ".work") {
            EXPECT_EQ(ReadFile(program + ".math"), math);
        }
    }
}

TEST(ZelvoExecTool, TesterUsageErrorsExitWithTwo)
{
    const std::string program = WorkerDataFile("tester_run.kp");
    for (const std::string& arguments :
         std::initializer_list<std::string>{"--tester --calc " + program, "--calc --tester " + program,
                                            "--ini " + WorkerDataFile("tester_run.ini") + " " + program,
                                            "--tester --ini " + WorkerDataFile("missing.ini") + " " + program,
                                            "--tester --ini", "--tester " + WorkerDataFile("missing.kp")}) {
        const ToolResult result = RunTool(arguments);
        EXPECT_EQ(result.exitCode, 2) << arguments;
        EXPECT_EQ(result.out, "") << arguments;
        EXPECT_NE(result.err, "") << arguments;
    }
}
