// Backslash separators and the case-insensitive file look-up.
#include "platform/paths.h"

#include <algorithm>
#include <system_error>

#include "platform/text.h"

namespace fs = std::filesystem;

namespace platform {

std::string WithSlashes(std::string_view path)
{
    std::string text(path);
    std::replace(text.begin(), text.end(), '\\', '/');
    return text;
}

std::string NamedFile(std::string_view name, const fs::path& folder)
{
    // An absolute name replaces folder here, and an empty folder leaves the name relative.
    const fs::path given = folder / fs::path(std::string(name));
    if (name.find('\\') == std::string_view::npos)
        return given.string();
    std::error_code ec;
    // symlink_status does not follow a link, so a dangling one still counts as standing under the
    // name.
    if (fs::exists(fs::symlink_status(given, ec)))
        return given.string();
    return (folder / fs::path(WithSlashes(name))).string();
}

fs::path FindFileNoCase(const fs::path& file)
{
    return FileNoCaseSearch().Find(file);
}

fs::path FileNoCaseSearch::Find(const fs::path& file)
{
    std::error_code ec;
    if (fs::is_regular_file(file, ec))
        return file;
    const fs::path folder = file.parent_path();
    const std::string name = file.filename().string();
    if (name.empty())
        return {};
    // The listing stays cached even when empty or cut short by an error, so later files are found
    // only by exact name.
    auto [listing, added] = m_folders.try_emplace(folder);
    if (added) {
        // Only the iteration uses "."; the result for a bare name stays bare.
        for (fs::directory_iterator it(folder.empty() ? fs::path(".") : folder, ec), end; !ec && it != end;
             it.increment(ec))
            listing->second.push_back(it->path().filename().string());
    }
    for (const std::string& entry : listing->second) {
        // The listing also holds folders and may be outdated, so each match is checked on disk;
        // among several, directory order decides.
        if (EqualsNoCase(entry, name) && fs::is_regular_file(folder / entry, ec))
            return folder / entry;
    }
    return {};
}

}  // namespace platform
