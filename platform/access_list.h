// What a file's access control list grants beyond its owner, read from the extended attribute the
// system keeps it in. The file writes use it to narrow an output to its program's readers and to
// tell whether a file grants more than an output may.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string_view>

#include "platform/platform_api.h"

namespace platform {

// The extended attribute that holds a file's access control list.
inline constexpr const char* kAccessListAttribute = "system.posix_acl_access";

// What a file grants beyond its owner, each as permissions rwx (07): its owning group, others, the
// least that a user or a group its access list names gets (07 where it names none), and the most
// that any of them gets (0 where it names none).
struct GrantedAccess {
    mode_t owningGroup = 0;
    mode_t others = 0;
    mode_t leastNamedUser = 07;
    mode_t leastNamedGroup = 07;
    mode_t mostNamed = 0;

    bool operator==(const GrantedAccess&) const = default;
};

// What a file of mode grants whose access list attribute holds list, as the system keeps it: a
// 32-bit version (2), then per entry a 16-bit tag, 16-bit permissions and a 32-bit id, all
// little-endian. The file's group bits then show the list's mask, the most that the owning group
// or a user or group the list names may get, and each of them has what its own entry grants
// within that mask. Nothing where the list is not understood (another version, a cut entry).
PLATFORM_API std::optional<GrantedAccess> AccessGrantedBy(std::string_view list, mode_t mode);

// What a file of mode grants that has no access list: its group bits to its group, its other bits
// to others.
PLATFORM_API GrantedAccess AccessGrantedByMode(mode_t mode);

// What the file (the one open as fd) of mode grants, its access list read; nothing where the list
// cannot be read or understood. A file system that keeps no list grants by the mode.
PLATFORM_API std::optional<GrantedAccess> AccessGrantedByFile(const std::filesystem::path& file, mode_t mode);
PLATFORM_API std::optional<GrantedAccess> AccessGrantedByOpenFile(int fd, mode_t mode);

}  // namespace platform
