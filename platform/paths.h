// Paths as the system reads them from INI files, settings files and part programs: backslashes are
// separators where a name does not name a file as it stands, and a file is found by its exact name
// first, then without regard to case in the same folder. The one home of these policies; the
// loader, the host services and the compiler use it.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform_api.h"

namespace platform {

// The path with every backslash turned into a slash.
PLATFORM_API std::string WithSlashes(std::string_view path);

// The file a name stands for, taken in folder when one is given: the name as it is when anything
// (a file, a folder, a FIFO, a dangling link) stands under it, else the name with its backslashes
// as separators. A backslash is an ordinary byte of a file name here, so a name the user gives is
// the file of that name; the names stored for a system whose separator is the backslash
// (".\System\Lib", the INI files' names) name nothing as they stand and keep working.
PLATFORM_API std::string NamedFile(std::string_view name, const std::filesystem::path& folder = {});

// The regular file `file` names: itself when it exists, else the first entry of its folder (the
// current folder for a bare name) whose name differs from its name only in ASCII case, given with
// the caller's folder part. Empty when there is none.
PLATFORM_API std::filesystem::path FindFileNoCase(const std::filesystem::path& file);

// FindFileNoCase for a search of many names through the same folders (the INI file's names on the
// search path): each folder's entries are read at most once, the first time a name is not found
// there as it is written.
class PLATFORM_API FileNoCaseSearch {
public:
    // The same answer as FindFileNoCase(file).
    std::filesystem::path Find(const std::filesystem::path& file);

private:
    std::map<std::filesystem::path, std::vector<std::string>> m_folders;  // folder -> entry names
};

}  // namespace platform
