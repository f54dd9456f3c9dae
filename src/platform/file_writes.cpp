// The file operations whose order on the disk matters, and the observer a test sets to record them.
#include "platform/file_writes.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace kc::platform {
namespace {

std::atomic<bool> g_observed{false};
// Held across each system call and its report while an observer is set, so the reports come in the order the
// calls took effect.
std::mutex g_observerMutex;
std::function<void(const FileOpEvent&)> g_observer;

// Runs call, and with an observer reports what it did (report gets the call's result) under the observer's lock.
template <typename Call, typename Report> auto Observed(Call call, Report report)
{
    if (!g_observed.load(std::memory_order_acquire))
        return call();
    const std::lock_guard lock(g_observerMutex);
    const auto result = call();
    if (g_observer) {
        const int savedErrno = errno;
        report(result);
        errno = savedErrno;
    }
    return result;
}

void Tell(FileOpEvent event)
{
    g_observer(event);
}

} // namespace

void SetFileOpObserver(std::function<void(const FileOpEvent&)> observer)
{
    const std::lock_guard lock(g_observerMutex);
    g_observer = std::move(observer);
    g_observed.store(static_cast<bool>(g_observer), std::memory_order_release);
}

void RunBetweenFileOps(const std::function<void()>& work)
{
    const std::lock_guard lock(g_observerMutex);
    work();
}

int OpenFile(const std::filesystem::path& path, int flags, unsigned mode)
{
    return Observed([&] { return ::open(path.c_str(), flags | O_CLOEXEC, static_cast<mode_t>(mode)); },
        [&](int fd) {
            if (fd >= 0)
                Tell({FileOp::kOpen, fd, path.native(), {}, 0, {}});
        });
}

bool WriteAll(int fd, const iovec* parts, int count)
{
    std::vector<iovec> left(parts, parts + count);
    size_t total = 0;
    const auto write = [&] {
        size_t first = 0;
        while (first < left.size()) {
            const ssize_t wrote = ::writev(fd, left.data() + first, static_cast<int>(left.size() - first));
            if (wrote < 0) {
                if (errno == EINTR)
                    continue;
                return false;
            }
            if (wrote == 0)
                return false;
            total += static_cast<size_t>(wrote);
            auto done = static_cast<size_t>(wrote);
            while (first < left.size() && done >= left[first].iov_len) {
                done -= left[first].iov_len;
                ++first;
            }
            if (first < left.size()) {
                left[first].iov_base = static_cast<char*>(left[first].iov_base) + done;
                left[first].iov_len -= done;
            }
        }
        return true;
    };
    return Observed(write, [&](bool) {
        if (total == 0)
            return;
        // The bytes as they reached the file, and where: the position after the write, less what was written (the
        // end of the file for one opened to append).
        std::string bytes;
        for (int i = 0; i < count && bytes.size() < total; ++i)
            bytes.append(static_cast<const char*>(parts[i].iov_base), std::min(parts[i].iov_len, total - bytes.size()));
        const off_t after = ::lseek(fd, 0, SEEK_CUR);
        const uint64_t offset = after >= static_cast<off_t>(total) ? static_cast<uint64_t>(after) - total : 0;
        Tell({FileOp::kWrite, fd, {}, {}, offset, bytes});
    });
}

bool WriteAll(int fd, std::string_view bytes)
{
    iovec part{const_cast<char*>(bytes.data()), bytes.size()};
    return bytes.empty() || WriteAll(fd, &part, 1);
}

bool SyncFile(int fd)
{
    return Observed([fd] { return ::fsync(fd) == 0; },
        [fd](bool ok) {
            if (ok)
                Tell({FileOp::kSync, fd, {}, {}, 0, {}});
        });
}

void CloseFile(int fd)
{
    if (fd < 0)
        return;
    Observed([fd] { return ::close(fd); }, [fd](int) { Tell({FileOp::kClose, fd, {}, {}, 0, {}}); });
}

bool RenameFile(const std::filesystem::path& from, const std::filesystem::path& to)
{
    return Observed([&] { return ::rename(from.c_str(), to.c_str()) == 0; },
        [&](bool ok) {
            if (ok)
                Tell({FileOp::kRename, -1, from.native(), to.native(), 0, {}});
        });
}

bool RemoveFile(const std::filesystem::path& path)
{
    return Observed([&] { return ::unlink(path.c_str()) == 0; },
        [&](bool ok) {
            if (ok)
                Tell({FileOp::kRemove, -1, path.native(), {}, 0, {}});
        });
}

bool CreateFolders(const std::filesystem::path& folder, unsigned mode)
{
    if (folder.empty())
        return false;
    std::filesystem::path built;
    for (const std::filesystem::path& part : folder.lexically_normal()) {
        built /= part;
        if (part.empty())
            continue;
        const bool made = Observed([&] { return ::mkdir(built.c_str(), static_cast<mode_t>(mode)) == 0; },
            [&](bool ok) {
                if (ok)
                    Tell({FileOp::kCreateFolder, -1, built.native(), {}, 0, {}});
            });
        if (made)
            continue;
        struct stat info { };
        if (errno != EEXIST && errno != EACCES && errno != EROFS)
            return false;
        // One there already is fine (above the run directory it may well be read-only, like /home).
        if (::stat(built.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
            return false;
    }
    return true;
}

bool SyncFolder(const std::filesystem::path& folder)
{
    const std::filesystem::path& name = folder.empty() ? std::filesystem::path(".") : folder;
    return Observed(
        [&] {
            const int fd = ::open(name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (fd < 0)
                return false;
            const bool ok = ::fsync(fd) == 0;
            ::close(fd);
            return ok;
        },
        [&](bool ok) {
            if (ok)
                Tell({FileOp::kSyncFolder, -1, name.native(), {}, 0, {}});
        });
}

} // namespace kc::platform
