// printf-style formatting of message templates for the host, independent of the user's locale
// (a program that sets LC_NUMERIC from the environment still gets "2.5", never "2,5").
#pragma once

#include <cstdarg>
#include <ctime>
#include <string>

#include "platform/text_format.h"
#include "toolchain/host_api.h"

namespace host_text {

// Formats the template whole with the C locale on this thread, whatever the process locale is.
using platform::Format;
using platform::VFormat;

// The local time stamp that leads a time-stamped trace line: "dd.mm.yyyy  hh:mm:ss - ".
HOST_API std::string TimeStamp(std::time_t when);

// A number as the INI readers send it as default text: "%g", without a trailing ".0"-style tail.
HOST_API std::string DoubleToText(double value);

// The leading decimal number of a text (blanks first are skipped; no number gives 0), locale-free.
HOST_API double TextToDouble(const std::string& text);

// The leading integer of a text with automatic base ("0x" hexadecimal, leading "0" octal); no number
// gives 0; values outside int are clamped.
HOST_API int TextToInt(const std::string& text);

}  // namespace host_text
