// What a file's access control list grants, parsed from the attribute the system keeps it in.
#include "platform/access_list.h"

#include <sys/xattr.h>

#include <cerrno>
#include <string>

namespace platform {

namespace {

// The list as readList (getxattr's form) gives it: true with the bytes in list, or with list empty
// and none set where the file has none (or its file system keeps none); false where it cannot be
// read.
template <typename ReadList>
bool ReadAccessList(const ReadList& readList, std::optional<std::string>& list)
{
    list.reset();
    // A list that grows between the two reads is read again.
    for (int attempt = 0; attempt < 4; ++attempt) {
        ssize_t size = readList(nullptr, 0);
        if (size < 0)
            return errno == ENODATA || errno == ENOTSUP;
        std::string bytes(size_t(size), '\0');
        size = readList(bytes.data(), bytes.size());
        if (size >= 0) {
            bytes.resize(size_t(size));
            list = std::move(bytes);
            return true;
        }
        if (errno != ERANGE)
            return false;
    }
    return false;
}

template <typename ReadList>
std::optional<GrantedAccess> GrantedByList(const ReadList& readList, mode_t mode)
{
    std::optional<std::string> list;
    if (!ReadAccessList(readList, list))
        return std::nullopt;
    return list ? AccessGrantedBy(*list, mode) : AccessGrantedByMode(mode);
}

}  // namespace

std::optional<GrantedAccess> AccessGrantedBy(std::string_view list, mode_t mode)
{
    constexpr size_t kHeaderBytes = 4;
    constexpr size_t kEntryBytes = 8;
    constexpr unsigned kVersion = 2;
    constexpr unsigned kNamedUserTag = 0x02;
    constexpr unsigned kOwningGroupTag = 0x04;
    constexpr unsigned kNamedGroupTag = 0x08;
    const auto half = [&list](size_t at) {
        return unsigned(static_cast<unsigned char>(list[at])) | unsigned(static_cast<unsigned char>(list[at + 1])) << 8;
    };
    if (list.size() < kHeaderBytes || (list.size() - kHeaderBytes) % kEntryBytes != 0 || half(0) != kVersion ||
        half(2) != 0)
        return std::nullopt;
    // The group bits are the mask: no entry but the owner's and others' gets more.
    const mode_t mask = (mode >> 3) & 07;
    GrantedAccess granted;
    granted.others = mode & 07;
    for (size_t at = kHeaderBytes; at < list.size(); at += kEntryBytes) {
        const mode_t entry = mode_t(half(at + 2)) & mask;
        switch (half(at)) {
        case kNamedUserTag:
            granted.leastNamedUser &= entry;
            granted.mostNamed |= entry;
            break;
        case kOwningGroupTag:
            granted.owningGroup = entry;
            break;
        case kNamedGroupTag:
            granted.leastNamedGroup &= entry;
            granted.mostNamed |= entry;
            break;
        default:
            break;
        }
    }
    return granted;
}

GrantedAccess AccessGrantedByMode(mode_t mode)
{
    GrantedAccess granted;
    granted.owningGroup = (mode >> 3) & 07;
    granted.others = mode & 07;
    return granted;
}

std::optional<GrantedAccess> AccessGrantedByFile(const std::filesystem::path& file, mode_t mode)
{
    return GrantedByList(
        [&file](void* list, size_t size) { return ::getxattr(file.c_str(), kAccessListAttribute, list, size); }, mode);
}

std::optional<GrantedAccess> AccessGrantedByOpenFile(int fd, mode_t mode)
{
    return GrantedByList([fd](void* list, size_t size) { return ::fgetxattr(fd, kAccessListAttribute, list, size); },
                         mode);
}

}  // namespace platform
