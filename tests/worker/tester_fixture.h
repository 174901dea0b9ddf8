// Shared pieces of the tester-worker tests: a host that records what the worker sends it, a
// temporary program folder, and command records built the way the calculator fills them.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "include/cmd_params.h"
#include "panel/worker/lathe_tester_worker.h"
#include "tests/support/temp_folder.h"
#include "toolchain/console_script_app.h"

namespace testerworker {

struct Sent {
    MESSAGE_RECORD record;
    int flags;
    std::string text;
};

// A console host whose traces and messages are kept for the test.
class RecordingHost : public CConsoleScriptApp {
public:
    explicit RecordingHost(std::string iniPath = {}) : CConsoleScriptApp(std::move(iniPath)) {}

    void OutputTrace(const MESSAGE_RECORD* record, int flags, std::string_view text) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        traces.push_back({record ? *record : MESSAGE_RECORD{}, flags, std::string(text)});
    }
    int OutputMessage(const MESSAGE_RECORD* record, int flags, std::string_view text) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        messages.push_back({record ? *record : MESSAGE_RECORD{}, flags, std::string(text)});
        return 0;
    }

    std::mutex mutex;
    std::vector<Sent> traces;
    std::vector<Sent> messages;
};

class TempFolder : public testsupport::TempFolder {
public:
    TempFolder() : testsupport::TempFolder("zelvo_tester_") {}
};

inline std::string ReadBytes(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A move command from the current point to (x, z) at line, as the calculator hands it over:
// programmed and converted groups alike, F not given unless feed is.
inline CMD_PARAMS Move(int function, int line, int file, const double from[2], double x, double z,
                       double feed = INVALID_VALUE)
{
    CMD_PARAMS c;
    c.Init();
    c.m_function = function;
    c.m_line = line;
    c.m_file = file;
    const double start[4] = {from[0], 0.0, from[1], 0.0};
    const double end[4] = {x, 0.0, z, 0.0};
    c.SetStartPoint(start);
    c.SetPosition(end);
    c.Letter('F') = static_cast<float>(feed);
    return c;
}

// An arc in the XZ plane around (cx, cz) with the programmed radius in the aux group's C.
inline CMD_PARAMS Arc(int function, int line, int file, const double from[2], double x, double z, double cx, double cz,
                      double radius, double feed = INVALID_VALUE)
{
    CMD_PARAMS c = Move(function, line, file, from, x, z, feed);
    c.m_argument = 18;
    const double aux[4] = {cx, 0.0, cz, radius};
    std::memcpy(c.m_aux, aux, sizeof aux);
    std::memcpy(c.m_rawAux, aux, sizeof aux);
    return c;
}

}  // namespace testerworker
