// Holding back and settling the attempts of earlier runs, and the journal's rows of the publishing step.
#include "run/run_journal.h"

#include "articles/article.h"
#include "articles/text_list.h"
#include "backends/back_ends.h"
#include "config/atomic_file.h"
#include "log/line_file.h"
#include "log/run_log.h"
#include "platform/file_writes.h"
#include "records/days.h"
#include "records/journal.h"
#include "run/event_wait.h"
#include "run/run_state.h"
#include "run/title_write_back.h"
#include "sites/site_config.h"
#include "text/char_helpers.h"
#include "text/literal.h"
#include "text/native_path.h"

#include <algorithm>
#include <filesystem>
#include <set>
#include <sys/stat.h>
#include <system_error>
#include <vector>

namespace kc::run {
namespace {

std::string TitleKeyOf(const records::AttemptStart& article)
{
    return article.titleFile.empty()
        ? articles::RunContext::InlineTitleSourceKey(article.domain + "(" + article.user + ")")
        : article.titleFile;
}

bool HoldsBackFile(const records::AttemptStart& article)
{
    return article.deleteAfter && !article.sourcePath.empty();
}

bool HoldsBackTitle(const records::AttemptStart& article)
{
    return article.deleteCustomTitle && !article.customTitle.empty();
}

// Deletes the file when it is still the one the identity describes (none kept: whatever is there). True when it
// was deleted.
bool RemoveIfUnchanged(const std::string& path, const std::string& identity)
{
    if (!identity.empty() && FileIdentityOf(path) != identity)
        return false;
    return platform::RemoveFile(text::NativePath(path));
}

// Syncs a folder that still exists; one that is gone has nothing left to lose.
bool SyncFolderIfThere(const std::filesystem::path& folder)
{
    std::error_code ignored;
    return platform::SyncFolder(folder) || !std::filesystem::is_directory(folder, ignored);
}

// Writes the addresses that the address file at path lacks at its end and syncs it with its folder. The number
// of lines written, and durable false when the file could not be written or synced.
int CompleteAddressFile(const records::AddressFile& file, bool& durable)
{
    const std::filesystem::path path = text::NativePath(file.path);
    std::string bytes;
    const bool exists = config::ReadWholeFile(path, bytes);
    std::set<std::string> lines;
    for (size_t start = 0; start < bytes.size();) {
        size_t end = bytes.find("\r\n", start);
        if (end == std::string::npos)
            end = bytes.size();
        lines.insert(bytes.substr(start, end - start));
        start = end + 2;
    }
    std::vector<std::string> missing;
    for (const std::string& address : file.addresses) {
        std::string line = text::ValidInternalText(address);
        if (lines.insert(line).second)
            missing.push_back(std::move(line));
    }
    if (!exists && missing.empty())
        return 0;
    log::LineFile out;
    bool ok = platform::CreateFolders(path.parent_path()) && out.Open(path);
    // A line cut short by the cut keeps its own line: the addresses after it must not run on from it.
    if (ok && !missing.empty() && !bytes.empty() && !bytes.ends_with("\r\n"))
        ok = out.WriteLine({"\r\n"});
    for (const std::string& line : missing)
        ok = ok && out.WriteLine({line, "\r\n"});
    ok = ok && out.Sync() && platform::SyncFolder(path.parent_path())
        && platform::SyncFolder(path.parent_path().parent_path());
    durable = durable && ok;
    return ok ? static_cast<int>(missing.size()) : 0;
}

// The shop holds the article: everything a success does but the counts, which belong to the run that sent it.
void FinishRecovered(RunState& run, int n, const records::OpenAttempt& attempt, const backend::FoundArticle& found)
{
    const records::AttemptStart& article = attempt.article;
    const std::string& address = found.address;
    if (!address.empty()) {
        RecordAddress(run, n, address);
        run.addresses.Sync(run.Label(n));
    }
    if (HoldsBackFile(article) && !run.dryRun) {
        // The file stays held back: it is published. Only the file that went out goes: one put there since under
        // the same name is another article.
        RemoveIfUnchanged(article.sourcePath, article.sourceIdentity);
        SyncFolderIfThere(text::NativePath(article.sourcePath).parent_path());
    }
    if (HoldsBackTitle(article)) {
        const int32_t group = run.context->UseUpReservedTitle(TitleKeyOf(article), article.customTitle);
        if (group >= 1)
            WriteBackTitleGroup(run, group, n);
        else
            RemoveTitleFromSource(run, n, article.titleFile, article.customTitle);
    }
    SiteOutcome& outcome = run.Outcome(n);
    outcome.recovered += 1;
    if (!address.empty()) {
        outcome.addresses.push_back(address);
        outcome.addressAttempts.push_back(attempt.id);
    }
    // Written at once: a run killed before its next commit would find the article open again and recover it twice.
    // The line follows the commit, so the log names each article recovered once. The address line, the deletion
    // and the title's removal are on the disk before it (synced above; the title list is replaced durably), so
    // a power cut never leaves the outcome without them.
    if (!run.journal->Finish(attempt.id, {records::Outcome::kRecovered, address, {}, {}, {}}, records::NowMs())
        || !run.journal->Flush()) {
        StopForJournal(run, n);
        return;
    }
    run.log.LogLine(
        KC_TEXT("找回上次中断时已发布的文章：") + article.title + (address.empty() ? "" : " " + address), n);
}

void Release(RunState& run, int n, const records::OpenAttempt& attempt)
{
    const records::AttemptStart& article = attempt.article;
    if (HoldsBackFile(article))
        run.context->ReleaseArticleFile(article.sourcePath);
    if (HoldsBackTitle(article))
        run.context->ReleaseTitle(TitleKeyOf(article), article.customTitle);
    run.log.LogLine(KC_TEXT("上次中断时没有发布的文章，可以再次发布：") + article.title, n);
    if (!run.journal->Finish(attempt.id, {records::Outcome::kReleased, {}, {}, {}, {}}, records::NowMs()))
        StopForJournal(run, n);
}

} // namespace

RecoveryStep DecideRecovery(backend::ArticlePresence presence, int64_t nowMs, int64_t sentAtMs, int64_t timeoutMs)
{
    switch (presence) {
    case backend::ArticlePresence::kPresent:
        return RecoveryStep::kPublished;
    case backend::ArticlePresence::kUnknown:
        return RecoveryStep::kKeepOpen;
    case backend::ArticlePresence::kAbsent:
        break;
    }
    // A shop may still be working on a request whose sender died; its article may arrive until then.
    return nowMs >= sentAtMs + timeoutMs + kSettleMarginMs ? RecoveryStep::kRelease : RecoveryStep::kLookAgainLater;
}

records::AttemptStart AttemptOf(
    const sites::SiteConfig& site, const articles::Article& article, const std::string& title)
{
    records::AttemptStart attempt;
    attempt.domain = site.domain;
    attempt.user = site.user;
    attempt.title = title;
    attempt.sourcePath = article.path;
    attempt.categoryId = site.categoryId;
    if (article.customTitlePick > 0) {
        attempt.customTitle = article.customTitle;
        if (articles::NamesExistingPath(site.customTitlesSource))
            attempt.titleFile = site.customTitlesSource;
    }
    attempt.deleteAfter = site.deleteAfter;
    if (site.deleteAfter)
        attempt.sourceIdentity = FileIdentityOf(article.path);
    attempt.deleteCustomTitle = site.customTitles && site.customTitlesDelete && article.customTitlePick > 0;
    attempt.timeoutMs = int64_t{backend::SubmissionTimeoutSeconds()} * 1000;
    return attempt;
}

std::string FileIdentityOf(const std::string& path)
{
    struct stat info { };
    if (::stat(text::NativePath(path).c_str(), &info) != 0)
        return {};
    // Size and modification time to the nanosecond: what a power cut leaves as it was, and what a file put there
    // later under the same name does not share (its inode may well be the freed one's).
    return std::to_string(info.st_size) + ":" + std::to_string(info.st_mtim.tv_sec) + "."
        + std::to_string(info.st_mtim.tv_nsec);
}

void RecordAddress(RunState& run, int n, const std::string& address)
{
    const std::string& label = run.Label(n);
    const bool first = run.addresses.FileOf(label).empty();
    run.addresses.Append(label, address);
    // Deferred before the article's outcome, so the file is named in the database whenever the outcome is.
    if (first && run.history != nullptr && run.runId >= 1 && !run.dryRun) {
        const sites::SiteConfig& site = run.Site(n);
        run.history->SiteAddressFile(
            run.runId, site.domain, site.user, text::InternalPath(run.addresses.FileOf(label)));
    }
}

void RemovePublishedFile(RunState& run, const std::string& path)
{
    const std::filesystem::path native = text::NativePath(path);
    platform::RemoveFile(native);
    const std::lock_guard lock(run.deletedFoldersMutex);
    run.deletedFolders.insert(native.parent_path().string());
}

bool MakeRunFilesDurable(RunState& run)
{
    bool ok = run.addresses.SyncAll();
    std::set<std::string> folders;
    {
        const std::lock_guard lock(run.deletedFoldersMutex);
        folders.swap(run.deletedFolders);
    }
    for (const std::string& folder : folders)
        ok = SyncFolderIfThere(folder) && ok;
    return ok;
}

void SettleFilesOfCutRuns(RunState& run)
{
    if (run.journal == nullptr)
        return;
    int deleted = 0;
    int lines = 0;
    for (const records::RunFiles& cut : run.journal->RunFilesToSettle(run.runId)) {
        bool durable = true;
        std::set<std::filesystem::path> folders;
        for (const records::PublishedFile& file : cut.deleted) {
            deleted += RemoveIfUnchanged(file.path, file.identity) ? 1 : 0;
            // Also when it was gone: its deletion may not have reached the disk.
            folders.insert(text::NativePath(file.path).parent_path());
        }
        for (const std::filesystem::path& folder : folders)
            durable = SyncFolderIfThere(folder) && durable;
        for (const records::AddressFile& file : cut.addressFiles)
            lines += CompleteAddressFile(file, durable);
        // A file that could not be made durable is looked at again by the next run.
        if (durable && !run.journal->MarkFilesSettled(cut.runId)) {
            StopForJournal(run, 0);
            return;
        }
    }
    if (deleted > 0 || lines > 0)
        run.log.LogLine(KC_TEXT("上次中断的更新发布过的文章：再次删除文件 ") + std::to_string(deleted)
            + KC_TEXT(" 个，补写文章地址 ") + std::to_string(lines) + KC_TEXT(" 条"));
}

void HoldBackOpenAttempts(RunState& run)
{
    if (run.journal == nullptr)
        return;
    std::vector<records::OpenAttempt> open = run.journal->OpenAttempts(run.runId);
    if (run.dryRun) {
        // A dry run's shops are made anew every time: what an interrupted dry run sent is in none of them.
        for (const records::OpenAttempt& attempt : open)
            run.journal->Finish(attempt.id, {records::Outcome::kReleased, {}, {}, {}, {}}, records::NowMs());
        return;
    }
    for (const records::OpenAttempt& attempt : open) {
        if (HoldsBackFile(attempt.article))
            run.context->ReserveArticleFile(attempt.article.sourcePath);
        if (HoldsBackTitle(attempt.article))
            run.context->ReserveTitle(TitleKeyOf(attempt.article), attempt.article.customTitle);
    }
    if (!open.empty())
        run.log.LogLine(KC_TEXT("上次中断的更新留下 ") + std::to_string(open.size())
            + KC_TEXT(" 篇没有确认的文章：各站点登录后先到网站上查找，确认之前它们的文件和标题不会再用。"));
    const std::lock_guard lock(run.openAttemptsMutex);
    run.openAttempts = std::move(open);
}

void SettleOpenAttempts(RunState& run, int n)
{
    if (run.journal == nullptr)
        return;
    sites::SiteConfig& site = run.Site(n);
    std::vector<records::OpenAttempt> mine;
    {
        const std::lock_guard lock(run.openAttemptsMutex);
        const auto isMine = [&site](const records::OpenAttempt& attempt) {
            return attempt.article.domain == site.domain && attempt.article.user == site.user;
        };
        std::copy_if(run.openAttempts.begin(), run.openAttempts.end(), std::back_inserter(mine), isMine);
        std::erase_if(run.openAttempts, isMine);
    }
    int recovered = 0;
    int released = 0;
    int kept = 0;
    for (const records::OpenAttempt& attempt : mine) {
        RecoveryStep step = RecoveryStep::kKeepOpen;
        backend::FoundArticle found;
        while (!run.stopFlag.load()) {
            found = {};
            const backend::ArticlePresence presence = backends::BackEndOf(site).LookUpArticle(
                site, attempt.article.title, static_cast<int>(attempt.article.categoryId), &found, true);
            step = DecideRecovery(presence, records::NowMs(), attempt.sentAtMs, attempt.article.timeoutMs);
            if (step != RecoveryStep::kLookAgainLater)
                break;
            const int64_t wait = attempt.sentAtMs + attempt.article.timeoutMs + kSettleMarginMs - records::NowMs();
            run.log.LogLine(KC_TEXT("上次中断时正在发布的文章还没有出现在网站上，等网站处理完再查（")
                    + std::to_string((wait + 999) / 1000) + KC_TEXT(" 秒）：") + attempt.article.title,
                n);
            WaitWithEvents(static_cast<int>(std::clamp<int64_t>(wait, 0, attempt.article.timeoutMs + kSettleMarginMs)),
                &run.stopFlag);
            step = RecoveryStep::kKeepOpen; // a stop during the wait leaves it for a later run
        }
        switch (step) {
        case RecoveryStep::kPublished:
            FinishRecovered(run, n, attempt, found);
            ++recovered;
            break;
        case RecoveryStep::kRelease:
            Release(run, n, attempt);
            ++released;
            break;
        case RecoveryStep::kLookAgainLater:
        case RecoveryStep::kKeepOpen:
            run.log.LogLine(KC_TEXT("无法确认上次中断的文章是否已在网站上，本次不再使用：") + attempt.article.title, n);
            ++kept;
            break;
        }
    }
    if (!mine.empty())
        run.log.LogLine(KC_TEXT("上次中断的更新：找回已发布的文章 ") + std::to_string(recovered)
                + KC_TEXT(" 篇，可以再次发布 ") + std::to_string(released) + KC_TEXT(" 篇，仍未确认 ")
                + std::to_string(kept) + KC_TEXT(" 篇"),
            n);
}

void StopForJournal(RunState& run, int n)
{
    run.log.LogLine(
        KC_TEXT("运行记录写不进去（") + run.journal->LastError() + KC_TEXT("），为了不重复发布文章，更新已停止。"), n);
    {
        const std::lock_guard lock(run.endedMutex);
        run.stopFlag.store(true);
    }
    run.siteEnded.notify_all();
}

} // namespace kc::run
