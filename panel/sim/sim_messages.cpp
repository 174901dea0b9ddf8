// Filling the simulator's message templates.
#include "panel/sim/sim_messages.h"

namespace sim {

// One pass over the pattern: inserted text is not scanned again, so a file name containing "%s"
// stays as it is.
std::string FormatMessage(std::string_view pattern, std::string_view text, int number)
{
    std::string out;
    out.reserve(pattern.size() + text.size() + 12);
    for (size_t i = 0; i < pattern.size(); ++i) {
        // The length test comes before the look at the next character, so a "%" ending the pattern
        // is copied as it stands, like "%d" or "%%".
        if (pattern[i] == '%' && i + 1 < pattern.size() && (pattern[i + 1] == 's' || pattern[i + 1] == 'i')) {
            if (pattern[i + 1] == 's')
                out += text;
            else
                out += std::to_string(number);
            ++i;
        } else {
            out += pattern[i];
        }
    }
    return out;
}

std::string FormatMessage(std::string_view pattern, std::initializer_list<std::string_view> texts)
{
    std::string out;
    const std::string_view* next = texts.begin();
    for (size_t i = 0; i < pattern.size(); ++i) {
        // Unlike the overload above, "%i" is ordinary text here.
        if (pattern[i] == '%' && i + 1 < pattern.size() && pattern[i + 1] == 's') {
            // Texts left over after the last mark are ignored.
            if (next != texts.end())
                out += *next++;
            ++i;
        } else {
            out += pattern[i];
        }
    }
    return out;
}

}  // namespace sim
