// The command line's switches and the program file among them.
#include "app/command_line.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string_view>

#include "core/script/number_text.h"

namespace {

bool EndsWithProgramExtension(std::string_view name)
{
    const std::string_view extension = CCmdLine::kProgramExtension;
    if (name.size() <= extension.size())
        return false;
    const std::string_view tail = name.substr(name.size() - extension.size());
    return std::equal(tail.begin(), tail.end(), extension.begin(), [](char a, char b) {
        return (a >= 'A' && a <= 'Z' ? char(a - 'A' + 'a') : a) == b;
    });
}

bool IsProgramByDefault(const std::string& name)
{
    std::error_code error;
    if (std::filesystem::is_regular_file(name, error) || EndsWithProgramExtension(name))
        return true;
    // No switch holds a folder separator after its lead character: such a parameter is a path, and
    // one that names no folder is the program, so that a mistyped one is reported as not found
    // instead of leaving a /test start to run whatever else is open.
    return name.find('/', 1) != std::string::npos && !std::filesystem::is_directory(name, error);
}

}  // namespace

std::string CCmdLine::ExpandHome(const std::string& parameter)
{
    if (parameter.empty() || parameter[0] != '~' || (parameter.size() > 1 && parameter[1] != '/'))
        return parameter;
    const char* home = std::getenv("HOME");
    if (!home || !*home)
        return parameter;
    return std::string(home) + parameter.substr(1);
}

void CCmdLine::Parse(const std::vector<std::string>& parameters)
{
    for (const std::string& parameter : parameters) {
        if (parameter.empty() || (parameter[0] != '/' && parameter[0] != '-')) {
            ParseParam(parameter, false);
            continue;
        }
        if (ParseParam(parameter.substr(1), true))
            continue;
        // No known switch: an absolute path, or a file whose name begins with "-".
        const bool program = isProgram ? isProgram(parameter) : IsProgramByDefault(parameter);
        if (program)
            TakeFile(parameter);
        else
            unknownFlags.push_back(parameter);
    }
}

void CCmdLine::TakeFile(const std::string& parameter)
{
    if (fileName.empty())
        fileName = ExpandHome(parameter);
    else
        otherFiles.push_back(ExpandHome(parameter));
}

bool CCmdLine::ParseParam(const std::string& parameter, bool isFlag)
{
    if (!isFlag) {
        TakeFile(parameter);
        return true;
    }
    struct Switch {
        const char* name;
        bool CCmdLine::*flag;
    };
    static constexpr Switch kSwitches[] = {
        {"debug", &CCmdLine::debug}, {"sim", &CCmdLine::sim},   {"verbose", &CCmdLine::verbose},
        {"exit", &CCmdLine::exit},   {"test", &CCmdLine::test}, {"minimized", &CCmdLine::minimized},
        {"help", &CCmdLine::help},   {"?", &CCmdLine::help},
    };
    for (const Switch& entry : kSwitches) {
        if (parameter == entry.name) {
            this->*entry.flag = true;
            return true;
        }
    }
    struct Number {
        std::string_view prefix;
        int CCmdLine::*value;
    };
    static constexpr Number kNumbers[] = {{"width=", &CCmdLine::width}, {"height=", &CCmdLine::height}};
    const std::string_view text(parameter);
    for (const Number& entry : kNumbers) {
        if (text.starts_with(entry.prefix)) {
            this->*entry.value = numtext::ParseLeadingInt(text.substr(entry.prefix.size()));
            return true;
        }
    }
    return false;
}
