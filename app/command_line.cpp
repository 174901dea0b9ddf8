// The command line's switches.
#include "app/command_line.h"

#include <string_view>

#include "core/script/number_text.h"

void CCmdLine::Parse(const std::vector<std::string>& parameters)
{
    for (const std::string& parameter : parameters) {
        if (!parameter.empty() && (parameter[0] == '/' || parameter[0] == '-'))
            ParseParam(parameter.substr(1), true);
        else
            ParseParam(parameter, false);
    }
}

void CCmdLine::ParseParam(const std::string& parameter, bool isFlag)
{
    if (!isFlag) {
        if (fileName.empty())
            fileName = parameter;
        return;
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
            return;
        }
    }
    const std::string_view text(parameter);
    if (text.starts_with("width=")) {
        width = numtext::ParseLeadingInt(text.substr(6));
        return;
    }
    if (text.starts_with("height=")) {
        height = numtext::ParseLeadingInt(text.substr(7));
        return;
    }
    unknownFlags.push_back(parameter);
}
