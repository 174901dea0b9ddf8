// The compiler's errors, warnings and progress lines: formatted from the message table and handed
// to the host, or thrown as xexec with file and line.
#include <cstdarg>
#include <cstdio>
#include <string_view>

#include "compiler/messages.h"
#include "compiler/scan_util.h"
#include "compiler/system_services.h"
#include "compiler/zoz_compiler.h"
#include "core/foundation/source_message.h"
#include "include/xexec.h"
#include "platform/file_write.h"
#include "platform/text_format.h"

using namespace zelvo::compiler;

namespace {

constexpr size_t kMaxMessage = 4096;
constexpr size_t kMaxPlacedLine = kMaxMessage + 600 - 1;  // bytes of "file(line): message"

std::string FormatV(const char* format, va_list args)
{
    char buffer[kMaxMessage];
    std::vsnprintf(buffer, sizeof buffer, format, args);
    return buffer;
}

// "file(line): message", cut to the bytes a message line holds.
std::string PlacedLine(const std::string& file, int line, const std::string& message)
{
    std::string text = SourceMessage(file, line, message);
    if (text.size() > kMaxPlacedLine)
        text.resize(kMaxPlacedLine);
    return text;
}

}  // namespace

std::string CZozOvoriler::FileNameForMessages() const
{
    return m_app ? HostFileName(m_app, m_fileIndex) : std::string("tester");
}

std::string CZozOvoriler::RestOfLine(Pos p, size_t maxLength) const
{
    Pos begin = p;
    while (!IsLineEnd(*p) && static_cast<size_t>(p - begin) < maxLength)
        ++p;
    return Text(begin, p);
}

void CZozOvoriler::ThrowError(int id, ...)
{
    va_list args;
    va_start(args, id);
    const std::string message = FormatV(MessageText(id), args);
    va_end(args);
    ThrowErrorText(message, id);
}

void CZozOvoriler::ThrowErrorText(const std::string& text, int code)
{
    std::string message = text;
    if (message.size() > kMaxMessageText)
        message.resize(kMaxMessageText);
    throw xexec(code, PlacedLine(FileNameForMessages(), m_line, message), m_line, m_fileIndex);
}

void CZozOvoriler::ReportError(int id, ...)
{
    if (!m_app)
        return;
    const char* format = MessageText(id);
    va_list args;
    va_start(args, id);
    const std::string message = FormatV(format, args);
    va_end(args);
    // A text that names its file and line itself (the unknown-text warning) is shown as it is:
    // placing it again would print the place twice.
    const bool placed = std::string_view(format).starts_with("%s(%i): ");
    TraceToHost(m_app, {id, m_lineCount, m_line, m_fileIndex}, 1,
                placed ? message : PlacedLine(FileNameForMessages(), m_line, message));
}

void CZozOvoriler::ReportFileNotWritten(const std::string& path, const std::error_code& error)
{
    if (!m_app)
        return;
    const std::string text =
        platform::Format(MessageText(kMsgFileNotWritten), path.c_str(), platform::WriteErrorText(path, error).c_str());
    MessageToHost(m_app, {kMsgFileNotWritten, 0, 0, m_fileIndex}, kMsgKindError, text);
}

void CZozOvoriler::Progress(int id, int32_t total, int32_t current, int32_t fileIndex, const std::string& text)
{
    if (m_app)
        MessageToHost(m_app, {id, total, current, fileIndex}, 0, text);
}
