// The recording hooks (the file layer's observer and an SQLite VFS over the unix one) and the model of the disk
// that replays a power cut.
#include "power_cut_disk.h"

#include "platform/file_writes.h"
#include "support/temp_dir.h"

#include <sqlite3.h>

#include <cstring>
#include <random>
#include <set>
#include <stdexcept>
#include <utility>

namespace kc::run::testing {
namespace {

using Kind = PowerCutDisk::Kind;
using Event = PowerCutDisk::Event;

// The one disk being recorded, or null: the constructor sets it before the hooks are installed,
// and Stop clears it, so every hook checks it and records nothing once it is gone.
PowerCutDisk* g_disk = nullptr;

// Used as the key of a folder's pending names and as the path of a folder sync; for example
// "/r/a/f.txt" gives "/r/a".
std::string FolderOf(const std::string& path)
{
    return std::filesystem::path(path).parent_path().string();
}

// ---- the VFS: the unix one, with what it writes, truncates, syncs and deletes recorded ----

struct ShimFile {
    // Must stay first: SQLite hands each method the sqlite3_file it allocated (szOsFile bytes),
    // and the casts to ShimFile rely on base being at offset zero.
    sqlite3_file base;
    sqlite3_file* real; // the unix VFS's file, in the memory right after this
    int handle; // 0: a file the record leaves out (temporary ones)
    int syncsFolder; // a log file made: its first sync also syncs its folder, as the unix VFS does
};

// A copy of the unix VFS with only xOpen and xDelete replaced; g_methods is the method table every
// opened shim file gets.
sqlite3_vfs g_vfs;
sqlite3_io_methods g_methods;
// SQLite's files and the file layer's descriptors share the handle maps (m_handleNames and
// Disk::handles), so the two number ranges must not meet.
int g_nextHandle = 1'000'000; // above any descriptor

sqlite3_file* Real(sqlite3_file* file)
{
    return reinterpret_cast<ShimFile*>(file)->real;
}

// Runs the unix VFS's call and records what it did in the one order of the file layer's operations.
template <typename Call> int Recorded(Call call)
{
    // Stays SQLITE_OK only until the lambda runs; the lambda's result is what is returned.
    int result = SQLITE_OK;
    platform::RunBetweenFileOps([&] { result = call(); });
    return result;
}

// The close is recorded whatever xClose returns; later events for this handle then find no inode
// and are ignored by the model.
int ShimClose(sqlite3_file* file)
{
    auto* shim = reinterpret_cast<ShimFile*>(file);
    return Recorded([&] {
        const int result = shim->real->pMethods->xClose(shim->real);
        if (shim->handle != 0 && g_disk != nullptr)
            g_disk->Record({Kind::kClose, shim->handle, {}, {}, 0, {}});
        return result;
    });
}

// Reads change nothing on the disk, so they pass straight through unrecorded.
int ShimRead(sqlite3_file* file, void* buffer, int amount, sqlite3_int64 offset)
{
    return Real(file)->pMethods->xRead(Real(file), buffer, amount, offset);
}

int ShimWrite(sqlite3_file* file, const void* buffer, int amount, sqlite3_int64 offset)
{
    auto* shim = reinterpret_cast<ShimFile*>(file);
    return Recorded([&] {
        const int result = shim->real->pMethods->xWrite(shim->real, buffer, amount, offset);
        // Only successful writes are recorded, with their bytes copied, so that replaying them
        // rebuilds the file's content.
        if (result == SQLITE_OK && shim->handle != 0 && g_disk != nullptr)
            g_disk->Record({Kind::kWrite, shim->handle, {}, {}, static_cast<uint64_t>(offset),
                std::string(static_cast<const char*>(buffer), static_cast<size_t>(amount))});
        return result;
    });
}

int ShimTruncate(sqlite3_file* file, sqlite3_int64 size)
{
    auto* shim = reinterpret_cast<ShimFile*>(file);
    return Recorded([&] {
        // A truncation is recorded with its new size in offset; the model replays it as a resize
        // of the file.
        const int result = shim->real->pMethods->xTruncate(shim->real, size);
        if (result == SQLITE_OK && shim->handle != 0 && g_disk != nullptr)
            g_disk->Record({Kind::kTruncate, shim->handle, {}, {}, static_cast<uint64_t>(size), {}});
        return result;
    });
}

int ShimSync(sqlite3_file* file, int flags)
{
    auto* shim = reinterpret_cast<ShimFile*>(file);
    return Recorded([&] {
        const int result = shim->real->pMethods->xSync(shim->real, flags);
        if (result == SQLITE_OK && shim->handle != 0 && g_disk != nullptr) {
            g_disk->Record({Kind::kSync, shim->handle, {}, {}, 0, {}});
            // Cleared before recording, so only the file's first successful sync adds a folder
            // sync; Record turns this handle-bearing event into one naming the folder.
            if (shim->syncsFolder) {
                shim->syncsFolder = 0;
                g_disk->Record({Kind::kSyncFolder, shim->handle, {}, {}, 0, {}}); // the file's folder
            }
        }
        return result;
    });
}

// This method and the ones below pass straight to the unix file and are not recorded: the model
// only follows writes, truncations, syncs, opens, closes and deletes.
int ShimFileSize(sqlite3_file* file, sqlite3_int64* size)
{
    return Real(file)->pMethods->xFileSize(Real(file), size);
}

int ShimLock(sqlite3_file* file, int level)
{
    return Real(file)->pMethods->xLock(Real(file), level);
}

int ShimUnlock(sqlite3_file* file, int level)
{
    return Real(file)->pMethods->xUnlock(Real(file), level);
}

int ShimCheckReservedLock(sqlite3_file* file, int* out)
{
    return Real(file)->pMethods->xCheckReservedLock(Real(file), out);
}

int ShimFileControl(sqlite3_file* file, int op, void* argument)
{
    return Real(file)->pMethods->xFileControl(Real(file), op, argument);
}

int ShimSectorSize(sqlite3_file* file)
{
    return Real(file)->pMethods->xSectorSize(Real(file));
}

int ShimDeviceCharacteristics(sqlite3_file* file)
{
    return Real(file)->pMethods->xDeviceCharacteristics(Real(file));
}

int ShimShmMap(sqlite3_file* file, int page, int size, int extend, void volatile** out)
{
    return Real(file)->pMethods->xShmMap(Real(file), page, size, extend, out);
}

int ShimShmLock(sqlite3_file* file, int offset, int count, int flags)
{
    return Real(file)->pMethods->xShmLock(Real(file), offset, count, flags);
}

void ShimShmBarrier(sqlite3_file* file)
{
    Real(file)->pMethods->xShmBarrier(Real(file));
}

int ShimShmUnmap(sqlite3_file* file, int deleteFlag)
{
    return Real(file)->pMethods->xShmUnmap(Real(file), deleteFlag);
}

int ShimFetch(sqlite3_file* file, sqlite3_int64 offset, int amount, void** out)
{
    return Real(file)->pMethods->xFetch(Real(file), offset, amount, out);
}

int ShimUnfetch(sqlite3_file* file, sqlite3_int64 offset, void* pointer)
{
    return Real(file)->pMethods->xUnfetch(Real(file), offset, pointer);
}

sqlite3_vfs* RealVfs()
{
    return static_cast<sqlite3_vfs*>(g_vfs.pAppData);
}

int ShimOpen(sqlite3_vfs*, const char* name, sqlite3_file* file, int flags, int* outFlags)
{
    auto* shim = reinterpret_cast<ShimFile*>(file);
    // Left null until the open succeeds: SQLite calls xClose after a failed xOpen only when
    // pMethods is set, and the inner file was never opened.
    shim->base.pMethods = nullptr;
    // The inner unix file lives in the bytes after the ShimFile, which the enlarged szOsFile
    // reserves.
    shim->real = reinterpret_cast<sqlite3_file*>(shim + 1);
    shim->handle = 0;
    shim->syncsFolder = 0;
    // Only the database, its log and its journal are followed; any other file keeps handle 0 and
    // is left out of the record.
    const int kept = SQLITE_OPEN_MAIN_DB | SQLITE_OPEN_WAL | SQLITE_OPEN_MAIN_JOURNAL;
    const int result = Recorded([&] {
        const int opened = RealVfs()->xOpen(RealVfs(), name, shim->real, flags, outFlags);
        // A null name is a temporary file, which is left out like the other kinds.
        if (opened == SQLITE_OK && name != nullptr && (flags & kept) != 0 && g_disk != nullptr) {
            shim->handle = g_nextHandle++;
            // Only a newly created log or journal syncs its folder at its first sync; the database
            // file never gets this flag.
            shim->syncsFolder
                = (flags & SQLITE_OPEN_CREATE) != 0 && (flags & (SQLITE_OPEN_WAL | SQLITE_OPEN_MAIN_JOURNAL)) != 0;
            g_disk->Record({Kind::kOpen, shim->handle, name, {}, 0, {}});
        }
        return opened;
    });
    if (result == SQLITE_OK)
        shim->base.pMethods = &g_methods;
    return result;
}

// A delete has no handle, so it is recorded by name with -1; when SQLite asks for the folder to be
// synced, that follows as a separate event.
int ShimDelete(sqlite3_vfs*, const char* name, int syncFolder)
{
    return Recorded([&] {
        const int result = RealVfs()->xDelete(RealVfs(), name, syncFolder);
        if (result == SQLITE_OK && g_disk != nullptr) {
            g_disk->Record({Kind::kRemove, -1, name, {}, 0, {}});
            if (syncFolder)
                g_disk->Record({Kind::kSyncFolder, -1, FolderOf(name), {}, 0, {}});
        }
        return result;
    });
}

// Throws when SQLite has no unix VFS, because every call is forwarded to it.
void RegisterVfs()
{
    sqlite3_vfs* unix = sqlite3_vfs_find("unix");
    if (unix == nullptr)
        throw std::runtime_error("no unix VFS");
    g_vfs = *unix;
    g_vfs.zName = "kc-power-cut";
    // Each file needs room for the ShimFile followed by the unix VFS's own file.
    g_vfs.szOsFile = static_cast<int>(sizeof(ShimFile)) + unix->szOsFile;
    // RealVfs reads the unix VFS back from here.
    g_vfs.pAppData = unix;
    g_vfs.pNext = nullptr;
    g_vfs.xOpen = ShimOpen;
    g_vfs.xDelete = ShimDelete;
    g_methods = {};
    // Version 3 tells SQLite the shared-memory and fetch methods are present.
    g_methods.iVersion = 3;
    g_methods.xClose = ShimClose;
    g_methods.xRead = ShimRead;
    g_methods.xWrite = ShimWrite;
    g_methods.xTruncate = ShimTruncate;
    g_methods.xSync = ShimSync;
    g_methods.xFileSize = ShimFileSize;
    g_methods.xLock = ShimLock;
    g_methods.xUnlock = ShimUnlock;
    g_methods.xCheckReservedLock = ShimCheckReservedLock;
    g_methods.xFileControl = ShimFileControl;
    g_methods.xSectorSize = ShimSectorSize;
    g_methods.xDeviceCharacteristics = ShimDeviceCharacteristics;
    g_methods.xShmMap = ShimShmMap;
    g_methods.xShmLock = ShimShmLock;
    g_methods.xShmBarrier = ShimShmBarrier;
    g_methods.xShmUnmap = ShimShmUnmap;
    g_methods.xFetch = ShimFetch;
    g_methods.xUnfetch = ShimUnfetch;
    // Registered as the default, so every database opened while recording goes through the shim.
    sqlite3_vfs_register(&g_vfs, 1);
}

void UnregisterVfs()
{
    sqlite3_vfs_unregister(&g_vfs);
    // Puts the unix VFS back as the default.
    sqlite3_vfs_register(RealVfs(), 1);
}

// ---- the model ----

struct DataOp {
    // When set, offset is the new size and bytes is unused.
    bool truncate = false;
    uint64_t offset = 0;
    std::string bytes;
};

// A write past the end fills the gap with zeros: content "ab" with "xy" written at offset 4
// becomes "ab\0\0xy".
void Apply(const DataOp& op, std::string& content)
{
    if (op.truncate) {
        content.resize(op.offset);
        return;
    }
    if (content.size() < op.offset + op.bytes.size())
        content.resize(op.offset + op.bytes.size(), '\0');
    content.replace(op.offset, op.bytes.size(), op.bytes);
}

struct NameOp {
    Kind kind = Kind::kOpen; // kOpen: a file made; kRename, kRemove, kCreateFolder
    std::string path;
    std::string to;
    int inode = -1;
};

// Two views of the same files: live, what the program sees after each event, and durable, what a
// power cut keeps; inodes are indexed by number, and handles map each open handle to one.
struct Disk {
    struct Inode {
        std::string durable;
        std::vector<DataOp> pending;
    };
    std::vector<Inode> inodes;
    std::map<std::string, int> live; // the names as the program sees them
    std::map<int, int> handles;
    std::map<std::string, int> durable; // the names on the disk
    std::set<std::string> madeFolders; // folders made while recording
    std::set<std::string> durableFolders; // those of them whose names are on the disk
    std::map<std::string, std::vector<NameOp>> pending; // per folder, the names not synced yet, in order

