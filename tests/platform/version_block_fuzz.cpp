// Fuzzes the version-block reader with arbitrary file images and the class identifier parser with
// arbitrary text: neither may read outside its input, and a parsed identifier formats back.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/module.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
    platform::ParseVersionBlock(std::span<const std::uint8_t>(data, size));

    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (auto id = platform::ParseClassId(text)) {
        if (platform::ParseClassId(platform::FormatClassId(*id)) != id)
            std::abort();
    }
    return 0;
}
