// A folder that hands an access control list down to every new file in it, granting one more user
// reading and writing: what a file made there without care would let that user read.
#pragma once

#include <sys/xattr.h>

#include <cstdint>
#include <filesystem>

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

// The file has an access list of its own (beyond its mode bits).
inline bool HasAccessList(const std::filesystem::path& file)
{
    return ::getxattr(file.c_str(), "system.posix_acl_access", nullptr, 0) >= 0;
}

}  // namespace testsupport
