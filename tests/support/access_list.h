// Access control lists for tests: the system's form of a list, a folder that hands one down to every
// new file in it (granting one more user reading and writing: what a file made there without care
// would let that user read), and whether a file has one.
#pragma once

#include <sys/xattr.h>

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <string>

namespace testsupport {

// False where the file system keeps no access list (the test then checks the mode bits only).
inline bool HandDownAccessTo(const std::filesystem::path& folder, uint32_t uid)
{
    struct Entry {
        uint16_t tag;
        uint16_t permissions;
        uint32_t id;
    };
    constexpr uint32_t kNone = ~0u;
    // The user owner, the named user, the owning group, the mask and others, in that order, as the
    // system keeps the list ("system.posix_acl_default").
    const struct {
        uint32_t version = 2;
        Entry entries[5];
    } list{2, {{0x01, 6, kNone}, {0x02, 6, uid}, {0x04, 6, kNone}, {0x10, 6, kNone}, {0x20, 4, kNone}}};
    return ::setxattr(folder.c_str(), "system.posix_acl_default", &list, sizeof list, 0) == 0;
}

// One entry of an access control list: its tag (kOwner ... kOthers), permissions (rwx as 07) and,
// for a named user or group, its id.
struct ListEntry {
    uint16_t tag;
    uint16_t permissions;
    uint32_t id = 0xFFFFFFFF;
};
constexpr uint16_t kOwner = 0x01, kNamedUser = 0x02, kOwningGroup = 0x04, kNamedGroup = 0x08, kMask = 0x10,
                   kOthers = 0x20;

// An access control list as the system keeps it ("system.posix_acl_access"): a version, then tag,
// permissions and id of each entry (little-endian, as this machine is), in the order given.
inline std::string AccessListOf(std::initializer_list<ListEntry> entries, uint32_t version = 2)
{
    std::string list;
    const auto add = [&list](auto value) { list.append(reinterpret_cast<const char*>(&value), sizeof value); };
    add(version);
    for (const ListEntry& entry : entries) {
        add(entry.tag);
        add(entry.permissions);
        add(entry.id);
    }
    return list;
}

// The file has an access list of its own (beyond its mode bits).
inline bool HasAccessList(const std::filesystem::path& file)
{
    return ::getxattr(file.c_str(), "system.posix_acl_access", nullptr, 0) >= 0;
}

}  // namespace testsupport
