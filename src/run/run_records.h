// What a run holds in the folder it works in besides its log: the folder's run lock and its run database.
#pragma once

#include "platform/run_lock.h"
#include "records/history.h"
#include "records/journal.h"
#include "records/run_database.h"

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace kc::run {

struct RunRecords {
    std::unique_ptr<platform::RunLock> lock;
    records::RunDatabase database;
    std::unique_ptr<records::Journal> journal;
    std::unique_ptr<records::History> history;
};

// Takes folder's run lock (what names the run to a second one that is refused) and opens its run database.
// With resetDamaged, a damaged database is first moved aside and a new one started (note then says what moved
// where). Returns what is wrong in one line, with nothing held, or empty text when the run can go. A caller that
// holds the folder's lock already (the window holds it while it is open) passes lockHeld: no second one is taken.
std::string OpenRunRecords(const std::filesystem::path& folder, std::string_view what, RunRecords& records,
    bool resetDamaged = false, std::string* note = nullptr, bool lockHeld = false);

} // namespace kc::run
