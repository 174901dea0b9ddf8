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

fs::path FindFileNoCase(const fs::path& file)
{
    std::error_code ec;
    if (fs::is_regular_file(file, ec))
        return file;
    const fs::path folder = file.parent_path();
    const std::string name = file.filename().string();
    if (name.empty())
        return {};
    for (fs::directory_iterator it(folder.empty() ? fs::path(".") : folder, ec), end; !ec && it != end;
         it.increment(ec)) {
        const fs::path entry = it->path().filename();
        std::error_code typeError;
        if (EqualsNoCase(entry.string(), name) && it->is_regular_file(typeError))
            return folder / entry;
    }
    return {};
}

}  // namespace platform
