// Plug-in libraries: finding one by the file name an INI file gives, reading its version block
// from the file before it is loaded, loading it and binding its entry points by name; and the
// class identifiers that name each deliverable.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/platform_api.h"

namespace platform {

// The folder of the running program (from /proc/self/exe).
PLATFORM_API std::filesystem::path ProgramFolder();

// The file to load for a library name read from an INI file: backslashes become separators, a
// ".dll" ending (any case) becomes ".so", a relative name is taken in the program's folder; when
// that file does not exist, a file of the same name in another case in that folder is taken.
PLATFORM_API std::filesystem::path ResolveModulePath(std::string_view fileName);

// One loaded library (dlopen with RTLD_NOW | RTLD_LOCAL); unloaded by the destructor. Movable.
class PLATFORM_API Module {
public:
    Module() = default;
    ~Module();
    Module(Module&& other) noexcept;
    Module& operator=(Module&& other) noexcept;
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;

    // Loads file (a relative path is taken from the current folder, never from the system's library
    // path); false with Error() on failure. Unloads what was loaded before.
    bool Load(const std::filesystem::path& file);
    // Unloads the library; entry points bound from it become invalid.
    void Unload();
    bool IsLoaded() const { return handle_ != nullptr; }
    // The address of the exported symbol name, or null (with Error()) when missing or not loaded.
    void* Symbol(const char* name);
    // Symbol cast to the entry point's function pointer type F.
    template <class F>
    F Bind(const char* name)
    {
        return reinterpret_cast<F>(Symbol(name));
    }
    // Binds an entry point described by its name and function type (EntryPoint of
    // include/zelvo_export.h), so that the type always comes from the plug-in's own header.
    template <class Entry>
    typename Entry::Function Bind(const Entry& entry)
    {
        return Bind<typename Entry::Function>(entry.name);
    }
    // Text of the last failure (the dynamic loader's own), empty after success.
    const std::string& Error() const { return error_; }

private:
    void* handle_ = nullptr;
    std::string error_;
};

// The version block of a deliverable: its name/value strings ("ProductVersion", "SpecialBuild").
struct PLATFORM_API VersionBlock {
    std::vector<std::pair<std::string, std::string>> values;  // in file order
    // The value of name (exact case), or nothing.
    std::optional<std::string_view> Value(std::string_view name) const;
};

// Reads the version block from the library's file without loading it (none of its code runs).
// Nothing when the file is missing, unreadable, not a 64-bit ELF file, malformed or truncated, or
// has no ".zelvo_version" section.
PLATFORM_API std::optional<VersionBlock> ReadVersionBlock(const std::filesystem::path& file);
// The same for a file's bytes already in memory.
PLATFORM_API std::optional<VersionBlock> ParseVersionBlock(std::span<const std::uint8_t> image);

// A class identifier: 16 bytes, written in registry text form "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}".
struct ClassId {
    std::uint32_t data1 = 0;
    std::uint16_t data2 = 0;
    std::uint16_t data3 = 0;
    std::uint8_t data4[8] = {};
    friend bool operator==(const ClassId&, const ClassId&) = default;
};
static_assert(sizeof(ClassId) == 16);

// Parses the registry text form (hex digits in either case, braces required, nothing around);
// nothing when the text is malformed.
PLATFORM_API std::optional<ClassId> ParseClassId(std::string_view text);
// The registry text form, upper-case hex digits in braces (38 characters).
PLATFORM_API std::string FormatClassId(const ClassId& id);

}  // namespace platform
