// Creating files and folders for secrets with owner-only modes, and telling when a file is open to others.
#include "platform/private_files.h"

#include "platform/file_writes.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kc::platform {

bool CreatePrivateFile(const std::filesystem::path& path, std::string* error)
{
    auto fail = [&](const std::string& why) {
        if (error)
            *error = "cannot create '" + path.string() + "': " + why;
        return false;
    };
    // O_EXCL: an existing file (or a link planted in its place) is never opened for writing here.
    // Through the file layer: a test that replays a power cut must see the file made.
    const int fd = OpenFile(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, kPrivateFileMode);
    if (fd >= 0) {
        // The umask can only take bits away; this makes the mode exactly 0600 even under an odd one.
        const bool ok = ::fchmod(fd, kPrivateFileMode) == 0;
        const int chmodErrno = errno;
        CloseFile(fd);
        return ok ? true : fail(std::strerror(chmodErrno));
    }
    const int openErrno = errno;
    struct stat info { };
    if (openErrno == EEXIST && ::stat(path.c_str(), &info) == 0) {
        if (S_ISREG(info.st_mode))
            return true;
        return fail(S_ISDIR(info.st_mode) ? "it is a folder" : "it is no regular file");
    }
    return fail(std::strerror(openErrno));
}

bool CreatePrivateFolders(const std::filesystem::path& folder, std::error_code& error)
{
    error.clear();
    if (folder.empty()) {
        error = std::make_error_code(std::errc::invalid_argument);
        return false;
    }
    // Each missing folder from the top down, so that every new one gets the owner-only mode.
    std::filesystem::path built;
    for (const std::filesystem::path& part : folder.lexically_normal()) {
        built /= part;
        if (part.empty())
            continue;
        if (::mkdir(built.c_str(), kPrivateFolderMode) == 0) {
            ::chmod(built.c_str(), kPrivateFolderMode);
            continue;
        }
        const int mkdirErrno = errno;
        struct stat info { };
        if (mkdirErrno == EEXIST || mkdirErrno == EACCES || mkdirErrno == EROFS) {
            // An existing folder is fine (above the run directory it may well be read-only, like /home).
            if (::stat(built.c_str(), &info) == 0) {
                if (S_ISDIR(info.st_mode))
                    continue;
                error = std::make_error_code(std::errc::not_a_directory);
                return false;
            }
        }
        error = std::error_code(mkdirErrno, std::generic_category());
        return false;
    }
    return true;
}

bool WritePrivateFile(const std::filesystem::path& path, std::string_view bytes, std::string* error)
{
    auto fail = [&](int code) {
        if (error)
            *error = "cannot write '" + path.string() + "': " + std::strerror(code);
        return false;
    };
    std::error_code folderError;
    if (path.has_parent_path() && !CreatePrivateFolders(path.parent_path(), folderError))
        return fail(folderError.value() != 0 ? folderError.value() : ENOTDIR);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, kPrivateFileMode);
    if (fd < 0)
        return fail(errno);
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            const int code = written < 0 ? errno : ENOSPC;
            ::close(fd);
            return fail(code);
        }
        bytes.remove_prefix(static_cast<size_t>(written));
    }
    if (::close(fd) != 0)
        return fail(errno);
    return true;
}

unsigned OpenToOthersBits(const std::filesystem::path& path)
{
    struct stat info { };
    if (::stat(path.c_str(), &info) != 0)
        return 0;
    return static_cast<unsigned>(info.st_mode) & 077u;
}

} // namespace kc::platform
