// The run directory's lock: an advisory lock on a file of its own, released by the kernel with the process.
#include "platform/run_lock.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/file.h>
#include <system_error>
#include <unistd.h>

namespace kc::platform {
namespace {

std::string Holder(int fd)
{
    char buffer[512];
    const ssize_t size = ::pread(fd, buffer, sizeof buffer - 1, 0);
    std::string text(buffer, size > 0 ? static_cast<size_t>(size) : 0);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    return text;
}

std::string NowText()
{
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    localtime_r(&now, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &parts);
    return text;
}

} // namespace

RunLock::~RunLock()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

std::filesystem::path RunLockPath(const std::filesystem::path& folder)
{
    return folder / "\xE8\xBF\x90\xE8\xA1\x8C\xE8\xAE\xB0\xE5\xBD\x95.lock"; // 运行记录.lock
}

std::string RunDirectoryBusyText(const std::filesystem::path& folder, std::string_view holder)
{
    return "运行目录“" + folder.string() + "”正被另一个进程使用"
        + (holder.empty() ? std::string() : "（" + std::string(holder) + "）")
        + "，它结束或关闭之前这里不能更新，也不能修改设置";
}

std::unique_ptr<RunLock> LockRunDirectory(
    const std::filesystem::path& folder, std::string_view what, std::string& problem, bool* busy)
{
    problem.clear();
    if (busy)
        *busy = false;
    const std::filesystem::path path = RunLockPath(folder);
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        problem = "cannot open the run lock '" + path.string() + "': " + std::generic_category().message(errno);
        return nullptr;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        const std::string holder = Holder(fd);
        ::close(fd);
        if (error == EWOULDBLOCK) {
            problem = RunDirectoryBusyText(folder, holder);
            if (busy)
                *busy = true;
        } else
            problem = "cannot lock '" + path.string() + "': " + std::generic_category().message(error);
        return nullptr;
    }
    // Who holds it, for the one that is refused; the old holder's words are replaced.
    const std::string text
        = "进程 " + std::to_string(::getpid()) + "，" + std::string(what) + "，自 " + NowText() + " 起\n";
    if (::ftruncate(fd, 0) == 0) {
        const ssize_t written = ::pwrite(fd, text.data(), text.size(), 0);
        (void)written; // the lock holds whether or not the words could be written
    }
    return std::make_unique<RunLock>(fd);
}

} // namespace kc::platform
