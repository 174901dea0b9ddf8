// Library loading, the module file-name rules, the version block read from the ELF file, and
// class identifiers in registry text form.
#include "platform/module.h"
#include "platform/paths.h"
#include "platform/text.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace fs = std::filesystem;

fs::path ProgramFolder()
{
    static const fs::path folder = [] {
        std::error_code ec;
        fs::path exe = fs::read_symlink("/proc/self/exe", ec);
        return ec ? fs::current_path(ec) : exe.parent_path();
    }();
    return folder;
}

fs::path ResolveModulePath(std::string_view fileName)
{
    std::string name = WithSlashes(fileName);
    constexpr std::string_view kDll = ".dll";
    if (name.size() >= kDll.size() && EqualsNoCase(std::string_view(name).substr(name.size() - kDll.size()), kDll))
        name.replace(name.size() - kDll.size(), kDll.size(), ".so");
    fs::path path(name);
    if (path.is_relative())
        path = ProgramFolder() / path;
    path = path.lexically_normal();

    const fs::path found = FindFileNoCase(path);
    return found.empty() ? path : found;
}

Module::~Module()
{
    Unload();
}

Module::Module(Module&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)), error_(std::move(other.error_))
{}

Module& Module::operator=(Module&& other) noexcept
{
    if (this != &other) {
        Unload();
        handle_ = std::exchange(other.handle_, nullptr);
        error_ = std::move(other.error_);
    }
    return *this;
}

namespace {
bool IsWholeSharedObject(const fs::path& file);
}  // namespace

bool Module::Load(const fs::path& file)
{
    Unload();
    std::error_code ec;
    // A name without a slash would make the loader search the system's library path.
    const fs::path absolute = fs::absolute(file, ec);
    if (ec) {
        error_ = file.string() + ": " + ec.message();
        return false;
    }
    // The loader maps a library's segments without checking that the file holds them: a truncated
    // library would fault with SIGBUS on the first touch of a page past its end.
    if (fs::exists(absolute, ec) && !IsWholeSharedObject(absolute)) {
        error_ = absolute.string() + ": cannot be loaded: not a whole shared object";
        return false;
    }
    ::dlerror();
    handle_ = ::dlopen(absolute.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_) {
        const char* why = ::dlerror();
        error_ = why ? why : absolute.string() + ": cannot be loaded";
        return false;
    }
    error_.clear();
    return true;
}

void Module::Unload()
{
    if (handle_) {
        ::dlclose(handle_);
        handle_ = nullptr;
    }
}

void* Module::Symbol(const char* name)
{
    if (!handle_) {
        error_ = "no library loaded";
        return nullptr;
    }
    ::dlerror();
    void* address = ::dlsym(handle_, name);
    if (!address) {
        const char* why = ::dlerror();
        error_ = why ? why : std::string(name) + ": null symbol";
        return nullptr;
    }
    error_.clear();
    return address;
}

std::optional<std::string_view> VersionBlock::Value(std::string_view name) const
{
    for (const auto& [key, value] : values) {
        if (key == name)
            return std::string_view(value);
    }
    return std::nullopt;
}

namespace {

constexpr std::string_view kVersionSection = ".zelvo_version";
// A version block holds a few short strings; anything larger is not one of ours.
constexpr std::uint64_t kMaxBlockSize = 64 * 1024;

// Reads byte ranges of a file or memory image, refusing any range that leaves it.
class ImageReader {
public:
    explicit ImageReader(std::span<const std::uint8_t> image) : image_(image), size_(image.size()) {}
    ImageReader(int fd, std::uint64_t size) : fd_(fd), size_(size) {}

    std::uint64_t Size() const { return size_; }

