// Folder change notifications over inotify, with an eventfd as the wake-up.
#include "platform/folder_watch.h"

#include <algorithm>
#include <cerrno>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace platform {

namespace {

// What a change of a program file may look like: written in place, truncated, touched, replaced by
// a rename (the usual safe save of editors), created or deleted.
constexpr uint32_t kChangeMask = IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_CREATE | IN_DELETE | IN_MOVED_FROM |
                                 IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

}  // namespace

FolderNotifier::FolderNotifier() : wakeFd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

FolderNotifier::~FolderNotifier()
{
    Close();
    if (wakeFd_ >= 0)
        ::close(wakeFd_);
}

bool FolderNotifier::Open()
{
    Close();
    notifyFd_ = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    return notifyFd_ >= 0;
}

void FolderNotifier::Close()
{
    if (notifyFd_ >= 0)
        ::close(notifyFd_);  // drops its watches and queued reports
    notifyFd_ = -1;
    watches_.clear();
}

int FolderNotifier::SetFolders(const std::vector<std::string>& folders)
{
    if (notifyFd_ < 0)
        return 0;
    std::erase_if(watches_, [&](const std::pair<std::string, int>& watch) {
        if (std::find(folders.begin(), folders.end(), watch.first) != folders.end())
            return false;
        inotify_rm_watch(notifyFd_, watch.second);
        return true;
    });
    for (const std::string& folder : folders) {
        const bool known = std::any_of(watches_.begin(), watches_.end(),
                                       [&](const std::pair<std::string, int>& watch) { return watch.first == folder; });
        if (known)
            continue;
        // Adding a folder already watched under another name answers the same descriptor; it is
        // then kept once only, so that removing one name never drops the other's watch.
        const int wd = inotify_add_watch(notifyFd_, folder.c_str(), kChangeMask);
        if (wd < 0)
            continue;
        const bool shared = std::any_of(watches_.begin(), watches_.end(),
                                        [&](const std::pair<std::string, int>& watch) { return watch.second == wd; });
        if (!shared)
            watches_.emplace_back(folder, wd);
    }
    return int(watches_.size());
}

FolderNotifier::WaitResult FolderNotifier::Wait()
{
    pollfd fds[2] = {{wakeFd_, POLLIN, 0}, {notifyFd_, POLLIN, 0}};
    const nfds_t count = notifyFd_ >= 0 ? 2 : 1;
    for (;;) {
        const int ready = ::poll(fds, count, -1);
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            return WaitResult::Failed;
        }
        if (fds[0].revents & POLLIN) {
            ClearWake();
            return WaitResult::Woken;
        }
        if (count == 2 && (fds[1].revents & POLLIN)) {
            // Consume everything queued: one pass answers all of it.
            alignas(inotify_event) char buffer[4096];
            ssize_t got = 0;
            while ((got = ::read(notifyFd_, buffer, sizeof buffer)) > 0) {
                for (ssize_t at = 0; at < got;) {
                    const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                    // A folder that went away lost its watch: forget it, so that a folder made
                    // again under that name is watched by the next SetFolders.
                    if (event->mask & IN_IGNORED)
                        std::erase_if(watches_, [&](const auto& watch) { return watch.second == event->wd; });
                    at += ssize_t(sizeof(inotify_event) + event->len);
                }
            }
            return WaitResult::Change;
        }
        if ((fds[0].revents | fds[1].revents) & (POLLERR | POLLNVAL))
            return WaitResult::Failed;
    }
}

void FolderNotifier::Wake()
{
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(wakeFd_, &one, sizeof one);
}

void FolderNotifier::ClearWake()
{
    uint64_t value = 0;
    [[maybe_unused]] const ssize_t got = ::read(wakeFd_, &value, sizeof value);
}

}  // namespace platform
