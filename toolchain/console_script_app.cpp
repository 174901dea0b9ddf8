// The console host: what tools such as the compiler's command-line driver and the tests run with.
#include "toolchain/console_script_app.h"

#include <iostream>

#include "platform/tool_args.h"

CConsoleScriptApp::CConsoleScriptApp(std::string iniPath, std::ostream* traceStream, std::ostream* messageStream)
    : CBaseScriptApp(std::move(iniPath)), m_traceStream(traceStream ? *traceStream : std::cerr),
      m_messageStream(messageStream ? *messageStream : std::cerr)
{
    // When the program's folder is unknown, the path falls back to the current directory;
    // otherwise a folder /opt/app gives /opt/app/System.
    const std::string program = ProgramFolder();
    SetSystemFolder(program.empty() ? std::string("./System") : program + "/System");
}

void CConsoleScriptApp::SetSystemFolder(std::string folder)
{
    std::lock_guard lock(m_outputMutex);
    // Both derived paths are built before folder is moved from. They replace earlier values, so
    // SetLibraryPath and SetToolsFolder must be called after this.
    m_libraryPath = folder + "/Lib";
    m_toolsFolder = folder + "/Tools";
    m_systemFolder = std::move(folder);
}

void CConsoleScriptApp::SetLibraryPath(std::string folder)
{
    std::lock_guard lock(m_outputMutex);
    m_libraryPath = std::move(folder);
}

void CConsoleScriptApp::SetToolsFolder(std::string folder)
{
    std::lock_guard lock(m_outputMutex);
    m_toolsFolder = std::move(folder);
}

std::string CConsoleScriptApp::GetSystemFolder()
{
    std::lock_guard lock(m_outputMutex);
    return m_systemFolder;
}

std::string CConsoleScriptApp::GetLibraryPath()
{
    std::lock_guard lock(m_outputMutex);
    return m_libraryPath;
}

std::string CConsoleScriptApp::GetToolsFolder()
{
    std::lock_guard lock(m_outputMutex);
    return m_toolsFolder;
}

void CConsoleScriptApp::WriteLine(std::ostream& stream, std::string_view text)
{
    // Held for the whole line, so that lines from different threads do not mix. The mutex is not
    // recursive: a caller must not already hold it.
    std::lock_guard lock(m_outputMutex);
    stream << text;
    // Adds the line end only where it is missing: "a" and "a\n" give the same output, and an empty
    // text gives a blank line.
    if (text.empty() || text.back() != '\n')
        stream << '\n';
    stream.flush();
}

void CConsoleScriptApp::ReportError(int, int, const char* text, const MESSAGE_RECORD*)
{
    if (!text || !*text)
        return;
    if (m_errorSource.empty()) {
        // With a tool named, the text goes through ErrorLines instead, and an empty result writes
        // nothing rather than a blank line.
        WriteLine(m_messageStream, text);
    } else if (const std::string lines = tool_args::ErrorLines(text, m_errorSource.c_str()); !lines.empty()) {
        WriteLine(m_messageStream, lines);
    }
}

void CConsoleScriptApp::OutputTrace(const MESSAGE_RECORD*, int, std::string_view text)
{
    WriteLine(m_traceStream, text);
}

int CConsoleScriptApp::OutputMessage(const MESSAGE_RECORD*, int flags, std::string_view text)
{
    if (flags != kMsgProgressFlags)
        WriteLine(m_messageStream, text);
    return 0;
}
