// Whole-file writes that never leave half a file under a name: the editor's saves and kept copies,
// the INI profile's writes and the tools' output files go through here.
#pragma once

#include <filesystem>
#include <string_view>
#include <system_error>

#include "platform/platform_api.h"

namespace platform {

// Makes bytes the whole content of file. A regular file (or none) is written through a temporary
// file beside it that is renamed over it once complete, so a failed write leaves the old file as
// it was and removes only what this call created. An existing file keeps its permissions and a
// symbolic link keeps pointing at the rewritten file; a file without write permission is refused
// (also for a process that may write anything: its mode bits count). Anything else that exists (a
// device, a pipe) is written in place. Answers the cause of a failure, empty on success.
PLATFORM_API std::error_code ReplaceFileContents(const std::filesystem::path& file, std::string_view bytes);

// Writes bytes to a file that does not exist yet, never replacing one (errc::file_exists then);
// the file appears whole or not at all.
PLATFORM_API std::error_code CreateFileWith(const std::filesystem::path& file, std::string_view bytes);

}  // namespace platform
