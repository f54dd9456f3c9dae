// A record of what a run wrote under a folder and when it synced it (its own file layer and SQLite), and what a
// power cut at any instant of that record would have left on the disk.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace kc::run::testing {

// What a power cut keeps of the writes and names not synced yet.
enum class PowerCut {
    kDropUnsynced, // nothing
    kKeepSomeUnsynced, // each one kept or lost on its own, as a disk's cache writes back in any order
};

// One at a time: while it lives, every operation of the program's file layer and every write of SQLite (through a
// VFS of its own, made the default) are recorded, with the arrivals of the shops' requests (Arrival, their clock)
// in one order. The model of the disk: a file's written bytes are on the disk once the file is synced; a name
// made, renamed or removed in a folder once the folder is synced (SQLite's log files sync their folder at their
// first sync, as its unix VFS does); the files under the root when recording began count as on the disk.
class PowerCutDisk {
public:
    explicit PowerCutDisk(const std::filesystem::path& root);
    ~PowerCutDisk();
    PowerCutDisk(const PowerCutDisk&) = delete;
    PowerCutDisk& operator=(const PowerCutDisk&) = delete;

    // Ends the recording (the record stays).
    void Stop();
    // A request arrived at a shop: an event of its own; its number.
    uint64_t Arrival();

    size_t EventCount() const { return m_events.size(); }
    // The cuts after which the disk or the shops hold something more than before: after each sync and each arrival.
    std::vector<size_t> CutsAfterChanges() const;
    // The cuts just after each arrival of a request at a shop.
    std::vector<size_t> CutsAfterArrivals() const;
    // The cuts just before each sync: where the most is not synced yet.
    std::vector<size_t> CutsBeforeSyncs() const;
    // What the event before a cut was, for messages.
    std::string Describe(size_t events) const;

    // Replaces what is under the root with what a power cut after the first `events` events would have left.
    void Restore(size_t events, PowerCut cut, uint32_t seed) const;

    // Recording, called by the hooks.
    enum class Kind { kOpen, kWrite, kTruncate, kSync, kClose, kRename, kRemove, kCreateFolder, kSyncFolder, kArrival };
    struct Event {
        Kind kind = Kind::kOpen;
        int handle = -1; // the file's descriptor (the file layer's) or number (SQLite's)
        std::string path;
        std::string to;
        uint64_t offset = 0; // a write's place, a truncation's size
        std::string bytes;
    };
    void Record(Event event);

private:
    std::filesystem::path m_root;
    struct InitialFile {
        std::string bytes;
        std::filesystem::file_time_type written;
    };
    std::map<std::string, InitialFile> m_initialFiles; // by path
    std::vector<std::string> m_initialFolders;
    std::vector<Event> m_events;
    std::map<int, std::string> m_handleNames; // what each open handle names, while recording
    bool m_recording = false;
};

} // namespace kc::run::testing
