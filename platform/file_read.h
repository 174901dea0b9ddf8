// Reading a whole data file with a bound on its size: the readers of settings, workpiece, drawing
// and INI files and the editor's program load use it, so that a file far larger than any such
// file, or one that is no file at all (a FIFO, a device), is refused with a read error instead of
// taking all memory or waiting for ever.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <system_error>

#include "platform/platform_api.h"

namespace platform {

// The most a whole-file read of a data file takes: far more than any program, settings, workpiece,
// drawing or INI file holds (a settings file with a million tools, some 800,000 workpiece
// elements), and little enough to hold in memory. A larger file, or one that never ends, is refused.
inline constexpr size_t kMaxDataFileBytes = size_t(64) << 20;

// Reads the file into out. A file that holds more than maxBytes is refused with
// std::errc::file_too_large after reading at most maxBytes + 1 of them; a folder with
// std::errc::is_a_directory and anything else that is no regular file (a FIFO, a device, a
// socket) with NotRegularFile(), both before reading a byte and without waiting on a FIFO; one that
// cannot be opened or read gives the system's error. out is emptied on every error.
PLATFORM_API std::error_code ReadFileBounded(const std::filesystem::path& file, size_t maxBytes, std::string& out);

// The error of a whole-file read or write refused because the file is no regular file; its
// message is "není to obyčejný soubor" (it is no regular file).
PLATFORM_API std::error_code NotRegularFile();

// The refusal of a write whose name names a folder: told as any other refusal of what is no regular
// file ("není to obyčejný soubor"), and comparing equal to std::errc::is_a_directory.
PLATFORM_API std::error_code FolderNotFile();

// Why what stands under the name can be no file to read or write whole (a dump written from its
// start, too): a folder (std::errc::is_a_directory) or anything else that is no regular file
// (NotRegularFile()), told without opening it, so that a FIFO is never waited on. Empty for a
// regular file and for a name that names nothing yet.
PLATFORM_API std::error_code FileKindError(const std::filesystem::path& file);

// Opens the file as open() does (close-on-exec added), also where its path is longer than the
// system takes whole (PATH_MAX): then folder by folder, each name opened relative to the folder
// before it (openat). The descriptor, or -1 with errno set.
PLATFORM_API int OpenPath(const std::filesystem::path& file, int flags);

// Why the file cannot be read as a source file: the system's error of opening it for reading, a
// folder (FolderNotFile()) or anything else that is no regular file (NotRegularFile()), told
// before a byte is read and without waiting on a FIFO. Empty for a regular file that can be read,
// whatever the length of its path.
PLATFORM_API std::error_code SourceFileError(const std::filesystem::path& file);

}  // namespace platform
