// Numbers to text and back without regard to the user's locale (a comma locale must not turn
// "1.5" into "1,5"). The one home for this conversion; the script core, its print lists and anyone
// linking zelvo_script use it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <system_error>

#include "core/script/script_api.h"

namespace numtext {

// printf("%.*f", decimals, value) as in the C locale; a negative count means 6.
SCRIPT_API void AppendFixed(std::string& out, double value, int decimals);
SCRIPT_API std::string FormatFixed(double value, int decimals);

// printf("%g", value) as in the C locale.
SCRIPT_API void AppendGeneral(std::string& out, double value);
SCRIPT_API std::string FormatGeneral(double value);

// The shortest text that reads back as exactly the same double ("2.5", "80.123456789", "1e+20").
SCRIPT_API void AppendShortest(std::string& out, double value);
SCRIPT_API std::string FormatShortest(double value);

// The longest leading decimal floating-point number of the text, as strtod reads it in the C
// locale (no blanks or sign are skipped). Returns std::errc{} with the value,
// std::errc::invalid_argument when the text starts with no number ("", "."), or
// std::errc::result_out_of_range when the number lies outside the range of double; value is then 0.
SCRIPT_API std::errc ParseDoublePrefix(std::string_view text, double& value);

// A leading unsigned integer with the C rule of automatic base ("0x" hexadecimal, a leading 0
// octal, else decimal), saturated at INT32_MAX; 0 when there is no digit.
SCRIPT_API int32_t ParseIntAutoBase(std::string_view text);

// A leading run of decimal digits, saturated at INT32_MAX; 0 when there is none.
SCRIPT_API int32_t ParseDecimalPrefix(std::string_view text);

// A number as the C library's strtod / strtol read it in the C locale: leading blanks and one sign
// are skipped, text after the number is ignored, and a text without a number gives 0. A double
// beyond the range of double gives 0; an integer beyond int32 saturates.
SCRIPT_API double ParseLeadingDouble(std::string_view text);
// A text that is one finite decimal number and nothing else (blanks around it and one sign are
// allowed): true with the value; false for an empty text, trailing characters, inf or nan.
SCRIPT_API bool ParseWholeDouble(std::string_view text, double& value);
SCRIPT_API int32_t ParseLeadingInt(std::string_view text);

}  // namespace numtext
