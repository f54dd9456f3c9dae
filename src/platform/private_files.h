// Files and folders that only their owner may use: the settings file (shop passwords, service keys), other
// files holding a password or a key, and the run directory the program creates.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace kc::platform {

// The modes the program gives what it creates for its secrets, whatever the umask says.
inline constexpr unsigned kPrivateFileMode = 0600;
inline constexpr unsigned kPrivateFolderMode = 0700;

// Creates path as a new, empty file that only its owner may read and write (0600). A regular file already
// there is left as it is, mode included, and counts as done. False, with one line in error (when given), when
// the file cannot be created (its folder is missing or takes no new file) or path names something else (a
// folder, a pipe).
bool CreatePrivateFile(const std::filesystem::path& path, std::string* error = nullptr);

// Creates folder and every missing folder above it, each new one open to its owner alone (0700). Folders
// already there keep their mode. False, with the reason in error, when one cannot be created or a part of the
// path is no folder.
bool CreatePrivateFolders(const std::filesystem::path& folder, std::error_code& error);

// Writes bytes as the whole content of path, creating the missing folders above it 0700 and the file 0600 when
// it is new (an existing file keeps its mode), whatever the umask: for the logs, records and reports the
// program writes under the run directory, which hold shops' answers. False, with one line in error (when
// given) naming the file and why, when it cannot be written.
bool WritePrivateFile(const std::filesystem::path& path, std::string_view bytes, std::string* error = nullptr);

// The permission bits of an existing file that let users other than its owner read or change it (its mode and
// 077); 0 when there are none or the file cannot be examined.
unsigned OpenToOthersBits(const std::filesystem::path& path);

} // namespace kc::platform
