// Taking a folder's run lock and opening its run database, in that order: a second run is refused before it
// touches the database the first one writes.
#include "run/run_records.h"

namespace kc::run {

std::string OpenRunRecords(const std::filesystem::path& folder, std::string_view what, RunRecords& records,
    bool resetDamaged, std::string* note, bool lockHeld)
{
    records.journal.reset();
    records.history.reset();
    records.database.Close();
    records.lock.reset();
    std::string problem;
    std::unique_ptr<platform::RunLock> lock;
    if (!lockHeld) {
        lock = platform::LockRunDirectory(folder, what, problem);
        if (!lock)
            return problem;
    }
    const std::filesystem::path path = records::RunDatabasePath(folder);
    if (!records.database.Open(path)) {
        if (!resetDamaged || records.database.Problem() != records::OpenProblem::kDamaged)
            return records.database.Message();
        const std::string moved = records::SetDamagedRunDatabaseAside(path, problem);
        if (moved.empty())
            return problem;
        if (note != nullptr)
            *note = moved;
        if (!records.database.Open(path))
            return records.database.Message();
    } else if (resetDamaged && note != nullptr) {
        *note = "the run database '" + path.string() + "' is not damaged; nothing was moved";
    }
    records.journal = std::make_unique<records::Journal>(records.database);
    records.history = std::make_unique<records::History>(records.database);
    records.lock = std::move(lock);
    return {};
}

} // namespace kc::run
