// Rebuilding the sitemap and pushing the addresses at the end of a site.
#include "run/search_engines_step.h"

#include "backends/back_ends.h"
#include "log/run_log.h"
#include "records/days.h"
#include "records/pushes.h"
#include "records/run_database.h"
#include "run/run_state.h"
#include "services/search_push.h"
#include "sites/site_config.h"
#include "text/literal.h"

#include <mutex>

namespace kc::run {
namespace {

using Published = std::vector<std::pair<int64_t, std::string>>;

// Gives null when the run has no journal, and every caller then skips its database reads and
// writes and works from this run's addresses alone.
records::RunDatabase* Database(RunState& run)
{
    return run.journal != nullptr ? &run.journal->Database() : nullptr;
}

// Keeps the order of published, so the engine's i-th answer still belongs to published[i] when
// Record pairs them.
std::vector<std::string> AddressesOf(const Published& published)
{
    std::vector<std::string> addresses;
    for (const auto& [attempt, address] : published)
        addresses.push_back(address);
    return addresses;
}

// Keeps each address's result and counts them for the log line.
void Record(RunState& run, const Published& published, const std::vector<services::AddressPush>& results,
    records::Engine engine, int& taken, int& refused, std::string& firstReason)
{
    records::RunDatabase* database = Database(run);
    // Answers and addresses are paired by index, and the loop stops at the shorter list: addresses
    // an engine gave no answer for are neither counted nor stored.
    for (size_t i = 0; i < results.size() && i < published.size(); ++i) {
        const services::AddressPush& result = results[i];
        if (result.state == services::PushState::kTaken)
            ++taken;
        else {
            ++refused;
            if (firstReason.empty())
                firstReason = result.reason;
        }
        // An attempt id of 0 (an address with no attempt behind it) is counted for the log line
        // but never stored, since it names no attempt row.
        if (database != nullptr && published[i].first >= 1)
            records::RecordPush(
                *database, published[i].first, engine, static_cast<int>(result.state), result.reason, records::NowMs());
    }
}

// When last is true, as in the retry at the run's end, "retry later" answers are not deferred
// again, so each address is retried at most once per run.
void PushIndexNow(RunState& run, int n, const services::SitePush& push, const Published& published, bool last)
{
    if (published.empty())
        return;
    sites::SiteConfig& site = run.Site(n);
    const services::IndexNowResult result = services::PushToIndexNow(
        push.indexNowEndpoint, services::SiteAddress(site), push.indexNowKey, AddressesOf(published));
    int taken = 0;
    int refused = 0;
    std::string reason;
    Record(run, published, result.addresses, records::Engine::kIndexNow, taken, refused, reason);
    std::string line = KC_TEXT("IndexNow 推送：成功 ") + std::to_string(taken) + KC_TEXT(" 个");
    if (refused > 0)
        line += KC_TEXT("，没有成功 ") + std::to_string(refused) + KC_TEXT(" 个（") + reason + KC_TEXT("）");
    run.log.LogLine(line, n);
    SiteOutcome& outcome = run.Outcome(n);
    // Notes from the sitemap, Baidu and IndexNow pile up in one text separated by "；".
    outcome.pushNote += (outcome.pushNote.empty() ? "" : KC_TEXT("；")) + line;
    // Only the addresses whose own answer was "retry later" are queued for the run's end; the lock
    // is needed because several site workers can add to deferredPushes at the same time.
    if (result.retryLater && !last) {
        Published again;
        for (size_t i = 0; i < result.addresses.size() && i < published.size(); ++i) {
            if (result.addresses[i].state == services::PushState::kRetryLater)
                again.push_back(published[i]);
        }
        const std::lock_guard lock(run.deferredMutex);
        run.deferredPushes.emplace_back(n, std::move(again));
    }
}

// What the engine is told of a site: with a run database every address of the site the engine has not taken yet,
// this run's and those an earlier push did not get through (Baidu took fewer than it was sent, IndexNow's key file
// was missing, …), oldest first; without one (a dry run) this run's.
Published Pending(RunState& run, int n, records::Engine engine, const Published& thisRun)
{
    records::RunDatabase* database = Database(run);
    // A database run ignores thisRun and asks the database, which already holds this run's
    // addresses because TellSearchEngines flushes the journal first.
    if (database == nullptr)
        return thisRun;
    const sites::SiteConfig& site = run.Site(n);
    Published pending;
    for (const records::PublishedAddress& row : records::AddressesToPush(*database, site.domain, site.user, engine, 0))
        pending.emplace_back(row.attemptId, row.address);
    return pending;
}

} // namespace

void TellSearchEngines(RunState& run, int n)
{
    sites::SiteConfig& site = run.Site(n);
    SiteOutcome& outcome = run.Outcome(n);
    const services::SitePush push = services::PushOf(site, run.pushDefaults);
    if (!push.Any())
        return;
    // An address without a matching entry in addressAttempts gets attempt id 0.
    Published published;
    for (size_t i = 0; i < outcome.addresses.size(); ++i)
        published.emplace_back(
            i < outcome.addressAttempts.size() ? outcome.addressAttempts[i] : 0, outcome.addresses[i]);
    // The site's outcomes reach the run database first: the engines are told what it holds.
    if (run.journal != nullptr && !run.dryRun)
        run.journal->Flush();
    // A real run with an engine set goes on even when the site published nothing, so addresses an
    // earlier push left pending can still go out. A dry run, or a site with nothing published and
    // no engine set, stops here.
    if (published.empty() && (!push.AnyEngine() || run.dryRun))
        return;

    if (run.dryRun) {
        // Nothing reaches a search engine from a dry run: the report says what a run would have told whom.
        std::string note = KC_TEXT("试运行不推送：");
        if (push.rebuildSitemap)
            note += KC_TEXT("会更新站点地图；");
        if (push.baidu)
            note += KC_TEXT("会推送 ") + std::to_string(published.size()) + KC_TEXT(" 个地址到百度；");
        if (push.indexNow)
            note += KC_TEXT("会推送 ") + std::to_string(published.size()) + KC_TEXT(" 个地址到 IndexNow（")
                + services::IndexNowUrl(push.indexNowEndpoint) + KC_TEXT("）；");
        outcome.pushNote = note;
        run.log.LogLine(note, n);
        return;
    }

    records::RunDatabase* database = Database(run);
    // The sitemap changes only when the site published.
    if (push.rebuildSitemap && !published.empty()) {
        const backend::SitemapResult sitemap = backends::BackEndOf(site).RebuildSitemap(site);
        const std::string line = sitemap.keptBySite ? KC_TEXT("站点地图由网站自己更新：") + sitemap.address
            : sitemap.rebuilt                       ? KC_TEXT("站点地图已更新：") + sitemap.address
                                                    : KC_TEXT("站点地图没有更新：") + sitemap.reason;
        run.log.LogLine(line, n);
        outcome.pushNote = line;
        // Only a sitemap the program rebuilt or failed to rebuild is recorded. One kept by the
        // site itself leaves no row.
        if (database != nullptr && !sitemap.keptBySite)
            records::RecordSitemap(
                *database, site.domain, site.user, sitemap.rebuilt, sitemap.address, sitemap.reason, records::NowMs());
    }
    // Today's quota mark is checked first: once Baidu's quota is used up for this domain and user,
    // no request goes out for the rest of the local day.
    const int today = records::LocalDay(records::NowMs());
    if (push.baidu) {
        std::string line;
        if (database != nullptr
            && records::QuotaEnded(*database, site.domain, site.user, records::Engine::kBaidu, today)) {
            line = KC_TEXT("百度推送：今天的配额已用完，本站点明天再推");
        } else if (const Published pending = Pending(run, n, records::Engine::kBaidu, published); !pending.empty()) {
            const services::BaiduPushResult result
                = services::PushToBaidu(services::SiteAddress(site), push.baiduToken, AddressesOf(pending));
            int taken = 0;
            int refused = 0;
            std::string reason;
            Record(run, pending, result.addresses, records::Engine::kBaidu, taken, refused, reason);
            line = KC_TEXT("百度推送：成功 ") + std::to_string(taken) + KC_TEXT(" 个");
            if (refused > 0)
                line += KC_TEXT("，没有成功 ") + std::to_string(refused) + KC_TEXT(" 个（") + reason + KC_TEXT("）");
            // A negative remain means Baidu gave no count, and the line says nothing of it.
            if (result.remain >= 0)
                line += KC_TEXT("，今天还能推送 ") + std::to_string(result.remain) + KC_TEXT(" 个");
            if (result.quotaEnded) {
                line += KC_TEXT("；今天的配额已用完，本站点今天不再推送");
                // The mark saved here is what the QuotaEnded check above reads, for this site's
                // later sites of the day and for later runs the same day.
                if (database != nullptr)
                    records::SetQuotaEnded(*database, site.domain, site.user, records::Engine::kBaidu, today);
            }
        }
        // The line stays empty when the quota was not ended and nothing was pending, and then
        // nothing is logged or noted.
        if (!line.empty()) {
            run.log.LogLine(line, n);
            outcome.pushNote += (outcome.pushNote.empty() ? "" : KC_TEXT("；")) + line;
        }
    }
    if (const Published pending = push.indexNow ? Pending(run, n, records::Engine::kIndexNow, published) : Published();
        !pending.empty()) {
        const std::string problem = services::CheckIndexNowKeyFile(services::SiteAddress(site), push.indexNowKey);
        // With a key-file problem nothing is sent and nothing is recorded. The addresses stay
        // pending in the database for a later push.
        if (!problem.empty()) {
            run.log.LogLine(problem, n);
            outcome.pushNote += (outcome.pushNote.empty() ? "" : KC_TEXT("；")) + problem;
        } else {
            // last is false here, so addresses answered "retry later" wait for
            // RetryDeferredPushes.
            PushIndexNow(run, n, push, pending, false);
        }
    }
}

void RetryDeferredPushes(RunState& run)
{
    std::vector<std::pair<int, Published>> deferred;
    {
        // The queue is swapped out under the lock, so the network calls below run without holding
        // it.
        const std::lock_guard lock(run.deferredMutex);
        deferred.swap(run.deferredPushes);
    }
    for (const auto& [n, published] : deferred) {
        run.log.LogLine(KC_TEXT("IndexNow 推送：刚才请求太多，再推一次"), n);
        // The push settings are worked out again from the site and the run's defaults, since only
        // site and addresses were queued.
        PushIndexNow(run, n, services::PushOf(run.Site(n), run.pushDefaults), published, true);
    }
}

} // namespace kc::run
