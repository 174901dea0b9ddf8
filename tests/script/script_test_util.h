// Helpers shared by the script core's tests: token streams and instruction dumps as text.
#pragma once

#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "core/script/functions.h"
#include "core/script/interpreter.h"
#include "core/script/parser.h"

namespace scripttest {

// "KIND text" per token up to (not including) TOKEN_EOF, with TOKEN_ stripped from the kind.
inline std::vector<std::string> Tokens(std::string& text, int line = 0)
{
    std::vector<std::string> out;
    CParser parser(CFunctionRegistry::Library());
    parser.StartLexer(text.data(), line, 0);
    for (;;) {
        const TOKEN& token = parser.NextToken();
        if (token.type == TOKEN_EOF)
            break;
        std::string kind = TokenName(token.type) + 6;
        out.push_back(token.text[0] ? kind + " " + token.text : kind);
        if (token.type == TOKEN_ERROR)
            break;
    }
    return out;
}

// One line per instruction as the dump file has them (label, tab, text, trailing blanks
// dropped), joined by " | ".
inline std::string Dump(const CInterpreter& interpreter)
{
    std::string out;
    for (auto* node = interpreter.GetList().GetHead(); node; node = node->next) {
        if (!out.empty())
            out += " | ";
        out += node->label ? node->label : "";
        out += '\t';
        std::string text = node->value->Format();
        while (!text.empty() && text.back() == ' ')
            text.pop_back();  // mnemonics end in a blank; the tables read better without
        out += text;
    }
    return out;
}

// A fresh folder of its own as the current folder for as long as the object lives (dump files are
// written into the current folder); the previous folder comes back and the new one goes after.
class ScopedCurrentFolder {
public:
    explicit ScopedCurrentFolder(const std::string& tag)
        : m_saved(std::filesystem::current_path()),
          m_dir(std::filesystem::temp_directory_path() / ("zelvo_" + tag + "_" + std::to_string(::getpid())))
    {
        std::filesystem::remove_all(m_dir);
        std::filesystem::create_directories(m_dir);
        std::filesystem::current_path(m_dir);
    }
    ~ScopedCurrentFolder()
    {
        std::filesystem::current_path(m_saved);
        std::filesystem::remove_all(m_dir);
    }
    ScopedCurrentFolder(const ScopedCurrentFolder&) = delete;
    ScopedCurrentFolder& operator=(const ScopedCurrentFolder&) = delete;

private:
    std::filesystem::path m_saved;
    std::filesystem::path m_dir;
};

}  // namespace scripttest
