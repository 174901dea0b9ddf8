// Locale-free formatting of messages: the text is formatted once into a buffer that most messages
// fit, and again into one of its own length when it does not.
#include "platform/text_format.h"

#include <cstdio>
#include <locale.h>

namespace platform {
namespace {

// The C locale object; glibc hands out its built-in one, nothing to free.
locale_t CLocale()
{
    static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return c;
}

// Messages fit this as a rule; longer ones are formatted again into a string of their size.
constexpr int kMessageBuffer = 2048;

}  // namespace

CLocaleScope::CLocaleScope() : m_previous(uselocale(CLocale())) {}

CLocaleScope::~CLocaleScope()
{
    uselocale(static_cast<locale_t>(m_previous));
}

std::string VFormat(const char* format, va_list args)
{
    if (!format)
        return {};
    CLocaleScope cLocale;
    char buffer[kMessageBuffer];
    va_list again;
    va_copy(again, args);
    const int needed = std::vsnprintf(buffer, sizeof buffer, format, args);
    std::string text;
    if (needed < 0) {
        text.clear();  // an encoding error in the template: nothing sensible to show
    } else if (needed < kMessageBuffer) {
        text.assign(buffer, static_cast<size_t>(needed));
    } else {
        text.resize(static_cast<size_t>(needed));
        std::vsnprintf(text.data(), text.size() + 1, format, again);
    }
    va_end(again);
    return text;
}

std::string Format(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::string text = VFormat(format, args);
    va_end(args);
    return text;
}

}  // namespace platform
