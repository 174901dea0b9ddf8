// What the tool chain's tests share: a host that records every trace, message, error report and end
// of run; the message boxes caught at the platform's prompt seam; INI files naming the test plug-ins.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/prompt.h"
#include "tests/toolchain/fakes/fake_recorder.h"
#include "tests/toolchain/temp_folder.h"
#include "toolchain/base_script_app.h"
#include "toolchain/tool_chain.h"

// Collects what a tool chain tells its host and its user, so that tests can compare it exactly.
// The chain calls the overrides of RecordingHost, which append copies under a mutex, and tests
// read them back through getters that copy again. Message boxes take another path: SetUp puts a
// handler at the prompt seam, which stores each text and answers at once, and TearDown puts the
// previous handler back. WriteIni has to run before LoadAll, because it sets the path that LoadAll
// hands to the chain.
struct HostLine {
    int code;
    int flags;
    std::string text;
};

class RecordingHost : public CBaseScriptApp {
public:
    RecordingHost() : CBaseScriptApp(std::string("none.INI")) {}

    void OutputTrace(const MESSAGE_RECORD* record, int flags, std::string_view text) override
    {
        std::lock_guard lock(m_mutex);
        // A call without a record is kept under code 0. The text is copied because a string_view
        // does not own its characters.
        traces.push_back({record ? record->code : 0, flags, std::string(text)});
    }
    int OutputMessage(const MESSAGE_RECORD* record, int flags, std::string_view text) override
    {
        std::lock_guard lock(m_mutex);
        messages.push_back({record ? record->code : 0, flags, std::string(text)});
        return 0;
    }
    void ReportError(int line, int fileIndex, const char* text, const MESSAGE_RECORD* record) override
    {
        std::lock_guard lock(m_mutex);
        errors.push_back({record->code, line * 1000 + fileIndex, text});
        // Pushed under the same lock as the line above, so errors[i] and errorRecords[i] belong to
        // one report.
        errorRecords.push_back(*record);
    }
    void EndOfRun() override
    {
        std::lock_guard lock(m_mutex);
        ++endsOfRun;
    }
    bool IsDebugMode() override { return debug; }

    std::vector<HostLine> Traces()
    {
        std::lock_guard lock(m_mutex);
        return traces;
    }
    // The traces with that message code.
    std::vector<HostLine> TracesOf(int code)
    {
        // No lock is taken here: Traces() locks for itself, and a std::mutex must not be locked
        // twice by one thread.
        std::vector<HostLine> found;
        for (const HostLine& line : Traces()) {
            if (line.code == code)
                found.push_back(line);
        }
        return found;
    }
    int EndsOfRun()
    {
        std::lock_guard lock(m_mutex);
        return endsOfRun;
    }
    std::vector<HostLine> Errors()
    {
        std::lock_guard lock(m_mutex);
        return errors;
    }

    // Set it before the panels are opened; that is when the driver is told the debug mode.
    bool debug = false;
    std::vector<HostLine> traces, messages, errors;
    std::vector<MESSAGE_RECORD> errorRecords;
    int endsOfRun = 0;

private:
    std::mutex m_mutex;
};

class ToolChainTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        FakeClear();
        // The handler captures this fixture, so it must not stay installed after the test;
        // TearDown sees to that.
        m_previousPrompt = platform::SetPromptHandler([this](const platform::PromptRequest& request) {
            std::lock_guard lock(m_boxMutex);
            m_boxes.push_back(request.text);
            return request.defaultAnswer;
        });
    }
    void TearDown() override { platform::SetPromptHandler(m_previousPrompt); }

public:
    // Static and public, since a constant at namespace scope also builds its path with it.
    static std::string Fake(const std::string& name) { return std::string(TC_FAKE_DIR) + "/" + name + ".so"; }
    static std::string Line(const std::string& name, const char* classId) { return Fake(name) + "," + classId; }

protected:
    // A chain of the fakes for extension number i, with the panel library given.
    static std::map<std::string, std::string> FakeChain(int i, const std::string& extension,
                                                        const std::string& panel = "tc_panel_a")
    {
        // For i = 0 the keys are Ext0, Compiler0 and so on. Two chains in one INI file take
        // different panel libraries, so that their records differ ("a." and "b.").
        const std::string n = std::to_string(i);
        return {{"Ext" + n, extension},
                {"Compiler" + n, Line("tc_compiler", CLSID_COMPILER)},
                {"Executor" + n, Line("tc_executor", CLSID_EXECUTOR)},
                {"Calculator" + n, Line("tc_calc", CLSID_CALC)},
                {"CNC" + n, Line(panel, CLSID_PANEL)},
                {"FileFilter" + n, "Programy (*" + extension + ")"}};
    }

    // Writes the INI file: [CNC] Driver (none when empty) and [Modules] with the keys given.
    std::string WriteIni(const std::string& driverLine, const std::map<std::string, std::string>& modules)
    {
        std::string text = "[CNC]\n";
        if (!driverLine.empty())
            text += "Driver=" + driverLine + "\n";
        text += "[Modules]\n";
        // Lines come out in the map's key order, not in the order the test wrote them. Values are
        // written as they are.
        for (const auto& [key, value] : modules)
            text += key + "=" + value + "\n";
        m_iniPath = m_folder.Write("Test.INI", text);
        return m_iniPath;
    }

    static std::map<std::string, std::string> Merge(std::map<std::string, std::string> a,
                                                    const std::map<std::string, std::string>& b)
    {
        // On a key in both maps the value of b wins, unlike std::map::merge, which keeps the value
        // already there.
        for (const auto& [key, value] : b)
            a[key] = value;
        return a;
    }

    // Driver, chains, panels loaded and opened as a host does at start-up.
    void LoadAll(CToolChain& chain)
    {
        // The driver goes first, because it has a say in which extensions LoadToolChain takes.
        // Results are ignored, so a test checks the chain's state afterwards.
        chain.LoadDriver(&host, PRODUCT_VERSION, m_iniPath.c_str());
        chain.LoadToolChain(&host, PRODUCT_VERSION, m_iniPath.c_str());
        chain.LoadAllPanels(nullptr);
        chain.OpenAllPanels(0, 0, nullptr);
    }

    std::vector<std::string> Boxes()
    {
        std::lock_guard lock(m_boxMutex);
        return m_boxes;
    }

    static bool Recorded(const std::string& line)
    {
        const std::vector<std::string> records = FakeRecords();
        // Matches the whole line, arguments included; RecordsOf is the one that matches by prefix.
        return std::find(records.begin(), records.end(), line) != records.end();
    }

    // The records that begin with one of the prefixes, in order.
    static std::vector<std::string> RecordsOf(const std::vector<std::string>& prefixes)
    {
        std::vector<std::string> found;
        for (const std::string& record : FakeRecords()) {
            for (const std::string& prefix : prefixes) {
                if (record.rfind(prefix, 0) == 0) {
                    found.push_back(record);
                    // A record that fits two prefixes, such as "a." and "a.worker.", is still
                    // listed once.
                    break;
                }
            }
        }
        return found;
    }

    TempFolder m_folder;
    std::string m_iniPath;
    // A fixture member, so it outlives a chain declared in the test body that was given its
    // address.
    RecordingHost host;
    platform::PromptHandler m_previousPrompt;
    std::mutex m_boxMutex;
    std::vector<std::string> m_boxes;
};