    bool Read(std::uint64_t offset, void* out, std::uint64_t count) const
    {
        if (count > size_ || offset > size_ - count)
            return false;
        if (fd_ < 0) {
            std::memcpy(out, image_.data() + offset, count);
            return true;
        }
        auto* dst = static_cast<char*>(out);
        while (count > 0) {
            const ssize_t n = ::pread(fd_, dst, count, off_t(offset));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            dst += n;
            offset += std::uint64_t(n);
            count -= std::uint64_t(n);
        }
        return true;
    }

private:
    std::span<const std::uint8_t> image_;
    int fd_ = -1;
    std::uint64_t size_;
};

// The name/value pairs of a block: NUL-terminated strings, ended by an empty name or the end.
std::optional<VersionBlock> ParsePairs(std::string_view data)
{
    VersionBlock block;
    auto next = [&](std::string& out) {
        const size_t end = data.find('\0');
        if (end == std::string_view::npos)
            return false;
        out.assign(data.substr(0, end));
        data.remove_prefix(end + 1);
        return true;
    };
    while (!data.empty()) {
        std::string name, value;
        if (!next(name))
            return std::nullopt;
        if (name.empty())
            break;
        if (!next(value))
            return std::nullopt;
        block.values.emplace_back(std::move(name), std::move(value));
    }
    return block;
}

std::optional<VersionBlock> FindVersionBlock(const ImageReader& image)
{
    static_assert(std::endian::native == std::endian::little, "ELF images are read in host byte order");
    Elf64_Ehdr header;
    if (!image.Read(0, &header, sizeof header))
        return std::nullopt;
    if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64 ||
        header.e_ident[EI_DATA] != ELFDATA2LSB || header.e_shoff == 0 || header.e_shoff > image.Size() ||
        header.e_shentsize < sizeof(Elf64_Shdr))
        return std::nullopt;

    auto sectionHeader = [&](std::uint64_t index, Elf64_Shdr& out) {
        // The bounds keep the offset's arithmetic far from overflow; Read checks the rest.
        return index < image.Size() / header.e_shentsize &&
               image.Read(header.e_shoff + index * header.e_shentsize, &out, sizeof out);
    };
    // Counts too large for the header fields live in the first section header.
    std::uint64_t count = header.e_shnum;
    std::uint64_t namesIndex = header.e_shstrndx;
    if (count == 0 || namesIndex == SHN_XINDEX) {
        Elf64_Shdr first;
        if (!sectionHeader(0, first))
            return std::nullopt;
        if (count == 0)
            count = first.sh_size;
        if (namesIndex == SHN_XINDEX)
            namesIndex = first.sh_link;
    }
    // The table lies whole inside the image: one cut short is a damaged file, whichever of its
    // sections the cut spares (GNU linkers put the section names last, lld the symbol names).
    if (count > (image.Size() - header.e_shoff) / header.e_shentsize || namesIndex >= count)
        return std::nullopt;

    Elf64_Shdr names;
    if (!sectionHeader(namesIndex, names) || names.sh_type == SHT_NOBITS || names.sh_offset > image.Size() ||
        names.sh_size > image.Size() - names.sh_offset)
        return std::nullopt;
    char wanted[kVersionSection.size() + 1];
    for (std::uint64_t i = 0; i < count; ++i) {
        Elf64_Shdr section;
        if (!sectionHeader(i, section))
            return std::nullopt;
        if (section.sh_name >= names.sh_size || names.sh_size - section.sh_name < sizeof wanted ||
            !image.Read(names.sh_offset + section.sh_name, wanted, sizeof wanted) ||
            std::string_view(wanted, sizeof wanted) != std::string_view(kVersionSection.data(), sizeof wanted))
            continue;
        if (section.sh_type == SHT_NOBITS || section.sh_size > kMaxBlockSize)
            return std::nullopt;
        std::string data(section.sh_size, '\0');
        if (!image.Read(section.sh_offset, data.data(), data.size()))
            return std::nullopt;
        return ParsePairs(data);
    }
    return std::nullopt;
}

