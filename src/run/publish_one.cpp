// The publishing step: every stage from picking a file to the wait before the next one.
#include "run/publish_one.h"

#include "config/item_list.h"
#include "ecshop/submit_article.h"
#include "http/http_client.h"
#include "log/failure_record.h"
#include "log/run_log.h"
#include "records/days.h"
#include "records/journal.h"
#include "run/article_address.h"
#include "run/event_wait.h"
#include "run/report_html.h"
#include "run/run_journal.h"
#include "run/run_state.h"
#include "run/site_worker.h"
#include "run/title_write_back.h"
#include "sites/random_between.h"
#include "sites/site_config.h"
#include "text/literal.h"
#include "text/native_path.h"
#include "text/redaction.h"

#include <chrono>
#include <cmath>
#include <filesystem>
#include <limits>
#include <string>
#include <system_error>

namespace kc::run {
namespace {

constexpr int kSubmitAttempts = 3;
constexpr int kRetryPauseMs = 100;
// Looks at the shop's article list after the last unclear attempt: reading a page is safe to repeat,
// and each answer that comes through settles an article that would otherwise stay out of every pool.
constexpr int kSettleLookups = 3;
constexpr int kFailuresBeforeLogin = 10;

// Seconds as the settings hold them (single precision) to whole milliseconds, truncated; a negative or
// absurd value (1e30, not a number) is held to 0 … about 24 days instead of overflowing.
int ToMilliseconds(float seconds)
{
    const double ms = std::trunc(static_cast<double>(seconds) * 1000.0);
    if (!(ms > 0))
        return 0;
    return ms >= static_cast<double>(std::numeric_limits<int>::max()) ? std::numeric_limits<int>::max()
                                                                      : static_cast<int>(ms);
}

std::string CategoryPart(const sites::SiteConfig& site)
{
    return KC_TEXT("[分类:") + std::to_string(site.categoryId) + "]";
}

// lookedUpId: the article was found in the shop's list instead of in the answer, which holds no address.
std::string RecordAddress(
    RunState& run, const sites::SiteConfig& site, int n, const std::string& answer, int lookedUpId)
{
    const std::string address = lookedUpId >= 1 ? ArticleAddressOfId(site.domain, site.useHttps, lookedUpId)
                                                : ArticleAddressFromAnswer(answer, site.domain, site.useHttps);
    if (!address.empty())
        run.addresses.Append(run.Label(n), address);
    return address;
}

// The custom title taken for an article that was published or skipped for good leaves its list now: a run
// killed later must not hand it out again.
void UseUpCustomTitle(RunState& run, const sites::SiteConfig& site, int n, const articles::Article& article)
{
    if (!site.customTitles || !site.customTitlesDelete || article.customTitlePick < 1)
        return;
    run.context->UseUpTitle(site.titleGroup, article.customTitlePick);
    WriteBackCustomTitles(run, n);
}

// The journal's row of the article is complete; a row that cannot be written stops the run.
void FinishAttempt(RunState& run, int n, int64_t attemptId, const records::AttemptEnd& end)
{
    if (attemptId >= 1 && !run.journal->Finish(attemptId, end, records::NowMs()))
        StopForJournal(run, n);
}

int64_t SteadyMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Returns the address recorded (empty when the answer gave none).
std::string Succeeded(RunState& run, sites::SiteConfig& site, int n, const articles::Article& article,
    const std::string& title, const std::string& answer, int lookedUpId)
{
    const std::string address = RecordAddress(run, site, n, answer, lookedUpId);
    site.publishedCount += 1;
    site.consecutiveFailures = 0;
    run.publishedTotal.fetch_add(1);
    run.log.LogLine(
        KC_TEXT("已成功更新 ") + std::to_string(site.publishedCount) + KC_TEXT(" 篇文章") + CategoryPart(site) + title,
        n);
    // A dry run leaves the file where it is; within the run it stays marked used, as deleted.
    if (site.deleteAfter && !run.dryRun) {
        std::error_code ignored;
        std::filesystem::remove(text::NativePath(article.path), ignored);
    }
    UseUpCustomTitle(run, site, n, article);
    const RunOptions options = run.host.Options();
    const int64_t limit = options.globalQuotaEnabled ? config::TextToInt(options.globalQuota) : site.articleQuota;
    if (limit >= 1 && site.publishedCount >= limit)
        EndSite(run, n);
    return address;
}

// False when this was the tenth failure in a row. mayBeInShop: whether the shop stored the article
// could not be told; the file and title then stay out of the pools, so no other site publishes them too.
bool Failed(RunState& run, sites::SiteConfig& site, int n, const articles::Article& article, const std::string& title,
    const std::string& answer, bool mayBeInShop)
{
    run.log.LogLine(KC_TEXT("更新失败") + CategoryPart(site) + title, n);
    if (mayBeInShop)
        run.log.LogLine(KC_TEXT("无法确认文章是否已在网站上，本次不再使用这篇文章：") + article.path, n);
    {
        // One step for the other sites: the record, and the file and title back in the shared pools.
        const articles::RunContext::Guard guard = run.context->Lock();
        // Without any answer the record names what went wrong instead, so the viewer has a reason to show.
        const std::string page = answer.empty() ? log::OwnTextFailurePage(http::LastTransportProblem()) : answer;
        std::string problem;
        if (!log::WriteFailureRecord(run.Label(n), title, page, run.WritableStore(), &problem))
            run.log.LogLine(problem, n);
        if (run.observer.submissionFailed)
            run.observer.submissionFailed(n, title, page);
        if (!mayBeInShop) {
            if (site.deleteAfter)
                run.source->MarkUnused(site, article.pick);
            run.Composer(n).ReleaseCustomTitle(site, article);
        } else if (site.deleteAfter) {
            // Held back also from a later scan of the folder (its group is read again once every site of it
            // has ended); the journal holds it back from later runs until its shop is asked again.
            run.context->ReserveArticleFile(article.path);
        }
    }
    site.consecutiveFailures += 1;
    if (site.consecutiveFailures >= kFailuresBeforeLogin) {
        site.consecutiveFailures = 0;
        return false;
    }
    return true;
}

struct SubmitOutcome {
    bool published = false;
    int lookedUpId = 0; // the id found in the shop's list when the answer itself did not tell
    bool mayBeInShop = false; // not published as far as known, but the shop could not be asked
    bool refused = false; // the shop's last answer was its reason for not taking the article
};

// Up to three attempts. An answer that leaves open whether the shop stored the article (a connection
// cut after the shop saved it, say) is settled by looking the title up in the shop's list before
// anything else happens: counting it failed would hand the file to another site and publish it twice.
SubmitOutcome Submit(RunState& run, sites::SiteConfig& site, int n, const std::string& title, std::string& body,
    std::string& answer, ecshop::SubmitOptions submitOptions)
{
    SubmitOutcome outcome;
    bool answerWasUnclear = false; // an earlier attempt may have stored the article
    for (int attempt = 1; attempt <= kSubmitAttempts; ++attempt) {
        answer.clear();
        int storedId = 0;
        submitOptions.storedId = &storedId;
        if (ecshop::SubmitArticle(title, body, site, n, answer, submitOptions))
            return {true, 0, false};
        if (storedId >= 1)
            return {true, storedId, false}; // stored; only its second, editing pass failed
        const ecshop::SubmissionAnswer read = ecshop::ReadSubmissionAnswer(answer);
        outcome.refused = read == ecshop::SubmissionAnswer::kRefused;
        if (read == ecshop::SubmissionAnswer::kRefused) {
            if (answerWasUnclear && ecshop::SaysArticleExists(answer)) {
                // The earlier attempt was stored after all; the list gives its address.
                int id = 0;
                ecshop::LookUpArticle(site, title, &id);
                return {true, id, false};
            }
        } else {
            answerWasUnclear = true;
            int id = 0;
            const ecshop::ArticlePresence presence = ecshop::LookUpArticle(site, title, &id);
            if (presence == ecshop::ArticlePresence::kPresent)
                return {true, id, false};
            outcome.mayBeInShop = presence == ecshop::ArticlePresence::kUnknown;
        }
        if (attempt == kSubmitAttempts)
            break;
        if (run.stopFlag.load() || site.ended || !run.host.Options().retryOnFailure)
            break;
        WaitWithEvents(kRetryPauseMs, &run.stopFlag);
    }
    for (int lookup = 1; outcome.mayBeInShop && lookup <= kSettleLookups && !run.stopFlag.load(); ++lookup) {
        WaitWithEvents(kRetryPauseMs, &run.stopFlag);
        int id = 0;
        const ecshop::ArticlePresence presence = ecshop::LookUpArticle(site, title, &id);
        if (presence == ecshop::ArticlePresence::kPresent)
            return {true, id, false};
        outcome.mayBeInShop = presence == ecshop::ArticlePresence::kUnknown;
    }
    return outcome;
}

} // namespace

bool PublishOne(RunState& run, int n, bool synchronous)
{
    sites::SiteConfig& site = run.Site(n);
    if (!site.enabled || site.ended)
        return true;
    articles::ArticleComposer& composer = run.Composer(n);

    // PickArticle marks the entry used in the same step when the site deletes published files.
    std::optional<articles::Article> picked = run.source->PickArticle(site, n, run.host.Options().publishInReadOrder);
    if (!picked) {
        EndSite(run, n);
        return true;
    }
    articles::Article& article = *picked;

    articles::ArticleSource::ReadArticleTitle(article);
    composer.ChooseCategory(site, article);
    if (!composer.ChooseCustomTitle(site, n, article)) {
        EndSite(run, n);
        return true;
    }
    if (article.title.empty())
        article.title = KC_TEXT("未命名标题");
    if (!articles::ArticleSource::ReadArticleBody(site, article)) {
        run.log.LogLine(KC_TEXT("文章内容为空：") + article.path, n);
        UseUpCustomTitle(run, site, n, article);
        return true;
    }
    articles::ArticleSource::FinishArticleBody(site, article);
    composer.ChooseKeywords(site, article);
    composer.ChooseGoods(site);
    composer.ChooseAuthor(site);

    std::string title = article.title;
    std::string body = article.body;
    if (site.rewriteType == 1 && run.rewrite && !run.rewrite(title, body, n)
        && run.host.Options().skipOnRewriteFailure) {
        run.log.LogLine(KC_TEXT("跳过更新：") + title, n);
        run.log.LogLine(
            KC_TEXT("跳过原因：5118智能原创字数超出，导致失败，并且没有启用截断或保留功能，又启用了失败跳过更新。"), n);
        UseUpCustomTitle(run, site, n, article);
        return true;
    }
    composer.InsertKeywords(site, title, body, site.bodyInsertFromTags ? site.keywordsChosen : std::string());

    ecshop::SubmitOptions submitOptions;
    submitOptions.enhancedSubmit = [&run] { return run.host.Options().enhancedSubmit; };
    submitOptions.log = &run.log;
    submitOptions.stopFlag = &run.stopFlag;
    submitOptions.pictureNetworks = http::ParseNetworkList(run.host.Options().pictureNetworks);
    submitOptions.random = &composer.Random();
    std::string answer;

    // When the article goes out: the shop's answer time is measured from there.
    int64_t postedAt = 0;
    submitOptions.beforeAdding = [&postedAt] { postedAt = SteadyMs(); };

    // The journal's row goes in before anything is sent: a run killed from here on leaves it open, and the
    // next run asks the shop before the file or the title is used again.
    int64_t attemptId = 0;
    if (run.journal != nullptr) {
        const int64_t now = records::NowMs();
        attemptId = run.journal->BeginAttempt(run.runId, AttemptOf(site, article, title), now);
        if (attemptId < 1) {
            StopForJournal(run, n);
            const articles::RunContext::Guard guard = run.context->Lock();
            if (site.deleteAfter)
                run.source->MarkUnused(site, article.pick);
            composer.ReleaseCustomTitle(site, article);
            return true;
        }
        // Pictures and goods links may take minutes: the row's time moves to the moment the article goes out.
        submitOptions.beforeAdding = [&run, &postedAt, n, attemptId, sent = now]() mutable {
            postedAt = SteadyMs();
            const int64_t now = records::NowMs();
            if (now - sent < 1000)
                return;
            sent = now;
            if (!run.journal->MarkSent(attemptId, now))
                StopForJournal(run, n);
        };
    }
    const SubmitOutcome outcome = Submit(run, site, n, title, body, answer, submitOptions);
    SiteOutcome& siteOutcome = run.Outcome(n);
    if (postedAt != 0)
        siteOutcome.answerMs.push_back(SteadyMs() - postedAt);

    if (outcome.published) {
        const std::string address = Succeeded(run, site, n, article, title, answer, outcome.lookedUpId);
        if (!address.empty()) {
            siteOutcome.addresses.push_back(address);
            siteOutcome.addressAttempts.push_back(attemptId);
        }
        FinishAttempt(run, n, attemptId, {records::Outcome::kPublished, address, {}, {}, {}});
    } else {
        const FailureReason why = ReasonOf(answer, title, outcome.mayBeInShop);
        siteOutcome.failed += 1;
        if (siteOutcome.failures.size() < kFailuresKeptPerSite)
            siteOutcome.failures.push_back({false, title, why.group,
                AnswerText(text::ToUtf8(text::RedactSecrets(answer.empty() ? http::LastTransportProblem() : answer)))});
        records::AttemptEnd end;
        end.outcome = outcome.mayBeInShop ? records::Outcome::kUnsettled
                                          : (outcome.refused ? records::Outcome::kRefused : records::Outcome::kFailed);
        end.reason = why.reason;
        end.reasonGroup = why.group;
        end.recordPath = text::InternalPath(log::FailureRecordPath(run.Label(n), title));
        FinishAttempt(run, n, attemptId, end);
        if (!Failed(run, site, n, article, title, answer, outcome.mayBeInShop))
            return false;
    }

    // Also after the step that ended the site by its quota: the shop sees the same spacing whatever the quota.
    if (!synchronous) {
        const int wait = sites::RandomBetween(
            composer.Random(), ToMilliseconds(site.intervalMin), ToMilliseconds(site.intervalMax));
        WaitWithEvents(wait, &run.stopFlag);
    }
    return true;
}

} // namespace kc::run
