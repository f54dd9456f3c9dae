// The lock of a run directory: one process at a time works in it with the right to write its settings and its run
// database, whether a run, a window or a command that changes the settings, so that nothing one of them saves
// is lost to another.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace kc::platform {

// Held for as long as the object lives. The lock belongs to the open file, so a process that dies (killed,
// crashed) leaves nothing behind that stands in the next run's way.
class RunLock {
public:
    explicit RunLock(int fd)
        : m_fd(fd)
    {
    }
    ~RunLock();
    RunLock(const RunLock&) = delete;
    RunLock& operator=(const RunLock&) = delete;

private:
    int m_fd;
};

// The lock file of a folder: "运行记录.lock".
std::filesystem::path RunLockPath(const std::filesystem::path& folder);

// Takes the folder's run lock without waiting and writes who holds it (the process id, what, when) into the lock
// file. None when it cannot be taken; problem then says why in one line (UTF-8, in Chinese: the window shows it
// as the commands print it), naming the process that holds it, and busy (when given) whether another holder is
// the reason.
std::unique_ptr<RunLock> LockRunDirectory(
    const std::filesystem::path& folder, std::string_view what, std::string& problem, bool* busy = nullptr);

// The words for a run directory another process holds (UTF-8): "运行目录“DIR”正被另一个进程使用（HOLDER）…".
std::string RunDirectoryBusyText(const std::filesystem::path& folder, std::string_view holder);

} // namespace kc::platform
