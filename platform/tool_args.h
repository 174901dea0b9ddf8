// Command-line pieces the developer tools (zelvo-compile, zelvo-exec, zelvo-run, zelvo-sim) share.
#pragma once

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <system_error>

#include <unistd.h>

#include "platform/file_read.h"
#include "platform/profile.h"
#include "platform/prompt.h"

namespace tool_args {

// The first of the parameters that the run writes itself (the executor's library calls, the machine
// side's position, feed and modes): a part program only reads them.
inline constexpr int kFirstRunParam = 100;

// "N=VALUE" with N a decimal index below count and VALUE a finite decimal number (sign allowed) into
// params[N]; false for anything else. A parameter the run writes itself is taken as its start value,
// as the main program takes one from its INI file, with "<tool>: warning: ..." on stderr.
inline bool ParseParam(std::string_view text, double* params, int count, const char* tool)
{
    const size_t equals = text.find('=');
    if (equals == std::string_view::npos || equals == 0 || equals > 3)
        return false;
    int index = 0;
    const auto [indexEnd, indexError] = std::from_chars(text.data(), text.data() + equals, index);
    if (indexError != std::errc{} || indexEnd != text.data() + equals || index < 0 || index >= count)
        return false;
    std::string_view value = text.substr(equals + 1);
    bool negative = false;
    if (!value.empty() && (value.front() == '-' || value.front() == '+')) {
        negative = value.front() == '-';
        value.remove_prefix(1);
    }
    double parsed = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), parsed);
    // "nan" and "inf" parse, but no parameter of a part program can hold them.
    if (value.empty() || error != std::errc{} || end != value.data() + value.size() || !std::isfinite(parsed))
        return false;
    params[index] = negative ? -parsed : parsed;
    if (index >= kFirstRunParam)
        std::cerr << tool << ": warning: --param " << text << ": P" << kFirstRunParam << " to P" << count - 1
                  << " belong to the run (a part program can only read them); the value holds only until the run"
                  << " writes P" << index << "\n";
    return true;
}

// "<tool>: cannot read FILE: <cause>" on stderr.
inline void ProgramNotRead(const std::string& file, const std::error_code& cause, const char* tool)
{
    std::cerr << tool << ": cannot read " << file << ": " << cause.message() << "\n";
}

// The program file named on the command line, made absolute; empty after
// "<tool>: cannot read FILE: <cause>" on stderr when it is no readable regular file. Nothing is read
// and a FIFO is never waited on; a path longer than the system takes whole is opened folder by folder.
inline std::filesystem::path ReadableProgram(const std::string& file, const char* tool)
{
    std::error_code error;
    const std::filesystem::path program = std::filesystem::absolute(file, error);
    if (!error)
        error = platform::SourceFileError(program);
    if (error) {
        ProgramNotRead(file, error, tool);
        return {};
    }
    return program;
}

// The program's whole text as the host reads it, or null after "<tool>: cannot read FILE: <cause>"
// on stderr (the file changed since ReadableProgram, or holds 2 GiB or more).
template <class Host>
std::unique_ptr<char[]> ProgramText(Host& host, const std::filesystem::path& program, const std::string& file,
                                    int* length, int* breaks, const char* tool)
{
    std::error_code cause;
    try {
        if (std::unique_ptr<char[]> text = host.GetFileText(program.string(), length, breaks))
            return text;
        cause = platform::SourceFileError(program);
        if (!cause)
            cause = std::make_error_code(std::errc::file_too_large);
    } catch (const std::filesystem::filesystem_error& error) {
        cause = error.code();
    } catch (const std::bad_alloc&) {
        // A program larger than the memory the tool may take is refused, not an abort.
        cause = std::make_error_code(std::errc::not_enough_memory);
    }
    ProgramNotRead(file, cause, tool);
    return nullptr;
}

// Whether the INI file named on the command line can be read; false after
// "<tool>: cannot read FILE: <cause>" on stderr when it is missing or unreadable (no regular file,
// too large for an INI file, no permission).
inline bool ReadableIni(const std::string& ini, const char* tool)
{
    std::error_code error = platform::ProfileReadError(ini);
    if (!error && !std::filesystem::exists(ini, error) && !error)
        error = std::make_error_code(std::errc::no_such_file_or_directory);
    if (!error)
        return true;
    std::cerr << tool << ": cannot read " << ini << ": " << error.message() << "\n";
    return false;
}

// The place in a program that the first line of an error begins with, "file(line): " (a file name,
// a line number in brackets, a colon), up to and with its blank; empty when the line names none.
inline std::string SourcePlace(std::string_view text)
{
    const std::string_view first = text.substr(0, text.find('\n'));
    for (size_t colon = first.find("):"); colon != std::string_view::npos; colon = first.find("):", colon + 1)) {
        const size_t open = first.rfind('(', colon);
        if (open == std::string_view::npos || open == 0)
            continue;
        std::string_view number = first.substr(open + 1, colon - open - 1);
        if (!number.empty() && number.front() == '-')
            number.remove_prefix(1);
        if (number.empty() || number.find_first_not_of("0123456789") != std::string_view::npos)
            continue;
        return std::string(first.substr(0, colon + 2)) + " ";
    }
    return {};
}

// An error's text as the lines a tool writes to stderr, each saying where it is from: every line of
// an error that begins with its place in a program ("file(line): ") carries that place, and every
// line of one that names none begins "<tool>: ". Lines of no more than blanks are left out.
inline std::string ErrorLines(std::string_view text, const char* tool)
{
    const std::string place = SourcePlace(text);
    if (place.empty())
        return platform::PrefixedLines(std::string(tool) + ": ", text);
    const size_t firstEnd = text.find('\n');
    std::string lines = platform::PrefixedLines({}, text.substr(0, firstEnd));
    if (firstEnd != std::string_view::npos)
        lines += platform::PrefixedLines(place, text.substr(firstEnd + 1));
    return lines;
}

// Flushes standard output; false after "<tool>: cannot write standard output: <reason>" on stderr
// when any of it could not be written (a full disk): output that did not arrive is no result.
inline bool StandardOutputWritten(const char* tool)
{
    errno = 0;
    std::cout.flush();
    const bool flushed = std::fflush(stdout) == 0;
    const int reason = errno;
    if (flushed && std::cout && !std::ferror(stdout))
        return true;
    std::cerr << tool << ": cannot write standard output: " << (reason != 0 ? std::strerror(reason) : "write error")
              << "\n";
    return false;
}

}  // namespace tool_args
