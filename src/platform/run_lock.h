// The lock that keeps two runs from working in one run directory at the same time.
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
// file. None when it cannot be taken; problem then says why in one line, naming the process that holds it.
std::unique_ptr<RunLock> LockRunDirectory(
    const std::filesystem::path& folder, std::string_view what, std::string& problem);

} // namespace kc::platform