    // Makes one name change real on the disk.
    void ApplyName(const NameOp& op)
    {
        switch (op.kind) {
        case Kind::kOpen:
            durable[op.path] = op.inode;
            break;
        case Kind::kRename: {
            // A rename whose source never reached the disk did not happen there.
            const auto from = durable.find(op.path);
            // This also catches a source name that, on the disk, still belongs to another file.
            if (from == durable.end() || from->second != op.inode)
                break;
            durable.erase(from);
            durable[op.to] = op.inode;
            break;
        }
        case Kind::kRemove:
            durable.erase(op.path);
            break;
        case Kind::kCreateFolder:
            durableFolders.insert(op.path);
            break;
        default:
            break;
        }
    }

    // Replays one recorded event: data goes into the inode's pending writes, and name changes go
    // into the pending list of their folder, until a sync makes them durable.
    void Play(const Event& event)
    {
        switch (event.kind) {
        case Kind::kOpen: {
            const auto found = live.find(event.path);
            // Opening a name that already exists adds no name change; the handle shares that
            // file's inode.
            if (found != live.end()) {
                handles[event.handle] = found->second;
                break;
            }
            // A new file: its inode has no durable bytes, and its name waits for its folder to be
            // synced.
            const int inode = static_cast<int>(inodes.size());
            inodes.emplace_back();
            live[event.path] = inode;
            handles[event.handle] = inode;
            pending[FolderOf(event.path)].push_back({Kind::kOpen, event.path, {}, inode});
            break;
        }
        case Kind::kWrite:
        case Kind::kTruncate:
            // A handle without a recorded open has no inode, so its writes are ignored.
            if (const auto found = handles.find(event.handle); found != handles.end())
                inodes[static_cast<size_t>(found->second)].pending.push_back(
                    {event.kind == Kind::kTruncate, event.offset, event.bytes});
            break;
        case Kind::kSync:
            if (const auto found = handles.find(event.handle); found != handles.end()) {
                Inode& inode = inodes[static_cast<size_t>(found->second)];
                // A sync applies the file's pending writes in the order they were made.
                for (const DataOp& op : inode.pending)
                    Apply(op, inode.durable);
                inode.pending.clear();
            }
            break;
        case Kind::kClose:
            // Pending writes outlive the close; only a sync makes them durable.
            handles.erase(event.handle);
            break;
        case Kind::kRename: {
            const auto found = live.find(event.path);
            if (found == live.end())
                break;
            const int inode = found->second;
            live.erase(found);
            live[event.to] = inode;
            // Queued under the destination folder, so the rename becomes durable when that folder
            // is synced.
            pending[FolderOf(event.to)].push_back({Kind::kRename, event.path, event.to, inode});
            break;
        }
        case Kind::kRemove:
            // Removing a name the program never saw is not recorded as a change.
            if (live.erase(event.path) > 0)
                pending[FolderOf(event.path)].push_back({Kind::kRemove, event.path, {}, -1});
            break;
        case Kind::kCreateFolder:
            madeFolders.insert(event.path);
            pending[FolderOf(event.path)].push_back({Kind::kCreateFolder, event.path, {}, -1});
            break;
        case Kind::kSyncFolder:
            // A folder sync makes that folder's queued name changes durable, in order.
            if (const auto found = pending.find(event.path); found != pending.end()) {
                for (const NameOp& op : found->second)
                    ApplyName(op);
                pending.erase(found);
            }
            break;
        // Arrivals change nothing on the disk; they only mark instants in the record.
        case Kind::kArrival:
            break;
        }
    }

