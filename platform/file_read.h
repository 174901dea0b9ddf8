// Reading a whole data file with a bound on its size: the readers of settings, workpiece and
// drawing files use it, so that a file that never ends (a link to a device) or one far larger
// than any such file is refused with a read error instead of taking all memory.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <system_error>

#include "platform/platform_api.h"

namespace platform {

// Reads the file into out. A file that holds more than maxBytes is refused with
// std::errc::file_too_large after reading at most maxBytes + 1 of them; one that cannot be opened
// or read (a folder) gives the system's error. out is emptied on every error.
PLATFORM_API std::error_code ReadFileBounded(const std::filesystem::path& file, size_t maxBytes, std::string& out);

}  // namespace platform
