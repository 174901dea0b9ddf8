// An owned file descriptor, closed when it goes: for the platform's and the tool chain's reads and
// writes through the system's file calls.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : m_fd(fd) {}
    ~FileDescriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    FileDescriptor(FileDescriptor&& other) noexcept : m_fd(other.Release()) {}
    FileDescriptor& operator=(FileDescriptor&& other) noexcept
    {
        if (this != &other)
            Reset(other.Release());
        return *this;
    }

    int get() const { return m_fd; }
    explicit operator bool() const { return m_fd >= 0; }
    // Closes the descriptor now; 0, or the cause when the close failed (a write that fails late).
    int Close()
    {
        const int fd = m_fd;
        m_fd = -1;
        return fd < 0 || ::close(fd) == 0 ? 0 : errno;
    }
    // Gives the descriptor up to the caller, who closes it.
    int Release()
    {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }
    // Closes what it holds and holds fd instead.
    void Reset(int fd)
    {
        Close();
        m_fd = fd;
    }

private:
    int m_fd;
};

// A standard descriptor (0, 1, 2) that whoever started the process left closed is taken by
// /dev/null, opened for reading only and closed on exec: a descriptor the program opens for itself
// (a socket, a file) then never gets that number and never receives what is meant for standard
// output, while a write to it still fails (EBADF) as it did on the closed descriptor, so output
// that cannot be written is still reported. Called first in main(), before anything opens a
// descriptor; false when a closed one could not be taken.
inline bool HoldClosedStandardDescriptors()
{
    bool held = true;
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        // The lowest free number: fd itself, the lower ones being open by now.
        const int opened = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (opened != fd) {
            held = held && opened >= 0 && ::dup3(opened, fd, O_CLOEXEC) == fd;
            if (opened >= 0)
                ::close(opened);
        }
    }
    return held;
}

}  // namespace platform