    // Whether every folder above path that was made while recording reached the disk.
    bool Reachable(std::filesystem::path path, const std::filesystem::path& root) const
    {
        // Walks up from the parent, stopping at the root; for example, with "/r/a" made but its
        // creation not synced, "/r/a/b/f" is unreachable.
        for (path = path.parent_path(); !path.empty() && path != root && path != path.root_path();
             path = path.parent_path()) {
            if (madeFolders.contains(path.string()) && !durableFolders.contains(path.string()))
                return false;
        }
        return true;
    }
};

} // namespace

PowerCutDisk::PowerCutDisk(const std::filesystem::path& root)
    : m_root(root)
{
    // Throws when another PowerCutDisk is alive, because every hook writes to the one g_disk.
    if (g_disk != nullptr)
        throw std::logic_error("one PowerCutDisk at a time");
    // The snapshot is taken before any hook is installed, so it shows the folder as it was before
    // recording began.
    for (auto it = std::filesystem::recursive_directory_iterator(root); it != std::filesystem::end(it); ++it) {
        if (it->is_directory())
            m_initialFolders.push_back(it->path().string());
        else if (it->is_regular_file())
            m_initialFiles[it->path().string()] = {test::ReadFileBytes(it->path()), it->last_write_time()};
    }
    g_disk = this;
    RegisterVfs();
    platform::SetFileOpObserver([](const platform::FileOpEvent& event) {
        // Indexed by the file layer's operation number; the table has no truncation and no arrival
        // kind.
        static constexpr Kind kinds[] = {Kind::kOpen, Kind::kWrite, Kind::kSync, Kind::kClose, Kind::kRename,
            Kind::kRemove, Kind::kCreateFolder, Kind::kSyncFolder};
        g_disk->Record({kinds[static_cast<int>(event.op)], event.fd, std::string(event.path), std::string(event.to),
            event.offset, std::string(event.bytes)});
    });
    // Set last: Record ignores every event until it is set.
    m_recording = true;
}

PowerCutDisk::~PowerCutDisk()
{
    Stop();
}

void PowerCutDisk::Stop()
{
    // A second call, or the destructor after Stop, does nothing.
    if (!m_recording)
        return;
    platform::SetFileOpObserver({});
    // The observer is removed first; the flag and g_disk are then cleared inside
    // RunBetweenFileOps, and only after that is the VFS unregistered.
    platform::RunBetweenFileOps([this] {
        m_recording = false;
        g_disk = nullptr;
    });
    UnregisterVfs();
}

uint64_t PowerCutDisk::Arrival()
{
    uint64_t number = 0;
    platform::RunBetweenFileOps([&] {
        // The arrival's number is its index in the record; for example, an arrival recorded as
        // event 7 is inside a cut of 8 events but not a cut of 7.
        number = m_events.size();
        Record({Kind::kArrival, -1, {}, {}, 0, {}});
    });
    return number;
}

void PowerCutDisk::Record(Event event)
{
    if (!m_recording)
        return;
    // Paths as one spelling, and the files of descriptors named, so that the record reads on its own.
    std::map<int, std::string>& names = m_handleNames;
    // One spelling per path, so that, for example, "a/./b" and "a/b" find the same entry in the
    // model's maps.
    if (!event.path.empty())
        event.path = std::filesystem::path(event.path).lexically_normal().string();
    if (!event.to.empty())
        event.to = std::filesystem::path(event.to).lexically_normal().string();
    if (event.kind == Kind::kOpen)
        names[event.handle] = event.path;
    else if (event.handle >= 0 && event.path.empty() && names.contains(event.handle))
        event.path = names[event.handle];
    // SQLite's first-sync folder event carries the file's handle; it is rewritten to that file's
    // folder with handle -1, which is the form the model looks up.
    if (event.kind == Kind::kSyncFolder && event.handle >= 0) {
        // SQLite's log file syncing its folder at its first sync.
        event.path = FolderOf(event.path);
        event.handle = -1;
    }
    m_events.push_back(std::move(event));
}

std::vector<size_t> PowerCutDisk::CutsAfterChanges() const
{
    // Zero is the cut before anything was written.
    std::vector<size_t> cuts{0};
    for (size_t i = 0; i < m_events.size(); ++i) {
        const Kind kind = m_events[i].kind;
        // A cut of i + 1 events includes the sync or arrival itself.
        if (kind == Kind::kSync || kind == Kind::kSyncFolder || kind == Kind::kArrival)
            cuts.push_back(i + 1);
    }
    return cuts;
}

std::vector<size_t> PowerCutDisk::CutsAfterArrivals() const
{
    std::vector<size_t> cuts;
    for (size_t i = 0; i < m_events.size(); ++i) {
        if (m_events[i].kind == Kind::kArrival)
            cuts.push_back(i + 1);
    }
    return cuts;
}

std::vector<size_t> PowerCutDisk::CutsBeforeSyncs() const
{
    std::vector<size_t> cuts;
    for (size_t i = 0; i < m_events.size(); ++i) {
        const Kind kind = m_events[i].kind;
        // A cut of i events leaves this sync out, so what it would have made durable is still
        // pending for kKeepSomeUnsynced.
        if (kind == Kind::kSync || kind == Kind::kSyncFolder)
            cuts.push_back(i);
    }
    return cuts;
}

std::string PowerCutDisk::Describe(size_t events) const
{
    // With no events there is no last event to describe.
    if (events == 0)
        return "before anything was written";
    static const char* const names[]
        = {"open", "write", "truncate", "sync", "close", "rename", "remove", "make folder", "sync folder", "arrival"};
    const Event& last = m_events[events - 1];
    // Numbered from zero, so the 5th event of 12 reads "after event 4 of 12".
    std::string text = "after event " + std::to_string(events - 1) + " of " + std::to_string(m_events.size()) + ": "
        + names[static_cast<int>(last.kind)];
    if (!last.path.empty())
        text += " " + std::filesystem::path(last.path).lexically_relative(m_root).string();
    if (!last.to.empty())
        text += " -> " + std::filesystem::path(last.to).lexically_relative(m_root).string();
    return text;
}

void PowerCutDisk::Restore(size_t events, PowerCut cut, uint32_t seed) const
{
    Disk disk;
    std::vector<const InitialFile*> initial; // by inode
    // The initial files take inodes 0 to n-1 and count as both live and durable, so an inode below
    // initial.size() is an initial file.
    for (const auto& [path, file] : m_initialFiles) {
        const int inode = static_cast<int>(disk.inodes.size());
        disk.inodes.push_back({file.bytes, {}});
        initial.push_back(&file);
        disk.live[path] = inode;
        disk.durable[path] = inode;
    }
    // The number of events is clamped to the record's length.
    for (size_t i = 0; i < events && i < m_events.size(); ++i)
        disk.Play(m_events[i]);
    if (cut == PowerCut::kKeepSomeUnsynced) {
        // The same seed keeps the same choices; the pending names are visited in folder order,
        // then the data in inode order.
        std::mt19937 random(seed);
        std::bernoulli_distribution keep(0.5);
        for (const auto& [folder, ops] : disk.pending) {
            for (const NameOp& op : ops) {
                // Each pending name change is kept, with even odds, on its own and in its queued
                // order.
                if (keep(random))
                    disk.ApplyName(op);
            }
        }
        for (Disk::Inode& inode : disk.inodes) {
            for (const DataOp& op : inode.pending) {
                if (keep(random))
                    Apply(op, inode.durable);
            }
        }
    }

    // Everything under the root is removed, then rebuilt from the initial folders and the durable
    // state.
    for (const auto& entry : std::filesystem::directory_iterator(m_root))
        std::filesystem::remove_all(entry.path());
    for (const std::string& folder : m_initialFolders)
        std::filesystem::create_directories(folder);
    for (const std::string& folder : disk.durableFolders) {
        // A folder whose creation was synced is still left out when a folder above it was not.
        if (disk.Reachable(folder, m_root))
            std::filesystem::create_directories(folder);
    }
    for (const auto& [path, inode] : disk.durable) {
        // A durable name under a folder that never reached the disk is lost with that folder.
        if (!disk.Reachable(path, m_root))
            continue;
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        const std::string& bytes = disk.inodes[static_cast<size_t>(inode)].durable;
        test::WriteFileBytes(path, bytes);
        // A file the run never changed keeps its time, as it does on a disk after a power cut.
        if (static_cast<size_t>(inode) < initial.size() && initial[static_cast<size_t>(inode)]->bytes == bytes)
            std::filesystem::last_write_time(path, initial[static_cast<size_t>(inode)]->written);
    }
}

} // namespace kc::run::testing
