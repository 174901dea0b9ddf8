// A folder that takes no new file while a test runs: no file can be made, renamed or removed in it,
// while the files already there stay writable. Root ignores a folder's permission bits, so for
// root the folder is made immutable instead (where the file system and the process allow it).
#pragma once

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace testsupport {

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
    bool SetImmutable(bool on) const
    {
        const int fd = ::open(m_folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0)
            return false;
        int flags = 0;
        bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        if (done) {
            flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
            done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        ::close(fd);
        return done;
    }

    std::filesystem::path m_folder;
    bool m_sealed = false;
    std::string m_why;
};

}  // namespace testsupport
