// Part programs compiled and run through the compiler and executor plug-ins, loaded by file name
// as the tool chain loads them, with a console host and a recording calculator.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/script/number_text.h"
#include "executor/tools/recording_calc.h"
#include "include/compiler_api.h"
#include "include/executor_api.h"
#include "include/xexec.h"
#include "platform/module.h"
#include "toolchain/console_script_app.h"

namespace fs = std::filesystem;

// The plug-ins, loaded once for every test of the binary (the tool chain keeps them loaded too).
class PluginLibraries {
public:
    // The object is built at the first call and then shared. A failed load is kept as well: later
    // tests get the same error and no new attempt is made.
    static PluginLibraries& Get()
    {
        static PluginLibraries libraries;
        return libraries;
    }

    // True only when both modules were loaded and all entry points were found. Until then pointers
    // may be null, so callers check this first.
    bool Loaded() const { return m_loaded; }
    const std::string& Error() const { return m_error; }

    // Compiler entry points.
    compiler_api::InitFn compilerInit = nullptr;
    compiler_api::CompileFn compile = nullptr;
    compiler_api::CompileForHelpFn compileForHelp = nullptr;
    compiler_api::GetBinaryFn getBinary = nullptr;
    compiler_api::FreeResourcesFn freeResources = nullptr;
    // Executor entry points.
    executor_api::InitFn init = nullptr;
    executor_api::ExecuteFn execute = nullptr;
    executor_api::GetToolTipFn getToolTip = nullptr;
    executor_api::GetHTMLHelpFn getHTMLHelp = nullptr;
    executor_api::BreakExecuteFn breakExecute = nullptr;
    executor_api::SetGCodeParametersFn setGCodeParameters = nullptr;
    executor_api::StartCNCFn startCNC = nullptr;
    executor_api::ResetCNCFn resetCNC = nullptr;
    executor_api::ConnectCNCFn connectCNC = nullptr;

private:
    PluginLibraries()
    {
        const fs::path bin = ZELVO_BIN_DIR;
        // When the compiler module fails, the executor module is not tried. The early return
        // leaves all entry points null and m_loaded false.
        if (!m_compiler.Load(bin / "Zelvo_ZozOvor.so") || !m_executor.Load(bin / "Zelvo_DinExec.so")) {
            m_error = m_compiler.Error() + " " + m_executor.Error();
            return;
        }
        compilerInit = m_compiler.Bind(compiler_api::kInit);
        compile = m_compiler.Bind(compiler_api::kCompile);
        compileForHelp = m_compiler.Bind(compiler_api::kCompileForHelp);
        getBinary = m_compiler.Bind(compiler_api::kGetBinary);
        freeResources = m_compiler.Bind(compiler_api::kFreeResources);
        init = m_executor.Bind(executor_api::kInit);
        execute = m_executor.Bind(executor_api::kExecute);
        getToolTip = m_executor.Bind(executor_api::kGetToolTip);
        getHTMLHelp = m_executor.Bind(executor_api::kGetHTMLHelp);
        breakExecute = m_executor.Bind(executor_api::kBreakExecute);
        setGCodeParameters = m_executor.Bind(executor_api::kSetGCodeParameters);
        startCNC = m_executor.Bind(executor_api::kStartCNC);
        resetCNC = m_executor.Bind(executor_api::kResetCNC);
        connectCNC = m_executor.Bind(executor_api::kConnectCNC);
        // Bind results are not checked one by one above; a single null pointer here marks the
        // whole set as unusable. A new entry point needs its field, its Bind and its place in this
        // condition.
        m_loaded = compilerInit && compile && compileForHelp && getBinary && freeResources && init && execute &&
                   getToolTip && getHTMLHelp && breakExecute && setGCodeParameters && startCNC && resetCNC &&
                   connectCNC;
        if (!m_loaded)
            m_error = "an entry point is missing";
    }

    // The modules are members so that they stay loaded as long as the pointers into them can be
    // used.
    platform::Module m_compiler;
    platform::Module m_executor;
    bool m_loaded = false;
    std::string m_error;
};

// Gives each test its own folder, host and calculator, while the plug-ins are shared. A test
// normally calls Run, which compiles the text, fetches the binary from the compiler and hands it
// to the executor.
class ExecutorPluginTest : public ::testing::Test {
protected:
    ExecutorPluginTest() : host(std::string(), &traces, &messages), lib(PluginLibraries::Get())
    {
        // The process number separates test binaries running at the same time, the counter
        // separates the tests within one process.
        m_folder = fs::temp_directory_path() /
                   ("executor_plugin_" + std::to_string(::getpid()) + "_" + std::to_string(++s_counter));
        // Creates the test's folder and its Lib folder in one step; WriteFile creates no folders
        // of its own.
        fs::create_directories(m_folder / "Lib");
        host.SetLibraryPath((m_folder / "Lib").string());
    }
    ~ExecutorPluginTest() override
    {
        // The destructor also runs after a failed SetUp, when freeResources may be null. The host
        // is still alive here, as members are destroyed after this body.
        if (lib.Loaded())
            lib.freeResources();
        // With an error code remove_all reports a failure there and does not throw it out of the
        // destructor.
        std::error_code ignored;
        fs::remove_all(m_folder, ignored);
    }
    // A fatal failure in SetUp skips the test body, so the tests can call the entry points without
    // checking them.
    void SetUp() override { ASSERT_TRUE(lib.Loaded()) << lib.Error(); }

