// The compiler's errors, warnings and progress lines: formatted from the message table and handed
// to the host, or thrown as xexec with file and line.
#include <cstdarg>
#include <cstdio>

#include "compiler/messages.h"
#include "compiler/scan_util.h"
#include "compiler/system_services.h"
#include "include/xexec.h"
#include "compiler/zoz_compiler.h"

using namespace zelvo::compiler;

namespace {

constexpr size_t kMaxMessage = 4096;
constexpr size_t kMaxMessageText = 2048;

std::string FormatV(const char* format, va_list args) {
    char buffer[kMaxMessage];
    std::vsnprintf(buffer, sizeof buffer, format, args);
    return buffer;
}

}  // namespace

std::string CZozOvoriler::FileNameForMessages() const {
    return m_app ? HostFileName(m_app, m_fileIndex) : std::string("tester");
}

std::string CZozOvoriler::RestOfLine(Pos p, size_t maxLength) const {
    Pos begin = p;
    while (!IsLineEnd(*p) && static_cast<size_t>(p - begin) < maxLength) ++p;
    return Text(begin, p);
}

void CZozOvoriler::ThrowError(int id, ...) {
    va_list args;
    va_start(args, id);
    const std::string message = FormatV(MessageText(id), args);
    va_end(args);
    ThrowErrorText(message, id);
}

void CZozOvoriler::ThrowErrorText(const std::string& text, int code) {
    std::string message = text;
    if (message.size() > kMaxMessageText) message.resize(kMaxMessageText);
    char line[kMaxMessage + 600];
    std::snprintf(line, sizeof line, "%s(%i): %s", FileNameForMessages().c_str(), m_line,
                  message.c_str());
    throw xexec(code, line, m_line, m_fileIndex);
}

void CZozOvoriler::ReportError(int id, ...) {
    if (!m_app) return;
    va_list args;
    va_start(args, id);
    const std::string message = FormatV(MessageText(id), args);
    va_end(args);
    char line[kMaxMessage + 600];
    std::snprintf(line, sizeof line, "%s(%i): %s", FileNameForMessages().c_str(), m_line,
                  message.c_str());
    TraceToHost(m_app, {id, m_lineCount, m_line, m_fileIndex}, 1, line);
}

void CZozOvoriler::Progress(int id, int32_t total, int32_t current, int32_t fileIndex,
                            const std::string& text) {
    if (m_app) MessageToHost(m_app, {id, total, current, fileIndex}, 0, text);
}
