// A folder that takes no new file while a test runs: no file can be made, renamed or removed in it,
// while the files already there stay writable. Root ignores a folder's permission bits, so for
// root the folder is made immutable instead (where the file system and the process allow it).
// Also the flag setting it uses, for tests that flag files.
#pragma once

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace testsupport {

// Sets or clears a flag (FS_IMMUTABLE_FL, FS_APPEND_FL) of the file or folder, as chattr does, a
// link under its name not followed: false where it cannot (a process without CAP_LINUX_IMMUTABLE,
// a file system without flags).
inline bool SetFileFlag(const std::filesystem::path& file, int flag, bool on)
{
    const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    int flags = 0;
    bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (done) {
        flags = on ? (flags | flag) : (flags & ~flag);
        done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return done;
}

class SealedFolder {
public:
    explicit SealedFolder(const std::filesystem::path& folder) : m_folder(folder)
    {
        if (::geteuid() != 0) {
            std::error_code error;
            std::filesystem::permissions(folder,
                                         std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec,
                                         std::filesystem::perm_options::replace, error);
            m_sealed = !error;
            if (error)
                m_why = "the folder's permissions cannot be changed: " + error.message();
            return;
        }
        m_sealed = SetImmutable(true);
        if (!m_sealed)
            m_why = "running as root, and the folder cannot be made immutable here (needs CAP_LINUX_IMMUTABLE and a "
                    "file system that keeps the flag)";
    }
    ~SealedFolder()
    {
        if (!m_sealed)
            return;
        if (::geteuid() != 0) {
            std::error_code error;
            std::filesystem::permissions(m_folder, std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::replace, error);
        } else {
            SetImmutable(false);
        }
    }
    SealedFolder(const SealedFolder&) = delete;
    SealedFolder& operator=(const SealedFolder&) = delete;

    bool sealed() const { return m_sealed; }
    // Why the folder could not be sealed (empty when it is).
    const std::string& why() const { return m_why; }

private:
    bool SetImmutable(bool on) const { return SetFileFlag(m_folder, FS_IMMUTABLE_FL, on); }

    std::filesystem::path m_folder;
    bool m_sealed = false;
    std::string m_why;
};

}  // namespace testsupport
