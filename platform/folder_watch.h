// Change notifications of folders (not of their subfolders) for the program's file watcher: one
// kernel watch per folder, a wake-up any thread can raise, and a wait on both.
#pragma once

#include <string>
#include <vector>

#include "platform/platform_api.h"

namespace platform {

class PLATFORM_API FolderNotifier {
public:
    enum class WaitResult { Change, Woken, Failed };

    FolderNotifier();
    ~FolderNotifier();
    FolderNotifier(const FolderNotifier&) = delete;
    FolderNotifier& operator=(const FolderNotifier&) = delete;

    // The thread that waits: a fresh kernel instance with no folder, dropping every report still
    // queued in the previous one; false when the kernel refuses.
    bool Open();
    void Close();
    // Makes the watched folders exactly these; a folder that cannot be watched (gone, no access)
    // is left out. Answers how many are watched.
    int SetFolders(const std::vector<std::string>& folders);
    // Waits without limit for a change of a file's contents, size, time or name in a watched folder
    // (Change: every report queued so far is consumed) or for Wake (Woken: the wake-up is
    // consumed; a change reported meanwhile stays queued). Failed when the wait itself fails.
    WaitResult Wait();

    // Any thread: the current or the next Wait answers Woken.
    void Wake();
    // Forgets a wake-up not yet consumed.
    void ClearWake();

private:
    int wakeFd_ = -1;
    int notifyFd_ = -1;
    std::vector<std::pair<std::string, int>> watches_;  // folder, watch descriptor
};

}  // namespace platform
