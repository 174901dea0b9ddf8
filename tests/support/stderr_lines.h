// What a tool wrote to stderr, line by line: each line must say where it is from, by a prefix naming
// its writer ("zelvo-run: ", "Zelvo worker: ") or by a place in a program ("file(line): ").
#pragma once

#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace testsupport {

// The lines of text, each with its line end, that begin neither with one of the prefixes nor with
// a place in a program; empty when every line says where it is from.
inline std::string LinesFromNowhere(const std::string& text, const std::vector<std::string>& prefixes)
{
    static const std::regex place(R"(^\S.*?\(-?[0-9]+\): )");
    std::string bare;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        bool said = std::regex_search(line, place);
        for (const std::string& prefix : prefixes)
            said = said || line.starts_with(prefix);
        if (!said)
            bare += line + "\n";
    }
    return bare;
}

}  // namespace testsupport
