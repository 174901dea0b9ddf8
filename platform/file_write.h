// Whole-file writes that never leave half a file under a name: the editor's saves and kept copies,
// the INI profile's writes and the tools' output files go through here.
#pragma once

#include <filesystem>
#include <string_view>
#include <system_error>

#include "platform/platform_api.h"

namespace platform {

// Makes bytes the whole content of file. A regular file (or none) is written through a temporary
// file beside it that is renamed over it once complete and synced with its folder, so a failed
// write leaves the old file as it was and removes only what this call created. The file keeps its
// permissions, owner and group, and a symbolic link keeps pointing at the rewritten file. Where a
// new file cannot stand for the old one (this process may not give it the owner or group, the file
// has other names, its folder takes no new file) the file is written in place once the new bytes
// are all at hand; space for them is taken first, so a full disk or a size limit still leaves the
// old bytes. A file without write permission is refused (also for a process that may write
// anything: its mode bits count); so are a folder (errc::is_a_directory) and anything else that is
// no regular file (a FIFO, a device: NotRegularFile()), before they are opened. Answers the cause
// of a failure, empty on success.
PLATFORM_API std::error_code ReplaceFileContents(const std::filesystem::path& file, std::string_view bytes);

// Writes bytes to a file that does not exist yet, never replacing one (errc::file_exists then);
// the file appears whole or not at all, synced with its folder. With accessOf (a copy of that
// file's contents), no other user may read or write the new file who may not do so with accessOf:
// its group and others get at most accessOf's permission bits, the group's only where the new file
// can have accessOf's group, and no access list its folder hands down; when accessOf cannot be
// examined, the owner alone. The owner may always read and write it.
PLATFORM_API std::error_code CreateFileWith(const std::filesystem::path& file, std::string_view bytes,
                                            const std::filesystem::path& accessOf = {});

}  // namespace platform
