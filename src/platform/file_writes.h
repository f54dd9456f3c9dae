// The one way the program's own files are written, synced, renamed and removed where their order on the disk
// matters after a power cut: a thin layer over the system calls that can tell an observer what each one did.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string_view>
#include <sys/uio.h>

namespace kc::platform {

// What one operation did, as an observer is told it once the system call has returned.
enum class FileOp {
    kOpen, // path opened for writing (created when it did not exist); fd is its descriptor
    kWrite, // bytes written to fd at offset
    kSync, // fd's data reached the disk
    kClose, // fd closed
    kRename, // path renamed to `to`
    kRemove, // path removed
    kCreateFolder, // the folder path made
    kSyncFolder, // the names in the folder path (files made, renamed and removed) reached the disk
};

struct FileOpEvent {
    FileOp op = FileOp::kOpen;
    int fd = -1;
    std::string_view path;
    std::string_view to;
    uint64_t offset = 0;
    std::string_view bytes;
};

// Tests only: every operation below, and its system call, then happen one at a time and the observer hears of
// each (a record of writes and syncs that can replay what a power cut at any instant would have left). An empty
// function removes it; without one the calls cost nothing over the system calls themselves.
void SetFileOpObserver(std::function<void(const FileOpEvent&)> observer);
// Tests only: runs work while no observed operation is under way, so that what it does and records (a database's
// own writes) falls into the one order of the observed operations as it happened.
void RunBetweenFileOps(const std::function<void()>& work);

// open(2) with O_CLOEXEC added; -1 with errno on failure.
int OpenFile(const std::filesystem::path& path, int flags, unsigned mode);
// Writes every byte of the parts (a write cut short goes on where it stopped); false on a failure.
bool WriteAll(int fd, const iovec* parts, int count);
bool WriteAll(int fd, std::string_view bytes);
// fsync(2): the file's data and size are on the disk when it returns true.
bool SyncFile(int fd);
void CloseFile(int fd);
// rename(2) and unlink(2); false with errno on failure.
bool RenameFile(const std::filesystem::path& from, const std::filesystem::path& to);
bool RemoveFile(const std::filesystem::path& path);
// Makes folder and every missing folder above it with mode (less the umask); false when one cannot be made.
bool CreateFolders(const std::filesystem::path& folder, unsigned mode = 0777);
// Makes the names in folder durable (the files created, renamed over and removed there); false when the folder
// cannot be opened or synced.
bool SyncFolder(const std::filesystem::path& folder);

} // namespace kc::platform
