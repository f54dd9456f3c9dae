// Whole-file writes that leave either the old or the new complete file, and the lock that keeps other writers out.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string_view>

namespace kc::config {

// The mode of a new file that holds nothing secret, before the umask takes its bits away.
inline constexpr unsigned kSharedFileMode = 0666;

// Writes bytes as the whole content of path: a temporary file beside it is written, flushed to the disk and
// renamed over path, so a crash or a full disk at any moment leaves the old file or the new one, never a part.
// When path is a symbolic link, the file it leads to is replaced and the link stays. The new file keeps the old
// one's permissions, and its owner and group as far as the writer may set them.
// heldFd (optional) is a descriptor of path's file on which the caller holds an exclusive lock: the new file is
// locked before it takes the name, and *heldFd then refers to the new file (the old descriptor is closed).
// Without heldFd the write fails when another holder has path locked. False on any failure; path is then as
// it was and no temporary file is left. With flush false the flushes to the disk are skipped: the write is
// still whole or absent when the process dies, but a power cut may lose it (for files that can be rebuilt,
// where a flush per file would make writing thousands of them slow).
// newFileMode is the mode a file that did not exist yet is created with, less the umask; kPrivateFileMode
// (0600) for files that hold passwords or keys. The temporary file is open to its owner alone while it is
// written (a writer killed midway leaves nothing others can read); it takes its final mode just before the rename.
// beforeRename (optional) is asked last, when the new file is complete: false gives up the write (path stays as
// it is, the temporary file goes), which is how a caller makes sure nobody changed path since it read it.
bool WriteFileAtomically(const std::filesystem::path& path, std::string_view bytes, int* heldFd = nullptr,
    bool flush = true, unsigned newFileMode = kSharedFileMode, const std::function<bool()>& beforeRename = {});

// What ReplaceUnlessChanged found.
enum class ReplaceOutcome {
    kReplaced, // path holds bytes now
    kChangedMeanwhile, // someone else's version was (or is again) at path; nothing of it was lost
    kFailed, // the file could not be read, written or renamed; path is as it was
};

struct ReplaceResult {
    ReplaceOutcome outcome = ReplaceOutcome::kFailed;
    // kReplaced: a descriptor of the file that was replaced, which a writer that opened it before may still write
    // to; StillHolds tells later whether one did. The caller closes it (-1 otherwise).
    int oldFd = -1;
};

// Replaces path's content, which the caller read as expected, by bytes as WriteFileAtomically does (temporary file
// beside it, flushed, the old file's mode, owner and group), but never over another writer's edit:
// - it holds an exclusive flock on the file while it works (waiting up to about a second for another holder:
//   editors and scripts that lock before they write are kept out);
// - immediately before the swap it compares the file's identity, size, modification time and content with what
//   was read;
// - the swap exchanges the two names atomically (renameat2 RENAME_EXCHANGE), so whatever stood at path at that
//   instant is kept under the temporary name and checked after: another file renamed over path in between, or the
//   old file written to in between, is put back at path (kChangedMeanwhile), and the caller reads it again.
// On a file system without the exchange the new file is renamed over path after the same checks. stage (optional)
// hears "checked" after the last check and "exchanged" right after the swap (tests make their edits there).
ReplaceResult ReplaceUnlessChanged(const std::filesystem::path& path, std::string_view expected, std::string_view bytes,
    const std::function<void(std::string_view stage)>& stage = {});

// Whether the file open as fd holds exactly expected (size and bytes).
bool StillHolds(int fd, std::string_view expected);

// Opens path for reading and writing, creating it empty when missing (with newFileMode less the umask), and takes an
// exclusive lock on it without waiting. The descriptor, or -1 when the file cannot be opened, is no regular file (a
// pipe, a device, a folder) or another holder has it locked.
int OpenAndLock(const std::filesystem::path& path, unsigned newFileMode = kSharedFileMode);

// Releases a descriptor from OpenAndLock or WriteFileAtomically (and with it the lock). -1 is ignored.
void Unlock(int fd);

// Removes the temporary files that writes of path by processes that died midway left beside it (and beside
// the byte files of its inibin folder). A temporary file of a live process, or one younger than a minute, stays.
void RemoveStaleTemporaries(const std::filesystem::path& path);

// Whether file is a temporary file of WriteFileAtomically ("." + name + ".tmp." + pid + "." + number) left by a
// writer that died: its process is gone and it is older than a minute. Such a file is removed (true).
bool RemoveIfStaleTemporary(const std::filesystem::path& file);

// Reads a whole regular file; false when it cannot be read (a missing file, a pipe or a device included).
bool ReadWholeFile(const std::filesystem::path& path, std::string& bytes);
// The same, and the identity of the file read (device, inode, size, modification time in nanoseconds).
struct FileStamp {
    uint64_t device = 0;
    uint64_t inode = 0;
    uint64_t size = 0;
    int64_t modifiedNs = 0;
    bool operator==(const FileStamp&) const = default;
};
bool ReadWholeFile(const std::filesystem::path& path, std::string& bytes, FileStamp* stamp);
// The identity of the file at path now; false when there is none.
bool StampOf(const std::filesystem::path& path, FileStamp& stamp);

// Test hook: called at each stage of WriteFileAtomically ("write" after half of the bytes, "sync", "rename");
// returning true makes that stage fail as a full disk would. An empty function removes the hook.
void SetWriteFaultHook(std::function<bool(std::string_view stage)> hook);

} // namespace kc::config
