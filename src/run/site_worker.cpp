// Preparing, running and ending one site of an update run.
#include "run/site_worker.h"

#include "articles/article_blocks.h"
#include "articles/text_list.h"
#include "backends/back_ends.h"
#include "config/item_list.h"
#include "http/http_client.h"
#include "log/run_log.h"
#include "platform/event_pump.h"
#include "records/days.h"
#include "run/publish_one.h"
#include "run/report_html.h"
#include "run/run_journal.h"
#include "run/run_state.h"
#include "run/search_engines_step.h"
#include "run/title_write_back.h"
#include "sites/site_config.h"
#include "text/literal.h"
#include "text/redaction.h"

#include <string>

namespace kc::run {
namespace {

using articles::ListSource;

int32_t QuotaOf(const RunOptions& options, const sites::SiteConfig& site)
{
    return options.globalQuotaEnabled ? static_cast<int32_t>(config::TextToInt(options.globalQuota))
                                      : site.articleQuota;
}

// The site's lists, read while the run lock is held so that sites sharing a folder or a file see one list.
void ReadSharedLists(RunState& run, sites::SiteConfig& site, int n)
{
    articles::RunContext& context = *run.context;
    const articles::RunContext::Guard guard = context.Lock();
    run.source->ReadArticleList(site);
    context.LoadListSource(site, ListSource::kKeywords);
    context.LoadListSource(site, ListSource::kGoods);
    context.LoadListSource(site, ListSource::kAuthors);
    if (site.bodyInsert)
        context.LoadListSource(site, ListSource::kBodyKeywords);
    if (site.tailInsert) {
        if (site.tailBlocks) {
            const int blocks = articles::LoadArticleBlocks(site);
            run.log.LogLine(KC_TEXT("尾部插入，读取文章块 ") + std::to_string(blocks) + KC_TEXT(" 个"), n);
        } else {
            context.LoadListSource(site, ListSource::kTailKeywords);
        }
        site.tailInsertBag.Reset();
    }
    if (site.titleInsert)
        context.LoadListSource(site, ListSource::kTitleKeywords);
    if (site.customTitles)
        context.PrepareCustomTitles(site);
}

void ReadCategoryIds(sites::SiteConfig& site)
{
    site.categoryIdList.clear();
    for (const std::string_view piece : config::SplitText(site.categoryIds, ","))
        site.categoryIdList.push_back(static_cast<int32_t>(config::TextToInt(piece)));
    site.categoryIdCount = static_cast<int32_t>(site.categoryIdList.size());
    site.categoryBag.Reset();
}

// The site's login in this run, for its report and its history.
void NoteLogin(RunState& run, int n, records::Login result, const backend::LoginResult& login = {})
{
    SiteOutcome& outcome = run.Outcome(n);
    outcome.login = result;
    std::string reason;
    if (result == records::Login::kFailed) {
        reason = login.reason;
        // Totals by reason: the same reason of every site, without the address a transport line names.
        const size_t address = reason.rfind(KC_TEXT("：") + "http");
        const std::string group = address == std::string::npos ? reason : reason.substr(0, address);
        if (outcome.failures.size() < kFailuresKeptPerSite)
            outcome.failures.push_back({true, {}, group, AnswerText(text::ToUtf8(text::RedactSecrets(login.answer)))});
    } else if (result == records::Login::kIncomplete) {
        reason = KC_TEXT("站点配置信息不足");
    }
    const sites::SiteConfig& site = run.Site(n);
    if (run.history != nullptr && run.runId >= 1 && !site.domain.empty())
        run.history->SiteLogin(run.runId, site.domain, site.user, result, reason, records::NowMs());
}

} // namespace

bool PrepareSite(RunState& run, int n, int attempt)
{
    sites::SiteConfig& site = run.Site(n);
    if (attempt <= 1) {
        run.Outcome(n).started = true;
        if (run.history != nullptr && run.runId >= 1 && !site.domain.empty())
            run.history->SiteStarted(run.runId, site.domain, site.user, records::NowMs());
    }
    // A fresh session without cookies for every preparation.
    if (!site.http)
        site.http = std::make_shared<http::HttpClient>();
    site.http->Reset();
    if (site.domain.empty() || site.user.empty() || site.password.empty()) {
        run.log.LogLine(KC_TEXT("站点配置信息不足，请检查域名、用户名、密码是否正确！将被忽略更新！"), n);
        NoteLogin(run, n, records::Login::kIncomplete);
        EndSite(run, n);
        return false;
    }
    // Anything but 0 (UTF-8) talks GBK; a code from a damaged file or a hand edit is named, so a login
    // that then fails on mangled text does not go unexplained.
    if (site.siteEncoding != 0 && site.siteEncoding != 1)
        run.log.LogLine(
            KC_TEXT("站点编码设置无法识别（") + std::to_string(site.siteEncoding) + KC_TEXT("），按 GBK 编码处理。"),
            n);
    std::string line = KC_TEXT("开始登录");
    if (attempt >= 2)
        line += KC_TEXT("(第 ") + std::to_string(attempt) + KC_TEXT(" 次尝试)");
    run.log.LogLine(line, n);

    backend::LoginResult login;
    const backend::BackEnd& backEnd = backends::BackEndOf(site);
    for (int attempts = 0; attempts < 3; ++attempts) {
        platform::PumpEvents();
        login = backEnd.Login(site);
        if (login.ok)
            break;
        run.log.LogLine(KC_TEXT("登录失败，正在重试.."), n);
        if (site.ended || run.stopFlag.load())
            break;
    }
    if (!login.ok) {
        run.log.LogLine(KC_TEXT("经过多次重试依然登录失败！将被忽略更新！"), n);
        // The site's own words ("您输入的帐号信息不正确。"), or what kept its answer away.
        run.log.LogLine(KC_TEXT("登录失败的原因：") + login.reason, n);
        if (attempt <= 1)
            NoteLogin(run, n, records::Login::kFailed, login);
        if (run.observer.loginFailed)
            run.observer.loginFailed(n, login.answer);
        EndSite(run, n);
        return false;
    }
    run.log.LogLine(KC_TEXT("登录成功！"), n);
    if (attempt <= 1)
        NoteLogin(run, n, records::Login::kLoggedIn);
    if (site.ended)
        return false;
    if (run.stopFlag.load()) {
        EndSite(run, n);
        return false;
    }
    if (attempt >= 2)
        return true;

    ReadSharedLists(run, site, n);
    ReadCategoryIds(site);
    // Before the site's first article: what an interrupted run may have left in this shop is asked first.
    SettleOpenAttempts(run, n);
    const int32_t quota = QuotaOf(run.host.Options(), site);
    if (site.articleTotal > 0) {
        std::string found = KC_TEXT("读取文章列表成功，总共 ") + std::to_string(site.articleTotal)
            + KC_TEXT(" 篇文章！当前本站点更新");
        found += quota > 0 ? " " + std::to_string(quota) + KC_TEXT(" 篇") : KC_TEXT("读取到的所有文章");
        run.log.LogLine(found, n);
    } else {
        run.log.LogLine(KC_TEXT("读不到文章，请检查文章目录或文件过滤是否正确！当前的文件过滤为“") + site.fileFilter
                + KC_TEXT("”，文章目录为“") + site.articleDir + KC_TEXT("”"),
            n);
    }
    return true;
}

void IndependentWorker(RunState& run, int n)
{
    sites::SiteConfig& site = run.Site(n);
    for (int attempt = 1; attempt <= 3; ++attempt) {
        PrepareSite(run, n, attempt);
        bool loginAgain = false;
        while (!site.ended) {
            platform::PumpEvents();
            if (!PublishOne(run, n, false)) {
                loginAgain = true;
                break;
            }
        }
        if (site.ended || run.stopFlag.load() || !loginAgain)
            break;
    }
    EndSite(run, n);
}

void EndSite(RunState& run, int n)
{
    sites::SiteConfig& site = run.Site(n);
    if (site.ended)
        return;
    site.ended = true;
    run.host.SetSiteLineEnabled(n, false);
    run.host.SetStopButtonEnabled(false);
    if (site.articleGroup >= 1)
        run.context->LeaveArticleGroup(site);
    // A site that never prepared its titles (a failed login, missing settings) has none to write back:
    // writing would empty the user's list. A dry run keeps every title for the real run.
    if (site.customTitles && site.customTitlesDelete && site.titleGroup >= 1)
        WriteBackCustomTitles(run, n);
    // The search engines hear of what it published while its session is still the shop's.
    if (site.running)
        TellSearchEngines(run, n);
    const SiteOutcome& outcome = run.Outcome(n);
    if (outcome.started && run.history != nullptr && run.runId >= 1 && !site.domain.empty())
        run.history->SiteEnded(run.runId, site.domain, site.user, site.publishedCount, outcome.failed,
            MedianMs(outcome.answerMs), records::NowMs());
    // What the site did reaches the file now, not with another site's next article: the history of a run killed
    // later shows every site that ended.
    if (outcome.started && run.journal != nullptr)
        run.journal->Flush();
    // Its address file is done with: a group of thousands would otherwise hold a descriptor for every site. A run
    // with a journal makes its files durable at its end, and this one's lines go to the disk now, while it can.
    run.addresses.Close(run.Label(n), run.journal != nullptr && !run.dryRun);
    if (site.running) {
        // The line comes before the count goes down: once the count reaches 0 the controller writes the
        // summary and closes the log, and this line must be in the file before that.
        run.log.LogLine(KC_TEXT("已停止更新，本次成功更新 ") + std::to_string(site.publishedCount) + KC_TEXT(" 篇"), n);
        {
            const std::lock_guard lock(run.endedMutex);
            run.activeWorkers.fetch_sub(1);
        }
        site.running = false; // counted out once, also when a failure ends the site a second way
        run.siteEnded.notify_all();
    }
}

} // namespace kc::run
