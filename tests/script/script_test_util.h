// Helpers shared by the script core's tests: token streams and instruction dumps as text.
#pragma once

#include <string>
#include <vector>

#include "interpreter.h"
#include "parser.h"
#include "functions.h"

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
            text.pop_back(); // mnemonics end in a blank; the tables read better without
        out += text;
    }
    return out;
}

} // namespace scripttest