// A file the dynamic loader can map without reading past its end: a 64-bit little-endian shared
// object whose program headers, segments and section headers all lie inside the file.
bool IsWholeImage(const ImageReader& image)
{
    Elf64_Ehdr header;
    if (!image.Read(0, &header, sizeof header))
        return false;
    if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64 ||
        header.e_ident[EI_DATA] != ELFDATA2LSB || header.e_type != ET_DYN || header.e_phentsize != sizeof(Elf64_Phdr) ||
        header.e_phnum == 0 || header.e_phnum == PN_XNUM)
        return false;
    auto inside = [&](std::uint64_t offset, std::uint64_t size) {
        return size <= image.Size() && offset <= image.Size() - size;
    };
    if (header.e_shoff != 0 && (header.e_shentsize != sizeof(Elf64_Shdr) ||
                                !inside(header.e_shoff, std::uint64_t(header.e_shnum) * sizeof(Elf64_Shdr))))
        return false;
    if (!inside(header.e_phoff, std::uint64_t(header.e_phnum) * sizeof(Elf64_Phdr)))
        return false;
    for (std::uint64_t i = 0; i < header.e_phnum; ++i) {
        Elf64_Phdr segment;
        if (!image.Read(header.e_phoff + i * sizeof segment, &segment, sizeof segment))
            return false;
        if (segment.p_filesz > 0 && !inside(segment.p_offset, segment.p_filesz))
            return false;
    }
    return true;
}

bool IsWholeSharedObject(const fs::path& file)
{
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return true;  // the loader's own error tells why it cannot be opened
    struct stat info {};
    bool whole = false;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode))
        whole = IsWholeImage(ImageReader(fd, std::uint64_t(info.st_size)));
    ::close(fd);
    return whole;
}

}  // namespace

std::optional<VersionBlock> ParseVersionBlock(std::span<const std::uint8_t> image)
{
    return FindVersionBlock(ImageReader(image));
}

std::optional<VersionBlock> ReadVersionBlock(const fs::path& file)
{
    // Non-blocking: opening a FIFO (or a device) that an INI file names must not hang the loader;
    // only regular files are read.
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return std::nullopt;
    struct stat info {};
    std::optional<VersionBlock> block;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode))
        block = FindVersionBlock(ImageReader(fd, std::uint64_t(info.st_size)));
    ::close(fd);
    return block;
}

namespace {

// Layout of the text form: the hex digit groups between braces and dashes.
constexpr size_t kClassIdTextSize = 38;
constexpr size_t kDashes[] = {9, 14, 19, 24};

}  // namespace

std::optional<ClassId> ParseClassId(std::string_view text)
{
    if (text.size() != kClassIdTextSize || text.front() != '{' || text.back() != '}')
        return std::nullopt;
    std::uint8_t bytes[16];
    size_t count = 0;
    for (size_t i = 1; i + 1 < text.size();) {
        if (std::find(std::begin(kDashes), std::end(kDashes), i) != std::end(kDashes)) {
            if (text[i] != '-')
                return std::nullopt;
            ++i;
            continue;
        }
        const int high = HexDigitValue(text[i]), low = HexDigitValue(text[i + 1]);
        if (high < 0 || low < 0)
            return std::nullopt;
        bytes[count++] = std::uint8_t(high << 4 | low);
        i += 2;
    }
    ClassId id;
    id.data1 = std::uint32_t(bytes[0]) << 24 | std::uint32_t(bytes[1]) << 16 | std::uint32_t(bytes[2]) << 8 | bytes[3];
    id.data2 = std::uint16_t(bytes[4] << 8 | bytes[5]);
    id.data3 = std::uint16_t(bytes[6] << 8 | bytes[7]);
    std::memcpy(id.data4, bytes + 8, 8);
    return id;
}

std::string FormatClassId(const ClassId& id)
{
    char text[kClassIdTextSize + 1];
    std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", unsigned(id.data1),
                  unsigned(id.data2), unsigned(id.data3), id.data4[0], id.data4[1], id.data4[2], id.data4[3],
                  id.data4[4], id.data4[5], id.data4[6], id.data4[7]);
    return text;
}

}  // namespace platform
