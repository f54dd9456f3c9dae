// The run controller: start phase, independent workers or synchronous rounds, summary.
#include "run/update_run.h"

#include "config/config_store.h"
#include "config/item_list.h"
#include "ecshop/images.h"
#include "http/address_policy.h"
#include "log/format_time.h"
#include "log/run_log.h"
#include "platform/event_pump.h"
#include "platform/run_directory.h"
#include "records/days.h"
#include "run/event_wait.h"
#include "run/publish_one.h"
#include "run/resource_problem.h"
#include "run/run_journal.h"
#include "run/run_report.h"
#include "run/search_engines_step.h"
#include "run/site_worker.h"
#include "sites/site_config.h"
#include "sites/site_list.h"
#include "text/literal.h"
#include "text/native_path.h"
#include "text/redaction.h"

#include <chrono>
#include <cmath>
#include <string>
#include <vector>

namespace kc::run {

const std::string& NoSiteEnabledLine()
{
    return KC_TEXT("没有可更新的站点：站点列表为空，或没有勾选任何站点。");
}
namespace {

int64_t NowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Every draw of the site repeats for the same seed.
void SeedBags(sites::SiteConfig& site, uint32_t seed)
{
    sites::ShuffleBag* bags[] = {&site.articleBag, &site.keywordsBag, &site.goodsBag, &site.authorsBag,
        &site.categoryBag, &site.bodyInsertBag, &site.tailInsertBag, &site.titleInsertBag, &site.customTitlesBag};
    uint32_t salt = 0;
    for (sites::ShuffleBag* bag : bags)
        bag->Seed(seed * 131u + ++salt);
}

// The options in force, as the history keeps them with the run.
std::string OptionsText(const RunOptions& options)
{
    std::string text = options.independent ? KC_TEXT("先后独立更新，同时更新站点数 ") + options.concurrentSites
                                           : KC_TEXT("同步循环更新，循环一次间隔秒 ") + options.roundInterval;
    if (options.globalQuotaEnabled)
        text += KC_TEXT("；全局更新数量 ") + options.globalQuota;
    if (options.retryOnFailure)
        text += KC_TEXT("；失败时重复尝试");
    if (options.publishInReadOrder)
        text += KC_TEXT("；按读入顺序发布");
    if (options.enhancedSubmit)
        text += KC_TEXT("；增强提交");
    text += options.accessMethod == 1 ? KC_TEXT("；访问方式2") : KC_TEXT("；访问方式1");
    return text;
}

// Stops the run for what the system refused: the first line is kept for the summary and logged; a later one (what
// ran out keeps running out while the run winds down) only stops.
void StopForResource(RunState& run, std::exception_ptr error) noexcept
{
    try {
        std::string line = ResourceProblemLine(error);
        bool first = false;
        {
            const std::lock_guard lock(run.problemMutex);
            if (run.resourceProblem.empty()) {
                run.resourceProblem = line.empty() ? std::string("?") : line;
                first = true;
            }
        }
        if (first && !line.empty())
            run.log.LogLine(line);
    } catch (...) {
        // Writing the line needs what ran out; the stop below still ends the run.
    }
    {
        const std::lock_guard lock(run.endedMutex);
        run.stopFlag.store(true);
    }
    run.siteEnded.notify_all();
}

// A site whose work threw ends as any other: its end step if it can, and in any case the count of active
// workers goes down once, or the controller would wait for it forever.
void EndSiteAfterFailure(RunState& run, int n) noexcept
{
    try {
        EndSite(run, n);
    } catch (...) {
        StopForResource(run, std::current_exception());
    }
    sites::SiteConfig& site = run.Site(n);
    if (site.running) {
        site.running = false;
        {
            const std::lock_guard lock(run.endedMutex);
            run.activeWorkers.fetch_sub(1);
        }
        run.siteEnded.notify_all();
    }
}

} // namespace

UpdateRun::UpdateRun(sites::SiteList& sites, log::RunLog& log, RunHost& host, config::ConfigStore* store,
    const services::KeywordExtractor* extractor)
    : m_state(sites, log, host)
{
    m_state.store = store;
    m_state.extractor = extractor;
}

UpdateRun::~UpdateRun()
{
    // Only reached with workers alive when the owner goes away mid-run: they must not outlive the state.
    m_state.stopFlag.store(true);
    for (Worker& worker : m_workers) {
        if (worker.thread.joinable())
            worker.thread.join();
    }
    // The log outlives the controller; its labels must not point into the state that goes away here.
    m_state.log.SetSiteLabels({});
}

// A run over many sites starts a thread for each; joining the finished ones as the run goes keeps their
// stacks from piling up until the end.
void UpdateRun::JoinFinishedWorkers()
{
    std::erase_if(m_workers, [](Worker& worker) {
        if (!worker.done->load())
            return false;
        worker.thread.join();
        return true;
    });
}

void UpdateRun::RequestStop()
{
    if (!m_active.load())
        return;
    m_state.host.RunStopping();
    {
        const std::lock_guard lock(m_state.endedMutex);
        m_state.stopFlag.store(true);
    }
    m_state.siteEnded.notify_all();
}

int64_t UpdateRun::ElapsedMs() const
{
    return NowMs() - m_startMs;
}

void UpdateRun::ToggleRun(bool calledByTimer)
{
    if (m_active.load()) {
        RequestStop();
        return;
    }
    m_active.store(true);
    m_state.host.RunStarted();
    m_state.stopFlag.store(false);
    m_state.publishedTotal.store(0);
    m_startMs = NowMs();
    m_state.independent = m_state.host.Options().independent;

    {
        const std::lock_guard lock(m_state.problemMutex);
        m_state.resourceProblem.clear();
    }

    int stoppedAt = 0;
    try {
        StartPhase(stoppedAt);
        if (!m_state.independent && !m_state.stopFlag.load())
            SynchronousRounds();
    } catch (...) {
        // What the controller's own thread could not get ends the run as a stop does: the workers joined, or in
        // rounds (no workers) every site still counted ended here.
        StopForResource(m_state, std::current_exception());
        if (m_state.independent) {
            JoinAllWorkers();
        } else {
            for (int n = 1; n <= m_state.SiteCount(); ++n) {
                if (m_state.Site(n).running)
                    EndSiteAfterFailure(m_state, n);
            }
        }
    }
    try {
        WriteSummary();
    } catch (...) {
        StopForResource(m_state, std::current_exception());
        m_summary.stopped = true;
        m_summary.publishedTotal = m_state.publishedTotal.load();
    }
    {
        const std::lock_guard lock(m_state.problemMutex);
        m_summary.resourceProblem = m_state.resourceProblem;
    }

    m_active.store(false);
    m_state.host.RunEnded(m_summary, calledByTimer);
}

void UpdateRun::ResetSites()
{
    sites::SiteList& list = m_state.sites;
    for (int i = 1; i <= m_state.SiteCount(); ++i) {
        platform::PumpEvents();
        sites::SiteConfig& site = m_state.Site(i);
        const size_t index = static_cast<size_t>(i - 1);
        const bool checked = index < list.lines.size() ? list.lines[index].checked : site.enabled;
        if (!checked)
            m_state.host.SetSiteLineEnabled(i, false);
        site.ended = false;
        site.running = false;
        site.publishedCount = 0;
        sites::SetSiteStopRequested(site, false);
        site.articleGroup = 0;
        // Positions into the previous run's shared lists mean nothing in this one; a count of failures
        // left over from it would send the site to a new login too early.
        site.titleGroup = 0;
        site.keywordsCache = site.goodsCache = site.authorsCache = 0;
        site.bodyInsertCache = site.tailInsertCache = site.titleInsertCache = 0;
        site.consecutiveFailures = 0;
        if (m_state.seed)
            SeedBags(site, *m_state.seed + static_cast<uint32_t>(i));
    }
}

void UpdateRun::StartPhase(int& stoppedAt)
{
    RunState& run = m_state;
    run.labels.clear();
    for (const sites::SiteConfig& site : run.sites.sites)
        run.labels.push_back(sites::SiteLabel(site));
    run.log.SetSiteLabels([&run](int n) { return run.Label(n); });
    // What the sites log in with is hidden in everything the run writes, also what was typed in the window and
    // not saved yet (the settings file's own are known from its reading).
    std::vector<std::string> secrets;
    for (const sites::SiteConfig& site : run.sites.sites) {
        secrets.push_back(site.password);
        if (site.securityCode != KC_TEXT("安全码"))
            secrets.push_back(site.securityCode);
    }
    text::SetSecretValues("run", secrets);
    run.addresses.SetProblemReporter([&run](const std::string& line) { run.log.LogLine(line); });

    run.log.OpenRunLog();
    if (!run.dryRun)
        run.host.SaveSettingsIfChanged();
    run.log.LogLine(KC_TEXT("站群更新开始，当前时间点是：") + log::FormatTime(0));
    for (const auto& [site, line] : run.preamble)
        run.log.LogLine(line, site);
    // A network the user typed wrongly would otherwise leave pictures refused without a word why.
    std::vector<std::string> badNetworks;
    http::ParseNetworkList(run.host.Options().pictureNetworks, &badNetworks);
    for (const std::string& bad : badNetworks)
        run.log.LogLine(KC_TEXT("图片允许网段中的“") + bad + KC_TEXT("”不是网段（如 192.168.1.0/24），已忽略"));

    // A new context carries a new run lock; the previous run's workers have all been joined.
    run.source.reset();
    run.composers.clear();
    run.context = std::make_unique<articles::RunContext>(&run.stopFlag, &run.log);
    run.source = std::make_unique<articles::ArticleSource>(*run.context);
    // Sized once: a worker makes its site's composer in its own slot while others run.
    run.composers.resize(static_cast<size_t>(run.SiteCount()));
    if (!run.independent)
        run.log.LogLine(KC_TEXT("正在进行更新前的准备工作(如登录站点、读取待更新文章列表等等)..."));

    ResetSites();
    run.outcomes.assign(static_cast<size_t>(run.SiteCount()), SiteOutcome{});
    if (run.store != nullptr && !run.dryRun)
        run.pushDefaults = services::LoadSearchPushDefaults(*run.store);
    if (run.journal != nullptr) {
        // The rows of single articles past the retention period go first; the daily totals stay.
        if (run.history != nullptr)
            run.history->ApplyRetention(records::NowMs());
        run.runId = run.journal->StartRun(
            run.startedBy, records::NowMs(), run.independent ? 1 : 2, OptionsText(run.host.Options()));
        if (run.runId < 1) {
            StopForJournal(run, 0);
        } else {
            SettleFilesOfCutRuns(run);
            HoldBackOpenAttempts(run);
        }
    }
    // Otherwise the run would end with "总更新了 0 篇" and no word why.
    bool anyEnabled = false;
    for (int i = 1; i <= run.SiteCount() && !anyEnabled; ++i)
        anyEnabled = run.Site(i).enabled;
    m_noSiteEnabled = !anyEnabled;
    if (!anyEnabled)
        run.log.LogLine(NoSiteEnabledLine());

    run.activeWorkers.store(0);
    int j = 1;
    for (; j <= run.SiteCount() && !run.stopFlag.load(); ++j) {
        platform::PumpEvents();
        sites::SiteConfig& site = run.Site(j);
        if (!site.enabled || site.ended)
            continue;
        run.activeWorkers.fetch_add(1);
        site.running = true;
        if (run.independent) {
            if (!StartWorker(j))
                break;
            WaitForFreeSlot();
            JoinFinishedWorkers();
        } else {
            PrepareSite(run, j, 1);
        }
    }
    stoppedAt = j;

    if (run.independent)
        JoinAllWorkers();
    if (run.stopFlag.load())
        run.log.LogLine(KC_TEXT("已强制全部停止更新"), stoppedAt);
    else if (!run.independent)
        run.log.LogLine(KC_TEXT("更新前的准备工作已就绪"));
}

// A thread for site j. When the system refuses one (no room for its stack, a limit on threads), the run stops with
// a line naming it instead of the process aborting; the site counts as never started.
bool UpdateRun::StartWorker(int j)
{
    RunState& run = m_state;
    try {
        auto done = std::make_shared<std::atomic<bool>>(false);
        // Room first: a push that failed after the thread started would leave a joinable thread to destroy.
        m_workers.reserve(m_workers.size() + 1);
        m_workers.push_back({std::thread([&run, j, done] {
                                 try {
                                     IndependentWorker(run, j);
                                 } catch (...) {
                                     StopForResource(run, std::current_exception());
                                     EndSiteAfterFailure(run, j);
                                 }
                                 // What only a running site needs goes with its worker.
                                 run.composers[static_cast<size_t>(j - 1)].reset();
                                 done->store(true);
                             }),
            done});
        return true;
    } catch (...) {
        StopForResource(run, std::current_exception());
        sites::SiteConfig& site = run.Site(j);
        site.running = false;
        {
            const std::lock_guard lock(run.endedMutex);
            run.activeWorkers.fetch_sub(1);
        }
        return false;
    }
}

void UpdateRun::JoinAllWorkers()
{
    WaitForAllWorkers();
    for (Worker& worker : m_workers) {
        if (worker.thread.joinable())
            worker.thread.join();
    }
    m_workers.clear();
}

// Until fewer workers run than "同时更新站点数" allows (read again at every look), none runs, or the run
// stops. A site's end wakes the wait at once; the limit is looked at again at least every 100 ms, and on
// the window thread events are processed every 10 ms.
void UpdateRun::WaitForFreeSlot()
{
    RunState& run = m_state;
    const auto slice = std::chrono::milliseconds(platform::IsPumpThread() ? 10 : 100);
    for (;;) {
        const int64_t limit = config::TextToInt(run.host.Options().concurrentSites);
        {
            std::unique_lock lock(run.endedMutex);
            const auto freeSlot = [&] {
                const int32_t active = run.activeWorkers.load();
                return run.stopFlag.load() || active == 0 || active < limit;
            };
            if (freeSlot())
                return;
            run.siteEnded.wait_for(lock, slice, freeSlot);
        }
        platform::PumpEvents();
    }
}

void UpdateRun::WaitForAllWorkers()
{
    RunState& run = m_state;
    const auto slice = std::chrono::milliseconds(platform::IsPumpThread() ? 10 : 100);
    for (;;) {
        {
            std::unique_lock lock(run.endedMutex);
            const auto none = [&] { return run.activeWorkers.load() <= 0; };
            if (none())
                return;
            run.siteEnded.wait_for(lock, slice, none);
        }
        platform::PumpEvents();
    }
}

void UpdateRun::SynchronousRounds()
{
    RunState& run = m_state;
    while (run.activeWorkers.load() > 0) {
        for (int n = 1; n <= run.SiteCount(); ++n)
            PublishOne(run, n, true);
        const float seconds = static_cast<float>(config::ParseNumber(run.host.Options().roundInterval));
        WaitWithEvents(static_cast<int>(std::trunc(static_cast<double>(seconds) * 1000.0)), &run.stopFlag);
    }
}

void UpdateRun::WriteSummary()
{
    RunState& run = m_state;
    // Every site has ended: the pushes a search engine asked to repeat later go once more, before the summary.
    RetryDeferredPushes(run);
    for (int i = 1; i <= run.SiteCount(); ++i)
        run.host.SetSiteLineEnabled(i, true);
    run.log.LogLine(KC_TEXT("站群更新结束，当前时间点是：") + log::FormatTime(0));
    run.log.LogLine(KC_TEXT("下面是本次更新的站点情况一览表"));
    const RunOptions options = run.host.Options();
    for (int j = 1; j <= run.SiteCount(); ++j) {
        const sites::SiteConfig& site = run.Site(j);
        if (!site.enabled)
            continue;
        const int64_t quota = options.globalQuotaEnabled ? config::TextToInt(options.globalQuota) : site.articleQuota;
        run.log.LogLine(KC_TEXT("实际更新 ") + std::to_string(site.publishedCount) + KC_TEXT(" 篇（设置更新 ")
                + std::to_string(quota > 0 ? quota : site.articleTotal) + KC_TEXT(" 篇，读取文章数 ")
                + std::to_string(site.articleTotal) + KC_TEXT(" 篇）"),
            j);
        platform::PumpEvents();
    }
    m_summary.publishedTotal = run.publishedTotal.load();
    m_summary.failedTotal = 0;
    m_summary.loginFailedSites = 0;
    m_summary.sitesWithoutArticles.clear();
    for (int j = 1; j <= run.SiteCount(); ++j) {
        const SiteOutcome& outcome = run.Outcome(j);
        const sites::SiteConfig& site = run.Site(j);
        m_summary.failedTotal += outcome.failed;
        if (!outcome.started)
            continue;
        if (outcome.login == records::Login::kFailed || outcome.login == records::Login::kIncomplete)
            ++m_summary.loginFailedSites;
        else if (outcome.login == records::Login::kLoggedIn && site.articleTotal == 0)
            m_summary.sitesWithoutArticles.push_back(sites::SiteLabel(site) + KC_TEXT("：") + site.articleDir);
    }
    m_summary.duration = ecshop::DurationText(static_cast<double>(ElapsedMs()));
    m_summary.stopped = run.stopFlag.load();
    m_summary.noSiteEnabled = m_noSiteEnabled;
    run.log.LogLine(KC_TEXT("总更新了 ") + std::to_string(m_summary.publishedTotal) + KC_TEXT(" 篇文章，更新耗费 ")
        + m_summary.duration);
    // Every run leaves its report; a dry run writes its own, with what its stand-ins received.
    m_summary.reportPath.clear();
    if (!run.dryRun) {
        m_summary.reportPath = WriteReportPage(RunReportPage(ReportOfRun(run, m_summary)),
            platform::RunOutputDirectory() / text::NativePath(KC_TEXT("更新报告")), KC_TEXT("更新报告"));
    }
    if (run.journal != nullptr && run.runId >= 1) {
        // The run's deletions and address lines reach the disk before its end does: a run that ended needs no
        // later one to make sure of them.
        const bool filesDurable = MakeRunFilesDurable(run);
        run.journal->EndRun(run.runId, m_summary.stopped ? records::RunEnd::kStopped : records::RunEnd::kCompleted,
            m_summary.publishedTotal, m_summary.failedTotal, records::NowMs(), filesDurable);
        if (!m_summary.reportPath.empty())
            run.journal->SetRunReport(run.runId, text::InternalPath(m_summary.reportPath));
        run.runId = 0;
    }
    {
        const std::lock_guard lock(run.openAttemptsMutex);
        run.openAttempts.clear();
    }
    run.composers.clear();
    run.context->Clear();
    run.log.CloseRunLog();
    run.addresses.CloseAll();
}

} // namespace kc::run
