// CConsoleScriptApp: the host of tools and tests. Messages and errors go to a message stream
// (stderr), traces to a trace stream, INI reads to a given file; switches and folders are set by the
// caller. No user interface: boxes answer through the platform's prompt seam.
#pragma once

#include <atomic>
#include <mutex>
#include <ostream>
#include <string>

#include "toolchain/base_script_app.h"
#include "toolchain/host_api.h"

class HOST_API CConsoleScriptApp : public CBaseScriptApp {
public:
    // The streams default to stderr; they must outlive the host.
    explicit CConsoleScriptApp(std::string iniPath, std::ostream* traceStream = nullptr,
                               std::ostream* messageStream = nullptr);

    bool IsDebugMode() override { return m_debug.load(); }
    bool IsVerbose() override { return m_verbose.load(); }
    std::string GetSystemFolder() override;
    std::string GetLibraryPath() override;
    std::string GetToolsFolder() override;
    // Error texts, one a line, to the message stream (each line saying where it is from once the
    // tool is named).
    void ReportError(int line, int fileIndex, const char* text, const MESSAGE_RECORD* record) override;
    // Trace lines, one a line, to the trace stream.
    void OutputTrace(const MESSAGE_RECORD* record, int flags, std::string_view text) override;
    // Message lines to the message stream; progress (flags -1) is not shown. Answers 0.
    int OutputMessage(const MESSAGE_RECORD* record, int flags, std::string_view text) override;

    // A tool's host: every further line of an error carries the place in the program its first line
    // names, and every line of one that names none begins "<tool>: ". Set before the run.
    void SetErrorSource(std::string tool) { m_errorSource = std::move(tool); }
    void SetDebugMode(bool on) { m_debug.store(on); }
    void SetVerbose(bool on) { m_verbose.store(on); }
    // The system folder, with the library folder "<system>/Lib" and the tools folder "<system>/Tools";
    // by default "System" in the program's folder.
    void SetSystemFolder(std::string folder);
    void SetLibraryPath(std::string folder);
    void SetToolsFolder(std::string folder);

private:
    void WriteLine(std::ostream& stream, std::string_view text);

    std::ostream& m_traceStream;
    std::ostream& m_messageStream;
    std::mutex m_outputMutex;  // the streams and the folders, shared by every calling thread
    std::atomic<bool> m_debug{false};
    std::atomic<bool> m_verbose{false};
    std::string m_systemFolder;
    std::string m_libraryPath;
    std::string m_toolsFolder;
    std::string m_errorSource;  // the tool whose lines the errors are; empty: written as they come
};
