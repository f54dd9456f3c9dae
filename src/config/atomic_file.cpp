// Crash-safe whole-file writes: temporary file, flush to disk, rename over; flock for exclusive holders.
#include "config/atomic_file.h"

#include "platform/file_writes.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace kc::config {
namespace {

std::mutex g_hookMutex;
std::function<bool(std::string_view)> g_faultHook;
std::atomic<unsigned> g_tempCounter{0};

bool FaultAt(std::string_view stage)
{
    std::function<bool(std::string_view)> hook;
    {
        std::lock_guard lock(g_hookMutex);
        hook = g_faultHook;
    }
    return hook && hook(stage);
}

// The writes, flushes and renames go through the platform's file layer, which a test can record to replay a
// power cut at any instant.
bool WriteAll(int fd, const char* data, size_t size)
{
    return platform::WriteAll(fd, std::string_view(data, size));
}

// Makes the rename itself durable; a failure here is not reported because the new content is already in place.
void SyncFolder(const std::filesystem::path& folder)
{
    platform::SyncFolder(folder);
}

// True when fd is still the file that path names (a writer may have renamed a new file over it).
bool SameFile(int fd, const std::filesystem::path& path)
{
    struct stat byFd { };
    struct stat byName { };
    return ::fstat(fd, &byFd) == 0 && ::stat(path.c_str(), &byName) == 0 && byFd.st_dev == byName.st_dev
        && byFd.st_ino == byName.st_ino;
}

std::string TempPrefix(const std::filesystem::path& path)
{
    return "." + path.filename().string() + ".tmp.";
}

// A new temporary file beside path, named after it and this process, open for writing; -1 when none can be made.
// Owner-only while it is made: the file it replaces may be private.
int CreateTemporaryBeside(const std::filesystem::path& path, std::filesystem::path& temp)
{
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temp = path.parent_path()
            / (TempPrefix(path) + std::to_string(::getpid()) + "." + std::to_string(g_tempCounter++));
        // Owner-only while it is made: the file it replaces may be private.
        fd = platform::OpenFile(temp, O_WRONLY | O_CREAT | O_EXCL, 0600);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    return fd;
}

// The writer's process id from a temporary name "." + file name + ".tmp." + pid + "." + counter; 0 if the name
// is not one.
pid_t TempOwner(const std::string& name)
{
    if (name.size() < 2 || name.front() != '.')
        return 0;
    const size_t tmp = name.rfind(".tmp.");
    if (tmp == std::string::npos)
        return 0;
    const size_t dot = name.find('.', tmp + 5);
    if (dot == std::string::npos || dot == tmp + 5 || dot + 1 >= name.size())
        return 0;
    pid_t pid = 0;
    for (size_t i = tmp + 5; i < dot; ++i) {
        if (name[i] < '0' || name[i] > '9' || pid > 10000000)
            return 0;
        pid = pid * 10 + (name[i] - '0');
    }
    for (size_t i = dot + 1; i < name.size(); ++i)
        if (name[i] < '0' || name[i] > '9')
            return 0;
    return pid;
}

// The process's umask, read without changing it (umask() would, for a moment, for every thread).
mode_t CurrentUmask()
{
    std::string status;
    if (ReadWholeFile("/proc/self/status", status)) {
        const size_t at = status.find("\nUmask:");
        if (at != std::string::npos) {
            mode_t mask = 0;
            size_t i = at + 7;
            while (i < status.size() && (status[i] == ' ' || status[i] == '\t'))
                ++i;
            for (; i < status.size() && status[i] >= '0' && status[i] <= '7'; ++i)
                mask = static_cast<mode_t>(mask * 8 + static_cast<mode_t>(status[i] - '0'));
            return mask & 0777;
        }
    }
    return 022; // the usual one, when /proc cannot tell
}

bool ProcessAlive(pid_t pid)
{
    return ::kill(pid, 0) == 0 || errno != ESRCH;
}

bool RemoveIfStale(const std::filesystem::path& file)
{
    const pid_t owner = TempOwner(file.filename().string());
    if (owner <= 0 || owner == ::getpid() || ProcessAlive(owner))
        return false;
    // A process on another machine sharing the folder may own it; such a write takes well under a minute.
    std::error_code error;
    const auto written = std::filesystem::last_write_time(file, error);
    if (error || std::filesystem::file_time_type::clock::now() - written < std::chrono::minutes(1))
        return false;
    return std::filesystem::remove(file, error) && !error;
}

void RemoveStaleIn(const std::filesystem::path& folder, const std::string& prefix)
{
    std::error_code error;
    std::filesystem::directory_iterator it(folder.empty() ? "." : folder, error);
    if (error)
        return;
    for (; it != std::filesystem::directory_iterator(); it.increment(error)) {
        if (error)
            return;
        const std::string name = it->path().filename().string();
        if (!prefix.empty() && name.compare(0, prefix.size(), prefix) != 0)
            continue;
        RemoveIfStale(it->path());
    }
}

} // namespace