    // Writes a file of the test's folder (a program, or a library subprogram "Lib/L100.kp").
    std::string WriteFile(const std::string& name, const std::string& text)
    {
        const fs::path path = m_folder / name;
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before its path is returned.
        std::ofstream(path, std::ios::binary) << text;
        return path.string();
    }

    // Compiles the text as the file "main.kp" with the run instance of the compiler; answers the
    // file index.
    int Compile(const std::string& text)
    {
        // The compiler gets the text from memory; the file gives the host a real path for the
        // index. Init with this host comes before the compile.
        const std::string path = WriteFile("main.kp", text);
        fileIndex = host.FileToIndex(path);
        lib.compilerInit(&host);
        lib.compile(text.c_str(), static_cast<int>(text.size()), LineCount(text), fileIndex);
        return fileIndex;
    }

    static int LineCount(const std::string& text)
    {
        // Counts from 1, so an empty text has one line and "a\n" has two: the part behind the last
        // line break counts too.
        int lines = 1;
        for (char c : text)
            lines += c == '\n';
        return lines;
    }

    // Compiles and runs the text from the editor; answers the calculator's lines.
    std::vector<std::string> Run(const std::string& text, const std::vector<std::pair<int, double>>& start = {},
                                 int mode = 0)
    {
        Compile(text);
        // Parameters not named in start are 0. Indexes in start must lie from 0 to 149, as they
        // are not checked.
        double params[150] = {};
        for (const auto& [index, value] : start)
            params[index] = value;
        lib.init(&host, &calc);
        // Removes what init and earlier runs recorded, so that the answer holds the lines of this
        // run alone.
        calc.TakeLines();
        lib.execute(lib.getBinary(), 0, mode, params, 150);
        return calc.TakeLines();
    }

    // The same for a program that must end with an error; answers the error.
    xexec RunExpectingError(const std::string& text)
    {
        // Run covers the compile as well, so an xexec from either step is returned. Exceptions of
        // other types pass through to the test framework.
        try {
            Run(text);
        } catch (const xexec& error) {
            return error;
        }
        ADD_FAILURE() << "the program ran without an error:\n" << text;
        return xexec();
    }

    // Names the program only after Compile, which sets fileIndex.
    std::string MainName() { return host.IndexToFile(fileIndex); }

    // The streams are declared before the host because its constructor receives their addresses;
    // they also outlive it.
    std::ostringstream traces;
    std::ostringstream messages;
    CConsoleScriptApp host;
    CRecordingCalc calc;
    PluginLibraries& lib;
    int fileIndex = 0;

private:
    inline static int s_counter = 0;
    fs::path m_folder;
};

// The value the calculator last heard for parameter index ("SetParameter line index value").
inline double LastValue(const std::vector<std::string>& lines, int index)
{
    // The blanks on both sides keep index 5 from matching 15 or 50. For "SetParameter 12 5 -3.5"
    // the search from 13, the length of the prefix, finds the blank behind the line number at 15,
    // where " 5 " matches, and the rest is "-3.5".
    const std::string marker = " " + std::to_string(index) + " ";
    // Goes backwards, so the first match is the latest value.
    for (auto line = lines.rbegin(); line != lines.rend(); ++line) {
        if (line->rfind("SetParameter ", 0) != 0)
            continue;
        const size_t first = line->find(' ', 13);
        if (line->compare(first, marker.size(), marker) != 0)
            continue;
        const std::string_view number = std::string_view(*line).substr(first + marker.size());
        // The sign is taken off before parsing and put back on the result: "-3.5" is parsed as 3.5
        // and returned as -3.5.
        const bool negative = !number.empty() && number.front() == '-';
        double value = 0;
        numtext::ParseDoublePrefix(number.substr(negative ? 1 : 0), value);
        return negative ? -value : value;
    }
    // Answered when the index was never set, so a test that expects another value fails.
    return -12345;
}

// Keeps the lines that begin with the prefix, in their order. The prefix should end with a blank,
// or longer operation names would match too. executor_fixture.h defines the same function, so one
// source file cannot include both headers.
inline std::vector<std::string> Select(const std::vector<std::string>& lines, const std::string& prefix)
{
    std::vector<std::string> found;
    for (const std::string& line : lines)
        if (line.compare(0, prefix.size(), prefix) == 0)
            found.push_back(line);
    return found;
}
