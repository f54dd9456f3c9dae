// The files of one run that list, per site, the address of every article it published.
#pragma once

#include "log/line_file.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace kc::log {

// One file per site and run in "文章地址" under the run output directory (the run directory), named after the cleaned
// text site label + " " + the date and time of the site's first address ("2019-03-05 07-08-09") + ".txt" (a long
// label cut, see BoundedFileName), one address + CR LF per line in publishing order; files and folder its owner's
// alone. Safe from several threads; each site's lines come from its own worker.
class ArticleAddressFiles {
public:
    ArticleAddressFiles() = default;
    ArticleAddressFiles(const ArticleAddressFiles&) = delete;
    ArticleAddressFiles& operator=(const ArticleAddressFiles&) = delete;
    ~ArticleAddressFiles() { CloseAll(); }

    // Appends the address to the site's file, creating the folder and the file (replacing one of the
    // same name) at the site's first address of the run. False when the line could not be written.
    bool Append(std::string_view siteLabel, std::string_view address,
        std::optional<std::chrono::system_clock::time_point> now = std::nullopt);
    // Receives one line (internal text) for each file that cannot be written, once per file: the run logs it.
    using ProblemReporter = std::function<void(const std::string& line)>;
    void SetProblemReporter(ProblemReporter reporter);
    // The file of a site in this run (empty before its first address).
    std::filesystem::path FileOf(std::string_view siteLabel) const;
    // Makes the site's lines durable (they survive a power cut): its file, and the names of the file and its
    // folder. True when the site has no file. SyncAll does it for every site's file.
    bool Sync(std::string_view siteLabel);
    bool SyncAll();
    // Closes every file of the run; the next address of a site starts a new file.
    void CloseAll();
    // Closes the site's file when its site has ended, so that a run of thousands of sites holds open only the files
    // of the sites running; another address for the label (a second site of one label) goes on at its end. With sync
    // the file is synced first, and Sync and SyncAll count it durable while it stays closed.
    void Close(std::string_view siteLabel, bool sync);

private:
    // A site's file has a lock of its own: the sites' lines never wait for each other's writes.
    struct Entry {
        std::filesystem::path path;
        std::mutex mutex;
        LineFile file;
        bool reported = false;
        bool syncedAtClose = false; // closed after a sync that succeeded
    };
    mutable std::mutex m_mutex; // the map; taken before an entry's lock, never while one is held
    std::map<std::string, Entry, std::less<>> m_files;
    std::filesystem::path m_folder; // where the files of the run are
    ProblemReporter m_reporter;
};

} // namespace kc::log
