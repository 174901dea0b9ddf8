// printf-style formatting into a string of the text's own length, independent of the user's
// locale (a program that sets LC_NUMERIC from the environment still gets "2.5", never "2,5"): the
// one formatter of messages for every library, so that no message is cut by a buffer.
#pragma once

#include <cstdarg>
#include <string>

#include "platform/platform_api.h"

namespace platform {

// The whole text of the template formatted with the C locale on this thread; empty for a null
// template or one with an encoding error.
PLATFORM_API std::string VFormat(const char* format, va_list args);
PLATFORM_API std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Switches this thread to the C locale for the guard's life.
class PLATFORM_API CLocaleScope {
public:
    CLocaleScope();
    ~CLocaleScope();
    CLocaleScope(const CLocaleScope&) = delete;
    CLocaleScope& operator=(const CLocaleScope&) = delete;

private:
    void* m_previous;
};

}  // namespace platform
