// Fuzzes the INI profile API with arbitrary file contents: reads never fail, and a write that
// succeeds is read back and keeps the rest of the file readable as before.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "platform/profile.h"

namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
    static const fs::path file =
        fs::temp_directory_path() / ("zelvo_profile_fuzz_" + std::to_string(::getpid()) + ".ini");
    std::ofstream(file, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), std::streamsize(size));

    const auto otherBefore = platform::ReadProfileSection(file, "Other");
    platform::ReadProfileInt(file, "A", "n", 0);
    platform::ReadProfileDouble(file, "a", "x", 0);
    if (platform::WriteProfileString(file, "A", "key", "value 1")) {
        if (platform::ReadProfileString(file, "a", "KEY") != "value 1")
            std::abort();
        if (platform::ReadProfileSection(file, "Other") != otherBefore)
            std::abort();
    }
    return 0;
}
