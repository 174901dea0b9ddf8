// The fixture of the executor's tests: an executor object bound to a console host (its messages
// and traces kept in streams) and a recording calculator, with a program written record by record.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "executor/execute.h"
#include "executor/tools/recording_calc.h"
#include "include/xexec.h"
#include "tests/executor/program_builder.h"
#include "toolchain/console_script_app.h"

// The lines that begin with the prefix (an operation name and a blank: "SetParameter ").
inline std::vector<std::string> Select(const std::vector<std::string>& lines, const std::string& prefix)
{
    std::vector<std::string> found;
    for (const std::string& line : lines)
        if (line.compare(0, prefix.size(), prefix) == 0)
            found.push_back(line);
    return found;
}

class ExecutorTest : public ::testing::Test {
protected:
    ExecutorTest() : host(std::string(), &traces, &messages), exec(std::make_unique<CExecute>())
    {
        program.SetFileIndex(FileIndex());
        calc.startWrites = {{115, 18.0}};  // every run starts in plane 18, as a lathe worker sets it
        exec->Init(&host, &calc);
    }

    // The source file of the program: real lines, so that error texts can quote them.
    int FileIndex()
    {
        if (m_fileIndex == 0) {
            m_sourcePath = std::filesystem::temp_directory_path() /
                           ("executor_test_" + std::to_string(::getpid()) + "_" + std::to_string(++s_counter) + ".kp");
            std::ofstream out(m_sourcePath);
            for (int line = 1; line <= 200; ++line)
                out << "line " << line << "\n";
            m_fileIndex = host.FileToIndex(m_sourcePath.string());
        }
        return m_fileIndex;
    }
    std::string SourceName() { return host.IndexToFile(FileIndex()); }

    ~ExecutorTest() override
    {
        std::error_code ignored;
        std::filesystem::remove(m_sourcePath, ignored);
    }

    // Runs the program from the editor and answers the calculator's lines.
    std::vector<std::string> Run(int mode = 0)
    {
        calc.TakeLines();
        exec->Execute(&program.Program(), 0, mode, nullptr, 0);
        return calc.TakeLines();
    }

    // Runs the program and answers the error it ends with (the test fails when it ends without).
    xexec RunExpectingError(int mode = 0)
    {
        calc.TakeLines();
        try {
            exec->Execute(&program.Program(), 0, mode, nullptr, 0);
        } catch (const xexec& error) {
            return error;
        }
        ADD_FAILURE() << "the run ended without an error";
        return xexec();
    }

    double P(int index) const { return exec->GetParams()[index]; }

    std::ostringstream traces;
    std::ostringstream messages;
    CConsoleScriptApp host;
    CRecordingCalc calc;
    std::unique_ptr<CExecute> exec;
    ProgramBuilder program;

private:
    inline static int s_counter = 0;
    int m_fileIndex = 0;
    std::filesystem::path m_sourcePath;
};