void RemoveStaleTemporaries(const std::filesystem::path& path)
{
    if (path.empty() || !path.has_filename())
        return;
    RemoveStaleIn(path.parent_path(), TempPrefix(path));
    // Byte files have names of their own; every temporary of the inibin folder is one of theirs.
    RemoveStaleIn(path.parent_path() / "inibin", {});
}

bool RemoveIfStaleTemporary(const std::filesystem::path& file)
{
    return RemoveIfStale(file);
}

void SetWriteFaultHook(std::function<bool(std::string_view stage)> hook)
{
    std::lock_guard lock(g_hookMutex);
    g_faultHook = std::move(hook);
}

int OpenAndLock(const std::filesystem::path& path, unsigned newFileMode)
{
    // A writer that renames a new file over path between our open and our lock leaves us holding the old,
    // nameless file; try again on the new one.
    for (int attempt = 0; attempt < 5; ++attempt) {
        const int fd
            = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NONBLOCK, static_cast<mode_t>(newFileMode));
        if (fd < 0)
            return -1;
        // A pipe, a device or a folder is no settings file: hold none rather than replace it on the first save.
        struct stat info { };
        if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
            ::close(fd);
            return -1;
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            ::close(fd);
            return -1;
        }
        if (SameFile(fd, path))
            return fd;
        ::close(fd);
    }
    return -1;
}

void Unlock(int fd)
{
    if (fd >= 0)
        ::close(fd);
}

namespace {

FileStamp StampFrom(const struct stat& info)
{
    FileStamp stamp;
    stamp.device = static_cast<uint64_t>(info.st_dev);
    stamp.inode = static_cast<uint64_t>(info.st_ino);
    stamp.size = static_cast<uint64_t>(info.st_size);
    stamp.modifiedNs = static_cast<int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    return stamp;
}

} // namespace

bool StampOf(const std::filesystem::path& path, FileStamp& stamp)
{
    struct stat info { };
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    stamp = StampFrom(info);
    return true;
}

bool ReadWholeFile(const std::filesystem::path& path, std::string& bytes)
{
    return ReadWholeFile(path, bytes, nullptr);
}

bool ReadWholeFile(const std::filesystem::path& path, std::string& bytes, FileStamp* stamp)
{
    bytes.clear();
    // Without waiting for a pipe's writer; only a regular file is read (a device would never end).
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    struct stat info { };
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return false;
    }
    if (stamp != nullptr)
        *stamp = StampFrom(info);
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            ::close(fd);
            bytes.clear();
            return false;
        }
        if (got == 0)
            break;
        bytes.append(buffer, static_cast<size_t>(got));
    }
    ::close(fd);
    return true;
}

