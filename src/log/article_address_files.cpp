// Creating and appending to the article address files of a run.
#include "log/article_address_files.h"

#include "log/file_name_cleaning.h"
#include "log/format_time.h"
#include "platform/file_writes.h"
#include "platform/run_directory.h"
#include "text/char_helpers.h"
#include "text/literal.h"
#include "text/native_path.h"
#include "text/redaction.h"

#include <cerrno>
#include <cstring>
#include <system_error>

namespace kc::log {

bool ArticleAddressFiles::Append(
    std::string_view siteLabel, std::string_view address, std::optional<std::chrono::system_clock::time_point> now)
{
    std::unique_lock lock(m_mutex);
    auto it = m_files.find(siteLabel);
    if (it == m_files.end()) {
        const std::filesystem::path folder = platform::RunOutputDirectory() / text::NativePath(KC_TEXT("文章地址"));
        // Owner-only: the addresses may be private.
        platform::CreateFolders(folder, 0700);
        m_folder = folder;
        it = m_files.try_emplace(std::string(siteLabel)).first;
        Entry& entry = it->second;
        entry.path = folder
            / text::NativePath(BoundedFileName(CleanFileName(siteLabel), " " + FormatTime(0, "-", now) + ".txt"));
        entry.file.Open(entry.path);
    }
    Entry& entry = it->second;
    const std::lock_guard entryLock(entry.mutex);
    const ProblemReporter reporter = m_reporter;
    lock.unlock();
    // Closed when a site of this label ended: another site of the label goes on at the end of the same file.
    if (!entry.file.IsOpen())
        entry.file.Open(entry.path);
    // One write per line: a run that is cut short keeps every address it published.
    // The address comes from the shop's answer, which may have quoted a secret into it.
    if (entry.file.WriteLine({text::ValidInternalText(text::RedactSecrets(address)), "\r\n"}))
        return true;
    // Said once per file, not once per address.
    const int error = errno;
    if (!entry.reported && reporter) {
        entry.reported = true;
        reporter(KC_TEXT("无法写入文章地址文件：") + text::InternalPath(entry.path) + KC_TEXT("：")
            + text::FromUtf8(std::strerror(error)));
    }
    return false;
}

void ArticleAddressFiles::SetProblemReporter(ProblemReporter reporter)
{
    std::lock_guard lock(m_mutex);
    m_reporter = std::move(reporter);
}

std::filesystem::path ArticleAddressFiles::FileOf(std::string_view siteLabel) const
{
    std::lock_guard lock(m_mutex);
    const auto it = m_files.find(siteLabel);
    return it == m_files.end() ? std::filesystem::path() : it->second.path;
}

bool ArticleAddressFiles::Sync(std::string_view siteLabel)
{
    std::unique_lock lock(m_mutex);
    const auto it = m_files.find(siteLabel);
    if (it == m_files.end())
        return true;
    const std::filesystem::path folder = m_folder;
    Entry& entry = it->second;
    const std::lock_guard entryLock(entry.mutex);
    lock.unlock();
    // The folder may be new, and the file in it: both names are synced with the lines.
    const bool lines = entry.file.IsOpen() ? entry.file.Sync() : entry.syncedAtClose;
    return lines && platform::SyncFolder(folder) && platform::SyncFolder(folder.parent_path());
}

bool ArticleAddressFiles::SyncAll()
{
    std::lock_guard lock(m_mutex);
    if (m_files.empty())
        return true;
    bool ok = true;
    for (auto& [label, entry] : m_files) {
        const std::lock_guard entryLock(entry.mutex);
        ok = (entry.file.IsOpen() ? entry.file.Sync() : entry.syncedAtClose) && ok;
    }
    return platform::SyncFolder(m_folder) && platform::SyncFolder(m_folder.parent_path()) && ok;
}

void ArticleAddressFiles::Close(std::string_view siteLabel, bool sync)
{
    std::unique_lock lock(m_mutex);
    const auto it = m_files.find(siteLabel);
    if (it == m_files.end())
        return;
    Entry& entry = it->second;
    const std::lock_guard entryLock(entry.mutex);
    lock.unlock();
    if (!entry.file.IsOpen())
        return;
    // Synced as it closes: the run's end makes its files durable, and a closed file can no longer be synced then.
    entry.syncedAtClose = sync && entry.file.Sync();
    entry.file.Close();
}

void ArticleAddressFiles::CloseAll()
{
    std::lock_guard lock(m_mutex);
    // An append still writing keeps its entry until it is done.
    for (auto& [label, entry] : m_files)
        const std::lock_guard entryLock(entry.mutex);
    m_files.clear();
}

} // namespace kc::log