bool WriteFileAtomically(const std::filesystem::path& target, std::string_view bytes, int* heldFd, bool flush,
    unsigned newFileMode, const std::function<bool()>& beforeRename)
{
    if (target.empty() || !target.has_filename())
        return false;
    // A settings file that is a link to a file elsewhere stays a link: the file it names is the one replaced.
    std::filesystem::path path = target;
    std::error_code linkError;
    if (std::filesystem::is_symlink(target, linkError)) {
        const std::filesystem::path resolved = std::filesystem::weakly_canonical(target, linkError);
        if (!linkError && resolved.has_filename())
            path = resolved;
    }
    const std::filesystem::path folder = path.parent_path();

    // Another holder of the lock denies us the write, as an exclusive open would.
    int probeFd = -1;
    if (!heldFd) {
        probeFd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (probeFd >= 0 && ::flock(probeFd, LOCK_EX | LOCK_NB) != 0) {
            ::close(probeFd);
            return false;
        }
    }
    auto releaseProbe = [&probeFd] {
        if (probeFd >= 0)
            ::close(probeFd);
        probeFd = -1;
    };

    std::filesystem::path temp;
    const int fd = CreateTemporaryBeside(path, temp);
    if (fd < 0) {
        releaseProbe();
        return false;
    }
    auto fail = [&] {
        platform::CloseFile(fd);
        platform::RemoveFile(temp);
        releaseProbe();
        return false;
    };

    if (heldFd && ::flock(fd, LOCK_EX | LOCK_NB) != 0)
        return fail();

    const size_t half = bytes.size() / 2;
    if (!WriteAll(fd, bytes.data(), half) || FaultAt("write")
        || !WriteAll(fd, bytes.data() + half, bytes.size() - half))
        return fail();
    // Keep the permissions, owner and group of the file being replaced. The owner can be kept only by a
    // privileged writer (a shop's files rewritten by root stay the web server's); otherwise it is the writer's.
    // Only now, with every byte in place: until here the file was its writer's alone.
    struct stat old { };
    if (::stat(path.c_str(), &old) == 0) {
        if (::fchown(fd, old.st_uid, old.st_gid) != 0 && old.st_gid != ::getegid())
            (void)!::fchown(fd, static_cast<uid_t>(-1), old.st_gid);
        ::fchmod(fd, old.st_mode & 07777);
    } else {
        ::fchmod(fd, static_cast<mode_t>(newFileMode & ~CurrentUmask() & 07777));
    }
    if (FaultAt("sync") || (flush && !platform::SyncFile(fd)))
        return fail();
    if (beforeRename && !beforeRename())
        return fail();
    if (FaultAt("rename") || !platform::RenameFile(temp, path))
        return fail();
    if (flush)
        SyncFolder(folder);
    releaseProbe();

    if (heldFd) {
        Unlock(*heldFd);
        *heldFd = fd;
    } else {
        platform::CloseFile(fd);
    }
    return true;
}

namespace {

// The whole content of the file open as fd, read from its start; false when it cannot be read.
bool ReadAllAt(int fd, std::string& bytes)
{
    bytes.clear();
    char buffer[65536];
    off_t at = 0;
    for (;;) {
        const ssize_t got = ::pread(fd, buffer, sizeof buffer, at);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return false;
        if (got == 0)
            return true;
        bytes.append(buffer, static_cast<size_t>(got));
        at += got;
    }
}

bool SameTime(const struct timespec& a, const struct timespec& b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// An exclusive flock, waiting a little for a holder that writes at this moment.
bool LockWaiting(int fd)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
            return true;
        if (errno != EWOULDBLOCK && errno != EINTR)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

bool Exchange(const std::filesystem::path& a, const std::filesystem::path& b)
{
    return ::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) == 0;
}

} // namespace

bool StillHolds(int fd, std::string_view expected)
{
    struct stat info { };
    if (fd < 0 || ::fstat(fd, &info) != 0 || static_cast<size_t>(info.st_size) != expected.size())
        return false;
    std::string now;
    return ReadAllAt(fd, now) && now == expected;
}

ReplaceResult ReplaceUnlessChanged(const std::filesystem::path& path, std::string_view expected, std::string_view bytes,
    const std::function<void(std::string_view stage)>& stage)
{
    ReplaceResult result;
    const int oldFd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (oldFd < 0)
        return result;
    auto finish = [&](ReplaceOutcome outcome) {
        result.outcome = outcome;
        if (outcome == ReplaceOutcome::kReplaced)
            result.oldFd = oldFd;
        else
            ::close(oldFd);
        return result;
    };
    struct stat before { };
    if (::fstat(oldFd, &before) != 0 || !S_ISREG(before.st_mode))
        return finish(ReplaceOutcome::kFailed);
    if (!LockWaiting(oldFd) || !StillHolds(oldFd, expected))
        return finish(ReplaceOutcome::kChangedMeanwhile);

    const std::filesystem::path folder = path.parent_path();
    std::filesystem::path temp;
    const int fd = CreateTemporaryBeside(path, temp);
    if (fd < 0)
        return finish(ReplaceOutcome::kFailed);
    struct stat ours { };
    auto dropTemp = [&](ReplaceOutcome outcome) {
        platform::CloseFile(fd);
        ::unlink(temp.c_str());
        return finish(outcome);
    };
    if (!WriteAll(fd, bytes.data(), bytes.size()) || FaultAt("write") || ::fstat(fd, &ours) != 0)
        return dropTemp(ReplaceOutcome::kFailed);
    if (::fchown(fd, before.st_uid, before.st_gid) != 0 && before.st_gid != ::getegid())
        (void)!::fchown(fd, static_cast<uid_t>(-1), before.st_gid);
    ::fchmod(fd, before.st_mode & 07777);
    if (FaultAt("sync") || ::fsync(fd) != 0)
        return dropTemp(ReplaceOutcome::kFailed);

    // The last look before the swap: the same file, of the same size and time, holding what was read.
    struct stat now { };
    struct stat named { };
    if (::fstat(oldFd, &now) != 0 || ::stat(path.c_str(), &named) != 0 || named.st_dev != before.st_dev
        || named.st_ino != before.st_ino || now.st_size != before.st_size || !SameTime(now.st_mtim, before.st_mtim)
        || !StillHolds(oldFd, expected))
        return dropTemp(ReplaceOutcome::kChangedMeanwhile);
    if (stage)
        stage("checked");
    if (FaultAt("rename"))
        return dropTemp(ReplaceOutcome::kFailed);

    if (!Exchange(temp, path)) {
        if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP && errno != EOPNOTSUPP)
            return dropTemp(ReplaceOutcome::kFailed);
        // No exchange on this file system: the rename alone, after the same checks.
        if (::rename(temp.c_str(), path.c_str()) != 0)
            return dropTemp(ReplaceOutcome::kFailed);
        platform::CloseFile(fd);
        SyncFolder(folder);
        return finish(ReplaceOutcome::kReplaced);
    }
    if (stage)
        stage("exchanged");
    // What stood at path at the instant of the swap is under the temporary name now.
    struct stat displaced { };
    const bool sameOld = ::lstat(temp.c_str(), &displaced) == 0 && displaced.st_dev == before.st_dev
        && displaced.st_ino == before.st_ino;
    if (sameOld && StillHolds(oldFd, expected)) {
        ::unlink(temp.c_str());
        platform::CloseFile(fd);
        SyncFolder(folder);
        return finish(ReplaceOutcome::kReplaced);
    }
    // Another writer got in between the last look and the swap: its version goes back to path, and ours goes.
    platform::CloseFile(fd);
    if (!Exchange(temp, path)) {
        ::rename(temp.c_str(), path.c_str());
    } else {
        struct stat back { };
        const bool oursBack
            = ::lstat(temp.c_str(), &back) == 0 && back.st_dev == ours.st_dev && back.st_ino == ours.st_ino;
        // A third writer replaced ours at path meanwhile: its version is the newest and goes back to path; the one
        // it would have replaced anyway goes.
        if (!oursBack)
            Exchange(temp, path);
        ::unlink(temp.c_str());
    }
    SyncFolder(folder);
    return finish(ReplaceOutcome::kChangedMeanwhile);
}

} // namespace kc::config
